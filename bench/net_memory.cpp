// Resident memory for receiving a large Encapsulated PDF: storescu sends a 100 MB document (and a
// 1 GB one with --1gb or VL_BENCH_1GB=1) to our storage responder in this process, which files it
// into a vault and writes the series DICOMDIR as the program does, and to `storescp -od` in the same
// run. Printed: each one's peak resident memory and its rise while receiving, and the ratio of the
// rises. Goal: ours rises by less than 100 MB for the 1 GB document.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dicom/dicomfile.h"
#include "media/dicomdir.h"
#include "net/netcallbacks.h"
#include "net/receivedobject.h"
#include "net/socketlistener.h"
#include "net/socketscp.h"
#include "net/transfervault.h"
#include "peerport.h"
#include "support/peakmemory.h"
#include "support/testsupport.h"

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_net_memory");

int FreePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// storescu to port with the file, this thread's events running meanwhile; true when it succeeded.
bool Send(int port, const QString& calledAETitle, const QString& file)
{
    QProcess storescu;
    storescu.setStandardOutputFile(QProcess::nullDevice());
    storescu.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&storescu, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&storescu, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(1200000, &loop, &QEventLoop::quit);
    storescu.start(QStringLiteral("storescu"), {QStringLiteral("-aet"), QStringLiteral("STORESCU"), QStringLiteral("-aec"),
                                                calledAETitle, QStringLiteral("127.0.0.1"), QString::number(port), file});
    if (storescu.state() != QProcess::NotRunning)
        loop.exec();
    if (storescu.state() != QProcess::NotRunning) {
        storescu.kill();
        storescu.waitForFinished(5000);
        return false;
    }
    return storescu.exitStatus() == QProcess::NormalExit && storescu.exitCode() == 0;
}

MCTransferVault* g_vault = nullptr;
QStringList g_seriesFolders;

bool FileIntoVault(MCSocket*, uint16_t, CDicomFile* dataSet, const QString& uid, int, MCNetReceivedObject& received,
                   QString& error, MCNetTransfer& transfer)
{
    QString filedPath, logLines;
    if (!dataSet || !g_vault->FileObject(*dataSet, uid, received.Path(), filedPath, transfer, error, logLines))
        return false;
    received.Filed();
    g_seriesFolders.append(transfer.Get(MCNetTransfer::Folder));
    return true;
}

struct Figures {
    double before = -1;   // resident MB before the send
    double peak = -1;     // peak resident MB during it
};

