#pragma once
// The seam between the frame images and the codecs of encapsulated pixel data
// (RLE, JPEG, JPEG 2000): one frame's compressed stream to native bytes.
#include <cstdint>

class CDicomFile;

// Native bytes of one decoded frame (VLAlloc block, the caller frees it) in
// the sample layout the codec delivered: planar is 1 when the samples come as
// planes, whatever the data set's planar configuration says.
struct MCDecodedFrame {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    int planar = 0;
};

// False when the frame cannot be decoded (no fragment, codec failure, or a
// compression without a decoder yet).
bool DecodeEncapsulatedFrame(CDicomFile& file, uint32_t frame, MCDecodedFrame& out);
