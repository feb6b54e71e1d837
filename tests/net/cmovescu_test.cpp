// C-MOVE against independent archives (dcmqrscp checking identifiers, Orthanc) that send to a
// storescp destination: each retrieve ends on the node's final response, and a refused one logs
// the node's status. The counting, time limits and threads run against a scripted node.
#include "net/netdimse.h"
#include "net/netpeers.h"
#include "net/scp_fixture.h"
#include "net/socket.h"
#include "net/socketcmovescu.h"
#include "net/socketlistener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <gtest/gtest.h>
#include <thread>

using namespace nettest;

namespace {

const QStringList kSyntaxes{QStringLiteral("1.2.840.10008.1.2"), QStringLiteral("1.2.840.10008.1.2.1"),
                            QStringLiteral("1.2.840.10008.1.2.2")};

MCNetField Text(uint16_t group, uint16_t element, const QByteArray& value)
{
    MCNetField f;
    f.Set(group, element, uint32_t(value.size()), value.constData(), '\0');
    return f;
}

// Returns an array owned by the caller. RunMove takes it over and hands it to Retrieve, or deletes
// it when there is no connection, so each call of RunMove needs a fresh one. The fields are
// appended in ascending tag order, as a DICOM data set requires.
MCNetFieldArray* SeriesIdentifier(const char* study, const char* series)
{
    auto* identifier = new MCNetFieldArray;
    identifier->Append(Text(0x0010, 0x0010, "DOE^JANE"));
    identifier->Append(Text(0x0020, 0x000D, study));
    identifier->Append(Text(0x0020, 0x000E, series));
    return identifier;
}

// Plain copies of the socket's counters, taken when the retrieve is over. A finalStatus of 0 is
// both the default and the code for success, so it proves little without retrieved, responses or
// the log.
struct MoveRun {
    bool connected = false, retrieved = false;
    int32_t transferred = 0, responses = 0, failed = 0;
    uint16_t finalStatus = 0;
    uint16_t messageId = 0;
    QString log;
};

// One retrieve as the query dialog runs it in the foreground; onWorker runs Retrieve on a worker
// thread while this one keeps the sockets' notifications going, as a background job does.
MoveRun RunMove(int port, const QString& called, const QString& local, MCNetFieldArray* identifier,
                bool onWorker = false, MCSocketListener* listener = nullptr)
{
    MoveRun run;
    MCSocketCMoveSCU move(local, called, listener);
    run.connected = move.Connect(QStringLiteral("127.0.0.1"), port);
    if (run.connected) {
        if (onWorker) {
            // Atomic because the worker sets it while this thread polls it. run.retrieved can be a
            // plain bool: it is written before the worker ends and read after join, which orders
            // the two accesses.
            std::atomic<bool> done{false};
            std::thread worker([&] {
                run.retrieved = move.Retrieve(kSyntaxes, identifier);
                done = true;
            });
            // Bounds the time spent on processing events, not the worker: after 60 s the loop ends
            // and join waits until Retrieve returns.
            const QDeadlineTimer deadline(60000);
            while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // The lambda holds references to run, move, identifier and done, so the worker has to
            // be finished before any of them goes out of scope, and before Close is called on the
            // socket.
            worker.join();
        } else {
            run.retrieved = move.Retrieve(kSyntaxes, identifier);
        }
    } else {
        // Retrieve was not called, so nobody has taken over the identifier and it has to be freed
        // here.
        delete identifier;
    }
    // Close comes before the copies below, so the log includes the release and the counters have
    // their last values.
    move.Close();
    run.transferred = move.m_nTransferred;
    run.responses = move.m_nResponses;
    run.failed = move.m_nFailed;
    run.finalStatus = move.m_nFinalStatus;
    run.messageId = move.m_nMessageId;
    run.log = move.GetLogText();
    return run;
}

// The head of the block that a failed retrieve writes to the log. Tests look for it both ways:
// present after a refusal or a warning, absent after a complete transfer. It starts with the line
// break, so it matches only at the start of a line.
const QString kBlockStart = QStringLiteral("\r\n==========================================\r\n### Files were NOT received\r\n");

struct ArchiveCase {
    const char* name;
    const char* program;
};

void PrintTo(const ArchiveCase& c, std::ostream* os)
{
    *os << c.name;
}

// One filled archive and its destination per program for the whole suite.
struct Archive {
    // Declared before node and therefore destroyed after it: the archive goes away first, while
    // the destination it sends to still exists.
    std::unique_ptr<PeerProcess> destination;
    std::unique_ptr<PeerProcess> node;
    vltest::ScratchDir objects;
};
std::map<std::string, std::unique_ptr<Archive>> g_archives;

class ArchiveMove : public testing::TestWithParam<ArchiveCase> {
protected:
    void SetUp() override
    {
        VL_REQUIRE_TOOL(QString::fromLatin1(GetParam().program));
        VL_REQUIRE_TOOL(QStringLiteral("storescp"));
        VL_REQUIRE_TOOL(QStringLiteral("storescu"));
        VL_REQUIRE_PYDICOM();
        std::unique_ptr<Archive>& a = g_archives[GetParam().name];
        if (!a) {
            a = std::make_unique<Archive>();
            const QStringList files = MakeQrObjects(a->objects.path());
            ASSERT_FALSE(files.isEmpty());
            // Started before the archive, because the archive's configuration below needs the port
            // this process listens on.
            a->destination = StartStorescp(QStringLiteral("DESTAE"));
            ASSERT_FALSE(HasFailure());
            // A C-MOVE request names its destination by AE title alone, without host or port. The
            // archive can only send to titles it has been configured with, so the pair is handed
            // over at start.
            const QList<MoveDestination> destinations{{QStringLiteral("DESTAE"), a->destination->port}};
            if (QLatin1String(GetParam().program) == QLatin1String("dcmqrscp")) {
                // The option -XM makes dcmqrscp check the validity of C-MOVE identifiers, so a
                // malformed request from us would not pass unnoticed.
                a->node = StartDcmqrscpArchive(QStringLiteral("QRAE"), destinations, {QStringLiteral("-XM")});
                ASSERT_FALSE(HasFailure());
                ASSERT_TRUE(StoreWithStorescu(a->node->port, QStringLiteral("QRAE"), files));
            } else {
                int http = 0;
                a->node = StartOrthancArchive(QStringLiteral("QRAE"), destinations, http);
                ASSERT_FALSE(HasFailure());
                ASSERT_TRUE(UploadToOrthanc(http, files));
            }
        }
        ASSERT_TRUE(a->node && a->destination);
        // A borrowed pointer: g_archives keeps the ownership, and the entry lives until
        // TearDownTestSuite clears the map after the last test.
        m_archive = a.get();
    }
    static void TearDownTestSuite() { g_archives.clear(); }
    Archive* m_archive = nullptr;
};

}  // namespace

