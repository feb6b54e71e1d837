/*
 * Runs a modal dialog that lists a DICOMDIR in a tree and opens a chosen part of one series from
 * it. OnInitDialog loads the model and fills the tree; after that a new selection proposes field
 * values, renews the memory estimate and redraws the preview. Controls and members mirror each
 * other through UpdateData: the handlers of edits, radio buttons and check boxes pull the controls
 * in first, then work on the members. The dialog's own writes raise neither clicked nor
 * textEdited, so they start none of these handlers. OnOpen hands a pruned copy, not the loaded
 * model, to the open road.
 */
#include "media/ui/dlgopenlargedataset.h"

#include "app/base/openroads.h"
#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "media/thumbnail.h"
#include "media/ui/treedicomdir.h"
#include "ui/dialogids.h"
#include "app/base/memoryindicator.h"
#include "ui/sliderbutton.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// These ids become the decimal object names of the controls, so the Open button, for example, can
// be found as "1506".
constexpr int kTreeId = 1476;
constexpr int kPreviewId = 1228;
constexpr int kShowPreviewId = 1240;
constexpr int kImageNumberLabelId = 1442;
constexpr int kImageNumberId = 1691;
constexpr int kCalculateId = 1604;
constexpr int kRequiredId = 1635;
constexpr int kAvailableId = 1634;
constexpr int kOpenId = 1506;
constexpr int kHelpId = 1367;
constexpr int kPreviewSize = 128;
// Indexed by the method number in m_nMethod: 0 range, 1 sub-series, 2 subset, 3 complete series.
// The order is that of the rows on screen, not of the ids.
constexpr int kMethodIds[4] = {1676, 1677, 1678, 1675};
// The edits in MCLargeDatasetField order: From, To, range step, sub-series size, sub-series
// step, subset step.
constexpr int kEditIds[6] = {1679, 1168, 1688, 1682, 1692, 1685};
// OnInitDialog reads the state of the Calculate box from this profile entry and OnCalculateMemory
// writes it back.
constexpr const char* kSettings = "Settings";
constexpr const char* kCalculateKey = "Calculate Memory";

QString Id(int id)
{
    return QString::number(id);
}

// An id of -1 leaves the object name unset, for captions that nothing looks up.
QLabel* Label(const char* text, int id, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    if (id != -1) label->setObjectName(Id(id));
    return label;
}

// The width fits six digits plus a margin. It limits only what is visible; neither the length nor
// the characters typed are restricted here.
QLineEdit* NumberEdit(int id, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(Id(id));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    return edit;
}

void SetTextIfChanged(QLineEdit* edit, const QString& text)
{
    // Rewriting an unchanged text would move the caret of the edit being typed in.
    if (edit->text() != text) edit->setText(text);
}

}  // namespace

// Builds the controls only. The DICOMDIR is read later in OnInitDialog, so constructing the dialog
// costs no file access.
MCDlgOpenLargeDataset::MCDlgOpenLargeDataset(const QString& rootFolder, CDicomFile* dicomdirFile, QWidget* parent)
    : QDialog(parent), m_strRootFolder(rootFolder), m_pDicomDirFile(dicomdirFile)
{
    setObjectName(Id(IDD));
    setWindowTitle(QStringLiteral("Open Large Dataset"));
    // queryKeyboardModifiers asks the window system for the keys held at this moment, where
    // keyboardModifiers would give the state known from the last event.
    m_keyboardModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    BuildControls();
}

// Members are destroyed before the QDialog base deletes the child widgets, so without this call
// the tree would for a while outlive m_DicomDir, which its records point into.
MCDlgOpenLargeDataset::~MCDlgOpenLargeDataset()
{
    // The tree's records point into the model: the tree goes first.
    if (m_pTree) m_pTree->SetDicomDir(nullptr, true, true);
}

