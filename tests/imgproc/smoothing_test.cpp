// Box blur, local averaging, sharpen more and unsharp mask: against the numpy reference
// over every format, size and selection, and the formulas' edge cases as a table.
#include "imgref.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using imgref::FromValues;
using imgref::ValuesOf;

TEST(Smoothing, EveryPixelEqualsTheReference)
{
    VL_REQUIRE_IMGREF();
    using P = MCImageProcessor;
    // A row gives the label shown on a mismatch, the reference's function name, its parameters as
    // JSON and the same call in C++. The two forms of the parameters are typed by hand, so a
    // change to one must be made to the other. Threshold 70000 lies above 65535, the largest
    // difference two 16-bit values can have, so no neighbour mean can be refused there. Threshold
    // -1 tries the value below the smallest difference.
    EXPECT_TRUE(imgref::Sweep({
        {"BoxBlur r0", "BoxBlur", R"({"radius": 0})", [](P& p) { return p.BoxBlur(0); }},
        {"BoxBlur r1", "BoxBlur", R"({"radius": 1})", [](P& p) { return p.BoxBlur(1); }},
        {"BoxBlur r5", "BoxBlur", R"({"radius": 5})", [](P& p) { return p.BoxBlur(5); }},
        {"BoxBlur r40", "BoxBlur", R"({"radius": 40})", [](P& p) { return p.BoxBlur(40); }},
        {"LocalAveraging r1 t40", "LocalAveraging", R"({"radius": 1, "threshold": 40})",
         [](P& p) { return p.LocalAveraging(1, 40); }},
        {"LocalAveraging r3 t70000", "LocalAveraging", R"({"radius": 3, "threshold": 70000})",
         [](P& p) { return p.LocalAveraging(3, 70000); }},
        {"LocalAveraging r0", "LocalAveraging", R"({"radius": 0, "threshold": 100})",
         [](P& p) { return p.LocalAveraging(0, 100); }},
        {"SharpenMore", "SharpenMore", "{}", [](P& p) { return p.SharpenMore(); }},
        {"UnsharpMask r1 a100 t0", "UnsharpMask", R"({"radius": 1, "amount": 100, "threshold": 0})",
         [](P& p) { return p.UnsharpMask(1, 100, 0); }},
        {"UnsharpMask r4 a250 t30", "UnsharpMask", R"({"radius": 4, "amount": 250, "threshold": 30})",
         [](P& p) { return p.UnsharpMask(4, 250, 30); }},
        {"UnsharpMask r2 a37 t-1", "UnsharpMask", R"({"radius": 2, "amount": 37, "threshold": -1})",
         [](P& p) { return p.UnsharpMask(2, 37, -1); }},
    }));
}

namespace {

// One row of the table: the image to build, the operation to run on it and the values that must
// come out. Source holds the values in row order, three in a row for a colour pixel, so its length
// is width x height, times 3 at 24 bits.
struct EdgeCase {
    const char* name;
    uint32_t width, height;
    int bits;
    bool isSigned;
    // The image's value range, handed to FromValues with the pixels. It can be narrower than the
    // bit depth, as 0..4095 in 16 bits, and it gives the limits that results are held to.
    int32_t lo, hi;
    std::vector<int32_t> source;
    // Returns a new image that the caller must delete; the test puts it in a unique_ptr at once.
    std::function<MCImage*(MCImageProcessor&)> run;
    std::vector<int32_t> expected;   // empty: the source
};

class SmoothingEdge : public testing::TestWithParam<EdgeCase> {};

// A 5 x 5 image of one value with a single different pixel in the middle, for cases where the
// effect on the neighbours matters.
std::vector<int32_t> Among(int32_t centre, int32_t around)
{
    std::vector<int32_t> v(25, around);
    // Index 12 is row 2, column 2 of the five-wide image: 2 * 5 + 2.
    v[12] = centre;
    return v;
}

std::vector<int32_t> Filled(std::size_t n, int32_t v) { return std::vector<int32_t>(n, v); }

}  // namespace

TEST_P(SmoothingEdge, GivesTheFormulasValue)
{
    // The image is declared before the processor, which keeps a pointer to it, so it also outlives
    // the processor.
    const EdgeCase& c = GetParam();
    MCImage image = FromValues(c.width, c.height, c.bits, c.isSigned, c.source, c.lo, c.hi);
    MCImageProcessor p(&image);
    std::unique_ptr<MCImage> out(c.run(p));
    ASSERT_NE(out, nullptr);
    // An empty list stands for "unchanged", so a row can't use it to ask for an image without
    // values.
    EXPECT_EQ(ValuesOf(out.get()), c.expected.empty() ? c.source : c.expected);
}

