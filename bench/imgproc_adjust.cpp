// The engine's adjustments on the 512 x 512 16-bit CT-like phantom (0..4095) and the
// 512 x 512 24-bit picture of bench_imgproc_filters, without a selection, each beside OpenCV
// doing the same operation on the same input, single-threaded, in one run. Both sides are
// timed alike: each call makes its own output and builds its own tables. Before any time
// counts, every row's two outputs are compared (exact, or within the stated steps where
// OpenCV rounds to nearest and we truncate); a mismatch prints MISMATCH and exits with 1.
// Goals: ours within 3x of OpenCV's row; the wrappers at most the image service plus one
// block copy (1.1x for noise).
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

    // One generator feeds the phantom first and the picture second, so the order and number of
    // draws fix every pixel. An extra draw anywhere changes all that follows it.
    Images()
    {
        std::mt19937 rng(47);
        std::normal_distribution<double> noise(0.0, 40.0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double dx = x - kSide / 2.0, dy = y - kSide / 2.0;
                // Pixels outside the circle draw no noise, because the conditional operator
                // evaluates only the chosen side. The bright disc lies wholly inside the body, so
                // its pixels draw twice and keep the second value.
                double v = dx * dx + dy * dy < 230.0 * 230.0 ? 1000.0 + noise(rng) : 0.0;
                if ((dx - 60) * (dx - 60) + (dy + 40) * (dy + 40) < 45.0 * 45.0)
                    v = 2500.0 + noise(rng);
                ct[std::size_t(y) * kSide + x] = uint16_t(std::lround(std::clamp(v, 0.0, 4095.0)));
            }
        std::uniform_int_distribution<int> jitter(-12, 12);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &rgb[(std::size_t(y) * kSide + x) * 3];
                // Tiles of 64 x 64 whose column and row numbers add up to a multiple of 3 get a
                // flat 230 in the third channel, which gives hard edges along diagonals. Tile (1,
                // 2) is one, since 1 + 2 = 3.
                const bool block = ((x / 64) + (y / 64)) % 3 == 0;
                // The ramp spans 0..255 and the jitter takes it to -12..267, so it is clamped
                // before the cast, which would otherwise wrap round.
                p[0] = uint8_t(std::clamp(x / 2 + jitter(rng), 0, 255));
                p[1] = uint8_t(std::clamp(y / 2 + jitter(rng), 0, 255));
                p[2] = uint8_t(block ? 230 : std::clamp((x + y) / 4 + jitter(rng), 0, 255));
            }
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ctMirror[std::size_t(y) * kSide + x] = ct[std::size_t(y) * kSide + (kSide - 1 - x)];
        // The images are built only after the vectors are filled, since the constructor is given
        // their pixels here.
        ctImage = Ct(ct);
        ctMirrorImage = Ct(ctMirror);
        rgbImage = MCImage(rgb.data(), kSide, kSide, 24, false, 0, 0);
    }
    static MCImage Ct(std::vector<uint16_t>& px)
    {
        MCImage image(px.data(), kSide, kSide, 16, false, 1000, 2000);
        // Read yields a separate header value, so the edits reach the image only through Write.
        // The range is set to 0..4095 whatever the pixels hold, and the peers' formulas use the
        // same 4095 as their top.
        MCImageHeader h = MCImageHeader::Read(image.GetBlock());
        h.minimum = 0;
        h.maximum = 4095;
        h.Write(image.GetBlock());
        return image;
    }
    // These matrices are views of the vectors' memory and own nothing, so they hold only while the
    // Images object lives and its vectors are not resized.
    cv::Mat CtMat() { return cv::Mat(kSide, kSide, CV_16UC1, ct.data()); }
    cv::Mat CtMirrorMat() { return cv::Mat(kSide, kSide, CV_16UC1, ctMirror.data()); }
    cv::Mat RgbMat() { return cv::Mat(kSide, kSide, CV_8UC3, rgb.data()); }
};

Images& Shared()
{
    // Built on the first call and kept to the end of the program, so the benchmarks, the check and
    // the matrix views all use the same pixels.
    static Images images;
    return images;
}

