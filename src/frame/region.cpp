// The region model: construction, queries, outline editing, rescaling and the
// snapshot history.
#include "frame/region_p.h"

#include <cmath>
#include <memory>
#include <new>
#include <limits>

using namespace vlregion;

// Copies the grid, bounds, mask and outline but neither the history nor packed data, so a history
// entry has to be read through TakeOver. A failed allocation leaves the mask or the points null
// although the pixel count was copied; Snapshot and ScaledCopy test for that.
MCRegion::MCRegion(const MCRegion* source)
{
    if (!source)
        return;
    width = source->width;
    height = source->height;
    scale = source->scale;
    pixelCount = source->pixelCount;
    box = source->box;
    outlineColor = source->outlineColor;
    if (source->mask)
        mask = CopyBlock(source->mask, source->GridBytes());
    if (source->pointCount > 0 && source->points)
        SetPoints(source->points, static_cast<std::size_t>(source->pointCount));
}

MCRegion::~MCRegion()
{
    FreePoints();
    FreeMask();
    ClearHistory();
}

void MCRegion::FreePoints()
{
    VLFree(points);
    points = nullptr;
    pointCount = 0;
}

void MCRegion::FreeMask()
{
    VLFree(mask);
    mask = nullptr;
}

// The old outline is freed first, so pts must not point into it; callers that extend the outline
// build a separate vector. An empty list is a success and leaves no outline.
bool MCRegion::SetPoints(const QPoint* pts, std::size_t count)
{
    FreePoints();
    if (count == 0 || !pts)
        return true;
    if (count > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    points = static_cast<QPoint*>(VLAlloc(count * sizeof(QPoint)));
    if (!points)
        return false;
    std::memcpy(static_cast<void*>(points), pts, count * sizeof(QPoint));
    pointCount = static_cast<int32_t>(count);
    return true;
}

// Takes the buffer's memory without copying. An empty, failed or oversized buffer leaves the
// region without an outline.
void MCRegion::AdoptPoints(PointBuffer& pts)
{
    FreePoints();
    const std::size_t n = pts.size();
    if (n == 0 || pts.failed() || n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return;
    points = pts.Release();
    pointCount = static_cast<int32_t>(n);
}

// Starts an empty selection on a new grid and drops the history with the old one. A refused size,
// such as 50000 by 50000 with its 2.5 billion pixels, becomes a 0 by 0 grid.
void MCRegion::Reset(int32_t w, int32_t h)
{
    FreePoints();
    outlineColor = 0;
    FreeMask();
    pixelCount = 0;
    scale = 1.0;
    ClearHistory();
    // A grid whose pixel count does not fit the 32-bit counter is refused.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > std::numeric_limits<int32_t>::max()) {
        w = 0;
        h = 0;
    }
    width = w;
    height = h;
}

// Makes a full, unpacked copy. One that lost its mask or outline to a failed allocation is
// discarded and null returned, so a caller never gets half a selection.
MCRegion* MCRegion::Snapshot() const
{
    auto* snap = new (std::nothrow) MCRegion(this);
    if (!snap)
        return nullptr;
    if ((mask && !snap->mask) || (pointCount > 0 && !snap->points)) {
        delete snap;
        return nullptr;
    }
    snap->outlineColor = 0;
    return snap;
}

// Looks for edge pixels only, so the contour must have been marked in the mask before. With no
// edge pixel the box becomes the whole grid and the result is false.
bool MCRegion::ComputeBounds(const uint8_t* gridMask)
{
    // The start values lie outside the grid, so the first hit replaces them; r still at -1
    // afterwards means that nothing was found.
    int32_t l = width, t = height, r = -1, b = -1;
    if (gridMask) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = gridMask + Index(0, y, width);
            const void* hit = std::memchr(row, kRegionEdge, static_cast<std::size_t>(width));
            if (!hit)
                continue;
            int32_t first = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - row);
            int32_t last = width - 1;
            // Needs no lower limit, because memchr has already found an edge pixel in this row.
            while (row[last] != kRegionEdge)
                --last;
            if (t == height)
                t = y;
            b = y;
            l = std::min(l, first);
            r = std::max(r, last);
        }
    }
    if (r < 0) {
        box = {0, 0, width - 1, height - 1};
        return false;
    }
    box = {l, t, r, b};
    return true;
}

