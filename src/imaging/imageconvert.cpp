// Depth and palette conversions, the 16-bit window mapping and the colour
// quantisers.
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

// ---- window mapping -------------------------------------------------------------

MCWindowMap MCWindowMap::FromCentreWidth(int32_t centre, int32_t width)
{
    // Half the width rounded down.
    const int64_t w = width;
    // Integer division truncates toward zero, so negative widths need their own branch to round
    // down: -3 gives -2. Working in 64 bits keeps the negation and the sums below from
    // overflowing.
    const int64_t half = w >= 0 ? w / 2 : -((-w + 1) / 2);
    MCWindowMap m;
    // Centre 127 and width 256 give half 128, hence low 0 and high 255. The span high - low is 2 *
    // half - 1, which is odd and so never zero for a window made here.
    m.low = int64_t(centre) - half + 1;
    m.high = int64_t(centre) + half;
    return m;
}

// Maps low to 0 and high to 255 along a straight line and rounds to the nearest grey. Widths below
// 2 make the span negative and reverse the direction: centre 10 with width 1 gives low 11 and high
// 10, so 10 maps to 255 and 11 to 0.
uint8_t MCWindowMap::Map(int32_t v) const
{
    const float d = float(int64_t(v) - low);
    const float span = float(high - low);
    const float t = d / span * 255.0f;
    const double r = std::trunc(double(t) + 0.5);
    // Both limits are tested before the cast, because values far outside the window give results
    // that do not fit a byte.
    if (!(r > 0.0))   // also NaN
        return 0;
    return r >= 255.0 ? 255 : uint8_t(r);
}

// The table must hold 65536 bytes, one for each 16-bit word. The min and max are needed because
// low exceeds high for widths below 2: centre 10 with width 1 passes the bounds 9 and 12.
void MCWindowMap::FillTable16(bool isSigned, uint8_t* table) const
{
    // The mapping is monotonic and saturates outside [low, high].
    FillWordTable16(table, isSigned, std::min(low, high) - 1, std::max(low, high) + 1,
                    [this](int64_t v) { return Map(int32_t(v)); });
}

