#pragma once
// The external tools list and its file "ExtTools.tls", and the start of one tool.
// No widgets: the reader runs over any device, so it can be fuzzed.
#include <QString>
#include <cstdint>
#include <vector>

class QIODevice;

// One tool. Each text fits its fixed field of UTF-16 units less the terminating zero.
struct MCExtTool {
    static constexpr int kTitleUnits = 256;
    static constexpr int kCommandUnits = 260;
    static constexpr int kArgumentsUnits = 256;
    static constexpr int kDirectoryUnits = 260;
    static constexpr int kRecordBytes = 2 * (kTitleUnits + kCommandUnits + kArgumentsUnits + kDirectoryUnits);

    QString strTitle;
    QString strCommand;
    QString strArguments;
    QString strDirectory;

    // Cuts every text to its field.
    void Cut();
    bool operator==(const MCExtTool&) const = default;
};

using MCExtToolList = std::vector<MCExtTool>;

constexpr int32_t kExtToolsVersion = 2;
constexpr int kExtToolsHeaderBytes = 10;   // byte-order mark, version, count

// "<data folder>ExtTools.tls".
QString ExtToolsFilePath(const QString& dataFolder);

// The complete records of a stream that starts with 0xFF 0xFE and version 2; empty for
// any other stream or a count of 0 or less. The count is checked against the bytes
// present before anything is allocated.
MCExtToolList ReadExtTools(QIODevice& device);
// The same from a file; a missing or unreadable file gives an empty list.
MCExtToolList LoadExtTools(const QString& path);
// The file's bytes: mark, version 2, count, then the records in list order.
QByteArray ExtToolsFileBytes(const MCExtToolList& tools);
// Writes a temporary file in the same folder and renames it over path; false, with
// the old file left as it was, when any step fails.
bool SaveExtTools(const QString& path, const MCExtToolList& tools);

// True when path names an existing regular file the user may execute.
bool IsExecutableFile(const QString& path);
// Starts the tool's command with its arguments split as a command line (quotes group,
// nothing else is interpreted: no shell runs) in its initial directory (the current
// folder when empty). False when the program could not be started.
bool RunExtTool(const MCExtTool& tool, qint64* pid = nullptr);