// Counts inside and edge pixels within the box, so ComputeBounds has to run first; a box that is
// too small gives too low a count.
bool MCRegion::CountPixels()
{
    if (!mask) {
        pixelCount = 0;
        return false;
    }
    const int32_t l = std::max(box.left, 0), t = std::max(box.top, 0);
    const int32_t r = std::min(box.right, width - 1), b = std::min(box.bottom, height - 1);
    int64_t n = 0;
    for (int32_t y = t; y <= b; ++y) {
        const uint8_t* row = mask + Index(0, y, width);
        uint32_t rowCount = 0;
        for (int32_t x = l; x <= r; ++x)
            rowCount += static_cast<uint32_t>((row[x] == kRegionInside) | (row[x] == kRegionEdge));
        n += rowCount;
    }
    pixelCount = static_cast<int32_t>(n);
    return pixelCount > 0;
}

// Gives the caller a new region to delete, without a history. The result tells that a copy was
// made, even when SetScale declines the zoom and the copy keeps its size.
bool MCRegion::ScaledCopy(MCRegion*& out, double zoom) const
{
    out = nullptr;
    if (pointCount == 0 || HasWholeImage())
        return false;
    auto* copy = new (std::nothrow) MCRegion(this);
    if (!copy)
        return false;
    if ((mask && !copy->mask) || !copy->points) {
        delete copy;
        return false;
    }
    copy->SetScale(zoom);
    out = copy;
    return true;
}

// Empties the selection but keeps the grid size, the box and the history, so that it can be
// undone; Reset drops the history as well.
void MCRegion::ClearMask()
{
    FreePoints();
    outlineColor = 0;
    FreeMask();
    pixelCount = 0;
    scale = 1.0;
}

void MCRegion::ClearOutline() { FreePoints(); }

// Makes the mask a plain filled shape again. RebuildContour needs this because it turns only
// inside pixels into edge points and would pass over old edges.
void MCRegion::EdgeToInside(uint8_t* gridMask, const MCRegionRect& rect) const
{
    if (!gridMask)
        return;
    const int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
    const int32_t r = std::min(rect.right, width - 1), b = std::min(rect.bottom, height - 1);
    for (int32_t y = t; y <= b; ++y) {
        uint8_t* row = gridMask + Index(0, y, width);
        for (int32_t x = l; x <= r; ++x)
            if (row[x] == kRegionEdge)
                row[x] = kRegionInside;
    }
}

// f[i] = 1 where row[i] is 255 with a 0 among its four direct neighbours.
static void FlagInnerEdges(const uint8_t* __restrict row, const uint8_t* __restrict up,
                           const uint8_t* __restrict dn, uint8_t* __restrict f, int32_t n)
{
    // Reads one pixel beyond both ends of the run and the rows above and below, so the caller must
    // stay at least one pixel away from the mask's borders.
    for (int32_t i = 0; i < n; ++i)
        f[i] = static_cast<uint8_t>((row[i] == kRegionInside) &
                                    ((row[i - 1] == 0) | (row[i + 1] == 0) | (up[i] == 0) | (dn[i] == 0)));
}

// Marks the edge in gridMask itself and gives the points to target. Inside pixels on the border of
// rect become edges whatever their neighbours are, so rect should enclose the shape. In a fully
// selected 5 by 5 grid the inner 3 by 3 pixels stay inside and the 16 around them become the
// outline.
void MCRegion::RebuildContour(uint8_t* gridMask, MCRegion* target, const MCRegionRect& rect) const
{
    if (!target)
        return;
    target->FreePoints();
    if (!gridMask || width <= 0 || height <= 0)
        return;
    const int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
    const int32_t r = std::min(rect.right, width - 1), b = std::min(rect.bottom, height - 1);
    if (l > r || t > b)
        return;
    PointBuffer out;
    // Whether a 255 becomes an edge depends only on its neighbours being 0,
    // and marking turns 255 into 128, never into 0: the rows can be judged
    // in any order, so each row is flagged first and then collected.
    const int32_t inner = r - l - 1;
    // The eight spare bytes let the loop below read whole 8-byte words: with 9 pixels the second
    // word covers flags 8 to 15 of 17. They stay zero and add no points.
    std::vector<uint8_t> flags(static_cast<std::size_t>(std::max(inner, 0)) + 8);
    for (int32_t y = t + 1; y <= b - 1 && inner > 0; ++y) {
        uint8_t* row = gridMask + Index(l + 1, y, width);
        FlagInnerEdges(row, row - width, row + width, flags.data(), inner);
        uint8_t* f = flags.data();
        for (int32_t i = 0; i < inner; ++i)
            row[i] = f[i] ? kRegionEdge : row[i];
        for (int32_t i = 0; i < inner; i += 8) {
            uint64_t word;
            std::memcpy(&word, f + i, 8);
            // A zero word means that none of these eight pixels is an edge, which is the common
            // case inside or outside a large shape.
            if (!word)
                continue;
            for (int32_t k = i; k < std::min(i + 8, inner); ++k)
                if (f[k])
                    out.push(l + 1 + k, y);
        }
    }
    // Corners are visited twice, but the first visit changes the value to edge, so the point is
    // added once.
    auto mark = [&](int32_t x, int32_t y) {
        uint8_t& v = gridMask[Index(x, y, width)];
        if (v == kRegionInside) {
            v = kRegionEdge;
            out.push(x, y);
        }
    };
    for (int32_t y = t; y <= b; ++y) {
        mark(l, y);
        mark(r, y);
    }
    for (int32_t x = l; x <= r; ++x) {
        mark(x, t);
        mark(x, b);
    }
    target->AdoptPoints(out);
}

