/*
 * Scans 16-bit samples and tightens a range the caller has already started, so several runs can be
 * chained through the same two variables. With SSE2, runs of 32 or more go through sixteen samples
 * per step, and a scalar loop finishes the tail or does the whole job. Both work on local copies
 * that are written back once at the end.
 */
#include "imaging/samplerange.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void NarrowToSampleRange16(const void* samples, uint64_t count, bool isSigned, int32_t& lowest, int32_t& highest)
{
    const auto* p = static_cast<const uint8_t*>(samples);
    if (!p || count == 0)
        return;
    int32_t lo = lowest, hi = highest;
    uint64_t i = 0;
#if defined(__SSE2__)
    if (count >= 32) {
        // Signed 16-bit compares; unsigned samples are moved into their range
        // by flipping the top bit, and back after.
        const __m128i flip = _mm_set1_epi16(isSigned ? 0 : int16_t(0x8000));
        __m128i mn[2], mx[2];
        // These extremes lose to any sample; count >= 32 ensures that real ones replace them.
        mn[0] = mn[1] = _mm_set1_epi16(INT16_MAX);
        mx[0] = mx[1] = _mm_set1_epi16(INT16_MIN);
        for (; i + 16 <= count; i += 16) {
            for (int k = 0; k < 2; ++k) {
                const __m128i v = _mm_xor_si128(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * (i + 8 * uint64_t(k)))), flip);
                mn[k] = _mm_min_epi16(mn[k], v);
                mx[k] = _mm_max_epi16(mx[k], v);
            }
        }
        int16_t lanesMin[8], lanesMax[8];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanesMin), _mm_min_epi16(mn[0], mn[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanesMax), _mm_max_epi16(mx[0], mx[1]));
        const int16_t m = *std::min_element(lanesMin, lanesMin + 8);
        const int16_t x = *std::max_element(lanesMax, lanesMax + 8);
        // The flip maps unsigned 0 to -32768 and 65535 to 32767; repeating it restores the value.
        const int32_t vMin = isSigned ? int32_t(m) : int32_t(uint16_t(m ^ int16_t(0x8000)));
        const int32_t vMax = isSigned ? int32_t(x) : int32_t(uint16_t(x ^ int16_t(0x8000)));
        lo = std::min(lo, vMin);
        hi = std::max(hi, vMax);
    }
#endif
    // For count = 40 the vector loop stops at 32 and eight samples remain.
    for (; i < count; ++i) {
        uint16_t u;
        std::memcpy(&u, p + 2 * i, 2);
        const int32_t v = isSigned ? int32_t(int16_t(u)) : int32_t(u);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    lowest = lo;
    highest = hi;
}
