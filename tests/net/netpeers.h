#pragma once
// Peers of the network tests, all on 127.0.0.1 at ports chosen at run time: dcmtk's storescp and
// dcmqrscp, an Orthanc with a config and storage of its own, and the raw-socket Python peer.
// Each is stopped when its object dies.
#include "support/testsupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace nettest {

// A port nothing listens on at the moment of asking.
int FreeLoopbackPort();

class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts program; true once a connection to port on 127.0.0.1 is taken (within 30 s).
    bool Start(const QString& program, const QStringList& args, int port);
    // Starts a program that prints the port it listens on as its first line; its one connection
    // is left for the test.
    bool StartPrintingPort(const QString& program, const QStringList& args);
    // The program's output so far, for a failure message.
    QString Output();
    int port = 0;
    vltest::ScratchDir dir;

private:
    QProcess m_process;
    QByteArray m_output;
};

std::unique_ptr<PeerProcess> StartStorescp(const QString& aeTitle);
// dcmqrscp answering as aeTitle only (a config of our own).
std::unique_ptr<PeerProcess> StartDcmqrscp(const QString& aeTitle);
// Orthanc as aeTitle, checking the called AE title.
std::unique_ptr<PeerProcess> StartOrthanc(const QString& aeTitle);
// The Python peer in one of its modes (see rawpeer.py); port is what it printed.
std::unique_ptr<PeerProcess> StartRawPeer(const QString& mode, const QString& arg = QString());

// One verification as the program's callers run it: construct, Connect, Echo with the three
// transfer syntaxes, Close.
struct EchoRun {
    bool connected = false;
    bool echo = false;
    uint16_t messageId = 0;
    QString log;
    QString result;
    QString state;
};
EchoRun RunEcho(int port, const QString& calledAETitle, const QString& callingAETitle = QStringLiteral("VLVIEWER"));

// The first expected line that is missing, looking for each after the one before; empty when all
// are there in order.
QString MissingInOrder(const QString& log, const QStringList& lines);
// The lines a successful echo logs, in order.
QStringList SuccessfulEchoLines(int port, const QString& calledAETitle);

}  // namespace nettest

namespace nettest {

// Runs a program (no shell) while this thread's event loop keeps running, so that a responder of
// ours on this thread answers it; exitCode -1 when it could not start or ran past timeoutMs.
vltest::ToolResult RunToolPumping(const QString& program, const QStringList& args, int timeoutMs = 30000);
// Orthanc as aeTitle with its REST API on httpPort and one modality "vlviewer" naming
// modalityAETitle on 127.0.0.1 at modalityPort.
std::unique_ptr<PeerProcess> StartOrthancSending(const QString& aeTitle, int httpPort, const QString& modalityAETitle,
                                                 int modalityPort);

}  // namespace nettest
