// Crop, resize (nearest, bilinear, cubic B-spline) and canvas size of image blocks.
#include "imaging/geometry_p.h"
#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace geom {

// Crops, rescales and re-canvases image blocks whose pixel rows follow each other without padding,
// building a new block and only reading the source. NewLikeBlock prepares the result with the
// source's depth, palette, kind and window; the operation then writes the pixels, and
// UpdateImageBlockRange runs last, once they are all in place. Filtered resizing takes 8-bit greys
// through a 24-bit copy and leaves blocks picked out by its palette tests to the nearest-neighbour
// path, which copies indexes instead of mixing them. The MCImage methods at the end run these
// functions on m_pBlock and pass the result, null on failure, to AdoptBlock.
MCImageBlock* NewLikeBlock(const MCImageBlock* src, uint32_t w, uint32_t h)
{
    const MCImageHeader s = MCImageHeader::Read(src);
    MCImageBlock* b = nullptr;
    switch (s.bitsPerPixel) {
    case 8:
        b = NewGray8Block(w, h);
        // The 8-bit palette has a fixed size of 256 entries of 4 bytes, whatever the entry count
        // in the header says.
        if (b)
            std::memcpy(BlockBytes(b) + kImageBlockHeaderBytes, GetImageBlockPalette(src), 1024);
        break;
    case 16:
        // A 16-bit block may carry a palette of variable length between header and pixels.
        // NewGray16Block is used only when there is none; otherwise the block is allocated here
        // with room for the table.
        if (s.paletteEntries == 0) {
            b = NewGray16Block(w, h, 0);
        } else {
            uint32_t pixelBytes = 0;
            // The pixel size has to be established before anything is allocated, so this exit has
            // nothing to free.
            if (!ImageBlockPixelBytes(w, h, 16, pixelBytes))
                return nullptr;
            const uint64_t paletteBytes = 4ull * s.paletteEntries;
            b = AllocImageBlock(kImageBlockHeaderBytes + paletteBytes, pixelBytes);
            if (!b)
                return nullptr;
            // The header is written before the palette is copied; the fields it leaves at their
            // defaults are filled in by the shared code after the switch.
            MCImageHeader n;
            n.width = w;
            n.height = h;
            n.bitsPerPixel = 16;
            n.pixelBytes = pixelBytes;
            n.Write(b);
            std::memcpy(BlockBytes(b) + kImageBlockHeaderBytes, GetImageBlockPalette(src),
                        std::size_t(paletteBytes));
        }
        break;
    case 24: b = NewRGB24Block(w, h); break;
    case 32: b = NewRGB32Block(w, h); break;
    default: return nullptr;
    }
    if (!b)
        return nullptr;
    using namespace MCBlockOffset;
    // These fields are set for every depth, after allocation, and so replace whatever the
    // allocating branch put there.
    SetBlockField<int32_t>(b, Kind, s.kind);
    SetBlockField<uint32_t>(b, PaletteEntries, s.paletteEntries);
    SetBlockField<int32_t>(b, WindowCenter, s.windowCenter);
    SetBlockField<int32_t>(b, WindowWidth, s.windowWidth);
    // The sign and inversion flags are carried over only for 16-bit blocks and cleared for the
    // rest. The aspect ratio needs a 16-bit block with a palette as well.
    const bool deep = s.bitsPerPixel == 16;
    SetBlockField<uint8_t>(b, Signed, deep ? s.isSigned : 0);
    SetBlockField<uint8_t>(b, Monochrome1, deep ? s.monochrome1 : 0);
    SetBlockField<double>(b, AspectRatio, deep && s.paletteEntries ? s.aspectRatio : 0.0);
    return b;
}

}  // namespace geom

using namespace geom;

// ---- crop ------------------------------------------------------------------------

