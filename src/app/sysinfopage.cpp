/*
 * Builds the System Info sheet and fills its text box with a report formatted from a CSysInfo.
 * VLCreateSystemInfoSheet puts the page in a tabbed dialog and, when asked, runs OnInitDialog,
 * which refreshes the page's own facts and hands them to ShowReport. Facts passed straight to
 * ShowReport skip the refresh and leave m_sysInfo as it was.
 */
#include "app/sysinfopage.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

MCPPSystemInfo::MCPPSystemInfo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Page163"));
    setWindowTitle(QStringLiteral("General"));
    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setObjectName(QStringLiteral("Edit1009"));
    m_pEdit->setReadOnly(true);
    m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Read and scrolled, never edited: the arrow cursor and no caret.
    m_pEdit->viewport()->setCursor(Qt::ArrowCursor);
    // Has to follow setReadOnly, which sets interaction flags of its own.
    m_pEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->addWidget(m_pEdit);
    // 301 x 220 dialog units of an 8 point font.
    setMinimumSize(452, 358);
}

void MCPPSystemInfo::OnInitDialog()
{
    m_sysInfo.Refresh();
    ShowReport(m_sysInfo);
}

void MCPPSystemInfo::ShowReport(const CSysInfo& info)
{
    m_strText = VLFormatSystemInfoReport(info);
    QString shown = m_strText;
    // m_strText keeps the report as formatted; only the copy for the text box gets single line
    // feeds.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pEdit->setPlainText(shown);
}

std::unique_ptr<QDialog> VLCreateSystemInfoSheet(QWidget* owner, bool bRefresh)
{
    // The sheet is a child of owner and also held by the returned pointer, so release it before
    // owner is destroyed: Qt deletes children with their parent.
    auto sheet = std::make_unique<QDialog>(owner);
    sheet->setObjectName(QStringLiteral("SystemInfoSheet"));
    sheet->setWindowTitle(QStringLiteral("System Info"));
    auto* tabs = new QTabWidget(sheet.get());
    auto* page = new MCPPSystemInfo(tabs);
    tabs->addTab(page, page->windowTitle());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet.get(), &QDialog::reject);
    auto* layout = new QVBoxLayout(sheet.get());
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    if (bRefresh) page->OnInitDialog();
    return sheet;
}
