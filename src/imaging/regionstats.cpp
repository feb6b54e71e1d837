// Histograms, means and standard deviations of the pixels inside a selection.
#include "frame/region.h"
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool KnownDepth(unsigned bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Luminance of the means and deviations: single precision, at most 255.
inline double LumaF(unsigned r, unsigned g, unsigned b)
{
    const float l = 0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b) + 0.5f;
    return std::min(std::trunc(double(l)), 255.0);
}

// Luminance of the histograms: double precision.
inline unsigned LumaD(unsigned r, unsigned g, unsigned b)
{
    // LumaF sums the same weights in single precision; a sum close to a whole number may truncate
    // differently there, so the two are not interchangeable.
    const double l = std::trunc(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
    return unsigned(std::min(l, 255.0));
}

bool GreyPalette(const MCBlockView& v)
{
    for (int i = 0; i < 256; ++i) {
        const unsigned char* e = v.palette + 4 * i;
        if (e[0] != e[1] || e[1] != e[2])
            return false;
    }
    return true;
}

// Calls f(pixel index) for every pixel the region counts (every pixel without a region).
template <typename F>
void ForEachCounted(const MCBlockView& v, const MCRegion* region, F f)
{
    // Without a mask it is all or nothing: the answer of Contains for pixel (0, 0) stands for the
    // whole image.
    if (!region || !region->mask) {
        if (region && !region->Contains(0, 0))
            return;   // no mask and a partial selection: nothing counts
        for (uint64_t i = 0; i < v.count; ++i)
            f(i);
        return;
    }
    // Only the overlap of selection and image is visited, since their sizes may differ; a negative
    // region size becomes 0. Mask rows are region->width apart and pixel rows v.width, so each
    // needs its own offset.
    const uint32_t w = std::min<uint32_t>(v.width, uint32_t(std::max(region->width, 0)));
    const uint32_t h = std::min<uint32_t>(v.height, uint32_t(std::max(region->height, 0)));
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* m = region->mask + uint64_t(y) * uint32_t(region->width);
        for (uint32_t x = 0; x < w; ++x)
            if (m[x] == kRegionInside || m[x] == kRegionEdge)
                f(uint64_t(y) * v.width + x);
    }
}

// Calls f(pixel index) over the rectangle clipped to the image.
template <typename F>
void ForEachInRect(const MCBlockView& v, const MCImageRect& r, F f)
{
    // right and bottom are exclusive. A rectangle from -5 to 10 covers columns 0 to 9, and one
    // that is inverted or outside the image visits nothing.
    const int64_t l = std::max<int64_t>(r.left, 0), t = std::max<int64_t>(r.top, 0);
    const int64_t rr = std::min<int64_t>(r.right, v.width), b = std::min<int64_t>(r.bottom, v.height);
    for (int64_t y = t; y < b; ++y)
        for (int64_t x = l; x < rr; ++x)
            f(uint64_t(y) * v.width + uint64_t(x));
}

// Mean and population deviation over the pixels visited by `each`.
template <typename Each, typename Value>
double Mean(Each each, Value value)
{
    double sum = 0;
    uint64_t n = 0;
    // each is a walk already bound to its region or rectangle; it takes this visitor and calls it
    // per counted pixel. A walk that visits nothing gives 0 instead of dividing by 0.
    each([&](uint64_t i) {
        sum += value(i);
        ++n;
    });
    return n ? sum / double(n) : 0.0;
}

