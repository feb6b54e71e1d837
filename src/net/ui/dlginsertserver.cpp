/*
 * Asks for one remote DICOM node in a modal form and hands the answer back through public members.
 * DoModal copies the members into the edits, a change in an edit runs UpdateOK, and accept checks
 * the texts before it writes them back. A caller sets the members, calls DoModal and reads them
 * after IDOK; after IDCANCEL they are as they were.
 */
#include "net/ui/dlginsertserver.h"

#include "net/serverlist.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
QLineEdit* Edit(QWidget* parent, int id, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setMaxLength(maxLength);
    return edit;
}

// The port as the enabling rule reads it: 0 when the text is no integer.
int PortOf(const QLineEdit* edit)
{
    // "104" gives 104, while "abc" and "0" both give 0 and keep OK disabled. "99999" passes here;
    // CheckPort judges it when the dialog is accepted.
    return edit->text().trimmed().toInt();
}
}  // namespace

MCDlgInsertServer::MCDlgInsertServer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(kResourceId));
    setWindowTitle(QStringLiteral("Insert a DICOM SCP"));
    m_edAETitle = Edit(this, 1645, kAETitleMax);
    m_edHost = Edit(this, 1724, kServerFieldMax);
    m_edPort = Edit(this, 1001, 5);
    m_edPort->setMaximumWidth(80);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_btnOK = buttons->button(QDialogButtonBox::Ok);
    m_btnOK->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("AE Title"), this), 0, 0);
    grid->addWidget(m_edAETitle, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("IP Address / Hostname"), this), 1, 0);
    grid->addWidget(m_edHost, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("AE Port"), this), 2, 0);
    grid->addWidget(m_edPort, 2, 1, Qt::AlignLeft);
    grid->setColumnMinimumWidth(1, 200);
    grid->setRowMinimumHeight(3, 6);
    grid->addWidget(buttons, 4, 0, 1, 2);

    connect(buttons, &QDialogButtonBox::accepted, this, &MCDlgInsertServer::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QLineEdit* edit : {m_edAETitle, m_edHost, m_edPort})
        connect(edit, &QLineEdit::textChanged, this, &MCDlgInsertServer::UpdateOK);
}

int MCDlgInsertServer::DoModal()
{
    m_edAETitle->setText(m_strAETitle);
    m_edHost->setText(m_strHost);
    m_edPort->setText(QString::number(m_nPort));
    // setText emits textChanged only for a different text, so the button is also set by hand. A
    // new dialog shows two empty texts and "0", and OK starts disabled.
    UpdateOK();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgInsertServer::UpdateOK()
{
    m_btnOK->setEnabled(!m_edAETitle->text().isEmpty() && !m_edHost->text().isEmpty() && PortOf(m_edPort) != 0);
}

void MCDlgInsertServer::accept()
{
    if (!m_btnOK->isEnabled()) return;
    int port = 0;
    // All three checks run before the loop, and an empty text means accepted. With both host and
    // port refused, the host's warning is shown, its text is selected for retyping, and the dialog
    // stays open with the members unchanged.
    const std::pair<QLineEdit*, QString> checks[] = {{m_edAETitle, CheckAETitle(m_edAETitle->text())},
                                                     {m_edHost, CheckHost(m_edHost->text())},
                                                     {m_edPort, CheckPort(m_edPort->text(), port)}};
    for (const auto& [edit, refusal] : checks) {
        if (refusal.isEmpty()) continue;
        UiShell().ShowWarning(this, refusal);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    m_strAETitle = m_edAETitle->text();
    m_strHost = m_edHost->text();
    m_nPort = port;
    QDialog::accept();
}
