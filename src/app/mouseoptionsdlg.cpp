/*
 * Edits the mouse options on a working copy that OK writes back; the sensitivity alone goes to
 * g_pUserOptions as soon as the user changes it. OnInitDialog loads m_table, ShowSet puts one tool
 * set's column into the controls, StoreSet takes it back, and OnToolSetChanged runs the two around
 * a switch of set. accept writes the whole table, so OnInitDialog must have loaded it by then.
 * m_bShowing is raised while code sets the controls, so that their change signals are not taken
 * for the user's.
 */
#include "app/mouseoptionsdlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/useroptions.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

namespace {
// The options behind each cell of the table, row by row.
std::int32_t MCUserOptions::*const kTableFields[3][3] = {
    {&MCUserOptions::m_nMiddleTool1, &MCUserOptions::m_nMiddleTool2, &MCUserOptions::m_nMiddleTool3},
    {&MCUserOptions::m_nRightTool1, &MCUserOptions::m_nRightTool2, &MCUserOptions::m_nRightTool3},
    {&MCUserOptions::m_nMiddleScroll1, &MCUserOptions::m_nMiddleScroll2, &MCUserOptions::m_nMiddleScroll3},
};

// The position in this list is the value kept in the options: 1 is Level-Window and 4 is Dynamic
// Zoom. Reordering the names would change what stored settings mean.
const QStringList& ToolNames()
{
    static const QStringList names = {QStringLiteral("Pan Hand"), QStringLiteral("Level-Window"),
                                      QStringLiteral("Zoom In/Out"), QStringLiteral("Zoom Window"),
                                      QStringLiteral("Dynamic Zoom")};
    return names;
}

// The button id, 0 to 2, is the action value that gets stored, while the object name is firstId
// plus that id: with firstId 1494 the last radio has id 2 and the name 1496.
QButtonGroup* WheelRadios(QGroupBox* box, int firstId)
{
    static const char* const kTexts[3] = {"Scroll image up and down", "Zoom image in/out ", "Scroll between frames"};
    auto* group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QLatin1String(kTexts[i]), box);
        radio->setObjectName(QString::number(firstId + i));
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    return group;
}

// Checks the radio of the action; a stored value outside the three checks none.
void CheckWheel(QButtonGroup* group, int action)
{
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the radios are cleared. Otherwise an action outside the three would leave the previous
    // set's radio checked.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
    if (QAbstractButton* b = group->button(action)) b->setChecked(true);
}

// The shown action, or the one before when no radio is checked.
int CheckedWheel(const QButtonGroup* group, int before)
{
    // checkedId is -1 when no radio is checked, so an unknown stored action is kept rather than
    // overwritten.
    const int id = group->checkedId();
    return id >= 0 ? id : before;
}
}  // namespace

void MCMouseToolTable::Load(const MCUserOptions& options)
{
    // The row r is the kind of option and s the tool set, so m_values[1][2] comes from
    // m_nRightTool3.
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s) m_values[r][s] = options.*kTableFields[r][s];
}

void MCMouseToolTable::Store(MCUserOptions& options) const
{
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s) options.*kTableFields[r][s] = m_values[r][s];
}