namespace {

// Maps every pixel of a 16-bit grey block through its own window, calling
// put(i, mapped) in pixel order. Large images go through a table of all words.
template <typename Put>
bool MapGray16(const MCImageBlock* block, const MCBlockView& v, Put put)
{
    const MCWindowMap m =
        MCWindowMap::FromCentreWidth(GetBlockField<int32_t>(block, MCBlockOffset::WindowCenter),
                                     GetBlockField<int32_t>(block, MCBlockOffset::WindowWidth));
    // Filling 65536 table entries only pays off for larger images, so smaller ones compute each
    // pixel directly. The table is indexed by the raw word, as the sign was already taken into
    // account when it was filled; the direct path passes the sample value instead.
    if (v.count >= 16384) {
        std::vector<uint8_t> table;
        try {
            table.resize(65536);
        } catch (const std::bad_alloc&) {
            // The allocation comes before the first put, so a false result means that no pixel was
            // delivered.
            return false;
        }
        m.FillTable16(v.isSigned, table.data());
        for (uint64_t i = 0; i < v.count; ++i)
            put(i, table[v.Index16(i)]);
    } else {
        for (uint64_t i = 0; i < v.count; ++i)
            put(i, m.Map(v.Sample16(i)));
    }
    return true;
}

// The same, writing one byte per pixel into out.
bool MapGray16Bytes(const MCImageBlock* block, const MCBlockView& v, unsigned char* out)
{
    // This limit matches the one in MapGray16, so the delegated call takes its direct path, which
    // allocates no table and returns true. Change the two limits together.
    if (v.count < 16384)
        return MapGray16(block, v, [out](uint64_t i, uint8_t g) { out[i] = g; });
    const MCWindowMap m =
        MCWindowMap::FromCentreWidth(GetBlockField<int32_t>(block, MCBlockOffset::WindowCenter),
                                     GetBlockField<int32_t>(block, MCBlockOffset::WindowWidth));
    std::vector<uint8_t> table;
    try {
        table.resize(65536);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m.FillTable16(v.isSigned, table.data());
    // Converts the whole run in one call instead of one callback per pixel; this is the reason for
    // having a separate byte version.
    LookupWords16(v.pixels, v.count, table.data(), out);
    return true;
}

void SetWindow(MCImageBlock* b, int32_t centre, int32_t width)
{
    SetBlockField<int32_t>(b, MCBlockOffset::WindowCenter, centre);
    SetBlockField<int32_t>(b, MCBlockOffset::WindowWidth, width);
}

// Stores the limits as given without looking at the pixels. The callers pass 0 and 255, the bounds
// of a luminance byte, not the values actually present.
void SetRange(MCImageBlock* b, int32_t mn, int32_t mx)
{
    SetBlockField<int32_t>(b, MCBlockOffset::Minimum, mn);
    SetBlockField<int32_t>(b, MCBlockOffset::Maximum, mx);
}

// A 16-bit block with a 256-entry palette area after the header: NewGray16Block
// enlarged by 1024 bytes (zeroed), kind 3, entry count 256.
MCImageBlock* NewPalette16Block256(uint32_t width, uint32_t height)
{
    uint32_t pixelBytes = 0;
    if (!ImageBlockPixelBytes(width, height, 16, pixelBytes))
        return nullptr;
    // This header size already includes the palette area, so the pixels start after the 256
    // entries of 4 bytes.
    MCImageBlock* b = AllocImageBlock(kImageBlock8HeaderBytes, pixelBytes);
    if (!b)
        return nullptr;
    MCImageHeader h;
    h.width = width;
    h.height = height;
    h.bitsPerPixel = 16;
    h.kind = MCImageKindPalette16;
    h.pixelBytes = pixelBytes;
    // Must agree with the palette space allocated above.
    h.paletteEntries = 256;
    h.Write(b);
    return b;
}

}  // namespace

// ---- converters from 8 bits ---------------------------------------------------------

MCImageBlock* Gray8ToGray16Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    // Each converter accepts just its own source depth and returns null for others, so the pixel
    // loops can rely on a fixed pixel size.
    if (v.bits != 8)
        return nullptr;
    MCImageBlock* r = NewGray16Block(v.width, v.height, 0);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    // Luminance is worked out once per palette entry, then looked up per pixel. The result holds
    // grey values rather than indexes, so the palette is no longer needed.
    uint16_t lum[256];
    for (int i = 0; i < 256; ++i)
        lum[i] = Luminance(v.palette[4 * i], v.palette[4 * i + 1], v.palette[4 * i + 2]);
    for (uint64_t i = 0; i < v.count; ++i)
        Store16(out, i, lum[v.pixels[i]]);
    // This window runs from 0 to 255, so mapping the result back to 8 bits returns the same greys:
    // 100 maps to 100.
    SetWindow(r, 127, 256);
    SetRange(r, 0, 255);
    return r;
}

// Widens the indexes without changing them and carries the palette along, so no colour is lost,
// unlike in Gray8ToGray16Block, which reduces to luminance.
MCImageBlock* Gray8ToPalette16Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (v.bits != 8)
        return nullptr;
    // A count of zero means that the source lists no palette entries; the result then gets a full
    // 256-entry grey ramp.
    const uint32_t entries = v.paletteEntries ? v.paletteEntries : 256;
    uint32_t pixelBytes = 0;
    if (!ImageBlockPixelBytes(v.width, v.height, 16, pixelBytes))
        return nullptr;
    // The palette area is sized by the entry count: 16 entries take 64 bytes. The 4ull keeps the
    // product in 64 bits for large counts.
    MCImageBlock* r = AllocImageBlock(kImageBlockHeaderBytes + 4ull * entries, pixelBytes);
    if (!r)
        return nullptr;
    MCImageHeader h;
    h.width = v.width;
    h.height = v.height;
    h.bitsPerPixel = 16;
    h.kind = MCImageKindPalette16;
    h.pixelBytes = pixelBytes;
    h.paletteEntries = entries;
    h.windowCenter = GetBlockField<int32_t>(block, MCBlockOffset::WindowCenter);
    h.windowWidth = GetBlockField<int32_t>(block, MCBlockOffset::WindowWidth);
    h.Write(r);
    unsigned char* pal = BlockBytes(r) + kImageBlockHeaderBytes;
    // The copy is capped at 256 entries, or 1024 bytes, even when the header states a larger
    // count.
    if (v.paletteEntries)
        std::memcpy(pal, v.palette, 4 * std::min<uint32_t>(entries, 256));
    else
        WriteGreyRampPalette(pal);
    unsigned char* out = GetImageBlockPixels(r);
    for (uint64_t i = 0; i < v.count; ++i)
        Store16(out, i, v.pixels[i]);
    return r;
}

