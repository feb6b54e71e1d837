// Network send jobs against dcmtk's storescp on 127.0.0.1: each job's thread sends its objects,
// posts its completion and is joined before its job goes; temporary files live in a private
// folder that goes with the job.
#include "net/netjobs.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "net/netcallbacks.h"
#include "net/netpeers.h"
#include "net/socketlistener.h"
#include "net/socketcstorescu.h"
#include "pixeldata/savetomemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <sys/stat.h>

using namespace nettest;

namespace {

// Bare implicit VR little endian CT data sets of one series, as the send writes them.
const char kMakeObjects[] = R"(
import sys, numpy as np
from pydicom.dataset import Dataset
from pydicom.uid import generate_uid
out, count, patient = sys.argv[1], int(sys.argv[2]), sys.argv[3]
study, series = generate_uid(), generate_uid()
for i in range(count):
    ds = Dataset()
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.SOPInstanceUID = generate_uid()
    ds.PatientName = patient
    ds.PatientID = patient + '-ID'
    ds.StudyInstanceUID = study
    ds.SeriesInstanceUID = series
    ds.Modality = 'CT'
    ds.InstanceNumber = i + 1
    ds.Rows = ds.Columns = 8
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = (np.arange(64, dtype=np.uint16) * (i + 1)).tobytes()
    ds.is_little_endian, ds.is_implicit_VR = True, True
    ds.save_as('%s/%d.dcm' % (out, i), write_like_original=True)
    print(ds.SOPInstanceUID, series)
)";

// Runs the event loop until the list is empty (the default handler reaps), at most 30 s.
bool WaitUntilEmpty(MCNetJobs& jobs)
{
    QDeadlineTimer deadline(30000);
    while (!jobs.IsEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return jobs.IsEmpty();
}

class NetJobsTest : public testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_TOOL(QStringLiteral("storescp"));
        VL_REQUIRE_TOOL(QStringLiteral("dcmdump"));
        if (const std::string missing = vltest::MissingPythonModules({"pydicom", "numpy"}); !missing.empty())
            VL_SKIP_OR_FAIL(missing);
    }

    // A job of count objects of one patient, its files copied into a private folder of the job.
    std::unique_ptr<MCNetJob> MakeJob(int port, int count, const QString& patient, QStringList* sources = nullptr)
    {
        const QString dir = m_scratch.file(patient);
        QDir().mkpath(dir);
        const vltest::ToolResult made = vltest::RunPython(QString::fromLatin1(kMakeObjects),
                                                          {dir, QString::number(count), patient});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QStringList uids = QString::fromLatin1(made.out).split('\n', Qt::SkipEmptyParts);
        auto job = std::make_unique<MCNetJob>();
        job->m_strLocalAETitle = QStringLiteral("VARLOTEST");
        job->m_strPeerAETitle = QStringLiteral("STORESCP");
        job->m_strHost = QStringLiteral("127.0.0.1");
        job->m_nPort = port;
        job->m_strTransferSyntax = kNetSendTransferSyntax;
        job->m_pSocket = std::make_unique<MCSocketCStoreSCU>(job->m_strLocalAETitle, job->m_strPeerAETitle);
        job->m_pTempFolder = std::make_unique<MCNetTempFolder>();
        for (int i = 0; i < count && i < uids.size(); ++i) {
            const QString source = dir + QStringLiteral("/%1.dcm").arg(i);
            const QStringList fields = uids[i].split(' ', Qt::SkipEmptyParts);
            MCNetThreadData object;
            object.m_strSOPClassUID = QStringLiteral("1.2.840.10008.5.1.4.1.1.2");
            object.m_strSOPInstanceUID = fields.value(0);
            object.m_strSeriesUID = fields.value(1);
            object.m_strFilePath = job->m_pTempFolder->Path() + QStringLiteral("/%1.tmp").arg(i);
            EXPECT_TRUE(QFile::copy(source, object.m_strFilePath));
            job->m_objects.push_back(object);
            if (sources) *sources << source;
        }
        return job;
    }

    vltest::ScratchDir m_scratch;
};

}  // namespace

