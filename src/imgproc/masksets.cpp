// Convolution mask sets: each mask's weighted sum over its window clipped to the working
// rectangle, divided by the mask's divisor scaled to the weight the clipping kept; the
// masks run in sequence or their results combine per pixel.
//
// Products are formed in 64 bits (weights come from mask files and typed text): with
// 32-bit weights and 16-bit samples a window sum stays below 2^53, so it is exact in a
// double too. A grid cell r x 7 + c weighs vertical offset r - 3 and horizontal offset
// c - 3, the way the mask dialogs show it.
#include "imgproc/imageprocessor.h"
#include "imgproc/maskset.h"
#include "imgproc/neighbourhood_p.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <new>
#include <vector>

using vlproc::ToInt32;

namespace {


VL_PROC_CLONES void Accumulate(int32_t* __restrict acc, const int32_t* __restrict src, int32_t weight,
                               std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        acc[i] += weight * src[i];
}
VL_PROC_CLONES void Accumulate(int64_t* __restrict acc, const int32_t* __restrict src, int32_t weight,
                               std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        acc[i] += int64_t(weight) * src[i];
}

// PreparedMask::Result over sums of whole windows: ToInt32(trunc(sum / u + 0.5) + offset),
// or ToInt32(sum + offset) when u is not above 0, the conversion spelled out as a select
// so that the loop vectorises.
inline double InInt32OrMin(double t)
{
    const bool inside = (t >= -2147483648.0) & (t < 2147483648.0);
    return inside ? t : -2147483648.0;
}
template <typename Acc>
inline void FinishSums(const Acc* __restrict sums, std::size_t n, double u, double offset, int32_t* __restrict out)
{
    if (u > 0) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = int32_t(InInt32OrMin(std::trunc(double(sums[i]) / u + 0.5) + offset));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = int32_t(InInt32OrMin(double(sums[i]) + offset));
    }
}

#if defined(__x86_64__) && !defined(__clang__)
// The divided case four at a time: the compiler leaves trunc scalar, since it keeps the
// floating-point exception flags exact. Same operations, same order, same doubles.
__attribute__((target("avx2"))) std::size_t FinishDividedAvx2(const int32_t* sums, std::size_t n, double u,
                                                             double offset, int32_t* out)
{
    const __m256d vu = _mm256_set1_pd(u), half = _mm256_set1_pd(0.5), off = _mm256_set1_pd(offset);
    const __m256d lo = _mm256_set1_pd(-2147483648.0), hi = _mm256_set1_pd(2147483648.0);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d a = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i)));
        const __m256d q = _mm256_add_pd(_mm256_div_pd(a, vu), half);
        __m256d t = _mm256_add_pd(_mm256_round_pd(q, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), off);
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(t, lo, _CMP_GE_OQ), _mm256_cmp_pd(t, hi, _CMP_LT_OQ));
        t = _mm256_blendv_pd(lo, t, inside);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvttpd_epi32(t));
    }
    return i;
}
#endif

void Finish(const int32_t* sums, std::size_t n, double u, double offset, int32_t* out)
{
    std::size_t done = 0;
#if defined(__x86_64__) && !defined(__clang__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (u > 0 && avx2)
        done = FinishDividedAvx2(sums, n, u, offset, out);
#endif
    FinishSums(sums + done, n - done, u, offset, out + done);
}
void Finish(const int64_t* sums, std::size_t n, double u, double offset, int32_t* out)
{
    FinishSums(sums, n, u, offset, out);
}

struct Cell {
    int32_t dy, dx, weight;
};

struct PreparedMask {
    std::vector<Cell> cells;   // the non-zero weights of the mask's grid area
    int32_t dyMin = 0, dyMax = 0, dxMin = 0, dxMax = 0;
    double weightSum = 0;      // W: every cell of the grid area
    double divisor = 0;
    int32_t offset = 0;
    bool fits32 = false;       // |sum| < 2^31 for every window of 16-bit samples

