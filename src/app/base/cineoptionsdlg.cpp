/*
 * Edits the playback rate and the frame size of a movie export. The public members hold the state:
 * ReadValues copies the controls into them, a handler recalculates the dependent ones, and
 * ShowValues writes them back while m_bShowing keeps the spin box handlers quiet. Each size mode
 * has its own stored width, height and percentages, so changing the mode loses nothing. The caller
 * fills the members first, since OnInitDialog derives the start state from them and runs once.
 */
#include "app/base/cineoptionsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/base/cinerate.h"
#include "imaging/mcimage.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

namespace {
// x + 0.5 with its fraction dropped.
int RoundHalfUp(double x)
{
    // The cast drops the fraction toward zero, so this rounds to nearest for values from 0 up, as
    // the sizes and percentages here are: 66.5 gives 67.
    return static_cast<int>(x + 0.5);
}
}  // namespace

MCDlgCineOptionsSmall::MCDlgCineOptionsSmall(const MCImage* image, double scale, QWidget* parent) : QDialog(parent)
{
    // An image without a block counts as no image: the actual size is then 0 x 0 and the scaled
    // percentages stay at 100.
    const bool has = image && image->GetBlock();
    Construct(has ? static_cast<int>(image->GetWidth()) : 0, has ? static_cast<int>(image->GetHeight()) : 0, scale);
}

MCDlgCineOptionsSmall::MCDlgCineOptionsSmall(int imageWidth, int imageHeight, double scale, QWidget* parent)
    : QDialog(parent)
{
    Construct(imageWidth, imageHeight, scale);
}

void MCDlgCineOptionsSmall::Construct(int w, int h, double scale)
{
    setWindowTitle(QStringLiteral("Cine Options"));
    m_nActualWidth = w;
    m_nActualHeight = h;
    // The pixels follow from the whole-number percentage.
    m_nScaledWidthPercent = w > 0 ? RoundHalfUp(RoundHalfUp(w * scale) / double(w) * 100.0) : 100;
    m_nScaledHeightPercent = h > 0 ? RoundHalfUp(RoundHalfUp(h * scale) / double(h) * 100.0) : 100;
    // Example: width 1000 at scale 0.3337 gives 334 pixels, that is 33.4 and so 33 percent, and 33
    // percent gives the final 330 pixels. Pixels and percentage shown therefore agree.
    m_nScaledWidth = RoundHalfUp(w * m_nScaledWidthPercent / 100.0);
    m_nScaledHeight = RoundHalfUp(h * m_nScaledHeightPercent / 100.0);
    m_nUserWidth = w;
    m_nUserHeight = h;
    m_nWidth = w;
    m_nHeight = h;
    BuildControls();
}

