// Feather, expand, contract, trace contour, add interior and components.
#include "region_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <memory>

using namespace regiontest;
using Art_t = std::vector<std::string>;

namespace {

// The 5 x 5 block (3, 3)-(7, 7) selected in an 11 x 11 image.
void Block5(MCRegion& r)
{
    r.Reset(11, 11);
    // The corners are inclusive, so this is 5 x 5 = 25 pixels. SetRectangle records it as snapshot
    // 0, and the step counts in the tests that use this helper include it.
    MCRegionRect rc = {3, 3, 7, 7};
    r.SetRectangle(rc);
}

// The step count leaves out the one that Block5 records. An empty picture means that the mask must
// be null, not merely blank.
struct ModifyCase {
    const char* name;
    std::function<void(MCRegion&)> op;
    Art_t expected;   // empty: no selection
    int steps;        // history steps the operation records
};

// Sizes follow from the inclusive corners 3 and 7. Expanding by 4 would reach -1 and 11 and is
// clipped to 0 and 10. Contracting by 2 leaves 5 - 4 = 1 pixel, and by 3 nothing, which is still
// recorded as a step. Tracing the contour is the only case with two steps.
TEST(RegionModify, OperationsOnABlock)
{
    const std::vector<ModifyCase> cases = {
        {"expand 1", [](MCRegion& r) { r.Expand(1); },
         {"...........", "...........", "..ooooooo..", "..o#####o..", "..o#####o..", "..o#####o..",
          "..o#####o..", "..o#####o..", "..ooooooo..", "...........", "..........."},
         1},
        {"expand to the border", [](MCRegion& r) { r.Expand(4); },
         {"ooooooooooo", "o#########o", "o#########o", "o#########o", "o#########o", "o#########o",
          "o#########o", "o#########o", "o#########o", "o#########o", "ooooooooooo"},
         1},
        {"contract 1", [](MCRegion& r) { r.Contract(1); },
         {"...........", "...........", "...........", "...........", "....ooo....", "....o#o....",
          "....ooo....", "...........", "...........", "...........", "..........."},
         1},
        {"contract 2", [](MCRegion& r) { r.Contract(2); },
         {"...........", "...........", "...........", "...........", "...........", ".....o.....",
          "...........", "...........", "...........", "...........", "..........."},
         1},
        {"contract 3", [](MCRegion& r) { r.Contract(3); }, {}, 1},
        {"trace contour 1", [](MCRegion& r) { r.TraceContour(1); },
         {"...........", "...........", "..ooooooo..", "..o#####o..", "..o##o##o..", "..o#o.o#o..",
          "..o##o##o..", "..o#####o..", "..ooooooo..", "...........", "..........."},
         2},
        {"add interior of a filled block", [](MCRegion& r) { r.AddInterior(); },
         {"...........", "...........", "...........", "...ooooo...", "...o###o...", "...o###o...",
          "...o###o...", "...ooooo...", "...........", "...........", "..........."},
         1},
    };
    for (const auto& c : cases) {
        MCRegion r;
        Block5(r);
        c.op(r);
        if (c.expected.empty())
            EXPECT_EQ(r.mask, nullptr) << c.name;
        else
            EXPECT_EQ(Art(r), c.expected) << c.name;
        EXPECT_EQ(r.snapshotCount, 1 + c.steps) << c.name;
        // The index counts from 0 and the block is snapshot 0, so it equals the number of steps
        // the operation added.
        EXPECT_EQ(r.currentSnapshot, c.steps) << c.name;
        // The pixel count is checked against the picture, where both edge and interior marks
        // count. Without a mask the stored count is left out of the comparison.
        int n = 0;
        for (const auto& row : c.expected)
            for (char ch : row)
                n += ch != '.';
        EXPECT_EQ(r.mask ? r.pixelCount : 0, n) << c.name;
    }
}

TEST(RegionModify, TraceContourStepsAreRingThenWidenedRing)
{
    MCRegion r;
    Block5(r);
    r.TraceContour(1);
    ASSERT_EQ(r.snapshotCount, 3);
    // The ring around the block has 25 - 9 = 16 pixels. Widened by one it fills the 7 x 7 square
    // except the centre, 49 - 1 = 48. Both stages are recorded, so one undo shows the bare ring.
    EXPECT_EQ(r.pixelCount, 48);
    EXPECT_EQ(r.snapshots[1]->pixelCount, 16);   // the ring
    r.UndoSelection();
    EXPECT_EQ(Art(r), (Art_t{"...........", "...........", "...........", "...ooooo...", "...o...o...",
                             "...o...o...", "...o...o...", "...ooooo...", "...........", "...........",
                             "..........."}));
}

TEST(RegionModify, AddInterior)
{
    MCRegion r;
    LoadMask(r, {".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", "......."});
    // The 3 x 3 hole is enclosed on all sides and becomes part of the selection, so its pixels
    // turn from unselected to interior.
    r.AddInterior();
    EXPECT_EQ(Art(r), (Art_t{".......", ".ooooo.", ".o###o.", ".o###o.", ".o###o.", ".ooooo.", "......."}));
    MCRegion three;
    // A line of three pixels encloses nothing, and the operation ends with no selection instead of
    // keeping the line.
    LoadMask(three, {".....", ".###.", "....."});
    three.AddInterior();
    EXPECT_EQ(three.mask, nullptr);
    MCRegion none;
    none.Reset(5, 5);
    none.AddInterior();
    EXPECT_EQ(none.snapshotCount, 0);
}

TEST(RegionModify, FeatherRoundsTheCorners)
{
    MCRegion r;
    r.Reset(16, 12);
    MCRegionRect rc = {2, 2, 12, 9};
    r.SetRectangle(rc);
    r.Feather(3);
    EXPECT_EQ(r.pixelCount, 64);
    // First and last selected column of each row, with -1 for a row without any. Rows 5 and 6 keep
    // the full width 2 to 12, and rows 2 and 9 only 5 to 9, the part more than three columns'
    // inset leaves. The spans add up to 5 + 7 + 9 + 11, twice, which is 64.
    const int spans[12][2] = {{-1, -1}, {-1, -1}, {5, 9}, {4, 10}, {3, 11}, {2, 12},
                              {2, 12},  {3, 11},  {4, 10}, {5, 9}, {-1, -1}, {-1, -1}};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(r.Contains(x, y), x >= spans[y][0] && x <= spans[y][1] && spans[y][0] >= 0)
                << x << "," << y;
    EXPECT_EQ(r.snapshotCount, 2);
}

TEST(RegionModify, FeatherEdgeCases)
{
    MCRegion r;
    r.Reset(30, 30);
    MCRegionRect rc = {5, 5, 14, 20};   // 10 wide
    r.SetRectangle(rc);
    // The box is only 10 wide, less than 20, so there is no room for the rounding and the whole
    // selection goes.
    r.Feather(20);
    EXPECT_EQ(r.mask, nullptr);
    EXPECT_EQ(r.snapshotCount, 2);   // the deselection is recorded

    MCRegion whole;
    whole.Reset(12, 10);
    MCRegionRect all = {0, 0, 11, 9};
    whole.SetRectangle(all);
    // All 120 pixels are selected, which counts as no selection to work on: nothing changes and no
    // step is added.
    whole.Feather(3);
    EXPECT_EQ(whole.pixelCount, 120);
    EXPECT_EQ(whole.snapshotCount, 1);

    MCRegion none;
    none.Reset(12, 10);
    none.Feather(3);   // box 1 x 1 smaller than n: deselect, nothing recorded without history
    EXPECT_EQ(none.snapshotCount, 0);
    EXPECT_EQ(none.mask, nullptr);
}

// Feather is the intersection with the union of two rectangles and four
// corner circles built by the add operations; the same steps spelled out
// give the same selection.
TEST(RegionModify, FeatherEqualsItsStepsSpelledOut)
{
    // A fixed seed makes a failing trial repeatable.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 150; ++trial) {
        const int w = 8 + static_cast<int>(rng() % 30), h = 8 + static_cast<int>(rng() % 30);
        MCRegion r;
        r.Reset(w, h);
        // The corners come in random order; SetRectangle sorts them.
        MCRegionRect rc = {static_cast<int>(rng() % w), static_cast<int>(rng() % h), static_cast<int>(rng() % w),
                           static_cast<int>(rng() % h)};
        r.SetRectangle(rc);
        r.AddCircle(static_cast<int>(rng() % w), static_cast<int>(rng() % h), 1 + static_cast<int>(rng() % 8));
        const int n = static_cast<int>(rng() % 8);
        MCRegion expected(&r);
        // Gives the copy a recorded step of its own before it is changed.
        expected.PushSnapshot();
        // Taken by value before anything changes, since the later operations move the box.
        const MCRegionRect b = expected.box;
        // The box is inclusive, hence the + 1. A side of exactly n still passes.
        if (b.right - b.left + 1 < n || b.bottom - b.top + 1 < n) {
            expected.Deselect();
        } else {
            MCRegion temp;
            temp.Reset(w, h);
            // When a side is shorter than 2n the corners cross over: a box from 5 to 14 with n = 7
            // gives 12 and 7. The rectangle operations sort them, so the strip becomes 7 to 12.
            MCRegionRect across = {b.left + n, b.top, b.right - n, b.bottom};
            MCRegionRect down = {b.left, b.top + n, b.right, b.bottom - n};
            temp.SetRectangle(across);
            temp.AddRectangle(down);
            temp.AddCircle(b.left + n, b.top + n, n);
            temp.AddCircle(b.right - n, b.top + n, n);
            temp.AddCircle(b.left + n, b.bottom - n, n);
            temp.AddCircle(b.right - n, b.bottom - n, n);
            // The corner shapes may reach past the selection, and the intersection cuts them back
            // to pixels that were selected before.
            expected.IntersectRegion(&temp);
        }
        r.Feather(n);
        ASSERT_EQ(Art(r), Art(expected)) << "trial " << trial << " n " << n;
        // The outlines must agree in order too, not only in the pixels they cover.
        ASSERT_EQ(Outline(r), Outline(expected)) << "trial " << trial;
    }
}

