// Separable Gaussian blur. Every sum adds its taps from -d to d in that order, so the
// interior (a whole row per tap, which vectorises) and the clipped edges give the same
// doubles as a pixel-by-pixel reading of the formula. The intermediate image is kept as
// a ring of the 2d + 1 rows the column pass needs. Byte images sum in single precision
// and take the double sums only where the two could round apart (SingleTapsK).
#include "imgproc/processorframe_p.h"

// The row loops below are written for the vectoriser; -O2 alone leaves them scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace vlproc;

namespace {

struct Limits {
    double lo;   // -2^31 for colour, which has no lower limit
    double hi;
};

// a / u + 0.5, limited and truncated; not a number ends at lo.
inline double Finish(double a, double u, const Limits& l)
{
    double v = a / u + 0.5;
    v = v > l.hi ? l.hi : v;
    v = v >= l.lo ? v : l.lo;
    return double(int32_t(v));
}

#if defined(__x86_64__) && defined(__GNUC__)
// FinishRow's values four at a time, multiplying by 1 / u where that gives the same
// integer. a / u is a weighted mean of samples (u the sum of the weights in a), at most
// 2^16 in size, so a * (1 / u) + 0.5 lies within 2^-34 of a / u + 0.5: only a value within
// 2^-30 of a whole number (every limit is one) can truncate or limit otherwise, and those
// four are divided instead.
__attribute__((target("avx2"))) std::size_t FinishFour(const double* a, std::size_t n, double u, const Limits& l,
                                                       int32_t* out)
{
    const __m256d inv = _mm256_set1_pd(1.0 / u), uu = _mm256_set1_pd(u), half = _mm256_set1_pd(0.5);
    const __m256d lo = _mm256_set1_pd(l.lo), hi = _mm256_set1_pd(l.hi);
    const __m256d nearLo = _mm256_set1_pd(0x1p-30), nearHi = _mm256_set1_pd(1.0 - 0x1p-30);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_loadu_pd(a + i);
        __m256d v = _mm256_add_pd(_mm256_mul_pd(x, inv), half);
        const __m256d f = _mm256_sub_pd(v, _mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        const __m256d close = _mm256_or_pd(_mm256_cmp_pd(f, nearLo, _CMP_LT_OQ), _mm256_cmp_pd(f, nearHi, _CMP_GT_OQ));
        if (_mm256_movemask_pd(close))
            v = _mm256_add_pd(_mm256_div_pd(x, uu), half);
        v = _mm256_max_pd(_mm256_min_pd(v, hi), lo);   // no NaN: sums of weighted samples
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvttpd_epi32(v));
    }
    return i;
}
#endif

// Finish over a run of values with one divisor, as integers.
void FinishRow(const double* __restrict a, std::size_t n, double u, const Limits& l, int32_t* __restrict out)
{
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = FinishFour(a, n, u, l, out);
#endif
    for (; i < n; ++i) {
        double v = a[i] / u + 0.5;
        v = v > l.hi ? l.hi : v;
        v = v >= l.lo ? v : l.lo;
        out[i] = int32_t(v);
    }
}

