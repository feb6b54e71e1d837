// Display bitmap: window rule, inversion, palettes, pixel aspect, conversions,
// and the bitmaps read back as BMP files.
#include "dibtest.h"
#include "imagetest.h"

#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "imaging/palettes.h"
#include "support/testsupport.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace dibtest;
using namespace imgtest;

namespace {

std::vector<uint8_t> Rgb(int palette, int k)
{
    const uint8_t* e = g_BuiltinPalettes[std::size_t(palette)].data() + 4 * k;
    return {e[0], e[1], e[2]};
}

// The 8-bit index each of the given 16-bit values maps to.
std::vector<int> Map16(const std::vector<int32_t>& values, int32_t mn, int32_t mx, int32_t c,
                       int32_t w, bool invert = false, bool isSigned = false)
{
    MCImage img = Gray16(uint32_t(values.size()), 1, values, isSigned, c, w);
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::Minimum, mn);
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::Maximum, mx);
    MCBitmap bmp(&img, invert);
    std::vector<int> out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back(bmp.GetDib() ? Index8(bmp.GetDib(), int(i), 0) : -1);
    return out;
}

}  // namespace

TEST(BuiltinPalettes, SpotEntries)
{
    EXPECT_EQ(Rgb(8, 1), (std::vector<uint8_t>{1, 0, 0}));       // Hotiron
    EXPECT_EQ(Rgb(8, 129), (std::vector<uint8_t>{255, 2, 0}));
    EXPECT_EQ(Rgb(4, 1), (std::vector<uint8_t>{32, 197, 255}));  // Flow
    EXPECT_EQ(Rgb(4, 4), (std::vector<uint8_t>{31, 188, 255}));
    EXPECT_EQ(Rgb(7, 16), (std::vector<uint8_t>{175, 0, 255}));  // Grayrain
    EXPECT_EQ(Rgb(7, 17), (std::vector<uint8_t>{17, 17, 17}));
    EXPECT_EQ(Rgb(0, 77), (std::vector<uint8_t>{77, 77, 77}));
    EXPECT_EQ(Rgb(1, 100), (std::vector<uint8_t>{255, 45, 0}));  // Blackbody
    EXPECT_EQ(Rgb(3, 51), (std::vector<uint8_t>{0, 0, 0}));      // Fiveramp
    EXPECT_EQ(Rgb(3, 255), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(Rgb(5, 15), (std::vector<uint8_t>{0, 31, 31}));    // Fusion16
    EXPECT_EQ(Rgb(5, 16), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(Rgb(5, 152), (std::vector<uint8_t>{101, 33, 68}));
    EXPECT_EQ(Rgb(6, 63), (std::vector<uint8_t>{0, 127, 126}));  // GE_color
    EXPECT_EQ(Rgb(6, 127), (std::vector<uint8_t>{127, 0, 255}));
    EXPECT_EQ(Rgb(6, 200), (std::vector<uint8_t>{255, 145, 35}));
    EXPECT_EQ(Rgb(10, 0), (std::vector<uint8_t>{255, 0, 255}));  // Spectrum
    EXPECT_EQ(Rgb(10, 153), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(Rgb(11, 186), (std::vector<uint8_t>{255, 146, 0}));  // Slope
    EXPECT_EQ(Rgb(11, 90), (std::vector<uint8_t>{0, 255, 146}));
    EXPECT_EQ(Rgb(11, 0), (std::vector<uint8_t>{0, 0, 8}));
    EXPECT_EQ(Rgb(11, 255), (std::vector<uint8_t>{255, 0, 0}));
    // Piecewise palettes hit their control points and round falling segments up.
    EXPECT_EQ(Rgb(2, 0), (std::vector<uint8_t>{72, 192, 0}));     // Cardiac
    EXPECT_EQ(Rgb(2, 255), (std::vector<uint8_t>{71, 191, 0}));
    EXPECT_EQ(Rgb(2, 1)[0], 71);                                  // 72 + trunc(-27/16)
    EXPECT_EQ(Rgb(9, 15), (std::vector<uint8_t>{85, 0, 170}));   // NIH
    EXPECT_EQ(Rgb(9, 255), (std::vector<uint8_t>{171, 0, 0}));
    for (const MCPalette& p : g_BuiltinPalettes)
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(p[std::size_t(4 * k + 3)], 0);
    EXPECT_STREQ(g_BuiltinPaletteNames[6], "GE_color");
}

TEST(DisplayBitmap, WindowRule)
{
    // 8-bit grey, 128/256: the linear VOI function is the identity; inverted 0->255.
    MCImage g8(nullptr, 4, 1, 8, false, 128, 256);
    const uint8_t px[] = {0, 1, 2, 255};
    std::memcpy(g8.GetPixels(), px, 4);
    MCBitmap a(&g8, false);
    ASSERT_TRUE(a.GetDib());
    EXPECT_EQ((std::vector<int>{Index8(a.GetDib(), 0, 0), Index8(a.GetDib(), 1, 0),
                                Index8(a.GetDib(), 2, 0), Index8(a.GetDib(), 3, 0)}),
              (std::vector<int>{0, 1, 2, 255}));
    MCBitmap inv(&g8, true);
    EXPECT_EQ(Index8(inv.GetDib(), 0, 0), 255);

    // ((v - 39.5) / 79 + 0.5) * 255 rounded: 0 is black, 1 gives 3, 80 and above white.
    EXPECT_EQ(Map16({1, 40, 80, 81, 1000, 0}, 0, 1000, 40, 80),
              (std::vector<int>{3, 129, 255, 255, 255, 0}));
    EXPECT_EQ(Map16({1, 40, 80}, 0, 1000, 40, 80, true), (std::vector<int>{252, 126, 0}));
    // Width 0 splits after the centre, width 1 at c - 1/2; 2 and 3 ramp over two and three values.
    const std::vector<int> narrow[] = {{0, 0, 255, 255}, {0, 255, 255, 255}, {0, 255, 255, 255}, {64, 191, 255, 255}};
    for (int32_t w = 0; w <= 3; ++w)
        EXPECT_EQ(Map16({499, 500, 501, 502}, 0, 1000, 500, w), narrow[w]) << w;
    // A centre far above the maximum: all black.
    EXPECT_EQ(Map16({255, 254, 0}, 0, 255, 1000, 10), (std::vector<int>{0, 0, 0}));
    // Pixels outside [minimum, maximum] are clamped into it first.
    EXPECT_EQ(Map16({3000}, 0, 1000, 2000, 100), (std::vector<int>{0}));
    // Maximum below minimum: no range to clamp into, the window alone.
    EXPECT_EQ(Map16({1, 40, 80, 600}, 500, 100, 40, 80), (std::vector<int>{3, 129, 255, 255}));
    // Signed values.
    EXPECT_EQ(Map16({-1000, -500, 0}, -1000, 0, -500, 1000, false, true),
              (std::vector<int>{0, 128, 255}));

    // 24-bit, 128/256: each channel as stored, inverted as 255 - v.
    MCImage rgb = Rgb24(1, 1, {100, 0, 255});
    MCBitmap c(&rgb, false);
    EXPECT_EQ(Bgr(c.GetDib(), 0, 0), (std::vector<uint8_t>{255, 0, 100}));
    MCBitmap ci(&rgb, true);
    EXPECT_EQ(Bgr(ci.GetDib(), 0, 0), (std::vector<uint8_t>{0, 255, 155}));
    // 32-bit: the fourth byte unwindowed and uninverted.
    MCImage rgba = Rgb32(1, 1, {100, 0, 255, 42});
    MCBitmap d(&rgba, true);
    EXPECT_EQ(BitmapInfoHeader::Read(d.GetDib()).bitCount, 32);
    EXPECT_EQ(Bgr(d.GetDib(), 0, 0, 4), (std::vector<uint8_t>{0, 255, 155, 42}));
}

TEST(DisplayBitmap, PalettesAndColourTables)
{
    // Colour 8-bit palette: indexes kept (no window, no inversion), own table.
    MCImage p8(nullptr, 2, 1, 8, false, 500, 2);
    p8.GetPixels()[0] = 5;
    p8.GetPixels()[1] = 200;
    SetEntry(p8, 5, 255, 0, 0);
    p8.SetPaletteIndex(-1);
    MCBitmap own(&p8, true);
    EXPECT_EQ(Index8(own.GetDib(), 0, 0), 5);
    EXPECT_EQ(Index8(own.GetDib(), 1, 0), 200);
    EXPECT_EQ(Entry(own.GetDib(), 5), (std::vector<uint8_t>{0, 0, 255, 0}));
    // A palette index of 0 or more replaces the colour table.
    p8.SetPaletteIndex(8);
    MCBitmap hot(&p8, false);
    EXPECT_EQ(Entry(hot.GetDib(), 129), (std::vector<uint8_t>{0, 2, 255, 0}));
    EXPECT_EQ(Index8(hot.GetDib(), 0, 0), 5);

    // 16-bit grey: grey ramp with index -1, Fiveramp with index 3.
    MCImage g16 = Gray16(2, 1, {0, 4095}, false);
    g16.SetPaletteIndex(-1);
    MCBitmap ramp(&g16, false);
    EXPECT_EQ(Entry(ramp.GetDib(), 60), (std::vector<uint8_t>{60, 60, 60, 0}));
    g16.SetPaletteIndex(3);
    MCBitmap five(&g16, false);
    EXPECT_EQ(Entry(five.GetDib(), 60), (std::vector<uint8_t>{0, 45, 0, 0}));

    // 16-bit palette image: a 24-bit DIB of the own palette through the window;
    // an index at or past the count takes the last entry.
    std::vector<uint16_t> px = {0, 1, 7};
    const uint8_t r[] = {0, 200}, g[] = {0, 100}, b[] = {0, 50};
    MCImage p16(px.data(), 3, 1, 2, r, g, b);
    p16.SetPaletteIndex(5);   // ignored
    MCBitmap pal(&p16, true);  // never inverted
    ASSERT_TRUE(pal.GetDib());
    EXPECT_EQ(BitmapInfoHeader::Read(pal.GetDib()).bitCount, 24);
    // Window 128/256: the palette's colours as they are.
    EXPECT_EQ(Bgr(pal.GetDib(), 1, 0), (std::vector<uint8_t>{50, 100, 200}));
    EXPECT_EQ(Bgr(pal.GetDib(), 2, 0), Bgr(pal.GetDib(), 1, 0));
}

TEST(DisplayBitmap, CustomPalettes)
{
    ClearCustomPalettes();
    MCImage g16 = Gray16(1, 1, {4095}, false);
    g16.SetPaletteIndex(12);
    MCBitmap none(&g16, false);
    // No custom palette loaded: grey.
    EXPECT_EQ(Entry(none.GetDib(), 255), (std::vector<uint8_t>{255, 255, 255, 0}));

    auto custom = std::make_unique<MCCustomPalette>();
    std::strcpy(custom->name, "Mine");
    for (int k = 0; k < 256; ++k) {
        custom->red[k] = 0x100 + k;   // low byte used
        custom->green[k] = 3;
        custom->blue[k] = 255 - k;
    }
    ASSERT_TRUE(AddCustomPalette(*custom));
    EXPECT_EQ(GetCustomPaletteCount(), 1);
    EXPECT_EQ(g_CustomPaletteCount, 1);
    MCBitmap one(&g16, false);
    EXPECT_EQ(Entry(one.GetDib(), 10), (std::vector<uint8_t>{245, 3, 10, 0}));
    g16.SetPaletteIndex(13);
    MCBitmap past(&g16, false);
    EXPECT_EQ(Entry(past.GetDib(), 10), (std::vector<uint8_t>{10, 10, 10, 0}));
    MCCustomPalette copy;
    ASSERT_TRUE(GetCustomPalette(0, copy));
    EXPECT_STREQ(copy.name, "Mine");
    EXPECT_FALSE(GetCustomPalette(1, copy));
    ClearCustomPalettes();
    EXPECT_EQ(GetCustomPaletteCount(), 0);
}

TEST(DisplayBitmap, AspectRowsAndFailures)
{
    struct {
        double ratio;
        int w, h;
    } cases[] = {{2.0, 3, 4}, {0.5, 6, 2}, {0.0, 3, 2}, {1.0, 3, 2}, {-3.0, 3, 2}};
    for (auto c : cases) {
        MCImage img = Rgb24(3, 2, std::vector<uint8_t>(18, 50));
        SetBlockField<double>(img.GetBlock(), MCBlockOffset::AspectRatio, c.ratio);
        MCBitmap bmp(&img, false);
        ASSERT_TRUE(bmp.GetDib());
        EXPECT_EQ(GetDibWidth(bmp.GetDib()), c.w) << c.ratio;
        EXPECT_EQ(GetDibHeight(bmp.GetDib()), c.h) << c.ratio;
        EXPECT_EQ(bmp.GetSize(), GetDibSize(bmp.GetDib()));
    }
    // 3 pixels wide: rows of 12 bytes, the image's first row last in memory.
    MCImage img = Rgb24(3, 2, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6});
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::WindowCenter, 127);
    MCBitmap bmp(&img, false);
    EXPECT_EQ(GetDibStride(bmp.GetDib()), 12u);
    EXPECT_EQ(bmp.GetSize(), 40u + 24u);
    EXPECT_EQ(bmp.GetBits()[12], 1);
    EXPECT_EQ(bmp.GetBits()[9], 0);   // padding zeroed

    MCImage empty;
    MCBitmap e(&empty, false);
    EXPECT_EQ(e.GetDib(), nullptr);
    EXPECT_EQ(e.GetSize(), 0u);
    MCBitmap n(static_cast<const MCImage*>(nullptr), false);
    EXPECT_EQ(n.GetDib(), nullptr);
    MCBitmap q{QImage()};
    EXPECT_EQ(q.GetDib(), nullptr);
}

TEST(DisplayBitmap, ConversionsAndResizes)
{
    MCImage img = Rgb24(2, 2, std::vector<uint8_t>(12, 128));
    MCBitmap bmp(&img, false);
    const uint32_t size = bmp.GetSize();
    const unsigned char* before = bmp.GetDib();
    EXPECT_EQ(bmp.ConvertTo24Bit(), size);
    EXPECT_EQ(bmp.GetDib(), before);
    EXPECT_EQ(bmp.ConvertTo32Bit(), 40u + 16u);
    EXPECT_EQ(BitmapInfoHeader::Read(bmp.GetDib()).bitCount, 32);
    EXPECT_EQ(bmp.ConvertTo24Bit(), 40u + 16u);
    EXPECT_TRUE(bmp.Resize(4, 3, 1));
    EXPECT_EQ(GetDibWidth(bmp.GetDib()), 4);
    EXPECT_TRUE(bmp.ResizeCanvas(6, 3, 0x000000FF));
    EXPECT_EQ(Bgr(bmp.GetDib(), 0, 0), (std::vector<uint8_t>{255, 0, 0}));   // blue fill
    EXPECT_FALSE(bmp.Resize(4, 4, 3));
    EXPECT_EQ(bmp.GetDib(), nullptr);
    EXPECT_EQ(bmp.GetSize(), 0u);
    EXPECT_EQ(bmp.ConvertTo32Bit(), 0u);

    // From a picture: a 24-bit DIB, rows bottom-up.
    QImage pic(2, 2, QImage::Format_ARGB32);
    pic.fill(qRgba(10, 20, 30, 255));
    pic.setPixel(1, 0, qRgba(200, 100, 50, 128));
    MCBitmap fromPic(pic);
    ASSERT_TRUE(fromPic.GetDib());
    EXPECT_EQ(BitmapInfoHeader::Read(fromPic.GetDib()).bitCount, 24);
    EXPECT_EQ(Bgr(fromPic.GetDib(), 0, 1), (std::vector<uint8_t>{30, 20, 10}));
    EXPECT_EQ(Bgr(fromPic.GetDib(), 1, 0), (std::vector<uint8_t>{50, 100, 200}));
}

TEST(DisplayBitmap, EveryKindLoadsAsBmp)
{
    std::vector<std::pair<const char*, MCImage>> images;
    MCImage g8(nullptr, 5, 3, 8, false, 127, 256);
    for (int i = 0; i < 15; ++i)
        g8.GetPixels()[i] = uint8_t(i * 17);
    g8.SetPaletteIndex(8);
    images.emplace_back("8-bit Hotiron", g8);
    std::vector<int32_t> vals;
    for (int i = 0; i < 15; ++i)
        vals.push_back(i * 250);
    images.emplace_back("16-bit grey", Gray16(5, 3, vals, false, 1750, 3500));
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 15; ++i)
        rgb.insert(rgb.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7)});
    images.emplace_back("24-bit", Rgb24(5, 3, rgb));
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 15; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7), 255});
    images.emplace_back("32-bit", Rgb32(5, 3, rgba));

    for (auto& [name, image] : images) {
        MCBitmap bmp(&image, false);
        ASSERT_TRUE(bmp.GetDib()) << name;
        const QImage q = DibToQImage(bmp.GetDib());
        ASSERT_FALSE(q.isNull()) << name;
        ASSERT_EQ(q.width(), 5);
        ASSERT_EQ(q.height(), 3);
        // The picture's top-left is the image's first pixel, as the DIB colour says.
        unsigned char* px = DibToPixels(bmp.GetDib());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const unsigned step = BitmapInfoHeader::Read(bmp.GetDib()).bitCount == 24 ? 3 : 4;
                const unsigned char* p = px + step * (y * 5 + x);
                const QRgb c = q.pixel(x, y);
                ASSERT_EQ(qRed(c), p[0]) << name;
                ASSERT_EQ(qGreen(c), p[1]) << name;
                ASSERT_EQ(qBlue(c), p[2]) << name;
            }
        VLFree(px);
    }
    // And the colours are those of the window: 16-bit value 0 black, 3500 white.
    MCImage g16 = Gray16(2, 1, {0, 3500}, false, 1750, 3500);
    const QImage q = DibToQImage(MCBitmap(&g16, false).GetDib());
    EXPECT_EQ(q.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(q.pixel(1, 0), qRgb(255, 255, 255));
}

