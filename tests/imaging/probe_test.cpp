// Grayscale and discoloration, pixel probes, displayed colours, value
// statistics and HSV.
#include "imagetest.h"

#include "imaging/mcimage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace imgtest;

// Checks what becomes of colours and values when an image is turned grey, tinted, probed or shown
// through a window. Small images with known pixels go through the in-place operations or the
// static probes, and the results are compared with numbers worked out by hand. The same luminance
// weights show up throughout: pure red gives 76 in the grey conversion and in the value a probe
// reports. The last two tests cover plain functions on value lists and on colours, with no image
// involved.
TEST(Grayscale, FixedWeights)
{
    MCImage img = Rgb24(4, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30});
    ASSERT_TRUE(img.Grayscale());
    EXPECT_EQ(Pixels(img, 12),
              (std::vector<uint8_t>{76, 76, 76, 150, 150, 150, 29, 29, 29, 18, 18, 18}));
    EXPECT_EQ(Header(img).bitsPerPixel, 24);
    MCImage rgba = Rgb32(1, 1, {10, 20, 30, 99});
    ASSERT_TRUE(rgba.Grayscale());
    // The fourth byte is carried through unchanged; only the three colour bytes take the grey
    // value.
    EXPECT_EQ(Pixels(rgba, 4), (std::vector<uint8_t>{18, 18, 18, 99}));
    ASSERT_NE(rgba.ConvertToGray8(), 0u);
    EXPECT_EQ(rgba.GetPixels()[0], 18);
}

TEST(Grayscale, PalettesAndGreySources)
{
    MCImage p8(nullptr, 1, 1, 8, false, 0, 0);
    p8.GetPixels()[0] = 5;
    SetEntry(p8, 5, 255, 0, 0);
    ASSERT_TRUE(p8.Grayscale());
    // The pixel moves from index 5 to 76, the luminance of its red entry, and the palette becomes
    // a grey ramp. Both have to change together, or the index would point at the wrong shade.
    EXPECT_EQ(p8.GetPixels()[0], 76);
    const unsigned char* e = GetImageBlockPalette(p8.GetBlock()) + 4 * 76;
    EXPECT_EQ(std::vector<uint8_t>(e, e + 3), (std::vector<uint8_t>{76, 76, 76}));
    EXPECT_FALSE(MCImage::IsColor(p8.GetBlock()));

    std::vector<uint16_t> px = {0, 1, 1, 0, 7, 1};
    const uint8_t r[] = {0, 255}, g[] = {0, 0}, b[] = {0, 0};
    MCImage p16(px.data(), 3, 2, 2, r, g, b);
    ASSERT_TRUE(p16.Grayscale());
    EXPECT_EQ(Header(p16).bitsPerPixel, 8);
    EXPECT_EQ(p16.GetWidth(), 3u);
    EXPECT_EQ(p16.GetHeight(), 2u);
    // Pixel 7 lies beyond the two-entry palette and is read as the last entry, hence 76. The
    // result needs just one byte a pixel, so the block shrinks from 16 to 8 bits.
    EXPECT_EQ(Pixels(p16, 6), (std::vector<uint8_t>{0, 76, 76, 0, 76, 76}));

    MCImage g16 = Gray16(2, 1, {100, 4000}, false);
    std::vector<uint8_t> before(BlockBytes(g16.GetBlock()),
                                BlockBytes(g16.GetBlock()) + g16.GetBlockSize());
    // An image that is grey already reports success and keeps every byte of its block.
    ASSERT_TRUE(g16.Grayscale());
    EXPECT_EQ(0, std::memcmp(before.data(), g16.GetBlock(), before.size()));
    MCImage none;
    EXPECT_FALSE(none.Grayscale());
    EXPECT_FALSE(none.Discolor(1, 0, 0));
}

