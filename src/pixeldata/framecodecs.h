#pragma once
// The seam between the frame images and the codecs of encapsulated pixel data
// (RLE, JPEG, JPEG 2000): one frame's compressed stream to native bytes.
#include "pixeldata/nativedecode.h"
#include <cstdint>

class CDicomFile;
class CDicomHeader;

// Native bytes of one decoded frame (VLAlloc block, the caller frees it) in
// the sample layout the codec delivered: planar is 1 when the samples come as
// planes, whatever the data set's planar configuration says. colourConverted:
// the samples are grey or R, G, B already; otherwise they are as coded, in
// the data set's photometric interpretation (RLE, lossless YBR_FULL).
struct MCDecodedFrame {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    int planar = 0;
    bool colourConverted = false;
};

// Whether samples that a codec delivers are grey or R, G, B: one sample, a
// colour transform the codec undid itself, or data not labelled full-range
// YCbCr.
bool DecodedAsRGB(const CDicomHeader& header, int samples, bool codecTransformed);
// The layout of a decoded frame for the native conversions. Codecs deliver
// the chroma of every pixel, so YBR_FULL_422 as coded converts as YBR_FULL.
MCFrameLayout DecodedFrameLayout(const CDicomHeader& header, const MCDecodedFrame& frame);

// False when the frame cannot be decoded (no fragment, codec failure, or a
// compression without a decoder yet).
bool DecodeEncapsulatedFrame(const CDicomFile& file, uint32_t frame, MCDecodedFrame& out);
