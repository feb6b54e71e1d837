/*
 * Turns the record of the user's customizing into live menus, toolbars, keys and tooltips, and
 * turns drags from the sheet into new entries of that record. A drop is parsed, resolved to a
 * container and a position, checked and stored; the toolbars and menus are then rebuilt from the
 * record, so a change goes through the record first. Key and option changes are applied to the
 * shared command actions and copied to the layout kept aside. One event filter serves both the
 * drops, while the sheet is open, and the switching off of toolbar tooltips.
 */
#include "app/customizebars.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QToolBar>
#include <QToolButton>
#include <set>

#include "app/customizesheet.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"

namespace {
// The trailing space ends the keyword, so "command 35001" splits into the prefix and the digits
// behind it.
const QString kCommandData = QStringLiteral("command ");
const QString kMenuData = QStringLiteral("menu ");
const QString kNewMenuData = QStringLiteral("newmenu");

// Gives 0 for a null action, a separator, a submenu title or an action whose data is no number.
// Callers read 0 as "no command here", and a drop position of 0 means the end of the container.
int CommandOf(const QAction* a)
{
    if (!a || a->isSeparator() || a->menu()) return 0;
    bool ok = false;
    const int id = a->data().toInt(&ok);
    return ok ? id : 0;
}

QAction* ActionOfCommand(const QList<QAction*>& actions, int id)
{
    // Null is a useful answer: insertAction, insertMenu and insertWidget append when their
    // "before" is null, so a control whose neighbour is gone lands at the end.
    if (id <= 0) return nullptr;
    for (QAction* a : actions)
        if (CommandOf(a) == id) return a;
    return nullptr;
}

QList<QKeySequence> Sequences(const QStringList& keys)
{
    // The keys are read in Qt's portable spelling, which does not depend on language or system;
    // tooltips show them in the native one.
    QList<QKeySequence> list;
    for (const QString& k : keys) list << QKeySequence(k, QKeySequence::PortableText);
    return list;
}

// The tooltip of a command as the table gives it.
QString BaseToolTip(QAction* a)
{
    // The first call keeps the plain text in a property, before a key has been appended. Without
    // it a repeated ApplyOptions would build on its own result, as in "Open (Ctrl+O) (Ctrl+O)".
    const QVariant kept = a->property("vlBaseToolTip");
    if (kept.isValid()) return kept.toString();
    a->setProperty("vlBaseToolTip", a->toolTip());
    return a->toolTip();
}
}  // namespace

MCCustomBars& CMainFrame::CustomBars()
{
    // Made on first use; the frame is its QObject parent and deletes it.
    if (!m_pCustomBars) m_pCustomBars = new MCCustomBars(*this);
    return *m_pCustomBars;
}

QMenu* CMainFrame::createPopupMenu()
{
    // The bars' context menu: the toolbar and pane switches, then Customize.
    QMenu* menu = QMainWindow::createPopupMenu();
    // QMainWindow returns null when it has no toolbars or dock widgets to list; Customize is
    // offered even then.
    if (!menu) menu = new QMenu(this);
    menu->addSeparator();
    menu->addAction(m_pRegistry->Action(vlshell::kCmdCustomize));
    m_pRegistry->UpdateActions(menu->actions());
    return menu;
}

MCCustomBars::MCCustomBars(CMainFrame& frame) : QObject(&frame), m_frame(frame) {}

// ---------------------------------------------------------------------------------------------
QMenu* MCCustomBars::MakePopup(const MCCustomControl& c, QWidget* parent, QHash<QString, QMenu*>& menus)
{
    // A built-in menu is copied from the tables by its path, whose levels are separated by '|'.
    // When the path leads nowhere the result is null and the callers skip the control.
    QMenu* menu = nullptr;
    if (c.m_nKind == MCCustomControl::BuiltInMenu) {
        menu = VLBuildBuiltInMenu(m_frame, c.m_strMenu.split(QLatin1Char('|')));
        if (!menu) return nullptr;
        // setParent without flags would strip the popup window type and leave the menu an ordinary
        // child widget.
        menu->setParent(parent, menu->windowFlags());
    } else {
        menu = new QMenu(parent);
        // A new menu is itself a container. Its name goes into the map at once, so that controls
        // later in the record can be put inside it; the menu must therefore come before its
        // contents in the record.
        const QString inside = MCCustomization::NewMenuContainer(c.m_nNewMenu);
        menu->setObjectName(inside);
        menu->setProperty(kContainerProperty, inside);
        m_frame.Commands().TrackMenu(menu);
        menus.insert(inside, menu);
    }
    menu->setTitle(c.m_strTitle);
    return menu;
}