// acc[i] += w[t] * rows[t][i] for t = 0 .. k - 1 in that order, four taps per sweep over
// acc so that it stays in registers between them.
VL_PROC_CLONES void AddTaps(double* __restrict acc, const double* const* rows, const double* w, int32_t k, std::size_t n)
{
    int32_t t = 0;
    for (; t + 4 <= k; t += 4) {
        const double w0 = w[t], w1 = w[t + 1], w2 = w[t + 2], w3 = w[t + 3];
        const double *r0 = rows[t], *r1 = rows[t + 1], *r2 = rows[t + 2], *r3 = rows[t + 3];
        for (std::size_t i = 0; i < n; ++i) {
            double a = acc[i];
            a += w0 * r0[i];
            a += w1 * r1[i];
            a += w2 * r2[i];
            a += w3 * r3[i];
            acc[i] = a;
        }
    }
    for (; t < k; ++t) {
        const double wt = w[t];
        const double* r = rows[t];
        for (std::size_t i = 0; i < n; ++i) acc[i] += wt * r[i];
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// TapsAndFinish in vector lanes: the K taps added from 0 in order, then finished as
// FinishFour does; returns how many it did.
template <int K>
__attribute__((target("avx2"))) std::size_t TapsAndFinishK(const double* const* rowsIn, const double* w, std::size_t n,
                                                           double u, const Limits& l, int32_t* out, double* outD)
{
    const double* rows[K];
    __m256d wt[K];
    for (int t = 0; t < K; ++t) {
        rows[t] = rowsIn[t];
        wt[t] = _mm256_set1_pd(w[t]);
    }
    const __m256d inv = _mm256_set1_pd(1.0 / u), uu = _mm256_set1_pd(u), half = _mm256_set1_pd(0.5);
    const __m256d lo = _mm256_set1_pd(l.lo), hi = _mm256_set1_pd(l.hi);
    const __m256d nearLo = _mm256_set1_pd(0x1p-30), nearHi = _mm256_set1_pd(1.0 - 0x1p-30);
    std::size_t i = 0;
    // Eight values a step, in two independent chains.
    for (; i + 8 <= n; i += 8) {
        __m256d x = _mm256_setzero_pd(), y = _mm256_setzero_pd();
        for (int t = 0; t < K; ++t) {
            x = _mm256_add_pd(x, _mm256_mul_pd(wt[t], _mm256_loadu_pd(rows[t] + i)));
            y = _mm256_add_pd(y, _mm256_mul_pd(wt[t], _mm256_loadu_pd(rows[t] + i + 4)));
        }
        __m256d v = _mm256_add_pd(_mm256_mul_pd(x, inv), half), z = _mm256_add_pd(_mm256_mul_pd(y, inv), half);
        const __m256d f = _mm256_sub_pd(v, _mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        const __m256d g = _mm256_sub_pd(z, _mm256_round_pd(z, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        const __m256d close =
            _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(f, nearLo, _CMP_LT_OQ), _mm256_cmp_pd(f, nearHi, _CMP_GT_OQ)),
                         _mm256_or_pd(_mm256_cmp_pd(g, nearLo, _CMP_LT_OQ), _mm256_cmp_pd(g, nearHi, _CMP_GT_OQ)));
        if (_mm256_movemask_pd(close)) {
            v = _mm256_add_pd(_mm256_div_pd(x, uu), half);
            z = _mm256_add_pd(_mm256_div_pd(y, uu), half);
        }
        v = _mm256_max_pd(_mm256_min_pd(v, hi), lo);
        z = _mm256_max_pd(_mm256_min_pd(z, hi), lo);
        const __m128i vi = _mm256_cvttpd_epi32(v), zi = _mm256_cvttpd_epi32(z);
        if (outD) {
            _mm256_storeu_pd(outD + i, _mm256_cvtepi32_pd(vi));
            _mm256_storeu_pd(outD + i + 4, _mm256_cvtepi32_pd(zi));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), vi);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), zi);
        }
    }
    return i;
}
std::size_t TapsAndFinishFour(const double* const* rows, const double* w, int32_t k, std::size_t n, double u,
                              const Limits& l, int32_t* out, double* outD)
{
    switch (k) {
    case 1: return TapsAndFinishK<1>(rows, w, n, u, l, out, outD);
    case 2: return TapsAndFinishK<2>(rows, w, n, u, l, out, outD);
    case 3: return TapsAndFinishK<3>(rows, w, n, u, l, out, outD);
    case 4: return TapsAndFinishK<4>(rows, w, n, u, l, out, outD);
    case 5: return TapsAndFinishK<5>(rows, w, n, u, l, out, outD);
    case 6: return TapsAndFinishK<6>(rows, w, n, u, l, out, outD);
    case 7: return TapsAndFinishK<7>(rows, w, n, u, l, out, outD);
    case 8: return TapsAndFinishK<8>(rows, w, n, u, l, out, outD);
    case 9: return TapsAndFinishK<9>(rows, w, n, u, l, out, outD);
    default: return 0;   // wider kernels take the two passes below
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Byte images in single precision. Their samples and every row-pass result lie in 0..255,
// so with the weights divided by u beforehand the float sum of K taps plus 0.5 lies within
// (K + 3) x 2^-16 of the double a / u + 0.5 (the weights', the products' and each
// addition's rounding, each under 2^-24 of a sum below 256.5; the double's own error is
// far smaller). Where truncating it 2^-11 either side gives one integer, that integer is
// the double's; eight values with any lane nearer a whole number take the double sums.
constexpr int kSingleTaps = 9;
constexpr float kSingleMargin = 0x1p-11f;

// With Sym the weights are mirrored (w[t] == w[K - 1 - t]) and mirrored samples are added
// before their product, exact for integers below 2^23; the bound above holds the same.
template <int K, bool Sym>
__attribute__((target("avx2"))) std::size_t SingleTapsK(const float* const* rowsIn, const double* w, std::size_t n,
                                                        double u, const Limits& l, int32_t* out, float* outF,
                                                        uint8_t* outB)
{
    const float* rows[K];
    __m256 wf[K];
    for (int t = 0; t < K; ++t) {
        rows[t] = rowsIn[t];
        wf[t] = _mm256_set1_ps(float(w[t] / u));
    }
    const __m256 below = _mm256_set1_ps(0.5f - kSingleMargin), above = _mm256_set1_ps(0.5f + kSingleMargin);
    const __m256d uu = _mm256_set1_pd(u), half = _mm256_set1_pd(0.5);
    const __m256d lo = _mm256_set1_pd(l.lo), hi = _mm256_set1_pd(l.hi);
    auto exactFour = [&](std::size_t at) {
        __m256d x = _mm256_setzero_pd();
        for (int t = 0; t < K; ++t)
            x = _mm256_add_pd(x, _mm256_mul_pd(_mm256_set1_pd(w[t]), _mm256_cvtps_pd(_mm_loadu_ps(rows[t] + at))));
        const __m256d v = _mm256_max_pd(_mm256_min_pd(_mm256_add_pd(_mm256_div_pd(x, uu), half), hi), lo);
        return _mm256_cvttpd_epi32(v);
    };
    auto eight = [&](std::size_t i) {
        __m256 x;
        if constexpr (Sym) {
            x = _mm256_mul_ps(wf[K / 2], _mm256_loadu_ps(rows[K / 2] + i));
            for (int t = 0; t < K / 2; ++t)
                x = _mm256_add_ps(
                    x, _mm256_mul_ps(wf[t], _mm256_add_ps(_mm256_loadu_ps(rows[t] + i), _mm256_loadu_ps(rows[K - 1 - t] + i))));
        } else {
            x = _mm256_mul_ps(wf[0], _mm256_loadu_ps(rows[0] + i));
            for (int t = 1; t < K; ++t) x = _mm256_add_ps(x, _mm256_mul_ps(wf[t], _mm256_loadu_ps(rows[t] + i)));
        }
        const __m256i a = _mm256_cvttps_epi32(_mm256_add_ps(x, below));
        const __m256i b = _mm256_cvttps_epi32(_mm256_add_ps(x, above));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) != -1)
            return _mm256_set_m128i(exactFour(i + 4), exactFour(i));
        return a;   // within 0..255: no limit binds (the exact sums are limited)
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i p = eight(i), q = eight(i + 8);
        if (outB) {
            const __m256i wds = _mm256_permute4x64_epi64(_mm256_packus_epi32(p, q), 0xD8);
            const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(wds), _mm256_extracti128_si256(wds, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + i), bytes);
        } else if (outF) {
            _mm256_storeu_ps(outF + i, _mm256_cvtepi32_ps(p));
            _mm256_storeu_ps(outF + i + 8, _mm256_cvtepi32_ps(q));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), p);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), q);
        }
    }
    for (; i + 4 <= n; i += 4) {
        const __m128i p = exactFour(i);
        if (outB) {
            alignas(16) int32_t v[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(v), p);
            for (int j = 0; j < 4; ++j) outB[i + std::size_t(j)] = uint8_t(v[j]);
        } else if (outF)
            _mm_storeu_ps(outF + i, _mm_cvtepi32_ps(p));
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), p);
    }
    return i;
}

