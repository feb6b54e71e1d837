// Send To Local Store DB over pydicom series: the rows read back with sqlite3, the files with
// dcmdump and the series DICOMDIR with dcdirdmp; questions, conflicts and hostile values.
#include "localdb/ui/sendtolocalstore.h"

#include "app/base/appmessages.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "localdb/storeconnection.h"
#include "localdb/storepaths.h"
#include "media/ui/createdicomdir.h"
#include "support/dicomdircheck.h"
#include "support/qtapptest.h"
#include "support/testprofile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>
#include <memory>

// Sends generated CT series to a store in a scratch folder and checks the outcome from outside the
// program. A test describes its files as JSON, a Python script writes them, and Open loads them
// into a document whose SendToLocalStore is then called. TestHost takes the place of the dialogs:
// it replies from a queue and records what it was told or asked. The fixture sends the
// application's messages to the same error list, so an empty list means that neither channel
// reported anything. Host and documents share the fixture's lifetime, which makes the order of
// setup and teardown matter.
VL_WIDGET_TEST_APPLICATION("test_localdbui");

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace, where QString lives, and not move into the unnamed one below. Failed comparisons then
// print readable text.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// argv[1]: folder; argv[2]: JSON list of files, each with its name and the values that differ.
const char* kWriter = R"PY(
import sys, os, json, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
for n, f in enumerate(json.loads(sys.argv[2])):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = f['sop']
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = f['sop']
    ds.PatientName = f.get('name', 'DOE^JOHN'); ds.PatientID = f.get('id', '12345')
    ds.PatientBirthDate = '19700101'; ds.PatientSex = 'M'; ds.PatientAge = '054Y'
    ds.StudyInstanceUID = f.get('study', '1.2.826.0.1.3680043.8.498.100')
    ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.AccessionNumber = 'ACC1'; ds.StudyID = '7'
    ds.StudyDescription = 'CHEST'; ds.ReferringPhysicianName = 'WHO^DR'
    ds.SeriesInstanceUID = f.get('series', '1.2.826.0.1.3680043.8.498.100.1')
    ds.SeriesNumber = f.get('number', 1); ds.SeriesDescription = f.get('desc', 'AXIAL')
    ds.Modality = 'CT'; ds.Manufacturer = 'ACME'; ds.BodyPartExamined = 'CHEST'
    ds.FrameOfReferenceUID = '1.2.826.0.1.3680043.8.498.100.9'
    ds.InstanceNumber = n + 1; ds.ImageType = f.get('type', ['ORIGINAL', 'PRIMARY', 'AXIAL'])
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 8
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = (np.arange(64, dtype=np.uint16) * (n + 1)).tobytes()
    ds.save_as(os.path.join(folder, f['file']), write_like_original=False)
)PY";

// The study and series UIDs repeat the defaults in the Python script, so a file object without
// those keys lands in this study and series. Change them in both places together.
const QString kStudy = "1.2.826.0.1.3680043.8.498.100";
const QString kSeries = "1.2.826.0.1.3680043.8.498.100.1";
const QString kScoutSeries = "1.2.826.0.1.3680043.8.498.100.2";

// Instance UIDs extend the series UID: Sop(2) is kSeries followed by ".2".
QString Sop(int i) { return QString("1.2.826.0.1.3680043.8.498.100.1.%1").arg(i); }
// The name the store gives instance i: one a DICOMDIR's file ID holds.
QString Stored(int i) { return vlstore::InstanceFileName(Sop(i)); }
// Expected lists go through the same sort as StoreFiles uses, so comparisons do not depend on the
// order in which a directory is walked.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}
const QString kScoutSop = "1.2.826.0.1.3680043.8.498.100.2.1";

// Replies to the store's questions without showing a dialog and keeps every text, so a test can
// check the exact wording and the number of questions.
class TestHost : public MCLocalStoreHost {
public:
    void ShowError(const QString& text) override { errors << text; }
    // Information goes into the error list too, so a test that expects no errors also fails on an
    // unexpected notice.
    void ShowInformation(const QString& text) override { errors << text; }
    bool AskOkCancel(const QString& text) override
    {
        // Consent is given each time, so a file that is still not stored was left out in spite of
        // the user's OK.
        okCancel << text;
        return true;
    }
    Overwrite AskOverwrite(const QString& text) override
    {
        questions << text;
        // With the queue empty the reply is No for one file. A test that expects a "to all" answer
        // to hold therefore sees extra questions counted, not a hang or an overwrite.
        if (answers.empty()) return Overwrite::No;
        const Overwrite a = answers.front();
        answers.pop_front();
        return a;
    }
    void Pump() override
    {
        // Samples, in the middle of a send, whether the document would let its frame close.
        // Without a document nothing is recorded.
        if (doc) closable << doc->CanCloseFrame();
    }
    QStringList errors, okCancel, questions;
    std::deque<Overwrite> answers;
    QList<bool> closable;
    // Not owned: it points at the document opened last, which the fixture's m_docs keeps alive.
    CVarloDICOMDoc* doc = nullptr;
};

class SendToLocalStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FAIL and GTEST_SKIP both return from SetUp and keep the test body from running, but
        // TearDown is still called. A missing tool is an error in CI and a skip elsewhere.
        for (const char* tool : {"sqlite3", "dcmdump", "dcdirdmp"})
            if (const std::string missing = vltest::MissingTool(tool); !missing.empty()) {
                if (vltest::InCI()) FAIL() << missing;
                GTEST_SKIP() << missing;
            }
        if (const std::string missing = vltest::MissingPythonModules({"pydicom", "numpy"}); !missing.empty()) {
            if (vltest::InCI()) FAIL() << missing;
            GTEST_SKIP() << missing;
        }
        // Comes before the store folder is changed, so that any setting saved by that change goes
        // to the test profile.
        vltest::UseTestProfile(m_dir);
        VLSetMessageHandler([this](const QString& text, MCMessageIcon) { m_host.errors << text; });
        ASSERT_TRUE(QDir().mkpath(m_dir.file("db")));
        theApp.ChangeLocalStoreFolder(m_dir.file("db"));
        m_store = theApp.GetLocalStoreFolder();
        // The folder comes back with a trailing separator. It is cut off here because the tests
        // add their own "/"; the assertion below confirms that the shortened path still leads to
        // the database.
        m_store.chop(1);
        ASSERT_TRUE(QFileInfo::exists(m_store + "/" + vlstore::kDatabaseFileName));
        SetLocalStoreHost(&m_host);
    }
    void TearDown() override
    {
        // The host and the message handler are detached before the documents go. Both refer to
        // this fixture, and the host's doc pointer dangles once m_docs is cleared.
        SetLocalStoreHost(nullptr);
        VLSetMessageHandler({});
        m_docs.clear();
        vltest::DropTestProfile();
    }
    // The files in a folder of their own; the first of type LOCALIZER becomes the scout.
    CVarloDICOMDoc* Open(const QJsonArray& files)
    {
        // Folders are numbered by the documents opened so far: in0, then in1. This lets tests
        // reuse a name such as a.dcm, and the "in" prefix is what Written uses to leave inputs
        // out.
        const QString folder = m_dir.file(QString("in%1").arg(m_docs.size()));
        EXPECT_TRUE(QDir().mkpath(folder));
        const vltest::ToolResult r =
            vltest::RunPython(kWriter, {folder, QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact))});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        auto doc = std::make_unique<CVarloDICOMDoc>();
        QStringList series;
        QString scoutPath;
        // The presence of a "type" key, whatever its value, sends a path to the scout; a later one
        // replaces an earlier one. Only the chosen branch of the conditional is evaluated, so
        // emplace_back adds no empty entry for a scout.
        for (const QJsonValue& v : files) {
            const QJsonObject f = v.toObject();
            (f.contains("type") ? scoutPath : series.emplace_back()) = folder + "/" + f["file"].toString();
        }
        EXPECT_TRUE(doc->m_ImageSet.LoadSeriesFiles(series));
        // After the load, which empties the set.
        if (!scoutPath.isEmpty()) {
            auto* scout = new CDicomFile;
            EXPECT_TRUE(scout->OpenAndDecode(scoutPath, true));
            doc->m_ImageSet.SetScout(scout);
        }
        // The vector holds pointers, so a document returned earlier stays where it is when further
        // ones are opened and the vector grows.
        m_docs.push_back(std::move(doc));
        m_host.doc = m_docs.back().get();
        return m_docs.back().get();
    }
    // Three instances of the default series, ct1.dcm to ct3.dcm with Sop(1) to Sop(3), and if
    // asked a localizer in a second series of the same study.
    static QJsonArray DoeJohn(bool withScout = true)
    {
        QJsonArray files;
        for (int i = 1; i <= 3; ++i) files.append(QJsonObject{{"file", QString("ct%1.dcm").arg(i)}, {"sop", Sop(i)}});
        if (withScout)
            files.append(QJsonObject{{"file", "scout.dcm"},
                                     {"sop", kScoutSop},
                                     {"series", kScoutSeries},
                                     {"number", 2},
                                     {"desc", "SCOUT"},
                                     {"type", QJsonArray{"ORIGINAL", "PRIMARY", "LOCALIZER"}}});
        return files;
    }
    // Runs the query in a separate sqlite3 process, so it sees what is really in the database
    // file. Columns come back joined by "|" and rows by newlines; the final newline is trimmed.
    QString Sql(const QString& query)
    {
        const vltest::ToolResult r = vltest::RunTool("sqlite3", {m_store + "/" + vlstore::kDatabaseFileName, query});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }
    // Every file below the scratch folder, relative to it, but the inputs and the profile.
    QStringList Written() const
    {
        // Walks the whole scratch folder and not just the store, so a file that landed beside the
        // store through a ".." would show up.
        QStringList out;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(m_dir.path()).relativeFilePath(it.next());
            if (!rel.startsWith("in") && !rel.startsWith("profile")) out << rel;
        }
        out.sort();
        return out;
    }
    // The files in the store but its database, relative to it.
    QStringList StoreFiles() const
    {
        QStringList out;
        QDirIterator it(m_store, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(m_store).relativeFilePath(it.next());
            // The prefix, matched at the top of the store, also drops files SQLite may keep next
            // to the database under the same name, such as a journal.
            if (!rel.startsWith("PacsDB.")) out << rel;
        }
        out.sort();
        return out;
    }

    vltest::ScratchDir m_dir;
    QString m_store;
    TestHost m_host;
    std::vector<std::unique_ptr<CVarloDICOMDoc>> m_docs;
};

