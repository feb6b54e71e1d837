/*
 * Saves an edited header over its file by way of a temporary file that is renamed into place, so
 * the target holds either its old content or the complete new one. The order is backup, link
 * resolution, temporary file, rename. Each failure once the temporary file exists removes it
 * again.
 */
#include "app/base/dicomdirwriteback.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"

namespace {

Q_LOGGING_CATEGORY(lcFileWrite, "vl.app.filewrite")

// Writes the whole file into stream; false at the first failure.
bool WriteDicomDirStream(CDicomHeader& data, std::FILE* stream, const MCWriteBackHooks& hooks)
{
    static const char preamble[128] = {};
    if (std::fwrite(preamble, 1, sizeof preamble, stream) != sizeof preamble || std::fwrite("DICM", 1, 4, stream) != 4)
        return false;
    // The meta group is always explicit VR little endian, whatever the data set's encoding.
    if (!data.WriteFileMetaGroup(stream))
        return false;
    // Group 0002 is skipped because WriteFileMetaGroup has just written it; a second copy would
    // land inside the data set.
    for (size_t i = 0; i < data.size(); ++i) {
        CDicomTag* element = data[i];
        if (!element || element->m_nGroup == 0x0002)
            continue;
        const bool ok = hooks.writeElement ? hooks.writeElement(data, stream, element) : data.WriteElement(stream, element);
        if (!ok)
            return false;
    }
    // On the disk before it replaces the file.
    return std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
}

}  // namespace

MCWriteBackHooks& VLWriteBackHooks()
{
    static MCWriteBackHooks hooks;
    return hooks;
}

MCWriteBackResult WriteBackDicomDir(CDicomHeader& data, const QString& path, const MCWriteBackHooks& hooks)
{
    const QFileInfo info(path);
    const QString backup = path + QStringLiteral(".old");
    // An existing backup is kept, so a second write-back does not replace the first saved copy
    // with an edited one.
    if (info.exists() && !QFileInfo::exists(backup)) {
        const bool copied = hooks.copyFile ? hooks.copyFile(path, backup) : QFile::copy(path, backup);
        if (!copied) {
            qCWarning(lcFileWrite) << "no backup" << backup;
            return MCWriteBackResult::BackupFailed;
        }
    }
    // A link is written through to the file it names.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    // canonicalFilePath is empty for a link whose file does not exist.
    if (target.isEmpty())
        return MCWriteBackResult::WriteFailed;
    const QFileInfo targetInfo(target);
    // The same directory means the same file system, which rename needs to replace the target in
    // one step.
    QByteArray temporary = QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName())
                         + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return MCWriteBackResult::WriteFailed;
    // Writable, with the mode of the file it replaces.
    struct stat st {};
    // mkstemp creates the file with mode 0600, so the mode is set explicitly: 0644 for a new file,
    // while an existing 0444 becomes 0644 through the added owner write bit.
    mode_t mode = 0644;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0)
        mode = st.st_mode & 07777;
    ::fchmod(fd, mode | S_IWUSR);
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        ::close(fd);
        ::unlink(temporary.constData());
        return MCWriteBackResult::WriteFailed;
    }
    bool ok = WriteDicomDirStream(data, stream, hooks);
    // fclose stands first so that the stream is closed even after a failed write; an error on
    // closing counts as well.
    ok = std::fclose(stream) == 0 && ok;
    if (!ok || ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temporary.constData());
        return MCWriteBackResult::WriteFailed;
    }
    return MCWriteBackResult::Written;
}
