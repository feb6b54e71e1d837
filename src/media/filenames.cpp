/*
 * Gathers the names of files that may be DICOM, judged by name alone and kept relative to a
 * starting folder. CollectFolder empties the list and calls ScanFolderRecursive, which appends to
 * it through the recursive ScanOne. One ScanState goes through all levels and carries the visited
 * folders, the progress object and the cancel flag. SetRelativeNames fills the same list from
 * given paths without filtering them.
 */
#include "media/filenames.h"

#include "dicom/modality.h"
#include "media/folderentries.h"
#include "media/mediaprogress.h"

#include <QFile>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

// Extensions DICOM files commonly carry besides the modality codes.
const char* const kDicomExtensions[] = {"dcm", "dic", "img", "ima", "nema", "nema2", "acr", "ani", "dat", "sl"};

// Needed besides IsCandidateFileName, which would accept "DICOMDIR" for having no extension.
bool IsDirectoryFileName(const QString& name)
{
    return name.compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("DICOMDIR.OLD"), Qt::CaseInsensitive) == 0;
}

struct ScanState {
    MCVisitedFolders visited;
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
    std::vector<MCFolderEntry> entries;
    if (!ListFolderEntries(folder, state.visited, entries,
                           [&pattern](const char* raw) { return ::fnmatch(pattern.constData(), raw, 0) == 0; }))
        return;
    // Files of the folder first, then its sub-folders, each in name order.
    QStringList folders;
    for (const MCFolderEntry& entry : entries) {
        // Tested before the folder check, so a sub-folder with such a name is passed over as well.
        if (IsDirectoryFileName(entry.name))
            continue;
        if (entry.bFolder) {
            if (includeSubFolders)
                folders.append(entry.name);
        } else if (IsCandidateFileName(entry.name)) {
            list.append(prefix + entry.name);
        }
    }
    // Reported once per folder with the size of the whole list so far. When Step returns false,
    // the names already appended stay.
    if (state.progress && !state.progress->Step(list.size())) {
        state.cancelled = true;
        return;
    }
    // The prefix grows along with the folder: below "/cd", sub-folder "A" is scanned as "/cd/A"
    // with prefix "A/". After a cancel the remaining calls return at their first test.
    for (const QString& sub : folders)
        ScanOne(list, state, AppendBackslash(folder) + sub, prefix + sub + QLatin1Char('/'), pattern, true);
}

bool FolderExists(const QString& folder)
{
    // stat follows symbolic links, so a link to a directory passes as a starting folder.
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
        // The rest of the extension does not matter once a non-zero digit is met: "7z" qualifies
        // here, while "0a1" stops at the letter and goes on to the lists below.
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
    // Cuts by length without comparing, so each path must begin with folder, and folder must end
    // in '/': "/cd/" and "/cd/A/1" give "A/1". A path shorter than the folder gives an empty name.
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
    // A cancelled scan still returns true if it had found names, so a caller who needs the
    // complete list must check m_bCancelled too.
    return !isEmpty();
}

void CFileNames::ScanFolderRecursive(const QString& folder, const QString& prefix, const QString& pattern,
                                     bool includeSubFolders, MediaProgress* progress)
{
    ScanState state;
    state.progress = progress;
    // Encoded once for the whole scan, since fnmatch compares bytes with the raw entry names.
    ScanOne(*this, state, folder, prefix, QFile::encodeName(pattern.isEmpty() ? QStringLiteral("*") : pattern),
            includeSubFolders);
    // The flag is only raised here, never cleared: after direct calls it keeps an earlier cancel
    // until CollectFolder resets it.
    if (state.cancelled)
        m_bCancelled = true;
}
