#pragma once
// The remote nodes as the profile keeps them ("Server%d" = "/AE /host /port"), the rules a node
// must meet to come back from that form, and the eight-entry list the setup page edits.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

struct MCRemoteServer {
    QString m_strAETitle;
    QString m_strHost;
    std::int32_t m_nPort = 0;
};

// One "Server%d" value of section "Network" ("/AE /host /port"): true with the entry filled when
// it holds three non-blank fields of at most kServerFieldMax characters each.
constexpr int kServerFieldMax = 255;
bool ParseServerValue(const QString& value, MCRemoteServer& server);
// The value ParseServerValue reads back: "/AE /host /port".
QString FormatServerValue(const MCRemoteServer& server);

// A value that the scan reads back needs fields without blanks; a node that could not be read
// back would vanish at the next start, so the editors refuse it. Each check gives the message
// to show, empty when the text is fine.
constexpr int kAETitleMax = 16;
constexpr int kPortMax = 65535;
// 1 to 16 printable ASCII characters, no blank, no backslash.
QString CheckAETitle(const QString& title);
// A name or address without blanks, at most kServerFieldMax characters.
QString CheckHost(const QString& host);
// A decimal integer from 1 to 65535 (blanks around it allowed); port gets it when fine.
QString CheckPort(const QString& text, int& port);
// Listening below 1024 needs privileges on Linux: the warning for such a port, else empty.
QString PrivilegedPortWarning(int port);

// Eight entries; used ones are packed at the front, free ones have empty texts and port 0.
class MCServerList {
public:
    static constexpr int kSize = 8;
    static constexpr int kNoRow = -1;

    // From the eight "Server%d" values in order (missing ones empty): every value that parses
    // takes the next entry; no default node is added.
    void Load(const QStringList& values);
    // The eight values to write: "/AE /host /port", or empty for a free entry.
    QStringList Values() const;

    int Count() const;
    bool IsFull() const { return Count() == kSize; }
    const MCRemoteServer& At(int index) const { return m_servers.at(static_cast<std::size_t>(index)); }

    // Appends the node; false when eight are in use. The same node may be entered twice.
    bool Insert(const MCRemoteServer& server);
    // Replaces the used entry at row; false when there is none.
    bool Replace(int row, const MCRemoteServer& server);
    // Removes the used entry at row, the later ones moving up; the row to select after it
    // (kNoRow when the list is empty), or kNoRow when there was no such row.
    int Delete(int row);
    // Takes the used entry at row out and puts it back at target, the others keeping their
    // order; false (nothing changed) when row or target is not a used row or they are equal.
    bool Move(int row, int target);

private:
    std::array<MCRemoteServer, kSize> m_servers;
};
