// Stored pixel layouts: a colour image arranged as the bytes a data set's
// photometric interpretation and planar configuration ask for.
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>

namespace {

// Allocates the result and writes its header, leaving the pixels to the caller. The byte count is
// passed in because a 4:2:2 block is declared with 24 bits yet holds fewer bytes than width *
// height * 3. The window and range simply span all byte values.
MCImageBlock* NewLayoutBlock(const MCBlockView& v, unsigned bits, int planar, uint64_t pixelBytes)
{
    MCImageBlock* b = AllocImageBlock(kImageBlockHeaderBytes, pixelBytes);
    if (!b)
        return nullptr;
    MCImageHeader h;
    h.width = v.width;
    h.height = v.height;
    h.bitsPerPixel = uint8_t(bits);
    h.kind = MCImageKindGray8;
    h.planar = planar ? 1 : 0;
    h.pixelBytes = uint32_t(pixelBytes);
    h.windowCenter = 128;
    h.windowWidth = 256;
    h.minimum = 0;
    h.maximum = 255;
    h.Write(b);
    return b;
}

inline uint8_t ToByte(double x)
{
    // Fractions are dropped, so 254.9 gives 254, and values outside the byte range are clamped.
    const double t = std::trunc(x);
    return t <= 0.0 ? 0 : t >= 255.0 ? 255 : uint8_t(t);
}

struct Ybr {
    uint8_t y, cb, cr;
};

inline Ybr FullYbr(const unsigned char* p)
{
    const double r = p[0], g = p[1], b = p[2];
    // Because ToByte truncates, regrouping these sums could shift a result near a whole number by
    // one. Pure red (255, 0, 0) gives 76.2, 84.98 and 255.5, stored as 76, 84 and 255.
    return {ToByte((0.299 * r + 0.587 * g) + 0.114 * b),
            ToByte(0.5 * b - (0.3313 * g + 0.1687 * r) + 128.0),
            ToByte((0.5 * r - 0.4187 * g) - 0.0813 * b + 128.0)};
}

inline Ybr PartialYbr(const unsigned char* p)
{
    const double r = p[0], g = p[1], b = p[2];
    // The offsets make black (16, 128, 128), and white reaches a Y of only 234.
    return {ToByte((0.2568 * r + 0.5041 * g) + 0.0979 * b + 16.0),
            ToByte(0.4392 * b - (0.1482 * r + 0.291 * g) + 128.0),
            ToByte((0.4392 * r - 0.3678 * g) - 0.0714 * b + 128.0)};
}

// Per-pixel layouts of 3 or 4 output samples: conv(src pixel, out samples).
template <typename Conv>
MCImageBlock* SampleLayout(const MCImageBlock* block, unsigned srcBits, unsigned samples,
                           int planar, Conv conv)
{
    const MCBlockView v(block);
    // Depth is all that is checked, so the caller must make sure the pixels are interleaved in the
    // order conv expects.
    if (!block || v.bits != srcBits)
        return nullptr;
    const uint64_t d = v.count;
    MCImageBlock* r = NewLayoutBlock(v, samples * 8, planar, d * samples);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    const unsigned step = srcBits / 8;
    uint8_t s[4];
    for (uint64_t i = 0; i < d; ++i) {
        conv(v.pixels + step * i, s);
        // Planar output holds one full plane per sample. With 100 pixels, the third sample of
        // pixel 5 goes to byte 205; interleaved with three samples it goes to byte 17.
        if (planar) {
            for (unsigned c = 0; c < samples; ++c)
                out[c * d + i] = s[c];
        } else {
            for (unsigned c = 0; c < samples; ++c)
                out[samples * i + c] = s[c];
        }
    }
    return r;
}

// Keeps a Y for each pixel and one Cb and Cr for two neighbours. Chroma is not averaged: the
// second pixel of a pair overwrites what the first stored.
template <typename ToYbr>
MCImageBlock* Layout422(const MCImageBlock* block, int planar, ToYbr toYbr)
{
    const MCBlockView v(block);
    if (!block || v.bits != 24)
        return nullptr;
    const uint64_t d = v.count;
    // Each chroma plane has half the pixel count, rounded up to an even number: 6 pixels give e =
    // 4 and n = 14.
    const uint64_t e = d / 2 + ((d / 2) % 2);
    const uint64_t n = d + 2 * e;
    MCImageBlock* r = NewLayoutBlock(v, 24, planar, n);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    if (planar) {
        for (uint64_t k = 0; k < d; ++k) {
            const Ybr c = toYbr(v.pixels + 3 * k);
            out[k] = c.y;
            // An odd count can leave the last pixel without a chroma slot. For d = 5, e is 2 and
            // pixel 4 would need slot 2, which already belongs to the next plane or lies past the
            // end.
            if (k / 2 < e) {
                out[d + k / 2] = c.cb;
                out[d + e + k / 2] = c.cr;
            }
        }
        return r;
    }
    // Each pair takes four bytes, Y Y Cb Cr, which makes two bytes per pixel.
    const uint64_t rowBytes = 2ull * v.width;
    for (uint64_t y = 0; y < v.height; ++y) {
        unsigned char* row = out + y * rowBytes;
        const unsigned char* src = v.pixels + 3 * y * v.width;
        for (uint64_t i = 0; i < v.width; ++i) {
            const Ybr c = toYbr(src + 3 * i);
            const uint64_t base = 4 * (i / 2);
            row[base + (i % 2)] = c.y;
            // A last pixel without a partner stores only its Y.
            if ((i % 2) == 1 || i + 1 < v.width) {
                row[base + 2] = c.cb;
                row[base + 3] = c.cr;
            }
        }
    }
    return r;
}

}  // namespace

