// The tone tables without a display: the spline against numpy's solution of the natural
// spline, the refusals, the curve control's mouse rules on the model, the gamma tables and the
// synchronised gamma sliders.
#include "imgcmd/curvespline.h"
#include "imgcmd/curvetables.h"

#include "imaging/mcimage.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vlimgcmd;
using namespace vltest;

namespace {

// The natural spline solved as one dense system by numpy, sampled at N even positions.
const char* kNumpySpline = R"(
import sys, numpy as np
x = np.array([float(v) for v in sys.argv[1].split(',')])
y = np.array([float(v) for v in sys.argv[2].split(',')])
N = int(sys.argv[3]); n = len(x); h = np.diff(x)
A = np.zeros((n, n)); r = np.zeros(n)
A[0, 0] = A[-1, -1] = 1
for i in range(1, n - 1):
    A[i, i - 1], A[i, i], A[i, i + 1] = h[i - 1], 2 * (h[i - 1] + h[i]), h[i]
    r[i] = 6 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1])
M = np.linalg.solve(A, r)
for s in np.linspace(x[0], x[-1], N):
    j = min(max(np.searchsorted(x, s, side='right') - 1, 0), n - 2)
    t = s - x[j]
    v = (M[j + 1] - M[j]) / (6 * h[j]) * t**3 + M[j] / 2 * t**2 + \
        ((y[j + 1] - y[j]) / h[j] - (2 * M[j] + M[j + 1]) * h[j] / 6) * t + y[j]
    print(repr(float(v)))
)";

QString Join(const std::vector<double>& v)
{
    QStringList s;
    for (double d : v)
        s << QString::number(d, 'g', 17);
    return s.join(',');
}

MCImage* Grey16(uint16_t low, uint16_t high)
{
    std::vector<uint16_t> px(16 * 8);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint16_t(low + (high - low) * i / (px.size() - 1));
    MCImage* image = new MCImage(reinterpret_cast<uint8_t*>(px.data()), 16, 8, 16, false, 0, 0);
    UpdateImageBlockRange(image->GetBlock());
    return image;
}

// A 256-sample grey curve on a 256 x 256 graph, so a pixel is about one sample.
MCCurveEditor GreyEditor()
{
    MCCurveEditor e;
    e.SetImage(false, 256);
    e.SetGraphRect({10, 20, 265, 275});
    return e;
}

int Px(const MCCurveEditor& e, double x) { return e.GraphRect().left + int(std::trunc(x * 255 + 0.5)); }
int Py(const MCCurveEditor& e, double y) { return e.GraphRect().bottom - int(std::trunc(y * 255 + 0.5)); }

}  // namespace

TEST(CubicSpline, FivePointsMatchNumpysNaturalSpline)
{
    const std::string missing = MissingPythonModules({"numpy"});
    if (!missing.empty()) {
        if (InCI())
            FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    const std::vector<double> x{0.0, 0.2, 0.45, 0.7, 1.0}, y{0.0, 0.35, 0.3, 0.9, 1.0};
    const int N = 37;
    std::vector<double> sx(N), sy(N);
    ASSERT_EQ(ResampleCubicSpline(5, x.data(), y.data(), N, sx.data(), sy.data()), kSplineOk);
    const ToolResult py = RunPython(kNumpySpline, {Join(x), Join(y), QString::number(N)});
    ASSERT_EQ(py.exitCode, 0) << py.err.constData();
    const QList<QByteArray> lines = py.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), N);
    for (int i = 0; i < N; ++i) {
        EXPECT_NEAR(sx[size_t(i)], double(i) / (N - 1), 1e-12);
        EXPECT_NEAR(sy[size_t(i)], lines[i].toDouble(), 1e-9) << "sample " << i;
    }
    // The knots themselves are met.
    EXPECT_NEAR(sy[0], 0.0, 1e-12);
    EXPECT_NEAR(sy[N - 1], 1.0, 1e-12);
}

