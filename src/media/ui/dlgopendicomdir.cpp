/*
 * Runs the modal browser over a DICOMDIR that has already been read. OnInitDialog() builds the
 * directory model from the file and hands it to the tree; after that each change of selection goes
 * through OnSelChanged(), which refreshes the element list, the memory figures, the image number,
 * the preview and the enabled buttons. The action handlers read the tree's selection afresh and
 * return at once while m_bBusy is set, so one action cannot start inside another. The tree points
 * into the model and the dialog into the caller's file, so file, model and tree have to go in the
 * reverse of that order.
 */
#include "media/ui/dlgopendicomdir.h"

#include "app/base/appmessages.h"
#include "app/base/mdidocument.h"
#include "app/base/openroads.h"
#include "app/base/profile.h"
#include "app/base/shelldialogs.h"
#include "app/base/shellinterfaces.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "dicom/tagdump.h"
#include "document/varlodicomdoc.h"
#include "media/thumbnail.h"
#include "media/ui/dicomdirdialogparts.h"
#include "media/ui/treedicomdir.h"
#include "platform/pathparts.h"
#include "platform/replacefile.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "app/base/filedialog.h"
#include "app/base/memoryindicator.h"
#include "ui/sliderbutton.h"
#include "ui/smallcontrols.h"
#include "ui/taglist.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewSize = 128;

// Button() finds push buttons by these numbers, written in decimal as object names, so an id has
// to be the same where a control is built and where it is looked up.
enum ControlId {
    kTree = 1476,
    kShowPreview = 1240,
    kPreviewButton = 1228,
    kImageNumber = 1691,
    kTagList = 1010,
    kCalculate = 1604,
    kRequired = 1635,
    kAvailable = 1634,
    kOpenSeries = 1478,
    kPreviewSeries = 1481,
    kOpenFile = 1479,
    kViewHeader = 1480,
    kExport = 1165,
    kCopy = 1617,
    kDone = 1,
    kHelp = 1367,
};

}  // namespace

// The hook is one function shared by all dialogs and created on first use. It is returned by
// reference so that the application can assign it; EnableButtons() and OnPreviewSeries() both test
// whether it is set.
std::function<void(QWidget*, CDicomDirSeries&)>& MCDlgOpenDicomdir::SeriesPreviewHook()
{
    static std::function<void(QWidget*, CDicomDirSeries&)> hook;
    return hook;
}

MCDlgOpenDicomdir::MCDlgOpenDicomdir(const QString& rootFolder, CDicomFile* dicomdirFile)
    : MCDicomDirDialog(nullptr), m_strRootFolder(rootFolder), m_pDicomFile(dicomdirFile)
{
    setWindowTitle(QStringLiteral("Open DICOMDIR"));
    setObjectName(QString::number(kDialogId));
    BuildControls();
}

// m_DicomDir is destroyed as a member before the base class deletes the child widgets, so without
// this call the tree would briefly outlive the model it points into.
MCDlgOpenDicomdir::~MCDlgOpenDicomdir()
{
    // The tree's records point into the model: they go first.
    m_tree->SetDicomDir(nullptr, true, true);
}