// The grey display bitmap skips clearing the rows it writes: its header, palette and row
// padding must still be exactly those of a cleared DIB, whatever the heap held before.
TEST(DisplayBitmap, Grey16RowsLeaveNoStaleBytes)
{
    for (int round = 0; round < 4; ++round) {
        {
            std::vector<uint8_t> dirty(40 + 1024 + 8 * 7, 0xA5);   // a freed block of the same size
            ASSERT_EQ(dirty.back(), 0xA5);
        }
        std::vector<uint16_t> px(5 * 7);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint16_t(i * 97);
        MCImage img(px.data(), 5, 7, 16, false, 1500, 3000);
        MCBitmap bmp(&img, false);
        ASSERT_TRUE(bmp.GetDib());
        const unsigned char* dib = bmp.GetDib();
        unsigned char* cleared = NewDib8(5, 7);
        ASSERT_NE(cleared, nullptr);
        EXPECT_EQ(std::memcmp(dib, cleared, 40 + 1024), 0);
        VLFree(cleared);
        ASSERT_EQ(GetDibStride(dib), 8u);
        const unsigned char* bits = GetDibBits(dib);
        for (int y = 0; y < 7; ++y)
            for (int x = 5; x < 8; ++x)
                EXPECT_EQ(bits[y * 8 + x], 0) << "row " << y << " byte " << x;
    }
}

