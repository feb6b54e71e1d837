/*
 * Keeps the favourite folders in the profile as a count plus numbered keys, and offers them
 * through a button and popup menu in the file dialog. Nothing is cached: each call reads the
 * profile again, so positions 1 to the count must stay without gaps, which adding at the end and
 * shifting down on removal ensure. The menu gives position n the id ID_FAVORITE_FIRST + n - 1, and
 * RunFavoritesCommand turns it back into n.
 */
#include "app/base/favorites.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "media/filedialogtext.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

const QString kSection = QStringLiteral("Favorite Directories");
const QString kNumber = QStringLiteral("Number");
const QString kButtonName = QStringLiteral("favoritesButton");

// Pads to four digits: 7 gives "0007".
QString Key(int n) { return QString::asprintf("%04d", n); }

MCProfile& Profile() { return AppShell().GetProfile(); }

// Returns the 1-based position of the first match, which leaves 0 free for "not found". A count of
// zero or less skips the loop.
int FindFavorite(const QString& folder)
{
    const int count = GetFavoriteCount();
    for (int i = 1; i <= count; ++i)
        if (GetFavoriteDirectory(i) == folder)
            return i;
    return 0;
}

QAction* AddCommand(QMenu* menu, const QString& text, int id)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    return action;
}

}  // namespace

int GetFavoriteCount() { return Profile().GetProfileInt(kSection, kNumber, 0); }

QString GetFavoriteDirectory(int n) { return Profile().GetProfileString(kSection, Key(n)); }

bool IsFavoriteDirectory(const QString& folder) { return FindFavorite(folder) > 0; }

bool AddFavoriteDirectory(const QString& folder)
{
    if (IsFavoriteDirectory(folder))
        return false;
    // A negative stored count is taken as 0, so the next folder goes to "0001".
    const int count = std::max(GetFavoriteCount(), 0) + 1;
    // The folder is written before the count, so the count does not cover a key that is still
    // unwritten.
    Profile().WriteProfileString(kSection, Key(count), folder);
    Profile().WriteProfileInt(kSection, kNumber, count);
    return true;
}

void RemoveFavoriteDirectory(const QString& folder)
{
    const int at = FindFavorite(folder);
    if (at == 0)
        return;
    const int count = GetFavoriteCount();
    // With A, B, C stored and B removed, at is 2: "0002" receives C, "0003" is deleted and the
    // count becomes 2. Going upwards reads each folder before its key is overwritten.
    for (int i = at; i < count; ++i)
        Profile().WriteProfileString(kSection, Key(i), GetFavoriteDirectory(i + 1));
    Profile().DeleteProfileKey(kSection, Key(count));
    Profile().WriteProfileInt(kSection, kNumber, count - 1);
}

QString FavoritesCurrentFolder(const QFileDialog* dialog)
{
    QString folder = dialog->directory().absolutePath();
    // The root "/" already ends in a slash. The uniform ending matters because favourites are
    // compared exactly: "/data" would not match a stored "/data/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QMenu* BuildFavoritesMenu(QWidget* parent, const QString& currentFolder)
{
    auto* menu = new QMenu(parent);
    AddCommand(menu, QStringLiteral("&Add Favorite"), ID_ADD_FAVORITE);
    AddCommand(menu, QStringLiteral("&Remove Favorite"), ID_REMOVE_FAVORITE)
        ->setEnabled(IsFavoriteDirectory(currentFolder));
    const int count = GetFavoriteCount();
    if (count <= 0)
        return menu;
    menu->addSeparator();
    // Favourites beyond the menu limit stay stored but get no item.
    for (int i = 1; i <= count && i <= kMaxFavoritesInMenu; ++i) {
        QString label = ShortenPathForMenu(GetFavoriteDirectory(i));
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));   // a folder's '&' is no mnemonic
        AddCommand(menu, label, ID_FAVORITE_FIRST + i - 1);
    }
    return menu;
}

void AddFavoritesButton(QFileDialog* dialog)
{
    // This is the object name inside Qt's own dialog. The second test keeps a repeated call from
    // adding another button.
    auto* last = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton"));
    if (!last || dialog->findChild<QToolButton*>(kButtonName))
        return;
    QHBoxLayout* bar = nullptr;
    // indexOf sees only a layout's direct items, so this finds the very row that holds the button.
    for (QHBoxLayout* row : dialog->findChildren<QHBoxLayout*>())
        if (row->indexOf(last) >= 0)
            bar = row;
    if (!bar)
        return;
    Q_INIT_RESOURCE(icons);
    auto* button = new QToolButton(dialog);
    button->setObjectName(kButtonName);
    button->setCheckable(true);
    button->setAutoRaise(last->autoRaise());
    button->setIcon(QIcon(QStringLiteral(":/icons/favorites.svg")));
    button->setIconSize(last->iconSize());
    button->setToolTip(QStringLiteral("Favorites"));
    button->setAccessibleName(QStringLiteral("Favorites"));
    bar->insertWidget(bar->indexOf(last) + 1, button);
    QObject::connect(button, &QToolButton::clicked, dialog, [dialog] { ShowFavoritesMenu(dialog); });
}

void ShowFavoritesMenu(QFileDialog* dialog)
{
    auto* button = dialog->findChild<QToolButton*>(kButtonName);
    if (!button)
        return;
    button->setChecked(true);
    std::unique_ptr<QMenu> menu(BuildFavoritesMenu(dialog, FavoritesCurrentFolder(dialog)));
    QAction* chosen = menu->exec(button->mapToGlobal(button->rect().bottomLeft()));
    // The id is copied out first because the menu owns the chosen action and is deleted next; 0
    // stands for a dismissed menu. The button is unchecked before the command runs, since that may
    // open a message box.
    const int id = chosen ? chosen->data().toInt() : 0;
    menu.reset();
    button->setChecked(false);
    if (id)
        RunFavoritesCommand(dialog, id);
}

void RunFavoritesCommand(QFileDialog* dialog, int id)
{
    if (id == ID_ADD_FAVORITE)
        AddFavoriteDirectory(FavoritesCurrentFolder(dialog));
    else if (id == ID_REMOVE_FAVORITE)
        RemoveFavoriteDirectory(FavoritesCurrentFolder(dialog));
    else if (id >= ID_FAVORITE_FIRST && id <= ID_FAVORITE_LAST)
        OnFavoriteFolder(dialog, id - ID_FAVORITE_FIRST + 1);
}

void OnFavoriteFolder(QFileDialog* dialog, int n)
{
    if (n < 1 || n > GetFavoriteCount())
        return;
    const QString folder = GetFavoriteDirectory(n);
    if (folder.isEmpty())
        return;
    // The current folder is changed first, so a folder that cannot be entered leaves the dialog
    // where it was.
    if (!SetCurrentFolderPath(folder)) {
        UiShell().ShowInformation(dialog, QStringLiteral("Folder %1 was not found.    ").arg(folder));
        RemoveFavoriteDirectory(folder);
        return;
    }
    dialog->setDirectory(folder);
}