void MCDlgOpenDicomdir::BuildControls()
{
    auto* top = new QVBoxLayout(this);

    auto* upper = new QHBoxLayout;
    m_tree = NamedControl(new MCTreeDicomDir(this), kTree);
    m_tree->setMinimumSize(560, 230);
    upper->addWidget(m_tree, 1);

    QFrame* previewFrame = EtchedFrame(this);
    auto* previewBox = new QVBoxLayout(previewFrame);
    m_chkShowPreview = NamedControl(new QCheckBox(QStringLiteral("Show Image Preview"), previewFrame), kShowPreview);
    previewBox->addWidget(m_chkShowPreview);
    m_btnPreview = NamedControl(new QPushButton(previewFrame), kPreviewButton);
    m_btnPreview->setFlat(true);
    m_btnPreview->setIconSize(QSize(kPreviewSize, kPreviewSize));
    m_btnPreview->setFixedSize(kPreviewSize + 16, kPreviewSize + 16);
    previewBox->addWidget(m_btnPreview, 0, Qt::AlignHCenter);
    auto* numberRow = new QHBoxLayout;
    numberRow->addStretch(1);
    auto* numberLabel = NamedControl(new QLabel(QStringLiteral("Image Number:"), previewFrame), 1442);
    numberLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    numberRow->addWidget(numberLabel);
    m_editImage = new MCSliderButton(previewFrame);
    m_editImage->Create(false, QStringLiteral("0"), QRect(), previewFrame, kImageNumber);
    NamedControl(m_editImage, kImageNumber);
    m_editImage->setFixedWidth(60);
    numberRow->addWidget(m_editImage);
    previewBox->addLayout(numberRow);
    previewBox->addStretch(1);
    upper->addWidget(previewFrame);
    top->addLayout(upper, 1);

    m_list = NamedControl(new MCTagList(this), kTagList);
    m_list->setMinimumHeight(220);
    SetupTagListColumns(m_list);
    top->addWidget(m_list, 1);

    QFrame* memoryFrame = EtchedFrame(this);
    auto* memoryRow = new QHBoxLayout(memoryFrame);
    memoryRow->setContentsMargins(8, 2, 8, 2);
    m_chkCalculate = NamedControl(new QCheckBox(QStringLiteral("Calculate memory required"), memoryFrame), kCalculate);
    memoryRow->addWidget(m_chkCalculate);
    memoryRow->addStretch(1);
    memoryRow->addWidget(new QLabel(QStringLiteral("Memory required:"), memoryFrame));
    m_lblRequired = NamedControl(new QLabel(memoryFrame), kRequired);
    m_lblRequired->setMinimumWidth(90);
    memoryRow->addWidget(m_lblRequired);
    memoryRow->addWidget(new QLabel(QStringLiteral("Memory available:"), memoryFrame));
    m_lblAvailable = NamedControl(new QLabel(memoryFrame), kAvailable);
    m_lblAvailable->setMinimumWidth(90);
    memoryRow->addWidget(m_lblAvailable);
    top->addWidget(memoryFrame);
    // Takes both labels, so it can only be made once they exist.
    m_memory = new MCMemoryIndicator(m_lblRequired, m_lblAvailable, this);

    auto* buttons = new QHBoxLayout;
    // Adds a button at the right end of the row, so the order of the calls below is the order on
    // screen. Auto-default is off so that a focused button does not take over Enter from "Done".
    auto add = [&](int id, const char* text) {
        auto* b = NamedControl(new QPushButton(QString::fromLatin1(text), this), id);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    connect(add(kOpenSeries, "Open Series"), &QPushButton::clicked, this, &MCDlgOpenDicomdir::OnOpenSeries);
    connect(add(kPreviewSeries, "Preview Series..."), &QPushButton::clicked, this, &MCDlgOpenDicomdir::OnPreviewSeries);
    connect(add(kOpenFile, "Open File"), &QPushButton::clicked, this, &MCDlgOpenDicomdir::OnOpenFile);
    connect(add(kViewHeader, "View Header..."), &QPushButton::clicked, this, &MCDlgOpenDicomdir::OnViewHeader);
    connect(add(kExport, "Export to text file..."), &QPushButton::clicked, this, &MCDlgOpenDicomdir::OnExportText);
    connect(add(kCopy, "Copy to folder..."), &QPushButton::clicked, this, &MCDlgOpenDicomdir::OnCopyToFolder);
    buttons->addStretch(1);
    QPushButton* done = add(kDone, "Done");
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &MCDlgOpenDicomdir::OnDone);
    connect(add(kHelp, "Help..."), &QPushButton::clicked, this,
            [] { UiShell().ShowHelp(0x20000 + kDialogId); });
    top->addLayout(buttons);

    // The check boxes are connected by clicked and the number box by textEdited, which only user
    // input emits. setChecked() and setText() in the code therefore do not call these handlers,
    // and whoever sets a value has to refresh what depends on it.
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &MCDlgOpenDicomdir::OnSelChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &MCDlgOpenDicomdir::OnTagListDoubleClick);
    connect(m_chkShowPreview, &QCheckBox::clicked, this, &MCDlgOpenDicomdir::OnShowPreview);
    connect(m_chkCalculate, &QCheckBox::clicked, this, &MCDlgOpenDicomdir::OnCalculateMemory);
    connect(m_editImage, &MCSliderButton::sliderMessage, this,
            [this](int message, int value, int) { OnSliderMessage(message, value); });
    connect(m_editImage, &QLineEdit::textEdited, this, &MCDlgOpenDicomdir::OnImageNumberChanged);
}

// Gives null for an id that no push button carries. EnableButtons() uses the result unchecked, so
// the ids it passes must be ones BuildControls() has created.
QPushButton* MCDlgOpenDicomdir::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

