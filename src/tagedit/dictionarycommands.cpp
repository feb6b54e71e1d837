/*
 * Connects the dictionary editor and the external viewer to the application through hooks it calls
 * later. The editor goes into a shell dialog slot, while the viewer command is added to a list of
 * builders, each given a document to attach handlers to.
 */
#include "tagedit/dictionarycommands.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "app/base/shelldialogs.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "tagedit/dlgeditdictionary.h"
#include "tagedit/dlgexternalviewer.h"
#include "tagedit/externaltempfile.h"

namespace {

void BuildExternalViewerCommand(CVarloDICOMDoc& doc)
{
    CVarloDICOMDoc* d = &doc;
    doc.Commands().On(vlshell::kCmdHeaderExternalViewer, [d] {
        // The header is asked for again when the command runs, since it may have changed since the
        // handlers were attached.
        if (const CDicomFile* header = d->GetCurrentHeader()) {
            MCDlgExternalViewer dialog(header);
            dialog.DoModal();
        }
    });
    doc.Commands().OnUpdate(vlshell::kCmdHeaderExternalViewer,
                            [d](MCCmdUI& ui) { ui.Enable(d->GetCurrentHeader() != nullptr); });
}

}  // namespace

void VLRegisterDictionaryCommands()
{
    // The application's commands choose and create the file, then run this.
    auto& edit = VLShellDialogs().editDictionary;
    if (!edit)
        edit = [](const QString& path, QWidget* owner) {
            MCDlgEditDictionary dialog(path, owner);
            dialog.DoModal();
        };
    static bool registered = false;
    // The builder list only grows, so a second registration would append the same builder again.
    if (registered)
        return;
    registered = true;
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildExternalViewerCommand);
    // The temporary files of the previous run go at start-up.
    MCExternalTempFiles::Instance();
}
