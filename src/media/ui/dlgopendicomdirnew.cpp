/*
 * Lets the user pick a study in a DICOMDIR tree and then open, preview or copy the series listed
 * for it. A tree selection refills the list, and a click in the list or a new image number
 * refreshes only what depends on the current series. OnInitDialog has to run before the dialog is
 * shown, because it loads the model that the tree and m_rows point into. List rows and m_rows run
 * in parallel, so a row index is the only link from a row to its series. Opening series pumps
 * messages while it works, and m_bBusy then holds off the handlers that would start something
 * else.
 */
#include "media/ui/dlgopendicomdirnew.h"

#include "app/base/mdidocument.h"
#include "app/base/frameshell.h"
#include "app/base/openroads.h"
#include "app/base/shellinterfaces.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "media/dicomdirtree.h"
#include "media/ui/dlgopendicomdir.h"
#include "media/ui/treedicomdir.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "ui/listctrl.h"
#include "app/base/memoryindicator.h"
#include "ui/pumpmessages.h"
#include "ui/sliderbutton.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// The series list: a click of the mouse anywhere in it (NM_CLICK) is reported once the view
// has settled the selection; keyboard moves are not.
class MCSeriesListCtrl : public MCListCtrl {
    Q_OBJECT
public:
    using MCListCtrl::MCListCtrl;

signals:
    void clickedInList();

protected:
    // A release over empty space is reported as well, so a click that clears the selection still
    // refreshes the buttons and the preview.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        MCListCtrl::mouseReleaseEvent(event);
        emit clickedInList();
    }
};

namespace {

// Edge length in pixels, used both for the button's icon area and for the requested thumbnail, so
// the two have to stay equal.
constexpr int kPreviewSize = 128;
// 1024 * 1024, so a series of 52428800 bytes counts as 50 MB.
constexpr double kBytesPerMB = 1048576.0;

}  // namespace

// The file pointer is only borrowed. Nothing is read from it until OnInitDialog.
MCDlgOpenDicomdirNew::MCDlgOpenDicomdirNew(const QString& rootFolder, CDicomFile* dicomdirFile)
    : m_strRootFolder(rootFolder), m_pDicomDirFile(dicomdirFile)
{
    setWindowTitle(QStringLiteral("Open DICOMDIR"));
    BuildControls();
}

// The child widgets are deleted by the QObject base, after the members of this class are gone.
// Whatever they hold of the model must therefore be released here.
MCDlgOpenDicomdirNew::~MCDlgOpenDicomdirNew()
{
    if (m_memory) m_memory->Stop();
    // The tree's records point into the model, which goes first.
    if (m_pTree) m_pTree->SetDicomDir(nullptr, false, false);
}

