/*
 * Builds the tabbed export dialog and its pages for file type and folder, movie timing, frame size
 * and frame choice, and runs the sheet for exporting frames. The sheet initialises its pages when
 * first shown; on OK it asks them to validate and then tells them it is closing, after which a
 * caller reads the results from the pages' public members. Most pages move values between controls
 * and members with UpdateData, where true reads the controls and false fills them. Handlers read
 * first, change members and then fill, so that typed text is not lost. While controls are filled,
 * m_bFilling silences handlers that would otherwise run again. Folders, quality and header choices
 * persist under the profile's "Settings" section.
 */
#include "export/exportpages.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "export/dicomcopies.h"
#include "export/selectedframes.h"
#include "imaging/mcimage.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "view/varlodicomview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kSettings = QStringLiteral("Settings");

MCProfile& Profile() { return AppShell().GetProfile(); }

QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Without a document the name is empty.
QString DocumentFileName(const CVarloDICOMDoc* doc)
{
    return doc ? DefaultExportFileName(doc->GetPathName(), doc->GetTitle()) : QString();
}

// The control id becomes the object name, so a control can be looked up by its number. Ids repeat
// between pages (1201 is the file name on two of them, 1166 a button on one and a radio button on
// another), so a lookup has to start from the page.
template <class W> W* Named(W* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}

QString Hundredths(double v) { return QString::number(RoundToHundredths(v), 'f', 2); }

// The folder browser's choice with a trailing slash; empty after Cancel.
QString ChooseFolderWithSlash()
{
    const QString chosen = DicomCopyHost().ChooseFolder();
    return chosen.isEmpty() ? QString() : WithSlash(chosen);
}

// The preview of the current frame, scaled down to fit and centred on black.
class MCFramePreview : public QWidget {
public:
    explicit MCFramePreview(CVarloDICOMDoc* doc) : m_pDoc(doc) { setMinimumSize(140, 140); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!m_pDoc)
            return;
        // A negative position means there is no current frame, and the widget stays black.
        const int position = m_pDoc->GetCurrentFrameIndex();
        const QImage* image = position >= 0 ? m_pDoc->m_ImageSet.GetDisplayBitmap(uint32_t(position)) : nullptr;
        if (!image || image->isNull())
            return;
        // Taking 2 off leaves a one-pixel margin on each side, and the 1.0 keeps small images from
        // being enlarged. In a 140 x 140 widget a 512 x 256 image scales by 138/512 to 138 x 69.
        const double scale = std::min({double(height() - 2) / image->height(), double(width() - 2) / image->width(), 1.0});
        const int w = int(image->width() * scale), h = int(image->height() * scale);
        painter.drawImage(QRect((width() - w) / 2, (height() - h) / 2, w, h), *image);
    }

private:
    CVarloDICOMDoc* m_pDoc;
};

}  // namespace

// ---- sheet ------------------------------------------------------------------------------

MCPropertySheet::MCPropertySheet(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent), m_pTabs(new QTabWidget(this)), m_nFirstPage(firstPage)
{
    setWindowTitle(caption);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    // accept and reject both end in done(), so validation and the pages' closing work sit there
    // for OK and Cancel alike.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &MCPropertySheet::OnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(buttons);
}

// The call order gives the tab order and the index that m_nFirstPage refers to. Pages must be
// added before the sheet is first shown, because OnInitDialog is called from the first showEvent
// only. The tab widget becomes the page's Qt parent, which matters when the page is a local
// variable.
void MCPropertySheet::AddPage(MCPropertyPage* page)
{
    m_pages.push_back(page);
    m_pTabs->addTab(page, page->Caption());
}

int MCPropertySheet::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void MCPropertySheet::OnHelp()
{
    // A context of 0 means no help topic is set, and the button does nothing.
    if (m_nHelpContext != 0)
        UiShell().ShowHelp(int(m_nHelpContext));
}

void MCPropertySheet::showEvent(QShowEvent* event)
{
    // A dialog can receive more than one show event; without the flag a later one would initialise
    // the pages again and discard what the user entered. Initialising before the base call means
    // the controls are filled before the dialog is displayed.
    if (!m_bInitialised) {
        m_bInitialised = true;
        for (MCPropertyPage* page : m_pages)
            page->OnInitDialog();
        // The inner max keeps the upper bound at 0 when there are no pages, since std::clamp needs
        // its bounds in order.
        m_pTabs->setCurrentIndex(std::clamp(m_nFirstPage, 0, std::max(0, int(m_pages.size()) - 1)));
    }
    QDialog::showEvent(event);
}

void MCPropertySheet::done(int result)
{
    // The pages are all validated before one of them is told to close, so a refusal leaves no page
    // half stored. The refusing page is brought to the front, and returning without QDialog::done
    // keeps the sheet open. Cancel skips the validation.
    if (result == QDialog::Accepted)
        for (MCPropertyPage* page : m_pages)
            if (!page->OnKillActive()) {
                m_pTabs->setCurrentWidget(page);
                return;
            }
    // Pages hear about Cancel as well, with false, and decide for themselves what to keep. This
    // has to come before QDialog::done, which ends the modal loop.
    for (MCPropertyPage* page : m_pages)
        page->OnSheetClose(result == QDialog::Accepted);
    QDialog::done(result);
}

// ---- export type and folder -------------------------------------------------------------

