#pragma once
// File > Batch > Export DICOM Headers... (dialog 445): the data set of every DICOM image file
// of a folder as a UTF-16 text file "<name>-Header.txt" beside it.
#include "batch/dlgbatchfolderjob.h"

class MCDlgBatchExportHeaders : public MCDlgBatchFolderJob {
    Q_OBJECT
public:
    explicit MCDlgBatchExportHeaders(QWidget* parent = nullptr);

protected:
    MCBatchWalkFilter Filter() const override { return &IsBatchImageFile; }
    MCBatchJobFileOp FileOp() override;
};
