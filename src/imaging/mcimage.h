#pragma once
// In-memory image of one frame. An MCImage owns exactly one MCImageBlock: a
// single plain heap block (VLAlloc/VLFree) holding a packed 50-byte header, the
// palette and the pixel rows, top row first, without row padding. A block has
// no pointers inside, so it is copied, kept for undo and handed around as bytes.
//
// Header (little-endian, packed; read and written field by field, never by
// casting a struct over the bytes):
//   0 u32 width            4 u32 height           8 u8 bits per pixel (8/16/24/32)
//   9 u8  MONOCHROME1     10 u8 signed flag       11 u8 reserved
//  12 i32 kind (MCImageKind)                      16 u8 planar flag   17 u8 reserved
//  18 u32 pixel byte count                        22 i32 window centre
//  26 i32 window width    30 i32 minimum          34 i32 maximum
//  38 u32 palette entry count                     42 f64 pixel aspect ratio
// Then the palette (4 bytes per entry: red, green, blue, fourth byte) and the
// pixels. An 8-bit block always carries 256 entries (1024 bytes) whatever the
// count field holds; a 16-bit block carries `count` entries; others none.
//
// Image operations never edit a block in place: a block worker reads the old
// block and returns a new one (or null); the image frees the old block and
// adopts the new one. New workers (geometry, masks, ...) follow that shape:
//     MCImageBlock* SomethingBlock(const MCImageBlock* src, ...);
// and an MCImage method calls it and AdoptBlock()s the result.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

class QImage;
class MCRegion;

// A pixel rectangle half-open on its right and bottom: left <= x < right.
struct MCImageRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Opaque: a block is addressed only through the functions below.
struct MCImageBlock;

enum MCImageKind : int32_t {
    MCImageKindGray8 = 0,       // 8-bit grey (also data-set palettes, stored layouts)
    MCImageKindPalette8 = 1,    // 8-bit palette colour made by quantisation
    MCImageKindGray16 = 2,      // 16-bit grey
    MCImageKindPalette16 = 3,   // 16-bit palette colour
    MCImageKindRGB24 = 4,       // 24-bit RGB
    MCImageKindRGB32 = 5,       // 32-bit, four channels
};

// ---- header layout -------------------------------------------------------

namespace MCBlockOffset {
constexpr std::size_t Width = 0;
constexpr std::size_t Height = 4;
constexpr std::size_t Bits = 8;
constexpr std::size_t Monochrome1 = 9;
constexpr std::size_t Signed = 10;
constexpr std::size_t Reserved11 = 11;
constexpr std::size_t Kind = 12;
constexpr std::size_t Planar = 16;
constexpr std::size_t Reserved17 = 17;
constexpr std::size_t PixelBytes = 18;
constexpr std::size_t WindowCenter = 22;
constexpr std::size_t WindowWidth = 26;
constexpr std::size_t Minimum = 30;
constexpr std::size_t Maximum = 34;
constexpr std::size_t PaletteEntries = 38;
constexpr std::size_t AspectRatio = 42;
}  // namespace MCBlockOffset

constexpr std::size_t kImageBlockHeaderBytes = 50;
constexpr std::size_t kImageBlock8HeaderBytes = 50 + 1024;   // 8-bit: header + 256 entries

static_assert(std::endian::native == std::endian::little,
              "image block fields are stored in host order via memcpy");

// Typed access to one header field (unaligned, via memcpy).
template <typename T>
inline T GetBlockField(const MCImageBlock* block, std::size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(block) + offset, sizeof(T));
    return v;
}
template <typename T>
inline void SetBlockField(MCImageBlock* block, std::size_t offset, T v)
{
    std::memcpy(reinterpret_cast<unsigned char*>(block) + offset, &v, sizeof(T));
}

inline unsigned char* BlockBytes(MCImageBlock* b) { return reinterpret_cast<unsigned char*>(b); }
inline const unsigned char* BlockBytes(const MCImageBlock* b)
{
    return reinterpret_cast<const unsigned char*>(b);
}

