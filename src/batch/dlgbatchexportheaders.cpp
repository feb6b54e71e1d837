/*
 * Supplies the common batch folder dialog with its captions and the header export operation; the
 * folder choice, switches and run itself come from MCDlgBatchFolderJob.
 */
#include "batch/dlgbatchexportheaders.h"

#include "batch/batchfiles.h"

namespace {

MCBatchFolderJobLook Look()
{
    MCBatchFolderJobLook look;
    look.resource = 445;
    look.caption = QStringLiteral("Export Headers to Text Files");
    look.runText = QStringLiteral("Export");
    look.listLabel = QStringLiteral("Exported files:");
    return look;
}

}  // namespace

MCDlgBatchExportHeaders::MCDlgBatchExportHeaders(QWidget* parent) : MCDlgBatchFolderJob(parent, Look()) {}

MCBatchJobFileOp MCDlgBatchExportHeaders::FileOp() { return BatchHeaderExportOp(this); }
