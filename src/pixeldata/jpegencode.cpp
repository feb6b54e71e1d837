// JPEG coding of frame images for the JPEG transfer syntaxes through the
// codec adapter; one fragment per frame and one offset per frame.
#include "pixeldata/pixelencode.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "pixeldata/jpegcodec.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The frame as the adapter takes it at the precision: grey bytes (8), RGB
// bytes (24) or 16-bit grey words (12, 14, 16).
bool PrepareJPEGFrame(MCImage& image, const MCEncodeHeader& h, int precision, std::vector<uint8_t>& pixels)
{
    // The copies below read columns x rows pixels, a count taken from the header, so the image
    // must be brought to that size first.
    if (!FitFrameImage(image, h.columns, h.rows))
        return false;
    const uint64_t n = uint64_t(h.columns) * h.rows;
    if (precision == 24) {
        if (!PrepareRGBImage(image))
            return false;
        pixels.assign(image.GetPixels(), image.GetPixels() + n * 3);
        return true;
    }
    if (!PrepareMonochromeImage(image, h.bitsAllocated))
        return false;
    const uint8_t* p = image.GetPixels();
    if (precision == 8) {
        pixels.resize(size_t(n));
        if (image.GetBitsPerPixel() == 8) {
            std::memcpy(pixels.data(), p, size_t(n));
        } else {
            // Eight bits stored in 16-bit words: the values, not a window of them.
            for (uint64_t i = 0; i < n; ++i) {
                int v = p[2 * i] | (p[2 * i + 1] << 8);
                if (image.IsSigned())
                    v = int16_t(v);
                // Clamping keeps out-of-range values at the nearest end: 300 becomes 255, where a
                // plain cast would give 44, and a signed -5 becomes 0.
                pixels[size_t(i)] = uint8_t(std::clamp(v, 0, 255));
            }
        }
        return true;
    }
    if (image.GetBitsPerPixel() != 16)
        return false;
    pixels.assign(p, p + n * 2);
    if (precision < 16 && h.pixelRepresentation) {
        // Signed values as their two's complement in the coded bits.
        const uint16_t mask = uint16_t((1u << precision) - 1);
        for (uint64_t i = 0; i < n; ++i) {
            // At precision 12 a stored -1 goes from 0xFFFF to 0x0FFF; the sign bits above the
            // twelfth would lie outside the coded range.
            uint16_t v = uint16_t(pixels[2 * i] | (pixels[2 * i + 1] << 8)) & mask;
            pixels[2 * i] = uint8_t(v);
            pixels[2 * i + 1] = uint8_t(v >> 8);
        }
    }
    return true;
}

bool CodeJPEGFrame(MCImage& image, const MCEncodeHeader& h, int precision, int quality, uint8_t*& stream,
                   uint32_t& length)
{
    std::vector<uint8_t> pixels;
    if (!PrepareJPEGFrame(image, h, precision, pixels))
        return false;
    // Success without a stream or with length 0 counts as failure; the callers then free whatever
    // stream holds.
    return EncodeJPEGImage(pixels.data(), h.columns, h.rows, precision, quality, stream, length) && stream
        && length;
}

// The value is samples times bits stored, so 24 stands for three 8-bit samples. 14 is left out
// although the adapter accepts that code.
bool PrecisionCoded(int precision) { return precision == 8 || precision == 12 || precision == 16 || precision == 24; }

}  // namespace

