// The engine's rank filters, edge operators and convolution masks on a 512 x 512 16-bit
// CT-like phantom (0..4095) and a 512 x 512 24-bit picture, each beside the OpenCV call
// that computes the same thing, single-threaded, no selection. Goals: MinMask and MaxMask
// at r 1, 2 and 12 within 20x of cv::erode / cv::dilate; MedianMask r 1 and 2 within 3x
// of cv::medianBlur (which takes the middle of nine or 25 values where ours takes the
// lower rank n / 2, so only the work compares), r 12 on the picture within 4x; Sobel (two
// cv::Sobel and cv::magnitude) within 3x; Laplacian (cv::filter2D) and a 3 x 3 and a 7 x 7
// mask (cv::filter2D) within 5x on the phantom and 10x on the picture; every rank filter
// up to r 12 under 100 ms a frame, also on a 512 x 512 image of every 16-bit value.
// Before timing, MinMask and MaxMask are compared with erode and dilate pixel for pixel;
// a mismatch exits with status 1.
#include "besidepeer.h"
#include "imgproc/imageprocessor.h"
#include "imgproc/maskset.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 512;

// The values show up as plain numbers in the mismatch message: 0 for Ct16, 1 for Full16, 2 for
// Rgb24.
enum class Img { Ct16, Full16, Rgb24 };

// Owns the pixel buffers and gives each picture in two forms, an MCImage for our filters and a
// cv::Mat for OpenCV, both made from the same vector so that the two sides work on equal pixels.
struct Fixture {
    std::vector<uint16_t> ct, full;
    std::vector<uint8_t> rgb;
    MCImage ctImage, fullImage, rgbImage;
    Fixture()
    {
        ct.resize(std::size_t(kSide) * kSide);
        full.resize(std::size_t(kSide) * kSide);
        rgb.resize(std::size_t(kSide) * kSide * 3);
        uint32_t seed = 12345;
        // A linear congruential generator modulo 2^32. The shift drops the low eight bits, which
        // repeat with short periods, and leaves a 24-bit value. The fixed seed makes the pictures
        // the same on every run.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const std::size_t i = std::size_t(y) * kSide + std::size_t(x);
                // Air, a soft-tissue body, a bone ring and noise.
                const double dx = x - 256.0, dy = y - 256.0, d = std::sqrt(dx * dx + dy * dy);
                // By distance from the centre: 0 beyond 220, 2400 to 3199 in the ring between 190
                // and 220, and 1000 to 1059 inside it, where (x + y) % 60 draws diagonal ramps.
                int v = d > 220 ? 0 : d > 190 ? 2400 + int(next() % 800) : 1000 + int((x + y) % 60);
                v += int(next() % 64) - 32;
                // The noise runs from -32 to 31, so air can fall below zero; unclamped, -1 would
                // become 65535 in 16 bits. The brightest ring pixel is 3199 + 31 = 3230, so the
                // upper bound leaves room.
                ct[i] = uint16_t(std::min(4095, std::max(0, v)));
                full[i] = uint16_t(next());
                rgb[3 * i] = uint8_t((x * 255) / kSide ^ (next() & 15));
                // The sum may pass 255 in the bottom rows and then wraps: at y = 511 it is 254
                // plus up to 31, and 285 is stored as 29. Both sides read the same wrapped bytes.
                rgb[3 * i + 1] = uint8_t((y * 255) / kSide + (next() & 31));
                rgb[3 * i + 2] = uint8_t(((x + y) & 0xFF) ^ (next() & 7));
            }
        ctImage = MCImage(ct.data(), kSide, kSide, 16, false, 2048, 4096);
        // The value range is set by hand in the image's header block: read it, change two fields,
        // write it back. The clamp above keeps every pixel within these bounds, so a change to the
        // phantom's range must be made here too.
        MCImageHeader h = MCImageHeader::Read(ctImage.GetBlock());
        h.minimum = 0;
        h.maximum = 4095;
        h.Write(ctImage.GetBlock());
        rgbImage = MCImage(rgb.data(), kSide, kSide, 24, false, 0, 0);
        // Every 16-bit value: the rank histograms' widest range.
        fullImage = MCImage(full.data(), kSide, kSide, 16, false, 32768, 65536);
        // Read afresh from this image's own block, so that none of the CT image's other header
        // fields are carried over.
        h = MCImageHeader::Read(fullImage.GetBlock());
        h.minimum = 0;
        h.maximum = 65535;
        h.Write(fullImage.GetBlock());
    }
    MCImage& Image(Img i) { return i == Img::Rgb24 ? rgbImage : i == Img::Full16 ? fullImage : ctImage; }
    // Wraps the fixture's vector without copying it, so the returned Mat is valid only while the
    // fixture lives and its vectors are not resized. Writing through it would change the source of
    // the later runs.
    cv::Mat Mat(Img i)
    {
        if (i == Img::Rgb24)
            return cv::Mat(kSide, kSide, CV_8UC3, rgb.data());
        return cv::Mat(kSide, kSide, CV_16UC1, i == Img::Full16 ? full.data() : ct.data());
    }
};

