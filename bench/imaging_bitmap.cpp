// A 512 x 512 16-bit frame made into a display bitmap through its window and a
// palette, frames per second, beside a plain memcpy of the frame (the bound), on
// each path the CPU runs: 0 the scalar table, 1 SSE2 lanes, 2 AVX2 lanes, 3 AVX-512 lanes.
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "imaging/windowmap16.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSide = 512;

MCImage MakeFrame()
{
    std::vector<uint16_t> px(std::size_t(kSide) * kSide);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = uint16_t((i * 2654435761u) >> 20);   // spread over 0..4095
    MCImage img(px.data(), kSide, kSide, 16, false, 1040, 400);
    img.SetPaletteIndex(8);   // Hotiron
    return img;
}

void BM_MemcpyFrame(benchmark::State& state)
{
    const MCImage img = MakeFrame();
    const std::size_t n = std::size_t(kSide) * kSide * 2;
    std::vector<unsigned char> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), img.GetPixels(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DisplayBitmap16(benchmark::State& state)
{
    const SimdPath path = SimdPath(state.range(1));
    if (!SimdPathAvailable(path)) {
        state.SkipWithError("path not on this CPU");
        return;
    }
    ForceSimdPath(path);
    const MCImage img = MakeFrame();
    for (auto _ : state) {
        MCBitmap bmp(&img, state.range(0) != 0);
        benchmark::DoNotOptimize(bmp.GetDib());
    }
    ResetSimdPath();
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_DisplayBitmap16)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->ArgNames({"invert", "path"});
BENCHMARK_MAIN();
