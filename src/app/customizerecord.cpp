/*
 * Keeps two records over the command table: a list of placed controls, each naming its container
 * by a prefixed string, and a map from command id to keys that stands in for the table's keys. A
 * command without a map entry falls back to the table, while an entry with an empty list means its
 * keys were taken away. Placing goes through the container checks, so a new menu must be in the
 * list before a control can go into it. Load replays a stored node under the same checks, and
 * Store writes the record into one.
 */
#include "app/customizerecord.h"

#include <QKeySequence>
#include <algorithm>
#include <set>

#include "app/base/commandregistry.h"

namespace {
// Literals, not static strings: containers are also made during static initialisation.
#define kMenuPrefix QStringLiteral("Menu:")
#define kToolbarPrefix QStringLiteral("Toolbar:")
#define kNewMenuPrefix QStringLiteral("NewMenu:")

// One spelling per key sequence, so that "ctrl+f9" and "Ctrl+F9" are the same keys.
QString Normal(const QString& keys)
{
    return QKeySequence(keys, QKeySequence::PortableText).toString(QKeySequence::PortableText);
}

bool IsPopup(const MCCustomControl& c)
{
    return c.m_nKind == MCCustomControl::BuiltInMenu || c.m_nKind == MCCustomControl::NewMenu;
}
}  // namespace

QString MCCustomization::MenuContainer(const QStringList& path)
{
    return kMenuPrefix + MenuPathText(path);
}

QString MCCustomization::ToolbarContainer(int toolbarId)
{
    return kToolbarPrefix + QString::number(toolbarId);
}

QString MCCustomization::NewMenuContainer(int number)
{
    return kNewMenuPrefix + QString::number(number);
}

bool MCCustomization::ContainerExists(const QString& container) const
{
    if (container == MenuBarContainer()) return true;
    if (container.startsWith(kMenuPrefix)) return container.size() > kMenuPrefix.size();
    if (container.startsWith(kToolbarPrefix)) {
        bool ok = false;
        // The form of the number is all that is checked: "Toolbar:12" passes, "Toolbar:abc" and
        // "Toolbar:0" fail.
        return container.mid(kToolbarPrefix.size()).toInt(&ok) > 0 && ok;
    }
    if (container.startsWith(kNewMenuPrefix)) {
        bool ok = false;
        const int n = container.mid(kNewMenuPrefix.size()).toInt(&ok);
        return ok && std::any_of(m_controls.begin(), m_controls.end(), [n](const MCCustomControl& c) {
                   return c.m_nKind == MCCustomControl::NewMenu && c.m_nNewMenu == n;
               });
    }
    return false;
}

bool MCCustomization::CanPlace(const MCCustomControl& c) const
{
    if (!ContainerExists(c.m_strContainer)) return false;
    switch (c.m_nKind) {
    case MCCustomControl::Command:
        if (!VLFindCommandSpec(c.m_nCommand) || c.m_strContainer == MenuBarContainer()) return false;
        break;
    // With m_strMenu "&File", both "Menu:&File" and "Menu:&File|&Recent" are refused; the '|' in
    // the prefix lets "Menu:&Files" through.
    case MCCustomControl::BuiltInMenu:
        // A menu inside itself would open without end.
        if (c.m_strMenu.isEmpty() || c.m_strContainer == kMenuPrefix + c.m_strMenu ||
            c.m_strContainer.startsWith(kMenuPrefix + c.m_strMenu + QLatin1Char('|')))
            return false;
        break;
    case MCCustomControl::NewMenu:
        return true;
    default:
        return false;
    }
    return std::none_of(m_controls.begin(), m_controls.end(), [&c](const MCCustomControl& o) {
        return o.m_strContainer == c.m_strContainer && o.m_nKind == c.m_nKind &&
               (c.m_nKind == MCCustomControl::Command ? o.m_nCommand == c.m_nCommand : o.m_strMenu == c.m_strMenu);
    });
}

// Taken by value because a built-in menu without a title gets the last part of its path:
// "&File|&Recent" gives "&Recent". For a new menu just the container and position are used;
// PlaceNewMenu sets number and title itself.
bool MCCustomization::Place(MCCustomControl control)
{
    if (control.m_nKind == MCCustomControl::NewMenu) return PlaceNewMenu(control.m_strContainer, control.m_nBefore) != 0;
    if (!CanPlace(control)) return false;
    if (control.m_nKind == MCCustomControl::BuiltInMenu && control.m_strTitle.isEmpty())
        control.m_strTitle = control.m_strMenu.section(QLatin1Char('|'), -1);
    m_controls.push_back(std::move(control));
    return true;
}

int MCCustomization::PlaceNewMenu(const QString& container, int before)
{
    if (!ContainerExists(container)) return 0;
    int number = 1;
    // One above the highest number in use, so 1 and 4 give 5 and the gap stays. The result is at
    // least 1, which leaves 0 free for a refusal.
    for (const MCCustomControl& c : m_controls)
        if (c.m_nKind == MCCustomControl::NewMenu) number = std::max(number, c.m_nNewMenu + 1);
    MCCustomControl c;
    c.m_strContainer = container;
    c.m_nKind = MCCustomControl::NewMenu;
    c.m_nNewMenu = number;
    c.m_strTitle = QStringLiteral("New Menu");
    c.m_nBefore = before;
    m_controls.push_back(std::move(c));
    return number;
}

