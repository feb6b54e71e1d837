/*
 * Lists the series found in a folder and opens, previews or copies the selected ones.
 * MCSeriesFolderDialog holds the shared parts, and MCDlgOpenSeries lays them out and connects the
 * buttons to the selection. FillSeriesList scans the folder into m_dicomDir and adds one row per
 * series, so a row number is also the index of its series, which opening, previewing and copying
 * rely on. The list and buttons must be built before it runs. m_bBusy keeps opening, previewing
 * and copying from starting inside one another.
 */
#include "media/ui/dlgopenseries.h"

#include "app/base/appmessages.h"
#include "app/base/openroads.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "platform/pathparts.h"
#include "media/ui/createdicomdir.h"
#include "media/ui/dlgstudypreview.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "ui/listctrl.h"
#include "app/base/memoryindicator.h"
#include "ui/pumpmessages.h"
#include "ui/waitcursor.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

// No minimize, maximize or context help button is asked for.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
constexpr double kBytesPerMB = 1048576.0;

// The copy's questions and progress as this dialog shows them.
class SeriesCopyHost : public MCCopyToFolderHost {
public:
    // withProgress chooses between a progress dialog with Cancel and a plain wait cursor for the
    // whole copy.
    SeriesCopyHost(MCSeriesFolderDialog* dialog, bool withProgress) : m_pDialog(dialog), m_bProgress(withProgress) {}

    void ShowError(const QString& text) override { VLShowMessage(text, MCMessageIcon::Error); }
    void ShowInformation(const QString& text) override { VLShowMessage(text, MCMessageIcon::Information); }
    MCReplaceAnswer AskReplace(const QString& text, bool withCancel) override
    {
        (void)withCancel;   // always Yes, No and Cancel here
        // A function set in the dialog answers in place of the message box.
        if (m_pDialog->m_askReplace) return m_pDialog->m_askReplace(text);
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_pDialog);
        const int answer = box.exec();
        // Everything other than Yes and No counts as Cancel, including closing the box with
        // Escape.
        return answer == QMessageBox::Yes ? MCReplaceAnswer::Yes
               : answer == QMessageBox::No ? MCReplaceAnswer::No
                                           : MCReplaceAnswer::Cancel;
    }
    // Fills one of the two optionals, and the other methods tell the mode by whether m_progress
    // holds a value. The cancel flag is handed over before Create, so it is in place once the
    // window can be clicked.
    void BeginProgress(int) override
    {
        if (!m_bProgress) {
            m_wait.emplace();
            return;
        }
        m_progress.emplace();
        m_progress->m_pCancelFlag = &m_bCancelled;
        m_progress->Create(m_pDialog);
    }
    void SetSeriesProgress(int number, int count) override
    {
        if (!m_progress) return;
        // The range starts at 1 to match the series number: series 3 of 8 puts the bar at 3 and
        // reads "Copy series 3 from 8".
        m_progress->m_progress.SetRange32(1, count);
        m_progress->m_progress.SetPos(number);
        m_progress->SetMessage(QStringLiteral("Copy series %1 from %2").arg(number).arg(count));
    }
    // The progress dialog's Cancel is seen because the queue is pumped before every file.
    bool Cancelled() override
    {
        // With only a wait cursor there is nothing to click, so the copy cannot be cancelled.
        if (!m_progress) return false;
        PumpMessages();
        return m_bCancelled != 0;
    }
    void EndProgress() override
    {
        // Only the window goes. m_progress keeps its value until the host is destroyed, so
        // Cancelled can still report a Cancel afterwards.
        if (m_progress) m_progress->DestroyWindow();
        m_wait.reset();
    }
    bool CopyFile(const QString& from, const QString& to) override
    {
        return m_pDialog->m_copyFile ? m_pDialog->m_copyFile(from, to) : CopyFilesWithShell(from, to);
    }
    void WriteDicomDir(const QString& folder) override { CreateDicomDirInFolder(folder, false, false, false); }

private:
    MCSeriesFolderDialog* m_pDialog;
    bool m_bProgress;
    // Declared before m_progress, which is given its address, so it is still there when the
    // progress dialog is destroyed.
    int m_bCancelled = 0;
    std::optional<MCDlgWaitCancel> m_progress;
    std::optional<MCWaitCursor> m_wait;
};

}  // namespace

