/*
 * Tests a node by connecting, sending one C-ECHO and closing, and words a failure for the user.
 * RunEchoTest puts the wait window and the message box around EchoNode, which takes its error text
 * from FailureReason. IsFailureStatus is independent of them and classifies a status code.
 */
#include "net/ui/echotest.h"

#include "net/socketcechoscu.h"
#include "ui/dlgwait.h"
#include "ui/uishell.h"

QString FailureReason(const MCSocketSCU& scu, bool connected)
{
    const QString why = scu.FailureText();
    if (!connected)
        return why.isEmpty() ? QStringLiteral("I cannot connect    ")
                             : QStringLiteral("I cannot connect (%1)    ").arg(why);
    return why.isEmpty() ? QString() : why + QStringLiteral("    ");
}

// Success 0x0000, pending 0xFF00 and a warning such as 0xB000 pass all three tests and give false;
// 0x0106 gives true.
bool IsFailureStatus(uint16_t status)
{
    if (status >= 0xA000 && status <= 0xAFFF) return true;
    if (status >= 0xC000 && status <= 0xCFFF) return true;
    return status >= 0x0100 && status <= 0x02FF && status != 0x0107 && status != 0x0116;
}

bool EchoNode(const QString& callingAETitle, const QString& calledAETitle, const QString& host, int port,
              QString& error)
{
    error.clear();
    MCSocketCEchoSCU echo(callingAETitle, calledAETitle);
    bool ok = false;
    const bool connected = echo.Connect(host, port);
    if (connected)
        ok = echo.Echo({QStringLiteral("1.2.840.10008.1.2"), QStringLiteral("1.2.840.10008.1.2.1"),
                        QStringLiteral("1.2.840.10008.1.2.2")});
    // The reason is read before Close, so that it describes the step that failed and not the
    // closing.
    if (!ok) error = FailureReason(echo, connected);
    echo.Close();
    return ok;
}

bool RunEchoTest(QWidget* parent, const QString& callingAETitle, const QString& calledAETitle, const QString& host,
                 int port)
{
    MCDlgWait wait;
    wait.Create(parent);
    wait.SetWindowText(QStringLiteral("Echo C-STORE SCP"));
    QString error;
    const bool ok = EchoNode(callingAETitle, calledAETitle, host, port, error);
    // The wait window goes first, so that it does not stay on screen behind the message box.
    wait.DestroyWindow();
    if (ok)
        UiShell().ShowInformation(parent, QStringLiteral("Successful operation    "));
    else
        UiShell().ShowError(parent, QStringLiteral("Failed operation: ") + error);
    return ok;
}
