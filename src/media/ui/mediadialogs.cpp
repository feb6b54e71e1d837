/*
 * Fills the shell's tables of callbacks, so that commands and panes can open the media dialogs
 * without knowing their classes. One function does it all: it registers the DICOMDIR pane, puts a
 * lambda into each slot that is still empty, and adds the commands for viewing and creating a
 * DICOMDIR. A dialog is built when its slot is called, not here. Where a lambda runs the dialog
 * itself, the dialog ends with the call and its result goes back through a reference or the return
 * value.
 */
#include "media/ui/mediadialogs.h"

#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "app/base/launcherfactories.h"
#include "app/base/panehooks.h"
#include "app/base/shellcommands.h"
#include "app/base/shelldialogs.h"
#include "app/base/shellinterfaces.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "media/ui/createdicomdir.h"
#include "media/ui/dlgopenbyheader.h"
#include "media/ui/dlgopencdrom.h"
#include "media/ui/dlgopendicomdir.h"
#include "media/ui/dlgopendicomdirnew.h"
#include "media/ui/dlgopenseries.h"
#include "media/ui/dlgopenstudy.h"
#include "media/ui/dlgopenfrominternet.h"
#include "media/ui/dlgopenlargedataset.h"
#include "media/ui/dlgsearch.h"
#include "media/ui/dlgstudypreview.h"
#include "media/ui/dlgviewdicomdir.h"
#include "media/ui/mediadialogs.h"
#include "media/ui/treedicomdirpane.h"
#include "ui/dialogids.h"
#include "ui/waitcursor.h"

#include <memory>

// The test before an assignment keeps a handler installed earlier and lets a second call leave
// filled slots alone. Two entries go without it: the command builder has its own static flag, and
// kCmdNewDicomDir is bound on each call.
void VLRegisterMediaDialogs()
{
    VLRegisterDicomDirPane();

    MCShellDialogs& dialogs = VLShellDialogs();
    if (!dialogs.openFromInternet)
        dialogs.openFromInternet = [](QWidget* owner, QString& localFile) {
            // localFile is written after IDOK only, so a cancelled dialog leaves the caller's
            // string as it was.
            MCDlgOpenFromInternet dialog(owner);
            if (dialog.DoModal() != IDOK) return false;
            localFile = dialog.m_strLocalFile;
            return true;
        };
    if (!dialogs.chooseCDDrive)
        dialogs.chooseCDDrive = [](const MCCDDrives& drives, QWidget* owner) {
            MCDlgOpenCDRom dialog(drives, owner);
            // Set beforehand so that an OK which leaves the drive untouched returns the same -1 as
            // Cancel; the caller needs one test for both.
            dialog.m_nDrive = -1;
            return dialog.DoModal() == IDOK ? dialog.m_nDrive : -1;
        };
    // Open Series runs without a parent window; Open Study/Series is one modeless child of the
    // main window, so it goes with the frame before the application object.
    if (!dialogs.openSeries)
        dialogs.openSeries = [](const QString& folder, QWidget*) {
            MCDlgOpenSeries dialog(folder);
            dialog.DoModal();
        };
    if (!dialogs.createOpenStudy)
        dialogs.createOpenStudy = [](QWidget* mainWindow) -> QDialog* { return new MCDlgOpenStudy(mainWindow); };

    // Search > Search For Files... and Search For Tag...: modal over the main window.
    MCDialogFactory& searchFiles = VLLauncherFactories()[vlshell::kCmdSearchForFiles];
    if (!searchFiles)
        searchFiles = [](QWidget* owner) { return std::make_unique<MCDlgSearch>(owner); };
    MCDialogFactory& searchTag = VLLauncherFactories()[vlshell::kCmdSearchForTag];
    if (!searchTag)
        searchTag = [](QWidget* owner) { return std::make_unique<MCDlgSearchForTag>(owner); };

    if (!VLPaneHooks().showSeriesPreview)
        VLPaneHooks().showSeriesPreview = [](CMainFrame* host, CDicomDirSeries& series) {
            // A host without a shell gives a preview with no parent window rather than a call
            // through null.
            IVLFrameShell* shell = VLFrameShellOf(host);
            MCDlgStudyPreview dialog(&series, shell ? shell->GetWindow() : nullptr);
            dialog.DoModal();
        };

    // The searches' "Preview File..." shows the found file's data set.
    if (!MCDlgSearchBase::s_fnShowPreview)
        MCDlgSearchBase::s_fnShowPreview = [](CDicomFile& file, QWidget* parent) {
            MCDlgStudyPreview dialog(&file, parent);
            dialog.DoModal();
        };

    if (!dialogs.openLargeDataset)
        dialogs.openLargeDataset = [](const QString& folder, CDicomFile& file, QWidget* owner) {
            // Held by pointer instead of on the stack so that reset() can destroy it at a chosen
            // moment, while the wait cursor below is still showing.
            auto dialog = std::make_unique<MCDlgOpenLargeDataset>(folder, &file, owner);
            dialog->DoModal();
            MCWaitCursor wait;   // a large model takes a while to go
            dialog.reset();
        };

    // CommandBuilders() is a list with no slot to test, so without this flag a second registration
    // would append the same builder again.
    static bool commandsAdded = false;
    if (!commandsAdded) {
        commandsAdded = true;
        CVarloDICOMDoc::CommandBuilders().push_back(&BuildViewDicomDirCommand);
    }
    // The series-list variant for Open Many Series (bNewStyle), the tree variant otherwise.
    MCStartupParts& parts = AppShell().Parts();
    if (!parts.showOpenDicomDirDialog)
        parts.showOpenDicomDirDialog = [](const QString& path, bool bNewStyle) {
            if (bNewStyle)
                ShowOpenDicomDirNewDialog(path);
            else
                ShowOpenDicomDirBrowser(path);
        };

    // The browser's "Preview Series...".
    if (!MCDlgOpenDicomdir::SeriesPreviewHook())
        MCDlgOpenDicomdir::SeriesPreviewHook() = [](QWidget* parent, CDicomDirSeries& series) {
            MCDlgStudyPreview dialog(&series, parent);
            dialog.DoModal();
        };

    VLAppCommands().On(vlshell::kCmdNewDicomDir, [] { VLCreateDicomdir(); });

    if (!dialogs.openByHeader)
        dialogs.openByHeader = [](QWidget* owner) {
            MCDlgOpenByHeader dialog(owner);
            dialog.DoModal();
        };
}
