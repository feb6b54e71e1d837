// Flips, quarter and half turns, and rotation by an arbitrary angle.
#include "imaging/geometry_p.h"
#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace geom;

// ---- flips --------------------------------------------------------------------------

MCImageBlock* FlipImageBlockHorizontal(const MCImageBlock* block)
{
    // The source is only read and the result is a separate block, so pixels need no swapping. The
    // copy supplies everything besides the pixels, which the loop then overwrites in full.
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return nullptr;
    MCImageBlock* r = CopyImageBlock(block);
    if (!r)
        return nullptr;
    const unsigned bpp = v.bits / 8;
    unsigned char* out = GetImageBlockPixels(r);
    for (uint32_t y = 0; y < v.height; ++y) {
        // Rows are packed without padding. The 64-bit casts come first so that the products cannot
        // wrap at 32 bits on a large image.
        const unsigned char* s = v.pixels + uint64_t(y) * v.width * bpp;
        unsigned char* d = out + uint64_t(y) * v.width * bpp;
        for (uint32_t x = 0; x < v.width; ++x)
            std::memcpy(d + uint64_t(x) * bpp, s + uint64_t(v.width - 1 - x) * bpp, bpp);
    }
    return r;
}

MCImageBlock* FlipImageBlockVertical(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return nullptr;
    MCImageBlock* r = CopyImageBlock(block);
    if (!r)
        return nullptr;
    // Whole rows move at once because their inner order stays: with height 4, output row 0 takes
    // source row 3.
    const uint64_t rowBytes = uint64_t(v.width) * (v.bits / 8);
    unsigned char* out = GetImageBlockPixels(r);
    for (uint32_t y = 0; y < v.height; ++y)
        std::memcpy(out + uint64_t(y) * rowBytes, v.pixels + uint64_t(v.height - 1 - y) * rowBytes,
                    std::size_t(rowBytes));
    return r;
}

// ---- quarter and half turns -----------------------------------------------------------------

MCImageBlock* RotateImageBlock90(const MCImageBlock* block, int direction)
{
    // Direction 1 turns clockwise and any other value counter-clockwise. RotateBlockByAngle takes
    // 0 for clockwise instead, so the two codes must not be passed through unchanged.
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return nullptr;
    const uint32_t W = v.width, H = v.height;
    // Width and height trade places, so below a destination row is H pixels long, not W.
    MCImageBlock* r = NewLikeBlock(block, H, W);
    if (!r)
        return nullptr;
    const unsigned bpp = v.bits / 8;
    unsigned char* out = GetImageBlockPixels(r);
    const bool clockwise = direction == 1;
    for (uint32_t y = 0; y < H; ++y) {
        const unsigned char* s = v.pixels + uint64_t(y) * W * bpp;
        for (uint32_t x = 0; x < W; ++x) {
            // Clockwise (x, y) -> (H - 1 - y, x); counter-clockwise -> (y, W - 1 - x).
            const uint64_t dx = clockwise ? H - 1 - y : y;
            const uint64_t dy = clockwise ? x : W - 1 - x;
            std::memcpy(out + (dy * H + dx) * bpp, s + uint64_t(x) * bpp, bpp);
        }
    }
    UpdateImageBlockRange(r);
    return r;
}

MCImageBlock* RotateImageBlock180(const MCImageBlock* block)
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return nullptr;
    MCImageBlock* r = NewLikeBlock(block, v.width, v.height);
    if (!r)
        return nullptr;
    const unsigned bpp = v.bits / 8;
    unsigned char* out = GetImageBlockPixels(r);
    // A half turn reverses the pixel sequence, as (H - 1 - y) * W + (W - 1 - x) equals n - 1 - (y
    // * W + x). In a 3 x 2 image pixel 1 goes to 4, which is (1, 0) to (1, 1).
    const uint64_t n = v.count;
    for (uint64_t i = 0; i < n; ++i)
        std::memcpy(out + (n - 1 - i) * bpp, v.pixels + i * bpp, bpp);
    UpdateImageBlockRange(r);
    return r;
}

// ---- arbitrary angle -------------------------------------------------------------------

