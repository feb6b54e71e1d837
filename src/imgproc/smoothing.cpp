// Box blur, local averaging, sharpen more and unsharp mask: each selected pixel from the
// sum of its square window, clipped to the working rectangle.
#include "imgproc/processorframe_p.h"

// The row loops below are written for the vectoriser; -O2 alone leaves them scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace vlproc;

namespace {

// Pixels of the clipped window along one axis.
inline int32_t Span(int32_t at, int32_t r, int32_t size)
{
    return std::min(size - 1, at + r) - std::max(0, at - r) + 1;
}

// One row of a window operation, colour channels interleaved (element x * C + c): the
// pixel values p, the window sums s and pixel counts n, all exact in doubles.
struct WindowRow {
    const double* p;
    const double* s;
    const double* n;
    std::size_t count;   // w x C
    const double* inv;   // 1 / n
};

struct ValueLimits {
    double lo;
    double hi;
};

// Raised to lo, lowered to hi, truncated; as LimitTrunc, in a form that vectorises.
inline int32_t Clamped(double v, const ValueLimits& l)
{
    v = v >= l.lo ? v : l.lo;
    v = v > l.hi ? l.hi : v;
    return int32_t(v);
}

#if defined(__x86_64__) && defined(__GNUC__)
// BoxRow four values at a time, multiplying by 1 / n where that gives the same integer: s / n
// is a window's mean, at most 2^16 in size, so s * (1 / n) + 0.5 lies within 2^-34 of
// s / n + 0.5 and only a value within 2^-30 of a whole number (every limit is one) can
// truncate or limit otherwise; those four are divided instead.
__attribute__((target("avx2"))) std::size_t BoxFour(const WindowRow& r, ValueLimits l, int32_t* out)
{
    const __m256d half = _mm256_set1_pd(0.5), lo = _mm256_set1_pd(l.lo), hi = _mm256_set1_pd(l.hi);
    const __m256d nearLo = _mm256_set1_pd(0x1p-30), nearHi = _mm256_set1_pd(1.0 - 0x1p-30);
    std::size_t i = 0;
    for (; i + 4 <= r.count; i += 4) {
        const __m256d s = _mm256_loadu_pd(r.s + i);
        __m256d v = _mm256_add_pd(_mm256_mul_pd(s, _mm256_loadu_pd(r.inv + i)), half);
        const __m256d f = _mm256_sub_pd(v, _mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        const __m256d close = _mm256_or_pd(_mm256_cmp_pd(f, nearLo, _CMP_LT_OQ), _mm256_cmp_pd(f, nearHi, _CMP_GT_OQ));
        if (_mm256_movemask_pd(close))
            v = _mm256_add_pd(_mm256_div_pd(s, _mm256_loadu_pd(r.n + i)), half);
        v = _mm256_min_pd(_mm256_max_pd(v, lo), hi);   // Clamped: raised, then lowered; never a NaN
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvttpd_epi32(v));
    }
    return i;
}
#endif

void BoxRow(const WindowRow& r, ValueLimits l, int32_t* __restrict out)
{
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && r.inv)
        i = BoxFour(r, l, out);
#endif
    for (; i < r.count; ++i) out[i] = Clamped(r.s[i] / r.n[i] + 0.5, l);
}

VL_PROC_CLONES void SharpenRow(const WindowRow& r, ValueLimits l, int32_t* __restrict out)
{
    const double* __restrict p = r.p;
    const double* __restrict s = r.s;
    const double* __restrict n = r.n;
    for (std::size_t i = 0; i < r.count; ++i) out[i] = Clamped((p[i] * n[i] - (s[i] - p[i])) + 0.5, l);
}

VL_PROC_CLONES void UnsharpRow(const WindowRow& r, ValueLimits l, double g, double threshold, int32_t* __restrict out)
{
    const double* __restrict p = r.p;
    const double* __restrict s = r.s;
    const double* __restrict n = r.n;
    for (std::size_t i = 0; i < r.count; ++i) {
        const int32_t q = Clamped(p[i] * (1.0 + g) - (s[i] / n[i]) * g, l);
        out[i] = std::fabs(double(q) - p[i]) > threshold ? q : int32_t(p[i]);
    }
}

// The neighbours' mean; a window of the pixel alone has nothing to average: the pixel.
VL_PROC_CLONES void NeighbourMeanRow(const WindowRow& r, ValueLimits l, int32_t* __restrict out)
{
    const double* __restrict p = r.p;
    const double* __restrict s = r.s;
    const double* __restrict n = r.n;
    for (std::size_t i = 0; i < r.count; ++i) {
        const double others = n[i] > 1.0 ? n[i] - 1.0 : 1.0;
        const int32_t q = Clamped((s[i] - p[i]) / others + 0.5, l);
        out[i] = n[i] > 1.0 ? q : int32_t(p[i]);
    }
}

