#pragma once
// File > Batch > Convert DICOM To Movie (AVI)... (dialog 735): every multi-frame DICOM image
// file of a folder as an AVI movie beside it, the compressor chosen once per run.
#include "batch/batchmovie.h"
#include "batch/dlgbatchfolderjob.h"

class MCDlgBatchConvertToAVI : public MCDlgBatchFolderJob {
    Q_OBJECT
public:
    explicit MCDlgBatchConvertToAVI(QWidget* parent = nullptr);
    void UpdateData(bool save = true) override;

    int m_bBurnIn = 0;
    // The last run's movie work (its compressor choice), kept for tests until the next run.
    std::unique_ptr<MCBatchMovieConverter> m_pMovies;

protected:
    MCBatchWalkFilter Filter() const override { return &IsBatchMultiFrameFile; }
    MCBatchJobFileOp FileOp() override;
    void BeginRun() override;

private:
    QCheckBox* m_pBurnIn = nullptr;
};
