/*
 * Asks for a new canvas size in pixels, a length unit or percent, together with the anchor for the
 * old picture and whether to apply it to all frames. The new size in pixels is the leading state;
 * the shown lengths and percentages are derived from it or converted into it. An edit or arrow
 * click reads the controls, updates the pixel counts, lets Follow adjust the dependent values,
 * then writes the controls and the size estimate back. The current size and bytes per pixel must
 * be set before DoModal, since the first show initialises everything from them.
 */
#include "imgcmd/dlgcanvassize.h"

#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The index is the unit number used by both combo boxes and by PixelsPerUnit, so the order here
// must match the cases there.
const char* const kUnits[] = {"pixels", "mm", "cm", "inches"};
// Listed row by row: index i sits in row i / 3 and column i % 3 of the radio buttons, so 5, Center
// Right, is row 1, column 2. The combo box uses the same index.
const char* const kAnchors[] = {"Top Left",    "Top Center",    "Top Right",    "Center Left", "Centered",
                                "Center Right", "Bottom Left", "Bottom Center", "Bottom Right"};

// Rounds half up, so 2.5 gives 3. Negative, zero and non-finite input gives 0 and large input
// stops at the 32-bit maximum, because converting an out-of-range double to an integer is
// undefined.
uint32_t Round(double x)
{
    if (!std::isfinite(x) || x <= 0)
        return 0;
    return x + 0.5 >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(x + 0.5);
}

// Fifteen significant digits hide binary noise: 28.3 is shown as 28.3 and not with a long tail.
QString NumberText(double v) { return QString::number(v, 'g', 15); }

