#pragma once
// The list of per-modality information lines (number, prefix, group, element, suffix):
// cells edited in place, a tooltip naming the row's element.
#include "ui/listctrl.h"
#include "valueedit/editvalue.h"

#include <QFont>
#include <QPointer>


class MCDetailsList : public MCListCtrl {
    Q_OBJECT
public:
    enum Column { kNumber = 0, kPrefix = 1, kGroup = 2, kElement = 3, kSuffix = 4 };

    explicit MCDetailsList(QWidget* parent = nullptr);
    ~MCDetailsList() override;

    // Edits the cell under the mouse cursor (the owner calls it on a double click).
    void EditItemUnderCursor();
    // Opens the editor over a cell: none for the number, a tag edit for group and
    // element, a text edit (that refuses "|" in the prefix) for the others.
    void StartCellEdit(int row, int column);
    void CloseCellEdit();
    // Commits the open editor's text into its cell and closes it (its loss of focus does).
    void OnCellEditDone();
    MCEditValue* Editor() const { return m_pEdit; }
    int EditRow() const { return m_nEditRow; }
    int EditColumn() const { return m_nEditColumn; }

    // "(%04X, %04X), VR, name" for a row whose group and element are both non-zero, else empty.
    QString RowTipText(int row) const;
    // The cell text a typed tag number becomes: "%04X", or empty for no 16-bit number.
    static QString TagCellText(const QString& typed);

protected:
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void CommitCellEdit();

    QFont m_editFont;
    QPointer<MCEditValue> m_pEdit;
    int m_nEditRow = -1;
    int m_nEditColumn = -1;
};
