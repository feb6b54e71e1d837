// One 512 x 512 16-bit CT frame to the screen: its display bitmap built anew
// (window, palette, an overlay plane drawn in) and painted into a tile with the
// corner texts, as cine playback of a large series does for every frame.
// Goal: at least 200 frames per second.
#include "besidepeer.h"
#include "dicom/dicomfile.h"
#include "frame/editableframe.h"
#include "frame/frameoptions.h"
#include "frame/render.h"
#include "imaging/mcimage.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The synthetic header and slice made here feed two benchmarks: one takes a frame from a window
// change to a painted tile, with and without texts, and the other times the bitmap conversion
// alone. main turns the median times of the first into frames per second and judges them against
// the goal. Header, overlay, slice and tile share this one side length, so the frame is painted at
// its own size.
constexpr uint32_t kSize = 512;

void PutText(CDicomHeader& h, uint16_t g, uint16_t e, const char* text)
{
    CDicomTag t(g, e, text);
    h.InsertTagRaw(&t);
}

void PutUS(CDicomHeader& h, uint16_t g, uint16_t e, uint16_t v)
{
    // The value goes in as two raw bytes, so the VR is set explicitly before the tag is inserted.
    CDicomTag t(g, e, 2, &v);
    t.SetVR("US");
    h.InsertTagRaw(&t);
}

// A CT header with the default detail lines filled and one graphic overlay
// plane (a frame border and a cross) of the image's size.
void MakeHeader(CDicomFile& h)
{
    PutText(h, 0x0008, 0x0020, "20240229");
    PutText(h, 0x0008, 0x0060, "CT");
    PutText(h, 0x0008, 0x0070, "Maker");
    PutText(h, 0x0008, 0x0080, "General Hospital");
    PutText(h, 0x0008, 0x0090, "Dr^Who");
    PutText(h, 0x0008, 0x1090, "Scanner 9000");
    PutText(h, 0x0010, 0x0010, "Doe^Jane");
    PutText(h, 0x0010, 0x0030, "19700131");
    PutText(h, 0x0010, 0x0040, "F");
    PutText(h, 0x0018, 0x0050, "1.25");
    PutText(h, 0x0018, 0x0060, "120");
    PutText(h, 0x0018, 0x1100, "350");
    PutText(h, 0x0018, 0x1120, "0");
    PutText(h, 0x0018, 0x1150, "800");
    PutText(h, 0x0018, 0x1151, "250");
    PutText(h, 0x0020, 0x0010, "S77");
    PutText(h, 0x0020, 0x0013, "12");
    // DICOM separates multiple values with a backslash, doubled here for C++.
    PutText(h, 0x0020, 0x0037, "1\\0\\0\\0\\1\\0");
    PutUS(h, 0x0028, 0x0010, kSize);
    PutUS(h, 0x0028, 0x0011, kSize);
    // The trailing space pads the value to the even length DICOM requires.
    PutText(h, 0x6000, 0x0040, "G ");
    PutUS(h, 0x6000, 0x0010, kSize);
    PutUS(h, 0x6000, 0x0011, kSize);
    // One bit per pixel without row padding: 512 x 512 / 8 = 32768 bytes.
    std::vector<uint8_t> bits(kSize * kSize / 8, 0);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            if (x == y || x + y == kSize - 1 || x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2) {
                // Bits fill each byte from the lowest up. For x = 10, y = 1, m = 522, which is bit
                // 2 of byte 65.
                const uint64_t m = uint64_t(y) * kSize + x;
                bits[m >> 3] = uint8_t(bits[m >> 3] | (1u << (m & 7)));
            }
    CDicomTag data(0x6000, 0x3000, uint32_t(bits.size()), bits.data());
    data.SetVR("OW");
    h.InsertTagRaw(&data);
    // Called last, when the tag list passed to it is complete.
    h.ReadPixelModule(h.GetTagList());
}

// Returns a new image: a core of 300 within radius 60, 40 out to radius 220 and -1000 beyond, with
// noise of standard deviation 20 from a fixed seed. A caller that keeps the pointer to itself has
// to delete it.
MCImage* MakeSlice()
{
    std::vector<int16_t> px(kSize * kSize);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 20.0);
    const double c = kSize / 2.0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const double r = std::hypot(x - c, y - c);
            const double v = r < 220 ? (r < 60 ? 300 : 40) : -1000;
            // Noise can carry the background below the range: -1000 - 40 = -1040 becomes -1024.
            px[size_t(y) * kSize + x] = int16_t(std::clamp(v + noise(rng), -1024.0, 3071.0));
        }
    auto* image = new MCImage(px.data(), kSize, kSize, 16, true, 40, 400);
    UpdateImageBlockRange(image->GetBlock());
    SetBlockField<int32_t>(image->GetBlock(), MCBlockOffset::WindowCenter, 40);
    SetBlockField<int32_t>(image->GetBlock(), MCBlockOffset::WindowWidth, 400);
    return image;
}

void BM_FrameToScreen(benchmark::State& state)
{
    const bool withTexts = state.range(0) != 0;
    // Declared before the frame that is given its address, so it is destroyed after it.
    CDicomFile header;
    MakeHeader(header);
    MCEditableFrame frame(&header, MakeSlice(), 0, false);
    QImage tile(kSize, kSize, QImage::Format_RGB32);
    int32_t centre = 40;
    for (auto _ : state) {
        // A new window each frame, so the bitmap is really rebuilt.
        centre = centre == 40 ? 41 : 40;
        // The centre alternates between 41 and 40, starting with 41, so no two passes in a row
        // share a window.
        frame.SetWindowLevel(centre, 400);
        QImage* bitmap = frame.GetDisplayBitmap();
        QPainter painter(&tile);
        DrawImageWithOverlay(&painter, 0, &header, centre, 400, 0, 0, kSize, kSize, 0, 0, kSize, kSize, bitmap,
                             withTexts, 1.0);
        // Ending the painter inside the pass keeps its finishing work in the measured time and
        // frees the tile for the next painter.
        painter.end();
        benchmark::DoNotOptimize(tile.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameToScreen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_MakeDisplayBitmap16(benchmark::State& state)
{
    MCImage* image = MakeSlice();
    for (auto _ : state) {
        // The bitmap is released at the end of each pass, so freeing it is part of the time.
        QImage bitmap = MakeDisplayBitmap(nullptr, image, false, false, 0);
        benchmark::DoNotOptimize(bitmap.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    delete image;
}
BENCHMARK(BM_MakeDisplayBitmap16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt needs a QGuiApplication before fonts can be used, and the corner texts are drawn with
    // them.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianCollector reporter;   // medians of the repetitions of each
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& name : reporter.Names()) {
        // The goal is for the whole path to the screen, so the bitmap-only benchmark gets no
        // verdict.
        if (name.find("BM_FrameToScreen") == std::string::npos) continue;
        // A median of 4 ms gives 250 frames per second, and the goal of 200 allows 5 ms. The
        // verdict uses the unrounded figure, so 199.6 prints as 200 with NOT MET.
        const double fps = 1000.0 / reporter.Median(name);
        std::printf("%s: %.0f frames per second (goal >= 200) %s\n", name.c_str(), fps, fps >= 200 ? "met" : "NOT MET");
    }
    return 0;
}