MCPPExportFrames::MCPPExportFrames(CVarloDICOMDoc* doc)
    : MCPropertyPage(QStringLiteral("Export type and folder        ")), m_pDoc(doc)
{
    m_strFileName = DocumentFileName(doc);
    m_pType = Named(new QComboBox(this), 1069);
    // Rows are added in enum order, so the combo's current index is the export type itself.
    for (int t = 0; t < vlexport::kExportTypeCount; ++t)
        m_pType->addItem(ExportTypeText(t));
    m_pSlider = Named(new QSlider(Qt::Horizontal, this), 1196);
    m_pSlider->setTickPosition(QSlider::TicksAbove);
    m_pQualityText = Named(new MCEditDisabled(this), 1208);
    m_pQualityText->setReadOnly(true);
    m_pSpinUp = Named(new QToolButton(this), 1112);
    m_pSpinUp->setArrowType(Qt::UpArrow);
    // The two arrow buttons stand for one spin control; the up button already carries the id 1112,
    // so the down button gets a name of its own.
    m_pSpinDown = new QToolButton(this);
    m_pSpinDown->setObjectName(QStringLiteral("1112down"));
    m_pSpinDown->setArrowType(Qt::DownArrow);
    m_pSmaller = Named(new QLabel(QStringLiteral("smaller file"), this), 1206);
    m_pBetter = Named(new QLabel(QStringLiteral("better quality"), this), 1207);
    m_pExportHeader = Named(new QCheckBox(QStringLiteral("Export Header"), this), 1205);
    m_pAnonymized = Named(new QCheckBox(QStringLiteral("Anonymized Header"), this), 1070);
    m_pFileName = Named(new QLineEdit(this), 1201);
    m_pFolder = Named(new MCEditDisabled(this), 1202);
    m_pFolder->setReadOnly(true);
    m_pBrowse = Named(new QPushButton(QStringLiteral("Export folder..."), this), 1203);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Export type"), this), 0, 0);
    grid->addWidget(m_pType, 0, 1, 1, 4);
    grid->addWidget(m_pSmaller, 1, 0);
    grid->addWidget(m_pSlider, 1, 1, 1, 2);
    grid->addWidget(m_pBetter, 1, 3);
    auto* spin = new QHBoxLayout;
    spin->addWidget(m_pQualityText);
    spin->addWidget(m_pSpinUp);
    spin->addWidget(m_pSpinDown);
    grid->addLayout(spin, 1, 4);
    grid->addWidget(m_pExportHeader, 2, 0, 1, 2);
    grid->addWidget(m_pAnonymized, 2, 2, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("File name"), this), 3, 0);
    grid->addWidget(m_pFileName, 3, 1, 1, 4);
    grid->addWidget(m_pFolder, 4, 0, 1, 4);
    grid->addWidget(m_pBrowse, 4, 4);
    grid->setRowStretch(5, 1);

    // Connected after the combo was filled, because adding the first item already changes the
    // current index. The m_bFilling test keeps UpdateData(false) from starting another type
    // change.
    connect(m_pType, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bFilling)
            OnTypeChanged();
    });
    connect(m_pSlider, &QSlider::valueChanged, this, [this] {
        if (m_bFilling)
            return;
        // The other controls are read first so that the refill, made to bring the value box in
        // line with the slider, puts their current contents back.
        UpdateData(true);
        m_nQualityText = m_nQuality;
        UpdateData(false);
    });
    // The deltas are subtracted from the quality, so -1 raises it and 1 lowers it.
    connect(m_pSpinUp, &QToolButton::clicked, this, [this] { OnQualitySpin(-1); });
    connect(m_pSpinDown, &QToolButton::clicked, this, [this] { OnQualitySpin(1); });
    connect(m_pExportHeader, &QCheckBox::clicked, this, &MCPPExportFrames::OnExportHeader);
    connect(m_pAnonymized, &QCheckBox::clicked, this, &MCPPExportFrames::OnAnonymizedHeader);
    connect(m_pBrowse, &QPushButton::clicked, this, &MCPPExportFrames::OnChooseFolder);
}

MCPPExportFrames::~MCPPExportFrames()
{
    // The page stores its quality here, when it is destroyed, and so does this after Cancel too.
    // JPEG, HTML and JPEG 2000 share the one key; for other types the members hold 0, which must
    // not overwrite the stored value.
    if (TypeKeepsQuality(m_nExportType))
        Profile().WriteProfileInt(kSettings, QStringLiteral("jpeg Export Quality"), m_nQuality);
}

void MCPPExportFrames::UpdateData(bool save)
{
    // The slider supplies m_nQuality and the box m_nQualityText; handlers that change one set both
    // members before filling the controls again. Box text that is no number reads as 0.
    if (save) {
        m_nExportType = m_pType->currentIndex();
        m_nQuality = m_pSlider->value();
        m_nQualityText = m_pQualityText->text().toInt();
        m_bExportHeader = m_pExportHeader->isChecked() ? 1 : 0;
        m_bAnonymizedHeader = m_pAnonymized->isChecked() ? 1 : 0;
        m_strFileName = m_pFileName->text();
        m_strFolder = m_pFolder->text();
        return;
    }
    // Setting the combo or the slider emits its change signal. Without this flag, OnTypeChanged or
    // the slider handler would read the controls back while they still hold a mix of old and new
    // values.
    m_bFilling = true;
    m_pType->setCurrentIndex(m_nExportType);
    m_pSlider->setValue(m_nQuality);
    m_pQualityText->setText(QString::number(m_nQualityText));
    m_pExportHeader->setChecked(m_bExportHeader != 0);
    m_pAnonymized->setChecked(m_bAnonymizedHeader != 0);
    m_pFileName->setText(m_strFileName);
    m_pFolder->setText(m_strFolder);
    m_bFilling = false;
}

void MCPPExportFrames::EnableQuality(bool on)
{
    // Enables the slider, its value box, both arrows and the two captions together, since they
    // form one setting.
    for (QWidget* w : {static_cast<QWidget*>(m_pSlider), static_cast<QWidget*>(m_pQualityText),
                       static_cast<QWidget*>(m_pSpinUp), static_cast<QWidget*>(m_pSpinDown),
                       static_cast<QWidget*>(m_pSmaller), static_cast<QWidget*>(m_pBetter)})
        w->setEnabled(on);
}

