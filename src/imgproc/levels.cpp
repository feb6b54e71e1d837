// Automatic levels and contrast, inversion and histogram equalisation.
#include "imgproc/adjustframe_p.h"

#include <limits>

using namespace vladjust;

namespace {

// Ends of an 8-bit level histogram: the first count above the threshold from either
// side. With none the low end is 0 and the high end 255 (a flat histogram, or a
// selection covering little of its box), so the table always has lo < hi.
void LevelTable(const uint32_t* h, double t, uint8_t* lut)
{
    int lo = 0, hi = 255;
    for (int k = 0; k <= 254; ++k)
        if (double(h[k]) > t) {
            lo = k;
            break;
        }
    for (int k = 255; k >= 1; --k)
        if (double(h[k]) > t) {
            hi = k;
            break;
        }
    if (lo == hi)
        ++hi;
    const int r = hi - lo;
    for (int k = 0; k < 256; ++k) {
        double e = k;
        if (r != 0) {
            const float q = float(k - lo) / float(r) * 255.0f;
            e = std::trunc(double(q) + 0.5);
        }
        lut[k] = uint8_t(ClampD(e, 0, 255));
    }
}

// Counts of the selected 16-bit words of the source (index: the stored word).
std::vector<uint32_t> WordHistogram(const MCImageProcessor& p, const Source& s)
{
    std::vector<uint32_t> h(65536);
    const uint64_t w = s.v.width;
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        const unsigned char* row = s.v.pixels + 2 * (y * w);
        for (uint32_t x = x0; x < x1; ++x) {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            ++h[v];
        }
    });
    return h;
}

// Representable values of the block's words, in ascending order.
int64_t LowestValue(const Source& s) { return s.v.isSigned ? -32768 : 0; }
int64_t HighestValue(const Source& s) { return s.v.isSigned ? 32767 : 65535; }
uint16_t WordOf(int64_t value) { return uint16_t(uint64_t(value) & 0xFFFF); }

MCImage* AutoLevels16(const MCImageProcessor& p, const Source& s)
{
    ImagePtr out(p.CopySource());
    if (!out)
        return nullptr;
    const std::vector<uint32_t> h = WordHistogram(p, s);
    const int64_t K = s.K();
    // The value histogram has K counts at min(v, max) - min, values below min left out.
    int64_t lo = K, hi = K;
    const int64_t from = std::max(LowestValue(s), s.mn), to = HighestValue(s);
    for (int64_t c = from; c <= std::min(to, s.mx - 1); ++c)
        if (h[WordOf(c)]) {
            lo = c - s.mn;
            break;
        }
    bool top = false;
    for (int64_t c = std::max(from, s.mx); c <= to && K >= 2; ++c)
        if (h[WordOf(c)]) {
            top = true;
            break;
        }
    if (top) {
        hi = K - 1;
    } else {
        for (int64_t c = std::min(to, s.mx - 1); c >= std::max(from, s.mn + 1); --c)
            if (h[WordOf(c)]) {
                hi = c - s.mn;
                break;
            }
    }
    if (lo == hi)
        ++hi;
    const int64_t r = hi - lo;
    const std::vector<uint16_t> t = WordTable(s, [&](int64_t v) {
        const int64_t c = std::clamp(v, s.mn, s.mx);
        if (r == 0)
            return c;
        const float q = float(c - s.mn - lo) / float(r) * float(s.mx - s.mn);
        const double e = double(s.mn) + std::trunc(double(q) + 0.5);
        return int64_t(ClampD(e, double(s.mn), double(s.mx)));
    });
    Apply16(p, *out, t.data());
    return out.release();
}

