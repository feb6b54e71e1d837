// Automatic levels and contrast, inversion and histogram equalisation.
#include "imgproc/adjustframe_p.h"

#include <limits>

using namespace vladjust;

namespace {

// Ends of an 8-bit level histogram: the first count above the threshold from either
// side. With none the low end is 0 and the high end 255 (a flat histogram, or a
// selection covering little of its box), so the table always has lo < hi.
void LevelTable(const uint32_t* h, double t, uint8_t* lut)
{
    int lo = 0, hi = 255;
    for (int k = 0; k <= 254; ++k)
        if (double(h[k]) > t) {
            lo = k;
            break;
        }
    for (int k = 255; k >= 1; --k)
        if (double(h[k]) > t) {
            hi = k;
            break;
        }
    if (lo == hi)
        ++hi;
    const int r = hi - lo;
    for (int k = 0; k < 256; ++k) {
        double e = k;
        if (r != 0) {
            const float q = float(k - lo) / float(r) * 255.0f;
            e = std::trunc(double(q) + 0.5);
        }
        lut[k] = uint8_t(ClampD(e, 0, 255));
    }
}

// The level threshold of the processor: N / sqrt(N) with N the selection's box area.
double LevelThreshold(const MCImageProcessor& p)
{
    const double n = BoxArea(p);
    return n / std::sqrt(n);
}

// The three byte histograms of the selected colour pixels, in one pass.
void ChannelCounts(const MCImageProcessor& p, const Source& s, uint32_t (&hc)[3][256])
{
    const unsigned stride = s.v.bits / 8;
    const uint64_t rowBytes = uint64_t(s.v.width) * stride;
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        const unsigned char* q = s.v.pixels + y * rowBytes + uint64_t(x0) * stride;
        for (uint32_t x = x0; x < x1; ++x, q += stride) {
            ++hc[0][q[0]];
            ++hc[1][q[1]];
            ++hc[2][q[2]];
        }
    });
}

// The value histogram of the selected 16-bit pixels over the span: slot
// clamp(v, from, to) - from, so a value above max counts at max; values below min are
// left out (and noted).
struct RangeCounts {
    Span16 span;
    std::vector<uint32_t> h;
    bool below = false;
};

RangeCounts CountRange(const MCImageProcessor& p, const Source& s)
{
    RangeCounts r{SpanOf(s), {}, false};
    r.h.assign(r.span.Count(), 0);
    const int64_t from = r.span.from, to = r.span.to, mn = s.mn;
    ForEachSelectedValue(p, s, [&](int64_t v) {
        if (v < mn)
            r.below = true;
        else
            ++r.h[std::size_t(std::min(v, to) - from)];
    });
    return r;
}

// The least and largest min(v, to) of the selected 16-bit values from mn up.
struct SlotEnds {
    bool any = false;
    int64_t least = 0, most = 0;
};
template <typename S>
inline void SlotEndsBody(const unsigned char* px, std::size_t n, int32_t mn, int32_t to, int32_t& least, int32_t& most)
{
    for (std::size_t i = 0; i < n; ++i) {
        S w;
        std::memcpy(&w, px + 2 * i, 2);
        const int32_t v = w;
        if (v >= mn) {
            least = std::min(least, std::min(v, to));
            most = std::max(most, std::min(v, to));
        }
    }
}
#if defined(__x86_64__) && defined(__GNUC__)
// Eight words a step; returns how many it took.
__attribute__((target("avx2"))) std::size_t SlotEndsEight(bool isSigned, const unsigned char* px, std::size_t n,
                                                          int32_t mn, int32_t to, int32_t& least, int32_t& most)
{
    const __m256i below = _mm256_set1_epi32(mn - 1), top = _mm256_set1_epi32(to);
    const __m256i none = _mm256_set1_epi32(INT32_MAX), noneHi = _mm256_set1_epi32(INT32_MIN);
    __m256i lo = none, hi = noneHi;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 2 * i));
        const __m256i v = isSigned ? _mm256_cvtepi16_epi32(w) : _mm256_cvtepu16_epi32(w);
        const __m256i slot = _mm256_min_epi32(v, top), counted = _mm256_cmpgt_epi32(v, below);
        lo = _mm256_min_epi32(lo, _mm256_blendv_epi8(none, slot, counted));
        hi = _mm256_max_epi32(hi, _mm256_blendv_epi8(noneHi, slot, counted));
    }
    alignas(32) int32_t l[8], h[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), hi);
    for (int k = 0; k < 8; ++k) {
        least = std::min(least, l[k]);
        most = std::max(most, h[k]);
    }
    return i;
}
#endif
void SlotEndsRun(bool isSigned, const unsigned char* px, std::size_t n, int32_t mn, int32_t to, int32_t& least,
                 int32_t& most)
{
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = SlotEndsEight(isSigned, px, n, mn, to, least, most);
#endif
    if (isSigned)
        SlotEndsBody<int16_t>(px + 2 * i, n - i, mn, to, least, most);
    else
        SlotEndsBody<uint16_t>(px + 2 * i, n - i, mn, to, least, most);
}
SlotEnds SlotEndsOf(const MCImageProcessor& p, const Source& s, const Span16& span)
{
    // Slots lie in the span, within 16 bits; mn beyond them counts as its clamp.
    const int32_t mn = int32_t(std::clamp<int64_t>(s.mn, -32769, 65536)), to = int32_t(span.to);
    int32_t least = INT32_MAX, most = INT32_MIN;
    const uint64_t w = s.v.width;
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        SlotEndsRun(s.v.isSigned, s.v.pixels + 2 * (y * w + x0), x1 - x0, mn, to, least, most);
    });
    SlotEnds e;
    e.any = least != INT32_MAX;
    e.least = least;
    e.most = most;
    return e;
}