MCImageBlock* Gray8ToRGB24Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (v.bits != 8)
        return nullptr;
    MCImageBlock* r = NewRGB24Block(v.width, v.height);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    for (uint64_t i = 0; i < v.count; ++i) {
        // Palette entries are 4 bytes apart, but only the first three bytes go into a 24-bit
        // pixel.
        const unsigned char* e = v.palette + 4 * v.pixels[i];
        out[3 * i] = e[0];
        out[3 * i + 1] = e[1];
        out[3 * i + 2] = e[2];
    }
    UpdateImageBlockRange(r);
    return r;
}

MCImageBlock* Gray8ToRGB32Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (v.bits != 8)
        return nullptr;
    MCImageBlock* r = NewRGB32Block(v.width, v.height);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    // Copies whole palette entries, so the fourth byte of each entry ends up in the pixel as well.
    for (uint64_t i = 0; i < v.count; ++i)
        std::memcpy(out + 4 * i, v.palette + 4 * v.pixels[i], 4);
    UpdateImageBlockRange(r);
    return r;
}

// ---- converters from 16 bits ----------------------------------------------------------

MCImageBlock* MCImage::Gray16ToGray8Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (v.bits != 16)
        return nullptr;
    MCImageBlock* r = NewGray8Block(v.width, v.height);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    // Palette blocks hold indexes, so their greys come from the entry colours. The window applies
    // only to blocks whose words are grey values.
    if (IsPaletteBlock(block)) {
        for (uint64_t i = 0; i < v.count; ++i) {
            const unsigned char* e = v.Entry16(v.Index16(i));
            out[i] = e ? Luminance(e[0], e[1], e[2]) : 0;
        }
    } else if (!MapGray16Bytes(block, v, out)) {
        // The new block still belongs to this function when mapping fails, so it must be released
        // before returning.
        VLFree(r);
        return nullptr;
    }
    // The range is taken from the finished pixels, so this has to follow the loops above.
    UpdateImageBlockRange(r);
    return r;
}

MCImageBlock* MCImage::Gray16ToPalette16Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (v.bits != 16)
        return nullptr;
    // Indexes must not go through the window mapping. A copy is returned, so the caller receives a
    // separate block on either route.
    if (IsPaletteBlock(block))
        return CopyImageBlock(block);
    MCImageBlock* r = NewPalette16Block256(v.width, v.height);
    if (!r)
        return nullptr;
    // With a ramp as palette, the mapped grey serves as its own index: grey 90 is stored as word
    // 90 and looked up in entry 90.
    WriteGreyRampPalette(BlockBytes(r) + kImageBlockHeaderBytes);
    unsigned char* out = GetImageBlockPixels(r);
    if (!MapGray16(block, v, [out](uint64_t i, uint8_t g) { Store16(out, i, g); })) {
        VLFree(r);
        return nullptr;
    }
    UpdateImageBlockRange(r);
    return r;
}

static MCImageBlock* Gray16ToRGB(const MCImageBlock* block, unsigned outBits)
{
    const MCBlockView v(block);
    if (v.bits != 16)
        return nullptr;
    // Any outBits other than 24 selects a 32-bit block, while the step below comes from outBits
    // itself, so only 24 and 32 are valid.
    MCImageBlock* r = outBits == 24 ? NewRGB24Block(v.width, v.height)
                                    : NewRGB32Block(v.width, v.height);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    const unsigned step = outBits / 8;
    if (MCImage::IsPaletteBlock(block)) {
        for (uint64_t i = 0; i < v.count; ++i) {
            const unsigned char* e = v.Entry16(v.Index16(i));
            unsigned char* o = out + step * i;
            // A missing palette entry gives black. For 32-bit output the fourth byte is not
            // written on either route and stays as NewRGB32Block left it.
            o[0] = e ? e[0] : 0;
            o[1] = e ? e[1] : 0;
            o[2] = e ? e[2] : 0;
        }
    } else if (!MapGray16(block, v, [out, step](uint64_t i, uint8_t g) {
                   unsigned char* o = out + step * i;
                   o[0] = o[1] = o[2] = g;
               })) {
        VLFree(r);
        return nullptr;
    }
    UpdateImageBlockRange(r);
    return r;
}

