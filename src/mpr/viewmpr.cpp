/*
 * Shows one source slice in tile 0 and two planes resliced through the volume in tiles 1 and 2,
 * with coloured lines marking where they cut each other. Mouse events go to a centre drag, to the
 * level-window drag or to the base view's tools, in that order of preference. During a drag a move
 * only queues a point, and the next paint turns the latest one into a quick raw reslice. The
 * release drops the queue and reslices at full quality. A reslice can change the size of the plane
 * images, so the tiles must be brought in line with ShowRawPlanes or ShowFinalPlanes afterwards.
 */
#include "mpr/viewmpr.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "dicom/dicomfile.h"
#include "frame/cornertext.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "mpr/core/cutline.h"
#include "mpr/mprplanes.h"
#include "mpr/mprwindow.h"
#include "view/toolcursors.h"

namespace {
// The layout index handed to the tile calls below, together with a tile number from 0 to 2.
constexpr int kLayout = 1;
const QColor kTileShadow(160, 160, 160);   // the system's button shadow grey

int RoundHalf(double v)
{
    // Converting a double outside the range of int is undefined, so the value is limited first.
    // The negated test also catches NaN, which becomes 1e9.
    constexpr double kLimit = 1.0e9;
    if (!(v < kLimit)) v = kLimit;
    if (v < -kLimit) v = -kLimit;
    // The cast cuts toward zero, so 2.4 gives 2 and 2.5 gives 3.
    return static_cast<int>(v + 0.5);
}

// Two nested one-pixel frames around a tile rectangle grown by 2 pixels.
void FrameTile(QPainter& p, const MCRect& r, const QColor& c)
{
    p.save();
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    const QRect outer(r.left - 2, r.top - 2, r.Width() + 4, r.Height() + 4);
    // A one-pixel pen covers one pixel more than the rectangle's width, hence the -1. For a tile
    // over pixels 10 to 109 the outer frame lies on 8 and 111 and the inner one on 9 and 110, so
    // neither touches the picture.
    p.drawRect(outer.adjusted(0, 0, -1, -1));
    p.drawRect(outer.adjusted(1, 1, -2, -2));
    p.restore();
}

// The tools the MPR view runs; the others do nothing here.
bool IsMPRTool(int tool) { return tool == 1 || tool == 2 || (tool >= 14 && tool <= 21 && tool != 16); }
}  // namespace

MCViewMPR::MCViewMPR(MCFrameMPR* frame, QWidget* parent) : CVarloDICOMView(parent), m_pFrame(frame)
{
    m_nViewMode = kModeMPR;
    m_nLayoutSet = 1;
    m_nLayoutIndex = kLayout;
    // Tile 0 over both columns of the top, tiles 1 and 2 side by side below it.
    SetTilesLayout(3, 2, 2);
    BuildCommands();
}

// The qualified call detaches the document through the base class and skips this class's
// SetDocument, which would still lay out tiles and write to the frame's zoom box.
MCViewMPR::~MCViewMPR() { MCView::SetDocument(nullptr); }

// The line toggle stays enabled without a document, and its check mark follows m_bShowLines. The
// other commands are enabled only while there is a document.
void MCViewMPR::BuildCommands()
{
    MCCommandMap& m = Commands();
    m.On(vlmpr::kCmdToggleLines, [this] { OnToggleLines(); });
    m.OnUpdate(vlmpr::kCmdToggleLines, [this](MCCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_bShowLines);
    });
    m.On(vlmpr::kCmdResetMPR, [this] { OnResetMPR(); });
    m.On(vlmpr::kCmdSaveMPR, [this] { OnSaveMPR(); });
    m.On(vlmpr::kCmdExportMPR, [this] { OnExportMPR(); });
    m.On(vlmpr::kCmdCopyMPR, [this] { OnCopyMPR(); });
    m.On(vlmpr::kCmdCopyAnnotatedMPR, [this] { OnCopyAnnotatedMPR(); });
    for (int id : {vlmpr::kCmdResetMPR, vlmpr::kCmdSaveMPR, vlmpr::kCmdExportMPR, vlmpr::kCmdCopyMPR,
                   vlmpr::kCmdCopyAnnotatedMPR})
        m.OnUpdate(id, [this](MCCmdUI& ui) { ui.Enable(GetDocument() != nullptr); });
}

