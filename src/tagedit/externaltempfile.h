#pragma once
// What the external viewer hands to the desktop: an element's value bytes written into a new
// file of the user's own temporary folder, and the desktop's "open" of that file.
#include <QByteArrayView>
#include <QString>

// Opens a file with the desktop's program for its type. Tests install one that records.
class IVLFileOpener {
public:
    virtual ~IVLFileOpener() = default;
    // False when no program could be started for it.
    virtual bool OpenFile(const QString& path) = 0;
};
// The installed opener; the desktop's (QDesktopServices on a file URL) until one is set.
IVLFileOpener& VLFileOpener();
// Installs opener (not owned); null restores the desktop's.
void SetVLFileOpener(IVLFileOpener* opener);

// Whether a typed extension names a document, picture or sound type: 1 to 16 ASCII letters
// or digits from a fixed list, compared without case. Programs and launchers ("sh", "desktop",
// "jar", ...) are not among them: the bytes come from a file of unknown origin.
bool IsViewerExtensionAllowed(const QString& extension);

// The numbered temporary files "~VarloTempFile%04d.<extension>" of one folder that only this
// user can enter. The counter runs for the object's life; a name that is taken (by a file, a
// link or anything else) is passed over, never written through.
class MCExternalTempFiles {
public:
    // Makes the folder (mode 0700) when missing and removes the numbered files an earlier run
    // left there. The folder must be a directory of this user, not a link.
    explicit MCExternalTempFiles(const QString& folder);
    // The program's one set, in DefaultFolder(); made at start-up, so that the files of the
    // previous run go then.
    static MCExternalTempFiles& Instance();
    // "<temporary folder>/VLViewer-<user id>".
    static QString DefaultFolder();

    // Writes bytes into the next free numbered file (mode 0600): its path, or empty with the
    // reason in error when the folder is unusable or the file could not be written whole.
    QString Write(const QString& extension, QByteArrayView bytes, QString* error = nullptr);

    QString Folder() const { return m_strFolder; }
    bool IsUsable() const { return m_bUsable; }

private:
    int OpenFolder(QString* error) const;

    QString m_strFolder;
    int m_nCounter = 0;
    bool m_bUsable = false;
};
