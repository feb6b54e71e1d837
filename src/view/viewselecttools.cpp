// The selection tools of the image view: rectangle, polygon, circle, ellipse and free hand
// shapes drawn over the view while dragged, then handed in image pixels to the document in
// the mode of the keys held at the press; the magic wand and the eyedropper act at the press.
#include "view/varlodicomview.h"

#include <QPainter>
#include <cmath>

#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"

namespace {

// The Op functions below name the first three modes and take any other value as subtraction.
enum Mode : int { kNew = 0, kAdd = 1, kIntersect = 2, kSubtract = -1 };

// The cast cuts toward zero, so this rounds correctly for values that are not negative, such as
// the radii it is used for: 2.4 gives 2 and 2.5 gives 3.
int RoundHalfUp(double v) { return static_cast<int>(v + 0.5); }

// Ticks from each corner of the square or bounding rectangle along its edges.
void DrawCornerTicks(QPainter& p, const QRect& r, int len)
{
    // A shape still too small for ticks gets none.
    if (len <= 0) return;
    // The far edges are left + width and top + height, because QRect::right() and bottom() lie one
    // pixel short of them, while Qt draws the outline of a rectangle or ellipse out to the full
    // width.
    const int l = r.left(), t = r.top(), rt = r.left() + r.width(), b = r.top() + r.height();
    p.drawLine(l, t, l + len, t);
    p.drawLine(l, t, l, t + len);
    p.drawLine(rt, t, rt - len, t);
    p.drawLine(rt, t, rt, t + len);
    p.drawLine(l, b, l + len, b);
    p.drawLine(l, b, l, b - len);
    p.drawLine(rt, b, rt - len, b);
    p.drawLine(rt, b, rt, b - len);
}

QRect ToQRect(const MCRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Accepts the two corners in any order: (50, 10) and (20, 40) give 20, 10, 50, 40.
MCRect Spanned(const QPoint& a, const QPoint& b)
{
    MCRect r;
    r.Set(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    return r;
}

void RectangleOp(CVarloDICOMDoc& d, int mode, int l, int t, int r, int b)
{
    switch (mode) {
    case kNew: d.SelectRectangle(l, t, r, b); break;
    case kAdd: d.AddRectangleToSelection(l, t, r, b); break;
    case kIntersect: d.IntersectSelectionWithRectangle(l, t, r, b); break;
    default: d.SubtractRectangleFromSelection(l, t, r, b); break;
    }
}

void CircleOp(CVarloDICOMDoc& d, int mode, const QPoint& c, int r)
{
    switch (mode) {
    case kNew: d.SelectCircle(c.x(), c.y(), r); break;
    case kAdd: d.AddCircleToSelection(c.x(), c.y(), r); break;
    case kIntersect: d.IntersectSelectionWithCircle(c.x(), c.y(), r); break;
    default: d.SubtractCircleFromSelection(c.x(), c.y(), r); break;
    }
}

void EllipseOp(CVarloDICOMDoc& d, int mode, const QPoint& c, int rx, int ry)
{
    switch (mode) {
    case kNew: d.SelectEllipse(c.x(), c.y(), rx, ry); break;
    case kAdd: d.AddEllipseToSelection(c.x(), c.y(), rx, ry); break;
    case kIntersect: d.IntersectSelectionWithEllipse(c.x(), c.y(), rx, ry); break;
    default: d.SubtractEllipseFromSelection(c.x(), c.y(), rx, ry); break;
    }
}

void PolygonOp(CVarloDICOMDoc& d, int mode, MCRegion& outline)
{
    switch (mode) {
    case kNew: d.SelectPolygon(outline.pointCount, outline.points); break;
    case kAdd: d.AddPolygonToSelection(outline.pointCount, outline.points); break;
    case kIntersect: d.IntersectSelectionWithPolygon(outline.pointCount, outline.points); break;
    default: d.SubtractPolygonFromSelection(outline.pointCount, outline.points); break;
    }
}

}  // namespace

int CVarloDICOMView::SelectionModeOf(Qt::KeyboardModifiers keys)
{
    const bool shift = keys & Qt::ShiftModifier, ctrl = keys & Qt::ControlModifier;
    // Both keys are tested before the single ones; otherwise Shift with Ctrl would be taken for
    // Shift alone.
    if (shift && ctrl) return kIntersect;
    if (shift) return kAdd;
    if (ctrl) return kSubtract;
    return kNew;
}

void CVarloDICOMView::RegisterSelectionTools(ToolHandlers& h)
{
    // Wraps a member function as a handler. The inner lambda copies the member pointer, so the
    // handler stays valid after this function has returned.
    auto phased = [](void (CVarloDICOMView::*tool)(int, Qt::KeyboardModifiers, const QPoint&)) {
        return [tool](CVarloDICOMView& v, int phase, Qt::KeyboardModifiers keys, const QPoint& point) {
            (v.*tool)(phase, keys, point);
            return true;
        };
    };
    h.rectangleSelect = phased(&CVarloDICOMView::RectangleSelectTool);
    h.polygonSelect = phased(&CVarloDICOMView::PolygonSelectTool);
    h.circleSelect = phased(&CVarloDICOMView::CircleSelectTool);
    h.ellipseSelect = phased(&CVarloDICOMView::EllipseSelectTool);
    h.freeHandSelect = phased(&CVarloDICOMView::FreeHandSelectTool);
    // Moves and the release are reported as handled too, though only the press does something.
    h.magicWand = [](CVarloDICOMView& v, int phase, Qt::KeyboardModifiers keys, const QPoint& point) {
        if (phase == 0) v.MagicWandTool(keys, point);
        return true;
    };
    h.eyedropper = [](CVarloDICOMView& v, int phase, Qt::KeyboardModifiers keys, const QPoint& point) {
        if (phase == 0) v.EyedropperTool(keys, point);
        return true;
    };
    // The polygon needs a handler of its own to end, since releasing the button does not finish
    // it.
    h.closePolygonSelection = [](CVarloDICOMView& v) { v.ClosePolygonSelection(); };
}

void CVarloDICOMView::BeginSelectionShape(Qt::KeyboardModifiers keys, bool redrawWhenNew)
{
    // The mode is fixed here for the whole shape, so pressing or letting go of a key during the
    // drag does not change it.
    m_nSelectionMode = SelectionModeOf(keys);
    m_rgnOutline.ClearOutline();
    m_bSelectionAnimated = false;
    // Rectangle and polygon ask for this redraw, the other shapes do not; when adding, subtracting
    // or intersecting the view is left as it is.
    if (redrawWhenNew && m_nSelectionMode == kNew) Redraw(false);
}

// Shows a shape in progress: the saved picture is copied to the work buffer, the shape is drawn
// over it, and the result is presented. The saved picture itself is not drawn on, so the shape of
// the previous move vanishes without being erased.
void CVarloDICOMView::ShowShapeFeedback(const std::function<void(QPainter&)>& draw)
{
    if (m_bmpSaved.isNull()) CreateDragBuffers();
    // There may be no picture to save even now; the drag then goes on without feedback.
    if (m_bmpSaved.isNull()) return;
    if (m_bmpWork.size() != m_bmpSaved.size()) m_bmpWork = m_bmpSaved.copy();
    {
        // The block around the painter ends it before the buffer is presented.
        QPainter p(&m_bmpWork);
        p.drawImage(0, 0, m_bmpSaved);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Inverts the pixels under the shape, so it shows on dark and on bright areas alike; the
        // colour of the pen has no effect.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.setPen(QPen(Qt::white, 0));
        p.setBrush(Qt::NoBrush);
        draw(p);
    }
    PresentWorkBuffer();
}

// Common last step of the shapes, the wand and the eyedropper. The shape tools call it even when
// no document took the shape, so panes and view are brought up to date either way.
void CVarloDICOMView::FinishSelectionShape()
{
    UpdateToolPanes();
    // Without a main frame the view's own animation still follows the new selection.
    UpdateSelectionAnimation();
    Redraw(false);
}

// ---- Rectangle (tool 3) ------------------------------------------------------------------------

void CVarloDICOMView::RectangleSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (phase == 0) {
        BeginSelectionShape(keys, true);
        m_ptDragStart = point;
        m_nDashPhase = 0;
        m_bRectSelecting = true;
        // With a fixed size there is nothing to drag: the press places the rectangle with its
        // top-left corner at the mouse and finishes the selection.
        if (AppShell().m_bRectangleFixed && doc) {
            m_bRectSelecting = false;
            m_bLButtonDown = false;   // the click ends the press
            QPoint p = point;
            ClientToImageClamped(GetCurrentTile(), p);
            // The fixed size is kept in right and bottom.
            const int w = AppShell().m_rcRectangle.right(), h = AppShell().m_rcRectangle.bottom();
            // The far corner is the last pixel inside, so a width of 64 at x = 10 is passed as 10
            // to 73.
            RectangleOp(*doc, m_nSelectionMode, p.x(), p.y(), p.x() + w - 1, p.y() + h - 1);
            // The value m_rcXor is given when no shape is being dragged.
            m_rcXor.Set(-1, -1, -1, -1);
            FinishSelectionShape();
            return;
        }
        m_rcShape.Set(point.x(), point.y(), point.x(), point.y());
        CreateDragBuffers();
    } else if (phase == 1) {
        m_rcShape = Spanned(m_ptDragStart, point);
        m_rcXor = m_rcShape;
        const QRect r = ToQRect(m_rcShape);
        ShowShapeFeedback([r](QPainter& p) { p.drawRect(r); });
    } else {
        m_bRectSelecting = false;
        m_rcXor.Set(-1, -1, -1, -1);
        DeleteDragBuffers();
        // Computed again from the release point, which may differ from that of the last move.
        m_rcShape = Spanned(m_ptDragStart, point);
        // A copy is converted, so m_rcShape stays in client pixels. If the conversion fails, the
        // document's selection is left alone.
        MCRect r = m_rcShape;
        if (doc && ClientRectToImage(GetCurrentTile(), r))
            RectangleOp(*doc, m_nSelectionMode, r.left, r.top, r.right, r.bottom);
        FinishSelectionShape();
    }
}

// ---- Circle (tool 5) and ellipse (tool 6) ----------------------------------------------------------

void CVarloDICOMView::CircleSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    // Distance from the press point in client pixels: 3 across and 4 down give a radius of 5.
    const auto radiusTo = [this](const QPoint& p) {
        return RoundHalfUp(std::hypot(double(p.x() - m_ptDragStart.x()), double(p.y() - m_ptDragStart.y())));
    };
    if (phase == 0) {
        BeginSelectionShape(keys, false);
        m_ptDragStart = point;
        if (AppShell().m_bCircleFixed) {
            m_bLButtonDown = false;
            QPoint c = point;
            const int tile = HitTestTile(point) - 1;
            // A press off the tiles selects nothing but still goes through the finishing step.
            if (doc && tile >= 0 && ClientToImageClamped(tile, c))
                CircleOp(*doc, m_nSelectionMode, c, AppShell().m_nCircleRadius);
            FinishSelectionShape();
            return;
        }
        CreateDragBuffers();
        m_bCircleSelecting = true;
        m_rcShape.Set(point.x(), point.y(), point.x(), point.y());
    } else if (phase == 1) {
        const int r = radiusTo(point);
        const QPoint c = m_ptDragStart;
        m_rcShape.Set(c.x() - r, c.y() - r, c.x() + r, c.y() + r);
        m_rcXor = m_rcShape;
        const QRect box = ToQRect(m_rcShape);
        ShowShapeFeedback([box, r](QPainter& p) {
            p.drawEllipse(box);
            // Limiting the ticks to the radius keeps those of neighbouring corners from
            // overlapping, as a side is two radii long.
            DrawCornerTicks(p, box, std::min(r, 10));
        });
    } else {
        m_bCircleSelecting = false;
        m_rcXor.Set(-1, -1, -1, -1);
        DeleteDragBuffers();
        // From client to image pixels: a radius of 50 at zoom 2 becomes 25.
        m_nShapeRadiusX = RoundHalfUp(radiusTo(point) / GetZoom());
        QPoint c = m_ptDragStart;
        ClientToImage(GetCurrentTile(), c);   // not clamped: the document bounds the shape
        if (doc) CircleOp(*doc, m_nSelectionMode, c, m_nShapeRadiusX);
        FinishSelectionShape();
    }
}

