/*
 * Shows and edits the settings of six drawing and selection tools on tabbed pages. The sizes and
 * "Fixed size" flags live in the application shell, while the wand's tolerance belongs to a
 * document; the pages hold copies for their controls. An edit runs from the control to the page's
 * member, is limited there, goes to the shell or document, and ends in RefreshAllPanes through the
 * main frame. In the other direction UpdateControls copies the settings into a page. The setting
 * has to be written before the refresh, since UpdateControls takes the stored value as the right
 * one.
 */
#include "view/dlgtoolproperties.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "app/base/frameshell.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "ui/smallcontrols.h"

namespace {

// Stands in for width, height and radius limits alike while there is no current image to measure.
constexpr int kNoDocumentLimit = 64;
constexpr int kNoDocumentTolerance = 64;

// Does nothing without a main frame, so pages can be built and changed before there is one.
void RefreshAllPanes()
{
    if (IVLFrameShell* main = VLFrameShell()) main->RefreshToolPropertiesPanes();
}

void FocusMainWindow()
{
    if (IVLFrameShell* main = VLFrameShell()) main->GetWindow()->setFocus();
}

// Data exchange of an int edit: a whole decimal number, else the member keeps its value.
void ReadInt(const QLineEdit* edit, int& value)
{
    long v = 0;
    if (!ParseSignedText(edit->text(), &v)) return;
    // long may be wider than int, so the value is limited before it is narrowed: where long has 64
    // bits, 3000000000 becomes 2147483647 instead of wrapping.
    value = int(std::clamp<long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void WriteInt(QLineEdit* edit, int value)
{
    const QString text = QString::number(value);
    // Equal text is left alone because setText() moves the cursor to the end and drops the
    // selection and undo history, which would disturb a user who is typing while the panes
    // refresh.
    if (edit->text() != text) edit->setText(text);
}

// The user is still typing a number.
bool Unfinished(const QString& text) { return text.isEmpty() || text == u"-" || text == u"+"; }

// The object name is the control id, which is unique within a page but not across the pane: 1171
// is the width edit on a size page and the label on the tolerance page. A search by name has to
// start from the right page.
QLabel* Label(const QString& text, int id, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    return label;
}

QLineEdit* NumberEdit(int id, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setFixedWidth(51);
    return edit;
}

MCUpDown* Spin(int id, QWidget* buddy, QWidget* parent)
{
    auto* spin = new MCUpDown(parent);
    spin->setObjectName(QString::number(id));
    spin->SetBuddy(buddy);
    return spin;
}

QCheckBox* FixedBox(QWidget* parent)
{
    auto* box = new QCheckBox(QStringLiteral("Fixed size"), parent);
    box->setObjectName(QStringLiteral("1323"));
    return box;
}

}  // namespace

// The tab pictures live in the shell's resources.
static void InitToolIcons() { Q_INIT_RESOURCE(icons); }

// The longer side times 1.41, rounded to the nearest whole number: 512 by 512 gives 721.92 and so
// 722, and 640 by 480 gives 902.4 and so 902.
int CircleRadiusLimit(int width, int height) { return int(double(std::max(width, height)) * 1.41 + 0.5); }

// ---- size pages -----------------------------------------------------------------------------------

MCDlgPropertiesSize::MCDlgPropertiesSize(int dialogId, QWidget* parent) : QWidget(parent)
{
    // Builds and connects the controls but does not fill them. The settings come from FixedSetting
    // and RectSetting, which the derived classes supply and which cannot be reached from a base
    // constructor; the derived constructors call UpdateControls instead.
    setObjectName(QString::number(dialogId));
    m_pWidthLabel = Label(QStringLiteral("width"), 1038, this);
    m_pHeightLabel = Label(QStringLiteral("height"), 1037, this);
    m_pWidthEdit = NumberEdit(1171, this);
    m_pHeightEdit = NumberEdit(1172, this);
    m_pWidthSpin = Spin(1319, m_pWidthEdit, this);
    m_pHeightSpin = Spin(1320, m_pHeightEdit, this);
    m_pFixed = FixedBox(this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pWidthLabel, 0, 0);
    grid->addWidget(m_pHeightLabel, 0, 1);
    grid->addLayout(EditWithSpin(m_pWidthEdit, m_pWidthSpin), 1, 0);
    grid->addLayout(EditWithSpin(m_pHeightEdit, m_pHeightSpin), 1, 1);
    grid->addWidget(m_pFixed, 2, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    connect(m_pWidthSpin, &MCUpDown::deltaPos, this, &MCDlgPropertiesSize::OnDeltaPosWidth);
    connect(m_pHeightSpin, &MCUpDown::deltaPos, this, &MCDlgPropertiesSize::OnDeltaPosHeight);
    // Typing only: the program's own writes into the edits are no edits of the user.
    connect(m_pWidthEdit, &QLineEdit::textEdited, this, &MCDlgPropertiesSize::OnChangeWidth);
    connect(m_pHeightEdit, &QLineEdit::textEdited, this, &MCDlgPropertiesSize::OnChangeHeight);
    connect(m_pFixed, &QCheckBox::clicked, this, &MCDlgPropertiesSize::OnFixedSize);
    // Listens to focus changes of the whole application, so the page also notices when the focus
    // leaves its edits for another window.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &MCDlgPropertiesSize::PreTranslateMessage);
}

// Cut by hand before the QWidget base is destroyed: deleting the child controls there can move the
// focus, and the slot would then run on a page whose own members are already gone.
MCDlgPropertiesSize::~MCDlgPropertiesSize() { disconnect(m_focusWatch); }

// An edit that holds no number leaves its member as it was, so reading with an empty field loses
// nothing. The write direction uses setText() and setChecked(), which raise neither textEdited nor
// clicked, and so it does not come back into the handlers.
void MCDlgPropertiesSize::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        ReadInt(m_pWidthEdit, m_nWidth);
        ReadInt(m_pHeightEdit, m_nHeight);
        m_bFixed = m_pFixed->isChecked() ? 1 : 0;
        return;
    }
    WriteInt(m_pWidthEdit, m_nWidth);
    WriteInt(m_pHeightEdit, m_nHeight);
    m_pFixed->setChecked(m_bFixed != 0);
}

void MCDlgPropertiesSize::EnableSizeControls(bool bEnable)
{
    for (QWidget* w : {static_cast<QWidget*>(m_pWidthEdit), static_cast<QWidget*>(m_pHeightEdit),
                       static_cast<QWidget*>(m_pWidthSpin), static_cast<QWidget*>(m_pHeightSpin),
                       static_cast<QWidget*>(m_pWidthLabel), static_cast<QWidget*>(m_pHeightLabel)})
        w->setEnabled(bEnable);
}

// Stores both sides at once, so both members have to be current; the callers read the controls
// first for that reason.
void MCDlgPropertiesSize::StoreRect()
{
    RectSetting() = FixedSizeRect(m_nWidth, m_nHeight);
    RefreshAllPanes();
}

// Reads the edits first, so that the step starts from a number just typed. The arrows stop at the
// ends: at a limit of 64, width 64 with delta -1 gives 65 and is held to 64. The inner max keeps
// the upper bound from falling below 0, which std::clamp requires.
void MCDlgPropertiesSize::OnDeltaPosWidth(int delta)
{
    UpdateData(true);
    m_nWidth = std::clamp(m_nWidth - delta, 0, std::max(0, m_nMaxWidth));
    UpdateData(false);
    StoreRect();
}

void MCDlgPropertiesSize::OnDeltaPosHeight(int delta)
{
    UpdateData(true);
    m_nHeight = std::clamp(m_nHeight - delta, 0, std::max(0, m_nMaxHeight));
    UpdateData(false);
    StoreRect();
}

// value has to be the member that belongs to edit, because UpdateData(true) fills it through the
// member and the test below sees the result through the reference.
void MCDlgPropertiesSize::OnChange(QLineEdit* edit, int& value, int maximum)
{
    // An empty field or a lone sign is a number still being typed: nothing is stored, and the
    // member keeps its last value for PreTranslateMessage to restore.
    if (Unfinished(edit->text())) return;
    UpdateData(true);
    // With a limit of 512, typing 600 stores 512 and shows it. The text is then selected so that
    // the next key replaces it instead of adding a digit to it.
    if (value < 0 || value > maximum) {
        value = value < 0 ? 0 : maximum;
        UpdateData(false);
        edit->selectAll();
    }
    StoreRect();
}

void MCDlgPropertiesSize::OnChangeWidth() { OnChange(m_pWidthEdit, m_nWidth, m_nMaxWidth); }
void MCDlgPropertiesSize::OnChangeHeight() { OnChange(m_pHeightEdit, m_nHeight, m_nMaxHeight); }

void MCDlgPropertiesSize::OnFixedSize()
{
    UpdateData(true);
    // Width and height can be edited only while the size is fixed. The stored rectangle is not
    // touched, so the numbers are still there when the box is ticked again.
    EnableSizeControls(m_bFixed != 0);
    FixedSetting() = m_bFixed != 0;
    RefreshAllPanes();
}

// Runs on focus changes. While the user is in one of the two edits an empty field is left in
// peace; once the focus is elsewhere, an empty field gets the member's last value back.
void MCDlgPropertiesSize::PreTranslateMessage()
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus == m_pWidthEdit || focus == m_pHeightEdit) return;
    if (m_pWidthEdit->text().isEmpty() || m_pHeightEdit->text().isEmpty()) UpdateData(false);
}

