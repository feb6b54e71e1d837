#pragma once
// What the RLE, JPEG and JPEG 2000 frame decoders share: the size of one
// decoded frame and the compressed bytes of one frame of encapsulated pixel
// data.
#include <cstdint>
#include <vector>

class CDicomHeader;
class CDicomFile;
struct MCDecodedFrame;

// Bytes of one decoded frame: rows x columns x bits allocated / 8 x samples
// (samples 0 counted as 1, and three samples for a one-sample data set whose
// photometric interpretation is there and is not grey or palette). 0 when a factor is 0,
// bits allocated is not a whole number of bytes, or the size does not fit in
// the 32-bit length of a frame buffer.
uint64_t EncapsulatedFrameSize(const CDicomHeader& header);
// The samples per pixel that size assumes.
int EncapsulatedFrameSamples(const CDicomHeader& header);

// Whether a fragment opens a frame's stream (its first bytes are the start
// of a codestream).
using MCStreamStart = bool (*)(const uint8_t* data, uint64_t length);
bool IsJPEGStreamStart(const uint8_t* data, uint64_t length);
bool IsJ2KStreamStart(const uint8_t* data, uint64_t length);   // a codestream or a JP2 file
// Whether the bytes open a JP2 file (its signature box) rather than a bare codestream.
bool IsJP2File(const uint8_t* data, uint64_t length);
bool IsRLEStreamStart(const uint8_t* data, uint64_t length);

// The compressed stream of frame n. One fragment per frame is taken as it is
// (data points into the item); otherwise the fragments of the frame are
// joined into scratch: every fragment of a single-frame data set, the
// fragments the Basic Offset Table assigns to the frame, or, when the table is
// empty, the fragments from one that opens a stream up to the next such one.
// False when the frame has no fragment, a fragment is empty, or the table does
// not match the fragments.
bool GetEncapsulatedFrame(const CDicomHeader& header, uint32_t frame, MCStreamStart opensStream,
                          std::vector<uint8_t>& scratch, const uint8_t*& data, uint64_t& length);

// Interleaves planes of samples of bytesPerSample bytes into pixels: P pixels,
// samples planes; in and out must not overlap.
void InterleavePlanes(const uint8_t* planes, uint64_t pixels, int samples, int bytesPerSample,
                      uint8_t* out);

// The loop behind DecodeRLEFrames, DecodeJPEGFrames and DecodeJ2KFrames.
using MCFrameDecoder = bool (CDicomFile::*)(uint32_t, MCDecodedFrame&) const;
bool AppendDecodedFrames(CDicomFile& file, MCFrameDecoder decode);
