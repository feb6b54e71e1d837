#pragma once
// The run of a batch anonymization over a folder, headless: the plain mode (every DICOM file
// collected, then each anonymized in order) and the DICOMDIR mode (folder by folder through the
// DICOMDIR model, a DICOMDIR written per folder and one at the top). The dialogs drive it with
// their options, their per-file operation and a host for their windows.
//
// Use (the template dialog):
//   MCBatchRunOptions o; o.folder = ...; o.attention = dicomDir ? BeforeCollecting : None;
//   MCBatchRunResult r = RunBatchAnonymization(o, [&](int number, const QString& in,
//       const QString& out) { return AnonymizeBatchFile(in, out, paramsFor(number)); }, host);
//   then WriteAnonLog(folder, r.log) when wanted.
// number: the plain mode's 0-based position in the collected list (skipped files keep theirs);
// the DICOMDIR mode's count of files handed to the operation earlier in the run.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "batch/batchanon.h"
#include "ui/dlgquestion.h"

class QWidget;

// The windows of a run; every default does nothing.
class MCBatchRunHost {
public:
    virtual ~MCBatchRunHost() = default;
    // The "Scanning directories..." wait dialog (shown only with sub-folders) and its end.
    virtual void BeginScanning(bool /*withSubFolders*/) {}
    virtual void EndScanning() {}
    virtual void PumpMessages() {}
    // The progress dialog over total files, its position and its end.
    virtual void BeginProgress(int /*total*/) {}
    virtual void SetProgress(int /*position*/) {}
    virtual void EndProgress() {}
    // A line for the list of anonymized files; false when the list is gone (the run ends).
    virtual bool AddListLine(const QString& /*line*/) { return true; }
};

enum class MCAttentionPlace { None, BeforeFiles, BeforeCollecting };

struct MCBatchRunOptions {
    QString folder;   // absolute, with trailing '/' (BatchFolderPath)
    bool includeSubFolders = true;
    bool overwritePrompt = true;
    bool anonSuffix = true;
    bool dicomDir = true;
    MCAttentionPlace attention = MCAttentionPlace::BeforeFiles;
    QString seriesTemplate;   // for the DICOMDIR scans
    // The plain mode's overwrite question with one %s for the output path.
    QString plainQuestion = QStringLiteral("Overwrite existing file\n%s?\n");
    MCOverwritePrompt::Asker asker;   // tests; empty: the question dialog
    QWidget* parent = nullptr;
};

using MCBatchFileOp = std::function<MCBatchFileOutcome(int number, const QString& input, const QString& output)>;

struct MCBatchRunResult {
    QVector<MCAnonLogEntry> log;   // in the order the files were anonymized
    QStringList outputs;           // written paths
    int failed = 0;                // files whose masking, transform or write failed
    QStringList failures;          // one "<input>: <reason>" per failed file
    // One "<input>: <count>" per written file that kept elements of unknown VR as they were.
    QStringList unknownVR;
    bool nothingToDo = false;
};

// Runs one batch. "Nothing to do      " goes through the anonymizing prompt, and so does, at
// the end, the count of files that failed.
MCBatchRunResult RunBatchAnonymization(const MCBatchRunOptions& options, const MCBatchFileOp& op, MCBatchRunHost& host);

// The end of a run in which files failed (failures as in MCBatchRunResult): how many, and the
// first ones with their reasons, through the anonymizing prompt.
void ReportFailedBatchFiles(const QStringList& failures);
// The end of a run in which written files kept elements of unknown VR (lines as in
// MCBatchRunResult::unknownVR): the files and their counts, through the anonymizing prompt.
void ReportUnknownVRFiles(const QStringList& lines);
// The line of one such file.
QString UnknownVRLine(const QString& input, int count);
// The line of one failed file in that report.
QString BatchFailureLine(const QString& input, const MCBatchFileOutcome& outcome);

// The series template the DICOMDIR modes use: the option's file when it is on, else empty.
QString BatchSeriesTemplate();
