// Coordinates, zoom, scrolling, drag buffers, timers and the frame scroll bar of the image view.
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "view/varlodicomview.h"

namespace {
// Added to or taken from the zoom by each zoom command and each wheel step, so 1.0 goes to 1.2 or
// 0.8. The step is a fixed amount, not a factor, and so weighs more at small zooms.
constexpr double kZoomStep = 0.2;

// Adds one half and drops the fraction (toward zero), kept in int range.
int RoundHalf(double v)
{
    // The limits come before the cast because converting a double outside int range is undefined.
    // The first test is written as a negated less-than so that NaN, which fails every comparison,
    // also ends up at the upper limit.
    constexpr double kLimit = 1.0e9;
    if (!(v < kLimit)) v = kLimit;
    if (v < -kLimit) v = -kLimit;
    return static_cast<int>(v + 0.5);
}

double ClampCommandZoom(double z)
{
    // Applied to zooms from the step commands, the wheel and the rubber band. The fit commands and
    // SetZoom bypass it and pass through SanitizeTileZoom alone.
    return std::clamp(z, CVarloDICOMView::kMinCommandZoom, CVarloDICOMView::kMaxCommandZoom);
}

// What the wheel does for the current tool: 1 zoom at the cursor, 2 step frames, else nothing.
int WheelAction()
{
    // Until the user options exist the wheel steps through frames.
    if (!g_pUserOptions) return 2;
    switch (AppShell().m_nCurrentTool) {
    case 1: return g_pUserOptions->m_nMiddleScroll1;
    case 2: return g_pUserOptions->m_nMiddleScroll2;
    case 21: return g_pUserOptions->m_nMiddleScroll3;
    default: return g_pUserOptions->m_nMiddleScroll;
    }
}

// trunc(extent x 1000 / size) / 1000.
double Truncated3(int64_t extent, uint32_t size)
{
    // The product is taken in 64 bits and the division is an integer one, so the result is cut,
    // not rounded: 508 over 512 gives 508000 / 512 = 992, thus 0.992. The size must not be zero;
    // the fit methods test for that first.
    return static_cast<double>(extent * 1000 / static_cast<int64_t>(size)) / 1000.0;
}
}  // namespace

// ---- coordinates ------------------------------------------------------------------------

void CVarloDICOMView::ClientToImage(int n, QPoint& point)
{
    // Without a document or tile the point is left as it came, still in client coordinates, and
    // the caller is not told. ClientToImageClamped reports that case through its result.
    MCTile* tile = GetDocument() ? GetTile(GetCurrentLayoutIndex(), n) : nullptr;
    if (!tile) return;
    const double z = SanitizeTileZoom(tile->GetZoom());
    // The distance from the drawn picture's edge is divided by the zoom, rounded, and added to the
    // first image column shown. With m_rcDest.left 10, m_rcSource.left 100 and zoom 2, client x 31
    // gives 21 / 2 + 0.5 = 11, thus column 111.
    point.setX(static_cast<int>((point.x() - tile->m_rcDest.left) / z + 0.5) + tile->m_rcSource.left);
    point.setY(static_cast<int>((point.y() - tile->m_rcDest.top) / z + 0.5) + tile->m_rcSource.top);
}

bool CVarloDICOMView::ClientToImageClamped(int n, QPoint& point)
{
    ClientToImage(n, point);
    point.setX(std::max(0, point.x()));
    point.setY(std::max(0, point.y()));
    MCTile* tile = GetDocument() ? GetTile(GetCurrentLayoutIndex(), n) : nullptr;
    if (!tile) return false;
    // The last valid index is the size less one. For an image of width or height 0 that would be
    // -1, which is why the lower bound is applied once more afterwards.
    point.setX(std::min(point.x(), static_cast<int>(tile->m_nImageWidth) - 1));
    point.setY(std::min(point.y(), static_cast<int>(tile->m_nImageHeight) - 1));
    point.setX(std::max(0, point.x()));
    point.setY(std::max(0, point.y()));
    return true;
}

