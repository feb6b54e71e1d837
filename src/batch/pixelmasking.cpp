/*
 * Overwrites rectangles of decoded frames with a flat value and puts the frames back into the
 * file's pixel data. MaskPixelRegions picks the rectangle set by frame count, decides whether
 * there is work, then decodes and masks frame after frame. The mode settles when the result is
 * stored: each frame at once, or all together after the loop.
 */
#include "batch/pixelmasking.h"

#include "dicom/dicomfile.h"
#include "imaging/mcimage.h"

#include <algorithm>
#include <cstring>

bool MCMaskRectangles::AnySet() const
{
    return std::any_of(rect.begin(), rect.end(), [](const MCMaskRectangle& r) { return r.IsSet(); });
}

bool MCMaskRectangles::AnyApplicableSet(uint32_t frameCount) const
{
    const int first = FirstApplicable(frameCount);
    return std::any_of(rect.begin() + first, rect.begin() + first + kPerSet,
                       [](const MCMaskRectangle& r) { return r.IsSet(); });
}

void FillMaskRectangle(MCImage& image, const MCMaskRectangle& rectangle)
{
    const int bits = image.GetBitsPerPixel();
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return;
    const int64_t width = image.GetWidth();
    const int64_t height = image.GetHeight();
    const uint64_t rowBytes = image.GetRowBytes();
    unsigned char* pixels = image.GetPixels();
    // A block shorter than its size says is left alone rather than written past.
    const uint64_t have = GetBlockField<uint32_t>(image.GetBlock(), MCBlockOffset::PixelBytes);
    if (!pixels || width == 0 || height == 0 || have < rowBytes * uint64_t(height))
        return;
    const int64_t x1 = std::max<int64_t>(rectangle.left, 0), x2 = std::max<int64_t>(rectangle.right, 0);
    const int64_t y1 = std::max<int64_t>(rectangle.top, 0), y2 = std::max<int64_t>(rectangle.bottom, 0);
    // Only the larger corner is cut at the edge. In an image 512 wide, -20 and 600 give columns 0
    // to 511, while 600 and 700 give left 600 and right 511, so nothing is filled.
    const int64_t left = std::min(x1, x2), right = std::min(std::max(x1, x2), width - 1);
    const int64_t top = std::min(y1, y2), bottom = std::min(std::max(y1, y2), height - 1);
    if (left > right || top > bottom)
        return;
    const int pixelBytes = bits / 8;
    const int copied = pixelBytes >= 3 ? 3 : pixelBytes;   // a 32-bit pixel keeps its fourth byte
    unsigned char fill[4];
    // The value is copied aside because the first pixel written is the one it comes from.
    std::memcpy(fill, pixels + uint64_t(top) * rowBytes + uint64_t(left) * pixelBytes, size_t(pixelBytes));
    for (int64_t y = top; y <= bottom; ++y) {
        unsigned char* p = pixels + uint64_t(y) * rowBytes + uint64_t(left) * pixelBytes;
        for (int64_t x = left; x <= right; ++x, p += pixelBytes)
            std::memcpy(p, fill, size_t(copied));
    }
}

namespace {

void MaskFrame(MCImage& image, const MCMaskRectangles& rectangles, int first)
{
    // Rectangles are filled in turn, so where they overlap a later one may take its value from a
    // pixel already filled.
    for (int k = first; k < first + MCMaskRectangles::kPerSet; ++k)
        if (rectangles.rect[k].IsSet())
            FillMaskRectangle(image, rectangles.rect[k]);
}

}  // namespace

bool MaskPixelRegions(CDicomFile& file, const MCMaskRectangles& rectangles, MCMaskMode mode)
{
    const uint32_t frames = file.m_nFrames;
    const int first = MCMaskRectangles::FirstApplicable(frames);
    // With AllFramesAtOnce a rectangle of the other set is enough to go on: a one-frame file with
    // only rect[4] set keeps its pixels, yet its pixel data is rebuilt.
    const bool needed = mode == MCMaskMode::AllFramesAtOnce ? rectangles.AnySet() : rectangles.AnyApplicableSet(frames);
    if (!needed || frames == 0)   // nothing to mask: a file without pixels goes on as it is
        return true;
    for (uint32_t n = 0; n < frames; ++n) {
        // A frame left unmasked would reach the output with what the rectangles were to hide.
        MCImage* image = file.GetDecodedFrame(n);
        if (!image || !image->GetBlock())
            return false;
        MaskFrame(*image, rectangles, first);
        if (mode == MCMaskMode::FrameByFrame) {
            if (!file.StoreFrameInPixelData(n, image))
                return false;
            file.ReleaseFrameImage(n);
        }
    }
    // This needs the masked images of all frames, which is why the loop releases them only in the
    // other mode.
    if (mode == MCMaskMode::AllFramesAtOnce)
        return file.EncodeFramesToPixelData(file.m_ppFrameImages, file.m_nFrameCount);
    return true;
}