// The initialisation runs here and not in exec(), so calling exec() directly would show an empty
// dialog.
int MCDlgOpenDicomdir::DoModal()
{
    if (!OnInitDialog()) return -1;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool MCDlgOpenDicomdir::OnInitDialog()
{
    if (!m_pDicomFile || m_strRootFolder.isEmpty()) return false;
    MCWaitCursor wait;
    m_DicomDir.LoadFromDataset(m_strRootFolder, *m_pDicomFile);
    // The placeholder has to exist before the tree is filled: a selection change during filling
    // reaches RebuildPreview(), which falls back on it.
    m_placeholder = DicomDirPreviewPlaceholder();
    m_preview = m_placeholder;
    m_btnPreview->setIcon(QIcon(m_preview));
    m_tree->SetDicomDir(&m_DicomDir, true, true);
    FillTagList(m_list, m_pDicomFile);
    setWindowTitle(QStringLiteral("%1 (%2)").arg(QStringLiteral("Open DICOMDIR"), m_strRootFolder));
    m_memory->RefreshAvailable();
    LoadCalculateMemory();
    m_chkShowPreview->setChecked(m_bShowPreview != 0);
    EnableButtons();
    return true;
}

const MCTreeDicomDirItem* MCDlgOpenDicomdir::Selected() const
{
    return m_tree->GetSelectedItemData();
}

// nLevel decides what pNode may be cast to: 1 is a patient, 2 a study, 3 a series and 4 an image.
// Level 0 stands for the whole DICOMDIR. A cast without testing the level first would read the
// wrong type.
CDicomDirSeries* MCDlgOpenDicomdir::SelectedSeries() const
{
    const MCTreeDicomDirItem* item = Selected();
    return item && item->nLevel == 3 ? static_cast<CDicomDirSeries*>(item->pNode) : nullptr;
}

// Plain concatenation, which relies on the root folder ending with '/': "D:/" and "A/B" give
// "D:/A/B".
QString MCDlgOpenDicomdir::FullPathOf(const CDicomDirImage* image) const
{
    return m_strRootFolder + image->GetFileName();
}

// Clears the memory figures and the image number first, so nothing from the previous selection
// survives when the new one has no value of its own.
void MCDlgOpenDicomdir::OnSelChanged()
{
    m_memory->Clear();
    const MCTreeDicomDirItem* item = Selected();
    m_nImageNumber = 0;
    if (!item) {
        m_list->DeleteAllItems();
    } else if (item->nLevel == 0) {
        FillTagList(m_list, m_pDicomFile);
    } else {
        ShowRequiredMemory(item);
        if (item->nLevel == 3) {
            auto* series = static_cast<CDicomDirSeries*>(item->pNode);
            m_editImage->m_nMinimum = 0;
            // The number counts from 0 here: 20 images give the range 0 to 19. The count is made
            // an int before 1 is taken off, so an empty series gives -1, which is raised to 0, and
            // not a huge unsigned value.
            m_editImage->m_nMaximum = std::max(0, int(series->GetImageCount()) - 1);
        } else if (item->nLevel == 4) {
            // For display only; at this level PreviewImage() takes the image from pNode and
            // ignores the number.
            m_nImageNumber = item->nImage + 1;
        }
        const CDicomHeader* record = nullptr;
        switch (item->nLevel) {
        case 1: record = static_cast<CDicomDirPatient*>(item->pNode)->m_pRecord; break;
        case 2: record = static_cast<CDicomDirStudy*>(item->pNode)->m_pRecord; break;
        case 3: record = static_cast<CDicomDirSeries*>(item->pNode)->m_pRecord; break;
        case 4: record = static_cast<CDicomDirImage*>(item->pNode)->m_pRecord; break;
        default: break;
        }
        FillTagList(m_list, record);
    }
    m_editImage->setText(QString::number(m_nImageNumber));
    RebuildPreview();
    EnableButtons();
}

// A selected image is its own preview, while a series shows the image at m_nImageNumber. The test
// for a negative number matters because the cast to size_t would turn -1 into a huge index.
// Patients, studies and the root have no preview.
const CDicomDirImage* MCDlgOpenDicomdir::PreviewImage() const
{
    const MCTreeDicomDirItem* item = Selected();
    if (!item) return nullptr;
    if (item->nLevel == 4) return static_cast<const CDicomDirImage*>(item->pNode);
    if (item->nLevel == 3 && m_nImageNumber >= 0)
        return static_cast<const CDicomDirSeries*>(item->pNode)->GetImage(size_t(m_nImageNumber));
    return nullptr;
}

// Starts from the placeholder and clears m_bPlaceholder only when a thumbnail was really made.
// With the preview switched off no image is looked up, so no image file is read.
void MCDlgOpenDicomdir::RebuildPreview()
{
    m_preview = m_placeholder;
    m_bPlaceholder = true;
    const CDicomDirImage* image = m_bShowPreview ? PreviewImage() : nullptr;
    if (image && DicomDirPreviewThumbnail(FullPathOf(image), kPreviewSize, &m_preview)) m_bPlaceholder = false;
    m_btnPreview->setIcon(QIcon(m_preview));
}

void MCDlgOpenDicomdir::EnableButtons()
{
    const MCTreeDicomDirItem* item = Selected();
    CDicomDirSeries* series = SelectedSeries();
    const bool seriesWithImages = series && series->GetImageCount() > 0;
    const bool image = item && item->nLevel == 4;
    // Copying works at every level, the root included; only an empty series or no selection rules
    // it out.
    Button(kCopy)->setEnabled(item && !(series && !seriesWithImages));
    Button(kOpenFile)->setEnabled(image);
    Button(kViewHeader)->setEnabled(image && bool(VLShellDialogs().viewFileHeader));
    Button(kOpenSeries)->setEnabled(seriesWithImages);
    Button(kPreviewSeries)->setEnabled(seriesWithImages && bool(SeriesPreviewHook()));
    m_editImage->setEnabled(seriesWithImages);
    Button(kExport)->setEnabled(m_pDicomFile != nullptr);
}

void MCDlgOpenDicomdir::OnOpenSeries()
{
    const MCTreeDicomDirItem* item = Selected();
    if (m_bBusy || !item || item->nLevel != 3 || !AppShell().m_pDocTemplate) return;
    // A copy of the tree's record, so that opening does not depend on the tree keeping its own
    // record in place meanwhile.
    const MCTreeDicomDirItem chosen = *item;
    m_bBusy = 1;
    OpenSeriesInNewDocument(m_DicomDir, chosen);
    m_bBusy = 0;
}

void MCDlgOpenDicomdir::OnPreviewSeries()
{
    CDicomDirSeries* series = SelectedSeries();
    if (m_bBusy || !series || !SeriesPreviewHook()) return;
    SeriesPreviewHook()(this, *series);
}

// Reads the header first and opens the file only if its content is an image; anything else is
// passed over silently. Every path from setting m_bBusy has to reach the line that clears it, or
// the other actions and "Done" would stay blocked.
void MCDlgOpenDicomdir::OnOpenFile()
{
    const MCTreeDicomDirItem* item = Selected();
    if (m_bBusy || !item || item->nLevel != 4) return;
    m_bBusy = 1;
    const QString path = FullPathOf(static_cast<const CDicomDirImage*>(item->pNode));
    CDicomFile header;
    if (header.ReadHeaderOnly(path) && header.m_nContentKind == kContentImage) {
        AppShell().OpenDocumentFile(path);
        // The newly opened document may have taken memory, so the available figure is read again.
        m_memory->RefreshAvailable();
    }
    m_bBusy = 0;
}

// Applies the same image test as OnOpenFile(), but hands the header to the viewer instead of
// opening a document. The header is a local object and ends with this call.
void MCDlgOpenDicomdir::OnViewHeader()
{
    const MCTreeDicomDirItem* item = Selected();
    if (m_bBusy || !item || item->nLevel != 4 || !VLShellDialogs().viewFileHeader) return;
    const QString path = FullPathOf(static_cast<const CDicomDirImage*>(item->pNode));
    CDicomFile header;
    if (!header.ReadHeaderOnly(path) || header.m_nContentKind != kContentImage) return;
    VLShellDialogs().viewFileHeader(header, path, UiShell().MainWindow());
}

void MCDlgOpenDicomdir::OnTagListDoubleClick()
{
    QTreeWidgetItem* row = m_list->currentItem();
    if (m_bBusy || !row || !m_pDicomFile) return;
    bool okGroup = false, okElement = false;
    // Columns 0 and 1 hold group and element in hexadecimal, so "0010" is read as 16. A row whose
    // texts do not parse is ignored.
    const uint group = row->text(0).toUInt(&okGroup, 16);
    const uint element = row->text(1).toUInt(&okElement, 16);
    if (!okGroup || !okElement) return;
    CDicomTag* tag = m_pDicomFile->FindTag(uint16_t(group), uint16_t(element));
    if (!tag) return;
    const QString vr = tag->GetVR();
    const bool undefined = tag->m_Value.IsUndefinedLength();
    // Decides whether the element holds items. Besides a plain SQ, that is a UN of undefined
    // length, or any element of undefined length in a file with implicit VR, where the data itself
    // carries no VR to go by.
    const bool opens = vr == QLatin1String("SQ") || (vr == QLatin1String("UN") && undefined) ||
                       (!m_pDicomFile->m_bExplicitVR && undefined);
    if (!opens) return;
    if (tag->GetItemCount() == 0) {
        QMessageBox::information(this, QApplication::applicationDisplayName(), QStringLiteral("The sequence is empty.    "));
        return;
    }
    if (VLShellDialogs().viewSequence) VLShellDialogs().viewSequence(*m_pDicomFile, *tag, this);
}

// Exports the elements of the whole DICOMDIR, whatever is selected in the tree.
void MCDlgOpenDicomdir::OnExportText()
{
    if (m_bBusy || !m_pDicomFile) return;
    QString name = m_pDicomFile->GetFileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Cuts at the last dot only: "a.b.dcm" suggests "a.b-Text.txt", and "DICOMDIR", having no dot,
    // suggests "DICOMDIR-Text.txt".
    if (dot >= 0) name = name.left(dot);
    MCFileDialogSimple dialog(false, QString(), QStringLiteral("%1-Text.txt").arg(name),
                        MCFileDialog::kHideReadOnly | MCFileDialog::kOverwritePrompt,
                        QStringLiteral("Text Files (*.txt)|*.txt||"), UiShell().MainWindow());
    dialog.m_strInitialDir = m_pDicomFile->GetFolder().isEmpty() ? m_strRootFolder : m_pDicomFile->GetFolder();
    if (dialog.DoModal() != IDOK) return;
    const QString path = dialog.GetPathName();

    // The text is gathered in memory first, so the target is touched by a single write at the end.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The byte order mark of UTF-16 little-endian. The length is given explicitly because
        // these are raw bytes, and what follows has to be in the same encoding.
        buffer.write("\xFF\xFE", 2);
        const QString charset = m_pDicomFile->GetSpecificCharacterSet();
        for (const CDicomTag* tag : m_pDicomFile->GetTagList()) DumpTagToText(&buffer, tag, -1, charset);
    }
    // A temporary file renamed over the old one: a failed write leaves it as it was.
    if (!WriteFileReplacing(path, bytes))
        VLShowMessage(QStringLiteral("I cannot create file!    "), MCMessageIcon::Error);
}

