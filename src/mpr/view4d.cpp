/*
 * Shows image series at one common frame position, either the current series alone or a grid with
 * series i in tile i, and applies the mouse tools and the playback to them. The series list and
 * the current index come from the frame, while the view's own document supplies the position. A
 * press starts a drag by setting a flag, and moves and the release follow that flag through the
 * tool's phases 0 (start), 1 (move) and 2 (end). Playback is paced by m_play, which calls back
 * into the methods at the end; it goes on only while the cine tool stays selected.
 */
#include "mpr/view4d.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/base/cineoptionsdlg.h"
#include "app/base/toolstate.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/render.h"
#include "imaging/mcimage.h"
#include "mpr/frame4d.h"
#include "ui/dialogids.h"
#include "view/toolcursors.h"

namespace {
constexpr int kPanTool = 1;
constexpr int kLevelWindowTool = 2;
constexpr int kDistanceTool = 14;
constexpr int kCineTool = 16;
constexpr int kZoomTool = 21;
constexpr double kZoomClickStep = 0.2;
constexpr double kDynamicZoomPerPixel = 0.02;

// Two nested one-pixel frames just outside a tile rectangle (grown by 2, then by 1).
void FrameTile(QPainter& p, const MCRect& r, const QColor& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the given width, hence the extra
    // -1. For a tile 100 wide at left 10 the frames take columns 7 and 8 on the left and 111 and
    // 112 on the right, which leaves the image itself uncovered.
    const QRect outer(r.left - 3, r.top - 3, r.Width() + 6, r.Height() + 6);
    p.drawRect(outer.adjusted(0, 0, -1, -1));
    p.drawRect(outer.adjusted(1, 1, -2, -2));
    p.restore();
}
}  // namespace

MCView4D::MCView4D(MCFrame4D* frame, QWidget* parent) : CVarloDICOMView(parent), m_pFrame(frame)
{
    m_nViewMode = kMode4D;
    m_nLayoutSet = 1;
    m_nLayoutIndex = kSingleLayout;
    SetTilesLayout(1, 1, 1);
    BuildCommands();
}

MCView4D::~MCView4D()
{
    // The frame stops a playback before it closes; here only the timer must not fire again.
    m_play.Abandon();
    // The qualified call detaches the document without this class's SetDocument, whose redraw has
    // no place in a destructor.
    MCView::SetDocument(nullptr);
}

// Pairs each command with a handler and an update rule. The rules only grey out commands, so
// OnTilesMode and StartPlay test the running state again themselves.
void MCView4D::BuildCommands()
{
    using namespace vl4d;
    MCCommandMap& m = Commands();
    m.On(kCmdTilesMode, [this] { OnTilesMode(); });
    m.OnUpdate(kCmdTilesMode, [this](MCCmdUI& ui) {
        ui.Enable(SeriesTotal() >= 2 && !IsPlayingOrExporting());
        // m_bTilesMode can still be set when fewer than two series are left, so the check mark
        // needs both conditions.
        ui.SetCheck(m_bTilesMode && SeriesTotal() >= 2);
    });
    m.On(kCmdCineOptions, [this] { OnCineOptions(); });
    m.OnUpdate(kCmdCineOptions, [this](MCCmdUI& ui) {
        CVarloDICOMDoc* s = CurrentSeriesDoc();
        MCTileLayout* single = m_layoutSets[1].GetLayout(kSingleLayout);
        ui.Enable(s && s->GetCurrentImage() && single && single->GetTile(0) && !m_bExporting);
    });
    const std::pair<int, void (MCView4D::*)()> plays[] = {{kCmdPlay, &MCView4D::OnPlay},
                                                          {kCmdPlayReverse, &MCView4D::OnPlayReverse},
                                                          {kCmdPlayLoop, &MCView4D::OnPlayLoop},
                                                          {kCmdPlaySweep, &MCView4D::OnPlaySweep},
                                                          {kCmdPlayFastForward, &MCView4D::OnPlayFastForward}};
    for (const auto& [id, handler] : plays) {
        // The init capture copies the method pointer, because a structured binding cannot be
        // captured by its plain name before C++20.
        m.On(id, [this, handler = handler] { (this->*handler)(); });
        // An export steps the series index itself: no playback meanwhile.
        m.OnUpdate(id, [this](MCCmdUI& ui) { ui.Enable(GetDocument() && !m_bExporting); });
    }
    m.On(kCmdExportAvi, [this] { OnExportAvi(); });
    // Unlike the play commands, which may replace a running playback by another mode, an export
    // has to wait until the playback is over.
    m.OnUpdate(kCmdExportAvi, [this](MCCmdUI& ui) { ui.Enable(GetDocument() && !IsPlayingOrExporting()); });
}