void MCDlgOpenLargeDataset::BuildControls()
{
    m_pTree = new MCTreeDicomDir(this);
    m_pTree->setObjectName(Id(kTreeId));
    m_pTree->setMinimumSize(430, 250);

    auto* methods = new QGroupBox(QStringLiteral("Open method"), this);
    auto* grid = new QGridLayout(methods);
    // Column 0 is the indent. The radio buttons take the even grid rows and span both columns; the
    // edits of methods 0 to 2 sit below them in column 1.
    grid->setColumnMinimumWidth(0, 18);
    const char* methodTexts[4] = {"Open range", "Create and open sub-series", "Open subset", "Open complete series"};
    for (int m = 0; m < 4; ++m) {
        m_pMethods[m] = new QRadioButton(QString::fromLatin1(methodTexts[m]), methods);
        m_pMethods[m]->setObjectName(Id(kMethodIds[m]));
        // clicked comes from the user only. With toggled, the setChecked in UpdateData would run
        // OnMethodChanged in the middle of a data exchange.
        connect(m_pMethods[m], &QRadioButton::clicked, this, &MCDlgOpenLargeDataset::OnMethodChanged);
    }
    for (int f = 0; f < 6; ++f) {
        m_pEdits[f] = NumberEdit(kEditIds[f], methods);
        const auto field = static_cast<MCLargeDatasetField>(f);
        // The user's typing only: the dialog's own writes correct nothing.
        connect(m_pEdits[f], &QLineEdit::textEdited, this, [this, field] { OnFieldEdited(field); });
    }
    // One row of labels and edits per method, left-aligned after the indent.
    auto row = [&](int gridRow, int method, std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        for (QWidget* w : widgets) {
            if (!w) {   // between the two values of a row
                line->addSpacing(12);
                continue;
            }
            line->addWidget(w);
            // Labels are kept along with the edits, so that EnableControls can grey a whole row.
            m_methodWidgets[method].push_back(w);
        }
        line->addStretch(1);
        grid->addLayout(line, gridRow, 1);
    };
    grid->addWidget(m_pMethods[0], 0, 0, 1, 2);
    row(1, 0,
        {Label("From file:", 1680, methods), m_pEdits[0], Label("To file:", 1681, methods), m_pEdits[1], nullptr,
         Label("open 1 every", 1689, methods), m_pEdits[2], Label("files", 1690, methods)});
    grid->addWidget(m_pMethods[1], 2, 0, 1, 2);
    row(3, 1,
        {Label("create a new sub-series every", 1683, methods), m_pEdits[3], Label("files", 1684, methods), nullptr,
         Label("open 1 every", 1693, methods), m_pEdits[4], Label("files", 1694, methods)});
    grid->addWidget(m_pMethods[2], 4, 0, 1, 2);
    row(5, 2, {Label("open 1 every", 1686, methods), m_pEdits[5], Label("files", 1687, methods)});
    grid->addWidget(m_pMethods[3], 6, 0, 1, 2);

    auto* preview = new QFrame(this);
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setFrameShadow(QFrame::Sunken);
    m_pShowPreview = new QCheckBox(QStringLiteral("Show Image Preview"), preview);
    m_pShowPreview->setObjectName(Id(kShowPreviewId));
    connect(m_pShowPreview, &QCheckBox::clicked, this, &MCDlgOpenLargeDataset::OnSelChanged);
    m_pPreviewButton = new QPushButton(preview);
    m_pPreviewButton->setObjectName(Id(kPreviewId));
    m_pPreviewButton->setFlat(true);
    m_pPreviewButton->setAutoDefault(false);
    m_pPreviewButton->setIconSize(QSize(kPreviewSize, kPreviewSize));
    // The placeholder goes in before sizeHint is asked, because the hint allows for the icon only
    // when there is one. The size is then fixed, so later thumbnails do not move the layout.
    m_preview = MCPreviewButton::PlaceholderBitmap();
    m_pPreviewButton->setIcon(QIcon(QPixmap::fromImage(m_preview)));
    m_pPreviewButton->setFixedSize(m_pPreviewButton->sizeHint());
    m_pImageNumberLabel = Label("Image Number:", kImageNumberLabelId, preview);
    m_pImageNumber = new MCSliderButton(preview);
    m_pImageNumber->setObjectName(Id(kImageNumberId));
    m_pImageNumber->SetDlgCtrlID(kImageNumberId);
    m_pImageNumber->setFixedWidth(m_pImageNumber->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 30);
    connect(m_pImageNumber, &QLineEdit::textEdited, this, &MCDlgOpenLargeDataset::OnImageNumberChanged);
    // Slider moves arrive here and typed numbers through textEdited above, so the two ways of
    // choosing an image have separate handlers.
    connect(m_pImageNumber, &MCSliderButton::sliderMessage, this,
            [this](int message, int value, int) { OnSliderMessage(message, value); });
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(m_pShowPreview);
    previewLayout->addWidget(m_pPreviewButton, 0, Qt::AlignHCenter);
    auto* numberLine = new QHBoxLayout;
    numberLine->addWidget(m_pImageNumberLabel);
    numberLine->addWidget(m_pImageNumber);
    numberLine->addStretch(1);
    previewLayout->addLayout(numberLine);
    previewLayout->addStretch(1);

    auto* memory = new QGroupBox(QStringLiteral("Memory usage"), this);
    m_pCalculate = new QCheckBox(QStringLiteral("Calculate memory required"), memory);
    m_pCalculate->setObjectName(Id(kCalculateId));
    connect(m_pCalculate, &QCheckBox::clicked, this, &MCDlgOpenLargeDataset::OnCalculateMemory);
    m_pRequired = Label("", kRequiredId, memory);
    m_pAvailable = Label("", kAvailableId, memory);
    auto* memoryLayout = new QVBoxLayout(memory);
    memoryLayout->addWidget(m_pCalculate);
    memoryLayout->addSpacing(6);
    memoryLayout->addWidget(Label("Memory required:", -1, memory));
    memoryLayout->addWidget(m_pRequired);
    memoryLayout->addSpacing(6);
    memoryLayout->addWidget(Label("Memory available:", -1, memory));
    memoryLayout->addWidget(m_pAvailable);
    memoryLayout->addStretch(1);
    m_pMemory = new MCMemoryIndicator(m_pRequired, m_pAvailable, this);

    m_pOpen = new QPushButton(QStringLiteral("Open"), this);
    m_pOpen->setObjectName(Id(kOpenId));
    // Open is the default button. The others switch autoDefault off, since an auto-default button
    // would take over the Enter key while it has the focus.
    m_pOpen->setDefault(true);
    connect(m_pOpen, &QPushButton::clicked, this, &MCDlgOpenLargeDataset::OnOpen);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(Id(IDCANCEL));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &MCDlgOpenLargeDataset::reject);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(Id(kHelpId));
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, &MCDlgOpenLargeDataset::OnHelp);

    auto* left = new QVBoxLayout;
    left->addWidget(m_pTree, 1);
    left->addWidget(methods);
    auto* right = new QVBoxLayout;
    right->addWidget(preview, 1);
    right->addWidget(memory);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pOpen);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    // The right column keeps one width: the memory figures must not push it around.
    const int rightWidth = std::max(preview->sizeHint().width(), memory->sizeHint().width()) + 40;
    preview->setFixedWidth(rightWidth);
    memory->setFixedWidth(rightWidth);
    m_pMethods[0]->setChecked(true);
}