void MCCustomBars::InsertInto(QMenu* menu, const MCCustomControl& c, QHash<QString, QMenu*>& menus)
{
    // The neighbour is looked up by command id in the menu as it stands now, so earlier insertions
    // count. With no match the control goes last.
    QAction* before = ActionOfCommand(menu->actions(), c.m_nBefore);
    if (c.m_nKind == MCCustomControl::Command) {
        menu->insertAction(before, m_frame.Commands().Action(c.m_nCommand));
        return;
    }
    // The popup's parent is the menu it goes into, so it is deleted together with that menu.
    if (QMenu* popup = MakePopup(c, menu, menus)) menu->insertMenu(before, popup);
}

void MCCustomBars::ApplyToMenu(QMenu* root)
{
    // Maps container names to the popups of the fresh tree. If two popups carry the same name, the
    // first one found takes the controls.
    QHash<QString, QMenu*> menus;
    for (QMenu* m : root->findChildren<QMenu*>()) {
        const QString container = m->property(kContainerProperty).toString();
        if (!container.isEmpty() && !menus.contains(container)) menus.insert(container, m);
    }
    // Record order matters, since InsertInto adds new menus to the map as it goes. A control whose
    // container is not in this tree, such as one on a toolbar, is passed over.
    for (const MCCustomControl& c : m_record.Controls()) {
        QMenu* target = c.m_strContainer == MCCustomization::MenuBarContainer() ? root : menus.value(c.m_strContainer);
        if (target) InsertInto(target, c, menus);
    }
    // Menus rebuilt while the sheet is open take drops as the old ones did.
    if (m_bCustomizing)
        for (QMenu* m : std::as_const(menus)) {
            m->setAcceptDrops(true);
            m->installEventFilter(this);
            m_dropTargets << m;
        }
}

void MCCustomBars::ApplyToToolbars()
{
    // Deleting the widget action takes its button and popup along. The pointers are guarded, so
    // one already deleted reads as null and deleting it does nothing.
    for (const QPointer<QAction>& a : std::as_const(m_madeButtons)) delete a.data();
    m_madeButtons.clear();
    QHash<QString, QToolBar*> bars;
    for (QToolBar* bar : m_frame.Toolbars()) {
        // What a bar holds at the first call is remembered as its own; that call must come before
        // placed controls are added by other means. Later calls remove everything else and start
        // again: a bar with 10 own buttons and 2 placed ones goes back to 10 before the record is
        // applied, so repeated calls do not pile up copies.
        if (!m_ownButtons.contains(bar)) m_ownButtons.insert(bar, bar->actions());
        const QList<QAction*>& own = m_ownButtons[bar];
        for (QAction* a : bar->actions())
            if (!own.contains(a)) bar->removeAction(a);
        bars.insert(MCCustomization::ToolbarContainer(bar->property("vlToolbarId").toInt()), bar);
    }
    // Starts empty and gets just the new menus made in this pass. A control inside a toolbar's new
    // menu finds its popup here; one that belongs to the menu bar's tree finds neither popup nor
    // bar and is skipped.
    QHash<QString, QMenu*> menus;
    for (const MCCustomControl& c : m_record.Controls()) {
        if (QMenu* menu = menus.value(c.m_strContainer)) {
            InsertInto(menu, c, menus);
            continue;
        }
        QToolBar* bar = bars.value(c.m_strContainer);
        if (!bar) continue;
        QAction* before = ActionOfCommand(bar->actions(), c.m_nBefore);
        if (c.m_nKind == MCCustomControl::Command) {
            bar->insertAction(before, m_frame.Commands().Action(c.m_nCommand));
            continue;
        }
        // The button comes first because it is the popup's parent; without a popup it is dropped
        // again.
        auto* button = new QToolButton(bar);
        QMenu* popup = MakePopup(c, button, menus);
        if (!popup) {
            delete button;
            continue;
        }
        button->setText(c.m_strTitle);
        button->setMenu(popup);
        // The button has no command of its own, so a click anywhere on it opens the menu.
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_madeButtons << bar->insertWidget(before, button);
    }
    // Buttons just added still lack the icon size, the tooltip filter and the tooltip text.
    ApplyOptions();
}