MCDlgMouseOptions::MCDlgMouseOptions(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Mouse Options"));

    auto* tool = new QGroupBox(QStringLiteral("Tool:"), this);
    m_cbToolSet = new QComboBox(tool);
    m_cbToolSet->setObjectName(QStringLiteral("1493"));
    m_cbToolSet->addItems({QStringLiteral("Pan Hand"), QStringLiteral("Level-Window"), QStringLiteral("Zoom Tool")});
    m_cbMiddle = new QComboBox(tool);
    m_cbMiddle->setObjectName(QStringLiteral("1489"));
    m_cbMiddle->addItems(ToolNames());
    m_cbRight = new QComboBox(tool);
    m_cbRight->setObjectName(QStringLiteral("1488"));
    m_cbRight->addItems(ToolNames());
    auto* wheelBox = new QGroupBox(QStringLiteral("Action for middle mouse button scroll"), tool);
    m_wheel = WheelRadios(wheelBox, 1494);
    auto* gt = new QGridLayout(tool);
    gt->addWidget(m_cbToolSet, 0, 0, 1, 2);
    gt->addWidget(new QLabel(QStringLiteral("Tool for middle mouse button"), tool), 1, 0);
    gt->addWidget(m_cbMiddle, 1, 1);
    gt->addWidget(new QLabel(QStringLiteral("Tool for right mouse button"), tool), 2, 0);
    gt->addWidget(m_cbRight, 2, 1);
    gt->addWidget(wheelBox, 3, 0, 1, 2);

    auto* other = new QGroupBox(QStringLiteral("All other tools"), this);
    m_otherWheel = WheelRadios(other, 1497);

    auto* sens = new QGroupBox(QStringLiteral("Mouse sensitivity (level-window)"), this);
    m_slider = new QSlider(Qt::Horizontal, sens);
    m_slider->setObjectName(QStringLiteral("1732"));
    m_slider->setRange(kSensitivityMin, kSensitivityMax);
    m_edSensitivity = new MCEditDisabled(sens);
    m_edSensitivity->setObjectName(QStringLiteral("1733"));
    m_edSensitivity->setReadOnly(true);
    m_edSensitivity->setMaximumWidth(48);
    m_spin = new MCUpDown(sens);
    m_spin->setObjectName(QStringLiteral("1734"));
    m_spin->SetBuddy(m_edSensitivity);
    auto* hs = new QHBoxLayout(sens);
    hs->addWidget(m_slider, 1);
    hs->addWidget(m_edSensitivity);
    hs->addWidget(m_spin);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("1367"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tool);
    outer->addWidget(other);
    outer->addWidget(sens);
    outer->addWidget(buttons);

    // Signals are connected after the controls are filled. setRange has already lifted the slider
    // from 0 to 1, and with its handler in place that step would have written a sensitivity of 1
    // to the user options.
    connect(buttons, &QDialogButtonBox::accepted, this, &MCDlgMouseOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A button with the help role neither accepts nor rejects, so the dialog stays open.
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(479)); });
    connect(m_cbToolSet, &QComboBox::currentIndexChanged, this, [this](int set) {
        if (!m_bShowing) OnToolSetChanged(set);
    });
    const auto storeOnChange = [this] {
        if (!m_bShowing) StoreSet();
    };
    connect(m_cbMiddle, &QComboBox::currentIndexChanged, this, storeOnChange);
    connect(m_cbRight, &QComboBox::currentIndexChanged, this, storeOnChange);
    // idClicked is sent for clicks and not for setChecked, so CheckWheel does not set it off and
    // m_otherWheel needs no m_bShowing test.
    connect(m_wheel, &QButtonGroup::idClicked, this, storeOnChange);
    connect(m_otherWheel, &QButtonGroup::idClicked, this, [this](int id) { m_nOtherWheel = id; });
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (!m_bShowing) OnSliderMoved(v);
    });
    connect(m_spin, &MCUpDown::deltaPos, this, &MCDlgMouseOptions::OnSensitivitySpin);
}

QWidget* MCDlgMouseOptions::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

