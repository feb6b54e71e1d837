// Crop, resize by the three methods and canvas size.
#include "imagetest.h"

#include "imaging/mcimage.h"
#include "imaging/resample.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using namespace imgtest;

namespace {

// Only the pointer to px reaches the constructor, so px must hold at least w * h values. The image
// starts unsigned, with zero window centre and width.
MCImage Gray8(uint32_t w, uint32_t h, const std::vector<uint8_t>& px)
{
    return MCImage(px.data(), w, h, 8, false, 0, 0);
}

// With step 1 and n up to 256 each value equals its own index, so a pixel found in a result tells
// which source pixel it came from. Larger products wrap modulo 256.
std::vector<uint8_t> Ramp(std::size_t n, int step = 1)
{
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * step);
    return v;
}

}  // namespace

// Checks single weights first, including symmetry about zero and the end of the support at
// distance 2, then that the weights of the four neighbours add up to 1.
TEST(CubicBSpline, KernelValues)
{
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(0), 2.0 / 3);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(0.5), 23.0 / 48);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(-0.5), 23.0 / 48);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(1), 1.0 / 6);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(-1.5), 1.0 / 48);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(2), 0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(-2), 0);
    // A sample at fraction f between two pixels uses neighbours at offsets -1 to 2. For f = 0 the
    // weights are 1/6, 4/6, 1/6 and 0. A sum other than 1 would brighten or darken the inside of a
    // resized picture.
    for (double f : {0.0, 0.25, 0.7}) {
        double s = 0;
        for (int m = -1; m <= 2; ++m)
            s += CubicBSplineWeight(m - f);
        EXPECT_NEAR(s, 1.0, 1e-12);
    }
}

// Right and bottom limits beyond the picture are cut back to it, while left and top stay as given:
// 10 - 2 = 8 columns and 8 - 3 = 5 rows.
TEST(Crop, CutsToImageAndKeepsOrigin)
{
    MCImage img = Gray8(10, 8, Ramp(80));
    ASSERT_TRUE(img.Crop(2, 3, 100, 100));
    ASSERT_EQ(img.GetWidth(), 8u);
    ASSERT_EQ(img.GetHeight(), 5u);
    // The source value is y * 10 + x, so the first kept pixel is 32 and the last 79. A wrong
    // origin or row length shows up at once.
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(img.GetPixels()[y * 8 + x], (y + 3) * 10 + x + 2);
    // The size kept by the image object must agree with the size worked out from the new block.
    EXPECT_EQ(img.GetBlockSize(), GetImageBlockSize(img.GetBlock()));
    MCImage far = Gray8(10, 8, Ramp(80));
    // The largest int32_t limits must give the same result, so cutting back may not depend on a
    // sum that overflows.
    ASSERT_TRUE(far.Crop(2, 3, INT32_MAX, INT32_MAX));
    EXPECT_EQ(far.GetWidth(), 8u);
    EXPECT_EQ(far.GetHeight(), 5u);

    // 32-bit pixels keep all four bytes.
    std::vector<uint8_t> rgba = Ramp(4 * 4 * 3, 3);
    MCImage c = Rgb32(4, 3, rgba);
    ASSERT_TRUE(c.Crop(1, 1, 2, 2));
    // Pixel (1, 1) of a picture 4 wide starts at byte 4 * (1 * 4 + 1) = 20. Only this first
    // cropped pixel is compared.
    EXPECT_EQ(Pixels(c, 4), (std::vector<uint8_t>(rgba.begin() + 20, rgba.begin() + 24)));
}

// Unlike right and bottom, a left or top outside the picture is not cut back. The crop fails and
// the image loses its block, so a caller that needs the old pixels must keep a copy.
TEST(Crop, CornerOutsideGivesNoBlock)
{
    struct Case {
        // In order: negative left, negative top, left equal to the width, top equal to the height,
        // and right before left.
        int32_t l, t, r, b;
    } cases[] = {{-1, 0, 3, 3}, {0, -2, 3, 3}, {10, 0, 12, 3}, {0, 8, 3, 9}, {5, 5, 4, 6}};
    for (const Case& c : cases) {
        MCImage img = Gray8(10, 8, Ramp(80));
        EXPECT_FALSE(img.Crop(c.l, c.t, c.r, c.b)) << c.l << "," << c.t;
        EXPECT_EQ(img.GetBlock(), nullptr);
        EXPECT_EQ(img.GetBlockSize(), 0u);
    }
    EXPECT_EQ(CropImageBlock(nullptr, 0, 0, 1, 1), nullptr);
}