void MCCustomBars::ApplyShortcuts(const std::vector<int>& ids)
{
    const QList<QAction*> carried = m_frame.actions();
    for (int id : ids) {
        QAction* a = m_frame.Commands().Action(id);
        // setShortcuts replaces the whole list, so a command for which the record gives no keys
        // loses those it had. Removing and resetting keys rely on this.
        a->setShortcuts(Sequences(m_record.Shortcuts(id)));
        a->setShortcutContext(Qt::WindowShortcut);
        // Keys work whether or not the command stands on a menu or bar shown.
        if (!carried.contains(a)) m_frame.addAction(a);
    }
    // The tooltips quote the keys and have to follow them.
    ApplyOptions();
}

void MCCustomBars::ApplyOptions()
{
    const int size = MCCustomization::IconSize(m_record.m_bLargeIcons);
    for (QToolBar* bar : m_frame.Toolbars()) {
        bar->setIconSize(QSize(size, size));
        for (QAction* a : bar->actions()) {
            // The filter is what lets eventFilter swallow the tooltip. Installing it again does
            // not double it, as Qt keeps one entry per filter object.
            if (QWidget* w = bar->widgetForAction(a)) w->installEventFilter(this);
            // A split button's tooltip is its command's.
            QAction* command = CommandOf(a) > 0 ? m_frame.Commands().FindAction(CommandOf(a)) : nullptr;
            if (!command) continue;
            // Built anew from the plain text, so switching the option off brings "Open (Ctrl+O)"
            // back to "Open". Just the first key of a command is shown.
            QString tip = BaseToolTip(command);
            const QKeySequence keys = command->shortcut();
            if (m_record.m_bShortcutsInTips && !keys.isEmpty())
                tip += QStringLiteral(" (%1)").arg(keys.toString(QKeySequence::NativeText));
            command->setToolTip(tip);
        }
    }
}

void MCCustomBars::RefreshMenus()
{
    // An empty menu bar has no menus to rebuild yet.
    if (!m_frame.menuBar()->actions().isEmpty()) m_frame.ReloadMenu(true);
    // The reload brings new menu objects, which do not take drops until they are set up.
    if (m_bCustomizing) InstallDropTargets();
}

// ---------------------------------------------------------------------------------------------
void MCCustomBars::Store(MCLayoutNode& node, bool bWithControls) const
{
    m_record.Store(node, bWithControls);
}

void MCCustomBars::Load(const MCLayoutNode& node, bool bWithControls)
{
    // Commands changed under the old record are collected before it is replaced, then joined with
    // those of the new one. If 100 had a changed key before and 200 has one after, both are
    // applied; otherwise 100 would keep its old key.
    std::vector<int> keys = m_record.ChangedShortcuts();
    m_record.Load(node, bWithControls);
    for (int id : m_record.ChangedShortcuts())
        if (std::find(keys.begin(), keys.end(), id) == keys.end()) keys.push_back(id);
    ApplyShortcuts(keys);
    if (bWithControls) {
        ApplyToToolbars();
        RefreshMenus();
    }
    ApplyOptions();
}

void MCCustomBars::SyncOtherLayout()
{
    MCLayoutNode* other = m_frame.m_pOtherLayout.get();
    if (!other) return;
    // The current state is written to a temporary node, from which just the keys and options are
    // taken; the placed controls are not copied.
    MCLayoutNode now;
    m_frame.ExchangeLayout(now, false);
    // A layout that holds neither keys nor command bars is left without keys, and one without
    // options stays without them.
    if (other->m_bHasShortcuts || other->m_bHasCommandBars) {
        other->m_bHasShortcuts = true;
        other->m_shortcuts = now.m_shortcuts;
    }
    if (other->m_bHasOptions) {
        other->m_nIconSize = now.m_nIconSize;
        other->m_bScreenTips = now.m_bScreenTips;
        other->m_bShortcutsInTips = now.m_bShortcutsInTips;
    }
}

// ---------------------------------------------------------------------------------------------
QMimeData* MCCustomBars::CreateMimeData(const MCCustomControl& what)
{
    // Only the kind with its id or path travels; container and position are settled by DropTarget.
    QString text;
    if (what.m_nKind == MCCustomControl::Command)
        text = kCommandData + QString::number(what.m_nCommand);
    else if (what.m_nKind == MCCustomControl::BuiltInMenu)
        text = kMenuData + what.m_strMenu;
    else
        text = kNewMenuData;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kCustomizeMimeType), text.toUtf8());
    return mime;
}