// ---- series ---------------------------------------------------------------------------------

int MCView4D::SeriesTotal() const { return m_pFrame ? static_cast<int>(m_pFrame->GetSeriesCount()) : 0; }

CVarloDICOMDoc* MCView4D::SeriesDoc(int i) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return m_pFrame && i >= 0 ? m_pFrame->GetSeries(static_cast<std::size_t>(i)) : nullptr;
}

CVarloDICOMDoc* MCView4D::CurrentSeriesDoc() const
{
    return m_pFrame ? m_pFrame->GetCurrentSeriesDocument() : nullptr;
}

int MCView4D::ToolLayout4D() const { return m_nLayoutSet == 1 ? m_nLayoutIndex : 0; }

// ---- document and layouts -------------------------------------------------------------------

void MCView4D::GridFor(int series, int& rows, int& columns)
{
    // Builds the smallest near-square grid, adding a row before a column: 2 series give 2 x 1, 5
    // give 3 x 2 (s is 2, 4 < 5 adds a row, 6 tiles suffice) and 7 give 3 x 3. Tiles may thus
    // outnumber series, which is why the tools compare a tile index with SeriesTotal.
    const int n = series > 0 ? series : 4;
    const int s = static_cast<int>(std::sqrt(static_cast<double>(n)));
    rows = s * s < n ? s + 1 : s;
    columns = s * rows < n ? s + 1 : s;
}

// Also serves as the reload path through ResetView. The order matters: the grid gets its shape
// first, then the layout is recalculated, and only then can the fit zooms be taken from the new
// tiles.
void MCView4D::SetDocument(MCDocument* document)
{
    // Has to be read before the base call replaces the document. A reload of the same document
    // takes the plain RecalcLayout below.
    const bool changed = MCView::GetDocument() != document;
    MCView::SetDocument(document);
    m_dDynamicZoom = 1.0;
    m_nPointedTile = 0;
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) {
        m_nOutputWidth = m_nOutputHeight = 0;
        CVarloDICOMView::Redraw(false);
        return;
    }
    if (MCImage* image = doc->GetCurrentImage()) {
        m_nOutputWidth = static_cast<int>(image->GetWidth());
        m_nOutputHeight = static_cast<int>(image->GetHeight());
    }
    int rows = 2, columns = 2;
    GridFor(SeriesTotal(), rows, columns);
    if (MCTileLayout* grid = m_layoutSets[1].GetLayout(kGridLayout)) {
        // The shape fields are set before CreateTiles, so that the new tiles match the series
        // count.
        grid->m_nRows = static_cast<uint32_t>(rows);
        grid->m_nColumns = static_cast<uint32_t>(columns);
        grid->m_nFirstTileSize = 1;
        grid->m_nThreePane = 0;
        grid->CreateTiles();
    }
    if (changed)
        RecalcLayoutFit(false);
    else
        RecalcLayout(false);
    OnCancelTool();
    OnFitOnScreen();
    // Both layouts show their series whole, whichever is current.
    for (int l : {kSingleLayout, kGridLayout})
        for (int i = 0; i < GetTileCount(l); ++i) SetTileZoom(l, i, GetFitZoom(l, i), false);
    CVarloDICOMView::Redraw(false);
}

void MCView4D::ResetView(bool fit)
{
    (void)fit;
    // A series document reloaded: the layouts follow it, the window keeps its series.
    SetDocument(MCView::GetDocument());
}

int MCView4D::GetCurrentTileOf(int l)
{
    MCTileLayout* layout = GetLayout(l);
    if (!GetDocument() || !layout || layout->GetTileCount() == 0) return -1;
    if (l != kGridLayout) return 0;
    // The pointed tile may date from a larger grid, so it is clamped to the tiles there are now.
    // The single layout has just tile 0.
    return std::clamp(m_nPointedTile, 0, layout->GetTileCount() - 1);
}

int MCView4D::HitTestTile(const QPoint& client)
{
    MCTileLayout* layout = GetCurrentLayout();
    if (!GetDocument() || !layout) return 0;
    // Surplus grid tiles are not hit: with 5 series in a 3 x 2 grid the sixth tile gives 0. Where
    // two tiles share an edge, the inclusive test lets the lower index win.
    const int shown = ToolLayout4D() == kGridLayout ? SeriesTotal() : 1;
    for (int i = 0; i < layout->GetTileCount() && i < shown; ++i)
        if (layout->GetTile(i)->m_rcDest.ContainsInclusive(client.x(), client.y())) return i + 1;
    return 0;
}