TEST_F(SendToLocalStore, StoresRowsFilesAndDicomdirsThatIndependentToolsRead)
{
    VL_REQUIRE_DICOMDIR_CHECK();
    CVarloDICOMDoc* doc = Open(DoeJohn());
    doc->SendToLocalStore();
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(" | ").toStdString();
    EXPECT_EQ(Sql("SELECT PATIENT_ID, PATIENT_NAME, PATIENT_BIRTHDATE, PATIENT_SEX FROM PATIENT"),
              "12345|DOE JOHN|19700101|M");
    // The caret is replaced in the patient's name alone: DOE^JOHN was read back as DOE JOHN above,
    // while the referring physician keeps WHO^DR.
    EXPECT_EQ(Sql("SELECT STUDY_INSTANCE_UID, STUDY_ID, STUDY_DATE, ACCESSION_NUMBER, REFER_PHYSICIAN, PATIENT_ID, "
                  "PATIENT_AGE FROM STUDY"),
              kStudy + "|7|20240102|ACC1|WHO^DR|12345|054Y");
    // The image series refers to its scout by the scout's series UID, despite the column's name.
    // The angle brackets make the scout's own value visible, which is a single space and not an
    // empty string.
    EXPECT_EQ(Sql("SELECT SERIES_INSTANCE_UID, SERIES_NUMBER, SERIES_DESCRIPTION, MODALITY, IMAGE_COUNT, "
                  "'<' || LOCALIZER_INSTANCE_UID || '>', STUDY_INSTANCE_UID FROM SERIES ORDER BY SERIES_INSTANCE_UID"),
              kSeries + "|1|AXIAL|CT|3|<" + kScoutSeries + ">|" + kStudy + "\n" + kScoutSeries + "|2|SCOUT|CT|1|< >|" +
                  kStudy);
    // SQLite prints one row for each broken reference, so empty output means that every series has
    // its study and every study its patient.
    EXPECT_EQ(Sql("PRAGMA foreign_key_check"), "");

    const QString series = "DOE JOHN (12345)/" + kStudy + "/" + kSeries;
    const QString scout = "DOE JOHN (12345)/" + kStudy + "/" + kScoutSeries;
    // The full listing also proves that nothing extra was left behind. The scout gets a folder and
    // a DICOMDIR of its own, beside the image series under the same study.
    EXPECT_EQ(StoreFiles(), Sorted(QStringList{series + "/" + Stored(1), series + "/" + Stored(2), series + "/" + Stored(3),
                                         series + "/DICOMDIR", scout + "/" + vlstore::InstanceFileName(kScoutSop),
                                         scout + "/DICOMDIR"}));
    // File names no longer show the UID, so tag 0008,0018, the SOP Instance UID, is read back to
    // prove that each name holds the right instance.
    for (int i = 1; i <= 3; ++i) {
        const vltest::ToolResult d = vltest::RunTool("dcmdump", {"-q", "+P", "0008,0018", QString(m_store + "/" + series + "/" + Stored(i))});
        EXPECT_EQ(d.exitCode, 0) << d.err.constData();
        EXPECT_TRUE(d.out.contains(Sop(i).toLatin1())) << d.out.constData();
    }
    const vltest::ToolResult scoutDump = vltest::RunTool("dcmdump", {"-q", "+P", "0020,000e", QString(m_store + "/" + scout + "/" + vlstore::InstanceFileName(kScoutSop))});
    EXPECT_EQ(scoutDump.exitCode, 0) << scoutDump.err.constData();
    EXPECT_TRUE(scoutDump.out.contains(kScoutSeries.toLatin1()));
    const vltest::ToolResult dir = vltest::RunTool("dcdirdmp", {QString(m_store + "/" + series + "/DICOMDIR")});
    EXPECT_EQ(dir.exitCode, 0) << dir.err.constData();
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE((dir.out + dir.err).contains(Stored(i).toLatin1())) << dir.err.constData();
    // Other readers list both DICOMDIRs whole: file IDs that are valid, of files that are there.
    for (const auto& [folder, records] : {std::pair{series, 3}, std::pair{scout, 1}}) {
        const vltest::DicomDirCheck check = vltest::CheckDicomDir(m_store + "/" + folder + "/DICOMDIR");
        EXPECT_TRUE(check.problems.isEmpty()) << qPrintable(folder + ": " + check.problems.join('\n'));
        EXPECT_EQ(check.records, records) << qPrintable(folder);
    }
    // The document stayed open while the copy pumped events.
    ASSERT_FALSE(m_host.closable.isEmpty());
    // The assertion before this one matters: an empty list contains no true either, so this check
    // would pass even if Pump had never run.
    EXPECT_FALSE(m_host.closable.contains(true));
    EXPECT_TRUE(doc->CanCloseFrame());
}

