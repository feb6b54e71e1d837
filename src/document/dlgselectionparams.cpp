/*
 * Runs modal dialogs that edit one or two numbers held as members. The caller sets the member,
 * calls DoModal and reads the member back after IDOK. Nothing is loaded in the constructors: the
 * first showEvent copies the values into the controls, so members set after construction still
 * count. In the slider dialogs, slider and arrows both work on m_dValue and rewrite the edit, and
 * accept reads the edit back before StoreValue hands the number to the derived class. The delta
 * dialog parses typed text instead and stays open until both numbers are valid.
 */
#include "document/dlgselectionparams.h"

#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kHelpButtonId = 1367;

// The control id becomes the object name as decimal text, so a button can be looked up by its
// number. The parent owns the button.
QPushButton* MakeButton(QWidget* parent, const QString& text, int id)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setMinimumWidth(80);
    return b;
}

// OK, Cancel and Help in a row at the bottom right.
QHBoxLayout* ButtonRow(QDialog* dlg, QPushButton*& help)
{
    QPushButton* ok = MakeButton(dlg, QStringLiteral("OK"), IDOK);
    QPushButton* cancel = MakeButton(dlg, QStringLiteral("Cancel"), IDCANCEL);
    // Help goes back to the caller unconnected, because each dialog opens a help context of its
    // own.
    help = MakeButton(dlg, QStringLiteral("Help"), kHelpButtonId);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}

Qt::WindowFlags DialogFlags()
{
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

// A real as dialog data exchange writes it: up to 15 significant digits.
QString FormatReal(double v) { return QString::number(v, 'g', 15); }

bool ParseReal(const QString& text, double& v)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
    v = d;
    return true;
}

}  // namespace

// ---- slider dialogs ------------------------------------------------------------------------

MCDlgSliderValue::MCDlgSliderValue(QWidget* parent, const QString& caption, const QString& group, const Ids& ids,
                                   int sliderMin, int sliderMax, int stepsPerUnit)
    : QDialog(parent, DialogFlags()), m_nResource(ids.resource), m_nSliderMin(sliderMin), m_nSliderMax(sliderMax),
      m_nStepsPerUnit(stepsPerUnit)
{
    setWindowTitle(caption);
    auto* box = new QGroupBox(group, this);
    m_slider = new QSlider(Qt::Horizontal, box);
    m_slider->setObjectName(QString::number(ids.slider));
    m_slider->setMinimumWidth(160);
    m_edit = new MCEditDisabled(box);
    m_edit->setObjectName(QString::number(ids.edit));
    m_edit->setReadOnly(true);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFixedWidth(56);
    m_spin = new MCUpDown(box);
    m_spin->setObjectName(QString::number(ids.spin));
    m_spin->SetBuddy(m_edit);
    auto* row = new QHBoxLayout(box);
    row->addWidget(m_slider, 1);
    row->addWidget(m_edit);
    row->setSpacing(4);
    row->addWidget(m_spin);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(box);
    outer->addLayout(ButtonRow(this, m_help));
    // The context is asked for at the click, when the derived class's HelpContext answers; inside
    // this constructor the base version would run instead.
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (const int context = HelpContext()) UiShell().ShowHelp(context);
    });
    connect(m_spin, &MCUpDown::deltaPos, this, &MCDlgSliderValue::OnSpin);
    connect(m_slider, &QSlider::valueChanged, this, &MCDlgSliderValue::OnSliderMoved);
}

int MCDlgSliderValue::HelpContext() const { return HelpContextOfDialog(m_nResource); }

int MCDlgSliderValue::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void MCDlgSliderValue::showEvent(QShowEvent* event)
{
    // Qt also sends show events when a minimised window is restored; the flag keeps those from
    // overwriting what the user has set.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void MCDlgSliderValue::OnInitDialog()
{
    m_help->setVisible(HelpContext() != 0);
    m_dValue = InitialValue();
    // m_bInitialised is already true here, so only this flag stops OnSliderMoved. Without it,
    // setRange(5, 20) would push a fresh slider from 0 to 5 and turn the factor just loaded into
    // 0.5.
    m_bExchanging = true;
    m_slider->setRange(m_nSliderMin, m_nSliderMax);
    // The factor's position is its tenths truncated.
    m_slider->setValue(static_cast<int>(std::trunc(m_dValue * m_nStepsPerUnit)));
    m_bExchanging = false;
    UpdateData(false);
}

// One step per unit means whole numbers, shown without decimals; otherwise the real is written
// with up to 15 digits.
QString MCDlgSliderValue::Format(double v) const
{
    return m_nStepsPerUnit == 1 ? QString::number(static_cast<long long>(std::lround(v))) : FormatReal(v);
}

bool MCDlgSliderValue::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_edit->setText(Format(m_dValue));
        return true;
    }
    // The edit cannot be typed into, so its text is always one of ours.
    double v = 0.0;
    if (m_nStepsPerUnit == 1) {
        long n = 0;
        if (!ParseSignedText(m_edit->text(), &n)) return false;
        v = static_cast<double>(n);
    } else if (!ParseReal(m_edit->text(), v)) {
        return false;
    }
    m_dValue = v;
    return true;
}

