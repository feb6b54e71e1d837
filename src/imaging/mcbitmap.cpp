// Display bitmap: window, inversion, palettes and pixel aspect of an image made
// into a packed DIB.
#include "imaging/mcbitmap.h"

#include "imaging/blockaccess.h"
#include "imaging/dibinfo.h"
#include "imaging/mcimage.h"
#include "imaging/palettes.h"
#include "imaging/voiwindow.h"
#include "imaging/windowmap16.h"
#include "platform/memory.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

// The display window of a block: centre c, width w, value range [lo, hi], mapped by the
// display's own rule so that a copied or saved bitmap shows what the screen shows.
struct DisplayWindow {
    int64_t centre = 0, width = 0;
    int64_t low = 0, high = 0;          // outside [low, high] the mapping is flat
    int64_t rangeLo = 0, rangeHi = 0;   // the values the 16-bit table covers
    bool keepColours = false;

    DisplayWindow(int32_t c, int32_t w, int32_t lo, int32_t hi)
        : centre(c), width(w), keepColours(VoiKeepsColours(c, w))
    {
        const int64_t span = std::max<int64_t>(w, 0) + 1;
        low = int64_t(c) - span;
        high = int64_t(c) + span;
        rangeLo = lo;
        rangeHi = hi;
        if (int64_t(hi) - lo + 1 <= 0) {
            rangeLo = low;
            rangeHi = high;
        }
    }

    uint8_t Map(int64_t v, bool invert) const
    {
        const uint8_t m = VoiLinearLevel(v, centre, width);
        return invert ? uint8_t(255 - m) : m;
    }
    // Channels of colour pixels and palettes: as stored under the full-range window.
    uint8_t MapColour(int64_t v, bool invert) const
    {
        const uint8_t m = keepColours ? uint8_t(std::clamp<int64_t>(v, 0, 255)) : VoiLinearLevel(v, centre, width);
        return invert ? uint8_t(255 - m) : m;
    }
};

void FillColourTable(unsigned char* dib, const uint8_t* rgb0)
{
    unsigned char* t = dib + kDibInfoHeaderBytes;
    for (int k = 0; k < 256; ++k) {
        t[4 * k] = rgb0[4 * k + 2];
        t[4 * k + 1] = rgb0[4 * k + 1];
        t[4 * k + 2] = rgb0[4 * k];
        t[4 * k + 3] = rgb0[4 * k + 3];
    }
}

void SelectPalette(unsigned char* dib, int32_t paletteIndex)
{
    uint8_t pal[1024];
    GetDisplayPalette(paletteIndex, pal);
    FillColourTable(dib, pal);   // the fourth bytes of display palettes are 0
}

unsigned char* Bitmap8(const MCImageBlock* block, const MCBlockView& v, const DisplayWindow& win,
                       bool invert, int32_t paletteIndex)
{
    uint8_t lut[256];
    if (MCImage::HasColorPalette8(block)) {
        for (int k = 0; k < 256; ++k)
            lut[k] = uint8_t(k);
    } else {
        for (int k = 0; k < 256; ++k)
            lut[k] = win.Map(k, invert);
    }
    unsigned char* dib = NewDib8(int32_t(v.width), int32_t(v.height));
    if (!dib)
        return nullptr;
    FillColourTable(dib, v.palette);
    if (paletteIndex >= 0)
        SelectPalette(dib, paletteIndex);
    const DibInfo d(dib);
    for (uint64_t y = 0; y < v.height; ++y) {
        const unsigned char* src = v.pixels + y * v.width;
        unsigned char* dst = d.Row(dib, int64_t(v.height - 1 - y));
        for (uint64_t x = 0; x < v.width; ++x)
            dst[x] = lut[src[x]];
    }
    return dib;
}

unsigned char* BitmapPalette16(const MCBlockView& v, const DisplayWindow& win)
{
    unsigned char* dib = NewDib24(int32_t(v.width), int32_t(v.height));
    if (!dib)
        return nullptr;
    uint8_t lut[256];
    for (int k = 0; k < 256; ++k)
        lut[k] = win.MapColour(k, false);
    // Mapped colours of the entries an index can reach; past the count, the last one.
    const uint32_t entries = std::min<uint32_t>(v.paletteEntries, 65536);
    std::vector<uint8_t> bgr;
    try {
        bgr.assign(std::size_t(std::max<uint32_t>(entries, 1)) * 3, 0);
    } catch (const std::bad_alloc&) {
        VLFree(dib);
        return nullptr;
    }
    for (uint32_t k = 0; k < entries; ++k) {
        const unsigned char* e = v.palette + 4ull * k;
        bgr[3 * k] = lut[e[2]];
        bgr[3 * k + 1] = lut[e[1]];
        bgr[3 * k + 2] = lut[e[0]];
    }
    const DibInfo d(dib);
    for (uint64_t y = 0; y < v.height; ++y) {
        unsigned char* dst = d.Row(dib, int64_t(v.height - 1 - y));
        for (uint64_t x = 0; x < v.width; ++x) {
            uint32_t idx = v.Index16(y * v.width + x);
            if (idx >= entries)
                idx = entries ? entries - 1 : 0;
            std::memcpy(dst + 3 * x, &bgr[3 * idx], 3);
        }
    }
    return dib;
}

