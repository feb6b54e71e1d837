/*
 * Runs an anonymizing operation over the files of a folder and collects outputs, log entries and
 * failures. Start takes one of two ways: Plain goes through one flat list, while WithDicomDir
 * works folder by folder and saves a DICOMDIR built from the series as their files were renamed or
 * dropped. Both pass their files through File, which records a written file as unsettled, and both
 * call Settle before relying on the outputs, because the renames finish in m_batch. Finish reports
 * the problems and hands back the result.
 */
#include "batch/batchrun.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "batch/anonoptions.h"
#include "batch/anonprompt.h"
#include "batch/anonymize.h"
#include "batch/batchwalk.h"
#include "media/dicomdir.h"
#include "media/filenames.h"
#include "platform/replacebatch.h"

namespace {

void CheckAttention()
{
    RunCriticalFieldsWarning(MCAnonSwitches::Read(AppShell().GetProfile()));
}

// Progress values stop at 32767: with 40000 files the range is 32767, and Plain reports that same
// value from file 32767 to the end.
int Bound(qsizetype n) { return int(qMin<qsizetype>(n, 0x7FFF)); }

// The set's own DICOMDIR is copied to "DICOMDIR.old" before a run's DICOMDIR replaces it; an
// older copy is never overwritten, so a second run keeps the source set's original. False, told,
// when the copy cannot be made: the DICOMDIR is then not replaced.
bool KeepOldDicomDir(const QString& folder)
{
    const QString dicomdir = folder + QStringLiteral("DICOMDIR");
    const QString old = folder + QStringLiteral("DICOMDIR.old");
    // The order of the tests matters: the copy is tried only when there is a DICOMDIR and no older
    // copy of it.
    if (!QFileInfo::exists(dicomdir) || QFileInfo::exists(old) || QFile::copy(dicomdir, old))
        return true;
    AnonPrompt().Error(dicomdir + QStringLiteral("    \ncannot be kept as DICOMDIR.old: no new DICOMDIR was written there."));
    return false;
}

class Run {
public:
    Run(const MCBatchRunOptions& o, const MCBatchFileOp& op, MCBatchRunHost& host)
        : m_o(o), m_op(op), m_host(host)
    {
    }

    // Anonymizes one file; true when the run goes on. A written file is complete on its way to
    // its name; Settle tells whether it got there.
    bool File(int number, const QString& input, const QString& output, const QString& listLine, bool& written,
              CDicomDirSeries* series = nullptr, const QString& outName = QString())
    {
        m_batch.Settle(ReplaceTargetPath(input));   // an output of this run read as input
        // Taken before the operation runs, since without the suffix the output replaces the input
        // and its old size would be lost.
        const qint64 inputSize = BatchFileSize(input);
        MCBatchFileOutcome outcome;
        {
            MCReplaceBatch::Scope scope(m_batch);
            outcome = m_op(number, input, output);
        }
        written = outcome.Written();
        if (outcome.result == MCBatchFileResult::Failed) {
            ++m_result.failed;
            m_result.failures.append(BatchFailureLine(input, outcome));
        }
        // A file that failed or was not written does not stop the run; only a refused list line
        // does.
        if (!written)
            return true;
        if (outcome.unknownVR > 0)
            m_result.unknownVR.append(UnknownVRLine(input, outcome.unknownVR));
        // The output size stays 0 until Settle, as the file may not have its final name yet. The
        // log, the outputs and m_unsettled each gain one entry here; Settle pairs them by
        // position, so they must grow together.
        m_result.log.append({input, inputSize, output, 0, QDateTime::currentDateTime()});
        m_result.outputs.append(output);
        m_unsettled.append({input, series, outName});
        return m_host.AddListLine(listLine);
    }