// ---- drawing --------------------------------------------------------------------------------

void MCView4D::DrawTiles(QPainter& p, int l)
{
    MCTileLayout* layout = GetLayout(l);
    if (!layout) return;
    p.fillRect(ClientRect(), m_clrBackground);
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const int c = doc->GetCurrentFrameIndex();
    const int frames = static_cast<int>(doc->m_ImageSet.GetFrameCount());
    const auto drawTile = [&](int i, int series) {
        MCTile* tile = layout->GetTile(i);
        if (!tile) return;
        // Drawn before the position test and outside the clip, so a tile without an image still
        // shows its border.
        FrameTile(p, tile->m_rcTile, kTileBorder);
        if (c < 0 || c >= frames) return;
        p.save();
        p.setClipRect(QRect(tile->m_rcTile.left, tile->m_rcTile.top, tile->m_rcTile.Width(), tile->m_rcTile.Height()),
                      Qt::IntersectClip);
        // Capped at the fit zoom: a fit of 1.5 and a tile zoom of 3.0 hand on 1.5. The value goes
        // only to the overlay call; the size of the image comes from the destination and source
        // rectangles.
        const double z = std::min(GetFitZoom(l, i), tile->GetZoom());
        DrawSeriesImage(p, series, c, z, tile->m_rcDest, *tile);
        p.restore();
    };
    if (l == kSingleLayout) {
        drawTile(0, m_pFrame ? static_cast<int>(m_pFrame->GetCurrentSeriesIndex()) : 0);
        return;
    }
    for (int i = 0; i < layout->GetTileCount(); ++i) drawTile(i, i);
}

void MCView4D::DrawSeriesImage(QPainter& p, int series, int position, double zoom, const MCRect& dest,
                               const MCTile& tile)
{
    CVarloDICOMDoc* s = SeriesDoc(series);
    // Series can differ in length. At position 12 a series of 10 frames draws nothing and its tile
    // keeps the background.
    if (!s || position < 0 || static_cast<uint32_t>(position) >= s->m_ImageSet.GetFrameCount()) return;
    MCEditableFrame* frame = s->GetFrameAt(static_cast<uint32_t>(position));
    QImage* bitmap = frame ? frame->GetDisplayBitmap() : nullptr;
    if (!bitmap || bitmap->isNull()) return;
    int32_t sx, sy, sw, sh;
    int32_t dw = dest.Width(), dh = dest.Height();
    // The tile chooses which part of the bitmap is visible. An empty source or destination ends
    // the drawing here, before it reaches the painter.
    tile.GetDrawSourceWithin(bitmap->width(), bitmap->height(), sx, sy, sw, sh, dw, dh);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const auto u = static_cast<uint32_t>(position);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    DrawImageWithOverlay(&p, position, s->GetHeaderOfFrame(u), s->GetFrameWindowCenter(u), s->GetFrameWindowWidth(u),
                         dest.left, dest.top, dw, dh, sx, sy, sw, sh, bitmap, AppShell().m_bShowAnnotations, zoom);
}

// ---- mouse ----------------------------------------------------------------------------------

void MCView4D::mousePressEvent(QMouseEvent* event)
{
    NoteMouseEvent(*event);
    if (event->button() != Qt::LeftButton) {
        event->accept();   // the right and middle buttons run nothing here
        return;
    }
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const Qt::KeyboardModifiers keys = event->modifiers();
    m_bLButtonDown = true;
    const int n = SeriesTotal();
    switch (AppShell().m_nCurrentTool) {
    case kPanTool:
        if (GetDocument()) {
            m_nPointedTile = TileFromPoint(point);
            // A press on a grid tile beyond the last series starts no pan.
            if (m_nPointedTile <= n - 1) {
                m_bPanning = true;
                m_ptDragStart = point;
                // Remainders of an earlier drag would otherwise shift the first step of this one.
                m_dPanRestX = m_dPanRestY = 0.0;
            }
        }
        break;
    case kLevelWindowTool: LevelWindowTool(0, point); break;
    case kDistanceTool: ToolButtonDown(kDistanceTool, 0, keys, point); break;
    case kCineTool:
        // Ends a running playback at its next step.
        SelectPanTool();
        break;
    case kZoomTool:
        if (AppShell().m_nZoomMode == 0)
            ZoomClickTool(keys, point);
        else if (AppShell().m_nZoomMode == 1)
            ZoomWindowTool(0, point);
        else if (AppShell().m_nZoomMode == 2)
            DynamicZoomTool(0, point);
        break;
    default: break;
    }
    UpdateCursor();
    event->accept();
}

