// Gamma, brightness and contrast, curves, and hue, saturation and value.
#include "imgproc/adjustframe_p.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace vladjust;

namespace {

// Keeps the exponent 1 / gamma finite and within 0.2..5: a gamma of 0 counts as 0.2, so the
// exponent becomes 5 and there is no division by zero.
double ClampGamma(double g) { return ClampD(g, 0.2, 5.0); }

// Each entry is (i / 255) ^ (1 / gamma), scaled back to 0..255 and rounded to nearest by the added
// 0.5. With gamma 2, entry 64 is sqrt(64 / 255) x 255 = 127.75, stored as 128. A gamma above 1
// brightens the middle; 0 and 255 stay put.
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
    // The caller's Source is only a placeholder until this assignment, so nothing may be read from
    // it when the result is false for a null image.
    s = Source(image->GetBlock());
    return s.Usable();
}

// The contrast steps of a brightness table E (entries in lo..hi terms of a colour or
// 16-bit image): the range drawn in by |c| / 200 of its width at each end, then, for
// c > 0, spread out by c / 100 of it.
void ContrastRange(double* E, std::size_t n, double lo, double hi, double c, double tmin, double tmax)
{
    // Works in place on entries that brightness has already shifted. For lo 0, hi 255 and c 50 the
    // first step maps onto 63..191; the second maps 63..191 onto -128..383 and clamps, so the
    // middle gets about twice its slope and the ends saturate. For c = -50 only the first step
    // runs and the result stays within 63..191.
    const double R = hi - lo;
    double nlo = lo, nhi = lo;
    // A range of one value has no width to divide by. All entries become that value, and nlo = nhi
    // = lo then steers the second step into its own one-value branch.
    if (R == 0) {
        for (std::size_t i = 0; i < n; ++i)
            E[i] = lo;
    } else {
        // The 0.5 is part of the rounding: subtracted from lo and added to hi, d moves both ends
        // inward once R x |c| / 200 exceeds 0.5. With R 255 and c 100, d is -127 and the range
        // shrinks to 127..128, still two values, so the second step can divide by 1.
        const double d = 0.5 - R * std::fabs(c) / 200.0;
        nlo = std::trunc(lo - d);
        nhi = std::trunc(hi + d);
        for (std::size_t i = 0; i < n; ++i)
            E[i] = ClampD(std::trunc((E[i] - lo) * (nhi - nlo) / R + nlo + 0.5), tmin, tmax);
    }
    if (c <= 0)
        return;
    // L2 and H2 lie outside lo..hi on purpose: entries thrown past tmin or tmax are what makes the
    // contrast hard. At c = 100 over 0..255 they are -255 and 510, so 127 falls to 0 and 128 rises
    // to 255.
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
    // At c = 50 this gives lo1 = 64 and hi1 = 190. At c = 100 the ends cross, lo1 = 128 and hi1 =
    // 127, so lo1 - hi1 is 1 and never 0 on the way there; the rounding here is therefore not
    // interchangeable with that of ContrastRange.
    const double d = 255.0 * std::fabs(c) / 200.0 + 0.5;
    const double lo1 = std::trunc(d), hi1 = std::trunc(255.0 - d);
    // The distance from white is scaled by a negative width, so below the crossing point dark
    // stays dark: for c = 50, entry 0 becomes 64 and entry 255 becomes 190.
    for (int i = 0; i < 256; ++i)
        E[i] = ClampD(std::trunc((255.0 - E[i]) * (lo1 - hi1) / 255.0 + hi1 + 0.5), 0, 255);
    if (c <= 0)
        return;
    const double w = 0.5 - 255.0 * c / 100.0;
    const double L2 = std::trunc(w), H2 = std::trunc(255.0 - w);
    // Divides by the same signed width as the step above, which undoes the crossing at c = 100:
    // there entries up to 127 were turned into 128 and now go to 0, while those from 128 were
    // turned into 127 and now go to 255, a plain threshold.
    for (int i = 0; i < 256; ++i)
        E[i] = ClampD(std::trunc((E[i] - hi1) * (L2 - H2) / (lo1 - hi1) + H2 + 0.5), 0, 255);
}

