// Geometry of a 512 x 512 16-bit frame, destination pixels per second: cubic
// B-spline and bilinear resize, rotation by an arbitrary angle by each method,
// and the exact quarter turn beside them.
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t kSide = 512;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

const MCImage& Frame16()
{
    static const MCImage img = [] {
        std::vector<uint16_t> px(kPixels);
        for (int64_t i = 0; i < kPixels; ++i)
            px[i] = uint16_t((i * 2654435761u) >> 20);   // spread over 0..4095
        return MCImage(px.data(), kSide, kSide, 16, false, 1040, 400);
    }();
    return img;
}

template <typename F>
void Run(benchmark::State& state, F make)
{
    const MCImageBlock* src = Frame16().GetBlock();
    int64_t out = 0;
    for (auto _ : state) {
        MCImageBlock* r = make(src);
        benchmark::DoNotOptimize(r);
        out += r ? int64_t(GetBlockField<uint32_t>(r, MCBlockOffset::Width)) *
                       GetBlockField<uint32_t>(r, MCBlockOffset::Height)
                 : 0;
        VLFree(r);
    }
    state.SetItemsProcessed(out);
}

// Resize to state.range(0) on each side.
void BM_ResizeBicubic16(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    Run(state, [=](const MCImageBlock* b) { return MCImage::ResizeBlockBicubic(b, side, side); });
}
void BM_ResizeBilinear16(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    Run(state, [=](const MCImageBlock* b) { return MCImage::ResizeBlockBilinear(b, side, side); });
}

// Rotation by 30 degrees clockwise; state.range(0) is the method.
void BM_RotateByAngle16(benchmark::State& state)
{
    const int method = int(state.range(0));
    Run(state, [=](const MCImageBlock* b) { return MCImage::RotateBlockByAngle(b, 30.0, 0, method, 0); });
}

void BM_Rotate90_16(benchmark::State& state)
{
    Run(state, [](const MCImageBlock* b) { return RotateImageBlock90(b, 1); });
}

}  // namespace

BENCHMARK(BM_ResizeBicubic16)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeBilinear16)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateByAngle16)->ArgName("method")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90_16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
