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
    // A file opened without an image to show (a report, a plan) shows its header here.
    VLShellDialogs().viewFileHeader = [](CDicomHeader& dataSet, const QString& caption, QWidget* owner) {
        MCDlgListTags dialog(owner);
        dialog.SetCaption(caption);
        dialog.SetDataSet(&dataSet);
        dialog.DoModal();
    };
    static bool documentCommandsAdded = false;
    if (!documentCommandsAdded) {
        documentCommandsAdded = true;
        CVarloDICOMDoc::CommandBuilders().push_back(&BuildViewFileHeaderCommand);
    }
}
