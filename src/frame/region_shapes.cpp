// Shape operations by selection mode: every shape is drawn into a mask of the
// grid, then replaces, joins, cuts or intersects the selection.
#include "frame/region_p.h"

#include <cmath>
#include <new>

using namespace vlregion;

namespace {

// Draws shapes into masks and combines them with the current selection. A Build function fills a
// Shape with a mask, a box and, where wanted, outline points; ApplyNew, ApplyAdd or ApplyCut then
// merges it, refreshes the bounds and pushes a snapshot. The public methods pair one builder with
// one mode: the set methods clear the old selection first, and the cutting ones first ask CanCut.
// Circles and ellipses share WalkShape, which is steered by a classifier returning Visit values.
// Whenever two masks are combined, edges are first turned inside, so the contour has to be rebuilt
// afterwards.
enum class Visit { Inside, Edge, Beyond };

}  // namespace

// ---- shape masks ----

bool MCRegion::BuildRectangle(Shape& s, MCRegionRect& rect) const
{
    NormalizeRect(rect);
    // A mask that already exists is kept, so several shapes can be drawn into one Shape, as
    // Feather does.
    if (!s.mask)
        s.mask = static_cast<uint8_t*>(VLAllocZero(GridBytes()));
    if (!s.mask)
        return false;
    const int32_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    auto& o = s.outline;
    // The four sides are pushed with their corners counted twice. Columns 2 to 5 and rows 1 to 3
    // give 2 * 4 + 2 * 3 = 14 points for 10 distinct edge pixels.
    o.reserve(o.size() + 2 * static_cast<std::size_t>(r - l + 1) + 2 * static_cast<std::size_t>(b - t + 1));
    // The outline may already hold the points of earlier shapes; only those added from here on are
    // stamped. The writes are not clipped, so the normalised rectangle has to lie within the grid.
    const std::size_t first = o.size();
    for (int32_t x = l; x <= r; ++x)
        o.push(x, t);
    for (int32_t y = t; y <= b; ++y)
        o.push(r, y);
    for (int32_t x = r; x >= l; --x)
        o.push(x, b);
    for (int32_t y = b; y >= t; --y)
        o.push(l, y);
    for (std::size_t i = first; i < o.size(); ++i)
        s.mask[Index(o.data()[i].x(), o.data()[i].y(), width)] = kRegionEdge;
    // The sides are left out of the fill. For a rectangle one column wide, r - l - 1 is -1, and
    // without the max the cast would turn it into a huge length.
    for (int32_t y = t + 1; y <= b - 1; ++y)
        std::memset(s.mask + Index(l + 1, y, width), kRegionInside,
                    static_cast<std::size_t>(std::max(r - l - 1, 0)));
    // The box describes the last shape drawn, not the union of all shapes in the mask.
    s.box = rect;
    return true;
}

