// Display bitmaps: every stored value goes through one table look-up (two
// with a VOI LUT); the tables are built once per bitmap over the block's value
// range, never per pixel.
#include "frame/render.h"
#include "dicom/dicomfile.h"
#include "frame/cornertext.h"
#include "imaging/mcimage.h"
#include "imaging/palettes.h"
#include "imaging/voiwindow.h"
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Turns stored pixel values into opaque 32-bit screen pixels. MakeDisplayBitmap validates the
// block and picks a path by bit depth; each known depth prepares its tables and then lets FillRows
// visit the pixels. For 16-bit data RenderVOILUT is tried first when asked for, and the window
// path takes over if it returns false. CreateSquareThumbnail scales a local copy, sends it through
// the same display path and repacks the result for the screen depth.
int ClampByte(int64_t v) { return int(std::clamp<int64_t>(v, 0, 255)); }

// The 256-entry window table over 0..255 of 8-bit grey pixels, or of the channels of palette
// and colour pixels, which the full-range window leaves as stored.
void WindowTable8(const MCImageHeader& h, bool invert, uint8_t* table, bool colour = false)
{
    // Inversion comes after this choice, so even colours that are kept as stored are inverted when
    // the caller asks for it.
    const bool keep = colour && VoiKeepsColours(h.windowCenter, h.windowWidth);
    for (int v = 0; v < 256; ++v) {
        const int e = keep ? v : VoiLinearLevel(v, h.windowCenter, h.windowWidth);
        table[v] = uint8_t(invert ? 255 - e : e);
    }
}

// The top byte is fixed at 0xFF, as Format_RGB32 expects: Rgb(1, 2, 3) gives 0xFF010203.
inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b; }

// The display palette of a palette index as 256 screen colours.
void DisplayColors(int32_t paletteIndex, uint32_t* colors)
{
    // 256 entries of four bytes; the fourth byte of each is not used.
    uint8_t rgb0[1024];
    // A negative index falls back to palette 0.
    GetDisplayPalette(paletteIndex < 0 ? 0 : paletteIndex, rgb0);
    for (int i = 0; i < 256; ++i)
        colors[i] = Rgb(rgb0[4 * i], rgb0[4 * i + 1], rgb0[4 * i + 2]);
}

template <class Pixel>
void FillRows(QImage& out, uint32_t width, uint32_t height, Pixel pixel)
{
    // The index handed to pixel() runs over the whole image without row padding, while the output
    // goes through scanLine because QImage sets its own row stride. The base is 64-bit, so width
    // times row cannot wrap in large images.
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.scanLine(int(y)));
        const uint64_t base = uint64_t(y) * width;
        for (uint32_t x = 0; x < width; ++x)
            row[x] = pixel(base + x);
    }
}

inline uint16_t Word(const unsigned char* pixels, uint64_t i)
{
    // memcpy avoids an unaligned 16-bit read. The result is the raw word; callers with signed data
    // cast it to int16_t, so 0xFFFF becomes -1.
    uint16_t v;
    std::memcpy(&v, pixels + 2 * i, 2);
    return v;
}

