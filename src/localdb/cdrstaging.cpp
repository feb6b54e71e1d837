/*
 * Builds the folder tree that later goes onto a CD: a new numbered folder, the companion viewer's
 * files if their folder exists, and DATA with one subfolder per series. StageStoreSeriesForCdr
 * first calls BeginCdrStaging for the empty tree, then copies each series in and renames files
 * whose names cannot serve as DICOM file IDs. The path travels in the staging reference: on
 * success the folder belongs to the caller, on failure it is deleted and the string emptied.
 */
#include "localdb/cdrstaging.h"

#include "media/dicomdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <sys/stat.h>

namespace {

// lstat looks at the link itself, so a dangling symbolic link also counts as a name in use.
bool NameInUse(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A copy with overwrite that never leaves half a file: written beside the target, then renamed.
bool CopyReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    if (!QFileInfo(from).isFile() || !source.open(QIODevice::ReadOnly))
        return false;
    const QString temporary = to + QStringLiteral(".part-") + QString::number(QRandomGenerator::global()->generate(), 16);
    QFile target(temporary);
    // NewOnly fails if the name exists; that file is not ours, so this return leaves it alone.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    bool ok = true;
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 18);
        // An empty chunk before the end of the file is a read error; counting it as failure also
        // keeps the loop from spinning. An empty source never enters the loop and gives an empty
        // copy.
        ok = !chunk.isEmpty() && target.write(chunk) == chunk.size();
    }
    // flush stands first so that it runs even after a failure; buffered data that cannot be
    // written shows up here, before the rename.
    ok = target.flush() && ok;
    target.close();
    if (ok && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    QFile::remove(temporary);
    return false;
}

bool IsInside(const QString& folder, const QString& root)
{
    // Both paths are resolved first, so links and ".." cannot disguise a folder outside the root.
    // A path that does not exist resolves to empty and counts as outside, and so does the root
    // itself.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return !canonicalRoot.isEmpty() && !canonical.isEmpty() &&
           canonical.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Deletes the whole staging tree, so it may be called only once BeginCdrStaging has made that
// folder itself. The emptied string keeps the caller from using a path that is gone.
MCCdrError Abandon(QString& staging, MCCdrError error)
{
    DeleteFolderTree(staging);
    staging.clear();
    return error;
}

}  // namespace

QString CdrErrorText(MCCdrError error)
{
    switch (error) {
    case MCCdrError::NothingToDo: return QStringLiteral("Nothing to do    ");
    case MCCdrError::CannotCreateFolder: return QStringLiteral("I cannot create temporary folder    ");
    case MCCdrError::CannotWriteFiles: return QStringLiteral("I cannot write files into temporary folder    ");
    case MCCdrError::CannotFindSourceFolder: return QStringLiteral("I cannot find the source folder    ");
    case MCCdrError::CannotFindSourceData: return QStringLiteral("I cannot find the source data    ");
    case MCCdrError::NoDicomFile: return QStringLiteral("Nothing to do.    ");
    case MCCdrError::CannotWriteDicomDir: return QStringLiteral("I cannot create the DICOMDIR    ");
    // These outcomes give an empty string, so a caller has to test for that before showing a
    // message.
    case MCCdrError::None:
    case MCCdrError::Cancelled:
    case MCCdrError::CopyFailed: break;
    }
    return {};
}

bool CdrErrorIsInformation(MCCdrError error)
{
    return error == MCCdrError::NothingToDo || error == MCCdrError::NoDicomFile;
}

QString NextCdrStagingFolder(const QString& desktopFolder)
{
    for (int n = 1; n <= 9999; ++n) {
        // The number is appended directly, so desktopFolder must end with a slash. When CDR0001 to
        // CDR9999 are all taken, the result is empty.
        const QString path = desktopFolder + QString::asprintf("CDR%04d", n);
        if (!NameInUse(path))
            return path;
    }
    return {};
}

QString CdrDataFolder(const QString& staging)
{
    return staging + QStringLiteral("/DATA/");
}

QString CdrSeriesFolder(const QString& staging, int k)
{
    return CdrDataFolder(staging) + QString::asprintf("SER%04d/", k);
}

QString CdrFileName(uint32_t n)
{
    // Three letters and five digits fill the 8 characters a DICOM file ID component may have,
    // which holds up to n = 99999.
    return QString::asprintf("IMG%05u", n);
}

