#pragma once
// Packed device-independent bitmaps (DIBs): one plain heap block (VLAlloc/VLFree)
// holding a header, the colour table, optional bit-field masks and the pixel rows,
// bottom row first, each row padded to 4 bytes. Pixels are blue, green, red (, 4th).
//
// The headers are our own records of the published layouts, read and written
// field by field in little-endian order:
//   info header (40 bytes): u32 size, i32 width, i32 height, u16 planes, u16 bit count,
//     u32 compression, u32 image size, i32 x/y resolution, u32 colours used, u32 important
//   core header (12 bytes): u32 size, u16 width, u16 height, u16 planes, u16 bit count
//   colour-table entry: blue, green, red, reserved (3 bytes in core DIBs)
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QImage>

class MCImage;

constexpr uint32_t kDibRgb = 0;         // uncompressed
constexpr uint32_t kDibBitFields = 3;   // three 32-bit colour masks after the header
constexpr uint32_t kDibInfoHeaderBytes = 40;
constexpr uint32_t kDibCoreHeaderBytes = 12;

struct BitmapInfoHeader {
    uint32_t size = kDibInfoHeaderBytes;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = kDibRgb;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;

    static BitmapInfoHeader Read(const unsigned char* p);   // 40 bytes
    void Write(unsigned char* p) const;
};

struct BitmapCoreHeader {
    uint32_t size = kDibCoreHeaderBytes;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;

    static BitmapCoreHeader Read(const unsigned char* p);   // 12 bytes
    void Write(unsigned char* p) const;
};

struct RgbQuad {
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// ---- layout (null or malformed header: 0 / null) ---------------------------

int32_t GetDibWidth(const unsigned char* dib);
int32_t GetDibHeight(const unsigned char* dib);   // absolute row count
int GetDibBitCount(const unsigned char* dib);
uint32_t GetDibStride(const unsigned char* dib);
uint32_t GetDibSize(const unsigned char* dib);
unsigned char* GetDibBits(unsigned char* dib);
const unsigned char* GetDibBits(const unsigned char* dib);
unsigned char* CopyDib(const unsigned char* dib);
// True when a DIB that arrived from outside (clipboard, file) is well formed and
// lies wholly within the `available` bytes at dib; check before any other call.
bool IsDibWithin(const unsigned char* dib, std::size_t available);
// Stride for a width and bit count: row bytes rounded up to 4; 0 for other depths.
uint32_t DibStrideFor(int64_t width, int bits);

// ---- new DIBs (pixels and padding zeroed; null on failure) -----------------

unsigned char* NewDib4(int32_t width, int32_t height);   // 16-entry table, zeroed
unsigned char* NewDib8(int32_t width, int32_t height);   // 256-entry grey ramp
// The same, for a caller that writes the first `width` bytes of every row: only the row
// padding is zeroed (the display bitmap of each frame skips clearing what it overwrites).
// The DIB lies inside a larger heap block (*block, which the caller frees in place of the
// DIB) so that the pixels start on a kDibRowAlignment boundary: a vector loop then writes
// whole cache lines, with no part block at the start of each row.
constexpr uint32_t kDibRowAlignment = 64;
unsigned char* NewDib8ForAlignedRows(int32_t width, int32_t height, unsigned char** block);
unsigned char* NewDib16(int32_t width, int32_t height);
unsigned char* NewDib24(int32_t width, int32_t height);
unsigned char* NewDib32(int32_t width, int32_t height);

// ---- conversions (new DIB or null) -----------------------------------------

unsigned char* Dib4To24(const unsigned char* dib);
unsigned char* Dib4To32(const unsigned char* dib);
unsigned char* Dib8To24(const unsigned char* dib);
unsigned char* Dib8To32(const unsigned char* dib);
unsigned char* Dib16To24(const unsigned char* dib);
unsigned char* Dib16To32(const unsigned char* dib);
unsigned char* Dib24To16(const unsigned char* dib);
unsigned char* Dib24To32(const unsigned char* dib);
unsigned char* Dib32To24(const unsigned char* dib);
unsigned char* CopyDib32(const unsigned char* dib);
unsigned char* QuantizeDibTo4(const unsigned char* dib);
unsigned char* QuantizeDibTo8(const unsigned char* dib);

// Top-down pixels without padding, red first: 3 bytes per pixel for 24-bit DIBs,
// 4 for every other depth. A VLAlloc block owned by the caller, or null.
unsigned char* DibToPixels(const unsigned char* dib);
// A new image (24 bits from a 24-bit DIB, else 32 bits), or null.
MCImage* DibToMCImage(const unsigned char* dib);

// ---- resizing (new DIB or null) ----------------------------------------------

unsigned char* ResizeDibNearest(const unsigned char* dib, int32_t width, int32_t height);
unsigned char* ResizeDibBilinear(const unsigned char* dib, int32_t width, int32_t height);
unsigned char* ResizeDibBicubic(const unsigned char* dib, int32_t width, int32_t height);
// anchor 0..8 = 3 x row + column; fill bytes 0..3 = blue, green, red, fourth byte.
unsigned char* ResizeDibCanvas(const unsigned char* dib, int32_t width, int32_t height,
                               int32_t anchor, uint32_t fill);

// ---- files and pictures --------------------------------------------------------

// The DIB prefixed with a 14-byte BMP file header; empty for a null or malformed DIB.
QByteArray DibToBmpFile(const unsigned char* dib);
// The DIB as a picture (through the BMP reader); null image on failure.
QImage DibToQImage(const unsigned char* dib);