MCImageBlock* CropImageBlock(const MCImageBlock* block, int32_t left, int32_t top, int32_t width,
                             int32_t height)
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return nullptr;
    // The corner must lie inside the image; the far edges are cut to it.
    if (left < 0 || top < 0 || uint32_t(left) >= v.width || uint32_t(top) >= v.height || width <= 0 ||
        height <= 0)
        return nullptr;
    uint32_t w = uint32_t(width), h = uint32_t(height);
    // The sum is formed in 64 bits so that a large width cannot wrap. In an image 100 wide, left =
    // 90 and width = 20 leave w = 10. The corner test above guarantees that at least one column
    // and one row remain.
    if (uint64_t(left) + w > v.width)
        w = v.width - uint32_t(left);
    if (uint64_t(top) + h > v.height)
        h = v.height - uint32_t(top);
    MCImageBlock* r = NewLikeBlock(block, w, h);
    if (!r)
        return nullptr;
    const unsigned bpp = v.bits / 8;
    unsigned char* out = GetImageBlockPixels(r);
    // Output rows are w pixels apart and source rows v.width pixels apart, so each row is copied
    // by itself.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(out + uint64_t(y) * w * bpp,
                    v.pixels + ((uint64_t(top) + y) * v.width + uint32_t(left)) * bpp,
                    std::size_t(w) * bpp);
    // The stored range has to describe the cropped pixels, which may span less than the source
    // did.
    UpdateImageBlockRange(r);
    return r;
}

// ---- nearest neighbour ---------------------------------------------------------------

static std::vector<uint32_t> NearestIndexes(uint32_t from, uint32_t to)
{
    // Gives the source index for each output index, rounded to the nearest and capped at the last
    // one. Shrinking 5 to 2 has a ratio of 2.5, giving 0 and 3. The source size must not be zero,
    // or from - 1 would wrap around; callers check this first.
    std::vector<uint32_t> idx(to);
    const double ratio = double(from) / double(to);
    for (uint32_t i = 0; i < to; ++i) {
        uint64_t s = uint64_t(double(i) * ratio + 0.5);
        idx[i] = uint32_t(std::min<uint64_t>(s, from - 1));
    }
    return idx;
}

MCImageBlock* ResizeImageBlockNearest(const MCImageBlock* block, int32_t width, int32_t height)
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits) || width <= 0 || height <= 0 || !v.width || !v.height)
        return nullptr;
    MCImageBlock* r = NewLikeBlock(block, uint32_t(width), uint32_t(height));
    if (!r)
        return nullptr;
    // Both index tables are built once, so the inner loops only look positions up.
    const std::vector<uint32_t> rows = NearestIndexes(v.height, uint32_t(height));
    const std::vector<uint32_t> cols = NearestIndexes(v.width, uint32_t(width));
    const unsigned bpp = v.bits / 8;
    unsigned char* out = GetImageBlockPixels(r);
    for (uint32_t i = 0; i < uint32_t(height); ++i) {
        const unsigned char* srow = v.pixels + uint64_t(rows[i]) * v.width * bpp;
        unsigned char* drow = out + uint64_t(i) * uint32_t(width) * bpp;
        switch (bpp) {
        case 1:
            // Single bytes are assigned directly; wider pixels are copied whole, so 16-bit values
            // and palette indexes arrive unchanged.
            for (uint32_t j = 0; j < uint32_t(width); ++j)
                drow[j] = srow[cols[j]];
            break;
        default:
            for (uint32_t j = 0; j < uint32_t(width); ++j)
                std::memcpy(drow + j * bpp, srow + uint64_t(cols[j]) * bpp, bpp);
            break;
        }
    }
    UpdateImageBlockRange(r);
    return r;
}

// ---- bilinear and bicubic --------------------------------------------------------------

