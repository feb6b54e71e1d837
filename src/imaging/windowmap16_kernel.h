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
// lane unbiased, so the check is one compare against a constant; the byte of
// W - d is then 255 minus the byte of d, so d may be counted down from high.
// The clamp forms (WindowKernel16::Form): FromLow and FromHigh, for unsigned
// words whose clamp bound on that side is the window's own, are a saturating
// subtraction and one minimum instead of two bounds and a subtraction.
template <typename Isa, bool Signed, WindowKernel16::Form F, bool Fast, bool Shift, bool Flip>
void MapWindowLanes(const WindowKernel16& k, const WindowRows16& r)
{
    using V = typename Isa::V;
    using Form = WindowKernel16::Form;
    const V lo = Isa::Set1(k.lo), hi = Isa::Set1(k.hi), low = Isa::Set1(k.low);
    const V high = Isa::Set1(k.high), top = Isa::Set1(k.top);
    const V recip = Isa::Set1(k.recip), width = Isa::Set1(k.width);
    const V tieAbove = Isa::Set1(k.tieAbove), bias = Isa::Set1(k.bias);
    const V threshold = Isa::Set1(k.threshold);
    V m255 = Isa::Set1(255);
    const V minus1 = Isa::Set1(0xFFFF);
    // Hidden from the optimiser: it would turn the product by 255 into a shift and
    // a subtraction, two operations where the multiplier has room for one.
    __asm__("" : "+v"(m255));
    const int shift = k.shift;
    auto map = [&](V w) {
        V d;
        if constexpr (F == Form::FromLow)
            d = Isa::MinU(Isa::SubSatU(w, low), top);
        else if constexpr (F == Form::FromHigh)
            d = Isa::MinU(Isa::SubSatU(high, w), top);
        else if constexpr (F == Form::ClampDown)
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
        return Flip ? Isa::Xor(p, m255) : p;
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

using WindowFn = void (*)(const WindowKernel16&, const WindowRows16&);

template <typename Isa, bool Signed, WindowKernel16::Form F, bool Fast>
WindowFn PickWindowLanes(const WindowKernel16& k)
{
    using Form = WindowKernel16::Form;
    // Forms that Make never chooses for these words are not built.
    if constexpr ((Signed && (F == Form::FromLow || F == Form::FromHigh))
                  || (!Fast && (F == Form::ClampDown || F == Form::FromHigh))) {
        return nullptr;
    } else {
        static constexpr WindowFn kFns[4] = {
            MapWindowLanes<Isa, Signed, F, Fast, false, false>,
            MapWindowLanes<Isa, Signed, F, Fast, false, true>,
            MapWindowLanes<Isa, Signed, F, Fast, true, false>,
            MapWindowLanes<Isa, Signed, F, Fast, true, true>,
        };
        return kFns[(k.shift ? 2 : 0) + (k.flip ? 1 : 0)];
    }
}

template <typename Isa, bool Signed, WindowKernel16::Form F>
WindowFn PickWindowSpeed(const WindowKernel16& k)
{
    return k.fast ? PickWindowLanes<Isa, Signed, F, true>(k) : PickWindowLanes<Isa, Signed, F, false>(k);
}

template <typename Isa, bool Signed>
WindowFn PickWindowForm(const WindowKernel16& k)
{
    using Form = WindowKernel16::Form;
    switch (k.form) {
    case Form::ClampUp: return PickWindowSpeed<Isa, Signed, Form::ClampUp>(k);
    case Form::ClampDown: return PickWindowSpeed<Isa, Signed, Form::ClampDown>(k);
    case Form::FromLow: return PickWindowSpeed<Isa, Signed, Form::FromLow>(k);
    case Form::FromHigh: return PickWindowSpeed<Isa, Signed, Form::FromHigh>(k);
    }
    return nullptr;
}

template <typename Isa>
void MapWindowIsa(const WindowKernel16& k, const WindowRows16& r)
{
    const WindowFn fn = k.isSigned ? PickWindowForm<Isa, true>(k) : PickWindowForm<Isa, false>(k);
    if (fn)
        fn(k, r);
}

}  // namespace
