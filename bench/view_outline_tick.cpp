// The 75 ms outline tick on a shown 1024 x 1024 view (a 512 x 512 16-bit CT frame fitted, a
// 200 x 200 pixel selection, so 400 x 400 client pixels of outline box) beside a full repaint
// of the same view, side by side in one run; prints tick / full (goal: at most 0.25).
#include <QApplication>
#include <QFileInfo>
#include <QPaintEvent>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>

#include "app/base/shellcommands.h"
#include "besidepeer.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/region.h"
#include "overlays/overlaydrawing.h"
#include "paintcounter.h"
#include "support/testsupport.h"
#include "view/varlodicomview.h"

namespace {

// Compares the cost of one step of the selection outline with that of painting the whole view.
// main creates the CT file if needed, switches the selections on and runs both benchmarks. Each of
// them opens the file in its own Shown, which selects a square and starts the animation, and then
// triggers one paint per iteration. A PaintCounter on the view records how much was painted, so
// the counters show whether a tick really covers less than a full repaint.
const QString kPath = QStringLiteral("/tmp/vl_bench_view_outline_tick/ct.dcm");

// Stored values run from 0 to 2047, within the 12 stored bits; the intercept shifts them to -1024
// to 1023, so the window of 400 around 40 lies inside the data.
const char* const kMake = R"(
import os, sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path = sys.argv[1]
os.makedirs(os.path.dirname(path), exist_ok=True)
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'CT'; ds.PatientName = 'Bench^Tick'; ds.PatientID = '42'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = ds.Columns = 512; ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11
ds.PixelRepresentation = 0; ds.RescaleSlope = '1'; ds.RescaleIntercept = '-1024'
ds.WindowCenter = '40'; ds.WindowWidth = '400'
y, x = np.mgrid[0:512, 0:512]
ds.PixelData = ((x * 7 + y * 3) % 2048).astype(np.uint16).tobytes()
ds.save_as(path, write_like_original=False)
)";

struct Shown {
    Shown()
    {
        // The result is kept and not acted on here, as a constructor cannot skip a benchmark; both
        // benchmarks test it before their loop.
        loaded = doc->OnOpenDocument(kPath);
        view->SetDocument(doc);
        doc->SetView(view);
        view->resize(1024, 1024);
        view->show();
        view->ResetView(true);
        // 356 - 156 = 200 pixels a side, centred on 256 in the 512 frame. Fitted to 1024 the scale
        // is 2, hence 400 client pixels.
        MCRegionRect r{156, 156, 356, 356};
        if (MCEditableFrame* f = doc->GetCurrentFrame()) f->m_Selection.SetRectangle(r);
        // Called after the selection is set; the benchmarks then require m_bSelectionAnimated,
        // which also catches a document without a current frame.
        view->UpdateSelectionAnimation();
        QApplication::processEvents();
        // Installed after the first paints are done, so that they are not counted.
        view->installEventFilter(&counter);
    }
    ~Shown()
    {
        // The counter is a member and is destroyed after this body, so it outlives the view it
        // watches.
        delete view;
        delete doc;
    }
    CVarloDICOMDoc* doc = new CVarloDICOMDoc;
    CVarloDICOMView* view = new CVarloDICOMView;
    bool loaded = false;
    PaintCounter counter;
};


void Report(benchmark::State& state, const Shown& s)
{
    // Call after the loop, when the iteration count is final; the lower limit of 1 avoids dividing
    // by zero.
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["paints_per_event"] = double(s.counter.paints) / n;
    state.counters["painted_pixels"] = double(s.counter.area) / n;
}

// The tick as the main frame's timer serves it, then the paint it asks for.
void BM_OutlineTick(benchmark::State& state)
{
    Shown s;
    if (!s.loaded || !s.view->m_bSelectionAnimated) {
        state.SkipWithError("no animated selection");
        return;
    }
    for (auto _ : state) {
        // Calls the handler directly, so the loop does not wait 75 ms between ticks.
        s.view->OnTimer(vlshell::kTimerSelectionAnimation);
        QApplication::processEvents();
    }
    Report(state, s);
}

// The same view painted whole, outline included.
void BM_FullRepaint(benchmark::State& state)
{
    Shown s;
    if (!s.loaded || !s.view->m_bSelectionAnimated) {
        state.SkipWithError("no animated selection");
        return;
    }
    for (auto _ : state) {
        // update() marks the whole widget but paints nothing yet; processEvents() delivers the
        // paint inside the measured time.
        s.view->update();
        QApplication::processEvents();
    }
    Report(state, s);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // An existing file is used as it is, so after a change to the script the old file must be
    // deleted to take effect.
    if (!QFileInfo::exists(kPath)) {
        const vltest::ToolResult r = vltest::RunPython(kMake, {kPath}, 120000);
        if (r.exitCode != 0) {
            std::fprintf(stderr, "fixture: %s\n", r.err.constData());
            return 1;
        }
    }
    RegisterOverlayPainters();
    // Needed before a Shown is built, since the benchmarks depend on a visible, animated
    // selection.
    theApp.m_bShowSelections = true;
    BENCHMARK(BM_OutlineTick)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
    BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
    MedianCollector reporter;   // medians of the repetitions of each side
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double tick = reporter.MedianOfNameWith("OutlineTick");
    const double full = reporter.MedianOfNameWith("FullRepaint");
    // Without both medians no line is printed. A tick of 0.5 ms against 2.5 ms gives 0.2 and meets
    // the goal.
    if (tick > 0 && full > 0)
        std::printf("outline tick %.3f ms, full repaint %.3f ms, 1024 x 1024 view: ratio %.3f (goal <= 0.25) %s\n",
                    tick, full, tick / full, tick / full <= 0.25 ? "met" : "NOT MET");
    return 0;
}
