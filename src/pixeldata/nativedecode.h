#pragma once
// Native frame bytes to the sample layouts of the frame images: 8-bit data to
// one byte (grey or palette index), R, G, B or four bytes per pixel; 8-, 12- and
// 16-bit grey data to one 16-bit sample per pixel. The codecs call these too,
// passing the layout their output actually has.
#include "dicom/photometric.h"
#include <cstdint>

class CDicomHeader;

// The trimmed (0028,0004) of the data set.
MCPhotometric GetPhotometric(const CDicomHeader& header);

// Everything a conversion needs to know of one frame's bytes.
struct MCFrameLayout {
    uint32_t rows = 0;
    uint32_t columns = 0;
    int bitsAllocated = 0;
    int samplesPerPixel = 1;          // 0 counts as 1
    int planar = 0;                   // of the bytes given: 0 interleaved, 1 planes
    MCPhotometric photometric = MCPhotometric::Missing;
    bool colourConverted = false;     // a codec already delivered grey or R, G, B
};

// The layout of the data set's own native frames.
MCFrameLayout NativeFrameLayout(const CDicomHeader& header);

// 8-bit frame to P, 3P or 4P bytes (R, G, B per pixel; R, G, B, A for ARGB;
// R, G, B, 0 for CMYK). Null for other bits, unsupported interpretations and
// a buffer shorter than the layout reads. length is set once the size is known.
uint8_t* ConvertFrame8(const uint8_t* frame, uint64_t frameLength, const MCFrameLayout& layout,
                       uint32_t& length);
// Grey frame of 8, 12 (packed) or 16 bits to P 16-bit samples. Null for other
// bits, several samples per pixel and a short buffer.
uint16_t* WidenFrame16(const uint8_t* frame, uint64_t frameLength, const MCFrameLayout& layout,
                       uint32_t& length);
// Packed 12-bit samples (two values per three bytes, bytes missing from a last
// group taken as 0): a new block of two values per started group.
uint16_t* Unpack12BitSamples(const uint8_t* packed, uint64_t count);
