// The crop tool of the image view: a rectangle dragged out over the current tile, kept in
// image pixels, resized by eight handles or moved with the right button, and handed to the
// document's crop by a click inside it.
#include "view/varlodicomview.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "view/toolcursors.h"

namespace {

constexpr int kMinCropSize = 10;
const QColor kCropYellow(255, 255, 0);

MCRect NoRect() { return MCRect{-1, -1, -1, -1}; }

// Both points inside (QRect::normalized would move the corners of a reversed drag by one).
MCRect Spanned(const QPoint& a, const QPoint& b)
{
    return MCRect{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
}

// Client pixels of a drag in image pixels, dropping the fraction as the handles do.
int ImageDelta(int from, int to, double zoom) { return static_cast<int>(std::trunc((to - from) / zoom)); }

// One axis of a move: the span from..to shifted by d, stopping at 0 or last with its size kept.
void ShiftSpan(int from, int to, int d, int last, int& lo, int& hi)
{
    lo = from + d;
    if (lo < 0) {
        lo = 0;
        hi = to - from;
        return;
    }
    hi = to + d;
    if (hi > last) {
        hi = last;
        lo = from + last - to;
    }
}

}  // namespace

void CVarloDICOMView::RegisterCropTools(ToolHandlers& h)
{
    h.crop = [](CVarloDICOMView& v, int phase, Qt::KeyboardModifiers keys, const QPoint& point) {
        v.CropTool(phase, keys, point);
        return true;
    };
    h.cropMove = [](CVarloDICOMView& v, int phase, Qt::KeyboardModifiers, const QPoint& point) {
        v.CropMoveTool(phase, point);
        return true;
    };
}

void CVarloDICOMView::DropCropRectangle()
{
    m_nCropTile = -1;
    DeleteDragBuffers();
    if (QWidget::mouseGrabber() == this) releaseMouse();
    m_bLButtonDown = false;
}

void CVarloDICOMView::ShowCropFeedback()
{
    if (m_bmpSaved.isNull()) return;
    if (m_bmpWork.size() != m_bmpSaved.size()) m_bmpWork = m_bmpSaved.copy();
    {
        QPainter p(&m_bmpWork);
        p.drawImage(0, 0, m_bmpSaved);
        if (const MCTile* tile = GetTile(GetCurrentLayoutIndex(), m_nCropTile)) {
            const MCRect& t = tile->m_rcTile;
            p.setClipRect(QRect(t.left, t.top, t.Width(), t.Height()));
        }
        DrawCropRectangle(p);
    }
    PresentWorkBuffer();
}

void CVarloDICOMView::CropTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    if (phase == 0) {
        if (m_bCropShown) {
            m_nCropHandle = HitTestCropRect(point);
            m_bCropShown = false;
            if (m_nCropHandle == 1) {
                DropCropRectangle();
                const MCImage* image = doc->GetCurrentImage();
                const MCRect r = m_rcCrop;
                const bool whole = image && r.left == 0 && r.top == 0 &&
                                   r.right == static_cast<int>(image->GetWidth()) - 1 &&
                                   r.bottom == static_cast<int>(image->GetHeight()) - 1;
                if (image && !whole && !doc->IsLargeDataset()) doc->CropFrames(r.left, r.top, r.right, r.bottom);
                // The rectangle goes from the screen also when nothing was cropped.
                Redraw(false);
            } else if (m_nCropHandle >= 2) {
                CreateDragBuffers();   // the picture without the rectangle
                m_bCropResizing = true;
                m_bCropShown = true;
                m_rcCropPrev = m_rcCrop;
                m_ptDragStart = point;
                Redraw(false);
            } else {
                DropCropRectangle();
                Redraw(false);
            }
            return;
        }
        m_rgnOutline.ClearOutline();
        m_bSelectionAnimated = false;
        m_ptDragStart = point;
        m_nDashPhase = 0;
        m_bCropDrawing = true;
        m_rcCrop = m_rcCropPrev = MCRect{point.x(), point.y(), point.x(), point.y()};
        if (!AppShell().m_bCropFixed) return;
        // A fixed size: the press is a click, whose release makes the pixel under it the corner.
        OnLButtonUp(keys, point);
        if (const MCImage* image = doc->GetCurrentImage(); image && m_bCropShown) {
            m_rcCrop.right += std::max(AppShell().m_rcCrop.right(), kMinCropSize) - 1;
            m_rcCrop.bottom += std::max(AppShell().m_rcCrop.bottom(), kMinCropSize) - 1;
            m_rcCropPrev = NoRect();
            m_rcCrop.right = std::min(m_rcCrop.right, static_cast<int>(image->GetWidth()) - 1);
            m_rcCrop.bottom = std::min(m_rcCrop.bottom, static_cast<int>(image->GetHeight()) - 1);
            Redraw(false);
        }
        return;
    }

