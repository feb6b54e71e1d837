#pragma once
// The main frame's side of Customize: the record applied to the menus, toolbars, shortcut keys
// and bar options, the drops of the sheet's controls on them, and the sheet itself.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "app/customizerecord.h"

class CMainFrame;
class MCCustomizeSheet;
class QAction;
class QMenu;
class QMimeData;
class QPoint;
class QToolBar;
class QWidget;

// The property of a menu naming the container that controls dropped on it go to.
inline constexpr char kContainerProperty[] = "vlContainer";
// The drag data of the sheet's lists: "command <id>", "menu <path>" or "newmenu".
inline constexpr char kCustomizeMimeType[] = "application/x-vlviewer-control";

// A copy of a popup of the menu tables (menu 129 first, then 128), or null.
QMenu* VLBuildBuiltInMenu(CMainFrame& frame, const QStringList& path);

class MCCustomBars : public QObject {
    Q_OBJECT
public:
    explicit MCCustomBars(CMainFrame& frame);

    MCCustomization& Record() { return m_record; }
    const MCCustomization& Record() const { return m_record; }

    // The placed controls into a freshly built menu tree (the menu bar's, before it is shown).
    void ApplyToMenu(QMenu* root);
    // Each toolbar: its own buttons, then the placed controls.
    void ApplyToToolbars();
    // The keys of these commands as the record gives them, on actions the frame carries.
    void ApplyShortcuts(const std::vector<int>& ids);
    // Icon size and tooltips of every toolbar.
    void ApplyOptions();

    // The layout exchange: stored into or loaded from node (and then applied).
    void Store(MCLayoutNode& node, bool bWithControls) const;
    void Load(const MCLayoutNode& node, bool bWithControls);

    // The drag road.
    static QMimeData* CreateMimeData(const MCCustomControl& what);
    static bool ParseMimeData(const QMimeData* mime, MCCustomControl& what);
    // Where a drop of what at pos of target (a menu, the menu bar or a toolbar) would go; false
    // when it may not go there.
    bool DropTarget(QWidget* target, const QPoint& pos, const MCCustomControl& what, MCCustomControl& placed) const;
    // The drop itself, as the drop event makes it.
    bool Drop(QWidget* target, const QPoint& pos, const QMimeData* mime);

    // Changes made from the sheet, applied at once.
    bool Place(const MCCustomControl& control);
    void ResetBars();
    std::vector<int> AssignShortcut(int id, const QString& keys);
    void RemoveShortcut(int id, const QString& keys);
    void ResetShortcuts();
    void SetOptions(bool bLargeIcons, bool bScreenTips, bool bShortcutsInTips);

    // Command 35001: shows the sheet (the one already open comes to the front). While it is open
    // the menus and toolbars take drops.
    void OpenSheet();
    MCCustomizeSheet* Sheet() const;
    bool IsCustomizing() const { return m_bCustomizing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InsertInto(QMenu* menu, const MCCustomControl& c, QHash<QString, QMenu*>& menus);
    QMenu* MakePopup(const MCCustomControl& c, QWidget* parent, QHash<QString, QMenu*>& menus);
    void InstallDropTargets();
    void EndCustomizing();
    void RefreshMenus();
    // The full-screen layout kept aside takes the keys and options now in use, so that a switch
    // does not bring back the old ones.
    void SyncOtherLayout();

    CMainFrame& m_frame;
    MCCustomization m_record;
    QHash<QToolBar*, QList<QAction*>> m_ownButtons;
    QList<QPointer<QAction>> m_madeButtons;
    QPointer<MCCustomizeSheet> m_pSheet;
    QList<QPointer<QWidget>> m_dropTargets;
    bool m_bCustomizing = false;
};