int MCDlgMouseOptions::DoModal()
{
    // exec shows the dialog and so reaches OnInitDialog again through showEvent; m_bInitialised
    // turns that second call into a no-op.
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgMouseOptions::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void MCDlgMouseOptions::OnInitDialog()
{
    // Without user options the flag stays false, so a later show tries again.
    if (m_bInitialised || !g_pUserOptions) return;
    m_bInitialised = true;
    m_table.Load(*g_pUserOptions);
    m_nOtherWheel = g_pUserOptions->m_nMiddleScroll;
    m_bShowing = true;
    m_cbToolSet->setCurrentIndex(m_nToolSet);
    CheckWheel(m_otherWheel, m_nOtherWheel);
    m_bShowing = false;
    // ShowSet and SetSensitivity raise and lower m_bShowing themselves. It is a plain flag, not a
    // counter, so they are called after it has been lowered here.
    ShowSet();
    SetSensitivity(g_pUserOptions->m_nMouseSensitivity, false);
}

void MCDlgMouseOptions::ShowSet()
{
    m_nMiddleTool = m_table.m_values[MCMouseToolTable::kMiddleTool][m_nToolSet];
    m_nRightTool = m_table.m_values[MCMouseToolTable::kRightTool][m_nToolSet];
    m_nWheel = m_table.m_values[MCMouseToolTable::kWheel][m_nToolSet];
    // Without the flag, setting the middle combo box would run StoreSet while the right one still
    // shows the previous set's tool, and that tool would be stored in the new set.
    m_bShowing = true;
    // A stored tool outside the list shows no selection and stays as it was.
    m_cbMiddle->setCurrentIndex(m_nMiddleTool >= 0 && m_nMiddleTool < m_cbMiddle->count() ? m_nMiddleTool : -1);
    m_cbRight->setCurrentIndex(m_nRightTool >= 0 && m_nRightTool < m_cbRight->count() ? m_nRightTool : -1);
    CheckWheel(m_wheel, m_nWheel);
    m_bShowing = false;
}

void MCDlgMouseOptions::StoreSet()
{
    // An index of -1 means the stored tool is not in the list; the member then keeps the value
    // ShowSet read, and the same value goes back into the table.
    if (m_cbMiddle->currentIndex() >= 0) m_nMiddleTool = m_cbMiddle->currentIndex();
    if (m_cbRight->currentIndex() >= 0) m_nRightTool = m_cbRight->currentIndex();
    m_nWheel = CheckedWheel(m_wheel, m_nWheel);
    m_table.m_values[MCMouseToolTable::kMiddleTool][m_nToolSet] = m_nMiddleTool;
    m_table.m_values[MCMouseToolTable::kRightTool][m_nToolSet] = m_nRightTool;
    m_table.m_values[MCMouseToolTable::kWheel][m_nToolSet] = m_nWheel;
}

void MCDlgMouseOptions::OnToolSetChanged(int set)
{
    if (set < 0 || set > 2 || set == m_nToolSet) return;
    // This must come before m_nToolSet changes, because StoreSet writes the controls into the
    // column m_nToolSet names.
    StoreSet();
    m_nToolSet = set;
    // When the user picked the set, the combo box already shows it; it differs only when this
    // method is called directly.
    if (m_cbToolSet->currentIndex() != set) {
        m_bShowing = true;
        m_cbToolSet->setCurrentIndex(set);
        m_bShowing = false;
    }
    ShowSet();
}

void MCDlgMouseOptions::SetSensitivity(int value, bool apply)
{
    m_nSensitivity = std::clamp(value, kSensitivityMin, kSensitivityMax);
    // Moving the slider sends valueChanged, which would come back through OnSliderMoved with apply
    // true and write the options even when the caller passed false.
    m_bShowing = true;
    m_slider->setValue(m_nSensitivity);
    m_bShowing = false;
    m_edSensitivity->setText(QString::number(m_nSensitivity));
    // Applied at once: Cancel keeps it.
    if (apply && g_pUserOptions) g_pUserOptions->m_nMouseSensitivity = m_nSensitivity;
}

void MCDlgMouseOptions::OnSliderMoved(int position)
{
    SetSensitivity(position, true);
}

void MCDlgMouseOptions::OnSensitivitySpin(int delta)
{
    // The delta counts downwards: from 50, a delta of 1 gives 49 and -1 gives 51. At 1, a delta of
    // 1 gives 0, which is clamped back to 1.
    SetSensitivity(m_nSensitivity - delta, true);
}

void MCDlgMouseOptions::accept()
{
    if (g_pUserOptions) {
        m_nOtherWheel = CheckedWheel(m_otherWheel, m_nOtherWheel);
        g_pUserOptions->m_nMiddleScroll = m_nOtherWheel;
        // Brings the set on show into the table before the table is written out; sets left earlier
        // were stored by OnToolSetChanged.
        StoreSet();
        m_table.Store(*g_pUserOptions);
    }
    QDialog::accept();
}