MCImageBlock* MCImage::Gray16ToRGB24Block(const MCImageBlock* block) { return Gray16ToRGB(block, 24); }
MCImageBlock* MCImage::Gray16ToRGB32Block(const MCImageBlock* block) { return Gray16ToRGB(block, 32); }

// ---- converters from 24 and 32 bits ------------------------------------------------------

static MCImageBlock* RGBToGray16(const MCImageBlock* block, unsigned bits)
{
    const MCBlockView v(block);
    // The caller names the depth it expects, so a 32-bit block handed to the 24-bit entry point
    // gives null instead of being read with the wrong step.
    if (v.bits != bits)
        return nullptr;
    MCImageBlock* r = NewGray16Block(v.width, v.height, 0);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    const unsigned step = bits / 8;
    for (uint64_t i = 0; i < v.count; ++i) {
        const unsigned char* p = v.pixels + step * i;
        Store16(out, i, Luminance(p[0], p[1], p[2]));
    }
    // As in Gray8ToGray16Block, the window leaves the greys 0 to 255 unchanged when they are
    // mapped back to 8 bits.
    SetWindow(r, 127, 256);
    SetRange(r, 0, 255);
    return r;
}

MCImageBlock* RGB24ToGray16Block(const MCImageBlock* block) { return RGBToGray16(block, 24); }
MCImageBlock* RGB32ToGray16Block(const MCImageBlock* block) { return RGBToGray16(block, 32); }

MCImageBlock* RGB24ToRGB32Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (v.bits != 24)
        return nullptr;
    MCImageBlock* r = NewRGB32Block(v.width, v.height);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    // Only three of the four output bytes are written; the fourth stays as the new block had it.
    for (uint64_t i = 0; i < v.count; ++i) {
        out[4 * i] = v.pixels[3 * i];
        out[4 * i + 1] = v.pixels[3 * i + 1];
        out[4 * i + 2] = v.pixels[3 * i + 2];
    }
    UpdateImageBlockRange(r);
    return r;
}

MCImageBlock* RGB32ToRGB24Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (v.bits != 32)
        return nullptr;
    MCImageBlock* r = NewRGB24Block(v.width, v.height);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    // The fourth source byte is dropped, so going to 24 bits and back does not restore it.
    for (uint64_t i = 0; i < v.count; ++i) {
        out[3 * i] = v.pixels[4 * i];
        out[3 * i + 1] = v.pixels[4 * i + 1];
        out[3 * i + 2] = v.pixels[4 * i + 2];
    }
    UpdateImageBlockRange(r);
    return r;
}

MCImageBlock* MCImage::ToGray8Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    switch (v.bits) {
    // The indexes stay as they are and only a colour palette is replaced by the ramp. Index 7
    // becomes grey 7 whatever its colour was; RemoveColour in grayscale.cpp weighs the colours
    // instead.
    case 8: {
        MCImageBlock* r = CopyImageBlock(block);
        if (r && HasColorPalette8(block))
            WriteGreyRampPalette(BlockBytes(r) + kImageBlockHeaderBytes);
        return r;
    }
    // The depth does not change here: 16-bit input comes back as a 16-bit copy.
    case 16: return CopyImageBlock(block);
    case 24:
    case 32: {
        MCImageBlock* r = NewGray8Block(v.width, v.height);
        if (!r)
            return nullptr;
        unsigned char* out = GetImageBlockPixels(r);
        const unsigned step = v.bits / 8;
        for (uint64_t i = 0; i < v.count; ++i) {
            const unsigned char* p = v.pixels + step * i;
            out[i] = Luminance(p[0], p[1], p[2]);
        }
        UpdateImageBlockRange(r);
        return r;
    }
    default: return nullptr;
    }
}

// ---- quantisation ------------------------------------------------------------------------

