// C-FIND against independent archives (dcmqrscp checking identifiers, Orthanc), each filled with
// the same two studies: our result lists hold what findscu is answered to the same keys. The
// answer's timing rules run against a scripted node on the test clock.
#include "net/netdimse.h"
#include "net/netpeers.h"
#include "net/socket.h"
#include "net/socketcfindscu.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace {

// Implicit VR Little Endian, Explicit VR Little Endian and Explicit VR Big Endian, the three
// uncompressed transfer syntaxes that are passed to Query.
const QStringList kSyntaxes{QStringLiteral("1.2.840.10008.1.2"), QStringLiteral("1.2.840.10008.1.2.1"),
                            QStringLiteral("1.2.840.10008.1.2.2")};
// The Study Root information model for C-FIND. It serves both levels, and a query at SERIES level
// has to name its study by a single 0020,000D value.
const QString kStudyRoot = QStringLiteral("1.2.840.10008.5.1.4.1.2.2.1");

// The keys our identifiers carry at each level, as findscu takes them.
const QStringList kStudyKeys{"0008,0020", "0008,0030", "0008,0050", "0008,0061", "0008,1030", "0010,0010",
                             "0010,0020", "0010,0030", "0010,0040", "0020,000D", "0020,0010"};
const QStringList kSeriesKeys{"0008,0005", "0008,0021", "0008,0031", "0008,0060", "0008,103E",
                              "0020,000E", "0020,0011"};

// An answer as tag -> text, padding removed, as findscu's reader gives it.
QMap<QString, QString> AsMap(const MCNetFieldArray& identifier)
{
    QMap<QString, QString> map;
    for (const auto& f : identifier.m_fields) {
        // DICOM values have an even length, so a nine-character UID such as 2.25.7711 arrives with
        // one padding character. Only the end is stripped here; leading spaces stay.
        QString text = f->GetValueText();
        while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QChar(0))) text.chop(1);
        // The key is eight upper-case hex digits without a comma: group 0x0020 and element 0x000D
        // give "0020000D". Lookups in the tests have to use this form.
        map.insert(QString::asprintf("%04X%04X", f->m_nGroup, f->m_nElement), text);
    }
    return map;
}

// Works on its own copy and also removes leading blanks, which AsMap keeps. Both sides of a
// comparison go through it, so blanks around a value cannot make them differ.
QMap<QString, QString> Trimmed(QMap<QString, QString> map)
{
    for (auto it = map.begin(); it != map.end(); ++it) it.value() = it.value().trimmed();
    return map;
}

MCNetField Text(uint16_t group, uint16_t element, const QByteArray& value)
{
    MCNetField f;
    f.Set(group, element, uint32_t(value.size()), value.constData(), ' ');
    return f;
}

// What is left of a query once its socket object is gone. The results are held by unique_ptr, so a
// QueryRun can be moved but not copied.
struct QueryRun {
    bool connected = false, query = false;
    std::vector<std::unique_ptr<MCNetFieldArray>> results;
    QString log;
    uint16_t messageId = 0;
};

QueryRun RunQuery(int port, const QString& called, const QString& level, const MCNetFieldArray& values)
{
    QueryRun run;
    MCSocketCFindSCU find(QStringLiteral("VLVIEWER"), called);
    // Query takes a pointer to a non-const array, so it gets a copy and the caller's values stay
    // as they were for later use.
    MCNetFieldArray identifier(values);
    run.connected = find.Connect(QStringLiteral("127.0.0.1"), port);
    if (run.connected) run.query = find.Query(level, kStudyRoot, kSyntaxes, &identifier, &run.results);
    // Closed before the log is read, so that the text also covers the end of the connection. After
    // a failed Connect, query stays false and results stays empty.
    find.Close();
    run.log = find.GetLogText();
    run.messageId = find.m_nMessageId;
    return run;
}

struct ArchiveCase {
    const char* name;
    const char* program;
};

void PrintTo(const ArchiveCase& c, std::ostream* os)
{
    *os << c.name;
}

// One filled archive per program for the whole suite.
struct Archive {
    std::unique_ptr<PeerProcess> peer;
    vltest::ScratchDir objects;
};
// Keyed by the case name and filled by the first SetUp that needs the entry, because starting and
// filling an archive for each test would repeat the slowest part.
std::map<std::string, std::unique_ptr<Archive>> g_archives;