void MCDlgCineOptionsSmall::BuildControls()
{
    auto* grid = new QGridLayout(this);
    m_comboTimeMode = new QComboBox(this);
    m_comboTimeMode->addItems({QStringLiteral("Frame Time"), QStringLiteral("Frames per Second")});
    m_editFrameTime = new QLineEdit(this);
    m_editFps = new QLineEdit(this);
    m_comboSizeMode = new QComboBox(this);
    m_comboSizeMode->addItems(
        {QStringLiteral("Actual size"), QStringLiteral("Scaled size"), QStringLiteral("User defined size")});
    m_checkConstrain = new QCheckBox(QStringLiteral("Constrain Proportions"), this);
    m_labelResample = new QLabel(QStringLiteral("Resample"), this);
    m_comboResample = new QComboBox(this);
    m_comboResample->addItems({QStringLiteral("Nearest Neighbour"), QStringLiteral("Bilinear Interpolation"),
                               QStringLiteral("Bicubic Interpolation")});
    // The loop runs over the addresses of the members, because the spin boxes do not exist yet and
    // are created through them.
    for (QSpinBox** s : {&m_spinWidth, &m_spinHeight, &m_spinWidthPercent, &m_spinHeightPercent}) {
        *s = new QSpinBox(this);
        (*s)->setRange(0, 1000000);   // spinning never goes below 0
    }
    m_btnInitial = new QPushButton(QStringLiteral("Initial Values"), this);
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    const std::pair<QWidget*, int> ids[] = {
        {m_editFrameTime, 1124}, {m_editFps, 1155},    {m_comboTimeMode, 1162}, {m_comboSizeMode, 1067},
        {m_checkConstrain, 1171}, {m_comboResample, 1054}, {m_labelResample, 1068}, {m_spinWidth, 1027},
        {m_spinHeight, 1005},    {m_spinWidthPercent, 1029}, {m_spinHeightPercent, 1006}, {m_btnInitial, 1166},
        {help, 1367}};
    // Control() finds a widget by this object name, so an id missing from the table cannot be
    // looked up.
    for (const auto& [w, id] : ids) w->setObjectName(QString::number(id));

    grid->addWidget(m_comboTimeMode, 0, 0);
    grid->addWidget(m_editFrameTime, 0, 1);
    grid->addWidget(m_editFps, 0, 2);
    grid->addWidget(m_btnInitial, 0, 3);
    grid->addWidget(m_comboSizeMode, 1, 0);
    grid->addWidget(m_checkConstrain, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), this), 2, 0);
    grid->addWidget(m_spinWidth, 2, 1);
    grid->addWidget(m_spinWidthPercent, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), this), 3, 0);
    grid->addWidget(m_spinHeight, 3, 1);
    grid->addWidget(m_spinHeightPercent, 3, 2);
    grid->addWidget(m_labelResample, 4, 0);
    grid->addWidget(m_comboResample, 4, 1, 1, 2);
    grid->addWidget(help, 5, 0);
    grid->addWidget(buttons, 5, 1, 1, 3);

    connect(buttons, &QDialogButtonBox::accepted, this, &MCDlgCineOptionsSmall::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(722)); });
    connect(m_comboTimeMode, &QComboBox::currentIndexChanged, this, &MCDlgCineOptionsSmall::OnTimeModeChanged);
    // textEdited fires for the user's typing but not for setText, so ShowValues can fill both
    // edits without coming back to these handlers.
    connect(m_editFrameTime, &QLineEdit::textEdited, this, &MCDlgCineOptionsSmall::OnFrameTimeChanged);
    connect(m_editFps, &QLineEdit::textEdited, this, &MCDlgCineOptionsSmall::OnFramesPerSecondChanged);
    connect(m_btnInitial, &QPushButton::clicked, this, &MCDlgCineOptionsSmall::OnInitialValues);
    connect(m_comboSizeMode, &QComboBox::currentIndexChanged, this, &MCDlgCineOptionsSmall::OnSizeModeChanged);
    // clicked is not sent by setChecked, so ShowValues does not trigger this. Ticking the box just
    // stores the state; the sizes follow with the next change of a spin box.
    connect(m_checkConstrain, &QCheckBox::clicked, this, [this] { ReadValues(); });
    // valueChanged is also sent for setValue, hence the m_bShowing test: without it, ShowValues
    // would start a handler for each number it writes.
    const auto onSpin = [this](QSpinBox* spin, void (MCDlgCineOptionsSmall::*handler)()) {
        connect(spin, &QSpinBox::valueChanged, this, [this, handler] {
            if (!m_bShowing) (this->*handler)();
        });
    };
    onSpin(m_spinHeight, &MCDlgCineOptionsSmall::OnHeightChanged);
    onSpin(m_spinHeightPercent, &MCDlgCineOptionsSmall::OnHeightPercentChanged);
    onSpin(m_spinWidth, &MCDlgCineOptionsSmall::OnWidthChanged);
    onSpin(m_spinWidthPercent, &MCDlgCineOptionsSmall::OnWidthPercentChanged);
}

QWidget* MCDlgCineOptionsSmall::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

void MCDlgCineOptionsSmall::ReadValues()
{
    // Text that is no number leaves the member at its former value, so the results of both reads
    // can be ignored.
    vlcine::Read(m_editFrameTime->text(), m_dFrameTime);
    vlcine::Read(m_editFps->text(), m_dFramesPerSecond);
    m_nSizeMode = m_comboSizeMode->currentIndex();
    m_bConstrain = m_checkConstrain->isChecked();
    m_nResample = m_comboResample->currentIndex();
    m_nWidth = m_spinWidth->value();
    m_nHeight = m_spinHeight->value();
    m_nWidthPercent = m_spinWidthPercent->value();
    m_nHeightPercent = m_spinHeightPercent->value();
}

void MCDlgCineOptionsSmall::ShowValues()
{
    // Stays set until the last spin box is written. A handler running in between would call
    // ReadValues and take old numbers from the boxes not yet filled.
    m_bShowing = true;
    // The members are rounded along with the texts so that both hold the same number: 33.3333
    // becomes 33.33.
    m_dFrameTime = vlcine::TwoDecimals(m_dFrameTime);
    m_dFramesPerSecond = vlcine::TwoDecimals(m_dFramesPerSecond);
    m_editFrameTime->setText(vlcine::Text(m_dFrameTime));
    m_editFps->setText(vlcine::Text(m_dFramesPerSecond));
    // Blocked because this slot does not depend on m_bShowing alone: OnSizeModeChanged would call
    // ShowValues again, and that inner call would clear the flag while the outer one still writes
    // the spin boxes.
    m_comboSizeMode->blockSignals(true);
    m_comboSizeMode->setCurrentIndex(m_nSizeMode);
    m_comboSizeMode->blockSignals(false);
    m_checkConstrain->setChecked(m_bConstrain);
    m_comboResample->setCurrentIndex(m_nResample);
    m_spinWidth->setValue(m_nWidth);
    m_spinHeight->setValue(m_nHeight);
    m_spinWidthPercent->setValue(m_nWidthPercent);
    m_spinHeightPercent->setValue(m_nHeightPercent);
    m_bShowing = false;
}

