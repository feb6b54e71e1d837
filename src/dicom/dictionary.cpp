#include "dicom/dictionary.h"
#include "dicom/dicomvr.h"

#include "platform/codepage.h"

#include <QFile>
#include <cstring>

namespace {

QString AnsiToQString(const char* text)
{
    return BytesToText(kAnsiCodePage, QByteArrayView(text, static_cast<qsizetype>(std::strlen(text))));
}

// The VR text of a row. Every element built takes its VR from here, so the
// usual two capital letters are the VR holder's shared texts rather than
// converted and allocated per element.
QString VRText(const char* vr)
{
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (capital(vr[0]) && capital(vr[1]) && vr[2] == '\0') {
        CDicomVR code;
        code.SetBytes(vr[0], vr[1]);
        return code.Get();
    }
    return AnsiToQString(vr);
}

// Copies at most size-1 bytes and terminates; the rest of the field is zero.
void CopyField(char* field, std::size_t size, const char* text, std::size_t len)
{
    std::memset(field, 0, size);
    std::memcpy(field, text, len < size ? len : size - 1);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A cursor over one line of a user dictionary file. Locale-independent, and
// nothing is read past the line.
struct LineScanner {
    const char* p;
    const char* end;

    void SkipBlanks()
    {
        while (p < end && IsBlank(*p)) ++p;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return p >= end;
    }
    // A hexadecimal number with an optional 0x prefix that fits 16 bits.
    bool Hex16(uint16_t& value)
    {
        SkipBlanks();
        const char* q = p;
        if (end - q >= 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) q += 2;
        uint32_t v = 0;
        const char* digits = q;
        while (q < end && !IsBlank(*q)) {
            const char c = *q;
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * 16 + static_cast<uint32_t>(d);
            if (v > 0xFFFF) return false;
            ++q;
        }
        if (q == digits) return false;
        value = static_cast<uint16_t>(v);
        p = q;
        return true;
    }
    // The next run of non-blank characters.
    bool Word(const char*& begin, std::size_t& len)
    {
        SkipBlanks();
        if (p >= end) return false;
        begin = p;
        while (p < end && !IsBlank(*p)) ++p;
        len = static_cast<std::size_t>(p - begin);
        return true;
    }
};

// Longest line piece taken at once; a longer line is read as several lines.
constexpr qint64 kMaxLinePiece = 1022;

}  // namespace

CDicomDictionary::CDicomDictionary()
{
    Load();
}

CDicomDictionary::~CDicomDictionary() = default;

void CDicomDictionary::LoadBuiltin()
{
    m_map.clear();
    m_map.reserve(static_cast<size_t>(g_BuiltinDictionaryCount));
    m_nBuiltinCount = g_BuiltinDictionaryCount;
    m_pBuiltinTable = g_BuiltinDictionary;
    for (int i = 0; i < m_nBuiltinCount; ++i) {
        const DictionaryEntry& row = m_pBuiltinTable[i];
        // emplace keeps the earlier row of a repeated key
        m_map.emplace(MakeKey(row.group, row.element), row);
    }
}

bool CDicomDictionary::Load()
{
    LoadBuiltin();
    return true;
}

bool CDicomDictionary::Load(const QString& path)
{
    LoadBuiltin();
    if (path.isEmpty()) return false;
    return MergeUserFile(path);
}

bool CDicomDictionary::MergeUserFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;

    while (!file.atEnd()) {
        const QByteArray line = file.readLine(kMaxLinePiece + 1);
        if (line.isEmpty()) break;  // read error
        LineScanner scan{line.constData(), line.constData() + line.size()};
        if (scan.AtEnd()) break;  // an empty or blank line ends the file

        uint16_t group = 0, element = 0;
        const char* vr = nullptr;
        const char* name = nullptr;
        std::size_t vrLen = 0, nameLen = 0;
        // Lines that do not hold the four fields, or whose VR word is not a
        // VR, are skipped rather than merged half-read.
        if (!scan.Hex16(group) || !scan.Hex16(element) || !scan.Word(vr, vrLen) || vrLen > 2 ||
            !scan.Word(name, nameLen))
            continue;
        // The name runs from its first word to the end of the line.
        const char* nameEnd = name;
        while (nameEnd < scan.end && *nameEnd != '\r' && *nameEnd != '\n') ++nameEnd;

        DictionaryEntry& entry = m_map[MakeKey(group, element)];
        entry.group = group;
        entry.element = element;
        CopyField(entry.name, sizeof entry.name, name, static_cast<std::size_t>(nameEnd - name));
        CopyField(entry.vr, sizeof entry.vr, vr, vrLen);
        std::memset(entry.vr2, 0, sizeof entry.vr2);
        std::memset(entry.reserved, 0, sizeof entry.reserved);
    }
    return true;
}

const DictionaryEntry* CDicomDictionary::Find(uint16_t group, uint16_t element) const
{
    const auto it = m_map.find(MakeKey(group, element));
    return it == m_map.end() ? nullptr : &it->second;
}

QString CDicomDictionary::GetVR(uint16_t group, uint16_t element) const
{
    const DictionaryEntry* entry = Find(group, element);
    return entry ? VRText(entry->vr) : QString();
}

QString CDicomDictionary::GetName(uint16_t group, uint16_t element) const
{
    const DictionaryEntry* entry = Find(group, element);
    return entry ? AnsiToQString(entry->name) : QString();
}

uint16_t FoldRepeatingGroup(uint16_t group)
{
    if (group & 1) return group;  // private groups are never folded
    if ((group & 0xFF00) == 0x5400) group = 0x5400;
    if (group >= 0x6000 && group <= 0x6FFF) group = 0x6000;
    return group;
}

QString GetDictionaryVR(uint16_t group, uint16_t element)
{
    return theDicomDictionary.GetVR(FoldRepeatingGroup(group), element);
}

QString GetDictionaryName(uint16_t group, uint16_t element)
{
    return theDicomDictionary.GetName(FoldRepeatingGroup(group), element);
}
