/*
 * Carries command ids to the code that runs them and keeps the matching actions up to date.
 * MCCommandMap finds functions by single id or id range; the registry makes one QAction per id,
 * and triggering it leads to Execute, which offers the id to the targets of the route until one
 * handles it. Enabled, checked and text states are asked along the same route. Each Execute then
 * requests a refresh, and requests made close together end in one pass.
 */
#include "app/base/commandregistry.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "app/base/appshell.h"
#include "ui/pumpmessages.h"

void MCCommandMap::On(int id, std::function<void()> handler)
{
    m_handlers.insert(id, [h = std::move(handler)](int) { h(); });
}

void MCCommandMap::OnUpdate(int id, Update update)
{
    m_updates.insert(id, std::move(update));
}

void MCCommandMap::OnRange(int first, int last, Handler handler)
{
    // The update half stays empty and the searches skip empty functions, so a handler range and an
    // update range may cover the same ids.
    m_ranges.push_back({first, last, std::move(handler), {}});
}

void MCCommandMap::OnUpdateRange(int first, int last, Update update)
{
    m_ranges.push_back({first, last, {}, std::move(update)});
}

void MCCommandMap::Remove(int id)
{
    // Ranges are not touched: an id inside one is still handled after this.
    m_handlers.remove(id);
    m_updates.remove(id);
}

const MCCommandMap::Handler* MCCommandMap::FindHandler(int id) const
{
    // A single entry wins over the ranges, and among overlapping ranges the one added first wins.
    if (const auto it = m_handlers.constFind(id); it != m_handlers.cend() && *it) return &*it;
    for (const Range& r : m_ranges)
        if (id >= r.first && id <= r.last && r.handler) return &r.handler;
    return nullptr;
}

const MCCommandMap::Update* MCCommandMap::FindUpdate(int id) const
{
    if (const auto it = m_updates.constFind(id); it != m_updates.cend() && *it) return &*it;
    for (const Range& r : m_ranges)
        if (id >= r.first && id <= r.last && r.update) return &r.update;
    return nullptr;
}

bool MCCommandMap::OnCommand(int id)
{
    const Handler* h = FindHandler(id);
    if (!h) return false;
    // Copy: the handler may replace its own entry.
    const Handler run = *h;
    run(id);
    return true;
}

bool MCCommandMap::OnUpdateCommand(MCCmdUI& ui)
{
    // The function found is run in place, without the copy OnCommand makes, so an update function
    // must not replace its own entry.
    const Update* u = FindUpdate(ui.m_nID);
    if (!u) return false;
    (*u)(ui);
    return true;
}

bool MCCommandMap::HasCommandHandler(int id) const
{
    return FindHandler(id) != nullptr;
}

MCCommandMap& VLAppCommands()
{
    static MCCommandMap map;
    return map;
}

namespace {
class MCAppTarget : public IVLCommandTarget {
public:
    bool OnCommand(int id) override
    {
        if (VLAppCommands().OnCommand(id)) return true;
        return AppShell().HasCommand(id) && AppShell().OnCommand(id);
    }
    // Commands known just to AppShell() have no update function here. VLQueryCommandState then
    // enables them through HasCommandHandler, unless another target sets their state.
    bool OnUpdateCommand(MCCmdUI& ui) override { return VLAppCommands().OnUpdateCommand(ui); }
    bool HasCommandHandler(int id) const override
    {
        return VLAppCommands().HasCommandHandler(id) || AppShell().HasCommand(id);
    }
};
}  // namespace

IVLCommandTarget& VLAppCommandTarget()
{
    static MCAppTarget target;
    return target;
}

QString VLPlainCommandText(const QString& menuText)
{
    // The part after the tab is the shortcut. Example: "Cut && &Paste\tCtrl+P" becomes "Cut &
    // Paste".
    QString text = menuText.section('\t', 0, 0);
    // "&&" stands for a literal ampersand.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove('&');
    text.replace('\x01', '&');
    return text;
}

MCCommandRegistry::MCCommandRegistry(QObject* parent) : QObject(parent) {}

MCCommandRegistry::~MCCommandRegistry() = default;

QAction* MCCommandRegistry::FindAction(int id) const
{
    return m_actions.value(id, nullptr);
}

