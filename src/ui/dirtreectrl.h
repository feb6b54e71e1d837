#pragma once
// The folder tree: one root "/" with the folders and files below it, each level
// read from disk only when its item is expanded and dropped again on collapse.
// The listing and sorting below the widget work without a display.
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

// A string array that sorts ascending, ignoring case; equal elements keep
// their order.
class CSortStringArray : public QStringList {
public:
    using QStringList::QStringList;
    void Sort();
};

// One folder level as the tree reads it. Hidden means a name beginning with '.'.
namespace vldirtree {

// The text after the last '/', or the whole text when it has none.
QString LastPathComponent(const QString& path);
// path and name joined by exactly one '/'.
QString ChildPath(const QString& folder, const QString& name);
bool IsHiddenName(const QString& name);
// The entries of folder as full paths: folders (hidden ones too) into folders,
// everything else into files when files is not null; both unsorted, in the order
// the system lists them. False when the folder cannot be read.
bool ListFolderEntries(const QString& folder, CSortStringArray* folders, CSortStringArray* files);
// True at the first folder entry, or with showFiles the first file that is not hidden.
// A folder that cannot be read has none.
bool HasChildEntries(const QString& folder, bool showFiles);

}  // namespace vldirtree

class MCDirTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static const char* const kErrImageList;
    static const char* const kErrDrives;
    static const char* const kErrFileInfo;

    explicit MCDirTreeCtrl(QWidget* parent = nullptr);

    // Empties the tree and lists the root, with files shown unless showFiles is false;
    // false (with the last error text set) when it cannot. The owner shows a wait cursor
    // around it.
    bool DisplayTree(bool showFiles = true);
    // Opens the tree down to path, selects its item and scrolls it into view below its
    // parent; components match exactly. False, selecting nothing, when a component is not
    // found; false and no change when path is no existing folder under a listed root.
    bool SetSelectedPath(const QString& path);
    // The item's full path: "/" for the root.
    QString GetItemPath(const QTreeWidgetItem* item) const;
    // The current item in view, its parent too when both fit; a window shown after the
    // selection calls it again, as the view's size was not known before.
    void ScrollCurrentIntoView();
    QString GetLastError() const { return m_strError; }

    // Collapsed items hold one placeholder: empty text, no icon.
    static bool IsPlaceholder(const QTreeWidgetItem* item);

protected:
    bool AttachSystemImageList();
    bool ListDrives();
    // Null (with the last error text set) when path's kind cannot be read.
    QTreeWidgetItem* InsertPathItem(QTreeWidgetItem* parent, const QString& path);
    bool HasChildEntries(const QString& path) const { return vldirtree::HasChildEntries(path, m_bShowFiles); }
    void ListFolder(QTreeWidgetItem* item, const QString& path);
    void RefillItem(QTreeWidgetItem* item);
    // An opened folder reads its level afresh and scrolls it into view: as many of its
    // children as fit, the folder itself staying in sight. A closed folder drops its rows,
    // taking over the selection when it lay below.
    void OnItemExpanded(QTreeWidgetItem* item, bool expanded);
    bool PathExists(const QString& path) const;
    QTreeWidgetItem* FindChildByText(QTreeWidgetItem* parent, const QString& text) const;

private:
    QTreeWidgetItem* MakePathItem(const QString& path);
    static void AddPlaceholder(QTreeWidgetItem* item);

    bool m_bShowFiles = false;
    QString m_strError;
    bool m_bImagesAttached = false;
    QIcon m_iconRoot;
    QIcon m_iconFolder;
    QIcon m_iconFile;
};
