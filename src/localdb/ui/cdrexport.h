#pragma once
// The DICOM CD commands' shell side (CMainFrame::OnSendToDicomCdr and OnCreateCD in
// cdrexport.cpp): what they take from outside, and the document's numbered copies.
#include <QString>
#include <functional>

class CVarloDICOMDoc;
class QWidget;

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
