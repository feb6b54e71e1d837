// Gamma, brightness and contrast, curves, and hue, saturation and value.
#include "imgproc/adjustframe_p.h"

using namespace vladjust;

namespace {

double ClampGamma(double g) { return ClampD(g, 0.2, 5.0); }

void GammaTable8(double gamma, uint8_t* lut)
{
    const double inv = 1.0 / ClampGamma(gamma);
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(ClampD(std::trunc(std::pow(double(i) / 255.0, inv) * 255.0 + 0.5), 0, 255));
}

void CurveTable8(const double* curve, uint8_t* lut)
{
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(ClampD(std::trunc(curve[i] * 255.0), 0, 255));
}

// The prologue of the operations: null for no source, no block or an unusable block.
bool Usable(const MCImage* image, Source& s)
{
    if (!image)
        return false;
    s = Source(image->GetBlock());
    return s.Usable();
}

// The contrast steps of a brightness table E (entries in lo..hi terms of a colour or
// 16-bit image): the range drawn in by |c| / 200 of its width at each end, then, for
// c > 0, spread out by c / 100 of it.
void ContrastRange(double* E, std::size_t n, double lo, double hi, double c, double tmin, double tmax)
{
    const double R = hi - lo;
    double nlo = lo, nhi = lo;
    if (R == 0) {
        for (std::size_t i = 0; i < n; ++i)
            E[i] = lo;
    } else {
        const double d = 0.5 - R * std::fabs(c) / 200.0;
        nlo = std::trunc(lo - d);
        nhi = std::trunc(hi + d);
        for (std::size_t i = 0; i < n; ++i)
            E[i] = ClampD(std::trunc((E[i] - lo) * (nhi - nlo) / R + nlo + 0.5), tmin, tmax);
    }
    if (c <= 0)
        return;
    const double e = c / 100.0 * R + 0.5;
    const double L2 = std::trunc(lo - e), H2 = std::trunc(hi + e);
    for (std::size_t i = 0; i < n; ++i) {
        // A range drawn in to one value (nhi = nlo) keeps that value instead of 0 / 0.
        if (nhi == nlo)
            E[i] = ClampD(nlo, tmin, tmax);
        else
            E[i] = ClampD(std::trunc((E[i] - nlo) * (H2 - L2) / (nhi - nlo) + L2 + 0.5), tmin, tmax);
    }
}

// 8-bit tables: 0..255 drawn onto lo1..hi1 (inverted), then for c > 0 lo1..hi1 onto
// L2..H2. The factors 1.275 and 2.55 are taken as the exact fractions 255 / 200 and
// 255 / 100: in binary 1.275 x 100 falls short of 127.5, which would make contrast 100
// a division by zero and move contrast 50's 64 to 3.
void Contrast8(double* E, double c)
{
    const double d = 255.0 * std::fabs(c) / 200.0 + 0.5;
    const double lo1 = std::trunc(d), hi1 = std::trunc(255.0 - d);
    for (int i = 0; i < 256; ++i)
        E[i] = ClampD(std::trunc((255.0 - E[i]) * (lo1 - hi1) / 255.0 + hi1 + 0.5), 0, 255);
    if (c <= 0)
        return;
    const double w = 0.5 - 255.0 * c / 100.0;
    const double L2 = std::trunc(w), H2 = std::trunc(255.0 - w);
    for (int i = 0; i < 256; ++i)
        E[i] = ClampD(std::trunc((E[i] - hi1) * (L2 - H2) / (lo1 - hi1) + H2 + 0.5), 0, 255);
}

MCImage* BrightnessContrast8(const MCImageProcessor& p, const Source& s, double b, double c, int32_t* counts)
{
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    double E[256];
    const double shift = b / 100.0 * 255.0;
    for (int i = 0; i < 256; ++i)
        E[i] = ClampD(std::trunc(i + shift), 0, 255);
    const bool colour = s.v.bits >= 24;
    if (colour && c != 0) {
        // lo and hi: the smallest and largest new channel byte of the selected pixels.
        bool present[256] = {};
        const unsigned stride = s.v.bits / 8;
        const uint64_t rowBytes = uint64_t(s.v.width) * stride;
        ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
            const unsigned char* q = s.v.pixels + y * rowBytes + uint64_t(x0) * stride;
            for (uint32_t x = x0; x < x1; ++x, q += stride)
                present[q[0]] = present[q[1]] = present[q[2]] = true;
        });
        double lo = 255, hi = 0;
        for (int i = 0; i < 256; ++i)
            if (present[i]) {
                lo = std::min(lo, E[i]);
                hi = std::max(hi, E[i]);
            }
        ContrastRange(E, 256, lo, hi, c, 0, 255);
    } else if (c != 0) {
        Contrast8(E, c);
    }
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(E[i]);
    if (colour)
        ApplyColour(p, s.v.pixels, *out, lut, lut, lut);
    else
        Apply8(p, s.v.pixels, *out, lut);
    if (counts) {
        std::memset(counts, 0, 256 * sizeof(int32_t));
        const unsigned stride = s.v.bits / 8;
        const uint64_t rowBytes = uint64_t(s.v.width) * stride;
        const unsigned char* px = out->GetPixels();
        ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
            const unsigned char* q = px + y * rowBytes + uint64_t(x0) * stride;
            for (uint32_t x = x0; x < x1; ++x, q += stride)
                ++counts[colour ? Luminance(q[0], q[1], q[2]) : q[0]];
        });
    }
    return out.release();
}