MCImage* AutoLevels16(const MCImageProcessor& p, const Source& s)
{
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    // The histogram's slots are min(v, max) - min for values from min up; only its first
    // and last used slots matter: the least and largest slot of those values.
    const Span16 span = SpanOf(s);
    const int64_t K = s.K(), from = span.from, to = span.to;
    const SlotEnds ends = SlotEndsOf(p, s, span);
    // Indexes of the K-count histogram are min(v, max) - min; only the span holds counts,
    // and index K - 1 collects every value from max up.
    int64_t lo = K, hi = K;
    if (ends.any && ends.least <= std::min(to, s.mx - 1))
        lo = ends.least - s.mn;
    if (K >= 2 && to == s.mx && ends.any && ends.most == to)
        hi = K - 1;
    else if (ends.any && ends.most >= std::max(from, s.mn + 1) && ends.most <= std::min(to, s.mx - 1))
        hi = ends.most - s.mn;
    if (lo == hi)
        ++hi;
    const int64_t r = hi - lo;
    if (r != 0 && Affine16::Fits(s.mn, s.mx, s.mn + lo)) {
        Affine16 f;
        f.isSigned = s.v.isSigned;
        f.mn = int32_t(s.mn);
        f.mx = int32_t(s.mx);
        f.a = int32_t(s.mn + lo);
        f.b = float(r);
        f.c2 = float(s.mx - s.mn);
        f.base = double(s.mn);
        ApplyAffine16(p, s, *out, f);
        return out.release();
    }
    const auto t = RangeTable(s, span, [&](int64_t c) -> int64_t {
        if (r == 0)
            return c;
        const float q = float(c - s.mn - lo) / float(r) * float(s.mx - s.mn);
        return int64_t(ClampD(double(s.mn) + std::trunc(double(q) + 0.5), double(s.mn), double(s.mx)));
    });
    Apply16(p, s, *out, t, span);
    return out.release();
}

MCImage* Levels(const MCImageProcessor& p, const Source& s, bool contrast)
{
    if (s.v.bits == 16)
        return AutoLevels16(p, s);
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    const double t = LevelThreshold(p);
    if (s.v.bits == 8 || contrast) {
        uint32_t h[256];
        uint8_t lut[256];
        p.GetSource()->LuminosityHistogram(s.block, p.GetSelection(), h);
        LevelTable(h, t, lut);
        if (s.v.bits == 8)
            Apply8(p, s.v.pixels, *out, lut);
        else
            ApplyColour(p, s.v.pixels, *out, lut, lut, lut);
        return out.release();
    }
    uint32_t hc[3][256] = {};
    ChannelCounts(p, s, hc);
    uint8_t luts[3][256];
    for (int c = 0; c < 3; ++c)
        LevelTable(hc[c], t, luts[c]);
    ApplyColour(p, s.v.pixels, *out, luts[0], luts[1], luts[2]);
    return out.release();
}

// max - clamp(v, min, max) in its low 16 bits, for n words of signedness S.
template <typename S>
inline void InvertBody(const unsigned char* __restrict from, unsigned char* __restrict to, std::size_t n, int32_t mn,
                       int32_t mx)
{
    for (std::size_t i = 0; i < n; ++i) {
        S v;
        std::memcpy(&v, from + 2 * i, 2);
        const int32_t c = std::min(std::max(int32_t(v), mn), mx);
        const uint16_t o = uint16_t(uint32_t(mx) - uint32_t(c));
        std::memcpy(to + 2 * i, &o, 2);
    }
}
VL_PROC_CLONES void InvertWords(const unsigned char* from, unsigned char* to, std::size_t n, bool isSigned, int32_t mn,
                                int32_t mx)
{
    if (isSigned)
        InvertBody<int16_t>(from, to, n, mn, mx);
    else
        InvertBody<uint16_t>(from, to, n, mn, mx);
}