// Puts reversed sides in order before clamping them into the grid. An empty grid gives the single
// position 0, 0, so callers still have to check the size.
void MCRegion::NormalizeRect(MCRegionRect& rect) const
{
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
    const int32_t maxX = std::max(width - 1, 0), maxY = std::max(height - 1, 0);
    rect.left = std::clamp(rect.left, 0, maxX);
    rect.right = std::clamp(rect.right, 0, maxX);
    rect.top = std::clamp(rect.top, 0, maxY);
    rect.bottom = std::clamp(rect.bottom, 0, maxY);
}

// Resamples the mask by nearest pixel and derives the outline, bounds and count from the result.
// An unusable zoom or a failed allocation leaves the region unchanged.
void MCRegion::SetScale(double s)
{
    if (!mask || s == scale || width <= 0 || height <= 0 || pointCount == 0)
        return;
    // The negated comparison refuses NaN along with zero and negative zooms.
    if (!(s > 0.0) || !std::isfinite(s))
        return;
    const double fw = width * s + 0.5, fh = height * s + 0.5;
    if (fw < 1.0 || fh < 1.0 || fw * fh > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return;
    const int32_t W = static_cast<int32_t>(fw), H = static_cast<int32_t>(fh);
    uint8_t* work = CopyBlock(mask, GridBytes());
    auto* scaled = static_cast<uint8_t*>(VLAlloc(static_cast<std::size_t>(W) * static_cast<std::size_t>(H)));
    std::vector<int32_t> srcCol(static_cast<std::size_t>(W));
    if (!work || !scaled) {
        VLFree(work);
        VLFree(scaled);
        return;
    }
    scale = s;
    // Old edges must become inside before sampling, or enlarging would spread them into thick
    // bands that the new contour leaves out.
    EdgeToInside(work, box);
    const double xr = static_cast<double>(width) / W, yr = static_cast<double>(height) / H;
    // From 4 to 8 columns the first targets take sources 0, 1, 1 and 2; the last computes 4, which
    // the limit brings back to 3.
    for (int32_t k = 0; k < W; ++k)
        srcCol[static_cast<std::size_t>(k)] = std::min(static_cast<int32_t>(k * xr + 0.5), width - 1);
    for (int32_t j = 0; j < H; ++j) {
        const int32_t sy = std::min(static_cast<int32_t>(yr * j + 0.5), height - 1);
        const uint8_t* src = work + Index(0, sy, width);
        uint8_t* dst = scaled + Index(0, j, W);
        for (int32_t k = 0; k < W; ++k)
            dst[k] = src[srcCol[static_cast<std::size_t>(k)]];
    }
    VLFree(work);
    FreeMask();
    mask = scaled;
    width = W;
    height = H;
    // The order matters: the bounds are read from the new edge pixels and the count from the new
    // bounds.
    RebuildContour(mask, this, WholeGrid());
    ComputeBounds(mask);
    // Shrinking can lose each pixel of a thin shape; the region is then emptied instead of keeping
    // a mask with nothing selected.
    if (!CountPixels())
        ClearMask();
}

// Joins successive outline points, and the last to the first, with straight runs of pixels. The
// mask and the count are dropped because they no longer match the outline, so the area has to be
// filled again afterwards.
void MCRegion::CloseOutline()
{
    if (pointCount <= 0 || !points)
        return;
    std::vector<QPoint> closed(points, points + pointCount);
    closed.push_back(closed.front());
    std::vector<QPoint> out;
    out.reserve(closed.size() * 2);
    for (std::size_t i = 0; i + 1 < closed.size(); ++i) {
        const QPoint p = closed[i], q = closed[i + 1];
        const bool hasNext = i + 2 < closed.size();
        const QPoint next = hasNext ? closed[i + 2] : QPoint();
        out.push_back(p);
        const int32_t adx = std::abs(q.x() - p.x()), ady = std::abs(q.y() - p.y());
        const int32_t sx = q.x() >= p.x() ? 1 : -1, sy = q.y() >= p.y() ? 1 : -1;
        const bool alongX = ady < adx;
        const int32_t steps = alongX ? adx : ady;
        for (int32_t t = 0; t <= steps; ++t) {
            int32_t x, y;
            // When both points coincide there are no steps, and this avoids a division by zero.
            const float frac = steps > 0 ? static_cast<float>(t) / static_cast<float>(steps) : 0.0f;
            if (alongX) {
                x = p.x() + sx * t;
                y = p.y() + sy * static_cast<int32_t>(frac * static_cast<float>(ady) + 0.5f);
                y = std::clamp(y, std::min(p.y(), q.y()), std::max(p.y(), q.y()));
            } else {
                y = p.y() + sy * t;
                x = p.x() + sx * static_cast<int32_t>(frac * static_cast<float>(adx) + 0.5f);
                x = std::clamp(x, std::min(p.x(), q.x()), std::max(p.x(), q.x()));
            }
            const QPoint walked(x, y);
            // Step 0 is the start point, which has just been stored.
            if (walked == out.back())
                continue;
            // Reaching the point after q ends the run early, so a line that doubles back is not
            // walked twice; the next pass still stores q.
            if (hasNext && walked == next)
                break;
            out.push_back(walked);
        }
    }
    SetPoints(out);
    FreeMask();
    scale = 1.0;
    pixelCount = 0;
    outlineColor = 0;
}

void MCRegion::AppendOutlinePoint(const QPoint& p)
{
    // A separate list is needed because SetPoints frees the present outline before it copies.
    std::vector<QPoint> out(points, points + (points ? pointCount : 0));
    out.push_back(p);
    SetPoints(out);
}

// Fills the gap between two outline points. The new pixels go just before the last point of the
// outline, so they are in drawing order only when second is that last point.
void MCRegion::ConnectOutlinePoints(int32_t first, int32_t second)
{
    if (!points || first < 0 || second < 0 || first >= pointCount || second >= pointCount)
        return;
    const QPoint p = points[first], q = points[second];
    const int64_t dx = static_cast<int64_t>(q.x()) - p.x(), dy = static_cast<int64_t>(q.y()) - p.y();
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // Points that touch, also diagonally, have no gap to fill.
    if (adx <= 1 && ady <= 1)
        return;
    const bool alongX = adx >= ady;
    const int64_t major = alongX ? adx : ady, minor = alongX ? ady : adx;
    const int32_t smaj = (alongX ? dx : dy) < 0 ? -1 : 1, smin = (alongX ? dy : dx) < 0 ? -1 : 1;
    std::vector<QPoint> between;
    between.reserve(static_cast<std::size_t>(major));
    for (int64_t c = 1; c < major; ++c) {
        // From (0, 0) to (4, 2) the offsets are 1, 1 and 2, which gives (1, 1), (2, 1) and (3, 2)
        // without either end.
        int64_t off = static_cast<int64_t>(static_cast<double>(minor) / static_cast<double>(major) *
                                               static_cast<double>(c) + 0.5);
        off = std::min(off, minor);
        if (alongX)
            between.emplace_back(static_cast<int32_t>(p.x() + smaj * c), static_cast<int32_t>(p.y() + smin * off));
        else
            between.emplace_back(static_cast<int32_t>(p.x() + smin * off), static_cast<int32_t>(p.y() + smaj * c));
    }
    std::vector<QPoint> out(points, points + pointCount - 1);
    out.insert(out.end(), between.begin(), between.end());
    out.push_back(points[pointCount - 1]);
    SetPoints(out);
}

// Swaps inside and outside, with the old edge counted as inside, so the new selection starts
// beyond it. An empty selection is left alone, and inverting a fully selected grid empties the
// region.
void MCRegion::Invert()
{
    if (pointCount == 0 || !mask)
        return;
    const std::size_t n = GridBytes();
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t v = mask[i];
        if (v == kRegionEdge)
            v = kRegionInside;
        mask[i] = v == kRegionInside ? 0 : (v == 0 ? kRegionInside : v);
    }
    FreePoints();
    RebuildContour(mask, this, WholeGrid());
    ComputeBounds(mask);
    if (!CountPixels())
        ClearMask();
    // Recorded last, so that the entry holds the finished mask, outline, bounds and count.
    PushSnapshot();
}