void MCPPExportFrames::OnInitDialog()
{
    // The current folder stands in for types that have no stored folder yet.
    const QString current = WithSlash(GetCurrentFolderPath());
    // The folders are loaded once into the page's own table, which OnTypeChanged reads; a folder
    // chosen later has to be put there as well to show up after a type change.
    for (int t = 0; t < vlexport::kExportTypeCount; ++t)
        m_strTypeFolders[t] = Profile().GetProfileString(kSettings, ExportTypeFolderKey(t), current);
    m_bExportHeader = Profile().GetProfileInt(kSettings, QStringLiteral("HTML Export Header"), 1);
    m_bAnonymizedHeader = Profile().GetProfileInt(kSettings, QStringLiteral("HTML Export Anonymized Header"), 0);
    m_strFolder = m_strTypeFolders[vlexport::kTiff];
    // The range has to be set before UpdateData(false), because a slider limits the values it is
    // given to its present range.
    m_pSlider->setRange(0, 100);
    m_pSlider->setTickInterval(10);
    UpdateData(false);
    // The page starts with TIFF's folder, and TIFF has neither a header nor a quality setting, so
    // these controls start disabled.
    m_pExportHeader->setEnabled(false);
    m_pAnonymized->setEnabled(false);
    EnableQuality(false);
}

void MCPPExportFrames::OnSheetClose(bool accepted)
{
    // After OK the members must hold the final control contents, as the caller reads them and not
    // the widgets.
    if (accepted)
        UpdateData(true);
}

void MCPPExportFrames::OnTypeChanged()
{
    // Fetches the new type from the combo, and with it the typed file name, which the refill below
    // would otherwise replace with an older one.
    UpdateData(true);
    // Quality and header flags come from the profile, not from the controls. This page writes the
    // quality only in its destructor, so a slider position set for JPEG is replaced by the stored
    // value, or 75, once the type changes.
    const MCExportTypeState s = ExportTypeState(
        m_nExportType, Profile().GetProfileInt(kSettings, QStringLiteral("jpeg Export Quality"), 75),
        Profile().GetProfileInt(kSettings, QStringLiteral("HTML Export Header"), 1),
        Profile().GetProfileInt(kSettings, QStringLiteral("HTML Export Anonymized Header"), 0));
    m_nQuality = m_nQualityText = s.quality;
    m_bExportHeader = s.exportHeader;
    m_bAnonymizedHeader = s.anonymizedHeader;
    // An empty combo selection gives -1, in which case the folder shown is kept.
    if (m_nExportType >= 0 && m_nExportType < vlexport::kExportTypeCount)
        m_strFolder = m_strTypeFolders[m_nExportType];
    UpdateData(false);
    m_pExportHeader->setEnabled(s.headerEnabled);
    m_pAnonymized->setEnabled(s.anonymizedEnabled);
    EnableQuality(s.qualityEnabled);
}

void MCPPExportFrames::OnQualitySpin(int delta)
{
    // The step starts from the value box, and the result goes to box and slider alike, so the two
    // agree afterwards.
    UpdateData(true);
    m_nQualityText = m_nQuality = QualityAfterSpin(m_nQualityText, delta);
    UpdateData(false);
}

void MCPPExportFrames::OnExportHeader()
{
    // The tick is stored at once, not on OK, because OnTypeChanged reads it back from the profile;
    // it therefore outlasts a Cancel.
    UpdateData(true);
    Profile().WriteProfileInt(kSettings, QStringLiteral("HTML Export Header"), m_bExportHeader);
    // Switching the header off clears the anonymized tick on the page but leaves its stored value
    // alone, so switching the header on again brings the earlier choice back.
    m_bAnonymizedHeader =
        m_bExportHeader ? Profile().GetProfileInt(kSettings, QStringLiteral("HTML Export Anonymized Header"), 0) : 0;
    UpdateData(false);
    m_pAnonymized->setEnabled(m_bExportHeader != 0);
}

void MCPPExportFrames::OnAnonymizedHeader()
{
    // Stored at once, so that both OnExportHeader and OnTypeChanged find the latest choice in the
    // profile.
    UpdateData(true);
    Profile().WriteProfileInt(kSettings, QStringLiteral("HTML Export Anonymized Header"), m_bAnonymizedHeader);
}

void MCPPExportFrames::OnChooseFolder()
{
    // An empty result means the browser was cancelled, and nothing changes.
    const QString chosen = ChooseFolderWithSlash();
    if (chosen.isEmpty())
        return;
    UpdateData(true);
    m_strFolder = chosen;
    // The choice applies to every type while the sheet is open, but just the current type's key is
    // written to the profile, so the others get their own stored folders again next time.
    for (QString& folder : m_strTypeFolders)
        folder = chosen;
    UpdateData(false);
    Profile().WriteProfileString(kSettings, ExportTypeFolderKey(m_nExportType), chosen);
}

// ---- movie ------------------------------------------------------------------------------

