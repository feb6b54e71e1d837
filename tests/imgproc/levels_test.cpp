// Automatic levels and contrast, inversion and equalisation: the worked vectors, the
// mended faults, and every format against the numpy reference.
#include "adjusttest.h"
#include "imgref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace adjusttest;

TEST(Levels, WorkedVectorsOfLevelsAndEqualisation)
{
    // Runs of equal values on a square grey image, and what each run becomes.
    struct Case {
        const char* what;
        MCImage* (MCImageProcessor::*op)() const;
        std::vector<std::pair<int, uint8_t>> runs;   // (count, value)
        std::vector<int32_t> out;                    // per run
    };
    const Case cases[] = {
        // 16 x 16: threshold 16, ends 60 and 180.
        {"AutoLevels", &MCImageProcessor::AutoLevels, {{100, 60}, {56, 120}, {100, 180}}, {0, 128, 255}},
        // 4 x 4: equalisation 128, 192, 255; the AutoLevels after it has ends 128 and 129.
        {"Equalize", &MCImageProcessor::Equalize, {{8, 10}, {4, 20}, {4, 30}}, {0, 255, 255}},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> px;
        for (const auto& [n, v] : k.runs)
            px.insert(px.end(), std::size_t(n), v);
        const uint32_t side = uint32_t(std::lround(std::sqrt(double(px.size()))));
        MCImage image = Grey8(px, side, side);
        const auto v = Values(Owned((MCImageProcessor(&image).*k.op)()).get());
        ASSERT_EQ(v.size(), px.size()) << k.what;
        std::size_t at = 0;
        for (std::size_t r = 0; r < k.runs.size(); at += std::size_t(k.runs[r].first), ++r)
            EXPECT_EQ(v[at], k.out[r]) << k.what << " run " << r;
    }
}

TEST(Levels, AutoLevelsWithoutEndsAboveTheThresholdKeepsTheFullRange)
{
    // Sixteen distinct values, threshold 4: no count exceeds it, so the ends are 0 and 255.
    std::vector<uint8_t> px(16);
    for (int i = 0; i < 16; ++i)
        px[i] = uint8_t(i * 17);
    MCImage image = Grey8(px, 4, 4);
    MCImage c24 = Colour(px, 1, 5);   // five pixels of distinct bytes
    for (auto op : {&MCImageProcessor::AutoLevels, &MCImageProcessor::AutoContrast}) {
        Owned grey((MCImageProcessor(&image).*op)());
        ASSERT_TRUE(grey);
        EXPECT_EQ(Values(grey.get()), Values(&image));
        Owned rgb((MCImageProcessor(&c24).*op)());
        ASSERT_TRUE(rgb);
        EXPECT_EQ(Values(rgb.get()), Values(&c24));
    }
}

TEST(Levels, InvertMirrorsTheRangeAndTheHeaderFollowsThePixels)
{
    MCImage u12 = Grey16({1000, 0, 4095}, 3, 1, false, 0, 4095);
    Owned a(MCImageProcessor(&u12).Invert());
    ASSERT_TRUE(a);
    EXPECT_EQ(Values(a.get()), (std::vector<int32_t>{3095, 4095, 0}));

    // CT: max - v runs 0..4095, past the header's 3071; the range is taken from the pixels.
    MCImage ct = Grey16({-1024, 3071, 0}, 3, 1, true, -1024, 3071);
    Owned b(MCImageProcessor(&ct).Invert());
    ASSERT_TRUE(b);
    EXPECT_EQ(Values(b.get()), (std::vector<int32_t>{4095, 0, 3071}));
    EXPECT_EQ(HeaderMin(b.get()), 0);
    EXPECT_EQ(HeaderMax(b.get()), 4095);
}