// Copies the shell's setting into the page.
void MCDlgPropertiesSize::UpdateControls()
{
    const bool fixed = FixedSetting();
    const QRect& r = RectSetting();
    // The size is the distance between the edges, not QRect::width(), which counts one more: edges
    // 10 and 110 give 100 here, where width() gives 101.
    const int width = r.right() - r.left(), height = r.bottom() - r.top();
    // Stops when the page already agrees. As the end of this method asks for a refresh of the
    // panes, this test is what ends the round if that refresh leads back here.
    if ((m_bFixed != 0) == fixed && m_nWidth == width && m_nHeight == height) return;
    m_bFixed = fixed ? 1 : 0;
    m_nWidth = width;
    m_nHeight = height;
    UpdateData(false);
    EnableSizeControls(fixed);
    RefreshAllPanes();
}

MCDlgPropertiesRectangle::MCDlgPropertiesRectangle(int dialogId, QWidget* parent)
    : MCDlgPropertiesSize(dialogId, parent)
{
    // By now the overrides of this class are in place, so the base class can reach the setting.
    UpdateControls();
}
// MCDlgPropertiesEllipse derives from this class and has no overrides here, so rectangle and
// ellipse share one flag and one size: an edit on either page changes both tools.
bool& MCDlgPropertiesRectangle::FixedSetting() { return AppShell().m_bRectangleFixed; }
QRect& MCDlgPropertiesRectangle::RectSetting() { return AppShell().m_rcRectangle; }

