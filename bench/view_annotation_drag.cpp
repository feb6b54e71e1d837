// One mouse move of the annotation tools on a shown 1024 x 1024 view of a 1024 x 1024 frame
// carrying 50 annotations (texts, arrows, distances, angles): drawing an arrow, a distance and
// an angle (each move repaints the whole view) and dragging a whole annotation (each move
// redraws the annotations over the saved picture). The bound is half a 60 Hz frame, 8 ms: the
// median move of each must repaint within it.
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "overlays/overlaydrawing.h"
#include "paintcounter.h"
#include "view/varlodicomview.h"

namespace {

// Measures single mouse moves on a view filled with annotations, sent as synthetic events. Each
// benchmark builds a Shown, brings the view into the middle of a drawing or dragging action with
// clicks or a press, and checks a flag of the view to prove it. TimeMoves then swings the mouse
// between two points and stores every move's time in g_moves. main takes the medians from there,
// not from the library's averages, and compares them with the bound.
constexpr int kSize = 1024;
// 1000 / 60 / 2 gives 8.33 ms.
constexpr double kBoundMs = 1000.0 / 60.0 / 2.0;

// The library may call a benchmark several times while it settles the iteration count; the times
// of all those calls gather under one name.
std::map<std::string, std::vector<double>> g_moves;   // milliseconds per move, by benchmark

MCImage* Picture()
{
    std::vector<uint8_t> px(size_t(kSize) * kSize);
    // The pattern wraps at 256: x = 100, y = 10 gives 730, stored as 218. The width is cast to
    // size_t before multiplying, so the index is not computed in int.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) px[size_t(y) * kSize + x] = uint8_t((x * 7 + y * 3) & 0xFF);
    return new MCImage(px.data(), kSize, kSize, 8, false, 128, 256);
}

struct Shown {
    Shown(int tool)
    {
        doc->m_ImageSet.SetSingleImage(Picture());
        view->SetDocument(doc);
        doc->SetView(view);
        view->resize(kSize, kSize);
        view->show();
        view->ResetView(true);
        view->SetTileZoom(view->GetCurrentLayoutIndex(), 0, 1.0, true);
        // 50 annotations spread over the frame: 13 texts, 13 arrows, 12 distances, 12 angles.
        for (int i = 0; i < 50; ++i) {
            // Ten columns and five rows: i = 1 lands at (150, 80) and i = 49 at (870, 800).
            // WholeAnnotationDrag relies on the position of i = 1, so changing this grid means
            // changing its grab point.
            const int x = 60 + (i % 10) * 90, y = 80 + (i / 10) * 180;
            switch (i % 4) {
            case 0: {
                MCAnnotationObject t(kAnnotationText);
                t.SetText(QStringLiteral("Label %1").arg(i));
                t.m_nImageWidth = t.m_nImageHeight = kSize;
                t.m_nFontSize = 26;
                t.m_nOffsetX = x;
                t.m_nOffsetY = y;
                doc->AddTextAnnotation(t, false);
                break;
            }
            case 1: Add(view->NewArrowAnnotation({x, y}, {x + 60, y + 40})); break;
            case 2: Add(view->NewDistanceMeasurement({x, y}, {x + 70, y + 30}, 0)); break;
            default:
                if (MCAnnotationObject* a = view->NewAngleMeasurement({x, y}, {x + 70, y}, {x + 20, y - 60})) {
                    a->m_nOffsetX = x - 60;   // the label beside the vertex, as the tool places it
                    a->m_nOffsetY = y + 3;
                    Add(a);
                }
                break;
            }
        }
        // The tool is chosen only after the annotations are in place, and pending events are
        // handled before any benchmark sends its first click.
        theApp.m_nCurrentTool = tool;
        view->OnCancelTool();
        QApplication::processEvents();
    }
    ~Shown()
    {
        // The view goes first because it was given a pointer to the document.
        delete view;
        delete doc;
    }
    // Takes over the object and deletes it after handing it to the document, so callers must not
    // use it afterwards. Null is ignored, and any type other than arrow or distance is added as an
    // angle.
    void Add(MCAnnotationObject* o)
    {
        if (!o) return;
        if (o->m_nType == kAnnotationArrow) doc->AddArrowAnnotation(*o);
        else if (o->m_nType == kAnnotationDistance) doc->AddDistanceMeasurement(*o);
        else doc->AddAngleMeasurement(*o);
        delete o;
    }
    // Moves to the point before pressing, as a real mouse would. The release reports no held
    // buttons, since Qt leaves the released button out of that state.
    void Click(QPoint p)
    {
        Move(p);
        Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton) { Send(QEvent::MouseMove, p, Qt::NoButton, held); }
    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, p, view->mapToGlobal(p), button, buttons, {});
        // sendEvent runs the handler before returning and does not take ownership, so an event on
        // the stack is fine.
        QApplication::sendEvent(view, &e);
    }
    CVarloDICOMDoc* doc = new CVarloDICOMDoc;
    CVarloDICOMView* view = new CVarloDICOMView;
};

