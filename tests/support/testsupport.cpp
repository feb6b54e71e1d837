#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

namespace vltest {

ScratchDir::ScratchDir()
{
    QDir base(QDir::tempPath());
    const QString name = "vltest-" + QUuid::createUuid().toString(QUuid::Id128);
    base.mkpath(name);
    m_path = base.filePath(name);
}

ScratchDir::~ScratchDir()
{
    if (!qEnvironmentVariableIsSet("VL_KEEP_SCRATCH")) QDir(m_path).removeRecursively();
}

bool HaveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty() || QFile::exists(program);
}

ToolResult RunTool(const QString& program, const QStringList& args, int timeoutMs,
                   const QByteArray& stdinData)
{
    ToolResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) return r;
    if (!stdinData.isEmpty()) p.write(stdinData);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = p.readAllStandardError();
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

ToolResult RunPython(const QString& script, const QStringList& args, int timeoutMs)
{
    QStringList a{"-c", script};
    a += args;
    return RunTool("/usr/bin/python3", a, timeoutMs);
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

QString SourceDir() { return QStringLiteral(VL_SOURCE_DIR); }

bool MakeFixturesOnce(const QString& root, const char* script)
{
    if (QFile::exists(root + QStringLiteral("/done"))) return true;
    const ToolResult r = RunPython(QString::fromLatin1(script), {root}, 600000);
    if (r.exitCode != 0) std::fprintf(stderr, "could not make the fixtures in %s: %s\n", qPrintable(root), r.err.constData());
    return r.exitCode == 0;
}

}  // namespace vltest
