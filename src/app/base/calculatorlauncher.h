#pragma once
// The desktop's calculator, started by Utilities > Calculator... and by the other windows that
// offer one. One runs at a time: while the one we started runs, no second one starts.
#include <QString>
#include <QStringList>

class MCCalculatorLauncher {
public:
    // The programs tried, in order.
    static const QStringList& Candidates();
    // The absolute path of the first candidate found in the absolute folders of a PATH value;
    // empty, relative and "." entries are passed over, so a program of that name in the current
    // folder is never taken. Empty when there is none.
    static QString FindCalculator(const QString& pathVariable);

    // Starts the calculator found on PATH (no shell) unless ours still runs; true when one runs.
    bool Start();
    bool IsRunning() const;
    qint64 ProcessId() const { return m_nPid; }

private:
    qint64 m_nPid = 0;
    QByteArray m_startTime;   // guards against a reused process id
};

// The program's one launcher.
MCCalculatorLauncher& VLCalculator();
