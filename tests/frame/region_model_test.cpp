// The region model: membership, edges, bounds, outline editing, rescaling and
// the selection history.
#include "region_testutil.h"

#include <gtest/gtest.h>

#include <functional>

#include <limits>
#include <memory>

using namespace regiontest;
using Pts = std::vector<QPoint>;

namespace {

// Shared by several tests below: a 3 x 3 block at (1, 1)-(3, 3) in a 5 x 5 grid. It has nine
// pixels, of which only (2, 2) has all its neighbours selected, so eight are edge and one is
// interior. The counts 9, 16 (inverted) and 36 (doubled) further down all follow from this
// picture.
const std::vector<std::string> kBlock3In5 = {".....", ".###.", ".###.", ".###.", "....."};

// A region with neither mask nor outline stands for no restriction, so it answers true even
// outside its grid. Loading a mask turns that round: from then on anything outside is false. Code
// that wants "is this pixel selected" must therefore look at the mask pointer first.
TEST(RegionModel, ContainsWithoutMaskIsEverywhere)
{
    MCRegion r;
    r.Reset(4, 3);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {3, 2}, {-1, 0}, {4, 3}, {1000, -7}})
        EXPECT_TRUE(r.Contains(x, y)) << x << "," << y;
    LoadMask(r, {"....", ".#..", "...."});
    EXPECT_TRUE(r.Contains(1, 1));
    // (-1, 1) and (4, 1) lie one step past the ends of a row, where a plain y * width + x would
    // land on a pixel of the neighbouring row; (1, 3) would give index 13 in a mask of 12 bytes.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {-1, 1}, {4, 1}, {1, 3}, {1, -1}})
        EXPECT_FALSE(r.Contains(x, y)) << x << "," << y;
}

TEST(RegionModel, ContainsWithoutMaskButWithOutline)
{
    MCRegion r;
    r.Reset(4, 3);
    QPoint p(1, 1);
    r.AddPolygon(0, nullptr);
    // The region takes this array over and the test never frees it, so it comes from VLAlloc like
    // the region's own buffers.
    r.points = static_cast<QPoint*>(VLAlloc(sizeof(QPoint)));
    r.points[0] = p;
    r.pointCount = 1;
    EXPECT_FALSE(r.Contains(1, 1));   // an outline without mask: the tool's point list
    // 4 * 3 pixels. Mask and outline stay as they were, so the count alone changes the answer.
    r.pixelCount = 12;
    EXPECT_TRUE(r.Contains(1, 1));    // counted as the whole grid
}

