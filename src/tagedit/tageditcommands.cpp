/*
 * Binds the shell command to a handler that runs a new modal editor per call.
 */
#include "tagedit/tageditcommands.h"

#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "tagedit/dlgdicomedit.h"

void VLRegisterTagEditCommands()
{
    AppShell().RegisterCommand(vlshell::kCmdEditDicomFile, [] {
        MCDlgDicomEdit dialog;
        dialog.DoModal();
    });
}