void MCView4D::mouseMoveEvent(QMouseEvent* event)
{
    NoteMouseEvent(*event);
    const QPoint point = event->position().toPoint();
    // The drag in progress is told by its flag, not by the current tool, so a press that was
    // refused and set no flag makes these moves do nothing.
    if (m_bPanning)
        PanTool(point);
    else if (m_bLevelWindowDrag)
        LevelWindowTool(1, point);
    else if (m_bZoomWindowDrag)
        ZoomWindowTool(1, point);
    else if (m_bDynamicZoomDrag)
        DynamicZoomTool(1, point);
    else if (m_bMeasuringDistance)
        OnMouseMove(event->modifiers(), point);
    UpdateCursor();
    event->accept();
}

void MCView4D::mouseReleaseEvent(QMouseEvent* event)
{
    NoteMouseEvent(*event);
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint point = event->position().toPoint();
    m_bLButtonDown = false;
    // The flag is cleared before the redraw, so that the final paint no longer counts as part of a
    // drag.
    if (m_bPanning) {
        m_bPanning = false;
        CVarloDICOMView::Redraw(false);
    } else if (m_bLevelWindowDrag) {
        LevelWindowTool(2, point);
    } else if (m_bZoomWindowDrag) {
        ZoomWindowTool(2, point);
    } else if (m_bDynamicZoomDrag) {
        DynamicZoomTool(2, point);
    } else if (AppShell().m_nCurrentTool == kDistanceTool) {
        // The release goes to the base view's distance tool, as in the document's view.
        ToolButtonUp(kDistanceTool, 0, event->modifiers(), point);
    }
    UpdateCursor();
    event->accept();
}

// QWidget's own handler treats a double click as another press. Accepting the event here keeps the
// second click from, say, adding a second zoom step.
void MCView4D::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

// ---- tools ----------------------------------------------------------------------------------

void MCView4D::PanTool(const QPoint& point)
{
    if (!GetDocument()) return;
    const int l = ToolLayout4D();
    // The zoom of the tile under the press turns client pixels into image pixels. In tiles mode
    // the resulting step goes to each grid tile, so they move by the same image distance even at
    // different zooms.
    const double z = GetTileZoom(l, m_nPointedTile);
    // Movement below one image pixel is carried to the next move, as in the document's view.
    const int32_t dx = PanStep(point.x() - m_ptDragStart.x(), z, m_dPanRestX);
    const int32_t dy = PanStep(point.y() - m_ptDragStart.y(), z, m_dPanRestY);
    // Moves on even when both steps are 0, because the unused part is already held in m_dPanRestX
    // and m_dPanRestY and would be counted twice from the old start.
    m_ptDragStart = point;
    if (dx == 0 && dy == 0) return;
    if (AllTiles()) {
        for (int i = 0; i < GetTileCount(kGridLayout); ++i) ScrollTile(kGridLayout, i, dx, dy);
    } else {
        ScrollTile(kSingleLayout, 0, dx, dy);
    }
}

// True when the document's current frame exists and has an image, without which there are no
// window values to change.
bool MCView4D::CanLevelWindow(CVarloDICOMDoc* doc)
{
    if (!doc) return false;
    const int c = doc->GetCurrentFrameIndex();
    if (c < 0 || static_cast<uint32_t>(c) >= doc->m_ImageSet.GetFrameCount()) return false;
    MCEditableFrame* frame = doc->GetFrameAt(static_cast<uint32_t>(c));
    return frame && frame->GetImage();
}

void MCView4D::LevelWindowValues(CVarloDICOMDoc& doc, const QPoint& point, int32_t& centre, int32_t& width)
{
    const int32_t s = g_pUserOptions ? g_pUserOptions->m_nMouseSensitivity : 50;
    const int32_t maxWidth = doc.GetWindowWidthMax();
    const double m = LevelWindowStep(maxWidth, s);
    // Horizontal movement sets the width, vertical movement the centre, both from the values at
    // the press, so truncation does not add up and going back to the start restores them. With a
    // step of 2.5 and a start of centre 40, width 400, moving 10 right and 4 up gives width 425
    // and centre 30.
    width = static_cast<int32_t>((point.x() - m_ptDragStart.x()) * m) + m_nDragWidth;
    centre = static_cast<int32_t>((point.y() - m_ptDragStart.y()) * m) + m_nDragCenter;
    // std::clamp is undefined when the upper bound is below the lower one, so the maximum is
    // raised to at least the minimum.
    centre = std::clamp(centre, doc.GetWindowCenterMin(), std::max(doc.GetWindowCenterMin(), doc.GetWindowCenterMax()));
    width = std::min(width, maxWidth);
    if (width <= 0) width = 1;
}

