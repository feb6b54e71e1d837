// Rebuilding (7FE0,0010) from the frame images: native sample layouts here,
// the encapsulated syntaxes through their encoders. The pixel module values a
// rebuild changes are kept aside until the new element is in place.
#include "pixeldata/pixelencode.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

// The encoders return a new element that the caller has to own, or null when they fail:
// EncodeFramesToPixelData puts the result straight into a unique_ptr and gives up on null. The
// header travels along because only what waits there reaches the file in Commit.
CDicomTag7FE0* EncodeRLEPixelData(CDicomFile& file, MCImage** frames, uint32_t count, MCEncodeHeader& header);
// A quality of 0 asks for the lossless process. The lossy call passes 1 to 100, so the two cannot
// be mixed up.
CDicomTag7FE0* EncodeJPEGPixelData(CDicomFile& file, MCImage** frames, uint32_t count, int quality,
                                   MCEncodeHeader& header);
CDicomTag7FE0* EncodeJ2KPixelData(CDicomFile& file, MCImage** frames, uint32_t count, int quality,
                                  MCEncodeHeader& header);
bool BuildPaletteElements(const CDicomFile& file, const MCImage* image, MCEncodeHeader& header);

namespace {

// Byte count noted in the image block, 0 for an image without a block, so that the size test in
// AppendImageBytes refuses such an image before its pixels are read.
uint32_t PixelBytesOf(const MCImage& image)
{
    const MCImageBlock* b = image.GetBlock();
    return b ? GetBlockField<uint32_t>(b, MCBlockOffset::PixelBytes) : 0;
}

}  // namespace

// ---- header kept aside ----------------------------------------------------------

MCEncodeHeader::MCEncodeHeader(const CDicomFile& file)
{
    samples = file.GetSamplesPerPixel();
    bitsAllocated = file.m_nBitsAllocated;
    bitsStored = file.m_nBitsStored;
    highBit = file.m_nHighBit;
    planar = file.m_nPlanarConfiguration;
    pixelRepresentation = file.m_nPixelRepresentation;
    rows = file.m_nRows;
    columns = file.m_nColumns;
    if (const CDicomTag* pi = file.FindTag(0x0028, 0x0004)) {
        photometric = pi->GetValueByteArray();
        // NULs and spaces are taken off in any mix, because trimmed() below does not count a NUL
        // as white space: a value padded with one would then never equal the plain name in
        // IsPhotometric.
        while (!photometric.isEmpty() && (photometric.back() == '\0' || photometric.back() == ' '))
            photometric.chop(1);
        photometric = photometric.trimmed();
    } else {
        // Without the element the sample count decides: 3 gives RGB, 4 ARGB, and 1 or any other
        // count MONOCHROME2.
        photometric = samples == 3 ? "RGB" : samples == 4 ? "ARGB" : "MONOCHROME2";
    }
}

// A rebuild that returns before Commit drops the elements gathered so far together with the
// header.
MCEncodeHeader::~MCEncodeHeader()
{
    for (CDicomTag* t : pending)
        delete t;
}

// At most one element per tag waits in pending: a later one deletes the earlier and takes its
// slot, so calling SetBits twice leaves three elements, not six. A null element is ignored.
void MCEncodeHeader::Keep(CDicomTag* element)
{
    if (!element)
        return;
    for (CDicomTag*& t : pending) {
        if (t->m_nGroup == element->m_nGroup && t->m_nElement == element->m_nElement) {
            delete t;
            t = element;
            return;
        }
    }
    pending.push_back(element);
}

void MCEncodeHeader::SetUS(uint16_t element, uint16_t value)
{
    // Low byte first: 300 (0x012C) becomes 2C 01.
    const uint8_t bytes[2] = {uint8_t(value & 0xFF), uint8_t(value >> 8)};
    auto* tag = new CDicomTag(0x0028, element);
    tag->SetValue(2, bytes);
    Keep(tag);
}

// The length comes from strlen, so text has to end in a NUL. Padding comes after SetValue because
// it works on the value already stored.
void MCEncodeHeader::SetText(uint16_t group, uint16_t element, const char* text)
{
    auto* tag = new CDicomTag(group, element);
    tag->SetValue(uint32_t(std::strlen(text)), text);
    tag->PadValue();
    Keep(tag);
}

bool MCEncodeHeader::IsPhotometric(const char* name) const { return photometric == name; }

