#pragma once
// The selection over one image: a byte mask of the image's grid (255 inside,
// 128 on the edge, 0 outside), the outline drawn for it, and the history of
// earlier selections stepped through by Previous/Next Selection.
#include <QPoint>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MCRegion;

// An inclusive pixel rectangle: a rectangle from (2, 3) to (5, 6) covers 4 x 4 pixels.
struct MCRegionRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Mask values.
inline constexpr uint8_t kRegionOutside = 0;
inline constexpr uint8_t kRegionMarker = 64;  // working marker of the fills; never left in a mask
inline constexpr uint8_t kRegionEdge = 128;
inline constexpr uint8_t kRegionInside = 255;

// The plain record of a region's fields. The image statistics and the
// drawing code read these directly (never write them).
struct _MREGION {
    int32_t pointCount = 0;          // outline points; 0 means no outline
    QPoint* points = nullptr;        // the outline in grid pixels, x column, y row
    uint32_t outlineColor = 0;       // 0x00BBGGRR, for kept selections
    int32_t width = 0;               // grid width (image width, or resampled)
    int32_t height = 0;              // grid height
    int32_t pixelCount = 0;          // selected pixels inside the box, as of CountPixels
    MCRegionRect box;                // inclusive bounds of the edge pixels
    uint8_t* mask = nullptr;         // width x height bytes, rows top-down; may be null
    double scale = 1.0;              // 1.0 at image resolution
    MCRegion** snapshots = nullptr;  // selection history, oldest first
    int16_t snapshotCount = 0;
    int16_t currentSnapshot = -1;    // -1 before the first snapshot / after undoing past it
};

class MCRegion : public _MREGION {
public:
    // Null gives an empty 0 x 0 region; otherwise a deep copy of points, mask,
    // colour, size, scale, count and box, without history.
    explicit MCRegion(const MCRegion* source = nullptr);
    virtual ~MCRegion();
    MCRegion(const MCRegion&) = delete;
    MCRegion& operator=(const MCRegion&) = delete;

    // Empties the region and its history for an image of that size.
    void Reset(int32_t width, int32_t height);
    // A history-less deep copy (outline colour 0), owned by the caller; null on
    // allocation failure.
    MCRegion* Snapshot() const;

