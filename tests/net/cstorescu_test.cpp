// The C-STORE requester against independent nodes (dcmtk's storescp, Orthanc) and a raw-socket
// Python node that answers with chosen statuses, stale responses or not at all. The objects are
// pydicom data sets converted by dcmconv to bare implicit VR little endian data sets, as the send
// road writes them; what the nodes stored is compared with dcmdump and pydicom.
#include "dicom/dicomfile.h"
#include "net/netcallbacks.h"
#include "net/netpeers.h"
#include "net/socketcstorescu.h"
#include "support/pythonsuite.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <signal.h>
#include <spawn.h>
#include <thread>
#include <sys/wait.h>

using namespace nettest;

namespace {

const QString kImplicitLE = QStringLiteral("1.2.840.10008.1.2");
const QString kCT = QStringLiteral("1.2.840.10008.5.1.4.1.1.2");
const QString kSC = QStringLiteral("1.2.840.10008.5.1.4.1.1.7");
const QString kRoot = QStringLiteral("1.2.826.0.1.3680043.9.7433.77");

struct StoreObject {
    const char* name;
    QString sopClass;
    QString instance;
    QString series;
};

// Two CT images of series 1, one of series 2, and a secondary-capture scout of series 3.
const std::vector<StoreObject> kObjects{
    {"a1", kCT, kRoot + ".2.1", kRoot + ".3.1"},
    {"a2", kCT, kRoot + ".2.2", kRoot + ".3.1"},
    {"b1", kCT, kRoot + ".2.3", kRoot + ".3.2"},
    {"scout", kSC, kRoot + ".2.4", kRoot + ".3.3"},
};

// Writes each object with pydicom (explicit VR, file format), then dcmconv makes NAME.ds: the
// bare data set in implicit VR little endian.
const char kFixtureScript[] = R"(
import subprocess, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
root = sys.argv[1]
base = '1.2.826.0.1.3680043.9.7433.77'
objects = [('a1', '1.2.840.10008.5.1.4.1.1.2', 1, 1), ('a2', '1.2.840.10008.5.1.4.1.1.2', 2, 1),
           ('b1', '1.2.840.10008.5.1.4.1.1.2', 3, 2), ('scout', '1.2.840.10008.5.1.4.1.1.7', 4, 3)]
for name, cls, number, series in objects:
    ds = Dataset()
    ds.SOPClassUID = cls
    ds.SOPInstanceUID = '%s.2.%d' % (base, number)
    ds.StudyInstanceUID = base + '.1'
    ds.SeriesInstanceUID = '%s.3.%d' % (base, series)
    ds.PatientName = 'Store^Test'
    ds.PatientID = 'ST%d' % series
    ds.Modality = 'CT' if name != 'scout' else 'OT'
    ds.SeriesNumber = series
    ds.InstanceNumber = number
    ds.ImageComments = 'object %s' % name
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = 48, 40
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = np.random.default_rng(number).integers(0, 4096, (48, 40), dtype=np.uint16).tobytes()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = cls
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.1'
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as('%s/%s.dcm' % (root, name), write_like_original=False)
    subprocess.run(['dcmconv', '+ti', '-F', '%s/%s.dcm' % (root, name), '%s/%s.ds' % (root, name)], check=True)
)";

// For each received PS3.10 file (argv[2:]) the source object of the same SOP Instance UID among
// argv[1]/*.ds: "same NAME" when every element and the pixel bytes are equal, else "diff NAME".
const char kCompareScript[] = R"(
import glob, sys
import pydicom
from pydicom.filebase import DicomFileLike
from pydicom.filereader import read_dataset
sources = {}
for path in glob.glob(sys.argv[1] + '/*.ds'):
    with open(path, 'rb') as f:
        ds = read_dataset(DicomFileLike(f), True, True)
    sources[ds.SOPInstanceUID] = (path.rsplit('/', 1)[-1][:-3], ds)
for path in sys.argv[2:]:
    got = pydicom.dcmread(path)
    name, want = sources[got.SOPInstanceUID]
    same = got.PixelData == want.PixelData and len(got) == len(want)
    same = same and all(e.tag in got and got[e.tag].value == e.value for e in want)
    print(('same ' if same else 'diff ') + name)
)";

