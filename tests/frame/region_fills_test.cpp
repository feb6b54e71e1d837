// The connected-area and polygon-interior fills.
#include "region_testutil.h"

#include <gtest/gtest.h>

#include <random>

using namespace regiontest;
using Pts = std::vector<QPoint>;
using Art_t = std::vector<std::string>;

namespace {

// Checks how MCRegion fills a closed outline and how it grows an area from a seed pixel, first
// against small drawn grids, then on random input against slower fills written here with rays,
// sweeps and a breadth-first search. The grids hold one byte per pixel: 0 is outside, 128 an edge,
// and 255 polygon interior or a candidate for the area. The value 64 depends on the fill: still
// undecided for the polygon, already reached for the connected area.
MCRegion Closed(int w, int h, const Pts& vertices)
{
    MCRegion tool;
    tool.Reset(w, h);
    tool.points = static_cast<QPoint*>(VLAlloc(vertices.size() * sizeof(QPoint)));
    std::copy(vertices.begin(), vertices.end(), tool.points);
    tool.pointCount = static_cast<int>(vertices.size());
    // The corners and their count must be in place first; the outline that comes back is plotted
    // point by point as pixels further down.
    tool.CloseOutline();
    return MCRegion(&tool);
}

TEST(RegionFills, PolygonInterior)
{
    struct Case {
        const char* name;
        int w, h;
        std::vector<Pts> loops;
        Art_t expected;
    };
    // The inner square leaves no hole: the outside never reaches it, so its outline counts as
    // interior and only the outer outline keeps edge marks.
    const std::vector<Case> cases = {
        {"square", 10, 10, {{{2, 2}, {6, 2}, {6, 6}, {2, 6}}},
         {"..........", "..........", "..ooooo...", "..o###o...", "..o###o...", "..o###o...",
          "..ooooo...", "..........", "..........", ".........."}},
        {"square in a square", 10, 10, {{{1, 1}, {8, 1}, {8, 8}, {1, 8}}, {{3, 3}, {6, 3}, {6, 6}, {3, 6}}},
         {"..........", ".oooooooo.", ".o######o.", ".o######o.", ".o######o.", ".o######o.",
          ".o######o.", ".o######o.", ".oooooooo.", ".........."}},
        {"along the border", 6, 5, {{{0, 0}, {5, 0}, {5, 4}, {0, 4}}},
         {"oooooo", "o####o", "o####o", "o####o", "oooooo"}},
        {"diamond, 8-connected", 9, 9, {{{4, 1}, {7, 4}, {4, 7}, {1, 4}}},
         {".........", "....o....", "...o#o...", "..o###o..", ".o#####o.", "..o###o..", "...o#o...",
          "....o....", "........."}},
    };
    for (const auto& c : cases) {
        Pts all;
        for (const auto& loop : c.loops) {
            MCRegion closed = Closed(c.w, c.h, loop);
            all.insert(all.end(), closed.points, closed.points + closed.pointCount);
        }
        MCRegion r;
        r.Reset(c.w, c.h);
        r.SetPolygon(static_cast<int>(all.size()), all.data());
        EXPECT_EQ(Art(r), c.expected) << c.name;
    }
}

// The fill as rays: cast from the corners of the box, re-cast from every
// pixel at the front of the outside, then the edge and clean-up passes.
void RayPolygonFill(const MCRegion& work, uint8_t* g)
{
    // No access here is bounds-checked, so the box must lie inside the grid, and zeroNear may be
    // asked only about pixels that are not on the grid's border.
    const int W = work.width, H = work.height;
    const int l = work.box.left, t = work.box.top, r = work.box.right, b = work.box.bottom;
    auto at = [&](int x, int y) -> uint8_t& { return g[y * W + x]; };
    // Looks at the four direct neighbours only; a zero across a diagonal does not count, so the
    // outside cannot leak through an outline whose pixels touch only at corners.
    auto zeroNear = [&](int x, int y) {
        return at(x - 1, y) == 0 || at(x + 1, y) == 0 || at(x, y - 1) == 0 || at(x, y + 1) == 0;
    };
    // The corners of the box must be free of the outline, which the caller ensures by widening the
    // box.
    work.CastOutsideRays(g, l, t);
    work.CastOutsideRays(g, l, b);
    work.CastOutsideRays(g, r, t);
    work.CastOutsideRays(g, r, b);
    if (t + 1 < b) {
        // Each cast turns its starting pixel from 64 to 0, so a pass that finds one makes
        // progress, and the loop ends once no undecided pixel has a zero beside it.
        bool found;
        do {
            found = false;
            for (int y = t + 1; y <= b - 1; ++y)
                for (int x = l + 1; x <= r - 1; ++x)
                    if (at(x, y) == 64 && zeroNear(x, y)) {
                        work.CastOutsideRays(g, x, y);
                        found = true;
                    }
        } while (found);
    }
    // What is still 64 was not reached from outside, so it joins the outline as 255; the next pass
    // finds the edge again.
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x)
            if (at(x, y) == 64 || at(x, y) == 128)
                at(x, y) = 255;
    // Writes 128 and tests for 0, so the order of the scan does not matter.
    for (int y = t + 1; y <= b - 1; ++y)
        for (int x = l + 1; x <= r - 1; ++x)
            if (at(x, y) == 255 && zeroNear(x, y))
                at(x, y) = 128;
    for (int i = 0; i < W * H; ++i)
        if (g[i] == 64)
            g[i] = 0;
    // This pass writes zeros, so one cleared pixel can cause the next to be cleared later in the
    // same scan.
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x)
            if (at(x, y) == 255 && zeroNear(x, y))
                at(x, y) = 0;
}