template <typename Each, typename Value>
double StdDev(Each each, Value value, double mean)
{
    double sum = 0;
    uint64_t n = 0;
    each([&](uint64_t i) {
        // mean has to come from the same pixels, so a deviation takes a second walk. Values 2 and
        // 4 with mean 3 give sqrt((1 + 1) / 2) = 1.
        const double d = value(i) - mean;
        sum += d * d;
        ++n;
    });
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// The luminosity of the means: index of a grey palette, luminance otherwise;
// 16-bit values raised to the minimum unless `raw`.
struct Luminosity {
    const MCBlockView& v;
    bool grey;
    int32_t minimum;
    bool raw;
    double operator()(uint64_t i) const
    {
        switch (v.bits) {
        case 8: {
            const unsigned idx = v.pixels[i];
            // With a grey palette the index itself is the luminosity, whatever level its entry
            // holds.
            if (grey)
                return idx;
            const unsigned char* e = v.palette + 4 * idx;
            return LumaF(e[0], e[1], e[2]);
        }
        case 16: {
            const int32_t s = v.Sample16(i);
            return raw ? s : std::max(s, minimum);
        }
        default: {
            const unsigned char* p = v.pixels + i * (v.bits / 8);
            return LumaF(p[0], p[1], p[2]);
        }
        }
    }
};

// Reads one component: c is 0 for red, 1 for green, 2 for blue, an order shared by palette entries
// and 24 and 32-bit pixels. 16-bit samples have no components, so callers turn them away first.
struct Channel {
    const MCBlockView& v;
    unsigned c;
    double operator()(uint64_t i) const
    {
        if (v.bits == 8)
            return v.palette[4 * v.pixels[i] + c];
        return v.pixels[i * (v.bits / 8) + c];
    }
};

void ChannelHistogram(const MCImageBlock* block, const MCRegion* region, uint32_t* counters, unsigned c)
{
    if (!counters)
        return;
    // Cleared before the block is tested, so a missing block or unknown depth leaves 256 zeros and
    // not old counts.
    std::memset(counters, 0, 256 * sizeof(uint32_t));
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return;
    // A 16-bit image has one sample per pixel, so c is not used: the red, green and blue
    // histograms are all this one, of grey levels after windowing.
    if (v.bits == 16) {
        const int64_t h = GetBlockField<uint32_t>(block, MCBlockOffset::WindowWidth) / 2;
        const int64_t centre = GetBlockField<int32_t>(block, MCBlockOffset::WindowCenter);
        int64_t low = centre - h + 1, high = centre + h;
        if (low == 0 && high == 0) {
            low = GetBlockField<int32_t>(block, MCBlockOffset::Minimum);
            high = GetBlockField<int32_t>(block, MCBlockOffset::Maximum);
            if (low == high)
                ++high;
        }
        const float span = float(high - low);
        ForEachCounted(v, region, [&](uint64_t i) {
            // With centre 40 and width 400 the window is -159 to 240, and 300 maps to 459 / 399 *
            // 255 = 293. The clamp puts it into bin 255, so values outside the window are counted
            // at the ends, not lost.
            const float q = float(v.Sample16(i) - low) / span * 255.0f;
            const double idx = std::trunc(double(q) + 0.5);
            ++counters[int(std::clamp(idx, 0.0, 255.0))];
        });
        return;
    }
    const Channel ch{v, c};
    ForEachCounted(v, region, [&](uint64_t i) { ++counters[unsigned(ch(i))]; });
}

double ChannelMean(const MCImageBlock* block, const MCRegion* region, unsigned c)
{
    const MCBlockView v(block);
    // 16-bit blocks get 0, as does a selection that counts nothing; the result cannot tell the two
    // apart.
    if (!block || !KnownDepth(v.bits) || v.bits == 16)
        return 0.0;
    return Mean([&](auto f) { ForEachCounted(v, region, f); }, Channel{v, c});
}

double ChannelStdDev(const MCImageBlock* block, const MCRegion* region, unsigned c)
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits) || v.bits == 16)
        return 0.0;
    const double mean = ChannelMean(block, region, c);
    return StdDev([&](auto f) { ForEachCounted(v, region, f); }, Channel{v, c}, mean);
}

Luminosity LuminosityOf(const MCBlockView& v, const MCImageBlock* block, bool raw)
{
    // The palette is scanned once here, and only for 8 bits, not per pixel. The functor refers to
    // the caller's v, which must outlive it.
    return Luminosity{v, v.bits == 8 && GreyPalette(v), GetBlockField<int32_t>(block, MCBlockOffset::Minimum),
                      raw};
}