// ---- document and tiles ----------------------------------------------------------------------

void MCViewMPR::SetDocument(MCDocument* document)
{
    // Read before the base call replaces it, because a document that is set again is treated
    // differently from a new one.
    MCDocument* previous = MCView::GetDocument();
    MCView::SetDocument(document);
    // A point still waiting belongs to the state before this call and must not be resliced in the
    // new document.
    m_queuedReslice.reset();
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) {
        SetCurrentTile(kLayout, 0);
        Redraw(false);
        return;
    }
    // The same document again keeps the zoom of each tile; only the layout is calculated anew.
    if (previous == document) {
        RecalcLayout(false);
    } else {
        RecalcLayoutFit(false);
        // A new series shows whole in every tile.
        for (int i = 0; i < GetTileCount(kLayout); ++i) SetTileZoom(kLayout, i, GetFitZoom(kLayout, i), false);
    }
    SetCurrentTile(kLayout, 0);
    // The frame count goes into the layouts of all sets, not just the one on display.
    const int frames = static_cast<int>(doc->m_ImageSet.GetFrameCount());
    for (auto& set : m_layoutSets)
        for (int i = 0; i < set.GetCount(); ++i) set.GetLayout(i)->m_nFrameCount = frames;
    OnCancelTool();
}

// The reset goes through the owning frame, which is given a null document; the fit argument has no
// effect here.
void MCViewMPR::ResetView(bool fit)
{
    (void)fit;
    if (m_pFrame) m_pFrame->SetDocument(nullptr);
}

// Returns -1 without a document or layout. Otherwise the stored tile is limited to the layout's
// range: a stored 2 in a layout of one tile gives 0. The inner max keeps the bounds of the clamp
// valid for an empty layout.
int MCViewMPR::GetCurrentTileOf(int l)
{
    MCTileLayout* layout = GetLayout(l);
    if (!GetDocument() || !layout) return -1;
    return std::clamp(m_nCurrentTile, 0, std::max(0, layout->GetTileCount() - 1));
}

// Also brings the zoom box up to date, with 1.0 when there is no tile to ask. It does not repaint,
// so the caller does that.
void MCViewMPR::SetCurrentTile(int layout, int tile)
{
    double z = 1.0;
    if (GetDocument() && GetLayout(layout)) {
        m_nCurrentTile = tile;
        // The two zooms can differ while a raw plane is stretched to its display shape; the box
        // shows the smaller.
        if (MCTile* t = GetTile(layout, tile)) z = std::min(t->m_dZoomX, t->m_dZoomY);
    } else {
        m_nCurrentTile = 0;
    }
    if (m_pFrame) m_pFrame->UpdateZoomCombo(z);
}

// Tile 0 is the current source slice, tiles 1 and 2 are resliced planes 0 and 1. The result can be
// null, so callers test it.
MCEditableFrame* MCViewMPR::TileFrame(int tile)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return nullptr;
    switch (tile) {
    case 0: return GetFrameAt(doc->m_ImageSet.m_nCurrentPosition);
    case 1: return doc->m_ImageSet.m_pReslicedFrames[0];
    case 2: return doc->m_ImageSet.m_pReslicedFrames[1];
    default: return nullptr;
    }
}

// ---- painting --------------------------------------------------------------------------------

void MCViewMPR::paintEvent(QPaintEvent* event)
{
    // Must come before the base paints, so that this paint already shows the new planes. However
    // many moves came in since the last paint, they cost one reslice.
    RunQueuedReslice();
    CVarloDICOMView::paintEvent(event);
}

