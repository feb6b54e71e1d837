// Flips, quarter and half turns, rotation by an angle.
#include "imagetest.h"

#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <functional>

using namespace imgtest;

namespace {

// Checks the geometry calls of MCImage, which change the image they are called on, using small
// pictures whose results can be worked out by hand. The tests turn a known byte pattern and
// compare the pixels or, through BlockBytesOf, the whole block, so that a lost header field or
// palette entry fails too. Rotate90 and RotateByAngle are also held against each other, which
// fixes their opposite direction codes. The angle tests run over methods 0 (nearest), 1 (bilinear)
// and 2 (bicubic), because fill, fourth channel and header results depend on the method.
MCImage Gray8(uint32_t w, uint32_t h, const std::vector<uint8_t>& px)
{
    return MCImage(px.data(), w, h, 8, false, 0, 0);
}

// Takes GetBlockSize bytes, so header fields and palette are compared along with the pixels. The
// result is a copy and keeps the old state while the image is changed.
std::vector<uint8_t> BlockBytesOf(const MCImage& img)
{
    const unsigned char* b = BlockBytes(img.GetBlock());
    return std::vector<uint8_t>(b, b + img.GetBlockSize());
}

}  // namespace

TEST(Flip, TwiceRestoresEveryDepthByteForByte)
{
    // 60 bytes cover the deepest image, 5 x 3 at 4 bytes a pixel; the 8-bit one needs only the
    // first 15.
    std::vector<uint8_t> bytes(4 * 5 * 3);
    // The odd step keeps all 60 bytes distinct even after they wrap at 256, so a misplaced pixel
    // cannot pass for another.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    const uint16_t idx[6] = {0, 1, 2, 1, 0, 2};
    const uint8_t r[3] = {1, 2, 3}, g[3] = {4, 5, 6}, b[3] = {7, 8, 9};
    std::vector<MCImage> images;
    images.push_back(MCImage(bytes.data(), 5, 3, 8, false, 0, 0));
    images.push_back(MCImage(bytes.data(), 5, 3, 16, true, 10, 20));
    images.push_back(MCImage(bytes.data(), 5, 3, 24, false, 0, 0));
    images.push_back(MCImage(bytes.data(), 5, 3, 32, false, 0, 0));
    images.push_back(MCImage(idx, 3, 2, 3, r, g, b));
    for (MCImage& img : images) {
        // Values set by hand, so that the block comparison also notices a flip that resets these
        // fields.
        SetBlockField<uint8_t>(img.GetBlock(), MCBlockOffset::Monochrome1, 1);
        SetBlockField<double>(img.GetBlock(), MCBlockOffset::AspectRatio, 1.25);
        const std::vector<uint8_t> before = BlockBytesOf(img);
        for (int dir = 0; dir < 2; ++dir) {
            auto flip = [&] { return dir ? img.FlipVertical() : img.FlipHorizontal(); };
            ASSERT_TRUE(flip());
            // With a single row or column one of the two flips has nothing to move, and the block
            // would rightly stay equal.
            if (img.GetHeight() > 1 && img.GetWidth() > 1) {
                EXPECT_NE(BlockBytesOf(img), before);
            }
            ASSERT_TRUE(flip());
            EXPECT_EQ(BlockBytesOf(img), before) << img.GetBitsPerPixel() << " dir " << dir;
        }
    }
}

