#pragma once
// The document's DICOM data leaving the program: Send To Folder, Save Series In New Folder,
// Merge To Single DICOM File and Attach To e-mail. Copies are rebuilt from the data sets and
// the current frames, so edits made in the program are part of them. Every write is checked:
// a copy run names its failures once at its end, and a document is emptied and reopened from
// its new files only when every file was written and reads back.
#include "ui/dlgquestion.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class CVarloDICOMDoc;
class MCImageSet;

// What the commands ask of the user. The default shows the folder browser, the save dialogs,
// MCDlgQuestion and message boxes, and drains the event queue; tests install their own.
class MCDicomCopyHost {
public:
    using Overwrite = MCOverwriteAnswer;
    virtual ~MCDicomCopyHost() = default;
    // "Select folder"; empty after Cancel.
    virtual QString ChooseFolder();
    // Merge's save dialog over initialPath; the compression slider preset to quality when
    // withCompression, which receives the chosen value. Empty after Cancel.
    virtual QString ChooseMergePath(const QString& initialPath, bool withCompression, int& quality);
    virtual Overwrite AskOverwrite(const QString& text);
    virtual void ShowError(const QString& text);
    virtual void Pump();
};

// The installed host; never null. Null restores the default.
MCDicomCopyHost& DicomCopyHost();
void SetDicomCopyHost(MCDicomCopyHost* host);

// The file indices of the document in the order their frames first appear in the display
// order, each once; all files in index order without a display-order map.
std::vector<uint32_t> FilesInDisplayOrder(const MCImageSet& set);

// The name a copy of file f takes, one a DICOMDIR's file ID holds (FileIdComponentFor): the
// source path's file name, else "FILE%04d" with f + 1; none of the names used by the run so far.
QString CopyFileName(const MCImageSet& set, uint32_t f, const QSet<QString>& used = {});

// Whether folder is the store folder or lies inside it, both with their links resolved.
bool IsInsideFolder(const QString& folder, const QString& store);

struct MCCopyRun {
    QStringList written;   // full paths of the files written and read back
    QStringList failed;    // names not rebuilt, not written or not reading back
    QStringList skipped;   // names the user chose not to overwrite
    bool dicomDirFailed = false;
};

// Copies the files into folder (ending in '/') in the given order with the overwrite question,
// the progress dialog "Copy files to folder" and the folder's DICOMDIR.
MCCopyRun CopyFilesToFolder(CVarloDICOMDoc& doc, const QString& folder, const std::vector<uint32_t>& files,
                            MCDicomCopyHost& host);

// The commands with their dialogs (through the host). Send To Folder names its failures;
// the other two return true when the document shows the new copies.
void SendToFolder(CVarloDICOMDoc& doc);
bool SaveSeriesInNewFolder(CVarloDICOMDoc& doc);
bool MergeToSingleDicomFile(CVarloDICOMDoc& doc);

// Attach To e-mail: the document saved as its own format into a private folder (0700) kept
// until the program ends, named from its title, mode 0600, then handed to the mail program
// as "xdg-email --attach FILE". The attachment's path, or empty when nothing was handed over.
// When xdg-email fails later (no mail program set up, ...), the user is told why.
QString AttachToEmail(CVarloDICOMDoc& doc);
// The message for xdg-email's exit code (its codes: 3 no tool found, 4 action failed, 5 no
// permission); -1 for an xdg-email that crashed.
QString MailFailureText(int exitCode);

// Adds the commands 33648, 33716, 33718 and 57612 to the document.
void BuildDicomCopyCommands(CVarloDICOMDoc& doc);
