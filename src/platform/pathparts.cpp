/*
 * Splits '/' paths by plain text search, without looking at the disk, and keeps one folder for the
 * whole process behind a mutex. Only the setter asks the file system, and it stores the path with
 * its closing '/', so a reader can append a file name directly.
 */
#include "platform/pathparts.h"
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace {

QString WithOneSlash(QString folder)
{
    // A root folder already ends in '/': no second one.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

struct CurrentFolder {
    std::mutex lock;
    QString path = WithOneSlash(QDir::homePath());
};

CurrentFolder& Current()
{
    static CurrentFolder current;
    return current;
}

}  // namespace

QString GetCurrentFolderPath()
{
    CurrentFolder& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.path;
}

bool SetCurrentFolderPath(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    CurrentFolder& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    // A relative folder is looked up under the stored one: with "/data/" current, "ct" tests
    // "/data/ct". An absolute folder ignores it.
    const QFileInfo info(QDir(c.path), folder);
    if (!info.isDir())
        return false;
    // cleanPath resolves ".." and drops a closing '/': "../mr" from "/data/ct/" is stored as
    // "/data/mr/".
    c.path = WithOneSlash(QDir::cleanPath(info.absoluteFilePath()));
    return true;
}

QString GetFolderPart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString GetFileNamePart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    return name.isEmpty() ? path : name;
}

QString GetFileTitlePart(const QString& path)
{
    const QString name = GetFileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString FileExtensionOf(const QString& path)
{
    const int slash = path.lastIndexOf('/');
    const QString name = path.mid(slash + 1);
    const int dot = name.lastIndexOf('.');
    // Unlike in GetFileTitlePart, a leading dot counts here: ".profile" gives ".profile".
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString WithTrailingSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
