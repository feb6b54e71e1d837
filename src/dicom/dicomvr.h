#pragma once
// The value representation of one element, and predicates over VR codes.
#include <QString>
#include <cstdint>
#include <cstring>

class CDicomVR {
public:
    CDicomVR() = default;
    ~CDicomVR() = default;

    // Stored upper-cased.
    void Set(const QString& code);
    // The code of two bytes read from a file, as their Latin-1 text (NULs kept).
    void SetBytes(char c0, char c1)
    {
        if (uint8_t(c0) < 0x80 && uint8_t(c1) < 0x80) {
            const char code[2] = {c0, c1};
            SetAscii(code, 2);
            return;
        }
        SetLatin1Bytes(c0, c1);
    }
    void SetUL() { SetAscii("UL", 2); }
    // Two ASCII bytes of a file, as SetBytes takes them, by their KeyOfAscii.
    void SetAsciiKey(uint16_t key)
    {
        if (!m_strOther.isNull())
            m_strOther.clear();
        m_nLength = 2;
        // Upper-cased already: both bytes in one store, as SetAscii stores them.
        const char code[2] = {char(key >> 8), char(key & 0xFF)};
        std::memcpy(m_code, code, 2);
    }
    // The code, or the alternative code when the code is empty.
    QString Get() const;
    bool IsEmpty() const { return m_nLength == 0 && m_strOther.isEmpty() && m_strAltCode.isEmpty(); }
    // No text is held (the code is at most two bytes): destroying this frees nothing.
    bool HoldsNoText() const { return m_strOther.isNull() && m_strAltCode.isNull(); }
    // The code (not the alternative) equals the upper-cased text.
    bool Equals(const QString& code) const;
    void Clear();

    // Get() as a number that switches and compares without text: its two
    // characters when it is two Latin-1 characters, else 0 (no VR's key).
    uint16_t Key() const
    {
        if (m_nLength == 2)
            return Pack(m_code[0], m_code[1]);
        return KeyOfOther();
    }
    // The same for the code alone, without the alternative.
    uint16_t CodeKey() const { return m_nLength == 2 ? Pack(m_code[0], m_code[1]) : 0; }
    static constexpr uint16_t KeyOf(const char (&code)[3]) { return Pack(code[0], code[1]); }
    // The key of two ASCII bytes upper-cased, as Key() gives it once SetBytes has stored them.
    static uint16_t KeyOfAscii(char c0, char c1)
    {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        return Pack(upper(c0), upper(c1));
    }
    // The key of a text compared as given (no upper-casing).
    static uint16_t KeyOfText(const QString& vr);

    // IsText compares the text as given; the others compare it upper-cased.
    // A text that names no binary VR counts as text.
    static bool IsText(const QString& vr);
    static bool IsDS(const QString& vr);
    static bool IsIS(const QString& vr);
    static bool IsFloat(const QString& vr);         // FL, FD
    static bool IsFL(const QString& vr);
    static bool IsFD(const QString& vr);
    static bool IsBinaryInteger(const QString& vr); // SS, US, SL, UL
    static bool Is16BitInteger(const QString& vr);  // SS, US
    static bool Is32BitInteger(const QString& vr);  // SL, UL
    static bool Is64BitInteger(const QString& vr);  // SV, UV
    static bool IsAT(const QString& vr);
    static bool IsDA(const QString& vr);
    static bool IsTM(const QString& vr);
    static bool IsPN(const QString& vr);
    // VRs with a 4-byte length field in explicit VR (upper-cased compare):
    // OB, OD, OF, OL, OV, OW, SQ, SV, UC, UN, UR, UT, UV.
    static bool HasLongLength(const QString& vr);
    // The same for an upper-case key (inline: the parser asks it of every element).
    static bool HasLongLength(uint16_t key);
    // One of the 34 standard VR codes (upper-cased compare).
    static bool IsStandardCode(const QString& vr);
    // The same for two raw bytes of a file, case-insensitive.
    static bool IsStandardCode(char c0, char c1);
    static bool HasLongLength(char c0, char c1);

    QString m_strAltCode;   // counts only when the code is empty; nothing fills it

private:
    static constexpr uint16_t Pack(char c0, char c1) { return uint16_t((uint8_t(c0) << 8) | uint8_t(c1)); }
    // Stores at most two ASCII characters, upper-cased.
    void SetAscii(const char* code, int length)
    {
        if (!m_strOther.isNull())
            m_strOther.clear();
        m_nLength = static_cast<uint8_t>(length);
        char upper[2];
        for (int i = 0; i < 2; ++i) {
            const char c = i < length ? code[i] : '\0';
            upper[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
        // One store of both bytes: Key() reads them as one word, and a word
        // load after two byte stores waits for them to reach the cache.
        std::memcpy(m_code, upper, 2);
    }
    void SetLatin1Bytes(char c0, char c1);
    // Key() of a code that is not two characters.
    uint16_t KeyOfOther() const;

    // The upper-cased code: up to two Latin-1 characters held here, any
    // longer or wider code in m_strOther.
    char m_code[2] = {};
    uint8_t m_nLength = 0;
    QString m_strOther;
};

// Inline: the parser asks it of every element.
inline bool CDicomVR::HasLongLength(uint16_t key)
{
    switch (key) {
    case KeyOf("OB"): case KeyOf("OD"): case KeyOf("OF"): case KeyOf("OL"): case KeyOf("OV"):
    case KeyOf("OW"): case KeyOf("SQ"): case KeyOf("SV"): case KeyOf("UC"): case KeyOf("UN"):
    case KeyOf("UR"): case KeyOf("UT"): case KeyOf("UV"):
        return true;
    default:
        return false;
    }
}

inline bool CDicomVR::HasLongLength(char c0, char c1)
{
    // The codes above are ASCII capitals without an I: only a-z upper-case into them.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    return HasLongLength(Pack(upper(c0), upper(c1)));
}