void MCView4D::LevelWindowTool(int phase, const QPoint& point)
{
    CVarloDICOMDoc* s = CurrentSeriesDoc();
    if (!CanLevelWindow(s)) {
        // The image can vanish during a drag. The release must still clear the flag, or later
        // moves would go on as a drag.
        if (phase == 2) m_bLevelWindowDrag = false;
        return;
    }
    if (phase == 0) {
        m_nPointedTile = TileFromPoint(point);
        if (m_nPointedTile > SeriesTotal() - 1) return;
        m_bLevelWindowDrag = true;
        m_ptDragStart = point;
        // The start values are those of the current series, whichever tile was pressed.
        m_nDragCenter = s->GetWindowCenter();
        m_nDragWidth = s->GetWindowWidth();
        return;
    }
    if (!m_bLevelWindowDrag) return;
    int32_t centre = 0, width = 0;
    LevelWindowValues(*s, point, centre, width);
    if (phase == 1) {
        // During the drag only the current frame of the current series changes, which keeps each
        // move cheap. The release gives the final values to the documents of all series.
        s->SetCurrentFrameWindowLevel(centre, width);
        repaint();
        return;
    }
    m_bLevelWindowDrag = false;
    for (int i = 0; i < SeriesTotal(); ++i)
        if (CVarloDICOMDoc* doc = SeriesDoc(i)) doc->SetWindowLevel(centre, width);
    CVarloDICOMView::Redraw(false);
}

void MCView4D::CenterTileOn(int layout, int tile, const QPoint& imagePos)
{
    CVarloDICOMDoc* doc = GetDocument();
    MCTile* t = GetTile(layout, tile);
    if (!doc || !doc->GetCurrentImage() || !t) return;
    // The scroll leads from the image point to the middle of the image: for a width of 512 and x =
    // 300 it is 256 - 300 = -44. The casts keep the difference signed. An offset the tile already
    // has is not taken into account; the callers set the tile's zoom right before.
    ScrollTile(layout, tile, static_cast<int>(t->m_nImageWidth / 2) - imagePos.x(),
               static_cast<int>(t->m_nImageHeight / 2) - imagePos.y());
}

void MCView4D::ZoomClickTool(Qt::KeyboardModifiers keys, const QPoint& point)
{
    if (!GetDocument()) return;
    const int a = TileFromPoint(point);
    if (a < 0 || a > SeriesTotal() - 1) return;
    QPoint pos = point;
    // The click is turned into an image point before any zoom changes, since the mapping depends
    // on the zoom.
    if (!ClientToImageClamped(a, pos)) return;
    const int l = ToolLayout4D();
    const double step = keys.testFlag(Qt::ControlModifier) ? -kZoomClickStep : kZoomClickStep;
    // A tile at 1.0 goes to 1.2, or to 0.8 with Ctrl. In tiles mode the clicked tile's result is
    // given to all tiles, which evens out different zooms.
    const double z = ClampToolZoom(GetTileZoom(l, a) + step);
    if (AllTiles()) {
        for (int i = 0; i < GetTileCount(kGridLayout); ++i) {
            SetTileZoom(kGridLayout, i, z, false);
            CenterTileOn(kGridLayout, i, pos);
        }
    } else {
        SetTileZoom(l, a, z, false);
        CenterTileOn(l, a, pos);
    }
    CVarloDICOMView::Redraw(false);
}

void MCView4D::ZoomWindowTool(int phase, const QPoint& point)
{
    if (!GetDocument()) return;
    switch (phase) {
    case 0:
        m_nPointedTile = TileFromPoint(point);
        // The hit test also refuses a press inside a tile but beside its image, so no band starts
        // there.
        if (m_nPointedTile > SeriesTotal() - 1 || HitTestTile(point) == 0) return;
        BeginZoomBand(point);
        return;
    case 1: {
        // The band stays inside the tile it started in while the point is over that tile.
        const MCTile* tile = GetTile(ToolLayout4D(), std::max(0, m_nPointedTile));
        DragZoomBand(point, tile && tile->m_rcTile.ContainsInclusive(point.x(), point.y()) ? tile : nullptr);
        return;
    }
    default:
        // The band is ended first, yet its rectangle is still needed: ApplyZoomWindow reads
        // m_rcRubberBand.
        EndZoomBand();
        ApplyZoomWindow();
        return;
    }
}

