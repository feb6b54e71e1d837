// Image buffer: block layout, size rules, new blocks, range update, colour
// tests, the luminance table and the MCImage constructors and accessors.
#include "imaging/mcimage.h"
#include "imaging/samplerange.h"

#include "platform/memory.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

// Keeps an image as one heap block: a fixed header, an optional palette of 4-byte entries, then
// tightly packed pixels. Depth, kind and palette count stored in the header decide where the
// pixels start and how large the block is, so these fields must be written before the size and
// pixel helpers are used. New blocks pass through a 32-bit size check, allocation and a header
// write; MCImage then owns the result and frees it on destruction. Failures come back as null,
// zero or an image without a block. A shared luminance table is built once, before a block is
// allocated or copied here.
unsigned char g_LuminanceTable[kLuminanceTableSize];
// Set only after the last table entry is written, so a thread that reads true with acquire order
// also sees the whole table.
std::atomic<bool> g_LuminanceTableBuilt{false};

// ---- header ----------------------------------------------------------------

MCImageHeader MCImageHeader::Read(const MCImageBlock* b)
{
    using namespace MCBlockOffset;
    // Fields are fetched one by one by offset into a plain struct, so changes to h do not reach
    // the block until Write. There is no null check here; the MCBitmap constructor, for one, tests
    // the block first.
    MCImageHeader h;
    h.width = GetBlockField<uint32_t>(b, Width);
    h.height = GetBlockField<uint32_t>(b, Height);
    h.bitsPerPixel = GetBlockField<uint8_t>(b, Bits);
    h.monochrome1 = GetBlockField<uint8_t>(b, Monochrome1);
    h.isSigned = GetBlockField<uint8_t>(b, Signed);
    h.kind = GetBlockField<int32_t>(b, Kind);
    h.planar = GetBlockField<uint8_t>(b, Planar);
    h.pixelBytes = GetBlockField<uint32_t>(b, PixelBytes);
    h.windowCenter = GetBlockField<int32_t>(b, WindowCenter);
    h.windowWidth = GetBlockField<int32_t>(b, WindowWidth);
    h.minimum = GetBlockField<int32_t>(b, Minimum);
    h.maximum = GetBlockField<int32_t>(b, Maximum);
    h.paletteEntries = GetBlockField<uint32_t>(b, PaletteEntries);
    h.aspectRatio = GetBlockField<double>(b, AspectRatio);
    return h;
}

// Stores every field, not just changed ones, and zeroes both reserved bytes. To alter one field of
// an existing block, Read first; writing a fresh MCImageHeader would reset the rest to its initial
// values.
void MCImageHeader::Write(MCImageBlock* b) const
{
    using namespace MCBlockOffset;
    SetBlockField<uint32_t>(b, Width, width);
    SetBlockField<uint32_t>(b, Height, height);
    SetBlockField<uint8_t>(b, Bits, bitsPerPixel);
    SetBlockField<uint8_t>(b, Monochrome1, monochrome1);
    SetBlockField<uint8_t>(b, Signed, isSigned);
    SetBlockField<uint8_t>(b, Reserved11, 0);
    SetBlockField<int32_t>(b, Kind, kind);
    SetBlockField<uint8_t>(b, Planar, planar);
    SetBlockField<uint8_t>(b, Reserved17, 0);
    SetBlockField<uint32_t>(b, PixelBytes, pixelBytes);
    SetBlockField<int32_t>(b, WindowCenter, windowCenter);
    SetBlockField<int32_t>(b, WindowWidth, windowWidth);
    SetBlockField<int32_t>(b, Minimum, minimum);
    SetBlockField<int32_t>(b, Maximum, maximum);
    SetBlockField<uint32_t>(b, PaletteEntries, paletteEntries);
    SetBlockField<double>(b, AspectRatio, aspectRatio);
}

// ---- size rules ------------------------------------------------------------

