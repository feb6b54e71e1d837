/*
 * Draws a scaled-down copy of a document's current image with a frame over the visible part, and
 * turns drags of that frame into scroll requests. ComputeRects derives both rectangles from the
 * document's tile, image and scroll position; painting and left presses rerun it, so the
 * rectangles follow the document without change notifications. CanDrag, the cursor and the hit
 * test read those rectangles. A drag runs from press through moves to release, with m_bDragging
 * and m_ptLast carrying its state.
 */
#include "ui/btnnavigator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A finite value truncated toward zero into int range; anything else is 0.
int ToInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    // Clamping comes before the cast because converting a double outside int's range is undefined
    // behaviour.
    v = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                   static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(v);
}

const QColor kFrameColor(255, 255, 64);
}  // namespace

MCBtnNavigator::MCBtnNavigator(QWidget* parent) : QWidget(parent)
{
    // Qt then skips erasing the background, so paintEvent has to cover every pixel; its
    // widget-sized buffer does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
}

void MCBtnNavigator::SetDocument(MCNavigatorSource* document)
{
    // The pointer is not owned. Null leaves both rectangles empty, so CanDrag turns false and only
    // the background is painted.
    m_pDocument = document;
    m_bDragging = false;
    m_rcImage = m_rcFrame = QRect();
    if (m_pDocument)
        ComputeRects();
    UpdateCursor();
    update();
}

// The thumbnail scale; 0 when the client area, the tile or the image is empty.
double MCBtnNavigator::Scale() const
{
    if (!m_pDocument)
        return 0.0;
    const QRect tile = m_pDocument->GetCurrentTileSize();
    const QRect image = m_pDocument->GetCurrentImageDisplaySize();
    const double w = width() - 2;
    const double h = height() - 2;
    // The larger of image and tile must fit on each axis, inside a one-pixel margin. A 102x102
    // widget with a 400x400 tile and an 800x600 image gives min(100/600, 100/800) = 0.125.
    const double dh = std::max(image.height(), tile.height());
    const double dw = std::max(image.width(), tile.width());
    if (w <= 0 || h <= 0 || dh <= 0 || dw <= 0)
        return 0.0;
    const double s = std::min(h / dh, w / dw);
    return std::isfinite(s) && s > 0 ? s : 0.0;
}

void MCBtnNavigator::ComputeRects()
{
    m_rcImage = m_rcFrame = QRect();
    if (!m_pDocument)
        return;
    const double s = Scale();
    if (s <= 0)
        return;
    const QRect tile = m_pDocument->GetCurrentTileSize();
    const QRect image = m_pDocument->GetCurrentImageDisplaySize();
    QPoint scroll;
    double zoom = 1.0;
    m_pDocument->GetCurrentTileScroll(&scroll, &zoom);
    if (!std::isfinite(zoom))
        zoom = 1.0;
    const int W = width() - 2;
    const int H = height() - 2;
    const int ox = ToInt(scroll.x() * zoom * s);
    const int oy = ToInt(scroll.y() * zoom * s);
    const int iw = ToInt(image.width() * s);
    const int ih = ToInt(image.height() * s);
    // At scale 0.125 an 800x600 image becomes 100x75, centred in a 100x100 area at (1, 13).
    m_rcImage = QRect((W - iw) / 2 + 1, (H - ih) / 2 + 1, iw, ih);

    // Places the frame along one axis. A tile at least as large as the image is centred and
    // ignores the scroll; otherwise, a 400 tile over an 800 image at 0.125 is 50 long, and scroll
    // 200 at zoom 1 starts it at 1 + 25 = 26.
    auto axis = [&](int tileExtent, int imageExtent, int offset, int usable, int imageStart, int* start, int* extent) {
        *extent = ToInt(tileExtent * s);
        if (tileExtent >= imageExtent)
            *start = (usable - *extent) / 2 + 1;
        else
            *start = imageStart + offset;
    };
    int x = 0, fw = 0, y = 0, fh = 0;
    axis(tile.width(), image.width(), ox, W, m_rcImage.left(), &x, &fw);
    axis(tile.height(), image.height(), oy, H, m_rcImage.top(), &y, &fh);
    m_rcFrame = QRect(x, y, fw, fh);
}

bool MCBtnNavigator::CanDrag() const
{
    return m_pDocument && !m_rcImage.isEmpty() &&
           (m_rcFrame.width() < m_rcImage.width() || m_rcFrame.height() < m_rcImage.height());
}

void MCBtnNavigator::UpdateCursor()
{
    if (CanDrag())
        setCursor(m_bDragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        unsetCursor();
}

void MCBtnNavigator::DrawNavigator(QPainter& painter)
{
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (!m_pDocument)
        return;
    ComputeRects();
    if (m_rcImage.isEmpty())
        return;
    const QImage bitmap = m_pDocument->GetCurrentDisplayBitmap();
    if (!bitmap.isNull())
        painter.drawImage(m_rcImage, bitmap, bitmap.rect());
    if (m_rcFrame.width() > 0 && m_rcFrame.height() > 0) {
        painter.setPen(QPen(kFrameColor, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel past the rectangle's width and height, hence the -1; the
        // second, nested outline makes the frame two pixels thick.
        painter.drawRect(m_rcFrame.adjusted(0, 0, -1, -1));
        painter.drawRect(m_rcFrame.adjusted(1, 1, -2, -2));
    }
}

void MCBtnNavigator::paintEvent(QPaintEvent*)
{
    QImage buffer(size(), QImage::Format_RGB32);   // drawn off screen, then copied
    {
        // The inner scope ends this painter before the buffer is drawn to the widget.
        QPainter p(&buffer);
        DrawNavigator(p);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, buffer);
    // DrawNavigator may have changed the rectangles, and with them whether dragging is possible.
    UpdateCursor();
}

void MCBtnNavigator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The view may have scrolled since the last paint, so the hit test needs fresh rectangles.
    ComputeRects();
    const QPoint pt = event->position().toPoint();
    const bool inside = pt.x() >= m_rcFrame.left() && pt.x() <= m_rcFrame.left() + m_rcFrame.width() &&
                        pt.y() >= m_rcFrame.top() && pt.y() <= m_rcFrame.top() + m_rcFrame.height();
    if (CanDrag() && inside) {
        m_bDragging = true;
        m_ptLast = pt;
        UpdateCursor();
    }
    event->accept();
}

void MCBtnNavigator::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging || !m_pDocument || !m_pDocument->HasView())
        return QWidget::mouseMoveEvent(event);
    const QPoint pt = event->position().toPoint();
    const double s = Scale();
    const double zoom = m_pDocument->GetViewZoom();
    if (s > 0 && std::isfinite(zoom) && zoom > 0) {
        // Last minus current: 10 pixels to the right at scale 0.125 is -80 in view pixels, and
        // zoom 2 makes that -40.
        const int dx = ToInt((m_ptLast.x() - pt.x()) / s);
        const int dy = ToInt((m_ptLast.y() - pt.y()) / s);
        m_pDocument->ScrollCurrentTile(ToInt(dx / zoom), ToInt(dy / zoom));
        // Repaints at once, so the frame is recomputed from the new scroll position before the
        // next move.
        repaint();
    }
    m_ptLast = pt;
    event->accept();
}

void MCBtnNavigator::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_bDragging) {
        m_bDragging = false;
        update();
        UpdateCursor();
    }
    event->accept();
}

// Accepting the event keeps the wheel from reaching the parent widget.
void MCBtnNavigator::wheelEvent(QWheelEvent* event) { event->accept(); }
