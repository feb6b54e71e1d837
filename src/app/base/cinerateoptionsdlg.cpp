/*
 * Edits the frame time of cine playback in either of two linked edits, each recalculating the
 * other. A change is read into its member, the counterpart is derived with Reciprocal, and
 * ShowValues rounds both and rewrites the edit that is not being typed in. m_bShowing marks
 * changes made by the code, so that they do not start the handlers again. The owner fills the
 * members before OnInitDialog, which runs once.
 */
#include "app/base/cinerateoptionsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/base/cinerate.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

MCDlgCineOptions::MCDlgCineOptions(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Cine Options"));
    m_cbMode = new QComboBox(this);
    m_cbMode->addItems({QStringLiteral("Frame time"), QStringLiteral("Frames per second(fps)")});
    m_edFrameTime = new QLineEdit(this);
    m_edFps = new QLineEdit(this);
    m_chkUpdateHeader = new QCheckBox(QStringLiteral("Update Header"), this);
    m_btnOriginal = new QPushButton(QStringLiteral("Original Value"), this);
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->addButton(m_btnOriginal, QDialogButtonBox::ActionRole);
    buttons->addButton(help, QDialogButtonBox::HelpRole);
    const std::pair<QWidget*, int> ids[] = {{m_cbMode, 1162},         {m_edFrameTime, 1124}, {m_edFps, 1155},
                                            {m_chkUpdateHeader, 1604}, {m_btnOriginal, 1166}, {help, 1367}};
    for (const auto& [w, id] : ids) w->setObjectName(QString::number(id));

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_cbMode, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Frame Time (msec)"), this), 1, 0);
    grid->addWidget(m_edFrameTime, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Frames per second"), this), 2, 0);
    grid->addWidget(m_edFps, 2, 1);
    grid->addWidget(m_chkUpdateHeader, 3, 0, 1, 2);
    grid->addWidget(buttons, 0, 2, 5, 1);
    grid->setRowStretch(4, 1);

    connect(buttons, &QDialogButtonBox::accepted, this, &MCDlgCineOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(179)); });
    connect(m_cbMode, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bShowing) OnModeChanged();
    });
    // textChanged is sent for setText as well as for typing. Without the m_bShowing test, filling
    // one edit would recalculate the other from a rounded number.
    connect(m_edFrameTime, &QLineEdit::textChanged, this, [this] {
        if (!m_bShowing) OnFrameTimeChanged();
    });
    connect(m_edFps, &QLineEdit::textChanged, this, [this] {
        if (!m_bShowing) OnFramesPerSecondChanged();
    });
    connect(m_btnOriginal, &QPushButton::clicked, this, &MCDlgCineOptions::OnOriginalValue);
}

QWidget* MCDlgCineOptions::Control(int id) const
{
    // Null for an id that the constructor's table does not name.
    return findChild<QWidget*>(QString::number(id));
}

int MCDlgCineOptions::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgCineOptions::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void MCDlgCineOptions::OnInitDialog()
{
    if (m_bInitialised) return;
    m_bInitialised = true;
    // Keeps OnModeChanged from running; the edits are enabled and focused below, once they hold
    // their values.
    m_bShowing = true;
    m_cbMode->setCurrentIndex(0);
    m_bShowing = false;
    if (m_dFrameTime > 0) m_dFramesPerSecond = 1000.0 / m_dFrameTime;
    // Has to come before ShowValues, which rounds m_dFrameTime: an unchanged 33.333 would become
    // 33.33, differ from the original and enable the button.
    UpdateOriginalButton();
    ShowValues();
    m_edFps->setEnabled(false);
    m_edFrameTime->setEnabled(true);
    m_edFrameTime->setFocus();
    m_edFrameTime->selectAll();
}

void MCDlgCineOptions::ShowValues(QLineEdit* typing)
{
    m_dFrameTime = vlcine::TwoDecimals(m_dFrameTime);
    m_dFramesPerSecond = vlcine::TwoDecimals(m_dFramesPerSecond);
    m_bShowing = true;
    if (typing != m_edFrameTime) m_edFrameTime->setText(vlcine::Text(m_dFrameTime));
    if (typing != m_edFps) m_edFps->setText(vlcine::Text(m_dFramesPerSecond));
    m_bShowing = false;
}

void MCDlgCineOptions::UpdateOriginalButton()
{
    m_btnOriginal->setEnabled(m_dOriginalFrameTime != 0 && m_dOriginalFrameTime != m_dFrameTime);
}

void MCDlgCineOptions::OnModeChanged()
{
    const bool frameTime = m_cbMode->currentIndex() == 0;
    m_edFrameTime->setEnabled(frameTime);
    m_edFps->setEnabled(!frameTime);
    QLineEdit* edit = frameTime ? m_edFrameTime : m_edFps;
    edit->setFocus();
    edit->selectAll();
}

void MCDlgCineOptions::OnFrameTimeChanged()
{
    // Empty or unreadable text changes nothing, so the other edit keeps the result of the last
    // valid number.
    if (m_edFrameTime->text().isEmpty() || !vlcine::Read(m_edFrameTime->text(), m_dFrameTime)) return;
    // Example: 50 ms give 20 frames per second, and 0 gives 0.
    m_dFramesPerSecond = vlcine::Reciprocal(m_dFrameTime);
    ShowValues(m_edFrameTime);
    UpdateOriginalButton();
}

void MCDlgCineOptions::OnFramesPerSecondChanged()
{
    if (m_edFps->text().isEmpty() || !vlcine::Read(m_edFps->text(), m_dFramesPerSecond)) return;
    m_dFrameTime = vlcine::Reciprocal(m_dFramesPerSecond);
    ShowValues(m_edFps);
    UpdateOriginalButton();
}

void MCDlgCineOptions::OnOriginalValue()
{
    m_dFrameTime = m_dOriginalFrameTime;
    m_dFramesPerSecond = m_dFrameTime > 0 ? 1000.0 / m_dFrameTime : 0;
    ShowValues();
    // Set directly, because the frame time was rounded by ShowValues and may no longer equal the
    // original exactly.
    m_btnOriginal->setEnabled(false);
}

void MCDlgCineOptions::accept()
{
    // Reading again brings back the digits as typed: for 33.337 ShowValues left 33.34 in the
    // member, and here it becomes 33.337. Unreadable text keeps the last value.
    vlcine::Read(m_edFrameTime->text(), m_dFrameTime);
    vlcine::Read(m_edFps->text(), m_dFramesPerSecond);
    m_bUpdateHeader = m_chkUpdateHeader->isChecked();
    QDialog::accept();
}
