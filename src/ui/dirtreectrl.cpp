#include "ui/dirtreectrl.h"

#include "ui/waitcursor.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

// ---------------------------------------------------------------- sorting

void CSortStringArray::Sort()
{
    if (size() < 2) return;
    // The same order as repeated passes of neighbour swaps (stable, case ignored),
    // without their quadratic time on folders of thousands of entries.
    std::stable_sort(begin(), end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

// ---------------------------------------------------------------- listing

namespace vldirtree {

QString LastPathComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString ChildPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool IsHiddenName(const QString& name) { return name.startsWith(QLatin1Char('.')); }

namespace {

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// A folder is what QFileInfo::isDir calls one: links are followed, so a link to a
// folder is a folder and a dangling or looping link is a file.
bool EntryIsFolder(const QByteArray& folder, const dirent* entry)
{
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    QByteArray full = folder;
    if (!full.endsWith('/')) full += '/';
    full += entry->d_name;
    struct stat st;
    return ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Calls visit(name, isFolder) for every entry but "." and "..", until it returns true.
template <typename Visit>
bool EnumerateFolder(const QString& folder, Visit visit)
{
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        if (visit(entry->d_name, EntryIsFolder(encoded, entry))) break;
    }
    ::closedir(dir);
    return true;
}

}  // namespace

bool ListFolderEntries(const QString& folder, CSortStringArray* folders, CSortStringArray* files)
{
    return EnumerateFolder(folder, [&](const char* name, bool isFolder) {
        if (isFolder)
            folders->append(ChildPath(folder, QFile::decodeName(name)));
        else if (files)
            files->append(ChildPath(folder, QFile::decodeName(name)));
        return false;
    });
}

bool HasChildEntries(const QString& folder, bool showFiles)
{
    bool found = false;
    EnumerateFolder(folder, [&](const char* name, bool isFolder) {
        found = isFolder || (showFiles && name[0] != '.');
        return found;
    });
    return found;
}

}  // namespace vldirtree

// ---------------------------------------------------------------- the tree

const char* const MCDirTreeCtrl::kErrImageList = "Cannot retrieve the Handle of SystemImageList!";
const char* const MCDirTreeCtrl::kErrDrives = "Error Getting Logical DriveStrings!";
const char* const MCDirTreeCtrl::kErrFileInfo = "Error Getting SystemFileInfo!";

namespace {
const QString kRoot = QStringLiteral("/");
// Marks a folder item (the root included), which the icons and the walk need.
constexpr int kFolderRole = Qt::UserRole + 1;
}  // namespace

MCDirTreeCtrl::MCDirTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanded(item, true); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { OnItemExpanded(item, false); });
}

bool MCDirTreeCtrl::DisplayTree(bool showFiles)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    clear();
    if (!AttachSystemImageList()) return false;
    m_bShowFiles = showFiles;
    return ListDrives();
}

bool MCDirTreeCtrl::AttachSystemImageList()
{
    // One look-up per kind for the life of the control.
    if (!m_bImagesAttached) {
        QFileIconProvider provider;
        m_iconRoot = provider.icon(QAbstractFileIconProvider::Drive);
        m_iconFolder = provider.icon(QAbstractFileIconProvider::Folder);
        m_iconFile = provider.icon(QAbstractFileIconProvider::File);
        if (m_iconFolder.isNull() && m_iconFile.isNull()) {
            m_strError = QString::fromLatin1(kErrImageList);
            return false;
        }
        m_bImagesAttached = true;
    }
    return true;
}

bool MCDirTreeCtrl::ListDrives()
{
    clear();
    // The one root in place of the drive letters.
    if (!QFileInfo(kRoot).isDir()) {
        m_strError = QString::fromLatin1(kErrDrives);
        return false;
    }
    if (QTreeWidgetItem* root = InsertPathItem(nullptr, kRoot); root && HasChildEntries(kRoot))
        AddPlaceholder(root);
    return true;
}

QTreeWidgetItem* MCDirTreeCtrl::MakePathItem(const QString& path)
{
    // An entry that went away since the listing is left out, as the shell's
    // look-up of a missing path fails.
    struct stat st;
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &st) != 0) {
        m_strError = QString::fromLatin1(kErrFileInfo);
        return nullptr;
    }
    const bool isRoot = path == kRoot;
    const bool isFolder = isRoot || S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && QFileInfo(path).isDir());
    auto* item = new QTreeWidgetItem;
    item->setText(0, isRoot ? path : vldirtree::LastPathComponent(path));
    item->setIcon(0, isRoot ? m_iconRoot : isFolder ? m_iconFolder : m_iconFile);
    item->setData(0, kFolderRole, isFolder);
    return item;
}