double MCView4D::ZoomWindowZoom(const MCRect& tileRect, double tileZoom, int w, int h)
{
    // A band without width or height would divide by zero, so the tile keeps its zoom, within the
    // limits.
    if (w == 0 || h == 0) return ClampToolZoom(tileZoom);
    // The tighter direction decides, so the whole band fits the tile; std::abs allows for bands
    // drawn up or left. A 500 x 500 tile at zoom 1.0 with a band 100 wide and 150 high gives
    // min(3.333, 5) = 3.333, then 3.328 after the shift and 3.33 as printed.
    const double m = std::min(static_cast<double>(tileRect.Height()) / std::abs(h),
                              static_cast<double>(tileRect.Width()) / std::abs(w)) *
                     tileZoom;
    // Two decimals, rounded down: the value less 0.005 printed with two decimals and read back.
    double z = 1.0;
    char text[64];
    // The bounds keep the fixed notation well inside the 64 characters, and an infinite or
    // undefined value becomes 1.0. The to_chars and from_chars pair ignores the locale, so the
    // decimal point is read back as written.
    const double shifted = std::isfinite(m) ? std::clamp(m - 0.005, -1.0e6, 1.0e6) : 1.0;
    if (auto r = std::to_chars(text, text + sizeof text, shifted, std::chars_format::fixed, 2); r.ec == std::errc{})
        std::from_chars(text, r.ptr, z);
    return ClampToolZoom(z);
}

void MCView4D::ApplyZoomWindow()
{
    const int l = ToolLayout4D();
    MCTile* tile = GetTile(l, m_nPointedTile);
    const int w = m_rcRubberBand.Width(), h = m_rcRubberBand.Height();
    // A plain click leaves an empty band and changes no zoom, but the redraw at the end still
    // removes the band's traces.
    if (tile && w != 0 && h != 0) {
        QPoint pos(m_rcRubberBand.left + w / 2, m_rcRubberBand.top + h / 2);
        // Mapped while the old zoom still applies. If the band's middle lies outside the image,
        // the zoom is set below but nothing is centred.
        ClientToImage(m_nPointedTile, pos);
        const bool inImage = pos.x() >= 0 && pos.y() >= 0 && pos.x() < static_cast<int>(tile->m_nImageWidth) &&
                             pos.y() < static_cast<int>(tile->m_nImageHeight);
        const double z = ZoomWindowZoom(tile->m_rcTile, tile->GetZoom(), w, h);
        if (AllTiles()) {
            for (int i = 0; i < GetTileCount(kGridLayout); ++i) {
                SetTileZoom(kGridLayout, i, z, false);
                if (inImage) CenterTileOn(kGridLayout, i, pos);
            }
        } else {
            SetTileZoom(l, m_nPointedTile, z, false);
            if (inImage) CenterTileOn(l, m_nPointedTile, pos);
        }
    }
    CVarloDICOMView::Redraw(false);
}

void MCView4D::DynamicZoomTool(int phase, const QPoint& point)
{
    if (!GetDocument()) return;
    switch (phase) {
    case 0: {
        m_nPointedTile = TileFromPoint(point);
        if (m_nPointedTile < 0 || m_nPointedTile > SeriesTotal() - 1) return;
        QPoint anchor = point;
        if (!ClientToImageClamped(m_nPointedTile, anchor)) return;
        // Keeps the image point under the press, not the client point, so each move can centre on
        // the same spot although the zoom keeps changing. The drag flag is set only once this
        // point is known.
        m_ptSaved[0] = anchor;
        m_bDynamicZoomDrag = true;
        m_ptLast = point;
        return;
    }
    case 1: {
        const int l = ToolLayout4D();
        // Moving up enlarges: 10 pixels add 0.2. Each move adds to the tile's present zoom and
        // m_ptLast follows the pointer, so after running into a limit the opposite direction takes
        // effect at once.
        m_dDynamicZoom = ClampToolZoom(GetTileZoom(l, m_nPointedTile) + (m_ptLast.y() - point.y()) * kDynamicZoomPerPixel);
        if (AllTiles()) {
            for (int i = 0; i < GetTileCount(kGridLayout); ++i) {
                SetTileZoom(kGridLayout, i, m_dDynamicZoom, false);
                CenterTileOn(kGridLayout, i, m_ptSaved[0]);
            }
        } else {
            SetTileZoom(l, m_nPointedTile, m_dDynamicZoom, false);
            CenterTileOn(l, m_nPointedTile, m_ptSaved[0]);
        }
        m_ptLast.setY(point.y());
        CVarloDICOMView::Redraw(false);
        return;
    }
    default:
        m_bDynamicZoomDrag = false;
        CVarloDICOMView::Redraw(false);
        return;
    }
}