MCImageBlock* RGBLayoutBlock(const MCImageBlock* block, int planar)
{
    return SampleLayout(block, 24, 3, planar, [](const unsigned char* p, uint8_t* s) {
        s[0] = p[0];
        s[1] = p[1];
        s[2] = p[2];
    });
}

// Moves the fourth byte to the front: (10, 20, 30, 255) becomes (255, 10, 20, 30).
MCImageBlock* ARGBLayoutBlock(const MCImageBlock* block, int planar)
{
    return SampleLayout(block, 32, 4, planar, [](const unsigned char* p, uint8_t* s) {
        s[0] = p[3];
        s[1] = p[0];
        s[2] = p[1];
        s[3] = p[2];
    });
}

// Byte order stays as in the source, so only planar output rearranges anything.
MCImageBlock* RGBALayoutBlock(const MCImageBlock* block, int planar)
{
    return SampleLayout(block, 32, 4, planar, [](const unsigned char* p, uint8_t* s) {
        s[0] = p[0];
        s[1] = p[1];
        s[2] = p[2];
        s[3] = p[3];
    });
}

MCImageBlock* CMYKLayoutBlock(const MCImageBlock* block, int planar)
{
    return SampleLayout(block, 32, 4, planar, [](const unsigned char* p, uint8_t* s) {
        const uint8_t c = uint8_t(255 - p[0]), m = uint8_t(255 - p[1]), y = uint8_t(255 - p[2]);
        // Black is the part shared by all three inks, and as the minimum it keeps the subtractions
        // from going below zero. Pixel (200, 100, 50) has inks 55, 155 and 205, stored as 0, 100,
        // 150 and 55. The fourth source byte is not used.
        const uint8_t k = std::min({c, m, y});
        s[0] = uint8_t(c - k);
        s[1] = uint8_t(m - k);
        s[2] = uint8_t(y - k);
        s[3] = k;
    });
}

// Keeps chroma for every pixel, unlike the 4:2:2 layouts.
MCImageBlock* YBRFullLayoutBlock(const MCImageBlock* block, int planar)
{
    return SampleLayout(block, 24, 3, planar, [](const unsigned char* p, uint8_t* s) {
        const Ybr c = FullYbr(p);
        s[0] = c.y;
        s[1] = c.cb;
        s[2] = c.cr;
    });
}

MCImageBlock* YBRFull422LayoutBlock(const MCImageBlock* block, int planar)
{
    return Layout422(block, planar, FullYbr);
}

// Differs from the full variant only in the conversion passed to Layout422.
MCImageBlock* YBRPartial422LayoutBlock(const MCImageBlock* block, int planar)
{
    return Layout422(block, planar, PartialYbr);
}

// The RGB and YBR layouts need a 24-bit block, while ARGB, RGBA and CMYK need 32 bits; for other
// depths the builder hands null to AdoptIfMade.
uint32_t MCImage::ToRGBLayout(int planar) { return AdoptIfMade(RGBLayoutBlock(m_pBlock, planar)); }
uint32_t MCImage::ToARGBLayout(int planar) { return AdoptIfMade(ARGBLayoutBlock(m_pBlock, planar)); }
uint32_t MCImage::ToRGBALayout(int planar) { return AdoptIfMade(RGBALayoutBlock(m_pBlock, planar)); }
uint32_t MCImage::ToCMYKLayout(int planar) { return AdoptIfMade(CMYKLayoutBlock(m_pBlock, planar)); }
uint32_t MCImage::ToYBRFullLayout(int planar)
{
    return AdoptIfMade(YBRFullLayoutBlock(m_pBlock, planar));
}
uint32_t MCImage::ToYBRFull422Layout(int planar)
{
    return AdoptIfMade(YBRFull422LayoutBlock(m_pBlock, planar));
}
uint32_t MCImage::ToYBRPartial422Layout(int planar)
{
    return AdoptIfMade(YBRPartial422LayoutBlock(m_pBlock, planar));
}