MCDlgPropertiesEllipse::MCDlgPropertiesEllipse(QWidget* parent) : MCDlgPropertiesRectangle(698, parent) {}

// Keeps a flag and a rectangle apart from those of the rectangle and ellipse pages.
MCDlgPropertiesCrop::MCDlgPropertiesCrop(QWidget* parent) : MCDlgPropertiesSize(671, parent) { UpdateControls(); }
bool& MCDlgPropertiesCrop::FixedSetting() { return AppShell().m_bCropFixed; }
QRect& MCDlgPropertiesCrop::RectSetting() { return AppShell().m_rcCrop; }

// ---- circle page ---------------------------------------------------------------------------------

MCDlgPropertiesCircle::MCDlgPropertiesCircle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("670"));
    m_pRadiusLabel = Label(QStringLiteral("radius"), 1172, this);
    m_pFixed = FixedBox(this);
    m_pFixed->setLayoutDirection(Qt::RightToLeft);   // the text at the left of the box
    m_pRadiusEdit = NumberEdit(1077, this);
    m_pSpin = Spin(1078, m_pRadiusEdit, this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_pRadiusLabel);
    column->addLayout(EditWithSpin(m_pRadiusEdit, m_pSpin));
    auto* fixedRow = new QHBoxLayout;
    fixedRow->addWidget(m_pFixed);
    fixedRow->addStretch();
    column->addLayout(fixedRow);
    column->addStretch();
    connect(m_pSpin, &MCUpDown::deltaPos, this, &MCDlgPropertiesCircle::OnDeltaPosRadius);
    connect(m_pRadiusEdit, &QLineEdit::textEdited, this, &MCDlgPropertiesCircle::OnChangeRadius);
    connect(m_pFixed, &QCheckBox::clicked, this, &MCDlgPropertiesCircle::OnFixedSize);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &MCDlgPropertiesCircle::PreTranslateMessage);
    // Needs the edit, spin and box made above, since it writes into them and enables them. Unlike
    // the size pages, this class reads its settings directly and can do so in its own constructor.
    UpdateControls();
}

