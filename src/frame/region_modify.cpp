// Modifications of a whole selection: feather, expand, contract, trace
// contour, add interior and the separation into connected components.
#include "frame/region_p.h"

#include <memory>

using namespace vlregion;

// Changes a selection as a whole by working on a snapshot or a scratch region and handing the
// result back through the set and intersect operations, which refresh the bounds and push history.
// GrowOnePixel is the step that Expand and TraceContour repeat; it turns old edges inside and
// rebuilds the outline, because the next step starts from the edge pixels. AddInterior and Feather
// go through the polygon code, feeding it outline points. NextComponent works differently: it
// erases the component handed back to it from this region's own mask, then floods the next one
// into a new region.
bool MCRegion::GrowOnePixel(uint8_t* gridMask, MCRegion* target, const MCRegionRect& rect) const
{
    if (!gridMask || !target)
        return false;
    const int32_t w = width;
    const int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
    const int32_t r = std::min(rect.right, width - 1), b = std::min(rect.bottom, height - 1);
    if (l > r || t > b)
        return target->CountPixels();
    // A 0 grows when its 3 x 3 neighbourhood inside the rectangle holds a 128.
    // Grown pixels become 255, never 128, so the rows can be judged in any
    // order: per row, the vertical neighbours are folded first, then the
    // horizontal ones.
    const int32_t n = r - l + 1;
    // The folded flags have one spare zero on each side, so the horizontal pass can read c[i - 1]
    // and c[i + 1] at both ends of the row without a test.
    std::vector<uint8_t> column(static_cast<std::size_t>(n) + 2, 0), near(static_cast<std::size_t>(n));
    for (int32_t y = t; y <= b; ++y) {
        uint8_t* row = gridMask + Index(l, y, w);
        const uint8_t* up = gridMask + Index(l, std::max(y - 1, t), w);
        const uint8_t* dn = gridMask + Index(l, std::min(y + 1, b), w);
        {
            uint8_t* __restrict c = column.data() + 1;
            const uint8_t* __restrict u = up;
            const uint8_t* __restrict m = row;
            const uint8_t* __restrict d = dn;
            for (int32_t i = 0; i < n; ++i)
                c[i] = static_cast<uint8_t>((u[i] == kRegionEdge) | (m[i] == kRegionEdge) | (d[i] == kRegionEdge));
        }
        {
            const uint8_t* __restrict c = column.data() + 1;
            uint8_t* __restrict g = near.data();
            for (int32_t i = 0; i < n; ++i)
                g[i] = c[i - 1] | c[i] | c[i + 1];
        }
        for (int32_t i = 0; i < n; ++i)
            row[i] = (row[i] == 0 && near[static_cast<std::size_t>(i)]) ? kRegionInside : row[i];
    }
    EdgeToInside(gridMask, rect);
    RebuildContour(target->mask, target, rect);
    target->ComputeBounds(target->mask);
    return target->CountPixels();
}

void MCRegion::Expand(int32_t n)
{
    std::unique_ptr<MCRegion> copy(Snapshot());
    if (!copy)
        return;
    const MCRegionRect all = WholeGrid();
    for (int32_t i = 0; i < n; ++i)
        copy->GrowOnePixel(copy->mask, copy.get(), all);
    SetFromRegion(copy.get());
}

void MCRegion::Contract(int32_t n)
{
    std::unique_ptr<MCRegion> copy(Snapshot());
    if (!copy)
        return;
    const MCRegionRect all = WholeGrid();
    if (copy->mask) {
        const std::size_t bytes = GridBytes();
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* m = copy->mask;
            // Dropping the edge pixels peels off one layer. The contour has to be rebuilt before
            // the next pass, which finds its layer only by the edge value.
            for (std::size_t k = 0; k < bytes; ++k)
                if (m[k] == kRegionEdge)
                    m[k] = 0;
            copy->RebuildContour(m, copy.get(), all);
        }
    }
    SetFromRegion(copy.get());
}

