// Sending 500 open CT images of 512 x 512 to one storescp from the running program: the real
// start-up (main window shown offscreen), the series opened as the user opens it (its DICOMDIR),
// then File > Send To C-STORE SCP... with every document chosen and the first node, as the user
// runs it (the job road of "Use Asynchronous CStore"), timed from the node's OK to the job's end:
// every object built from the document, encoded and sent. Beside it `storescu -xi` over the
// same images as PS3.10 files. storescp receives without storing (--ignore), so its disk is out
// of both figures; storescp and storescu run with TCP_NODELAY=1, as dcmtk is best run.
// Goal: ours within 1.0x of storescu (ratio of medians).
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "app/childframe.h"
#include "app/base/mdidocument.h"
#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "media/ui/dlgseriespickers.h"
#include "net/netjobs.h"
#include "net/ui/dlgselectcstorescp.h"
#include "besidepeer.h"
#include "peerport.h"
#include "runningprogram.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_net_send_docs");
constexpr int kFiles = 500;
const int kRuns = BenchRuns(5);

// S/IMnnn: the images as PS3.10 files (implicit VR little endian) with what a DICOMDIR needs;
// DICOMDIR: dcmmkdir's over them.
const char* const kMake = R"(
import os, sys, subprocess
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ImplicitVRLittleEndian
root = sys.argv[1]
os.makedirs(root + '/S', exist_ok=True)
for i in range(500):
    ds = Dataset()
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.SOPInstanceUID = '1.2.826.0.1.3680043.8.498.7.%d' % (i + 1)
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.7.0.1'
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.7.0.2'
    ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = '20240102', '101010', '7', 'A1'
    ds.ReferringPhysicianName = ''
    ds.Modality = 'CT'
    ds.SeriesNumber = 1
    ds.PatientName = 'BENCH^SEND'
    ds.PatientID = 'B1'
    ds.PatientBirthDate, ds.PatientSex = '19700101', 'M'
    ds.InstanceNumber = i + 1
    ds.ImagePositionPatient = [0, 0, i]
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = 512, 512
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = ((np.arange(512 * 512, dtype=np.uint32) * (i + 3)) % 4096).astype(np.uint16).tobytes()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.file_meta.TransferSyntaxUID = ImplicitVRLittleEndian
    ds.save_as('%s/S/IM%03d' % (root, i), write_like_original=False)
subprocess.run(['dcmmkdir', '-Nxc', '+r', '+id', root, '+D', root + '/DICOMDIR'], check=True, cwd=root)
open(root + '/done', 'w').close()
)";

int g_port = 0;

// The open document's send: the picker with every row, the first node; milliseconds from the
// node's OK to the end of the job; -1 when it did not run.
double SendOurs()
{
    CMainFrame* frame = VLMainFrame();
    if (!frame || !frame->Commands().QueryState(vlshell::kCmdSendToCStoreScp).m_bEnabled) return -1;
    std::chrono::steady_clock::time_point start;
    vltest::ModalDriver driver({[](QWidget* w) {
                                    auto* picker = qobject_cast<MCDlgImportSeries*>(w);
                                    if (!picker) return;
                                    picker->OnSelectAll();
                                    picker->OnDone();
                                },
                                [&start](QWidget* w) {
                                    auto* select = qobject_cast<MCDlgSelectCStoreSCP*>(w);
                                    if (!select) return;
                                    start = std::chrono::steady_clock::now();
                                    select->OnOK();
                                }});
    if (!frame->Commands().Execute(vlshell::kCmdSendToCStoreScp) || !driver.Done()) return -1;
    // The main thread sleeps in its event loop meanwhile, as the program's does.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (frame->NetJobs().IsEmpty()) loop.quit();
    });
    check.start(5);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!frame->NetJobs().IsEmpty()) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double SendStorescu(const QStringList& paths, const QStringList& options = {})
{
    QProcess storescu;
    storescu.setProcessEnvironment(NoDelayEnvironment());
    storescu.setStandardOutputFile(QProcess::nullDevice());
    storescu.setStandardErrorFile(QProcess::nullDevice());
    const auto start = std::chrono::steady_clock::now();
    storescu.start(QStringLiteral("storescu"),
                   QStringList{"-xi"} + options
                       + QStringList{"-aet", "VLBENCH", "-aec", "STORESCP", "127.0.0.1", QString::number(g_port)} + paths);
    const bool ok =
        storescu.waitForFinished(600000) && storescu.exitStatus() == QProcess::NormalExit && storescu.exitCode() == 0;
    return ok ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() : -1;
}

