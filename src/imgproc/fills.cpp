// Selection fills, the four threshold modes and the subtraction of another frame.
#include "imgproc/adjustframe_p.h"

using namespace vladjust;

namespace {

enum ThresholdMode { KeepValues = 0, ApplyWindow = 1, BlackAndWhite = 2, Stretch = 3 };

// Window table of a byte channel: low..high spread over 0..255.
void WindowTable8(int64_t low, int64_t high, uint8_t* lut)
{
    const int64_t diff = high - low;
    for (int64_t i = 0; i < 256; ++i) {
        double e;
        if (low == high) {
            e = i == low ? 255 : 0;
        } else {
            const float q = float(i - low) / float(diff) * 255.0f;
            e = std::trunc(double(q) + 0.5);
        }
        lut[i] = uint8_t(ClampD(e, 0, 255));
    }
}

// Stretch table of a byte channel: 0..255 squeezed into low..high.
void StretchTable8(int64_t low, int64_t high, uint8_t* lut)
{
    const int64_t diff = high - low;
    for (int i = 0; i < 256; ++i) {
        const float q = float(i) / 255.0f * float(diff) + float(low);
        lut[i] = uint8_t(ClampD(std::trunc(double(q) + 0.5), 0, 255));
    }
}

uint8_t KeepValue8(int64_t v, int64_t low, int64_t high) { return uint8_t(v < low ? 0 : v > high ? 255 : v); }
uint8_t BlackWhite8(int64_t v, int64_t low, int64_t high) { return v < low || v > high ? 0 : 255; }

// Modes 0 and 2 of a 16-bit image, per word of signedness S: a value below the range
// stays, one within it is kept or made max where low <= v <= high, made min otherwise
// (mode 0 raises v < low to min and lowers v > high to max).
struct WordThreshold {
    int32_t mn, mx, low, high;
};
template <typename S, bool Keep>
inline void ThresholdBody(const unsigned char* __restrict from, unsigned char* __restrict to, std::size_t n,
                          const WordThreshold t)
{
    for (std::size_t i = 0; i < n; ++i) {
        S s;
        std::memcpy(&s, from + 2 * i, 2);
        const int32_t v = s;
        const int32_t inside = Keep ? (v > t.high ? t.mx : v) : t.mx;
        int32_t e = v < t.low || v > t.high ? t.mn : t.mx;
        if (Keep)
            e = v < t.low ? t.mn : inside;
        e = v < t.mn ? v : e;
        const uint16_t o = uint16_t(uint32_t(e));
        std::memcpy(to + 2 * i, &o, 2);
    }
}
VL_PROC_CLONES void ThresholdWords(const unsigned char* from, unsigned char* to, std::size_t n, bool isSigned,
                                   bool keep, const WordThreshold& t)
{
    if (isSigned)
        keep ? ThresholdBody<int16_t, true>(from, to, n, t) : ThresholdBody<int16_t, false>(from, to, n, t);
    else
        keep ? ThresholdBody<uint16_t, true>(from, to, n, t) : ThresholdBody<uint16_t, false>(from, to, n, t);
}

MCImage* Threshold16(const MCImageProcessor& p, const Source& s, int64_t low, int64_t high, int mode)
{
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    const int64_t mn = s.mn, mx = s.mx, diff = high - low;
    if (mode == KeepValues || mode == BlackAndWhite) {
        // Decided by the value itself, a value above max included.
        const WordThreshold t{int32_t(mn), int32_t(mx), int32_t(low), int32_t(high)};
        const bool isSigned = s.v.isSigned, keep = mode == KeepValues;
        Map16(p, s, *out, [&](const unsigned char* from, unsigned char* to, std::size_t n) {
            ThresholdWords(from, to, n, isSigned, keep, t);
        });
        return out.release();
    }
    // The table modes index by clamp(v, min, max) - min: a value above the header's
    // maximum reads the last entry instead of past the table. Their lines are computed per
    // pixel; a value below min stays (as below the table, where its index is below min).
    const Span16 span = SpanOf(s);
    const bool line = mode == ApplyWindow ? low != high : mn != mx;
    if (line && Affine16::Fits(mn, mx, mode == ApplyWindow ? low : mn)) {
        Affine16 f;
        f.isSigned = s.v.isSigned;
        f.mn = int32_t(mn);
        f.mx = int32_t(mx);
        f.keepBelow = int32_t(std::min(mn, span.from));
        if (mode == ApplyWindow) {
            f.a = int32_t(low);
            f.b = float(diff);
            f.c2 = float(mx - mn);
            f.base = double(mn);
        } else {
            f.a = int32_t(mn);
            f.b = float(mx - mn);
            f.c2 = float(diff);
            f.d = float(low);
        }
        ApplyAffine16(p, s, *out, f);
        return out.release();
    }
    const auto t = RangeTable(s, span, [&](int64_t c) -> int64_t {
        double e;
        if (mode == ApplyWindow) {
            if (low == high) {
                e = double(c == low ? mx : mn);
            } else {
                const float q = float(c - low) / float(diff) * float(mx - mn);
                e = double(mn) + std::trunc(double(q) + 0.5);
            }
        } else if (mn == mx) {
            e = double(c);
        } else {
            const float q = float(c - mn) / float(mx - mn) * float(diff) + float(low);
            e = std::trunc(double(q) + 0.5);
        }
        return int64_t(ClampD(e, double(mn), double(mx)));
    });
    Apply16(p, s, *out, t, span, true);
    return out.release();
}

// Modes 0 and 2 of a colour image decide by the pixel's luminance and write the bytes
// in `channels` (bit c: byte c).
void ByLuminance(const MCImageProcessor& p, MCImage& out, int64_t low, int64_t high, int mode, unsigned channels)
{
    unsigned char* px = out.GetPixels();
    const unsigned stride = unsigned(out.GetBitsPerPixel()) / 8;
    const uint64_t rowBytes = uint64_t(out.GetWidth()) * stride;
    ForEachSelectedRun(p, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        unsigned char* q = px + y * rowBytes + uint64_t(x0) * stride;
        for (uint32_t x = x0; x < x1; ++x, q += stride) {
            const int64_t l = Luminance(q[0], q[1], q[2]);
            int set;   // -1 keeps the source byte
            if (mode == KeepValues)
                set = l < low ? 0 : l > high ? 255 : -1;
            else
                set = l < low || l > high ? 0 : 255;
            if (set < 0)
                continue;
            for (unsigned c = 0; c < 3; ++c)
                if (channels & (1u << c))
                    q[c] = uint8_t(set);
        }
    });
}

