// Edge detection and enhancement with fixed 3 x 3 operators: the Laplacian of the
// clipped window, Kirsch's eight compass differences, and the Sobel and Prewitt
// gradient magnitudes. Each channel is computed alone from the source samples.
#include "imgproc/edgemagnitude.h"
#include "imgproc/imageprocessor.h"
#include "imgproc/neighbourhood_p.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using imgproc_nb::Frame;
using imgproc_nb::Start;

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

void Laplacian(const Frame& f, const std::vector<int32_t>& p, int c, bool enhance)
{
    std::vector<int64_t> column(std::size_t(f.w));
    for (int32_t y = 0; y < f.h; ++y) {
        const int32_t* row = p.data() + std::size_t(y) * std::size_t(f.w);
        const int32_t* up = y > 0 ? row - f.w : nullptr;
        const int32_t* down = y + 1 < f.h ? row + f.w : nullptr;
        const int64_t rows = 1 + (up ? 1 : 0) + (down ? 1 : 0);
        for (int32_t x = 0; x < f.w; ++x)
            column[std::size_t(x)] = int64_t(row[x]) + (up ? up[x] : 0) + (down ? down[x] : 0);
        for (int32_t x = 0; x < f.w; ++x) {
            if (!f.Selected(x, y))
                continue;
            int64_t s = column[std::size_t(x)];
            int64_t cols = 1;
            if (x > 0) {
                s += column[std::size_t(x) - 1];
                ++cols;
            }
            if (x + 1 < f.w) {
                s += column[std::size_t(x) + 1];
                ++cols;
            }
            const int64_t n = rows * cols - (enhance ? 1 : 0);
            f.Write(x, y, c, f.LimitTrunc(double(s - n * row[x]) + 0.5));
        }
    }
}

// The rectangle's border rows and columns stay the source's (the result is its copy).
void Compass(const Frame& f, const std::vector<int32_t>& p, int c, Edge op, double amount)
{
    const std::size_t w = std::size_t(f.w);
    const bool table = f.bits != 16;
    const bool kirsch = op == Edge::KirschDetect || op == Edge::KirschEnhance;
    const int32_t weight = op == Edge::SobelDetect || op == Edge::SobelEnhance ? 2 : 1;
    // Table entries are lowered to the maximum, then raised to the minimum.
    auto tableEntry = [&f](int32_t b, int32_t a) {
        double m = g_EdgeMagnitudeTable.entry[b][a];
        if (m > double(f.maximum))
            m = f.maximum;
        if (m < double(f.minimum))
            m = f.minimum;
        return m;
    };
    for (int32_t y = 1; y + 1 < f.h; ++y) {
        const int32_t* up = p.data() + std::size_t(y - 1) * w;
        const int32_t* row = up + w;
        const int32_t* down = row + w;
        for (int32_t x = 1; x + 1 < f.w; ++x) {
            if (!f.Selected(x, y))
                continue;
            const int32_t tl = up[x - 1], t = up[x], tr = up[x + 1];
            const int32_t l = row[x - 1], cc = row[x], r = row[x + 1];
            const int32_t bl = down[x - 1], b = down[x], br = down[x + 1];
            if (kirsch) {
                // Around the ring TL T TR R BR B BL L, each direction is three neighbours
                // minus the opposite three.
                const int32_t ring[8] = {tl, t, tr, r, br, b, bl, l};
                int32_t s3[8];
                for (int i = 0; i < 8; ++i)
                    s3[i] = ring[i] + ring[(i + 1) & 7] + ring[(i + 2) & 7];
                int32_t k = s3[0] - s3[4];
                for (int i = 1; i < 8; ++i)
                    k = std::max(k, s3[i] - s3[(i + 4) & 7]);
                const double v = op == Edge::KirschDetect ? double(k) : 0.5 * k + 0.5 * cc;
                f.Write(x, y, c, f.LimitTrunc(v));
                continue;
            }
            const int32_t gy = weight * (t - b) + tl + tr - bl - br;
            const int32_t gx = weight * (l - r) + tl + bl - tr - br;
            const int32_t ax = gx < 0 ? -gx : gx, ay = gy < 0 ? -gy : gy;
            double m;
            if (table && ax <= 255 && ay <= 255)
                m = tableEntry(ay, ax);
            else
                m = std::sqrt(double(gx) * gx + double(gy) * gy);
            double v;
            switch (op) {
            case Edge::SobelDetect:
            case Edge::PrewittDetect: v = m; break;
            case Edge::Mix: v = amount * m + (1.0 - amount) * cc; break;
            default: v = 0.5 * m + 0.5 * cc; break;
            }
            f.Write(x, y, c, f.LimitTrunc(v));
        }
    }
}

MCImage* EdgeOperation(const MCImageProcessor& proc, Edge op, int32_t amount)
{
    MCImage* result = nullptr;
    Frame f;
    try {
        switch (imgproc_nb::Begin(proc, result, f)) {
        case Start::None: return nullptr;
        case Start::Copy: return result;
        case Start::Run: break;
        }
        for (int c = 0; c < f.channels; ++c) {
            const std::vector<int32_t> plane = f.Plane(c);
            if (op == Edge::LaplacianDetect || op == Edge::LaplacianEnhance)
                Laplacian(f, plane, c, op == Edge::LaplacianEnhance);
            else
                Compass(f, plane, c, op, amount / 100.0);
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
