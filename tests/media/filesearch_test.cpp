// The search matches (wildcards, date ranges) and the walk of the file searches over a tree that
// pydicom writes, with the entries that must not hold or fool a walk: a lower-case "dicomdir",
// a text file, a folder link back up the tree and a FIFO.
#include "media/filesearch.h"
#include "media/searchtree.h"
#include "support/pythonsuite.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct WildcardCase {
    const char* name;
    const char* pattern;
    const char* text;
    bool match;
};

class MatchWildcardTable : public testing::TestWithParam<WildcardCase> {};

TEST_P(MatchWildcardTable, Matches)
{
    const WildcardCase& c = GetParam();
    EXPECT_EQ(MatchWildcard(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchWildcardTable,
    testing::Values(
        // Values are compared in upper case: the criterion SMITH* meets Smith^John once upper-cased.
        WildcardCase{"star_after_prefix", "SMITH*", "SMITH^JOHN", true},
        WildcardCase{"star_needs_prefix", "SMITH*", "SMYTH^JOHN", false},
        WildcardCase{"star_between", "A*C", "ABC", true},
        WildcardCase{"star_empty_run", "A*C", "AC", true},
        WildcardCase{"shorter_without_star", "AB", "ABC", false},
        WildcardCase{"plain_equal_any_case", "abc", "ABC", true},
        WildcardCase{"question_one_character", "A?C", "ABC", true},
        WildcardCase{"question_not_zero", "A?C", "AC", false},
        WildcardCase{"question_then_end", "AB?", "ABCD", false},
        WildcardCase{"star_alone", "*", "ANYTHING", true},
        WildcardCase{"star_alone_on_empty", "*", "", true},
        WildcardCase{"question_alone", "?", "X", true},
        WildcardCase{"letters_on_empty", "A*", "", false},
        WildcardCase{"star_then_question", "*?C", "XC", true},
        WildcardCase{"first_occurrence_only", "*B^C", "AB^XB^C", false},
        WildcardCase{"trailing_stars", "AB**", "AB", true}),
    vltest::CaseName());

struct DateCase {
    const char* name;
    const char* from;
    const char* to;
    const char* date;
    bool match;
};

class MatchDateRangeTable : public testing::TestWithParam<DateCase> {};

TEST_P(MatchDateRangeTable, Matches)
{
    const DateCase& c = GetParam();
    EXPECT_EQ(MatchDateRange(QString::fromUtf8(c.from), QString::fromUtf8(c.to), QString::fromUtf8(c.date)), c.match);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchDateRangeTable,
                         testing::Values(DateCase{"first_day_inclusive", "20240101", "20241231", "20240101", true},
                                         DateCase{"last_day_inclusive", "20240101", "20241231", "20241231", true},
                                         DateCase{"day_before", "20240101", "20241231", "20231231", false},
                                         DateCase{"day_after", "20240101", "20241231", "20250101", false},
                                         DateCase{"dotted_date", "20240101", "20241231", "2024.06.15", true},
                                         DateCase{"dotted_bounds", "2024.01.01", "2024.12.31", "20240615", true},
                                         DateCase{"seven_digit_from", "2024010", "", "20240615", false},
                                         DateCase{"seven_digit_to", "", "2024123", "20240615", false},
                                         DateCase{"short_date", "", "", "2024061", false},
                                         DateCase{"no_bounds", "", "", "20240615", true},
                                         DateCase{"only_to", "", "20240101", "20240102", false},
                                         DateCase{"only_from", "20240101", "", "20240102", true},
                                         DateCase{"month_before_day", "20240201", "", "20240131", false},
                                         DateCase{"extra_digits_ignored", "20240101", "20240101", "20240101123000", true}),
                         vltest::CaseName());



class FileSearchWalk : public vltest::PythonFixtureSuite<FileSearchWalk> {
public:
    static const char* Script() { return kSearchTreeScript; }

protected:
    static QString Tree() { return s_dir->path() + QStringLiteral("/tree/"); }

    // The paths of the rows, relative to the tree, and the files examined.
    static QStringList Search(const MCSearchCriteria& criteria, bool subFolders = true, int* examined = nullptr,
                              QList<MCFileListRow>* rows = nullptr)
    {
        MCFileSearch search;
        search.m_criteria = criteria;
        QStringList names;
        search.onRow = [&](MCFileListRow& row) {
            names << row.strPath.mid(Tree().size());
            if (rows) rows->append(row);
        };
        search.Run(Tree(), subFolders);
        if (examined) *examined = search.m_nExamined;
        return names;
    }
    static MCSearchCriteria Fields()
    {
        MCSearchCriteria c;
        c.bFields = true;
        return c;
    }
};

TEST_F(FileSearchWalk, ListsImageFilesInNameOrderAndEnds)
{
    if (FixturesMissing()) return;
    int examined = 0;
    QList<MCFileListRow> rows;
    // The folder link back to the tree and the FIFO would hold a walk that followed or opened them.
    EXPECT_EQ(Search(Fields(), true, &examined, &rows),
              (QStringList{"a.dcm", "b.dcm", "c.dcm", "d.dcm", "sub/e.dcm"}));
    // The lower-case dicomdir and the text file are examined but give no row; the FIFO is no file.
    EXPECT_EQ(examined, 7);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1].strPatientName, "Doe^Jane");
    EXPECT_EQ(rows[1].strStudyID, "ABC");
    EXPECT_EQ(rows[1].strStudyDate, "20241231");
    EXPECT_EQ(rows[1].strModality, "MR");
    EXPECT_EQ(rows[1].strFrames, "3");
    EXPECT_EQ(rows[1].strPath, Tree() + "b.dcm");
    EXPECT_EQ(rows[2].strPatientName, "");

    EXPECT_EQ(Search(Fields(), false), (QStringList{"a.dcm", "b.dcm", "c.dcm", "d.dcm"}));
}