MCPPExportVideo::MCPPExportVideo(CVarloDICOMDoc* doc) : MCPropertyPage(QStringLiteral("Export movie")), m_pDoc(doc)
{
    m_strFileName = DocumentFileName(doc);
    m_pTimeMode = Named(new QComboBox(this), 1074);
    m_pTimeMode->addItems({QStringLiteral("Frame Time"), QStringLiteral("Frames per Second")});
    m_pFrameTime = Named(new QLineEdit(this), 1124);
    m_pFramesPerSecond = Named(new QLineEdit(this), 1155);
    AcceptDecimalNumbersOnly(m_pFrameTime);
    AcceptDecimalNumbersOnly(m_pFramesPerSecond);
    m_pFromHeader = Named(new QPushButton(QStringLiteral("From Header"), this), 1166);
    m_pShowCodecs = Named(new QCheckBox(QStringLiteral("Show available CODECs"), this), 1156);
    m_pOpenAfter = Named(new QCheckBox(QStringLiteral("Open video after creation"), this), 1157);
    // Radio buttons under one parent exclude each other, so UpdateData needs to check just one of
    // the pair.
    m_pColor = Named(new QRadioButton(QStringLiteral("Export color avi"), this), 1051);
    m_pMonochrome = Named(new QRadioButton(QStringLiteral("Export monochrome avi"), this), 1164);
    m_pFileName = Named(new QLineEdit(this), 1201);
    m_pFolder = Named(new MCEditDisabled(this), 1202);
    m_pFolder->setReadOnly(true);
    m_pBrowse = Named(new QPushButton(QStringLiteral("Export folder..."), this), 1203);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pTimeMode, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Frame Time (msec)"), this), 1, 0);
    grid->addWidget(m_pFrameTime, 1, 1);
    grid->addWidget(m_pFromHeader, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Frames per second"), this), 2, 0);
    grid->addWidget(m_pFramesPerSecond, 2, 1);
    grid->addWidget(m_pShowCodecs, 3, 0, 1, 3);
    grid->addWidget(m_pOpenAfter, 4, 0, 1, 3);
    grid->addWidget(m_pColor, 5, 0);
    grid->addWidget(m_pMonochrome, 5, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("File name"), this), 6, 0);
    grid->addWidget(m_pFileName, 6, 1, 1, 2);
    grid->addWidget(m_pFolder, 7, 0, 1, 2);
    grid->addWidget(m_pBrowse, 7, 2);
    grid->setRowStretch(8, 1);

    connect(m_pTimeMode, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bFilling)
            OnTimeModeChanged();
    });
    // textEdited reports typing but not setText. Each box can therefore write its result into the
    // other without the other handler answering back.
    connect(m_pFrameTime, &QLineEdit::textEdited, this, &MCPPExportVideo::OnFrameTimeEdited);
    connect(m_pFramesPerSecond, &QLineEdit::textEdited, this, &MCPPExportVideo::OnFramesPerSecondEdited);
    connect(m_pFromHeader, &QPushButton::clicked, this, &MCPPExportVideo::OnFromHeader);
    connect(m_pBrowse, &QPushButton::clicked, this, &MCPPExportVideo::OnChooseFolder);
}

void MCPPExportVideo::UpdateData(bool save)
{
    if (save) {
        m_nTimeMode = m_pTimeMode->currentIndex();
        // Text that is not a number reads as 0 here; OnKillActive is what stops such text when OK
        // is pressed.
        m_dFrameTime = m_pFrameTime->text().toDouble();
        m_dFramesPerSecond = m_pFramesPerSecond->text().toDouble();
        m_bShowCodecs = m_pShowCodecs->isChecked() ? 1 : 0;
        m_bOpenAfterCreation = m_pOpenAfter->isChecked() ? 1 : 0;
        m_nColorMode = m_pMonochrome->isChecked() ? 1 : 0;
        m_strFileName = m_pFileName->text();
        m_strFolder = m_pFolder->text();
        return;
    }
    m_bFilling = true;
    // The members are rounded along with the text, so reading the boxes back gives the same
    // numbers.
    m_dFrameTime = RoundToHundredths(m_dFrameTime);
    m_dFramesPerSecond = RoundToHundredths(m_dFramesPerSecond);
    m_pTimeMode->setCurrentIndex(m_nTimeMode);
    m_pFrameTime->setText(Hundredths(m_dFrameTime));
    m_pFramesPerSecond->setText(Hundredths(m_dFramesPerSecond));
    m_pShowCodecs->setChecked(m_bShowCodecs != 0);
    m_pOpenAfter->setChecked(m_bOpenAfterCreation != 0);
    (m_nColorMode ? m_pMonochrome : m_pColor)->setChecked(true);
    m_pFileName->setText(m_strFileName);
    m_pFolder->setText(m_strFolder);
    m_bFilling = false;
}

// Compares the exact header time with the member, so the result depends on whether m_dFrameTime
// has already been rounded.
void MCPPExportVideo::UpdateFromHeader() { m_pFromHeader->setEnabled(FromHeaderEnabled(m_dHeaderFrameTime, m_dFrameTime)); }

void MCPPExportVideo::OnInitDialog()
{
    // A frame time of 40 ms gives 25 frames per second. Without a positive frame time the rate is
    // left as it was, which avoids dividing by zero.
    if (m_dFrameTime > 0)
        m_dFramesPerSecond = 1000.0 / m_dFrameTime;
    m_nTimeMode = 0;
    m_strFolder = Profile().GetProfileString(kSettings, QStringLiteral("AVI Export Directory"),
                                             WithSlash(GetCurrentFolderPath()));
    UpdateData(false);
    UpdateFromHeader();
    // The mode starts at frame time, so that box is open for typing and the rate box just shows
    // the computed value.
    m_pFramesPerSecond->setEnabled(false);
    m_pFrameTime->setEnabled(true);
    m_pFrameTime->setFocus();
    m_pFrameTime->selectAll();
}

void MCPPExportVideo::OnTimeModeChanged()
{
    // The mode decides which box can be typed in and changes neither value, since both are kept in
    // step while typing.
    const bool frameTime = m_pTimeMode->currentIndex() == 0;
    m_pFrameTime->setEnabled(frameTime);
    m_pFramesPerSecond->setEnabled(!frameTime);
    QLineEdit* edit = frameTime ? m_pFrameTime : m_pFramesPerSecond;
    edit->setFocus();
    edit->selectAll();
}

