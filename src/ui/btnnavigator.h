#pragma once
// The navigator thumbnail of the Navigation pane: the current frame of a
// document with a frame around the part its view shows; dragging that frame
// scrolls the view.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

// What the navigator needs of a document and its view. The document side
// implements it; the pane hands it to the navigator and clears it before the
// document goes away.
class MCNavigatorSource {
public:
    virtual ~MCNavigatorSource() = default;
    // The tile that shows the current frame, in view pixels.
    virtual QRect GetCurrentTileSize() const = 0;
    // The zoomed image inside that tile.
    virtual QRect GetCurrentImageDisplaySize() const = 0;
    // That tile's scroll position and zoom.
    virtual void GetCurrentTileScroll(QPoint* scroll, double* zoom) const = 0;
    // The display bitmap of the current frame (null image when there is none).
    virtual QImage GetCurrentDisplayBitmap() const = 0;
    virtual bool HasView() const = 0;
    virtual double GetViewZoom() const = 0;
    virtual void ScrollCurrentTile(int dx, int dy) = 0;
};

class MCBtnNavigator : public QWidget {
    Q_OBJECT
public:
    explicit MCBtnNavigator(QWidget* parent = nullptr);

    void SetDocument(MCNavigatorSource* document);
    MCNavigatorSource* GetDocument() const { return m_pDocument; }

    // Recomputes the image and frame rectangles from the document.
    void ComputeRects();
    QRect GetImageRect() const { return m_rcImage; }
    QRect GetFrameRect() const { return m_rcFrame; }
    bool IsDragging() const { return m_bDragging; }
    // Whether the view shows only a part of the image (the frame can be dragged).
    bool CanDrag() const;

    void DrawNavigator(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double Scale() const;
    void UpdateCursor();

    MCNavigatorSource* m_pDocument = nullptr;
    QRect m_rcImage;
    QRect m_rcFrame;
    bool m_bDragging = false;
    QPoint m_ptLast;
};
