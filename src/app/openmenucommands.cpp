/*
 * Carries out the File > Open commands that start from a DICOMDIR, a CD, a folder or a download
 * instead of a plain file. A handler gets its path from a file dialog, a drive or a
 * VLShellDialogs() hook, and then either gives it to a dialog or reads a CDicomDir model for
 * OpenAllDicomDirSeries. Handlers that cannot work without a hook return silently when it is
 * unset, the same condition that disables their menu entry. The working folder in theApp is
 * shared: the DICOMDIR choosers start there and move it to the chosen file's folder.
 */
#include "app/openmenucommands.h"

#include "app/base/appmessages.h"
#include "app/base/cddrives.h"
#include "app/commandline.h"
#include "app/base/commandregistry.h"
#include "app/mainframe.h"
#include "app/opendocuments.h"
#include "app/base/shelldialogs.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "media/dicomdir.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/pumpmessages.h"
#include "ui/waitcursor.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

const char* const kDicomDirFilter = "DICOMDIR Files |DICOMDIR||";
namespace {

Q_LOGGING_CATEGORY(lcOpenMenu, "vl.app.openmenu")

// Deeper than any real medium; a folder loop that escaped the link check still ends here.
constexpr int kMaxSearchDepth = 32;

const QString kInvalidDicomDir = QStringLiteral("Invalid DICOMDIR file      ");

// The DICOMDIR file dialog of the Open commands, starting in the working folder: the chosen
// path, or empty on Cancel.
QString ChooseDicomDirFile()
{
    MCFileDialogSimple dialog(true, QString(), QString(), MCFileDialog::kHideReadOnly | MCFileDialog::kAllowMultiSelect,
                        QString::fromLatin1(kDicomDirFilter), VLMainWindow());
    dialog.m_strInitialDir = theApp.GetWorkingFolder();
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : QString();
}

// The dialog, the repaint of the main window, the working folder: the chosen path or empty.
QString ChooseDicomDirAndRemember()
{
    const QString path = ChooseDicomDirFile();
    // On Cancel the working folder stays as it was.
    if (path.isEmpty())
        return path;
    PumpMessages();
    theApp.SetWorkingFolder(FolderOfPath(path));
    return path;
}

// The folder browser of Search Folder For Series: file-system folders only.
QString BrowseForFolder(QWidget* owner, const QString& title, const QString& start)
{
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // With no start folder the dialog keeps Qt's own default.
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

// Adds the closing slash only when it is absent: "/data/ct" becomes "/data/ct/" and "/data/ct/"
// stays. An empty string would become "/", the root, so callers whose folder may be empty test
// that first.
QString SlashEnded(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

// Depth 0 is the start folder, and folders down to 32 levels below it are still listed. A DICOMDIR
// ends the listing of its own folder either way; when no document is active afterwards the result
// is false, and the caller one level up goes on with its next sub-folder.
bool SearchForDicomDir(const QString& folder, bool recurse, int depth)
{
    // DirsLast makes a DICOMDIR in this folder win over one deeper down. NoDotAndDotDot keeps the
    // search from calling itself on the same folder or its parent.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                   QDir::Name | QDir::DirsLast);
    for (const QFileInfo& entry : entries) {
        // Tested before the name, so a folder that is itself called DICOMDIR is searched and not
        // read as a file.
        if (entry.isDir()) {
            // A linked folder may lead back to one above it, which would make the search go round
            // in circles.
            if (!recurse || entry.isSymLink() || depth >= kMaxSearchDepth)
                continue;
            if (SearchForDicomDir(entry.absoluteFilePath(), recurse, depth + 1))
                return true;
        } else if (NamesDicomDir(entry.fileName())) {
            qCInfo(lcOpenMenu) << "DICOMDIR found" << entry.absoluteFilePath();
            CDicomDir model;
            {
                MCWaitCursor wait;
                model.LoadFile(SlashEnded(entry.absolutePath()), entry.fileName());
            }
            OpenAllDicomDirSeries(model);
            return ActiveViewDocument() != nullptr;
        }
    }
    return false;
}

}  // namespace

bool FindAndOpenDicomDir(const QString& folder, bool recurse)
{
    // Just these two exact spellings are refused. Another relative name is resolved against the
    // current folder by absoluteFilePath() below.
    if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String(".."))
        return false;
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    return SearchForDicomDir(info.absoluteFilePath(), recurse, 0);
}

void CVarloDICOMApp::OnOpenDicomdir()
{
    const QString path = ChooseDicomDirAndRemember();
    if (!path.isEmpty())
        ShowOpenDicomDirDialog(path, false);
}

// Differs from OnOpenDicomdir solely in the flag given to ShowOpenDicomDirDialog.
void CVarloDICOMApp::OnOpenManySeries()
{
    const QString path = ChooseDicomDirAndRemember();
    if (!path.isEmpty())
        ShowOpenDicomDirDialog(path, true);
}

// Opens every series at once, without the DICOMDIR browser. The working folder moves to the chosen
// file's folder even when the file is then turned down.
void CVarloDICOMApp::OnQuickOpenDicomdir()
{
    const QString path = ChooseDicomDirFile();
    if (path.isEmpty())
        return;
    const QString folder = FolderOfPath(path);
    const QString name = GetFileNamePart(path);
    SetWorkingFolder(folder);
    // Another file name can still come back from the dialog; it is dropped without a message.
    if (!NamesDicomDir(name))
        return;
    CDicomDir model;
    {
        MCWaitCursor wait;
        model.LoadFile(folder, name);
    }
    // Validity is judged by the model: without a patient there is nothing to open, so the message
    // comes before any wait dialog appears.
    if (model.m_patients.empty()) {
        VLShowMessage(kInvalidDicomDir, MCMessageIcon::Error);
        return;
    }
    OpenAllDicomDirSeries(model);
}

void CVarloDICOMApp::OnOpenLargeDataset()
{
    const auto& open = VLShellDialogs().openLargeDataset;
    if (!open)
        return;
    const QString path = ChooseDicomDirAndRemember();
    if (path.isEmpty())
        return;
    // The file read for the check is the one handed to the dialog, so the data set is not read
    // twice. It is a local and lives only until open returns.
    CDicomFile file;
    bool valid = false;
    {
        MCWaitCursor wait;
        valid = file.ReadWholeFile(path) && file.m_nContentKind == kContentDicomDir;
    }
    if (!valid) {
        VLShowMessage(kInvalidDicomDir, MCMessageIcon::Error);
        return;
    }
    open(FolderOfPath(path), file, VLMainWindow());
}

void CVarloDICOMApp::OnOpenCDRom()
{
    const auto& choose = VLShellDialogs().chooseCDDrive;
    if (!choose)
        return;
    MCCDDrives drives;
    drives.FindCDDrives();
    PumpMessages();
    QString root;
    if (drives.GetCount() == 0) {
        VLShowMessage(QStringLiteral("CD-Rom drive was not found, or the drive is empty.    "),
                      MCMessageIcon::Information);
        return;
    }
    // A single drive is taken without asking.
    if (drives.GetCount() == 1) {
        root = drives.GetDrive(0);
    } else {
        // choose gives a drive index. Its value for Cancel must make GetDrive return an empty
        // string, because that is the sign tested below.
        root = drives.GetDrive(choose(drives, VLMainWindow()));
        if (root.isEmpty())
            return;   // Cancel
    }
    bool found = false;
    {
        MCWaitCursor wait;
        // Searches sub-folders too, so the DICOMDIR need not lie in the root of the disc.
        found = FindAndOpenDicomDir(root, true);
    }
    if (!found)
        VLShowMessage(QStringLiteral("The CD-Rom does not contain a DICOMDIR file.    "), MCMessageIcon::Information);
}

void CVarloDICOMApp::OnOpenSeries()
{
    const auto& create = VLShellDialogs().createOpenStudy;
    // Guarded because the message pump below can destroy the main window, which is why it is
    // tested again after pumping.
    QPointer<QWidget> main = VLMainWindow();
    if (!create || !main)
        return;
    // The one window is a child of the main window: it survives Close (which hides it) and
    // goes with the frame.
    QPointer<QDialog> dialog = main->findChild<QDialog*>(QLatin1String(kOpenStudyDialogName), Qt::FindDirectChildrenOnly);
    if (!dialog) {
        PumpMessages();
        if (!main)
            return;
        dialog = create(main);
        if (!dialog)
            return;
        // findChild above sees direct children only, so a dialog made with another parent would
        // not be found next time. The flags are passed along because setParent without them would
        // turn the dialog into an embedded widget.
        if (dialog->parentWidget() != main)
            dialog->setParent(main, dialog->windowFlags() | Qt::Dialog);
        // The lookup goes by this name; without it each use of the command would create another
        // dialog.
        dialog->setObjectName(QLatin1String(kOpenStudyDialogName));
        dialog->setModal(false);
    }
    // A dialog used before may be hidden or behind other windows, and setParent hides a new one,
    // so all three calls are made each time.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void CVarloDICOMApp::OnSearchFolderForSeries()
{
    const auto& open = VLShellDialogs().openSeries;
    if (!open)
        return;
    const QString folder = BrowseForFolder(VLMainWindow(), QStringLiteral("Select folder"), GetWorkingFolder());
    if (!folder.isEmpty())
        open(SlashEnded(folder), VLMainWindow());
}

void CVarloDICOMApp::OnOpenSeriesInWorkingFolder()
{
    const QString folder = GetWorkingFolder();
    if (folder.isEmpty())
        return;
    if (const auto& open = VLShellDialogs().openSeries) {
        open(SlashEnded(folder), VLMainWindow());
        return;
    }
    // Without the Open Series dialog every series of the folder's own files opens.
    QString bare = folder;
    // OpenDocumentFile does not take a path with a trailing slash for a folder, so "/data/ct//" is
    // cut to "/data/ct". The size test keeps "/" from becoming empty.
    while (bare.size() > 1 && bare.endsWith('/'))
        bare.chop(1);
    OpenDocumentFile(bare);
}

void CVarloDICOMApp::OnOpenByHeader()
{
    const auto& open = VLShellDialogs().openByHeader;
    if (!open)
        return;
    PumpMessages();
    open(VLMainWindow());
}

void CVarloDICOMApp::OnOpenFromInternet()
{
    const auto& download = VLShellDialogs().openFromInternet;
    QString localFile;
    // download returns false when there is nothing to open; otherwise it has put the path into
    // localFile.
    if (!download || !download(VLMainWindow(), localFile))
        return;
    bool present = false;
    {
        MCWaitCursor wait;
        // A folder of that name does not pass; isFile() wants an existing file or a link to one.
        present = QFileInfo(localFile).isFile();
    }
    if (!present) {
        VLShowMessage(QStringLiteral("File could not be found.    "), MCMessageIcon::Error);
        return;
    }
    MCWaitCursor wait;
    OpenDocumentFile(localFile);
}

// Two groups: the first four commands get a handler alone, while those added through needs also
// get an update rule tied to their dialog hook.
void VLRegisterOpenMenuCommands(MCCommandMap& map)
{
    using namespace vlshell;
    map.On(kCmdOpenDicomDir, [] { theApp.OnOpenDicomdir(); });
    map.On(kCmdQuickOpenDicomDir, [] { theApp.OnQuickOpenDicomdir(); });
    map.On(kCmdOpenManySeries, [] { theApp.OnOpenManySeries(); });
    map.On(kCmdOpenSeriesInWorkingFolder, [] { theApp.OnOpenSeriesInWorkingFolder(); });
    // The rest need a dialog of another subsystem.
    auto needs = [&map](int id, void (CVarloDICOMApp::*handler)(), auto present) {
        // The member pointer is copied into the closure, which stays in the map after this
        // function has returned.
        map.On(id, [handler] { (theApp.*handler)(); });
        // The hook is looked up at each update and not now, so a dialog set after registration
        // still enables its command.
        map.OnUpdate(id, [present](MCCmdUI& ui) { ui.Enable(present(VLShellDialogs())); });
    };
    needs(kCmdOpenDicomCd, &CVarloDICOMApp::OnOpenCDRom, [](const MCShellDialogs& d) { return bool(d.chooseCDDrive); });
    needs(kCmdOpenLargeDataset, &CVarloDICOMApp::OnOpenLargeDataset,
          [](const MCShellDialogs& d) { return bool(d.openLargeDataset); });
    needs(kCmdOpenSeries, &CVarloDICOMApp::OnOpenSeries, [](const MCShellDialogs& d) { return bool(d.createOpenStudy); });
    needs(kCmdSearchFolderForSeries, &CVarloDICOMApp::OnSearchFolderForSeries,
          [](const MCShellDialogs& d) { return bool(d.openSeries); });
    needs(kCmdOpenByHeader, &CVarloDICOMApp::OnOpenByHeader, [](const MCShellDialogs& d) { return bool(d.openByHeader); });
    needs(kCmdOpenFromInternet, &CVarloDICOMApp::OnOpenFromInternet,
          [](const MCShellDialogs& d) { return bool(d.openFromInternet); });
}