TEST(Flip, PixelsMoveWhole)
{
    MCImage img = Rgb24(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_TRUE(img.FlipHorizontal());
    // The channels keep their order inside a pixel; reversing the row byte by byte would start
    // with 6, 5, 4.
    EXPECT_EQ(Pixels(img, 12), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3, 10, 11, 12, 7, 8, 9}));
    // This acts on the mirrored image, so the pixels end in full reverse order, as after a half
    // turn.
    ASSERT_TRUE(img.FlipVertical());
    EXPECT_EQ(Pixels(img, 12), (std::vector<uint8_t>{10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(QuarterTurn, ThreeByTwo)
{
    // 1 2 3
    // 4 5 6
    struct Case {
        // 1 turns clockwise; 0 and 7 give the same counter-clockwise result, so the argument is
        // not limited to 0 and 1.
        int direction;
        std::vector<uint8_t> expect;
    } cases[] = {
        {1, {4, 1, 5, 2, 6, 3}},   // clockwise: top-left ends top-right
        {0, {3, 6, 2, 5, 1, 4}},   // counter-clockwise: bottom-left
        {7, {3, 6, 2, 5, 1, 4}},
    };
    for (const Case& c : cases) {
        MCImage img = Gray8(3, 2, {1, 2, 3, 4, 5, 6});
        ASSERT_TRUE(img.Rotate90(c.direction));
        EXPECT_EQ(img.GetWidth(), 2u);
        EXPECT_EQ(img.GetHeight(), 3u);
        // Clockwise, destination (x, y) takes source (y, 1 - x): (0, 0) reads the 4 at source (0,
        // 1), and (1, 0) reads the 1 at (0, 0).
        EXPECT_EQ(Pixels(img, 6), c.expect) << c.direction;
    }
    MCImage h = Gray8(3, 2, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(h.Rotate180());
    EXPECT_EQ(Pixels(h, 6), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
}

TEST(QuarterTurn, MatchesCustomRotationOfNinety)
{
    std::vector<uint8_t> px(7 * 4 * 3);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(i * 5);
    for (int method : {0, 1, 2}) {
        MCImage a = Rgb24(7, 4, px), b = Rgb24(7, 4, px);
        ASSERT_TRUE(a.Rotate90(1));
        // Direction 0 here is the clockwise turn that Rotate90 calls 1. Equal blocks mean that at
        // 90 degrees no method blends pixels or leaves a different header.
        ASSERT_TRUE(b.RotateByAngle(90, 0, method, 0));
        EXPECT_EQ(BlockBytesOf(a), BlockBytesOf(b));
        MCImage c = Rgb24(7, 4, px), d = Rgb24(7, 4, px);
        ASSERT_TRUE(c.Rotate90(0));
        ASSERT_TRUE(d.RotateByAngle(90, 1, method, 0));
        EXPECT_EQ(BlockBytesOf(c), BlockBytesOf(d));
    }
    // Four quarter turns the same way give the image back.
    MCImage e = Rgb24(7, 4, px);
    const std::vector<uint8_t> start = Pixels(e, px.size());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(e.Rotate90(1));
    EXPECT_EQ(Pixels(e, px.size()), start);
}

TEST(AngleRotation, SizesAndMapping)
{
    // The expected size is that of the turned bounding box, rounded to nearest. For 100 x 50 at 30
    // degrees the width is 86.6 + 25 = 111.6, giving 112, and the height is 50 + 43.3 = 93.3,
    // giving 93.
    struct Case {
        uint32_t w, h;
        double angle;
        uint32_t ew, eh;
    } cases[] = {{100, 50, 30, 112, 93}, {100, 100, 45, 141, 141}, {10, 20, 10, 13, 21}};
    for (const Case& c : cases) {
        for (int dir : {0, 1}) {
            for (int method : {0, 1, 2}) {
                MCImage img = Gray16(c.w, c.h, std::vector<int32_t>(c.w * c.h, 1000), false);
                ASSERT_TRUE(img.RotateByAngle(c.angle, dir, method, 0));
                EXPECT_EQ(img.GetWidth(), c.ew) << c.angle << " dir " << dir << " m " << method;
                EXPECT_EQ(img.GetHeight(), c.eh);
            }
        }
    }
    // Clockwise, destination (25, 0) samples source (0.5, 0.5): the top-left pixel.
    std::vector<int32_t> v(100 * 50, 1);
    // A value found nowhere else marks the corner. The turn moves it right by 50 * sin 30 = 25,
    // hence word 25 of the top row.
    v[0] = 4321;
    MCImage img = Gray16(100, 50, v, false);
    ASSERT_TRUE(img.RotateByAngle(30, 0, 0, 0));
    EXPECT_EQ(Word(img, 25), 4321);

    // 45 degrees: the corner triangles take the fill.
    MCImage sq = Rgb24(100, 100, std::vector<uint8_t>(30000, 200));
    ASSERT_TRUE(sq.RotateByAngle(45, 0, 0, 0x00030201));
    const uint32_t w = sq.GetWidth();
    // The four corners of the w x w result. Byte 2 of each pixel must be 3, which shows that the
    // fill's low byte goes to channel 0.
    for (uint32_t i : {0u, w - 1, (w - 1) * w, w * w - 1})
        EXPECT_EQ(Pixels(sq, 3 * w * w)[3 * i + 2], 3) << i;
    EXPECT_EQ(sq.GetPixels()[3 * (70 * w + 70)], 200);
}

TEST(AngleRotation, HeaderRules)
{
    MCImage a = Gray8(4, 4, std::vector<uint8_t>(16, 50));
    SetBlockField<uint8_t>(a.GetBlock(), MCBlockOffset::Monochrome1, 1);
    // Made after the flag is set, so both images start with it: angle 0 must keep it, a real
    // rotation must clear it.
    MCImage b(a);
    ASSERT_TRUE(a.RotateByAngle(0, 0, 2, 0));
    EXPECT_TRUE(Header(a).monochrome1);
    ASSERT_TRUE(b.RotateByAngle(30, 0, 0, 0));
    EXPECT_FALSE(Header(b).monochrome1);

    // A coloured 8-bit palette: nearest neighbour whatever the method, palette kept.
    MCImage c = Gray8(4, 4, std::vector<uint8_t>(16, 9));
    SetEntry(c, 9, 10, 200, 30);
    ASSERT_TRUE(c.RotateByAngle(20, 0, 2, 0));
    EXPECT_EQ(GetImageBlockPalette(c.GetBlock())[4 * 9 + 1], 200);
    const uint32_t n = c.GetWidth() * c.GetHeight();
    // Only the index 9 and the fill 0 may appear. A blend of the two, such as 4, would be an index
    // naming an unrelated colour.
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_TRUE(c.GetPixels()[i] == 9 || c.GetPixels()[i] == 0);

    // Grey 8-bit with bilinear: a new grey block, window of a new block.
    MCImage d = MCImage(std::vector<uint8_t>(16, 50).data(), 4, 4, 8, false, 40, 80);
    ASSERT_TRUE(d.RotateByAngle(20, 0, 1, 0));
    EXPECT_EQ(Header(d).windowCenter, 128);
    EXPECT_EQ(Header(d).windowWidth, 256);

    // An 8-bit fill is its low byte whatever the method: the corners match.
    for (int method : {0, 1, 2}) {
        MCImage f = Gray8(20, 20, std::vector<uint8_t>(400, 50));
        ASSERT_TRUE(f.RotateByAngle(30, 0, method, 200));
        EXPECT_EQ(f.GetPixels()[0], 200) << method;
    }

    // A bad method gives no block; a palette block is still rotated.
    MCImage e = Rgb24(4, 4, std::vector<uint8_t>(48, 1));
    // Failure here costs the image its block, so a caller cannot carry on with the old picture
    // after a false return.
    EXPECT_FALSE(e.RotateByAngle(20, 0, 5, 0));
    EXPECT_EQ(e.GetBlock(), nullptr);
    // c still has its coloured palette and so goes the nearest neighbour way, where the method
    // number plays no part.
    ASSERT_TRUE(c.RotateByAngle(20, 0, 5, 0));
}

TEST(AngleRotation, NegativeAngleTurnsTheOtherWay)
{
    std::vector<uint8_t> px(9 * 6 * 4);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(i * 13);
    for (int method : {0, 1, 2}) {
        MCImage a = Rgb32(9, 6, px), b = Rgb32(9, 6, px);
        ASSERT_TRUE(a.RotateByAngle(-25, 0, method, 0x11223344));
        // The whole blocks must match, so the sign of the angle and the direction have to cancel
        // out in size, header and fill as well as in the sampled pixels.
        ASSERT_TRUE(b.RotateByAngle(25, 1, method, 0x11223344));
        EXPECT_EQ(BlockBytesOf(a), BlockBytesOf(b)) << method;
    }
}

TEST(AngleRotation, FourthChannel)
{
    // Filtered pixels get a two-valued fourth channel; nearest and the bilinear
    // fill keep the fill's byte 3.
    std::vector<uint8_t> px(8 * 8 * 4, 100);
    // 140 differs from 0, 255 and the fill's 0x50, so each fourth byte in the result tells where
    // it came from.
    for (std::size_t i = 3; i < px.size(); i += 4)
        px[i] = 140;
    const int32_t fill = int32_t(0x50000000u);
    for (int method : {0, 1, 2}) {
        MCImage img = Rgb32(8, 8, px);
        ASSERT_TRUE(img.RotateByAngle(30, 0, method, fill));
        const uint32_t n = img.GetWidth() * img.GetHeight();
        bool sawFill = false, sawInside = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t a = img.GetPixels()[4 * i + 3];
            if (method == 2) {
                ASSERT_TRUE(a == 0 || a == 255) << int(a);
            } else {
                ASSERT_TRUE(a == 0x50 || a == (method == 0 ? 140 : 255)) << method << " " << int(a);
            }
            sawFill = sawFill || a == (method == 2 ? 0 : 0x50);
            sawInside = sawInside || a == (method == 0 ? 140 : 255);
        }
        // Without this, a result made up entirely of fill, or entirely of image, would pass the
        // loop.
        EXPECT_TRUE(sawFill && sawInside) << method;
    }
}

TEST(AngleRotation, BicubicAllInsideIsWeightedSum)
{
    // A uniform image keeps its value (to the truncation) where all taps are inside.
    std::vector<int32_t> v(1600, 1000);
    // The lowered corner makes the source minimum 600, which tells a clamped fill apart from both
    // 0 and the picture's 1000.
    v[0] = 600;
    MCImage img = Gray16(40, 40, v, false);
    ASSERT_TRUE(img.RotateByAngle(15, 1, 2, 0));
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    // The result is 49 x 49, since 40 * (cos 15 + sin 15) is 48.99, so this is pixel (24, 24), far
    // from the edges and from the 600.
    EXPECT_NEAR(Word(img, (h / 2) * w + w / 2), 1000, 1);
    EXPECT_EQ(Word(img, 0), 600);   // the fill 0 clamped to the source's minimum
}