    // Waits for the written files to reach their names and for their folders to be on disk;
    // a file whose rename failed is taken out of the log, the outputs and its series, and
    // counted as failed. Returns how many failed so.
    int Settle()
    {
        const QStringList failedTargets = m_batch.Flush();
        // The unsettled files are the tail of the log: with 10 entries and 3 unsettled, first is 7
        // and m_unsettled[i] belongs to log[7 + i]. The entries before that were settled earlier
        // and are kept as they are.
        const qsizetype first = m_result.log.size() - m_unsettled.size();
        int failed = 0;
        QVector<MCAnonLogEntry> log = m_result.log.mid(0, first);
        QStringList outputs = m_result.outputs.mid(0, first);
        for (qsizetype i = 0; i < m_unsettled.size(); ++i) {
            MCAnonLogEntry& entry = m_result.log[first + i];
            const Unsettled& u = m_unsettled[i];
            // The output path is brought to the form of the names Flush returns before it is
            // looked up; that work is skipped when nothing failed.
            const bool failedHere = !failedTargets.isEmpty()
                && failedTargets.contains(QFile::decodeName(ReplaceTargetPath(entry.outputPath)));
            if (failedHere) {
                ++failed;
                ++m_result.failed;
                m_result.failures.append(
                    BatchFailureLine(u.input, {MCBatchFileResult::Failed, QStringLiteral("write failed")}));
                // Plain has no series. In DICOMDIR mode the image was already renamed in its
                // series, so it is removed by its new name.
                if (u.series)
                    u.series->RemoveImage(u.outName);
                continue;
            }
            entry.outputSize = BatchFileSize(entry.outputPath);
            log.append(entry);
            outputs.append(entry.outputPath);
        }
        m_result.log = std::move(log);
        m_result.outputs = std::move(outputs);
        m_unsettled.clear();
        return failed;
    }

    void Plain()
    {
        m_host.BeginScanning(m_o.includeSubFolders);
        const QStringList files = CollectBatchFiles(m_o.folder, m_o.includeSubFolders, [this] { m_host.PumpMessages(); });
        m_host.EndScanning();
        if (files.isEmpty()) {
            NothingToDo();
            return;
        }
        if (m_o.attention == MCAttentionPlace::BeforeFiles)
            CheckAttention();
        // One prompt serves the whole run, so an answer given for all files holds to the end.
        MCOverwritePrompt prompt(m_o.overwritePrompt, m_o.plainQuestion, m_o.parent);
        if (m_o.asker)
            prompt.SetAsker(m_o.asker);
        m_host.BeginProgress(Bound(files.size()));
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString& input = files[i];
            const QString output = m_o.anonSuffix ? MakeAnonFileName(input) : input;
            bool written = false;
            // A refused overwrite skips File and counts as going on; only File can end the loop.
            const bool goOn = !prompt.MayWrite(output) || File(int(i), input, output, input, written);
            m_host.SetProgress(Bound(i + 1));
            if (!goOn)
                break;
        }
        // Reached after an early stop as well, so files already written still get settled. The
        // returned count is not needed here, as Settle has put the failures into the result.
        Settle();
        m_host.EndProgress();
    }

