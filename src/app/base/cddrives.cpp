/*
 * Takes the mounted volumes from a replaceable source and keeps the optical ones as two parallel
 * lists, one of roots and one of labels.
 */
#include "app/base/cddrives.h"

#include <QStorageInfo>

namespace {
MCVolumeSource& Source()
{
    static MCVolumeSource source;
    return source;
}
}  // namespace

void VLSetVolumeSource(MCVolumeSource source)
{
    Source() = std::move(source);
}

std::vector<MCVolumeInfo> VLMountedVolumes()
{
    if (Source())
        return Source()();
    std::vector<MCVolumeInfo> out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        out.push_back({v.rootPath(), v.fileSystemType(), v.bytesTotal(), v.isValid() && v.isReady(), v.name()});
    return out;
}

void MCCDDrives::FindCDDrives()
{
    m_roots.clear();
    m_labels.clear();
    for (const MCVolumeInfo& v : VLMountedVolumes()) {
        const QByteArray type = v.m_fileSystemType.toLower();
        if ((type != "iso9660" && type != "udf") || !v.m_bReady || v.m_nBytesTotal <= 0 || v.m_strRoot.isEmpty())
            continue;
        // Root and label are added together, so index n means the same volume in both lists.
        // "/media/cd" becomes "/media/cd/".
        m_roots << (v.m_strRoot.endsWith('/') ? v.m_strRoot : v.m_strRoot + '/');
        m_labels << v.m_strName;
    }
}
