/*
 * Anonymizes one file of a batch and writes the log of such runs. AnonymizeBatchFile opens the
 * input, blanks the selected values in memory and in the raw bytes after the pixel data, then runs
 * the optional transform, masks the regions and saves. Its outcome tells how far the file came,
 * with a reason for failures past the opening. The log functions turn the entries into text and
 * replace the log in the given folder.
 */
#include "batch/batchanon.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "app/base/appshell.h"
#include "batch/anonoptions.h"
#include "batch/anonymize.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"
#include "platform/replacebatch.h"
#include "platform/replacefile.h"

namespace {

// The elements after the pixel data are kept as the file's bytes and written back as they are:
// they are blanked there. True when a byte changed; missed counts the values not found.
bool BlankTrailingBytes(CDicomFile& file, const MCAnonSwitches& switches, int& missed, int& unknown)
{
    CDicomHeader tail;
    if (!file.m_pTrailingBytes || !file.ParseTrailingElements(tail))
        return false;
    unknown += CountUnknownVRElements(tail, switches);
    // BlankElementsInFile returns the values it missed, not whether it changed anything, so a copy
    // is compared afterwards. Bytes that were already blank therefore count as unchanged.
    const QByteArray before(reinterpret_cast<const char*>(file.m_pTrailingBytes), qsizetype(file.m_nTrailingLength));
    missed += BlankElementsInFile(file.m_pTrailingBytes, file.m_nTrailingLength, tail, switches, QString());
    return std::memcmp(before.constData(), file.m_pTrailingBytes, size_t(before.size())) != 0;
}

}  // namespace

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
    // Without anonMark this starts true and the file goes on to be written whatever blanking
    // finds. With it, "scan.dcm" in an unmarked folder starts true, while "scan_anon.dcm" starts
    // false and needs a blanked byte to be written again.
    bool changed = !params.anonMark ||
                   !(input.contains(QLatin1String("_anon")) || name.endsWith(QLatin1String("_A")));
    int missed = 0;
    if (params.blank) {
        const MCAnonSwitches switches = params.switches ? *params.switches : MCAnonSwitches::Read(AppShell().GetProfile());
        // The call stands left of the || on purpose: with changed first, a true value would
        // short-circuit and the blanking would be skipped.
        changed = BlankElementsInMemory(file, switches, QString()) || changed;
        changed = BlankTrailingBytes(file, switches, missed, outcome.unknownVR) || changed;
        outcome.unknownVR += CountUnknownVRElements(file, switches);
    }
    if (!changed) {
        outcome.result = MCBatchFileResult::Unchanged;
        return outcome;
    }
    // Set ahead of the steps below, so each early return reports a failure until the save has
    // succeeded.
    outcome.result = MCBatchFileResult::Failed;
    if (missed > 0) {
        outcome.reason = QStringLiteral("a selected value after the pixel data could not be blanked");
        return outcome;
    }
    // Runs after the blanking, so values it sets are not blanked again; on failure it supplies the
    // reason itself.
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
    // A missing path or a folder gives 0 rather than an error.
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
    // UTF-16 little-endian with its byte order mark: each code unit goes out low byte first, "A"
    // as 41 00. Characters beyond 16 bits are already two units in the QString and need no special
    // case.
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
    // The name is joined directly, so folder must end with a separator: "out/" gives
    // "out/logfile.txt".
    const QString path = folder + QStringLiteral("logfile.txt");
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner);
    // The whole log is replaced, not appended to, so entries must hold everything it should show.
    if (!WriteFileReplacing(path, AnonLogBytes(entries)))
        return false;
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner);
    return true;
}
