// Pixel probe, neighbourhood statistics, displayed colour of a value, value
// statistics and the RGB/HSV conversions.
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

inline uint8_t ProbeLuminance(unsigned r, unsigned g, unsigned b)
{
    // The order of the single-precision additions is part of the result, since regrouping them can
    // round differently. (10, 20, 30) gives 11.74 + 2.99 + 3.42 + 0.5 = 18.65, so 18.
    const float v = ((0.587f * float(g) + 0.299f * float(r)) + 0.114f * float(b)) + 0.5f;
    const float t = std::trunc(v);
    return t >= 255.0f ? 255 : uint8_t(t);
}

bool Inside(const MCBlockView& v, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && uint32_t(x) < v.width && uint32_t(y) < v.height;
}

inline uint8_t CapRound(double s)
{
    const double t = std::trunc(s + 0.5);
    return t <= 0.0 ? 0 : t >= 255.0 ? 255 : uint8_t(t);
}

// Codes are 1 minimum, 2 mean, 3 median and 4 maximum; the caller lets no other through, so
// default stands for 4. It also keeps the list short enough for n to fit an int.
double Statistic(int code, const std::vector<int32_t>& values)
{
    const int n = int(values.size());
    switch (code) {
    case 1: return MinimumOfValues(values.data(), n);
    case 2: return MeanOfValues(values.data(), n);
    case 3: return MedianOfValues(values.data(), n);
    default: return MaximumOfValues(values.data(), n);
    }
}

}  // namespace

// The result tells whether the block is a colour image, not whether a pixel was found: a position
// outside gives value 0 and black, with the same return.
bool MCImage::GetPixelValue(const MCImageBlock* block, int32_t x, int32_t y, int32_t& value,
                            uint8_t& red, uint8_t& green, uint8_t& blue)
{
    value = 0;
    red = green = blue = 0;
    const MCBlockView v(block);
    const bool colour = IsColor(block);
    if (!block || !Inside(v, x, y))
        return colour;
    const uint64_t i = uint64_t(y) * v.width + uint32_t(x);
    switch (v.bits) {
    case 8:
        value = v.pixels[i];
        if (colour) {
            const unsigned char* e = v.palette + 4 * v.pixels[i];
            red = e[0];
            green = e[1];
            blue = e[2];
        }
        break;
    case 16:
        if (v.kind == MCImageKindPalette8 || v.kind == MCImageKindPalette16) {
            uint32_t index = v.Index16(i);
            // An index past the palette takes its last entry, and value reports that entry rather
            // than the stored number: 300 with 256 entries becomes 255.
            if (v.paletteEntries && index >= v.paletteEntries)
                index = v.paletteEntries - 1;
            value = int32_t(index);
            if (const unsigned char* e = v.Entry16(index)) {
                red = e[0];
                green = e[1];
                blue = e[2];
            }
        } else {
            value = v.Sample16(i);
        }
        break;
    case 24:
    case 32: {
        const unsigned char* p = v.pixels + (v.bits / 8) * i;
        red = p[0];
        green = p[1];
        blue = p[2];
        value = ProbeLuminance(red, green, blue);
        break;
    }
    default: break;
    }
    return colour;
}