static uint64_t HeaderSize64(const MCImageBlock* block)
{
    // Only the low fixed header is needed to find the depth, so this works on any block whose Bits
    // field is set. A block still zeroed counts as having no palette.
    const unsigned bits = GetBlockField<uint8_t>(block, MCBlockOffset::Bits);
    // The 8-bit palette has a fixed size and the stored count is not consulted: it is 256 in
    // blocks from NewGray8Block but 1024 in those from the pixel constructor.
    if (bits == 8)
        return kImageBlock8HeaderBytes;
    // A 16-bit palette takes 4 bytes per entry, so 4096 entries add 16384 bytes before the pixels;
    // a grey block has count 0 and adds nothing. The 4ull factor keeps the product in 64 bits.
    if (bits == 16)
        return kImageBlockHeaderBytes +
               4ull * GetBlockField<uint32_t>(block, MCBlockOffset::PaletteEntries);
    return kImageBlockHeaderBytes;
}

static uint64_t PixelArea64(const MCImageBlock* block)
{
    const unsigned bits = GetBlockField<uint8_t>(block, MCBlockOffset::Bits);
    // The 4:2:2 stored layouts (24-bit blocks of kind 0) record their own, smaller count.
    if (bits == 24 && GetBlockField<int32_t>(block, MCBlockOffset::Kind) == MCImageKindGray8)
        return GetBlockField<uint32_t>(block, MCBlockOffset::PixelBytes);
    // Rows carry no padding, so the area is simply width times height times bytes per pixel: 100 x
    // 50 at 24 bits gives 15000.
    return uint64_t(GetBlockField<uint32_t>(block, MCBlockOffset::Width)) *
           GetBlockField<uint32_t>(block, MCBlockOffset::Height) * (bits / 8);
}

uint32_t GetImageBlockHeaderSize(const MCImageBlock* block)
{
    if (!block)
        return 0;
    const uint64_t s = HeaderSize64(block);
    // Sizes are reported in 32 bits, and 0 means the size does not fit rather than a truncated
    // number.
    return s > std::numeric_limits<uint32_t>::max() ? 0 : uint32_t(s);
}

uint32_t GetImageBlockSize(const MCImageBlock* block)
{
    if (!block)
        return 0;
    // The sum is formed in 64 bits, so a header and a pixel area that each fit but together pass
    // 4294967295 are still detected and give 0.
    const uint64_t s = HeaderSize64(block) + PixelArea64(block);
    return s > std::numeric_limits<uint32_t>::max() ? 0 : uint32_t(s);
}

unsigned char* GetImageBlockPixels(MCImageBlock* block)
{
    return block ? BlockBytes(block) + GetImageBlockHeaderSize(block) : nullptr;
}

const unsigned char* GetImageBlockPixels(const MCImageBlock* block)
{
    return block ? BlockBytes(block) + GetImageBlockHeaderSize(block) : nullptr;
}

unsigned char* GetImageBlockPalette(MCImageBlock* block)
{
    if (!block)
        return nullptr;
    const unsigned bits = GetBlockField<uint8_t>(block, MCBlockOffset::Bits);
    // An 8-bit block has a palette even when it is plain grey; a 16-bit block has one only with a
    // nonzero entry count. The palette follows the fixed header directly, so its address does not
    // depend on its length.
    if (bits == 8 || (bits == 16 && GetBlockField<uint32_t>(block, MCBlockOffset::PaletteEntries)))
        return BlockBytes(block) + kImageBlockHeaderBytes;
    return nullptr;
}

const unsigned char* GetImageBlockPalette(const MCImageBlock* block)
{
    // Casting const away is harmless because the other overload only reads the header; the result
    // becomes const again on return.
    return GetImageBlockPalette(const_cast<MCImageBlock*>(block));
}

// Gives the packed pixel size, or false with pixelBytes at 0 when it does not fit 32 bits. 50000 x
// 50000 passes at 8 bits with 2500000000 bytes but fails at 16 bits with 5000000000. A zero width
// or height succeeds with 0 bytes.
bool ImageBlockPixelBytes(uint64_t width, uint64_t height, unsigned bits, uint32_t& pixelBytes)
{
    pixelBytes = 0;
    if (width > 0xFFFFFFFFull || height > 0xFFFFFFFFull)
        return false;
    const uint64_t perPixel = bits / 8;
    // width and height below 2^32 and perPixel below 32: the product cannot wrap 64 bits
    // once the first factor has been checked.
    const uint64_t wh = width * height;
    if (height && wh / height != width)
        return false;
    if (wh > 0xFFFFFFFFull)
        return false;
    const uint64_t area = wh * perPixel;
    if (area > 0xFFFFFFFFull)
        return false;
    pixelBytes = uint32_t(area);
    return true;
}

