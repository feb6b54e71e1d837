/*
 * Deletes, copies and empties folder trees by walking open directory descriptors, with each entry
 * addressed relative to its parent's descriptor. The public functions open the caller's path
 * through OpenParent or OpenFolderNoFollow and hand the descriptor to a recursive worker. Deletion
 * passes back and forth between RemoveEntry and RemoveContents and ignores failures. A copy first
 * counts the files for the progress total, then CopyTree walks the source with one CopyRun
 * carrying counts, cancel and failure through all levels.
 */
#include "localdb/folderops.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// With O_NOFOLLOW and O_DIRECTORY the open fails on a link or a non-folder, so a check made
// earlier by name need not still hold.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Owns one descriptor and closes it on scope exit; -1 means none. Copying is disabled because two
// owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and tells whether the close (the last write-back) succeeded.
    bool close()
    {
        // The member is cleared before the close, so the destructor cannot close the number again.
        // Having nothing to close counts as success.
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    explicit operator bool() const { return m_fd >= 0; }
private:
    int m_fd;
};

// The names of a folder, read before anything in it changes.
bool ListNames(int folder, std::vector<std::string>& names)
{
    // closedir also closes the descriptor it was given, so the listing uses a duplicate. The
    // duplicate shares its read position with the original, hence the rewind: a copy lists the
    // source folder three times through one descriptor, and later listings would otherwise start
    // at the end.
    const int copy = ::dup(folder);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

// A sub-folder opened without following a link; one without read or search permission is given
// them first (ours to delete).
int OpenSubFolder(int parent, const char* name, bool makeAccessible)
{
    int fd = ::openat(parent, name, kDirFlags);
    if (fd < 0 && errno == EACCES && makeAccessible && ::fchmodat(parent, name, S_IRWXU, 0) == 0)
        fd = ::openat(parent, name, kDirFlags);
    return fd;
}

void RemoveContents(int folder);

// Whatever cannot be removed is left: its parent folder is then not empty, and the AT_REMOVEDIR
// call fails without harm to the rest.
void RemoveEntry(int parent, const char* name)
{
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // The info is that of the entry itself, so a link to a folder lands here and only the link
    // goes.
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent, name, 0);
        return;
    }
    Fd sub(OpenSubFolder(parent, name, true));
    if (!sub)
        return;
    RemoveContents(sub.get());
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void RemoveContents(int folder)
{
    // Only missing owner bits are added; mode 0555 becomes 0755.
    struct stat info {};
    // Entries of a read-only folder cannot be unlinked until it is writable.
    if (::fstat(folder, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(folder, (info.st_mode & 07777) | S_IRWXU);
    std::vector<std::string> names;
    if (!ListNames(folder, names))
        return;
    for (const std::string& name : names)
        RemoveEntry(folder, name.c_str());
}

// Splits a path into its parent folder (opened, links followed: the caller's path) and last name.
// False for an empty path, the root, "." and "..".
bool OpenParent(const QString& path, Fd& parent, QByteArray& name)
{
    QString p = QDir::fromNativeSeparators(path);
    // Trailing slashes would leave an empty last name: "/a/b//" is cut to "/a/b".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p.isEmpty() || p == QLatin1String("/"))
        return false;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // "/a/b" splits into "/a" and "b", "/a" into "/" and "a", and a bare "b" is looked up in the
    // current folder.
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : p.left(slash);
    name = QFile::encodeName(p.mid(slash + 1));
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    parent.reset(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return bool(parent);
}

// Links in the leading part of the path are followed, but the last name must be a real folder. The
// caller owns the returned descriptor; -1 on failure.
int OpenFolderNoFollow(const QString& path)
{
    Fd parent;
    QByteArray name;
    if (!OpenParent(path, parent, name))
        return -1;
    return ::openat(parent.get(), name.constData(), kDirFlags);
}

// Device and inode together identify a folder whatever path leads to it. While set is false
// nothing matches.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool set = false;
    bool Is(const struct stat& s) const { return set && s.st_dev == dev && s.st_ino == ino; }
};

// Applies the same choices as CopyTree (regular files, real sub-folders, target skipped), so the
// total fits the files it will try. A folder that cannot be opened or listed adds 0.
qint64 CountFiles(int folder, const Identity& skip)
{
    std::vector<std::string> names;
    if (!ListNames(folder, names))
        return 0;
    qint64 count = 0;
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || skip.Is(info))
            continue;
        if (S_ISREG(info.st_mode)) {
            ++count;
        } else if (S_ISDIR(info.st_mode)) {
            Fd sub(::openat(folder, name.c_str(), kDirFlags));
            if (sub)
                count += CountFiles(sub.get(), skip);
        }
    }
    return count;
}