// The circle and ellipse walks go out from the centre's row and column. Only
// pixels of the grid are written; the part of a walk that lies outside the
// grid is judged without being stored, so a shape whose centre lies outside
// the image is the image's part of the same shape drawn on an unbounded grid.
// Along a walk the classification only grows (inside, then edge, then
// beyond), so the outside part matters only through its last pixel.
template <typename Outline, typename Classify>
static void WalkShape(uint8_t* m, int32_t width, int32_t height, const MCRegionRect& box,
                      int64_t cx, int64_t cy, Outline& outline, Classify classify)
{
    // An inside pixel on the border of the box is stored as an edge, which closes the outline
    // where the image cuts the shape off. For a circle with cx = 2 and r = 10, the pixel (0, cy)
    // is at distance 2, yet it becomes an edge because box.left is 0. The walk goes on after such
    // a pixel and stops only at a true edge. Column and row walks cross, so a point can enter the
    // outline more than once.
    auto visit = [&](int32_t x, int32_t y) -> bool {  // true: the walk stops
        const Visit v = classify(x, y);
        if (v == Visit::Beyond)
            return false;
        uint8_t& px = m[Index(x, y, width)];
        if (v == Visit::Edge) {
            px = kRegionEdge;
            outline.push(x, y);
            return true;
        }
        if (x == box.left || x == box.right || y == box.top || y == box.bottom) {
            px = kRegionEdge;
            outline.push(x, y);
        } else {
            px = kRegionInside;
        }
        return false;
    };
    // A vertical walk in column x from row cy to row end (inclusive).
    auto walkColumn = [&](int32_t x, int32_t end, int32_t step) {
        // If the centre is below the grid, an upward walk is first judged at row height, the last
        // row outside. With height = 100 and cy = 105, an edge or worse at row 100 means the shape
        // has ended before the image begins; otherwise the walk starts at row 99. A downward walk
        // from above the grid does the same with row -1.
        int64_t y = cy;
        if (step < 0 && y > height - 1) {
            if (classify(x, height) != Visit::Inside)
                return;
            y = height - 1;
        } else if (step > 0 && y < 0) {
            if (classify(x, -1) != Visit::Inside)
                return;
            y = 0;
        }
        for (; step < 0 ? y >= end : y <= end; y += step)
            if (visit(x, static_cast<int32_t>(y)))
                return;
    };
    auto walkRow = [&](int32_t y, int32_t end, int32_t step) {
        // Same rule as for columns, with column width or column -1 as the last pixel outside.
        int64_t x = cx;
        if (step < 0 && x > width - 1) {
            if (classify(width, y) != Visit::Inside)
                return;
            x = width - 1;
        } else if (step > 0 && x < 0) {
            if (classify(-1, y) != Visit::Inside)
                return;
            x = 0;
        }
        for (; step < 0 ? x >= end : x <= end; x += step)
            if (visit(static_cast<int32_t>(x), y))
                return;
    };
    // ClampedBox returns crossed limits when the shape misses the grid.
    if (box.left > box.right || box.top > box.bottom)
        return;
    // With the centre off the image, the sweep starts at the nearest column or row of the box. The
    // flags below drop a direction that would lead away from the box.
    const int32_t colDownStart = static_cast<int32_t>(std::min<int64_t>(cx, box.right));
    const int32_t colUpStart = static_cast<int32_t>(std::max<int64_t>(cx, box.left));
    const int32_t rowUpStart = static_cast<int32_t>(std::min<int64_t>(cy, box.bottom));
    const int32_t rowDownStart = static_cast<int32_t>(std::max<int64_t>(cy, box.top));
    const bool colDown = cx >= box.left, colUp = cx <= box.right;
    const bool rowUp = cy >= box.top, rowDown = cy <= box.bottom;
    // Columns alone would miss edge pixels on the steep sides, since a walk ends at its first
    // edge. For r = 10, the column at cx - 9 stops at once in row cy; its edge pixel in row cy + 1
    // is found by the row walk.
    if (colDown)
        for (int32_t x = colDownStart; x >= box.left; --x) {
            walkColumn(x, box.top, -1);
            walkColumn(x, box.bottom, +1);
        }
    if (colUp)
        for (int32_t x = colUpStart; x <= box.right; ++x) {
            walkColumn(x, box.top, -1);
            walkColumn(x, box.bottom, +1);
        }
    if (rowUp)
        for (int32_t y = rowUpStart; y >= box.top; --y) {
            walkRow(y, box.left, -1);
            walkRow(y, box.right, +1);
        }
    if (rowDown)
        for (int32_t y = rowDownStart; y <= box.bottom; ++y) {
            walkRow(y, box.left, -1);
            walkRow(y, box.right, +1);
        }
}