class ArchiveFind : public testing::TestWithParam<ArchiveCase> {
protected:
    void SetUp() override
    {
        VL_REQUIRE_TOOL(QString::fromLatin1(GetParam().program));
        VL_REQUIRE_TOOL(QStringLiteral("findscu"));
        VL_REQUIRE_TOOL(QStringLiteral("storescu"));
        VL_REQUIRE_PYDICOM();
        // operator[] creates a null entry on first use, and the reference lets make_unique below
        // fill that same entry in the map.
        std::unique_ptr<Archive>& a = g_archives[GetParam().name];
        if (!a) {
            a = std::make_unique<Archive>();
            const QStringList files = MakeQrObjects(a->objects.path());
            ASSERT_FALSE(files.isEmpty());
            if (QLatin1String(GetParam().program) == QLatin1String("dcmqrscp")) {
                // The empty list means that no move destinations are configured, as these tests
                // only query. The option -XF makes dcmqrscp check the validity of C-FIND
                // identifiers.
                a->peer = StartDcmqrscpArchive(QStringLiteral("QRAE"), {}, {QStringLiteral("-XF")});
                ASSERT_FALSE(HasFailure());
                ASSERT_TRUE(StoreWithStorescu(a->peer->port, QStringLiteral("QRAE"), files));
            } else {
                // StartOrthancArchive sets this to the port of the HTTP interface, through which
                // the objects are uploaded; the queries go to the DICOM port in peer->port.
                int http = 0;
                a->peer = StartOrthancArchive(QStringLiteral("QRAE"), {}, http);
                ASSERT_FALSE(HasFailure());
                ASSERT_TRUE(UploadToOrthanc(http, files));
            }
        }
        // If starting the node failed in an earlier SetUp, the entry exists but has no peer. This
        // check stops the test before the null pointer is dereferenced.
        ASSERT_TRUE(a->peer);
        m_port = a->peer->port;
    }
    // Runs once after the last case of the suite, so the nodes end here and not during static
    // destruction after main.
    static void TearDownTestSuite() { g_archives.clear(); }
    int m_port = 0;
};

}  // namespace

TEST_P(ArchiveFind, StudyAndSeriesAnswersEqualFindscus)
{
    struct Level {
        QString level;
        QStringList keys;
        MCNetFieldArray values;
        int answers;
        QStringList uniques;  // the answers' unique keys, as the archive holds them
    };
    Level study{QStringLiteral("STUDY"), kStudyKeys, MCNetFieldArray(), 2, {"2.25.771", "2.25.772"}};
    Level series{QStringLiteral("SERIES"), kSeriesKeys, MCNetFieldArray(), 2, {"2.25.7711", "2.25.7712"}};
    // The study is given twice, as key=value text for findscu and as a field for our own query.
    // The two must name the same study or the answers cannot be compared.
    series.keys << QStringLiteral("0020,000D=2.25.771");
    series.values.Append(Text(0x0020, 0x000D, "2.25.771"));
    for (Level* l : {&study, &series}) {
        SCOPED_TRACE(l->level.toStdString());
        QString error;
        const QList<QMap<QString, QString>> expected =
            RunFindscu(m_port, QStringLiteral("QRAE"), l->keys + QStringList{"0008,0052=" + l->level}, error);
        // Checked before our own query runs, so a failing findscu is reported with its own error
        // and not as a difference between the two lists.
        ASSERT_EQ(expected.size(), l->answers) << error.toStdString();
        const QueryRun run = RunQuery(m_port, QStringLiteral("QRAE"), l->level, l->values);
        ASSERT_TRUE(run.query) << run.log.toStdString();
        ASSERT_EQ(run.results.size(), size_t(l->answers)) << run.log.toStdString();
        // The node's order is its own: answers are paired by their unique key.
        const QString unique = l->level == QLatin1String("STUDY") ? QStringLiteral("0020000D") : QStringLiteral("0020000E");
        QStringList uniques;
        for (const auto& result : run.results) {
            const QMap<QString, QString> ours = Trimmed(AsMap(*result));
            uniques << ours.value(unique);
            // Fixed values guard against both clients being wrong in the same way. This one can
            // match at STUDY level, the one below at SERIES level, since unique differs.
            if (ours.value(unique) == QLatin1String("2.25.771")) {
                EXPECT_EQ(ours.value("00100010"), QStringLiteral("DOE^JANE"));
            }
            if (ours.value(unique) == QLatin1String("2.25.7712")) {
                EXPECT_EQ(ours.value("00200011"), QStringLiteral("2"));
            }
            // Without this flag an answer that findscu did not get would compare with nothing and
            // pass.
            bool paired = false;
            for (const auto& theirs : expected) {
                if (theirs.value(unique) != ours.value(unique)) continue;
                paired = true;
                EXPECT_EQ(ours, Trimmed(theirs)) << run.log.toStdString();
            }
            EXPECT_TRUE(paired) << ours.value(unique).toStdString();
        }
        // Sorting removes the node's order but keeps duplicates: two answers for 2.25.771 would
        // both find a pair above, yet fail here against 2.25.771 and 2.25.772.
        uniques.sort();
        EXPECT_EQ(uniques, l->uniques);
        EXPECT_TRUE(run.log.contains(QStringLiteral("# Try to send C-FIND-RQ Query Level %1 to AE Title \"QRAE\"...\r\n")
                                         .arg(l->level)));
        // Two answers arrive, but the line is expected once: it stands for the whole answer and
        // not for each pending response.
        EXPECT_EQ(run.log.count(QStringLiteral("    - C-FIND-RSP was received from AE Title \"QRAE\"\r\n")), 1);
        EXPECT_FALSE(run.log.contains(QStringLiteral("time out"))) << run.log.toStdString();
    }
}

