/*
 * Uses a tree widget as a flat table: each row is a top-level item that holds the texts of its
 * cells. Inserting a column therefore rewrites the header and shifts the texts of the existing
 * rows. Positions for insertion are clamped to the valid range and the position actually used is
 * returned, while reading, writing or deleting a row that does not exist has no effect.
 */
#include "ui/listctrl.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

MCListCtrl::MCListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // The last column fills the remaining width, whatever width InsertColumn was given for it.
    header()->setStretchLastSection(true);
    // A new tree widget already has one column; without this the first InsertColumn would add a
    // second.
    setColumnCount(0);
}

int MCListCtrl::InsertColumn(int column, const QString& heading, int width)
{
    const int count = columnCount();
    column = std::clamp(column, 0, count);
    QStringList labels;
    for (int c = 0; c < count; ++c)
        labels.append(headerItem()->text(c));
    labels.insert(column, heading);
    setColumnCount(count + 1);
    setHeaderLabels(labels);
    // Existing rows move their texts right of the new column.
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        // Runs from right to left so that no text is overwritten before it is copied. With three
        // columns and a new one at 1, text 2 moves to 3, then 1 to 2, and cell 1 is emptied.
        for (int c = count; c > column; --c)
            item->setText(c, item->text(c - 1));
        item->setText(column, QString());
    }
    setColumnWidth(column, width);
    return column;
}

int MCListCtrl::InsertItem(int row, const QString& text)
{
    // Row 99 in a list of four becomes row 4, an append.
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    insertTopLevelItem(row, item);
    return row;
}

void MCListCtrl::SetItemText(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, text);
}

QString MCListCtrl::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

bool MCListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= topLevelItemCount())
        return false;
    // Taking the item out of the tree passes its ownership to the caller, so it has to be deleted
    // here.
    delete takeTopLevelItem(row);
    return true;
}

namespace {

class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
    // One more pixel per row for the line, so it never covers underscores and descenders.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rheight() += 1;
        return size;
    }
};

}  // namespace

void MCListCtrl::SetGridLines()
{
    setItemDelegate(new GridLineDelegate(this));
}
