#pragma once
// The value buffer of one element: the raw value bytes as they stand (or will
// stand) in a file, with the 16-bit and the 32-bit length of the encodings.
#include "platform/memory.h"
#include <cstdint>

class CTagData {
public:
    static constexpr uint32_t kUndefinedLength = 0xFFFFFFFFu;
    // The largest value the short length holds once padded to even length.
    static constexpr uint32_t kMaxShortLength = 65534;

    CTagData() = default;
    CTagData(const CTagData& other) { Assign(other); }
    CTagData& operator=(const CTagData& other);
    ~CTagData()
    {
        if (m_pData)
            VLFree(m_pData);
    }

    // The effective length: the long length when non-zero, else the short one.
    uint32_t GetLength() const { return m_nLongLength ? m_nLongLength : m_nShortLength; }
    bool IsUndefinedLength() const { return m_nLongLength == kUndefinedLength; }
    const uint8_t* GetData() const { return m_pData; }
    uint8_t* GetData() { return m_pData; }

    // Deep copy; on allocation failure the value is empty (both lengths 0).
    void Assign(const CTagData& other);
    // Frees the block and zeroes both lengths.
    void Free()
    {
        if (m_pData)
            VLFree(m_pData);
        Forget();
    }
    // Drops the block and both lengths without freeing (the block now belongs
    // to whoever held it before).
    void Forget()
    {
        m_pData = nullptr;
        m_nShortLength = 0;
        m_nLongLength = 0;
        m_bCleaned = false;
    }
    // Takes a plain heap block (VLAlloc) with exactly these lengths; frees the old one.
    void Adopt(uint16_t shortLength, uint32_t longLength, uint8_t* block)
    {
        if (block != m_pData && m_pData)
            VLFree(m_pData);
        m_pData = block;
        m_nShortLength = shortLength;
        m_nLongLength = longLength;
        m_bCleaned = false;
    }
    // Moves a non-zero short length into the long length.
    void MoveToLongLength();

    // Padding: odd lengths grow by one byte. A value whose padded length would
    // not fit the short length moves to the long length first.
    void PadOdd(uint8_t pad);
    void PadOddWithSpace() { PadOdd(' '); }
    void PadOddWithNull() { PadOdd(0); }
    // As PadOdd, after moving the short length into the long length; an
    // undefined length is left alone.
    void PadOddLong(uint8_t pad);
    void PadOddLongWithNull() { PadOddLong(0); }
    // For dates typed by the user: lengths 0, 8 and 10 stay; shorter values
    // grow to 8, all others become 10 (cut or grown; added bytes are spaces).
    void FixDateLength();
    // PadOdd, then every byte that is not a digit, NUL, space, '+', '-' or '.'
    // becomes '0'; m_bCleaned tells whether one did.
    void PadAndCleanUID(uint8_t pad);

    uint16_t m_nShortLength = 0;   // length when the VR has a 2-byte length field
    // The cleaning changed bytes: "1.2/3" reads as "1.203", a valid UID that is not the one read
    // (a received object's folders must not be named by it). In the padding after the short length.
    bool m_bCleaned = false;
    uint32_t m_nLongLength = 0;    // length when the VR has a 4-byte length field; all ones: undefined
    uint8_t* m_pData = nullptr;    // at least GetLength() bytes (VLAlloc block); none when 0 or undefined

private:
    // Resizes the block to newLength and sets the length in use; empties the
    // value when the block cannot grow.
    bool ResizeInUse(uint32_t newLength);
};
