/*
 * Shows a caller-supplied text in a read-only edit that scrolls sideways instead of wrapping.
 * DoModal copies the text into the edit before it starts the event loop, so the caller must fill
 * m_strText first, and a later change shows only after another OnInitDialog.
 */
#include "document/dlgfileinfo.h"

#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
constexpr int kDialogId = 418;
}

MCDlgFileInfo::MCDlgFileInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(kDialogId));
    setWindowTitle(QStringLiteral("File Information"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("1382"));
    m_edit->setReadOnly(true);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->viewport()->setCursor(Qt::ArrowCursor);
    QPalette pal = m_edit->palette();
    // The button face colour as background marks the text as not editable.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    m_edit->setPalette(pal);
    m_edit->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QString::number(IDOK));
    close->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    help->setObjectName(QStringLiteral("1367"));
    // Without auto-default the focused Help button does not take Enter over from Close.
    help->setAutoDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_edit, 0, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->addWidget(close, 1, 1);
    grid->addWidget(help, 1, 2);
    resize(560, 380);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(kDialogId)); });
}

void MCDlgFileInfo::OnInitDialog() { m_edit->setPlainText(m_strText); }

int MCDlgFileInfo::DoModal()
{
    OnInitDialog();
    // Escape rejects the dialog and so gives IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
