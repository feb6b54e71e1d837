/*
 * Connects the anonymizing operations to the document commands, the export code and the dialog
 * launchers. Registration adds a builder that puts three handlers into a document's command map,
 * and installs callbacks that read the switches from the profile at each call. The file command
 * works by path, from the source file to a chosen output. The two header commands change headers
 * held by the document: they take the identity texts first, blank, and then let FollowIdentity
 * compare, so the snapshot has to come before any blanking.
 */
#include "batch/anoncommands.h"

#include "app/base/commandregistry.h"
#include "app/base/launcherfactories.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "batch/anonoptions.h"
#include "batch/anonprompt.h"
#include "batch/anonymize.h"
#include "batch/dlganonymizingoptions.h"
#include "batch/dlgbatchanon.h"
#include "batch/dlgbatchconvert.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "export/frameexport.h"
#include "export/htmlreport.h"
#include "media/dicomdir.h"

#include <array>

namespace {

bool HoldsDicom(const CVarloDICOMDoc& doc) { return doc.m_ImageSet.m_bDicom; }

QString DisplayHeaderName(const CVarloDICOMDoc& doc)
{
    const QString name = GetExportBaseName(doc.GetPathName());
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

// The identity texts of a data set that the document's DICOMDIR model keeps as well.
using MCIdentityTexts = std::array<QString, 6>;

// The order of the six texts must match the model array in FollowIdentity, which pairs them by
// index. A null header gives six empty texts.
MCIdentityTexts IdentityTexts(const CDicomHeader* h)
{
    if (!h)
        return {};
    return {h->GetPatientName(), h->GetPatientID(),         h->GetStudyDate(),
            h->GetStudyID(),     h->GetStudyDescription(), h->GetSeriesDescription()};
}

// The texts the blanking changed in the document's first file go into the patient, study and
// series of its model too, so the DICOMDIR pane and a series title show what the headers hold.
void FollowIdentity(CVarloDICOMDoc& doc, const MCIdentityTexts& before)
{
    MCImageSet& set = doc.m_ImageSet;
    const MCIdentityTexts after = IdentityTexts(doc.GetSeriesHeader());
    CDicomDirSeries* series = set.m_DicomDir.GetSelectedSeries();
    // Any link from series up to patient may be missing; the texts of a missing level get a null
    // pointer below and are skipped.
    CDicomDirStudy* study = series ? series->m_pStudy : nullptr;
    CDicomDirPatient* patient = study ? study->m_pPatient : nullptr;
    // Taken before the model changes. The document's title is replaced further down only if it
    // still equals this one, so a title that came from elsewhere stays.
    const QString title = SeriesTitle(set);
    QString* model[] = {patient ? &patient->m_strPatientName : nullptr, patient ? &patient->m_strPatientID : nullptr,
                        study ? &study->m_strStudyDate : nullptr,       study ? &study->m_strStudyID : nullptr,
                        study ? &study->m_strStudyDescription : nullptr, series ? &series->m_strSeriesDescription : nullptr};
    // Only a text that blanking changed is copied. If the name went from "A" to "" the model's
    // name is cleared; if the study date reads the same before and after, the model keeps its own,
    // even where it differs from the header's.
    for (size_t i = 0; i < after.size(); ++i)
        if (model[i] && before[i] != after[i])
            *model[i] = after[i];
    if (set.m_bSeries && series && doc.GetTitle() == title)
        doc.SetTitle(SeriesTitle(set));
    // Runs after the model and title are updated, so that whatever is redrawn reads the new texts.
    doc.RefreshViews();
    if (IVLFrameShell* main = VLFrameShell())
        main->RefreshDocumentIdentity(&doc);
}

void BuildAnonymizeCommands(CVarloDICOMDoc& doc)
{
    // The handlers capture this pointer, so they are valid only while the document lives.
    CVarloDICOMDoc* d = &doc;
    MCCommandMap& map = doc.Commands();
    map.On(vlshell::kCmdAnonymizeFile, [d] { OnFileAnonymize(*d); });
    map.On(vlshell::kCmdAnonymizeHeader, [d] { OnAnonymizeHeader(*d); });
    map.On(vlshell::kCmdAnonymizeAllHeaders, [d] { OnAnonymizeAllHeaders(*d); });
    for (const int id : {vlshell::kCmdAnonymizeFile, vlshell::kCmdAnonymizeHeader})
        map.OnUpdate(id, [d](MCCmdUI& ui) { ui.Enable(HoldsDicom(*d)); });
    // Needs at least two files; with a single one, Anonymize Header stays as the enabled command.
    map.OnUpdate(vlshell::kCmdAnonymizeAllHeaders,
                 [d](MCCmdUI& ui) { ui.Enable(HoldsDicom(*d) && d->m_ImageSet.m_nFileCount > 1); });
}

}  // namespace

void OnFileAnonymize(CVarloDICOMDoc& doc)
{
    if (doc.m_ImageSet.m_bSeries && doc.m_ImageSet.m_nFileCount > 1) {
        AnonPrompt().Information(QStringLiteral(
            "This study contains more than one file.\nPlease use the command \"File -> Batch -> Anonymize\"    \n"
            "to anonymize the study's files.    "));
        return;
    }
    const QString source = doc.GetPathName();
    QString output;
    if (!AnonPrompt().ChooseOutputFile(MakeAnonFileName(source), output))
        return;
    // Comes after the file choice, so a cancelled dialog brings no warning, and before the output
    // is produced.
    RunCriticalFieldsWarning(MCAnonSwitches::Read(AppShell().GetProfile()));
    AnonymizeFileFromDisk(source, output);
}

void OnAnonymizeHeader(CVarloDICOMDoc& doc)
{
    // The menu state bars this case, but the handler can also be called directly.
    if (!HoldsDicom(doc)) {
        AnonPrompt().Information(QStringLiteral("Nothing to do!    "));
        return;
    }
    MCImageSet& set = doc.m_ImageSet;
    const MCIdentityTexts before = IdentityTexts(doc.GetSeriesHeader());
    // May move the current position, so the header lookup below has to come after it; otherwise
    // the header of a hidden frame would be blanked.
    if (!doc.IsFrameVisible(set.m_nCurrentPosition))
        set.SelectFirstVisibleFrame();
    if (CDicomFile* header = doc.GetHeaderOfFrame(uint32_t(set.m_nCurrentPosition)))
        AnonymizeDocumentHeaders(QString(), header);
    // With one file the common copy is blanked along with the frame's header. With several it is
    // left alone, as this command handles a single frame's header.
    if (set.m_nFileCount == 1 && set.m_pCommonHeaderCopy)
        AnonymizeDocumentHeaders(DisplayHeaderName(doc), set.m_pCommonHeaderCopy);
    FollowIdentity(doc, before);
}

void OnAnonymizeAllHeaders(CVarloDICOMDoc& doc)
{
    if (!HoldsDicom(doc)) {
        AnonPrompt().Information(QStringLiteral("Nothing to do!    "));
        return;
    }
    MCImageSet& set = doc.m_ImageSet;
    const MCIdentityTexts before = IdentityTexts(doc.GetSeriesHeader());
    if (set.m_pCommonHeaderCopy)
        AnonymizeDocumentHeaders(DisplayHeaderName(doc), set.m_pCommonHeaderCopy);
    // Entries can be null and are passed over.
    for (CDicomFile* header : set.m_FileHeaders)
        if (header)
            AnonymizeDocumentHeaders(QString(), header);
    FollowIdentity(doc, before);
}

void VLRegisterAnonymizeCommands()
{
    // Without this guard a second call would add the builder to the list again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildAnonymizeCommands);
    CDicomHeader::SetExportSelection(&IsSelectedForExport);
    MCReportAnonymization report;
    // The switches are read when the callback runs, not captured here, so a changed option applies
    // to the next report.
    report.blankCopy = [](CDicomTagList& elements) {
        BlankElementsInMemory(elements, MCAnonSwitches::Read(AppShell().GetProfile()), QString());
    };
    report.criticalFieldsWarning = [] { RunCriticalFieldsWarning(MCAnonSwitches::Read(AppShell().GetProfile())); };
    report.burnedInWarning = [](const CDicomHeader& header, const QString& name) {
        // Stops at the first matching element, so one header brings up at most one warning.
        for (const CDicomTag* element : header)
            if (SaysBurnedIn(element)) {
                RunBurnedInWarning(MCAnonSwitches::Read(AppShell().GetProfile()), element, name);
                return;
            }
    };
    SetReportAnonymization(report);
    // Only an empty slot is filled, here and for the two batch dialogs below, so a factory put
    // there earlier is kept.
    MCDialogFactory& options = VLLauncherFactories()[vlshell::kCmdAnonymizingOptions];
    if (!options)
        options = [](QWidget* owner) { return std::make_unique<MCDlgAnonymizingOptions>(owner); };
    MCDialogFactory& batch = VLLauncherFactories()[vlshell::kCmdBatchAnonymize];
    if (!batch)
        batch = [](QWidget* owner) { return std::make_unique<MCDlgBatchAnon>(owner); };
    MCDialogFactory& convert = VLLauncherFactories()[vlshell::kCmdBatchConvert];
    if (!convert)
        convert = [](QWidget* owner) { return std::make_unique<MCDlgBatchConvert>(owner); };
}