// Runs once from the constructor, before any data exists, so it may only create, arrange and
// connect controls. The numbers given to NamedControl identify the controls.
void MCDlgOpenDicomdirNew::BuildControls()
{
    m_pTree = NamedControl(new MCTreeDicomDir(this), 1476);
    m_pTree->setMinimumHeight(170);

    auto* list = new MCSeriesListCtrl(this);
    // The derived pointer stays in a local because m_pList has the base type, which lacks the
    // clickedInList signal connected below.
    m_pList = list;
    NamedControl(m_pList, 1010);
    m_pList->InsertColumn(0, QStringLiteral("#"), 40);
    m_pList->InsertColumn(1, QStringLiteral("Series"), 300);
    // The rows must stay in the order of m_rows, so the header takes no clicks that could ask for
    // another order.
    m_pList->header()->setSectionsClickable(false);
    m_pList->SetGridLines();
    m_pList->setMinimumSize(420, 200);

    m_pShowPreview = NamedControl(new QCheckBox(QStringLiteral("Show Image Preview"), this), 1240);
    m_pPreview = NamedControl(new QPushButton(this), 1228);
    m_pPreview->setFlat(true);
    m_pPreview->setIconSize(QSize(kPreviewSize, kPreviewSize));
    m_pPreview->setIcon(DicomDirPreviewPlaceholder());
    // The whole frame of the button around the thumbnail, whatever the style's margins.
    m_pPreview->setFixedSize(m_pPreview->sizeHint().expandedTo(m_pPreview->minimumSizeHint()));
    auto* numberLabel = new QLabel(QStringLiteral("Image Number:"), this);
    numberLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pImageNumber = new MCSliderButton(this);
    m_pImageNumber->Create(false, QStringLiteral("0"), QRect(), this, 1691);
    NamedControl(m_pImageNumber, 1691);
    m_pImageNumber->setFixedWidth(60);

    QFrame* previewFrame = EtchedFrame(this);
    auto* previewLayout = new QVBoxLayout(previewFrame);
    previewLayout->addWidget(m_pShowPreview);
    previewLayout->addWidget(m_pPreview, 0, Qt::AlignHCenter);
    auto* numberRow = new QHBoxLayout;
    numberRow->addStretch();
    numberRow->addWidget(numberLabel);
    numberRow->addWidget(m_pImageNumber);
    previewLayout->addLayout(numberRow);
    previewLayout->addStretch();

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_pList, 1);
    middle->addWidget(previewFrame);

    m_chkCalculate = NamedControl(new QCheckBox(QStringLiteral("Calculate memory required"), this), 1604);
    m_pRequired = NamedControl(new QLabel(this), 1635);
    m_pAvailable = NamedControl(new QLabel(this), 1634);
    // Room for the widest figure, so the row does not move while the text blinks.
    const int figure = fontMetrics().horizontalAdvance(QStringLiteral("000000.00MB"));
    m_pRequired->setMinimumWidth(figure);
    m_pAvailable->setMinimumWidth(figure);
    QFrame* memoryFrame = EtchedFrame(this);
    auto* memoryRow = new QHBoxLayout(memoryFrame);
    memoryRow->addWidget(m_chkCalculate);
    memoryRow->addStretch();
    memoryRow->addWidget(new QLabel(QStringLiteral("Memory required:"), this));
    memoryRow->addWidget(m_pRequired);
    memoryRow->addSpacing(12);
    memoryRow->addWidget(new QLabel(QStringLiteral("Memory available:"), this));
    memoryRow->addWidget(m_pAvailable);

    m_pOpenSeries = NamedControl(new QPushButton(QStringLiteral("Open Series"), this), 1478);
    m_pPreviewSeries = NamedControl(new QPushButton(QStringLiteral("Preview Series..."), this), 1481);
    m_pCopy = NamedControl(new QPushButton(QStringLiteral("Copy to folder..."), this), 1617);
    m_pDone = NamedControl(new QPushButton(QStringLiteral("Done"), this), IDOK);
    m_pDone->setDefault(true);
    m_pHelp = NamedControl(new QPushButton(QStringLiteral("Help..."), this), 1367);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_pOpenSeries, m_pPreviewSeries, m_pCopy, m_pDone, m_pHelp}) {
        // Without this a focused button would take over the Enter key from "Done".
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTree, 1);
    layout->addLayout(middle, 1);
    layout->addWidget(memoryFrame);
    layout->addLayout(buttons);

    // Needs both labels, so it can only be created after them.
    m_memory = new MCMemoryIndicator(m_pRequired, m_pAvailable, this);

    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &MCDlgOpenDicomdirNew::OnTreeSelChanged);
    connect(list, &MCSeriesListCtrl::clickedInList, this, &MCDlgOpenDicomdirNew::OnClickList);
    connect(m_pOpenSeries, &QPushButton::clicked, this, &MCDlgOpenDicomdirNew::OnOpenSeries);
    connect(m_pPreviewSeries, &QPushButton::clicked, this, &MCDlgOpenDicomdirNew::OnPreviewSeries);
    connect(m_pCopy, &QPushButton::clicked, this, &MCDlgOpenDicomdirNew::OnCopyToFolder);
    // clicked, unlike toggled, is not emitted by setChecked, so setting the box in OnInitDialog
    // does not run the handler.
    connect(m_pShowPreview, &QCheckBox::clicked, this, &MCDlgOpenDicomdirNew::OnShowPreview);
    connect(m_chkCalculate, &QCheckBox::clicked, this, &MCDlgOpenDicomdirNew::OnCalculateMemorySwitch);
    connect(m_pHelp, &QPushButton::clicked, this, &MCDlgOpenDicomdirNew::OnHelp);
    // While series are being opened or copied "Done" does nothing, since closing would pull the
    // dialog away from the running loop.
    connect(m_pDone, &QPushButton::clicked, this, [this] {
        if (m_bBusy) return;
        m_memory->Stop();
        accept();
    });
    connect(m_pImageNumber, &MCSliderButton::sliderMessage, this, &MCDlgOpenDicomdirNew::OnSliderMessage);
    // textEdited reports only what the user types, not the text set by ShowImageNumber.
    connect(m_pImageNumber, &QLineEdit::textEdited, this, &MCDlgOpenDicomdirNew::OnImageNumberChanged);
}