namespace {

// Fills indexes[i] for every pixel of a 24- or 32-bit source and the first entries of
// a palette (4 bytes each; the fourth byte is not written). False when memory runs out.
// A private presence map stands in for the shared luminance table, so quantising
// never disturbs other threads reading that table.
template <typename PutIndex>
bool Quantize(const MCBlockView& v, unsigned char* palette, PutIndex put)
{
    // Anything but 24 is read as 4 bytes per pixel, so callers must rule out other depths first.
    const unsigned step = v.bits == 24 ? 3 : 4;
    // Packs the first byte highest, so sorting the packed values orders colours by first, then
    // second, then third channel.
    auto colourAt = [&](uint64_t i) {
        const unsigned char* p = v.pixels + step * i;
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    try {
        // 2^18 words of 64 bits cover all 2^24 colours and take 2 MiB. The upper 18 bits of a
        // colour choose the word and the lower 6 the bit: colour 255 is bit 63 of word 3.
        std::vector<uint64_t> seen(uint64_t(1) << 18, 0);   // one bit per 24-bit colour
        std::vector<uint32_t> colours;
        colours.reserve(257);
        // The scan stops at the 257th distinct colour, which is enough to know that an exact
        // palette cannot work. That is also why 257 slots are reserved.
        for (uint64_t i = 0; i < v.count && colours.size() <= 256; ++i) {
            const uint32_t c = colourAt(i);
            uint64_t& word = seen[c >> 6];
            const uint64_t bit = uint64_t(1) << (c & 63);
            if (!(word & bit)) {
                word |= bit;
                colours.push_back(c);
            }
        }
        // Here the scan reached the last pixel, so the list holds each colour of the image and the
        // result is exact. It must be sorted for the binary search below.
        if (colours.size() <= 256) {
            std::sort(colours.begin(), colours.end());
            for (std::size_t k = 0; k < colours.size(); ++k) {
                palette[4 * k] = uint8_t(colours[k] >> 16);
                palette[4 * k + 1] = uint8_t(colours[k] >> 8);
                palette[4 * k + 2] = uint8_t(colours[k]);
            }
            // No 24-bit colour can equal this value, so the first pixel always triggers a search.
            // After that, runs of one colour reuse the last index.
            uint32_t last = 0xFFFFFFFFu;
            uint16_t lastIndex = 0;
            for (uint64_t i = 0; i < v.count; ++i) {
                const uint32_t c = colourAt(i);
                if (c != last) {
                    last = c;
                    lastIndex = uint16_t(std::lower_bound(colours.begin(), colours.end(), c) -
                                         colours.begin());
                }
                put(i, lastIndex);
            }
            return true;
        }

        // Histogram palette over 4096 bins of 4 bits per channel.
        std::vector<int64_t> counts(4096, 0);
        // Drops the low 4 bits of each channel: (200, 100, 50) gives 12, 6 and 3, hence bin 12 *
        // 256 + 6 * 16 + 3 = 3171.
        auto binOf = [&](uint64_t i) {
            const unsigned char* p = v.pixels + step * i;
            return (unsigned(p[0]) / 16) * 256 + (unsigned(p[1]) / 16) * 16 + unsigned(p[2]) / 16;
        };
        for (uint64_t i = 0; i < v.count; ++i)
            ++counts[binOf(i)];
        // Listing the occupied bins once, in ascending order, spares the 256 selection rounds
        // below from visiting empty ones.
        std::vector<unsigned> listed;
        for (unsigned b = 0; b < 4096; ++b)
            if (counts[b])
                listed.push_back(b);
        unsigned picks[256];
        for (int k = 0; k < 256; ++k) {
            int64_t best = 0;
            unsigned pick = 0;
            bool found = false;
            for (unsigned b : listed) {
                // The strict comparison gives ties to the lowest bin, which keeps the palette the
                // same from run to run.
                if (counts[b] > best) {
                    best = counts[b];
                    pick = b;
                    found = true;
                }
            }
            // Negating the count marks the bin as taken: it can no longer exceed best, which
            // starts at 0.
            if (found)
                counts[pick] = -counts[pick];
            // More than 256 colours can still share fewer than 256 bins. The spare slots then all
            // become bin 0, which is black.
            picks[k] = found ? pick : 0;
        }
        // Puts the palette in bin order instead of order of frequency. The indexes assigned below
        // refer to this order, so the sort has to come first.
        std::sort(picks, picks + 256);
        for (int k = 0; k < 256; ++k) {
            // Each entry is the lower edge of its bin: bin 3171 becomes (192, 96, 48). No channel
            // exceeds 240, so white comes out as 240 on this route.
            palette[4 * k] = uint8_t(16 * (picks[k] / 256));
            palette[4 * k + 1] = uint8_t(16 * ((picks[k] / 16) % 16));
            palette[4 * k + 2] = uint8_t(16 * (picks[k] % 16));
        }
        std::vector<uint8_t> assigned(4096, 0);
        // The nearest entry is found once per occupied bin, not per pixel. Distance is the sum of
        // channel differences in 4-bit steps, at most 45, so a picked bin finds itself at distance
        // 0.
        for (unsigned b : listed) {
            const int br = int(b / 256), bg = int((b / 16) % 16), bb = int(b % 16);
            int bestDist = 1 << 30;
            int bestK = 0;
            for (int k = 0; k < 256; ++k) {
                const int pr = int(picks[k] / 256), pg = int((picks[k] / 16) % 16),
                          pb = int(picks[k] % 16);
                const int d = std::abs(br - pr) + std::abs(bg - pg) + std::abs(bb - pb);
                // Among equally near entries the first wins, so repeated black entries resolve to
                // the lowest of them.
                if (d < bestDist) {
                    bestDist = d;
                    bestK = k;
                }
            }
            assigned[b] = uint8_t(bestK);
        }
        for (uint64_t i = 0; i < v.count; ++i)
            put(i, assigned[binOf(i)]);
        return true;
    } catch (const std::bad_alloc&) {
        // The allocations in both routes come before their put loops, so no index has been
        // delivered at this point. The palette may already be written, and the callers discard the
        // whole block.
        return false;
    }
}

}  // namespace

MCImageBlock* QuantizeToPalette8Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    // Only 3- and 4-byte pixels are read; any other depth would be read past its end.
    if (v.bits != 24 && v.bits != 32)
        return nullptr;
    MCImageBlock* r = NewGray8Block(v.width, v.height);
    if (!r)
        return nullptr;
    // The block is created as grey but will hold indexes into chosen colours, so its kind must say
    // so. Palette entries beyond those Quantize writes stay as NewGray8Block left them.
    SetBlockField<int32_t>(r, MCBlockOffset::Kind, MCImageKindPalette8);
    unsigned char* out = GetImageBlockPixels(r);
    // Quantize builds at most 256 entries, so narrowing the index to a byte loses nothing.
    if (!Quantize(v, BlockBytes(r) + kImageBlockHeaderBytes,
                  [out](uint64_t i, uint16_t k) { out[i] = uint8_t(k); })) {
        VLFree(r);
        return nullptr;
    }
    UpdateImageBlockRange(r);
    return r;
}