// The header always zeroed, the pixels only when clearPixels.
static MCImageBlock* AllocBlock(uint64_t headerBytes, uint64_t pixelBytes, bool clearPixels)
{
    // Write stores fields throughout the fixed header, so a smaller header could not hold them.
    if (headerBytes < kImageBlockHeaderBytes)
        return nullptr;
    const uint64_t total = headerBytes + pixelBytes;
    if (pixelBytes > 0xFFFFFFFFull || total > 0xFFFFFFFFull)
        return nullptr;
    // Block workers read the luminance table; blocks can exist without any image.
    BuildLuminanceTable();
    if (clearPixels)
        return static_cast<MCImageBlock*>(VLAllocZero(std::size_t(total)));
    // Clearing the header part also clears the palette, since headerBytes includes it. The pixels
    // stay indeterminate, and the caller must write every one before anything reads them.
    auto* b = static_cast<MCImageBlock*>(VLAlloc(std::size_t(total)));
    if (b)
        std::memset(b, 0, std::size_t(headerBytes));
    return b;
}

// The header comes back all zero, depth included, so the caller has to fill it before asking for
// the block's size or pixel address.
MCImageBlock* AllocImageBlock(uint64_t headerBytes, uint64_t pixelBytes)
{
    return AllocBlock(headerBytes, pixelBytes, true);
}

MCImageBlock* CopyImageBlock(const MCImageBlock* block)
{
    uint32_t size = 0;
    return MCImage::DuplicateBlock(block, size);
}

// ---- new blocks --------------------------------------------------------------

static void WriteGreyRamp(unsigned char* palette)
{
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = uint8_t(i);
        palette[4 * i + 3] = 0;
    }
}

static MCImageBlock* NewBlock(uint32_t width, uint32_t height, unsigned bits, int32_t kind,
                              uint32_t paletteEntries, uint64_t headerBytes, int32_t centre,
                              int32_t windowWidth, int32_t minimum, int32_t maximum, bool clearPixels = true)
{
    // The size is checked before allocating, and the same number goes into the header, so
    // allocation and recorded size agree.
    uint32_t pixelBytes = 0;
    if (!ImageBlockPixelBytes(width, height, bits, pixelBytes))
        return nullptr;
    MCImageBlock* b = AllocBlock(headerBytes, pixelBytes, clearPixels);
    if (!b)
        return nullptr;
    // Fields not set here, such as the signed flag and the aspect ratio, take the initial values
    // of MCImageHeader.
    MCImageHeader h;
    h.width = width;
    h.height = height;
    h.bitsPerPixel = uint8_t(bits);
    h.kind = kind;
    h.pixelBytes = pixelBytes;
    h.windowCenter = centre;
    h.windowWidth = windowWidth;
    h.minimum = minimum;
    h.maximum = maximum;
    h.paletteEntries = paletteEntries;
    h.Write(b);
    return b;
}

static MCImageBlock* NewGray8BlockCleared(uint32_t width, uint32_t height, bool clearPixels)
{
    // Window centre 128 and width 256 with range 0 to 255 cover all 8-bit values. The ramp is
    // written even when the pixels are left uncleared, because it belongs to the header part.
    MCImageBlock* b = NewBlock(width, height, 8, MCImageKindGray8, 256, kImageBlock8HeaderBytes,
                               128, 256, 0, 255, clearPixels);
    if (b)
        WriteGreyRamp(BlockBytes(b) + kImageBlockHeaderBytes);
    return b;
}

MCImageBlock* NewGray8Block(uint32_t width, uint32_t height) { return NewGray8BlockCleared(width, height, true); }

