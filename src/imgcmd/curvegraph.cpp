/*
 * Paints a curve graph into an image and shows it on a button. BeginCurveGraph must come first: it
 * creates the image and the plot rectangle, which DrawCurve and DrawControlPoints then use to map
 * 0..1 to pixels. These two paint over what is already there, so the order of calls decides what
 * lies on top. The finished image goes to MCCurveGraphBox through SetPicture.
 */
#include "imgcmd/curvegraph.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace vlimgcmd {

namespace {

const QColor kBackground(255, 255, 220);
const QColor kInk(164, 0, 0);

// Rounds halves up for values from 0 on: 52.5 becomes 53.
int Round(double v) { return int(std::trunc(v + 0.5)); }

}  // namespace

QFont CurveGraphFont(int pixelHeight)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // A pixel size, unlike a point size, does not depend on the screen's resolution, so the layout
    // measured from this font stays the same.
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}

MCCurveGraph BeginCurveGraph(QSize clientSize, const QString& title)
{
    MCCurveGraph g;
    const int w = std::max(clientSize.width() - 2 * kCurveGraphInset, 1);
    const int h = std::max(clientSize.height() - 2 * kCurveGraphInset, 1);
    g.image = QImage(w, h, QImage::Format_RGB32);
    g.image.fill(kBackground);
    // The largest centred square holds the plot and its labels. A 300 x 260 control gives a 290 x
    // 250 image, side 250 and a square at (20, 0).
    const int side = std::min(w, h);
    const QRect square((w - side) / 2, (h - side) / 2, side, side);
    // Computed from the side because QRect::right() and bottom() return the last pixel inside, one
    // less than the edge wanted here.
    const int sqLeft = square.left(), sqRight = square.left() + side, sqBottom = square.top() + side;

    QPainter p(&g.image);
    p.setBackgroundMode(Qt::TransparentMode);
    const QFont titleFont = CurveGraphFont(14);
    const int titleHeight = QFontMetrics(titleFont).height();
    p.fillRect(QRect(QPoint(10, 5), QPoint(sqRight - 10 - 1, titleHeight + 15 - 1)), kBackground);
    p.setFont(titleFont);
    p.setPen(kInk);
    p.drawText(QRect(QPoint(0, 10), QPoint(sqRight - 1, titleHeight + 10 - 1)), Qt::AlignCenter, title);

    const QFont labelFont = CurveGraphFont(12);
    const QFontMetrics lm(labelFont);
    const int labelWidth = lm.horizontalAdvance(QStringLiteral("0.0000"));
    const int labelHeight = lm.height();
    MCGraphRect& r = g.plot;
    r.left = sqLeft + labelWidth;
    // Half a label is kept free on the right, since the last label of the lower scale is centred
    // on the plot's right edge.
    r.right = sqRight - labelWidth / 2;
    r.bottom = sqBottom - 2 * labelHeight;
    r.top = titleHeight + 25;

    p.setPen(QPen(kInk, 2));
    p.drawLine(r.left, r.bottom, r.right, r.bottom);
    p.drawLine(r.left, titleHeight + 20, r.left, r.bottom);

    p.setFont(labelFont);
    const int d = r.bottom - r.top;
    // Multiplying before dividing keeps the rounding small: for d = 150 the fourth tick is at 112,
    // where 3 * (d / 4) would give 111. The last tick is r.bottom itself, so it meets the axis
    // exactly.
    const int ticks[5] = {r.top, r.top + d / 4, r.top + d / 2, r.top + 3 * d / 4, r.bottom};
    const char* const vLabels[5] = {"1.00", "0.75", "0.50", "0.25", "0.00"};
    QPen thin(kInk, 1);
    for (int i = 0; i < 5; ++i) {
        p.setPen(thin);
        p.drawLine(r.left - 5, ticks[i], r.left, ticks[i]);
        p.drawText(QRect(sqLeft, ticks[i] - labelHeight / 2, r.left - 7 - sqLeft, labelHeight),
                   Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(vLabels[i]));
    }
    QPen dotted(kInk, 1, Qt::DotLine);
    p.setPen(dotted);
    // The fifth tick gets no dotted line because the horizontal axis already runs there.
    for (int i = 0; i < 4; ++i)
        p.drawLine(r.left, ticks[i], r.right, ticks[i]);
    for (int i = 0; i <= 4; ++i) {
        const int x = r.left + Round(i * double(r.right - r.left) / 4);
        p.setPen(dotted);
        p.drawLine(x, r.top, x, r.bottom);
        const QString text = QString::asprintf("%.2f", i * 0.25);
        const int tw = lm.horizontalAdvance(text);
        p.setPen(thin);
        // The extra pixel on each side makes up for tw / 2 dropping the half of an odd width.
        p.drawText(QRect(QPoint(x - tw / 2 - 1, sqBottom - labelHeight - 5), QPoint(x + tw / 2 + 1, sqBottom)),
                   Qt::AlignCenter, text);
        p.drawLine(x, r.bottom, x, r.bottom + 5);
    }
    return g;
}

void DrawCurve(MCCurveGraph& graph, const std::vector<double>& table, QColor colour)
{
    if (table.empty())
        return;
    const MCGraphRect& r = graph.plot;
    // A single value (a flat image) is one point at the left edge, not 0 / 0.
    const double steps = table.size() > 1 ? double(table.size() - 1) : 1.0;
    QPolygon line;
    line.reserve(int(table.size()));
    for (size_t k = 0; k < table.size(); ++k) {
        // NaN and infinity are drawn at the bottom, as converting them to int is undefined. Finite
        // values outside 0..1 are not clamped and leave the plot.
        const double v = std::isfinite(table[k]) ? table[k] : 0.0;
        line << QPoint(r.left + Round(double(k) * (r.right - r.left) / steps), r.bottom - Round((r.bottom - r.top) * v));
    }
    QPainter p(&graph.image);
    p.setPen(QPen(colour, 2));
    // A polyline needs two points to draw anything.
    if (line.size() == 1)
        p.drawPoint(line[0]);
    else
        p.drawPolyline(line);
}

void DrawControlPoints(MCCurveGraph& graph, const MCCurvePoints& points, QColor colour)
{
    const MCGraphRect& r = graph.plot;
    QPainter p(&graph.image);
    // The loop skips the first and last points, which cannot be dragged.
    for (int i = 1; i + 1 < points.Count(); ++i) {
        const int px = r.left + Round(points.x[size_t(i)] * (r.right - r.left));
        const int py = r.bottom - Round(points.y[size_t(i)] * (r.bottom - r.top));
        p.fillRect(QRect(QPoint(px - 4, py - 4), QPoint(px + 4, py + 4)), colour);
    }
}

}  // namespace vlimgcmd

MCCurveGraphBox::MCCurveGraphBox(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("1059"));
    setFocusPolicy(Qt::NoFocus);
}

void MCCurveGraphBox::SetPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void MCCurveGraphBox::paintEvent(QPaintEvent* event)
{
    if (m_picture.isNull()) {
        // The base class opens its own painter, so this call comes before one is created on the
        // widget here.
        QPushButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawImage(vlimgcmd::kCurveGraphInset, vlimgcmd::kCurveGraphInset, m_picture);
}
