#pragma once
// Image>Adjustments>Gamma Correction...: one gamma for a grey image (MCDlgGammaMono) or one per
// channel for a colour image (MCDlgGammaColor), each 0.2 .. 5 on a slider of tenths, with the
// transfer curves in a curve graph and the engine's gamma correction previewed on the current
// frame.
//
// Set-up by the command: SetDocument, SetStartingImage, UpdateCurve / UpdateCurves, DoModal.
// After IDOK: the gamma values.
#include "imgcmd/curvegraph.h"
#include "imgcmd/dialogrows.h"
#include "imgcmd/previewstate.h"

#include <array>
#include <vector>

class QCheckBox;
class QPushButton;

// What both gamma dialogs share: the curve graph box above their value rows, and the buttons.
class MCGammaDialog : public MCPreviewDialog {
    Q_OBJECT
protected:
    MCGammaDialog(int resource, QWidget* parent);
    // The value rows go into this grid, left of the buttons and under the graph.
    QGridLayout* Rows() const { return m_pRows; }
    void ShowGraph(const QString& title, const std::vector<std::pair<const std::vector<double>*, QColor>>& curves);
    void showEvent(QShowEvent* event) override;
    virtual void OnInitDialog() = 0;

    MCCurveGraphBox* m_pGraph = nullptr;
    bool m_bInitialised = false;

private:
    QGridLayout* m_pRows = nullptr;
};

class MCDlgGammaMono : public MCGammaDialog {
    Q_OBJECT
public:
    explicit MCDlgGammaMono(QWidget* parent = nullptr);
    // Rebuilds the table over the starting image's values (nothing when its range is upside down).
    void UpdateCurve();
    double GetGamma() const { return m_dGamma; }
    const std::vector<double>& Curve() const { return m_Curve; }

protected:
    void OnInitDialog() override;
    void ReadValues() override;
    MCImage* Compute(MCImageProcessor& engine) override;

private:
    void WriteFields();
    void Changed();

    double m_dGamma = 1.0;
    std::vector<double> m_Curve;
    MCValueRow m_Row;
};

class MCDlgGammaColor : public MCGammaDialog {
    Q_OBJECT
public:
    explicit MCDlgGammaColor(QWidget* parent = nullptr);
    void UpdateCurves();
    double GetGammaRed() const { return m_Gammas[0]; }
    double GetGammaGreen() const { return m_Gammas[1]; }
    double GetGammaBlue() const { return m_Gammas[2]; }
    // 0 red, 1 green, 2 blue, 3 luminosity.
    const std::vector<double>& Curve(int channel) const { return m_Curves[size_t(channel)]; }

protected:
    void OnInitDialog() override;
    void ReadValues() override;
    MCImage* Compute(MCImageProcessor& engine) override;

private:
    void WriteFields();
    void SetSliders();
    void Changed();
    void OnSliderMoved();
    void OnSpin(int channel, int delta);

    std::array<double, 3> m_Gammas{1.0, 1.0, 1.0};
    bool m_bSync = false;
    std::array<std::vector<double>, 4> m_Curves;
    std::array<MCValueRow, 3> m_Rows;
    QCheckBox* m_chSync = nullptr;
};
