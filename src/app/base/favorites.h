#pragma once
// The favourite folders every file dialog of the program shares: kept in the profile section
// "Favorite Directories" ("Number" and the folders under "0001", "0002", ...), offered by the
// dialogs' "Favorites" button. A dialog's current folder is its directory() with a '/'.
#include <QString>

class QFileDialog;
class QMenu;
class QWidget;

// The menu lists at most this many favourites.
constexpr int kMaxFavoritesInMenu = 998;

int GetFavoriteCount();
// The n-th (1-based) stored folder; empty when none.
QString GetFavoriteDirectory(int n);
// Exact, case-sensitive comparison with positions 1 to "Number".
bool IsFavoriteDirectory(const QString& folder);
// Stores the folder after the others; false (nothing written) when it is stored already.
bool AddFavoriteDirectory(const QString& folder);
// Deletes the first exact match and moves the later ones down one position.
void RemoveFavoriteDirectory(const QString& folder);

// The dialog's folder with one trailing '/'.
QString FavoritesCurrentFolder(const QFileDialog* dialog);
// Menu 140: "&Add Favorite", "&Remove Favorite" (enabled when folder is a favourite), then
// the favourites as their shortened paths. Each action's data is its command id. The
// caller owns the menu.
QMenu* BuildFavoritesMenu(QWidget* parent, const QString& currentFolder);
// Adds the checkable "Favorites" button after the dialog's tool buttons; nothing when the
// dialog has none (a native dialog).
void AddFavoritesButton(QFileDialog* dialog);
// Pops up the favourites menu under the dialog's "Favorites" button, runs the chosen
// command and unchecks the button; nothing when the dialog has no such button.
void ShowFavoritesMenu(QFileDialog* dialog);
// One command of the menu: add or remove the dialog's folder, or move to a favourite.
void RunFavoritesCommand(QFileDialog* dialog, int id);
// Moves the dialog (and the current folder) to the n-th favourite; a folder that no longer
// exists is reported and removed.
void OnFavoriteFolder(QFileDialog* dialog, int n);