void CVarloDICOMView::EllipseSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (phase == 0) {
        BeginSelectionShape(keys, false);
        m_ptDragStart = point;
        // The ellipse shares the fixed size of the rectangle tool. Half of each side serves as
        // radius, cut to a whole number, so sides of 64 and 65 both give 32.
        if (AppShell().m_bRectangleFixed) {
            m_bLButtonDown = false;
            QPoint c = point;
            const int tile = HitTestTile(point) - 1;
            if (doc && tile >= 0 && ClientToImageClamped(tile, c))
                EllipseOp(*doc, m_nSelectionMode, c, AppShell().m_rcRectangle.right() / 2,
                          AppShell().m_rcRectangle.bottom() / 2);
            FinishSelectionShape();
            return;
        }
        CreateDragBuffers();
        m_bEllipseSelecting = true;
        m_rcShape.Set(point.x(), point.y(), point.x(), point.y());
    } else if (phase == 1) {
        m_rcShape = Spanned(m_ptDragStart, point);
        m_rcXor = m_rcShape;
        const QRect box = ToQRect(m_rcShape);
        // At most half the shorter side, so a flat ellipse gets short ticks: 40 by 12 gives 6.
        const int tick = std::min({m_rcShape.Width() / 2, m_rcShape.Height() / 2, 10});
        ShowShapeFeedback([box, tick](QPainter& p) {
            p.drawEllipse(box);
            DrawCornerTicks(p, box, tick);
        });
    } else {
        m_bEllipseSelecting = false;
        m_rcXor.Set(-1, -1, -1, -1);
        DeleteDragBuffers();
        // Taken from the shape of the last move; the release point is not read. Integer halves put
        // the center on a whole pixel: from 10 to 31 the width is 21, the half 10 and the center
        // 20.
        const int hw = m_rcShape.Width() / 2, hh = m_rcShape.Height() / 2;
        QPoint c(m_rcShape.left + hw, m_rcShape.top + hh);
        ClientToImage(GetCurrentTile(), c);
        const double zoom = GetZoom();
        // Radii are scaled by the zoom separately from the center, which goes through the full
        // conversion to an image position.
        m_nShapeRadiusX = RoundHalfUp(hw / zoom);
        m_nShapeRadiusY = RoundHalfUp(hh / zoom);
        if (doc) EllipseOp(*doc, m_nSelectionMode, c, m_nShapeRadiusX, m_nShapeRadiusY);
        FinishSelectionShape();
    }
}

