#include "net/netpeers.h"

#include "net/netcallbacks.h"
#include "net/socketcechoscu.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// The sockets' notifications need the event dispatcher of a Qt application.
class NetTestApplication : public testing::Environment {
public:
    void SetUp() override
    {
        if (QCoreApplication::instance()) return;
        m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[9] = "test_net";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

[[maybe_unused]] testing::Environment* const g_netApplication =
    testing::AddGlobalTestEnvironment(new NetTestApplication);

bool WriteText(const QString& path, const QString& text)
{
    return vltest::WriteFileBytes(path, text.toUtf8());
}

}  // namespace

namespace nettest {

int FreeLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    return server.serverPort();
}

PeerProcess::~PeerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool PeerProcess::Start(const QString& program, const QStringList& args, int listenPort)
{
    port = listenPort;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(dir.path());
    m_process.start(program, args);
    if (!m_process.waitForStarted(10000)) return false;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (probe.waitForConnected(500)) {
            probe.abort();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

bool PeerProcess::StartPrintingPort(const QString& program, const QStringList& args)
{
    m_process.setWorkingDirectory(dir.path());
    m_process.start(program, args);
    if (!m_process.waitForStarted(10000)) return false;
    const QDeadlineTimer deadline(10000);
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(200);
    if (!m_process.canReadLine()) return false;
    port = m_process.readLine().trimmed().toInt();
    return port > 0;
}

QString PeerProcess::Output()
{
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

std::unique_ptr<PeerProcess> StartStorescp(const QString& aeTitle)
{
    auto peer = std::make_unique<PeerProcess>();
    const int port = FreeLoopbackPort();
    if (!peer->Start(QStringLiteral("storescp"),
                     {QStringLiteral("-aet"), aeTitle, QStringLiteral("-od"), peer->dir.path(), QString::number(port)},
                     port))
        ADD_FAILURE() << "storescp did not start: " << peer->Output().toStdString();
    return peer;
}

std::unique_ptr<PeerProcess> StartDcmqrscp(const QString& aeTitle)
{
    auto peer = std::make_unique<PeerProcess>();
    const int port = FreeLoopbackPort();
    QDir(peer->dir.path()).mkpath(QStringLiteral("db"));
    const QString config = peer->dir.file(QStringLiteral("dcmqrscp.cfg"));
    WriteText(config, QStringLiteral("NetworkTCPPort = %1\nMaxPDUSize = 16384\nMaxAssociations = 4\n"
                                     "HostTable BEGIN\nHostTable END\nVendorTable BEGIN\nVendorTable END\n"
                                     "AETable BEGIN\n%2 %3 RW (10, 64mb) ANY\nAETable END\n")
                          .arg(port)
                          .arg(aeTitle, peer->dir.file(QStringLiteral("db"))));
    if (!peer->Start(QStringLiteral("dcmqrscp"), {QStringLiteral("-c"), config, QString::number(port)}, port))
        ADD_FAILURE() << "dcmqrscp did not start: " << peer->Output().toStdString();
    return peer;
}

std::unique_ptr<PeerProcess> StartOrthanc(const QString& aeTitle)
{
    auto peer = std::make_unique<PeerProcess>();
    const int port = FreeLoopbackPort();
    const QString config = peer->dir.file(QStringLiteral("orthanc.json"));
    WriteText(config, QStringLiteral("{\n"
                                     "  \"Name\": \"VLViewer test peer\",\n"
                                     "  \"StorageDirectory\": \"%1\",\n"
                                     "  \"IndexDirectory\": \"%1\",\n"
                                     "  \"DicomServerEnabled\": true,\n"
                                     "  \"DicomAet\": \"%2\",\n"
                                     "  \"DicomPort\": %3,\n"
                                     "  \"DicomCheckCalledAet\": true,\n"
                                     "  \"DicomAlwaysAllowEcho\": true,\n"
                                     "  \"HttpServerEnabled\": false,\n"
                                     "  \"RemoteAccessAllowed\": false,\n"
                                     "  \"Plugins\": []\n"
                                     "}\n")
                          .arg(peer->dir.file(QStringLiteral("storage")), aeTitle)
                          .arg(port));
    if (!peer->Start(QStringLiteral("Orthanc"), {config}, port))
        ADD_FAILURE() << "Orthanc did not start: " << peer->Output().toStdString();
    return peer;
}

std::unique_ptr<PeerProcess> StartRawPeer(const QString& mode, const QString& arg)
{
    auto peer = std::make_unique<PeerProcess>();
    QStringList args{vltest::SourceDir() + QStringLiteral("/tests/net/rawpeer.py"), mode};
    if (!arg.isEmpty()) args << arg;
    if (!peer->StartPrintingPort(QStringLiteral("/usr/bin/python3"), args))
        ADD_FAILURE() << "the raw peer did not start: " << peer->Output().toStdString();
    return peer;
}

EchoRun RunEcho(int port, const QString& calledAETitle, const QString& callingAETitle)
{
    EchoRun run;
    MCSocketCEchoSCU echo(callingAETitle, calledAETitle);
    run.connected = echo.Connect(QStringLiteral("127.0.0.1"), port);
    if (run.connected)
        run.echo = echo.Echo({QStringLiteral("1.2.840.10008.1.2"), QStringLiteral("1.2.840.10008.1.2.1"),
                              QStringLiteral("1.2.840.10008.1.2.2")});
    echo.Close();
    run.messageId = echo.m_nMessageId;
    run.log = echo.GetLogText();
    run.result = echo.GetResultText();
    run.state = echo.GetStateText();
    return run;
}

QString MissingInOrder(const QString& log, const QStringList& lines)
{
    qsizetype from = 0;
    for (const QString& line : lines) {
        const qsizetype at = log.indexOf(line, from);
        if (at < 0) return line;
        from = at + line.size();
    }
    return QString();
}

QStringList SuccessfulEchoLines(int port, const QString& called)
{
    const QString ae = QStringLiteral("AE Title \"%1\"").arg(called);
    return {QStringLiteral("C-ECHO SCU connection log\r\n") + QString(79, QLatin1Char('-')) + QStringLiteral("\r\n"),
            QStringLiteral("# Try to connect with peer 127.0.0.1 port %1...\r\n").arg(port),
            QStringLiteral("    - Connected\r\n\r\n"),
            QStringLiteral("# Try to send A-ASSOCIATE-RQ to %1...\r\n").arg(ae),
            QStringLiteral("    - A-ASSOCIATE-RQ was sent\r\n\r\n# Wait for A-ASSOCIATE-AC...\r\n"),
            QStringLiteral("    - A-ASSOCIATE-AC was received from %1\r\n\r\n").arg(ae),
            QStringLiteral("# Try to send C-ECHO-RQ to %1...\r\n").arg(ae),
            QStringLiteral("    - C-ECHO-RQ was sent\r\n\r\n Wait for C-ECHO-RSP...\r\n"),
            QStringLiteral("    - C-ECHO-RSP was received from %1\r\n").arg(ae),
            QStringLiteral("    - Message Contents:\r\n"),
            QStringLiteral("      0000\t 0100\t US\t 2\t 32816\r\n"),
            QStringLiteral("      0000\t 0900\t US\t 2\t 0\r\n"),
            QStringLiteral("# Try to send A-RELEASE-RQ to %1...\r\n").arg(ae),
            QStringLiteral("    - A-RELEASE-RQ was sent\r\n\r\n# Wait for A-RELEASE-AC...\r\n"),
            QStringLiteral("    - A-RELEASE-AC was received from %1\r\n\r\n").arg(ae),
            QStringLiteral("# Connection is closed\r\n")};
}

}  // namespace nettest

namespace nettest {

vltest::ToolResult RunToolPumping(const QString& program, const QStringList& args, int timeoutMs)
{
    vltest::ToolResult result;
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, args);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        result.err += "\n(timed out)";
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart
                          ? process.exitCode()
                          : -1;
    return result;
}

std::unique_ptr<PeerProcess> StartOrthancSending(const QString& aeTitle, int httpPort, const QString& modalityAETitle,
                                                 int modalityPort)
{
    auto peer = std::make_unique<PeerProcess>();
    const int port = FreeLoopbackPort();
    const QString config = peer->dir.file(QStringLiteral("orthanc.json"));
    WriteText(config, QStringLiteral("{\n"
                                     "  \"Name\": \"VLViewer test peer\",\n"
                                     "  \"StorageDirectory\": \"%1\",\n"
                                     "  \"IndexDirectory\": \"%1\",\n"
                                     "  \"DicomServerEnabled\": true,\n"
                                     "  \"DicomAet\": \"%2\",\n"
                                     "  \"DicomPort\": %3,\n"
                                     "  \"HttpServerEnabled\": true,\n"
                                     "  \"HttpPort\": %4,\n"
                                     "  \"RemoteAccessAllowed\": false,\n"
                                     "  \"AuthenticationEnabled\": false,\n"
                                     "  \"DicomModalities\": { \"vlviewer\": [ \"%5\", \"127.0.0.1\", %6 ] },\n"
                                     "  \"Plugins\": []\n"
                                     "}\n")
                          .arg(peer->dir.file(QStringLiteral("storage")), aeTitle)
                          .arg(port)
                          .arg(httpPort)
                          .arg(modalityAETitle)
                          .arg(modalityPort));
    if (!peer->Start(QStringLiteral("Orthanc"), {config}, httpPort))
        ADD_FAILURE() << "Orthanc did not start: " << peer->Output().toStdString();
    return peer;
}

}  // namespace nettest