void MCEncodeHeader::SetSamples(int v)
{
    samples = v;
    SetUS(0x0002, uint16_t(v));
}

// Fields and waiting elements change together. The code that runs later, such as the choice of VR
// in EncodeFramesToPixelData, reads the fields, while the data set gets the elements; setting a
// field alone would let the two disagree.
void MCEncodeHeader::SetBits(int allocated, int stored, int high)
{
    bitsAllocated = allocated;
    bitsStored = stored;
    highBit = high;
    SetUS(0x0100, uint16_t(allocated));
    SetUS(0x0101, uint16_t(stored));
    SetUS(0x0102, uint16_t(high));
}

void MCEncodeHeader::SetPlanar(int v)
{
    planar = v;
    SetUS(0x0006, uint16_t(v));
}

// The field keeps the trimmed text for comparing and the element the text as given: "RGB " is
// matched as "RGB" but stored in four bytes.
void MCEncodeHeader::SetPhotometric(const char* text)
{
    photometric = QByteArray(text).trimmed();
    SetText(0x0028, 0x0004, text);
}

bool MCEncodeHeader::Commit(CDicomFile& file)
{
    bool ok = true;
    bool palette = false;
    for (CDicomTag* t : pending) {
        // InsertTag stands before the && so that one failed insert does not keep the remaining
        // elements from being tried.
        ok = file.InsertTag(t) && ok;
        // The mask keeps the high byte of the element number: 1101 and 1201 give 1100 and 1200 and
        // count as palette elements, while 0100 (bits allocated) does not.
        palette = palette || (t->m_nGroup == 0x0028 && (t->m_nElement & 0xFF00) >= 0x1100);
    }
    file.m_nSamplesPerPixel = int16_t(samples);
    file.m_nBitsAllocated = int16_t(bitsAllocated);
    file.m_nBitsStored = int16_t(bitsStored);
    file.m_nHighBit = int16_t(highBit);
    file.m_nPlanarConfiguration = int8_t(planar);
    // ReadPalette works from the tag list, so it has to run after the inserts. Without it the
    // pixel description would go on using the colour tables read before.
    if (palette)
        file.ReadPalette(file.GetTagList());
    return ok;
}

// ---- shared helpers -----------------------------------------------------------

MCEncodeSyntax EncodeSyntaxOf(const CDicomFile& file)
{
    const CDicomTag* ts = file.FindTag(0x0002, 0x0010);
    // A data set without a transfer syntax element is taken as uncompressed.
    if (!ts)
        return MCEncodeSyntax::Native;
    // These tests come before the lookup by name, since CompressionNameOf also knows the
    // compressed syntaxes and is used below only to tell a listed UID from an unlisted one.
    if (file.IsRLE())
        return MCEncodeSyntax::RLE;
    if (file.IsJPEGLossy())
        return MCEncodeSyntax::JPEGLossy;
    if (file.IsJPEGLossless())
        return MCEncodeSyntax::JPEGLossless;
    if (file.IsJPEG2000Lossy())
        return MCEncodeSyntax::J2KLossy;
    if (file.IsJPEG2000Lossless())
        return MCEncodeSyntax::J2KLossless;
    // The rebuild has no case for JPEG-LS, so both forms are refused here instead of falling
    // through to native bytes under a compressed UID.
    if (file.IsJPEGLSLossy() || file.IsJPEGLSLossless())
        return MCEncodeSyntax::Refused;
    // A syntax we do not know may well be compressed: never write native bytes under it.
    const QString uid = QString::fromLatin1(ts->GetValueByteArray());
    if (std::strcmp(CPixelModule::CompressionNameOf(uid), "UNKNOWN") == 0)
        return MCEncodeSyntax::Refused;
    // Reached by every listed UID that no test above has claimed, not just by those named NONE. A
    // compressed syntax added to the table therefore needs a test here as well.
    return MCEncodeSyntax::Native;
}

bool FitFrameImage(MCImage& image, uint32_t columns, uint32_t rows)
{
    if (!image.GetBlock() || columns == 0 || rows == 0)
        return false;
    // The size is checked again after Resize because callers go on to copy columns x rows pixels
    // on the strength of a true result.
    if (image.GetWidth() != columns || image.GetHeight() != rows)
        return image.Resize(int32_t(columns), int32_t(rows), 1) && image.GetWidth() == columns
            && image.GetHeight() == rows;
    return true;
}

