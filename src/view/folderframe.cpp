/*
 * Lays out a document view inside a frame with optional rulers and two scroll bars, and paints the
 * rulers' ticks, labels and mouse line. Layout comes first: RecalcLayout places the view, and
 * SetRulerOrigin then adds the view's offset to the origin that painting uses. Scroll bar state is
 * set in the order ranges, pages, positions, while user actions on the bars go back to the view as
 * relative scroll amounts. PaintFrame draws for both the screen and an off-screen image, taking
 * units and pixel spacing from the view and its document. The view's mouse moves arrive through an
 * event filter, so the mouse line keeps following the pointer over the view.
 */
#include "view/folderframe.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

#include "app/base/childframebase.h"
#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "document/varlodicomdoc.h"
#include "view/varlodicomview.h"

namespace {

// Smaller scales would give steps (and labels) beyond any sensible number.
constexpr double kMinRulerScale = 1.0e-7;
// Ticks whose labels may still reach into the ruler from before its start.
constexpr int kLabelMargin = 200;

int RoundToPixel(double v)
{
    // floor after adding a half rounds halves upward on both sides of zero: 2.5 gives 3 and -2.5
    // gives -2. A plain cast would truncate towards zero and make the tick spacing uneven around
    // it.
    return static_cast<int>(std::floor(v + 0.5));
}

// A command id with the menu text that is used only when the command table has no entry for that
// id.
struct UnitItem {
    int id;
    const char* text;
};
// The array order is the order of the entries in the units menu.
constexpr UnitItem kUnitItems[] = {
    {33355, "&Millimeters"},
    {33347, "&Centimeters"},
    {33348, "&Pixels"},
    {33689, "&US Region's Units"},
};

}  // namespace

// Picks the number of units between neighbouring ticks from the screen pixels per unit. Scale 1
// gives 10 units, scale 0.25 gives 40, and scale 4 rounds 0.25 down to 0 and so gives 5, which is
// 20 pixels. On false, step is left untouched and the caller must not draw.
bool VLRulerStep(double scale, int& step)
{
    if (!std::isfinite(scale) || scale < kMinRulerScale) return false;
    // The lower bound on scale keeps 1 / scale at ten million or less, so both this cast and the
    // multiplication by ten fit in an int.
    const int rounded = static_cast<int>(1.0 / scale + 0.5);
    step = rounded > 0 ? rounded * 10 : 5;
    return true;
}

MCFolderFrame::MCFolderFrame(QWidget* parent) : MCRulerFrame(parent)
{
    setObjectName(QStringLiteral("PxlFolderFrame"));
    setMouseTracking(true);
    ReadSystemColors();
    m_pHorzScrollBar = new QScrollBar(Qt::Horizontal, this);
    m_pHorzScrollBar->setObjectName(QStringLiteral("ScrollBar%1").arg(kHorzScrollBarId));
    m_pVertScrollBar = new QScrollBar(Qt::Vertical, this);
    m_pVertScrollBar->setObjectName(QStringLiteral("ScrollBar%1").arg(kVertScrollBarId));
    m_pSizeBox = new QWidget(this);
    m_pSizeBox->setObjectName(QStringLiteral("SizeBox"));
    m_pSizeBox->setAutoFillBackground(true);
    m_pSizeBox->setBackgroundRole(QPalette::Button);
    // The bars start empty and disabled; SetScrollRanges enables a bar once it has somewhere to
    // go.
    for (QScrollBar* bar : {m_pHorzScrollBar, m_pVertScrollBar}) {
        bar->setRange(0, 0);
        bar->setEnabled(false);
    }
    // actionTriggered reports user actions and is not emitted by setValue, so SetScrollPositions
    // can move the bars without scrolling the view a second time.
    connect(m_pHorzScrollBar, &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollAction(true, action); });
    connect(m_pVertScrollBar, &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollAction(false, action); });
}

MCFolderFrame::~MCFolderFrame() = default;

MCRulerFrame* MCFolderFrame::CreateObject()
{
    // The new frame has no parent, so the caller owns it until it is placed in a widget tree.
    return new MCFolderFrame;
}

