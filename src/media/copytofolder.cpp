/*
 * Copies the images of chosen series, or of one patient, study, series or image picked in a
 * DICOMDIR tree, from a root folder into a destination folder under the same relative names. A
 * multi-file copy passes Refused first, then a Run walks series and images: ConfinedCopyPaths
 * checks both paths and makes the folder, the host is asked about an existing target, and the host
 * copies the file. Run's flags carry the outcome across the loops: a failure makes the remaining
 * images be skipped, a cancel ends the walk. WriteDicomDir is called only when neither flag
 * stopped the run.
 */
#include "media/copytofolder.h"

#include "media/dicomdir.h"
#include "media/dicomdirtree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <sys/stat.h>

namespace {

const QString kReplace = QStringLiteral("The file %1 already exists.   \nReplace the existing file?");

QString WithSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The canonical path of an existing folder, without a trailing '/'; empty otherwise.
QString CanonicalFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// True only strictly below the folder; the folder itself is not inside, so callers compare for
// equality as well. The added slash keeps "/data/out2" from passing as inside "/data/out", and "/"
// gets none because no canonical path starts with "//".
bool Inside(const QString& canonical, const QString& canonicalFolder)
{
    if (canonical.isEmpty() || canonicalFolder.isEmpty()) return false;
    const QString base = canonicalFolder == QStringLiteral("/") ? canonicalFolder : canonicalFolder + u'/';
    return canonical.startsWith(base);
}

// With follow false a symlink is examined itself, so even a dangling link counts as an existing
// entry.
bool StatPath(const QString& path, struct stat* st, bool follow)
{
    const QByteArray native = QFile::encodeName(path);
    return (follow ? ::stat(native.constData(), st) : ::lstat(native.constData(), st)) == 0;
}

bool CopyBytes(QFile& source, QFile& target)
{
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        // One write may take fewer bytes than offered, so the rest of the block is offered again
        // until it is used up.
        for (qint64 done = 0; done < n;) {
            const qint64 w = target.write(buffer + done, n - done);
            if (w <= 0) return false;
            done += w;
        }
    }
}

// One run's state: the success flag, and whether a file was asked about without Cancel.
struct Run {
    // root and folder are references to the caller's strings, which must outlive the Run.
    const QString& root;
    const QString& folder;
    MCCopyToFolderHost& host;
    // How many missing folder levels may be created for a file; a negative value sets no limit.
    int makeLevels = -1;
    bool ok = true;
    bool cancelled = false;

    // Copies one image; false when the run must end (Cancel).
    bool CopyImage(const CDicomDirImage* image)
    {
        if (!image || !ok) return true;   // after a failure the rest is skipped unasked
        const QString relative = image->GetFileName();
        if (relative.isEmpty()) {
            host.ShowInformation(QStringLiteral("The filename is null   "));
            return true;
        }
        QString from, to;
        // A refused path is recorded in ok, not in the return value, which stands for cancelling
        // alone.
        if (!ConfinedCopyPaths(root, folder, relative, &from, &to, makeLevels)) {
            ok = false;
            return true;
        }
        struct stat st {};
        // The link itself is tested, not what it points to, so the user is also asked before a
        // dangling symlink is replaced.
        if (StatPath(to, &st, false)) {
            const MCReplaceAnswer answer = host.AskReplace(kReplace.arg(relative), true);
            if (answer == MCReplaceAnswer::Cancel) {
                cancelled = true;
                return false;
            }
            // No leaves ok untouched, so a run in which existing files were kept still counts as
            // copied.
            if (answer == MCReplaceAnswer::No) return true;
        }
        ok = host.CopyFile(from, to);
        return true;
    }

    // With pump set, the host is polled for a cancel before each image; without it only a Cancel
    // answer to the replace question stops the series. Polling goes on after a failure, so a run
    // can have both failed and been cancelled.
    bool CopySeries(const CDicomDirSeries* series, bool pump)
    {
        for (const CDicomDirImage* image : series->m_images) {
            if (pump && host.Cancelled()) {
                cancelled = true;
                return false;
            }
            if (!CopyImage(image)) return false;
        }
        return true;
    }
};

