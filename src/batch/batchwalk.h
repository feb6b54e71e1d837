#pragma once
// The folder walks of the batch anonymizers (plain, template, CD-R copies). Paths are absolute
// with '/' separators; no walk changes the process's current folder. Entries are listed with
// QDir in name order, so the order of files (and thus numbering and log order) does not depend
// on the file system. Directory symbolic links are not followed and each folder is entered at
// most once (a link to a parent cannot loop); FIFOs, sockets and devices are never opened.
//
// Use:
//   QStringList files = CollectBatchFiles(folder, withSubFolders, pump);   // plain mode, CD-R
//   QStringList folders = CollectFolders(folder, withSubFolders);          // DICOMDIR modes
#include <QString>
#include <QStringList>
#include <functional>

class CDicomHeader;

// Called once for each file before it is read (the dialogs pump their messages there).
using MCBatchWalkPump = std::function<void()>;
// Whether a file read header-only joins the list (the conversions take plain images only).
using MCBatchWalkFilter = std::function<bool(const CDicomHeader& header)>;

// The folder with a trailing '/', made absolute and cleaned; empty when it is no folder.
QString BatchFolderPath(const QString& folder);

// Every regular file under folder (in its sub-folders too with includeSubFolders) that reads
// as DICOM header-only, whatever its name, and that accept (when given) takes. Order: the folder's entries by name, a sub-folder
// descended into at once where its name falls. Empty when the folder is none.
QStringList CollectBatchFiles(const QString& folder, bool includeSubFolders, const MCBatchWalkPump& pump = {},
                              const MCBatchWalkFilter& accept = {});

// The folder itself (trailing '/'), then with includeSubFolders every sub-folder, depth first
// in name order. Empty when the folder is none.
QStringList CollectFolders(const QString& folder, bool includeSubFolders);
