// Menus 128 (no DICOM document active) and 129 (a DICOM document active), as tables. Later
// subsystems add their items here; an item whose command has no handler shows disabled.
#include <QMenu>
#include <algorithm>
#include <QMenuBar>
#include <QToolBar>

#include "app/contactaddresses.h"
#include "app/customizebars.h"
#include "app/customizerecord.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"

namespace {
// Describes both menu bars as nested constant tables and turns them into Qt menus. FillMenu walks
// a table recursively: BuildMenu uses it for a whole menu, VLBuildBuiltInMenu for a copy of one
// popup. The same tables supply the command categories and popup paths, so an edit to a table
// shows in all of these. A popup is identified by the chain of its titles exactly as written,
// ampersands included, which makes a title a key as well as a text.
struct MenuItem {
    // Read as UTF-8, with & before the mnemonic letter. Null for commands, separators and the two
    // markers.
    const char* text;   // popups only
    int id;             // 0 popup, -1 separator, -2 the toolbar toggles, -3 the recent files
    // Filled for popups only. A vector may hold the still incomplete MenuItem since C++17, which
    // lets popups nest to any depth.
    std::vector<MenuItem> items;
};
MenuItem Sep() { return {nullptr, -1, {}}; }
MenuItem Cmd(int id) { return {nullptr, id, {}}; }
MenuItem Pop(const char* text, std::vector<MenuItem> items) { return {text, 0, std::move(items)}; }
// Short form for plain lists: {57667, -1, 32982} gives a command, a separator and a command. Every
// negative number becomes a separator, so the markers -2 and -3 can't be passed here, and neither
// can 0, which would make a popup without a text.
std::vector<MenuItem> Cmds(std::initializer_list<int> ids)
{
    std::vector<MenuItem> v;
    for (int id : ids) v.push_back(id < 0 ? Sep() : Cmd(id));
    return v;
}

std::vector<MenuItem> OpenItems() { return Cmds({57601, 33265, 33061, 33388, 33389, 33043, 33250, 33572, 33609}); }
MenuItem SearchMenu() { return Pop("Searc&h", Cmds({32997, 33302, 33740})); }
MenuItem BatchMenu() { return Pop("&Batch", Cmds({32789, 33413, 32790, 33731, 33311, 33400})); }
// The marker has to be the first item, because FillMenu looks only at the front of the list to
// recognise this popup.
MenuItem RecentFiles() { return Pop("Open Recent &File", {{nullptr, -3, {}}}); }
// The single marker grows in FillMenu into one toggle for each toolbar, a separator and the
// Customize command.
MenuItem Toolbars() { return Pop("Tool&bars", {{nullptr, -2, {}}}); }
MenuItem Panes() { return Pop("&Panes", Cmds({659, 651, 697, 1014, 1013, 652, 657, 653, 650, 654, 658, 649, 656})); }
MenuItem ExtraWindows() { return Pop("Extra &Windows", Cmds({33503, 33504, 33505, 33506})); }
MenuItem ZoomPolicy() { return Pop("Z&oom Policy", Cmds({33052, 33057, 33053, 33054, 33055})); }
MenuItem ToolsMenu()
{
    return Pop("&Tools", {Cmd(32952), Cmd(32953), Sep(),
                          Pop("&Selection", Cmds({32959, 32960, 32961, 32962, 33001, 32963, 32965})), Cmd(32973),
                          Cmd(32964), Sep(), Cmd(32970), Cmd(32971), Sep(), Cmd(32967), Cmd(32968), Cmd(32969),
                          Cmd(32955), Sep(), Cmd(32976), Cmd(32977), Cmd(32978)});
}
// The common options come first and extra follows them. Menu 128 passes nothing; menu 129 adds a
// separator, one command and the measurement units popup.
MenuItem OptionsItems(std::vector<MenuItem> extra)
{
    std::vector<MenuItem> v = Cmds({32958, 33081, 33257, 33631, -1, 33370, 33373, 33032, -1, 33283, 33284});
    for (MenuItem& m : extra) v.push_back(std::move(m));
    return Pop("&Options", std::move(v));
}
MenuItem HelpMenu() { return Pop("&Help", Cmds({57667, -1, 32982, -1, 32983, 32984, -1, 57664})); }

// Built on the first call and kept until the program ends, so the references and the pointers
// FindPopup returns into it stay valid.
const std::vector<MenuItem>& Menu128()
{
    static const std::vector<MenuItem> menu = {
        Pop("&File", {Pop("&New", Cmds({33356})), Pop("&Open", OpenItems()), SearchMenu(), Sep(),
                      Cmd(33646), Cmd(33554), Sep(), BatchMenu(), Sep(), Cmd(57606), Sep(), RecentFiles(),
                      Sep(), Cmd(57665)}),
        Pop("&Edit", Cmds({57643, 57644, -1, 57634, -1, 33031})),
        Pop("&View", {Toolbars(), Panes(), ZoomPolicy(), Cmd(33870), ExtraWindows(), Cmd(33508)}),
        ToolsMenu(),
        Pop("&Utilities", {Cmd(33262), Cmd(33309), Cmd(33372), Sep(), Cmd(33536), Cmd(33728), Sep(), Cmd(33555), Sep(), Cmd(33362), Cmd(33360),
                           Cmd(33361), Sep(), Cmd(32957), Sep(), Pop("E&xternal Tools", Cmds({33258}))}),
        OptionsItems({}),
        Pop("&Window", Cmds({33458, 33459, 33460, -1, 32980, -1, 57650, 57651, 57652, 57649, -1, 33524, 33562})),
        HelpMenu(),
    };
    return menu;
}

// Titles repeat at different places: "&View" is a top-level popup and also sits under "F&rame" and
// "&Window", so only the full path tells them apart. Commands repeat as well: 33576 is under both
// "&Edit" and "&View".
const std::vector<MenuItem>& Menu129()
{
    static const std::vector<MenuItem> menu = {
        Pop("&File", {Pop("&New", Cmds({33356})), Pop("&Open", OpenItems()), SearchMenu(), Cmd(57602), Sep(),
                      Cmd(32775), Cmd(32776), Sep(),
                      Pop("Sen&d", Cmds({33636, 33552, 33633, -1, 33648, 32794, 57612})),
                      Pop("&Export", Cmds({32787, 32785, 32786, 33316, 33304, 33691, 33697, 32788, 33436, 33429, 32783, 32784, 33869, 32782})), Cmd(33716), Cmd(33718),
                      Cmd(33315), Sep(), Cmd(33646), Cmd(33554), Sep(), BatchMenu(), Sep(), Cmd(57607), Cmd(57609),
                      Cmd(57606), Sep(), RecentFiles(), Sep(), Cmd(57665)}),
        Pop("&Edit", {Cmd(57643), Cmd(57644), Sep(), Cmd(57634), Cmd(33350), Cmd(33687), Sep(), Cmd(33314), Cmd(33529), Cmd(33726), Sep(), Pop("&Apply To All Frames", Cmds({33365, 33872, 33514, 33576, 33246})), Sep(), Cmd(33031)}),
        Pop("&View", {Toolbars(), Panes(), Sep(), Pop("&Zoom", Cmds({33576, -1, 32806, 32832, 33070, 33071})),
                      ZoomPolicy(), Cmd(33870), ExtraWindows(), Cmd(33508),
                      Pop("Ci&ne", Cmds({32835, 32836, 32837, 32838, 32839, -1, 33690, -1, 32809})),
                      Pop("DICOMDIR/Folder &Contents", Cmds({33484, -1, 33485, 33486, 33487, 33488, -1, 33489, 33490,
                                                             33491, 33492, -1, 33493, 33494, 33495, 33496})),
                      Sep(), Cmd(32800), Cmd(33738), Cmd(32801), Cmd(32802), Cmd(32803), Cmd(33499), Sep(),
                      Cmd(32804), Cmd(32990), Cmd(32991), Cmd(32805), Sep(), Cmd(32807), Cmd(32808), Cmd(33440)}),
        Pop("F&rame", {Pop("&View", Cmds({32848, 32846, 32847, 32849})), Sep(), Cmd(32842), Cmd(32840),
                       Cmd(33456), Sep(), Cmd(33531)}),
        Pop("&Image", {Pop("R&esize", Cmds({32861, 32862})), Cmd(33033),
                       Pop("&Rotate", Cmds({32857, 32855, 32856, 32858, -1, 32859, 32860})),
                       Pop("&Adjustments", Cmds({33040, 33226, 33100, 33101, -1, 33035, 33036, 33037, 33039, 33099, -1, 33038})),
                       Pop("&Mode", {Cmd(32869), Cmd(32870), Cmd(33263), Sep(), Pop("&Palettes", {Cmd(32877), Cmd(32878), Cmd(32879), Cmd(32880), Cmd(32881),
                                                       Cmd(32882), Cmd(32883), Cmd(32884), Cmd(32885), Cmd(32886),
                                                       Cmd(32887), Cmd(32888), Sep(),
                                                       Pop("Custom &Palettes", Cmds({32891})), Sep(), Cmd(32889),
                                                       Cmd(32890), Sep(), Cmd(33658)})}),
                       Sep(), Cmd(32852)}),
        Pop("Fi&lter", {Pop("&Blur", Cmds({32923, 32924, 33096, 33073, 32926})),
                        Pop("&Sharpness", Cmds({32927, 32928, 33548, 32929})),
                        Pop("&Edge Detection", Cmds({32930, 33097, 32931, 32932, 32933})),
                        Pop("Edge En&hancement", Cmds({33075, 33076, 33077, 33078, -1, 33079})), Sep(),
                        Cmd(32919), Cmd(32920), Cmd(32921), Cmd(33074), Sep(), Cmd(33546), Cmd(33098), Cmd(32922),
                        Cmd(33380)}),
        Pop("&Selection", {Cmd(32934), Cmd(32935), Cmd(32936), Sep(), Cmd(32937), Cmd(32941), Cmd(32940),
                           Pop("&Modify", Cmds({32944, 33447, 32945, 33446, -1, 32946, 32947, 33426, 33600, -1,
                                                33448})),
                           Sep(), Cmd(32938), Cmd(32939), Sep(),
                           Pop("&Window From Selection", Cmds({32948, 32949, 32950, -1, 32951})), Sep(),
                           Cmd(32942), Cmd(33523), Sep(), Cmd(32943), Cmd(33277), Sep(), Cmd(33276),
                           Cmd(33428), Cmd(33736)}),
        ToolsMenu(),
        Pop("&Utilities", {Cmd(33262), Cmd(33309), Cmd(33372), Sep(), Cmd(33536), Cmd(33728), Sep(), Cmd(33555), Sep(), Cmd(33362), Cmd(33360),
                           Cmd(33361), Sep(), Cmd(32957), Sep(), Pop("&Advanced", Cmds({33664, 33616})),
                           Pop("E&xternal Tools", Cmds({33258}))}),
        OptionsItems({Sep(), Cmd(32810), Pop("&Measurement Units", Cmds({33355, 33347, 33348, 33689}))}),
        Pop("&Window", {Cmd(33458), Cmd(33459), Cmd(33460), Sep(), Pop("&View", Cmds({33864, 33865, 33866, 33867})),
                        Sep(), Cmd(32980), Cmd(33517), Sep(), Cmd(57650), Cmd(57651), Cmd(57652), Cmd(57649), Sep(),
                        Cmd(33524), Cmd(33562)}),
        HelpMenu(),
    };
    return menu;
}
}  // namespace