TEST(Resize, NearestColumns)
{
    // The expected columns fit trunc(x * from / to + 0.5), held to the last column. For 2 to 4
    // this gives 0, 1, 1 and 2, and the last becomes 1.
    struct Case {
        uint32_t from, to;
        std::vector<uint8_t> expect;
    } cases[] = {{4, 2, {0, 2}}, {2, 4, {0, 1, 1, 1}}, {3, 3, {0, 1, 2}}};
    for (const Case& c : cases) {
        MCImage img = Gray8(c.from, 1, Ramp(c.from));
        ASSERT_TRUE(img.Resize(int32_t(c.to), 1, 0));
        EXPECT_EQ(Pixels(img, c.to), c.expect) << c.from << "->" << c.to;
    }
    // Whole 16-bit values, header flags of a 16-bit result kept.
    MCImage g = Gray16(2, 1, {-7, 300}, true);
    // The Gray16 builder has no argument for this flag, so it is written straight into the block
    // before resizing.
    SetBlockField<uint8_t>(g.GetBlock(), MCBlockOffset::Monochrome1, 1);
    ASSERT_TRUE(g.Resize(4, 2, 0));
    EXPECT_EQ(int16_t(Word(g, 0)), -7);
    // Word 3 ends the first row and word 7 the second, so both the repeated column and the
    // repeated row are covered.
    EXPECT_EQ(Word(g, 3), 300);
    EXPECT_EQ(Word(g, 7), 300);
    EXPECT_TRUE(Header(g).isSigned);
    EXPECT_TRUE(Header(g).monochrome1);
    EXPECT_EQ(Header(g).minimum, -7);
    EXPECT_EQ(Header(g).maximum, 300);
}

TEST(Resize, BilinearRow)
{
    // Target column x samples source position x * 2 / 4, that is 0, 0.5, 1 and 1.5. Column 1 lies
    // halfway and gives 50; column 3 has no right neighbour and stays at 100.
    MCImage img = Rgb24(2, 1, {0, 0, 0, 100, 100, 100});
    ASSERT_TRUE(img.Resize(4, 1, 1));
    const std::vector<uint8_t> px = Pixels(img, 12);
    EXPECT_EQ((std::vector<uint8_t>{px[0], px[3], px[6], px[9]}), (std::vector<uint8_t>{0, 50, 100, 100}));
    // 16-bit values are clamped to the source range and read by the signed flag.
    MCImage g = Gray16(2, 1, {-100, 100}, true);
    ASSERT_TRUE(g.Resize(4, 1, 1));
    EXPECT_EQ(int16_t(Word(g, 0)), -100);
    // The midpoint of -100 and 100 is 0. Read as unsigned, -100 would be 65436 and the midpoint
    // 32768.
    EXPECT_EQ(int16_t(Word(g, 1)), 0);
    EXPECT_EQ(int16_t(Word(g, 3)), 100);
}

TEST(Resize, BicubicSameSizeIsNotIdentity)
{
    // Uniform 200: 5/6 of the weight remains on an edge, 25/36 in a corner.
    MCImage img = Rgb24(5, 5, std::vector<uint8_t>(75, 200));
    // At equal size the kernel still blurs with 1/6, 4/6, 1/6, and weight falling outside the
    // picture is not redistributed. 200 * 5/6 = 166.67 is stored as 166 and 200 * 25/36 = 138.9 as
    // 138, so results are truncated.
    ASSERT_TRUE(img.Resize(5, 5, 2));
    auto at = [&](int x, int y) { return img.GetPixels()[3 * (y * 5 + x)]; };
    EXPECT_EQ(at(0, 2), 166);
    EXPECT_EQ(at(2, 0), 166);
    EXPECT_EQ(at(4, 2), 166);
    EXPECT_EQ(at(0, 0), 138);
    EXPECT_EQ(at(4, 4), 138);
    EXPECT_NEAR(at(2, 2), 200, 1);

    // An interior impulse spreads by [1, 4, 1] / 6 in both directions.
    std::vector<uint8_t> imp(75, 0);
    // Pixel 12 is column 2 of row 2, the centre, far enough from the border that no weight is
    // lost.
    imp[3 * 12] = imp[3 * 12 + 1] = imp[3 * 12 + 2] = 180;
    MCImage i2 = Rgb24(5, 5, imp);
    ASSERT_TRUE(i2.Resize(5, 5, 2));
    auto v = [&](int x, int y) { return int(i2.GetPixels()[3 * (y * 5 + x)]); };
    EXPECT_NEAR(v(2, 2), 80, 1);   // 180 x 16 / 36
    EXPECT_NEAR(v(1, 2), 20, 1);   // 180 x 4 / 36
    EXPECT_NEAR(v(3, 3), 5, 1);    // 180 / 36
    // The corner is two pixels from the impulse in both directions, where the kernel weight is 0.
    EXPECT_EQ(v(0, 0), 0);
}

