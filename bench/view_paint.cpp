// The image view on the screen path (offscreen platform, a shown 1024 x 768 view, fitted zoom):
// - a level-window drag on a 512 x 512 16-bit CT frame: new window, display bitmap rebuilt,
//   view repainted, per event (goal: under 10 ms);
// - paging through a 500-frame 512 x 512 16-bit series with the mouse wheel: the wheel event
//   through the document's Next/Previous Frame and the repaint, per event (goal: 60 per second).
// The files are made once under /tmp by pydicom.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>

#include "app/mainframe.h"
#include "besidepeer.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "support/testsupport.h"
#include "view/varlodicomview.h"

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_view_paint");
constexpr int kFrames = 500;

const char* const kMake = R"(
import os, sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root, frames = sys.argv[1], int(sys.argv[2])
os.makedirs(root, exist_ok=True)
def make(path, n):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'CT'; ds.PatientName = 'Bench^View'; ds.PatientID = '42'
    ds.StudyDescription = 'view paint'; ds.SeriesDescription = 'wheel paging'
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 512; ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11
    ds.PixelRepresentation = 0; ds.RescaleSlope = '1'; ds.RescaleIntercept = '-1024'
    ds.WindowCenter = '40'; ds.WindowWidth = '400'
    if n > 1: ds.NumberOfFrames = n
    y, x = np.mgrid[0:512, 0:512]
    base = ((x * 7 + y * 3) % 2048).astype(np.uint16)
    ds.PixelData = b''.join(((base + 5 * k) % 4096).astype(np.uint16).tobytes() for k in range(n))
    ds.save_as(path, write_like_original=False)
make(os.path.join(root, 'ct.dcm'), 1)
make(os.path.join(root, 'series.dcm'), frames)
)";

QString CtPath() { return kRoot + QStringLiteral("/ct.dcm"); }
QString SeriesPath() { return kRoot + QStringLiteral("/series.dcm"); }

bool Prepare()
{
    if (QFileInfo::exists(CtPath()) && QFileInfo::exists(SeriesPath())) return true;
    const vltest::ToolResult r = vltest::RunPython(kMake, {kRoot, QString::number(kFrames)}, 600000);
    if (r.exitCode != 0) std::fprintf(stderr, "fixture: %s\n", r.err.constData());
    return r.exitCode == 0;
}

// Counts the paint events that reach the view, so a run proves it painted every event.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(o, e);
    }
    int64_t paints = 0;
};

// A shown view of the document inside a main frame (which makes the document page its view).
struct Shown {
    explicit Shown(const QString& path)
    {
        loaded = doc->OnOpenDocument(path);
        view->SetDocument(doc);
        doc->SetView(view);
        view->resize(1024, 768);
        view->show();
        view->ResetView(true);
        QApplication::processEvents();
        view->installEventFilter(&counter);
    }
    ~Shown()
    {
        delete view;
        delete doc;
    }
    CMainFrame main;
    CVarloDICOMDoc* doc = new CVarloDICOMDoc;
    CVarloDICOMView* view = new CVarloDICOMView;
    bool loaded = false;
    PaintCounter counter;
};


void BM_LevelWindowDragRepaint(benchmark::State& state)
{
    Shown s(CtPath());
    if (!s.loaded) {
        state.SkipWithError("ct.dcm did not open");
        return;
    }
    int step = 0;
    int64_t rebuilt = 0;
    qint64 lastKey = 0;
    for (auto _ : state) {
        // A drag moves centre and width a little on every mouse move.
        const int d = (step++ % 40) - 20;
        s.doc->SetWindowLevel(40 + 3 * d, 400 + 5 * d);
        s.view->repaint();
        // The paint must have used a display bitmap made for the new window.
        const QImage* bitmap = s.doc->GetCurrentFrame() ? s.doc->GetCurrentFrame()->GetDisplayBitmap() : nullptr;
        const qint64 key = bitmap ? bitmap->cacheKey() : 0;
        rebuilt += key != lastKey;
        lastKey = key;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rebuilt_per_event"] = double(rebuilt) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["paints_per_event"] = double(s.counter.paints) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_WheelPaging(benchmark::State& state)
{
    Shown s(SeriesPath());
    if (!s.loaded || s.doc->GetFrameCount() != kFrames) {
        state.SkipWithError("series.dcm did not open");
        return;
    }
    const QPointF pos(512, 384);
    int direction = -120;   // towards the user: next frame
    int64_t moves = 0;
    for (auto _ : state) {
        const int current = s.doc->GetCurrentFrameIndex();
        if (current == kFrames - 1) direction = 120;
        if (current == 0) direction = -120;
        QWheelEvent ev(pos, s.view->mapToGlobal(pos), QPoint(), QPoint(0, direction), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(s.view, &ev);
        s.view->repaint();
        moves += s.doc->GetCurrentFrameIndex() != current && s.view->GetFirstFrame() == s.doc->GetCurrentFrameIndex();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["paints_per_event"] = double(s.counter.paints) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["paged_per_event"] = double(moves) / double(std::max<int64_t>(1, state.iterations()));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!Prepare()) return 1;
    BENCHMARK(BM_LevelWindowDragRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    BENCHMARK(BM_WheelPaging)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2 * kFrames);
    MedianCollector reporter;   // medians of the repetitions of each
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double levelWindowMs = reporter.MedianOfNameWith("LevelWindow");
    const double wheelMs = reporter.MedianOfNameWith("WheelPaging");
    const double wheelPerSecond = wheelMs > 0 ? 1000.0 / wheelMs : -1.0;
    std::printf("level-window drag repaint, 512 x 512 16-bit: %.2f ms per event (goal < 10 ms) %s\n", levelWindowMs,
                levelWindowMs < 0 ? "not run" : levelWindowMs < 10.0 ? "met" : "NOT MET");
    std::printf("wheel paging, %d-frame series: %.1f events per second (goal >= 60) %s\n", kFrames, wheelPerSecond,
                wheelPerSecond < 0 ? "not run" : wheelPerSecond >= 60.0 ? "met" : "NOT MET");
    return 0;
}
