/*
 * Lets the user pick one of the configured nodes, shows its host and port, and stores the choice
 * only on OK. The table index m_nServer ties the steps together: UpdateData(true) reads it from
 * the combo box, ShowServer turns it into host and port, and UpdateData(false) writes those to the
 * edits. OnInitDialog has to fill the combo box before the dialog runs, which exec sees to. While
 * an echo runs, m_bBusy turns the other handlers away.
 */
#include "net/ui/dlgselectcstorescp.h"

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "net/ui/echotest.h"
#include "net/ui/servercombo.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

MCDlgSelectCStoreSCP::MCDlgSelectCStoreSCP(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select C-STORE SCP"));
    setObjectName(QString::number(kResource));
    m_cmbAETitle = new QComboBox(this);
    m_cmbAETitle->setObjectName(QString::number(kAETitle));
    m_cmbAETitle->setEditable(false);
    m_edHost = new MCEditDisabled(this);
    m_edHost->setObjectName(QString::number(kHost));
    m_edHost->setReadOnly(true);
    m_edPort = new QLineEdit(this);
    m_edPort->setObjectName(QString::number(kPort));
    m_edPort->setEnabled(false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("AE Title"), m_cmbAETitle);
    form->addRow(QStringLiteral("IP Address / Hostname"), m_edHost);
    form->addRow(QStringLiteral("IP Port"), m_edPort);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    m_btnEcho = new QPushButton(QStringLiteral("Echo"), this);
    m_btnEcho->setObjectName(QString::number(kEcho));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnEcho);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    setMinimumWidth(320);

    // Filling the combo box also changes its index; until m_bInitialised is set those signals are
    // dropped, so that OnSelChange does not read a half-filled list.
    connect(m_cmbAETitle, &QComboBox::currentIndexChanged, this, [this] {
        if (m_bInitialised) OnSelChange();
    });
    connect(ok, &QPushButton::clicked, this, &MCDlgSelectCStoreSCP::OnOK);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (!m_bBusy) reject();
    });
    connect(m_btnEcho, &QPushButton::clicked, this, &MCDlgSelectCStoreSCP::OnEcho);
}

int MCDlgSelectCStoreSCP::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

int MCDlgSelectCStoreSCP::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgSelectCStoreSCP::OnInitDialog()
{
    // A second run of the same object keeps its earlier choice and does not fill the combo box
    // again.
    if (m_bInitialised) return;
    m_nServer = FillServerCombo(m_cmbAETitle);
    ShowServer();
    UpdateData(false);
    m_bInitialised = true;
}

void MCDlgSelectCStoreSCP::ShowServer()
{
    const MCRemoteServer& server = AppShell().RemoteServerTable[m_nServer];
    m_strHost = server.m_strHost;
    m_nPort = server.m_nPort;
}

void MCDlgSelectCStoreSCP::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        // An empty combo box reports -1, which becomes 0, so the table is not indexed below its
        // start.
        m_nServer = std::max(0, m_cmbAETitle->currentIndex());
        m_strHost = m_edHost->text();
        m_nPort = m_edPort->text().toInt();
        return;
    }
    // Without the blocker, setting the index from code would call OnSelChange again in the middle
    // of this update.
    QSignalBlocker block(m_cmbAETitle);
    m_cmbAETitle->setCurrentIndex(m_cmbAETitle->count() > 0 ? m_nServer : -1);
    m_edHost->setText(m_strHost);
    m_edPort->setText(QString::number(m_nPort));
}

void MCDlgSelectCStoreSCP::OnSelChange()
{
    if (m_bBusy) return;
    // The order counts: the first call brings in the new index together with the previous node's
    // host and port, which ShowServer then replaces from the table before they are written back.
    UpdateData(true);
    ShowServer();
    UpdateData(false);
}

void MCDlgSelectCStoreSCP::OnOK()
{
    if (m_bBusy) return;
    UpdateData(true);
    StoreCurrentServer(m_nServer);
    accept();
}

void MCDlgSelectCStoreSCP::OnEcho()
{
    if (m_bBusy) return;
    m_bBusy = true;
    UpdateData(true);
    // Taken by value, so that the values under test do not depend on the table staying unchanged
    // until the echo ends.
    const MCRemoteServer server = AppShell().RemoteServerTable[m_nServer];
    RunEchoTest(this, AppShell().GetClientAETitle(), server.m_strAETitle, server.m_strHost, server.m_nPort);
    m_bBusy = false;
}