bool PrepareMonochromeImage(MCImage& image, int bitsAllocated)
{
    if (!image.GetBlock())
        return false;
    const int bits = image.GetBitsPerPixel();
    // An 8-bit palette image already has the wanted depth and would pass the tests below
    // untouched, with its indices stored as grey.
    if (bits == 32 || image.HasColorPalette() || MCImage::IsPaletteBlock(image.GetBlock()))
        if (!image.ConvertTo24Bit())
            return false;
    if (bitsAllocated == 8) {
        // 16-bit images come down through ConvertTo8Bit. Whatever still is not 8 bits deep, such
        // as the 24-bit result of the step above, goes through ConvertToGray8.
        if (image.GetBitsPerPixel() == 16 && !image.ConvertTo8Bit())
            return false;
        if (image.GetBitsPerPixel() != 8 && !image.ConvertToGray8())
            return false;
        return image.GetBitsPerPixel() == 8;
    }
    // 12 bits allocated also ends here: the samples are prepared as 16-bit words, and Pack12
    // narrows them when they are written.
    if (image.GetBitsPerPixel() != 16 && !image.ConvertTo16Bit())
        return false;
    return image.GetBitsPerPixel() == 16;
}

bool PrepareRGBImage(MCImage& image)
{
    if (!image.GetBlock())
        return false;
    if (image.GetBitsPerPixel() != 24 && !image.ConvertTo24Bit())
        return false;
    // Being 24 bits deep is not enough: the layout call also has to succeed, and it reports
    // failure as 0. Its argument 0 asks for interleaved samples.
    return image.GetBitsPerPixel() == 24 && image.ToRGBLayout(0) != 0;
}

CDicomTag7FE0* NewEncapsulatedElement(uint32_t frames)
{
    auto* element = new CDicomTag7FE0(0x7FE0, 0x0010);
    element->SetVR(QStringLiteral("OB"));
    element->m_Value.Free();
    element->m_Value.m_nLongLength = CTagData::kUndefinedLength;
    // The bound is inclusive: 3 frames give 4 items, the offset table and one for each frame.
    // RebuildOffsetTable relies on this when it takes the item count less one as the frame count.
    for (uint32_t i = 0; i <= frames; ++i) {
        auto* item = new CDicomTag(0xFFFE, 0xE000);
        item->m_Value.Free();
        element->AddItem(item);
    }
    return element;
}

// The block belongs to this function from the call on, whatever it returns: it is adopted by the
// item on success and freed on each failure. The caller must not free it after a false.
bool SetItemValue(CDicomTag* item, uint8_t* block, uint32_t length)
{
    if (!item || (!block && length)) {
        VLFree(block);
        return false;
    }
    // A block of 7 bytes is grown to 8 with a zero at index 7. When growing fails the old block is
    // still held and has to be freed here.
    if (length & 1) {
        auto* grown = static_cast<uint8_t*>(VLRealloc(block, size_t(length) + 1));
        if (!grown) {
            VLFree(block);
            return false;
        }
        block = grown;
        block[length++] = 0;
    }
    item->m_Value.Adopt(0, length, block);
    return true;
}

bool RebuildOffsetTable(CDicomTag7FE0* element, bool keepEmpty)
{
    if (!element || element->GetItemCount() == 0)
        return false;
    CDicomTag* table = element->GetItem(0);
    // Only a table that is empty already is kept so; with keepEmpty set, a filled one is still
    // recomputed, as its old offsets no longer fit the new items.
    if (keepEmpty && table->GetLength() == 0)
        return true;
    const size_t frames = element->GetItemCount() - 1;
    // With no frame items left, the table is emptied and that counts as success.
    if (frames == 0) {
        table->m_Value.Free();
        return true;
    }
    auto* block = static_cast<uint8_t*>(VLAlloc(frames * 4));
    if (!block)
        return false;
    // Counted in 64 bits so that passing the 32-bit limit shows in the test after the loop instead
    // of wrapping round.
    uint64_t offset = 0;
    for (size_t k = 0; k < frames; ++k) {
        const uint32_t v = uint32_t(offset);
        block[4 * k] = uint8_t(v);
        block[4 * k + 1] = uint8_t(v >> 8);
        block[4 * k + 2] = uint8_t(v >> 16);
        block[4 * k + 3] = uint8_t(v >> 24);
        const CDicomTag* item = element->GetItem(k + 1);
        // The undefined length is a mark, not a size; added as a number it would push the offset
        // past the limit at once.
        const uint32_t len = item->GetLength() == CTagData::kUndefinedLength ? 0 : item->GetLength();
        // Each item takes 8 bytes for its tag and length before its value. Frames of 100 and 50
        // bytes start at 0 and 108, and the sum ends at 166.
        offset += 8ull + len;
    }
    // The test is on the end of the last frame, not its start, so it is slightly stricter than the
    // stored offsets need. The old table is still in place when this fails.
    if (offset > 0xFFFFFFFFull) {
        VLFree(block);
        return false;
    }
    table->m_Value.Adopt(0, uint32_t(frames * 4), block);
    return true;
}

