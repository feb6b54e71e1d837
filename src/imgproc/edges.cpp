// Edge detection and enhancement with fixed 3 x 3 operators: the Laplacian of the
// clipped window, Kirsch's eight compass differences, and the Sobel and Prewitt
// gradient magnitudes. Each channel is computed alone from the source samples.
#include "imgproc/edgemagnitude.h"
#include "imgproc/imageprocessor.h"
#include "imgproc/neighbourhood_p.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

MCEdgeMagnitudeTable BuildEdgeMagnitudeTable()
{
    MCEdgeMagnitudeTable t;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            t.entry[i][j] = std::sqrt(double(i * i + j * j));
    return t;
}

}  // namespace

const MCEdgeMagnitudeTable g_EdgeMagnitudeTable = BuildEdgeMagnitudeTable();

namespace {

enum class Edge {
    LaplacianDetect,
    LaplacianEnhance,
    KirschDetect,
    KirschEnhance,
    SobelDetect,
    SobelEnhance,
    PrewittDetect,
    PrewittEnhance,
    Mix,   // EdgeEnhancement: amount of the Prewitt magnitude
};

// Where an operation's values go: the result's selected pixels.
struct Output {
    vlproc::PixelLayout layout;
    unsigned char* px;
    const uint8_t* mask;
    int32_t lo, hi;

    void Row(int32_t y, int32_t w, int32_t x0, int32_t x1, const int32_t* v, unsigned c) const
    {
        vlproc::StoreRow(px, layout, mask, w, y, x0, x1, v, c);
    }
};

// Columns 1..w - 2 of a row, whose windows are three columns wide: (S - k C + 0.5)
// limited and truncated, S from the column sums. Never a NaN here, so the limits are
// plain min and max, which vectorise.
VL_PROC_CLONES void LaplacianInner(const int32_t* column, const int32_t* row, int32_t w, int32_t k, double lo, double hi,
                                   int32_t* out)
{
    for (int32_t x = 1; x + 1 < w; ++x) {
        const double v = double(column[x - 1] + column[x] + column[x + 1] - k * row[x]) + 0.5;
        out[x] = int32_t(std::min(std::max(v, lo), hi));
    }
}

void Laplacian(const vlproc::DirectPixels& d, unsigned c, bool enhance, const Output& out)
{
    const int32_t w = d.width, h = d.height;
    vlproc::SourceRows rows3(d, c, 3);
    std::vector<int32_t> column(static_cast<std::size_t>(w)), values(static_cast<std::size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        const int32_t* up = y > 0 ? rows3.Row(y - 1) : nullptr;
        const int32_t* row = rows3.Row(y);
        const int32_t* down = y + 1 < h ? rows3.Row(y + 1) : nullptr;
        const int32_t rows = 1 + (up ? 1 : 0) + (down ? 1 : 0);
        for (int32_t x = 0; x < w; ++x)
            column[std::size_t(x)] = row[x] + (up ? up[x] : 0) + (down ? down[x] : 0);
        // The first and last columns' windows are clipped (both at once in a one-pixel row).
        for (int32_t x : {0, w - 1}) {
            const int32_t x0 = std::max(0, x - 1), x1 = std::min(w - 1, x + 1);
            int64_t s = 0;
            for (int32_t xx = x0; xx <= x1; ++xx)
                s += column[std::size_t(xx)];
            const int64_t n = int64_t(rows) * (x1 - x0 + 1) - (enhance ? 1 : 0);
            values[std::size_t(x)] = vlproc::LimitTrunc(double(s - n * row[x]) + 0.5, out.lo, out.hi);
        }
        LaplacianInner(column.data(), row, w, rows * 3 - (enhance ? 1 : 0), out.lo, out.hi, values.data());
        out.Row(y, w, 0, w - 1, values.data(), c);
    }
}

// The rectangle's border rows and columns stay the source's (the result is its copy).
void Compass(const vlproc::DirectPixels& d, unsigned c, Edge op, double amount, const Output& out)
{
    const int32_t w = d.width, h = d.height;
    if (w < 3 || h < 3)
        return;
    vlproc::SourceRows rows3(d, c, 3);
    const bool table = d.layout != vlproc::PixelLayout::Signed16 && d.layout != vlproc::PixelLayout::Unsigned16;
    const bool kirsch = op == Edge::KirschDetect || op == Edge::KirschEnhance;
    const int32_t weight = op == Edge::SobelDetect || op == Edge::SobelEnhance ? 2 : 1;
    const double lo = out.lo, hi = out.hi;
    std::vector<int32_t> gx(static_cast<std::size_t>(w)), gy(static_cast<std::size_t>(w)), values(static_cast<std::size_t>(w));
    std::vector<double> m(static_cast<std::size_t>(w));
    for (int32_t y = 1; y + 1 < h; ++y) {
        const int32_t* up = rows3.Row(y - 1);
        const int32_t* row = rows3.Row(y);
        const int32_t* down = rows3.Row(y + 1);
        if (kirsch) {
            for (int32_t x = 1; x + 1 < w; ++x) {
                // Around the ring TL T TR R BR B BL L, each direction is three neighbours
                // minus the opposite three.
                const int32_t ring[8] = {up[x - 1], up[x], up[x + 1], row[x + 1],
                                         down[x + 1], down[x], down[x - 1], row[x - 1]};
                int32_t s3[8];
                for (int i = 0; i < 8; ++i)
                    s3[i] = ring[i] + ring[(i + 1) & 7] + ring[(i + 2) & 7];
                int32_t k = s3[0] - s3[4];
                for (int i = 1; i < 8; ++i)
                    k = std::max(k, s3[i] - s3[(i + 4) & 7]);
                const double v = op == Edge::KirschDetect ? double(k) : 0.5 * k + 0.5 * row[x];
                values[std::size_t(x)] = vlproc::LimitTrunc(v, out.lo, out.hi);
            }
            out.Row(y, w, 1, w - 2, values.data(), c);
            continue;
        }
        for (int32_t x = 1; x + 1 < w; ++x) {
            gy[std::size_t(x)] = weight * (up[x] - down[x]) + up[x - 1] + up[x + 1] - down[x - 1] - down[x + 1];
            gx[std::size_t(x)] = weight * (row[x - 1] - row[x + 1]) + up[x - 1] + down[x - 1] - up[x + 1] - down[x + 1];
        }
        for (int32_t x = 1; x + 1 < w; ++x)
            m[std::size_t(x)] = std::sqrt(double(gx[std::size_t(x)]) * gx[std::size_t(x)] +
                                          double(gy[std::size_t(x)]) * gy[std::size_t(x)]);
        if (table) {
            // 8-bit gradients read the table, its entries lowered to the maximum, then
            // raised to the minimum; larger ones keep the root as it is.
            for (int32_t x = 1; x + 1 < w; ++x) {
                const int32_t a = std::abs(gx[std::size_t(x)]), b = std::abs(gy[std::size_t(x)]);
                if (a <= 255 && b <= 255) {
                    double t = g_EdgeMagnitudeTable.entry[b][a];
                    t = t > hi ? hi : t;
                    m[std::size_t(x)] = t < lo ? lo : t;
                }
            }
        }
        for (int32_t x = 1; x + 1 < w; ++x) {
            const double mm = m[std::size_t(x)], cc = row[x];
            double v;
            switch (op) {
            case Edge::SobelDetect:
            case Edge::PrewittDetect: v = mm; break;
            case Edge::Mix: v = amount * mm + (1.0 - amount) * cc; break;
            default: v = 0.5 * mm + 0.5 * cc; break;
            }
            values[std::size_t(x)] = int32_t(std::min(std::max(v, lo), hi));   // never a NaN
        }
        out.Row(y, w, 1, w - 2, values.data(), c);
    }
}

MCImage* EdgeOperation(const MCImageProcessor& proc, Edge op, int32_t amount)
{
    vlproc::DirectPixels d;
    bool process = false;
    MCImage* result = nullptr;
    try {
        result = vlproc::BeginDirect(proc, d, process);
        if (!process)
            return result;
        const Output out{d.layout, d.dst, d.mask, d.minimum, d.maximum};
        for (int c = 0; c < d.channels; ++c) {
            if (op == Edge::LaplacianDetect || op == Edge::LaplacianEnhance)
                Laplacian(d, unsigned(c), op == Edge::LaplacianEnhance, out);
            else
                Compass(d, unsigned(c), op, amount / 100.0, out);
        }
    } catch (const std::bad_alloc&) {
        delete result;
        return nullptr;
    }
    return result;
}

}  // namespace