// Builds one 256-entry table, brightness first and contrast after it, and sends the selected
// pixels through it. Colour images stretch contrast about the range their selected pixels really
// use, the others about the fixed 0..255. counts may be null; otherwise it needs room for 256
// entries, and it is left untouched when no result can be made.
MCImage* BrightnessContrast8(const MCImageProcessor& p, const Source& s, double b, double c, int32_t* counts)
{
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    double E[256];
    const double shift = b / 100.0 * 255.0;
    // Brightness is a percentage of the full scale: b = 10 shifts by 25.5, so entry 0 becomes 25.
    // Clamping here, ahead of the contrast, means entries pushed to an end stay merged there
    // whatever the contrast does.
    for (int i = 0; i < 256; ++i)
        E[i] = ClampD(std::trunc(i + shift), 0, 255);
    const bool colour = s.v.bits >= 24;
    if (colour && c != 0) {
        // lo and hi: the smallest and largest new channel byte of the selected pixels.
        bool present[256] = {};
        // Rows are addressed as width x stride bytes with no padding between them; the 64-bit
        // product keeps large images from overflowing. The fourth byte of a 32-bit pixel takes no
        // part in the range.
        const unsigned stride = s.v.bits / 8;
        const uint64_t rowBytes = uint64_t(s.v.width) * stride;
        ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
            const unsigned char* q = s.v.pixels + y * rowBytes + uint64_t(x0) * stride;
            for (uint32_t x = x0; x < x1; ++x, q += stride)
                present[q[0]] = present[q[1]] = present[q[2]] = true;
        });
        double lo = 255, hi = 0;
        // Marking which bytes occur lets the range be taken from the table afterwards, so lo and
        // hi are values after brightness without converting each pixel. The three channels share
        // one range, which keeps their tables equal.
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
    // The histogram is taken from the finished result, not the source, and covers the selected
    // pixels only: by luminance for colour, by the byte itself otherwise.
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

// The 16-bit counterpart works in doubles over min..max, which may be negative, and contrast
// refers to that whole range rather than to the values present. counts, when given, must hold K
// entries, entry 0 standing for min.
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
    // Entry k stands for the value span.from + k. Values outside min..max are pulled to the nearer
    // end before the shift, so the table has a defined entry for every k.
    for (std::size_t k = 0; k < n; ++k)
        E[k] = ClampD(std::trunc(double(std::clamp(span.from + int64_t(k), mn, mx)) + shift), double(mn), double(mx));
    if (c != 0)
        ContrastRange(E.data(), n, double(mn), double(mx), c, double(mn), double(mx));
    std::vector<uint16_t> t(n);
    // Keeps the low 16 bits, so a negative result is stored in two's complement: -1 becomes 65535.
    for (std::size_t k = 0; k < n; ++k)
        t[k] = uint16_t(uint64_t(int64_t(E[k])) & 0xFFFF);
    // A value below min is left as it is (and not counted).
    Apply16(p, s, *out, t, span, true);
    if (counts) {
        std::memset(counts, 0, std::size_t(s.K()) * sizeof(int32_t));
        ForEachSelectedValue(p, s, [&](int64_t v) {
            // Looks the new value up in E rather than reading the result back, since E still holds
            // the signed number and t only its bits. Values above the span share its last entry.
            if (v >= mn)
                ++counts[std::size_t(int64_t(E[std::size_t(std::min(v, span.to) - span.from)]) - mn)];
        });
    }
    return out.release();
}

// The change of hue (degrees), saturation and value (percent) of HueSaturationValue.
struct HsvChange {
    double hue, S, V;
};