void CVarloDICOMView::ImageToClient(int n, int& x, int& y)
{
    MCTile* tile = GetDocument() ? GetTile(GetCurrentLayoutIndex(), n) : nullptr;
    if (!tile) return;
    const double z = SanitizeTileZoom(tile->GetZoom());
    // Inverse of ClientToImage without any clamping, so points outside the visible part give
    // positions outside the drawn picture. Rounding makes the round trip inexact: with the same
    // example, column 111 gives 11 x 2 + 10 = 32, though it came from 31.
    x = RoundHalf((x - tile->m_rcSource.left) * z) + tile->m_rcDest.left;
    y = RoundHalf((y - tile->m_rcSource.top) * z) + tile->m_rcDest.top;
}

void CVarloDICOMView::ImageRectToClient(int n, MCRect& rect)
{
    ImageToClient(n, rect.left, rect.top);
    ImageToClient(n, rect.right, rect.bottom);
}

bool CVarloDICOMView::ClientRectToImage(int n, MCRect& rect)
{
    // The corners are put in order before the tile is looked up, so the caller's rectangle is
    // normalised even when the result is false.
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
    if (!GetDocument() || !GetTile(GetCurrentLayoutIndex(), n)) return false;
    QPoint a(rect.left, rect.top), b(rect.right, rect.bottom);
    // Each corner is clamped by itself. A rectangle that lies wholly beside the image therefore
    // shrinks to a line or point on its border, and the result is still true.
    ClientToImageClamped(n, a);
    ClientToImageClamped(n, b);
    rect.Set(a.x(), a.y(), b.x(), b.y());
    return true;
}

bool CVarloDICOMView::GetCursorImagePos(QPoint& imagePos)
{
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    const int n = TileFromPoint(cursor);
    // The output is not touched when the cursor is over no tile.
    if (n < 0) return false;
    imagePos = cursor;
    return ClientToImageClamped(n, imagePos);
}

bool CVarloDICOMView::ClipLineToImage(QPoint& start, QPoint& end)
{
    // Moves the end point alone, back along the line, until it lies inside the current frame's
    // image. The start point is taken as given and should lie inside the image: then each step
    // pulls the end toward it, and the y steps cannot push x out of range again.
    MCEditableFrame* frame = GetCurrentFrame();
    MCImage* image = frame ? frame->GetImage() : nullptr;
    if (!image) return false;
    const double W = image->GetWidth(), H = image->GetHeight();
    const double x0 = start.x(), y0 = start.y();
    double x1 = end.x(), y1 = end.y();
    // Each step works on the end point as the previous one left it; a vertical or horizontal
    // line has nothing to interpolate.
    if (x1 < 0) {
        // Finds y where the line crosses column 0. From (10,10) to (-10,30) the slope is -1, so y
        // becomes 10 + 10 = 20 and the end moves to (0,20).
        if (x1 != x0) y1 = static_cast<int>(y0 - (y1 - y0) / (x1 - x0) * x0);
        x1 = 0;
    }
    if (x1 > W - 1) {
        if (x1 != x0) y1 = static_cast<int>((y1 - y0) / (x1 - x0) * (W - 1 - x0) + y0);
        x1 = W - 1;
    }
    if (y1 < 0) {
        if (y1 != y0) x1 = static_cast<int>(x0 - (x1 - x0) / (y1 - y0) * y0);
        y1 = 0;
    }
    if (y1 > H - 1) {
        if (y1 != y0) x1 = static_cast<int>((x1 - x0) / (y1 - y0) * (H - 1 - y0) + x0);
        y1 = H - 1;
    }
    end = QPoint(static_cast<int>(x1), static_cast<int>(y1));
    return true;
}

void CVarloDICOMView::CenterOnImagePoint(const QPoint& imagePos)
{
    MCTile* tile = GetTile(GetCurrentLayoutIndex(), GetCurrentTile());
    if (!tile) return;
    // The shift is measured from the middle of the image, not from the part now shown, so the
    // point lands in the centre when m_rcSource is centred on the image at the time of the call.
    // For a width of 512 and column 300 the shift is 256 - 300 = -44, which moves the source 44
    // columns to the right. ScrollTile stops it at the image border.
    ScrollCurrentTile(static_cast<int>(tile->m_nImageWidth / 2) - imagePos.x(),
                      static_cast<int>(tile->m_nImageHeight / 2) - imagePos.y());
}

// ---- sizes and zoom ---------------------------------------------------------------------

void CVarloDICOMView::GetTileSize(int n, MCRect& rect)
{
    MCTile* tile = GetDocument() ? GetTile(GetCurrentLayoutIndex(), n) : nullptr;
    if (!tile) return;
    rect.Set(0, 0, tile->m_rcTile.Width(), tile->m_rcTile.Height());
}

