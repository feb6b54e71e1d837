// The two fills: the area of a candidate mask connected to a seed (magic
// wand, component separation) and the interior of a closed pixel path
// (polygons, outlines used as polygons).
#include "frame/region_p.h"

#include <limits>

using namespace vlregion;

namespace {

// Steps a straight ray from (x0, y0) to (x1, y1), both ends included, along
// its longer axis; the minor coordinate is rounded in single precision.
// step(i, x, y, alongX) returns false to end the ray.
template <typename Step>
void StepRay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Step step)
{
    const int32_t dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) {
        step(0, x0, y0, true);
        return;
    }
    const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const float slope = dx == 0 ? std::numeric_limits<float>::infinity()
                                : static_cast<float>(ady) / static_cast<float>(adx);
    if (ady < adx) {
        for (int32_t i = 0; i <= adx; ++i) {
            const int32_t off = static_cast<int32_t>(static_cast<float>(i) * slope + 0.5f);
            if (off < 0 || off > ady)
                return;
            if (!step(i, x0 + sx * i, y0 + sy * off, true))
                return;
        }
    } else {
        for (int32_t i = 0; i <= ady; ++i) {
            const int32_t off = dx == 0 ? 0 : static_cast<int32_t>(static_cast<float>(i) / slope + 0.5f);
            if (off < 0 || off > adx)
                return;
            if (!step(i, x0 + sx * off, y0 + sy * i, false))
                return;
        }
    }
}

}  // namespace

static bool InGrid(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return x >= 0 && y >= 0 && x < w && y < h;
}

