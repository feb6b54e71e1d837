/*
 * Builds the Batch Convert dialog, keeps its choices in plain members and runs the conversion over
 * one folder. The constructor creates and connects the controls, then OnInitDialog loads the
 * members from the profile and UpdateData(false) shows them. User actions flow back through
 * UpdateData(true) or small handlers that keep the bars, texts and enabled states in step. OnOK
 * reads the controls, checks the folder and gives a copy of the settings to a converter that
 * RunBatchJob drives, with m_windows as its display. m_bRunning blocks a second run and closing
 * meanwhile; OnCancel stores the settings and closes.
 */
#include "batch/dlgbatchconvert.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "batch/anonprompt.h"
#include "batch/batchwalk.h"
#include "batch/dlganonymizingoptions.h"
#include "batch/dlgbatchanon.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

namespace {

constexpr int kDialogId = 322;
const QString kSection = QStringLiteral("Batch Anonymize Settings");
const QString kSettings = QStringLiteral("Settings");
const QString kFolderKey = QStringLiteral("Batch Folder");

// Uses the numeric id as the object name, so Control can find the widget again: id 1196 becomes
// the name "1196". The pointer comes back with its own type, which lets creation and naming share
// one expression.
template <typename T>
T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

QCheckBox* Check(QWidget* parent, int id, const QString& text) { return Named(new QCheckBox(text, parent), id); }

QPushButton* Button(QWidget* parent, int id, const QString& text)
{
    auto* button = Named(new QPushButton(text, parent), id);
    // An auto-default button in a QDialog takes over the Enter key when it gets the focus. With it
    // off, Enter stays with the button explicitly set as default.
    button->setAutoDefault(false);
    return button;
}

QSlider* TrackBar(QWidget* parent, int id, int low, int high, int page)
{
    auto* bar = Named(new QSlider(Qt::Horizontal, parent), id);
    bar->setRange(low, high);
    bar->setPageStep(page);
    return bar;
}

MCEditDisabled* ReadOnlyEdit(QWidget* parent, int id, int width)
{
    auto* edit = Named(new MCEditDisabled(parent), id);
    edit->setReadOnly(true);
    edit->setFixedWidth(width);
    return edit;
}

// Only "%1" is a place marker, the last percent sign stays as text: 75 gives "75%".
QString Percent(int value) { return QStringLiteral("%1%").arg(value); }

// Counts as off when there is no options object; any value above 0 is on.
bool AnonExportsOption() { return g_pUserOptions && g_pUserOptions->m_nAnonExports > 0; }

}  // namespace

