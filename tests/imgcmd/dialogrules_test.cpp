// The rules of the thresholding, subtraction, hue/saturation/value and brightness/contrast
// dialogs without their widgets: limits, sampling, zoom, flattening, wrapping and clamps.
#include "imgcmd/dialogvalues.h"
#include "imgcmd/histogrampicture.h"
#include "imgcmd/thresholdlimits.h"

#include "imaging/mcimage.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace vlimgcmd;

TEST(ThresholdLimits, StartAtThirdsAndKeepLowerAtOrBelowUpper)
{
    MCThresholdLimits limits;
    limits.Reset(0, 255);
    EXPECT_EQ(limits.Lower(), 85);
    EXPECT_EQ(limits.Upper(), 170);
    // The lower slider pushed past the upper limit takes the upper limit with it.
    limits.SlideLower(200);
    EXPECT_EQ(limits.Lower(), 200);
    EXPECT_EQ(limits.Upper(), 200);
    // The upper limit never goes below the lower one.
    limits.SlideUpper(10);
    EXPECT_EQ(limits.Upper(), 200);
    limits.SpinUpper(+1);
    EXPECT_EQ(limits.Upper(), 200);
    limits.SpinUpper(-1);
    EXPECT_EQ(limits.Upper(), 201);
    // A spin from a text above the upper limit raises it too.
    limits.SpinLower(-1);
    limits.SpinLower(-1);
    EXPECT_EQ(limits.Lower(), 202);
    EXPECT_EQ(limits.Upper(), 202);
    EXPECT_EQ(limits.m_nUpperText, 202);
}

TEST(ThresholdLimits, SpinsStopAtTheImageRangeAndStartFromATypedText)
{
    struct Case {
        int32_t mn, mx;
        int64_t lowerText, upperText;
        bool lower;
        int delta;
        int32_t wantLower, wantUpper;
    };
    const Case cases[] = {
        {0, 255, 0, 170, true, +1, 0, 170},           // down at the minimum
        {0, 255, 255, 255, true, -1, 255, 255},       // up at the maximum
        {0, 255, 85, 255, false, -1, 85, 255},        // upper up at the maximum
        {-100, 100, -33, 33, false, +5, -33, 28},     // a signed range
        {0, 4095, 1000, 2730, true, -1, 1001, 2730},  // typed 1000, then up
        {0, 4095, 5000, 2730, true, 0, 4095, 4095},   // typed past the maximum
        {0, 255, 90, 20, false, 0, 90, 90},           // typed upper below the lower limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mn << ".." << c.mx << " " << c.lowerText << "/" << c.upperText);
        MCThresholdLimits limits;
        limits.Reset(c.mn, c.mx);
        limits.m_nLowerText = c.lowerText;
        limits.m_nUpperText = c.upperText;
        if (c.lower)
            limits.SpinLower(c.delta);
        else
            limits.SpinUpper(c.delta);
        EXPECT_EQ(limits.Lower(), c.wantLower);
        EXPECT_EQ(limits.Upper(), c.wantUpper);
        EXPECT_LE(limits.Minimum(), limits.Lower());
        EXPECT_LE(limits.Upper(), limits.Maximum());
    }
}

TEST(ThresholdLimits, LimitLinesScaleTheRangeToTheBarsAndStandLeftForAFlatImage)
{
    MCThresholdLimits limits;
    limits.Reset(0, 255);
    EXPECT_EQ(limits.LineX(85), 85);     // 85.33
    EXPECT_EQ(limits.LineX(170), 171);   // 170.67
    EXPECT_EQ(limits.LineX(255), 256);
    limits.Reset(-1024, 3071);
    EXPECT_EQ(limits.LineX(-1024), 0);
    EXPECT_EQ(limits.LineX(1024), 128);
    // One value only: no finite scale, both lines at the left edge.
    limits.Reset(7, 7);
    EXPECT_EQ(limits.Lower(), 7);
    EXPECT_EQ(limits.Upper(), 7);
    EXPECT_EQ(limits.LineX(limits.Lower()), 0);
    EXPECT_EQ(limits.LineX(limits.Upper()), 0);
    const QImage picture = DrawThresholdHistogram(MCHistogramBins{}, Qt::black, 50, limits);
    EXPECT_EQ(picture.pixelColor(0, 50), QColor(255, 0, 0));
    EXPECT_NE(picture.pixelColor(1, 50), QColor(255, 0, 0));
}

