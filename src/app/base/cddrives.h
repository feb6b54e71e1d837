#pragma once
// The optical drives that hold a disc, as the Open DICOM CD-Rom command looks for them:
// mounted volumes with an iso9660 or udf file system and a non-zero size. An unmounted disc
// is not seen.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One mounted volume as the search sees it.
struct MCVolumeInfo {
    QString m_strRoot;            // mount point
    QByteArray m_fileSystemType;  // "iso9660", "udf", "ext4", ...
    qint64 m_nBytesTotal = 0;
    bool m_bReady = false;
    QString m_strName;            // volume label
};

// The volumes FindCDDrives reads: the mounted volumes of the system unless a test replaced
// the source (an empty function restores it).
using MCVolumeSource = std::function<std::vector<MCVolumeInfo>()>;
void VLSetVolumeSource(MCVolumeSource source);
std::vector<MCVolumeInfo> VLMountedVolumes();

class MCCDDrives {
public:
    // Replaces the list with the optical volumes that hold a disc, in the source's order.
    void FindCDDrives();
    int GetCount() const { return int(m_roots.size()); }
    // The root of drive n with a trailing '/'; empty outside the list.
    QString GetDrive(int n) const { return m_roots.value(n); }
    QString GetLabel(int n) const { return m_labels.value(n); }

private:
    QStringList m_roots;
    QStringList m_labels;
};