// ---- native converters -------------------------------------------------------------

namespace {

// Frame bytes of a prepared image copied into a new buffer of exactly length
// bytes; never more bytes read than the image holds.
bool AppendImageBytes(CDicomTag7FE0& element, const MCImage& image, uint64_t length)
{
    // 0xFFFFFFFF is the mark for undefined length, so the largest frame taken is one byte less,
    // which is also even.
    if (length == 0 || length > 0xFFFFFFFEull || PixelBytesOf(image) < length)
        return false;
    auto* buffer = static_cast<uint8_t*>(VLAlloc(size_t(length)));
    if (!buffer)
        return false;
    std::memcpy(buffer, image.GetPixels(), size_t(length));
    element.AddFragment(buffer, uint32_t(length));
    return true;
}

enum class ColorLayout { RGB, ARGB, CMYK, YBRFull, YBRFull422, YBRPartial422 };

bool EncodeNativeColor(MCImage** frames, uint32_t count, MCEncodeHeader& h, CDicomTag7FE0& element,
                       ColorLayout layout)
{
    // Widened before multiplying, so that large rows and columns do not overflow 32 bits.
    const uint64_t n = uint64_t(h.rows) * h.columns;
    if (n == 0)
        return false;
    const bool four = layout == ColorLayout::ARGB || layout == ColorLayout::CMYK;
    const bool is422 = layout == ColorLayout::YBRFull422 || layout == ColorLayout::YBRPartial422;
    const uint64_t half = n / 2;
    // Bytes per frame: 512 x 512 pixels take 786432 in RGB and 1048576 with four samples.
    const uint64_t length = is422 ? n + 2 * (half + (half % 2)) : n * (four ? 4 : 3);
    // What is stored is 8-bit samples, however deep the data set said they were.
    if (h.bitsAllocated != 8 || h.bitsStored != 8 || h.highBit != 7)
        h.SetBits(8, 8, 7);
    for (uint32_t k = 0; k < count; ++k) {
        // Resizing and the layout calls rewrite the image, so they work on a copy and leave the
        // caller's frame as it was.
        MCImage copy(*frames[k]);
        if (!FitFrameImage(copy, h.columns, h.rows))
            return false;
        // The layout calls below need the matching depth first: 32 bits for the four-sample
        // layouts, 24 for the others. The conversion runs only when the image has another depth.
        const bool depth = four ? copy.GetBitsPerPixel() == 32 || copy.ConvertTo32Bit()
                                : copy.GetBitsPerPixel() == 24 || copy.ConvertTo24Bit();
        if (!depth)
            return false;
        // The samples are put in the order h.planar asks for, so the planar configuration of the
        // data set stays valid. A layout call that returns 0 fails the whole rebuild.
        uint32_t made = 0;
        switch (layout) {
        case ColorLayout::RGB: made = copy.ToRGBLayout(h.planar); break;
        case ColorLayout::ARGB: made = copy.ToARGBLayout(h.planar); break;
        case ColorLayout::CMYK: made = copy.ToCMYKLayout(h.planar); break;
        case ColorLayout::YBRFull: made = copy.ToYBRFullLayout(h.planar); break;
        case ColorLayout::YBRFull422: made = copy.ToYBRFull422Layout(h.planar); break;
        case ColorLayout::YBRPartial422: made = copy.ToYBRPartial422Layout(h.planar); break;
        }
        if (!made || !AppendImageBytes(element, copy, length))
            return false;
    }
    return true;
}

}  // namespace

