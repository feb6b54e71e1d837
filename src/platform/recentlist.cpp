/*
 * Mirrors a small array of texts in the user's INI settings, oldest entry first. Add and Remove
 * change the array and write all of it back at once, so Load has to run before them, or the stored
 * entries are overwritten by an array that never held them.
 */
#include "platform/recentlist.h"

#include <QCoreApplication>
#include <QSettings>

namespace {
QString Key(int i) { return QStringLiteral("URL%1").arg(i + 1); }
}  // namespace

void MCRecentList::Load()
{
    if (!QCoreApplication::instance()) return;
    QSettings profile(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                      QStringLiteral("Varlo DICOM Viewer"));
    profile.beginGroup(m_strSection);
    for (int i = 0; i < kCount; ++i) m_strRecent[i] = profile.value(Key(i)).toString();
}

void MCRecentList::Save() const
{
    if (!QCoreApplication::instance()) return;
    QSettings profile(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                      QStringLiteral("Varlo DICOM Viewer"));
    profile.beginGroup(m_strSection);
    for (int i = 0; i < kCount; ++i) profile.setValue(Key(i), m_strRecent[i]);
}

bool MCRecentList::Add(const QString& path)
{
    // An entry found again keeps its place; it does not become the newest.
    for (const QString& entry : m_strRecent)
        if (Same(entry, path)) return false;
    int slot = 0;
    while (slot < kCount && !m_strRecent[slot].isEmpty()) ++slot;
    if (slot == kCount) {
        // Full with a to h, adding i leaves b to i: each entry moves down one and the last slot is
        // free.
        for (int i = 0; i + 1 < kCount; ++i) m_strRecent[i] = m_strRecent[i + 1];
        slot = kCount - 1;
    }
    m_strRecent[slot] = path;
    Save();
    return true;
}

void MCRecentList::Remove(const QString& path)
{
    QStringList kept;
    for (const QString& entry : m_strRecent)
        if (!entry.isEmpty() && !Same(entry, path)) kept << entry;
    // value(i) past the end of kept gives an empty string, which clears the slots left over.
    for (int i = 0; i < kCount; ++i) m_strRecent[i] = kept.value(i);
    Save();
}

QStringList MCRecentList::NewestFirst() const
{
    QStringList list;
    for (int i = kCount - 1; i >= 0; --i)
        if (!m_strRecent[i].isEmpty()) list << m_strRecent[i];
    return list;
}
