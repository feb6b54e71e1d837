/*
 * Adds a burn-in switch and a movie converter to the common batch folder dialog, whose OnOK calls
 * BeginRun and then FileOp.
 */
#include "batch/dlgbatchconverttoavi.h"

#include <QCheckBox>

namespace {

MCBatchFolderJobLook Look()
{
    MCBatchFolderJobLook look;
    look.resource = 735;
    look.caption = QStringLiteral("Batch Convert DICOM To Movie (AVI)");
    look.runText = QStringLiteral("Convert");
    look.listLabel = QStringLiteral("Converted files:");
    look.includeSubdirs = 0;
    look.overwritePrompt = 0;
    return look;
}

}  // namespace

MCDlgBatchConvertToAVI::MCDlgBatchConvertToAVI(QWidget* parent) : MCDlgBatchFolderJob(parent, Look())
{
    m_pBurnIn = AddCheck(1586, QStringLiteral("Burn-in Annotations"));
    // The base constructor's UpdateData call cannot reach this override, so the new box is filled
    // here.
    UpdateData(false);
}

void MCDlgBatchConvertToAVI::UpdateData(bool save)
{
    MCDlgBatchFolderJob::UpdateData(save);
    if (!m_pBurnIn)
        return;
    if (save)
        m_bBurnIn = m_pBurnIn->isChecked();
    else
        m_pBurnIn->setChecked(m_bBurnIn);
}

// Must precede FileOp, which uses m_pMovies unchecked; each run gets a new converter.
void MCDlgBatchConvertToAVI::BeginRun() { m_pMovies = std::make_unique<MCBatchMovieConverter>(m_bBurnIn != 0); }

MCBatchJobFileOp MCDlgBatchConvertToAVI::FileOp() { return m_pMovies->FileOp(); }
