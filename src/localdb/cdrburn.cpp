/*
 * Starts xorriso as a child process, either to list the drives or to write a staged folder to a
 * drive or an image file. Both kinds of writing build their arguments with CdrWriteArguments and
 * go through RunProgram, which blocks until the child ends but lets the caller's pump run
 * meanwhile. The program name and the drive list are shared state kept in function-local statics
 * without a lock of their own; changing the name discards the list. An image is first made under a
 * temporary name and moved into place only on success.
 */
#include "localdb/cdrburn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace {

QString& ProgramOverride()
{
    static QString program;
    return program;
}

// An empty optional means not scanned yet, while an optional with an empty vector means scanned
// and no drive found; the latter is kept too, so a machine without a writer is not scanned again
// on each call.
std::optional<std::vector<MCCdrWriter>>& KeptScan()
{
    static std::optional<std::vector<MCCdrWriter>> scan;
    return scan;
}

// xorriso tells what went wrong on its error output; the last lines are the useful ones.
QString LastLines(const QByteArray& text)
{
    QStringList lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > 6)
        lines = lines.mid(lines.size() - 6);
    return lines.join(QLatin1Char('\n'));
}

// Runs the program to its end (no time limit: a burn takes minutes), pumping between waits.
bool RunProgram(const QStringList& args, QString* error, const CdrPump& pump, int startTimeoutMs = 10000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(CdrBurnProgram(), args);
    if (!process.waitForStarted(startTimeoutMs)) {
        if (error)
            *error = QStringLiteral("%1 cannot be started").arg(CdrBurnProgram());
        return false;
    }
    // Closing the child's input makes it see end of file instead of waiting for someone to type.
    process.closeWriteChannel();
    while (!process.waitForFinished(100)) {
        // waitForFinished also returns false when the process has already ended, not only after
        // its 100 ms; without this test the loop could then run forever.
        if (process.state() == QProcess::NotRunning)
            break;
        if (pump)
            pump();
    }
    // A crash can leave any exit code, so both the status and the code must be good.
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && error)
        *error = LastLines(process.readAllStandardError() + process.readAllStandardOutput());
    return ok;
}

}  // namespace

QString CdrBurnProgram()
{
    return ProgramOverride().isEmpty() ? QStringLiteral("xorriso") : ProgramOverride();
}

void SetCdrBurnProgram(const QString& program)
{
    // Another program may list other drives, so the scan kept from the previous one is dropped.
    ProgramOverride() = program;
    ForgetCdrWriterScan();
}

std::vector<MCCdrWriter> ScanCdrWriters()
{
    QProcess process;
    process.start(CdrBurnProgram(), {QStringLiteral("-devices")});
    std::vector<MCCdrWriter> writers;
    if (!process.waitForStarted(10000))
        return writers;
    process.closeWriteChannel();
    // A drive that hangs must not hang the caller: after 30 seconds the child is killed, given a
    // second to go, and the list comes back empty.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(1000);
        return writers;
    }
    // 0  -dev '/dev/sr0' rwrw-- :  'VENDOR' 'MODEL'
    static const QRegularExpression line(QStringLiteral(R"(^\s*\d+\s+-dev\s+'([^']+)'\s+\S+\s*:\s*(.*)$)"));
    // Both streams are searched for drive lines. The newline between them keeps the last line of
    // one from merging with the first of the other.
    const QString text = QString::fromLocal8Bit(process.readAllStandardOutput() + '\n' + process.readAllStandardError());
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            writers.push_back({m.captured(1), m.captured(2).remove(QLatin1Char('\'')).simplified()});
    }
    return writers;
}

const std::vector<MCCdrWriter>& CdrWriters()
{
    // The reference returned points into the kept scan, so it must not be held across
    // ForgetCdrWriterScan or SetCdrBurnProgram, which destroy that vector.
    if (!KeptScan())
        KeptScan() = ScanCdrWriters();
    return *KeptScan();
}

void ForgetCdrWriterScan()
{
    KeptScan().reset();
}

QStringList CdrWriteArguments(const QString& stagingFolder, const QString& outdev, bool ejecting)
{
    // xorriso carries out its commands in the order given: -abort_on comes first to govern the
    // rest, -outdev precedes the -map that fills the image, and the commit appended below has to
    // be last. Each item is a separate argument, so blanks in paths need no quoting.
    QStringList args{QStringLiteral("-abort_on"), QStringLiteral("FAILURE"), QStringLiteral("-outdev"), outdev,
                     QStringLiteral("-rockridge"), QStringLiteral("on"), QStringLiteral("-joliet"), QStringLiteral("on"),
                     QStringLiteral("-volid"), QStringLiteral("VLVIEWER_CDR"), QStringLiteral("-map"),
                     QDir(stagingFolder).absolutePath(), QStringLiteral("/")};
    args << (ejecting ? QStringList{QStringLiteral("-commit_eject"), QStringLiteral("all")}
                      : QStringList{QStringLiteral("-commit")});
    return args;
}

bool BurnCdrFolder(const QString& stagingFolder, const QString& device, QString* error, const CdrPump& pump)
{
    if (device.isEmpty() || !QFileInfo(stagingFolder).isDir())
        return false;
    return RunProgram(CdrWriteArguments(stagingFolder, device, true), error, pump);
}

bool WriteCdrImage(const QString& stagingFolder, const QString& imagePath, QString* error, const CdrPump& pump)
{
    const QFileInfo staging(stagingFolder);
    if (imagePath.isEmpty() || !staging.isDir())
        return false;
    const QFileInfo image(imagePath);
    // Canonical paths resolve links, so a link leading into the staged tree is caught. The closing
    // slash on both sides keeps CDR00012 from passing for a child of CDR0001, yet still catches
    // the staged folder itself.
    const QString stagingRoot = staging.canonicalFilePath() + QLatin1Char('/');
    const QString imageFolder = image.absoluteDir().canonicalPath() + QLatin1Char('/');
    // An image inside the staged tree would hold itself and go with the staging folder.
    if (imageFolder.isEmpty() || imageFolder.startsWith(stagingRoot)) {
        if (error)
            *error = QStringLiteral("The image cannot lie inside the staged folder");
        return false;
    }
    // xorriso appends a session to an existing image: the new one starts from a name not in use.
    QString temporary;
    do {
        temporary = imageFolder + QStringLiteral(".") + image.fileName() + QStringLiteral(".part-") +
                    QString::number(QRandomGenerator::global()->generate(), 16);
    } while (QFileInfo::exists(temporary) || QFileInfo(temporary).isSymLink());
    const bool written = RunProgram(CdrWriteArguments(stagingFolder, QStringLiteral("stdio:") + temporary, false),
                                    error, pump);
    if (written && QFileInfo(temporary).isFile() &&
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(image.absoluteFilePath()).constData()) == 0)
        return true;
    QFile::remove(temporary);
    // If xorriso itself failed, RunProgram has already filled error, and that message must not be
    // overwritten.
    if (written && error)
        *error = QStringLiteral("The image cannot be written to %1").arg(imagePath);
    return false;
}
