#pragma once
// Whole-folder delete, copy and empty for the local store and the CD staging. Our own walk over
// directory descriptors: no symlink is followed (a link is copied as nothing and deleted as a
// link), so nothing outside the folder given is read, written or removed, even when an entry is
// swapped for a link during the walk. No dialogs here: progress and messages are the caller's.
#include <QString>
#include <functional>

// Asked before each file of a copy with the files copied so far and the total; false cancels.
// It may pump the caller's event loop.
using FolderCopyProgress = std::function<bool(qint64 done, qint64 total)>;

struct FolderCopyOutcome {
    bool cancelled = false;
    qint64 filesCopied = 0;
    // A text for the caller to show with the information icon ("Nothing to do    "), else empty.
    QString message;
};

// Removes the file, link or folder at path with everything in it; read-only entries too. An
// empty path does nothing. Reports nothing.
void DeleteFolderTree(const QString& path);

// Copies every file and sub-folder of source into target (created with its missing parents).
// Each file is written under a temporary name in its target folder and renamed over the final
// name when complete, replacing a file there: a cancel or a failed write leaves no partial file.
// Symlinks and special files in source are passed over. Files already copied stay when the copy
// is cancelled or fails. False when either path is empty, source is no folder, it has no entry
// (outcome->message "Nothing to do    "), the copy was cancelled or any entry failed. A target
// inside source is not copied into itself.
bool CopyFolderContents(const QString& source, const QString& target, const FolderCopyProgress& progress = {},
                        FolderCopyOutcome* outcome = nullptr);

// Removes everything inside folder and keeps the folder. Nothing happens when the text is empty
// or it is no folder (a link to one is no folder here).
void EmptyFolder(const QString& folder);