void BM_Send500_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        const double ms = SendOurs();
        if (ms < 0) {
            state.SkipWithError("the send failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void Storescu(benchmark::State& state, const QStringList& options)
{
    QStringList paths;
    const QDir dir(kRoot + QStringLiteral("/S"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) paths << dir.filePath(name);
    for (auto _ : state) {
        const double ms = SendStorescu(paths, options);
        if (ms < 0) {
            state.SkipWithError("storescu failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_Send500_Storescu(benchmark::State& state) { Storescu(state, {}); }
// The same with PDUs no longer than ours (4096 data bytes each), which the receiver reads four
// times as many of as of storescu's own 16 KB: what that costs the peer shows beside.
void BM_Send500_Storescu4K(benchmark::State& state) { Storescu(state, {"--max-send-pdu", "4108"}); }

}  // namespace

int main(int argc, char** argv)
{
    g_port = FreeLoopbackPort();
    // Two probes may be handed the same port, and the program's listener would then fail beside
    // storescp (its message box waits for a click that never comes).
    int ownPort = FreeLoopbackPort();
    for (int n = 0; n < 20 && ownPort == g_port; ++n) ownPort = FreeLoopbackPort();
    vltest::ScratchDir home;
    if (!PrepareProgramHome(home, QStringLiteral("VLBENCH"), ownPort,
                            QStringLiteral("/STORESCP /127.0.0.1 /%1").arg(g_port)))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvenrud"));
    QApplication::setApplicationName(QStringLiteral("Varlo DICOM Viewer"));
    benchmark::Initialize(&argc, argv);
    for (const char* tool : {"storescp", "storescu", "dcmmkdir"}) {
        if (!vltest::HaveTool(QLatin1String(tool))) {
            std::fprintf(stderr, "%s\n", vltest::MissingTool(QLatin1String(tool)).c_str());
            return 1;
        }
    }
    if (!vltest::MakeFixturesOnce(kRoot, kMake)) return 1;
    QProcess storescp;
    storescp.setProcessEnvironment(NoDelayEnvironment());
    storescp.setStandardOutputFile(QProcess::nullDevice());
    storescp.setStandardErrorFile(QProcess::nullDevice());
    storescp.start(QStringLiteral("storescp"), {"--ignore", "-aet", "STORESCP", QString::number(g_port)});
    if (!WaitForPeerPort(storescp, g_port)) {
        std::fprintf(stderr, "storescp did not start\n");
        return 1;
    }
    if (!theApp.InitInstance() || !VLMainFrame()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    QApplication::processEvents();
    if (!theApp.OpenDocumentFile(kRoot + QStringLiteral("/DICOMDIR"))) {
        std::fprintf(stderr, "the series did not open\n");
        return 1;
    }
    QApplication::processEvents();
    BENCHMARK(BM_Send500_Storescu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRuns);
    BENCHMARK(BM_Send500_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRuns);
    BENCHMARK(BM_Send500_Storescu4K)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRuns);
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.MedianOfNameWith("BM_Send500_Ours/"), peer = reporter.MedianOfNameWith("BM_Send500_Storescu/");
    const double ratio = ours > 0 && peer > 0 ? ours / peer : -1;
    std::printf("sending %d open CT images of 512 x 512 to storescp: ours %.1f ms, storescu -xi %.1f ms (ratio %.2f, goal "
                "<= 1: %s)\n",
                kFiles, ours, peer, ratio, ratio < 0 ? "not run" : ratio <= 1.0 ? "met" : "NOT MET");
    const double peer4k = reporter.MedianOfNameWith("BM_Send500_Storescu4K/");
    std::printf("storescu -xi with PDUs of ours (--max-send-pdu 4108): %.1f ms (ours / it %.2f)\n", peer4k,
                ours > 0 && peer4k > 0 ? ours / peer4k : -1.0);
    theApp.ExitInstance();
    storescp.terminate();
    storescp.waitForFinished(5000);
    return 0;
}
