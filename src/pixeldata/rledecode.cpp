// RLE Lossless decoding of frames of encapsulated pixel data.
#include "pixeldata/rledecode.h"
#include "dicom/dicomfile.h"
#include "pixeldata/framecodecs.h"
#include "pixeldata/framelimits.h"
#include "pixeldata/rlejpegj2k.h"
#include "platform/memory.h"
#include <cstring>
#include <vector>

namespace {

// Expands RLE frames into little-endian samples stored plane after plane. DecodeRLEFrames hands
// DecodeRLEFrame to AppendDecodedFrames; DecodeRLEFrame fetches a frame's stream, checks that its
// segments could fill the image, and only then allocates. DecodeRLEStream next splits the stream
// by its header offsets and has PackBitsDecode write each segment into its own byte position of
// the samples. A segment that fails ends the whole frame, and the buffer is freed.
uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One segment into its plane. A segment is good when it fills the plane and
// leaves at most its even-length pad byte unread.
bool DecodeSegment(const uint8_t* in, uint64_t inLength, uint8_t* out, uint64_t outLength, int stride)
{
    uint64_t consumed = 0;
    // The first attempt takes -128 as a no-operation, the standard reading.
    uint64_t made = PackBitsDecode(in, inLength, out, outLength, stride, false, consumed);
    if (made == outLength && inLength - consumed <= 1)
        return true;
    // Only a short plane earns the second reading, since skipped runs leave bytes missing. A full
    // plane with more than one byte unread fails at once. The retry starts again at the first
    // output byte, so a success has overwritten everything from the first attempt.
    if (made < outLength) {
        // Some encoders code a run of 129 as -128; read it that way once more.
        made = PackBitsDecode(in, inLength, out, outLength, stride, true, consumed);
        return made == outLength && inLength - consumed <= 1;
    }
    return false;
}

}  // namespace

// A control byte of 0 to 127 copies the next c + 1 bytes, and a negative one repeats the next byte
// 1 - c times. For example 02 0A 0B 0C FE 07 gives 0A 0B 0C 07 07 07, with 6 bytes consumed.
// outLength counts bytes produced, not the span touched: with stride 2 those six land at out[0],
// out[2] up to out[10].
uint64_t PackBitsDecode(const uint8_t* in, uint64_t inLength, uint8_t* out, uint64_t outLength,
                        int stride, bool minus128IsRun, uint64_t& consumed)
{
    uint64_t i = 0, o = 0;
    const uint64_t step = stride > 0 ? uint64_t(stride) : 1;
    while (i < inLength && o < outLength) {
        const int c = static_cast<int8_t>(in[i]);
        if (c >= 0) {
            const uint64_t n = uint64_t(c) + 1;
            // The loop condition makes i less than inLength, so this subtraction cannot wrap.
            // Breaking here leaves i on the control byte, so the cut-off literal is not counted as
            // consumed.
            if (inLength - i - 1 < n)
                break;   // literal runs past the segment
            // Output is clipped to the room left, but i still moves past the whole literal, so
            // excess literal bytes do not show up as unread input.
            const uint64_t take = n < outLength - o ? n : outLength - o;
            const uint8_t* src = in + i + 1;
            if (step == 1) {
                std::memcpy(out + o, src, static_cast<size_t>(take));
            } else {
                uint8_t* dst = out + o * step;
                for (uint64_t k = 0; k < take; ++k, dst += step)
                    *dst = src[k];
            }
            o += take;
            i += 1 + n;
        } else if (c != -128 || minus128IsRun) {
            if (inLength - i < 2)
                break;
            // -1 gives 2 copies and -127 gives 128; -128 gives 129 and gets here only with
            // minus128IsRun.
            const uint64_t n = uint64_t(1 - c);
            const uint64_t take = n < outLength - o ? n : outLength - o;
            const uint8_t value = in[i + 1];
            if (step == 1) {
                std::memset(out + o, value, static_cast<size_t>(take));
            } else {
                uint8_t* dst = out + o * step;
                for (uint64_t k = 0; k < take; ++k, dst += step)
                    *dst = value;
            }
            o += take;
            i += 2;
        } else {
            ++i;
        }
    }
    consumed = i;
    return o;
}

