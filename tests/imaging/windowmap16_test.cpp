// The vector paths of the 16-bit grey display bitmap against its scalar table,
// byte for byte over every stored word.
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "imaging/windowmap16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct PathGuard {
    ~PathGuard() { ResetSimdPath(); }
};

// Every 16-bit word once, then a few again, over rows of 4099 (not a multiple of
// any lane count, so each row ends in a partial block).
MCImage AllWords(bool isSigned)
{
    constexpr uint32_t kWidth = 4099, kHeight = 16;
    std::vector<uint16_t> px(std::size_t(kWidth) * kHeight);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = uint16_t(i * 40503u);   // odd factor: a permutation of the words
    return MCImage(px.data(), kWidth, kHeight, 16, isSigned, 0, 0);
}

struct Window {
    int32_t centre, width, minimum, maximum;
};

// A window given in rescaled units, as the document hands it to the image in
// stored units (centre and width divided by the slope, the width's magnitude).
Window Rescaled(double centre, double width, double slope, double intercept, int32_t mn, int32_t mx)
{
    return {int32_t(std::trunc((centre - intercept) / slope + 0.5)),
            int32_t(std::trunc(std::fabs(width / slope) + 0.5)), mn, mx};
}

std::vector<unsigned char> Bitmap(MCImage& img, const Window& w, bool invert, SimdPath path)
{
    ForceSimdPath(path);
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::WindowCenter, w.centre);
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::WindowWidth, w.width);
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::Minimum, w.minimum);
    SetBlockField<int32_t>(img.GetBlock(), MCBlockOffset::Maximum, w.maximum);
    MCBitmap bmp(&img, invert);
    if (!bmp.GetDib())
        return {};
    return std::vector<unsigned char>(bmp.GetDib(), bmp.GetDib() + bmp.GetSize());
}

// Each available vector path gives the scalar bitmap of every window, both signs
// and both polarities.
void ExpectPathsAgree(const std::vector<Window>& windows)
{
    PathGuard guard;
    std::vector<SimdPath> paths;
    for (SimdPath p : {SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
        if (SimdPathAvailable(p))
            paths.push_back(p);
        else
            std::cout << "path " << int(p) << " not on this CPU: it is not checked\n";
    }
    ASSERT_TRUE(SimdPathAvailable(SimdPath::Sse2));
    for (bool isSigned : {false, true}) {
        MCImage img = AllWords(isSigned);
        for (const Window& w : windows) {
            for (bool invert : {false, true}) {
                const std::vector<unsigned char> want = Bitmap(img, w, invert, SimdPath::Scalar);
                ASSERT_FALSE(want.empty());
                for (SimdPath p : paths) {
                    ASSERT_EQ(Bitmap(img, w, invert, p), want)
                        << "path " << int(p) << (isSigned ? " signed" : " unsigned") << " centre "
                        << w.centre << " width " << w.width << " range " << w.minimum << ".."
                        << w.maximum << (invert ? " inverted" : "");
                }
            }
        }
    }
}

}  // namespace

TEST(DisplayWindowLanes, MatchTheScalarTableOnEdgeWindows)
{
    ExpectPathsAgree({
        {1040, 400, 0, 4095},          // CT soft tissue
        {1000, 100, 960, 4095},        // values cut the window's low side
        {1000, 100, 0, 1020},          // and its high side
        {40, 80, -1024, 3071},         // range below and above the window
        {500, 1, 0, 1000},             // width 1: a step
        {500, 2, 0, 1000},
        {500, 0, 0, 1000},             // width 0 and negative widths
        {500, -7, 0, 1000},
        {255, 510, 0, 65535},          // high - low 509 and 1019
        {0, 1020, -32768, 32767},
        {300, 100, 600, 92},           // maximum below minimum: high - low 510, even,
        {300, 100, 20000, 0},          // and 20001: every other value an exact tie
        {30000, 21846, 0, 65535},      // widest odd window checked unbiased, and the next
        {30000, 21848, 0, 65535},
        {30000, 21847, 0, 65535},      // and an even one between them
        {20000, 32767, 0, 65535},      // widest window of the lanes, and just past it
        {20000, 32769, 0, 65535},
        {32768, 65536, 0, 65535},      // full range: the table keeps it
        {100000, 10, 0, 65535},        // centre above the words a block can hold
        {-100000, 10, -32768, 32767},  // centre below them
        {1000, 100, 2000, 3000},       // window below the value range
        {5000, 100, 2000, 3000},       // window above it
        {40, 80, 500, 100},            // maximum below minimum
        {-5, 300, -200, -10},          // range of negative values only
        {70000, 20000, 0, 65535},      // window reaching past the top word
        {-32000, 4000, -32768, 32767}, // window reaching below the bottom word
        Rescaled(40, 400, 1, -1024, 0, 4095),      // CT stored with an intercept
        Rescaled(300, 1500, 0.5, -1024, 0, 8191),  // slopes below and above 1
        Rescaled(1200, 2400, 2.5, 0, 0, 4095),
        Rescaled(-500, 1000, -1, 0, -4096, 4095),  // negative slopes
        Rescaled(700, 90, -0.25, 100, -32768, 32767),
    });
}

TEST(DisplayWindowLanes, MatchTheScalarTableOnRandomWindows)
{
    // Fixed seed: a failure repeats. Widths of every size class the lanes handle.
    std::mt19937 rng(20240623);
    std::vector<Window> windows;
    for (int i = 0; i < 60; ++i) {
        const int32_t bits = int32_t(rng() % 17);
        const int32_t width = int32_t(rng() % (1u << bits)) + 1;
        const int32_t centre = int32_t(rng() % 80000) - 40000;
        const int32_t mn = int32_t(rng() % 70000) - 35000;
        // Now and then a maximum below the minimum, which makes the range the window.
        windows.push_back({centre, width, mn, mn + int32_t(rng() % 70000) - 5000});
    }
    ExpectPathsAgree(windows);
}
