/*
 * Gets from a path, or from a DICOMDIR model already read, to open documents. A plain file goes to
 * the document template; a folder or DICOMDIR first becomes a CDicomDir model, whose series
 * OpenAllDicomDirSeries then opens one by one through OpenSeriesInNewDocument. The models are
 * locals here and are passed on by reference. Events are pumped between series, so Cancel works
 * and windows can close while the loop runs. Success is mostly told by a non-null document, which
 * for folders and DICOMDIRs is the active one.
 */
#include "app/opendocuments.h"
#include "app/openmenucommands.h"
#include "ui/waitcursor.h"

#include "app/base/appmessages.h"
#include "app/commandline.h"
#include "app/childframe.h"
#include "app/base/commandregistry.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "media/dicomdir.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "app/base/filedialog.h"
#include "ui/pumpmessages.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <new>

// Label and pattern alternate between the '|' signs, ';' separates patterns of one entry, and "||"
// closes the list. An entry added without its pattern would shift every pair after it.
const char* const kOpenFileFilter =
    "All Files (*.*)|*.*|"
    "Bitmap Files (*.bmp)|*.bmp|"
    "JPEG Files (*.jpg,*.jpe,*.jpeg)|*.jpg;*.jpe;*.jpeg|"
    " \t\t\t\t\t\t\t\tPhotoshop Files (*.psd)|*.psd|"
    "Tiff Files (*.tif)|*.tif;*.tiff|"
    "PNG Files (*.png)|*.png|"
    " \t\t\t\t\t\t\t\tCompuServe GIF Files (*.gif)|*.gif|"
    "JPEG2000 Files (*.jp2,j2k)|*.jp2;*.j2k||";

namespace {

Q_LOGGING_CATEGORY(lcOpen, "vl.app.open")

// A new untitled document of the template, filled with one series of the model.
// None when the template made none or the series did not load (the document
// has then closed itself).
MCDocument* OpenSeriesInNewDocument(const CDicomDir& model, size_t patient, size_t study, size_t series,
                                    MCDlgWaitForDICOMDIR* dialog)
{
    if (!theApp.m_pDocTemplate)
        return nullptr;
    MCDocument* doc = theApp.m_pDocTemplate->OpenDocumentFile(QString(), true);
    auto* dicom = qobject_cast<CVarloDICOMDoc*>(doc);
    // A document of another class cannot take a series and is returned as the template made it. A
    // null doc also ends here, because the cast of null is null.
    if (!dicom)
        return doc;
    return dicom->LoadSeries(model, patient, study, series, dialog, true) ? dicom : nullptr;
}

// Adds up the series of every study, passing over null patients and studies as the loops of
// OpenAllDicomDirSeries do, so that the total equals the number of steps shown. Studies with 3, 2
// and 4 series give 9.
size_t CountSeries(const CDicomDir& model)
{
    size_t count = 0;
    for (const CDicomDirPatient* p : model.m_patients)
        if (p)
            for (const CDicomDirStudy* s : p->m_studies)
                if (s)
                    count += s->m_series.size();
    return count;
}

// A DICOMDIR chosen in File > Open: its browser (or, without one, all its series).
void OpenChosenDicomDir(const QString& path)
{
    theApp.ShowOpenDicomDirDialog(path, false);
}

}  // namespace

QWidget* VLMainWindow()
{
    CMainFrame* main = VLMainFrame();
    return main ? main->GetWindow() : nullptr;
}

void OpenDicomDirWithoutBrowser(const QString& path)
{
    // One read: the data set that proves the file a DICOMDIR also builds the model.
    CDicomDir model;
    bool valid = false;
    {
        MCWaitCursor wait;
        CDicomFile file;
        // The content kind is looked at only after a successful read.
        valid = file.ReadWholeFile(path) && file.m_nContentKind == kContentDicomDir;
        // path may be relative; it is made absolute first so that the model gets a full folder
        // name.
        if (valid) model.LoadFromDataset(FolderOfPath(QFileInfo(path).absoluteFilePath()), file);
    }
    if (!valid) {
        VLShowMessage(QStringLiteral("Invalid DICOMDIR file.      "), MCMessageIcon::Error);
        return;
    }
    OpenAllDicomDirSeries(model);
}