MCImage* MCImageProcessor::LaplacianEdgeDetection() const
{
    return EdgeOperation(*this, Edge::LaplacianDetect, 0);
}
MCImage* MCImageProcessor::LaplacianEdgeEnhancement() const
{
    return EdgeOperation(*this, Edge::LaplacianEnhance, 0);
}
MCImage* MCImageProcessor::KirschEdgeDetection() const { return EdgeOperation(*this, Edge::KirschDetect, 0); }
MCImage* MCImageProcessor::KirschEdgeEnhancement() const
{
    return EdgeOperation(*this, Edge::KirschEnhance, 0);
}
MCImage* MCImageProcessor::SobelEdgeDetection() const { return EdgeOperation(*this, Edge::SobelDetect, 0); }
MCImage* MCImageProcessor::SobelEdgeEnhancement() const { return EdgeOperation(*this, Edge::SobelEnhance, 0); }
MCImage* MCImageProcessor::PrewittEdgeDetection() const
{
    return EdgeOperation(*this, Edge::PrewittDetect, 0);
}
MCImage* MCImageProcessor::PrewittEdgeEnhancement() const
{
    return EdgeOperation(*this, Edge::PrewittEnhance, 0);
}
MCImage* MCImageProcessor::EdgeEnhancement(int32_t amount) const
{
    return EdgeOperation(*this, Edge::Mix, amount);
}
