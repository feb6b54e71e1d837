// The query dialog over a store filled with sqlite3 (and pydicom files where files matter),
// driven with QTest offscreen; what it leaves behind is read back with sqlite3 and dcmdump.
#include "localdb/ui/dlgquerylocalstore.h"

#include "app/launchercommands.h"
#include "support/openfixture.h"
#include "app/base/shellcommands.h"
#include "media/ui/createdicomdir.h"

#include "app/localstore.h"
#include "localdb/storepaths.h"
#include "support/qtapptest.h"
#include "support/dicomdircheck.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "ui/sortlistctrl.h"
#include "ui/uishell.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

VL_WIDGET_TEST_APPLICATION("test_localdbui");

namespace {

// Takes the place of the message boxes, which would block a test. Warnings, errors, information
// and questions all land in one list in the order they come, so a test can compare the whole
// conversation at once.
class RecordingShell : public MCUiShell {
public:
    void ShowWarning(QWidget*, const QString& text) override { messages << text; }
    void ShowError(QWidget*, const QString& text) override { messages << text; }
    void ShowInformation(QWidget*, const QString& text) override { messages << text; }
    bool AskYesNo(QWidget*, const QString& text) override
    {
        messages << text;
        return answerYes;
    }
    QStringList messages;
    // Yes by default, so a Delete goes ahead without further setup.
    bool answerYes = true;
};

// One series with the patient and study it belongs to. Entries that repeat a patient ID or a study
// UID share that row in the database. The last two fields have defaults, so most tables leave them
// out.
struct StoredSeries {
    const char* patientId;
    const char* patientName;
    const char* studyUid;
    const char* studyDate;
    const char* accession;
    const char* seriesUid;
    const char* seriesNumber = "1";
    const char* localizer = " ";
};

// Answers "Select folder" with folder.
std::function<void(QWidget*)> ChooseFolder(const QString& folder)
{
    // The folder is captured by value because the handler runs later, when the dialog is up.
    return [folder](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->windowTitle(), "Select folder");
        vltest::TypeIntoFileDialog(fd, folder);
        // Accepting is put off until the handler has returned to the event loop. The cast is
        // needed because accept() is protected in QFileDialog but public in QDialog; the call is
        // virtual and still reaches the file dialog's version.
        QTimer::singleShot(0, fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
    };
}

// Quotes a text as an SQL string by doubling its apostrophes: O'1 becomes 'O''1'.
QString Literal(const QString& text)
{
    QString t = text;
    return '\'' + t.replace('\'', QLatin1String("''")) + '\'';
}

// A fresh store folder and database for each test, with the dialog already shown over it. The
// dialog gets its store folder and its date from the fixture, so results do not depend on the
// machine or the day.
class QueryLocalStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_TOOL("sqlite3");
        m_store = m_root.path() + "/store/";
        // The folder has to exist before the DSN file and the database can be written into it.
        ASSERT_TRUE(QDir().mkpath(m_store));
        ASSERT_TRUE(WriteLocalStoreDsnFile(m_store));
        ASSERT_TRUE(CreateLocalStoreDatabase(m_store + vlstore::kDatabaseFileName));
        SetUiShell(&m_shell);
        m_dlg = std::make_unique<MCDlgQueryLocalStore>();
        // Both functions read the members at each call, so a test may change m_today after SetUp
        // and the next search uses it.
        m_dlg->m_fnStoreFolder = [this] { return m_store; };
        m_dlg->m_fnToday = [this] { return m_today; };
        m_dlg->show();
    }
    void TearDown() override
    {
        // The dialog goes first: it holds functions that use this fixture and reports through
        // m_shell, which is unregistered next.
        m_dlg.reset();
        SetUiShell(nullptr);
    }

    // Runs SQL in a separate sqlite3 process, so a test sees what the dialog has really committed.
    // The statements go in as input and not as an argument. trimmed() removes the closing newline,
    // so a single value compares directly with a literal.
    QString Sqlite(const QString& sql)
    {
        const vltest::ToolResult r =
            vltest::RunTool("sqlite3", {m_store + vlstore::kDatabaseFileName}, 20000, sql.toUtf8());
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }

    // Inserts parents before children, PATIENT, STUDY, SERIES, because foreign keys are enforced.
    // Patients and studies use OR IGNORE: two entries of D2 with study 2.2 give one patient, one
    // study and two series, and the first entry's values stay. SERIES has a plain INSERT, so a
    // repeated series UID is an error.
    void Store(const std::vector<StoredSeries>& entries)
    {
        QString sql = "PRAGMA foreign_keys = ON;\n";
        for (const StoredSeries& e : entries) {
            sql += QStringLiteral("INSERT OR IGNORE INTO PATIENT VALUES (%1, %2, '19700101', 'M');\n")
                       .arg(Literal(e.patientId), Literal(e.patientName));
            // All values go into one arg() call, which fills the places in a single pass. With
            // chained calls, a value holding something like %1 could be taken for a place to fill.
            sql += QStringLiteral("INSERT OR IGNORE INTO STUDY VALUES (%1, 'S1', %2, '101010', 'DESC', %3, 'REF', "
                                  "'CT', 'ST', 'DEP', %4, '040Y', '70');\n")
                       .arg(Literal(e.studyUid), Literal(e.studyDate), Literal(e.accession), Literal(e.patientId));
            sql += QStringLiteral("INSERT INTO SERIES VALUES (%1, %2, %3, '101010', 'SER', 'CT', 'HFS', '', 'ACME', "
                                  "'M1', 'HEAD', 'P', '1', '1.9', %4, %5);\n")
                       .arg(Literal(e.seriesUid), Literal(e.seriesNumber), Literal(e.studyDate),
                            Literal(e.localizer), Literal(e.studyUid));
        }
        Sqlite(sql);
    }

    // Uses the store's own path rules, so tests create files exactly where the dialog looks for
    // them. The result can be empty when the UIDs do not make a folder; callers check for that
    // where it can happen.
    QString SeriesFolder(const StoredSeries& e) const
    {
        return vlstore::SeriesFolderPath(m_store, e.patientName, e.patientId, e.studyUid, e.seriesUid);
    }

    // Controls carry their numeric ID as object name. EXPECT is used because ASSERT cannot stand
    // in a function that returns a value; the ID is printed with the failure.
    template <class W>
    W* Control(int id)
    {
        W* w = m_dlg->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // A real mouse click, so a disabled button does nothing, as for a user.
    void Click(int id) { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }
    // On the box itself: a click in the middle of a wide check box misses its label.
    void Tick(int id)
    {
        QCheckBox* box = Control<QCheckBox>(id);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        EXPECT_TRUE(box->isChecked());
    }
    void Type(int id, const QString& text)
    {
        QLineEdit* edit = Control<QLineEdit>(id);
        // Cleared first, so an empty text leaves an empty filter. The rest is typed key by key and
        // passes through whatever input limits the edit has.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Reads the result rows behind the list, not the texts shown. A set hides duplicates, so the
    // search test also compares the number of list items.
    QSet<QString> ListedSeries() const
    {
        QSet<QString> uids;
        for (const MCLocalStoreRow& r : m_dlg->m_rows) uids << r.m_SERIES_INSTANCE_UID;
        return uids;
    }
    // Selects the list rows that match, the first of them current (as a click leaves it).
    void SelectRows(const std::function<bool(int row)>& match)
    {
        MCSortListCtrl* list = m_dlg->m_list;
        list->clearSelection();
        bool first = true;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (match(i)) {
                // Made current before it is selected: the row buttons need a row that is both, and
                // setCurrentItem can change the selection.
                if (first) list->setCurrentItem(list->topLevelItem(i));
                list->topLevelItem(i)->setSelected(true);
                first = false;
            }
    }
    void SelectWhere(int column, const QString& text)
    {
        SelectRows([&](int i) { return m_dlg->m_list->GetItemText(i, column) == text; });
    }

    vltest::ScratchDir m_root;
    QString m_store;
    // The day the dialog takes for today unless a test sets another.
    QDate m_today{2023, 3, 3};
    RecordingShell m_shell;
    std::unique_ptr<MCDlgQueryLocalStore> m_dlg;
};

// Each row either matches a search case or nearly does. 312 contains 12 and XACC1 contains ACC1,
// but not at the start. 50Xaoff would match 50%_ if % and _ worked as wildcards. 21000229 is a
// text that is no real date, as 2100 is not a leap year. The dates around 2023-03-03 lie just
// inside and just outside the ranges searched.
const std::vector<StoredSeries> kSearchStore = {
    {"123", "DOE JOHN", "1.2.1", "20240229", "ACC100", "1.2.1.1"},
    {"12A", "ROE RICK", "1.2.2", "20240228", "ACC200", "1.2.2.1"},
    {"312", "POE PAUL", "1.2.3", "20230228", "XACC1", "1.2.3.1"},
    {"OB1", "O'Brien", "1.2.4", "20231231", "ACC101", "1.2.4.1"},
    {"50%_off", "PCT", "1.2.5", "21000228", "50%_A", "1.2.5.1"},
    {"50Xaoff", "PCX", "1.2.6", "20230225", "50XXA", "1.2.6.1"},
    {"123", "DOE JOHN", "1.2.7", "20230224", "B7", "1.2.7.1"},
    {"123", "DOE JOHN", "1.2.8", "20230303", "B8", "1.2.8.1"},
    {"123", "DOE JOHN", "1.2.9", "20230304", "B9", "1.2.9.1"},
    {"123", "DOE JOHN", "1.2.10", "21000229", "B10", "1.2.10.1"},
};

// One search: what is typed, which dates are ticked, which button is clicked on which day, and the
// series UIDs expected. The order of expected does not matter.
struct SearchCase {
    const char* name;
    const char* patientId;
    const char* patientName;
    const char* accession;
    // Unset leaves the date's check box unticked, which differs from any date that could be given.
    std::optional<QDate> from, to;
    int button;
    QDate today;
    QStringList expected;
};

class QueryLocalStoreSearch : public QueryLocalStoreTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(QueryLocalStoreSearch, ListsExactlyTheMatchingSeries)
{
    const SearchCase& c = GetParam();
    Store(kSearchStore);
    // Set before the click, since the quick buttons work out their range from it.
    m_today = c.today;
    Type(MCDlgQueryLocalStore::IDC_PATIENT_ID, QString::fromUtf8(c.patientId));
    Type(MCDlgQueryLocalStore::IDC_PATIENT_NAME, QString::fromUtf8(c.patientName));
    Type(MCDlgQueryLocalStore::IDC_ACCESSION_NUMBER, QString::fromUtf8(c.accession));
    if (c.from) {
        Tick(MCDlgQueryLocalStore::IDC_STUDY_DATE_FROM_CHECK);
        Control<QDateEdit>(MCDlgQueryLocalStore::IDC_STUDY_DATE_FROM)->setDate(*c.from);
    }
    if (c.to) {
        Tick(MCDlgQueryLocalStore::IDC_STUDY_DATE_TO_CHECK);
        Control<QDateEdit>(MCDlgQueryLocalStore::IDC_STUDY_DATE_TO)->setDate(*c.to);
    }
    Click(c.button);
    const QStringList expected = c.expected;
    // Both sides are sorted and joined into one string, so a failure prints the two lists in full.
    // Order is checked in a test of its own.
    QStringList listed = ListedSeries().values();
    listed.sort();
    QStringList wanted = expected;
    wanted.sort();
    EXPECT_EQ(listed.join(' ').toStdString(), wanted.join(' ').toStdString());
    // Catches a series listed twice, which the set above would swallow.
    EXPECT_EQ(m_dlg->m_list->GetItemCount(), expected.size());
    EXPECT_TRUE(m_shell.messages.isEmpty()) << m_shell.messages.join('|').toStdString();
}

constexpr int kSearch = MCDlgQueryLocalStore::IDC_SEARCH;
constexpr int kToday = MCDlgQueryLocalStore::IDC_TODAY;
// Checked at the awkward days: 2024-03-01 gives 20240229, 2023-03-01 gives 20230228, 2024-01-01
// gives 20231231, and 2100-03-01 gives 21000228, because a century year is a leap year only when
// 400 divides it.
constexpr int kYesterday = MCDlgQueryLocalStore::IDC_YESTERDAY;
constexpr int kLastWeek = MCDlgQueryLocalStore::IDC_LAST_SEVEN_DAYS;

// Text filters match from the start of the field, and all filters given must hold. Patient ID 12
// finds the five series of 123 and the one of 12A. A From date alone ends today: from 2023-03-01
// on 2023-03-03 finds 20230303 but not 20230304. A To date alone has no lower end, and both ends
// are included. The quick buttons keep the text filters: accession B in the last seven days leaves
// B8 out of B7, B8, B9 and B10.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryLocalStoreSearch,
    testing::Values(
        SearchCase{"IdPrefix12", "12", "", "", {}, {}, kSearch, {2023, 3, 3},
                   {"1.2.1.1", "1.2.2.1", "1.2.7.1", "1.2.8.1", "1.2.9.1", "1.2.10.1"}},
        SearchCase{"AccessionPrefix", "", "", "ACC10", {}, {}, kSearch, {2023, 3, 3}, {"1.2.4.1", "1.2.1.1"}},
        SearchCase{"PercentAndUnderscoreAreLiteral", "50%_", "", "", {}, {}, kSearch, {2023, 3, 3}, {"1.2.5.1"}},
        SearchCase{"AccessionWithPercent", "", "", "50%", {}, {}, kSearch, {2023, 3, 3}, {"1.2.5.1"}},
        SearchCase{"Apostrophe", "", "O'Brien", "", {}, {}, kSearch, {2023, 3, 3}, {"1.2.4.1"}},
        SearchCase{"YesterdayInLeapYear", "", "", "", {}, {}, kYesterday, {2024, 3, 1}, {"1.2.1.1"}},
        SearchCase{"YesterdayInCommonYear", "", "", "", {}, {}, kYesterday, {2023, 3, 1}, {"1.2.3.1"}},
        SearchCase{"YesterdayOnNewYear", "", "", "", {}, {}, kYesterday, {2024, 1, 1}, {"1.2.4.1"}},
        SearchCase{"YesterdayIn2100IsNoLeapYear", "", "", "", {}, {}, kYesterday, {2100, 3, 1}, {"1.2.5.1"}},
        SearchCase{"LastSevenDaysOverMonthEnd", "", "", "", {}, {}, kLastWeek, {2023, 3, 3},
                   {"1.2.6.1", "1.2.3.1", "1.2.8.1"}},
        SearchCase{"FromAloneEndsToday", "", "", "", QDate(2023, 3, 1), {}, kSearch, {2023, 3, 3}, {"1.2.8.1"}},
        SearchCase{"ToAlone", "", "", "", {}, QDate(2023, 2, 27), kSearch, {2023, 3, 3}, {"1.2.7.1", "1.2.6.1"}},
        SearchCase{"FromAndTo", "", "", "", QDate(2023, 2, 25), QDate(2023, 2, 28), kSearch, {2023, 3, 3},
                   {"1.2.6.1", "1.2.3.1"}},
        SearchCase{"TodayWithName", "", "DOE", "", {}, {}, kToday, {2023, 3, 3}, {"1.2.8.1"}},
        SearchCase{"QuickDateKeepsAccession", "", "", "B", {}, {}, kLastWeek, {2023, 3, 3}, {"1.2.8.1"}}),
    vltest::CaseName());

