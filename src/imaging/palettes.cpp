// The built-in display palettes (computed from their rules at compile time) and
// the custom palette list.
#include "imaging/palettes.h"

#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <shared_mutex>

namespace {

struct Point {
    int k, v;
};

constexpr int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Piecewise linear through control points; the increment is truncated toward zero.
template <std::size_t N>
constexpr int Through(const Point (&pts)[N], int k)
{
    // Each segment is half open, so k at the last point falls through to the return below. The
    // points must rise in k and start at 0, since an index before the first one would also get the
    // last value. On kFlowR, k = 64 gives 32 + (0 - 32) * 64 / 127 = 32 - 16 = 16.
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const Point a = pts[i], b = pts[i + 1];
        if (k >= a.k && k < b.k)
            return a.v + (b.v - a.v) * (k - a.k) / (b.k - a.k);
    }
    return pts[N - 1].v;
}

// Writes entry k as red, green, blue, 0. The casts keep only the low byte, so each palette rule
// has to stay within 0..255 itself.
constexpr void Set(MCPalette& p, int k, int r, int g, int b)
{
    p[std::size_t(4 * k)] = uint8_t(r);
    p[std::size_t(4 * k + 1)] = uint8_t(g);
    p[std::size_t(4 * k + 2)] = uint8_t(b);
    p[std::size_t(4 * k + 3)] = 0;
}

constexpr MCPalette Grayscale()
{
    MCPalette p{};
    for (int k = 0; k < 256; ++k)
        Set(p, k, k, k, k);
    return p;
}

// Three ramps of slope 3 laid end to end: red is full at 85, green rises from there to 170 and
// blue from 170 to 255. Index 100 gives (255, 45, 0).
constexpr MCPalette Blackbody()
{
    MCPalette p{};
    for (int k = 0; k < 256; ++k)
        Set(p, k, std::min(255, 3 * k), Clamp255(3 * (k - 85)), Clamp255(3 * (k - 170)));
    return p;
}

constexpr Point kCardiacR[] = {{0, 72},    {16, 45},   {31, 0},    {65, 1},   {79, 15},
                               {95, 19},   {111, 31},  {159, 223}, {175, 225}, {223, 255},
                               {240, 169}, {241, 162}, {255, 71}};
constexpr Point kCardiacG[] = {{0, 192},  {15, 223},  {31, 233},  {47, 127},
                               {79, 15},  {95, 0},    {160, 1},   {175, 31},
                               {223, 239}, {240, 221}, {255, 191}};
constexpr Point kCardiacB[] = {{0, 0},     {31, 255},  {80, 254}, {81, 252},
                               {112, 205}, {113, 202}, {144, 124}, {175, 0},
                               {225, 1},   {226, 2},   {239, 11},  {255, 0}};
constexpr Point kFlowR[] = {{0, 32}, {127, 0}, {191, 255}, {255, 255}};
constexpr Point kFlowG[] = {{0, 200}, {60, 20}, {127, 0}, {191, 2}, {255, 255}};
constexpr Point kFlowB[] = {{0, 255}, {63, 255}, {127, 0}, {223, 0}, {255, 255}};
constexpr Point kNihR[] = {{0, 0},     {15, 85},   {31, 0},    {127, 0},
                           {159, 255}, {217, 255}, {251, 179}, {255, 171}};
constexpr Point kNihG[] = {{0, 0}, {63, 0}, {111, 255}, {159, 255}, {217, 0}, {255, 0}};
constexpr Point kNihB[] = {{0, 0},    {15, 170},  {31, 85},  {63, 255}, {79, 255}, {95, 170},
                           {111, 170}, {127, 0},  {143, 85}, {159, 0},  {255, 0}};

template <std::size_t A, std::size_t B, std::size_t C>
constexpr MCPalette ThroughPoints(const Point (&r)[A], const Point (&g)[B], const Point (&b)[C])
{
    MCPalette p{};
    for (int k = 0; k < 256; ++k)
        Set(p, k, Through(r, k), Through(g, k), Through(b, k));
    return p;
}

// Four ramps of 51 entries (blue, green, yellow, red) and a grey one of 52, all in steps of 5 from
// 0. The first four end at 250; only the grey one reaches 255.
constexpr MCPalette Fiveramp()
{
    MCPalette p{};
    for (int k = 0; k < 256; ++k) {
        if (k <= 50)
            Set(p, k, 0, 0, 5 * k);
        else if (k <= 101)
            Set(p, k, 0, 5 * (k - 51), 0);
        else if (k <= 152)
            Set(p, k, 5 * (k - 102), 5 * (k - 102), 0);
        else if (k <= 203)
            Set(p, k, 5 * (k - 153), 0, 0);
        else
            Set(p, k, 5 * (k - 204), 5 * (k - 204), 5 * (k - 204));
    }
    return p;
}