TEST(Resize, EightBitPalettes)
{
    // Inverted grey ramp: values come out inverted under a normal ramp.
    for (int method : {1, 2}) {
        MCImage img = Gray8(2, 2, {0, 10, 20, 30});
        // Index 10 now shows grey 245. Resizing has to turn indexes into the greys they show,
        // because the result carries a normal ramp in which entry 10 is 10 again.
        for (int i = 0; i < 256; ++i)
            SetEntry(img, i, uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i));
        SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::WindowCenter, 77);
        ASSERT_TRUE(img.Resize(2, 2, method));
        EXPECT_EQ(Header(img).kind, MCImageKindGray8);
        EXPECT_EQ(Header(img).windowCenter, 77);
        const unsigned char* pal = GetImageBlockPalette(img.GetBlock());
        EXPECT_EQ(pal[4 * 10], 10);
        // Bilinear at equal size returns the mapped greys exactly. Bicubic loses border weight, so
        // only a bound is checked: (16 * 255 + 4 * 245 + 4 * 235 + 225) / 36 is about 172, while
        // unmapped indexes would give about 4.
        if (method == 1)
            EXPECT_EQ(Pixels(img, 4), (std::vector<uint8_t>{255, 245, 235, 225}));
        else
            EXPECT_GT(img.GetPixels()[0], 128);
    }
    // A coloured palette: nearest neighbour, palette kept.
    for (int method : {1, 2}) {
        MCImage img = Gray8(2, 1, {3, 4});
        // One red entry makes the palette coloured. Neighbouring indexes then need not be similar
        // colours, so both methods must pick existing indexes instead of averaging them.
        SetEntry(img, 3, 255, 0, 0);
        ASSERT_TRUE(img.Resize(4, 1, method));
        EXPECT_EQ(Pixels(img, 4), (std::vector<uint8_t>{3, 4, 4, 4}));
        const unsigned char* pal = GetImageBlockPalette(img.GetBlock());
        EXPECT_EQ(pal[12], 255);
        EXPECT_EQ(pal[13], 0);
    }
}

TEST(Resize, SixteenBitPalette)
{
    const uint8_t red[4] = {0, 80, 160, 240}, green[4] = {0, 0, 0, 0}, blue[4] = {9, 9, 9, 9};
    // Only indexes 0 and 3 occur, so a 1 or 2 in a result can come only from filtering the
    // indexes.
    const uint16_t idx[4] = {0, 3, 0, 3};
    // Bilinear: nearest neighbour; bicubic: indexes filtered, capped at count - 1.
    MCImage a(idx, 4, 1, 4, red, green, blue);
    // Nearest neighbour may repeat indexes but never create one, and the four-entry palette must
    // come through with it.
    ASSERT_TRUE(a.Resize(8, 1, 1));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Word(a, i) == 0 || Word(a, i) == 3);
    EXPECT_EQ(Header(a).paletteEntries, 4u);
    EXPECT_EQ(GetImageBlockPalette(a.GetBlock())[4 * 3], 240);

    MCImage b(idx, 4, 1, 4, red, green, blue);
    ASSERT_TRUE(b.Resize(4, 1, 2));
    EXPECT_EQ(Header(b).kind, MCImageKindPalette16);
    bool between = false;
    for (int i = 0; i < 4; ++i) {
        // An index above 3 would point past the last of the four palette entries.
        EXPECT_LE(Word(b, i), 3);
        between = between || (Word(b, i) == 1 || Word(b, i) == 2);
    }
    EXPECT_TRUE(between);
}