TEST_F(SendToLocalStore, SecondStoreAsksPerFileAndAnswersToAllHold)
{
    CVarloDICOMDoc* doc = Open(DoeJohn(false));
    doc->SendToLocalStore();
    ASSERT_TRUE(m_host.questions.isEmpty());
    const QString file1 = QString(m_store + "/DOE JOHN (12345)/" + kStudy + "/" + kSeries + "/" + Stored(1));
    const QDateTime first = QFileInfo(file1).lastModified();
    using A = MCLocalStoreHost::Overwrite;
    // None of these answers covers the remaining files, so three files give three questions. The
    // questions name the SOP Instance UID, not the stored file name.
    m_host.answers = {A::No, A::Yes, A::No};
    doc->SendToLocalStore();
    EXPECT_EQ(m_host.questions, (QStringList{"Overwrite existing file\n" + Sop(1) + "?\n",
                                             "Overwrite existing file\n" + Sop(2) + "?\n",
                                             "Overwrite existing file\n" + Sop(3) + "?\n"}));
    // The first answer was No, so an unchanged modification time shows that the file was not
    // rewritten.
    EXPECT_EQ(QFileInfo(file1).lastModified(), first);
    m_host.questions.clear();
    m_host.answers = {A::NoToAll};
    doc->SendToLocalStore();
    // One question for three files shows that the answer held. Had it been forgotten, the host
    // would have been asked three times, replying No once its queue ran out.
    EXPECT_EQ(m_host.questions.size(), 1);
    m_host.questions.clear();
    m_host.answers = {A::YesToAll};
    doc->SendToLocalStore();
    EXPECT_EQ(m_host.questions.size(), 1);
    // After four sends of the same series each table still has a single row, so storing again
    // reuses the rows.
    EXPECT_EQ(Sql("SELECT count(*) FROM PATIENT; SELECT count(*) FROM STUDY; SELECT count(*) FROM SERIES"), "1\n1\n1");
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(" | ").toStdString();
}

