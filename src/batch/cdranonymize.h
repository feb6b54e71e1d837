#pragma once
// The anonymizing of a DICOM CD's staged copies, headless: every DICOM file below the staging
// folder is anonymized in place by the Anonymizing Options and masked with the dialog's
// rectangles (all frames at once, the pixel data rebuilt once). The dialog drives it with a
// host for its status text and progress bar.
#include <QString>
#include <QStringList>

#include "batch/pixelmasking.h"

class MCCdrRunHost {
public:
    virtual ~MCCdrRunHost() = default;
    virtual void SetStatus(const QString& /*text*/) {}
    // The collection of the files: the dialog's wait cursor.
    virtual void BeginScanning() {}
    virtual void EndScanning() {}
    virtual void BeginProgress(int /*total*/) {}
    virtual void SetProgress(int /*position*/) {}
    virtual void PumpMessages() {}
};

struct MCCdrRunResult {
    int files = 0;     // DICOM files collected
    int written = 0;
    int failed = 0;    // masking or write failed: left as they were
    QStringList failures;   // "<path>: <reason>" of each
    QStringList unknownVR;  // "<path>: <count> element(s)" of each written file that kept elements of unknown VR
    bool nothingToDo = false;
};

// Runs over folder (absolute, sub-folders included). "Nothing to do      ", the critical-fields
// warning, the count of failed files and the files that kept elements of unknown VR go through
// the anonymizing prompt.
MCCdrRunResult AnonymizeStagedCopies(const QString& folder, const MCMaskRectangles& rectangles, MCCdrRunHost& host);
