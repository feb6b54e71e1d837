/*
 * Reads and writes typed values in an INI file through one QSettings object, addressed by section
 * and key. A read gets a QVariant, where an invalid one means a missing key, and converts it to
 * the type asked for. Writes go to QSettings' memory first and reach the file when it syncs, by
 * itself or through Flush, so Flush is the call that reports a file error.
 */
#include "app/base/profile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString Path(const QString& section, const QString& key)
{
    // QSettings takes the part before the slash as the INI group: "PrinterConfig/Port" is the key
    // Port under [PrinterConfig].
    return section + '/' + key;
}
}  // namespace

QString MCProfile::DefaultFileName()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/Halvenrud/Varlo DICOM Viewer.ini";
}

MCProfile::MCProfile() : MCProfile(DefaultFileName()) {}

MCProfile::MCProfile(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
MCProfile::~MCProfile() = default;

QString MCProfile::FileName() const
{
    return m_settings->fileName();
}

int MCProfile::GetProfileInt(const QString& section, const QString& key, int nDefault) const
{
    const QVariant v = m_settings->value(Path(section, key));
    if (!v.isValid()) return nDefault;
    bool ok = false;
    // Parsed as 64 bits because an unsigned pattern may exceed int: 4294967295 is accepted here
    // and returned as -1.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok) return nDefault;
    // Stored colours and flags are 32-bit patterns; keep the low 32 bits as the registry does.
    return static_cast<int>(static_cast<quint32>(n));
}

QString MCProfile::GetProfileString(const QString& section, const QString& key,
                                    const QString& strDefault) const
{
    const QVariant v = m_settings->value(Path(section, key));
    if (!v.isValid()) return strDefault;
    // An unquoted value with commas reads back as a list; join it as it was written.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(", ");
    return v.toString();
}

bool MCProfile::GetProfileBinary(const QString& section, const QString& key, QByteArray& data) const
{
    const QVariant v = m_settings->value(Path(section, key));
    // A missing key leaves the caller's data untouched.
    if (!v.isValid()) return false;
    data = v.toByteArray();
    return true;
}

bool MCProfile::WriteProfileInt(const QString& section, const QString& key, int nValue)
{
    m_settings->setValue(Path(section, key), nValue);
    return true;
}

bool MCProfile::WriteProfileString(const QString& section, const QString& key, const QString& value)
{
    m_settings->setValue(Path(section, key), value);
    return true;
}

bool MCProfile::WriteProfileBinary(const QString& section, const QString& key, const QByteArray& data)
{
    m_settings->setValue(Path(section, key), data);
    return true;
}

bool MCProfile::DeleteProfileKey(const QString& section, const QString& key)
{
    m_settings->remove(Path(section, key));
    return true;
}

bool MCProfile::Flush()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
