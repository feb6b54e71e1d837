// The storage responder against dcmtk's requesters: echoscu, storescu in every transfer syntax
// our reader parses, findscu and movescu; the received files checked by dcmftest and dcmdump.
#include "net/scp_fixture.h"

#include <QTcpServer>

using namespace scptest;

namespace {

const QString kEchoscu = QStringLiteral("echoscu");
const QString kStorescu = QStringLiteral("storescu");

// Three CT objects, two of one series and one of another, 64x64 16-bit, explicit VR little endian.
const char kMakeSources[] = R"(
import sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, CTImageStorage
root = sys.argv[1]
for i, series in enumerate(['1.2.826.0.1.3680043.9.7433.1.1', '1.2.826.0.1.3680043.9.7433.1.1',
                            '1.2.826.0.1.3680043.9.7433.1.2']):
    uid = '1.2.826.0.1.3680043.9.7433.2.%d' % (i + 1)
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CTImageStorage
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = CTImageStorage
    ds.SOPInstanceUID = uid
    ds.PatientName = 'DOE^JOHN'
    ds.PatientID = '123'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.9.7433.1'
    ds.SeriesInstanceUID = series
    ds.SeriesNumber = 1 + i // 2
    ds.InstanceNumber = i + 1
    ds.Modality = 'CT'
    ds.StudyDate = '20240101'
    ds.StudyTime = '120000'
    ds.Rows = 64
    ds.Columns = 64
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    ds.RescaleIntercept = '-1024'
    ds.RescaleSlope = '1'
    ds.PixelData = (np.arange(64 * 64, dtype=np.uint16).reshape(64, 64) * (i + 3) % 4096).astype(np.uint16).tobytes()
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as('%s/src%d.dcm' % (root, i + 1), write_like_original=False)
)";