TEST(NetTempFolder, IsOwnerOnlyTakesNamesExclusivelyAndGoesWithItsObject)
{
    QString path;
    {
        MCNetTempFolder folder;
        ASSERT_TRUE(folder.IsValid());
        path = folder.Path();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        CDicomFile object;
        object.m_bHasMeta = false;
        object.m_bExplicitVR = false;
        struct Row {
            uint16_t group, element;
            const char* value;
        };
        for (const Row& row : {Row{0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7"},
                               Row{0x0008, 0x0018, "1.2.826.0.1.3680043.8.498.1"}, Row{0x0008, 0x0060, "OT"},
                               Row{0x0010, 0x0010, "Doe^Jane"}, Row{0x0010, 0x0020, "ID1"},
                               Row{0x0020, 0x000D, "1.2.826.0.1.3680043.8.498.2"}}) {
            CDicomTag tag(row.group, row.element);
            tag.SetValue(static_cast<uint32_t>(std::strlen(row.value)), row.value);
            tag.PadValue();
            object.InsertTag(&tag);
        }
        const QString first = WriteTempFileForSending(object, 3, folder);
        ASSERT_EQ(first, path + QStringLiteral("/3.tmp"));
        ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A bare implicit VR little endian data set, as dcmdump reads it.
        const vltest::ToolResult dump = vltest::RunTool(QStringLiteral("dcmdump"), {QStringLiteral("-q"), first});
        EXPECT_TRUE(dump.out.contains("(0008,0016) UI =SecondaryCaptureImageStorage")) << dump.out.constData();
        // The same index again is refused: names are never shared.
        EXPECT_EQ(WriteTempFileForSending(object, 3, folder), QString());
        MCNetTempFolder other;
        EXPECT_NE(other.Path(), path);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(NetReadFileBytes, RefusesMissingAndEmptyFiles)
{
    vltest::ScratchDir dir;
    QByteArray bytes;
    EXPECT_FALSE(ReadFileBytes(dir.file("missing"), bytes));
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("empty"), QByteArray()));
    EXPECT_FALSE(ReadFileBytes(dir.file("empty"), bytes));
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("data"), QByteArray("\x08\x00\x16\x00", 4)));
    EXPECT_TRUE(ReadFileBytes(dir.file("data"), bytes));
    EXPECT_EQ(bytes, QByteArray("\x08\x00\x16\x00", 4));
}

TEST_F(NetJobsTest, TwoJobsSendTheirObjectsAndAreJoinedAndReaped)
{
    auto peer = StartStorescp(QStringLiteral("STORESCP"));
    ASSERT_FALSE(HasFailure());
    MCNetJobs jobs;
    int posted = 0;
    jobs.SetCommandHandler([&](int id) {
        EXPECT_EQ(id, kNetJobDoneCommand);
        ++posted;
        jobs.ReapFinished();
    });
    QStringList sources;
    QStringList folders;
    for (const char* patient : {"ALPHA", "BRAVO"}) {
        std::unique_ptr<MCNetJob> job = MakeJob(peer->port, 2, QString::fromLatin1(patient), &sources);
        folders << job->m_pTempFolder->Path();
        MCNetJob* listed = jobs.AddJob(std::move(job));
        ASSERT_NE(listed, nullptr);
        jobs.StartThread(listed, SendJobThreadProc);
    }
    EXPECT_EQ(jobs.GetCount(), 2u);
    ASSERT_TRUE(WaitUntilEmpty(jobs)) << peer->Output().toStdString();
    EXPECT_EQ(posted, 2);
    for (const QString& folder : folders) EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();

    // What storescp stored is what was sent, element for element.
    const QStringList received = QDir(peer->dir.path()).entryList(QDir::Files);
    ASSERT_EQ(received.size(), sources.size()) << peer->Output().toStdString();
    QStringList receivedDumps;
    for (const QString& name : received) receivedDumps << vltest::DumpedDataSetLines(peer->dir.file(name)).join('\n');
    for (const QString& source : sources)
        EXPECT_TRUE(receivedDumps.contains(vltest::DumpedDataSetLines(source).join('\n'))) << source.toStdString();
}