QTreeWidgetItem* MCDirTreeCtrl::InsertPathItem(QTreeWidgetItem* parent, const QString& path)
{
    QTreeWidgetItem* item = MakePathItem(path);
    if (!item) return nullptr;
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    return item;
}

void MCDirTreeCtrl::AddPlaceholder(QTreeWidgetItem* item) { item->addChild(new QTreeWidgetItem); }

bool MCDirTreeCtrl::IsPlaceholder(const QTreeWidgetItem* item)
{
    return item->text(0).isEmpty() && item->icon(0).isNull() && item->childCount() == 0;
}

void MCDirTreeCtrl::ListFolder(QTreeWidgetItem* item, const QString& path)
{
    CSortStringArray folders;
    CSortStringArray files;
    vldirtree::ListFolderEntries(path, &folders, m_bShowFiles ? &files : nullptr);
    folders.Sort();
    const bool wasUpdating = updatesEnabled();
    setUpdatesEnabled(false);
    MCWaitCursor wait;
    // Added in one batch: one insertion per item would relayout the view each time.
    QList<QTreeWidgetItem*> children;
    children.reserve(folders.size() + files.size());
    for (const QString& folder : folders) {
        QTreeWidgetItem* child = MakePathItem(folder);
        if (!child) continue;
        if (HasChildEntries(folder)) AddPlaceholder(child);
        children.append(child);
    }
    if (m_bShowFiles) {
        files.Sort();
        for (const QString& file : files)
            if (QTreeWidgetItem* child = MakePathItem(file)) children.append(child);
    }
    item->addChildren(children);
    setUpdatesEnabled(wasUpdating);
}

void MCDirTreeCtrl::RefillItem(QTreeWidgetItem* item)
{
    qDeleteAll(item->takeChildren());
    ListFolder(item, GetItemPath(item));
}

void MCDirTreeCtrl::OnItemExpanded(QTreeWidgetItem* item, bool expanded)
{
    if (expanded) {
        RefillItem(item);
        // Opened near the bottom, the new rows would lie below the view.
        if (item->childCount() > 0) scrollToItem(item->child(item->childCount() - 1));
        scrollToItem(item);
        return;
    }
    // A selection inside goes to the closed folder, as it would be left with none when
    // its rows go. The next expansion reads the folder afresh.
    for (const QTreeWidgetItem* i = currentItem(); i; i = i->parent())
        if (i->parent() == item) {
            setCurrentItem(item);
            break;
        }
    qDeleteAll(item->takeChildren());
    AddPlaceholder(item);
}

QString MCDirTreeCtrl::GetItemPath(const QTreeWidgetItem* item) const
{
    QStringList texts;
    for (const QTreeWidgetItem* i = item; i; i = i->parent())
        texts.prepend(i->text(0));
    QString path;
    for (const QString& text : texts)
        path = path.isEmpty() ? text : vldirtree::ChildPath(path, text);
    // All trailing separators go, but the root stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool MCDirTreeCtrl::PathExists(const QString& path) const
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    bool underRoot = false;
    for (int i = 0; i < topLevelItemCount() && !underRoot; ++i)
        underRoot = p.startsWith(topLevelItem(i)->text(0));
    return underRoot && QFileInfo(p).isDir();
}

QTreeWidgetItem* MCDirTreeCtrl::FindChildByText(QTreeWidgetItem* parent, const QString& text) const
{
    const int count = parent ? parent->childCount() : topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : topLevelItem(i);
        // Exact: names on Linux differ by case, so folding could pick a sibling.
        if (child->text(0) == text) return child;
    }
    return nullptr;
}

bool MCDirTreeCtrl::SetSelectedPath(const QString& path)
{
    if (!PathExists(path)) return false;
    // The root's own text, then each name below it; repeated separators name no folder.
    QStringList components{kRoot};
    components += path.mid(1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool wasUpdating = updatesEnabled();
    setUpdatesEnabled(false);
    QTreeWidgetItem* current = nullptr;
    bool found = true;
    for (const QString& component : components) {
        QTreeWidgetItem* child = FindChildByText(current, component);
        if (!child) {
            found = false;
            break;
        }
        // An open folder is closed first, so that opening it reads it afresh.
        if (child->isExpanded()) child->setExpanded(false);
        child->setExpanded(true);
        current = child;
    }
    if (found && current) {
        setCurrentItem(current);
        current->setSelected(true);
        ScrollCurrentIntoView();
    }
    setUpdatesEnabled(wasUpdating);
    return found && current;
}

void MCDirTreeCtrl::ScrollCurrentIntoView()
{
    QTreeWidgetItem* current = currentItem();
    if (!current) return;
    if (current->parent()) scrollToItem(current->parent());
    scrollToItem(current);
}