TEST_F(QueryLocalStoreTest, EmptyFiltersListEverySeriesGroupedByPatientAndNumbered)
{
    Store(kSearchStore);
    Click(MCDlgQueryLocalStore::IDC_SEARCH);
    ASSERT_EQ(m_dlg->m_rows.size(), kSearchStore.size());
    QStringList seen;
    for (const MCLocalStoreRow& r : m_dlg->m_rows) {
        // A new group starts where the ID differs from the row before. The order 123, 12A, 123
        // would fail at the third row, since 123 has had its group by then.
        if (seen.isEmpty() || seen.back() != r.m_PATIENT_ID) {
            EXPECT_FALSE(seen.contains(r.m_PATIENT_ID)) << "patient listed in two groups";
            seen << r.m_PATIENT_ID;
        }
    }
    MCSortListCtrl* list = m_dlg->m_list;
    for (int i = 0; i < list->GetItemCount(); ++i) EXPECT_EQ(list->GetItemText(i, 0), QString::number(i + 1));
    // The list shows the stored texts as they are, "#" first.
    const MCLocalStoreRow& r0 = m_dlg->m_rows[0];
    // No column has been clicked yet, so list row 0 still shows result row 0.
    EXPECT_EQ(list->GetItemText(0, 1), r0.m_PATIENT_NAME);
    EXPECT_EQ(list->GetItemText(0, 2), r0.m_PATIENT_ID);
    EXPECT_EQ(list->GetItemText(0, 7), r0.m_STUDY_DATE);
    EXPECT_EQ(list->GetItemText(0, 12), QStringLiteral("1"));

    // The row buttons follow a focused, selected row.
    EXPECT_FALSE(m_dlg->m_btnDelete->isEnabled());
    // OB1 has a single series, so exactly one row is selected.
    SelectWhere(2, "OB1");
    EXPECT_TRUE(m_dlg->m_btnDelete->isEnabled());
    EXPECT_TRUE(m_dlg->m_btnCopyToFolder->isEnabled());

    // Clear Fields leaves the result alone.
    Type(MCDlgQueryLocalStore::IDC_PATIENT_ID, "123");
    Click(MCDlgQueryLocalStore::IDC_CLEAR_FIELDS);
    EXPECT_TRUE(Control<QLineEdit>(MCDlgQueryLocalStore::IDC_PATIENT_ID)->text().isEmpty());
    // Every row is still listed, although 123 was typed and cleared: the list changes with a
    // search, not with the fields.
    EXPECT_EQ(list->GetItemCount(), int(kSearchStore.size()));

    const QImage shot = m_dlg->grab().toImage();
    // With VL_SCREENSHOT_DIR set the picture is kept there for a look; otherwise it goes away with
    // the scratch folder.
    const QString png = qEnvironmentVariable("VL_SCREENSHOT_DIR", m_root.path()) + "/querylocalstore.png";
    EXPECT_TRUE(shot.save(png));
    // A list with rows draws many distinct colours (text anti-aliasing), a blank one a handful.
    QSet<QRgb> colours;
    // Every second pixel in both directions is enough to count colours, at a quarter of the work.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    // The selected row shows the highlight and its text in it.
    QTreeWidgetItem* selected = list->selectedItems().value(0);
    ASSERT_NE(selected, nullptr);
    // The row's rectangle is in viewport coordinates and the picture shows the dialog, so it has
    // to be moved. The cut with the picture's rectangle keeps pixel() within range when a row is
    // wider than the window.
    const QRect row = list->visualItemRect(selected)
                          .translated(list->viewport()->mapTo(m_dlg.get(), QPoint()))
                          .intersected(shot.rect());
    const QRgb highlight = list->palette().color(QPalette::Highlight).rgb();
    const QRgb highlightText = list->palette().color(QPalette::HighlightedText).rgb();
    int highlightPixels = 0, textPixels = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x < row.right(); ++x) {
            highlightPixels += shot.pixel(x, y) == highlight;
            textPixels += shot.pixel(x, y) == highlightText;
        }
    // More than half of the row has to be the plain highlight colour: for a row of 400 by 20
    // pixels, over 4000. The text check uses the exact colour too, so it counts the solid parts of
    // the letters and not their blended edges.
    EXPECT_GT(highlightPixels, row.width() * row.height() / 2);
    EXPECT_GT(textPixels, 10);
}

