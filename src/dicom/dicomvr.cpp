#include "dicom/dicomvr.h"
#include <QChar>
#include <cctype>
#include <cstring>

namespace {

bool OneOf(const QString& vr, std::initializer_list<const char*> codes)
{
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

constexpr const char* kLongLengthCodes[] = {
    "OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV",
};

template <size_t N>
bool InTable(const char* const (&table)[N], char c0, char c1)
{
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
    if (vr.size() != 2 || vr.at(0).unicode() > 0x7F || vr.at(1).unicode() > 0x7F)
        return false;
    return InTable(table, static_cast<char>(vr.at(0).unicode()), static_cast<char>(vr.at(1).unicode()));
}

}  // namespace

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

bool CDicomVR::HasLongLength(const QString& vr) { return InTable(kLongLengthCodes, vr); }
bool CDicomVR::IsStandardCode(const QString& vr) { return InTable(kStandardCodes, vr); }
bool CDicomVR::IsStandardCode(char c0, char c1) { return InTable(kStandardCodes, c0, c1); }
bool CDicomVR::HasLongLength(char c0, char c1) { return InTable(kLongLengthCodes, c0, c1); }