TEST_P(ArchiveMove, SeriesOfOneTwoAndThreeObjectsEndOnTheFinalResponse)
{
    for (const QrSeries& series : kQrSeries) {
        SCOPED_TRACE(series.seriesUid);
        // The third argument is our own AE title, and the retrieve names that title as its
        // destination. Calling ourselves DESTAE therefore makes the archive send to the storescp
        // process and not to us.
        const MoveRun run = RunMove(m_archive->node->port, QStringLiteral("QRAE"), QStringLiteral("DESTAE"),
                                    SeriesIdentifier(series.studyUid, series.seriesUid));
        ASSERT_TRUE(run.retrieved) << run.log.toStdString();
        EXPECT_EQ(run.finalStatus, 0x0000) << run.log.toStdString();
        EXPECT_EQ(run.transferred, series.objects) << run.log.toStdString();
        // A retrieve can also end because the node falls silent. Without this check such an end
        // could hide behind correct counts, and the test would no longer show that the final
        // response was recognised.
        EXPECT_FALSE(run.log.contains(QStringLiteral("Time-out"))) << run.log.toStdString();
        EXPECT_FALSE(run.log.contains(kBlockStart)) << run.log.toStdString();
        // The lines must appear in this order. The fourth is the status element 0000,0900 with
        // value 0, so a final success has to be logged after the first response line and before
        // the release.
        EXPECT_EQ(MissingInOrder(run.log, {QStringLiteral("# Try to send C-MOVE-RQ to AE Title \"QRAE\"...\r\n"),
                                           QStringLiteral("    - C-MOVE-RQ was sent\r\n\r\n# Wait for C-MOVE-RSP...\r\n"),
                                           QStringLiteral("    - C-MOVE-RSP was received from AE Title \"QRAE\"\r\n"),
                                           QStringLiteral("      0000\t 0900\t US\t 2\t 0\r\n"),
                                           QStringLiteral("    - A-RELEASE-AC was received from AE Title \"QRAE\"\r\n")}),
                  QString())
            << run.log.toStdString();
        // Every object of the series reached the destination.
        for (int i = 1; i <= series.objects; ++i) {
            // An object's UID is its series UID with a running number appended: series 2.25.7711
            // and i = 1 give 2.25.77111. The wildcard below allows for whatever storescp puts in
            // front of the UID in its file names.
            const QString uid = QStringLiteral("%1%2").arg(QLatin1String(series.seriesUid)).arg(i);
            EXPECT_EQ(QDir(m_archive->destination->dir.path()).entryList({"*" + uid}, QDir::Files).size(), 1) << uid.toStdString();
        }
    }
}

