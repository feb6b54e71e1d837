/*
 * Hands the shared folder-job dialog its fixed texts and per-file work; the look is built in a
 * free function because the base constructor needs it before this object exists.
 */
#include "batch/dlgbatchsaveframes.h"

#include "batch/batchfiles.h"

namespace {

MCBatchFolderJobLook Look()
{
    MCBatchFolderJobLook look;
    look.resource = 529;
    look.caption = QStringLiteral("Save frames to individual DICOM files");
    look.runText = QStringLiteral("Process");
    look.listLabel = QStringLiteral("Processed files:");
    look.showOverwritePrompt = false;
    return look;
}

}  // namespace

MCDlgBatchSaveFrames::MCDlgBatchSaveFrames(QWidget* parent) : MCDlgBatchFolderJob(parent, Look()) {}

MCBatchJobFileOp MCDlgBatchSaveFrames::FileOp() { return BatchSaveFramesOp(); }