// m_windows keeps the address of m_bCancel and passes it to the progress dialog as its cancel
// flag, so the flag must live as long as the windows do.
MCDlgBatchConvert::MCDlgBatchConvert(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_windows(this, &m_bCancel)
{
    setObjectName(QStringLiteral("Dialog%1").arg(kDialogId));
    setWindowTitle(QStringLiteral("Batch Convert"));

    m_pFolder = Named(new QLineEdit(this), 1100);
    auto* browse = Button(this, 1330, QStringLiteral("Browse..."));
    m_pType = Named(new QComboBox(this), 1306);
    // The position in this list is the export type itself: it goes into m_nExportType, is compared
    // with the kBatchExport constants and is stored in the profile. Inserting or moving an entry
    // changes the meaning of stored settings, and the upper bound 6 in OnInitDialog must follow
    // the list.
    m_pType->addItems({QStringLiteral("TIFF"), QStringLiteral("JPEG"), QStringLiteral("JPEG2000"), QStringLiteral("BMP"),
                       QStringLiteral("PNG"), QStringLiteral("HTML"), QStringLiteral("RAW")});
    m_pSubDirs = Check(this, 1103, QStringLiteral("Include Subdirectories"));
    m_pPrompt = Check(this, 1331, QStringLiteral("Overwrite prompt"));
    m_pBurnIn = Check(this, 1586, QStringLiteral("Burn-in Annotations"));
    m_pAnonymized = Check(this, 1484, QStringLiteral("Anonymized"));
    auto* anonOptions = Button(this, 1485, QStringLiteral("Anonymizing Options..."));

    m_pQuality = TrackBar(this, 1196, 1, 100, 5);
    m_pQualityText = ReadOnlyEdit(this, 1208, 48);
    m_pQualitySpin = Named(new MCUpDown(this), 1112);
    m_pQualitySpin->SetBuddy(m_pQualityText);
    auto* smaller = Named(new QLabel(QStringLiteral("smaller file"), this), 1206);
    auto* better = Named(new QLabel(QStringLiteral("better quality"), this), 1207);

    m_pEnableResize = Check(this, 1758, QStringLiteral("Enable Image Resize"));
    // The range matches the clamp in OnInitDialog, so a loaded percentage fits the bar without
    // being changed by it.
    m_pResize = TrackBar(this, 1763, 25, 400, 5);
    m_pResizeText = ReadOnlyEdit(this, 1168, 56);
    m_pResizeSpin = Named(new MCUpDown(this), 1759);
    m_pResizeSpin->SetBuddy(m_pResizeText);
    m_pEnableCanvas = Check(this, 1760, QStringLiteral("Enable Canvas Resize"));
    m_pCanvas = TrackBar(this, 1264, 25, 400, 5);
    m_pCanvasText = ReadOnlyEdit(this, 1764, 56);
    m_pCanvasSpin = Named(new MCUpDown(this), 1762);
    m_pCanvasSpin->SetBuddy(m_pCanvasText);

    auto* list = Named(new QPlainTextEdit(this), 1167);
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pList = list;
    m_windows.SetList(list);
    // Caps the range of the progress bar: a job of 40000 files still gets the range 0 to 32767.
    m_windows.progressBound = 32767;
    // m_listed is looked up at each call, so a callback assigned after construction is still
    // reached.
    m_windows.listed = [this](const QString& path) {
        if (m_listed)
            m_listed(path);
    };
    auto* convert = Button(this, 1, QStringLiteral("Convert"));
    convert->setDefault(true);
    auto* close = Button(this, 2, QStringLiteral("Close"));
    auto* help = Button(this, 1367, QStringLiteral("Help..."));

    auto* layout = new QVBoxLayout(this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Folder:"), this));
    folderRow->addWidget(m_pFolder, 1);
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);

    auto* options = new QGridLayout;
    options->addWidget(new QLabel(QStringLiteral("Convert to:"), this), 0, 0);
    options->addWidget(m_pType, 0, 1);
    options->addWidget(m_pSubDirs, 1, 0, 1, 2);
    options->addWidget(m_pPrompt, 2, 0, 1, 2);
    options->addWidget(m_pBurnIn, 3, 0, 1, 2);
    auto* anonRow = new QHBoxLayout;
    anonRow->addWidget(m_pAnonymized);
    anonRow->addWidget(anonOptions);
    anonRow->addStretch();
    options->addLayout(anonRow, 4, 0, 1, 2);
    options->setColumnStretch(2, 1);
    layout->addLayout(options);

    auto* quality = new QGroupBox(QStringLiteral("Quality"), this);
    auto* qualityRow = new QHBoxLayout(quality);
    qualityRow->addWidget(smaller);
    qualityRow->addWidget(m_pQuality, 1);
    qualityRow->addWidget(better);
    qualityRow->addLayout(EditWithSpin(m_pQualityText, m_pQualitySpin));
    layout->addWidget(quality);

    auto* sizes = new QGroupBox(QStringLiteral("Size"), this);
    auto* sizeGrid = new QGridLayout(sizes);
    sizeGrid->addWidget(m_pEnableResize, 0, 0);
    sizeGrid->addWidget(m_pResize, 0, 1);
    sizeGrid->addLayout(EditWithSpin(m_pResizeText, m_pResizeSpin), 0, 2);
    sizeGrid->addWidget(m_pEnableCanvas, 1, 0);
    sizeGrid->addWidget(m_pCanvas, 1, 1);
    sizeGrid->addLayout(EditWithSpin(m_pCanvasText, m_pCanvasSpin), 1, 2);
    sizeGrid->setColumnStretch(1, 1);
    layout->addWidget(sizes);

    layout->addWidget(new QLabel(QStringLiteral("Converted files:"), this));
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(convert);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    resize(560, 560);

    connect(browse, &QPushButton::clicked, this, &MCDlgBatchConvert::OnBrowse);
    // The clicked signal comes from the user's action, not from setChecked, so UpdateData(false)
    // does not call back into UpdateData(true) through these boxes.
    for (QCheckBox* box : {m_pSubDirs, m_pPrompt, m_pBurnIn})
        connect(box, &QCheckBox::clicked, this, [this] { UpdateData(true); });
    // currentIndexChanged reports a changed entry, activated also a pick of the entry already
    // shown. One pick can therefore run the handler twice, which gives the same state again.
    connect(m_pType, &QComboBox::currentIndexChanged, this, &MCDlgBatchConvert::OnExportTypeChanged);
    connect(m_pType, &QComboBox::activated, this, &MCDlgBatchConvert::OnExportTypeChanged);
    for (QSlider* bar : {m_pQuality, m_pResize, m_pCanvas})
        connect(bar, &QSlider::valueChanged, this, [this, bar] { OnHScroll(bar); });
    connect(m_pQualitySpin, &MCUpDown::deltaPos, this, &MCDlgBatchConvert::OnQualitySpin);
    connect(m_pResizeSpin, &MCUpDown::deltaPos, this, &MCDlgBatchConvert::OnResizeSpin);
    connect(m_pCanvasSpin, &MCUpDown::deltaPos, this, &MCDlgBatchConvert::OnCanvasSpin);
    connect(m_pEnableResize, &QCheckBox::clicked, this, &MCDlgBatchConvert::OnEnableResize);
    connect(m_pEnableCanvas, &QCheckBox::clicked, this, &MCDlgBatchConvert::OnEnableCanvasResize);
    connect(m_pAnonymized, &QCheckBox::clicked, this, &MCDlgBatchConvert::OnAnonymized);
    connect(anonOptions, &QPushButton::clicked, this, &MCDlgBatchConvert::OnAnonymizingOptionsButton);
    connect(convert, &QPushButton::clicked, this, &MCDlgBatchConvert::OnOK);
    connect(close, &QPushButton::clicked, this, &MCDlgBatchConvert::OnCancel);
    connect(help, &QPushButton::clicked, this, &MCDlgBatchConvert::OnHelp);

    // Must come after all controls exist, since UpdateData and UpdateControls use them without
    // null checks.
    OnInitDialog();
}

MCDlgBatchConvert::~MCDlgBatchConvert() = default;

// Searches the whole child tree, group boxes included, and returns null for an unknown id.
// UpdateControls uses the result unchecked, so the ids listed there must belong to created
// controls.
QWidget* MCDlgBatchConvert::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

// Loads the members from the profile with defaults for missing entries. Numbers are forced into
// the range of their control, so a stored export type of 9 becomes 6 and a stored resize of 10
// becomes 25; switches become 0 or 1.
void MCDlgBatchConvert::OnInitDialog()
{
    MCProfile& profile = AppShell().GetProfile();
    m_strFolder = BatchStartFolder();
    m_nExportType = std::clamp(profile.GetProfileInt(kSection, QStringLiteral("Export Type"), 0), 0, 6);
    m_bSubDirs = profile.GetProfileInt(kSection, QStringLiteral("Include Subdirs"), 1) ? 1 : 0;
    // The box shows what the HTML writer follows, the option "AnonExports", not a second copy.
    m_bAnonymized = AnonExportsOption() ? 1 : 0;
    m_bOverwritePrompt = profile.GetProfileInt(kSection, QStringLiteral("Overwrite Prompt"), 1) ? 1 : 0;
    m_bBurnIn = profile.GetProfileInt(kSection, QStringLiteral("Burn-in Annotations"), 0) ? 1 : 0;
    m_nQuality = std::clamp(profile.GetProfileInt(kSection, QStringLiteral("Quality"), 75), 1, 100);
    m_bEnableResize = profile.GetProfileInt(kSection, QStringLiteral("Enable Resize"), 0) ? 1 : 0;
    m_nResize = std::clamp(profile.GetProfileInt(kSection, QStringLiteral("Resize"), 100), 25, 400);
    m_bEnableCanvasResize = profile.GetProfileInt(kSection, QStringLiteral("Enable Canvas Resize"), 0) ? 1 : 0;
    m_nCanvasResize = std::clamp(profile.GetProfileInt(kSection, QStringLiteral("Canvas Resize"), 100), 25, 400);
    // The percentage text is blank while its switch is off; the number itself is kept for the bar.
    m_strResize = m_bEnableResize ? Percent(m_nResize) : QString();
    m_strCanvasResize = m_bEnableCanvasResize ? Percent(m_nCanvasResize) : QString();
    // This order matters: UpdateControls starts by reading the controls back, which would replace
    // the loaded members with the blank state of new controls.
    UpdateData(false);
    UpdateControls();
}

void MCDlgBatchConvert::UpdateData(bool save)
{
    if (save) {
        m_strFolder = m_pFolder->text();
        // A combo box without a selection reports -1, which is taken as the first entry.
        m_nExportType = std::max(m_pType->currentIndex(), 0);
        m_bSubDirs = m_pSubDirs->isChecked();
        m_bOverwritePrompt = m_pPrompt->isChecked();
        m_bBurnIn = m_pBurnIn->isChecked();
        m_bAnonymized = m_pAnonymized->isChecked();
        m_bEnableResize = m_pEnableResize->isChecked();
        m_bEnableCanvasResize = m_pEnableCanvas->isChecked();
        m_nQuality = m_pQuality->value();
        m_nResize = m_pResize->value();
        m_nCanvasResize = m_pCanvas->value();
        m_strResize = m_pResizeText->text();
        m_strCanvasResize = m_pCanvasText->text();
        return;
    }
    // Without the blockers, setCurrentIndex would reach UpdateControls and its UpdateData(true) in
    // the middle of this copy, and members not yet shown, such as m_bBurnIn, would be overwritten
    // with the old control states. Signals resume when the blockers go out of scope. Because the
    // type's handler is silent here, the enabling that depends on the type is left to
    // UpdateControls.
    const QSignalBlocker blockType(m_pType), blockQuality(m_pQuality), blockResize(m_pResize), blockCanvas(m_pCanvas);
    m_pFolder->setText(m_strFolder);
    m_pType->setCurrentIndex(m_nExportType);
    m_pSubDirs->setChecked(m_bSubDirs);
    m_pPrompt->setChecked(m_bOverwritePrompt);
    m_pBurnIn->setChecked(m_bBurnIn);
    m_pAnonymized->setChecked(m_bAnonymized);
    m_pEnableResize->setChecked(m_bEnableResize);
    m_pEnableCanvas->setChecked(m_bEnableCanvasResize);
    m_pQuality->setValue(m_nQuality);
    m_pQualityText->setText(QString::number(m_nQuality));
    m_pResize->setValue(m_nResize);
    m_pCanvas->setValue(m_nCanvasResize);
    m_pResizeText->setText(m_strResize);
    m_pCanvasText->setText(m_strCanvasResize);
    for (QWidget* w : {static_cast<QWidget*>(m_pResize), static_cast<QWidget*>(m_pResizeText),
                       static_cast<QWidget*>(m_pResizeSpin)})
        w->setEnabled(m_bEnableResize);
    for (QWidget* w : {static_cast<QWidget*>(m_pCanvas), static_cast<QWidget*>(m_pCanvasText),
                       static_cast<QWidget*>(m_pCanvasSpin)})
        w->setEnabled(m_bEnableCanvasResize);
}

// Enables the controls that suit the chosen type: JPEG and JPEG2000 get the quality group, HTML
// gets quality and the anonymizing pair, and PNG gets neither. The members are refreshed first
// because the decision reads m_nExportType.
void MCDlgBatchConvert::UpdateControls()
{
    UpdateData(true);
    const bool quality = m_nExportType == kBatchExportJpeg || m_nExportType == kBatchExportJpeg2000 ||
                         m_nExportType == kBatchExportHtml;
    // The two captions beside the bar have no member pointers, so the group is reached by id.
    for (int id : {1208, 1196, 1112, 1207, 1206})
        Control(id)->setEnabled(quality);
    const bool html = m_nExportType == kBatchExportHtml;
    for (int id : {1484, 1485})
        Control(id)->setEnabled(html);
}

void MCDlgBatchConvert::OnExportTypeChanged() { UpdateControls(); }

// With the bar at 150 the text is "150%" when enabled and empty otherwise; the bar itself is not
// touched.
void MCDlgBatchConvert::ShowPercent(QSlider* bar, MCEditDisabled* edit, bool enabled) const
{
    edit->setText(enabled ? Percent(bar->value()) : QString());
}

// Serves all three bars and tells them apart by pointer. Only quality is copied to its member at
// once; m_nResize and m_nCanvasResize catch up at the next UpdateData(true), and CurrentSettings
// reads those two bars directly.
void MCDlgBatchConvert::OnHScroll(QSlider* bar)
{
    if (bar == m_pQuality) {
        m_nQuality = bar->value();
        m_pQualityText->setText(QString::number(m_nQuality));
    } else if (bar == m_pResize) {
        ShowPercent(m_pResize, m_pResizeText, m_pEnableResize->isChecked());
    } else if (bar == m_pCanvas) {
        ShowPercent(m_pCanvas, m_pCanvasText, m_pEnableCanvas->isChecked());
    }
}

// The step is subtracted, so a positive step lowers the value: from 75, a step of -1 gives 76 and
// a step of 5 gives 70. The result stays within 1 to 100.
void MCDlgBatchConvert::OnQualitySpin(int step)
{
    m_nQuality = std::clamp(m_nQuality - step, 1, 100);
    m_pQuality->setValue(m_nQuality);
    m_pQualityText->setText(QString::number(m_nQuality));
}

// Starts from the bar and not from m_nResize, which may lag behind while the bar is moved. From
// 100, a step of 5 leads to 95.
void MCDlgBatchConvert::OnResizeSpin(int step)
{
    m_pResize->setValue(std::clamp(m_pResize->value() - step, 25, 200));
    ShowPercent(m_pResize, m_pResizeText, m_pEnableResize->isChecked());
}

void MCDlgBatchConvert::OnCanvasSpin(int step)
{
    m_pCanvas->setValue(std::clamp(m_pCanvas->value() - step, 25, 200));
    ShowPercent(m_pCanvas, m_pCanvasText, m_pEnableCanvas->isChecked());
}

// The bar keeps its position while switched off, so 150 turns blank and comes back as "150%". The
// text is set before UpdateData(true), which copies it into m_strResize.
void MCDlgBatchConvert::OnEnableResize()
{
    const bool on = m_pEnableResize->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_pResize), static_cast<QWidget*>(m_pResizeText),
                       static_cast<QWidget*>(m_pResizeSpin)})
        w->setEnabled(on);
    ShowPercent(m_pResize, m_pResizeText, on);
    UpdateData(true);
}