TEST_P(ArchiveMove, UnknownDestinationIsRefusedWithTheNodesStatus)
{
    // NOBODY is not among the destinations the archive was started with, so the request itself is
    // well formed and the destination is the one thing wrong with it.
    const MoveRun run = RunMove(m_archive->node->port, QStringLiteral("QRAE"), QStringLiteral("NOBODY"),
                                SeriesIdentifier(kQrSeries[0].studyUid, kQrSeries[0].seriesUid));
    // true means that the retrieve ran to its end, not that objects arrived. Whether it worked has
    // to be read from finalStatus.
    EXPECT_TRUE(run.retrieved) << run.log.toStdString();
    // A refusal comes as a single final response with no pending one before it. The test stops
    // here if that fails, since the status checks below would then look at something else.
    ASSERT_EQ(run.responses, 1) << run.log.toStdString();
    // Neither success nor pending. The exact code is checked for dcmqrscp only: 0xA801, move
    // destination unknown in the DICOM standard. For Orthanc any other failure code is accepted.
    EXPECT_NE(run.finalStatus, 0x0000);
    EXPECT_NE(run.finalStatus, 0xFF00);
    if (QLatin1String(GetParam().program) == QLatin1String("dcmqrscp")) {
        EXPECT_EQ(run.finalStatus, 0xA801);
    }
    // For 0xA801 this gives "0xA801 (". It stops at the bracket, so the wording of the explanation
    // that follows is left open.
    const QString status = QString::asprintf("0x%04X (", run.finalStatus);
    EXPECT_EQ(MissingInOrder(run.log, {QStringLiteral("    - C-MOVE failed with status ") + status, kBlockStart,
                                       QStringLiteral("Status: ") + status,
                                       QStringLiteral("==========================================\r\n\r\n"),
                                       QStringLiteral("# Try to send A-RELEASE-RQ"),
                                       QStringLiteral("    - A-RELEASE-AC was received from AE Title \"QRAE\"\r\n")}),
              QString())
        << run.log.toStdString();
    EXPECT_FALSE(run.log.contains(QStringLiteral("Time-out")));
}

const ArchiveCase kDcmqrscp{"dcmqrscp", "dcmqrscp"};
const ArchiveCase kOrthanc{"Orthanc", "Orthanc"};
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveMove, testing::Values(kDcmqrscp, kOrthanc), vltest::CaseName());

