// The store's recordsets over a database that the sqlite3 program made from the schema, read
// back with sqlite3; and the store's folder names for hostile values.
#include "localdb/dbrecordsets.h"
#include "localdb/storeconnection.h"
#include "localdb/storepaths.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Gives a test its own scratch store: a database built from the shipped schema and a DSN file
// beside it. Results are read back by a separate sqlite3 process, so the recordsets aren't checked
// by their own reading code.
class StoreDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A machine without sqlite3 skips these tests, but a CI run fails, so that the tests can't
        // drop out there unnoticed.
        if (const std::string missing = vltest::MissingTool("sqlite3"); !missing.empty()) {
            if (vltest::InCI()) FAIL() << missing;
            GTEST_SKIP() << missing;
        }
        const QString schema = vltest::SourceDir() + QStringLiteral("/src/resources/PacsDB.sql");
        QFile f(schema);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The schema goes to sqlite3 on its standard input, which creates the database file from
        // it.
        const vltest::ToolResult r = vltest::RunTool("sqlite3", {m_dir.file(vlstore::kDatabaseFileName)}, 20000, f.readAll());
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        ASSERT_TRUE(WriteLocalStoreDsnFile(m_dir.path()));
    }
    // One sqlite3 query's output, rows as lines, columns separated by '|'.
    QString Sql(const QString& query)
    {
        const vltest::ToolResult r = vltest::RunTool("sqlite3", {m_dir.file(vlstore::kDatabaseFileName), query});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }
    // Adds one patient through the recordset: the set must be open before AddNew starts a record,
    // the fields are filled in between, and Update writes it. False tells that one of these steps
    // failed. The folder is given with a trailing slash here and without one in the tests, so both
    // forms are used.
    bool AddPatient(const QString& id, const QString& name)
    {
        CDBPatientSet rs(m_dir.path() + '/');
        if (!rs.Open() || !rs.AddNew()) return false;
        rs.m_PATIENT_ID = id;
        rs.m_PATIENT_NAME = name;
        rs.m_PATIENT_SEX = "M";
        return rs.Update();
    }
    vltest::ScratchDir m_dir;
};

TEST_F(StoreDb, ValuesWithQuotesAndLikeCharactersAreStoredAndFoundExactly)
{
    // The last value would match every row if it were pasted into the query text. 50%_off and
    // 50x_off differ only in a character that an unescaped pattern would let match.
    const QStringList ids = {"O'Brien", "50%_off", "50x_off", "a\\b", "x' OR '1'='1"};
    for (const QString& id : ids) ASSERT_TRUE(AddPatient(id, "N " + id));
    EXPECT_EQ(Sql("SELECT PATIENT_NAME FROM PATIENT WHERE PATIENT_ID = 'O''Brien'"), "N O'Brien");
    EXPECT_EQ(Sql("SELECT count(*) FROM PATIENT"), "5");
    for (const QString& id : ids) {
        CDBPatientSet rs(m_dir.path());
        // The value is bound to the placeholder and never becomes part of the SQL.
        rs.SetFilter("[PATIENT_ID] = ?", {id});
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF()) << id.toStdString();
        EXPECT_EQ(rs.m_PATIENT_ID, id);
        EXPECT_EQ(rs.m_PATIENT_NAME, "N " + id);
        // At the end after one step: the filter found one row and not several.
        rs.MoveNext();
        EXPECT_TRUE(rs.IsEOF()) << id.toStdString();
    }
    // "Begins with": % and _ match only themselves.
    CDBPatientSet like(m_dir.path());
    // LikePrefixPattern escapes with the backslash, so the query has to name the same character
    // after ESCAPE. Unescaped, the prefix 50%_ would find 50x_off as well and the count would be
    // 2.
    like.SetFilter("[PATIENT_ID] LIKE ? ESCAPE '\\'", {CDBRecordset::LikePrefixPattern("50%_")});
    ASSERT_TRUE(like.Open());
    EXPECT_EQ(like.GetRecordCount(), 1);
    EXPECT_EQ(like.m_PATIENT_ID, "50%_off");
    // The same object takes a new filter; it has effect at the next Open, which runs the query
    // again. The prefix ends in a backslash, the escape character itself, which must be doubled to
    // match.
    like.SetFilter("[PATIENT_ID] LIKE ? ESCAPE '\\'", {CDBRecordset::LikePrefixPattern("a\\")});
    ASSERT_TRUE(like.Open());
    EXPECT_EQ(like.GetRecordCount(), 1);
}

