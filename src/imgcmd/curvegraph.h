#pragma once
// The curve graph of the curves and gamma dialogs: a pale bitmap 10 pixels smaller than the
// owner-drawn control, with a title, a square plot of 0..1 by 0..1 with scales and a dotted
// grid, and tone tables drawn over it. Headless: everything draws into a QImage, which the
// control shows at (5, 5).
#include "imgcmd/curvetables.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QSize>
#include <QString>

#include <vector>

namespace vlimgcmd {

constexpr int kCurveGraphInset = 5;

struct MCCurveGraph {
    QImage image;
    MCGraphRect plot;
};

// Liberation Sans stands in for Arial, at the character heights the graph asks for.
QFont CurveGraphFont(int pixelHeight);
// The background, title, axes, scales and grid for a control of this client size.
MCCurveGraph BeginCurveGraph(QSize clientSize, const QString& title);
// The polyline through the table's entries across the plot, pen width 2.
void DrawCurve(MCCurveGraph& graph, const std::vector<double>& table, QColor colour);
// The inner control points as filled 9 x 9 squares.
void DrawControlPoints(MCCurveGraph& graph, const MCCurvePoints& points, QColor colour);

}  // namespace vlimgcmd

// The owner-drawn control 1059 that shows a curve graph at (5, 5).
class MCCurveGraphBox : public QPushButton {
    Q_OBJECT
public:
    explicit MCCurveGraphBox(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