// Works as OnEnableResize does, for the canvas bar, its text and its spin control.
void MCDlgBatchConvert::OnEnableCanvasResize()
{
    const bool on = m_pEnableCanvas->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_pCanvas), static_cast<QWidget*>(m_pCanvasText),
                       static_cast<QWidget*>(m_pCanvasSpin)})
        w->setEnabled(on);
    ShowPercent(m_pCanvas, m_pCanvasText, on);
    UpdateData(true);
}

// The choice goes into the shared option at once, not when the dialog closes. CurrentSettings
// takes its anonymize value from that option and not from m_bAnonymized.
void MCDlgBatchConvert::OnAnonymized()
{
    UpdateData(true);
    if (g_pUserOptions)
        g_pUserOptions->m_nAnonExports = m_bAnonymized;
}

void MCDlgBatchConvert::OnAnonymizingOptionsButton()
{
    MCDlgAnonymizingOptions dialog(this);
    dialog.exec();
}

// The help number is an offset plus the dialog id: 131072 + 322 = 131394.
void MCDlgBatchConvert::OnHelp() { UiShell().ShowHelp(0x20000 + kDialogId); }

void MCDlgBatchConvert::OnBrowse()
{
    const QString current = m_pFolder->text();
    // A text longer than the browser takes preselects nothing.
    const QString chosen = BrowseBatchFolder(this, current.size() <= 259 ? current : QString(), m_browser);
    if (chosen.isEmpty())
        return;
    // The other controls are saved first, so that UpdateData(false) shows them unchanged. The new
    // folder must be assigned between the two calls, as the first one sets m_strFolder to the old
    // text.
    UpdateData(true);
    m_strFolder = chosen;
    UpdateData(false);
}