// Limits the shape's box to the grid, with 64-bit input so that centre plus radius cannot
// overflow. A shape off the grid gets an empty box: for width = 100, cx = -20 and rx = 10 give
// left 0 and right -1, while cx = 120 gives left 100 and right 99.
static MCRegionRect ClampedBox(int64_t cx, int64_t cy, int64_t rx, int64_t ry, int32_t width,
                               int32_t height)
{
    MCRegionRect b;
    b.left = static_cast<int32_t>(std::max<int64_t>(cx - rx, 0));
    b.top = static_cast<int32_t>(std::max<int64_t>(cy - ry, 0));
    b.right = static_cast<int32_t>(std::clamp<int64_t>(cx + rx, -1, width - 1));
    b.bottom = static_cast<int32_t>(std::clamp<int64_t>(cy + ry, -1, height - 1));
    if (cx - rx > width - 1)
        b.left = width;
    if (cy - ry > height - 1)
        b.top = height;
    return b;
}

// Classifies pixels by their distance from the centre, rounded to the nearest integer, against r -
// 1. For r = 5 the limit is 4: offset (2, 2) is 2.83, rounds to 3 and is inside; (3, 3) is 4.24,
// rounds to 4 and is an edge; (4, 3) is 5 and beyond. Like BuildRectangle, it draws into an
// existing mask.
bool MCRegion::BuildCircle(Shape& s, int32_t cx, int32_t cy, int32_t r) const
{
    if (!s.mask)
        s.mask = static_cast<uint8_t*>(VLAllocZero(GridBytes()));
    if (!s.mask)
        return false;
    s.box = ClampedBox(cx, cy, r, r, width, height);
    if (r <= 0)
        return true;  // a radius of 0 or less is an empty shape
    const int64_t thr = static_cast<int64_t>(r) - 1;
    const double fcx = cx, fcy = cy;
    auto classify = [&](int32_t x, int32_t y) {
        const double dx = x - fcx, dy = y - fcy;
        const int64_t d = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy) + 0.5);
        return d < thr ? Visit::Inside : (d == thr ? Visit::Edge : Visit::Beyond);
    };
    WalkShape(s.mask, width, height, s.box, cx, cy, s.outline, classify);
    return true;
}

// The radii rx and ry set only the box, while a and b are the half axes used in the test. With a =
// 20 and b = 10, offset (19, 0) gives q = 0.9025 and is inside, (20, 1) gives 1.01 and is an edge,
// (20, 2) gives 1.04 and is beyond. The mask is allocated without looking at an old one, so the
// Shape must be fresh.
bool MCRegion::BuildEllipse(Shape& s, int32_t cx, int32_t cy, int32_t rx, int32_t ry, double a,
                            double b) const
{
    s.mask = static_cast<uint8_t*>(VLAllocZero(GridBytes()));
    if (!s.mask)
        return false;
    s.box = ClampedBox(cx, cy, rx, ry, width, height);
    // The negated comparisons also reject NaN. Callers that pass rx - 1.0 arrive here with a = 0
    // when rx is 1.
    if (rx <= 0 || ry <= 0 || !(a > 0.0) || !(b > 0.0))
        return true;  // degenerate: no pixel passes
    const double fcx = cx, fcy = cy, a2 = a * a, b2 = b * b;
    auto classify = [&](int32_t x, int32_t y) {
        const double dx = x - fcx, dy = y - fcy;
        const double q = dy * dy / b2 + dx * dx / a2;
        return q < 1.0 ? Visit::Inside : (q < 1.02 ? Visit::Edge : Visit::Beyond);
    };
    WalkShape(s.mask, width, height, s.box, cx, cy, s.outline, classify);
    return true;
}

