#pragma once
// What the user changes with the Customize sheet, without widgets: the controls placed on menus
// and toolbars, the shortcut keys that differ from the command table's, and the bar options.
// The main frame keeps it in its layouts (config01.xml) and applies it to its bars.
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "app/layoutfile.h"

class MCCustomization {
public:
    static QString MenuBarContainer() { return QStringLiteral("MenuBar"); }
    // A popup of the menu bar by the titles of its menu table ("&File", "&Batch").
    static QString MenuContainer(const QStringList& path);
    static QString ToolbarContainer(int toolbarId);
    static QString NewMenuContainer(int number);
    static QString MenuPathText(const QStringList& path) { return path.join(QLatin1Char('|')); }

    // Places a control at the end of its container or before its m_nBefore. Refused (false,
    // nothing changes): an unknown command, a command or menu already in that container, a
    // command directly on the menu bar, a container that is a new menu not made yet.
    bool Place(MCCustomControl control);
    // A new menu titled "New Menu" in container; its number, 0 when refused.
    int PlaceNewMenu(const QString& container, int before = 0);
    const std::vector<MCCustomControl>& Controls() const { return m_controls; }
    bool CanPlace(const MCCustomControl& control) const;
    void ResetControls() { m_controls.clear(); }

    // The keys of a command: the assigned ones, else the command table's.
    QStringList Shortcuts(int id) const;
    static QStringList DefaultShortcuts(int id);
    // The command whose keys include keys (portable text), 0 for none.
    int CommandOfShortcut(const QString& keys) const;
    // Adds keys to id, taking them from any command that had them; the commands changed (id first).
    std::vector<int> AssignShortcut(int id, const QString& keys);
    void RemoveShortcut(int id, const QString& keys);
    // The commands whose keys differ from the table's.
    std::vector<int> ChangedShortcuts() const;
    void ResetShortcuts() { m_shortcuts.clear(); }

    // The options page.
    bool m_bLargeIcons = false;
    bool m_bScreenTips = true;
    bool m_bShortcutsInTips = false;
    void ResetOptions();
    static int IconSize(bool bLarge) { return bLarge ? 24 : 16; }

    // Controls (with bWithControls), shortcut keys and options into a layout node being stored:
    // the node's shortcuts get an empty entry for each command whose table keys were removed.
    void Store(MCLayoutNode& node, bool bWithControls) const;
    // From a loaded node: its controls (with bWithControls), the keys it lists that differ from
    // the table's, its options. Entries of unknown commands are left out.
    void Load(const MCLayoutNode& node, bool bWithControls);

private:
    bool ContainerExists(const QString& container) const;

    std::vector<MCCustomControl> m_controls;
    std::map<int, QStringList> m_shortcuts;   // portable text, as assigned
};

// A category of the commands page: a top-level popup of a menu table and every command in it.
struct MCCommandCategory {
    QString m_strName;
    std::vector<int> m_commands;
};
// Built from the menu tables (mainframemenus.cpp): one per top-level popup of menuId.
std::vector<MCCommandCategory> VLMenuCategories(int menuId);
// The popups of menuId by their table paths, top-level ones first in each branch.
std::vector<QStringList> VLBuiltInMenus(int menuId);
// Every command of the table with a text, in table order ("All Commands").
std::vector<int> VLAllCommands();