struct FieldCase {
    const char* name;
    const char* patientName;
    const char* patientID;
    const char* physician;
    const char* studyID;
    const char* from;
    const char* to;
    const char* rows;   // '|' between paths
};

class FileSearchFields : public FileSearchWalk, public testing::WithParamInterface<FieldCase> {};

TEST_P(FileSearchFields, TakesTheMatchingFiles)
{
    if (FixturesMissing()) return;
    const FieldCase& p = GetParam();
    MCSearchCriteria c = Fields();
    c.strPatientName = QString::fromUtf8(p.patientName);
    c.strPatientID = QString::fromUtf8(p.patientID);
    c.strPhysicianName = QString::fromUtf8(p.physician);
    c.strStudyID = QString::fromUtf8(p.studyID);
    c.strDateFrom = QString::fromUtf8(p.from);
    c.strDateTo = QString::fromUtf8(p.to);
    const QString expected = QString::fromUtf8(p.rows);
    EXPECT_EQ(Search(c), expected.isEmpty() ? QStringList() : expected.split('|'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSearchFields,
    testing::Values(
        // c.dcm has no (0010,0010): a name criterion rejects it.
        FieldCase{"name_prefix", "SMITH*", "", "", "", "", "", "a.dcm|d.dcm|sub/e.dcm"},
        FieldCase{"name_lower_case_trimmed", "  smith^john ", "", "", "", "", "", "a.dcm"},
        FieldCase{"name_star_alone", "*", "", "", "", "", "", "a.dcm|b.dcm|c.dcm|d.dcm|sub/e.dcm"},
        FieldCase{"id_question_alone", "", "?", "", "", "", "", "a.dcm|b.dcm|c.dcm|d.dcm|sub/e.dcm"},
        FieldCase{"patient_id", "", "P2", "", "", "", "", "b.dcm"},
        FieldCase{"physician", "", "", "house*", "", "", "", "a.dcm"},
        FieldCase{"study_id", "", "", "", "7", "", "", "a.dcm|d.dcm"},
        FieldCase{"year_inclusive_dotted", "", "", "", "", "20240101", "20241231", "a.dcm|b.dcm|c.dcm|sub/e.dcm"},
        FieldCase{"seven_digit_from", "", "", "", "", "2024010", "", ""},
        FieldCase{"name_and_date", "SMITH*", "", "", "", "20240201", "", "d.dcm|sub/e.dcm"}),
    vltest::CaseName());

TEST_F(FileSearchWalk, EmptyTagPatternListsEveryFileHoldingTheElement)
{
    if (FixturesMissing()) return;
    MCSearchCriteria c;
    c.bTag = true;
    c.nGroup = 0x0010;
    c.nElement = 0x0010;
    QList<MCFileListRow> rows;
    EXPECT_EQ(Search(c, true, nullptr, &rows), (QStringList{"a.dcm", "b.dcm", "d.dcm", "sub/e.dcm"}));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].strValue, "Smith^John");

    c.strPattern = QStringLiteral("DOE*");
    EXPECT_EQ(Search(c), QStringList{"b.dcm"});
    // Rows (0028,0010) is US: its value text is the number.
    c.nGroup = 0x0028;
    c.nElement = 0x0010;
    c.strPattern = QStringLiteral("4");
    EXPECT_EQ(Search(c).size(), 5);
}

TEST_F(FileSearchWalk, StopTakesEffectAfterTheEntryBeingHandled)
{
    if (FixturesMissing()) return;
    MCFileSearch search;
    search.m_criteria = Fields();
    int stop = 0;
    search.m_pStop = &stop;
    QStringList names;
    QStringList seen;
    search.onFile = [&](const QString&, const QString& name, int examined) {
        seen << name;
        if (examined == 2) stop = 1;
    };
    search.onRow = [&](MCFileListRow& row) { names << row.strPath.mid(Tree().size()); };
    search.Run(Tree(), true);
    EXPECT_EQ(seen, (QStringList{"a.dcm", "b.dcm"}));
    EXPECT_EQ(names, (QStringList{"a.dcm", "b.dcm"}));
}

TEST_F(FileSearchWalk, ThumbnailsAreSquareOfTheAskedSize)
{
    if (FixturesMissing()) return;
    MCFileSearch search;
    search.m_criteria = Fields();
    search.m_criteria.strPatientID = QStringLiteral("P1");
    search.m_bThumbnails = true;
    search.m_nThumbnailSize = 48;
    QList<QSize> sizes;
    search.onRow = [&](MCFileListRow& row) { sizes << row.thumbnail.size(); };
    search.Run(Tree(), true);
    EXPECT_EQ(sizes, QList<QSize>{QSize(48, 48)});
}

TEST_F(FileSearchWalk, AFolderThatCannotBeEnteredGivesNoRows)
{
    if (FixturesMissing()) return;
    MCFileSearch search;
    int rows = 0;
    search.onRow = [&](MCFileListRow&) { ++rows; };
    search.Run(s_dir->path() + QStringLiteral("/missing/"), true);
    search.Run(Tree() + QStringLiteral("a.dcm"), true);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(search.m_nExamined, 0);
}

}  // namespace
