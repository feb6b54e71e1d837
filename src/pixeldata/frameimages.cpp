// The frame images of a DICOM file and the three ways of opening one: every
// frame decoded at once, frames decoded on demand, and the first frame only.
//
// A frame that cannot be decoded keeps a null entry, never a placeholder. In
// decode-all mode the pixel data element is dropped only once every frame has
// a real image; otherwise the file falls back to on-demand decoding and keeps
// the element, so nothing of the pixel data is lost.
#include "dicom/dicomfile.h"
#include "imaging/mcimage.h"
#include "pixeldata/aspectsize.h"
#include "pixeldata/framebuild.h"
#include "pixeldata/framecodecs.h"
#include "pixeldata/framelimits.h"
#include "pixeldata/nativedecode.h"
#include "pixeldata/parallelframes.h"
#include "platform/memory.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool IsNativeName(const CDicomFile& f) { return f.IsCompressionName("NONE") || f.IsCompressionName("UNKNOWN"); }
bool IsCodecName(const CDicomFile& f)
{
    return f.IsCompressionName("JPEG") || f.IsCompressionName("JPEG Lossless")
        || f.IsCompressionName("JPEG2000 Lossless") || f.IsCompressionName("JPEG2000 Lossy")
        || f.IsCompressionName("RLE");
}

// Frames of no pixels, or whose size in bits does not fit 32 bits, are not decoded.
bool FrameSizeFits(const CDicomFile& f)
{
    const uint64_t bits = uint64_t(f.m_nRows) * f.m_nColumns * uint64_t(std::max<int>(0, f.m_nBitsAllocated))
                        * uint64_t(f.GetSamplesPerPixel());
    return bits != 0 && bits <= 0xFFFFFFFFull;
}

uint32_t Slots(const CDicomFile& f) { return f.m_ppFrameImages ? f.m_nFrameCount : 0; }

// What building a frame's image sets on its file. Frames are built apart from
// the file and their facts applied in frame order afterwards, so the file ends
// as when its frames were built one after another.
using FrameFacts = MCFrameFacts;

void Apply(CDicomFile& f, const FrameFacts& facts)
{
    if (facts.range) {
        f.m_nDecodedMin = facts.lowest;
        f.m_nDecodedMax = facts.highest;
    }
    if (facts.window)
        f.m_Window = facts.value;
}

void SetWindow(const CDicomFile& f, FrameFacts& facts, int32_t highest, int32_t lowest)
{
    facts.window = true;
    facts.value = f.DefaultWindow(highest, lowest);
}

void SetMonochrome1(MCImage* image, bool on)
{
    if (image && image->GetBlock())
        SetBlockField<uint8_t>(image->GetBlock(), MCBlockOffset::Monochrome1, on ? 1 : 0);
}

// An image without a pixel block is as good as none.
MCImage* Keep(MCImage* image)
{
    if (image && !image->GetBlock()) {
        delete image;
        return nullptr;
    }
    return image;
}

// 8-, 24- or 32-bit samples in the image layout; the buffer is freed.
MCImage* Build8(const CDicomFile& f, uint8_t* pixels, uint32_t length, int bits, bool withPalette,
                FrameFacts& facts)
{
    uint32_t need = 0;
    const bool ok = pixels && ImageBlockPixelBytes(f.m_nColumns, f.m_nRows, unsigned(bits), need) && length >= need;
    if (!ok) {
        VLFree(pixels);
        return nullptr;
    }
    facts.range = true;
    facts.lowest = 0;
    facts.highest = 255;
    SetWindow(f, facts, 255, 0);
    MCImage* image = new (std::nothrow) MCImage(pixels, f.m_nColumns, f.m_nRows, bits, false,
                                                facts.value.nCenter, facts.value.nWidth);
    VLFree(pixels);
    image = Keep(image);
    if (!image)
        return nullptr;
    SetMonochrome1(image, f.IsMonochrome1());
    if (bits == 8 && withPalette && f.IsPaletteColor()) {
        uint8_t* tables[3] = {f.GetRedTable(), f.GetGreenTable(), f.GetBlueTable()};
        const uint32_t counts[3] = {f.m_RedDescriptor.nEntries, f.m_GreenDescriptor.nEntries,
                                    f.m_BlueDescriptor.nEntries};
        uint8_t palette[1024];
        for (uint32_t i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) {
                // A colour without a table shows its indices as a ramp; entries
                // past the end of a table are 0.
                palette[4 * i + c] = !tables[c] ? uint8_t(i) : i < counts[c] ? tables[c][i] : 0;
            }
            palette[4 * i + 3] = 0;
        }
        for (uint8_t* t : tables)
            VLFree(t);
        const bool installed = image->ApplyPalette(palette);
        image->SetPaletteIndex(-1);
        if (!installed) {
            delete image;
            return nullptr;
        }
    }
    return image;
}

