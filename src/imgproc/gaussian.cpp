// Separable Gaussian blur. Every sum adds its taps from -d to d, so the interior and the
// clipped edges give the same doubles as a pixel-by-pixel reading of the formula; the
// interior is summed a whole row per tap, which the compiler vectorises.
#include "imgproc/processorframe_p.h"

#include <algorithm>
#include <cmath>

using namespace vlproc;

namespace {

struct Limits {
    double lo;
    double hi;
    bool lower;   // colour values have no lower limit
};

inline int32_t Finish(double a, double u, const Limits& l)
{
    double v = a / u + 0.5;
    if (l.lower && !(v >= l.lo))
        v = l.lo;
    if (v > l.hi)
        v = l.hi;
    return ToInt32(v);
}

// One row of the row pass: out[x] for every x of a row of w values.
void RowPass(const int32_t* in, int32_t w, const std::vector<double>& wt, int32_t d, double fullU,
             const Limits& l, std::vector<double>& acc, int32_t* out)
{
    const int32_t d2 = 2 * d;
    // Pixels whose taps all fall inside the row.
    const int32_t first = d, last = w - 1 - d;
    if (first <= last && fullU > 0) {
        const int32_t n = last - first + 1;
        acc.assign(std::size_t(n), 0.0);
        double* a = acc.data();
        for (int32_t t = 0; t <= d2; ++t) {
            const double wk = wt[t];
            const int32_t* src = in + first - d + t;
            for (int32_t i = 0; i < n; ++i) a[i] += wk * double(src[i]);
        }
        for (int32_t i = 0; i < n; ++i) out[first + i] = Finish(a[i], fullU, l);
    }
    auto edge = [&](int32_t x) {
        double a = 0.0, u = 0.0;
        for (int32_t t = 0; t <= d2; ++t) {
            const int32_t xx = x - d + t;
            if (xx < 0 || xx >= w)
                continue;
            a += wt[t] * double(in[xx]);
            u += wt[t];
        }
        out[x] = u > 0 ? Finish(a, u, l) : in[x];
    };
    if (first <= last && !(fullU > 0))
        for (int32_t x = first; x <= last; ++x) edge(x);
    for (int32_t x = 0; x < std::min(first, w); ++x) edge(x);
    for (int32_t x = std::max(last + 1, first); x < w; ++x) edge(x);
}

}  // namespace

MCImage* MCImageProcessor::GaussianBlur(double sigma) const
{
    Planes planes;
    bool process = false;
    MCImage* result = BeginOperation(*this, planes, process);
    if (!result || !process || !(std::isfinite(sigma) && sigma > 0))
        return result;
    const int32_t w = planes.width, h = planes.height;
    // Taps farther out than the image is long never fall inside it.
    const double reach = std::trunc(2.0 * sigma);
    const int32_t d = reach > double(std::max(w, h)) ? std::max(w, h) : int32_t(reach);
    std::vector<double> wt;
    try {
        wt.resize(std::size_t(2 * d + 1));
    } catch (const std::bad_alloc&) {
        return result;
    }
    for (int32_t k = -d; k <= d; ++k)
        wt[std::size_t(k + d)] = std::pow(2.718, -double(int64_t(k) * k) / (2.0 * sigma * sigma)) / (std::sqrt(6.28318) * sigma);
    double fullU = 0.0;
    for (double v : wt) fullU += v;

    Limits l{0.0, 255.0, true};
    if (planes.layout == PixelLayout::Signed16 || planes.layout == PixelLayout::Unsigned16)
        l = {double(planes.minimum), double(planes.maximum), true};
    else if (IsColourLayout(planes.layout))
        l = {0.0, 255.0, false};

    const uint8_t* mask = SelectionMask(*this);
    const std::size_t n = planes.count();
    std::vector<int32_t> rows, cols;
    std::vector<double> acc;
    try {
        rows.resize(n);
        cols.resize(n);
        acc.reserve(std::size_t(std::max(w, h)));
    } catch (const std::bad_alloc&) {
        return result;
    }
    Planes out;
    out.layout = planes.layout;
    out.width = w;
    out.height = h;
    for (int c = 0; c < planes.channels; ++c) {
        const int32_t* src = planes.plane[c].data();
        for (int32_t y = 0; y < h; ++y)
            RowPass(src + std::size_t(y) * w, w, wt, d, fullU, l, acc, rows.data() + std::size_t(y) * w);
        // The intermediate image: row-blurred where selected, the source elsewhere.
        if (mask)
            for (std::size_t i = 0; i < n; ++i)
                if (!SelectsPixel(mask[i]))
                    rows[i] = src[i];
        // Column pass, a whole row of columns per tap.
        for (int32_t y = 0; y < h; ++y) {
            const int32_t t0 = std::max(0, d - y), t1 = std::min(2 * d, d + h - 1 - y);
            acc.assign(std::size_t(w), 0.0);
            double* a = acc.data();
            double u = 0.0;
            for (int32_t t = t0; t <= t1; ++t) {
                const double wk = wt[std::size_t(t)];
                const int32_t* in = rows.data() + std::size_t(y - d + t) * w;
                for (int32_t x = 0; x < w; ++x) a[x] += wk * double(in[x]);
                u += wk;
            }
            int32_t* o = cols.data() + std::size_t(y) * w;
            const int32_t* keep = rows.data() + std::size_t(y) * w;
            if (u > 0)
                for (int32_t x = 0; x < w; ++x) o[x] = Finish(a[x], u, l);
            else
                std::copy(keep, keep + w, o);
        }
        out.plane[c].swap(cols);
        cols.resize(n);
    }
    WriteSelected(out, mask, result);
    return result;
}
