// Header text dump, person-name blanking and date texts.
#include "dicom/tagdump.h"
#include "dicom/dicomheader.h"
#include "platform/replacefile.h"
#include <QIODevice>
#include <QBuffer>
#include <charconv>
#include <cstring>

namespace {

// Lists a data set as UTF-16LE text, blanks PN values in the element tree or in a raw file buffer,
// and formats time stamps. The listing is built by recursion: each element outside group FFFE
// becomes one line, and its children follow with the character set that applies to them. The whole
// text is collected in memory before it goes to disk. Both kinds of blanking walk the element tree
// through a pair of functions that call each other; the file variant uses a recorded position only
// after finding the element's tag in front of it.
constexpr int kNameColumn = 48;
constexpr qsizetype kLineBuffer = 8192;   // wide characters of one formatted part, terminator included

// Splits each UTF-16 unit by hand, low byte first, so the output is little-endian on any host:
// U+0416 becomes 16 04.
void Write(QIODevice* stream, const QString& text)
{
    QByteArray bytes;
    bytes.resize(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        bytes[2 * i] = static_cast<char>(c & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(c >> 8);
    }
    stream->write(bytes);
}

// Builds the number from the last byte down, so neither the host's byte order nor the alignment of
// p matters: bytes 34 12 give 0x1234. With a size above 8 the higher bytes would be shifted out.
uint64_t ReadLE(const uint8_t* p, int size)
{
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

template <typename T>
void AppendInteger(QString& text, T value)
{
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    text += QLatin1String(buffer, r.ptr - buffer);
}

// The buffer fits the largest double: a sign, 309 digits, the point and 6 decimals make 317
// characters.
void AppendFixed(QString& text, double value)
{
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (r.ec == std::errc())
        text += QLatin1String(buffer, r.ptr - buffer);
}

QString NameColumn(const CDicomTag* element)
{
    QString name = element->GetName();
    if (name.isEmpty())
        name = QStringLiteral("<Unknown Tag>");
    // A name of exactly 48 characters is cut as well: 45 characters plus the dots fill the column,
    // so the fields after it stay aligned.
    if (name.size() >= kNameColumn)
        return name.left(kNameColumn - 3) + QStringLiteral("...");
    return name.leftJustified(kNameColumn, QLatin1Char(' '));
}

// The bytes the value line shows: the value, or for native pixel data (held
// as frames) the first frame.
const uint8_t* ShownBytes(const CDicomTag* element, uint32_t& length)
{
    length = element->GetLength();
    if (length == CTagData::kUndefinedLength)
        return nullptr;
    if (element->GetData())
        return element->GetData();
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(element);
    if (pixels && pixels->GetFragmentCount() && pixels->GetFragment(0)) {
        // The element's own length does not describe a frame, so length is replaced together with
        // the pointer.
        length = pixels->GetFragmentLength(0);
        return pixels->GetFragment(0);
    }
    return nullptr;
}

QString ValueColumn(const CDicomTag* element, const QString& vr, const QString& charset)
{
    uint32_t length = 0;
    const uint8_t* data = ShownBytes(element, length);
    if (!data || length == 0)
        return QString();
    QString text = QStringLiteral("Value: ");
    if (vr == QLatin1String("OW")) {
        // Shows at most four bytes, in hexadecimal without leading zeros: 0A FF 00 10 gives
        // a,ff,0,10.
        const uint32_t shown = std::min<uint32_t>(length, 4);
        for (uint32_t i = 0; i < shown; ++i) {
            if (i)
                text += QLatin1Char(',');
            text += QString::number(data[i], 16);
        }
        return text;
    }
    int size = 0;
    if (vr == QLatin1String("US") || vr == QLatin1String("SS"))
        size = 2;
    else if (vr == QLatin1String("UL") || vr == QLatin1String("SL") || vr == QLatin1String("FL"))
        size = 4;
    else if (vr == QLatin1String("FD"))
        size = 8;
    if (size) {
        // Cut at the line buffer: a long list of large reals would otherwise
        // grow the line to many times the value's size.
        const uint32_t count = length / uint32_t(size);
        // Bytes beyond the last whole value are not shown: a US value of 7 bytes gives 3 numbers.
        // The size of the text is tested before each number, so the last one may overshoot and is
        // cut after the loop.
        for (uint32_t i = 0; i < count && text.size() < kLineBuffer - 1; ++i) {
            const uint64_t raw = ReadLE(data + uint64_t(i) * size, size);
            if (vr == QLatin1String("US"))
                AppendInteger(text, uint16_t(raw));
            else if (vr == QLatin1String("SS"))
                AppendInteger(text, int16_t(uint16_t(raw)));
            else if (vr == QLatin1String("UL"))
                AppendInteger(text, uint32_t(raw));
            else if (vr == QLatin1String("SL"))
                AppendInteger(text, int32_t(uint32_t(raw)));
            else if (vr == QLatin1String("FL")) {
                float f;
                const uint32_t bits = uint32_t(raw);
                // The bits are copied, not converted: 0x3F800000 has to come out as 1.0.
                std::memcpy(&f, &bits, 4);
                AppendFixed(text, double(f));
            } else {
                double d;
                std::memcpy(&d, &raw, 8);
                AppendFixed(text, d);
            }
            text += QLatin1Char(' ');
        }
        if (text.size() > kLineBuffer - 1)
            text.truncate(kLineBuffer - 1);
        return text;
    }
    const QString value = element->GetValueText(charset);
    if (value.isEmpty())
        return QString();
    text += value;
    if (text.size() > kLineBuffer - 1)
        text.truncate(kLineBuffer - 1);
    return text;
}

bool IsPN(const CDicomTag* element) { return element->GetVR() == QLatin1String("PN"); }

}  // namespace

void DumpTagToText(QIODevice* stream, const CDicomTag* element, int32_t depth, QString charset)
{
    if (!stream || !element)
        return;
    if (element->m_nGroup != 0xFFFE) {
        // Items have no line and do not deepen the indent. A top-level sequence goes from -1 to 0
        // and gets no tab; its item passes 0 on unchanged, and the item's elements go to 1 and get
        // one tab.
        ++depth;
        QString line(depth > 0 ? depth : 0, QLatin1Char('\t'));
        line += QString::asprintf("(%04X,%04X)\t", element->m_nGroup, element->m_nElement);
        line += NameColumn(element) + QLatin1Char('\t');
        const QString vr = element->GetVR();
        line += QStringLiteral("VR: ") + vr + QLatin1Char('\t');
        const uint32_t length = element->GetLength();
        QString lengthText = QStringLiteral("Length: ");
        if (length == CTagData::kUndefinedLength)
            lengthText += QStringLiteral("FFFFFFFF");
        else
            AppendInteger(lengthText, length);
        line += lengthText + QStringLiteral("\t ");
        line += ValueColumn(element, vr, charset);
        line += QStringLiteral("\r\n");
        Write(stream, line);
    }
    // An item's own character set decodes its elements.
    QString childCharset = charset;
    // This pass ends before the recursion starts, so the set also holds for children that stand
    // ahead of (0008,0005).
    for (const CDicomTag* child : element->m_Items)
        if (child && child->m_nGroup == 0x0008 && child->m_nElement == 0x0005)
            childCharset = child->GetValueText(QString());
    for (const CDicomTag* child : element->m_Items)
        DumpTagToText(stream, child, depth, childCharset);
}

bool DumpHeaderToTextFile(const CDicomHeader& header, const QString& path)
{
    QByteArray text;
    QBuffer file(&text);
    file.open(QIODevice::WriteOnly);
    file.write("\xFF\xFE", 2);
    const CDicomTag* cs = header.FindTag(0x0008, 0x0005);
    // The value that names the character set is itself read with an empty set, as none is known
    // yet.
    const QString charset = cs ? cs->GetValueText(QString()) : QString();
    for (const CDicomTag* element : header)
        DumpTagToText(&file, element, -1, charset);
    file.close();
    return WriteFileReplacing(path, text);
}

void BlankPersonName(CDicomTag* element)
{
    if (!element)
        return;
    const uint32_t length = element->GetLength();
    // The length must be a real count: all ones would make memset run far past the block.
    if (element->m_Value.m_pData && length && length != CTagData::kUndefinedLength && IsPN(element))
        std::memset(element->m_Value.m_pData, ' ', length);
    BlankPersonNamesInItems(element->m_Items);
}

void BlankPersonNamesInItems(CDicomTagList& list)
{
    for (CDicomTag* element : list) {
        if (!element)
            continue;
        BlankPersonName(element);
    }
}

uint8_t* FileValue(uint8_t* buffer, uint64_t size, const CDicomTag* element, uint64_t& length)
{
    length = element->GetFileValueLength();
    const uint64_t offset = element->GetValueOffset();
    // offset is compared with size first, so size - offset cannot wrap; a sum of offset and length
    // could overflow. An offset under 8 leaves no room for a tag and a length field. length stays
    // set even when null is returned.
    if (!buffer || length == 0 || length == CTagData::kUndefinedLength || offset < 8 || offset > size
        || length > size - offset)
        return nullptr;
    const uint16_t g = element->m_nGroup, e = element->m_nElement;
    // Accepts the tag in either byte order: (0010,0020) may stand as 10 00 20 00 or as 00 10 00
    // 20. The test of back keeps the 12-byte probe inside the buffer when offset is 8 to 11.
    const auto tagAt = [&](uint64_t back) {
        if (offset < back)
            return false;
        const uint8_t* tag = buffer + offset - back;
        const bool little = tag[0] == (g & 0xFF) && tag[1] == (g >> 8) && tag[2] == (e & 0xFF) && tag[3] == (e >> 8);
        const bool big = tag[0] == (g >> 8) && tag[1] == (g & 0xFF) && tag[2] == (e >> 8) && tag[3] == (e & 0xFF);
        return little || big;
    };
    return tagAt(8) || tagAt(12) ? buffer + offset : nullptr;
}

void BlankPersonNameInFile(uint8_t* buffer, uint64_t size, const CDicomTag* element)
{
    if (!element)
        return;
    if (IsPN(element)) {
        uint64_t length = 0;
        if (uint8_t* value = FileValue(buffer, size, element, length))
            std::memset(value, ' ', static_cast<size_t>(length));
    }
    // Items are walked even when the element's own value was left alone, since each nested element
    // is checked against its own recorded place.
    BlankPersonNamesInFileItems(buffer, size, element->m_Items);
}

void BlankPersonNamesInFileItems(uint8_t* buffer, uint64_t size, const CDicomTagList& list)
{
    for (const CDicomTag* element : list)
        BlankPersonNameInFile(buffer, size, element);
}

QString MCDateTime::Format(int32_t style) const
{
    const int y = year, mo = month, d = day;
    switch (style) {
    case 0: return QString::asprintf("%04d/%02d/%02d", y, mo, d);
    case 1: return QString::asprintf("%02d/%02d/%04d", mo, d, y);
    case 2: return QString::asprintf("%02d/%02d/%02d", mo, d, y % 100);
    case 3: return QString::asprintf("%02d/%02d/%04d", d, mo, y);
    case 4: return QString::asprintf("%02d/%02d/%02d", d, mo, y % 100);
    case 5: return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, int(hour), int(minute), int(second));
    default: return QString();
    }
}
