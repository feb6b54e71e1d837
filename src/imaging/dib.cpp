// Device-independent bitmap utilities: layout, new DIBs, depth conversions,
// quantisation to 16 and 256 colours, and turning DIBs back into pixels.
#include "imaging/dib.h"

#include "imaging/dibinfo.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {

// Builds, measures and converts device-independent bitmaps held as one run of memory: header,
// colour table, then rows padded to four bytes. DibInfo works out the layout from the header, and
// the functions that take a DIB rely on its ok flag before touching pixels. Most depth conversions
// go through ConvertDib, which allocates its target by way of NewDib and calls a small function
// per pixel. New DIBs and pixel buffers belong to the caller, and a null result reports failure.
uint32_t LE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Assembling values byte by byte works at any address and on any host byte order.
uint16_t LE16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
void Put32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void Put16(unsigned char* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// DIB and BMP size fields are 32-bit, so nothing larger can be described.
constexpr uint64_t kMaxDib = std::numeric_limits<uint32_t>::max();

}  // namespace

// ---- header records ---------------------------------------------------------

BitmapInfoHeader BitmapInfoHeader::Read(const unsigned char* p)
{
    // The caller must guarantee 40 readable bytes. Width and height are signed: 0xFFFFFF38 reads
    // as -200, and a negative height marks rows stored top-down.
    BitmapInfoHeader h;
    h.size = LE32(p);
    h.width = int32_t(LE32(p + 4));
    h.height = int32_t(LE32(p + 8));
    h.planes = LE16(p + 12);
    h.bitCount = LE16(p + 14);
    h.compression = LE32(p + 16);
    h.sizeImage = LE32(p + 20);
    h.xPelsPerMeter = int32_t(LE32(p + 24));
    h.yPelsPerMeter = int32_t(LE32(p + 28));
    h.clrUsed = LE32(p + 32);
    h.clrImportant = LE32(p + 36);
    return h;
}

void BitmapInfoHeader::Write(unsigned char* p) const
{
    // The offsets mirror Read, and 40 bytes are written whatever the size field says.
    Put32(p, size);
    Put32(p + 4, uint32_t(width));
    Put32(p + 8, uint32_t(height));
    Put16(p + 12, planes);
    Put16(p + 14, bitCount);
    Put32(p + 16, compression);
    Put32(p + 20, sizeImage);
    Put32(p + 24, uint32_t(xPelsPerMeter));
    Put32(p + 28, uint32_t(yPelsPerMeter));
    Put32(p + 32, clrUsed);
    Put32(p + 36, clrImportant);
}

BitmapCoreHeader BitmapCoreHeader::Read(const unsigned char* p)
{
    // This older 12-byte layout has unsigned 16-bit dimensions and no fields for compression or
    // colour count.
    BitmapCoreHeader h;
    h.size = LE32(p);
    h.width = LE16(p + 4);
    h.height = LE16(p + 6);
    h.planes = LE16(p + 8);
    h.bitCount = LE16(p + 10);
    return h;
}

void BitmapCoreHeader::Write(unsigned char* p) const
{
    Put32(p, size);
    Put16(p + 4, width);
    Put16(p + 6, height);
    Put16(p + 8, planes);
    Put16(p + 10, bitCount);
}

// ---- layout -------------------------------------------------------------------

uint32_t DibStrideFor(int64_t width, int bits)
{
    // A return of 0 can mean a negative width, an unsupported depth, an overflow or simply a width
    // of 0. Callers that accept empty bitmaps must tell these apart themselves, as NewDib does.
    if (width < 0)
        return 0;
    switch (bits) {
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: {
        // Rounds up to whole 32-bit units. Ten pixels at 24 bits need 240 bits, so (240 + 31) / 32
        // * 4 = 32 bytes, two of them padding.
        const uint64_t s = (uint64_t(width) * unsigned(bits) + 31) / 32 * 4;
        return s > kMaxDib ? 0 : uint32_t(s);
    }
    default: return 0;
    }
}

