// The engine's smoothing, sharpening and Gaussian blur on a 512 x 512 16-bit CT-like
// phantom (0..4095) and a 512 x 512 24-bit picture, without a selection, each beside the
// OpenCV call that does the same work, single-threaded, in one run. Goal: within 3x of
// OpenCV on both images.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "besidepeer.h"
#include "imgproc/imageprocessor.h"

namespace {

constexpr int kSide = 512;

struct Images {
    std::vector<uint16_t> ct;
    std::vector<uint8_t> rgb;
    MCImage ctImage;
    MCImage rgbImage;

    // Both vectors get their full size here, before the loops below write to them by index.
    Images() : ct(std::size_t(kSide) * kSide), rgb(std::size_t(kSide) * kSide * 3)
    {
        // Air (0) round a noisy body (about 1000) holding a bright disc (bone, about 2500).
        std::mt19937 rng(47);
        std::normal_distribution<double> noise(0.0, 40.0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double dx = x - kSide / 2.0, dy = y - kSide / 2.0;
                const double r2 = dx * dx + dy * dy;
                // Air draws no noise, and pixels of the disc draw once here and once more below.
                // The seed and this order of draws match the phantom of the adjustments benchmark,
                // so a change to one has to be made in the other to keep the pictures equal.
                double v = r2 < 230.0 * 230.0 ? 1000.0 + noise(rng) : 0.0;
                // The disc has its centre at (316, 216) and a radius of 45, which places it fully
                // inside the body.
                if ((dx - 60) * (dx - 60) + (dy + 40) * (dy + 40) < 45.0 * 45.0)
                    v = 2500.0 + noise(rng);
                ct[std::size_t(y) * kSide + x] = uint16_t(std::lround(std::clamp(v, 0.0, 4095.0)));
            }
        // Smooth colour ramps with noise and a few hard edges.
        std::uniform_int_distribution<int> jitter(-12, 12);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &rgb[(std::size_t(y) * kSide + x) * 3];
                const bool block = ((x / 64) + (y / 64)) % 3 == 0;
                p[0] = uint8_t(std::clamp(x / 2 + jitter(rng), 0, 255));
                p[1] = uint8_t(std::clamp(y / 2 + jitter(rng), 0, 255));
                p[2] = uint8_t(block ? 230 : std::clamp((x + y) / 4 + jitter(rng), 0, 255));
            }
        ctImage = MCImage(ct.data(), kSide, kSide, 16, false, 1000, 2000);
        // The header is a separate value until Write puts it back. Its range of 0..4095 is the one
        // SameWork limits OpenCV's result to.
        MCImageHeader h = MCImageHeader::Read(ctImage.GetBlock());
        h.minimum = 0;
        h.maximum = 4095;
        h.Write(ctImage.GetBlock());
        rgbImage = MCImage(rgb.data(), kSide, kSide, 24, false, 0, 0);
    }
    // Views of the vectors without a copy, valid as long as this object lives.
    cv::Mat CtMat() { return cv::Mat(kSide, kSide, CV_16UC1, ct.data()); }
    cv::Mat RgbMat() { return cv::Mat(kSide, kSide, CV_8UC3, rgb.data()); }
};

Images& Shared()
{
    // Made on first use and shared by the check and all timed loops.
    static Images images;
    return images;
}

using Ours = std::function<MCImage*(MCImageProcessor&)>;
using Peer = std::function<void(const cv::Mat&, cv::Mat&)>;

struct Row {
    std::string name;   // "BoxBlur r1 16-bit"
    double goal;
};
// Each operation adds two rows, the 16-bit one first, and the final table follows this order.
std::vector<Row> g_rows;

// The same pair of callables serves both images, so neither may assume a pixel depth. One call
// registers four benchmarks, and the suffixes " _Ours" and " _OpenCV" are how main finds their
// times again.
void Register(const std::string& op, const Ours& ours, const Peer& peer)
{
    for (int colour = 0; colour < 2; ++colour) {
        const std::string name = op + (colour ? " 24-bit" : " 16-bit");
        g_rows.push_back({name, 3.0});
        // Captured by value, since the benchmark runs after Register has returned.
        benchmark::RegisterBenchmark((name + " _Ours").c_str(), [ours, colour](benchmark::State& s) {
            Images& im = Shared();
            MCImageProcessor p(colour ? &im.rgbImage : &im.ctImage);
            for (auto _ : s) {
                std::unique_ptr<MCImage> out(ours(p));
                benchmark::DoNotOptimize(out->GetPixels());
            }
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + " _OpenCV").c_str(), [peer, colour](benchmark::State& s) {
            Images& im = Shared();
            const cv::Mat in = colour ? im.RgbMat() : im.CtMat();
            // Declared outside the loop, so from the second iteration on OpenCV writes into the
            // same buffer, while our side makes and releases an image in every iteration.
            cv::Mat out;
            for (auto _ : s) {
                peer(in, out);
                benchmark::DoNotOptimize(out.data);
            }
        })->Unit(benchmark::kMillisecond);
    }
}