bool RenderVOILUT(QImage& out, const CDicomFile* header, const MCImageHeader& h, const unsigned char* px,
                  bool invert, uint32_t index, const uint32_t* colors)
{
    // Each false return comes before the first write to the bitmap, so the caller can still draw
    // it with the window instead.
    std::vector<int32_t> lut;
    int32_t first = 0;
    if (!header || !header->GetVOILUT(index, lut, first) || lut.empty())
        return false;
    // The table's own smallest and largest outputs, not its nominal bit depth, are stretched over
    // 0..255.
    const auto [mnIt, mxIt] = std::minmax_element(lut.begin(), lut.end());
    const int64_t lo = *mnIt, hi = *mxIt;
    std::vector<uint32_t> scale;
    try {
        // The span is computed in 64 bits because two int32_t extremes can lie further apart than
        // int32_t holds. It may be huge, hence the catch.
        scale.resize(size_t(hi - lo + 1));
    } catch (...) {
        return false;
    }
    for (int64_t u = lo; u <= hi; ++u) {
        // With outputs 100..300, the value 200 gives 100 / 200 * 255 + 0.5 = 128. A flat table
        // would divide by zero, so its value is clamped directly: 500 shows as 255.
        int e = lo == hi ? ClampByte(u) : ClampByte(int64_t(double(u - lo) / double(hi - lo) * 255 + 0.5));
        if (invert)
            e = 255 - e;
        scale[size_t(u - lo)] = colors[e];
    }
    // The two look-ups folded into one table over the LUT's entries.
    std::vector<uint32_t> shown;
    try {
        shown.resize(lut.size());
    } catch (...) {
        return false;
    }
    for (size_t i = 0; i < lut.size(); ++i)
        shown[i] = scale[size_t(std::clamp<int64_t>(lut[i], lo, hi) - lo)];
    const int64_t last = int64_t(lut.size()) - 1;
    // Signedness is tested once, outside the pixel loop. In both branches the stored value minus
    // first selects the entry, and values outside the table take its nearest end. With first =
    // -1000 and 2000 entries, -1200 uses entry 0 and 1500 uses entry 1999.
    if (h.isSigned)
        FillRows(out, h.width, h.height, [&](uint64_t i) {
            return shown[size_t(std::clamp<int64_t>(int64_t(int16_t(Word(px, i))) - first, 0, last))];
        });
    else
        FillRows(out, h.width, h.height, [&](uint64_t i) {
            return shown[size_t(std::clamp<int64_t>(int64_t(Word(px, i)) - first, 0, last))];
        });
    return true;
}

}  // namespace

