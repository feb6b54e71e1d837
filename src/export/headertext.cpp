/*
 * Writes each data set of the open document to its own text file, after a dialog has settled where
 * they go. The command handler proposes a name, splits the chosen path into folder and stem, and
 * passes both with the document's header pointers to the writing loop. The loop reports a failed
 * file only through a callback, so it needs no user interface; the command supplies a message box
 * for it.
 */
#include "export/headertext.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "dicom/tagdump.h"
#include "document/varlodicomdoc.h"
#include "export/currentfolder.h"
#include "export/frameexport.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QApplication>
#include <QMessageBox>

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kFolderKey = QStringLiteral("PNG Export Directory");

bool AskGoOnAfterFailure()
{
    // A message box needs a QApplication; without one a failure ends the export as Cancel would.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    return QMessageBox::critical(UiShell().MainWindow(), QStringLiteral("Varlo DICOM Viewer"),
                                 QStringLiteral("I cannot create file!    "), QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) != QMessageBox::Cancel;
}

}  // namespace

int ExportHeaderTextFiles(const std::vector<const CDicomHeader*>& headers, const QString& folder,
                          const QString& stem, const std::function<bool()>& askGoOn)
{
    int written = 0;
    const auto count = uint32_t(headers.size());
    for (uint32_t i = 0; i < count; ++i) {
        // Skipped entries still count: with the second of three null, the files end in _0001 and
        // _0003.
        if (!headers[i])
            continue;
        const QString path = FrameExportFileName(folder, stem, QStringLiteral("txt"), count, i);
        if (DumpHeaderToTextFile(*headers[i], path))
            ++written;
        else if (!askGoOn())
            break;
    }
    return written;
}

QString ChosenBaseName(const QString& chosenPath)
{
    // "a.b.c.txt" loses ".txt", then ".c"; "scan.txt" becomes "scan", which the second call leaves
    // alone.
    return GetFileTitlePart(GetFileTitlePart(GetFileNamePart(chosenPath)));
}

void ExportDocumentHeaders(CVarloDICOMDoc& doc)
{
    QString proposed = GetExportBaseName(doc.GetPathName());
    if (proposed.isEmpty())
        proposed = QStringLiteral("Untitled.txt");
    const MCKeepCurrentFolder keep;
    const QString start = AppShell().GetProfile().GetProfileString(kSettings, kFolderKey);
    const QString initial = start.isEmpty() ? proposed : start + proposed;
    MCFileDialogSimple dialog(false, QStringLiteral("txt"), initial,
                              MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                              QStringLiteral("Text File(s) (*.txt)|*.txt||"), UiShell().MainWindow());
    if (!start.isEmpty())
        dialog.m_strInitialDir = GetFolderPart(initial);
    if (dialog.DoModal() != IDOK)
        return;
    const QString chosen = dialog.GetPathName();
    const QString folder = GetFolderPart(chosen);
    // Stored before writing starts, so the folder is remembered even when no file can be written.
    AppShell().GetProfile().WriteProfileString(kSettings, kFolderKey, folder);
    const MCWaitCursor wait;
    const std::vector<CDicomFile*>& files = doc.m_ImageSet.m_FileHeaders;
    // Remaining dots become underscores: "a.b.c.txt" gives the stem "a_b".
    ExportHeaderTextFiles(std::vector<const CDicomHeader*>(files.begin(), files.end()), folder,
                          ChosenBaseName(chosen).replace(QLatin1Char('.'), QLatin1Char('_')),
                          &AskGoOnAfterFailure);
}
