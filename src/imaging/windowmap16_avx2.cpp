// The AVX2 lanes of the window kernel; this file alone is compiled with -mavx2
// and runs only where the CPU reports AVX2.
#include "imaging/windowmap16.h"

#if defined(__AVX2__)
#include "imaging/windowmap16_kernel.h"

#include <immintrin.h>

namespace {

struct Avx2 : CopiedParts<Avx2> {
    using V = __m256i;
    static constexpr uint64_t kLanes = 16;
    static V Set1(uint16_t v) { return _mm256_set1_epi16(int16_t(v)); }
    static V Load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    template <bool Signed>
    static V Clamp(V v, V lo, V hi)
    {
        return Signed ? _mm256_min_epi16(_mm256_max_epi16(v, lo), hi)
                      : _mm256_min_epu16(_mm256_max_epu16(v, lo), hi);
    }
    static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V SubSatU(V a, V b) { return _mm256_subs_epu16(a, b); }
    static V MinU(V a, V b) { return _mm256_min_epu16(a, b); }
    static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V MulHi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V MulLo(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V Sll(V a, int s) { return _mm256_sll_epi16(a, _mm_cvtsi32_si128(s)); }
    static V IncIfGt(V x, V a, V b) { return _mm256_sub_epi16(x, _mm256_cmpgt_epi16(a, b)); }
    static V DecIfGt(V x, V a, V b) { return _mm256_add_epi16(x, _mm256_cmpgt_epi16(a, b)); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static void StorePacked(unsigned char* p, V a, V b)
    {
        // The pack works per 128-bit half; the permute puts the quarters in order.
        _mm256_storeu_si256(reinterpret_cast<V*>(p),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
};

}  // namespace

void MapWindow16Avx2(const WindowKernel16& k, const WindowRows16& rows)
{
    MapWindowIsa<Avx2>(k, rows);
}
#endif