// Fills menu (a popup) from items; the texts of commands come from the registry. Each popup
// carries its table path as the container that Customize places controls in.
static void FillMenu(CMainFrame& frame, QMenu* menu, const std::vector<MenuItem>& items, const QStringList& path)
{
    // path holds the titles above this level and is empty for the root. It grows by one title with
    // each recursion, so the zoom popup gets the path "&View", "&Zoom".
    for (const MenuItem& item : items) {
        if (item.id == -1) {
            // When commands around it are left out, QMenu by default merges neighbouring
            // separators and hides those at either end.
            menu->addSeparator();
        } else if (item.id == -2) {
            // The toggle action belongs to the toolbar itself, so its check mark follows the bar
            // however it is shown or hidden.
            for (QToolBar* bar : frame.Toolbars()) menu->addAction(bar->toggleViewAction());
            menu->addSeparator();
            menu->addAction(frame.Commands().Action(vlshell::kCmdCustomize));
        } else if (item.id == -3) {
            // The recent-file menu fills itself when it opens.
        } else if (item.id == 0) {
            QMenu* sub = menu->addMenu(QString::fromUtf8(item.text));
            sub->setObjectName(QString::fromUtf8(item.text));
            const QStringList subPath = path + QStringList{QString::fromUtf8(item.text)};
            sub->setProperty(kContainerProperty, MCCustomization::MenuContainer(subPath));
            frame.Commands().TrackMenu(sub);
            // The property marks the popup as the recent-file menu; the recursion below then adds
            // nothing to it.
            if (!item.items.empty() && item.items.front().id == -3) sub->setProperty("vlRecentFiles", true);
            FillMenu(frame, sub, item.items, subPath);
        } else if (VLCommandHasAddress(item.id)) {
            // A command for which VLCommandHasAddress returns false gets no item at all, unlike
            // one without a handler, which appears disabled.
            menu->addAction(frame.Commands().Action(item.id));
        }
    }
}