// Members such as m_nExportType and m_bBurnIn are used as they are, so UpdateData(true) has to run
// before this when the controls may have changed. The result is a separate copy.
MCBatchConvertSettings MCDlgBatchConvert::CurrentSettings() const
{
    MCBatchConvertSettings s;
    s.exportType = m_nExportType;
    s.quality = std::clamp(m_nQuality, 1, 100);
    s.burnIn = m_bBurnIn;
    s.enableResize = m_bEnableResize;
    s.resize = m_pResize->value();
    s.enableCanvas = m_bEnableCanvasResize;
    s.canvas = m_pCanvas->value();
    s.overwritePrompt = m_bOverwritePrompt;
    s.anonymize = AnonExportsOption();
    return s;
}

// Takes the settings afresh at each call, so a bar moved since the last frame already counts.
QImage MCDlgBatchConvert::RenderFrame(const CDicomHeader* header, MCImage* image, int32_t frameIndex) const
{
    return RenderBatchFrame(CurrentSettings(), header, image, frameIndex);
}

// Runs one conversion and returns when the job is over. While m_bRunning is set, another Convert
// and any attempt to close return without effect.
void MCDlgBatchConvert::OnOK()
{
    if (m_bRunning)
        return;
    if (m_pList)
        m_pList->clear();
    UpdateData(true);
    // An empty result means the folder cannot be used; the user is told and the text is selected
    // for retyping, with no job started.
    const QString folder = BatchFolderPath(m_strFolder);
    if (folder.isEmpty()) {
        AnonPrompt().Information(QStringLiteral("Invalid Directory      "));
        m_pFolder->selectAll();
        m_pFolder->setFocus();
        return;
    }
    // The edit shows the path with the platform's separators, while the job gets the folder as
    // BatchFolderPath returned it.
    m_strFolder = QDir::toNativeSeparators(folder);
    UpdateData(false);

    m_bRunning = true;
    // Cleared before each run, otherwise a Cancel from the run before would still be set.
    m_bCancel = 0;
    // The settings are fixed here for the whole run. The converter supplies the file operation and
    // stays alive until RunBatchJob has returned.
    MCBatchConverter converter(CurrentSettings());
    MCBatchJobOptions options = converter.JobOptions(folder, m_bSubDirs);
    options.asker = m_asker;
    options.parent = this;
    options.inform = [](const QString& text) { AnonPrompt().Information(text); };
    const MCBatchJobResult result = RunBatchJob(options, converter.FileOp(), m_windows);
    // The overwrite answers reach the members only after the run has ended.
    m_bYes = result.answerYes;
    m_bYesToAll = result.answerYesToAll;
    m_bNo = result.answerNo;
    m_bNoToAll = result.answerNoToAll;
    m_bRunning = false;
}

