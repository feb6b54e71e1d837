/*
 * Turns a folder name into name-ordered lists of DICOM files or of folders by recursive descent.
 * Both collectors normalize the root through BatchFolderPath, then pass one fresh set of visited
 * paths and one output list down the whole recursion, so the set spans a single call. The two
 * walks share the entry filter and the link rules; the file walk also reads the header of each
 * candidate, while the folder walk reads no file.
 */
#include "batch/batchwalk.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "dicom/dicomheader.h"

namespace {

// Hidden entries are listed too, so a dot-file that reads as DICOM is collected like the others.
constexpr QDir::Filters kEntries = QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot;

// Guards against entering a folder twice (bind mounts, links met in another form).
bool Enter(const QString& folder, QSet<QString>& seen)
{
    // canonicalFilePath resolves links and is empty for a path that does not exist, so a folder
    // removed during the walk is passed over.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || seen.contains(canonical))
        return false;
    seen.insert(canonical);
    return true;
}

// Directories that are no links, and regular files (links to files included); everything
// else (FIFOs, sockets, devices, dangling links) is passed over.
enum class EntryKind { Skip, Folder, File };

EntryKind KindOf(const QFileInfo& info)
{
    // isDir follows links, so a link to a folder arrives here as well and only isSymLink tells it
    // apart.
    if (info.isDir())
        return info.isSymLink() ? EntryKind::Skip : EntryKind::Folder;
    return info.isFile() ? EntryKind::File : EntryKind::Skip;
}

void WalkFiles(const QString& folder, bool sub, const MCBatchWalkPump& pump, const MCBatchWalkFilter& accept,
               QSet<QString>& seen, QStringList& out)
{
    if (!Enter(folder, seen))
        return;
    // The entries are listed whole before the loop, so files added to this folder while the pump
    // runs are not visited.
    const QFileInfoList entries = QDir(folder).entryInfoList(kEntries, QDir::Name);
    for (const QFileInfo& info : entries) {
        switch (KindOf(info)) {
        case EntryKind::Folder:
            if (sub)
                WalkFiles(info.absoluteFilePath() + QLatin1Char('/'), sub, pump, accept, seen, out);
            break;
        case EntryKind::File: {
            if (pump)
                pump();
            CDicomHeader header;
            // The break leaves the switch, not the loop: an unreadable or non-DICOM file is
            // dropped silently and the walk goes on.
            if (!header.ReadHeaderOnly(info.absoluteFilePath()))
                break;
            // The reader detects the kind before it stores the path, so a DICOMDIR known by its
            // name only would pass as an image.
            header.DetectContentKind();
            if (!accept || accept(header))
                out.append(info.absoluteFilePath());
            break;
        }
        case EntryKind::Skip:
            break;
        }
    }
}

void WalkFolders(const QString& folder, bool sub, QSet<QString>& seen, QStringList& out)
{
    if (!Enter(folder, seen))
        return;
    out.append(folder);
    if (!sub)
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(kEntries, QDir::Name);
    for (const QFileInfo& info : entries)
        if (KindOf(info) == EntryKind::Folder)
            WalkFolders(info.absoluteFilePath() + QLatin1Char('/'), sub, seen, out);
}

}  // namespace

QString BatchFolderPath(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return {};
    const QFileInfo info(QDir::fromNativeSeparators(folder));
    if (!info.isDir())
        return {};
    // cleanPath drops a trailing '/' except for the root: "/data/in/" becomes "/data/in" and gets
    // its slash back, while "/" must not become "//".
    QString path = QDir::cleanPath(info.absoluteFilePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QStringList CollectBatchFiles(const QString& folder, bool includeSubFolders, const MCBatchWalkPump& pump,
                              const MCBatchWalkFilter& accept)
{
    QStringList out;
    const QString root = BatchFolderPath(folder);
    if (root.isEmpty())
        return out;
    QSet<QString> seen;
    WalkFiles(root, includeSubFolders, pump, accept, seen, out);
    return out;
}

QStringList CollectFolders(const QString& folder, bool includeSubFolders)
{
    QStringList out;
    const QString root = BatchFolderPath(folder);
    if (root.isEmpty())
        return out;
    QSet<QString> seen;
    WalkFolders(root, includeSubFolders, seen, out);
    return out;
}