// A series an older store filed under the UIDs themselves (file IDs no strict reader takes):
// storing it again gives its files their valid names and writes a DICOMDIR others read.
TEST_F(SendToLocalStore, FilesNamedByTheirUidsTakeValidNamesWhenStoredAgain)
{
    VL_REQUIRE_DICOMDIR_CHECK();
    CVarloDICOMDoc* doc = Open(DoeJohn(false));
    doc->SendToLocalStore();
    const QString series = "DOE JOHN (12345)/" + kStudy + "/" + kSeries;
    const QString folder = m_store + "/" + series + "/";
    // Recreates the older layout. Sop(1) has 33 characters including dots, whereas one component
    // of a DICOM file ID may have at most eight and no dots.
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(QFile::rename(folder + Stored(i), folder + Sop(i)));
    ASSERT_EQ(CreateDicomDirInFolder(folder, false, false, false), 1);
    // Shows that the checker does object to the old names; without this, the empty problem list at
    // the end would prove little.
    EXPECT_FALSE(vltest::CheckDicomDir(folder + "DICOMDIR").problems.isEmpty());

    // Refusing every overwrite separates renaming from copying: the files must take their new
    // names although none may be replaced. The single question also shows that files under the old
    // names count as already stored.
    m_host.answers = {MCLocalStoreHost::Overwrite::NoToAll};
    doc->SendToLocalStore();
    EXPECT_EQ(m_host.questions.size(), 1);
    // The exact list shows that the UID names are gone, so the files were renamed and not stored
    // twice.
    EXPECT_EQ(StoreFiles(),
              Sorted({series + "/" + Stored(1), series + "/" + Stored(2), series + "/" + Stored(3), series + "/DICOMDIR"}));
    const vltest::DicomDirCheck check = vltest::CheckDicomDir(folder + "DICOMDIR");
    EXPECT_TRUE(check.problems.isEmpty()) << qPrintable(check.problems.join('\n'));
    EXPECT_EQ(check.records, 3);
}

TEST_F(SendToLocalStore, EachOfTheThreeConflictsWritesNothing)
{
    // Each case seeds rows that clash at one level: patient, study or series. In the first the
    // names differ only in case, Doe John against DOE JOHN, and that already counts as a different
    // patient.
    struct Case {
        const char* row;
        const char* message;
        // The series clash leaves 1 here: the study is new and gets its row before the series is
        // found under study 1.9. The other two clashes stop the send before a study row is added.
        const char* ownStudies;   // STUDY rows of patient 12345 afterwards
    } cases[] = {
        {"INSERT INTO PATIENT VALUES ('12345', 'Doe John', '', '');", "There is a different Patient name with this ID    ", "0"},
        {"INSERT INTO PATIENT VALUES ('999', 'OTHER', '', ''); INSERT INTO STUDY (STUDY_INSTANCE_UID, PATIENT_ID) "
         "VALUES ('1.2.826.0.1.3680043.8.498.100', '999');",
         "The Study Instance UID already exists in other Patient    ", "0"},
        {"INSERT INTO PATIENT VALUES ('999', 'OTHER', '', ''); INSERT INTO STUDY (STUDY_INSTANCE_UID, PATIENT_ID) "
         "VALUES ('1.9', '999'); INSERT INTO SERIES (SERIES_INSTANCE_UID, STUDY_INSTANCE_UID) VALUES "
         "('1.2.826.0.1.3680043.8.498.100.1', '1.9');",
         "The Series Instance UID already exists in other study    ", "1"},
    };
    CVarloDICOMDoc* doc = Open(DoeJohn());
    for (const Case& c : cases) {
        // Rows are deleted from child to parent, so that none is left pointing at a deleted one.
        // The same document is then sent again against the next seed.
        Sql("DELETE FROM SERIES; DELETE FROM STUDY; DELETE FROM PATIENT;");
        Sql(c.row);
        m_host.errors.clear();
        doc->SendToLocalStore();
        // Comparing the whole list shows that the clash is reported once, even though the document
        // also carries a scout series.
        EXPECT_EQ(m_host.errors, QStringList{QString("DOE JOHN\n") + c.message});
        EXPECT_EQ(Sql("SELECT count(*) FROM SERIES WHERE STUDY_INSTANCE_UID = '" + kStudy + "'"), "0") << c.message;
        EXPECT_EQ(Sql("SELECT count(*) FROM STUDY WHERE PATIENT_ID = '12345'"), c.ownStudies) << c.message;
        EXPECT_EQ(StoreFiles(), QStringList{}) << c.message;
    }
}

