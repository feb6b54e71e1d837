// Rank filters: minimum, median and maximum of the clipped square window.
//
// Minimum and maximum run separably (the window's rows, then its columns), which gives
// the same value as scanning the window's histogram. The median of 8-bit channels keeps
// one histogram per column and a coarse/fine window histogram that moves by whole
// columns, so a pixel costs the same at every radius. 16-bit medians keep the window in
// a four-level histogram (16, 256, 4,096 and 65,536 counters) moved column by column
// along the row. Radius 1 and 2 instead run a selection network over the window's sorted
// columns, many pixels at once in vector registers.
//
// 16-bit values count as limited to the block's minimum..maximum (raised to the minimum,
// then lowered to the maximum): a block whose recorded range does not bound its pixels
// would otherwise index past its histogram.
#include "imgproc/imageprocessor.h"
#include "imgproc/neighbourhood_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

enum class Rank { Min, Median, Max, Dust };


// a[i] = min(a[i], b[i]) or max; the AVX2 copies below are where it vectorises.
template <bool IsMin, typename T>
inline void CombineInto(T* __restrict a, const T* __restrict b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        a[i] = (IsMin ? b[i] < a[i] : b[i] > a[i]) ? b[i] : a[i];
}
VL_PROC_CLONES void MinInto(uint8_t* a, const uint8_t* b, std::size_t n) { CombineInto<true>(a, b, n); }
VL_PROC_CLONES void MaxInto(uint8_t* a, const uint8_t* b, std::size_t n) { CombineInto<false>(a, b, n); }
VL_PROC_CLONES void MinInto(uint16_t* a, const uint16_t* b, std::size_t n) { CombineInto<true>(a, b, n); }
VL_PROC_CLONES void MaxInto(uint16_t* a, const uint16_t* b, std::size_t n) { CombineInto<false>(a, b, n); }

// A comparator of a selection network: kind 0 puts the smaller value at i and the larger
// at j; 1 keeps only the smaller (at i), 2 only the larger (at j), where the other side
// is never read again.
struct NetOp {
    uint8_t i, j, kind;
};

// Sorts three and five values (Batcher's networks).
inline constexpr NetOp kSort3[] = {{0, 1, 0}, {0, 2, 0}, {1, 2, 0}};
inline constexpr NetOp kSort5[] = {{0, 1, 0}, {2, 3, 0}, {0, 2, 0}, {1, 3, 0}, {1, 2, 0},
                                   {0, 4, 0}, {2, 4, 0}, {1, 2, 0}, {3, 4, 0}};
// The window's values column by column (value c * K + k is row k of column c), every
// column sorted: these networks leave the rank the median takes (n / 2 of n = K x K, the
// fourth smallest of 9 and the twelfth of 25) at that index. scripts/median_networks.py
// derives them from Batcher's sort of 16 and 32 values and checks them on every input
// of sorted columns.
inline constexpr NetOp kMedian9[] = {{2, 3, 0}, {0, 2, 0}, {4, 6, 0}, {5, 7, 0}, {1, 2, 0}, {5, 6, 0},
                                     {0, 4, 2}, {1, 5, 0}, {2, 6, 1}, {3, 7, 1}, {2, 4, 0}, {3, 5, 1},
                                     {1, 2, 2}, {3, 4, 0}, {4, 8, 1}, {2, 4, 2}, {3, 4, 1}};
