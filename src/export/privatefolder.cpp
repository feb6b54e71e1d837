#include "export/privatefolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

QString MakePrivateFolder(const QString& prefix, bool keepAfterExit)
{
    // Removed at exit by their destructors: an attachment stays while the mail client may read it.
    static std::vector<std::unique_ptr<QTemporaryDir>> removedAtExit;
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
    if (!dir->isValid())
        return QString();
    // QTemporaryDir makes its folder 0700; set it again so that no umask or platform differs.
    QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = dir->path() + QLatin1Char('/');
    dir->setAutoRemove(!keepAfterExit);
    if (!keepAfterExit)
        removedAtExit.push_back(std::move(dir));
    return path;
}