// The three source files are made on the first call and shared by the tests of this program.
// Callers check for pydicom before they call this, since a failed script counts as a test failure
// here, not as a skip.
const vltest::ScratchDir& Sources()
{
    static vltest::ScratchDir dir;
    // A static initialised by a lambda runs the script once. It must follow dir, whose path it
    // uses. After a failure it does not run again: later callers get the folder as it was left.
    static const bool made = [] {
        const vltest::ToolResult r = vltest::RunPython(kMakeSources, {dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.exitCode == 0;
    }();
    (void)made;
    return dir;
}

// The data set part of a dcmdump listing, without the meta group.
QString DataSetDump(const QString& path)
{
    // With +L long values are printed in full, so comparing two listings compares every pixel
    // value and not just the beginning of the pixel data.
    const vltest::ToolResult r = vltest::RunTool(QStringLiteral("dcmdump"), {QStringLiteral("-q"), QStringLiteral("+L"), path});
    const QString text = QString::fromLatin1(r.out);
    const qsizetype at = text.indexOf(QLatin1String("# Dicom-Data-Set"));
    // The meta group is cut off because the receiver writes its own, with the sender's AE title
    // for example. Without the heading the whole text is returned, so a failed dump still shows up
    // in the comparison.
    return at < 0 ? text : text.mid(at);
}

struct StoreCase {
    const char* name;
    const char* tool;         // converts src into out
    QStringList toolArgs;     // before the input and output names
    // These restrict what storescu proposes, so that the object travels in the syntax it was
    // converted to.
    QStringList storescuArgs;
    // Ends with the bracket that closes the value in the dcmdump listing. Without it
    // "1.2.840.10008.1.2" would also be found in each longer UID that begins the same way.
    const char* syntax;       // the transfer syntax the received files carry
};

// GoogleTest finds this by argument lookup and names the case in its messages; otherwise it would
// print the bytes of the struct.
void PrintTo(const StoreCase& c, std::ostream* os)
{
    *os << c.name;
}

// ResponderTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ResponderStore : public ResponderTest, public testing::WithParamInterface<StoreCase> {};

}  // namespace

TEST_F(ResponderTest, EchoscuIsAnswered)
{
    VL_REQUIRE_TOOL(kEchoscu);
    ASSERT_TRUE(Start());
    const vltest::ToolResult r = nettest::RunToolPumping(kEchoscu, PeerArgs({"-aec", "VLVIEWER"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // echoscu can exit before the responder has handled the end of the connection, and the last
    // log lines and the closed result come only then.
    Settle();
    const QString log = Seen::ResponderLogs();
    EXPECT_TRUE(nettest::MissingInOrder(log, {"# A-ASSOCIATE-RQ was received from AE Title \"ECHOSCU\"\r\n\r\n",
                                              "    - A-ASSOCIATE-AC was sent\r\n\r\n",
                                              "# C-ECHO-RQ was received from AE Title \"ECHOSCU\"\r\n\r\n",
                                              "    - C-ECHO-RSP was sent\r\n\r\n",
                                              "    - A-RELEASE-AC was sent\r\n\r\n", "# Connection is closed \r\n"})
                    .isEmpty())
        << log.toStdString();
    // The list has one entry per closed responder connection, so this also checks that there was
    // just one.
    EXPECT_EQ(Seen::closedResults, QStringList{"Succeeded"});
}

TEST_F(ResponderTest, AssociationsAreRejectedByAETitle)
{
    VL_REQUIRE_TOOL(kEchoscu);
    struct Row {
        QStringList options;
        bool knownOnly;
        bool accepted;
        const char* line;
    };
    // Each row changes one thing. The first has a wrong called title with echoscu's usual, known
    // calling title; the second has the right called title and an unknown caller; the third is
    // that same caller with the restriction off.
    const Row rows[] = {
        {{"-aec", "WRONG"}, true, false, "A-ASSOCIATE-RJ was sent (called AE title not recognized)"},
        {{"-aec", "VLVIEWER", "-aet", "STRANGER"}, true, false, "A-ASSOCIATE-RJ was sent (calling AE title not recognized)"},
        {{"-aec", "VLVIEWER", "-aet", "STRANGER"}, false, true, "C-ECHO-RSP was sent"},
    };
    for (const Row& row : rows) {
        settings.m_bAcceptKnownNodesOnly = row.knownOnly;
        // Start hands the changed settings to the listener and picks a new port, so it comes
        // before PeerArgs, which reads that port.
        ASSERT_TRUE(Start());
        // Clears the log of the previous row, whose text could otherwise satisfy this row's check.
        Seen::Reset();
        const vltest::ToolResult r = nettest::RunToolPumping(kEchoscu, PeerArgs(row.options));
        EXPECT_EQ(r.exitCode == 0, row.accepted) << row.options.join(' ').toStdString() << r.err.toStdString();
        Settle();
        EXPECT_TRUE(Seen::ResponderLogs().contains(QLatin1String(row.line))) << Seen::ResponderLogs().toStdString();
    }
}

TEST_P(ResponderStore, StorescuObjectsArriveWhole)
{
    const StoreCase& c = GetParam();
    VL_REQUIRE_TOOL(kStorescu);
    VL_REQUIRE_TOOL(c.tool);
    VL_REQUIRE_TOOL("dcmftest");
    VL_REQUIRE_PYDICOM();
    const QString src = Sources().path();
    vltest::ScratchDir work;
    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        const QString out = work.file(QStringLiteral("f%1.dcm").arg(i));
        // The tool turns each source into the syntax under test. These converted files, not the
        // sources, are what is sent and later compared.
        const vltest::ToolResult t =
            vltest::RunTool(c.tool, c.toolArgs + QStringList{QStringLiteral("%1/src%2.dcm").arg(src).arg(i), out});
        ASSERT_EQ(t.exitCode, 0) << c.tool << ": " << t.err.toStdString() << t.out.toStdString();
        files << out;
    }
    ASSERT_TRUE(Start());
    // The options come first, then address and port, then the files, as storescu expects. All
    // three files go in one call and over one association.
    const vltest::ToolResult r =
        nettest::RunToolPumping(kStorescu, c.storescuArgs + QStringList{"-aec", "VLVIEWER"} + PeerArgs({}) + files);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    Settle();
    // Stops here when an object is missing, because the loop indexes the list by file number and
    // relies on objects being filed in the order sent.
    ASSERT_EQ(Seen::filed.size(), 3) << Seen::ResponderLogs().toStdString();
    for (int i = 0; i < 3; ++i) {
        const QString& received = Seen::filed[i];
        const vltest::ToolResult test = vltest::RunTool(QStringLiteral("dcmftest"), {received});
        EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
        // Equal listings mean that the data set was stored as it was sent, without being
        // re-encoded or losing elements.
        EXPECT_EQ(DataSetDump(received), DataSetDump(files[i])) << received.toStdString();
        // -Un prints UIDs as numbers instead of names, which the search for the expected syntax
        // needs. The second tag is the source AE title, here storescu's default one.
        const vltest::ToolResult meta =
            vltest::RunTool(QStringLiteral("dcmdump"), {"-q", "-Un", "+P", "0002,0010", "+P", "0002,0016", received});
        EXPECT_TRUE(meta.out.contains(c.syntax)) << meta.out.toStdString();
        EXPECT_TRUE(meta.out.contains("[STORESCU]")) << meta.out.toStdString();
    }
    // The running number counts within a series: the first two objects share one and get 1 and 2,
    // the third opens another and starts at 1.
    EXPECT_EQ(Seen::numbers, (std::vector<int>{1, 2, 1}));
    // The handler is given the parsed header without pixel data; the pixels are in the received
    // file only.
    EXPECT_EQ(Seen::parsedWithPixelData, 0);
    // One association gives one closed entry, with its series in the order they first arrived: two
    // objects, then one.
    ASSERT_EQ(Seen::closedSeries.size(), 1u);
    ASSERT_EQ(Seen::closedSeries[0].size(), 2u);
    EXPECT_EQ(Seen::closedSeries[0][0].count, 2);
    EXPECT_EQ(Seen::closedSeries[0][1].count, 1);
    EXPECT_TRUE(Seen::closedSeries[0][0].hasFirstDataSet);
    // The handler renames each file out of the incoming folder, so whatever is left, hidden files
    // included, would be a leftover of the receiver.
    EXPECT_TRUE(IncomingFiles().isEmpty()) << IncomingFiles().join(' ').toStdString();
}

// Each converter has to produce the syntax that storescu is told to propose. -R limits the
// proposal to the contexts the files need, so an unsupported syntax cannot be hidden by another
// one. The explicit case needs no further option, as storescu's default proposal covers it.
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, ResponderStore,
    testing::Values(StoreCase{"implicit", "dcmconv", {"+ti"}, {"-R", "-xi"}, "1.2.840.10008.1.2]"},
                    StoreCase{"explicit", "dcmconv", {"+te"}, {"-R"}, "1.2.840.10008.1.2.1]"},
                    StoreCase{"bigendian", "dcmconv", {"+tb"}, {"-R", "-xb"}, "1.2.840.10008.1.2.2]"},
                    StoreCase{"deflate", "dcmconv", {"+td"}, {"-R", "-xd"}, "1.2.840.10008.1.2.1.99]"},
                    StoreCase{"jpeg", "dcmcjpeg", {}, {"-R", "-xs"}, "1.2.840.10008.1.2.4.70]"},
                    StoreCase{"rle", "dcmcrle", {}, {"-R", "-xr"}, "1.2.840.10008.1.2.5]"},
                    StoreCase{"j2k", "gdcmconv", {"--j2k"}, {"-R", "-xv"}, "1.2.840.10008.1.2.4.90]"}),
    vltest::CaseName());

TEST_F(ResponderTest, OneAssociationPerFileAndUserIdentity)
{
    VL_REQUIRE_TOOL(kStorescu);
    VL_REQUIRE_PYDICOM();
    const QString src = Sources().path();
    ASSERT_TRUE(Start());
    for (int i = 1; i <= 3; ++i) {
        // A new storescu run for each file means a new association each time. The user name and
        // password add a user identity item to the request, which the responder must accept
        // without failing the association.
        const vltest::ToolResult r = nettest::RunToolPumping(
            kStorescu, QStringList{"-aec", "VLVIEWER", "--user", "u", "--password", "p"} + PeerArgs({})
                           + QStringList{QStringLiteral("%1/src%2.dcm").arg(src).arg(i)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    Settle();
    EXPECT_EQ(Seen::filed.size(), 3);
    // Files 1 and 2 belong to the same series, yet both get number 1: the count lives with the
    // association and does not carry over to the next. Sent together, the same files get 1, 2, 1.
    EXPECT_EQ(Seen::numbers, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(Seen::closedSeries.size(), 3u);
    EXPECT_TRUE(IncomingFiles().isEmpty());
}

TEST_F(ResponderTest, RefusedObjectsGetA700AndTheFramedBlock)
{
    VL_REQUIRE_TOOL(kStorescu);
    VL_REQUIRE_PYDICOM();
    const QString src = Sources().path();
    // One refusal with a reason from the handler and one without, since the log block differs
    // between them.
    const char* texts[] = {"The disk is gone", ""};
    for (const char* text : texts) {
        ASSERT_TRUE(Start());
        Seen::Reset();
        // Set after Reset, which turns refusing off again.
        Seen::refuse = true;
        Seen::refuseText = QString::fromLatin1(text);
        const vltest::ToolResult r =
            nettest::RunToolPumping(kStorescu, QStringList{"-v", "-aec", "VLVIEWER"} + PeerArgs({}) + QStringList{src + "/src1.dcm"});
        // Both output streams are searched, in lower case, so the check does not depend on where
        // or in which capitals storescu prints the status.
        EXPECT_TRUE((r.err + r.out).toLower().contains("outofresources")) << r.err.toStdString() << r.out.toStdString();
        Settle();
        // The reason stands in brackets on its own line, as in "(The disk is gone)", and that line
        // is dropped when there is none. The match includes the response line, so the refusal must
        // be logged before the answer.
        const QString block = QStringLiteral("\r\n==========================================\r\n"
                                             "    A transferred file could not be written to disk\r\n")
                            + (*text ? QStringLiteral("(%1)\r\n").arg(text) : QString())
                            + QStringLiteral("==========================================\r\n\r\n"
                                             "    - C-STORE-RSP was sent\r\n\r\n");
        EXPECT_TRUE(Seen::ResponderLogs().contains(block)) << Seen::ResponderLogs().toStdString();
        // A refused object must not stay behind in the incoming folder, although the handler never
        // took the file.
        EXPECT_TRUE(IncomingFiles().isEmpty());
        EXPECT_EQ(Seen::closedResults, QStringList{"Failed"});
    }
}

TEST_F(ResponderTest, QueriesAndRetrievesAreRefusedAtOnce)
{
    VL_REQUIRE_TOOL("findscu");
    VL_REQUIRE_TOOL("movescu");
    ASSERT_TRUE(Start());
    const QStringList keys{"-k", "QueryRetrieveLevel=STUDY", "-k", "StudyInstanceUID=1.2.3"};
    // The default calling titles of findscu and movescu are among the known ones in the fixture,
    // so a refusal is not about who is calling.
    const vltest::ToolResult find = nettest::RunToolPumping(
        QStringLiteral("findscu"), QStringList{"-S", "-aec", "VLVIEWER"} + PeerArgs({}) + keys, 10000);
    EXPECT_NE(find.exitCode, 0) << find.err.toStdString();
    // A tool stopped at the ten-second limit could also end with a non-zero code, so the exit code
    // alone would not show that the refusal came at once.
    EXPECT_FALSE(find.err.contains("(timed out)"));
    const vltest::ToolResult move = nettest::RunToolPumping(
        QStringLiteral("movescu"), QStringList{"-S", "-aec", "VLVIEWER", "-aem", "MOVESCU"} + PeerArgs({}) + keys, 10000);
    EXPECT_NE(move.exitCode, 0) << move.err.toStdString();
    EXPECT_FALSE(move.err.contains("(timed out)"));
    Settle();
}

TEST_F(ResponderTest, ListenOnAPortInUseFails)
{
    QTcpServer holder;
    // Port 0 lets the system choose; the holder keeps that port until the test ends.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    settings.m_strBindAddress.clear();
    // Start is not used here because it would pick a free port, and this test needs the occupied
    // one.
    listener.SetSettings(settings);
    EXPECT_FALSE(listener.Listen(holder.serverPort(), QStringLiteral("VLVIEWER")));
    EXPECT_FALSE(listener.IsListening());
    // Checked before the log is read: indexing the map with an unknown number would insert an
    // empty entry.
    ASSERT_EQ(Seen::logs.count(listener.m_nConnection), 1u);
    // The error text must be the last thing logged. 10048 is Winsock's code for an address already
    // in use.
    EXPECT_TRUE(Seen::logs[listener.m_nConnection].endsWith(
        QStringLiteral("# Listener is NOT established!\r\n") + WinsockErrorText(10048)));
    EXPECT_EQ(listener.GetResultText(), QStringLiteral("Failed"));
    EXPECT_EQ(listener.GetStateText(), QStringLiteral("Inactive"));
}