void MCPPExportVideo::OnFrameTimeEdited()
{
    // A cleared box is taken as an edit in progress, so the other box keeps its last value instead
    // of dropping to 0.
    if (m_pFrameTime->text().isEmpty())
        return;
    UpdateData(true);
    m_dFramesPerSecond = ReciprocalRate(m_dFrameTime);
    // Only the other box is written. A full UpdateData(false) would reformat the box being typed
    // in, turning "4" into "4.00" before the user could add a second digit. Typing 40 here shows
    // 25.00 there.
    m_pFramesPerSecond->setText(Hundredths(m_dFramesPerSecond));
    UpdateFromHeader();
}

void MCPPExportVideo::OnFramesPerSecondEdited()
{
    if (m_pFramesPerSecond->text().isEmpty())
        return;
    UpdateData(true);
    // The mirror of OnFrameTimeEdited: 25 frames per second gives 40.00 ms, and the frame time box
    // alone is rewritten.
    m_dFrameTime = ReciprocalRate(m_dFramesPerSecond);
    m_pFrameTime->setText(Hundredths(m_dFrameTime));
    UpdateFromHeader();
}

void MCPPExportVideo::OnFromHeader()
{
    // Picks up the file name and the ticks first, because the refill below writes every control.
    UpdateData(true);
    m_dFrameTime = m_dHeaderFrameTime;
    m_dFramesPerSecond = m_dFrameTime > 0 ? 1000.0 / m_dFrameTime : 0;
    UpdateData(false);
    // Disabled directly instead of through UpdateFromHeader: the refill rounds the frame time, so
    // a header time of 33.333 would differ from the 33.33 now held and the button would stay
    // enabled.
    m_pFromHeader->setEnabled(false);
}

void MCPPExportVideo::OnChooseFolder()
{
    const QString chosen = ChooseFolderWithSlash();
    if (chosen.isEmpty())
        return;
    // Saves the typed values before the refill. The new folder is written to the profile when the
    // sheet closes.
    UpdateData(true);
    m_strFolder = chosen;
    UpdateData(false);
}

// Called by the sheet on OK; returning false keeps it open with the offending box selected. Both
// boxes are tested, including the one the time mode has disabled, because UpdateData reads both.
bool MCPPExportVideo::OnKillActive()
{
    // The boxes take digits and a point only; what is left to refuse is a box without a number.
    for (QLineEdit* edit : {m_pFrameTime, m_pFramesPerSecond}) {
        bool ok = false;
        edit->text().toDouble(&ok);
        if (!ok) {
            UiShell().ShowWarning(this, QStringLiteral("Please enter a number."));
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    return true;
}

void MCPPExportVideo::OnSheetClose(bool)
{
    // Runs after OK and Cancel alike, so the members match the controls and the folder is
    // remembered in both cases.
    UpdateData(true);
    Profile().WriteProfileString(kSettings, QStringLiteral("AVI Export Directory"), m_strFolder);
}

// Uses the members, which match the file name box once OnSheetClose has read it.
QString MCPPExportVideo::GetFilePath() const { return MovieFilePath(m_strFolder, m_strFileName); }

// ---- frame size -------------------------------------------------------------------------

namespace {

MCFrameSizeModel SizeModelOf(CVarloDICOMDoc* doc)
{
    // With no image the size is 0 x 0, which the model accepts; with no view the zoom is 1.0,
    // which makes the scaled size equal to the actual one.
    const MCImage* image = doc ? doc->GetCurrentImage() : nullptr;
    const CVarloDICOMView* view = doc ? doc->GetDicomView() : nullptr;
    return MCFrameSizeModel(image ? int(image->GetWidth()) : 0, image ? int(image->GetHeight()) : 0,
                            view ? view->GetZoom() : 1.0);
}

}  // namespace

MCPPFrameSize::MCPPFrameSize(CVarloDICOMDoc* doc)
    : MCPropertyPage(QStringLiteral("Frame size        ")), m_model(SizeModelOf(doc))
{
    m_nWidth = m_model.m_actual.width;
    m_nHeight = m_model.m_actual.height;
    m_pSizeMode = Named(new QComboBox(this), 1067);
    m_pSizeMode->addItems({QStringLiteral("Actual size"), QStringLiteral("Scaled size"), QStringLiteral("User defined size")});
    // Listed in the order of MCFrameSizeModel::Field: width, width percent, height, height
    // percent. Edited casts the index straight to that enum, so the two orders must stay the same.
    const int ids[4] = {1027, 1029, 1005, 1006};
    for (int i = 0; i < 4; ++i) {
        m_pEdits[i] = Named(new QSpinBox(this), ids[i]);
        // A spin box stops at 99 by default, which would cut off ordinary image sizes.
        m_pEdits[i]->setRange(0, 1000000);
        m_pEdits[i]->setAlignment(Qt::AlignRight);
        // The handler is skipped while the boxes are filled, as each setValue that changes a box
        // would otherwise run Edited.
        connect(m_pEdits[i], &QSpinBox::valueChanged, this, [this, i](int v) {
            if (!m_bFilling)
                Edited(i, v);
        });
    }
    m_pConstrain = Named(new QCheckBox(QStringLiteral("Constrain Proportions"), this), 1171);
    m_pResampleLabel = Named(new QLabel(QStringLiteral("Resample"), this), 1068);
    m_pResample = Named(new QComboBox(this), 1054);
    m_pResample->addItems({QStringLiteral("Nearest Neighbour"), QStringLiteral("Bilinear Interpolation"),
                           QStringLiteral("Bicubic Interpolation")});

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pSizeMode, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Width :"), this), 1, 0);
    grid->addWidget(m_pEdits[0], 1, 1);
    grid->addWidget(m_pEdits[1], 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("%"), this), 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Height :"), this), 2, 0);
    grid->addWidget(m_pEdits[2], 2, 1);
    grid->addWidget(m_pEdits[3], 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("%"), this), 2, 3);
    grid->addWidget(m_pConstrain, 3, 0, 1, 4);
    grid->addWidget(m_pResampleLabel, 4, 0);
    grid->addWidget(m_pResample, 4, 1, 1, 3);
    grid->setRowStretch(5, 1);

    connect(m_pSizeMode, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bFilling)
            OnSizeModeChanged();
    });
    // A click just records the tick; the proportions are applied at the next edit of a size or
    // percent.
    connect(m_pConstrain, &QCheckBox::clicked, this, [this] { UpdateData(true); });
    connect(m_pResample, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bFilling)
            UpdateData(true);
    });
}

