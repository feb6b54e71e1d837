/*
 * Builds plain text about files, from a single size up to one block per path. FileInfoText strings
 * together blocks from FileInfoBlock, which puts name and folder above the lines FileStatusLines
 * reads from the file system. A file that cannot be found still gets its block, just without
 * status lines.
 */
#include "document/fileinfo.h"

#include "platform/pathparts.h"

#include <QDateTime>
#include <QFileInfo>

#include <unistd.h>
#include <vector>

namespace {

const QString kSeparator = QString(102, QLatin1Char('-')) + QLatin1Char('\n');

QString TimeLine(const char* label, const QDateTime& time)
{
    return QLatin1String(label) + time.toLocalTime().toString(QStringLiteral("yyyy.MM.dd HH:mm"))
         + QLatin1Char('\n');
}

// The effective group is tested first because POSIX leaves open whether getgroups lists it. The
// first getgroups call only asks for the count; an error there or in the second call counts as no
// supplementary groups.
bool InGroup(uint gid)
{
    if (getegid() == gid)
        return true;
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(n > 0 ? n : 0));
    const int got = n > 0 ? getgroups(n, groups.data()) : 0;
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == gid)
            return true;
    return false;
}

// The mode bits of the class this process falls in (owner, group, others). The super-user
// may write any file, but a file marked read-only is still shown as read-only to it.
void Access(const QFileInfo& info, bool& readable, bool& writable)
{
    const QFile::Permissions p = info.permissions();
    // Only the first matching class decides, as in the system's own check: an owner with mode 0464
    // is shown as read-only even though the group may write.
    if (info.ownerId() == geteuid()) {
        readable = p.testFlag(QFile::ReadOwner);
        writable = p.testFlag(QFile::WriteOwner);
    } else if (InGroup(info.groupId())) {
        readable = p.testFlag(QFile::ReadGroup);
        writable = p.testFlag(QFile::WriteGroup);
    } else {
        readable = p.testFlag(QFile::ReadOther);
        writable = p.testFlag(QFile::WriteOther);
    }
}

}  // namespace

// Exactly 1048576 bytes still reads "1024.00KB"; one byte more reads "1.00MB".
QString FileSizeText(qint64 bytes)
{
    constexpr qint64 kMB = 1048576;
    return bytes <= kMB ? QString::number(double(bytes) / 1024.0, 'f', 2) + QLatin1String("KB")
                        : QString::number(double(bytes) / double(kMB), 'f', 2) + QLatin1String("MB");
}

QString FileStatusLines(const QString& path)
{
    QFileInfo info(path);
    info.setCaching(false);
    if (path.isEmpty() || !info.exists())
        return QString();
    QString text = QLatin1String("File Size:    ") + FileSizeText(info.size()) + QLatin1String("\n\n");
    if (const QDateTime born = info.birthTime(); born.isValid())
        text += TimeLine("Created:    ", born);
    text += TimeLine("Modified:    ", info.lastModified());
    text += TimeLine("Accessed:    ", info.lastRead()) + QLatin1Char('\n');
    // With neither right no Permissions line is written.
    bool readable = false, writable = false;
    Access(info, readable, writable);
    if (readable && writable)
        text += QLatin1String("Permissions:    Read-Write\n\n");
    else if (readable)
        text += QLatin1String("Permissions:    Read\n\n");
    else if (writable)
        text += QLatin1String("Permissions:    Write\n\n");
    return text;
}

// The heading must bring its own line end, as "Frame 1\n" does; an empty one adds no line.
QString FileInfoBlock(const QString& path, const QString& heading)
{
    return kSeparator + heading + QLatin1String("File Name:    ") + GetFileNamePart(path) + QLatin1Char('\n')
         + QLatin1String("File Path:    ") + GetFolderPart(path) + QLatin1Char('\n') + kSeparator
         + QLatin1Char('\n') + FileStatusLines(path);
}

QString FileInfoText(const QStringList& paths, bool frameNumbers)
{
    QString text;
    for (qsizetype k = 0; k < paths.size(); ++k)
        text += FileInfoBlock(paths[k], frameNumbers ? QStringLiteral("Frame %1\n").arg(k + 1) : QString());
    return text;
}
