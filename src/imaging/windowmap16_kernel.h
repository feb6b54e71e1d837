#pragma once
// The window kernel over one instruction set's 16-bit lanes. Included by one
// translation unit per instruction set, each compiled for its own target: all of
// it has internal linkage, so no copy built for a wider set can stand in for
// another at link time.
#include "imaging/windowmap16.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// LoadPart and StorePackedPart through a block on the stack, for sets without
// masked loads and stores; they do not align their stores (kAlignStores), as
// two of these a row cost more than the straddling stores.
template <typename Isa>
struct CopiedParts {
    static constexpr bool kAlignStores = false;
    static auto LoadPart(const unsigned char* p, uint64_t m)
    {
        unsigned char in[2 * Isa::kLanes] = {};
        std::memcpy(in, p, 2 * m);
        return Isa::Load(in);
    }
    template <typename V>
    static void StorePackedPart(unsigned char* p, V a, V b, uint64_t m)
    {
        unsigned char res[2 * Isa::kLanes];
        Isa::StorePacked(res, a, b);
        std::memcpy(p, res, m);
    }
};

// Isa provides: V, kLanes, kAlignStores, LoadPart and StorePackedPart (of the first m words,
// resp. bytes, touching none past them), Set1, Load, Clamp (signed or unsigned order), Sub,
// SubSatU and MinU (unsigned), Add, MulHi (unsigned), MulLo, Sll, IncIfGt /
// DecIfGt (x + 1, resp. x - 1, in lanes where a > b, signed), Xor, StorePacked
// (two vectors of lane values 0..255 as 2 * kLanes bytes in order). The
// conditional steps are one operation where the set has mask registers.
//
// Fast (odd W up to kFastWidth): no exact ties, and the remainder fits a signed
// lane unbiased, so the check is one compare against a constant; an inverted
// byte is then the byte of W - d, so inversion is the order of one subtraction.
// Sat (unsigned words, window inside the clamp bounds): the clamp is a saturating
// subtraction and one minimum.
template <typename Isa, bool Signed, bool Shift, bool Invert, bool Fast, bool Sat>
void MapWindowLanes(const WindowKernel16& k, const WindowRows16& r)
{
    using V = typename Isa::V;
    const V lo = Isa::Set1(k.lo), hi = Isa::Set1(k.hi), low = Isa::Set1(k.low);
    const V high = Isa::Set1(k.high), recip = Isa::Set1(k.recip), width = Isa::Set1(k.width);
    const V tieAbove = Isa::Set1(k.tieAbove), bias = Isa::Set1(k.bias);
    const V threshold = Isa::Set1(k.threshold);
    V m255 = Isa::Set1(255);
    const V minus1 = Isa::Set1(0xFFFF);
    // Hidden from the optimiser: it would turn the product by 255 into a shift and
    // a subtraction, two operations where the multiplier has room for one.
    __asm__("" : "+v"(m255));
    const int shift = k.shift;
    constexpr bool kReverse = Invert && Fast;
    auto map = [&](V w) {
        V d;
        if constexpr (Sat)
            d = Isa::MinU(kReverse ? Isa::SubSatU(high, w) : Isa::SubSatU(w, low), width);
        else if constexpr (kReverse)
            d = Isa::Sub(high, Isa::template Clamp<Signed>(w, lo, hi));
        else
            d = Isa::Sub(Isa::template Clamp<Signed>(w, lo, hi), low);
        // p is the exact byte or one below it; h = floor(remainder / 2) against p + 1.
        V p = Isa::MulHi(Shift ? Isa::Sll(d, shift) : d, recip);
        V h = Isa::Sub(Isa::MulLo(d, m255), Isa::MulLo(p, width));
        if constexpr (Fast) {
            p = Isa::IncIfGt(p, h, threshold);
        } else {
            h = Isa::Add(Isa::DecIfGt(h, d, tieAbove), bias);
            p = Isa::IncIfGt(p, h, minus1);
        }
        return Invert && !Fast ? Isa::Xor(p, m255) : p;
    };
    constexpr uint64_t step = 2 * Isa::kLanes;
    auto block = [&](const unsigned char* w, unsigned char* o) {
        Isa::StorePacked(o, map(Isa::Load(w)), map(Isa::Load(w + 2 * Isa::kLanes)));
    };
    // Fewer than step words, through the same lanes.
    auto part = [&](const unsigned char* w, unsigned char* o, uint64_t m) {
        const uint64_t first = m < Isa::kLanes ? m : Isa::kLanes;
        Isa::StorePackedPart(o, map(Isa::LoadPart(w, first)),
                             map(Isa::LoadPart(w + 2 * Isa::kLanes, m - first)), m);
    };
    const uint64_t n = r.width;
    for (uint64_t y = 0; y < r.rows; ++y) {
        const unsigned char* words = r.words + 2 * n * y;
        unsigned char* out = r.out + r.outStride * int64_t(y);
        // A store that straddles two cache lines costs about two: the bytes up to
        // the first boundary of a whole block go on their own.
        uint64_t i = 0;
        if constexpr (Isa::kAlignStores)
            i = std::min<uint64_t>(n, (step - reinterpret_cast<uintptr_t>(out) % step) % step);
        if (i)
            part(words, out, i);
        for (; i + step <= n; i += step)
            block(words + 2 * i, out + i);
        if (i < n)
            part(words + 2 * i, out + i, n - i);
    }
}

template <typename Isa, bool Signed, bool Sat>
void MapWindowClamped(const WindowKernel16& k, const WindowRows16& r)
{
    using Fn = void (*)(const WindowKernel16&, const WindowRows16&);
    static constexpr Fn kFns[8] = {
        MapWindowLanes<Isa, Signed, false, false, false, Sat>,
        MapWindowLanes<Isa, Signed, false, false, true, Sat>,
        MapWindowLanes<Isa, Signed, false, true, false, Sat>,
        MapWindowLanes<Isa, Signed, false, true, true, Sat>,
        MapWindowLanes<Isa, Signed, true, false, false, Sat>,
        MapWindowLanes<Isa, Signed, true, false, true, Sat>,
        MapWindowLanes<Isa, Signed, true, true, false, Sat>,
        MapWindowLanes<Isa, Signed, true, true, true, Sat>,
    };
    kFns[(k.shift ? 4 : 0) + (k.invert ? 2 : 0) + (k.fast ? 1 : 0)](k, r);
}

template <typename Isa>
void MapWindowIsa(const WindowKernel16& k, const WindowRows16& r)
{
    if (k.isSigned)
        MapWindowClamped<Isa, true, false>(k, r);
    else if (k.saturate)
        MapWindowClamped<Isa, false, true>(k, r);
    else
        MapWindowClamped<Isa, false, false>(k, r);
}

}  // namespace