TEST_F(QueryLocalStoreTest, AMissingDatabaseIsReportedAndListsNothing)
{
    // Removed after the dialog is up, so it is the search itself that has to notice.
    QFile::remove(m_store + vlstore::kDatabaseFileName);
    Click(MCDlgQueryLocalStore::IDC_SEARCH);
    EXPECT_EQ(m_shell.messages, QStringList{"I cannot open the database    "});
    EXPECT_EQ(m_dlg->m_list->GetItemCount(), 0);
}

// Deleting a series also removes its study and then its patient, in the database and on disk, but
// just as far as nothing else belongs to them. D1 goes completely, D2 keeps its second series, and
// the last two rows carry awkward IDs.
TEST_F(QueryLocalStoreTest, DeleteRemovesUpwardOnlyWhatIsLeftEmpty)
{
    const std::vector<StoredSeries> entries = {
        {"D1", "SOLO", "2.1", "20230101", "A", "2.1.1", "1"},
        {"D2", "PAIR", "2.2", "20230101", "A", "2.2.1", "1"},
        {"D2", "PAIR", "2.2", "20230101", "A", "2.2.2", "2"},
        {"H1", "HOST", "..", "20230101", "A", "../../x", "1"},
        {"O'1", "O'Brien", "2.3", "20230101", "A", "2.3.1", "1"},
    };
    Store(entries);
    for (const StoredSeries& e : entries) {
        const QString folder = SeriesFolder(e);
        // A row whose UIDs do not make a folder gets no files.
        if (folder.isEmpty()) continue;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(vltest::WriteFileBytes(folder + "/f.dcm", "x"));
    }
    // What a hostile row could reach if its UIDs named folders.
    ASSERT_TRUE(vltest::WriteFileBytes(m_root.file("x"), "keep"));
    ASSERT_TRUE(QDir().mkpath(m_store + "HOST (H1)/.."));
    Click(MCDlgQueryLocalStore::IDC_SEARCH);
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), 5);
    // Sorted by name, the selection still names its own result row.
    m_dlg->m_list->OnColumnClick(1);
    // After the sort a list row no longer has the position of its result row, so a Delete that
    // went by position would take the wrong series.
    SelectWhere(2, "D1");
    Click(MCDlgQueryLocalStore::IDC_DELETE);
    EXPECT_EQ(m_shell.messages, QStringList{"Are you sure?    "});
    // The three counts are joined into one text, so a single comparison covers patient, study and
    // series.
    EXPECT_EQ(Sqlite("SELECT (SELECT count(*) FROM PATIENT WHERE PATIENT_ID='D1') || ',' || "
                     "(SELECT count(*) FROM STUDY WHERE STUDY_INSTANCE_UID='2.1') || ',' || "
                     "(SELECT count(*) FROM SERIES WHERE SERIES_INSTANCE_UID='2.1.1');"),
              "0,0,0");
    EXPECT_FALSE(QFileInfo::exists(vlstore::PatientFolderPath(m_store, "SOLO", "D1")));
    EXPECT_EQ(m_dlg->m_list->GetItemCount(), 4);
    // Four rows are left and the last one shows 4, so the numbers are given anew after a delete.
    EXPECT_EQ(m_dlg->m_list->GetItemText(3, 0), "4");

    SelectRows([&](int i) {   // series number 1 of the two of D2
        return m_dlg->m_list->GetItemText(i, 2) == "D2" && m_dlg->m_list->GetItemText(i, 10) == "1";
    });
    Click(MCDlgQueryLocalStore::IDC_DELETE);
    EXPECT_EQ(Sqlite("SELECT group_concat(SERIES_INSTANCE_UID) FROM SERIES WHERE STUDY_INSTANCE_UID='2.2';"),
              "2.2.2");
    // Series 2.2.2 still needs its study and its patient, so both stay.
    EXPECT_EQ(Sqlite("SELECT count(*) FROM STUDY WHERE STUDY_INSTANCE_UID='2.2';"), "1");
    EXPECT_EQ(Sqlite("SELECT count(*) FROM PATIENT WHERE PATIENT_ID='D2';"), "1");
    EXPECT_FALSE(QFileInfo::exists(SeriesFolder(entries[1])));
    EXPECT_TRUE(QFileInfo::exists(SeriesFolder(entries[2]) + "/f.dcm"));

    // The hostile row goes from the database; no folder outside the store is touched.
    SelectWhere(2, "H1");
    Click(MCDlgQueryLocalStore::IDC_DELETE);
    EXPECT_EQ(Sqlite("SELECT count(*) FROM PATIENT WHERE PATIENT_ID='H1';"), "0");
    EXPECT_TRUE(QFileInfo::exists(m_root.file("x")));
    // The database lies directly in the store folder and would be lost if the delete climbed that
    // far.
    EXPECT_TRUE(QFileInfo::exists(m_store + vlstore::kDatabaseFileName));

    // An apostrophe is a value like any other.
    SelectWhere(2, "O'1");
    Click(MCDlgQueryLocalStore::IDC_DELETE);
    EXPECT_EQ(Sqlite("SELECT count(*) FROM PATIENT WHERE PATIENT_ID='O''1';"), "0");
    EXPECT_FALSE(QFileInfo::exists(vlstore::PatientFolderPath(m_store, "O'Brien", "O'1")));
    // D2 is the one patient still stored; the others went with their last series.
    EXPECT_EQ(Sqlite("SELECT group_concat(PATIENT_ID) FROM PATIENT;"), "D2");
    // foreign_key_check prints one line for each row whose parent is gone, so no output means no
    // orphans.
    EXPECT_EQ(Sqlite("PRAGMA foreign_keys = ON; PRAGMA foreign_key_check;"), "");
}