inline constexpr NetOp kMedian25[] = {
    {4, 5, 0},   {14, 15, 0}, {5, 7, 0},   {8, 10, 0},  {9, 11, 0},  {12, 14, 0}, {5, 6, 0},   {9, 10, 0},
    {13, 14, 0}, {0, 4, 0},   {1, 5, 0},   {2, 6, 0},   {8, 12, 0},  {10, 14, 0}, {11, 15, 0}, {16, 20, 0},
    {17, 21, 0}, {18, 22, 0}, {19, 23, 0}, {2, 4, 0},   {3, 5, 0},   {10, 12, 0}, {11, 13, 0}, {18, 20, 0},
    {19, 21, 0}, {1, 2, 0},   {3, 4, 0},   {5, 6, 0},   {9, 10, 0},  {11, 12, 0}, {13, 14, 0}, {17, 18, 0},
    {19, 20, 0}, {21, 22, 0}, {0, 8, 0},   {1, 9, 0},   {2, 10, 0},  {3, 11, 0},  {4, 12, 0},  {5, 13, 0},
    {6, 14, 0},  {7, 15, 1},  {4, 8, 0},   {5, 9, 0},   {6, 10, 0},  {7, 11, 0},  {20, 24, 0}, {2, 4, 0},
    {3, 5, 0},   {6, 8, 0},   {7, 9, 0},   {10, 12, 0}, {11, 13, 0}, {22, 24, 0}, {1, 2, 0},   {3, 4, 0},
    {5, 6, 0},   {7, 8, 0},   {9, 10, 0},  {11, 12, 0}, {13, 14, 1}, {21, 22, 0}, {23, 24, 0}, {0, 16, 2},
    {1, 17, 2},  {2, 18, 2},  {3, 19, 2},  {4, 20, 2},  {5, 21, 2},  {6, 22, 1},  {7, 23, 1},  {8, 24, 1},
    {8, 16, 2},  {9, 17, 2},  {10, 18, 1}, {11, 19, 1}, {12, 20, 1}, {13, 21, 1}, {6, 10, 2},  {7, 11, 2},
    {12, 16, 1}, {13, 17, 1}, {10, 12, 2}, {11, 13, 1}, {11, 12, 1}};

template <uint8_t Kind, typename T>
inline void Compare(T& a, T& b)
{
    const T lo = a < b ? a : b, hi = a < b ? b : a;
    if constexpr (Kind != 2)
        a = lo;
    if constexpr (Kind != 1)
        b = hi;
}

// The network unrolled at compile time, so that the values stay in registers and the
// loop over pixels around it vectorises.
template <const auto& Net, typename T, std::size_t... I>
inline void RunNetwork(T* v, std::index_sequence<I...>)
{
    (Compare<Net[I].kind>(v[Net[I].i], v[Net[I].j]), ...);
}
template <const auto& Net, typename T>
inline void RunNetwork(T* v)
{
    RunNetwork<Net>(v, std::make_index_sequence<std::size(Net)>());
}

// out[x + K / 2] for x = 0 .. w - K: the median of the K x K window over rows[0..K-1] and
// columns x .. x + K - 1. Each column is sorted once (into cols, K rows of w) for the K
// windows that hold it.
template <int K, const auto& ColNet, const auto& PixNet, typename T>
inline void NetworkMedianRow(const T* const* rowsIn, std::size_t w, T* __restrict cols, T* __restrict out)
{
    const T* rows[K];
    for (int k = 0; k < K; ++k)
        rows[k] = rowsIn[k];
    for (std::size_t x = 0; x < w; ++x) {
        T v[K];
        for (int k = 0; k < K; ++k)
            v[k] = rows[k][x];
        RunNetwork<ColNet>(v);
        for (int k = 0; k < K; ++k)
            cols[std::size_t(k) * w + x] = v[k];
    }
    constexpr int kTarget = K * K / 2 - 1;
    for (std::size_t x = 0; x + K <= w; ++x) {
        T v[K * K];
        for (int c = 0; c < K; ++c)
            for (int k = 0; k < K; ++k)
                v[c * K + k] = cols[std::size_t(k) * w + x + std::size_t(c)];
        RunNetwork<PixNet>(v);
        out[x + K / 2] = v[kTarget];
    }
}
VL_PROC_CLONES void MedianRow3(const uint8_t* const* rows, std::size_t w, uint8_t* cols, uint8_t* out)
{
    NetworkMedianRow<3, kSort3, kMedian9>(rows, w, cols, out);
}
VL_PROC_CLONES void MedianRow3(const uint16_t* const* rows, std::size_t w, uint16_t* cols, uint16_t* out)
{
    NetworkMedianRow<3, kSort3, kMedian9>(rows, w, cols, out);
}
VL_PROC_CLONES void MedianRow5(const uint8_t* const* rows, std::size_t w, uint8_t* cols, uint8_t* out)
{
    NetworkMedianRow<5, kSort5, kMedian25>(rows, w, cols, out);
}
VL_PROC_CLONES void MedianRow5(const uint16_t* const* rows, std::size_t w, uint16_t* cols, uint16_t* out)
{
    NetworkMedianRow<5, kSort5, kMedian25>(rows, w, cols, out);
}