// Packs 16-bit values two into three bytes; an odd last sample fills the
// first byte and a half.
void Pack12(const uint16_t* values, uint64_t n, uint8_t* out, uint64_t outLength)
{
    uint64_t o = 0;
    for (uint64_t i = 0; i < n; i += 2) {
        const uint16_t a = values[i];
        const uint16_t b = i + 1 < n ? values[i + 1] : 0;
        // The first value gives its low byte and, in the low half of the middle byte, its top four
        // bits; the second fills the rest. 0xABC and 0x123 become BC 3A 12. Bits above the twelfth
        // are dropped.
        const uint8_t bytes[3] = {uint8_t(a & 0xFF), uint8_t(((a >> 8) & 0x0F) | ((b & 0x0F) << 4)),
                                  uint8_t((b >> 4) & 0xFF)};
        for (int j = 0; j < 3 && o < outLength; ++j)
            out[o++] = bytes[j];
    }
}

namespace {

// True when FitFrameImage and PrepareMonochromeImage would leave the frame as it is: its bytes
// are then read where they lie, without a copy of the whole image to convert.
bool ReadyAsItIs(const MCImage& image, uint32_t columns, uint32_t rows, int bitsAllocated)
{
    // The conditions have to stay in step with those two functions: a case they would convert but
    // this one lets through would be stored unconverted. 12 bits allocated expects a 16-bit image,
    // as PrepareMonochromeImage makes it.
    return image.GetBlock() && columns && rows && image.GetWidth() == columns && image.GetHeight() == rows
        && !image.HasColorPalette() && !MCImage::IsPaletteBlock(image.GetBlock())
        && image.GetBitsPerPixel() == (bitsAllocated == 8 ? 8 : 16);
}

bool EncodeNativeMonochrome(MCImage** frames, uint32_t count, MCEncodeHeader& h, CDicomTag7FE0& element)
{
    const uint64_t n = uint64_t(h.rows) * h.columns;
    int ba = h.bitsAllocated;
    if (ba != 8 && ba != 12 && ba != 16) {
        // Coded as whole 16-bit words whatever the data set claimed.
        ba = 16;
        // The bits stored are kept where they fit: 10 allocated and 10 stored become 16, 10 and
        // high bit 9, while 32 and 32 become 16, 16 and 15.
        h.SetBits(16, std::clamp(h.bitsStored, 1, 16), std::clamp(h.bitsStored, 1, 16) - 1);
    }
    // Stored bits that do not fit the allocation are set to all of it: 8 allocated with 12 stored
    // becomes 8, 8 and 7.
    if (h.bitsStored > ba || h.bitsStored <= 0)
        h.SetBits(ba, ba, ba - 1);
    // Of 512 x 512 pixels, 8 bits take 262144 bytes, 12 bits 393216 and 16 bits 524288.
    const uint64_t length = n * uint64_t(ba) / 8;
    if (length == 0)
        return false;
    for (uint32_t k = 0; k < count; ++k) {
        const MCImage* image = frames[k];
        // Filled only for a frame that needs converting. It is declared outside the if because
        // image points into it until the bytes have been written.
        std::optional<MCImage> copy;
        if (!ReadyAsItIs(*image, h.columns, h.rows, ba)) {
            copy.emplace(*image);
            if (!FitFrameImage(*copy, h.columns, h.rows) || !PrepareMonochromeImage(*copy, ba))
                return false;
            image = &*copy;
        }
        if (ba == 12) {
            if (length > 0xFFFFFFFEull)
                return false;
            auto* buffer = static_cast<uint8_t*>(VLAlloc(size_t(length)));
            if (!buffer)
                return false;
            // Pack12 reads 16-bit values, so the two bytes per pixel of the prepared image are
            // first brought into words.
            std::vector<uint16_t> values(static_cast<size_t>(n));
            std::memcpy(values.data(), image->GetPixels(), size_t(n) * 2);
            Pack12(values.data(), n, buffer, length);
            element.AddFragment(buffer, uint32_t(length));
        } else if (!AppendImageBytes(element, *image, length)) {
            return false;
        }
    }
    return true;
}

bool EncodeNativePaletteColor(CDicomFile& f, MCImage** frames, uint32_t count, MCEncodeHeader& h,
                              CDicomTag7FE0& element)
{
    const uint64_t n = uint64_t(h.rows) * h.columns;
    // Without frames there is no palette to take, so a valid size alone counts as success and no
    // tables are written. An empty size fails in either case.
    if (n == 0 || count == 0)
        return count == 0 && n != 0;
    for (uint32_t k = 0; k < count; ++k) {
        // Unlike the other converters this one changes the caller's frames themselves.
        // BuildPaletteElements depends on it, as it reads the palette that the conversion leaves
        // in frames[0].
        MCImage& image = *frames[k];
        if (!image.ConvertToPaletteColor())
            return false;
        // Resized with mode 0, not the bilinear mode 1 of FitFrameImage: a blend of two palette
        // indices would point at an unrelated colour.
        if ((image.GetWidth() != h.columns || image.GetHeight() != h.rows)
            && !image.Resize(int32_t(h.columns), int32_t(h.rows), 0))
            return false;
        const int depth = image.GetBitsPerPixel();
        // Only the first frame may set the depth. A later frame with another depth fails the test
        // below, since one element cannot hold indices of two sizes.
        if (k == 0 && depth != h.bitsAllocated)
            h.SetBits(depth, depth, depth - 1);   // the indices as they are held
        if (depth != h.bitsAllocated || !AppendImageBytes(element, image, n * uint64_t(depth) / 8))
            return false;
    }
    return BuildPaletteElements(f, frames[0], h);
}

}  // namespace

