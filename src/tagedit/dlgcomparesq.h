#pragma once
// "SQ Tag List": the items of two sequences compared one item number ("Block") at a time,
// the elements of that item of both sequences merged by tag and coloured as in the file
// comparison.
#include "tagedit/comparison.h"

#include <QDialog>

class MCTagList;
class QComboBox;
class QPushButton;

class MCDlgCompareSQ : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 475;

    // Either element may be null; both stay the caller's and must outlive the dialog.
    MCDlgCompareSQ(CDicomTag* left, CDicomTag* right, QWidget* parent = nullptr);

    // -1 at once, without showing, when the elements are not two sequences (or one).
    int exec() override;
    bool OnInitDialog();
    void OnBlockSelChange();
    void FillBlocks();
    void FillItemRows();
    // The element of the tag in the current block's item of the sequence; null without one.
    CDicomTag* FindInCurrentItem(const CDicomTag* sequence, uint16_t group, uint16_t element) const;
    MCCompareState RowState(int row) const;

    CDicomTag* m_pLeft;
    CDicomTag* m_pRight;
    int m_nBlock = 0;
    QComboBox* m_comboBlock;
    MCTagList* m_list;
    QPushButton* m_btnClose;
};
