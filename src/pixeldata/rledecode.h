#pragma once
// RLE Lossless frames: a 64-byte header (segment count and up to fifteen
// segment offsets, 32-bit little-endian) and one PackBits segment per byte of
// each sample, most significant byte first.
#include <cstdint>

// PackBits over in[0, inLength) into out (outLength bytes, every stride-th
// byte). minus128IsRun: the control byte -128 repeats the next byte 129 times
// (some encoders write it) instead of being a no-operation. Returns the
// bytes produced; consumed tells how much input was read.
uint64_t PackBitsDecode(const uint8_t* in, uint64_t inLength, uint8_t* out, uint64_t outLength,
                        int stride, bool minus128IsRun, uint64_t& consumed);

// One RLE frame to rows x columns pixels of samples x bytesPerSample bytes,
// written colour-by-plane (all first samples, then all second samples ...),
// each sample little-endian. Segment i runs from offset i to offset i + 1 (the
// last to the end of the stream). False unless the header holds exactly one
// segment per sample byte, every offset lies inside the stream in ascending
// order, and every segment fills its plane.
bool DecodeRLEStream(const uint8_t* stream, uint64_t length, uint64_t pixels, int samples,
                     int bytesPerSample, uint8_t* out, uint64_t outSize);

// The most bytes PackBits can make of inLength bytes: every pair a run of 129
// (the -128 reading), so 64.5-fold at most.
uint64_t PackBitsMaxOutput(uint64_t inLength);
// Whether the stream's header is one DecodeRLEStream takes and every segment
// is long enough to fill its plane of pixels bytes: asked before the frame is
// allocated, so a header claiming any size costs nothing.
bool RLEStreamCanFill(const uint8_t* stream, uint64_t length, uint64_t pixels, int samples, int bytesPerSample);