// out (or outF, or the bytes outB) = the double Finish of the K taps' sum for n values;
// kernels wider than kSingleTaps are not taken here.
void SingleTapsAndFinish(const float* const* rows, const double* w, int32_t k, std::size_t n, double u,
                         const Limits& l, int32_t* out, float* outF, uint8_t* outB = nullptr)
{
    bool sym = true;
    for (int32_t t = 0; t < k / 2; ++t) sym = sym && w[t] == w[k - 1 - t];
    std::size_t i = 0;
    auto run = [&](auto kc) {
        constexpr int K = decltype(kc)::value;
        i = sym ? SingleTapsK<K, true>(rows, w, n, u, l, out, outF, outB)
                : SingleTapsK<K, false>(rows, w, n, u, l, out, outF, outB);
    };
    switch (k) {
    case 1: run(std::integral_constant<int, 1>{}); break;
    case 2: run(std::integral_constant<int, 2>{}); break;
    case 3: run(std::integral_constant<int, 3>{}); break;
    case 4: run(std::integral_constant<int, 4>{}); break;
    case 5: run(std::integral_constant<int, 5>{}); break;
    case 6: run(std::integral_constant<int, 6>{}); break;
    case 7: run(std::integral_constant<int, 7>{}); break;
    case 8: run(std::integral_constant<int, 8>{}); break;
    case 9: run(std::integral_constant<int, 9>{}); break;
    default: break;
    }
    for (; i < n; ++i) {
        double a = 0.0;
        for (int32_t t = 0; t < k; ++t) a += w[t] * double(rows[t][i]);
        const double v = Finish(a, u, l);
        if (outB)
            outB[i] = uint8_t(int32_t(v));
        else if (outF)
            outF[i] = float(v);
        else
            out[i] = int32_t(v);
    }
}
#endif

