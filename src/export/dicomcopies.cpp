/*
 * Copies or merges the document's DICOM files, hands one to the mail program and binds these
 * actions to the document's commands. Dialogs, questions and most errors of the copy commands go
 * through the MCDicomCopyHost that DicomCopyHost returns, which can be replaced. CopyFilesToFolder
 * does the copying for both folder commands and collects the outcome in an MCCopyRun, from which
 * ReportRun makes a single message. Saving in a new folder and merging then replace the document
 * by what was written, so both first check that the new files read back.
 */
#include "export/dicomcopies.h"

#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "export/currentfolder.h"
#include "export/privatefolder.h"
#include "export/savedialog.h"
#include "media/dicomdir.h"
#include "media/filenames.h"
#include "media/ui/createdicomdir.h"
#include "ui/dialogids.h"
#include "ui/dlgquestion.h"
#include "ui/dlgwait.h"
#include "app/base/filedialog.h"
#include "ui/uishell.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>   // before dlgwait's guarded pointers are used
#include <QPushButton>
#include <QStandardPaths>
#include <memory>

// ---- host ---------------------------------------------------------------------------------------

QString MCDicomCopyHost::ChooseFolder()
{
    QFileDialog dialog(UiShell().MainWindow(), QStringLiteral("Select folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

QString MCDicomCopyHost::ChooseMergePath(const QString& initialPath, bool withCompression, int& quality)
{
    // Without a slash lastIndexOf gives -1, so the folder is empty and the whole text is the name;
    // "/a/b.dcm" splits into "/a/" and "b.dcm".
    const QString folder = initialPath.left(initialPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = initialPath.mid(folder.size());
    const QString filter = QStringLiteral("All Files (*.*)|*.*||");
    std::unique_ptr<MCFileDialogBase> dialog;
    if (withCompression) {
        auto* save = new MCSaveDialog(QString(), name, MCFileDialogBase::kOverwritePrompt, filter,
                                      UiShell().MainWindow());
        save->m_bCompressionAlways = 1;
        save->m_nCompression = quality;
        dialog.reset(save);
    } else {
        dialog = std::make_unique<MCFileDialogSimple>(false, QString(), name, MCFileDialogBase::kOverwritePrompt,
                                                      filter, UiShell().MainWindow());
    }
    dialog->m_strInitialDir = folder;
    // Cancel returns before quality is touched, so the caller's value changes just after an
    // accepted dialog.
    if (dialog->DoModal() != IDOK)
        return QString();
    // Succeeds for the dialog with the compression control; for the simple one the cast gives null
    // and quality stays.
    if (auto* save = dynamic_cast<MCSaveDialog*>(dialog.get()))
        quality = save->m_nCompression;
    return dialog->GetPathName();
}

MCDicomCopyHost::Overwrite MCDicomCopyHost::AskOverwrite(const QString& text) { return AskOverwriteQuestion(text); }

void MCDicomCopyHost::ShowError(const QString& text) { VLShowMessage(text, MCMessageIcon::Error); }

// Lets waiting user input and repaints through, which means other commands can run in the middle
// of a copy; CopyLoopGuard exists for that.
void MCDicomCopyHost::Pump() { QCoreApplication::processEvents(); }

namespace {

// Not owned: whoever sets a host has to keep it alive until it is replaced or set back to null,
// which brings back the default host.
MCDicomCopyHost* g_host = nullptr;

const QString kOccured = QStringLiteral("An error has occurred    ");

// The document stays open while its copy loop pumps events.
class CopyLoopGuard {
public:
    // Counts instead of setting a flag, so the end of an inner loop does not release a document
    // that an outer loop still uses.
    explicit CopyLoopGuard(CVarloDICOMDoc& doc) : m_doc(doc) { ++m_doc.m_nCopyLoops; }
    ~CopyLoopGuard() { --m_doc.m_nCopyLoops; }
    CopyLoopGuard(const CopyLoopGuard&) = delete;
    CopyLoopGuard& operator=(const CopyLoopGuard&) = delete;

private:
    CVarloDICOMDoc& m_doc;
};

// Parses the file again from disk, so a copy counts as written when it can be read, not just
// because the save call reported success.
bool ReadsBack(const QString& path)
{
    CDicomHeader check;
    return check.ReadWholeFile(path);
}

// Keeps the message box to a bearable height: of 23 names the first 20 are listed, followed by
// "... (3 more)".
QString FailureList(const QStringList& names, int most = 20)
{
    QStringList shown = names.mid(0, most);
    if (names.size() > most)
        shown << QStringLiteral("... (%1 more)").arg(names.size() - most);
    return shown.join(QLatin1Char('\n'));
}

// One message for a run's failures; nothing when there were none.
void ReportRun(const MCCopyRun& run, MCDicomCopyHost& host, const QString& folder, bool reopened)
{
    // With reopened set, skipped files and the remark about the unchanged document are left out.
    // SendToFolder passes true as well: it does not touch the document, and its skipped files were
    // the user's own choice.
    QStringList parts;
    if (!run.failed.isEmpty())
        parts << QStringLiteral("These files could not be written:\n") + FailureList(run.failed);
    if (!reopened && !run.skipped.isEmpty())
        parts << QStringLiteral("These files were not overwritten:\n") + FailureList(run.skipped);
    if (run.dicomDirFailed)
        parts << QStringLiteral("The DICOMDIR could not be written in %1").arg(folder);
    if (parts.isEmpty())
        return;
    if (!reopened && (!run.failed.isEmpty() || !run.skipped.isEmpty()))
        parts << QStringLiteral("The document was left as it was.");
    host.ShowError(parts.join(QStringLiteral("\n\n")));
}

QString ChosenFolder(MCDicomCopyHost& host)
{
    const QString chosen = host.ChooseFolder();
    // An empty string must stay empty, because callers take it for Cancel; anything else has to
    // end in a separator, since file names are appended directly.
    return chosen.isEmpty() ? QString() : AppendBackslash(chosen);
}

bool HasSeriesOfFiles(CVarloDICOMDoc* d) { return d->m_ImageSet.m_bSeries && d->m_ImageSet.m_nFileCount > 1; }

}  // namespace

MCDicomCopyHost& DicomCopyHost()
{
    static MCDicomCopyHost fallback;
    return g_host ? *g_host : fallback;
}

void SetDicomCopyHost(MCDicomCopyHost* host) { g_host = host; }

// ---- helpers ------------------------------------------------------------------------------------

std::vector<uint32_t> FilesInDisplayOrder(const MCImageSet& set)
{
    // Lists each file once, at the place of its first frame: frames from files 2, 2, 0, 1 give 2,
    // 0, 1. Entries with an index outside the headers are passed over, and files without a frame
    // are left out unless the frame order is empty, when all are taken as stored.
    const size_t files = set.m_FileHeaders.size();
    std::vector<uint32_t> order;
    std::vector<char> seen(files, 0);
    for (const MCFrameOrderEntry& e : set.m_FrameOrder) {
        if (e.nFileIndex < 0 || size_t(e.nFileIndex) >= files || seen[size_t(e.nFileIndex)])
            continue;
        seen[size_t(e.nFileIndex)] = 1;
        order.push_back(uint32_t(e.nFileIndex));
    }
    if (set.m_FrameOrder.empty())
        for (size_t f = 0; f < files; ++f) order.push_back(uint32_t(f));
    return order;
}

// Derives the name of a copy from the source's own file name, or FILE0001 for file 0 when there is
// none. The callback tells which names this run has used, so the caller has to add each result to
// the set before asking for the next.
QString CopyFileName(const MCImageSet& set, uint32_t f, const QSet<QString>& used)
{
    const CDicomFile* source = f < set.m_FileHeaders.size() ? set.m_FileHeaders[f] : nullptr;
    QString path = source ? source->GetFilePath() : QString();
    // Paths with backslashes are brought to one form first, so that the last part is found in
    // both.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return FileIdComponentFor(name.isEmpty() ? QString::asprintf("FILE%04u", f + 1) : name, QString(),
                              [&used](const QString& n) { return used.contains(n); });
}

bool IsInsideFolder(const QString& folder, const QString& store)
{
    // canonicalFilePath resolves links and gives an empty string for a path that does not exist,
    // which then counts as not inside.
    const QString a = QFileInfo(folder).canonicalFilePath();
    const QString b = QFileInfo(store).canonicalFilePath();
    if (a.isEmpty() || b.isEmpty())
        return false;
    // The slash added to the store keeps siblings apart: "/db/store2" begins with "/db/store" but
    // not with "/db/store/".
    return a == b || a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

// ---- copies -------------------------------------------------------------------------------------

MCCopyRun CopyFilesToFolder(CVarloDICOMDoc& doc, const QString& folder, const std::vector<uint32_t>& files,
                            MCDicomCopyHost& host)
{
    // Writes the files in the given order, then the DICOMDIR. A failed or skipped file does not
    // stop the run; its name goes into the result for the caller to judge. The folder must end in
    // a separator.
    MCCopyRun run;
    const CopyLoopGuard guard(doc);
    // Restores the previous current folder on leaving, after the change made on the next line.
    const MCKeepCurrentFolder keep;
    SetCurrentFolderPath(folder);
    const int total = int(files.size());
    MCDlgWaitProgress progress;
    progress.Create(UiShell().MainWindow());
    progress.SetWindowText(QStringLiteral("Copy files to folder"));
    progress.m_progress.SetRange32(0, total);
    bool yesToAll = false;
    bool noToAll = false;
    QSet<QString> used;
    for (int k = 0; k < total; ++k) {
        // Keeps the progress window and the rest of the program responsive between files; one file
        // is written without interruption.
        host.Pump();
        const uint32_t f = files[size_t(k)];
        const QString name = CopyFileName(doc.m_ImageSet, f, used);
        // Entered even if the file is skipped or fails later, so no other file of this run takes
        // the same name.
        used.insert(name);
        const QString target = folder + name;
        const QFileInfo existing(target);
        // exists() follows links and is false for one whose target is gone; the isSymLink test
        // makes such a link count as an existing file too. After "Yes to all" the check is not
        // needed any more.
        if (!yesToAll && (existing.exists() || existing.isSymLink())) {
            if (noToAll) {
                run.skipped << name;
                continue;
            }
            const MCDicomCopyHost::Overwrite answer = host.AskOverwrite(QStringLiteral("Overwrite existing file\n%1?\n").arg(name));
            if (answer == MCDicomCopyHost::Overwrite::YesToAll) yesToAll = true;
            if (answer == MCDicomCopyHost::Overwrite::NoToAll) noToAll = true;
            // A plain Yes or "Yes to all" falls through to the copy; both forms of No record the
            // file as skipped, the second also for later conflicts.
            if (answer == MCDicomCopyHost::Overwrite::No || answer == MCDicomCopyHost::Overwrite::NoToAll) {
                run.skipped << name;
                continue;
            }
        }
        progress.m_strMessage = QString::asprintf("Copy file %d from %d...", k + 1, total);
        progress.UpdateData(false);
        progress.m_progress.SetPos(k + 1);
        // The file is built anew from the document, so this is not a byte copy of the source. A
        // null result is listed as failed, like a save that does not read back.
        std::unique_ptr<CDicomFile> built(doc.BuildDicomFile(f, false));
        if (built && built->SaveAs(target) && ReadsBack(target))
            run.written << target;
        else
            run.failed << name;
    }
    progress.m_strMessage = QStringLiteral("Create DICOMDIR...");
    progress.UpdateData(false);
    // Done even after failures, so the folder gets a DICOMDIR for what it holds; a result other
    // than 1 is reported separately and does not make the copies count as failed.
    run.dicomDirFailed = CreateDicomDirInFolder(folder, false, false, false) != 1;
    // Events were handled during the run, so the window is checked before it is destroyed.
    if (progress.HasWindow())
        progress.DestroyWindow();
    return run;
}

void SendToFolder(CVarloDICOMDoc& doc)
{
    MCDicomCopyHost& host = DicomCopyHost();
    const QString folder = ChosenFolder(host);
    if (folder.isEmpty())
        return;
    // Sends every file in stored order, including those that no frame refers to;
    // SaveSeriesInNewFolder uses the display order instead.
    std::vector<uint32_t> files;
    for (uint32_t f = 0; f < doc.m_ImageSet.m_FileHeaders.size(); ++f) files.push_back(f);
    const MCCopyRun run = CopyFilesToFolder(doc, folder, files, host);
    ReportRun(run, host, folder, true);
}

// Copies the series and reopens the document from the copies. Cancel, a refused folder or an
// incomplete run returns false with the document still loaded; after ResetContents there is no way
// back, and a failed load closes it.
bool SaveSeriesInNewFolder(CVarloDICOMDoc& doc)
{
    MCDicomCopyHost& host = DicomCopyHost();
    const QString folder = ChosenFolder(host);
    if (folder.isEmpty())
        return false;
    // Links resolved on both sides: the store reached through a link or by another spelling is refused too.
    if (IsInsideFolder(folder, AppShell().GetLocalStoreFolder())) {
        host.ShowError(QStringLiteral("Saving in Local Store DB folder is not allowed    "));
        return false;
    }
    const MCCopyRun run = CopyFilesToFolder(doc, folder, FilesInDisplayOrder(doc.m_ImageSet), host);
    // The document keeps its edits unless every file is on disk and reads back.
    if (!run.failed.isEmpty() || !run.skipped.isEmpty() || run.written.isEmpty()) {
        ReportRun(run, host, folder, false);
        return false;
    }
    ReportRun(run, host, folder, true);
    // The series is loaded again from the paths just written, in the order they were written,
    // without going through the new DICOMDIR.
    CFileNames names;
    for (const QString& path : run.written) names.AddUnique(path);
    CDicomDir model;
    model.AddFiles(names, QString());
    doc.ResetContents();
    const int loaded = doc.LoadSeries(model, 0, 0, 0, nullptr, true);
    if (loaded == 1 && doc.GetCurrentImage()) {
        // The images now come from the chosen folder, so the mark of the local store no longer
        // applies.
        doc.m_bFromLocalStore = false;
        return true;
    }
    host.ShowError(kOccured);
    // A load that ended with no frame has closed the document itself.
    if (loaded == 1 || doc.m_ImageSet.m_nFrameCount != 0)
        doc.OnCloseDocument();
    return false;
}

// Writes all files of the series as one DICOM file and opens that in the same document. Until the
// file reads back, the loaded images are kept; after that the document takes the new path and
// loads it.
bool MergeToSingleDicomFile(CVarloDICOMDoc& doc)
{
    MCDicomCopyHost& host = DicomCopyHost();
    MCImageSet& set = doc.m_ImageSet;
    CDicomFile* display = set.m_pCommonHeaderCopy;
    if (!set.m_bSeries || !display || !set.m_pCommonHeader) {
        host.ShowError(QStringLiteral("File(s) could not be written    "));
        return false;
    }
    // Decides whether the dialog offers a quality; a large dataset is treated as not lossy
    // whatever its compression.
    const bool lossy = !set.m_bLargeDataset && (display->IsJPEGLossy() || display->IsJPEG2000Lossy());
    int quality = display->m_nCompressionQuality;
    const QString path = host.ChooseMergePath(doc.GetPathName(), lossy, quality);
    if (path.isEmpty())
        return false;
    if (lossy) {
        // Clamped to 1 to 100, so 0 becomes 1 and 150 becomes 100. The value goes to the display
        // copy, the common header and each file header, so that they agree whichever one the save
        // reads.
        const uint16_t q = uint16_t(std::clamp(quality, 1, 100));
        display->m_nCompressionQuality = q;
        set.m_pCommonHeader->m_nCompressionQuality = q;
        for (CDicomFile* h : set.m_FileHeaders)
            if (h) h->m_nCompressionQuality = q;
    }
    // The merged file replaces its target only when complete; the document keeps its files
    // and edits unless it was written and reads back.
    if (!set.SaveDicomFile(path) || !ReadsBack(path)) {
        host.ShowError(QStringLiteral("The series could not be written to\n%1\nThe document was left as it was.").arg(path));
        return false;
    }
    // Name, title and recent list are set after the new file proved readable, so a failed merge
    // leaves them alone.
    doc.SetPathName(path);
    doc.SetTitle(QFileInfo(path).fileName());
    AppShell().RecentFiles().Add(path);
    doc.ResetContents();
    if (doc.OnOpenDocument(path) && doc.GetCurrentImage())
        return true;
    host.ShowError(kOccured);
    // The old contents were reset above and the new ones did not load, so nothing is left to show.
    doc.OnCloseDocument();
    return false;
}

// ---- e-mail -------------------------------------------------------------------------------------

QString AttachToEmail(CVarloDICOMDoc& doc)
{
    // Stores the document as a file in a private folder and starts xdg-email with it. The returned
    // path says the mail program was asked to start, not that a message was sent; an empty string
    // means it did not get that far.
    const QString folder = MakePrivateFolder(QStringLiteral("vlviewer-mail"), false);
    const QString mailer = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (folder.isEmpty() || mailer.isEmpty()) {
        VLShowMessage(QStringLiteral("Unable to load mail system support."), MCMessageIcon::Error);
        return QString();
    }
    // Uses the title, or the last part of the path when the title is empty: "/a/b.dcm" gives
    // "b.dcm".
    const QString path = folder + SafeNameComponent(doc.GetTitle().isEmpty() ? doc.GetPathName().section(QLatin1Char('/'), -1)
                                                                             : doc.GetTitle());
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The attachment exists (empty for a picture of a type not stored) before the document writes it.
    {
        // The inner block closes the file before the document writes to the same path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            VLShowMessage(QStringLiteral("Send Mail failed to send message."), MCMessageIcon::Error);
            return QString();
        }
        file.setPermissions(owner);
    }
    // Set just around this one save, so that later saves of the document run as usual.
    doc.m_bMailStore = true;
    doc.OnSaveDocument(path);
    doc.m_bMailStore = false;
    // The store may have replaced the file by a rename.
    QFile::setPermissions(path, owner);
    // An argument list: neither the title nor the path ever passes through a shell. xdg-email
    // may run as long as the mail program it starts; its verdict arrives later. It has no parent
    // and is deleted only once it ended: a mail program still open when this program ends stays.
    auto* process = new QProcess;
    process->setProgram(mailer);
    process->setArguments({QStringLiteral("--attach"), path});
    // Output goes to the null device, so nothing piles up in the process object while a mail
    // program runs for hours.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Using the process itself as context ends the connection when it is deleted. A crash carries
    // no meaningful exit code, so it is passed on as -1, which MailFailureText has its own words
    // for.
    QObject::connect(process, &QProcess::finished, process, [process](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            VLShowMessage(MailFailureText(status == QProcess::NormalExit ? code : -1), MCMessageIcon::Error);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        // A process that fails to start does not emit finished, so it is reported and deleted
        // here. After a crash finished does follow, and handling it here too would show two
        // messages.
        if (error != QProcess::FailedToStart) return;
        VLShowMessage(QStringLiteral("Send Mail failed to send message."), MCMessageIcon::Error);
        process->deleteLater();
    });
    process->start();
    return path;
}

QString MailFailureText(int exitCode)
{
    QString why;
    // Codes 3 to 5 get their own wording; others, such as 1 or 2, are shown by number.
    switch (exitCode) {
    case -1: why = QStringLiteral("xdg-email stopped unexpectedly"); break;
    case 3: why = QStringLiteral("no mail program is set up on this computer"); break;
    case 4: why = QStringLiteral("the mail program did not take it"); break;
    case 5: why = QStringLiteral("the mail program may not be started"); break;
    default: why = QStringLiteral("xdg-email ended with code %1").arg(exitCode); break;
    }
    return QStringLiteral("The file could not be attached to an e-mail: %1.    ").arg(why);
}

// ---- commands -----------------------------------------------------------------------------------

void BuildDicomCopyCommands(CVarloDICOMDoc& doc)
{
    // The handlers keep this plain pointer, so the command map must not be used after the document
    // is gone.
    CVarloDICOMDoc* d = &doc;
    MCCommandMap& map = doc.Commands();
    map.On(vlshell::kCmdSendToFolder, [d] { SendToFolder(*d); });
    // The update handlers decide when a command is enabled. Sending needs a current image and
    // either DICOM data or a series, so a single DICOM file qualifies, while the next two commands
    // need a series of more than one file.
    map.OnUpdate(vlshell::kCmdSendToFolder, [d](MCCmdUI& ui) {
        ui.Enable(d->GetCurrentImage() && (d->m_ImageSet.m_bDicom || d->m_ImageSet.m_bSeries));
    });
    map.On(vlshell::kCmdSaveSeriesInNewFolder, [d] { SaveSeriesInNewFolder(*d); });
    map.OnUpdate(vlshell::kCmdSaveSeriesInNewFolder, [d](MCCmdUI& ui) { ui.Enable(HasSeriesOfFiles(d)); });
    map.On(vlshell::kCmdMergeToSingleDicomFile, [d] { MergeToSingleDicomFile(*d); });
    map.OnUpdate(vlshell::kCmdMergeToSingleDicomFile, [d](MCCmdUI& ui) { ui.Enable(HasSeriesOfFiles(d)); });
    map.On(vlshell::kCmdSendMail, [d] { AttachToEmail(*d); });
    // Mailing writes the document into one attachment, and large datasets are excluded from it.
    map.OnUpdate(vlshell::kCmdSendMail,
                 [d](MCCmdUI& ui) { ui.Enable(!d->m_ImageSet.m_bLargeDataset && d->GetCurrentImage()); });
}
