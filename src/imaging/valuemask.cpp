// Candidate masks from pixel values and colours, and the extremes inside a selection.
#include "frame/region.h"
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The depths the pixel readers below can decode; callers test this before they touch a pixel.
bool KnownDepth(unsigned bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Luminance of the extremes: single precision, truncated, at most 255.
inline int32_t LumaF(unsigned r, unsigned g, unsigned b)
{
    // The added half turns the truncation into rounding: pure green 255 gives 149.685 + 0.5 and so
    // 150, not 149.
    const float l = 0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b) + 0.5f;
    return std::min<int32_t>(int32_t(l), 255);
}

// The compared channels of a pixel: the palette colour of an 8-bit pixel, bytes
// 0..2 of a colour pixel, the stored value of a 16-bit pixel. Returns the count.
inline unsigned ChannelsOf(const MCBlockView& v, uint64_t i, int32_t out[3])
{
    switch (v.bits) {
    case 8: {
        // Palette entries are four bytes apart, and the fourth takes no part in the comparison.
        const unsigned char* e = v.palette + 4 * v.pixels[i];
        out[0] = e[0], out[1] = e[1], out[2] = e[2];
        return 3;
    }
    // Only out[0] is set here, so callers must go by the returned count and not read the other
    // two.
    case 16: out[0] = v.Sample16(i); return 1;
    default: {
        const unsigned char* p = v.pixels + i * (v.bits / 8);
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
        return 3;
    }
    }
}

// A box of inclusive bounds, one pair for each of the first n channels. If any lo lies above its
// hi, the box holds nothing.
struct Range {
    int32_t lo[3], hi[3];
    unsigned n;
    bool Holds(const int32_t c[3]) const
    {
        for (unsigned k = 0; k < n; ++k)
            if (c[k] < lo[k] || c[k] > hi[k])
                return false;
        return true;
    }
};

// Tests every pixel of the image, in row order, wherever it lies: matches need not touch the seed
// or the selection.
uint8_t* MaskOfRange(const MCBlockView& v, const Range& r)
{
    // Zeroed memory means only matches need writing. An empty image still asks for one byte, so
    // that null stands for a failed allocation alone.
    auto* mask = static_cast<uint8_t*>(VLAllocZero(std::size_t(v.count ? v.count : 1)));
    if (!mask)
        return nullptr;
    int32_t c[3];
    for (uint64_t i = 0; i < v.count; ++i) {
        ChannelsOf(v, i, c);
        if (r.Holds(c))
            mask[i] = 255;
    }
    return mask;
}

// One scan serves both extremes, with the direction fixed at compile time. Grey pixels count by
// value, colour ones by luminance.
template <bool Max>
int32_t Extreme(const MCImageBlock* block, const MCRegion* region)
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return 0;
    // A region without points, or one whose pixelCount fills its width times height, does not
    // restrict: the whole image is scanned and the Contains call for each pixel is saved.
    const bool restrict = region && region->pointCount != 0 &&
                          int64_t(region->pixelCount) != int64_t(region->width) * region->height;
    const bool colour8 = v.bits == 8 && MCImage::IsColor(block);
    const int32_t minimum = GetBlockField<int32_t>(block, MCBlockOffset::Minimum);
    // If the region selects no pixel, this start value is returned as it is: 32767 for the
    // minimum, -32768 for the maximum.
    int32_t best = Max ? -32768 : 32767;
    for (uint32_t y = 0; y < v.height; ++y) {
        for (uint32_t x = 0; x < v.width; ++x) {
            if (restrict && !region->Contains(int32_t(x), int32_t(y)))
                continue;
            const uint64_t i = uint64_t(y) * v.width + x;
            int32_t value;
            switch (v.bits) {
            case 8:
                if (colour8) {
                    const unsigned char* e = v.palette + 4 * v.pixels[i];
                    value = LumaF(e[0], e[1], e[2]);
                } else {
                    value = v.pixels[i];
                }
                break;
            // Samples below the block's Minimum field count as that minimum, for both extremes:
            // with Minimum at 0, a sample of -2000 enters as 0.
            case 16: value = std::max(v.Sample16(i), minimum); break;
            default: {
                const unsigned char* p = v.pixels + i * (v.bits / 8);
                value = LumaF(p[0], p[1], p[2]);
                break;
            }
            }
            best = Max ? std::max(best, value) : std::min(best, value);
        }
    }
    return best;
}

}  // namespace

int32_t MCImage::GetMinInRegion(const MCImageBlock* block, const MCRegion* region) const
{
    return Extreme<false>(block, region);
}

int32_t MCImage::GetMaxInRegion(const MCImageBlock* block, const MCRegion* region) const
{
    return Extreme<true>(block, region);
}

