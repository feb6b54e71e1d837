// The main frame's network lists without a peer: status rows from the frame's thread and from a
// worker, the alerts of a finished send, and "NetTransfer.dat" across a restart.
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <memory>
#include <thread>

#include "app/desktopalert.h"
#include "app/mainframe.h"
#include "app/mainframenet.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "net/netrecords.h"
#include "net/socket.h"
#include "support/shellfixture.h"

namespace {

class FakeSocket : public MCSocket {
public:
    FakeSocket(const QString& role, const QString& service)
    {
        m_strRole = role;
        m_strService = service;
    }
    using MCSocket::SetActivityText;
    using MCSocket::SetResultText;
    using MCSocket::SetStateText;
    std::vector<MCNetSeriesRecord> m_records;
};

class NetFrame : public apptest::ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        m_frame = std::make_unique<CMainFrame>();
    }
    void TearDown() override
    {
        m_frame.reset();
        VLCStoreSeriesRecords() = nullptr;
        ShellFixture::TearDown();
    }
    const MCSocketData* Row(uint32_t connection) const
    {
        for (const MCSocketData& r : m_frame->m_networkRows)
            if (r.m_nConnection == connection) return &r;
        return nullptr;
    }
    std::unique_ptr<CMainFrame> m_frame;
};

// A data set of the patient, parsed from a file pydicom wrote.
std::unique_ptr<CDicomFile> PatientDataSet(const vltest::ScratchDir& dir, const QString& patient)
{
    const QString path = dir.file(QString("p%1.dcm").arg(qHash(patient)));
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = generate_uid()
ds.PatientName = sys.argv[2]; ds.PatientID = '1'
ds.save_as(sys.argv[1], write_like_original=False)
)PY",
                                                   {path, patient});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QByteArray bytes = vltest::ReadFileBytes(path);
    return std::make_unique<CDicomFile>(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
}

}  // namespace

TEST_F(NetFrame, ASnapshotQueuedFromAWorkerNeverHidesANewerOne)
{
    FakeSocket socket("SCU", "C-STORE");
    FakeSocket workerOnly("SCU", "C-FIND");
    socket.SetStateText("Connected");
    socket.SetActivityText("sending 1");
    std::thread worker([&] {
        m_frame->UpdateNetworkStatus(&socket);
        m_frame->UpdateNetworkStatus(&workerOnly);
    });
    worker.join();
    // Queued, not applied: the rows belong to the frame's thread.
    EXPECT_EQ(Row(socket.m_nConnection), nullptr);
    socket.SetStateText("Disconnected");
    socket.SetResultText("Succeeded");
    socket.SetActivityText("");
    m_frame->UpdateNetworkStatus(&socket);
    ASSERT_TRUE(Row(socket.m_nConnection));
    QApplication::processEvents();
    const MCSocketData* row = Row(socket.m_nConnection);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->m_strStateText, "Disconnected");
    EXPECT_EQ(row->m_strResultText, "Succeeded");
    EXPECT_EQ(row->m_strActivityText, "");
    ASSERT_TRUE(Row(workerOnly.m_nConnection));
    EXPECT_EQ(Row(workerOnly.m_nConnection)->m_strService, "C-FIND");
    EXPECT_EQ(m_frame->m_networkRows.size(), 2u);
}

TEST_F(NetFrame, FinishedSendShowsOneAlertPerPatient)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    FakeSocket send("SCU", "C-STORE");
    for (const char* patient : {"DOE^JOHN", "ROE^JANE", "DOE^JOHN", ""}) {
        MCNetSeriesRecord record;
        if (*patient) record.SetFirstDataSet(*PatientDataSet(dir, patient));
        send.m_records.push_back(std::move(record));
    }
    EXPECT_EQ(TransferredPatientNames(send.m_records), (QStringList{"DOE JOHN", "ROE JANE"}));

    // Without the requester's hook nothing shows; a responder-less socket of another kind neither.
    m_frame->OnConnectionClosed(&send);
    EXPECT_TRUE(m_frame->findChildren<MCDesktopAlertWnd*>().isEmpty());
    VLCStoreSeriesRecords() = [](MCSocket& s) -> const std::vector<MCNetSeriesRecord>* {
        auto* fake = dynamic_cast<FakeSocket*>(&s);
        return fake ? &fake->m_records : nullptr;
    };
    FakeSocket find("SCU", "C-FIND");
    find.m_records = {};
    m_frame->OnConnectionClosed(&find);
    EXPECT_TRUE(m_frame->findChildren<MCDesktopAlertWnd*>().isEmpty());
    m_frame->OnConnectionClosed(&send);
    QStringList texts;
    const QList<MCDesktopAlertWnd*> alerts = m_frame->findChildren<MCDesktopAlertWnd*>();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_FALSE(alerts[0]->geometry().intersects(alerts[1]->geometry()));
    for (MCDesktopAlertWnd* alert : alerts) {
        texts << alert->Text();
        EXPECT_TRUE(alert->isVisible());
        EXPECT_NEAR(alert->windowOpacity(), 200.0 / 255.0, 0.01);
        EXPECT_TRUE(alert->windowFlags() & Qt::FramelessWindowHint);
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"The transfer of DOE JOHN completed", "The transfer of ROE JANE completed"}));
}

TEST_F(NetFrame, DesktopAlertClosesItself)
{
    QPointer<MCDesktopAlertWnd> alert = new MCDesktopAlertWnd(m_frame.get(), "The transfer of A B completed", 100);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->Text(), "The transfer of A B completed");
    const QImage shot = alert->grab().toImage();
    EXPECT_GT(shot.width(), 100);
    QDir().mkpath(vltest::SourceDir() + "/build/main/screenshots");
    shot.save(vltest::SourceDir() + "/build/main/screenshots/net_alert.png");
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 5000));
}

TEST_F(NetFrame, TransferListKeepsTheNewestHundredAcrossARestart)
{
    for (int i = 0; i < 130; ++i) {
        MCNetTransfer t;
        t.Set(MCNetTransfer::PatientName, QString("PAT %1").arg(i));
        t.Set(MCNetTransfer::SeriesUID, QString("1.2.%1").arg(i));
        const QString folder = m_dir.file(QString("vault/s%1/").arg(i));
        QDir().mkpath(folder);
        // Every third folder has lost its DICOMDIR: its entry is dropped when loading.
        if (i % 3 != 0) {
            ASSERT_TRUE(vltest::WriteFileBytes(folder + "DICOMDIR", "x"));
        }
        t.Set(MCNetTransfer::Folder, folder);
        m_frame->m_transferredSeries.push_back(t);
    }
    m_frame.reset();
    ASSERT_TRUE(QFile::exists(m_dir.file("NetTransfer.dat")));
    m_frame = std::make_unique<CMainFrame>();
    QStringList names;
    for (const MCNetTransfer& t : m_frame->m_transferredSeries) names << t.Get(MCNetTransfer::PatientName);
    QStringList expected;
    for (int i = 30; i < 130; ++i)
        if (i % 3 != 0) expected << QString("PAT %1").arg(i);
    EXPECT_EQ(names, expected);
}