    PreparedMask(const MCMaskSet& set, int m)
    {
        const int32_t k = set.halfSize;
        // Half size 0 is the "2 X 2" size: grid rows and columns 2 and 3.
        const int32_t first = k == 0 ? 2 : 3 - k, last = k == 0 ? 3 : 3 + k;
        const int32_t* grid = set.weights + std::size_t(m) * kMaskGridCells;
        int64_t sum = 0, absSum = 0;
        for (int32_t r = first; r <= last; ++r)
            for (int32_t c = first; c <= last; ++c) {
                const int32_t wgt = grid[r * kMaskGridSide + c];
                sum += wgt;
                if (!wgt)
                    continue;
                absSum += wgt < 0 ? -int64_t(wgt) : int64_t(wgt);
                const Cell cell{r - 3, c - 3, wgt};
                if (cells.empty()) {
                    dyMin = dyMax = cell.dy;
                    dxMin = dxMax = cell.dx;
                }
                dyMin = std::min(dyMin, cell.dy);
                dyMax = std::max(dyMax, cell.dy);
                dxMin = std::min(dxMin, cell.dx);
                dxMax = std::max(dxMax, cell.dx);
                cells.push_back(cell);
            }
        weightSum = double(sum);
        divisor = set.divisors[m];
        offset = set.offsets[m];
        fits32 = absSum * 65536 < (int64_t(1) << 31);
    }

    // The result of window sums A (weighted) and U (weights of the cells kept).
    int32_t Result(double a, double u) const
    {
        if (weightSum != 0) {
            u = u * (divisor / weightSum);
            if (u > 0)
                a = a / u + 0.5;
        }
        return ToInt32(std::trunc(a) + double(offset));
    }
    // Result over sums of whole windows, where U = W.
    template <typename Acc>
    void Interior(const Acc* sums, std::size_t n, int32_t* out) const
    {
        Finish(sums, n, weightSum != 0 ? weightSum * (divisor / weightSum) : 0.0, double(offset), out);
    }
};

// Mask results of every value of row y of a w x h image whose rows rows(y) gives, with
// `channels` values per pixel interleaved (a colour channel's neighbour lies `channels`
// elements away).
template <typename Rows>
void MaskRow(Rows&& rows, int32_t w, int32_t h, int channels, int32_t y, const PreparedMask& m, int32_t* out,
             std::vector<int64_t>& acc64, std::vector<int32_t>& acc32)
{
    const int32_t ch = channels;
    auto clipped = [&](int32_t e) {
        const int32_t x = e / ch;
        int64_t a = 0, u = 0;
        for (const Cell& c : m.cells) {
            const int32_t yy = y + c.dy, xx = x + c.dx;
            if (yy < 0 || yy >= h || xx < 0 || xx >= w)
                continue;
            a += int64_t(c.weight) * rows(yy)[e + c.dx * ch];
            u += c.weight;
        }
        return m.Result(double(a), double(u));
    };
    const int32_t elements = w * ch;
    const bool rowsInside = y + m.dyMin >= 0 && y + m.dyMax < h;
    // Columns whose every weighted cell lies inside (a mask may sit wholly to one side).
    const int32_t x0 = std::max(0, -m.dxMin), x1 = std::min(w - 1, w - 1 - m.dxMax);
    if (!rowsInside || x0 > x1) {
        for (int32_t e = 0; e < elements; ++e)
            out[e] = clipped(e);
        return;
    }
    const int32_t e0 = x0 * ch, e1 = x1 * ch + ch - 1;
    for (int32_t e = 0; e < e0; ++e)
        out[e] = clipped(e);
    for (int32_t e = e1 + 1; e < elements; ++e)
        out[e] = clipped(e);
    const std::size_t n = std::size_t(e1 - e0 + 1);
    int32_t* o = out + e0;
    if (m.fits32) {
        acc32.assign(n, 0);
        for (const Cell& c : m.cells)
            Accumulate(acc32.data(), rows(y + c.dy) + e0 + c.dx * ch, c.weight, n);
        m.Interior(acc32.data(), n, o);
    } else {
        acc64.assign(n, 0);
        for (const Cell& c : m.cells)
            Accumulate(acc64.data(), rows(y + c.dy) + e0 + c.dx * ch, c.weight, n);
        m.Interior(acc64.data(), n, o);
    }
}