// Built on the first call, which main makes through MinMaxMatchOpenCV, so filling the pictures
// falls in no timed loop.
Fixture& Data()
{
    static Fixture f;
    return f;
}

// 49-cell grids of the two masks: a 3 x 3 sharpen and a 7 x 7 smoothing cone.
struct Masks {
    std::vector<int32_t> sharpen = std::vector<int32_t>(49, 0), cone = std::vector<int32_t>(49, 0);
    int32_t one = 1, coneSum = 0, zero = 0;
    MCMaskSet sharpenSet, coneSet;
    cv::Mat sharpenKernel, coneKernel;
    Masks()
    {
        const int32_t s[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
        // Centres the 3 x 3 weights in the 7 x 7 grid by shifting them two rows and two columns:
        // s[4], the 5, lands in cell 3 * 7 + 3 = 24, the middle of the 49.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                sharpen[std::size_t((r + 2) * 7 + c + 2)] = s[r * 3 + c];
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                // The weight falls by one with each square ring around the centre: 4, then 3, 2
                // and 1 at the edge. The sum is 4 + 8 * 3 + 16 * 2 + 24 * 1 = 84.
                const int32_t w = 4 - std::max(std::abs(r - 3), std::abs(c - 3));
                cone[std::size_t(r * 7 + c)] = w;
                coneSum += w;
            }
        sharpenSet = {1, 1, 0, sharpen.data(), &one, &zero, 0, 0};
        coneSet = {3, 1, 0, cone.data(), &coneSum, &zero, 0, 0};
        sharpenKernel = cv::Mat(3, 3, CV_32F);
        for (int i = 0; i < 9; ++i)
            sharpenKernel.at<float>(i / 3, i % 3) = float(s[i]);
        // OpenCV gets the weights already divided by 84, so the centre is 4 / 84, about 0.048, and
        // flat areas keep their value. Our set gets the whole weights and the sum separately. The
        // sharpen weights already add up to 1 and need no division.
        coneKernel = cv::Mat(7, 7, CV_32F);
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c)
                coneKernel.at<float>(r, c) = float(cone[std::size_t(r * 7 + c)]) / float(coneSum);
    }
};

Masks& MaskData()
{
    static Masks m;
    return m;
}

using OursFn = std::function<MCImage*(MCImageProcessor&)>;
using PeerFn = std::function<void(const cv::Mat&, cv::Mat&)>;

// The processor is made once, outside the timed loop. fn hands over ownership of its image, so the
// unique_ptr frees it in each iteration and that cost is part of our time.
void RunOurs(benchmark::State& state, Img img, const OursFn& fn)
{
    MCImageProcessor p(&Data().Image(img));
    for (auto _ : state) {
        std::unique_ptr<MCImage> out(fn(p));
        benchmark::DoNotOptimize(out->GetPixels());
    }
}

void RunPeer(benchmark::State& state, Img img, const PeerFn& fn)
{
    const cv::Mat src = Data().Mat(img);
    // Kept across iterations, so OpenCV allocates the output once and then reuses it while size
    // and type stay the same.
    cv::Mat dst;
    for (auto _ : state) {
        fn(src, dst);
        benchmark::DoNotOptimize(dst.data);
    }
}

cv::Mat Square(int r) { return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1)); }

struct Pair {
    // Operation and image, such as "MinMask r2/ct16"; main adds "/ours" or "/opencv" to it to look
    // up the times.
    std::string key;
    double goal;   // ours / peer at most; 0 for none
};
std::vector<Pair>& Pairs()
{
    static std::vector<Pair> p;
    return p;
}