namespace {

// Source sample positions of one axis: x = j x ratio, no half-pixel offset.
struct LinearTap {
    // The two source samples to blend; f is the weight of i1, and i0 gets 1 - f.
    uint32_t i0, i1;
    double f;
};

std::vector<LinearTap> LinearTaps(uint32_t from, uint32_t to)
{
    std::vector<LinearTap> taps(to);
    const double ratio = double(from) / double(to);
    for (uint32_t j = 0; j < to; ++j) {
        const double x = double(j) * ratio;
        const uint32_t x0 = uint32_t(x);
        // At the far edge both taps fall on the last sample. Shrinking 3 to 2 has a ratio of 1.5,
        // so j = 1 gives x = 1.5 and the taps 1 and 2 with f = 0.5.
        taps[j] = {x0, std::min(x0 + 1, from - 1), x - double(x0)};
    }
    return taps;
}

// One output position's place in the source, with its four weights. Taps may lie outside the
// source, so BicubicRows has to limit them before reading.
struct CubicTap {
    int64_t base;      // trunc(position)
    double w[4];       // weights of taps base - 1 .. base + 2
};

// Weights of the column taps use m - f, those of the row taps f - k.
std::vector<CubicTap> CubicTaps(uint32_t from, uint32_t to, bool rowAxis)
{
    std::vector<CubicTap> taps(to);
    const double ratio = double(from) / double(to);
    for (uint32_t j = 0; j < to; ++j) {
        const double x = double(j) * ratio;
        const int64_t b = int64_t(x);
        const double f = x - double(b);
        taps[j].base = b;
        // Weights are worked out once per row or column rather than per pixel; index m + 1 maps
        // taps -1..2 to slots 0..3.
        for (int m = -1; m <= 2; ++m)
            taps[j].w[m + 1] = rowAxis ? CubicBSplineWeight(f - m) : CubicBSplineWeight(m - f);
    }
    return taps;
}

// Channel readers over a source of 16, 24 or 32 bits.
struct Channels {
    // A reference, not a copy: the view must outlive this reader.
    const MCBlockView& v;
    unsigned n;   // channels: 1 for 16 bits, 3 or 4 for colour
    double Get(uint64_t pixel, unsigned c) const
    {
        if (v.bits == 16)
            return double(v.Sample16(pixel));
        return double(v.pixels[pixel * n + c]);
    }
};

// Counterpart of Channels::Get for writing. The cast to 16 bits keeps the low bits, so a signed -1
// is stored as 0xFFFF. The caller has to bring the value into range first.
void PutChannel(unsigned char* out, uint64_t pixel, unsigned n, unsigned bits, unsigned c, int64_t value)
{
    if (bits == 16)
        Store16(out, pixel, uint16_t(value));
    else
        out[pixel * n + c] = uint8_t(value);
}

MCImageBlock* BilinearCore(const MCImageBlock* block, uint32_t w, uint32_t h)
{
    const MCBlockView v(block);
    MCImageBlock* r = NewLikeBlock(block, w, h);
    if (!r)
        return nullptr;
    const unsigned n = v.bits == 16 ? 1 : v.bits / 8;
    // 16-bit results are held to the source block's own minimum and maximum, colour channels to
    // 0..255.
    const int64_t lo = v.bits == 16 ? BlockMinimum(block) : 0;
    const int64_t hi = v.bits == 16 ? BlockMaximum(block) : 255;
    const std::vector<LinearTap> cx = LinearTaps(v.width, w);
    const std::vector<LinearTap> cy = LinearTaps(v.height, h);
    const Channels src{v, n};
    unsigned char* out = GetImageBlockPixels(r);
    for (uint32_t i = 0; i < h; ++i) {
        const LinearTap& ty = cy[i];
        // Row starts are counted in pixels, not bytes; Get and PutChannel scale them by the sample
        // size.
        const uint64_t r0 = uint64_t(ty.i0) * v.width, r1 = uint64_t(ty.i1) * v.width;
        for (uint32_t j = 0; j < w; ++j) {
            const LinearTap& tx = cx[j];
            const double fx = tx.f, fy = ty.f;
            for (unsigned c = 0; c < n; ++c) {
                const double s = src.Get(r0 + tx.i0, c) * (1 - fx) * (1 - fy) +
                                 src.Get(r0 + tx.i1, c) * fx * (1 - fy) +
                                 src.Get(r1 + tx.i0, c) * (1 - fx) * fy + src.Get(r1 + tx.i1, c) * fx * fy;
                // The conversion drops the fraction towards zero, so 15.5 becomes 15 and a signed
                // -1.5 becomes -1.
                const int64_t value = std::clamp<int64_t>(int64_t(s), lo, hi);
                PutChannel(out, uint64_t(i) * w + j, n, v.bits, c, value);
            }
        }
    }
    UpdateImageBlockRange(r);
    return r;
}

// One tap of a 16-bit (value by the signed flag) or 8-bit-channel source.
template <unsigned Bits, bool Signed>
inline double Tap(const unsigned char* px, uint64_t p, unsigned c)
{
    if constexpr (Bits == 16) {
        if constexpr (Signed) {
            int16_t v;
            std::memcpy(&v, px + 2 * p, 2);
            return double(v);
        } else {
            uint16_t v;
            std::memcpy(&v, px + 2 * p, 2);
            return double(v);
        }
    } else {
        return double(px[p * (Bits / 8) + c]);
    }
}

// Filters the whole output from precomputed taps. For each pixel it sums up to 4 x 4 source
// samples per channel, then limits and truncates the sum. Bits and Signed must match the block
// behind v, because Tap reads the memory according to them.
template <unsigned Bits, bool Signed>
void BicubicRows(const MCBlockView& v, const MCImageBlock* block, unsigned char* out, uint32_t w, uint32_t h)
{
    constexpr unsigned n = Bits == 16 ? 1 : Bits / 8;
    // 16-bit palette indexes are filtered like values with only an upper bound.
    const bool indexes = Bits == 16 && (v.kind == MCImageKindPalette8 || v.kind == MCImageKindPalette16) &&
                         v.paletteEntries > 0;
    const double lo = Bits == 16 ? BlockMinimum(block) : 0;
    const double hi = Bits == 16 ? BlockMaximum(block) : 255;
    const std::vector<CubicTap> cx = CubicTaps(v.width, w, false);
    const std::vector<CubicTap> cy = CubicTaps(v.height, h, true);
    const int64_t W = v.width, H = v.height;
    // Taps outside the source are left out; the remaining weights are not renormalised.
    auto inside = [](int64_t base, int64_t size, int& first, int& last) {
        // Limits the tap numbers so that base + tap stays within 0..size - 1. With size 5, base 0
        // leaves taps 0..2 and base 4 leaves -1..0.
        first = int(std::max<int64_t>(-1, -base));
        last = int(std::min<int64_t>(2, size - 1 - base));
    };
    // The column limits are the same for every row, so they are found once ahead of the loop.
    std::vector<int> mFirst(w), mLast(w);
    for (uint32_t j = 0; j < w; ++j)
        inside(cx[j].base, W, mFirst[j], mLast[j]);
    const unsigned char* px = v.pixels;
    for (uint32_t i = 0; i < h; ++i) {
        const CubicTap& ty = cy[i];
        int kFirst, kLast;
        inside(ty.base, H, kFirst, kLast);
        for (uint32_t j = 0; j < w; ++j) {
            const CubicTap& tx = cx[j];
            double sum[n] = {};
            for (int k = kFirst; k <= kLast; ++k) {
                const double wy = ty.w[k + 1];
                // The limits keep both sums non-negative, which makes the conversions to unsigned
                // valid.
                const uint64_t rowStart = uint64_t(ty.base + k) * v.width;
                for (int m = mFirst[j]; m <= mLast[j]; ++m) {
                    const double wx = tx.w[m + 1];
                    const uint64_t p = rowStart + uint64_t(tx.base + m);
                    for (unsigned c = 0; c < n; ++c)
                        sum[c] += Tap<Bits, Signed>(px, p, c) * wx * wy;
                }
            }
            const uint64_t d = uint64_t(i) * w + j;
            for (unsigned c = 0; c < n; ++c) {
                int64_t value;
                if (indexes) {
                    value = int64_t(sum[c]);
                    // An index at or past the palette's end is moved to its last entry: with 200
                    // entries, 200 becomes 199.
                    if (value >= int64_t(v.paletteEntries))
                        value = int64_t(v.paletteEntries) - 1;
                } else {
                    value = int64_t(std::clamp(sum[c], lo, hi));
                }
                PutChannel(out, d, n, Bits, c, value);
            }
        }
    }
}

MCImageBlock* BicubicCore(const MCImageBlock* block, uint32_t w, uint32_t h)
{
    const MCBlockView v(block);
    MCImageBlock* r = NewLikeBlock(block, w, h);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    // Turns the block's depth and sign into template arguments. Whatever is not 16 or 24 bits is
    // read as 4 bytes per pixel, so 8-bit blocks must be converted before they get here, as
    // ResizeBlockBicubic does.
    switch (v.bits) {
    case 16:
        if (v.isSigned)
            BicubicRows<16, true>(v, block, out, w, h);
        else
            BicubicRows<16, false>(v, block, out, w, h);
        break;
    case 24: BicubicRows<24, false>(v, block, out, w, h); break;
    default: BicubicRows<32, false>(v, block, out, w, h); break;
    }
    UpdateImageBlockRange(r);
    return r;
}

// The check for empty sources matters to the tap builders and NearestIndexes, which subtract 1
// from the source size.
bool ResizeArgsOk(const MCBlockView& v, const MCImageBlock* block, int32_t width, int32_t height)
{
    return block && KnownDepth(v.bits) && width > 0 && height > 0 && v.width && v.height;
}

// The 8-bit grey path keeps the source's window on its grey result.
MCImageBlock* GreyThrough24(const MCImageBlock* block, uint32_t w, uint32_t h,
                            MCImageBlock* (*core)(const MCImageBlock*, uint32_t, uint32_t))
{
    // The core sees only the 24-bit version of the block, with the target size captured by the
    // lambda; the window is then read from the original block, not from that version.
    MCImageBlock* r = Through24(block, [&](const MCImageBlock* rgb) { return core(rgb, w, h); });
    if (r) {
        using namespace MCBlockOffset;
        SetBlockField<int32_t>(r, WindowCenter, GetBlockField<int32_t>(block, WindowCenter));
        SetBlockField<int32_t>(r, WindowWidth, GetBlockField<int32_t>(block, WindowWidth));
    }
    return r;
}

}  // namespace

