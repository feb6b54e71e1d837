/*
 * Fills the application shell's hooks with lambdas that run a tag dialog modally and pass its
 * outcome back, so a caller needs only the hook's signature and not the dialog's type. The
 * document's header command goes another way, as a builder appended to a list CVarloDICOMDoc gives
 * out.
 */
#include "tagedit/multieditcommands.h"

#include "app/base/shellcommands.h"
#include "app/base/shelldialogs.h"
#include "app/base/appshell.h"
#include "dicom/dicomheader.h"
#include "document/varlodicomdoc.h"
#include "tagedit/dlgdicommultiedit.h"
#include "tagedit/dlgeditdicomdir.h"
#include "tagedit/dlglisttags.h"
#include "tagedit/tagdialogfactory.h"
#include "ui/dialogids.h"

void VLRegisterMultiEditCommands()
{
    AppShell().RegisterCommand(vlshell::kCmdEditManyDicomFiles, [] {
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
    // group and element work both ways: they seed the dialog's pick, and after OK they are
    // overwritten together with value. A cancel leaves all three as the caller passed them.
    VLShellDialogs().pickFromHeader = [](const CDicomHeader& header, const QString& caption, bool largeDataset,
                                         QWidget* owner, int& group, int& element, QString& value) {
        MCDlgListTags dialog(owner, &header, caption, largeDataset);
        dialog.SetCaption(caption);
        dialog.m_nPickedGroup = group;
        dialog.m_nPickedElement = element;
        if (dialog.DoModal() != IDOK)
            return false;
        group = dialog.m_nPickedGroup;
        element = dialog.m_nPickedElement;
        value = dialog.m_strPickedValue;
        return true;
    };
    // The final false opens the item editor read-only, and its result is dropped because there is
    // nothing to carry back.
    VLShellDialogs().viewSequence = [](CDicomHeader& owner, CDicomTag& sequence, QWidget* parent) {
        MCQtTagDialogFactory factory;
        factory.RunSequenceEditor(&owner, &sequence, owner.GetSpecificCharacterSet(), parent, false);
    };
    static bool documentCommandsAdded = false;
    // The hooks above are plain assignments, so a repeated call merely sets them again. push_back
    // would add a second builder, hence the flag.
    if (!documentCommandsAdded) {
        documentCommandsAdded = true;
        CVarloDICOMDoc::CommandBuilders().push_back(&BuildViewFileHeaderCommand);
    }
}