// ---- palette elements ----------------------------------------------------------------

bool BuildPaletteElements(const CDicomFile& f, const MCImage* image, MCEncodeHeader& h)
{
    // The header must already say PALETTE COLOR; for any other data set no tables are made, and
    // WritePaletteFromImage fails with it.
    if (!image || !image->GetBlock() || !h.IsPhotometric("PALETTE COLOR"))
        return false;
    const MCImageBlock* block = image->GetBlock();
    const unsigned char* palette = GetImageBlockPalette(block);
    uint32_t entries = image->GetBitsPerPixel() == 8 ? 256u
                                                     : GetBlockField<uint32_t>(block, MCBlockOffset::PaletteEntries);
    // An image without a palette gives tables filled with zeros, not a read through null.
    if (!palette)
        entries = 0;
    for (int c = 0; c < 3; ++c) {
        const uint16_t descriptorTag = uint16_t(0x1101 + c);
        const uint16_t dataTag = uint16_t(0x1201 + c);
        // The count has to fit a 16-bit word: 65536 entries become 0, which the descriptor reads
        // as 65536. With other than 16 bits allocated a 0 is replaced by 256.
        uint16_t entryWord = uint16_t(entries & 0xFFFF);
        if (entryWord == 0 && h.bitsAllocated != 16)
            entryWord = 256;
        int bitsPerEntry = 16;
        const CDicomTag* descriptor = f.FindTag(0x0028, descriptorTag);
        // A complete descriptor in the data set wins over the image: its entry count and bits
        // shape the table, and it is not written again. One that is missing or empty is made new.
        if (descriptor && descriptor->GetLength() == 6 && descriptor->GetData()) {
            const uint8_t* d = descriptor->GetData();
            entryWord = uint16_t(d[0] | (d[1] << 8));
            bitsPerEntry = d[4] | (d[5] << 8);
        } else if (!descriptor || descriptor->GetLength() == 0) {
            // Three words, low byte first: the number of entries, the first mapped index 0, and 16
            // bits per entry.
            const uint8_t value[6] = {uint8_t(entryWord), uint8_t(entryWord >> 8), 0, 0, 16, 0};
            auto* t = new CDicomTag(0x0028, descriptorTag);
            t->SetValue(6, value);
            h.Keep(t);
        }
        const uint32_t dataCount = entryWord == 0 ? (h.bitsAllocated == 16 ? 65536u : 256u) : entryWord;
        const bool words = bitsPerEntry == 16;
        std::vector<uint8_t> bytes(size_t(dataCount) * (words ? 2 : 1) + 1, 0);
        for (uint32_t i = 0; i < dataCount; ++i) {
            // Byte c of each four-byte palette entry goes to the table of colour c. Where the
            // descriptor asks for more entries than the image has, the rest is 0.
            const uint8_t v = i < entries ? palette[4 * i + c] : 0;   // never past the image's palette
            if (words) {
                // The 8-bit level goes into the high byte, so 0x80 is stored as 00 80, the word
                // 0x8000. ExtractTable takes the same byte back when the table is read.
                bytes[2 * i] = 0;
                bytes[2 * i + 1] = v;
            } else {
                bytes[i] = v;
            }
        }
        auto* t = new CDicomTag(0x0028, dataTag);
        t->SetVR(words ? QStringLiteral("OW") : QStringLiteral("OB"));
        t->SetValue(uint32_t(dataCount * (words ? 2 : 1)), bytes.data());
        t->PadValue();
        h.Keep(t);
    }
    return true;
}