MCImage* ThresholdColour(const MCImageProcessor& p, int64_t low, int64_t high, int mode, unsigned channels)
{
    if (mode == KeepValues || mode == BlackAndWhite) {
        ImagePtr out(p.CopySource());
        if (!out)
            return nullptr;
        ByLuminance(p, *out, low, high, mode, channels);
        return out.release();
    }
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    uint8_t lut[256], same[256];
    if (mode == ApplyWindow)
        WindowTable8(low, high, lut);
    else
        StretchTable8(low, high, lut);
    for (int i = 0; i < 256; ++i)
        same[i] = uint8_t(i);
    ApplyColour(p, p.GetSource()->GetPixels(), *out, channels & 1 ? lut : same, channels & 2 ? lut : same, channels & 4 ? lut : same);
    return out.release();
}

MCImage* ThresholdChannel(const MCImageProcessor& p, int32_t low, int32_t high, int32_t mode, unsigned channel)
{
    if (mode < 0 || mode > 3)
        return nullptr;
    return Adjust(p, [&](const MCImageProcessor& q) { return ThresholdChannel(q, low, high, mode, channel); },
                  [&](const Source& s) -> MCImage* {
                      if (s.v.bits < 24)
                          return nullptr;   // the channels exist in colour images only
                      return ThresholdColour(p, low, high, mode, 1u << channel);
                  });
}

// One sample of type T at element i.
template <typename T>
T At(const unsigned char* p, uint64_t i)
{
    T v;
    std::memcpy(&v, p + sizeof(T) * i, sizeof(T));
    return v;
}