// The result of exec is dropped: opening happens in OnOpen while the dialog is still running, so
// there is no accepted outcome to report.
int MCDlgOpenLargeDataset::DoModal()
{
    if (!OnInitDialog()) return -1;
    exec();
    return IDCANCEL;
}

// Prepares the dialog in a fixed order: model, tree, stored settings, controls, and the tree's
// signal last. A missing file or an empty root folder returns false before anything is loaded.
bool MCDlgOpenLargeDataset::OnInitDialog()
{
    if (!m_pDicomDirFile || m_strRootFolder.isEmpty()) return false;
    {
        MCWaitCursor wait;
        m_DicomDir.LoadFromDataset(m_strRootFolder, *m_pDicomDirFile);
        m_pTree->SetDicomDir(&m_DicomDir, true, true);
    }
    m_pMemory->RefreshAvailable();
    // The stored value, 1 if there is none, has to reach the check box through the
    // UpdateData(false) below before any handler runs; the first UpdateData(true) would otherwise
    // overwrite it with the state of the box.
    m_bCalculateMemory = AppShell().GetProfile().GetProfileInt(kSettings, kCalculateKey, 1);
    m_pMemory->SetCalculate(m_bCalculateMemory != 0);
    UpdateData(false);
    EnableControls();
    m_preview = MCPreviewButton::PlaceholderBitmap();
    m_pPreviewButton->setIcon(QIcon(QPixmap::fromImage(m_preview)));
    // Connected only now, so that filling the tree cannot start proposals and estimates on a
    // dialog that is half set up.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, &MCDlgOpenLargeDataset::OnSelChanged);
    return true;
}