    // Whether the pixel is selected. Without a mask every pixel counts while
    // there is no outline or the whole grid is counted as selected.
    bool Contains(int32_t x, int32_t y) const
    {
        if (mask) {
            if (x < 0 || y < 0 || x >= width || y >= height)
                return false;
            const uint8_t v = mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x)];
            return v == kRegionInside || v == kRegionEdge;
        }
        return pointCount == 0 ||
               static_cast<int64_t>(pixelCount) == static_cast<int64_t>(width) * height;
    }
    bool HasWholeImage() const
    {
        return static_cast<int64_t>(pixelCount) == static_cast<int64_t>(width) * height;
    }

    // Box from the edge pixels (128) of a mask of this grid; false (box = whole
    // grid) when there is none.
    bool ComputeBounds(const uint8_t* gridMask);
    // Recounts the selected pixels inside the box; true when there are any.
    bool CountPixels();
    // A copy (outline colour included) resampled to the zoom; false for no
    // selection or the whole image.
    bool ScaledCopy(MCRegion*& out, double zoom) const;

    void ClearMask();
    void ClearOutline();
    void SetScale(double s);
    void EdgeToInside(uint8_t* gridMask, const MCRegionRect& rect) const;
    // Marks the edge pixels of a mask of this grid and lists them as the
    // target's outline (the target may be another region).
    void RebuildContour(uint8_t* gridMask, MCRegion* target, const MCRegionRect& rect) const;
    void NormalizeRect(MCRegionRect& rect) const;
    void CloseOutline();
    // Appends one point to the outline (the polygon and free-hand tools collect their vertices so).
    void AppendOutlinePoint(const QPoint& p);
    void ConnectOutlinePoints(int32_t first, int32_t second);

    void Invert();
    void Deselect();

    // History.
    void PushSnapshot();
    void TruncateRedoSnapshots();
    bool UndoSelection();
    bool RedoSelection();
    void DropLastSnapshot();
    void ClearHistory();

    // Shapes by selection mode: new (Set), add, intersect, subtract.
    void SetFromRegion(MCRegion* other);
    bool IntersectRegion(MCRegion* other);
    bool SubtractRegion(MCRegion* other);
    void SetPolygon(int32_t count, QPoint* pts);
    void AddPolygon(int32_t count, QPoint* pts);
    bool IntersectPolygon(int32_t count, QPoint* pts);
    bool SubtractPolygon(int32_t count, QPoint* pts);
    void SetRectangle(MCRegionRect& rect);
    void AddRectangle(MCRegionRect& rect);
    bool IntersectRectangle(MCRegionRect& rect);
    bool SubtractRectangle(MCRegionRect& rect);
    void SetCircle(int32_t cx, int32_t cy, int32_t r);
    void AddCircle(int32_t cx, int32_t cy, int32_t r);
    bool IntersectCircle(int32_t cx, int32_t cy, int32_t r);
    bool SubtractCircle(int32_t cx, int32_t cy, int32_t r);
    void SetEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    void AddEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    bool IntersectEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    bool SubtractEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    void SetWandArea(const uint8_t* candidates, int32_t x, int32_t y);
    void AddWandArea(const uint8_t* candidates, int32_t x, int32_t y);
    bool IntersectWandArea(const uint8_t* candidates, int32_t x, int32_t y);
    bool SubtractWandArea(const uint8_t* candidates, int32_t x, int32_t y);
    void SetMaskArea(const uint8_t* areaMask);
    void AddMaskArea(const uint8_t* areaMask);
    bool IntersectMaskArea(const uint8_t* areaMask);
    bool SubtractMaskArea(const uint8_t* areaMask);

    // Combine a shape mask into a destination mask (both of this grid) within
    // the rectangle; both first have their edge values turned inside.
    void UnionMask(uint8_t* dest, uint8_t* shape, const MCRegionRect& rect) const;
    void SubtractMask(uint8_t* dest, uint8_t* shape, const MCRegionRect& rect) const;
    void IntersectMask(uint8_t* dest, uint8_t* shape, const MCRegionRect& rect) const;

    // Fills over a grid of this region's width and height.
    void FillConnectedArea(uint8_t* grid, int32_t x, int32_t y) const;
    bool CastWandRays(uint8_t* grid, int32_t x, int32_t y) const;
    void WalkWandRay(uint8_t* grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    void FillPolygonInterior(uint8_t* grid) const;   // within the region's box
    bool CastOutsideRays(uint8_t* grid, int32_t x, int32_t y) const;
    void WalkOutsideRay(uint8_t* grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;

    // Modifications.
    bool GrowOnePixel(uint8_t* gridMask, MCRegion* target, const MCRegionRect& rect) const;
    void Feather(int32_t n);
    void Expand(int32_t n);
    void Contract(int32_t n);
    void TraceContour(int32_t n);
    void AddInterior();
    MCRegion* NextComponent(MCRegion* previous);

    MCRegionRect WholeGrid() const { return {0, 0, width - 1, height - 1}; }
    std::size_t GridBytes() const
    {
        return (width > 0 && height > 0)
                   ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                   : 0;
    }

private:
    class PointBuffer;
    struct Shape;
    enum class Mode { New, Add, Intersect, Subtract };

    void FreePoints();
    void FreeMask();
    bool SetPoints(const QPoint* pts, std::size_t count);
    bool SetPoints(const std::vector<QPoint>& pts) { return SetPoints(pts.data(), pts.size()); }
    void AdoptPoints(PointBuffer& pts);
    void TakeOver(const MCRegion* snap);
    void AppendSnapshot(MCRegion* snap);
    void ClearForNew();
    void FinishBoundsAndPush();

    bool BuildRectangle(Shape& s, MCRegionRect& rect) const;
    bool BuildCircle(Shape& s, int32_t cx, int32_t cy, int32_t r) const;
    bool BuildEllipse(Shape& s, int32_t cx, int32_t cy, int32_t rx, int32_t ry, double a,
                      double b) const;
    bool BuildPolygon(Shape& s, int32_t count, QPoint* pts, bool wantOutline) const;
    bool BuildWand(Shape& s, const uint8_t* candidates, int32_t x, int32_t y) const;
    bool BuildMaskArea(Shape& s, const uint8_t* areaMask) const;
    void ApplyNew(Shape& s);
    void ApplyAdd(Shape& s, bool built);
    bool ApplyCut(Shape& s, bool built, Mode mode);
    bool CanCut() const;
    void CollectEdgePixels(const uint8_t* gridMask, const MCRegionRect& box,
                           PointBuffer& out) const;

    // A history entry: mask and outline packed (see region.cpp), the fields as they stand.
    struct Packed;
    MCRegion* HistoryEntry() const;
    bool Unpack(const Packed& packed);

    // Temporary regions built by the modifications keep no history.
    bool m_recordHistory = true;
    std::unique_ptr<Packed> m_packed;   // history entries only
};
