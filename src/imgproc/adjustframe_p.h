#pragma once
// Internals shared by the adjustments (levels, fills, thresholds, tone curves): the
// selected runs of the working rectangle, look-up tables applied per format and the
// detour of palette-colour images through a 24-bit copy.
#include "imaging/blockaccess.h"
#include "imgproc/processorframe_p.h"
#include "imgproc/imageprocessor.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vladjust {

using ImagePtr = std::unique_ptr<MCImage>;

inline bool KnownDepth(unsigned bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The facts of the source block that every adjustment reads once.
struct Source {
    const MCImageBlock* block = nullptr;
    MCBlockView v{nullptr};
    int64_t mn = 0;   // header minimum and maximum, widened so K and spans never overflow
    int64_t mx = 0;
    bool monochrome1 = false;

    explicit Source(const MCImageBlock* b) : block(b), v(b)
    {
        if (!b)
            return;
        mn = GetBlockField<int32_t>(b, MCBlockOffset::Minimum);
        mx = GetBlockField<int32_t>(b, MCBlockOffset::Maximum);
        monochrome1 = GetBlockField<uint8_t>(b, MCBlockOffset::Monochrome1) != 0;
    }
    // A block the adjustments can work on: a known depth and, for 16 bits, a range that
    // is not upside down (its tables are indexed by clamp(v, min, max) - min).
    bool Usable() const { return block && KnownDepth(v.bits) && (v.bits != 16 || mx >= mn); }
    bool ColourPalette8() const { return v.bits == 8 && MCImage::IsColor(block); }
    int64_t K() const { return mx - mn + 1; }
    int64_t WordValue(uint32_t w) const { return v.isSigned ? int64_t(int16_t(uint16_t(w))) : int64_t(w); }
};

inline double ClampD(double x, double lo, double hi)
{
    if (!(x >= lo))
        return lo;   // NaN lands on the low end instead of reaching an integer conversion
    return x > hi ? hi : x;
}

// Calls f(y, x0, x1) for each run x0 <= x < x1 of selected pixels of the working
// rectangle, rows top-down: the selection rule with the mask read inline.
template <typename F>
void ForEachSelectedRun(const MCImageProcessor& p, F&& f)
{
    const MCRegionRect& r = p.GetWorkRect();
    const MCRegion* sel = p.GetSelection();
    for (int32_t y = std::max(r.top, 0); y <= r.bottom; ++y) {
        if (!sel) {
            f(uint32_t(y), uint32_t(std::max(r.left, 0)), uint32_t(r.right) + 1);
            continue;
        }
        if (!sel->mask || y >= sel->height)
            continue;
        const uint8_t* m = sel->mask + std::size_t(y) * std::size_t(sel->width);
        const int32_t last = std::min(r.right, sel->width - 1);
        int32_t x = std::max(r.left, 0);
        while (x <= last) {
            while (x <= last && m[x] != kRegionInside && m[x] != kRegionEdge)
                ++x;
            const int32_t start = x;
            while (x <= last && (m[x] == kRegionInside || m[x] == kRegionEdge))
                ++x;
            if (x > start)
                f(uint32_t(y), uint32_t(start), uint32_t(x));
        }
    }
}

// Calls f(index, selected) for every pixel of the working rectangle.
template <typename F>
void ForEachPixel(const MCImageProcessor& p, uint32_t width, F&& f)
{
    const MCRegionRect& r = p.GetWorkRect();
    for (int32_t y = std::max(r.top, 0); y <= r.bottom; ++y)
        for (int32_t x = std::max(r.left, 0); x <= r.right; ++x)
            f(uint64_t(uint32_t(y)) * width + uint32_t(x), p.IsSelected(x, y));
}

// The result image. With a selection, or for an operation that writes only some bytes, a
// copy of the source; otherwise the source's header and palette alone, and the operation
// writes every pixel from the source (a second full pass over the pixels saved).
inline ImagePtr NewResult(const MCImageProcessor& p, bool writesEveryPixel = true)
{
    const MCImage* src = p.GetSource();
    if (!src || !src->GetBlock())
        return nullptr;
    if (p.GetSelection() || !writesEveryPixel)
        return ImagePtr(p.CopySource());
    const MCImageBlock* b = src->GetBlock();
    auto* block = static_cast<MCImageBlock*>(VLAlloc(GetImageBlockSize(b)));
    if (!block)
        return nullptr;
    std::memcpy(block, b, GetImageBlockHeaderSize(b));
    ImagePtr r(new (std::nothrow) MCImage(block));
    if (!r) {
        VLFree(block);
        return nullptr;
    }
    r->SetPaletteIndex(src->GetPaletteIndex());
    return r;
}

#if defined(__x86_64__) && defined(__GNUC__)
// 32 bytes a step through a 256-entry table held as sixteen 16-entry shuffles: for
// shuffle k the bytes 16k..16k + 15 become its indices, every other byte an index with
// the high bit set, which the shuffle makes 0.
__attribute__((target("avx2"))) inline uint64_t LookUpBytes32(const unsigned char* s, unsigned char* d, uint64_t n,
                                                              const uint8_t* lut)
{
    __m256i part[16];
    for (int k = 0; k < 16; ++k)
        part[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lut + 16 * k)));
    const __m256i sixteen = _mm256_set1_epi8(16), lift = _mm256_set1_epi8(0x70);
    uint64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i r = _mm256_setzero_si256();
        for (int k = 0; k < 16; ++k) {
            r = _mm256_or_si256(r, _mm256_shuffle_epi8(part[k], _mm256_adds_epu8(y, lift)));
            y = _mm256_sub_epi8(y, sixteen);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), r);
    }
    return i;
}
#endif