namespace {

// Retrieves into our own storage responder, the destination named by our AE title.
class MoveToOurResponder : public scptest::ResponderTest, public testing::WithParamInterface<ArchiveCase> {
protected:
    void SetUp() override
    {
        // The base class has to be set up first, because settings, listener and port used below
        // come from it.
        scptest::ResponderTest::SetUp();
        VL_REQUIRE_TOOL(QString::fromLatin1(GetParam().program));
        VL_REQUIRE_TOOL(QStringLiteral("storescu"));
        VL_REQUIRE_PYDICOM();
        // Added before Start, so the responder already knows the archive's title when it begins to
        // listen.
        settings.m_knownAETitles << QStringLiteral("QRAE");
        ASSERT_TRUE(Start());
        const QStringList files = MakeQrObjects(objects.path());
        ASSERT_FALSE(files.isEmpty());
        // Built after Start, when our responder is running. VLVIEWER is also the local title the
        // test passes to RunMove, which is how the archive's objects find their way to us.
        const QList<MoveDestination> destinations{{QStringLiteral("VLVIEWER"), port}};
        if (QLatin1String(GetParam().program) == QLatin1String("dcmqrscp")) {
            node = StartDcmqrscpArchive(QStringLiteral("QRAE"), destinations, {QStringLiteral("-XM")});
            ASSERT_FALSE(HasFailure());
            ASSERT_TRUE(StoreWithStorescu(node->port, QStringLiteral("QRAE"), files));
        } else {
            int http = 0;
            node = StartOrthancArchive(QStringLiteral("QRAE"), destinations, http);
            ASSERT_FALSE(HasFailure());
            ASSERT_TRUE(UploadToOrthanc(http, files));
        }
    }
    vltest::ScratchDir objects;
    // Kept per test and not in g_archives, because the node's configuration holds the port of this
    // fixture's own responder.
    std::unique_ptr<PeerProcess> node;
};

}  // namespace

TEST_P(MoveToOurResponder, EveryObjectLandsWhileTheTransferIsSeenActive)
{
    // Seen::filed goes on growing over the whole loop, so it is compared with a running total: a
    // series of two objects after one with a single object raises the total from 1 to 3.
    int filed = 0;
    for (const QrSeries& series : kQrSeries) {
        SCOPED_TRACE(series.seriesUid);
        // The series of three runs as a background retrieve does, on a worker thread.
        const MoveRun run = RunMove(node->port, QStringLiteral("QRAE"), QStringLiteral("VLVIEWER"),
                                    SeriesIdentifier(series.studyUid, series.seriesUid), series.objects == 3,
                                    &listener);
        ASSERT_TRUE(run.retrieved) << run.log.toStdString();
        EXPECT_EQ(run.finalStatus, 0x0000) << run.log.toStdString();
        EXPECT_EQ(run.transferred, series.objects);
        EXPECT_FALSE(run.log.contains(QStringLiteral("Time-out"))) << run.log.toStdString();
        EXPECT_FALSE(run.log.contains(kBlockStart)) << run.log.toStdString();
        filed += series.objects;
        // Checked right after RunMove returns and without waiting, so the objects have to be filed
        // by the time the retrieve is over. It is fatal because the per-object checks below rely
        // on the list being complete.
        ASSERT_EQ(scptest::Seen::filed.size(), filed) << scptest::Seen::ResponderLogs().toStdString();
        for (int i = 1; i <= series.objects; ++i)
            EXPECT_EQ(scptest::Seen::filed.filter(QStringLiteral("-%1%2").arg(QLatin1String(series.seriesUid)).arg(i)).size(), 1);
    }
    // The responder saw each object under a Move Originator Message ID whose transfer was active.
    ASSERT_EQ(scptest::Seen::transferActiveWhileStoring.size(), size_t(filed));
    // One entry was recorded for each stored object. A false would mean that the responder could
    // not link the object to a running retrieve.
    for (bool active : scptest::Seen::transferActiveWhileStoring) EXPECT_TRUE(active);
    Settle();
}

