// Gaussian blur: against the numpy reference (sums in tap order) over every format, size
// and selection, and the formula's edge cases as a table.
#include "imgref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using imgref::FromValues;
using imgref::ValuesOf;

TEST(GaussianBlur, EveryPixelEqualsTheReference)
{
    VL_REQUIRE_IMGREF();
    using P = MCImageProcessor;
    EXPECT_TRUE(imgref::Sweep({
        {"GaussianBlur 1", "GaussianBlur", R"({"sigma": 1.0})", [](P& p) { return p.GaussianBlur(1.0); }},
        {"GaussianBlur 0.4", "GaussianBlur", R"({"sigma": 0.4})", [](P& p) { return p.GaussianBlur(0.4); }},
        {"GaussianBlur 1.7", "GaussianBlur", R"({"sigma": 1.7})", [](P& p) { return p.GaussianBlur(1.7); }},
        {"GaussianBlur 3.3", "GaussianBlur", R"({"sigma": 3.3})", [](P& p) { return p.GaussianBlur(3.3); }},
        // Taps beyond the image never count, however many there are.
        {"GaussianBlur 1e9", "GaussianBlur", R"({"sigma": 1e9})", [](P& p) { return p.GaussianBlur(1e9); }},
    }));
}

namespace {

struct GaussCase {
    const char* name;
    uint32_t width, height;
    int bits;
    bool isSigned;
    int32_t lo, hi;
    std::vector<int32_t> source;
    double sigma;
    std::vector<int32_t> expected;   // empty: the source
};

class GaussianEdge : public testing::TestWithParam<GaussCase> {};

}  // namespace

TEST_P(GaussianEdge, GivesTheFormulasValue)
{
    const GaussCase& c = GetParam();
    MCImage image = FromValues(c.width, c.height, c.bits, c.isSigned, c.source, c.lo, c.hi);
    MCImageProcessor p(&image);
    std::unique_ptr<MCImage> out(p.GaussianBlur(c.sigma));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ValuesOf(out.get()), c.expected.empty() ? c.source : c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GaussianEdge,
    testing::Values(
        // A single row: the column pass has its one tap; the row's first pixels use the taps
        // that fall inside it, divided by their weights' sum.
        GaussCase{"RowStart", 7, 1, 8, false, 0, 255, {0, 100, 100, 100, 100, 100, 100}, 1.0,
                  {43, 74, 95, 100, 100, 100, 100}},
        // Each pass adds one half and truncates toward zero: -3 -> -2 -> -1.
        GaussCase{"FlatNegative", 5, 5, 16, true, -100, 100, std::vector<int32_t>(25, -3), 1.0,
                  std::vector<int32_t>(25, -1)},
        GaussCase{"FlatUnsigned", 4, 3, 16, false, 0, 4095, std::vector<int32_t>(12, 4095), 1.0, {}},
        // 8-bit limits are 0 and 255 whatever the header says.
        GaussCase{"EightBitIgnoresHeaderLimits", 3, 1, 8, false, 100, 120, {0, 0, 255}, 1.0, {20, 70, 146}},
        GaussCase{"OneTap", 3, 2, 8, false, 0, 255, {9, 200, 3, 77, 0, 255}, 0.4, {}},
        GaussCase{"SigmaZero", 3, 1, 8, false, 0, 255, {9, 200, 3}, 0.0, {}},
        GaussCase{"SigmaNegative", 3, 1, 8, false, 0, 255, {9, 200, 3}, -2.0, {}},
        GaussCase{"SigmaNaN", 3, 1, 8, false, 0, 255, {9, 200, 3}, std::numeric_limits<double>::quiet_NaN(), {}},
        GaussCase{"SigmaInfinite", 3, 1, 8, false, 0, 255, {9, 200, 3}, std::numeric_limits<double>::infinity(), {}}),
    vltest::CaseName{});

TEST(GaussianBlur, SourcesWithoutPixelsAndProcessorsWithoutSource)
{
    MCImage empty;
    MCImageProcessor p(&empty);
    std::unique_ptr<MCImage> out(p.GaussianBlur(1.0));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetBlock(), nullptr);
    EXPECT_EQ(MCImageProcessor(nullptr).GaussianBlur(1.0), nullptr);
}

TEST(GaussianBlur, WideImagesEqualTheReference)
{
    VL_REQUIRE_IMGREF();
    // Rows long enough for the vector loops' every lane and remainder, in the formats whose
    // sums run in them, with the box blur's small and large windows beside.
    imgref::Reference ref;
    using imgref::Format;
    for (Format f : {Format::RGB24, Format::Unsigned16, Format::Signed16, Format::Gray8}) {
        MCImage image = imgref::MakeImage(f, 203, 97, 17);
        const std::string name = imgref::FormatName(f);
        for (double sigma : {1.0, 1.7, 2.5}) {
            MCImageProcessor p(&image);
            ref.Add(name + " sigma " + std::to_string(sigma), image, nullptr, "GaussianBlur",
                    "{\"sigma\": " + std::to_string(sigma) + "}", p.GaussianBlur(sigma));
        }
        for (int r : {1, 5, 8, 9}) {
            MCImageProcessor p(&image);
            ref.Add(name + " box r" + std::to_string(r), image, nullptr, "BoxBlur",
                    "{\"radius\": " + std::to_string(r) + "}", p.BoxBlur(r));
        }
    }
    EXPECT_TRUE(ref.Run());
}