TEST(CubicSpline, RefusesBadKnotsAndTooFewSamples)
{
    struct Case {
        std::vector<double> x;
        int N;
        int result;
    };
    const Case cases[] = {
        {{0.0, 0.5, 1.0}, 256, kSplineOk},
        {{0.0, 1.0}, 2, kSplineOk},
        {{0.0}, 10, kSplineRefused},                    // fewer than two knots
        {{0.0, 0.5, 1.0}, 2, kSplineRefused},           // fewer samples than knots
        {{0.0, 0.5, 0.50009, 1.0}, 256, kSplineRefused},  // closer than 1e-4
        {{0.0, 0.5, 0.5002, 1.0}, 256, kSplineOk},
        {{0.0, 0.6, 0.4, 1.0}, 256, kSplineRefused},    // out of order
    };
    for (const Case& c : cases) {
        const std::vector<double> y(c.x.size(), 0.5);
        std::vector<double> sx(size_t(c.N)), sy(size_t(c.N));
        EXPECT_EQ(ResampleCubicSpline(int(c.x.size()), c.x.data(), y.data(), c.N, sx.data(), sy.data()), c.result)
            << c.x.size() << " knots, " << c.N << " samples";
    }
}

TEST(CurveEditor, FreshEightBitCurveIsTheStraightLine)
{
    MCCurveEditor e;
    e.SetImage(false, 256);
    ASSERT_TRUE(e.UpdateTables());
    ASSERT_EQ(e.Table(0).size(), 256u);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_NEAR(e.Table(0)[i], double(i) / 255, 1e-12);
}

TEST(CurveEditor, ColourLuminosityFollowsTheThreeChannels)
{
    MCCurveEditor e;
    e.SetImage(true, 256);
    e.Points(1).y[1] = 0.7;
    e.Points(3).y[1] = 0.2;
    ASSERT_TRUE(e.UpdateTables());
    for (size_t i : {0u, 64u, 128u, 200u, 255u})
        EXPECT_DOUBLE_EQ(e.Table(0)[i], 0.299 * e.Table(1)[i] + 0.587 * e.Table(2)[i] + 0.114 * e.Table(3)[i]);
    EXPECT_GT(e.Table(1)[128], 0.6);
    // The derived curve takes no mouse input.
    e.SetGraphRect({10, 20, 265, 275});
    e.SetChannel(0);
    int x = Px(e, 0.5), y = Py(e, e.Table(0)[128]);
    EXPECT_FALSE(e.HitTestCurve(x, y));
    EXPECT_FALSE(e.DoubleClick(x, y));
}

TEST(CurveEditor, FlatSixteenBitImageGivesFiniteTables)
{
    std::unique_ptr<MCImage> flat(Grey16(700, 700));
    ASSERT_EQ(ToneTableSize(*flat), 1u);
    MCCurveEditor e;
    e.SetImage(false, 1);
    EXPECT_FALSE(e.UpdateTables());   // three knots, one sample: refused, the table stays
    ASSERT_EQ(e.Table(0).size(), 1u);
    EXPECT_EQ(e.Table(0)[0], 0.0);
    e.SetGraphRect({10, 20, 265, 275});
    int x = 100, y = 100;
    EXPECT_FALSE(e.HitTestCurve(x, y));
    const std::vector<double> gamma = GammaTable(1, 2.2);
    ASSERT_EQ(gamma.size(), 1u);
    EXPECT_TRUE(std::isfinite(gamma[0]));
}

TEST(CurveEditor, RefusedRebuildKeepsThePreviousTables)
{
    MCCurveEditor e = GreyEditor();
    e.Points(0).y[1] = 0.6;
    ASSERT_TRUE(e.UpdateTables());
    const std::vector<double> before = e.Table(0);
    e.Points(0).x[1] = 0.99995;   // closer than 1e-4 to the last point
    EXPECT_FALSE(e.UpdateTables());
    EXPECT_EQ(e.Table(0), before);
}

