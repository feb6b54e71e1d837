/*
 * Turns custom palette records into text and back, and moves them between disk and the in-memory
 * palette list. Loading a folder parses the bytes of each readable file into a record on the stack
 * and hands it to AddCustomPalette, which keeps its own copy. Saving goes the other way: the
 * record is copied, its name is cut to what one line can carry, and the text is written through
 * WriteFileReplacing. Parser and writer share one name limit, so a name that was cut for saving
 * reads back unchanged.
 */
#include "imaging/palettefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/replacefile.h"

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One "%d" at pos: white space, a sign, digits; clamped to 32 bits. False when no digit follows.
bool ReadInt(QByteArrayView text, qsizetype& pos, int32_t& value)
{
    qsizetype p = pos;
    while (p < text.size() && IsSpace(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
    int64_t v = 0;
    // Digits past the limit are still consumed but no longer added, so v cannot overflow:
    // 99999999999 stops growing at 9999999999 and is then clamped to 2147483647.
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        if (v <= int64_t(std::numeric_limits<int32_t>::max()) + 1) v = v * 10 + (text[p] - '0');
    v = negative ? -v : v;
    value = int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    pos = p;
    return true;
}

}  // namespace

bool ParsePaletteText(QByteArrayView text, MCCustomPalette& palette)
{
    std::memset(&palette, 0, sizeof palette);
    if (text.isEmpty()) return false;
    // The first line as a line reader of 254 bytes takes it: a longer line's rest is read as values.
    qsizetype lineEnd = 0;
    while (lineEnd < text.size() && lineEnd < kPaletteFileNameBytes && text[lineEnd] != '\n') ++lineEnd;
    qsizetype pos = lineEnd < text.size() && text[lineEnd] == '\n' ? lineEnd + 1 : lineEnd;
    qsizetype nameLength = lineEnd;
    // A CR is dropped only when its LF was consumed too. A 254-byte name stops before its CR LF,
    // which ReadInt then skips as white space.
    if (nameLength > 0 && text[nameLength - 1] == '\r' && pos > lineEnd) --nameLength;
    std::memcpy(palette.name, text.data(), size_t(nameLength));
    int32_t* channels[3] = {palette.red, palette.green, palette.blue};
    // Running out of numbers is not an error: the entries not reached keep the 0 from the memset.
    for (int i = 0; i < 256; ++i)
        for (int32_t* channel : channels)
            if (!ReadInt(text, pos, channel[i])) return true;
    return true;
}

void NormalizePaletteName(MCCustomPalette& palette)
{
    palette.name[sizeof palette.name - 1] = 0;
    size_t n = std::strlen(palette.name);
    n = std::min<size_t>(n, kPaletteFileNameBytes);
    // Setting n to i also ends the loop, so the cut falls at the first line break.
    for (size_t i = 0; i < n; ++i)
        if (palette.name[i] == '\r' || palette.name[i] == '\n') n = i;
    std::memset(palette.name + n, 0, sizeof palette.name - n);
}

QByteArray PaletteFileText(const MCCustomPalette& palette)
{
    MCCustomPalette p = palette;
    NormalizePaletteName(p);
    QByteArray out(p.name);
    out.append("\r\n");
    for (int i = 0; i < 256; ++i) {
        out.append(QByteArray::number(p.red[i])).append('\t');
        out.append(QByteArray::number(p.green[i])).append('\t');
        out.append(QByteArray::number(p.blue[i])).append("\r\n");
    }
    return out;
}

bool SavePaletteFile(const QString& path, const MCCustomPalette& palette)
{
    return WriteFileReplacing(path, PaletteFileText(palette));
}

int LoadPaletteFolder(const QString& folder)
{
    const QDir dir(folder);
    int added = 0;
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        if (!info.isFile()) continue;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        MCCustomPalette palette;
        if (!ParsePaletteText(file.readAll(), palette)) continue;
        if (AddCustomPalette(palette)) ++added;
    }
    return added;
}

QString SafePaletteFileName(const QString& name)
{
    QString safe = name;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    // Runs after the separators are replaced: "../a" becomes ".._a" and then "___a".
    for (QChar& c : safe) {
        if (c != QLatin1Char('.')) break;
        c = QLatin1Char('_');
    }
    return safe;
}