void CVarloDICOMView::GetTileImageSize(int n, MCRect& rect)
{
    MCTile* tile = GetDocument() ? GetTile(GetCurrentLayoutIndex(), n) : nullptr;
    if (!tile) return;
    const double z = tile->GetZoom();
    rect.Set(0, 0, RoundHalf(tile->m_nImageWidth * z), RoundHalf(tile->m_nImageHeight * z));
}

double CVarloDICOMView::GetTileZoom(int l, int n) const
{
    MCTile* tile = GetTile(l, n);
    return tile ? tile->GetZoom() : 1.0;
}

double CVarloDICOMView::GetZoom() const
{
    auto* self = const_cast<CVarloDICOMView*>(this);
    if (!self->GetDocument()) return 1.0;
    // A negative current tile index, meaning none is chosen, falls back to the first tile.
    // GetTileZoom gives 1.0 if that one is missing too.
    return GetTileZoom(GetCurrentLayoutIndex(), std::max(0, self->GetCurrentTile()));
}

void CVarloDICOMView::ShowZoomValue(double zoom)
{
    // The frame shell hears of the zoom in document mode alone, while the signal goes out in every
    // view mode.
    if (m_nViewMode == kModeDocument) {
        if (IVLFrameShell* main = VLFrameShell()) main->ShowZoom(zoom);
    }
    emit zoomShown(zoom);
}

void CVarloDICOMView::SetTileZoom(int l, int n, double zoom, bool redraw)
{
    MCTile* tile = GetTile(l, n);
    if (!tile) return;
    zoom = SanitizeTileZoom(zoom);
    // A zoom set from anywhere else than the policy code cancels the policy zoom. Code that
    // applies a policy has to raise m_bApplyingPolicy around its calls, or it would clear its own
    // mark here.
    if (!m_bApplyingPolicy) m_bPolicyZoom = false;
    tile->m_dZoomX = tile->m_dZoomY = zoom;
    tile->SetZoom(zoom, zoom);
    // Reports the current tile's zoom, which need not be the tile just changed, so the display
    // does not jump while a loop sets all tiles.
    ShowZoomValue(GetZoom());
    if (m_nLayoutSet == 0) UpdateRulers();
    if (redraw) Redraw(false);
}

void CVarloDICOMView::SetZoom(double zoom, bool redraw)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const int l = GetCurrentLayoutIndex();
    if (doc->m_bZoomToAll) {
        for (int i = 0; i < GetTileCount(l); ++i) SetTileZoom(l, i, zoom, true);
    } else {
        SetTileZoom(l, GetCurrentTile(), zoom, true);
    }
    if (redraw) Redraw(false);
}

double CVarloDICOMView::GetFitZoom(int l, int n) const
{
    MCTile* tile = GetTile(l, n);
    if (!tile || tile->m_nImageWidth == 0 || tile->m_nImageHeight == 0) return 1.0;
    // Four pixels of the tile are kept free in each direction, and the smaller ratio wins so that
    // the whole image fits. A 516 x 404 tile with a 512 x 512 image gives 1.0 and 0.781, so the
    // result is 0.781.
    const double zx = Truncated3(int64_t{tile->m_rcTile.Width()} - 4, tile->m_nImageWidth);
    const double zy = Truncated3(int64_t{tile->m_rcTile.Height()} - 4, tile->m_nImageHeight);
    return std::min(zx, zy);
}

double CVarloDICOMView::GetFitWidthZoom(int l, int n) const
{
    MCTile* tile = GetTile(l, n);
    if (!tile || tile->m_nImageWidth == 0 || tile->m_nImageHeight == 0) return 1.0;
    // Also serves as the scroll threshold: ScrollTile and GetTileScrollPos treat the tile as wider
    // than its room once its zoom exceeds this value. A tile 255 wide with an image 512 wide gives
    // 256 / 512 = 0.5.
    return Truncated3(int64_t{tile->m_rcTile.Width()} + 1, tile->m_nImageWidth);
}

double CVarloDICOMView::GetFitHeightZoom(int l, int n) const
{
    MCTile* tile = GetTile(l, n);
    if (!tile || tile->m_nImageWidth == 0 || tile->m_nImageHeight == 0) return 1.0;
    return Truncated3(int64_t{tile->m_rcTile.Height()} + 1, tile->m_nImageHeight);
}

