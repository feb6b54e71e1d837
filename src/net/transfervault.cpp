/*
 * Moves a received file from its temporary path into numbered files under patient, study and
 * series folders. Folders are reached by descriptors opened one below the other, and the path
 * string built alongside serves messages and results. FileObject checks the temporary file and the
 * data set first, then opens the three folders, asks the index for the file that already holds the
 * object, and finally renames. The index is filled from disk at the first use of a series folder
 * and kept up to date by later filings. It has no lock of its own, so calls on one vault must not
 * overlap.
 */
#include "net/transfervault.h"

#include "dicom/dicomheader.h"
#include "dicom/predicates.h"
#include "platform/foldernames.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <map>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file's meta group is looked for in its first bytes; a file without one is read header-only
// when it is no larger than this.
constexpr qsizetype kMetaWindow = 16 * 1024;
constexpr off_t kHeaderReadLimit = 64 * 1024 * 1024;
// Numbers taken by files that the index did not know (another program's) are skipped, but
// not without end.
constexpr int kMaxNumberCollisions = 1000;
// Lies in the vault root beside the patient folders and cannot clash with one, since their names
// end in ")".
const char kIncomingName[] = ".incoming";

// Sole owner of a file descriptor, with -1 for none. It cannot be copied, and a move leaves -1
// behind, so each descriptor is closed once.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Creates the folder when missing and opens it without following a symlink; -1 with errno.
int OpenOrMakeFolder(int parent, const QByteArray& name)
{
    // EEXIST is the normal case for a second object of the same patient, study or series. Whether
    // the existing entry really is a folder is settled by the open below, which fails for a plain
    // file or a symlink.
    if (::mkdirat(parent, name.constData(), 0755) != 0 && errno != EEXIST)
        return -1;
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// "%05d" names only: the DICOMDIR and anything else a folder holds are no objects of ours.
bool ParseNumberName(const char* name, int& number)
{
    const std::size_t length = std::strlen(name);
    // Nine digits at most keep the value within an int: 999999999 is below 2147483647.
    if (length < 5 || length > 9)
        return false;
    int n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        n = n * 10 + (name[i] - '0');
    }
    // NumberName pads to five digits and no further, so a longer name with a leading zero is not
    // one it could have made: "00042" gives 42 and "123456" gives 123456, but "000042" is refused.
    if (length > 5 && name[0] == '0')
        return false;
    number = n;
    return true;
}

QString NumberName(int number) { return QString::asprintf("%05d", number); }

// Both readers take the bytes through a pointer that may be unaligned, as the fields of a meta
// group often are.
uint16_t U16(const uint8_t* p) { return qFromLittleEndian<quint16>(p); }
uint32_t U32(const uint8_t* p) { return qFromLittleEndian<quint32>(p); }

// (0002,0003) of a PS3.10 meta group (explicit VR little endian) in the first bytes of a file.
QString MetaSopInstanceUid(const uint8_t* p, qsizetype n, bool& hasMeta)
{
    hasMeta = n >= 132 && std::memcmp(p + 128, "DICM", 4) == 0;
    if (!hasMeta)
        return {};
    qsizetype pos = 132;
    // Steps from element to element until the group changes or fewer than eight header bytes are
    // left. For example, a UL element at 132 with length 4 has its value at 140, so the next one
    // starts at 144; an OB element there with length 2 has its value at 156 and ends at 158.
    while (pos + 8 <= n && U16(p + pos) == 0x0002) {
        const uint16_t element = U16(p + pos + 2);
        const char vr[3] = {char(p[pos + 4]), char(p[pos + 5]), 0};
        // These VRs have two reserved bytes and a 32-bit length after the VR, so their value
        // starts at 12 instead of 8. Reading one in the short form would put every later element
        // at the wrong position.
        static const char* const kLongVRs[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
        bool longForm = false;
        for (const char* l : kLongVRs)
            longForm = longForm || std::strcmp(vr, l) == 0;
        qsizetype valuePos = pos + 8;
        qsizetype length = U16(p + pos + 6);
        if (longForm) {
            if (pos + 12 > n)
                break;
            valuePos = pos + 12;
            const uint32_t l = U32(p + pos + 8);
            // An undefined length gives no position for the next element, so the search ends
            // without a UID.
            if (l == 0xFFFFFFFFu)
                break;
            length = qsizetype(l);
        }
        // The checks above keep valuePos within n, so the subtraction cannot go negative. A value
        // cut off by the end of the window counts as not found, never as a shortened UID.
        if (length > n - valuePos)
            break;
        if (element == 0x0003)
            return NormalizedUid(QString::fromLatin1(reinterpret_cast<const char*>(p + valuePos), length));
        pos = valuePos + length;
    }
    return {};
}

// The SOP Instance UID a vault file holds; empty when it cannot be told.
QString SopInstanceUidOfFile(int folder, const char* name)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that carries a number as its name; the
    // S_ISREG test then turns it away.
    Fd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    QByteArray head(kMetaWindow, Qt::Uninitialized);
    // pread leaves the file offset at 0. The duplicate handed to fdopen below shares that offset,
    // so the header reader starts at the first byte.
    const ssize_t n = ::pread(fd.get(), head.data(), std::size_t(head.size()), 0);
    if (n <= 0)
        return {};
    bool hasMeta = false;
    const QString uid = MetaSopInstanceUid(reinterpret_cast<const uint8_t*>(head.constData()), n, hasMeta);
    if (!uid.isEmpty() || info.st_size > kHeaderReadLimit)
        return uid;
    // The stream gets a duplicate because fclose closes its descriptor, while fd still closes its
    // own.
    std::FILE* file = ::fdopen(::dup(fd.get()), "rb");
    if (!file)
        return {};
    CDicomHeader header;
    const bool read = header.ReadHeaderOnly(file);
    std::fclose(file);
    return read ? NormalizedUid(header.GetSOPInstanceUID()) : QString();
}

}  // namespace