// A tree of absolute names has no root to copy from (destination + name would be a path
// anywhere), and a folder is never copied onto itself.
bool Refused(const QString& root, const QString& target, MCCopyToFolderHost& host)
{
    if (root.isEmpty()) {
        host.ShowError(QStringLiteral("The files have no common folder and cannot be copied   "));
        return true;
    }
    // The text comparison also works when the folder cannot be resolved; IsSameFolder catches
    // different spellings and symlinks to one folder. target must already end in a slash: root
    // "/cd" matches target "/cd/".
    if (target == WithSlash(root) || IsSameFolder(target, root)) {
        host.ShowError(QStringLiteral("The source and the destination are the same    "));
        return true;
    }
    return false;
}

}  // namespace

// Accepts names such as "IMG/0001". An empty part rejects "/a", "a//b" and "a/", the dot parts
// reject climbing out, and a zero character would cut the native path short.
bool IsConfinedRelativeName(const QString& name)
{
    if (name.isEmpty()) return false;
    for (const QStringView part : QStringView(name).split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u".." || part.contains(QChar(0))) return false;
    }
    return true;
}

// Two folders that do not exist both resolve to an empty path, so the emptiness test keeps them
// from counting as the same.
bool IsSameFolder(const QString& a, const QString& b)
{
    const QString ca = CanonicalFolder(a);
    return !ca.isEmpty() && ca == CanonicalFolder(b);
}

// Writes from and to only on success. The target's folder is created on the way, so a call that
// succeeds has already changed the disk before any file is copied.
bool ConfinedCopyPaths(const QString& root, const QString& folder, const QString& relative, QString* from,
                       QString* to, int makeLevels)
{
    if (root.isEmpty() || folder.isEmpty() || !IsConfinedRelativeName(relative)) return false;
    const QString sourceRoot = CanonicalFolder(root);
    const QString targetRoot = CanonicalFolder(folder);
    const QString source = WithSlash(root) + relative;
    const QFileInfo sourceInfo(source);
    // The name alone proves nothing about symlinks, so the resolved source must also lie below the
    // resolved root.
    if (!sourceInfo.isFile() || !Inside(sourceInfo.canonicalFilePath(), sourceRoot)) return false;

    const QString target = WithSlash(folder) + relative;
    const QString targetFolder = QFileInfo(target).path();
    // The existing part of the target's folder must resolve below the chosen folder before
    // anything is made there, and the whole of it after.
    QString existing = targetFolder;
    // Counts the folders mkpath would have to make. With folder "/out" and relative "A/B/1", when
    // only "/out" exists, "/out/A/B" and "/out/A" are missing: makeLevels 1 refuses, 2 or -1 goes
    // on.
    int missing = 0;
    while (!QFileInfo::exists(existing) && existing.size() > 1) {
        existing = QFileInfo(existing).path();
        ++missing;
    }
    if (makeLevels >= 0 && missing > makeLevels) return false;
    const QString canonicalExisting = CanonicalFolder(existing);
    // Equality covers a file placed directly in the chosen folder, or one whose subfolders are all
    // still to be made.
    if (canonicalExisting != targetRoot && !Inside(canonicalExisting, targetRoot)) return false;
    if (!QDir().mkpath(targetFolder)) return false;
    const QString canonicalTarget = CanonicalFolder(targetFolder);
    if (canonicalTarget != targetRoot && !Inside(canonicalTarget, targetRoot)) return false;
    *from = sourceInfo.absoluteFilePath();
    *to = target;
    return true;
}