void MCViewMPR::DrawTiles(QPainter& p, int layoutIndex)
{
    MCTileLayout* layout = GetLayout(layoutIndex);
    if (!layout) return;
    p.fillRect(ClientRect(), m_clrBackground);
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    MCImageSet& set = doc->m_ImageSet;
    const Hooks& hooks = RegisteredHooks();
    for (int i = 0; i < layout->GetTileCount(); ++i) {
        MCTile* tile = layout->GetTile(i);
        if (!tile) continue;
        if (layout->GetTileCount() > 1)
            FrameTile(p, tile->m_rcTile, i == GetCurrentTileOf(layoutIndex) ? kCurrentTileColor : kTileShadow);
        // The current slice may have been hidden since the last paint; the drawing below needs a
        // visible one.
        if (!doc->IsFrameVisible(set.m_nCurrentPosition)) doc->SelectFirstVisibleFrame();
        // Without a valid slice the tile keeps just its background and frame.
        if (set.m_nCurrentPosition < 0 || static_cast<uint32_t>(set.m_nCurrentPosition) >= set.GetFrameCount())
            continue;
        p.save();
        p.setClipRect(QRect(tile->m_rcTile.left, tile->m_rcTile.top, tile->m_rcTile.Width(), tile->m_rcTile.Height()),
                      Qt::IntersectClip);
        // Tile 0's fit zoom is the upper limit for all tiles. With a fit of 0.5 and tile zooms of
        // 0.8 and 0.6, z is 0.5.
        const double z = std::min({GetFitZoom(layoutIndex, 0), tile->m_dZoomX, tile->m_dZoomY});
        // Negative positions stand for the planes: tile 1 passes -1 and tile 2 passes -2, while
        // tile 0 passes the real slice index.
        const int position = i == 0 ? set.m_nCurrentPosition : -i;
        DrawTileImage(p, position, z, tile->m_rcDest, *tile);
        if (i > 0) DrawPlaneLetters(p, i, z);
        DrawPlaneLines(p, i);
        if (!m_bMovingAnnotation && hooks.annotations && i <= 2) hooks.annotations(*this, p, position, i);
        p.restore();
    }
}

// Takes the line and the centre in image pixels of the tile and draws in client pixels. The line
// is drawn as two pieces that leave a gap of kLineGap on either side of the centre, with a small
// square at each end and, on request, at the centre.
void MCViewMPR::DrawLine(QPainter& p, int tile, const MCCutLine& line, const QPoint& centre, const QColor& color,
                         bool centreMark)
{
    MCTile* t = GetTile(kLayout, tile);
    if (!t) return;
    const MCRect& r = t->m_rcDest;
    int sx = line.m_nStartX, sy = line.m_nStartY, ex = line.m_nEndX, ey = line.m_nEndY;
    int cx = centre.x(), cy = centre.y();
    ImageToClient(tile, sx, sy);
    ImageToClient(tile, ex, ey);
    ImageToClient(tile, cx, cy);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    const auto square = [&](int x, int y) { p.drawRect(x - 2, y - 2, 3, 3); };
    square(sx, sy);
    square(ex, ey);
    if (centreMark) square(cx, cy);
    // Keeps the ends of the gap inside the picture when the centre lies near its border. The max
    // calls keep the clamp bounds in order for an empty rectangle.
    const auto limit = [&r](int x, int y) {
        return QPoint(std::clamp(x, r.left, std::max(r.left, r.right)), std::clamp(y, r.top, std::max(r.top, r.bottom)));
    };
    // The divisor is 180/pi, which turns degrees into radians. Each half has its own angle, since
    // after rounding, or with a centre off the line, the two need not agree.
    const double a = LineAngleDegrees(sx, sy, cx, cy) / 57.29577951308232;
    const double b = LineAngleDegrees(cx, cy, ex, ey) / 57.29577951308232;
    // Client y grows downward, so the sine has the opposite sign to the cosine. At an angle of 0
    // the gap runs from cx - kLineGap to cx + kLineGap on the same row.
    const QPoint before = limit(RoundHalf(cx - kLineGap * std::cos(a)), RoundHalf(cy + kLineGap * std::sin(a)));
    const QPoint after = limit(RoundHalf(cx + kLineGap * std::cos(b)), RoundHalf(cy - kLineGap * std::sin(b)));
    p.drawLine(QPoint(sx, sy), before);
    p.drawLine(after, QPoint(ex, ey));
    p.restore();
}