// Cut early for the same reason as on the size pages: the slot uses m_pRadiusEdit and must not run
// once the page is partly destroyed.
MCDlgPropertiesCircle::~MCDlgPropertiesCircle() { disconnect(m_focusWatch); }

void MCDlgPropertiesCircle::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_bFixed = m_pFixed->isChecked() ? 1 : 0;
        ReadInt(m_pRadiusEdit, m_nRadius);
        return;
    }
    m_pFixed->setChecked(m_bFixed != 0);
    WriteInt(m_pRadiusEdit, m_nRadius);
}

void MCDlgPropertiesCircle::EnableRadiusControls(bool bEnable)
{
    m_pRadiusEdit->setEnabled(bEnable);
    m_pSpin->setEnabled(bEnable);
    m_pRadiusLabel->setEnabled(bEnable);
}

// Starts from the typed number and holds the result between 0 and the radius limit. A typed radius
// may lie above that limit, and the next arrow step then brings it down: with a limit of 722, 900
// becomes 722 whichever arrow is pressed.
void MCDlgPropertiesCircle::OnDeltaPosRadius(int delta)
{
    UpdateData(true);
    m_nRadius = std::clamp(m_nRadius - delta, 0, std::max(0, m_nMaxRadius));
    UpdateData(false);
    AppShell().m_nCircleRadius = m_nRadius;
    RefreshAllPanes();
}

void MCDlgPropertiesCircle::OnChangeRadius()
{
    // Keeps the stored radius while the field is empty or holds just a sign.
    if (Unfinished(m_pRadiusEdit->text())) return;
    UpdateData(true);
    // Typing has no upper bound; only the arrows stop at the limit.
    if (m_nRadius < 0) {
        m_nRadius = 0;
        UpdateData(false);
        m_pRadiusEdit->selectAll();
    }
    AppShell().m_nCircleRadius = m_nRadius;
    RefreshAllPanes();
}

void MCDlgPropertiesCircle::OnFixedSize()
{
    UpdateData(true);
    EnableRadiusControls(m_bFixed != 0);
    // Stored before the refresh; otherwise UpdateControls would find the old flag in the shell and
    // undo the click.
    AppShell().m_bCircleFixed = m_bFixed != 0;
    RefreshAllPanes();
}

// Gives an empty radius field its last value back once the focus is no longer in it.
void MCDlgPropertiesCircle::PreTranslateMessage()
{
    if (QApplication::focusWidget() != m_pRadiusEdit && m_pRadiusEdit->text().isEmpty()) UpdateData(false);
}

