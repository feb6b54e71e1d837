/*
 * Connects a document's export and copy commands to the functions that carry them out.
 * VLRegisterExportCommands adds BuildExportCommands and the builders of the other export modules
 * to the list held by CVarloDICOMDoc; a builder receives a document and fills its command map with
 * handlers and enabling rules. The file exports mostly share one path: propose a name, run a save
 * dialog, remember the chosen folder in the profile, then write under a wait cursor. The clipboard
 * commands make a picture or a text and report a failed picture with one common message.
 */
#include "export/exportcommands.h"

#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "document/varlodicomdoc.h"
#include "export/currentfolder.h"
#include "export/dicomcopies.h"
#include "export/dlgprintpreview.h"
#include "export/frameexport.h"
#include "export/headertext.h"
#include "export/htmlreport.h"
#include "export/movieexport.h"
#include "export/rawcommands.h"
#include "export/savedialog.h"
#include "export/selectedframes.h"
#include "export/wordexport.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/dib.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/dlgquestion.h"
#include "app/base/filedialog.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <memory>

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kJpeg2000Key = QStringLiteral("JPEG2000 Export Directory");
const QString kJpeg2000Filter = QStringLiteral("JPEG2000 Files (*.jp2,j2k)|*.jp2;*.j2k||");
constexpr int kSaveFlags = MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt;

// Proposes the document's base name, or untitled when it has none. The folder is put in front
// without a separator, so it must end in one: "/out/" and "scan" give "/out/scan".
QString InitialName(const CVarloDICOMDoc& doc, const char* untitled, const QString& folder)
{
    QString base = GetExportBaseName(doc.GetPathName());
    if (base.isEmpty())
        base = QLatin1String(untitled);
    return folder.isEmpty() ? base : folder + base;
}

// Runs the dialog; the chosen path, or empty after Cancel.
QString RunDialog(MCFileDialogBase& dialog, const QString& initial)
{
    if (!initial.isEmpty())
        dialog.m_strInitialDir = GetFolderPart(initial);
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : QString();
}

// Called after a path was chosen, so Cancel leaves the remembered folder as it was.
void RememberFolder(const QString& key, const QString& chosen)
{
    AppShell().GetProfile().WriteProfileString(kSettings, key, GetFolderPart(chosen));
}

void ExportPictures(CVarloDICOMDoc& doc, const MCPictureExportFormat& format)
{
    // Declared first and therefore destroyed last, after the dialog and the whole export, on the
    // early return as well.
    const MCKeepCurrentFolder keep;
    const QString key = QLatin1String(format.key);
    const QString initial = InitialName(doc, format.untitled, AppShell().GetProfile().GetProfileString(kSettings, key));
    QWidget* owner = UiShell().MainWindow();
    const QString ext = QLatin1String(format.extension), filter = QLatin1String(format.filter);
    QString chosen;
    // Stays 75 for formats without a quality dialog; otherwise the dialog's value replaces it.
    int quality = 75;
    if (format.qualityDialog) {
        MCSaveDialog dialog(ext, initial, kSaveFlags, filter, owner);
        chosen = RunDialog(dialog, initial);
        quality = dialog.m_nCompression;
    } else {
        MCFileDialogSimple dialog(false, ext, initial, kSaveFlags, filter, owner);
        chosen = RunDialog(dialog, initial);
    }
    if (chosen.isEmpty())
        return;
    RememberFolder(key, chosen);
    const MCWaitCursor wait;
    ExportFramesAsPictures(doc, chosen, format, quality);
}

// The JPEG 2000 save dialog at its usual 75; false after Cancel.
bool AskJpeg2000Path(CVarloDICOMDoc& doc, QString& chosen, int& quality)
{
    const QString initial =
        InitialName(doc, "Untitled.j2k", AppShell().GetProfile().GetProfileString(kSettings, kJpeg2000Key));
    MCSaveDialog dialog(QStringLiteral("jp2"), initial, kSaveFlags, kJpeg2000Filter, UiShell().MainWindow());
    chosen = RunDialog(dialog, initial);
    // The quality is set even after Cancel, so callers must go by the return value and not by
    // quality.
    quality = dialog.m_nCompression;
    if (chosen.isEmpty())
        return false;
    RememberFolder(kJpeg2000Key, chosen);
    return true;
}