// ---- commands -------------------------------------------------------------------------------

void MCView4D::OnTilesMode()
{
    if (IsPlayingOrExporting()) return;   // the playback walks the layout it started on
    m_bTilesMode = !m_bTilesMode;
    // Not the base's SelectLayout: that pages the main window's panes and extra windows for
    // the document, which would move the frames the extra windows show of another one.
    m_nLayoutSet = 1;
    m_nLayoutIndex = m_bTilesMode ? kGridLayout : kSingleLayout;
    // The single and the grid layout hold their own tile zooms, so the displayed value is renewed
    // after the switch.
    ShowZoomValue(GetZoom());
    CVarloDICOMView::Redraw(false);
}

void MCView4D::OnCineOptions()
{
    CVarloDICOMDoc* s = CurrentSeriesDoc();
    MCImage* image = s ? s->GetCurrentImage() : nullptr;
    if (!image) return;
    // SetDocument clears the size when the document goes, so the dialog is given the current
    // image's own size as its start. This filled-in size stays even if the dialog is cancelled.
    if (m_nOutputWidth == 0 || m_nOutputHeight == 0) {
        m_nOutputWidth = static_cast<int>(image->GetWidth());
        m_nOutputHeight = static_cast<int>(image->GetHeight());
    }
    // The index is bounded because the layout set number is used directly as an array index.
    MCTileLayoutSet& set = m_layoutSets[static_cast<size_t>(std::clamp(m_nLayoutSet, 0, 2))];
    MCTileLayout* single = set.GetCount() >= 2 ? set.GetLayout(kSingleLayout) : nullptr;
    MCTile* tile = single ? single->GetTile(0) : nullptr;
    if (!tile) return;
    MCDlgCineOptionsSmall dialog(image, std::min(tile->m_dZoomX, tile->m_dZoomY), this);
    dialog.m_dFrameTime = m_nFrameTime;
    dialog.m_dInitialFrameTime = 100.0;
    dialog.m_nResample = m_nResample;
    dialog.m_nWidth = m_nOutputWidth;
    dialog.m_nHeight = m_nOutputHeight;
    if (dialog.DoModal() != IDOK) return;
    // Adding 0.5 before the cast rounds positive times to the nearest millisecond, 66.7 to 67. The
    // clamp comes first because converting a double beyond the range of int is undefined.
    m_nFrameTime = static_cast<int>(std::clamp(dialog.m_dFrameTime, -1.0e9, 1.0e9) + 0.5);
    m_nResample = dialog.m_nResample;
    m_nOutputWidth = dialog.m_nWidth;
    m_nOutputHeight = dialog.m_nHeight;
}

// ---- playback -------------------------------------------------------------------------------

void MCView4D::OnPlay() { StartPlay(MCPlay4D::kPlay); }
void MCView4D::OnPlayReverse() { StartPlay(MCPlay4D::kReverse); }
void MCView4D::OnPlayLoop() { StartPlay(MCPlay4D::kLoop); }
void MCView4D::OnPlaySweep() { StartPlay(MCPlay4D::kSweep); }
void MCView4D::OnPlayFastForward() { StartPlay(MCPlay4D::kFastForward); }

void MCView4D::StartPlay(int mode)
{
    if (!GetDocument() || m_bExporting) return;
    // A playback in another mode is ended first, so two never run over the same series positions.
    if (m_play.IsRunning()) m_play.Stop();
    OnCancelTool();
    // The cine state, the stop cursor and the frame's lock are set before Start, because
    // StillPlaying reads the current tool as soon as the player asks for it.
    SetCinePlaying(mode);
    setCursor(VLToolCursor(kCursorStop));
    m_nCursorId = kCursorStop;
    if (m_pFrame) m_pFrame->SetPlayingOrExporting(true);
    if (!m_play.Start(mode, m_bTilesMode && ToolLayout4D() == kGridLayout, m_nFrameTime)) {
        // When the player does not start, the preparations above are undone by hand: the tool goes
        // back to pan, and Finished renews the cursor and releases the frame.
        SelectPanTool();
        Finished();
    }
}

