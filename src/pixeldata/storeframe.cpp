// One edited frame recoded into the pixel data element (on-demand mode), and
// saving a file with palette elements kept out of non-palette data sets.
#include "pixeldata/pixelencode.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"
#include "pixeldata/savetomemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

bool StoreFrameRLE(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image);
bool StoreFrameJPEG(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image);
bool StoreFrameJPEGLossless(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image);
bool StoreFrameJ2KLossy(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image);
bool StoreFrameJ2KLossless(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image);
void Pack12(const uint16_t* values, uint64_t n, uint8_t* out, uint64_t outLength);

namespace {

bool PrepareNativeFrame(MCImage& image, const MCEncodeHeader& h)
{
    if (!FitFrameImage(image, h.columns, h.rows))
        return false;
    const int planar = h.planar;
    auto to24 = [&] { return image.GetBitsPerPixel() == 24 || image.ConvertTo24Bit(); };
    auto to32 = [&] { return image.GetBitsPerPixel() == 32 || image.ConvertTo32Bit(); };
    if (h.IsMonochrome())
        return PrepareMonochromeImage(image, h.bitsAllocated == 8 ? 8 : 16);
    if (h.IsPhotometric("RGB"))
        return to24() && image.ToRGBLayout(planar);
    if (h.IsPhotometric("ARGB"))
        return to32() && image.ToARGBLayout(planar);
    if (h.IsPhotometric("RGBA"))
        return to32() && image.ToRGBALayout(planar);
    if (h.IsPhotometric("CMYK"))
        return to32() && image.ToCMYKLayout(planar);
    if (h.IsPhotometric("YBR_FULL") || h.IsPhotometric("YBR_ICT"))
        return to24() && image.ToYBRFullLayout(planar);
    if (h.IsPhotometric("YBR_FULL_422"))
        return to24() && image.ToYBRFull422Layout(planar);
    if (h.IsPhotometric("YBR_PARTIAL_422"))
        return to24() && image.ToYBRPartial422Layout(planar);
    if (h.IsPhotometric("PALETTE COLOR"))
        return image.ConvertToPaletteColor() != 0;
    return false;   // no layout known for it: the frame would be garbage
}

bool StoreNativeFrame(CDicomFile& f, CDicomTag7FE0* element, uint32_t index, MCImage* image)
{
    MCEncodeHeader h(f);
    if (!PrepareNativeFrame(*image, h))
        return false;
    const uint64_t n = uint64_t(h.rows) * h.columns;
    const bool is422 = h.IsPhotometric("YBR_FULL_422") || h.IsPhotometric("YBR_PARTIAL_422");
    const uint64_t bitsPerPixel = uint64_t(std::max(0, int(h.bitsAllocated))) * h.samples;
    const uint64_t length = is422 ? n + 2 * (n / 2 + (n / 2) % 2) : bitsPerPixel * n / 8;
    if (length == 0 || length > 0xFFFFFFFEull)
        return false;
    const MCImageBlock* block = image->GetBlock();
    const uint64_t have = GetBlockField<uint32_t>(block, MCBlockOffset::PixelBytes);
    auto* buffer = static_cast<uint8_t*>(VLAllocZero(size_t(length)));
    if (!buffer)
        return false;
    if (bitsPerPixel == 12) {
        if (image->GetBitsPerPixel() != 16 || have < n * 2) {
            VLFree(buffer);
            return false;
        }
        std::vector<uint16_t> values(static_cast<size_t>(n));
        std::memcpy(values.data(), image->GetPixels(), size_t(n) * 2);
        Pack12(values.data(), n, buffer, length);
    } else {
        // The prepared image must hold the stored bytes: a depth that does not
        // match what the data set stores fails rather than storing a short frame.
        if (have < length) {
            VLFree(buffer);
            return false;
        }
        std::memcpy(buffer, image->GetPixels(), size_t(length));
    }
    element->SetFragment(index, buffer, uint32_t(length));
    return true;
}

}  // namespace

