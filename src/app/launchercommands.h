#pragma once
// The application commands that run another subsystem's dialog, the two query dialogs that stay
// open beside the main window, and the utility commands: Empty Clipboard, Calculator, mail and
// web page, System Info; and the wheel redirect to the comparison window's active cell.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "app/base/launcherfactories.h"

class MCCommandMap;
class QWidget;


struct MCLauncher {
    int id;
    bool bMainWindowOwner;   // false: the dialog has no owner
};
// The commands whose dialog runs modally and is destroyed when it ends.
const std::vector<MCLauncher>& VLModalLaunchers();

// Registers every command of this file in map (once per map) and the System Info sheet's factory.
void VLRegisterLauncherCommands(MCCommandMap& map);

// The modal launcher's dialog, run with its owner; nothing without a factory.
void VLRunLauncher(int id);
// Shows the query dialog of 33646 or 33554, made on first use as a child of the main frame (and
// destroyed with it); a second use shows the same dialog.
void VLShowQueryDialog(int id);
// The query dialog of 33646 or 33554 if it exists.
QDialog* VLFindQueryDialog(int id);

// "mailto:" followed by the address; an invalid URL when the address is empty.
QUrl VLMailToUrl(const QString& address);
// Hands the mail or web URL to the desktop; false when the address is empty or no valid URL.
bool VLOpenContactMail(const QString& address);
bool VLOpenWebPage(const QString& address);
