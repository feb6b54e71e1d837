/*
 * Shows a DICOMDIR as a tree. SetDicomDir empties the tree, stores the model and the two flags,
 * and FillTree turns the flat entry list from DicomDirTreeEntries into nested items. Each item
 * holds a raw pointer to a record owned by m_items, so items must go before records.
 */
#include "media/ui/treedicomdir.h"

#include "media/dicomdir.h"

#include <QHeaderView>

namespace {
constexpr int kRecordRole = Qt::UserRole + 1;
}  // namespace

// The item images live in the application's icon resources (a static library's resources
// are registered by hand, outside any namespace).
static void InitIcons()
{
    Q_INIT_RESOURCE(icons);
}

MCTreeDicomDir::MCTreeDicomDir(QWidget* parent) : QTreeWidget(parent)
{
    InitIcons();
    // The order is the level number: LevelIcon(3) gives the series image. A level outside 0 to 4
    // gets an empty icon.
    for (const char* name : {"dicomdir_root", "dicomdir_patient", "dicomdir_study", "dicomdir_series", "dicomdir_image"})
        m_imageList.push_back(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    setUniformRowHeights(true);
    // Long labels scroll sideways instead of being cut.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
}

MCTreeDicomDir::~MCTreeDicomDir()
{
    // Items first: clearing a selection can signal listeners, and they may still read a record
    // through GetItemData.
    clear();
    ClearItemData();
}

QIcon MCTreeDicomDir::LevelIcon(int level) const
{
    return level >= 0 && level < int(m_imageList.size()) ? m_imageList[size_t(level)] : QIcon();
}

void MCTreeDicomDir::SetDicomDir(CDicomDir* dicomDir, bool showSeries, bool showImages)
{
    clear();
    ClearItemData();
    m_pDicomDir = dicomDir;
    m_bShowSeries = showSeries;
    m_bShowImages = showImages;
    if (m_pDicomDir) FillTree();
}

// Appends without clearing, so a second call on a filled tree would double it; SetDicomDir clears
// first.
void MCTreeDicomDir::FillTree()
{
    if (!m_pDicomDir) return;
    const std::vector<MCDicomDirTreeEntry> entries = DicomDirTreeEntries(*m_pDicomDir, m_bShowSeries, m_bShowImages);
    std::vector<QTreeWidgetItem*> made;
    made.reserve(entries.size());
    for (const MCDicomDirTreeEntry& entry : entries) {
        // entry.parent indexes the items made so far, so a parent must come before its children.
        // With parents -1, 0, 1 the third entry goes under made[1], the second item.
        QTreeWidgetItem* item = entry.parent < 0 ? new QTreeWidgetItem(this)
                                                 : new QTreeWidgetItem(made[size_t(entry.parent)]);
        item->setText(0, entry.text);
        item->setIcon(0, LevelIcon(entry.item.nLevel));
        m_items.push_back(std::make_unique<MCTreeDicomDirItem>(entry.item));
        // The address stays good while m_items grows, since growth moves the unique_ptrs and not
        // the records.
        item->setData(0, kRecordRole, QVariant::fromValue(static_cast<void*>(m_items.back().get())));
        made.push_back(item);
    }
    if (!made.empty()) made.front()->setExpanded(true);
}

void MCTreeDicomDir::ClearItemData()
{
    m_items.clear();
}

MCTreeDicomDirItem* MCTreeDicomDir::GetItemData(const QTreeWidgetItem* item) const
{
    return item ? static_cast<MCTreeDicomDirItem*>(item->data(0, kRecordRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* MCTreeDicomDir::GetSelectedItem() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}
