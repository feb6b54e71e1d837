// The application's responder under peers that hold its connections or send objects it must
// refuse: silent associations and bursts of connections leave room for a real sender (dcmtk's
// storescu), and an object refused for its content is answered with a status that names it, and
// nothing is filed. The time bounds are the goals, far above what a served sender takes.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "net/netpeers.h"
#include "net/socketscp.h"
#include "support/netappfixture.h"

namespace {

// argv: folder, count. CT objects of one series.
const char* kObjects = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
out, count = sys.argv[1], int(sys.argv[2])
study = '1.2.826.0.1.3680043.8.498.79.1'
for i in range(1, count + 1):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = '%s.1.%d' % (study, i)
    ds.PatientName = 'DOE^JOHN'; ds.PatientID = '123'; ds.StudyInstanceUID = study
    ds.SeriesInstanceUID = study + '.1'; ds.Modality = 'CT'; ds.InstanceNumber = i
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'; ds.Rows = ds.Columns = 8
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = (np.arange(64, dtype='<u2') * i).tobytes()
    ds.save_as(os.path.join(out, 'ct%02d.dcm' % i), write_like_original=False)
)PY";

// argv: folder. An object whose Study Instance UID and one whose Series Instance UID hold a '/'.
const char* kSlashedUids = R"PY(
import sys, os
from pydicom import config
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
config.settings.writing_validation_mode = config.IGNORE
out = sys.argv[1]
for name, study, series in [('study', '1.2/3', '1.2.3.4'), ('series', '1.2.3', '1.2.3/4')]:
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = '1.2.826.0.1.3680043.8.498.80.' + str(len(name))
    ds.PatientName = 'DOE^JOHN'; ds.PatientID = '123'; ds.Modality = 'OT'
    ds.StudyInstanceUID = study; ds.SeriesInstanceUID = series
    ds.save_as(os.path.join(out, name + '.dcm'), write_like_original=False)
)PY";

QString PeerScript(const char* name) { return vltest::SourceDir() + "/tests/net/" + name; }

class NetResponder : public apptest::NetAppFixture {
protected:
    void SetUp() override
    {
        NetAppFixture::SetUp();
        m_port = nettest::FreeLoopbackPort();
        SetLocal("VLVIEWER", m_port);
        theApp.GetProfile().WriteProfileString("Network", "Server1", "/PEER /127.0.0.1 /104");
        theApp.StartNetwork();
        theApp.LoadServerList();
    }
    void TearDown() override
    {
        if (m_holder.state() != QProcess::NotRunning) {
            m_holder.closeWriteChannel();
            if (!m_holder.waitForFinished(5000)) m_holder.kill();
            m_holder.waitForFinished(5000);
        }
        NetAppFixture::TearDown();
    }
    QStringList MakeObjects(int count)
    {
        const vltest::ToolResult made = vltest::RunPython(kObjects, {m_sources.path(), QString::number(count)});
        EXPECT_EQ(made.exitCode, 0) << made.err.constData();
        QStringList files;
        for (int i = 1; i <= count; ++i) files << m_sources.file(QString::asprintf("ct%02d.dcm", i));
        return files;
    }
    // Starts the holding peer and waits (serving the responder) until it prints expected.
    bool StartHolder(const QStringList& args, const QByteArray& expected)
    {
        m_holder.setProcessChannelMode(QProcess::SeparateChannels);
        m_holder.start("/usr/bin/python3", QStringList{PeerScript("holdpeer.py")} + args);
        if (!m_holder.waitForStarted(10000)) return false;
        return QTest::qWaitFor(
            [&] {
                m_holderOut += m_holder.readAllStandardOutput();
                return m_holderOut.contains(expected) || m_holder.state() == QProcess::NotRunning;
            },
            60000) &&
               m_holderOut.contains(expected);
    }
    // storescu beside this thread's event loop; the milliseconds it took, -1 when it failed.
    qint64 Send(const QStringList& files, QByteArray& output, const QStringList& options = {})
    {
        QProcess storescu;
        storescu.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        storescu.start("storescu", options + QStringList{"-aet", "PEER", "-aec", "VLVIEWER", "127.0.0.1",
                                                         QString::number(m_port)} + files);
        if (!storescu.waitForStarted(10000)) return -1;
        const bool done = QTest::qWaitFor([&] { return storescu.state() == QProcess::NotRunning; }, 60000);
        const qint64 took = clock.elapsed();
        if (!done) storescu.kill();
        output = storescu.readAll() + QByteArray("\n(exit ") + QByteArray::number(storescu.exitCode()) + " after " +
                 QByteArray::number(took) + " ms, " + storescu.errorString().toUtf8() + ")";
        return done && storescu.exitStatus() == QProcess::NormalExit && storescu.exitCode() == 0 ? took : -1;
    }
    // The objects filed in the vault: its files but DICOMDIRs and the ones still arriving.
    QStringList VaultFiles() const
    {
        const QString incoming = theApp.TransferVault().IncomingFolder();
        QStringList files;
        QDirIterator it(m_vault, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (!f.endsWith("/DICOMDIR") && (incoming.isEmpty() || !f.startsWith(incoming))) files << f;
        }
        return files;
    }
    int m_port = 0;
    QProcess m_holder;
    QByteArray m_holderOut;
    vltest::ScratchDir m_sources;
};