MCImage* BrightnessContrast16(const MCImageProcessor& p, const Source& s, double b, double c, int32_t* counts)
{
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    const int64_t mn = s.mn, mx = s.mx;
    const double shift = b / 100.0 * double(s.K());
    // Only the entries of values a word can hold: at most 65536 of the K.
    const Span16 span = SpanOf(s);
    const std::size_t n = span.Count();
    std::vector<double> E(n);
    for (std::size_t k = 0; k < n; ++k)
        E[k] = ClampD(std::trunc(double(std::clamp(span.from + int64_t(k), mn, mx)) + shift), double(mn), double(mx));
    if (c != 0)
        ContrastRange(E.data(), n, double(mn), double(mx), c, double(mn), double(mx));
    std::vector<uint16_t> t(n);
    for (std::size_t k = 0; k < n; ++k)
        t[k] = uint16_t(uint64_t(int64_t(E[k])) & 0xFFFF);
    // A value below min is left as it is (and not counted).
    Apply16(p, s, *out, t, span, true);
    if (counts) {
        std::memset(counts, 0, std::size_t(s.K()) * sizeof(int32_t));
        ForEachSelectedValue(p, s, [&](int64_t v) {
            if (v >= mn)
                ++counts[std::size_t(int64_t(E[std::size_t(std::min(v, span.to) - span.from)]) - mn)];
        });
    }
    return out.release();
}

}  // namespace

MCImage* MCImageProcessor::GammaCorrection(double gamma) const
{
    Source s(nullptr);
    if (!Usable(m_pImage, s))
        return nullptr;
    if (s.v.bits != 16 && MCImage::IsColor(s.block))
        return GammaCorrectionRGB(gamma, gamma, gamma);
    ImagePtr out = NewResult(*this);
    if (!out)
        return nullptr;
    if (s.v.bits == 8) {
        uint8_t lut[256];
        GammaTable8(gamma, lut);
        Apply8(*this, s.v.pixels, *out, lut);
        return out.release();
    }
    const double inv = 1.0 / ClampGamma(gamma);
    const double top = double(s.mx - s.mn);   // K - 1
    const Span16 span = SpanOf(s);
    const auto t = RangeTable(s, span, [&](int64_t c) -> int64_t {
        if (top == 0)
            return s.mn;   // a one-value range stays min (no 0 / 0)
        const double i = double(c - s.mn);
        const double e = std::trunc(std::pow(i / top, inv) * top + double(s.mn));
        return int64_t(ClampD(e, double(s.mn), double(s.mx)));
    });
    Apply16(*this, s, *out, t, span);
    return out.release();
}

MCImage* MCImageProcessor::GammaCorrectionRGB(double red, double green, double blue) const
{
    Source s(nullptr);
    if (!Usable(m_pImage, s))
        return nullptr;
    if (s.ColourPalette8())
        return OnConverted24(*this, [&](const MCImageProcessor& q) { return q.GammaCorrectionRGB(red, green, blue); });
    if (s.v.bits <= 16)
        return GammaCorrection(red);
    ImagePtr out = NewResult(*this);
    if (!out)
        return nullptr;
    uint8_t t[3][256];
    GammaTable8(red, t[0]);
    GammaTable8(green, t[1]);
    GammaTable8(blue, t[2]);
    ApplyColour(*this, s.v.pixels, *out, t[0], t[1], t[2]);
    return out.release();
}