MCImageBlock* MCImage::ResizeBlockBilinear(const MCImageBlock* block, int32_t width, int32_t height)
{
    const MCBlockView v(block);
    if (!ResizeArgsOk(v, block, width, height))
        return nullptr;
    // Blending two palette indexes could yield an entry with an unrelated colour, so these blocks
    // are resampled by copying indexes.
    if (IsPaletteBlock(block))
        return ResizeImageBlockNearest(block, width, height);
    if (v.bits == 8)
        return GreyThrough24(block, uint32_t(width), uint32_t(height), BilinearCore);
    return BilinearCore(block, uint32_t(width), uint32_t(height));
}

MCImageBlock* MCImage::ResizeBlockBicubic(const MCImageBlock* block, int32_t width, int32_t height)
{
    const MCBlockView v(block);
    if (!ResizeArgsOk(v, block, width, height))
        return nullptr;
    // The test differs from the bilinear one: BicubicRows has a branch of its own for 16-bit
    // palette indexes, which caps them at the palette's end.
    if (HasColorPalette8(block))
        return ResizeImageBlockNearest(block, width, height);
    if (v.bits == 8)
        return GreyThrough24(block, uint32_t(width), uint32_t(height), BicubicCore);
    return BicubicCore(block, uint32_t(width), uint32_t(height));
}

