#pragma once
// The window kernel over one instruction set's 16-bit lanes. Included by one
// translation unit per instruction set, each compiled for its own target: all of
// it has internal linkage, so no copy built for a wider set can stand in for
// another at link time.
#include "imaging/windowmap16.h"

#include <cstring>

namespace {

// Isa provides: V, kLanes, Set1, Load, Clamp (signed or unsigned order), Sub,
// Add, MulHi (unsigned), MulLo, Sll, IncIfGt / DecIfGt (x + 1, resp. x - 1, in
// lanes where a > b, signed), Xor, StorePacked (two vectors of lane values 0..255
// as 2 * kLanes bytes in order). The conditional steps are one operation where
// the set has mask registers.
template <typename Isa, bool Signed, bool Shift, bool Invert>
void MapWindowLanes(const WindowKernel16& k, const unsigned char* words, uint64_t n,
                    unsigned char* out)
{
    using V = typename Isa::V;
    const V lo = Isa::Set1(k.lo), hi = Isa::Set1(k.hi), low = Isa::Set1(k.low);
    const V recip = Isa::Set1(k.recip), width = Isa::Set1(k.width);
    const V tieAbove = Isa::Set1(k.tieAbove), bias = Isa::Set1(k.bias);
    const V m255 = Isa::Set1(255), minus1 = Isa::Set1(0xFFFF);
    const int shift = k.shift;
    auto map = [&](V w) {
        const V d = Isa::Sub(Isa::template Clamp<Signed>(w, lo, hi), low);
        // p is the exact byte or one below it; h = floor(remainder / 2) against p + 1.
        V p = Isa::MulHi(Shift ? Isa::Sll(d, shift) : d, recip);
        V h = Isa::Sub(Isa::MulLo(d, m255), Isa::MulLo(p, width));
        h = Isa::Add(Isa::DecIfGt(h, d, tieAbove), bias);
        p = Isa::IncIfGt(p, h, minus1);
        return Invert ? Isa::Xor(p, m255) : p;
    };
    constexpr uint64_t step = 2 * Isa::kLanes;
    uint64_t i = 0;
    for (; i + step <= n; i += step)
        Isa::StorePacked(out + i, map(Isa::Load(words + 2 * i)),
                         map(Isa::Load(words + 2 * i + 2 * Isa::kLanes)));
    if (i < n) {
        // The tail through the same lanes, from and to a block of full width.
        unsigned char in[2 * step] = {};
        unsigned char res[step];
        std::memcpy(in, words + 2 * i, 2 * (n - i));
        Isa::StorePacked(res, map(Isa::Load(in)), map(Isa::Load(in + 2 * Isa::kLanes)));
        std::memcpy(out + i, res, n - i);
    }
}

template <typename Isa>
void MapWindowIsa(const WindowKernel16& k, const unsigned char* words, uint64_t n,
                  unsigned char* out)
{
    using Fn = void (*)(const WindowKernel16&, const unsigned char*, uint64_t, unsigned char*);
    static constexpr Fn kFns[8] = {
        MapWindowLanes<Isa, false, false, false>, MapWindowLanes<Isa, false, false, true>,
        MapWindowLanes<Isa, false, true, false>,  MapWindowLanes<Isa, false, true, true>,
        MapWindowLanes<Isa, true, false, false>,  MapWindowLanes<Isa, true, false, true>,
        MapWindowLanes<Isa, true, true, false>,   MapWindowLanes<Isa, true, true, true>,
    };
    kFns[(k.isSigned ? 4 : 0) + (k.shift ? 2 : 0) + (k.invert ? 1 : 0)](k, words, n, out);
}

}  // namespace