// The model is loaded before the tree gets its address, and the placeholder is made before
// anything falls back on it. A false return comes before any of this, so the dialog stays as
// constructed.
bool MCDlgOpenDicomdirNew::OnInitDialog()
{
    if (!m_pDicomDirFile || m_strRootFolder.isEmpty()) return false;
    {
        MCWaitCursor wait;
        m_DicomDir.LoadFromDataset(m_strRootFolder, *m_pDicomDirFile);
        m_pTree->SetDicomDir(&m_DicomDir, false, false);
    }
    m_placeholder = DicomDirPreviewPlaceholder();
    m_preview = m_placeholder;
    m_pPreview->setIcon(m_preview);
    setWindowTitle(QStringLiteral("Open DICOMDIR (%1)").arg(m_strRootFolder));
    m_memory->RefreshAvailable();
    LoadCalculateMemory();
    m_pShowPreview->setChecked(m_bShowPreview != 0);
    ShowImageNumber();
    UpdateButtons();
    return true;
}

// Only Rejected needs translating, as its value 0 is not a dialog button id. The result of
// accept() is passed on as it is.
int MCDlgOpenDicomdirNew::DoModal()
{
    if (!OnInitDialog()) return -1;
    const int result = exec();
    return result == QDialog::Rejected ? IDCANCEL : result;
}

// The pointers belong to m_DicomDir, and the caller must not delete them. The second bound keeps
// the lookup inside m_rows should the list ever hold more rows.
std::vector<CDicomDirSeries*> MCDlgOpenDicomdirNew::SelectedSeries() const
{
    std::vector<CDicomDirSeries*> selected;
    for (int row = 0; row < m_pList->GetItemCount() && size_t(row) < m_rows.size(); ++row)
        if (m_pList->topLevelItem(row)->isSelected()) selected.push_back(m_rows[size_t(row)]);
    return selected;
}

// Focus alone is not enough, because Ctrl+click can deselect the row that keeps the focus. With
// rows 0, 2 and 3 selected and the focus on 3, row 3 is current; once 3 is deselected that way,
// the answer is row 0.
CDicomDirSeries* MCDlgOpenDicomdirNew::CurrentSeries() const
{
    if (QTreeWidgetItem* focused = m_pList->currentItem(); focused && focused->isSelected()) {
        const int row = m_pList->indexOfTopLevelItem(focused);
        if (row >= 0 && size_t(row) < m_rows.size()) return m_rows[size_t(row)];
    }
    const std::vector<CDicomDirSeries*> selected = SelectedSeries();
    return selected.empty() ? nullptr : selected.front();
}

// A null study just empties the list. Null series are skipped without leaving a gap: for a study
// holding A, null, B the rows are "1" for A and "2" for B. A row index is therefore not an index
// into m_series, which is why OnOpenSeries searches for the series.
void MCDlgOpenDicomdirNew::FillSeriesList(CDicomDirStudy* study)
{
    m_pList->DeleteAllItems();
    m_rows.clear();
    if (!study) return;
    for (CDicomDirSeries* series : study->m_series) {
        if (!series) continue;
        const int row = int(m_rows.size());
        m_pList->InsertItem(row, QString::number(row + 1));
        m_pList->SetItemText(row, 1, DicomDirSeriesRowLabel(*series));
        m_rows.push_back(series);
    }
}

void MCDlgOpenDicomdirNew::OnTreeSelChanged()
{
    const MCTreeDicomDirItem* item = m_pTree->GetSelectedItemData();
    // Level 2 marks a study, and only then is the cast of pNode valid. Any other selection leaves
    // the rows as they are.
    if (item && item->nLevel == 2) FillSeriesList(static_cast<CDicomDirStudy*>(item->pNode));
    // The old number counted images of another series, so it starts again at the first image
    // before the preview is drawn.
    m_nImageNumber = 0;
    ShowImageNumber();
    UpdateButtons();
    UpdateMemory();
    UpdatePreview();
}

// The same refresh as after a tree selection, but without refilling the list, which would lose the
// selection just made.
void MCDlgOpenDicomdirNew::OnClickList()
{
    m_nImageNumber = 0;
    ShowImageNumber();
    UpdateButtons();
    UpdateMemory();
    UpdatePreview();
}

// The image number is zero-based: a series of 120 images gives the range 0 to 119, and one without
// images gives 0 to 0. The count is capped before it is narrowed to int.
void MCDlgOpenDicomdirNew::UpdateButtons()
{
    m_pImageNumber->m_nMinimum = 0;
    m_pImageNumber->m_nMaximum = 0;
    const CDicomDirSeries* current = CurrentSeries();
    if (current && current->GetImageCount() > 0)
        m_pImageNumber->m_nMaximum = int(std::min<size_t>(current->GetImageCount() - 1, INT32_MAX));
    m_pOpenSeries->setEnabled(current);
    // The preview itself is done by a hook, so without an installed one the button stays disabled
    // even for a current series.
    m_pPreviewSeries->setEnabled(current && MCDlgOpenDicomdir::SeriesPreviewHook());
    m_pCopy->setEnabled(current);
    m_pImageNumber->setEnabled(current);
}