// Medians of radius 1 or 2, row by row over `channels` planes: load(c, y, row) gives a
// row, store(y, medians, own) takes each channel's median row and the row it came from.
// Pixels whose whole window lies in the image run a selection network; the others sort
// their clipped window.
template <typename T, typename Load, typename Store>
void MedianSmall(int32_t w, int32_t h, int32_t r, int channels, Load load, Store store)
{
    const int32_t K = 2 * r + 1;
    const std::size_t uw = std::size_t(w);
    std::vector<T> ring[3], med[3], cols(std::size_t(K) * uw);
    std::vector<int32_t> loaded[3];
    for (int c = 0; c < channels; ++c) {
        ring[c].resize(std::size_t(K) * uw);
        med[c].resize(uw);
        loaded[c].assign(std::size_t(K), -1);
    }
    const T* medRows[3] = {};
    const T* ownRows[3] = {};
    const T* rows[5] = {};
    for (int32_t y = 0; y < h; ++y) {
        const int32_t y0 = std::max(0, y - r), y1 = std::min(h - 1, y + r);
        for (int c = 0; c < channels; ++c) {
            auto row = [&](int32_t yy) {
                const std::size_t slot = std::size_t(yy % K);
                T* p = ring[c].data() + slot * uw;
                if (loaded[c][slot] != yy) {
                    load(c, yy, p);
                    loaded[c][slot] = yy;
                }
                return static_cast<const T*>(p);
            };
            for (int32_t yy = y0; yy <= y1; ++yy)
                rows[yy - y0] = row(yy);
            T* out = med[c].data();
            auto clipped = [&](int32_t x) {
                T vals[25];
                int n = 0;
                for (int32_t yy = y0; yy <= y1; ++yy)
                    for (int32_t xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
                        vals[n++] = rows[yy - y0][xx];
                std::sort(vals, vals + n);
                return vals[std::max(1, n / 2) - 1];
            };
            const bool whole = y1 - y0 + 1 == K && w >= K;
            if (whole) {
                if (r == 1)
                    MedianRow3(rows, uw, cols.data(), out);
                else
                    MedianRow5(rows, uw, cols.data(), out);
            }
            for (int32_t x = 0; x < w; ++x) {
                if (whole && x == r) {
                    x = w - 1 - r;
                    continue;
                }
                out[x] = clipped(x);
            }
            medRows[c] = out;
            ownRows[c] = rows[y - y0];
        }
        store(y, medRows, ownRows);
    }
}

// Min or max over the clipped (2r + 1) x (2r + 1) window of each element of h rows of
// w pixels whose samples lie `stride` elements apart (interleaved channels stay apart).
// load(y, row) fills a row's e elements; store(y, row) takes a result row. The rows'
// horizontal results wait in a ring of 2r + 1 rows for the vertical pass.
template <typename T, typename Load, typename Store>
void MinMaxSeparable(int32_t w, int32_t h, int stride, int32_t r, bool isMin, Load load, Store store)
{
    const std::size_t e = std::size_t(w) * std::size_t(stride);
    const std::size_t padding = std::size_t(r) * std::size_t(stride);
    const T identity = isMin ? std::numeric_limits<T>::max() : T(0);
    const int32_t ringRows = int32_t(std::min<int64_t>(h, 2 * int64_t(r) + 1));
    std::vector<T> padded(e + 2 * padding, identity), ring(e * std::size_t(ringRows)), out(e);
    auto combine = [isMin](T* a, const T* b, std::size_t n) {
        if (isMin)
            MinInto(a, b, n);
        else
            MaxInto(a, b, n);
    };
    auto ringRow = [&](int32_t y) { return ring.data() + std::size_t(y % ringRows) * e; };
    int32_t filtered = 0;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t y0 = std::max(0, y - r), y1 = std::min(h - 1, y + r);
        for (; filtered <= y1; ++filtered) {
            load(filtered, padded.data() + padding);
            T* o = ringRow(filtered);
            std::copy_n(padded.data(), e, o);
            for (int32_t k = 1; k <= 2 * r; ++k)
                combine(o, padded.data() + std::size_t(k) * std::size_t(stride), e);
        }
        std::copy_n(ringRow(y0), e, out.data());
        for (int32_t yy = y0 + 1; yy <= y1; ++yy)
            combine(out.data(), ringRow(yy), e);
        store(y, out.data());
    }
}

