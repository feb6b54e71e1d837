// Frame sizes and frame streams of encapsulated pixel data.
#include "pixeldata/rlejpegj2k.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"
#include "pixeldata/framecodecs.h"
#include "pixeldata/framelimits.h"
#include "pixeldata/nativedecode.h"
#include "pixeldata/parallelframes.h"
#include "platform/memory.h"
#include "dicom/dicomtag.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Built byte by byte, so neither the alignment of p nor the host's byte order matters; the caller
// must have checked that four bytes are there.
uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The bytes an item took in the file (its position in offset-table terms).
uint64_t ItemSpan(const CDicomTag* item)
{
    // The 8 is the item's own tag and length field, which offsets count too. A file length of 0
    // falls back on the length in memory, so an item of 100 bytes spans 108.
    const uint32_t stored = item->GetFileValueLength();
    return 8 + uint64_t(stored ? stored : item->GetLength());
}

bool Join(const CDicomTag* pixels, size_t first, size_t last, std::vector<uint8_t>& scratch,
          const uint8_t*& data, uint64_t& length)
{
    // first and last are item indexes (1 = first fragment), last exclusive.
    if (first >= last)
        return false;
    uint64_t total = 0;
    // This pass checks every fragment and sums the lengths before anything is copied, so the
    // copying loop below can use the items unchecked.
    for (size_t i = first; i < last; ++i) {
        const CDicomTag* item = pixels->GetItem(i);
        if (!item || !item->GetData() || item->GetLength() == 0)
            return false;
        total += item->GetLength();
    }
    // A lone fragment is not copied: data points into the item, so it is valid only as long as the
    // item keeps its buffer, and scratch is left alone.
    if (last - first == 1) {
        data = pixels->GetItem(first)->GetData();
        length = total;
        return true;
    }
    if (total > 0xFFFFFFFFull)
        return false;
    scratch.clear();
    try {
        // Reserving the whole size here keeps the inserts below from reallocating, so running out
        // of memory shows up inside this try.
        scratch.reserve(static_cast<size_t>(total));
    } catch (...) {
        return false;
    }
    for (size_t i = first; i < last; ++i) {
        const CDicomTag* item = pixels->GetItem(i);
        scratch.insert(scratch.end(), item->GetData(), item->GetData() + item->GetLength());
    }
    data = scratch.data();
    length = total;
    return true;
}

bool OpensStream(const CDicomTag* item, MCStreamStart opensStream)
{
    return item && item->GetData() && opensStream(item->GetData(), item->GetLength());
}

}  // namespace

