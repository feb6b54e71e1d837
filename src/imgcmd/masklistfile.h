#pragma once
// Custom mask list files (".cml"): little endian, no padding; "VV", version 1, the list's size
// index, mode, mask count N, threshold code and percent (signed 32-bit each), then N records of
// 49 weights, divisor and offset. A file of N masks is 26 + 204 N bytes.
#include <QByteArray>
#include <QString>

namespace vlimgcmd {

class MCMaskList;

constexpr int kMaskListHeaderBytes = 26;
constexpr int kMaskListRecordBytes = 204;

enum class MCMaskListRead {
    Loaded,
    CannotOpen,  // "Can not open file"; the list is as it was
    Ignored,     // not a list this program reads (magic, version, a field out of range, a count the
                 // file cannot hold); the list is as it was
    Truncated,   // the file ends inside the mask records; the list is emptied
};

QByteArray EncodeMaskList(const MCMaskList& list);
// Reads the whole header and checks every field before the list changes.
MCMaskListRead DecodeMaskList(const QByteArray& bytes, MCMaskList& list);
MCMaskListRead ReadMaskListFile(const QString& path, MCMaskList& list);
// Through a temporary file in the target's folder renamed over the target, so that a failed
// write keeps the old file; a read-only target is replaced all the same.
bool WriteMaskListFile(const QString& path, const MCMaskList& list);

// The folder of "Settings" / "Mask List Directory": the path up to and including its last "/",
// empty without one.
QString MaskListFolderPart(const QString& path);
// dataFolder/CustomMasks, created when missing.
QString MaskListFolder(const QString& dataFolder);

}  // namespace vlimgcmd
