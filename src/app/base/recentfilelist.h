#pragma once
// The recent-file list of the File menu, kept in the profile section "Recent File List"
// under the keys "File1" to "File<n>", most recent first.
#include <QString>
#include <QStringList>

class MCProfile;

class MCRecentFileList {
public:
    explicit MCRecentFileList(int nSize = 6) : m_nSize(nSize) {}

    void ReadList(const MCProfile& profile);
    void WriteList(MCProfile& profile) const;

    // Puts the path first; an entry naming the same file moves up instead of repeating.
    void Add(const QString& path);
    void Remove(int index);
    int GetSize() const { return m_nSize; }
    const QStringList& Entries() const { return m_entries; }

private:
    int m_nSize;
    QStringList m_entries;
};
