#include "media/filenames.h"

#include "dicom/modality.h"
#include "media/mediaprogress.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

// Extensions DICOM files commonly carry besides the modality codes.
const char* const kDicomExtensions[] = {"dcm", "dic", "img", "ima", "nema", "nema2", "acr", "ani", "dat", "sl"};

bool IsDirectoryFileName(const QString& name)
{
    return name.compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("DICOMDIR.OLD"), Qt::CaseInsensitive) == 0;
}

using FolderId = std::pair<dev_t, ino_t>;

struct ScanState {
    std::set<FolderId> visited;
    MediaProgress* progress = nullptr;
    bool cancelled = false;
};

void ScanOne(CFileNames& list, ScanState& state, const QString& folder, const QString& prefix,
             const QByteArray& pattern, bool includeSubFolders)
{
    if (state.cancelled)
        return;
    if (folder.compare(QLatin1String("."), Qt::CaseInsensitive) == 0
        || folder.compare(QLatin1String(".."), Qt::CaseInsensitive) == 0)
        return;
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat self {};
    if (::fstat(fd, &self) != 0 || !state.visited.insert({self.st_dev, self.st_ino}).second) {
        ::close(fd);
        return;   // a folder reached twice (bind mounts, hard-linked trees) is scanned once
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    QStringList files;
    QStringList folders;
    while (dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (!std::strcmp(raw, ".") || !std::strcmp(raw, ".."))
            continue;
        if (::fnmatch(pattern.constData(), raw, 0) != 0)
            continue;
        const QString name = QFile::decodeName(raw);
        if (IsDirectoryFileName(name))
            continue;
        struct stat st {};
        if (::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            // A link to a file counts as the file; links to folders are not followed.
            if (::fstatat(fd, raw, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (includeSubFolders)
                folders.append(name);
        } else if (S_ISREG(st.st_mode)) {
            if (IsCandidateFileName(name))
                files.append(prefix + name);
        }
        // FIFOs, sockets and device files are never candidates.
    }
    ::closedir(dir);

    // Name order, so the result does not depend on how the file system lists.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a < b; });
    list.append(files);
    if (state.progress && !state.progress->Step(list.size())) {
        state.cancelled = true;
        return;
    }
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a < b; });
    for (const QString& sub : folders)
        ScanOne(list, state, AppendBackslash(folder) + sub, prefix + sub + QLatin1Char('/'), pattern, true);
}

bool FolderExists(const QString& folder)
{
    struct stat st {};
    return !folder.isEmpty() && ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

QString AppendBackslash(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

bool IsCandidateFileName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return true;
    const QString ext = name.mid(dot + 1);
    if (ext.size() == 1)
        return true;
    // Leading digits that read as a non-zero number: 001 and 12 qualify, 000 does not.
    for (QChar c : ext) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        if (c != QLatin1Char('0'))
            return true;
    }
    for (const char* known : kDicomExtensions)
        if (ext.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    // Row 0 has an empty code, so a name ending in "." qualifies too.
    for (const auto& row : theModalityTable)
        if (ext.compare(QLatin1String(row.code), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CFileNames::AddUnique(const QString& name)
{
    if (!contains(name))
        append(name);
    return true;
}

bool CFileNames::SetRelativeNames(const QString& folder, const QStringList& paths)
{
    clear();
    if (!FolderExists(folder))
        return false;
    for (const QString& path : paths)
        append(path.right(std::max<qsizetype>(0, path.size() - folder.size())));
    return !isEmpty();
}

bool CFileNames::CollectFolder(const QString& folder, bool includeSubFolders, MediaProgress* progress)
{
    clear();
    m_bCancelled = false;
    if (!FolderExists(folder))
        return false;
    ScanFolderRecursive(folder, QString(), QStringLiteral("*"), includeSubFolders, progress);
    return !isEmpty();
}

void CFileNames::ScanFolderRecursive(const QString& folder, const QString& prefix, const QString& pattern,
                                     bool includeSubFolders, MediaProgress* progress)
{
    ScanState state;
    state.progress = progress;
    ScanOne(*this, state, folder, prefix, QFile::encodeName(pattern.isEmpty() ? QStringLiteral("*") : pattern),
            includeSubFolders);
    if (state.cancelled)
        m_bCancelled = true;
}
