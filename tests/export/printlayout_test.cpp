// The arithmetic of printed pages: metrics, page counts under the switches and layouts, the
// image range and the cells of an image page.
#include "export/printlayout.h"

#include <gtest/gtest.h>

namespace {

// Builds a DICOM input with round numbers: frames are numbered from 0, so 7 frames give a last
// image of 6, and a page holds 1000 / 20 = 50 rows. Tests change single fields of the result to
// reach the other cases.
MCPrintPaginationInput Dicom(int elements, int frames, int perPage)
{
    MCPrintPaginationInput in;
    in.elementCount = elements;
    in.contentHeight = 1000;
    in.rowHeight = 20;   // 50 rows a page
    in.lastImage = frames - 1;
    in.frameCount = frames;
    in.imagesPerPage = perPage;
    return in;
}

// Each row gives the expected listing, image and total pages. For the first, 120 elements at 50
// rows take 3 pages (50, 50, 20) and 7 frames at six a page take 2, so 5 in all. A DICOM input
// without a display header prints nothing, even with both switches on.
TEST(PrintPagination, SwitchesLayoutsAndDocumentKinds)
{
    struct Case {
        const char* name;
        MCPrintPaginationInput in;
        int listing, images, total;
    };
    // The input is taken by value, so each change touches only its own row's copy.
    auto with = [](MCPrintPaginationInput in, auto change) {
        change(in);
        return in;
    };
    const Case cases[] = {
        {"both on", Dicom(120, 7, 6), 3, 2, 5},
        {"listing off: page 1 is an image page", with(Dicom(120, 7, 6), [](auto& i) { i.listing = false; }), 0, 2, 2},
        {"images off: the listing pages are all", with(Dicom(120, 7, 6), [](auto& i) { i.images = false; }), 3, 0, 3},
        {"both off", with(Dicom(120, 7, 6), [](auto& i) { i.listing = i.images = false; }), 0, 0, 0},
        {"exactly 50 elements fill one page", Dicom(50, 7, 1), 1, 7, 8},
        {"one frame at six a page", Dicom(10, 1, 6), 1, 1, 2},
        {"two frames at one a page take the two-image layout", Dicom(10, 2, 1), 1, 1, 2},
        {"three frames at two a page", Dicom(10, 3, 2), 1, 2, 3},
        {"no display header", with(Dicom(10, 7, 6), [](auto& i) { i.hasHeader = false; }), 0, 0, 0},
        {"a picture has one page whatever the switches",
         with(Dicom(0, 1, 6),
              [](auto& i) {
                  // Everything that could suppress pages is off at once, yet the picture still
                  // counts one image page.
                  i.dicom = i.hasHeader = false;
                  i.listing = i.images = false;
              }),
         0, 1, 1},
        {"a picture with a range of 3", with(Dicom(0, 3, 1), [](auto& i) { i.dicom = false; }), 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MCPrintPagination p = PaginatePrint(c.in);
        EXPECT_EQ(p.listingPages, c.listing);
        EXPECT_EQ(p.imagePages, c.images);
        EXPECT_EQ(p.totalPages, c.total);
    }
}

// 15 / 20 is 0 in whole numbers, which could not serve as a divisor for the page count; the row
// count is held at 1, so 12 elements take 12 pages and the single frame adds the 13th.
TEST(PrintPagination, AnAreaLowerThanARowListsOneRowPerPage)
{
    MCPrintPaginationInput in = Dicom(12, 1, 1);
    in.contentHeight = 15;   // below one row of 20
    const MCPrintPagination p = PaginatePrint(in);
    EXPECT_EQ(p.rowsPerPage, 1);
    EXPECT_EQ(p.listingPages, 12);
    EXPECT_EQ(p.totalPages, 13);
}

TEST(PrintPagination, ThePicturePageHasNoRows)
{
    MCPrintPaginationInput in = Dicom(0, 1, 1);
    in.dicom = false;
    EXPECT_EQ(PaginatePrint(in).rowsPerPage, 0);
}

// The frame count overrides the chosen layout for one or two frames: 2 frames at six a page still
// give 2. From three frames on the choice stands.
TEST(PrintLayout, OneAndTwoFramesForceTheirLayouts)
{
    for (const int chosen : {1, 2, 6}) {
        EXPECT_EQ(PrintLayoutImagesPerPage(chosen, 1), 1);
        EXPECT_EQ(PrintLayoutImagesPerPage(chosen, 2), 2);
        EXPECT_EQ(PrintLayoutImagesPerPage(chosen, 3), chosen);
    }
}

// The third argument is the number of frames, so with 7 the highest position is 6 and 99 becomes
// 6. Reversed ends are exchanged, not refused.
TEST(PrintLayout, ImageRangeIsSwappedAndClamped)
{
    const MCPrintRange swapped = ClampPrintRange(4, 2, 7);
    EXPECT_EQ(swapped.first, 2);
    EXPECT_EQ(swapped.last, 4);
    const MCPrintRange clamped = ClampPrintRange(3, 99, 7);
    EXPECT_EQ(clamped.first, 3);
    EXPECT_EQ(clamped.last, 6);
    const MCPrintRange negative = ClampPrintRange(-5, 0, 7);
    EXPECT_EQ(negative.first, 0);
    EXPECT_EQ(negative.last, 0);
}

// The box starts away from the origin and its sides differ, so a lost offset or exchanged axes
// would show in the expected cells.
MCPrintImagePageInput Page(int layout, int page, int last)
{
    MCPrintImagePageInput in;
    in.lastImage = last;
    in.layout = layout;
    in.imagePage = page;
    in.box = QRect(100, 200, 1000, 1500);
    in.image = QSize(200, 100);
    in.gapX = in.gapY = 20;
    return in;
}

TEST(PrintLayout, SevenFramesAtSixAPageFillThreeRowsThenOneCell)
{
    const std::vector<MCPrintCell> first = PrintImagePageCells(Page(6, 0, 6));
    ASSERT_EQ(first.size(), 6u);
    // E = min(980 / 400, 1460 / 300) − 0.01 = 2.44: cells of 488 × 244.
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(first[k].position, k);
        EXPECT_EQ(first[k].rect.size(), QSize(488, 244));
        // Two columns and the gap take 2 * 488 + 20 = 996 of 1000; half of the 4 left over puts
        // the first column at 102 and the second at 610.
        EXPECT_EQ(first[k].rect.left(), k % 2 == 0 ? 102 : 102 + 488 + 20);
        // Three rows and two gaps take 772 of 1500, so the rows start at 564, 828 and 1092.
        EXPECT_EQ(first[k].rect.top(), 200 + (1500 - 3 * 244 - 40) / 2 + (k / 2) * (244 + 20));
    }
    const std::vector<MCPrintCell> second = PrintImagePageCells(Page(6, 1, 6));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].position, 6);
    // A partly filled page keeps the full grid's origin: its single cell is not centred by itself.
    EXPECT_EQ(second[0].rect.topLeft(), first[0].rect.topLeft());
}

