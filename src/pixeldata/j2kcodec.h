#pragma once
// A small adapter over OpenJPEG 2.5 offering the calls the frame codecs need:
// decode a raw JPEG 2000 codestream held in memory into an image, through a
// memory stream of our own. The library's messages are swallowed.
#include <openjpeg.h>
#include <cstdint>

// Read position over a block the caller keeps alive while the stream is open.
struct MCJ2KMemoryStream {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
};
// An input stream over mem (opj_stream_destroy closes it); null on failure.
opj_stream_t* J2KOpenMemoryStream(MCJ2KMemoryStream& mem);

// Decodes a J2K codestream (or, with format OPJ_CODEC_JP2, a JP2 file) at
// full resolution with every quality layer; the library applies the inverse
// component transform and level shift the codestream declares. A truncated
// codestream fails. Null on failure; free the image with opj_image_destroy. A
// codestream whose image area exceeds maxPixels (0: no limit) is refused
// before anything is decoded. mct, when given, tells whether the codestream's
// coding style (COD) declares the multi-component transform, which the
// library then undid on components 0 to 2.
// rows, when given, decodes only the image rows [rows->first, rows->second) of the image
// area (every column): the image's components then hold those rows alone.
struct MCJ2KRows {
    uint32_t first = 0;
    uint32_t end = 0;
};
opj_image_t* J2KDecodeCodestream(const uint8_t* data, uint64_t length, uint64_t maxPixels = 0,
                                 OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K, bool* mct = nullptr,
                                 const MCJ2KRows* rows = nullptr);

// The image facts of a codestream's SIZ marker (in a JP2 file, of the
// codestream box), read without the library: the image area and the
// component count.
struct MCJ2KStreamInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    uint64_t tiles = 0;   // the tile grid over the image area
};
// Whether a codestream of length bytes can hold the tiles its SIZ names: each tile has at
// least one tile-part (a 12-byte SOT and a 2-byte SOD). The library makes its per-tile tables
// from the header alone (some kilobytes a tile, up to 65,535 tiles), so a header naming more
// tiles than its data holds is refused before them.
bool J2KTilesFit(const MCJ2KStreamInfo& info, uint64_t length);
// False when the bytes do not begin with a codestream (or a JP2 file holding
// one) whose SIZ gives a non-empty image.
bool ReadJ2KStreamInfo(const uint8_t* data, uint64_t length, MCJ2KStreamInfo& info);
