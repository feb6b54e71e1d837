// Receiving objects over the network into the running program: the real start-up (its main
// window shown offscreen, its listener, its vault filing, its status and transferred-series panes)
// in this process, beside `storescp -od` in the same run. storescu sends 500 CT files (512 x 512,
// 16-bit) in one association, then one 200 MB multi-frame object, to each; storescu and storescp
// run with TCP_NODELAY=1, as dcmtk is best run. Each figure is storescu's whole run; ours waits
// for the program to finish with the connection (its series DICOMDIR) before the next run.
// Also timed with the main window hidden, to show what the window costs. Goal: ours with the
// window shown no slower than storescp (ratio of medians <= 1).
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "besidepeer.h"
#include "peerport.h"
#include "runningprogram.h"
#include "support/testsupport.h"

namespace {

// Root of the generated inputs (/series and /big) and of storescp's output (/peer). At the end
// main removes /peer alone, so the inputs stay on disk.
const QString kRoot = QStringLiteral("/tmp/vl_bench_net_store");
constexpr int kSeriesFiles = 500;
// Runs of each figure (VL_BENCH_RUNS sets another count).
const int kRuns = BenchRuns(5);

// Writes the inputs under the folder given as its argument. The generator is seeded, so the pixels
// come out the same on each run. One random 12-bit frame is rolled down by i rows for file i,
// which makes the 500 files differ. The big object stacks 400 copies of it: 512 x 512 x 2 x 400 =
// 209,715,200 bytes. The file "done" is created last, so its presence means that the script got
// through all the saves before it.
const char kScript[] = R"(
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, CTImageStorage
root = sys.argv[1]
os.makedirs(os.path.join(root, 'series'), exist_ok=True)
os.makedirs(os.path.join(root, 'big'), exist_ok=True)
rng = np.random.default_rng(7)
def base(sop_class, uid):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = uid
    ds.PatientName = 'BENCH^NET'
    ds.PatientID = 'N1'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.9.7433.8'
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.9.7433.8.1'
    ds.Modality = 'CT'
    ds.Rows = 512
    ds.Columns = 512
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    return ds
frame = rng.integers(0, 4096, (512, 512), dtype=np.uint16)
for i in range(500):
    ds = base(CTImageStorage, '1.2.826.0.1.3680043.9.7433.8.1.%d' % (i + 1))
    ds.InstanceNumber = i + 1
    ds.PixelData = np.roll(frame, i, axis=0).tobytes()
    ds.save_as(os.path.join(root, 'series', '%04d.dcm' % i), write_like_original=False)
ds = base('1.2.840.10008.5.1.4.1.1.7.3', '1.2.826.0.1.3680043.9.7433.8.2.1')
ds.SeriesInstanceUID = '1.2.826.0.1.3680043.9.7433.8.2'
ds.NumberOfFrames = 400
ds.PixelData = np.tile(frame, (400, 1)).tobytes()
ds.save_as(os.path.join(root, 'big', 'big.dcm'), write_like_original=False)
open(os.path.join(root, 'done'), 'w').close()
)";

// Full paths sorted by name; the zero-padded names 0000.dcm to 0499.dcm thus go out in instance
// order. The size of this list is also the number of objects the callers expect to arrive.
QStringList FilesOf(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files << folder + QLatin1Char('/') + name;
    return files;
}