namespace {

QStringList g_received;

bool RecordReceived(MCSocket*, uint16_t, CDicomFile*, const QString& sopInstanceUid, int, MCNetReceivedObject&,
                    QString&, MCNetTransfer&)
{
    g_received << sopInstanceUid;
    return false;
}

// A small secondary capture data set of our own, without file meta information.
std::unique_ptr<CDicomFile> MakeObject(const QString& instance)
{
    auto file = std::make_unique<CDicomFile>();
    file->m_bHasMeta = false;
    file->m_bExplicitVR = false;
    const QByteArray uid = instance.toLatin1();
    struct Row {
        uint16_t group, element;
        QByteArray value;
    };
    for (const Row& row : {Row{0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7"}, Row{0x0008, 0x0018, uid},
                           Row{0x0008, 0x0060, "OT"}, Row{0x0010, 0x0010, "Doe^Jane"}, Row{0x0010, 0x0020, "ID1"},
                           Row{0x0020, 0x000D, "1.2.826.0.1.3680043.8.498.2"},
                           Row{0x0020, 0x000E, "1.2.826.0.1.3680043.8.498.3"}}) {
        CDicomTag tag(row.group, row.element);
        tag.SetValue(static_cast<uint32_t>(row.value.size()), row.value.constData());
        tag.PadValue();
        file->InsertTag(&tag);
    }
    return file;
}

// A send job to the own responder at 127.0.0.1:port, without objects yet.
std::unique_ptr<MCNetJob> OwnNodeJob(int port)
{
    auto job = std::make_unique<MCNetJob>();
    job->m_strLocalAETitle = QStringLiteral("VARLOTEST");
    job->m_strPeerAETitle = QStringLiteral("OWNSCP");
    job->m_strHost = QStringLiteral("127.0.0.1");
    job->m_nPort = port;
    job->m_pSocket = std::make_unique<MCSocketCStoreSCU>(job->m_strLocalAETitle, job->m_strPeerAETitle);
    return job;
}

// A job of count such objects to 127.0.0.1:port, written into its private folder.
std::unique_ptr<MCNetJob> MakeOwnJob(int port, int count, int tag, QStringList* sent = nullptr)
{
    std::unique_ptr<MCNetJob> job = OwnNodeJob(port);
    job->m_pTempFolder = std::make_unique<MCNetTempFolder>();
    for (int i = 0; i < count; ++i) {
        const QString instance = QStringLiteral("1.2.826.0.1.3680043.8.498.4.%1.%2").arg(tag).arg(i);
        std::unique_ptr<CDicomFile> object = MakeObject(instance);
        MCNetThreadData data;
        data.m_strSOPClassUID = QStringLiteral("1.2.840.10008.5.1.4.1.1.7");
        data.m_strSOPInstanceUID = instance;
        data.m_strSeriesUID = object->GetSeriesInstanceUID();
        data.m_strFilePath = WriteTempFileForSending(*object, i, *job->m_pTempFolder);
        EXPECT_FALSE(data.m_strFilePath.isEmpty());
        job->m_objects.push_back(data);
        if (sent) *sent << instance;
    }
    return job;
}

// Takes connections and never answers them.
class SilentPeer {
public:
    SilentPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) m_taken.emplace_back(s);
        });
    }
    int port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_taken;
};

