#pragma once
// Internals every operation of the engine shares: the result made as a copy of the
// source, the branch on the pixel format, per-format pixel access, the selection test,
// the limits and truncation of computed values and the one conversion of a double to
// a 32-bit integer. Operations write only the selected pixels' red, green and blue (or
// grey value) into that copy, so unselected pixels and the fourth byte of 32-bit pixels
// stay the source's.
#include "imaging/blockaccess.h"
#include "imgproc/imageprocessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

// Hot loops get an AVX2 copy chosen at load time where the processor has it. "avx2" does
// not enable FMA, so every double stays as the scalar code computes it.
#if defined(__x86_64__) && !defined(__clang__)
#define VL_PROC_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VL_PROC_CLONES
#endif

namespace vlproc {

// How an operation branches on its source.
enum class PixelLayout { Unsupported, Gray8, Signed16, Unsigned16, Colour24, Colour32 };

inline PixelLayout LayoutOf(const MCImageBlock* block)
{
    if (!block)
        return PixelLayout::Unsupported;
    switch (GetBlockField<uint8_t>(block, MCBlockOffset::Bits)) {
    case 8: return PixelLayout::Gray8;
    case 16:
        return GetBlockField<uint8_t>(block, MCBlockOffset::Signed) ? PixelLayout::Signed16
                                                                     : PixelLayout::Unsigned16;
    case 24: return PixelLayout::Colour24;
    case 32: return PixelLayout::Colour32;
    default: return PixelLayout::Unsupported;
    }
}

constexpr bool IsColourLayout(PixelLayout l) { return l == PixelLayout::Colour24 || l == PixelLayout::Colour32; }
constexpr unsigned BytesPerPixel(PixelLayout l)
{
    switch (l) {
    case PixelLayout::Gray8: return 1;
    case PixelLayout::Signed16:
    case PixelLayout::Unsigned16: return 2;
    case PixelLayout::Colour24: return 3;
    case PixelLayout::Colour32: return 4;
    default: return 0;
    }
}

// Calls f(std::integral_constant<PixelLayout, L>{}) with the layout as a constant, so
// the per-format access below folds away inside f's loops. False for Unsupported.
template <typename F>
bool DispatchLayout(PixelLayout l, F&& f)
{
    using C = PixelLayout;
    switch (l) {
    case C::Gray8: f(std::integral_constant<C, C::Gray8>{}); return true;
    case C::Signed16: f(std::integral_constant<C, C::Signed16>{}); return true;
    case C::Unsigned16: f(std::integral_constant<C, C::Unsigned16>{}); return true;
    case C::Colour24: f(std::integral_constant<C, C::Colour24>{}); return true;
    case C::Colour32: f(std::integral_constant<C, C::Colour32>{}); return true;
    default: return false;
    }
}

// Mask bytes that select a pixel: inside and edge.
inline bool SelectsPixel(uint8_t maskByte) { return maskByte == kRegionInside || maskByte == kRegionEdge; }

// One value of a pixel (channel c of a colour pixel) at element i.
inline int32_t LoadValue(const unsigned char* px, PixelLayout l, std::size_t i, unsigned c = 0)
{
    switch (l) {
    case PixelLayout::Gray8: return px[i];
    case PixelLayout::Signed16: {
        int16_t v;
        std::memcpy(&v, px + 2 * i, 2);
        return v;
    }
    case PixelLayout::Unsigned16: {
        uint16_t v;
        std::memcpy(&v, px + 2 * i, 2);
        return v;
    }
    case PixelLayout::Colour24: return px[3 * i + c];
    case PixelLayout::Colour32: return px[4 * i + c];
    default: return 0;
    }
}

// Stores a value already limited to the pixel's range (16-bit values as two's complement).
inline void StoreValue(unsigned char* px, PixelLayout l, std::size_t i, int32_t v, unsigned c = 0)
{
    switch (l) {
    case PixelLayout::Gray8: px[i] = uint8_t(v); break;
    case PixelLayout::Signed16:
    case PixelLayout::Unsigned16: Store16(px, i, uint16_t(v)); break;
    case PixelLayout::Colour24: px[3 * i + c] = uint8_t(v); break;
    case PixelLayout::Colour32: px[4 * i + c] = uint8_t(v); break;
    default: break;
    }
}

// Truncation toward zero of a double; not a number, or outside the signed 32-bit range,
// gives -2147483648 (a conversion that C++ leaves undefined).
inline int32_t ToInt32(double v)
{
    if (!(v >= -2147483648.0 && v < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Raised to lo, then lowered to hi, then truncated toward zero. Not a number ends at lo.
inline int32_t LimitTrunc(double v, int32_t lo, int32_t hi)
{
    if (!(v >= lo))
        v = lo;
    if (v > hi)
        v = hi;
    return int32_t(v);
}

// The start of an operation's frame without planes: null without a source or memory for
// the copy; otherwise the copy, with the source's layout (Unsupported: return the copy).
inline MCImage* BeginResult(const MCImageProcessor& p, PixelLayout& layout)
{
    layout = PixelLayout::Unsupported;
    MCImage* result = p.CopySource();
    if (result)
        layout = LayoutOf(p.GetSource()->GetBlock());
    return result;
}

// The selection mask the processor keeps, or null when every pixel is selected.
inline const uint8_t* SelectionMask(const MCImageProcessor& p)
{
    const MCRegion* r = p.GetSelection();
    return r ? r->mask : nullptr;
}

// Row y's values as int32, colour channels interleaved (element x * 3 + c, no fourth byte).
template <PixelLayout L>
void LoadRowValues(const unsigned char* px, int32_t w, int32_t y, int32_t* __restrict out)
{
    constexpr int C = IsColourLayout(L) ? 3 : 1;
    const std::size_t base = std::size_t(y) * std::size_t(w);
    if constexpr (L == PixelLayout::Gray8 || L == PixelLayout::Colour24) {
        const unsigned char* row = px + base * C;
        for (std::size_t e = 0; e < std::size_t(w) * C; ++e) out[e] = row[e];
    } else {
        for (std::size_t x = 0; x < std::size_t(w); ++x)
            for (int c = 0; c < C; ++c) out[x * C + c] = LoadValue(px, L, base + x, unsigned(c));
    }
}

// Writes the selected pixels of row y from such values, each within the pixel's range.
template <PixelLayout L>
void StoreRowValues(unsigned char* px, const uint8_t* mask, int32_t w, int32_t y, const int32_t* v)
{
    constexpr int C = IsColourLayout(L) ? 3 : 1;
    const std::size_t base = std::size_t(y) * std::size_t(w);
    const uint8_t* m = mask ? mask + base : nullptr;
    if constexpr (L == PixelLayout::Gray8 || L == PixelLayout::Colour24) {
        if (!m) {
            unsigned char* row = px + base * C;
            for (std::size_t e = 0; e < std::size_t(w) * C; ++e) row[e] = uint8_t(v[e]);
            return;
        }
    }
    for (std::size_t x = 0; x < std::size_t(w); ++x)
        if (!m || SelectsPixel(m[x]))
            for (int c = 0; c < C; ++c) StoreValue(px, L, base + x, v[x * C + c], unsigned(c));
}

// A window radius that never reaches past the image gives the same clipped windows as
// any larger one; capping it keeps x + r and the window sums from overflowing.
inline int32_t CapRadius(int32_t r, int32_t width, int32_t height)
{
    const int32_t most = width > height ? width : height;
    return r > most ? most : r;
}

}  // namespace vlproc