double Combine(int32_t mode, const int32_t* values, int count)
{
    switch (mode) {
    case 1: return MeanOfValues(values, count);
    case 2: return GeometricMeanOfValues(values, count);
    case 3: return HarmonicMeanOfValues(values, count);
    case 4: return MinimumOfValues(values, count);
    case 5: return MedianOfValues(values, count);
    case 6: return MaximumOfValues(values, count);
    case 7: return RootSumOfSquaresOfValues(values, count);
    default: return 0.0;
    }
}

// The limits of the new value V, and whether it replaces S under the set's threshold t.
struct Threshold {
    int32_t mode = 0;
    int64_t t = 0;
    int32_t lo = 0, hi = 0;
    vlproc::PixelLayout layout = vlproc::PixelLayout::Gray8;
    // Raised to the minimum, then lowered to the maximum.
    int32_t Limit(int32_t v) const
    {
        v = v < lo ? lo : v;
        return v > hi ? hi : v;
    }
    // Whether limited values can leave the pixel's range (a block whose limits do).
    bool Wraps() const
    {
        switch (layout) {
        case vlproc::PixelLayout::Signed16: return lo < -32768 || hi > 32767;
        case vlproc::PixelLayout::Unsigned16: return lo < 0 || hi > 65535;
        default: return lo < 0 || hi > 255;
        }
    }
    // What a stored value reads back as.
    int32_t Wrap(int32_t v) const
    {
        switch (layout) {
        case vlproc::PixelLayout::Signed16: return int16_t(uint16_t(v));
        case vlproc::PixelLayout::Unsigned16: return uint16_t(v);
        default: return uint8_t(v);
        }
    }
    bool Passes(int64_t v, int64_t s) const
    {
        if (t == 0)
            return true;
        if (mode == 1)
            return v - s > t;
        if (mode == 2)
            return v - s < t;
        return false;
    }
};

// Rows a mask of half size K reaches at once.
int32_t RowsReached(int32_t halfSize) { return halfSize == 0 ? 2 : 2 * halfSize + 1; }

void CombineMasks(const vlproc::DirectPixels& d, int32_t halfSize, const std::vector<PreparedMask>& masks,
                  int32_t mode, const Threshold& th)
{
    const int32_t w = d.width, h = d.height, ch = d.channels;
    const std::size_t elements = std::size_t(w) * std::size_t(ch);
    const int n = int(masks.size());
    std::vector<int32_t> rows(std::size_t(n) * elements), out(elements);
    std::vector<int32_t> values(static_cast<std::size_t>(n));
    std::vector<int64_t> acc64;
    std::vector<int32_t> acc32;
    vlproc::SourceRows source(elements, RowsReached(halfSize), vlproc::InterleavedLoader(d));
    auto rowOf = [&source](int32_t yy) { return source.Row(yy); };
    for (int32_t y = 0; y < h; ++y) {
        for (int m = 0; m < n; ++m)
            MaskRow(rowOf, w, h, ch, y, masks[std::size_t(m)], rows.data() + std::size_t(m) * elements, acc64, acc32);
        const int32_t* s = source.Row(y);
        for (std::size_t e = 0; e < elements; ++e) {
            for (int m = 0; m < n; ++m)
                values[std::size_t(m)] = rows[std::size_t(m) * elements + e];
            const int32_t v = th.Limit(ToInt32(Combine(mode, values.data(), n)));
            out[e] = th.Passes(v, s[e]) ? v : s[e];
        }
        vlproc::StoreInterleaved(d, y, out.data());
    }
}

