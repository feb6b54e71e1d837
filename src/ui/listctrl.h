#pragma once
// A report-view list: rows of cells under a header, whole rows selected. The
// row and column helpers keep the list-control calls that the owners make.
#include <QTreeWidget>

class MCListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit MCListCtrl(QWidget* parent = nullptr);

    int InsertColumn(int column, const QString& heading, int width);
    int InsertItem(int row, const QString& text);
    void SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const { return topLevelItemCount(); }
    bool DeleteItem(int row);
    void DeleteAllItems() { clear(); }
    // The report view's grid lines: each cell's right and bottom edge, drawn over the item so
    // that selected rows keep their colours (an item style sheet loses them).
    void SetGridLines();
};