// A table of n entries for the 16-bit palette image; a ramp for a colour
// without table data.
uint8_t* PaletteTable(uint8_t* table, uint32_t n)
{
    if (table)
        return table;
    auto* ramp = static_cast<uint8_t*>(VLAlloc(std::max<uint32_t>(n, 1)));
    if (ramp)
        for (uint32_t i = 0; i < n; ++i)
            ramp[i] = uint8_t(i);
    return ramp;
}

// 16-bit samples (the caller keeps them).
MCImage* Build16(const CDicomFile& f, const uint16_t* samples, uint64_t length, FrameFacts& facts)
{
    uint32_t need = 0;
    if (!samples || !ImageBlockPixelBytes(f.m_nColumns, f.m_nRows, 16, need) || length < need)
        return nullptr;
    MCImage* image = nullptr;
    if (f.IsPaletteColor()) {
        SetWindow(f, facts, 255, 0);
        const uint32_t n = f.m_RedDescriptor.nEntries;
        uint8_t* red = PaletteTable(f.GetRedTable(), n);
        uint8_t* green = PaletteTable(f.m_GreenDescriptor.nEntries >= n ? f.GetGreenTable() : nullptr, n);
        uint8_t* blue = PaletteTable(f.m_BlueDescriptor.nEntries >= n ? f.GetBlueTable() : nullptr, n);
        if (red && green && blue)
            image = new (std::nothrow) MCImage(samples, f.m_nColumns, f.m_nRows, n, red, green, blue);
        VLFree(red);
        VLFree(green);
        VLFree(blue);
    } else {
        int32_t highest = 0, lowest = 0;
        bool isSigned = false;
        f.ScanPixelRange(samples, need, highest, lowest, isSigned);
        facts.range = true;
        facts.lowest = lowest;
        facts.highest = highest;
        SetWindow(f, facts, highest, lowest);
        image = new (std::nothrow) MCImage(samples, f.m_nColumns, f.m_nRows, 16, isSigned,
                                           facts.value.nCenter, facts.value.nWidth);
    }
    image = Keep(image);
    SetMonochrome1(image, f.IsMonochrome1());
    return image;
}

// A widened buffer to its image; the buffer is freed.
MCImage* Build16Owned(const CDicomFile& f, uint16_t* samples, uint32_t length, FrameFacts& facts)
{
    MCImage* image = Build16(f, samples, length, facts);
    VLFree(samples);
    return image;
}

// ---- aspect correction -------------------------------------------------------------

// Square pixels. The ratio is vertical over horizontal pixel size, so the height
// is scaled by it: grown above 1, shrunk below. The ultrasound region Y values are
// scaled the same way, so regions and images stay in register.
void CorrectAspect(const CDicomFile& f, MCImage* image)
{
    const double r = f.m_dPixelAspectRatio;
    if (!image || !AspectResizes(r) || !image->GetBlock())
        return;
    const MCAspectSize shown = AspectDisplaySize(image->GetWidth(), image->GetHeight(), r);
    if (shown.rows == 0 || shown.columns == 0 || shown.rows > uint32_t(INT32_MAX)
        || (shown.rows == image->GetHeight() && shown.columns == image->GetWidth()))
        return;
    // Nearest neighbour keeps palette indices among the stored ones.
    image->Resize(static_cast<int32_t>(shown.columns), static_cast<int32_t>(shown.rows), f.IsPaletteColor() ? 0 : 1);
}

// ---- one frame -----------------------------------------------------------------

