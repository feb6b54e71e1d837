#include "media/ui/dlgopendicomdirnew.h"

#include "app/appmessages.h"
#include "app/mdidocument.h"
#include "app/opendocuments.h"
#include "app/profile.h"
#include "app/shellinterfaces.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/render.h"
#include "media/copytofolder.h"
#include "media/dicomdirtree.h"
#include "media/ui/createdicomdir.h"
#include "media/ui/memoryindicator.h"
#include "media/ui/treedicomdir.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "ui/listctrl.h"
#include "ui/pumpmessages.h"
#include "ui/sliderbutton.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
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
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        MCListCtrl::mouseReleaseEvent(event);
        emit clickedInList();
    }
};

namespace {

constexpr int kPreviewSize = 128;
constexpr double kBytesPerMB = 1048576.0;

const QString kSettings = QStringLiteral("Settings");
const QString kCalculateMemory = QStringLiteral("Calculate Memory");

// The preview before any image is shown: a dark square with a thin frame.
QImage PlaceholderPreview()
{
    QImage image(kPreviewSize, kPreviewSize, QImage::Format_RGB32);
    image.fill(QColor(64, 64, 64));
    QPainter painter(&image);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(0, 0, kPreviewSize - 1, kPreviewSize - 1);
    return image;
}

// The report view's grid lines: each cell's right and bottom edge.
class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

QFrame* EtchedFrame(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return frame;
}

// The copy's questions, messages and one-bar progress for the dialog.
class CopyHost : public MCCopyToFolderHost {
public:
    explicit CopyHost(QWidget* owner) : m_owner(owner) {}
    void ShowError(const QString& text) override { VLShowMessage(text, MCMessageIcon::Error); }
    void ShowInformation(const QString& text) override { VLShowMessage(text, MCMessageIcon::Information); }
    MCReplaceAnswer AskReplace(const QString& text, bool withCancel) override
    {
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel) buttons |= QMessageBox::Cancel;
        switch (QMessageBox::question(m_owner, QString(), text, buttons)) {
        case QMessageBox::Yes:
            return MCReplaceAnswer::Yes;
        case QMessageBox::No:
            return MCReplaceAnswer::No;
        default:
            return withCancel ? MCReplaceAnswer::Cancel : MCReplaceAnswer::No;
        }
    }
    void BeginProgress(int) override
    {
        m_wait.m_pCancelFlag = &m_cancel;
        m_wait.Create(m_owner);
        m_wait.ShowWindow(true);
    }
    void SetSeriesProgress(int number, int count) override
    {
        m_wait.m_progress.SetRange32(1, count);
        m_wait.m_progress.SetPos(number);
        m_wait.SetMessage(QStringLiteral("Copy series %1 from %2").arg(number).arg(count));
    }
    bool Cancelled() override
    {
        PumpMessages();
        return m_cancel != 0;
    }
    void EndProgress() override { m_wait.DestroyWindow(); }
    void WriteDicomDir(const QString& folder) override { CreateDicomDirInFolder(folder, false, true, false); }

private:
    QWidget* m_owner;
    MCDlgWaitCancel m_wait;
    int m_cancel = 0;
};

}  // namespace

MCDlgOpenDicomdirNew::MCDlgOpenDicomdirNew(const QString& rootFolder, CDicomFile* dicomdirFile)
    : m_strRootFolder(rootFolder), m_pDicomDirFile(dicomdirFile)
{
    setWindowTitle(QStringLiteral("Open DICOMDIR"));
    BuildControls();
}

MCDlgOpenDicomdirNew::~MCDlgOpenDicomdirNew()
{
    if (m_pMemory) m_pMemory->Stop();
    // The tree's records point into the model, which goes first.
    if (m_pTree) m_pTree->SetDicomDir(nullptr, false, false);
}

std::function<void(QWidget*, CDicomDir&, CDicomDirSeries&)>& MCDlgOpenDicomdirNew::PreviewSeriesHook()
{
    static std::function<void(QWidget*, CDicomDir&, CDicomDirSeries&)> hook;
    return hook;
}