// ---- canvas ---------------------------------------------------------------------------

namespace {

// Offsets of one axis for position 0 (left/top), 1 (centre/middle), 2 (right/bottom).
void CanvasAxis(unsigned position, int64_t newSize, int64_t srcSize, int64_t& dst, int64_t& src)
{
    // Growing moves the destination and shrinking moves the source, so one offset stays 0.
    // Position 1 halves the difference rounding down: 4 to 9 gives dst = 2, and 9 to 4 gives src =
    // 2.
    const int64_t d = newSize - srcSize;
    dst = src = 0;
    if (position == 1) {
        if (d >= 0)
            dst = d / 2;
        else
            src = (-d) / 2;
    } else if (position == 2) {
        if (d >= 0)
            dst = d;
        else
            src = -d;
    }
}

}  // namespace

MCImageBlock* ResizeImageBlockCanvas(const MCImageBlock* block, int32_t width, int32_t height,
                                     int32_t anchor, int32_t fill)
{
    const MCBlockView v(block);
    if (!block || !KnownDepth(v.bits))
        return nullptr;
    // An anchor outside 0..8, negatives included through the unsigned cast, yields a plain copy.
    // This comes before the size test, so width and height do not matter in that case.
    if (uint32_t(anchor) > 8)
        return CopyImageBlock(block);
    if (width <= 0 || height <= 0)
        return nullptr;
    MCImageBlock* r = NewLikeBlock(block, uint32_t(width), uint32_t(height));
    if (!r)
        return nullptr;
    const unsigned bpp = v.bits / 8;
    unsigned char* out = GetImageBlockPixels(r);
    const uint64_t total = uint64_t(uint32_t(width)) * uint32_t(height);
    const Fill f(fill);
    // For 8-bit and 16-bit blocks any non-zero fill is painted; for colour blocks the first three
    // bytes decide, and the fourth alone does not trigger painting.
    const bool paint = bpp <= 2 ? fill != 0 : (f.bytes[0] | f.bytes[1] | f.bytes[2]) != 0;
    if (paint) {
        // Painting covers the whole canvas, including the part the picture overwrites afterwards,
        // so it has to come before the row copy.
        if (bpp == 1) {
            std::memset(out, f.bytes[0], std::size_t(total));
        } else {
            for (uint64_t i = 0; i < total; ++i)
                f.Put(out + i * bpp, v.bits);
        }
    }
    int64_t dx, sx, dy, sy;
    // Anchor 7 splits into column 1 and row 2: centred at the bottom.
    CanvasAxis(uint32_t(anchor) % 3, width, v.width, dx, sx);
    CanvasAxis(uint32_t(anchor) / 3, height, v.height, dy, sy);
    // Only the overlap is copied, the smaller size on each axis. Together with the offsets, this
    // keeps both the reads and the writes inside their blocks.
    const uint64_t cols = std::min<uint64_t>(uint32_t(width), v.width);
    const uint64_t rows = std::min<uint64_t>(uint32_t(height), v.height);
    for (uint64_t y = 0; y < rows; ++y)
        std::memcpy(out + ((uint64_t(dy) + y) * uint32_t(width) + uint64_t(dx)) * bpp,
                    v.pixels + ((uint64_t(sy) + y) * v.width + uint64_t(sx)) * bpp,
                    std::size_t(cols * bpp));
    UpdateImageBlockRange(r);
    return r;
}