void ExportJpeg2000(CVarloDICOMDoc& doc)
{
    const MCKeepCurrentFolder keep;
    QString chosen;
    int quality = 75;
    if (!AskJpeg2000Path(doc, chosen, quality))
        return;
    const MCWaitCursor wait;
    ExportFramesAsJpeg2000(doc, chosen, quality);
}

// Asks about the rescale before the path. rescale stays null, and the export gets none, when the
// document is not DICOM, when the current frame's header has no rescale, or when the user declines
// it. Cancel in the question ends the command before any save dialog.
void ExportJpeg2000Gray16(CVarloDICOMDoc& doc)
{
    const CDicomFile* rescale = nullptr;
    if (doc.m_ImageSet.m_bDicom) {
        const CDicomFile* header = doc.GetHeaderOfFrame(uint32_t(doc.GetCurrentFrameIndex()));
        if (header && header->m_bRescalePresent) {
            MCDlgUseRescale ask(UiShell().MainWindow());
            if (ask.DoModal() != IDOK)
                return;
            if (ask.m_nRescale == 1)
                rescale = header;
        }
    }
    const MCKeepCurrentFolder keep;
    QString chosen;
    int quality = 75;
    if (!AskJpeg2000Path(doc, chosen, quality))
        return;
    const MCWaitCursor wait;
    ExportFramesAsJpeg2000Gray16(doc, chosen, quality, rescale);
}

// Proposes the name and folder of the current frame's own source file, not those of the document.
// Unlike the exports above, it neither reads nor writes a folder in the profile.
void SaveAsImage(CVarloDICOMDoc& doc)
{
    const CDicomFile* header = doc.GetHeaderOfFrame(uint32_t(doc.GetCurrentFrameIndex()));
    QString source = header ? header->GetFilePath() : QString();
    if (source.isEmpty())
        source = QStringLiteral("Untitled");
    const QString folder = GetFolderPart(source);
    // The base name can be empty even for a source that is not, hence the second fallback.
    QString name = GetExportBaseName(source);
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    MCSaveDialog dialog(QStringLiteral("bmp"), name, MCFileDialogBase::kOverwritePrompt,
                        QStringLiteral("Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg)|*.jpg;*.jpe;*.jpeg|"
                                       "Tiff Files (*.tif)|*.tif|PNG Files (*.png)|*.png|"
                                       "JPEG2000 Files (*.jp2,j2k)|*.jp2;*.j2k|All Files (*.*)|*.*||"),
                        UiShell().MainWindow());
    // The document's JPEG quality presets the dialog. The value chosen there is used for this one
    // file and is not stored back.
    dialog.m_nCompression = doc.m_nJpegQuality;
    dialog.m_strInitialDir = folder;
    const MCKeepCurrentFolder keep;
    if (dialog.DoModal() != IDOK)
        return;
    SaveCurrentFrameAsImage(doc, dialog.GetPathName(), dialog.m_nCompression);
}

void ClipboardError() { UiShell().ShowError(UiShell().MainWindow(), QStringLiteral("Clipboard error")); }