    void WithDicomDir()
    {
        m_host.BeginScanning(m_o.includeSubFolders);
        const QStringList folders = CollectFolders(m_o.folder, m_o.includeSubFolders);
        size_t total = 0;
        for (const QString& folder : folders) {
            // This first scan only counts images for the progress range; each folder is scanned
            // again below when its turn comes, and that second CDicomDir is the one changed and
            // saved.
            CDicomDir dir;
            dir.ScanFolder(folder, false, m_o.seriesTemplate, false);
            total += dir.CountImages();
        }
        m_host.EndScanning();
        m_host.PumpMessages();
        if (total == 0) {
            NothingToDo();
            return;
        }
        if (m_o.attention == MCAttentionPlace::BeforeFiles)
            CheckAttention();
        MCOverwritePrompt prompt(m_o.overwritePrompt, QStringLiteral("File %s exists! \nOverwrite existing file?"),
                                 m_o.parent);
        if (m_o.asker)
            prompt.SetAsker(m_o.asker);
        m_host.BeginProgress(Bound(qsizetype(total)));
        // position moves on for refused and unnamed files too, handed only for files given to
        // File. With 5 names and the second refused, position ends at 5 while the operation sees
        // numbers 0 to 3.
        int position = 0;
        int handed = 0;
        bool goOn = true;
        for (const QString& folder : folders) {
            if (!goOn)
                break;
            CDicomDir dir;
            dir.ScanFolder(folder, false, m_o.seriesTemplate, false);
            int succeeded = 0;
            for (CDicomDirPatient* patient : dir.m_patients)
                for (CDicomDirStudy* study : patient->m_studies)
                    for (size_t s = 0; goOn && study->GetSeries(s); ++s)
                        goOn = Series(*study->GetSeries(s), prompt, position, handed, succeeded);
            // Must come before Save: it takes images whose rename failed out of dir. With 8
            // written and 2 failed renames 6 remain; if all 8 fail the count is 0 and the folder's
            // DICOMDIR is left alone.
            succeeded -= Settle();
            if (succeeded > 0 && KeepOldDicomDir(folder))
                dir.Save();
        }
        // With several folders, one more DICOMDIR in the chosen folder covers the outputs of them
        // all, by names relative to it. The outputs are settled by now, so failed renames are not
        // among them.
        if (folders.size() > 1 && !m_result.outputs.isEmpty()) {
            CFileNames names;
            names.SetRelativeNames(m_o.folder, m_result.outputs);
            CDicomDir top;
            top.AddFilesAtRoot(m_o.folder, names, m_o.seriesTemplate);
            if (KeepOldDicomDir(m_o.folder))
                top.Save();
        }
        m_host.EndProgress();
    }

    MCBatchRunResult Finish()
    {
        // Both reports stay silent on an empty list, so this also suits a run that found nothing
        // to do.
        ReportFailedBatchFiles(m_result.failures);
        ReportUnknownVRFiles(m_result.unknownVR);
        return m_result;
    }

    void Start()
    {
        // BeforeCollecting warns even if the folder turns out empty; BeforeFiles waits until the
        // scan has found something.
        if (m_o.attention == MCAttentionPlace::BeforeCollecting)
            CheckAttention();
        if (m_o.dicomDir)
            WithDicomDir();
        else
            Plain();
    }

private:
    // Handles one series and returns false when the run must end. The counters are references
    // because they run on across series: position and handed over the whole run, succeeded over
    // one folder.
    bool Series(CDicomDirSeries& series, MCOverwritePrompt& prompt, int& position, int& handed, int& succeeded)
    {
        // The names as scanned: the series itself is renamed and thinned as the files go.
        QStringList names;
        for (size_t j = 0; j < series.GetImageCount(); ++j)
            names.append(series.GetImageFileName(j));
        const QString root = series.GetRootFolder();
        for (const QString& name : names) {
            if (name.isEmpty())
                continue;
            const QString outName = m_o.anonSuffix ? AnonFileIdName(root, name) : name;
            if (outName.isEmpty()) {
                m_result.failures << BatchFailureLine(root + name,
                                                      {MCBatchFileResult::Failed, QStringLiteral("no free file name")});
                // Without an output the image must not stay in the series, or the DICOMDIR would
                // list it.
                series.RemoveImage(name);
                m_host.SetProgress(++position);
                continue;
            }
            // Noted before the question, so the name stays taken even when this file is then
            // refused or fails.
            m_named.insert(root + outName);
            const QString input = root + name;
            const QString output = root + outName;
            if (!prompt.MayWrite(output, outName)) {
                m_host.SetProgress(++position);
                continue;
            }
            bool written = false;
            // The list shows the output here, whereas Plain shows the input.
            const bool goOn = File(handed++, input, output, output, written, &series, outName);
            if (written) {
                // Renamed at once, because Settle looks for the image under outName if its rename
                // on disk fails.
                series.RenameImage(name, outName);
                ++succeeded;
                m_host.PumpMessages();
            } else {
                series.RemoveImage(name);
            }
            m_host.SetProgress(++position);
            // Tested after the series is updated, so the file that ended the run is still counted
            // and listed.
            if (!goOn)
                return false;
        }
        return true;
    }

