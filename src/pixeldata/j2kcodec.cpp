// OpenJPEG behind a memory stream.
#include "pixeldata/j2kcodec.h"
#include "pixeldata/parallelframes.h"
#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Copies what is left when less than asked remains: with 100 bytes and the position at 90, a
// request for 64 copies 10 and returns 10, and the next call reports the end. The library accepts
// such short reads.
OPJ_SIZE_T ReadMemory(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* mem = static_cast<MCJ2KMemoryStream*>(user);
    if (mem->position >= mem->size)
        return static_cast<OPJ_SIZE_T>(-1);   // end of stream
    const uint64_t left = mem->size - mem->position;
    const uint64_t n = std::min<uint64_t>(left, bytes);
    std::memcpy(buffer, mem->data + mem->position, static_cast<size_t>(n));
    mem->position += n;
    return static_cast<OPJ_SIZE_T>(n);
}

// Returns the signed distance really moved, which is shorter than asked at either end: from
// position 10, a skip of -25 stops at 0 and returns -10.
OPJ_OFF_T SkipMemory(OPJ_OFF_T bytes, void* user)
{
    auto* mem = static_cast<MCJ2KMemoryStream*>(user);
    if (bytes < 0) {
        const uint64_t back = std::min<uint64_t>(mem->position, uint64_t(-bytes));
        mem->position -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    // The inner min keeps the unsigned subtraction from wrapping should the position lie past the
    // size.
    const uint64_t n = std::min<uint64_t>(mem->size - std::min(mem->position, mem->size), uint64_t(bytes));
    mem->position += n;
    return static_cast<OPJ_OFF_T>(n);
}

// Seeking to exactly the size is allowed, and the next read then reports the end. A refused seek
// leaves the position as it was.
OPJ_BOOL SeekMemory(OPJ_OFF_T to, void* user)
{
    auto* mem = static_cast<MCJ2KMemoryStream*>(user);
    if (to < 0 || uint64_t(to) > mem->size)
        return OPJ_FALSE;
    mem->position = uint64_t(to);
    return OPJ_TRUE;
}

void Silent(const char*, void*) {}

// OpenJPEG's own pool serves a frame decoded alone; frames decoded side by
// side have the cores already.
int DecoderThreads()
{
    if (InParallelFrameWorker())
        return 1;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1,
    // and 16 cores into 8.
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, 8u));
}

// Reads four bytes unchecked, so the caller tests the length first. Widening each byte before the
// shift keeps a high first byte out of the sign bit of an int.
uint32_t ReadBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t ReadBE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Needs 42 bytes because the component count ends at offset 41. On false, info may already be
// partly filled, so callers go by the result alone.
bool ReadSIZ(const uint8_t* p, uint64_t length, MCJ2KStreamInfo& info)
{
    // SOC, SIZ marker, Lsiz, Rsiz, then the sizes and offsets, then Csiz.
    if (length < 42 || ReadBE16(p) != 0xFF4F || ReadBE16(p + 2) != 0xFF51)
        return false;
    const uint32_t xsiz = ReadBE32(p + 8), ysiz = ReadBE32(p + 12);
    const uint32_t xo = ReadBE32(p + 16), yo = ReadBE32(p + 20);
    // Tested before the subtractions below, which would otherwise wrap to huge sizes.
    if (xo >= xsiz || yo >= ysiz)
        return false;
    info.width = xsiz - xo;
    info.height = ysiz - yo;
    info.components = int(ReadBE16(p + 40));
    // The tile grid starts at (XTOsiz, YTOsiz), at or before the image's origin.
    const uint32_t xt = ReadBE32(p + 24), yt = ReadBE32(p + 28);
    const uint32_t xto = ReadBE32(p + 32), yto = ReadBE32(p + 36);
    // A zero tile size would divide by zero below, and a grid origin past the image's breaks the
    // rule for the grid.
    if (xt == 0 || yt == 0 || xto > xo || yto > yo)
        return false;
    // Rounds up, since a partial tile at the edge counts: 1000 columns from origin 0 in tiles of
    // 256 give 1255 / 256 = 4. Both counts fit in 32 bits, so their 64-bit product cannot
    // overflow.
    const uint64_t across = (uint64_t(xsiz) - xto + xt - 1) / xt;
    const uint64_t down = (uint64_t(ysiz) - yto + yt - 1) / yt;
    info.tiles = across * down;
    return info.components > 0;
}

}  // namespace

