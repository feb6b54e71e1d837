#pragma once
// The statistics dialogs of selections: one row per kept selection of the current frame
// (ROI Info) or per frame with a selection (Selection Info), in modality units, with area and
// volume from the pixel spacing, or with the area from the physical deltas of an ultrasound
// region for ultrasound documents. The rows are rebuilt from the document every time.
#include <QDialog>
#include <QTimer>

class CVarloDICOMDoc;
class MCColorButton;
class MCEditDisabled;
class MCListCtrl;
class MCRegion;
class QComboBox;
class QPushButton;
class QLabel;

class MCDlgStatsInfo : public QDialog {
    Q_OBJECT
public:
    int DoModal();   // the dialog only closes; its effects are the document operations it calls
    // false: the values into the edits and the combo; true: back into the values.
    bool UpdateData(bool bSaveAndValidate = true);

    MCListCtrl* GetList() const { return m_list; }
    // The control with a resource id (buttons, edits, the combo, the swatch), or null.
    QWidget* Control(int id) const;
    // Filling, the region change and the message filter, also reached through the controls.
    void FillList();
    void OnRegionChange();
    void UpdateControls();

    // Pixel spacing X (column) and Y (row) and slice thickness in mm; dialog values only.
    double m_dPixelSpacingX = 1.0;
    double m_dPixelSpacingY = 1.0;
    double m_dSliceThickness = 0.5;
    // The ultrasound dialogs' deltas and region choice (0 "None", k the k-th region).
    double m_dPhysicalDeltaX = 0.0;
    double m_dPhysicalDeltaY = 0.0;
    int m_nRegion = 0;
    int m_nCalculator = 0;

protected:
    struct Kind {
        int resource;
        const char* caption;
        bool kept;         // kept selections (ROI) rather than current selections
        bool ultrasound;   // physical deltas of a region rather than pixel spacing
        int helpResource;
    };
    MCDlgStatsInfo(QWidget* parentView, CVarloDICOMDoc* doc, const Kind& kind);
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void BuildControls();
    int SelectedRow() const;
    void SelectFirstRow();
    void RepaintActiveView();
    void OnSetCalibration();
    void OnCalculator();
    void OnChangeColor();
    void OnRemove();
    void OnRemoveAll();
    void OnSetAsSelection();
    void OnExport();
    void OnListNotify();
    // The proposed name "<base><suffix>" from the file of the current display position.
    QString ProposedName(const QString& suffix);
    // Asks for a path; empty after Cancel.
    QString AskSavePath(const QString& proposed);
    void ExportListing(const QString& suffix, const MCRegion* region, uint32_t position);
    const MCRegion* SelectedKeptRegion() const;

    CVarloDICOMDoc* m_pDoc;
    Kind m_kind;
    bool m_bInitialised = false;
    QTimer m_filterTimer;
    MCListCtrl* m_list = nullptr;
    MCEditDisabled* m_editX = nullptr;
    MCEditDisabled* m_editY = nullptr;
    MCEditDisabled* m_editThickness = nullptr;
    QComboBox* m_cmbRegion = nullptr;
    QPushButton* m_btnCalculator = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnRemoveAll = nullptr;
    QPushButton* m_btnSetSelection = nullptr;
    QPushButton* m_btnChangeColor = nullptr;
    MCColorButton* m_swatch = nullptr;
};

// "ROI Info" (319): the kept selections of the current frame.
class MCDlgROIInfo : public MCDlgStatsInfo {
    Q_OBJECT
public:
    MCDlgROIInfo(QWidget* parentView, CVarloDICOMDoc* doc);
};

// "Selection Info" (419): the current selection of every frame that has one.
class MCDlgSelectionInfo : public MCDlgStatsInfo {
    Q_OBJECT
public:
    MCDlgSelectionInfo(QWidget* parentView, CVarloDICOMDoc* doc);
};

// "ROI Info" (547) of an ultrasound document: areas from a region's physical deltas.
class MCDlgUSROIInfo : public MCDlgStatsInfo {
    Q_OBJECT
public:
    MCDlgUSROIInfo(QWidget* parentView, CVarloDICOMDoc* doc);
};

// "Selection Info" (546) of an ultrasound document; a series of files shows the current frame only.
class MCDlgUSSelectionInfo : public MCDlgStatsInfo {
    Q_OBJECT
public:
    MCDlgUSSelectionInfo(QWidget* parentView, CVarloDICOMDoc* doc);
};
