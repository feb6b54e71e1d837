// The Frame menu's order commands and the document's file commands: Revert, Delete,
// File Info and Cine Options. File Header and the external viewer wait for their dialogs:
// without handlers they show disabled.
#include "document/varlodicomdoc.h"

#include "app/base/appmessages.h"
#include "app/base/cinerate.h"
#include "app/base/cinerateoptionsdlg.h"
#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "document/openfailure.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/dlgfileinfo.h"
#include "document/dlgframeorder.h"
#include "document/filedelete.h"
#include "document/fileinfo.h"
#include "document/frameorder.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "view/varlodicomview.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <memory>

namespace {

// Frame time is in milliseconds, as in DICOM's (0018,1063), so 66.7 is about 15 frames per second.
// Cine Options falls back to it when no header supplies a value.
constexpr double kDefaultFrameTime = 66.7;

// Returns null when there is no frame shell; the dialogs below then open without a parent.
QWidget* MainWindow()
{
    IVLFrameShell* main = VLFrameShell();
    return main ? main->GetWindow() : nullptr;
}

// False for a folder as well as for a missing file. It asks the file system on each call, and the
// Delete command's update handler calls it up to twice.
bool IsExistingFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

}  // namespace

void CVarloDICOMDoc::BuildFileCommands()
{
    using namespace vlshell;
    // The handlers capture this, so they must not be called once the document is gone.
    MCCommandMap& map = Commands();
    map.On(kCmdShowHideFrames, [this] { OnShowHideFrames(); });
    map.On(kCmdSortFrames, [this] { OnSortFrames(); });
    map.On(kCmdInvertFrameOrder, [this] { OnInvertFrameOrder(); });
    for (int id : {kCmdShowHideFrames, kCmdSortFrames, kCmdInvertFrameOrder})
        map.OnUpdate(id, [this](MCCmdUI& ui) { OnUpdateFrameOrder(ui); });

    map.On(kCmdFileRevert, [this] { OnFileRevert(); });
    map.OnUpdate(kCmdFileRevert,
                 [this](MCCmdUI& ui) { ui.Enable(!GetPathName().isEmpty() || m_ImageSet.m_bSeries); });
    map.On(kCmdFileDelete, [this] { OnFileDelete(); });
    // One existing file is enough to enable Delete: the document's own path or, failing that, the
    // file behind the current frame. A document from the local store gets only the first test.
    // DeleteFiles works on a wider list, every path in the series.
    map.OnUpdate(kCmdFileDelete, [this](MCCmdUI& ui) {
        if (IsExistingFile(GetPathName())) {
            ui.Enable(true);
            return;
        }
        const CDicomFile* header = m_bFromLocalStore ? nullptr : GetCurrentHeader();
        ui.Enable(header && IsExistingFile(header->GetFilePath()));
    });
    map.On(kCmdFileInfo, [this] { OnFileInfo(); });
    map.OnUpdate(kCmdFileInfo,
                 [this](MCCmdUI& ui) { ui.Enable(m_ImageSet.m_bSeries || !GetPathName().isEmpty()); });
    map.On(kCmdCineOptions, [this] { OnCineOptions(); });
    map.OnUpdate(kCmdCineOptions, [this](MCCmdUI& ui) { ui.Enable(m_ImageSet.m_nFrameCount > 1); });
}

// ---- frame order -----------------------------------------------------------------------------

void CVarloDICOMDoc::OnUpdateFrameOrder(MCCmdUI& ui) { ui.Enable(m_ImageSet.m_bDicom && m_ImageSet.m_nFrameCount > 1); }

// The dialog is handed the live frame order, not a copy. Cancel returns without rebuilding
// anything, which relies on a cancelled dialog leaving that order as it was. After OK the old
// position may stand for another frame or none, so display restarts at the first one.
void CVarloDICOMDoc::OnShowHideFrames()
{
    MCDlgShowFrames dialog(MainWindow(), this, &m_ImageSet.m_FrameOrder);
    if (dialog.DoModal() != IDOK)
        return;
    BuildThumbnails();
    OnFirstFrame();
}

void CVarloDICOMDoc::OnSortFrames()
{
    {
        // The dialog's answer is ignored: thumbnails and views are refreshed either way, so they
        // match whatever order it leaves behind. The inner block destroys the dialog before that
        // refresh starts.
        MCDlgSortFrames dialog(MainWindow(), this, &m_ImageSet.m_FrameOrder);
        dialog.DoModal();
    }
    BuildThumbnails();
    if (MCView* view = GetView())
        view->Commands().OnCommand(vlshell::kCmdCancelTool);
    RefreshViews();
}

void CVarloDICOMDoc::OnInvertFrameOrder()
{
    // The order is touched only for DICOM images, and a false result from InvertFrameOrder skips
    // the refresh.
    if (!m_ImageSet.m_bDicom || !InvertFrameOrder(m_ImageSet.m_FrameOrder))
        return;
    BuildThumbnails();
    if (MCView* view = GetView())
        view->Commands().OnCommand(vlshell::kCmdCancelTool);
    RefreshViews();
}