// Lists the edge pixels of the box row by row, left to right, so the points are not in the order
// of a walk around the shape. Earlier content of the list is dropped.
void MCRegion::CollectEdgePixels(const uint8_t* gridMask, const MCRegionRect& b,
                                 PointBuffer& out) const
{
    out.clear();
    const int32_t l = std::max(b.left, 0), r = std::min(b.right, width - 1);
    if (l > r)
        return;
    // Counted first so that the list is allocated once.
    std::size_t count = 0;
    for (int32_t y = std::max(b.top, 0); y <= std::min(b.bottom, height - 1); ++y) {
        const uint8_t* row = gridMask + Index(0, y, width);
        uint32_t n = 0;
        for (int32_t x = l; x <= r; ++x)
            n += row[x] == kRegionEdge;
        count += n;
    }
    out.reserve(out.size() + count);
    for (int32_t y = std::max(b.top, 0); y <= std::min(b.bottom, height - 1); ++y) {
        const uint8_t* row = gridMask + Index(0, y, width);
        const uint8_t* p = row + l;
        const uint8_t* end = row + r + 1;
        while (p < end) {
            // Jumps straight to the next edge pixel, which pays off in rows that are mostly empty
            // or filled.
            p = static_cast<const uint8_t*>(std::memchr(p, kRegionEdge, static_cast<std::size_t>(end - p)));
            if (!p)
                break;
            out.push(static_cast<int32_t>(p - row), y);
            ++p;
        }
    }
}

// False when there is nothing to draw (no points); the shape is then absent.
bool MCRegion::BuildPolygon(Shape& s, int32_t count, QPoint* pts, bool wantOutline) const
{
    if (count <= 0 || !pts || width <= 0 || height <= 0)
        return false;
    // The clamping changes the caller's array.
    for (int32_t i = 0; i < count; ++i) {
        pts[i].setX(std::clamp(pts[i].x(), 0, width - 1));
        pts[i].setY(std::clamp(pts[i].y(), 0, height - 1));
    }
    // The scratch grid has a margin of two pixels on every side, so even an outline along the
    // image border is surrounded by free pixels. For width = 100 it is 104 wide, and point (0, 0)
    // lands on (2, 2).
    MCRegion work;
    work.width = width + 4;
    work.height = height + 4;
    work.m_recordHistory = false;
    const std::size_t workBytes = work.GridBytes();
    auto* grid = static_cast<uint8_t*>(VLAlloc(workBytes));
    if (!grid)
        return false;
    std::memset(grid, kRegionMarker, workBytes);
    // Only the listed points are stamped; no lines are drawn between them here.
    for (int32_t i = 0; i < count; ++i)
        grid[Index(pts[i].x() + 2, pts[i].y() + 2, work.width)] = kRegionEdge;
    // The grid is never stored in work.mask, so it has to be freed by hand on this path.
    if (!work.ComputeBounds(grid)) {
        VLFree(grid);
        return false;
    }
    const MCRegionRect pointsBox = {work.box.left - 2, work.box.top - 2, work.box.right - 2,
                                    work.box.bottom - 2};
    // The points lie in columns 2 to width + 1, so widening by two still stays within the scratch
    // grid; the same holds for the rows.
    work.box = {work.box.left - 2, work.box.top - 2, work.box.right + 2, work.box.bottom + 2};
    work.FillPolygonInterior(grid);
    // Cropped in place: every row moves towards the start of the block.
    for (int32_t y = 0; y < height; ++y)
        std::memmove(grid + Index(0, y, width), grid + Index(2, y + 2, work.width),
                     static_cast<std::size_t>(width));
    // If the block cannot be shrunk, the larger one is still valid and is used as it is.
    auto* shrunk = static_cast<uint8_t*>(VLRealloc(grid, GridBytes()));
    s.mask = shrunk ? shrunk : grid;
    s.box = pointsBox;
    if (wantOutline)
        CollectEdgePixels(s.mask, s.box, s.outline);
    return true;
}

