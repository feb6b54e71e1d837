// Region histograms, means and standard deviations.
#include "imagetest.h"

#include "frame/region.h"
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

using namespace imgtest;

namespace {

// A region over w x h whose mask is given byte for byte.
void SetMask(MCRegion& r, int32_t w, int32_t h, const std::vector<uint8_t>& m)
{
    r.Reset(w, h);
    r.mask = static_cast<uint8_t*>(VLAlloc(m.size()));
    std::memcpy(r.mask, m.data(), m.size());
    r.pointCount = 4;
    // The count takes each nonzero byte as one selected pixel, whatever its size. It is set by
    // hand along with pointCount because the statistics consult these fields when a region has no
    // mask.
    r.pixelCount = int32_t(std::count_if(m.begin(), m.end(), [](uint8_t b) { return b; }));
}

MCImage Gray8(uint32_t w, uint32_t h, const std::vector<uint8_t>& px)
{
    // px must hold w x h bytes, one a pixel, since only the pointer is passed on.
    return MCImage(px.data(), w, h, 8, false, 0, 0);
}

}  // namespace

TEST(RegionStats, GreyAndInvertedPalettes)
{
    MCImage img = Gray8(4, 1, {0, 10, 20, 250});
    uint32_t c[256];
    img.LuminosityHistogram(img.GetBlock(), nullptr, c);
    EXPECT_EQ(c[0], 1u);
    EXPECT_EQ(c[10], 1u);
    EXPECT_EQ(c[250], 1u);
    // The total equals the number of pixels, so none was dropped or counted twice.
    EXPECT_EQ(std::accumulate(c, c + 256, 0u), 4u);
    EXPECT_DOUBLE_EQ(img.LuminosityMean(img.GetBlock(), nullptr), 70.0);

    // Inverted ramp: histograms count 255 - index, the mean still averages indexes.
    for (int i = 0; i < 256; ++i)
        SetEntry(img, i, uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i));
    img.LuminosityHistogram(img.GetBlock(), nullptr, c);
    EXPECT_EQ(c[255], 1u);
    EXPECT_EQ(c[245], 1u);
    EXPECT_EQ(c[5], 1u);
    RedHistogram(img.GetBlock(), nullptr, c);
    EXPECT_EQ(c[245], 1u);
    EXPECT_DOUBLE_EQ(img.LuminosityMean(img.GetBlock(), nullptr), 70.0);
    // The channel mean does go through the palette: (255 + 245 + 235 + 5) / 4 = 185, against 70
    // for the indexes.
    EXPECT_DOUBLE_EQ(RedMean(img.GetBlock(), nullptr), 185.0);
}

TEST(RegionStats, ColourLuminanceAndChannels)
{
    MCImage img = Rgb24(2, 1, {255, 0, 0, 0, 0, 255});
    uint32_t c[256];
    img.LuminosityHistogram(img.GetBlock(), nullptr, c);
    EXPECT_EQ(c[76], 1u);   // 0.299 x 255 + 0.5 = 76.745
    EXPECT_EQ(c[29], 1u);   // 0.114 x 255 + 0.5 = 29.57
    GreenHistogram(img.GetBlock(), nullptr, c);
    EXPECT_EQ(c[0], 2u);
    EXPECT_DOUBLE_EQ(RedMean(img.GetBlock(), nullptr), 127.5);
    EXPECT_DOUBLE_EQ(BlueMean(img.GetBlock(), nullptr), 127.5);
    // The values 255 and 0 both lie 127.5 from their mean.
    EXPECT_DOUBLE_EQ(img.RedStdDev(img.GetBlock(), nullptr), 127.5);
    EXPECT_DOUBLE_EQ(img.LuminosityMean(img.GetBlock(), nullptr), (76 + 29) / 2.0);
}

TEST(RegionStats, SixteenBitHistograms)
{
    // Range 100..200: 101 counters; 50 is skipped, 300 lands in the last one.
    MCImage img = Gray16(4, 1, {100, 150, 200, 200}, false);
    // The range is set by hand because pixels that go no higher than 200 would otherwise get
    // 0..255. It has to match the counters the caller provides.
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::Minimum, 100);
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::Maximum, 200);
    // Writing pixels directly leaves the range fields alone, which is how values outside the range
    // get into the block. The pixels are now 50, 150, 200 and 300.
    Store16(img.GetPixels(), 0, 50);
    Store16(img.GetPixels(), 3, 300);
    // One counter more than the range needs serves as a marker for writes past the end.
    std::vector<uint32_t> c(101 + 1, 0xDEAD);
    img.LuminosityHistogram(img.GetBlock(), nullptr, c.data());
    EXPECT_EQ(c[50], 1u);
    // 200 belongs in counter 200 - 100 = 100, and 300 is held to the same one.
    EXPECT_EQ(c[100], 2u);
    EXPECT_EQ(std::accumulate(c.begin(), c.begin() + 101, 0u), 3u);
    EXPECT_EQ(c[101], 0xDEADu);   // nothing written past the range

    // Window 1000/200: low 901, high 1100.
    MCImage w = Gray16(5, 1, {0, 900, 1000, 1100, 4000}, false, 1000, 200);
    uint32_t h[256];
    RedHistogram(w.GetBlock(), nullptr, h);
    // 0 and 900 lie below the window and share the first counter, as 1100 and 4000 share the last.
    // Unlike the luminance histogram, this one always has 256 counters and follows the window.
    EXPECT_EQ(h[0], 2u);
    EXPECT_EQ(h[255], 2u);
    EXPECT_EQ(h[127], 1u);   // (1000 - 901) / 199 x 255 = 126.9 + 0.5
    // The channel means and deviations give 0 for 16-bit grey, even though the channel histogram
    // above is filled.
    EXPECT_DOUBLE_EQ(RedMean(w.GetBlock(), nullptr), 0.0);
    EXPECT_DOUBLE_EQ(w.GreenStdDev(w.GetBlock(), nullptr), 0.0);
}

