// Reading the elements of a data set from the read buffer or the open file:
// tags, VRs and lengths in the data set's encoding, values with big-endian
// swapping, sequences and items, encapsulated and native pixel data.
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include "dicom/largevalues.h"
#include "dicom/parsesource.h"
#include "platform/memory.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kMaxSequenceDepth = 64;

bool IsPixelDataTag(uint16_t group, uint16_t element) { return group == 0x7FE0 && element == 0x0010; }

uint16_t Get16(const uint8_t* b, bool little)
{
    return little ? uint16_t(b[0] | (b[1] << 8)) : uint16_t((b[0] << 8) | b[1]);
}

uint32_t Get32(const uint8_t* b, bool little)
{
    return little ? uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24)
                  : (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// The VR and length of an explicit VR element at b, all 8 bytes that can hold them
// available: a VR with a 32-bit length field has two reserved bytes first, and a non-zero
// pair is taken as a 16-bit length, as older writers did.
struct ExplicitHeader {
    char c0, c1;
    uint16_t shortLength;
    uint32_t longLength;
    uint32_t size;   // bytes from the VR to the value
};

// Inline: returned through memory, the struct's pieces made a store-forwarding stall per element.
[[gnu::always_inline]] inline ExplicitHeader ReadExplicitHeader(const uint8_t* b, bool little)
{
    ExplicitHeader e{char(b[0]), char(b[1]), Get16(b + 2, little), 0, 4};
    if (e.shortLength == 0 && CDicomVR::HasLongLength(e.c0, e.c1)) {
        e.longLength = Get32(b + 4, little);
        e.size = 8;
    }
    return e;
}

}  // namespace

// ---- byte source -------------------------------------------------------------

namespace {

struct SpareWindow {
    uint8_t* block = nullptr;
    ~SpareWindow() { VLFree(block); }
};
thread_local SpareWindow t_spareWindow;

}  // namespace