MCImageBlock* NewGray16Block(uint32_t width, uint32_t height, int32_t value)
{
    // Window and range start at 0, whatever the fill value; UpdateImageBlockRange can set the
    // range later but leaves the window alone.
    MCImageBlock* b =
        NewBlock(width, height, 16, MCImageKindGray16, 0, kImageBlockHeaderBytes, 0, 0, 0, 0);
    // Only the low 16 bits count: 70000 is stored as 4464 and -1 as 65535. When they are zero the
    // loop is skipped, since the pixels were allocated zeroed.
    if (b && (value & 0xFFFF)) {
        const uint16_t v = uint16_t(value);
        unsigned char* p = GetImageBlockPixels(b);
        const uint64_t n = uint64_t(width) * height;
        for (uint64_t i = 0; i < n; ++i)
            std::memcpy(p + 2 * i, &v, 2);
    }
    return b;
}

MCImageBlock* NewRGB24Block(uint32_t width, uint32_t height)
{
    return NewBlock(width, height, 24, MCImageKindRGB24, 0, kImageBlockHeaderBytes, 128, 256, 0,
                    255);
}

MCImageBlock* NewRGB32Block(uint32_t width, uint32_t height)
{
    return NewBlock(width, height, 32, MCImageKindRGB32, 0, kImageBlockHeaderBytes, 128, 256, 0,
                    255);
}

// ---- range ---------------------------------------------------------------------

static void Range16(const MCImageBlock* block, bool isSigned, int32_t& mn, int32_t& mx)
{
    const uint64_t n = uint64_t(GetBlockField<uint32_t>(block, MCBlockOffset::Width)) *
                       GetBlockField<uint32_t>(block, MCBlockOffset::Height);
    // The starting limits lie at or beyond the ends of what a 16-bit sample can be, lowest at the
    // top and highest at the bottom, so the scan starts from an empty range. The block's header
    // and pixels must already be in place, as both are read here.
    mn = 65535;
    mx = isSigned ? -65535 : 0;
    NarrowToSampleRange16(GetImageBlockPixels(block), n, isSigned, mn, mx);
}

void UpdateImageBlockRange(MCImageBlock* block)
{
    if (!block)
        return;
    using namespace MCBlockOffset;
    // Only 16-bit samples without a palette are measured. Palette indexes are not brightness, and
    // the other depths hold 8-bit channels, so those blocks get the fixed range 0 to 255.
    if (GetBlockField<uint8_t>(block, Bits) == 16 && GetBlockField<uint32_t>(block, PaletteEntries) == 0) {
        int32_t mn = 0, mx = 0;
        Range16(block, GetBlockField<uint8_t>(block, Signed) != 0, mn, mx);
        SetImageBlockRange16(block, mn, mx);
        return;
    }
    SetBlockField<int32_t>(block, Minimum, 0);
    SetBlockField<int32_t>(block, Maximum, 255);
}

void SetImageBlockRange16(MCImageBlock* block, int32_t lowest, int32_t highest)
{
    using namespace MCBlockOffset;
    if (GetBlockField<uint8_t>(block, Signed) == 0) {
        // Unsigned ranges reach at least 255, and one ending there starts at 0: 12 to 200 becomes
        // 0 to 255, while 300 to 4095 stays. An empty range, lowest above highest, also starts at
        // 0. Signed ranges are stored as given.
        if (highest < 255)
            highest = 255;
        if (highest == 255 || lowest > highest)
            lowest = 0;
    }
    SetBlockField<int32_t>(block, Minimum, lowest);
    SetBlockField<int32_t>(block, Maximum, highest);
}

// ---- luminance -------------------------------------------------------------------

static void FillLuminanceTable()
{
    unsigned char* t = g_LuminanceTable;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            // The red and green share is fixed for 256 entries, so it is computed once outside the
            // blue loop. Pure red gives 0.299 * 255 + 0.5 = 76.745, stored as 76.
            const double rg = 0.587 * g + 0.299 * r;
            // The sum lies in [0.5, 255.5], so truncating to an integer is the
            // rounding and no clamp is needed; the loop vectorises.
            for (int b = 0; b < 256; ++b)
                t[b] = uint8_t(int32_t(rg + 0.114 * b + 0.5));
            // Each red and green pair owns 256 consecutive entries, so a colour is found at r *
            // 65536 + g * 256 + b.
            t += 256;
        }
    }
}