DibInfo::DibInfo(const unsigned char* dib)
{
    if (!dib)
        return;
    // The first field, the header's own size, decides which of the two layouts follows.
    headerBytes = LE32(dib);
    if (headerBytes == kDibCoreHeaderBytes) {
        const BitmapCoreHeader h = BitmapCoreHeader::Read(dib);
        core = true;
        width = h.width;
        height = h.height;
        bits = h.bitCount;
        // Core colour tables have three bytes per entry, without the reserved fourth.
        entryBytes = 3;
        // Depths of 16 and more have no implied table; the bound also keeps the shift small for
        // odd bit counts.
        tableEntries = bits <= 15 ? (uint64_t(1) << bits) : 0;
    } else if (headerBytes >= kDibInfoHeaderBytes && headerBytes <= 4096) {
        const BitmapInfoHeader h = BitmapInfoHeader::Read(dib);
        width = h.width;
        // Negated in 64 bits because -2147483648 has no positive int32_t counterpart.
        height = h.height < 0 ? -int64_t(h.height) : int64_t(h.height);
        bits = h.bitCount;
        compression = h.compression;
        // A stated count applies at every depth: even a 24-bit DIB may carry a table, and its
        // pixels start after it. Only a count of 0 falls back to the full table, such as 256
        // entries at 8 bits.
        if (h.clrUsed != 0)
            tableEntries = h.clrUsed;
        else
            tableEntries = bits <= 15 ? (uint64_t(1) << bits) : 0;
    } else {
        return;
    }
    if (width < 0)
        return;
    if (bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)
        stride = (uint64_t(width) * unsigned(bits) + 31) / 32 * 4;   // 64-bit, checked below
    // With bit fields, three 32-bit colour masks sit between an info header and the pixels, hence
    // the 12 bytes.
    bitsOffset = uint64_t(headerBytes) + tableEntries * entryBytes +
                 (!core && compression == kDibBitFields ? 12 : 0);
    total = bitsOffset + uint64_t(height) * stride;
    // Stride and offset are tested on their own as well as in the total. Once the stride fits 32
    // bits, height times stride stays below 2^64, so a wrapped total cannot pass as a small one.
    ok = stride <= kMaxDib && bitsOffset <= kMaxDib && total <= kMaxDib;
}

bool IsDibWithin(const unsigned char* dib, std::size_t available)
{
    // The checks go in steps so that no read passes the available bytes: first enough for a core
    // header, then enough for an info header, and only then may DibInfo read the fields. The last
    // test compares the computed size with the buffer.
    if (!dib || available < kDibCoreHeaderBytes)
        return false;
    const uint32_t headerBytes = LE32(dib);
    if (headerBytes != kDibCoreHeaderBytes && available < kDibInfoHeaderBytes)
        return false;
    const DibInfo d(dib);
    return d.ok && d.headerBytes <= available && d.total <= available;
}

int32_t GetDibWidth(const unsigned char* dib)
{
    // This and the following getters receive no buffer length. Data of unknown size must pass
    // IsDibWithin first, as DibInfo reads the header unconditionally.
    const DibInfo d(dib);
    return d.ok ? int32_t(d.width) : 0;
}

int32_t GetDibHeight(const unsigned char* dib)
{
    const DibInfo d(dib);
    // A top-down height of -2147483648 has a magnitude one above the int32_t maximum, so it is
    // reported as 0.
    return d.ok && d.height <= std::numeric_limits<int32_t>::max() ? int32_t(d.height) : 0;
}

int GetDibBitCount(const unsigned char* dib)
{
    const DibInfo d(dib);
    return d.ok ? d.bits : 0;
}

uint32_t GetDibStride(const unsigned char* dib)
{
    const DibInfo d(dib);
    return d.ok ? uint32_t(d.stride) : 0;
}

uint32_t GetDibSize(const unsigned char* dib)
{
    const DibInfo d(dib);
    return d.ok ? uint32_t(d.total) : 0;
}

unsigned char* GetDibBits(unsigned char* dib)
{
    const DibInfo d(dib);
    // Points into the caller's DIB, past the header, colour table and any masks; nothing is
    // allocated.
    return d.ok ? dib + d.bitsOffset : nullptr;
}