// Our responder in this process: the vault files the object, and the series DICOMDIR is written
// when the connection ends, as the program does.
Figures Ours(const QString& file)
{
    const QString vaultRoot = kRoot + QStringLiteral("/vault");
    QDir(vaultRoot).removeRecursively();
    MCTransferVault vault(vaultRoot);
    g_vault = &vault;
    g_seriesFolders.clear();
    MCSocketListener listener;
    MCResponderSettings settings;
    settings.m_strBindAddress = QStringLiteral("127.0.0.1");
    settings.m_strIncomingFolder = vault.IncomingFolder();
    settings.m_bAcceptKnownNodesOnly = false;
    listener.SetSettings(settings);
    NetStoreCallback = FileIntoVault;
    NetClosedCallback = [](MCSocket* s) {
        if (!dynamic_cast<MCSocketSCP*>(s))
            return;
        for (const QString& folder : g_seriesFolders) {
            CDicomDir dir;
            dir.ScanFolder(folder, false, QString(), false);
            if (!dir.m_patients.empty())
                dir.Save();
        }
    };
    Figures f;
    const int port = FreePort();
    if (!listener.Listen(port, QStringLiteral("VLVIEWER")))
        return f;
    const qint64 self = QCoreApplication::applicationPid();
    ResetPeak(self);
    f.before = StatusMb(self, "VmRSS");
    const bool sent = Send(port, QStringLiteral("VLVIEWER"), file);
    const QDeadlineTimer deadline(60000);
    while (!listener.m_connections.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    const bool listed = !g_seriesFolders.isEmpty() && QFileInfo::exists(g_seriesFolders.first() + QStringLiteral("DICOMDIR"));
    if (sent && listed)
        f.peak = StatusMb(self, "VmHWM");
    ResetNetCallbacks();
    g_vault = nullptr;
    QDir(vaultRoot).removeRecursively();
    return f;
}

Figures Storescp(const QString& file)
{
    Figures f;
    const QString out = kRoot + QStringLiteral("/peer");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const int port = FreePort();
    QProcess storescp;
    storescp.setStandardOutputFile(QProcess::nullDevice());
    storescp.setStandardErrorFile(QProcess::nullDevice());
    storescp.start(QStringLiteral("storescp"),
                   {QStringLiteral("-aet"), QStringLiteral("STORESCP"), QStringLiteral("-od"), out, QString::number(port)});
    if (WaitForPeerPort(storescp, port)) {
        QThread::msleep(200);   // the probe's association attempt has ended
        ResetPeak(storescp.processId());
        f.before = StatusMb(storescp.processId(), "VmRSS");
        if (Send(port, QStringLiteral("STORESCP"), file) && QDir(out).entryList(QDir::Files).size() == 1)
            f.peak = StatusMb(storescp.processId(), "VmHWM");
    }
    storescp.terminate();
    if (!storescp.waitForFinished(5000))
        storescp.kill();
    storescp.waitForFinished(5000);
    QDir(out).removeRecursively();
    return f;
}

// The document of megabytes MB, made once; empty when it could not be made.
QString Document(int megabytes)
{
    const QString path = kRoot + QStringLiteral("/document-%1.dcm").arg(megabytes);
    if (QFileInfo(path).size() > qint64(megabytes) << 20)
        return path;
    QDir().mkpath(kRoot);
    const vltest::ToolResult made =
        vltest::RunTool(QStringLiteral("/usr/bin/python3"),
                        {vltest::SourceDir() + QStringLiteral("/tests/net/encapdoc.py"), QStringLiteral("make"), path,
                         QString::number(megabytes), QStringLiteral("1.2.826.0.1.3680043.8.498.74.9.%1").arg(megabytes)},
                        1200000);
    return made.exitCode == 0 ? path : QString();
}

bool Measure(int megabytes)
{
    const QString file = Document(megabytes);
    if (file.isEmpty()) {
        std::fprintf(stderr, "the %d MB document could not be made\n", megabytes);
        return false;
    }
    const Figures peer = Storescp(file);
    const Figures ours = Ours(file);
    if (ours.peak < 0 || peer.peak < 0) {
        std::fprintf(stderr, "the %d MB document was not received (ours %s, storescp %s)\n", megabytes,
                     ours.peak < 0 ? "failed" : "ok", peer.peak < 0 ? "failed" : "ok");
        return false;
    }
    const double oursRise = ours.peak - ours.before, peerRise = peer.peak - peer.before;
    std::printf("%d MB encapsulated document: ours peak %.1f MB (rise %.1f MB), storescp -od peak %.1f MB "
                "(rise %.1f MB); peak ratio %.2f, rise ratio %.2f (goal: our rise < 100 MB)\n",
                megabytes, ours.peak, oursRise, peer.peak, peerRise, ours.peak / peer.peak,
                peerRise > 0 ? oursRise / peerRise : -1.0);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool big = std::getenv("VL_BENCH_1GB") && std::strcmp(std::getenv("VL_BENCH_1GB"), "1") == 0;
    for (int i = 1; i < argc; ++i)
        big = big || std::strcmp(argv[i], "--1gb") == 0;
    for (const char* tool : {"storescu", "storescp"})
        if (!vltest::HaveTool(QString::fromLatin1(tool))) {
            std::fprintf(stderr, "%s is not installed\n", tool);
            return 1;
        }
    bool ok = Measure(100);
    if (big)
        ok = Measure(1024) && ok;
    else
        std::printf("1 GB document: run with --1gb or VL_BENCH_1GB=1\n");
    return ok ? 0 : 1;
}
