/*
 * Exports series to a disc or, without a writer, to an image file. Series come either from open
 * documents, written out file by file, or from folders of the local store; both ways fill a
 * staging folder and then share one final step that writes the DICOMDIR, produces the disc or
 * image and deletes the staging folder. The copying runs on the calling thread and pumps events
 * for progress and cancelling, so user actions can arrive in the middle of it. A shared hooks
 * object can replace folders and the file choice and can act on the staged files.
 */
#include "localdb/ui/cdrexport.h"

#include "app/base/appmessages.h"
#include "app/base/mdidocument.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "localdb/cdrburn.h"
#include "localdb/cdrstaging.h"
#include "localdb/ui/dlgquerylocalstore.h"
#include "app/base/shellcommands.h"
#include "media/ui/createdicomdir.h"
#include "media/ui/dlgseriespickers.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "app/base/filedialog.h"
#include "ui/pumpmessages.h"
#include "ui/waitcursor.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <vector>

namespace {

// The child frame around a document's view: the MDI window it lies in.
QWidget* ChildFrameOf(QWidget* view)
{
    // The search starts with the view itself and gives null for a null view or one outside an MDI
    // window.
    for (QWidget* w = view; w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w)) return w;
    return nullptr;
}

// Keeps the frames of the documents being staged open while the copy loop pumps events: a
// document closed there would be freed under the loop.
class MCFrameCloseGuard : public QObject {
public:
    explicit MCFrameCloseGuard(const std::vector<QPointer<CVarloDICOMDoc>>& documents)
    {
        // Documents already gone, or with a view outside an MDI frame, are passed over and get no
        // protection.
        for (const QPointer<CVarloDICOMDoc>& doc : documents)
            if (QWidget* frame = doc ? ChildFrameOf(doc->GetView()) : nullptr) {
                frame->installEventFilter(this);
                m_frames.push_back(frame);
            }
    }
    ~MCFrameCloseGuard() override
    {
        for (const QPointer<QObject>& frame : m_frames)
            if (frame)
                frame->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        // Ignoring the event tells the sender that the close was refused, and returning true keeps
        // the frame from handling it. Other events pass through, so the window still paints and
        // reacts.
        event->ignore();
        return true;
    }

private:
    std::vector<QPointer<QObject>> m_frames;
};

void ShowCdrError(MCCdrError error)
{
    const QString text = CdrErrorText(error);
    // An error without a text is deliberately silent, so callers can pass any result here without
    // sorting out such cases first.
    if (!text.isEmpty())
        VLShowMessage(text, CdrErrorIsInformation(error) ? MCMessageIcon::Information : MCMessageIcon::Error);
}

QString DesktopFolder()
{
    if (!VLCdrExportHooks().desktopFolder.isEmpty())
        return VLCdrExportHooks().desktopFolder;
    QString desktop;
    MCAppShell::GetDesktopFolder(desktop);
    // Many Linux accounts have no desktop folder until something puts a file there.
    if (!desktop.isEmpty() && !QFileInfo(desktop).isDir())
        QDir().mkdir(desktop);
    return desktop;
}

QString CompanionFolder()
{
    if (!VLCdrExportHooks().companionFolder.isEmpty())
        return VLCdrExportHooks().companionFolder;
    // Joined without a separator, so the program folder has to end in a slash.
    return AppShell().GetProgramFolder() + QStringLiteral("CDRFiles/");
}

QString ChooseImageFile(QWidget* owner, const QString& suggested)
{
    if (VLCdrExportHooks().chooseImageFile)
        return VLCdrExportHooks().chooseImageFile(owner, suggested);
    MCFileDialogSimple dialog(false, QStringLiteral("iso"), QFileInfo(suggested).fileName(),
                              MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                              QStringLiteral("CD image files (*.iso)|*.iso|All Files (*.*)|*.*||"), owner);
    // The suggested path is split: its file name fills the name field and its folder is where the
    // dialog starts. Cancelling returns an empty string, which FinishCdr takes as a wish to write
    // nothing.
    dialog.m_strInitialDir = QFileInfo(suggested).absolutePath();
    dialog.m_strTitle = QStringLiteral("Save CD image");
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : QString();
}