// n bytes through lut.
inline void LookUpBytes(const unsigned char* s, unsigned char* d, uint64_t n, const uint8_t* lut)
{
    uint64_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = LookUpBytes32(s, d, n, lut);
#endif
    for (; i < n; ++i)
        d[i] = lut[s[i]];
}

// Selected pixels of an 8-bit image through a byte table, read from src.
inline void Apply8(const MCImageProcessor& p, const unsigned char* src, MCImage& out, const uint8_t* lut)
{
    unsigned char* px = out.GetPixels();
    const uint64_t w = out.GetWidth();
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        LookUpBytes(src + y * w + x0, px + y * w + x0, x1 - x0, lut);
    });
}

// Selected pixels of a 24- or 32-bit image, bytes 0, 1 and 2 through their tables; the
// fourth byte is the source's.
inline void ApplyColour(const MCImageProcessor& p, const unsigned char* src, MCImage& out, const uint8_t* t0,
                        const uint8_t* t1, const uint8_t* t2)
{
    unsigned char* px = out.GetPixels();
    const unsigned stride = unsigned(out.GetBitsPerPixel()) / 8;
    const uint64_t rowBytes = uint64_t(out.GetWidth()) * stride;
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        const uint64_t at = y * rowBytes + uint64_t(x0) * stride;
        const unsigned char* s = src + at;
        unsigned char* d = px + at;
        const uint64_t n = uint64_t(x1 - x0);
        if (stride == 3 && t0 == t1 && t1 == t2) {
            LookUpBytes(s, d, n * 3, t0);
        } else if (stride == 3) {
            for (uint64_t i = 0; i < n; ++i, s += 3, d += 3) {
                d[0] = t0[s[0]];
                d[1] = t1[s[1]];
                d[2] = t2[s[2]];
            }
        } else {
            for (uint64_t i = 0; i < n; ++i, s += 4, d += 4) {
                d[0] = t0[s[0]];
                d[1] = t1[s[1]];
                d[2] = t2[s[2]];
                d[3] = s[3];
            }
        }
    });
}

// The values a 16-bit table covers: the header's range cut to what a word can hold, so
// a hostile minimum or maximum never sizes an allocation (at most 65536 entries).
struct Span16 {
    int64_t from = 0;
    int64_t to = 0;
    std::size_t Count() const { return std::size_t(to - from + 1); }
};

inline Span16 SpanOf(const Source& s)
{
    const int64_t dmin = s.v.isSigned ? -32768 : 0, dmax = s.v.isSigned ? 32767 : 65535;
    return {std::clamp(s.mn, dmin, dmax), std::clamp(s.mx, dmin, dmax)};
}