TEST_F(StoreDb, EmptyFilterSelectsAllAndNoMatchOpensEmpty)
{
    ASSERT_TRUE(AddPatient("1", "A"));
    ASSERT_TRUE(AddPatient("2", "B"));
    CDBPatientSet rs(m_dir.path());
    ASSERT_TRUE(rs.Open());
    EXPECT_EQ(rs.GetRecordCount(), 2);
    EXPECT_FALSE(rs.IsBOF());
    // Opening succeeds although no row matches, and both ends are reported at once. Callers must
    // test IsEOF, not the result of Open, to learn whether there is a record.
    rs.SetFilter("[PATIENT_ID] = ?", {"3"});
    ASSERT_TRUE(rs.Open());
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(StoreDb, EditDeleteAndRefusedWritesLeaveTheTablesConsistent)
{
    ASSERT_TRUE(AddPatient("P1", "DOE JOHN"));
    {
        CDBStudySet study(m_dir.path());
        ASSERT_TRUE(study.Open() && study.AddNew());
        study.m_STUDY_INSTANCE_UID = "1.2.3";
        study.m_PATIENT_ID = "P1";
        ASSERT_TRUE(study.Update());
        // A study of a patient that is not there, and a value longer than its column.
        ASSERT_TRUE(study.AddNew());
        study.m_STUDY_INSTANCE_UID = "1.2.4";
        study.m_PATIENT_ID = "nobody";
        EXPECT_FALSE(study.Update());
        ASSERT_TRUE(study.AddNew());
        study.m_STUDY_INSTANCE_UID = "1.2.5";
        study.m_PATIENT_ID = "P1";
        // A long value is refused as a whole, not cut to fit.
        study.m_STUDY_ID = QString(33, 'x');
        EXPECT_FALSE(study.Update());
        EXPECT_FALSE(study.GetLastError().isEmpty());
    }
    {
        CDBPatientSet rs(m_dir.path());
        rs.SetFilter("[PATIENT_ID] = ?", {"P1"});
        // Edit works on the current record, the first one after Open, so the filter decides which
        // patient changes.
        ASSERT_TRUE(rs.Open() && rs.Edit());
        rs.m_PATIENT_SEX = "F";
        ASSERT_TRUE(rs.Update());
    }
    // Only the edited column differs; the name that was not touched is written back unchanged.
    EXPECT_EQ(Sql("SELECT PATIENT_ID, PATIENT_NAME, PATIENT_SEX FROM PATIENT"), "P1|DOE JOHN|F");
    EXPECT_EQ(Sql("SELECT STUDY_INSTANCE_UID FROM STUDY"), "1.2.3");
    EXPECT_EQ(Sql("PRAGMA foreign_key_check"), "");
    {
        CDBPatientSet rs(m_dir.path());
        ASSERT_TRUE(rs.Open());
        ASSERT_TRUE(rs.Delete());
    }
    // The study went with its patient.
    EXPECT_EQ(Sql("SELECT count(*) FROM STUDY"), "0");
}

TEST_F(StoreDb, NestedRecordsetsWriteWhileAnOuterOneIsOpenInWriteAheadMode)
{
    ASSERT_TRUE(AddPatient("1", "A"));
    ASSERT_TRUE(AddPatient("2", "B"));
    // Write-ahead mode is stored in the database file, so a separate process sees it as well. It
    // lets a writer proceed while another connection is reading, which the loop below needs.
    EXPECT_EQ(Sql("PRAGMA journal_mode"), "wal");
    CDBPatientSet outer(m_dir.path());
    ASSERT_TRUE(outer.Open());
    int seen = 0;
    // The inner set deletes the very row the outer one stands on. The outer set must still step on
    // to the second row, hence two rounds.
    for (; !outer.IsEOF(); outer.MoveNext(), ++seen) {
        CDBPatientSet inner(m_dir.path());
        inner.SetFilter("[PATIENT_ID] = ?", {outer.m_PATIENT_ID});
        ASSERT_TRUE(inner.Open());
        ASSERT_TRUE(inner.Delete()) << inner.GetLastError().toStdString();
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(Sql("SELECT count(*) FROM PATIENT"), "0");
}

TEST_F(StoreDb, OpenFailsWithoutTheDatabase)
{
    // Open must report the absent database instead of creating an empty one. IsEOF is true on the
    // closed set, so a loop over it ends before its first round.
    QFile::remove(m_dir.file(vlstore::kDatabaseFileName));
    CDBSeriesSet rs(m_dir.path());
    EXPECT_FALSE(rs.Open());
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_TRUE(rs.IsEOF());
}

TEST(StorePaths, HostileNamesAndIdsStayOneFolderInsideTheStore)
{
    // A caret becomes a space, and a name with nothing usable left becomes Anonymous. Slashes and
    // leading dots can't survive as path parts: ../x ends as x. Dots inside an id may stay, since
    // without a slash they don't lead anywhere. Control characters are dropped; the literal is
    // split after \x01 because the B would otherwise be read as another hex digit.
    struct Case {
        const char* name;
        const char* id;
        const char* folder;
    } cases[] = {
        {"DOE^JOHN", "12345", "DOE JOHN (12345)"},
        {"^^^", "1", "Anonymous (1)"},
        {"", "1", "Anonymous (1)"},
        {"..", "../x", "Anonymous (x)"},
        {"A", "x)/../../y", "A (x) .. .. y)"},
        {"O'Brien", "50%_off", "O'Brien (50%_off)"},
        {"A\x01" "B", ".hidden\x7f", "AB (hidden)"},
    };
    for (const Case& c : cases) {
        const QString folder = vlstore::PatientFolderName(QString::fromUtf8(c.name), QString::fromUtf8(c.id));
        EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.id;
        EXPECT_FALSE(folder.contains('/'));
        // Cleaning a cleaned name must change nothing, or the same patient could get a second
        // folder when a stored name is cleaned again.
        EXPECT_EQ(vlstore::SafePatientName(vlstore::SafePatientName(QString::fromUtf8(c.name))),
                  vlstore::SafePatientName(QString::fromUtf8(c.name)));
    }
    EXPECT_EQ(vlstore::SeriesFolderPath("/s/", "DOE^JOHN", "12345", "1.2", "1.2.3"), "/s/DOE JOHN (12345)/1.2/1.2.3");
    // UIDs are refused, not cleaned: two different ones could otherwise fall into one folder. The
    // rows cover dots alone, an empty part between dots, slashes, a letter and a trailing dot. The
    // refusal is an empty path, which callers have to check before using it.
    for (const char* uid : {"..", ".", "1..2", "../../f", "1.2/3", "", "1.2.3a", "1.2."})
        EXPECT_EQ(vlstore::StudyFolderPath("/s", "A", "1", QString::fromLatin1(uid)), "") << uid;
    // A valid study UID doesn't help when the series UID is bad: the whole path is refused, not
    // shortened to the study's folder.
    EXPECT_EQ(vlstore::SeriesFolderPath("/s", "A", "1", "1.2", ".."), "");
    // DICOM limits a UID to 64 characters; this one has 65.
    EXPECT_EQ(vlstore::StudyFolderPath("/s", "A", "1", QString(65, '1')), "");
}

}  // namespace