// The child frame is stored before SetView runs, because the layout done there asks it for its
// mode. It stays stored even when a null view makes the call fail.
bool MCFolderFrame::CreateFrame(MCChildFrameBase* childFrame, MCView* view)
{
    m_pChildFrame = childFrame;
    if (!view) return false;
    SetView(view);
    return true;
}

// Swaps the view and lays the frame out again. The filter comes off the old view first, so a
// replaced view no longer moves this frame's mouse line. A null view is accepted and leaves the
// layout as it was.
void MCFolderFrame::SetView(MCView* view)
{
    if (MCView* old = GetView()) old->removeEventFilter(this);
    MCRulerFrame::SetView(view);
    if (view) {
        view->setObjectName(QStringLiteral("Pane%1").arg(kPaneId));
        // Moves without a button must reach the frame too: the mouse line follows them.
        view->setMouseTracking(true);
        view->installEventFilter(this);
    }
    RecalcLayout(rect());
}

// Without a child frame from CreateFrame, the nearest ancestor of that class is used; the result
// is null when there is none, and callers must allow for that.
MCChildFrameBase* MCFolderFrame::GetChildFrame() const
{
    if (m_pChildFrame) return m_pChildFrame;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* child = qobject_cast<MCChildFrameBase*>(w)) return child;
    return nullptr;
}

// Gives null both without a view and for a view of another class, so callers test the result once
// for both cases.
CVarloDICOMView* MCFolderFrame::GetDicomView() const
{
    return qobject_cast<CVarloDICOMView*>(GetView());
}

// Runs again at each PaintFrame, so a changed palette shows at the next repaint without separate
// handling.
void MCFolderFrame::ReadSystemColors()
{
    const QPalette pal = palette();
    m_clrBorder = pal.color(QPalette::Button);
    m_clrBackground = pal.color(QPalette::Button);
    m_clrPositive = pal.color(QPalette::ButtonText);
    m_clrNegative = QColor(255, 0, 0);
}

QFont MCFolderFrame::RulerFont() const
{
    // The size is set in pixels rather than points, so the ruler thickness does not grow with the
    // screen's resolution setting.
    QFont font(m_strFontFace);
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int MCFolderFrame::RulerThickness() const
{
    return QFontMetrics(RulerFont()).boundingRect(QStringLiteral("9999")).height() + 4;
}

// The horizontal ruler gives up its left end to the corner when both rulers are on. With a client
// 400 wide and a thickness of 12 it starts at 12 and is 388 wide. A ruler that is off yields an
// empty rectangle, which the painting code uses as its test.
QRect MCFolderFrame::GetHorzRulerRect() const
{
    if (!m_bHorizontalRuler) return {};
    const QRect client = rect();
    const int thickness = RulerThickness();
    const int left = client.left() + (m_bVerticalRuler ? thickness : 0);
    return QRect(left, client.top(), client.right() - left + 1, thickness);
}

QRect MCFolderFrame::GetVertRulerRect() const
{
    if (!m_bVerticalRuler) return {};
    const QRect client = rect();
    const int thickness = RulerThickness();
    const int top = client.top() + (m_bHorizontalRuler ? thickness : 0);
    return QRect(client.left(), top, thickness, client.bottom() - top + 1);
}

// Places the view, both bars and the size box. In a 400 by 300 client with bars 16 wide and rulers
// 12 thick, the view starts at (13, 13) and measures 371 by 271. Without a view nothing is moved.
void MCFolderFrame::RecalcLayout(const QRect& client)
{
    MCView* view = GetView();
    if (!view) return;
    MCChildFrameBase* child = GetChildFrame();
    // The child frame's mode takes precedence over the view's. In mode 1 the extent is 0, which
    // hides the bars and the size box and gives their space to the view.
    const bool tiles = child ? child->GetMode() == 1 : view->m_nMode == 1;
    const int extent = tiles ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pVertScrollBar);
    // Exclusive right and bottom edges, as the layout counts them.
    const int right = client.left() + client.width() - extent;
    const int bottom = client.top() + client.height() - extent;
    int top = client.top();
    int left = client.left();
    // QRect's bottom() is the last row inside, so adding 2 leaves one free row between ruler and
    // view; the column beside the vertical ruler works the same way.
    if (m_bHorizontalRuler) top = GetHorzRulerRect().bottom() + 2;
    if (m_bVerticalRuler) left = GetVertRulerRect().right() + 2;
    view->setGeometry(QRect(left, top, std::max(0, right - left), std::max(0, bottom - top)));

    m_pVertScrollBar->setGeometry(right, client.top(), extent, std::max(0, bottom - client.top()));
    m_pVertScrollBar->setVisible(extent != 0 && bottom > 0);
    m_pHorzScrollBar->setGeometry(client.left(), bottom, std::max(0, right - client.left()), extent);
    m_pHorzScrollBar->setVisible(extent != 0 && right > 0);
    m_pSizeBox->setGeometry(right, bottom, extent, extent);
    m_pSizeBox->setVisible(extent != 0);
    update();
}

