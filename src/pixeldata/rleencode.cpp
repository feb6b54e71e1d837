// RLE Lossless coding of frame images: PackBits segments behind a 64-byte
// header, one fragment per frame.
#include "pixeldata/pixelencode.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <memory>

// Codes frame images as RLE streams and puts them into the items of an encapsulated pixel data
// element. EncodeRLEPixelData builds a whole new element and may first adjust the header to a
// layout RLE can carry; StoreFrameRLE replaces one frame and has to accept the header as it is.
// Both run PrepareRLEFrame before RLEEncodeImage, which picks its byte planes by offset and relies
// on that layout. Item 0 is the offset table, so frame k goes into item k + 1.
bool BuildPaletteElements(const CDicomFile& file, const MCImage* image, MCEncodeHeader& header);

// Appends one row as PackBits. The row 5 5 5 7 8 8 becomes FE 05 (three times 5), 00 07 (one
// literal) and FF 08 (twice 8).
void RLEEncodeRow(const uint8_t* p, size_t width, std::vector<uint8_t>& out)
{
    size_t g = 0;
    while (g + 1 < width) {
        if (p[g] == p[g + 1]) {
            size_t run = 2;
            // The cap of 128 makes -127 the lowest control byte written. -128 is never produced,
            // so the output decodes the same whichever way a reader takes that value.
            while (run < 128 && g + run < width && p[g + run] == p[g])
                ++run;
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(p[g]);
            g += run;
        } else {
            size_t m = 0;
            // Counts the bytes that differ from their right neighbour, stopping before a repeated
            // pair so that the pair can start a run. In 1 2 3 3 the literal is 1 2.
            while (m < 127 && g + m + 1 < width && p[g + m] != p[g + m + 1])
                ++m;
            // If the scan reached the last byte of the row, that byte has no neighbour to pair
            // with and joins the literal. This gives at most 128 bytes, control byte 127.
            const size_t run = g + m + 1 == width ? m + 1 : m;
            out.push_back(uint8_t(run - 1));
            out.insert(out.end(), p + g, p + g + run);
            g += run;
        }
    }
    // A single byte left after a run or literal is written as a literal of one.
    if (g + 1 == width) {
        out.push_back(0);
        out.push_back(p[g]);
    }
}

// Returns a VLAlloc block that the caller owns, or null with length 0.
uint8_t* RLEEncodeImage(const MCImage& image, int samples, uint32_t& length)
{
    length = 0;
    const MCImageBlock* block = image.GetBlock();
    if (!block)
        return nullptr;
    const uint64_t w = image.GetWidth(), hgt = image.GetHeight();
    const uint64_t n = w * hgt;
    const uint32_t have = GetBlockField<uint32_t>(block, MCBlockOffset::PixelBytes);
    const uint8_t* pixels = image.GetPixels();
    std::vector<std::vector<uint8_t>> planes;   // the byte planes to code, rows of w bytes
    std::vector<const uint8_t*> sources;
    std::vector<uint8_t> high, low;
    if (image.GetBitsPerPixel() == 16) {
        if (have < n * 2)
            return nullptr;
        high.resize(size_t(n));
        low.resize(size_t(n));
        for (uint64_t i = 0; i < n; ++i) {
            low[size_t(i)] = pixels[2 * i];
            high[size_t(i)] = pixels[2 * i + 1];
        }
        // The high bytes go first, the order of significance in which DecodeRLEStream reads
        // segments back.
        sources = {high.data(), low.data()};
    } else if (samples <= 1) {
        const uint64_t bpp = std::max(1, image.GetBitsPerPixel() / 8);
        if (bpp != 1 || have < n)
            return nullptr;
        sources = {pixels};
    } else {
        if (have < n * 3)
            return nullptr;
        // Correct only for colour stored plane by plane, which PrepareRLEFrame arranges;
        // interleaved pixels would mix the colours within each segment.
        sources = {pixels, pixels + n, pixels + 2 * n};
    }
    // Reserves the header. Offsets of unused segments stay 0.
    std::vector<uint8_t> out(64, 0);
    out[0] = uint8_t(sources.size());
    for (size_t s = 0; s < sources.size(); ++s) {
        const uint32_t offset = uint32_t(out.size());
        std::memcpy(&out[4 + 4 * s], &offset, 4);
        // Rows are coded one at a time because DICOM RLE does not let a run cross the end of a
        // row.
        for (uint64_t y = 0; y < hgt; ++y)
            RLEEncodeRow(sources[s] + y * w, size_t(w), out);
    }
    // Fragments need an even length. DecodeSegment accepts this one unread byte at the end of the
    // last segment.
    if (out.size() & 1)
        out.push_back(0);
    // 0xFFFFFFFE is the largest even 32-bit length; 0xFFFFFFFF stands for undefined length in
    // DICOM.
    if (out.size() > 0xFFFFFFFEull)
        return nullptr;
    auto* block8 = static_cast<uint8_t*>(VLAlloc(out.size()));
    if (!block8)
        return nullptr;
    std::memcpy(block8, out.data(), out.size());
    length = uint32_t(out.size());
    return block8;
}