TEST_F(QueryLocalStoreTest, APatientFolderSharedByAnotherIdStaysWithItsFiles)
{
    // "a/b" and "a b" are different keys but the same folder name.
    const std::vector<StoredSeries> entries = {
        {"a/b", "SAME", "3.1", "20230101", "A", "3.1.1"},
        {"a b", "SAME", "3.2", "20230101", "A", "3.2.1"},
    };
    Store(entries);
    // The test means something only while both IDs share a folder name, so that is checked first.
    ASSERT_EQ(vlstore::PatientFolderName("SAME", "a/b"), vlstore::PatientFolderName("SAME", "a b"));
    for (const StoredSeries& e : entries) {
        ASSERT_TRUE(QDir().mkpath(SeriesFolder(e)));
        ASSERT_TRUE(vltest::WriteFileBytes(SeriesFolder(e) + "/f.dcm", "x"));
    }
    Click(MCDlgQueryLocalStore::IDC_SEARCH);
    SelectWhere(2, "a/b");
    Click(MCDlgQueryLocalStore::IDC_DELETE);
    EXPECT_EQ(Sqlite("SELECT group_concat(PATIENT_ID) FROM PATIENT;"), "a b");
    // The series folder of the deleted patient goes, but the patient folder above it still holds
    // files of the other ID and has to stay.
    EXPECT_FALSE(QFileInfo::exists(SeriesFolder(entries[0])));
    EXPECT_TRUE(QFileInfo::exists(SeriesFolder(entries[1]) + "/f.dcm"));
}