TEST(CurveEditor, DragMovesThePointAndADragAboveTheTopIsUndone)
{
    MCCurveEditor e = GreyEditor();
    const int px = Px(e, 0.5), py = Py(e, 0.5);
    EXPECT_EQ(e.HitTestPoint(px + 3, py + 3), 1);
    EXPECT_EQ(e.HitTestPoint(px - 1, py), 0);
    e.LeftDown(px + 3, py + 3);
    ASSERT_TRUE(e.IsDragging());
    EXPECT_TRUE(e.MouseMove(px + 3 + 51, py + 3 - 51));
    EXPECT_NEAR(e.Points(0).x[1], 0.7, 1e-12);
    EXPECT_NEAR(e.Points(0).y[1], 0.7, 1e-12);
    const std::vector<double> kept = e.Table(0);
    // Far above the top: the curve would pass 1, so the point stays.
    EXPECT_TRUE(e.MouseMove(px + 3 + 51, py + 3 - 51 - 200));
    EXPECT_NEAR(e.Points(0).y[1], 0.7, 1e-12);
    EXPECT_EQ(e.Table(0), kept);
    // Past the last point: out of order, undone.
    EXPECT_TRUE(e.MouseMove(px + 3 + 200, py + 3 - 51));
    EXPECT_NEAR(e.Points(0).x[1], 0.7, 1e-12);
    e.LeftUp();
    EXPECT_FALSE(e.MouseMove(px, py));
}

TEST(CurveEditor, DoubleClickInsertsRightClickRemoves)
{
    MCCurveEditor e = GreyEditor();
    // The three-point curve keeps its inner point.
    EXPECT_FALSE(e.RightDown(Px(e, 0.5) + 2, Py(e, 0.5) + 2));
    EXPECT_EQ(e.Points(0).Count(), 3);
    // On the curve at sample 64: a point 4 pixels right of and above the sample.
    int gx = Px(e, 64.0 / 255) + 1, gy = Py(e, 64.0 / 255) + 1;
    // The first sample whose box holds the click wins.
    ASSERT_TRUE(e.HitTestCurve(gx, gy));
    EXPECT_TRUE(e.DoubleClick(Px(e, 64.0 / 255) + 1, Py(e, 64.0 / 255) + 1));
    ASSERT_EQ(e.Points(0).Count(), 4);
    EXPECT_NEAR(e.Points(0).x[1], (gx - 10 + 4) / 255.0, 1e-12);
    EXPECT_NEAR(e.Points(0).y[1], (275 - gy + 4) / 255.0, 1e-12);
    // On a point: nothing added.
    EXPECT_FALSE(e.DoubleClick(Px(e, 0.5) + 2, Py(e, 0.5) + 2));
    EXPECT_EQ(e.Points(0).Count(), 4);
    // Four points: the clicked inner one goes.
    EXPECT_TRUE(e.RightDown(Px(e, 0.5) + 2, Py(e, 0.5) + 2));
    ASSERT_EQ(e.Points(0).Count(), 3);
    EXPECT_NEAR(e.Points(0).x[1], (gx - 10 + 4) / 255.0, 1e-12);
}

TEST(CurveEditor, HundredThirdPointIsRefused)
{
    MCCurveEditor e;
    e.SetImage(false, 4096);
    e.SetGraphRect({0, 0, 4095, 4095});
    MCCurvePoints& p = e.Points(0);
    p.x.clear();
    p.y.clear();
    for (int i = 0; i < kMaxCurvePoints; ++i) {
        p.x.push_back(double(i) / (kMaxCurvePoints - 1));
        p.y.push_back(double(i) / (kMaxCurvePoints - 1));
    }
    ASSERT_TRUE(e.UpdateTables());
    // Between the first two points, on the straight line.
    const int k = 20, g = int(std::trunc(4095.0 / 4095 * k + 0.5));
    EXPECT_FALSE(e.DoubleClick(g + 1, 4095 - g + 1));
    EXPECT_EQ(e.Points(0).Count(), kMaxCurvePoints);
    // One fewer: the point goes in.
    p.x.erase(p.x.begin() + 50);
    p.y.erase(p.y.begin() + 50);
    ASSERT_TRUE(e.UpdateTables());
    EXPECT_TRUE(e.DoubleClick(g + 1, 4095 - g + 1));
    EXPECT_EQ(e.Points(0).Count(), kMaxCurvePoints);
}

