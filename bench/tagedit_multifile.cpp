// The Multi-File Editor over 500 CT files (256 x 256, 16-bit, one series) beside dcmtk in the
// same run: Save of one changed element (Patient's Name) into every file beside
// `dcmodify -nb -m "(0010,0010)=..."` over the same files followed by an fsync of each (dcmodify
// does not flush, our atomic save does); loading the common set beside one `dcmdump -q` run
// over the same files. Goals: Save within 1.5x of dcmodify + fsync; loading no slower than dcmdump.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "besidepeer.h"
#include "dicom/dicomtag.h"
#include "support/testsupport.h"
#include "tagedit/multiedit.h"
#include "tagedit/tagdialogfactory.h"

namespace {

// Compares our editor with the dcmtk tools on one generated series, in two pairs: saving a changed
// element and loading the common set. main makes the series and reads it once with dcmdump, then
// registers the peer and our side of each pair. The benchmarks time just the compared work through
// TimeMs and pass it on with SetIterationTime, so arguments and editors are prepared off the
// clock. The reporter collects the times, and main looks the medians up by benchmark name to print
// a ratio and a verdict. Both save benchmarks rewrite the same files, so they leave the series
// changed for whatever runs next.
const QString kRoot = QStringLiteral("/tmp/vl_bench_tagedit_multifile");
// Must equal the range(500) in the script: our benchmarks skip with an error when the editor holds
// another number of files.
constexpr int kFiles = 500;

// The files share study, series and patient and differ in SOP instance UID, instance number and
// position. Pixel values wrap at 4096 to fit the 12 stored bits, and 256 x 256 of them at 2 bytes
// make 131072 bytes of pixel data per file. The done file is written last, so it exists only after
// the whole series was saved.
const char* const kScript = R"(
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root = sys.argv[1]
os.makedirs(os.path.join(root, 'series'), exist_ok=True)
CT = '1.2.840.10008.5.1.4.1.1.2'
study, series = generate_uid(), generate_uid()
pixels = (np.arange(256 * 256) % 4096).astype(np.uint16).tobytes()
for n in range(500):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = CT
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = CT, ds.file_meta.MediaStorageSOPInstanceUID
    ds.StudyDate, ds.Modality, ds.Manufacturer = '20240105', 'CT', 'Varlo Bench'
    ds.PatientName, ds.PatientID, ds.PatientSex = 'Bench^Multi', 'P1', 'O'
    ds.StudyInstanceUID, ds.SeriesInstanceUID = study, series
    ds.SeriesNumber, ds.InstanceNumber = 1, n + 1
    ds.ImagePositionPatient = ['0', '0', str(n)]
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
    ds.Rows = ds.Columns = 256
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = pixels
    ds.save_as(os.path.join(root, 'series', 'CT%03d' % n), write_like_original=False)
open(os.path.join(root, 'done'), 'w').close()
)";

// The closing slash is needed, since Paths() appends the bare file name directly.
QString Folder() { return kRoot + QStringLiteral("/series/"); }

QStringList Names()
{
    QStringList names;
    // Gives CT000 to CT499, the same pattern the script saves under, with no extension.
    for (int n = 0; n < kFiles; ++n) names << QString::asprintf("CT%03d", n);
    return names;
}

QStringList Paths()
{
    QStringList paths;
    for (const QString& name : Names()) paths << Folder() + name;
    return paths;
}

