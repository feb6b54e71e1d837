/*
 * Words the question for a deletion, carries it out and words the report of what failed. The
 * functions share no state: the list DeleteFiles returns is what DeleteFailureMessage takes.
 */
#include "document/filedelete.h"

#include "platform/pathparts.h"

#include <QFile>

QString CommonFolderOf(const QStringList& paths)
{
    if (paths.isEmpty())
        return QString();
    QString folder = GetFolderPart(paths.front());
    // Climbs one folder at a time until the path fits. The trailing slash is cut first so that the
    // parent comes out: "/a/b/" with "/a/c/y" becomes "/a/".
    for (const QString& p : paths)
        while (!folder.isEmpty() && !p.startsWith(folder))
            folder = GetFolderPart(folder.left(folder.size() - 1));
    return folder;
}

QString DeleteQuestion(const QStringList& paths, bool permanently)
{
    const QString count = QString::number(paths.size());
    const QString folder = CommonFolderOf(paths);
    // Both arguments go in with one arg call, so a "%1" inside the folder name is not replaced.
    return permanently ? QStringLiteral("Permanently delete %1 file(s) in \"%2\"?").arg(count, folder)
                       : QStringLiteral("Move %1 file(s) in \"%2\" to the trash?").arg(count, folder);
}

QStringList DeleteFiles(const QStringList& paths, bool permanently)
{
    QStringList failed;
    // One failure does not stop the rest.
    for (const QString& p : paths) {
        const bool gone = permanently ? QFile::remove(p) : QFile::moveToTrash(p);
        if (!gone)
            failed << p;
    }
    return failed;
}

QString DeleteFailureMessage(const QStringList& failed)
{
    return QStringLiteral("These files could not be deleted:\n") + failed.join(QLatin1Char('\n'));
}