// Sums over all selected rows, not just the current one: two series of 52428800 bytes give 100 MB.
// The old figure is cleared first, so it does not linger when the option is off or the sum is
// zero.
void MCDlgOpenDicomdirNew::UpdateMemory()
{
    m_memory->Clear();
    if (!m_bCalculateMemory) return;
    double sum = 0.0;
    {
        MCWaitCursor wait;
        for (CDicomDirSeries* series : SelectedSeries()) {
            // The total is kept in the series, with 0 meaning not yet computed, so selecting it
            // again costs nothing once a size is known.
            if (series->m_nTotalBytes == 0) series->ComputeTotalBytes();
            sum += double(series->m_nTotalBytes) / kBytesPerMB;
        }
    }
    if (sum > 0.0) m_memory->SetRequired(sum);
}

// Starts from the placeholder, which therefore stays when there is no current series, the preview
// is switched off or the image is not found. The number is checked for being negative before the
// cast, because -1 would become a huge index.
void MCDlgOpenDicomdirNew::UpdatePreview()
{
    m_preview = m_placeholder;
    const CDicomDirSeries* current = CurrentSeries();
    const CDicomDirImage* image =
        current && m_bShowPreview && m_nImageNumber >= 0 ? current->GetImage(size_t(m_nImageNumber)) : nullptr;
    // No separator is added here, so the root folder or the file name has to bring it.
    if (image) DicomDirPreviewThumbnail(m_strRootFolder + image->GetFileName(), kPreviewSize, &m_preview);
    m_pPreview->setIcon(m_preview);
}

void MCDlgOpenDicomdirNew::ShowImageNumber()
{
    // Keeps the control's own signals from coming back as user input while its text and value are
    // brought into line.
    const QSignalBlocker block(m_pImageNumber);
    m_pImageNumber->m_nValue = m_nImageNumber;
    m_pImageNumber->setText(QString::number(m_nImageNumber));
}

// Opens the selected rows one after another, each in its own document. The tree item supplies the
// patient and study indices, which are checked against the model before use because LoadSeries
// works with indices, not pointers.
void MCDlgOpenDicomdirNew::OnOpenSeries()
{
    if (m_bBusy) return;
    const MCTreeDicomDirItem* item = m_pTree->GetSelectedItemData();
    if (!item || item->nLevel != 2 || item->nPatient < 0 || item->nStudy < 0) return;
    const size_t p = size_t(item->nPatient), s = size_t(item->nStudy);
    if (p >= m_DicomDir.m_patients.size() || !m_DicomDir.m_patients[p]) return;
    const CDicomDirPatient* patient = m_DicomDir.m_patients[p];
    if (s >= patient->m_studies.size() || !patient->m_studies[s]) return;
    const CDicomDirStudy* study = patient->m_studies[s];

    // A copy of the selection, so clicks handled while messages are pumped do not change which
    // series are opened or the total shown.
    const std::vector<CDicomDirSeries*> selected = SelectedSeries();
    const int n = int(selected.size());
    MCDlgWaitForDICOMDIR wait;
    wait.Create(VLFrameWindow());
    wait.m_progress1.SetRange32(0, n);
    wait.m_progress1.SetPos(0);
    wait.m_strText1 = QStringLiteral("Open Series");
    wait.m_strText2 = QStringLiteral("Open Files");
    wait.UpdateData(false);
    wait.ShowWindow(true);
    // Must be set before the first PumpMessages, as from then on the buttons of this dialog can be
    // clicked again.
    m_bBusy = 1;
    // Pumped messages may destroy the dialog. The pointer then turns null, and the loop leaves
    // before touching a member.
    QPointer<MCDlgOpenDicomdirNew> alive(this);
    int k = 0;
    for (CDicomDirSeries* series : selected) {
        // Cancel takes effect between two series here; documents already opened stay open.
        if (wait.m_bCancelled) break;
        // Counted before loading, so with three rows the first pass shows "Open Series 1 From 3"
        // and the bar at 1 while that series is still being read.
        ++k;
        wait.m_strText1 = QStringLiteral("Open Series %1 From %2").arg(k).arg(n);
        wait.m_progress1.SetPos(k);
        wait.UpdateData(false);
        PumpMessages();
        size_t r = 0;
        // Turns the pointer into its index in the study. If it is not found, r ends at the size of
        // m_series and the row is passed over.
        while (r < study->m_series.size() && study->m_series[r] != series) {
            ++r;
            PumpMessages();
        }
        if (!alive) return;
        if (r < study->m_series.size() && AppShell().m_pDocTemplate) {
            MCDocument* doc = AppShell().m_pDocTemplate->OpenDocumentFile(QString(), true);
            // The cast gives null for a document of another kind, and nothing is loaded into it.
            if (auto* dicom = qobject_cast<CVarloDICOMDoc*>(doc))
                dicom->LoadSeries(m_DicomDir, p, s, r, &wait, false);
        }
        if (!alive) return;
        // Each opened series takes memory, so the available figure is renewed after every row.
        m_memory->RefreshAvailable();
        if (m_afterSeriesOpened) m_afterSeriesOpened(wait);
    }
    wait.DestroyWindow();
    m_bBusy = 0;
    m_memory->RefreshAvailable();
}