namespace vlparse {

uint8_t* TakeReadAheadBlock(uint64_t capacity)
{
    if (capacity == kReadAheadBytes && t_spareWindow.block)
        return std::exchange(t_spareWindow.block, nullptr);
    return static_cast<uint8_t*>(VLAlloc(static_cast<size_t>(std::max<uint64_t>(capacity, 1))));
}

void ReleaseReadBuffer(CDicomHeader& h)
{
    if (h.m_bReadAhead && h.m_bOwnsReadBuffer && h.m_pReadBuffer && h.m_nBufferCapacity == kReadAheadBytes
        && !t_spareWindow.block) {
        t_spareWindow.block = h.m_pReadBuffer;
        h.m_pReadBuffer = nullptr;
        h.m_bOwnsReadBuffer = false;
    }
    h.FreeReadBuffer();
}

bool ReadFileAt(int fd, uint64_t offset, void* target, uint64_t count)
{
    auto* out = static_cast<uint8_t*>(target);
    while (count > 0) {
        const ssize_t got = pread(fd, out, static_cast<size_t>(std::min<uint64_t>(count, 1u << 30)),
                                  static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<uint64_t>(got);
    }
    return true;
}

bool ReadFileAt(const CDicomHeader& h, uint64_t offset, void* target, uint64_t count)
{
    if (h.m_nReadFd >= 0)
        return ReadFileAt(h.m_nReadFd, offset, target, count);
    // A stream without a descriptor (in memory): seek and read.
    std::FILE* file = h.m_pReadFile;
    return file && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0
        && std::fread(target, 1, count, file) == count;
}

bool HasReadFile(const CDicomHeader& h) { return h.m_nReadFd >= 0 || h.m_pReadFile; }

CDicomTag* NewElement(const CDicomHeader& h, uint16_t group, uint16_t element)
{
    auto* tag = new CDicomTag();
    tag->m_nGroup = group;
    tag->m_nElement = element;
    if (!h.m_bExplicitVR)
        tag->LookupVR();
    return tag;
}

bool ReadAt(CDicomHeader& h, uint64_t offset, void* target, uint64_t count)
{
    if (count == 0)
        return true;
    if (offset > h.m_nFileSize || count > h.m_nFileSize - offset)
        return false;
    auto* out = static_cast<uint8_t*>(target);
    if (h.m_pReadBuffer && offset >= h.m_nBufferStart && offset < h.m_nBufferFill) {
        const uint64_t held = std::min(count, h.m_nBufferFill - offset);
        std::memcpy(out, h.m_pReadBuffer + (offset - h.m_nBufferStart), held);
        out += held;
        offset += held;
        count -= held;
        if (count == 0)
            return true;
    }
    // A block holds all there is; past a read-ahead window the file is read.
    if (h.m_pReadBuffer && !h.m_bReadAhead)
        return false;
    return HasReadFile(h) && ReadFileAt(h, offset, out, count);
}

namespace {

[[gnu::noinline]] bool TakeRefilling(CDicomHeader& h, void* target, uint64_t count)
{
    if (!h.EnsureBuffered(count) || !ReadAt(h, h.m_nReadCursor, target, count))
        return false;
    h.m_nReadCursor += count;
    return true;
}

}  // namespace

bool Take(CDicomHeader& h, void* target, uint64_t count)
{
    // Most takes are a few bytes inside the buffer, which never reaches past the
    // end of the data: copied here without the checks that reading needs.
    const uint64_t at = h.m_nReadCursor;
    if (h.m_pReadBuffer && count > 0 && at >= h.m_nBufferStart && at <= h.m_nBufferFill
        && count <= h.m_nBufferFill - at) {
        std::memcpy(target, h.m_pReadBuffer + (at - h.m_nBufferStart), count);
        h.m_nReadCursor = at + count;
        return true;
    }
    return TakeRefilling(h, target, count);
}

bool Peek(CDicomHeader& h, void* target, uint64_t count)
{
    if (!h.EnsureBuffered(count))
        return false;
    return ReadAt(h, h.m_nReadCursor, target, count);
}

bool SeekCursor(CDicomHeader& h, uint64_t offset)
{
    h.m_nReadCursor = offset;
    return true;
}

bool Advance(CDicomHeader& h, uint64_t count)
{
    if (count > h.m_nFileSize - std::min(h.m_nReadCursor, h.m_nFileSize))
        return false;
    return SeekCursor(h, h.m_nReadCursor + count);
}

bool CountElement(CDicomHeader& h)
{
    return ++h.m_nElementsRead <= kMaxElementsRead;
}

namespace {

// The n (at most 12) bytes at offset, in the read window (moved there when it does not hold
// them), else read into scratch; null past the end of the data. The cursor may move.
const uint8_t* HeaderBytes(CDicomHeader& h, uint64_t offset, uint64_t n, uint8_t* scratch)
{
    if (offset > h.m_nFileSize || n > h.m_nFileSize - offset)
        return nullptr;
    const auto held = [&] {
        return h.m_pReadBuffer && offset >= h.m_nBufferStart && offset <= h.m_nBufferFill
            && n <= h.m_nBufferFill - offset;
    };
    if (held())
        return h.m_pReadBuffer + (offset - h.m_nBufferStart);
    h.m_nReadCursor = offset;
    if (!h.EnsureBuffered(n))
        return nullptr;
    if (held())
        return h.m_pReadBuffer + (offset - h.m_nBufferStart);
    return ReadAt(h, offset, scratch, n) ? scratch : nullptr;
}

// A sequence or item the walk below is inside: where it ends (UINT64_MAX: at its delimiter)
// and whether its contents are in explicit VR (a UN sequence's are not).
struct OpenLevel {
    uint64_t end;
    bool sequence;
    bool explicitVR;
};

// The elements ParseDataset would make from the cursor, counted over the headers alone, as
// far as the walk can follow the parse: it stops, with the count so far, wherever the parse
// would end early with success or do what the walk does not follow (a label switching the
// encoding, a sequence only the dictionary names, a delimiter out of place). It never counts
// an element the parse would not make first, so a count past the bound is the parse's refusal.
template <bool little>
uint64_t CountElementsAhead(CDicomHeader& h, uint64_t limit)
{
    uint64_t count = h.size();
    uint64_t at = h.m_nReadCursor;
    // levels[0] is the data set itself, which ends with the data.
    OpenLevel levels[2 * 64 + 3];
    levels[0] = {UINT64_MAX, false, h.m_bExplicitVR};
    int depth = 1;
    uint8_t scratch[12];
    // The window the headers are read from; HeaderBytes moves it.
    const uint8_t* window = nullptr;
    uint64_t windowStart = 0, windowEnd = 0;
    const auto fetch = [&](uint64_t n) -> const uint8_t* {
        if (at >= windowStart && at + n <= windowEnd)
            return window + (at - windowStart);
        const uint8_t* b = HeaderBytes(h, at, n, scratch);
        if (b && b != scratch) {
            window = h.m_pReadBuffer;
            windowStart = h.m_nBufferStart;
            windowEnd = std::min(h.m_nBufferFill, h.m_nFileSize);
        }
        return b;
    };
    while (count <= limit) {
        OpenLevel* open = &levels[depth - 1];
        while (open->end == at) {
            --depth;
            open = &levels[depth - 1];
        }
        if (at > open->end)
            break;
        const uint8_t* b = fetch(8);
        if (!b)
            break;
        const uint16_t group = Get16(b, little), number = Get16(b + 2, little);
        const bool top = depth == 1;
        if (group == 0xFFFE) {
            const uint32_t length = Get32(b + 4, little);
            if (number == 0xE000 && open->sequence && depth < int(std::size(levels))) {
                ++count;
                at += 8;
                if (length != 0)
                    levels[depth++] = {length == CTagData::kUndefinedLength ? UINT64_MAX : at + length, false,
                                       open->explicitVR};
                continue;
            }
            const bool delimits = number == 0xE00D ? !top && !open->sequence : number == 0xE0DD && open->sequence;
            if (!delimits || open->end != UINT64_MAX)
                break;
            at += 8;
            --depth;
            continue;
        }
        if (open->sequence
            || (top && ((h.m_bHeaderOnly && IsPixelDataTag(group, number)) || (group == 0x0002 && !h.m_bHasMeta))))
            break;
        const bool explicitVR = open->explicitVR;
        uint32_t length = 0;
        uint64_t size = 8;
        uint16_t key = 0;
        if (explicitVR) {
            // As ReadExplicitHeader reads it: VR bytes outside ASCII name no VR of a long form.
            if (((b[4] | b[5]) & 0x80) == 0)
                key = CDicomVR::KeyOfAscii(char(b[4]), char(b[5]));
            length = Get16(b + 6, little);
            if (length == 0 && CDicomVR::HasLongLength(key)) {
                b = fetch(12);
                if (!b)
                    break;
                length = Get32(b + 8, little);
                size = 12;
            }
        } else {
            length = Get32(b + 4, little);
        }
        ++count;
        at += size;
        const bool undefined = length == CTagData::kUndefinedLength;
        if (IsPixelDataTag(group, number)) {
            // Its fragments, each an item; then the parse ends (at the top level) or goes on.
            if (!undefined)
                break;
            while (count <= limit) {
                const uint8_t* f = fetch(8);
                if (!f || Get16(f, little) != 0xFFFE || Get16(f + 2, little) != 0xE000)
                    break;
                const uint32_t fragment = Get32(f + 4, little);
                if (fragment == CTagData::kUndefinedLength || fragment > h.m_nFileSize - at - 8)
                    break;
                ++count;
                at += 8 + uint64_t(fragment);
            }
            break;
        }
        if (key == CDicomVR::KeyOf("SQ") || (undefined && (!explicitVR || key == CDicomVR::KeyOf("UN")))) {
            if (depth >= int(std::size(levels)) - 1)
                break;
            if (length != 0)
                levels[depth++] = {undefined ? UINT64_MAX : at + length, true, explicitVR && key != CDicomVR::KeyOf("UN")};
            continue;
        }
        if (undefined || length > h.m_nFileSize - std::min(at, h.m_nFileSize))
            break;
        at += length;
    }
    return count;
}

}  // namespace

bool ExceedsElementBound(CDicomHeader& h)
{
    // An element takes at least 8 bytes: a data set too short to hold more than the bound is
    // not walked.
    const uint64_t remaining = h.m_nFileSize - std::min(h.m_nReadCursor, h.m_nFileSize);
    if (h.size() + remaining / 8 <= kMaxElementsRead)
        return false;
    const uint64_t start = h.m_nReadCursor;
    const uint64_t count = h.m_bLittleEndian ? CountElementsAhead<true>(h, kMaxElementsRead)
                                             : CountElementsAhead<false>(h, kMaxElementsRead);
    const bool exceeds = count > kMaxElementsRead;
    SeekCursor(h, start);
    return exceeds;
}

bool TakeTrailingBytes(CDicomHeader& h)
{
    if (h.m_nReadCursor >= h.m_nFileSize)
        return true;
    const uint64_t count = h.m_nFileSize - h.m_nReadCursor;
    if (count > SIZE_MAX)
        return false;
    auto* block = static_cast<uint8_t*>(VLAlloc(static_cast<size_t>(count)));
    if (!block)
        return false;
    if (!h.EnsureBuffered(count) || !ReadAt(h, h.m_nReadCursor, block, count)) {
        VLFree(block);
        return false;
    }
    h.SetTrailingBytes(block, count);
    SeekCursor(h, h.m_nFileSize);
    return true;
}

}  // namespace vlparse

using namespace vlparse;

bool CDicomHeader::EnsureBuffered(uint64_t count)
{
    if (m_nReadCursor > m_nFileSize || count > m_nFileSize - m_nReadCursor)
        return false;
    if (m_bReadAhead) {
        if (m_nReadCursor >= m_nBufferStart && m_nReadCursor <= m_nBufferFill
            && count <= m_nBufferFill - m_nReadCursor)
            return true;
        // A value longer than the window is read past it, straight into its own block.
        if (count > kReadAheadBytes)
            return true;
        const uint64_t grown = std::min(kReadAheadBytes, (m_nBufferFill - m_nBufferStart) * 4);
        return RefillReadBuffer(m_nReadCursor, std::max({count, kFirstReadBytes, grown}));
    }
    if (!m_pReadBuffer)
        return HasReadFile(*this);
    return m_nReadCursor <= m_nBufferFill && count <= m_nBufferFill - m_nReadCursor;
}

bool CDicomHeader::StartReadAhead()
{
    ReleaseReadBuffer(*this);
    const uint64_t capacity = std::min<uint64_t>(kReadAheadBytes, m_nFileSize);
    m_pReadBuffer = TakeReadAheadBlock(capacity);
    if (!m_pReadBuffer)
        return false;
    m_bOwnsReadBuffer = true;
    m_bReadAhead = true;
    m_nBufferCapacity = capacity;
    return RefillReadBuffer(0, kFirstReadBytes);
}

bool CDicomHeader::RefillReadBuffer(uint64_t offset, uint64_t wanted)
{
    const uint64_t count =
        std::min({wanted, m_nBufferCapacity, m_nFileSize - std::min(offset, m_nFileSize)});
    m_nBufferStart = offset;
    m_nBufferFill = offset;
    if (!m_pReadBuffer || !ReadFileAt(*this, offset, m_pReadBuffer, count)) {
        m_nFileSize = 0;   // every later availability test fails
        return false;
    }
    m_nBufferFill = offset + count;
    return true;
}

// ---- transfer syntax -----------------------------------------------------------

bool CDicomHeader::ApplyTransferSyntax(bool anywhere)
{
    for (const CDicomTag* tag : *this) {
        if (!tag)
            continue;
        if (tag->m_nGroup > 0x0002 && !anywhere)
            break;
        if (tag->m_nGroup != 0x0002 || tag->m_nElement != 0x0010)
            continue;
        const std::string_view uid = TransferSyntaxView(tag);
        if (uid.empty())
            continue;
        m_bLittleEndian = true;
        if (uid == kExplicitVRLittleEndian) {
            m_bExplicitVR = true;
        } else if (uid == kExplicitVRBigEndian) {
            m_bExplicitVR = true;
            m_bLittleEndian = false;
        } else if (uid == kImplicitVRLittleEndian || uid == "1.2.840.10008.1.20") {
            m_bExplicitVR = false;
        } else {
            m_bExplicitVR = uid.find("1.2.840.10008") != std::string_view::npos;
        }
        return true;
    }
    return false;
}

// ---- tags, lengths, values -----------------------------------------------------

bool CDicomHeader::ReadTagNumber(uint16_t& group, uint16_t& element)
{
    const uint64_t at = m_nReadCursor;
    if (m_pReadBuffer && at >= m_nBufferStart && at <= m_nBufferFill && m_nBufferFill - at >= 4) {
        // In the buffer: read in place, as Take would copy it.
        const uint8_t* p = m_pReadBuffer + (at - m_nBufferStart);
        group = Get16(p, m_bLittleEndian);
        element = Get16(p + 2, m_bLittleEndian);
        m_nReadCursor = at + 4;
        return true;
    }
    uint8_t b[4];
    if (!Take(*this, b, 4))
        return false;
    group = Get16(b, m_bLittleEndian);
    element = Get16(b + 2, m_bLittleEndian);
    return true;
}

bool CDicomHeader::ReadItemTag(uint16_t& group, uint16_t& element)
{
    return ReadTagNumber(group, element);
}

bool CDicomHeader::ReadUInt32(uint32_t& value)
{
    uint8_t b[4];
    if (!Take(*this, b, 4))
        return false;
    value = Get32(b, m_bLittleEndian);
    return true;
}

bool CDicomHeader::PeekDelimiter(uint16_t element)
{
    uint8_t b[4];
    if (!Peek(*this, b, 4))
        return false;
    return Get16(b, m_bLittleEndian) == 0xFFFE && Get16(b + 2, m_bLittleEndian) == element;
}

bool CDicomHeader::SkipDelimiter()
{
    return EnsureBuffered(8) && Advance(*this, 8);
}

bool CDicomHeader::ReadVRAndLength(CDicomTag* element)
{
    if (!element)
        return false;
    element->m_Value.Free();   // a group length element starts with a placeholder value
    uint16_t shortLength = 0;
    uint32_t longLength = 0;
    const uint64_t at = m_nReadCursor;
    if (m_bExplicitVR && m_pReadBuffer && at >= m_nBufferStart && at <= m_nBufferFill && m_nBufferFill - at >= 8) {
        // VR, reserved bytes and both length forms in the buffer: read in place.
        const ExplicitHeader e = ReadExplicitHeader(m_pReadBuffer + (at - m_nBufferStart), m_bLittleEndian);
        element->m_VR.SetBytes(e.c0, e.c1);
        shortLength = e.shortLength;
        longLength = e.longLength;
        m_nReadCursor = at + e.size;
    } else if (m_bExplicitVR) {
        char vr[2];
        uint8_t b[4];
        if (!Take(*this, vr, 2))
            return false;
        element->m_VR.SetBytes(vr[0], vr[1]);
        if (!Take(*this, b, 2))
            return false;
        shortLength = Get16(b, m_bLittleEndian);
        // Every VR with a 32-bit length field has two reserved bytes first; a
        // non-zero pair is taken as a 16-bit length, as older writers did.
        if (shortLength == 0 && CDicomVR::HasLongLength(vr[0], vr[1])) {
            if (!Take(*this, b, 4))
                return false;
            longLength = Get32(b, m_bLittleEndian);
        }
    } else {
        uint8_t b[4];
        if (!Take(*this, b, 4))
            return false;
        longLength = Get32(b, m_bLittleEndian);
        // Implicit VR leaves two VRs to the standard rather than the
        // dictionary: private creators are LO, and pixel data is OW whatever
        // its bits (the encapsulated form has no implicit encoding of its own).
        if (element->m_nGroup & 1) {
            if (element->m_nElement >= 0x0010 && element->m_nElement <= 0x00FF && element->m_VR.IsEmpty())
                element->m_VR.SetBytes('L', 'O');
        } else if (IsPixelDataTag(element->m_nGroup, element->m_nElement) && longLength != CTagData::kUndefinedLength) {
            element->m_VR.SetBytes('O', 'W');
        }
    }
    element->m_Value.m_nShortLength = shortLength;
    element->m_Value.m_nLongLength = longLength;
    element->SetFileValueLength(longLength ? longLength : shortLength);
    element->SetValueOffset(m_nReadCursor);
    return true;
}

namespace {
// Set for the length of a ReadHeaderLeavingLargeValues on this thread; 0: every value is read.
thread_local uint64_t t_largeValueBound = 0;
}  // namespace

bool ReadHeaderLeavingLargeValues(CDicomHeader& header, const QString& path, uint64_t bound)
{
    const uint64_t outer = std::exchange(t_largeValueBound, bound);
    const bool ok = header.ReadHeaderOnly(path);
    t_largeValueBound = outer;
    return ok;
}

bool CDicomHeader::ReadValue(CDicomTag* element, uint32_t length)
{
    if (!element || length == CTagData::kUndefinedLength)
        return false;
    element->SetValueOffset(m_nReadCursor);
    element->SetFileValueLength(length);
    // Only pixel data elements (group 7FE0) are of that class: the check spares
    // every other value the cast.
    auto* pixels = element->m_nGroup == 0x7FE0 ? dynamic_cast<CDicomTag7FE0*>(element) : nullptr;
    if (pixels && !element->m_pParent && IsNativeTransferSyntax()) {
        // Native pixel data: one block per frame, sizes in 64 bits. Every byte
        // of the value is kept: frames the value is too short for are absent,
        // and bytes past the last whole frame are kept as the excess.
        const uint64_t bits = m_nBitsAllocated > 0 ? uint64_t(m_nBitsAllocated) : 0;
        // Samples per Pixel is a US value: 0xFF03 is 65283 samples, not a negative count that
        // turns the frame size into an absurd number.
        const uint64_t samples = uint16_t(GetSamplesPerPixel());
        uint64_t frameSize = uint64_t(m_nRows) * m_nColumns * bits * samples / 8;
        if (IsYBRFull422())
            frameSize = frameSize * 2 / 3;
        uint64_t frames = m_bFirstFrameOnly ? 1 : m_nFrames;
        element->m_Value.Free();
        pixels->FreeFragments();
        if (length == 0)
            return true;
        if (frameSize == 0 || frames == 0) {
            // No usable size description: the value is kept whole as one block.
            frameSize = length;
            frames = 1;
        }
        // A frame past 32 bits is longer than any value, so it is absent like every frame
        // the value is too short for: a stored frame fits its 32-bit length.
        const uint64_t whole = std::min<uint64_t>(frames, length / frameSize);
        // A first-frame read takes one frame and nothing after it.
        const uint64_t excess = m_bFirstFrameOnly && whole ? 0 : length - whole * frameSize;
        const bool swap = !m_bLittleEndian && element->GetVRKey() == CDicomVR::KeyOf("OW");
        auto readBlock = [&](uint64_t offset, uint64_t size) -> uint8_t* {
            auto* block = static_cast<uint8_t*>(VLAlloc(static_cast<size_t>(size)));
            if (!block) {
                DeleteAllTags();
                return nullptr;
            }
            if (!ReadAt(*this, m_nReadCursor + offset, block, size)) {
                VLFree(block);
                return nullptr;
            }
            if (swap)
                SwapValueUnits(block, size, 2);
            return block;
        };
        for (uint64_t i = 0; i < whole; ++i) {
            uint8_t* block = readBlock(i * frameSize, frameSize);
            if (!block)
                return false;
            pixels->AddFragment(block, static_cast<uint32_t>(frameSize));
        }
        if (excess) {
            uint8_t* block = readBlock(whole * frameSize, excess);
            if (!block)
                return false;
            pixels->SetExcess(block, static_cast<uint32_t>(excess));
        }
        element->m_Value.m_nLongLength = static_cast<uint32_t>(whole * frameSize + excess);
        return SeekCursor(*this, m_nReadCursor);
    }
    if (t_largeValueBound && length > t_largeValueBound) {
        // Left on disk: the offset and file length set above say where.
        element->m_Value.Free();
        return true;
    }
    auto* block = static_cast<uint8_t*>(VLAlloc(length));
    if (!block) {
        DeleteAllTags();
        return false;
    }
    if (!ReadAt(*this, m_nReadCursor, block, length) || !SeekCursor(*this, m_nReadCursor)) {
        VLFree(block);
        return false;
    }
    if (!m_bLittleEndian)
        SwapValueUnits(block, length, ValueSwapUnit(element->GetVRKey()));
    element->AdoptValue(length, block);
    return true;
}

// ---- main loop -------------------------------------------------------------------

namespace vlparse {

// Most elements of a header are plain: explicit VR little endian, tag, VR, length and value
// all in the buffer, no sequence. A run of them is made here, each as the general path below
// would make it, checked as the data set loop checks each element; the first other element
// is left unread to that path. Groups 0000, 0002 (but in the meta group's own loop), 7FE0,
// 8000 and FFFE always take the general path, which treats them apart, and so do VR bytes
// outside ASCII.
namespace {

// The run onto list, the data set's own or an item's (with its parent), up to end.
template <bool kMetaGroup, bool kTopLevel>
Plain TakePlainRun(CDicomHeader& h, CDicomTagList& list, CDicomTag* parent, uint64_t end)
{
    if (!h.m_bExplicitVR || !h.m_bLittleEndian || !h.m_pReadBuffer)
        return Plain::Other;
    const uint8_t* const buffer = h.m_pReadBuffer;
    const uint64_t start = h.m_nBufferStart;
    // The data ends at the file's size even where the buffer holds more.
    const uint64_t fill = std::min({h.m_nBufferFill, h.m_nFileSize, end});
    uint64_t at = h.m_nReadCursor;
    if (at < start || at > fill)
        return Plain::Other;
    Plain result = Plain::Other;
    // Tag, VR and both length forms: 12 bytes, as the general path needs them in the buffer.
    while (fill - at >= 12) {
        const uint8_t* p = buffer + (at - start);
        const uint16_t group = Get16(p, true), number = Get16(p + 2, true);
        if (kMetaGroup ? group != 0x0002
                       : group == 0x0000 || group == 0x0002 || group == 0x7FE0 || group == 0x8000 || group == 0xFFFE)
            break;
        // The VR as ReadExplicitHeader and SetBytes take it, its upper-cased key found once.
        if ((p[4] | p[5]) & 0x80)
            break;
        const uint16_t key = CDicomVR::KeyOfAscii(char(p[4]), char(p[5]));
        const bool longVR = CDicomVR::HasLongLength(key);
        const uint16_t shortLength = Get16(p + 6, true);
        const bool longForm = shortLength == 0 && longVR;
        const uint32_t length = longForm ? Get32(p + 8, true) : shortLength;
        const uint64_t valueAt = at + (longForm ? 12 : 8);
        // A value to be left on disk takes the general path, which leaves it there.
        if (length == CTagData::kUndefinedLength || key == CDicomVR::KeyOf("SQ") || length > fill - valueAt
            || (t_largeValueBound && length > t_largeValueBound))
            break;
        if (!CountElement(h))
            return Plain::Failed;
        if (kTopLevel && !kMetaGroup && number == 0x0000)
            h.m_bKeepGroupLengths = true;
        auto* tag = CDicomTag::NewWithValueBlock(length);
        if (!tag) {
            h.DeleteAllTags();
            return Plain::Failed;
        }
        if (!kTopLevel)
            tag->m_pParent = parent;
        tag->m_nGroup = group;
        tag->m_nElement = number;
        tag->m_VR.SetAsciiKey(key);
        tag->SetFileValueLength(length);
        tag->SetValueOffset(valueAt);
        if (length != 0) {
            uint8_t* block = tag->m_Value.m_pData;
            std::memcpy(block, buffer + (valueAt - start), length);
            // As AdoptValue: the length field the VR and size call for, then the pad byte of
            // an odd length; of even values only a UID's is changed (cleaned).
            if (longVR || length > CTagData::kMaxShortLength)
                tag->m_Value.m_nLongLength = length;
            else
                tag->m_Value.m_nShortLength = static_cast<uint16_t>(length);
            if ((length & 1) || key == CDicomVR::KeyOf("UI"))
                tag->PadValue();
        }
        list.push_back(tag);
        h.ForgetTagOrder();   // the list may be the data set itself
        at = valueAt + length;
        h.m_nReadCursor = at;
        result = Plain::Taken;
    }
    return result;
}

}  // namespace

Plain TakePlainItemElements(CDicomHeader& h, CDicomTag* item, uint64_t end)
{
    return TakePlainRun<false, false>(h, item->m_Items, item, end);
}

Plain TakePlainElements(CDicomHeader& h, bool metaGroup, uint64_t end)
{
    return metaGroup ? TakePlainRun<true, true>(h, h, nullptr, end) : TakePlainRun<false, true>(h, h, nullptr, end);
}

}  // namespace vlparse


bool CDicomHeader::ParseDataset()
{
    m_bKeepGroupLengths = false;
    m_nOpenPastEnd = 0;
    m_bDataEnded = false;
    m_nElementsRead = size();   // the meta group read before
    // Room for a typical header's elements at once, not after eight regrowths.
    reserve(kElementsAtOnce);
    uint16_t group = 0, number = 0;
    for (;;) {
        if (const Plain plain = TakePlainElements(*this, false); plain != Plain::Other) {
            if (plain == Plain::Failed)
                return false;
            if (m_nReadCursor == m_nFileSize)
                return true;
        }
        if (!ReadTagNumber(group, number))
            return false;
        if (number == 0x0000)
            m_bKeepGroupLengths = true;
        const bool pixelData = IsPixelDataTag(group, number);
        if (m_bHeaderOnly && pixelData) {
            m_nPixelTagOffset = m_nReadCursor - 4;
            // The VR and length that follow, when the window holds them already.
            const uint64_t at = m_nReadCursor;
            if (m_pReadBuffer && at >= m_nBufferStart && at <= m_nBufferFill) {
                m_nPixelElementHeadBytes =
                    uint8_t(std::min<uint64_t>(sizeof m_PixelElementHead, m_nBufferFill - at));
                std::memcpy(m_PixelElementHead, m_pReadBuffer + (at - m_nBufferStart), m_nPixelElementHeadBytes);
            }
            return true;
        }
        if ((size() > 50 && group == 0x0000) || group == 0x8000 || !CountElement(*this))
            return false;
        CDicomTag* tag;
        if (pixelData) {
            ReadPixelModule(*this);
            tag = new CDicomTag7FE0(group, number);
        } else {
            tag = NewElement(*this, group, number);
        }
        if (!ReadVRAndLength(tag)) {
            delete tag;
            return false;
        }
        const uint32_t length = tag->GetLength();
        bool encapsulated = pixelData && (!IsNativeTransferSyntax() || length == CTagData::kUndefinedLength);
        if (InSequenceForm(tag, m_bExplicitVR)) {
            const uint64_t valueStart = m_nReadCursor;
            const size_t elements = size();
            const uint64_t counted = m_nElementsRead;
            if (ParseSequence(tag, 1)) {
                AppendTag(tag);
                if (m_nReadCursor == m_nFileSize)
                    return true;
                continue;
            }
            // In implicit VR, pixel data of undefined length whose items hold no data sets is
            // encapsulated (this writer writes it so under an implicit VR label): its fragments
            // are taken from the value's start, else the file did not read back.
            if (!pixelData || m_bExplicitVR || !tag->m_Value.IsUndefinedLength() || size() != elements
                || m_bDataEnded) {
                delete tag;
                return false;
            }
            CDicomTag::DeleteAll(tag->m_Items);
            m_nElementsRead = counted;
            SeekCursor(*this, valueStart);
            encapsulated = true;
        }
        if (encapsulated) {
            if (!ParseEncapsulatedPixelData(tag)) {
                delete tag;
                return false;
            }
            AppendTag(tag);
            return m_nReadCursor == m_nFileSize || TakeTrailingBytes(*this);
        } else {
            if (length == CTagData::kUndefinedLength || !EnsureBuffered(length)) {
                delete tag;
                return false;
            }
            if (length != 0 && !ReadValue(tag, length)) {
                delete tag;
                return false;
            }
            if (!AppendTag(tag)) {
                delete tag;
                return false;
            }
            // As the writer: a bare data set's label is its first non-empty (0002,0010), and one
            // naming no DICOM transfer syntax says nothing of the bytes, so the data set keeps
            // the encoding it shows (switching to implicit VR there, or at a later label while
            // the first named none, made data sets we wrote unreadable).
            if (!m_bHasMeta && group == 0x0002 && number == 0x0010 && FirstTransferSyntaxLabel(*this) == tag
                && TransferSyntaxView(tag).find("1.2.840.10008") != std::string_view::npos)
                ApplyTransferSyntax();
            if (!Advance(*this, length))
                return false;
            if (m_nReadCursor == m_nFileSize)
                return true;
            if (pixelData)
                return TakeTrailingBytes(*this);
        }
    }
}

// ---- sequences and items -------------------------------------------------------------

namespace {

// A new item from the tag just read: its 32-bit length follows.
CDicomTag* StartItem(CDicomHeader& h, uint16_t group, uint16_t element)
{
    uint32_t length = 0;
    if (!h.ReadUInt32(length) || !CountElement(h))
        return nullptr;
    auto* item = new CDicomTag(group, element);
    item->m_Value.Free();
    item->m_Value.m_nLongLength = length;
    item->SetFileValueLength(length);
    item->SetValueOffset(h.m_nReadCursor);
    return item;
}

// Whether fewer than count bytes remain because the data ends there. A failed
// read or allocation leaves a file size of 0, which is not the data ending.
bool RunsOut(const CDicomHeader& h, uint64_t count)
{
    return h.m_nFileSize != 0 && h.m_nReadCursor <= h.m_nFileSize && count > h.m_nFileSize - h.m_nReadCursor;
}

// Inside a sequence or item whose defined length runs past the data, the
// data ending is the end of them all: what was read is kept. Elsewhere it is
// damage, and false.
bool EndAtDataEnd(CDicomHeader& h)
{
    if (h.m_nOpenPastEnd == 0)
        return false;
    h.m_bDataEnded = true;
    return SeekCursor(h, h.m_nFileSize);
}

// Counts a sequence or item whose defined length runs past the data while it is parsed.
class PastEndScope {
public:
    PastEndScope(CDicomHeader& h, bool pastEnd) : m_h(h), m_on(pastEnd)
    {
        if (m_on)
            ++m_h.m_nOpenPastEnd;
    }
    ~PastEndScope()
    {
        if (m_on)
            --m_h.m_nOpenPastEnd;
    }
    PastEndScope(const PastEndScope&) = delete;
    PastEndScope& operator=(const PastEndScope&) = delete;

private:
    CDicomHeader& m_h;
    bool m_on;
};

bool RunsPastData(const CDicomHeader& h, uint32_t length)
{
    return h.m_nReadCursor > h.m_nFileSize || length > h.m_nFileSize - h.m_nReadCursor;
}

}  // namespace

bool CDicomHeader::ParseSequence(CDicomTag* sequence, int depth)
{
    if (!sequence || depth > kMaxSequenceDepth)
        return false;
    sequence->SetValueOffset(m_nReadCursor);
    const bool unknownVR = sequence->GetVRKey() == CDicomVR::KeyOf("UN");
    auto parseItem = [&](CDicomTag* item) {
        const bool saved = m_bExplicitVR;
        if (unknownVR)
            m_bExplicitVR = false;   // the contents of a UN sequence are implicit VR
        const bool ok = ParseItem(item, depth);
        m_bExplicitVR = saved;
        return ok;
    };
    // The next item's tag and length; none where they cannot be read.
    auto startItem = [&](uint16_t& group, uint16_t& element) -> CDicomTag* {
        if (!ReadItemTag(group, element))
            return nullptr;
        return StartItem(*this, group, element);
    };

    if (sequence->m_Value.IsUndefinedLength()) {
        if (PeekDelimiter(0xE0DD))
            return SkipDelimiter() || (RunsOut(*this, 8) && EndAtDataEnd(*this));
        for (;;) {
            uint16_t group = 0, element = 0;
            CDicomTag* item = startItem(group, element);
            if (!item)
                return RunsOut(*this, 4) && EndAtDataEnd(*this);
            // Only items stand in a sequence; anything else is damage, as
            // in a sequence of defined length.
            if (group != 0xFFFE || element != 0xE000) {
                delete item;
                return false;
            }
            if (!parseItem(item)) {
                delete item;
                return false;
            }
            sequence->AddItem(item);
            if (m_bDataEnded)
                return true;
            if (PeekDelimiter(0xE0DD))
                return SkipDelimiter() || (RunsOut(*this, 8) && EndAtDataEnd(*this));
        }
    }

    // Defined length: the sequence ends where its length says, or where the
    // data ends when that length runs past it.
    const uint32_t length = sequence->GetLength();
    if (length == 0)
        return true;
    PastEndScope scope(*this, RunsPastData(*this, length));
    const uint64_t end = m_nReadCursor + length;
    while (m_nReadCursor < end) {
        uint16_t group = 0, element = 0;
        if (!ReadItemTag(group, element))
            return RunsOut(*this, 4) && EndAtDataEnd(*this);
        if (group == 0xFFFE && element == 0xE000) {
            CDicomTag* item = StartItem(*this, group, element);
            if (!item)
                return RunsOut(*this, 4) && EndAtDataEnd(*this);
            if (item->m_Value.m_nLongLength != 0 && !parseItem(item)) {
                delete item;
                return false;
            }
            sequence->AddItem(item);
            if (m_bDataEnded)
                return true;
            continue;
        }
        // An empty sequence written as a lone delimiter.
        uint32_t zero = 1;
        if (length == 8 && group == 0xFFFE && (element == 0xE00D || element == 0xE0DD) && ReadUInt32(zero)
            && zero == 0) {
            sequence->m_Value.m_nLongLength = 0;
            sequence->m_Value.m_nShortLength = 0;
            return true;
        }
        return false;
    }
    return m_nReadCursor == end;
}

bool CDicomHeader::ParseItem(CDicomTag* item, int depth)
{
    if (!item)
        return false;
    const uint32_t length = item->m_Value.m_nLongLength;
    if (length == 0)
        return true;
    const bool undefined = length == CTagData::kUndefinedLength;
    const uint64_t end = undefined ? 0 : m_nReadCursor + length;
    PastEndScope scope(*this, !undefined && RunsPastData(*this, length));
    for (;;) {
        if (TakePlainItemElements(*this, item, undefined ? UINT64_MAX : end) == Plain::Failed)
            return false;
        if (undefined) {
            if (PeekDelimiter(0xE00D))
                return SkipDelimiter() || (RunsOut(*this, 8) && EndAtDataEnd(*this));
        } else if (m_nReadCursor == end) {
            return true;
        }
        uint16_t group = 0, number = 0;
        if (!ReadTagNumber(group, number))
            return RunsOut(*this, 4) && EndAtDataEnd(*this);
        if (!CountElement(*this))
            return false;
        CDicomTag* tag = NewElement(*this, group, number);
        tag->m_pParent = item;
        if (!ReadVRAndLength(tag)) {
            delete tag;
            return RunsOut(*this, 4) && EndAtDataEnd(*this);
        }
        const uint32_t valueLength = tag->GetLength();
        bool ok = false;
        if (tag->m_Value.IsUndefinedLength() && IsPixelDataTag(group, number)) {
            ok = ParseEncapsulatedPixelData(tag);
        } else if (InSequenceForm(tag, m_bExplicitVR)) {
            ok = ParseSequence(tag, depth + 1);
        } else if (valueLength == CTagData::kUndefinedLength) {
            ok = false;
        } else if (RunsOut(*this, valueLength)) {
            // The value runs past the data: where the data ending is allowed,
            // the bytes there are kept as the value, as far as they go.
            const uint64_t available = m_nFileSize - m_nReadCursor;
            ok = m_nOpenPastEnd != 0
              && (available == 0
                  || (EnsureBuffered(available) && ReadValue(tag, static_cast<uint32_t>(available))));
            if (ok) {
                tag->SetFileValueLength(valueLength);
                ok = EndAtDataEnd(*this);
            }
        } else {
            ok = EnsureBuffered(valueLength) && (valueLength == 0 || ReadValue(tag, valueLength))
              && Advance(*this, valueLength);
        }
        if (!ok) {
            delete tag;
            return false;
        }
        item->AddItem(tag);
        if (m_bDataEnded)
            return true;
        if (!undefined && m_nReadCursor > end)
            return false;
    }
}

// ---- encapsulated pixel data ---------------------------------------------------------

namespace {

// One item of encapsulated pixel data (offset table or fragment) of the given
// length, its bytes held as the item's value.
bool ReadPixelItem(CDicomHeader& h, CDicomTag* pixels, uint32_t length)
{
    if (length == CTagData::kUndefinedLength || !h.EnsureBuffered(length) || !CountElement(h))
        return false;
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    item->m_Value.Free();
    item->SetValueOffset(h.m_nReadCursor);
    item->SetFileValueLength(length);
    if (length != 0) {
        auto* block = static_cast<uint8_t*>(VLAlloc(length));
        if (!block || !ReadAt(h, h.m_nReadCursor, block, length)) {
            VLFree(block);
            delete item;
            return false;
        }
        item->m_Value.Adopt(0, length, block);
    }
    if (!Advance(h, length)) {
        delete item;
        return false;
    }
    pixels->AddItem(item);
    return true;
}

}  // namespace

bool CDicomHeader::ParseEncapsulatedPixelData(CDicomTag* pixels)
{
    if (!pixels)
        return false;
    pixels->SetValueOffset(m_nReadCursor);
    return ParseOffsetTable(pixels) && ParseFragments(pixels);
}

bool CDicomHeader::ParseOffsetTable(CDicomTag* pixels)
{
    uint16_t group = 0, element = 0;
    uint32_t length = 0;
    if (!ReadItemTag(group, element) || group != 0xFFFE || element != 0xE000 || !ReadUInt32(length))
        return false;
    return ReadPixelItem(*this, pixels, length);
}

bool CDicomHeader::ParseFragments(CDicomTag* pixels)
{
    if (pixels->m_Value.IsUndefinedLength()) {
        for (;;) {
            uint16_t group = 0, element = 0;
            uint32_t length = 0;
            if (!ReadItemTag(group, element) || group != 0xFFFE)
                return false;
            if (element == 0xE0DD)
                return ReadUInt32(length);
            if (element != 0xE000 || !ReadUInt32(length) || !ReadPixelItem(*this, pixels, length))
                return false;
        }
    }
    uint64_t total = 0;
    for (const CDicomTag* item : pixels->m_Items)
        total += uint64_t(item ? item->GetLength() : 0) + 8;
    const uint64_t length = pixels->GetLength();
    while (total < length) {
        uint16_t group = 0, element = 0;
        uint32_t fragment = 0;
        if (!ReadItemTag(group, element) || !ReadUInt32(fragment) || !ReadPixelItem(*this, pixels, fragment))
            return false;
        total += uint64_t(fragment) + 8;
    }
    return true;
}
