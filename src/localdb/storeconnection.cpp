/*
 * Creates and reads the small text file that describes a store's database, and opens a Qt SQL
 * connection from it. Opening starts with reading that file, so it must have been written before;
 * the database file itself is not created here. SQLite connections get extra settings before and
 * after opening, while other drivers are opened with just the database name.
 */
#include "localdb/storeconnection.h"
#include "platform/replacefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcStoreConnection, "vl.localdb.connection", QtWarningMsg)

namespace {

// How long a statement waits for another connection's lock before it fails.
constexpr int kStoreBusyTimeoutMs = 5000;

// An empty folder would become "/", the file system root, so callers must pass a real one.
QString WithSlash(QString folder)
{
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

}  // namespace

bool WriteLocalStoreDsnFile(const QString& folder)
{
    const QString dir = WithSlash(folder);
    const QString path = dir + vlstore::kDsnFileName;
    // An existing file is kept whatever it contains, so hand-made settings survive; a directory of
    // that name gives false.
    if (const QFileInfo fi(path); fi.exists()) return fi.isFile();
    // DBQ is written as a bare file name, which the reader resolves against the folder it was
    // given.
    const QByteArray text = QByteArrayLiteral("[ODBC]\r\nDRIVER=") + vlstore::kDefaultDriver +
                            "\r\nDefaultDir=" + dir.toUtf8() + "\r\nDBQ=" + vlstore::kDatabaseFileName;
    if (!WriteFileReplacing(path, text)) return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool ReadLocalStoreDsnFile(const QString& folder, MCLocalStoreDsn& dsn)
{
    const QString dir = WithSlash(folder);
    QFile f(dir + vlstore::kDsnFileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // Reading stops at 64 KiB, which bounds the memory an unexpectedly large file can take.
    const QByteArray bytes = f.read(64 * 1024);
    MCLocalStoreDsn out;
    QString database;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf('=');
        // Skips the section header, blank lines and lines without a key. Only the first '='
        // separates, so a value may contain more of them, and a repeated key keeps its last value.
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed().toUpper();
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (key == "DRIVER")
            out.driver = value;
        else if (key == "DEFAULTDIR")
            out.defaultDir = value;
        else if (key == "DBQ")
            database = value;
    }
    if (out.driver.isEmpty() || database.isEmpty()) return false;
    out.databasePath = QDir::isAbsolutePath(database) ? database : dir + database;
    // The caller's structure is assigned only on success; after a failure it still holds its
    // former content.
    dsn = out;
    return true;
}

bool OpenLocalStoreConnection(const QString& folder, const QString& connectionName, QSqlDatabase& db)
{
    MCLocalStoreDsn dsn;
    if (!ReadLocalStoreDsnFile(folder, dsn)) return false;
    if (!QSqlDatabase::isDriverAvailable(dsn.driver)) return false;
    // SQLite would create a missing file on opening and present an empty database as the store, so
    // a missing file has to fail here.
    if (dsn.driver == QLatin1String("QSQLITE") && !QFileInfo::exists(dsn.databasePath)) return false;
    const bool sqlite = dsn.driver == QLatin1String("QSQLITE");
    db = QSqlDatabase::addDatabase(dsn.driver, connectionName);
    db.setDatabaseName(dsn.databasePath);
    // Connect options take effect only when the connection opens, so they must be set before
    // open().
    if (sqlite) db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kStoreBusyTimeoutMs));
    if (!db.open()) return false;
    if (sqlite) {
        QSqlQuery q(db);
        // SQLite keeps this setting per connection, so it is repeated at every opening; without it
        // the connection is refused.
        if (!q.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
            db.close();
            return false;
        }
        // Readers and the writer no longer block each other; where the file system cannot keep
        // a write-ahead log the rollback journal stays, and the busy timeout still applies.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next() ||
            q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            qCWarning(lcStoreConnection) << "the store database keeps its rollback journal" << q.lastError().text();
        q.finish();
    }
    return true;
}