// Registers our run and, if peer is not empty, OpenCV's, then notes the pair for the table in
// main, which prints in this order. The lambdas hold copies of the functions because they run long
// after this call has returned. Without a peer the goal is stored as 0, since there is no ratio to
// judge.
void Register(const std::string& key, Img img, OursFn ours, PeerFn peer, double goal)
{
    const std::string image = img == Img::Rgb24 ? "/rgb24" : img == Img::Full16 ? "/full16" : "/ct16";
    benchmark::RegisterBenchmark((key + image + "/ours").c_str(),
                                 [img, ours](benchmark::State& s) { RunOurs(s, img, ours); })
        ->Unit(benchmark::kMillisecond);
    if (peer)
        benchmark::RegisterBenchmark((key + image + "/opencv").c_str(),
                                     [img, peer](benchmark::State& s) { RunPeer(s, img, peer); })
            ->Unit(benchmark::kMillisecond);
    Pairs().push_back({key + image, peer ? goal : 0});
}

void RegisterAll()
{
    for (bool colour : {false, true}) {
        const Img img = colour ? Img::Rgb24 : Img::Ct16;
        for (int r : {1, 2, 12}) {
            const std::string rs = " r" + std::to_string(r);
            Register("MinMask" + rs, img, [r](MCImageProcessor& p) { return p.MinMask(r); },
                     [r](const cv::Mat& s, cv::Mat& d) { cv::erode(s, d, Square(r)); }, 20);
            Register("MaxMask" + rs, img, [r](MCImageProcessor& p) { return p.MaxMask(r); },
                     [r](const cv::Mat& s, cv::Mat& d) { cv::dilate(s, d, Square(r)); }, 20);
        }
        // OpenCV's median takes 16-bit images only up to 5 x 5.
        for (int r : {1, 2, 12}) {
            // Stays empty for the 16-bit image at r 12, which would need a 25 x 25 median;
            // Register then times ours alone.
            PeerFn peer;
            if (colour || r <= 2)
                peer = [r](const cv::Mat& s, cv::Mat& d) { cv::medianBlur(s, d, 2 * r + 1); };
            // The goal is 4 for the picture at r 12, 3 for r 1 and 2 on either image, and 0 for
            // the CT image at r 12.
            Register("MedianMask r" + std::to_string(r), img, [r](MCImageProcessor& p) { return p.MedianMask(r); },
                     peer, colour && r == 12 ? 4 : r <= 2 ? 3 : 0);
        }
        Register("DustAndScratches r12", img, [](MCImageProcessor& p) { return p.DustAndScratches(12, 10); },
                 nullptr, 0);
        const double goal = colour ? 10 : 5;
        // Either value gives an output of the source's own depth, so filter2D rounds and
        // saturates, and negative sums become 0.
        const int depth = colour ? -1 : CV_16U;
        Register("Laplacian", img, [](MCImageProcessor& p) { return p.LaplacianEdgeDetection(); },
                 [depth](const cv::Mat& s, cv::Mat& d) {
                     // Static, so the kernel is built on the first call only and not in each timed
                     // iteration.
                     static const cv::Mat k = (cv::Mat_<float>(3, 3) << 1, 1, 1, 1, -8, 1, 1, 1, 1);
                     cv::filter2D(s, d, depth, k);
                 },
                 goal);
        Register("Sobel", img, [](MCImageProcessor& p) { return p.SobelEdgeDetection(); },
                 [](const cv::Mat& s, cv::Mat& d) {
                     cv::Mat gx, gy;
                     // Float output keeps the sign of the gradients, and cv::magnitude accepts
                     // only floating-point input.
                     cv::Sobel(s, gx, CV_32F, 1, 0);
                     cv::Sobel(s, gy, CV_32F, 0, 1);
                     cv::magnitude(gx, gy, d);
                 },
                 3);
        Register("Mask 3x3", img, [](MCImageProcessor& p) { return p.ApplyMasks(&MaskData().sharpenSet); },
                 [depth](const cv::Mat& s, cv::Mat& d) { cv::filter2D(s, d, depth, MaskData().sharpenKernel); }, goal);
        Register("Mask 7x7", img, [](MCImageProcessor& p) { return p.ApplyMasks(&MaskData().coneSet); },
                 [depth](const cv::Mat& s, cv::Mat& d) { cv::filter2D(s, d, depth, MaskData().coneKernel); }, goal);
    }
    for (int r : {2, 12}) {
        const std::string rs = " r" + std::to_string(r);
        Register("MinMask" + rs, Img::Full16, [r](MCImageProcessor& p) { return p.MinMask(r); },
                 [r](const cv::Mat& s, cv::Mat& d) { cv::erode(s, d, Square(r)); }, 20);
        Register("MedianMask" + rs, Img::Full16, [r](MCImageProcessor& p) { return p.MedianMask(r); }, nullptr, 0);
        Register("DustAndScratches" + rs, Img::Full16, [r](MCImageProcessor& p) { return p.DustAndScratches(r, 100); },
                 nullptr, 0);
    }
}

