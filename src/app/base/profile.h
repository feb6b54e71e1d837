#pragma once
// The per-user profile: sections and keys with integer, string and binary values,
// kept in one INI file under the user's configuration folder.
#include <QByteArray>
#include <QString>
#include <memory>

class QSettings;

class MCProfile {
public:
    // The profile file of organisation "Halvenrud", application "Varlo DICOM Viewer".
    MCProfile();
    // A profile kept in the given INI file (tests, other profiles).
    explicit MCProfile(const QString& iniFile);
    ~MCProfile();
    MCProfile(const MCProfile&) = delete;
    MCProfile& operator=(const MCProfile&) = delete;

    static QString DefaultFileName();
    QString FileName() const;

    // A missing key, or a value that is not an integer, gives the default.
    int GetProfileInt(const QString& section, const QString& key, int nDefault) const;
    QString GetProfileString(const QString& section, const QString& key,
                             const QString& strDefault = QString()) const;
    // False when the key is missing.
    bool GetProfileBinary(const QString& section, const QString& key, QByteArray& data) const;

    bool WriteProfileInt(const QString& section, const QString& key, int nValue);
    bool WriteProfileString(const QString& section, const QString& key, const QString& value);
    bool WriteProfileBinary(const QString& section, const QString& key, const QByteArray& data);
    bool DeleteProfileKey(const QString& section, const QString& key);

    // Writes pending changes to the file; false when the file cannot be written.
    bool Flush();

private:
    std::unique_ptr<QSettings> m_settings;
};
