// The engine's adjustments on the 512 x 512 16-bit CT-like phantom (0..4095) and the
// 512 x 512 24-bit picture of bench_imgproc_filters, without a selection, each beside the
// OpenCV work it is held to, single-threaded, in one run. Goals (ours over OpenCV's):
//   24-bit: Invert, GammaCorrectionRGB, CurvesRGB, Threshold modes 1 and 3 within 2x of
//   cv::LUT; AutoLevels, Equalize, BrightnessContrast within 4x of cv::equalizeHist on the
//   three channels; HueSaturationValue within 10x of cvtColor RGB -> HSV -> RGB.
//   16-bit: Invert, GammaCorrection, Curves, Threshold within 10x of convertTo with scale
//   and offset; AutoLevels and Equalize no slower than calcHist (4096 bins) + convertTo;
//   Subtract within 8x of absdiff + minMaxLoc + convertTo.
//   Wrappers: at most the image service plus one block copy (1.1x for noise).
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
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

// The phantom and the picture, seeded as bench_imgproc_filters makes them.
struct Images {
    std::vector<uint16_t> ct = std::vector<uint16_t>(std::size_t(kSide) * kSide);
    std::vector<uint16_t> ctMirror = std::vector<uint16_t>(std::size_t(kSide) * kSide);
    std::vector<uint8_t> rgb = std::vector<uint8_t>(std::size_t(kSide) * kSide * 3);
    MCImage ctImage, ctMirrorImage, rgbImage;

    Images()
    {
        std::mt19937 rng(47);
        std::normal_distribution<double> noise(0.0, 40.0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double dx = x - kSide / 2.0, dy = y - kSide / 2.0;
                double v = dx * dx + dy * dy < 230.0 * 230.0 ? 1000.0 + noise(rng) : 0.0;
                if ((dx - 60) * (dx - 60) + (dy + 40) * (dy + 40) < 45.0 * 45.0)
                    v = 2500.0 + noise(rng);
                ct[std::size_t(y) * kSide + x] = uint16_t(std::lround(std::clamp(v, 0.0, 4095.0)));
            }
        std::uniform_int_distribution<int> jitter(-12, 12);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &rgb[(std::size_t(y) * kSide + x) * 3];
                const bool block = ((x / 64) + (y / 64)) % 3 == 0;
                p[0] = uint8_t(std::clamp(x / 2 + jitter(rng), 0, 255));
                p[1] = uint8_t(std::clamp(y / 2 + jitter(rng), 0, 255));
                p[2] = uint8_t(block ? 230 : std::clamp((x + y) / 4 + jitter(rng), 0, 255));
            }
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ctMirror[std::size_t(y) * kSide + x] = ct[std::size_t(y) * kSide + (kSide - 1 - x)];
        ctImage = Ct(ct);
        ctMirrorImage = Ct(ctMirror);
        rgbImage = MCImage(rgb.data(), kSide, kSide, 24, false, 0, 0);
    }
    static MCImage Ct(std::vector<uint16_t>& px)
    {
        MCImage image(px.data(), kSide, kSide, 16, false, 1000, 2000);
        MCImageHeader h = MCImageHeader::Read(image.GetBlock());
        h.minimum = 0;
        h.maximum = 4095;
        h.Write(image.GetBlock());
        return image;
    }
    cv::Mat CtMat() { return cv::Mat(kSide, kSide, CV_16UC1, ct.data()); }
    cv::Mat CtMirrorMat() { return cv::Mat(kSide, kSide, CV_16UC1, ctMirror.data()); }
    cv::Mat RgbMat() { return cv::Mat(kSide, kSide, CV_8UC3, rgb.data()); }
};

Images& Shared()
{
    static Images images;
    return images;
}

using Ours = std::function<MCImage*(MCImageProcessor&)>;
using Peer = std::function<void()>;

struct Row {
    std::string name;
    std::string peer;
    double goal;
};
std::vector<Row> g_rows;

