#pragma once
// Internals shared by the adjustments (levels, fills, thresholds, tone curves): the
// selected runs of the working rectangle, look-up tables applied per format and the
// detour of palette-colour images through a 24-bit copy.
#include "imaging/blockaccess.h"
#include "imgproc/imageprocessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace vladjust {

using ImagePtr = std::unique_ptr<MCImage>;

inline bool KnownDepth(unsigned bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The facts of the source block that every adjustment reads once.
struct Source {
    const MCImageBlock* block = nullptr;
    MCBlockView v{nullptr};
    int64_t mn = 0;   // header minimum and maximum, widened so K and spans never overflow
    int64_t mx = 0;
    bool monochrome1 = false;

    explicit Source(const MCImageBlock* b) : block(b), v(b)
    {
        if (!b)
            return;
        mn = GetBlockField<int32_t>(b, MCBlockOffset::Minimum);
        mx = GetBlockField<int32_t>(b, MCBlockOffset::Maximum);
        monochrome1 = GetBlockField<uint8_t>(b, MCBlockOffset::Monochrome1) != 0;
    }
    // A block the adjustments can work on: a known depth and, for 16 bits, a range that
    // is not upside down (its tables are indexed by clamp(v, min, max) - min).
    bool Usable() const { return block && KnownDepth(v.bits) && (v.bits != 16 || mx >= mn); }
    bool ColourPalette8() const { return v.bits == 8 && MCImage::IsColor(block); }
    int64_t K() const { return mx - mn + 1; }
    int64_t WordValue(uint32_t w) const { return v.isSigned ? int64_t(int16_t(uint16_t(w))) : int64_t(w); }
};

inline double ClampD(double x, double lo, double hi)
{
    if (!(x >= lo))
        return lo;   // NaN lands on the low end instead of reaching an integer conversion
    return x > hi ? hi : x;
}

// Calls f(y, x0, x1) for each run x0 <= x < x1 of selected pixels of the working
// rectangle, rows top-down: the selection rule with the mask read inline.
template <typename F>
void ForEachSelectedRun(const MCImageProcessor& p, F&& f)
{
    const MCRegionRect& r = p.GetWorkRect();
    const MCRegion* sel = p.GetSelection();
    for (int32_t y = std::max(r.top, 0); y <= r.bottom; ++y) {
        if (!sel) {
            f(uint32_t(y), uint32_t(std::max(r.left, 0)), uint32_t(r.right) + 1);
            continue;
        }
        if (!sel->mask || y >= sel->height)
            continue;
        const uint8_t* m = sel->mask + std::size_t(y) * std::size_t(sel->width);
        const int32_t last = std::min(r.right, sel->width - 1);
        int32_t x = std::max(r.left, 0);
        while (x <= last) {
            while (x <= last && m[x] != kRegionInside && m[x] != kRegionEdge)
                ++x;
            const int32_t start = x;
            while (x <= last && (m[x] == kRegionInside || m[x] == kRegionEdge))
                ++x;
            if (x > start)
                f(uint32_t(y), uint32_t(start), uint32_t(x));
        }
    }
}

// Calls f(index, selected) for every pixel of the working rectangle.
template <typename F>
void ForEachPixel(const MCImageProcessor& p, uint32_t width, F&& f)
{
    const MCRegionRect& r = p.GetWorkRect();
    for (int32_t y = std::max(r.top, 0); y <= r.bottom; ++y)
        for (int32_t x = std::max(r.left, 0); x <= r.right; ++x)
            f(uint64_t(uint32_t(y)) * width + uint32_t(x), p.IsSelected(x, y));
}

// Selected pixels of an 8-bit result through a byte table.
inline void Apply8(const MCImageProcessor& p, MCImage& out, const uint8_t* lut)
{
    unsigned char* px = out.GetPixels();
    const uint64_t w = out.GetWidth();
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        unsigned char* row = px + y * w;
        for (uint32_t x = x0; x < x1; ++x)
            row[x] = lut[row[x]];
    });
}

// Selected pixels of a 24- or 32-bit result, bytes 0, 1 and 2 through their tables;
// the fourth byte is never touched.
inline void ApplyColour(const MCImageProcessor& p, MCImage& out, const uint8_t* t0, const uint8_t* t1,
                        const uint8_t* t2)
{
    unsigned char* px = out.GetPixels();
    const unsigned stride = unsigned(out.GetBitsPerPixel()) / 8;
    const uint64_t rowBytes = uint64_t(out.GetWidth()) * stride;
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        unsigned char* q = px + y * rowBytes + uint64_t(x0) * stride;
        if (stride == 3 && t0 == t1 && t1 == t2) {
            for (uint64_t i = 0, n = uint64_t(x1 - x0) * 3; i < n; ++i)
                q[i] = t0[q[i]];
            return;
        }
        for (uint32_t x = x0; x < x1; ++x, q += stride) {
            q[0] = t0[q[0]];
            q[1] = t1[q[1]];
            q[2] = t2[q[2]];
        }
    });
}

// Selected pixels of a 16-bit result through a table over every stored word.
inline void Apply16(const MCImageProcessor& p, MCImage& out, const uint16_t* words)
{
    unsigned char* px = out.GetPixels();
    const uint64_t w = out.GetWidth();
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        unsigned char* row = px + 2 * (y * w);
        for (uint32_t x = x0; x < x1; ++x) {
            uint16_t s;
            std::memcpy(&s, row + 2 * x, 2);
            s = words[s];
            std::memcpy(row + 2 * x, &s, 2);
        }
    });
}

// A table over every stored 16-bit word: f(value read by the block's signedness) gives
// the new value, stored as its low 16 bits. Only 65536 entries whatever the header's
// range, so a hostile minimum or maximum never sizes an allocation.
template <typename F>
std::vector<uint16_t> WordTable(const Source& s, F&& f)
{
    std::vector<uint16_t> t(65536);
    for (uint32_t w = 0; w < 65536; ++w)
        t[w] = uint16_t(uint64_t(f(s.WordValue(w))) & 0xFFFF);
    return t;
}

// Low bytes of 256 entries.
inline void LowBytes(const int32_t* entries, uint8_t* lut)
{
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(uint32_t(entries[i]) & 0xFF);
}

// Runs op on a processor over a 24-bit copy of the source with the same selection;
// the copy dies with the call on every path.
template <typename Op>
MCImage* OnConverted24(const MCImageProcessor& p, Op&& op)
{
    ImagePtr copy(p.CopySource());
    if (!copy || !copy->GetBlock() || copy->ConvertTo24Bit() == 0)
        return nullptr;
    MCImageProcessor second(copy.get(), const_cast<MCRegion*>(p.GetSelection()));
    return op(second);
}

// The processor's pixel count of the level thresholds: the selection's bounding box,
// or the working rectangle.
inline double BoxArea(const MCImageProcessor& p)
{
    const MCRegionRect& r = p.GetSelection() ? p.GetSelection()->box : p.GetWorkRect();
    return double(int64_t(r.right) - r.left + 1) * double(int64_t(r.bottom) - r.top + 1);
}

}  // namespace vladjust
