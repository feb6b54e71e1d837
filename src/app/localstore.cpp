#include "app/localstore.h"
#include "platform/replacefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

Q_LOGGING_CATEGORY(lcStore, "vl.app.store", QtWarningMsg)

static void InitAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace {

QString WithSlash(QString folder)
{
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

// The schema's statements: comment lines dropped, split at ';' ending a line.
QStringList SchemaStatements()
{
    InitAppResources();
    QFile f(QStringLiteral(":/app/PacsDB.sql"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList statements;
    QString current;
    for (const QString& rawLine : QString::fromUtf8(f.readAll()).split('\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("--"))) continue;
        current += line + '\n';
        if (line.endsWith(';')) {
            statements.push_back(current.trimmed());
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) statements.push_back(current.trimmed());
    return statements;
}

}  // namespace

bool WriteLocalStoreDsnFile(const QString& folder)
{
    const QString dir = WithSlash(folder);
    const QString path = dir + vlstore::kDsnFileName;
    if (const QFileInfo fi(path); fi.exists()) return fi.isFile();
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
    const QByteArray bytes = f.read(64 * 1024);
    MCLocalStoreDsn out;
    QString database;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf('=');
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
    dsn = out;
    return true;
}

bool CreateLocalStoreDatabase(const QString& path)
{
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty()) {
        qCWarning(lcStore) << "the store schema is missing from the program's resources";
        return false;
    }
    const QString temp = path + ".new";
    QFile::remove(temp);
    const QString name = "vl-create-" + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(temp);
        if (db.open()) {
            ok = true;
            QSqlQuery q(db);
            ok = db.transaction();
            for (const QString& s : statements) {
                if (!ok) break;
                if (!q.exec(s)) {
                    qCWarning(lcStore) << "schema statement failed:" << q.lastError().text();
                    ok = false;
                }
            }
            ok = ok && db.commit();
            q.finish();
            db.close();
        } else {
            qCWarning(lcStore) << "cannot create" << temp << db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (ok) ok = QFile::rename(temp, path);
    if (!ok) QFile::remove(temp);
    QFile::remove(temp + "-journal");
    return ok;
}

bool OpenLocalStoreConnection(const QString& folder, const QString& connectionName, QSqlDatabase& db)
{
    MCLocalStoreDsn dsn;
    if (!ReadLocalStoreDsnFile(folder, dsn)) return false;
    if (!QSqlDatabase::isDriverAvailable(dsn.driver)) return false;
    if (dsn.driver == QLatin1String("QSQLITE") && !QFileInfo::exists(dsn.databasePath)) return false;
    db = QSqlDatabase::addDatabase(dsn.driver, connectionName);
    db.setDatabaseName(dsn.databasePath);
    if (!db.open()) return false;
    if (dsn.driver == QLatin1String("QSQLITE")) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
            db.close();
            return false;
        }
    }
    return true;
}
