#pragma once
// Command 33400 (dialog 529): every frame of every DICOM image file of a folder as a DICOM file
// of its own, "<name>-frame001.dcm" and on, beside it. The overwrite question is always asked.
#include "batch/dlgbatchfolderjob.h"

class MCDlgBatchSaveFrames : public MCDlgBatchFolderJob {
    Q_OBJECT
public:
    explicit MCDlgBatchSaveFrames(QWidget* parent = nullptr);

protected:
    MCBatchWalkFilter Filter() const override { return &IsBatchImageFile; }
    MCBatchJobFileOp FileOp() override;
};
