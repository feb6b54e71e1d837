// Tile layouts: tile counts and rectangles of grids and three-pane arrangements, fitted zooms,
// the source and destination a zoom gives, and the overview grid of all frames.
#include <gtest/gtest.h>
#include <limits>
#include <memory>

#include "view/tilelayout.h"

namespace {

std::unique_ptr<MCTileLayout> MakeGrid(uint32_t rows, uint32_t columns, uint32_t size, MCRect rect = {0, 0, 400, 300})
{
    auto l = std::make_unique<MCTileLayout>();
    l->m_nRows = rows;
    l->m_nColumns = columns;
    l->m_nFirstTileSize = size;
    l->m_rcLayout = rect;
    // CreateTiles works from the fields set above and also gives the tiles their rectangles, so it
    // has to come last.
    l->CreateTiles();
    return l;
}

// The first tile covers size x size cells, so the count is rows * columns - size * size + 1: 3 x 3
// with size 2 gives 9 - 4 + 1 = 6.
TEST(TileLayout, GridsMakeOneTilePerCellOutsideTheFirstTilesSquare)
{
    struct Case {
        uint32_t rows, columns, size;
        int tiles;
    };
    for (const Case c : {Case{3, 2, 2, 3}, Case{2, 2, 1, 4}, Case{3, 3, 2, 6}, Case{4, 4, 1, 16}, Case{2, 2, 2, 1},
                         Case{1, 1, 1, 1}}) {
        auto lp = MakeGrid(c.rows, c.columns, c.size);
        MCTileLayout& l = *lp;
        EXPECT_EQ(l.GetTileCount(), c.tiles) << c.rows << "x" << c.columns << " size " << c.size;
    }
    MCTileLayout three;
    // The three-pane mode does not need the grid: zero rows and columns still give three tiles.
    three.m_nThreePane = 1;
    three.m_nRows = three.m_nColumns = 0;
    three.CreateTiles();
    EXPECT_EQ(three.GetTileCount(), 3);
}

TEST(TileLayout, TwoByTwoGridStandsFourPixelsInAndApart)
{
    auto lp = MakeGrid(2, 2, 1);
    MCTileLayout& l = *lp;
    ASSERT_EQ(l.GetTileCount(), 4);
    // Cells are 400 / 2 = 200 wide and 300 / 2 = 150 high. A tile stands 4 pixels in from its
    // cell's left and top, but gives up 4 on the right or bottom only at the layout's edge, so
    // neighbours are 4 apart, not 8.
    EXPECT_EQ(l.GetTile(0)->m_rcTile, (MCRect{4, 4, 200, 150}));
    EXPECT_EQ(l.GetTile(1)->m_rcTile, (MCRect{204, 4, 396, 150}));
    EXPECT_EQ(l.GetTile(2)->m_rcTile, (MCRect{4, 154, 200, 296}));
    EXPECT_EQ(l.GetTile(3)->m_rcTile, (MCRect{204, 154, 396, 296}));

    // The first tile spans 2 x 2 cells of a 3 x 3 grid; the rest follow in row-major order.
    auto bigp = MakeGrid(3, 3, 2, {0, 0, 300, 300});
    MCTileLayout& big = *bigp;
    ASSERT_EQ(big.GetTileCount(), 6);
    EXPECT_EQ(big.GetTile(0)->m_rcTile, (MCRect{4, 4, 200, 200}));
    EXPECT_EQ(big.GetTile(1)->m_rcTile, (MCRect{204, 4, 296, 100}));
    EXPECT_EQ(big.GetTile(5)->m_rcTile, (MCRect{204, 204, 296, 296}));
}

TEST(TileLayout, ThreeTileArrangements)
{
    auto topp = MakeGrid(3, 2, 2);   // one half on top, two quarters below
    MCTileLayout& top = *topp;
    // Three even rows would put the lines at 100 and 200. This shape is split at half the height,
    // 150, and the gap lies before the split, 146 to 150, where the 2 x 2 grid has it after.
    EXPECT_EQ(top.GetTile(0)->m_rcTile, (MCRect{4, 4, 396, 146}));
    EXPECT_EQ(top.GetTile(1)->m_rcTile, (MCRect{4, 150, 196, 296}));
    EXPECT_EQ(top.GetTile(2)->m_rcTile, (MCRect{200, 150, 396, 296}));
    auto leftp = MakeGrid(2, 3, 2);  // one half on the left, two quarters on the right
    MCTileLayout& left = *leftp;
    EXPECT_EQ(left.GetTile(0)->m_rcTile, (MCRect{4, 4, 196, 296}));
    EXPECT_EQ(left.GetTile(1)->m_rcTile, (MCRect{200, 4, 396, 146}));
    EXPECT_EQ(left.GetTile(2)->m_rcTile, (MCRect{200, 150, 396, 296}));
}

TEST(TileLayout, CellsOfZeroSizeKeepThePreviousRectangles)
{
    auto lp = MakeGrid(2, 2, 1);
    MCTileLayout& l = *lp;
    const MCRect before = l.GetTile(3)->m_rcTile;
    // 1 / 2 is 0 in whole pixels, so no cell has a size and the tiles must stay as they were.
    l.m_rcLayout = {0, 0, 1, 1};
    l.ArrangeTiles(true);
    EXPECT_EQ(l.GetTile(3)->m_rcTile, before);
    // A grid without rows or columns divides nothing.
    l.m_nColumns = 0;
    l.ArrangeTiles(true);
    EXPECT_EQ(l.GetTile(3)->m_rcTile, before);
}

TEST(TileLayout, FitShrinksButNeverEnlarges)
{
    auto lp = MakeGrid(1, 1, 1, {0, 0, 308, 208});   // tile 300 x 200
    MCTileLayout& l = *lp;
    ASSERT_EQ(l.GetTile(0)->m_rcTile, (MCRect{4, 4, 304, 204}));
    l.SetImageSize(512, 512);
    l.ArrangeTiles(true);
    // The height sets the limit here: 201 / 512 is 0.3925 and more, cut to three decimals, while
    // the width alone would allow over 0.58.
    EXPECT_DOUBLE_EQ(l.GetTile(0)->GetZoom(), 0.392);   // trunc(201 * 1000 / 512) / 1000
    l.SetImageSize(100, 100);
    l.ArrangeTiles(true);
    EXPECT_DOUBLE_EQ(l.GetTile(0)->GetZoom(), 1.0);
    // Without fit the tile keeps its zoom.
    l.GetTile(0)->m_dZoomX = l.GetTile(0)->m_dZoomY = 2.5;
    l.ArrangeTiles(false);
    EXPECT_DOUBLE_EQ(l.GetTile(0)->GetZoom(), 2.5);
}

TEST(TileLayout, SourceAndDestinationCentreTheImage)
{
    MCTile t;
    t.m_rcTile = {0, 0, 300, 300};
    t.m_nImageWidth = t.m_nImageHeight = 100;
    t.SetZoom(1.0, 1.0);
    EXPECT_EQ(t.m_rcDest, (MCRect{100, 100, 200, 200}));
    // For a whole image, right and bottom name the last column and row, 99; for the cropped one
    // below they are one past the last, 87. GetDrawSource turns both forms into a start and a
    // size.
    EXPECT_EQ(t.m_rcSource, (MCRect{0, 0, 99, 99}));
    int32_t x, y, w, h;
    t.GetDrawSource(x, y, w, h);   // the whole image is drawn, last column and row included
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);