bool IsJPEGStreamStart(const uint8_t* data, uint64_t length)
{
    // The length test comes first so that short input is never read past its end. FF D8 is the
    // start-of-image marker and the third FF begins the next marker.
    return length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool IsJ2KStreamStart(const uint8_t* data, uint64_t length)
{
    return IsJP2File(data, length)
        || (length >= 4 && data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51);
}

bool IsJP2File(const uint8_t* data, uint64_t length)
{
    static const uint8_t kSignatureBox[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                              0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    return length >= sizeof kSignatureBox && std::memcmp(data, kSignatureBox, sizeof kSignatureBox) == 0;
}

bool IsRLEStreamStart(const uint8_t* data, uint64_t length)
{
    // A header: 1 to 15 segments, the first right after the header.
    if (length < 64)
        return false;
    // The header is sixteen 32-bit little-endian words, 64 bytes: the segment count, then the
    // segment offsets. The first offset must therefore be exactly 64.
    const uint32_t segments = ReadLE32(data);
    return segments >= 1 && segments <= 15 && ReadLE32(data + 4) == 64;
}

int EncapsulatedFrameSamples(const CDicomHeader& h)
{
    // A colour interpretation with one sample stands for three; without any
    // interpretation one sample is taken as grey.
    const int samples = h.GetSamplesPerPixel();
    if (samples == 1 && h.FindTag(0x0028, 0x0004) && !h.IsMonochrome() && !h.IsPaletteColor())
        return 3;
    return samples;
}

uint64_t EncapsulatedFrameSize(const CDicomHeader& h)
{
    if (h.m_nBitsAllocated <= 0 || h.m_nBitsAllocated % 8 != 0)
        return 0;
    // The first factor is widened so that the product is formed in 64 bits. 40000 x 40000 pixels
    // with three 8-bit samples make 4,800,000,000 bytes, over the 32-bit limit, and give 0.
    const uint64_t size = uint64_t(h.m_nRows) * h.m_nColumns * uint64_t(h.m_nBitsAllocated / 8)
                        * uint64_t(EncapsulatedFrameSamples(h));
    return size <= 0xFFFFFFFFull ? size : 0;
}

bool GetEncapsulatedFrame(const CDicomHeader& h, uint32_t frame, MCStreamStart opensStream,
                          std::vector<uint8_t>& scratch, const uint8_t*& data, uint64_t& length)
{
    data = nullptr;
    length = 0;
    const CDicomTag* pixels = h.FindTag(0x7FE0, 0x0010);
    // Item 0 is the offset table, so a frame needs at least two items.
    if (!pixels || pixels->GetItemCount() < 2)
        return false;
    const size_t fragments = pixels->GetItemCount() - 1;
    // A count of 0 is treated as one frame, so frame 0 can still be asked for.
    const uint32_t frames = std::max<uint32_t>(1, FramesPresent(h));
    if (frame >= frames)
        return false;
    // With equal counts frame n is simply item n + 1, and the offset table is not consulted even
    // if it is filled.
    if (fragments == frames)
        return Join(pixels, frame + 1, frame + 2, scratch, data, length);
    if (frames == 1)
        return Join(pixels, 1, fragments + 1, scratch, data, length);
    if (fragments < frames)
        return false;

    // Several fragments per frame: the offset table says where each frame begins.
    const CDicomTag* table = pixels->GetItem(0);
    const uint32_t tableLength = table ? table->GetLength() : 0;
    if (tableLength != 0) {
        // Extra entries are tolerated, missing ones are not. Dividing the length avoids the
        // overflow that 4 x frames could have.
        if (tableLength / 4 < frames || !table->GetData())
            return false;
        const uint8_t* entries = table->GetData();
        const uint64_t begin = ReadLE32(entries + 4 * size_t(frame));
        const bool lastFrame = frame + 1 == frames;
        // The last frame has no following entry to end it; the largest value is a bound that pos
        // does not reach, so the frame runs to the last fragment.
        const uint64_t end = lastFrame ? UINT64_MAX : ReadLE32(entries + 4 * size_t(frame + 1));
        if (end <= begin)
            return false;
        // 0 means not found yet, which is unambiguous because item 0 is the table. With fragments
        // of 100, 50 and 200 bytes the items start at 0, 108 and 166. For a table of 0 and 166,
        // frame 0 gets first = 1 and last = 3, joining items 1 and 2; frame 1 gets first = 3 and,
        // below, last = 4.
        size_t first = 0, last = 0;
        uint64_t pos = 0;
        for (size_t i = 1; i <= fragments; ++i) {
            if (pos == begin)
                first = i;
            if (first && !last && pos >= end) {
                // The end has to fall on the start of an item; an offset inside a fragment means
                // that table and fragments disagree.
                if (pos != end)
                    return false;
                last = i;
            }
            pos += ItemSpan(pixels->GetItem(i));
        }
        if (!first)
            return false;
        // No item started at the end offset. For a frame other than the last this is accepted only
        // if the offset equals the total span of the fragments.
        if (!last) {
            if (!lastFrame && pos != end)
                return false;
            last = fragments + 1;
        }
        return Join(pixels, first, last, scratch, data, length);
    }

    // No table: frames begin at the fragments that open a codestream.
    if (!opensStream)
        return false;
    uint32_t seen = 0;
    for (size_t i = 1; i <= fragments; ++i) {
        if (!OpensStream(pixels->GetItem(i), opensStream))
            continue;
        // Only opening fragments are counted, so any before the first opening one belong to no
        // frame. If items 1 and 3 of five open a stream, frame 1 starts at item 3, last runs on to
        // 6, and items 3 to 5 are joined.
        if (seen++ != frame)
            continue;
        size_t last = i + 1;
        while (last <= fragments && !OpensStream(pixels->GetItem(last), opensStream))
            ++last;
        return Join(pixels, i, last, scratch, data, length);
    }
    return false;
}

void InterleavePlanes(const uint8_t* planes, uint64_t pixels, int samples, int bytesPerSample,
                      uint8_t* out)
{
    const uint64_t planeBytes = pixels * uint64_t(bytesPerSample);
    const size_t pixelBytes = size_t(samples) * size_t(bytesPerSample);
    // The common case of three 8-bit samples is done in a single pass, without a memcpy call per
    // sample.
    if (bytesPerSample == 1 && samples == 3) {
        const uint8_t* r = planes;
        const uint8_t* g = planes + pixels;
        const uint8_t* b = planes + 2 * pixels;
        for (uint64_t k = 0; k < pixels; ++k, out += 3) {
            out[0] = r[k];
            out[1] = g[k];
            out[2] = b[k];
        }
        return;
    }
    // Each plane is spread over the output with a stride of one pixel. With three 16-bit samples
    // the stride is 6 bytes, and plane 1 starts at output byte 2.
    for (int s = 0; s < samples; ++s) {
        const uint8_t* in = planes + uint64_t(s) * planeBytes;
        uint8_t* o = out + size_t(s) * size_t(bytesPerSample);
        for (uint64_t k = 0; k < pixels; ++k, in += bytesPerSample, o += pixelBytes)
            std::memcpy(o, in, size_t(bytesPerSample));
    }
}

namespace {

// A decoded frame into the layout of the element's frame buffers; false, and
// the buffer freed, when it cannot be.
bool ToElementLayout(const CDicomFile& file, MCDecodedFrame& frame)
{
    const int samples = EncapsulatedFrameSamples(file);
    const int bytesPerSample = file.m_nBitsAllocated > 0 ? file.m_nBitsAllocated / 8 : 0;
    // The frame buffers of a JPEG or JPEG 2000 data set hold grey or
    // R, G, B: samples a codec left as coded are converted here.
    if (samples == 3 && bytesPerSample == 1 && !frame.colourConverted && NativeFrameLayout(file).colourConverted) {
        uint32_t length = 0;
        // The converted pixels come in a new buffer, so the codec's one is freed whether or not
        // the conversion worked. The result counts as interleaved, and the step below may still
        // split it into planes.
        uint8_t* rgb = ConvertFrame8(frame.data, frame.length, DecodedFrameLayout(file, frame), length);
        VLFree(frame.data);
        frame.data = rgb;
        if (!rgb)
            return false;
        frame.length = length;
        frame.planar = 0;
    }
    // The frame buffers of the element follow the data set's own planar
    // configuration, whatever the codec delivered.
    const int wanted = file.m_nPlanarConfiguration == 1 ? 1 : 0;
    if (samples > 1 && frame.planar != wanted && bytesPerSample > 0) {
        const uint64_t p = uint64_t(file.m_nRows) * file.m_nColumns;
        auto* other = static_cast<uint8_t*>(VLAlloc(frame.length));
        // The new buffer has the size of the old one, so both the reads and the writes of the
        // reordering stay in bounds only if all samples of the frame fit in frame.length.
        if (!other || p * samples * bytesPerSample > frame.length) {
            VLFree(other);
            VLFree(frame.data);
            frame.data = nullptr;
            return false;
        }
        if (wanted == 0)
            InterleavePlanes(frame.data, p, samples, bytesPerSample, other);
        else
            for (int s = 0; s < samples; ++s)
                for (uint64_t k = 0; k < p; ++k)
                    std::memcpy(other + (uint64_t(s) * p + k) * bytesPerSample,
                                frame.data + (k * samples + s) * bytesPerSample, size_t(bytesPerSample));
        VLFree(frame.data);
        frame.data = other;
    }
    return true;
}

}  // namespace

bool AppendDecodedFrames(CDicomFile& file, MCFrameDecoder decode)
{
    auto* pixels = dynamic_cast<CDicomTag7FE0*>(file.FindTag(0x7FE0, 0x0010));
    if (!pixels || pixels->GetItemCount() == 0)
        return false;
    // Frame buffers from an earlier decode go first, as the loop at the end appends and would
    // otherwise add to them.
    pixels->FreeFragments();
    const uint32_t present = FramesPresent(file);
    const uint32_t frames = file.m_bFirstFrameOnly ? std::min<uint32_t>(1, present) : present;
    // Decoded side by side, appended in frame order.
    std::vector<MCDecodedFrame> decoded;
    try {
        // Sized before the parallel run: each call writes only its own slot, so the vector never
        // moves and needs no lock.
        decoded.resize(frames);
    } catch (const std::bad_alloc&) {
        // Empty fragments still stand for the frames, so the fragment count matches the frame
        // count even on failure.
        for (uint32_t n = 0; n < frames; ++n)
            pixels->AddFragment(nullptr, 0);
        return false;
    }
    const CDicomFile& source = file;
    RunFramesInParallel(frames, FrameDecodeBytes(source), [&](uint32_t n) {
        MCDecodedFrame frame;
        // A frame that fails to decode or to be laid out leaves its slot as it was created, which
        // the loop below reads as a frame without data.
        if ((source.*decode)(n, frame) && ToElementLayout(source, frame))
            decoded[n] = frame;
    });
    bool all = true;
    for (const MCDecodedFrame& frame : decoded) {
        // A failed frame is appended empty rather than skipped, so a fragment's index remains its
        // frame number; the failure is reported only through the return value.
        pixels->AddFragment(frame.data, frame.data ? frame.length : 0);
        all = all && frame.data;
    }
    // Frames claimed beyond the fragments are missing frames.
    return all && frames == (file.m_bFirstFrameOnly ? std::min<uint32_t>(1, file.m_nFrames) : file.m_nFrames);
}