MCDocument* ActiveViewDocument()
{
    CMainFrame* main = VLMainFrame();
    // A hidden main window counts as having no active document, and callers here that use the
    // result as their answer then return null.
    if (!main || !main->isVisible())
        return nullptr;
    return main->ActiveViewDocument();
}

void OpenAllDicomDirSeries(const CDicomDir& model)
{
    const size_t count = CountSeries(model);
    MCDlgWaitForDICOMDIR dialog;
    // A window needs a QApplication. Under a plain QCoreApplication the series still open, but no
    // dialog window is created, hence the null test of GetWindow() in the loop.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        dialog.Create(VLMainWindow());
    // The progress bar counts in int, so the total and the position below are both capped at
    // INT32_MAX.
    dialog.m_progress1.SetRange32(0, int(std::min<size_t>(count, INT32_MAX)));
    dialog.m_progress1.SetPos(0);
    dialog.m_strText1 = QStringLiteral("Open Series");
    dialog.m_strText2 = QStringLiteral("Open Files");
    dialog.UpdateData(false);
    dialog.ShowWindow(true);
    size_t n = 0;
    // Pumping messages can close and delete a document opened earlier; the QPointer then turns
    // null instead of dangling.
    QPointer<MCDocument> last;
    for (size_t p = 0; p < model.m_patients.size(); ++p) {
        const CDicomDirPatient* patient = model.m_patients[p];
        for (size_t s = 0; patient && s < patient->m_studies.size(); ++s) {
            const CDicomDirStudy* study = patient->m_studies[s];
            for (size_t r = 0; study && r < study->m_series.size(); ++r) {
                // Tested before the series is counted. The goto leaves all three loops at once and
                // still passes the clean-up that closes the wait dialog.
                if (dialog.m_bCancelled)
                    goto done;
                // Counts attempts, including series that then fail to load: the third of seven
                // reads "Open Series 3 from 7" whatever became of the first two.
                ++n;
                dialog.m_progress1.SetPos(int(std::min<size_t>(n, INT32_MAX)));
                dialog.m_strText1 = QStringLiteral("Open Series %1 from %2").arg(n).arg(count);
                dialog.UpdateData(false);
                // Lets the new text be painted and a click on Cancel be handled before the load
                // starts.
                PumpMessages();
                if (MCDocument* doc = OpenSeriesInNewDocument(model, p, s, r, &dialog))
                    last = doc;
                // Opening a document can take the activation away; the wait dialog gets it back so
                // that Cancel stays at hand.
                if (QDialog* w = dialog.GetWindow())
                    w->activateWindow();
                PumpMessages();
            }
        }
    }
done:
    dialog.DestroyWindow();
    // While the wait dialog held the activation the frames could not become active:
    // the last series opened is the active document.
    CMainFrame* main = VLMainFrame();
    if (main) {
        main->activateWindow();
        // last is null when nothing opened or that document has been closed since; the active
        // sub-window then stays as it is.
        if (last && last->GetFrame() && main->MdiClient())
            main->MdiClient()->setActiveSubWindow(last->GetFrame());
    }
    // Lets the activation be handled before a caller asks for ActiveViewDocument().
    PumpMessages();
}

MCDocument* OpenDicomDirFolderAsDocument(const QString& folder)
{
    CDicomDir model;
    model.LoadFile(folder, QStringLiteral("DICOMDIR"));
    // Create() is not called on it, so no window appears; it just fills the dialog argument of the
    // loading call.
    MCDlgWaitForDICOMDIR unshown;
    return OpenSeriesInNewDocument(model, 0, 0, 0, &unshown);
}

