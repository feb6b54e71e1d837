#pragma once
// The 16-bit grey display window in vector registers: stored words to 8-bit
// indexes, round(255 (v - low) / (high - low)) clamped, an exact half toward the
// middle grey (the same as trunc(double(float(v - low) / float(high - low)) * 255 + 0.5)):
// byte for byte the display rule of voiwindow.h for an even width w at low = c - w/2,
// high = low + w - 1.
//
// Why integer arithmetic is exact here: with d = v - low in [0, W], W = high - low,
// the float quotient is within 2^-24 of d / W, so 255 q + 1/2 stays on the same
// side of every integer as the exact (510 d + W) / 2W, which is at least 1/2W away
// from any integer it does not equal, as long as W < 32896. At an exact tie,
// d / W = (2k - 1) / 510, whose binary expansion repeats the byte 2k - 1 (below
// 1/2) or 2k - 256 (above): float rounding goes up for k <= 128 and down for
// k >= 129, so the byte is k, resp. k - 1. Hence
//     byte = floor((510 d + W - [2d > W]) / 2W),
// computed per lane with a 16-bit reciprocal estimate and one remainder check.
#include <cstdint>

// Which code makes 16-bit grey display bitmaps; Scalar is the table of the rule.
enum class SimdPath { Scalar, Sse2, Avx2, Avx512 };

// The best path this CPU runs, unless a test forced one.
SimdPath ActiveSimdPath();
// Whether this build and CPU can run the path.
bool SimdPathAvailable(SimdPath path);
// Test switch: runs the given path from now on (one the CPU lacks falls back to
// Scalar); Reset returns to the automatic choice.
void ForceSimdPath(SimdPath path);
void ResetSimdPath();

// Constants of one window, as 16-bit lane values.
struct WindowKernel16 {
    // Widest window whose remainder (below 3W/2) needs no bias to fit a signed lane.
    static constexpr int64_t kFastWidth = 21845;

    uint16_t lo = 0, hi = 0;   // clamp bounds, stored words
    uint16_t low = 0;          // d = clamped word - low (mod 2^16)
    uint16_t high = 0;         // low + W
    uint16_t recip = 0;        // ceil(255 * 2^16 / (W << shift))
    uint16_t width = 1;        // W
    uint16_t tieAbove = 0;     // d above it lowers exact ties (even W); 0x7FFF: none
    uint16_t bias = 0;         // floor(W / 2) - W
    uint16_t threshold = 0;    // floor(W / 2): the unbiased check of odd windows
    // How d is had from a word: clamped to [lo, hi] and counted up from low or down
    // from high (W - d: fast windows only), or, for unsigned words whose bound on
    // that side is the window's own, saturated at low (or high) and capped by top.
    enum class Form : uint8_t { ClampUp, ClampDown, FromLow, FromHigh };
    uint16_t top = 0;          // hi - low (FromLow), high - lo (FromHigh)
    uint8_t shift = 0;         // W << shift >= 256 keeps recip in 16 bits
    Form form = Form::ClampUp;
    bool isSigned = false;
    bool fast = false;         // odd W up to kFastWidth
    bool flip = false;         // byte ^ 255 at the end: inversion, or undoing a count down

    // The window [low, high] for words clamped to [lo, hi] (inside both the window
    // and the words the block can hold, lo <= hi); false when W is too wide for
    // the 16-bit lanes, and the caller keeps its table.
    static bool Make(int64_t low, int64_t high, int64_t lo, int64_t hi, bool isSigned,
                     bool invert, WindowKernel16& k);
    // Every word to one value (already inverted if it is to be).
    static WindowKernel16 Constant(uint8_t value, bool isSigned);
};

// Rows of little-endian words, one after the other, and where their bytes go:
// row y of width words to out + y * outStride (negative for a bottom-up bitmap).
struct WindowRows16 {
    const unsigned char* words = nullptr;
    uint64_t width = 0;
    uint64_t rows = 0;
    unsigned char* out = nullptr;
    int64_t outStride = 0;
};

// Every word of the rows to its mapping, on path (Sse2, Avx2 or Avx512; it must
// be available). One call for the whole frame keeps the constants in registers.
void MapWindow16(const WindowKernel16& k, const WindowRows16& rows, SimdPath path);
