/*
 * Gives the network tests something to talk to: DICOM programs run as child processes, and sockets
 * inside the test process that speak just enough of the DICOM upper layer protocol. The server
 * programs are started on claimed ports and polled until the child itself listens there; the raw
 * peer instead prints the port it chose. The scripted socket peers build their bytes with a few
 * PDU helpers and react to Qt signals, so they make progress only while the test runs an event
 * loop. The clock classes swap the net code's tick function while they exist and put the previous
 * one back when destroyed.
 */
#include "net/netpeers.h"

#include "net/netcallbacks.h"
#include "net/socket.h"
#include "net/socketcechoscu.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sockets' notifications need the event dispatcher of a Qt application.
class NetTestApplication : public testing::Environment {
public:
    // Qt allows one application object per process. If one already exists, m_app stays empty and
    // TearDown has nothing to destroy.
    void SetUp() override
    {
        if (QCoreApplication::instance()) return;
        m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    // QCoreApplication keeps references to argc and argv, so they live in members declared before
    // m_app and are destroyed after it. The name is 8 characters plus its terminator, hence 9, and
    // argv ends with a null pointer as main's does.
    int m_argc = 1;
    char m_name[9] = "test_net";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

// The variable exists so that the registration runs during static initialisation, before the tests
// start. googletest takes ownership of the environment and deletes it.
[[maybe_unused]] testing::Environment* const g_netApplication =
    testing::AddGlobalTestEnvironment(new NetTestApplication);

bool WriteText(const QString& path, const QString& text)
{
    return vltest::WriteFileBytes(path, text.toUtf8());
}

}  // namespace

namespace nettest {

// The tests run as many processes at once, each taking ports for its peers, and the peers bind
// them a moment later. A port is drawn below the kernel's range of ephemeral ports, which no bind
// to port 0 and no outgoing connection of any process is given, and claimed by a lock on a file
// named by it before it is tried, held until this process ends: no other test process (nor this
// one) tries it again, and between the claim and the peer's bind only a bind naming it can take
// it. It is tried on every address, as the peers listen on every address.
int FreeLoopbackPort()
{
    // The directory name carries the user id, so users sharing a temp directory do not meet each
    // other's 0700 directory. An mkdir that fails because the directory is already there is the
    // ordinary case after the first run.
    static const QByteArray claims = QFile::encodeName(QDir::tempPath()) + "/vltest-ports-" + QByteArray::number(getuid());
    static const int ephemeralLow = [] {
        QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        const int low = range.open(QIODevice::ReadOnly) ? range.readAll().simplified().split(' ').value(0).toInt() : 0;
        return low > 0 ? low : 32768;
    }();
    constexpr int kLowest = 16384;
    ::mkdir(claims.constData(), 0700);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Where the ephemeral range leaves too little room below it, the kernel's choice is tried.
        int port = ephemeralLow - kLowest >= 1024 ? QRandomGenerator::global()->bounded(kLowest, ephemeralLow) : 0;
        // With a low end of 32768 the room is 16384 ports and one from 16384 to 32767 is drawn.
        // With a low end of 17000 it is only 616, so port stays 0 and the kernel picks. The
        // temporary server closes at the end of this block, leaving the port free for the bind
        // below.
        if (port == 0) {
            QTcpServer server;
            if (!server.listen(QHostAddress::Any, 0)) return 0;
            port = server.serverPort();
        }
        const QByteArray claim = claims + '/' + QByteArray::number(port);
        // O_CLOEXEC keeps the descriptor out of the peers started later; a child that inherited it
        // would hold the claim beyond this process's end.
        const int fd = ::open(claim.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // flock belongs to the open file description, so a second open of the same file conflicts
        // even within this process. That is why a port handed out once is not handed out here
        // again. LOCK_NB makes a claimed port cost one attempt instead of a wait. If the file
        // cannot be opened, the port is still tried, without a claim.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // The trial bind finds programs that take no part in the claims. The server is destroyed
        // on return, which frees the port for the peer while the lock remains.
        QTcpServer server;
        if (server.listen(QHostAddress::Any, static_cast<quint16>(port))) return port;  // the descriptor stays open, holding the claim
        if (fd >= 0) ::close(fd);
    }
    // Zero means that no port was found; PeerProcess::Start checks for it.
    return 0;
}

// True when the process pid itself owns a listening socket on every one of the ports. An empty
// list gives false, so a caller that has no ports yet is not told that the peer is ready.
bool ListensOn(qint64 pid, const QList<int>& ports)
{
    // The process's sockets by inode, then the kernel's listening sockets of those inodes.
    QSet<QByteArray> inodes;
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    // The entries are symbolic links, and those of sockets have targets such as "socket:[12345]"
    // that do not exist as files. QDir lists such broken links only with the System filter.
    for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        // readlink writes no terminator, so the text is cut by the returned length; a failure
        // gives an empty link. A longer path is truncated to 64 bytes, which does no harm since
        // only the socket form is of interest.
        const ssize_t n = ::readlink(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(), target, sizeof target);
        const QByteArray link(target, n > 0 ? n : 0);
        // For "socket:[12345]", 14 characters long, this takes 5 characters from position 8, which
        // is the inode "12345".
        if (link.startsWith("socket:[")) inodes.insert(link.mid(8, link.size() - 9));
    }
    QSet<int> listening;
    // Both tables are read because a socket listening on IPv6 and IPv4 together appears in tcp6
    // alone.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) continue;
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        for (const QByteArray& line : file.readAll().split('\n')) {
            // simplified() removes the leading blanks and collapses the column padding, so the
            // indexes are fixed: 1 is the local address, 3 the state, 9 the inode. State 0A is
            // LISTEN. The heading line drops out because its field 3 is "st".
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 10 || fields[3] != "0A" || !inodes.contains(fields[9])) continue;
            // The port is the hexadecimal part after the last colon: "0100007F:1F90" gives 1F90,
            // which is 8080. The same cut works for the longer IPv6 addresses.
            listening.insert(fields[1].mid(fields[1].lastIndexOf(':') + 1).toInt(nullptr, 16));
        }
    }
    for (int port : ports)
        if (!listening.contains(port)) return false;
    return !ports.isEmpty();
}