// Closing always means storing: the dialog has no way out that drops the changes. During a run it
// does nothing.
void MCDlgBatchConvert::OnCancel()
{
    if (m_bRunning)
        return;
    // Picks up typed folder text and bar positions that no handler has copied into the members
    // yet.
    UpdateData(true);
    MCProfile& profile = AppShell().GetProfile();
    profile.WriteProfileInt(kSection, QStringLiteral("Export Type"), m_nExportType);
    profile.WriteProfileInt(kSection, QStringLiteral("Include Subdirs"), m_bSubDirs);
    profile.WriteProfileInt(kSection, QStringLiteral("Anonymize"), m_bAnonymized);
    profile.WriteProfileInt(kSection, QStringLiteral("Overwrite Prompt"), m_bOverwritePrompt);
    profile.WriteProfileInt(kSection, QStringLiteral("Burn-in Annotations"), m_bBurnIn);
    profile.WriteProfileInt(kSection, QStringLiteral("Quality"), m_nQuality);
    profile.WriteProfileInt(kSection, QStringLiteral("Enable Resize"), m_bEnableResize);
    profile.WriteProfileInt(kSection, QStringLiteral("Resize"), m_nResize);
    profile.WriteProfileInt(kSection, QStringLiteral("Enable Canvas Resize"), m_bEnableCanvasResize);
    profile.WriteProfileInt(kSection, QStringLiteral("Canvas Resize"), m_nCanvasResize);
    // Same section and key as the dialogs based on MCDlgBatchFolderJob write, so the last one
    // closed decides the stored folder.
    profile.WriteProfileString(kSettings, kFolderKey, m_strFolder);
    // The base version must be named: this class's own reject calls OnCancel, and a plain call
    // would recurse without end.
    QDialog::reject();
}

// The event is refused and the decision left to OnCancel, so the window stays open during a run
// and otherwise closes with its settings stored.
void MCDlgBatchConvert::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnCancel();
}
