/*
 * Supplies the parts that the DICOMDIR dialogs share: the tag list, the folder picker, the copy
 * run, the preview thumbnail and the common dialog base class. A copy runs in the media layer and
 * calls back into a DialogCopyHost, which turns its questions and progress steps into windows.
 * MCDicomDirDialog adds the memory figures and refuses to close while m_bBusy is set. The derived
 * dialog has to create m_chkCalculate and m_memory before the base methods run, since these use
 * both without a null test.
 */
#include "media/ui/dicomdirdialogparts.h"

#include "app/base/appmessages.h"
#include "app/base/mdidocument.h"
#include "app/base/profile.h"
#include "app/base/shellinterfaces.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/render.h"
#include "media/copytofolder.h"
#include "media/dicomdir.h"
#include "media/dicomdirtree.h"
#include "media/tagrows.h"
#include "media/thumbnail.h"
#include "media/ui/createdicomdir.h"
#include "ui/dlgwait.h"
#include "ui/listctrl.h"
#include "app/base/memoryindicator.h"
#include "ui/pumpmessages.h"
#include "ui/smallcontrols.h"
#include "ui/waitcursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPointer>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressBar>
#include <QDialog>
#include <QFrame>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <optional>

namespace {

// Answers the callbacks of one copy run. BeginProgress chooses the progress display by level, the
// Set methods update whichever dialog exists, and EndProgress takes it down. RunCopyToFolder and
// RunCopySeriesToFolder each build a fresh host, so a cancel does not carry over to the next run.
class DialogCopyHost : public MCCopyToFolderHost {
public:
    explicit DialogCopyHost(QWidget* parent) : m_pParent(parent) {}

    void ShowError(const QString& text) override { VLShowMessage(text, MCMessageIcon::Error); }
    void ShowInformation(const QString& text) override { VLShowMessage(text, MCMessageIcon::Information); }
    MCReplaceAnswer AskReplace(const QString& text, bool withCancel) override
    {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                        withCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                   : QMessageBox::Yes | QMessageBox::No,
                        m_pParent);
        const int answer = box.exec();
        if (answer == QMessageBox::Yes) return MCReplaceAnswer::Yes;
        if (answer == QMessageBox::No) return MCReplaceAnswer::No;
        // Reached by any answer other than Yes or No. It counts as Cancel only if that button was
        // offered, else as No, so nothing is replaced without a clear Yes.
        return withCancel ? MCReplaceAnswer::Cancel : MCReplaceAnswer::No;
    }
    // Level 1 gets the dialog with two bars (studies and series), level 2 the dialog with one bar,
    // and any other level just a wait cursor.
    void BeginProgress(int level) override
    {
        m_nLevel = level;
        if (level == 1) {
            m_patient.emplace();
            m_patient->Create(m_pParent);
        } else if (level == 2) {
            m_study.emplace();
            // Set before Create, so the dialog has its flag from the start. The flag is a member
            // declared before m_study and so outlives the dialog pointing at it.
            m_study->m_pCancelFlag = &m_bCancelled;
            m_study->Create(m_pParent);
        } else {
            m_wait = std::make_unique<MCWaitCursor>();
        }
    }
    void SetStudyProgress(int number, int count) override
    {
        // Only the two-bar dialog has a study bar; at the other levels this step is ignored.
        if (!m_patient) return;
        m_patient->m_progress1.SetRange32(1, count);
        m_patient->m_progress1.SetPos(number);
        m_patient->SetMessage1(QStringLiteral("Copy study %1 from %2").arg(number).arg(count));
    }
    void SetSeriesProgress(int number, int count) override
    {
        const QString text = QStringLiteral("Copy series %1 from %2").arg(number).arg(count);
        // The series count goes to the second bar of a patient copy or to the single bar of a
        // study copy. With just a wait cursor, neither branch applies.
        if (m_patient) {
            m_patient->m_progress2.SetRange32(1, count);
            m_patient->m_progress2.SetPos(number);
            m_patient->SetMessage2(text);
        } else if (m_study) {
            m_study->m_progress.SetRange32(1, count);
            m_study->m_progress.SetPos(number);
            m_study->SetMessage(text);
        }
    }
    bool Cancelled() override
    {
        // The study copy pumps so that its Cancel is seen; the patient copy sees its Cancel
        // only when another modal loop dispatched the click.
        if (m_study) {
            // Messages are dispatched before the flag is read, so a click on Cancel waiting in the
            // queue counts at this check.
            PumpMessages();
            return m_bCancelled != 0;
        }
        return m_patient && m_patient->m_bCancelled != 0;
    }
    // Fits every level, since parts that were not created are skipped. The dialog objects stay
    // until the host goes, so Cancelled can still read their state.
    void EndProgress() override
    {
        if (m_patient) m_patient->DestroyWindow();
        if (m_study) m_study->DestroyWindow();
        m_wait.reset();
    }
    // Scans the folder itself with its sub-folders, and without a wait window of its own.
    void WriteDicomDir(const QString& folder) override { CreateDicomDirInFolder(folder, false, true, false); }

private:
    QWidget* m_pParent;
    int m_nLevel = 0;
    int m_bCancelled = 0;
    std::optional<MCDlgWaitCancel2> m_patient;
    std::optional<MCDlgWaitCancel> m_study;
    std::unique_ptr<MCWaitCursor> m_wait;
};


}  // namespace