MCImage* Levels(const MCImageProcessor& p, bool contrast)
{
    const MCImage* src = p.GetSource();
    if (!src)
        return nullptr;
    const Source s(src->GetBlock());
    if (!s.Usable())
        return nullptr;
    if (s.ColourPalette8())
        return OnConverted24(p, [&](const MCImageProcessor& q) { return contrast ? q.AutoContrast() : q.AutoLevels(); });
    if (s.v.bits == 16)
        return AutoLevels16(p, s);
    ImagePtr out(p.CopySource());
    if (!out)
        return nullptr;
    const double n = BoxArea(p);
    const double t = n / std::sqrt(n);
    uint32_t h[256];
    uint8_t lut[256];
    if (s.v.bits == 8 || contrast) {
        src->LuminosityHistogram(s.block, p.GetSelection(), h);
        LevelTable(h, t, lut);
        if (s.v.bits == 8)
            Apply8(p, *out, lut);
        else
            ApplyColour(p, *out, lut, lut, lut);
        return out.release();
    }
    // Colour levels: one pass for the three channel histograms.
    uint32_t hc[3][256] = {};
    const unsigned stride = s.v.bits / 8;
    const uint64_t rowBytes = uint64_t(s.v.width) * stride;
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        const unsigned char* q = s.v.pixels + y * rowBytes + uint64_t(x0) * stride;
        for (uint32_t x = x0; x < x1; ++x, q += stride) {
            ++hc[0][q[0]];
            ++hc[1][q[1]];
            ++hc[2][q[2]];
        }
    });
    uint8_t luts[3][256];
    for (int c = 0; c < 3; ++c)
        LevelTable(hc[c], t, luts[c]);
    ApplyColour(p, *out, luts[0], luts[1], luts[2]);
    return out.release();
}

void InvertPalette(unsigned char* palette, uint32_t entries)
{
    for (uint32_t i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c)
            palette[4 * i + c] = uint8_t(255 - palette[4 * i + c]);
}

// The pixel count of the equalisation: the selected pixels, or the working rectangle.
double EqualizeCount(const MCImageProcessor& p)
{
    const MCRegion* sel = p.GetSelection();
    if (sel && sel->pixelCount != 0)
        return double(sel->pixelCount);
    const MCRegionRect& r = p.GetWorkRect();
    return double(int64_t(r.right) - r.left + 1) * double(int64_t(r.bottom) - r.top + 1);
}

// Entry of a running count: trunc(C / s + 0.5), C in single precision.
double EqualizeEntry(uint64_t c, double s) { return std::trunc(double(float(c)) / s + 0.5); }

void EqualizeTable(const uint32_t* h, double s, uint8_t* lut)
{
    uint64_t c = 0;
    for (int i = 0; i < 256; ++i) {
        c += h[i];
        lut[i] = uint8_t(ClampD(EqualizeEntry(c, s), 0, 255));
    }
}