void MCDlgCineOptionsSmall::UpdateInitialButton()
{
    // An initial frame time of 0 means there is none to go back to.
    m_btnInitial->setEnabled(m_dInitialFrameTime != 0 && m_dInitialFrameTime != m_dFrameTime);
}

void MCDlgCineOptionsSmall::OnInitDialog()
{
    // DoModal and the first showEvent both come here; a second run would put the user's entries
    // back to the start state.
    if (m_bInitialised) return;
    m_bInitialised = true;
    // Without a frame time above 0, the frames per second set by the caller stay as they are.
    if (m_dFrameTime > 0) m_dFramesPerSecond = 1000.0 / m_dFrameTime;
    UpdateInitialButton();
    ShowValues();
    m_comboTimeMode->blockSignals(true);
    m_comboTimeMode->setCurrentIndex(0);
    m_comboTimeMode->blockSignals(false);
    m_editFps->setEnabled(false);
    m_editFrameTime->setEnabled(true);
    m_editFrameTime->setFocus();
    m_editFrameTime->selectAll();
    // The size set by the caller becomes the user defined one. It has to be saved before
    // OnSizeModeChanged, which overwrites m_nWidth and m_nHeight in the other modes.
    m_nUserWidth = m_nWidth;
    m_nUserHeight = m_nHeight;
    m_nUserWidthPercent = m_nActualWidth > 0 ? RoundHalfUp(m_nWidth / double(m_nActualWidth) * 100.0) : 100;
    m_nUserHeightPercent = m_nActualHeight > 0 ? RoundHalfUp(m_nHeight / double(m_nActualHeight) * 100.0) : 100;
    // Reads the mode back from the combo box, so ShowValues must have put m_nSizeMode there
    // before.
    OnSizeModeChanged();
}

void MCDlgCineOptionsSmall::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

int MCDlgCineOptionsSmall::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgCineOptionsSmall::accept()
{
    // Picks up the resampling method, which has no handler of its own. The other members already
    // change during editing, even if Cancel follows, so a caller should use them only after IDOK.
    ReadValues();
    QDialog::accept();
}

void MCDlgCineOptionsSmall::OnTimeModeChanged()
{
    const bool frameTime = m_comboTimeMode->currentIndex() == 0;
    m_editFrameTime->setEnabled(frameTime);
    m_editFps->setEnabled(!frameTime);
    QLineEdit* edit = frameTime ? m_editFrameTime : m_editFps;
    edit->setFocus();
    edit->selectAll();
}

void MCDlgCineOptionsSmall::OnFrameTimeChanged()
{
    // An emptied edit is taken as a step in typing: the last values stay until there is text
    // again.
    if (m_editFrameTime->text().isEmpty()) return;
    ReadValues();
    m_dFramesPerSecond = vlcine::Reciprocal(m_dFrameTime);
    const QString typed = m_editFrameTime->text();
    ShowValues();
    m_editFrameTime->setText(typed);   // keep what the user is typing
    UpdateInitialButton();
}

void MCDlgCineOptionsSmall::OnFramesPerSecondChanged()
{
    if (m_editFps->text().isEmpty()) return;
    ReadValues();
    // Example: 24 frames per second give 41.67 ms. Zero or a negative number gives 0.
    m_dFrameTime = vlcine::Reciprocal(m_dFramesPerSecond);
    // ShowValues turns a typed "25" into "25.00", so the text is saved before and put back after
    // it.
    const QString typed = m_editFps->text();
    ShowValues();
    m_editFps->setText(typed);
    UpdateInitialButton();
}

void MCDlgCineOptionsSmall::OnInitialValues()
{
    m_dFrameTime = m_dInitialFrameTime;
    m_dFramesPerSecond = m_dFrameTime > 0 ? 1000.0 / m_dFrameTime : 0;
    ShowValues();
    // Switched off directly, since ShowValues rounds the frame time: with an initial 33.333 it is
    // now 33.33, and UpdateInitialButton would see a difference.
    m_btnInitial->setEnabled(false);
}