bool PortTakenIn(const QByteArray& output)
{
    // dcmtk's tools and Orthanc say so in these words.
    return output.contains("already in use");
}

// The child is asked to end first and killed only after five seconds. Waiting after either step
// means it is normally gone before the members it uses are destroyed.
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

// Starts the program on portCount fresh ports and returns true once WaitListening sees it
// listening on all of them. argsFor is called again in each attempt with that attempt's ports, so
// a configuration file that names a port has to be written inside it. m_failure gathers one entry
// per failed attempt, so the final message shows the whole course.
bool PeerProcess::Start(const QString& program, const ArgsForPorts& argsFor, int portCount)
{
    // A port is taken between its claim and the program's bind only by a bind naming it (another
    // program's fixed port): a few fresh starts are enough.
    constexpr int kAttempts = 5;
    m_failure.clear();
    // Tools may report a taken port on standard error. Merging the channels lets Output, and
    // through it PortTakenIn, see that text.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(dir.path());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        ports.clear();
        QStringList shown;
        for (int i = 0; i < portCount; ++i) {
            ports << FreeLoopbackPort();
            shown << QString::number(ports.last());
        }
        // The first port doubles as the peer's main port. value(0) gives 0 instead of failing when
        // no ports were asked for.
        port = ports.value(0);
        const QString what = QStringLiteral("%1 on port %2").arg(program, shown.join(QLatin1String(", ")));
        if (ports.contains(0)) {
            m_failure += QStringLiteral("%1: no free port was found\n").arg(program);
            return false;
        }
        // Text left from the previous attempt would make PortTakenIn report a taken port again,
        // whatever this attempt died of.
        m_output.clear();
        m_process.start(program, argsFor(ports));
        if (!m_process.waitForStarted(10000)) {
            m_failure += QStringLiteral("%1 could not be started: %2\n").arg(what, m_process.errorString());
            return false;
        }
        const Wait wait = WaitListening();
        if (wait == Wait::Listening) return true;
        // Output moves the process's pending text into m_output, so it has to run before
        // PortTakenIn looks at m_output below.
        const QString output = Output();
        // The program is still running here; the destructor ends it.
        if (wait == Wait::TimedOut) {
            m_failure += QStringLiteral("%1 was running but did not listen within 30 s; its output:\n%2\n").arg(what, output);
            return false;
        }
        const QString end = m_process.exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("crashed")
                                : QStringLiteral("exited with code %1").arg(m_process.exitCode());
        m_failure += QStringLiteral("%1 %2 before it listened; its output:\n%3\n").arg(what, end, output);
        // A taken port is the one failure that other ports can cure. A bad argument or a missing
        // file would fail the same way each time, so it ends the attempts.
        if (!PortTakenIn(m_output)) return false;
    }
    m_failure += QStringLiteral("every port %1 was given was taken\n").arg(program);
    return false;
}

// Polls until the child listens, ends, or 30 seconds have passed. The deadline is looked at last,
// so at least one full check is made, and a child that has ended is reported as Exited even when
// time is up as well.
PeerProcess::Wait PeerProcess::WaitListening()
{
    const QDeadlineTimer deadline(30000);
    for (;;) {
        // Its own listening socket on every port, so that a connection reaches this program and
        // not another that took a port meanwhile.
        bool ready = ListensOn(m_process.processId(), ports);
        for (int i = 0; ready && i < ports.size(); ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(ports[i]));
            ready = probe.waitForConnected(2000);
            probe.abort();
        }
        if (ready) return Wait::Listening;
        // The state and output are brought up to date only by a wait (no event loop runs here).
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(100)) return Wait::Exited;
        if (deadline.hasExpired()) return Wait::TimedOut;
    }
}

// For a program that chooses its own port and prints it as its first line. No port is claimed and
// there is no second attempt. The channels are not merged here, so a warning on standard error
// cannot be taken for the port line.
bool PeerProcess::StartPrintingPort(const QString& program, const QStringList& args)
{
    m_process.setWorkingDirectory(dir.path());
    m_process.start(program, args);
    if (!m_process.waitForStarted(10000)) return false;
    const QDeadlineTimer deadline(10000);
    // Waits in steps of 200 ms, so an exit or the deadline is noticed soon even when nothing is
    // printed.
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(200);
    // A complete line may have arrived just as the process ended or the time ran out, so the line
    // decides and not the reason the loop stopped.
    if (!m_process.canReadLine()) return false;
    // Text that is not a number becomes 0 and is reported as a failure.
    port = m_process.readLine().trimmed().toInt();
    return port > 0;
}