bool CDicomFile::StoreFrameInPixelData(uint32_t frame, MCImage* image)
{
    if (frame >= m_nFrames || !image || !image->GetBlock())
        return false;
    auto* element = dynamic_cast<CDicomTag7FE0*>(FindTag(0x7FE0, 0x0010));
    if (!element)
        return false;
    const MCEncodeSyntax syntax = EncodeSyntaxOf(*this);
    if (syntax == MCEncodeSyntax::Refused)
        return false;
    if (syntax == MCEncodeSyntax::Native)   // frame buffers in order: no gap before this one
        return element->GetItemCount() == 0 && frame <= element->GetFragmentCount()
            && StoreNativeFrame(*this, element, frame, image);
    // One fragment per frame: anything else cannot be replaced frame by frame.
    if (element->GetItemCount() != size_t(m_nFrames) + 1)
        return false;
    element->m_Value.m_nShortLength = 0;
    element->m_Value.m_nLongLength = CTagData::kUndefinedLength;
    switch (syntax) {
    case MCEncodeSyntax::JPEGLossy: return StoreFrameJPEG(*this, element, frame, image);
    case MCEncodeSyntax::JPEGLossless: return StoreFrameJPEGLossless(*this, element, frame, image);
    case MCEncodeSyntax::J2KLossy: return StoreFrameJ2KLossy(*this, element, frame, image);
    case MCEncodeSyntax::J2KLossless: return StoreFrameJ2KLossless(*this, element, frame, image);
    case MCEncodeSyntax::RLE: return StoreFrameRLE(*this, element, frame, image);
    default: return false;
    }
}

bool CDicomFile::SetFrameImage(uint32_t frame, MCImage* image)
{
    if (frame >= m_nFrames)
        return false;
    if (m_bOnDemand) {
        if (!StoreFrameInPixelData(frame, image))
            return false;
        // A cached decode of the old pixels would outlive them.
        if (m_ppFrameImages && frame < m_nFrameCount && m_ppFrameImages[frame] != image) {
            if (m_bOwnsImages)
                delete m_ppFrameImages[frame];
            m_ppFrameImages[frame] = nullptr;
        }
        return true;
    }
    if (!m_ppFrameImages || frame >= m_nFrameCount)
        return false;
    if (m_ppFrameImages[frame] != image) {
        if (m_bOwnsImages)
            delete m_ppFrameImages[frame];
        m_ppFrameImages[frame] = image;
    }
    return true;
}

namespace {

// What SaveAs writes, by whichever write: a palette that is not in use is left out, and pixel
// data the file drops after its write goes.
template <typename WriteFn>
bool SaveWith(CDicomFile& file, WriteFn write)
{
    static const uint16_t kPalette[] = {0x1101, 0x1102, 0x1103, 0x1199, 0x1201, 0x1202, 0x1203};
    std::vector<std::unique_ptr<CDicomTag>> held;
    const bool palette = file.IsPaletteColor();
    if (!palette) {
        for (uint16_t e : kPalette) {
            if (CDicomTag* t = file.FindTag(0x0028, e)) {
                held.emplace_back(new CDicomTag(*t));
                file.DeleteTag(0x0028, e);
            }
        }
    }
    const bool ok = write();
    if (file.m_bDropPixelData && !file.m_bOnDemand && file.FindTag(0x7FE0, 0x0010))
        file.DeleteTag(0x7FE0, 0x0010);
    for (auto& t : held)
        file.InsertTag(t.get());
    return ok;
}

}  // namespace

bool CDicomFile::SaveAs(const QString& path)
{
    return SaveWith(*this, [&] { return Write(path); });
}

namespace {

// A stdio stream whose writes append to a byte array: the writer's bytes land where they are
// kept, with no copy after.
ssize_t AppendToBytes(void* cookie, const char* data, size_t size)
{
    try {
        static_cast<QByteArray*>(cookie)->append(data, qsizetype(size));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    return ssize_t(size);
}

// What the top-level elements of defined length take written, with the preamble: the array is
// made that large at once instead of growing (and moving its bytes) as the writes arrive.
qsizetype EstimatedFileBytes(const CDicomFile& file)
{
    uint64_t total = 132;
    for (const CDicomTag* t : file.GetTagList())
        if (t && t->GetLength() != CTagData::kUndefinedLength) total += 12ull + t->GetLength();
    return qsizetype(std::min<uint64_t>(total, uint64_t(1) << 31));
}

}  // namespace

bool SaveDicomFileToMemory(CDicomFile& file, QByteArray& bytes)
{
    // Emptied with its room kept: a caller's array written into again takes no new memory.
    bytes.resize(0);
    try {
        bytes.reserve(EstimatedFileBytes(file));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool ok = SaveWith(file, [&] {
        cookie_io_functions_t io{};
        io.write = AppendToBytes;
        std::FILE* stream = ::fopencookie(&bytes, "w", io);
        if (!stream)
            return false;
        // The writer's own buffering gathers its small element writes; Write closes the stream.
        std::setvbuf(stream, nullptr, _IOFBF, 256 * 1024);
        return file.Write(stream);
    });
    if (!ok || bytes.isEmpty()) {
        bytes.clear();
        return false;
    }
    return true;
}
