/*
 * Divides a layout rectangle into tiles and works out, for each placed tile, which part of its
 * image is shown and where on the client area it lands. ArrangeTiles sets a tile's rectangle,
 * picks one zoom for both axes and passes it through SetZoom and SetZoomAspect to Place, which
 * fills the source and destination rectangles. The drawing getters then read those rectangles and
 * the fit flags. Image sizes have to be set before arranging with fit, since a tile without an
 * image size gets zoom 1.
 */
#include "view/tilelayout.h"

#include <algorithm>
#include <cmath>

namespace {
// Adds one half and drops the fraction, kept inside a range no tile arithmetic overflows.
int32_t RoundHalf(double v)
{
    // Casting a double outside the int32_t range is undefined, and the sum of two values at this
    // limit still fits.
    constexpr double kLimit = 1.0e9;
    if (!(v < kLimit)) v = kLimit;   // also NaN
    if (v < -kLimit) v = -kLimit;
    return static_cast<int32_t>(v + 0.5);
}

// trunc(extent x 1000 / size) / 1000 in integers, as the fit zooms count it.
double TruncatedRatio(int64_t extent, uint32_t size)
{
    // The product is formed in 64 bits, and size must not be 0. An extent of 500 over 768 pixels
    // gives 500000 / 768 = 651, so 0.651.
    return static_cast<double>(extent * 1000 / static_cast<int64_t>(size)) / 1000.0;
}

// The cells of a grid that own a tile, in row-major order of their top-left cells.
template <typename F>
void ForEachTileCell(uint32_t rows, uint32_t columns, uint32_t size, F&& f)
{
    // Cells under the enlarged first tile are skipped. A 3 x 3 grid with size 2 yields (0,0),
    // (0,2), (1,2), (2,0), (2,1) and (2,2), six tiles. CreateTiles and ArrangeTiles both walk this
    // order, which keeps tile indexes and cells matched. A callback returning false ends the whole
    // walk.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            if ((r == 0 && c == 0) || c >= size || r >= size)
                if (!f(r, c)) return;
}
}  // namespace

double SanitizeTileZoom(double zoom)
{
    constexpr double kMaxTileZoom = 1.0e6;
    if (!(zoom >= kMinTileZoom)) return kMinTileZoom;   // also NaN
    if (zoom > kMaxTileZoom) return kMaxTileZoom;
    return zoom;
}

// Handles x and y with the same code through pointer pairs. gx and gy are the zoomed image size in
// client pixels, lx and ly the number of image pixels that would fill the tile at that zoom.
void MCTile::Place(double gx, double lx, double gy, double ly)
{
    const uint32_t dims[2] = {m_nImageWidth, m_nImageHeight};
    const double gs[2] = {gx, gy};
    const double ls[2] = {lx, ly};
    int32_t* tileLo[2] = {&m_rcTile.left, &m_rcTile.top};
    int32_t* tileHi[2] = {&m_rcTile.right, &m_rcTile.bottom};
    int32_t* dstLo[2] = {&m_rcDest.left, &m_rcDest.top};
    int32_t* dstHi[2] = {&m_rcDest.right, &m_rcDest.bottom};
    int32_t* srcLo[2] = {&m_rcSource.left, &m_rcSource.top};
    int32_t* srcHi[2] = {&m_rcSource.right, &m_rcSource.bottom};
    bool* fits[2] = {&m_bFitsX, &m_bFitsY};
    for (int a = 0; a < 2; ++a) {
        const int64_t size = dims[a];
        const int32_t lo = *tileLo[a];
        const int32_t extent = *tileHi[a] - lo;
        if (extent <= 0) {
            // A tile without area shows nothing; keep the whole image as its source.
            *dstLo[a] = lo;
            *dstHi[a] = *tileHi[a];
            *srcLo[a] = 0;
            *srcHi[a] = static_cast<int32_t>(size - 1);
            *fits[a] = false;
            continue;
        }
        const int32_t g = RoundHalf(gs[a]);
        // A smaller image is centred: 300 pixels in a tile from 10 to 410 land on 60 to 360. Its
        // source ends on the last pixel, while the cropped case below uses an exclusive end, and
        // the fit flag tells GetDrawSource which one applies.
        if (g < extent) {
            *dstLo[a] = lo + (extent - g) / 2;
            *dstHi[a] = *dstLo[a] + g;
            *srcLo[a] = 0;
            *srcHi[a] = static_cast<int32_t>(size - 1);
            *fits[a] = true;
        } else {
            *dstLo[a] = lo;
            *dstHi[a] = *tileHi[a];
            // The crop is taken from the middle: 400 of 1000 image pixels give 300 to 700.
            // Rounding can make l slightly larger than the image; the source then starts at 0 and
            // runs past the last pixel, which GetDrawSourceWithin cuts off.
            const int32_t l = RoundHalf(ls[a]);
            *srcLo[a] = size > l ? static_cast<int32_t>((size - l) >> 1) : 0;
            *srcHi[a] = *srcLo[a] + l;
            *fits[a] = false;
        }
    }
}