// Floods from the seed within a copy of the candidates, so the caller's mask stays unchanged. A
// missing mask or a negative seed still returns true with an empty shape, and intersecting with
// that clears the selection.
bool MCRegion::BuildWand(Shape& s, const uint8_t* candidates, int32_t x, int32_t y) const
{
    s.mask = static_cast<uint8_t*>(VLAllocZero(GridBytes()));
    if (!s.mask)
        return false;
    s.box = WholeGrid();
    // Seeds beyond the right and bottom edges are pulled in; seeds left of or
    // above the grid reach nothing.
    if (!candidates || x < 0 || y < 0)
        return true;
    std::memcpy(s.mask, candidates, GridBytes());
    x = std::min(x, width - 1);
    y = std::min(y, height - 1);
    FillConnectedArea(s.mask, x, y);
    // A helper region of the same size, needed only to get the bounds of a mask that belongs to no
    // region yet.
    MCRegion probe;
    probe.width = width;
    probe.height = height;
    probe.m_recordHistory = false;
    if (probe.ComputeBounds(s.mask)) {
        s.box = probe.box;
        CollectEdgePixels(s.mask, s.box, s.outline);
        const std::size_t n = GridBytes();
        // Candidates the fill did not reach are still inside and drop to 0, while the marked ones
        // become inside. Both changes are made in one step per pixel; as two passes in the wrong
        // order, the second would erase the result of the first.
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t v = s.mask[i];
            s.mask[i] = v == kRegionInside ? 0 : (v == kRegionMarker ? kRegionInside : v);
        }
    } else {
        // Nothing was found, so the copied candidates must not remain in the shape.
        std::memset(s.mask, 0, GridBytes());
    }
    return true;
}

// Takes a finished mask as the shape and derives contour and box from it. A null mask gives an
// empty shape, not a failure.
bool MCRegion::BuildMaskArea(Shape& s, const uint8_t* areaMask) const
{
    s.mask = static_cast<uint8_t*>(VLAllocZero(GridBytes()));
    if (!s.mask)
        return false;
    if (areaMask)
        std::memcpy(s.mask, areaMask, GridBytes());
    MCRegion temp;
    temp.width = width;
    temp.height = height;
    temp.m_recordHistory = false;
    RebuildContour(s.mask, &temp, WholeGrid());
    // The contour was collected in temp. The outline takes over the block, and temp's pointer is
    // cleared so that the block has a single owner.
    s.outline.Adopt(temp.points, static_cast<std::size_t>(temp.pointCount));
    temp.points = nullptr;
    temp.pointCount = 0;
    temp.ComputeBounds(s.mask);
    s.box = temp.box;
    return true;
}

// ---- the four modes ----

void MCRegion::ClearForNew()
{
    FreePoints();
    outlineColor = 0;
    FreeMask();
    pixelCount = 0;
    scale = 1.0;
}

// Common end of the operations. A selection without pixels loses its mask, and the snapshot is
// pushed after that, so an empty result is recorded as well.
void MCRegion::FinishBoundsAndPush()
{
    ComputeBounds(mask);
    if (!CountPixels())
        ClearMask();
    PushSnapshot();
}

// Takes over the mask and outline without copying. The old mask pointer is simply overwritten, so
// ClearForNew has to run before.
void MCRegion::ApplyNew(Shape& s)
{
    mask = s.Release();
    AdoptPoints(s.outline);
    FinishBoundsAndPush();
}

// Without a mask the shape itself becomes the selection, outline included. With one, the contour
// is rebuilt, since edges of either part may now lie inside the union. A failed build leaves the
// selection alone but still pushes a snapshot.
void MCRegion::ApplyAdd(Shape& s, bool built)
{
    if (built && s.mask) {
        box = s.box;
        if (mask) {
            UnionMask(mask, s.mask, s.box);
            RebuildContour(mask, this, WholeGrid());
            ComputeBounds(mask);
        } else {
            mask = s.Release();
            AdoptPoints(s.outline);
            outlineColor = 0;
        }
        FinishBoundsAndPush();
    } else {
        PushSnapshot();
    }
}

bool MCRegion::CanCut() const { return pointCount != 0 && !HasWholeImage(); }

