/*
 * Connects four export commands of a document to save dialogs and file writers.
 * BuildRawExportCommands registers a run handler and an enabling handler for each command, and
 * both look at the document when they run, not at registration. The three frame commands share
 * ExportFrames and differ in the kind record and the writer function passed to it. The volume
 * command has its own path because it may append to an existing file. Both paths ask for the
 * target through AskExportPath and stop without writing when it comes back empty.
 */
#include "export/rawcommands.h"

#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "export/currentfolder.h"
#include "export/frameexport.h"
#include "export/rawfiles.h"
#include "export/vtkexport.h"
#include "imaging/mcimage.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

namespace {

const QString kSettings = QStringLiteral("Settings");

// What the commands' save dialogs differ in. The pointers refer to string literals, so the records
// own nothing.
struct MCRawExportKind {
    const char* untitled;
    const char* key;   // "Settings" value of the folder used last; null keeps none
    const char* extension;
    // Pairs of text and pattern separated by bars, with two bars closing the list.
    const char* filter;
};

const MCRawExportKind kTiff16{"Untitled.tif", "TIFF Export Directory", "tif", "TIFF File(s) (*.tif)|*.tif||"};
const MCRawExportKind kRaw{"Untitled.raw", "RAW Export Directory", "raw", "RAW File(s) (*.raw)|*.raw||"};
// With a null key no folder is read or stored, so this dialog opens with a bare file name; kVolume
// has the same file type but remembers its folder.
const MCRawExportKind kBinary{"Untitled.bin", nullptr, "bin", "Binary File(s) (*.bin)|*.bin||"};
const MCRawExportKind kVolume{"Untitled.bin", "VTK Export Directory", "bin", "Binary File(s) (*.bin)|*.bin||"};

// The save dialog of one kind; the chosen path (its folder remembered) or empty after Cancel.
QString AskExportPath(CVarloDICOMDoc& doc, const MCRawExportKind& kind)
{
    QString name = GetExportBaseName(doc.GetPathName());
    if (name.isEmpty())
        name = QLatin1String(kind.untitled);
    const QString folder =
        kind.key ? AppShell().GetProfile().GetProfileString(kSettings, QLatin1String(kind.key)) : QString();
    // Joined without a separator, so the stored folder has to end in one: "/data/" and "scan.raw"
    // give "/data/scan.raw".
    const QString initial = folder.isEmpty() ? name : folder + name;
    MCFileDialogSimple dialog(false, QLatin1String(kind.extension), initial,
                              MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                              QLatin1String(kind.filter), UiShell().MainWindow());
    if (!folder.isEmpty())
        dialog.m_strInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return QString();
    const QString chosen = dialog.GetPathName();
    // Reached only after OK, so a cancelled dialog leaves the remembered folder as it was.
    if (kind.key)
        AppShell().GetProfile().WriteProfileString(kSettings, QLatin1String(kind.key), GetFolderPart(chosen));
    return chosen;
}

void ExportFrames(CVarloDICOMDoc& doc, const MCRawExportKind& kind, int (*write)(CVarloDICOMDoc&, const QString&))
{
    const MCKeepCurrentFolder keep;
    const QString chosen = AskExportPath(doc, kind);
    if (chosen.isEmpty())
        return;
    // Created after the dialog has closed, so that it spans the writing alone.
    const MCWaitCursor wait;
    write(doc, chosen);
}

// Yes replaces, No appends; false after Cancel.
bool AskReplaceOrAppend(bool& append)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                    QStringLiteral("This file already exists. Do you want to replace the existing file?\n\n"
                                   "Press YES to replace the file\nPress NO to append data to this file\n"
                                   "Press CANCEL to stop the export"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, UiShell().MainWindow());
    const int answer = box.exec();
    // Escape or closing the box counts as Cancel, so only the two explicit answers let the export
    // go on.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return false;
    append = answer == QMessageBox::No;
    return true;
}

void ExportVolume(CVarloDICOMDoc& doc)
{
    const MCKeepCurrentFolder keep;
    const QString chosen = AskExportPath(doc, kVolume);
    if (chosen.isEmpty())
        return;
    // The name written is derived from the choice and may differ from the one the dialog checked,
    // so the existence test uses the derived path.
    const QString path = VolumeFileName(chosen);
    const MCWaitCursor wait;
    // Stays false for a new file, because the question is then not asked.
    bool append = false;
    if (QFile::exists(path) && !AskReplaceOrAppend(append))
        return;
    if (!WriteVolumeFile(doc, path, append))
        UiShell().ShowError(UiShell().MainWindow(), QStringLiteral("File creation error"));
}

}  // namespace

void BuildRawExportCommands(CVarloDICOMDoc& doc)
{
    // The handlers keep this pointer after the function returns, so the document must outlive
    // them.
    CVarloDICOMDoc* d = &doc;
    MCCommandMap& map = doc.Commands();
    map.On(vlshell::kCmdFramesToTiff16, [d] { ExportFrames(*d, kTiff16, &ExportFramesAsTiff16); });
    map.OnUpdate(vlshell::kCmdFramesToTiff16, [d](MCCmdUI& ui) {
        // Only the current frame's depth decides here, although the export visits every frame.
        const MCImage* image = d->GetCurrentImage();
        ui.Enable(image && image->GetBitsPerPixel() == 16);
    });
    map.On(vlshell::kCmdFramesToRaw, [d] { ExportFrames(*d, kRaw, &ExportFramesAsRaw); });
    map.OnUpdate(vlshell::kCmdFramesToRaw, [d](MCCmdUI& ui) { ui.Enable(d->GetCurrentImage() != nullptr); });
    map.On(vlshell::kCmdFramesToBinary, [d] { ExportFrames(*d, kBinary, &ExportFramesAsBinary); });
    map.OnUpdate(vlshell::kCmdFramesToBinary, [d](MCCmdUI& ui) { ui.Enable(d->m_ImageSet.m_bDicom); });
    map.On(vlshell::kCmdVolumeForVtk, [d] { ExportVolume(*d); });
    map.OnUpdate(vlshell::kCmdVolumeForVtk, [d](MCCmdUI& ui) { ui.Enable(d->m_ImageSet.m_nFrameCount >= 2); });
}