// out[i] = Finish(sum of w[t] * rows[t][i] for t = 0 .. k - 1 added in that order from 0, u)
// as integers, or into outD as doubles when it is given; acc is scratch of n values.
void TapsAndFinish(const double* const* rows, const double* w, int32_t k, std::size_t n, double u, const Limits& l,
                   double* acc, int32_t* out, double* outD = nullptr)
{
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = TapsAndFinishFour(rows, w, k, n, u, l, out, outD);
#endif
    if (i == n)
        return;
    std::vector<const double*> rest(rows, rows + k);
    for (const double*& r : rest) r += i;
    for (std::size_t j = i; j < n; ++j) acc[j] = 0.0;
    AddTaps(acc + i, rest.data(), w, k, n - i);
    FinishRow(acc + i, n - i, u, l, out + i);
    if (outD)
        for (std::size_t j = i; j < n; ++j) outD[j] = out[j];
}

// The sums in the precision of the rows: doubles, or for byte images floats proved per
// value (SingleTapsAndFinish); outT takes the integers in that type when given.
inline void Taps(const double* const* rows, const double* w, int32_t k, std::size_t n, double u, const Limits& l,
                 double* acc, int32_t* out, double* outT, uint8_t*)
{
    TapsAndFinish(rows, w, k, n, u, l, acc, out, outT);
}
#if defined(__x86_64__) && defined(__GNUC__)
inline void Taps(const float* const* rows, const double* w, int32_t k, std::size_t n, double u, const Limits& l,
                 double*, int32_t* out, float* outT, uint8_t* outB)
{
    SingleTapsAndFinish(rows, w, k, n, u, l, out, outT, outB);
}
#endif