// Reading drains the process's buffer, so the text is appended to m_output. Repeated calls
// therefore return everything gathered so far and not only what is new.
QString PeerProcess::Output()
{
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

// Received files go to the peer's own directory. If the start fails, the test is marked as failed
// but the peer is still returned, so the caller gets no null pointer; the other Start functions
// here do the same.
std::unique_ptr<PeerProcess> StartStorescp(const QString& aeTitle)
{
    auto peer = std::make_unique<PeerProcess>();
    const QString out = peer->dir.path();
    if (!peer->Start(QStringLiteral("storescp"), [&](const QList<int>& ports) {
            return QStringList{QStringLiteral("-aet"), aeTitle, QStringLiteral("-od"), out, QString::number(ports[0])};
        }))
        ADD_FAILURE() << "storescp did not start: " << peer->Failure().toStdString();
    return peer;
}

// The database directory is made before the start, because the AE table names it as the storage
// area. The host table is empty, so this peer knows no destination for a C-MOVE;
// StartDcmqrscpArchive fills it.
std::unique_ptr<PeerProcess> StartDcmqrscp(const QString& aeTitle)
{
    auto peer = std::make_unique<PeerProcess>();
    QDir(peer->dir.path()).mkpath(QStringLiteral("db"));
    const QString config = peer->dir.file(QStringLiteral("dcmqrscp.cfg"));
    const QString db = peer->dir.file(QStringLiteral("db"));
    if (!peer->Start(QStringLiteral("dcmqrscp"), [&](const QList<int>& ports) {
            // Written in each attempt because the port changes. The title and the path go in with
            // one two-string arg() call, which replaces both places in a single pass, so a percent
            // sign followed by a digit in one of them is not taken for a place marker.
            WriteText(config, QStringLiteral("NetworkTCPPort = %1\nMaxPDUSize = 16384\nMaxAssociations = 4\n"
                                             "HostTable BEGIN\nHostTable END\nVendorTable BEGIN\nVendorTable END\n"
                                             "AETable BEGIN\n%2 %3 RW (10, 64mb) ANY\nAETable END\n")
                                  .arg(ports[0])
                                  .arg(aeTitle, db));
            return QStringList{QStringLiteral("-c"), config, QString::number(ports[0])};
        }))
        ADD_FAILURE() << "dcmqrscp did not start: " << peer->Failure().toStdString();
    return peer;
}

// Index and storage share one folder inside the peer's directory, so runs do not see each other's
// data. The called title is checked, so an association addressed to another title is refused,
// while an echo is allowed from callers that are not listed as modalities. HTTP is off, so one
// port is enough.
std::unique_ptr<PeerProcess> StartOrthanc(const QString& aeTitle)
{
    auto peer = std::make_unique<PeerProcess>();
    const QString config = peer->dir.file(QStringLiteral("orthanc.json"));
    const QString storage = peer->dir.file(QStringLiteral("storage"));
    if (!peer->Start(QStringLiteral("Orthanc"), [&](const QList<int>& ports) {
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
                                  .arg(storage, aeTitle)
                                  .arg(ports[0]));
            return QStringList{config};
        }))
        ADD_FAILURE() << "Orthanc did not start: " << peer->Failure().toStdString();
    return peer;
}

std::unique_ptr<PeerProcess> StartRawPeer(const QString& mode, const QString& arg)
{
    auto peer = std::make_unique<PeerProcess>();
    QStringList args{vltest::SourceDir() + QStringLiteral("/tests/net/rawpeer.py"), mode};
    // An empty arg is left out altogether, so the script sees a missing argument and not an empty
    // one.
    if (!arg.isEmpty()) args << arg;
    if (!peer->StartPrintingPort(QStringLiteral("/usr/bin/python3"), args))
        ADD_FAILURE() << "the raw peer did not start: " << peer->Output().toStdString();
    return peer;
}

