// Box blur, local averaging, sharpen more and unsharp mask: each selected pixel from the
// sum of its square window, clipped to the working rectangle.
#include "imgproc/processorframe_p.h"

// The row loops below are written for the vectoriser; -O2 alone leaves them scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include <algorithm>
#include <cstdlib>

using namespace vlproc;

namespace {

// Pixels of the clipped window along one axis.
inline int32_t Span(int32_t at, int32_t r, int32_t size)
{
    return std::min(size - 1, at + r) - std::max(0, at - r) + 1;
}

constexpr int ChannelsOf(PixelLayout l) { return IsColourLayout(l) ? 3 : 1; }

// Calls fn(y, sums, rows) for every row: sums[c * w + x] is channel c's sum over the
// clipped window of (x, y), rows the window's row count. Column sums slide down the image
// and each row's window sums come from a prefix sum of them: two columns per pixel
// whatever the radius. Sum is uint32_t when every window sum fits 31 bits (the prefix
// then wraps, the differences stay exact), int64_t otherwise.
template <PixelLayout L, typename Sum, typename Fn>
void ForEachWindowRow(const unsigned char* px, int32_t w, int32_t h, int32_t r, Fn&& fn)
{
    constexpr int C = ChannelsOf(L);
    const std::size_t W = std::size_t(w);
    std::vector<Sum> col(C * W, 0), prefix(W + 1);
    std::vector<int64_t> sums(C * W);
    auto addRow = [&](int32_t v, bool add) {
        const std::size_t base = std::size_t(v) * W;
        for (int c = 0; c < C; ++c) {
            Sum* cc = col.data() + c * W;
            if (add)
                for (std::size_t x = 0; x < W; ++x) cc[x] += Sum(LoadValue(px, L, base + x, unsigned(c)));
            else
                for (std::size_t x = 0; x < W; ++x) cc[x] -= Sum(LoadValue(px, L, base + x, unsigned(c)));
        }
    };
    for (int32_t v = 0; v <= std::min(h - 1, r); ++v) addRow(v, true);
    // Interior columns read the prefix at fixed distances.
    const int32_t first = std::min(r, w), last = w - 1 - r;
    for (int32_t y = 0; y < h; ++y) {
        if (y > 0) {
            if (y - r - 1 >= 0)
                addRow(y - r - 1, false);
            if (y + r <= h - 1)
                addRow(y + r, true);
        }
        for (int c = 0; c < C; ++c) {
            const Sum* cc = col.data() + c * W;
            Sum* pre = prefix.data();
            int64_t* out = sums.data() + c * W;
            pre[0] = 0;
            for (std::size_t x = 0; x < W; ++x) pre[x + 1] = pre[x] + cc[x];
            auto at = [&](int32_t x) {
                const Sum d = pre[std::min(w - 1, x + r) + 1] - pre[std::max(0, x - r)];
                if constexpr (std::is_same_v<Sum, uint32_t>)
                    return int64_t(int32_t(d));
                else
                    return int64_t(d);
            };
            for (int32_t x = 0; x < first; ++x) out[x] = at(x);
            for (int32_t x = first; x <= last; ++x) {
                const Sum d = pre[x + r + 1] - pre[x - r];
                if constexpr (std::is_same_v<Sum, uint32_t>)
                    out[x] = int32_t(d);
                else
                    out[x] = d;
            }
            for (int32_t x = std::max(first, last + 1); x < w; ++x) out[x] = at(x);
        }
        fn(y, sums.data(), Span(y, r, h));
    }
}

// fn(y, sums, rows) with the sum type the windows need.
template <PixelLayout L, typename Fn>
void WindowRows(const unsigned char* px, int32_t w, int32_t h, int32_t r, Fn&& fn)
{
    const int64_t cells = std::min(2 * int64_t(r) + 1, int64_t(w)) * std::min(2 * int64_t(r) + 1, int64_t(h));
    if (cells < (int64_t(1) << 15))
        ForEachWindowRow<L, uint32_t>(px, w, h, r, fn);
    else
        ForEachWindowRow<L, int64_t>(px, w, h, r, fn);
}

// pixel(L, src, dst, i, sums + x, w, n) for every selected pixel i = y * w + x, where
// sums + x + c * w is channel c's window sum and n the window's pixel count. The result
// starts as the source's copy, so unselected pixels and the fourth byte stay.
template <typename Pixel>
MCImage* WindowOperation(const MCImageProcessor& proc, int32_t radius, Pixel&& pixel)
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
    std::vector<int32_t> cols;
    try {
        cols.resize(static_cast<std::size_t>(w));
    } catch (const std::bad_alloc&) {
        return result;
    }
    for (int32_t x = 0; x < w; ++x) cols[std::size_t(x)] = Span(x, r, w);
    try {
        DispatchLayout(layout, [&](auto L) {
            WindowRows<L()>(src, w, h, r, [&](int32_t y, const int64_t* sums, int32_t rows) {
                const std::size_t base = std::size_t(y) * std::size_t(w);
                const uint8_t* m = mask ? mask + base : nullptr;
                for (int32_t x = 0; x < w; ++x) {
                    if (m && !SelectsPixel(m[x]))
                        continue;
                    pixel(L, src, dst, base + std::size_t(x), sums + x, std::size_t(w),
                          int64_t(rows) * cols[std::size_t(x)]);
                }
            });
        });
    } catch (const std::bad_alloc&) {
        // The window sums are allocated before any pixel is written: the copy is unchanged.
    }
    return result;
}