QStringList CdrCompanionFiles(bool withHelp)
{
    QStringList names{QStringLiteral("VLViewerCDR.exe")};
    if (withHelp)
        names << QStringLiteral("VLViewerCDR.chm");
    names << QStringLiteral("VLViewerCDR.ico") << QStringLiteral("Autorun.inf");
    return names;
}

// Returns how many files were renamed, or -1 at the first rename that fails, with the earlier ones
// left renamed. folder must end with a slash, because the new names are appended to it directly.
int NameCopiesAsFileIds(const QString& folder)
{
    QDir dir(folder);
    // The list is taken once, before any rename, so new names are not visited again; sorting by
    // name makes the numbers follow the old order.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    uint32_t n = 0;
    int renamed = 0;
    for (const QString& name : names) {
        if (IsFileIdComponent(name))
            continue;
        QString target;
        // The counter runs on past names in use: if IMG00001 is already there, the first renamed
        // file becomes IMG00002 and nothing is overwritten.
        do
            target = CdrFileName(++n);
        while (NameInUse(folder + target));
        if (!dir.rename(name, target))
            return -1;
        ++renamed;
    }
    return renamed;
}

MCCdrError BeginCdrStaging(const QString& desktopFolder, const QString& companionFolder, bool withHelp,
                           int seriesCount, QString& staging)
{
    staging = NextCdrStagingFolder(desktopFolder);
    // mkdir, not mkpath: the name was free a moment ago and must be ours alone.
    if (staging.isEmpty() || !QDir().mkdir(staging) || !QFileInfo(staging).isDir() || QFileInfo(staging).isSymLink()) {
        // Only the string is cleared here, without Abandon: if mkdir failed, a folder of that name
        // may be someone else's and must not be deleted.
        staging.clear();
        return MCCdrError::CannotCreateFolder;
    }
    // The companion viewer is shipped apart: without its folder the disc holds the DICOM files and
    // the DICOMDIR only, which every reader opens. A folder that is there must give every file.
    const QString companions = companionFolder.endsWith(QLatin1Char('/')) ? companionFolder : companionFolder + '/';
    if (!companionFolder.isEmpty() && QFileInfo(companionFolder).isDir())
        for (const QString& name : CdrCompanionFiles(withHelp))
            if (!CopyReplacing(companions + name, staging + '/' + name))
                return Abandon(staging, MCCdrError::CannotWriteFiles);
    // mkdir makes one level only, so DATA has to exist before the series folders within it.
    if (!QDir().mkdir(CdrDataFolder(staging)))
        return Abandon(staging, MCCdrError::CannotCreateFolder);
    for (int k = 1; k <= seriesCount; ++k)
        if (!QDir().mkdir(CdrSeriesFolder(staging, k)))
            return Abandon(staging, MCCdrError::CannotCreateFolder);
    return MCCdrError::None;
}

MCCdrError StageStoreSeriesForCdr(const QString& desktopFolder, const QString& companionFolder,
                                  const QString& storeFolder, const QStringList& seriesFolders, QString& staging,
                                  const FolderCopyProgress& progress)
{
    const MCCdrError begun = BeginCdrStaging(desktopFolder, companionFolder, false, int(seriesFolders.size()), staging);
    if (begun != MCCdrError::None)
        return begun;
    for (int k = 1; k <= seriesFolders.size(); ++k) {
        const QString& source = seriesFolders.at(k - 1);
        if (source.isEmpty())
            return Abandon(staging, MCCdrError::CannotFindSourceData);
        const QFileInfo info(source);
        // Only a real folder below the store is accepted; a link, or a path leading elsewhere,
        // ends the staging before anything is copied from it.
        if (!info.isDir() || info.isSymLink() || !IsInside(source, storeFolder))
            return Abandon(staging, MCCdrError::CannotFindSourceFolder);
        FolderCopyOutcome outcome;
        const QString target = CdrSeriesFolder(staging, k);
        // Cancellation is tested first, so a copy the user stopped is reported as such even if it
        // also carries a message.
        if (!CopyFolderContents(source, target, progress, &outcome))
            return Abandon(staging, outcome.cancelled          ? MCCdrError::Cancelled
                                    : !outcome.message.isEmpty() ? MCCdrError::NothingToDo
                                                                 : MCCdrError::CopyFailed);
        // A DICOMDIR copied along describes the source's own tree by its file names, which no
        // longer hold here. It goes before the renaming, while it can still be found under its
        // name.
        DeleteFolderTree(target + QStringLiteral("DICOMDIR"));
        if (NameCopiesAsFileIds(target) < 0)
            return Abandon(staging, MCCdrError::CannotWriteFiles);
    }
    return MCCdrError::None;
}