// m_bBusy is already set while the folder is being chosen, which keeps the other actions out for
// that time too. An empty folder name means there is nothing to copy to. The selection is read
// after the choice, not before.
void MCDlgOpenDicomdir::OnCopyToFolder()
{
    if (m_bBusy) return;
    m_bBusy = 1;
    const QString folder = BrowseForCopyFolder(this, m_strRootFolder);
    if (!folder.isEmpty()) RunCopyToFolder(this, m_DicomDir, Selected(), m_strRootFolder, folder);
    m_bBusy = 0;
}

void MCDlgOpenDicomdir::OnShowPreview()
{
    m_bShowPreview = m_chkShowPreview->isChecked() ? 1 : 0;
    // Runs the full selection update, not just the preview, so a series that was showing image 7
    // goes back to image 0.
    OnSelChanged();
}

// Handles the slider's value and closed messages and ignores the rest. Since setText() does not
// emit textEdited, the preview is rebuilt here.
void MCDlgOpenDicomdir::OnSliderMessage(int message, int value)
{
    if (message != MSG_SLIDER_VALUE && message != MSG_SLIDER_CLOSED) return;
    m_nImageNumber = value;
    m_editImage->setText(QString::number(value));
    RebuildPreview();
}

void MCDlgOpenDicomdir::OnImageNumberChanged()
{
    bool ok = false;
    const int value = m_editImage->text().trimmed().toInt(&ok);
    // Text that is not a number, an empty box included, counts as 0. A negative number is kept,
    // and PreviewImage() then finds no image, so the placeholder is shown.
    m_nImageNumber = ok ? value : 0;
    m_editImage->setCursorPosition(m_editImage->cursorPosition());
    RebuildPreview();
}

// Does nothing while an action is running; otherwise the memory indicator is stopped before the
// dialog closes.
void MCDlgOpenDicomdir::OnDone()
{
    if (m_bBusy) return;
    m_memory->Stop();
    accept();
}

// The dialog only borrows the file, so the file is declared first and outlives it. The path is
// made absolute before its folder is taken, so the root folder does not depend on the working
// directory.
void ShowOpenDicomDirBrowser(const QString& path)
{
    const std::unique_ptr<CDicomFile> file = ReadDicomDirForBrowser(path);
    if (!file) return;
    auto dialog = std::make_unique<MCDlgOpenDicomdir>(FolderOfPath(QFileInfo(path).absoluteFilePath()), file.get());
    dialog->DoModal();
    // A large model takes a while to go.
    MCWaitCursor wait;
    // Destroyed explicitly because the wait cursor, declared later, would otherwise be gone before
    // the dialog's own destruction began.
    dialog.reset();
}