// Ours and OpenCV must do comparable work: away from the border, where both read whole
// windows, the values may differ by their rounding only.
bool SameWork(const char* what, const cv::Mat& peer, const MCImage* ours, int border, int tolerance)
{
    const int type = ours->GetBitsPerPixel() == 16 ? CV_16UC1 : CV_8UC3;
    const cv::Mat mine(kSide, kSide, type, const_cast<unsigned char*>(ours->GetPixels()));
    // The border should equal the reach of the kernel: 5 for the 11 x 11 blur leaves the inner 502
    // x 502 pixels to compare.
    const cv::Rect inner(border, border, kSide - 2 * border, kSide - 2 * border);
    // Ours is limited to the header's 0..4095, OpenCV saturates at the type's range.
    cv::Mat limited = type == CV_16UC1 ? cv::Mat(cv::min(peer, 4095)) : peer;
    cv::Mat diff;
    cv::absdiff(mine(inner), limited(inner), diff);
    double most = 0;
    // reshape(1) puts the channels side by side, so the result is the largest difference in any
    // one channel.
    cv::minMaxLoc(diff.reshape(1), nullptr, &most);
    if (most > tolerance) {
        std::printf("MISMATCH: %s differs from OpenCV by %g inside the border\n", what, most);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    Images& im = Shared();

    // The weights add up to 9 - 8 = 1, so flat areas keep their value and only differences from
    // the neighbours are amplified.
    const cv::Mat sharpen = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1);
    // A radius r means a window of 2r + 1 on each side, so r = 1 pairs with 3 x 3 and r = 5 with
    // 11 x 11.
    Register("BoxBlur r1", [](MCImageProcessor& p) { return p.BoxBlur(1); },
             [](const cv::Mat& in, cv::Mat& out) { cv::blur(in, out, cv::Size(3, 3)); });
    Register("BoxBlur r5", [](MCImageProcessor& p) { return p.BoxBlur(5); },
             [](const cv::Mat& in, cv::Mat& out) { cv::blur(in, out, cv::Size(11, 11)); });
    // The depth of -1 keeps the input's type, so OpenCV's result saturates at that type's range.
    Register("SharpenMore", [](MCImageProcessor& p) { return p.SharpenMore(); },
             [sharpen](const cv::Mat& in, cv::Mat& out) { cv::filter2D(in, out, -1, sharpen); });
    Register("GaussianBlur s1", [](MCImageProcessor& p) { return p.GaussianBlur(1.0); },
             [](const cv::Mat& in, cv::Mat& out) { cv::GaussianBlur(in, out, cv::Size(5, 5), 1.0); });

    // Before any time counts: the same work on the same pixels.
    bool same = true;
    for (int colour = 0; colour < 2; ++colour) {
        MCImageProcessor p(colour ? &im.rgbImage : &im.ctImage);
        const cv::Mat in = colour ? im.RgbMat() : im.CtMat();
        cv::Mat out;
        std::unique_ptr<MCImage> a(p.BoxBlur(5));
        cv::blur(in, out, cv::Size(11, 11));
        // SameWork is called before same is read, so a failure does not hide the later ones.
        same = SameWork("BoxBlur r5", out, a.get(), 5, 1) && same;
        std::unique_ptr<MCImage> b(p.SharpenMore());
        cv::filter2D(in, out, -1, sharpen);
        same = SameWork("SharpenMore", out, b.get(), 1, 1) && same;
        // OpenCV's kernel uses e and pi in full and rounds in fixed point.
        std::unique_ptr<MCImage> c(p.GaussianBlur(1.0));
        cv::GaussianBlur(in, out, cv::Size(5, 5), 1.0);
        // The 5 x 5 kernel reaches 2 pixels, hence the border of 2; the second 2 is the tolerance
        // in steps.
        same = SameWork("GaussianBlur", out, c.get(), 2, 2) && same;
    }
    if (!same)
        return 1;

    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-26s %10s %10s %8s %6s\n", "operation", "ours ms", "OpenCV ms", "ratio", "goal");
    for (const Row& r : g_rows) {
        const auto o = reporter.ms.find(r.name + " _Ours"), c = reporter.ms.find(r.name + " _OpenCV");
        // Rows without both times, as after a benchmark filter, are left out of the table.
        if (o == reporter.ms.end() || c == reporter.ms.end())
            continue;
        // A value above the goal of 3 prints NOT MET but does not change the exit code.
        const double ratio = o->second / c->second;
        std::printf("%-26s %10.3f %10.3f %8.2f %5.0fx %s\n", r.name.c_str(), o->second, c->second, ratio, r.goal,
                    ratio <= r.goal ? "met" : "NOT MET");
    }
    return 0;
}