// argv: folder, then "series-folder patient-id study-uid series-uid instance" per image.
const char* kWriter = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
for n, entry in enumerate(sys.argv[1:]):
    folder, pid, study, series, instance = entry.split('|')
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = series + '.' + instance
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.PatientName = 'DOE^JOHN'; ds.PatientID = pid; ds.PatientBirthDate = '19700101'; ds.PatientSex = 'M'
    ds.StudyInstanceUID = study; ds.StudyDate = '20230101'; ds.StudyTime = '101010'
    ds.AccessionNumber = 'A1'; ds.StudyID = '1'; ds.StudyDescription = 'HEAD'
    ds.SeriesInstanceUID = series; ds.SeriesNumber = int(series.split('.')[-1]); ds.Modality = 'CT'
    ds.InstanceNumber = int(instance); ds.FrameOfReferenceUID = '1.9.9'
    ds.ImagePositionPatient = [0, 0, int(instance)]; ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.PixelSpacing = [1, 1]
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 8
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = (np.arange(64, dtype=np.uint16) * (n + 1)).tobytes()
    os.makedirs(folder, exist_ok=True)
    ds.save_as(os.path.join(folder, ds.SOPInstanceUID), write_like_original=False)
)PY";

TEST_F(QueryLocalStoreTest, CopyToFolderNumbersTheSeriesAndWritesADicomDir)
{
    VL_REQUIRE_DICOMDIR_CHECK();
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmdump");
    const std::vector<StoredSeries> entries = {
        {"12345", "DOE JOHN", "4.1", "20230101", "A1", "4.1.1", "1"},
        {"12345", "DOE JOHN", "4.1", "20230101", "A1", "4.1.2", "2"},
    };
    Store(entries);
    QStringList images;
    for (const StoredSeries& e : entries)
        for (int i = 1; i <= 2; ++i)
            images << QStringLiteral("%1|%2|%3|%4|%5").arg(SeriesFolder(e), e.patientId, e.studyUid, e.seriesUid).arg(i);
    const vltest::ToolResult made = vltest::RunPython(kWriter, images);
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();

    Click(MCDlgQueryLocalStore::IDC_SEARCH);
    ASSERT_EQ(m_dlg->m_list->GetItemCount(), 2);
    // The first click on the series number column sorts it upward, the second turns it round.
    m_dlg->m_list->OnColumnClick(10);
    m_dlg->m_list->OnColumnClick(10);   // descending: the list shows series 2 first
    m_dlg->m_list->setCurrentItem(m_dlg->m_list->topLevelItem(0));
    // Selects both rows. One was made current just before, which Copy to Folder needs as well.
    m_dlg->m_list->selectAll();
    const QString target = m_root.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(target));
    // Has to be ready before the click, as the folder dialog blocks it until answered.
    vltest::ModalDriver driver({ChooseFolder(target)});
    Click(MCDlgQueryLocalStore::IDC_COPY_TO_FOLDER);
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(m_shell.messages.isEmpty()) << m_shell.messages.join('|').toStdString();
    // List order decides the numbers: series 2 went first.
    // The UID names of the stored files become names a file ID holds, in name order.
    EXPECT_TRUE(QFileInfo::exists(target + "/SER0001/IMG00001"));
    EXPECT_TRUE(QFileInfo::exists(target + "/SER0002/IMG00002"));
    const vltest::ToolResult dir = vltest::RunTool("dcmdump", {"-q", "+P", "0004,1500", target + "/DICOMDIR"});
    ASSERT_EQ(dir.exitCode, 0) << dir.err.constData();
    const QString ids = QString::fromUtf8(dir.out);
    // The IDs have no DATA part: here the series folders lie directly beside the DICOMDIR.
    for (const char* id : {"SER0001\\IMG00001", "SER0001\\IMG00002", "SER0002\\IMG00001", "SER0002\\IMG00002"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id), Qt::CaseInsensitive)) << id << "\n" << ids.toStdString();
    // The counterpart of the order check: series 4.1.1 was listed second, so its images are in
    // SER0002.
    const vltest::ToolResult file = vltest::RunTool("dcmdump", {"-q", "+P", "0020,000e", target + "/SER0002/IMG00001"});
    EXPECT_EQ(file.exitCode, 0);
    EXPECT_TRUE(file.out.contains("4.1.1"));
    vltest::DicomDirCheck check = vltest::CheckDicomDir(target + "/DICOMDIR");
    // The input's own: the stored files' short UIDs ("4.1.1") have no registered root.
    check.problems.removeIf([](const QString& p) { return p.contains("Illegal root for UID"); });
    EXPECT_TRUE(check.problems.isEmpty()) << qPrintable(check.problems.join('\n'));
    // Two series of two images each.
    EXPECT_EQ(check.records, 4);
}