// ---- MCImage wrappers ---------------------------------------------------------------------

bool MCImage::Crop(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Sizes beyond the 32-bit range are cut to the image by the worker anyway.
    auto span = [](int32_t from, int32_t to) {
        // Both edges are inclusive, so 10 to 19 spans 10 pixels. The difference is taken in 64
        // bits because two extreme 32-bit edges would overflow. Reversed edges give 0, which
        // CropImageBlock refuses.
        return int32_t(std::clamp<int64_t>(int64_t(to) - from + 1, 0, INT32_MAX));
    };
    // CropImageBlock finishes reading m_pBlock before AdoptBlock receives the new block.
    AdoptBlock(CropImageBlock(m_pBlock, left, top, span(left, right), span(top, bottom)));
    return m_pBlock != nullptr;
}

bool MCImage::Resize(int32_t width, int32_t height, int method)
{
    MCImageBlock* r = nullptr;
    switch (method) {
    case 0: r = ResizeImageBlockNearest(m_pBlock, width, height); break;
    case 1: r = ResizeBlockBilinear(m_pBlock, width, height); break;
    case 2: r = ResizeBlockBicubic(m_pBlock, width, height); break;
    // An unknown method leaves r null, so it is handled just like a resize that failed.
    default: break;
    }
    AdoptBlock(r);
    return m_pBlock != nullptr;
}

bool MCImage::ResizeCanvas(int32_t width, int32_t height, int32_t anchor, int32_t fill)
{
    // The return value is taken from m_pBlock after AdoptBlock has run, as in Crop and Resize.
    AdoptBlock(ResizeImageBlockCanvas(m_pBlock, width, height, anchor, fill));
    return m_pBlock != nullptr;
}
