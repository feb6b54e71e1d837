/*
 * Keeps the recent-file list in memory and carries it to and from the profile: ReadList replaces
 * the entries, Add and Remove change them in memory only, and WriteList stores the result.
 */
#include "app/base/recentfilelist.h"

#include <QFileInfo>

#include "app/base/profile.h"

namespace {
const QString kSection = QStringLiteral("Recent File List");

QString KeyOf(int i)
{
    return QStringLiteral("File%1").arg(i + 1);
}
}  // namespace

void MCRecentFileList::ReadList(const MCProfile& profile)
{
    m_entries.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const QString path = profile.GetProfileString(kSection, KeyOf(i));
        if (!path.isEmpty()) m_entries.push_back(path);
    }
}

void MCRecentFileList::WriteList(MCProfile& profile) const
{
    // Slots past the last entry are deleted, so a shortened list leaves no old key for the next
    // ReadList.
    for (int i = 0; i < m_nSize; ++i) {
        if (i < m_entries.size())
            profile.WriteProfileString(kSection, KeyOf(i), m_entries[i]);
        else
            profile.DeleteProfileKey(kSection, KeyOf(i));
    }
}

void MCRecentFileList::Add(const QString& path)
{
    if (path.isEmpty()) return;
    const QString full = QFileInfo(path).absoluteFilePath();
    // Taken out first, so reopening a listed file pushes no other entry off the end.
    m_entries.removeAll(full);
    m_entries.push_front(full);
    while (m_entries.size() > m_nSize) m_entries.pop_back();
}

void MCRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_entries.size()) m_entries.removeAt(index);
}
