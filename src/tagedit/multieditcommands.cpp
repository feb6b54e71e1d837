#include "tagedit/multieditcommands.h"

#include "app/shellcommands.h"
#include "app/shelldialogs.h"
#include "app/varlodicomapp.h"
#include "tagedit/dlgdicommultiedit.h"

void VLRegisterMultiEditCommands()
{
    theApp.RegisterCommand(vlshell::kCmdEditManyDicomFiles, [] {
        MCDlgDicomMultiEdit dialog;
        dialog.DoModal();
    });
}