TEST(RegionModel, RebuildContourOfBlock)
{
    MCRegion r;
    LoadMask(r, kBlock3In5);
    EXPECT_EQ(Art(r), (std::vector<std::string>{".....", ".ooo.", ".o#o.", ".ooo.", "....."}));
    // A rebuilt outline lists the edge pixels in raster order, each once, and leaves out the
    // interior pixel (2, 2). Operations that trace a shape can give another order and repeat
    // corners.
    EXPECT_EQ(Outline(r), (Pts{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(r.box.left, 1);
    EXPECT_EQ(r.box.top, 1);
    // The box is inclusive: right and bottom are the last selected column and row, so a width is
    // right - left + 1, here 3.
    EXPECT_EQ(r.box.right, 3);
    EXPECT_EQ(r.box.bottom, 3);
    EXPECT_EQ(r.pixelCount, 9);
}

TEST(RegionModel, GridBorderIsEdgeAndDiagonalsAreNot)
{
    MCRegion r;
    // The hole is at (4, 2). Its left neighbour (3, 2) becomes an edge, while (3, 1) touches the
    // hole only by a corner and stays interior. Pixels in the outer rows and columns are edges
    // because they have a side on the grid border.
    LoadMask(r, {"#####", "#####", "####.", "#####"});
    EXPECT_EQ(Art(r), (std::vector<std::string>{"ooooo", "o###o", "o##o.", "ooooo"}));
    EXPECT_EQ(r.pixelCount, 19);
}

TEST(RegionModel, ComputeBoundsAndCountWithoutEdges)
{
    MCRegion r;
    r.Reset(6, 4);
    // This buffer is handed to ComputeBounds only; the region's own mask stays null, which is what
    // makes CountPixels fail below.
    std::vector<uint8_t> m(24, 255);
    EXPECT_FALSE(r.ComputeBounds(m.data()));   // 255 only: no edge pixel
    // With no edge pixel to measure, the box is the whole 6 x 4 grid in inclusive terms, 0 to 5
    // and 0 to 3, although the call returned false.
    EXPECT_EQ(r.box.right, 5);
    EXPECT_EQ(r.box.bottom, 3);
    EXPECT_FALSE(r.ComputeBounds(nullptr));
    EXPECT_FALSE(r.CountPixels());   // no mask
    EXPECT_EQ(r.pixelCount, 0);
}

TEST(RegionModel, InvertSelectsTheBorder)
{
    MCRegion r;
    LoadMask(r, kBlock3In5);
    r.Invert();
    // The 25 - 9 = 16 remaining pixels form a ring one pixel wide, so each of them is an edge and
    // the outline has as many points as the selection has pixels.
    EXPECT_EQ(Art(r), (std::vector<std::string>{"ooooo", "o...o", "o...o", "o...o", "ooooo"}));
    EXPECT_EQ(r.pixelCount, 16);
    EXPECT_EQ(r.box.left, 0);
    EXPECT_EQ(r.box.bottom, 4);
    EXPECT_EQ(r.pointCount, 16);
    // Invert records one step. LoadMask recorded none, so this is the first.
    EXPECT_EQ(r.snapshotCount, 1);
}

TEST(RegionModel, InvertWithoutSelectionDoesNothing)
{
    MCRegion r;
    r.Reset(5, 5);
    // No selection is not inverted into an empty or a full mask; the region stays without a mask
    // and no step is recorded.
    r.Invert();
    EXPECT_EQ(r.mask, nullptr);
    EXPECT_EQ(r.snapshotCount, 0);
}

TEST(RegionModel, SetScaleResamplesNearest)
{
    MCRegion r;
    LoadMask(r, {"#..", "##.", "..#"});
    // The expected columns fit dividing by the scale, rounding halves up and stopping at the last
    // source column: 1 / 2 gives 1, 3 / 2 gives 2, and 5 / 2 gives 3, which is held at 2.
    r.SetScale(2.0);
    EXPECT_EQ(r.width, 6);
    EXPECT_EQ(r.height, 6);
    // columns from source 0,1,1,2,2,2 and rows likewise
    auto sel = [&](int x, int y) { return r.Contains(x, y) ? '#' : '.'; };
    std::vector<std::string> got;
    for (int y = 0; y < 6; ++y) {
        std::string row;
        for (int x = 0; x < 6; ++x)
            row += sel(x, y);
        got.push_back(row);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"#.....", "###...", "###...", "...###", "...###", "...###"}));
    EXPECT_EQ(r.scale, 2.0);
    const int before = r.pointCount;
    // The scale is absolute and not a factor on the current size: a second 2.0 leaves 6 columns
    // instead of making 12. Rescaling is also no history step, as the count of 0 below shows.
    r.SetScale(2.0);   // same scale: nothing
    EXPECT_EQ(r.width, 6);
    EXPECT_EQ(r.pointCount, before);
    EXPECT_EQ(r.snapshotCount, 0);
}

TEST(RegionModel, SetScaleDown)
{
    MCRegion r;
    LoadMask(r, {"......", ".####.", ".####.", ".####.", ".####.", "......"});
    r.SetScale(0.5);
    // 3 x 3 grid from source columns and rows 0, 2, 4
    EXPECT_EQ(Art(r), (std::vector<std::string>{"...", ".oo", ".oo"}));
    EXPECT_EQ(r.pixelCount, 4);
    EXPECT_EQ(r.snapshotCount, 0);
    MCRegion whole;
    LoadMask(whole, {"##", "##"});
    // The pointer starts out non-null so that the test can tell a cleared result from one that was
    // never written.
    MCRegion* out = &whole;   // set to null on failure
    EXPECT_FALSE(whole.ScaledCopy(out, 2.0));   // the whole image counts as no selection
    EXPECT_EQ(out, nullptr);
}

TEST(RegionModel, SetScaleRefusesNonsense)
{
    // Each value must leave the region as it was. For 0.01 the side would be 5 * 0.01 = 0.05
    // pixels, less than one, and for 1e12 it would be 5e12, far beyond an int.
    for (double s : {0.0, -1.0, 0.01, std::numeric_limits<double>::infinity(), 1e12}) {
        MCRegion r;
        LoadMask(r, kBlock3In5);
        r.SetScale(s);
        EXPECT_EQ(r.width, 5) << s;
        EXPECT_EQ(r.pixelCount, 9) << s;
    }
}

TEST(RegionModel, CopiesAndColour)
{
    MCRegion r;
    LoadMask(r, kBlock3In5);
    r.outlineColor = 0x00332211;
    // The caller owns what Snapshot returns. Unlike the copy constructor below, it leaves the
    // outline colour at 0, because the colour is not part of the selection.
    std::unique_ptr<MCRegion> snap(r.Snapshot());
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->outlineColor, 0u);
    EXPECT_NE(snap->mask, r.mask);
    EXPECT_EQ(Art(*snap), Art(r));
    MCRegion copy(&r);
    EXPECT_EQ(copy.outlineColor, 0x00332211u);
    EXPECT_EQ(Outline(copy), Outline(r));
    MCRegion* scaled = nullptr;
    ASSERT_TRUE(r.ScaledCopy(scaled, 2.0));
    // ScaledCopy hands ownership out through its reference argument. Holding the result here lets
    // the failing call below set the same pointer to null without losing the object.
    std::unique_ptr<MCRegion> own(scaled);
    EXPECT_EQ(scaled->outlineColor, 0x00332211u);
    EXPECT_EQ(scaled->width, 10);
    // Ten columns read source columns 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, so the block's columns 1 to 3
    // become six, and 6 * 6 = 36.
    EXPECT_EQ(scaled->pixelCount, 36);
    EXPECT_EQ(r.width, 5);   // the original is untouched
    MCRegion none;
    none.Reset(5, 5);
    EXPECT_FALSE(none.ScaledCopy(scaled, 2.0));
    EXPECT_EQ(scaled, nullptr);
    // A null source is allowed and gives an empty region whose history index is -1, the value for
    // "before the first step".
    MCRegion empty(nullptr);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.currentSnapshot, -1);
}