    t.SetZoom(4.0, 4.0);
    EXPECT_EQ(t.m_rcDest, (MCRect{0, 0, 300, 300}));
    // 300 / 4 = 75 columns fit; (100 - 75) / 2 = 12.5 is cut to 12, and 12 + 75 = 87.
    EXPECT_EQ(t.m_rcSource, (MCRect{12, 12, 87, 87}));   // 75 columns from column 12
    t.GetDrawSource(x, y, w, h);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(w, 75);
}

TEST(TileLayout, ZoomsAreFlooredAndEmptyTilesStayFinite)
{
    MCTile t;
    t.m_rcTile = {0, 0, 300, 300};
    t.m_nImageWidth = t.m_nImageHeight = 100;
    // NaN compares false with everything, so a floor written as a plain "less than" test would let
    // it through.
    for (double z : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        t.SetZoom(z, z);
        EXPECT_LE(t.m_rcDest.Width(), 300) << z;
        EXPECT_GE(t.m_rcSource.left, 0) << z;
        EXPECT_LE(t.m_rcSource.right, 100) << z;
    }
    t.m_rcTile = {10, 10, 8, 8};   // no area
    t.SetZoom(1.0, 1.0);
    // A tile whose right lies left of its left edge has no size to divide by the zoom, so the
    // source is the whole image.
    EXPECT_EQ(t.m_rcSource, (MCRect{0, 0, 99, 99}));
}

TEST(TileLayoutSet, HoldsAtMost127Layouts)
{
    MCTileLayoutSet set;
    EXPECT_EQ(set.AddThreeLayouts(), 3);
    while (set.GetCount() < MCTileLayoutSet::kMaxLayouts) set.AddLayout();
    // 255 is the answer of a full set, not an index; valid indexes run from 0 to 126.
    EXPECT_EQ(set.AddLayout(), 255);
    EXPECT_EQ(set.GetCount(), 127);
    EXPECT_EQ(set.GetLayout(127), nullptr);
    EXPECT_EQ(set.GetLayout(-1), nullptr);
    set.DeleteLayouts();
    EXPECT_EQ(set.GetCount(), 0);
}

}  // namespace