namespace {

// Inverse mapping for one turn: the loops walk the destination and ask where each pixel comes
// from, so the result has no holes. RotateBlockByAngle fills it for angles above 0 and below 90
// degrees, and the offsets hs and ws rely on that range to keep the turned image at non-negative
// coordinates.
struct Turn {
    float s = 0, c = 0;
    float hs = 0, ws = 0;   // H s and W s, single precision
    bool clockwise = true;
    // Source position of destination (j, i).
    void Source(uint32_t j, uint32_t i, double& px, double& py) const
    {
        const double dj = j, di = i, S = s, C = c;
        if (clockwise) {
            // Subtracting hs puts the source's top left corner at column hs of the result. For 30
            // degrees and H = 100, hs is about 50, so destination (50, 0) maps to about (0.5,
            // 0.5). The added 0.5 turns truncation into rounding for nearest sampling.
            const double u = dj - double(hs);
            px = u * C + di * S + 0.5;
            py = -u * S + di * C + 0.5;
        } else {
            // Counter-clockwise, the source's top left corner lies ws rows down the left edge
            // instead.
            const double u = di - double(ws);
            px = dj * C - u * S + 0.5;
            py = dj * S + u * C + 0.5;
        }
    }
};

// Fourth channel of the filtered 32-bit pixels is two-valued.
inline uint8_t Alpha2(int64_t v) { return v >= 128 ? 255 : 0; }

template <unsigned Bits, bool Signed>
void RotateRows(const MCBlockView& v, const MCImageBlock* block, unsigned char* out, const Turn& t, uint32_t w,
                uint32_t h, int method, int32_t fillValue)
{
    // Method 0 is nearest, 1 bilinear and 2 cubic. The depth is a template argument so that the
    // per-sample choices below are settled at compile time.
    const Fill fill(fillValue);
    constexpr unsigned bpp = Bits / 8;
    constexpr unsigned n = Bits == 16 ? 1 : bpp;   // 8-bit blocks here are sampled whole (nearest)
    // Filtered 16-bit results are held within the source's own range. std::clamp needs lo <= hi,
    // so the block's minimum must not exceed its maximum.
    const int64_t lo = Bits == 16 ? BlockMinimum(block) : 0;
    const int64_t hi = Bits == 16 ? BlockMaximum(block) : 255;
    const int64_t W = v.width, H = v.height;

    auto get = [&](uint64_t p, unsigned c) -> double {
        if constexpr (Bits == 16) {
            if constexpr (Signed) {
                int16_t s;
                std::memcpy(&s, v.pixels + 2 * p, 2);
                return double(s);
            } else {
                uint16_t s;
                std::memcpy(&s, v.pixels + 2 * p, 2);
                return double(s);
            }
        } else {
            return double(v.pixels[p * bpp + c]);
        }
    };
    auto fillChannel = [&](unsigned c) -> double {
        return Bits == 16 ? double(fill.whole) : double(fill.bytes[c]);
    };
    auto put = [&](unsigned char* d, unsigned c, double value) {
        // Clamping comes before the conversion because a double outside the integer's range has no
        // defined result. Fractions are cut off, not rounded: 127.9 becomes 127, which Alpha2 then
        // maps to 0. A negative sample keeps its two's complement bits in Store16, -5 being passed
        // as 65531.
        const int64_t x = int64_t(std::clamp(value, double(lo), double(hi)));
        if (Bits == 16)
            Store16(d, 0, uint16_t(x));
        else if (c == 3)
            d[3] = Alpha2(x);
        else
            d[c] = uint8_t(x);
    };

    for (uint32_t i = 0; i < h; ++i) {
        for (uint32_t j = 0; j < w; ++j) {
            unsigned char* d = out + (uint64_t(i) * w + j) * bpp;
            double px, py;
            t.Source(j, i, px, py);
            // Nearest sampling copies the pixel whole, so it bypasses put and leaves a fourth
            // channel at its source value.
            if (method == 0) {
                const int64_t col = int64_t(px), row = int64_t(py);
                if (row < 0 || row >= H || col < 0 || col >= W)
                    fill.Put(d, Bits);
                else
                    std::memcpy(d, v.pixels + (uint64_t(row) * v.width + uint64_t(col)) * bpp, bpp);
            } else if (method == 1) {
                // The test uses the untruncated position, since -0.4 would truncate to 0 and look
                // like a valid column.
                if (py < 0 || py >= double(H) || px < 0 || px >= double(W)) {
                    fill.Put(d, Bits);
                    continue;
                }
                const int64_t x0 = int64_t(px), y0 = int64_t(py);
                // At the last column or row the neighbour is the pixel itself, which avoids
                // reading past the edge. With W = 10 and px = 9.3, x0 and x1 are both 9 and the
                // shares 0.7 and 0.3 add up to the full value.
                const int64_t x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, H - 1);
                const double fx = px - double(x0), fy = py - double(y0);
                const uint64_t p00 = uint64_t(y0) * v.width + uint64_t(x0), p10 = uint64_t(y0) * v.width + uint64_t(x1);
                const uint64_t p01 = uint64_t(y1) * v.width + uint64_t(x0), p11 = uint64_t(y1) * v.width + uint64_t(x1);
                for (unsigned c = 0; c < n; ++c)
                    put(d, c,
                        get(p00, c) * (1 - fx) * (1 - fy) + get(p10, c) * fx * (1 - fy) +
                            get(p01, c) * (1 - fx) * fy + get(p11, c) * fx * fy);
            } else {
                const int64_t bx = int64_t(px), by = int64_t(py);
                const double fx = px - double(bx), fy = py - double(by);
                double wx[4], wy[4];
                // The 4 x 4 weights are products of one horizontal and one vertical factor. For fx
                // = 0 the factors are 1/6, 2/3, 1/6 and 0, so even a position on a whole pixel is
                // smoothed with its neighbours. The kernel is symmetric on -2..2, so the opposite
                // signs in the two calls do not matter there.
                for (int m = -1; m <= 2; ++m) {
                    wx[m + 1] = CubicBSplineWeight(m - fx);
                    wy[m + 1] = CubicBSplineWeight(fy - m);
                }
                // Taps outside the source count with the fill value, so a pixel whose
                // taps are all inside takes the weighted sum and one with none the fill.
                double sum[4] = {0, 0, 0, 0};
                // Taps reach from one pixel before to two after, so for W = 10 this path takes bx
                // from 1 to 7. It gives the same sum as the general loop below without testing
                // each tap.
                if (bx >= 1 && by >= 1 && bx + 2 < W && by + 2 < H) {
                    for (int k = -1; k <= 2; ++k) {
                        const uint64_t rowStart = uint64_t(by + k) * v.width;
                        for (int m = -1; m <= 2; ++m) {
                            const double wgt = wx[m + 1] * wy[k + 1];
                            const uint64_t p = rowStart + uint64_t(bx + m);
                            for (unsigned c = 0; c < n; ++c)
                                sum[c] += get(p, c) * wgt;
                        }
                    }
                    for (unsigned c = 0; c < n; ++c)
                        put(d, c, sum[c]);
                    continue;
                }
                bool any = false;
                for (int k = -1; k <= 2; ++k) {
                    const int64_t row = by + k;
                    for (int m = -1; m <= 2; ++m) {
                        const int64_t col = bx + m;
                        const double wgt = wx[m + 1] * wy[k + 1];
                        const bool inside = row >= 0 && row < H && col >= 0 && col < W;
                        any = any || inside;
                        // Index 0 is a placeholder for an outside tap; get is not called for it.
                        const uint64_t p = inside ? uint64_t(row) * v.width + uint64_t(col) : 0;
                        for (unsigned c = 0; c < n; ++c)
                            sum[c] += (inside ? get(p, c) : fillChannel(c)) * wgt;
                    }
                }
                // Without an inside tap the fill is used directly, because rounding in the weights
                // could turn 200 into 199.99, which put would cut to 199.
                for (unsigned c = 0; c < n; ++c)
                    put(d, c, any ? sum[c] : fillChannel(c));
            }
        }
    }
}