// Window size n and the rank the median takes: the first value whose running count
// reaches n / 2 (a window of one pixel: its only value).
inline uint32_t MedianTarget(uint64_t n)
{
    const uint64_t t = n / 2;
    return uint32_t(t ? t : 1);
}

// Moves a window of columns along row y: add(x) and remove(x) a column as it enters and
// leaves, then pick(x, i, lo, hi, target) at each selected pixel i, whose window holds
// columns lo..hi and whose median is the first value whose running count reaches target.
template <typename Add, typename Remove, typename Pick>
void SlideAlongRow(int32_t w, int32_t r, int32_t y, uint64_t rowCount, const uint8_t* sel, Add add, Remove remove,
                   Pick pick)
{
    for (int32_t x = 0; x <= std::min(w - 1, r); ++x)
        add(x);
    for (int32_t x = 0; x < w; ++x) {
        if (x > 0) {
            if (x - r - 1 >= 0)
                remove(x - r - 1);
            if (x + r <= w - 1)
                add(x + r);
        }
        const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
        if (sel && !sel[i])
            continue;
        const int32_t lo = std::max(0, x - r), hi = std::min(w - 1, x + r);
        pick(x, i, lo, hi, MedianTarget(rowCount * uint64_t(hi - lo + 1)));
    }
}

