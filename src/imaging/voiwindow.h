#pragma once
// The one rule by which a grey sample becomes a display level, for the screen and every
// export alike: the linear VOI function of DICOM (centre c, width w) rounded to the nearest
// level of 0..255, in exact integers.
#include <cstdint>

// 0 at or below c - 1/2 - (w - 1)/2, 255 above c - 1/2 + (w - 1)/2, linear between: level + 1/2
// = (510 (x - c) + 255 + 256 (w - 1)) / 2 (w - 1). An exact half goes toward the middle grey
// (up below 129, down from it), so inverting the picture inverts every level. A width below
// 1, which no data set may give, splits at the centre: black up to it, white above.
inline uint8_t VoiLinearLevel(int64_t x, int64_t c, int64_t w)
{
    if (w < 1)
        return x <= c ? 0 : 255;
    const int64_t twice = 2 * x - 2 * c + 1;   // 2 (x - c + 1/2)
    if (twice <= -(w - 1))
        return 0;
    if (twice > w - 1)
        return 255;
    const int64_t n = 510 * (x - c) + 255 + 256 * (w - 1), d = 2 * (w - 1);
    int64_t level = n / d;   // n > 0 here
    if (n % d == 0 && level >= 129)
        --level;
    return uint8_t(level < 0 ? 0 : level > 255 ? 255 : level);
}

// Colour channels keep their stored values under the full-range window of an 8-bit channel
// (the centre 127 or 128 that colour images carry, width 256); any other window maps them
// like grey.
inline bool VoiKeepsColours(int64_t c, int64_t w) { return w == 256 && (c == 127 || c == 128); }