TEST(Levels, InvertOfAColourPaletteChangesThePaletteOnly)
{
    MCImage image = imgref::MakeImage(imgref::Format::Palette8, 9, 2, 5);
    const auto sel = imgref::MakeSelection(9, 2, 5);
    Owned r(MCImageProcessor(&image, sel.get()).Invert());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetBitsPerPixel(), 8);
    EXPECT_EQ(Values(r.get()), Values(&image));
    const unsigned char* sp = GetImageBlockPalette(image.GetBlock());
    const unsigned char* rp = GetImageBlockPalette(r->GetBlock());
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(rp[i], i % 4 == 3 ? sp[i] : 255 - sp[i]) << "palette byte " << i;

    // A 16-bit palette image: its entries, not its indices.
    const std::vector<uint16_t> idx{0, 2, 1};
    const std::vector<uint8_t> red{10, 20, 30}, green{40, 50, 60}, blue{70, 80, 90};
    MCImage pal16(idx.data(), 3, 1, 3, red.data(), green.data(), blue.data());
    Owned q(MCImageProcessor(&pal16).Invert());
    ASSERT_TRUE(q);
    EXPECT_EQ(Values(q.get()), Values(&pal16));
    const unsigned char* e = GetImageBlockPalette(q->GetBlock());
    EXPECT_EQ((std::vector<int>{e[0], e[1], e[2], e[8], e[9], e[10]}), (std::vector<int>{245, 215, 185, 225, 195, 165}));
}

TEST(Levels, SixteenBitEqualizeKeepsFirstPassEntriesWide)
{
    // K = 65536: the top entry is 65536, which stored as 16 bits would wrap to 0 and turn
    // the stretch upside down.
    MCImage image = Grey16({0, 65535}, 2, 1, false, 0, 65535);
    Owned r(MCImageProcessor(&image).Equalize());
    ASSERT_TRUE(r);
    EXPECT_EQ(Values(r.get()), (std::vector<int32_t>{0, 65535}));
    EXPECT_EQ(HeaderMax(r.get()), 65535);
}

TEST(Levels, SixteenBitValuesOutsideTheHeaderRangeReadTheTableEnds)
{
    // 5000 above a 0..4095 header and -7 below it: no table or histogram index leaves 0..K - 1.
    MCImage image = Grey16({5000, 0, 2000, 4095}, 4, 1, true, 0, 4095);
    Owned inv(MCImageProcessor(&image).Invert());
    ASSERT_TRUE(inv);
    EXPECT_EQ(Values(inv.get())[0], 0);
    for (auto op : {&MCImageProcessor::AutoLevels, &MCImageProcessor::Equalize}) {
        Owned r((MCImageProcessor(&image).*op)());
        ASSERT_TRUE(r);
        const auto v = Values(r.get());
        EXPECT_EQ(v[0], v[3]) << "5000 counts as 4095";
    }
}

TEST(Levels, NoImageForUnusableSources)
{
    MCImage empty;
    MCImage upsideDown = Grey16({1, 2}, 2, 1, false, 10, 5);
    for (auto op : {&MCImageProcessor::AutoLevels, &MCImageProcessor::AutoContrast, &MCImageProcessor::Invert,
                    &MCImageProcessor::Equalize, &MCImageProcessor::EqualizePerChannel}) {
        EXPECT_EQ((MCImageProcessor(nullptr).*op)(), nullptr);
        EXPECT_EQ((MCImageProcessor(&empty).*op)(), nullptr);
        EXPECT_EQ((MCImageProcessor(&upsideDown).*op)(), nullptr);
    }
}

TEST(Levels, EveryFormatMatchesTheReference)
{
    VL_REQUIRE_IMGREF();
    EXPECT_TRUE(imgref::Sweep({
        {"AutoLevels", "AutoLevels", "{}", [](MCImageProcessor& p) { return p.AutoLevels(); }},
        {"AutoContrast", "AutoContrast", "{}", [](MCImageProcessor& p) { return p.AutoContrast(); }},
        {"Invert", "Invert", "{}", [](MCImageProcessor& p) { return p.Invert(); }},
        {"Equalize", "Equalize", "{}", [](MCImageProcessor& p) { return p.Equalize(); }},
        {"EqualizePerChannel", "EqualizePerChannel", "{}", [](MCImageProcessor& p) { return p.EqualizePerChannel(); }},
    }));
}