class StoreFixtures : public vltest::PythonFixtureSuite<StoreFixtures> {
public:
    static const char* Script() { return kFixtureScript; }
    static QByteArray Bytes(const StoreObject& o)
    {
        return vltest::ReadFileBytes(s_dir->file(QString::fromLatin1(o.name) + QStringLiteral(".ds")));
    }
    static QString Path(const StoreObject& o) { return s_dir->file(QString::fromLatin1(o.name) + ".ds"); }
};

// What the closed handler saw of the requester: series UID and count per record.
struct ClosedRecords {
    static inline QMutex lock;
    static inline std::vector<std::pair<QString, int>> records;
    static inline bool firstDataSets = true;
    static void Handler(MCSocket* socket)
    {
        auto* store = dynamic_cast<MCSocketCStoreSCU*>(socket);
        if (!store) return;
        QMutexLocker locker(&lock);
        for (const MCNetSeriesRecord& r : store->m_seriesRecords) {
            records.emplace_back(r.m_strSeriesUID, r.m_nCount);
            firstDataSets = firstDataSets && r.m_pFirstDataSet &&
                            r.m_pFirstDataSet->GetSeriesInstanceUID().remove(QChar(0)).trimmed() == r.m_strSeriesUID;
        }
    }
    static void Reset()
    {
        QMutexLocker locker(&lock);
        records.clear();
        firstDataSets = true;
    }
};

// Activity texts in order of their change (the status handler runs on the sending thread).
struct ActivityTexts {
    static inline QMutex lock;
    static inline QStringList texts;
    static void Handler(MCSocket* socket)
    {
        const QString text = socket->GetActivityText();
        QMutexLocker locker(&lock);
        if (texts.isEmpty() || texts.back() != text) texts.append(text);
    }
};

// A clock that runs a quarter of a second on every reading.
std::atomic<int64_t> g_fastTicks{0};
int64_t FastTicks()
{
    return g_fastTicks += 250;
}

struct SendRun {
    bool associated = false;
    std::vector<bool> sent;
    bool released = false;
    QString log;
    QString result;
};

// The whole road for a list of objects on one association: connect, one context per class,
// SendFile for each with its series and header, release, close.
SendRun SendObjects(int port, const QString& called, const std::vector<StoreObject>& objects)
{
    SendRun run;
    MCSocketCStoreSCU scu(QStringLiteral("VLVIEWER"), called);
    if (scu.Connect(QStringLiteral("127.0.0.1"), port)) {
        QStringList classes;
        for (const StoreObject& o : objects) classes << o.sopClass;
        run.associated = scu.AssociateContexts(QStringLiteral("C-STORE"), classes, {kImplicitLE});
        for (size_t i = 0; run.associated && i < objects.size(); ++i) {
            const QByteArray bytes = StoreFixtures::Bytes(objects[i]);
            const CDicomFile header(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()));
            run.sent.push_back(scu.SendFile(int(i + 1), int(objects.size()), objects[i].sopClass,
                                            objects[i].instance, reinterpret_cast<const uint8_t*>(bytes.constData()),
                                            uint64_t(bytes.size()), objects[i].series, &header));
        }
        if (run.associated) run.released = scu.Release(QStringLiteral("C-STORE"));
    }
    scu.Close();
    run.log = scu.GetLogText();
    run.result = scu.GetResultText();
    return run;
}

// The data set lines of dcmdump (no meta group, no comments) of a file or a bare data set.
QStringList DataSetDump(const QString& path, bool bare)
{
    QStringList args{QStringLiteral("-q"), QStringLiteral("+L")};
    if (bare) args << QStringLiteral("-f") << QStringLiteral("-ti");
    args << path;
    const vltest::ToolResult r = vltest::RunTool(QStringLiteral("dcmdump"), args);
    QStringList lines;
    for (const QString& line : QString::fromLatin1(r.out).split('\n'))
        if (line.startsWith('(') && !line.startsWith(QLatin1String("(0002,"))) lines << line.trimmed();
    return lines;
}

QStringList DicomFilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (vltest::ReadFileBytes(path).mid(128, 4) == "DICM") files << path;
    }
    files.sort();
    return files;
}

