// Window kernel constants, the SSE2 lanes and the choice of path.
#include "imaging/windowmap16.h"

#include <atomic>

#if defined(__x86_64__)
#define VL_WINDOW_X86 1
#include "imaging/windowmap16_kernel.h"

#include <emmintrin.h>

// Defined in windowmap16_avx2.cpp and windowmap16_avx512.cpp, each alone built
// for its instruction set.
void MapWindow16Avx2(const WindowKernel16& k, const WindowRows16& rows);
void MapWindow16Avx512(const WindowKernel16& k, const WindowRows16& rows);

namespace {

struct Sse2 : CopiedParts<Sse2> {
    using V = __m128i;
    static constexpr uint64_t kLanes = 8;
    static V Set1(uint16_t v) { return _mm_set1_epi16(int16_t(v)); }
    static V Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    // SSE2 orders only signed words: unsigned ones are flipped into that order and
    // back, which leaves differences of two of them unchanged.
    template <bool Signed>
    static V Clamp(V v, V lo, V hi)
    {
        if (Signed)
            return _mm_min_epi16(_mm_max_epi16(v, lo), hi);
        const V flip = _mm_set1_epi16(int16_t(0x8000));
        const V x = _mm_min_epi16(_mm_max_epi16(_mm_xor_si128(v, flip), _mm_xor_si128(lo, flip)),
                                  _mm_xor_si128(hi, flip));
        return _mm_xor_si128(x, flip);
    }
    static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V SubSatU(V a, V b) { return _mm_subs_epu16(a, b); }
    // No unsigned minimum before SSE4.1: a minus what a exceeds b by.
    static V MinU(V a, V b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
    static V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static V MulHi(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V MulLo(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V Sll(V a, int s) { return _mm_sll_epi16(a, _mm_cvtsi32_si128(s)); }
    static V IncIfGt(V x, V a, V b) { return _mm_sub_epi16(x, _mm_cmpgt_epi16(a, b)); }
    static V DecIfGt(V x, V a, V b) { return _mm_add_epi16(x, _mm_cmpgt_epi16(a, b)); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static void StorePacked(unsigned char* p, V a, V b)
    {
        _mm_storeu_si128(reinterpret_cast<V*>(p), _mm_packus_epi16(a, b));
    }
};

}  // namespace
#endif

namespace {

// -1: automatic; otherwise a forced SimdPath.
std::atomic<int> g_forced{-1};

SimdPath BestPath()
{
#if VL_WINDOW_X86
    static const SimdPath best =
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") ? SimdPath::Avx512
        : __builtin_cpu_supports("avx2")                                          ? SimdPath::Avx2
                                                                                  : SimdPath::Sse2;
    return best;
#else
    return SimdPath::Scalar;
#endif
}

}  // namespace

bool SimdPathAvailable(SimdPath path)
{
    switch (path) {
    case SimdPath::Scalar: return true;
    case SimdPath::Sse2: return BestPath() != SimdPath::Scalar;
    case SimdPath::Avx2: return BestPath() == SimdPath::Avx2 || BestPath() == SimdPath::Avx512;
    case SimdPath::Avx512: return BestPath() == SimdPath::Avx512;
    }
    return false;
}

SimdPath ActiveSimdPath()
{
    const int f = g_forced.load(std::memory_order_relaxed);
    return f < 0 ? BestPath() : SimdPath(f);
}

void ForceSimdPath(SimdPath path)
{
    g_forced.store(int(SimdPathAvailable(path) ? path : SimdPath::Scalar), std::memory_order_relaxed);
}

void ResetSimdPath() { g_forced.store(-1, std::memory_order_relaxed); }

bool WindowKernel16::Make(int64_t low, int64_t high, int64_t lo, int64_t hi, bool isSigned,
                          bool invert, WindowKernel16& k)
{
    const int64_t w = high - low;
    // 2W must stay a positive 16-bit lane value (the remainder check needs it).
    if (w < 1 || w > 0x7FFF || lo > hi || lo < low || hi > high)
        return false;
    k = WindowKernel16{};
    k.lo = uint16_t(lo);
    k.hi = uint16_t(hi);
    k.low = uint16_t(low);
    k.width = uint16_t(w);
    while ((w << k.shift) < 256)
        ++k.shift;
    const uint64_t scaled = uint64_t(w) << k.shift;
    k.recip = uint16_t((255ull * 65536 + scaled - 1) / scaled);
    k.high = uint16_t(high);
    k.tieAbove = w % 2 == 0 ? uint16_t(w / 2) : uint16_t(0x7FFF);
    k.bias = uint16_t(w / 2 - w);
    k.threshold = uint16_t(w / 2);
    k.isSigned = isSigned;
    k.fast = w % 2 == 1 && w <= kFastWidth;
    // Counting down inverts for free; a one-sided saturating clamp is one operation
    // fewer than two bounds, and the cheaper of the two is taken.
    const bool fromLow = !isSigned && lo == low;
    const bool fromHigh = !isSigned && hi == high && k.fast;
    const bool down = k.fast && (fromHigh && (invert || !fromLow) ? true : fromLow ? false : invert);
    k.form = down ? (fromHigh ? Form::FromHigh : Form::ClampDown) : (fromLow ? Form::FromLow : Form::ClampUp);
    k.top = uint16_t(down ? high - lo : hi - low);
    k.flip = invert != down;
    return true;
}

WindowKernel16 WindowKernel16::Constant(uint8_t value, bool isSigned)
{
    // A window of 255 whose one clamped word sits value above its low end.
    const int64_t word = isSigned ? -32768 : 0;
    WindowKernel16 k;
    Make(word - value, word - value + 255, word, word, isSigned, false, k);
    return k;
}

void MapWindow16(const WindowKernel16& k, const WindowRows16& rows, SimdPath path)
{
#if VL_WINDOW_X86
    if (path == SimdPath::Avx512)
        MapWindow16Avx512(k, rows);
    else if (path == SimdPath::Avx2)
        MapWindow16Avx2(k, rows);
    else
        MapWindowIsa<Sse2>(k, rows);
#else
    (void)k, (void)rows, (void)path;
#endif
}