// One pixel as RGBToHSV, the change and HSVToRGB compute it.
inline void HsvPixel(const unsigned char* from, unsigned char* q, const HsvChange& k)
{
    double h, sat, val;
    RGBToHSV(from[0], from[1], from[2], h, sat, val);
    h += k.hue;
    // One turn is added or removed at most: 350 + 20 = 370 becomes 10. A change beyond 360 degrees
    // either way can therefore leave the hue outside 0..360.
    if (h < 0)
        h += 360;
    else if (h >= 360)
        h -= 360;
    sat = ClampD(sat + sat * k.S / 100.0, 0, 1);
    val = ClampD(val + val * k.V / 100.0, 0, 1);
    // Without saturation the hue means nothing, so all three channels take the truncated value and
    // HSVToRGB is passed over.
    if (sat == 0) {
        q[0] = q[1] = q[2] = uint8_t(std::trunc(val * 255.0));
    } else {
        HSVToRGB(h, sat, val, q[0], q[1], q[2]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VL_HSV_AVX2 1
#define VL_AVX2 __attribute__((target("avx2")))
VL_AVX2 inline __m256d Unit4(__m256d x)   // ClampD(x, 0, 1)
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    x = _mm256_blendv_pd(x, one, _mm256_cmp_pd(x, one, _CMP_GT_OQ));
    // The "not greater or equal, or unordered" comparison is true for a NaN as well, so such a
    // lane ends as 0; with an ordered less-than the NaN would pass through.
    return _mm256_blendv_pd(x, zero, _mm256_cmp_pd(x, zero, _CMP_NGE_UQ));
}
VL_AVX2 inline __m256d ToByte4(__m256d x)   // HSVToRGB's byte, as a double
{
    const __m256d zero = _mm256_setzero_pd(), c255 = _mm256_set1_pd(255.0);
    // Truncation comes before the comparisons, so 254.9 becomes 254 and is not lifted to 255.
    const __m256d t = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d hi = _mm256_blendv_pd(t, c255, _mm256_cmp_pd(t, c255, _CMP_GE_OQ));
    return _mm256_blendv_pd(hi, zero, _mm256_cmp_pd(t, zero, _CMP_LE_OQ));
}
VL_AVX2 inline __m256d Is4(__m256d a, double v) { return _mm256_cmp_pd(a, _mm256_set1_pd(v), _CMP_EQ_OQ); }

// HsvPixel for four pixels at once, the channels as doubles: the same operations in the
// same order (IEEE division, floor and truncation are exact in every lane), the
// branches as blends. Hue stays finite, so no lane meets a NaN where a branch would.
VL_AVX2 void HsvFour(const double* R, const double* G, const double* B, std::size_t n,
                     const HsvChange& k, double* oR, double* oG, double* oB)
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0), c255 = _mm256_set1_pd(255.0);
    const __m256d c60 = _mm256_set1_pd(60.0), c100 = _mm256_set1_pd(100.0), c360 = _mm256_set1_pd(360.0);
    const __m256d dh = _mm256_set1_pd(k.hue), S = _mm256_set1_pd(k.S), V = _mm256_set1_pd(k.V);
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        const __m256d r = _mm256_loadu_pd(R + i), g = _mm256_loadu_pd(G + i), b = _mm256_loadu_pd(B + i);
        const __m256d mx = _mm256_max_pd(_mm256_max_pd(r, g), b), mn = _mm256_min_pd(_mm256_min_pd(r, g), b);
        const __m256d value = _mm256_div_pd(mx, c255);
        const __m256d d = _mm256_sub_pd(mx, mn);
        // Black gives 0 / 0 here; the blend puts 0 in such lanes.
        const __m256d sat = _mm256_blendv_pd(_mm256_div_pd(d, mx), zero, Is4(mx, 0.0));
        const __m256d rTop = _mm256_cmp_pd(r, mx, _CMP_EQ_OQ), gTop = _mm256_cmp_pd(g, mx, _CMP_EQ_OQ);
        // The red mask is applied last and so wins ties: where red and green are both the largest,
        // the numerator is g - b. The offset is chosen below with the same priority, and the two
        // must agree.
        const __m256d num = _mm256_blendv_pd(_mm256_blendv_pd(_mm256_sub_pd(r, g), _mm256_sub_pd(b, r), gTop),
                                             _mm256_sub_pd(g, b), rTop);
        // Grey lanes have d = 0 and yield a NaN, which stays until the hue is set to 0 where the
        // saturation is 0.
        const __m256d q = _mm256_div_pd(_mm256_mul_pd(num, c60), d);
        // r the largest: no offset is added (q + 0 differs from q for -0 alone, which the
        // shift below adds away).
        const __m256d withOff = _mm256_add_pd(
            q, _mm256_blendv_pd(_mm256_set1_pd(240.0), _mm256_set1_pd(120.0), gTop));
        __m256d hue = _mm256_blendv_pd(withOff, q, rTop);
        // Red largest with blue above green gives a negative angle: (255, 0, 100) yields about
        // -23.5, which becomes 336.5.
        hue = _mm256_blendv_pd(hue, _mm256_add_pd(hue, c360), _mm256_cmp_pd(hue, zero, _CMP_LT_OQ));
        hue = _mm256_blendv_pd(hue, zero, Is4(sat, 0.0));
        __m256d h = _mm256_add_pd(hue, dh);
        const __m256d under = _mm256_cmp_pd(h, zero, _CMP_LT_OQ), over = _mm256_cmp_pd(h, c360, _CMP_GE_OQ);
        // Both corrections start from the same unshifted h and their masks exclude each other, so
        // no lane is turned twice, just as with the else-if of the scalar code.
        h = _mm256_blendv_pd(_mm256_blendv_pd(h, _mm256_sub_pd(h, c360), over), _mm256_add_pd(h, c360), under);
        const __m256d s2 = Unit4(_mm256_add_pd(sat, _mm256_div_pd(_mm256_mul_pd(sat, S), c100)));
        const __m256d v2 = Unit4(_mm256_add_pd(value, _mm256_div_pd(_mm256_mul_pd(value, V), c100)));
        // Splits the hue into a 60-degree sector and the fraction f within it. Hue 90 is y = 1.5,
        // sector 1, f = 0.5; at full saturation and value Q is then 127, and sector 1 gives red
        // 127, green 255, blue 0.
        const __m256d y = _mm256_div_pd(h, c60);
        const __m256d sector = _mm256_round_pd(y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256d f = _mm256_sub_pd(y, sector);
        const __m256d P = ToByte4(_mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(one, s2), v2), c255));
        const __m256d Q = ToByte4(_mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(f, s2)), v2), c255));
        const __m256d T = ToByte4(
            _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(_mm256_sub_pd(one, f), s2)), v2), c255));
        const __m256d W = ToByte4(_mm256_mul_pd(v2, c255));
        // Sector 5's order serves below 0 and above 5; no saturation is grey (the ifs of
        // HsvPixel).
        const __m256d s0 = Is4(sector, 0.0), s1 = Is4(sector, 1.0), s2m = Is4(sector, 2.0), s3 = Is4(sector, 3.0),
                      s4 = Is4(sector, 4.0), grey = Is4(s2, 0.0);
        // Starts from sector 5's order and overwrites the lanes of the other sectors. A lane
        // matches one sector at most, so their sequence is free, but the grey blend in the stores
        // has to come last.
        __m256d red = W, green = P, blue = Q;
        red = _mm256_blendv_pd(red, T, s4);
        green = _mm256_blendv_pd(green, P, s4);
        blue = _mm256_blendv_pd(blue, W, s4);
        red = _mm256_blendv_pd(red, P, s3);
        green = _mm256_blendv_pd(green, Q, s3);
        blue = _mm256_blendv_pd(blue, W, s3);
        red = _mm256_blendv_pd(red, P, s2m);
        green = _mm256_blendv_pd(green, W, s2m);
        blue = _mm256_blendv_pd(blue, T, s2m);
        red = _mm256_blendv_pd(red, Q, s1);
        green = _mm256_blendv_pd(green, W, s1);
        blue = _mm256_blendv_pd(blue, P, s1);
        red = _mm256_blendv_pd(red, W, s0);
        green = _mm256_blendv_pd(green, T, s0);
        blue = _mm256_blendv_pd(blue, P, s0);
        _mm256_storeu_pd(oR + i, _mm256_blendv_pd(red, W, grey));
        _mm256_storeu_pd(oG + i, _mm256_blendv_pd(green, W, grey));
        _mm256_storeu_pd(oB + i, _mm256_blendv_pd(blue, W, grey));
    }
}
#endif