    if (phase == 1) {
        if (m_bCropResizing && m_nCropHandle >= 2 && !m_bmpSaved.isNull()) {
            const MCImage* image = doc->GetCurrentImage();
            if (!image) return;
            const int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
            const double z = GetZoom();
            const int dx = ImageDelta(m_ptDragStart.x(), point.x(), z);
            const int dy = ImageDelta(m_ptDragStart.y(), point.y(), z);
            MCRect& r = m_rcCrop;
            r = m_rcCropPrev;
            const int handle = m_nCropHandle;
            // The minimum size gives way to the image border, so the rectangle never leaves it.
            if (handle == 2 || handle == 5 || handle == 7)
                r.left = std::max(std::min(r.left + dx, r.right - kMinCropSize), 0);
            if (handle == 4 || handle == 6 || handle == 9)
                r.right = std::min(std::max(r.right + dx, r.left + kMinCropSize), w - 1);
            if (handle == 2 || handle == 3 || handle == 4)
                r.top = std::max(std::min(r.top + dy, r.bottom - kMinCropSize), 0);
            if (handle == 7 || handle == 8 || handle == 9)
                r.bottom = std::min(std::max(r.bottom + dy, r.top + kMinCropSize), h - 1);
            ShowCropFeedback();
        } else if (m_bCropDrawing) {
            // The outline inverted over the picture saved at the first move: each move starts
            // again from that picture, so the outline before is gone without a trace.
            m_rcCrop = m_rcCropPrev = Spanned(m_ptDragStart, point);
            const MCRect r = m_rcCrop;
            ShowShapeFeedback([r](QPainter& p) { p.drawRect(QRect(r.left, r.top, r.Width(), r.Height())); });
        }
        return;
    }

    if (m_bCropResizing) {
        m_bCropResizing = false;
        DeleteDragBuffers();
        m_rcCropPrev = NoRect();
        m_nCropHandle = 0;
        Redraw(false);
    } else if (m_bCropDrawing) {
        m_bCropDrawing = false;
        DeleteDragBuffers();
        MCRect r = Spanned(m_ptDragStart, point);
        const int tile = GetCurrentTile();
        if (ClientRectToImage(tile, r)) {
            m_rcCrop = r;
            m_bCropShown = true;
            m_nCropTile = tile;
        }
        m_rcCropPrev = NoRect();
        Redraw(false);
    }
}

void CVarloDICOMView::CropMoveTool(int phase, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    if (phase == 0) {
        m_bCropMoving = true;
        m_nCursorId = kCursorOpenHand;
        setCursor(VLToolCursor(kCursorOpenHand));
        m_bCropShown = false;
        CreateDragBuffers();   // the picture without the rectangle
        m_ptDragStart = point;
        m_rcCropPrev = m_rcCrop;
        m_bCropShown = true;
        Redraw(false);
        return;
    }
    if (phase == 2) {
        m_bCropMoving = false;
        m_nCursorId = kCursorCrop;
        setCursor(VLToolCursor(kCursorCrop));
        DeleteDragBuffers();
        return;
    }
    const MCImage* image = doc->GetCurrentImage();
    if (!m_bCropMoving || !image) return;
    if (HitTestCropRect(point) != 1) {
        // The pointer left the rectangle: the move ends where it was.
        DeleteDragBuffers();
        m_bCropMoving = false;
        Redraw(false);
        return;
    }
    if (m_bmpSaved.isNull()) return;
    const int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
    const double z = GetZoom();
    const int dx = ImageDelta(m_ptDragStart.x(), point.x(), z);
    const int dy = ImageDelta(m_ptDragStart.y(), point.y(), z);
    ShiftSpan(m_rcCropPrev.left, m_rcCropPrev.right, dx, w - 1, m_rcCrop.left, m_rcCrop.right);
    ShiftSpan(m_rcCropPrev.top, m_rcCropPrev.bottom, dy, h - 1, m_rcCrop.top, m_rcCrop.bottom);
    ShowCropFeedback();
}

void CVarloDICOMView::DrawCropRectangle(QPainter& p)
{
    if (m_nCropTile < 0) return;
    MCRect r = m_rcCrop;
    ImageRectToClient(m_nCropTile, r);
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(kCropYellow, 1));
    p.drawLine(l, t, rt, t);
    p.drawLine(rt, t, rt, b);
    p.drawLine(rt, b, l, b);
    p.drawLine(l, b, l, t);
    // Squares with exclusive right and bottom edges, filled in the outline's colour.
    const auto square = [&p](int x1, int y1, int x2, int y2) {
        if (x2 > x1 && y2 > y1) p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), kCropYellow);
    };
    const int mx = l + (rt - l) / 2 - 3, my = t + (b - t) / 2 - 3;
    square(l + 1, t + 1, l + 6, t + 6);
    square(rt - 5, t + 1, rt, t + 6);
    square(l + 1, b - 5, l + 6, b);
    square(rt - 5, b - 5, rt, b);
    square(mx, t + 1, mx + 6, t + 6);
    square(mx, b - 5, mx + 6, b);
    square(l + 1, my, l + 6, my + 6);
    square(rt - 5, my, rt, my + 6);
    p.restore();
}