// The whole header as plain fields, for code that sets up a new block.
struct MCImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t monochrome1 = 0;
    uint8_t isSigned = 0;
    int32_t kind = 0;
    uint8_t planar = 0;
    uint32_t pixelBytes = 0;
    int32_t windowCenter = 0;
    int32_t windowWidth = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    uint32_t paletteEntries = 0;
    double aspectRatio = 0.0;

    static MCImageHeader Read(const MCImageBlock* block);   // block must not be null
    void Write(MCImageBlock* block) const;                  // reserved bytes written as 0
};

// Palette entry pointer (entry 0) of a block with a palette; null otherwise.
unsigned char* GetImageBlockPalette(MCImageBlock* block);
const unsigned char* GetImageBlockPalette(const MCImageBlock* block);

// ---- size rules and block functions ---------------------------------------

// Header + palette: 1074 for 8 bits, 50 + 4 x count for 16 bits, 50 otherwise. 0 for null.
uint32_t GetImageBlockHeaderSize(const MCImageBlock* block);
// Header size + pixel area (50 + pixel byte count for the 4:2:2 stored layouts). 0 for null.
uint32_t GetImageBlockSize(const MCImageBlock* block);
unsigned char* GetImageBlockPixels(MCImageBlock* block);
const unsigned char* GetImageBlockPixels(const MCImageBlock* block);
MCImageBlock* CopyImageBlock(const MCImageBlock* block);

// Checked size arithmetic: pixel area width x height x bits / 8 in 64 bits. False when
// it does not fit the 32-bit pixel byte count, or header + area would not fit 32 bits.
bool ImageBlockPixelBytes(uint64_t width, uint64_t height, unsigned bits, uint32_t& pixelBytes);
// Allocates a zeroed block of headerBytes + pixelBytes with the sizes checked; null when
// the total does not fit 32 bits or the allocation fails.
MCImageBlock* AllocImageBlock(uint64_t headerBytes, uint64_t pixelBytes);

// New blocks (pixels zero unless said otherwise; null on failure or unsupported size).
MCImageBlock* NewGray8Block(uint32_t width, uint32_t height);
MCImageBlock* NewGray16Block(uint32_t width, uint32_t height, int32_t value);
MCImageBlock* NewRGB24Block(uint32_t width, uint32_t height);
MCImageBlock* NewRGB32Block(uint32_t width, uint32_t height);

// Recomputes minimum and maximum; leaves the window untouched.
void UpdateImageBlockRange(MCImageBlock* block);
// Minimum and maximum of a 16-bit grey block from its samples' lowest and highest found
// elsewhere (as the range scan starts: 65535 and 0, or -65535 when signed), as UpdateImageBlockRange sets them.
void SetImageBlockRange16(MCImageBlock* block, int32_t lowest, int32_t highest);

// ---- luminance table ------------------------------------------------------

constexpr std::size_t kLuminanceTableSize = 16777216;
// Index red * 65536 + green * 256 + blue; read only after BuildLuminanceTable().
extern unsigned char g_LuminanceTable[kLuminanceTableSize];
extern std::atomic<bool> g_LuminanceTableBuilt;
void BuildLuminanceTable();
inline unsigned char Luminance(unsigned r, unsigned g, unsigned b)
{
    return g_LuminanceTable[(r << 16) | (g << 8) | b];
}

// ---- the image -------------------------------------------------------------

class MCImage {
public:
    // Byte copy of the other's block, same palette index.
    MCImage(const MCImage& other);
    MCImage& operator=(const MCImage& other);
    // Adopts a block (or null); palette index 0.
    explicit MCImage(MCImageBlock* block = nullptr);
    // From raw pixels (or null for zero pixels): bits 8, 16, 24 or 32.
    MCImage(const void* pixels, uint32_t width, uint32_t height, int bitsPerPixel, bool isSigned,
            int32_t windowCenter, int32_t windowWidth);
    // 16-bit palette image: n entries of red, green, blue (n bytes each).
    MCImage(const uint16_t* pixels, uint32_t width, uint32_t height, uint32_t entryCount,
            const uint8_t* red, const uint8_t* green, const uint8_t* blue);
    // From a picture (stands in for the GDI+ bitmap): any format, taken as 24-bit RGB.
    explicit MCImage(const QImage& bitmap);
    virtual ~MCImage();