// g(c) for every value c of the span (c within min..max), stored as its low 16 bits.
template <typename G>
std::vector<uint16_t> RangeTable(const Source& s, const Span16& span, G&& g)
{
    std::vector<uint16_t> t(span.Count());
    for (std::size_t k = 0; k < t.size(); ++k)
        t[k] = uint16_t(uint64_t(g(std::clamp(span.from + int64_t(k), s.mn, s.mx))) & 0xFFFF);
    return t;
}

// Calls f(value) for every selected 16-bit pixel, read by the block's signedness.
template <typename F>
void ForEachSelectedValue(const MCImageProcessor& p, const Source& s, F&& f)
{
    const uint64_t w = s.v.width;
    auto each = [&](auto word) {
        using T = decltype(word);
        ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
            const unsigned char* row = s.v.pixels + 2 * (y * w);
            for (uint32_t x = x0; x < x1; ++x) {
                T v;
                std::memcpy(&v, row + 2 * x, 2);
                f(int64_t(v));
            }
        });
    };
    if (s.v.isSigned)
        each(int16_t{});
    else
        each(uint16_t{});
}

// Selected pixels of a 16-bit image through a table over the span: the entry of
// clamp(v, min, max). With keepBelow a value below min keeps its own.
inline void Apply16(const MCImageProcessor& p, const Source& s, MCImage& out, const std::vector<uint16_t>& table,
                    const Span16& span, bool keepBelow = false)
{
    // Spread over every stored word first, so that the pixel pass is one load, one look-up
    // and one store (the clamp and the sign leave the inner loop).
    // Every slot is written below: no zeroing.
    const std::unique_ptr<uint16_t[]> words(new uint16_t[65536]);
    const int64_t dmin = s.v.isSigned ? -32768 : 0, dmax = dmin + 65535;
    auto slot = [&](int64_t v) -> uint16_t& { return words[std::size_t(uint64_t(v) & 0xFFFF)]; };
    for (int64_t v = dmin; v < span.from; ++v)
        slot(v) = keepBelow && v < s.mn ? uint16_t(uint64_t(v) & 0xFFFF) : table.front();
    for (int64_t v = span.from; v <= span.to; ++v)
        slot(v) = table[std::size_t(v - span.from)];
    for (int64_t v = span.to + 1; v <= dmax; ++v)
        slot(v) = table.back();
    unsigned char* dst = out.GetPixels();
    const uint64_t w = s.v.width;
    const uint16_t* t = words.get();
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        const unsigned char* src = s.v.pixels + 2 * (y * w);
        unsigned char* d = dst + 2 * (y * w);
        uint32_t x = x0;
        for (; x + 4 <= x1; x += 4) {
            uint64_t q;
            std::memcpy(&q, src + 2 * x, 8);
            const uint64_t o = uint64_t(t[q & 0xFFFF]) | (uint64_t(t[(q >> 16) & 0xFFFF]) << 16) |
                               (uint64_t(t[(q >> 32) & 0xFFFF]) << 32) | (uint64_t(t[q >> 48]) << 48);
            std::memcpy(d + 2 * x, &o, 8);
        }
        for (; x < x1; ++x) {
            uint16_t v;
            std::memcpy(&v, src + 2 * x, 2);
            std::memcpy(d + 2 * x, &t[v], 2);
        }
    });
}

// Selected pixels of a 16-bit image through kernel(src, dst, n) over each run of n words:
// for operations cheaper to compute per pixel than to look up.
template <typename Kernel>
void Map16(const MCImageProcessor& p, const Source& s, MCImage& out, Kernel&& kernel)
{
    unsigned char* dst = out.GetPixels();
    const uint64_t w = s.v.width;
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        const uint64_t at = 2 * (y * w + x0);
        kernel(s.v.pixels + at, dst + at, std::size_t(x1 - x0));
    });
}