// Call this after the layout has settled: the offset is added once here, and RecalcLayout does not
// correct a stored origin when the view moves later.
void MCFolderFrame::SetRulerOrigin(int x, int y, double zoom)
{
    // The origin is kept in the frame's coordinates: the view's offset inside the frame added.
    const QPoint offset = GetView() ? GetView()->geometry().topLeft() : QPoint();
    m_nOriginX = x + offset.x();
    m_nOriginY = y + offset.y();
    m_dZoom = zoom;
    update();
}

void MCFolderFrame::SetScrollRanges(int horzMax, int vertMax)
{
    // The full maxima are kept apart from the bars because SetScrollPages shortens the bars' own
    // maxima. Starting from these members lets it run repeatedly without shortening them further.
    m_nHorzMax = std::max(0, horzMax);
    m_nVertMax = std::max(0, vertMax);
    m_pHorzScrollBar->setRange(0, m_nHorzMax);
    m_pHorzScrollBar->setEnabled(m_nHorzMax != 0);
    m_pVertScrollBar->setRange(0, m_nVertMax);
    m_pVertScrollBar->setEnabled(m_nVertMax != 0);
}

// Needs SetScrollRanges first and must be repeated after it, since that call puts the full range
// back. With a maximum of 499 and a page of 100 the last position becomes 400. A page of 0 keeps
// the full range, and a page larger than the range leaves only position 0.
void MCFolderFrame::SetScrollPages(int horzPage, int vertPage)
{
    // A page of p leaves the last position at maximum - p + 1, as the system's bars do.
    auto apply = [](QScrollBar* bar, int maximum, int page) {
        page = std::max(0, page);
        bar->setPageStep(std::max(1, page));
        bar->setMaximum(page > 0 ? std::max(0, maximum - page + 1) : maximum);
    };
    apply(m_pHorzScrollBar, m_nHorzMax, horzPage);
    apply(m_pVertScrollBar, m_nVertMax, vertPage);
}

// A disabled bar keeps its value. For an enabled one Qt clamps the value to the current range, so
// ranges and pages have to be set before.
void MCFolderFrame::SetScrollPositions(int horzPos, int vertPos)
{
    if (m_pHorzScrollBar->isEnabled()) m_pHorzScrollBar->setValue(horzPos);
    if (m_pVertScrollBar->isEnabled()) m_pVertScrollBar->setValue(vertPos);
}

// Turns a bar action into a relative scroll of the current tile. Amounts are positive towards the
// start of the bar and negative towards its end. Actions not listed, such as jumping to either
// end, scroll nothing.
void MCFolderFrame::OnScrollAction(bool horizontal, int action)
{
    CVarloDICOMView* view = GetDicomView();
    if (!view) return;
    auto by = [&](int amount) {
        if (horizontal)
            view->ScrollCurrentTile(amount, 0);
        else
            view->ScrollCurrentTile(0, amount);
    };
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: by(1); break;
    case QAbstractSlider::SliderSingleStepAdd: by(-1); break;
    case QAbstractSlider::SliderPageStepSub: by(20); break;
    case QAbstractSlider::SliderPageStepAdd: by(-20); break;
    case QAbstractSlider::SliderMove: {
        const int layout = view->GetCurrentLayoutIndex();
        const int tile = view->GetCurrentTile();
        if (tile < 0) return;
        // Dragging gives an absolute position, so the difference from the tile's own position is
        // sent: a tile at 50 with the slider at 80 scrolls by -30, the same sign as a step
        // forward.
        QPoint current;
        view->GetTileScrollPos(layout, tile, current);
        QScrollBar* bar = horizontal ? m_pHorzScrollBar : m_pVertScrollBar;
        // Qt updates sliderPosition before it emits the action but value only afterwards, so
        // value() would still give the old place here.
        const int position = bar->sliderPosition();
        if (horizontal)
            view->ScrollTile(layout, tile, current.x() - position, 0);
        else
            view->ScrollTile(layout, tile, 0, current.y() - position);
        break;
    }
    default: break;
    }
}

