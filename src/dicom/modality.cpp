/*
 * Translates between modality codes and numbers by scanning theModalityTable from its start, so
 * the first match wins; both code lookups end in FindRow.
 */
#include "dicom/modality.h"

namespace {

char FoldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Case-insensitive compare of ASCII letters, independent of the locale.
bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    // Equal only if both strings ended together: "CT" against "CTA" stops at NUL versus 'A' and
    // fails.
    return *a == *b;
}

}  // namespace

const CDicomModality::CDicomModalityData* CDicomModality::FindRow(const char* code)
{
    if (!code) return nullptr;
    for (const auto& row : theModalityTable)
        if (EqualNoCase(row.code, code)) return &row;
    return nullptr;
}

int CDicomModality::FindNumber(const char* code)
{
    const CDicomModalityData* row = FindRow(code);
    return row ? row->number : 0;
}

int CDicomModality::FindNumber(const QString& code)
{
    // The codes are ASCII: any other character cannot match.
    for (QChar c : code)
        if (c.unicode() >= 0x80) return 0;
    // The temporary byte array lives until the call returns, so the pointer stays valid
    // throughout.
    return FindNumber(code.toLatin1().constData());
}

const char* CDicomModality::FindCode(int number)
{
    // Numbers can repeat, so a code turned into its number and back may come out as an earlier
    // row's code.
    for (const auto& row : theModalityTable)
        if (row.number == number) return row.code;
    return nullptr;
}