void BuildLuminanceTable()
{
    // Once the table exists, callers return here without taking the lock, which keeps the call
    // cheap enough for every constructor and allocation.
    if (g_LuminanceTableBuilt.load(std::memory_order_acquire))
        return;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    // Another thread may have filled the table while this one waited for the lock. Relaxed order
    // is enough because the mutex already orders the two threads.
    if (g_LuminanceTableBuilt.load(std::memory_order_relaxed))
        return;
    FillLuminanceTable();
    g_LuminanceTableBuilt.store(true, std::memory_order_release);
}

// ---- colour tests ------------------------------------------------------------------

static bool PaletteTest(const MCImageBlock* block)
{
    // Reads 256 entries without consulting the count, so it may only be called for 8-bit blocks,
    // whose palette has that fixed size. One entry with unequal channels, such as 10, 10, 11,
    // makes the palette coloured; the fourth byte is ignored. Grey entries in any order, even a
    // reversed ramp, count as grey.
    const unsigned char* p = BlockBytes(block) + kImageBlockHeaderBytes;
    for (int i = 0; i < 256; ++i, p += 4) {
        if (p[1] != p[2] || p[1] != p[0] || p[2] != p[0])
            return true;
    }
    return false;
}

static bool KindIsPalette(const MCImageBlock* block)
{
    // This goes by kind, while GetImageBlockPalette and UpdateImageBlockRange go by the entry
    // count, so code that changes one field must keep the other in step.
    const int32_t k = GetBlockField<int32_t>(block, MCBlockOffset::Kind);
    return k == MCImageKindPalette8 || k == MCImageKindPalette16;
}

bool MCImage::IsColor(const MCImageBlock* block)
{
    if (!block)
        return false;
    switch (GetBlockField<uint8_t>(block, MCBlockOffset::Bits)) {
    case 8: return PaletteTest(block);
    case 16: return KindIsPalette(block);
    case 24:
    case 32: return true;
    default: return false;
    }
}

bool MCImage::IsPaletteBlock(const MCImageBlock* block)
{
    if (!block)
        return false;
    // Unlike IsColor, a 24-bit or 32-bit block is not a palette block merely by its depth; beyond
    // 8 bits the kind decides.
    if (GetBlockField<uint8_t>(block, MCBlockOffset::Bits) == 8)
        return PaletteTest(block);
    return KindIsPalette(block);
}

bool MCImage::HasColorPalette() const { return IsPaletteBlock(m_pBlock); }

bool MCImage::HasColorPalette8(const MCImageBlock* block)
{
    // The depth test must come before PaletteTest, which would otherwise read pixels as palette
    // entries in blocks of other depths.
    return block && GetBlockField<uint8_t>(block, MCBlockOffset::Bits) == 8 && PaletteTest(block);
}

// ---- MCImage ---------------------------------------------------------------------

MCImageBlock* MCImage::DuplicateBlock(const MCImageBlock* block, uint32_t& size)
{
    size = 0;
    if (!block)
        return nullptr;
    // The length comes from the header fields, not from the heap, so they must describe the memory
    // really held. The test below also catches the 0 returned for a size beyond 32 bits.
    const uint32_t n = GetImageBlockSize(block);
    if (n < kImageBlockHeaderBytes)
        return nullptr;
    BuildLuminanceTable();
    auto* copy = static_cast<MCImageBlock*>(VLAlloc(n));
    if (!copy)
        return nullptr;
    std::memcpy(copy, block, n);
    // Set only after the copy succeeded, so a null result is always paired with size 0.
    size = n;
    return copy;
}

MCImage::MCImage(const MCImage& other) : m_nPaletteIndex(other.m_nPaletteIndex)
{
    BuildLuminanceTable();
    // DuplicateBlock fills m_nBlockSize through its reference parameter. If the copy cannot be
    // made, the new image has no block and size 0.
    m_pBlock = DuplicateBlock(other.m_pBlock, m_nBlockSize);
}

