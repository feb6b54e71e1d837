#pragma once
// The DICOM CD commands: File > Send > Send To DICOM CD-R... and the query dialog's Create CD,
// run over the main window frame; what they take from outside, and the document's numbered copies.
#include <QString>
#include <QStringList>
#include <functional>

class CVarloDICOMDoc;
class MCCommandMap;
class QWidget;

// Send To DICOM CD-R...: the open documents picked, staged on the desktop and written to a disc
// or an ISO image; frame is the window the messages and dialogs go over.
void VLSendToDicomCdr(QWidget* frame);
// Create CD of the query dialog: the store's series folders (inside storeFolder, list order; an
// empty entry is a row without its result) staged and written; over owner, else frame.
void VLCreateCD(QWidget* frame, QWidget* owner, const QString& storeFolder, const QStringList& seriesFolders);
// The command's handler, and the query dialog's Create CD handed to frame.
void VLRegisterCdrExport(QWidget* frame, MCCommandMap& map);

struct MCCdrExportHooks {
    // Empty: the user's desktop and the program folder's "CDRFiles/" (tests name their own).
    QString desktopFolder;
    QString companionFolder;
    // The anonymizing of the staged copies (owner, staging folder with trailing '/'); runs
    // before the DICOMDIR is written. Empty until the anonymizer is there.
    std::function<void(QWidget* owner, const QString& stagingFolder)> anonymize;
    // The image file name when no writer is present; empty when the user cancels. Empty
    // function: the save file dialog.
    std::function<QString(QWidget* owner, const QString& suggested)> chooseImageFile;
    // Called with the staging folder once its DICOMDIR is written, before the disc or image.
    std::function<void(const QString& stagingFolder)> staged;
};
MCCdrExportHooks& VLCdrExportHooks();

// Writes file n (from 0) of the document with its current frames as CdrFileName(n + 1) (folder
// with trailing '/', n + 1), writable; false when the file cannot be built or written.
bool SaveNumberedFile(CVarloDICOMDoc& document, const QString& folder, uint32_t n);
