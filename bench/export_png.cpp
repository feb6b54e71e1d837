// PNG export of 100 frames of 512 x 512 16-bit pixels (rendering, encoding and writing each
// file) beside PIL encoding the same windowed frames to PNG files in the same run (goal: ours
// within 1.5x of PIL's). PIL's figure is the encoding loop's own time inside its process.
#include "besidepeer.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "export/frameexport.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Both benchmarks work from one shared fixture, a generated DICOM series that is also held open as
// a document. main switches the drawn extras off, builds the fixture, runs both sides and compares
// their medians. Our side is timed around the export call, while PIL's side runs in a Python
// process that reports its own time.
constexpr int kFrames = 100, kSide = 512;

// dir is declared first, so it exists before the constructor takes a path from it and is destroyed
// after doc.
struct Fixture {
    vltest::ScratchDir dir;
    QString dicom;
    std::unique_ptr<CVarloDICOMDoc> doc;
    bool ok = false;
    Fixture()
    {
        dicom = dir.file("frames.dcm");
        // The pixels are a ramp that moves by 40 per frame, plus noise of 0 to 63, so values run
        // up to 1999 + 63 = 2062. The fixed seed gives the same pixels on every run.
        const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n, s = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'CT'; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = s; ds.Columns = s; ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15
ds.PixelRepresentation = 0; ds.NumberOfFrames = n
ds.WindowCenter = '1000'; ds.WindowWidth = '1600'
y, x = np.mgrid[0:s, 0:s]
rng = np.random.default_rng(3)
frames = [((x * 3 + y * 2 + 40 * k) % 2000 + rng.integers(0, 64, size=(s, s))).astype(np.uint16) for k in range(n)]
ds.PixelData = np.stack(frames).tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                       {dicom, QString::number(kFrames), QString::number(kSide)},
                                                       300000);
        doc = std::make_unique<CVarloDICOMDoc>();
        // The && chain opens the file only if the script succeeded, and the frame count confirms
        // that the whole series was read.
        ok = r.exitCode == 0 && doc->OnOpenDocument(dicom) && doc->m_ImageSet.m_nFrameCount == kFrames;
        if (!ok) std::fprintf(stderr, "fixture failed: %s\n", r.err.constData());
    }
};

Fixture& Data()
{
    // Built on the first call, which main makes after QApplication exists and before the
    // benchmarks run, so the setup is not timed.
    static Fixture f;
    return f;
}

void BM_OursPngExport(benchmark::State& state)
{
    Fixture& f = Data();
    const MCPictureExportFormat* png = PictureExportFormat(33316);
    for (auto _ : state) {
        const int written = ExportFramesAsPictures(*f.doc, f.dir.file("ours.png"), *png, -1);
        if (written != kFrames) state.SkipWithError("not every frame written");
    }
}

// PIL saves the same windowed frames; the process reports the milliseconds of its loop.
void BM_PilPngEncode(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        // With centre 1000 and width 1600 the script gets lo = 201 and hi = 1801; a pixel of 1001
        // gives q = 0.5 and grey trunc(127.5 + 0.5) = 128. The grey is repeated into three
        // channels. The pictures are finished before the clock starts, so reading and windowing
        // are not in PIL's time.
        const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, time, numpy as np, pydicom
from PIL import Image
ds = pydicom.dcmread(sys.argv[1]); out = sys.argv[2]
v = ds.pixel_array.astype(np.int64)
c, w = int(ds.WindowCenter), int(ds.WindowWidth)
lo, hi = c - w // 2 + 1, c + w // 2 + 1
q = (v - lo).astype(np.float32) / np.float32(hi - lo)
g = np.clip(np.trunc(q.astype(np.float64) * 255.0 + 0.5), 0, 255).astype(np.uint8)
pictures = [Image.fromarray(np.repeat(g[k][:, :, None], 3, axis=2), 'RGB') for k in range(g.shape[0])]
t = time.perf_counter()
for k, im in enumerate(pictures):
    im.save('%s_%04d.png' % (out, k + 1))
print((time.perf_counter() - t) * 1000.0)
)PY",
                                                       {f.dicom, f.dir.file("pil")}, 300000);
        // print ends its number with a newline, which trimmed() removes; empty or other output
        // leaves parsed false.
        bool parsed = false;
        const double ms = r.out.trimmed().toDouble(&parsed);
        if (r.exitCode != 0 || !parsed) {
            state.SkipWithError("PIL run failed");
            break;
        }
        // SetIterationTime takes seconds, and the script prints milliseconds.
        state.SetIterationTime(ms / 1000.0);
    }
}

}  // namespace

BENCHMARK(BM_OursPngExport)->Unit(benchmark::kMillisecond)->Iterations(3);
// UseManualTime makes the library use the time from SetIterationTime, leaving out Python's start
// and imports.
BENCHMARK(BM_PilPngEncode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    // A platform already chosen in the environment is kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // PIL's pictures hold nothing but the windowed pixels, so the extras are turned off before our
    // export runs.
    theApp.m_bShowAnnotations = theApp.m_bShowTextsAndArrows = theApp.m_bShowMeasurements = false;
    theApp.m_bShowROIs = false;
    // The fixture's constructor has already printed the reason for a failure.
    if (!Data().ok) return 1;
    MedianCollector reporter;   // medians of the repetitions of each side
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library adds settings such as /iterations:3 to the reported names, so the lookup goes by
    // the function's name.
    PrintRatioLine("PNG export of 100 frames 512 x 512 16-bit", reporter.MedianOfNameWith("BM_OursPngExport"), "PIL",
                   reporter.MedianOfNameWith("BM_PilPngEncode"), 1.5);
    benchmark::Shutdown();
    return 0;
}