// The cells follow the column order set up in BuildSeriesListArea, and the two must change
// together. A series without a study gets empty study cells, and each text is cut to kMaxCellText.
QStringList SeriesRowTexts(const CDicomDirSeries& series)
{
    const CDicomDirStudy* study = series.m_pStudy;
    QStringList cells{series.GetPatientName(),
                      study ? study->GetStudyDescription() : QString(),
                      study ? study->GetStudyDate() : QString(),
                      series.GetDescription(),
                      series.GetModality(),
                      QString::number(series.GetImageCount())};
    for (QString& cell : cells) cell.truncate(MCSeriesFolderDialog::kMaxCellText);
    return cells;
}

MCSeriesFolderDialog::MCSeriesFolderDialog(QWidget* parent) : MCDicomDirDialog(parent, kDialogFlags) {}

MCSeriesFolderDialog::~MCSeriesFolderDialog() = default;

// Looks a button up by the decimal object name AddButton gave it. The result is null if the dialog
// has no such button.
QPushButton* MCSeriesFolderDialog::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

// Auto-default is switched off so that focus on a button does not take the Enter key from the
// default one. The button is returned for the caller to connect or adjust.
QPushButton* MCSeriesFolderDialog::AddButton(QHBoxLayout* row, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

// Only Create DICOMDIR is connected here, as it needs nothing but the folder. The other buttons
// act on the selection, so the derived dialog connects them.
QHBoxLayout* MCSeriesFolderDialog::BuildFileButtons()
{
    auto* buttons = new QHBoxLayout;
    AddButton(buttons, "Open", IDOK)->setDefault(true);
    AddButton(buttons, "Preview...", 1228);
    AddButton(buttons, "Copy to folder...", 1617);
    connect(AddButton(buttons, "Create DICOMDIR...", 1618), &QPushButton::clicked, this,
            &MCSeriesFolderDialog::OnCreateDicomDir);
    buttons->addStretch(1);
    return buttons;
}

// Creates the list and the memory figures but returns only the layout of the figures; the caller
// has to place m_list itself.
QLayout* MCSeriesFolderDialog::BuildSeriesListArea(bool multiSelection)
{
    m_list = new MCListCtrl(this);
    m_list->setObjectName(QStringLiteral("1373"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(multiSelection ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    // The rows have to keep the order of the series, because a row number is used as a series
    // index. Sorting by a header click would break that.
    m_list->header()->setSectionsClickable(false);
    m_list->SetGridLines();
    int column = 0;
    for (const auto& [title, width] : {std::pair{"Patient Name", 170}, {"Study Description", 120},
                                       {"Study Date", 80}, {"Series Description", 120}, {"Modality", 60},
                                       {"Files", 40}})
        m_list->InsertColumn(column++, QString::fromLatin1(title), width);

    m_staticRequired = new QLabel(this);
    m_staticRequired->setObjectName(QStringLiteral("1635"));
    m_staticAvailable = new QLabel(this);
    m_staticAvailable->setObjectName(QStringLiteral("1634"));
    // Room for a large figure so the row does not move while it blinks.
    const int figure = fontMetrics().horizontalAdvance(QStringLiteral("999999.99MB")) + 8;
    m_staticRequired->setMinimumWidth(figure);
    m_staticAvailable->setMinimumWidth(figure);
    m_memory = new MCMemoryIndicator(m_staticRequired, m_staticAvailable, this);

    auto* memory = new QGridLayout;
    auto* requiredTitle = new QLabel(QStringLiteral("Memory required:"), this);
    auto* availableTitle = new QLabel(QStringLiteral("Memory available:"), this);
    requiredTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    availableTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    memory->addWidget(requiredTitle, 0, 0);
    memory->addWidget(m_staticRequired, 0, 1);
    memory->addWidget(availableTitle, 1, 0);
    memory->addWidget(m_staticAvailable, 1, 1);
    memory->setColumnStretch(2, 1);
    return memory;
}

// Covers Open, Preview and Copy, which need a selected row. Ids without a button are passed over.
void MCSeriesFolderDialog::EnableRowButtons(bool enable)
{
    for (int id : {IDOK, 1228, 1617}) {
        if (QPushButton* b = Button(id)) b->setEnabled(enable);
    }
}

// Empties the rows before the model, so no row stands for a series that is gone. The buttons go
// off because a fresh list has no selection. An empty folder stops here with an empty list.
void MCSeriesFolderDialog::FillSeriesList(const QString& folder)
{
    m_list->DeleteAllItems();
    EnableRowButtons(false);
    ShowRequired(0.0, false);
    m_dicomDir.Clear();
    if (folder.isEmpty()) return;
    // The options can be null, and then the scan gets an empty template path, the same as with
    // templates switched off.
    const bool useTemplate = g_pUserOptions && g_pUserOptions->m_bUseSeriesTemplate;
    const QString templ = useTemplate ? g_pUserOptions->GetSeriesTemplateFile() : QString();
    m_dicomDir.ScanFolder(WithTrailingSlash(folder), false, templ, false);
    AddSeriesRows();
}

void MCSeriesFolderDialog::AddSeriesRows()
{
    QList<QTreeWidgetItem*> rows;
    // Stops at the first null series, so row n is series n with no gaps.
    for (size_t n = 0; const CDicomDirSeries* series = m_dicomDir.GetSeriesAt(n); ++n)
        rows << new QTreeWidgetItem(SeriesRowTexts(*series));
    m_list->addTopLevelItems(rows);
    if (QPushButton* b = Button(1618)) b->setEnabled(!rows.isEmpty());
}

// Rows come back from top to bottom, whatever order they were clicked in, so series are opened and
// copied in list order.
std::vector<int> MCSeriesFolderDialog::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

// Zero leaves the figure blank unless alsoZero asks for it to be shown.
void MCSeriesFolderDialog::ShowRequired(double mb, bool alsoZero)
{
    m_memory->Clear();
    if (mb > 0.0 || alsoZero) m_memory->SetRequired(mb);
}

void MCSeriesFolderDialog::OpenRows(const std::vector<int>& rows)
{
    if (m_bBusy) return;
    m_bBusy = 1;
    for (int row : rows) {
        if (const auto& open = VLOpenRoads().openSeriesByIndex) open(m_dicomDir, size_t(row));
        // Refreshed after each series, so the figure follows the memory as it is taken up.
        m_memory->RefreshAvailable();
    }
    SetCurrentFolderPath(m_strFolder);
    m_bBusy = 0;
}

// A row of -1 means that nothing is selected. The focus goes back to the list so the arrow keys
// work there again after the preview.
void MCSeriesFolderDialog::PreviewRow(int row)
{
    if (m_bBusy || row < 0) return;
    if (CDicomDirSeries* series = m_dicomDir.GetSeriesAt(size_t(row))) {
        MCDlgStudyPreview preview(series);
        preview.DoModal();
    }
    m_list->setFocus();
}

// Asks for a target folder and copies the given series into it. Being busy or choosing no folder
// returns Nothing, for which OnCopyToFolder shows no message.
MCCopyResult MCSeriesFolderDialog::CopySeries(const std::vector<const CDicomDirSeries*>& series, bool withProgress,
                                              int makeLevels)
{
    if (m_bBusy) return MCCopyResult::Nothing;
    QString target;
    if (m_browseFolder) {
        target = m_browseFolder(m_strFolder);
    } else {
        QFileDialog dialog(this, QStringLiteral("Select folder"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (!m_strFolder.isEmpty()) dialog.setDirectory(m_strFolder);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            target = dialog.selectedFiles().front();
    }
    if (target.isEmpty()) return MCCopyResult::Nothing;
    // Set only once a folder is chosen, so the early returns above cannot leave it on.
    m_bBusy = 1;
    SeriesCopyHost host(this, withProgress);
    const MCCopyResult result = CopySeriesListToFolder(series, m_strFolder, WithTrailingSlash(target), makeLevels, host);
    m_bBusy = 0;
    return result;
}

void MCSeriesFolderDialog::OnCreateDicomDir()
{
    // Only a result of 1 counts as success.
    if (CreateDicomDirInFolder(m_strFolder, false, false, true) != 1) {
        VLShowMessage(m_strCreateFailed, MCMessageIcon::Information);
        return;
    }
    // The file name is appended directly, so m_strFolder has to end with a slash, as the
    // MCDlgOpenSeries constructor sees to.
    if (VLAskYesNo(QStringLiteral("The DICOMDIR created successfully.   \nDo you wish to open it?")))
        AppShell().ShowOpenDicomDirDialog(m_strFolder + QStringLiteral("DICOMDIR"), false);
}

MCDlgOpenSeries::MCDlgOpenSeries(const QString& folder, QWidget* parent) : MCSeriesFolderDialog(parent)
{
    setWindowTitle(QStringLiteral("Open Series"));
    setObjectName(QString::number(kResource));
    m_strFolder = WithTrailingSlash(folder);

    // The list and buttons are created first, because the connections below find the buttons by id
    // and would get null.
    QLayout* memory = BuildSeriesListArea(true);
    QHBoxLayout* buttons = BuildFileButtons();
    AddButton(buttons, "Close", IDCANCEL);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(memory);
    layout->addLayout(buttons);
    resize(720, 560);

    connect(Button(IDOK), &QPushButton::clicked, this, &MCDlgOpenSeries::OnOpen);
    connect(Button(1228), &QPushButton::clicked, this, &MCDlgOpenSeries::OnPreview);
    connect(Button(1617), &QPushButton::clicked, this, &MCDlgOpenSeries::OnCopyToFolder);
    connect(Button(IDCANCEL), &QPushButton::clicked, this, [this] { reject(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCDlgOpenSeries::OnListClick);

    // FillSeriesList returns early for an empty folder without touching this button, so it has to
    // start disabled.
    Button(1618)->setEnabled(false);
    m_memory->RefreshAvailable();
    FillSeriesList(m_strFolder);
}

// Picks the one row to preview. The current item can be unselected: if rows 2 and 5 are selected
// and Ctrl+click drops 5, row 5 stays current, so the first selected row, 2, is returned. With no
// selection the result is -1.
int MCDlgOpenSeries::CurrentRow() const
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return -1;
    const QTreeWidgetItem* current = m_list->currentItem();
    if (current && current->isSelected()) return m_list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(current));
    return rows.front();
}

// Adds up the selected series from zero on each change. Byte totals of 52428800 and 26214400 give
// 50 + 25 = 75 MB. A total is computed only while it is 0, so selecting the same series again is
// quick.
void MCDlgOpenSeries::OnListClick()
{
    EnableRowButtons(CurrentRow() >= 0);
    m_dMemoryRequiredMB = 0.0;
    {
        MCWaitCursor wait;
        for (int row : SelectedRows()) {
            CDicomDirSeries* series = m_dicomDir.GetSeriesAt(size_t(row));
            if (!series) continue;
            if (series->m_nTotalBytes == 0) series->ComputeTotalBytes();
            m_dMemoryRequiredMB += double(series->m_nTotalBytes) / kBytesPerMB;
        }
    }
    ShowRequired(m_dMemoryRequiredMB, false);
}

void MCDlgOpenSeries::OnOpen()
{
    OpenRows(SelectedRows());
}

void MCDlgOpenSeries::OnPreview()
{
    // Several rows may be selected, but only one is previewed.
    PreviewRow(CurrentRow());
}

void MCDlgOpenSeries::OnCopyToFolder()
{
    std::vector<const CDicomDirSeries*> series;
    for (int row : SelectedRows()) series.push_back(m_dicomDir.GetSeriesAt(size_t(row)));
    // Copied and Failed each get a message; Nothing passes silently, since the user chose no
    // folder or the dialog was busy.
    const MCCopyResult result = CopySeries(series, true, 0);
    if (result == MCCopyResult::Copied)
        VLShowMessage(QStringLiteral("Series was copied successfully   "), MCMessageIcon::Information);
    else if (result == MCCopyResult::Failed)
        VLShowMessage(QStringLiteral("Some series/files were not copied   "), MCMessageIcon::Error);
    m_list->setFocus();
}
