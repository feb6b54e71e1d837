#include "media/ui/mediadialogs.h"

#include "app/shelldialogs.h"
#include "media/ui/dlgopencdrom.h"
#include "media/ui/dlgopenfrominternet.h"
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
}