// Intersecting runs over the whole grid because everything outside the shape must go too;
// subtracting changes nothing outside the shape's box. The result is true even if the shape was
// not built, so false from the public methods means that no cut was attempted.
bool MCRegion::ApplyCut(Shape& s, bool built, Mode mode)
{
    if (built && s.mask) {
        if (mask) {
            if (mode == Mode::Intersect)
                IntersectMask(mask, s.mask, WholeGrid());
            else
                SubtractMask(mask, s.mask, s.box);
            RebuildContour(mask, this, WholeGrid());
            ComputeBounds(mask);
        }
        FinishBoundsAndPush();
    } else {
        PushSnapshot();
    }
    return true;
}

// ---- combining masks ----

static void EdgesInside(uint8_t* m, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        m[i] = m[i] == kRegionEdge ? kRegionInside : m[i];
}

// Both masks lose their edge values over the whole grid, the shape's included, so the loops
// compare against inside alone. This also holds for the other two combinations. The caller
// rebuilds the contour.
void MCRegion::UnionMask(uint8_t* dest, uint8_t* shape, const MCRegionRect& rect) const
{
    if (!dest || !shape)
        return;
    EdgesInside(dest, GridBytes());
    EdgesInside(shape, GridBytes());
    const int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
    const int32_t r = std::min(rect.right, width - 1), b = std::min(rect.bottom, height - 1);
    for (int32_t y = t; y <= b; ++y) {
        uint8_t* __restrict d = dest + Index(0, y, width);
        const uint8_t* __restrict sh = shape + Index(0, y, width);
        for (int32_t x = l; x <= r; ++x) {
            const uint8_t v = d[x];
            d[x] = sh[x] == kRegionInside ? kRegionInside : ((sh[x] == 0 && v != kRegionInside) ? 0 : v);
        }
    }
}

// The shape's former edge pixels are removed as well: columns 0 to 9 minus a shape over 5 to 7
// leave 0 to 4 and 8 to 9.
void MCRegion::SubtractMask(uint8_t* dest, uint8_t* shape, const MCRegionRect& rect) const
{
    if (!dest || !shape)
        return;
    EdgesInside(dest, GridBytes());
    EdgesInside(shape, GridBytes());
    const int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
    const int32_t r = std::min(rect.right, width - 1), b = std::min(rect.bottom, height - 1);
    for (int32_t y = t; y <= b; ++y) {
        uint8_t* __restrict d = dest + Index(0, y, width);
        const uint8_t* __restrict sh = shape + Index(0, y, width);
        for (int32_t x = l; x <= r; ++x)
            d[x] = sh[x] == kRegionInside ? 0 : d[x];
    }
}

void MCRegion::IntersectMask(uint8_t* dest, uint8_t* shape, const MCRegionRect& rect) const
{
    if (!dest || !shape)
        return;
    EdgesInside(dest, GridBytes());
    EdgesInside(shape, GridBytes());
    const int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
    const int32_t r = std::min(rect.right, width - 1), b = std::min(rect.bottom, height - 1);
    for (int32_t y = t; y <= b; ++y) {
        uint8_t* __restrict d = dest + Index(0, y, width);
        const uint8_t* __restrict sh = shape + Index(0, y, width);
        for (int32_t x = l; x <= r; ++x)
            d[x] = (d[x] == kRegionInside && sh[x] == kRegionInside) ? kRegionInside : 0;
    }
}

// ---- another region ----

void MCRegion::SetFromRegion(MCRegion* other)
{
    if (!other)
        return;
    // Clearing would destroy the source, so a region given itself works from a copy. The nested
    // call gets a different object and goes no deeper.
    if (other == this) {
        MCRegion copy(this);
        SetFromRegion(&copy);
        return;
    }
    ClearForNew();
    // Only a region of this grid can hand over its mask.
    if (other->pixelCount > 4 && other->width == width && other->height == height) {
        scale = other->scale;
        pixelCount = other->pixelCount;
        box = other->box;
        if (other->pointCount > 0)
            SetPoints(other->points, static_cast<std::size_t>(other->pointCount));
        if (other->mask)
            mask = CopyBlock(other->mask, GridBytes());
    }
    FinishBoundsAndPush();
}