const unsigned char* GetDibBits(const unsigned char* dib)
{
    const DibInfo d(dib);
    return d.ok ? dib + d.bitsOffset : nullptr;
}

unsigned char* CopyDib(const unsigned char* dib)
{
    const DibInfo d(dib);
    if (!d.ok)
        return nullptr;
    // Only the size derived from the header is copied, so bytes behind the DIB are dropped.
    auto* copy = static_cast<unsigned char*>(VLAlloc(std::size_t(d.total)));
    if (copy)
        std::memcpy(copy, dib, std::size_t(d.total));
    return copy;
}

// ---- new DIBs -------------------------------------------------------------------

// block: the DIB goes into a larger heap block, placed so that its pixels start on a
// kDibRowAlignment boundary, and *block receives the block to free.
static unsigned char* NewDib(int32_t width, int32_t height, int bits, uint32_t entries, bool zeroRows = true,
                             unsigned char** block = nullptr)
{
    if (width < 0 || height < 0)
        return nullptr;
    const uint64_t stride = DibStrideFor(width, bits);
    // For a positive width, stride 0 means an unsupported depth or an overflow. Zero width or
    // height is allowed and gives a DIB without pixels.
    if (width > 0 && stride == 0)
        return nullptr;
    const uint64_t bitsOffset = kDibInfoHeaderBytes + 4ull * entries;
    const uint64_t total = bitsOffset + uint64_t(height) * stride;
    if (total > kMaxDib)
        return nullptr;
    // The start may have to move by up to one byte less than the alignment, so that much extra is
    // allocated.
    const uint64_t slack = block ? kDibRowAlignment - 1 : 0;
    // Zeroed, so row padding is deterministic in every file written from a DIB.
    auto* raw = static_cast<unsigned char*>(zeroRows ? VLAllocZero(std::size_t(total + slack))
                                                     : VLAlloc(std::size_t(total + slack)));
    if (!raw)
        return nullptr;
    unsigned char* dib = raw;
    if (block) {
        *block = raw;
        // Moves the DIB so that its pixels, not its header, land on the boundary. With an
        // alignment of 16 and a remainder of 6 the shift is 10; the outer modulo turns a full 16
        // into 0 when the address already fits.
        dib += (kDibRowAlignment - (reinterpret_cast<uintptr_t>(raw) + bitsOffset) % kDibRowAlignment)
               % kDibRowAlignment;
    }
    if (!zeroRows) {
        // On this path the pixels themselves stay uninitialised and the caller must write them
        // all. The header, the table and the end of each row are cleared here.
        std::memset(dib, 0, std::size_t(bitsOffset));
        // Bytes that hold pixels, rounded up: three 4-bit pixels use 2 of the 4 stride bytes, so
        // the other 2 are cleared.
        const uint64_t used = (uint64_t(width) * uint64_t(bits) + 7) / 8;
        if (used < stride)
            for (int32_t y = 0; y < height; ++y)
                std::memset(dib + bitsOffset + uint64_t(y) * stride + used, 0, std::size_t(stride - used));
    }
    BitmapInfoHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = uint16_t(bits);
    // Recording the count explicitly lets DibInfo find the same pixel offset that was used for the
    // allocation.
    h.clrUsed = entries;
    h.Write(dib);
    return dib;
}

// The 16 table entries start as zero, so every index is black until the caller fills the table.
unsigned char* NewDib4(int32_t width, int32_t height) { return NewDib(width, height, 4, 16); }

static void WriteGreyRamp(unsigned char* dib)
{
    // Entry i is grey level i, which makes an 8-bit pixel's index its brightness.
    unsigned char* t = dib + kDibInfoHeaderBytes;
    for (int i = 0; i < 256; ++i) {
        t[4 * i] = t[4 * i + 1] = t[4 * i + 2] = uint8_t(i);
        t[4 * i + 3] = 0;
    }
}

unsigned char* NewDib8ForAlignedRows(int32_t width, int32_t height, unsigned char** block)
{
    // The pixels are not cleared, and the pointer to free is the one in *block. If the allocation
    // fails, *block is not written.
    unsigned char* dib = NewDib(width, height, 8, 256, false, block);
    if (dib)
        WriteGreyRamp(dib);
    return dib;
}