// Marks all pixels whose channels each lie within tolerance of those at (x, y). A negative
// tolerance puts lo above hi, so the mask comes back all zero.
uint8_t* BuildToleranceMask(const MCImageBlock* block, int32_t x, int32_t y, int32_t tolerance)
{
    const MCBlockView v(block);
    // The unsigned casts let one comparison catch both ends: an x of -1 becomes 4294967295 and
    // fails the width test.
    if (!block || !KnownDepth(v.bits) || uint32_t(x) >= v.width || uint32_t(y) >= v.height)
        return nullptr;
    int32_t seed[3];
    Range r;
    r.n = ChannelsOf(v, uint64_t(uint32_t(y)) * v.width + uint32_t(x), seed);
    for (unsigned k = 0; k < r.n; ++k) {
        // Worked in 64 bits, as a large tolerance could overflow 32. A byte channel of 250 with
        // tolerance 10 gives 240..260, cut to 240..255; a 16-bit sample of -5 gives -15..5.
        int64_t lo = int64_t(seed[k]) - tolerance, hi = int64_t(seed[k]) + tolerance;
        if (v.bits != 16) {
            lo = std::clamp<int64_t>(lo, 0, 255);
            hi = std::clamp<int64_t>(hi, 0, 255);
        }
        r.lo[k] = int32_t(std::clamp<int64_t>(lo, INT32_MIN, INT32_MAX));
        r.hi[k] = int32_t(std::clamp<int64_t>(hi, INT32_MIN, INT32_MAX));
    }
    return MaskOfRange(v, r);
}

// Takes the smallest and largest value of each channel over the selection, then marks every pixel
// of the image inside those bounds. The seed it reports is the point BuildSmartSimilarMask
// measures its reference spread at.
uint8_t* MCImage::BuildSimilarMask(const MCImageBlock* block, const MCRegion* region, uint32_t& seedX,
                                   uint32_t& seedY) const
{
    // Stays at this value when no pixel is selected; BuildSmartSimilarMask tests for it before
    // using the seed.
    seedX = seedY = 0xFFFFFFFFu;
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return nullptr;
    Range r;
    r.n = v.bits == 16 ? 1 : 3;
    // The bounds start crossed over, so the first selected pixel can pull both to its own value.
    // For byte channels with nothing selected, 255..0 holds no pixel and the mask stays zero.
    for (unsigned k = 0; k < 3; ++k) {
        r.lo[k] = v.bits == 16 ? GetBlockField<int32_t>(block, MCBlockOffset::Maximum) : 255;
        r.hi[k] = v.bits == 16 ? GetBlockField<int32_t>(block, MCBlockOffset::Minimum) : 0;
    }
    auto selected = [&](int64_t x, int64_t y) { return !region || region->Contains(int32_t(x), int32_t(y)); };
    bool interior = false;
    int32_t c[3];
    for (uint32_t y = 0; y < v.height; ++y) {
        for (uint32_t x = 0; x < v.width; ++x) {
            if (!selected(x, y))
                continue;
            // Each selected pixel replaces the seed until one is found whose eight neighbours are
            // selected too. With a region that has no such pixel, the last one scanned remains.
            if (!interior) {
                seedX = x;
                seedY = y;
                // A pixel on the image edge lacks some neighbours and cannot be interior: in a
                // width of 3 only x = 1 passes.
                if (region && x >= 1 && y >= 1 && uint64_t(x) + 2 <= v.width && uint64_t(y) + 2 <= v.height) {
                    bool all = true;
                    for (int dy = -1; dy <= 1 && all; ++dy)
                        for (int dx = -1; dx <= 1 && all; ++dx)
                            all = selected(int64_t(x) + dx, int64_t(y) + dy);
                    interior = all;
                }
            }
            // Runs for every selected pixel, also after the seed is settled, since the bounds need
            // the whole selection.
            ChannelsOf(v, uint64_t(y) * v.width + x, c);
            for (unsigned k = 0; k < r.n; ++k) {
                r.lo[k] = std::min(r.lo[k], c[k]);
                r.hi[k] = std::max(r.hi[k], c[k]);
            }
        }
    }
    return MaskOfRange(v, r);
}

// Narrows the similar mask by texture: a marked pixel is cleared when its surroundings vary more
// than twice as much as those of the seed.
uint8_t* MCImage::BuildSmartSimilarMask(const MCImageBlock* block, const MCRegion* region, uint32_t& seedX,
                                        uint32_t& seedY) const
{
    uint8_t* mask = BuildSimilarMask(block, region, seedX, seedY);
    const MCBlockView v(block);
    // Colour depths of 24 and 32 bits, sides below 9 and an empty selection keep the plain similar
    // mask.
    if (!mask || (v.bits != 8 && v.bits != 16) || v.width < 9 || v.height < 9 || seedX == 0xFFFFFFFFu)
        return mask;
    auto window = [](int64_t x, int64_t y) {
        return MCImageRect{int32_t(x - 4), int32_t(y - 4), int32_t(x + 4), int32_t(y + 4)};
    };
    const double e = RectangleStdDev(block, window(seedX, seedY));
    // Only pixels with four neighbours on every side are examined, so the window stays inside the
    // image; the border keeps its marks from the similar mask.
    for (uint32_t y = 4; y + 4 < v.height; ++y) {
        for (uint32_t x = 4; x + 4 < v.width; ++x) {
            uint8_t& m = mask[uint64_t(y) * v.width + x];
            // With a seed deviation of 3, a window at 6 stays and one at 6.1 is cleared. The
            // deviation comes from the block, not the mask, so clearing in place does not affect
            // later pixels.
            if (m && RectangleStdDev(block, window(x, y)) > 2 * e)
                m = 0;
        }
    }
    return mask;
}
