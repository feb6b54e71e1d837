// The orthogonal MPR's reslicing of a decoded 512 x 512 x 300 16-bit series made in memory.
// 1. Both planes sampled raw on two workers beside the memory-bandwidth bound of the same run:
//    the bytes the planes must fetch (N x W x 2 for the row plane, one 64-byte cache line per
//    sample of the column plane) at the copy rate of a 256 MB memcpy. Goal: at most 4 times it.
// 2. The whole raw Reslice (six lines, both planes, their display bitmaps) on two workers beside
//    the same on one thread. Goal: two workers faster.
// 3. Both planes sampled raw beside VTK's vtkImageReslice (nearest neighbour, two threads as
//    ours) on the same volume and planes, in a /usr/bin/python3 child with python3-vtk9 that
//    reads the volume from a raw file and times 200 runs the same way. The planes of one point
//    are compared first (MISMATCH and status 1 otherwise). Goal: ours at most 1.0 times VTK's.
// The reslice point moves by more than a cache line between runs, as a drag does, so that each
// run fetches columns and rows it has not read just before.
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "mpr/core/reslice.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kSize = 512, kSlices = 300;
constexpr size_t kCopyBytes = size_t(256) << 20;

struct Volume {
    Volume()
    {
        std::mt19937 rng(54);
        std::vector<uint16_t> pixels(size_t(kSize) * kSize);
        for (uint32_t i = 0; i < kSlices; ++i) {
            for (uint16_t& p : pixels)
                p = uint16_t(rng() & 0x0FFF);
            frames.push_back(new MCEditableFrame(new MCImage(pixels.data(), kSize, kSize, 16, false, 1024, 2048)));
        }
        stack.positions = frames;
        stack.current = kSlices / 2;
    }
    ~Volume()
    {
        for (MCEditableFrame* f : frames)
            delete f;
    }
    std::vector<MCEditableFrame*> frames;
    MCResliceStack stack;
};

Volume& TheVolume()
{
    static Volume v;
    return v;
}

// The point of the next run: new rows and columns each time.
QPoint NextPoint()
{
    static int x = 0, y = 0;
    x = (x + 37) % int(kSize);
    y = (y + 41) % int(kSize);
    return {x, y};
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double g_copyMs = -1, g_sampleMs = -1, g_resliceTwoMs = -1, g_resliceOneMs = -1;

template <typename F>
void Timed(benchmark::State& state, double& medianMs, F&& run)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000.0);
    }
    medianMs = Median(ms);
}

void BM_Memcpy256MB(benchmark::State& state)
{
    auto* from = static_cast<char*>(std::malloc(kCopyBytes));
    auto* to = static_cast<char*>(std::malloc(kCopyBytes));
    if (!from || !to) {
        state.SkipWithError("no memory for the copy");
        std::free(from);
        std::free(to);
        return;
    }
    std::memset(from, 1, kCopyBytes);
    std::memset(to, 2, kCopyBytes);
    Timed(state, g_copyMs, [&] {
        std::memcpy(to, from, kCopyBytes);
        benchmark::DoNotOptimize(to[kCopyBytes - 1]);
    });
    std::free(from);
    std::free(to);
}

void BM_SampleBothPlanesRawTwoWorkers_Ours(benchmark::State& state)
{
    Volume& v = TheVolume();
    Timed(state, g_sampleMs, [&] {
        const QPoint p = NextPoint();
        MCCutLine row(QPoint(0, p.y()), QPoint(kSize - 1, p.y()), 1.0, 1.0);
        MCCutLine column(QPoint(p.x(), 0), QPoint(p.x(), kSize - 1), 1.0, 1.0);
        MCCutLine* lines[2] = {&row, &column};
        MCImage* planes[2] = {};
        if (!ResampleStackAlongPair(v.stack, lines, true, 2, planes))
            state.SkipWithError("no memory for the planes");
        benchmark::DoNotOptimize(planes[0]);
        delete planes[0];
        delete planes[1];
    });
}