TEST(CurveEditor, InsertionTheSplineRefusesIsTakenBack)
{
    // Four samples hold at most four knots.
    MCCurveEditor e;
    e.SetImage(false, 4);
    e.SetGraphRect({0, 0, 300, 300});
    const std::vector<double> before = e.Table(0);
    ASSERT_TRUE(e.DoubleClick(100, 200));   // sample 1 at (100, 200)
    ASSERT_EQ(e.Points(0).Count(), 4);
    int x = 200, y = 100;
    ASSERT_TRUE(e.HitTestCurve(x, y));
    EXPECT_FALSE(e.DoubleClick(200, 100));
    EXPECT_EQ(e.Points(0).Count(), 4);
    EXPECT_EQ(e.Table(0).size(), before.size());
}

TEST(GammaTables, StraightForOneAndSizedByTheValueRange)
{
    const std::vector<double> t = GammaTable(256, 1.0);
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_DOUBLE_EQ(t[i], double(i) / 255);
    std::unique_ptr<MCImage> image(Grey16(100, 1123));
    const size_t n = ToneTableSize(*image);
    EXPECT_EQ(n, 1024u);
    const std::vector<double> g = GammaTable(n, 2.0);
    ASSERT_EQ(g.size(), 1024u);
    EXPECT_DOUBLE_EQ(g[1023], 1.0);
    EXPECT_NEAR(g[511], std::sqrt(511.0 / 1023), 1e-15);
}

TEST(GammaTables, SyncedSliders)
{
    struct Case {
        MCGammas old, sliders;
        bool accepted;
        MCGammas result;
    };
    const Case cases[] = {
        {{1.0, 2.0, 4.8}, {1.3, 2.0, 4.8}, false, {}},
        {{1.0, 2.0, 4.8}, {1.2, 2.0, 4.8}, true, {1.2, 2.2, 5.0}},
        {{4.6, 1.0, 1.0}, {4.9, 1.0, 1.0}, true, {4.9, 1.3, 1.3}},
        {{1.0, 1.0, 1.0}, {1.0, 0.4, 1.0}, true, {0.4, 0.4, 0.4}},
        {{0.5, 1.0, 1.0}, {0.5, 1.0, 0.6}, false, {}},
    };
    for (const Case& c : cases) {
        const auto r = SyncGammas(c.old, c.sliders);
        ASSERT_EQ(r.has_value(), c.accepted) << c.old[0] << " " << c.old[1] << " " << c.old[2];
        if (!r)
            continue;
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ((*r)[k], c.result[k]);
            EXPECT_EQ(GammaSliderPosition((*r)[k]), int(std::lround(c.result[k] * 10)));
        }
    }
    EXPECT_FALSE(SyncGammaStep({0.2, 1.0, 1.0}, -0.1));
    EXPECT_FALSE(SyncGammaStep({1.0, 5.0, 1.0}, 0.1));
    const auto up = SyncGammaStep({1.0, 4.9, 0.2}, 0.1);
    ASSERT_TRUE(up);
    EXPECT_DOUBLE_EQ((*up)[1], 5.0);
}

TEST(CurveEditor, TablesForAnotherValueRangeResampleTheCurve)
{
    MCCurveEditor e;
    e.SetImage(false, 256);
    e.Points(0).y[1] = 0.62;
    ASSERT_TRUE(e.UpdateTables());
    EXPECT_EQ(e.TableFor(0, 256), e.Table(0));
    // 1024 values: the same spline, sampled four times as densely.
    const std::vector<double> wide = e.TableFor(0, 1024);
    ASSERT_EQ(wide.size(), 1024u);
    const std::vector<double> x = e.Points(0).x, y = e.Points(0).y;
    std::vector<double> sx(1024), sy(1024);
    ASSERT_EQ(ResampleCubicSpline(3, x.data(), y.data(), 1024, sx.data(), sy.data()), kSplineOk);
    EXPECT_EQ(wide, sy);
    // Fewer values than points: none, so the frame is left as it is.
    EXPECT_TRUE(e.TableFor(0, 2).empty());
    // A colour curve's grey table is the luminosity of its three channels at that size.
    MCCurveEditor c;
    c.SetImage(true, 256);
    c.Points(2).y[1] = 0.7;
    ASSERT_TRUE(c.UpdateTables());
    const std::vector<double> grey = c.TableFor(0, 512);
    ASSERT_EQ(grey.size(), 512u);
    EXPECT_EQ(grey, LuminosityTable(c.TableFor(1, 512), c.TableFor(2, 512), c.TableFor(3, 512)));
}