// The same formula for every channel: value(p, S, n).
template <typename Value>
auto EachChannel(Value value)
{
    return [value](auto L, const unsigned char* src, unsigned char* dst, std::size_t i, const int64_t* sums,
                   std::size_t w, int64_t n) {
        constexpr int C = ChannelsOf(L());
        for (int c = 0; c < C; ++c)
            StoreValue(dst, L(), i, value(LoadValue(src, L(), i, unsigned(c)), sums[std::size_t(c) * w], n), unsigned(c));
    };
}

struct BlockLimits {
    int32_t lo = 0;
    int32_t hi = 0;
    explicit BlockLimits(const MCImage* image)
    {
        if (const MCImageBlock* b = image ? image->GetBlock() : nullptr) {
            lo = GetBlockField<int32_t>(b, MCBlockOffset::Minimum);
            hi = GetBlockField<int32_t>(b, MCBlockOffset::Maximum);
        }
    }
};

}  // namespace

MCImage* MCImageProcessor::BoxBlur(int32_t radius) const
{
    const BlockLimits l(m_pImage);
    return WindowOperation(*this, radius, EachChannel([l](int32_t, int64_t s, int64_t n) {
        return LimitTrunc(double(s) / n + 0.5, l.lo, l.hi);
    }));
}

MCImage* MCImageProcessor::SharpenMore() const
{
    const BlockLimits l(m_pImage);
    return WindowOperation(*this, 1, EachChannel([l](int32_t p, int64_t s, int64_t n) {
        return LimitTrunc(double(p * n - (s - p)) + 0.5, l.lo, l.hi);
    }));
}

MCImage* MCImageProcessor::UnsharpMask(int32_t radius, int32_t amount, int32_t threshold) const
{
    const BlockLimits l(m_pImage);
    const double g = amount / 100.0;
    return WindowOperation(*this, radius, EachChannel([=](int32_t p, int64_t s, int64_t n) {
        const int32_t q = LimitTrunc(p * (1.0 + g) - (double(s) / n) * g, l.lo, l.hi);
        return std::llabs(int64_t(q) - p) > threshold ? q : p;
    }));
}

MCImage* MCImageProcessor::LocalAveraging(int32_t radius, int32_t threshold) const
{
    const BlockLimits l(m_pImage);
    return WindowOperation(*this, radius, [&](auto L, const unsigned char* src, unsigned char* dst, std::size_t i,
                                              const int64_t* sums, std::size_t w, int64_t n) {
        // A window of the pixel alone has nothing to average: the pixel stays.
        if (n <= 1)
            return;
        // A colour pixel changes only when all three channels lie within the threshold.
        constexpr int C = ChannelsOf(L());
        int32_t q[C];
        for (int c = 0; c < C; ++c) {
            const int32_t p = LoadValue(src, L(), i, unsigned(c));
            q[c] = LimitTrunc(double(sums[std::size_t(c) * w] - p) / (n - 1) + 0.5, l.lo, l.hi);
            if (!(std::llabs(int64_t(q[c]) - p) < threshold))
                return;
        }
        for (int c = 0; c < C; ++c) StoreValue(dst, L(), i, q[c], unsigned(c));
    });
}