void CVarloDICOMView::EnlargeToFit()
{
    const int l = GetCurrentLayoutIndex(), n = GetCurrentTile();
    const double fit = GetFitZoom(l, n);
    // The test is on the fit zoom, not on the zoom now in use: it acts when the image at actual
    // size is smaller than the tile. ShrinkToFit covers the opposite case, and a fit of exactly
    // 1.0 changes nothing in either.
    if (GetTile(l, n) && fit > 1.0) SetTileZoom(l, n, fit, true);
}

void CVarloDICOMView::ShrinkToFit()
{
    const int l = GetCurrentLayoutIndex(), n = GetCurrentTile();
    const double fit = GetFitZoom(l, n);
    if (GetTile(l, n) && fit < 1.0) SetTileZoom(l, n, fit, true);
}

template <typename F>
void CVarloDICOMView::ForZoomTiles(F&& f)
{
    // Runs f on each tile of the layout when the document zooms all tiles together, otherwise on
    // the current one. The current index is not checked here, so f must accept one without a tile,
    // as SetTileZoom does by returning.
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const int l = GetCurrentLayoutIndex();
    if (doc->m_bZoomToAll) {
        for (int i = 0; i < GetTileCount(l); ++i) f(l, i);
    } else {
        f(l, GetCurrentTile());
    }
}

void CVarloDICOMView::OnZoomActualSize()
{
    ForZoomTiles([this](int l, int n) { SetTileZoom(l, n, 1.0, true); });
}

void CVarloDICOMView::OnZoomIn()
{
    // Worked out once, before the loop, from the current tile. All tiles thus get the same zoom;
    // reading it inside the loop would add a further step for tiles handled after the current one.
    const double z = ClampCommandZoom(GetTileZoom(GetCurrentLayoutIndex(), GetCurrentTile()) + kZoomStep);
    ForZoomTiles([this, z](int l, int n) { SetTileZoom(l, n, z, true); });
}

void CVarloDICOMView::OnZoomOut()
{
    const double z = ClampCommandZoom(GetTileZoom(GetCurrentLayoutIndex(), GetCurrentTile()) - kZoomStep);
    ForZoomTiles([this, z](int l, int n) { SetTileZoom(l, n, z, true); });
}

void CVarloDICOMView::OnFitOnScreen()
{
    // Unlike the step commands, the zoom is found for each tile separately, since image and tile
    // sizes can differ.
    ForZoomTiles([this](int l, int n) { SetTileZoom(l, n, GetFitZoom(l, n), true); });
}

void CVarloDICOMView::OnFitWidth()
{
    ForZoomTiles([this](int l, int n) { SetTileZoom(l, n, GetFitWidthZoom(l, n), true); });
}

void CVarloDICOMView::OnFitHeight()
{
    ForZoomTiles([this](int l, int n) { SetTileZoom(l, n, GetFitHeightZoom(l, n), true); });
}

