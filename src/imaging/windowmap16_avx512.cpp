// The AVX-512 lanes of the window kernel: 32 words a register, and the two
// conditional steps each one masked operation. This file alone is compiled with
// -mavx512bw -mavx512vl and runs only where the CPU reports both.
#include "imaging/windowmap16.h"

#if defined(__AVX512BW__) && defined(__AVX512VL__)
#include "imaging/windowmap16_kernel.h"

#include <immintrin.h>

namespace {

struct Avx512 {
    using V = __m512i;
    static constexpr uint64_t kLanes = 32;
    static constexpr bool kAlignStores = true;
    static V Set1(uint16_t v) { return _mm512_set1_epi16(int16_t(v)); }
    static V Load(const unsigned char* p) { return _mm512_loadu_si512(p); }
    // Masked-off words are neither read nor able to fault.
    static V LoadPart(const unsigned char* p, uint64_t m)
    {
        return _mm512_maskz_loadu_epi16(__mmask32(m >= 32 ? ~0u : (1u << m) - 1), p);
    }
    template <bool Signed>
    static V Clamp(V v, V lo, V hi)
    {
        return Signed ? _mm512_min_epi16(_mm512_max_epi16(v, lo), hi)
                      : _mm512_min_epu16(_mm512_max_epu16(v, lo), hi);
    }
    static V Sub(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V SubSatU(V a, V b) { return _mm512_subs_epu16(a, b); }
    static V MinU(V a, V b) { return _mm512_min_epu16(a, b); }
    static V Add(V a, V b) { return _mm512_add_epi16(a, b); }
    static V MulHi(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    static V MulLo(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static V Sll(V a, int s) { return _mm512_sll_epi16(a, _mm_cvtsi32_si128(s)); }
    static V IncIfGt(V x, V a, V b)
    {
        return _mm512_mask_sub_epi16(x, _mm512_cmpgt_epi16_mask(a, b), x, _mm512_set1_epi16(-1));
    }
    static V DecIfGt(V x, V a, V b)
    {
        return _mm512_mask_add_epi16(x, _mm512_cmpgt_epi16_mask(a, b), x, _mm512_set1_epi16(-1));
    }
    static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
    static void StorePacked(unsigned char* p, V a, V b)
    {
        _mm512_storeu_si512(p, Packed(a, b));
    }
    static void StorePackedPart(unsigned char* p, V a, V b, uint64_t m)
    {
        _mm512_mask_storeu_epi8(p, __mmask64(m >= 64 ? ~0ull : (1ull << m) - 1), Packed(a, b));
    }
    static V Packed(V a, V b)
    {
        // The pack interleaves the two inputs by 128-bit lane; the permute puts the
        // eight quarters back in order (the masked form with every bit set: GCC 12
        // warns about the plain one).
        const V order = _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0);
        return _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packus_epi16(a, b));
    }
};

}  // namespace

void MapWindow16Avx512(const WindowKernel16& k, const WindowRows16& rows)
{
    MapWindowIsa<Avx512>(k, rows);
}
#endif
