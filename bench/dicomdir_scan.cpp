// The folder scan of File > New > DICOMDIR... over 2,000 and 8,000 files, each of its own
// patient (tests/data/make_fileset.py --many N,1,1), beside `dcmmkdir +r +id` over the 2,000
// in the same run (over the 8,000 it takes about 100 s, 16 times its 2,000-file time, so it is
// left out). Goal: the 8,000-file scan within 1.5 times 4 x the 2,000-file scan (the scan grows
// with the files, not with the files times the patients seen).
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

#include "besidepeer.h"
#include "media/dicomdir.h"
#include "support/testsupport.h"

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_dicomdir_scan");

QByteArray MakeScript()
{
    const QByteArray script = QFile::encodeName(vltest::SourceDir()) + "/tests/data/make_fileset.py";
    return "import os, subprocess, sys\n"
           "for n in (2000, 8000):\n"
           "    subprocess.run([sys.executable, r'" + script + "', os.path.join(sys.argv[1], 'fs%d' % n), "
           "'--many', '%d,1,1' % n], check=True)\n"
           "open(os.path.join(sys.argv[1], 'done'), 'w').close()\n";
}

QString FileSet(int files) { return kRoot + QStringLiteral("/fs%1").arg(files); }

void Ours(benchmark::State& state, int files)
{
    for (auto _ : state) {
        CDicomDir dir;
        const double ms = TimeMs([&] { dir.ScanFolder(FileSet(files), true, QString(), false); });
        if (dir.CountImages() != size_t(files) || dir.m_patients.size() != size_t(files)) {
            state.SkipWithError("the scan missed files");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void Dcmmkdir(benchmark::State& state, int files)
{
    const QString out = kRoot + QStringLiteral("/DICOMDIR.dcmtk");
    for (auto _ : state) {
        QFile::remove(out);
        bool ok = false;
        const double ms = TimeMs([&] {
            ok = RunPeerQuietly(QStringLiteral("dcmmkdir"),
                                {QStringLiteral("-q"), QStringLiteral("-nb"), QStringLiteral("+r"), QStringLiteral("+id"),
                                 FileSet(files), QStringLiteral("+D"), out},
                                600000);
        });
        if (!ok || !QFile::exists(out)) {
            state.SkipWithError("dcmmkdir failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, MakeScript().constData()) || !vltest::HaveTool(QStringLiteral("dcmmkdir")))
        return 1;
    for (const int files : {2000, 8000}) {
        CDicomDir warm;   // the page cache, for both sides alike
        warm.ScanFolder(FileSet(files), true, QString(), false);
        if (files == 2000)
            benchmark::RegisterBenchmark(("scan_" + std::to_string(files) + "_Dcmmkdir").c_str(), Dcmmkdir, files)
                ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
        benchmark::RegisterBenchmark(("scan_" + std::to_string(files) + "_Ours").c_str(), Ours, files)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    }
    MedianCollector reporter;   // medians of the repetitions of each side
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double small = reporter.MedianOfNameWith("scan_2000_Ours/"), large = reporter.MedianOfNameWith("scan_8000_Ours/");
    const double smallPeer = reporter.MedianOfNameWith("scan_2000_Dcmmkdir/");
    std::printf("2000 files: our scan %.1f ms, dcmmkdir +r +id %.1f ms\n", small, smallPeer);
    std::printf("8000 files: our scan %.1f ms\n", large);
    const double bound = 1.5 * 4.0 * small;
    std::printf("8000 over 2000 files: ours %.2fx (goal: <= 1.5 x 4 x %.1f ms = %.1f ms: %s)\n",
                small > 0 ? large / small : -1.0, small, bound,
                small < 0 || large < 0 ? "not run" : large <= bound ? "met" : "NOT MET");
    return 0;
}
