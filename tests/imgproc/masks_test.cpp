// Convolution mask sets: pixel-exact against the numpy reference (every grid cell weighed
// one by one) in every format and size, the hand-checked cases, and sets that cannot be
// applied.
#include "imgproc/imageprocessor.h"
#include "imgproc/maskset.h"
#include "imgref.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A set with its arrays, and the same set as the reference's arguments.
struct Spec {
    // Half 0 stands for the 2 x 2 size; otherwise a mask is 2 * half + 1 cells wide, so 1 to 3
    // give 3 x 3 to 7 x 7. It has to be set before Mask is called, which places the cells by it.
    int32_t half = 1;
    int32_t mode = 0;
    // The weights hold one whole grid per mask, end to end, while divisors and offsets hold one
    // value per mask.
    std::vector<int32_t> weights, divisors, offsets;
    int32_t thresholdMode = 0, thresholdPercent = 0;

    // Adds a mask given row by row at its size, placed in the grid as the dialogs place it.
    Spec& Mask(const std::vector<int32_t>& cells, int32_t divisor, int32_t offset = 0)
    {
        const int side = half == 0 ? 2 : 2 * half + 1;
        // Odd sizes are centred on grid cell (3, 3): half 1 fills rows 2 to 4, half 3 rows 0 to 6.
        // The 2 x 2 size fills rows 2 and 3, which makes its lower right cell the centre.
        const int first = half == 0 ? 2 : 3 - half;
        std::vector<int32_t> grid(kMaskGridCells, 0);
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                grid[(first + r) * kMaskGridSide + first + c] = cells[std::size_t(r * side + c)];
        weights.insert(weights.end(), grid.begin(), grid.end());
        divisors.push_back(divisor);
        offsets.push_back(offset);
        return *this;
    }
    // The set points into this object's vectors, so it holds only while the Spec lives and no
    // further Mask call makes them reallocate.
    MCMaskSet Set() const
    {
        MCMaskSet s;
        s.halfSize = half;
        s.maskCount = int32_t(divisors.size());
        s.mode = mode;
        s.weights = weights.data();
        s.divisors = divisors.data();
        s.offsets = offsets.data();
        s.thresholdMode = thresholdMode;
        s.thresholdPercent = thresholdPercent;
        return s;
    }
    // Carries the same fields as Set, so that the reference works on the same masks; a field added
    // to one has to be added to the other.
    std::string Json() const
    {
        auto list = [](const std::vector<int32_t>& v) {
            std::string s = "[";
            for (std::size_t i = 0; i < v.size(); ++i)
                s += (i ? ", " : "") + std::to_string(v[i]);
            return s + "]";
        };
        return "{\"half\": " + std::to_string(half) + ", \"mode\": " + std::to_string(mode) +
               ", \"weights\": " + list(weights) + ", \"divisors\": " + list(divisors) + ", \"offsets\": " +
               list(offsets) + ", \"thresholdMode\": " + std::to_string(thresholdMode) +
               ", \"thresholdPercent\": " + std::to_string(thresholdPercent) + "}";
    }
};

Spec Sized(int32_t half, int32_t mode = 0)
{
    Spec s;
    s.half = half;
    s.mode = mode;
    return s;
}

// The weights of these masks add up to 1, 3, 6, 0 and 1, in the order they stand here. A divisor
// equal to the sum leaves a flat area at its level.
const std::vector<int32_t> kSharpen{0, -1, 0, -1, 5, -1, 0, -1, 0};
const std::vector<int32_t> kFocus{-1, 0, -1, 0, 7, 0, -1, 0, -1};
const std::vector<int32_t> kSkewed{1, 2, 3, 0, 1, 0, -1, 0, 0};
const std::vector<int32_t> kZeroSum{1, 1, 1, 1, -8, 1, 1, 1, 1};
const std::vector<int32_t> kIdentity{0, 0, 0, 0, 1, 0, 0, 0, 0};

// Takes the remainder of the raw mt19937 output, whose sequence the standard fixes, so a seed
// gives the same weights on every platform; the standard distributions do not promise that. Both
// ends are included: -3 to 5 is 9 values.
std::vector<int32_t> Seeded(int n, int lo, int hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> v(static_cast<std::size_t>(n));
    for (auto& x : v)
        x = lo + int32_t(rng() % uint32_t(hi - lo + 1));
    return v;
}

MCImage Gray8(uint32_t w, uint32_t h, const std::vector<uint8_t>& px)
{
    return MCImage(px.data(), w, h, 8, false, 128, 256);
}

}  // namespace