void Reslice(benchmark::State& state, int workers, double& ms)
{
    Volume& v = TheVolume();
    MCCutLineList lines;
    MCReslicePoints points;
    MCEditableFrame* planes[2] = {};
    Timed(state, ms, [&] {
        const QPoint p = NextPoint();
        if (ResliceStack(v.stack, p.x(), p.y(), true, lines, points, planes, workers) != MCResliceResult::Resliced)
            state.SkipWithError("not resliced");
    });
    delete planes[0];
    delete planes[1];
}

void BM_ResliceRawTwoWorkers_Ours(benchmark::State& state) { Reslice(state, 2, g_resliceTwoMs); }
void BM_ResliceRawOneThread(benchmark::State& state) { Reslice(state, 1, g_resliceOneMs); }

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

const QString kPeerDir = QStringLiteral("/tmp/vl_bench_mpr_reslice");

// Both planes through (x, y) as vtkImageReslice samples them, and the median of 200 runs with
// the point moving as NextPoint moves it; prints the milliseconds.
const char* const kVtkPeer = R"(
import sys, time, numpy as np, vtk
from vtk.util import numpy_support
folder, W, N, threads = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
px, py = int(sys.argv[5]), int(sys.argv[6])
vol = np.fromfile(folder + '/volume.raw', dtype='<u2').reshape(N, W, W)
img = vtk.vtkImageData(); img.SetDimensions(W, W, N)
img.GetPointData().SetScalars(numpy_support.numpy_to_vtk(vol.ravel(), deep=True, array_type=vtk.VTK_UNSIGNED_SHORT))
def reslicer(rows):
    r = vtk.vtkImageReslice(); r.SetInputData(img); r.SetOutputDimensionality(2)
    r.SetInterpolationModeToNearestNeighbor(); r.SetNumberOfThreads(threads)
    m = vtk.vtkMatrix4x4()
    for i in range(4):
        for j in range(4): m.SetElement(i, j, rows[i][j])
    r.SetResliceAxes(m); return r, m
# The row plane: x across, slices down, at row y; the column plane: y across, at column x.
row, rm = reslicer([[1,0,0,0],[0,0,1,0],[0,1,0,0],[0,0,0,1]])
col, cm = reslicer([[0,0,1,0],[1,0,0,0],[0,1,0,0],[0,0,0,1]])
def run(x, y):
    rm.SetElement(1, 3, y); cm.SetElement(0, 3, x); row.Modified(); col.Modified()
    row.Update(); col.Update()
run(px, py)
for r, name in ((row, 'row'), (col, 'column')):
    numpy_support.vtk_to_numpy(r.GetOutput().GetPointData().GetScalars()).astype('<u2').tofile(folder + '/vtk_' + name + '.raw')
ms = []
x = y = 0
for i in range(200):
    x = (x + 37) % W; y = (y + 41) % W
    t = time.perf_counter(); run(x, y); ms.append((time.perf_counter() - t) * 1000.0)
