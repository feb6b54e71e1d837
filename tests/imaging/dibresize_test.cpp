// DIB rescaling and canvas changes.
#include "dibtest.h"

#include "imaging/dib.h"
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <set>

using namespace dibtest;

namespace {
// A one-row 24-bit DIB whose column x has red = x * 10 + 10.
DibPtr Columns(int w)
{
    std::vector<uint8_t> rgb;
    for (int x = 0; x < w; ++x)
        rgb.insert(rgb.end(), {uint8_t(10 * x + 10), 0, 0});
    return Dib24(w, 1, rgb);
}
int RedAt(const unsigned char* dib, int x, int y = 0) { return Bgr(dib, x, y)[2]; }
int DibWordAt(const unsigned char* dib) { return GetDibBits(dib)[0] | (GetDibBits(dib)[1] << 8); }
}  // namespace

TEST(CubicKernel, Weights)
{
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(0.5), 23.0 / 48.0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(-0.5), 23.0 / 48.0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(1), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(-1.5), 1.0 / 48.0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(2), 0.0);
    const double f = 0.3;
    EXPECT_NEAR(CubicBSplineWeight(-1 - f) + CubicBSplineWeight(-f) + CubicBSplineWeight(1 - f) +
                    CubicBSplineWeight(2 - f),
                1.0, 1e-12);
}

TEST(DibResize, NearestRowsAndDepths)
{
    // Height 2 to 4: memory rows 0..3 take source rows 0, 1, 1, 1.
    DibPtr d8 = Own(NewDib8(1, 2));
    GetDibBits(d8.get())[0] = 11;
    GetDibBits(d8.get())[4] = 22;
    d8.get()[40 + 4 * 22] = 99;   // a table entry that must be carried
    DibPtr n = Own(ResizeDibNearest(d8.get(), 1, 4));
    ASSERT_TRUE(n);
    std::vector<int> rows;
    for (int r = 0; r < 4; ++r)
        rows.push_back(GetDibBits(n.get())[4 * r]);
    EXPECT_EQ(rows, (std::vector<int>{11, 22, 22, 22}));
    EXPECT_EQ(Entry(n.get(), 22)[0], 99);

    // 4-bit: nibbles copied, table kept.
    DibPtr d4 = Own(NewDib4(4, 1));
    GetDibBits(d4.get())[0] = 0x12;
    GetDibBits(d4.get())[1] = 0x34;
    d4.get()[40 + 4 * 3 + 1] = 77;
    DibPtr n4 = Own(ResizeDibNearest(d4.get(), 2, 1));
    ASSERT_TRUE(n4);
    EXPECT_EQ(GetDibBits(n4.get())[0], 0x13);   // columns 0 and 2
    EXPECT_EQ(Entry(n4.get(), 3)[1], 77);
    DibPtr w4 = Own(ResizeDibNearest(d4.get(), 8, 1));
    EXPECT_EQ(GetDibBits(w4.get())[0], 0x12);   // 0, 1 (trunc(0.5+0.5)), ...

    // 2 columns to 4: 0, 1, 1, 1.
    DibPtr c = Columns(2);
    DibPtr wide = Own(ResizeDibNearest(c.get(), 4, 1));
    EXPECT_EQ((std::vector<int>{RedAt(wide.get(), 0), RedAt(wide.get(), 1), RedAt(wide.get(), 2),
                                RedAt(wide.get(), 3)}),
              (std::vector<int>{10, 20, 20, 20}));
    EXPECT_EQ(ResizeDibNearest(nullptr, 2, 2), nullptr);
    EXPECT_EQ(ResizeDibNearest(c.get(), -1, 2), nullptr);
}

TEST(DibResize, Bilinear)
{
    // A row 0, 100 to 4 columns gives 0, 50, 100, 100.
    DibPtr d = Dib24(2, 1, {0, 0, 0, 100, 0, 0});
    DibPtr r = Own(ResizeDibBilinear(d.get(), 4, 1));
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<int>{RedAt(r.get(), 0), RedAt(r.get(), 1), RedAt(r.get(), 2),
                                RedAt(r.get(), 3)}),
              (std::vector<int>{0, 50, 100, 100}));

    // 8 bits: the indexes are interpolated and the table kept.
    DibPtr d8 = Own(NewDib8(2, 1));
    GetDibBits(d8.get())[0] = 0;
    GetDibBits(d8.get())[1] = 100;
    d8.get()[40 + 4 * 50 + 2] = 222;   // entry 50 red: an unrelated colour
    DibPtr r8 = Own(ResizeDibBilinear(d8.get(), 4, 1));
    ASSERT_TRUE(r8);
    EXPECT_EQ(Index8(r8.get(), 1, 0), 50);
    EXPECT_EQ(Entry(r8.get(), 50)[2], 222);

    // 16 bits through 24: 5-5-5 words come back.
    DibPtr d16 = Own(Dib24To16(Dib24(2, 1, {248, 0, 0, 0, 0, 248}).get()));
    DibPtr r16 = Own(ResizeDibBilinear(d16.get(), 2, 2));
    ASSERT_TRUE(r16);
    EXPECT_EQ(BitmapInfoHeader::Read(r16.get()).bitCount, 16);
    EXPECT_EQ(DibWordAt(r16.get()), 0x7C00);
}