// Count, sum and sum of squares of the 16-bit values a region counts, raised to the block's
// minimum, in integers: one pass and exact, where the general mean and deviation take three.
struct Sums16 {
    uint64_t n = 0;
    int64_t sum = 0;
    unsigned __int128 squares = 0;

    double Mean() const { return n ? double(sum) / double(n) : 0.0; }
    // Subtracting in 128-bit integers avoids the cancellation that two large, nearly equal doubles
    // would suffer. Values 2 and 4 have n = 2, sum = 6, squares = 20, so spread = 40 - 36 = 4 and
    // the result is sqrt(4 / 4) = 1.
    double StdDev() const
    {
        if (!n)
            return 0.0;
        // n * Σv² - (Σv)² is n² times the population variance, exactly.
        const __int128 spread = __int128(squares) * __int128(n) - __int128(sum) * __int128(sum);
        return std::sqrt(double(spread) / (double(n) * double(n)));
    }
};

template <typename Sample, bool Squares>
void AddMaskedRow(const unsigned char* px, const uint8_t* m, uint32_t w, int32_t minimum, Sums16& s)
{
    // Inside (255) and edge (128) pixels both have the top bit. Without squares the sums run
    // in 32 bits over chunks that cannot overflow, which the compiler vectorises.
    constexpr uint32_t kChunk = 16384;   // 16384 x 65535 < 2^31
    for (uint32_t x0 = 0; x0 < w; x0 += kChunk) {
        const uint32_t x1 = std::min(w, x0 + kChunk);
        // Stays within 32 bits as long as minimum lies in the 16-bit sample range: 16384 * 65535 =
        // 1073725440.
        int32_t sum = 0;
        uint32_t n = 0;
        uint64_t squares = 0;
        for (uint32_t x = x0; x < x1; ++x) {
            // 1 for 255 and 128, 0 for a byte below 128. The factor takes the place of a branch in
            // the pixel loop.
            const int32_t take = m[x] >> 7;
            Sample raw;
            std::memcpy(&raw, px + 2 * x, 2);
            // Raise first, then multiply: the other way round a pixel outside the selection could
            // add minimum instead of 0.
            const int32_t v = std::max<int32_t>(raw, minimum) * take;
            sum += v;
            n += uint32_t(take);
            if constexpr (Squares)
                squares += uint64_t(int64_t(v) * v);
        }
        s.sum += sum;
        s.n += n;
        s.squares += squares;
    }
}

// With Squares false the masked path leaves squares at 0, so StdDev may be called only on the
// result of SumsOf16<true>.
template <bool Squares>
Sums16 SumsOf16(const MCBlockView& v, const MCImageBlock* block, const MCRegion* region)
{
    Sums16 s;
    const int32_t minimum = GetBlockField<int32_t>(block, MCBlockOffset::Minimum);
    if (!region || !region->mask) {
        ForEachCounted(v, region, [&](uint64_t i) {
            const int64_t x = std::max(v.Sample16(i), minimum);
            s.sum += x;
            s.squares += uint64_t(x * x);
            ++s.n;
        });
        return s;
    }
    const uint32_t w = std::min<uint32_t>(v.width, uint32_t(std::max(region->width, 0)));
    const uint32_t h = std::min<uint32_t>(v.height, uint32_t(std::max(region->height, 0)));
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* m = region->mask + uint64_t(y) * uint32_t(region->width);
        const unsigned char* row = v.pixels + 2 * uint64_t(y) * v.width;
        if (v.isSigned)
            AddMaskedRow<int16_t, Squares>(row, m, w, minimum, s);
        else
            AddMaskedRow<uint16_t, Squares>(row, m, w, minimum, s);
    }
    return s;
}

}  // namespace

// ---- luminosity ------------------------------------------------------------------------

