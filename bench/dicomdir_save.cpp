// Writing the DICOMDIR of 2,000 files (4 patients, 5 series each, 100 images per series, in
// nested folders, written by tests/data/make_fileset.py) beside `dcmmkdir +r +id` over the same folder in the same run: the scan plus
// CDicomDir::Save (what File > New > DICOMDIR... does), and Save alone over the scanned tree.
// Goal: the scan plus Save no slower than dcmmkdir.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "besidepeer.h"
#include "media/dicomdir.h"
#include "support/testsupport.h"

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_dicomdir_save");
constexpr int kFiles = 2000;

// The file set script's layout, then the marker MakeFixturesOnce looks for.
QByteArray MakeScript()
{
    return "import os, subprocess, sys\n"
           "subprocess.run([sys.executable, r'"
           + QFile::encodeName(vltest::SourceDir()) + "/tests/data/make_fileset.py', "
           "os.path.join(sys.argv[1], 'fs'), '--many', '4,5,100'], check=True)\n"
           "open(os.path.join(sys.argv[1], 'done'), 'w').close()\n";
}

QString FileSet() { return kRoot + QStringLiteral("/fs"); }

void BM_ScanAndSave_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        QFile::remove(FileSet() + QStringLiteral("/DICOMDIR"));
        bool ok = false;
        size_t images = 0;
        const double ms = TimeMs([&] {
            CDicomDir dir;
            dir.ScanFolder(FileSet(), true, QString(), false);
            images = dir.CountImages();
            ok = dir.Save();
        });
        if (!ok || images != kFiles) {
            state.SkipWithError("the scan or the save failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_Save_Ours(benchmark::State& state)
{
    QFile::remove(FileSet() + QStringLiteral("/DICOMDIR"));
    CDicomDir dir;
    dir.ScanFolder(FileSet(), true, QString(), false);
    for (auto _ : state) {
        bool ok = false;
        const double ms = TimeMs([&] { ok = dir.Save(); });
        if (!ok) {
            state.SkipWithError("the save failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_Dcmmkdir(benchmark::State& state)
{
    const QString out = kRoot + QStringLiteral("/DICOMDIR.dcmtk");
    for (auto _ : state) {
        // Only image files in the folder it scans.
        QFile::remove(FileSet() + QStringLiteral("/DICOMDIR"));
        QFile::remove(out);
        QProcess mk;
        mk.setStandardOutputFile(QProcess::nullDevice());
        mk.setStandardErrorFile(QProcess::nullDevice());
        const double ms = TimeMs([&] {
            mk.start(QStringLiteral("dcmmkdir"), {QStringLiteral("-q"), QStringLiteral("-nb"), QStringLiteral("+r"),
                                                  QStringLiteral("+id"), FileSet(), QStringLiteral("+D"), out});
            mk.waitForFinished(120000);
        });
        if (mk.exitStatus() != QProcess::NormalExit || mk.exitCode() != 0 || !QFile::exists(out)) {
            state.SkipWithError("dcmmkdir failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, MakeScript().constData()) || !vltest::HaveTool(QStringLiteral("dcmmkdir"))) return 1;
    // Warm the page cache for all three alike.
    CDicomDir warm;
    warm.ScanFolder(FileSet(), true, QString(), false);
    BENCHMARK(BM_Dcmmkdir)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    BENCHMARK(BM_ScanAndSave_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    BENCHMARK(BM_Save_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    MedianCollector reporter;   // medians of the repetitions of each
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double scanSaveMs = reporter.MedianOfNameWith("BM_ScanAndSave_Ours");
    const double saveMs = reporter.MedianOfNameWith("BM_Save_Ours");
    const double dcmmkdirMs = reporter.MedianOfNameWith("BM_Dcmmkdir");
    std::printf("DICOMDIR of %d files: dcmmkdir +r +id %.1f ms, our scan + Save %.1f ms (ratio %.2f, goal <= 1), "
                "Save alone %.1f ms\n",
                kFiles, dcmmkdirMs, scanSaveMs, dcmmkdirMs > 0 ? scanSaveMs / dcmmkdirMs : -1.0, saveMs);
    return 0;
}