// The grey display bitmap lies inside a larger heap block with its rows on a cache line:
// conversions and resizes that replace it free that block, not the DIB within it.
TEST(DisplayBitmap, Grey16RowsOnACacheLine)
{
    for (uint32_t width : {64u, 70u, 512u}) {
        std::vector<uint16_t> px(width * 3);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint16_t(i * 37 % 4096);
        MCImage img(px.data(), width, 3, 16, false, 2048, 4096);
        MCBitmap bmp(&img, false);
        ASSERT_TRUE(bmp.GetDib());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bmp.GetBits()) % kDibRowAlignment, 0u) << width;
        EXPECT_EQ(bmp.GetSize(), GetDibSize(bmp.GetDib()));
        const int first = Index8(bmp.GetDib(), 0, 2), last = Index8(bmp.GetDib(), int(width) - 1, 0);
        EXPECT_EQ(bmp.ConvertTo32Bit(), 40u + 4u * width * 3);
        const std::vector<uint8_t> grey0 = {uint8_t(first), uint8_t(first), uint8_t(first), 0};
        const std::vector<uint8_t> grey1 = {uint8_t(last), uint8_t(last), uint8_t(last), 0};
        EXPECT_EQ(Bgr(bmp.GetDib(), 0, 2, 4), grey0) << width;
        EXPECT_EQ(Bgr(bmp.GetDib(), int(width) - 1, 0, 4), grey1) << width;
        MCBitmap resized(&img, true);
        EXPECT_TRUE(resized.Resize(int32_t(width) / 2, 2, 0));
        EXPECT_EQ(GetDibWidth(resized.GetDib()), int32_t(width) / 2);
    }
}
