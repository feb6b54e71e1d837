/*
 * Shows warnings that the user can switch off, each tied to one profile key. The base class builds
 * the icon, the check box and the OK button and leaves a text column that each subclass fills in
 * its constructor. The profile stores the opposite of the check box: 1 means the warning is
 * wanted, 0 that it is not. The key is read at the first show and written on OK; it does not
 * decide here whether the dialog appears, so that test falls to the caller.
 */
#include "batch/dlgattention.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "batch/anonswitches.h"
#include "ui/dialogids.h"

MCDlgAttentionBase::MCDlgAttentionBase(QWidget* parent, int resource, const char* key) : QDialog(parent), m_key(key)
{
    setObjectName(QStringLiteral("Dialog%1").arg(resource));
    setWindowTitle(QStringLiteral("Attention!"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("260"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    m_pText = new QVBoxLayout;
    // The stretch of 1 gives the text column the width that the icon leaves.
    top->addLayout(m_pText, 1);
    layout->addLayout(top);
    m_pCheck = new QCheckBox(QStringLiteral("Do not show this message again"), this);
    m_pCheck->setObjectName(QStringLiteral("1116"));
    connect(m_pCheck, &QCheckBox::clicked, this, [this](bool on) { m_bDoNotShow = on ? 1 : 0; });
    layout->addWidget(m_pCheck);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void MCDlgAttentionBase::OnInitDialog()
{
    m_bInitDone = true;
    // A missing key counts as 1, so the box starts unticked until the user has chosen otherwise.
    const int on = AppShell().GetProfile().GetProfileInt(QLatin1String(vlanon::kSection), QLatin1String(m_key), 1);
    m_bDoNotShow = on == 0 ? 1 : 0;
    // setChecked emits no clicked signal, so the member and the box are each set here.
    m_pCheck->setChecked(m_bDoNotShow != 0);
}

void MCDlgAttentionBase::showEvent(QShowEvent* event)
{
    // Loading only once keeps a tick made before a hide from being overwritten at the next show.
    if (!m_bInitDone)
        OnInitDialog();
    QDialog::showEvent(event);
}

void MCDlgAttentionBase::accept()
{
    // Written on each OK, changed or not: ticked stores 0, unticked stores 1. Escape goes to
    // reject instead and leaves the key alone.
    AppShell().GetProfile().WriteProfileInt(QLatin1String(vlanon::kSection), QLatin1String(m_key), m_bDoNotShow ? 0 : 1);
    QDialog::accept();
}

MCDlgAttention::MCDlgAttention(QWidget* parent) : MCDlgAttentionBase(parent, 304, vlanon::kAttention.key)
{
    auto* text = new QLabel(QStringLiteral("Some critical fields have not been removed from the file, because of "
                                           "anonymizing options. If desired, change the anonymizing options and "
                                           "anonymize the file again."),
                            this);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    m_pText->addWidget(text);
}

MCDlgAttentionBurnedIn::MCDlgAttentionBurnedIn(QWidget* parent)
    : MCDlgAttentionBase(parent, 314, vlanon::kAttentionBurnedIn.key)
{
    auto* text = new QLabel(QStringLiteral("There are Burned-in annotations in this file. "), this);
    m_pText->addWidget(text);
    m_pName = new QLabel(this);
    m_pName->setObjectName(QStringLiteral("1329"));
    m_pName->setAlignment(Qt::AlignCenter);
    m_pText->addWidget(m_pName);
}

void MCDlgAttentionBurnedIn::showEvent(QShowEvent* event)
{
    // m_strFileName is a member set apart from the constructor, so the label takes it at show
    // time; a change made while the dialog is visible does not reach the label.
    m_pName->setText(m_strFileName);
    MCDlgAttentionBase::showEvent(event);
}