// The row pass over one row of w pixels of C interleaved channels: out[x * C + c]. Floats
// hold byte values exactly, so the clipped edges give the same doubles either way.
template <typename T>
void RowPass(const T* __restrict in, int32_t w, int C, const double* wt, int32_t d, double fullU,
             const Limits& l, double* __restrict acc, int32_t* __restrict ints, std::vector<const T*>& taps,
             T* __restrict out)
{
    const int32_t first = d, last = w - 1 - d;
    if (first <= last && fullU > 0) {
        // Every tap inside: a whole run of values per tap.
        const int32_t n = (last - first + 1) * C;
        for (int32_t t = 0; t <= 2 * d; ++t) taps[std::size_t(t)] = in + t * C;
        T* o = out + first * C;
        Taps(taps.data(), wt, 2 * d + 1, std::size_t(n), fullU, l, acc, ints, o, nullptr);
    }
    auto edge = [&](int32_t x) {
        for (int c = 0; c < C; ++c) {
            double a = 0.0, u = 0.0;
            for (int32_t t = 0; t <= 2 * d; ++t) {
                const int32_t xx = x - d + t;
                if (xx < 0 || xx >= w)
                    continue;
                a += wt[t] * double(in[xx * C + c]);
                u += wt[t];
            }
            out[x * C + c] = u > 0 ? T(Finish(a, u, l)) : in[x * C + c];
        }
    };
    if (first <= last && !(fullU > 0))
        for (int32_t x = first; x <= last; ++x) edge(x);
    for (int32_t x = 0; x < std::min(first, w); ++x) edge(x);
    for (int32_t x = std::max(last + 1, first); x < w; ++x) edge(x);
}