const ArchiveCase kDcmqrscp{"dcmqrscp", "dcmqrscp"};
const ArchiveCase kOrthanc{"Orthanc", "Orthanc"};
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveFind, testing::Values(kDcmqrscp, kOrthanc), vltest::CaseName());

namespace {

QByteArray StudyIdentifier(const char* uid)
{
    return ImplicitElement(0x0008, 0x0052, "STUDY") + ImplicitElement(0x0020, 0x000D, uid, '\0');
}

}  // namespace

TEST(FindScripted, PendingAnswersInPiecesHaveNoTimeLimitAndStaleOnesAreIgnored)
{
    ScriptedPeer peer;
    // At 20 times real time, the limit of 5 s passes in 250 ms.
    ScaledNetClock clock(20);
    // A stale answer first, then two pending answers each followed by far more than the 5 s
    // limit of silence on this clock (20 times real time), then the final one.
    peer.onRequest = [&](uint16_t id) {
        // The subtraction yields an int, and the cast wraps it back to a 16-bit ID that differs
        // from the one just sent, for ID 0 as well.
        peer.Send(FindRspPdus(uint16_t(id - 1), 0xFF00, StudyIdentifier("9.9")));
        peer.Send(FindRspPdus(id, 0xFF00, StudyIdentifier("1.2.3.41")), 50);
        peer.Send(FindRspPdus(id, 0xFF00, StudyIdentifier("1.2.3.42")), 600);
        peer.Send(FindRspPdus(id, 0x0000), 1200);
    };
    const QueryRun run = RunQuery(peer.port(), QStringLiteral("SCRIPTED"), QStringLiteral("STUDY"), MCNetFieldArray());
    ASSERT_TRUE(run.query) << run.log.toStdString();
    ASSERT_EQ(run.results.size(), 2u) << run.log.toStdString();
    EXPECT_EQ(AsMap(*run.results[0]).value("0020000D"), QStringLiteral("1.2.3.41"));
    EXPECT_EQ(AsMap(*run.results[1]).value("0020000D"), QStringLiteral("1.2.3.42"));
    EXPECT_FALSE(run.log.contains(QStringLiteral("time out"))) << run.log.toStdString();
    // Both identifiers are logged once, after the whole answer.
    EXPECT_EQ(run.log.count(QStringLiteral("      0020\t 000d\t UI\t 8\t 1.2.3.41\r\n")), 1) << run.log.toStdString();
    EXPECT_EQ(run.log.count(QStringLiteral("      0020\t 000d\t UI\t 8\t 1.2.3.42\r\n")), 1) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains(QStringLiteral("9.9")));
}

TEST(FindScripted, NoAnswerTimesOutAndTheReleaseStillSucceeds)
{
    ScriptedPeer peer;
    FastNetClock clock(250);
    const QueryRun run = RunQuery(peer.port(), QStringLiteral("SCRIPTED"), QStringLiteral("STUDY"), MCNetFieldArray());
    // Query returns true although nothing was answered, so its result does not tell a time-out
    // from an empty list; here the log does.
    EXPECT_TRUE(run.query) << run.log.toStdString();
    EXPECT_TRUE(run.results.empty());
    EXPECT_EQ(MissingInOrder(run.log, {QStringLiteral("    - C-FIND-RQ was sent\r\n\r\n# Wait for C-FIND-RSP...\r\n"),
                                       QStringLiteral("    - C-FIND request time out\r\n\r\n"),
                                       QStringLiteral("    - A-RELEASE-AC was received from AE Title \"SCRIPTED\"\r\n\r\n")}),
              QString())
        << run.log.toStdString();
}