INSTANTIATE_TEST_SUITE_P(Archives, MoveToOurResponder, testing::Values(kDcmqrscp, kOrthanc), vltest::CaseName());

namespace {


// Static, because the callback is a free function that gets nothing but the socket and has no
// other place to store what it sees. Tests have to clear both lists before they use them.
struct Progress {
    static inline std::vector<std::pair<int32_t, int32_t>> calls;  // transferred, remaining
    static inline std::vector<std::thread::id> threads;
};

// Takes a snapshot of the counters at the moment of the call; reading them after the run would
// show the last values only. The calling thread is recorded with it, so the test can tell where
// the callback ran.
void RecordProgress(MCSocketCMoveSCU* move)
{
    Progress::calls.emplace_back(move->m_nTransferred.load(), move->m_nRemaining.load());
    Progress::threads.push_back(std::this_thread::get_id());
}

}  // namespace

TEST(MoveScripted, CountsEachResponseOnTheSocketsThreadWhileTheRetrieveRunsOnAWorker)
{
    ScriptedPeer peer;
    // A stale response first; then Remaining 2, 1, 0 with Completed 1, 2, 3, the last one final.
    peer.onRequest = [&](uint16_t id) {
        // Carries a success status and 7 completed objects under another Message ID. If it were
        // taken for ours, the retrieve would end at once with a wrong count.
        peer.Send(MoveRspPdu(uint16_t(id - 1), 0x0000, 0, 7, 0));
        peer.Send(MoveRspPdu(id, 0xFF00, 2, 1, 0), 20);
        peer.Send(MoveRspPdu(id, 0xFF00, 1, 2, 0), 40);
        peer.Send(MoveRspPdu(id, 0x0000, 0, 3, 0), 60);
    };
    Progress::calls.clear();
    Progress::threads.clear();
    // A process-wide hook, so it is set just before the run and replaced by an empty function
    // right after it. Otherwise retrieves in later tests would go on writing into Progress.
    CMoveProgressCallback = RecordProgress;
    const MoveRun run = RunMove(peer.port(), QStringLiteral("SCRIPTED"), QStringLiteral("VLVIEWER"),
                                SeriesIdentifier("1.2.3", "1.2.3.4"), true);
    CMoveProgressCallback = [](MCSocketCMoveSCU*) {};
    EXPECT_TRUE(run.retrieved) << run.log.toStdString();
    // Pairs of transferred and remaining. The first response has Remaining 2 and Completed 1,
    // which gives {1, 2}; the stale one with 7 completed must leave no entry.
    const std::vector<std::pair<int32_t, int32_t>> expected{{1, 2}, {2, 1}, {3, 0}};
    EXPECT_EQ(Progress::calls, expected);
    // RunMove processes events on this thread while Retrieve runs on the worker, so equal IDs show
    // that responses are handled where the socket lives. The comparison above makes sure that
    // there are three entries to check.
    for (const std::thread::id& id : Progress::threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(run.responses, 3);
    EXPECT_EQ(run.log.count(QStringLiteral("    - C-MOVE-RSP was received")), 3) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains(kBlockStart)) << run.log.toStdString();
}

// One scripted ending of a retrieve. answer may be null for a node that stays silent, and absent
// may be null when there is no text to rule out. The cases use lambdas without captures, since
// only those convert to a plain function pointer.
struct ScriptCase {
    const char* name;
    // What the node answers to the request with this Message ID.
    void (*answer)(ScriptedPeer& peer, uint16_t id);
    bool fastClock;
    QStringList lines;  // in this order in the log
    const char* absent;
};

void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds nothing to the gtest base but a suite name of its own, which TEST_P and the instantiation
// below share.
class MoveScriptedEnd : public testing::TestWithParam<ScriptCase> {};