TEST(ThresholdHistogram, SixteenBitBinsPickTheCountOfEverySixteenthValue)
{
    // 0..4095 in three rows with uneven counts: row 0 every value, row 1 the even ones (odd
    // columns 4095), row 2 the multiples of 3 (others 0).
    const uint32_t w = 4096, h = 3;
    std::vector<uint16_t> px(size_t(w) * h);
    std::map<int, uint32_t> count;
    for (uint32_t x = 0; x < w; ++x) {
        px[x] = uint16_t(x);
        px[w + x] = uint16_t(x % 2 == 0 ? x : 4095);
        px[2 * w + x] = uint16_t(x % 3 == 0 ? x : 0);
    }
    for (uint16_t v : px)
        ++count[v];
    MCImage image(px.data(), w, h, 16, false, 2048, 4096);
    UpdateImageBlockRange(image.GetBlock());
    const std::vector<uint32_t> counts = LuminosityCounts(image, nullptr);
    ASSERT_EQ(counts.size(), 4096u);
    const MCHistogramBins bins = DisplayBins(counts);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(bins[size_t(k)], count[16 * k]) << k;
    // An 8-bit image keeps its 256 counts as they are.
    std::vector<uint8_t> px8(256);
    for (int i = 0; i < 256; ++i)
        px8[size_t(i)] = uint8_t(i / 2);
    MCImage grey(px8.data(), 16, 16, 8, false, 128, 256);
    const MCHistogramBins bins8 = DisplayBins(LuminosityCounts(grey, nullptr));
    EXPECT_EQ(bins8[0], 2u);
    EXPECT_EQ(bins8[127], 2u);
    EXPECT_EQ(bins8[128], 0u);
    // A 16-bit header whose range no word can span, or upside down, gives no counts to draw.
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Minimum, INT32_MIN);
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Maximum, INT32_MAX);
    EXPECT_TRUE(LuminosityCounts(image, nullptr).empty());
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Minimum, 10);
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Maximum, 9);
    EXPECT_TRUE(LuminosityCounts(image, nullptr).empty());
    EXPECT_EQ(SampleBins({}), MCHistogramBins{});
}

