// Shape operations by selection mode.
#include "region_testutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

using namespace regiontest;
using Pts = std::vector<QPoint>;
using Art_t = std::vector<std::string>;

namespace {

// The box is inclusive, and the pixel count covers edge and interior marks alike.
struct ShapeCase {
    const char* name;
    std::function<void(MCRegion&)> apply;
    int width, height;
    Art_t expected;
    int pixels;
    MCRegionRect box;
};

// The shapes do not all reach their nominal radius. A circle stops one pixel short, so radius 3
// around 5 covers 3 to 7 and radius 1 is a single pixel. SetEllipse reaches the full radii, 2 to 8
// for 3, while AddEllipse stops short like the circles, 3 to 7. The same arguments therefore give
// 19 and 7 pixels, and swapping one call for the other changes the result.
TEST(RegionShapes, NewAndAddShapesOnAnEmptyRegion)
{
    const std::vector<ShapeCase> cases = {
        {"circle r2", [](MCRegion& r) { r.SetCircle(5, 5, 2); }, 11, 11,
         {"...........", "...........", "...........", "...........", ".....o.....", "....o#o....",
          ".....o.....", "...........", "...........", "...........", "..........."},
         5, {4, 4, 6, 6}},
        {"circle r3", [](MCRegion& r) { r.SetCircle(5, 5, 3); }, 11, 11,
         {"...........", "...........", "...........", "....ooo....", "...o###o...", "...o###o...",
          "...o###o...", "....ooo....", "...........", "...........", "..........."},
         21, {3, 3, 7, 7}},
        {"ellipse 3x2", [](MCRegion& r) { r.SetEllipse(5, 5, 3, 2); }, 11, 11,
         {"...........", "...........", "...........", ".....o.....", "...#####...", "..o#####o..",
          "...#####...", ".....o.....", "...........", "...........", "..........."},
         19, {2, 3, 8, 7}},
        {"add ellipse 3x2", [](MCRegion& r) { r.AddEllipse(5, 5, 3, 2); }, 11, 11,
         {"...........", "...........", "...........", "...........", ".....o.....", "...o###o...",
          ".....o.....", "...........", "...........", "...........", "..........."},
         7, {3, 4, 7, 6}},
        {"circle at the border", [](MCRegion& r) { r.SetCircle(0, 2, 3); }, 6, 5,
         {"oo....", "o#o...", "o#o...", "o#o...", "oo...."}, 13, {0, 0, 2, 4}},
        {"add circle r1", [](MCRegion& r) { r.AddCircle(2, 2, 1); }, 5, 5,
         {".....", ".....", "..o..", ".....", "....."}, 1, {2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        MCRegion r;
        r.Reset(c.width, c.height);
        c.apply(r);
        EXPECT_EQ(Art(r), c.expected) << c.name;
        EXPECT_EQ(r.pixelCount, c.pixels) << c.name;
        EXPECT_EQ((std::vector<int>{r.box.left, r.box.top, r.box.right, r.box.bottom}),
                  (std::vector<int>{c.box.left, c.box.top, c.box.right, c.box.bottom}))
            << c.name;
        // Each shape is one step, also where it is the first thing selected on an empty region.
        EXPECT_EQ(r.snapshotCount, 1) << c.name;
    }
}

// A circle or ellipse whose centre lies outside the grid is the grid's part of
// the same shape on an unbounded grid: drawn on a larger grid around it and
// cropped, the selected pixels agree.
TEST(RegionShapes, CentresOutsideTheGridAreClipped)
{
    struct C { int cx, cy, rx, ry; };
    // Centres past each side and past corners. (-30, 4) with radius 6 and (5, 40) with radius 3
    // miss the grid altogether, so both sides of the comparison must be empty there.
    const std::vector<C> centres = {
        {-3, 4, 6, 6}, {12, 4, 5, 5}, {4, -4, 7, 7}, {4, 13, 6, 3}, {-2, -2, 5, 8},
        {11, 11, 9, 4}, {-30, 4, 6, 6}, {5, 40, 3, 3}, {-6, 5, 8, 2}, {-1, -1, 2, 2},
    };
    // The margin is wide enough for each shape to lie whole on the larger grid: the centre column
    // -30 moves to 10 and the centre row 40 to 80, of 89 rows.
    const int W = 10, H = 9, M = 40;
    enum Kind { SetC, AddC, SetE, AddE };
    for (const auto& c : centres) {
        for (Kind k : {SetC, AddC, SetE, AddE}) {
            MCRegion small, big;
            small.Reset(W, H);
            big.Reset(W + 2 * M, H + 2 * M);
            // The offset is added to both coordinates. The circle cases use only the first radius.
            auto apply = [&](MCRegion& r, int dx) {
                switch (k) {
                case SetC: r.SetCircle(c.cx + dx, c.cy + dx, c.rx); break;
                case AddC: r.AddCircle(c.cx + dx, c.cy + dx, c.rx); break;
                case SetE: r.SetEllipse(c.cx + dx, c.cy + dx, c.rx, c.ry); break;
                case AddE: r.AddEllipse(c.cx + dx, c.cy + dx, c.rx, c.ry); break;
                }
            };
            apply(small, 0);
            apply(big, M);
            int n = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    // A region that selected nothing has no mask, and Contains would then say true
                    // for each pixel, so the pointer is tested first.
                    const bool inSmall = small.mask && small.Contains(x, y);
                    const bool inBig = big.mask && big.Contains(x + M, y + M);
                    EXPECT_EQ(inSmall, inBig) << "centre " << c.cx << "," << c.cy << " kind " << k
                                              << " at " << x << "," << y;
                    n += inSmall;
                }
            EXPECT_EQ(small.mask ? small.pixelCount : 0, n);
            for (const QPoint& p : Outline(small)) {
                EXPECT_TRUE(p.x() >= 0 && p.x() < W && p.y() >= 0 && p.y() < H);
                // An outline may only hold pixels that the mask marks as edge. The lookup also
                // relies on the outline being empty whenever there is no mask.
                EXPECT_EQ(small.mask[p.y() * W + p.x()], 128);
            }
        }
    }
}

TEST(RegionShapes, ExtremeArgumentsStayInsideTheGrid)
{
    // Sums such as centre plus radius do not fit an int here, so an operation has to clip or widen
    // its numbers before it computes with them. The wand seeds lie outside the grid in the same
    // way.
    const std::vector<std::function<void(MCRegion&)>> ops = {
        [](MCRegion& r) { r.SetCircle(INT_MIN, INT_MAX, INT_MAX); },
        [](MCRegion& r) { r.AddCircle(INT_MAX, INT_MIN, INT_MAX); },
        [](MCRegion& r) { r.SetEllipse(INT_MIN, INT_MIN, INT_MAX, 3); },
        [](MCRegion& r) { r.AddEllipse(INT_MAX, 3, 3, INT_MAX); },
        [](MCRegion& r) { r.SetCircle(3, 3, INT_MAX); },
        [](MCRegion& r) { r.AddCircle(-1000000, 3, 1000005); },
        [](MCRegion& r) { r.AddEllipse(3, 3, INT_MIN, -5); },
        [](MCRegion& r) { MCRegionRect rc = {INT_MIN, INT_MAX, INT_MAX, INT_MIN}; r.AddRectangle(rc); },
        [](MCRegion& r) { Pts p = {{-50, -50}, {100, -50}, {100, 100}, {-50, 100}, {-50, -50}};
                          r.AddPolygon(5, p.data()); },
        [](MCRegion& r) { std::vector<uint8_t> m(40, 255); r.AddWandArea(m.data(), -5, 2); },
        [](MCRegion& r) { std::vector<uint8_t> m(40, 255); r.AddWandArea(m.data(), 1000, 1000); },
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        MCRegion r;
        r.Reset(8, 5);
        ops[i](r);
        // 8 * 5 pixels, the most the grid can hold.
        EXPECT_LE(r.pixelCount, 40) << i;
        for (const QPoint& p : Outline(r))
            EXPECT_TRUE(p.x() >= 0 && p.x() < 8 && p.y() >= 0 && p.y() < 5) << i;
        // then combined with a selection
        MCRegionRect rc = {1, 1, 6, 3};
        r.SetRectangle(rc);
        // The second run goes through the combining path, because there is now a selection of 6 x
        // 3 pixels to join with or replace.
        ops[i](r);
        EXPECT_LE(r.pixelCount, 40) << i;
    }
}

// An empty shape means something different in each mode. Adding it to nothing leaves no mask,
// subtracting it changes nothing but still succeeds, and intersecting with it clears the
// selection. Setting a circle or an ellipse that is too small leaves a mask of zeros instead of a
// null one.
TEST(RegionShapes, RadiusZeroOrLessIsEmpty)
{
    for (int rad : {0, -1, -100}) {
        MCRegion r;
        r.Reset(9, 9);
        r.AddCircle(4, 4, rad);
        EXPECT_EQ(r.mask, nullptr) << rad;
        r.AddEllipse(4, 4, rad, 3);
        EXPECT_EQ(r.mask, nullptr) << rad;
        MCRegionRect rc = {1, 1, 7, 7};
        r.SetRectangle(rc);
        EXPECT_TRUE(r.SubtractCircle(4, 4, rad));
        EXPECT_EQ(r.pixelCount, 49);
        EXPECT_TRUE(r.IntersectEllipse(4, 4, 3, rad));
        EXPECT_EQ(r.mask, nullptr);   // intersecting with nothing leaves nothing
    }
    MCRegion r;
    r.Reset(9, 9);
    MCRegionRect rc = {1, 1, 7, 7};
    r.SetRectangle(rc);
    r.SetCircle(4, 4, 1);   // degenerate new circle: an empty mask
    ASSERT_NE(r.mask, nullptr);
    EXPECT_EQ(r.pixelCount, 0);
    // This tells the blank mask from a missing one: with a null mask the answer would be true.
    EXPECT_FALSE(r.Contains(4, 4));
    EXPECT_EQ(r.snapshotCount, 2);
    r.SetEllipse(4, 4, 0, 3);
    ASSERT_NE(r.mask, nullptr);
    EXPECT_FALSE(r.Contains(4, 4));
    EXPECT_EQ(r.snapshotCount, 3);
}

TEST(RegionShapes, Rectangles)
{
    MCRegion r;
    r.Reset(10, 10);
    // Left and right as well as top and bottom are swapped. The call sorts them in the caller's
    // own struct, which the next check reads back, and 2 to 5 by 3 to 6 gives 4 * 4 = 16 pixels.
    MCRegionRect rc = {5, 6, 2, 3};
    r.SetRectangle(rc);
    EXPECT_EQ((std::vector<int>{rc.left, rc.top, rc.right, rc.bottom}), (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(r.pixelCount, 16);
    MCRegion a;
    a.Reset(10, 10);
    MCRegionRect rc2 = {2, 3, 5, 6};
    a.SetRectangle(rc2);
    EXPECT_EQ(Art(a), Art(r));

    MCRegion add;
    add.Reset(6, 5);
    MCRegionRect small = {1, 1, 3, 2};
    add.AddRectangle(small);
    // In add mode the outline on an empty region is the traced path, not the raster list: four
    // sides of 3, 2, 3 and 2 points, each with both its corners. That makes ten entries for six
    // pixels.
    EXPECT_EQ(Outline(add), (Pts{{1, 1}, {2, 1}, {3, 1}, {3, 1}, {3, 2}, {3, 2}, {2, 2}, {1, 2}, {1, 2}, {1, 1}}));
    EXPECT_EQ(Art(add), (Art_t{"......", ".ooo..", ".ooo..", "......", "......"}));

    MCRegion line;   // add mode has no size check: a one-pixel line
    line.Reset(6, 5);
    MCRegionRect l = {1, 2, 4, 2};
    line.AddRectangle(l);
    EXPECT_EQ(line.pixelCount, 4);

    MCRegionRect zero = {0, 0, 0, 0};
    r.SetRectangle(zero);   // Deselect's rectangle
    EXPECT_EQ(r.mask, nullptr);
    // The deselection is recorded because the first rectangle had already started the history.
    EXPECT_EQ(r.snapshotCount, 2);
}

TEST(RegionShapes, IntersectAndSubtractNeedASelection)
{
    MCRegion r;
    r.Reset(8, 8);
    MCRegionRect rc = {1, 1, 5, 5};
    // The false return means that there was nothing to cut, and it comes with no history step.
    EXPECT_FALSE(r.IntersectRectangle(rc));
    EXPECT_FALSE(r.SubtractCircle(3, 3, 3));
    EXPECT_EQ(r.snapshotCount, 0);
    MCRegionRect all = {0, 0, 7, 7};
    r.SetRectangle(all);
    // With all 64 pixels selected the region counts as having no selection, so cutting a part out
    // of the full image is refused as well.
    ASSERT_EQ(r.pixelCount, 64);
    EXPECT_FALSE(r.IntersectRectangle(rc));   // the whole image counts as none
    EXPECT_FALSE(r.SubtractEllipse(3, 3, 2, 2));
    EXPECT_EQ(r.snapshotCount, 1);
}

TEST(RegionShapes, CombiningModes)
{
    MCRegion r;
    r.Reset(8, 6);
    MCRegionRect a = {1, 1, 4, 4};
    r.SetRectangle(a);
    MCRegionRect b = {3, 2, 6, 3};
    r.AddRectangle(b);
    EXPECT_EQ(Art(r), (Art_t{"........", ".oooo...", ".o###oo.", ".o###oo.", ".oooo...", "........"}));
    // The rectangles have 16 and 8 pixels and share the four at columns 3 and 4, rows 2 and 3, so
    // the union has 20. Edges are worked out anew: (4, 2) was on the border of the first rectangle
    // and is now interior.
    EXPECT_EQ(r.pixelCount, 20);
    // Two columns over the full height split the selection into two parts. Both remain one region,
    // and the intersection after it trims them together.
    MCRegionRect c = {2, 0, 3, 5};
    EXPECT_TRUE(r.SubtractRectangle(c));
    EXPECT_EQ(Art(r), (Art_t{"........", ".o..o...", ".o..ooo.", ".o..ooo.", ".o..o...", "........"}));
    MCRegionRect d = {0, 2, 7, 3};
    EXPECT_TRUE(r.IntersectRectangle(d));
    EXPECT_EQ(Art(r), (Art_t{"........", "........", ".o..ooo.", ".o..ooo.", "........", "........"}));
    MCRegionRect e = {0, 0, 7, 5};
    EXPECT_TRUE(r.SubtractRectangle(e));   // covering everything: no selection, recorded
    EXPECT_EQ(r.mask, nullptr);
    // One step for each of the five operations, the last one included although nothing is left.
    EXPECT_EQ(r.snapshotCount, 5);
    EXPECT_EQ(r.snapshots[4]->pixelCount, 0);
}

TEST(RegionShapes, CutOfAnOutlineWithoutMaskEndsWithNoSelection)
{
    MCRegion r;
    r.Reset(8, 8);
    // An outline alone is enough to pass the check for a selection, so the call returns true where
    // a bare region would be refused. There are no mask pixels to keep, so the outline goes too.
    r.points = static_cast<QPoint*>(VLAlloc(sizeof(QPoint)));
    r.points[0] = QPoint(1, 1);
    r.pointCount = 1;
    MCRegionRect rc = {0, 0, 3, 3};
    EXPECT_TRUE(r.IntersectRectangle(rc));
    EXPECT_EQ(r.pointCount, 0);
    EXPECT_EQ(r.mask, nullptr);
}

TEST(RegionShapes, Polygons)
{
    MCRegion r;
    r.Reset(10, 10);
    Pts four = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
    // Four bare corners select nothing. The path has to be given pixel by pixel, as CloseOutline
    // produces it below.
    r.SetPolygon(4, four.data());
    EXPECT_EQ(r.mask, nullptr);

    // the closed pixel path of a square, clamped into the grid first
    Pts path = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    MCRegion tool;
    tool.Reset(10, 10);
    tool.points = static_cast<QPoint*>(VLAlloc(path.size() * sizeof(QPoint)));
    std::copy(path.begin(), path.end(), tool.points);
    tool.pointCount = 4;
    // Turns the four corners into four sides of five points each, 20 in all with the corners
    // doubled. The polygon is filled from that path, and its own outline then lists the 16 edge
    // pixels once each.
    tool.CloseOutline();
    r.SetPolygon(tool.pointCount, tool.points);
    EXPECT_EQ(r.pixelCount, 25);
    EXPECT_EQ(Outline(r).size(), 16u);   // the 128 pixels in raster order
    EXPECT_EQ(Outline(r).front(), QPoint(2, 2));
    EXPECT_EQ(Outline(r).back(), QPoint(6, 6));

    Pts off = {{-5, -5}, {20, -5}, {20, 20}, {-5, 20}, {-5, -5}};
    MCRegion clamp;
    clamp.Reset(10, 10);
    // The points outside move to the nearest grid pixel, -5 to 0 and 20 to 9, so this path ends up
    // at the corners of the 10 x 10 grid.
    clamp.AddPolygon(5, off.data());
    EXPECT_EQ(off[0], QPoint(0, 0));   // the caller's points are clamped in place
    EXPECT_EQ(off[2], QPoint(9, 9));

    MCRegion none;
    none.Reset(10, 10);
    MCRegionRect rc = {1, 1, 3, 3};
    none.SetRectangle(rc);
    none.AddPolygon(0, nullptr);   // nothing combined, the step recorded
    EXPECT_EQ(none.pixelCount, 9);
    EXPECT_EQ(none.snapshotCount, 2);
}

TEST(RegionShapes, WandMaskAndRegionOperands)
{
    // Eight candidates in three groups that touch only along sides: three pixels at the top left,
    // four at the right edge and the single one at (0, 3).
    const Art_t cand = {"##..#", "#...#", "...##", "#...."};
    auto m = MaskFromArt(cand);
    MCRegion r;
    r.Reset(5, 4);
    r.SetWandArea(m.data(), 1, 1);   // a seed on a 0
    EXPECT_EQ(r.mask, nullptr);
    r.SetWandArea(m.data(), 9, 0);   // beyond the right edge: pulled in to (4, 0)
    // Only the group connected to the seed is taken. Its four pixels are kept, while SetFromRegion
    // further down refuses a selection of that size.
    EXPECT_EQ(Art(r), (Art_t{"....o", "....o", "...oo", "....."}));
    EXPECT_EQ(Outline(r), (Pts{{4, 0}, {4, 1}, {3, 2}, {4, 2}}));
    r.AddWandArea(m.data(), 0, 0);
    // 4 + 3 pixels. (0, 3) stays out because (0, 2) between it and the group is not a candidate.
    EXPECT_EQ(r.pixelCount, 7);
    EXPECT_EQ(m, MaskFromArt(cand));   // the candidate mask is not changed

    MCRegion area;
    area.Reset(5, 4);
    // Without a seed, each non-zero candidate is taken, the isolated pixel included.
    area.SetMaskArea(m.data());
    EXPECT_EQ(area.pixelCount, 8);
    EXPECT_EQ(Art(area), (Art_t{"oo..o", "o...o", "...oo", "o...."}));
    EXPECT_TRUE(area.SubtractMaskArea(m.data()));
    EXPECT_EQ(area.mask, nullptr);

    MCRegion four;
    four.Reset(5, 4);
    auto m4 = MaskFromArt({"##...", "##...", ".....", "....."});
    // SetMaskArea itself accepts four pixels; the limit applies when the region is handed over
    // below.
    four.SetMaskArea(m4.data());
    ASSERT_EQ(four.pixelCount, 4);
    MCRegion taker;
    taker.Reset(5, 4);
    taker.SetFromRegion(&four);   // 4 pixels or fewer: no selection
    EXPECT_EQ(taker.mask, nullptr);
    auto m5 = MaskFromArt({"###..", "##...", ".....", "....."});
    four.SetMaskArea(m5.data());
    // A colour other than 0, so that the check below shows that it is not passed on with the
    // selection.
    four.outlineColor = 7;
    taker.SetFromRegion(&four);
    EXPECT_EQ(taker.pixelCount, 5);
    EXPECT_EQ(taker.outlineColor, 0u);
    MCRegion other;
    other.Reset(6, 4);   // another grid size hands over nothing
    taker.SetFromRegion(&other);
    EXPECT_EQ(taker.mask, nullptr);
}

}  // namespace