// The tables of the linear 16-bit maps, computed per pixel instead: c = clamp(v, min,
// max), q = float(c - a) / b * c2 + d in single precision, e = base + trunc(q + 0.5)
// raised to min and lowered to max; a value below keepBelow stays as it is. Only where
// c - a fits 32 bits (the caller checks with Fits).
struct Affine16 {
    bool isSigned = false;
    int32_t mn = 0, mx = 0, keepBelow = INT32_MIN, a = 0;
    float b = 1, c2 = 1, d = 0;
    double base = 0;
    static bool Fits(int64_t mn, int64_t mx, int64_t a)
    {
        return mn - a >= INT32_MIN && mn - a <= INT32_MAX && mx - a >= INT32_MIN && mx - a <= INT32_MAX;
    }
    uint16_t At(int32_t v) const
    {
        if (v < keepBelow)
            return uint16_t(uint32_t(v));
        const int32_t c = std::min(std::max(v, mn), mx);
        const float q = float(c - a) / b * c2 + d;
        const double e = ClampD(base + std::trunc(double(q) + 0.5), double(mn), double(mx));
        return uint16_t(uint32_t(int32_t(e)));
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
// base + trunc(q + 0.5) within lo..hi, for four values.
__attribute__((target("avx2"))) inline __m128i AffineFinish(__m128 q, __m256d base, __m256d lo, __m256d hi)
{
    const __m256d t =
        _mm256_round_pd(_mm256_add_pd(_mm256_cvtps_pd(q), _mm256_set1_pd(0.5)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_add_pd(base, t), lo), hi));
}

// Affine16::At for eight words at once: the same single and double operations per lane.
__attribute__((target("avx2"))) inline void AffineEight(const unsigned char* from, unsigned char* to, std::size_t n,
                                                        const Affine16& f)
{
    const __m256i mn = _mm256_set1_epi32(f.mn), mx = _mm256_set1_epi32(f.mx), a = _mm256_set1_epi32(f.a);
    const __m256i keep = _mm256_set1_epi32(f.keepBelow);
    const __m256 b = _mm256_set1_ps(f.b), c2 = _mm256_set1_ps(f.c2), d = _mm256_set1_ps(f.d);
    const __m256d base = _mm256_set1_pd(f.base);
    const __m256d lo = _mm256_set1_pd(double(f.mn)), hi = _mm256_set1_pd(double(f.mx));
    const __m256i lows = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9,
                                          12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i));
        const __m256i v = f.isSigned ? _mm256_cvtepi16_epi32(w) : _mm256_cvtepu16_epi32(w);
        const __m256i c = _mm256_min_epi32(_mm256_max_epi32(v, mn), mx);
        const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(c, a)), b), c2), d);
        __m256i e = _mm256_set_m128i(AffineFinish(_mm256_extractf128_ps(q, 1), base, lo, hi),
                                     AffineFinish(_mm256_castps256_ps128(q), base, lo, hi));
        e = _mm256_blendv_epi8(e, v, _mm256_cmpgt_epi32(keep, v));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(e, lows), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i), _mm256_castsi256_si128(packed));
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Eight words a step through a table of the span's values (entry k for from + k), values
// below keepBelow kept.
__attribute__((target("avx2"))) inline void GatherEight(const unsigned char* src, unsigned char* dst, std::size_t n,
                                                        bool isSigned, int32_t from, int32_t to, int32_t keepBelow,
                                                        const int32_t* table)
{
    const __m256i lo = _mm256_set1_epi32(from), hi = _mm256_set1_epi32(to), keep = _mm256_set1_epi32(keepBelow);
    const __m256i lows = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9,
                                          12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        const __m256i v = isSigned ? _mm256_cvtepi16_epi32(w) : _mm256_cvtepu16_epi32(w);
        const __m256i k = _mm256_sub_epi32(_mm256_min_epi32(_mm256_max_epi32(v, lo), hi), lo);
        __m256i e = _mm256_i32gather_epi32(table, k, 4);
        e = _mm256_blendv_epi8(e, v, _mm256_cmpgt_epi32(keep, v));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(e, lows), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm256_castsi256_si128(packed));
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// A cheaper reading of a span's table, proved on every entry of the span before use: the
// value clamped into the span and to min..max, q = float(c - a) * (c2 / b) + d in single
// precision (a product for the quotient), base + trunc(q + 0.5) within min..max. It can
// round apart from Affine16::At only near a half, so it carries the few entries where it
// does as exceptions; a span with more, or whose terms are not whole ints, keeps the table.
struct FastAffine16 {
    static constexpr int kMost = 8;
    int32_t lo = 0, hi = 0, a = 0, base = 0, mn = 0, mx = 0, keepBelow = INT32_MIN;
    float k = 1, d = 0;
    int count = 0;
    int32_t at[kMost] = {}, value[kMost] = {};
};

