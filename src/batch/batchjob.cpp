/*
 * Collects the files of a folder, passes them one by one to the caller's operation and gathers
 * what came of them. MCBatchJobRun::Run finishes the walk first, then builds a single MCBatchJob
 * that each call of the operation receives, so the set of sources and the overwrite answers carry
 * over from file to file. The loop then reports progress, lists the sources the operation accepted
 * and looks at Cancel, and the prompt's final answers are copied into the result.
 */
#include "batch/batchjob.h"

#include <QFileInfo>

#include "dicom/dicomheader.h"
#include "platform/pathparts.h"
#include "ui/uishell.h"

namespace {

const QString kQuestion = QStringLiteral("File %s exists! \nOverwrite existing file?");

int Bound(qsizetype n) { return int(qMin<qsizetype>(n, 0x7FFFFFFF)); }

// Sources and outputs compared as the file system names them, so "a/./b" meets "a/b".
QString Canonical(const QString& path)
{
    const QFileInfo info(path);
    // canonicalFilePath() is empty for a path that does not exist, as with an output not written
    // yet; the absolute path then stands in.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

// The file list is held by reference and must outlive the job; Run passes its own result.files.
MCBatchJob::MCBatchJob(const MCBatchJobOptions& options, const QStringList& files)
    : m_files(files), m_prompt(options.overwritePrompt, kQuestion, options.parent)
{
    for (const QString& f : files)
        m_sources.insert(Canonical(f));
    if (options.asker)
        m_prompt.SetAsker(options.asker);
}

bool MCBatchJob::IsSource(const QString& path) const { return m_sources.contains(Canonical(path)); }

bool MCBatchJob::MayWrite(const QString& output)
{
    // Tested before the prompt, so "Yes to all" cannot let a source be overwritten and no question
    // is shown for one.
    if (IsSource(output))
        return false;
    return m_prompt.MayWrite(output);
}

class MCBatchJobRun {
public:
    static MCBatchJobResult Run(const MCBatchJobOptions& o, const MCBatchJobFileOp& op, MCBatchJobHost& host)
    {
        MCBatchJobResult result;
        host.BeginScanning(o.includeSubFolders);
        result.files = CollectBatchFiles(o.folder, o.includeSubFolders, [&host] { host.PumpMessages(); }, o.take);
        host.EndScanning();
        if (result.files.isEmpty()) {
            result.nothingToDo = true;
            const QString text = QStringLiteral("Nothing to do      ");
            if (o.inform)
                o.inform(text);
            else
                UiShell().ShowInformation(o.parent, text);
            return result;
        }
        MCBatchJob job(o, result.files);
        host.BeginProgress(Bound(result.files.size()));
        for (qsizetype i = 0; i < result.files.size(); ++i) {
            job.m_index = int(i);
            if (o.progressBeforeFile)
                host.SetProgress(Bound(i + 1));
            const QString& source = result.files[i];
            const bool listed = op(source, job);
            if (listed) {
                result.processed.append(source);
                // A refused list line ends the run too, but without setting cancelled.
                if (!host.AddListLine(source))
                    break;
            }
            host.PumpMessages();
            if (!o.progressBeforeFile)
                host.SetProgress(Bound(i + 1));
            if (host.Cancelled()) {
                // Cancel after the last file cut nothing short: of 3 files, i = 1 gives 2 < 3,
                // cancelled, and i = 2 gives 3 < 3, not cancelled.
                result.cancelled = i + 1 < result.files.size();
                break;
            }
        }
        host.EndProgress();
        const MCOverwritePrompt& a = job.m_prompt;
        result.answerYes = a.m_bYes;
        result.answerYesToAll = a.m_bYesToAll;
        result.answerNo = a.m_bNo;
        result.answerNoToAll = a.m_bNoToAll;
        return result;
    }
};

MCBatchJobResult RunBatchJob(const MCBatchJobOptions& options, const MCBatchJobFileOp& op, MCBatchJobHost& host)
{
    return MCBatchJobRun::Run(options, op, host);
}

bool IsBatchImageFile(const CDicomHeader& header) { return header.m_nContentKind == kContentImage; }

bool IsBatchMultiFrameFile(const CDicomHeader& header) { return IsBatchImageFile(header) && header.m_nFrames > 1; }

QString BatchOutputBeside(const QString& source, const QString& suffix)
{
    return GetFolderPart(source) + GetFileTitlePart(GetFileNamePart(source)) + suffix;
}
