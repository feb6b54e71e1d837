#pragma once
// Names of the files in a folder that may be DICOM, relative to that folder.
#include <QString>
#include <QStringList>

class MediaProgress;

// Appends the '/' that ends every folder text the media model stores.
QString AppendBackslash(const QString& folder);

// Whether a file name may name a DICOM file: no extension, a one-character
// extension, a non-zero number, one of the usual DICOM extensions or a
// modality code.
bool IsCandidateFileName(const QString& name);

class CFileNames : public QStringList {
public:
    CFileNames() = default;
    virtual ~CFileNames() = default;

    // Appends the name unless it is already listed (exact compare); always true.
    bool AddUnique(const QString& name);
    // Empties the list; false when the folder does not exist; otherwise appends
    // the tail of each path after the folder's length. True when not empty.
    bool SetRelativeNames(const QString& folder, const QStringList& paths);
    // Empties the list; false when the folder does not exist; otherwise the
    // candidates of the folder (and of its sub-folders when asked). True when
    // the list is not empty.
    bool CollectFolder(const QString& folder, bool includeSubFolders, MediaProgress* progress = nullptr);
    // Appends the candidates of folder with prefix before each name. Files of
    // a folder come in name order, then its sub-folders in name order.
    // Directory symlinks are not followed, each folder is entered once, and
    // only regular files are taken. The pattern is a wildcard ("*": all).
    void ScanFolderRecursive(const QString& folder, const QString& prefix, const QString& pattern,
                             bool includeSubFolders, MediaProgress* progress = nullptr);
    // Copy of entry index; empty when out of range.
    QString GetAt(qsizetype index) const { return index >= 0 && index < size() ? at(index) : QString(); }

    // Set when a progress callback asked the scan to stop.
    bool m_bCancelled = false;
};
