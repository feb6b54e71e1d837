#pragma once
// Image>Adjustments>Curves...: a tone curve per channel shaped by control points on the curve
// control, sampled by the natural spline into one table per channel and previewed on the
// current frame through the engine's curves.
//
// Set-up by the command: SetDocument (the document; its current image becomes the starting
// image and the tables are rebuilt), then DoModal. After IDOK: IsColour and the tables.
#include "imgcmd/curvegraph.h"
#include "imgcmd/curvetables.h"
#include "imgcmd/previewstate.h"

#include <QPoint>

class QComboBox;
class QPushButton;

// The curve control 1059: the graph of the dialog's shown channel, edited with the mouse by
// the rules of the curve editor it is given.
class MCCurveButton : public MCCurveGraphBox {
    Q_OBJECT
public:
    explicit MCCurveButton(QWidget* parent = nullptr);
    void SetEditor(vlimgcmd::MCCurveEditor* editor) { m_pEditor = editor; }
    int HitTestPoint(QPoint point) const;

signals:
    // The points changed: the owner redraws the graph.
    void curveChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void UpdateCursor(QPoint point);

    vlimgcmd::MCCurveEditor* m_pEditor = nullptr;
    QCursor m_Cursor;
};

class MCDlgCurves : public MCPreviewDialog {
    Q_OBJECT
public:
    explicit MCDlgCurves(QWidget* parent = nullptr);
    void SetDocument(CVarloDICOMDoc* doc);

    // Rebuilds the tables; true when they are valid.
    bool UpdateCurves(bool repaint);
    // Whether the point lies on the shown curve; out snaps to the curve sample.
    bool HitTestCurve(QPoint in, QPoint& out) const;

    bool IsColour() const { return m_Editor.IsColour(); }
    const std::vector<double>& Luminosity() const { return m_Editor.Table(0); }
    const std::vector<double>& Red() const { return m_Editor.Table(1); }
    const std::vector<double>& Green() const { return m_Editor.Table(2); }
    const std::vector<double>& Blue() const { return m_Editor.Table(3); }
    vlimgcmd::MCCurveEditor& Editor() { return m_Editor; }
    // Draws the graph of the shown channel into the curve control.
    void RepaintGraph();

protected:
    void showEvent(QShowEvent* event) override;
    void ReadValues() override;
    MCImage* Compute(MCImageProcessor& engine) override;

private:
    void FillChannels();

    vlimgcmd::MCCurveEditor m_Editor;
    QComboBox* m_cbChannel = nullptr;
    MCCurveButton* m_pCurve = nullptr;
    QPushButton* m_btnOk = nullptr;
    bool m_bInitialised = false;
};
