#pragma once
// The per-file anonymizer of the batch dialogs (plain, template, CD-R copies) and the lines of
// their log. One function, its differences as parameters:
//   plain batch:  MCBatchAnonParams{} with the dialog's rectangles;
//   template:     blank = false, anonMark = false, transform = the template's replacement;
//   CD-R copies:  decodeAllWhenMasking = true, maskMode = MCMaskMode::AllFramesAtOnce.
// Every write goes through CDicomFile::SaveAs, which writes a temporary file beside the
// output and renames it only when complete: input == output is safe, and a failed write leaves
// the old file as it was. In an open MCReplaceBatch scope (the runs open one) Written means the
// complete file is on its way to its name, and the batch's Flush names the ones that failed.
#include <QDateTime>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <optional>

#include "batch/anonoptions.h"
#include "batch/pixelmasking.h"

class CDicomFile;

enum class MCBatchFileResult {
    Written,
    NotOpened,     // unreadable, or no plain DICOM object (DICOMDIR, waveform, bare data set)
    Unchanged,     // under an "_anon" path and the blanking changed no byte
    Failed,        // the transform failed, masking failed or the write failed: nothing written
};

struct MCBatchAnonParams {
    MCMaskRectangles rectangles;
    MCMaskMode maskMode = MCMaskMode::FrameByFrame;
    // Opens with OpenAndDecode (every frame at once when any rectangle is set) instead of
    // OpenOnDemand keeping the pixel data.
    bool decodeAllWhenMasking = false;
    // Blanks by the Anonymizing Options: these switches, or when unset the profile's, read for
    // this file. A run reads them once and sets them here.
    bool blank = true;
    std::optional<MCAnonSwitches> switches;
    // The "changed" mark: a file whose path contains "_anon" and whose blanking changes no
    // byte is not written.
    bool anonMark = true;
    // Runs after the blanking and before the masking; false fails the file, with reason set
    // when it has one.
    std::function<bool(CDicomFile& file, QString& reason)> transform;
};

struct MCBatchFileOutcome {
    MCBatchFileResult result = MCBatchFileResult::NotOpened;
    QString reason;   // for Failed: why, when known
    // Elements of unknown VR that the blanking left as they were (CountUnknownVRElements).
    int unknownVR = 0;
    bool Written() const { return result == MCBatchFileResult::Written; }
};

// Anonymizes input into output (which may be input itself). The blanking covers every
// top-level element, those after the pixel data included (blanked in the bytes kept for them).
MCBatchFileOutcome AnonymizeBatchFile(const QString& input, const QString& output, const MCBatchAnonParams& params);

// One anonymized file in the log. A size is 0 when the file's size cannot be read.
struct MCAnonLogEntry {
    QString inputPath;
    qint64 inputSize = 0;
    QString outputPath;
    qint64 outputSize = 0;
    QDateTime date;
};

// The size of the file at path, 0 when unreadable.
qint64 BatchFileSize(const QString& path);
// The log's bytes: FF FE, then per entry "Input file: %s (%d Bytes)", "Output file: %s (%d
// Bytes)", "Date of anonymizing: " with the local date "YYYY-MM-DD hh:mm:ss", an empty line,
// each line ending in CR LF; UTF-16LE.
QByteArray AnonLogBytes(const QVector<MCAnonLogEntry>& entries);
// Writes folder + "logfile.txt" whole (replacing an older one only when complete). False when
// it cannot be written.
bool WriteAnonLog(const QString& folder, const QVector<MCAnonLogEntry>& entries);