void CVarloDICOMView::ZoomToRubberBand()
{
    if (!GetDocument()) return;
    const int l = GetCurrentLayoutIndex();
    // In the two localizer modes the tile is the one under the cursor, which need not be the
    // current tile.
    const int n = m_nViewMode == kModeLocalizer1 || m_nViewMode == kModeLocalizer3
                      ? TileFromPoint(mapFromGlobal(QCursor::pos()))
                      : GetCurrentTile();
    MCTile* tile = GetTile(l, n);
    if (!tile) return;
    const int a = m_rcRubberBand.left, b = m_rcRubberBand.top, c = m_rcRubberBand.right, d = m_rcRubberBand.bottom;
    // A band without width or height would divide by zero below. The redraw removes what was drawn
    // of it.
    if (a == c || b == d) {
        Redraw(false);
        return;
    }
    QPoint centre(static_cast<int>((c - a) * 0.5 + a), static_cast<int>((d - b) * 0.5 + b));
    // HitTestTile counts from one here, so 0 becomes -1 and means that no tile was hit.
    const int t = HitTestTile(centre) - 1;
    // Has to happen before the zoom is changed, because the conversion uses the zoom and
    // rectangles under which the band was drawn.
    if (t >= 0) ClientToImageClamped(t, centre);
    // The band is enlarged until its tighter side fills the tile, on top of the present zoom. A
    // 100 x 100 band in a 400 x 300 tile at zoom 1.5 gives min(4, 3) x 1.5 = 4.5.
    const double o = std::min(static_cast<double>(tile->m_rcTile.Width()) / (c - a),
                              static_cast<double>(tile->m_rcTile.Height()) / (d - b)) *
                     tile->GetZoom();
    // Two decimals, rounded down: the value less 0.005 printed with two decimals and read back.
    double zoom = 1.0;
    char text[64];
    // The bounds keep the printed number well within the 64 characters, and a result that is not
    // finite becomes 1.0. As an example, 3.337 less 0.005 is 3.332, which is printed and read back
    // as 3.33.
    const double shifted = std::isfinite(o) ? std::clamp(o - 0.005, -1.0e6, 1.0e6) : 1.0;
    if (auto r = std::to_chars(text, text + sizeof text, shifted, std::chars_format::fixed, 2); r.ec == std::errc{})
        std::from_chars(text, r.ptr, zoom);
    zoom = ClampCommandZoom(static_cast<double>(static_cast<float>(zoom)));
    SetTileZoom(l, n, zoom, false);
    if (t >= 0)
        CenterOnImagePoint(centre);
    else
        Redraw(false);
}

// ---- scrolling --------------------------------------------------------------------------

void CVarloDICOMView::GetTileScrollPos(int l, int n, QPoint& pos)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    pos = QPoint(0, 0);
    MCTile* tile = GetTile(l, n);
    if (!tile || doc->m_ImageSet.GetFrameCount() == 0) return;
    const double z = tile->GetZoom();
    // An axis on which the image fits reports 0, whatever m_rcSource holds. A missing tile gives
    // (0,0), but without a document the caller's value stays.
    if (GetFitWidthZoom(l, n) < z) pos.setX(tile->m_rcSource.left);
    if (GetFitHeightZoom(l, n) < z) pos.setY(tile->m_rcSource.top);
}

void CVarloDICOMView::ScrollTile(int l, int n, int dx, int dy)
{
    CVarloDICOMDoc* doc = GetDocument();
    MCTile* tile = GetTile(l, n);
    if (!doc || !doc->GetCurrentImage() || !tile) return;
    const double fw = GetFitWidthZoom(l, n), fh = GetFitHeightZoom(l, n), z = GetTileZoom(l, n);
    // Nothing moves when the image fits on both axes, and then neither rulers nor picture are
    // updated.
    if (!(fw < z) && !(fh < z)) return;
    MCRect& s = tile->m_rcSource;
    if (fw < z) {
        const int W = static_cast<int>(tile->m_nImageWidth);
        // A positive dx moves the source to the left, so the picture moves right. The shift is cut
        // at the image border: with width 512 and source 100 to 356, dx 150 becomes 100 and dx
        // -200 becomes -156. Both edges move by the same amount, so the source keeps its width.
        int m = dx;
        if (s.left - m < 0) m = s.left;
        if (s.right - m > W) m = s.right - W;
        s.left -= m;
        s.right -= m;
    }
    if (fh < z) {
        const int H = static_cast<int>(tile->m_nImageHeight);
        int m = dy;
        if (s.top - m < 0) m = s.top;
        if (s.bottom - m > H) m = s.bottom - H;
        s.top -= m;
        s.bottom -= m;
    }
    UpdateRulers();
    Redraw(false);
}

void CVarloDICOMView::ScrollCurrentTile(int dx, int dy)
{
    if (!GetDocument()) return;
    ScrollTile(GetCurrentLayoutIndex(), GetCurrentTile(), dx, dy);
}

// ---- drag buffers -----------------------------------------------------------------------

void CVarloDICOMView::CreateBackBuffer()
{
    DeleteBackBuffer();
    // At least one pixel each way, because a QImage with a zero side is null and could not be
    // painted on.
    m_bmpWork = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    if (!m_bmpWork.isNull()) m_bmpWork.fill(m_clrBackground);
}

void CVarloDICOMView::DeleteBackBuffer()
{
    m_bmpWork = QImage();
    m_bPresentWork = false;
}