struct HoldCase {
    const char* name;
    int sources;   // 1: every silent call from one address; more: spread over that many
};

class SilentAssociations : public NetResponder, public testing::WithParamInterface<HoldCase> {};

TEST_P(SilentAssociations, LeaveRoomForASender)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("storescu");
    ASSERT_TRUE(theApp.m_listener.IsListening());
    const QStringList files = MakeObjects(10);
    ASSERT_TRUE(StartHolder({"silent", QString::number(m_port), "100", QString::number(GetParam().sources)},
                            "holding"))
        << m_holderOut.constData() << m_holder.readAllStandardError().constData();
    QByteArray output;
    const qint64 took = Send(files, output);
    EXPECT_GE(took, 0) << output.constData();
    EXPECT_LT(took, 5000) << output.constData();
    m_holder.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_holder.state() == QProcess::NotRunning; }, 20000));
    m_holderOut += m_holder.readAllStandardOutput();
    // The peer really held associations: the responder accepted its calls.
    EXPECT_TRUE(QRegularExpression("silent ac [1-9]").match(QString::fromLatin1(m_holderOut)).hasMatch())
        << m_holderOut.constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return VaultFiles().size() == 10; }, 10000))
        << VaultFiles().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sources, SilentAssociations,
                         testing::Values(HoldCase{"OneAddress", 1}, HoldCase{"ManyAddresses", 100}),
                         [](const testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

TEST_F(NetResponder, ABurstOfConnectionsOpensAtOnceAndASenderAmongThemIsServed)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("storescu");
    ASSERT_TRUE(theApp.m_listener.IsListening());
    const QStringList files = MakeObjects(1);
    ASSERT_TRUE(StartHolder({"burst", QString::number(m_port), "200"}, "opened 200 in"))
        << m_holderOut.constData() << m_holder.readAllStandardError().constData();
    const QRegularExpressionMatch opened =
        QRegularExpression("opened 200 in ([0-9.]+) s").match(QString::fromLatin1(m_holderOut));
    ASSERT_TRUE(opened.hasMatch()) << m_holderOut.constData();
    EXPECT_LT(opened.captured(1).toDouble(), 3.0) << m_holderOut.constData();
    // Every connection reached the responder, not only the kernel's queue.
    EXPECT_TRUE(QTest::qWaitFor([&] { return theApp.m_listener.m_connections.size() >= 200; }, 5000))
        << theApp.m_listener.m_connections.size();
    QByteArray output;
    const qint64 took = Send(files, output);
    EXPECT_GE(took, 0) << output.constData();
    EXPECT_LT(took, 5000) << output.constData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return VaultFiles().size() == 1; }, 10000));
}