// ---- Free hand (tool 7) and polygon (tool 4) ---------------------------------------------------------

void CVarloDICOMView::FreeHandSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (phase == 0) {
        // A press while a shape is still open continues it, keeping its points and its mode.
        if (!m_bFreeHandSelecting) BeginSelectionShape(keys, false);
        m_ptDragStart = point;
        CreateDragBuffers();
        m_bFreeHandSelecting = true;
        m_rgnOutline.AppendOutlinePoint(point);
        if (m_rgnOutline.pointCount == 1) m_ptLast = QPoint(-1, -1);
    } else if (phase == 1) {
        // Points are gathered in client pixels, before the test for a saved picture, so the
        // outline is complete even if nothing can be shown.
        m_rgnOutline.AppendOutlinePoint(point);
        if (m_rgnOutline.pointCount > 1)
            m_rgnOutline.ConnectOutlinePoints(m_rgnOutline.pointCount - 2, m_rgnOutline.pointCount - 1);
        if (m_bmpSaved.isNull()) return;
        // A fresh copy at each move, on which the whole outline is drawn again.
        m_bmpWork = m_bmpSaved.copy();
        const QPoint* pts = m_rgnOutline.points;
        const int n = m_rgnOutline.pointCount;
        // The newest point is left out until the next move. The outline may leave the view during
        // the drag, and setPixel takes only positions inside the image, hence the test.
        for (int i = 0; i + 1 < n; ++i)
            if (m_bmpWork.rect().contains(pts[i])) m_bmpWork.setPixel(pts[i], qRgb(0, 0, 0));
        PresentWorkBuffer();
    } else {
        m_bFreeHandSelecting = false;
        DeleteDragBuffers();
        const int tile = GetCurrentTile();
        // Converted in place, and before CloseOutline, so the closing works on image pixels like
        // the rest. Points off the image are drawn to its border by the clamping.
        for (int i = 0; i < m_rgnOutline.pointCount; ++i) ClientToImageClamped(tile, m_rgnOutline.points[i]);
        m_rgnOutline.CloseOutline();
        if (doc) PolygonOp(*doc, m_nSelectionMode, m_rgnOutline);
        // The outline points stay until the next shape clears them.
        m_rgnOutline.ClearMask();
        FinishSelectionShape();
    }
}

