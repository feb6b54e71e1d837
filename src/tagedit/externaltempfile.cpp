/*
 * Puts an element's bytes on disk and lets the desktop open the result. Both the constructor and
 * Write enter the folder through OpenFolder, which hands back a checked descriptor that its caller
 * must close. The constructor uses it to sweep out leftovers, while Write uses it to create one
 * new file and returns its path, which can then go to the installed opener. The extension check is
 * a separate step that Write does not perform itself.
 */
#include "tagedit/externaltempfile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DesktopOpener : public IVLFileOpener {
public:
    // fromLocalFile keeps characters such as # or % part of the path; parsed as URL text they
    // would change its meaning.
    bool OpenFile(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
};

DesktopOpener g_desktopOpener;
IVLFileOpener* g_opener = &g_desktopOpener;

const char* const kPrefix = "~VarloTempFile";
// The prefix of an older naming; such files are the program's too.
const char* const kOldPrefix = "~VarloDicomTemp";
// Names tried before a View gives up: far more than one run makes.
constexpr int kMaxTries = 100000;

// Reads errno at the moment of the call, so a system call made before it can replace the reason
// reported.
QString Reason(const char* what) { return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)); }

bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

}  // namespace

IVLFileOpener& VLFileOpener() { return *g_opener; }

void SetVLFileOpener(IVLFileOpener* opener) { g_opener = opener ? opener : &g_desktopOpener; }

bool IsViewerExtensionAllowed(const QString& extension)
{
    static const char* const kTypes[] = {
        // documents
        "pdf", "txt", "rtf", "doc", "docx", "odt", "ods", "odp", "xls", "xlsx", "ppt", "pptx", "csv", "xml",
        // pictures
        "png", "jpg", "jpeg", "jpe", "jfif", "gif", "bmp", "dib", "ico", "cur", "tif", "tiff", "webp", "tga", "pcx",
        "pbm", "pgm", "ppm", "pnm", "j2k", "jp2", "jpx", "jpf", "jpc", "jls", "heic", "heif", "avif", "emf", "wmf",
        // sounds
        "wav", "mp3", "ogg", "oga", "opus", "flac", "aac", "m4a", "wma", "aif", "aiff", "au", "snd", "mid", "midi"};
    if (extension.isEmpty() || extension.size() > 16)
        return false;
    // The ASCII test is needed because isLetterOrNumber also accepts letters and digits of other
    // scripts. Dots and slashes fail here too.
    for (QChar c : extension)
        if (!(c.unicode() < 0x80 && c.isLetterOrNumber()))
            return false;
    const QString lower = extension.toLower();
    for (const char* type : kTypes)
        if (lower == QLatin1String(type))
            return true;
    return false;
}

QString MCExternalTempFiles::DefaultFolder()
{
    return QDir::tempPath() + QStringLiteral("/VLViewer-") + QString::number(::getuid());
}

MCExternalTempFiles& MCExternalTempFiles::Instance()
{
    static MCExternalTempFiles files(DefaultFolder());
    return files;
}

MCExternalTempFiles::MCExternalTempFiles(const QString& folder) : m_strFolder(folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // An existing entry is accepted at this point whatever it is; OpenFolder decides whether it
    // will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return;
    const int dir = OpenFolder(nullptr);
    if (dir < 0)
        return;
    m_bUsable = true;
    // The files of the previous run: a viewer may still have had them open then, not now.
    const int listFd = ::dup(dir);
    // fdopendir takes over the descriptor it is given and closedir closes it, hence the duplicate:
    // dir must stay open for unlinkat.
    if (DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        // A file that cannot be removed is left in place, and Write later counts past its name.
        while (const dirent* entry = ::readdir(list))
            if (StartsWith(entry->d_name, kPrefix) || StartsWith(entry->d_name, kOldPrefix))
                ::unlinkat(dir, entry->d_name, 0);   // a link goes, not what it names
        ::closedir(list);
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    ::close(dir);
}

int MCExternalTempFiles::OpenFolder(QString* error) const
{
    const QByteArray path = QFile::encodeName(m_strFolder);
    const int dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        if (error)
            *error = Reason("the temporary folder cannot be opened");
        return -1;
    }
    // Examines the open descriptor, not the path, so the folder checked is the very one used
    // afterwards.
    struct stat st {};
    // Someone else's folder (made first in a shared /tmp) could be read or swapped by them.
    if (::fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(dir);
        if (error)
            *error = QStringLiteral("the temporary folder belongs to another user");
        return -1;
    }
    // Mode 0755 leaves 055 under this mask and is narrowed to 0700; 0700 leaves 0 and is not
    // touched.
    if ((st.st_mode & 077) != 0 && ::fchmod(dir, 0700) != 0) {
        ::close(dir);
        if (error)
            *error = Reason("the temporary folder cannot be made private");
        return -1;
    }
    return dir;
}

QString MCExternalTempFiles::Write(const QString& extension, QByteArrayView bytes, QString* error)
{
    const int dir = OpenFolder(error);
    if (dir < 0)
        return QString();
    int fd = -1;
    QByteArray name;
    for (int tries = 0; tries < kMaxTries && fd < 0; ++tries) {
        // Counting up before use makes the first name end in 0001. Padding never cuts digits, so
        // 12345 keeps all five.
        ++m_nCounter;
        name = QByteArray(kPrefix) + QByteArray::number(m_nCounter).rightJustified(4, '0') + '.'
             + QFile::encodeName(extension);
        // O_EXCL makes creation fail with EEXIST on a taken name, even a dangling link.
        fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try; a full disk or missing permission would fail for
        // the next number too.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = Reason("the temporary file cannot be created");
        ::close(dir);
        return QString();
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    // One write may accept only part: if 600 of 1000 bytes go out, the next call starts at offset
    // 600 with 400 left. Empty input skips the loop and yields an empty file.
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += qsizetype(n);
    }
    // Some file systems report a failed write only on close, so its result counts towards success.
    if (ok)
        ok = ::close(fd) == 0;
    else
        ::close(fd);
    if (!ok) {
        if (error)
            *error = Reason("the temporary file cannot be written");
        ::unlinkat(dir, name.constData(), 0);   // no half-written file for a viewer to open
        ::close(dir);
        return QString();
    }
    ::close(dir);
    return m_strFolder + QLatin1Char('/') + QFile::decodeName(name);
}