unsigned char* NewDib8(int32_t width, int32_t height)
{
    // All pixels start at index 0, which the ramp makes black.
    unsigned char* dib = NewDib(width, height, 8, 256);
    if (dib)
        WriteGreyRamp(dib);
    return dib;
}

unsigned char* NewDib16(int32_t width, int32_t height) { return NewDib(width, height, 16, 0); }
unsigned char* NewDib24(int32_t width, int32_t height) { return NewDib(width, height, 24, 0); }
unsigned char* NewDib32(int32_t width, int32_t height) { return NewDib(width, height, 32, 0); }

// ---- conversions ------------------------------------------------------------------

namespace {

unsigned char* NewDibOf(int bits, int64_t w, int64_t h)
{
    // DibInfo can report a height of 2147483648, which would turn negative in the casts below.
    if (w > std::numeric_limits<int32_t>::max() || h > std::numeric_limits<int32_t>::max())
        return nullptr;
    switch (bits) {
    case 4: return NewDib4(int32_t(w), int32_t(h));
    case 8: return NewDib8(int32_t(w), int32_t(h));
    case 16: return NewDib16(int32_t(w), int32_t(h));
    case 24: return NewDib24(int32_t(w), int32_t(h));
    case 32: return NewDib32(int32_t(w), int32_t(h));
    default: return nullptr;
    }
}

// Walks every pixel of a DIB of srcBits into a new DIB of dstBits:
// px(srcRow, x, dstRow) converts pixel x.
template <typename Pixel>
unsigned char* ConvertDib(const unsigned char* dib, int srcBits, int dstBits, Pixel px)
{
    // The source must have exactly the expected depth and an info header; core DIBs are refused.
    // Rows are matched by stored position, so they keep their order.
    const DibInfo s(dib);
    if (!s.ok || s.bits != srcBits || s.core)
        return nullptr;
    unsigned char* out = NewDibOf(dstBits, s.width, s.height);
    if (!out)
        return nullptr;
    // Reading the layout back from the new DIB gives its own row positions, as its stride usually
    // differs from the source's.
    const DibInfo d(out);
    for (int64_t r = 0; r < s.height; ++r) {
        const unsigned char* src = s.Row(dib, r);
        unsigned char* dst = d.Row(out, r);
        // The layout is passed along so that indexed depths can look up the source's colour table.
        for (int64_t x = 0; x < s.width; ++x)
            px(s, src, x, dst);
    }
    return out;
}

inline uint64_t Nibble(const unsigned char* row, int64_t x)
{
    // The left pixel of each pair is in the high half: byte 0xA3 holds 10, then 3.
    const unsigned char b = row[x / 2];
    return (x % 2) == 0 ? (b >> 4) : (b & 15);
}

inline void Expand555(uint16_t w, unsigned char* bgr)
{
    // Blue is in the lowest five bits, then green, then red. The shift leaves the low three bits
    // zero, so full intensity 31 becomes 248, not 255.
    bgr[0] = uint8_t((w & 31) << 3);
    bgr[1] = uint8_t(((w >> 5) & 31) << 3);
    bgr[2] = uint8_t(((w >> 10) & 31) << 3);
}

inline uint16_t Pack555(unsigned b, unsigned g, unsigned r)
{
    // Drops the low three bits of each channel. Pure red 255 packs to 0x7C00, and multiples of 8
    // survive a round trip through Expand555.
    return uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

}  // namespace

unsigned char* Dib4To24(const unsigned char* dib)
{
    return ConvertDib(dib, 4, 24, [dib](const DibInfo& s, const unsigned char* src, int64_t x,
                                        unsigned char* dst) {
        unsigned char e[4];
        // The colour table lies in the source DIB itself, which is why the lambda captures dib
        // besides receiving its layout.
        s.Entry(dib, Nibble(src, x), e);
        std::memcpy(dst + 3 * x, e, 3);
    });
}

unsigned char* Dib4To32(const unsigned char* dib)
{
    return ConvertDib(dib, 4, 32, [dib](const DibInfo& s, const unsigned char* src, int64_t x,
                                        unsigned char* dst) {
        unsigned char e[4];
        s.Entry(dib, Nibble(src, x), e);
        // Clears the table's reserved byte so that it does not end up in the pixels.
        e[3] = 0;
        std::memcpy(dst + 4 * x, e, 4);
    });
}

unsigned char* Dib8To24(const unsigned char* dib)
{
    return ConvertDib(dib, 8, 24, [dib](const DibInfo& s, const unsigned char* src, int64_t x,
                                        unsigned char* dst) {
        unsigned char e[4];
        s.Entry(dib, src[x], e);
        std::memcpy(dst + 3 * x, e, 3);
    });
}

unsigned char* Dib8To32(const unsigned char* dib)
{
    return ConvertDib(dib, 8, 32, [dib](const DibInfo& s, const unsigned char* src, int64_t x,
                                        unsigned char* dst) {
        unsigned char e[4];
        s.Entry(dib, src[x], e);
        // The fourth byte is passed on as Entry delivers it, whereas Dib4To32 zeroes it.
        std::memcpy(dst + 4 * x, e, 4);
    });
}

unsigned char* Dib16To24(const unsigned char* dib)
{
    return ConvertDib(dib, 16, 24,
                      [](const DibInfo&, const unsigned char* src, int64_t x, unsigned char* dst) {
                          Expand555(DibWord(src + 2 * x), dst + 3 * x);
                      });
}

unsigned char* Dib16To32(const unsigned char* dib)
{
    return ConvertDib(dib, 16, 32,
                      [](const DibInfo&, const unsigned char* src, int64_t x, unsigned char* dst) {
                          Expand555(DibWord(src + 2 * x), dst + 4 * x);
                          dst[4 * x + 3] = 0;
                      });
}

unsigned char* Dib24To16(const unsigned char* dib)
{
    return ConvertDib(dib, 24, 16,
                      [](const DibInfo&, const unsigned char* src, int64_t x, unsigned char* dst) {
                          const unsigned char* p = src + 3 * x;
                          // This loses precision: 200 is stored as 25 and expands to 200 again,
                          // but 207 also comes back as 200.
                          PutDibWord(dst + 2 * x, Pack555(p[0], p[1], p[2]));
                      });
}

unsigned char* Dib24To32(const unsigned char* dib)
{
    return ConvertDib(dib, 24, 32,
                      [](const DibInfo&, const unsigned char* src, int64_t x, unsigned char* dst) {
                          std::memcpy(dst + 4 * x, src + 3 * x, 3);
                          // The target's fourth byte has no source value and is set to zero.
                          dst[4 * x + 3] = 0;
                      });
}

unsigned char* Dib32To24(const unsigned char* dib)
{
    return ConvertDib(dib, 32, 24,
                      [](const DibInfo&, const unsigned char* src, int64_t x, unsigned char* dst) {
                          std::memcpy(dst + 3 * x, src + 4 * x, 3);
                      });
}

unsigned char* CopyDib32(const unsigned char* dib)
{
    const DibInfo s(dib);
    if (!s.ok || s.bits != 32)
        return nullptr;
    // Uncompressed DIBs are copied whole, including any colour table and the fourth byte of each
    // pixel. Others are rebuilt under a new header without masks, with that byte cleared.
    if (s.compression == kDibRgb)
        return CopyDib(dib);
    return ConvertDib(dib, 32, 32,
                      [](const DibInfo&, const unsigned char* src, int64_t x, unsigned char* dst) {
                          std::memcpy(dst + 4 * x, src + 4 * x, 3);
                          dst[4 * x + 3] = 0;
                      });
}

// ---- quantisation ---------------------------------------------------------------------

static unsigned char* QuantizeDib(const unsigned char* dib, int outBits)
{
    // Picks colours by popularity. The colour cube is cut into 16 x 16 x 16 cells, the most used
    // cells become the table, and every occurring cell is mapped to its nearest pick. Two passes
    // over the pixels suffice, because the costly search runs per cell.
    const DibInfo s(dib);
    if (!s.ok || s.bits != 24 || s.core)
        return nullptr;
    const int n = outBits == 4 ? 16 : 256;
    unsigned char* out = NewDibOf(outBits, s.width, s.height);
    if (!out)
        return nullptr;
    try {
        auto cellOf = [](const unsigned char* p) {
            // The bytes 200, 100, 50 fall into steps 12, 6, 3, so the cell is 12 * 256 + 6 * 16 +
            // 3 = 3171.
            return (unsigned(p[0]) / 16) * 256 + (unsigned(p[1]) / 16) * 16 + unsigned(p[2]) / 16;
        };
        std::vector<int64_t> counts(4096, 0);
        for (int64_t r = 0; r < s.height; ++r) {
            const unsigned char* row = s.Row(dib, r);
            for (int64_t x = 0; x < s.width; ++x)
                ++counts[cellOf(row + 3 * x)];
        }
        // Holding just the occupied cells keeps the repeated searches below short.
        std::vector<unsigned> listed;
        for (unsigned c = 0; c < 4096; ++c)
            if (counts[c])
                listed.push_back(c);
        std::vector<unsigned> picks(std::size_t(n), 0);
        for (int k = 0; k < n; ++k) {
            int64_t best = 0;
            bool found = false;
            unsigned pick = 0;
            // The comparison is strict and the list ascending, so among equally frequent cells the
            // lowest number wins and the result is repeatable.
            for (unsigned c : listed)
                if (counts[c] > best) {
                    best = counts[c];
                    pick = c;
                    found = true;
                }
            // A negative count marks the cell as taken, because best starts at 0 and can no longer
            // be beaten by it.
            if (found)
                counts[pick] = -counts[pick];
            // An image with fewer occupied cells than table entries fills the rest with cell 0,
            // which is black.
            picks[std::size_t(k)] = found ? pick : 0;
        }
        // Sorting must come before both the table and the assignment, since each uses the position
        // in picks as the palette index.
        std::sort(picks.begin(), picks.end());
        unsigned char* table = out + kDibInfoHeaderBytes;
        for (int k = 0; k < n; ++k) {
            const unsigned c = picks[std::size_t(k)];
            // A table colour is the lower corner of its cell: 3171 turns back into 192, 96, 48.
            // Pure white therefore comes out as 240 per channel.
            table[4 * k] = uint8_t((c / 256) * 16);
            table[4 * k + 1] = uint8_t(((c / 16) % 16) * 16);
            table[4 * k + 2] = uint8_t((c % 16) * 16);
            table[4 * k + 3] = 0;
        }
        std::vector<uint8_t> assigned(4096, 0);
        for (unsigned c : listed) {
            int bestDist = 1 << 30, bestK = 0;
            for (int k = 0; k < n; ++k) {
                const unsigned e = picks[std::size_t(k)];
                // The distance is the sum of the three channel differences, in cell steps scaled
                // to byte units. A cell that was picked finds itself at distance 0, and ties go to
                // the lower index.
                const int dist = 16 * (std::abs(int(c / 256) - int(e / 256)) +
                                       std::abs(int((c / 16) % 16) - int((e / 16) % 16)) +
                                       std::abs(int(c % 16) - int(e % 16)));
                if (dist < bestDist) {
                    bestDist = dist;
                    bestK = k;
                }
            }
            assigned[c] = uint8_t(bestK);
        }
        const DibInfo d(out);
        for (int64_t r = 0; r < s.height; ++r) {
            const unsigned char* row = s.Row(dib, r);
            unsigned char* dst = d.Row(out, r);
            for (int64_t x = 0; x < s.width; ++x) {
                const uint8_t k = assigned[cellOf(row + 3 * x)];
                // At 4 bits an even pixel writes the whole byte and the odd one adds its half, so
                // x must ascend. Indices 5 and 9 give 0x59.
                if (outBits == 8)
                    dst[x] = k;
                else if ((x % 2) == 0)
                    dst[x / 2] = uint8_t(k << 4);
                else
                    dst[x / 2] = uint8_t(dst[x / 2] | k);
            }
        }
    } catch (const std::bad_alloc&) {
        // The vectors free themselves on an exception, but the raw output DIB has to be released
        // by hand.
        VLFree(out);
        return nullptr;
    }
    return out;
}

unsigned char* QuantizeDibTo4(const unsigned char* dib) { return QuantizeDib(dib, 4); }
unsigned char* QuantizeDibTo8(const unsigned char* dib) { return QuantizeDib(dib, 8); }

// ---- back to pixels -----------------------------------------------------------------------

unsigned char* DibToPixels(const unsigned char* dib)
{
    const DibInfo s(dib);
    if (!s.ok)
        return nullptr;
    if (s.bits != 4 && s.bits != 8 && s.bits != 16 && s.bits != 24 && s.bits != 32)
        return nullptr;
    // Only 24-bit sources give three bytes per pixel; every other depth expands to four.
    const unsigned step = s.bits == 24 ? 3 : 4;
    // The size needs its own check, because 4-bit pixels grow eightfold and can pass the limit
    // although the DIB itself fits.
    const uint64_t bytes = uint64_t(s.width) * uint64_t(s.height) * step;
    if (bytes > kMaxDib)
        return nullptr;
    auto* out = static_cast<unsigned char*>(VLAlloc(std::size_t(bytes)));
    if (!out)
        return nullptr;
    unsigned char* o = out;
    // DIB rows normally run bottom-up, so reading from the last stored row puts the top row first.
    // The output has no row padding.
    for (int64_t r = s.height - 1; r >= 0; --r) {
        const unsigned char* row = s.Row(dib, r);
        for (int64_t x = 0; x < s.width; ++x, o += step) {
            // Starting from zero gives 16-bit pixels a defined fourth byte, as Expand555 writes
            // only three.
            unsigned char e[4] = {0, 0, 0, 0};
            switch (s.bits) {
            case 4: s.Entry(dib, Nibble(row, x), e); break;
            case 8: s.Entry(dib, row[x], e); break;
            case 16: Expand555(DibWord(row + 2 * x), e); break;
            case 24: std::memcpy(e, row + 3 * x, 3); break;
            default: std::memcpy(e, row + 4 * x, 4); break;
            }
            // DIBs store blue first while the output wants red first, so the outer channels swap.
            o[0] = e[2];
            o[1] = e[1];
            o[2] = e[0];
            if (step == 4)
                o[3] = e[3];
        }
    }
    return out;
}

MCImage* DibToMCImage(const unsigned char* dib)
{
    unsigned char* px = DibToPixels(dib);
    if (!px)
        return nullptr;
    const DibInfo s(dib);
    auto* img = new (std::nothrow)
        MCImage(px, uint32_t(s.width), uint32_t(s.height), s.bits == 24 ? 24 : 32, false, 0, 0);
    // The buffer is needed only while the constructor runs and is freed even if the image could
    // not be allocated.
    VLFree(px);
    // An object without a block counts as a failure, so callers get either an image with a block
    // or null.
    if (img && !img->GetBlock()) {
        delete img;
        return nullptr;
    }
    return img;
}

// ---- files ------------------------------------------------------------------------------------

QByteArray DibToBmpFile(const unsigned char* dib)
{
    const DibInfo s(dib);
    // The file size field is 32-bit too, so the 14-byte file header must still fit on top of the
    // DIB.
    if (!s.ok || s.total + 14 > kMaxDib)
        return {};
    QByteArray file;
    file.resize(qsizetype(14 + s.total));
    auto* p = reinterpret_cast<unsigned char*>(file.data());
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, uint32_t(14 + s.total));
    Put16(p + 6, 0);
    Put16(p + 8, 0);
    // Where the pixels start, counted from the beginning of the file: 14 + 40 + 1024 = 1078 for an
    // 8-bit DIB with a full table.
    Put32(p + 10, uint32_t(14 + s.bitsOffset));
    std::memcpy(p + 14, dib, std::size_t(s.total));
    return file;
}

QImage DibToQImage(const unsigned char* dib)
{
    // Wrapping the DIB as a BMP file in memory leaves depth, table and row order to Qt's own
    // reader. A null image results when either step fails.
    const QByteArray bmp = DibToBmpFile(dib);
    if (bmp.isEmpty())
        return {};
    return QImage::fromData(bmp, "BMP");
}