bool ParseNumber(QLineEdit* edit, double& value)
{
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QLineEdit* NumberEdit(QWidget* parent, const char* id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setFixedWidth(80);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// Setting the text moves the cursor to the end and clears the undo history, so a field that
// already shows the right text is left alone.
void SetIfDifferent(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

}  // namespace

// Uses a fixed scale of 2.83 pixels per millimetre, which makes 28.3 per centimetre and 71.882 per
// inch. Pixels and unknown units count one to one.
double MCDlgCanvasSize::PixelsPerUnit(int unit)
{
    switch (unit) {
    case 1: return 2.83;
    case 2: return 2.83 * 10.0;
    case 3: return 2.83 * 25.4;
    default: return 1.0;
    }
}

// Cuts to three decimals instead of rounding: 100 pixels are 35.3356... mm and show as 35.335.
// PixelsOf turns that back into 99.998 and rounds to 100, so the cut does not change the pixel
// count.
double MCDlgCanvasSize::ShowInUnit(uint32_t pixels, int unit)
{
    if (unit <= 0 || unit > 3)
        return double(pixels);
    return std::trunc(double(pixels) / PixelsPerUnit(unit) * 1000.0) / 1000.0;
}

uint32_t MCDlgCanvasSize::PixelsOf(double value, int unit) { return Round(value * PixelsPerUnit(unit)); }

MCDlgCanvasSize::MCDlgCanvasSize(int frameCount, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_nFrameCount(frameCount),
      m_strWidth(QStringLiteral("Width :")),
      m_strHeight(QStringLiteral("Height :")),
      m_strCurrent(QStringLiteral("Current Size:")),
      m_strNew(QStringLiteral("New Size:"))
{
    setWindowTitle(QStringLiteral("Canvas Size"));
    setObjectName(QStringLiteral("308"));

    m_grpCurrent = new QGroupBox(m_strCurrent, this);
    m_grpCurrent->setObjectName(QStringLiteral("1053"));
    m_lblWidth = new QLabel(m_strWidth, m_grpCurrent);
    m_lblWidth->setObjectName(QStringLiteral("1038"));
    m_lblHeight = new QLabel(m_strHeight, m_grpCurrent);
    m_lblHeight->setObjectName(QStringLiteral("1037"));
    auto* current = new QVBoxLayout(m_grpCurrent);
    current->addWidget(m_lblWidth);
    current->addWidget(m_lblHeight);

    m_grpNew = new QGroupBox(m_strNew, this);
    m_grpNew->setObjectName(QStringLiteral("1052"));
    m_edWidth = NumberEdit(m_grpNew, "1027");
    m_edHeight = NumberEdit(m_grpNew, "1005");
    m_edWidthPercent = NumberEdit(m_grpNew, "1029");
    m_edHeightPercent = NumberEdit(m_grpNew, "1006");
    m_edWidthPercent->setFixedWidth(56);
    m_edHeightPercent->setFixedWidth(56);
    m_cbWidthUnit = new QComboBox(m_grpNew);
    m_cbWidthUnit->setObjectName(QStringLiteral("1031"));
    m_cbHeightUnit = new QComboBox(m_grpNew);
    m_cbHeightUnit->setObjectName(QStringLiteral("1032"));
    for (const char* unit : kUnits) {
        m_cbWidthUnit->addItem(QString::fromLatin1(unit));
        m_cbHeightUnit->addItem(QString::fromLatin1(unit));
    }
    // Makes the arrows for one field. The change value tells OnSpin which quantity to step, as the
    // arrows do not edit the text themselves here.
    auto spin = [this](QLineEdit* buddy, const char* id, Change change) {
        auto* s = new MCUpDown(m_grpNew);
        s->setObjectName(QString::fromLatin1(id));
        s->SetBuddy(buddy);
        connect(s, &MCUpDown::deltaPos, this, [this, change](int delta) { OnSpin(change, delta); });
        return s;
    };
    auto* grid = new QGridLayout(m_grpNew);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), m_grpNew), 0, 0);
    grid->addWidget(m_edWidth, 0, 1);
    grid->addWidget(spin(m_edWidth, "1229", WidthValue), 0, 2);
    grid->addWidget(m_cbWidthUnit, 0, 3);
    grid->addWidget(m_edWidthPercent, 0, 4);
    grid->addWidget(spin(m_edWidthPercent, "1109", WidthPercent), 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("%"), m_grpNew), 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), m_grpNew), 1, 0);
    grid->addWidget(m_edHeight, 1, 1);
    grid->addWidget(spin(m_edHeight, "1108", HeightValue), 1, 2);
    grid->addWidget(m_cbHeightUnit, 1, 3);
    grid->addWidget(m_edHeightPercent, 1, 4);
    grid->addWidget(spin(m_edHeightPercent, "1110", HeightPercent), 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("%"), m_grpNew), 1, 6);
    m_chkConstrain = new QCheckBox(QStringLiteral("Constrain Proportions"), m_grpNew);
    m_chkConstrain->setObjectName(QStringLiteral("1171"));
    grid->addWidget(m_chkConstrain, 2, 0, 1, 7);

    auto* placement = new QGroupBox(QStringLiteral("Placement"), this);
    auto* anchors = new QGridLayout;
    for (int i = 0; i < 9; ++i) {
        m_rbAnchor[size_t(i)] = new QRadioButton(placement);
        m_rbAnchor[size_t(i)]->setObjectName(QString::number(1300 + i));
        m_rbAnchor[size_t(i)]->setToolTip(QString::fromLatin1(kAnchors[i]));
        anchors->addWidget(m_rbAnchor[size_t(i)], i / 3, i % 3);
        // Only the combo box is updated here; m_nAnchor follows when ReadControls next looks at
        // the radio buttons, at the latest in accept.
        connect(m_rbAnchor[size_t(i)], &QRadioButton::clicked, this, [this, i] { m_cbAnchor->setCurrentIndex(i); });
    }
    m_cbAnchor = new QComboBox(placement);
    m_cbAnchor->setObjectName(QStringLiteral("1309"));
    for (const char* a : kAnchors)
        m_cbAnchor->addItem(QString::fromLatin1(a));
    connect(m_cbAnchor, &QComboBox::activated, this, [this](int i) { SetAnchor(i); });
    auto* place = new QHBoxLayout(placement);
    place->addLayout(anchors);
    place->addWidget(m_cbAnchor, 0, Qt::AlignVCenter);

    m_chkApplyToAll = new QCheckBox(QStringLiteral("Apply to all frames"), this);
    m_chkApplyToAll->setObjectName(QStringLiteral("1043"));
    connect(m_chkApplyToAll, &QCheckBox::clicked, this, [this] { ReadControls(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    QPushButton* help = buttons->addButton(QStringLiteral("Help..."), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("1367"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(0x20000 + 308); });

    auto* left = new QVBoxLayout;
    left->addWidget(m_grpCurrent);
    left->addWidget(m_grpNew);
    left->addWidget(placement);
    left->addWidget(m_chkApplyToAll);
    auto* root = new QHBoxLayout(this);
    root->addLayout(left);
    root->addWidget(buttons);

    // textEdited and activated fire for user input only, not when the program sets a text or
    // index. WriteControls can therefore refill the fields without calling these handlers again;
    // textChanged would make them recurse.
    connect(m_edWidth, &QLineEdit::textEdited, this, [this] { OnChange(WidthValue, m_edWidth); });
    connect(m_edHeight, &QLineEdit::textEdited, this, [this] { OnChange(HeightValue, m_edHeight); });
    connect(m_edWidthPercent, &QLineEdit::textEdited, this, [this] { OnChange(WidthPercent, m_edWidthPercent); });
    connect(m_edHeightPercent, &QLineEdit::textEdited, this, [this] { OnChange(HeightPercent, m_edHeightPercent); });
    connect(m_cbWidthUnit, &QComboBox::activated, this, [this] { OnUnitChanged(true); });
    connect(m_cbHeightUnit, &QComboBox::activated, this, [this] { OnUnitChanged(false); });
}

int MCDlgCanvasSize::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Initialises once, on the first show and before the base class handles the event, so values
// assigned between construction and DoModal are taken in. Showing the dialog again keeps what was
// entered.
void MCDlgCanvasSize::showEvent(QShowEvent* event)
{
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void MCDlgCanvasSize::OnInitDialog()
{
    m_nNewWidth = m_nCurrentWidth;
    m_nNewHeight = m_nCurrentHeight;
    m_dWidth = m_nCurrentWidth;
    m_dHeight = m_nCurrentHeight;
    m_nWidthPercent = m_nHeightPercent = 100;
    // An aspect of 0 stands for a current height of 0, and Follow checks for it before dividing.
    m_fAspect = m_nCurrentHeight ? float(m_nCurrentWidth) / float(m_nCurrentHeight) : 0.0f;
    // Applying to all frames starts switched on when there are several frames; with a single one
    // it is off and cannot be changed.
    m_bApplyToAll = m_nFrameCount > 1;
    m_chkApplyToAll->setEnabled(m_nFrameCount > 1);
    WriteControls();
    m_lblWidth->setText(QString::asprintf("%s %d %s", qPrintable(m_strWidth), int(m_nCurrentWidth),
                                          kUnits[m_nWidthUnit]));
    m_lblHeight->setText(QString::asprintf("%s %d %s", qPrintable(m_strHeight), int(m_nCurrentHeight),
                                           kUnits[m_nHeightUnit]));
    // A KB is 1000 bytes here: 512 x 512 pixels of 2 bytes show as 524.29 KB. Both titles start
    // equal because the new size starts as the current one.
    const double kb = double(m_nCurrentWidth) * m_nCurrentHeight * m_dBytesPerPixel / 1000.0;
    m_grpCurrent->setTitle(QString::asprintf("%s %.2f KB", qPrintable(m_strCurrent), kb));
    m_grpNew->setTitle(QString::asprintf("%s %.2f KB", qPrintable(m_strNew), kb));
}

// Parses all four numbers before storing any, so a failed read leaves the members as they were. It
// does not touch m_nNewWidth and m_nNewHeight; callers update those according to what changed.
bool MCDlgCanvasSize::ReadControls(QLineEdit* skip)
{
    (void)skip;
    double w = 0, h = 0, wp = 0, hp = 0;
    if (!ParseNumber(m_edWidth, w) || !ParseNumber(m_edHeight, h) || !ParseNumber(m_edWidthPercent, wp)
        || !ParseNumber(m_edHeightPercent, hp))
        return false;
    m_dWidth = w;
    m_dHeight = h;
    m_nWidthPercent = Round(wp);
    m_nHeightPercent = Round(hp);
    m_nWidthUnit = m_cbWidthUnit->currentIndex();
    m_nHeightUnit = m_cbHeightUnit->currentIndex();
    m_bConstrain = m_chkConstrain->isChecked();
    m_bApplyToAll = m_chkApplyToAll->isChecked();
    // The radio buttons decide the anchor. If none is checked, the previous anchor stays.
    for (int i = 0; i < 9; ++i)
        if (m_rbAnchor[size_t(i)]->isChecked())
            m_nAnchor = i;
    return true;
}

// The skipped field is the one being typed in; rewriting it would replace the user's text and move
// the cursor.
void MCDlgCanvasSize::WriteControls(QLineEdit* skip)
{
    auto put = [skip](QLineEdit* e, const QString& t) {
        if (e != skip)
            SetIfDifferent(e, t);
    };
    put(m_edWidth, NumberText(m_dWidth));
    put(m_edHeight, NumberText(m_dHeight));
    put(m_edWidthPercent, QString::number(m_nWidthPercent));
    put(m_edHeightPercent, QString::number(m_nHeightPercent));
    m_cbWidthUnit->setCurrentIndex(m_nWidthUnit);
    m_cbHeightUnit->setCurrentIndex(m_nHeightUnit);
    m_chkConstrain->setChecked(m_bConstrain);
    m_chkApplyToAll->setChecked(m_bApplyToAll);
    SetAnchor(m_nAnchor);
}

namespace {
// A current size of 0 counts as 100 percent, which avoids dividing by zero. Percentages are whole
// numbers: 300 of 512 pixels is 58.59 and becomes 59.
uint32_t PercentOf(uint32_t p, uint32_t c) { return c ? Round(double(p) / c * 100.0) : 100u; }
// Not an exact inverse of PercentOf: 59 percent of 512 gives 302, not 300. Pixel counts must
// therefore not be recomputed from a percentage that was derived from them.
uint32_t FromPercent(uint32_t c, uint32_t q) { return Round(double(c) * q / 100.0); }
}  // namespace

// Expects the changed quantity to be stored already: the pixel count for a value change, the
// percentage for a percent change. It derives the other figures of that direction and, when
// constrained, those of the other one. With 512 x 256 the aspect is 2, so a new width of 300 gives
// 59 percent and a height of 150, also 59 percent.
void MCDlgCanvasSize::Follow(Change change)
{
    const bool constrain = m_bConstrain;
    switch (change) {
    case WidthValue:
        m_dWidth = ShowInUnit(m_nNewWidth, m_nWidthUnit);
        m_nWidthPercent = PercentOf(m_nNewWidth, m_nCurrentWidth);
        if (constrain && m_fAspect != 0.0f) {
            m_nNewHeight = Round(m_nNewWidth / m_fAspect);
            m_dHeight = ShowInUnit(m_nNewHeight, m_nHeightUnit);
            m_nHeightPercent = PercentOf(m_nNewHeight, m_nCurrentHeight);
        }
        break;
    case HeightValue:
        m_dHeight = ShowInUnit(m_nNewHeight, m_nHeightUnit);
        m_nHeightPercent = PercentOf(m_nNewHeight, m_nCurrentHeight);
        if (constrain) {
            m_nNewWidth = Round(m_nNewHeight * m_fAspect);
            m_dWidth = ShowInUnit(m_nNewWidth, m_nWidthUnit);
            m_nWidthPercent = PercentOf(m_nNewWidth, m_nCurrentWidth);
        }
        break;
    case WidthPercent:
        m_nNewWidth = FromPercent(m_nCurrentWidth, m_nWidthPercent);
        m_dWidth = ShowInUnit(m_nNewWidth, m_nWidthUnit);
        if (constrain && m_fAspect != 0.0f) {
            // The percentage is copied, not recalculated from the rounded pixels, so both fields
            // show the same number.
            m_nHeightPercent = m_nWidthPercent;
            m_nNewHeight = Round(m_nNewWidth / m_fAspect);
            m_dHeight = ShowInUnit(m_nNewHeight, m_nHeightUnit);
        }
        break;
    case HeightPercent:
        m_nNewHeight = FromPercent(m_nCurrentHeight, m_nHeightPercent);
        m_dHeight = ShowInUnit(m_nNewHeight, m_nHeightUnit);
        if (constrain) {
            m_nWidthPercent = m_nHeightPercent;
            m_nNewWidth = Round(m_nNewHeight * m_fAspect);
            m_dWidth = ShowInUnit(m_nNewWidth, m_nWidthUnit);
        }
        break;
    }
}

// Handles typing in one of the four number fields. While any of them does not parse, for instance
// when it is empty during retyping, nothing is updated and the last good values remain.
void MCDlgCanvasSize::OnChange(Change change, QLineEdit* typed)
{
    if (!ReadControls())
        return;
    if (change == WidthValue)
        m_nNewWidth = PixelsOf(m_dWidth, m_nWidthUnit);
    else if (change == HeightValue)
        m_nNewHeight = PixelsOf(m_dHeight, m_nHeightUnit);
    // Follow replaces the length by the one belonging to the rounded pixel count: 12.3456 mm
    // becomes 35 pixels and would come back as 12.367. For percent changes this saved value is not
    // used.
    const double typedValue = change == WidthValue ? m_dWidth : m_dHeight;
    Follow(change);
    // What is being typed stays as typed.
    if (change == WidthValue)
        m_dWidth = typedValue;
    else if (change == HeightValue)
        m_dHeight = typedValue;
    WriteControls(typed);
    ShowEstimate();
}

// Handles the arrows. Unlike OnChange it passes no field to skip, so the stepped field is
// rewritten too.
void MCDlgCanvasSize::OnSpin(Change change, int delta)
{
    if (!ReadControls())
        return;
    // The notification's delta is subtracted: the up arrow adds one.
    auto step = [delta](uint32_t v) { return uint32_t(std::max<int64_t>(0, int64_t(v) - delta)); };
    // Value arrows step by one pixel whatever the unit: from 100 to 101 pixels the millimetre
    // field goes from 35.335 to 35.689. Percent arrows step by one percent. Neither goes below 0.
    switch (change) {
    case WidthValue: m_nNewWidth = step(m_nNewWidth); break;
    case HeightValue: m_nNewHeight = step(m_nNewHeight); break;
    case WidthPercent: m_nWidthPercent = step(m_nWidthPercent); break;
    case HeightPercent: m_nHeightPercent = step(m_nHeightPercent); break;
    }
    Follow(change);
    WriteControls();
    ShowEstimate();
}

// Changing a unit keeps the pixel count. ReadControls has just stored the old number under the new
// unit, so the length is recalculated from the pixels, and the label of the current size is
// converted as well.
void MCDlgCanvasSize::OnUnitChanged(bool width)
{
    if (!ReadControls())
        return;
    const int unit = width ? m_nWidthUnit : m_nHeightUnit;
    const uint32_t pixels = width ? m_nNewWidth : m_nNewHeight;
    const uint32_t current = width ? m_nCurrentWidth : m_nCurrentHeight;
    (width ? m_dWidth : m_dHeight) = ShowInUnit(pixels, unit);
    QLabel* label = width ? m_lblWidth : m_lblHeight;
    const QString& prefix = width ? m_strWidth : m_strHeight;
    if (unit == 0)
        label->setText(QString::asprintf("%s %d %s", qPrintable(prefix), int(current), kUnits[unit]));
    else
        label->setText(
            QString::asprintf("%s %.3f %s", qPrintable(prefix), ShowInUnit(current, unit), kUnits[unit]));
    WriteControls();
}

void MCDlgCanvasSize::ShowEstimate()
{
    const double kb = double(m_nNewWidth) * m_nNewHeight * m_dBytesPerPixel / 1000.0;
    m_grpNew->setTitle(QString::asprintf("%s %.3f KB", qPrintable(m_strNew), kb));
}

// Keeps the member, radio buttons and combo box in step, and ignores an index outside 0 to 8.
// Setting the combo index from here does not emit activated, so this does not call itself.
void MCDlgCanvasSize::SetAnchor(int anchor)
{
    if (anchor < 0 || anchor > 8)
        return;
    m_nAnchor = anchor;
    m_rbAnchor[size_t(anchor)]->setChecked(true);
    if (m_cbAnchor->currentIndex() != anchor)
        m_cbAnchor->setCurrentIndex(anchor);
}

// The dialog closes only if all fields parse and the size is acceptable; otherwise it warns and
// stays open with the entries kept. The size checked is the pixel count left by the last edit, not
// one recalculated from the fields.
void MCDlgCanvasSize::accept()
{
    if (!ReadControls()) {
        UiShell().ShowWarning(this, QStringLiteral("Please enter a number."));
        return;
    }
    // Rows and Columns are 16-bit, and the new canvas must fit in memory.
    bool fits = m_nNewWidth >= 1 && m_nNewHeight >= 1 && m_nNewWidth <= 65535 && m_nNewHeight <= 65535;
    // The range check comes first because it bounds the product: at most 65535 x 65535 x 4, about
    // 17.2 billion bytes, which a 64-bit size_t holds. Four bytes per pixel are assumed whatever
    // the image's own depth.
    if (fits) {
        const size_t bytes = size_t(m_nNewWidth) * m_nNewHeight * 4;
        // The nothrow form returns null instead of throwing, so a failed allocation ends in the
        // warning. The block is released at once: this tests the size and reserves nothing for
        // later.
        void* probe = ::operator new(bytes, std::nothrow);
        fits = probe != nullptr;
        ::operator delete(probe);
    }
    if (!fits) {
        UiShell().ShowWarning(this, QStringLiteral("The canvas size must be from 1 to 65535 pixels in each "
                                                   "direction and fit in memory."));
        return;
    }
    QDialog::accept();
}
