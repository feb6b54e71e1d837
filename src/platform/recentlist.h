#pragma once
// A recent-item list of the profile (the hex tools' files, the downloaded addresses): eight
// entries "URL1" to "URL8" in a profile section. A new entry fills the first empty one; a full
// list drops "URL1" and puts it in "URL8". The newest entry is the used key with the highest
// number, so combo boxes list them from "URL8" down. Entries compare without regard to case
// unless the list is made case-sensitive (file paths, which differ by case on Linux).
#include <QString>
#include <QStringList>

class MCRecentList {
public:
    static constexpr int kCount = 8;

    explicit MCRecentList(const QString& section, Qt::CaseSensitivity cs = Qt::CaseInsensitive)
        : m_strSection(section), m_cs(cs)
    {
    }

    // Reads the entries from the profile (when an application object exists).
    void Load();
    // False when the entry was there already (the list is then unchanged).
    bool Add(const QString& path);
    // Empties every entry equal to path and closes the gaps, keeping the order.
    void Remove(const QString& path);
    // The non-empty entries from "URL8" down to "URL1".
    QStringList NewestFirst() const;

    QString m_strRecent[kCount];   // "URL1" .. "URL8"

private:
    void Save() const;
    bool Same(const QString& a, const QString& b) const { return a.compare(b, m_cs) == 0; }
    QString m_strSection;
    Qt::CaseSensitivity m_cs;
};