// The limits are slider positions, so they are divided into units first: 5 and 20 at 10 steps per
// unit give 0.5 and 2.0.
double MCDlgSliderValue::Clamp(double v) const
{
    return std::clamp(v, double(m_nSliderMin) / m_nStepsPerUnit, double(m_nSliderMax) / m_nStepsPerUnit);
}

// A negative change raises the value: 1.0 with change -1 at 10 steps per unit becomes 1.1.
void MCDlgSliderValue::OnSpin(int change)
{
    // Starting from the text drops binary noise between steps: 1.1 + 0.1 gives 1.2000000000000002,
    // which the edit shows as 1.2, and the next step starts from that 1.2.
    UpdateData(true);
    m_dValue = Clamp(m_dValue - double(change) / m_nStepsPerUnit);
    m_bExchanging = true;
    // Rounded, not truncated, so that a product a hair below a whole step still lands on that
    // step. The flag around it keeps the slider's signal from setting the value again.
    m_slider->setValue(static_cast<int>(std::lround(m_dValue * m_nStepsPerUnit)));
    m_bExchanging = false;
    UpdateData(false);
}

void MCDlgSliderValue::OnSliderMoved(int pos)
{
    if (m_bExchanging || !m_bInitialised) return;
    m_dValue = double(pos) / m_nStepsPerUnit;
    UpdateData(false);
}

// The value is stored before the dialog closes, so the caller's member is ready when exec returns.
// Cancel never gets here and leaves the member as it was.
void MCDlgSliderValue::accept()
{
    if (!UpdateData(true)) return;
    StoreValue(m_dValue);
    QDialog::accept();
}

// The four ids are resource, slider, edit and spin, in that order; then come the lowest and
// highest slider position and the steps per unit.
MCDlgFactor::MCDlgFactor(QWidget* parent)
    : MCDlgSliderValue(parent, QStringLiteral("Factor"), QString(), {355, 1127, 1128, 1129}, 5, 20, 10)
{
}

MCDlgFeather::MCDlgFeather(QWidget* parent)
    : MCDlgSliderValue(parent, QStringLiteral("Feather"), QStringLiteral(" Pixels "), {253, 1123, 1121, 1122}, 0, 100, 1)
{
}

// The base constructor runs before m_nHelpContext is set, so it must not call HelpContext itself;
// the Help button's visibility is settled at the first show.
MCDlgPixels::MCDlgPixels(int helpContext, QWidget* parent)
    : MCDlgSliderValue(parent, QStringLiteral("Pixels"), QString(), {354, 1124, 1125, 1126}, 0, 20, 1),
      m_nHelpContext(helpContext)
{
}

// ---- Physical Delta ------------------------------------------------------------------------

MCDlgPhysicalDelta::MCDlgPhysicalDelta(QWidget* parent) : QDialog(parent, DialogFlags())
{
    setWindowTitle(QStringLiteral("Physical Delta"));
    m_editX = new QLineEdit(this);
    m_editX->setObjectName(QStringLiteral("1184"));
    m_editY = new QLineEdit(this);
    m_editY->setObjectName(QStringLiteral("1186"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Delta X (cm)"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Delta Y (cm)"), this), 0, 1);
    grid->addWidget(m_editX, 1, 0);
    grid->addWidget(m_editY, 1, 1);
    QPushButton* help = nullptr;
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(ButtonRow(this, help));
    // The ultrasound statistics dialogs that ask for the deltas explain them.
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(319)); });
}

int MCDlgPhysicalDelta::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void MCDlgPhysicalDelta::showEvent(QShowEvent* event)
{
    if (!m_bInitialised) {
        m_bInitialised = true;
        UpdateData(false);
    }
    QDialog::showEvent(event);
}

// Reading goes through locals, so a bad Y leaves the X member unchanged too. The first bad field
// is reported, focused and selected, ready to be retyped.
bool MCDlgPhysicalDelta::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_editX->setText(FormatReal(m_dPhysicalDeltaX));
        m_editY->setText(FormatReal(m_dPhysicalDeltaY));
        return true;
    }
    double x = 0.0, y = 0.0;
    for (auto [edit, out] : {std::pair{m_editX, &x}, std::pair{m_editY, &y}}) {
        if (!ParseReal(edit->text(), *out)) {
            UiShell().ShowWarning(this, QStringLiteral("Enter a number."));
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    m_dPhysicalDeltaX = x;
    m_dPhysicalDeltaY = y;
    return true;
}

void MCDlgPhysicalDelta::accept()
{
    if (UpdateData(true)) QDialog::accept();
}
