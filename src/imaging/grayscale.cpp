// Grayscale (fixed luminance weights) and discoloration (chosen weights).
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"

#include "platform/memory.h"

#include <cmath>

namespace {

// Truncates toward zero, so the 0.5 added by the caller turns this into rounding. Both limits are
// applied before the cast: 300.5 gives 255 and -3.2 gives 0.
inline uint8_t CapByte(double x)
{
    const double t = std::trunc(x);
    // Negative weighted values (negative factors) are stored as 0.
    return t <= 0.0 ? 0 : t >= 255.0 ? 255 : uint8_t(t);
}

struct FixedWeights {
    // Palette colours go through the luminance table.
    uint8_t Palette(unsigned r, unsigned g, unsigned b) const { return Luminance(r, g, b); }
    uint8_t Pixel(unsigned r, unsigned g, unsigned b) const
    {
        // The weights add up to 1, so white gives 255.5 and truncates to 255, while pure red gives
        // 76.745 and becomes 76. Keep the float type and the grouping, since either can shift a
        // borderline result by one.
        const float v = ((0.299f * float(r) + 0.587f * float(g)) + 0.114f * float(b)) + 0.5f;
        const float t = std::trunc(v);
        return t >= 255.0f ? 255 : uint8_t(t);
    }
};

struct ChosenWeights {
    double rf, gf, bf;
    uint8_t Palette(unsigned r, unsigned g, unsigned b) const { return Pixel(r, g, b); }
    uint8_t Pixel(unsigned r, unsigned g, unsigned b) const
    {
        // The factors are not normalised: with all three at 1, a pixel of (100, 100, 100) reaches
        // 300.5 and is capped at 255.
        return CapByte(((rf * r + gf * g) + bf * b) + 0.5);
    }
};

template <typename Weights>
MCImageBlock* RemoveColour(const MCImageBlock* block, const Weights& w)
{
    const MCBlockView v(block);
    if (!block)
        return nullptr;
    // Only palette images change depth here. Other 16-bit blocks fall through to the copy and come
    // back with their pixels unchanged.
    if (v.bits == 16 && (v.kind == MCImageKindPalette8 || v.kind == MCImageKindPalette16)) {
        MCImageBlock* r = NewGray8Block(v.width, v.height);
        if (!r)
            return nullptr;
        unsigned char* out = GetImageBlockPixels(r);
        for (uint64_t i = 0; i < v.count; ++i) {
            const unsigned char* e = v.Entry16(v.Index16(i));
            // An index without a palette entry becomes black.
            out[i] = e ? w.Palette(e[0], e[1], e[2]) : 0;
        }
        return r;
    }
    MCImageBlock* r = CopyImageBlock(block);
    if (!r)
        return nullptr;
    unsigned char* px = GetImageBlockPixels(r);
    switch (v.bits) {
    case 8:
        if (MCImage::HasColorPalette8(block)) {
            unsigned char* pal = BlockBytes(r) + kImageBlockHeaderBytes;
            uint8_t grey[256];
            // The greys must be taken from the old colours before the ramp overwrites them. With
            // factors 0.5, 0, 0, an index whose colour is (255, 0, 0) becomes 128, and ramp entry
            // 128 then shows that grey.
            for (int i = 0; i < 256; ++i)
                grey[i] = w.Palette(pal[4 * i], pal[4 * i + 1], pal[4 * i + 2]);
            for (uint64_t i = 0; i < v.count; ++i)
                px[i] = grey[px[i]];
            WriteGreyRampPalette(pal);
        }
        break;
    case 24:
    case 32: {
        const unsigned step = v.bits / 8;
        for (uint64_t i = 0; i < v.count; ++i) {
            unsigned char* p = px + step * i;
            // All three channels are read before the first is overwritten. In 32-bit pixels the
            // fourth byte keeps its copied value.
            p[0] = p[1] = p[2] = w.Pixel(p[0], p[1], p[2]);
        }
        break;
    }
    default: break;
    }
    return r;
}

}  // namespace

MCImageBlock* MCImage::GrayscaleBlock(const MCImageBlock* block)
{
    return RemoveColour(block, FixedWeights{});
}

MCImageBlock* MCImage::DiscolorBlock(const MCImageBlock* block, double redFactor,
                                     double greenFactor, double blueFactor)
{
    return RemoveColour(block, ChosenWeights{redFactor, greenFactor, blueFactor});
}

bool MCImage::Grayscale()
{
    if (!m_pBlock)
        return false;
    return AdoptIfMade(GrayscaleBlock(m_pBlock)) != 0;
}

bool MCImage::Discolor(double redFactor, double greenFactor, double blueFactor)
{
    if (!m_pBlock)
        return false;
    return AdoptIfMade(DiscolorBlock(m_pBlock, redFactor, greenFactor, blueFactor)) != 0;
}