// The pointer array follows the order of m_pEdits, so one index joins a text member to its edit.
// If no radio button is checked, m_nMethod keeps its value; a method number outside 0 to 3 leaves
// the buttons alone when showing.
void MCDlgOpenLargeDataset::UpdateData(bool save)
{
    QString* texts[6] = {&m_fields.from,          &m_fields.to,            &m_fields.rangeStep,
                         &m_fields.subSeriesSize, &m_fields.subSeriesStep, &m_fields.subsetStep};
    if (save) {
        for (int f = 0; f < 6; ++f) *texts[f] = m_pEdits[f]->text();
        for (int m = 0; m < 4; ++m)
            if (m_pMethods[m]->isChecked()) m_nMethod = m;
        m_bShowPreview = m_pShowPreview->isChecked() ? 1 : 0;
        m_bCalculateMemory = m_pCalculate->isChecked() ? 1 : 0;
        m_nImageNumber = int(LargeDatasetValue(m_pImageNumber->text()));
        return;
    }
    for (int f = 0; f < 6; ++f) SetTextIfChanged(m_pEdits[f], *texts[f]);
    if (m_nMethod >= 0 && m_nMethod < 4) m_pMethods[m_nMethod]->setChecked(true);
    m_pShowPreview->setChecked(m_bShowPreview != 0);
    m_pCalculate->setChecked(m_bCalculateMemory != 0);
    SetTextIfChanged(m_pImageNumber, QString::number(m_nImageNumber));
}

QLineEdit* MCDlgOpenLargeDataset::FieldEdit(MCLargeDatasetField field) const
{
    return m_pEdits[int(field)];
}

// Null when the tree has no current record, which the callers have to test for.
const MCTreeDicomDirItem* MCDlgOpenLargeDataset::SelectedItem() const
{
    return m_pTree->GetItemData(m_pTree->currentItem());
}

// Walks patient, study and series by the indexes in the item, checking each for a negative value
// before the cast to size_t. A series without images also gives null, so callers can take
// m_images.size() - 1 as a last index without going below 0.
CDicomDirSeries* MCDlgOpenLargeDataset::SeriesOfItem(const MCTreeDicomDirItem* item) const
{
    if (!item || (item->nLevel != 3 && item->nLevel != 4)) return nullptr;
    const auto& patients = m_DicomDir.m_patients;
    if (item->nPatient < 0 || size_t(item->nPatient) >= patients.size() || !patients[size_t(item->nPatient)])
        return nullptr;
    const CDicomDirPatient* patient = patients[size_t(item->nPatient)];
    if (item->nStudy < 0 || size_t(item->nStudy) >= patient->m_studies.size()) return nullptr;
    const CDicomDirStudy* study = patient->m_studies[size_t(item->nStudy)];
    if (!study || item->nSeries < 0) return nullptr;
    CDicomDirSeries* series = study->GetSeries(size_t(item->nSeries));
    return series && !series->m_images.empty() ? series : nullptr;
}