// Each press adds a corner and each move stretches a line from the last one. A release does
// nothing here; the shape stays open until ClosePolygonSelection.
void CVarloDICOMView::PolygonSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point)
{
    if (phase == 0) {
        // Later presses must not come through here, as it would drop the corners so far; the keys
        // of the first press therefore decide the mode.
        if (!m_bPolygonSelecting) BeginSelectionShape(keys, true);
        m_ptDragStart = point;
        m_bPolygonSelecting = true;
        m_rgnOutline.AppendOutlinePoint(point);
        if (m_rgnOutline.pointCount == 1) m_ptLast = QPoint(-1, -1);
        // The saved picture holds the sides drawn so far; the rubber line goes over it.
        CreateDragBuffers();
    } else if (phase == 1 && m_rgnOutline.pointCount > 0) {
        const QPoint last = m_rgnOutline.points[m_rgnOutline.pointCount - 1];
        m_ptLast = point;
        ShowShapeFeedback([last, point](QPainter& p) { p.drawLine(last, point); });
    }
}

void CVarloDICOMView::ClosePolygonSelection()
{
    m_bPolygonSelecting = false;
    DeleteDragBuffers();
    CVarloDICOMDoc* doc = GetDocument();
    if (m_rgnOutline.pointCount <= 2) {
        m_rgnOutline.ClearOutline();   // two clicks or fewer select nothing
        Redraw(false);
        return;
    }
    // The corners are still in client pixels. They are set aside so the outline can be built anew
    // from converted points, with the sides joined in image pixels; joining first and converting
    // after would scale the joined sides.
    MCRegion* copy = m_rgnOutline.Snapshot();
    m_rgnOutline.ClearOutline();
    // If the snapshot failed, the document is not called and the outline stays empty.
    if (copy) {
        const int tile = GetCurrentTile();
        for (int i = 0; i < copy->pointCount; ++i) {
            QPoint p = copy->points[i];
            ClientToImageClamped(tile, p);
            m_rgnOutline.AppendOutlinePoint(p);
            if (m_rgnOutline.pointCount > 1)
                m_rgnOutline.ConnectOutlinePoints(m_rgnOutline.pointCount - 2, m_rgnOutline.pointCount - 1);
        }
        // The snapshot belongs to this function, and its points have been copied over by now.
        delete copy;
        m_rgnOutline.CloseOutline();
        if (doc) PolygonOp(*doc, m_nSelectionMode, m_rgnOutline);
    }
    m_rgnOutline.ClearMask();
    FinishSelectionShape();
}

