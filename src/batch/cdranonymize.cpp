/*
 * Collects the DICOM files below a folder, anonymizes each one onto itself and counts the results.
 * The list is complete before the first write, and one set of parameters, filled before the loop,
 * serves all files. A file counts as written provisionally, because the replace batch can still
 * name failed targets at Flush; the two reports therefore come after it.
 */
#include "batch/cdranonymize.h"

#include "app/base/appshell.h"
#include "batch/anonoptions.h"
#include "batch/anonprompt.h"
#include "batch/batchanon.h"
#include "batch/batchrun.h"
#include "batch/batchwalk.h"
#include "platform/replacebatch.h"

MCCdrRunResult AnonymizeStagedCopies(const QString& folder, const MCMaskRectangles& rectangles, MCCdrRunHost& host)
{
    MCCdrRunResult result;
    host.BeginScanning();
    host.SetStatus(QStringLiteral("Scanning folder..."));
    const QStringList files = CollectBatchFiles(folder, true, [&host] { host.PumpMessages(); });
    host.SetStatus(QString());
    host.EndScanning();
    result.files = int(files.size());
    if (files.isEmpty()) {
        result.nothingToDo = true;
        AnonPrompt().Information(QStringLiteral("Nothing to do      "));
        return result;
    }
    RunCriticalFieldsWarning(MCAnonSwitches::Read(AppShell().GetProfile()));

    MCBatchAnonParams params;
    params.rectangles = rectangles;
    params.maskMode = MCMaskMode::AllFramesAtOnce;
    params.decodeAllWhenMasking = true;
    // Read once the warning has returned, so the run uses the switches as stored at that moment.
    params.switches = MCAnonSwitches::Read(AppShell().GetProfile());
    host.BeginProgress(result.files);
    MCReplaceBatch batch;   // the writes finish beside the run, each folder forced to disk once
    for (int i = 0; i < result.files; ++i) {
        host.SetProgress(i + 1);
        host.SetStatus(QStringLiteral("Anonymize file %1 from %2 files").arg(i + 1).arg(result.files));
        host.PumpMessages();
        // In place: the write replaces the staged copy only when complete.
        MCReplaceBatch::Scope scope(batch);
        const MCBatchFileOutcome outcome = AnonymizeBatchFile(files[i], files[i], params);
        // An outcome that is neither written nor Failed enters no count, so written plus failed
        // can be less than files.
        if (outcome.Written()) {
            ++result.written;
            if (outcome.unknownVR > 0)
                result.unknownVR.append(UnknownVRLine(files[i], outcome.unknownVR));
        }
        else if (outcome.result == MCBatchFileResult::Failed) {
            ++result.failed;
            result.failures.append(BatchFailureLine(files[i], outcome));
        }
    }
    // These targets were already counted as written, so each moves from one count to the other: 10
    // written and 0 failed with one such target end as 9 and 1.
    for (const QString& target : batch.Flush()) {
        --result.written;
        ++result.failed;
        result.failures.append(BatchFailureLine(target, {MCBatchFileResult::Failed, QStringLiteral("write failed")}));
    }
    host.SetStatus(QStringLiteral("Done!"));
    ReportFailedBatchFiles(result.failures);
    ReportUnknownVRFiles(result.unknownVR);
    return result;
}
