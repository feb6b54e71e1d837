/*
 * Asks for a rotation angle, a direction and a scaling method. Angle and direction come from the
 * caller's members, the method from the profile, and the first show copies all three into the
 * controls. While the dialog is open, m_nAngle follows the edit and the spin button; direction and
 * method are read only on OK. OK parses the angle text once more, because unreadable text leaves
 * m_nAngle at its last good number.
 */
#include "imgcmd/dlgrotate.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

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

namespace {
const QString kSection = QStringLiteral("Settings");
const QString kMethodKey = QStringLiteral("Rotate Scaling Method");
}  // namespace

MCDlgRotate::MCDlgRotate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Custom Rotate"));
    setObjectName(QStringLiteral("473"));
    m_edAngle = new QLineEdit(this);
    m_edAngle->setObjectName(QStringLiteral("1043"));
    m_edAngle->setFixedWidth(60);
    m_edAngle->setAlignment(Qt::AlignRight);
    auto* spin = new MCUpDown(this);
    spin->setObjectName(QStringLiteral("1045"));
    spin->SetBuddy(m_edAngle);
    connect(spin, &MCUpDown::deltaPos, this, [this](int delta) { OnSpin(delta); });
    // textEdited reports only the user's typing, so the setText in ShowAngle does not lead back
    // into OnAngleEdited.
    connect(m_edAngle, &QLineEdit::textEdited, this, [this] { OnAngleEdited(); });

    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    // The shared parent makes the two radio buttons exclude each other, which is why accept asks
    // only m_rbLeft.
    m_rbLeft = new QRadioButton(QStringLiteral("Rotate Left"), direction);
    m_rbLeft->setObjectName(QStringLiteral("1047"));
    m_rbRight = new QRadioButton(QStringLiteral("Rotate Right"), direction);
    m_rbRight->setObjectName(QStringLiteral("1046"));
    auto* dir = new QVBoxLayout(direction);
    dir->addWidget(m_rbLeft);
    dir->addWidget(m_rbRight);

    m_cbMethod = new QComboBox(this);
    m_cbMethod->setObjectName(QStringLiteral("1048"));
    // The position in this list is the value of m_nMethod and the number stored in the profile;
    // another order would change what stored numbers mean.
    m_cbMethod->addItems({QStringLiteral("Nearest Neighbour "), QStringLiteral("Bilinear"), QStringLiteral("Bicubic")});

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Angle:"), this), 0, 0);
    auto* angleRow = new QHBoxLayout;
    angleRow->setSpacing(0);
    angleRow->addWidget(m_edAngle);
    angleRow->addWidget(spin);
    angleRow->addWidget(new QLabel(QStringLiteral(" degrees"), this));
    angleRow->addStretch();
    form->addLayout(angleRow, 0, 1);
    form->addWidget(direction, 1, 0, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Scaling method:"), this), 2, 0);
    form->addWidget(m_cbMethod, 2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    QPushButton* help = buttons->addButton(QStringLiteral("Help..."), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("1367"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(0x20000 + 473); });
    auto* root = new QHBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
}

int MCDlgRotate::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void MCDlgRotate::showEvent(QShowEvent* event)
{
    // Only the first show fills the controls; a later one would discard what the user has entered.
    if (!m_bInitialised) {
        m_bInitialised = true;
        const int method = AppShell().GetProfile().GetProfileInt(kSection, kMethodKey, 1);
        // A stored number outside 0 to 2, such as 7, falls back to 1, bilinear, so setCurrentIndex
        // gets an existing entry. A method set by the caller is replaced here.
        m_nMethod = method >= 0 && method <= 2 ? method : 1;
        m_edAngle->setText(QString::number(m_nAngle));
        (m_nDirection == 1 ? m_rbLeft : m_rbRight)->setChecked(true);
        m_cbMethod->setCurrentIndex(m_nMethod);
    }
    QDialog::showEvent(event);
}

void MCDlgRotate::ShowAngle()
{
    if (m_nAngle > 90)
        m_nAngle = 90;
    m_edAngle->setText(QString::number(m_nAngle));
    // With the whole text selected, the next digit typed starts a new number.
    m_edAngle->selectAll();
}

void MCDlgRotate::OnAngleEdited()
{
    bool ok = false;
    const qulonglong v = m_edAngle->text().trimmed().toULongLong(&ok);
    // Empty or unreadable text, such as "4.5", is left alone while typing goes on, and m_nAngle
    // keeps its last number.
    if (!ok)
        return;
    // Compared before narrowing, since 4294967297 cast to 32 bits would become 1. The 91 only
    // marks "too large": for "120" it makes the next test call ShowAngle, which turns it into 90.
    m_nAngle = v > 90 ? 91u : uint32_t(v);
    if (m_nAngle > 90)
        ShowAngle();
}

void MCDlgRotate::OnSpin(int delta)
{
    // Up adds one; a step below 0 wraps round, and everything above 90 is 90.
    const int64_t next = int64_t(m_nAngle) - delta;
    // At 0, Down gives -1 and so 90; at 90, Up gives 91 and stays at 90. The signed 64-bit type
    // lets the result be negative, where unsigned arithmetic would yield a huge number.
    m_nAngle = next < 0 || next > 90 ? 90u : uint32_t(next);
    ShowAngle();
}

void MCDlgRotate::accept()
{
    bool ok = false;
    const qulonglong v = m_edAngle->text().trimmed().toULongLong(&ok);
    if (!ok) {
        UiShell().ShowWarning(this, QStringLiteral("Please enter an integer."));
        // The dialog stays open, and neither the members nor the profile have changed.
        return;
    }
    if (v > 360)
        UiShell().ShowWarning(this, QStringLiteral("Please enter an integer between 0 and 360."));
    // The same limit as during typing, again tested before narrowing: 45 stays 45 and 120 becomes
    // 90.
    m_nAngle = v > 90 ? 90u : uint32_t(v);
    m_nDirection = m_rbLeft->isChecked() ? 1 : 0;
    m_nMethod = m_cbMethod->currentIndex();
    // Only the method is remembered for the next time; angle and direction go back to the caller
    // through the members.
    AppShell().GetProfile().WriteProfileInt(kSection, kMethodKey, m_nMethod);
    QDialog::accept();
}