MCImage* MCImageProcessor::BrightnessContrast(int16_t brightness, int16_t contrast, int32_t* counts) const
{
    Source s(nullptr);
    if (!Usable(m_pImage, s))
        return nullptr;
    // MONOCHROME1 shows low values bright: brightening lowers the stored values.
    const double b = s.monochrome1 ? -double(brightness) : double(brightness);
    if (s.v.bits == 16)
        return BrightnessContrast16(*this, s, b, contrast, counts);
    return BrightnessContrast8(*this, s, b, contrast, counts);
}

MCImage* MCImageProcessor::Curves(const double* curve) const
{
    Source s(nullptr);
    if (!curve || !Usable(m_pImage, s))
        return nullptr;
    if (s.v.bits != 16 && MCImage::IsColor(s.block))
        return CurvesRGB(curve, curve, curve);
    ImagePtr out = NewResult(*this);
    if (!out)
        return nullptr;
    if (s.v.bits == 8) {
        uint8_t lut[256];
        CurveTable8(curve, lut);
        Apply8(*this, s.v.pixels, *out, lut);
        return out.release();
    }
    const Span16 span = SpanOf(s);
    const auto t = RangeTable(s, span, [&](int64_t c) -> int64_t {
        const double e = std::trunc(double(s.mx - s.mn) * curve[std::size_t(c - s.mn)] + double(s.mn));
        return int64_t(ClampD(e, double(s.mn), double(s.mx)));
    });
    Apply16(*this, s, *out, t, span);
    return out.release();
}

MCImage* MCImageProcessor::CurvesRGB(const double* red, const double* green, const double* blue) const
{
    Source s(nullptr);
    if (!red || !green || !blue || !Usable(m_pImage, s))
        return nullptr;
    if (s.ColourPalette8())
        return OnConverted24(*this, [&](const MCImageProcessor& q) { return q.CurvesRGB(red, green, blue); });
    if (s.v.bits == 8)
        return Curves(red);
    // The three curves hold 256 entries: a 16-bit range would read past them.
    if (s.v.bits == 16)
        return nullptr;
    ImagePtr out = NewResult(*this);
    if (!out)
        return nullptr;
    uint8_t t[3][256];
    CurveTable8(red, t[0]);
    CurveTable8(green, t[1]);
    CurveTable8(blue, t[2]);
    ApplyColour(*this, s.v.pixels, *out, t[0], t[1], t[2]);
    return out.release();
}

MCImage* MCImageProcessor::HueSaturationValue(int32_t hue, int32_t saturation, int32_t value) const
{
    Source s(nullptr);
    if (!Usable(m_pImage, s))
        return nullptr;
    if (s.ColourPalette8())
        return OnConverted24(*this, [&](const MCImageProcessor& q) { return q.HueSaturationValue(hue, saturation, value); });
    if (s.v.bits == 16)
        return CopySource();
    ImagePtr out = NewResult(*this);
    if (!out)
        return nullptr;
    const double S = saturation, V = value;
    if (s.v.bits == 8) {
        uint8_t lut[256];
        for (int i = 0; i < 256; ++i) {
            const double v = double(i) / 255.0;
            lut[i] = uint8_t(std::trunc(ClampD(v + v * V / 100.0, 0, 1) * 255.0));
        }
        Apply8(*this, s.v.pixels, *out, lut);
        return out.release();
    }
    unsigned char* px = out->GetPixels();
    const unsigned stride = s.v.bits / 8;
    const uint64_t rowBytes = uint64_t(s.v.width) * stride;
    ForEachSelectedRun(*this, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        const uint64_t at = y * rowBytes + uint64_t(x0) * stride;
        const unsigned char* from = s.v.pixels + at;
        unsigned char* q = px + at;
        for (uint32_t x = x0; x < x1; ++x, q += stride, from += stride) {
            if (stride == 4)
                q[3] = from[3];
            double h, sat, val;
            RGBToHSV(from[0], from[1], from[2], h, sat, val);
            h += hue;
            if (h < 0)
                h += 360;
            else if (h >= 360)
                h -= 360;
            sat = ClampD(sat + sat * S / 100.0, 0, 1);
            val = ClampD(val + val * V / 100.0, 0, 1);
            if (sat == 0) {
                q[0] = q[1] = q[2] = uint8_t(std::trunc(val * 255.0));
            } else {
                HSVToRGB(h, sat, val, q[0], q[1], q[2]);
            }
        }
    });
    return out.release();
}