VL_PROC_CLONES void InvertBytes(const unsigned char* __restrict from, unsigned char* __restrict to, std::size_t n,
                                unsigned stride)
{
    if (stride != 4) {
        for (std::size_t i = 0; i < n * stride; ++i)
            to[i] = uint8_t(~from[i]);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, from + 4 * i, 4);
        v ^= 0x00FFFFFFu;   // bytes 0, 1 and 2 (little-endian)
        std::memcpy(to + 4 * i, &v, 4);
    }
}

void InvertPalette(unsigned char* palette, uint32_t entries)
{
    for (uint32_t i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c)
            palette[4 * i + c] = uint8_t(255 - palette[4 * i + c]);
}

// The pixel count of the equalisation: the selected pixels, or the working rectangle.
double EqualizeCount(const MCImageProcessor& p)
{
    const MCRegion* sel = p.GetSelection();
    if (sel && sel->pixelCount != 0)
        return double(sel->pixelCount);
    const MCRegionRect& r = p.GetWorkRect();
    return double(int64_t(r.right) - r.left + 1) * double(int64_t(r.bottom) - r.top + 1);
}

// Entry of a running count: trunc(C / s + 0.5), C in single precision.
double EqualizeEntry(uint64_t c, double s) { return std::trunc(double(float(c)) / s + 0.5); }

void EqualizeTable(const uint32_t* h, double s, uint8_t* lut)
{
    uint64_t c = 0;
    for (int i = 0; i < 256; ++i) {
        c += h[i];
        lut[i] = uint8_t(ClampD(EqualizeEntry(c, s), 0, 255));
    }
}

// AutoLevels of an equalised image without making it: the histogram it would count is
// the source's moved through the equalisation table, and its level table follows that
// table. `moved` gives the level histogram's slot of a new value.
template <typename Slot>
void LevelsAfter(const uint32_t* counts, const uint8_t* eq, double t, Slot&& moved, uint8_t* lut)
{
    uint32_t h[256] = {};
    for (int k = 0; k < 256; ++k)
        h[moved(eq[k])] += counts[k];
    uint8_t levels[256];
    LevelTable(h, t, levels);
    for (int k = 0; k < 256; ++k)
        lut[k] = levels[eq[k]];
}

MCImage* Equalize16(const MCImageProcessor& p, const Source& s)
{
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    const RangeCounts rc = CountRange(p, s);
    const Span16 span = rc.span;
    const std::size_t n = span.Count();
    const double sc = EqualizeCount(p) / double(s.K());

    // First pass: offsets 0..K per value of the span, kept in 64 bits (16 bits would wrap
    // for K = 65536 and turn negative in signed images). A value below min takes the entry
    // of min, one above max that of max.
    std::vector<int64_t> first(n);
    uint64_t running = 0;
    for (std::size_t k = 0; k < n; ++k) {
        running += rc.h[k];
        first[k] = int64_t(ClampD(EqualizeEntry(running, sc), -1e15, 1e15));
    }

    // The range of the intermediate image by the block's range rule: selected pixels hold
    // their first-pass offsets, the others their source values.
    int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
    auto see = [&](int64_t v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    if (!p.GetSelection()) {
        for (std::size_t k = 0; k < n; ++k)
            if (rc.h[k])
                see(first[k]);
        if (rc.below)
            see(first[0]);
    } else {
        ForEachPixel(p, s.v.width, [&](uint64_t i, bool selected) {
            const int64_t v = s.v.Sample16(i);
            see(selected ? first[std::size_t(std::clamp(v, span.from, span.to) - span.from)] : v);
        });
    }
    if (lo > hi)
        lo = hi = 0;
    if (!s.v.isSigned) {
        hi = std::max<int64_t>(hi, 255);
        if (hi == 255 || lo > hi)
            lo = 0;
    }
    const int64_t G = hi - lo;
    std::vector<uint16_t> t(n);
    for (std::size_t k = 0; k < n; ++k) {
        const int64_t c = std::clamp(first[k], lo, hi);
        double e = double(c);
        if (G != 0) {
            const float q = float(c - lo) / float(G) * float(s.mx - s.mn);
            e = double(s.mn) + std::trunc(double(q) + 0.5);
        }
        t[k] = uint16_t(uint64_t(int64_t(ClampD(e, double(s.mn), double(s.mx)))) & 0xFFFF);
    }
    Apply16(p, s, *out, t, span);
    UpdateImageBlockRange(out->GetBlock());
    return out.release();
}

MCImage* EqualizeOf(const MCImageProcessor& p, const Source& s, bool perChannel)
{
    if (s.v.bits == 16)
        return Equalize16(p, s);
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    const double n = EqualizeCount(p);
    // The AutoLevels that follows works on the same selection, hence the same threshold.
    const double t = LevelThreshold(p);
    if (s.v.bits == 8) {
        uint32_t h[256] = {};
        const uint64_t w = s.v.width;
        ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
            const unsigned char* row = s.v.pixels + y * w;
            for (uint32_t x = x0; x < x1; ++x)
                ++h[row[x]];
        });
        uint8_t eq[256], lut[256];
        EqualizeTable(h, n / 256.0, eq);
        // The equalised image keeps the palette: AutoLevels counts the luminance of the
        // entry of each new value.
        const unsigned char* pal = s.v.palette;
        LevelsAfter(h, eq, t, [pal](uint8_t v) { return Luminance(pal[4 * v], pal[4 * v + 1], pal[4 * v + 2]); }, lut);
        Apply8(p, s.v.pixels, *out, lut);
        return out.release();
    }
    uint32_t hc[3][256] = {};
    ChannelCounts(p, s, hc);
    uint8_t eq[3][256], luts[3][256];
    if (perChannel) {
        for (int c = 0; c < 3; ++c)
            EqualizeTable(hc[c], n / 256.0, eq[c]);
    } else {
        uint32_t all[256];
        for (int i = 0; i < 256; ++i)
            all[i] = hc[0][i] + hc[1][i] + hc[2][i];
        EqualizeTable(all, 3.0 * n / 256.0, eq[0]);
        std::memcpy(eq[1], eq[0], 256);
        std::memcpy(eq[2], eq[0], 256);
    }
    for (int c = 0; c < 3; ++c)
        LevelsAfter(hc[c], eq[c], t, [](uint8_t v) { return v; }, luts[c]);
    ApplyColour(p, s.v.pixels, *out, luts[0], luts[1], luts[2]);
    return out.release();
}

}  // namespace

