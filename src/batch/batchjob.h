#pragma once
// The run shared by the batch jobs that write new files beside each DICOM file of a folder
// (movies, header texts, single-frame files), headless: the walk with the job's filter, the
// progress, the overwrite question whose "Yes to all" / "No to all" hold for the whole run, the
// list of processed files and Cancel, seen between files so that the file in hand is finished.
// Every output goes to a temporary file beside its target and is renamed when complete, so a
// cancelled or failed run leaves whole files only.
//
// Use (a dialog):
//   MCBatchJobOptions o; o.folder = BatchFolderPath(typed); o.take = IsBatchImageFile;
//   MCBatchJobResult r = RunBatchJob(o, [](const QString& source, MCBatchJob& job) {
//       const QString out = ...; return job.MayWrite(out) && Write(source, out); }, host);
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "batch/batchrun.h"
#include "batch/batchwalk.h"
#include "ui/dlgquestion.h"

class CDicomHeader;
class QWidget;

// The windows of a run (MCBatchRunHost) and the progress dialog's Cancel.
class MCBatchJobHost : public MCBatchRunHost {
public:
    // Asked after each file; true ends the run there.
    virtual bool Cancelled() { return false; }
};

struct MCBatchJobOptions {
    QString folder;   // absolute, with trailing '/' (BatchFolderPath)
    bool includeSubFolders = true;
    bool overwritePrompt = true;
    MCBatchWalkFilter take;            // which files the walk collects
    // The bar shows i + 1 while file i is in hand (the conversion); else once it is done.
    bool progressBeforeFile = false;
    MCOverwritePrompt::Asker asker;    // tests; empty: the question dialog
    QWidget* parent = nullptr;         // of the question and the messages
    // Where "Nothing to do      " goes; empty: an information box over parent.
    std::function<void(const QString& text)> inform;
};

// What a job's per-file work sees of the run.
class MCBatchJob {
public:
    MCBatchJob(const MCBatchJobOptions& options, const QStringList& files);
    // Whether output may be written: never over a collected source (which a later file of the
    // run, or the run itself, reads); otherwise as the overwrite question answers, asked only
    // when output exists and "Overwrite prompt" is on. A file may ask for each of its outputs;
    // the answers hold for the rest of the run.
    bool MayWrite(const QString& output);
    // Whether path names one of the collected sources (through links too); for outputs that
    // belong to one already let through, such as an HTML page's pictures.
    bool IsSource(const QString& path) const;
    // The position of the file in hand in the collected list.
    int Index() const { return m_index; }
    const QStringList& Files() const { return m_files; }

private:
    friend class MCBatchJobRun;
    const QStringList& m_files;
    QSet<QString> m_sources;
    MCOverwritePrompt m_prompt;
    int m_index = 0;
};

// The work of one file; true when the source goes into the list of processed files.
using MCBatchJobFileOp = std::function<bool(const QString& source, MCBatchJob& job)>;

struct MCBatchJobResult {
    QStringList files;       // collected, in walk order
    QStringList processed;   // the sources listed
    bool nothingToDo = false;
    bool cancelled = false;     // Cancel ended the run before its last file
    // The overwrite question's answers as the run left them (yes, yes to all, no, no to all).
    int answerYes = 0, answerYesToAll = 0, answerNo = 1, answerNoToAll = 0;
};

// One run. "Nothing to do      " (options.inform, else an information box over options.parent)
// when the walk finds no file.
MCBatchJobResult RunBatchJob(const MCBatchJobOptions& options, const MCBatchJobFileOp& op, MCBatchJobHost& host);

// The walk filters of the jobs: image files (not DICOMDIRs, not waveforms), and those of them
// with more than one frame.
bool IsBatchImageFile(const CDicomHeader& header);
bool IsBatchMultiFrameFile(const CDicomHeader& header);

// The output names beside a source: its folder, its file name up to the last '.' (the whole
// name when that leaves nothing), then the suffix. "d/ct.0001.dcm" with "-Header.txt" gives
// "d/ct.0001-Header.txt".
QString BatchOutputBeside(const QString& source, const QString& suffix);
