// Tolerance and range masks, and the extremes inside a selection.
#include "imagetest.h"

#include "frame/region.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace imgtest;

namespace {

using MaskPtr = std::unique_ptr<uint8_t, void (*)(void*)>;
MaskPtr Own(uint8_t* m) { return MaskPtr(m, VLFree); }

std::vector<uint8_t> Bits(const uint8_t* m, std::size_t n)
{
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = m[i] ? 1 : 0;
    return v;
}

void SetMask(MCRegion& r, int32_t w, int32_t h, const std::vector<uint8_t>& m)
{
    r.Reset(w, h);
    r.mask = static_cast<uint8_t*>(VLAlloc(m.size()));
    std::memcpy(r.mask, m.data(), m.size());
    r.pointCount = 4;
    r.pixelCount = int32_t(std::count_if(m.begin(), m.end(), [](uint8_t b) { return b; }));
}

MCImage Gray8(uint32_t w, uint32_t h, const std::vector<uint8_t>& px)
{
    return MCImage(px.data(), w, h, 8, false, 0, 0);
}

}  // namespace

TEST(ToleranceMask, PaletteColoursAndDistantAreas)
{
    // Index 7 and index 9 share one colour: tolerance 0 takes both, far from the seed too.
    MCImage img = Gray8(5, 1, {7, 8, 9, 7, 200});
    SetEntry(img, 7, 10, 20, 30);
    SetEntry(img, 9, 10, 20, 30);
    auto m = Own(BuildToleranceMask(img.GetBlock(), 0, 0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(Bits(m.get(), 5), (std::vector<uint8_t>{1, 0, 1, 1, 0}));

    MCImage c = Rgb24(3, 1, {100, 100, 100, 105, 95, 100, 106, 100, 100});
    auto m2 = Own(BuildToleranceMask(c.GetBlock(), 0, 0, 5));
    EXPECT_EQ(Bits(m2.get(), 3), (std::vector<uint8_t>{1, 1, 0}));
    // Bounds cut to 0..255 for colour channels.
    MCImage e = Rgb24(2, 1, {250, 0, 3, 255, 4, 0});
    auto m3 = Own(BuildToleranceMask(e.GetBlock(), 1, 0, 5));
    EXPECT_EQ(Bits(m3.get(), 2), (std::vector<uint8_t>{1, 1}));

    MCImage g = Gray16(4, 1, {-100, -90, 0, -111}, true);
    auto m4 = Own(BuildToleranceMask(g.GetBlock(), 0, 0, 10));
    EXPECT_EQ(Bits(m4.get(), 4), (std::vector<uint8_t>{1, 1, 0, 0}));

    EXPECT_EQ(BuildToleranceMask(img.GetBlock(), -1, 0, 5), nullptr);
    EXPECT_EQ(BuildToleranceMask(img.GetBlock(), 5, 0, 5), nullptr);
    EXPECT_EQ(BuildToleranceMask(img.GetBlock(), 0, 1, 5), nullptr);
    EXPECT_EQ(BuildToleranceMask(nullptr, 0, 0, 5), nullptr);
}

TEST(SimilarMask, RangeOfSelectionAndSeed)
{
    // 16-bit values 10..20 selected in the left column: every pixel from 10 to 20.
    MCImage g = Gray16(3, 3, {10, 5, 15, 20, 21, 9, 15, 12, 30}, false);
    MCRegion r;
    SetMask(r, 3, 3, {255, 0, 0, 128, 0, 0, 255, 0, 0});
    uint32_t sx = 0, sy = 0;
    auto m = Own(g.BuildSimilarMask(g.GetBlock(), &r, sx, sy));
    ASSERT_TRUE(m);
    EXPECT_EQ(Bits(m.get(), 9), (std::vector<uint8_t>{1, 0, 1, 1, 0, 0, 1, 1, 0}));
    // A selection one pixel wide has no interior pixel: the seed is the last one.
    EXPECT_EQ(sx, 0u);
    EXPECT_EQ(sy, 2u);

    // A 3 x 3 block of a 5 x 5 image: the centre is the first interior pixel.
    MCImage b = Gray8(5, 5, std::vector<uint8_t>(25, 40));
    std::vector<uint8_t> mk(25, 0);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x)
            mk[y * 5 + x] = 255;
    SetMask(r, 5, 5, mk);
    auto m2 = Own(b.BuildSimilarMask(b.GetBlock(), &r, sx, sy));
    EXPECT_EQ(sx, 2u);
    EXPECT_EQ(sy, 2u);

    // Nothing selected: seed all ones, empty 8-bit and colour masks.
    SetMask(r, 5, 5, std::vector<uint8_t>(25, 0));
    auto m3 = Own(b.BuildSimilarMask(b.GetBlock(), &r, sx, sy));
    ASSERT_TRUE(m3);
    EXPECT_EQ(sx, 0xFFFFFFFFu);
    EXPECT_EQ(sy, 0xFFFFFFFFu);
    EXPECT_EQ(Bits(m3.get(), 25), std::vector<uint8_t>(25, 0));
}

TEST(SimilarMask, SmartThinning)
{
    // Colour: the thinned mask is the range mask.
    std::vector<uint8_t> rgb(12 * 12 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t((i * 37) % 256);
    MCImage c = Rgb24(12, 12, rgb);
    uint32_t ax, ay, bx, by;
    auto a = Own(c.BuildSimilarMask(c.GetBlock(), nullptr, ax, ay));
    auto b = Own(c.BuildSmartSimilarMask(c.GetBlock(), nullptr, bx, by));
    EXPECT_EQ(Bits(a.get(), 144), Bits(b.get(), 144));
    EXPECT_EQ(ax, bx);

    // Flat around the seed (E = 0): only candidates with a flat window remain.
    std::vector<uint8_t> px(20 * 20, 50);
    px[15 * 20 + 15] = 52;   // disturbs the windows around (15, 15)
    MCImage g = Gray8(20, 20, px);
    MCRegion r;
    std::vector<uint8_t> mk(400, 0);
    for (int y = 2; y <= 6; ++y)
        for (int x = 2; x <= 6; ++x)
            mk[y * 20 + x] = 255;
    SetMask(r, 20, 20, mk);
    uint32_t sx, sy;
    auto plain = Own(g.BuildSimilarMask(g.GetBlock(), &r, sx, sy));
    auto smart = Own(g.BuildSmartSimilarMask(g.GetBlock(), &r, sx, sy));
    EXPECT_EQ(sx, 3u);
    EXPECT_EQ(sy, 3u);
    EXPECT_EQ(plain.get()[12 * 20 + 12], 255);
    EXPECT_EQ(smart.get()[12 * 20 + 12], 0);   // window reaches (15, 15)
    EXPECT_EQ(smart.get()[5 * 20 + 5], 255);
    EXPECT_EQ(smart.get()[1 * 20 + 12], 255);  // near the edge: kept unmeasured
}

TEST(RegionExtremes, MinimumAndMaximum)
{
    MCImage g = Gray16(3, 1, {50, 300, 90}, false);
    SetBlockField<int32_t>(g.GetBlock(), MCBlockOffset::Minimum, 60);
    EXPECT_EQ(g.GetMinInRegion(g.GetBlock(), nullptr), 60);   // 50 counts as the header minimum
    EXPECT_EQ(g.GetMaxInRegion(g.GetBlock(), nullptr), 300);

    MCRegion r;
    SetMask(r, 3, 1, {0, 0, 0});
    EXPECT_EQ(g.GetMinInRegion(g.GetBlock(), &r), 32767);
    EXPECT_EQ(g.GetMaxInRegion(g.GetBlock(), &r), -32768);
    SetMask(r, 3, 1, {0, 0, 255});
    EXPECT_EQ(g.GetMinInRegion(g.GetBlock(), &r), 90);

    MCImage c = Rgb24(2, 1, {255, 0, 0, 0, 255, 0});
    EXPECT_EQ(c.GetMinInRegion(c.GetBlock(), nullptr), 76);
    EXPECT_EQ(c.GetMaxInRegion(c.GetBlock(), nullptr), 150);
    MCImage p = Gray8(2, 1, {3, 4});
    EXPECT_EQ(p.GetMaxInRegion(p.GetBlock(), nullptr), 4);
    SetEntry(p, 4, 255, 0, 0);
    EXPECT_EQ(p.GetMaxInRegion(p.GetBlock(), nullptr), 76);
    EXPECT_EQ(p.GetMinInRegion(nullptr, nullptr), 0);
}
