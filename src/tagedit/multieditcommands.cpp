#include "tagedit/multieditcommands.h"

#include "app/shellcommands.h"
#include "app/shelldialogs.h"
#include "app/varlodicomapp.h"
#include "tagedit/dlgdicommultiedit.h"
#include "tagedit/dlgeditdicomdir.h"
#include "ui/dialogids.h"

void VLRegisterMultiEditCommands()
{
    theApp.RegisterCommand(vlshell::kCmdEditManyDicomFiles, [] {
        MCDlgDicomMultiEdit dialog;
        dialog.DoModal();
    });
    VLShellDialogs().editDicomDir = [](CDicomHeader& dataSet, QWidget* owner) {
        MCDlgEditDICOMDIR dialog(&dataSet, owner);
        return dialog.DoModal() == IDOK;
    };
}