// *block: the heap block holding the DIB, which starts inside it.
unsigned char* BitmapGray16(const MCBlockView& v, const DisplayWindow& win, bool invert,
                            int32_t paletteIndex, unsigned char** block)
{
    auto f = [&](int64_t value) { return win.Map(std::clamp(value, win.rangeLo, win.rangeHi), invert); };
    // With an even width the rule is the lanes' own, round(255 (v - low) / (high - low)) over
    // low = c - w/2, high = low + w - 1, ties toward the middle grey: the vector lanes compute it.
    // Odd widths put the window's ends between stored values and take the table, as do windows
    // too wide for 16-bit lanes.
    const SimdPath path = ActiveSimdPath();
    WindowKernel16 kernel;
    bool lanes = false;
    if (path != SimdPath::Scalar && win.width >= 2 && win.width % 2 == 0) {
        const int64_t low = win.centre - win.width / 2, high = low + win.width - 1;
        // The words whose mapping is not flat, within those the block can hold.
        const int64_t dmin = v.isSigned ? -32768 : 0, dmax = v.isSigned ? 32767 : 65535;
        const int64_t lo = std::max({win.rangeLo, low, dmin});
        const int64_t hi = std::min({win.rangeHi, high, dmax});
        if (lo > hi) {
            kernel = WindowKernel16::Constant(f(dmin), v.isSigned);
            lanes = true;
        } else {
            lanes = WindowKernel16::Make(low, high, lo, hi, v.isSigned, invert, kernel);
        }
    }
    std::vector<uint8_t> table;
    if (!lanes) {
        // One entry per stored word: the window mapping of the value clamped to the
        // range. Built over the window span only; outside it the mapping saturates.
        try {
            table.resize(65536);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        const int64_t a = std::max(win.rangeLo, win.low), b = std::min(win.rangeHi, win.high);
        if (a > b) {
            // Every value clamps into a part of the range where the mapping is flat.
            std::fill(table.begin(), table.end(), f(win.rangeLo));
        } else {
            FillWordTable16(table.data(), v.isSigned, a, b, f);
        }
    }
    // Every row is written below, in whole vector stores where the rows are aligned.
    unsigned char* dib = NewDib8ForAlignedRows(int32_t(v.width), int32_t(v.height), block);
    if (!dib)
        return nullptr;
    if (paletteIndex >= 0)
        SelectPalette(dib, paletteIndex);
    const DibInfo d(dib);
    if (lanes && v.height > 0) {
        // Bottom-up: the first stored row is the DIB's last.
        MapWindow16(kernel, {v.pixels, v.width, v.height, d.Row(dib, int64_t(v.height - 1)), -int64_t(d.stride)}, path);
        return dib;
    }
    for (uint64_t y = 0; y < v.height; ++y) {
        const unsigned char* src = v.pixels + 2 * y * v.width;
        LookupWords16(src, v.width, table.data(), d.Row(dib, int64_t(v.height - 1 - y)));
    }
    return dib;
}

unsigned char* BitmapRGB(const MCBlockView& v, const DisplayWindow& win, bool invert)
{
    const bool four = v.bits == 32;
    unsigned char* dib = four ? NewDib32(int32_t(v.width), int32_t(v.height))
                              : NewDib24(int32_t(v.width), int32_t(v.height));
    if (!dib)
        return nullptr;
    uint8_t lut[256];
    for (int k = 0; k < 256; ++k)
        lut[k] = win.MapColour(k, invert);
    const unsigned step = four ? 4 : 3;
    const DibInfo d(dib);
    for (uint64_t y = 0; y < v.height; ++y) {
        const unsigned char* src = v.pixels + y * v.width * step;
        unsigned char* dst = d.Row(dib, int64_t(v.height - 1 - y));
        for (uint64_t x = 0; x < v.width; ++x, src += step, dst += step) {
            dst[0] = lut[src[2]];
            dst[1] = lut[src[1]];
            dst[2] = lut[src[0]];
            if (four)
                dst[3] = src[3];   // the fourth channel is shown as stored
        }
    }
    return dib;
}

}  // namespace

