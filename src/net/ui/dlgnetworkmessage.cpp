/*
 * Shows the log text of one connection in a read-only window and hooks that window into the main
 * frame. The text is fetched from theNetLog on the first show and again on Refresh, kept in
 * m_strLog, and shown from there. Copying reads m_strLog too, so it never fetches newer text than
 * the window has. VLRegisterNetworkDialogs must run before the frame's hook can open the dialog.
 */
#include "net/ui/dlgnetworkmessage.h"

#include "app/base/frameshell.h"
#include "app/base/panehooks.h"
#include "net/netlog.h"
#include "ui/dialogids.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Dialog units of the 292 x 298 layout, at the usual 8-point dialog font.
constexpr int kWidth = 292 * 3 / 2;
// Multiplying first keeps the fraction: 298 * 13 / 8 is 484, while 13 / 8 alone would be 1 in
// integers. The width comes to 438 in the same way.
constexpr int kHeight = 298 * 13 / 8;

QPushButton* MakeButton(QWidget* parent, const QString& text, int id)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // An auto-default button takes over Enter when it has the focus; without that, Enter stays
    // with OK, the one button made default.
    button->setAutoDefault(false);
    return button;
}
}  // namespace

MCDlgNetworkMessage::MCDlgNetworkMessage(int connection, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_nConnection(connection)
{
    setObjectName(QString::number(kResourceId));
    setWindowTitle(QStringLiteral("Network Log"));
    resize(kWidth, kHeight);

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("1715"));
    m_edit->setReadOnly(true);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    m_edit->setFont(fixed);

    QPushButton* ok = MakeButton(this, QStringLiteral("OK"), IDOK);
    ok->setDefault(true);
    QPushButton* refresh = MakeButton(this, QStringLiteral("Refresh"), 1239);
    QPushButton* copy = MakeButton(this, QStringLiteral("Copy to clipboard"), 1702);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(refresh, &QPushButton::clicked, this, &MCDlgNetworkMessage::OnRefresh);
    connect(copy, &QPushButton::clicked, this, &MCDlgNetworkMessage::OnCopyToClipboard);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(refresh);
    buttons->addWidget(copy);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit, 1);
    layout->addLayout(buttons);
}

// The result of exec is dropped: however the window is closed, the caller gets IDOK.
int MCDlgNetworkMessage::DoModal()
{
    exec();
    return IDOK;
}

void MCDlgNetworkMessage::showEvent(QShowEvent* event)
{
    // The log is loaded on the first show only; a dialog hidden and shown again keeps its text
    // until Refresh.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void MCDlgNetworkMessage::OnInitDialog()
{
    m_strLog = theNetLog.GetText(m_nConnection);
    ShowLog();
    setWindowTitle(QStringLiteral("Network Log (Socket ID:%1)").arg(m_nConnection));
}

void MCDlgNetworkMessage::OnRefresh()
{
    // The copy takes what the window shows, so the text is kept as well as shown.
    m_strLog = theNetLog.GetText(m_nConnection);
    ShowLog();
}

void MCDlgNetworkMessage::ShowLog()
{
    // The edit breaks lines at LF alone; the kept text stays as the network wrote it.
    m_edit->setPlainText(QString(m_strLog).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void MCDlgNetworkMessage::OnCopyToClipboard()
{
    // The kept text goes out with its CR LF line ends, not the LF form made for the edit.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(m_strLog);
}

void VLRegisterNetworkDialogs()
{
    std::function<void(CMainFrame*, std::uint32_t)>& hook = VLPaneHooks().showNetworkLog;
    // A hook that is already set stays, so a second call changes nothing.
    if (hook) return;
    hook = [](CMainFrame* host, std::uint32_t connection) {
        IVLFrameShell* shell = VLFrameShellOf(host);
        // Without a frame shell the dialog has no parent. It lives on the stack, which works
        // because DoModal returns after the window is closed.
        MCDlgNetworkMessage dialog(static_cast<int>(connection), shell ? shell->GetWindow() : nullptr);
        dialog.DoModal();
    };
}