namespace {

// The segment offsets of a stream with one segment per sample byte, the
// stream's end after the last; 0 segments when the header is not such.
uint64_t ReadSegmentOffsets(const uint8_t* stream, uint64_t length, int samples, int bytesPerSample,
                            uint64_t (&offsets)[16])
{
    if (!stream || length < 64 || samples < 1 || bytesPerSample < 1)
        return 0;
    // 16-bit grey needs 2 segments and 8-bit colour 3. The limit of 15 is what fits in the header
    // (4 + 15 * 4 = 64 bytes) and leaves the last slot of offsets for the end of the stream.
    const uint64_t segments = uint64_t(samples) * uint64_t(bytesPerSample);
    if (segments > 15 || ReadLE32(stream) != segments)
        return 0;
    for (uint64_t s = 0; s < segments; ++s) {
        offsets[s] = ReadLE32(stream + 4 + 4 * s);
        // Strictly rising offsets below length make every difference offsets[s + 1] - offsets[s]
        // positive, which the callers rely on when they subtract unsigned values.
        if (offsets[s] < 64 || offsets[s] >= length || (s > 0 && offsets[s] <= offsets[s - 1]))
            return 0;
    }
    offsets[segments] = length;
    return segments;
}

}  // namespace

uint64_t PackBitsMaxOutput(uint64_t inLength) { return inLength / 2 * 129; }

bool RLEStreamCanFill(const uint8_t* stream, uint64_t length, uint64_t pixels, int samples, int bytesPerSample)
{
    uint64_t offsets[16];
    const uint64_t segments = ReadSegmentOffsets(stream, length, samples, bytesPerSample, offsets);
    if (segments == 0 || pixels == 0)
        return false;
    // A necessary test, not a sufficient one: decoding may still fail. A 512 x 512 plane has
    // 262144 bytes and needs at least 2033 pairs of 129, so a segment under 4066 bytes is refused.
    for (uint64_t s = 0; s < segments; ++s)
        if (PackBitsMaxOutput(offsets[s + 1] - offsets[s]) < pixels)
            return false;
    return true;
}

bool DecodeRLEStream(const uint8_t* stream, uint64_t length, uint64_t pixels, int samples,
                     int bytesPerSample, uint8_t* out, uint64_t outSize)
{
    if (!out || pixels == 0)
        return false;
    uint64_t offsets[16];
    const uint64_t segments = ReadSegmentOffsets(stream, length, samples, bytesPerSample, offsets);
    // Dividing instead of multiplying avoids overflow with huge pixel counts, and proves that
    // pixels * segments bytes fit in out.
    if (segments == 0 || outSize / segments < pixels)
        return false;
    const uint64_t planeBytes = pixels * uint64_t(bytesPerSample);
    for (uint64_t s = 0; s < segments; ++s) {
        // For 16-bit grey, segment 0 holds the high bytes and starts at out + 1, segment 1 starts
        // at out + 0, and both step by 2. For 8-bit colour with 100 pixels, segment 2 starts at
        // out + 200.
        const uint64_t sample = s / uint64_t(bytesPerSample);
        const uint64_t byteFromTop = s % uint64_t(bytesPerSample);
        // Little-endian output: the most significant segment goes to the last byte.
        uint8_t* plane = out + sample * planeBytes + (uint64_t(bytesPerSample) - 1 - byteFromTop);
        if (!DecodeSegment(stream + offsets[s], offsets[s + 1] - offsets[s], plane, pixels, bytesPerSample))
            return false;
    }
    return true;
}

bool CDicomFile::DecodeRLEFrame(uint32_t frame, MCDecodedFrame& out) const
{
    // Reset first, so that a failure at any later step leaves an empty frame instead of an earlier
    // one.
    out = MCDecodedFrame();
    const uint64_t size = EncapsulatedFrameSize(*this);
    if (size == 0)
        return false;
    std::vector<uint8_t> scratch;
    const uint8_t* stream = nullptr;
    uint64_t length = 0;
    if (!GetEncapsulatedFrame(*this, frame, IsRLEStreamStart, scratch, stream, length))
        return false;
    const int samples = EncapsulatedFrameSamples(*this);
    // Widened before multiplying, because rows times columns can exceed 32 bits.
    const uint64_t pixels = uint64_t(m_nRows) * m_nColumns;
    // A header can claim any size; the segments bound what it can fill.
    if (!FitsDecodeBudget(size) || !RLEStreamCanFill(stream, length, pixels, samples, m_nBitsAllocated / 8))
        return false;
    auto* buffer = static_cast<uint8_t*>(VLAlloc(static_cast<size_t>(size)));
    if (!buffer)
        return false;
    if (!DecodeRLEStream(stream, length, pixels, samples, m_nBitsAllocated / 8, buffer, size)) {
        VLFree(buffer);
        return false;
    }
    // From here the VLAlloc block belongs to out and is no longer freed in this method.
    out.data = buffer;
    out.length = static_cast<uint32_t>(size);
    // DecodeRLEStream writes colour one plane after the other, whatever planar configuration the
    // data set states.
    out.planar = samples > 1 ? 1 : 0;
    return true;
}

bool CDicomFile::DecodeRLEFrames()
{
    return AppendDecodedFrames(*this, &CDicomFile::DecodeRLEFrame);
}