// Runs one C-ECHO from connect to close and copies what the object holds into an EchoRun. Close is
// called after a failed connect too, and the texts are read after it, so they include whatever
// closing adds. If the connect fails, run.echo keeps its default.
EchoRun RunEcho(int port, const QString& calledAETitle, const QString& callingAETitle)
{
    EchoRun run;
    MCSocketCEchoSCU echo(callingAETitle, calledAETitle);
    run.connected = echo.Connect(QStringLiteral("127.0.0.1"), port);
    // The three transfer syntaxes offered are Implicit VR Little Endian, Explicit VR Little Endian
    // and Explicit VR Big Endian.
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

// Returns the first of lines that the log lacks after the place where the previous one ended, or a
// null string when all are there in order. Other text may stand between them. In the log "a b a",
// the lines "b", "a" are found, but "b", "b" returns the second "b", since the search goes on
// behind the first match.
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
    // The entries hold line ends and neighbouring lines, so a match also checks the exact layout
    // around them. In the message contents, 32816 is 0x8030, the command field of a C-ECHO-RSP,
    // and the 0 in element 0900 is the status for success.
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

// Study UID, series UID and number of objects. They must agree with the studies table in the
// script of MakeQrObjects: study '1' with series '2' gives 2.25.771 and 2.25.7712 with 2 objects.
const QrSeries kQrSeries[3] = {{"2.25.771", "2.25.7711", 1}, {"2.25.771", "2.25.7712", 2}, {"2.25.772", "2.25.7721", 3}};

// Writes the archive's objects with pydicom and returns their paths in the order made: by study,
// series and instance. Each UID is the parent's with digits appended, so object 1 of series 2 in
// study 1 is 2.25.77121 in the file S1_2_1.dcm. The pixels of an object all hold its instance
// number.
QStringList MakeQrObjects(const QString& folder)
{
    static const char* const kScript = R"(
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
out = sys.argv[1]
studies = [('1', 'DOE^JANE', 'PID1', 'F', '20240102', '101500', 'ACC1', 'Chest', [('1', 'CT', 'Axial', 1), ('2', 'CT', 'Coronal', 2)]),
           ('2', 'ROE^RICHARD', 'PID2', 'M', '20240305', '083000', 'ACC2', 'Head', [('1', 'MR', 'T1', 3)])]
for s, name, pid, sex, date, time, acc, desc, series in studies:
    for n, modality, sdesc, count in series:
        for i in range(1, count + 1):
            ds = Dataset()
            ds.file_meta = FileMetaDataset()
            ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
            ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
            ds.SOPInstanceUID = '2.25.77%s%s%d' % (s, n, i)
            ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID
            ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
            ds.SpecificCharacterSet = 'ISO_IR 100'
            ds.PatientName = name; ds.PatientID = pid; ds.PatientBirthDate = '19700101'; ds.PatientSex = sex
            ds.StudyInstanceUID = '2.25.77' + s; ds.StudyDate = date; ds.StudyTime = time
            ds.AccessionNumber = acc; ds.StudyID = 'S' + s; ds.StudyDescription = desc; ds.ReferringPhysicianName = ''
            ds.SeriesInstanceUID = '2.25.77' + s + n; ds.SeriesNumber = n; ds.Modality = modality
            ds.SeriesDescription = sdesc; ds.SeriesDate = date; ds.SeriesTime = time
            ds.InstanceNumber = i; ds.ConversionType = 'WSD'
            ds.Rows = 4; ds.Columns = 4; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
            ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
            ds.PixelData = np.full((4, 4), i, dtype=np.uint8).tobytes()
            ds.is_little_endian = True; ds.is_implicit_VR = False
            path = os.path.join(out, 'S%s_%s_%d.dcm' % (s, n, i))
            ds.save_as(path, write_like_original=False)
            print(path)
)";
    const vltest::ToolResult r = vltest::RunPython(QString::fromLatin1(kScript), {folder});
    const QStringList files = QString::fromLocal8Bit(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The script prints one path per object, and the series hold 1 + 2 + 3 = 6. A change to the
    // studies table has to change this number and kQrSeries too.
    if (r.exitCode != 0 || files.size() != 6) {
        ADD_FAILURE() << "the archive's objects were not made: " << r.err.toStdString();
        return {};
    }
    return files;
}

// Like StartDcmqrscp, but able to serve a C-MOVE: dcmqrscp looks up the address of a move
// destination in its host table. The destinations' ports go into the configuration, so the
// receivers must have theirs before this is called.
std::unique_ptr<PeerProcess> StartDcmqrscpArchive(const QString& aeTitle, const QList<MoveDestination>& destinations,
                                                  const QStringList& options)
{
    auto peer = std::make_unique<PeerProcess>();
    QDir(peer->dir.path()).mkpath(QStringLiteral("db"));
    QString hosts;
    for (int i = 0; i < destinations.size(); ++i)
        hosts += QStringLiteral("dest%1 = (%2, 127.0.0.1, %3)\n").arg(i).arg(destinations[i].aeTitle).arg(destinations[i].port);
    const QString config = peer->dir.file(QStringLiteral("dcmqrscp.cfg"));
    const QString db = peer->dir.file(QStringLiteral("db"));
    if (!peer->Start(QStringLiteral("dcmqrscp"), [&](const QList<int>& ports) {
            WriteText(config, QStringLiteral("NetworkTCPPort = %1\nMaxPDUSize = 16384\nMaxAssociations = 8\n"
                                             "HostTable BEGIN\n%2HostTable END\nVendorTable BEGIN\nVendorTable END\n"
                                             "AETable BEGIN\n%3 %4 RW (20, 64mb) ANY\nAETable END\n")
                                  .arg(ports[0])
                                  .arg(hosts, aeTitle, db));
            return options + QStringList{QStringLiteral("-c"), config, QString::number(ports[0])};
        }))
        ADD_FAILURE() << "dcmqrscp did not start: " << peer->Failure().toStdString();
    return peer;
}

// Sends the files with one storescu call, limited to 60 seconds. A non-zero exit code fails the
// test and is also returned, so a caller can stop early.
bool StoreWithStorescu(int port, const QString& calledAETitle, const QStringList& files)
{
    const vltest::ToolResult r = vltest::RunTool(
        QStringLiteral("storescu"),
        QStringList{QStringLiteral("-aec"), calledAETitle, QStringLiteral("127.0.0.1"), QString::number(port)} + files,
        60000);
    if (r.exitCode != 0) ADD_FAILURE() << "storescu: " << r.err.toStdString() << r.out.toStdString();
    return r.exitCode == 0;
}

// Needs two ports: the first for DICOM, the second for HTTP, through which UploadToOrthanc fills
// the archive. httpPort is set from the last attempt's ports, since an earlier attempt may have
// used others.
std::unique_ptr<PeerProcess> StartOrthancArchive(const QString& aeTitle, const QList<MoveDestination>& destinations,
                                                 int& httpPort)
{
    auto peer = std::make_unique<PeerProcess>();
    // The fixed first entry lets each destination begin with a comma, so the JSON stays valid with
    // no destinations as well. Orthanc finds the address of a C-MOVE destination among these
    // modalities.
    QString modalities = QStringLiteral("    \"viewer\": [\"VLVIEWER\", \"127.0.0.1\", 104]");
    for (int i = 0; i < destinations.size(); ++i)
        modalities += QStringLiteral(",\n    \"dest%1\": [\"%2\", \"127.0.0.1\", %3]")
                          .arg(i)
                          .arg(destinations[i].aeTitle)
                          .arg(destinations[i].port);
    const QString config = peer->dir.file(QStringLiteral("orthanc.json"));
    if (!peer->Start(QStringLiteral("Orthanc"), [&](const QList<int>& ports) {
            // Find and move are allowed for callers that are not listed. Authentication is off so
            // the upload needs no password, and with remote access refused HTTP answers the local
            // machine alone. The modalities are put in last, so their text is not searched for
            // place markers.
            WriteText(config, QStringLiteral("{\n"
                                             "  \"Name\": \"VLViewer test archive\",\n"
                                             "  \"StorageDirectory\": \"%1\",\n"
                                             "  \"IndexDirectory\": \"%1\",\n"
                                             "  \"DicomServerEnabled\": true,\n"
                                             "  \"DicomAet\": \"%2\",\n"
                                             "  \"DicomPort\": %3,\n"
                                             "  \"DicomCheckCalledAet\": true,\n"
                                             "  \"DicomAlwaysAllowEcho\": true,\n"
                                             "  \"DicomAlwaysAllowFind\": true,\n"
                                             "  \"DicomAlwaysAllowMove\": true,\n"
                                             "  \"HttpServerEnabled\": true,\n"
                                             "  \"HttpPort\": %4,\n"
                                             "  \"RemoteAccessAllowed\": false,\n"
                                             "  \"AuthenticationEnabled\": false,\n"
                                             "  \"DicomModalities\": {\n%5\n  },\n"
                                             "  \"Plugins\": []\n"
                                             "}\n")
                                  .arg(peer->dir.file(QStringLiteral("storage")), aeTitle)
                                  .arg(ports[0])
                                  .arg(ports[1])
                                  .arg(modalities));
            return QStringList{config};
        }, 2))
        ADD_FAILURE() << "Orthanc did not start: " << peer->Failure().toStdString();
    httpPort = peer->ports.value(1);
    return peer;
}

// Posts each file to Orthanc's /instances in a request of its own. A failed request is repeated up
// to 40 times with 0.25 s between, which adds up to 39 pauses or 9.75 s. HTTPError derives from
// URLError, so an error status from the server is repeated too. The last failure is raised and
// shows up as a non-zero exit code.
bool UploadToOrthanc(int httpPort, const QStringList& files)
{
    static const char* const kScript = R"(
import sys, time, urllib.error, urllib.request
port = sys.argv[1]
for path in sys.argv[2:]:
    with open(path, 'rb') as f:
        data = f.read()
    # Orthanc's HTTP side may still be starting (or resets a connection) on a loaded machine.
    for attempt in range(40):
        try:
            req = urllib.request.Request('http://127.0.0.1:%s/instances' % port, data=data, method='POST')
            with urllib.request.urlopen(req, timeout=20) as rsp:
                if rsp.status != 200:
                    sys.exit('%s: HTTP %d' % (path, rsp.status))
            break
        except (ConnectionError, urllib.error.URLError):
            if attempt == 39:
                raise
            time.sleep(0.25)
)";
    const vltest::ToolResult r =
        vltest::RunPython(QString::fromLatin1(kScript), QStringList{QString::number(httpPort)} + files);
    if (r.exitCode != 0) ADD_FAILURE() << "upload to Orthanc: " << r.err.toStdString();
    return r.exitCode == 0;
}

