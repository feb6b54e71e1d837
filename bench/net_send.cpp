// Sending 500 CT images of 512 x 512 (implicit VR little endian) to one storescp, first with our
// C-STORE requester as a send job runs it (SendFile on a worker thread, the socket's events on
// the main thread, each file read from disk before it is sent), then with `storescu -xi` over the
// same files as PS3.10 files (goal: ours at least as fast). storescp receives without storing
// (--ignore), so its disk is out of both figures, and without Nagle's algorithm.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "besidepeer.h"
#include "net/socketcstorescu.h"
#include "support/testsupport.h"

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_net_send");
constexpr int kFiles = 500;
const QString kCT = QStringLiteral("1.2.840.10008.5.1.4.1.1.2");

// ds/N.ds: the bare data set as the send road writes it; dcm/N.dcm: the same as a PS3.10 file.
const char* const kMake = R"(
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.filebase import DicomFile
from pydicom.filewriter import write_dataset
from pydicom.uid import ImplicitVRLittleEndian
root = sys.argv[1]
os.makedirs(root + '/ds', exist_ok=True)
os.makedirs(root + '/dcm', exist_ok=True)
for i in range(500):
    ds = Dataset()
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.SOPInstanceUID = '1.2.826.0.1.3680043.8.498.7.%d' % (i + 1)
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.7.0.1'
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.7.0.%d' % (2 + i // 100)
    ds.Modality = 'CT'
    ds.PatientName = 'BENCH^SEND'
    ds.PatientID = 'B1'
    ds.InstanceNumber = i + 1
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = 512, 512
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = ((np.arange(512 * 512, dtype=np.uint32) * (i + 3)) % 4096).astype(np.uint16).tobytes()
    ds.is_little_endian, ds.is_implicit_VR = True, True
    with DicomFile('%s/ds/%03d.ds' % (root, i), 'wb') as f:
        f.is_little_endian, f.is_implicit_VR = True, True
        write_dataset(f, ds)
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.file_meta.TransferSyntaxUID = ImplicitVRLittleEndian
    ds.save_as('%s/dcm/%03d.dcm' % (root, i), write_like_original=False)
open(root + '/done', 'w').close()
)";

int g_port = 0;

QStringList Files(const char* folder)
{
    QStringList paths;
    const QDir dir(kRoot + '/' + QLatin1String(folder));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) paths << dir.filePath(name);
    return paths;
}

// One job's send: connect, one context, every file read and sent on a worker thread while this
// thread runs the socket's events, release, close. The count of objects the node stored.
int SendOurs(const QStringList& paths)
{
    MCSocketCStoreSCU scu(QStringLiteral("VLBENCH"), QStringLiteral("STORESCP"));
    if (!scu.Connect(QStringLiteral("127.0.0.1"), g_port)) return 0;
    std::atomic<bool> done{false};
    int stored = 0;
    std::thread worker([&] {
        if (scu.AssociateSingle(QStringLiteral("C-STORE"), kCT, QStringLiteral("1.2.840.10008.1.2"))) {
            for (int i = 0; i < paths.size(); ++i) {
                const QByteArray bytes = vltest::ReadFileBytes(paths[i]);
                if (!scu.SendFile(i + 1, int(paths.size()), kCT, QStringLiteral("1.2.826.0.1.3680043.8.498.7.%1").arg(i + 1),
                                  reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()),
                                  QStringLiteral("1.2.826.0.1.3680043.8.498.7.0.%1").arg(2 + i / 100)))
                    break;
                if (scu.m_nResponseStatus == 0) ++stored;
            }
            scu.Release(QStringLiteral("C-STORE"));
        }
        done = true;
    });
    // The main thread sleeps in its event loop as the application's would.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    check.start(5);
    loop.exec();
    worker.join();
    scu.Close();
    return stored;
}

bool SendStorescu(const QStringList& paths)
{
    QProcess storescu;
    storescu.setStandardOutputFile(QProcess::nullDevice());
    storescu.setStandardErrorFile(QProcess::nullDevice());
    storescu.start(QStringLiteral("storescu"),
                   QStringList{"-xi", "-aet", "VLBENCH", "-aec", "STORESCP", "127.0.0.1", QString::number(g_port)} + paths);
    return storescu.waitForFinished(600000) && storescu.exitStatus() == QProcess::NormalExit && storescu.exitCode() == 0;
}

template <typename Run>
void Timed(benchmark::State& state, Run run)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = run();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("the send failed");
            return;
        }
    }
}

void BM_Send500_Ours(benchmark::State& state)
{
    const QStringList paths = Files("ds");
    Timed(state, [&] { return SendOurs(paths) == kFiles; });
}

void BM_Send500_Storescu(benchmark::State& state)
{
    const QStringList paths = Files("dcm");
    Timed(state, [&] { return SendStorescu(paths); });
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, kMake)) return 1;
    for (const char* tool : {"storescp", "storescu"}) {
        if (!vltest::HaveTool(QLatin1String(tool))) {
            std::fprintf(stderr, "%s\n", vltest::MissingTool(QLatin1String(tool)).c_str());
            return 1;
        }
    }
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        g_port = probe.serverPort();
    }
    QProcess storescp;
    // Without it storescp's answers wait for delayed acknowledgements (some 40 ms per object),
    // which would hide both requesters' own figures.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TCP_NODELAY"), QStringLiteral("1"));
    storescp.setProcessEnvironment(env);
    storescp.setStandardOutputFile(QProcess::nullDevice());
    storescp.setStandardErrorFile(QProcess::nullDevice());
    storescp.start(QStringLiteral("storescp"), {"--ignore", "-aet", "STORESCP", QString::number(g_port)});
    bool listening = false;
    for (int i = 0; i < 100 && !listening; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(g_port));
        listening = socket.waitForConnected(200);
        if (!listening) QThread::msleep(100);
    }
    if (!listening) {
        std::fprintf(stderr, "storescp did not start\n");
        return 1;
    }
    BENCHMARK(BM_Send500_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    BENCHMARK(BM_Send500_Storescu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    BesidePeerReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    storescp.terminate();
    storescp.waitForFinished(5000);
    std::printf("sending %d CT images of 512 x 512 to storescp: ours %.1f ms, storescu %.1f ms, ratio %.2f (goal <= 1)\n",
                kFiles, reporter.oursMs, reporter.peerMs, reporter.Ratio());
    return 0;
}
