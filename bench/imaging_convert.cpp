// Depth conversions of a 512 x 512 frame, pixels per second, beside a plain
// memcpy of the same source block (the physical bound).
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSide = 512;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

MCImage Make16()
{
    std::vector<uint16_t> px(kPixels);
    for (int64_t i = 0; i < kPixels; ++i)
        px[i] = uint16_t((i * 2654435761u) >> 20);   // spread over 0..4095
    return MCImage(px.data(), kSide, kSide, 16, false, 1040, 400);
}

MCImage Make24()
{
    std::vector<uint8_t> px(kPixels * 3);
    for (int64_t i = 0; i < kPixels * 3; ++i)
        px[i] = uint8_t(i * 131 + (i >> 9));
    return MCImage(px.data(), kSide, kSide, 24, false, 0, 0);
}

void Memcpy(benchmark::State& state, const MCImage& img)
{
    // The whole block is copied, so the item rate below counts pixels and stays comparable with
    // the conversions, while the byte rate counts all n bytes of the block.
    const uint32_t n = img.GetBlockSize();
    // The destination is allocated once, outside the loop, so these rows time the copy alone.
    std::vector<unsigned char> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), img.GetBlock(), n);
        // Together with ClobberMemory this makes the copied bytes count as used; without them the
        // compiler could drop the memcpy.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * int64_t(n));
}

// The temporary image is bound to a const reference and lives until Memcpy returns, so GetBlock
// stays valid throughout the loop.
void BM_Memcpy16BitBlock(benchmark::State& state) { Memcpy(state, Make16()); }
void BM_Memcpy24BitBlock(benchmark::State& state) { Memcpy(state, Make24()); }

void BM_Gray16ToGray8Window(benchmark::State& state)
{
    const MCImage img = Make16();
    for (auto _ : state) {
        MCImageBlock* out = MCImage::Gray16ToGray8Block(img.GetBlock());
        benchmark::DoNotOptimize(out);
        // Each conversion hands back a new block, which has to be released every iteration, so its
        // release is part of the measured time.
        VLFree(out);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_RGB24ToGray8(benchmark::State& state)
{
    const MCImage img = Make24();
    for (auto _ : state) {
        MCImageBlock* out = MCImage::ToGray8Block(img.GetBlock());
        benchmark::DoNotOptimize(out);
        VLFree(out);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

}  // namespace

// Benchmarks run in the order of registration, which puts each conversion right below the memcpy
// of its own source.
BENCHMARK(BM_Memcpy16BitBlock);
BENCHMARK(BM_Gray16ToGray8Window);
BENCHMARK(BM_Memcpy24BitBlock);
BENCHMARK(BM_RGB24ToGray8);
BENCHMARK_MAIN();