void MCPPFrameSize::UpdateData(bool save)
{
    if (save) {
        m_nSizeMode = m_pSizeMode->currentIndex();
        m_nWidth = m_pEdits[0]->value();
        m_nWidthPercent = m_pEdits[1]->value();
        m_nHeight = m_pEdits[2]->value();
        m_nHeightPercent = m_pEdits[3]->value();
        m_bConstrain = m_pConstrain->isChecked() ? 1 : 0;
        m_nResample = m_pResample->currentIndex();
        // The model needs the tick as well, since Edit consults its own flag to decide whether the
        // other dimension follows.
        m_model.m_bConstrain = m_bConstrain != 0;
        return;
    }
    // The four boxes are set one after the other. A handler running between them would read new
    // and old numbers mixed and store them in the members still to be written.
    m_bFilling = true;
    m_pSizeMode->setCurrentIndex(m_nSizeMode);
    m_pEdits[0]->setValue(m_nWidth);
    m_pEdits[1]->setValue(m_nWidthPercent);
    m_pEdits[2]->setValue(m_nHeight);
    m_pEdits[3]->setValue(m_nHeightPercent);
    m_pConstrain->setChecked(m_bConstrain != 0);
    m_pResample->setCurrentIndex(m_nResample);
    m_bFilling = false;
}

void MCPPFrameSize::OnInitDialog()
{
    // The controls have to be filled first, because OnSizeModeChanged begins by reading the mode
    // and the other values back from them.
    UpdateData(false);
    OnSizeModeChanged();
}

void MCPPFrameSize::OnSheetClose(bool accepted)
{
    if (accepted)
        UpdateData(true);
}

void MCPPFrameSize::OnSizeModeChanged()
{
    UpdateData(true);
    // The box values just read belong to the previous mode and are replaced below by the new
    // mode's set. Earlier user-defined values come back, because the model keeps them apart from
    // the shown set.
    m_model.SetMode(m_nSizeMode);
    // These members become the exported size, so choosing the actual or the scaled mode settles
    // the size without an edit.
    m_nWidth = m_model.m_shown.width;
    m_nHeight = m_model.m_shown.height;
    m_nWidthPercent = m_model.m_shown.widthPercent;
    m_nHeightPercent = m_model.m_shown.heightPercent;
    // Sizes can be typed only in user mode. Resampling is also offered in scaled mode when the
    // scaled size differs from the actual one.
    for (QSpinBox* edit : m_pEdits)
        edit->setEnabled(m_model.SizeEditsEnabled());
    m_pConstrain->setEnabled(m_model.SizeEditsEnabled());
    m_pResampleLabel->setEnabled(m_model.ResampleEnabled());
    m_pResample->setEnabled(m_model.ResampleEnabled());
    UpdateData(false);
}

void MCPPFrameSize::Edited(int field, int value)
{
    // Brings the constrain tick into the model before Edit uses it.
    UpdateData(true);
    if (m_model.m_nMode != MCFrameSizeModel::kUser)
        return;
    // The model works out the dependent fields, and all four boxes are then refilled. For a 512 x
    // 512 image with constrained proportions, typing a width of 256 sets both percents to 50 and
    // the height to 256.
    m_model.Edit(MCFrameSizeModel::Field(field), value);
    m_nWidth = m_model.m_shown.width;
    m_nHeight = m_model.m_shown.height;
    m_nWidthPercent = m_model.m_shown.widthPercent;
    m_nHeightPercent = m_model.m_shown.heightPercent;
    UpdateData(false);
}

// ---- frame list and choice --------------------------------------------------------------

MCFrameList::MCFrameList(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    verticalHeader()->hide();
    // A row that becomes selected is made the document's current frame, so the preview follows.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
        // The signal carries newly selected cells only, so removing rows from the selection leaves
        // the current frame alone. Before SetFrames there is no document to move.
        if (selected.indexes().isEmpty() || !m_pDoc || m_nCount <= 0)
            return;
        // When several rows are selected in one step, the last of them reported becomes the
        // current frame.
        m_pDoc->GoToFrame(std::min(selected.indexes().last().row(), m_nCount - 1));
        emit RowChanged();
    });
}

void MCFrameList::InitColumns(const QString& title)
{
    // The columns have to exist before the labels are set, because labels without a column are
    // ignored.
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("Frame"), title});
    setColumnWidth(0, 56);
    // Estimates eight pixels per character, so "Include to movie" gets 128.
    setColumnWidth(1, 8 * int(title.size()));
}

void MCFrameList::SetFrames(CVarloDICOMDoc* doc, uint8_t* include, int count)
{
    // The list stores the pointers without owning them. The flags lie in the page's vector, which
    // keeps its length after the page's constructor, so the address stays valid while the page
    // lives.
    m_pDoc = doc;
    m_pInclude = include;
    m_nCount = count;
}

