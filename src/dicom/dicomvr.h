#pragma once
// The value representation of one element, and predicates over VR codes.
#include <QString>

class CDicomVR {
public:
    CDicomVR() = default;
    virtual ~CDicomVR() = default;

    void Set(const QString& code) { m_strCode = code.toUpper(); }
    void SetUL() { m_strCode = QStringLiteral("UL"); }
    // The code, or the alternative code when the code is empty.
    QString Get() const { return m_strCode.isEmpty() ? m_strAltCode : m_strCode; }
    // The code (not the alternative) equals the upper-cased text.
    bool Equals(const QString& code) const { return m_strCode == code.toUpper(); }
    void Clear() { m_strCode.clear(); m_strAltCode.clear(); }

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
    // One of the 34 standard VR codes (upper-cased compare).
    static bool IsStandardCode(const QString& vr);
    // The same for two raw bytes of a file, case-insensitive.
    static bool IsStandardCode(char c0, char c1);
    static bool HasLongLength(char c0, char c1);

    QString m_strCode;      // upper-cased; empty while unknown
    QString m_strAltCode;   // counts only when the code is empty; nothing fills it
};