bool MCImage::GetPixelValueAveraged(const MCImageBlock* block, int32_t x, int32_t y,
                                    int32_t radius, int statistic, int32_t& value, uint8_t& red,
                                    uint8_t& green, uint8_t& blue)
{
    // Statistics over palette indices would name unrelated colours, so a palette block gets the
    // single pixel; so do radius 0 and statistic 0.
    if (radius == 0 || statistic == 0 || IsPaletteBlock(block))
        return GetPixelValue(block, x, y, value, red, green, blue);
    value = 0;
    red = green = blue = 0;
    const MCBlockView v(block);
    const bool colour = IsColor(block);
    if (!block || !Inside(v, x, y))
        return colour;
    if (statistic < 1 || statistic > 4 || radius < 0)
        return GetPixelValue(block, x, y, value, red, green, blue);

    // The neighbourhood is cut at the image edge, not padded, and computed in 64 bits so that x +
    // radius cannot overflow. With x = 1, radius 3 and width 100 it covers columns 0 to 4.
    const int64_t x0 = std::max<int64_t>(0, int64_t(x) - radius);
    const int64_t x1 = std::min<int64_t>(int64_t(v.width) - 1, int64_t(x) + radius);
    const int64_t y0 = std::max<int64_t>(0, int64_t(y) - radius);
    const int64_t y1 = std::min<int64_t>(int64_t(v.height) - 1, int64_t(y) + radius);
    const uint64_t n = uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1);
    const bool rgb = v.bits == 24 || v.bits == 32;
    std::vector<int32_t> s0, s1, s2;
    try {
        // A count beyond int cannot be passed to the statistics, so it takes the same way out as
        // failed memory. Reserving everything here also means the push_back calls below never
        // reallocate.
        if (n > uint64_t(std::numeric_limits<int>::max()))
            throw std::bad_alloc();
        s0.reserve(n);
        if (rgb) {
            s1.reserve(n);
            s2.reserve(n);
        }
    } catch (const std::bad_alloc&) {
        // No room for the neighbourhood: report the pixel itself.
        return GetPixelValue(block, x, y, value, red, green, blue);
    }
    for (int64_t yy = y0; yy <= y1; ++yy) {
        for (int64_t xx = x0; xx <= x1; ++xx) {
            const uint64_t i = uint64_t(yy) * v.width + uint64_t(xx);
            switch (v.bits) {
            case 8: s0.push_back(v.pixels[i]); break;
            case 16: s0.push_back(v.Sample16(i)); break;
            case 24:
            case 32: {
                const unsigned char* p = v.pixels + (v.bits / 8) * i;
                s0.push_back(p[0]);
                s1.push_back(p[1]);
                s2.push_back(p[2]);
                break;
            }
            default: return colour;
            }
        }
    }
    switch (v.bits) {
    case 8: value = CapRound(Statistic(statistic, s0)); break;
    case 16: {
        const double t = std::trunc(Statistic(statistic, s0) + 0.5);
        value = int32_t(std::clamp(t, -2147483648.0, 2147483647.0));
        break;
    }
    default:
        // The channels are reduced separately, so a median or minimum colour need not occur in the
        // neighbourhood. value is the luminance of the three rounded results.
        red = CapRound(Statistic(statistic, s0));
        green = CapRound(Statistic(statistic, s1));
        blue = CapRound(Statistic(statistic, s2));
        value = ProbeLuminance(red, green, blue);
        break;
    }
    return colour;
}

uint32_t MCImage::GetDisplayColor(const MCImageBlock* block, int32_t v, int32_t c, int32_t w,
                                  int32_t mn, int32_t mx) const
{
    if (!block)
        return uint32_t(v);
    const int64_t h = w / 2;
    // The window covers c - w/2 + 1 to c + w/2: c = 40, w = 400 gives -159 to 240, which map to 0
    // and 255. The ends differ by 2h - 1, an odd number, so once they are ordered the span is
    // never 0, even for w = 0.
    const int64_t a = int64_t(c) - h + 1;
    const int64_t b = int64_t(c) + h;
    // low is also held to mx - 1 at most and high to mn + 1 at least, so a window lying wholly
    // beyond the values is stretched until it reaches their range.
    const int64_t low = std::min({a, b, int64_t(mx) - 1});
    const int64_t high = std::max({a, b, int64_t(mn) + 1});
    const float span = float(high - low);
    // The two maps differ only in the precision of the product, which can move a result across a
    // rounding step; each case below has to keep the one it uses.
    auto mapF = [&](int64_t x) {   // product by 255 in single precision
        const float t = float(x - low) / span * 255.0f;
        const double r = std::trunc(double(t) + 0.5);
        return uint32_t(r <= 0.0 ? 0 : r >= 255.0 ? 255 : r);
    };
    auto mapD = [&](int64_t x) {   // product by 255 in double precision
        const float q = float(x - low) / span;
        const double r = std::trunc(double(q) * 255.0 + 0.5);
        return uint32_t(r <= 0.0 ? 0 : r >= 255.0 ? 255 : r);
    };
    auto rgb = [](uint32_t r, uint32_t g, uint32_t bl) { return r | (g << 8) | (bl << 16); };
    auto mappedEntry = [&](const unsigned char* e) {
        return e ? rgb(mapF(e[0]), mapF(e[1]), mapF(e[2])) : 0u;
    };
    const MCBlockView vb(block);
    switch (vb.bits) {
    case 24:
    case 32: {
        const uint32_t u = uint32_t(v);
        return rgb(mapF(u & 0xFF), mapF((u >> 8) & 0xFF), mapF((u >> 16) & 0xFF));
    }
    case 8: {
        // The image's own block decides whether 8-bit values are palette colours.
        if (!m_pBlock || IsColor(m_pBlock))
            return mappedEntry(vb.palette + 4 * std::clamp(v, 0, 255));
        uint32_t g;
        if (low >= 0 && high <= 255)
            g = mapF(uint32_t(v) & 0xFF);
        else
            g = mapD(v);
        return rgb(g, g, g);
    }
    case 16: {
        if (IsPaletteBlock(block)) {
            if (!vb.paletteEntries)
                return 0;
            const uint32_t index = uint32_t(std::clamp<int64_t>(v, 0, vb.paletteEntries - 1));
            return mappedEntry(vb.Entry16(index));
        }
        uint32_t g = mapD(v);
        // When the flag is set on the image's own block, unsigned values are inverted, so the low
        // end of the window shows white.
        if (!vb.isSigned && m_pBlock && GetBlockField<uint8_t>(m_pBlock, MCBlockOffset::Monochrome1))
            g = 255 - g;
        return rgb(g, g, g);
    }
    default: return uint32_t(v);
    }
}

