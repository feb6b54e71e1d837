// A 512 x 512 16-bit frame made into a display bitmap through its window and a
// palette, frames per second, beside a plain memcpy of the frame (the bound).
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"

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
    const MCImage img = MakeFrame();
    for (auto _ : state) {
        MCBitmap bmp(&img, state.range(0) != 0);
        benchmark::DoNotOptimize(bmp.GetDib());
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_DisplayBitmap16)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
