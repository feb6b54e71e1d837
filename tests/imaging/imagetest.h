/*
 * Turns plain vectors into images and reads results back as plain values, so a test can state its
 * expected bytes directly. The builders pass only a pointer and dimensions to the constructor, so
 * the vector must hold every pixel. The readers return copies, which stay valid when the image
 * later replaces its block.
 */
#pragma once
// Small builders shared by the imaging tests.
#include "imaging/mcimage.h"

#include <cstring>
#include <vector>

namespace imgtest {

inline MCImage Rgb24(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb)
{
    return MCImage(rgb.data(), w, h, 24, false, 0, 0);
}

inline MCImage Rgb32(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba)
{
    return MCImage(rgba.data(), w, h, 32, false, 0, 0);
}

inline MCImage Gray16(uint32_t w, uint32_t h, const std::vector<int32_t>& values, bool isSigned,
                      int32_t centre = 0, int32_t width = 0)
{
    std::vector<uint16_t> px(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        px[i] = uint16_t(values[i]);
    return MCImage(px.data(), w, h, 16, isSigned, centre, width);
}

inline std::vector<uint8_t> Pixels(const MCImage& img, std::size_t n)
{
    // An image without pixels gives an empty vector. Otherwise n is not checked against the image,
    // so the caller must keep it within the pixel data.
    const unsigned char* p = img.GetPixels();
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
}

inline uint16_t Word(const MCImage& img, std::size_t i)
{
    uint16_t v;
    // Copying the bytes avoids reading a uint16_t through a pointer that may not be aligned for
    // it.
    std::memcpy(&v, img.GetPixels() + 2 * i, 2);
    return v;
}

inline MCImageHeader Header(const MCImage& img) { return MCImageHeader::Read(img.GetBlock()); }

// Sets palette entry i of an 8-bit image.
inline void SetEntry(MCImage& img, int i, uint8_t r, uint8_t g, uint8_t b)
{
    // The pointer leads into the image's own block, so the writes change the image in place. The
    // fourth byte of the entry is left alone.
    unsigned char* e = GetImageBlockPalette(img.GetBlock()) + 4 * i;
    e[0] = r;
    e[1] = g;
    e[2] = b;
}

}  // namespace imgtest