TEST(DibResize, Bicubic)
{
    // Same size: a uniform 200 loses weight at the border (left edge 166, corner 138).
    DibPtr d = Dib24(5, 5, std::vector<uint8_t>(75, 200));
    DibPtr r = Own(ResizeDibBicubic(d.get(), 5, 5));
    ASSERT_TRUE(r);
    EXPECT_EQ(RedAt(r.get(), 2, 2), 200);
    EXPECT_EQ(RedAt(r.get(), 0, 2), 166);
    EXPECT_EQ(RedAt(r.get(), 0, 0), 138);

    // 8 bits: a new table of 4-bit colours, black entries first; grey becomes
    // multiples of 16.
    DibPtr g8 = Own(NewDib8(4, 4));
    for (int i = 0; i < 16; ++i)
        GetDibBits(g8.get())[i] = uint8_t(i * 16 + 7);
    DibPtr b8 = Own(ResizeDibBicubic(g8.get(), 4, 4));
    ASSERT_TRUE(b8);
    std::set<int> levels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::vector<uint8_t> e = Entry(b8.get(), Index8(b8.get(), x, y));
            EXPECT_EQ(e[0] % 16, 0);
            EXPECT_EQ(e[0], e[1]);
            EXPECT_EQ(e[1], e[2]);
            levels.insert(e[0]);
        }
    EXPECT_LE(levels.size(), 16u);
    EXPECT_EQ(Entry(b8.get(), 0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(DibResize, Canvas)
{
    // 5 columns widened to 6, centred, fill 0: black column on the right.
    DibPtr five = Columns(5);
    DibPtr w = Own(ResizeDibCanvas(five.get(), 6, 1, 4, 0));
    ASSERT_TRUE(w);
    EXPECT_EQ(RedAt(w.get(), 0), 10);
    EXPECT_EQ(RedAt(w.get(), 4), 50);
    EXPECT_EQ(RedAt(w.get(), 5), 0);

    // Narrowing 6 to 3 keeps columns 1..3 (anchor 4), 3..5 (anchor 5), 0..2 (anchor 3).
    DibPtr six = Columns(6);
    struct {
        int anchor, first;
    } cases[] = {{4, 1}, {5, 3}, {3, 0}, {1, 1}, {8, 3}};
    for (auto c : cases) {
        DibPtr n = Own(ResizeDibCanvas(six.get(), 3, 1, c.anchor, 0));
        ASSERT_TRUE(n);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(RedAt(n.get(), x), 10 * (c.first + x) + 10) << "anchor " << c.anchor;
    }

    // Vertical anchors count from the top of the picture.
    DibPtr col = Dib24(1, 2, {1, 0, 0, 2, 0, 0});
    DibPtr top = Own(ResizeDibCanvas(col.get(), 1, 4, 1, 0));
    EXPECT_EQ(RedAt(top.get(), 0, 0), 1);
    EXPECT_EQ(RedAt(top.get(), 0, 1), 2);
    DibPtr bottom = Own(ResizeDibCanvas(col.get(), 1, 4, 7, 0));
    EXPECT_EQ(RedAt(bottom.get(), 0, 3), 2);
    EXPECT_EQ(RedAt(bottom.get(), 0, 0), 0);

    // Fill red (byte 2): red area in 24 bits, 0x7C00 in 16 bits.
    DibPtr red = Own(ResizeDibCanvas(five.get(), 7, 2, 0, 0x00FF0000));
    EXPECT_EQ(Bgr(red.get(), 6, 1), (std::vector<uint8_t>{0, 0, 255}));
    DibPtr f16 = Own(Dib24To16(five.get()));
    DibPtr red16 = Own(ResizeDibCanvas(f16.get(), 6, 1, 0, 0x00FF0000));
    const unsigned char* p = GetDibBits(red16.get()) + 10;
    EXPECT_EQ(p[0] | (p[1] << 8), 0x7C00);
    // Only the fourth byte set: the new area stays 0, also in 32 bits.
    DibPtr f32 = Own(Dib24To32(five.get()));
    DibPtr top32 = Own(ResizeDibCanvas(f32.get(), 6, 1, 0, 0xFF000000u));
    EXPECT_EQ(Bgr(top32.get(), 5, 0, 4), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Anchor 9 (and any negative anchor): an identical copy.
    for (int anchor : {9, -1}) {
        DibPtr same = Own(ResizeDibCanvas(five.get(), 2, 2, anchor, 0));
        ASSERT_TRUE(same);
        ASSERT_EQ(GetDibSize(same.get()), GetDibSize(five.get()));
        EXPECT_EQ(0, std::memcmp(same.get(), five.get(), GetDibSize(five.get())));
    }

    // 8 bits through 24: a new table; an 8-bit grey picture keeps multiples of 16.
    DibPtr g8 = Own(NewDib8(2, 1));
    GetDibBits(g8.get())[0] = 37;
    GetDibBits(g8.get())[1] = 200;
    DibPtr c8 = Own(ResizeDibCanvas(g8.get(), 3, 1, 0, 0));
    ASSERT_TRUE(c8);
    EXPECT_EQ(Entry(c8.get(), Index8(c8.get(), 0, 0))[0], 32);
    EXPECT_EQ(Entry(c8.get(), Index8(c8.get(), 1, 0))[0], 192);
}