// Up to this radius a row's window sums add their 2r + 1 columns directly, many elements
// at once; beyond it a prefix sum costs less.
constexpr int32_t kDirectRadius = 8;

// The column sums as a row enters (add) or leaves the window.
VL_PROC_CLONES void AddColumns(uint32_t* __restrict col, const int32_t* __restrict row, std::size_t V, bool add)
{
    if (add)
        for (std::size_t e = 0; e < V; ++e) col[e] += uint32_t(row[e]);
    else
        for (std::size_t e = 0; e < V; ++e) col[e] -= uint32_t(row[e]);
}

// The bytes of a row added to (or taken from) the column sums.
VL_PROC_CLONES void AddColumnBytes(uint32_t* __restrict col, const unsigned char* __restrict row, std::size_t V, bool add)
{
    if (add)
        for (std::size_t e = 0; e < V; ++e) col[e] += row[e];
    else
        for (std::size_t e = 0; e < V; ++e) col[e] -= row[e];
}

// Values of 0..255 as bytes.
VL_PROC_CLONES void IntsToBytes(const int32_t* __restrict v, std::size_t n, unsigned char* __restrict to)
{
    for (std::size_t i = 0; i < n; ++i) to[i] = uint8_t(v[i]);
}

// acc[e] = col[e - R C] + ... + col[e + R C] for e in lo..hi - 1, the taps unrolled; from
// R = 2 on through pairs[i] = col[i] + col[i + C], R + 1 terms instead of 2R + 1.
template <int R>
inline void TapSums(const uint32_t* __restrict col, uint32_t* __restrict pairs, std::size_t V, std::size_t lo,
                    std::size_t hi, std::size_t C, double* __restrict s)
{
    const std::size_t reach = std::size_t(R) * C;
    if constexpr (R >= 2) {
        for (std::size_t i = 0; i + C < V; ++i) pairs[i] = col[i] + col[i + C];
        const uint32_t* base = pairs + lo - reach;
        const uint32_t* end = col + lo + reach;
        for (std::size_t e = 0; e < hi - lo; ++e) {
            uint32_t t = end[e];
            for (int k = 0; k < R; ++k) t += base[e + 2 * std::size_t(k) * C];
            s[lo + e] = double(int32_t(t));
        }
    } else {
        const uint32_t* base = col + lo - reach;
        for (std::size_t e = 0; e < hi - lo; ++e) {
            uint32_t t = 0;
            for (int k = 0; k <= 2 * R; ++k) t += base[e + std::size_t(k) * C];
            s[lo + e] = double(int32_t(t));
        }
    }
}

// s[e] = the clipped window sum of columns (C interleaved channels, w pixels) around
// element e, each sum within 31 bits (so its uint32 total is exact).
VL_PROC_CLONES void DirectSums(const uint32_t* col, uint32_t* pairs, std::size_t V, int C, int32_t r, int32_t w,
                               double* s)
{
    const std::size_t reach = std::size_t(r) * std::size_t(C);
    const std::size_t lo = std::min(reach, V), hi = V > reach ? std::max(lo, V - reach) : lo;
    const std::size_t c = std::size_t(C);
    switch (r) {
    case 0: TapSums<0>(col, pairs, V, lo, hi, c, s); break;
    case 1: TapSums<1>(col, pairs, V, lo, hi, c, s); break;
    case 2: TapSums<2>(col, pairs, V, lo, hi, c, s); break;
    case 3: TapSums<3>(col, pairs, V, lo, hi, c, s); break;
    case 4: TapSums<4>(col, pairs, V, lo, hi, c, s); break;
    case 5: TapSums<5>(col, pairs, V, lo, hi, c, s); break;
    case 6: TapSums<6>(col, pairs, V, lo, hi, c, s); break;
    case 7: TapSums<7>(col, pairs, V, lo, hi, c, s); break;
    case 8: TapSums<8>(col, pairs, V, lo, hi, c, s); break;
    default: break;   // beyond kDirectRadius: not called
    }
    auto clippedSum = [&](std::size_t g) {
        const int32_t x = int32_t(g / c), ch = int32_t(g % c);
        const int32_t from = x - r > 0 ? x - r : 0, to = x + r < w - 1 ? x + r : w - 1;
        uint32_t t = 0;
        for (int32_t xx = from; xx <= to; ++xx) t += col[std::size_t(xx) * c + std::size_t(ch)];
        s[g] = double(int32_t(t));
    };
    for (std::size_t g = 0; g < lo; ++g) clippedSum(g);
    for (std::size_t g = hi; g < V; ++g) clippedSum(g);
}

