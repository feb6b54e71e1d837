#pragma once
// Shared pieces of writing frame images back into pixel data: the header
// values a rebuild will store (kept aside and committed only together with the
// new pixel data element), frame preparation and the encapsulated item list.
#include <QByteArray>
#include <cstdint>
#include <vector>

class CDicomFile;
class CDicomTag;
class CDicomTag7FE0;
class MCImage;

// Pixel module values as a rebuild will leave them. Elements written on the way
// (palette tables, planar configuration, photometric interpretation) wait in
// pending until Commit.
struct MCEncodeHeader {
    explicit MCEncodeHeader(const CDicomFile& file);
    ~MCEncodeHeader();
    MCEncodeHeader(const MCEncodeHeader&) = delete;
    MCEncodeHeader& operator=(const MCEncodeHeader&) = delete;

    void SetUS(uint16_t element, uint16_t value);        // group 0028
    void SetText(uint16_t group, uint16_t element, const char* text);
    void Keep(CDicomTag* element);                       // ownership passes
    bool IsPhotometric(const char* name) const;          // trimmed, exact
    bool IsMonochrome() const { return IsPhotometric("MONOCHROME1") || IsPhotometric("MONOCHROME2"); }
    void SetSamples(int v);
    void SetBits(int allocated, int stored, int high);
    void SetPlanar(int v);
    void SetPhotometric(const char* text);              // padded to even length
    // Inserts the pending elements and takes the values into the pixel description.
    bool Commit(CDicomFile& file);

    int samples = 1;          // 0 read as 1
    int bitsAllocated = 0;
    int bitsStored = 0;
    int highBit = 0;
    int planar = 0;
    int pixelRepresentation = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
    QByteArray photometric;   // trimmed
    std::vector<CDicomTag*> pending;
};

// Compression families as the writers see them, from (0002,0010).
enum class MCEncodeSyntax { Native, RLE, JPEGLossy, JPEGLossless, J2KLossy, J2KLossless, Refused };
MCEncodeSyntax EncodeSyntaxOf(const CDicomFile& file);

// Resized to columns x rows (bilinear) when the size differs; false without pixels.
bool FitFrameImage(MCImage& image, uint32_t columns, uint32_t rows);
// The grey depth rule: 8 bits allocated give 8-bit grey, any other 16-bit.
// Colour palettes and four-channel pixels go to RGB first, so indices never
// pass as grey levels. False when the image does not end at that depth.
bool PrepareMonochromeImage(MCImage& image, int bitsAllocated);
// 24-bit RGB in interleaved layout.
bool PrepareRGBImage(MCImage& image);

// Encapsulated element: VR OB whatever the sample size (readers warn of an OW one), undefined
// length, item 0 the offset table, item k + 1 frame k. Items get the padded value.
CDicomTag7FE0* NewEncapsulatedElement(uint32_t frames);
// Takes the block (VLAlloc) as the value of item index; pads odd lengths with a zero byte.
bool SetItemValue(CDicomTag* item, uint8_t* block, uint32_t length);
// One 32-bit offset per frame item; an empty table stays empty.
bool RebuildOffsetTable(CDicomTag7FE0* element, bool keepEmpty);

// PackBits of one row (RLE segments).
void RLEEncodeRow(const uint8_t* row, size_t width, std::vector<uint8_t>& out);
// A whole RLE frame (64-byte header and segments, even length) of a prepared
// image: 16-bit pixels in two segments, one sample in one, else three planes
// (planar layout). Null when the image's bytes do not hold that.
uint8_t* RLEEncodeImage(const MCImage& image, int samples, uint32_t& length);

// JPEG 2000 codestream of one prepared image (8-bit grey, 16-bit grey or
// 24-bit interleaved RGB). quality 100 codes reversibly without a rate.
uint8_t* J2KEncodeImage(const MCImage& image, bool isSigned, int quality, uint32_t& length);