void MCFrameList::UpdateItems(const uint8_t* include)
{
    // Keeps the table from reporting selection changes while its rows are replaced, so the page's
    // buttons are not updated from a half-filled list.
    const QSignalBlocker block(this);
    // Going through 0 rows deletes the old items and with them the selection; callers that need
    // the selection must save it first.
    setRowCount(0);
    setRowCount(m_nCount);
    for (int row = 0; row < m_nCount; ++row) {
        // Frame numbers start at 1 and are padded to four digits: row 0 shows "0001", row 9999
        // shows "10000".
        auto* frame = new QTableWidgetItem(QStringLiteral("%1").arg(row + 1, 4, 10, QLatin1Char('0')));
        auto* flag = new QTableWidgetItem(include && include[row] ? QStringLiteral("Yes") : QStringLiteral("No"));
        frame->setTextAlignment(Qt::AlignCenter);
        flag->setTextAlignment(Qt::AlignCenter);
        setItem(row, 0, frame);
        setItem(row, 1, flag);
    }
}

void MCFrameList::DeselectAll() { clearSelection(); }

std::vector<int> MCFrameList::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no row order, so the rows are sorted here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

MCPPSelectFrames::MCPPSelectFrames(CVarloDICOMDoc* doc, int movieMode)
    : MCPropertyPage(QStringLiteral("Select frames        ")), m_bMovieMode(movieMode), m_pDoc(doc)
{
    m_nFrameCount = doc ? doc->GetFrameCount() : 0;
    // One flag per display position, starting with every frame included. A negative count is
    // treated as no frames.
    m_pInclude.assign(size_t(std::max(0, m_nFrameCount)), 1);
    m_pChoice[0] = Named(new QRadioButton(QStringLiteral("Current frame"), this), 1194);
    m_pChoice[1] = Named(new QRadioButton(QStringLiteral("All frames"), this), 1195);
    m_pChoice[2] = Named(new QRadioButton(QStringLiteral("Selected frames"), this), 1166);
    m_pList = Named(new MCFrameList(this), 1159);
    m_pContinual = Named(new QCheckBox(QStringLiteral("Continual numeration"), this), 1172);
    m_pInclude1165 = Named(new QPushButton(QStringLiteral("Export frame(s)"), this), 1165);
    m_pExclude1193 = Named(new QPushButton(QStringLiteral("Not export frame(s)"), this), 1193);
    // The preview's constructor takes no parent, so the page is set as parent on the next line and
    // deletes it with the other controls.
    m_pPreview = Named(new MCFramePreview(doc), 1228);
    m_pPreview->setParent(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pChoice[0], 0, 0);
    grid->addWidget(m_pChoice[1], 1, 0);
    grid->addWidget(m_pChoice[2], 2, 0);
    grid->addWidget(m_pList, 3, 0, 4, 1);
    grid->addWidget(m_pPreview, 0, 1, 4, 1);
    grid->addWidget(m_pInclude1165, 4, 1);
    grid->addWidget(m_pExclude1193, 5, 1);
    grid->addWidget(m_pContinual, 7, 0, 1, 2);

    connect(m_pChoice[0], &QRadioButton::clicked, this, &MCPPSelectFrames::OnCurrentFrame);
    connect(m_pChoice[1], &QRadioButton::clicked, this, &MCPPSelectFrames::OnAllFrames);
    connect(m_pChoice[2], &QRadioButton::clicked, this, &MCPPSelectFrames::OnSelectedFrames);
    connect(m_pInclude1165, &QPushButton::clicked, this, [this] { MarkSelected(1); });
    connect(m_pExclude1193, &QPushButton::clicked, this, [this] { MarkSelected(0); });
    connect(m_pContinual, &QCheckBox::toggled, this, [this](bool on) { m_bContinualNumeration = on ? 1 : 0; });
    // The buttons depend on the flags of the selected rows, so they are worked out again when the
    // selection changes.
    connect(m_pList, &MCFrameList::itemSelectionChanged, this, &MCPPSelectFrames::UpdateButtonStates);
    connect(m_pList, &MCFrameList::RowChanged, this, [this] { m_pPreview->update(); });
}

void MCPPSelectFrames::OnInitDialog()
{
    QString title = QStringLiteral("Export");
    // A movie offers no single-frame choice and no file numbering, so those two controls are
    // hidden and the labels speak of including.
    if (m_bMovieMode) {
        m_pChoice[0]->hide();
        m_pContinual->hide();
        m_pInclude1165->setText(QStringLiteral("Include"));
        m_pExclude1193->setText(QStringLiteral("Not include"));
        title = QStringLiteral("Include to movie");
    }
    m_pList->InitColumns(title);
    // SetFrames has to come before UpdateItems, which takes its number of rows from the stored
    // count.
    m_pList->SetFrames(m_pDoc, m_pInclude.data(), m_nFrameCount);
    m_pList->UpdateItems(m_pInclude.data());
    m_pChoice[1]->setChecked(true);
    // Checking a radio button from code does not emit clicked, so the handler is called directly.
    OnAllFrames();
}