void MCViewMPR::DrawPlaneLines(QPainter& p, int tile)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || !m_bShowLines) return;
    MCImageSet& set = doc->m_ImageSet;
    if (tile == 0) {
        for (int k = 0; k < 2; ++k) {
            const MCCutLine* line = vlmpr::CutLine(set, k);
            if (line && line->GetPathCount() > 0)
                DrawLine(p, 0, *line, vlmpr::ReslicePoint(set), k == 0 ? kFirstPlaneColor : kSecondPlaneColor, false);
        }
        return;
    }
    if (tile != 1 && tile != 2) return;
    const int plane = tile - 1;
    const int lineIndex = tile == 1 ? 3 : 5;
    const MCCutLine* line = vlmpr::CutLine(set, lineIndex);
    MCEditableFrame* frame = set.m_pReslicedFrames[plane];
    MCImage* image = frame ? frame->GetImage() : nullptr;
    const MCCutLine* source = vlmpr::CutLine(set, plane);
    if (vlmpr::CutLineCount(set) < lineIndex + 1 || !line || line->GetPathCount() == 0 || !image) return;
    // The colours are crossed on purpose: the line on a plane marks the other plane and takes that
    // plane's colour.
    const QColor color = tile == 1 ? kSecondPlaneColor : kFirstPlaneColor;
    MCTile* t = GetTile(kLayout, tile);
    if (!t) return;
    const QPoint centre = vlmpr::PlaneCentre(set, plane);
    const auto draw = [&] {
        // The row of tile 0's slice first, so that the other plane's line stays whole over it.
        // It follows the slice shown (the wheel and the drags change it without a reslicing).
        const MCCutLine* slice = vlmpr::CutLine(set, lineIndex - 1);
        if (slice && slice->GetPathCount() > 0) {
            // The row is worked out at each paint from the current position, then kept between 0
            // and the lower end of the other plane's line.
            const int row = std::clamp(vlmpr::PlaneRowOfPosition(set, set.m_nCurrentPosition), 0,
                                       std::max(0, line->m_nEndY));
            const MCCutLine current(QPoint(slice->m_nStartX, row), QPoint(slice->m_nEndX, row), 1.0, 1.0);
            DrawLine(p, tile, current, QPoint(centre.x(), row), kCurrentSliceColor, false);
        }
        DrawLine(p, tile, *line, centre, color, true);
    };
    if (IsDragging() && source) {
        // The plane holds the raw sampled image: the lines are placed on the display size.
        const double z = t->GetZoom();
        // DrawLine maps its points through the tile, so the tile is given the display size and one
        // equal zoom for the time of the drawing.
        t->m_nImageWidth = static_cast<uint32_t>(std::max(1, source->m_nDisplayWidth));
        t->m_nImageHeight = static_cast<uint32_t>(std::max(1, source->m_nDisplayHeight));
        t->m_dZoomX = t->m_dZoomY = z;
        t->SetZoom(z, z);
        draw();
        // Puts the raw image size and its stretched zoom back; otherwise later mapping and
        // painting of this tile would use the wrong size.
        t->m_nImageWidth = image->GetWidth();
        t->m_nImageHeight = image->GetHeight();
        t->SetZoomAspect(t->m_dZoomX, t->m_dZoomY, source->m_nDisplayWidth, source->m_nDisplayHeight);
    } else {
        draw();
    }
}

void MCViewMPR::DrawPlaneLetters(QPainter& p, int tile, double zoom)
{
    CVarloDICOMDoc* doc = GetDocument();
    MCTile* t = GetTile(kLayout, tile);
    if (!doc || !t || !AppShell().m_bShowAnnotations || (tile != 1 && tile != 2)) return;
    MCImageSet& set = doc->m_ImageSet;
    MCEditableFrame* frame = set.m_pReslicedFrames[tile - 1];
    if (!frame || !frame->GetImage()) return;
    // The slices' own header gives the font size; the letters are the plane's.
    const CDicomHeader* header = doc->GetHeaderOfFrame(static_cast<uint32_t>(std::max(0, set.m_nCurrentPosition)));
    const MCRect& r = t->m_rcDest;
    DrawOrientationLetters(&p, vlmpr::PlaneMarkers(set, tile - 1), header, r.left, r.top, r.Width(), r.Height(), zoom);
}

// ---- reslicing -------------------------------------------------------------------------------

