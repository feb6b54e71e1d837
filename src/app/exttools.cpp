/*
 * Turns the tool list into the bytes of its file and back, and starts a tool as a separate
 * process. The file is a 10-byte header followed by records of equal size, each holding four
 * zero-padded UTF-16 fields, low byte first. Nothing in a record marks its fields, so ReadExtTools
 * and ExtToolsFileBytes must handle them in the same order and with the same widths.
 */
#include "app/exttools.h"
#include "platform/replacefile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QProcess>

namespace {

void PutInt32(QByteArray& out, int32_t v)
{
    // Shifting an unsigned copy gives the same bytes on any host: 2 becomes 02 00 00 00.
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        out.append(char((u >> (8 * i)) & 0xFF));
}

int32_t GetInt32(const char* p)
{
    uint32_t u = 0;
    // The step through uint8_t matters where char is signed: 0xFF would otherwise widen to all
    // ones and spoil the higher bytes.
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(uint8_t(p[i])) << (8 * i);
    return int32_t(u);
}

// A zero-terminated field of units: the text, cut to units - 1, then zeros.
void PutField(QByteArray& out, const QString& text, int units)
{
    const QString t = text.left(units - 1);
    for (QChar c : t) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    // The field takes 2 * units bytes whatever the text: 5 characters in a title of 256 units are
    // 10 bytes and 502 zeros. At least one zero unit always remains.
    out.append(QByteArray(2 * (units - int(t.size())), '\0'));
}

// The text up to the first zero unit, never more than units - 1 of them.
QString GetField(const char*& p, int units)
{
    QString text;
    for (int i = 0; i < units - 1; ++i) {
        const char16_t u = char16_t(uint8_t(p[2 * i]) | (uint8_t(p[2 * i + 1]) << 8));
        if (u == 0)
            break;
        text.append(QChar(u));
    }
    // Moves past the whole field, not just the text read, so that the next call starts at its own
    // field. The caller must provide 2 * units bytes.
    p += 2 * units;
    return text;
}

}  // namespace

void MCExtTool::Cut()
{
    // The limits match those in PutField, so a cut tool loses nothing more when written.
    strTitle.truncate(kTitleUnits - 1);
    strCommand.truncate(kCommandUnits - 1);
    strArguments.truncate(kArgumentsUnits - 1);
    strDirectory.truncate(kDirectoryUnits - 1);
}

QString ExtToolsFilePath(const QString& dataFolder)
{
    // The name is appended directly, so dataFolder must end with its separator.
    return dataFolder + QStringLiteral("ExtTools.tls");
}

MCExtToolList ReadExtTools(QIODevice& device)
{
    MCExtToolList tools;
    char header[kExtToolsHeaderBytes];
    if (device.read(header, sizeof header) != qint64(sizeof header))
        return tools;
    if (uint8_t(header[0]) != 0xFF || uint8_t(header[1]) != 0xFE || GetInt32(header + 2) != kExtToolsVersion)
        return tools;
    const int32_t count = GetInt32(header + 6);
    if (count <= 0)
        return tools;
    // Only records present in full count; a file that ends early gives those.
    const qint64 left = device.isSequential() ? device.bytesAvailable() : device.size() - device.pos();
    // A record is 2 * 1032 = 2064 bytes. With a count of 9 and 5000 bytes left, 5000 / 2064 gives
    // 2 records, and the partial third is ignored.
    const qint64 records = std::min<qint64>(count, std::max<qint64>(left, 0) / MCExtTool::kRecordBytes);
    tools.reserve(size_t(records));
    QByteArray record(MCExtTool::kRecordBytes, Qt::Uninitialized);
    for (qint64 i = 0; i < records; ++i) {
        if (device.read(record.data(), record.size()) != record.size())
            break;
        const char* p = record.constData();
        MCExtTool t;
        t.strTitle = GetField(p, MCExtTool::kTitleUnits);
        t.strCommand = GetField(p, MCExtTool::kCommandUnits);
        t.strArguments = GetField(p, MCExtTool::kArgumentsUnits);
        t.strDirectory = GetField(p, MCExtTool::kDirectoryUnits);
        tools.push_back(std::move(t));
    }
    return tools;
}

MCExtToolList LoadExtTools(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadExtTools(file);
}

QByteArray ExtToolsFileBytes(const MCExtToolList& tools)
{
    QByteArray out;
    out.reserve(kExtToolsHeaderBytes + qsizetype(tools.size()) * MCExtTool::kRecordBytes);
    out.append(char(0xFF));
    out.append(char(0xFE));
    PutInt32(out, kExtToolsVersion);
    PutInt32(out, int32_t(tools.size()));
    for (const MCExtTool& t : tools) {
        PutField(out, t.strTitle, MCExtTool::kTitleUnits);
        PutField(out, t.strCommand, MCExtTool::kCommandUnits);
        PutField(out, t.strArguments, MCExtTool::kArgumentsUnits);
        PutField(out, t.strDirectory, MCExtTool::kDirectoryUnits);
    }
    return out;
}

bool SaveExtTools(const QString& path, const MCExtToolList& tools)
{
    return WriteFileReplacing(path, ExtToolsFileBytes(tools));
}

bool IsExecutableFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Folders can carry the execute permission too, so isFile is needed as well.
    return info.isFile() && info.isExecutable();
}

bool RunExtTool(const MCExtTool& tool, qint64* pid)
{
    // The process is detached and can outlive this program; true says that it started, not how it
    // ended.
    return QProcess::startDetached(tool.strCommand, QProcess::splitCommand(tool.strArguments), tool.strDirectory,
                                   pid);
}
