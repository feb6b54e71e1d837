#pragma once
// Filter>Simple Mask...: one convolution mask of up to 7 x 7 weights with divisor and offset,
// previewed on the current frame. In edit mode (the custom mask editor's list) it edits one
// list mask without preview: set SetEditMode before DoModal, read the mask after IDOK.
//
// After IDOK in normal mode the current frame holds the preview and MaskList() the one mask
// that produced it, for the command to apply to the other frames.
#include "imgcmd/maskgrid.h"
#include "imgcmd/previewstate.h"

class MCMaskGridControls;
class QPushButton;

class MCDlgSimpleMask : public MCPreviewDialog {
    Q_OBJECT
public:
    explicit MCDlgSimpleMask(QWidget* parent = nullptr);

    // Edit mode with the caption, the list's size and the mask's weights, divisor and offset.
    void SetEditMode(const QString& title, const vlimgcmd::MCMaskGrid& mask);
    bool IsEditMode() const { return m_bEditMode; }
    // The one-mask list last built (at Preview, or at OK in edit mode).
    const vlimgcmd::MCMaskList& MaskList() const { return m_Set; }
    // The fields as last read.
    const vlimgcmd::MCMaskGrid& Grid() const { return m_Grid; }
    MCMaskGridControls& Controls() { return *m_pControls; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void ReadValues() override;
    MCImage* Compute(MCImageProcessor& engine) override;

private:
    void BuildSet();
    void OnCellEdited();
    void OnDivisorEdited();
    void OnSizeChosen();
    void ResetArray();

    vlimgcmd::MCMaskGrid m_Grid;
    vlimgcmd::MCMaskList m_Set;
    QString m_strTitle;
    bool m_bEditMode = false;
    bool m_bSuppressDivisor = false;
    bool m_bInitialised = false;
    MCMaskGridControls* m_pControls = nullptr;
    QPushButton* m_pPreviewButton = nullptr;
    QPushButton* m_pHelpButton = nullptr;
};