MCImage& MCImage::operator=(const MCImage& other)
{
    if (this != &other) {
        uint32_t size = 0;
        // The copy is made before the old block is freed. When it fails, or the source has no
        // block, this image ends up without one but still takes the palette index.
        MCImageBlock* copy = DuplicateBlock(other.m_pBlock, size);
        VLFree(m_pBlock);
        m_pBlock = copy;
        m_nBlockSize = size;
        m_nPaletteIndex = other.m_nPaletteIndex;
    }
    return *this;
}

// Takes ownership of the block, which the destructor passes to VLFree, so the caller must not free
// it or give it to a second image. Null makes an empty image of size 0.
MCImage::MCImage(MCImageBlock* block) : m_pBlock(block)
{
    BuildLuminanceTable();
    m_nBlockSize = GetImageBlockSize(block);
}

MCImage::MCImage(const void* pixels, uint32_t width, uint32_t height, int bits, bool isSigned,
                 int32_t centre, int32_t windowWidth)
{
    BuildLuminanceTable();
    // Only the four depths every reader of a block understands.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return;
    uint32_t pixelBytes = 0;
    if (!ImageBlockPixelBytes(width, height, unsigned(bits), pixelBytes))
        return;
    const uint64_t headerBytes = bits == 8 ? kImageBlock8HeaderBytes : kImageBlockHeaderBytes;
    MCImageBlock* b = AllocImageBlock(headerBytes, pixelBytes);
    if (!b)
        return;
    // The address is worked out from headerBytes because the header is still zero;
    // GetImageBlockPixels would see depth 0 and miss the 8-bit palette. The source must hold
    // pixelBytes bytes in unpadded rows, and null leaves the pixels zero.
    unsigned char* px = BlockBytes(b) + headerBytes;
    if (pixels)
        std::memcpy(px, pixels, pixelBytes);

    MCImageHeader h;
    h.width = width;
    h.height = height;
    h.bitsPerPixel = uint8_t(bits);
    h.isSigned = isSigned ? 1 : 0;
    h.pixelBytes = pixelBytes;
    h.windowCenter = centre;
    h.windowWidth = windowWidth;
    switch (bits) {
    case 8:
        h.kind = MCImageKindGray8;
        h.paletteEntries = 1024;   // the palette's size in bytes, as such blocks always recorded it
        h.minimum = 0;
        h.maximum = 255;
        // Centre and width both 0 mean that no window was given. Any other pair is kept as passed,
        // even if just one of them is 0.
        if (centre == 0 && windowWidth == 0) {
            h.windowCenter = 128;
            h.windowWidth = 256;
        }
        WriteGreyRamp(BlockBytes(b) + kImageBlockHeaderBytes);
        break;
    case 16: {
        h.kind = MCImageKindGray16;
        // Range16 takes size, depth and palette count from the block itself, so a first header has
        // to be stored before the scan. The write after the switch then adds the range and window.
        h.Write(b);
        Range16(b, isSigned, h.minimum, h.maximum);
        // Same rule for unsigned data as in SetImageBlockRange16, applied to the local header
        // because that is what gets written at the end.
        if (!isSigned) {
            if (h.maximum < 255) {
                h.minimum = 0;
                h.maximum = 255;
            } else if (h.maximum == 255) {
                h.minimum = 0;
            }
        }
        if (centre == 0 && windowWidth == 0) {
            // The default window spans the whole range: 0 to 4095 gives width 4096 and centre 0 +
            // 2047 + 1 = 2048, and 0 to 255 gives the 8-bit default of 256 and 128.
            h.windowWidth = h.maximum - h.minimum + 1;
            h.windowCenter = h.minimum + (h.maximum - h.minimum) / 2 + 1;
        }
        break;
    }
    default:
        h.kind = bits == 24 ? MCImageKindRGB24 : MCImageKindRGB32;
        h.minimum = 0;
        h.maximum = 255;
        if (centre == 0 && windowWidth == 0) {
            h.windowCenter = 128;
            h.windowWidth = 256;
        }
        break;
    }
    h.Write(b);
    m_pBlock = b;
    m_nBlockSize = GetImageBlockSize(b);
}

