#pragma once
// The DICOMDIR Editor's write-back of an edited DICOMDIR over its file.
#include <QString>
#include <cstdio>
#include <functional>

class CDicomHeader;
class CDicomTag;

// How the write-back reaches the disk; empty members take the ordinary operation. Tests
// replace one to make it fail.
struct MCWriteBackHooks {
    std::function<bool(const QString& from, const QString& to)> copyFile;
    std::function<bool(CDicomHeader& data, std::FILE* stream, CDicomTag* element)> writeElement;
};

// The hooks the DICOMDIR Editor command writes with (tests).
MCWriteBackHooks& VLWriteBackHooks();

enum class MCWriteBackResult { Written, BackupFailed, WriteFailed };

// Writes data over the DICOMDIR at path: first a copy of the file to path + ".old" unless
// that exists already (a failed copy writes nothing), then 128 zero bytes, "DICM", the file
// meta group and every other element in stored order into a temporary file beside it, which
// replaces the file only when complete. The file at path is untouched on failure.
MCWriteBackResult WriteBackDicomDir(CDicomHeader& data, const QString& path, const MCWriteBackHooks& hooks = {});
