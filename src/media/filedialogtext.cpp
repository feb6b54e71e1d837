#include "media/filedialogtext.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

QStringList CollectSelectedNames(const QString& text)
{
    if (text.isEmpty())
        return {};
    if (!text.startsWith(QLatin1Char('"')))
        return {text};
    QStringList names;
    qsizetype start = -1;   // first character of the name being read, -1 between names
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('"'))
            continue;
        if (start < 0)
            start = i + 1;
        else if (i + 1 == text.size() || text[i + 1] == QLatin1Char(' ')) {
            names << text.mid(start, i - start);
            start = -1;
        }
    }
    return names;
}

QString ShortenPathForMenu(const QString& path)
{
    constexpr qsizetype kLimit = 80;
    constexpr qsizetype kMinBeginning = 3;   // keeps a root such as "C:/" or "/ho"
    if (path.size() <= kLimit)
        return path;
    const bool isFolder = path.endsWith(QLatin1Char('/'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), isFolder ? path.size() - 2 : -1);
    const QString last = path.mid(slash + 1);   // the whole path when it has no '/'
    const qsizetype folderLength = path.size() - last.size();
    qsizetype keep = kLimit - folderLength;
    // A short folder part would let the beginning run into the last component: keep the
    // label near the limit instead.
    if (keep > folderLength)
        keep = std::min(kLimit - 4 - last.size(), folderLength);
    keep = std::max(keep, kMinBeginning);
    return path.left(keep) + QStringLiteral(".../") + last;
}

uint64_t GetFileLength(const QString& path)
{
    // A FIFO or device would block the open or report no length.
    if (!QFileInfo(path).isFile())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return uint64_t(std::max<qint64>(file.size(), 0));
}