// Median of every selected element of an 8-bit plane; unselected elements of out are
// left as they are.
void MedianPlane8(const uint8_t* in, int32_t w, int32_t h, int32_t r, const uint8_t* sel,
                  uint8_t* out)
{
    std::vector<uint32_t> fine(std::size_t(w) * 256, 0), coarse(std::size_t(w) * 16, 0);
    auto addRow = [&](int32_t y, uint32_t delta) {
        const uint8_t* row = in + std::size_t(y) * std::size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            fine[std::size_t(x) * 256 + row[x]] += delta;
            coarse[std::size_t(x) * 16 + (row[x] >> 4)] += delta;
        }
    };
    int32_t y0 = 0, y1 = std::min(h - 1, r);
    for (int32_t y = y0; y <= y1; ++y)
        addRow(y, 1);
    for (int32_t y = 0; y < h; ++y) {
        for (; y0 < std::max(0, y - r); ++y0)
            addRow(y0, uint32_t(-1));
        for (; y1 < std::min(h - 1, y + r); )
            addRow(++y1, 1);
        const uint64_t rowCount = uint64_t(y1 - y0 + 1);

        uint32_t hc[16] = {};
        uint32_t hf[256];
        int32_t segLo[16], segHi[16];
        for (int b = 0; b < 16; ++b) {
            segLo[b] = 0;
            segHi[b] = -1;
        }
        auto addCoarse = [&](int32_t x, uint32_t sign) {
            const uint32_t* c = &coarse[std::size_t(x) * 16];
            for (int b = 0; b < 16; ++b)
                hc[b] += sign * c[b];
        };
        auto addFine = [&](int b, int32_t x, uint32_t sign) {
            const uint32_t* c = &fine[std::size_t(x) * 256 + std::size_t(b) * 16];
            uint32_t* s = hf + b * 16;
            for (int j = 0; j < 16; ++j)
                s[j] += sign * c[j];
        };
        SlideAlongRow(
            w, r, y, rowCount, sel, [&](int32_t x) { addCoarse(x, 1); }, [&](int32_t x) { addCoarse(x, uint32_t(-1)); },
            [&](int32_t, std::size_t i, int32_t lo, int32_t hi, uint32_t target) {
                uint32_t sum = 0;
                int b = 0;
                while (sum + hc[b] < target)
                    sum += hc[b++];
                // Bring the fine counters of bin b to the window lo..hi, by moving or anew.
                const bool stale = segHi[b] < lo;
                const int64_t moveCost = int64_t(lo - segLo[b]) + int64_t(hi - segHi[b]);
                if (stale || moveCost > int64_t(hi - lo + 1)) {
                    std::fill_n(hf + b * 16, 16, 0u);
                    for (int32_t c = lo; c <= hi; ++c)
                        addFine(b, c, 1);
                } else {
                    for (int32_t c = segLo[b]; c < lo; ++c)
                        addFine(b, c, uint32_t(-1));
                    for (int32_t c = segHi[b] + 1; c <= hi; ++c)
                        addFine(b, c, 1);
                }
                segLo[b] = lo;
                segHi[b] = hi;
                const uint32_t* s = hf + b * 16;
                int j = 0;
                while (sum + s[j] < target)
                    sum += s[j++];
                out[i] = uint8_t(b * 16 + j);
            });
    }
}

// Median of every selected element of a plane of 16-bit histogram indices.
void MedianPlane16(const uint16_t* in, int32_t w, int32_t h, int32_t r, const uint8_t* sel,
                   uint16_t* out)
{
    std::vector<uint32_t> c0(65536, 0), c1(4096, 0), c2(256, 0), c3(16, 0);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t y0 = std::max(0, y - r), y1 = std::min(h - 1, y + r);
        const uint64_t rowCount = uint64_t(y1 - y0 + 1);
        auto column = [&](int32_t x, uint32_t delta) {
            const uint16_t* p = in + std::size_t(y0) * std::size_t(w) + std::size_t(x);
            for (int32_t yy = y0; yy <= y1; ++yy, p += w) {
                const uint16_t v = *p;
                c0[v] += delta;
                c1[v >> 4] += delta;
                c2[v >> 8] += delta;
                c3[v >> 12] += delta;
            }
        };
        SlideAlongRow(
            w, r, y, rowCount, sel, [&](int32_t x) { column(x, 1); }, [&](int32_t x) { column(x, uint32_t(-1)); },
            [&](int32_t, std::size_t i, int32_t, int32_t, uint32_t target) {
                uint32_t sum = 0;
                uint32_t b = 0;
                while (sum + c3[b] < target)
                    sum += c3[b++];
                b *= 16;
                while (sum + c2[b] < target)
                    sum += c2[b++];
                b *= 16;
                while (sum + c1[b] < target)
                    sum += c1[b++];
                b *= 16;
                while (sum + c0[b] < target)
                    sum += c0[b++];
                out[i] = uint16_t(b);
            });
        // Empty the histogram for the next row: take out the last window.
        for (int32_t x = std::max(0, w - 1 - r); x < w; ++x)
            column(x, uint32_t(-1));
    }
}

