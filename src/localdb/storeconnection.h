#pragma once
// The local store's connection file "PacsDB.dsn" and its empty database "PacsDB.db".
//
// "PacsDB.dsn" is UTF-8 text, lines separated by CR LF:
//   [ODBC]
//   DRIVER=<Qt SQL driver name, QSQLITE>
//   DefaultDir=<local store folder, trailing '/'>
//   DBQ=<database file; relative names are taken in the folder of the DSN>
// It names no account: the SQLite store has none, and another driver named here takes
// its credentials from the user's own configuration.
#include <QString>

class QSqlDatabase;

namespace vlstore {
inline constexpr char kDsnFileName[] = "PacsDB.dsn";
inline constexpr char kDatabaseFileName[] = "PacsDB.db";
inline constexpr char kDefaultDriver[] = "QSQLITE";
}  // namespace vlstore

struct MCLocalStoreDsn {
    QString driver;        // Qt SQL driver name
    QString defaultDir;    // as written
    QString databasePath;  // absolute
};

// Writes "PacsDB.dsn" into the folder unless it exists; false when it cannot be written
// (nothing is left behind then).
bool WriteLocalStoreDsnFile(const QString& folder);
// Reads the DSN of the folder; false when it is missing or names no driver or database.
bool ReadLocalStoreDsnFile(const QString& folder, MCLocalStoreDsn& dsn);

// Opens a connection to the store of folder through its DSN under the given connection name
// (SQLite: foreign keys on, write-ahead log and a busy timeout, so that nested recordsets and a
// second program wait for each other instead of failing). The caller closes it and removes the
// connection.
bool OpenLocalStoreConnection(const QString& folder, const QString& connectionName, QSqlDatabase& db);