// The expected lists are compared point by point, so order and repeated points matter as much as
// position.
struct OutlineCase {
    const char* name;
    Pts input;
    Pts expected;
};

// Each side is walked from corner to corner with both ends included, which doubles the corners:
// the triangle has 5 + 3 + 5 = 13 points. On the slanted side back to the start, the half at x =
// 3, y = 1.5 goes to 1, away from where that side began. Two points give a path there and back,
// and a single point stays alone.
TEST(RegionModel, CloseOutline)
{
    const std::vector<OutlineCase> cases = {
        {"triangle", {{0, 0}, {4, 0}, {4, 2}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"single point", {{3, 3}}, {{3, 3}}},
        {"two points", {{0, 0}, {0, 3}}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}},
    };
    for (const auto& c : cases) {
        MCRegion r;
        r.Reset(10, 10);
        r.points = static_cast<QPoint*>(VLAlloc(c.input.size() * sizeof(QPoint)));
        std::copy(c.input.begin(), c.input.end(), r.points);
        r.pointCount = static_cast<int>(c.input.size());
        // A leftover count, so that the zero expected below proves that CloseOutline resets it.
        r.pixelCount = 7;
        r.CloseOutline();
        EXPECT_EQ(Outline(r), c.expected) << c.name;
        EXPECT_EQ(r.mask, nullptr);
        EXPECT_EQ(r.pixelCount, 0);
    }
}