// Queries in two steps: findscu writes each answer as a file into a scratch directory, then a
// script turns the files into text. The result maps each tag, as eight hexadecimal digits, to its
// value. error is written only on failure, so an empty list with error untouched means that
// nothing matched.
QList<QMap<QString, QString>> RunFindscu(int port, const QString& calledAETitle, const QStringList& keys,
                                         QString& error)
{
    vltest::ScratchDir out;
    QStringList args{QStringLiteral("-S"), QStringLiteral("-X"), QStringLiteral("-od"), out.path(),
                     QStringLiteral("-aec"), calledAETitle};
    for (const QString& key : keys) args << QStringLiteral("-k") << key;
    args << QStringLiteral("127.0.0.1") << QString::number(port);
    const vltest::ToolResult find = vltest::RunTool(QStringLiteral("findscu"), args, 60000);
    if (find.exitCode != 0) {
        error = QString::fromLocal8Bit(find.err + find.out);
        return {};
    }
    // One line per answer: tab-separated tag=value pairs of its data set.
    static const char* const kScript = R"(
import glob, os, sys
import pydicom
for path in sorted(glob.glob(os.path.join(sys.argv[1], 'rsp*.dcm'))):
    ds = pydicom.dcmread(path)
    print('\t'.join('%08X=%s' % (int(e.tag), str(e.value)) for e in ds))
)";
    const vltest::ToolResult read = vltest::RunPython(QString::fromLatin1(kScript), {out.path()});
    if (read.exitCode != 0) {
        error = QString::fromLocal8Bit(read.err);
        return {};
    }
    QList<QMap<QString, QString>> answers;
    for (const QString& line : QString::fromUtf8(read.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QMap<QString, QString> answer;
        for (const QString& pair : line.split(QLatin1Char('\t'))) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            // "0020000D=1.2.3" has its first equals sign at position 8, giving the tag "0020000D"
            // and the value "1.2.3". Later equals signs stay in the value. A piece without the
            // sign at that place, such as the rest of a value that contained a tab, is skipped.
            if (eq == 8) answer.insert(pair.left(8), pair.mid(9));
        }
        answers << answer;
    }
    return answers;
}

namespace {

// Keeps the low byte of each number, so the helpers below can pass shifted values without masking:
// Be16(0x1234) passes 0x12 and 0x1234 and gets the bytes 12 34.
QByteArray Raw(std::initializer_list<unsigned> bytes)
{
    QByteArray out;
    for (unsigned b : bytes) out += char(b & 0xFF);
    return out;
}

QByteArray Be16(uint16_t v)
{
    return Raw({unsigned(v >> 8), v});
}

// Big-endian, as the lengths in PDU headers are: 16384 becomes 00 00 40 00.
QByteArray Be32(uint32_t v)
{
    return Raw({v >> 24, v >> 16, v >> 8, v});
}

// Little-endian, as command sets are encoded: 0x8021 becomes 21 80. Mixing this up with Be16 gives
// messages that look whole but carry wrong values.
QByteArray Le16(uint16_t v)
{
    return Raw({v, unsigned(v >> 8)});
}

// An item inside an association PDU: type, a reserved zero, a 16-bit length of the body alone,
// then the body. The 17 characters of "1.2.840.10008.1.2" in item 0x40 give the header 40 00 00
// 11. UIDs are not padded here, unlike those in data elements.
QByteArray Item(uint8_t kind, const QByteArray& body)
{
    return Raw({kind, 0}) + Be16(uint16_t(body.size())) + body;
}

// The header is 6 bytes, type, a reserved zero and a 32-bit length that leaves the header out. A
// release request with its 4 reserved bytes is 05 00 00 00 00 04 00 00 00 00.
QByteArray Pdu(uint8_t type, const QByteArray& body)
{
    return Raw({type, 0}) + Be32(uint32_t(body.size())) + body;
}

// A P-DATA-TF PDU with a single value on presentation context 1, the one both scripted classes
// negotiate. Control byte 3 marks a command and 2 a data set, each as its last fragment. The inner
// length counts the context and control bytes: 10 bytes of value give an inner length of 12 and a
// PDU length of 16.
QByteArray PdvPdu(bool command, const QByteArray& value)
{
    return Pdu(0x04, Be32(uint32_t(value.size() + 2)) + Raw({1, command ? 3u : 2u}) + value);
}

// Puts the group length element (0000,0000) in front. Its value counts the bytes that follow it,
// so it can be made only once the elements are complete: one element with a 16-bit value is 8 + 2
// = 10 bytes, giving 0A 00 00 00.
QByteArray CommandSet(const QByteArray& elements)
{
    QByteArray length(4, 0);
    const uint32_t n = uint32_t(elements.size());
    for (int i = 0; i < 4; ++i) length[i] = char(n >> (8 * i));
    return ImplicitElement(0, 0, length) + elements;
}

}  // namespace

