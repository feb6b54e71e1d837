#pragma once
// "Sort series": the 4D window's series in a list, reordered with the Move First / Up / Down /
// Last buttons; OK hands the new order back to the window, Cancel leaves it.
#include <QDialog>
#include <QPointer>
#include <vector>

class CVarloDICOMDoc;
class MCListCtrl;
class QFrame;
class QPushButton;
class QToolBar;

// Moves entry row of a list of count entries for one of the four move commands; the entry's
// new row, or -1 when nothing moves (no row, a row outside the list, already at that end, or
// another command).
int VLSortSeriesTarget(int row, int count, int command);

class MCDlgSortSeries : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 712;
    static constexpr int kList = 1609;
    static constexpr int kPreview = 1228;
    static constexpr int kMoveFrame = 1173;

    // Copies the series list of parent when it is the 4D window.
    explicit MCDlgSortSeries(QWidget* parent = nullptr);

    // IDOK or IDCANCEL; after IDOK m_series is the new order.
    int DoModal();
    int exec() override;
    void OnInitDialog();
    void SetupColumns();
    void FillList();

    void OnSelectionChanged();
    void OnPreview();
    // Move First (33291), Move Up (33292), Move Down (33290), Move Last (33293).
    void OnMove(int command);
    // The selected row, or -1.
    int GetSelectedRow() const;

    std::vector<QPointer<CVarloDICOMDoc>> m_series;
    MCListCtrl* m_list = nullptr;
    QPushButton* m_btnPreview = nullptr;
    QFrame* m_frameMove = nullptr;
    QToolBar* m_pToolbar = nullptr;

private:
    void SelectRow(int row);

    bool m_bInitialised = false;
};