// 16-bit values limited to the block's range (raised to the minimum, then lowered to the
// maximum) lie in limit(type minimum)..limit(type maximum), at most 65,536 of them: the
// histogram index is the limited value minus the lowest.
struct Limited16 {
    int32_t minimum, maximum, lowest;
    Limited16(vlproc::PixelLayout layout, int32_t lo, int32_t hi) : minimum(lo), maximum(hi)
    {
        lowest = Limit(layout == vlproc::PixelLayout::Signed16 ? -32768 : 0);
    }
    int32_t Limit(int32_t v) const
    {
        v = v < minimum ? minimum : v;
        return v > maximum ? maximum : v;
    }
    uint16_t Index(int32_t v) const { return uint16_t(Limit(v) - lowest); }
};

void MinMaxDirect(const vlproc::DirectPixels& d, bool isMin, int32_t r)
{
    using vlproc::PixelLayout;
    const std::size_t w = std::size_t(d.width);
    if (d.layout == PixelLayout::Signed16 || d.layout == PixelLayout::Unsigned16) {
        const Limited16 lim(d.layout, d.minimum, d.maximum);
        const bool isSigned = d.layout == PixelLayout::Signed16;
        std::vector<uint16_t> words(static_cast<std::size_t>(w));
        MinMaxSeparable<uint16_t>(
            d.width, d.height, 1, r, isMin,
            [&](int32_t y, uint16_t* row) {
                std::memcpy(words.data(), d.src + 2 * std::size_t(y) * w, 2 * w);
                if (isSigned)
                    for (std::size_t x = 0; x < w; ++x)
                        row[x] = lim.Index(int16_t(words[x]));
                else
                    for (std::size_t x = 0; x < w; ++x)
                        row[x] = lim.Index(words[x]);
            },
            [&](int32_t y, const uint16_t* row) {
                for (std::size_t x = 0; x < w; ++x)
                    words[x] = uint16_t(lim.lowest + row[x]);
                unsigned char* o = d.dst + 2 * std::size_t(y) * w;
                if (!d.mask) {
                    std::memcpy(o, words.data(), 2 * w);
                    return;
                }
                for (std::size_t x = 0; x < w; ++x)
                    if (d.Selected(std::size_t(y) * w + x))
                        Store16(o, x, words[x]);
            });
        return;
    }
    // Grey and colour bytes as they lie; the fourth byte of a 32-bit pixel goes along but
    // is never stored.
    const std::size_t e = w * d.bytesPerPixel;
    MinMaxSeparable<uint8_t>(
        d.width, d.height, int(d.bytesPerPixel), r, isMin,
        [&](int32_t y, uint8_t* row) { std::memcpy(row, d.src + std::size_t(y) * e, e); },
        [&](int32_t y, const uint8_t* row) {
            unsigned char* o = d.dst + std::size_t(y) * e;
            if (!d.mask && d.bytesPerPixel != 4) {
                std::memcpy(o, row, e);
                return;
            }
            for (std::size_t x = 0; x < w; ++x)
                if (d.Selected(std::size_t(y) * w + x))
                    std::memcpy(o + x * d.bytesPerPixel, row + x * d.bytesPerPixel, std::size_t(d.channels));
        });
}

// Writes a pixel's medians: for dust and scratches only where a channel differs from its
// median by more than the threshold, and then all channels (16-bit values as histogram
// indices above `lowest`, compared as counted).
struct MedianWrite {
    const vlproc::DirectPixels& d;
    bool dust;
    int32_t threshold;
    int32_t lowest;

    void Put(std::size_t i, const int32_t* median, const int32_t* own) const
    {
        if (!d.Selected(i))
            return;
        if (dust) {
            bool differs = false;
            for (int c = 0; c < d.channels; ++c)
                differs = differs || std::abs(int64_t(median[c]) - int64_t(own[c])) > int64_t(threshold);
            if (!differs)
                return;
        }
        if (d.bytesPerPixel == 2) {
            Store16(d.dst, i, uint16_t(lowest + median[0]));
            return;
        }
        for (int c = 0; c < d.channels; ++c)
            d.dst[i * d.bytesPerPixel + std::size_t(c)] = uint8_t(median[c]);
    }
};

