#include "dicom/charset.h"

#include "dicom/dicomtag.h"
#include "platform/codepage.h"
#include "platform/memory.h"

#include <cstring>

namespace {

struct TermRow {
    const char* term;
    const char* iso2022Term;  // null when the row has one term
    int codePage;
};

// Searched in this order: the order settles texts that hold several terms
// ("ISO_IR 138" also holds "ISO_IR 13").
constexpr TermRow kTermTable[] = {
    {"ISO_IR 126", "ISO 2022 IR 126", 28597},
    {"ISO_IR 100", "ISO 2022 IR 100", 28591},
    {"ISO_IR 101", "ISO 2022 IR 101", 28592},
    {"ISO_IR 109", "ISO 2022 IR 109", 28593},
    {"ISO_IR 110", "ISO 2022 IR 110", 28594},
    {"ISO_IR 148", "ISO 2022 IR 148", 28599},
    {"ISO_IR 127", "ISO 2022 IR 127", 28596},
    {"ISO_IR 138", "ISO 2022 IR 138", 28598},
    {"ISO_IR 144", "ISO 2022 IR 144", 28595},
    {"ISO_IR 149", "ISO 2022 IR 149", 949},
    {"ISO_IR 192", "ISO 2022 IR 192", 65001},
    {"GB18030", nullptr, 54936},
    {"ISO_IR 166", "ISO 2022 IR 166", 874},
    {"ISO_IR 13", "ISO 2022 IR 13", 932},
    {"ISO_IR 14", "ISO 2022 IR 14", 932},
    {"ISO_IR 87", "ISO 2022 IR 87", 50222},
    {"ISO_IR 159", "ISO 2022 IR 159", 50222},
};

constexpr char kEscape = 0x1B;
constexpr char kKoreanDesignation[4] = {0x1B, '$', ')', 'C'};

// The three code pages of a multi-valued set: S1 before the first backslash,
// S2 and S3 after it (S2 = S3 when there is one backslash); an empty S2 takes
// S1, an empty S3 takes S2.
void SplitCharacterSet(const QString& charset, int codePages[3])
{
    const qsizetype first = charset.indexOf('\\');
    const QString s1 = charset.left(first);
    const QString rest = charset.mid(first + 1);
    const qsizetype second = rest.indexOf('\\');
    QString s2 = second >= 0 ? rest.left(second) : rest;
    QString s3 = second >= 0 ? rest.mid(second + 1) : rest;
    if (s2.isEmpty()) s2 = s1;
    if (s3.isEmpty()) s3 = s2;
    codePages[0] = CharacterSetToCodePage(s1);
    codePages[1] = CharacterSetToCodePage(s2);
    codePages[2] = CharacterSetToCodePage(s3);
}

// Whether the set takes the single-code-page path for a value with or
// without "=".
bool IsSingleSetPath(bool valueHasEquals, const QString& charset)
{
    return !valueHasEquals || !charset.contains('\\') || charset.startsWith('\\');
}

// Removes each escape byte that has at least four bytes after it, together
// with the three bytes that follow it (the Korean designations).
void RemoveKoreanEscapes(QByteArray& bytes)
{
    for (qsizetype i = 0; i + 4 < bytes.size();) {
        if (bytes[i] == kEscape)
            bytes.remove(i, 4);
        else
            ++i;
    }
}

// Puts the designation ESC $ ) C at the start of every component that follows
// a "=" or "^" after the first "=" (every component after the first when the
// value has no "="). A delimiter that ends the value gets none.
void InsertKoreanDesignations(QByteArray& bytes)
{
    const qsizetype firstEquals = bytes.indexOf('=');
    const qsizetype start = (firstEquals >= 0 ? firstEquals : 0) + 1;
    for (qsizetype j = start; j < bytes.size(); ++j) {
        const char before = bytes[j - 1];
        if ((before == '=' || before == '^') && bytes[j] != kEscape)
            bytes.insert(j, kKoreanDesignation, 4);
    }
}

// A copy of the bytes as a NUL-terminated plain heap block.
char* ToHeapString(const QByteArray& bytes)
{
    char* block = static_cast<char*>(VLAlloc(size_t(bytes.size()) + 1));
    if (!block) return nullptr;
    std::memcpy(block, bytes.constData(), size_t(bytes.size()));
    block[bytes.size()] = '\0';
    return block;
}

// Shift_JIS (ISO 2022 IR 13) reads no escapes, yet writers may announce the
// sets it holds anyway: ASCII or JIS-Roman into G0 (ESC ( B, ESC ( J) and
// katakana into G1 (ESC ) I). Those designations change nothing for it, so
// they are dropped instead of showing up as control characters.
QByteArray WithoutJisX0201Designations(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == kEscape && i + 2 < bytes.size()) {
            const char a = bytes[i + 1], b = bytes[i + 2];
            if ((a == '(' && (b == 'B' || b == 'J')) || (a == ')' && b == 'I')) {
                i += 2;
                continue;
            }
        }
        out += bytes[i];
    }
    return out;
}

