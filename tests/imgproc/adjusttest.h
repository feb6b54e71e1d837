#pragma once
// Small hand-made images for the table tests of the adjustments, and their values read back.
#include "imgproc/imageprocessor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace adjusttest {

using Owned = std::unique_ptr<MCImage>;

inline MCImage Grey8(const std::vector<uint8_t>& px, uint32_t w, uint32_t h)
{
    return MCImage(px.data(), w, h, 8, false, 0, 0);
}

// A 16-bit grey image whose header holds the given range (not the pixels').
inline MCImage Grey16(const std::vector<int32_t>& values, uint32_t w, uint32_t h, bool isSigned, int32_t mn,
                      int32_t mx)
{
    std::vector<uint16_t> px(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        px[i] = uint16_t(values[i]);
    const int64_t width = std::min<int64_t>(int64_t(mx) - mn + 1, INT32_MAX);
    MCImage image(px.data(), w, h, 16, isSigned, int32_t((int64_t(mn) + mx) / 2), int32_t(width));
    MCImageHeader hd = MCImageHeader::Read(image.GetBlock());
    hd.minimum = mn;
    hd.maximum = mx;
    hd.Write(image.GetBlock());
    return image;
}

// Three bytes per pixel (red, green, blue); a 32-bit image gets fourth bytes 7.
inline MCImage Colour(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, int bits = 24)
{
    const unsigned n = unsigned(bits) / 8;
    std::vector<uint8_t> px(std::size_t(w) * h * n, 7);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
        std::memcpy(&px[i * n], &rgb[i * 3], 3);
    return MCImage(px.data(), w, h, bits, false, 0, 0);
}

// Grey values (16 bits by the signed flag), or every byte of a colour image.
inline std::vector<int32_t> Values(const MCImage* image)
{
    std::vector<int32_t> out;
    if (!image || !image->GetBlock())
        return out;
    const unsigned char* p = image->GetPixels();
    const std::size_t n = std::size_t(image->GetWidth()) * image->GetHeight();
    switch (image->GetBitsPerPixel()) {
    case 8:
        out.assign(p, p + n);
        break;
    case 16:
        for (std::size_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            out.push_back(image->IsSigned() ? int32_t(int16_t(v)) : int32_t(v));
        }
        break;
    default:
        out.assign(p, p + n * std::size_t(image->GetBitsPerPixel() / 8));
        break;
    }
    return out;
}

inline int32_t HeaderMin(const MCImage* image) { return MCImageHeader::Read(image->GetBlock()).minimum; }
inline int32_t HeaderMax(const MCImage* image) { return MCImageHeader::Read(image->GetBlock()).maximum; }

// A rectangle selection the processor keeps (inclusive bounds).
inline std::unique_ptr<MCRegion> Rect(uint32_t w, uint32_t h, MCRegionRect r)
{
    auto region = std::make_unique<MCRegion>();
    region->Reset(int32_t(w), int32_t(h));
    region->SetRectangle(r);
    region->CountPixels();
    return region;
}

}  // namespace adjusttest