// The two passes of the subtraction over the working rectangle: the largest difference
// to the partner pixel (x - dx, y - dy), then the scaled differences around `centre`;
// a pixel without a partner becomes `centre`.
template <typename T>
void SubtractRows(const MCRegionRect& r, const unsigned char* src, const unsigned char* mask, unsigned char* dst,
                  uint64_t width, int64_t dx, int64_t dy, bool invert, double reach, int64_t centre, int64_t lo,
                  int64_t hi)
{
    // Columns whose partner lies inside the rectangle.
    const int64_t xa = std::max<int64_t>(r.left, int64_t(r.left) + dx);
    const int64_t xb = std::min<int64_t>(r.right, int64_t(r.right) + dx);
    auto paired = [&](int64_t y) { return y - dy >= r.top && y - dy <= r.bottom && xa <= xb; };
    int64_t e = 0;
    for (int64_t y = r.top; y <= r.bottom; ++y) {
        if (!paired(y))
            continue;
        const uint64_t row = uint64_t(y) * width, mrow = uint64_t(y - dy) * width;
        int32_t rowMax = 0;
        for (int64_t x = xa; x <= xb; ++x) {
            const int32_t d = int32_t(At<T>(src, row + uint64_t(x))) - int32_t(At<T>(mask, mrow + uint64_t(x - dx)));
            rowMax = std::max(rowMax, d < 0 ? -d : d);
        }
        e = std::max<int64_t>(e, rowMax);
    }
    const double scale = e == 0 ? 1.0 : reach / double(e);
    // Every paired difference lies in -e..e: its result is a table entry.
    std::vector<T> lut(std::size_t(2 * e + 1));
    for (int64_t d = -e; d <= e; ++d) {
        const double v = ClampD(std::trunc(double(invert ? -d : d) * scale + double(centre)), double(lo), double(hi));
        lut[std::size_t(d + e)] = T(int64_t(v));
    }
    const T flat = T(uint64_t(centre) & 0xFFFF);
    for (int64_t y = r.top; y <= r.bottom; ++y) {
        const uint64_t row = uint64_t(y) * width;
        if (!paired(y)) {
            for (int64_t x = r.left; x <= r.right; ++x)
                std::memcpy(dst + sizeof(T) * (row + uint64_t(x)), &flat, sizeof(T));
            continue;
        }
        const uint64_t mrow = uint64_t(y - dy) * width;
        for (int64_t x = r.left; x <= r.right; ++x) {
            T out = flat;
            if (x >= xa && x <= xb) {
                const int32_t d = int32_t(At<T>(src, row + uint64_t(x))) - int32_t(At<T>(mask, mrow + uint64_t(x - dx)));
                out = lut[std::size_t(d + e)];
            }
            std::memcpy(dst + sizeof(T) * (row + uint64_t(x)), &out, sizeof(T));
        }
    }
}

MCImage* ThresholdOf(const MCImageProcessor& p, const Source& s, int32_t low, int32_t high, int32_t mode)
{
    if (s.v.bits == 16)
        return Threshold16(p, s, low, high, mode);
    if (s.v.bits >= 24)
        return ThresholdColour(p, low, high, mode, 7);
    ImagePtr out = NewResult(p);
    if (!out)
        return nullptr;
    uint8_t lut[256];
    switch (mode) {
    case KeepValues:
        for (int i = 0; i < 256; ++i)
            lut[i] = KeepValue8(i, low, high);
        break;
    case BlackAndWhite:
        for (int i = 0; i < 256; ++i)
            lut[i] = BlackWhite8(i, low, high);
        break;
    case ApplyWindow: WindowTable8(low, high, lut); break;
    default: StretchTable8(low, high, lut); break;
    }
    Apply8(p, s.v.pixels, *out, lut);
    return out.release();
}

}  // namespace

MCImage* MCImageProcessor::FillSelectionRGB(int32_t red, int32_t green, int32_t blue) const
{
    if (!m_pImage)
        return nullptr;
    const Source s(m_pImage->GetBlock());
    if (!s.Usable())
        return nullptr;
    if (s.v.bits <= 16)
        return FillSelectionValue(red & 0xFF);
    ImagePtr out(CopySource());
    if (!out)
        return nullptr;
    unsigned char* px = out->GetPixels();
    const unsigned stride = s.v.bits / 8;
    const uint64_t rowBytes = uint64_t(s.v.width) * stride;
    const uint8_t rgb[3] = {uint8_t(red), uint8_t(green), uint8_t(blue)};
    ForEachSelectedRun(*this, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        unsigned char* q = px + y * rowBytes + uint64_t(x0) * stride;
        for (uint32_t x = x0; x < x1; ++x, q += stride)
            std::memcpy(q, rgb, 3);
    });
    return out.release();
}

