#include "media/ui/mediadialogs.h"

#include "app/shelldialogs.h"
#include "media/ui/dlgopenbyheader.h"

void VLRegisterMediaDialogs()
{
    MCShellDialogs& dialogs = VLShellDialogs();
    if (!dialogs.openByHeader)
        dialogs.openByHeader = [](QWidget* owner) {
            MCDlgOpenByHeader dialog(owner);
            dialog.DoModal();
        };
}