MCImageBlock* QuantizeToPalette16Block(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (v.bits != 24 && v.bits != 32)
        return nullptr;
    // Indexes are stored as words, but the palette still has 256 entries, so the colours match
    // those of the 8-bit version.
    MCImageBlock* r = NewPalette16Block256(v.width, v.height);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    if (!Quantize(v, BlockBytes(r) + kImageBlockHeaderBytes,
                  [out](uint64_t i, uint16_t k) { Store16(out, i, k); })) {
        VLFree(r);
        return nullptr;
    }
    UpdateImageBlockRange(r);
    return r;
}

// ---- palette routes ------------------------------------------------------------------------

MCImageBlock* MCImage::MakeIndexedWithPalette(const MCImageBlock* block, const uint8_t* palette)
{
    // The palette must supply 1024 bytes, 256 entries of 4, since the copy below reads that much
    // without a count.
    if (!block || !palette)
        return nullptr;
    MCImageBlock* r = nullptr;
    switch (GetBlockField<uint8_t>(block, MCBlockOffset::Bits)) {
    case 8: r = CopyImageBlock(block); break;
    case 16: r = Gray16ToGray8Block(block); break;
    case 24:
    // The quantiser's own palette is overwritten below. The indexes then pick colours from the
    // given palette by position, not by likeness to the original pixels.
    case 32: r = QuantizeToPalette8Block(block); break;
    default: return nullptr;
    }
    if (r)
        std::memcpy(BlockBytes(r) + kImageBlockHeaderBytes, palette, 1024);
    return r;
}