// ---- Revert ----------------------------------------------------------------------------------

void CVarloDICOMDoc::OnFileRevert()
{
    IVLFrameShell* main = VLFrameShell();
    // A document that is no series is reopened from its path, while a series is reloaded through
    // its patient, study and series indexes. Both branches clear the modified flag only after a
    // successful load, then tell the frame shell, refit the views and announce the current frame.
    if (!m_ImageSet.m_bSeries) {
        // A copy, so the reopening and the failure message use the same path whatever happens to
        // the document's stored name.
        const QString path = GetPathName();
        if (path.isEmpty())
            return;
        m_ImageSet.Clear();
        m_Thumbnails.clear();
        m_bThumbnailList = false;
        if (MCView* view = GetView())
            view->update();
        if (!OnOpenDocument(path)) {
            // The file went or changed into something unreadable: nothing is left to show.
            VLReportCouldNotOpen(path);
            // Return straight after closing: nothing below may run on a document with no content.
            OnCloseDocument();
            return;
        }
        SetModifiedFlag(false);
        if (main)
            main->OnDocumentLoaded(this);
        RefitViews();
        OnCurrentFrameChanged();
        return;
    }
    // The image set itself is not cleared here, unlike in the single-file branch, because a load
    // that fails early can then keep the old frames.
    m_Thumbnails.clear();
    m_bThumbnailList = false;
    MCDlgWaitForDICOMDIR dialog;
    // Widgets need a QApplication, so without one the wait dialog is never created. LoadSeries
    // still receives its address and has to cope with a dialog that has no window.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        dialog.Create(MainWindow());
        dialog.ShowWindow(true);
    }
    m_ImageSet.LoadSeries(size_t(m_ImageSet.m_nPatientIndex), size_t(m_ImageSet.m_nStudyIndex),
                          size_t(m_ImageSet.m_nSeriesIndex), &dialog);
    dialog.DestroyWindow();
    // Every file gone: nothing is left to show. A load that failed early kept the frames.
    if (m_ImageSet.m_nFrameCount == 0) {
        OnCloseDocument();
        return;
    }
    SetModifiedFlag(false);
    BuildThumbnails();
    StartFramesBehind();
    if (CVarloDICOMView* view = GetDicomView())
        view->ResetView(true);
    ResetColors();
    if (main)
        main->OnDocumentLoaded(this);
    RefitViews();
    OnCurrentFrameChanged();
}

// ---- Save ------------------------------------------------------------------------------------

bool CVarloDICOMDoc::DoFileSave()
{
    // Every frame is written: those still decoding are waited for.
    if (!m_ImageSet.WaitForAllFrames())
        return false;
    // Files are written one by one and nothing is rolled back: if the second of three fails, the
    // first and third are still saved, yet the result is false.
    QStringList failed;
    int written = 0;
    const size_t files = m_ImageSet.m_FileHeaders.size();
    for (size_t f = 0; f < files; ++f) {
        const CDicomFile* source = m_ImageSet.m_FileHeaders[f];
        if (!source)
            continue;
        // The document's path stands in for a missing file path only when there is a single file;
        // with more, several files would be written over the same one.
        QString path = source->GetFilePath();
        if (path.isEmpty() && files == 1)
            path = GetPathName();
        std::unique_ptr<CDicomFile> built(BuildDicomFile(uint32_t(f), false));
        CDicomHeader check;
        // A file counts as written only if it was built, saved and then read back whole. One
        // without a path is listed by its place, so index 2 appears as File0003.
        if (!path.isEmpty() && built && built->SaveAs(path) && check.ReadWholeFile(path))
            ++written;
        else
            failed << (path.isEmpty() ? QString::asprintf("File%04u", unsigned(f + 1)) : path);
    }
    // Null headers are skipped without counting as failures, so a set with nothing to write gets
    // here with an empty list and zero written, and that is reported as an error too.
    if (failed.isEmpty() && written > 0)
        return true;
    // At most 20 names are listed; with 25 failures the last five are left out.
    const QString text = failed.isEmpty()
                             ? QStringLiteral("File(s) could not be written    ")
                             : QStringLiteral("These files could not be written:\n%1\n\nThe document was left open.")
                                   .arg(failed.mid(0, 20).join(QLatin1Char('\n')));
    VLShowMessage(text, MCMessageIcon::Error);
    return false;
}

// ---- Delete ----------------------------------------------------------------------------------

QStringList CVarloDICOMDoc::GetDeletableFiles() const
{
    QStringList paths;
    if (!m_ImageSet.m_bSeries) {
        if (!GetPathName().isEmpty())
            paths << GetPathName();
        return paths;
    }
    for (const CDicomFile* h : m_ImageSet.m_FileHeaders)
        if (h && !h->GetFilePath().isEmpty())
            paths << h->GetFilePath();
    return paths;
}