constexpr MCPalette Fusion16()
{
    constexpr int ends[16][3] = {{0, 31, 31},    {0, 63, 63},    {0, 95, 95},    {0, 127, 127},
                                 {31, 95, 159},  {63, 63, 191},  {95, 31, 223},  {127, 0, 255},
                                 {159, 191, 31}, {191, 63, 128}, {223, 95, 63},  {255, 127, 3},
                                 {255, 159, 63}, {255, 191, 127}, {255, 223, 191}, {255, 255, 255}};
    MCPalette p{};
    for (int k = 0; k < 256; ++k) {
        // b is the band of 16 entries and m the step within it, so every band climbs from black to
        // its row of ends. Index 55 is band 3, step 7, and its green is 127 * 7 / 15 = 59.
        const int b = k / 16, m = k % 16;
        Set(p, k, ends[b][0] * m / 15, ends[b][1] * m / 15, ends[b][2] * m / 15);
    }
    return p;
}

constexpr MCPalette GEColor()
{
    MCPalette p{};
    for (int k = 0; k < 256; ++k) {
        const int r = Clamp255(2 * k - 127);
        // Green climbs to 127 at index 63, falls back to 0 at 127 and climbs again to 255. The
        // rule 2 * k would give 126 at 63, so the peak is set by itself; blue's peak of 255 at 127
        // is set in the same way.
        const int g = k <= 62 ? 2 * k : k == 63 ? 127 : k <= 127 ? 254 - 2 * k : 2 * k - 255;
        const int b = k <= 126 ? 2 * k : k == 127 ? 255 : k <= 191 ? 764 - 4 * k : 4 * k - 765;
        Set(p, k, r, g, b);
    }
    return p;
}

constexpr MCPalette Grayrain()
{
    constexpr int marks[15][4] = {{16, 175, 0, 255},  {32, 95, 0, 255},    {48, 15, 0, 255},
                                  {64, 0, 64, 255},   {80, 0, 143, 255},   {96, 0, 223, 255},
                                  {112, 0, 255, 207}, {128, 0, 255, 128},  {144, 0, 255, 47},
                                  {160, 31, 255, 0},  {176, 111, 255, 0},  {192, 192, 255, 0},
                                  {208, 255, 239, 0}, {224, 255, 159, 0},  {240, 255, 79, 0}};
    MCPalette p = Grayscale();
    for (const auto& m : marks)
        Set(p, m[0], m[1], m[2], m[3]);
    return p;
}

constexpr MCPalette Hotiron()
{
    MCPalette p{};
    for (int k = 0; k < 256; ++k) {
        const int r = std::min(255, 255 * k / 128);
        // The divisors are the lengths of the ramps, so red reaches 255 at index 128 and green and
        // blue both reach it at 255. Multiplying before dividing keeps the integer steps.
        const int g = k <= 128 ? 0 : 255 * (k - 128) / 127;
        const int b = k <= 191 ? 0 : 255 * (k - 191) / 64;
        Set(p, k, r, g, b);
    }
    return p;
}

constexpr MCPalette Spectrum()
{
    MCPalette p{};
    for (int k = 0; k < 256; ++k) {
        // One component moves at a time, by 5 per entry: red falls, green rises, blue falls, red
        // rises, green falls. The colours run from magenta through blue, cyan, green and yellow to
        // red.
        const int r = k <= 51 ? 255 - 5 * k : k <= 153 ? 0 : k <= 204 ? 5 * (k - 153) : 255;
        const int g = k <= 51 ? 0 : k <= 102 ? 5 * (k - 51) : k <= 204 ? 255 : 255 - 5 * (k - 204);
        const int b = k <= 102 ? 255 : k <= 153 ? 255 - 5 * (k - 102) : 0;
        Set(p, k, r, g, b);
    }
    return p;
}

constexpr MCPalette Slope()
{
    MCPalette p{};
    for (int k = 0; k < 256; ++k) {
        const int r = k <= 127 ? 0 : k <= 158 ? 8 * (k - 127) : 255;
        int g;
        if (k <= 31)
            g = 0;
        else if (k <= 62)
            g = 8 * (k - 31);
        else if (k <= 159)
            g = 255;
        else if (k <= 191)
            g = k == 186 ? 146 : 252 - 4 * (k - 160);
        else
            g = 126 - 2 * (k - 192);
        int b;
        if (k <= 30)
            b = 8 * (k + 1);
        else if (k <= 63)
            b = 255;
        else if (k <= 127)
            b = k == 90 ? 146 : 252 - 4 * (k - 64);
        else
            b = 0;
        Set(p, k, r, g, b);
    }
    return p;
}