// FastAffine16's values for eight words, exceptions applied when withExceptions.
__attribute__((target("avx2"))) inline __m256i FastAffineLanes(__m256i v, const FastAffine16& g, bool withExceptions)
{
    const __m256i c = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(g.lo)), _mm256_set1_epi32(g.hi));
    const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(c, _mm256_set1_epi32(g.a))),
                                                 _mm256_set1_ps(g.k)),
                                   _mm256_set1_ps(g.d));
    __m256i e = _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_add_ps(q, _mm256_set1_ps(0.5f))), _mm256_set1_epi32(g.base));
    e = _mm256_min_epi32(_mm256_max_epi32(e, _mm256_set1_epi32(g.mn)), _mm256_set1_epi32(g.mx));
    if (withExceptions)
        for (int j = 0; j < g.count; ++j)
            e = _mm256_blendv_epi8(e, _mm256_set1_epi32(g.value[j]), _mm256_cmpeq_epi32(c, _mm256_set1_epi32(g.at[j])));
    return e;
}

// Eight words a step through FastAffine16, values below keepBelow kept.
__attribute__((target("avx2"))) inline void FastAffineEight(const unsigned char* src, unsigned char* dst,
                                                            std::size_t n, bool isSigned, const FastAffine16& g)
{
    const __m256i keep = _mm256_set1_epi32(g.keepBelow);
    const __m256i lows = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9,
                                          12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        const __m256i v = isSigned ? _mm256_cvtepi16_epi32(w) : _mm256_cvtepu16_epi32(w);
        __m256i e = FastAffineLanes(v, g, true);
        e = _mm256_blendv_epi8(e, v, _mm256_cmpgt_epi32(keep, v));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(e, lows), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm256_castsi256_si128(packed));
    }
}

