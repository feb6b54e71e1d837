#pragma once
// The four slider dialogs of the filters with live preview: MCDlgRadius (Smoothing, Min, Median
// and Max Mask), MCDlgRadiusThreshold (Local Averaging, Dust and Scratches),
// MCDlgRadiusAmountThreshold (Unsharp Mask) and MCDlgAmount (Edge Enhancement). The command sets
// the title, the operation code, the document and the starting image; after IDOK the values stay
// readable and Run applies the chosen operation to another frame's engine.
#include "imgcmd/dialogrows.h"
#include "imgcmd/previewstate.h"
#include "imgcmd/sliderparams.h"

#include <QString>
#include <array>
#include <vector>

class MCEditDisabled;
class MCUpDown;
class QPushButton;
class QSlider;

class MCDlgSliders : public MCPreviewDialog {
    Q_OBJECT
public:
    // The operation with the dialog's values, on any frame's engine.
    MCImage* Run(MCImageProcessor& engine) const;

    QString m_strTitle;
    int m_nOperation = 0;
    int m_nHelpContext = 0;
    MCSliderParams m_Values;

    QSlider* Slider(MCSliderValue which) const { return m_rows[size_t(which)].slider; }
    MCEditDisabled* ValueBox(MCSliderValue which) const { return m_rows[size_t(which)].edit; }
    MCUpDown* Spin(MCSliderValue which) const { return m_rows[size_t(which)].spin; }
    QPushButton* HelpButton() const { return m_btnHelp; }

protected:
    enum class Kind { Radius, RadiusThreshold, RadiusAmountThreshold, Amount };
    MCDlgSliders(Kind kind, int templateId, const char* caption, QWidget* parent);

    MCImage* Compute(MCImageProcessor& engine) override { return Run(engine); }
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    // Every slider's position into its value, the values shown.
    void OnHScroll();
    void OnSpin(MCSliderValue which, int delta);
    void ShowValues();
    void SetSlider(MCSliderValue which);

    Kind m_kind;
    bool m_bInitialised = false;
    std::vector<MCSliderValue> m_used;
    std::array<MCValueRow, 3> m_rows{};
    QPushButton* m_btnHelp = nullptr;
};

class MCDlgRadius : public MCDlgSliders {
    Q_OBJECT
public:
    explicit MCDlgRadius(int helpContext, QWidget* parent = nullptr);
};

class MCDlgRadiusThreshold : public MCDlgSliders {
    Q_OBJECT
public:
    explicit MCDlgRadiusThreshold(int helpContext, QWidget* parent = nullptr);
};

class MCDlgRadiusAmountThreshold : public MCDlgSliders {
    Q_OBJECT
public:
    explicit MCDlgRadiusAmountThreshold(QWidget* parent = nullptr);
};

class MCDlgAmount : public MCDlgSliders {
    Q_OBJECT
public:
    explicit MCDlgAmount(QWidget* parent = nullptr);
};