// Growing by n equals widening by a (2n + 1) square, clipped to the image.
TEST(RegionModify, ExpandIsASquareDilation)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 100; ++trial) {
        const int w = 4 + static_cast<int>(rng() % 25), h = 4 + static_cast<int>(rng() % 25);
        std::vector<std::string> art(h, std::string(w, '.'));
        for (auto& row : art)
            for (auto& c : row)
                c = rng() % 100 < 15 ? '#' : '.';
        // Guarantees at least one selected pixel, so that Expand has a selection to grow.
        art[h / 2][w / 2] = '#';
        const int n = 1 + static_cast<int>(rng() % 3);
        MCRegion r;
        LoadMask(r, art);
        r.PushSnapshot();
        // An independent copy of the state before growing, which the search below reads while r
        // already holds the result.
        MCRegion before(&r);
        r.Expand(n);
        int count = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The reference answer by brute force: true if a selected pixel lies in the square
                // of side 2n + 1 around this one, for n = 2 among 25 positions. Diagonal
                // neighbours count here.
                bool near = false;
                for (int dy = -n; dy <= n && !near; ++dy)
                    for (int dx = -n; dx <= n; ++dx)
                        if (before.Contains(x + dx, y + dy) && x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h) {
                            near = true;
                            break;
                        }
                // The mask is tested first because Contains says true everywhere on a region
                // without one.
                ASSERT_EQ(r.mask && r.Contains(x, y), near) << "trial " << trial << " at " << x << "," << y;
                count += near;
            }
        if (count > 4) {
            EXPECT_EQ(r.pixelCount, count);
        }
    }
}