void MCDlgCineOptionsSmall::EnableSizeControls(bool sizes, bool resample)
{
    for (QWidget* w : {static_cast<QWidget*>(m_spinWidth), static_cast<QWidget*>(m_spinHeight),
                       static_cast<QWidget*>(m_spinWidthPercent), static_cast<QWidget*>(m_spinHeightPercent),
                       static_cast<QWidget*>(m_checkConstrain)})
        w->setEnabled(sizes);
    m_labelResample->setEnabled(resample);
    m_comboResample->setEnabled(resample);
}

void MCDlgCineOptionsSmall::OnSizeModeChanged()
{
    // Fetches the newly chosen mode. The sizes read with it belong to the previous mode and are
    // replaced in the switch.
    if (!m_bShowing) ReadValues();
    switch (m_nSizeMode) {
    case 0:
        m_nWidth = m_nActualWidth;
        m_nHeight = m_nActualHeight;
        m_nWidthPercent = m_nHeightPercent = 100;
        EnableSizeControls(false, false);
        break;
    case 1:
        m_nWidth = m_nScaledWidth;
        m_nHeight = m_nScaledHeight;
        m_nWidthPercent = m_nScaledWidthPercent;
        m_nHeightPercent = m_nScaledHeightPercent;
        // At a scaled size equal to the actual one there is nothing to resample, so the method is
        // offered only when a side differs.
        EnableSizeControls(false, m_nScaledWidth != m_nActualWidth || m_nScaledHeight != m_nActualHeight);
        break;
    default:
        // Brings back the last user defined size, which the spin box handlers keep apart from
        // m_nWidth and m_nHeight.
        m_nWidth = m_nUserWidth;
        m_nHeight = m_nUserHeight;
        m_nWidthPercent = m_nUserWidthPercent;
        m_nHeightPercent = m_nUserHeightPercent;
        EnableSizeControls(true, true);
        break;
    }
    ShowValues();
}

void MCDlgCineOptionsSmall::OnHeightChanged()
{
    if (m_nSizeMode != 2) return;
    ReadValues();
    m_nUserHeight = m_nHeight;
    m_nHeightPercent = m_nActualHeight > 0 ? RoundHalfUp(m_nHeight / double(m_nActualHeight) * 100.0) : 0;
    m_nUserHeightPercent = m_nHeightPercent;
    if (m_bConstrain) {
        // The other side follows from the rounded percentage, not from the exact ratio. With an
        // actual size of 512 x 400, height 101 is 25.25 and so 25 percent, and the width becomes
        // 128.
        m_nWidthPercent = m_nUserWidthPercent = m_nHeightPercent;
        m_nWidth = m_nUserWidth = m_nWidthPercent * m_nActualWidth / 100;
    }
    // The typed height stays at 101. If the percent box were not kept quiet here, its handler
    // would turn 25 percent of 400 back into 100.
    ShowValues();
}

void MCDlgCineOptionsSmall::OnHeightPercentChanged()
{
    if (m_nSizeMode != 2) return;
    ReadValues();
    m_nUserHeightPercent = m_nHeightPercent;
    // Whole-number division drops the fraction: 33 percent of 512 is 168, not 169. The percentage
    // keeps the value entered and is not recalculated from the pixels.
    m_nHeight = m_nUserHeight = m_nHeightPercent * m_nActualHeight / 100;
    if (m_bConstrain) {
        m_nWidthPercent = m_nUserWidthPercent = m_nHeightPercent;
        m_nWidth = m_nUserWidth = m_nWidthPercent * m_nActualWidth / 100;
    }
    ShowValues();
}

void MCDlgCineOptionsSmall::OnWidthChanged()
{
    if (m_nSizeMode != 2) return;
    ReadValues();
    m_nUserWidth = m_nWidth;
    // An actual width of 0 gives 0 percent here, while the start-up uses 100.
    m_nWidthPercent = m_nActualWidth > 0 ? RoundHalfUp(m_nWidth / double(m_nActualWidth) * 100.0) : 0;
    m_nUserWidthPercent = m_nWidthPercent;
    if (m_bConstrain) {
        m_nHeightPercent = m_nUserHeightPercent = m_nWidthPercent;
        m_nHeight = m_nUserHeight = m_nHeightPercent * m_nActualHeight / 100;
    }
    ShowValues();
}

void MCDlgCineOptionsSmall::OnWidthPercentChanged()
{
    if (m_nSizeMode != 2) return;
    ReadValues();
    m_nUserWidthPercent = m_nWidthPercent;
    // Both sides take the same percentage, but each drops its own fraction.
    m_nWidth = m_nUserWidth = m_nWidthPercent * m_nActualWidth / 100;
    if (m_bConstrain) {
        m_nHeightPercent = m_nUserHeightPercent = m_nWidthPercent;
        m_nHeight = m_nUserHeight = m_nHeightPercent * m_nActualHeight / 100;
    }
    ShowValues();
}