MCImage::MCImage(const uint16_t* pixels, uint32_t width, uint32_t height, uint32_t n,
                 const uint8_t* red, const uint8_t* green, const uint8_t* blue)
{
    BuildLuminanceTable();
    // The three colour arrays are needed only when there are entries, each with at least n bytes.
    // With n at 0 the pixels are taken as unsigned grey.
    if (n > 0 && (!red || !green || !blue))
        return;
    uint32_t pixelBytes = 0;
    if (!ImageBlockPixelBytes(width, height, 16, pixelBytes))
        return;
    // Computed in 64 bits, so a huge n is refused by the size limit in the allocation instead of
    // wrapping to a small header.
    const uint64_t headerBytes = kImageBlockHeaderBytes + 4ull * n;
    MCImageBlock* b = AllocImageBlock(headerBytes, pixelBytes);
    if (!b)
        return;
    unsigned char* pal = BlockBytes(b) + kImageBlockHeaderBytes;
    for (uint32_t i = 0; i < n; ++i) {
        pal[4 * i] = red[i];
        pal[4 * i + 1] = green[i];
        pal[4 * i + 2] = blue[i];
        pal[4 * i + 3] = 0;
    }
    if (pixels)
        std::memcpy(BlockBytes(b) + headerBytes, pixels, pixelBytes);

    MCImageHeader h;
    h.width = width;
    h.height = height;
    h.bitsPerPixel = 16;
    h.pixelBytes = pixelBytes;
    h.paletteEntries = n;
    h.kind = n > 0 ? MCImageKindPalette16 : MCImageKindGray16;
    // The kind and entry count must be in the block before Range16 looks for the pixels; the
    // second write below stores the window and range.
    h.Write(b);
    if (n > 0) {
        // For palette images the window applies to the 8-bit colour channels of the entries, not
        // to the indexes; BitmapPalette16 maps them without using the range.
        h.windowCenter = 128;
        h.windowWidth = 256;
        h.minimum = 0;
        h.maximum = 0;
    } else {
        Range16(b, false, h.minimum, h.maximum);
        if (h.maximum < 255) {
            h.minimum = 0;
            h.maximum = 255;
        } else if (h.maximum == 255) {
            h.minimum = 0;
        }
        h.windowWidth = h.maximum - h.minimum + 1;
        h.windowCenter = h.minimum + (h.maximum - h.minimum) / 2 + 1;
    }
    h.Write(b);
    m_pBlock = b;
    m_nBlockSize = GetImageBlockSize(b);
}

MCImage::MCImage(const QImage& bitmap)
{
    BuildLuminanceTable();
    if (bitmap.isNull())
        return;
    // Every picture format (alpha, palettes, grey, 16-bit, ...) is taken as 24-bit RGB
    // first, so no format comes out black or as bare palette indexes.
    const QImage rgb = bitmap.format() == QImage::Format_RGB888
                           ? bitmap
                           : bitmap.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return;
    const uint32_t w = uint32_t(rgb.width());
    const uint32_t h = uint32_t(rgb.height());
    MCImageBlock* b = NewRGB24Block(w, h);
    if (!b)
        return;
    // Valid at this point because NewRGB24Block has already written the header from which the
    // pixel address is derived.
    unsigned char* px = GetImageBlockPixels(b);
    const std::size_t rowBytes = std::size_t(w) * 3;
    // QImage pads scan lines to 4 bytes while block rows are packed, so the copy goes row by row:
    // at width 5, 15 of 16 bytes are taken.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(px + y * rowBytes, rgb.constScanLine(int(y)), rowBytes);
    m_pBlock = b;
    m_nBlockSize = GetImageBlockSize(b);
}

MCImage::~MCImage() { VLFree(m_pBlock); }

