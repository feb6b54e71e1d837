#pragma once
// The ruler frame between the MDI child frame and the image view: a horizontal ruler along
// the top, a vertical ruler along the left, the view in the rest, and the view's two scroll
// bars with the size box between them. The rulers are painted by the frame itself in the
// view's measurement units, with a line at the mouse position.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include "app/base/mdidocument.h"

class MCChildFrameBase;
class CVarloDICOMDoc;
class CVarloDICOMView;
class QMenu;
class QPainter;
class QScrollBar;

// The tick step of a ruler or grid axis for a scale of `scale` screen pixels per unit:
// round(1 / scale) x 10 units, or 5 when that rounds to 0. False (nothing to draw) when the
// scale is not a positive finite number or so small that the step would not fit.
bool VLRulerStep(double scale, int& step);

class MCFolderFrame : public MCRulerFrame {
    Q_OBJECT
public:
    static constexpr int kPaneId = 0xE900;
    static constexpr int kHorzScrollBarId = 59904;
    static constexpr int kVertScrollBarId = 59905;
    static constexpr int kSizeBoxId = 0xFFFF;
    static constexpr int kUnitsMenu = 327;

    explicit MCFolderFrame(QWidget* parent = nullptr);
    ~MCFolderFrame() override;

    // The document template's factory.
    static MCRulerFrame* CreateObject();

    // Takes the child frame and puts the view inside the frame; false without a view.
    bool CreateFrame(MCChildFrameBase* childFrame, MCView* view);
    void SetView(MCView* view) override;

    // Places view, scroll bars and size box in `client`.
    void RecalcLayout(const QRect& client);
    // The same for the current client rectangle.
    void RecalcLayout() override { RecalcLayout(rect()); }
    void OnRecalcLayout() { RecalcLayout(rect()); }

    // The rulers in client coordinates (Qt rectangles); empty when that ruler is hidden.
    QRect GetHorzRulerRect() const;
    QRect GetVertRulerRect() const;
    // Height of the horizontal ruler and width of the vertical one: the text height of
    // "9999" in the ruler font plus 4.
    int RulerThickness() const;

    // The image origin in the view's client coordinates and the zoom of the current tile.
    void SetRulerOrigin(int x, int y, double zoom);
    // Scroll ranges 0..maximum; a bar is enabled exactly when its maximum is nonzero.
    void SetScrollRanges(int horzMax, int vertMax);
    void SetScrollPages(int horzPage, int vertPage);
    void SetScrollPositions(int horzPos, int vertPos);

    // The frame's own picture (rulers, corner, mouse line) over its client rectangle.
    void PaintFrame(QPainter& p);
    // The frame painted into a new client-sized image (the view and bars not included).
    QImage RenderRulers();

    // Ruler spacing (millimetres per pixel, or 1) for each axis: the horizontal axis takes the
    // first Pixel Spacing value, the vertical the second. Always positive and finite.
    void GetRulerSpacing(double& horizontal, double& vertical) const;
    // The grid's spacing: only zero values become 1 (the grid's loops refuse the rest).
    void GetGridSpacing(double& horizontal, double& vertical) const;
    int GetMeasurementUnits() const;

    // One ruler's ticks and labels into `ruler` (a Qt rectangle). `origin` is the
    // image origin along the ruler, `negativeLimit` the edge beyond which the ticks before the
    // origin stop. Nothing is drawn for a zoom or spacing that is not positive and finite.
    static void DrawRulerTicks(QPainter& p, const QRect& ruler, bool vertical, int origin, int negativeLimit,
                               double zoom, double spacing, int units, const QColor& positive,
                               const QColor& negative, const QColor& shadow, const QColor& background);
    // The grid lines of one axis over `area`: every fifth tick from `origin`, 0xA0A0A0 at the
    // long ticks and 0xC0C0C0 at the middle ones. Guarded like the rulers.
    static void DrawGridLines(QPainter& p, const QRect& area, int origin, bool horizontalLines, double zoom,
                              double spacing);

    MCChildFrameBase* GetChildFrame() const;
    CVarloDICOMView* GetDicomView() const;
    QScrollBar* HorzScrollBar() const { return m_pHorzScrollBar; }
    QScrollBar* VertScrollBar() const { return m_pVertScrollBar; }
    QWidget* SizeBox() const { return m_pSizeBox; }
    // The units popup (menu 327's first submenu), owned by the caller.
    QMenu* CreateUnitsMenu(QWidget* owner);

    // m_bHorizontalRuler and m_bVerticalRuler (the shown flags) are the base class's.
    double m_dZoom = 1.0;
    QColor m_clrBorder;
    QColor m_clrBackground;
    QColor m_clrPositive;
    QColor m_clrNegative{255, 0, 0};
    QString m_strFontFace = QStringLiteral("Lucida");
    int32_t m_nOriginX = 0;   // image origin in the frame's client coordinates
    int32_t m_nOriginY = 0;
    // The mouse position last seen over the frame or the view; (-1, -1) when outside.
    QPoint m_ptMouse{-1, -1};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReadSystemColors();
    void OnScrollAction(bool horizontal, int action);
    QFont RulerFont() const;

    MCChildFrameBase* m_pChildFrame = nullptr;
    QScrollBar* m_pHorzScrollBar = nullptr;
    QScrollBar* m_pVertScrollBar = nullptr;
    QWidget* m_pSizeBox = nullptr;
    // Scroll maxima as given; the bars' own maxima leave room for the page.
    int m_nHorzMax = 0;
    int m_nVertMax = 0;
};