int MCFolderFrame::GetMeasurementUnits() const
{
    const CVarloDICOMView* view = GetDicomView();
    // Without a suitable view the answer is 2, for which both spacing methods return 1.
    return view ? view->m_nMeasurementUnits : 2;
}

namespace {

// The spacing pair of the view's document before any fallback: (0, 0) when unknown.
void DocumentSpacing(const CVarloDICOMView* view, double& first, double& second)
{
    first = second = 0.0;
    // A missing document and one of another class both end as null in the cast and leave the pair
    // at zero.
    const auto* doc = view ? dynamic_cast<const CVarloDICOMDoc*>(view->MCView::GetDocument()) : nullptr;
    if (!doc) return;
    const MCImageSet& set = doc->m_ImageSet;
    if (set.m_bDicom || set.m_bSeries) {
        set.GetPixelSpacing(first, second);   // zero values come back as 1
    } else {
        first = doc->m_dPixelSpacingRow;
        second = doc->m_dPixelSpacingColumn;
    }
}

}  // namespace

// Document spacing counts only for units 0 and 1; otherwise one unit is one image pixel. Each zero
// becomes 1 separately, but a negative or non-finite value discards the whole pair: 0.5 and -1
// give 1 and 1.
void MCFolderFrame::GetRulerSpacing(double& horizontal, double& vertical) const
{
    horizontal = vertical = 1.0;
    const int units = GetMeasurementUnits();
    if (units != 0 && units != 1) return;
    double first = 0, second = 0;
    DocumentSpacing(GetDicomView(), first, second);
    if (first == 0.0) first = 1.0;
    if (second == 0.0) second = 1.0;
    if (!(first > 0.0) || !(second > 0.0) || !std::isfinite(first) || !std::isfinite(second)) return;
    horizontal = first;
    vertical = second;
}

// Unlike GetRulerSpacing, only zeros are replaced here, so 0.5 and -1 come back unchanged.
// DrawGridLines draws nothing for a spacing that is not positive and finite.
void MCFolderFrame::GetGridSpacing(double& horizontal, double& vertical) const
{
    horizontal = vertical = 1.0;
    const int units = GetMeasurementUnits();
    if (units != 0 && units != 1) return;
    double first = 0, second = 0;
    DocumentSpacing(GetDicomView(), first, second);
    horizontal = first == 0.0 ? 1.0 : first;
    vertical = second == 0.0 ? 1.0 : second;
}