// 16-bit samples (S signed or not) as histogram indices: raised to lo, lowered to hi, less
// the lowest index's value.
template <typename S>
inline void IndicesBody(const unsigned char* src, std::size_t n, int32_t lo, int32_t hi, int32_t lowest,
                        uint16_t* __restrict out)
{
    for (std::size_t i = 0; i < n; ++i) {
        S s;
        std::memcpy(&s, src + 2 * i, 2);
        int32_t v = s;
        v = v < lo ? lo : v;
        v = v > hi ? hi : v;
        out[i] = uint16_t(v - lowest);
    }
}
VL_PROC_CLONES void Indices16(bool isSigned, const unsigned char* src, std::size_t n, int32_t lo, int32_t hi,
                              int32_t lowest, uint16_t* out)
{
    if (isSigned)
        IndicesBody<int16_t>(src, n, lo, hi, lowest, out);
    else
        IndicesBody<uint16_t>(src, n, lo, hi, lowest, out);
}
// The samples back from their indices.
VL_PROC_CLONES void Samples16(const uint16_t* __restrict index, std::size_t n, int32_t lowest, unsigned char* dst)
{
    for (std::size_t i = 0; i < n; ++i) {
        const uint16_t v = uint16_t(lowest + index[i]);
        std::memcpy(dst + 2 * i, &v, 2);
    }
}

// One channel of a row of colour pixels S bytes apart, and the three channels back.
template <int S>
inline void ChannelBody(const unsigned char* __restrict p, std::size_t n, uint8_t* __restrict row)
{
    for (std::size_t x = 0; x < n; ++x)
        row[x] = p[x * S];
}
VL_PROC_CLONES void ChannelOf(const unsigned char* p, std::size_t n, unsigned stride, uint8_t* row)
{
    if (stride == 3)
        ChannelBody<3>(p, n, row);
    else
        ChannelBody<4>(p, n, row);
}
template <int S>
inline void InterleaveBody(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict c,
                           std::size_t n, unsigned char* __restrict o)
{
    for (std::size_t x = 0; x < n; ++x) {
        o[x * S] = a[x];
        o[x * S + 1] = b[x];
        o[x * S + 2] = c[x];
    }
}
VL_PROC_CLONES void Interleave(const uint8_t* const* planes, std::size_t n, unsigned stride, unsigned char* o)
{
    if (stride == 3)
        InterleaveBody<3>(planes[0], planes[1], planes[2], n, o);
    else
        InterleaveBody<4>(planes[0], planes[1], planes[2], n, o);
}