VL_PROC_CLONES void BytesToValues(const unsigned char* __restrict from, std::size_t n, double* __restrict to)
{
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

VL_PROC_CLONES void BytesToValues(const unsigned char* __restrict from, std::size_t n, float* __restrict to)
{
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// T is double, or float for byte images (every row and ring value a whole number of
// 0..255, so exact); acc is scratch of w x C doubles for the double sums.
template <PixelLayout L, typename T>
void Blur(const unsigned char* src, unsigned char* dst, const uint8_t* mask, int32_t w, int32_t h,
          const std::vector<double>& wt, int32_t d, const Limits& l, std::vector<T>& ring, std::vector<T>& inRow,
          std::vector<double>& accRow, std::vector<int32_t>& ints_, std::vector<const T*>& taps)
{
    // Colour channels stay interleaved: a row is C x w values, a tap C values apart.
    constexpr int C = IsColourLayout(L) ? 3 : 1;
    const std::size_t W = std::size_t(w);
    const std::size_t V = W * C;
    const int32_t ringRows = std::min(2 * d + 1, h);
    double fullU = 0.0;
    for (double v : wt) fullU += v;
    T* in = inRow.data();
    double* acc = accRow.data();
    int32_t* ints = ints_.data();
    auto inter = [&](int32_t y) { return ring.data() + std::size_t(y % ringRows) * V; };
    int32_t passed = 0;   // rows through the row pass
    for (int32_t y = 0; y < h; ++y) {
        for (; passed <= std::min(h - 1, y + d); ++passed) {
            const std::size_t base = std::size_t(passed) * W;
            const uint8_t* m = mask ? mask + base : nullptr;
            if constexpr (L == PixelLayout::Gray8 || L == PixelLayout::Colour24) {
                BytesToValues(src + std::size_t(passed) * V, V, in);
            } else {
                LoadRowValues<L>(src, w, passed, ints);
                for (std::size_t i = 0; i < V; ++i) in[i] = T(ints[i]);
            }
            T* out = inter(passed);
            RowPass(in, w, C, wt.data(), d, fullU, l, acc, ints, taps, out);
            // Unselected pixels enter the column pass with their source values.
            if (m)
                for (std::size_t x = 0; x < W; ++x)
                    if (!SelectsPixel(m[x]))
                        for (int c = 0; c < C; ++c) out[x * C + c] = in[x * C + c];
        }
        const int32_t t0 = std::max(0, d - y), t1 = std::min(2 * d, d + h - 1 - y);
        double u = 0.0;
        for (int32_t t = t0; t <= t1; ++t) {
            taps[std::size_t(t - t0)] = inter(y - d + t);
            u += wt[std::size_t(t)];
        }
        if (!(u > 0))
            continue;   // no weight inside (the row pass had none either): the source stays
        if constexpr (std::is_same_v<T, float> && L != PixelLayout::Colour32) {
            if (!mask) {
                Taps(taps.data(), wt.data() + t0, t1 - t0 + 1, V, u, l, acc, nullptr, nullptr, dst + std::size_t(y) * V);
                continue;
            }
        }
        Taps(taps.data(), wt.data() + t0, t1 - t0 + 1, V, u, l, acc, ints, nullptr, nullptr);
        StoreRowValues<L>(dst, mask, w, y, ints);
    }
}


}  // namespace

MCImage* MCImageProcessor::GaussianBlur(double sigma) const
{
    PixelLayout layout;
    MCImage* result = BeginResult(*this, layout);
    if (!result || layout == PixelLayout::Unsupported || !(std::isfinite(sigma) && sigma > 0))
        return result;
    const MCImageBlock* sb = m_pImage->GetBlock();
    const int32_t w = GetBlockField<int32_t>(sb, MCBlockOffset::Width);
    const int32_t h = GetBlockField<int32_t>(sb, MCBlockOffset::Height);
    if (w <= 0 || h <= 0)
        return result;
    // Taps farther out than the image is long never fall inside it.
    const double reach = std::trunc(2.0 * sigma);
    const int32_t d = reach > double(std::max(w, h)) ? std::max(w, h) : int32_t(reach);
    const int channels = IsColourLayout(layout) ? 3 : 1;
    const std::size_t ringValues = std::size_t(std::min(2 * d + 1, h)) * std::size_t(channels) * std::size_t(w);
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const bool single = avx2 && 2 * d + 1 <= kSingleTaps &&
                        (layout == PixelLayout::Gray8 || IsColourLayout(layout));
#else
    const bool single = false;
#endif
    std::vector<double> wt, ring, in, acc;
    std::vector<float> ringF, inF;
    std::vector<int32_t> ints;
    std::vector<const double*> taps;
    std::vector<const float*> tapsF;
    try {
        const std::size_t V = std::size_t(channels) * std::size_t(w);
        ints.resize(V);
        wt.resize(std::size_t(2 * d + 1));
        if (single) {
            tapsF.resize(std::size_t(2 * d + 1));
            ringF.resize(ringValues);
            inF.resize(V);
        } else {
            taps.resize(std::size_t(2 * d + 1));
            ring.resize(ringValues);
            in.resize(V);
            acc.resize(V);
        }
    } catch (const std::bad_alloc&) {
        return result;
    }
    for (int32_t k = -d; k <= d; ++k)
        wt[std::size_t(k + d)] =
            std::pow(2.718, -double(int64_t(k) * k) / (2.0 * sigma * sigma)) / (std::sqrt(6.28318) * sigma);

    Limits l{0.0, 255.0};
    if (layout == PixelLayout::Signed16 || layout == PixelLayout::Unsigned16)
        l = {double(GetBlockField<int32_t>(sb, MCBlockOffset::Minimum)),
             double(GetBlockField<int32_t>(sb, MCBlockOffset::Maximum))};
    else if (IsColourLayout(layout))
        l = {-2147483648.0, 255.0};
    const unsigned char* src = GetImageBlockPixels(sb);
    unsigned char* dst = GetImageBlockPixels(result->GetBlock());
    const uint8_t* mask = SelectionMask(*this);
#if defined(__x86_64__) && defined(__GNUC__)
    if (single) {
        DispatchLayout(layout, [&](auto L) {
            if constexpr (L() == PixelLayout::Gray8 || IsColourLayout(L()))
                Blur<L()>(src, dst, mask, w, h, wt, d, l, ringF, inF, acc, ints, tapsF);
        });
        return result;
    }
#endif
    DispatchLayout(layout, [&](auto L) { Blur<L()>(src, dst, mask, w, h, wt, d, l, ring, in, acc, ints, taps); });
    return result;
}
