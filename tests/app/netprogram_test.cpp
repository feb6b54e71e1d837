// The built program as a storage node: it listens on its profile's port from start-up, files what
// storescu sends, and writes its Transferred Series into "NetTransfer.dat" when it ends.
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include "app/base/profile.h"
#include "apptest.h"
#include "net/netpeers.h"
#include "net/nettransferlist.h"
#include "support/peakmemory.h"

TEST(NetProgram, ListensFromStartUpAndKeepsWhatArrivedAcrossTheExit)
{
    if (apptest::ViewerPath().isEmpty()) FAIL() << "VLViewer is not built next to the tests";
    VL_REQUIRE_PYDICOM();
    for (const char* tool : {"storescu", "echoscu"}) VL_REQUIRE_TOOL(tool);
    apptest::ScratchHome home;
    const int port = nettest::FreeLoopbackPort();
    {
        MCProfile profile(home.iniFile());
        profile.WriteProfileString("Network", "Client AE Title", "PROGRAM");
        profile.WriteProfileInt("Network", "Client Port", port);
        profile.WriteProfileString("Network", "Server1", "/STORESCU /127.0.0.1 /104");
        ASSERT_TRUE(profile.Flush());
    }
    const QString object = home.path() + "/ct.dcm";
    const vltest::ToolResult made = vltest::RunPython(R"PY(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = '1.2.826.0.1.3680043.8.498.79.1.1.1'
ds.PatientName = 'DOE^JOHN'; ds.PatientID = '123'; ds.Modality = 'OT'; ds.SeriesDescription = 'SENT'
ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.79.1'; ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.79.1.1'
ds.save_as(sys.argv[1], write_like_original=False)
)PY",
                                                      {object});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();

    apptest::ViewerProcess viewer(home, {});
    ASSERT_TRUE(apptest::WaitForListening(home, 20000)) << viewer.output().toStdString();
    const QString portText = QString::number(port);
    const vltest::ToolResult echo =
        vltest::RunTool("echoscu", {"-aet", "STORESCU", "-aec", "PROGRAM", "127.0.0.1", portText}, 20000);
    EXPECT_EQ(echo.exitCode, 0) << echo.err.constData();
    const vltest::ToolResult store =
        vltest::RunTool("storescu", {"-aet", "STORESCU", "-aec", "PROGRAM", "127.0.0.1", portText, object}, 20000);
    EXPECT_EQ(store.exitCode, 0) << store.err.constData();
    // The series joins the list when the program sees the close: its DICOMDIR is the sign.
    const QString series = home.documents() + "Varlo Transfer Vault/DOE JOHN (123)/1.2.826.0.1.3680043.8.498.79.1/"
                                              "1.2.826.0.1.3680043.8.498.79.1.1/";
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(series + "DICOMDIR") && !deadline.hasExpired()) QThread::msleep(50);
    EXPECT_TRUE(QFileInfo::exists(series + "00001"));
    EXPECT_TRUE(QFileInfo::exists(series + "DICOMDIR"));

    ASSERT_TRUE(apptest::StopRunningCopy(home));
    ASSERT_TRUE(viewer.waitFinished(20000));
    EXPECT_TRUE(viewer.normalExit() && viewer.exitCode() == 0) << viewer.output().toStdString();
    const std::vector<MCNetTransfer> list =
        DecodeNetTransferList(vltest::ReadFileBytes(home.dataFolder() + "NetTransfer.dat"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Get(MCNetTransfer::PatientName), "DOE JOHN");
    EXPECT_EQ(list[0].Get(MCNetTransfer::SeriesDescription), "SENT");
    EXPECT_EQ(list[0].Get(MCNetTransfer::Folder), series);
}

// A 200 MB encapsulated document is filed and listed in its series' DICOMDIR while the program's
// resident memory rises by far less than the document's size: its value is never read whole.
TEST(NetProgram, LargeEncapsulatedDocumentIsFiledWithoutHoldingItsValue)
{
    if (apptest::ViewerPath().isEmpty()) FAIL() << "VLViewer is not built next to the tests";
    VL_REQUIRE_PYDICOM();
    for (const char* tool : {"storescu", "dcmdump"}) VL_REQUIRE_TOOL(tool);
    apptest::ScratchHome home;
    const int port = nettest::FreeLoopbackPort();
    {
        MCProfile profile(home.iniFile());
        profile.WriteProfileString("Network", "Client AE Title", "PROGRAM");
        profile.WriteProfileInt("Network", "Client Port", port);
        profile.WriteProfileString("Network", "Server1", "/STORESCU /127.0.0.1 /104");
        ASSERT_TRUE(profile.Flush());
    }
    const QString script = vltest::SourceDir() + "/tests/net/encapdoc.py";
    const QString object = home.path() + "/document.dcm";
    const vltest::ToolResult made =
        vltest::RunTool("/usr/bin/python3", {script, "make", object, "200", "1.2.826.0.1.3680043.8.498.74.1.1.1"}, 120000);
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    const QByteArray sourceHash = made.out.trimmed();

    apptest::ViewerProcess viewer(home, {});
    ASSERT_TRUE(apptest::WaitForListening(home, 20000)) << viewer.output().toStdString();
    // The high-water mark starts again from here where the kernel allows it; the rise is counted
    // from the resident size before, which never understates it.
    ResetPeak(viewer.pid());
    const qint64 before = StatusKiB(viewer.pid(), "VmRSS");
    ASSERT_GT(before, 0);

    const vltest::ToolResult store = vltest::RunTool(
        "storescu", {"-aet", "STORESCU", "-aec", "PROGRAM", "127.0.0.1", QString::number(port), object}, 120000);
    EXPECT_EQ(store.exitCode, 0) << store.err.constData();
    const QString series = home.documents() + "Varlo Transfer Vault/LARGE DOCUMENT (PDF1)/1.2.826.0.1.3680043.8.498.74.1/"
                                              "1.2.826.0.1.3680043.8.498.74.1.1/";
    QDeadlineTimer deadline(60000);
    while (!QFileInfo::exists(series + "DICOMDIR") && !deadline.hasExpired()) QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(series + "DICOMDIR"));
    const qint64 peak = StatusKiB(viewer.pid(), "VmHWM");
    ASSERT_GT(peak, 0);
    const qint64 riseMb = (peak - before) / 1024;
    EXPECT_LT(riseMb, 120) << "resident before " << before / 1024 << " MB, peak " << peak / 1024 << " MB";

    const vltest::ToolResult filed = vltest::RunTool("/usr/bin/python3", {script, "hash", series + "00001"}, 120000);
    ASSERT_EQ(filed.exitCode, 0) << filed.err.constData();
    EXPECT_EQ(filed.out.trimmed(), sourceHash);
    const vltest::ToolResult dir = vltest::RunTool("dcmdump", {series + "DICOMDIR"}, 20000);
    EXPECT_TRUE(dir.out.contains("1.2.826.0.1.3680043.8.498.74.1.1.1")) << dir.out.constData();

    ASSERT_TRUE(apptest::StopRunningCopy(home));
    ASSERT_TRUE(viewer.waitFinished(20000));
}