// The same exchange as on the size pages, with the same early exit to end a refresh that leads
// back here.
void MCDlgPropertiesCircle::UpdateControls()
{
    if ((m_bFixed != 0) == AppShell().m_bCircleFixed && m_nRadius == AppShell().m_nCircleRadius) return;
    m_bFixed = AppShell().m_bCircleFixed ? 1 : 0;
    m_nRadius = AppShell().m_nCircleRadius;
    UpdateData(false);
    EnableRadiusControls(m_bFixed != 0);
    RefreshAllPanes();
}

// ---- tolerance pages ------------------------------------------------------------------------------

MCDlgPropertiesMagicWand::MCDlgPropertiesMagicWand(int dialogId, QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(dialogId));
    m_pLabel = Label(QStringLiteral("Tolerance"), 1171, this);
    m_pEdit = new MCEditDisabled(this);
    m_pEdit->setObjectName(QStringLiteral("1105"));
    m_pEdit->setReadOnly(true);
    m_pEdit->setFixedWidth(56);
    m_pSpin = Spin(1227, m_pEdit, this);
    m_pSlider = new QSlider(Qt::Horizontal, this);
    m_pSlider->setObjectName(QStringLiteral("1177"));
    m_pSlider->setTickPosition(QSlider::NoTicks);
    // Leaves the slider nowhere to go until SetDocument supplies a range.
    m_pSlider->setRange(0, 0);
    // The slider is followed through its mouse release and not through a value signal, so a drag
    // sets the tolerance once at its end and the setValue() calls in this class do not count as
    // input.
    m_pSlider->installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_pLabel);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(m_pEdit);
    row->addWidget(m_pSpin);
    row->addStretch();
    column->addLayout(row);
    column->addWidget(m_pSlider);
    column->addStretch();
    connect(m_pSpin, &MCUpDown::deltaPos, this, &MCDlgPropertiesMagicWand::OnDeltaPosTolerance);
    UpdateControls();
}

bool MCDlgPropertiesMagicWand::eventFilter(QObject* watched, QEvent* event)
{
    // The slider let go after a drag or a click.
    if (watched == m_pSlider && event->type() == QEvent::MouseButtonRelease) OnSliderReleased();
    // Passes the release on, as the slider needs it to finish its own drag.
    return QWidget::eventFilter(watched, event);
}

void MCDlgPropertiesMagicWand::ShowMembers() { WriteInt(m_pEdit, m_nTolerance); }

// Takes the document whose tolerance the controls will change; null or another kind of document
// leaves the page with none.
void MCDlgPropertiesMagicWand::SetDocument(MCDocument* document)
{
    m_pDocument = qobject_cast<CVarloDICOMDoc*>(document);
    m_nTolerance = kNoDocumentTolerance;
    // The tolerance's range follows the series' window limits, which a series whose files'
    // value ranges are still coming does not know yet: taken once they are in.
    const bool waiting = m_pDocument && m_pDocument->m_ImageSet.IsLearningFileFacts();
    if (waiting)
        QTimer::singleShot(50, this, [this, doc = QPointer<CVarloDICOMDoc>(m_pDocument)] {
            // Asks again after 50 ms, and the new call sets the next timer if the ranges are still
            // coming. The QPointer covers a document closed in the meantime, the comparison drops
            // the retry when the page has moved to another document, and the timer's context
            // object ends it with the page.
            if (doc && doc == m_pDocument)
                SetDocument(doc);
        });
    if (!waiting && m_pDocument && m_pDocument->GetCurrentImage()) {
        // The largest tolerance is one below the widest window: a maximum width of 4096 gives 0 to
        // 4095.
        m_nMaxTolerance = m_pDocument->GetWindowWidthMax() - 1;
        m_nTolerance = m_pDocument->m_nWandTolerance;
        {
            const QSignalBlocker quiet(m_pSlider);
            // The range has to come before the value, because a slider forces its value into the
            // current range: at 0 to 0, a tolerance of 100 would turn into 0.
            m_pSlider->setRange(0, std::max(0, m_nMaxTolerance));
            m_pSlider->setValue(m_nTolerance);
        }
        ShowMembers();
    }
    UpdateControls();
    // Has to follow UpdateControls, which enables these same controls whenever a document is
    // active.
    if (waiting)
        for (QWidget* w : {static_cast<QWidget*>(m_pLabel), static_cast<QWidget*>(m_pSpin),
                           static_cast<QWidget*>(m_pSlider), static_cast<QWidget*>(m_pEdit)})
            w->setEnabled(false);
}

