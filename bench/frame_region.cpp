// Selection region operations at interactive sizes: a magic-wand fill and a
// feather on a 2048 x 2048 image (goal: well under 100 ms each).
#include "besidepeer.h"
#include "frame/region.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 2048;

// A CT-like slice: a body disc with organs of other values, noise on top;
// candidates are the pixels within a tolerance of 10 of the body's value.
// With noise of standard deviation 3 the area has a few holes; with 6 it is
// ragged throughout (about one edge pixel for every two selected).
std::vector<uint8_t> MakeCandidates(double noiseSd)
{
    {
        std::vector<uint8_t> m(static_cast<std::size_t>(kSize) * kSize);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, noiseSd);
        const double c = kSize / 2.0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double dx = x - c, dy = y - c;
                double v = 0;
                if (dx * dx / (0.45 * 0.45 * kSize * kSize) + dy * dy / (0.40 * 0.40 * kSize * kSize) < 1.0)
                    v = 100;
                const double ox = x - 0.35 * kSize, oy = y - 0.45 * kSize;
                if (ox * ox + oy * oy < 180.0 * 180.0)
                    v = 160;
                const double px = x - 0.65 * kSize, py = y - 0.55 * kSize;
                if (px * px / (250.0 * 250.0) + py * py / (120.0 * 120.0) < 1.0)
                    v = 40;
                v += 20.0 * std::sin(x / 97.0) * std::cos(y / 131.0) + noise(rng);
                m[static_cast<std::size_t>(y) * kSize + x] = std::abs(v - 100.0) <= 10.0 ? 255 : 0;
            }
        return m;
    }
}

const std::vector<uint8_t>& Candidates(int noiseSd)
{
    static const std::vector<uint8_t> smooth = MakeCandidates(3.0);
    static const std::vector<uint8_t> ragged = MakeCandidates(6.0);
    return noiseSd <= 3 ? smooth : ragged;
}

// Seed on a candidate near the middle of the body.
QPoint Seed(const std::vector<uint8_t>& m)
{
    for (int x = kSize / 2; x < kSize; ++x)
        if (m[static_cast<std::size_t>(kSize / 2) * kSize + x])
            return {x, kSize / 2};
    return {kSize / 2, kSize / 2};
}

void BM_MagicWandFill(benchmark::State& state)
{
    const auto& cand = Candidates(static_cast<int>(state.range(0)));
    const QPoint seed = Seed(cand);
    MCRegion region;
    region.Reset(kSize, kSize);
    for (auto _ : state) {
        region.SetWandArea(cand.data(), seed.x(), seed.y());
        benchmark::DoNotOptimize(region.pixelCount);
        region.ClearHistory();
    }
    state.counters["selected"] = region.pixelCount;
    state.counters["outline"] = region.pointCount;
}
BENCHMARK(BM_MagicWandFill)->ArgName("noise")->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

void FeatherOf(benchmark::State& state, const MCRegion& base, int n)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto region = std::make_unique<MCRegion>(&base);
        region->PushSnapshot();
        state.ResumeTiming();
        region->Feather(n);
        benchmark::DoNotOptimize(region->pixelCount);
        state.PauseTiming();
        region.reset();
        state.ResumeTiming();
    }
}

void BM_FeatherWandSelection(benchmark::State& state)
{
    MCRegion base;
    base.Reset(kSize, kSize);
    const auto& cand = Candidates(static_cast<int>(state.range(0)));
    base.SetWandArea(cand.data(), Seed(cand).x(), Seed(cand).y());
    FeatherOf(state, base, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_FeatherWandSelection)
    ->ArgNames({"noise", "n"})
    ->Args({3, 20})
    ->Args({6, 20})
    ->Args({6, 200})
    ->Unit(benchmark::kMillisecond);

void BM_FeatherEllipse(benchmark::State& state)
{
    MCRegion base;
    base.Reset(kSize, kSize);
    base.SetEllipse(kSize / 2, kSize / 2, 900, 700);
    FeatherOf(state, base, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_FeatherEllipse)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianCollector reporter;   // medians of the repetitions of each
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& name : reporter.Names()) {
        const double ms = reporter.Median(name);
        std::printf("%s: %.1f ms (goal < 100 ms) %s\n", name.c_str(), ms, ms < 100 ? "met" : "NOT MET");
    }
    return 0;
}
