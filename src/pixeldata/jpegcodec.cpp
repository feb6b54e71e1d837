// Build choice and the entry points of the JPEG adapter.
#include "pixeldata/jpegcodec.h"

namespace {

// Reads the facts of a JPEG stream's frame header without the library and routes each coding to
// the build that can take it. What ReadJPEGStreamInfo fills in feeds the size check, the work
// estimate and the build choice, so it has to run before them. The two general entry points wrap
// their arguments in a job and pick a worker by sample-size code.
uint32_t ReadBE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// 0xC4, 0xC8 and 0xCC lie inside the range but start no frame (Huffman tables, a reserved code,
// arithmetic conditioning); taken for one, their bytes would be read as a size.
bool IsStartOfFrame(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

bool ReadJPEGStreamInfo(const uint8_t* stream, uint64_t length, MCJPEGStreamInfo& info)
{
    info = MCJPEGStreamInfo();
    if (!stream || length < 4 || stream[0] != 0xFF || stream[1] != 0xD8)
        return false;
    uint64_t i = 2;
    while (i + 1 < length) {
        if (stream[i] != 0xFF)
            return false;
        while (i < length && stream[i] == 0xFF)
            ++i;   // fill bytes
        if (i >= length)
            return false;
        const uint8_t marker = stream[i++];
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;   // no length field
        if (marker == 0xDA || marker == 0xD9 || i + 2 > length)
            return false;
        const uint32_t segment = ReadBE16(stream + i);
        // The length counts its own two bytes, so anything below 2 is malformed.
        if (segment < 2 || i + segment > length)
            return false;
        if (IsStartOfFrame(marker)) {
            if (segment < 8)
                return false;
            // Offsets run from the length field at i: precision at 2, height at 3, width at 5,
            // components at 7, hence the minimum of 8 above.
            info.precision = stream[i + 2];
            info.height = ReadBE16(stream + i + 3);
            info.width = ReadBE16(stream + i + 5);
            info.components = stream[i + 7];
            // Both low bits are set only in the lossless frame markers: 0xC3 & 3 is 3, 0xC1 & 3 is
            // 1.
            info.lossless = (marker & 0x03) == 0x03;
            info.arithmetic = marker >= 0xC9;
            return true;
        }
        i += segment;
    }
    return false;
}

bool JPEGStreamCanFill(const MCJPEGStreamInfo& info, uint64_t length, uint32_t columns, uint32_t rows, int samples)
{
    if (info.width != columns || info.height != rows || info.components < 1 || info.components > 4
        || info.components != samples)
        return false;
    if (info.arithmetic)
        return true;
    // A block or sample of the most subsampled component spans up to 4 x 4
    // pixels' worth of the others.
    const uint64_t pixelsPerBit = info.lossless ? 16 : 64 * 16;
    // A lossless stream of 1000 bytes has 8000 bits and covers at most 128000 pixels, so 512 x 512
    // (262144) is refused; a DCT stream of that length may reach 8192000.
    return uint64_t(columns) * rows <= length * 8 * pixelsPerBit;
}

uint64_t JPEGWorkBytes(const MCJPEGStreamInfo& info)
{
    if (info.lossless)
        return 0;
    // Two bytes per coefficient, one coefficient per sample: 512 x 512 x 3 gives 1572864 bytes.
    return uint64_t(info.width) * info.height * uint64_t(info.components) * 2;
}

int ChooseJPEGBuild(const MCJPEGStreamInfo& info)
{
    if (info.lossless)
        return info.precision >= 2 && info.precision <= 16 ? 16 : 0;
    if (info.precision == 8)
        return 8;
    if (info.precision == 12)
        return 12;
    return 0;
}

bool DecodeJPEGImage8(MCJPEGDecodeJob& job)
{
    MCJPEGStreamInfo info;
    // A stream whose header can't be read also goes to the IJG build.
    const bool turbo = ReadJPEGStreamInfo(job.stream, job.length, info) && !info.lossless && !info.arithmetic;
    return turbo ? DecodeJPEGImageTurbo(job) : DecodeJPEGImage8IJG(job);
}

bool EncodeJPEGImage8(MCJPEGEncodeJob& job)
{
    return job.quality != 0 ? EncodeJPEGImageTurbo(job) : EncodeJPEGImage8IJG(job);
}

bool DecodeJPEGImage(const uint8_t* stream, uint64_t length, int code, uint8_t* out, uint64_t outSize)
{
    MCJPEGDecodeJob job;
    job.stream = stream;
    job.length = length;
    job.out = out;
    job.outSize = outSize;
    switch (code) {
    case 8:
    case 24:
    case 32:
        job.outBytesPerSample = 1;
        return DecodeJPEGImage8(job);
    case 12:
        job.outBytesPerSample = 2;
        return DecodeJPEGImage12(job);
    case 14:
    case 16:
        job.outBytesPerSample = 2;
        return DecodeJPEGImage16(job);
    default:
        return false;
    }
}

bool EncodeJPEGImage(const uint8_t* pixels, uint32_t width, uint32_t height, int code, int quality,
                     uint8_t*& stream, uint32_t& length)
{
    // Cleared first, so that every failing return leaves a null stream and length 0.
    stream = nullptr;
    length = 0;
    MCJPEGEncodeJob job;
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.quality = quality;
    bool done = false;
    switch (code) {
    case 8:
    case 24:
        job.components = code == 24 ? 3 : 1;
        done = EncodeJPEGImage8(job);
        break;
    case 12:
        done = EncodeJPEGImage12(job);
        break;
    case 14:
    case 16:
        done = EncodeJPEGImage16(job);
        break;
    default:
        return false;   // 32-bit pixels and unknown codes
    }
    if (!done)
        return false;
    stream = job.stream;
    length = job.length;
    return true;
}