TEST(Grayscale, Discolor)
{
    MCImage img = Rgb24(2, 1, {200, 100, 50, 9, 250, 3});
    MCImage red(img);
    // The three factors weight red, green and blue, and the sum goes into all three channels. With
    // (0.5, 0.5, 0) the first pixel gives 100 + 50 = 150.
    ASSERT_TRUE(red.Discolor(1, 0, 0));
    EXPECT_EQ(Pixels(red, 6), (std::vector<uint8_t>{200, 200, 200, 9, 9, 9}));
    MCImage half(img);
    ASSERT_TRUE(half.Discolor(0.5, 0.5, 0));
    EXPECT_EQ(half.GetPixels()[0], 150);
    MCImage over(img);
    ASSERT_TRUE(over.Discolor(2, 2, 2));
    // 2 x (200 + 100 + 50) = 700 is cut to 255, and the negative sum further down is cut to 0.
    // Stored unclamped, both would wrap in a byte.
    EXPECT_EQ(over.GetPixels()[0], 255);
    MCImage neg(img);
    ASSERT_TRUE(neg.Discolor(-1, 0, 0));
    EXPECT_EQ(neg.GetPixels()[0], 0);
}

TEST(PixelProbe, SinglePixel)
{
    int32_t v;
    uint8_t r, g, b;
    MCImage rgb = Rgb24(2, 1, {255, 0, 0, 0, 255, 0});
    EXPECT_TRUE(MCImage::GetPixelValue(rgb.GetBlock(), 0, 0, v, r, g, b));
    // For a colour pixel the value is its luminance, while r, g and b keep the stored colour.
    EXPECT_EQ(v, 76);
    EXPECT_EQ(r, 255);
    MCImage::GetPixelValue(rgb.GetBlock(), 1, 0, v, r, g, b);
    EXPECT_EQ(v, 150);
    // Outside the image: all zero.
    MCImage::GetPixelValue(rgb.GetBlock(), 2, 0, v, r, g, b);
    EXPECT_EQ(v + r + g + b, 0);
    MCImage::GetPixelValue(rgb.GetBlock(), -1, 0, v, r, g, b);
    EXPECT_EQ(v + r + g + b, 0);
    EXPECT_FALSE(MCImage::GetPixelValue(nullptr, 0, 0, v, r, g, b));

    std::vector<uint16_t> px = {9};
    const uint8_t rt[] = {0, 1, 2, 200}, gt[] = {0, 1, 2, 100}, bt[] = {0, 1, 2, 50};
    MCImage pal(px.data(), 1, 1, 4, rt, gt, bt);
    EXPECT_TRUE(MCImage::GetPixelValue(pal.GetBlock(), 0, 0, v, r, g, b));
    // The value is the index after limiting it to the table, 9 to 3, and not the luminance of the
    // entry.
    EXPECT_EQ(v, 3);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 50);

    MCImage s16 = Gray16(1, 1, {-1234}, true);
    // False does not mean failure here: the value is filled in for a grey pixel, and only the
    // colour part is absent.
    EXPECT_FALSE(MCImage::GetPixelValue(s16.GetBlock(), 0, 0, v, r, g, b));
    EXPECT_EQ(v, -1234);
}

TEST(PixelProbe, Neighbourhood)
{
    std::vector<int32_t> vals;
    for (int i = 0; i < 9; ++i)
        vals.push_back(1008 - i);
    MCImage img = Gray16(3, 3, vals, false);
    int32_t v;
    uint8_t r, g, b;
    // Code 4 gives the maximum and code 1 the minimum. The mean, the median and the centre pixel
    // of 1000..1008 are all 1004, so the remaining codes share that result, including 9.
    struct {
        int code;
        int32_t expected;
    } cases[] = {{4, 1008}, {2, 1004}, {3, 1004}, {1, 1000}, {0, 1004}, {9, 1004}};
    for (auto c : cases) {
        MCImage::GetPixelValueAveraged(img.GetBlock(), 1, 1, 1, c.code, v, r, g, b);
        EXPECT_EQ(v, c.expected) << c.code;
    }
    // Radius 2 at the corner uses the 3 x 3 pixels that exist.
    MCImage::GetPixelValueAveraged(img.GetBlock(), 0, 0, 2, 1, v, r, g, b);
    EXPECT_EQ(v, 1000);
    // A huge radius is cut to the image.
    MCImage::GetPixelValueAveraged(img.GetBlock(), 0, 0, 0x7FFFFFFF, 2, v, r, g, b);
    EXPECT_EQ(v, 1004);

    MCImage rgb = Rgb24(2, 1, {10, 200, 30, 40, 5, 60});
    EXPECT_TRUE(MCImage::GetPixelValueAveraged(rgb.GetBlock(), 0, 0, 1, 1, v, r, g, b));
    // The minimum is taken for each channel by itself, so (10, 5, 30) is a colour that neither
    // pixel has.
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(v, 9);   // luminance of (10, 5, 30)
}