bool ReadJ2KStreamInfo(const uint8_t* data, uint64_t length, MCJ2KStreamInfo& info)
{
    info = MCJ2KStreamInfo();
    if (!data)
        return false;
    if (length >= 4 && ReadBE16(data) == 0xFF4F)
        return ReadSIZ(data, length, info);
    // A JP2 file: the codestream is the contents of its 'jp2c' box.
    uint64_t at = 0;
    // Walks the top-level boxes only, stepping over each by its length. The position never passes
    // the length, so the subtractions from it cannot wrap.
    while (at + 8 <= length) {
        uint64_t box = ReadBE32(data + at);
        const uint32_t type = ReadBE32(data + at + 4);
        uint64_t header = 8;
        // A length of 1 means that a 64-bit length follows the type, making the header 16 bytes; 0
        // means that the box runs to the end of the data.
        if (box == 1) {
            if (at + 16 > length)
                return false;
            box = uint64_t(ReadBE32(data + at + 8)) << 32 | ReadBE32(data + at + 12);
            header = 16;
        } else if (box == 0) {
            box = length - at;
        }
        // A box shorter than its own header could stall the walk and would make the content length
        // below wrap.
        if (box < header || box > length - at)
            return false;
        if (type == 0x6A703263)   // 'jp2c'
            return ReadSIZ(data + at + header, box - header, info);
        at += box;
    }
    return false;
}

// Dividing the length avoids the overflow that multiplying a huge tile count could cause: 140
// bytes admit at most 10 tiles.
bool J2KTilesFit(const MCJ2KStreamInfo& info, uint64_t length)
{
    return info.tiles >= 1 && info.tiles <= length / 14;
}

opj_stream_t* J2KOpenMemoryStream(MCJ2KMemoryStream& mem)
{
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!stream)
        return nullptr;
    // The stream keeps this pointer, so mem must outlive it. With no free function given,
    // destroying the stream leaves mem alone.
    opj_stream_set_user_data(stream, &mem, nullptr);
    opj_stream_set_user_data_length(stream, mem.size);
    opj_stream_set_read_function(stream, ReadMemory);
    opj_stream_set_skip_function(stream, SkipMemory);
    opj_stream_set_seek_function(stream, SeekMemory);
    return stream;
}

opj_image_t* J2KDecodeCodestream(const uint8_t* data, uint64_t length, uint64_t maxPixels,
                                 OPJ_CODEC_FORMAT format, bool* mct, const MCJ2KRows* rows)
{
    // Cleared before any return, so a failed decoding leaves a defined value.
    if (mct)
        *mct = false;
    if (!data || length < 2)
        return nullptr;
    // The tile count before the library's header read sizes its tables by it.
    MCJ2KStreamInfo info;
    // Data whose SIZ cannot be read is not refused here; the library's own header read decides on
    // it.
    if (ReadJ2KStreamInfo(data, length, info) && !J2KTilesFit(info, length))
        return nullptr;
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_codec_t* codec = opj_create_decompress(format);
    if (!codec)
        return nullptr;
    opj_set_info_handler(codec, Silent, nullptr);
    opj_set_warning_handler(codec, Silent, nullptr);
    opj_set_error_handler(codec, Silent, nullptr);
    MCJ2KMemoryStream mem;
    mem.data = data;
    mem.size = length;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    // Strict mode is what makes a truncated codestream fail instead of yielding a partly filled
    // image.
    bool ok = opj_setup_decoder(codec, &parameters) && opj_decoder_set_strict_mode(codec, OPJ_TRUE);
    if (ok) {
        // One thread asked of the library would still start a worker of its own.
        if (const int threads = DecoderThreads(); threads > 1)
            opj_codec_set_threads(codec, threads);
        stream = J2KOpenMemoryStream(mem);
        ok = stream && opj_read_header(stream, codec, &image) && image;
        // The header alone can ask for any size; the caller knows the frame's.
        if (ok && maxPixels)
            ok = image->x1 > image->x0 && image->y1 > image->y0
              && uint64_t(image->x1 - image->x0) * (image->y1 - image->y0) <= maxPixels;
        if (ok && mct) {
            opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
            *mct = info && info->nbcomps >= 3 && info->m_default_tile_info.mct != 0;
            if (info)
                opj_destroy_cstr_info(&info);   // does not take null
        }
        if (ok && rows)
            ok = rows->first < rows->end && rows->end <= image->y1 - image->y0
              && opj_set_decode_area(codec, image, OPJ_INT32(image->x0), OPJ_INT32(image->y0 + rows->first),
                                     OPJ_INT32(image->x1), OPJ_INT32(image->y0 + rows->end));
        ok = ok && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    }
    if (stream)
        opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    // The header read may have made an image even when a later step failed, so it is released
    // here. On success it outlives the codec and passes to the caller.
    if (!ok) {
        if (image)
            opj_image_destroy(image);
        return nullptr;
    }
    return image;
}