// The byte total is computed on first use and kept in the series, with 0 meaning not yet computed.
// A total of 314572800 bytes gives 300.0 MB. Available memory is asked for anew on each call,
// since opened series change it.
MCLargeDatasetMemory MCDlgOpenLargeDataset::SeriesMemory(CDicomDirSeries& series) const
{
    if (series.m_nTotalBytes == 0) {
        MCWaitCursor wait;
        series.ComputeTotalBytes();
    }
    return MCLargeDatasetMemory{int64_t(series.m_images.size()), double(series.m_nTotalBytes) / 1048576.0,
                                MCAppShell::GetAvailableMemoryMB()};
}

// Image numbers count from 0, so a series of 120 images is passed as 119. A negative maximum
// becomes 0 to keep the range valid.
void MCDlgOpenLargeDataset::SetSliderRange(int maximum)
{
    m_pImageNumber->m_nMinimum = 0;
    m_pImageNumber->m_nMaximum = std::max(maximum, 0);
}

// Runs for a new tree item and also when Show Image Preview is clicked, so that click renews the
// proposals too. A series item proposes values for the whole series, an image item for that image
// and the keys held.
void MCDlgOpenLargeDataset::OnSelChanged()
{
    // Must come before m_nImageNumber is set below, because it reads that member from the edit and
    // would bring back the old number.
    UpdateData(true);
    m_pMemory->Clear();
    EnableControls();
    const MCTreeDicomDirItem* item = SelectedItem();
    const int level = item ? item->nLevel : -1;
    CDicomDirSeries* series = SeriesOfItem(item);
    if (level == 3) {
        if (series) {
            SetSliderRange(int(series->m_images.size()) - 1);
            ProposeForSeries(m_fields, SeriesMemory(*series));
            m_nImageNumber = 0;
            // UpdateMemoryEstimate starts by reading the controls, so the proposals have to be on
            // screen first; otherwise the old texts would replace them in m_fields.
            UpdateData(false);
            UpdateMemoryEstimate();
        } else {
            SetSliderRange(0);
            m_nImageNumber = 0;
        }
    } else if (level == 4 && series) {
        m_nImageNumber = item->nImage;
        SetSliderRange(int(series->m_images.size()) - 1);
        const Qt::KeyboardModifiers keys = m_keyboardModifiers ? m_keyboardModifiers() : Qt::NoModifier;
        // Ctrl, Shift and whether the previous image click was in the same series are passed on
        // separately. m_pLastSeries is updated only after this call, or the comparison would
        // always be true.
        ProposeForImage(m_fields, SeriesMemory(*series), item->nImage, keys.testFlag(Qt::ControlModifier),
                        keys.testFlag(Qt::ShiftModifier), series == m_pLastSeries);
        UpdateData(false);
        UpdateMemoryEstimate();
        m_pLastSeries = series;
    } else if (level != 4) {
        // Reached without a current item or from a level above series. A series item leaves
        // m_pLastSeries alone, so image clicks before and after it still count as the same series.
        m_nImageNumber = 0;
        m_pLastSeries = nullptr;
    }
    // Shows the image number for the branches that only set the member.
    UpdateData(false);
    // The proposals replaced the text that the focus edit had selected.
    for (QLineEdit* edit : m_pEdits)
        if (edit->hasFocus()) edit->selectAll();
    // Comes last because it reads the image number settled above.
    RebuildPreview();
}

