#pragma once
// "Create / Edit Custom Mask": a list of convolution masks of one size composed in the mask
// grid (with nine 3 x 3 presets), how their results combine and an optional threshold on the
// change, previewed on the current frame; lists are kept in ".cml" files in the data folder's
// "CustomMasks". A list mask is edited again in MCDlgSimpleMask's edit mode.
//
// Set-up by the command: SetDocument and SetStartingImage, then DoModal. After IDOK the current
// frame holds the preview and MaskList() the list with its mode and threshold.
#include "imgcmd/maskgrid.h"
#include "imgcmd/previewstate.h"

class MCEditDisabled;
class MCMaskGridControls;
class MCUpDown;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QSlider;

class MCDlgCustomMask : public MCPreviewDialog {
    Q_OBJECT
public:
    explicit MCDlgCustomMask(QWidget* parent = nullptr);

    const vlimgcmd::MCMaskList& MaskList() const { return m_List; }
    const vlimgcmd::MCMaskGrid& Grid() const { return m_Grid; }
    bool ListChanged() const { return m_bChanged; }

    // "Save List..." and "Load List..." with their file dialogs.
    void OnSaveList();
    void OnLoadList();
    // What the buttons do once the file is chosen. False when nothing was saved.
    bool SaveListTo(const QString& path);
    void LoadListFrom(const QString& path);

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void ReadValues() override;
    MCImage* Compute(MCImageProcessor& engine) override;

private:
    void ReadAll();
    void ShowAll();
    void EnableRules();
    void ThresholdFollows();
    int32_t ThresholdCode() const { return m_bUseThreshold ? m_nAboveBelow + 1 : 0; }
    void AutomaticDivisor();
    void ResetArray();
    void PresetRule();
    void OnCellEdited();
    void OnSizeChosen();
    void ModeCheck();
    void OnSpin(int delta);
    void OnAdd();
    void OnRemove();
    void OnClearList();
    void ClearListLines();
    void OnEditListMask();
    // The save question of OK, Cancel and "Load List...".
    void AskToSave();
    int SelectedLine() const;

    vlimgcmd::MCMaskGrid m_Grid;
    vlimgcmd::MCMaskList m_List;
    int m_nPreset = 0;
    int m_nMode = 0;
    int m_nAboveBelow = 0;
    bool m_bUseThreshold = false;
    int32_t m_nPercent = 25;
    bool m_bChanged = false;
    bool m_bSuppressDivisor = false;
    bool m_bExchange = false;
    bool m_bInitialised = false;

    MCMaskGridControls* m_pGrid = nullptr;
    QComboBox* m_pPreset = nullptr;
    QComboBox* m_pMode = nullptr;
    QListWidget* m_pLines = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
    QPushButton* m_pClear = nullptr;
    QPushButton* m_pLoad = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pPreview = nullptr;
    QCheckBox* m_pUseThreshold = nullptr;
    QComboBox* m_pAboveBelow = nullptr;
    QSlider* m_pSlider = nullptr;
    MCEditDisabled* m_pPercent = nullptr;
    MCUpDown* m_pSpin = nullptr;
};