// The image of a native frame from its stored bytes.
std::atomic<uint64_t> g_NativeFramesBuilt{0};

MCImage* BuildNativeBytes(const CDicomFile& f, const uint8_t* frame, uint64_t frameLength, int bits, FrameFacts& facts)
{
    g_NativeFramesBuilt.fetch_add(1, std::memory_order_relaxed);
    uint32_t length = 0;
    if (bits == 8 || bits == 24 || bits == 32) {
        if (f.m_nBitsAllocated != 8)
            return nullptr;
        uint8_t* pixels = f.ConvertColorFrame8(frame, frameLength, f.m_nPlanarConfiguration, length);
        return Build8(f, pixels, length, bits, true, facts);
    }
    // Stored 16-bit grey samples are already in the image layout: no copy.
    if (f.m_nBitsAllocated == 16 && f.GetSamplesPerPixel() == 1
        && reinterpret_cast<uintptr_t>(frame) % alignof(uint16_t) == 0)
        return Build16(f, reinterpret_cast<const uint16_t*>(frame), frameLength, facts);
    uint16_t* samples = f.WidenFrame16(frame, frameLength, length);
    return Build16Owned(f, samples, length, facts);
}

// The image of frame n from the data set's native frame buffers.
MCImage* BuildNativeFrame(const CDicomFile& f, uint32_t n, int bits, FrameFacts& facts)
{
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(f.FindTag(0x7FE0, 0x0010));
    if (!pixels || n >= pixels->GetFragmentCount())
        return nullptr;
    return BuildNativeBytes(f, pixels->GetFragment(n), pixels->GetFragmentLength(n), bits, facts);
}

// The image of frame n from its compressed stream, in the layout and colour
// the codec delivered. Reads the file only, so frames may be built side by side.
MCImage* BuildCodecFrame(const CDicomFile& f, uint32_t n, int bits, FrameFacts& facts)
{
    MCDecodedFrame decoded;
    if (!DecodeEncapsulatedFrame(f, n, decoded))
        return nullptr;
    uint32_t length = 0;
    MCImage* image = nullptr;
    if (bits == 8 || bits == 24 || bits == 32) {
        uint8_t* pixels = ConvertFrame8(decoded.data, decoded.length, DecodedFrameLayout(f, decoded), length);
        image = Build8(f, pixels, length, bits, true, facts);
    } else {
        uint16_t* samples = f.WidenFrame16(decoded.data, decoded.length, length);
        image = Build16Owned(f, samples, length, facts);
    }
    VLFree(decoded.data);
    return image;
}

void DeleteFrameArray(CDicomFile& f)
{
    if (f.m_ppFrameImages) {
        for (uint32_t i = 0; i < f.m_nFrameCount; ++i)
            delete f.m_ppFrameImages[i];
        VLFree(f.m_ppFrameImages);
    }
    f.m_ppFrameImages = nullptr;
    f.m_nFrameCount = 0;
}

bool AllocateFrameArray(CDicomFile& f, uint32_t count)
{
    f.m_ppFrameImages = nullptr;
    f.m_nFrameCount = 0;
    if (count == 0)
        return true;
    auto** array = static_cast<MCImage**>(VLAllocZero(size_t(count) * sizeof(MCImage*)));
    if (!array)
        return false;
    f.m_ppFrameImages = array;
    f.m_nFrameCount = count;
    return true;
}

// Frames 0 .. count - 1 of compressed data decoded side by side, each into its
// own slot; a frame that fails keeps its null slot.
void BuildCodecFramesInParallel(CDicomFile& f, uint32_t count, int bits)
{
    std::vector<FrameFacts> facts;
    try {
        facts.resize(count);
    } catch (const std::bad_alloc&) {
        return;
    }
    MCImage** images = f.m_ppFrameImages;
    const CDicomFile& file = f;
    RunFramesInParallel(count, FrameDecodeBytes(file), [&](uint32_t n) {
        MCImage* image = BuildCodecFrame(file, n, bits, facts[n]);
        CorrectAspect(file, image);
        images[n] = image;
    });
    for (const FrameFacts& frame : facts)
        Apply(f, frame);
}

