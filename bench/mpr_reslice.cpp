// The orthogonal MPR's reslicing of a decoded 512 x 512 x 300 16-bit series made in memory.
// 1. Both planes sampled raw on two workers beside the memory-bandwidth bound of the same run:
//    the bytes the planes must fetch (N x W x 2 for the row plane, one 64-byte cache line per
//    sample of the column plane) at the copy rate of a 256 MB memcpy. Goal: at most 4 times it.
// 2. The whole raw Reslice (six lines, both planes, their display bitmaps) on two workers beside
//    the same on one thread. Goal: two workers faster.
// The reslice point moves by more than a cache line between runs, as a drag does, so that each
// run fetches columns and rows it has not read just before.
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "mpr/core/reslice.h"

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

    if (g_copyMs > 0 && g_sampleMs > 0) {
        const double rate = double(kCopyBytes) / g_copyMs;   // bytes per ms
        const double bytes = double(kSlices) * kSize * 2 + double(kSlices) * kSize * 64;
        const double boundMs = bytes / rate;
        std::printf("both planes sampled raw on two workers (median): %.3f ms; memory bound %.3f ms (%.1f MB at the "
                    "memcpy rate of %.2f GB/s); ratio %.2f (goal <= 4): %s\n",
                    g_sampleMs, boundMs, bytes / 1e6, rate / 1e6, g_sampleMs / boundMs, Verdict(g_sampleMs <= 4 * boundMs));
    }
    if (g_resliceTwoMs > 0 && g_resliceOneMs > 0)
        std::printf("whole raw Reslice with display bitmaps (median): two workers %.3f ms, one thread %.3f ms; ratio %.2f "
                    "(goal < 1): %s\n",
                    g_resliceTwoMs, g_resliceOneMs, g_resliceTwoMs / g_resliceOneMs,
                    Verdict(g_resliceTwoMs < g_resliceOneMs));
    return 0;
}
