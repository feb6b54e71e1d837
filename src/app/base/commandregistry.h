#pragma once
// Commands: one registry maps a command id to its QAction (text, shortcut, icon, check state)
// and routes the command through a chain of command targets (view, document, child frame,
// main frame, application). The first target with a handler runs it; update handlers set the
// enabled and checked state. A command that no target handles is disabled.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMenu;

// The state an update handler sets for one command.
class MCCmdUI {
public:
    explicit MCCmdUI(int id) : m_nID(id) {}
    void Enable(bool bOn = true) { m_bEnabled = bOn; }
    void SetCheck(bool bOn = true)
    {
        m_bChecked = bOn;
        m_bCheckSet = true;
    }
    void SetText(const QString& text)
    {
        m_strText = text;
        m_bTextSet = true;
    }

    int m_nID;
    bool m_bEnabled = true;
    bool m_bChecked = false;
    bool m_bCheckSet = false;
    bool m_bTextSet = false;
    QString m_strText;
};

// Anything that handles commands.
class IVLCommandTarget {
public:
    virtual ~IVLCommandTarget() = default;
    // Runs the command; false when this target has no handler for it.
    virtual bool OnCommand(int id) = 0;
    // Sets the command's state; false when this target has no update handler for it.
    virtual bool OnUpdateCommand(MCCmdUI& ui) = 0;
    virtual bool HasCommandHandler(int id) const = 0;
};

// A table of handlers, one per id or per id range: the message map of one target.
class MCCommandMap : public IVLCommandTarget {
public:
    using Handler = std::function<void(int id)>;
    using Update = std::function<void(MCCmdUI& ui)>;

    void On(int id, std::function<void()> handler);
    void OnUpdate(int id, Update update);
    void OnRange(int first, int last, Handler handler);
    void OnUpdateRange(int first, int last, Update update);
    void Remove(int id);

    bool OnCommand(int id) override;
    bool OnUpdateCommand(MCCmdUI& ui) override;
    bool HasCommandHandler(int id) const override;

private:
    struct Range {
        int first;
        int last;
        Handler handler;
        Update update;
    };
    const Handler* FindHandler(int id) const;
    const Update* FindUpdate(int id) const;

    QHash<int, Handler> m_handlers;
    QHash<int, Update> m_updates;
    std::vector<Range> m_ranges;
};

// The fixed description of a command: MFC-style menu text ("&Text\tShortcut"), the prompt
// ("status text\ntooltip"), the icon file under :/icons/ and whether it may be checked.
struct MCCommandSpec {
    int id;
    const char* menuText;
    const char* prompt;
    const char* icon;
};

// The table of every command the program describes (commandtable.cpp); null when unknown.
const MCCommandSpec* VLFindCommandSpec(int id);
// Every row of the table, in table order.
std::vector<const MCCommandSpec*> VLCommandSpecs();
// Menu text without mnemonic mark and shortcut: "R&ulers\tCtrl+R" -> "Rulers".
QString VLPlainCommandText(const QString& menuText);
// The application's own handlers (the application object's message map).
MCCommandMap& VLAppCommands();
// The application as the last command target: VLAppCommands, then AppShell().RegisterCommand's.
IVLCommandTarget& VLAppCommandTarget();

// The state targets give id, in route order: the first update handler decides; without one the
// command is enabled exactly when some target has a handler. Menus and popups both use it.
MCCmdUI VLQueryCommandState(const std::vector<IVLCommandTarget*>& targets, int id);

class MCCommandRegistry : public QObject {
    Q_OBJECT
public:
    using Route = std::function<std::vector<IVLCommandTarget*>()>;

    explicit MCCommandRegistry(QObject* parent = nullptr);
    ~MCCommandRegistry() override;

    // The targets asked, in order, for each command.
    void SetRoute(Route route) { m_route = std::move(route); }

    // The action of id, created on first request from the command table. Triggering it
    // routes the command. Actions live as long as the registry.
    QAction* Action(int id);
    // The action of id if it exists.
    QAction* FindAction(int id) const;
    // Runs id through the route; false when no target handled it. The running command is a busy
    // scope of the UI (ui/pumpmessages.h): what it may stand on goes only after it returned.
    bool Execute(int id);
    // The state that the route gives id.
    MCCmdUI QueryState(int id);
    // Refreshes the enabled and checked state of the given actions, or of all.
    void UpdateActions(const QList<QAction*>& actions);
    void UpdateAllActions();
    // Refreshes a menu's actions each time it opens (sub-menus included).
    void TrackMenu(QMenu* menu);
    // Coalesces refresh requests into one pass from the event loop.
    void RequestUpdate();

signals:
    void commandExecuted(int id);

private:
    void UpdateAction(QAction* action);

    Route m_route;
    QHash<int, QAction*> m_actions;
    bool m_bUpdatePending = false;
};
