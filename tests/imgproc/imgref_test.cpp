// The reference harness itself: it passes a faithful copy and catches each kind of
// difference it is there to catch.
#include "imgref.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// The byte is an offset into the pixel buffer, not a pixel number, so each caller works out which
// pixel it hits. The sum wraps at 256, so a delta of 1 changes the byte even when it holds 255.
MCImage* CopyWith(const MCImage& source, std::size_t byte, uint8_t delta)
{
    auto* copy = new MCImage(source);
    copy->GetPixels()[byte] = uint8_t(copy->GetPixels()[byte] + delta);
    return copy;
}

// gtest's failure catchers take statements without locals.
void RunOneChangedPixel()
{
    // 9 x 2 gives the 18 pixels that the expected message counts. Samples take two bytes, so byte
    // 7 belongs to pixel 3 (bytes 6 and 7) and only that pixel differs.
    const MCImage image = imgref::MakeImage(imgref::Format::Signed16, 9, 2, 3);
    imgref::Reference ref;
    ref.Add("changed pixel", image, nullptr, "CopySource", "{}", CopyWith(image, 7, 1));
    ref.Run();
}

void RunChangedUnselectedPixel()
{
    // The reference itself keeps the pixel; the frame check names it too.
    const MCImage image = imgref::MakeImage(imgref::Format::Gray8, 3, 3, 3);
    const auto sel = imgref::MakeSelection(3, 3, 3);   // pixel 1 is unselected
    imgref::Reference ref;
    // One byte per pixel makes byte 1 pixel 1. Another size or seed could leave that pixel
    // selected, and the case would no longer change an unselected one.
    ref.Add("unselected", image, sel.get(), "CopySource", "{}", CopyWith(image, 1, 1), imgref::kUnselectedKept);
    ref.Run();
}

void RunChangedFourthByte()
{
    const MCImage image = imgref::MakeImage(imgref::Format::RGB32, 3, 3, 3);
    imgref::Reference ref;
    // Pixel 1 fills bytes 4 to 7, so byte 7 is its fourth byte and its three colour bytes stay as
    // they were.
    ref.Add("fourth byte", image, nullptr, "CopySource", "{}", CopyWith(image, 7, 1), imgref::kFourthByteKept);
    ref.Run();
}

void RunChangedHeader()
{
    const MCImage image = imgref::MakeImage(imgref::Format::Unsigned12, 3, 3, 3);
    auto* copy = new MCImage(image);
    // The header read here is apart from the block, so the lowered maximum reaches the copy only
    // through Write. The pixels are left alone.
    MCImageHeader h = MCImageHeader::Read(copy->GetBlock());
    h.maximum -= 1;
    h.Write(copy->GetBlock());
    imgref::Reference ref;
    ref.Add("header", image, nullptr, "CopySource", "{}", copy, imgref::kHeaderKept);
    ref.Run();
}

// The failure messages a run reports.
std::string FailuresOf(void (*run)())
{
    testing::TestPartResultArray results;
    {
        // The catcher takes failures from this thread only. It puts the former reporter back when
        // the block ends, so the checks of the calling test are reported as usual.
        testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        run();
    }
    std::string all;
    for (int i = 0; i < results.size(); ++i) all += std::string(results.GetTestPartResult(i).message()) + "\n";
    return all;
}

}  // namespace

TEST(ReferenceHarness, FaithfulCopyPassesEveryFormatSizeAndSelection)
{
    VL_REQUIRE_IMGREF();
    EXPECT_TRUE(imgref::Sweep({{"copy", "CopySource", "{}", [](MCImageProcessor& p) { return p.CopySource(); }}}));
}

TEST(ReferenceHarness, CatchesEveryKindOfDifference)
{
    VL_REQUIRE_IMGREF();
    const struct {
        void (*run)();
        const char* says;
    } cases[] = {
        {RunOneChangedPixel, "changed pixel: 1 of 18 pixels differ from the reference"},
        {RunChangedUnselectedPixel, "unselected: unselected pixels changed"},
        {RunChangedFourthByte, "fourth byte: fourth bytes changed"},
        {RunChangedHeader, "header: header differs from the source's"},
    };
    for (const auto& c : cases) {
        const std::string failures = FailuresOf(c.run);
        // The text may stand anywhere in the joined messages. A run that reports nothing gives an
        // empty string and fails here.
        EXPECT_NE(failures.find(c.says), std::string::npos) << failures;
    }
}

TEST(ReferenceHarness, SeededSourcesSpanTheirFormats)
{
    // Both ends of each range are present, the selection holds edge bytes and bytes that
    // select nothing, and the processor keeps it.
    const MCImage s16 = imgref::MakeImage(imgref::Format::Signed16, 61, 47, 1);
    const MCImageHeader h = MCImageHeader::Read(s16.GetBlock());
    EXPECT_EQ(h.minimum, -1024);
    EXPECT_EQ(h.maximum, 3071);
    // Both start beyond what 16 bits can hold, so the first pixel replaces them.
    int lo = 1 << 20, hi = -(1 << 20);
    for (std::size_t i = 0; i < 61 * 47; ++i) {
        int16_t v;
        std::memcpy(&v, s16.GetPixels() + 2 * i, 2);
        lo = std::min<int>(lo, v);
        hi = std::max<int>(hi, v);
    }
    EXPECT_EQ(lo, -1024);
    EXPECT_EQ(hi, 3071);
    const auto sel = imgref::MakeSelection(61, 47, 1);
    bool edge = false, other = false;
    for (std::size_t i = 0; i < 61 * 47; ++i) {
        edge |= sel->mask[i] == kRegionEdge;
        other |= sel->mask[i] != kRegionEdge && sel->mask[i] != kRegionInside && sel->mask[i] != kRegionOutside;
    }
    EXPECT_TRUE(edge);
    EXPECT_TRUE(other);
    MCImage copy(s16);
    // A region covering every pixel would come back as null, so the same pointer shows that the
    // seeded one is in use.
    EXPECT_EQ(MCImageProcessor(&copy, sel.get()).GetSelection(), sel.get());
    const MCImage pal = imgref::MakeImage(imgref::Format::Palette8, 3, 3, 1);
    EXPECT_TRUE(MCImage::IsColor(pal.GetBlock()));
}