TEST(RegionModify, OnNoSelection)
{
    for (auto op : std::vector<std::function<void(MCRegion&)>>{
             [](MCRegion& r) { r.Expand(2); }, [](MCRegion& r) { r.Contract(2); },
             [](MCRegion& r) { r.TraceContour(2); }}) {
        MCRegion r;
        r.Reset(9, 9);
        // No selection must not be treated as the whole image, although Contains would answer true
        // for it.
        op(r);
        EXPECT_EQ(r.mask, nullptr);
        EXPECT_EQ(r.snapshotCount, 0);
    }
}

TEST(RegionModify, GrowOnePixelWithoutMask)
{
    MCRegion r;
    r.Reset(5, 5);
    // There is no mask to grow from, so the call reports false.
    EXPECT_FALSE(r.GrowOnePixel(nullptr, &r, r.WholeGrid()));
}

TEST(RegionModify, NextComponentInRasterOrder)
{
    MCRegion work;
    LoadMask(work, {"........", "......##", "......##", ".##.....", ".##.....", "........"});
    // the working copy holds only 0 and 255
    for (std::size_t i = 0; i < work.GridBytes(); ++i)
        if (work.mask[i])
            work.mask[i] = 255;
    // Null starts the search. The block at (6, 1) comes first because row 1 is scanned before row
    // 3, although the other block lies further left.
    std::unique_ptr<MCRegion> first(work.NextComponent(nullptr));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelCount, 4);
    EXPECT_TRUE(first->Contains(6, 1));
    EXPECT_TRUE(first->Contains(7, 2));
    EXPECT_EQ(first->snapshotCount, 1);
    // Passing the previous component moves the search past it, so it must still be alive here.
    // Each result belongs to the caller.
    std::unique_ptr<MCRegion> second(work.NextComponent(first.get()));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixelCount, 4);
    EXPECT_TRUE(second->Contains(1, 3));
    EXPECT_FALSE(second->Contains(6, 1));
    // Null marks the end, once both components have been handed out.
    std::unique_ptr<MCRegion> third(work.NextComponent(second.get()));
    EXPECT_FALSE(third);
}

TEST(RegionModify, SurroundPattern)
{
    // Expand, drop the step it recorded, subtract the original outline: a ring.
    MCRegion r;
    Block5(r);
    // Taken before growing, since it is the shape that is cut out afterwards.
    std::unique_ptr<MCRegion> copy(r.Snapshot());
    r.Expand(2);
    // Without this, undoing the ring would first show the widened block. With the step gone,
    // history holds only the block and the ring.
    r.DropLastSnapshot();
    EXPECT_TRUE(r.SubtractRegion(copy.get()));
    // Growing 3 to 7 by two gives 1 to 9, so 9 * 9 = 81 pixels, less the 25 of the original block.
    EXPECT_EQ(r.pixelCount, 81 - 25);
    EXPECT_FALSE(r.Contains(5, 5));
    EXPECT_TRUE(r.Contains(1, 1));
    EXPECT_EQ(r.snapshotCount, 2);
}

}  // namespace