void MCRegion::WalkWandRay(uint8_t* grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
{
    if (!grid || !InGrid(x0, y0, width, height) || !InGrid(x1, y1, width, height))
        return;
    StepRay(x0, y0, x1, y1, [&](int32_t, int32_t x, int32_t y, bool) {
        uint8_t& v = grid[Index(x, y, width)];
        if (v == 0)
            return false;
        v = kRegionMarker;
        return true;
    });
}

bool MCRegion::CastWandRays(uint8_t* grid, int32_t x, int32_t y) const
{
    for (int32_t c = 0; c < width; ++c)
        WalkWandRay(grid, x, y, c, 0);
    for (int32_t r = 0; r < height; ++r)
        WalkWandRay(grid, x, y, width - 1, r);
    for (int32_t c = width - 1; c >= 0; --c)
        WalkWandRay(grid, x, y, c, height - 1);
    for (int32_t r = height - 1; r >= 0; --r)
        WalkWandRay(grid, x, y, 0, r);
    return true;
}

// The area is the seed's 8-connected component of non-zero pixels, found by a
// flood fill. (Rays and repeated sweeps reach the same area on ordinary masks
// but can miss candidates joined only diagonally, and they cost a perimeter of
// rays per pass on large images.)
void MCRegion::FillConnectedArea(uint8_t* grid, int32_t x, int32_t y) const
{
    if (!grid || width <= 0 || height <= 0)
        return;
    const int32_t w = width, h = height;
    const std::size_t n = GridBytes();
    if (InGrid(x, y, w, h) && grid[Index(x, y, w)] != 0) {
        // Span fill: each popped seed grows into the whole run of its row;
        // the rows above and below get one seed per run touching the span,
        // diagonal contacts included.
        auto fillable = [](uint8_t v) { return v != 0 && v != kRegionMarker; };
        std::vector<QPoint> stack;
        stack.reserve(1024);
        stack.emplace_back(x, y);
        while (!stack.empty()) {
            const QPoint s = stack.back();
            stack.pop_back();
            uint8_t* row = grid + Index(0, s.y(), w);
            if (!fillable(row[s.x()]))
                continue;
            int32_t xl = s.x(), xr = s.x();
            while (xl > 0 && fillable(row[xl - 1]))
                --xl;
            while (xr < w - 1 && fillable(row[xr + 1]))
                ++xr;
            std::memset(row + xl, kRegionMarker, static_cast<std::size_t>(xr - xl + 1));
            const int32_t a = std::max(xl - 1, 0), b = std::min(xr + 1, w - 1);
            for (int32_t ny : {s.y() - 1, s.y() + 1}) {
                if (ny < 0 || ny >= h)
                    continue;
                const uint8_t* nrow = grid + Index(0, ny, w);
                bool inRun = false;
                for (int32_t nx = a; nx <= b; ++nx) {
                    const bool f = fillable(nrow[nx]);
                    if (f && !inRun)
                        stack.emplace_back(nx, ny);
                    inRun = f;
                }
            }
        }
    }
    // Candidates not connected to the seed.
    for (std::size_t i = 0; i < n; ++i)
        grid[i] = grid[i] == kRegionInside ? 0 : grid[i];
    // Edge pixels of the area: a direct neighbour outside, or the grid border.
    std::vector<uint8_t> scratch(static_cast<std::size_t>(w));
    for (int32_t py = 1; py <= h - 2 && w > 2; ++py) {
        uint8_t* row = grid + Index(1, py, w);
        MarkRowEdges(row, row - w, row + w, scratch.data(), w - 2, kRegionMarker, kRegionEdge);
    }
    for (int32_t py = 0; py < h; ++py) {
        uint8_t* row = grid + Index(0, py, w);
        if (row[0] == kRegionMarker)
            row[0] = kRegionEdge;
        if (row[w - 1] == kRegionMarker)
            row[w - 1] = kRegionEdge;
    }
    for (int32_t px = 0; px < w; ++px) {
        if (grid[Index(px, 0, w)] == kRegionMarker)
            grid[Index(px, 0, w)] = kRegionEdge;
        if (grid[Index(px, h - 1, w)] == kRegionMarker)
            grid[Index(px, h - 1, w)] = kRegionEdge;
    }
}

void MCRegion::WalkOutsideRay(uint8_t* grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
{
    if (!grid || !InGrid(x0, y0, width, height) || !InGrid(x1, y1, width, height))
        return;
    const int32_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    StepRay(x0, y0, x1, y1, [&](int32_t i, int32_t x, int32_t y, bool alongX) {
        uint8_t& v = grid[Index(x, y, width)];
        if (v == kRegionEdge)
            return false;
        // Never slip between two diagonally touching path pixels.
        if (i > 0) {
            const uint8_t beside = alongX ? grid[Index(x - sx, y, width)] : grid[Index(x, y - sy, width)];
            if (beside == kRegionEdge)
                return false;
        }
        if (v == kRegionMarker)
            v = 0;
        return true;
    });
}

bool MCRegion::CastOutsideRays(uint8_t* grid, int32_t x, int32_t y) const
{
    const int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
    for (int32_t c = l; c <= r - 1; ++c)
        WalkOutsideRay(grid, x, y, c, t);
    for (int32_t row = t; row <= b - 1; ++row)
        WalkOutsideRay(grid, x, y, r - 1, row);
    for (int32_t c = r - 1; c >= l; --c)
        WalkOutsideRay(grid, x, y, c, b - 1);
    for (int32_t row = b - 1; row >= t; --row)
        WalkOutsideRay(grid, x, y, l, row);
    return true;
}

// The outside is every pixel of the box reached from the box's border by
// 4-neighbour steps that do not cross the path; the rest of the box, path
// included, is selected. Outside rays cast from the border and re-cast from
// every pixel at the front of the outside give exactly this set (a ray cannot
// pass a diagonal gap of the path); the flood fill finds it in one pass.
void MCRegion::FillPolygonInterior(uint8_t* grid) const
{
    if (!grid || width <= 0 || height <= 0)
        return;
    const int32_t w = width;
    const int32_t l = std::max(box.left, 0), t = std::max(box.top, 0);
    const int32_t r = std::min(box.right, width - 1), b = std::min(box.bottom, height - 1);
    if (l > r || t > b)
        return;
    // Span fill of the outside from the box's border, 4-connected, never
    // entering a path pixel (128).
    std::vector<QPoint> stack;
    stack.reserve(1024);
    for (int32_t x = l; x <= r; ++x) {
        stack.emplace_back(x, t);
        stack.emplace_back(x, b);
    }
    for (int32_t y = t; y <= b; ++y) {
        stack.emplace_back(l, y);
        stack.emplace_back(r, y);
    }
    while (!stack.empty()) {
        const QPoint s = stack.back();
        stack.pop_back();
        uint8_t* row = grid + Index(0, s.y(), w);
        if (row[s.x()] != kRegionMarker)
            continue;
        int32_t xl = s.x(), xr = s.x();
        while (xl > l && row[xl - 1] == kRegionMarker)
            --xl;
        while (xr < r && row[xr + 1] == kRegionMarker)
            ++xr;
        std::memset(row + xl, 0, static_cast<std::size_t>(xr - xl + 1));
        for (int32_t ny : {s.y() - 1, s.y() + 1}) {
            if (ny < t || ny > b)
                continue;
            const uint8_t* nrow = grid + Index(0, ny, w);
            bool inRun = false;
            for (int32_t nx = xl; nx <= xr; ++nx) {
                const bool f = nrow[nx] == kRegionMarker;
                if (f && !inRun)
                    stack.emplace_back(nx, ny);
                inRun = f;
            }
        }
    }
    // What the outside did not reach is selected, the path included.
    for (int32_t y = t; y <= b; ++y) {
        uint8_t* row = grid + Index(0, y, w);
        for (int32_t x = l; x <= r; ++x)
            row[x] = ((row[x] == kRegionMarker) | (row[x] == kRegionEdge)) ? kRegionInside : row[x];
    }
    std::vector<uint8_t> scratch(static_cast<std::size_t>(std::max(r - l - 1, 1)));
    for (int32_t y = t + 1; y <= b - 1 && r - l > 1; ++y) {
        uint8_t* row = grid + Index(l + 1, y, w);
        MarkRowEdges(row, row - w, row + w, scratch.data(), r - l - 1, kRegionInside, kRegionEdge);
    }
    const std::size_t n = GridBytes();
    for (std::size_t i = 0; i < n; ++i)
        grid[i] = grid[i] == kRegionMarker ? 0 : grid[i];
}