// A run of n colour pixels `stride` bytes apart; the fourth byte of 32-bit pixels is the
// source's.
void HsvRun(const unsigned char* from, unsigned char* to, std::size_t n, unsigned stride, const HsvChange& k)
{
    std::size_t done = 0;
#ifdef VL_HSV_AVX2
    // The processor is asked once and the answer kept; without AVX2 the scalar loop at the end
    // does the whole run.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        constexpr std::size_t kBlock = 64;
        double R[kBlock], G[kBlock], B[kBlock], oR[kBlock], oG[kBlock], oB[kBlock];
        for (; done + 4 <= n; done += kBlock) {
            // Rounds the rest down to a multiple of 4. For n = 70 the first block takes 64 pixels,
            // the second 4, and the scalar loop the last 2. kBlock must itself stay a multiple of
            // 4.
            const std::size_t m = std::min(kBlock, (n - done) & ~std::size_t(3));
            const unsigned char* f = from + done * stride;
            for (std::size_t i = 0; i < m; ++i) {
                R[i] = f[i * stride];
                G[i] = f[i * stride + 1];
                B[i] = f[i * stride + 2];
            }
            HsvFour(R, G, B, m, k, oR, oG, oB);
            unsigned char* q = to + done * stride;
            for (std::size_t i = 0; i < m; ++i) {
                q[i * stride] = uint8_t(oR[i]);
                q[i * stride + 1] = uint8_t(oG[i]);
                q[i * stride + 2] = uint8_t(oB[i]);
                if (stride == 4)
                    q[i * stride + 3] = f[i * stride + 3];
            }
            // A short block is the last one. Leaving by break skips the loop's own += kBlock, so
            // done counts exactly the pixels written.
            if (m < kBlock) {
                done += m;
                break;
            }
        }
    }