static const std::vector<MenuItem>& MenuTable(int menuId)
{
    // Any id other than that of the DICOM document menu gets the table of menu 128.
    return menuId == vlshell::kMenuDicomDocument ? Menu129() : Menu128();
}

// The menu is created without a parent, so the caller has to take ownership of it. The root has an
// object name but no container property; only its popups carry one.
QMenu* CMainFrame::BuildMenu(int menuId)
{
    auto* root = new QMenu;
    root->setObjectName(QStringLiteral("Menu%1").arg(menuId));
    FillMenu(*this, root, MenuTable(menuId), {});
    // Must follow FillMenu, since the popups that controls are placed in have to exist by then.
    CustomBars().ApplyToMenu(root);
    return root;
}

namespace {
// Goes depth first and appends each command where it first occurs. ids is shared by the whole
// recursion, so a command found in two nested popups is listed once. Separators and markers are
// negative and drop out.
void CollectCommands(const std::vector<MenuItem>& items, std::vector<int>& ids)
{
    for (const MenuItem& item : items) {
        // The placeholders of the sub-menus the frame fills at run time are no commands to place.
        if (item.id == vlshell::kCmdCustomPaletteNotFound || item.id == vlshell::kCmdExternalToolsNotConfigured) continue;
        if (item.id > 0 && std::find(ids.begin(), ids.end(), item.id) == ids.end()) ids.push_back(item.id);
        if (item.id == 0) CollectCommands(item.items, ids);
    }
}

// Adds a popup's path before those of its children. Menu 128 begins with "&File", then "&File" /
// "&New", then "&File" / "&Open".
void CollectPopups(const std::vector<MenuItem>& items, const QStringList& path, std::vector<QStringList>& paths)
{
    for (const MenuItem& item : items)
        if (item.id == 0) {
            const QStringList sub = path + QStringList{QString::fromUtf8(item.text)};
            paths.push_back(sub);
            CollectPopups(item.items, sub, paths);
        }
}

// Goes down one level for each title and takes the first popup that matches exactly. The result is
// null for an unknown title at any depth and also for an empty path.
const MenuItem* FindPopup(const std::vector<MenuItem>& items, const QStringList& path)
{
    const std::vector<MenuItem>* level = &items;
    const MenuItem* found = nullptr;
    for (const QString& title : path) {
        found = nullptr;
        for (const MenuItem& item : *level)
            if (item.id == 0 && QString::fromUtf8(item.text) == title) {
                found = &item;
                break;
            }
        if (!found) return nullptr;
        level = &found->items;
    }
    return found;
}
}  // namespace