void MCViewMPR::ResliceAt(const QPoint& point, bool raw)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    ++m_nReslices;
    vlmpr::Reslice(doc->m_ImageSet, point, raw);
}

// There is room for one point only, so a later move replaces an earlier one. Three moves before a
// paint lead to one reslice, at the third point.
void MCViewMPR::QueueRawReslice(const QPoint& point)
{
    m_queuedReslice = point;
    Redraw(false);
}

void MCViewMPR::RunQueuedReslice()
{
    if (!m_queuedReslice) return;
    const QPoint point = *m_queuedReslice;
    // Emptied before the work starts, so the same point cannot run twice.
    m_queuedReslice.reset();
    ResliceAt(point, true);
    if (IsDragging()) ShowRawPlanes();
    // The cached picture still shows the planes from before this reslice.
    m_bPaintCacheValid = false;
}

void MCViewMPR::ShowRawPlanes()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    MCImageSet& set = doc->m_ImageSet;
    for (int k = 0; k < 2; ++k) {
        MCTile* t = GetTile(kLayout, k + 1);
        MCEditableFrame* frame = set.m_pReslicedFrames[k];
        MCImage* image = frame ? frame->GetImage() : nullptr;
        const MCCutLine* line = vlmpr::CutLine(set, k);
        if (!t || !image || !line) continue;
        t->m_nImageWidth = image->GetWidth();
        t->m_nImageHeight = image->GetHeight();
        // A raw plane's pixel size need not match its display shape. The cut line's display width
        // and height set the two zooms so that the plane keeps its proportions during the drag.
        t->SetZoomAspect(t->m_dZoomX, t->m_dZoomY, line->m_nDisplayWidth, line->m_nDisplayHeight);
    }
}

void MCViewMPR::ShowFinalPlanes()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    MCImageSet& set = doc->m_ImageSet;
    for (int k = 0; k < 2; ++k) {
        MCTile* t = GetTile(kLayout, k + 1);
        MCEditableFrame* frame = set.m_pReslicedFrames[k];
        MCImage* image = frame ? frame->GetImage() : nullptr;
        if (!t || !image) continue;
        t->m_nImageWidth = image->GetWidth();
        t->m_nImageHeight = image->GetHeight();
        // A full quality plane needs no stretching, so the horizontal zoom is taken for both
        // directions. This undoes the uneven zooms left by ShowRawPlanes.
        t->m_dZoomY = t->m_dZoomX;
        t->SetZoom(t->m_dZoomX, t->m_dZoomX);
    }
}

// ---- centres ---------------------------------------------------------------------------------

bool MCViewMPR::TileCentre(int tile, QPoint& centre)
{
    // Each centre is in the image pixels of its own tile: the reslice point on the source slice,
    // or its place on plane 0 or 1.
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return false;
    MCImageSet& set = doc->m_ImageSet;
    switch (tile) {
    case 0: centre = vlmpr::ReslicePoint(set); return true;
    case 1: centre = vlmpr::PlaneCentre(set, 0); return true;
    case 2: centre = vlmpr::PlaneCentre(set, 1); return true;
    default: return false;
    }
}

bool MCViewMPR::HitTestPlaneCentre() { return HitTestPlaneCentreAt(CursorClientPos()); }

bool MCViewMPR::HitTestPlaneCentreAt(const QPoint& client)
{
    if (!GetDocument()) return false;
    // HitTestTile counts from 1 and gives 0 for a miss, so a miss becomes -1 here.
    const int tile = HitTestTile(client) - 1;
    QPoint centre;
    if (tile < 0 || tile > 2 || !TileCentre(tile, centre)) return false;
    QPoint p = client;
    if (!ClientToImageClamped(tile, p)) return false;
    // The tolerance is a square measured in image pixels, so on screen it grows with the zoom.
    return std::abs(p.x() - centre.x()) <= kCentreHitPixels && std::abs(p.y() - centre.y()) <= kCentreHitPixels;
}

