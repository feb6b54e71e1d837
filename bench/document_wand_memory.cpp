// A wand click with the selection on every frame over a 200-frame 512 x 512 16-bit series:
// the peak resident memory growth of the click (the kernel's high-water mark, reset just
// before it) beside the size of two 512 x 512 masks (goal: at most that).
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>

#include "document/varlodicomdoc.h"
#include "support/peakmemory.h"
#include "support/testsupport.h"

namespace {

// main writes this series once and later runs reuse it, so an edit to kMake takes effect only
// after the old file is deleted. The benchmark opens it, clicks once to warm up and then measures
// five clicks, and the figures reach main's report through the two globals below.
const QString kPath = QStringLiteral("/tmp/vl_bench_document_wand_memory/series.dcm");
// kFrames goes to the script as an argument, but the script has 512 written in, so kSide must
// change together with it.
constexpr int kFrames = 200, kSide = 512;

// A disc of 1000 on 0 in every frame, so the wand from the centre takes the disc.
const char* const kMake = R"(
import os, sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.dirname(path), exist_ok=True)
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'CT'; ds.PatientName = 'Bench^Wand'; ds.PatientID = '42'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = ds.Columns = 512; ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11
ds.PixelRepresentation = 0; ds.NumberOfFrames = n
y, x = np.mgrid[0:512, 0:512]
frame = np.where((x - 256) ** 2 + (y - 256) ** 2 < 100 ** 2, 1000, 0).astype(np.uint16)
ds.PixelData = frame.tobytes() * n
ds.save_as(path, write_like_original=False)
)";

// -1 means nothing was measured. The peak is the highest over the clicks; the kept growth is the
// last click's and can be negative if memory was given back.
long g_peakKb = -1, g_keptKb = -1;

void BM_WandClickAllFrames(benchmark::State& state)
{
    CVarloDICOMDoc doc;
    if (!doc.OnOpenDocument(kPath) || doc.GetFrameCount() != kFrames) {
        state.SkipWithError("series.dcm did not open");
        return;
    }
    doc.m_bSelectionToAll = true;
    doc.SelectWandArea(256, 256);   // every frame decoded and selected once, outside the count
    for (auto _ : state) {
        state.PauseTiming();
        // Reset and baseline both happen with the timer paused, so they add nothing to the click's
        // time.
        const bool reset = ResetPeak();
        const long before = long(StatusKiB(0, "VmRSS"));
        state.ResumeTiming();
        doc.SelectWandArea(256, 256);
        state.PauseTiming();
        if (!reset || before < 0) {
            // A range-for over the state does not end by itself after SkipWithError, hence the
            // return.
            state.SkipWithError("cannot reset the peak in /proc/self/clear_refs");
            return;
        }
        g_peakKb = std::max(g_peakKb, long(StatusKiB(0, "VmHWM")) - before);
        g_keptKb = long(StatusKiB(0, "VmRSS")) - before;
        // The library stops the timer itself after the last pass and expects to find it running.
        state.ResumeTiming();
    }
    state.counters["peak_growth_kB"] = double(g_peakKb);
    state.counters["kept_growth_kB"] = double(g_keptKb);
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is built, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!QFileInfo::exists(kPath)) {
        const vltest::ToolResult r = vltest::RunPython(kMake, {kPath, QString::number(kFrames)}, 300000);
        if (r.exitCode != 0) {
            std::fprintf(stderr, "fixture: %s\n", r.err.constData());
            return 1;
        }
    }
    BENCHMARK(BM_WandClickAllFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // At one byte per pixel, 2 x 512 x 512 / 1024 = 512 kB.
    const long twoMasksKb = 2L * kSide * kSide / 1024;
    // Nothing is printed if the benchmark failed or was filtered out. A peak of 500 kB with 300 kB
    // kept gives 200 kB working. A missed goal still exits with 0.
    if (g_peakKb >= 0)
        std::printf("wand click on %d frames of %d x %d: peak growth %ld kB (kept after it %ld kB, working %ld kB), "
                    "two masks %ld kB %s\n",
                    kFrames, kSide, kSide, g_peakKb, g_keptKb, g_peakKb - g_keptKb, twoMasksKb, g_peakKb <= twoMasksKb ? "met" : "NOT MET");
    return 0;
}
