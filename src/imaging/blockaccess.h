#pragma once
// Internal helpers of the block workers: the facts of a source block read once.
#include "imaging/mcimage.h"

#include <cstring>

struct MCBlockView {
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bits = 0;
    int32_t kind = 0;
    bool isSigned = false;
    uint32_t paletteEntries = 0;
    const unsigned char* palette = nullptr;   // first entry, or null
    const unsigned char* pixels = nullptr;
    uint64_t count = 0;                       // width x height

    explicit MCBlockView(const MCImageBlock* b)
    {
        if (!b)
            return;
        width = GetBlockField<uint32_t>(b, MCBlockOffset::Width);
        height = GetBlockField<uint32_t>(b, MCBlockOffset::Height);
        bits = GetBlockField<uint8_t>(b, MCBlockOffset::Bits);
        kind = GetBlockField<int32_t>(b, MCBlockOffset::Kind);
        isSigned = GetBlockField<uint8_t>(b, MCBlockOffset::Signed) != 0;
        paletteEntries = GetBlockField<uint32_t>(b, MCBlockOffset::PaletteEntries);
        palette = GetImageBlockPalette(b);
        pixels = GetImageBlockPixels(b);
        count = uint64_t(width) * height;
    }

    int32_t Sample16(uint64_t i) const
    {
        if (isSigned) {
            int16_t v;
            std::memcpy(&v, pixels + 2 * i, 2);
            return v;
        }
        uint16_t v;
        std::memcpy(&v, pixels + 2 * i, 2);
        return v;
    }
    uint16_t Index16(uint64_t i) const
    {
        uint16_t v;
        std::memcpy(&v, pixels + 2 * i, 2);
        return v;
    }
    // Palette entry of a 16-bit palette index: at or past the count, the last entry;
    // null when the block has no entries.
    const unsigned char* Entry16(uint32_t index) const
    {
        if (!paletteEntries || !palette)
            return nullptr;
        if (index >= paletteEntries)
            index = paletteEntries - 1;
        return palette + 4ull * index;
    }
};

inline void Store16(unsigned char* p, uint64_t i, uint16_t v) { std::memcpy(p + 2 * i, &v, 2); }

inline void WriteGreyRampPalette(unsigned char* palette)
{
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = uint8_t(i);
        palette[4 * i + 3] = 0;
    }
}

// dst[i] = table[word i of src] for n little-endian 16-bit words; four at a time.
inline void LookupWords16(const unsigned char* src, uint64_t n, const uint8_t* table,
                          unsigned char* dst)
{
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t w;
        std::memcpy(&w, src + 2 * i, 8);
        const uint32_t o = uint32_t(table[w & 0xFFFF]) | (uint32_t(table[(w >> 16) & 0xFFFF]) << 8) |
                           (uint32_t(table[(w >> 32) & 0xFFFF]) << 16) |
                           (uint32_t(table[w >> 48]) << 24);
        std::memcpy(dst + i, &o, 4);
    }
    for (; i < n; ++i) {
        uint16_t w;
        std::memcpy(&w, src + 2 * i, 2);
        dst[i] = table[w];
    }
}

// Fills a table indexed by 16-bit stored words (read signed or unsigned) with the
// values of a monotonic mapping that is constant below `from` and above `to`:
// only [from, to] is computed, the two ends are repeated by memset.
template <typename F>
void FillWordTable16(uint8_t* table, bool isSigned, int64_t from, int64_t to, F f)
{
    const int64_t dmin = isSigned ? -32768 : 0;
    const int64_t dmax = isSigned ? 32767 : 65535;
    from = from < dmin ? dmin : from > dmax ? dmax : from;
    to = to < dmin ? dmin : to > dmax ? dmax : to;
    if (to < from)
        to = from;
    // Values a..b (inclusive) to their slots: negative values sit at 65536 + v.
    auto fill = [table](int64_t a, int64_t b, uint8_t value) {
        if (a > b)
            return;
        if (a < 0 && b >= 0) {
            std::memset(table + 65536 + a, value, std::size_t(-a));
            std::memset(table, value, std::size_t(b + 1));
        } else if (a < 0) {
            std::memset(table + 65536 + a, value, std::size_t(b - a + 1));
        } else {
            std::memset(table + a, value, std::size_t(b - a + 1));
        }
    };
    fill(dmin, from - 1, f(from));
    fill(to + 1, dmax, f(to));
    for (int64_t v = from; v <= to; ++v)
        table[uint16_t(v & 0xFFFF)] = f(v);
}