TEST(PixelProbe, DisplayColour)
{
    MCImage img = Gray16(1, 1, {40}, false);
    uint32_t c = img.GetDisplayColor(img.GetBlock(), 40, 40, 400, -1000, 3000);
    // The window 40/400 runs from -159 to 240, so 40 maps to 199 / 399 x 255 = 127.2. Red sits in
    // the lowest byte of the result, then green, then blue.
    EXPECT_EQ(c, 127u | (127u << 8) | (127u << 16));
    SetBlockField<uint8_t>(img.GetBlock(), MCBlockOffset::Monochrome1, 1);
    c = img.GetDisplayColor(img.GetBlock(), 40, 40, 400, -1000, 3000);
    // The flag inverts the shade: 255 - 127 = 128.
    EXPECT_EQ(c & 0xFF, 128u);

    MCImage g8(nullptr, 1, 1, 8, false, 0, 0);
    // The window 150/100 starts at 101, so 50 lies below it and shows black.
    EXPECT_EQ(g8.GetDisplayColor(g8.GetBlock(), 50, 150, 100, 0, 255), 0u);
    EXPECT_EQ(g8.GetDisplayColor(g8.GetBlock(), 255, 127, 256, 0, 255) & 0xFF, 255u);

    MCImage rgb = Rgb24(1, 1, {0, 0, 0});
    // 24-bit: window 128/256 shows v as v - 1 per channel.
    c = rgb.GetDisplayColor(rgb.GetBlock(), 0x00FF0A64, 128, 256, 0, 255);
    EXPECT_EQ(c, 99u | (9u << 8) | (254u << 16));
    // Without a block there is no format to go by, and the value comes back unchanged.
    EXPECT_EQ(rgb.GetDisplayColor(nullptr, 1234, 0, 0, 0, 0), 1234u);
}

TEST(ValueStatistics, Table)
{
    // The lists are picked for edge cases: a is all negative and b all positive, so a search that
    // started from 0 would return 0 for either.
    const int32_t a[] = {-5, -3, -9}, b[] = {4, 2, 8}, c[] = {4, 1, 3, 2}, d[] = {3, 4},
                  e[] = {1, 0}, f[] = {2, 8};
    EXPECT_EQ(MaximumOfValues(a, 3), -3);
    EXPECT_EQ(MinimumOfValues(b, 3), 2);
    // With an even count the upper of the two middle values is taken: 1, 2, 3, 4 gives 3, not 2.5.
    EXPECT_EQ(MedianOfValues(c, 4), 3);
    EXPECT_EQ(RootSumOfSquaresOfValues(d, 2), 5);
    // The 0 in the list would mean a division by zero, and the result is 0 instead.
    EXPECT_EQ(HarmonicMeanOfValues(e, 2), 0);
    EXPECT_DOUBLE_EQ(GeometricMeanOfValues(f, 2), 4);
    EXPECT_DOUBLE_EQ(MeanOfValues(c, 4), 2.5);
}

TEST(ColourSpace, HsvBothWays)
{
    double h, s, v;
    RGBToHSV(255, 0, 255, h, s, v);
    EXPECT_DOUBLE_EQ(h, 300);
    RGBToHSV(128, 128, 128, h, s, v);
    // Grey has no hue, so hue and saturation are both set to 0. The value is 128 / 255.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_NEAR(v, 0.50196, 1e-5);
    RGBToHSV(0x1FF, 0, 0, h, s, v);   // low byte only
    EXPECT_EQ(v, 1.0);
    // Channels are cut, not rounded: half of 255 is 127.5 and gives 127, both for the green of hue
    // 30 and for the mid grey.
    struct {
        double h, s, v;
        uint8_t r, g, b;
    } cases[] = {{300, 1, 1, 255, 0, 255}, {30, 1, 1, 255, 127, 0}, {360, 1, 1, 255, 0, 255},
                 {0, 0, 0.5, 127, 127, 127}};
    for (auto c : cases) {
        uint8_t r, g, b;
        HSVToRGB(c.h, c.s, c.v, r, g, b);
        EXPECT_EQ(r, c.r) << c.h;
        EXPECT_EQ(g, c.g) << c.h;
        EXPECT_EQ(b, c.b) << c.h;
    }
}
