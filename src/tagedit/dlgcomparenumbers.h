#pragma once
// "Compare Values": the values of two numeric elements (US, SS, UL, SL, FL or FD) listed
// position by position.
#include <QColor>
#include <QDialog>
#include <QStringList>

class CDicomTag;
class MCListCtrl;
class QPushButton;

// The values of a numeric element as display texts, read little-endian from its value bytes:
// count is the value length divided by the size of vr's values; empty for other VRs.
QStringList NumberValueTexts(const CDicomTag* element, const QString& vr);

class MCDlgCompareNumbers : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 34424;

    // Either element may be null; both stay the caller's and must outlive the dialog.
    MCDlgCompareNumbers(CDicomTag* left, CDicomTag* right, QWidget* parent = nullptr);

    // -1 at once, without showing, unless the elements are numbers of one such VR.
    int exec() override;
    bool OnInitDialog();
    void SetupColumns();
    void FillValues();
    void OnClick();
    static bool ElementsEqual(const CDicomTag* left, const CDicomTag* right);
    // Background of a cell: column 0 "#", 1 "Left", 2 "Right".
    QColor CellColor(int column) const;

    CDicomTag* m_pLeft;
    CDicomTag* m_pRight;
    MCListCtrl* m_list;
    QPushButton* m_btnClose;
};
