#include "media/ui/mediadialogs.h"

#include "app/launchercommands.h"
#include "app/shellcommands.h"
#include "app/shelldialogs.h"
#include "media/ui/dlgopencdrom.h"
#include "media/ui/dlgopenseries.h"
#include "media/ui/dlgopenstudy.h"
#include "media/ui/dlgopenfrominternet.h"
#include "media/ui/dlgsearch.h"
#include "media/ui/treedicomdirpane.h"
#include "ui/dialogids.h"

void VLRegisterMediaDialogs()
{
    VLRegisterDicomDirPane();

    MCShellDialogs& dialogs = VLShellDialogs();
    if (!dialogs.openFromInternet)
        dialogs.openFromInternet = [](QWidget* owner, QString& localFile) {
            MCDlgOpenFromInternet dialog(owner);
            if (dialog.DoModal() != IDOK) return false;
            localFile = dialog.m_strLocalFile;
            return true;
        };
    if (!dialogs.chooseCDDrive)
        dialogs.chooseCDDrive = [](const MCCDDrives& drives, QWidget* owner) {
            MCDlgOpenCDRom dialog(drives, owner);
            dialog.m_nDrive = -1;
            return dialog.DoModal() == IDOK ? dialog.m_nDrive : -1;
        };

    // Open Series runs without a parent window; Open Study/Series is one modeless child of the
    // main window, so it goes with the frame before the application object.
    if (!dialogs.openSeries)
        dialogs.openSeries = [](const QString& folder, QWidget*) {
            MCDlgOpenSeries dialog(folder);
            dialog.DoModal();
        };
    if (!dialogs.createOpenStudy)
        dialogs.createOpenStudy = [](QWidget* mainWindow) -> QDialog* { return new MCDlgOpenStudy(mainWindow); };

    // Search > Search For Files... and Search For Tag...: modal over the main window.
    MCDialogFactory& searchFiles = VLLauncherFactories()[vlshell::kCmdSearchForFiles];
    if (!searchFiles)
        searchFiles = [](QWidget* owner) { return std::make_unique<MCDlgSearch>(owner); };
    MCDialogFactory& searchTag = VLLauncherFactories()[vlshell::kCmdSearchForTag];
    if (!searchTag)
        searchTag = [](QWidget* owner) { return std::make_unique<MCDlgSearchForTag>(owner); };
}
