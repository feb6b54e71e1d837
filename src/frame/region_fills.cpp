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
        std::vector<uint32_t> stack;
        stack.reserve(4096);
        const auto seed = static_cast<uint32_t>(Index(x, y, w));
        grid[seed] = kRegionMarker;
        stack.push_back(seed);
        while (!stack.empty()) {
            const uint32_t i = stack.back();
            stack.pop_back();
            const int32_t px = static_cast<int32_t>(i % static_cast<uint32_t>(w));
            const int32_t py = static_cast<int32_t>(i / static_cast<uint32_t>(w));
            const int32_t xl = px > 0 ? px - 1 : px, xr = px < w - 1 ? px + 1 : px;
            const int32_t yt = py > 0 ? py - 1 : py, yb = py < h - 1 ? py + 1 : py;
            for (int32_t ny = yt; ny <= yb; ++ny) {
                uint8_t* row = grid + Index(0, ny, w);
                for (int32_t nx = xl; nx <= xr; ++nx) {
                    uint8_t& v = row[nx];
                    if (v != 0 && v != kRegionMarker) {
                        v = kRegionMarker;
                        stack.push_back(static_cast<uint32_t>(Index(nx, ny, w)));
                    }
                }
            }
        }
    }
    // Candidates not connected to the seed.
    for (std::size_t i = 0; i < n; ++i)
        if (grid[i] == kRegionInside)
            grid[i] = 0;
    // Edge pixels of the area: a direct neighbour outside, or the grid border.
    for (int32_t py = 1; py <= h - 2; ++py) {
        uint8_t* row = grid + Index(0, py, w);
        for (int32_t px = 1; px <= w - 2; ++px)
            if (row[px] == kRegionMarker &&
                (row[px - 1] == 0 || row[px + 1] == 0 || row[px - w] == 0 || row[px + w] == 0))
                row[px] = kRegionEdge;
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
    std::vector<uint32_t> stack;
    stack.reserve(4096);
    auto seed = [&](int32_t x, int32_t y) {
        uint8_t& v = grid[Index(x, y, w)];
        if (v == kRegionMarker) {
            v = 0;
            stack.push_back(static_cast<uint32_t>(Index(x, y, w)));
        }
    };
    for (int32_t x = l; x <= r; ++x) {
        seed(x, t);
        seed(x, b);
    }
    for (int32_t y = t; y <= b; ++y) {
        seed(l, y);
        seed(r, y);
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        const int32_t px = static_cast<int32_t>(i % static_cast<uint32_t>(w));
        const int32_t py = static_cast<int32_t>(i / static_cast<uint32_t>(w));
        if (px > l)
            seed(px - 1, py);
        if (px < r)
            seed(px + 1, py);
        if (py > t)
            seed(px, py - 1);
        if (py < b)
            seed(px, py + 1);
    }
    // What the outside did not reach is selected, the path included.
    for (int32_t y = t; y <= b; ++y) {
        uint8_t* row = grid + Index(0, y, w);
        for (int32_t x = l; x <= r; ++x)
            if (row[x] == kRegionMarker || row[x] == kRegionEdge)
                row[x] = kRegionInside;
    }
    for (int32_t y = t + 1; y <= b - 1; ++y) {
        uint8_t* row = grid + Index(0, y, w);
        for (int32_t x = l + 1; x <= r - 1; ++x)
            if (row[x] == kRegionInside &&
                (row[x - 1] == 0 || row[x + 1] == 0 || row[x - w] == 0 || row[x + w] == 0))
                row[x] = kRegionEdge;
    }
    const std::size_t n = GridBytes();
    for (std::size_t i = 0; i < n; ++i)
        if (grid[i] == kRegionMarker)
            grid[i] = 0;
}
