/*
 * Keeps an element's VR code upper-cased and tells which family a VR text belongs to. A code that
 * is at most two Latin-1 characters once upper-cased sits in m_code with its length; any other
 * sits in m_strOther while the length is zero, so the length tells readers where to look. Get and
 * KeyOfOther turn to the alternative code when both places are empty. The static predicates use no
 * object state and match two-character texts against short lists or the tables below.
 */
#include "dicom/dicomvr.h"
#include <QChar>
#include <array>
#include <cctype>
#include <cstring>

namespace {

bool OneOf(const QString& vr, std::initializer_list<const char*> codes)
{
    // Must come before at(1), and makes an empty or longer text match no list.
    if (vr.size() != 2)
        return false;
    for (const char* code : codes)
        if (vr.at(0) == QLatin1Char(code[0]) && vr.at(1) == QLatin1Char(code[1]))
            return true;
    return false;
}

bool OneOfUpper(const QString& vr, std::initializer_list<const char*> codes)
{
    return OneOf(vr.toUpper(), codes);
}

constexpr const char* kStandardCodes[] = {
    "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT",
    "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST",
    "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV",
};

// Must list the same codes as the switch in the header's HasLongLength(uint16_t), or the text and
// key forms disagree.
constexpr const char* kLongLengthCodes[] = {
    "OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV",
};

template <size_t N>
bool InTable(const char* const (&table)[N], char c0, char c1)
{
    // The unsigned cast matters: toupper is undefined for the negative values a signed char gives
    // from 0x80 up.
    const char u0 = static_cast<char>(std::toupper(static_cast<unsigned char>(c0)));
    const char u1 = static_cast<char>(std::toupper(static_cast<unsigned char>(c1)));
    for (const char* code : table)
        if (code[0] == u0 && code[1] == u1)
            return true;
    return false;
}

template <size_t N>
bool InTable(const char* const (&table)[N], const QString& vr)
{
    // Tested before narrowing, since U+014F cut to one byte would be 0x4F and pass for 'O'.
    if (vr.size() != 2 || vr.at(0).unicode() > 0x7F || vr.at(1).unicode() > 0x7F)
        return false;
    return InTable(table, static_cast<char>(vr.at(0).unicode()), static_cast<char>(vr.at(1).unicode()));
}

// The two-capital codes made once: Get() hands out shared copies, so reading
// an element's VR allocates nothing.
const QString& CapitalCode(char c0, char c1)
{
    static const std::array<QString, 26 * 26> shared = [] {
        std::array<QString, 26 * 26> table;
        for (int i = 0; i < 26 * 26; ++i) {
            const char code[2] = {char('A' + i / 26), char('A' + i % 26)};
            table[size_t(i)] = QString::fromLatin1(code, 2);
        }
        return table;
    }();
    // Both characters must be capitals, as the index is not checked: "DS" gives 3 * 26 + 18 = 96.
    return shared[size_t((c0 - 'A') * 26 + (c1 - 'A'))];
}

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

void CDicomVR::Set(const QString& code)
{
    const qsizetype n = code.size();
    if (n <= 2) {
        char ascii[2] = {};
        bool plain = true;
        for (qsizetype i = 0; i < n && plain; ++i) {
            const char16_t u = code.at(i).unicode();
            plain = u < 0x80;
            ascii[i] = char(u);
        }
        // An empty code also goes this way: the length becomes 0 and the alternative code is left
        // alone.
        if (plain) {
            SetAscii(ascii, int(n));
            return;
        }
    }
    // Beyond ASCII, upper-casing is Qt's (it may lengthen or widen the text).
    const QString upper = code.toUpper();
    // Measured after upper-casing because the size can change: U+00DF becomes "SS" and fits, while
    // U+00FF becomes U+0178 and goes to m_strOther.
    bool latin1 = upper.size() <= 2;
    for (qsizetype i = 0; i < upper.size() && latin1; ++i)
        latin1 = upper.at(i).unicode() <= 0xFF;
    if (!latin1) {
        // Without a zero length, Get would keep returning the previous short code.
        m_nLength = 0;
        m_code[0] = m_code[1] = '\0';
        m_strOther = upper;
        return;
    }
    m_strOther.clear();
    m_nLength = static_cast<uint8_t>(upper.size());
    for (int i = 0; i < 2; ++i)
        m_code[i] = i < upper.size() ? char(upper.at(i).unicode()) : '\0';
}

void CDicomVR::SetLatin1Bytes(char c0, char c1)
{
    const char code[2] = {c0, c1};
    Set(QString::fromLatin1(code, 2));
}

QString CDicomVR::Get() const
{
    // Other short codes, such as one with a digit or a NUL, have no slot in the shared table and
    // are converted on each call.
    if (m_nLength == 2 && IsCapital(m_code[0]) && IsCapital(m_code[1]))
        return CapitalCode(m_code[0], m_code[1]);
    if (m_nLength != 0)
        return QString::fromLatin1(m_code, m_nLength);
    return m_strOther.isEmpty() ? m_strAltCode : m_strOther;
}

bool CDicomVR::Equals(const QString& code) const
{
    const QString mine = m_nLength != 0 ? QString::fromLatin1(m_code, m_nLength) : m_strOther;
    return mine == code.toUpper();
}

// Unlike Set with an empty code, this drops the alternative too, so IsEmpty holds afterwards.
void CDicomVR::Clear()
{
    m_code[0] = m_code[1] = '\0';
    m_nLength = 0;
    m_strOther.clear();
    m_strAltCode.clear();
}

uint16_t CDicomVR::KeyOfOther() const
{
    // A one-character or long code has no key and must not borrow the alternative's, just as Get
    // would not return it.
    if (m_nLength != 0 || !m_strOther.isEmpty())
        return 0;
    return KeyOfText(m_strAltCode);
}

uint16_t CDicomVR::KeyOfText(const QString& vr)
{
    if (vr.size() != 2 || vr.at(0).unicode() > 0xFF || vr.at(1).unicode() > 0xFF)
        return 0;
    // First character in the high byte: "US" gives 0x5553.
    return Pack(char(vr.at(0).unicode()), char(vr.at(1).unicode()));
}

// Case matters here: "OB" gives false but "ob" gives true, and so does an empty text.
bool CDicomVR::IsText(const QString& vr)
{
    // Every binary VR, the ones added to DICOM later included, gives false;
    // any other text (unknown codes too) counts as text. Compared as given.
    return !OneOf(vr, {"AT", "FL", "FD", "SL", "SS", "UL", "US", "OB", "OW", "SQ",
                       "OD", "OF", "OL", "OV", "SV", "UV"});
}

bool CDicomVR::IsDS(const QString& vr) { return OneOfUpper(vr, {"DS"}); }
bool CDicomVR::IsIS(const QString& vr) { return OneOfUpper(vr, {"IS"}); }
bool CDicomVR::IsFloat(const QString& vr) { return OneOfUpper(vr, {"FL", "FD"}); }
bool CDicomVR::IsFL(const QString& vr) { return OneOfUpper(vr, {"FL"}); }
bool CDicomVR::IsFD(const QString& vr) { return OneOfUpper(vr, {"FD"}); }
bool CDicomVR::IsBinaryInteger(const QString& vr) { return OneOfUpper(vr, {"SS", "US", "SL", "UL"}); }
bool CDicomVR::Is16BitInteger(const QString& vr) { return OneOfUpper(vr, {"SS", "US"}); }
bool CDicomVR::Is32BitInteger(const QString& vr) { return OneOfUpper(vr, {"SL", "UL"}); }
bool CDicomVR::Is64BitInteger(const QString& vr) { return OneOfUpper(vr, {"SV", "UV"}); }
bool CDicomVR::IsAT(const QString& vr) { return OneOfUpper(vr, {"AT"}); }
bool CDicomVR::IsDA(const QString& vr) { return OneOfUpper(vr, {"DA"}); }
bool CDicomVR::IsTM(const QString& vr) { return OneOfUpper(vr, {"TM"}); }
bool CDicomVR::IsPN(const QString& vr) { return OneOfUpper(vr, {"PN"}); }

// InTable upper-cases each character itself, so no upper-cased copy of the text is made.
bool CDicomVR::HasLongLength(const QString& vr) { return InTable(kLongLengthCodes, vr); }
bool CDicomVR::IsStandardCode(const QString& vr) { return InTable(kStandardCodes, vr); }
bool CDicomVR::IsStandardCode(char c0, char c1) { return InTable(kStandardCodes, c0, c1); }