// Ignores a value outside the range instead of limiting it, so callers limit it themselves.
// Without a document the number and the slider change, but nothing is stored and no pane is
// refreshed.
void MCDlgPropertiesMagicWand::SetTolerance(int tolerance)
{
    if (tolerance < 0 || tolerance > m_nMaxTolerance) return;
    if (m_pDocument && m_pDocument->m_ImageSet.IsLearningFileFacts()) return;   // its range is not known yet
    m_nTolerance = tolerance;
    ShowMembers();
    m_pSlider->setValue(tolerance);
    if (!m_pDocument) return;
    m_pDocument->SetWandTolerance(tolerance);
    RefreshAllPanes();
}

void MCDlgPropertiesMagicWand::OnDeltaPosTolerance(int delta)
{
    // Limited before the call, since SetTolerance would drop an overshoot: with a maximum of 100,
    // a tolerance of 95 and delta -10 gives 105 and ends at 100, where it would otherwise stay at
    // 95.
    SetTolerance(std::clamp(m_nTolerance - delta, 0, std::max(0, m_nMaxTolerance)));
    FocusMainWindow();
}

void MCDlgPropertiesMagicWand::OnSliderReleased()
{
    SetTolerance(m_pSlider->value());
    FocusMainWindow();
}

// Shows the tolerance of the active view's document, while SetTolerance writes to the one given to
// SetDocument, so the two should be kept on the same document. With no active DICOM document the
// controls are disabled and show 0.
void MCDlgPropertiesMagicWand::UpdateControls()
{
    IVLFrameShell* main = VLFrameShell();
    auto* active = qobject_cast<CVarloDICOMDoc*>(main ? main->ActiveViewDocument() : nullptr);
    for (QWidget* w : {static_cast<QWidget*>(m_pLabel), static_cast<QWidget*>(m_pSpin),
                       static_cast<QWidget*>(m_pSlider), static_cast<QWidget*>(m_pEdit)})
        w->setEnabled(active != nullptr);
    m_nTolerance = active ? active->m_nWandTolerance : 0;
    ShowMembers();
    m_pSlider->setValue(m_nTolerance);
}

// ---- the pane ------------------------------------------------------------------------------------

MCDlgToolProperties::MCDlgToolProperties(QWidget* parent) : QWidget(parent)
{
    // Registers the icon resource before CreatePages loads ":/icons/" paths. The wrapper function
    // stands outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one.
    InitToolIcons();
    setObjectName(QStringLiteral("672"));
    // A docked dialog: a pane made smaller than the dialog clips it rather than growing the frame.
    setMinimumSize(1, 1);
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QStringLiteral("1517"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_pTabs);
    InitTabs();
    CreatePages();
    m_pTabs->setCurrentIndex(0);
}

MCDlgToolProperties::~MCDlgToolProperties() = default;

void MCDlgToolProperties::InitTabs()
{
    m_pTabs->setIconSize(QSize(16, 16));
    m_pTabs->setDocumentMode(false);
    m_pTabs->setUsesScrollButtons(true);
}