bool DecodeAll(CDicomFile& f)
{
    const int bits = f.GetImageBits();
    DeleteFrameArray(f);
    if (f.m_nFrames == 0)
        return true;   // nothing to build; the pixel data element, if any, stays
    // The array and every loop below follow the frames the data holds, never
    // a frame count alone: a header may claim four billion of them.
    const uint32_t frames = FramesPresent(f);
    if (!AllocateFrameArray(f, frames)) {
        f.ResetFrameCache();
        return true;
    }
    const uint32_t toBuild = f.m_bFirstFrameOnly ? std::min<uint32_t>(1, frames) : frames;
    if (FrameSizeFits(f) && IsCodecName(f) && toBuild > 1) {
        BuildCodecFramesInParallel(f, toBuild, bits);
    } else if (FrameSizeFits(f) && (IsNativeName(f) || IsCodecName(f))) {
        for (uint32_t n = 0; n < toBuild; ++n) {
            FrameFacts facts;
            MCImage* image = IsNativeName(f) ? BuildNativeFrame(f, n, bits, facts)
                                             : BuildCodecFrame(f, n, bits, facts);
            Apply(f, facts);
            CorrectAspect(f, image);
            f.m_ppFrameImages[n] = image;
        }
    }
    if (!f.m_bDropPixelData)
        return true;
    // Frames claimed but not held, or bytes held beyond the frames claimed (more
    // than a pad byte): the element stays, so a save loses none of them.
    const auto* element = dynamic_cast<const CDicomTag7FE0*>(f.FindTag(0x7FE0, 0x0010));
    if (frames < f.m_nFrames || (element && element->GetExcessLength() > 1)) {
        f.ResetFrameCache();
        return true;
    }
    for (uint32_t n = 0; n < frames; ++n) {
        MCImage* image = f.m_ppFrameImages ? f.m_ppFrameImages[n] : nullptr;
        // A first-frame read is for one image: the other frames are left to
        // on-demand decoding rather than decoded here one by one.
        if (!image && f.m_ppFrameImages && !(f.m_bFirstFrameOnly && n > 0) && f.DecodeFrame(n))
            image = f.m_ppFrameImages[n];
        if (!image || !image->GetBlock()) {
            f.ResetFrameCache();
            return true;
        }
    }
    // The frame images are now the only copy of the pixels; saving rebuilds
    // the element from them.
    f.DeleteTag(0x7FE0, 0x0010);
    return true;
}

}  // namespace

void ApplyFrameFacts(CDicomFile& file, const MCFrameFacts& facts) { Apply(file, facts); }

uint64_t NativeFramesBuilt() { return g_NativeFramesBuilt.load(); }

bool FramesBuildable(const CDicomFile& file, bool& native)
{
    native = IsNativeName(file);
    return FrameSizeFits(file) && (native || IsCodecName(file));
}

MCImage* BuildNativeFrameFromBytes(const CDicomFile& file, const uint8_t* bytes, uint64_t length, MCFrameFacts& facts,
                                   bool correctAspect)
{
    if (!bytes)
        return nullptr;
    MCImage* image = BuildNativeBytes(file, bytes, length, file.GetImageBits(), facts);
    if (correctAspect)
        CorrectAspect(file, image);
    return image;
}

MCImage* BuildCodecFrameApart(const CDicomFile& file, uint32_t n, MCFrameFacts& facts)
{
    MCImage* image = BuildCodecFrame(file, n, file.GetImageBits(), facts);
    CorrectAspect(file, image);
    return image;
}

// The file object's decoder (dicom/dicomfile.cpp refers to it).
bool DecodeAllFramesOfFile(CDicomFile& file) { return DecodeAll(file); }

int CDicomFile::GetImageBits() const
{
    if (m_nBitsAllocated == 12)
        return 16;
    if (m_nBitsAllocated == 8) {
        if (IsPaletteColor() || IsMonochrome1() || IsMonochrome2())
            return 8;
        if (IsARGB() || IsCMYK())
            return 32;
        return 24;
    }
    return m_nBitsAllocated;
}

