// Program, data, store and vault folders; the store's DSN and empty database.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "app/base/appmessages.h"
#include "app/localstore.h"
#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "dicom/dictionary.h"
#include "apptest.h"

namespace {

// The application object over a scratch home, with its messages collected.
class FoldersTest : public ::testing::Test {
protected:
    // The handler goes in first, so messages raised while the profile and the options are built
    // are collected too. The options record is constructed from the application's profile, so
    // UseProfile has to run before it.
    void SetUp() override
    {
        VLSetMessageHandler([this](const QString& text, MCMessageIcon) { messages.push_back(text); });
        theApp.UseProfile(std::make_unique<MCProfile>(home.iniFile()));
        g_pUserOptions = new MCUserOptions(theApp.GetProfile());
    }
    // theApp outlives the single test, so what a test left in it is undone here. The options are
    // written back while their profile is still in place, and only then is the profile taken away.
    void TearDown() override
    {
        theApp.WriteBackOptions();
        theApp.UseProfile(nullptr);
        theApp.m_strLocalStoreFolder.clear();
        theApp.m_strTransferVaultFolder.clear();
        theApp.m_strDataFolder.clear();
        // The handler captured this fixture by pointer, so it has to be gone before the fixture is
        // destroyed.
        VLSetMessageHandler({});
    }
    // Tests prepare files and options first and then call this. Some call it more than once, so
    // the second run meets what the first one made.
    void StartUp()
    {
        theApp.SetUpProgramFolders();
        theApp.SetUpDataFolders();
    }