// Every object arrived once and equals its source in dcmdump's and pydicom's eyes.
void ExpectDelivered(const QStringList& received, const std::vector<StoreObject>& objects, const QString& sourceDir)
{
    ASSERT_EQ(received.size(), qsizetype(objects.size())) << received.join(' ').toStdString();
    const vltest::ToolResult r = vltest::RunPython(kCompareScript, QStringList{sourceDir} + received);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList verdicts = QString::fromLatin1(r.out).split('\n', Qt::SkipEmptyParts);
    verdicts.sort();
    QStringList expected;
    for (const StoreObject& o : objects) expected << QStringLiteral("same ") + QString::fromLatin1(o.name);
    expected.sort();
    EXPECT_EQ(verdicts, expected);
    for (const QString& path : received) {
        const QStringList got = DataSetDump(path, false);
        bool matched = false;
        for (const StoreObject& o : objects)
            matched = matched || got == DataSetDump(StoreFixtures::Path(o), true);
        EXPECT_TRUE(matched) << "dcmdump differs for " << path.toStdString();
    }
}

std::map<QString, int> RecordCounts()
{
    QMutexLocker locker(&ClosedRecords::lock);
    std::map<QString, int> counts;
    for (const auto& [uid, n] : ClosedRecords::records) counts[uid] += n;
    return counts;
}

const std::map<QString, int> kExpectedCounts{{kRoot + ".3.1", 2}, {kRoot + ".3.2", 1}, {kRoot + ".3.3", 1}};

class CStoreNode : public StoreFixtures {
protected:
    void SetUp() override
    {
        StoreFixtures::SetUp();
        if (FixturesMissing()) return;
        ClosedRecords::Reset();
        NetClosedCallback = ClosedRecords::Handler;
    }
    void TearDown() override { ResetNetCallbacks(); }
};

}  // namespace

TEST_F(CStoreNode, StorescpReceivesEveryObjectOnItsClassesContext)
{
    if (FixturesMissing()) return;
    VL_REQUIRE_TOOL(QStringLiteral("storescp"));
    VL_REQUIRE_TOOL(QStringLiteral("dcmdump"));
    PeerProcess peer;
    ASSERT_TRUE(peer.Start(QStringLiteral("storescp"), [&](const QList<int>& ports) {
        return QStringList{QStringLiteral("-d"), QStringLiteral("-aet"), QStringLiteral("STORESCP"),
                           QStringLiteral("-od"), peer.dir.path(), QString::number(ports[0])};
    })) << peer.Failure().toStdString();
    const int port = peer.port;
    const SendRun run = SendObjects(port, QStringLiteral("STORESCP"), kObjects);
    ASSERT_TRUE(run.associated) << run.log.toStdString();
    EXPECT_EQ(run.sent, std::vector<bool>(kObjects.size(), true)) << run.log.toStdString();
    EXPECT_TRUE(run.released);
    EXPECT_EQ(run.result, QStringLiteral("Succeeded")) << run.log.toStdString();
    EXPECT_EQ(run.log.count(QStringLiteral("was sent successfully\r\n")), qsizetype(kObjects.size()))
        << run.log.toStdString();
    // storescp pads the odd-length UIDs of its response with a NUL, no part of the UID: each
    // object's outcome names its class as sent.
    EXPECT_FALSE(run.log.contains(QChar(0))) << run.log.toStdString();
    EXPECT_EQ(run.log.count(QStringLiteral("# SOP-Class-UID:") + kCT + QStringLiteral("  SOP-Instance-UID:")) +
                  run.log.count(QStringLiteral("# SOP-Class-UID:") + kSC + QStringLiteral("  SOP-Instance-UID:")),
              qsizetype(kObjects.size()))
        << run.log.toStdString();
    EXPECT_EQ(RecordCounts(), kExpectedCounts);
    EXPECT_TRUE(ClosedRecords::firstDataSets);
    ExpectDelivered(DicomFilesBelow(peer.dir.path()), kObjects, s_dir->path());
    // The node's own account of the association: one accepted context per class, ID 1 and 3.
    const QString out = peer.Output();
    EXPECT_EQ(out.count(QStringLiteral("(Accepted)")), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Context ID:\\s+1 \\(Accepted\\)\\s+D:\\s+"
                                                               "Abstract Syntax:\\s+=CTImageStorage"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Context ID:\\s+3 \\(Accepted\\)\\s+D:\\s+"
                                                               "Abstract Syntax:\\s+=SecondaryCaptureImageStorage"))))
        << out.toStdString();
}