TEST(RegionStats, PopulationDeviationAndRegions)
{
    MCImage img = Gray8(2, 2, {0, 2, 100, 100});
    MCRegion r;
    // Any nonzero byte selects its pixel, so 128 counts as fully as 255. That leaves 0 and 2: mean
    // 1, deviation sqrt((1 + 1) / 2) = 1, where dividing by n - 1 would give 1.41.
    SetMask(r, 2, 2, {255, 128, 0, 0});
    EXPECT_DOUBLE_EQ(img.LuminosityMean(img.GetBlock(), &r), 1.0);
    EXPECT_DOUBLE_EQ(img.LuminosityStdDev(img.GetBlock(), &r), 1.0);

    // A mask with every byte 0: zero means and counters cleared.
    SetMask(r, 2, 2, {0, 0, 0, 0});
    uint32_t c[256];
    // Filled with 7 first, so that zeros afterwards prove the function clears the counters even
    // when nothing is selected.
    std::fill(c, c + 256, 7u);
    img.LuminosityHistogram(img.GetBlock(), &r, c);
    EXPECT_EQ(std::accumulate(c, c + 256, 0u), 0u);
    EXPECT_DOUBLE_EQ(img.LuminosityMean(img.GetBlock(), &r), 0.0);
    EXPECT_DOUBLE_EQ(img.LuminosityStdDev(img.GetBlock(), &r), 0.0);

    // No mask: a partial selection counts nothing, no outline counts everything.
    MCRegion none;
    none.Reset(2, 2);
    // (0 + 2 + 100 + 100) / 4 = 50.5, so an empty selection means the whole image.
    EXPECT_DOUBLE_EQ(img.LuminosityMean(img.GetBlock(), &none), 50.5);
    none.pointCount = 3;
    none.pixelCount = 1;
    EXPECT_DOUBLE_EQ(img.LuminosityMean(img.GetBlock(), &none), 0.0);

    // A region drawn by the selection code.
    MCImage big = Gray8(10, 10, std::vector<uint8_t>(100, 40));
    // The one dark pixel lies outside the rectangle. It leaves the region's mean at exactly 40 but
    // pulls the whole image down to 39.6.
    big.GetPixels()[0] = 0;
    MCRegion rect;
    rect.Reset(10, 10);
    MCRegionRect box{2, 2, 5, 5};
    rect.SetRectangle(box);
    EXPECT_DOUBLE_EQ(big.LuminosityMean(big.GetBlock(), &rect), 40.0);
    EXPECT_LT(big.LuminosityMean(big.GetBlock(), nullptr), 40.0);

    EXPECT_DOUBLE_EQ(img.LuminosityMean(nullptr, nullptr), 0.0);
    EXPECT_DOUBLE_EQ(RedMean(nullptr, nullptr), 0.0);
}

TEST(RegionStats, RectanglesClipToTheImage)
{
    MCImage img = Gray16(3, 2, {10, 20, 30, 40, 50, 60}, false);
    // Raising the minimum above two of the pixels makes the lower limit visible in the means.
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::Minimum, 25);
    // Right and bottom are exclusive: {1, 1, 3, 2} covers columns 1 and 2 of row 1, so 50 and 60
    // average to 55. Rectangles are cut to the image first, and one that has nothing left gives 0
    // instead of dividing by zero.
    struct Case {
        MCImageRect r;
        double mean;
    } cases[] = {
        {{0, 0, 0, 2}, 0.0},          // right = left: no pixel
        {{0, 0, 2, 1}, 25.0},         // 10 and 20 raised to the minimum
        {{1, 1, 3, 2}, 55.0},
        {{-5, -5, 100, 100}, (25 + 25 + 30 + 40 + 50 + 60) / 6.0},
        {{5, 5, 9, 9}, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(img.RectangleMean(img.GetBlock(), c.r), c.mean)
            << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
    // The deviation uses raw values around the raised mean: 10 and 20 around 25.
    EXPECT_DOUBLE_EQ(img.RectangleStdDev(img.GetBlock(), {0, 0, 2, 1}), std::sqrt((225.0 + 25.0) / 2));
    EXPECT_DOUBLE_EQ(img.RectangleStdDev(img.GetBlock(), {0, 0, 0, 0}), 0.0);
    EXPECT_GT(img.RectangleStdDev(img.GetBlock(), {-1, -1, 50, 50}), 0.0);
}