// A null picture leaves the clipboard as it was and returns false, so the caller can report it.
bool PutImage(const QImage& picture)
{
    if (picture.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(picture);
    return true;
}

void CopyImage(CVarloDICOMDoc& doc)
{
    // Declared outside the block so that the wait cursor ends before an error box can appear.
    QImage picture;
    {
        const MCWaitCursor wait;
        MCEditableFrame* frame = doc.GetCurrentFrame();
        // A missing frame, layer or image gives a null bitmap, and picture then stays null like
        // after a failed conversion. The unique_ptr owns the bitmap from CreateDIB.
        std::unique_ptr<MCBitmap> dib(frame && frame->m_pLayer && frame->GetImage() ? frame->m_pLayer->CreateDIB()
                                                                                     : nullptr);
        if (dib && dib->GetDib() && dib->ConvertTo32Bit() != 0)
            picture = DibToQImage(dib->GetDib());
    }
    if (!PutImage(picture))
        ClipboardError();
}

void CopyPatientData(CVarloDICOMDoc& doc)
{
    const CDicomFile* header = doc.m_ImageSet.m_pCommonHeaderCopy;
    if (!header)
        return;
    QGuiApplication::clipboard()->setText(PatientDataText(*header));
}

void EnableWithCurrentImage(CVarloDICOMDoc* d, MCCmdUI& ui) { ui.Enable(d->GetCurrentImage() != nullptr); }

void BuildExportCommands(CVarloDICOMDoc& doc)
{
    // The handlers outlive this call, so they capture this pointer by value instead of referring
    // to a local variable. They are kept in the document's own command map.
    CVarloDICOMDoc* d = &doc;
    MCCommandMap& map = doc.Commands();
    for (const int id : {vlshell::kCmdFramesToBitmap, vlshell::kCmdFramesToJpeg, vlshell::kCmdFramesToTiff,
                         vlshell::kCmdFramesToPng}) {
        // The format is looked up when the command runs and dereferenced without a test, so an id
        // added to this list needs an entry in PictureExportFormat.
        map.On(id, [d, id] { ExportPictures(*d, *PictureExportFormat(id)); });
        map.OnUpdate(id, [d](MCCmdUI& ui) { EnableWithCurrentImage(d, ui); });
    }
    map.On(vlshell::kCmdFramesToJpeg2000, [d] { ExportJpeg2000(*d); });
    map.On(vlshell::kCmdFramesToJpeg2000Gray16, [d] { ExportJpeg2000Gray16(*d); });
    map.On(vlshell::kCmdSaveAsImage, [d] { SaveAsImage(*d); });
    map.On(vlshell::kCmdEditCopy, [d] { CopyImage(*d); });
    map.On(vlshell::kCmdCopyAnnotatedImage, [d] {
        CopyAnnotatedFrameToClipboard(*d, d->VisibleCurrent());
    });
    map.On(vlshell::kCmdCopyPatientData, [d] { CopyPatientData(*d); });
    map.On(vlshell::kCmdSelectedFramesToOtherFormats, [d] { OnExportSelectedFrames(*d); });
    // Needs at least two frames; with a single frame there is nothing to select from.
    map.OnUpdate(vlshell::kCmdSelectedFramesToOtherFormats, [d](MCCmdUI& ui) { ui.Enable(d->GetFrameCount() >= 2); });
    for (const int id : {vlshell::kCmdFramesToJpeg2000, vlshell::kCmdSaveAsImage, vlshell::kCmdEditCopy,
                         vlshell::kCmdCopyAnnotatedImage})
        map.OnUpdate(id, [d](MCCmdUI& ui) { EnableWithCurrentImage(d, ui); });
    // Exactly 16 bits per pixel are required; an 8-bit or 24-bit image leaves the command
    // disabled, as does a missing one.
    map.OnUpdate(vlshell::kCmdFramesToJpeg2000Gray16, [d](MCCmdUI& ui) {
        const MCImage* image = d->GetCurrentImage();
        ui.Enable(image && image->GetBitsPerPixel() == 16);
    });
    map.On(vlshell::kCmdExportHtml, [d] { ExportDocumentHtml(*d); });
    map.On(vlshell::kCmdExportHeaders, [d] { ExportDocumentHeaders(*d); });
    for (const int id : {vlshell::kCmdExportHtml, vlshell::kCmdExportHeaders})
        map.OnUpdate(id, [d](MCCmdUI& ui) { ui.Enable(d->m_ImageSet.m_bDicom); });
    // A series that is not DICOM qualifies too, but the common header must exist. CopyPatientData
    // tests the header again and does nothing without it.
    map.OnUpdate(vlshell::kCmdCopyPatientData, [d](MCCmdUI& ui) {
        ui.Enable((d->m_ImageSet.m_bDicom || d->m_ImageSet.m_bSeries) && d->m_ImageSet.m_pCommonHeaderCopy);
    });
}

}  // namespace

// Renders frame n with its annotations and puts it on the clipboard. A failed rendering leaves
// picture null, which ends in the error message and false.
bool CopyAnnotatedFrameToClipboard(CVarloDICOMDoc& doc, uint32_t n)
{
    QImage picture;
    {
        const MCWaitCursor wait;
        std::unique_ptr<MCBitmap> dib(RenderAnnotatedFrameDib(doc, n));
        if (dib)
            picture = DibToQImage(dib->GetDib());
    }
    if (PutImage(picture))
        return true;
    ClipboardError();
    return false;
}

void VLRegisterExportCommands()
{
    // The builders are appended to a shared list, so a second run would add them twice and build
    // the commands of a document twice. The flag makes later calls return at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildExportCommands);
    VLRegisterPrintCommands();
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildWordExportCommands);
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildDicomCopyCommands);
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildRawExportCommands);
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildMovieExportCommands);
}
