#pragma once
// The per-file work of the batch header export and the batch frame splitter, headless.
//
// Use:
//   RunBatchJob(options, BatchHeaderExportOp(parent), host);   // "-Header.txt" beside each file
//   RunBatchJob(options, BatchSaveFramesOp(), host);           // "-frame001.dcm" ... beside each file
#include <QString>

#include "batch/batchjob.h"

class CDicomFile;
class QWidget;

// F + B + "-Header.txt" and F + B + "-frame%03d.dcm" (frame from 1), B the file name up to its
// last '.'.
QString BatchHeaderFileName(const QString& source);
QString SplitFrameFileName(const QString& source, int frame);

// The whole file read with every frame decoded, the pixel data element dropped once they all
// are (it stays when a frame fails to decode); false when the file cannot be read.
bool ReadBatchSource(const QString& path, CDicomFile& file);

enum class MCBatchHeaderResult { Written, Unreadable, Skipped, Failed };
// The UTF-16LE header text of source beside it, when job lets it be written.
MCBatchHeaderResult ExportBatchHeader(const QString& source, MCBatchJob& job);
// The same as a run's work: "I cannot create file!    " (error icon, over parent) when the text
// cannot be written; the source listed when its text was written.
MCBatchJobFileOp BatchHeaderExportOp(QWidget* parent);

// One single-frame DICOM file per frame of source beside it (the frames job lets be written):
// the data set without group 7FE0, Number of Frames 1, Instance Number k, a new SOP Instance
// UID in (0008,0018) and (0002,0003) (with one shared UID an archive keeps only one of the
// files), and the pixel data rebuilt from frame k in the source's transfer syntax. Returns the
// files written; -1 when the source cannot be read.
int SplitBatchFile(const QString& source, MCBatchJob& job);
// The same as a run's work: the source listed whenever it could be read.
MCBatchJobFileOp BatchSaveFramesOp();
