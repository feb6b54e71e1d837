/*
 * Checks how a processor settles its work rectangle and selection from the image and region it is
 * built on, and that CopySource gives separate, byte-equal images. Both tests draw their source
 * from Gray16, which fills a small 16-bit image with rising values. A region is sized with Reset
 * before a rectangle is set in it, and its pixels are counted before it is asked whether it covers
 * the whole image.
 */
#include "imgproc/imageprocessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

MCImage Gray16(uint32_t w, uint32_t h)
{
    std::vector<uint16_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint16_t(i * 7);
    return MCImage(px.data(), w, h, 16, false, 100, 200);
}

}  // namespace

TEST(ImageProcessor, WorkRectAndSelectionRules)
{
    MCImage image = Gray16(5, 4);
    MCImageProcessor whole(&image);
    // The right and bottom edges are inclusive, so a width of 5 gives 4, and the empty image below
    // gives -1.
    EXPECT_EQ(whole.GetWorkRect().right, 4);
    EXPECT_EQ(whole.GetWorkRect().bottom, 3);
    EXPECT_EQ(whole.GetSelection(), nullptr);

    MCImage empty;
    MCImageProcessor none(&empty);
    EXPECT_EQ(none.GetWorkRect().right, -1);
    EXPECT_EQ(none.GetWorkRect().bottom, -1);

    // A rectangle selection is kept and selects its own pixels, edge included.
    MCRegion region;
    region.Reset(5, 4);
    MCRegionRect r{1, 1, 2, 2};
    region.SetRectangle(r);
    ASSERT_NE(region.mask, nullptr);
    MCImageProcessor part(&image, &region);
    EXPECT_EQ(part.GetSelection(), &region);
    EXPECT_TRUE(part.IsSelected(1, 1));
    EXPECT_TRUE(part.IsSelected(2, 2));
    EXPECT_FALSE(part.IsSelected(0, 0));
    EXPECT_FALSE(part.IsSelected(3, 2));

    // A region without a mask, or one covering every pixel, acts as no selection.
    MCRegion maskless;
    maskless.Reset(5, 4);
    maskless.pointCount = 0;
    EXPECT_EQ(MCImageProcessor(&image, &maskless).GetSelection(), nullptr);
    MCRegion all;
    all.Reset(5, 4);
    MCRegionRect allRect{0, 0, 4, 3};
    all.SetRectangle(allRect);
    all.CountPixels();
    ASSERT_TRUE(all.HasWholeImage());
    EXPECT_EQ(MCImageProcessor(&image, &all).GetSelection(), nullptr);
}

TEST(ImageProcessor, CopySourceIsIndependentByteCopy)
{
    MCImage image = Gray16(3, 3);
    // Set before copying, so that the check below shows the index travels with the copy.
    image.SetPaletteIndex(4);
    MCImageProcessor p(&image);
    MCImage* a = p.CopySource();
    MCImage* b = p.CopySource();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetPaletteIndex(), 4);
    ASSERT_EQ(a->GetBlockSize(), image.GetBlockSize());
    EXPECT_EQ(std::memcmp(a->GetBlock(), image.GetBlock(), image.GetBlockSize()), 0);
    // Each call allocates a block of its own, and the caller deletes both images.
    EXPECT_NE(a->GetBlock(), b->GetBlock());
    delete a;
    delete b;
    MCImageProcessor none(nullptr);
    EXPECT_EQ(none.CopySource(), nullptr);
}