// No shell is involved: the bytes go to a temporary file beside the target, which is then renamed
// over it. Until that rename an existing target keeps its old content, whatever step fails.
bool CopyFilesWithShell(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty()) return false;
    struct stat source {};
    if (!StatPath(from, &source, true) || !S_ISREG(source.st_mode)) return false;
    struct stat target {};
    // Equal device and inode mean both names lead to one file, by a hard link or a symlink, so
    // there is nothing to copy.
    if (StatPath(to, &target, true) && target.st_dev == source.st_dev && target.st_ino == source.st_ino) return false;
    const QString targetFolder = QFileInfo(to).path();
    if (!QDir().mkpath(targetFolder)) return false;

    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // Made in the target's folder because rename cannot cross file systems. Every early return
    // below lets the destructor remove it.
    QTemporaryFile out(WithSlash(targetFolder) + QStringLiteral(".vlcopy-XXXXXX"));
    if (!out.open()) return false;
    // A short write (a full disk) shows at the latest in the flush, before any rename.
    if (!CopyBytes(in, out) || !out.flush() || out.error() != QFileDevice::NoError) return false;
    // A temporary file starts out private to its owner, so the source's permissions are taken
    // over; owner write is added so that a copy of a read-only file can be changed.
    out.setPermissions(QFile::permissions(from) | QFile::WriteOwner);
    out.close();
    // rename replaces a file (or a symlink itself) at to in one step.
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The temporary name is gone after the rename, so the destructor must not try to remove it.
    out.setAutoRemove(false);
    return true;
}

// Null series are skipped. Apart from a refusal, the outcome is only returned, and telling the
// user of a failure or success is left to the caller.
MCCopyResult CopySeriesListToFolder(const std::vector<const CDicomDirSeries*>& series, const QString& root,
                                    const QString& folder, int makeLevels, MCCopyToFolderHost& host)
{
    const QString target = WithSlash(folder);
    if (Refused(root, target, host)) return MCCopyResult::Refused;
    Run run{root, target, host, makeLevels};
    host.BeginProgress(2);
    const int count = int(series.size());
    // Cancel is tested before each file (CopySeries), not again per series.
    for (int n = 0; n < count && !run.cancelled; ++n) {
        host.SetSeriesProgress(n + 1, count);
        if (series[size_t(n)] && !run.CopySeries(series[size_t(n)], true)) break;
    }
    host.EndProgress();
    // Cancel is tested before failure, so a run that had both reports Cancelled.
    if (run.cancelled) return MCCopyResult::Cancelled;
    if (!run.ok) return MCCopyResult::Failed;
    host.WriteDicomDir(target);
    return MCCopyResult::Copied;
}