void MCView4D::StopPlayback()
{
    if (m_play.IsRunning()) {
        // Only the cine tool is replaced; a different tool chosen during the playback stays
        // selected.
        if (AppShell().m_nCurrentTool == kCineTool) SelectPanTool();
        m_play.Stop();
    }
    if (m_bExporting) m_bStopExport = true;
}

// A null clock brings back the view's own Qt clock, so the player is never left without one.
void MCView4D::SetPlayClock(MCPlayClock* clock) { m_play.SetClock(clock ? clock : &m_qtClock); }

bool MCView4D::StillPlaying()
{
    // Two things end a playback: any change away from the cine tool, which the mouse press uses,
    // and a stop request noted by the frame.
    return AppShell().m_nCurrentTool == kCineTool && !(m_pFrame && m_pFrame->IsStopRequested());
}

int MCView4D::SeriesIndex() { return m_pFrame ? static_cast<int>(m_pFrame->GetCurrentSeriesIndex()) : 0; }

void MCView4D::SetSeriesIndex(int index)
{
    if (m_pFrame && index >= 0) m_pFrame->SetCurrentSeriesIndex(static_cast<std::size_t>(index));
}

int MCView4D::FrameCountOf(int series)
{
    CVarloDICOMDoc* doc = SeriesDoc(series);
    return doc ? static_cast<int>(doc->m_ImageSet.GetFrameCount()) : 0;
}

int MCView4D::PositionOf(int series)
{
    CVarloDICOMDoc* doc = SeriesDoc(series);
    return doc ? doc->GetCurrentFrameIndex() : 0;
}

void MCView4D::StepTo(int series, int position)
{
    CVarloDICOMDoc* doc = SeriesDoc(series);
    if (!doc || position < 0 || static_cast<uint32_t>(position) >= doc->m_ImageSet.GetFrameCount()) return;
    // The light step: it sets the position and the matching file index directly, without telling
    // the document that its frame changed. Use GoTo when the document has to react.
    doc->m_ImageSet.m_nCurrentPosition = position;
    doc->m_ImageSet.UpdateFileIndex();
}

void MCView4D::GoTo(int series, int position)
{
    CVarloDICOMDoc* doc = SeriesDoc(series);
    if (!doc || position < 0 || static_cast<uint32_t>(position) >= doc->m_ImageSet.GetFrameCount()) return;
    doc->SetCurrentFrameIndex(static_cast<uint32_t>(position));
    // Unlike StepTo, this goes through the document and runs its frame-changed handling.
    doc->OnCurrentFrameChanged();
}

void MCView4D::PrepareFrame(int series, int position)
{
    CVarloDICOMDoc* doc = SeriesDoc(series);
    // The returned bitmap is dropped; the call is made so that the frame's bitmap is ready before
    // it has to be painted. An invalid position is ignored.
    if (doc && position >= 0 && static_cast<uint32_t>(position) < doc->m_ImageSet.GetFrameCount())
        doc->m_ImageSet.GetDisplayBitmap(static_cast<uint32_t>(position));
}

int MCView4D::ViewFrameCount()
{
    // Counts the frames of the view's own document, which sets the common position, while
    // FrameCountOf asks a single series.
    CVarloDICOMDoc* doc = GetDocument();
    return doc ? static_cast<int>(doc->m_ImageSet.GetFrameCount()) : 0;
}

int MCView4D::ViewPosition()
{
    CVarloDICOMDoc* doc = GetDocument();
    return doc ? doc->GetCurrentFrameIndex() : 0;
}

void MCView4D::PaintNow()
{
    // With the cache still valid the paint could show the previous frame. repaint() draws before
    // it returns, whereas update() may merge several requests and so skip frames.
    m_bPaintCacheValid = false;
    m_bPresentWork = false;
    repaint();
}

// Leaving the cine tool turns StillPlaying false, so the end of the frames and a click of the user
// stop the playback in the same way.
void MCView4D::ReachedEnd() { SelectPanTool(); }

void MCView4D::Finished()
{
    CVarloDICOMView::Redraw(false);
    RefreshCursor();
    // Releases the lock StartPlay set on the frame, after the view has been redrawn and has its
    // normal cursor back. Each way out of a playback has to come through here, or the frame would
    // keep its commands disabled.
    if (m_pFrame) m_pFrame->SetPlayingOrExporting(false);
}
