#pragma once
// Internals every operation of the engine shares: the result made as a copy of the
// source, the branch on the pixel format, per-format pixel access, the selection test,
// the limits and truncation of computed values and the one conversion of a double to
// a 32-bit integer. The operations read the source as integer planes (one per grey
// image, red, green and blue for colour), compute new planes and write back only the
// selected pixels, so unselected pixels and the fourth byte of 32-bit pixels stay the
// source's by construction.
#include "imaging/blockaccess.h"
#include "imgproc/imageprocessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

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

inline bool IsColourLayout(PixelLayout l) { return l == PixelLayout::Colour24 || l == PixelLayout::Colour32; }
inline unsigned BytesPerPixel(PixelLayout l)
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

// The source as integer planes and the result it is written back into.
struct Planes {
    PixelLayout layout = PixelLayout::Unsupported;
    int32_t width = 0;
    int32_t height = 0;
    int channels = 0;   // 1 grey, 3 colour (the fourth byte is never read)
    int32_t minimum = 0;   // the source block's limits
    int32_t maximum = 0;
    std::vector<int32_t> plane[3];

    std::size_t count() const { return std::size_t(width) * std::size_t(height); }
};

// The start of an operation's frame. Null without a source or when the copy cannot be
// made; otherwise the copy, with `planes` filled and true in `process` when the source
// has 8, 16, 24 or 32 bits (false: the caller returns the copy unchanged). Planes
// that cannot be allocated also leave `process` false.
inline MCImage* BeginOperation(const MCImageProcessor& p, Planes& planes, bool& process)
{
    process = false;
    MCImage* result = p.CopySource();
    if (!result)
        return nullptr;
    const MCImageBlock* b = p.GetSource()->GetBlock();
    planes.layout = LayoutOf(b);
    if (planes.layout == PixelLayout::Unsupported)
        return result;
    const MCImageHeader h = MCImageHeader::Read(b);
    planes.width = int32_t(h.width);
    planes.height = int32_t(h.height);
    planes.minimum = h.minimum;
    planes.maximum = h.maximum;
    planes.channels = IsColourLayout(planes.layout) ? 3 : 1;
    const std::size_t n = planes.count();
    const unsigned char* px = GetImageBlockPixels(b);
    try {
        for (int c = 0; c < planes.channels; ++c) planes.plane[c].resize(n);
    } catch (const std::bad_alloc&) {
        return result;
    }
    switch (planes.layout) {
    case PixelLayout::Gray8:
        for (std::size_t i = 0; i < n; ++i) planes.plane[0][i] = px[i];
        break;
    case PixelLayout::Signed16:
        for (std::size_t i = 0; i < n; ++i) {
            int16_t v;
            std::memcpy(&v, px + 2 * i, 2);
            planes.plane[0][i] = v;
        }
        break;
    case PixelLayout::Unsigned16:
        for (std::size_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, px + 2 * i, 2);
            planes.plane[0][i] = v;
        }
        break;
    default: {
        const unsigned stride = BytesPerPixel(planes.layout);
        int32_t* r = planes.plane[0].data();
        int32_t* g = planes.plane[1].data();
        int32_t* bl = planes.plane[2].data();
        for (std::size_t i = 0; i < n; ++i) {
            r[i] = px[stride * i];
            g[i] = px[stride * i + 1];
            bl[i] = px[stride * i + 2];
        }
    }
    }
    process = true;
    return result;
}

// The selection mask the processor keeps, or null when every pixel is selected.
inline const uint8_t* SelectionMask(const MCImageProcessor& p)
{
    const MCRegion* r = p.GetSelection();
    return r ? r->mask : nullptr;
}

// Writes the computed planes (values within the pixel's range) into the result's selected
// pixels; the rest of the result stays the source's copy.
inline void WriteSelected(const Planes& values, const uint8_t* mask, MCImage* result)
{
    unsigned char* px = GetImageBlockPixels(result->GetBlock());
    const std::size_t n = values.count();
    switch (values.layout) {
    case PixelLayout::Gray8: {
        const int32_t* v = values.plane[0].data();
        for (std::size_t i = 0; i < n; ++i)
            if (!mask || SelectsPixel(mask[i]))
                px[i] = uint8_t(v[i]);
        break;
    }
    case PixelLayout::Signed16:
    case PixelLayout::Unsigned16: {
        const int32_t* v = values.plane[0].data();
        for (std::size_t i = 0; i < n; ++i)
            if (!mask || SelectsPixel(mask[i]))
                Store16(px, i, uint16_t(v[i]));
        break;
    }
    case PixelLayout::Colour24:
    case PixelLayout::Colour32: {
        const unsigned stride = BytesPerPixel(values.layout);
        const int32_t* r = values.plane[0].data();
        const int32_t* g = values.plane[1].data();
        const int32_t* b = values.plane[2].data();
        for (std::size_t i = 0; i < n; ++i)
            if (!mask || SelectsPixel(mask[i])) {
                px[stride * i] = uint8_t(r[i]);
                px[stride * i + 1] = uint8_t(g[i]);
                px[stride * i + 2] = uint8_t(b[i]);
            }
        break;
    }
    default: break;
    }
}

// A window radius that never reaches past the image gives the same clipped windows as
// any larger one; capping it keeps x + r and the window sums from overflowing.
inline int32_t CapRadius(int32_t r, int32_t width, int32_t height)
{
    const int32_t most = width > height ? width : height;
    return r > most ? most : r;
}

}  // namespace vlproc