void CVarloDICOMDoc::OnFileDelete()
{
    // Shift is read from the keyboard at this moment, not from the event that chose the command,
    // so it must still be held down here.
    DeleteFiles(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
}

void CVarloDICOMDoc::DeleteFiles(bool bPermanently)
{
    const QStringList paths = GetDeletableFiles();
    if (paths.isEmpty() || !VLAskYesNo(DeleteQuestion(paths, bPermanently)))
        return;
    // The leading colons reach the free function; without them the name would resolve to this
    // one-argument member.
    const QStringList failed = ::DeleteFiles(paths, bPermanently);
    // After any failure the document stays open, even if some of its files are already gone.
    if (!failed.isEmpty()) {
        VLShowMessage(DeleteFailureMessage(failed), MCMessageIcon::Error);
        return;
    }
    OnCloseDocument();
}

// ---- File Info -------------------------------------------------------------------------------

bool CVarloDICOMDoc::GetFileInfoText(QString& text)
{
    if (!m_ImageSet.m_bSeries) {
        text = FileInfoText({GetPathName()}, false);
        return true;
    }
    if (m_ImageSet.m_FileHeaders.empty()) {
        VLShowMessage(QStringLiteral("The series is empty    "), MCMessageIcon::Error);
        return false;
    }
    // Each display position's frame comes from the header whose run of frames holds its
    // frame index; file names of the series' listing need not follow the sorted files.
    QStringList paths;
    const auto pathOfFrame = [this](uint32_t frame) {
        const CDicomFile* h = m_ImageSet.GetHeaderOfFrame(frame);
        return h ? h->GetFilePath() : QString();
    };
    // Without a frame order the list has one path per file; with one it has a path per display
    // position, so a file with two displayed frames appears twice. A frame with no header adds an
    // empty path, which keeps the positions aligned.
    if (m_ImageSet.m_FrameOrder.empty())
        for (const CDicomFile* h : m_ImageSet.m_FileHeaders) paths << (h ? h->GetFilePath() : QString());
    else
        for (const MCFrameOrderEntry& e : m_ImageSet.m_FrameOrder) paths << pathOfFrame(e.nFrameIndex);
    text = FileInfoText(paths, true);
    return true;
}

void CVarloDICOMDoc::OnFileInfo()
{
    // The dialog is built first so the text can go straight into its member. When that fails, the
    // user has already seen a message and the dialog is not shown.
    MCDlgFileInfo dialog(MainWindow());
    if (!GetFileInfoText(dialog.m_strText))
        return;
    dialog.DoModal();
}

// ---- Cine Options ----------------------------------------------------------------------------

void CVarloDICOMDoc::OnCineOptions()
{
    MCDlgCineOptions dialog(MainWindow());
    dialog.m_dFrameTime = m_ImageSet.m_pCommonHeader ? GetFrameTime() : kDefaultFrameTime;
    // The stored value of the file that holds the current frame, as it was read.
    dialog.m_dOriginalFrameTime = kDefaultFrameTime;
    const CDicomFile* current = m_ImageSet.GetHeaderOfFrame(VisibleCurrent());
    const auto it = std::find(m_ImageSet.m_FileHeaders.begin(), m_ImageSet.m_FileHeaders.end(), current);
    // This index is used on m_InitialHeaders, which runs parallel to m_FileHeaders. A header that
    // is not found yields the list's size, such as 3 for three files, and the bounds test below
    // then keeps the default.
    const size_t file = size_t(it - m_ImageSet.m_FileHeaders.begin());
    if (file < m_ImageSet.m_InitialHeaders.size() && m_ImageSet.m_InitialHeaders[file])
        dialog.m_dOriginalFrameTime = m_ImageSet.m_InitialHeaders[file]->m_dFrameTime;
    dialog.m_dFramesPerSecond = 0;
    dialog.m_bUpdateHeader = false;
    if (dialog.DoModal() != IDOK)
        return;
    ApplyCineOptions(dialog.m_dFrameTime, dialog.m_bUpdateHeader);
}

void CVarloDICOMDoc::ApplyCineOptions(double frameTime, bool bUpdateHeader)
{
    // A frame time no DS can hold (infinity, NaN) changes nothing.
    const QByteArray value = vlcine::DecimalString(frameTime);
    if (value.isEmpty())
        return;
    // Only the list of pointers is copied, so the common header can be appended without changing
    // the image set, while the loop still edits the real headers.
    std::vector<CDicomFile*> headers = m_ImageSet.m_FileHeaders;
    if (m_ImageSet.m_pCommonHeader)
        headers.push_back(m_ImageSet.m_pCommonHeader);
    CDicomTag element(0x0018, 0x1063);
    if (element.GetVR().isEmpty())
        element.SetVR(QStringLiteral("DS"));
    element.SetValue(uint32_t(value.size()), value.constData());
    // DICOM values have even length, so a five-character number gets one more byte. This must
    // happen before the element is inserted into the headers.
    element.PadValue();
    // If the element holds no data, the headers still take the new frame time in their field,
    // which is what playback reads, but their stored element is left alone.
    const bool write = bUpdateHeader && element.GetData();
    for (CDicomFile* h : headers) {
        if (!h)
            continue;
        h->m_dFrameTime = frameTime;
        if (write)
            h->InsertTag(&element);
    }
}
