// JPEG 2000 frames of encapsulated pixel data.
#include "dicom/dicomfile.h"
#include "pixeldata/framecodecs.h"
#include "pixeldata/framelimits.h"
#include "pixeldata/j2kcodec.h"
#include "pixeldata/rlejpegj2k.h"
#include "platform/memory.h"
#include <algorithm>
#include <vector>

namespace {

// A frame whose samples take the library more than this is decoded in bands.
constexpr uint64_t kJ2KWholeFrameBytes = 16ull << 20;

// Components 0 .. samples - 1 into interleaved samples of bytesPerSample
// bytes (little-endian, low bits of each value), never past size bytes.
bool StoreImage(const opj_image_t* image, int samples, int bytesPerSample, uint8_t* out, uint64_t size)
{
    if (!image || image->numcomps < OPJ_UINT32(samples))
        return false;
    const opj_image_comp_t& first = image->comps[0];
    for (int c = 0; c < samples; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        // Every component used must line up with the first, sample for sample.
        if (!comp.data || comp.w != first.w || comp.h != first.h || comp.dx != 1 || comp.dy != 1)
            return false;
    }
    const uint64_t pixelBytes = uint64_t(samples) * uint64_t(bytesPerSample);
    const uint64_t pixels = std::min<uint64_t>(uint64_t(first.w) * first.h, size / pixelBytes);
    if (samples == 1 && bytesPerSample == 1) {
        const OPJ_INT32* in = first.data;
        for (uint64_t k = 0; k < pixels; ++k)
            out[k] = static_cast<uint8_t>(in[k]);
    } else if (samples == 1 && bytesPerSample == 2) {
        const OPJ_INT32* in = first.data;
        for (uint64_t k = 0; k < pixels; ++k) {
            const auto v = static_cast<uint16_t>(in[k]);
            out[2 * k] = static_cast<uint8_t>(v);
            out[2 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
    } else if (samples == 3 && bytesPerSample == 1) {
        const OPJ_INT32* r = image->comps[0].data;
        const OPJ_INT32* g = image->comps[1].data;
        const OPJ_INT32* b = image->comps[2].data;
        for (uint64_t k = 0; k < pixels; ++k, out += 3) {
            out[0] = static_cast<uint8_t>(r[k]);
            out[1] = static_cast<uint8_t>(g[k]);
            out[2] = static_cast<uint8_t>(b[k]);
        }
    } else {
        for (uint64_t k = 0; k < pixels; ++k)
            for (int c = 0; c < samples; ++c) {
                const auto v = static_cast<uint32_t>(image->comps[c].data[k]);
                uint8_t* o = out + k * pixelBytes + uint64_t(c) * bytesPerSample;
                for (int b = 0; b < bytesPerSample; ++b)
                    o[b] = static_cast<uint8_t>(v >> (8 * b));
            }
    }
    return true;
}

}  // namespace

bool CDicomFile::DecodeJ2KFrame(uint32_t frame, MCDecodedFrame& out) const
{
    out = MCDecodedFrame();
    const uint64_t size = EncapsulatedFrameSize(*this);
    // Samples are stored as bytes or 16-bit words; a header naming wider ones is damaged.
    if (size == 0 || (m_nBitsAllocated != 8 && m_nBitsAllocated != 16))
        return false;
    std::vector<uint8_t> scratch;
    const uint8_t* stream = nullptr;
    uint64_t length = 0;
    if (!GetEncapsulatedFrame(*this, frame, IsJ2KStreamStart, scratch, stream, length))
        return false;
    // The header must describe this frame before the library sizes anything
    // from it: its image area, its components, and the library's own 4-byte
    // samples of every component besides the frame within the budget.
    const uint64_t pixels = uint64_t(m_nRows) * m_nColumns;
    const int samples = EncapsulatedFrameSamples(*this);
    MCJ2KStreamInfo info;
    if (!ReadJ2KStreamInfo(stream, length, info) || info.width != m_nColumns || info.height != m_nRows
        || info.components > 4 || info.components != samples || !J2KTilesFit(info, length)
        || !FitsDecodeBudget(size + pixels * 4 * uint64_t(info.components)))
        return false;
    // Other systems wrap the codestream in a JP2 file now and then.
    const OPJ_CODEC_FORMAT format = IsJP2File(stream, length) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
    bool mct = false;
    const int bytesPerSample = m_nBitsAllocated / 8;
    uint8_t* buffer = nullptr;
    // The library holds 4 bytes per sample of what it decodes: a large frame is decoded in
    // bands of rows straight into the frame's buffer, so that its samples are never all
    // held at once beside it.
    const uint64_t librarySamples = pixels * 4 * uint64_t(info.components);
    if (librarySamples <= kJ2KWholeFrameBytes) {
        opj_image_t* image = J2KDecodeCodestream(stream, length, pixels, format, &mct);
        if (!image)
            return false;
        buffer = static_cast<uint8_t*>(VLAllocZero(static_cast<size_t>(size)));
        const bool stored = buffer && StoreImage(image, samples, bytesPerSample, buffer, size);
        opj_image_destroy(image);
        if (!stored) {
            VLFree(buffer);
            return false;
        }
    } else {
        buffer = static_cast<uint8_t*>(VLAllocZero(static_cast<size_t>(size)));
        if (!buffer)
            return false;
        const uint64_t rowLibrary = uint64_t(m_nColumns) * 4 * uint64_t(info.components);
        // A band's library samples take an eighth of the frame's own bytes (at least 64
        // rows): the library's structures for the band come on top of them.
        const uint32_t bandRows = uint32_t(std::clamp<uint64_t>(size / 8 / rowLibrary, 64, m_nRows));
        const uint64_t rowBytes = uint64_t(m_nColumns) * uint64_t(samples) * uint64_t(bytesPerSample);
        for (uint32_t first = 0; first < m_nRows; first += bandRows) {
            const MCJ2KRows rows{first, std::min<uint32_t>(m_nRows, first + bandRows)};
            opj_image_t* image = J2KDecodeCodestream(stream, length, pixels, format, &mct, &rows);
            const uint64_t bandBytes = uint64_t(rows.end - rows.first) * rowBytes;
            const bool stored = image && image->numcomps >= 1 && image->comps[0].w == m_nColumns
                && image->comps[0].h == rows.end - rows.first
                && uint64_t(first) * rowBytes + bandBytes <= size
                && StoreImage(image, samples, bytesPerSample, buffer + uint64_t(first) * rowBytes, bandBytes);
            if (image)
                opj_image_destroy(image);
            if (!stored) {
                VLFree(buffer);
                return false;
            }
        }
    }
    out.data = buffer;
    out.length = static_cast<uint32_t>(size);
    out.planar = 0;
    // Without the transform the components are as coded: YBR_FULL data
    // still needs its conversion.
    out.colourConverted = DecodedAsRGB(*this, samples, mct);
    return true;
}

bool CDicomFile::DecodeJ2KFrames()
{
    return AppendDecodedFrames(*this, &CDicomFile::DecodeJ2KFrame);
}