// Only the missing points between two indices are inserted, one per step along the longer axis,
// without repeating the ends. Going up from (2, 4) to (1, 0), x runs 1.75, 1.5, 1.25 and is
// rounded to 2, 1, 1.
TEST(RegionModel, ConnectOutlinePoints)
{
    const std::vector<OutlineCase> cases = {
        {"shallow", {{0, 0}, {3, 1}}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"adjacent", {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
        {"steep upward", {{2, 4}, {1, 0}}, {{2, 4}, {2, 3}, {1, 2}, {1, 1}, {1, 0}}},
        {"leftward", {{5, 5}, {9, 9}, {6, 9}}, {{5, 5}, {9, 9}, {8, 9}, {7, 9}, {6, 9}}},
    };
    for (const auto& c : cases) {
        MCRegion r;
        r.Reset(10, 10);
        r.points = static_cast<QPoint*>(VLAlloc(c.input.size() * sizeof(QPoint)));
        std::copy(c.input.begin(), c.input.end(), r.points);
        r.pointCount = static_cast<int>(c.input.size());
        // The last two points are joined. In the leftward case that is indices 1 and 2, and the
        // gap between (5, 5) and (9, 9) must stay open.
        r.ConnectOutlinePoints(r.pointCount - 2, r.pointCount - 1);
        EXPECT_EQ(Outline(r), c.expected) << c.name;
    }
    MCRegion r;   // closing a polygon: (0, last) inserts before the last point
    r.Reset(10, 10);
    Pts in = {{0, 0}, {0, 3}, {3, 3}};
    r.points = static_cast<QPoint*>(VLAlloc(in.size() * sizeof(QPoint)));
    std::copy(in.begin(), in.end(), r.points);
    r.pointCount = 3;
    r.ConnectOutlinePoints(0, 2);
    EXPECT_EQ(Outline(r), (Pts{{0, 0}, {0, 3}, {1, 1}, {2, 2}, {3, 3}}));
    r.ConnectOutlinePoints(-1, 99);   // out of range: nothing
    EXPECT_EQ(r.pointCount, 5);
}

// ---- history ----

TEST(RegionHistory, EmptyResultWithoutHistoryRecordsNothing)
{
    MCRegion r;
    r.Reset(8, 8);
    // Read as inclusive corners this would be the single pixel (0, 0), but SetRectangle takes it
    // as no selection.
    MCRegionRect none = {0, 0, 0, 0};
    r.SetRectangle(none);
    EXPECT_EQ(r.snapshotCount, 0);
    EXPECT_FALSE(r.UndoSelection());
    EXPECT_FALSE(r.RedoSelection());
}

TEST(RegionHistory, UndoToMinusOneRedoAndDropRedo)
{
    MCRegion r;
    r.Reset(10, 10);
    MCRegionRect a = {1, 1, 4, 4};
    r.SetRectangle(a);
    ASSERT_EQ(r.snapshotCount, 1);
    EXPECT_EQ(r.currentSnapshot, 0);
    EXPECT_EQ(r.pixelCount, 16);

    EXPECT_TRUE(r.UndoSelection());
    // Index -1 is the state before the first step, where nothing is selected. The snapshot itself
    // remains, which is why redo can bring it back.
    EXPECT_EQ(r.currentSnapshot, -1);
    EXPECT_EQ(r.mask, nullptr);
    EXPECT_EQ(r.pointCount, 0);
    EXPECT_EQ(r.pixelCount, 0);
    EXPECT_FALSE(r.UndoSelection());

    EXPECT_TRUE(r.RedoSelection());
    EXPECT_EQ(r.currentSnapshot, 0);
    EXPECT_EQ(r.pixelCount, 16);
    EXPECT_TRUE(r.Contains(4, 4));
    EXPECT_FALSE(r.RedoSelection());

    MCRegionRect b = {5, 5, 8, 8};
    r.AddRectangle(b);
    MCRegionRect c = {0, 0, 9, 1};
    r.AddRectangle(c);
    ASSERT_EQ(r.snapshotCount, 3);
    EXPECT_TRUE(r.UndoSelection());
    // Two of three steps are undone, so the index is 0 with two steps still ahead. The next
    // operation drops those two and appends itself, leaving a count of 2 and an index of 1.
    EXPECT_TRUE(r.UndoSelection());
    EXPECT_EQ(r.currentSnapshot, 0);
    EXPECT_FALSE(r.Contains(6, 6));
    MCRegionRect d = {7, 0, 9, 3};
    r.AddRectangle(d);   // drops both redo steps
    EXPECT_EQ(r.snapshotCount, 2);
    EXPECT_EQ(r.currentSnapshot, 1);
    EXPECT_FALSE(r.RedoSelection());
    EXPECT_FALSE(r.Contains(6, 6));
    EXPECT_TRUE(r.Contains(8, 2));
}

TEST(RegionHistory, NewOperationAfterUndoingEverything)
{
    MCRegion r;
    r.Reset(10, 10);
    MCRegionRect a = {1, 1, 4, 4};
    r.SetRectangle(a);
    // The index is now -1 while one snapshot is still stored. The next operation replaces it, so
    // the count stays at 1 instead of growing to 2.
    r.UndoSelection();
    MCRegionRect none = {0, 0, 0, 0};
    r.SetRectangle(none);   // the history exists: the empty result is recorded
    EXPECT_EQ(r.snapshotCount, 1);
    EXPECT_EQ(r.currentSnapshot, 0);
    EXPECT_EQ(r.snapshots[0]->pixelCount, 0);
}

TEST(RegionHistory, DeselectAndDropLastSnapshot)
{
    MCRegion r;
    r.Reset(10, 10);
    // Without history there is nothing to return to, so this deselection is not recorded; the one
    // after SetRectangle below is.
    r.Deselect();
    EXPECT_EQ(r.snapshotCount, 0);
    MCRegionRect a = {1, 1, 4, 4};
    r.SetRectangle(a);
    r.DropLastSnapshot();   // a single snapshot stays
    EXPECT_EQ(r.snapshotCount, 1);
    r.Deselect();
    EXPECT_EQ(r.snapshotCount, 2);
    EXPECT_EQ(r.currentSnapshot, 1);
    EXPECT_EQ(r.mask, nullptr);
    r.UndoSelection();
    r.UndoSelection();
    EXPECT_EQ(r.currentSnapshot, -1);
    // The index was -1 and two snapshots were stored. Dropping one moves the index up to 0,
    // without changing the selection to match.
    r.DropLastSnapshot();   // removes the newest, index to the new newest
    EXPECT_EQ(r.snapshotCount, 1);
    EXPECT_EQ(r.currentSnapshot, 0);
    r.ClearHistory();
    EXPECT_EQ(r.snapshotCount, 0);
    EXPECT_EQ(r.snapshots, nullptr);
    EXPECT_EQ(r.currentSnapshot, -1);
}

// Undo and redo hand out copies: changing or freeing the region never
// touches a snapshot, and every snapshot is freed exactly once.
TEST(RegionHistory, SnapshotsAreNeverShared)
{
    auto r = std::make_unique<MCRegion>();
    r->Reset(12, 12);
    MCRegionRect a = {1, 1, 5, 5};
    r->SetRectangle(a);
    r->AddCircle(8, 8, 3);
    // Three operations give steps 0 to 2. Each pass below goes back to step 1, ruins that state in
    // the region and redoes step 2.
    r->Expand(1);
    for (int i = 0; i < 3; ++i) {
        r->UndoSelection();
        ASSERT_NE(r->mask, nullptr);
        for (int s = 0; s < r->snapshotCount; ++s) {
            EXPECT_NE(r->snapshots[s]->mask, r->mask);
            EXPECT_NE(r->snapshots[s]->points, r->points);
        }
        std::memset(r->mask, 0, r->GridBytes());   // scribble over the taken-over copy
        r->RedoSelection();
    }
    EXPECT_EQ(r->currentSnapshot, 2);
    EXPECT_TRUE(r->Contains(0, 0));   // the expanded rectangle reaches the corner
    r->UndoSelection();
    r->UndoSelection();
    EXPECT_EQ(r->pixelCount, 25);
    r->Reset(12, 12);
    EXPECT_EQ(r->snapshotCount, 0);
    // The region is destroyed with a selection and a snapshot alive, so the destructor has both to
    // free.
    r->SetRectangle(a);
    r.reset();   // the sanitizer build checks that nothing leaks or is freed twice
}

TEST(RegionHistory, CounterLimitForgetsTheOldestStep)
{
    MCRegion r;
    r.Reset(3, 3);
    const int limit = std::numeric_limits<int16_t>::max();
    // The index must fit a 16-bit counter, so the five surplus operations push out the five oldest
    // steps. The rectangle alternates between 2 x 3 and the full 3 x 3 grid, so that neighbouring
    // steps differ.
    for (int i = 0; i < limit + 5; ++i) {
        MCRegionRect rc = {0, 0, 1 + (i % 2), 2};
        r.SetRectangle(rc);
    }
    EXPECT_EQ(r.snapshotCount, limit);
    EXPECT_EQ(r.currentSnapshot, limit - 1);
    EXPECT_TRUE(r.UndoSelection());
    EXPECT_EQ(r.currentSnapshot, limit - 2);
    EXPECT_TRUE(r.RedoSelection());
}

TEST(RegionModel, ResetRefusesOversizedGrids)
{
    MCRegion r;
    // 70000 * 70000 is 4.9e9, more than 32 bits can count. The region falls back to a 0 x 0 grid
    // rather than keeping a size it has no room for.
    r.Reset(70000, 70000);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    r.Reset(-3, 5);
    EXPECT_EQ(r.width, 0);
    MCRegionRect a = {0, 0, 2, 2};
    r.SetRectangle(a);   // an empty grid selects nothing
    EXPECT_EQ(r.mask, nullptr);
}

}  // namespace

// Every frame of a series keeps its own history: a step holds no mask of its own, and undoing
// and redoing through the steps gives back every byte and outline point, in order, of each
// state, whichever way its outline was made.
TEST(RegionHistory, StepsKeepNoWholeMaskAndGiveBackEveryByteAndPoint)
{
    constexpr int kW = 96, kH = 80;
    MCRegion r;
    r.Reset(kW, kH);
    // A wand's candidates: a ring with a hole, so that the fill has inner edges.
    std::vector<uint8_t> candidates(size_t(kW) * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int d = (x - 40) * (x - 40) + (y - 38) * (y - 38);
            // The seed (40, 12) used below has a squared distance of 26 * 26 = 676 from the
            // centre, between 64 and 900, so it lies on the ring.
            candidates[size_t(y) * kW + size_t(x)] = d < 30 * 30 && d > 8 * 8 ? 255 : 0;
        }
    // Plain arrays that can be written to, since polygon operations clamp the caller's points in
    // place. These lie inside the 96 x 80 grid and keep their values.
    QPoint triangle[] = {{70, 5}, {94, 40}, {60, 70}};
    QPoint hull[] = {{2, 2}, {30, 4}, {12, 50}};
    MCRegionRect box = {50, 50, 90, 77};
    // Each entry must record exactly one step, so that the state saved after entry s belongs to
    // snapshot s. The list mixes traced outlines, rebuilt ones and a deselection, which has no
    // mask at all.
    const std::vector<std::function<void()>> steps = {
        [&] { r.SetWandArea(candidates.data(), 40, 12); },   // the ring reaches up to row 8
        [&] { r.AddPolygon(3, triangle); },
        [&] { r.SubtractCircle(44, 40, 6); },
        [&] { r.Invert(); },
        [&] { r.IntersectRectangle(box); },
        [&] { r.Deselect(); },
        [&] { r.SetPolygon(3, hull); },
        [&] { r.Expand(2); },
    };
    struct State {
        std::vector<std::string> art;
        std::vector<QPoint> outline;
        int32_t pixels;
        bool hasMask;
    };
    // The mask pointer is saved separately because a region without a mask and one with an
    // all-zero mask both count no pixels.
    auto now = [&] { return State{regiontest::Art(r), regiontest::Outline(r), r.pixelCount, r.mask != nullptr}; };
    std::vector<State> states;
    for (const auto& step : steps) {
        step();
        states.push_back(now());
    }
    ASSERT_EQ(r.snapshotCount, int(steps.size()));
    for (int s = 0; s < r.snapshotCount; ++s) {
        EXPECT_EQ(r.snapshots[s]->mask, nullptr) << s;
        EXPECT_EQ(r.snapshots[s]->points, nullptr) << s;
    }
    auto expectState = [&](int s) {
        const State got = now();
        EXPECT_EQ(got.art, states[size_t(s)].art) << s;
        EXPECT_EQ(got.outline, states[size_t(s)].outline) << s;
        EXPECT_EQ(got.pixels, states[size_t(s)].pixels) << s;
        EXPECT_EQ(got.hasMask, states[size_t(s)].hasMask) << s;
    };
    // The region already shows the last state, so the first undo must give the last but one: 6
    // down to 0 for eight steps. The redo loop then runs from 1 to 7.
    for (int s = int(steps.size()) - 2; s >= 0; --s) {
        ASSERT_TRUE(r.UndoSelection());
        expectState(s);
    }
    for (int s = 1; s < int(steps.size()); ++s) {
        ASSERT_TRUE(r.RedoSelection());
        expectState(s);
    }
}
