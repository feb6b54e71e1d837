#pragma once
// The "Compare Files" dialog: a left and a right DICOM file read whole, their top-level
// elements side by side in one row per tag, coloured by whether the two are equal, differ or
// exist on one side only; a double click compares one sequence or one numeric value closely,
// and the comparison is written as an HTML report.
#include "platform/recentlist.h"
#include "tagedit/comparison.h"

#include <QDialog>
#include <QString>
#include <functional>

class CDicomFile;
class MCDropFilesCombo;
class MCListCtrl;
class MCTagList;
class QComboBox;
class QPushButton;

// The five columns of a side-by-side element list: "Tag", then length and value of each side.
void SetupCompareColumns(MCListCtrl* list);
// Rows of merged elements: the tag text, each side's cells from sideCells (length, value),
// and every cell's background from the row's state.
void FillCompareRows(MCListCtrl* list, const std::vector<MCCompareRow>& rows,
                     const std::function<QStringList(const CDicomTag&, bool left)>& sideCells,
                     const std::function<MCCompareState(const MCCompareRow&)>& state);
// Clears the selected and focused state of every row and gives the focus to button, so that
// the colours of a clicked row stay visible.
void ClearCompareRowStates(MCListCtrl* list, QPushButton* button);

class MCDlgCompareFiles : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 387;

    explicit MCDlgCompareFiles(QWidget* parent = nullptr);
    ~MCDlgCompareFiles() override;

    // Reads the recent lists into the combos first, as the dialog's opening does.
    int exec() override;
    void OnInitDialog();

    // Reads both sides' files anew from the combos and refills the list.
    void CompareFiles();
    void OnBrowseLeft() { Browse(true); }
    void OnBrowseRight() { Browse(false); }
    void OnExportHtml();
    void OnHelp();
    // Row clicks: remember the selected row; the right button only clears the states.
    void OnClick();
    void OnRClick();
    // The sequence or value comparison of the remembered row.
    void OnDblClk();
    void MergeTagLists(CDicomFile* left, CDicomFile* right);

    // The state that colours a row, from its tag text and the two loaded files.
    MCCompareState RowState(int row) const;

    MCRecentList m_recentLeft{QStringLiteral("Recent Compare List1"), Qt::CaseSensitive};
    MCRecentList m_recentRight{QStringLiteral("Recent Compare List2"), Qt::CaseSensitive};
    QString m_strLeftPath;
    QString m_strRightPath;
    CDicomFile* m_pLeftFile = nullptr;
    CDicomFile* m_pRightFile = nullptr;
    int m_nRow = -1;

    MCDropFilesCombo* m_comboLeft;
    MCDropFilesCombo* m_comboRight;
    MCTagList* m_list;
    QPushButton* m_btnClose;
    QPushButton* m_btnExport;

private:
    void Browse(bool left);
    // Reads one side; the path is forgotten when the file is missing, not added when unreadable.
    CDicomFile* OpenSide(const QString& path, bool left);
    void FillCombo(bool left);
    bool m_bInitialised = false;
};