TEST_F(QueryLocalStoreTest, CopyToFolderStopsAtASeriesWithoutItsFolder)
{
    // The row is in the database, but no folder was made for it.
    Store({{"C1", "GONE", "6.1", "20230101", "A", "6.1.1"}});
    Click(MCDlgQueryLocalStore::IDC_SEARCH);
    SelectWhere(2, "C1");
    const QString target = m_root.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(target));
    vltest::ModalDriver driver({ChooseFolder(target)});
    Click(MCDlgQueryLocalStore::IDC_COPY_TO_FOLDER);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(m_shell.messages, QStringList{"I cannot find the source folder    "});
    // The copy stops before the DICOMDIR is written, so the target does not look like a finished
    // export.
    EXPECT_FALSE(QFileInfo::exists(target + "/DICOMDIR"));
}

// Open runs over the application's shown main frame with its document template.
class QueryLocalStoreOpen : public apptest::OpenFixture {
protected:
    // The base comes first, since it provides m_dir and the main frame. No dialog is made here;
    // the tests create theirs over the frame.
    void SetUp() override
    {
        OpenFixture::SetUp();
        m_store = m_dir.path() + "/store/";
        ASSERT_TRUE(QDir().mkpath(m_store));
        ASSERT_TRUE(WriteLocalStoreDsnFile(m_store));
        ASSERT_TRUE(CreateLocalStoreDatabase(m_store + vlstore::kDatabaseFileName));
    }
    QString m_store;
};