TEST_P(MoveScriptedEnd, LogsItsEndAndReleases)
{
    const ScriptCase& c = GetParam();
    ScriptedPeer peer;
    peer.onRequest = [&](uint16_t id) {
        if (c.answer) c.answer(peer, id);
    };
    std::unique_ptr<FastNetClock> clock;
    // Set for the cases in which the client has to wait out a limit, and for those that must end
    // before one is reached: on a fast clock a needless wait would soon show up as a time-out. The
    // case with a late data set keeps real time, so that its delay does not use up the limit.
    if (c.fastClock) clock = std::make_unique<FastNetClock>(500);
    const MoveRun run = RunMove(peer.port(), QStringLiteral("SCRIPTED"), QStringLiteral("VLVIEWER"),
                                SeriesIdentifier("1.2.3", "1.2.3.4"));
    clock.reset();
    // Holds for every case, the unanswered and the malformed one included: Retrieve returns true
    // once the request has been dealt with, and the log tells how it ended.
    EXPECT_TRUE(run.retrieved) << run.log.toStdString();
    // The release lines are appended to each case's own, so whatever ended the retrieve, the
    // association still has to be released in an orderly way and after the logged result.
    EXPECT_EQ(MissingInOrder(run.log, c.lines + QStringList{QStringLiteral("# Try to send A-RELEASE-RQ"),
                                                            QStringLiteral("    - A-RELEASE-AC was received")}),
              QString())
        << run.log.toStdString();
    if (c.absent) {
        EXPECT_FALSE(run.log.contains(QLatin1String(c.absent))) << run.log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, MoveScriptedEnd,
    testing::Values(
        ScriptCase{"FinalWarningWithOneFailure",
                   [](ScriptedPeer& p, uint16_t id) {
                       p.Send(MoveRspPdu(id, 0xFF00, 1, 1, 0));
                       // The final response names the failed instance in a data set that comes later.
                       const QByteArray failed = ImplicitElement(0x0008, 0x0058, "1.2.3.99", '\0');
                       // Status 0xB000 is a warning: some objects failed. The log shows the
                       // element in decimal, hence 45056 in the expected lines below.
                       const QByteArray final = MoveRspPdu(id, 0xB000, 0, 1, 1, failed);
                       // Size of the last PDU, which holds the data set: 6 bytes of PDU header, 4
                       // of PDV length, 1 of context ID and 1 of control header, then the data.
                       // The element takes 8 bytes of tag and length plus 8 of value, so the PDU
                       // has 12 + 16 = 28 bytes.
                       const qsizetype dataPdu = 12 + failed.size();
                       // The command part goes out first and the data set later. A reader that
                       // acted on the command alone would close the response without the UID of
                       // the failed instance, and the 0008,0058 line would be missing.
                       p.Send(final.left(final.size() - dataPdu), 20);
                       p.Send(final.right(dataPdu), 200);
                   },
                   false,
                   {"      0000\t 0900\t US\t 2\t 45056\r\n", "      0008\t 0058\t UI\t 8\t 1.2.3.99\r\n",
                    "    - C-MOVE completed with warning 0xB000 (", kBlockStart, "Failed operations: 1\r\n",
                    "==========================================\r\n\r\n"},
                   "Time-out"},
        ScriptCase{"OneObjectEndsOnItsOnlyResponse",
                   [](ScriptedPeer& p, uint16_t id) { p.Send(MoveRspPdu(id, 0x0000, -1, 1, 0)); }, true,
                   {"    - C-MOVE-RSP was received from AE Title \"SCRIPTED\"\r\n"}, "Time-out"},
        ScriptCase{"NeverAnswered", nullptr, true,
                   {"    - C-MOVE-RQ was sent\r\n", "    - C-MOVE-RSP was NOT received\r\n", kBlockStart,
                    "==========================================\r\n\r\n"},
                   nullptr},
        ScriptCase{"SilentAfterAPendingResponse",
                   [](ScriptedPeer& p, uint16_t id) { p.Send(MoveRspPdu(id, 0xFF00, 1, 1, 0)); }, true,
                   {"    - C-MOVE-RSP was received from AE Title \"SCRIPTED\"\r\n", "    - C-MOVE Time-out\r\n"},
                   "### Files were NOT received"},
        ScriptCase{"MalformedResponse",
                   [](ScriptedPeer& p, uint16_t) { p.Send(QByteArray("\x04\x00\x00\x00\x00\x05\x00\x00\x00\x01\x01", 11)); },
                   true,
                   {"    - C-MOVE-RSP could not be read (malformed P-DATA-TF)\r\n\r\n", kBlockStart},
                   "C-MOVE-RSP was received"},
        ScriptCase{"StaleResponsesOnlyAreNoAnswer",
                   [](ScriptedPeer& p, uint16_t id) { p.Send(MoveRspPdu(uint16_t(id + 5), 0x0000, 0, 1, 0)); }, true,
                   {"    - C-MOVE-RSP was NOT received\r\n", kBlockStart}, "C-MOVE-RSP was received"}),
    vltest::CaseName());

TEST(MoveResponses, ReadInAnyPiecesGiveTheSameResponses)
{
    const QByteArray failed = ImplicitElement(0x0008, 0x0058, "1.2.3.99", '\0');
    // Four responses, the first for Message ID 41 while the parser is asked for 42. A Remaining of
    // -1 leaves the field out of the last one, and two of them carry a data set.
    const QByteArray stream = MoveRspPdu(41, 0x0000, 0, 9, 0) + MoveRspPdu(42, 0xFF00, 2, 1, 0) +
                              MoveRspPdu(42, 0xFF00, 1, 2, 0, failed) + MoveRspPdu(42, 0xB000, -1, 2, 1, failed);
    // Byte by byte, as a slow node's chunks come, with what was read taken off the front.
    std::vector<MCNetCMoveSCU::Response> pieces;
    QByteArray buffer;
    for (char c : stream) {
        buffer += c;
        // Stays 0 for as long as the buffer holds no complete response. An incomplete one is not
        // an error: the call has to return true so that the caller goes on collecting bytes.
        uint64_t consumed = 0;
        ASSERT_TRUE(MCNetCMoveSCU::ParseCMoveResponses(reinterpret_cast<const uint8_t*>(buffer.constData()),
                                                       uint64_t(buffer.size()), kNetImplicitLE, 42, pieces, consumed));
        // What was read must be taken off before the next byte is added, or the same response
        // would be parsed and appended again on the next call.
        buffer.remove(0, qsizetype(consumed));
    }
    // Nothing may be left over, which includes the response for ID 41: it is consumed like the
    // others although it yields no entry.
    EXPECT_TRUE(buffer.isEmpty());
    // Three entries from four responses. Fatal, because the lines below index into the vector.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].m_nStatus, 0xFF00);
    EXPECT_EQ(pieces[0].m_nRemaining, 2);
    EXPECT_FALSE(pieces[0].m_pDataSet);
    EXPECT_TRUE(pieces[1].m_pDataSet && pieces[1].m_pDataSet->Find(0x0008, 0x0058));
    EXPECT_EQ(pieces[2].m_nStatus, 0xB000);
    // A missing Remaining field is told apart from a Remaining of 0, which the plain number could
    // not express.
    EXPECT_FALSE(pieces[2].m_bHasRemaining);
    EXPECT_EQ(pieces[2].m_nFailed, 1);
    // All at once: the same.
    std::vector<MCNetCMoveSCU::Response> whole;
    uint64_t consumed = 0;
    // The same stream in one call has to yield all the responses at once and consume it to the
    // last byte, so the parser cannot stop after the first one it finds.
    ASSERT_TRUE(MCNetCMoveSCU::ParseCMoveResponses(reinterpret_cast<const uint8_t*>(stream.constData()),
                                                   uint64_t(stream.size()), kNetImplicitLE, 42, whole, consumed));
    EXPECT_EQ(consumed, uint64_t(stream.size()));
    ASSERT_EQ(whole.size(), pieces.size());
    // Compares the command sets by their dumps; the data sets were looked at above, in the
    // responses read piece by piece.
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(whole[i].m_command.Dump(), pieces[i].m_command.Dump());
    // A PDV shorter than its own header is refused.
    const QByteArray bad("\x04\x00\x00\x00\x00\x05\x00\x00\x00\x01\x01", 11);
    // Only the return value matters here. whole still holds the three earlier responses, since the
    // parser appends to the vector it is given.
    EXPECT_FALSE(MCNetCMoveSCU::ParseCMoveResponses(reinterpret_cast<const uint8_t*>(bad.constData()),
                                                    uint64_t(bad.size()), kNetImplicitLE, 42, whole, consumed));
}

namespace {

// TEST_F takes the suite name from the class, so this empty subclass gives the scripted case a
// name apart from the other tests of the responder.
class MoveScriptedIntoOurResponder : public scptest::ResponderTest {};

}  // namespace

TEST_F(MoveScriptedIntoOurResponder, TransferEndWithoutAFinalResponseEndsTheRetrieveAsComplete)
{
    VL_REQUIRE_TOOL(QStringLiteral("dcmconv"));
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(Start());
    vltest::ScratchDir scratch;
    const QStringList files = MakeQrObjects(scratch.path());
    ASSERT_FALSE(files.isEmpty());
    const QString bare = scratch.file(QStringLiteral("object.ds"));
    // Option +ti writes Implicit VR Little Endian and -F leaves out the file meta information. A
    // C-STORE carries the bare data set, so the file as generated could not be sent as it is.
    ASSERT_EQ(vltest::RunTool(QStringLiteral("dcmconv"), {QStringLiteral("+ti"), QStringLiteral("-F"), files[0], bare}).exitCode, 0);
    const QByteArray dataSet = vltest::ReadFileBytes(bare);
    ScriptedPeer node;
    // Declared outside the callback, so the store lives on after onRequest returns, and after
    // node, so it is destroyed first: its onStored refers to node.
    std::unique_ptr<ScriptedStore> store;
    // The node sends its one object to our responder, answers pending once it is stored, and
    // then falls silent instead of sending its final response.
    node.onRequest = [&](uint16_t id) {
        store = std::make_unique<ScriptedStore>(port, QStringLiteral("VLVIEWER"), QStringLiteral("PEER"),
                                                "1.2.840.10008.5.1.4.1.1.7", "2.25.77111", dataSet, "SCRIPTED", id);
        // id is captured by value because the parameter of onRequest no longer exists when the
        // object has been stored. The response is pending, with 0 remaining and 1 completed, so
        // the counts say finished while the status does not.
        store->onStored = [&node, id] { node.Send(MoveRspPdu(id, 0xFF00, 0, 1, 0)); };
    };
    FastNetClock clock(250);
    // With the listener passed in, the retrieve can learn from our own responder that the transfer
    // has ended. In the case SilentAfterAPendingResponse there is no listener and one object
    // remains, and the same silence is logged as a time-out.
    const MoveRun run = RunMove(node.port(), QStringLiteral("SCRIPTED"), QStringLiteral("VLVIEWER"),
                                SeriesIdentifier("2.25.771", "2.25.7711"), true, &listener);
    EXPECT_TRUE(run.retrieved) << run.log.toStdString();
    // The pending response is the one that was counted, so the retrieve did not end on a final
    // status.
    EXPECT_EQ(run.responses, 1) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains(QStringLiteral("Time-out"))) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains(kBlockStart)) << run.log.toStdString();
    ASSERT_TRUE(store && store->closed());
    EXPECT_EQ(scptest::Seen::filed.size(), 1) << scptest::Seen::ResponderLogs().toStdString();
    // Exactly one store was seen, and the retrieve counted as active during it. An extra entry or
    // a false would both break the equality.
    EXPECT_EQ(scptest::Seen::transferActiveWhileStoring, std::vector<bool>{true});
    Settle();
}