// Draws one ruler as two runs of ticks going outwards from the origin, both counted by k from 0.
// Zoom 2 and spacing 0.5 give 4 pixels per unit, a step of 5 units and 20 pixels between ticks;
// tick 10 then lies 200 pixels from the origin and stands for 50 units. Unusable zoom or spacing,
// NaN included, draws nothing.
void MCFolderFrame::DrawRulerTicks(QPainter& p, const QRect& ruler, bool vertical, int origin, int negativeLimit,
                                   double zoom, double spacing, int units, const QColor& positive,
                                   const QColor& negative, const QColor& shadow, const QColor& background)
{
    if (ruler.isEmpty() || !std::isfinite(zoom) || !(zoom > 0.0) || !std::isfinite(spacing) || !(spacing > 0.0))
        return;
    const double scale = zoom / spacing;
    int step = 0;
    if (!VLRulerStep(scale, step)) return;
    const double distance = step * scale;   // screen pixels between ticks, at least about 6.7
    // The tick loops end only because each step moves along the ruler, so a zero or infinite
    // distance must not reach them.
    if (!std::isfinite(distance) || distance <= 0.0) return;

    // Across the ruler: L the outer edge, R the inner (image) edge, exclusive.
    const int L = vertical ? ruler.left() : ruler.top();
    const int R = vertical ? ruler.left() + ruler.width() : ruler.top() + ruler.height();
    // Ticks grow from the inner edge outwards. With L at 0 and R at 12 they start at 2, 5 and 8
    // and end at 10, which leaves row 11 to the edge line.
    const int longFrom = L + 2;
    const int middleFrom = R - (R - L) / 2 - 1;
    const int shortFrom = R - (R - L) / 4 - 1;
    const int tickTo = R - 2;   // last pixel of a tick that ends before R - 1
    // Along the ruler: the exclusive end.
    const int end = vertical ? ruler.top() + ruler.height() : ruler.left() + ruler.width();

    QFont font(QStringLiteral("Lucida"));
    font.setPixelSize(10);
    font.setStyleStrategy(QFont::NoAntialias);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    const QFontMetrics metrics(font);

    auto line = [&](int along, int from, int to) {
        if (vertical)
            p.drawLine(QPoint(from, along), QPoint(to, along));
        else
            p.drawLine(QPoint(along, from), QPoint(along, to));
    };
    // Fills the text box before writing, which wipes whatever was drawn beneath it. The text
    // starts 2 pixels past its tick so that the tick stays visible. The inner save and restore
    // keep the translation and rotation from carrying over to later ticks.
    auto label = [&](int along, qint64 value, const QColor& color) {
        const QString text = QString::number(value);
        const int w = metrics.horizontalAdvance(text);
        const int h = metrics.height();
        p.save();
        if (vertical) {
            // Turned by 90 degrees, reading upward, just below the tick.
            p.translate(ruler.left(), along + w + 2);
            p.rotate(-90);
        } else {
            p.translate(along + 2, ruler.top());
        }
        const QRect r(0, 0, w, h);
        p.fillRect(r, background);
        p.setPen(color);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
        p.restore();
    };

    // Inner edge lines, clamped to the ruler.
    const int clampedOrigin = std::clamp(origin, negativeLimit, end);
    p.setPen(shadow);
    {
        const int a = negativeLimit, b = clampedOrigin;
        if (b > a) {
            if (vertical)
                p.drawLine(QPoint(R - 1, a), QPoint(R - 1, b - 1));
            else
                p.drawLine(QPoint(a, R - 1), QPoint(b - 1, R - 1));
        }
        if (end > b) {
            if (vertical)
                p.drawLine(QPoint(R - 1, b), QPoint(R - 1, end - 1));
            else
                p.drawLine(QPoint(b, R - 1), QPoint(end - 1, R - 1));
        }
    }

    auto tick = [&](qint64 k, int along, const QColor& color, bool labelled) {
        p.setPen(color);
        const int m = static_cast<int>(k % 10);
        if (m == 0) {
            line(along, longFrom, tickTo);
            // The value at tick k is k times step. With a step of 5, tick 10 is labelled 50, or 5
            // when units is 1, where labels count in tens. The 64-bit product leaves room for
            // large steps and distant ticks.
            if (labelled) label(along, units == 1 ? step * (k / 10) : qint64(10) * step * (k / 10), color);
        } else if (m == 5) {
            line(along, middleFrom, tickTo);
        } else {
            line(along, shortFrom, tickTo);
        }
    };

    // Before the origin, while a tick lies after the negative limit; ticks beyond the end are
    // skipped without drawing (their labels would lie beyond it too).
    {
        qint64 k = 0;
        // Jumps over ticks beyond the end instead of walking through them. Origin 1000, end 400
        // and distance 10 start at k = 59, at 410, which is skipped; k = 60 lands on 400. The one
        // tick of slack covers rounding.
        if (origin > end) k = std::max<qint64>(0, static_cast<qint64>(std::floor((double(origin) - end) / distance)) - 1);
        for (;; ++k) {
            const int along = RoundToPixel(origin - k * distance);
            if (along <= negativeLimit) break;
            if (along > end) continue;
            // Tick 0 gets no label in this run, because the run after the origin draws it again
            // with its 0 and in the positive colour.
            tick(k, along, negative, k >= 10);
        }
    }
    // At and after the origin, while a tick is not beyond the end; ticks well before the start
    // are skipped, keeping enough of them for their labels to reach in.
    {
        qint64 k = 0;
        const int start = negativeLimit - kLabelMargin;
        if (origin < start) k = std::max<qint64>(0, static_cast<qint64>(std::floor((double(start) - origin) / distance)) - 1);
        for (;; ++k) {
            const int along = RoundToPixel(origin + k * distance);
            if (along > end) break;
            if (along < start) continue;
            tick(k, along, positive, true);
        }
    }
    p.restore();
}