bool CDicomFile::OpenAndDecode(const QString& path, bool decodeAll)
{
    Clear();
    m_bDropPixelData = decodeAll;
    if (decodeAll) {
        // A fully decoded file has no pixel data to decode a released frame from.
        m_bOnDemand = false;
        m_bKeepPixelData = false;
    }
    if (Read(path) && (!decodeAll || DecodeAllFrames())) {
        DetectContentKind();
        return true;
    }
    Clear();
    return false;
}

bool CDicomFile::OpenOnDemand(const QString& path, bool keepPixelData)
{
    Clear();
    const bool ok = Read(path);
    m_bDropPixelData = false;
    m_bOnDemand = true;
    if (!ok) {
        Clear();
        return false;
    }
    if (!AllocateFrameArray(*this, FramesPresent(*this)))
        return false;
    // A single native frame is read again from the file when it is needed.
    if (!keepPixelData && m_nFrames == 1 && IsCompressionName("NONE"))
        DeleteTag(0x7FE0, 0x0010);
    m_bKeepPixelData = keepPixelData;
    DetectContentKind();
    return true;
}

bool CDicomFile::OpenFirstFrame(const QString& path)
{
    Clear();
    if (!ReadFirstFrame(path))
        return false;
    DecodeAllFrames();
    DetectContentKind();
    return true;
}

void CDicomFile::ReleaseFrameImage(uint32_t frame)
{
    if (!m_bOnDemand || !m_ppFrameImages || frame >= std::min(m_nFrames, m_nFrameCount))
        return;
    // Only while the frame can be decoded again: from the element, or from the
    // file for a native frame whose element was dropped.
    const bool fromElement = FindTag(0x7FE0, 0x0010) != nullptr;
    const bool fromFile = !m_bKeepPixelData && IsNativeName(*this) && !m_strFilePath.isEmpty();
    if (!fromElement && !fromFile)
        return;
    delete m_ppFrameImages[frame];
    m_ppFrameImages[frame] = nullptr;
}

MCImage* CDicomFile::GetDecodedFrame(uint32_t frame)
{
    if (!m_ppFrameImages || frame >= std::min(m_nFrames, m_nFrameCount))
        return nullptr;
    if (!m_ppFrameImages[frame])
        DecodeFrame(frame);
    return m_ppFrameImages[frame];
}

bool CDicomFile::DecodeFrame(uint32_t frame)
{
    // The slots are those the array was made with; a frame count changed
    // since then never indexes past them.
    const uint32_t count = std::min(m_nFrames, Slots(*this));
    if (!m_ppFrameImages || count == 0 || frame >= count)
        return false;
    if (m_ppFrameImages[frame])
        return true;
    if (!FrameSizeFits(*this))
        return false;
    const int bits = GetImageBits();
    MCImage* image = nullptr;
    if (IsNativeName(*this)) {
        bool reread = false;
        if (m_bOnDemand && !m_bKeepPixelData && !FindTag(0x7FE0, 0x0010) && !m_strFilePath.isEmpty()) {
            CDicomFile source;
            if (source.OpenAndDecode(m_strFilePath, false)) {
                const auto it = std::find_if(source.begin(), source.end(), [](const CDicomTag* t) {
                    return t && t->m_nGroup == 0x7FE0 && t->m_nElement == 0x0010;
                });
                if (it != source.end()) {
                    CDicomTag* pixels = *it;
                    source.erase(it);
                    reread = AdoptTag(pixels);
                }
            }
        }
        FrameFacts facts;
        image = BuildNativeFrame(*this, frame, bits, facts);
        Apply(*this, facts);
        if (reread)
            DeleteTag(0x7FE0, 0x0010);
    } else if (IsCodecName(*this)) {
        FrameFacts facts;
        image = BuildCodecFrame(*this, frame, bits, facts);
        Apply(*this, facts);
    }
    m_ppFrameImages[frame] = image;
    return image != nullptr;
}

void CDicomFile::ResetFrameCache()
{
    m_bDropPixelData = false;
    m_bKeepPixelData = true;
    m_bOnDemand = true;
    if (!m_ppFrameImages)
        return;
    const uint32_t count = std::min(m_nFrames, m_nFrameCount);
    for (uint32_t i = 0; i < count; ++i) {
        delete m_ppFrameImages[i];
        m_ppFrameImages[i] = nullptr;
    }
}
