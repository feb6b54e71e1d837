#pragma once
// Tiles of the image view: a tile shows one image at its own zoom, a layout divides the
// client rectangle into tiles (a grid whose first tile may span several cells, or one of
// three fixed three-tile arrangements), a layout set holds the layouts one of which is shown.
#include <cstdint>
#include <memory>
#include <vector>

// A rectangle with exclusive right and bottom edges, as the tile arithmetic counts them.
struct MCRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Bounds included on all four sides.
    bool ContainsInclusive(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    // Strictly inside.
    bool ContainsStrict(int32_t x, int32_t y) const { return x > left && x < right && y > top && y < bottom; }
    void Set(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    // Each edge moved into r (an inverted r counts as its left/top edge).
    void ClampInto(const MCRect& r);
    bool operator==(const MCRect&) const = default;
};

// Zoom factors below this are taken as this: a zero or negative zoom would divide by zero.
inline constexpr double kMinTileZoom = 0.01;
// A usable zoom: at least kMinTileZoom; NaN and infinities give kMinTileZoom and a large cap.
double SanitizeTileZoom(double zoom);

class MCTile {
public:
    // The smaller of the two factors.
    double GetZoom() const { return m_dZoomX < m_dZoomY ? m_dZoomX : m_dZoomY; }
    // Recomputes source and destination for the factors (the caller stores them first).
    void SetZoom(double zx, double zy);
    // The same for non-square pixels: the image counts as dw x dh pixels at zoom 1.
    void SetZoomAspect(double zx, double zy, double dw, double dh);
    // The part of the image to draw: (x, y, w, h) in image pixels. Where the whole image fits
    // (the source then ends on its last pixel) the width and height count that last pixel.
    void GetDrawSource(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;
    // The draw source cut to a bitmap of width x height; the destination size (dw, dh) is cut at
    // the same scale: a source running past the bitmap draws only the bitmap's part.
    void GetDrawSourceWithin(int32_t width, int32_t height, int32_t& x, int32_t& y, int32_t& w, int32_t& h,
                             int32_t& dw, int32_t& dh) const;

    double m_dZoomX = 1.0;
    double m_dZoomY = 1.0;
    MCRect m_rcTile;
    MCRect m_rcSource;   // image pixels
    MCRect m_rcDest;     // client pixels
    uint32_t m_nImageWidth = 0;
    uint32_t m_nImageHeight = 0;
    // Set by SetZoom: the whole width / height is shown (source right / bottom inclusive).
    bool m_bFitsX = false;
    bool m_bFitsY = false;

private:
    void Place(double gx, double lx, double gy, double ly);
};

class MCTileLayout {
public:
    MCTileLayout() = default;
    ~MCTileLayout() = default;
    MCTileLayout(const MCTileLayout&) = delete;
    MCTileLayout& operator=(const MCTileLayout&) = delete;

    // New tiles for rows, columns, first-tile size and the three-pane flag, arranged with fit.
    void CreateTiles();
    // Tile rectangles from the layout rectangle; every placed tile gets its zoom.
    void ArrangeTiles(bool fit);
    // No tiles; rectangle, frame count and three-pane flag 0, grid 1 x 1.
    void ClearTiles();

    int GetTileCount() const { return static_cast<int>(m_Tiles.size()); }
    MCTile* GetTile(int n) const
    {
        return n >= 0 && n < GetTileCount() ? m_Tiles[static_cast<size_t>(n)].get() : nullptr;
    }
    // Every tile takes the image size.
    void SetImageSize(uint32_t width, uint32_t height);

    MCRect m_rcLayout;
    uint32_t m_nRows = 1;
    uint32_t m_nColumns = 1;
    uint32_t m_nFirstTileSize = 1;
    int32_t m_nFirstFrame = 0;
    int32_t m_nFrameCount = 0;
    int32_t m_nSyncPosition = 0;
    int32_t m_nThreePane = 0;
    std::vector<std::unique_ptr<MCTile>> m_Tiles;
};

class MCTileLayoutSet {
public:
    static constexpr int kMaxLayouts = 127;

    MCTileLayoutSet() = default;
    ~MCTileLayoutSet() { DeleteLayouts(); }
    MCTileLayoutSet(const MCTileLayoutSet&) = delete;
    MCTileLayoutSet& operator=(const MCTileLayoutSet&) = delete;

    // Index of the new 1 x 1 layout without tiles; 255 when the set is full.
    uint8_t AddLayout();
    // Three new layouts; the number of layouts.
    int AddThreeLayouts();
    void DeleteLayouts();

    int GetCount() const { return static_cast<int>(m_Layouts.size()); }
    MCTileLayout* GetLayout(int n) const
    {
        return n >= 0 && n < GetCount() ? m_Layouts[static_cast<size_t>(n)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<MCTileLayout>> m_Layouts;
};