// One element in Implicit VR Little Endian: group, element, 32-bit length, value. DICOM values
// have even length, so an odd one gets the pad character, which the length then includes: "1.2"
// with a zero pad is stored as 4 bytes. UIDs need the zero pad, which is why callers pass it for
// them.
QByteArray ImplicitElement(uint16_t group, uint16_t element, QByteArray value, char pad)
{
    if (value.size() % 2) value += pad;
    QByteArray out = Le16(group) + Le16(element);
    const uint32_t n = uint32_t(value.size());
    for (int i = 0; i < 4; ++i) out += char(n >> (8 * i));
    return out + value;
}

// A C-MOVE-RSP (command field 0x8021) for the request messageId. A negative count leaves its
// element out, which differs from sending 0. Element 0800 says whether a data set follows, 0x0101
// meaning none, so it must agree with the second PDU added below. The elements stand in ascending
// order, as DICOM requires.
QByteArray MoveRspPdu(uint16_t messageId, uint16_t status, int remaining, int completed, int failed,
                      const QByteArray& dataSet)
{
    QByteArray e = ImplicitElement(0, 0x0002, "1.2.840.10008.5.1.4.1.2.2.2", '\0') + ImplicitElement(0, 0x0100, Le16(0x8021)) +
                   ImplicitElement(0, 0x0120, Le16(messageId)) +
                   ImplicitElement(0, 0x0800, Le16(dataSet.isEmpty() ? 0x0101 : 0x0102)) +
                   ImplicitElement(0, 0x0900, Le16(status));
    if (remaining >= 0) e += ImplicitElement(0, 0x1020, Le16(uint16_t(remaining)));
    if (completed >= 0) e += ImplicitElement(0, 0x1021, Le16(uint16_t(completed)));
    if (failed >= 0) e += ImplicitElement(0, 0x1022, Le16(uint16_t(failed)));
    QByteArray out = PdvPdu(true, CommandSet(e));
    if (!dataSet.isEmpty()) out += PdvPdu(false, dataSet);
    return out;
}

// A C-FIND-RSP (command field 0x8020), built as in MoveRspPdu. A match carries its identifier in a
// second PDU; the closing response has an empty one, is marked 0x0101 and consists of the command
// alone.
QByteArray FindRspPdus(uint16_t messageId, uint16_t status, const QByteArray& identifier)
{
    const QByteArray e = ImplicitElement(0, 0x0002, "1.2.840.10008.5.1.4.1.2.2.1", '\0') +
                         ImplicitElement(0, 0x0100, Le16(0x8020)) + ImplicitElement(0, 0x0120, Le16(messageId)) +
                         ImplicitElement(0, 0x0800, Le16(identifier.isEmpty() ? 0x0101 : 0x0102)) +
                         ImplicitElement(0, 0x0900, Le16(status));
    QByteArray out = PdvPdu(true, CommandSet(e));
    if (!identifier.isEmpty()) out += PdvPdu(false, identifier);
    return out;
}

struct ScriptedPeer::State {
    QTcpServer server;
    // Null until a client connects, and owned by the server, which is the parent of its pending
    // connections. A later connection takes the place of the earlier one.
    QTcpSocket* conn = nullptr;
    // Received bytes that do not yet make up a whole PDU.
    QByteArray in;
    // The command fragments of the request being received. They and the two flags last across
    // PDUs, since a message may be spread over several.
    QByteArray command;
    bool commandDone = false, dataDone = false;
};

// Port 0 lets the system choose; port() tells which one it chose. The handlers capture this, so
// the object has to stay at its address, and they end with the server, which is their context
// object.
ScriptedPeer::ScriptedPeer() : m(std::make_unique<State>())
{
    m->server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m->server, &QTcpServer::newConnection, &m->server, [this] {
        m->conn = m->server.nextPendingConnection();
        QObject::connect(m->conn, &QTcpSocket::readyRead, &m->server, [this] { Read(); });
    });
}

ScriptedPeer::~ScriptedPeer() = default;

int ScriptedPeer::port() const
{
    return m->server.serverPort();
}

// Without a connection the bytes are dropped. With a delay they are copied into the timer's
// function, and the socket is its context, so nothing is written if the socket is destroyed before
// the time is up.
void ScriptedPeer::Send(const QByteArray& bytes, int ms)
{
    QTcpSocket* conn = m->conn;
    if (!conn) return;
    if (ms <= 0)
        conn->write(bytes);
    else
        QTimer::singleShot(ms, conn, [conn, bytes] { conn->write(bytes); });
}