TEST_F(CStoreNode, OrthancStoresEveryObjectAsSent)
{
    if (FixturesMissing()) return;
    VL_REQUIRE_TOOL(QStringLiteral("Orthanc"));
    VL_REQUIRE_TOOL(QStringLiteral("dcmdump"));
    auto peer = StartOrthanc(QStringLiteral("ORTHANC"));
    ASSERT_FALSE(HasFailure());
    const SendRun run = SendObjects(peer->port, QStringLiteral("ORTHANC"), kObjects);
    ASSERT_TRUE(run.associated) << run.log.toStdString();
    EXPECT_EQ(run.sent, std::vector<bool>(kObjects.size(), true)) << run.log.toStdString();
    EXPECT_EQ(run.result, QStringLiteral("Succeeded")) << run.log.toStdString();
    EXPECT_EQ(RecordCounts(), kExpectedCounts);
    // Orthanc keeps each received file as it came, below its storage folder.
    ExpectDelivered(DicomFilesBelow(peer->dir.file(QStringLiteral("storage"))), kObjects, s_dir->path());
}

namespace {

// A peer started without QProcess (its clone-based start is beyond ThreadSanitizer, under
// which the worker-thread tests run too), stopped when the object dies. storescp is ready when
// it listens on its port and takes a connection; the Python node when it has written its port
// to its output file.
class SpawnedPeer {
public:
    static std::unique_ptr<SpawnedPeer> Storescp()
    {
        auto peer = std::make_unique<SpawnedPeer>();
        const QString log = peer->dir.file(QStringLiteral("storescp.log"));
        // Started again on another port when one was taken between its claim and storescp's bind.
        for (int attempt = 0; attempt < 5 && !peer->ready; ++attempt) {
            peer->port = FreeLoopbackPort();
            peer->Spawn({"storescp", "-aet", "STORESCP", "-od", peer->dir.path().toStdString(),
                         std::to_string(peer->port)},
                        log.toStdString(), true);
            const QDeadlineTimer deadline(30000);
            int status = 0;
            while (peer->m_pid && !peer->ready) {
                peer->ready = ListensOn(peer->m_pid, {peer->port});
                if (peer->ready) {
                    QTcpSocket probe;
                    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(peer->port));
                    peer->ready = probe.waitForConnected(2000);
                    probe.abort();
                }
                if (peer->ready) break;
                if (waitpid(peer->m_pid, &status, WNOHANG) == peer->m_pid) {
                    peer->m_pid = 0;
                    break;
                }
                if (deadline.hasExpired()) break;
                QThread::msleep(100);
            }
            if (peer->ready) break;
            const QByteArray output = vltest::ReadFileBytes(log);
            peer->failure += "storescp on port " + std::to_string(peer->port) +
                             (peer->m_pid ? " did not listen within 30 s" : " ended (status " + std::to_string(status) + ")") +
                             "; its output:\n" + output.toStdString() + "\n";
            if (peer->m_pid || !PortTakenIn(output)) break;
        }
        return peer;
    }
    static std::unique_ptr<SpawnedPeer> StoreNode(const std::string& mode)
    {
        auto peer = std::make_unique<SpawnedPeer>();
        const QString out = peer->dir.file(QStringLiteral("out.txt"));
        peer->Spawn({"/usr/bin/python3", (vltest::SourceDir() + "/tests/net/storepeer.py").toStdString(), mode},
                    out.toStdString());
        const QDeadlineTimer deadline(10000);
        while (peer->m_pid && !deadline.hasExpired() && !peer->ready) {
            const QByteArray text = vltest::ReadFileBytes(out);
            peer->port = text.contains('\n') ? text.left(text.indexOf('\n')).toInt() : 0;
            peer->ready = peer->port > 0;
            if (!peer->ready) QThread::msleep(20);
        }
        return peer;
    }
    ~SpawnedPeer()
    {
        if (!m_pid) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    vltest::ScratchDir dir;
    int port = 0;
    bool ready = false;
    std::string failure;  // what the start attempts did, when none got ready

private:
    // The program's output goes to the file output, its errors too when errorsToo.
    void Spawn(const std::vector<std::string>& args, const std::string& output, bool errorsToo = false)
    {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errorsToo)
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    pid_t m_pid = 0;
};

// A bare implicit VR little endian image data set of the given size, made here: this test is
// about threads, the node's parse and the stored bytes are the check.
QByteArray SyntheticDataSet(const QString& sopClass, const QString& instance, const QString& series, int rows,
                            int columns)
{
    QByteArray out;
    const auto put = [&out](uint16_t group, uint16_t element, QByteArray value, char pad) {
        if (value.size() % 2) value.append(pad);
        const uint32_t n = uint32_t(value.size());
        const char head[8] = {char(group), char(group >> 8), char(element), char(element >> 8),
                              char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        out.append(head, 8).append(value);
    };
    const auto us = [](uint16_t v) { return QByteArray{char(v), char(v >> 8)}; };
    put(0x0008, 0x0016, sopClass.toLatin1(), 0);
    put(0x0008, 0x0018, instance.toLatin1(), 0);
    put(0x0008, 0x0060, "OT", ' ');
    put(0x0010, 0x0010, "Thread^Test", ' ');
    put(0x0020, 0x000D, (kRoot + ".1").toLatin1(), 0);
    put(0x0020, 0x000E, series.toLatin1(), 0);
    put(0x0028, 0x0002, us(1), 0);
    put(0x0028, 0x0004, "MONOCHROME2", ' ');
    put(0x0028, 0x0010, us(uint16_t(rows)), 0);
    put(0x0028, 0x0011, us(uint16_t(columns)), 0);
    put(0x0028, 0x0100, us(16), 0);
    put(0x0028, 0x0101, us(16), 0);
    put(0x0028, 0x0102, us(15), 0);
    put(0x0028, 0x0103, us(0), 0);
    QByteArray pixels(rows * columns * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < pixels.size(); ++i) pixels[i] = char((i * 7 + instance.size()) & 0xFF);
    put(0x7FE0, 0x0010, pixels, 0);
    return out;
}

}  // namespace

// A send job: SendFile on a worker thread while the main thread runs the socket's events. One
// object is larger than the sender's window, so the worker also waits for the written bytes.
TEST(CStoreThreads, WorkerThreadSendsWhileTheMainThreadRunsTheEvents)
{
    VL_REQUIRE_TOOL(QStringLiteral("storescp"));
    const auto spawned = SpawnedPeer::Storescp();
    SpawnedPeer& peer = *spawned;
    ASSERT_TRUE(peer.ready) << peer.failure;
    ClosedRecords::Reset();
    NetClosedCallback = ClosedRecords::Handler;
    ActivityTexts::texts.clear();
    NetStatusCallback = ActivityTexts::Handler;
    struct Object {
        QString sopClass, instance, series;
        QByteArray bytes;
    };
    std::vector<Object> objects;
    for (int i = 0; i < 6; ++i) {
        const QString sopClass = i == 5 ? kSC : kCT;
        const QString instance = kRoot + QStringLiteral(".5.%1").arg(i + 1);
        const QString series = kRoot + QStringLiteral(".6.%1").arg(i < 3 ? 1 : i == 5 ? 3 : 2);
        const int rows = i == 2 ? 1600 : 64;
        objects.push_back({sopClass, instance, series, SyntheticDataSet(sopClass, instance, series, rows, 1600)});
    }
    MCSocketCStoreSCU scu(QStringLiteral("VLVIEWER"), QStringLiteral("STORESCP"));
    ASSERT_TRUE(scu.Connect(QStringLiteral("127.0.0.1"), peer.port));
    std::atomic<bool> done{false};
    std::vector<bool> sent;
    bool released = false;
    // A std::thread: a QThread's end and deletion synchronise inside Qt, where the thread
    // sanitizer cannot see it.
    std::thread worker([&] {
        QStringList classes;
        for (const Object& o : objects) classes << o.sopClass;
        if (scu.AssociateContexts(QStringLiteral("C-STORE"), classes, {kImplicitLE})) {
            for (size_t i = 0; i < objects.size(); ++i)
                sent.push_back(scu.SendFile(int(i + 1), int(objects.size()), objects[i].sopClass, objects[i].instance,
                                            reinterpret_cast<const uint8_t*>(objects[i].bytes.constData()),
                                            uint64_t(objects[i].bytes.size()), objects[i].series));
            released = scu.Release(QStringLiteral("C-STORE"));
        }
        done = true;
    });
    const QDeadlineTimer deadline(60000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    scu.Close();
    ResetNetCallbacks();
    EXPECT_EQ(sent, std::vector<bool>(objects.size(), true)) << scu.GetLogText().toStdString();
    EXPECT_TRUE(released) << scu.GetLogText().toStdString();
    EXPECT_EQ(scu.GetResultText(), QStringLiteral("Succeeded"));
    EXPECT_EQ(RecordCounts(), (std::map<QString, int>{{kRoot + ".6.1", 3}, {kRoot + ".6.2", 2}, {kRoot + ".6.3", 1}}));
    {
        QMutexLocker locker(&ActivityTexts::lock);
        EXPECT_TRUE(ActivityTexts::texts.contains(QStringLiteral("Finished")));
    }
    // storescp writes each data set as it came, behind its file meta information.
    const QStringList received = DicomFilesBelow(peer.dir.path());
    ASSERT_EQ(received.size(), qsizetype(objects.size()));
    for (const Object& o : objects) {
        bool found = false;
        for (const QString& path : received) found = found || vltest::ReadFileBytes(path).endsWith(o.bytes);
        EXPECT_TRUE(found) << o.instance.toStdString();
    }
}

// A node that drops the connection while a worker thread is still handing over an object larger
// than the sender's window: the close ends the worker's wait at once.
TEST(CStoreThreads, ClosedConnectionEndsTheWorkersSend)
{
    const auto peer = SpawnedPeer::StoreNode("drop");
    ASSERT_TRUE(peer->ready);
    ClosedRecords::Reset();
    NetClosedCallback = ClosedRecords::Handler;
    MCSocketCStoreSCU scu(QStringLiteral("VLVIEWER"), QStringLiteral("RAWSTORE"));
    ASSERT_TRUE(scu.Connect(QStringLiteral("127.0.0.1"), peer->port));
    const QByteArray object(12 * 1024 * 1024, 'd');
    std::atomic<bool> done{false};
    bool sent = true;
    std::thread worker([&] {
        if (scu.AssociateContexts(QStringLiteral("C-STORE"), {kCT}, {kImplicitLE}))
            sent = scu.SendFile(1, 1, kCT, kRoot + QStringLiteral(".9.9"),
                                reinterpret_cast<const uint8_t*>(object.constData()), uint64_t(object.size()),
                                kRoot + QStringLiteral(".9"));
        done = true;
    });
    const QDeadlineTimer deadline(20000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    scu.Close();
    ResetNetCallbacks();
    EXPECT_FALSE(sent);
    EXPECT_TRUE(scu.GetLogText().contains(QStringLiteral("# Connection is closed\r\n"))) << scu.GetLogText().toStdString();
    EXPECT_FALSE(scu.GetLogText().contains(QStringLiteral("C-STORE request time out")));
    EXPECT_EQ(scu.GetResultText(), QStringLiteral("Failed"));
    EXPECT_TRUE(RecordCounts().empty());
}

namespace {

// The raw node: its port, and what it printed once the association ended.
class StorePeer {
public:
    explicit StorePeer(const QStringList& args)
    {
        m_process.StartPrintingPort(QStringLiteral("/usr/bin/python3"),
                                    QStringList{vltest::SourceDir() + QStringLiteral("/tests/net/storepeer.py")} + args);
    }
    int port() const { return m_process.port; }
    // The line starting with key once the node has finished; empty when it did not.
    QString Seen(const QString& key)
    {
        const QDeadlineTimer deadline(15000);
        while (!m_process.Output().contains(QStringLiteral("\nend")) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (const QString& line : m_process.Output().split('\n'))
            if (line.startsWith(key + ' ') || line == key) return line.mid(key.size()).trimmed();
        return QString();
    }

private:
    PeerProcess m_process;
};

struct RawStoreCase {
    const char* name;
    QStringList args;
    bool sent;           // SendFile's result
    bool counted;        // the object is in a series record
    QStringList lines;   // in the log, in order
};

void PrintTo(const RawStoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class RawStoreNode : public testing::TestWithParam<RawStoreCase> {
protected:
    void SetUp() override
    {
        ClosedRecords::Reset();
        NetClosedCallback = ClosedRecords::Handler;
    }
    void TearDown() override { ResetNetCallbacks(); }
};

}  // namespace

TEST_P(RawStoreNode, LogsTheOutcomeAndCountsOnlyStoredObjects)
{
    const RawStoreCase& c = GetParam();
    StorePeer peer(c.args);
    ASSERT_GT(peer.port(), 0);
    MCSocketCStoreSCU scu(QStringLiteral("VLVIEWER"), QStringLiteral("RAWSTORE"));
    ASSERT_TRUE(scu.Connect(QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(scu.AssociateContexts(QStringLiteral("C-STORE"), {kCT}, {kImplicitLE})) << scu.GetLogText().toStdString();
    const QByteArray object(10000, 'x');
    // Five seconds of silence pass in some twenty readings of this clock.
    const NetTickFunction previous = SetNetTickFunction(FastTicks);
    const bool sent = scu.SendFile(1, 1, kCT, kRoot + QStringLiteral(".9.1"),
                                   reinterpret_cast<const uint8_t*>(object.constData()), uint64_t(object.size()),
                                   kRoot + QStringLiteral(".9"));
    SetNetTickFunction(previous);
    scu.Release(QStringLiteral("C-STORE"));
    scu.Close();
    const QString log = scu.GetLogText();
    EXPECT_EQ(sent, c.sent) << log.toStdString();
    EXPECT_EQ(MissingInOrder(log, c.lines), QString()) << log.toStdString();
    EXPECT_EQ(RecordCounts().count(kRoot + QStringLiteral(".9")), c.counted ? 1u : 0u);
    EXPECT_EQ(scu.GetResultText(), c.counted ? QStringLiteral("Succeeded") : QStringLiteral("Failed"))
        << log.toStdString();
    // Whatever the node answers, the object went out in PDVs of 4096, 4096 and 1808 bytes.
    EXPECT_EQ(peer.Seen(QStringLiteral("pdvs")), QStringLiteral("4096 4096 1808"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RawStoreNode,
    testing::Values(
        RawStoreCase{"Stored", {"status", "0000"}, true, true, {"was sent successfully\r\n\r\n"}},
        RawStoreCase{"StoredWithWarningB000", {"status", "B000"}, true, true,
                     {"was sent successfully (warning status 0xB000)\r\n\r\n"}},
        RawStoreCase{"OutOfResourcesA700", {"status", "A700"}, true, false,
                     {"    - C-STORE-RSP was received from AE Title \"RAWSTORE\"\r\n",
                      "      0000\t 0900\t US\t 2\t 42752\r\n",
                      "was NOT sent successfully (status 0xA700)\r\n\r\n"}},
        RawStoreCase{"StaleMessageId", {"stale"}, false, false,
                     {"    - A response to another request (Message ID ", ") was ignored\r\n\r\n",
                      "    - C-STORE request time out\r\n\r\n"}},
        RawStoreCase{"Silent", {"silent"}, false, false, {"    - C-STORE request time out\r\n\r\n"}}),
    vltest::CaseName());

TEST(CStoreSCU, PeersMaximumPduLengthBoundsEveryPdu)
{
    StorePeer peer({QStringLiteral("status"), QStringLiteral("0000"), QStringLiteral("4096")});
    ASSERT_GT(peer.port(), 0);
    MCSocketCStoreSCU scu(QStringLiteral("VLVIEWER"), QStringLiteral("RAWSTORE"));
    ASSERT_TRUE(scu.Connect(QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(scu.AssociateContexts(QStringLiteral("C-STORE"), {kCT}, {kImplicitLE}));
    const QByteArray object(10000, 'y');
    EXPECT_TRUE(scu.SendFile(1, 1, kCT, kRoot + QStringLiteral(".9.2"),
                             reinterpret_cast<const uint8_t*>(object.constData()), uint64_t(object.size()),
                             kRoot + QStringLiteral(".9")))
        << scu.GetLogText().toStdString();
    EXPECT_TRUE(scu.Release(QStringLiteral("C-STORE")));
    scu.Close();
    EXPECT_EQ(peer.Seen(QStringLiteral("pdu")), QStringLiteral("4096"));
    EXPECT_EQ(peer.Seen(QStringLiteral("pdvs")), QStringLiteral("4090 4090 1820"));
}

TEST(CStoreSCU, ActivityGoesByPieceAndEndsFinished)
{
    StorePeer peer({QStringLiteral("status"), QStringLiteral("0000")});
    ASSERT_GT(peer.port(), 0);
    ActivityTexts::texts.clear();
    NetStatusCallback = ActivityTexts::Handler;
    MCSocketCStoreSCU scu(QStringLiteral("VLVIEWER"), QStringLiteral("RAWSTORE"));
    ASSERT_TRUE(scu.Connect(QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(scu.AssociateContexts(QStringLiteral("C-STORE"), {kCT, kSC}, {kImplicitLE}));
    const QByteArray object(10000, 'z');
    {
        QMutexLocker locker(&ActivityTexts::lock);
        ActivityTexts::texts.clear();
    }
    // The second object belongs to the second class: it goes on context 3.
    EXPECT_TRUE(scu.SendFile(1, 2, kCT, kRoot + QStringLiteral(".9.3"),
                             reinterpret_cast<const uint8_t*>(object.constData()), 10000, kRoot + QStringLiteral(".9")));
    EXPECT_TRUE(scu.SendFile(2, 2, kSC, kRoot + QStringLiteral(".9.4"),
                             reinterpret_cast<const uint8_t*>(object.constData()), 10000, kRoot + QStringLiteral(".9")));
    ResetNetCallbacks();
    scu.Release(QStringLiteral("C-STORE"));
    scu.Close();
    const QStringList expected{"Sending File 1 from 2 (40.96%)", "Sending File 1 from 2 (81.92%)",
                               "Sending File 1 from 2 (100.00%)", "Sending File 2 from 2 (40.96%)",
                               "Sending File 2 from 2 (81.92%)", "Sending File 2 from 2 (100.00%)", "Finished"};
    {
        QMutexLocker locker(&ActivityTexts::lock);
        EXPECT_EQ(ActivityTexts::texts, expected) << ActivityTexts::texts.join('|').toStdString();
    }
    EXPECT_EQ(peer.Seen(QStringLiteral("contexts")),
              QStringLiteral("1=%1 3=%2").arg(kCT, kSC));
    EXPECT_EQ(peer.Seen(QStringLiteral("sent")), QStringLiteral("1 3"));
}

TEST(CStoreSCU, ObjectOfAClassWithoutAContextIsNotSent)
{
    StorePeer peer({QStringLiteral("status"), QStringLiteral("0000")});
    ASSERT_GT(peer.port(), 0);
    MCSocketCStoreSCU scu(QStringLiteral("VLVIEWER"), QStringLiteral("RAWSTORE"));
    ASSERT_TRUE(scu.Connect(QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(scu.AssociateSingle(QStringLiteral("C-STORE"), kCT, kImplicitLE));
    const QByteArray object(100, 'w');
    EXPECT_FALSE(scu.SendFile(1, 1, kSC, kRoot + QStringLiteral(".9.5"),
                              reinterpret_cast<const uint8_t*>(object.constData()), 100, kRoot + QStringLiteral(".9")));
    EXPECT_TRUE(scu.GetLogText().contains(
        QStringLiteral("    - The object was NOT sent (its SOP class has no accepted presentation context)")));
    scu.Release(QStringLiteral("C-STORE"));
    scu.Close();
    EXPECT_EQ(peer.Seen(QStringLiteral("sent")), QString());
    EXPECT_EQ(scu.GetResultText(), QStringLiteral("Failed"));
}

// An answer to a request of two contexts read at every length it may arrive in, and with an item
// that claims more bytes than the PDU holds.
TEST(AssociateAcContexts, PartialAndOverlongAnswersAreNotRead)
{
    MCNetAssociationData request;
    request.m_presentationContexts = {{1, kCT, {kImplicitLE}}, {3, kSC, {kImplicitLE}}};
    const std::unique_ptr<MCNetData> ac = BuildAssociateAc(MCNetAAssociate(), request);
    const std::vector<uint8_t> bytes(ac->m_pBuffer.get(), ac->m_pBuffer.get() + ac->m_nLength);
    std::vector<MCNetContextResult> contexts;
    for (size_t n = 0; n < bytes.size(); ++n) {
        MCNetAAssociate assoc;
        EXPECT_FALSE(ParseAssociateAcContexts(assoc, bytes.data(), n, contexts)) << n;
        EXPECT_EQ(assoc.m_bNeedMore, 1) << n;
    }
    MCNetAAssociate assoc;
    ASSERT_TRUE(ParseAssociateAcContexts(assoc, bytes.data(), bytes.size(), contexts));
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[1].m_nID, 3);
    EXPECT_EQ(contexts[1].m_nResult, 0);
    EXPECT_EQ(contexts[1].m_strTransferSyntax, kImplicitLE);
    std::vector<uint8_t> overlong = bytes;
    overlong[74 + 2] = 0xFF;  // the application context item's length
    EXPECT_FALSE(ParseAssociateAcContexts(assoc, overlong.data(), overlong.size(), contexts));
    EXPECT_EQ(assoc.m_bNeedMore, 0);
    EXPECT_EQ(assoc.m_bAssociationPdu, 0);
}
