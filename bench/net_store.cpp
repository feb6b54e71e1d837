// Receiving objects over the network: storescu sends 500 CT files (512 x 512, 16-bit) in one
// association, then one 200 MB multi-frame object, to our storage responder in this process
// (filing by rename, as the vault does) and to `storescp -od` in the same run.
// Goal: ours no slower than storescp (ratio <= 1).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>

#include "besidepeer.h"
#include "dicom/dicomfile.h"
#include "net/netcallbacks.h"
#include "net/receivedobject.h"
#include "net/socketlistener.h"
#include "support/testsupport.h"

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_net_store");
constexpr int kSeriesFiles = 500;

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

QStringList FilesOf(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files << folder + QLatin1Char('/') + name;
    return files;
}

void EmptyFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

QString g_filedFolder;
int g_filed = 0;

bool FileByRename(MCSocket*, uint16_t, CDicomFile* dataSet, const QString&, int, MCNetReceivedObject& received,
                  QString& error, MCNetTransfer&)
{
    if (!dataSet || !QFile::rename(received.Path(), g_filedFolder + QStringLiteral("/%1").arg(g_filed))) {
        error = QStringLiteral("not filed");
        return false;
    }
    received.Filed();
    ++g_filed;
    return true;
}

// storescu to port with the files, this thread's events running meanwhile; its duration in ms,
// -1 when it failed.
double SendMs(int port, const QString& calledAETitle, const QStringList& files)
{
    QProcess storescu;
    storescu.setStandardOutputFile(QProcess::nullDevice());
    storescu.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&storescu, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&storescu, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const auto start = std::chrono::steady_clock::now();
    storescu.start(QStringLiteral("storescu"),
                   QStringList{QStringLiteral("-R"), QStringLiteral("-aec"), calledAETitle, QStringLiteral("127.0.0.1"),
                               QString::number(port)}
                       + files);
    if (storescu.state() != QProcess::NotRunning)
        loop.exec();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (storescu.state() != QProcess::NotRunning) {
        storescu.kill();
        storescu.waitForFinished(5000);
        return -1;
    }
    return storescu.exitStatus() == QProcess::NormalExit && storescu.exitCode() == 0 ? ms : -1;
}

int FreePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

void Ours(benchmark::State& state, const QString& folder)
{
    const QStringList files = FilesOf(folder);
    MCSocketListener listener;
    MCResponderSettings settings;
    settings.m_strBindAddress = QStringLiteral("127.0.0.1");
    settings.m_strIncomingFolder = kRoot + QStringLiteral("/incoming");
    settings.m_bAcceptKnownNodesOnly = false;
    QDir().mkpath(settings.m_strIncomingFolder);
    listener.SetSettings(settings);
    const int port = FreePort();
    if (!listener.Listen(port, QStringLiteral("VLVIEWER"))) {
        state.SkipWithError("our listener did not start");
        return;
    }
    NetStoreCallback = FileByRename;
    g_filedFolder = kRoot + QStringLiteral("/ours");
    for (auto _ : state) {
        EmptyFolder(g_filedFolder);
        g_filed = 0;
        const double ms = SendMs(port, QStringLiteral("VLVIEWER"), files);
        if (ms < 0 || g_filed != files.size()) {
            state.SkipWithError("storescu to our responder failed");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    ResetNetCallbacks();
}

void Storescp(benchmark::State& state, const QString& folder)
{
    const QStringList files = FilesOf(folder);
    const QString out = kRoot + QStringLiteral("/peer");
    QDir().mkpath(out);
    const int port = FreePort();
    QProcess storescp;
    storescp.setStandardOutputFile(QProcess::nullDevice());
    storescp.setStandardErrorFile(QProcess::nullDevice());
    storescp.start(QStringLiteral("storescp"), {QStringLiteral("-aet"), QStringLiteral("STORESCP"), QStringLiteral("-od"), out,
                                                QString::number(port)});
    bool up = false;
    const QDeadlineTimer deadline(20000);
    while (!up && !deadline.hasExpired() && storescp.waitForStarted(1000)) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        up = probe.waitForConnected(200);
        if (!up)
            QThread::msleep(50);
    }
    if (!up) {
        state.SkipWithError("storescp did not start");
        return;
    }
    for (auto _ : state) {
        EmptyFolder(out);
        const double ms = SendMs(port, QStringLiteral("STORESCP"), files);
        if (ms < 0 || QDir(out).entryList(QDir::Files).size() != files.size()) {
            state.SkipWithError("storescu to storescp failed");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    storescp.terminate();
    if (!storescp.waitForFinished(5000))
        storescp.kill();
    storescp.waitForFinished(5000);
}

void BM_Series_Ours(benchmark::State& state) { Ours(state, kRoot + QStringLiteral("/series")); }
void BM_Series_Storescp(benchmark::State& state) { Storescp(state, kRoot + QStringLiteral("/series")); }
void BM_BigObject_Ours(benchmark::State& state) { Ours(state, kRoot + QStringLiteral("/big")); }
void BM_BigObject_Storescp(benchmark::State& state) { Storescp(state, kRoot + QStringLiteral("/big")); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, kScript) || !vltest::HaveTool(QStringLiteral("storescu"))
        || !vltest::HaveTool(QStringLiteral("storescp")))
        return 1;
    BENCHMARK(BM_Series_Storescp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_Series_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_BigObject_Storescp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_BigObject_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    MedianCollector reporter;   // medians of the repetitions of each side
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double series = reporter.MedianOfNameWith("BM_Series_Ours"), seriesPeer = reporter.MedianOfNameWith("BM_Series_Storescp");
    const double big = reporter.MedianOfNameWith("BM_BigObject_Ours"), bigPeer = reporter.MedianOfNameWith("BM_BigObject_Storescp");
    std::printf("%d CT files: ours %.1f ms, storescp -od %.1f ms (ratio %.2f, goal <= 1)\n", kSeriesFiles, series,
                seriesPeer, series > 0 && seriesPeer > 0 ? series / seriesPeer : -1.0);
    std::printf("200 MB object: ours %.1f ms, storescp -od %.1f ms (ratio %.2f, goal <= 1)\n", big, bigPeer,
                big > 0 && bigPeer > 0 ? big / bigPeer : -1.0);
    QDir(kRoot + QStringLiteral("/ours")).removeRecursively();
    QDir(kRoot + QStringLiteral("/peer")).removeRecursively();
    return 0;
}