// Cuts the stream into PDUs and answers them. Association and release requests are answered here;
// a complete request goes to onRequest with its message id, and the test sends the response
// itself, for instance with MoveRspPdu.
void ScriptedPeer::Read()
{
    m->in += m->conn->readAll();
    while (m->in.size() >= 6) {
        const uint32_t length = (uint32_t(uint8_t(m->in[2])) << 24) | (uint32_t(uint8_t(m->in[3])) << 16) |
                                (uint32_t(uint8_t(m->in[4])) << 8) | uint32_t(uint8_t(m->in[5]));
        // TCP may deliver a PDU in pieces. An incomplete one stays in m->in until the next
        // readyRead brings more.
        if (uint32_t(m->in.size()) < 6 + length) return;
        const QByteArray pdu = m->in.left(6 + length);
        m->in.remove(0, 6 + length);
        const uint8_t type = uint8_t(pdu[0]);
        if (type == 0x01) {
            // Accepts context 1 with Implicit VR Little Endian, whatever was proposed, so the
            // client under test has to use that id and be able to work with that syntax.
            const QByteArray context = Item(0x21, Raw({1, 0, 0, 0}) + Item(0x40, "1.2.840.10008.1.2"));
            const QByteArray user = Item(0x50, Item(0x51, Be32(16384)) + Item(0x52, "1.2.826.0.1.3680043.9.7433"));
            // The reply repeats the called and calling titles, 16 bytes each. They start at 10,
            // after the 6 header bytes, the protocol version and 2 reserved bytes.
            Send(Pdu(0x02, Be16(1) + Be16(0) + pdu.mid(10, 32) + QByteArray(32, 0) + Item(0x10, "1.2.840.10008.3.1.1.1") +
                               context + user));
        } else if (type == 0x05) {
            Send(Pdu(0x06, QByteArray(4, 0)));
        } else if (type == 0x04) {
            // One PDU can hold several values. The length n counts the context and control bytes,
            // so the content is n - 2 bytes from at + 6, and the next value begins at at + 4 + n:
            // with at = 6 and n = 12 these are 10 bytes and position 22.
            for (qsizetype at = 6; at + 6 <= pdu.size();) {
                const qsizetype n = (qsizetype(uint8_t(pdu[at])) << 24) | (qsizetype(uint8_t(pdu[at + 1])) << 16) |
                                    (qsizetype(uint8_t(pdu[at + 2])) << 8) | qsizetype(uint8_t(pdu[at + 3]));
                const uint8_t control = uint8_t(pdu[at + 5]);
                // Bit 0 of the control byte tells a command from a data set, bit 1 marks the last
                // fragment. Of the data set only its end is noted; its bytes are not kept.
                if (control & 1) {
                    m->command += pdu.mid(at + 6, n - 2);
                    m->commandDone = control & 2;
                } else {
                    m->dataDone = control & 2;
                }
                at += 4 + n;
            }
            // A request counts as received once its command and its data set have both ended,
            // whether in one PDU or in several.
            if (!m->commandDone || !m->dataDone) continue;
            uint16_t id = 0;
            // Walks the elements, each an 8-byte header and its value, looking for the message id
            // in (0000,0110). A response must repeat that id to be matched with its request.
            // Without the element the id stays 0.
            for (qsizetype at = 0; at + 8 <= m->command.size();) {
                const uint16_t g = uint16_t(uint8_t(m->command[at]) | (uint8_t(m->command[at + 1]) << 8));
                const uint16_t e = uint16_t(uint8_t(m->command[at + 2]) | (uint8_t(m->command[at + 3]) << 8));
                const uint32_t n = uint32_t(uint8_t(m->command[at + 4])) | (uint32_t(uint8_t(m->command[at + 5])) << 8) |
                                   (uint32_t(uint8_t(m->command[at + 6])) << 16) | (uint32_t(uint8_t(m->command[at + 7])) << 24);
                if (g == 0 && e == 0x0110 && n == 2)
                    id = uint16_t(uint8_t(m->command[at + 8]) | (uint8_t(m->command[at + 9]) << 8));
                at += 8 + n;
            }
            // Cleared before the callback, so the next request starts from an empty state whatever
            // the callback does.
            m->command.clear();
            m->commandDone = m->dataDone = false;
            if (onRequest) onRequest(id);
        }
    }
}

}  // namespace nettest

namespace nettest {

// Runs a tool while the event loop keeps turning, so that sockets living in this thread can answer
// it. A blocking wait would leave the tool waiting for a peer that waits for the tool.
vltest::ToolResult RunToolPumping(const QString& program, const QStringList& args, int timeoutMs)
{
    vltest::ToolResult result;
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, args);
    // A start can fail before the loop runs, and a quit sent to a loop that is not running is
    // lost. Entering the loop then would last until the timeout.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // Still running here means that the timer ended the loop. The text read so far is kept, and
    // exitCode keeps the default of ToolResult.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        result.err += "\n(timed out)";
        return result;
    }
    // A crash and a program that could not be started both give -1, so neither passes for an exit
    // code of 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart
                          ? process.exitCode()
                          : -1;
    return result;
}

// An Orthanc that can send to the viewer: the modality "vlviewer" holds the title and port it
// connects to, so the receiver's port must be known beforehand. As in StartOrthancArchive, the
// second port is the one for HTTP and is handed back through httpPort.
std::unique_ptr<PeerProcess> StartOrthancSending(const QString& aeTitle, int& httpPort, const QString& modalityAETitle,
                                                 int modalityPort)
{
    auto peer = std::make_unique<PeerProcess>();
    const QString config = peer->dir.file(QStringLiteral("orthanc.json"));
    if (!peer->Start(QStringLiteral("Orthanc"), [&](const QList<int>& ports) {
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
                                  .arg(ports[0])
                                  .arg(ports[1])
                                  .arg(modalityAETitle)
                                  .arg(modalityPort));
            return QStringList{config};
        }, 2))
        ADD_FAILURE() << "Orthanc did not start: " << peer->Failure().toStdString();
    httpPort = peer->ports.value(1);
    return peer;
}

