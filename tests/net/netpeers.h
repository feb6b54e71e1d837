#pragma once
// Peers of the network tests, all on 127.0.0.1 at ports chosen at run time: dcmtk's storescp and
// dcmqrscp, an Orthanc with a config and storage of its own, and the raw-socket Python peer.
// Each is stopped when its object dies.
#include "support/testsupport.h"

#include <QProcess>
#include <QString>
#include <QList>
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>

namespace nettest {

// A port nothing listens on, on any address, at the moment of asking, claimed for this process.
int FreeLoopbackPort();
// True when the process listens on each of the ports (a listening socket of its own, on any address).
bool ListensOn(qint64 pid, const QList<int>& ports);
// True when a peer's output says it could not listen because its port was taken.
bool PortTakenIn(const QByteArray& output);

class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts program with the arguments argsFor makes for portCount free ports (it may write the
    // program's config); true once the program listens on every one of them and takes a
    // connection (within 30 s). A program that exits because a port was taken in the meantime is
    // started again on other ports; Failure() tells what happened otherwise.
    using ArgsForPorts = std::function<QStringList(const QList<int>& ports)>;
    bool Start(const QString& program, const ArgsForPorts& argsFor, int portCount = 1);
    // Starts a program that prints the port it listens on as its first line; its one connection
    // is left for the test.
    bool StartPrintingPort(const QString& program, const QStringList& args);
    // The running program's output so far.
    QString Output();
    // Why Start failed: the program, its ports, how it ended and its output (of every attempt).
    QString Failure() const { return m_failure; }
    int port = 0;        // the first of ports
    QList<int> ports;
    vltest::ScratchDir dir;

private:
    enum class Wait { Listening, Exited, TimedOut };
    Wait WaitListening();
    QProcess m_process;
    QByteArray m_output;
    QString m_failure;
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

// Query/retrieve archives: a node filled with six small Secondary Capture objects of two studies,
// made by pydicom. Study "2.25.771" (DOE^JANE) holds series "2.25.7711" (1 object) and
// "2.25.7712" (2); study "2.25.772" (ROE^RICHARD) holds series "2.25.7721" (3).
struct QrSeries {
    const char* studyUid;
    const char* seriesUid;
    int objects;
};
extern const QrSeries kQrSeries[3];
// Writes the six objects into folder; their paths (empty, with a test failure, when it failed).
QStringList MakeQrObjects(const QString& folder);

// A node a C-MOVE may send to.
struct MoveDestination {
    QString aeTitle;
    int port = 0;
};
// dcmqrscp as aeTitle with options (e.g. -XF -XM) and a HostTable naming the destinations.
std::unique_ptr<PeerProcess> StartDcmqrscpArchive(const QString& aeTitle, const QList<MoveDestination>& destinations,
                                                  const QStringList& options);
// storescu of the files to the node (its archive fills); true when every object was stored.
bool StoreWithStorescu(int port, const QString& calledAETitle, const QStringList& files);
// Orthanc as aeTitle with its REST API on 127.0.0.1:httpPort and the destinations (and the
// calling title VLVIEWER) as DicomModalities.
std::unique_ptr<PeerProcess> StartOrthancArchive(const QString& aeTitle, const QList<MoveDestination>& destinations,
                                                 int& httpPort);
// POSTs every file to Orthanc's /instances; true when each was taken.
bool UploadToOrthanc(int httpPort, const QStringList& files);

// findscu's answers (Study Root) to the keys ("gggg,eeee" or "gggg,eeee=value"), each answer's
// elements as tag "ggggeeee" (upper case) -> value text without padding; error gets findscu's or
// the reader's complaints.
QList<QMap<QString, QString>> RunFindscu(int port, const QString& calledAETitle, const QStringList& keys,
                                         QString& error);

// A query/retrieve node in this process, written from the upper-layer byte layouts, that answers
// as the test scripts it: it accepts the association (implicit VR little endian, context 1),
// hands each whole request (command and identifier) to onRequest with its Message ID, answers
// A-RELEASE-RQ. Its notifications run in the test thread's event loop.
class ScriptedPeer {
public:
    ScriptedPeer();
    ~ScriptedPeer();
    int port() const;
    // Sends bytes now, or after ms milliseconds of the test's event loop.
    void Send(const QByteArray& bytes, int ms = 0);
    std::function<void(uint16_t messageId)> onRequest;

private:
    void Read();
    struct State;
    std::unique_ptr<State> m;
};
// A C-MOVE-RSP command PDU; a negative count leaves its element out. A data set, when given,
// is announced and follows in a data PDU.
QByteArray MoveRspPdu(uint16_t messageId, uint16_t status, int remaining, int completed, int failed,
                      const QByteArray& dataSet = {});
// A C-FIND-RSP: its command PDU and, when identifier is not empty, a data PDU carrying it.
QByteArray FindRspPdus(uint16_t messageId, uint16_t status, const QByteArray& identifier = {});
// One implicit VR little endian element (a value of odd length padded with pad).
QByteArray ImplicitElement(uint16_t group, uint16_t element, QByteArray value, char pad = ' ');

}  // namespace nettest

namespace nettest {

// Runs a program (no shell) while this thread's event loop keeps running, so that a responder of
// ours on this thread answers it; exitCode -1 when it could not start or ran past timeoutMs.
vltest::ToolResult RunToolPumping(const QString& program, const QStringList& args, int timeoutMs = 30000);
// Orthanc as aeTitle with its REST API on 127.0.0.1:httpPort and one modality "vlviewer" naming
// modalityAETitle on 127.0.0.1 at modalityPort.
std::unique_ptr<PeerProcess> StartOrthancSending(const QString& aeTitle, int& httpPort, const QString& modalityAETitle,
                                                 int modalityPort);

// For the object's life the network clock runs msPerReading on every reading, so that a wait's
// limit of seconds passes after a few dozen turns of its loop.
class FastNetClock {
public:
    explicit FastNetClock(int msPerReading);
    ~FastNetClock();
    FastNetClock(const FastNetClock&) = delete;
    FastNetClock& operator=(const FastNetClock&) = delete;

private:
    int64_t (*m_previous)() = nullptr;
};

// A network clock running `factor` times as fast as the steady one: unlike FastNetClock, how
// often a wait reads it does not matter, so a test can hold real gaps against its limits.
class ScaledNetClock {
public:
    explicit ScaledNetClock(int factor);
    ~ScaledNetClock();
    ScaledNetClock(const ScaledNetClock&) = delete;
    ScaledNetClock& operator=(const ScaledNetClock&) = delete;

private:
    int64_t (*m_previous)() = nullptr;
};

// Sends one object to a storage responder as a C-MOVE's sub-operation does, written from the
// upper-layer byte layouts: associates as callingAETitle (implicit VR little endian), sends a
// C-STORE-RQ carrying the Move Originator (0000,1030)/(0000,1031) and the data set, and once its
// response came calls onStored, releases 300 ms later and closes. Runs in the test thread's event loop.
class ScriptedStore {
public:
    ScriptedStore(int port, const QString& calledAETitle, const QString& callingAETitle, const QByteArray& sopClassUid,
                  const QByteArray& sopInstanceUid, const QByteArray& dataSet, const QByteArray& moveOriginator,
                  uint16_t moveOriginatorId);
    ~ScriptedStore();
    bool closed() const;
    std::function<void()> onStored;

private:
    void Read();
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace nettest

