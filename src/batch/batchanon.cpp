#include "batch/batchanon.h"

#include <QFile>
#include <QFileInfo>

#include "app/varlodicomapp.h"
#include "batch/anonoptions.h"
#include "batch/anonymize.h"
#include "dicom/dicomfile.h"
#include "platform/replacebatch.h"
#include "platform/replacefile.h"

MCBatchFileOutcome AnonymizeBatchFile(const QString& input, const QString& output, const MCBatchAnonParams& params)
{
    MCBatchFileOutcome outcome;
    // A file written earlier in a batch may still be on its way to its name.
    if (MCReplaceBatch* batch = MCReplaceBatch::Current())
        batch->Settle(ReplaceTargetPath(input));
    CDicomFile file;
    const bool opened = params.decodeAllWhenMasking ? file.OpenAndDecode(input, params.rectangles.AnySet())
                                                    : file.OpenOnDemand(input, true);
    if (!opened || file.m_nContentKind != kContentImage)
        return outcome;

    // "_anon" marks a copy made beside its source, "_A" ending the name one of the DICOMDIR mode.
    const QString name = input.mid(input.lastIndexOf(QLatin1Char('/')) + 1);
    bool changed = !params.anonMark ||
                   !(input.contains(QLatin1String("_anon")) || name.endsWith(QLatin1String("_A")));
    if (params.blank) {
        const MCAnonSwitches switches = params.switches ? *params.switches : MCAnonSwitches::Read(theApp.GetProfile());
        changed = BlankElementsInMemory(file, switches, QString()) || changed;
    }
    if (!changed) {
        outcome.result = MCBatchFileResult::Unchanged;
        return outcome;
    }
    outcome.result = MCBatchFileResult::Failed;
    if (params.transform && !params.transform(file, outcome.reason))
        return outcome;
    if (!MaskPixelRegions(file, params.rectangles, params.maskMode)) {
        outcome.reason = QStringLiteral("masking failed");
        return outcome;
    }
    if (!file.SaveAs(output)) {
        outcome.reason = QStringLiteral("write failed");
        return outcome;
    }
    outcome.result = MCBatchFileResult::Written;
    return outcome;
}

qint64 BatchFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

QByteArray AnonLogBytes(const QVector<MCAnonLogEntry>& entries)
{
    QString text;
    for (const MCAnonLogEntry& e : entries) {
        text += QStringLiteral("Input file: %1 (%2 Bytes)\r\n").arg(e.inputPath).arg(e.inputSize);
        text += QStringLiteral("Output file: %1 (%2 Bytes)\r\n").arg(e.outputPath).arg(e.outputSize);
        text += QStringLiteral("Date of anonymizing: ") + e.date.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        text += QStringLiteral("\r\n\r\n");
    }
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return bytes;
}

bool WriteAnonLog(const QString& folder, const QVector<MCAnonLogEntry>& entries)
{
    const QString path = folder + QStringLiteral("logfile.txt");
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner);
    if (!WriteFileReplacing(path, AnonLogBytes(entries)))
        return false;
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner);
    return true;
}