// Runs rowFn(y, row, values) over every row, then stores the values into the selected
// pixels. Column sums slide down the image and each row's window sums come from a prefix
// sum of them, two columns per pixel whatever the radius. Sum is uint32_t when every
// window sum fits 31 bits (the prefix then wraps, the differences stay exact), int64_t
// otherwise.
template <PixelLayout L, typename Sum, typename RowFn>
void WindowPass(const unsigned char* src, unsigned char* dst, const uint8_t* mask, int32_t w, int32_t h, int32_t r,
                bool needPixels, RowFn&& rowFn)
{
    constexpr int C = IsColourLayout(L) ? 3 : 1;
    const std::size_t W = std::size_t(w), V = W * C;
    std::vector<Sum> col(V, 0), prefix(V + C);
    std::vector<uint32_t> pairs(V);
    std::vector<int32_t> in(V), values(V);
    std::vector<double> p(V), s(V), n(V), cols(V), inv(V);
    double invRows = -1;
    for (std::size_t x = 0; x < W; ++x)
        for (int c = 0; c < C; ++c) cols[x * C + c] = Span(int32_t(x), r, w);
    auto addRow = [&](int32_t v, bool add) {
        if constexpr (std::is_same_v<Sum, uint32_t> && (L == PixelLayout::Gray8 || L == PixelLayout::Colour24)) {
            AddColumnBytes(reinterpret_cast<uint32_t*>(col.data()), src + std::size_t(v) * V, V, add);
            return;
        }
        LoadRowValues<L>(src, w, v, in.data());
        if constexpr (std::is_same_v<Sum, uint32_t>) {
            AddColumns(reinterpret_cast<uint32_t*>(col.data()), in.data(), V, add);
        } else {
            if (add)
                for (std::size_t e = 0; e < V; ++e) col[e] += Sum(in[e]);
            else
                for (std::size_t e = 0; e < V; ++e) col[e] -= Sum(in[e]);
        }
    };
    for (int32_t v = 0; v <= std::min(h - 1, r); ++v) addRow(v, true);
    // Elements whose window reaches past neither end read the prefix at fixed distances.
    const std::size_t first = std::size_t(std::min(r, w)) * C;
    const std::size_t last = w - 1 - r >= 0 ? std::size_t(w - r) * C : 0;   // one past
    const std::size_t ahead = std::size_t(r + 1) * C, behind = std::size_t(r) * C;
    for (int32_t y = 0; y < h; ++y) {
        if (y > 0) {
            if (y - r - 1 >= 0)
                addRow(y - r - 1, false);
            if (y + r <= h - 1)
                addRow(y + r, true);
        }
        bool direct = false;
        if constexpr (std::is_same_v<Sum, uint32_t>)
            direct = r <= kDirectRadius;
        if (direct) {
            // Small windows add their columns straight, a whole row per tap.
            DirectSums(reinterpret_cast<const uint32_t*>(col.data()), pairs.data(), V, C, r, w, s.data());
        } else {
        // One running sum per channel in registers: a prefix read back C elements later
        // would stall on its own stores.
        Sum run[C] = {};
        for (int c = 0; c < C; ++c) prefix[c] = 0;
        for (std::size_t x = 0; x < W; ++x)
            for (int c = 0; c < C; ++c) {
                run[c] += col[x * C + c];
                prefix[(x + 1) * C + c] = run[c];
            }
        auto sumAt = [&](std::size_t e) {
            const int32_t x = int32_t(e / C);
            const std::size_t c = e % C;
            const Sum d = prefix[std::size_t(std::min(w - 1, x + r) + 1) * C + c] - prefix[std::size_t(std::max(0, x - r)) * C + c];
            if constexpr (std::is_same_v<Sum, uint32_t>)
                return double(int32_t(d));
            else
                return double(d);
        };
        for (std::size_t e = 0; e < std::min(first, V); ++e) s[e] = sumAt(e);
        for (std::size_t e = first; e < last; ++e) {
            const Sum d = prefix[e + ahead] - prefix[e - behind];
            if constexpr (std::is_same_v<Sum, uint32_t>)
                s[e] = double(int32_t(d));
            else
                s[e] = double(d);
        }
        for (std::size_t e = std::max(first, last); e < V; ++e) s[e] = sumAt(e);
        }
        if (needPixels) {
            LoadRowValues<L>(src, w, y, in.data());
            for (std::size_t e = 0; e < V; ++e) p[e] = in[e];
        }
        const double rows = Span(y, r, h);
        if (rows != invRows) {
            // The counts and 1 / n change only with the window's rows.
            for (std::size_t e = 0; e < V; ++e) {
                n[e] = rows * cols[e];
                inv[e] = 1.0 / n[e];
            }
            invRows = rows;
        }
        rowFn(WindowRow{needPixels ? p.data() : nullptr, s.data(), n.data(), V, inv.data()}, values.data());
        if constexpr (L == PixelLayout::Gray8 || L == PixelLayout::Colour24) {
            if (!mask) {
                IntsToBytes(values.data(), V, dst + std::size_t(y) * V);
                continue;
            }
        }
        StoreRowValues<L>(dst, mask, w, y, values.data());
    }
}