void MCImage::AdoptBlock(MCImageBlock* block)
{
    // Passing the block already held must not free it; then only the size is read again, which
    // suits a header changed in place. Null drops the current block.
    if (block != m_pBlock)
        VLFree(m_pBlock);
    m_pBlock = block;
    m_nBlockSize = GetImageBlockSize(block);
}

// Hands the block to the caller, who must release it with VLFree. The image stays usable but
// empty, and its palette index is kept.
MCImageBlock* MCImage::DetachBlock()
{
    MCImageBlock* b = m_pBlock;
    m_pBlock = nullptr;
    m_nBlockSize = 0;
    return b;
}

uint32_t MCImage::AdoptIfMade(MCImageBlock* block)
{
    // A null block means the operation failed, so the present block is kept and 0 returned, where
    // AdoptBlock itself would discard it.
    if (!block)
        return 0;
    AdoptBlock(block);
    return m_nBlockSize;
}

unsigned char* MCImage::GetPixels() { return GetImageBlockPixels(m_pBlock); }
const unsigned char* MCImage::GetPixels() const { return GetImageBlockPixels(m_pBlock); }
// Worked out from the header at each call instead of returning m_nBlockSize, so it follows changes
// made directly in the block.
uint32_t MCImage::GetBlockSize() const { return GetImageBlockSize(m_pBlock); }

uint32_t MCImage::GetWidth() const
{
    return m_pBlock ? GetBlockField<uint32_t>(m_pBlock, MCBlockOffset::Width) : 0;
}

uint32_t MCImage::GetHeight() const
{
    return m_pBlock ? GetBlockField<uint32_t>(m_pBlock, MCBlockOffset::Height) : 0;
}

int MCImage::GetBitsPerPixel() const
{
    return m_pBlock ? GetBlockField<uint8_t>(m_pBlock, MCBlockOffset::Bits) : 0;
}

uint32_t MCImage::GetRowBytes() const { return uint32_t(GetBitsPerPixel() / 8) * GetWidth(); }

bool MCImage::IsSigned() const
{
    return m_pBlock && GetBlockField<uint8_t>(m_pBlock, MCBlockOffset::Signed) != 0;
}

MCImageBlock* MCImage::CopyBlock() const { return CopyImageBlock(m_pBlock); }

// The image owning b, or null (b freed) when there is none.
static MCImage* ImageOwning(MCImageBlock* b)
{
    if (!b)
        return nullptr;
    // The nothrow form reports lack of memory as null, which leaves b without an owner; it is
    // freed here so that callers need no cleanup.
    MCImage* image = new (std::nothrow) MCImage(b);
    if (!image)
        VLFree(b);
    return image;
}

MCImage* NewMCImage(uint32_t width, uint32_t height, int bits, int32_t value)
{
    BuildLuminanceTable();
    MCImageBlock* b = nullptr;
    switch (bits) {
    // The fill value is used only at 16 bits; the other depths start with zero pixels.
    case 8: b = NewGray8Block(width, height); break;
    case 16: b = NewGray16Block(width, height, value); break;
    case 24: b = NewRGB24Block(width, height); break;
    case 32: b = NewRGB32Block(width, height); break;
    default: return nullptr;
    }
    return ImageOwning(b);
}

MCImage* NewMCImageUncleared(uint32_t width, uint32_t height, int bits)
{
    // Header, and the grey ramp at 8 bits, are complete as in NewMCImage, but the pixels hold
    // leftover memory. Meant for callers that overwrite the whole area; measuring the range or
    // copying pixels before that would use indeterminate values.
    MCImageBlock* b = nullptr;
    switch (bits) {
    case 8: b = NewGray8BlockCleared(width, height, false); break;
    case 16: b = NewBlock(width, height, 16, MCImageKindGray16, 0, kImageBlockHeaderBytes, 0, 0, 0, 0, false); break;
    case 24: b = NewBlock(width, height, 24, MCImageKindRGB24, 0, kImageBlockHeaderBytes, 128, 256, 0, 255, false); break;
    case 32: b = NewBlock(width, height, 32, MCImageKindRGB32, 0, kImageBlockHeaderBytes, 128, 256, 0, 255, false); break;
    default: return nullptr;
    }
    return ImageOwning(b);
}