TEST(RegionFills, PolygonInteriorAgreesWithOutsideRays)
{
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 300; ++trial) {
        const int w = 6 + static_cast<int>(rng() % 20), h = 6 + static_cast<int>(rng() % 20);
        Pts vertices;
        // Two to eight random corners can also give bare lines, repeated points and self-crossing
        // shapes.
        const int n = 2 + static_cast<int>(rng() % 7);
        for (int i = 0; i < n; ++i)
            vertices.emplace_back(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
        MCRegion path = Closed(w, h, vertices);
        MCRegion work;
        // Two spare pixels on each side: path column 0 sits at 2, so the widened box starts at 0,
        // and column w - 1 sits at w + 1, so it ends at w + 3, the last column.
        work.Reset(w + 4, h + 4);
        const int W = w + 4, H = h + 4;
        std::vector<uint8_t> grid(static_cast<std::size_t>(W * H), 64);
        for (int i = 0; i < path.pointCount; ++i)
            grid[(path.points[i].y() + 2) * W + path.points[i].x() + 2] = 128;
        ASSERT_TRUE(work.ComputeBounds(grid.data()));
        work.box = {work.box.left - 2, work.box.top - 2, work.box.right + 2, work.box.bottom + 2};
        std::vector<uint8_t> rays = grid;
        work.FillPolygonInterior(grid.data());
        RayPolygonFill(work, rays.data());
        for (int y = 2; y < h + 2; ++y)
            for (int x = 2; x < w + 2; ++x)
                ASSERT_EQ(grid[y * W + x], rays[y * W + x])
                    << "trial " << trial << " at " << x - 2 << "," << y - 2;
    }
}

TEST(RegionFills, OutsideRayDoesNotSlipThroughADiagonalGap)
{
    MCRegion work;
    work.Reset(4, 4);
    // The o pixels at (2, 1) and (1, 2) touch only at a corner. The ray clears (0, 0) and (1, 1),
    // then must stop before (2, 2).
    auto g = MaskFromArt({"****", "**o*", "*o**", "****"});
    work.WalkOutsideRay(g.data(), 0, 0, 3, 3);
    EXPECT_EQ(ArtFromMask(g.data(), 4, 4), (Art_t{".***", "*.o*", "*o**", "****"}));
    auto w = MaskFromArt({"#...", ".#..", "..#.", "...#"});
    work.WalkWandRay(w.data(), 0, 0, 3, 3);   // a wand ray passes diagonal steps
    EXPECT_EQ(ArtFromMask(w.data(), 4, 4), (Art_t{"*...", ".*..", "..*.", "...*"}));
}