// rowFn(row, values) over every row of the source into the result's selected pixels. The
// result starts as the source's copy, so unselected pixels and the fourth byte stay.
template <typename RowFn>
MCImage* WindowOperation(const MCImageProcessor& proc, int32_t radius, RowFn&& rowFn, bool needPixels = true)
{
    PixelLayout layout;
    MCImage* result = BeginResult(proc, layout);
    if (!result || layout == PixelLayout::Unsupported || radius < 0)
        return result;
    const MCImageBlock* sb = proc.GetSource()->GetBlock();
    const int32_t w = GetBlockField<int32_t>(sb, MCBlockOffset::Width);
    const int32_t h = GetBlockField<int32_t>(sb, MCBlockOffset::Height);
    if (w <= 0 || h <= 0)
        return result;
    const int32_t r = CapRadius(radius, w, h);
    const unsigned char* src = GetImageBlockPixels(sb);
    unsigned char* dst = GetImageBlockPixels(result->GetBlock());
    const uint8_t* mask = SelectionMask(proc);
    const int64_t cells = std::min(2 * int64_t(r) + 1, int64_t(w)) * std::min(2 * int64_t(r) + 1, int64_t(h));
    try {
        DispatchLayout(layout, [&](auto L) {
            auto fn = [&](const WindowRow& row, int32_t* values) { rowFn(L, row, values); };
            if (cells < (int64_t(1) << 15))
                WindowPass<L(), uint32_t>(src, dst, mask, w, h, r, needPixels, fn);
            else
                WindowPass<L(), int64_t>(src, dst, mask, w, h, r, needPixels, fn);
        });
    } catch (const std::bad_alloc&) {
        // The scratch rows are allocated before any pixel is written: the copy is unchanged.
    }
    return result;
}

ValueLimits LimitsOf(const MCImage* image)
{
    const MCImageBlock* b = image ? image->GetBlock() : nullptr;
    if (!b)
        return {0, 0};
    return {double(GetBlockField<int32_t>(b, MCBlockOffset::Minimum)),
            double(GetBlockField<int32_t>(b, MCBlockOffset::Maximum))};
}

}  // namespace

MCImage* MCImageProcessor::BoxBlur(int32_t radius) const
{
    const ValueLimits l = LimitsOf(m_pImage);
    // The mean needs no pixel of its own.
    return WindowOperation(*this, radius, [l](auto, const WindowRow& row, int32_t* v) { BoxRow(row, l, v); }, false);
}

MCImage* MCImageProcessor::SharpenMore() const
{
    const ValueLimits l = LimitsOf(m_pImage);
    return WindowOperation(*this, 1, [l](auto, const WindowRow& row, int32_t* v) { SharpenRow(row, l, v); });
}

MCImage* MCImageProcessor::UnsharpMask(int32_t radius, int32_t amount, int32_t threshold) const
{
    const ValueLimits l = LimitsOf(m_pImage);
    const double g = amount / 100.0;
    return WindowOperation(*this, radius, [=](auto, const WindowRow& row, int32_t* v) {
        UnsharpRow(row, l, g, double(threshold), v);
    });
}

MCImage* MCImageProcessor::LocalAveraging(int32_t radius, int32_t threshold) const
{
    const ValueLimits l = LimitsOf(m_pImage);
    return WindowOperation(*this, radius, [=](auto L, const WindowRow& row, int32_t* v) {
        NeighbourMeanRow(row, l, v);
        // A pixel takes the means only when every channel lies within the threshold.
        constexpr int C = IsColourLayout(decltype(L)::value) ? 3 : 1;
        for (std::size_t e = 0; e < row.count; e += C) {
            bool near = true;
            for (int c = 0; c < C; ++c) near = near && std::fabs(double(v[e + c]) - row.p[e + c]) < double(threshold);
            if (!near)
                for (int c = 0; c < C; ++c) v[e + c] = int32_t(row.p[e + c]);
        }
    });
}