MCImageBlock* RotateCore(const MCImageBlock* block, const Turn& t, uint32_t w, uint32_t h, int method,
                         int32_t fill)
{
    // The caller must have checked the depth and the method: the default case treats the block as
    // 32-bit, and RotateRows runs the cubic filter for any method besides 0 and 1.
    const MCBlockView v(block);
    MCImageBlock* r = NewLikeBlock(block, w, h);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    switch (v.bits) {
    case 8: RotateRows<8, false>(v, block, out, t, w, h, method, fill); break;
    case 16:
        if (v.isSigned)
            RotateRows<16, true>(v, block, out, t, w, h, method, fill);
        else
            RotateRows<16, false>(v, block, out, t, w, h, method, fill);
        break;
    case 24: RotateRows<24, false>(v, block, out, t, w, h, method, fill); break;
    default: RotateRows<32, false>(v, block, out, t, w, h, method, fill); break;
    }
    // Fill and filtered samples can change the smallest and largest value, so the range is taken
    // again once all pixels are written.
    UpdateImageBlockRange(r);
    return r;
}

}  // namespace

// Brings the angle into 0 to 360, does whole quarter turns by exact copying and calls itself for
// the remainder, then filters 8-bit blocks by way of 24 bits. Direction 0 is clockwise. A non-null
// result is a separate block that the caller owns, and the source stays as it was.
MCImageBlock* MCImage::RotateBlockByAngle(const MCImageBlock* block, double angle, int direction,
                                          int method, int32_t fill)
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits) || !std::isfinite(angle))
        return nullptr;
    bool clockwise = direction == 0;
    // A negative angle is the same turn the other way, so -30 clockwise becomes 30
    // counter-clockwise and the code below sees only non-negative angles.
    if (angle < 0) {
        angle = -angle;
        clockwise = !clockwise;
    }
    angle = std::fmod(angle, 360.0);
    // A full turn such as 360 or 720 still yields a new block, so callers can treat each result
    // alike.
    if (angle == 0.0)
        return CopyImageBlock(block);
    // Whole quarter turns are exact; a remainder beyond them is turned by angle.
    const int quarters = int(angle / 90.0);
    // An angle of 280 gives 3 quarters and a rest of 10.
    const double rest = angle - 90.0 * quarters;
    if (quarters > 0) {
        // Three quarters one way equal one quarter the other way, hence the comparison: 270
        // clockwise passes 0, a counter-clockwise quarter turn.
        MCImageBlock* turned = quarters == 2 ? RotateImageBlock180(block)
                                             : RotateImageBlock90(block, clockwise == (quarters == 1) ? 1 : 0);
        if (!turned || rest == 0.0)
            return turned;
        // The rest is below 90, so the nested call skips this branch. It keeps the original
        // direction even when the quarter turn went the other way.
        MCImageBlock* r = RotateBlockByAngle(turned, rest, clockwise ? 0 : 1, method, fill);
        VLFree(turned);
        return r;
    }

    const bool palette = IsPaletteBlock(block);
    // Filtering would average palette indexes, and the mean of 10 and 20 is entry 15, an unrelated
    // colour. Set before the method check, this also lets any method value pass for a palette
    // block.
    if (palette)
        method = 0;
    // Exact quarter turns have returned by now, so they succeed whatever the method is.
    if (method < 0 || method > 2)
        return nullptr;
    if (v.bits == 8 && method != 0) {
        // An 8-bit fill is its low byte, as in the nearest method: grey in 24 bits.
        const int32_t grey = int32_t(uint32_t(fill & 0xFF) * 0x010101u);
        // The angle is already reduced and its sign moved into clockwise, so the nested call
        // repeats neither step. A fill of 0x1280 arrives there as 0x808080.
        return Through24(block, [&](const MCImageBlock* rgb) {
            return RotateBlockByAngle(rgb, angle, clockwise ? 0 : 1, method, grey);
        });
    }
    Turn t;
    // Sine, cosine and the sizes stay in single precision; computing them in double could change a
    // truncated size by a pixel.
    const float theta = float(angle / 180.0 * std::numbers::pi);
    t.s = std::sin(theta);
    t.c = std::cos(theta);
    t.clockwise = clockwise;
    const float H = float(v.height), W = float(v.width);
    t.hs = H * t.s;
    t.ws = W * t.s;
    // This is the bounding box of the turned image, rounded to whole pixels. For 100 x 50 at 30
    // degrees, 25 + 86.6 + 0.5 gives a width of 112, and 50 + 43.3 + 0.5 a height of 93.
    const float fw = t.hs + W * t.c + 0.5f;
    const float fh = t.ws + H * t.c + 0.5f;
    // Written as a negation so that NaN fails too.
    if (!(fw >= 1.0f) || !(fh >= 1.0f))
        return nullptr;
    return RotateCore(block, t, uint32_t(fw), uint32_t(fh), method, fill);
}

// ---- MCImage wrappers -------------------------------------------------------------------

bool MCImage::FlipHorizontal()
{
    // The new block is finished before AdoptBlock runs, so the current one stays readable
    // throughout. A null result is handed on as well, and the return value tells whether the image
    // holds a block afterwards.
    AdoptBlock(FlipImageBlockHorizontal(m_pBlock));
    return m_pBlock != nullptr;
}

bool MCImage::FlipVertical()
{
    AdoptBlock(FlipImageBlockVertical(m_pBlock));
    return m_pBlock != nullptr;
}

bool MCImage::Rotate90(int direction)
{
    AdoptBlock(RotateImageBlock90(m_pBlock, direction));
    return m_pBlock != nullptr;
}

bool MCImage::Rotate180()
{
    AdoptBlock(RotateImageBlock180(m_pBlock));
    return m_pBlock != nullptr;
}

// Direction 0 is clockwise here, while Rotate90 takes 1 for clockwise.
bool MCImage::RotateByAngle(double angle, int direction, int method, int32_t fill)
{
    AdoptBlock(RotateBlockByAngle(m_pBlock, angle, direction, method, fill));
    return m_pBlock != nullptr;
}