// Uses the same step rule as the rulers, so with equal origin, zoom and spacing the lines continue
// the rulers' middle and long ticks.
void MCFolderFrame::DrawGridLines(QPainter& p, const QRect& area, int origin, bool horizontalLines, double zoom,
                                  double spacing)
{
    if (area.isEmpty() || !std::isfinite(zoom) || !(zoom > 0.0) || !std::isfinite(spacing) || !(spacing > 0.0))
        return;
    const double scale = zoom / spacing;
    int step = 0;
    if (!VLRulerStep(scale, step)) return;
    const double distance = step * scale;
    if (!std::isfinite(distance) || distance <= 0.0) return;
    const int start = horizontalLines ? area.top() : area.left();
    const int end = horizontalLines ? area.top() + area.height() : area.left() + area.width();
    const QColor longColor(0xA0, 0xA0, 0xA0);
    const QColor middleColor(0xC0, 0xC0, 0xC0);

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    auto draw = [&](qint64 k, int along) {
        // Only every fifth tick becomes a line and every tenth takes the darker colour; at 20
        // pixels per tick that is a line each 100 pixels and a darker one each 200.
        if (k % 5 != 0) return;
        // Width 0 makes the pen cosmetic: one pixel wide whatever scaling the painter carries.
        p.setPen(QPen(k % 10 == 0 ? longColor : middleColor, 0));
        if (horizontalLines)
            p.drawLine(QPoint(area.left(), along), QPoint(area.right(), along));
        else
            p.drawLine(QPoint(along, area.top()), QPoint(along, area.bottom()));
    };
    // Forward (down, right) while not beyond the end; the origin line is drawn in both runs.
    {
        qint64 k = 0;
        if (origin < start) k = std::max<qint64>(0, static_cast<qint64>(std::floor((double(start) - origin) / distance)) - 1);
        for (;; ++k) {
            const int along = RoundToPixel(origin + k * distance);
            if (along > end) break;
            draw(k, along);
        }
    }
    // Backward (up, left) while after the start.
    {
        qint64 k = 0;
        if (origin > end) k = std::max<qint64>(0, static_cast<qint64>(std::floor((double(origin) - end) / distance)) - 1);
        for (;; ++k) {
            const int along = RoundToPixel(origin - k * distance);
            if (along <= start) break;
            draw(k, along);
        }
    }
    p.restore();
}

// Paints back to front: background, borders, ticks, mouse line, then the corner. The ruler
// rectangles and the origin are in the same frame coordinates, so no translation is needed.
void MCFolderFrame::PaintFrame(QPainter& p)
{
    ReadSystemColors();
    const QRect client = rect();
    p.fillRect(client, m_clrBackground);
    const QRect horz = GetHorzRulerRect();
    const QRect vert = GetVertRulerRect();
    for (const QRect& r : {horz, vert}) {
        if (r.isEmpty()) continue;
        p.fillRect(r, m_clrBackground);
        p.setPen(m_clrBorder);
        // drawRect covers one pixel more than the given width and height, so the rectangle is
        // reduced to keep the border inside the ruler.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    double sx = 1, sy = 1;
    GetRulerSpacing(sx, sy);
    const int units = GetMeasurementUnits();
    const QColor shadow = palette().color(QPalette::Dark);
    if (!vert.isEmpty())
        DrawRulerTicks(p, vert, true, m_nOriginY, vert.top(), m_dZoom, sy, units, m_clrPositive, m_clrNegative,
                       shadow, m_clrBackground);
    if (!horz.isEmpty())
        DrawRulerTicks(p, horz, false, m_nOriginX, horz.left(), m_dZoom, sx, units, m_clrPositive, m_clrNegative,
                       shadow, m_clrBackground);

    // The mouse line across each ruler.
    const QColor blue(0, 0, 255);
    // R is the first column right of the vertical ruler, or 0 without one. The (-1, -1) that
    // leaveEvent stores fails the tests below, so no line is drawn once the pointer has left.
    const int R = vert.isEmpty() ? 0 : vert.right() + 1;
    const int x = m_ptMouse.x();
    const int y = m_ptMouse.y();
    p.setPen(blue);
    if (!vert.isEmpty() && y >= vert.top() && y <= vert.bottom() + 1 && x >= R)
        p.drawLine(QPoint(0, y), QPoint(R - 1, y));
    if (!horz.isEmpty()) {
        const int B = horz.bottom() + 1;
        if (x >= R && x <= horz.right() + 1 && y > B) p.drawLine(QPoint(x, 0), QPoint(x, B - 1));
    }
    // This has to come last: the run after the origin begins up to 200 pixels before a ruler's
    // start, so its ticks and labels can spill into the corner.
    if (!horz.isEmpty() && !vert.isEmpty())
        p.fillRect(QRect(client.left(), client.top(), vert.width(), horz.height()), palette().color(QPalette::Button));
}

// Gives the frame's own painting at its current size; child widgets such as the view and the
// scroll bars do not appear in it.
QImage MCFolderFrame::RenderRulers()
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintFrame(p);
    return image;
}