ms.sort(); print('%.4f' % ms[len(ms) // 2])
)";

// The volume as one raw file, slice after slice, for the peer.
bool WriteVolume(const Volume& v)
{
    QDir().mkpath(kPeerDir);
    QFile f(kPeerDir + QStringLiteral("/volume.raw"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const MCEditableFrame* frame : v.frames) {
        const MCImage* image = const_cast<MCEditableFrame*>(frame)->GetImage();
        const qint64 bytes = qint64(kSize) * kSize * 2;
        if (f.write(reinterpret_cast<const char*>(image->GetPixels()), bytes) != bytes)
            return false;
    }
    return true;
}

// Our raw plane's samples, row after row.
QByteArray PlaneBytes(const MCImage* plane)
{
    QByteArray bytes;
    for (uint32_t r = 0; r < plane->GetHeight(); ++r)
        bytes.append(reinterpret_cast<const char*>(plane->GetPixels()) + size_t(r) * plane->GetWidth() * 2,
                     qsizetype(plane->GetWidth()) * 2);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    TheVolume();
    BENCHMARK(BM_Memcpy256MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    BENCHMARK(BM_SampleBothPlanesRawTwoWorkers_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
    BENCHMARK(BM_ResliceRawTwoWorkers_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
    BENCHMARK(BM_ResliceRawOneThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The peer: the same planes first, then its time.
    double vtkMs = -1;
    {
        Volume& v = TheVolume();
        const QPoint p(100, 200);
        MCCutLine row(QPoint(0, p.y()), QPoint(kSize - 1, p.y()), 1.0, 1.0);
        MCCutLine column(QPoint(p.x(), 0), QPoint(p.x(), kSize - 1), 1.0, 1.0);
        MCCutLine* lines[2] = {&row, &column};
        MCImage* planes[2] = {};
        if (!WriteVolume(v) || !ResampleStackAlongPair(v.stack, lines, true, 2, planes, nullptr)) {
            std::fprintf(stderr, "cannot write the volume for the peer under %s\n", qPrintable(kPeerDir));
            return 1;
        }
        const vltest::ToolResult r = vltest::RunPython(
            kVtkPeer, {kPeerDir, QString::number(kSize), QString::number(kSlices), QStringLiteral("2"),
                       QString::number(p.x()), QString::number(p.y())},
            600000);
        if (r.exitCode != 0) {
            std::fprintf(stderr, "vtkImageReslice peer (/usr/bin/python3, python3-vtk9): %s\n", r.err.constData());
            return 1;
        }
        vtkMs = r.out.trimmed().toDouble();
        const char* const names[2] = {"row", "column"};
        for (int k = 0; k < 2; ++k) {
            QFile f(kPeerDir + QStringLiteral("/vtk_%1.raw").arg(QLatin1String(names[k])));
            if (!f.open(QIODevice::ReadOnly) || f.readAll() != PlaneBytes(planes[k])) {
                std::printf("MISMATCH: the %s plane differs from vtkImageReslice's\n", names[k]);
                return 1;
            }
            delete planes[k];
        }
        QFile::remove(kPeerDir + QStringLiteral("/volume.raw"));
    }

    if (g_copyMs > 0 && g_sampleMs > 0) {
        const double rate = double(kCopyBytes) / g_copyMs;   // bytes per ms
        const double bytes = double(kSlices) * kSize * 2 + double(kSlices) * kSize * 64;
        const double boundMs = bytes / rate;
        std::printf("both planes sampled raw on two workers (median): %.3f ms; memory bound %.3f ms (%.1f MB at the "
                    "memcpy rate of %.2f GB/s); ratio %.2f (goal <= 4): %s\n",
                    g_sampleMs, boundMs, bytes / 1e6, rate / 1e6, g_sampleMs / boundMs, Verdict(g_sampleMs <= 4 * boundMs));
    }
    if (g_sampleMs > 0 && vtkMs > 0)
        std::printf("both planes sampled raw on two workers (median): ours %.3f ms, vtkImageReslice on two threads "
                    "%.3f ms (same planes); ratio %.2f (goal <= 1.0): %s\n",
                    g_sampleMs, vtkMs, g_sampleMs / vtkMs, Verdict(g_sampleMs <= vtkMs));
    if (g_resliceTwoMs > 0 && g_resliceOneMs > 0)
        std::printf("whole raw Reslice with display bitmaps (median): two workers %.3f ms, one thread %.3f ms; ratio %.2f "
                    "(goal < 1): %s\n",
                    g_resliceTwoMs, g_resliceOneMs, g_resliceTwoMs / g_resliceOneMs,
                    Verdict(g_resliceTwoMs < g_resliceOneMs));
    return 0;
}
