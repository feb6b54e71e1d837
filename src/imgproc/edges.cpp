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

// Rows hold the pixels' values with colour channels interleaved, so a neighbour's value of
// the same channel lies `ch` elements away.

// Elements ch..e - ch - 1 of a row (the pixels whose windows are three columns wide):
// (S - k C + 0.5) limited and truncated, S from the column sums. Never a NaN here, so the
// limits are plain min and max, which vectorise.
VL_PROC_CLONES void LaplacianInner(const int32_t* column, const int32_t* row, int32_t e, int32_t ch, int32_t k,
                                   double lo, double hi, int32_t* out)
{
    for (int32_t i = ch; i + ch < e; ++i) {
        const double v = double(column[i - ch] + column[i] + column[i + ch] - k * row[i]) + 0.5;
        out[i] = int32_t(std::min(std::max(v, lo), hi));
    }
}

void Laplacian(const vlproc::DirectPixels& d, bool enhance)
{
    const int32_t w = d.width, h = d.height, ch = d.channels, e = w * ch;
    vlproc::SourceRows rows3(std::size_t(e), 3, vlproc::InterleavedLoader(d));
    std::vector<int32_t> column(static_cast<std::size_t>(e)), values(static_cast<std::size_t>(e));
    for (int32_t y = 0; y < h; ++y) {
        const int32_t* up = y > 0 ? rows3.Row(y - 1) : nullptr;
        const int32_t* row = rows3.Row(y);
        const int32_t* down = y + 1 < h ? rows3.Row(y + 1) : nullptr;
        const int32_t rows = 1 + (up ? 1 : 0) + (down ? 1 : 0);
        for (int32_t i = 0; i < e; ++i)
            column[std::size_t(i)] = row[i] + (up ? up[i] : 0) + (down ? down[i] : 0);
        // The first and last pixels' windows are clipped (both at once in a one-pixel row).
        for (int32_t x : {0, w - 1}) {
            const int32_t x0 = std::max(0, x - 1), x1 = std::min(w - 1, x + 1);
            const int64_t n = int64_t(rows) * (x1 - x0 + 1) - (enhance ? 1 : 0);
            for (int32_t c = 0; c < ch; ++c) {
                int64_t s = 0;
                for (int32_t xx = x0; xx <= x1; ++xx)
                    s += column[std::size_t(xx * ch + c)];
                const int32_t i = x * ch + c;
                values[std::size_t(i)] = vlproc::LimitTrunc(double(s - n * row[i]) + 0.5, d.minimum, d.maximum);
            }
        }
        LaplacianInner(column.data(), row, e, ch, rows * 3 - (enhance ? 1 : 0), d.minimum, d.maximum, values.data());
        vlproc::StoreInterleaved(d, y, values.data());
    }
}

// The vertical and horizontal differences of elements ch..e - ch - 1 (centre weight w).
VL_PROC_CLONES void GradientRow(const int32_t* __restrict up, const int32_t* __restrict row,
                                const int32_t* __restrict down, int32_t ch, int32_t e, int32_t weight,
                                int32_t* __restrict gx, int32_t* __restrict gy)
{
    for (int32_t i = ch; i + ch < e; ++i) {
        gy[i] = weight * (up[i] - down[i]) + up[i - ch] + up[i + ch] - down[i - ch] - down[i + ch];
        gx[i] = weight * (row[i - ch] - row[i + ch]) + up[i - ch] + down[i - ch] - up[i + ch] - down[i + ch];
    }
}