MCImage* MCImageProcessor::FillSelectionValue(int32_t value) const
{
    if (!m_pImage)
        return nullptr;
    const Source s(m_pImage->GetBlock());
    if (!s.Usable())
        return nullptr;
    const int64_t w = int16_t(uint16_t(uint32_t(value) & 0xFFFF));
    const uint8_t byte = uint8_t(std::clamp<int64_t>(w, 0, 255));
    if (s.v.bits >= 24)
        return FillSelectionRGB(byte, byte, byte);
    ImagePtr out(CopySource());
    if (!out)
        return nullptr;
    unsigned char* px = out->GetPixels();
    const uint64_t width = s.v.width;
    if (s.v.bits == 8) {
        ForEachSelectedRun(*this, [&](uint32_t y, uint32_t x0, uint32_t x1) {
            std::memset(px + y * width + x0, byte, x1 - x0);
        });
        return out.release();
    }
    uint16_t word;
    if (MCImage::IsPaletteBlock(s.block)) {
        const uint32_t last = s.v.paletteEntries ? s.v.paletteEntries - 1 : 0;
        word = uint16_t(std::min<uint32_t>(uint32_t(value) & 0xFFFF, last));
    } else {
        // Read signed for unsigned images too: a value above 32767 arrives below min.
        word = uint16_t(uint64_t(std::clamp(w, s.mn, s.mx)) & 0xFFFF);
    }
    ForEachSelectedRun(*this, [&](uint32_t y, uint32_t x0, uint32_t x1) {
        unsigned char* row = px + 2 * (y * width);
        for (uint32_t x = x0; x < x1; ++x)
            std::memcpy(row + 2 * x, &word, 2);
    });
    return out.release();
}

MCImage* MCImageProcessor::Threshold(int32_t low, int32_t high, int32_t mode) const
{
    if (mode < 0 || mode > 3)
        return nullptr;
    return Adjust(*this, [&](const MCImageProcessor& q) { return q.Threshold(low, high, mode); },
                  [&](const Source& s) { return ThresholdOf(*this, s, low, high, mode); });
}

MCImage* MCImageProcessor::ThresholdRed(int32_t low, int32_t high, int32_t mode) const
{
    return ThresholdChannel(*this, low, high, mode, 0);
}

MCImage* MCImageProcessor::ThresholdGreen(int32_t low, int32_t high, int32_t mode) const
{
    return ThresholdChannel(*this, low, high, mode, 1);
}

MCImage* MCImageProcessor::ThresholdBlue(int32_t low, int32_t high, int32_t mode) const
{
    return ThresholdChannel(*this, low, high, mode, 2);
}

MCImage* MCImageProcessor::Subtract(const MCImage* mask, int32_t dx, int32_t dy, bool invert) const
{
    if (!m_pImage || !mask)
        return nullptr;
    const Source s(m_pImage->GetBlock());
    if (!s.Usable() || !mask->GetBlock())
        return nullptr;
    // The pairing reads the mask as an image of the source's shape: another frame of the
    // document may differ, and reading it as this one would run past its pixels.
    const MCBlockView m(mask->GetBlock());
    if (m.width != s.v.width || m.height != s.v.height || m.bits != s.v.bits || m.isSigned != s.v.isSigned)
        return nullptr;
    if (s.v.bits >= 24 || s.ColourPalette8() || (s.v.bits == 16 && MCImage::IsPaletteBlock(s.block)))
        return CopySource();
    // Every pixel of the working rectangle is written, whatever the selection.
    ImagePtr out = NewResult(MCImageProcessor(m_pImage));
    if (!out)
        return nullptr;

    unsigned char* px = out->GetPixels();
    const int64_t K = s.K();
    const int64_t mid = s.mn + K / 2;
    if (s.v.bits == 8)
        SubtractRows<uint8_t>(m_rect, s.v.pixels, m.pixels, px, s.v.width, dx, dy, invert, 101.4, 127, 0, 255);
    else if (s.v.isSigned)
        SubtractRows<int16_t>(m_rect, s.v.pixels, m.pixels, px, s.v.width, dx, dy, invert,
                              double(mid) - double(K) / 10.0, mid, s.mn, s.mx);
    else
        SubtractRows<uint16_t>(m_rect, s.v.pixels, m.pixels, px, s.v.width, dx, dy, invert,
                               double(mid) - double(K) / 10.0, mid, s.mn, s.mx);
    return out.release();
}