void MCImage::LuminosityHistogram(const MCImageBlock* block, const MCRegion* region, uint32_t* counters) const
{
    const MCBlockView v(block);
    if (!block || !counters || !KnownDepth(v.bits))
        return;
    if (v.bits == 16) {
        const int64_t mn = GetBlockField<int32_t>(block, MCBlockOffset::Minimum);
        const int64_t mx = GetBlockField<int32_t>(block, MCBlockOffset::Maximum);
        if (mx < mn)
            return;
        // For 16 bits counters needs Maximum - Minimum + 1 elements, not 256. With -100 to 200
        // that is 301: value -100 is counted in bin 0 and 250 in the last bin, 300.
        std::memset(counters, 0, std::size_t(mx - mn + 1) * sizeof(uint32_t));
        ForEachCounted(v, region, [&](uint64_t i) {
            const int64_t s = v.Sample16(i);
            // Values below the minimum are dropped, while those above the maximum are counted in
            // the last bin. LuminosityMean treats the low ones differently: it raises them to the
            // minimum.
            if (s < mn)
                return;
            ++counters[std::min(s, mx) - mn];
        });
        return;
    }
    std::memset(counters, 0, 256 * sizeof(uint32_t));
    ForEachCounted(v, region, [&](uint64_t i) {
        // An 8-bit pixel is binned by the luminance of its palette colour even when the palette is
        // grey, where the mean uses the index.
        const unsigned char* e = v.bits == 8 ? v.palette + 4 * v.pixels[i] : v.pixels + i * (v.bits / 8);
        ++counters[LumaD(e[0], e[1], e[2])];
    });
}

double MCImage::LuminosityMean(const MCImageBlock* block, const MCRegion* region) const
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return 0.0;
    if (v.bits == 16)
        return SumsOf16<false>(v, block, region).Mean();
    return Mean([&](auto f) { ForEachCounted(v, region, f); }, LuminosityOf(v, block, false));
}

double MCImage::LuminosityStdDev(const MCImageBlock* block, const MCRegion* region) const
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return 0.0;
    if (v.bits == 16)
        return SumsOf16<true>(v, block, region).StdDev();
    const double mean = LuminosityMean(block, region);
    return StdDev([&](auto f) { ForEachCounted(v, region, f); }, LuminosityOf(v, block, false), mean);
}

double MCImage::RectangleMean(const MCImageBlock* block, const MCImageRect& rect) const
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return 0.0;
    // Rectangles of 16-bit images take the general walk too, since SumsOf16 works on a region, not
    // a rectangle.
    return Mean([&](auto f) { ForEachInRect(v, rect, f); }, LuminosityOf(v, block, false));
}

double MCImage::RectangleStdDev(const MCImageBlock* block, const MCImageRect& rect) const
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return 0.0;
    const double mean = RectangleMean(block, rect);
    return StdDev([&](auto f) { ForEachInRect(v, rect, f); }, LuminosityOf(v, block, true), mean);
}

// Each of the three channel deviations walks the selection twice, first for the mean and then for
// the squares.
double MCImage::RedStdDev(const MCImageBlock* block, const MCRegion* region) const
{
    return ChannelStdDev(block, region, 0);
}
double MCImage::GreenStdDev(const MCImageBlock* block, const MCRegion* region) const
{
    return ChannelStdDev(block, region, 1);
}
double MCImage::BlueStdDev(const MCImageBlock* block, const MCRegion* region) const
{
    return ChannelStdDev(block, region, 2);
}

// ---- channels ------------------------------------------------------------------------------

void RedHistogram(const MCImageBlock* block, const MCRegion* region, uint32_t* counters)
{
    // counters is the caller's array of 256 elements at every depth; a null one is ignored.
    ChannelHistogram(block, region, counters, 0);
}
void GreenHistogram(const MCImageBlock* block, const MCRegion* region, uint32_t* counters)
{
    ChannelHistogram(block, region, counters, 1);
}
void BlueHistogram(const MCImageBlock* block, const MCRegion* region, uint32_t* counters)
{
    ChannelHistogram(block, region, counters, 2);
}
double RedMean(const MCImageBlock* block, const MCRegion* region) { return ChannelMean(block, region, 0); }
double GreenMean(const MCImageBlock* block, const MCRegion* region) { return ChannelMean(block, region, 1); }
double BlueMean(const MCImageBlock* block, const MCRegion* region) { return ChannelMean(block, region, 2); }
