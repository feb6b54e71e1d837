#pragma once
// The JPEG codec adapter: 8-bit lossy Huffman coding through libjpeg-turbo
// (jpegturbo.cpp), lossless frames through a decoder of its own
// (jpeglossless.cpp) where it can vouch for the stream, the rest through the
// IJG library with the lossless extension, built three times (8-, 12- and
// 16-bit samples; see jpeg8.cpp, jpeg12.cpp, jpeg16.cpp). One implementation
// of the library's workers serves all four, so the colour rules, the integer
// IDCT and the error handling are the same. Every coding
// keeps its state on its own stack, so codings may run on several threads at
// once; library errors come back as false, never as an exit or a message.
#include "pixeldata/nativedecode.h"
#include <cstdint>

// The start-of-frame facts of a stream, read without the library.
struct MCJPEGStreamInfo {
    int precision = 0;        // sample precision P of the SOF
    uint32_t width = 0;
    uint32_t height = 0;      // 0 when the stream defines it later (DNL)
    int components = 0;
    bool lossless = false;    // SOF3, SOF7, SOF11, SOF15
    bool arithmetic = false;  // SOF9 to SOF15
};
// False when no SOF is found before the data ends or the first scan starts.
bool ReadJPEGStreamInfo(const uint8_t* stream, uint64_t length, MCJPEGStreamInfo& info);

// Whether a stream of length bytes with this SOF can code a frame of
// columns x rows x samples: the same size and components (4 at most), and no
// more pixels than its entropy-coded bits can cover (Huffman codes take a
// bit at least per block of a DCT scan, per sample of a lossless one;
// arithmetic coding has no such floor).
bool JPEGStreamCanFill(const MCJPEGStreamInfo& info, uint64_t length, uint32_t columns, uint32_t rows, int samples);
// Bytes the library may hold besides the output while decoding: a
// coefficient buffer of the whole image for multi-scan streams.
uint64_t JPEGWorkBytes(const MCJPEGStreamInfo& info);

// The build that decodes a stream: lossless of any precision to 16, lossy of
// precision 12 to 12, lossy 8-bit to 8; 0 when no build can.
int ChooseJPEGBuild(const MCJPEGStreamInfo& info);

// One decoding, as the per-build workers take it.
struct MCJPEGDecodeJob {
    const uint8_t* stream = nullptr;
    uint64_t length = 0;
    uint8_t* out = nullptr;          // rows top-down, samples interleaved
    uint64_t outSize = 0;            // bytes; rows that do not fit are not written
    int outBytesPerSample = 1;       // 1: bytes; 2: little-endian 16-bit values
    uint32_t expectWidth = 0;        // non-zero: the image must have this width
    int expectComponents = 0;        // non-zero: and this many components
    bool strict = false;             // damaged data (warnings of missing or corrupt data) fails
    // The data set's interpretation: decides whether a three-component lossy
    // stream is YCbCr when the stream itself does not say.
    MCPhotometric photometric = MCPhotometric::Missing;
    // Results.
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    uint32_t rowsWritten = 0;
    bool transformed = false;        // the library turned YCbCr into R, G, B
};
// The 8-bit entry: lossy Huffman-coded streams to libjpeg-turbo, lossless and
// arithmetic-coded ones (which it lacks or which stay as they were) to IJG.
bool DecodeJPEGImage8(MCJPEGDecodeJob& job);
bool DecodeJPEGImageTurbo(MCJPEGDecodeJob& job);
bool DecodeJPEGImage8IJG(MCJPEGDecodeJob& job);
bool DecodeJPEGImage12(MCJPEGDecodeJob& job);
bool DecodeJPEGImage16(MCJPEGDecodeJob& job);
// Lossless Huffman-coded streams of one interleaved scan of one or three
// full-size components, decoded without the library: true only for a stream
// decoded whole with no sign of damage, whose samples are then the 16-bit
// build's. False leaves out in any state, for the 16-bit build to decode.
bool DecodeJPEGLossless(MCJPEGDecodeJob& job);

// One encoding: pixels rows top-down; 8-bit build one byte per sample (grey,
// or R, G, B), 12- and 16-bit builds one 16-bit value per sample, grey only.
struct MCJPEGEncodeJob {
    const uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 1;              // 1 grey, 3 RGB (8-bit build only)
    int quality = 0;                 // 1 to 100 lossy, 0 lossless (predictor 1)
    // Result: a new VLAlloc block the caller frees.
    uint8_t* stream = nullptr;
    uint32_t length = 0;
};
// The 8-bit entry: lossy to libjpeg-turbo, lossless (quality 0) to IJG.
bool EncodeJPEGImage8(MCJPEGEncodeJob& job);
bool EncodeJPEGImageTurbo(MCJPEGEncodeJob& job);
bool EncodeJPEGImage8IJG(MCJPEGEncodeJob& job);
bool EncodeJPEGImage12(MCJPEGEncodeJob& job);
bool EncodeJPEGImage16(MCJPEGEncodeJob& job);

// Decodes one stream with the build of the sample-size code (8, 24, 32: 8-bit;
// 12: 12-bit; 14, 16: 16-bit) into out (outSize bytes): bytes for the 8-bit
// build, 16-bit values otherwise. False for other codes and library errors.
bool DecodeJPEGImage(const uint8_t* stream, uint64_t length, int code, uint8_t* out, uint64_t outSize);
// Encodes width x height pixels of the sample-size code (8 grey bytes, 24 RGB
// bytes, 12/14/16 grey 16-bit values; 32 and others refused) at quality 1 to
// 100, or losslessly at 0. The stream (VLAlloc) and its length go to the caller.
bool EncodeJPEGImage(const uint8_t* pixels, uint32_t width, uint32_t height, int code, int quality,
                     uint8_t*& stream, uint32_t& length);