TEST(ThresholdHistogram, AutomaticZoom)
{
    struct Case {
        std::map<int, uint32_t> bins;
        int zoom;
        bool enabled;
    };
    const Case cases[] = {
        {{}, 1, false},
        {{{40, 1000}}, 99, true},                                  // one bin: c / c
        {{{1, 60}, {2, 50}, {3, 40}, {4, 30}}, 66, true},          // 60 / 90
        {{{1, 10}, {2, 10}, {3, 10}, {4, 10}}, 50, true},          // equal counts
        {{{1, 1}, {9, 1000000}, {2, 1}, {3, 1}, {4, 1}}, 99, true},
        {{{1, 5}, {2, 5}, {3, 5}}, 99, true},                      // three bins: f is 0
    };
    for (const Case& c : cases) {
        MCHistogramBins bins{};
        for (const auto& [i, n] : c.bins)
            bins[size_t(i)] = n;
        bool enabled = !c.enabled;
        EXPECT_EQ(AutomaticZoom(bins, enabled), c.zoom);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(ThresholdHistogram, BarsTakeTheChannelColourAndTheZoomScale)
{
    MCHistogramBins bins{};
    bins[10] = 100;
    bins[20] = 50;
    bins[30] = 1;
    MCThresholdLimits limits;
    limits.Reset(0, 255);
    // Zoom 50: scale 50, so 100 is cut at 115, 50 reaches 100 and 1 reaches 2.
    const QImage picture = DrawThresholdHistogram(bins, QColor(0, 128, 0), 50, limits);
    ASSERT_EQ(picture.size(), QSize(260, 144));
    auto top = [&](int x) {
        int y = kHistogramBaseRow;
        while (y >= 0 && picture.pixelColor(x, y) == QColor(0, 128, 0))
            --y;
        return kHistogramBaseRow - y;
    };
    EXPECT_EQ(top(12), 115);
    EXPECT_EQ(top(22), 100);
    EXPECT_EQ(top(32), 2);
    EXPECT_EQ(top(42), 0);
    EXPECT_EQ(picture.pixelColor(85, 60), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(171, 60), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(171, 0), QColor(192, 192, 192));
}

TEST(BrightnessContrastHistogram, ADominantBinAndTheNextTallestAreFlattened)
{
    // A black background: bin 0 holds most pixels.
    MCHistogramBins bins{};
    bins[0] = 10000;
    bins[50] = 800;
    bins[100] = 400;
    bins[101] = 3;
    MCFlattenedBins flat = FlattenTallestBins(bins);
    EXPECT_EQ(flat.bins[0], 0u);     // took bin 1
    EXPECT_EQ(flat.bins[50], 0u);    // took bin 51
    EXPECT_EQ(flat.scale, 800u);
    EXPECT_EQ(HistogramBarLength(flat.bins[100], flat.scale), 50);
    EXPECT_EQ(HistogramBarLength(flat.bins[101], flat.scale), 1);   // 0.375 rounds to 0, shown as 1
    EXPECT_EQ(HistogramBarLength(0, flat.scale), 0);
    EXPECT_EQ(HistogramBarLength(5000, 10), 115);
    // The last bin takes its left neighbour; an empty histogram scales by 1.
    bins = {};
    bins[255] = 90;
    bins[254] = 7;
    flat = FlattenTallestBins(bins);
    EXPECT_EQ(flat.bins[255], 7u);
    EXPECT_EQ(flat.bins[254], 7u);   // the second pass flattened it with its right neighbour
    EXPECT_EQ(flat.scale, 7u);
    EXPECT_EQ(FlattenTallestBins(MCHistogramBins{}).scale, 1u);

    // Drawn: the background bin has no bar, bin 100 is half the box's bar scale.
    std::vector<uint32_t> counts(256, 0);
    counts[0] = 10000;
    counts[50] = 800;
    counts[100] = 400;
    const QImage picture = DrawFlattenedHistogram(counts);
    EXPECT_NE(picture.pixelColor(2, kHistogramBaseRow), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(102, kHistogramBaseRow - 49), QColor(Qt::black));
    EXPECT_NE(picture.pixelColor(102, kHistogramBaseRow - 50), QColor(Qt::black));
}

TEST(SubtractionValues, MaskPositionWrapsBelowZeroAndStopsAtTheLast)
{
    MCSubtractionValues v;
    v.SpinMask(+1, 3);   // the down arrow at 0
    EXPECT_EQ(v.maskPosition, 2u);
    v.SpinMask(-1, 3);   // the up arrow at the last position
    EXPECT_EQ(v.maskPosition, 2u);
    v.SpinMask(+1, 3);
    EXPECT_EQ(v.maskPosition, 1u);
    v.maskPosition = 40;   // typed beyond the end
    v.KeepMaskIn(3);
    EXPECT_EQ(v.maskPosition, 2u);
    v.SpinMask(+1, 1);
    EXPECT_EQ(v.maskPosition, 0u);
    // Offsets go negative without a limit of the dialog's own.
    for (int i = 0; i < 5; ++i)
        v.SpinOffsetX(+1);
    v.SpinOffsetY(-1);
    EXPECT_EQ(v.offsetX, -5);
    EXPECT_EQ(v.offsetY, 1);
    v.offsetX = INT32_MIN;
    v.SpinOffsetX(+1);
    EXPECT_EQ(v.offsetX, INT32_MIN);
}

TEST(AdjustValues, SpinsStopAtTheRangeEnds)
{
    struct Case {
        int32_t mn, mx, start;
        int delta;
        int32_t want;
    };
    const Case cases[] = {
        {-180, 180, 180, -1, 180}, {-180, 180, 179, -1, 180}, {-180, 180, -180, +1, -180},
        {-100, 100, 100, -1, 100}, {-100, 100, 0, +1, -1},
    };
    for (const Case& c : cases) {
        MCRangedValue v{c.mn, c.mx, c.start};
        v.Spin(c.delta);
        EXPECT_EQ(v.value, c.want) << c.start << " " << c.delta;
    }
    MCRangedValue v{-100, 100, 0};
    v.Set(250);
    EXPECT_EQ(v.value, 100);
}