// Removing the folder and making it again also works when it does not exist yet, and leaves the
// later count with files of one run only.
void EmptyFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// storescu to port with the files, this thread's events running meanwhile (they serve our
// responder); its duration in ms, -1 when it failed.
double SendMs(int port, const QString& calledAETitle, QStringList files)
{
    QProcess storescu;
    storescu.setProcessEnvironment(NoDelayEnvironment());
    if (qEnvironmentVariableIsEmpty("VL_BENCH_VERBOSE")) {
        storescu.setStandardOutputFile(QProcess::nullDevice());
        storescu.setStandardErrorFile(QProcess::nullDevice());
    } else {
        storescu.setProcessChannelMode(QProcess::ForwardedChannels);
        files.prepend(QStringLiteral("-v"));
    }
    // Both signals are needed: a storescu that cannot be started reports errorOccurred but no
    // finished. The timer bounds the wait at ten minutes.
    QEventLoop loop;
    QObject::connect(&storescu, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&storescu, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    storescu.start(QStringLiteral("storescu"),
                   QStringList{QStringLiteral("-aet"), QStringLiteral("STORESCU"), QStringLiteral("-aec"), calledAETitle,
                               QStringLiteral("127.0.0.1"), QString::number(port)}
                       + files);
    // A start that failed at once has already sent its quit, which has no effect before exec().
    // Entering the loop then would wait for the ten-minute timer.
    if (storescu.state() != QProcess::NotRunning)
        loop.exec();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Still running here means that the loop was ended by something other than the process's end,
    // such as the timer. The process is killed and given 5 s to go, and the run counts as failed.
    if (storescu.state() != QProcess::NotRunning) {
        storescu.kill();
        storescu.waitForFinished(5000);
        return -1;
    }
    return storescu.exitStatus() == QProcess::NormalExit && storescu.exitCode() == 0 ? ms : -1;
}

// Set by main and read by the benchmark functions, which receive nothing but their State: the port
// before the program starts, the vault path after InitInstance. Ours appends folder names directly
// to g_vault, so the path has to end in a slash.
int g_port = 0;
QString g_vault;

// Counts the files in the whole vault tree except the DICOMDIR files and what lies under
// /.incoming/, so an object still arriving does not pass as filed.
int FiledObjects()
{
    int n = 0;
    QDirIterator it(g_vault, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.endsWith(QLatin1String("/DICOMDIR")) && !f.contains(QLatin1String("/.incoming/"))) ++n;
    }
    return n;
}