TEST_F(SendToLocalStore, HostileValuesAreRefusedOrKeptInsideTheStore)
{
    // Fills in the file name, and an instance UID unless the case brings its own, so that each
    // call below shows just the values under test.
    const auto one = [](QJsonObject f) {
        f["file"] = "a.dcm";
        if (!f.contains("sop")) f["sop"] = Sop(1);
        return QJsonArray{f};
    };
    // Patient IDs become one folder below the store.
    Open(one({{"id", "../x"}}))->SendToLocalStore();
    // Needs a study and series of its own: under the default UIDs this second patient would run
    // into the study conflict instead.
    Open(one({{"id", "x)/../../y"}, {"study", "1.3"}, {"series", "1.3.1"}}))->SendToLocalStore();
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(" | ").toStdString();
    // The database keeps the IDs exactly as they came; only the folder names are altered. There
    // slashes become spaces, so x)/../../y turns into "x) .. .. y", and ../x is reduced to x.
    EXPECT_EQ(Sql("SELECT PATIENT_ID FROM PATIENT ORDER BY PATIENT_ID"), "../x\nx)/../../y");
    EXPECT_EQ(StoreFiles(), Sorted(QStringList{"DOE JOHN (x) .. .. y)/1.3/1.3.1/" + Stored(1),
                                         "DOE JOHN (x) .. .. y)/1.3/1.3.1/DICOMDIR",
                                         "DOE JOHN (x)/" + kStudy + "/" + kSeries + "/" + Stored(1),
                                         "DOE JOHN (x)/" + kStudy + "/" + kSeries + "/DICOMDIR"}));

    // A study UID ".." is refused before anything is written.
    Sql("DELETE FROM SERIES; DELETE FROM STUDY; DELETE FROM PATIENT;");
    // Deleting rows leaves the earlier files on disk, so the test compares listings from before
    // and after and does not expect an empty store.
    const QStringList before = Written();
    Open(one({{"study", ".."}, {"series", "1.5"}}))->SendToLocalStore();
    EXPECT_EQ(m_host.errors, QStringList{"DOE JOHN\nThe Study Instance UID is not a valid UID    "});
    EXPECT_EQ(Sql("SELECT count(*) FROM PATIENT"), "0");
    EXPECT_EQ(Written(), before);

    // A SOP Instance UID "../../f" is one without: asked about, not written.
    m_host.errors.clear();
    Open(one({{"sop", "../../f"}, {"id", "S1"}, {"study", "1.6"}, {"series", "1.6.1"}}))->SendToLocalStore();
    EXPECT_EQ(m_host.okCancel, QStringList{"The file a.dcm does not have SOP Instance UID"});
    // Seen from the series folder, ../../f would be f directly under "DOE JOHN (S1)", which this
    // filter covers. The two checks below look in the scratch folder and at the top of the store.
    EXPECT_EQ(StoreFiles().filter("(S1)"), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(m_dir.file("f")));
    EXPECT_FALSE(QFileInfo::exists(QString(m_store + "/f")));
}

TEST_F(SendToLocalStore, QuotesAndLikeCharactersAreStoredExactly)
{
    QJsonArray files{QJsonObject{{"file", "a.dcm"}, {"sop", Sop(1)}, {"name", "O'Brien"}, {"id", "50%_off"}}};
    Open(files)->SendToLocalStore();
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(" | ").toStdString();
    // The doubled quote is SQL's way to write one quote in a literal, so the row matches only if
    // O'Brien was stored with a single one.
    EXPECT_EQ(Sql("SELECT PATIENT_ID, PATIENT_NAME FROM PATIENT WHERE PATIENT_ID = '50%_off' AND PATIENT_NAME = 'O''Brien'"),
              "50%_off|O'Brien");
    EXPECT_EQ(Sql("SELECT PATIENT_ID FROM STUDY"), "50%_off");
    EXPECT_TRUE(QFileInfo::exists(QString(m_store + "/O'Brien (50%_off)/" + kStudy + "/" + kSeries + "/" + Stored(1))));
    // A second patient whose ID the first one's would match as a pattern stays apart.
    files = {QJsonObject{{"file", "a.dcm"}, {"sop", "1.7.1"}, {"name", "O'Brien"}, {"id", "50x_off"},
                         {"study", "1.7"}, {"series", "1.7.2"}}};
    Open(files)->SendToLocalStore();
    // As a LIKE pattern 50%_off matches 50x_off: "%" can take the x and "_" the underscore. The
    // names are equal too, so a pattern lookup would have merged the two patients without an
    // error; two rows show that the IDs are compared exactly.
    EXPECT_EQ(Sql("SELECT count(*) FROM PATIENT"), "2");
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(" | ").toStdString();
}

}  // namespace