namespace {

// The frame brought to what the segments read; colour always as planes.
bool PrepareRLEFrame(MCImage& image, const MCEncodeHeader& h)
{
    if (!FitFrameImage(image, h.columns, h.rows))
        return false;
    if (h.IsMonochrome())
        return PrepareMonochromeImage(image, h.bitsAllocated);
    // All frames share one Bits Allocated, so a frame whose palette form comes out at another
    // depth is refused.
    if (h.IsPhotometric("PALETTE COLOR"))
        return image.ConvertToPaletteColor() != 0 && image.GetBitsPerPixel() == h.bitsAllocated;
    if (image.GetBitsPerPixel() != 24 && !image.ConvertTo24Bit())
        return false;
    if (h.IsPhotometric("RGB"))
        return image.ToRGBLayout(1) != 0;
    if (h.IsPhotometric("YBR_FULL"))
        return image.ToYBRFullLayout(1) != 0;
    return false;
}

}  // namespace

CDicomTag7FE0* EncodeRLEPixelData(CDicomFile& f, MCImage** frames, uint32_t count, MCEncodeHeader& h)
{
    if (h.rows == 0 || h.columns == 0 || h.samples > 3 || h.samples == 2)
        return nullptr;
    if (h.samples == 3) {
        // Segments are planes by their nature; the element itself is labelled
        // colour-by-pixel, as readers check.
        if (h.planar != 0)
            h.SetPlanar(0);
        // Other colour labels, such as YBR_FULL_422, become YBR_FULL, and PrepareRLEFrame then
        // converts the frames to match.
        if (!h.IsPhotometric("RGB") && !h.IsPhotometric("YBR_FULL"))
            h.SetPhotometric("YBR_FULL");
        if (h.bitsAllocated != 8 || h.bitsStored != 8 || h.highBit != 7)
            h.SetBits(8, 8, 7);
    } else if (h.IsMonochrome()) {
        if (h.bitsAllocated != 8 && h.bitsAllocated != 16) {
            // With 12 bits allocated and 12 stored, the header becomes 16 allocated, 12 stored,
            // high bit 11.
            const int stored = std::clamp(h.bitsStored, 1, 16);
            h.SetBits(16, stored, stored - 1);
        } else if (h.bitsStored > h.bitsAllocated || h.bitsStored <= 0) {
            h.SetBits(h.bitsAllocated, h.bitsAllocated, h.bitsAllocated - 1);
        }
    } else if (!h.IsPhotometric("PALETTE COLOR")) {
        return nullptr;
    }
    // The unique_ptr frees the element, with the frames already added, on every early return
    // below.
    std::unique_ptr<CDicomTag7FE0> element(NewEncapsulatedElement(count));
    for (uint32_t k = 0; k < count; ++k) {
        // Works on a copy, so the caller's frames keep their format.
        MCImage copy(*frames[k]);
        if (!PrepareRLEFrame(copy, h))
            return nullptr;
        // The palette is taken from the first frame only, and after PrepareRLEFrame has brought it
        // to palette form.
        if (k == 0 && h.IsPhotometric("PALETTE COLOR") && !BuildPaletteElements(f, &copy, h))
            return nullptr;
        uint32_t length = 0;
        uint8_t* coded = RLEEncodeImage(copy, h.samples, length);
        if (!coded || !SetItemValue(element->GetItem(k + 1), coded, length))
            return nullptr;
    }
    // An empty Basic Offset Table: valid for any number of frames.
    return element.release();
}

bool StoreFrameRLE(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image)
{
    if (!element || !image)
        return false;
    MCEncodeHeader h(f);
    if (!h.IsMonochrome() && !h.IsPhotometric("PALETTE COLOR") && (h.samples != 3 || h.bitsAllocated != 8))
        return false;   // only three 8-bit segments are coded for colour
    if (h.IsMonochrome() && h.bitsAllocated != 8 && h.bitsAllocated != 16)
        return false;
    // Converts the caller's image in place, unlike EncodeRLEPixelData.
    if (!PrepareRLEFrame(*image, h))
        return false;
    uint32_t length = 0;
    uint8_t* coded = RLEEncodeImage(*image, h.samples, length);
    if (!coded)
        return false;
    CDicomTag* item = element->GetItem(size_t(index) + 1);
    // The block must be freed here because SetItemValue never received it. After that call neither
    // caller frees it, even on failure.
    if (!item) {
        VLFree(coded);
        return false;
    }
    if (!SetItemValue(item, coded, length))
        return false;
    // The new fragment may differ in length from the old one, which moves the start of the frames
    // after it.
    return RebuildOffsetTable(element, true);
}