// The counter runs on across studies and patients. With a first patient whose studies hold 2 and 3
// series, n = 3 passes series 0 and 1 of study 0 and series 2 of the count, and opens study 1,
// series 1.
MCDocument* OpenDicomDirSeriesByIndex(const CDicomDir& model, size_t n)
{
    MCDlgWaitForDICOMDIR unshown;
    size_t counter = 0;
    for (size_t p = 0; p < model.m_patients.size(); ++p) {
        const CDicomDirPatient* patient = model.m_patients[p];
        for (size_t s = 0; patient && s < patient->m_studies.size(); ++s) {
            const CDicomDirStudy* study = patient->m_studies[s];
            for (size_t r = 0; study && r < study->m_series.size(); ++r, ++counter)
                if (counter == n)
                    return OpenSeriesInNewDocument(model, p, s, r, &unshown);
        }
    }
    return nullptr;
}

MCDocument* CVarloDICOMApp::OpenDocumentFile(const QString& path)
{
    qCInfo(lcOpen) << "open document" << path;
    const QFileInfo info(path);
    // A folder named with a trailing separator is not taken for a folder.
    if (!path.endsWith('/') && info.isDir()) {
        CDicomDir model;
        model.ScanFolder(path, false, QString(), false);
        OpenAllDicomDirSeries(model);
        return ActiveViewDocument();
    }
    if (!NamesDicomDir(path))
        return m_pDocTemplate ? m_pDocTemplate->OpenDocumentFile(path, true) : nullptr;
    CDicomDir model;
    {
        MCWaitCursor wait;
        // The file name is passed as written, since its letter case may differ from "DICOMDIR".
        model.LoadFile(info.absolutePath(), GetFileNamePart(path));
    }
    OpenAllDicomDirSeries(model);
    // OpenAllDicomDirSeries makes the last series opened the active document, so this is normally
    // that one.
    return ActiveViewDocument();
}

// Cancel changes nothing. One chosen file is opened with a message on failure; several are opened
// in two passes, without a message from here for those that fail. Choosing a.jpg, DICOMDIR and
// b.jpg opens a.jpg, b.jpg and then the DICOMDIR.
void CVarloDICOMApp::OnFileOpen()
{
    // The dialog starts in the working folder; the process's current folder, which other
    // threads share, stays as it is.
    const QString folder = GetWorkingFolder();
    MCFileDialog dialog(true, QString(), QString(), MCFileDialog::kHideReadOnly | MCFileDialog::kAllowMultiSelect,
                        QString::fromLatin1(kOpenFileFilter), VLMainWindow());
    dialog.m_strInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return;
    const QStringList paths = dialog.GetPathNames();
    if (paths.size() == 1) {
        const QString& path = paths.front();
        SetWorkingFolder(FolderOfPath(path));
        if (NamesDicomDir(path))
            OpenChosenDicomDir(path);
        else if (!OpenDocumentFile(path))
            VLReportCouldNotOpen(path);
        return;
    }
    // Every picture and file first, then the DICOMDIRs.
    for (const QString& path : paths) {
        SetWorkingFolder(FolderOfPath(path));
        if (!NamesDicomDir(path))
            OpenDocumentFile(path);
    }
    // The working folder is set for each path again, so it ends as the folder of the last path in
    // the selection, whichever kind that is.
    for (const QString& path : paths) {
        SetWorkingFolder(FolderOfPath(path));
        if (NamesDicomDir(path))
            OpenChosenDicomDir(path);
    }
}

void VLRegisterOpenDocumentCommands(MCCommandMap& map)
{
    map.On(vlshell::kCmdFileOpen, [] { theApp.OnFileOpen(); });
    // Open File needs no document and no optional dialog, so it is enabled at every update.
    map.OnUpdate(vlshell::kCmdFileOpen, [](MCCmdUI& ui) { ui.Enable(true); });
    VLRegisterOpenMenuCommands(map);
}
