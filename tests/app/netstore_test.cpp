// Objects sent by dcmtk's storescu to the running application: filed into the transfer vault as
// files dcmtk reads back equal to the sources, one DICOMDIR per series, and the Transferred
// Series list replacing the entries of a series sent again.
#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "net/netcallbacks.h"
#include "net/netlog.h"
#include "net/netpeers.h"
#include "support/netappfixture.h"

namespace {

// argv: folder. Two series of two CT objects of one patient.
const char* kSeries = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
out = sys.argv[1]
study = '1.2.826.0.1.3680043.8.498.77.1'
for s in (1, 2):
    for i in (1, 2):
        ds = Dataset(); ds.file_meta = FileMetaDataset()
        ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
        ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = '%s.%d.%d' % (study, s, i)
        ds.PatientName = 'DOE^JOHN'; ds.PatientID = '123'; ds.PatientBirthDate = '19700101'; ds.PatientSex = 'M'
        ds.StudyInstanceUID = study; ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.StudyID = '7'
        ds.AccessionNumber = 'A1'; ds.StudyDescription = 'HEAD'; ds.ReferringPhysicianName = ''
        ds.SeriesInstanceUID = '%s.%d' % (study, s); ds.SeriesNumber = s; ds.Modality = 'CT'
        ds.SeriesDescription = 'SERIES %d' % s; ds.InstanceNumber = i
        ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'; ds.Rows = ds.Columns = 8
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
        ds.PixelData = (np.arange(64, dtype='<u2') * (s * 10 + i)).tobytes()
        ds.save_as(os.path.join(out, 's%d_%d.dcm' % (s, i)), write_like_original=False)
)PY";

// The data set's elements as dcmdump lists them, without the meta group and comments.
QStringList DataSetDump(const QString& file)
{
    // With +L dcmdump prints long values whole, so the comparison in the test covers every pixel
    // word and not a shortened line. A failed dump is reported but does not stop the helper, which
    // then returns whatever lines came out.
    const vltest::ToolResult r = vltest::RunTool("dcmdump", {"-q", "+L", file});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList lines;
    // Trimming drops the indentation before the tests on how a line starts. Group 0002 is left out
    // because it describes the file and its writer, not the object that was sent, so a filed copy
    // may differ there and still be equal.
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith('#') || t.startsWith("(0002,")) continue;
        lines << t;
    }
    return lines;
}

// Gives each test a running responder on its own port and a way to send files to it. SetUp must
// have finished before Send, which takes the port from m_port.
class NetStore : public apptest::NetAppFixture {
protected:
    void SetUp() override
    {
        NetAppFixture::SetUp();
        // A port free at this moment keeps the test away from the fixed DICOM port and from other
        // tests on the same machine.
        m_port = nettest::FreeLoopbackPort();
        SetLocal("NETAPP", m_port);
        // The peer's title here is the one storescu gives with -aet, and NETAPP above is the one
        // it calls with -aec. The entry has to be in the profile before LoadServerList reads the
        // list.
        theApp.GetProfile().WriteProfileString("Network", "Server1", "/STORESCU /127.0.0.1 /104");
        theApp.StartNetwork();
        theApp.LoadServerList();
    }
    // storescu runs beside this thread's event loop, which serves the responder.
    bool Send(const QStringList& files)
    {
        QProcess storescu;
        // Merged output lets the failure message below show what storescu wrote to either channel.
        storescu.setProcessChannelMode(QProcess::MergedChannels);
        // All files go to one storescu process, after the options, host and port.
        storescu.start("storescu", QStringList{"-aet", "STORESCU", "-aec", "NETAPP", "127.0.0.1",
                                               QString::number(m_port)} + files);
        if (!storescu.waitForStarted(10000)) return false;
        // qWaitFor keeps handling events while it waits. A blocking waitForFinished would stop the
        // responder in this same thread, and storescu would wait for answers that never come.
        const bool done = QTest::qWaitFor([&] { return storescu.state() == QProcess::NotRunning; }, 30000);
        if (!done) storescu.kill();
        EXPECT_EQ(storescu.exitCode(), 0) << storescu.readAll().constData();
        // The exit code means nothing for a process that was still running at the timeout, so done
        // is tested first.
        return done && storescu.exitCode() == 0;
    }
    int m_port = 0;
};

}  // namespace

