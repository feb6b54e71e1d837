#pragma once
// The part the hue/saturation/value and brightness/contrast dialogs share: integer values on
// sliders with read-only boxes and arrows, each held within its range, and the preview mode.
// In "Auto" mode every slider move and spin step previews at once; in "Manual" mode only the
// Preview button (enabled only then) and OK do. Fields are written under signal blockers, so
// showing them runs no change handler.
#include "imgcmd/dialogrows.h"
#include "imgcmd/dialogvalues.h"
#include "imgcmd/previewstate.h"

#include <vector>

class QGridLayout;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class MCAdjustDialog : public MCPreviewDialog {
    Q_OBJECT
protected:
    MCAdjustDialog(const QString& title, int resource, QWidget* parent);

    // A value row in the grid; returns its index for Value().
    int AddValue(QWidget* parent, QGridLayout* grid, int row, const QString& label, int sliderId, int editId,
                 int spinId, int32_t minimum, int32_t maximum);
    int32_t Value(int index) const { return m_Values[size_t(index)].value.value; }
    // Every value back to 0, shown when the window exists.
    void ResetValues();
    // The column left of the buttons, and the "Preview" group at its end.
    QVBoxLayout* Body() const { return m_pBody; }
    void AddPreviewGroup();

    void showEvent(QShowEvent* event) override;
    void ReadValues() override;
    void WriteFields();
    virtual void OnInitDialog() {}

private:
    struct Row {
        vlimgcmd::MCRangedValue value;
        MCValueRow controls;
    };
    void OnSliderMoved();
    void OnSliderReleased(int index);
    void OnSpin(int index, int delta);
    void EnablePreviewButton();

    std::vector<Row> m_Values;
    int m_nPreviewMode = 0;
    bool m_bInitialised = false;
    QVBoxLayout* m_pBody = nullptr;
    QRadioButton* m_rbAuto = nullptr;
    QRadioButton* m_rbManual = nullptr;
    QPushButton* m_btnPreview = nullptr;
};