void MCRegion::TraceContour(int32_t n)
{
    const MCRegionRect all = WholeGrid();
    {
        std::unique_ptr<MCRegion> copy(Snapshot());
        if (!copy)
            return;
        if (copy->mask) {
            const std::size_t bytes = GridBytes();
            for (int32_t i = 0; i < n; ++i) {
                uint8_t* m = copy->mask;
                // Only the outline survives: the interior becomes 0 and the edges become a filled
                // line, which then gets a contour of its own.
                for (std::size_t k = 0; k < bytes; ++k)
                    m[k] = m[k] == kRegionInside ? 0 : (m[k] == kRegionEdge ? kRegionInside : m[k]);
                copy->RebuildContour(m, copy.get(), all);
            }
        }
        SetFromRegion(copy.get());
    }
    // This snapshot holds the thin line just stored, not the first selection, so each growth step
    // widens the line on both sides.
    std::unique_ptr<MCRegion> ring(Snapshot());
    if (!ring)
        return;
    for (int32_t i = 0; i < n; ++i)
        ring->GrowOnePixel(ring->mask, ring.get(), all);
    SetFromRegion(ring.get());
}

void MCRegion::AddInterior()
{
    std::unique_ptr<MCRegion> copy(Snapshot());
    if (!copy || copy->pointCount == 0)
        return;
    // SetPolygon gets its own copy of the points, so the snapshot can be released first. With four
    // points or fewer it leaves the selection empty.
    std::vector<QPoint> polygon(copy->points, copy->points + copy->pointCount);
    copy.reset();
    SetPolygon(static_cast<int32_t>(polygon.size()), polygon.data());
}

void MCRegion::Feather(int32_t n)
{
    if (n < 0)
        return;
    const MCRegionRect b = box;
    // A box 10 pixels wide is deselected for n = 11 but still processed for n = 10.
    if (static_cast<int64_t>(b.right) - b.left + 1 < n || static_cast<int64_t>(b.bottom) - b.top + 1 < n) {
        Deselect();
        return;
    }
    auto temp = std::make_unique<MCRegion>();
    temp->m_recordHistory = false;
    temp->Reset(width, height);
    // The union of two rectangles and four corner circles. Built shape by
    // shape with the add operations, every step turns the edges inside and
    // rebuilds the outline of the union; only the last outline is used, so
    // the shapes are drawn into one mask and its outline built once.
    MCRegionRect across = {b.left + n, b.top, b.right - n, b.bottom};
    MCRegionRect down = {b.left, b.top + n, b.right, b.bottom - n};
    {
        Shape s;
        NormalizeRect(across);
        if (across.right != across.left && across.bottom != across.top)
            BuildRectangle(s, across);
        BuildRectangle(s, down);
        // Each centre lies n pixels in from two sides. With b.left = 10 and n = 5 it is in column
        // 15, and the circle, whose edge is at distance n - 1, starts at column 11.
        BuildCircle(s, b.left + n, b.top + n, n);
        BuildCircle(s, b.right - n, b.top + n, n);
        BuildCircle(s, b.left + n, b.bottom - n, n);
        BuildCircle(s, b.right - n, b.bottom - n, n);
        if (!s.mask)
            return;
        const std::size_t bytes = GridBytes();
        for (std::size_t i = 0; i < bytes; ++i)
            s.mask[i] = s.mask[i] ? kRegionInside : 0;
        RebuildContour(s.mask, temp.get(), WholeGrid());
    }
    // Only temp's outline points take part, as a polygon; its mask is not read.
    IntersectRegion(temp.get());
}

MCRegion* MCRegion::NextComponent(MCRegion* previous)
{
    if (!mask || width <= 0 || height <= 0)
        return nullptr;
    const int32_t w = width, h = height;
    if (previous) {
        // The caller passes back the component it got last; otherwise the search below would find
        // the same pixel again. This consumes the region's own mask.
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = mask + Index(0, y, w);
            for (int32_t x = 0; x < w; ++x)
                if (row[x] && previous->Contains(x, y))
                    row[x] = 0;
        }
    }
    const std::size_t bytes = GridBytes();
    // Only an inside pixel can start a component, so a group made of edge pixels alone is not
    // returned. In a grid 10 wide, at = 25 means column 5, row 2.
    const void* hit = std::memchr(mask, kRegionInside, bytes);
    if (!hit)
        return nullptr;
    const std::size_t at = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - mask);
    auto* part = new (std::nothrow) MCRegion();
    if (!part)
        return nullptr;
    part->Reset(w, h);
    part->SetWandArea(mask, static_cast<int32_t>(at % static_cast<std::size_t>(w)),
                      static_cast<int32_t>(at / static_cast<std::size_t>(w)));
    // The caller owns the returned region.
    return part;
}
