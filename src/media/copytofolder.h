#pragma once
// Copy to folder: the files of a patient, study, series or image of a DICOMDIR tree copied from
// the tree's root folder into another folder by their relative names, keeping the layout, and
// a new DICOMDIR written there. The dialogs give the questions, messages and progress.
#include <QString>
#include <vector>

#include <vector>

class CDicomDir;
class CDicomDirSeries;
struct MCTreeDicomDirItem;

// Copies the one file from (full path) to the full path to, making missing folders of to. The
// bytes go to a temporary file beside to, renamed over it when complete: an existing file is
// replaced, never deleted first. False when either path is empty, from is not a regular file,
// to is from itself (same device and inode), or any step fails.
bool CopyFilesWithShell(const QString& from, const QString& to);

// A relative name that stays below its folder: components split at '/' that are not empty,
// ".", ".." and hold no NUL (so also no leading '/').
bool IsConfinedRelativeName(const QString& name);

// Both name the same existing folder once symlinks are resolved.
bool IsSameFolder(const QString& a, const QString& b);

// The source root + relative and the target folder + relative, when the names are confined,
// the source is a regular file below the root and the target's folder lies below folder, all
// after resolving symlinks. The target's missing folders are made (below folder only), at most
// makeLevels of them when makeLevels is not negative: more missing ones fail.
bool ConfinedCopyPaths(const QString& root, const QString& folder, const QString& relative, QString* from,
                       QString* to, int makeLevels = -1);

enum class MCReplaceAnswer { Yes, No, Cancel };

// What the copy asks of its dialog. Progress texts are "Copy study %d from %d" and "Copy series
// %d from %d"; the defaults show nothing and never cancel.
class MCCopyToFolderHost {
public:
    virtual ~MCCopyToFolderHost() = default;
    virtual void ShowError(const QString& text) = 0;
    virtual void ShowInformation(const QString& text) = 0;
    // withCancel is false for a single image: only Yes and No.
    virtual MCReplaceAnswer AskReplace(const QString& text, bool withCancel) = 0;
    // level 1 (patient: study and series bars) or 2 (study: one series bar).
    virtual void BeginProgress(int level) { (void)level; }
    virtual void SetStudyProgress(int number, int count) { (void)number, (void)count; }
    virtual void SetSeriesProgress(int number, int count) { (void)number, (void)count; }
    // Tested before each study, series and file (a study run pumps messages there).
    virtual bool Cancelled() { return false; }
    virtual void EndProgress() {}
    virtual bool CopyFile(const QString& from, const QString& to) { return CopyFilesWithShell(from, to); }
    // The DICOMDIR of the folder after a complete run (CreateDicomDirInFolder).
    virtual void WriteDicomDir(const QString& folder) { (void)folder; }
};

enum class MCCopyResult {
    Nothing,     // no item, the root, or a node that is not there
    Refused,     // same folder, or a tree without a root folder
    Cancelled,   // Cancel in the progress or in a replace question: no summary, no DICOMDIR
    Copied,
    Failed       // some file not copied: no DICOMDIR
};

class CDicomDirSeries;

// Copies the images of the series, in order, from root into folder by their relative names,
// making at most makeLevels missing folders per file (negative: any). Progress "Copy series
// %d from %d" goes to host, which is asked before each file whether the run was cancelled;
// after the first failed copy the rest is skipped unasked. A null series is skipped. Only a
// complete run writes the folder's DICOMDIR (host.WriteDicomDir); the summary is the caller's.
MCCopyResult CopySeriesListToFolder(const std::vector<const CDicomDirSeries*>& series, const QString& root,
                                    const QString& folder, int makeLevels, MCCopyToFolderHost& host);

// Copies the item's files from root (the tree's root folder) into folder; the node is looked up
// again in dir by the item's indices. Messages, questions and progress go to host.
MCCopyResult CopyDicomDirItemToFolder(const CDicomDir& dir, const MCTreeDicomDirItem* item, const QString& root,
                                      const QString& folder, MCCopyToFolderHost& host);

// The images of each series in turn (list order) from root into folder, as a study's copy: one
// bar over the series ("Copy series %d from %d" through SetSeriesProgress), Cancelled tested
// before each file. A complete run writes the DICOMDIR and shows "Series was copied
// successfully   "; a failed copy shows "Some series/files were not copied   " instead.
MCCopyResult CopyDicomDirSeriesToFolder(const std::vector<const CDicomDirSeries*>& series, const QString& root,
                                        const QString& folder, MCCopyToFolderHost& host);