// Palette images drawn through the window ignore both invert and the display palette, since their
// colours come from their own table. Grey images use both, and 24- and 32-bit images use invert
// only.
QImage MakeDisplayBitmap(const CDicomFile* header, const MCImage* image, bool invert, bool useVOILUT,
                         uint32_t voiLutIndex)
{
    if (!image || !image->GetBlock() || !image->GetPixels())
        return QImage();
    const MCImageBlock* block = image->GetBlock();
    const MCImageHeader h = MCImageHeader::Read(block);
    // QImage takes int dimensions, so larger values would turn negative in the casts below.
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF)
        return QImage();
    // Never read past the block: the pixel area must hold every row.
    uint32_t need = 0;
    const unsigned bits = h.bitsPerPixel;
    // Other depths skip this test because their pixels are not read; they end in the default case.
    // The sum is 64-bit, so header plus pixels cannot wrap past the check.
    if ((bits == 8 || bits == 16 || bits == 24 || bits == 32)
        && (!ImageBlockPixelBytes(h.width, h.height, bits, need)
            || uint64_t(GetImageBlockHeaderSize(block)) + need > image->GetBlockSize()))
        return QImage();

    QImage out(int(h.width), int(h.height), QImage::Format_RGB32);
    if (out.isNull())
        return QImage();
    const unsigned char* px = image->GetPixels();
    const unsigned char* pal = GetImageBlockPalette(block);
    uint32_t colors[256];
    DisplayColors(image->GetPaletteIndex(), colors);
    uint8_t table8[256];

    switch (bits) {
    case 8:
        if (image->HasColorPalette() && pal) {
            WindowTable8(h, false, table8, true);
            uint32_t own[256];
            // The block's palette holds red, green, blue and an unused byte per entry. Windowing
            // the 256 entries here leaves one look-up per pixel.
            for (int i = 0; i < 256; ++i)
                own[i] = Rgb(table8[pal[4 * i]], table8[pal[4 * i + 1]], table8[pal[4 * i + 2]]);
            FillRows(out, h.width, h.height, [&](uint64_t i) { return own[px[i]]; });
        } else {
            WindowTable8(h, invert, table8);
            uint32_t shown[256];
            // The order is window, inversion, then display palette, so an inverted image runs
            // through the display palette backwards.
            for (int i = 0; i < 256; ++i)
                shown[i] = colors[table8[i]];
            FillRows(out, h.width, h.height, [&](uint64_t i) { return shown[px[i]]; });
        }
        break;
    case 16: {
        if (useVOILUT && RenderVOILUT(out, header, h, px, invert, voiLutIndex, colors))
            break;
        if (MCImage::IsPaletteBlock(block)) {
            WindowTable8(h, false, table8, true);
            // Without a palette the table still gets one black entry, so last is 0 rather than a
            // wrapped -1 and the whole image comes out black.
            const uint32_t n = pal ? h.paletteEntries : 0;
            std::vector<uint32_t> own;
            try {
                own.resize(std::max<uint32_t>(n, 1), Rgb(0, 0, 0));
            } catch (...) {
                return QImage();
            }
            for (uint32_t i = 0; i < n; ++i)
                own[i] = Rgb(table8[pal[4 * i]], table8[pal[4 * i + 1]], table8[pal[4 * i + 2]]);
            // Values past the palette show its last entry.
            const uint32_t last = uint32_t(own.size() - 1);
            FillRows(out, h.width, h.height, [&](uint64_t i) { return own[std::min<uint32_t>(Word(px, i), last)]; });
            break;
        }
        // Raising the maximum to at least the minimum guarantees one entry. For -1000..3000 the
        // table has 4001 entries, and the value 0 sits in slot 1000.
        const int64_t mn = h.minimum, mx = std::max<int64_t>(h.maximum, h.minimum);
        std::vector<uint32_t> range;
        try {
            range.resize(size_t(mx - mn + 1));
        } catch (...) {
            return QImage();
        }
        for (int64_t v = mn; v <= mx; ++v) {
            const int e = VoiLinearLevel(v, h.windowCenter, h.windowWidth);
            range[size_t(v - mn)] = colors[invert ? 255 - e : e];
        }
        int32_t padding = 0;
        // Padding gets level 0 of the display palette even when the image is inverted. This must
        // follow the loop above, which would overwrite it. A padding value outside the range has
        // no slot, and its pixels clamp to an end of the table.
        if (header && header->GetPixelPaddingValue(padding) && padding >= mn && padding <= mx)
            range[size_t(padding - mn)] = colors[0];
        const uint32_t* t = range.data();
        // The block's minimum and maximum set the table size, so pixels beyond them are clamped to
        // stay inside it. The branches differ only in reading the word as signed or unsigned.
        if (h.isSigned) {
            const int32_t lo = int32_t(mn), hi = int32_t(mx);
            FillRows(out, h.width, h.height, [&](uint64_t i) {
                return t[std::clamp<int32_t>(int16_t(Word(px, i)), lo, hi) - lo];
            });
        } else {
            const int32_t lo = int32_t(mn), hi = int32_t(mx);
            FillRows(out, h.width, h.height, [&](uint64_t i) {
                return t[std::clamp<int32_t>(Word(px, i), lo, hi) - lo];
            });
        }
        break;
    }
    case 24:
    case 32: {
        // One table serves the three channels. Pixels are stored red first, and the fourth byte of
        // a 32-bit pixel is skipped.
        WindowTable8(h, invert, table8, true);
        const unsigned step = bits / 8;
        FillRows(out, h.width, h.height, [&](uint64_t i) {
            const unsigned char* p = px + step * i;
            return Rgb(table8[p[0]], table8[p[1]], table8[p[2]]);
        });
        break;
    }
    default:
        // An unknown depth yields an opaque black bitmap of the image's size, not a null one.
        out.fill(0xFF000000u);
        break;
    }
    return out;
}

void DrawImageWithOverlay(QPainter* painter, int32_t displayPosition, const CDicomFile* header,
                          int32_t windowCenter, int32_t windowWidth, int32_t dx, int32_t dy, int32_t dw,
                          int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, const QImage* bitmap,
                          bool showTexts, double zoom)
{
    // Without a usable bitmap the corner texts are not drawn either.
    if (!painter || !bitmap || bitmap->isNull())
        return;
    painter->drawImage(QRect(dx, dy, dw, dh), *bitmap, QRect(sx, sy, sw, sh));
    if (showTexts && header)
        DrawOverlayTexts(painter, displayPosition, header, windowCenter, windowWidth, dx, dy, dw, dh, zoom);
}

// ---- square thumbnails ----------------------------------------------------------------