// Settles the header before coding, because all frames share one precision and h must describe the
// pixels as coded. The changes to h remain even when null is returned.
CDicomTag7FE0* EncodeJPEGPixelData(CDicomFile&, MCImage** frames, uint32_t count, int quality,
                                   MCEncodeHeader& h)
{
    if (h.rows == 0 || h.columns == 0)
        return nullptr;
    const bool palette = h.IsPhotometric("PALETTE COLOR");
    const bool losslessSyntax = quality == 0;
    // Lossy coding ends at 12 bits, so 16 stored bits switch to lossless whatever quality was
    // asked for. Single-sample palette images keep their quality, as they become 8-bit RGB below.
    if (h.bitsStored == 16 && !palette)
        quality = 0;
    if (h.samples <= 1 && palette)
        h.SetSamples(3);
    if (h.samples > 2) {
        if (h.samples != 3)
            h.SetSamples(3);
        h.SetPlanar(0);
        h.SetPhotometric(losslessSyntax ? "RGB " : "YBR_FULL_422");
        h.SetBits(8, 8, 7);
    } else if (h.samples == 2 || !h.IsMonochrome()) {
        return nullptr;
    } else {
        // Grey: bits stored as a precision the library builds code.
        int stored = std::clamp(h.bitsStored, 1, 16);
        // Six stored bits become 8; ten become 12 when lossy but 16 when lossless; fourteen become
        // 16 and force lossless coding.
        if (stored < 8)
            stored = 8;
        else if (stored > 8 && stored <= 12)
            stored = quality != 0 || stored == 12 ? 12 : 16;
        else if (stored > 12) {
            stored = 16;
            quality = 0;
        }
        // An 8-bit cell can't hold more than 8 stored bits.
        if (h.bitsAllocated == 8 && stored > 8)
            stored = 8;
        // Other cell sizes, such as 32, move to 16 bits. In each case the high bit ends up at
        // stored - 1, so 12 bits under high bit 15 are relabelled with 11.
        if (h.bitsAllocated != 8 && h.bitsAllocated != 16)
            h.SetBits(16, stored, stored - 1);
        else if (stored != h.bitsStored || h.highBit != stored - 1)
            h.SetBits(h.bitsAllocated, stored, stored - 1);
    }
    const int precision = h.samples * h.bitsStored;
    if (!PrecisionCoded(precision))
        return nullptr;
    // Owned here until release, so an early return drops the partly filled element.
    std::unique_ptr<CDicomTag7FE0> element(NewEncapsulatedElement(count));
    for (uint32_t k = 0; k < count; ++k) {
        // Preparation refits and converts the image in place, so it works on a copy and not on the
        // caller's frame.
        MCImage copy(*frames[k]);
        uint8_t* stream = nullptr;
        uint32_t length = 0;
        if (!CodeJPEGFrame(copy, h, precision, quality, stream, length)) {
            VLFree(stream);
            return nullptr;   // a frame left empty would be silently lost
        }
        // Item 0 is the offset table's, so frame k goes into item k + 1.
        if (!SetItemValue(element->GetItem(k + 1), stream, length))
            return nullptr;
    }
    if (!RebuildOffsetTable(element.get(), false))
        return nullptr;
    return element.release();
}

// Replaces one frame of an existing element. The header is taken as it stands, not adjusted as in
// EncodeJPEGPixelData, since the other frames share it. The image is prepared in place without a
// copy, so the caller's image may change.
bool StoreFrameJPEGCoded(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image, int quality)
{
    if (!element || !image)
        return false;
    MCEncodeHeader h(f);
    if (!h.IsMonochrome() && h.samples != 3)
        return false;
    const int precision = h.samples * h.bitsStored;
    if (!PrecisionCoded(precision) || (h.samples == 3 && h.bitsAllocated != 8))
        return false;
    // StoreFrameJPEG passes at least 1, so 16-bit frames need this to be coded losslessly.
    if (h.bitsStored == 16)
        quality = 0;
    uint8_t* stream = nullptr;
    uint32_t length = 0;
    if (!CodeJPEGFrame(*image, h, precision, quality, stream, length)) {
        VLFree(stream);
        return false;
    }
    if (!SetItemValue(element->GetItem(size_t(index) + 1), stream, length))
        return false;
    // A new stream may differ in length from the old one, which shifts the offsets of the frames
    // after it.
    return RebuildOffsetTable(element, false);
}

bool StoreFrameJPEG(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image)
{
    // Only the low byte counts, so 0x15A gives 90. The floor of 1 matters because 0 would select
    // lossless coding.
    return StoreFrameJPEGCoded(f, element, index, image, std::clamp<int>(f.m_nCompressionQuality & 0xFF, 1, 100));
}

bool StoreFrameJPEGLossless(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image)
{
    return StoreFrameJPEGCoded(f, element, index, image, 0);
}