TEST_F(QueryLocalStoreOpen, OpensTheSeriesMarkedAsStoredWithItsLocalizer)
{
    VL_REQUIRE_TOOL("sqlite3");
    VL_REQUIRE_PYDICOM();
    const QString ct = vlstore::SeriesFolderPath(m_store, "DOE JOHN", "12345", "5.1", "5.1.1");
    const QString scout = vlstore::SeriesFolderPath(m_store, "DOE JOHN", "12345", "5.1", "5.1.2");
    // Two CT images in one series folder and one image in a second folder, which serves as the
    // localizer.
    const vltest::ToolResult made =
        vltest::RunPython(kWriter, {ct + "|12345|5.1|5.1.1|1", ct + "|12345|5.1|5.1.1|2", scout + "|12345|5.1|5.1.2|1"});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    // Both series folders get their DICOMDIR before the dialog opens anything from them.
    ASSERT_EQ(CreateDicomDirInFolder(ct, false, false, false), 1);
    ASSERT_EQ(CreateDicomDirInFolder(scout, false, false, false), 1);
    // Just the CT has a row in SERIES. The localizer can be found solely through the UID in
    // LOCALIZER_INSTANCE_UID, which leads to its folder.
    const vltest::ToolResult filled = vltest::RunTool(
        "sqlite3", {m_store + vlstore::kDatabaseFileName},
        20000,
        "INSERT INTO PATIENT VALUES ('12345', 'DOE JOHN', '', 'M');"
        "INSERT INTO STUDY (STUDY_INSTANCE_UID, PATIENT_ID) VALUES ('5.1', '12345');"
        "INSERT INTO SERIES (SERIES_INSTANCE_UID, MODALITY, IMAGE_COUNT, LOCALIZER_INSTANCE_UID, STUDY_INSTANCE_UID)"
        " VALUES ('5.1.1', 'CT', '2', '5.1.2', '5.1');");
    ASSERT_EQ(filled.exitCode, 0) << filled.err.constData();

    MCDlgQueryLocalStore dlg(m_frame.get());
    // Set before the search, so that it runs on the test's store.
    dlg.m_fnStoreFolder = [this] { return m_store; };
    dlg.show();
    dlg.OnSearch();
    ASSERT_EQ(dlg.m_list->GetItemCount(), 1);
    // Current and selected, as after a click; the Open button is enabled only then.
    dlg.m_list->setCurrentItem(dlg.m_list->topLevelItem(0));
    dlg.m_list->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(dlg.m_btnOpen->isEnabled());
    dlg.m_btnOpen->click();
    const QList<CVarloDICOMDoc*> docs = Documents();
    ASSERT_EQ(docs.size(), 1);
    EXPECT_TRUE(docs[0]->m_bFromLocalStore);
    // The two CT images; the localizer is not counted as a frame but attached as the scout.
    EXPECT_EQ(docs[0]->GetFrameCount(), 2);
    ASSERT_NE(docs[0]->m_ImageSet.m_pScout, nullptr);
    // Open leaves the dialog up, so a user can go on with further series.
    EXPECT_TRUE(dlg.isVisible());
}

// Closing the dialog hides it, and running the command again brings the same object back with what
// was typed.
TEST_F(QueryLocalStoreOpen, TheCommandKeepsOneDialogWithItsFilters)
{
    VLRegisterLauncherCommands(VLAppCommands());
    VLRegisterLocalStoreQueryDialog();
    ASSERT_TRUE(Enabled(vlshell::kCmdQueryLocalStore));
    ASSERT_TRUE(Run(vlshell::kCmdQueryLocalStore));
    auto* first = qobject_cast<MCDlgQueryLocalStore*>(VLFindQueryDialog(vlshell::kCmdQueryLocalStore));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "Query Local Store Database");
    first->m_edPatientId->setText("12");
    // Cancel is pressed through its button, the route a user takes.
    first->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
    EXPECT_FALSE(first->isVisible());
    ASSERT_TRUE(Run(vlshell::kCmdQueryLocalStore));
    // The same pointer, so no second dialog was made.
    EXPECT_EQ(VLFindQueryDialog(vlshell::kCmdQueryLocalStore), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->m_edPatientId->text(), "12");
}

}  // namespace
