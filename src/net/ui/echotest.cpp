#include "net/ui/echotest.h"

#include "net/socketcechoscu.h"
#include "ui/dlgwait.h"
#include "ui/uishell.h"

bool EchoNode(const QString& callingAETitle, const QString& calledAETitle, const QString& host, int port,
              QString& error)
{
    error.clear();
    MCSocketCEchoSCU echo(callingAETitle, calledAETitle);
    bool ok = false;
    if (echo.Connect(host, port))
        ok = echo.Echo({QStringLiteral("1.2.840.10008.1.2"), QStringLiteral("1.2.840.10008.1.2.1"),
                        QStringLiteral("1.2.840.10008.1.2.2")});
    else
        error = QStringLiteral("I cannot connect    ");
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
    wait.DestroyWindow();
    if (ok)
        UiShell().ShowInformation(parent, QStringLiteral("Successful operation    "));
    else
        UiShell().ShowError(parent, QStringLiteral("Failed operation: ") + error);
    return ok;
}