QStringList MCCustomization::DefaultShortcuts(int id)
{
    const MCCommandSpec* spec = VLFindCommandSpec(id);
    if (!spec || !spec->menuText) return {};
    // The keys follow the first tab of the menu text: "Open", tab, "Ctrl+O" gives "Ctrl+O".
    const QString keys = QString::fromUtf8(spec->menuText).section(QLatin1Char('\t'), 1, 1);
    if (keys.isEmpty()) return {};
    return {Normal(keys)};
}

QStringList MCCustomization::Shortcuts(int id) const
{
    const auto it = m_shortcuts.find(id);
    return it != m_shortcuts.end() ? it->second : DefaultShortcuts(id);
}

int MCCustomization::CommandOfShortcut(const QString& keys) const
{
    const QString k = Normal(keys);
    if (k.isEmpty()) return 0;
    // Assigned keys are searched first, in id order. The table then answers just for commands
    // without an entry, since an entry replaces the table's keys even when it is empty.
    for (const auto& [id, list] : m_shortcuts)
        if (list.contains(k)) return id;
    for (const MCCommandSpec* spec : VLCommandSpecs())
        if (!m_shortcuts.count(spec->id) && DefaultShortcuts(spec->id).contains(k)) return spec->id;
    return 0;
}

std::vector<int> MCCustomization::AssignShortcut(int id, const QString& keys)
{
    const QString k = Normal(keys);
    if (k.isEmpty() || !VLFindCommandSpec(id)) return {};
    std::vector<int> changed{id};
    // Each turn takes the keys from one owner, then searches again. If 7 holds them by assignment
    // and 9 by the table, assigning them to 5 returns {5, 7, 9}.
    for (int other = CommandOfShortcut(k); other && other != id; other = CommandOfShortcut(k)) {
        RemoveShortcut(other, k);
        changed.push_back(other);
    }
    QStringList list = Shortcuts(id);
    if (!list.contains(k)) list << k;
    m_shortcuts[id] = list;
    return changed;
}

void MCCustomization::RemoveShortcut(int id, const QString& keys)
{
    QStringList list = Shortcuts(id);
    if (list.removeAll(Normal(keys)) == 0) return;
    // Stored even when nothing is left: without the empty entry Shortcuts would return the table's
    // keys again.
    m_shortcuts[id] = list;
}

std::vector<int> MCCustomization::ChangedShortcuts() const
{
    std::vector<int> ids;
    // An entry can equal the table's keys again, as after removing a key and assigning it back,
    // and then does not count as changed.
    for (const auto& [id, list] : m_shortcuts)
        if (list != DefaultShortcuts(id)) ids.push_back(id);
    return ids;
}

void MCCustomization::ResetOptions()
{
    m_bLargeIcons = false;
    m_bScreenTips = true;
    m_bShortcutsInTips = false;
}

void MCCustomization::Store(MCLayoutNode& node, bool bWithControls) const
{
    if (bWithControls) node.m_customControls = m_controls;
    for (int id : ChangedShortcuts()) {
        const QStringList keys = Shortcuts(id);
        // An empty text stands for a command with no keys; Load turns it back into an empty list.
        if (keys.isEmpty()) node.m_shortcuts.emplace_back(id, QString());
    }
    std::sort(node.m_shortcuts.begin(), node.m_shortcuts.end());
    node.m_nIconSize = IconSize(m_bLargeIcons);
    node.m_bScreenTips = m_bScreenTips;
    node.m_bShortcutsInTips = m_bShortcutsInTips;
}

void MCCustomization::Load(const MCLayoutNode& node, bool bWithControls)
{
    if (bWithControls && node.m_bHasCommandBars) {
        m_controls.clear();
        // Placed one by one, so a control that refers to what is not there is left out.
        for (const MCCustomControl& c : node.m_customControls) {
            // A new menu bypasses Place to keep its stored number, by which later controls name it
            // as their container. It must come before them in the node, or they are dropped. A
            // number already used is skipped.
            if (c.m_nKind == MCCustomControl::NewMenu) {
                if (!ContainerExists(c.m_strContainer) || c.m_nNewMenu <= 0 || ContainerExists(NewMenuContainer(c.m_nNewMenu)))
                    continue;
                m_controls.push_back(c);
            } else {
                Place(c);
            }
        }
    }
    if (node.m_bHasShortcuts) {
        std::map<int, QStringList> listed;
        for (const auto& [id, keys] : node.m_shortcuts) {
            if (!VLFindCommandSpec(id)) continue;
            // Makes the list even when the keys are empty, so that a command stored without keys
            // ends up with none instead of the table's.
            QStringList& list = listed[id];
            const QString k = Normal(keys);
            if (!k.isEmpty() && !list.contains(k)) list << k;
        }
        // Replaces the whole record: a command that the node does not list returns to its table
        // keys.
        m_shortcuts.clear();
        for (const auto& [id, list] : listed)
            if (list != DefaultShortcuts(id)) m_shortcuts[id] = list;
    }
    if (node.m_bHasOptions) {
        m_bLargeIcons = node.m_nIconSize > IconSize(false);
        m_bScreenTips = node.m_bScreenTips;
        m_bShortcutsInTips = node.m_bShortcutsInTips;
    }
}

std::vector<int> VLAllCommands()
{
    std::vector<int> ids;
    std::set<int> seen;
    for (const MCCommandSpec* spec : VLCommandSpecs()) {
        const bool hasText = (spec->menuText && *spec->menuText) || (spec->prompt && *spec->prompt);
        // The text is tested first, so an entry without one does not block a later entry with the
        // same id.
        if (hasText && seen.insert(spec->id).second) ids.push_back(spec->id);
    }
    return ids;
}