    // The expected paths in the tests are built from this home. As a member it is destroyed after
    // TearDown, when the application no longer uses a profile inside it.
    apptest::ScratchHome home;
    QStringList messages;
};

// Returns the table names sorted, so a caller can compare the whole list and notice an extra table
// as well as an absent one. A database that does not open gives an empty list.
QStringList Tables(const QString& dbPath)
{
    QStringList out;
    {
        // The inner block ends the life of the query and the database handle before
        // removeDatabase. Qt warns about a connection still in use if a handle is left at that
        // point.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tables-check");
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery q("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", db);
            while (q.next()) out << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("tables-check");
    return out;
}

}  // namespace

TEST_F(FoldersTest, FirstStartWithEmptyHomeCreatesEverything)
{
    StartUp();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(theApp.GetDataFolder(), home.dataFolder());
    for (const char* sub : {"Dictionaries", "Templates", "Styles", "Palettes", "FFTFilters", "CustomMasks"})
        EXPECT_TRUE(QFileInfo(home.dataFolder() + sub).isDir()) << sub;
    // Names are appended to these folders without a separator, so the trailing slash is part of
    // the contract.
    EXPECT_TRUE(theApp.GetProgramFolder().endsWith('/'));

    const QString store = home.documents() + "Varlo Local Store DB/";
    // The option holds the parent folder, while the application holds the folder inside it. With
    // no option set, the parent is the documents folder for both the store and the vault.
    EXPECT_EQ(theApp.GetLocalStoreFolder(), store);
    EXPECT_EQ(theApp.GetTransferVaultFolder(), home.documents() + "Varlo Transfer Vault/");
    EXPECT_TRUE(QFileInfo(home.documents() + "Varlo Transfer Vault").isDir());
    EXPECT_EQ(g_pUserOptions->GetDbFolder(), home.documents());
    EXPECT_EQ(g_pUserOptions->GetNetFolder(), home.documents());

    // The DSN names the Qt driver and the database, and no account.
    const QByteArray dsn = vltest::ReadFileBytes(store + "PacsDB.dsn");
    // The comparison is byte for byte: CRLF between the lines, none after the last, and the folder
    // in UTF-8.
    EXPECT_EQ(dsn, "[ODBC]\r\nDRIVER=QSQLITE\r\nDefaultDir=" + store.toUtf8() + "\r\nDBQ=PacsDB.db");
    EXPECT_FALSE(dsn.contains("UID"));
    // The mask keeps just the read and write bits for other users, and the result must be empty.
    EXPECT_EQ(QFileInfo(store + "PacsDB.dsn").permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    MCLocalStoreDsn parsed;
    // Reading the file back joins its folder and database entries: DBQ=PacsDB.db comes out as the
    // full path below the store.
    ASSERT_TRUE(ReadLocalStoreDsnFile(store, parsed));
    EXPECT_EQ(parsed.driver, "QSQLITE");
    EXPECT_EQ(parsed.databasePath, store + "PacsDB.db");

    EXPECT_EQ(Tables(store + "PacsDB.db"), QStringList({"PATIENT", "SERIES", "STUDY"}));
    // The .new name must be free again once the database is finished.
    // DatabaseThatCannotBeMadeIsReported blocks creation by occupying that same name.
    EXPECT_FALSE(QFileInfo::exists(store + "PacsDB.db.new"));
}

// The schema is read with the sqlite3 program instead of Qt's driver, so the file is checked by a
// second reader.
TEST_F(FoldersTest, DatabaseSeenBySqliteTool)
{
    VL_REQUIRE_TOOL("sqlite3");
    StartUp();
    const QString db = home.documents() + "Varlo Local Store DB/PacsDB.db";
    const auto columns = [&](const char* table) {
        const auto r = vltest::RunTool("sqlite3", {db, QString("SELECT name FROM pragma_table_info('%1');").arg(table)});
        return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    };
    EXPECT_EQ(columns("PATIENT"),
              QStringList({"PATIENT_ID", "PATIENT_NAME", "PATIENT_BIRTHDATE", "PATIENT_SEX"}));
    EXPECT_EQ(columns("STUDY"),
              QStringList({"STUDY_INSTANCE_UID", "STUDY_ID", "STUDY_DATE", "STUDY_TIME", "STUDY_DESCRIPTION",
                           "ACCESSION_NUMBER", "REFER_PHYSICIAN", "MODALITIES_IN_STUDY", "STATION_NAME",
                           "INSTITUTIONAL_DEPARTMENT_NAME", "PATIENT_ID", "PATIENT_AGE", "PATIENT_WEIGHT"}));
    EXPECT_EQ(columns("SERIES"),
              QStringList({"SERIES_INSTANCE_UID", "SERIES_NUMBER", "SERIES_DATE", "SERIES_TIME",
                           "SERIES_DESCRIPTION", "MODALITY", "PATIENT_POSITION", "CONTRAST_BOLUS_AGENT",
                           "MANUFACTURER", "MODEL_NAME", "BODY_PART_EXAMINED", "PROTOCOL_NAME", "IMAGE_COUNT",
                           "FRAME_OF_REFERENCE_UID", "LOCALIZER_INSTANCE_UID", "STUDY_INSTANCE_UID"}));
    // p.pk is a column's 1-based place in the primary key and 0 outside it. The join with
    // sqlite_master therefore gives one line for each table that has a key, such as
    // PATIENT.PATIENT_ID.
    const auto pk = vltest::RunTool(
        "sqlite3", {db, "SELECT m.name || '.' || p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                        "WHERE m.type = 'table' AND p.pk = 1 ORDER BY 1;"});
    EXPECT_EQ(QString::fromUtf8(pk.out).split('\n', Qt::SkipEmptyParts),
              QStringList({"PATIENT.PATIENT_ID", "SERIES.SERIES_INSTANCE_UID", "STUDY.STUDY_INSTANCE_UID"}));
    // The quotes are needed because from, table and to are SQL keywords. The tool separates
    // columns with a bar, so the first line reads: STUDY.PATIENT_ID refers to PATIENT.PATIENT_ID
    // and is deleted with it.
    const auto fk = vltest::RunTool(
        "sqlite3", {db, "SELECT 'STUDY', \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list('STUDY') "
                        "UNION ALL SELECT 'SERIES', \"from\", \"table\", \"to\", on_delete FROM "
                        "pragma_foreign_key_list('SERIES');"});
    EXPECT_EQ(QString::fromUtf8(fk.out).split('\n', Qt::SkipEmptyParts),
              QStringList({"STUDY|PATIENT_ID|PATIENT|PATIENT_ID|CASCADE",
                           "SERIES|STUDY_INSTANCE_UID|STUDY|STUDY_INSTANCE_UID|CASCADE"}));
    // The name filter leaves out the indexes SQLite makes itself for keys, which are called
    // sqlite_autoindex_ and so on.
    const auto idx = vltest::RunTool("sqlite3", {db, "SELECT name FROM sqlite_master WHERE type = 'index' "
                                                     "AND name LIKE 'FK_%' ORDER BY name;"});
    EXPECT_EQ(QString::fromUtf8(idx.out).split('\n', Qt::SkipEmptyParts),
              QStringList({"FK_PATIENT_ID", "FK_STUDY_INSTANCE_UID"}));
    EXPECT_EQ(vltest::RunTool("sqlite3", {db, "PRAGMA integrity_check;"}).out.trimmed(), "ok");
}

// SQLite enforces foreign keys only on connections that switch them on, and it ignores declared
// text lengths unless the table has a check. The refusals and the cascade below therefore test
// both the connection and the schema.
TEST_F(FoldersTest, StoreConnectionKeepsKeysLengthsAndQuotes)
{
    StartUp();
    QSqlDatabase db;
    ASSERT_TRUE(OpenLocalStoreConnection(theApp.GetLocalStoreFolder(), "store-test", db));
    {
        // The query lives in its own block so that it is gone before the connection is closed and
        // removed.
        QSqlQuery q(db);
        // The quote would end a string literal if this were pasted into SQL. Bound as a value it
        // is stored whole, and the same text finds the row again below.
        const QString id = "O'Brien'; DROP TABLE PATIENT; --";
        ASSERT_TRUE(q.prepare("INSERT INTO PATIENT (PATIENT_ID, PATIENT_NAME) VALUES (?, ?)"));
        q.addBindValue(id);
        q.addBindValue("O'Brien^Pat");
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        // The parent row has to exist first, so the order is patient, study, series.
        ASSERT_TRUE(q.prepare("INSERT INTO STUDY (STUDY_INSTANCE_UID, PATIENT_ID) VALUES (?, ?)"));
        q.addBindValue("1.2.3");
        q.addBindValue(id);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.prepare("INSERT INTO SERIES (SERIES_INSTANCE_UID, STUDY_INSTANCE_UID) VALUES (?, ?)"));
        q.addBindValue("1.2.3.4");
        q.addBindValue("1.2.3");
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

        // A study of a patient that is not there, and an over-long value, are refused.
        ASSERT_TRUE(q.prepare("INSERT INTO STUDY (STUDY_INSTANCE_UID, PATIENT_ID) VALUES (?, ?)"));
        q.addBindValue("9.9");
        q.addBindValue("nobody");
        // No PATIENT row has the ID "nobody", so the foreign key rejects the insert.
        EXPECT_FALSE(q.exec());
        ASSERT_TRUE(q.prepare("INSERT INTO PATIENT (PATIENT_ID, PATIENT_SEX) VALUES (?, ?)"));
        q.addBindValue("P2");
        q.addBindValue("FEMALE");
        EXPECT_FALSE(q.exec());

        ASSERT_TRUE(q.prepare("SELECT PATIENT_NAME FROM PATIENT WHERE PATIENT_ID = ?"));
        q.addBindValue(id);
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "O'Brien^Pat");

        // Deleting the patient takes its studies and their series along.
        ASSERT_TRUE(q.prepare("DELETE FROM PATIENT WHERE PATIENT_ID = ?"));
        q.addBindValue(id);
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.exec("SELECT (SELECT COUNT(*) FROM STUDY) + (SELECT COUNT(*) FROM SERIES)"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    db.close();
    // Assigning an empty handle releases the last reference to the connection, which
    // removeDatabase needs.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("store-test");
}

// The two files hold content that start-up would not write itself: another driver, and bytes that
// are no database. Any rewrite or attempt to create tables would change them.
TEST_F(FoldersTest, ExistingFilesAreLeftAlone)
{
    const QString store = home.documents() + "Varlo Local Store DB/";
    QDir().mkpath(store);
    ASSERT_TRUE(vltest::WriteFileBytes(store + "PacsDB.dsn", "[ODBC]\r\nDRIVER=QPSQL\r\nDBQ=archive"));
    ASSERT_TRUE(vltest::WriteFileBytes(store + "PacsDB.db", "not touched"));
    StartUp();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(vltest::ReadFileBytes(store + "PacsDB.dsn"), "[ODBC]\r\nDRIVER=QPSQL\r\nDBQ=archive");
    EXPECT_EQ(vltest::ReadFileBytes(store + "PacsDB.db"), "not touched");
    theApp.SetUpDataFolders();   // a second start changes nothing either
    EXPECT_EQ(vltest::ReadFileBytes(store + "PacsDB.db"), "not touched");
}

// The two cases swap which option carries the trailing slash, and both must lead to the same
// folders. The second case also runs over the store that the first one made.
TEST_F(FoldersTest, FolderOptionsWithAndWithoutSeparator)
{
    const QString parent = home.path() + "/archive";
    QDir().mkpath(parent);
    struct Case {
        QString dbFolder;
        QString netFolder;
    } const cases[] = {{parent, parent + "/"}, {parent + "/", parent}};
    for (const Case& c : cases) {
        g_pUserOptions->m_strDbFolder = c.dbFolder;
        g_pUserOptions->m_strNetFolder = c.netFolder;
        StartUp();
        EXPECT_EQ(theApp.m_strLocalStoreFolder, parent + "/Varlo Local Store DB/");
        EXPECT_EQ(theApp.m_strTransferVaultFolder, parent + "/Varlo Transfer Vault/");
        EXPECT_TRUE(QFileInfo::exists(parent + "/Varlo Local Store DB/PacsDB.db"));
        EXPECT_TRUE(QFileInfo(parent + "/Varlo Transfer Vault").isDir());
        // Joining the parent and the name without a separator would give a sibling called
        // "archiveVarlo Local Store DB".
        EXPECT_FALSE(QFileInfo::exists(parent + "Varlo Local Store DB"));
        EXPECT_EQ(g_pUserOptions->GetDbFolder(), c.dbFolder);   // the stored value stays as it was
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FoldersTest, MissingParentGivesTheMessagesAndWritesNothing)
{
    const QString parent = home.path() + "/no/such/parent/";
    g_pUserOptions->m_strDbFolder = parent;
    g_pUserOptions->m_strNetFolder = parent;
    StartUp();
    // Both messages appear, in this order, so a failed store does not stop the attempt at the
    // vault. The trailing spaces belong to the texts.
    EXPECT_EQ(messages, QStringList({"The database folder cannot be created!    ",
                                     "Varlo Transfer Vault folder cannot be created!    "}));
    // Not even the first level of the absent path may be created: the parent has to exist
    // beforehand.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/no"));
    // The data folder is still set up.
    EXPECT_TRUE(QFileInfo(home.dataFolder() + "Palettes").isDir());
}

TEST_F(FoldersTest, DsnThatCannotBeWrittenLeavesNoPartialFiles)
{
    // A folder in the DSN's place cannot be replaced by the file.
    const QString store = home.documents() + "Varlo Local Store DB/";
    QDir().mkpath(store + "PacsDB.dsn");
    StartUp();
    EXPECT_EQ(messages, QStringList({"The database DSN file cannot be created!    "}));
    // Hidden entries are listed too, so a leftover temporary file would show up. The list also
    // proves that no database is made after the DSN has failed.
    EXPECT_EQ(QDir(store).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList({"PacsDB.dsn"}));
    EXPECT_TRUE(QFileInfo(store + "PacsDB.dsn").isDir());
}

TEST_F(FoldersTest, DatabaseThatCannotBeMadeIsReported)
{
    // A folder in the database's place: the DSN is written, the database cannot be.
    const QString store = home.documents() + "Varlo Local Store DB/";
    QDir().mkpath(store + "PacsDB.db.new");
    QFile::remove(store + "PacsDB.db");
    // The entry inside keeps the folder from being empty, so a plain remove cannot clear the .new
    // name.
    ASSERT_TRUE(QDir().mkpath(store + "PacsDB.db.new/x"));
    StartUp();
    EXPECT_EQ(messages, QStringList({"The database cannot be created!    "}));
    EXPECT_FALSE(QFileInfo::exists(store + "PacsDB.db"));
}

TEST_F(FoldersTest, ChangingTheStoreFolderMakesANewEmptyStore)
{
    StartUp();
    const QString oldStore = theApp.GetLocalStoreFolder();
    const QString parent = home.path() + "/moved";
    QDir().mkpath(parent);
    theApp.ChangeLocalStoreFolder(parent);
    // The chosen parent came without a slash and is stored with one. This differs from start-up,
    // which leaves the stored value as typed.
    EXPECT_EQ(g_pUserOptions->GetDbFolder(), parent + "/");
    EXPECT_EQ(theApp.GetLocalStoreFolder(), parent + "/Varlo Local Store DB/");
    EXPECT_TRUE(QFileInfo::exists(parent + "/Varlo Local Store DB/PacsDB.db"));
    // The former store is neither moved nor deleted.
    EXPECT_TRUE(QFileInfo::exists(oldStore + "PacsDB.db"));
    theApp.ChangeTransferVaultFolder(parent + "/");
    EXPECT_EQ(theApp.GetTransferVaultFolder(), parent + "/Varlo Transfer Vault/");
}

TEST_F(FoldersTest, DataFolderNeverFallsBackToTheCurrentFolder)
{
    // A relative XDG location is not usable; the home folder's default takes its place.
    qputenv("XDG_DATA_HOME", "relative/data");
    QString data;
    ASSERT_TRUE(CVarloDICOMApp::GetLocalAppDataFolder(data));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(QDir::isAbsolutePath(data)) << data.toStdString();
    EXPECT_EQ(data, home.dataFolder());
}

TEST_F(FoldersTest, ExternalDictionaryIsMergedWhenSwitchedOn)
{
    const QString file = home.path() + "/private.dic";
    // The fields are group, element, value type and name, with the numbers in hexadecimal, so this
    // line defines (0009,0010).
    ASSERT_TRUE(vltest::WriteFileBytes(file, "0009 0010 LO Private Creator Test\n"));
    VLRegisterStartupParts(theApp.Parts());
    g_pUserOptions->m_strExtDictionaryFile = file;
    // The file name is set while the switch is off, to show that the name alone loads nothing.
    g_pUserOptions->m_bUseExtDictionary = false;
    StartUp();
    EXPECT_NE(theDicomDictionary.GetName(0x0009, 0x0010), "Private Creator Test");
    g_pUserOptions->m_bUseExtDictionary = true;
    StartUp();
    EXPECT_EQ(theDicomDictionary.GetName(0x0009, 0x0010), "Private Creator Test");
    // The dictionary and the start-up parts are shared by the whole program, so both are put back
    // for the tests that follow.
    theDicomDictionary.Load();
    theApp.Parts() = MCStartupParts{};
}

// The amount depends on the machine, so only its sign can be checked.
TEST(Folders, AvailableMemoryIsPositive)
{
    EXPECT_GT(CVarloDICOMApp::GetAvailableMemoryMB(), 0.0);
}
