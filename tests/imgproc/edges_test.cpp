// Edge detection and enhancement: pixel-exact against the numpy reference (the operators'
// masks spelled out) in every format and size, and the hand-checked cases.
#include "imgproc/edgemagnitude.h"
#include "imgproc/imageprocessor.h"
#include "imgref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int32_t At16(const MCImage* image, uint32_t x, uint32_t y)
{
    int16_t v;
    std::memcpy(&v, image->GetPixels() + 2 * (y * image->GetWidth() + x), 2);
    return image->IsSigned() ? v : uint16_t(v);
}

MCImage Gray16(uint32_t w, uint32_t h, bool isSigned, const std::vector<int16_t>& px, int32_t lo, int32_t hi)
{
    MCImage image(px.data(), w, h, 16, isSigned, 0, 0);
    MCImageHeader hd = MCImageHeader::Read(image.GetBlock());
    hd.minimum = lo;
    hd.maximum = hi;
    hd.Write(image.GetBlock());
    return image;
}

// An 8-bit w x h image whose columns from `split` on hold `high`, the others `low`.
MCImage Step8(uint32_t w, uint32_t h, uint32_t split, uint8_t low, uint8_t high)
{
    std::vector<uint8_t> px(std::size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            px[y * w + x] = x < split ? low : high;
    return MCImage(px.data(), w, h, 8, false, 128, 256);
}

}  // namespace

TEST(EdgeOperators, MatchTheReferenceInEveryFormatSizeAndSelection)
{
    VL_REQUIRE_IMGREF();
    using Op = MCImage* (MCImageProcessor::*)() const;
    const std::pair<const char*, Op> plain[] = {
        {"LaplacianEdgeDetection", &MCImageProcessor::LaplacianEdgeDetection},
        {"LaplacianEdgeEnhancement", &MCImageProcessor::LaplacianEdgeEnhancement},
        {"KirschEdgeDetection", &MCImageProcessor::KirschEdgeDetection},
        {"KirschEdgeEnhancement", &MCImageProcessor::KirschEdgeEnhancement},
        {"SobelEdgeDetection", &MCImageProcessor::SobelEdgeDetection},
        {"SobelEdgeEnhancement", &MCImageProcessor::SobelEdgeEnhancement},
        {"PrewittEdgeDetection", &MCImageProcessor::PrewittEdgeDetection},
        {"PrewittEdgeEnhancement", &MCImageProcessor::PrewittEdgeEnhancement},
    };
    std::vector<imgref::SweepOp> ops;
    for (const auto& [name, fn] : plain)
        ops.push_back({name, name, "{}", [fn = fn](MCImageProcessor& p) { return (p.*fn)(); }});
    for (int amount : {0, 37, 100})
        ops.push_back({"EdgeEnhancement " + std::to_string(amount), "EdgeEnhancement",
                       "{\"amount\": " + std::to_string(amount) + "}",
                       [amount](MCImageProcessor& p) { return p.EdgeEnhancement(amount); }});
    EXPECT_TRUE(imgref::Sweep(ops));
}

TEST(EdgeOperators, LaplacianOfAStepSwapsTheColumnsBesideIt)
{
    // Columns 0..2 at 0, 3..5 at 100: the dark side of the step goes to 255, the bright one to 0.
    MCImage image = Step8(6, 5, 3, 0, 100);
    MCImageProcessor p(&image);
    for (auto* out : {p.LaplacianEdgeDetection(), p.LaplacianEdgeEnhancement()}) {
        std::unique_ptr<MCImage> res(out);
        EXPECT_EQ(res->GetPixels()[2 * 6 + 2], 255);   // 300.5 lowered to 255
        EXPECT_EQ(res->GetPixels()[2 * 6 + 3], 0);     // -299.5 (-199.5) raised to 0
        EXPECT_EQ(res->GetPixels()[2 * 6 + 0], 0);     // flat
    }
    std::unique_ptr<MCImage> enh(p.LaplacianEdgeEnhancement());
    EXPECT_EQ(enh->GetPixels()[2 * 6 + 5], 100);       // flat keeps its value, border included
}

TEST(EdgeOperators, SignedAndLimitedSixteenBitValues)
{
    // Corner windows of 4 pixels: (0, 0) sees 0 0 0 1 -> 1.5 -> 1; (0, 2) sees 0 1 0 -2 -> -0.5 -> 0.
    MCImage s = Gray16(3, 3, true, {0, 0, 0, 0, 1, 0, 0, -2, 0}, -50, 50);
    std::unique_ptr<MCImage> lap(MCImageProcessor(&s).LaplacianEdgeDetection());
    EXPECT_EQ(At16(lap.get(), 0, 0), 1);
    EXPECT_EQ(At16(lap.get(), 0, 2), 0);
    // A signed Laplacian of -3 (the 6-pixel edge window beside a lone -3) stores -2.
    MCImage t = Gray16(3, 3, true, {0, 0, 0, 0, -3, 0, 0, 0, 0}, -50, 50);
    std::unique_ptr<MCImage> lap2(MCImageProcessor(&t).LaplacianEdgeDetection());
    EXPECT_EQ(At16(lap2.get(), 0, 1), -2);
    // A block minimum of 100 raises flat areas to it.
    MCImage u = Gray16(5, 5, false, std::vector<int16_t>(25, 40), 100, 4095);
    MCImageProcessor pu(&u);
    for (auto* out : {pu.LaplacianEdgeDetection(), pu.SobelEdgeDetection(), pu.KirschEdgeDetection()}) {
        std::unique_ptr<MCImage> res(out);
        EXPECT_EQ(At16(res.get(), 2, 2), 100);
    }
    std::unique_ptr<MCImage> sobel(pu.SobelEdgeDetection());
    EXPECT_EQ(At16(sobel.get(), 0, 0), 40);   // border rows and columns are copied
}

TEST(EdgeOperators, GradientsBeyondTheTableTakeTheRoot)
{
    // A 0 | 255 step: |gx| = 1020 beside it, sqrt(1020^2) lowered to 255.
    MCImage image = Step8(4, 3, 2, 0, 255);
    const std::size_t bytes = 4 * 3;
    MCImageProcessor p(&image);
    std::unique_ptr<MCImage> sobel(p.SobelEdgeDetection()), prewitt(p.PrewittEdgeDetection());
    EXPECT_EQ(sobel->GetPixels()[4 + 1], 255);
    EXPECT_EQ(sobel->GetPixels()[4 + 2], 255);
    // Amount 100 is the Prewitt detection, amount 0 the source.
    std::unique_ptr<MCImage> all(p.EdgeEnhancement(100)), none(p.EdgeEnhancement(0));
    EXPECT_EQ(std::memcmp(all->GetPixels(), prewitt->GetPixels(), bytes), 0);
    EXPECT_EQ(std::memcmp(none->GetPixels(), image.GetPixels(), bytes), 0);
    EXPECT_EQ(g_EdgeMagnitudeTable.entry[3][4], 5.0);
    EXPECT_EQ(g_EdgeMagnitudeTable.entry[255][255], std::sqrt(2.0 * 255 * 255));
}