// The reader makes "1.2/3" "1.203", a valid UID: the folders must not be named by it.
TEST_F(NetResponder, UidsHoldingASlashAreRefusedAsReceived)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("storescu");
    ASSERT_TRUE(theApp.m_listener.IsListening());
    const vltest::ToolResult made = vltest::RunPython(kSlashedUids, {m_sources.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    for (const char* which : {"study", "series"}) {
        SCOPED_TRACE(which);
        QByteArray output;
        Send({m_sources.file(QString::fromLatin1(which) + ".dcm")}, output, {"-d"});
        const QString text = QString::fromLatin1(output);
        EXPECT_TRUE(text.contains(QRegularExpression("Status\\s*: 0xa900", QRegularExpression::CaseInsensitiveOption)))
            << output.constData();
        const QString label = QLatin1String(which == std::string("study") ? "Study" : "Series");
        EXPECT_TRUE(text.contains(label + " Instance UID is not a valid UID")) << output.constData();
        ASSERT_TRUE(QTest::qWaitFor([&] { return theApp.m_listener.m_connections.empty(); }, 10000));
    }
    EXPECT_TRUE(VaultFiles().isEmpty()) << VaultFiles().join(' ').toStdString();
    EXPECT_TRUE(m_frame->m_transferredSeries.empty());
}

// An implicit VR little-endian data set of the elements given, in order.
QByteArray DataSet(const QList<QPair<quint32, QByteArray>>& elements)
{
    QByteArray out;
    for (const auto& [tag, value] : elements)
        out += nettest::ImplicitElement(quint16(tag >> 16), quint16(tag), value, tag == 0x00100010 ? ' ' : '\0');
    return out;
}

QByteArray Header(quint16 group, quint16 element, quint32 length)
{
    QByteArray out(8, '\0');
    qToLittleEndian<quint16>(group, out.data());
    qToLittleEndian<quint16>(element, out.data() + 2);
    qToLittleEndian<quint32>(length, out.data() + 4);
    return out;
}

struct RefusalCase {
    const char* name;
    QByteArray dataSet;
    const char* status;
    const char* comment;
};

QByteArray Object(const QByteArray& name, const QByteArray& id, const QByteArray& study, const QByteArray& tail = {})
{
    QList<QPair<quint32, QByteArray>> elements{{0x00080016, "1.2.840.10008.5.1.4.1.1.2"},
                                               {0x00080018, "1.2.826.0.1.3680043.9.7433.6.1"}};
    if (!name.isNull()) elements.append({0x00100010, name});
    if (!id.isNull()) elements.append({0x00100020, id});
    elements.append({0x0020000D, study});
    elements.append({0x0020000E, "1.2.826.0.1.3680043.9.7433.6.9"});
    return DataSet(elements) + tail;
}

std::vector<RefusalCase> RefusalCases()
{
    const QByteArray study = "1.2.826.0.1.3680043.9.7433.6";
    const QByteArray hundred(100, '\x11');
    return {
        {"PixelDataPastTheEnd", Object("DOE^JOHN", "123", study, Header(0x7FE0, 0x0010, 0x7FFFFFF0) + hundred), "c000",
         "The data set ends inside an element"},
        {"TextPastTheEnd", Object("DOE^JOHN", "123", study, Header(0x0020, 0x4000, 5000) + "SHORT "), "c000",
         "The data set ends inside an element"},
        {"NoPatientName", Object({}, "123", study), "a900", "Files do not contain Patient Name"},
        {"NoPatientID", Object("DOE^JOHN", {}, study), "a900", "Files do not contain Patient ID"},
        {"StudyUidWithDots", Object("DOE^JOHN", "123", "1.2..3"), "a900", "Study Instance UID is not a valid UID"},
        {"StudyUidWithASlash", Object("DOE^JOHN", "123", "1.2/3"), "a900", "Study Instance UID is not a valid UID"},
    };
}

class ContentRefusals : public NetResponder, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ContentRefusals, NameTheirCauseAndFileNothing)
{
    ASSERT_TRUE(theApp.m_listener.IsListening());
    const QString path = m_sources.file("dataset.bin");
    ASSERT_TRUE(vltest::WriteFileBytes(path, GetParam().dataSet));
    const vltest::ToolResult r = nettest::RunToolPumping(
        "/usr/bin/python3", {PeerScript("scppeer.py"), "storefile", QString::number(m_port), path}, 40000);
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.contains(QByteArray("status ") + GetParam().status + " comment [" + GetParam().comment + "]"))
        << r.out.constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return theApp.m_listener.m_connections.empty(); }, 10000));
    EXPECT_TRUE(VaultFiles().isEmpty()) << VaultFiles().join(' ').toStdString();
    EXPECT_TRUE(m_frame->m_transferredSeries.empty());
}

INSTANTIATE_TEST_SUITE_P(Objects, ContentRefusals, testing::ValuesIn(RefusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