MCImage* Equalize16(const MCImageProcessor& p, const Source& s)
{
    ImagePtr out(p.CopySource());
    if (!out)
        return nullptr;
    const std::vector<uint32_t> h = WordHistogram(p, s);
    const int64_t K = s.K();
    const int64_t low = LowestValue(s);
    // below[k]: selected pixels whose value is under low + k.
    std::vector<uint64_t> below(65537);
    for (int64_t k = 0; k < 65536; ++k)
        below[std::size_t(k + 1)] = below[std::size_t(k)] + h[WordOf(low + k)];
    auto under = [&](int64_t c) { return below[std::size_t(std::clamp<int64_t>(c - low, 0, 65536))]; };
    const uint64_t counted = under(HighestValue(s) + 1) - under(s.mn);   // values below min are not counted
    const double sc = EqualizeCount(p) / double(K);

    // First pass: offsets 0..K, kept in 64 bits (16 bits would wrap for K = 65536 and turn
    // negative in signed images).
    std::vector<int64_t> first(65536);
    for (uint32_t w = 0; w < 65536; ++w) {
        const int64_t j = std::clamp(s.WordValue(w), s.mn, s.mx) - s.mn;
        const uint64_t c = j == K - 1 ? counted : under(s.mn + j + 1) - under(s.mn);
        first[w] = int64_t(ClampD(EqualizeEntry(c, sc), -1e15, 1e15));
    }

    // The range of the intermediate image by the block's range rule: selected pixels hold
    // their first-pass offsets, the others their source values.
    int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
    auto see = [&](int64_t v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    if (!p.GetSelection()) {
        for (uint32_t w = 0; w < 65536; ++w)
            if (h[w])
                see(first[w]);
    } else {
        ForEachPixel(p, s.v.width, [&](uint64_t i, bool selected) {
            const uint16_t w = s.v.Index16(i);
            see(selected ? first[w] : s.WordValue(w));
        });
    }
    if (lo > hi)
        lo = hi = 0;
    if (!s.v.isSigned) {
        hi = std::max<int64_t>(hi, 255);
        if (hi == 255 || lo > hi)
            lo = 0;
    }
    const int64_t G = hi - lo;
    const std::vector<uint16_t> t = WordTable(s, [&](int64_t v) {
        const int64_t c = std::clamp(first[WordOf(v)], lo, hi);
        double e = double(c);
        if (G != 0) {
            const float q = float(c - lo) / float(G) * float(s.mx - s.mn);
            e = double(s.mn) + std::trunc(double(q) + 0.5);
        }
        return int64_t(ClampD(e, double(s.mn), double(s.mx)));
    });
    Apply16(p, *out, t.data());
    UpdateImageBlockRange(out->GetBlock());
    return out.release();
}

MCImage* EqualizeOf(const MCImageProcessor& p, bool perChannel)
{
    const MCImage* src = p.GetSource();
    if (!src)
        return nullptr;
    const Source s(src->GetBlock());
    if (!s.Usable())
        return nullptr;
    if (s.ColourPalette8())
        return OnConverted24(p, [&](const MCImageProcessor& q) { return perChannel ? q.EqualizePerChannel() : q.Equalize(); });
    if (s.v.bits == 16)
        return Equalize16(p, s);
    ImagePtr mid(p.CopySource());
    if (!mid)
        return nullptr;
    const double n = EqualizeCount(p);
    if (s.v.bits == 8) {
        uint32_t h[256] = {};
        const uint64_t w = s.v.width;
        ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
            const unsigned char* row = s.v.pixels + y * w;
            for (uint32_t x = x0; x < x1; ++x)
                ++h[row[x]];
        });
        uint8_t lut[256];
        EqualizeTable(h, n / 256.0, lut);
        Apply8(p, *mid, lut);
    } else {
        uint32_t hc[3][256] = {};
        const unsigned stride = s.v.bits / 8;
        const uint64_t rowBytes = uint64_t(s.v.width) * stride;
        ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
            const unsigned char* q = s.v.pixels + y * rowBytes + uint64_t(x0) * stride;
            for (uint32_t x = x0; x < x1; ++x, q += stride) {
                ++hc[0][q[0]];
                ++hc[1][q[1]];
                ++hc[2][q[2]];
            }
        });
        uint8_t luts[3][256];
        if (perChannel) {
            for (int c = 0; c < 3; ++c)
                EqualizeTable(hc[c], n / 256.0, luts[c]);
            ApplyColour(p, *mid, luts[0], luts[1], luts[2]);
        } else {
            uint32_t all[256];
            for (int i = 0; i < 256; ++i)
                all[i] = hc[0][i] + hc[1][i] + hc[2][i];
            EqualizeTable(all, 3.0 * n / 256.0, luts[0]);
            ApplyColour(p, *mid, luts[0], luts[0], luts[0]);
        }
    }
    MCImageProcessor second(mid.get(), const_cast<MCRegion*>(p.GetSelection()));
    return second.AutoLevels();
}

}  // namespace

MCImage* MCImageProcessor::AutoLevels() const { return Levels(*this, false); }

MCImage* MCImageProcessor::AutoContrast() const { return Levels(*this, true); }

MCImage* MCImageProcessor::Invert() const
{
    if (!m_pImage)
        return nullptr;
    const Source s(m_pImage->GetBlock());
    if (!s.Usable())
        return nullptr;
    ImagePtr out(CopySource());
    if (!out)
        return nullptr;
    MCImageBlock* b = out->GetBlock();
    // Palette colour changes colour as a whole, whatever the selection.
    if (s.ColourPalette8()) {
        InvertPalette(GetImageBlockPalette(b), 256);
        return out.release();
    }
    if (s.v.bits == 16 && MCImage::IsColor(s.block)) {
        if (unsigned char* pal = GetImageBlockPalette(b))
            InvertPalette(pal, s.v.paletteEntries);
        return out.release();
    }
    if (s.v.bits == 16) {
        const std::vector<uint16_t> t = WordTable(s, [&](int64_t v) { return s.mx - std::clamp(v, s.mn, s.mx); });
        Apply16(*this, *out, t.data());
        // max - v may leave the header's range (CT -1024 becomes 4095): the range follows
        // the pixels so later tables and windows cover them.
        UpdateImageBlockRange(b);
        return out.release();
    }
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(255 - i);
    if (s.v.bits == 8)
        Apply8(*this, *out, lut);
    else
        ApplyColour(*this, *out, lut, lut, lut);
    return out.release();
}

MCImage* MCImageProcessor::Equalize() const { return EqualizeOf(*this, false); }

MCImage* MCImageProcessor::EqualizePerChannel() const { return EqualizeOf(*this, true); }
