/*
 * Turns free text into a folder name in two stages: MakeFolderName blanks reserved characters, and
 * SafeFolderPart drops controls and leading dots from that result and then limits its length.
 */
#include "platform/foldernames.h"

#include <QStringView>

namespace {
constexpr qsizetype kPartUnits = 64;
constexpr qsizetype kPartUtf8Bytes = 120;
}  // namespace

QString MakeFolderName(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        if (QStringView(u"^\\/:<>*\"?|").contains(c))
            c = QLatin1Char(' ');
    return s.trimmed();
}

QString SafeFolderPart(const QString& text)
{
    QString s;
    for (const QChar c : MakeFolderName(text))
        if (c.category() != QChar::Other_Control)
            s.append(c);
    // Removing dots can expose blanks with more dots behind them, hence the loop: ". .a" becomes
    // ".a" and then "a".
    for (;;) {
        s = s.trimmed();
        qsizetype dots = 0;
        while (dots < s.size() && s.at(dots) == QLatin1Char('.'))
            ++dots;
        if (dots == 0)
            break;
        s.remove(0, dots);
    }
    qsizetype units = 0;
    qsizetype bytes = 0;
    while (units < s.size()) {
        const char16_t u = s.at(units).unicode();
        const bool pair = QChar::isHighSurrogate(u) && units + 1 < s.size() && s.at(units + 1).isLowSurrogate();
        const qsizetype n = pair ? 2 : 1;
        const qsizetype b = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        // Whichever limit comes first ends the name; three-byte characters stop at 40.
        if (units + n > kPartUnits || bytes + b > kPartUtf8Bytes)
            break;
        units += n;
        bytes += b;
    }
    // The cut may fall just after a blank, so the end is trimmed again.
    return s.left(units).trimmed();
}