void MCDlgOpenDicomdirNew::OnPreviewSeries()
{
    if (m_bBusy) return;
    CDicomDirSeries* current = CurrentSeries();
    // The hook is tested again because this method is public and can be called without the button
    // being enabled.
    if (current && MCDlgOpenDicomdir::SeriesPreviewHook()) MCDlgOpenDicomdir::SeriesPreviewHook()(this, *current);
}

QString MCDlgOpenDicomdirNew::ChooseFolder()
{
    // Virtual, so a derived class can supply a folder without showing the question.
    return BrowseForCopyFolder(this, m_strRootFolder, QStringLiteral("Select folder"));
}

void MCDlgOpenDicomdirNew::OnCopyToFolder()
{
    if (m_bBusy) return;
    const QString folder = ChooseFolder();
    if (folder.isEmpty()) return;
    // Set only once a folder is chosen, so backing out of the choice leaves the dialog free for
    // other actions.
    m_bBusy = 1;
    const std::vector<CDicomDirSeries*> selected = SelectedSeries();
    RunCopySeriesToFolder(this, std::vector<const CDicomDirSeries*>(selected.begin(), selected.end()), m_strRootFolder,
                          folder);
    m_bBusy = 0;
}

void MCDlgOpenDicomdirNew::OnShowPreview()
{
    m_bShowPreview = m_pShowPreview->isChecked() ? 1 : 0;
    // Either loads the thumbnail for the present image number or brings back the placeholder.
    UpdatePreview();
}

void MCDlgOpenDicomdirNew::OnCalculateMemorySwitch()
{
    // The switch is handled before UpdateMemory, which decides by m_bCalculateMemory whether to
    // sum at all.
    OnCalculateMemory();
    UpdateMemory();
}

// Only a moved or closed slider carries a new number; other messages leave the current image
// alone.
void MCDlgOpenDicomdirNew::OnSliderMessage(int message, int value, int)
{
    if (message != MSG_SLIDER_VALUE && message != MSG_SLIDER_CLOSED) return;
    m_nImageNumber = value;
    ShowImageNumber();
    UpdatePreview();
}

// The text is left as typed, since rewriting it would disturb the user in mid-entry. " 12 " gives
// 12, while an empty field or "abc" counts as 0.
void MCDlgOpenDicomdirNew::OnImageNumberChanged()
{
    bool ok = false;
    const int value = m_pImageNumber->text().trimmed().toInt(&ok);
    m_nImageNumber = ok ? value : 0;
    m_pImageNumber->m_nValue = m_nImageNumber;
    // Puts the cursor behind the last character without selecting, so the next digit is appended.
    m_pImageNumber->end(false);
    UpdatePreview();
}

void MCDlgOpenDicomdirNew::OnHelp()
{
    UiShell().ShowHelp(HelpContextOfDialog(kTemplateId));
}

void ShowOpenDicomDirNewDialog(const QString& path)
{
    const std::unique_ptr<CDicomFile> file = ReadDicomDirForBrowser(path);
    if (!file) return;
    // The path is made absolute so the root folder does not depend on the current directory. The
    // file is declared before the dialog and so outlives it, and the heap allocation lets the
    // dialog be destroyed under the wait cursor below.
    auto dialog = std::make_unique<MCDlgOpenDicomdirNew>(FolderOfPath(QFileInfo(path).absoluteFilePath()), file.get());
    dialog->DoModal();
    MCWaitCursor wait;   // the model of a large medium takes a while to go
    dialog.reset();
}

#include "dlgopendicomdirnew.moc"