// nLevel selects the depth: 1 patient, 2 study, 3 series, 4 image. Parents are looked up from the
// top down, only as deep as the level needs, and other levels return Nothing without a message.
MCCopyResult CopyDicomDirItemToFolder(const CDicomDir& dir, const MCTreeDicomDirItem* item, const QString& root,
                                      const QString& folder, MCCopyToFolderHost& host)
{
    const QString target = WithSlash(folder);
    if (Refused(root, target, host)) return MCCopyResult::Refused;
    if (!item || item->nLevel <= 0 || item->nLevel > 4) return MCCopyResult::Nothing;

    // A negative index turns into a huge size_t, so the size tests for patient and study reject it
    // too.
    const size_t p = size_t(item->nPatient), s = size_t(item->nStudy), r = size_t(item->nSeries);
    const CDicomDirPatient* patient = p < dir.m_patients.size() ? dir.m_patients[p] : nullptr;
    if (!patient) {
        host.ShowError(QStringLiteral("The patient was not found   "));
        return MCCopyResult::Nothing;
    }
    const CDicomDirStudy* study = nullptr;
    if (item->nLevel >= 2) {
        study = s < patient->m_studies.size() ? patient->m_studies[s] : nullptr;
        if (!study) {
            host.ShowError(QStringLiteral("The study was not found   "));
            return MCCopyResult::Nothing;
        }
    }
    const CDicomDirSeries* series = nullptr;
    if (item->nLevel >= 3) {
        series = study->GetSeries(r);
        if (!series) {
            host.ShowError(QStringLiteral("The series was not found   "));
            return MCCopyResult::Nothing;
        }
    }

    Run run{root, target, host};
    // A single image bypasses Run: no progress is shown, no WriteDicomDir follows, and any answer
    // but Yes ends as Cancelled.
    if (item->nLevel == 4) {
        const CDicomDirImage* image = series->GetImage(size_t(item->nImage));
        const QString relative = image ? image->GetFileName() : QString();
        if (relative.isEmpty()) {
            host.ShowError(QStringLiteral("The filename is null   "));
            return MCCopyResult::Nothing;
        }
        QString from, to;
        bool copied = false;
        if (ConfinedCopyPaths(root, target, relative, &from, &to)) {
            struct stat st {};
            if (StatPath(to, &st, false) && host.AskReplace(kReplace.arg(relative), false) != MCReplaceAnswer::Yes)
                return MCCopyResult::Cancelled;
            copied = host.CopyFile(from, to);
        }
        if (copied) {
            host.ShowInformation(QStringLiteral("The file was copied successfully   "));
            return MCCopyResult::Copied;
        }
        host.ShowError(QStringLiteral("The file was not copied   "));
        return MCCopyResult::Failed;
    }

    if (item->nLevel == 1) {
        host.BeginProgress(1);
        const int studies = int(patient->m_studies.size());
        // The breaks in the series loop leave only that loop; the cancelled flag in this condition
        // is what stops the remaining studies.
        for (int i = 0; i < studies && !run.cancelled; ++i) {
            if (host.Cancelled()) {
                run.cancelled = true;
                break;
            }
            const CDicomDirStudy* st = patient->m_studies[size_t(i)];
            if (!st) continue;
            host.SetStudyProgress(i + 1, studies);
            const int count = int(st->m_series.size());
            for (int j = 0; j < count; ++j) {
                if (host.Cancelled()) {
                    run.cancelled = true;
                    break;
                }
                host.SetSeriesProgress(j + 1, count);
                if (const CDicomDirSeries* se = st->m_series[size_t(j)]; se && !run.CopySeries(se, true)) break;
            }
        }
    } else if (item->nLevel == 2) {
        host.BeginProgress(2);
        const int count = int(study->m_series.size());
        for (int j = 0; j < count; ++j) {
            host.SetSeriesProgress(j + 1, count);
            if (const CDicomDirSeries* se = study->m_series[size_t(j)]; se && !run.CopySeries(se, true)) break;
        }
    } else {
        run.CopySeries(series, false);
    }
    // Also reached for a single series, which began no progress, so a host must accept this call
    // without a BeginProgress.
    host.EndProgress();
    if (run.cancelled) return MCCopyResult::Cancelled;
    if (!run.ok) {
        host.ShowError(QStringLiteral("Some files were not copied   "));
        return MCCopyResult::Failed;
    }
    host.WriteDicomDir(target);
    // Indexed by nLevel, which is 1 to 3 here; the empty first entry only fills index 0.
    static const char* const kDone[] = {"", "The patient was copied successfully   ",
                                        "The study was copied successfully   ", "The series was copied successfully   "};
    host.ShowInformation(QString::fromLatin1(kDone[item->nLevel]));
    return MCCopyResult::Copied;
}

// Adds the closing messages to CopySeriesListToFolder, with no limit on new folder levels. Refused
// has already been explained to the user there, and Cancelled stays silent.
MCCopyResult CopyDicomDirSeriesToFolder(const std::vector<const CDicomDirSeries*>& series, const QString& root,
                                        const QString& folder, MCCopyToFolderHost& host)
{
    const MCCopyResult result = CopySeriesListToFolder(series, root, folder, -1, host);
    if (result == MCCopyResult::Failed) host.ShowError(QStringLiteral("Some series/files were not copied   "));
    if (result == MCCopyResult::Copied) host.ShowInformation(QStringLiteral("Series was copied successfully   "));
    return result;
}