QAction* MCCommandRegistry::Action(int id)
{
    if (QAction* a = FindAction(id)) return a;
    auto* action = new QAction(this);
    // UpdateAction and UpdateActions read the id back from here.
    action->setData(id);
    if (const MCCommandSpec* spec = VLFindCommandSpec(id)) {
        const QString menuText = QString::fromUtf8(spec->menuText ? spec->menuText : "");
        const QString prompt = QString::fromUtf8(spec->prompt ? spec->prompt : "");
        // Example: "&Open\tCtrl+O" gives the text and the shortcut. Without a menu text, the
        // second line of the prompt is used, then its first.
        QString text = menuText.section('\t', 0, 0);
        if (text.isEmpty()) text = prompt.section('\n', 1, 1);
        if (text.isEmpty()) text = prompt.section('\n', 0, 0);
        action->setText(text);
        const QString shortcut = menuText.section('\t', 1, 1);
        if (!shortcut.isEmpty()) {
            action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
            action->setShortcutContext(Qt::WindowShortcut);   // the frame that owns the registry
        }
        const QString status = prompt.section('\n', 0, 0);
        const QString tip = prompt.section('\n', 1, 1);
        action->setStatusTip(status.isEmpty() ? VLPlainCommandText(text) : status);
        action->setToolTip(!tip.isEmpty() ? tip : VLPlainCommandText(text));
        if (spec->icon && *spec->icon)
            action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromUtf8(spec->icon))));
    } else {
        action->setText(QStringLiteral("Command %1").arg(id));
    }
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    m_actions.insert(id, action);
    return action;
}

bool MCCommandRegistry::Execute(int id)
{
    // A command may close the window that owns this registry.
    const QPointer<MCCommandRegistry> self(this);
    bool handled = false;
    {
        const MCUiBusyScope running;
        if (m_route) {
            for (IVLCommandTarget* t : m_route()) {
                if (t && t->OnCommand(id)) {
                    handled = true;
                    // Leaves the loop at once, as the command may have closed the window and the
                    // remaining pointers must not be used.
                    break;
                }
            }
        }
        if (handled && self) emit commandExecuted(id);
    }
    if (self) RequestUpdate();
    return handled;
}

MCCmdUI VLQueryCommandState(const std::vector<IVLCommandTarget*>& targets, int id)
{
    MCCmdUI ui(id);
    // The first target with an update function decides the state, even if a different one would
    // run the command.
    for (IVLCommandTarget* t : targets)
        if (t && t->OnUpdateCommand(ui)) return ui;
    // No update handler: enabled exactly when some target would run it.
    bool any = false;
    for (IVLCommandTarget* t : targets)
        if (t && t->HasCommandHandler(id)) {
            any = true;
            break;
        }
    ui.Enable(any);
    return ui;
}

MCCmdUI MCCommandRegistry::QueryState(int id)
{
    if (!m_route) {
        MCCmdUI ui(id);
        ui.Enable(false);
        return ui;
    }
    return VLQueryCommandState(m_route(), id);
}

void MCCommandRegistry::UpdateAction(QAction* action)
{
    bool ok = false;
    const int id = action->data().toInt(&ok);
    // Separators and actions whose data is no number have no state to ask for.
    if (!ok || action->isSeparator()) return;
    const MCCmdUI ui = QueryState(id);
    action->setEnabled(ui.m_bEnabled);
    if (ui.m_bCheckSet) {
        // setChecked sends toggled but not triggered, so showing a state does not execute the
        // command.
        if (!action->isCheckable()) action->setCheckable(true);
        action->setChecked(ui.m_bChecked);
    } else if (action->isCheckable()) {
        action->setChecked(false);
    }
    if (ui.m_bTextSet) action->setText(ui.m_strText);
}

void MCCommandRegistry::UpdateActions(const QList<QAction*>& actions)
{
    for (QAction* a : actions) {
        if (!a) continue;
        // A menu may also hold actions made elsewhere, whose data could match an id by chance;
        // comparing the pointers leaves those alone.
        if (m_actions.value(a->data().toInt()) == a) UpdateAction(a);
    }
}

void MCCommandRegistry::UpdateAllActions()
{
    // Cleared first, so that a request made during the updates schedules another pass.
    m_bUpdatePending = false;
    for (QAction* a : std::as_const(m_actions)) UpdateAction(a);
}

void MCCommandRegistry::TrackMenu(QMenu* menu)
{
    // Refreshes just this menu's actions right before it opens, without waiting for the timer.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateActions(menu->actions()); });
}

void MCCommandRegistry::RequestUpdate()
{
    if (m_bUpdatePending) return;
    m_bUpdatePending = true;
    // Runs once control is back in the event loop. With this as context, the timer does nothing
    // after the registry is gone, and a direct UpdateAllActions in between makes the pass
    // unnecessary.
    QTimer::singleShot(0, this, [this] {
        if (m_bUpdatePending) UpdateAllActions();
    });
}