TEST(RegionFills, ConnectedArea)
{
    struct Case {
        const char* name;
        Art_t candidates;
        int x, y;
        Art_t expected;
    };
    // In the first case (2, 2) and (3, 3) touch at a corner and join, while (6, 2) lies two
    // columns from (4, 3) and is dropped. The spiral is one pixel wide, so its area is all edge.
    const std::vector<Case> cases = {
        {"diagonal touch, far block dropped",
         {"........", ".##...#.", ".##...#.", "...##...", "....#...", "........"}, 1, 1,
         {"........", ".oo.....", ".oo.....", "...oo...", "....o...", "........"}},
        {"seed on a zero", {"....", ".##.", ".##.", "...."}, 0, 0, {"....", "....", "....", "...."}},
        {"one row", {"##.###"}, 4, 0, {"...ooo"}},
        {"two rows", {"#.##.#", "##..##"}, 0, 0, {"o.oo.o", "oo..oo"}},
        {"two rows apart", {"#..#", "#..#"}, 0, 1, {"o...", "o..."}},
        {"interior kept", {"#####", "#####", "#####", "#####"}, 2, 2, {"ooooo", "o###o", "o###o", "ooooo"}},
        {"spiral",
         {"#########", "........#", "#######.#", "#.....#.#", "#.###.#.#", "#.#...#.#", "#.#####.#",
          "#.......#", "#########"},
         4, 4,
         {"ooooooooo", "........o", "ooooooo.o", "o.....o.o", "o.ooo.o.o", "o.o...o.o", "o.ooooo.o",
          "o.......o", "ooooooooo"}},
    };
    for (const auto& c : cases) {
        const int w = static_cast<int>(c.candidates[0].size()), h = static_cast<int>(c.candidates.size());
        MCRegion r;
        r.Reset(w, h);
        auto g = MaskFromArt(c.candidates);
        r.FillConnectedArea(g.data(), c.x, c.y);
        // 64 marks the area inside; show it as '#'
        for (auto& v : g)
            if (v == 64)
                v = 255;
        EXPECT_EQ(ArtFromMask(g.data(), w, h), c.expected) << c.name;
    }
}

// The area as rays and sweeps: rays from the seed to the border, forward and
// backward sweeps that spread into diagonal neighbours, re-cast from every
// candidate found beside the area.
void RaySweepFill(const MCRegion& r, uint8_t* g, int sx, int sy)
{
    const int w = r.width, h = r.height;
    auto at = [&](int x, int y) -> uint8_t& { return g[y * w + x]; };
    r.CastWandRays(g, sx, sy);
    for (;;) {
        // Each scan looks only at neighbours it has already passed, so a mark made earlier is
        // carried along the row and down to the next.
        for (int y = 1; y <= h - 1; ++y) {
            for (int x = 1; x <= w - 1; ++x)
                if (at(x, y) == 255 && (at(x, y - 1) == 64 || at(x - 1, y - 1) == 64 || at(x - 1, y) == 64))
                    at(x, y) = 64;
            for (int x = w - 2; x >= 0; --x)
                if (at(x, y) == 255 && (at(x, y - 1) == 64 || at(x + 1, y - 1) == 64 || at(x + 1, y) == 64))
                    at(x, y) = 64;
        }
        for (int y = h - 2; y >= 0; --y) {
            for (int x = 1; x <= w - 1; ++x)
                if (at(x, y) == 255 && (at(x - 1, y) == 64 || at(x - 1, y + 1) == 64 || at(x, y + 1) == 64))
                    at(x, y) = 64;
            for (int x = w - 2; x >= 0; --x)
                if (at(x, y) == 255 && (at(x + 1, y) == 64 || at(x + 1, y + 1) == 64 || at(x, y + 1) == 64))
                    at(x, y) = 64;
        }
        // One or two rows have no inner pixel to cast from.
        if (h <= 2)
            break;
        // Every cast marks at least its own pixel, so the candidates run out and the loop ends.
        bool cast = false;
        for (int y = 1; y <= h - 2; ++y)
            for (int x = 1; x <= w - 2; ++x)
                if (at(x, y) == 255 &&
                    (at(x - 1, y) == 64 || at(x + 1, y) == 64 || at(x, y - 1) == 64 || at(x, y + 1) == 64)) {
                    r.CastWandRays(g, x, y);
                    cast = true;
                }
        if (!cast)
            break;
    }
}