// Sets g up for f over the span whose table (entry k for from + k, as int32 of the low 16
// bits' word) is given; false when the cheaper reading cannot stand in for it.
__attribute__((target("avx2"))) inline bool MakeFastAffine(const Affine16& f, int32_t from, int32_t to,
                                                           const std::vector<int32_t>& table, FastAffine16& g)
{
    if (!(std::isfinite(f.base) && std::trunc(f.base) == f.base && std::fabs(f.base) < 65536.0) ||
        std::max(from, f.mn) > std::min(to, f.mx))
        return false;
    g.lo = std::max(from, f.mn);
    g.hi = std::min(to, f.mx);
    g.a = f.a;
    g.base = int32_t(f.base);
    g.mn = f.mn;
    g.mx = f.mx;
    g.keepBelow = f.keepBelow;
    g.k = float(double(f.c2) / double(f.b));
    g.d = f.d;
    if (!std::isfinite(g.k))
        return false;
    const std::size_t n = table.size();
    for (std::size_t i = 0; i < n; i += 8) {
        alignas(32) int32_t e[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(e),
                           FastAffineLanes(_mm256_add_epi32(_mm256_set1_epi32(from + int32_t(i)),
                                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                                           g, false));
        for (std::size_t j = i; j < std::min(n, i + 8); ++j) {
            // The table holds the low 16 bits as a word: compare the same way.
            if (uint16_t(uint32_t(e[j - i])) == uint16_t(uint32_t(table[j])))
                continue;
            if (g.count == FastAffine16::kMost)
                return false;
            const int32_t c = from + int32_t(j);
            g.at[g.count] = std::min(std::max(c, g.lo), g.hi);
            g.value[g.count++] = table[j];
        }
    }
    return true;
}
#endif

// Selected pixels of a 16-bit image through the map: on a large image through a table of
// the span's values made with the map itself, or a computed reading proved equal to it.
inline void ApplyAffine16(const MCImageProcessor& p, const Source& s, MCImage& out, const Affine16& f)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx2 = false;
#endif
    const Span16 span = SpanOf(s);
    const MCRegionRect& r = p.GetWorkRect();
    const int64_t area = (int64_t(r.right) - r.left + 1) * (int64_t(r.bottom) - r.top + 1);
#if defined(__x86_64__) && defined(__GNUC__)
    if (avx2 && area >= 16 * int64_t(span.Count())) {
        std::vector<uint16_t> words(span.Count()), mapped(span.Count());
        for (std::size_t k = 0; k < words.size(); ++k)
            words[k] = uint16_t(uint64_t(span.from + int64_t(k)) & 0xFFFF);
        Affine16 g = f;
        g.keepBelow = INT32_MIN;   // entries of the span: kept values are picked per pixel
        AffineEight(reinterpret_cast<const unsigned char*>(words.data()), reinterpret_cast<unsigned char*>(mapped.data()),
                    words.size(), g);
        std::vector<int32_t> table(words.size());
        for (std::size_t k = 0; k < words.size(); ++k)
            table[k] = k < (words.size() & ~std::size_t(7)) ? mapped[k] : g.At(int32_t(span.from + int64_t(k)));
        const int32_t from = int32_t(span.from), to = int32_t(span.to);
        FastAffine16 fast;
        const bool computed = MakeFastAffine(f, from, to, table, fast);
        Map16(p, s, out, [&](const unsigned char* src, unsigned char* dst, std::size_t n) {
            if (computed)
                FastAffineEight(src, dst, n, f.isSigned, fast);
            else
                GatherEight(src, dst, n, f.isSigned, from, to, f.keepBelow, table.data());
            for (std::size_t i = n & ~std::size_t(7); i < n; ++i) {
                int32_t v;
                if (f.isSigned) {
                    int16_t w;
                    std::memcpy(&w, src + 2 * i, 2);
                    v = w;
                } else {
                    uint16_t w;
                    std::memcpy(&w, src + 2 * i, 2);
                    v = w;
                }
                const uint16_t o = f.At(v);
                std::memcpy(dst + 2 * i, &o, 2);
            }
        });
        return;
    }
#endif
    Map16(p, s, out, [&](const unsigned char* from, unsigned char* to, std::size_t n) {
        std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (avx2) {
            AffineEight(from, to, n, f);
            i = n & ~std::size_t(7);
        }
#endif
        for (; i < n; ++i) {
            int32_t v;
            if (f.isSigned) {
                int16_t w;
                std::memcpy(&w, from + 2 * i, 2);
                v = w;
            } else {
                uint16_t w;
                std::memcpy(&w, from + 2 * i, 2);
                v = w;
            }
            const uint16_t o = f.At(v);
            std::memcpy(to + 2 * i, &o, 2);
        }
    });
}

// Low bytes of 256 entries.
inline void LowBytes(const int32_t* entries, uint8_t* lut)
{
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(uint32_t(entries[i]) & 0xFF);
}

// Runs op on a processor over a 24-bit copy of the source with the same selection;
// the copy dies with the call on every path.
template <typename Op>
MCImage* OnConverted24(const MCImageProcessor& p, Op&& op)
{
    ImagePtr copy(p.CopySource());
    if (!copy || !copy->GetBlock() || copy->ConvertTo24Bit() == 0)
        return nullptr;
    MCImageProcessor second(copy.get(), const_cast<MCRegion*>(p.GetSelection()));
    return op(second);
}

// The start the adjustments share: none without a usable source; a palette-colour source
// is answered by `again` run on its 24-bit copy; any other by `run(source facts)`.
template <typename Again, typename Run>
MCImage* Adjust(const MCImageProcessor& p, Again&& again, Run&& run)
{
    const MCImage* src = p.GetSource();
    if (!src)
        return nullptr;
    const Source s(src->GetBlock());
    if (!s.Usable())
        return nullptr;
    if (s.ColourPalette8())
        return OnConverted24(p, again);
    return run(s);
}

// The processor's pixel count of the level thresholds: the selection's bounding box,
// or the working rectangle.
inline double BoxArea(const MCImageProcessor& p)
{
    const MCRegionRect& r = p.GetSelection() ? p.GetSelection()->box : p.GetWorkRect();
    return double(int64_t(r.right) - r.left + 1) * double(int64_t(r.bottom) - r.top + 1);
}

}  // namespace vladjust