void CVarloDICOMView::CreateDragBuffers()
{
    DeleteDragBuffers();
    // m_bmpSaved stays the untouched picture, and m_bmpWork is the copy that drag steps paint on.
    // Each step can then restore the background from the saved one without rendering the view
    // again.
    m_bmpSaved = RenderToImage();
    // With Shift or Ctrl held a selection shape changes the selection: keep its outline in view.
    const Hooks& hooks = RegisteredHooks();
    if (AppShell().m_bShowSelections && hooks.selectionOutlines && !m_bmpSaved.isNull() &&
        (QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        QPainter p(&m_bmpSaved);
        hooks.selectionOutlines(*this, p, m_nDashPhase);
    }
    m_bmpWork = m_bmpSaved.copy();
    repaint();
}

void CVarloDICOMView::CreateAnnotationDragBuffers()
{
    if (!GetDocument()) return;
    DeleteDragBuffers();
    m_bmpSaved = RenderToImage();   // painted without annotations while one is moved
    m_bmpWork = m_bmpSaved.copy();
    if (!m_bmpWork.isNull()) {
        QPainter p(&m_bmpWork);
        DrawAnnotationsInto(p);
    }
    PresentWorkBuffer();
}

void CVarloDICOMView::DeleteDragBuffers()
{
    m_bmpWork = QImage();
    m_bmpSaved = QImage();
    m_bPresentWork = false;
}

void CVarloDICOMView::PresentWorkBuffer()
{
    if (m_bmpWork.isNull()) return;
    // Stays set until the buffers are deleted. repaint() paints at once instead of queueing, so
    // the picture keeps up with the drag.
    m_bPresentWork = true;
    repaint();
}

void CVarloDICOMView::StartRubberBandTimer()
{
    // Every 50 ms one dash step; the twelve phases in OnTimer make a full cycle of 600 ms.
    m_rubberBandTimer.start(50, this);
}

void CVarloDICOMView::KillRubberBandTimer()
{
    m_rubberBandTimer.stop();
}

void CVarloDICOMView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_rubberBandTimer.timerId()) {
        OnTimer(kTimerRubberBand);
        return;
    }
    MCView::timerEvent(event);
}

void CVarloDICOMView::OnTimer(int id)
{
    // Animation rests while the view is hidden and during a zoom or level drag.
    if (!isVisible() || m_bDynamicZoomDrag || m_bLevelWindowDrag) return;
    if (id == vlshell::kTimerSelectionAnimation) {
        if (m_bSelectionAnimated && AppShell().m_bShowSelections && RegisteredHooks().selectionOutlines) {
            m_nDashPhase = m_nDashPhase >= 11 ? 0 : m_nDashPhase + 1;
            // Only the outline changed: paintEvent draws it with the new phase over the cached
            // picture. Without a cache or an outline rectangle the whole view is painted.
            if (!m_bPaintCacheValid || m_rcOutline.isEmpty() || m_rcOutline.contains(rect())) {
                update();
            } else {
                m_bOutlineTick = true;
                update(m_rcOutline);
            }
        }
    } else if (id == kTimerRubberBand) {
        // A tick that arrives after the drag buffers were deleted has nothing to draw on.
        if (m_bmpWork.isNull()) return;
        m_nDashPhase = m_nDashPhase + 1 >= 12 ? 0 : m_nDashPhase + 1;
        {
            // The inner block ends the painter before PresentWorkBuffer paints the image on
            // screen. The saved picture goes in first to wipe the band at its former place and
            // phase.
            QPainter p(&m_bmpWork);
            if (!m_bmpSaved.isNull()) p.drawImage(0, 0, m_bmpSaved);
            DrawRubberBand(p, m_rcRubberBand, m_nDashPhase);
        }
        PresentWorkBuffer();
    }
}

// ---- frame scroll bar -------------------------------------------------------------------