// Runs before anything is timed, since a ratio means nothing if the results differ. Edge pixels
// are compared too: by default erode and dilate ignore what lies outside the image, so ours must
// take the extreme of the inside pixels alone.
bool MinMaxMatchOpenCV()
{
    for (Img img : {Img::Ct16, Img::Full16, Img::Rgb24})
        for (int r : {1, 2, 12}) {
            MCImageProcessor p(&Data().Image(img));
            std::unique_ptr<MCImage> mn(p.MinMask(r)), mx(p.MaxMask(r));
            cv::Mat e, d;
            cv::erode(Data().Mat(img), e, Square(r));
            cv::dilate(Data().Mat(img), d, Square(r));
            // One memcmp covers the whole picture, 512 * 512 * 2 = 524288 bytes in 16 bits. This
            // relies on rows without padding on both sides; a Mat newly allocated by erode or
            // dilate is continuous.
            const std::size_t bytes = e.total() * e.elemSize();
            if (std::memcmp(mn->GetPixels(), e.data, bytes) || std::memcmp(mx->GetPixels(), d.data, bytes)) {
                std::printf("MISMATCH: MinMask/MaxMask r%d image %d differ from erode/dilate\n", r, int(img));
                return false;
            }
        }
    std::printf("MinMask and MaxMask equal cv::erode and cv::dilate at r 1, 2 and 12 on the three images\n");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before the first OpenCV call, so that both the check and the timed runs use one thread.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    if (!MinMaxMatchOpenCV())
        return 1;
    RegisterAll();
    std::printf("OpenCV threads: %d\n", cv::getNumThreads());
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-28s %10s %10s %8s  goal\n", "operation", "ours ms", "OpenCV ms", "ratio");
    for (const Pair& p : Pairs()) {
        const auto o = reporter.ms.find(p.key + "/ours");
        // A benchmark filter on the command line can leave operations out; they get no row.
        if (o == reporter.ms.end())
            continue;
        const auto c = reporter.ms.find(p.key + "/opencv");
        // rfind(prefix, 0) == 0 tests for a leading prefix. "M" catches MinMask, MaxMask and
        // MedianMask but also the "Mask 3x3" and "Mask 7x7" convolutions, which the test on "Mask
        // " below takes out again.
        const bool rank = p.key.rfind("M", 0) == 0 || p.key.rfind("Dust", 0) == 0;
        std::string verdict;
        if (c != reporter.ms.end() && p.goal > 0) {
            // Above 1 means ours is slower: 6 ms against 2 ms gives 3.00, which just meets a goal
            // of 3.
            const double ratio = o->second / c->second;
            char buf[64];
            std::snprintf(buf, sizeof buf, "at most %gx: %s", p.goal, ratio <= p.goal ? "met" : "NOT MET");
            verdict = buf;
        }
        if (rank && p.key.rfind("Mask ", 0) != 0) {
            // Joins the two judgements, as in "at most 20x: met; under 100 ms: met"; a rank filter
            // without a peer shows only the second.
            verdict += verdict.empty() ? "" : "; ";
            verdict += o->second < 100 ? "under 100 ms: met" : "under 100 ms: NOT MET";
        }
        if (c != reporter.ms.end())
            std::printf("%-28s %10.3f %10.3f %8.2f  %s\n", p.key.c_str(), o->second, c->second, o->second / c->second,
                        verdict.c_str());
        else
            std::printf("%-28s %10.3f %10s %8s  %s\n", p.key.c_str(), o->second, "-", "-", verdict.c_str());
    }
    benchmark::Shutdown();
    // Missed goals are only printed and do not change the exit status.
    return 0;
}
