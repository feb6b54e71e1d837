// JPEG (baseline, extended, lossless) frames of encapsulated pixel data.
#include "dicom/dicomfile.h"
#include "pixeldata/framecodecs.h"
#include "pixeldata/framelimits.h"
#include "pixeldata/jpegcodec.h"
#include "pixeldata/rlejpegj2k.h"
#include "platform/memory.h"
#include <vector>

bool CDicomFile::DecodeJPEGFrame(uint32_t frame, MCDecodedFrame& out) const
{
    out = MCDecodedFrame();
    const uint64_t size = EncapsulatedFrameSize(*this);
    if (size == 0 || (m_nBitsAllocated != 8 && m_nBitsAllocated != 16))
        return false;
    std::vector<uint8_t> scratch;
    const uint8_t* stream = nullptr;
    uint64_t length = 0;
    if (!GetEncapsulatedFrame(*this, frame, IsJPEGStreamStart, scratch, stream, length))
        return false;

    // The build follows the stream, not bits stored: lossless of any precision
    // goes to the 16-bit build, 12-bit lossy to the 12-bit one.
    MCJPEGStreamInfo info;
    if (!ReadJPEGStreamInfo(stream, length, info))
        return false;
    const int build = ChooseJPEGBuild(info);
    if (build == 0 || (m_nBitsAllocated == 8 && info.precision > 8))
        return false;
    // The header is checked against the data set and the stream before the
    // library or this frame allocates anything of the size it names.
    if (!JPEGStreamCanFill(info, length, m_nColumns, m_nRows, EncapsulatedFrameSamples(*this))
        || !FitsDecodeBudget(size + JPEGWorkBytes(info)))
        return false;

    // Not zeroed: a frame is kept only when the decoder wrote every one of its rows.
    auto* buffer = static_cast<uint8_t*>(VLAlloc(static_cast<size_t>(size)));
    if (!buffer)
        return false;
    MCJPEGDecodeJob job;
    job.stream = stream;
    job.length = length;
    job.out = buffer;
    job.outSize = size;
    job.outBytesPerSample = m_nBitsAllocated / 8;
    job.expectWidth = m_nColumns;
    job.expectComponents = EncapsulatedFrameSamples(*this);
    job.strict = true;
    job.photometric = GetPhotometric(*this);
    // Lossless streams the library's way only when the direct decoder has doubts.
    const bool decoded = build == 8 ? DecodeJPEGImage8(job)
        : build == 12               ? DecodeJPEGImage12(job)
                                    : DecodeJPEGLossless(job) || DecodeJPEGImage16(job);
    if (!decoded || job.height < m_nRows || job.rowsWritten < m_nRows) {
        VLFree(buffer);
        return false;
    }
    out.data = buffer;
    out.length = static_cast<uint32_t>(size);
    out.planar = 0;
    // Lossy colour comes out as R, G, B, the stream (or the label) having
    // said whether it was YCbCr; lossless colour comes out as coded.
    out.colourConverted = !info.lossless || DecodedAsRGB(*this, job.components, job.transformed);
    return true;
}

bool CDicomFile::DecodeJPEGFrames()
{
    return AppendDecodedFrames(*this, &CDicomFile::DecodeJPEGFrame);
}
