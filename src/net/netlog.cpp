/*
 * Keeps one text per connection number in a vector ordered by last write: each write leaves the
 * number's entry at the back, while reads change nothing. Every method holds the lock for its
 * whole body, so FindEntry runs with it already taken.
 */
#include "net/netlog.h"

#include <QMutexLocker>
#include <algorithm>

MCNetLog theNetLog;

namespace {

template <typename Entries>
auto FindEntry(Entries& entries, int32_t connection)
{
    return std::find_if(entries.begin(), entries.end(), [connection](const auto& e) { return e.first == connection; });
}

}  // namespace

void MCNetLog::SetText(int32_t connection, const QString& text)
{
    QMutexLocker lock(&m_lock);
    const auto it = FindEntry(m_entries, connection);
    if (it != m_entries.end())
        m_entries.erase(it);
    m_entries.emplace_back(connection, text);
}

void MCNetLog::AppendText(int32_t connection, const QString& lines)
{
    QMutexLocker lock(&m_lock);
    auto it = FindEntry(m_entries, connection);
    if (it == m_entries.end()) {
        m_entries.emplace_back(connection, lines);
        return;
    }
    // Rotated rather than erased and added: the kept text grows in place, never copied.
    std::rotate(it, it + 1, m_entries.end());
    // The rotation has put the entry at the back and shifted the later ones down: A, B, C with a
    // hit on A becomes B, C, A.
    m_entries.back().second.append(lines);
}

void MCNetLog::Erase(int32_t connection)
{
    QMutexLocker lock(&m_lock);
    const auto it = FindEntry(m_entries, connection);
    if (it != m_entries.end())
        m_entries.erase(it);
}

QString MCNetLog::GetText(int32_t connection) const
{
    QMutexLocker lock(&m_lock);
    const auto it = FindEntry(m_entries, connection);
    return it != m_entries.end() ? it->second : QString();
}