void MCPPSelectFrames::OnCurrentFrame()
{
    m_nFrameChoice = 0;
    std::fill(m_pInclude.begin(), m_pInclude.end(), 0);
    if (m_pDoc) {
        const int position = m_pDoc->GetCurrentFrameIndex();
        const auto& order = m_pDoc->m_ImageSet.m_FrameOrder;
        // A missing or hidden current frame cannot be the one exported, so the first visible frame
        // is made current and its position is read again. The max turns "no frame" into 0.
        if (position < 0 || size_t(position) >= order.size() || !order[size_t(position)].bVisible)
            m_pDoc->SelectFirstVisibleFrame();
        m_nCurrentFrame = std::max(0, m_pDoc->GetCurrentFrameIndex());
    }
    // With no frames at all, position 0 lies outside the flags and nothing is marked.
    if (size_t(m_nCurrentFrame) < m_pInclude.size())
        m_pInclude[size_t(m_nCurrentFrame)] = 1;
    m_pList->UpdateItems(m_pInclude.data());
    m_pList->DeselectAll();
    if (m_nCurrentFrame < m_pList->rowCount()) {
        // Stops the table's own signals, so the buttons are not updated. The selection model is a
        // separate object and still reports, which sends the document to the frame it is already
        // on.
        const QSignalBlocker block(m_pList);
        m_pList->selectRow(m_nCurrentFrame);
        m_pList->scrollToItem(m_pList->item(m_nCurrentFrame, 0));
    }
    // The choice fixes the one frame to export, so the list serves as a display here.
    for (QWidget* w : {static_cast<QWidget*>(m_pList), static_cast<QWidget*>(m_pContinual),
                       static_cast<QWidget*>(m_pInclude1165), static_cast<QWidget*>(m_pExclude1193)})
        w->setEnabled(false);
    update();
}

void MCPPSelectFrames::OnAllFrames()
{
    m_nFrameChoice = 1;
    // Flags set earlier by hand are overwritten, so returning to the selected-frames choice does
    // not bring them back.
    std::fill(m_pInclude.begin(), m_pInclude.end(), 1);
    m_pList->UpdateItems(m_pInclude.data());
    for (QWidget* w : {static_cast<QWidget*>(m_pList), static_cast<QWidget*>(m_pContinual),
                       static_cast<QWidget*>(m_pInclude1165), static_cast<QWidget*>(m_pExclude1193)})
        w->setEnabled(false);
    update();
}

void MCPPSelectFrames::OnSelectedFrames()
{
    m_nFrameChoice = 2;
    // Starts with everything included, and the user then takes frames out. With no row selected
    // and no gap yet, UpdateButtonStates leaves both buttons and the numbering box disabled.
    std::fill(m_pInclude.begin(), m_pInclude.end(), 1);
    m_pList->UpdateItems(m_pInclude.data());
    m_pList->DeselectAll();
    m_pList->setEnabled(true);
    UpdateButtonStates();
    update();
}

void MCPPSelectFrames::MarkSelected(uint8_t flag)
{
    // Copied before UpdateItems, as the rows are needed again afterwards to restore the selection.
    // Clearing rows 2 and 3 of five gives 1,1,0,0,1; that gap makes continual numeration
    // available.
    const std::vector<int> rows = m_pList->SelectedRows();
    for (const int row : rows)
        if (size_t(row) < m_pInclude.size())
            m_pInclude[size_t(row)] = flag;
    m_pList->UpdateItems(m_pInclude.data());
    // Refilling drops the selection; the rows marked stay selected for the next step.
    {
        // Holds back the table's selection signal while the rows are selected one by one, so the
        // buttons are worked out once, after the last of them.
        const QSignalBlocker block(m_pList);
        for (const int row : rows)
            m_pList->selectionModel()->select(m_pList->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    UpdateButtonStates();
    update();
    // The rows now carry the flag just set, so the button that was clicked is disabled. Giving the
    // list the focus lets the user go on with the keyboard.
    m_pList->setFocus();
}

void MCPPSelectFrames::UpdateButtonStates()
{
    // Asks the radio button itself, so the buttons stay disabled for the other two choices even if
    // rows are selected.
    const MCSelectFramesEnables e =
        SelectFramesEnables(m_pInclude, m_pList->SelectedRows(), m_nFrameCount, m_pChoice[2]->isChecked());
    m_pInclude1165->setEnabled(e.include);
    m_pExclude1193->setEnabled(e.exclude);
    m_pContinual->setEnabled(e.continual);
}

// ---- the frames sheet -------------------------------------------------------------------

bool RunExportFramesSheet(CVarloDICOMDoc& doc, MCSelectedFramesJob& job)
{
    // The pages are locals declared before the sheet, so the sheet is destroyed first. The frames
    // page goes last and stores its quality at that point, after the job has been filled.
    MCPPExportFrames frames(&doc);
    MCPPSelectFrames select(&doc, 0);
    MCPPFrameSize size(&doc);
    MCPropertySheet sheet(QStringLiteral("Export frames"), nullptr, 0);
    sheet.m_nHelpContext = 0x1800E;
    sheet.AddPage(&frames);
    sheet.AddPage(&select);
    sheet.AddPage(&size);
    const bool ok = sheet.DoModal() == IDOK;
    // The pages leave the sheet before they go, so the sheet does not delete them.
    for (MCPropertyPage* page : {static_cast<MCPropertyPage*>(&frames), static_cast<MCPropertyPage*>(&select),
                                 static_cast<MCPropertyPage*>(&size)})
        page->setParent(nullptr);
    // After Cancel the job is left as the caller passed it.
    if (!ok)
        return false;
    // The type and size pages copied their controls into these members when the sheet closed,
    // while the frame page's handlers keep its members current as the user clicks.
    job.exportType = frames.m_nExportType;
    job.quality = frames.m_nQuality;
    job.exportHeader = frames.m_bExportHeader;
    job.anonymizedHeader = frames.m_bAnonymizedHeader;
    job.fileName = frames.m_strFileName;
    job.folder = frames.m_strFolder;
    job.include = select.m_pInclude;
    job.continualNumeration = select.m_bContinualNumeration;
    // The size of the mode chosen on the size page, or 0 x 0 when the document had no current
    // image.
    job.width = size.m_nWidth;
    job.height = size.m_nHeight;
    job.resample = size.m_nResample;
    return true;
}