template <typename F>
double TimeMs(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// True only when the program started, ended by itself within 300 seconds and returned 0. Output
// goes to the null device, so no pipe has to be drained and no terminal slows the peer down.
bool RunQuiet(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_Save_Ours(benchmark::State& state)
{
    MCQtTagDialogFactory factory;
    MCMultiFileEditor editor(factory);
    // Loaded once, before the loop, so that the rounds measure Save alone.
    if (!editor.LoadFiles(Folder(), Names(), nullptr) || editor.FilePaths().size() != kFiles) {
        state.SkipWithError("the series did not load");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // The counter makes the value differ in every round (Ours^Round1, Ours^Round2, ...), so no
        // round commits the name that the round before it wrote.
        const CDicomTag name(0x0010, 0x0010, QStringLiteral("Ours^Round%1").arg(++round), QString());
        editor.List().CommitReplacement(name);
        QStringList failed;
        const double ms = TimeMs([&] { failed = editor.Save(nullptr); });
        if (!failed.isEmpty()) {
            state.SkipWithError("files were not saved");
            return;
        }
        // SetIterationTime takes seconds, so 250 ms is passed as 0.25.
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_DcmodifyFsync(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        // All 500 paths go to a single dcmodify process, so its start is paid once per round. The
        // option -nb stops it from leaving backup copies beside the files.
        const QStringList args =
            QStringList{QStringLiteral("-nb"), QStringLiteral("-m"), QStringLiteral("(0010,0010)=Peer^Round%1").arg(++round)}
            + Paths();
        bool ok = false;
        const double ms = TimeMs([&] {
            ok = RunQuiet(QStringLiteral("dcmodify"), args);
            for (const QString& path : Paths()) {
                // After a first failure the remaining files are not flushed; the shortened time is
                // never reported, because the round ends in an error below.
                ok = ok && FsyncPath(path);
            }
        });
        if (!ok) {
            state.SkipWithError("dcmodify failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_LoadCommon_Ours(benchmark::State& state)
{
    MCQtTagDialogFactory factory;
    for (auto _ : state) {
        // A new editor for each round, so nothing loaded earlier can shorten the next load. It is
        // built and destroyed outside the timed call.
        MCMultiFileEditor editor(factory);
        bool ok = false;
        const double ms = TimeMs([&] { ok = editor.LoadFiles(Folder(), Names(), nullptr); });
        if (!ok || editor.FilePaths().size() != kFiles) {
            state.SkipWithError("the series did not load");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_DcmdumpQ(benchmark::State& state)
{
    const QStringList args = QStringList{QStringLiteral("-q")} + Paths();
    for (auto _ : state) {
        bool ok = false;
        const double ms = TimeMs([&] { ok = RunQuiet(QStringLiteral("dcmdump"), args); });
        if (!ok) {
            state.SkipWithError("dcmdump failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // A missing tool ends the run with exit code 1 before anything is measured.
    if (!vltest::MakeFixturesOnce(kRoot, kScript) || !vltest::HaveTool(QStringLiteral("dcmodify"))
        || !vltest::HaveTool(QStringLiteral("dcmdump")))
        return 1;
    // Warm the page cache for both sides alike.
    RunQuiet(QStringLiteral("dcmdump"), QStringList{QStringLiteral("-q")} + Paths());
    // UseManualTime makes the library report the times given to SetIterationTime in place of its
    // own clock.
    BENCHMARK(BM_DcmodifyFsync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_Save_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_DcmdumpQ)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_LoadCommon_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    MedianCollector reporter;   // medians of the repetitions of each side
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double saveMs = reporter.MedianOfNameWith("BM_Save_Ours");
    const double dcmodifyMs = reporter.MedianOfNameWith("BM_DcmodifyFsync");
    const double loadMs = reporter.MedianOfNameWith("BM_LoadCommon_Ours");
    const double dcmdumpMs = reporter.MedianOfNameWith("BM_DcmdumpQ");
    // A negative median means that side has no result, and this is tested before dividing. With a
    // goal of 1.5, 300 ms against 200 ms gives 1.5 and is met, while 310 ms gives 1.55 and is not.
    auto verdict = [](double ours, double peer, double goal) {
        return ours < 0 || peer < 0 ? "not run" : ours / peer <= goal ? "met" : "NOT MET";
    };
    std::printf("%d files: Save of one element %.1f ms, dcmodify + fsync %.1f ms (ratio %.2f, goal <= 1.5: %s)\n", kFiles,
                saveMs, dcmodifyMs, dcmodifyMs > 0 ? saveMs / dcmodifyMs : -1.0,
                verdict(saveMs, dcmodifyMs, 1.5));
    std::printf("%d files: loading the common set %.1f ms, dcmdump -q %.1f ms (ratio %.2f, goal <= 1: %s)\n", kFiles,
                loadMs, dcmdumpMs, dcmdumpMs > 0 ? loadMs / dcmdumpMs : -1.0, verdict(loadMs, dcmdumpMs, 1.0));
    return 0;
}