// Each pixel's value from its gradient: the root of gx^2 + gy^2, for 8-bit channels with
// both gradients within 255 limited as the magnitude table's entries are (lowered to hi,
// then raised to lo), then the detector's magnitude (mix 0), the enhancer's half and half
// (1) or amount of it (2), limited to lo..hi.
VL_PROC_CLONES void MagnitudeRow(const int32_t* __restrict gx, const int32_t* __restrict gy, const int32_t* __restrict c,
                                 std::size_t n, bool table, double lo, double hi, int mix, double amount,
                                 int32_t* __restrict out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const double root = std::sqrt(double(gx[i]) * gx[i] + double(gy[i]) * gy[i]);
        const bool small = table && std::abs(gx[i]) <= 255 && std::abs(gy[i]) <= 255;
        const double t = root > hi ? hi : root;
        const double limited = t < lo ? lo : t;
        const double mm = small ? limited : root, cc = c[i];
        const double mixed = amount * mm + (1.0 - amount) * cc, halves = 0.5 * mm + 0.5 * cc;
        const double v = mix == 0 ? mm : mix == 2 ? mixed : halves;
        out[i] = int32_t(std::min(std::max(v, lo), hi));   // never a NaN
    }
}

// The border rows and columns stay the source's: the first and last rows are not written,
// the first and last pixels of a row are written back as they were.
void Compass(const vlproc::DirectPixels& d, Edge op, double amount)
{
    const int32_t w = d.width, h = d.height, ch = d.channels, e = w * ch;
    if (w < 3 || h < 3)
        return;
    vlproc::SourceRows rows3(std::size_t(e), 3, vlproc::InterleavedLoader(d));
    const bool table = d.layout != vlproc::PixelLayout::Signed16 && d.layout != vlproc::PixelLayout::Unsigned16;
    const bool kirsch = op == Edge::KirschDetect || op == Edge::KirschEnhance;
    const int32_t weight = op == Edge::SobelDetect || op == Edge::SobelEnhance ? 2 : 1;
    const double lo = d.minimum, hi = d.maximum;
    const std::size_t ue = std::size_t(e);
    std::vector<int32_t> gx(ue), gy(ue), values(ue);
    for (int32_t y = 1; y + 1 < h; ++y) {
        const int32_t* up = rows3.Row(y - 1);
        const int32_t* row = rows3.Row(y);
        const int32_t* down = rows3.Row(y + 1);
        for (int32_t c = 0; c < ch; ++c) {
            values[std::size_t(c)] = row[c];
            values[std::size_t(e - ch + c)] = row[e - ch + c];
        }
        if (kirsch) {
            for (int32_t i = ch; i + ch < e; ++i) {
                // Around the ring TL T TR R BR B BL L, each direction is three neighbours
                // minus the opposite three.
                const int32_t ring[8] = {up[i - ch], up[i], up[i + ch], row[i + ch],
                                         down[i + ch], down[i], down[i - ch], row[i - ch]};
                int32_t s3[8];
                for (int k = 0; k < 8; ++k)
                    s3[k] = ring[k] + ring[(k + 1) & 7] + ring[(k + 2) & 7];
                int32_t kmax = s3[0] - s3[4];
                for (int k = 1; k < 8; ++k)
                    kmax = std::max(kmax, s3[k] - s3[(k + 4) & 7]);
                const double v = op == Edge::KirschDetect ? double(kmax) : 0.5 * kmax + 0.5 * row[i];
                values[std::size_t(i)] = vlproc::LimitTrunc(v, d.minimum, d.maximum);
            }
            vlproc::StoreInterleaved(d, y, values.data());
            continue;
        }
        GradientRow(up, row, down, ch, e, weight, gx.data(), gy.data());
        MagnitudeRow(gx.data() + ch, gy.data() + ch, row + ch, std::size_t(e - 2 * ch), table, lo, hi, op == Edge::Mix ? 2
                     : op == Edge::SobelDetect || op == Edge::PrewittDetect ? 0 : 1, amount, values.data() + ch);
        vlproc::StoreInterleaved(d, y, values.data());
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
        if (op == Edge::LaplacianDetect || op == Edge::LaplacianEnhance)
            Laplacian(d, op == Edge::LaplacianEnhance);
        else
            Compass(d, op, amount / 100.0);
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