namespace {

uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b)
{
    // Green keeps only five bits: its top three go into the high byte and the next two into the
    // low byte, leaving bit 5 clear. White therefore packs to 0xFFDF, not 0xFFFF.
    const uint8_t hi = uint8_t((r & 0xF8) + (g >> 5));
    const uint8_t lo = uint8_t((((g & 0xF8) << 3) & 0xFF) + (b >> 3));
    return uint16_t((hi << 8) | lo);
}

uint8_t SystemGrey(uint8_t r, uint8_t g, uint8_t b)
{
    // The weights add up to 1, so the level runs from 0 to 14. Mid grey 128 gives 128.5 * 14 / 255
    // = 7 and returns index 240, while white reaches 14 and returns 255.
    const int level = int((0.29 * r + 0.59 * g + 0.12 * b + 0.5) * 14 / 255);
    if (level <= 0)
        return 0;
    if (level >= 14)
        return 255;
    return uint8_t(level + 233);
}

}  // namespace

bool CreateSquareThumbnail(QImage& bitmap, const CDicomFile* header, const MCImage* image, int32_t size,
                           int screenDepth)
{
    if (!bitmap.isNull())
        bitmap.fill(0);
    if (!image || size <= 0)
        return false;
    // Scaling and conversion work on this local object. An image that already has the target size
    // skips both and keeps its depth.
    MCImage copy(*image);
    const uint32_t w = copy.GetWidth(), h = copy.GetHeight();
    if (w == 0 || h == 0)
        return false;
    const uint32_t target = uint32_t(size);
    if (w != target || h != target) {
        if (w == h) {
            if (!copy.Resize(size, size, 0) || copy.ConvertTo24Bit() == 0)
                return false;
        } else {
            // The longer side takes the full size and the other is rounded: 400 x 200 at size 100
            // becomes 100 x 50. At 1000 x 2 the short side rounds to 0 and the call fails.
            const double r = double(w) / double(h);
            const int32_t nw = r > 1 ? size : int32_t(size * r + 0.5);
            const int32_t nh = r > 1 ? int32_t(size / r + 0.5) : size;
            if (nw <= 0 || nh <= 0 || !copy.Resize(nw, nh, 0)
                || !copy.ResizeCanvas(size, size, 4, int32_t(0xFF000000u)) || copy.ConvertTo24Bit() == 0)
                return false;
        }
    }
    const bool invert = header && header->IsMonochrome1();
    const QImage shown = MakeDisplayBitmap(header, &copy, invert, false, 0);
    // Only a bitmap of exactly the thumbnail's size is copied.
    if (shown.isNull() || shown.width() != size || shown.height() != size)
        return false;

    QImage::Format format;
    switch (screenDepth) {
    case 32: format = QImage::Format_RGB32; break;
    case 24: format = QImage::Format_BGR888; break;
    case 16: format = QImage::Format_RGB16; break;
    case 8: format = QImage::Format_Indexed8; break;
    // Reached only after the display path has succeeded; bitmap then receives no new pixels.
    default: return true;
    }
    QImage out(size, size, format);
    if (out.isNull())
        return false;
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> table(256, qRgb(0, 0, 0));
        table[255] = qRgb(255, 255, 255);
        // These slots must match what SystemGrey returns. Level 7, for example, is grey 127 in
        // slot 240; slots it does not use stay black.
        for (int l = 1; l <= 13; ++l) {
            const int g = l * 255 / 14;
            table[l + 233] = qRgb(g, g, g);
        }
        out.setColorTable(table);
    }
    for (int y = 0; y < size; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(shown.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < size; ++x) {
            const uint8_t r = uint8_t(in[x] >> 16), g = uint8_t(in[x] >> 8), b = uint8_t(in[x]);
            switch (screenDepth) {
            case 32: reinterpret_cast<uint32_t*>(o)[x] = 0xFF000000u | (in[x] & 0xFFFFFF); break;
            case 24: o[3 * x] = b; o[3 * x + 1] = g; o[3 * x + 2] = r; break;
            case 16: reinterpret_cast<uint16_t*>(o)[x] = Pack565(r, g, b); break;
            default: o[x] = SystemGrey(r, g, b); break;
            }
        }
    }
    // The result is assigned only once it is complete, so a failure does not hand out a
    // half-filled thumbnail.
    bitmap = out;
    return true;
}