    // Block ownership.
    MCImageBlock* GetBlock() { return m_pBlock; }
    const MCImageBlock* GetBlock() const { return m_pBlock; }
    // Frees the current block, takes the new one (or null) and recomputes the size.
    void AdoptBlock(MCImageBlock* block);
    // Gives the block to the caller; the image is left without pixels.
    MCImageBlock* DetachBlock();

    int32_t GetPaletteIndex() const { return m_nPaletteIndex; }
    void SetPaletteIndex(int32_t index) { m_nPaletteIndex = index; }

    // Accessors (0, false or null without a block).
    unsigned char* GetPixels();
    const unsigned char* GetPixels() const;
    uint32_t GetBlockSize() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    uint32_t GetRowBytes() const;
    int GetBitsPerPixel() const;
    bool IsSigned() const;
    MCImageBlock* CopyBlock() const;
    static MCImageBlock* DuplicateBlock(const MCImageBlock* block, uint32_t& size);

    // Colour tests.
    static bool IsColor(const MCImageBlock* block);
    bool HasColorPalette() const;
    static bool IsPaletteBlock(const MCImageBlock* block);
    static bool HasColorPalette8(const MCImageBlock* block);

    // Geometry. Each replaces the block by its worker's result, which may be none:
    // true when the image holds a block afterwards. Crop takes an inclusive
    // rectangle; Resize method 0 nearest, 1 bilinear, 2 cubic B-spline; canvas
    // anchor = 3 x row + column (0..8, others copy); fill read by depth.
    bool Crop(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool Resize(int32_t width, int32_t height, int method);
    bool ResizeCanvas(int32_t width, int32_t height, int32_t anchor, int32_t fill);
    static MCImageBlock* ResizeBlockBilinear(const MCImageBlock* block, int32_t width, int32_t height);
    static MCImageBlock* ResizeBlockBicubic(const MCImageBlock* block, int32_t width, int32_t height);
    bool FlipHorizontal();
    bool FlipVertical();
    // direction 1 clockwise, anything else counter-clockwise.
    bool Rotate90(int direction);
    bool Rotate180();
    // Degrees; direction 0 clockwise, anything else counter-clockwise; method as Resize.
    bool RotateByAngle(double angle, int direction, int method, int32_t fill);
    static MCImageBlock* RotateBlockByAngle(const MCImageBlock* block, double angle, int direction,
                                            int method, int32_t fill);

    // Burn-in: every non-black pixel of the overlay (the image's size) replaces the
    // image pixel, converted to its depth. On failure the pixels stay and the result
    // is false.
    bool BurnIn(const QImage& overlay);
    MCImageBlock* BurnInBlock(const MCImageBlock* block, const QImage& overlay) const;

    // Region statistics over the block (the image's own); a null region counts
    // every pixel. The 16-bit luminosity histogram has maximum - minimum + 1
    // counters, every other histogram 256.
    void LuminosityHistogram(const MCImageBlock* block, const MCRegion* region, uint32_t* counters) const;
    double LuminosityMean(const MCImageBlock* block, const MCRegion* region) const;
    double LuminosityStdDev(const MCImageBlock* block, const MCRegion* region) const;
    // Over left <= x < right, top <= y < bottom, clipped to the image.
    double RectangleMean(const MCImageBlock* block, const MCImageRect& rect) const;
    double RectangleStdDev(const MCImageBlock* block, const MCImageRect& rect) const;
    double RedStdDev(const MCImageBlock* block, const MCRegion* region) const;
    double GreenStdDev(const MCImageBlock* block, const MCRegion* region) const;
    double BlueStdDev(const MCImageBlock* block, const MCRegion* region) const;

    // Selection masks by value: width x height bytes (255 candidate, 0 not), owned
    // by the caller (VLFree), or null. The seed point is all ones when nothing
    // was selected.
    int32_t GetMinInRegion(const MCImageBlock* block, const MCRegion* region) const;
    int32_t GetMaxInRegion(const MCImageBlock* block, const MCRegion* region) const;
    uint8_t* BuildSimilarMask(const MCImageBlock* block, const MCRegion* region, uint32_t& seedX,
                              uint32_t& seedY) const;
    uint8_t* BuildSmartSimilarMask(const MCImageBlock* block, const MCRegion* region, uint32_t& seedX,
                                   uint32_t& seedY) const;

    // Depth and palette conversions: return the new block size, 0 on failure.
    uint32_t ConvertTo8Bit();
    uint32_t ConvertTo16Bit();
    uint32_t ConvertTo24Bit();
    uint32_t ConvertTo32Bit();
    uint32_t ConvertToGray8();
    uint32_t ConvertToPaletteColor();
    // palette: 256 entries of 4 bytes (red, green, blue, fourth byte).
    bool ApplyPalette(const uint8_t* palette);

    static MCImageBlock* MakeIndexedWithPalette(const MCImageBlock* block, const uint8_t* palette);
    static MCImageBlock* ToPalette16Block(const MCImageBlock* block);
    static MCImageBlock* Gray16ToGray8Block(const MCImageBlock* block);
    static MCImageBlock* Gray16ToPalette16Block(const MCImageBlock* block);
    static MCImageBlock* Gray16ToRGB24Block(const MCImageBlock* block);
    static MCImageBlock* Gray16ToRGB32Block(const MCImageBlock* block);
    static MCImageBlock* ToGray8Block(const MCImageBlock* block);

    // Stored pixel layouts (planar != 0: planes one after another): new block size or 0.
    uint32_t ToRGBLayout(int planar);
    uint32_t ToARGBLayout(int planar);
    uint32_t ToRGBALayout(int planar);
    uint32_t ToCMYKLayout(int planar);
    uint32_t ToYBRFullLayout(int planar);
    uint32_t ToYBRFull422Layout(int planar);
    uint32_t ToYBRPartial422Layout(int planar);

    // Grayscale and discoloration.
    bool Grayscale();
    bool Discolor(double redFactor, double greenFactor, double blueFactor);
    static MCImageBlock* GrayscaleBlock(const MCImageBlock* block);
    static MCImageBlock* DiscolorBlock(const MCImageBlock* block, double redFactor,
                                       double greenFactor, double blueFactor);

    // Pixel probes: return IsColor(block).
    static bool GetPixelValue(const MCImageBlock* block, int32_t x, int32_t y, int32_t& value,
                              uint8_t& red, uint8_t& green, uint8_t& blue);
    // statistic: 0 actual, 1 min, 2 mean, 3 median, 4 max.
    static bool GetPixelValueAveraged(const MCImageBlock* block, int32_t x, int32_t y,
                                      int32_t radius, int statistic, int32_t& value,
                                      uint8_t& red, uint8_t& green, uint8_t& blue);
    // Colour (red low byte, green, blue, top byte 0) under which value is shown.
    uint32_t GetDisplayColor(const MCImageBlock* block, int32_t value, int32_t windowCenter,
                             int32_t windowWidth, int32_t minimum, int32_t maximum) const;

private:
    MCImageBlock* m_pBlock = nullptr;
    uint32_t m_nBlockSize = 0;
    int32_t m_nPaletteIndex = 0;

    // Adopts a converter's result when there is one; returns the new size or 0.
    uint32_t AdoptIfMade(MCImageBlock* block);
};

// New heap image of 8, 16 (filled with value), 24 or 32 bits; null otherwise.
MCImage* NewMCImage(uint32_t width, uint32_t height, int bitsPerPixel, int32_t value);
// The same with its pixels left unwritten, for a writer that sets every one of them.
MCImage* NewMCImageUncleared(uint32_t width, uint32_t height, int bitsPerPixel);

// ---- block converters -------------------------------------------------------

MCImageBlock* Gray8ToGray16Block(const MCImageBlock* block);
MCImageBlock* Gray8ToPalette16Block(const MCImageBlock* block);
MCImageBlock* Gray8ToRGB24Block(const MCImageBlock* block);
MCImageBlock* Gray8ToRGB32Block(const MCImageBlock* block);
MCImageBlock* RGB24ToGray16Block(const MCImageBlock* block);
MCImageBlock* RGB32ToGray16Block(const MCImageBlock* block);
MCImageBlock* RGB24ToRGB32Block(const MCImageBlock* block);
MCImageBlock* RGB32ToRGB24Block(const MCImageBlock* block);
MCImageBlock* QuantizeToPalette8Block(const MCImageBlock* block);
MCImageBlock* QuantizeToPalette16Block(const MCImageBlock* block);

// Window of a 16-bit grey block: v -> trunc((v - low) / (high - low) * 255 + 0.5), 0..255.
struct MCWindowMap {
    int64_t low = 0;
    int64_t high = 0;
    static MCWindowMap FromCentreWidth(int32_t centre, int32_t width);
    uint8_t Map(int32_t v) const;
    // Table over every 16-bit stored word (read signed or unsigned); 65536 bytes.
    void FillTable16(bool isSigned, uint8_t* table) const;
};

// ---- stored pixel layouts -----------------------------------------------------

MCImageBlock* RGBLayoutBlock(const MCImageBlock* block, int planar);
MCImageBlock* ARGBLayoutBlock(const MCImageBlock* block, int planar);
MCImageBlock* RGBALayoutBlock(const MCImageBlock* block, int planar);
MCImageBlock* CMYKLayoutBlock(const MCImageBlock* block, int planar);
MCImageBlock* YBRFullLayoutBlock(const MCImageBlock* block, int planar);
MCImageBlock* YBRFull422LayoutBlock(const MCImageBlock* block, int planar);
MCImageBlock* YBRPartial422LayoutBlock(const MCImageBlock* block, int planar);

// ---- value statistics and colour space ---------------------------------------

double MeanOfValues(const int32_t* values, int count);
double GeometricMeanOfValues(const int32_t* values, int count);
double HarmonicMeanOfValues(const int32_t* values, int count);
double MinimumOfValues(const int32_t* values, int count);
double MedianOfValues(const int32_t* values, int count);
double MaximumOfValues(const int32_t* values, int count);
double RootSumOfSquaresOfValues(const int32_t* values, int count);

// Low byte of each argument; hue 0..360, saturation and value 0..1.
void RGBToHSV(int red, int green, int blue, double& hue, double& saturation, double& value);
void HSVToRGB(double hue, double saturation, double value, uint8_t& red, uint8_t& green,
              uint8_t& blue);

// ---- geometry workers (read-only source, new block or null) -----------------------------

// Null when left or top lie outside the image or the size is not positive; the
// far edges are cut to the image.
MCImageBlock* CropImageBlock(const MCImageBlock* block, int32_t left, int32_t top, int32_t width,
                             int32_t height);
MCImageBlock* ResizeImageBlockNearest(const MCImageBlock* block, int32_t width, int32_t height);
MCImageBlock* ResizeImageBlockCanvas(const MCImageBlock* block, int32_t width, int32_t height,
                                     int32_t anchor, int32_t fill);
MCImageBlock* FlipImageBlockHorizontal(const MCImageBlock* block);
MCImageBlock* FlipImageBlockVertical(const MCImageBlock* block);
MCImageBlock* RotateImageBlock90(const MCImageBlock* block, int direction);
MCImageBlock* RotateImageBlock180(const MCImageBlock* block);

// ---- channel statistics over a region (null region: every pixel) ------------------------

void RedHistogram(const MCImageBlock* block, const MCRegion* region, uint32_t* counters);
void GreenHistogram(const MCImageBlock* block, const MCRegion* region, uint32_t* counters);
void BlueHistogram(const MCImageBlock* block, const MCRegion* region, uint32_t* counters);
double RedMean(const MCImageBlock* block, const MCRegion* region);
double GreenMean(const MCImageBlock* block, const MCRegion* region);
double BlueMean(const MCImageBlock* block, const MCRegion* region);

// Pixels whose compared channels lie within tolerance of the pixel at (x, y);
// null for a point outside the image.
uint8_t* BuildToleranceMask(const MCImageBlock* block, int32_t x, int32_t y, int32_t tolerance);