bool CDicomFile::WritePaletteFromImage(const MCImage* image)
{
    // No pixel data is touched here: a fresh header collects the tables, and its other values go
    // back as they were read from this file.
    MCEncodeHeader h(*this);
    if (!BuildPaletteElements(*this, image, h))
        return false;
    return h.Commit(*this);
}

// ---- the rebuild -----------------------------------------------------------------------

bool CDicomFile::EncodeFramesToPixelData(MCImage** frames) { return EncodeFramesToPixelData(frames, m_nFrames); }

bool CDicomFile::EncodeFramesToPixelData(MCImage** frames, uint32_t count)
{
    const uint32_t n = m_nFrames;
    // The array may hold more frames than the data set has, and those are ignored. Fewer are
    // refused.
    if (!frames || count < n)
        return false;
    // Every frame must be there: a missing one would shift or drop the rest.
    for (uint32_t k = 0; k < n; ++k)
        if (!frames[k] || !frames[k]->GetBlock())
            return false;
    const MCEncodeSyntax syntax = EncodeSyntaxOf(*this);
    if (syntax == MCEncodeSyntax::Refused)
        return false;
    MCEncodeHeader h(*this);
    std::unique_ptr<CDicomTag7FE0> element;
    // Kept at 1 or more because 0 is what asks EncodeJPEGPixelData for lossless. For JPEG 2000 a
    // setting of 100 means reversible coding even under the lossy syntax.
    const int quality = std::clamp<int>(m_nCompressionQuality, 1, 100);
    switch (syntax) {
    case MCEncodeSyntax::RLE:
        element.reset(EncodeRLEPixelData(*this, frames, n, h));
        break;
    case MCEncodeSyntax::JPEGLossy:
        element.reset(EncodeJPEGPixelData(*this, frames, n, quality, h));
        break;
    case MCEncodeSyntax::JPEGLossless:
        element.reset(EncodeJPEGPixelData(*this, frames, n, 0, h));
        break;
    case MCEncodeSyntax::J2KLossy:
        element.reset(EncodeJ2KPixelData(*this, frames, n, quality, h));
        break;
    case MCEncodeSyntax::J2KLossless:
        element.reset(EncodeJ2KPixelData(*this, frames, n, 100, h));
        break;
    default: {
        // The native rebuild stores grey, indices, RGB or ARGB and nothing else, so a three-sample
        // YBR data set is relabelled RGB and its frames are written that way. The trailing spaces
        // make the texts even in length.
        const bool palette = h.IsPhotometric("PALETTE COLOR");
        if (h.samples <= 2)
            h.SetPhotometric(palette ? "PALETTE COLOR " : h.IsPhotometric("MONOCHROME1") ? "MONOCHROME1 " : "MONOCHROME2 ");
        else if (h.samples == 3)
            h.SetPhotometric("RGB ");
        else if (h.samples == 4)
            h.SetPhotometric("ARGB");
        else
            return false;
        element = std::make_unique<CDicomTag7FE0>(0x7FE0, 0x0010);
        bool ok = false;
        if (h.IsPhotometric("RGB"))
            ok = EncodeNativeColor(frames, n, h, *element, ColorLayout::RGB);
        else if (h.IsPhotometric("ARGB"))
            ok = EncodeNativeColor(frames, n, h, *element, ColorLayout::ARGB);
        else if (h.IsMonochrome())
            ok = EncodeNativeMonochrome(frames, n, h, *element);
        else if (h.IsPhotometric("PALETTE COLOR"))
            ok = EncodeNativePaletteColor(*this, frames, n, h, *element);
        if (!ok)
            return false;
        // Asked only after the converters, since they may change the depth: a data set of 10 bits
        // allocated is stored as 16 and needs OW.
        if (h.bitsAllocated > 8)
            element->SetVR(QStringLiteral("OW"));
        break;
    }
    }
    if (!element)
        return false;
    element->PadValue();
    // This function changes the file only from here on. Every failure above returns with the new
    // values still waiting in h.
    if (!h.Commit(*this))
        return false;
    // The unique_ptr lets go here, so from this call on the element is no longer deleted by this
    // function, whatever AdoptTag returns.
    return AdoptTag(element.release());
}