// Guards g_CustomPalettes and g_CustomPaletteCount as a pair: held shared by the functions that
// read them, exclusively while the array is grown or freed.
std::shared_mutex g_customLock;

}  // namespace

// The order here must match g_BuiltinPaletteNames; the position is the index GetDisplayPalette
// takes.
constexpr std::array<MCPalette, kBuiltinPaletteCount> kBuiltin = {
    Grayscale(),
    Blackbody(),
    ThroughPoints(kCardiacR, kCardiacG, kCardiacB),
    Fiveramp(),
    ThroughPoints(kFlowR, kFlowG, kFlowB),
    Fusion16(),
    GEColor(),
    Grayrain(),
    Hotiron(),
    ThroughPoints(kNihR, kNihG, kNihB),
    Spectrum(),
    Slope(),
};

const std::array<MCPalette, kBuiltinPaletteCount> g_BuiltinPalettes = kBuiltin;

const char* const g_BuiltinPaletteNames[kBuiltinPaletteCount] = {
    "Grayscale", "Blackbody", "Cardiac", "Fiveramp", "Flow",     "Fusion16",
    "GE_color",  "Grayrain",  "Hotiron", "NIH",      "Spectrum", "Slope"};

MCCustomPalette* g_CustomPalettes = nullptr;
int32_t g_CustomPaletteCount = 0;

bool AddCustomPalette(const MCCustomPalette& palette)
{
    std::unique_lock<std::shared_mutex> guard(g_customLock);
    if (g_CustomPaletteCount == INT32_MAX)
        return false;
    const std::size_t n = std::size_t(g_CustomPaletteCount) + 1;
    // The result goes to a separate pointer first, so a failed call leaves g_CustomPalettes and
    // the count as they were. On success the array may have moved, which is why pointer and count
    // change under one exclusive lock.
    auto* grown = static_cast<MCCustomPalette*>(VLRealloc(g_CustomPalettes, n * sizeof(MCCustomPalette)));
    if (!grown)
        return false;
    std::memcpy(&grown[n - 1], &palette, sizeof(MCCustomPalette));
    // The name may arrive without a terminator; code that reads it as a string relies on this
    // byte.
    grown[n - 1].name[255] = 0;
    g_CustomPalettes = grown;
    g_CustomPaletteCount = int32_t(n);
    return true;
}

void ClearCustomPalettes()
{
    std::unique_lock<std::shared_mutex> guard(g_customLock);
    VLFree(g_CustomPalettes);
    g_CustomPalettes = nullptr;
    g_CustomPaletteCount = 0;
}

int32_t GetCustomPaletteCount()
{
    std::shared_lock<std::shared_mutex> guard(g_customLock);
    return g_CustomPaletteCount;
}

bool GetCustomPalette(int32_t n, MCCustomPalette& out)
{
    std::shared_lock<std::shared_mutex> guard(g_customLock);
    if (n < 0 || n >= g_CustomPaletteCount || !g_CustomPalettes)
        return false;
    std::memcpy(&out, &g_CustomPalettes[n], sizeof(MCCustomPalette));
    return true;
}

// rgb0 must have room for 1024 bytes, which are all written on every path. A negative index ends
// in the grey fallback too.
void GetDisplayPalette(int32_t index, uint8_t* rgb0)
{
    if (index >= 0 && index < kBuiltinPaletteCount) {
        std::memcpy(rgb0, g_BuiltinPalettes[std::size_t(index)].data(), 1024);
        return;
    }
    if (index >= kBuiltinPaletteCount) {
        std::shared_lock<std::shared_mutex> guard(g_customLock);
        // Custom records follow the built-in ones: index 14 is record 2. The lock stays held for
        // the copy, so ClearCustomPalettes cannot free the record halfway.
        const int64_t n = int64_t(index) - kBuiltinPaletteCount;
        if (n < g_CustomPaletteCount && g_CustomPalettes) {
            const MCCustomPalette& c = g_CustomPalettes[n];
            for (int k = 0; k < 256; ++k) {
                // The cast keeps the low byte and does not clamp: 300 becomes 44 and -1 becomes
                // 255.
                rgb0[4 * k] = uint8_t(c.red[k]);
                rgb0[4 * k + 1] = uint8_t(c.green[k]);
                rgb0[4 * k + 2] = uint8_t(c.blue[k]);
                rgb0[4 * k + 3] = 0;
            }
            return;
        }
    }
    // No such palette: grey.
    std::memcpy(rgb0, g_BuiltinPalettes[0].data(), 1024);
}