bool MCCustomBars::ParseMimeData(const QMimeData* mime, MCCustomControl& what)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kCustomizeMimeType))) return false;
    const QString text = QString::fromUtf8(mime->data(QString::fromLatin1(kCustomizeMimeType)));
    // Starts from defaults, since the text says nothing about the place. The output may be partly
    // filled when the result is false, so callers test the result first.
    what = MCCustomControl();
    if (text.startsWith(kCommandData)) {
        bool ok = false;
        what.m_nCommand = text.mid(kCommandData.size()).toInt(&ok);
        // Both "command x" and "command 0" are refused, as 0 stands for no command.
        return ok && what.m_nCommand > 0;
    }
    if (text.startsWith(kMenuData)) {
        what.m_nKind = MCCustomControl::BuiltInMenu;
        what.m_strMenu = text.mid(kMenuData.size());
        return !what.m_strMenu.isEmpty();
    }
    what.m_nKind = MCCustomControl::NewMenu;
    return text == kNewMenuData;
}

bool MCCustomBars::DropTarget(QWidget* target, const QPoint& pos, const MCCustomControl& what,
                              MCCustomControl& placed) const
{
    // Copies the control and fills in where it would go. The place starts at 0, the end of the
    // container, because the incoming value does not come from this target.
    placed = what;
    placed.m_nBefore = 0;
    const bool popup = what.m_nKind != MCCustomControl::Command;
    if (auto* bar = qobject_cast<QToolBar*>(target)) {
        if (!m_frame.Toolbars().contains(bar)) return false;
        placed.m_strContainer = MCCustomization::ToolbarContainer(bar->property("vlToolbarId").toInt());
        // A drop on a command's button goes in front of it; over a separator, a popup button or
        // free space it goes last.
        placed.m_nBefore = CommandOf(bar->actionAt(pos));
    } else if (auto* menuBar = qobject_cast<QMenuBar*>(target)) {
        if (menuBar != m_frame.menuBar()) return false;
        QAction* a = menuBar->actionAt(pos);
        // A popup dropped on the menu bar becomes a title of the bar itself, even over an existing
        // title. A command dropped on a title goes to the end of that title's menu.
        if (popup || !a || !a->menu())
            placed.m_strContainer = MCCustomization::MenuBarContainer();
        else
            placed.m_strContainer = a->menu()->property(kContainerProperty).toString();
    } else if (auto* menu = qobject_cast<QMenu*>(target)) {
        placed.m_strContainer = menu->property(kContainerProperty).toString();
        placed.m_nBefore = CommandOf(menu->actionAt(pos));
    } else {
        return false;
    }
    // A menu without the container property yields an empty name and takes no drops.
    if (placed.m_strContainer.isEmpty() || !m_record.CanPlace(placed)) return false;
    // A command already standing there, by the table or by an earlier drop, stays where it is.
    if (placed.m_nKind == MCCustomControl::Command) {
        QWidget* holder = target;
        if (auto* menuBar = qobject_cast<QMenuBar*>(target)) holder = menuBar->actionAt(pos)->menu();
        if (ActionOfCommand(holder->actions(), placed.m_nCommand)) return false;
    }
    return true;
}

bool MCCustomBars::Drop(QWidget* target, const QPoint& pos, const QMimeData* mime)
{
    MCCustomControl what, placed;
    // Each step runs only if the one before succeeded, so a refused drop leaves the record
    // untouched.
    return ParseMimeData(mime, what) && DropTarget(target, pos, what, placed) && Place(placed);
}

// ---------------------------------------------------------------------------------------------
bool MCCustomBars::Place(const MCCustomControl& control)
{
    // If the record refuses, nothing is rebuilt. Otherwise both toolbars and menus are, as the
    // container may be in either.
    if (!m_record.Place(control)) return false;
    ApplyToToolbars();
    RefreshMenus();
    return true;
}

void MCCustomBars::ResetBars()
{
    m_record.ResetControls();
    ApplyToToolbars();
    RefreshMenus();
}

std::vector<int> MCCustomBars::AssignShortcut(int id, const QString& keys)
{
    // The record's answer lists the commands whose actions must be given their keys again; the
    // caller gets the same list.
    const std::vector<int> changed = m_record.AssignShortcut(id, keys);
    ApplyShortcuts(changed);
    RefreshMenus();   // a menu title whose mnemonic a key took gives way
    SyncOtherLayout();
    return changed;
}