// Sends the same four files twice and expects the same state after both rounds: two list entries,
// four filed images and two image records per DICOMDIR. Entries or files added by the second round
// would break these counts.
TEST_F(NetStore, TwoSeriesAreFiledListedAndReplacedWhenSentAgain)
{
    VL_REQUIRE_PYDICOM();
    for (const char* tool : {"storescu", "dcmftest", "dcmdump", "dcdirdmp"}) VL_REQUIRE_TOOL(tool);
    ASSERT_TRUE(theApp.m_listener.IsListening());
    vltest::ScratchDir sources;
    const vltest::ToolResult made = vltest::RunPython(kSeries, {sources.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    QStringList files;
    // Series 1 is sent before series 2, and the checks by index below rely on the list keeping
    // that order.
    for (const char* name : {"s1_1.dcm", "s1_2.dcm", "s2_1.dcm", "s2_2.dcm"}) files << sources.file(name);

    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(Send(files)) << round;
        // The list changes when the responder sees the peer's close.
        ASSERT_TRUE(QTest::qWaitFor([&] { return theApp.m_listener.m_connections.empty(); }, 10000)) << round;
        ASSERT_EQ(m_frame->m_transferredSeries.size(), 2u) << round;

        // Two series of two images give 4. The DICOMDIRs, read separately below, are not part of
        // this count.
        const QStringList filed = VaultFiles();
        ASSERT_EQ(filed.size(), 4) << filed.join(' ').toStdString();
        QList<QStringList> sent, stored;
        for (const QString& f : files) sent << DataSetDump(f);
        for (const QString& f : filed) {
            const vltest::ToolResult test = vltest::RunTool("dcmftest", {f});
            EXPECT_EQ(test.exitCode, 0) << f.toStdString() << test.out.constData();
            stored << DataSetDump(f);
        }
        // The vault's file order need not match the sending order, so both lists of dumps are
        // sorted. Each dump holds its own SOP Instance UID, so a lost or doubled object cannot go
        // unnoticed.
        std::sort(sent.begin(), sent.end());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, sent);

        for (int s = 0; s < 2; ++s) {
            const MCNetTransfer& t = m_frame->m_transferredSeries[static_cast<std::size_t>(s)];
            // The sources hold DOE^JOHN; the list shows the caret as a space, and so does the
            // folder name below.
            EXPECT_EQ(t.Get(MCNetTransfer::PatientName), "DOE JOHN");
            EXPECT_EQ(t.Get(MCNetTransfer::PatientID), "123");
            EXPECT_EQ(t.Get(MCNetTransfer::SeriesDescription), QString("SERIES %1").arg(s + 1));
            EXPECT_EQ(t.Get(MCNetTransfer::SeriesUID), QString("1.2.826.0.1.3680043.8.498.77.1.%1").arg(s + 1));
            // The time of arrival is not known in advance, so only its form is checked, such as
            // 2024/01/02 10:10:10.
            EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                            .match(t.Get(MCNetTransfer::TransferDate))
                            .hasMatch())
                << t.Get(MCNetTransfer::TransferDate).toStdString();
            const QString folder = t.Get(MCNetTransfer::Folder);
            // Patient and study levels are fixed here; the part of the path below the study is
            // left open.
            EXPECT_TRUE(folder.startsWith(m_vault + "DOE JOHN (123)/1.2.826.0.1.3680043.8.498.77.1/"))
                << folder.toStdString();
            // DICOMDIR is appended to the folder without a separator, so the closing slash is
            // needed.
            EXPECT_TRUE(folder.endsWith('/'));
            const vltest::ToolResult dump = vltest::RunTool("dcdirdmp", {folder + "DICOMDIR"});
            EXPECT_EQ(dump.exitCode, 0) << dump.err.constData();
            // One IMAGE record is expected for each of the series' two objects. In round 2 a count
            // of 4 would mean that the records were added again instead of replaced.
            EXPECT_EQ(QString::fromUtf8(dump.out + dump.err).count("IMAGE"), 2) << dump.out.constData();
        }
    }
}

// The object made here has no Patient ID, which the responder needs in order to file it. The
// refusal must leave the list and the vault empty and show up in the connection's row and log.
TEST_F(NetStore, ARefusedObjectIsLoggedAndListsNoSeries)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("storescu");
    vltest::ScratchDir sources;
    const vltest::ToolResult made = vltest::RunPython(R"PY(
import sys, os
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = '1.2.826.0.1.3680043.8.498.78.1.1.1'
ds.PatientName = 'NO^ID'; ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.78.1'
ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.78.1.1'; ds.Modality = 'OT'
ds.save_as(os.path.join(sys.argv[1], 'noid.dcm'), write_like_original=False)
)PY",
                                                      {sources.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    // storescu reports the failure status but ends normally.
    QProcess storescu;
    // Send is not used because it expects exit code 0; here the exit code is left unchecked.
    storescu.start("storescu", {"-aet", "STORESCU", "-aec", "NETAPP", "127.0.0.1", QString::number(m_port),
                                sources.file("noid.dcm")});
    ASSERT_TRUE(storescu.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return storescu.state() == QProcess::NotRunning; }, 30000));
    // The log is complete only after the close, whose line is the last one looked for below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return theApp.m_listener.m_connections.empty(); }, 10000));
    EXPECT_TRUE(m_frame->m_transferredSeries.empty());
    EXPECT_TRUE(VaultFiles().isEmpty()) << VaultFiles().join(' ').toStdString();
    const MCSocketData* scp = nullptr;
    // The loop goes by reference because scp keeps the address of a row; a copy would be gone
    // after the loop. If several rows match, the last one wins.
    for (const MCSocketData& r : m_frame->m_networkRows)
        if (r.m_strRole == "SCP" && r.m_strPeerAETitle == "STORESCU") scp = &r;
    ASSERT_TRUE(scp);
    EXPECT_EQ(scp->m_strResultText, "Failed");
    const QString log = theNetLog.GetText(static_cast<int32_t>(scp->m_nConnection));
    // The texts must appear in this order, and their trailing spaces and line ends count. An empty
    // result means that none is missing.
    EXPECT_EQ(nettest::MissingInOrder(log, {"Files do not contain Patient ID    \r\n",
                                            "    A transferred file could not be written to disk\r\n",
                                            "(Files do not contain Patient ID    )\r\n", "# Connection is closed \r\n"}),
              QString())
        << log.toStdString();
}