void CVarloDICOMView::UpdateScrollBar()
{
    // While OnVScroll handles a thumb move, the bar belongs to that code and is left alone here.
    if (m_bScrollTracking || !m_pFrameScrollBar) return;
    CVarloDICOMDoc* doc = GetDocument();
    const int n = doc ? static_cast<int>(doc->m_ImageSet.GetFrameCount()) : 0;
    const bool show = m_nViewMode == kModeDocument && doc && m_nLayoutSet == 1 && n > 0;
    m_bInScrollBarUpdate = true;
    if (show) {
        // The range goes first, because QScrollBar cuts a value to the range in force at that
        // moment.
        m_pFrameScrollBar->setRange(0, n - 1);
        m_pFrameScrollBar->setValue(doc->GetCurrentFrameIndex());
    } else {
        m_pFrameScrollBar->setRange(0, 0);
    }
    m_bInScrollBarUpdate = false;
    // A range of 0 to 0 hides the bar (as the system's scroll bar does), which changes the client area.
    const bool visible = show && n > 1;
    // isHidden() tells the bar's own setting, whereas isVisible() would also be false while a
    // parent is hidden. Layout is redone just when the setting changes.
    if (visible != !m_pFrameScrollBar->isHidden()) {
        m_pFrameScrollBar->setVisible(visible);
        PlaceFrameScrollBar();
        RecalcLayout(true);
    }
}

void CVarloDICOMView::OnVScroll(int code, int thumbPos)
{
    // Any scroll request ends a crop or drag in progress and gives the mouse back, even if the
    // code then turns out to be invalid or there is no document.
    m_bCropShown = false;
    m_nCropHandle = 0;
    m_nCropTile = -1;
    DeleteDragBuffers();
    if (QWidget::mouseGrabber() == this) releaseMouse();
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || code < 0 || code > 8) return;
    const int last = static_cast<int>(doc->m_ImageSet.GetFrameCount()) - 1;
    switch (code) {
    case 0: SendCommandToParent(vlshell::kCmdPreviousFrame); break;
    case 1: SendCommandToParent(vlshell::kCmdNextFrame); break;
    case 6: SendCommandToParent(vlshell::kCmdFirstFrame); break;
    case 7: SendCommandToParent(vlshell::kCmdLastFrame); break;
    case 2: doc->GoToFrame(std::max(doc->GetCurrentFrameIndex() - 4, 0)); break;
    case 3:
        // Four frames forward, stopped at the last: from index 8 of ten frames, 12 becomes 9. The
        // outer max covers an empty set, where last is -1.
        doc->GoToFrame(std::max(0, std::min(doc->GetCurrentFrameIndex() + 4, last)));
        doc->OnCurrentFrameChanged();
        break;
    case 4:
    case 5:
        // Keeps UpdateScrollBar from changing the bar should the frame change lead back to it.
        m_bScrollTracking = true;
        // std::clamp needs its lower bound not above the upper one, hence the max for an empty
        // set, where last is -1.
        doc->GoToFrame(std::clamp(thumbPos, 0, std::max(0, last)));
        m_bInScrollBarUpdate = true;
        m_pFrameScrollBar->setValue(thumbPos);
        m_bInScrollBarUpdate = false;
        m_bScrollTracking = false;
        break;
    default: break;
    }
}

// ---- mouse wheel ------------------------------------------------------------------------

void CVarloDICOMView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    const CVarloDICOMDoc* doc = GetDocument();
    const int action = WheelAction();
    if (!doc || delta == 0 || (action != 1 && action != 2)) {
        // An ignored wheel event is passed on by Qt to the parent widget. That covers purely
        // sideways wheel movement, whose y delta is 0, and settings without a wheel action.
        event->ignore();
        return;
    }
    OnMouseWheelDelta(delta, event->position().toPoint());
    event->accept();
}

void CVarloDICOMView::OnMouseWheelDelta(int delta, const QPoint& client)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || delta == 0) return;
    const int action = WheelAction();
    if (action == 1) {
        const int under = TileFromPoint(client);
        if (under < 0) return;
        QPoint imagePos = client;
        // The image point is taken while the old zoom still holds; after SetTileZoom the same
        // client position would mean another pixel.
        ClientToImageClamped(under, imagePos);
        const int l = GetCurrentLayoutIndex(), n = GetCurrentTile();
        // A positive delta zooms out and a negative one zooms in. Just the sign counts, so a delta
        // of 240 is one step like 120.
        const double z = ClampCommandZoom(GetTileZoom(l, n) + (delta > 0 ? -kZoomStep : kZoomStep));
        SetTileZoom(l, n, z, true);
        CenterOnImagePoint(imagePos);
    } else if (action == 2) {
        if (doc->m_ImageSet.GetFrameCount() > 0)
            SendCommandToParent(delta > 0 ? vlshell::kCmdPreviousFrame : vlshell::kCmdNextFrame);
    }
}