// The height is fitted as if two images were stacked: 1500 less one gap is 1480, shared by 2 *
// 400. The cell of 184 × 736 stays below the limit of 740 and is then centred in the whole box.
TEST(PrintLayout, OneImageIsNeverTallerThanHalfTheBox)
{
    MCPrintImagePageInput in = Page(1, 0, 0);
    in.image = QSize(100, 400);   // tall: E = min(10, 1480 / 800) − 0.01 = 1.84
    const std::vector<MCPrintCell> cells = PrintImagePageCells(in);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].rect, QRect(100 + (1000 - 184) / 2, 200 + (1500 - 736) / 2, 184, 736));
    EXPECT_LE(cells[0].rect.height(), (1500 - 20) / 2);
}

TEST(PrintLayout, TwoImagesStackWithAGapAndStopAtTheLastImage)
{
    const std::vector<MCPrintCell> both = PrintImagePageCells(Page(2, 0, 1));
    ASSERT_EQ(both.size(), 2u);
    // QRect::bottom() is top + height - 1, so the 1 is needed before the gap of 20.
    EXPECT_EQ(both[1].rect.top(), both[0].rect.bottom() + 1 + 20);
    EXPECT_EQ(both[0].rect.left(), both[1].rect.left());
    // Page 1 of the two-image layout starts at position 2, which is also the last image, so the
    // second cell is left out.
    const std::vector<MCPrintCell> last = PrintImagePageCells(Page(2, 1, 2));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].position, 2);
}

TEST(PrintLayout, ListingRowsOfTheLastPageAreTheRemainder)
{
    EXPECT_EQ(PrintListingRows(0, 50, 120).count, 50);
    EXPECT_EQ(PrintListingRows(2, 50, 120).first, 100);
    EXPECT_EQ(PrintListingRows(2, 50, 120).count, 20);
    // Page 3 would start at row 150, past the 120 elements; the count must be 0, not negative.
    EXPECT_EQ(PrintListingRows(3, 50, 120).count, 0);
}

TEST(PrintMetrics, MarginsAreAtLeastFiveMillimetres)
{
    // A4 printable 200 × 287 mm at 600 dpi, offsets of 3 mm and 7 mm.
    const MCPrintDevice device{4724, 6780, 600, 600, 71, 165};
    // The 71 dots are about 3 mm and are raised to 5; the 165 dots are about 7 mm and stay. Each
    // margin is taken off both sides: 200 - 2 * 5 = 190 and 287 - 2 * 7 = 273.
    const MCPrintPageMM page = PrintPageMetrics(device);
    EXPECT_EQ(page.width, 200);
    EXPECT_EQ(page.height, 287);
    EXPECT_EQ(page.areaX, 5);
    EXPECT_EQ(page.areaY, 7);
    EXPECT_EQ(page.areaWidth, 190);
    EXPECT_EQ(page.areaHeight, 273);
}

TEST(PrintMetrics, APageOnItselfIsDrawnAtNinetyNinePercentCentred)
{
    const MCPrintPageMM page{200, 280, 10, 10, 180, 260};
    const int w = MmToDeviceUnits(200, 300), h = MmToDeviceUnits(280, 300);
    const MCPrintFit fit = FitPrintPage(page, 300, 300, QSize(w, h));
    EXPECT_DOUBLE_EQ(fit.scale, 0.99);
    // The one per cent left over is split evenly between both sides; the area's edges are then
    // scaled and rounded from this offset.
    EXPECT_EQ(fit.offsetX, int((w - w * 0.99 + 0.5) * 0.5));
    EXPECT_EQ(fit.left, fit.offsetX + int(MmToDeviceUnits(10, 300) * 0.99 + 0.5));
    EXPECT_EQ(fit.right - fit.left, int(MmToDeviceUnits(180, 300) * 0.99 + 0.5));
    // On a screen target of half the page's width the page fits its width.
    const MCPrintFit half = FitPrintPage(page, 300, 300, QSize(w / 2, h));
    // The width ratio of 0.5 is smaller than the height ratio of 1 and decides the scale, again
    // less 0.01.
    EXPECT_NEAR(half.scale, 0.5 - 0.01, 0.001);
}

}  // namespace