// What the vault knows of each series folder it filed into, keyed by the folder's identity so
// that a folder removed and made again is read afresh.
struct MCTransferVault::Index {
    struct Folder {
        // When several files hold the same UID, the one listed first is kept.
        QHash<QString, QString> fileOfSop;  // SOP Instance UID -> file name
        // One above the highest number seen, so gaps are not refilled: with 00001 and 00007
        // present it is 8.
        int nextNumber = 1;
    };
    std::map<std::pair<dev_t, ino_t>, Folder> folders;

    // Returns the entry of an open series folder, listing the folder only when its device and
    // inode are not known yet. The reference stays good while other folders are added, because map
    // nodes do not move, but SetRoot ends it together with the index.
    Folder& Of(int folderFd)
    {
        struct stat info {};
        if (::fstat(folderFd, &info) != 0)
            info = {};
        const auto key = std::make_pair(info.st_dev, info.st_ino);
        auto found = folders.find(key);
        if (found != folders.end())
            return found->second;
        Folder& folder = folders[key];
        // closedir closes the descriptor it was given, and the caller goes on using folderFd, so
        // the listing works on a duplicate.
        const int listFd = ::dup(folderFd);
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            // fdopendir takes over the descriptor only when it succeeds.
            if (listFd >= 0)
                ::close(listFd);
            return folder;
        }
        while (const dirent* entry = ::readdir(dir)) {
            int number = 0;
            if (!ParseNumberName(entry->d_name, number))
                continue;
            // Counted before the UID is read, so a numbered file whose UID cannot be told still
            // keeps its number.
            folder.nextNumber = std::max(folder.nextNumber, number + 1);
            const QString uid = SopInstanceUidOfFile(folderFd, entry->d_name);
            if (!uid.isEmpty() && !folder.fileOfSop.contains(uid))
                folder.fileOfSop.insert(uid, QString::fromLatin1(entry->d_name));
        }
        ::closedir(dir);
        return folder;
    }
};

MCTransferVault::MCTransferVault(const QString& root) { SetRoot(root); }

// Defined here, where Index is a complete type, because the unique_ptr member has to delete it.
MCTransferVault::~MCTransferVault() = default;

// Starts with a fresh index even when the root is the same, so series folders are listed again at
// their next use.
void MCTransferVault::SetRoot(const QString& root)
{
    m_root = root;
    // An empty root stays empty; with a slash added it would name the file system's root folder.
    if (!m_root.isEmpty() && !m_root.endsWith(QLatin1Char('/')))
        m_root += QLatin1Char('/');
    m_index = std::make_unique<Index>();
}

QString MCTransferVault::Root() const { return m_root; }