TEST(Canvas, AnchorsAndFill)
{
    // Anchors number a 3 x 3 grid row by row: 0 is top left, 4 the centre, 7 bottom centre.
    // Centring halves the difference and truncates, so going from 3 to 6 columns puts 1 fill
    // column on the left and 2 on the right.
    struct Case {
        uint32_t from, to;
        int anchor;
        std::vector<uint8_t> expect;
    } cases[] = {
        {3, 6, 4, {0, 1, 2, 3, 0, 0}},   // picture at column 1
        {6, 3, 4, {2, 3, 4}},            // source columns 1..3
        {6, 3, 2, {4, 5, 6}},            // source columns 3..5
        {3, 5, 2, {0, 0, 1, 2, 3}},
        {3, 5, 0, {1, 2, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px(c.from);
        // Picture values start at 1, which keeps them apart from the fill value 0.
        std::iota(px.begin(), px.end(), 1);
        MCImage img = Gray8(c.from, 1, px);
        ASSERT_TRUE(img.ResizeCanvas(int32_t(c.to), 1, c.anchor, 0));
        EXPECT_EQ(Pixels(img, c.to), c.expect) << c.from << "->" << c.to << " @" << c.anchor;
    }
    // Vertical: anchor 7 (bottom centre) from 1 to 3 rows.
    MCImage v = Gray8(1, 1, {9});
    // The two added rows lie above the picture and take the fill value 5.
    ASSERT_TRUE(v.ResizeCanvas(1, 3, 7, 5));
    EXPECT_EQ(Pixels(v, 3), (std::vector<uint8_t>{5, 5, 9}));
}

// A fill whose low three bytes are zero counts as no fill, even for 32-bit pixels, which have room
// for the fourth byte.
TEST(Canvas, TopByteOnlyFillLeavesZero)
{
    const int32_t fill = int32_t(0xFF000000u);
    MCImage a = Gray8(1, 1, {7});
    MCImage b = Gray16(1, 1, {700}, false);
    MCImage c = Rgb24(1, 1, {1, 2, 3});
    MCImage d = Rgb32(1, 1, {1, 2, 3, 4});
    for (MCImage* img : {&a, &b, &c, &d}) {
        // Despite its name this is bytes per pixel, so the added second pixel starts at offset
        // bpp.
        const int bpp = img->GetBitsPerPixel() / 8;
        ASSERT_TRUE(img->ResizeCanvas(2, 1, 0, fill));
        for (int k = 0; k < bpp; ++k)
            EXPECT_EQ(img->GetPixels()[bpp + k], 0) << bpp << " byte " << k;
    }
    // With a colour in the low bytes a 32-bit canvas takes byte 3 as well.
    MCImage e = Rgb32(1, 1, {1, 2, 3, 4});
    // Fill bytes go in from the lowest up: 1, 2, 3, then 0x80.
    ASSERT_TRUE(e.ResizeCanvas(2, 1, 0, int32_t(0x80030201u)));
    EXPECT_EQ(Pixels(e, 8), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 0x80}));
}

TEST(Canvas, AnchorOutsideCopiesAndBadMethodEmpties)
{
    MCImage img = Gray16(3, 2, {1, 2, 3, 4, 5, 600}, false);
    // The copy covers the whole block, so header changes would be noticed as well as pixel
    // changes.
    const std::vector<uint8_t> before(BlockBytes(img.GetBlock()),
                                      BlockBytes(img.GetBlock()) + img.GetBlockSize());
    for (int anchor : {9, -1}) {
        // An anchor outside 0 to 8 still reports success, but the requested 10 x 10 is ignored and
        // the picture stays 3 x 2.
        ASSERT_TRUE(img.ResizeCanvas(10, 10, anchor, 0));
        EXPECT_EQ(std::vector<uint8_t>(BlockBytes(img.GetBlock()), BlockBytes(img.GetBlock()) + img.GetBlockSize()),
                  before);
    }
    // An unknown method is not a harmless refusal: the image ends up without a block.
    EXPECT_FALSE(img.Resize(4, 4, 3));
    EXPECT_EQ(img.GetBlock(), nullptr);
    EXPECT_FALSE(img.Resize(4, 4, 0));   // nothing left to resize
}