    void NothingToDo()
    {
        m_result.nothingToDo = true;
        AnonPrompt().Information(QStringLiteral("Nothing to do      "));
    }

    const MCBatchRunOptions& m_o;
    const MCBatchFileOp& m_op;
    MCBatchRunHost& m_host;
    MCBatchRunResult m_result;
    // The files' writes finish beside the run, each folder forced to disk once (the DICOMDIRs
    // are written on their own).
    MCReplaceBatch m_batch;
    // series points into the CDicomDir of the folder in hand, so Settle must run before that
    // object goes away; it is null in Plain.
    struct Unsettled {
        QString input;
        CDicomDirSeries* series;
        QString outName;
    };
    QVector<Unsettled> m_unsettled;   // the last entries of the log, written and not yet settled
    QSet<QString> m_named;   // the outputs named so far in DICOMDIR mode

    // The marked copy of name (relative to root) that the DICOMDIR lists: "_A" ends a name its
    // file ID holds, the folders kept, none given twice in the run. The same name each run, so
    // that a copy made before meets the overwrite question.
    QString AnonFileIdName(const QString& root, const QString& name) const
    {
        // Without a '/' lastIndexOf gives -1 and slash becomes 0, leaving the folder part empty.
        // "IMAGES/IM1" gives 7, which splits it into "IMAGES/" and "IM1".
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/')) + 1;
        const QString folder = root + name.left(slash);
        // Candidates are compared with their folder in front, as m_named holds them, so equal
        // names in different folders do not clash.
        const QString file = FileIdComponentFor(name.mid(slash), QStringLiteral("_A"),
                                                [&](const QString& n) { return m_named.contains(folder + n); });
        return file.isEmpty() ? QString() : name.left(slash) + file;
    }
};

}  // namespace

MCBatchRunResult RunBatchAnonymization(const MCBatchRunOptions& options, const MCBatchFileOp& op, MCBatchRunHost& host)
{
    Run run(options, op, host);
    run.Start();
    return run.Finish();
}

void ReportFailedBatchFiles(const QStringList& failures)
{
    if (failures.isEmpty())
        return;
    // With 12 failures the text gives the full count, then 10 lines and "...".
    constexpr qsizetype kShown = 10;
    QString text = QStringLiteral("%1 file(s) could not be anonymized and were left as they were.").arg(failures.size());
    for (qsizetype i = 0; i < std::min(failures.size(), kShown); ++i)
        text += QLatin1Char('\n') + failures[i];
    if (failures.size() > kShown)
        text += QStringLiteral("\n...");
    AnonPrompt().Error(text);
}

void ReportUnknownVRFiles(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    constexpr qsizetype kShown = 10;
    QString text = QStringLiteral("%1 file(s) were written with elements whose VR neither the file nor the dictionary "
                                  "gives: they were left as they were, since whether they hold person names or other "
                                  "identifying values cannot be told.")
                       .arg(lines.size());
    for (qsizetype i = 0; i < std::min(lines.size(), kShown); ++i)
        text += QLatin1Char('\n') + lines[i];
    if (lines.size() > kShown)
        text += QStringLiteral("\n...");
    AnonPrompt().Information(text);
}

QString UnknownVRLine(const QString& input, int count)
{
    return QStringLiteral("%1: %2 element(s)").arg(input).arg(count);
}

QString BatchFailureLine(const QString& input, const MCBatchFileOutcome& outcome)
{
    return outcome.reason.isEmpty() ? input : input + QStringLiteral(": ") + outcome.reason;
}

QString BatchSeriesTemplate()
{
    // An empty result means no template, both when the option is off and when there are no user
    // options.
    return g_pUserOptions && g_pUserOptions->m_bUseSeriesTemplate ? g_pUserOptions->GetSeriesTemplateFile() : QString();
}
