#pragma once
// The bar and pane layouts of the main frame as config01.xml keeps them: the root "Settings"
// with named layouts ("NormalLayout", "FullScreenLayout"), each with the sections
// "CommandBars", "Shortcuts", "Options" and "DockingPane". A plain record, a reader and a
// writer; the main frame moves its state in and out of the record (CMainFrame::ExchangeLayout).
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

struct MCBarLayout {
    int m_nId = 0;
    QString m_strName;
    bool m_bVisible = true;
    bool m_bHasControls = false;
    std::vector<int> m_controls;   // command ids, 0 a separator
};

// A control the user placed with the Customize sheet: a command, a copy of a built-in menu or
// a new, empty menu, inside a container ("MenuBar", "Menu:&File|&Batch", "Toolbar:128",
// "NewMenu:1").
struct MCCustomControl {
    enum Kind { Command = 0, BuiltInMenu = 1, NewMenu = 2 };
    QString m_strContainer;
    int m_nKind = Command;
    int m_nCommand = 0;    // Command
    QString m_strMenu;     // BuiltInMenu: the menu's path in the document menu ("&File|&Batch")
    int m_nNewMenu = 0;    // NewMenu: its number; what is placed in it has container "NewMenu:<n>"
    QString m_strTitle;    // BuiltInMenu and NewMenu
    int m_nBefore = 0;     // placed before this command of the container; 0 at the end

    bool operator==(const MCCustomControl&) const = default;
};

// One layout. The direction of an exchange is the node's: loading applies it, storing fills it.
struct MCLayoutNode {
    explicit MCLayoutNode(QString name = QString()) : m_strName(std::move(name)) {}

    QString m_strName;
    bool m_bLoading = false;

    bool m_bHasCommandBars = false;
    bool m_bMenuBarVisible = true;
    std::vector<MCBarLayout> m_bars;
    std::vector<MCCustomControl> m_customControls;   // with the bars' controls only

    bool m_bHasShortcuts = false;
    // Command id, keys in portable text; empty keys: the command's default keys were removed.
    std::vector<std::pair<int, QString>> m_shortcuts;

    bool m_bHasOptions = false;
    int m_nIconSize = 16;
    int m_nToolButtonStyle = 0;
    int m_nDockOptions = 0;
    bool m_bScreenTips = true;          // tooltips on toolbar buttons
    bool m_bShortcutsInTips = false;    // their shortcut keys in the tooltips

    bool m_bHasDockingPane = false;
    int m_nDockVersion = 0;
    QByteArray m_dockState;   // QMainWindow::saveState
};

class MCLayoutDocument {
public:
    // The layout of that name, or null.
    const MCLayoutNode* Find(const QString& name) const;
    // Appends a layout (a second one of the same name is written but never found).
    void Append(const MCLayoutNode& node) { m_nodes.push_back(node); }
    const std::vector<MCLayoutNode>& Nodes() const { return m_nodes; }

    // The whole text or nothing: false for anything but well-formed XML under "Settings" whose
    // known sections hold well-formed values; the document then stays empty.
    bool Parse(const QByteArray& xml);
    QByteArray Serialize() const;
    // Missing, oversized or unreadable files load nothing.
    bool Load(const QString& path);
    // Written to a temporary file in the same folder and renamed over path when complete.
    bool Save(const QString& path) const;

private:
    std::vector<MCLayoutNode> m_nodes;
};