void MCDlgOpenDicomdirNew::BuildControls()
{
    m_pTree = new MCTreeDicomDir(this);
    m_pTree->setObjectName(QStringLiteral("1476"));
    m_pTree->setMinimumHeight(170);

    auto* list = new MCSeriesListCtrl(this);
    m_pList = list;
    m_pList->setObjectName(QStringLiteral("1010"));
    m_pList->InsertColumn(0, QStringLiteral("#"), 40);
    m_pList->InsertColumn(1, QStringLiteral("Series"), 300);
    m_pList->header()->setSectionsClickable(false);
    m_pList->setItemDelegate(new GridLineDelegate(m_pList));
    m_pList->setMinimumSize(420, 200);

    m_pShowPreview = new QCheckBox(QStringLiteral("Show Image Preview"), this);
    m_pPreview = new QPushButton(this);
    m_pPreview->setFlat(true);
    m_pPreview->setFixedSize(kPreviewSize + 8, kPreviewSize + 8);
    m_pPreview->setIconSize(QSize(kPreviewSize, kPreviewSize));
    auto* numberLabel = new QLabel(QStringLiteral("Image Number:"), this);
    numberLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pImageNumber = new MCSliderButton(this);
    m_pImageNumber->Create(false, QStringLiteral("0"), QRect(), this, 1691);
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

    m_pCalculate = new QCheckBox(QStringLiteral("Calculate memory required"), this);
    m_pRequired = new QLabel(this);
    m_pAvailable = new QLabel(this);
    m_pRequired->setObjectName(QStringLiteral("1635"));
    m_pAvailable->setObjectName(QStringLiteral("1634"));
    // Room for the widest figure, so the row does not move while the text blinks.
    const int figure = fontMetrics().horizontalAdvance(QStringLiteral("000000.00MB"));
    m_pRequired->setMinimumWidth(figure);
    m_pAvailable->setMinimumWidth(figure);
    QFrame* memoryFrame = EtchedFrame(this);
    auto* memoryRow = new QHBoxLayout(memoryFrame);
    memoryRow->addWidget(m_pCalculate);
    memoryRow->addStretch();
    memoryRow->addWidget(new QLabel(QStringLiteral("Memory required:"), this));
    memoryRow->addWidget(m_pRequired);
    memoryRow->addSpacing(12);
    memoryRow->addWidget(new QLabel(QStringLiteral("Memory available:"), this));
    memoryRow->addWidget(m_pAvailable);

    m_pOpenSeries = new QPushButton(QStringLiteral("Open Series"), this);
    m_pPreviewSeries = new QPushButton(QStringLiteral("Preview Series..."), this);
    m_pCopy = new QPushButton(QStringLiteral("Copy to folder..."), this);
    m_pDone = new QPushButton(QStringLiteral("Done"), this);
    m_pDone->setDefault(true);
    m_pHelp = new QPushButton(QStringLiteral("Help..."), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_pOpenSeries, m_pPreviewSeries, m_pCopy, m_pDone, m_pHelp}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTree, 1);
    layout->addLayout(middle, 1);
    layout->addWidget(memoryFrame);
    layout->addLayout(buttons);

    m_pMemory = new MCMemoryIndicator(m_pRequired, m_pAvailable, this);

    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &MCDlgOpenDicomdirNew::OnTreeSelChanged);
    connect(list, &MCSeriesListCtrl::clickedInList, this, &MCDlgOpenDicomdirNew::OnClickList);
    connect(m_pOpenSeries, &QPushButton::clicked, this, &MCDlgOpenDicomdirNew::OnOpenSeries);
    connect(m_pPreviewSeries, &QPushButton::clicked, this, &MCDlgOpenDicomdirNew::OnPreviewSeries);
    connect(m_pCopy, &QPushButton::clicked, this, &MCDlgOpenDicomdirNew::OnCopyToFolder);
    connect(m_pShowPreview, &QCheckBox::clicked, this, &MCDlgOpenDicomdirNew::OnShowPreview);
    connect(m_pCalculate, &QCheckBox::clicked, this, &MCDlgOpenDicomdirNew::OnCalculateMemory);
    connect(m_pHelp, &QPushButton::clicked, this, &MCDlgOpenDicomdirNew::OnHelp);
    connect(m_pDone, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(m_pImageNumber, &MCSliderButton::sliderMessage, this, &MCDlgOpenDicomdirNew::OnSliderMessage);
    connect(m_pImageNumber, &QLineEdit::textEdited, this, &MCDlgOpenDicomdirNew::OnImageNumberChanged);
}

bool MCDlgOpenDicomdirNew::OnInitDialog()
{
    if (!m_pDicomDirFile || m_strRootFolder.isEmpty()) return false;
    {
        MCWaitCursor wait;
        m_DicomDir.LoadFromDataset(m_strRootFolder, *m_pDicomDirFile);
        m_pTree->SetDicomDir(&m_DicomDir, false, false);
    }
    m_preview = PlaceholderPreview();
    m_pPreview->setIcon(QPixmap::fromImage(m_preview));
    setWindowTitle(QStringLiteral("Open DICOMDIR (%1)").arg(m_strRootFolder));
    m_pMemory->RefreshAvailable();
    m_bCalculateMemory = theApp.GetProfile().GetProfileInt(kSettings, kCalculateMemory, 1);
    m_pMemory->SetCalculate(m_bCalculateMemory != 0);
    m_pShowPreview->setChecked(m_bShowPreview != 0);
    m_pCalculate->setChecked(m_bCalculateMemory != 0);
    ShowImageNumber();
    UpdateButtons();
    return true;
}