// Turns a pointer position into the reslice point it asks for. On a plane it also moves the
// current slice to the row under the pointer and writes that to slice, even when no point is
// returned because the pointer is beyond the line's path.
std::optional<QPoint> MCViewMPR::DragTarget(int tile, const QPoint& client, int& slice)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return std::nullopt;
    MCImageSet& set = doc->m_ImageSet;
    QPoint p = client;
    if (tile == 0) {
        if (!ClientToImageClamped(0, p)) return std::nullopt;
        return p;
    }
    if (tile != 1 && tile != 2) return std::nullopt;
    ClientToImage(tile, p);
    slice = vlmpr::PositionOfPlaneRow(set, p.y());
    doc->SetCurrentFrameIndex(static_cast<uint32_t>(slice));
    const MCCutLine* line = vlmpr::CutLine(set, tile - 1);
    // The cast makes a negative x a huge number, so one comparison rejects both sides of the path.
    if (!line || static_cast<uint32_t>(p.x()) >= line->GetPathCount()) return std::nullopt;
    const QPoint onPath = line->GetPath()[static_cast<size_t>(p.x())];
    const QPoint reslice = vlmpr::ReslicePoint(set);
    // Each plane moves one coordinate of the point and keeps the other. If the path gives (120,
    // 80) and the point was (100, 90), tile 1 yields (120, 90) and tile 2 yields (100, 80).
    return tile == 1 ? QPoint(onPath.x(), reslice.y()) : QPoint(reslice.x(), onPath.y());
}

// Phase 0 is the press, 1 a move, and any other value the release. The m_bDragCentre flag set on
// the press tells the later phases which tile's centre is held; without one they do nothing.
void MCViewMPR::DragPlaneCentre(int phase, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    if (phase == 0) {
        const int tile = HitTestTile(point) - 1;
        if (tile < 0 || tile > 2 || !HitTestPlaneCentreAt(point)) return;
        m_bDragCentre[tile] = true;
        // The press reslices at once rather than through the queue, so ShowRawPlanes can read the
        // new image sizes directly below.
        if (auto target = DragTarget(tile, point, m_nSlice)) ResliceAt(*target, true);
        ShowRawPlanes();
        Redraw(false);
        return;
    }
    int tile = -1;
    for (int k = 0; k < 3; ++k)
        if (m_bDragCentre[k]) tile = k;
    if (tile < 0) return;
    if (phase == 1) {
        if (auto target = DragTarget(tile, point, m_nSlice))
            QueueRawReslice(*target);
        else
            Redraw(false);   // the slice under the pointer changed
        return;
    }
    // Release: the last position is resliced at full quality; the moves queued before it are dropped.
    m_queuedReslice.reset();
    // Cleared before the final reslice and repaint, so that the planes are no longer handled as
    // raw ones for this drag.
    m_bDragCentre[tile] = false;
    // Starts from the last slice of the drag, in case DragTarget returns without setting one.
    int slice = m_nSlice;
    const auto target = DragTarget(tile, point, slice);
    if (tile == 0) {
        if (target) ResliceAt(*target, false);
    } else {
        doc->SetCurrentFrameIndex(static_cast<uint32_t>(std::max(0, slice)));
        if (target) ResliceAt(*target, false);
        doc->GoToFrame(std::max(0, slice));
    }
    ShowFinalPlanes();
    Redraw(false);
}

// ---- level-window ----------------------------------------------------------------------------

void MCViewMPR::LevelWindowValues(const QPoint& point, int32_t& centre, int32_t& width)
{
    // The caller has already checked the document. Values are measured from the press, not from
    // the previous move, so rounding does not add up. With k = 2, a start of centre 40 and width
    // 400, and a pointer 10 to the right and 5 up, the result is centre 30 and width 420.
    CVarloDICOMDoc* doc = GetDocument();
    const int32_t maxWidth = doc->GetWindowWidthMax();
    const int32_t s = g_pUserOptions ? g_pUserOptions->m_nMouseSensitivity : 50;
    const double k = LevelWindowStep(maxWidth, s);
    centre = static_cast<int32_t>((point.y() - m_ptDragStart.y()) * k) + m_nDragCenter;
    centre = std::clamp(centre, doc->GetWindowCenterMin(), std::max(doc->GetWindowCenterMin(), doc->GetWindowCenterMax()));
    width = static_cast<int32_t>((point.x() - m_ptDragStart.x()) * k) + m_nDragWidth;
    width = std::min(width, maxWidth);
    // A window needs a width of at least 1, however far left the pointer goes.
    if (width <= 0) width = 1;
}

