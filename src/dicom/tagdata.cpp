/*
 * Copies, resizes, pads and cleans a value's bytes, whose length is held in a short 16-bit field
 * or a long 32-bit one. Padding and date fixing change the size through ResizeInUse(), which
 * updates buffer and length together and frees the value when memory runs out. Callers therefore
 * stop when it fails, and PadAndCleanUID() reads the length afresh after padding.
 */
#include "dicom/tagdata.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "platform/memory.h"
#include <array>
#include <cstring>

CTagData& CTagData::operator=(const CTagData& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

void CTagData::Assign(const CTagData& other)
{
    // Without this test, Free() would release the very bytes about to be copied.
    if (this == &other)
        return;
    Free();
    m_nShortLength = other.m_nShortLength;
    m_nLongLength = other.m_nLongLength;
    m_bCleaned = other.m_bCleaned;
    const uint32_t length = other.GetLength();
    // An undefined length is a marker, not a byte count, so it is copied with no buffer behind it.
    if (other.m_pData && length != 0 && length != kUndefinedLength) {
        m_pData = static_cast<uint8_t*>(VLAlloc(length));
        if (!m_pData) {
            // With no buffer, a length left standing would promise bytes that are not there.
            m_nShortLength = 0;
            m_nLongLength = 0;
            return;
        }
        std::memcpy(m_pData, other.m_pData, length);
    }
}

void CTagData::MoveToLongLength()
{
    // If both lengths are set, the long one wins and the short one is dropped.
    if (m_nShortLength != 0) {
        if (m_nLongLength == 0)
            m_nLongLength = m_nShortLength;
        m_nShortLength = 0;
    }
}

bool CTagData::ResizeInUse(uint32_t newLength)
{
    // The result goes to a separate pointer so that m_pData is not overwritten by null before
    // Free() runs.
    uint8_t* grown = static_cast<uint8_t*>(VLRealloc(m_pData, newLength));
    if (!grown) {
        Free();
        return false;
    }
    m_pData = grown;
    // The length in use is the short one when it is non-zero; a length that
    // no longer fits it moves to the long one.
    if (m_nShortLength != 0 && m_nLongLength == 0 && newLength <= 0xFFFFu) {
        // A short length of 65535 padded to 65536 fails the test above and goes to the long field.
        m_nShortLength = static_cast<uint16_t>(newLength);
    } else {
        m_nShortLength = 0;
        m_nLongLength = newLength;
    }
    return true;
}

void CTagData::PadOdd(uint8_t pad)
{
    const uint32_t length = GetLength();
    if (length == 0 || length == kUndefinedLength || (length & 1u) == 0)
        return;
    if (!m_pData) {
        // A length without bytes cannot be padded; keep the value consistent.
        Free();
        return;
    }
    if (!ResizeInUse(length + 1))
        return;
    // The old length is the index of the added byte: 5 bytes become 6 and the pad lands at index
    // 5.
    m_pData[length] = pad;
}

void CTagData::PadOddLong(uint8_t pad)
{
    // With the short length cleared first, ResizeInUse() stores the padded length in the long
    // field however small it is.
    MoveToLongLength();
    PadOdd(pad);
}

void CTagData::FixDateLength()
{
    const uint32_t length = GetLength();
    if (length == 0 || length == 8 || length == 10 || length == kUndefinedLength)
        return;
    // A length of 6 grows to 8 with two spaces and 9 grows to 10 with one, while 14 is cut to 10
    // and the fill loop does not run.
    const uint32_t newLength = length < 8 ? 8 : 10;
    if (!m_pData) {
        Free();
        return;
    }
    if (!ResizeInUse(newLength))
        return;
    for (uint32_t i = length; i < newLength; ++i)
        m_pData[i] = ' ';
}

void CTagData::PadAndCleanUID(uint8_t pad)
{
    PadOdd(pad);
    // Stays false on the early returns; it turns true only when a byte is replaced below.
    m_bCleaned = false;
    const uint32_t length = GetLength();
    if (length == 0 || length == kUndefinedLength || !m_pData)
        return;
    static constexpr auto kKeep = [] {
        std::array<bool, 256> keep{};
        // Zero and space are kept because they may be padding.
        for (int c = 0; c < 256; ++c)
            keep[size_t(c)] = (c >= '0' && c <= '9') || c == 0 || c == ' ' || c == '+' || c == '-' || c == '.';
        return keep;
    }();
    // Nearly every UID is already clean: one pass tells, 16 bytes at a time where it can, and
    // the fix runs only if not.
    bool clean = true;
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; clean && i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_pData + i));
        // Digits, then '-' and '.' together: unsigned (v - low) <= span, by min.
        const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
        // Subtraction wraps: '-' gives 0 and '.' gives 1, but ',' gives 255, which the minimum
        // with 1 changes, so it fails.
        const __m128i dash = _mm_sub_epi8(v, _mm_set1_epi8('-'));
        __m128i ok = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
        ok = _mm_or_si128(ok, _mm_cmpeq_epi8(_mm_min_epu8(dash, _mm_set1_epi8(1)), dash));
        ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
        ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, _mm_set1_epi8('+')));
        // The mask has one bit per byte, so all 16 must pass.
        clean = _mm_movemask_epi8(ok) == 0xFFFF;
    }
#endif
    // Takes the last bytes short of a full block, or the whole value without SSE2.
    for (; i < length; ++i)
        clean &= kKeep[m_pData[i]];
    if (clean)
        return;
    // Bytes are replaced in place, so the length holds: "1.2a" becomes "1.20".
    for (uint32_t i = 0; i < length; ++i)
        if (!kKeep[m_pData[i]])
            m_pData[i] = '0';
    m_bCleaned = true;
}