MCBitmap::MCBitmap(const MCImage* image, bool invert)
{
    if (!image || !image->GetBlock())
        return;
    const MCImageBlock* block = image->GetBlock();
    const MCBlockView v(block);
    if (v.width > uint32_t(std::numeric_limits<int32_t>::max()) ||
        v.height > uint32_t(std::numeric_limits<int32_t>::max()))
        return;
    const MCImageHeader h = MCImageHeader::Read(block);
    const DisplayWindow win(h.windowCenter, h.windowWidth, h.minimum, h.maximum);
    const int32_t paletteIndex = image->GetPaletteIndex();
    unsigned char* dib = nullptr;
    unsigned char* heapBlock = nullptr;
    switch (v.bits) {
    case 8: dib = Bitmap8(block, v, win, invert, paletteIndex); break;
    case 16:
        dib = image->HasColorPalette() ? BitmapPalette16(v, win)
                                       : BitmapGray16(v, win, invert, paletteIndex, &heapBlock);
        break;
    case 24:
    case 32: dib = BitmapRGB(v, win, invert); break;
    default: return;
    }
    if (!dib)
        return;
    Adopt(dib, heapBlock);

    // Pixel aspect: stretch rows (r > 1) or columns (r < 1), never shrink.
    const double r = h.aspectRatio;
    int64_t w2 = v.width, h2 = v.height;
    if (r > 1.0)
        h2 = int64_t(std::trunc(double(v.height) * r + 0.5));
    else if (r > 0.0 && r < 1.0)
        w2 = int64_t(std::trunc(double(v.width) / r + 0.5));
    if ((w2 != int64_t(v.width) || h2 != int64_t(v.height)) &&
        w2 <= std::numeric_limits<int32_t>::max() && h2 <= std::numeric_limits<int32_t>::max()) {
        // A stretch that cannot be made keeps the unstretched bitmap.
        if (unsigned char* stretched = ResizeDibNearest(m_pDib, int32_t(w2), int32_t(h2)))
            Adopt(stretched);
    }
}

MCBitmap::MCBitmap(const QImage& bitmap)
{
    if (bitmap.isNull())
        return;
    const QImage bgr = bitmap.convertToFormat(QImage::Format_BGR888);
    if (bgr.isNull())
        return;
    unsigned char* dib = NewDib24(bgr.width(), bgr.height());
    if (!dib)
        return;
    const DibInfo d(dib);
    const std::size_t rowBytes = std::size_t(bgr.width()) * 3;
    for (int i = 0; i < bgr.height(); ++i)
        std::memcpy(d.Row(dib, int64_t(bgr.height()) - 1 - i), bgr.constScanLine(i), rowBytes);
    Adopt(dib);
}

MCBitmap::~MCBitmap() { VLFree(m_pBlock ? m_pBlock : m_pDib); }

void MCBitmap::Adopt(unsigned char* dib, unsigned char* block)
{
    if (dib != m_pDib) {
        VLFree(m_pBlock ? m_pBlock : m_pDib);
        m_pDib = dib;
        m_pBlock = block;
    }
    m_nSize = GetDibSize(dib);
}

unsigned char* MCBitmap::GetBits() { return GetDibBits(m_pDib); }

uint32_t MCBitmap::ConvertTo24Bit()
{
    if (!m_pDib)
        return 0;
    unsigned char* r = nullptr;
    switch (GetDibBitCount(m_pDib)) {
    case 4: r = Dib4To24(m_pDib); break;
    case 8: r = Dib8To24(m_pDib); break;
    case 16: r = Dib16To24(m_pDib); break;
    case 24: return m_nSize;
    case 32: r = Dib32To24(m_pDib); break;
    default: return 0;
    }
    if (!r)
        return 0;
    Adopt(r);
    return m_nSize;
}

uint32_t MCBitmap::ConvertTo32Bit()
{
    if (!m_pDib)
        return 0;
    unsigned char* r = nullptr;
    switch (GetDibBitCount(m_pDib)) {
    case 4: r = Dib4To32(m_pDib); break;
    case 8: r = Dib8To32(m_pDib); break;
    case 16: r = Dib16To32(m_pDib); break;
    case 24: r = Dib24To32(m_pDib); break;
    case 32: r = CopyDib32(m_pDib); break;
    default: return 0;
    }
    if (!r)
        return 0;
    Adopt(r);
    return m_nSize;
}

bool MCBitmap::Resize(int32_t width, int32_t height, int32_t method)
{
    unsigned char* r = nullptr;
    switch (method) {
    case 0: r = ResizeDibNearest(m_pDib, width, height); break;
    case 1: r = ResizeDibBilinear(m_pDib, width, height); break;
    case 2: r = ResizeDibBicubic(m_pDib, width, height); break;
    default: break;
    }
    Adopt(r);
    return m_nSize != 0;
}

bool MCBitmap::ResizeCanvas(int32_t width, int32_t height, uint32_t fill)
{
    Adopt(ResizeDibCanvas(m_pDib, width, height, 4, fill));
    return m_nSize != 0;
}