// Uses only the other region's outline points. They are clamped to this grid in the other region's
// own array.
bool MCRegion::IntersectRegion(MCRegion* other)
{
    if (!other || !CanCut())
        return false;
    return IntersectPolygon(other->pointCount, other->points);
}

bool MCRegion::SubtractRegion(MCRegion* other)
{
    if (!other || !CanCut())
        return false;
    return SubtractPolygon(other->pointCount, other->points);
}

// ---- polygon ----

void MCRegion::SetPolygon(int32_t count, QPoint* pts)
{
    if (width <= 0 || height <= 0)
        return;
    // The caller may pass this region's own outline, which clearing frees.
    std::vector<QPoint> own;
    if (pts && pts == points && count > 0) {
        own.assign(points, points + std::min(count, pointCount));
        count = static_cast<int32_t>(own.size());
        pts = own.data();
    }
    ClearForNew();
    Shape s;
    // Four points or fewer clear the selection. Adding and cutting have no such minimum and accept
    // a single point.
    if (count > 4 && BuildPolygon(s, count, pts, true))
        ApplyNew(s);
    else
        FinishBoundsAndPush();
}

// The outline is collected only if there is no mask yet; otherwise ApplyAdd rebuilds the contour
// and the list would be wasted.
void MCRegion::AddPolygon(int32_t count, QPoint* pts)
{
    if (width <= 0 || height <= 0)
        return;
    Shape s;
    const bool built = BuildPolygon(s, count, pts, !mask);
    ApplyAdd(s, built);
}

bool MCRegion::IntersectPolygon(int32_t count, QPoint* pts)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    const bool built = BuildPolygon(s, count, pts, false);
    return ApplyCut(s, built, Mode::Intersect);
}

bool MCRegion::SubtractPolygon(int32_t count, QPoint* pts)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    const bool built = BuildPolygon(s, count, pts, false);
    return ApplyCut(s, built, Mode::Subtract);
}

// ---- rectangle ----

void MCRegion::SetRectangle(MCRegionRect& rect)
{
    if (width <= 0 || height <= 0)
        return;
    ClearForNew();
    NormalizeRect(rect);
    Shape s;
    // A rectangle with equal left and right, or top and bottom, clears the selection here, whereas
    // AddRectangle draws it as a line one pixel thick.
    if (rect.right != rect.left && rect.bottom != rect.top && BuildRectangle(s, rect))
        ApplyNew(s);
    else
        FinishBoundsAndPush();
}

void MCRegion::AddRectangle(MCRegionRect& rect)
{
    if (width <= 0 || height <= 0)
        return;
    Shape s;
    // The shape is passed by reference and the build call is an argument, so it is filled before
    // ApplyAdd starts. The other add and cut methods rely on this too.
    ApplyAdd(s, BuildRectangle(s, rect));
}

bool MCRegion::IntersectRectangle(MCRegionRect& rect)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildRectangle(s, rect), Mode::Intersect);
}

bool MCRegion::SubtractRectangle(MCRegionRect& rect)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildRectangle(s, rect), Mode::Subtract);
}

// ---- circle ----

void MCRegion::SetCircle(int32_t cx, int32_t cy, int32_t r)
{
    if (width <= 0 || height <= 0)
        return;
    ClearForNew();
    if (r <= 1) {
        // The degenerate circle leaves an empty mask.
        mask = static_cast<uint8_t*>(VLAllocZero(GridBytes()));
        // Pushed directly, because FinishBoundsAndPush would call ClearMask on a mask without
        // pixels.
        PushSnapshot();
        return;
    }
    Shape s;
    if (BuildCircle(s, cx, cy, r))
        ApplyNew(s);
    else
        FinishBoundsAndPush();
}

void MCRegion::AddCircle(int32_t cx, int32_t cy, int32_t r)
{
    if (width <= 0 || height <= 0)
        return;
    Shape s;
    ApplyAdd(s, BuildCircle(s, cx, cy, r));
}