namespace {

// The vault folder itself, made when missing (the user chose it, so its path may hold symlinks).
Fd OpenVault(const QString& root)
{
    // Sets errno by hand because no system call has failed here, and FileObject puts errno into
    // its error text.
    if (root.isEmpty()) {
        errno = ENOENT;
        return Fd();
    }
    // The result is not needed: if the folder could not be made, the open below fails and leaves
    // its errno.
    QDir().mkpath(root);
    return Fd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

QString MCTransferVault::IncomingFolder()
{
    const Fd vault = OpenVault(m_root);
    if (!vault)
        return {};
    const Fd incoming(OpenOrMakeFolder(vault.get(), QByteArray(kIncomingName)));
    if (!incoming)
        return {};
    return m_root + QLatin1String(kIncomingName) + QLatin1Char('/');
}

// Checks come before any folder is made, so a data set refused for its content leaves no empty
// folders behind.
bool MCTransferVault::FileObject(const CDicomHeader& dataSet, const QString& sopInstanceUid, const QString& tempPath,
                                 QString& filedPath, MCNetTransfer& transfer, QString& errorText, QString& logLines,
                                 uint16_t* refusalStatus)
{
    filedPath.clear();
    errorText.clear();
    logLines.clear();
    uint16_t ignored = 0;
    uint16_t& status = refusalStatus ? *refusalStatus : ignored;
    // Preset for all refusals but those of content, and left at this value on success too, so a
    // caller may read it only after a false return.
    status = 0xA700;
    const auto refuse = [&](const QString& error, const QString& lines) {
        errorText = error;
        logLines = lines;
        return false;
    };
    // The data set lacks what filing needs: the sender's operator must hear that, not "out of
    // resources".
    const auto refuseContent = [&](const QString& error, const QString& lines) {
        status = 0xA900;
        return refuse(error, lines);
    };
    const auto refuseWithLine = [&](const QString& error) { return refuse(error, error + QStringLiteral("\r\n")); };

    struct stat tempInfo {};
    const QByteArray tempName = QFile::encodeName(tempPath);
    // lstat does not follow a symlink, so a link at the temporary path is refused like a missing
    // or empty file.
    if (tempPath.isEmpty() || ::lstat(tempName.constData(), &tempInfo) != 0 || !S_ISREG(tempInfo.st_mode) ||
        tempInfo.st_size == 0)
        return refuseWithLine(QStringLiteral("The data were not received correctly"));

    // These texts are set before the UID checks, so the transfer record can still show the patient
    // and series of a refused object.
    transfer.Set(MCNetTransfer::PatientName, dataSet.GetPatientName().replace(QLatin1Char('^'), QLatin1Char(' ')));
    transfer.Set(MCNetTransfer::PatientID, dataSet.GetPatientID());
    transfer.Set(MCNetTransfer::StudyDescription, dataSet.GetStudyDescription());
    transfer.Set(MCNetTransfer::SeriesDescription, dataSet.GetSeriesDescription());
    transfer.Set(MCNetTransfer::SeriesNumber, dataSet.GetSeriesNumber());

    // The reader turns a UID's foreign bytes into '0' ("1.2/3" reads as "1.203"): a folder is
    // named only by a UID received as it stands.
    const auto cleaned = [&](uint16_t element) {
        // Asks for the Study and Series UIDs by element number in group 0020. The SOP Instance UID
        // comes in as a parameter, so its entry below has a fixed false.
        const CDicomTag* tag = dataSet.FindTag(0x0020, element);
        return tag && tag->m_Value.m_bCleaned;
    };
    const struct {
        QString uid;
        bool cleaned;
        const char* label;
    } uids[] = {
        {NormalizedUid(dataSet.GetStudyInstanceUID()), cleaned(0x000D), "Study Instance UID"},
        {NormalizedUid(dataSet.GetSeriesInstanceUID()), cleaned(0x000E), "Series Instance UID"},
        {NormalizedUid(sopInstanceUid), false, "SOP Instance UID"},
    };
    for (const auto& u : uids) {
        const bool valid = !u.cleaned && IsValidUid(u.uid);
        const QString text = u.uid.isEmpty() ? QLatin1String(u.label) + QStringLiteral(" is null")
                           : !valid           ? QLatin1String(u.label) + QStringLiteral(" is not a valid UID")
                                              : QString();
        if (!text.isEmpty())
            return refuseContent(text, text + QStringLiteral("\r\n"));
    }
    transfer.Set(MCNetTransfer::StudyUID, uids[0].uid);
    transfer.Set(MCNetTransfer::SeriesUID, uids[1].uid);
    const QString& sop = uids[2].uid;

    const QString folderLine = QStringLiteral("A local folder could not be created\r\n");
    const QString name = SafeFolderPart(dataSet.GetPatientName());
    if (name.isEmpty()) {
        const QString text = QStringLiteral("Files do not contain Patient Name    ");
        return refuseContent(text, text + QStringLiteral("\r\n") + folderLine);
    }
    const QString id = SafeFolderPart(dataSet.GetPatientID());
    if (id.isEmpty()) {
        const QString text = QStringLiteral("Files do not contain Patient ID    ");
        return refuseContent(text, text + QStringLiteral("\r\n") + folderLine);
    }

    // Name "DOE" and ID "42" give the folder "DOE (42)". The order must match levelFailures, since
    // one index picks from both.
    const QString levels[] = {name + QStringLiteral(" (") + id + QLatin1Char(')'), uids[0].uid, uids[1].uid};
    static const char* const levelFailures[] = {"Cannot create patient's folder    ", "Cannot create study's folder    ",
                                                "Cannot create series' folder    "};
    const auto folderFailure = [&](const QString& path, int error, const char* failure) {
        QString lines = failure ? QLatin1String(failure) + QStringLiteral("\r\n") : QString();
        return refuse(QStringLiteral("The folder %1\r\ncould not be created, error: %2").arg(path, ErrnoText(error)),
                      lines + folderLine);
    };

    Fd folder = OpenVault(m_root);
    if (!folder) {
        // Copied at once, because building the message may make calls that change errno.
        const int error = errno;
        return folderFailure(m_root, error, nullptr);
    }
    QString path = m_root;
    for (int level = 0; level < 3; ++level) {
        path += levels[level];
        Fd next(OpenOrMakeFolder(folder.get(), QFile::encodeName(levels[level])));
        if (!next) {
            const int error = errno;
            return folderFailure(path, error, levelFailures[level]);
        }
        // The move closes the parent's descriptor, so one folder is held at a time and the series
        // folder remains after the loop.
        folder = std::move(next);
        path += QLatin1Char('/');
    }

    Index::Folder& known = m_index->Of(folder.get());
    const auto fileFailure = [&](const QString& file, int error) {
        return refuse(QStringLiteral("The local file %1\r\ncould not be created, error: %2").arg(file, ErrnoText(error)),
                      QStringLiteral("A local file could not be created\r\n"));
    };

    QString fileName = known.fileOfSop.value(sop);
    // The index may be stale when someone else changed the folder: only a file that still holds
    // the object is replaced.
    if (!fileName.isEmpty() && SopInstanceUidOfFile(folder.get(), QFile::encodeName(fileName).constData()) != sop) {
        // Forgotten so that the object is filed as a new one below, which enters its new file
        // name.
        known.fileOfSop.remove(sop);
        fileName.clear();
    }
    if (!fileName.isEmpty()) {
        // The same object again: it takes the place of the file that holds it, in one step.
        if (::renameat(AT_FDCWD, tempName.constData(), folder.get(), QFile::encodeName(fileName).constData()) != 0) {
            const int error = errno;
            return fileFailure(path + fileName, error);
        }
    } else {
        // If nextNumber is 4 and another program has made 00004 and 00005, two tries end in
        // EEXIST, the object becomes 00006 and nextNumber 7.
        int number = known.nextNumber;
        for (int collisions = 0;; ++collisions, ++number) {
            fileName = NumberName(number);
            const QByteArray target = QFile::encodeName(fileName);
            // The test for a taken name and the move are one step, so a file that appears in
            // between is not overwritten.
            int result = ::renameat2(AT_FDCWD, tempName.constData(), folder.get(), target.constData(), RENAME_NOREPLACE);
            if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without the exclusive rename: a hard link cannot replace either.
                result = ::linkat(AT_FDCWD, tempName.constData(), folder.get(), target.constData(), 0);
                // After the link the file has two names; removing the temporary one completes the
                // move.
                if (result == 0)
                    ::unlink(tempName.constData());
            }
            if (result == 0)
                break;
            const int error = errno;
            // Only a taken name is worth another number. Other errors, such as a full disk or
            // missing rights, would come back for each one.
            if (error != EEXIST || collisions >= kMaxNumberCollisions)
                return fileFailure(path + fileName, error);
        }
        // The index changes only after the file is in place, so a failed filing leaves no entry
        // for a file that does not exist.
        known.nextNumber = number + 1;
        known.fileOfSop.insert(sop, fileName);
    }

    filedPath = path + fileName;
    transfer.Set(MCNetTransfer::Folder, path);
    return true;
}