QString DecodeWith(int codePage, QByteArrayView bytes)
{
    QString text;
    if (bytes.isEmpty()) return text;
    QByteArray cleaned;
    if (codePage == codepage::kJapaneseShiftJis && bytes.contains(kEscape)) {
        cleaned = WithoutJisX0201Designations(bytes);
        bytes = cleaned;
    }
    if (!BytesToText(codePage, bytes, text)) return QString();
    return text;
}

QByteArray EncodeWith(int codePage, const QString& text)
{
    QByteArray bytes;
    if (!text.isEmpty() && !TextToBytes(codePage, text, bytes)) return QByteArray();
    return bytes;
}

// G1 before the first separator, G2 up to the second (or the end), G3 after
// the second (empty when there is none; later separators stay inside G3).
template <typename Text, typename Sep>
void SplitGroups(const Text& value, Sep separator, Text groups[3], int& separators)
{
    const qsizetype first = value.indexOf(separator);
    groups[0] = value.left(first);
    const qsizetype second = value.indexOf(separator, first + 1);
    groups[1] = second >= 0 ? value.mid(first + 1, second - first - 1) : value.mid(first + 1);
    groups[2] = second >= 0 ? value.mid(second + 1) : Text();
    separators = int(value.count(separator));
}

}  // namespace

int CharacterSetToCodePage(const QString& charset)
{
    if (charset.isEmpty()) return 0;
    for (const TermRow& row : kTermTable) {
        if (charset.contains(QLatin1String(row.term))) return row.codePage;
        if (row.iso2022Term && charset.contains(QLatin1String(row.iso2022Term))) return row.codePage;
    }
    return 0;
}

QString DecodeTextSingleSet(const char* bytes, const QString& charset)
{
    if (!bytes) return QString();
    QByteArray copy(bytes);
    const int codePage = CharacterSetToCodePage(charset);
    if (codePage == codepage::kKorean) RemoveKoreanEscapes(copy);
    return DecodeWith(codePage, copy);
}

QString DecodeText(const char* bytes, const QString& charset)
{
    if (!bytes) return QString();
    const QByteArray value(bytes);
    if (IsSingleSetPath(value.contains('='), charset)) return DecodeTextSingleSet(bytes, charset);

    int codePages[3];
    SplitCharacterSet(charset, codePages);
    QByteArray groups[3];
    int separators = 0;
    SplitGroups(value, '=', groups, separators);
    QString text = DecodeWith(codePages[0], groups[0]);
    text += '=';
    text += DecodeWith(codePages[1], groups[1]);
    if (separators >= 2) {
        text += '=';
        text += DecodeWith(codePages[2], groups[2]);
    }
    return text;
}

char* EncodeTextSingleSet(uint16_t, uint16_t, const QString& text, const QString& charset)
{
    const int codePage = CharacterSetToCodePage(charset);
    QByteArray bytes = EncodeWith(codePage, text);
    if (codePage == codepage::kKorean) InsertKoreanDesignations(bytes);
    return ToHeapString(bytes);
}

char* EncodeText(uint16_t group, uint16_t element, const QString& text, const QString& charset)
{
    if (IsSingleSetPath(text.contains('='), charset)) return EncodeTextSingleSet(group, element, text, charset);

    int codePages[3];
    SplitCharacterSet(charset, codePages);
    QString groups[3];
    int separators = 0;
    SplitGroups(text, QChar('='), groups, separators);
    QByteArray bytes = EncodeWith(codePages[0], groups[0]);
    bytes += '=';
    bytes += EncodeWith(codePages[1], groups[1]);
    if (separators >= 2) {
        bytes += '=';
        bytes += EncodeWith(codePages[2], groups[2]);
    }
    return ToHeapString(bytes);
}

bool IsWhiteSpaceChar(char16_t c)
{
    if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) return true;
    if (c < 0x1680) return false;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x205F || c == 0x3000;
}

QString TrimWhiteSpace(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsWhiteSpaceChar(text[begin].unicode())) ++begin;
    while (end > begin && IsWhiteSpaceChar(text[end - 1].unicode())) --end;
    if (begin == 0 && end == text.size()) return text;
    return text.mid(begin, end - begin);
}

CDicomTag::CDicomTag(uint16_t group, uint16_t element, const QString& text, const QString& charset)
{
    Reset();
    QString value = TrimWhiteSpace(text);
    if (value.isEmpty()) value = text;
    char* encoded = EncodeText(group, element, value, charset);
    Set(group, element, encoded ? uint32_t(std::strlen(encoded)) : 0, encoded);
    VLFree(encoded);
}
