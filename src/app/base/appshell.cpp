/*
 * Holds the state and services shared by the windows, reached through AppShell(), which returns
 * the installed object or a default one. Optional parts such as the document template, start-up
 * callbacks and command handlers are tested before use, so a bare shell does nothing instead of
 * failing. The profile is created when first asked for.
 */
#include "app/base/appshell.h"

#include <QDir>
#include <QStandardPaths>

#include "app/base/profile.h"
#include "app/base/sysinfo.h"
#include "platform/pathparts.h"

namespace {

MCAppShell* g_pAppShell = nullptr;

// A per-user location, or the given folder under the home folder when the system has none.
QString UserLocation(QStandardPaths::StandardLocation location, const QString& fallbackUnderHome)
{
    const QString path = QStandardPaths::writableLocation(location);
    // A relative location would depend on the current directory, so it is treated like a missing
    // one.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return WithTrailingSlash(QDir::homePath()) + fallbackUnderHome;
    return WithTrailingSlash(path);
}

std::function<double()>& AvailableMemoryOverride()
{
    static std::function<double()> source;
    return source;
}

}  // namespace

MCAppShell::MCAppShell() = default;

MCAppShell::~MCAppShell()
{
    // Clears the pointer only if it still refers to this object, so destroying an older shell
    // leaves a newer one installed.
    if (g_pAppShell == this) g_pAppShell = nullptr;
}

QString MCAppShell::GetWorkingFolder()
{
    QString home = QDir::homePath();
    if (!home.endsWith('/')) home += '/';
    return GetProfile().GetProfileString(QStringLiteral("Settings"), QStringLiteral("Current Working Directory"),
                                         home);
}

void MCAppShell::SetWorkingFolder(const QString& folder)
{
    // An empty folder is ignored and the last stored one stays.
    if (folder.isEmpty()) return;
    GetProfile().WriteProfileString(QStringLiteral("Settings"), QStringLiteral("Current Working Directory"), folder);
}

MCDocument* MCAppShell::OpenDocumentFile(const QString& path)
{
    return m_pDocTemplate ? m_pDocTemplate->OpenDocumentFile(path, true) : nullptr;
}

void MCAppShell::ShowOpenDicomDirDialog(const QString& path, bool bNewStyle)
{
    if (m_parts.showOpenDicomDirDialog) m_parts.showOpenDicomDirDialog(path, bNewStyle);
}

void MCAppShell::RegisterCommand(int id, std::function<void()> handler)
{
    m_commands.insert(id, std::move(handler));
}

bool MCAppShell::OnCommand(int id)
{
    // Testing *it as well matters because calling an empty std::function throws. The result tells
    // the caller whether a handler ran.
    if (const auto it = m_commands.constFind(id); it != m_commands.cend() && *it) {
        (*it)();
        return true;
    }
    return false;
}

bool MCAppShell::HasCommand(int id) const
{
    const auto it = m_commands.constFind(id);
    return it != m_commands.cend() && *it;
}

MCProfile& MCAppShell::GetProfile()
{
    if (!m_profile) m_profile = std::make_unique<MCProfile>();
    return *m_profile;
}

void MCAppShell::UseProfile(std::unique_ptr<MCProfile> profile)
{
    // Destroys the previous profile, so references from earlier GetProfile calls become invalid.
    // After a null one, GetProfile makes a default again.
    m_profile = std::move(profile);
}

MCAppShell& AppShell()
{
    // The default object has its own state; nothing set on it carries over to a shell installed
    // later.
    static MCAppShell fallback;
    return g_pAppShell ? *g_pAppShell : fallback;
}

void SetAppShell(MCAppShell* shell)
{
    g_pAppShell = shell;
}

bool MCAppShell::GetLocalAppDataFolder(QString& path)
{
    // Only composes the path; creating the folder is left to the caller.
    path = UserLocation(QStandardPaths::GenericDataLocation, QStringLiteral(".local/share/")) +
           QStringLiteral("Varlo DICOM Viewer/");
    return true;
}

QString MCAppShell::GetDocumentsFolder()
{
    return UserLocation(QStandardPaths::DocumentsLocation, QStringLiteral("Documents/"));
}

bool MCAppShell::GetDesktopFolder(QString& path)
{
    path = UserLocation(QStandardPaths::DesktopLocation, QStringLiteral("Desktop/"));
    return true;
}

void MCAppShell::SetAvailableMemoryMBForTest(std::function<double()> source)
{
    AvailableMemoryOverride() = std::move(source);
}

double MCAppShell::GetAvailableMemoryMB()
{
    // A test source's value is returned as it is, without the reduction below.
    if (AvailableMemoryOverride()) return AvailableMemoryOverride()();
    CSysInfo info;
    info.ReadMemoryStatus();
    // Converts bytes to MB and holds back a fifth as reserve: 1048576000 bytes give 1000 MB,
    // reported as 800.
    return static_cast<double>(info.m_nAvailPhys) / 1048576.0 / 1.25;
}