int MCDlgOpenDicomdirNew::DoModal()
{
    if (!OnInitDialog()) return -1;
    return exec();
}

std::vector<CDicomDirSeries*> MCDlgOpenDicomdirNew::SelectedSeries() const
{
    std::vector<CDicomDirSeries*> selected;
    for (int row = 0; row < m_pList->GetItemCount() && size_t(row) < m_rows.size(); ++row)
        if (m_pList->topLevelItem(row)->isSelected()) selected.push_back(m_rows[size_t(row)]);
    return selected;
}

CDicomDirSeries* MCDlgOpenDicomdirNew::CurrentSeries() const
{
    if (QTreeWidgetItem* focused = m_pList->currentItem(); focused && focused->isSelected()) {
        const int row = m_pList->indexOfTopLevelItem(focused);
        if (row >= 0 && size_t(row) < m_rows.size()) return m_rows[size_t(row)];
    }
    const std::vector<CDicomDirSeries*> selected = SelectedSeries();
    return selected.empty() ? nullptr : selected.front();
}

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
    if (item && item->nLevel == 2) FillSeriesList(static_cast<CDicomDirStudy*>(item->pNode));
    m_nImageNumber = 0;
    ShowImageNumber();
    UpdateButtons();
    UpdateMemory();
    UpdatePreview();
}

void MCDlgOpenDicomdirNew::OnClickList()
{
    m_nImageNumber = 0;
    ShowImageNumber();
    UpdateButtons();
    UpdateMemory();
    UpdatePreview();
}

void MCDlgOpenDicomdirNew::UpdateButtons()
{
    m_pImageNumber->m_nMinimum = 0;
    m_pImageNumber->m_nMaximum = 0;
    const CDicomDirSeries* current = CurrentSeries();
    if (current && current->GetImageCount() > 0)
        m_pImageNumber->m_nMaximum = int(std::min<size_t>(current->GetImageCount() - 1, INT32_MAX));
    m_pOpenSeries->setEnabled(current);
    m_pPreviewSeries->setEnabled(current && PreviewSeriesHook());
    m_pCopy->setEnabled(current);
    m_pImageNumber->setEnabled(current);
}

void MCDlgOpenDicomdirNew::UpdateMemory()
{
    m_pMemory->Clear();
    if (!m_bCalculateMemory) return;
    double sum = 0.0;
    {
        MCWaitCursor wait;
        for (CDicomDirSeries* series : SelectedSeries()) {
            if (series->m_nTotalBytes == 0) series->ComputeTotalBytes();
            sum += double(series->m_nTotalBytes) / kBytesPerMB;
        }
    }
    if (sum > 0.0) m_pMemory->SetRequired(sum);
}

void MCDlgOpenDicomdirNew::UpdatePreview()
{
    m_preview = PlaceholderPreview();
    const CDicomDirSeries* current = CurrentSeries();
    const CDicomDirImage* image =
        current && m_bShowPreview && m_nImageNumber >= 0 ? current->GetImage(size_t(m_nImageNumber)) : nullptr;
    if (image) {
        MCWaitCursor wait;
        const QString path = image->GetFullPath();
        CDicomFile header;
        if (header.ReadHeaderOnly(path) && header.m_nContentKind == kContentImage) {
            CDicomFile file;
            if (file.OpenFirstFrame(path))
                if (MCImage* frame = file.GetDecodedFrame(0)) {
                    QImage thumbnail;
                    if (CreateSquareThumbnail(thumbnail, &file, frame, kPreviewSize) && !thumbnail.isNull())
                        m_preview = thumbnail;
                }
        }
    }
    m_pPreview->setIcon(QPixmap::fromImage(m_preview));
}

