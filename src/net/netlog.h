#pragma once
// The latest whole log text of every connection number, filled by the log callback (a text
// from the start, then the lines that follow it) and read by the network log window. Safe to
// use from any thread.
#include <QMutex>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class MCNetLog {
public:
    virtual ~MCNetLog() = default;

    // Stores the text as that number's log; its entry moves to the end.
    void SetText(int32_t connection, const QString& text);
    // Adds the lines to the end of that number's log (a number never logged starts with
    // them); its entry moves to the end.
    void AppendText(int32_t connection, const QString& lines);
    void Erase(int32_t connection);
    // A copy taken under the lock; empty when the number never logged.
    QString GetText(int32_t connection) const;

private:
    mutable QMutex m_lock;
    std::vector<std::pair<int32_t, QString>> m_entries;
};

extern MCNetLog theNetLog;
