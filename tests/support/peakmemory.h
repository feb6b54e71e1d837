#pragma once
// Peak resident memory for the tests and benchmarks that bound it: a process's VmHWM and VmRSS
// from /proc, and the reset of its high-water mark so that the peak is of one step.
#include <QByteArray>
#include <QFile>
#include <QString>

// A field of /proc/PID/status ("VmRSS", "VmHWM") in KiB, pid 0 for this process; -1 when it
// cannot be read.
inline long long StatusKiB(qint64 pid, const char* field)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix)) {
            bool ok = false;
            const long long kib = line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kib : -1;
        }
    return -1;
}

// The same in MB; -1 when it cannot be read.
inline double StatusMb(qint64 pid, const char* field)
{
    const long long kib = StatusKiB(pid, field);
    return kib < 0 ? -1.0 : double(kib) / 1024.0;
}

// Starts the high-water mark again at the present resident size (pid 0: this process); false
// where the kernel does not allow it, and then VmHWM holds the peak since the start.
inline bool ResetPeak(qint64 pid = 0)
{
    QFile clear(pid ? QStringLiteral("/proc/%1/clear_refs").arg(pid) : QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}