void MCDlgOpenDicomdirNew::ShowImageNumber()
{
    const QSignalBlocker block(m_pImageNumber);
    m_pImageNumber->m_nValue = m_nImageNumber;
    m_pImageNumber->setText(QString::number(m_nImageNumber));
}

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

    const std::vector<CDicomDirSeries*> selected = SelectedSeries();
    const int n = int(selected.size());
    MCDlgWaitForDICOMDIR wait;
    wait.Create(VLMainWindow());
    wait.m_progress1.SetRange32(0, n);
    wait.m_progress1.SetPos(0);
    wait.m_strText1 = QStringLiteral("Open Series");
    wait.m_strText2 = QStringLiteral("Open Files");
    wait.UpdateData(false);
    wait.ShowWindow(true);
    m_bBusy = true;
    QPointer<MCDlgOpenDicomdirNew> alive(this);
    int k = 0;
    for (CDicomDirSeries* series : selected) {
        if (wait.m_bCancelled) break;
        ++k;
        wait.m_strText1 = QStringLiteral("Open Series %1 From %2").arg(k).arg(n);
        wait.m_progress1.SetPos(k);
        wait.UpdateData(false);
        PumpMessages();
        size_t r = 0;
        while (r < study->m_series.size() && study->m_series[r] != series) {
            ++r;
            PumpMessages();
        }
        if (!alive) return;
        if (r < study->m_series.size() && theApp.m_pDocTemplate) {
            MCDocument* doc = theApp.m_pDocTemplate->OpenDocumentFile(QString(), true);
            if (auto* dicom = qobject_cast<CVarloDICOMDoc*>(doc))
                dicom->LoadSeries(m_DicomDir, p, s, r, &wait, false);
        }
        if (!alive) return;
        m_pMemory->RefreshAvailable();
        if (m_afterSeriesOpened) m_afterSeriesOpened(wait);
    }
    wait.DestroyWindow();
    m_bBusy = false;
    m_pMemory->RefreshAvailable();
}

void MCDlgOpenDicomdirNew::OnPreviewSeries()
{
    if (m_bBusy) return;
    CDicomDirSeries* current = CurrentSeries();
    if (current && PreviewSeriesHook()) PreviewSeriesHook()(this, m_DicomDir, *current);
}

QString MCDlgOpenDicomdirNew::ChooseFolder()
{
    QFileDialog dialog(this, QStringLiteral("Select folder"), m_strRootFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

void MCDlgOpenDicomdirNew::OnCopyToFolder()
{
    if (m_bBusy) return;
    const QString folder = ChooseFolder();
    if (folder.isEmpty()) return;
    m_bBusy = true;
    const std::vector<CDicomDirSeries*> selected = SelectedSeries();
    CopyHost host(this);
    CopyDicomDirSeriesToFolder(std::vector<const CDicomDirSeries*>(selected.begin(), selected.end()),
                               m_strRootFolder, folder, host);
    m_bBusy = false;
}

void MCDlgOpenDicomdirNew::OnShowPreview()
{
    m_bShowPreview = m_pShowPreview->isChecked() ? 1 : 0;
    UpdatePreview();
}

void MCDlgOpenDicomdirNew::OnCalculateMemory()
{
    m_bCalculateMemory = m_pCalculate->isChecked() ? 1 : 0;
    m_pMemory->SetCalculate(m_bCalculateMemory != 0);
    theApp.GetProfile().WriteProfileInt(kSettings, kCalculateMemory, m_bCalculateMemory);
    UpdateMemory();
}

void MCDlgOpenDicomdirNew::OnSliderMessage(int message, int value, int)
{
    if (message != MSG_SLIDER_VALUE && message != MSG_SLIDER_CLOSED) return;
    m_nImageNumber = value;
    ShowImageNumber();
    UpdatePreview();
}

void MCDlgOpenDicomdirNew::OnImageNumberChanged()
{
    bool ok = false;
    const int value = m_pImageNumber->text().trimmed().toInt(&ok);
    m_nImageNumber = ok ? value : 0;
    m_pImageNumber->m_nValue = m_nImageNumber;
    m_pImageNumber->end(false);
    UpdatePreview();
}

void MCDlgOpenDicomdirNew::OnHelp()
{
    UiShell().ShowHelp(HelpContextOfDialog(kTemplateId));
}

void MCDlgOpenDicomdirNew::done(int result)
{
    if (m_bBusy) return;
    m_pMemory->Stop();
    QDialog::done(result == QDialog::Rejected ? IDCANCEL : result);
}

void MCDlgOpenDicomdirNew::closeEvent(QCloseEvent* event)
{
    if (m_bBusy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ShowOpenDicomDirNewDialog(const QString& path)
{
    CDicomFile file;
    bool valid = false;
    {
        MCWaitCursor wait;
        valid = file.ReadWholeFile(path) && file.m_nContentKind == kContentDicomDir;
    }
    if (!valid) {
        VLShowMessage(QStringLiteral("Invalid DICOMDIR file.      "), MCMessageIcon::Error);
        return;
    }
    auto dialog = std::make_unique<MCDlgOpenDicomdirNew>(FolderOfPath(QFileInfo(path).absoluteFilePath()), &file);
    dialog->DoModal();
    MCWaitCursor wait;   // the model of a large medium takes a while to go
    dialog.reset();
}

#include "dlgopendicomdirnew.moc"