// A radius of 0 or less counts as a built, empty shape and therefore clears the selection.
bool MCRegion::IntersectCircle(int32_t cx, int32_t cy, int32_t r)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildCircle(s, cx, cy, r), Mode::Intersect);
}

bool MCRegion::SubtractCircle(int32_t cx, int32_t cy, int32_t r)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildCircle(s, cx, cy, r), Mode::Subtract);
}

// ---- ellipse ----

void MCRegion::SetEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    if (width <= 0 || height <= 0)
        return;
    ClearForNew();
    if (rx <= 0 || ry <= 0) {
        mask = static_cast<uint8_t*>(VLAllocZero(GridBytes()));
        PushSnapshot();
        return;
    }
    Shape s;
    // The half axes are the full radii here, but one less when adding or cutting. For rx = 10 the
    // edge in the centre row lies 10 pixels out in this case and 9 in the others.
    if (BuildEllipse(s, cx, cy, rx, ry, rx, ry))
        ApplyNew(s);
    else
        FinishBoundsAndPush();
}

void MCRegion::AddEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    if (width <= 0 || height <= 0)
        return;
    Shape s;
    ApplyAdd(s, BuildEllipse(s, cx, cy, rx, ry, rx - 1.0, ry - 1.0));
}

bool MCRegion::IntersectEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildEllipse(s, cx, cy, rx, ry, rx - 1.0, ry - 1.0), Mode::Intersect);
}

bool MCRegion::SubtractEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildEllipse(s, cx, cy, rx, ry, rx - 1.0, ry - 1.0), Mode::Subtract);
}

// ---- wand area ----

void MCRegion::SetWandArea(const uint8_t* candidates, int32_t x, int32_t y)
{
    if (width <= 0 || height <= 0)
        return;
    // The old mask goes before the candidates are read, so they must not be this region's own
    // mask. NextComponent meets this by calling on a new region.
    ClearForNew();
    Shape s;
    if (BuildWand(s, candidates, x, y))
        ApplyNew(s);
    else
        FinishBoundsAndPush();
}

void MCRegion::AddWandArea(const uint8_t* candidates, int32_t x, int32_t y)
{
    if (width <= 0 || height <= 0)
        return;
    Shape s;
    ApplyAdd(s, BuildWand(s, candidates, x, y));
}

bool MCRegion::IntersectWandArea(const uint8_t* candidates, int32_t x, int32_t y)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildWand(s, candidates, x, y), Mode::Intersect);
}

bool MCRegion::SubtractWandArea(const uint8_t* candidates, int32_t x, int32_t y)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildWand(s, candidates, x, y), Mode::Subtract);
}

// ---- mask area ----

void MCRegion::SetMaskArea(const uint8_t* areaMask)
{
    if (width <= 0 || height <= 0)
        return;
    // As with the wand, areaMask must not be this region's own mask, which is released here.
    ClearForNew();
    Shape s;
    if (BuildMaskArea(s, areaMask))
        ApplyNew(s);
    else
        FinishBoundsAndPush();
}

void MCRegion::AddMaskArea(const uint8_t* areaMask)
{
    if (width <= 0 || height <= 0)
        return;
    Shape s;
    ApplyAdd(s, BuildMaskArea(s, areaMask));
}

// A null areaMask stands for an empty area, so the intersection leaves nothing selected.
bool MCRegion::IntersectMaskArea(const uint8_t* areaMask)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildMaskArea(s, areaMask), Mode::Intersect);
}

// With a null areaMask no pixel is removed, but the contour is rebuilt and a snapshot pushed all
// the same.
bool MCRegion::SubtractMaskArea(const uint8_t* areaMask)
{
    if (!CanCut() || width <= 0 || height <= 0)
        return false;
    Shape s;
    return ApplyCut(s, BuildMaskArea(s, areaMask), Mode::Subtract);
}