// The DICOMDIR over the staged copies, then the disc (a writer present) or an image file;
// the staging folder goes in every case.
void FinishCdr(QWidget* owner, const QString& staging, const QString& dicomDirFolder)
{
    const MCCdrExportHooks& hooks = VLCdrExportHooks();
    // Runs before the DICOMDIR is made, because that directory repeats data from the files and
    // would otherwise describe them as they were before the change.
    if (hooks.anonymize)
        hooks.anonymize(owner, staging + QLatin1Char('/'));
    int written;
    {
        // The inner block ends the wait cursor before a message can appear below.
        MCWaitCursor wait;
        written = CreateDicomDirInFolder(dicomDirFolder, false, true, false);
    }
    // Only 1 counts as success. The value -2 is reported as no DICOM file found, and every other
    // value as a DICOMDIR that could not be written.
    if (written != 1) {
        DeleteFolderTree(staging);
        ShowCdrError(written == -2 ? MCCdrError::NoDicomFile : MCCdrError::CannotWriteDicomDir);
        return;
    }
    if (!QFileInfo(staging).isDir()) {
        ShowCdrError(MCCdrError::CannotFindSourceFolder);
        DeleteFolderTree(staging);
        return;
    }
    // Called when the folder is complete, the last moment to look at it before it is written and
    // deleted.
    if (hooks.staged)
        hooks.staged(staging);
    QString error;
    const std::vector<MCCdrWriter>& writers = CdrWriters();
    if (!writers.empty()) {
        MCWaitCursor wait;
        // The first writer in the list is used without asking, even when there are several.
        if (!BurnCdrFolder(staging, writers.front().device, &error, PumpMessages))
            VLShowMessage(QStringLiteral("The disc could not be written    \n") + error, MCMessageIcon::Error);
    } else {
        // The suggested image lies beside the staging folder, not in it: for a staging folder
        // "/d/X" it is "/d/X.iso", so deleting that folder leaves the image alone.
        const QString image = ChooseImageFile(owner, staging + QStringLiteral(".iso"));
        if (!image.isEmpty()) {
            MCWaitCursor wait;
            if (!WriteCdrImage(staging, image, &error, PumpMessages))
                VLShowMessage(QStringLiteral("The CD image could not be written    \n") + error, MCMessageIcon::Error);
        }
    }
    DeleteFolderTree(staging);
}

}  // namespace

MCCdrExportHooks& VLCdrExportHooks()
{
    // Created at the first call and kept until the program ends. Every caller gets the same
    // object, so a change made through the reference lasts for later exports.
    static MCCdrExportHooks hooks;
    return hooks;
}

// The index n counts from 0 while file names count from 1, so n = 0 is saved under CdrFileName(1).
// The folder is joined directly and must end in a slash. False means the file could not be built
// or saved.
bool SaveNumberedFile(CVarloDICOMDoc& document, const QString& folder, uint32_t n)
{
    std::unique_ptr<CDicomFile> file(document.BuildDicomFile(n, false));
    if (!file)
        return false;
    const QString path = folder + CdrFileName(n + 1);
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) {
        // Makes an old read-only file writable first, since some platforms refuse to remove a
        // read-only file.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QFile::remove(path);
    }
    if (!file->SaveAs(path))
        return false;
    // The staged copy is still handed to the anonymize hook and deleted later, so the owner must
    // be able to write to it.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return true;
}

