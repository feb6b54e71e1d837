// DIB resizing: nearest, bilinear and cubic B-spline rescaling, and canvas
// changes with nine anchors. Rescaling counts rows in memory order.
#include "imaging/dib.h"

#include "imaging/dibinfo.h"
#include "imaging/resample.h"
#include "platform/memory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

// Rescales a packed DIB or changes its canvas, building a new DIB and only reading the source. The
// public functions at the end choose a path by bit count: depths that a worker handles go straight
// to it, while the others are widened to 24 bits by Through24, worked on, and packed or quantised
// back. Each worker reads the source header through DibInfo, allocates its output through
// NewDibBits and then fills it row by row. Failure comes back as a null pointer, after the blocks
// allocated on the way have been freed.
unsigned char* NewDibBits(int bits, int32_t w, int32_t h)
{
    switch (bits) {
    case 4: return NewDib4(w, h);
    case 8: return NewDib8(w, h);
    case 16: return NewDib16(w, h);
    case 24: return NewDib24(w, h);
    case 32: return NewDib32(w, h);
    default: return nullptr;
    }
}

bool Supported(int bits) { return bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Runs a 24-bit operation on a DIB converted to 24 bits, and brings the result back.
template <typename Op>
unsigned char* Through24(const unsigned char* dib, unsigned char* (*to24)(const unsigned char*),
                         unsigned char* (*back)(const unsigned char*), Op op)
{
    // Both intermediate DIBs belong to this function. The wide copy is freed as soon as op
    // returns, so op must hand back a separate block and keep no pointer into its input.
    unsigned char* wide = to24(dib);
    if (!wide)
        return nullptr;
    unsigned char* done = op(wide);
    VLFree(wide);
    if (!done)
        return nullptr;
    unsigned char* result = back(done);
    VLFree(done);
    return result;
}

// Copies the colour table of src (up to `entries`) into a new DIB's table.
void CopyTable(const DibInfo& s, const unsigned char* src, unsigned char* dst, unsigned entries)
{
    for (unsigned k = 0; k < entries; ++k) {
        unsigned char e[4];
        // The source table may hold fewer colours than asked for. The remaining slots keep what
        // the new DIB was created with: zeros at 4 bits, the grey ramp at 8 bits.
        if (k >= s.tableEntries)
            break;
        s.Entry(src, k, e);
        // A new DIB has the 40-byte info header and 4-byte entries, so entry 3 goes to byte 52.
        std::memcpy(dst + kDibInfoHeaderBytes + 4 * k, e, 4);
    }
}

// For each output position, the two source positions to blend and the weight f of the second one;
// the first gets 1 - f.
struct Axis {
    std::vector<int64_t> i0, i1;
    std::vector<double> f;
};

// Fills the tables for one axis, so that Bilinear computes positions once per row and column
// instead of once per pixel. False means memory ran out, and the caller still has to free its
// output DIB.
bool BuildAxis(int64_t srcSize, int64_t newSize, Axis& a)
{
    try {
        a.i0.resize(std::size_t(newSize));
        a.i1.resize(std::size_t(newSize));
        a.f.resize(std::size_t(newSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const double ratio = double(srcSize) / double(newSize);
    for (int64_t j = 0; j < newSize; ++j) {
        const double x = double(j) * ratio;
        int64_t x0 = int64_t(x);
        x0 = std::min(x0, srcSize - 1);
        a.i0[std::size_t(j)] = x0;
        // The last source position is its own neighbour, which repeats the edge. Going from 4 to
        // 8, j = 7 gives x = 3.5, so both taps are 3 and f = 0.5 blends a pixel with itself.
        a.i1[std::size_t(j)] = std::min(x0 + 1, srcSize - 1);
        a.f[std::size_t(j)] = x - double(x0);
    }
    return true;
}

unsigned char* Nearest(const unsigned char* dib, int32_t w, int32_t h)
{
    const DibInfo s(dib);
    if (!s.ok || s.core || !Supported(s.bits) || w < 0 || h < 0)
        return nullptr;
    // An empty source has nothing to sample: the caps below would become -1 and address memory
    // before the row.
    if ((s.width == 0 || s.height == 0) && w > 0 && h > 0)
        return nullptr;
    unsigned char* out = NewDibBits(s.bits, w, h);
    if (!out)
        return nullptr;
    // Indexes are copied unchanged below, so they need the source's colours in place of the
    // default table.
    if (s.bits == 4 || s.bits == 8)
        CopyTable(s, dib, out, s.bits == 4 ? 16 : 256);
    const DibInfo d(out);
    const double rowRatio = double(s.height) / double(h);
    const double colRatio = double(s.width) / double(w);
    std::vector<int64_t> cols;
    try {
        cols.resize(std::size_t(w));
    } catch (const std::bad_alloc&) {
        VLFree(out);
        return nullptr;
    }
    // Columns are rounded to the nearest source column, halves upwards, then capped. Stretching 4
    // columns to 8 gives 0, 1, 1, 2, 2, 3, 3, 4, and the cap turns the last into 3.
    for (int64_t j = 0; j < w; ++j)
        cols[std::size_t(j)] = std::min(int64_t(double(j) * colRatio + 0.5), s.width - 1);
    // This is 0 for 4-bit DIBs, which take the nibble branch and never use it.
    const unsigned bytes = unsigned(s.bits) / 8;
    for (int64_t i = 0; i < h; ++i) {
        const int64_t sr = std::min(int64_t(double(i) * rowRatio + 0.5), s.height - 1);
        const unsigned char* src = s.Row(dib, sr);
        unsigned char* dst = d.Row(out, i);
        for (int64_t j = 0; j < w; ++j) {
            const int64_t sc = cols[std::size_t(j)];
            if (s.bits == 4) {
                const unsigned char b = src[sc / 2];
                // Two pixels share a byte, the even column in the high half: column 5 is the low
                // nibble of byte 2.
                const unsigned nib = (sc % 2) == 0 ? (b >> 4) : (b & 15);
                // An even column assigns the whole byte and an odd one ORs its half in, so columns
                // must be written from left to right.
                if ((j % 2) == 0)
                    dst[j / 2] = uint8_t(nib << 4);
                else
                    dst[j / 2] = uint8_t(dst[j / 2] | nib);
            } else {
                std::memcpy(dst + bytes * j, src + bytes * sc, bytes);
            }
        }
    }
    return out;
}

// Bilinear over 1 (8-bit indexes), 3 or 4 byte channels.
unsigned char* Bilinear(const unsigned char* dib, int32_t w, int32_t h)
{
    const DibInfo s(dib);
    if (!s.ok || s.core || (s.bits != 8 && s.bits != 24 && s.bits != 32) || w < 0 || h < 0)
        return nullptr;
    if ((s.width == 0 || s.height == 0) && w > 0 && h > 0)
        return nullptr;
    unsigned char* out = NewDibBits(s.bits, w, h);
    if (!out)
        return nullptr;
    if (s.bits == 8)
        CopyTable(s, dib, out, 256);
    Axis ax, ay;
    if (!BuildAxis(s.width, w, ax) || !BuildAxis(s.height, h, ay)) {
        VLFree(out);
        return nullptr;
    }
    const DibInfo d(out);
    const unsigned ch = unsigned(s.bits) / 8;
    for (int64_t i = 0; i < h; ++i) {
        const unsigned char* r0 = s.Row(dib, ay.i0[std::size_t(i)]);
        const unsigned char* r1 = s.Row(dib, ay.i1[std::size_t(i)]);
        const double fy = ay.f[std::size_t(i)];
        unsigned char* dst = d.Row(out, i);
        for (int64_t j = 0; j < w; ++j) {
            const int64_t x0 = ax.i0[std::size_t(j)], x1 = ax.i1[std::size_t(j)];
            const double fx = ax.f[std::size_t(j)];
            for (unsigned c = 0; c < ch; ++c) {
                // The four weights add up to 1. With 8-bit DIBs the index numbers themselves are
                // blended, and the copied table gives them their colours.
                const double v = r0[ch * x0 + c] * (1 - fx) * (1 - fy) + r0[ch * x1 + c] * fx * (1 - fy) +
                                 r1[ch * x0 + c] * (1 - fx) * fy + r1[ch * x1 + c] * fx * fy;
                // The fraction is dropped, not rounded: 10 and 21 blended half and half give 15.5,
                // stored as 15.
                const int64_t t = int64_t(v);
                dst[ch * j + c] = uint8_t(std::clamp<int64_t>(t, 0, 255));
            }
        }
    }
    return out;
}

// Sums a 4 x 4 neighbourhood for each output pixel, from one before the truncated position to two
// after it. Only 24 and 32 bits are accepted, so ResizeDibBicubic has to widen the smaller depths
// first.
unsigned char* Bicubic(const unsigned char* dib, int32_t w, int32_t h)
{
    const DibInfo s(dib);
    if (!s.ok || s.core || (s.bits != 24 && s.bits != 32) || w < 0 || h < 0)
        return nullptr;
    if ((s.width == 0 || s.height == 0) && w > 0 && h > 0)
        return nullptr;
    unsigned char* out = NewDibBits(s.bits, w, h);
    if (!out)
        return nullptr;
    const DibInfo d(out);
    const unsigned ch = unsigned(s.bits) / 8;
    const double colRatio = double(s.width) / double(w);
    const double rowRatio = double(s.height) / double(h);
    for (int64_t i = 0; i < h; ++i) {
        const double y = double(i) * rowRatio;
        const int64_t by = int64_t(y);
        const double fy = y - double(by);
        unsigned char* dst = d.Row(out, i);
        for (int64_t j = 0; j < w; ++j) {
            const double x = colRatio * double(j);
            const int64_t bx = int64_t(x);
            const double fx = x - double(bx);
            double sum[4] = {0, 0, 0, 0};
            for (int k = -1; k <= 2; ++k) {
                const int64_t sy = by + k;
                // Taps outside the picture are skipped and the remaining weights are not scaled up
                // to compensate. At by = 0 the row for k = -1 drops out and at most three rows
                // contribute.
                if (sy < 0 || sy >= s.height)
                    continue;
                const double wy = CubicBSplineWeight(fy - k);
                const unsigned char* row = s.Row(dib, sy);
                for (int m = -1; m <= 2; ++m) {
                    const int64_t sx = bx + m;
                    if (sx < 0 || sx >= s.width)
                        continue;
                    const double wgt = CubicBSplineWeight(m - fx) * wy;
                    for (unsigned c = 0; c < ch; ++c)
                        sum[c] += row[ch * sx + c] * wgt;
                }
            }
            for (unsigned c = 0; c < ch; ++c)
                dst[ch * j + c] = uint8_t(std::trunc(std::clamp(sum[c], 0.0, 255.0)));
        }
    }
    return out;
}

// Places one axis for position 0 (start), 1 (centre) or 2 (end). Growing shifts the destination
// and shrinking shifts the source, so at most one offset is non-zero. Centring 7 in 10 gives
// dstOff = 1; centring 10 in 7 gives srcOff = 1.
void AxisOffsets(int column, int64_t srcSize, int64_t newSize, int64_t& dstOff, int64_t& srcOff)
{
    const int64_t d = newSize - srcSize;
    dstOff = srcOff = 0;
    if (column == 1) {
        if (d >= 0)
            dstOff = d / 2;
        else
            srcOff = (-d) / 2;
    } else if (column == 2) {
        if (d >= 0)
            dstOff = d;
        else
            srcOff = -d;
    }
}

unsigned char* Canvas(const unsigned char* dib, int32_t w, int32_t h, int32_t anchor, uint32_t fill)
{
    const DibInfo s(dib);
    if (!s.ok || s.core || (s.bits != 16 && s.bits != 24 && s.bits != 32) || w < 0 || h < 0)
        return nullptr;
    if (uint32_t(anchor) > 8)
        return CopyDib(dib);
    unsigned char* out = NewDibBits(s.bits, w, h);
    if (!out)
        return nullptr;
    const DibInfo d(out);
    const unsigned bytes = unsigned(s.bits) / 8;
    const uint8_t f0 = uint8_t(fill), f1 = uint8_t(fill >> 8), f2 = uint8_t(fill >> 16),
                  f3 = uint8_t(fill >> 24);
    // New DIBs start zeroed, so a fill whose first three bytes are zero needs no painting. The
    // fourth byte alone does not trigger it.
    if (f0 || f1 || f2) {
        unsigned char px[4] = {f0, f1, f2, f3};
        // Packs the fill as 5 bits per channel with red on top: a pure red fill (f2 = 255) becomes
        // 31 << 10, or 0x7C00.
        if (s.bits == 16)
            PutDibWord(px, uint16_t(((f2 >> 3) << 10) | ((f1 >> 3) << 5) | (f0 >> 3)));
        for (int64_t r = 0; r < h; ++r) {
            unsigned char* row = d.Row(out, r);
            for (int64_t x = 0; x < w; ++x)
                std::memcpy(row + bytes * x, px, bytes);
        }
    }
    int64_t dx, sx, dy, sy;
    // The anchor splits into column and row: 5 is column 2, row 1, the right edge at mid-height.
    AxisOffsets(anchor % 3, s.width, w, dx, sx);
    AxisOffsets(anchor / 3, s.height, h, dy, sy);
    const int64_t cols = std::min<int64_t>(w, s.width);
    const int64_t rows = std::min<int64_t>(h, s.height);
    for (int64_t i = 0; i < rows; ++i) {
        // Rows counted from the top of the picture; DIB rows are stored bottom-up.
        const unsigned char* src = s.Row(dib, s.height - 1 - (sy + i));
        // Both row numbers are flipped, because dy counts from the top: with h = 4 and dy = 1, the
        // first copied row goes to memory row 2.
        unsigned char* dst = d.Row(out, int64_t(h) - 1 - (dy + i));
        std::memcpy(dst + bytes * dx, src + bytes * sx, std::size_t(bytes * cols));
    }
    return out;
}

}  // namespace

unsigned char* ResizeDibNearest(const unsigned char* dib, int32_t width, int32_t height)
{
    return Nearest(dib, width, height);
}

unsigned char* ResizeDibBilinear(const unsigned char* dib, int32_t width, int32_t height)
{
    const DibInfo s(dib);
    if (!s.ok)
        return nullptr;
    auto op = [width, height](const unsigned char* d24) { return Bilinear(d24, width, height); };
    switch (s.bits) {
    case 4: return Through24(dib, Dib4To24, QuantizeDibTo4, op);
    case 16: return Through24(dib, Dib16To24, Dib24To16, op);
    // Unlike the bicubic path, 8-bit DIBs are filtered directly on their indexes and keep their
    // table.
    case 8:
    case 24:
    case 32: return Bilinear(dib, width, height);
    default: return nullptr;
    }
}

unsigned char* ResizeDibBicubic(const unsigned char* dib, int32_t width, int32_t height)
{
    const DibInfo s(dib);
    if (!s.ok)
        return nullptr;
    auto op = [width, height](const unsigned char* d24) { return Bicubic(d24, width, height); };
    switch (s.bits) {
    case 4: return Through24(dib, Dib4To24, QuantizeDibTo4, op);
    // Filtering works on real colours here, so the result gets its indexes and table from
    // QuantizeDibTo8.
    case 8: return Through24(dib, Dib8To24, QuantizeDibTo8, op);
    case 16: return Through24(dib, Dib16To24, Dib24To16, op);
    case 24:
    case 32: return Bicubic(dib, width, height);
    default: return nullptr;
    }
}

unsigned char* ResizeDibCanvas(const unsigned char* dib, int32_t width, int32_t height,
                               int32_t anchor, uint32_t fill)
{
    const DibInfo s(dib);
    if (!s.ok)
        return nullptr;
    // An anchor outside 0..8 asks for no canvas change. Testing it here returns 4-bit and 8-bit
    // DIBs as plain copies, without a trip through 24 bits and quantisation. The unsigned cast
    // sends negative anchors the same way.
    if (uint32_t(anchor) > 8 && Supported(s.bits))
        return CopyDib(dib);
    auto op = [=](const unsigned char* d24) { return Canvas(d24, width, height, anchor, fill); };
    switch (s.bits) {
    // The fill is a colour that the source table may not contain, so indexed DIBs are widened,
    // filled and quantised again.
    case 4: return Through24(dib, Dib4To24, QuantizeDibTo4, op);
    case 8: return Through24(dib, Dib8To24, QuantizeDibTo8, op);
    case 16:
    case 24:
    case 32: return Canvas(dib, width, height, anchor, fill);
    default: return nullptr;
    }
}
