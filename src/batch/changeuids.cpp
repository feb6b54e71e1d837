/*
 * Gives the headers of the open image set new SOP instance, series and study UIDs, as ticked in a
 * dialog. Start-up registration adds a builder to the document class's list, and the builder binds
 * the handler and its enabling rule to a document. One study UID and one series UID serve all
 * files, while each file's SOP instance UID is composed from a common base and the file's number.
 */
#include "batch/changeuids.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "dicom/uidgen.h"
#include "document/varlodicomdoc.h"
#include "tagedit/dlgchangeuids.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <memory>
#include <new>

namespace {

void BuildChangeUIDsCommand(CVarloDICOMDoc& document)
{
    // The handlers keep this plain pointer, so they must not outlive the document; they are stored
    // in its own command table.
    CVarloDICOMDoc* doc = &document;
    document.Commands().On(vlshell::kCmdChangeUIDs, [doc] { doc->OnChangeUIDs(); });
    document.Commands().OnUpdate(vlshell::kCmdChangeUIDs, [doc](MCCmdUI& ui) { doc->OnUpdateChangeUIDs(ui); });
}

}  // namespace

void VLRegisterChangeUIDsCommand()
{
    // Without the flag a second call would add the builder twice.
    static bool added = false;
    if (!added) {
        added = true;
        CVarloDICOMDoc::CommandBuilders().push_back(&BuildChangeUIDsCommand);
    }
}

void CVarloDICOMDoc::OnUpdateChangeUIDs(MCCmdUI& ui)
{
    ui.Enable(!m_bFromLocalStore && (m_ImageSet.m_bDicom || m_ImageSet.m_bSeries));
}

void CVarloDICOMDoc::OnChangeUIDs()
{
    char sopBase[kUIDBufferSize];
    char studyUID[kUIDBufferSize];
    char seriesUID[kUIDBufferSize];
    GenerateUID(sopBase, "1.2.276.0.7230010.3.1.4");
    GenerateUID(studyUID, "1.2.276.0.7230010.3.1.2");
    GenerateUID(seriesUID, "1.2.276.0.7230010.3.1.3");

    MCDlgChangeUIDs dialog;
    dialog.m_nSOPInstance = dialog.m_nSeriesInstance = dialog.m_nStudyInstance = 1;
    if (dialog.DoModal() != IDOK)
        return;
    // OK with all three choices off ends here, before a header is touched or the document is
    // flagged as modified.
    if (!dialog.m_nSOPInstance && !dialog.m_nSeriesInstance && !dialog.m_nStudyInstance) {
        UiShell().ShowInformation(nullptr, QStringLiteral("Nothing to do    "));
        return;
    }
    // Ownership stays with these two pointers: the same tag objects are passed to each header in
    // turn and freed on return.
    const std::unique_ptr<CDicomTag> study(new (std::nothrow) CDicomTag(0x0020, 0x000D, studyUID));
    const std::unique_ptr<CDicomTag> series(new (std::nothrow) CDicomTag(0x0020, 0x000E, seriesUID));
    if (!study || !series) {
        UiShell().ShowError(nullptr, QStringLiteral("Memory allocation error    "));
        return;
    }
    CDicomFile* common = m_ImageSet.m_pCommonHeader;
    // The smaller count bounds the loop, so a file count above the number of stored headers cannot
    // index past their end.
    const size_t files = std::min<size_t>(m_ImageSet.m_nFileCount, m_ImageSet.m_FileHeaders.size());
    for (size_t i = 0; i < files; ++i) {
        CDicomFile* header = m_ImageSet.m_FileHeaders[i];
        // A missing header still uses up its number: with three files and the second one null, the
        // others get 1 and 3.
        if (!header)
            continue;
        if (dialog.m_nSOPInstance) {
            // Each file's number keeps its whole value within the 64 characters of a UID.
            char sop[kUIDBufferSize];
            ComposeNumberedUID(sop, sopBase, uint32_t(i + 1), uint32_t(files));
            const std::unique_ptr<CDicomTag> meta(new (std::nothrow) CDicomTag(0x0002, 0x0003, sop));
            const std::unique_ptr<CDicomTag> instance(new (std::nothrow) CDicomTag(0x0008, 0x0018, sop));
            if (!meta || !instance) {
                UiShell().ShowError(nullptr, QStringLiteral("Memory allocation error    "));
                // Leaves the loop, not the method: headers handled so far keep their new UIDs, so
                // the modified flag below is still set.
                break;
            }
            // The file meta group repeats the SOP instance UID and has to match (0008,0018), but
            // it is replaced only where the header already has it.
            if (header->FindTag(0x0002, 0x0003))
                header->InsertTag(meta.get());
            header->InsertTag(instance.get());
        }
        if (dialog.m_nStudyInstance) {
            header->InsertTag(study.get());
            // The common header takes just the UIDs that all files share; the SOP instance UID
            // differs per file and is not put there.
            if (common)
                common->InsertTag(study.get());
        }
        if (dialog.m_nSeriesInstance) {
            header->InsertTag(series.get());
            if (common)
                common->InsertTag(series.get());
        }
    }
    SetModifiedFlag(true);
}