// ---- statistics of values -------------------------------------------------------------------

double MeanOfValues(const int32_t* values, int count)
{
    if (!values || count <= 0)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += values[i];
    return s / count;
}

double GeometricMeanOfValues(const int32_t* values, int count)
{
    if (!values || count <= 0)
        return 0.0;
    double p = 1.0;
    for (int i = 0; i < count; ++i)
        p *= values[i];
    return std::pow(p, 1.0 / count);
}

double HarmonicMeanOfValues(const int32_t* values, int count)
{
    if (!values || count <= 0)
        return 0.0;
    double s = 0.0;
    // {2, 6} sums to 2/3 and gives 2 / (2/3) = 3. A value of 0 adds infinity, which makes the
    // result 0.
    for (int i = 0; i < count; ++i)
        s += 1.0 / double(values[i]);
    return double(count) / s;
}

double MinimumOfValues(const int32_t* values, int count)
{
    // The start is above every int32_t, so the first value replaces it. With no values it is
    // returned as it stands, unlike the means and the median, which return 0.
    double m = 3.4028234663852886e38;
    for (int i = 0; values && i < count; ++i)
        if (values[i] < m)
            m = values[i];
    return m;
}

double MaximumOfValues(const int32_t* values, int count)
{
    double m = -3.4028234663852886e38;
    for (int i = 0; values && i < count; ++i)
        if (values[i] > m)
            m = values[i];
    return m;
}

double MedianOfValues(const int32_t* values, int count)
{
    if (!values || count <= 0)
        return 0.0;
    std::vector<int32_t> copy;
    try {
        copy.assign(values, values + count);
    } catch (const std::bad_alloc&) {
        return 0.0;
    }
    // Works on a copy because nth_element reorders its range. For an even count this is the upper
    // of the two middle values: {4, 1, 3, 2} gives 3.
    std::nth_element(copy.begin(), copy.begin() + count / 2, copy.end());
    return copy[std::size_t(count / 2)];
}

double RootSumOfSquaresOfValues(const int32_t* values, int count)
{
    double s = 0.0;
    for (int i = 0; values && i < count; ++i)
        s += double(values[i]) * values[i];
    return std::sqrt(s);
}

// ---- colour space ------------------------------------------------------------------------------

void RGBToHSV(int red, int green, int blue, double& hue, double& saturation, double& value)
{
    const double r = red & 0xFF, g = green & 0xFF, b = blue & 0xFF;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    value = mx / 255.0;
    hue = 0.0;
    saturation = 0.0;
    if (mx == 0.0)
        return;
    saturation = (mx - mn) / mx;
    if (saturation == 0.0)
        return;
    const double d = mx - mn;
    if (r == mx)
        hue = (g - b) * 60.0 / d;
    else if (g == mx)
        hue = (b - r) * 60.0 / d + 120.0;
    else
        hue = (r - g) * 60.0 / d + 240.0;
    // Reds leaning to blue come out negative: (255, 0, 128) gives -128 * 60 / 255 = -30.1, so
    // 329.9.
    if (hue < 0.0)
        hue += 360.0;
}

void HSVToRGB(double hue, double saturation, double value, uint8_t& red, uint8_t& green,
              uint8_t& blue)
{
    const double sector = std::floor(hue / 60.0);
    // f is the position within the 60-degree sector: q falls with it and t rises. Hue 90 with full
    // saturation and value is sector 1, f = 0.5, which gives (127, 255, 0) since toByte truncates
    // 127.5.
    const double f = hue / 60.0 - sector;
    auto toByte = [](double x) {
        const double t = std::trunc(x);
        return uint8_t(t <= 0.0 || std::isnan(t) ? 0 : t >= 255.0 ? 255 : t);
    };
    const uint8_t p = toByte((1.0 - saturation) * value * 255.0);
    const uint8_t q = toByte((1.0 - f * saturation) * value * 255.0);
    const uint8_t t = toByte((1.0 - (1.0 - f) * saturation) * value * 255.0);
    const uint8_t V = toByte(value * 255.0);
    // The clamp keeps the conversion to int defined for a very large hue; an infinite or NaN one
    // is given sector 5.
    const int s = std::isfinite(sector) ? int(std::clamp(sector, -1.0, 6.0)) : 5;
    switch (s) {
    case 0: red = V; green = t; blue = p; break;
    case 1: red = q; green = V; blue = p; break;
    case 2: red = p; green = V; blue = t; break;
    case 3: red = p; green = q; blue = V; break;
    case 4: red = t; green = p; blue = V; break;
    default: red = V; green = p; blue = q; break;
    }
}