MCImage* MCImageProcessor::AutoLevels() const
{
    return Adjust(*this, [](const MCImageProcessor& q) { return q.AutoLevels(); },
                  [&](const Source& s) { return Levels(*this, s, false); });
}

MCImage* MCImageProcessor::AutoContrast() const
{
    return Adjust(*this, [](const MCImageProcessor& q) { return q.AutoContrast(); },
                  [&](const Source& s) { return Levels(*this, s, true); });
}

MCImage* MCImageProcessor::Invert() const
{
    if (!m_pImage)
        return nullptr;
    const Source s(m_pImage->GetBlock());
    if (!s.Usable())
        return nullptr;
    // Palette colour changes colour as a whole, whatever the selection.
    if (s.ColourPalette8() || (s.v.bits == 16 && MCImage::IsColor(s.block))) {
        ImagePtr out(CopySource());
        if (!out)
            return nullptr;
        if (unsigned char* pal = GetImageBlockPalette(out->GetBlock()))
            InvertPalette(pal, s.v.bits == 8 ? 256 : s.v.paletteEntries);
        return out.release();
    }
    ImagePtr out = NewResult(*this);
    if (!out)
        return nullptr;
    if (s.v.bits == 16) {
        const bool isSigned = s.v.isSigned;
        const int32_t mn = int32_t(s.mn), mx = int32_t(s.mx);
        Map16(*this, s, *out, [&](const unsigned char* from, unsigned char* to, std::size_t n) {
            InvertWords(from, to, n, isSigned, mn, mx);
        });
        // max - v may leave the header's range (CT -1024 becomes 4095): the range follows
        // the pixels so later tables and windows cover them.
        UpdateImageBlockRange(out->GetBlock());
        return out.release();
    }
    // 255 - v of the bytes, the fourth byte of 32-bit pixels kept.
    const unsigned stride = s.v.bits / 8;
    const uint64_t rowBytes = uint64_t(s.v.width) * stride;
    unsigned char* px = out->GetPixels();
    ForEachSelectedRun(*this, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        const uint64_t at = y * rowBytes + uint64_t(x0) * stride;
        InvertBytes(s.v.pixels + at, px + at, x1 - x0, stride);
    });
    return out.release();
}

MCImage* MCImageProcessor::Equalize() const
{
    return Adjust(*this, [](const MCImageProcessor& q) { return q.Equalize(); },
                  [&](const Source& s) { return EqualizeOf(*this, s, false); });
}

MCImage* MCImageProcessor::EqualizePerChannel() const
{
    return Adjust(*this, [](const MCImageProcessor& q) { return q.EqualizePerChannel(); },
                  [&](const Source& s) { return EqualizeOf(*this, s, true); });
}