// The order of the tabs array fixes the tab indices that ShowToolPage relies on, and the icons
// array has to follow the same order.
void MCDlgToolProperties::CreatePages()
{
    m_pRectangle = new MCDlgPropertiesRectangle(m_pTabs);
    m_pCircle = new MCDlgPropertiesCircle(m_pTabs);
    m_pEllipse = new MCDlgPropertiesEllipse(m_pTabs);
    m_pMagicWand = new MCDlgPropertiesMagicWand(m_pTabs);
    m_pEyeDropper = new MCDlgPropertiesEyeDropper(m_pTabs);
    m_pCrop = new MCDlgPropertiesCrop(m_pTabs);
    // The tab images are the pictures of the tools' own commands.
    const std::pair<QWidget*, const char*> tabs[] = {
        {m_pRectangle, "Rectangle"},  {m_pCircle, "Circle"},          {m_pEllipse, "Ellipse"},
        {m_pMagicWand, "Magic Wand"}, {m_pEyeDropper, "Eye Dropper"}, {m_pCrop, "Crop"}};
    const char* icons[] = {"tool_rectangle", "tool_circle", "tool_ellipse", "tool_magic_wand", "tool_eyedropper",
                           "tool_crop"};
    for (int i = 0; i < 6; ++i)
        m_pTabs->insertTab(i, tabs[i].first, QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icons[i]))),
                           QString::fromUtf8(tabs[i].second));
}

// Translates the current tool number into a tab index, as tool 8 gives index 3, "Magic Wand". A
// tool without a page leaves the tab that is open.
void MCDlgToolProperties::ShowToolPage()
{
    int tab = -1;
    switch (AppShell().m_nCurrentTool) {
    case 3: tab = 0; break;
    case 5: tab = 1; break;
    case 6: tab = 2; break;
    case 8: tab = 3; break;
    case 9: tab = 4; break;
    case 10: tab = 5; break;
    default: return;
    }
    m_pTabs->setCurrentIndex(tab);
}

// Sets the bounds for later input and leaves stored sizes as they are; a width above a new limit
// stays until the user next edits it or steps the arrows.
void MCDlgToolProperties::SetSizeLimits(int width, int height, int radius)
{
    for (MCDlgPropertiesSize* page : {static_cast<MCDlgPropertiesSize*>(m_pCrop),
                                      static_cast<MCDlgPropertiesSize*>(m_pRectangle),
                                      static_cast<MCDlgPropertiesSize*>(m_pEllipse)}) {
        page->m_nMaxWidth = width;
        page->m_nMaxHeight = height;
    }
    m_pCircle->m_nMaxRadius = radius;
}

void MCDlgToolProperties::SetDocument(MCDocument* document)
{
    auto* doc = qobject_cast<CVarloDICOMDoc*>(document);
    const MCImage* image = doc ? doc->GetCurrentImage() : nullptr;
    // A document without a current image is treated like no document. With an image of 512 by 512
    // the sides may reach 512 and the radius 722.
    if (image) {
        const int w = int(image->GetWidth()), h = int(image->GetHeight());
        SetSizeLimits(w, h, CircleRadiusLimit(w, h));
    } else {
        SetSizeLimits(kNoDocumentLimit, kNoDocumentLimit, kNoDocumentLimit);
    }
    m_pCrop->UpdateControls();
    m_pRectangle->UpdateControls();
    m_pCircle->UpdateControls();
    m_pEllipse->UpdateControls();
    // Receives the document as it came, because the page makes its own cast and may have to wait
    // for the value ranges.
    m_pMagicWand->SetDocument(document);
    m_pEyeDropper->SetDocument(document);
}

// Brings the pages in line with the stored settings while limits and the wand page's document stay
// the same; a change of document needs SetDocument.
void MCDlgToolProperties::UpdatePages()
{
    m_pCrop->UpdateControls();
    m_pRectangle->UpdateControls();
    m_pCircle->UpdateControls();
    m_pEllipse->UpdateControls();
    m_pMagicWand->UpdateControls();
    m_pEyeDropper->UpdateControls();
}

void MCDlgToolProperties::ResetPages()
{
    SetSizeLimits(kNoDocumentLimit, kNoDocumentLimit, kNoDocumentLimit);
    // Makes the page let go of its document. A retry still waiting in the wand page then finds a
    // different m_pDocument and does nothing.
    m_pMagicWand->SetDocument(nullptr);
    m_pEyeDropper->SetDocument(nullptr);
    UpdatePages();
}