// Moves change the window through the current frame's setter and queue a raw reslice at the
// unchanged point; the release applies it through the document's setter and reslices at full
// quality. The back buffer made on the press is deleted on the release, also when there is no
// current frame.
void MCViewMPR::LevelWindowTool(int phase, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    MCImageSet& set = doc->m_ImageSet;
    if (phase == 0) {
        m_bLevelWindowDrag = true;
        m_ptDragStart = point;
        m_nDragCenter = doc->GetWindowCenter();
        m_nDragWidth = doc->GetWindowWidth();
        CreateBackBuffer();
        return;
    }
    if (!m_bLevelWindowDrag) return;
    if (phase == 1) {
        if (!GetCurrentFrame()) return;
        int32_t centre = 0, width = 0;
        LevelWindowValues(point, centre, width);
        doc->SetCurrentFrameWindowLevel(centre, width);
        QueueRawReslice(vlmpr::ReslicePoint(set));
        return;
    }
    m_bLevelWindowDrag = false;
    // A raw reslice left in the queue would run at the next paint and replace the full quality
    // planes.
    m_queuedReslice.reset();
    if (GetCurrentFrame()) {
        int32_t centre = 0, width = 0;
        LevelWindowValues(point, centre, width);
        doc->SetWindowLevel(centre, width);
        ResliceAt(vlmpr::ReslicePoint(set), false);
        ShowFinalPlanes();
        Redraw(false);
    }
    DeleteBackBuffer();
}

// ---- mouse -----------------------------------------------------------------------------------

void MCViewMPR::mousePressEvent(QMouseEvent* event)
{
    NoteMouseEvent(*event);
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) OnLButtonDownMPR(event->modifiers(), event->position().toPoint());
    event->accept();   // the right and middle buttons run no tool here
}

void MCViewMPR::mouseMoveEvent(QMouseEvent* event)
{
    NoteMouseEvent(*event);
    OnMouseMoveMPR(event->modifiers(), event->position().toPoint());
    event->accept();
}

void MCViewMPR::mouseReleaseEvent(QMouseEvent* event)
{
    NoteMouseEvent(*event);
    if (event->button() == Qt::LeftButton) OnLButtonUpMPR(event->modifiers(), event->position().toPoint());
    event->accept();
}

void MCViewMPR::OnLButtonDownMPR(Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const int tile = HitTestTile(point) - 1;
    // A press selects the tile under it before any tool starts, so the tool works with that tile
    // as the current one.
    if (tile >= 0) {
        SetCurrentTile(kLayout, tile);
        Redraw(false);
    }
    // The press captures the mouse already: Qt sends the moves and the release to this view.
    m_bLButtonDown = true;
    if (HitTestPlaneCentreAt(point)) {
        if (m_bShowLines) DragPlaneCentre(0, point);
        return;
    }
    const int tool = AppShell().m_nCurrentTool;
    // Level-window has its own handling here because a new window also means new planes; the
    // remaining tools run in the base view.
    if (tool == 2) {
        LevelWindowTool(0, point);
    } else if (IsMPRTool(tool)) {
        // Only tool 21 takes a mode, the zoom mode; the others get 0.
        ToolButtonDown(tool, tool == 21 ? AppShell().m_nZoomMode : 0, keys, point);
    }
}

void MCViewMPR::OnMouseMoveMPR(Qt::KeyboardModifiers keys, const QPoint& point)
{
    if (!GetDocument()) return;
    UpdateCursor();
    // The drag under way decides, not the current tool, so a drag is finished by the handler that
    // began it.
    if (IsCentreDragging()) {
        DragPlaneCentre(1, point);
        return;
    }
    if (m_bLevelWindowDrag) {
        LevelWindowTool(1, point);
        return;
    }
    OnMouseMove(keys, point);
}