MCImageBlock* MCImage::ToPalette16Block(const MCImageBlock* block)
{
    // The depth is read straight from the header below, so a null block has to be turned away
    // first.
    if (!block)
        return nullptr;
    switch (GetBlockField<uint8_t>(block, MCBlockOffset::Bits)) {
    case 8: return Gray8ToPalette16Block(block);
    case 16: return IsPaletteBlock(block) ? CopyImageBlock(block) : Gray16ToPalette16Block(block);
    case 24:
    case 32: return QuantizeToPalette16Block(block);
    default: return nullptr;
    }
}

// ---- image-level methods ----------------------------------------------------------------------

uint32_t MCImage::ConvertTo8Bit()
{
    switch (GetBitsPerPixel()) {
    // The image already has the wanted depth, so its size is returned and no new block is made.
    // Zero is the answer for an unsupported depth.
    case 8: return m_nBlockSize;
    case 16: return AdoptIfMade(Gray16ToGray8Block(m_pBlock));
    // No caller brings 24-bit images here; they keep their colours through a palette.
    case 24:
    case 32: return AdoptIfMade(QuantizeToPalette8Block(m_pBlock));
    default: return 0;
    }
}

uint32_t MCImage::ConvertTo16Bit()
{
    switch (GetBitsPerPixel()) {
    case 8: return AdoptIfMade(Gray8ToGray16Block(m_pBlock));
    // Only the depth is tested, so a 16-bit palette image also stays as it is and keeps its
    // indexes.
    case 16: return m_nBlockSize;
    case 24: return AdoptIfMade(RGB24ToGray16Block(m_pBlock));
    case 32: return AdoptIfMade(RGB32ToGray16Block(m_pBlock));
    default: return 0;
    }
}

uint32_t MCImage::ConvertTo24Bit()
{
    switch (GetBitsPerPixel()) {
    case 8: return AdoptIfMade(Gray8ToRGB24Block(m_pBlock));
    case 16: return AdoptIfMade(Gray16ToRGB24Block(m_pBlock));
    case 24: return m_nBlockSize;
    // Only a 32-bit image loses data here, namely its fourth byte; 8-bit images have their palette
    // colours written out per pixel.
    case 32: return AdoptIfMade(RGB32ToRGB24Block(m_pBlock));
    default: return 0;
    }
}

uint32_t MCImage::ConvertTo32Bit()
{
    switch (GetBitsPerPixel()) {
    case 8: return AdoptIfMade(Gray8ToRGB32Block(m_pBlock));
    case 16: return AdoptIfMade(Gray16ToRGB32Block(m_pBlock));
    case 24: return AdoptIfMade(RGB24ToRGB32Block(m_pBlock));
    case 32: return m_nBlockSize;
    default: return 0;
    }
}

uint32_t MCImage::ConvertToGray8()
{
    switch (GetBitsPerPixel()) {
    case 8:
    case 16:
    case 24:
    // 8-bit and 16-bit images are replaced by a block of the same depth, because ToGray8Block
    // copies those instead of converting them.
    case 32: return AdoptIfMade(ToGray8Block(m_pBlock));
    default: return 0;
    }
}

uint32_t MCImage::ConvertToPaletteColor()
{
    if (!m_pBlock)
        return 0;
    switch (GetBitsPerPixel()) {
    // An 8-bit image is already indexed, so a plain copy is adopted and its palette stays.
    case 8: return AdoptIfMade(CopyImageBlock(m_pBlock));
    case 16: return AdoptIfMade(ToPalette16Block(m_pBlock));
    // 24-bit and 32-bit images become 8-bit indexed here, whereas ToPalette16Block would give
    // 16-bit indexes. The quantiser returns null for any other depth.
    default: return AdoptIfMade(QuantizeToPalette8Block(m_pBlock));
    }
}

bool MCImage::ApplyPalette(const uint8_t* palette)
{
    // Without a palette nothing is changed; the result only tells whether there is an image.
    if (!palette)
        return m_pBlock != nullptr;
    // The old block goes whatever the outcome: a failed install leaves no pixels.
    MCImageBlock* r = MakeIndexedWithPalette(m_pBlock, palette);
    // The new block is made from m_pBlock, so it must be finished before the old one is replaced.
    // A null result is passed on too, which is why AdoptIfMade is not used here.
    AdoptBlock(r);
    return m_pBlock != nullptr;
}