using Ours = std::function<MCImage*(MCImageProcessor&)>;
using Peer = std::function<cv::Mat()>;   // a fresh output per call

// One operation with its peer. Both callables serve twice, first in the output check and then in
// the timed loops, so what is compared is also what is timed.
struct Row {
    std::string name;
    bool colour;
    Ours ours;
    std::string peer;
    Peer run;
    int tolerance;   // steps the outputs may differ by
    // The largest ratio of our time to the peer's that still counts as met.
    double goal;
};
// Filled by Register, then walked by the check and by the final table, which therefore print in
// the order of registration.
std::vector<Row> g_rows;

void Register(const std::string& name, bool colour, const Ours& ours, const std::string& peerName, const Peer& peer,
              int tolerance, double goal)
{
    // The final table finds its times by these exact names, so the suffixes " _Ours" and " _Peer"
    // must match the ones looked up in main.
    g_rows.push_back({name, colour, ours, peerName, peer, tolerance, goal});
    // The callables are captured by value, because the benchmark runs long after Register has
    // returned and its reference parameters have gone.
    benchmark::RegisterBenchmark((name + " _Ours").c_str(), [ours, colour](benchmark::State& s) {
        Images& im = Shared();
        // The processor is made once, before the timed loop, so only the operation and the release
        // of its result are measured.
        MCImageProcessor p(colour ? &im.rgbImage : &im.ctImage);
        for (auto _ : s) {
            std::unique_ptr<MCImage> out(ours(p));
            if (!out) {
                // SkipWithError does not leave the loop by itself; the return does, and it also
                // keeps the null image from being used below.
                s.SkipWithError("no image");
                return;
            }
            benchmark::DoNotOptimize(out->GetPixels());
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + " _Peer").c_str(), [peer](benchmark::State& s) {
        for (auto _ : s) {
            // The matrix is released at the end of each iteration, just as our image is.
            cv::Mat out = peer();
            benchmark::DoNotOptimize(out.data);
        }
    })->Unit(benchmark::kMillisecond);
}

// Ours and the peer's outputs, pixel for pixel.
bool SameOutput(const Row& r)
{
    Images& im = Shared();
    MCImageProcessor p(r.colour ? &im.rgbImage : &im.ctImage);
    std::unique_ptr<MCImage> ours(r.ours(p));
    const cv::Mat peer = r.run();
    if (!ours || peer.empty()) {
        std::printf("MISMATCH: %s: no output\n", r.name.c_str());
        return false;
    }
    const int type = ours->GetBitsPerPixel() == 16 ? CV_16UC1 : CV_8UC3;
    // A view of our pixels, read as rows packed without padding. It copies nothing, so the image
    // must outlive it.
    const cv::Mat mine(int(ours->GetHeight()), int(ours->GetWidth()), type, const_cast<unsigned char*>(ours->GetPixels()));
    // absdiff needs equal sizes and channel counts, so another shape is reported here before it
    // could throw there.
    if (peer.type() != type || peer.size() != mine.size()) {
        std::printf("MISMATCH: %s: the peer's output has another shape\n", r.name.c_str());
        return false;
    }
    cv::Mat a, b, diff;
    mine.convertTo(a, CV_32S);
    peer.convertTo(b, CV_32S);
    cv::absdiff(a, b, diff);
    double most = 0;
    // minMaxLoc takes several channels only when no positions are wanted, and reshape(1) avoids
    // the question by laying the channels side by side. The result is the largest difference of
    // any single channel, so one bad value is enough to fail the row.
    cv::minMaxLoc(diff.reshape(1), nullptr, &most);
    if (most > r.tolerance) {
        std::printf("MISMATCH: %s differs from %s by %g (at most %d)\n", r.name.c_str(), r.peer.c_str(), most,
                    r.tolerance);
        return false;
    }
    return true;
}

// The phantom through a table of its 4096 values.
cv::Mat Through16(const std::vector<uint16_t>& table)
{
    // The table must have 4096 entries; the min below keeps a larger pixel value from reading past
    // its end.
    const cv::Mat ct = Shared().CtMat();
    cv::Mat o(ct.size(), CV_16U);
    for (int y = 0; y < ct.rows; ++y) {
        const uint16_t* in = ct.ptr<uint16_t>(y);
        uint16_t* out = o.ptr<uint16_t>(y);
        for (int x = 0; x < ct.cols; ++x)
            out[x] = table[std::min<uint16_t>(in[x], 4095)];
    }
    return o;
}

// The curve of the 16-bit rows: a gentle S over the range.
std::vector<double> SCurve(int n)
{
    std::vector<double> c(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // n must be at least 2, or this divides by zero. The curve runs from exactly 0 to exactly
        // 1: with n = 256, entry 51 has t = 0.2 and becomes 0.04 * 2.6 = 0.104.
        const double t = double(i) / (n - 1);
        c[std::size_t(i)] = t * t * (3 - 2 * t);
    }
    return c;
}

// A colour look-up table of 256 entries per channel, f(channel, i).
template <typename F>
cv::Mat ColourTable(F&& f)
{
    // A table with three channels makes cv::LUT look each channel up in its own column.
    // saturate_cast rounds to nearest, so a caller that wants truncation has to apply trunc itself
    // in f.
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            lut.at<cv::Vec3b>(i)[c] = cv::saturate_cast<uint8_t>(f(c, i));
    return lut;
}

// Auto levels of one 8-bit plane: the first and last of its 256 counts above sqrt(N) as
// the ends, stretched onto 0..255.
void LevelPlane(cv::Mat& plane)
{
    const int channels[] = {0}, sizes[] = {256};
    // The upper end of a calcHist range is exclusive, so 256 is needed for level 255 to be
    // counted.
    const float range[] = {0.0f, 256.0f};
    const float* ranges[] = {range};
    cv::Mat h;
    cv::calcHist(&plane, 1, channels, cv::noArray(), h, 1, sizes, ranges);
    // For a 512 x 512 plane the limit is 512, so a level needs at least 513 pixels to serve as an
    // end.
    const double t = std::sqrt(double(plane.total()));
    // These defaults stay when no level passes the limit, and the stretch then leaves the plane as
    // it is.
    int lo = 0, hi = 255;
    for (int k = 0; k <= 254; ++k)
        if (h.at<float>(k) > t) {
            lo = k;
            break;
        }
    for (int k = 255; k >= 1; --k)
        if (h.at<float>(k) > t) {
            hi = k;
            break;
        }
    // With a single level above the limit both searches stop on it and the slope would divide by
    // zero. The first search ends at 254, so hi is at most 255 after the step.
    if (lo == hi)
        ++hi;
    // With lo = 20 and hi = 220 the slope is 1.275, so 20 goes to 0 and 120 to 127.5 before
    // rounding. Values beyond the ends saturate at 0 or 255.
    const double a = 255.0 / (hi - lo);
    plane.convertTo(plane, -1, a, -lo * a);
}

cv::Mat LevelChannels(const cv::Mat& in)
{
    // split copies the channels, so the input stays untouched while LevelPlane overwrites each
    // plane. Each channel gets its own ends, which can shift the colours.
    std::vector<cv::Mat> planes;
    cv::split(in, planes);
    for (cv::Mat& p : planes)
        LevelPlane(p);
    cv::Mat out;
    cv::merge(planes, out);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    Images& im = Shared();
    // Static, so the peers' lambdas can use them without capturing them. The matrices are views of
    // the shared pixels, and no peer may write to them.
    static const cv::Mat rgb = im.RgbMat(), ct = im.CtMat(), ctMirror = im.CtMirrorMat();
    static const std::vector<double> curve8 = SCurve(256), curve16 = SCurve(4096);
    // Pixels in a frame, 262144; the equalizing rows divide their running counts by a share of it.
    const double n = double(kSide) * kSide;

    // ---- 24-bit ----
    Register("Invert 24-bit", true, [](auto& p) { return p.Invert(); }, "cv::bitwise_not", [] {
        cv::Mat o;
        cv::bitwise_not(rgb, o);
        return o;
    }, 0, 3);
    // Both sides must round alike here, as no difference is allowed. Adding 0.5 before trunc
    // rounds to nearest: with gamma 1.8, value 64 gives 118.31, then 118.81, and is stored as 118.
    Register("GammaCorrectionRGB 24-bit", true, [](auto& p) { return p.GammaCorrectionRGB(1.8, 2.2, 0.7); },
             "pow table + cv::LUT", [] {
                 const double g[3] = {1.8, 2.2, 0.7};
                 const cv::Mat lut = ColourTable(
                     [&](int c, int i) { return std::trunc(std::pow(i / 255.0, 1.0 / g[c]) * 255.0 + 0.5); });
                 cv::Mat o;
                 cv::LUT(rgb, lut, o);
                 return o;
             }, 0, 3);
    // No 0.5 is added here, unlike in the gamma row, so the table cuts down: entry 51 is 0.104 *
    // 255 = 26.52 and becomes 26.
    Register("CurvesRGB 24-bit", true, [](auto& p) { return p.CurvesRGB(curve8.data(), curve8.data(), curve8.data()); },
             "curve table + cv::LUT", [] {
                 const cv::Mat lut = ColourTable([](int, int i) { return std::trunc(curve8[std::size_t(i)] * 255.0); });
                 cv::Mat o;
                 cv::LUT(rgb, lut, o);
                 return o;
             }, 0, 3);
    // Stretches 40..200 onto 0..255 with slope 1.59375, so 120 lands on 127.5. Values below 40 and
    // above 200 saturate, and the one step allowed covers the rounding.
    Register("Threshold m1 24-bit", true, [](auto& p) { return p.Threshold(40, 200, 1); }, "convertTo", [] {
        cv::Mat o;
        rgb.convertTo(o, -1, 255.0 / 160.0, -40.0 * 255.0 / 160.0);
        return o;
    }, 1, 3);
    // The opposite direction to the row above: 0..255 is squeezed into 40..200, so 0 becomes 40,
    // 255 becomes 200 and 128 becomes 120.
    Register("Threshold m3 24-bit", true, [](auto& p) { return p.Threshold(40, 200, 3); }, "convertTo", [] {
        cv::Mat o;
        rgb.convertTo(o, -1, 160.0 / 255.0, 40.0);
        return o;
    }, 1, 3);
    Register("AutoLevels 24-bit", true, [](auto& p) { return p.AutoLevels(); }, "split + calcHist + convertTo x3",
             [] { return LevelChannels(rgb); }, 1, 3);
    Register("Equalize 24-bit", true, [n](auto& p) { return p.Equalize(); },
             "calcHist + cv::LUT, then auto levels", [n] {
                 // One histogram of every channel byte, its running counts over 3N / 256.
                 const cv::Mat bytes = rgb.reshape(1);
                 const int channels[] = {0}, sizes[] = {256};
                 const float range[] = {0.0f, 256.0f};
                 const float* ranges[] = {range};
                 cv::Mat h;
                 cv::calcHist(&bytes, 1, channels, cv::noArray(), h, 1, sizes, ranges);
                 cv::Mat lut(1, 256, CV_8UC1);
                 double running = 0;
                 for (int i = 0; i < 256; ++i) {
                     // One output step stands for 3072 bytes, so a running count of 30720 gives
                     // 10. The full count of 786432 gives 256, which saturate_cast brings back to
                     // 255. Counts of this size are exact in a float, so the narrowing does not
                     // alter them.
                     running += h.at<float>(i);
                     lut.at<uint8_t>(i) =
                         cv::saturate_cast<uint8_t>(std::trunc(double(float(running)) / (3.0 * n / 256.0) + 0.5));
                 }
                 cv::Mat e;
                 cv::LUT(rgb, lut, e);
                 // The levels are taken from the equalized picture, channel by channel, so this
                 // step has to come after the look-up.
                 return LevelChannels(e);
             }, 1, 3);
    Register("BrightnessContrast 24-bit", true, [](auto& p) { return p.BrightnessContrast(10, 40); },
             "minMaxLoc + convertTo x3", [] {
                 // Brightness 10 adds 25; contrast 40 draws the used range in by 40 / 200 of
                 // it at each end, then spreads it out by 40 / 100.
                 double bmin = 0, bmax = 0;
                 cv::minMaxLoc(rgb.reshape(1), &bmin, &bmax);
                 // For bytes 0..255 this gives lo = 25, hi = 255 (280 is cut off) and R = 230. R
                 // must not be 0, as the first slope below divides by it.
                 const double lo = std::min(255.0, bmin + 25), hi = std::min(255.0, bmax + 25), R = hi - lo;
                 const double d = 0.5 - R * 40.0 / 200.0;
                 // Continuing with R = 230: d is -45.5, so the range is drawn in to 70..209. Then
                 // e is 92.5 and the range is spread to -67..347, whose outer parts saturate.
                 const double nlo = std::trunc(lo - d), nhi = std::trunc(hi + d);
                 const double e = 40.0 / 100.0 * R + 0.5;
                 const double L2 = std::trunc(lo - e), H2 = std::trunc(hi + e);
                 cv::Mat o;
                 cv::add(rgb, cv::Scalar::all(25), o);
                 const double a1 = (nhi - nlo) / R, a2 = (H2 - L2) / (nhi - nlo);
                 // The result is rounded to bytes after each of the two maps. Merging them into
                 // one would lose the rounding in between, and two steps of difference are allowed
                 // for this row.
                 o.convertTo(o, -1, a1, nlo - lo * a1);
                 o.convertTo(o, -1, a2, L2 - nlo * a2);
                 return o;
             }, 2, 3);
    Register("HueSaturationValue 24-bit", true, [](auto& p) { return p.HueSaturationValue(40, 20, -10); },
             "cvtColor HSV round trip, float", [] {
                 cv::Mat f, hsv;
                 // From float input scaled to 0..1, OpenCV gives hue in degrees and saturation and
                 // value in 0..1, which the numbers below rely on.
                 rgb.convertTo(f, CV_32F, 1.0 / 255.0);
                 cv::cvtColor(f, hsv, cv::COLOR_RGB2HSV);
                 std::vector<cv::Mat> c;
                 cv::split(hsv, c);
                 cv::add(c[0], cv::Scalar(40.0), c[0]);
                 // The mask limits the subtraction to hues that went past the circle; the others
                 // keep their value because source and destination are the same. A hue of 340
                 // becomes 380 and then 20.
                 cv::subtract(c[0], cv::Scalar(360.0), c[0], c[0] >= 360.0);
                 // A saturation change of 20 is a factor of 1.2, capped at 1, and a value change
                 // of -10 is a factor of 0.9, which needs no cap.
                 c[1] = cv::min(c[1] * 1.2, 1.0);
                 c[2] = c[2] * 0.9;
                 cv::merge(c, hsv);
                 cv::cvtColor(hsv, f, cv::COLOR_HSV2RGB);
                 cv::Mat o;
                 // convertTo rounds to nearest, and taking off 0.5 first makes that act as
                 // truncation: 100.7 becomes 100.2 and is stored as 100.
                 f.convertTo(o, CV_8U, 255.0, -0.5);
                 return o;
             }, 1, 3);

    // ---- 16-bit (0..4095) ----
    Register("Invert 16-bit", false, [](auto& p) { return p.Invert(); }, "convertTo", [] {
        cv::Mat o;
        // The phantom stays within 0..4095, so 4095 - v is never negative and nothing saturates;
        // 1000 becomes 3095.
        ct.convertTo(o, CV_16U, -1.0, 4095.0);
        return o;
    }, 0, 3);
    // OpenCV has no 16-bit look-up: the curves are tables of the 4096 values applied in a
    // plain loop, as one would apply them best.
    Register("GammaCorrection 16-bit", false, [](auto& p) { return p.GammaCorrection(1.8); }, "pow table + loop", [] {
        // Truncated without the 0.5 of the 24-bit gamma row: value 1000 gives 1871.17 and is
        // stored as 1871.
        std::vector<uint16_t> t(4096);
        for (int c = 0; c < 4096; ++c)
            t[std::size_t(c)] = uint16_t(std::trunc(std::pow(c / 4095.0, 1.0 / 1.8) * 4095.0));
        return Through16(t);
    }, 0, 3);
    Register("Curves 16-bit", false, [](auto& p) { return p.Curves(curve16.data()); }, "curve table + loop", [] {
        std::vector<uint16_t> t(4096);
        for (int c = 0; c < 4096; ++c)
            t[std::size_t(c)] = uint16_t(std::trunc(4095.0 * curve16[std::size_t(c)]));
        return Through16(t);
    }, 0, 3);
    Register("Threshold m1 16-bit", false, [](auto& p) { return p.Threshold(500, 3000, 1); }, "convertTo + cv::min",
             [] {
                 cv::Mat o;
                 // The slope is 1.638, so 500 goes to 0 and 3000 to 4095, while 4095 would go to
                 // about 5889. convertTo saturates only at 65535, so the min below is what holds
                 // the top at 4095.
                 ct.convertTo(o, CV_16U, 4095.0 / 2500.0, -500.0 * 4095.0 / 2500.0);
                 return cv::Mat(cv::min(o, 4095));
             }, 1, 3);
    Register("AutoLevels 16-bit", false, [](auto& p) { return p.AutoLevels(); }, "minMaxLoc + convertTo", [] {
        double lo = 0, hi = 0;
        cv::minMaxLoc(ct, &lo, &hi);
        cv::Mat o;
        // The ends are the plain extremes here, not levels with enough pixels as in LevelPlane.
        // The lower bound of 1 avoids dividing by zero on a flat image.
        const double a = 4095.0 / std::max(hi - lo, 1.0);
        ct.convertTo(o, CV_16U, a, -lo * a);
        return o;
    }, 1, 3);
    Register("Equalize 16-bit", false, [n](auto& p) { return p.Equalize(); },
             "calcHist 4096 + running counts + table", [n] {
                 const int channels[] = {0}, sizes[] = {4096};
                 const float range[] = {0.0f, 4096.0f};
                 const float* ranges[] = {range};
                 cv::Mat h;
                 cv::calcHist(&ct, 1, channels, cv::noArray(), h, 1, sizes, ranges);
                 // Running counts over N / 4096, then the used ones stretched onto 0..4095.
                 std::vector<double> first(4096);
                 // The extremes start out reversed, so the first level that holds pixels sets
                 // both.
                 double running = 0, lo = 1e300, hi = -1e300;
                 for (int k = 0; k < 4096; ++k) {
                     running += h.at<float>(k);
                     // One step stands for 64 pixels: if 96000 pixels are at or below a level, it
                     // gets 1500.
                     first[std::size_t(k)] = std::trunc(double(float(running)) / (n / 4096.0) + 0.5);
                     if (h.at<float>(k) > 0) {
                         lo = std::min(lo, first[std::size_t(k)]);
                         hi = std::max(hi, first[std::size_t(k)]);
                     }
                 }
                 // The top used step is 4096 for the full phantom, as 262144 / 64, so neither this
                 // bound nor the reset of lo changes anything for it.
                 hi = std::max(hi, 255.0);
                 if (hi == 255.0)
                     lo = 0;
                 std::vector<uint16_t> table(4096);
                 // With lo = 1500 and hi = 4096, a step of 2798 lies exactly half way and becomes
                 // 2048. Unused levels below the first used one give a negative result, which
                 // saturates to 0.
                 for (int k = 0; k < 4096; ++k)
                     table[std::size_t(k)] = cv::saturate_cast<uint16_t>(
                         std::trunc((first[std::size_t(k)] - lo) / (hi - lo) * 4095.0 + 0.5));
                 return Through16(table);
             }, 1, 3);
    Register("Subtract 16-bit", false, [](auto& p) { return p.Subtract(&Shared().ctMirrorImage, 3, 2, false); },
             "subtract + minMaxLoc + convertTo", [] {
                 // Pixel (x, y) less the mirror's (x - 3, y - 2), scaled so that the largest
                 // difference reaches 1638.4 from 2048; pixels without a partner are 2048.
                 const cv::Rect mine(3, 2, kSide - 3, kSide - 2), partner(0, 0, kSide - 3, kSide - 2);
                 cv::Mat d;
                 // The signed 32-bit output keeps negative differences, which a 16-bit unsigned
                 // one would cut to 0.
                 cv::subtract(ct(mine), ctMirror(partner), d, cv::noArray(), CV_32S);
                 double lo = 0, hi = 0;
                 cv::minMaxLoc(d, &lo, &hi);
                 // The larger of the two extremes by size sets the scale, so 2048 stays the zero
                 // point for both signs. The bound of 1 covers two equal images.
                 const double e = std::max(std::max(-lo, hi), 1.0);
                 cv::Mat o(ct.size(), CV_16U, cv::Scalar(2048));
                 // A view into o. It already has the size and type convertTo wants, so the result
                 // is written in place and the rim keeps its 2048.
                 cv::Mat inner = o(mine);
                 // With e = 2000 a difference of -1000 gives 1228.8, and the 0.5 taken off makes
                 // the rounding store 1228, as truncation would.
                 d.convertTo(inner, CV_16U, 1638.4 / e, 2048.0 - 0.5);
                 return o;
             }, 1, 3);

    // A wrapper against its service applied to one block copy; the copy lives until the
    // next call, as ours does until the caller drops it.
    static std::unique_ptr<MCImage> copy;
    Register("FlipHorizontal wrapper 16-bit", false, [](auto& p) { return p.FlipHorizontal(); },
             "block copy + service", [] {
                 copy = std::make_unique<MCImage>(Shared().ctImage.CopyBlock());
                 copy->FlipHorizontal();
                 // The matrix only points at the pixels of copy, so it becomes invalid as soon as
                 // either wrapper's peer runs again.
                 return cv::Mat(kSide, kSide, CV_16UC1, copy->GetPixels());
             }, 0, 1.1);
    Register("Rotate90 wrapper 24-bit", true, [](auto& p) { return p.Rotate90(1); }, "block copy + service", [] {
        copy = std::make_unique<MCImage>(Shared().rgbImage.CopyBlock());
        copy->Rotate90(1);
        // Height and width are read after the turn, so the shape is that of the rotated image.
        return cv::Mat(int(copy->GetHeight()), int(copy->GetWidth()), CV_8UC3, copy->GetPixels());
    }, 0, 1.1);

    // Before any time counts: every row's two outputs.
    bool same = true;
    // SameOutput stands first in the &&, so it runs for every row and one start lists all
    // mismatches.
    for (const Row& r : g_rows)
        same = SameOutput(r) && same;
    if (!same)
        return 1;
    std::printf("Every row's output equals its peer's (within the rounding steps listed)\n");

    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-30s %10s %10s %8s %6s  %s\n", "operation", "ours ms", "peer ms", "ratio", "goal", "peer");
    for (const Row& r : g_rows) {
        const auto o = reporter.ms.find(r.name + " _Ours"), c = reporter.ms.find(r.name + " _Peer");
        // A row lacks a time when, for example, a benchmark filter on the command line left one of
        // its halves out; it is then not printed.
        if (o == reporter.ms.end() || c == reporter.ms.end())
            continue;
        // A missed goal is only printed. The exit code stays 0, so a script has to read the table
        // to notice it.
        const double ratio = o->second / c->second;
        std::printf("%-30s %10.3f %10.3f %8.2f %5.1fx  %s %s\n", r.name.c_str(), o->second, c->second, ratio, r.goal,
                    r.peer.c_str(), ratio <= r.goal ? "met" : "NOT MET");
    }
    return 0;
}
