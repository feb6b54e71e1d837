#include "tagedit/tageditcommands.h"

#include "app/shellcommands.h"
#include "app/varlodicomapp.h"
#include "tagedit/dlgdicomedit.h"

void VLRegisterTagEditCommands()
{
    theApp.RegisterCommand(vlshell::kCmdEditDicomFile, [] {
        MCDlgDicomEdit dialog;
        dialog.DoModal();
    });
}