// 8-connected component by breadth-first search.
std::vector<bool> Component(const std::vector<uint8_t>& cand, int w, int h, int sx, int sy)
{
    std::vector<bool> in(cand.size(), false);
    if (!cand[sy * w + sx])
        return in;
    std::vector<int> queue = {sy * w + sx};
    in[sy * w + sx] = true;
    // Indexing stays valid while push_back grows the vector, which iterators would not.
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const int x = queue[q] % w, y = queue[q] / w;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || !cand[ny * w + nx] || in[ny * w + nx])
                    continue;
                // Marked when queued, not when taken out, so a pixel enters the queue only once.
                in[ny * w + nx] = true;
                queue.push_back(ny * w + nx);
            }
    }
    return in;
}

// The area is the whole 8-connected component of the seed; the rays and
// sweeps reach the same area except where they leave out candidates joined
// only diagonally, and never reach more.
TEST(RegionFills, ConnectedAreaIsTheWholeComponent)
{
    std::mt19937 rng(99);
    int raysMissed = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int w = 3 + static_cast<int>(rng() % 18), h = 1 + static_cast<int>(rng() % 18);
        const int density = 40 + static_cast<int>(rng() % 40);
        std::vector<uint8_t> cand(static_cast<std::size_t>(w * h));
        for (auto& v : cand)
            v = static_cast<int>(rng() % 100) < density ? 255 : 0;
        const int sx = static_cast<int>(rng() % w), sy = static_cast<int>(rng() % h);
        MCRegion r;
        r.Reset(w, h);
        std::vector<uint8_t> ours = cand, rays = cand;
        r.FillConnectedArea(ours.data(), sx, sy);
        RaySweepFill(r, rays.data(), sx, sy);
        const auto comp = Component(cand, w, h, sx, sy);
        bool differs = false;
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(ours[i] != 0, comp[i]) << "trial " << trial << " pixel " << i;
            if (rays[i] == 64) {
                ASSERT_TRUE(comp[i]) << "trial " << trial;
            }
            differs |= (rays[i] == 64) != comp[i];
            if (comp[i]) {   // edge: grid border or a direct neighbour outside the area
                const int x = i % w, y = i / w;
                // The border tests come first and stop the evaluation, so comp is never read
                // outside its range or, at x = 0, at the end of the previous row.
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1 || !comp[i - 1] ||
                                  !comp[i + 1] || !comp[i - w] || !comp[i + w];
                ASSERT_EQ(ours[i], edge ? 128 : 64) << "trial " << trial << " pixel " << i;
            }
        }
        raysMissed += differs;
    }
    // Only recorded; a missed area does not fail the test.
    RecordProperty("ray_fill_missed_cases", raysMissed);
}

TEST(RegionFills, ConnectedAreaWithEdgeValuesInTheGrid)
{
    // Any non-zero value is passable; what is not reached and not a candidate stays.
    MCRegion r;
    r.Reset(5, 3);
    // The seed reaches the 128 beside it. In the last row the unreached 255 is cleared, but the
    // unreached 128 at column 3 stays.
    auto g = MaskFromArt({"#o...", ".....", "...o#"});
    r.FillConnectedArea(g.data(), 0, 0);
    EXPECT_EQ(ArtFromMask(g.data(), 5, 3), (Art_t{"oo...", ".....", "...o."}));
}

}  // namespace
