// Program, data, local store and transfer vault folders of the application object.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/base/appmessages.h"
#include "platform/pathparts.h"
#include "app/localstore.h"
#include "app/varlodicomapp.h"

namespace {

// The result comes from looking at the disk again, not from mkdir, so a folder that something else
// made in the meantime counts as success. A plain file of the same name gives false.
bool MakeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir()) return true;
    QDir().mkdir(folder);   // one level: a parent that does not exist is not made
    return QFileInfo(folder).isDir();
}

}  // namespace

// Has to run before SetUpDataFolders, which builds its paths on m_strDataFolder. Without an
// application object the current directory stands in for the program folder.
void CVarloDICOMApp::SetUpProgramFolders()
{
    m_strProgramFolder = WithTrailingSlash(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                                : QDir::currentPath());
    GetLocalAppDataFolder(m_strDataFolder);
    // The per-user data location may not exist yet on a fresh account: make the whole path.
    if (!QFileInfo(m_strDataFolder).isDir()) QDir().mkpath(m_strDataFolder);
}

void CVarloDICOMApp::SetUpDataFolders()
{
    // A failure here has already been shown to the user and does not stop the remaining steps.
    SetUpLocalStoreFolder();
    SetUpTransferVaultFolder();

    QString dictionary;
    if (g_pUserOptions && g_pUserOptions->m_bUseExtDictionary) dictionary = g_pUserOptions->GetExtDictionaryFile();
    // Called even with an empty path, which is what it gets when there are no options or the
    // external dictionary is switched off.
    if (m_parts.loadDictionary) m_parts.loadDictionary(dictionary);

    // With an empty data folder the names below would be created relative to the current
    // directory.
    if (m_strDataFolder.isEmpty()) return;
    for (const char* sub : {"Dictionaries", "Templates", "Styles", "Palettes", "FFTFilters", "CustomMasks"}) {
        const QString folder = m_strDataFolder + QLatin1String(sub);
        if (!QFileInfo(folder).isDir()) QDir().mkdir(folder);
    }
}

// Parent folder from the option (filled with the documents folder when empty) + name.
void CVarloDICOMApp::SetUpFolder(QString& field, QString& optionFolder, const QString& name)
{
    QString parent = optionFolder;
    if (parent.isEmpty()) {
        parent = GetDocumentsFolder();
        if (!QFileInfo(parent).isDir()) QDir().mkpath(parent);
        // Written back, so the option names the folder in use from now on. Only this default
        // parent is created; a configured one that is missing makes the later MakeFolder fail.
        optionFolder = parent;
    }
    // A value edited outside the program may lack the separator.
    field = WithTrailingSlash(parent) + name;
}

// Works in order of dependence: folder, DSN file, database. The DSN file is written on each run,
// while the database is created only when missing, so existing data is kept.
bool CVarloDICOMApp::SetUpLocalStoreFolder()
{
    if (!g_pUserOptions) return false;
    SetUpFolder(m_strLocalStoreFolder, g_pUserOptions->m_strDbFolder, QStringLiteral("Varlo Local Store DB/"));
    if (!MakeFolder(m_strLocalStoreFolder)) {
        VLShowMessage(QStringLiteral("The database folder cannot be created!    "), MCMessageIcon::Error);
        return false;
    }
    if (!WriteLocalStoreDsnFile(m_strLocalStoreFolder)) {
        VLShowMessage(QStringLiteral("The database DSN file cannot be created!    "), MCMessageIcon::Error);
        return false;
    }
    const QString database = m_strLocalStoreFolder + vlstore::kDatabaseFileName;
    if (!QFileInfo::exists(database) && !CreateLocalStoreDatabase(database)) {
        VLShowMessage(QStringLiteral("The database cannot be created!    "), MCMessageIcon::Error);
        return false;
    }
    return true;
}

bool CVarloDICOMApp::SetUpTransferVaultFolder()
{
    if (!g_pUserOptions) return false;
    SetUpFolder(m_strTransferVaultFolder, g_pUserOptions->m_strNetFolder, QStringLiteral("Varlo Transfer Vault/"));
    if (!MakeFolder(m_strTransferVaultFolder)) {
        VLShowMessage(QStringLiteral("Varlo Transfer Vault folder cannot be created!    "), MCMessageIcon::Error);
        return false;
    }
    return true;
}

// Sets the folder up on first use. After a failed attempt the path is already filled in, so it is
// returned without another try; without the options record it stays empty and each call tries
// again.
QString CVarloDICOMApp::GetLocalStoreFolder()
{
    if (m_strLocalStoreFolder.isEmpty()) SetUpLocalStoreFolder();
    return m_strLocalStoreFolder;
}

QString CVarloDICOMApp::GetTransferVaultFolder()
{
    if (m_strTransferVaultFolder.isEmpty()) SetUpTransferVaultFolder();
    return m_strTransferVaultFolder;
}

// Changes the option and the path but moves no existing data. The new option stays even if the
// setup fails, and the caller is not told.
void CVarloDICOMApp::ChangeLocalStoreFolder(const QString& folder)
{
    if (!g_pUserOptions) return;
    g_pUserOptions->m_strDbFolder = WithTrailingSlash(folder);
    SetUpLocalStoreFolder();
}

void CVarloDICOMApp::ChangeTransferVaultFolder(const QString& folder)
{
    if (!g_pUserOptions) return;
    g_pUserOptions->m_strNetFolder = WithTrailingSlash(folder);
    SetUpTransferVaultFolder();
}
