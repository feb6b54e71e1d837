/*
 * Shows rows in a tree widget and sorts them by the clicked header. Each row item owns a record
 * with a copy of its texts; the view draws the item's texts, while sorting reads the record's.
 * SetColumns must come before AddItem, which fills one cell per column. A header click sets the
 * column and direction, then SortItems takes all rows out, orders them and puts them back.
 */
#include "ui/sortlistctrl.h"
#include "platform/numbertext.h"

#include "ui/smallcontrols.h"

#include <QHeaderView>

#include <memory>

namespace {
// A row that owns its record, so that a row removed by any route frees it.
class SortListItem : public QTreeWidgetItem {
public:
    // This type number marks the items that carry a record; RecordOf and DeleteRowData test it
    // before they downcast.
    static constexpr int kType = QTreeWidgetItem::UserType + 109;
    SortListItem() : QTreeWidgetItem(kType) {}
    std::unique_ptr<MCSortListRow> record;
};

MCSortListRow* RecordOf(QTreeWidgetItem* item)
{
    return item && item->type() == SortListItem::kType ? static_cast<SortListItem*>(item)->record.get() : nullptr;
}
}  // namespace

MCSortListCtrl::MCSortListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setColumnCount(0);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, &MCSortListCtrl::OnColumnClick);
}

bool MCSortListCtrl::SetColumns(const QString& layout)
{
    m_nColumnCount = 0;
    setColumnCount(0);
    QStringList headings;
    QList<int> widths;
    qsizetype pos = 0;
    while (pos < layout.size()) {
        // A heading ends at the first comma, so it cannot contain one. "Name,120;Age,40" gives the
        // headings Name and Age with widths 120 and 40; a last piece without a comma is dropped.
        const qsizetype comma = layout.indexOf(QLatin1Char(','), pos);
        if (comma < 0)
            break;
        const qsizetype semicolon = layout.indexOf(QLatin1Char(';'), comma + 1);
        const qsizetype widthEnd = semicolon < 0 ? layout.size() : semicolon;
        headings << layout.mid(pos, comma - pos);
        widths << ReadDecimalInt(QStringView(layout).mid(comma + 1, widthEnd - comma - 1));
        if (semicolon < 0)
            break;
        pos = semicolon + 1;
    }
    setColumnCount(int(headings.size()));
    setHeaderLabels(headings);
    for (int c = 0; c < headings.size(); ++c) {
        headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
        setColumnWidth(c, widths[c]);
    }
    m_nColumnCount = int(headings.size());
    return true;
}

int MCSortListCtrl::AddItem(const QStringList& texts)
{
    if (m_nColumnCount < 1)
        return -1;
    auto* item = new SortListItem;
    item->record = std::make_unique<MCSortListRow>();
    for (int c = 0; c < m_nColumnCount; ++c) {
        const QString text = c < texts.size() ? texts[c] : QString();
        item->setText(c, text);
        item->record->texts << text;
    }
    // The row goes to the end whatever the current sort order, and stays there until the next
    // sort.
    addTopLevelItem(item);
    return topLevelItemCount() - 1;
}

MCSortListRow* MCSortListCtrl::GetRowData(int row) const { return RecordOf(topLevelItem(row)); }

void MCSortListCtrl::DeleteRowData(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    // Without its record the row still shows its texts, but it sorts as if its cells were empty.
    if (item && item->type() == SortListItem::kType)
        static_cast<SortListItem*>(item)->record.reset();
}

void MCSortListCtrl::DeleteAllRows() { clear(); }

QString MCSortListCtrl::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

void MCSortListCtrl::OnColumnClick(int column)
{
    // The sort column starts at -1, so the first click on a header sorts ascending; another click
    // on the same one reverses the order, and a different column starts ascending again.
    m_bAscending = column == m_nSortColumn ? !m_bAscending : true;
    m_nSortColumn = column;
    SortItems();
}

int MCSortListCtrl::CompareRows(const MCSortListRow* rowA, const MCSortListRow* rowB, const MCSortListCtrl* control)
{
    return CompareRowTexts(rowA, rowB, control->m_nSortColumn, control->m_bAscending);
}

void MCSortListCtrl::SortItems()
{
    // Taking the rows out drops their selection; a list's sort keeps it.
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* current = currentItem();
    // takeChildren detaches the items without deleting them, so the saved pointers stay valid, but
    // nothing owns the rows until they are added back.
    const QList<QTreeWidgetItem*> taken = invisibleRootItem()->takeChildren();
    std::vector<QTreeWidgetItem*> items(taken.begin(), taken.end());
    BoundedMergeSort(items, [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return CompareRows(RecordOf(a), RecordOf(b), this);
    });
    addTopLevelItems(QList<QTreeWidgetItem*>(items.begin(), items.end()));
    // The current row and the selection can be restored only once the items are back in the tree.
    // NoUpdate moves the current row without selecting it.
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
}