void Register(const std::string& name, bool colour, const Ours& ours, const std::string& peerName, const Peer& peer,
              double goal)
{
    g_rows.push_back({name, peerName, goal});
    benchmark::RegisterBenchmark((name + " _Ours").c_str(), [ours, colour](benchmark::State& s) {
        Images& im = Shared();
        MCImageProcessor p(colour ? &im.rgbImage : &im.ctImage);
        for (auto _ : s) {
            std::unique_ptr<MCImage> out(ours(p));
            if (!out) {
                s.SkipWithError("no image");
                return;
            }
            benchmark::DoNotOptimize(out->GetPixels());
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + " _Peer").c_str(), [peer](benchmark::State& s) {
        for (auto _ : s)
            peer();
    })->Unit(benchmark::kMillisecond);
}

// The per-channel equalisation OpenCV offers: split, three equalizeHist, merge.
void EqualizeChannels(const cv::Mat& in, cv::Mat& out)
{
    std::vector<cv::Mat> planes;
    cv::split(in, planes);
    for (cv::Mat& p : planes)
        cv::equalizeHist(p, p);
    cv::merge(planes, out);
}

// The curve of the 16-bit rows: a gentle S over the range.
std::vector<double> SCurve(int n)
{
    std::vector<double> c(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        c[std::size_t(i)] = t * t * (3 - 2 * t);
    }
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    Images& im = Shared();
    static cv::Mat out, tmp;
    static const cv::Mat rgb = im.RgbMat(), ct = im.CtMat(), ctMirror = im.CtMirrorMat();
    static cv::Mat lut(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i)
        lut.at<uint8_t>(i) = uint8_t(255 - i);
    static const std::vector<double> curve8 = SCurve(256), curve16 = SCurve(4096);

    const Peer cvLut = [] { cv::LUT(rgb, lut, out); };
    const Peer cvEqualize = [] { EqualizeChannels(rgb, out); };
    const Peer cvConvert = [] { ct.convertTo(out, CV_16U, -1.0, 4095.0); };
    const Peer cvHistConvert = [] {
        const int channels[] = {0}, sizes[] = {4096};
        const float range[] = {0.0f, 4096.0f};
        const float* ranges[] = {range};
        cv::calcHist(&ct, 1, channels, cv::noArray(), tmp, 1, sizes, ranges, true, false);
        ct.convertTo(out, CV_16U, 1.5, -100.0);
    };

    Register("Invert 24-bit", true, [](auto& p) { return p.Invert(); }, "cv::LUT", cvLut, 2);
    Register("GammaCorrectionRGB 24-bit", true, [](auto& p) { return p.GammaCorrectionRGB(1.8, 2.2, 0.7); }, "cv::LUT",
             cvLut, 2);
    Register("CurvesRGB 24-bit", true, [](auto& p) { return p.CurvesRGB(curve8.data(), curve8.data(), curve8.data()); },
             "cv::LUT", cvLut, 2);
    Register("Threshold m1 24-bit", true, [](auto& p) { return p.Threshold(40, 200, 1); }, "cv::LUT", cvLut, 2);
    Register("Threshold m3 24-bit", true, [](auto& p) { return p.Threshold(40, 200, 3); }, "cv::LUT", cvLut, 2);
    Register("AutoLevels 24-bit", true, [](auto& p) { return p.AutoLevels(); }, "equalizeHist x3", cvEqualize, 4);
    Register("Equalize 24-bit", true, [](auto& p) { return p.Equalize(); }, "equalizeHist x3", cvEqualize, 4);
    Register("BrightnessContrast 24-bit", true, [](auto& p) { return p.BrightnessContrast(10, 40); },
             "equalizeHist x3", cvEqualize, 4);
    Register("HueSaturationValue 24-bit", true, [](auto& p) { return p.HueSaturationValue(40, 20, -10); },
             "cvtColor HSV round trip", [] {
                 cv::cvtColor(rgb, tmp, cv::COLOR_RGB2HSV);
                 cv::cvtColor(tmp, out, cv::COLOR_HSV2RGB);
             }, 10);

    Register("Invert 16-bit", false, [](auto& p) { return p.Invert(); }, "convertTo", cvConvert, 10);
    Register("GammaCorrection 16-bit", false, [](auto& p) { return p.GammaCorrection(1.8); }, "convertTo", cvConvert, 10);
    Register("Curves 16-bit", false, [](auto& p) { return p.Curves(curve16.data()); }, "convertTo", cvConvert, 10);
    Register("Threshold m1 16-bit", false, [](auto& p) { return p.Threshold(500, 3000, 1); }, "convertTo", cvConvert, 10);
    Register("AutoLevels 16-bit", false, [](auto& p) { return p.AutoLevels(); }, "calcHist 4096 + convertTo",
             cvHistConvert, 1);
    Register("Equalize 16-bit", false, [](auto& p) { return p.Equalize(); }, "calcHist 4096 + convertTo", cvHistConvert,
             1);
    Register("Subtract 16-bit", false,
             [](auto& p) { return p.Subtract(&Shared().ctMirrorImage, 3, 2, false); },
             "absdiff + minMaxLoc + convertTo", [] {
                 double most = 0;
                 cv::absdiff(ct, ctMirror, tmp);
                 cv::minMaxLoc(tmp, nullptr, &most);
                 ct.convertTo(out, CV_16U, 1638.4 / std::max(most, 1.0), 2048.0);
             }, 8);

    // A wrapper against its service applied to one block copy.
    Register("FlipHorizontal wrapper 16-bit", false, [](auto& p) { return p.FlipHorizontal(); },
             "block copy + service", [] {
                 MCImage copy(Shared().ctImage.CopyBlock());
                 copy.FlipHorizontal();
                 benchmark::DoNotOptimize(copy.GetPixels());
             }, 1.1);
    Register("Rotate90 wrapper 24-bit", true, [](auto& p) { return p.Rotate90(1); }, "block copy + service", [] {
        MCImage copy(Shared().rgbImage.CopyBlock());
        copy.Rotate90(1);
        benchmark::DoNotOptimize(copy.GetPixels());
    }, 1.1);

    // Before any time counts: where the peer does the very same work, the same pixels.
    {
        MCImageProcessor p24(&im.rgbImage), p16(&im.ctImage);
        std::unique_ptr<MCImage> a(p24.Invert()), b(p16.Invert());
        cvLut();
        const bool lutSame = std::memcmp(a->GetPixels(), out.data, out.total() * out.elemSize()) == 0;
        cvConvert();
        const bool convertSame = std::memcmp(b->GetPixels(), out.data, out.total() * out.elemSize()) == 0;
        if (!lutSame || !convertSame) {
            std::printf("MISMATCH: Invert differs from %s\n", lutSame ? "convertTo" : "cv::LUT");
            return 1;
        }
    }

    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-30s %10s %10s %8s %6s  %s\n", "operation", "ours ms", "peer ms", "ratio", "goal", "peer");
    for (const Row& r : g_rows) {
        const auto o = reporter.ms.find(r.name + " _Ours"), c = reporter.ms.find(r.name + " _Peer");
        if (o == reporter.ms.end() || c == reporter.ms.end())
            continue;
        const double ratio = o->second / c->second;
        std::printf("%-30s %10.3f %10.3f %8.2f %5.1fx  %s %s\n", r.name.c_str(), o->second, c->second, ratio, r.goal,
                    r.peer.c_str(), ratio <= r.goal ? "met" : "NOT MET");
    }
    return 0;
}