void MCFolderFrame::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter p(this);
    PaintFrame(p);
}

void MCFolderFrame::mouseMoveEvent(QMouseEvent* event)
{
    m_ptMouse = event->position().toPoint();
    if (m_bHorizontalRuler || m_bVerticalRuler) update();
    MCRulerFrame::mouseMoveEvent(event);
}

void MCFolderFrame::leaveEvent(QEvent* event)
{
    m_ptMouse = QPoint(-1, -1);
    if (m_bHorizontalRuler || m_bVerticalRuler) update();
    MCRulerFrame::leaveEvent(event);
}

bool MCFolderFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Moves over the view move the mouse line too; only the rulers are repainted.
    if (event->type() == QEvent::MouseMove && watched == GetView()) {
        const auto* me = static_cast<QMouseEvent*>(event);
        // The event's position is relative to the view, while m_ptMouse is kept in frame
        // coordinates, so it is mapped before storing.
        m_ptMouse = GetView()->mapTo(this, me->position().toPoint());
        if (m_bHorizontalRuler || m_bVerticalRuler) {
            QRegion rulers;
            rulers += GetHorzRulerRect();
            rulers += GetVertRulerRect();
            // With both rulers on, the corner square belongs to neither ruler rectangle and has to
            // be added by itself.
            rulers += QRect(0, 0, RulerThickness(), RulerThickness());
            update(rulers);
        }
    }
    // The move is only observed here; the base class decides whether it goes on to the view.
    return MCRulerFrame::eventFilter(watched, event);
}

// Builds a menu that belongs to owner. Commands known to the table share the registry's action,
// while the others get an action of their own. Without a frame shell every entry is of the second
// kind and goes straight to the view.
QMenu* MCFolderFrame::CreateUnitsMenu(QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("Menu%1").arg(kUnitsMenu));
    IVLFrameShell* main = VLFrameShell();
    for (const UnitItem& item : kUnitItems) {
        if (main && VLFindCommandSpec(item.id)) {
            menu->addAction(main->Commands().Action(item.id));
            continue;
        }
        // Commands the table does not describe yet still reach the active view.
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
        const int id = item.id;
        // The shell and the view are looked up when the entry is chosen, not when the menu is
        // built. Passing this as context drops the connection if the frame is destroyed before the
        // menu.
        connect(action, &QAction::triggered, this, [this, id] {
            if (IVLFrameShell* m = VLFrameShell())
                m->SendCommand(id);
            else if (MCView* view = GetView())
                view->Commands().OnCommand(id);
        });
    }
    if (main) main->Commands().TrackMenu(menu);
    return menu;
}

void MCFolderFrame::mousePressEvent(QMouseEvent* event)
{
    // A click the view leaves unhandled comes up here too: only the frame's own area counts.
    const QPoint at = event->position().toPoint();
    const bool ownArea = !(GetView() && GetView()->geometry().contains(at));
    if (event->button() == Qt::RightButton && ownArea) {
        QMenu* menu = CreateUnitsMenu(window());
        // popup returns at once, so the menu must outlive this handler; it deletes itself on
        // closing, or goes with the window that owns it.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
    }
    MCRulerFrame::mousePressEvent(event);
}
