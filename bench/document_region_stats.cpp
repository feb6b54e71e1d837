// Mean and standard deviation of a circular selection on a 2048 x 2048 16-bit image, as the
// statistics dialogs ask the document for them (GetRegionMean, then GetRegionStdDev), beside
// OpenCV's cv::meanStdDev over the same pixels with the same mask (goal: within 3x of it).
#include <QApplication>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"

namespace {

constexpr int kSide = 2048;

struct Fixture {
    std::vector<int16_t> pixels;
    std::vector<uint8_t> mask;   // 255 where the selection holds the pixel
    CVarloDICOMDoc doc;
    // Points into the document's first frame, so it is valid only while that frame stays in doc.
    const MCRegion* region = nullptr;

    Fixture() : pixels(size_t(kSide) * kSide), mask(size_t(kSide) * kSide, 0)
    {
        // CT-like values: -1000 air around a body of noisy tissue.
        std::mt19937 rng(33);
        // The generator's fixed seed makes the image the same from run to run. A number is drawn
        // only for pixels inside the body.
        std::normal_distribution<double> noise(40.0, 120.0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double dx = x - kSide / 2.0, dy = y - kSide / 2.0;
                // The body has radius 950 around (1024, 1024) and the selection below 900 around
                // the same centre, so the selected pixels are tissue and the -1000 of the air
                // stays out of the figures.
                pixels[size_t(y) * kSide + x] =
                    int16_t(dx * dx + dy * dy < 950.0 * 950.0 ? std::lround(noise(rng)) : -1000);
            }
        // The true flag has to match the int16_t pixels, since the air is negative.
        doc.m_ImageSet.SetSingleImage(new MCImage(pixels.data(), kSide, kSide, 16, true, 40, 400));
        doc.SelectCircle(kSide / 2, kSide / 2, 900);
        region = &doc.GetFrameAt(0)->m_Selection;
        // The mask is taken from the region itself, pixel by pixel, so OpenCV counts the same
        // pixels as the document even along the edge of the circle.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (region->Contains(x, y)) mask[size_t(y) * kSide + x] = 255;
    }
};

Fixture& Shared()
{
    // Built on the first call. main makes that call after the QApplication exists and before any
    // timing, so the document is set up under a running Qt application and outside the measured
    // time.
    static Fixture f;
    return f;
}

double g_oursMs = 0, g_cvMs = 0;

void BM_DocumentMeanStdDev(benchmark::State& state)
{
    Fixture& f = Shared();
    double mean = 0, sd = 0;
    for (auto _ : state) {
        // Both calls are timed together, as one cv::meanStdDev call yields both figures on the
        // other side.
        mean = f.doc.GetRegionMean(0, f.region);
        sd = f.doc.GetRegionStdDev(0, f.region);
        benchmark::DoNotOptimize(mean);
        benchmark::DoNotOptimize(sd);
    }
    state.counters["pixels"] = f.region->pixelCount;
}

void BM_OpenCvMeanStdDev(benchmark::State& state)
{
    Fixture& f = Shared();
    // Both Mats are headers over the fixture's vectors, so nothing is copied here, and the fixture
    // must outlive them.
    const cv::Mat image(kSide, kSide, CV_16SC1, f.pixels.data());
    const cv::Mat mask(kSide, kSide, CV_8UC1, f.mask.data());
    cv::Scalar mean, sd;
    for (auto _ : state) {
        cv::meanStdDev(image, mean, sd, mask);
        benchmark::DoNotOptimize(mean);
        benchmark::DoNotOptimize(sd);
    }
}

// Times a callable: the median of runs, in ms.
template <typename F>
double MedianMs(F f, int runs = 15)
{
    // Each run is timed singly on a clock that never goes back. With 15 runs the result is t[7],
    // the eighth smallest, so a few slow runs do not move it; runs must be at least 1.
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture& f = Shared();

    // The same pixels must give the same figures before any time counts.
    const cv::Mat image(kSide, kSide, CV_16SC1, f.pixels.data());
    const cv::Mat mask(kSide, kSide, CV_8UC1, f.mask.data());
    cv::Scalar cvMean, cvSd;
    cv::meanStdDev(image, cvMean, cvSd, mask);
    const double mean = f.doc.GetRegionMean(0, f.region), sd = f.doc.GetRegionStdDev(0, f.region);
    // The tolerance is one part in a million. The extra 1e-9 keeps the mean's test usable when the
    // mean is near 0; for a mean of 40 the allowed difference is about 0.00004.
    if (std::fabs(mean - cvMean[0]) > 1e-6 * std::fabs(cvMean[0]) + 1e-9 || std::fabs(sd - cvSd[0]) > 1e-6 * cvSd[0]) {
        std::printf("MISMATCH: ours mean %.9f sd %.9f, OpenCV mean %.9f sd %.9f\n", mean, sd, cvMean[0], cvSd[0]);
        return 1;
    }

    // Registered here inside main, after the check, so a mismatch returns before any benchmark
    // exists to be run.
    BENCHMARK(BM_DocumentMeanStdDev)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_OpenCvMeanStdDev)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The goal is judged on these separate medians, not on the figures the benchmark library
    // prints. The lambda makes the same two calls as BM_DocumentMeanStdDev.
    g_oursMs = MedianMs([&] {
        benchmark::DoNotOptimize(f.doc.GetRegionMean(0, f.region));
        benchmark::DoNotOptimize(f.doc.GetRegionStdDev(0, f.region));
    });
    // This overwrites cvMean and cvSd, which is harmless to the check because the comparison is
    // already done.
    g_cvMs = MedianMs([&] { cv::meanStdDev(image, cvMean, cvSd, mask); });
    // Below 1 means the document is faster than OpenCV. The ratio decides only the printed word;
    // the exit status stays 0.
    const double ratio = g_oursMs / g_cvMs;
    std::printf("mean and sd of %d selected pixels of %d x %d: ours %.2f ms, OpenCV %.2f ms, ratio %.2f, "
                "goal within 3x: %s\n",
                f.region->pixelCount, kSide, kSide, g_oursMs, g_cvMs, ratio, ratio <= 3.0 ? "met" : "NOT MET");
    return 0;
}