void VLSendToDicomCdr(QWidget* frame)
{
    MCDlgImportSeries picker(frame);
    if (picker.DoModal() != IDOK)
        return;
    std::vector<QPointer<CVarloDICOMDoc>> documents;
    for (int row : picker.m_selection) {
        auto* doc = qobject_cast<CVarloDICOMDoc*>(picker.GetRowDocument(row));
        // Documents without a view are left out, and when nothing remains the user is told so
        // before any folder is created.
        if (doc && doc->GetView())
            documents.emplace_back(doc);
    }
    if (documents.empty()) {
        ShowCdrError(MCCdrError::NothingToDo);
        return;
    }
    QString staging;
    MCCdrError begun;
    {
        MCWaitCursor wait;
        begun = BeginCdrStaging(DesktopFolder(), CompanionFolder(), true, int(documents.size()), staging);
    }
    if (begun != MCCdrError::None) {
        ShowCdrError(begun);
        return;
    }

    // Must exist before the first PumpMessages call below, since that is when a close request can
    // arrive. It lasts to the end of the function, so the frames also stay open during the final
    // step.
    MCFrameCloseGuard guard(documents);
    MCDlgWaitForDICOMDIR progress;
    progress.Create(frame);
    progress.SetWindowText(QStringLiteral("Copy Files"));
    progress.m_strText1 = QStringLiteral("Copy Series");
    progress.m_strText2 = QStringLiteral("Copy Files");
    const int count = int(documents.size());
    // This range takes a short, so the count is capped at 32767 to keep the cast from turning
    // negative.
    progress.m_progress1.SetRange(0, short(std::min(count, 32767)));
    progress.m_progress1.SetPos(0);
    progress.ShowWindow();
    for (int k = 1; k <= count && !progress.m_bCancelled; ++k) {
        progress.m_progress1.SetPos(k);
        progress.m_strText1 = QStringLiteral("Copy Series %1 from %2").arg(k).arg(count);
        progress.m_progress2.SetPos(0);
        progress.UpdateData(false);
        PumpMessages();
        CVarloDICOMDoc* doc = documents[size_t(k - 1)];
        // A skipped document keeps its number, so the following series folders do not move up.
        if (!doc)
            continue;
        const uint32_t files = uint32_t(doc->m_ImageSet.m_FileHeaders.size());
        progress.m_progress2.SetRange32(0, int(std::min<uint32_t>(files, INT32_MAX)));
        const QString folder = CdrSeriesFolder(staging, k);
        for (uint32_t m = 0; m < files && !progress.m_bCancelled; ++m) {
            progress.m_progress2.SetPos(int(m + 1));
            progress.m_strText2 = QStringLiteral("Copy File %1 from %2 Files").arg(m + 1).arg(files);
            progress.UpdateData(false);
            if (QDialog* window = progress.GetWindow())
                window->raise();
            // Lets a click on Cancel arrive, which is why the flag is tested again before the file
            // is written.
            PumpMessages();
            // A file that cannot be written is passed over; the disc holds the others.
            if (doc && !progress.m_bCancelled)
                SaveNumberedFile(*doc, folder, m);
        }
    }
    const bool cancelled = progress.m_bCancelled != 0;
    // The progress window goes first, because the final step may open a file dialog or messages of
    // its own.
    if (progress.HasWindow())
        progress.DestroyWindow();
    if (cancelled) {
        DeleteFolderTree(staging);
        return;
    }
    // Here the DICOMDIR goes to the top of the staging folder, whereas the export from the store
    // puts it in the data folder.
    FinishCdr(frame, staging, staging);
}

void VLCreateCD(QWidget* frame, QWidget* owner, const QString& storeFolder, const QStringList& seriesFolders)
{
    QString staging;
    MCDlgWaitCancel progress;
    int cancelled = 0;
    // The dialog keeps a pointer to this local variable, so its window must be destroyed before
    // the function returns.
    progress.m_pCancelFlag = &cancelled;
    progress.m_strMessage = QStringLiteral("Copy Files");
    progress.Create(owner ? owner : frame);
    const MCCdrError staged = StageStoreSeriesForCdr(DesktopFolder(), CompanionFolder(), storeFolder, seriesFolders,
                                                     staging, [&](qint64 done, qint64 total) {
                                                         // Byte counts are 64-bit but the bar takes an int,
                                                         // so both are capped at INT32_MAX; beyond 2 GiB the
                                                         // bar is full early while copying goes on.
                                                         progress.m_progress.SetRange32(0, int(std::min<qint64>(total, INT32_MAX)));
                                                         progress.m_progress.SetPos(int(std::min<qint64>(done, INT32_MAX)));
                                                         PumpMessages();
                                                         // Read after the events are pumped, so a click on
                                                         // Cancel stops the copying at this very call; false
                                                         // asks the staging to stop.
                                                         return cancelled == 0;
                                                     });
    if (progress.HasWindow())
        progress.DestroyWindow();
    if (staged != MCCdrError::None) {
        ShowCdrError(staged);
        return;
    }
    FinishCdr(owner ? owner : frame, staging, CdrDataFolder(staging));
}

void VLRegisterCdrExport(QWidget* frame, MCCommandMap& map)
{
    // Enabled with or without a writer: without one the disc becomes an image file.
    map.On(vlshell::kCmdSendToDicomCdr, [frame] { VLSendToDicomCdr(frame); });
    // The callback below is static and can outlive the frame, so it holds a guarded pointer and
    // does nothing once the frame is gone. The menu command above captures the plain pointer, so
    // its map must not be used after the frame's end. Registering a second frame replaces the
    // callback of the first.
    QPointer<QWidget> self(frame);
    MCDlgQueryLocalStore::s_fnCreateCD = [self](QWidget* owner, const QString& store, const QStringList& folders) {
        if (self)
            VLCreateCD(self, owner, store, folders);
    };
}