#endif
    for (; done < n; ++done) {
        const unsigned char* f = from + done * stride;
        unsigned char* q = to + done * stride;
        if (stride == 4)
            q[3] = f[3];
        HsvPixel(f, q, k);
    }
}

}  // namespace

MCImage* MCImageProcessor::GammaCorrection(double gamma) const
{
    Source s(nullptr);
    if (!Usable(m_pImage, s))
        return nullptr;
    // 16-bit images must not take the colour route, because GammaCorrectionRGB hands them back to
    // this method.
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
        // The exponent works on the position within min..max, and min is added back before
        // truncating, with no rounding to nearest as in the 8-bit table. For 0..4095 and gamma 2,
        // 1023 gives 2046.75 and is stored as 2046.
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
    // The converted image has 24 bits, so the inner call passes this test and the next and reaches
    // the three tables.
    if (s.ColourPalette8())
        return OnConverted24(*this, [&](const MCImageProcessor& q) { return q.GammaCorrectionRGB(red, green, blue); });
    // Grey images have one channel: the red gamma is used, green and blue are ignored.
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

// The length the curve needs depends on the image: 256 entries for 8-bit and colour, but for 16
// bits it is indexed by the distance from min, so a range of 0..4095 needs 4096. The caller has to
// match them, as no length is passed.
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
    // All three curves are required even for a grey image, where only the red one is used.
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
    // Hue and saturation have no meaning for 16-bit pixels and value is not applied to them
    // either, so the caller gets the source's pixels unchanged.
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
            // On 8-bit grey only the value change acts. It scales the byte and truncates: V = 50
            // turns 101 into 151, and V = 100 sends everything from 128 up to 255.
            lut[i] = uint8_t(std::trunc(ClampD(v + v * V / 100.0, 0, 1) * 255.0));
        }
        Apply8(*this, s.v.pixels, *out, lut);
        return out.release();
    }
    unsigned char* px = out->GetPixels();
    const unsigned stride = s.v.bits / 8;
    const uint64_t rowBytes = uint64_t(s.v.width) * stride;
    const HsvChange k{double(hue), S, V};
    ForEachSelectedRun(*this, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        // Source and result share one layout, so a single offset serves both. x1 is exclusive.
        const uint64_t at = y * rowBytes + uint64_t(x0) * stride;
        HsvRun(s.v.pixels + at, px + at, x1 - x0, stride, k);
    });
    return out.release();
}
