/*
 * Lists a folder for a directory walk and opens single files, checking open descriptors rather
 * than paths so that the object checked is the object used. The caller keeps one visited set for
 * the whole walk and passes it to each listing.
 */
#include "media/folderentries.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ListFolderEntries(const QString& folder, MCVisitedFolders& visited, std::vector<MCFolderEntry>& entries,
                       const std::function<bool(const char* rawName)>& keep)
{
    entries.clear();
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat self {};
    // The insert both tests and records the folder, so a second listing with the same set returns
    // false even if this one fails further down.
    if (::fstat(fd, &self) != 0 || !visited.insert({self.st_dev, self.st_ino}).second) {
        ::close(fd);
        return false;
    }
    // On success the stream owns fd and closedir closes it; only a failed fdopendir leaves it to
    // be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (!std::strcmp(raw, ".") || !std::strcmp(raw, ".."))
            continue;
        if (keep && !keep(raw))
            continue;
        struct stat st {};
        // Without following links, a link to a folder shows up as a link here and not as a folder
        // to enter.
        if (::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            // A link to a file counts as the file; links to folders are not followed.
            if (::fstatat(fd, raw, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))
            entries.push_back({QFile::decodeName(raw), S_ISDIR(st.st_mode)});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const MCFolderEntry& a, const MCFolderEntry& b) { return a.name < b.name; });
    return true;
}

std::FILE* OpenRegularFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}
