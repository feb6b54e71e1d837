#include "tagedit/multieditcommands.h"

#include "app/shellcommands.h"
#include "app/shelldialogs.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "tagedit/dlgdicommultiedit.h"
#include "tagedit/dlgeditdicomdir.h"
#include "tagedit/dlglisttags.h"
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
    static bool documentCommandsAdded = false;
    if (!documentCommandsAdded) {
        documentCommandsAdded = true;
        CVarloDICOMDoc::CommandBuilders().push_back(&BuildViewFileHeaderCommand);
    }
}