TEST(MaskSets, MatchTheReferenceInEveryFormatSizeAndSelection)
{
    VL_REQUIRE_IMGREF();
    std::vector<std::pair<std::string, Spec>> specs;
    specs.push_back({"Sharpen", Sized(1).Mask(kSharpen, 1)});
    specs.push_back({"Enhance Focus", Sized(1).Mask(kFocus, 3)});
    specs.push_back({"skewed 3x3", Sized(1).Mask(kSkewed, 6, 3)});
    specs.push_back({"2x2", Sized(0).Mask({1, 2, 3, 4}, 10)});
    specs.push_back({"skewed 5x5", Sized(2).Mask(Seeded(25, -3, 5, 1), 17, -7)});
    specs.push_back({"7x7", Sized(3).Mask(Seeded(49, -2, 6, 2), 80, 1)});
    specs.push_back({"zero sum", Sized(1).Mask(kZeroSum, 4, 10)});
    // Weights only above and to the right of the pixel.
    specs.push_back({"one-sided 5x5", Sized(2).Mask({0, 0, 0, 2, 1, 0, 0, 0, 3, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5)});
    specs.push_back({"negative divisor", Sized(1).Mask(kSkewed, -6)});
    for (int mode = 1; mode <= 7; ++mode)
        specs.push_back({"two masks mode " + std::to_string(mode),
                         Sized(1, mode).Mask(kSharpen, 1).Mask(kSkewed, 6, -40)});
    specs.push_back({"unknown mode", Sized(1, 9).Mask(kSharpen, 1)});
    // Mask returns a reference to the temporary made by Sized, so the result is stored by value,
    // which copies it before the temporary goes.
    Spec above = Sized(1, 1).Mask(kFocus, 3).Mask(kSkewed, 4, 30);
    above.thresholdMode = 1;
    above.thresholdPercent = 25;
    specs.push_back({"above 25%", above});
    Spec below = above;
    below.thresholdMode = 2;
    specs.push_back({"below 25%", below});
    Spec chain = Sized(1, 0).Mask(kSharpen, 1).Mask(kSkewed, 6, 20).Mask(kFocus, 3);
    chain.thresholdMode = 1;
    chain.thresholdPercent = 10;
    specs.push_back({"sequence above 10%", chain});
    // Weights from a typed mask: products leave the 32-bit range.
    const int32_t big = 1 << 30;
    // 255 * 2^30 is about 2.7 * 10^11, so even one product with a bright 8-bit pixel needs more
    // than 32 bits.
    specs.push_back({"weights 2^30", Sized(1, 0).Mask({big, -big, big, 0, big, 0, -big, big, -big}, 1, 5)});
    specs.push_back({"weights 2^30 rss", Sized(1, 7).Mask({big, 0, 0, 0, big, 0, 0, 0, big}, 1).Mask(kSharpen, 1)});

    std::vector<imgref::SweepOp> ops;
    for (const auto& [label, spec] : specs) {
        // ApplyMasks for the combining modes, ApplyMasksInSequence for mode 0: each hands
        // the other kind on, so both entries are run.
        ops.push_back({label, "ApplyMasks", spec.Json(), [spec = spec](MCImageProcessor& p) {
                           const MCMaskSet set = spec.Set();
                           return spec.mode == 0 ? p.ApplyMasks(&set) : p.ApplyMasksInSequence(&set);
                       }});
    }
    EXPECT_TRUE(imgref::Sweep(ops));
}

TEST(MaskSets, SharpenKeepsAFlatImageCornersIncluded)
{
    const Spec spec = Sized(1).Mask(kSharpen, 1);
    const MCMaskSet set = spec.Set();
    // At a corner only the weights 5, -1, -1 and 0 lie in the image. Their sum gives 3 * 77 = 231,
    // which has to be divided by the remaining 3, not by the full mask's 1, to give 77 again.
    MCImage image = Gray8(5, 4, std::vector<uint8_t>(20, 77));
    std::unique_ptr<MCImage> out(MCImageProcessor(&image).ApplyMasks(&set));
    ASSERT_TRUE(out);
    EXPECT_EQ(std::memcmp(out->GetPixels(), image.GetPixels(), 20), 0);
}

TEST(MaskSets, ZeroSumMaskGivesTheRawSumPlusOffset)
{
    // W = 0: the divisor 4 is ignored.
    std::vector<uint8_t> px(9, 10);
    px[4] = 12;
    MCImage image = Gray8(3, 3, px);
    const Spec spec = Sized(1).Mask(kZeroSum, 4, 60);
    const MCMaskSet set = spec.Set();
    std::unique_ptr<MCImage> out(MCImageProcessor(&image).ApplyMasks(&set));
    // The raw sum is 80 - 96 = -16, so the result is 44; dividing by 4 first would give 56.
    EXPECT_EQ(out->GetPixels()[4], 8 * 10 - 8 * 12 + 60);
    // The weights left at the corner add up to -5, yet the full mask's zero sum decides: the raw
    // -48 plus 60 gives 12.
    EXPECT_EQ(out->GetPixels()[0], 10 + 10 + 12 - 8 * 10 + 60);   // the corner's clipped window
}

TEST(MaskSets, ThresholdAtTwentyFivePercentIsSixtyFour)
{
    // The identity mask shifted by its offset: V - S is the offset everywhere.
    MCImage image = Gray8(4, 3, std::vector<uint8_t>(12, 100));
    // Mode 1 takes the new value where V - S is above 64, mode 2 where it is below; 64 itself
    // changes nothing in either. The difference keeps its sign, so -80 is not above and -1 is
    // below.
    struct Case {
        int32_t thresholdMode, offset;
        bool changes;
    } cases[] = {{1, 64, false}, {1, 65, true}, {1, -80, false}, {2, 63, true}, {2, 64, false}, {2, -1, true}};
    for (const Case& c : cases) {
        Spec spec = Sized(1, 0).Mask(kIdentity, 1, c.offset);
        spec.thresholdMode = c.thresholdMode;
        spec.thresholdPercent = 25;
        const MCMaskSet set = spec.Set();
        std::unique_ptr<MCImage> out(MCImageProcessor(&image).ApplyMasks(&set));
        EXPECT_EQ(out->GetPixels()[5], c.changes ? 100 + c.offset : 100)
            << "mode " << c.thresholdMode << " offset " << c.offset;
    }
}

TEST(MaskSets, MedianOfTwoMasksIsTheLarger)
{
    MCImage image = Gray8(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Of an even count, mode 5 takes the upper middle: the pixel 1 yields 11 and 21 and becomes
    // 21. MedianMask in the rank filters takes the lower one.
    const Spec spec = Sized(1, 5).Mask(kIdentity, 1, 10).Mask(kIdentity, 1, 20);
    const MCMaskSet set = spec.Set();
    std::unique_ptr<MCImage> out(MCImageProcessor(&image).ApplyMasks(&set));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out->GetPixels()[i], i + 1 + 20);
}

TEST(MaskSets, SetsThatCannotBeAppliedGiveNothing)
{
    MCImage image = Gray8(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    MCImageProcessor p(&image);
    Spec good = Sized(1).Mask(kSharpen, 1);
    auto with = [&](auto change) {
        // Each case starts again from the good set, so no change carries over to the next.
        MCMaskSet set = good.Set();
        change(set);
        return std::unique_ptr<MCImage>(p.ApplyMasks(&set));
    };
    EXPECT_EQ(p.ApplyMasks(nullptr), nullptr);
    EXPECT_EQ(p.ApplyMasksInSequence(nullptr), nullptr);
    EXPECT_EQ(with([](MCMaskSet& s) { s.halfSize = 7; }), nullptr);
    EXPECT_EQ(with([](MCMaskSet& s) { s.halfSize = -1; }), nullptr);
    EXPECT_EQ(with([](MCMaskSet& s) { s.mode = 3, s.maskCount = 0; }), nullptr);
    EXPECT_EQ(with([](MCMaskSet& s) { s.mode = 1, s.maskCount = -4; }), nullptr);
    EXPECT_EQ(with([](MCMaskSet& s) { s.weights = nullptr; }), nullptr);
    EXPECT_EQ(with([](MCMaskSet& s) { s.divisors = nullptr; }), nullptr);
    EXPECT_EQ(with([](MCMaskSet& s) { s.offsets = nullptr; }), nullptr);
    // In sequence, no masks leaves the copy.
    std::unique_ptr<MCImage> copy = with([](MCMaskSet& s) {
        // The mode is still 0, so null arrays are accepted when there are no masks to run; a
        // combining mode with a count of 0 gives nothing, as checked above.
        s.maskCount = 0;
        s.weights = s.divisors = s.offsets = nullptr;
    });
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::memcmp(copy->GetPixels(), image.GetPixels(), 9), 0);
}

TEST(MaskSets, GridRowsWeighVerticalOffsetsAsTheDialogShowsThem)
{
    // One weight in display row 2, column 3 (above the centre) takes the pixel above; in
    // the "2 X 2" size, row 2 column 2 takes the upper-left neighbour.
    std::vector<uint8_t> px(5 * 4);
    // The 20 values run from 10 to 143 without a repeat, so a weight applied to the wrong
    // neighbour shows.
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(10 + 7 * i);
    MCImage image = Gray8(5, 4, px);
    MCImageProcessor p(&image);
    Spec above = Sized(1);
    above.Mask({0, 1, 0, 0, 0, 0, 0, 0, 0}, 1);
    Spec upperLeft = Sized(0);
    upperLeft.Mask({1, 0, 0, 0}, 1);
    const MCMaskSet a = above.Set(), u = upperLeft.Set();
    std::unique_ptr<MCImage> ra(p.ApplyMasks(&a)), ru(p.ApplyMasks(&u));
    // Starting at 1 keeps both neighbours inside the image: at 1,1 the 2 x 2 mask reads px[0],
    // which is 10.
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 5; ++x) {
            EXPECT_EQ(ra->GetPixels()[y * 5 + x], px[std::size_t((y - 1) * 5 + x)]) << x << "," << y;
            EXPECT_EQ(ru->GetPixels()[y * 5 + x], px[std::size_t((y - 1) * 5 + x - 1)]) << x << "," << y;
        }
}
