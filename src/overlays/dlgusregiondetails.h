#pragma once
// US Region Details: the regions of one data set with the format, units and deltas of the
// chosen one. Choosing a region makes it the data set's current region at once.
#include <QDialog>

class CDicomHeader;
class QComboBox;
class QLabel;
class QPushButton;
struct MCUSRegion;

class MCDlgUSRegionDetails : public QDialog {
    Q_OBJECT
public:
    // header may be null: exec then returns -1 without showing. The view is repainted on
    // each change of region.
    MCDlgUSRegionDetails(CDicomHeader* header, QWidget* view, QWidget* parent = nullptr);

    int exec() override;
    // Fills the controls from the header (what exec does before it shows the dialog);
    // false without a header.
    bool OnInitDialog();
    void ShowRegion(const MCUSRegion* region);
    void OnRegionChanged();
    void OnRegionCloseUp() { OnRegionChanged(); }

    QComboBox* m_cmbRegion = nullptr;        // 33064
    QLabel* m_lblSpatialFormat = nullptr;    // 33105
    QLabel* m_lblUnitsX = nullptr;           // 33106
    QLabel* m_lblUnitsY = nullptr;           // 33107
    QLabel* m_lblDeltaX = nullptr;           // 33108
    QLabel* m_lblDeltaY = nullptr;           // 33109
    QPushButton* m_btnClose = nullptr;       // 2

private:
    CDicomHeader* m_pHeader;
    QWidget* m_pView;
};