void MCRegion::Deselect()
{
    ClearMask();
    // Deselecting is a step of its own once there is a history, so that undo brings the selection
    // back.
    if (snapshotCount > 0) {
        TruncateRedoSnapshots();
        AppendSnapshot(HistoryEntry());
    }
}

// ---- history ----

void MCRegion::AppendSnapshot(MCRegion* snap)
{
    // HistoryEntry gives null when memory runs out; the step is then not recorded.
    if (!snap)
        return;
    // The counter is 16-bit: past its range the oldest step is forgotten.
    if (snapshotCount == std::numeric_limits<int16_t>::max()) {
        delete snapshots[0];
        std::memmove(static_cast<void*>(snapshots), snapshots + 1,
                     static_cast<std::size_t>(snapshotCount - 1) * sizeof(MCRegion*));
        --snapshotCount;
    }
    auto** grown = static_cast<MCRegion**>(
        VLRealloc(snapshots, static_cast<std::size_t>(snapshotCount + 1) * sizeof(MCRegion*)));
    // The list owns its entries, so one that finds no room is deleted here, and the newest entry
    // already stored becomes the current one.
    if (!grown) {
        delete snap;
        currentSnapshot = static_cast<int16_t>(snapshotCount - 1);
        return;
    }
    snapshots = grown;
    snapshots[snapshotCount] = snap;
    ++snapshotCount;
    currentSnapshot = static_cast<int16_t>(snapshotCount - 1);
}