// ---- Magic wand (tool 8) and eyedropper (tool 9) --------------------------------------------------

void CVarloDICOMView::SimilarityTool(bool wand, Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const int tile = HitTestTile(point) - 1;
    QPoint seed = point;
    // A press off the image ends here, before the mode, the outline or the seed is touched.
    if (tile < 0 || !ClientToImageClamped(tile, seed)) return;
    const int mode = SelectionModeOf(keys);
    m_nSelectionMode = mode;
    m_rgnOutline.ClearOutline();
    m_bSelectionAnimated = false;
    // Only a new selection is remembered for a later change of tolerance.
    doc->SetWandSeed(seed, mode == kNew);
    const int x = seed.x(), y = seed.y();
    // The two tools differ only in the family of document calls; seed, mode and finish are shared.
    if (wand) {
        switch (mode) {
        case kNew: doc->SelectWandArea(x, y); break;
        case kAdd: doc->AddWandAreaToSelection(x, y); break;
        case kIntersect: doc->IntersectSelectionWithWandArea(x, y); break;
        default: doc->SubtractWandAreaFromSelection(x, y); break;
        }
    } else {
        switch (mode) {
        case kNew: doc->SelectColorArea(x, y); break;
        case kAdd: doc->AddColorAreaToSelection(x, y); break;
        case kIntersect: doc->IntersectSelectionWithColorArea(x, y); break;
        default: doc->SubtractColorAreaFromSelection(x, y); break;
        }
    }
    FinishSelectionShape();
}

// Acts on a press alone, because the registered handler filters out the other phases.
void CVarloDICOMView::MagicWandTool(Qt::KeyboardModifiers keys, const QPoint& point) { SimilarityTool(true, keys, point); }
void CVarloDICOMView::EyedropperTool(Qt::KeyboardModifiers keys, const QPoint& point)
{
    SimilarityTool(false, keys, point);
}