// Makes one category from each top-level popup, with the commands of all its nested popups in one
// flat list. Duplicates are removed within a category only, so a command that two top-level popups
// share appears in both.
std::vector<MCCommandCategory> VLMenuCategories(int menuId)
{
    std::vector<MCCommandCategory> categories;
    for (const MenuItem& item : MenuTable(menuId)) {
        if (item.id != 0) continue;
        MCCommandCategory c;
        c.m_strName = VLPlainCommandText(QString::fromUtf8(item.text));
        CollectCommands(item.items, c.m_commands);
        categories.push_back(std::move(c));
    }
    return categories;
}

// The paths keep the titles as the table writes them, so each can be handed to VLBuildBuiltInMenu
// unchanged.
std::vector<QStringList> VLBuiltInMenus(int menuId)
{
    std::vector<QStringList> paths;
    CollectPopups(MenuTable(menuId), {}, paths);
    return paths;
}

// Builds a separate copy of one popup from the tables alone, without the customization that
// BuildMenu applies. The caller owns the result, which is null when neither table has the path.
QMenu* VLBuildBuiltInMenu(CMainFrame& frame, const QStringList& path)
{
    // The document menu is searched first, so a path found in both tables gives its version:
    // "&View" comes with the zoom and cine popups that menu 128 lacks.
    const MenuItem* popup = FindPopup(Menu129(), path);
    if (!popup) popup = FindPopup(Menu128(), path);
    if (!popup) return nullptr;
    auto* menu = new QMenu(QString::fromUtf8(popup->text));
    frame.Commands().TrackMenu(menu);
    // A copy takes no drops: what is placed in the menu goes to the menu itself.
    FillMenu(frame, menu, popup->items, {});
    // Starting from an empty path, FillMenu gave the sub-menus container names that are too short:
    // in a copy of "&Image" the mode popup would be named "&Mode" alone. An invalid QVariant
    // removes the dynamic property, and findChildren reaches every depth.
    for (QMenu* sub : menu->findChildren<QMenu*>()) sub->setProperty(kContainerProperty, QVariant());
    return menu;
}