void MCCustomBars::RemoveShortcut(int id, const QString& keys)
{
    m_record.RemoveShortcut(id, keys);
    ApplyShortcuts({id});
    RefreshMenus();   // a menu title whose mnemonic a key took gives way
    SyncOtherLayout();
}

void MCCustomBars::ResetShortcuts()
{
    // Taken before the reset, because afterwards the record can no longer be asked which commands
    // had changed.
    const std::vector<int> changed = m_record.ChangedShortcuts();
    m_record.ResetShortcuts();
    ApplyShortcuts(changed);
    RefreshMenus();   // a menu title whose mnemonic a key took gives way
    SyncOtherLayout();
}

void MCCustomBars::SetOptions(bool bLargeIcons, bool bScreenTips, bool bShortcutsInTips)
{
    m_record.m_bLargeIcons = bLargeIcons;
    m_record.m_bScreenTips = bScreenTips;
    m_record.m_bShortcutsInTips = bShortcutsInTips;
    ApplyOptions();
    SyncOtherLayout();
}

// ---------------------------------------------------------------------------------------------
void MCCustomBars::OpenSheet()
{
    // The guarded pointer turns null when the closed sheet deletes itself, so the next call makes
    // a new one.
    if (!m_pSheet) {
        // Not modal: a modal window would keep the drops off the frame's menus and toolbars.
        m_pSheet = new MCCustomizeSheet(*this, &m_frame);
        m_pSheet->setAttribute(Qt::WA_DeleteOnClose);
        // Closing emits finished, and the later deletion emits destroyed, which also covers a
        // sheet deleted without closing. The second call finds the flag cleared and returns.
        connect(m_pSheet, &QDialog::finished, this, [this] { EndCustomizing(); });
        connect(m_pSheet, &QObject::destroyed, this, [this] { EndCustomizing(); });
    }
    m_bCustomizing = true;
    InstallDropTargets();
    m_pSheet->show();
    m_pSheet->raise();
    m_pSheet->activateWindow();
}

MCCustomizeSheet* MCCustomBars::Sheet() const
{
    return m_pSheet.data();
}

void MCCustomBars::InstallDropTargets()
{
    // Runs again after each menu reload while customizing. The check before appending keeps
    // widgets that survived from being listed twice; deleted menus leave null entries behind.
    QList<QWidget*> targets{m_frame.menuBar()};
    for (QMenu* m : m_frame.menuBar()->findChildren<QMenu*>())
        if (m->property(kContainerProperty).isValid()) targets << m;
    for (QToolBar* bar : m_frame.Toolbars()) targets << bar;
    for (QWidget* w : targets) {
        w->setAcceptDrops(true);
        w->installEventFilter(this);
        if (!m_dropTargets.contains(w)) m_dropTargets << w;
    }
}

void MCCustomBars::EndCustomizing()
{
    if (!m_bCustomizing) return;
    m_bCustomizing = false;
    // The filter itself stays installed: toolbar buttons need it for their tooltips, and with the
    // flag off it passes the drag events on.
    for (const QPointer<QWidget>& w : std::as_const(m_dropTargets))
        if (w) w->setAcceptDrops(false);
    m_dropTargets.clear();
}

bool MCCustomBars::eventFilter(QObject* watched, QEvent* event)
{
    // Works whether or not the sheet is open. Returning true stops the event, so the tooltip does
    // not appear.
    if (event->type() == QEvent::ToolTip && !m_record.m_bScreenTips && qobject_cast<QToolBar*>(watched->parent()))
        return true;
    if (!m_bCustomizing) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // Toolbar buttons carry this filter too, but are no drop targets themselves; their events go
    // on unchanged.
    if (!target || !m_dropTargets.contains(target)) return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        MCCustomControl what;
        // Only the data is checked on entry; whether the spot suits is decided again at every
        // move.
        if (ParseMimeData(e->mimeData(), what))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        const QPoint pos = e->position().toPoint();
        // Over a menu title the menu opens, so that the drop can go inside it.
        if (auto* bar = qobject_cast<QMenuBar*>(target)) {
            // The title is activated only when it is not active already, so moving within it does
            // not set it again.
            QAction* a = bar->actionAt(pos);
            if (a && a->menu() && bar->activeAction() != a) bar->setActiveAction(a);
        }
        MCCustomControl what, placed;
        if (ParseMimeData(e->mimeData(), what) && DropTarget(target, pos, what, placed))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (Drop(target, e->position().toPoint(), e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    default:
        return false;
    }
}