// Works from the members, not the controls, so m_nMethod has to be up to date. The image number is
// open for a series item only; an image item already fixes the picture.
void MCDlgOpenLargeDataset::EnableControls()
{
    const MCTreeDicomDirItem* item = SelectedItem();
    const bool usable = SeriesOfItem(item) != nullptr;
    const bool seriesItem = usable && item->nLevel == 3;
    m_pOpen->setEnabled(usable);
    m_pImageNumberLabel->setEnabled(usable);
    m_pImageNumber->setEnabled(seriesItem);
    for (int m = 0; m < 3; ++m)
        for (QWidget* w : m_methodWidgets[m]) w->setEnabled(usable && m_nMethod == m);
    const MCLargeDatasetField first[3] = {MCLargeDatasetField::kFrom, MCLargeDatasetField::kSubSeriesSize,
                                          MCLargeDatasetField::kSubsetStep};
    // Follows the enabling loop because a disabled edit cannot take the focus. Method 3 has no
    // edits and leaves the focus where it is.
    if (usable && m_nMethod >= 0 && m_nMethod < 3) {
        QLineEdit* edit = FieldEdit(first[m_nMethod]);
        edit->setFocus();
        edit->selectAll();
    }
}

// Reads the controls and shows what the current method would need. With the box off or no usable
// series, the figures stay cleared.
void MCDlgOpenLargeDataset::UpdateMemoryEstimate()
{
    UpdateData(true);
    m_pMemory->Clear();
    m_pMemory->SetCalculate(m_bCalculateMemory != 0);
    CDicomDirSeries* series = SeriesOfItem(SelectedItem());
    if (!m_bCalculateMemory || !series) return;
    const MCLargeDatasetMemory memory = SeriesMemory(*series);
    // The size of the whole series goes in first. The figure for the selection replaces it below,
    // unless the fields produce a message instead.
    m_pMemory->SetRequired(memory.seriesMB);
    const MCLargeDatasetRequired required = LargeDatasetRequired(m_nMethod, m_fields, memory);
    if (!required.message.isEmpty()) {
        m_pMemory->Stop();
        UiShell().ShowError(this, required.message);
        return;
    }
    if (required.zero)
        m_pRequired->setText(QStringLiteral("0"));
    else
        m_pMemory->SetRequired(required.mb);
    // The figure does not blink here: a shortfall shows as required above available.
    m_pMemory->Stop();
    UpdateData(false);
}

void MCDlgOpenLargeDataset::OnFieldEdited(MCLargeDatasetField field)
{
    UpdateData(true);
    const MCTreeDicomDirItem* item = SelectedItem();
    CDicomDirSeries* series = SeriesOfItem(item);
    MCLargeDatasetMemory memory;
    if (series) memory = SeriesMemory(*series);
    // The selection points at the local memory value, or holds null without a series, so it must
    // not be kept beyond this call.
    const MCLargeDatasetSelection selection{series ? &memory : nullptr, series && item->nLevel == 3,
                                            m_bCalculateMemory != 0};
    if (CorrectLargeDatasetField(m_fields, field, selection)) {
        // The fields are shown in both branches, because UpdateMemoryEstimate reads them back.
        // After a correction the text is also selected, so the next key typed replaces it.
        UpdateData(false);
        FieldEdit(field)->selectAll();
    } else {
        UpdateData(false);
    }
    UpdateMemoryEstimate();
}

// The pull comes first because EnableControls looks at m_nMethod, not at the radio buttons.
void MCDlgOpenLargeDataset::OnMethodChanged()
{
    UpdateData(true);
    EnableControls();
    UpdateMemoryEstimate();
}

void MCDlgOpenLargeDataset::OnCalculateMemory()
{
    UpdateData(true);
    AppShell().GetProfile().WriteProfileInt(kSettings, kCalculateKey, m_bCalculateMemory);
    m_pMemory->SetCalculate(m_bCalculateMemory != 0);
    if (m_bCalculateMemory)
        UpdateMemoryEstimate();
    else
        m_pMemory->Clear();
}