// Each mask reads the previous one's limited output (what the pixel stores), the first
// the source; unselected pixels keep the source all along. One mask reads the source's
// rows as it goes; more keep the image's values between masks.
void MasksInSequence(const vlproc::DirectPixels& d, int32_t halfSize, const std::vector<PreparedMask>& masks,
                     const Threshold& th)
{
    const int32_t w = d.width, h = d.height, ch = d.channels;
    const std::size_t elements = std::size_t(w) * std::size_t(ch);
    std::vector<int32_t> row(elements);
    std::vector<int64_t> acc64;
    std::vector<int32_t> acc32;
    // One mask's row y from rows(), V limited and tested against the row it read.
    auto step = [&](auto&& rows, int32_t y, const PreparedMask& m) {
        MaskRow(rows, w, h, ch, y, m, row.data(), acc64, acc32);
        if (th.t == 0 && !th.Wraps()) {
            for (std::size_t e = 0; e < elements; ++e)
                row[e] = th.Limit(row[e]);
            return;
        }
        const int32_t* s = rows(y);
        for (std::size_t e = 0; e < elements; ++e) {
            const int32_t v = th.Limit(row[e]);
            row[e] = th.Passes(v, s[e]) ? th.Wrap(v) : s[e];
        }
    };
    if (masks.size() == 1) {
        vlproc::SourceRows source(elements, RowsReached(halfSize), vlproc::InterleavedLoader(d));
        auto rowOf = [&source](int32_t yy) { return source.Row(yy); };
        for (int32_t y = 0; y < h; ++y) {
            step(rowOf, y, masks[0]);
            vlproc::StoreInterleaved(d, y, row.data());
        }
        return;
    }
    const vlproc::SourceRows::Loader load = vlproc::InterleavedLoader(d);
    std::vector<int32_t> scratch(elements * std::size_t(h)), next(elements * std::size_t(h));
    for (int32_t y = 0; y < h; ++y)
        load(y, scratch.data() + std::size_t(y) * elements);
    for (std::size_t m = 0; m < masks.size(); ++m) {
        auto rowOf = [&scratch, elements](int32_t yy) -> const int32_t* {
            return scratch.data() + std::size_t(yy) * elements;
        };
        const bool last = m + 1 == masks.size();
        for (int32_t y = 0; y < h; ++y) {
            step(rowOf, y, masks[m]);
            if (last) {
                vlproc::StoreInterleaved(d, y, row.data());
                continue;
            }
            const int32_t* s = rowOf(y);
            int32_t* o = next.data() + std::size_t(y) * elements;
            for (std::size_t e = 0; e < elements; ++e)
                o[e] = d.Selected(std::size_t(y) * std::size_t(w) + e / std::size_t(ch)) ? row[e] : s[e];
        }
        scratch.swap(next);
    }
}

MCImage* RunMaskSet(const MCImageProcessor& proc, const MCMaskSet* set)
{
    if (!set || set->halfSize < 0 || set->halfSize > 3)
        return nullptr;
    const bool none = set->maskCount <= 0;
    if (none && set->mode != 0)
        return nullptr;
    if (!none && (!set->weights || !set->divisors || !set->offsets))
        return nullptr;
    vlproc::DirectPixels d;
    bool process = false;
    MCImage* result = nullptr;
    try {
        result = vlproc::BeginDirect(proc, d, process);
        if (!process || none)
            return result;
        std::vector<PreparedMask> masks;
        masks.reserve(std::size_t(set->maskCount));
        for (int m = 0; m < set->maskCount; ++m)
            masks.emplace_back(*set, m);
        Threshold th;
        th.mode = set->thresholdMode;
        th.lo = d.minimum;
        th.hi = d.maximum;
        th.layout = d.layout;
        if (set->thresholdMode != 0)
            th.t = ToInt32(std::trunc(double(int64_t(d.maximum) - d.minimum) *
                                          (set->thresholdPercent / 100.0) +
                                      0.5));
        if (set->mode == 0)
            MasksInSequence(d, set->halfSize, masks, th);
        else
            CombineMasks(d, set->halfSize, masks, set->mode, th);
    } catch (const std::bad_alloc&) {
        delete result;
        return nullptr;
    }
    return result;
}

}  // namespace

MCImage* MCImageProcessor::ApplyMasks(const MCMaskSet* set) const { return RunMaskSet(*this, set); }
MCImage* MCImageProcessor::ApplyMasksInSequence(const MCMaskSet* set) const
{
    return RunMaskSet(*this, set);
}