// Per run: clear the vault, time storescu, wait for the connections to close, then count the filed
// objects. Only the time returned by SendMs is reported; clearing, waiting and counting fall
// outside it.
void Ours(benchmark::State& state, const QString& folder, bool shown)
{
    const QStringList files = FilesOf(folder);
    CMainFrame* frame = VLMainFrame();
    if (!frame || !theApp.m_listener.IsListening()) {
        state.SkipWithError("the program did not start listening");
        return;
    }
    // The change of visibility and the events it raises are dealt with before the first run, so
    // they do not fall into its time.
    frame->setVisible(shown);
    QApplication::processEvents();
    for (auto _ : state) {
        // The patients' folders go; the folder where objects arrive stays, as the program made it.
        for (const QString& name : QDir(g_vault).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(g_vault + name).removeRecursively();
        const double ms = SendMs(g_port, QStringLiteral("VLBENCH"), files);
        // The program ends the connection (its DICOMDIR, its list) before the next run.
        const QDeadlineTimer settle(60000);
        // Closing a connection needs this thread's events, so the wait keeps processing them.
        // After 60 s it gives up, and the count below decides whether the run stands.
        while (!theApp.m_listener.m_connections.empty() && !settle.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (ms < 0 || FiledObjects() != files.size()) {
            std::fprintf(stderr, "storescu: %.0f ms, %d of %d objects filed in %s\n", ms, FiledObjects(),
                         int(files.size()), qPrintable(g_vault));
            // SkipWithError does not leave the loop by itself, hence the break; the window is
            // still shown again below.
            state.SkipWithError("storescu to the program failed");
            break;
        }
        // The benchmarks are registered with UseManualTime, which takes seconds: 1500 ms is passed
        // as 1.5.
        state.SetIterationTime(ms / 1000.0);
    }
    frame->setVisible(true);
}

void Storescp(benchmark::State& state, const QString& folder)
{
    const QStringList files = FilesOf(folder);
    const QString out = kRoot + QStringLiteral("/peer");
    QDir().mkpath(out);
    const int port = FreeLoopbackPort();
    QProcess storescp;
    storescp.setProcessEnvironment(NoDelayEnvironment());
    storescp.setStandardOutputFile(QProcess::nullDevice());
    storescp.setStandardErrorFile(QProcess::nullDevice());
    storescp.start(QStringLiteral("storescp"), {QStringLiteral("-aet"), QStringLiteral("STORESCP"), QStringLiteral("-od"), out,
                                                QString::number(port)});
    // storescp needs a moment before it listens; a storescu sent earlier would be refused and the
    // run counted as failed.
    if (!WaitForPeerPort(storescp, port)) {
        state.SkipWithError("storescp did not start");
        return;
    }
    for (auto _ : state) {
        EmptyFolder(out);
        const double ms = SendMs(port, QStringLiteral("STORESCP"), files);
        // storescp puts its files straight into the output folder, so a listing without subfolders
        // finds them all.
        if (ms < 0 || QDir(out).entryList(QDir::Files).size() != files.size()) {
            state.SkipWithError("storescu to storescp failed");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    // Asks storescp to end, kills it after 5 s, and waits once more so that the QProcess is not
    // destroyed with its process still running.
    storescp.terminate();
    if (!storescp.waitForFinished(5000))
        storescp.kill();
    storescp.waitForFinished(5000);
}

// Built from kRoot, so these must stay below it: objects in one source file are initialised in the
// order of their definitions.
const QString kSeries = kRoot + QStringLiteral("/series");
const QString kBig = kRoot + QStringLiteral("/big");

void BM_Series_Storescp(benchmark::State& state) { Storescp(state, kSeries); }
void BM_Series_Ours(benchmark::State& state) { Ours(state, kSeries, true); }
void BM_Series_OursHidden(benchmark::State& state) { Ours(state, kSeries, false); }
void BM_BigObject_Storescp(benchmark::State& state) { Storescp(state, kBig); }
void BM_BigObject_Ours(benchmark::State& state) { Ours(state, kBig, true); }

void Line(const char* what, const MedianCollector& r, const std::string& ours, const std::string& peer, bool goal)
{
    // The slash ends the function's name in the reported name. Without it "BM_Series_Ours" would
    // also match the runs of BM_Series_OursHidden.
    const double a = r.MedianOfNameWith(ours + "/"), b = r.MedianOfNameWith(peer + "/");
    // -1 marks a missing median, for example when a filter left a benchmark out. With 900 ms
    // against 1000 ms the ratio is 0.90 and the goal is met.
    const double ratio = a > 0 && b > 0 ? a / b : -1;
    std::printf("%s: ours %.1f ms, storescp -od %.1f ms (ratio %.2f%s)\n", what, a, b, ratio,
                !goal ? "" : ratio < 0 ? ", goal <= 1: not run" : ratio <= 1.0 ? ", goal <= 1: met" : ", goal <= 1: NOT MET");
}

}  // namespace

int main(int argc, char** argv)
{
    vltest::ScratchDir home;
    g_port = FreeLoopbackPort();
    if (!PrepareProgramHome(home, QStringLiteral("VLBENCH"), g_port, QStringLiteral("/STORESCU /127.0.0.1 /104")))
        return 1;
    // Qt reads the platform name while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvenrud"));
    QApplication::setApplicationName(QStringLiteral("Varlo DICOM Viewer"));
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, kScript) || !vltest::HaveTool(QStringLiteral("storescu"))
        || !vltest::HaveTool(QStringLiteral("storescp")))
        return 1;
    if (!theApp.InitInstance()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    // Known only once InitInstance has set the program up; the benchmarks clear and count below
    // this path.
    g_vault = theApp.TransferVault().Root();
    QApplication::processEvents();
    // One iteration is one whole storescu run, and the repetitions supply the samples for the
    // median. Line looks the results up by these function names, so a renamed function needs its
    // string below changed too.
    BENCHMARK(BM_Series_Storescp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRuns);
    BENCHMARK(BM_Series_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRuns);
    BENCHMARK(BM_Series_OursHidden)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRuns);
    // At most three runs of the large object: with the default 5 it gets 3, with a count of 2 it
    // gets 2.
    BENCHMARK(BM_BigObject_Storescp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(std::min(kRuns, 3));
    BENCHMARK(BM_BigObject_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(std::min(kRuns, 3));
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Line("500 CT files, main window shown", reporter, "BM_Series_Ours", "BM_Series_Storescp", true);
    Line("500 CT files, main window hidden", reporter, "BM_Series_OursHidden", "BM_Series_Storescp", false);
    Line("200 MB object, main window shown", reporter, "BM_BigObject_Ours", "BM_BigObject_Storescp", true);
    // Called while the QApplication still exists; it is destroyed when main returns.
    theApp.ExitInstance();
    QDir(kRoot + QStringLiteral("/peer")).removeRecursively();
    return 0;
}
