#pragma once
// The program's help: one HTML page per help context, in the "help" folder beside the
// executable, shown in the desktop's browser. Context ids are 0x10000 plus a command id
// for commands and 0x20000 plus a dialog's resource number for dialogs.
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace vlhelp {

// The page of the contents: every topic listed.
inline constexpr int kIndexContext = 0;

// The file name of a context's page inside the help folder.
QString PageName(int contextId);
// The help folder with a trailing slash: beside the executable unless a test set another.
QString Folder();
void SetFolder(const QString& folder);   // empty restores the default
// The file URL of the context's page, or of the index when the context has no page.
QUrl TopicUrl(int contextId);

// Opens the context's page; false when nothing could show it (no help installed, or the
// desktop has no browser), after telling the user.
bool Show(int contextId);
// Replaces the desktop's browser (tests catch the URL here); null restores it.
using Opener = std::function<bool(const QUrl&)>;
void SetOpener(Opener opener);

// The help of what the user is in: the active dialog's own Help button when it has one,
// the index otherwise.
void ShowContextHelp();
// F1 anywhere in the program: on a highlighted menu command its topic, in a dialog with a
// Help button that button's topic; elsewhere the key goes on to the main window's command.
void InstallHelpKey();

}  // namespace vlhelp
