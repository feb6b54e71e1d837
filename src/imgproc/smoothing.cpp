// Box blur, local averaging, sharpen more and unsharp mask: each selected pixel from the
// sum of its square window, clipped to the working rectangle.
#include "imgproc/processorframe_p.h"

#include <algorithm>
#include <cstdlib>

using namespace vlproc;

namespace {

// Pixels of the clipped window along one axis.
inline int32_t Span(int32_t at, int32_t r, int32_t size)
{
    return std::min(size - 1, at + r) - std::max(0, at - r) + 1;
}

// Calls fn(y, sums, rows) for every row: sums[x] is the sum over the clipped window of
// (x, y), rows the window's row count. Column sums slide down the image and each row's
// window sums come from a prefix sum of them, two columns per pixel whatever the radius.
// Sum is uint32_t when every window sum fits 31 bits (the prefix then wraps, the
// differences stay exact), int64_t otherwise.
template <typename Sum, typename Fn>
void ForEachWindowRow(const int32_t* plane, int32_t w, int32_t h, int32_t r, std::vector<Sum>& col,
                      std::vector<Sum>& prefix, std::vector<int64_t>& sums, Fn&& fn)
{
    col.assign(std::size_t(w), 0);
    prefix.resize(std::size_t(w) + 1);
    sums.resize(std::size_t(w));
    auto addRow = [&](int32_t v, bool add) {
        const int32_t* row = plane + std::size_t(v) * w;
        if (add)
            for (int32_t x = 0; x < w; ++x) col[x] += Sum(row[x]);
        else
            for (int32_t x = 0; x < w; ++x) col[x] -= Sum(row[x]);
    };
    for (int32_t v = 0; v <= std::min(h - 1, r); ++v) addRow(v, true);
    for (int32_t y = 0; y < h; ++y) {
        if (y > 0) {
            if (y - r - 1 >= 0)
                addRow(y - r - 1, false);
            if (y + r <= h - 1)
                addRow(y + r, true);
        }
        prefix[0] = 0;
        for (int32_t x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + col[x];
        for (int32_t x = 0; x < w; ++x) {
            const int32_t a = std::max(0, x - r), b = std::min(w - 1, x + r) + 1;
            if constexpr (std::is_same_v<Sum, uint32_t>)
                sums[x] = int32_t(prefix[b] - prefix[a]);
            else
                sums[x] = int64_t(prefix[b] - prefix[a]);
        }
        fn(y, sums.data(), Span(y, r, h));
    }
}

// fn(y, sums, rows) over one plane with the sum type its windows need.
template <typename Fn>
void WindowRows(const int32_t* plane, int32_t w, int32_t h, int32_t r, Fn&& fn)
{
    const int64_t cells = int64_t(std::min(2 * int64_t(r) + 1, int64_t(w))) * std::min(2 * int64_t(r) + 1, int64_t(h));
    if (cells < (int64_t(1) << 15)) {
        std::vector<uint32_t> col, prefix;
        std::vector<int64_t> sums;
        ForEachWindowRow<uint32_t>(plane, w, h, r, col, prefix, sums, fn);
    } else {
        std::vector<int64_t> col, prefix, sums;
        ForEachWindowRow<int64_t>(plane, w, h, r, col, prefix, sums, fn);
    }
}

// value(p, S, n) for every pixel of every plane, written into the selected pixels.
template <typename Value>
MCImage* WindowOperation(const MCImageProcessor& proc, int32_t radius, Value&& value)
{
    Planes planes;
    bool process = false;
    MCImage* result = BeginOperation(proc, planes, process);
    if (!result || !process || radius < 0)
        return result;
    const int32_t w = planes.width, h = planes.height;
    const int32_t r = CapRadius(radius, w, h);
    Planes out;
    out.layout = planes.layout;
    out.width = w;
    out.height = h;
    try {
        for (int c = 0; c < planes.channels; ++c) out.plane[c].resize(planes.count());
    } catch (const std::bad_alloc&) {
        return result;
    }
    for (int c = 0; c < planes.channels; ++c) {
        const int32_t* src = planes.plane[c].data();
        int32_t* dst = out.plane[c].data();
        WindowRows(src, w, h, r, [&](int32_t y, const int64_t* sums, int32_t rows) {
            const int32_t* p = src + std::size_t(y) * w;
            int32_t* o = dst + std::size_t(y) * w;
            for (int32_t x = 0; x < w; ++x) o[x] = value(p[x], sums[x], rows * Span(x, r, w));
        });
    }
    WriteSelected(out, SelectionMask(proc), result);
    return result;
}

}  // namespace

MCImage* MCImageProcessor::BoxBlur(int32_t radius) const
{
    const MCImageBlock* b = m_pImage ? m_pImage->GetBlock() : nullptr;
    const int32_t lo = b ? GetBlockField<int32_t>(b, MCBlockOffset::Minimum) : 0;
    const int32_t hi = b ? GetBlockField<int32_t>(b, MCBlockOffset::Maximum) : 0;
    return WindowOperation(*this, radius, [lo, hi](int32_t, int64_t s, int32_t n) {
        return LimitTrunc(double(s) / n + 0.5, lo, hi);
    });
}

MCImage* MCImageProcessor::SharpenMore() const
{
    const MCImageBlock* b = m_pImage ? m_pImage->GetBlock() : nullptr;
    const int32_t lo = b ? GetBlockField<int32_t>(b, MCBlockOffset::Minimum) : 0;
    const int32_t hi = b ? GetBlockField<int32_t>(b, MCBlockOffset::Maximum) : 0;
    return WindowOperation(*this, 1, [lo, hi](int32_t p, int64_t s, int32_t n) {
        return LimitTrunc(double(int64_t(p) * n - (s - p)) + 0.5, lo, hi);
    });
}

MCImage* MCImageProcessor::UnsharpMask(int32_t radius, int32_t amount, int32_t threshold) const
{
    const MCImageBlock* b = m_pImage ? m_pImage->GetBlock() : nullptr;
    const int32_t lo = b ? GetBlockField<int32_t>(b, MCBlockOffset::Minimum) : 0;
    const int32_t hi = b ? GetBlockField<int32_t>(b, MCBlockOffset::Maximum) : 0;
    const double g = amount / 100.0;
    return WindowOperation(*this, radius, [=](int32_t p, int64_t s, int32_t n) {
        const int32_t q = LimitTrunc(p * (1.0 + g) - (double(s) / n) * g, lo, hi);
        return std::llabs(int64_t(q) - p) > threshold ? q : p;
    });
}

MCImage* MCImageProcessor::LocalAveraging(int32_t radius, int32_t threshold) const
{
    Planes planes;
    bool process = false;
    MCImage* result = BeginOperation(*this, planes, process);
    if (!result || !process || radius < 0)
        return result;
    const int32_t w = planes.width, h = planes.height;
    const int32_t r = CapRadius(radius, w, h);
    const int32_t lo = planes.minimum, hi = planes.maximum;
    // The neighbours' mean of every channel first: a colour pixel changes only when all
    // three lie within the threshold.
    Planes mean;
    mean.layout = planes.layout;
    mean.width = w;
    mean.height = h;
    try {
        for (int c = 0; c < planes.channels; ++c) mean.plane[c].resize(planes.count());
    } catch (const std::bad_alloc&) {
        return result;
    }
    for (int c = 0; c < planes.channels; ++c) {
        const int32_t* src = planes.plane[c].data();
        int32_t* dst = mean.plane[c].data();
        WindowRows(src, w, h, r, [&](int32_t y, const int64_t* sums, int32_t rows) {
            const int32_t* p = src + std::size_t(y) * w;
            int32_t* o = dst + std::size_t(y) * w;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t others = rows * Span(x, r, w) - 1;
                // A window of the pixel alone has nothing to average: the pixel stays.
                o[x] = others > 0 ? LimitTrunc(double(sums[x] - p[x]) / others + 0.5, lo, hi) : p[x];
            }
        });
    }
    const std::size_t n = planes.count();
    for (std::size_t i = 0; i < n; ++i) {
        bool near = true;
        for (int c = 0; c < planes.channels; ++c)
            near = near && std::llabs(int64_t(mean.plane[c][i]) - planes.plane[c][i]) < threshold;
        if (!near)
            for (int c = 0; c < planes.channels; ++c) mean.plane[c][i] = planes.plane[c][i];
    }
    WriteSelected(mean, SelectionMask(*this), result);
    return result;
}
