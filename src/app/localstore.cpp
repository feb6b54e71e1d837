/*
 * Builds an empty SQLite database by running the schema script from the program's resources,
 * statement by statement, in one transaction. The work happens in a side file that takes the
 * wanted name only after the commit and the close, so a failed run leaves no half-made store under
 * that name.
 */
#include "app/localstore.h"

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
    // Q_INIT_RESOURCE must be used outside any namespace, so this wrapper stands before the
    // anonymous one.
    Q_INIT_RESOURCE(app);
}

namespace {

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

bool CreateLocalStoreDatabase(const QString& path)
{
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty()) {
        qCWarning(lcStore) << "the store schema is missing from the program's resources";
        return false;
    }
    const QString temp = path + ".new";
    // A file left by an interrupted run would otherwise be opened with its old content.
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
    // The handle and the query ended with the block above; Qt wants both gone before their
    // connection is removed.
    QSqlDatabase::removeDatabase(name);
    // QFile::rename does not overwrite: a file already at path makes this fail, and the new one is
    // then deleted.
    if (ok) ok = QFile::rename(temp, path);
    if (!ok) QFile::remove(temp);
    QFile::remove(temp + "-journal");
    return ok;
}