void MCTile::SetZoom(double zx, double zy)
{
    SetZoomAspect(zx, zy, 0.0, 0.0);   // no display size: square pixels
}

void MCTile::SetZoomAspect(double zx, double zy, double dw, double dh)
{
    // Returning here also protects the divisions by the image size below and the size - 1 in
    // Place.
    if (m_nImageWidth == 0 || m_nImageHeight == 0) {
        m_rcSource = m_rcTile;
        m_rcDest = m_rcTile;
        m_bFitsX = m_bFitsY = false;
        return;
    }
    zx = SanitizeTileZoom(zx);
    zy = SanitizeTileZoom(zy);
    // Display pixels per image pixel. With 256 pixels shown as 512 the factor is 2; at zoom 1.5
    // the image is 768 wide, and a 384 wide tile shows 384 / 3 = 128 image pixels.
    const double ax = dw > 0 && std::isfinite(dw) ? dw / m_nImageWidth : 1.0;
    const double ay = dh > 0 && std::isfinite(dh) ? dh / m_nImageHeight : 1.0;
    Place(m_nImageWidth * zx * ax, m_rcTile.Width() / (ax * zx), m_nImageHeight * zy * ay,
          m_rcTile.Height() / (ay * zy));
}

void MCTile::GetDrawSource(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const
{
    x = m_rcSource.left;
    y = m_rcSource.top;
    w = m_rcSource.Width() + (m_bFitsX ? 1 : 0);
    h = m_rcSource.Height() + (m_bFitsY ? 1 : 0);
}

void MCTile::GetDrawSourceWithin(int32_t width, int32_t height, int32_t& x, int32_t& y, int32_t& w, int32_t& h,
                                 int32_t& dw, int32_t& dh) const
{
    GetDrawSource(x, y, w, h);
    // The destination is scaled before w is overwritten, because the old w is the divisor. With x
    // = 100, w = 400 and a 300 wide bitmap, 200 pixels are kept and dw shrinks from 800 to 400. A
    // source starting beyond the bitmap ends with width 0.
    if (x + w > width && w > 0) {
        const int32_t keep = std::max(0, width - x);
        dw = static_cast<int32_t>(std::lround(static_cast<double>(dw) * keep / w));
        w = keep;
    }
    if (y + h > height && h > 0) {
        const int32_t keep = std::max(0, height - y);
        dh = static_cast<int32_t>(std::lround(static_cast<double>(dh) * keep / h));
        h = keep;
    }
}

void MCRect::ClampInto(const MCRect& r)
{
    // std::clamp requires its lower bound not to exceed the upper one, hence the max for an
    // inverted r.
    left = std::clamp(left, r.left, std::max(r.left, r.right));
    right = std::clamp(right, r.left, std::max(r.left, r.right));
    top = std::clamp(top, r.top, std::max(r.top, r.bottom));
    bottom = std::clamp(bottom, r.top, std::max(r.top, r.bottom));
}

void MCTileLayout::CreateTiles()
{
    m_Tiles.clear();
    if (m_nThreePane == 1) {
        for (int i = 0; i < 3; ++i) m_Tiles.push_back(std::make_unique<MCTile>());
    } else {
        ForEachTileCell(m_nRows, m_nColumns, m_nFirstTileSize, [this](uint32_t, uint32_t) {
            m_Tiles.push_back(std::make_unique<MCTile>());
            return true;
        });
    }
    // The new tiles have no image size yet, so this pass gives them rectangles and zoom 1. Fitting
    // an image takes SetImageSize and another ArrangeTiles(true).
    ArrangeTiles(true);
}

void MCTileLayout::ClearTiles()
{
    m_Tiles.clear();
    m_rcLayout = MCRect{};
    m_nFrameCount = 0;
    m_nThreePane = 0;
    m_nRows = m_nColumns = m_nFirstTileSize = 1;
}

// Changes the sizes only; zooms and rectangles stay as they were until the tiles are arranged or
// zoomed again.
void MCTileLayout::SetImageSize(uint32_t width, uint32_t height)
{
    for (auto& t : m_Tiles) {
        t->m_nImageWidth = width;
        t->m_nImageHeight = height;
    }
}

void MCTileLayout::ArrangeTiles(bool fit)
{
    const int32_t L = m_rcLayout.left, T = m_rcLayout.top, R = m_rcLayout.right, B = m_rcLayout.bottom;
    // Midlines of the three-pane arrangements, measured from the layout's own left and top
    // (the same as the half sizes for a layout at the origin).
    const int32_t w2 = L + (R - L - 4) / 2;
    // The panes keep 2 pixels on either side of a midline. For a layout from 0 to 804, w2 is 400,
    // the left pane spans 4 to 398 and the right one 402 to 800.
    const int32_t h2 = T + (B - T - 4) / 2;
    int placed = 0;
    auto place = [&](int i, int32_t l, int32_t t, int32_t r, int32_t b) {
        if (MCTile* tile = GetTile(i)) {
            tile->m_rcTile.Set(l, t, r, b);
            placed = std::max(placed, i + 1);
        }
    };

    if (m_nThreePane == 1) {
        place(0, L + 4, T + 4, w2 - 2, h2 - 2);
        place(1, w2 + 2, T + 4, R - 4, h2 - 2);
        place(2, L + 4, h2 + 2, R - 4, B - 4);
    } else {
        // On these early returns the tiles keep their previous rectangles and zooms. The check
        // also makes the unsigned casts below valid.
        if (m_nColumns == 0 || m_nRows == 0 || R - L <= 0 || B - T <= 0) return;
        const int32_t colW = static_cast<int32_t>(static_cast<uint32_t>(R - L) / m_nColumns);
        const int32_t rowH = static_cast<int32_t>(static_cast<uint32_t>(B - T) / m_nRows);
        if (colW == 0 || rowH == 0) return;
        // This grid and the next one own three tiles each, but the large tile gets half of the
        // layout here instead of two thirds.
        if (m_nRows == 3 && m_nColumns == 2 && m_nFirstTileSize == 2) {
            place(0, L + 4, T + 4, R - 4, h2 - 2);
            place(1, L + 4, h2 + 2, w2 - 2, B - 4);
            place(2, w2 + 2, h2 + 2, R - 4, B - 4);
        } else if (m_nRows == 2 && m_nColumns == 3 && m_nFirstTileSize == 2) {
            place(0, L + 4, T + 4, w2 - 2, B - 4);
            place(1, w2 + 2, T + 4, R - 4, h2 - 2);
            place(2, w2 + 2, h2 + 2, R - 4, B - 4);
        } else {
            int i = 0;
            const int32_t span = static_cast<int32_t>(m_nFirstTileSize);
            ForEachTileCell(m_nRows, m_nColumns, m_nFirstTileSize, [&](uint32_t r, uint32_t c) {
                // The grid fields are public and may have changed since CreateTiles, so the walk
                // stops when the tiles run out.
                if (i >= GetTileCount()) return false;
                const int32_t x0 = L + 2 + static_cast<int32_t>(c) * colW;
                const int32_t y0 = T + 2 + static_cast<int32_t>(r) * rowH;
                const bool first = r == 0 && c == 0;
                const int32_t cw = first ? span * colW : colW;
                const int32_t ch = first ? span * rowH : rowH;
                // Tiles starting in the last column or row run to the layout's edge and so take up
                // the remainder of the integer division.
                const int32_t right = c == m_nColumns - 1 ? R - 2 : x0 + cw;
                const int32_t bottom = r == m_nRows - 1 ? B - 2 : y0 + ch;
                place(i, x0 + 2, y0 + 2, right - 2, bottom - 2);
                ++i;
                return true;
            });
        }
    }

    for (int i = 0; i < placed; ++i) {
        MCTile* tile = GetTile(i);
        double zoom;
        if (!fit) {
            // Without fit the smaller of the two factors is kept and then stored for both axes.
            zoom = tile->GetZoom();
        } else if (tile->m_nImageWidth == 0 || tile->m_nImageHeight == 0) {
            zoom = 1.0;
        } else {
            const double zx = TruncatedRatio(int64_t{tile->m_rcTile.Width()} + 1, tile->m_nImageWidth);
            const double zy = TruncatedRatio(int64_t{tile->m_rcTile.Height()} + 1, tile->m_nImageHeight);
            // Fitting shrinks but never enlarges. A tile of width and height 511 with a 1024 x 768
            // image gives 0.5 and 0.666, so 0.5 is used.
            zoom = std::min({zx, zy, 1.0});
        }
        zoom = SanitizeTileZoom(zoom);
        tile->m_dZoomX = tile->m_dZoomY = zoom;
        // SetZoom assumes square pixels, so a display size given earlier through SetZoomAspect no
        // longer counts after arranging.
        tile->SetZoom(zoom, zoom);
    }
}

uint8_t MCTileLayoutSet::AddLayout()
{
    // Valid indexes stay within 0 to 126, so 255 cannot be mistaken for one.
    if (GetCount() >= kMaxLayouts) return 255;
    m_Layouts.push_back(std::make_unique<MCTileLayout>());
    return static_cast<uint8_t>(GetCount() - 1);
}

int MCTileLayoutSet::AddThreeLayouts()
{
    // A nearly full set takes fewer: starting from 126 layouts, one is added and 127 returned.
    for (int i = 0; i < 3; ++i) AddLayout();
    return GetCount();
}

void MCTileLayoutSet::DeleteLayouts()
{
    // The set owns its layouts, so pointers obtained from GetLayout or GetTile are invalid
    // afterwards.
    for (auto& l : m_Layouts) l->ClearTiles();
    m_Layouts.clear();
}