namespace {

// Shared by all FastNetClock objects and not reset by a new one, so the count carries on from one
// to the next. Atomic, so that readings from several threads each advance it.
std::atomic<int64_t> g_fastTicks{0};
std::atomic<int> g_fastStep{250};

// Time advances by being read: with a step of 250 four readings make a second, however little real
// time passes. A wait that polls the clock reaches its timeout after a fixed number of readings.
int64_t FastTicks()
{
    return g_fastTicks += g_fastStep;
}

std::atomic<int> g_scale{10};

// Real time in milliseconds multiplied by the factor: with 10, a real 100 ms counts as 1000. The
// factor applies to the whole reading, so only differences between readings made with the same
// factor mean anything.
int64_t ScaledTicks()
{
    using namespace std::chrono;
    return g_scale * duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The step is set before the function is installed, so the first reading already uses it. The
// previous function is kept for the destructor; nested clocks must therefore be destroyed in the
// reverse order of their creation.
FastNetClock::FastNetClock(int msPerReading)
{
    g_fastStep = msPerReading;
    m_previous = SetNetTickFunction(FastTicks);
}

FastNetClock::~FastNetClock()
{
    SetNetTickFunction(m_previous);
}

// As with FastNetClock, the factor comes first and then the function. The factor is global, so an
// inner clock also changes it for an outer one and does not put it back.
ScaledNetClock::ScaledNetClock(int factor)
{
    g_scale = factor;
    m_previous = SetNetTickFunction(ScaledTicks);
}

ScaledNetClock::~ScaledNetClock()
{
    SetNetTickFunction(m_previous);
}

// The command and data set are prepared in the constructor and wait here until the association is
// accepted. closed becomes true on the final PDU or on a disconnect, whichever comes first.
struct ScriptedStore::State {
    QTcpSocket socket;
    QByteArray in;
    QByteArray command, dataSet;
    bool closed = false;
};

// Plays the node that sends one object as a sub-operation of a C-MOVE. The constructor prepares
// the messages and begins to connect, then returns; the rest follows from signals: the association
// request once connected, the store once accepted, the release after the response.
ScriptedStore::ScriptedStore(int port, const QString& calledAETitle, const QString& callingAETitle,
                             const QByteArray& sopClassUid, const QByteArray& sopInstanceUid, const QByteArray& dataSet,
                             const QByteArray& moveOriginator, uint16_t moveOriginatorId)
    : m(std::make_unique<State>())
{
    // A C-STORE-RQ (0x0001) with message id 7 and medium priority. Element 0800 holds something
    // other than 0x0101, so a data set follows. 1030 and 1031 name the title and message id of the
    // C-MOVE, by which a receiver can match the object to its request.
    m->command = CommandSet(ImplicitElement(0, 0x0002, sopClassUid, '\0') + ImplicitElement(0, 0x0100, Le16(0x0001)) +
                            ImplicitElement(0, 0x0110, Le16(7)) + ImplicitElement(0, 0x0700, Le16(0)) +
                            ImplicitElement(0, 0x0800, Le16(0x0000)) + ImplicitElement(0, 0x1000, sopInstanceUid, '\0') +
                            ImplicitElement(0, 0x1030, moveOriginator) + ImplicitElement(0, 0x1031, Le16(moveOriginatorId)));
    m->dataSet = dataSet;
    // A title fills exactly 16 bytes: "VLVIEWER" gets 8 blanks, and a longer one is cut. Any other
    // length would shift the fields behind it.
    const auto title = [](const QString& t) { return t.toLatin1().leftJustified(16, ' ', true); };
    // A proposed context (0x20) names the SOP class in item 0x30 as well as the transfer syntax.
    // Implicit VR Little Endian is the only syntax offered, so the caller's data set must be
    // encoded in it.
    const QByteArray context = Item(0x20, Raw({1, 0, 0, 0}) + Item(0x30, sopClassUid) + Item(0x40, "1.2.840.10008.1.2"));
    const QByteArray user = Item(0x50, Item(0x51, Be32(16384)) + Item(0x52, "1.2.826.0.1.3680043.9.7433"));
    const QByteArray rq = Pdu(0x01, Be16(1) + Be16(0) + title(calledAETitle) + title(callingAETitle) + QByteArray(32, 0) +
                                        Item(0x10, "1.2.840.10008.3.1.1.1") + context + user);
    // The request is copied into the handler, because the connection is made after the constructor
    // has returned.
    QObject::connect(&m->socket, &QTcpSocket::connected, &m->socket, [this, rq] { m->socket.write(rq); });
    QObject::connect(&m->socket, &QTcpSocket::readyRead, &m->socket, [this] { Read(); });
    QObject::connect(&m->socket, &QTcpSocket::disconnected, &m->socket, [this] { m->closed = true; });
    m->socket.connectToHost(QHostAddress::LocalHost, quint16(port));
}

ScriptedStore::~ScriptedStore() = default;

bool ScriptedStore::closed() const
{
    return m->closed;
}

// Handles the same framing as ScriptedPeer::Read from the requesting side, where the type of each
// answer decides the next step.
void ScriptedStore::Read()
{
    m->in += m->socket.readAll();
    while (m->in.size() >= 6) {
        const uint32_t length = (uint32_t(uint8_t(m->in[2])) << 24) | (uint32_t(uint8_t(m->in[3])) << 16) |
                                (uint32_t(uint8_t(m->in[4])) << 8) | uint32_t(uint8_t(m->in[5]));
        if (uint32_t(m->in.size()) < 6 + length) return;
        const uint8_t type = uint8_t(m->in[0]);
        m->in.remove(0, 6 + length);
        if (type == 0x02) {
            // The accept brings both messages at once, the command first, since the receiver
            // learns from it that a data set follows.
            m->socket.write(PdvPdu(true, m->command) + PdvPdu(false, m->dataSet));
        } else if (type == 0x04) {
            // The response is not parsed: onStored tells that an answer came, not that its status
            // was success.
            if (onStored) onStored();
            // The release waits a little, as a node's does while it reports the sub-operation.
            QTimer::singleShot(300, &m->socket, [this] { m->socket.write(Pdu(0x05, QByteArray(4, 0))); });
        } else {
            // The release reply, a rejection or an abort: this sub-operation is over.
            m->socket.disconnectFromHost();
            // Set here as well as on the disconnected signal, so closed() is true without waiting
            // for the connection to finish closing.
            m->closed = true;
        }
    }
}

}  // namespace nettest

