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
#include <new>
#include <vector>

using imgproc_nb::Frame;
using imgproc_nb::Start;
using imgproc_nb::ToInt32OrMin;

namespace {

#if defined(__x86_64__) && !defined(__clang__)
#define VL_MASK_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VL_MASK_CLONES
#endif

VL_MASK_CLONES void Accumulate(int32_t* __restrict acc, const int32_t* __restrict src, int32_t weight,
                               std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        acc[i] += weight * src[i];
}
VL_MASK_CLONES void Accumulate(int64_t* __restrict acc, const int32_t* __restrict src, int32_t weight,
                               std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        acc[i] += int64_t(weight) * src[i];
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
        return ToInt32OrMin(std::trunc(a) + double(offset));
    }
};

// Mask results of every pixel of row y of a w x h plane.
void MaskRow(const int32_t* plane, int32_t w, int32_t h, int32_t y, const PreparedMask& m,
             int32_t* out, std::vector<int64_t>& acc64, std::vector<int32_t>& acc32)
{
    auto clipped = [&](int32_t x) {
        int64_t a = 0, u = 0;
        for (const Cell& c : m.cells) {
            const int32_t yy = y + c.dy, xx = x + c.dx;
            if (yy < 0 || yy >= h || xx < 0 || xx >= w)
                continue;
            a += int64_t(c.weight) * plane[std::size_t(yy) * std::size_t(w) + std::size_t(xx)];
            u += c.weight;
        }
        return m.Result(double(a), double(u));
    };
    const bool rowsInside = y + m.dyMin >= 0 && y + m.dyMax < h;
    const int32_t x0 = -m.dxMin, x1 = w - 1 - m.dxMax;
    if (!rowsInside || x0 > x1) {
        for (int32_t x = 0; x < w; ++x)
            out[x] = clipped(x);
        return;
    }
    for (int32_t x = 0; x < x0; ++x)
        out[x] = clipped(x);
    for (int32_t x = x1 + 1; x < w; ++x)
        out[x] = clipped(x);
    const std::size_t n = std::size_t(x1 - x0 + 1);
    const double u = m.weightSum;
    if (m.fits32) {
        acc32.assign(n, 0);
        for (const Cell& c : m.cells)
            Accumulate(acc32.data(), plane + std::size_t(y + c.dy) * std::size_t(w) + std::size_t(x0 + c.dx),
                       c.weight, n);
        for (std::size_t i = 0; i < n; ++i)
            out[std::size_t(x0) + i] = m.Result(double(acc32[i]), u);
    } else {
        acc64.assign(n, 0);
        for (const Cell& c : m.cells)
            Accumulate(acc64.data(), plane + std::size_t(y + c.dy) * std::size_t(w) + std::size_t(x0 + c.dx),
                       c.weight, n);
        for (std::size_t i = 0; i < n; ++i)
            out[std::size_t(x0) + i] = m.Result(double(acc64[i]), u);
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

// Whether the new value V replaces S under the set's threshold t.
struct Threshold {
    int32_t mode = 0;
    int64_t t = 0;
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

void CombineMasks(const Frame& f, const std::vector<PreparedMask>& masks, int32_t mode,
                  const Threshold& th)
{
    const int n = int(masks.size());
    std::vector<int32_t> rows(std::size_t(n) * std::size_t(f.w));
    std::vector<int32_t> values(static_cast<std::size_t>(n));
    std::vector<int64_t> acc64;
    std::vector<int32_t> acc32;
    for (int c = 0; c < f.channels; ++c) {
        const std::vector<int32_t> plane = f.Plane(c);
        for (int32_t y = 0; y < f.h; ++y) {
            for (int m = 0; m < n; ++m)
                MaskRow(plane.data(), f.w, f.h, y, masks[std::size_t(m)],
                        rows.data() + std::size_t(m) * std::size_t(f.w), acc64, acc32);
            for (int32_t x = 0; x < f.w; ++x) {
                if (!f.Selected(x, y))
                    continue;
                for (int m = 0; m < n; ++m)
                    values[std::size_t(m)] = rows[std::size_t(m) * std::size_t(f.w) + std::size_t(x)];
                const int64_t v = f.Limit(ToInt32OrMin(Combine(mode, values.data(), n)));
                const int32_t s = plane[std::size_t(y) * std::size_t(f.w) + std::size_t(x)];
                if (th.Passes(v, s))
                    f.Write(x, y, c, int32_t(v));
            }
        }
    }
}

void MasksInSequence(const Frame& f, const std::vector<PreparedMask>& masks, const Threshold& th)
{
    std::vector<int32_t> row(std::size_t(f.w));
    std::vector<int64_t> acc64;
    std::vector<int32_t> acc32;
    for (int c = 0; c < f.channels; ++c) {
        std::vector<int32_t> scratch = f.Plane(c);
        std::vector<int32_t> next;
        for (const PreparedMask& m : masks) {
            next = scratch;
            for (int32_t y = 0; y < f.h; ++y) {
                MaskRow(scratch.data(), f.w, f.h, y, m, row.data(), acc64, acc32);
                for (int32_t x = 0; x < f.w; ++x) {
                    if (!f.Selected(x, y))
                        continue;
                    const std::size_t i = std::size_t(y) * std::size_t(f.w) + std::size_t(x);
                    const int64_t v = f.Limit(row[std::size_t(x)]);
                    if (th.Passes(v, scratch[i]))
                        next[i] = f.Wrap(int32_t(v));
                }
            }
            scratch.swap(next);
        }
        for (int32_t y = 0; y < f.h; ++y)
            for (int32_t x = 0; x < f.w; ++x)
                if (f.Selected(x, y))
                    f.Write(x, y, c, scratch[std::size_t(y) * std::size_t(f.w) + std::size_t(x)]);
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
    MCImage* result = nullptr;
    Frame f;
    try {
        switch (imgproc_nb::Begin(proc, result, f)) {
        case Start::None: return nullptr;
        case Start::Copy: return result;
        case Start::Run: break;
        }
        if (none)
            return result;
        std::vector<PreparedMask> masks;
        masks.reserve(std::size_t(set->maskCount));
        for (int m = 0; m < set->maskCount; ++m)
            masks.emplace_back(*set, m);
        Threshold th;
        th.mode = set->thresholdMode;
        if (set->thresholdMode != 0)
            th.t = ToInt32OrMin(std::trunc(double(int64_t(f.maximum) - f.minimum) *
                                               (set->thresholdPercent / 100.0) +
                                           0.5));
        if (set->mode == 0)
            MasksInSequence(f, masks, th);
        else
            CombineMasks(f, masks, set->mode, th);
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