// The program's own storage responder on a free loopback port, filing into incoming, each
// object it receives recorded in g_received; the port, 0 when it cannot listen.
int ListenAsOwnResponder(MCSocketListener& listener, const vltest::ScratchDir& incoming)
{
    MCResponderSettings settings;
    settings.m_strIncomingFolder = incoming.path();
    settings.m_bAcceptKnownNodesOnly = false;
    listener.SetSettings(settings);
    const int port = FreeLoopbackPort();
    if (!listener.Listen(port, QStringLiteral("OWNSCP"))) return 0;
    g_received.clear();
    NetStoreCallback = RecordReceived;
    return port;
}

}  // namespace

TEST(NetJobsInProcess, DestructionEndsAndJoinsARunningJob)
{
    SilentPeer peer;
    QString folder;
    {
        MCNetJobs jobs;
        std::unique_ptr<MCNetJob> job = MakeOwnJob(peer.port(), 1, 7);
        folder = job->m_pTempFolder->Path();
        MCNetJob* listed = jobs.AddJob(std::move(job));
        ASSERT_NE(listed, nullptr);
        jobs.StartThread(listed, SendJobThreadProc);
        // The thread waits for an answer that never comes; closing ends that wait.
        QThread::msleep(200);
        QCoreApplication::processEvents();
        EXPECT_FALSE(listed->m_bDone);
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(NetJobsInProcess, CloseAllEndsTheWaitsAndThePostedCommandsReapTheJobs)
{
    SilentPeer peer;
    MCNetJobs jobs;
    for (int tag : {8, 9}) {
        MCNetJob* listed = jobs.AddJob(MakeOwnJob(peer.port(), 1, tag));
        ASSERT_NE(listed, nullptr);
        jobs.StartThread(listed, SendJobThreadProc);
    }
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(jobs.GetCount(), 2u);
    jobs.CloseAll();
    EXPECT_TRUE(WaitUntilEmpty(jobs));
}

TEST(NetJobsInProcess, RefusedConnectionListsNoJobAndLeavesNoFile)
{
    MCNetJobs jobs;
    std::unique_ptr<MCNetJob> job = MakeOwnJob(FreeLoopbackPort(), 1, 10);
    const QString folder = job->m_pTempFolder->Path();
    EXPECT_EQ(jobs.AddJob(std::move(job)), nullptr);
    EXPECT_TRUE(jobs.IsEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Without peer processes (so that it also runs under ThreadSanitizer): two jobs send to the
// program's own storage responder; their threads post, are joined and their folders go.
TEST(NetJobsInProcess, TwoJobsSendToTheOwnResponderAndAreReaped)
{
    vltest::ScratchDir incoming;
    MCSocketListener listener;
    const int port = ListenAsOwnResponder(listener, incoming);
    ASSERT_GT(port, 0);

    MCNetJobs jobs;
    QStringList sent;
    QStringList folders;
    for (int tag : {1, 2}) {
        std::unique_ptr<MCNetJob> job = MakeOwnJob(port, 2, tag, &sent);
        folders << job->m_pTempFolder->Path();
        MCNetJob* listed = jobs.AddJob(std::move(job));
        ASSERT_NE(listed, nullptr);
        jobs.StartThread(listed, SendJobThreadProc);
    }
    EXPECT_TRUE(WaitUntilEmpty(jobs));
    for (const QString& folder : folders) EXPECT_FALSE(QFileInfo::exists(folder));
    // The responder's connections end on its own thread's events.
    QDeadlineTimer settle(5000);
    while (g_received.size() < sent.size() && !settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    g_received.sort();
    sent.sort();
    EXPECT_EQ(g_received, sent);
    ResetNetCallbacks();
    listener.Close();
}

// An object sent from memory carries the bytes its temporary file held, palette elements of a
// data set without a palette left out alike; the send takes them once, and then the object has
// only its file (if any).
TEST(NetObjectBytes, MadeInMemoryEqualTheFileAndAreTakenOnce)
{
    struct Case {
        const char* name;
        bool paletteElements;
    };
    for (const Case& c : {Case{"plain", false}, Case{"stray palette", true}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDicomFile> object = MakeObject(QStringLiteral("1.2.826.0.1.3680043.8.498.5.1"));
        if (c.paletteElements) {
            CDicomTag tag(0x0028, 0x1201);
            const uint16_t lut[4] = {1, 2, 3, 4};
            tag.SetValue(sizeof lut, lut);
            object->InsertTag(&tag);
        }
        MCNetTempFolder folder;
        const QString path = WriteTempFileForSending(*object, 0, folder);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray file = vltest::ReadFileBytes(path);
        ASSERT_FALSE(file.isEmpty());
        EXPECT_EQ(file.contains(QByteArray("\x28\x00\x01\x12", 4)), false);
        MCNetThreadData data;
        ASSERT_TRUE(SaveDicomFileToMemory(*object, data.m_bytes));
        EXPECT_EQ(data.m_bytes, file);
        // The palette element is back in the data set after each write.
        EXPECT_EQ(object->FindTag(0x0028, 0x1201) != nullptr, c.paletteElements);
        QByteArray taken;
        ASSERT_TRUE(TakeObjectBytes(data, taken));
        EXPECT_EQ(taken, file);
        EXPECT_TRUE(data.m_bytes.isEmpty());
        EXPECT_FALSE(TakeObjectBytes(data, taken));
        data.m_strFilePath = path;
        ASSERT_TRUE(TakeObjectBytes(data, taken));
        EXPECT_EQ(taken, file);
    }
}

namespace {

// One object made in memory for a feed, as the send makes it.
MCNetThreadData MadeObject(const QString& instance)
{
    std::unique_ptr<CDicomFile> object = MakeObject(instance);
    MCNetThreadData data;
    data.m_strSOPClassUID = QStringLiteral("1.2.840.10008.5.1.4.1.1.7");
    data.m_strSOPInstanceUID = instance;
    data.m_strSeriesUID = object->GetSeriesInstanceUID();
    EXPECT_TRUE(SaveDicomFileToMemory(*object, data.m_bytes));
    return data;
}

std::unique_ptr<MCNetJob> MakeFedJob(int port, const std::shared_ptr<MCNetObjectFeed>& feed)
{
    std::unique_ptr<MCNetJob> job = OwnNodeJob(port);
    job->m_pFeed = feed;
    return job;
}

// The texts "Sending File n from count" the job's requester showed, once each.
QStringList g_sendingTexts;
std::mutex g_sendingTextsLock;

void RecordSendingText(MCSocket* socket)
{
    const QString text = socket->GetActivityText();
    if (!text.startsWith(QLatin1String("Sending File"))) return;
    const QString head = text.section(QLatin1String(" ("), 0, 0);
    std::lock_guard<std::mutex> lock(g_sendingTextsLock);
    if (!g_sendingTexts.contains(head)) g_sendingTexts << head;
}

}  // namespace

// A job whose objects are still being made: it sends each as soon as it is handed over, in
// order, while the next is not made yet (each is on the responder before the next is put); an
// object that could not be made leaves the count, and the job ends once the feed is finished.
TEST(NetJobsInProcess, AFedJobSendsEachObjectWhileTheNextIsMade)
{
    vltest::ScratchDir incoming;
    MCSocketListener listener;
    const int port = ListenAsOwnResponder(listener, incoming);
    ASSERT_GT(port, 0);
    g_sendingTexts.clear();
    NetStatusCallback = RecordSendingText;

    const auto feed = std::make_shared<MCNetObjectFeed>(QStringList{QStringLiteral("1.2.840.10008.5.1.4.1.1.7")}, 4);
    MCNetJobs jobs;
    MCNetJob* listed = jobs.AddJob(MakeFedJob(port, feed));
    ASSERT_NE(listed, nullptr);
    jobs.StartThread(listed, SendJobThreadProc);
    QStringList put;
    for (int i = 0; i < 3; ++i) {
        if (i == 2) feed->Drop();
        const QString instance = QStringLiteral("1.2.826.0.1.3680043.8.498.6.%1").arg(i);
        ASSERT_TRUE(feed->Put(MadeObject(instance)));
        put << instance;
        // The responder runs on this thread's events.
        QDeadlineTimer arrived(10000);
        while (g_received.size() < put.size() && !arrived.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(g_received, put) << "object " << i;
    }
    EXPECT_FALSE(listed->m_bDone);
    feed->Finish();
    EXPECT_TRUE(WaitUntilEmpty(jobs));
    EXPECT_EQ(g_received, put);
    // The bytes sent came back for the maker's next object.
    const QByteArray spare = feed->TakeSpare();
    EXPECT_TRUE(spare.isEmpty());
    EXPECT_GT(spare.capacity(), 0);
    {
        std::lock_guard<std::mutex> lock(g_sendingTextsLock);
        EXPECT_EQ(g_sendingTexts, QStringList({QStringLiteral("Sending File 1 from 4"),
                                               QStringLiteral("Sending File 2 from 4"),
                                               QStringLiteral("Sending File 3 from 3")}));
    }
    ResetNetCallbacks();
    listener.Close();
}

TEST(NetObjectFeed, SentBytesComeBackEmptiedTwoAtMostAndNeverAShared)
{
    MCNetObjectFeed feed(QStringList{QStringLiteral("1.2.840.10008.5.1.4.1.1.7")}, 3);
    EXPECT_EQ(feed.TakeSpare().capacity(), 0);   // none given back yet
    // What the maker has made ahead of the sender.
    EXPECT_EQ(feed.Waiting(), 0);
    ASSERT_TRUE(feed.Put(MCNetThreadData()));
    ASSERT_TRUE(feed.Put(MCNetThreadData()));
    EXPECT_EQ(feed.Waiting(), 2);
    MCNetThreadData taken;
    int count = 0;
    ASSERT_TRUE(feed.Next(taken, count, [] { return false; }));
    EXPECT_EQ(feed.Waiting(), 1);
    QByteArray first(100000, 'a');
    const char* firstBytes = first.constData();
    feed.GiveBack(std::move(first));
    QByteArray shared(70000, 'b');
    const QByteArray holder = shared;
    feed.GiveBack(std::move(shared));   // another still reads it: not written into
    feed.GiveBack(QByteArray(50000, 'c'));
    feed.GiveBack(QByteArray(60000, 'd'));   // a third is not kept
    const QByteArray a = feed.TakeSpare(), b = feed.TakeSpare(), none = feed.TakeSpare();
    EXPECT_TRUE(a.isEmpty() && b.isEmpty());
    EXPECT_GE(std::min(a.capacity(), b.capacity()), 50000);
    EXPECT_TRUE(a.constData() == firstBytes || b.constData() == firstBytes);
    EXPECT_EQ(none.capacity(), 0);
    EXPECT_EQ(holder, QByteArray(70000, 'b'));
    feed.Stop();
    feed.GiveBack(QByteArray(1000, 'e'));   // a stopped feed keeps nothing
    EXPECT_EQ(feed.TakeSpare().capacity(), 0);
}

// Once the job's connection is closed the feed takes no more objects, so the maker stops.
TEST(NetJobsInProcess, AFedJobThatEndsStopsItsMaker)
{
    SilentPeer peer;
    const auto feed = std::make_shared<MCNetObjectFeed>(QStringList{QStringLiteral("1.2.840.10008.5.1.4.1.1.7")}, 3);
    MCNetJobs jobs;
    MCNetJob* listed = jobs.AddJob(MakeFedJob(peer.port(), feed));
    ASSERT_NE(listed, nullptr);
    jobs.StartThread(listed, SendJobThreadProc);
    EXPECT_FALSE(feed->Stopped());
    jobs.CloseAll();
    EXPECT_TRUE(WaitUntilEmpty(jobs));
    EXPECT_TRUE(feed->Stopped());
    EXPECT_FALSE(feed->Put(MadeObject(QStringLiteral("1.2.826.0.1.3680043.8.498.6.9"))));
}
