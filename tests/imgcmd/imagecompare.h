/*
 * Two images count as the same when width, height, depth and pixel byte count agree and the pixel
 * bytes match one for one; differing palettes or recorded ranges go unnoticed.
 */
#pragma once
// Pixel comparison of engine images in the image command tests.
#include "imaging/mcimage.h"

#include <algorithm>

namespace vltest {

inline bool SamePixels(const MCImage* a, const MCImage* b)
{
    if (!a || !b || !a->GetBlock() || !b->GetBlock())
        return false;
    const MCImageHeader ha = MCImageHeader::Read(a->GetBlock()), hb = MCImageHeader::Read(b->GetBlock());
    if (ha.width != hb.width || ha.height != hb.height || ha.bitsPerPixel != hb.bitsPerPixel ||
        ha.pixelBytes != hb.pixelBytes)
        return false;
    // Equal byte counts were established above, so the length taken from the first block also
    // bounds the second.
    const unsigned char* pa = GetImageBlockPixels(a->GetBlock());
    return std::equal(pa, pa + ha.pixelBytes, GetImageBlockPixels(b->GetBlock()));
}

}  // namespace vltest