// Traces for the rows without one: the -5 means become -5 + 0.5 = -4.5, truncated to -4. In
// LocalAveragingReplaces an edge pixel has 5 neighbours, (4 x 50 + 100) / 5 = 60, which differs by
// 10 and is taken; the centre differs from its mean by 50 and stays 100. The colour row differs by
// exactly 20 at threshold 20, which shows that the difference must be below the threshold. The
// huge radius gives (0 + 200 + 40) / 3 = 80, and 2 * radius + 1 would not fit 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, SmoothingEdge,
    testing::Values(
        // The corner's 4-pixel window: 11 + 0.5 truncated.
        EdgeCase{"BoxBlurCorner", 2, 2, 8, false, 0, 255, {10, 11, 11, 12},
                 [](MCImageProcessor& p) { return p.BoxBlur(1); }, {11, 11, 11, 11}},
        // Truncation toward zero after the half is added moves negative means up.
        EdgeCase{"BoxBlurUniformNegative", 3, 3, 16, true, -100, 100, Filled(9, -5),
                 [](MCImageProcessor& p) { return p.BoxBlur(1); }, Filled(9, -4)},
        EdgeCase{"SharpenUniformNegative", 3, 3, 16, true, -100, 100, Filled(9, -5),
                 [](MCImageProcessor& p) { return p.SharpenMore(); }, Filled(9, -4)},
        // Flat areas stay flat, corners and edges included.
        EdgeCase{"SharpenFlatCorner", 3, 2, 16, false, 0, 4095, Filled(6, 700),
                 [](MCImageProcessor& p) { return p.SharpenMore(); }, {}},
        EdgeCase{"SharpenPeak", 5, 5, 8, false, 0, 255, Among(100, 50),
                 [](MCImageProcessor& p) { return p.SharpenMore(); },
                 {50, 50, 50, 50, 50, 50, 0, 0, 0, 50, 50, 0, 255, 0, 50, 50, 0, 0, 0, 50, 50, 50, 50, 50, 50}},
        EdgeCase{"LocalAveragingThresholdZero", 3, 3, 8, false, 0, 255, {1, 9, 3, 200, 5, 6, 7, 80, 9},
                 [](MCImageProcessor& p) { return p.LocalAveraging(2, 0); }, {}},
        // The neighbour mean of the centre is (8 x 50) / 8; the corners' 3 neighbours average
        // 200 / 3 = 66.67 -> 67, differing by 17 from 50 (below 20, taken).
        EdgeCase{"LocalAveragingReplaces", 3, 3, 8, false, 0, 255, {50, 50, 50, 50, 100, 50, 50, 50, 50},
                 [](MCImageProcessor& p) { return p.LocalAveraging(1, 20); },
                 {67, 60, 67, 60, 100, 60, 67, 60, 67}},
        // A one-pixel window has no neighbours: the pixel stays (no 0 / 0).
        EdgeCase{"LocalAveragingOnePixel", 1, 1, 16, true, -1024, 3071, {-77},
                 [](MCImageProcessor& p) { return p.LocalAveraging(1, 5000); }, {}},
        // A colour pixel whose one channel differs by the threshold keeps all three.
        EdgeCase{"LocalAveragingColourAllOrNone", 2, 1, 24, false, 0, 255, {10, 10, 10, 30, 12, 12},
                 [](MCImageProcessor& p) { return p.LocalAveraging(1, 20); }, {}},
        // 100 * 2 - 90 = 110 where the window mean is 90; 80 * 2 - 90 and 90 * 2 - 95 at the ends.
        EdgeCase{"UnsharpPushesFromTheMean", 3, 1, 8, false, 0, 255, {80, 100, 90},
                 [](MCImageProcessor& p) { return p.UnsharpMask(1, 100, 0); }, {70, 110, 85}},
        EdgeCase{"UnsharpAmountZero", 3, 1, 8, false, 0, 255, {0, 200, 40},
                 [](MCImageProcessor& p) { return p.UnsharpMask(1, 0, 0); }, {}},
        EdgeCase{"UnsharpThresholdOfTheRange", 3, 1, 16, false, 0, 4095, {0, 4095, 7},
                 [](MCImageProcessor& p) { return p.UnsharpMask(1, 500, 4095); }, {}},
        // Windows larger than the image are the whole image; a huge amount only meets the limits.
        EdgeCase{"HugeRadiusIsTheWholeImage", 3, 1, 8, false, 0, 255, {0, 200, 40},
                 [](MCImageProcessor& p) { return p.BoxBlur(std::numeric_limits<int32_t>::max()); }, {80, 80, 80}},
        EdgeCase{"HugeAmountMeetsTheLimits", 3, 1, 8, false, 0, 255, {80, 100, 90},
                 [](MCImageProcessor& p) { return p.UnsharpMask(1, std::numeric_limits<int32_t>::max(), 0); },
                 {0, 255, 0}},
        EdgeCase{"NegativeRadiusIsACopy", 3, 1, 8, false, 0, 255, {0, 200, 40},
                 [](MCImageProcessor& p) { return p.BoxBlur(-3); }, {}}),
    vltest::CaseName{});

TEST(Smoothing, SourcesWithoutPixelsAndProcessorsWithoutSource)
{
    // A default-made image has no block. The operations still answer with an image, one without a
    // block, so a caller can tell this from the null that a processor without a source gives.
    MCImage empty;
    MCImageProcessor p(&empty);
    for (auto op : std::initializer_list<std::function<MCImage*(MCImageProcessor&)>>{
             [](MCImageProcessor& q) { return q.BoxBlur(1); },
             [](MCImageProcessor& q) { return q.LocalAveraging(1, 9); },
             [](MCImageProcessor& q) { return q.SharpenMore(); },
             [](MCImageProcessor& q) { return q.UnsharpMask(1, 100, 0); },
         }) {
        // Owned here because a fresh result comes back even when there are no pixels to work on.
        std::unique_ptr<MCImage> out(op(p));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetBlock(), nullptr);
        // Made anew in each round, so an operation can't depend on what the one before it left in
        // the processor.
        MCImageProcessor none(nullptr);
        EXPECT_EQ(op(none), nullptr);
    }
}