void SetupTagListColumns(MCListCtrl* list)
{
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->setUniformRowHeights(true);
    list->header()->setSectionsClickable(false);
    list->SetGridLines();
    int column = 0;
    // The first element spells out std::pair and so fixes the type for the other braced entries.
    // The order here must match the order of the strings in FillTagList.
    for (const auto& [title, width] : {std::pair{"Group", 60}, {"Element", 60}, {"Tag Description", 250}, {"VR", 30},
                                       {"Length", 50}, {"Value", 250}})
        list->InsertColumn(column++, QString::fromLatin1(title), width);
}

void FillTagList(MCListCtrl* list, const CDicomHeader* dataset)
{
    list->DeleteAllItems();
    if (!dataset) return;
    QList<QTreeWidgetItem*> items;
    for (const MCTagRow& row : DatasetTagRows(*dataset))
        items << new QTreeWidgetItem(QStringList{row.group, row.element, row.name, row.vr, row.length, row.value});
    // Added in one batch instead of row by row; the list takes ownership of the items.
    list->addTopLevelItems(items);
}

QString BrowseForCopyFolder(QWidget* parent, const QString& start, const QString& title)
{
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // An empty start leaves the picker at its own default folder.
    if (!start.isEmpty()) dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

void RunCopyToFolder(QWidget* parent, const CDicomDir& dir, const MCTreeDicomDirItem* item, const QString& root,
                     const QString& folder)
{
    // The host lives on the stack for the length of the call, so the copy has to finish before
    // this function returns.
    DialogCopyHost host(parent);
    CopyDicomDirItemToFolder(dir, item, root, folder, host);
}

void RunCopySeriesToFolder(QWidget* parent, const std::vector<const CDicomDirSeries*>& series, const QString& root,
                           const QString& folder)
{
    DialogCopyHost host(parent);
    CopyDicomDirSeriesToFolder(series, root, folder, host);
}

QPixmap DicomDirPreviewPlaceholder()
{
    return QPixmap::fromImage(MCPreviewButton::PlaceholderBitmap());
}

bool DicomDirPreviewThumbnail(const QString& path, int size, QPixmap* thumbnail)
{
    // Covers both the header read and the decoding of the frame, and ends on either return.
    MCWaitCursor wait;
    QImage image;
    if (!ReadImageFileThumbnail(path, size, image)) return false;
    *thumbnail = QPixmap::fromImage(image);
    return true;
}

QFrame* EtchedFrame(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

std::unique_ptr<CDicomFile> ReadDicomDirForBrowser(const QString& path)
{
    auto file = std::make_unique<CDicomFile>();
    // The inner scope ends the wait cursor before the error message can appear. A file that reads
    // well but is no DICOMDIR is refused like an unreadable one.
    bool valid = false;
    {
        MCWaitCursor wait;
        valid = file->ReadWholeFile(path) && file->m_nContentKind == kContentDicomDir;
    }
    if (valid) return file;
    VLShowMessage(QStringLiteral("Invalid DICOMDIR file.      "), MCMessageIcon::Error);
    return nullptr;
}

// Carries the check box state to the member, the indicator and the profile; LoadCalculateMemory
// goes the other way.
void MCDicomDirDialog::OnCalculateMemory()
{
    m_bCalculateMemory = m_chkCalculate->isChecked() ? 1 : 0;
    m_memory->SetCalculate(m_bCalculateMemory != 0);
    AppShell().GetProfile().WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("Calculate Memory"),
                                        m_bCalculateMemory);
}

void MCDicomDirDialog::LoadCalculateMemory()
{
    // Calculation is on when the profile holds no entry yet.
    m_bCalculateMemory =
        AppShell().GetProfile().GetProfileInt(QStringLiteral("Settings"), QStringLiteral("Calculate Memory"), 1);
    m_memory->SetCalculate(m_bCalculateMemory != 0);
    m_chkCalculate->setChecked(m_bCalculateMemory != 0);
}

// The level decides what pNode is cast to, 3 for a series and 4 for an image, so both must agree
// in the item. At other levels the indicator keeps what it shows.
void MCDicomDirDialog::ShowRequiredMemory(const MCTreeDicomDirItem* item)
{
    if (!m_bCalculateMemory || !item || !item->pNode) return;
    constexpr double kBytesPerMB = 1048576.0;
    if (item->nLevel == 3) {
        auto* series = static_cast<CDicomDirSeries*>(item->pNode);
        // Zero stands for "not computed yet", so the total is worked out on first selection and
        // then reused.
        if (series->m_nTotalBytes == 0) {
            MCWaitCursor wait;
            series->ComputeTotalBytes();
        }
        // Bytes to megabytes: 3145728 / 1048576 shows as 3.
        m_memory->SetRequired(double(series->m_nTotalBytes) / kBytesPerMB);
    } else if (item->nLevel == 4) {
        auto* image = static_cast<CDicomDirImage*>(item->pNode);
        // The series total fills in the estimates it lacks.
        if (image->m_nEstimatedBytes == 0 && image->m_pSeries) {
            MCWaitCursor wait;
            image->m_pSeries->ComputeTotalBytes();
        }
        // An image without a series keeps the estimate it has, even 0.
        m_memory->SetRequired(double(image->m_nEstimatedBytes) / kBytesPerMB);
    }
}

// The item must carry valid patient, study and series indices: the casts to size_t would turn -1
// into a huge index.
void MCDicomDirDialog::OpenSeriesInNewDocument(const CDicomDir& dir, const MCTreeDicomDirItem& item)
{
    if (!AppShell().m_pDocTemplate) return;
    QPointer<CVarloDICOMDoc> doc = qobject_cast<CVarloDICOMDoc*>(AppShell().m_pDocTemplate->OpenDocumentFile(QString(), true));
    // Null when no document was opened or when it is of another class; loading is then skipped.
    if (doc) {
        MCDlgWaitForDICOMDIR unshown;   // never a window: the loader shows its own progress
        doc->LoadSeries(dir, size_t(item.nPatient), size_t(item.nStudy), size_t(item.nSeries), &unshown, true);
    }
    // Refreshed with or without a load.
    m_memory->RefreshAvailable();
}

// Ignored while busy, because ending the dialog in the middle of an operation that pumps messages
// would pull it away from the code still using it.
void MCDicomDirDialog::reject()
{
    if (m_bBusy) return;
    m_memory->Stop();
    QDialog::reject();
}

void MCDicomDirDialog::closeEvent(QCloseEvent* event)
{
    if (m_bBusy) {
        // Without ignore() the close request would go through, as close events start out accepted.
        event->ignore();
        return;
    }
    // QDialog::closeEvent calls reject() on a visible dialog, so Stop can run twice in one close.
    m_memory->Stop();
    QDialog::closeEvent(event);
}
