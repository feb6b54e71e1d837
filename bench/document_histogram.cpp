// The histogram dialog's counting on a 2048 x 2048 16-bit image beside OpenCV's cv::calcHist on the
// same pixels, one bin per value of the image's range in both (goal: ours within 3x of OpenCV's).
// Before timing, our counts are compared with OpenCV's; a mismatch exits with status 1.
#include "besidepeer.h"
#include "document/dlghistogram.h"
#include "imaging/mcimage.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 2048;

struct Fixture {
    std::vector<uint16_t> pixels;
    MCImage image;
    int32_t minimum = 0, maximum = 0;
    Fixture()
    {
        pixels.resize(std::size_t(kSide) * kSide);
        // A CT-like spread over 0..4095: a smooth body with noise.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const uint32_t i = uint32_t(y) * kSide + uint32_t(x);
                // The multiplication wraps at 32 bits and the shift keeps the top 7, which gives
                // scattered values that are the same in every run. For i = 1 it is 2654435761 >>
                // 25 = 79.
                const uint32_t noise = (i * 2654435761u) >> 25;   // 0..127
                // The masked ramp is at most 2047 and the noise adds at most 127 x 16 = 2032, so
                // no value passes 4079. Pixel (1, 0) becomes 3 + 79 x 16 = 1267.
                pixels[i] = uint16_t(((x * 3 + y) & 0x7FF) + noise * 16);
            }
        image = MCImage(pixels.data(), kSide, kSide, 16, false, 0, 0);
        // The range is read from the finished image's block, and both sides take their bin count
        // from it.
        minimum = GetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Minimum);
        maximum = GetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Maximum);
    }
    // Both ends count: a range of 0 to 4079 gives 4080 bins.
    int Bins() const { return maximum - minimum + 1; }
    cv::Mat Peer(const cv::Mat& mat) const
    {
        cv::Mat hist;
        const int channels[] = {0};
        const int sizes[] = {Bins()};
        // OpenCV leaves the upper limit out of the range. The added 1 brings the maximum into the
        // last bin and makes each bin exactly one value wide.
        const float range[] = {float(minimum), float(maximum) + 1.0f};
        const float* ranges[] = {range};
        cv::calcHist(&mat, 1, channels, cv::noArray(), hist, 1, sizes, ranges, true, false);
        return hist;
    }
};

Fixture& Data()
{
    // Built on the first call, which CountsMatch makes, so making the image falls into no
    // benchmark's time.
    static Fixture f;
    return f;
}

void BM_OursFullHistogram(benchmark::State& state)
{
    Fixture& f = Data();
    // LuminosityHistogram gets only a pointer, so the buffer must already have one counter for
    // each value of the range.
    std::vector<uint32_t> full(std::size_t(f.Bins()));
    for (auto _ : state) {
        f.image.LuminosityHistogram(f.image.GetBlock(), nullptr, full.data());
        benchmark::DoNotOptimize(full.data());
    }
    // Items are pixels, so the reported rate is pixels per second and can be compared across the
    // three benchmarks.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_OursDialogBins(benchmark::State& state)
{
    Fixture& f = Data();
    // This road reduces to 256 bins. It is timed for information; the goal line in main uses the
    // full histogram.
    uint32_t bins[256];
    for (auto _ : state) {
        DisplayLuminosityHistogram(f.image, nullptr, bins);
        benchmark::DoNotOptimize(bins);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_OpenCVCalcHist(benchmark::State& state)
{
    Fixture& f = Data();
    // The Mat is a header over the fixture's pixels without a copy. The result matrix, by
    // contrast, is made anew in each pass and is part of the time.
    const cv::Mat mat(kSide, kSide, CV_16UC1, f.pixels.data());
    for (auto _ : state) {
        cv::Mat hist = f.Peer(mat);
        benchmark::DoNotOptimize(hist.data);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

bool CountsMatch()
{
    Fixture& f = Data();
    std::vector<uint32_t> ours(std::size_t(f.Bins()));
    f.image.LuminosityHistogram(f.image.GetBlock(), nullptr, ours.data());
    const cv::Mat hist = f.Peer(cv::Mat(kSide, kSide, CV_16UC1, f.pixels.data()));
    // calcHist counts in 32-bit floats, which hold whole numbers exactly up to 16,777,216. The
    // image has 4,194,304 pixels, so the counts can be compared for strict equality.
    for (int b = 0; b < f.Bins(); ++b)
        if (double(ours[std::size_t(b)]) != double(hist.at<float>(b))) {
            std::printf("MISMATCH at bin %d: ours %u, OpenCV %.0f\n", b, ours[std::size_t(b)], double(hist.at<float>(b)));
            return false;
        }
    std::printf("counts equal to OpenCV's over %d bins (values %d..%d)\n", f.Bins(), f.minimum, f.maximum);
    return true;
}

}  // namespace

BENCHMARK(BM_OursFullHistogram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursDialogBins)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVCalcHist)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!CountsMatch()) return 1;
    // OpenCV may spread its work over several threads, so its time is to be read together with
    // this number.
    std::printf("OpenCV threads: %d\n", cv::getNumThreads());
    MedianCollector reporter;   // medians of the repetitions of each side
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The medians are looked up by name, so these strings must follow the benchmark functions when
    // those are renamed.
    PrintRatioLine("histogram of 2048 x 2048 16-bit", reporter.Median("BM_OursFullHistogram"), "cv::calcHist",
                   reporter.Median("BM_OpenCVCalcHist"), 3.0);
    benchmark::Shutdown();
    return 0;
}