// write may take fewer bytes than asked, so the loop continues from where it stopped. A result of
// 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// A fresh file beside the final name; its name is returned in temp.
int CreateTemporary(int folder, std::string& temp)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        temp = ".vlcopy-" + std::to_string(QRandomGenerator::global()->generate64()) + ".tmp";
        // O_EXCL makes sure the file is new; only a name already in use leads to another attempt.
        // The 0600 mode holds until CopyOneFile sets the final one.
        const int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool CopyOneFile(int fromFolder, int toFolder, const char* name)
{
    // O_NONBLOCK keeps the open from hanging if the name now belongs to a pipe; the fstat on the
    // opened file then rejects anything but a regular file.
    Fd in(::openat(fromFolder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::string temp;
    bool ok = false;
    {
        Fd out(CreateTemporary(toFolder, temp));
        if (!out)
            return false;
        std::vector<char> buffer(1 << 18);
        ok = true;
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            // An error clears ok and leaves through the same break as the end of the file, where n
            // is 0.
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            if (!WriteAll(out.get(), buffer.data(), n)) {
                ok = false;
                break;
            }
        }
        // Copies stay writable so that a later store, staging or delete can replace them.
        ok = ok && ::fchmod(out.get(), (info.st_mode & 0777) | S_IWUSR | S_IRUSR) == 0;
        // close stands first so that it runs even after a failure. A write error reported only at
        // close makes the copy fail before the rename.
        ok = out.close() && ok;
    }
    if (ok && ::renameat(toFolder, temp.c_str(), toFolder, name) == 0)
        return true;
    ::unlinkat(toFolder, temp.c_str(), 0);
    return false;
}

// Shared by all levels of one CopyTree walk. cancelled ends the walk; failed is only remembered,
// and the remaining entries are still copied.
struct CopyRun {
    const FolderCopyProgress& progress;
    Identity skip;
    qint64 total = 0;
    qint64 done = 0;
    bool cancelled = false;
    bool failed = false;
};

void CopyTree(int from, int to, CopyRun& run)
{
    std::vector<std::string> names;
    if (!ListNames(from, names)) {
        run.failed = true;
        return;
    }
    for (const std::string& name : names) {
        if (run.cancelled)
            return;
        struct stat info {};
        if (::fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            run.failed = true;
            continue;
        }
        // When the target lies inside the source, as in copying /a to /a/b, this keeps the walk
        // out of its own output.
        if (run.skip.Is(info))
            continue;
        if (S_ISREG(info.st_mode)) {
            // Asked before the file, so three good files report 0, 1 and 2 of 3;
            // CopyFolderContents sends the closing 3 of 3. A failed file does not raise done.
            if (run.progress && !run.progress(run.done, run.total)) {
                run.cancelled = true;
                return;
            }
            if (CopyOneFile(from, to, name.c_str()))
                ++run.done;
            else
                run.failed = true;
        } else if (S_ISDIR(info.st_mode)) {
            Fd sub(::openat(from, name.c_str(), kDirFlags));
            // An existing folder is merged into. EEXIST can also mean a file or link of that name,
            // which the open of target below refuses.
            if (!sub || (::mkdirat(to, name.c_str(), 0755) != 0 && errno != EEXIST)) {
                run.failed = true;
                continue;
            }
            Fd target(::openat(to, name.c_str(), kDirFlags));
            if (!target) {
                run.failed = true;
                continue;
            }
            CopyTree(sub.get(), target.get(), run);
        }
    }
}

}  // namespace

void DeleteFolderTree(const QString& path)
{
    Fd parent;
    QByteArray name;
    if (OpenParent(path, parent, name))
        RemoveEntry(parent.get(), name.constData());
}

bool CopyFolderContents(const QString& source, const QString& target, const FolderCopyProgress& progress,
                        FolderCopyOutcome* outcome)
{
    FolderCopyOutcome local;
    FolderCopyOutcome& result = outcome ? *outcome : local;
    // Clears what an earlier call left in the caller's outcome, so the early returns report zero
    // files and no message.
    result = FolderCopyOutcome();
    if (source.isEmpty() || target.isEmpty())
        return false;
    Fd from(OpenFolderNoFollow(source));
    if (!from)
        return false;
    std::vector<std::string> names;
    if (!ListNames(from.get(), names))
        return false;
    // Tested before mkpath, so an empty source creates no target. Any entry counts: a source
    // holding only links passes and succeeds with 0 files copied.
    if (names.empty()) {
        result.message = QStringLiteral("Nothing to do    ");
        return false;
    }
    if (!QDir().mkpath(target))
        return false;
    Fd to(OpenFolderNoFollow(target));
    struct stat fromInfo {}, toInfo {};
    if (!to || ::fstat(from.get(), &fromInfo) != 0 || ::fstat(to.get(), &toInfo) != 0)
        return false;
    // Source and target may be one folder under two different paths; comparing identities catches
    // that where comparing texts would not.
    if (fromInfo.st_dev == toInfo.st_dev && fromInfo.st_ino == toInfo.st_ino)
        return false;
    CopyRun run{progress, {toInfo.st_dev, toInfo.st_ino, true}};
    run.total = CountFiles(from.get(), run.skip);
    CopyTree(from.get(), to.get(), run);
    // The copy is over, so the answer to this last report is ignored.
    if (!run.cancelled && progress)
        progress(run.done, run.total);
    result.cancelled = run.cancelled;
    result.filesCopied = run.done;
    return !run.cancelled && !run.failed;
}

void EmptyFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // The descriptor stays open during the removal, so the work stays in this folder even if its
    // path is renamed meanwhile.
    Fd fd(OpenFolderNoFollow(folder));
    if (fd)
        RemoveContents(fd.get());
}
