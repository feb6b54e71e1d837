/*
 * Turns remote nodes into their one-line profile text and back, checks what was typed into the
 * fields of a node, and edits the fixed array of nodes. Load passes the stored texts through
 * ParseServerValue and packs the nodes it gets at the front; Values writes them out again through
 * FormatServerValue. An entry with an empty AE title counts as free, and Count stops at the first
 * such entry, so each edit has to leave the used entries without a gap.
 */
#include "net/serverlist.h"

#include <algorithm>
#include <limits>

namespace {

bool IsScanBlank(QChar c)
{
    // The blanks of a C scan: space, tab, line feed, vertical tab, form feed, carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The leading decimal digits; none gives 0, too many the largest port number there can be.
std::int32_t LeadingNumber(const QString& text)
{
    // The sum is held in 64 bits and capped after each digit, so the next multiplication by ten
    // cannot overflow. "104x" gives 104, "99999999999" gives 2147483647.
    std::int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') break;
        value = std::min<std::int64_t>(value * 10 + (c.unicode() - u'0'), std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool ParseServerValue(const QString& value, MCRemoteServer& server)
{
    // The pattern "/%s /%s /%s": a slash, blanks allowed, a run of non-blanks, blanks, the next slash.
    QString fields[3];
    qsizetype pos = 0;
    const qsizetype n = value.size();
    for (QString& field : fields) {
        // The first slash must be the very first character; blanks are skipped only before the
        // second and third. In "/PACS /host /104" the first field runs from 1 to 5, the blank at 5
        // is skipped and the next slash is found at 6.
        if (&field != &fields[0])
            while (pos < n && IsScanBlank(value[pos])) ++pos;
        if (pos >= n || value[pos] != u'/') return false;
        ++pos;
        while (pos < n && IsScanBlank(value[pos])) ++pos;
        const qsizetype start = pos;
        while (pos < n && !IsScanBlank(value[pos])) ++pos;
        // A longer field is refused whole rather than cut into a different node.
        if (pos == start || pos - start > kServerFieldMax) return false;
        field = value.mid(start, pos - start);
    }
    // The entry is written once all three fields are read, so a refused value leaves it as it was.
    // Text after the third field is ignored.
    server.m_strAETitle = fields[0];
    server.m_strHost = fields[1];
    server.m_nPort = LeadingNumber(fields[2]);
    return true;
}

QString FormatServerValue(const MCRemoteServer& server)
{
    return QStringLiteral("/%1 /%2 /%3").arg(server.m_strAETitle, server.m_strHost).arg(server.m_nPort);
}

QString CheckAETitle(const QString& title)
{
    const bool fine = !title.isEmpty() && title.size() <= kAETitleMax &&
                      std::all_of(title.begin(), title.end(), [](QChar c) {
                          // This leaves the codes 0x21 to 0x7E. The backslash is out because DICOM
                          // separates multiple values with it.
                          return c.unicode() > u' ' && c.unicode() < 0x7F && c != u'\\';
                      });
    return fine ? QString()
                : QStringLiteral("The AE title must have 1 to 16 characters: letters, digits or punctuation, "
                                 "without blanks or backslashes.");
}

QString CheckHost(const QString& host)
{
    const bool fine = !host.isEmpty() && host.size() <= kServerFieldMax &&
                      std::none_of(host.begin(), host.end(), [](QChar c) { return c.isSpace() || IsScanBlank(c); });
    return fine ? QString() : QStringLiteral("Please enter a host name or an IP address without blanks.");
}

QString CheckPort(const QString& text, int& port)
{
    bool isNumber = false;
    const int value = text.trimmed().toInt(&isNumber, 10);
    // Empty text and numbers too large for an int fail in toInt already. The port is assigned
    // after this test, so a refused text leaves the caller's number alone.
    if (!isNumber || value < 1 || value > kPortMax) return QStringLiteral("Please enter a port between 1 and 65535.");
    port = value;
    return QString();
}

QString PrivilegedPortWarning(int port)
{
    if (port >= 1024) return QString();
    return QStringLiteral("Listening on port %1 needs administrator privileges on Linux: without them the "
                          "program cannot accept associations. Ports from 1024 up need none.")
        .arg(port);
}

// ---------------------------------------------------------------------------------------------
void MCServerList::Load(const QStringList& values)
{
    m_servers = {};
    int count = 0;
    for (const QString& value : values) {
        if (count == kSize) break;
        MCRemoteServer server;
        // A value that is empty or does not parse takes no entry: if the first is empty and the
        // second parses, the second becomes entry 0.
        if (!value.isEmpty() && ParseServerValue(value, server)) m_servers[count++] = server;
    }
}

QStringList MCServerList::Values() const
{
    // One text per entry, free ones included, so the result has kSize texts however few nodes
    // there are.
    QStringList values;
    for (const MCRemoteServer& server : m_servers)
        values << (server.m_strAETitle.isEmpty() ? QString() : FormatServerValue(server));
    return values;
}

int MCServerList::Count() const
{
    const auto free = std::find_if(m_servers.begin(), m_servers.end(),
                                   [](const MCRemoteServer& s) { return s.m_strAETitle.isEmpty(); });
    return static_cast<int>(free - m_servers.begin());
}

bool MCServerList::Insert(const MCRemoteServer& server)
{
    const int count = Count();
    // A node without a title would look free and hide the entries behind it from Count.
    if (count == kSize || server.m_strAETitle.isEmpty()) return false;
    m_servers[count] = server;
    return true;
}

bool MCServerList::Replace(int row, const MCRemoteServer& server)
{
    if (row < 0 || row >= Count() || server.m_strAETitle.isEmpty()) return false;
    m_servers[row] = server;
    return true;
}

int MCServerList::Delete(int row)
{
    const int count = Count();
    if (row < 0 || row >= count) return kNoRow;
    // Deleting the last entry moves nothing. The final slot is cleared afterwards, since a full
    // list would otherwise keep its last node twice.
    std::move(m_servers.begin() + row + 1, m_servers.end(), m_servers.begin() + row);
    m_servers.back() = MCRemoteServer();
    // The selection stays on the same row, or goes to the new last one: of three entries, deleting
    // row 2 gives 1, deleting row 0 gives 0.
    return count == 1 ? kNoRow : std::min(row, count - 2);
}

bool MCServerList::Move(int row, int target)
{
    const int count = Count();
    if (row < 0 || row >= count || target < 0 || target >= count || row == target) return false;
    // Copied first, because the shift overwrites its slot. With A B C D, moving 1 to 3 gives A C D
    // B and moving 3 to 1 gives A D B C; the second shifts upwards and so copies from the back, as
    // the ranges overlap.
    const MCRemoteServer moving = m_servers[row];
    if (row < target)
        std::move(m_servers.begin() + row + 1, m_servers.begin() + target + 1, m_servers.begin() + row);
    else
        std::move_backward(m_servers.begin() + target, m_servers.begin() + row, m_servers.begin() + row + 1);
    m_servers[target] = moving;
    return true;
}
