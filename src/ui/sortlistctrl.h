#pragma once
// A report list whose columns come from one text of heading and width pairs,
// whose rows each keep their own copy of their cell texts, and which sorts its
// rows by the clicked column: numbers, dd/mm/yyyy dates or text, chosen from
// the cell text (see sortlist.h).
#include "ui/sortlist.h"

#include <QTreeWidget>

class MCSortListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit MCSortListCtrl(QWidget* parent = nullptr);

    // Replaces the columns by those of layout, "heading,width;heading,width;..."
    // (the last ';' optional). Always true: a column insertion cannot fail here.
    bool SetColumns(const QString& layout);
    // Appends a row with one text per column and returns its index; missing
    // texts are empty, extra ones dropped. -1 while there are no columns.
    int AddItem(const QStringList& texts);
    template <typename... More>
    int AddItem(const QString& text0, const More&... more)
    {
        return AddItem(QStringList{text0, QString(more)...});
    }
    // The row's record (its texts and the owner's pointer); null when the row
    // has none.
    MCSortListRow* GetRowData(int row) const;
    // Frees the row's record; the row itself stays in the list.
    void DeleteRowData(int row);
    void DeleteAllRows();

    int GetItemCount() const { return topLevelItemCount(); }
    QString GetItemText(int row, int column) const;
    int GetColumnCount() const { return m_nColumnCount; }
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsAscending() const { return m_bAscending; }

    // What a click on the header of column does.
    void OnColumnClick(int column);
    // The comparison of two rows by the control's sort column and direction.
    static int CompareRows(const MCSortListRow* rowA, const MCSortListRow* rowB, const MCSortListCtrl* control);

private:
    void SortItems();

    int m_nColumnCount = 0;
    int m_nSortColumn = -1;
    bool m_bAscending = true;
};