// Called after a change, to record its result. Redo steps go first because they followed from the
// state just replaced.
void MCRegion::PushSnapshot()
{
    if (!m_recordHistory)
        return;
    // The empty state before the first selection needs no entry: index -1 stands for it.
    if (snapshotCount == 0 && pixelCount == 0)
        return;
    TruncateRedoSnapshots();
    AppendSnapshot(HistoryEntry());
}

void MCRegion::TruncateRedoSnapshots()
{
    if (!snapshots)
        return;
    // With five entries and the current one at 2, entries 3 and 4 are deleted and three remain. At
    // -1 the whole list goes.
    for (int32_t i = currentSnapshot + 1; i < snapshotCount; ++i) {
        delete snapshots[i];
        snapshots[i] = nullptr;
    }
    snapshotCount = static_cast<int16_t>(std::max<int32_t>(currentSnapshot + 1, 0));
    if (currentSnapshot < 0) {
        VLFree(snapshots);
        snapshots = nullptr;
        snapshotCount = 0;
        currentSnapshot = -1;
    }
}

// ---- packed history entries ----
//
// Every frame of a series keeps its own history, so an entry per frame holding a whole mask
// made one click over 200 frames keep 200 masks. An entry keeps the mask as runs over the
// grid and the outline as steps between its points, or as nothing when it is the mask's edge
// pixels in raster order (what the fills make). Unpacking gives the same bytes and points.

struct MCRegion::Packed {
    bool hasMask = false;
    bool edgeOutline = false;   // the outline is the mask's edge pixels, row by row in the box
    // Kept for an edge outline too, so that Unpack can check how many pixels it collected.
    int32_t pointCount = 0;
    std::vector<uint8_t> mask;     // varints of (run length << 2 | value code), literal byte after code 3
    std::vector<uint8_t> points;   // zigzag varints of the x and y steps
};

