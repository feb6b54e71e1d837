#include "app/base/calculatorlauncher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {
// The start time field of /proc/<pid>/stat and whether the process is not a zombie; empty when
// the process is gone.
QByteArray ProcessStartTime(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray stat = f.readAll();
    // The command name in parentheses may hold blanks: the fields start after its last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is the state (field 3), fields[19] the start time (field 22).
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return {};
    return fields[19];
}
}  // namespace

const QStringList& MCCalculatorLauncher::Candidates()
{
    static const QStringList names = {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                                      QStringLiteral("galculator"), QStringLiteral("mate-calc"),
                                      QStringLiteral("xcalc")};
    return names;
}

QString MCCalculatorLauncher::FindCalculator(const QString& pathVariable)
{
    QStringList folders;
    for (const QString& entry : pathVariable.split(QLatin1Char(':')))
        if (!entry.isEmpty() && QDir::isAbsolutePath(entry)) folders.push_back(entry);
    if (folders.isEmpty()) return {};
    for (const QString& name : Candidates()) {
        const QString path = QStandardPaths::findExecutable(name, folders);
        if (!path.isEmpty() && QDir::isAbsolutePath(path)) return path;
    }
    return {};
}

bool MCCalculatorLauncher::IsRunning() const
{
    return m_nPid > 0 && ProcessStartTime(m_nPid) == m_startTime;
}

bool MCCalculatorLauncher::Start()
{
    if (IsRunning()) return true;
    m_nPid = 0;
    const QString program = FindCalculator(qEnvironmentVariable("PATH"));
    if (program.isEmpty()) return false;
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {}, QDir::homePath(), &pid) || pid <= 0) return false;
    m_nPid = pid;
    m_startTime = ProcessStartTime(pid);
    return !m_startTime.isEmpty();
}

MCCalculatorLauncher& VLCalculator()
{
    static MCCalculatorLauncher launcher;
    return launcher;
}