void MCViewMPR::OnLButtonUpMPR(Qt::KeyboardModifiers keys, const QPoint& point)
{
    // Cleared before the early returns, so the button is not left marked as down on any path.
    m_bLButtonDown = false;
    if (IsCentreDragging()) {
        DragPlaneCentre(2, point);
        return;
    }
    if (m_bLevelWindowDrag) {
        LevelWindowTool(2, point);
        return;
    }
    if (!GetDocument()) return;
    const int tool = AppShell().m_nCurrentTool;
    if (IsMPRTool(tool)) ToolButtonUp(tool, tool == 21 ? AppShell().m_nZoomMode : 0, keys, point);
}

void MCViewMPR::wheelEvent(QWheelEvent* event)
{
    CVarloDICOMDoc* doc = GetDocument();
    const int delta = event->angleDelta().y();
    if (!doc || delta == 0) {
        event->ignore();
        return;
    }
    if (!doc->IsFrameVisible(doc->m_ImageSet.m_nCurrentPosition)) doc->SelectFirstVisibleFrame();
    const int frames = static_cast<int>(doc->m_ImageSet.GetFrameCount());
    // One event moves one slice, whatever the size of its delta. From position 5 a positive delta
    // goes to 4; at 0 it stays at 0. The planes are not resliced, as they do not depend on the
    // slice shown; only its line on them moves.
    const int next = std::clamp(doc->m_ImageSet.m_nCurrentPosition - (delta > 0 ? 1 : -1), 0, std::max(0, frames - 1));
    doc->SetCurrentFrameIndex(static_cast<uint32_t>(next));
    doc->OnCurrentFrameChanged();
    Redraw(false);
    event->accept();
}

bool MCViewMPR::UpdateCursor()
{
    if (!m_bShowLines) return CVarloDICOMView::UpdateCursor();
    if (IsCentreDragging() || HitTestPlaneCentre()) {
        // The cursor is set only when it changes or when the widget has lost its own, as this runs
        // on each mouse move.
        if (m_nCursorId != kCursorPlaneCentre || !testAttribute(Qt::WA_SetCursor))
            setCursor(VLToolCursor(kCursorPlaneCentre));
        m_nCursorId = kCursorPlaneCentre;
        return true;
    }
    return CVarloDICOMView::UpdateCursor();
}

// ---- hit tests -------------------------------------------------------------------------------

bool MCViewMPR::HitTestText(const QPoint& imagePos)
{
    MCEditableFrame* frame = GetCurrentFrame();
    return frame && frame->m_Annotations.HitTestType(imagePos) == 1;
}

bool MCViewMPR::HitTestTextAtCursor()
{
    QPoint p = CursorClientPos();
    const int tile = HitTestTile(p) - 1;
    // The order matters: ClientToImageClamped rewrites p from client to image pixels, and
    // HitTestText expects the latter.
    return tile >= 0 && ClientToImageClamped(tile, p) && HitTestText(p);
}

MCAnnotationObject* MCViewMPR::AnnotationAt(const QPoint& imagePos)
{
    MCEditableFrame* frame = GetCurrentFrame();
    return frame ? frame->m_Annotations.HitTest(imagePos) : nullptr;
}

// ---- commands --------------------------------------------------------------------------------

void MCViewMPR::OnToggleLines()
{
    m_bShowLines = !m_bShowLines;
    Redraw(false);
}

void MCViewMPR::OnResetMPR()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    MCImageSet& set = doc->m_ImageSet;
    vlmpr::ResetReslice(set);
    ++m_nReslices;
    MCTileLayout* layout = GetLayout(kLayout);
    if (!layout) return;
    for (int k = 0; k < 2; ++k) {
        MCEditableFrame* frame = set.m_pReslicedFrames[k];
        MCImage* image = frame ? frame->GetImage() : nullptr;
        // Plane k sits in tile k + 1, so the layout needs at least k + 2 tiles: two for plane 0
        // and three for plane 1.
        if (layout->GetTileCount() >= k + 2 && image) {
            MCTile* t = layout->GetTile(k + 1);
            t->m_nImageWidth = image->GetWidth();
            t->m_nImageHeight = image->GetHeight();
        }
    }
    // Comes after the new image sizes are stored, so that each tile is fitted to the planes the
    // reset has just made.
    for (int i = 0; i < layout->GetTileCount(); ++i) SetTileZoom(kLayout, i, GetFitZoom(kLayout, i), true);
}