namespace {

// Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// AC 02 in hexadecimal.
void PutVarint(std::vector<uint8_t>& out, uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Moves p past the number. False when the data ends inside it or it runs beyond ten bytes, so a
// damaged entry cannot be read past its end.
bool GetVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v)
{
    v = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const uint8_t b = *p++;
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// Folds the sign into the lowest bit: 0, -1, 1, -2 become 0, 1, 2, 3. Steps from -64 to 63 thus
// take one byte.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

void PackMask(const uint8_t* mask, std::size_t n, std::vector<uint8_t>& out)
{
    for (std::size_t i = 0; i < n;) {
        const uint8_t v = mask[i];
        std::size_t j = i + 1;
        while (j < n && mask[j] == v)
            ++j;
        const uint64_t code = v == kRegionOutside ? 0 : v == kRegionEdge ? 1 : v == kRegionInside ? 2 : 3;
        // A run of 1000 outside pixels is stored as 4000, in two bytes.
        PutVarint(out, (static_cast<uint64_t>(j - i) << 2) | code);
        if (code == 3)
            out.push_back(v);
        i = j;
    }
}

// The runs must fill the grid exactly. On false the mask may be partly written, and the caller has
// to discard it.
bool UnpackMask(const std::vector<uint8_t>& packed, uint8_t* mask, std::size_t n)
{
    const uint8_t* p = packed.data();
    const uint8_t* end = p + packed.size();
    std::size_t at = 0;
    while (p < end) {
        uint64_t run = 0;
        if (!GetVarint(p, end, run))
            return false;
        const uint64_t code = run & 3, length = run >> 2;
        uint8_t v = code == 0 ? kRegionOutside : code == 1 ? kRegionEdge : kRegionInside;
        if (code == 3) {
            if (p >= end)
                return false;
            v = *p++;
        }
        // Compared with the space left, because adding the length to the position could overflow.
        if (length > n - at)
            return false;
        std::memset(mask + at, v, length);
        at += length;
    }
    return at == n;
}

// Drops the spare capacity that growing leaves in a vector, since history entries are kept for
// long.
template <typename T>
std::vector<T> Exact(std::vector<T>&& v)
{
    v.shrink_to_fit();
    return std::move(v);
}

}  // namespace

// Packs the present state into a region whose own mask and points stay null, or gives null when
// memory runs out. The outline colour is not kept.
MCRegion* MCRegion::HistoryEntry() const
{
    auto* entry = new (std::nothrow) MCRegion;
    if (!entry)
        return nullptr;
    auto packed = std::unique_ptr<Packed>(new (std::nothrow) Packed);
    if (!packed) {
        delete entry;
        return nullptr;
    }
    entry->width = width;
    entry->height = height;
    entry->scale = scale;
    entry->pixelCount = pixelCount;
    entry->box = box;
    try {
        if (mask) {
            packed->hasMask = true;
            std::vector<uint8_t> runs;
            PackMask(mask, GridBytes(), runs);
            packed->mask = Exact(std::move(runs));
        }
        if (pointCount > 0 && points) {
            packed->pointCount = pointCount;
            // The fills' outline: every edge pixel of the box, row by row.
            bool edges = mask != nullptr;
            int32_t k = 0;
            if (edges) {
                const int32_t l = std::max(box.left, 0), r = std::min(box.right, width - 1);
                for (int32_t y = std::max(box.top, 0); edges && y <= std::min(box.bottom, height - 1); ++y) {
                    const uint8_t* row = mask + Index(0, y, width);
                    for (int32_t x = l; x <= r; ++x) {
                        if (row[x] != kRegionEdge)
                            continue;
                        // The outline must match the edge pixels one for one in raster order; the
                        // first difference ends both loops and the points are stored instead.
                        if (k >= pointCount || points[k].x() != x || points[k].y() != y) {
                            edges = false;
                            break;
                        }
                        ++k;
                    }
                }
            }
            // Also refuses an outline that goes on after the last edge pixel.
            packed->edgeOutline = edges && k == pointCount;
            if (!packed->edgeOutline) {
                std::vector<uint8_t> steps;
                int64_t px = 0, py = 0;
                for (int32_t i = 0; i < pointCount; ++i) {
                    // Steps count from (0, 0): the points (100, 50) and (101, 50) give 100, 50, 1,
                    // 0 before the sign is folded in.
                    PutVarint(steps, ZigZag(points[i].x() - px));
                    PutVarint(steps, ZigZag(points[i].y() - py));
                    px = points[i].x();
                    py = points[i].y();
                }
                packed->points = Exact(std::move(steps));
            }
        }
    } catch (const std::bad_alloc&) {
        // Growing a vector throws, unlike the allocations above; the packed part frees itself, the
        // entry does not.
        delete entry;
        return nullptr;
    }
    entry->m_packed = std::move(packed);
    return entry;
}

// The grid size and the box must already be set and the old mask and outline freed, as TakeOver
// does. The mask comes first because an edge outline is collected from it. On false, parts may
// remain for the caller to clear.
bool MCRegion::Unpack(const Packed& packed)
{
    if (packed.hasMask) {
        mask = static_cast<uint8_t*>(VLAlloc(GridBytes()));
        if (!mask || !UnpackMask(packed.mask, mask, GridBytes())) {
            FreeMask();
            return false;
        }
    }
    if (packed.pointCount > 0) {
        if (packed.edgeOutline) {
            PointBuffer out;
            CollectEdgePixels(mask, box, out);
            if (out.failed() || out.size() != static_cast<std::size_t>(packed.pointCount))
                return false;
            AdoptPoints(out);
        } else {
            std::vector<QPoint> pts;
            pts.reserve(static_cast<std::size_t>(packed.pointCount));
            const uint8_t* p = packed.points.data();
            const uint8_t* end = p + packed.points.size();
            int64_t x = 0, y = 0;
            for (int32_t i = 0; i < packed.pointCount; ++i) {
                uint64_t dx = 0, dy = 0;
                if (!GetVarint(p, end, dx) || !GetVarint(p, end, dy))
                    return false;
                x += UnZigZag(dx);
                y += UnZigZag(dy);
                pts.emplace_back(static_cast<int>(x), static_cast<int>(y));
            }
            if (!SetPoints(pts))
                return false;
        }
    }
    return true;
}

// Copies the state out of an entry, which stays in the history for later undo and redo.
void MCRegion::TakeOver(const MCRegion* snap)
{
    if (!snap)
        return;
    if (snap->m_packed) {
        width = snap->width;
        height = snap->height;
        scale = snap->scale;
        pixelCount = snap->pixelCount;
        box = snap->box;
        FreePoints();
        FreeMask();
        // An entry that cannot be restored in full leaves an empty selection, not a mask without
        // its outline.
        if (!Unpack(*snap->m_packed)) {
            FreePoints();
            FreeMask();
            pixelCount = 0;
        }
        return;
    }
    // The grid size goes with the mask so that the two always agree.
    width = snap->width;
    height = snap->height;
    scale = snap->scale;
    pixelCount = snap->pixelCount;
    box = snap->box;
    if (snap->pointCount > 0)
        SetPoints(snap->points, static_cast<std::size_t>(snap->pointCount));
    // The old mask must be gone by now, as undo and redo see to, because this assignment would not
    // free it.
    if (snap->mask) {
        mask = CopyBlock(snap->mask, snap->GridBytes());
        if (!mask)
            pixelCount = 0;
    }
}

// Steps back one entry and keeps the one it leaves for redo. From entry 0 it goes to -1, the empty
// selection, and still returns true; the next call returns false.
bool MCRegion::UndoSelection()
{
    if (currentSnapshot < 0)
        return false;
    FreePoints();
    FreeMask();
    scale = 1.0;
    pixelCount = 0;
    outlineColor = 0;
    --currentSnapshot;
    if (currentSnapshot >= 0 && currentSnapshot < snapshotCount && snapshots[currentSnapshot])
        TakeOver(snapshots[currentSnapshot]);
    return true;
}

// Also works from -1, where it restores entry 0. The selection is emptied first, so nothing of the
// old state stays if the entry cannot be restored.
bool MCRegion::RedoSelection()
{
    if (snapshotCount == 0 || currentSnapshot >= snapshotCount - 1)
        return false;
    FreePoints();
    FreeMask();
    scale = 1.0;
    pixelCount = 0;
    outlineColor = 0;
    ++currentSnapshot;
    TakeOver(snapshots[currentSnapshot]);
    return true;
}

// Forgets the newest entry without touching the present selection. The first entry is kept, so a
// history never becomes empty this way.
void MCRegion::DropLastSnapshot()
{
    if (snapshotCount < 2)
        return;
    delete snapshots[snapshotCount - 1];
    snapshots[snapshotCount - 1] = nullptr;
    --snapshotCount;
    currentSnapshot = static_cast<int16_t>(snapshotCount - 1);
}

void MCRegion::ClearHistory()
{
    for (int32_t i = 0; i < snapshotCount; ++i)
        delete snapshots[i];
    VLFree(snapshots);
    snapshots = nullptr;
    snapshotCount = 0;
    currentSnapshot = -1;
}