// Moves alternating between two points, each timed to its end (the paint included).
template <typename MoveTo>
void TimeMoves(benchmark::State& state, QWidget* view, const char* name, MoveTo moveTo)
{
    // References into a std::map stay valid when other entries are added.
    std::vector<double>& times = g_moves[name];
    PaintCounter counter;
    view->installEventFilter(&counter);
    int i = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Two alternating targets make each move change the position; a repeated point could leave
        // nothing to redraw.
        moveTo(i++ % 2 != 0);
        // Delivers the paint that the move has only scheduled, so it counts towards this move.
        QApplication::processEvents();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    view->removeEventFilter(&counter);
    // At least 1, so the division holds even if no iteration ran.
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["paints_per_move"] = double(counter.paints) / n;
    state.counters["painted_pixels"] = double(counter.area) / n;
}

void BM_ArrowDrawMove(benchmark::State& state)
{
    Shown s(18);
    // One full click leaves the arrow open, and the timed moves then run with no button held. If
    // the check below fails, TimeMoves is never reached, g_moves gets no entry and main prints no
    // line for this case.
    s.Click({300, 300});
    if (!s.view->m_bDrawingArrow) return state.SkipWithError("no arrow started");
    TimeMoves(state, s.view, "ArrowDrawMove", [&](bool odd) { s.Move(odd ? QPoint(700, 650) : QPoint(720, 600)); });
}

void BM_DistanceDrawMove(benchmark::State& state)
{
    Shown s(14);
    s.Click({300, 300});
    if (!s.view->m_bMeasuringDistance) return state.SkipWithError("no distance started");
    TimeMoves(state, s.view, "DistanceDrawMove", [&](bool odd) { s.Move(odd ? QPoint(700, 650) : QPoint(720, 600)); });
}

void BM_AngleDrawMove(benchmark::State& state)
{
    Shown s(15);
    s.Click({500, 500});
    s.Click({800, 500});   // the second arm follows the mouse, the label is placed on each move
    if (s.view->m_nClickCount != 2) return state.SkipWithError("no angle started");
    // Saves a picture of the view when the variable names a file, before timing starts.
    if (qEnvironmentVariableIsSet("VL_BENCH_SHOT")) s.view->grab().save(qEnvironmentVariable("VL_BENCH_SHOT"));
    TimeMoves(state, s.view, "AngleDrawMove", [&](bool odd) { s.Move(odd ? QPoint(520, 200) : QPoint(560, 210)); });
}

void BM_WholeAnnotationDrag(benchmark::State& state)
{
    Shown s(19);
    // The middle of the arrow of annotation 1 (150, 80) -> (210, 120).
    const QPoint grab(180, 100);
    // The grab point is the midpoint, (150 + 210) / 2 = 180 and (80 + 120) / 2 = 100, in image
    // pixels. ImageToClient rewrites the copy in place through the references from rx() and ry().
    QPoint at = grab;
    s.view->ImageToClient(s.view->GetCurrentTile(), at.rx(), at.ry());
    s.Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    if (!s.view->m_bMovingAnnotation) return state.SkipWithError("no annotation grabbed");
    // The left button is reported as held on each move, and both targets are offsets from the grab
    // point, so the drag goes on through the whole loop.
    TimeMoves(state, s.view, "WholeAnnotationDrag", [&](bool odd) { s.Move(at + (odd ? QPoint(40, 30) : QPoint(10, 5)), Qt::LeftButton); });
    s.Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Works on a copy because nth_element reorders it. An even count gives the upper middle value: 1,
// 2, 3, 4 yields 3. Empty input gives -1, which main reports as not met.
double Median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Painters, visibility flags and styles are set before the benchmarks run, because each one
    // builds and paints its view from this shared state.
    RegisterOverlayPainters();
    theApp.m_bShowMeasurements = theApp.m_bShowTextsAndArrows = true;
    theApp.m_measurementStyle.m_strFaceName = theApp.m_annotationStyle.m_strFaceName = QStringLiteral("DejaVu Sans");
    theApp.m_measurementStyle.m_nHeight = theApp.m_annotationStyle.m_nHeight = 26;
    theApp.m_measurementStyle.m_crDistanceColor = theApp.m_measurementStyle.m_crAngleColor = 0x00FFFF;
    theApp.m_annotationStyle.m_crColor = 0x00FFFF;
    for (auto* b : {benchmark::RegisterBenchmark("BM_ArrowDrawMove", BM_ArrowDrawMove),
                    benchmark::RegisterBenchmark("BM_DistanceDrawMove", BM_DistanceDrawMove),
                    benchmark::RegisterBenchmark("BM_AngleDrawMove", BM_AngleDrawMove),
                    benchmark::RegisterBenchmark("BM_WholeAnnotationDrag", BM_WholeAnnotationDrag)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("one mouse move, 1024 x 1024 view, 50 annotations; bound %.2f ms (half a 60 Hz frame)\n", kBoundMs);
    // The map is ordered by name, so the lines come out alphabetically, not in the order of the
    // runs.
    for (const auto& [name, times] : g_moves) {
        const double m = Median(times);
        std::printf("  %-28s median %.3f ms over %zu moves: %s\n", name.c_str(), m, times.size(),
                    m >= 0 && m <= kBoundMs ? "met" : "NOT MET");
    }
    return 0;
}