void MCDlgOpenLargeDataset::OnImageNumberChanged()
{
    // Nothing is written back to the edit here, so a number that is half typed or deleted stays as
    // the user left it.
    UpdateData(true);
    RebuildPreview();
}

void MCDlgOpenLargeDataset::OnSliderMessage(int message, int value)
{
    (void)message;
    // No pull is needed first: the handler of each other control has already taken its change into
    // the members. Setting the text raises no textEdited, so the preview is rebuilt explicitly.
    m_nImageNumber = value;
    UpdateData(false);
    RebuildPreview();
}

// Starts from the placeholder, which stays when the preview is off, no image is found or the file
// cannot be read. A series item shows the image in m_nImageNumber, an image item its own.
void MCDlgOpenLargeDataset::RebuildPreview()
{
    m_preview = MCPreviewButton::PlaceholderBitmap();
    const MCTreeDicomDirItem* item = SelectedItem();
    if (item && m_bShowPreview) {
        const CDicomDirImage* image = nullptr;
        if (item->nLevel == 3) {
            if (const CDicomDirSeries* series = SeriesOfItem(item); series && m_nImageNumber >= 0)
                image = series->GetImage(size_t(m_nImageNumber));
        } else if (item->nLevel == 4) {
            if (const CDicomDirSeries* series = SeriesOfItem(item)) image = series->GetImage(size_t(item->nImage));
        }
        if (image) {
            MCWaitCursor wait;
            QImage thumbnail;
            // The file name is appended directly because the root folder ends with '/'. Reading
            // into a separate image keeps the placeholder intact on failure.
            if (ReadImageFileThumbnail(m_strRootFolder + image->GetFileName(), kPreviewSize, thumbnail)) m_preview = thumbnail;
        }
    }
    m_pPreviewButton->setIcon(QIcon(QPixmap::fromImage(m_preview)));
}

void MCDlgOpenLargeDataset::OnOpen()
{
    if (m_bBusy) return;
    UpdateData(true);
    const MCTreeDicomDirItem* item = SelectedItem();
    if (!item) return;
    if (item->nLevel != 3 && item->nLevel != 4) return;
    // While this is set, reject and closeEvent refuse to close the dialog and a second Open
    // returns at once, so the copy and the members stay valid during the call.
    m_bBusy = 1;
    {
        CDicomDir copy;
        QString message;
        const MCLargeDatasetOpen result =
            PruneLargeDatasetCopy(m_DicomDir, size_t(std::max(item->nPatient, 0)), size_t(std::max(item->nStudy, 0)),
                                  size_t(std::max(item->nSeries, 0)), m_nMethod, m_fields, copy, message);
        if (result == MCLargeDatasetOpen::kMessage) {
            UiShell().ShowError(this, message);
        } else if (result == MCLargeDatasetOpen::kOpen) {
            // Index 0 is the first series of the pruned copy, not the position in the tree. An
            // empty function is skipped.
            if (const auto& open = VLOpenRoads().openSeriesByIndex) open(copy, 0);
            MCWaitCursor wait;   // a large copy takes a while to go
            // Cleared by hand while the wait cursor is up; left to its destructor, the copy would
            // go only after the cursor had been restored.
            copy.Clear();
        }
    }
    // Asked after the block has released the copy, so its memory no longer counts as used.
    m_pMemory->RefreshAvailable();
    m_bBusy = 0;
}

void MCDlgOpenLargeDataset::OnHelp()
{
    UiShell().ShowHelp(HelpContextOfDialog(IDD));
}

// Escape and the Close button both end here. Stopping the indicator first keeps it from blinking
// on in a hidden dialog.
void MCDlgOpenLargeDataset::reject()
{
    if (m_bBusy) return;
    m_pMemory->Stop();
    QDialog::reject();
}

// The window's own close button arrives here. The base class would call reject, which does nothing
// while busy, so the event is refused up front.
void MCDlgOpenLargeDataset::closeEvent(QCloseEvent* event)
{
    if (m_bBusy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