void Medians(const vlproc::DirectPixels& d, bool dust, int32_t r, int32_t threshold)
{
    using vlproc::PixelLayout;
    const std::size_t n = std::size_t(d.width) * std::size_t(d.height);
    const int32_t w = d.width, h = d.height;
    const std::size_t uw = std::size_t(w);
    const bool words = d.layout == PixelLayout::Signed16 || d.layout == PixelLayout::Unsigned16;
    const Limited16 lim(d.layout, d.minimum, d.maximum);
    const MedianWrite out{d, dust, threshold, words ? lim.lowest : 0};
    // Row y of channel c as histogram indices (16 bits) or bytes.
    auto load = [&](int c, int32_t y, auto* row) {
        const std::size_t base = std::size_t(y) * uw;
        if constexpr (sizeof(*row) == 2) {
            Indices16(d.layout == PixelLayout::Signed16, d.src + 2 * base, uw, lim.minimum, lim.maximum, lim.lowest,
                      row);
        } else {
            const unsigned char* p = d.src + base * d.bytesPerPixel + std::size_t(c);
            if (d.bytesPerPixel == 1)
                std::memcpy(row, p, uw);
            else
                ChannelOf(p, uw, d.bytesPerPixel, row);
        }
    };
    auto mediansSmall = [&](auto zero) {
        using T = decltype(zero);
        MedianSmall<T>(w, h, r, d.channels, [&](int c, int32_t y, T* row) { load(c, y, row); },
                       [&](int32_t y, const T* const* med, const T* const* own) {
                           const std::size_t base = std::size_t(y) * uw;
                           if (!d.mask && !dust) {
                               if constexpr (sizeof(T) == 2) {
                                   Samples16(med[0], uw, lim.lowest, d.dst + 2 * base);
                               } else {
                                   unsigned char* o = d.dst + base * d.bytesPerPixel;
                                   if (d.bytesPerPixel == 1)
                                       std::memcpy(o, med[0], uw);
                                   else
                                       Interleave(med, uw, d.bytesPerPixel, o);
                               }
                               return;
                           }
                           int32_t m[3], p[3];
                           for (std::size_t x = 0; x < uw; ++x) {
                               for (int c = 0; c < d.channels; ++c) {
                                   m[c] = med[c][x];
                                   p[c] = own[c][x];
                               }
                               out.Put(base + x, m, p);
                           }
                       });
    };
    if (r == 1 || r == 2) {
        if (words)
            mediansSmall(uint16_t(0));
        else
            mediansSmall(uint8_t(0));
        return;
    }
    std::vector<uint8_t> sel;
    if (d.mask) {
        sel.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            sel[i] = d.Selected(i) ? 1 : 0;
    }
    const uint8_t* selected = d.mask ? sel.data() : nullptr;
    if (words) {
        std::vector<uint16_t> index(n), median(n, 0);
        for (int32_t y = 0; y < h; ++y)
            load(0, y, index.data() + std::size_t(y) * std::size_t(w));
        MedianPlane16(index.data(), w, h, r, selected, median.data());
        for (std::size_t i = 0; i < n; ++i) {
            const int32_t m = median[i], p = index[i];
            out.Put(i, &m, &p);
        }
        return;
    }
    std::vector<uint8_t> bytes[3], median[3];
    for (int c = 0; c < d.channels; ++c) {
        bytes[c].resize(n);
        median[c].assign(n, 0);
        for (int32_t y = 0; y < h; ++y)
            load(c, y, bytes[c].data() + std::size_t(y) * std::size_t(w));
        MedianPlane8(bytes[c].data(), w, h, r, selected, median[c].data());
    }
    int32_t m[3], p[3];
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < d.channels; ++c) {
            m[c] = median[c][i];
            p[c] = bytes[c][i];
        }
        out.Put(i, m, p);
    }
}

MCImage* RankFilter(const MCImageProcessor& proc, Rank op, int32_t radius, int32_t threshold)
{
    MCImage* result = nullptr;
    bool process = false;
    vlproc::DirectPixels d;
    try {
        result = vlproc::BeginDirect(proc, d, process);
        if (!process || radius < 0)
            return result;
        const int32_t r = vlproc::CapRadius(radius, d.width, d.height);
        if (op == Rank::Min || op == Rank::Max)
            MinMaxDirect(d, op == Rank::Min, r);
        else
            Medians(d, op == Rank::Dust, r, threshold);
    } catch (const std::bad_alloc&) {
        delete result;
        return nullptr;
    }
    return result;
}

}  // namespace

MCImage* MCImageProcessor::MinMask(int32_t radius) const { return RankFilter(*this, Rank::Min, radius, 0); }
MCImage* MCImageProcessor::MedianMask(int32_t radius) const
{
    return RankFilter(*this, Rank::Median, radius, 0);
}
MCImage* MCImageProcessor::MaxMask(int32_t radius) const { return RankFilter(*this, Rank::Max, radius, 0); }
MCImage* MCImageProcessor::DustAndScratches(int32_t radius, int32_t threshold) const
{
    return RankFilter(*this, Rank::Dust, radius, threshold);
}
