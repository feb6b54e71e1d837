/*
 * Checks the row order of the sort list twice: as plain functions on texts and row records, then
 * through the control. The first half calls CompareSortTexts, IsDateText and SortRows with a table
 * of pairs and with 100000 random rows. The second half fills an MCSortListCtrl, emits its
 * header's sectionClicked signal as a mouse click would, and reads the cells back from top to
 * bottom. For digit and date columns GNU sort is the independent reference for the expected order.
 * Random data come from fixed seeds, so a failing run can be repeated.
 */
#include "ui/sortlist.h"
#include "ui/sortlistctrl.h"
#include "uitest.h"

#include "support/testsupport.h"

#include <QHeaderView>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

// ---------------------------------------------------------------- the order, without a widget

TEST(SortOrder, KindComesFromTheFirstCell)
{
    // The kind, number, date or text, is taken from a alone, so a pair and its reverse can obey
    // different rules: 10 against abc is 1 as numbers, and abc against 10 is 1 as texts.
    struct Row {
        const char* a;
        const char* b;
        int ascending;   // descending is the other way round with the same kind
    };
    // The text rows are settled by the first differing character: 12 mm comes before 9 mm because
    // 1 is below 9, and 1.5 after 1.25 because 5 is above 2. Where one text begins the other, as
    // -4 does -45, the shorter comes first.
    const Row rows[] = {
        {"2", "9", -1},
        {"9", "10", -1},                  // numbers, not text
        {"10", "2", 1},
        {"10", "abc", 1},                 // numeric: abc reads as 0
        {"abc", "10", 1},                 // text: digits before letters
        {"", "5", -1},                    // an empty cell is the number 0
        {"", "abc", 0},
        {"5", "", 1},
        {"99999999999", "2147483647", 0}, // both saturate
        {"31/12/1999", "01/01/2000", -1}, // the years decide
        {"02/03/2004", "01/03/2004", 1},  // the days decide
        {"01/05/2004", "01/03/2004", 1},  // the months decide
        {"15/06/2001", "15/06/2001", 0},
        {"01/01/2000", "abc", 1},         // the second text cut at the date places: year 0
        {"1999-12-31", "01/01/2000", 1},  // no date text: compared as text
        {"12 mm", "9 mm", -1},            // text, not 12 against 9
        {"1.5", "1.25", 1},               // text, not 1 against 1
        {"-4", "-45", -1},                // text, not -4 against -45
    };
    for (const Row& r : rows) {
        const QString a = QString::fromLatin1(r.a), b = QString::fromLatin1(r.b);
        EXPECT_EQ(CompareSortTexts(a, b, true), r.ascending) << r.a << " / " << r.b;
        // Descending must negate the result and keep the arguments in place. Swapping them would
        // let the other cell choose the kind: 10 and abc would give 1 in both directions.
        EXPECT_EQ(CompareSortTexts(a, b, false), -r.ascending) << r.a << " / " << r.b << " descending";
    }
    EXPECT_NE(CompareSortTexts(QStringLiteral("a"), QStringLiteral("A"), true), 0);   // case-sensitive
    EXPECT_FALSE(IsDateText(QStringLiteral("1999-12-31")));
    EXPECT_FALSE(IsDateText(QStringLiteral("1/1/2000")));
    // The form decides, two digits, two digits and four digits at fixed places between slashes.
    // Day 0 and month 99 pass, while a one-digit day does not.
    EXPECT_TRUE(IsDateText(QStringLiteral("00/99/0000")));
}

namespace {
// Texts of every kind, so that the comparison is no consistent order.
QString RandomMixedText(std::mt19937& rng)
{
    static const QString fragments[] = {QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("42"),
                                     QStringLiteral("/"), QStringLiteral("-"), QStringLiteral("abc"),
                                     QStringLiteral("Z"), QStringLiteral(" "), QStringLiteral("\u00e9"),
                                     QStringLiteral("99999999999")};
    switch (unsigned(rng()) % 4) {
    case 0:
        return QString::number(unsigned(rng()) % 100000);
    case 1:
        // Days run from 0 to 39 and months from 0 to 14, so texts with a date's form but no
        // calendar date occur as well.
        return QString::asprintf("%02u/%02u/%04u", unsigned(rng()) % 40, unsigned(rng()) % 15, 1900 + unsigned(rng()) % 300);
    case 2:
        return QString();
    default: {
        QString t;
        for (unsigned n = unsigned(rng()) % 6; n > 0; --n)
            t += fragments[unsigned(rng()) % std::size(fragments)];
        return t;
    }
    }
}
}  // namespace

// With abc after 10 and 10 after abc the comparison breaks the strict weak ordering that std::sort
// relies on, and a sort that trusts it may run past the ends of its range. The test therefore asks
// for no particular order, only for the same rows.
TEST(SortOrder, MixedColumnOfManyRowsSortsInsideItsRange)
{
    std::mt19937 rng(25);
    std::vector<MCSortListRow> records(100000);
    for (MCSortListRow& r : records)
        r.texts = {RandomMixedText(rng), QString::number(rng())};
    // The pointers lead into records, which must not grow from here on, or they would dangle.
    std::vector<const MCSortListRow*> rows;
    for (const MCSortListRow& r : records)
        rows.push_back(&r);
    rows.push_back(nullptr);   // a row whose record was freed counts as an empty cell

    for (bool ascending : {true, false}) {
        std::vector<const MCSortListRow*> sorted = rows;
        SortRows(sorted, 0, ascending);
        std::vector<const MCSortListRow*> a = sorted, b = rows;
        // Ordered by address, both lists are equal exactly when they hold the same pointers
        // equally often.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "every row once, none lost or doubled";
    }
}

// ---------------------------------------------------------------- the control

namespace {
QStringList ColumnTexts(const MCSortListCtrl& list, int column)
{
    QStringList texts;
    for (int r = 0; r < list.GetItemCount(); ++r)
        texts << list.GetItemText(r, column);
    return texts;
}

// GNU sort over the same texts, one a line.
QStringList GnuSort(const QStringList& texts, const QStringList& args)
{
    const vltest::ToolResult r = vltest::RunTool(QStringLiteral("sort"), args, 60000, (texts.join('\n') + '\n').toUtf8());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = QString::fromUtf8(r.out).split('\n');
    // The output ends in a newline, which leaves one empty part after the split. Just that one
    // goes, since other empty lines stand for empty cells.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The numbers GNU sort -n sees: the leading digits, an empty line as 0.
std::vector<long long> Numbers(const QStringList& texts)
{
    std::vector<long long> v;
    for (const QString& t : texts)
        v.push_back(t.isEmpty() ? 0 : std::stoll(t.toStdString()));
    return v;
}
}  // namespace

TEST(SortListCtrl, ColumnsComeFromHeadingAndWidthPairs)
{
    MCSortListCtrl list;
    EXPECT_TRUE(list.SetColumns(QStringLiteral(
        "#,40;Patient Name,200;Patient ID,80;Sex,40;Birth Date,80;Study ID,80;Study Date,80;Study Time,100;Description,160;")));
    ASSERT_EQ(list.GetColumnCount(), 9);
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("Patient Name"));
    EXPECT_EQ(list.columnWidth(7), 100);
    EXPECT_TRUE(list.SetColumns(QStringLiteral("#,40;Modality,60;Series Number,100;Series Date,100;Series Time,100;Series Description,160")));
    ASSERT_EQ(list.GetColumnCount(), 6);
    EXPECT_EQ(list.columnCount(), 6);
    EXPECT_EQ(list.headerItem()->text(5), QStringLiteral("Series Description"));
    EXPECT_EQ(list.columnWidth(5), 160);   // the last entry without ';' keeps its width
    EXPECT_TRUE(list.SetColumns(QStringLiteral("no columns here")));
    EXPECT_EQ(list.GetColumnCount(), 0);
    EXPECT_EQ(list.AddItem(QStringLiteral("x")), -1);   // a row needs a column
}

TEST(SortListCtrl, ClicksSortAscendingThenToggle)
{
    MCSortListCtrl list;
    list.SetColumns(QStringLiteral("#,40;Name,100;Date,80;"));
    EXPECT_EQ(list.AddItem(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("01/01/2000")), 0);
    EXPECT_EQ(list.AddItem(QStringLiteral("10"), QStringLiteral("c"), QStringLiteral("31/12/1999")), 1);
    EXPECT_EQ(list.AddItem(QStringList{QStringLiteral("9"), QStringLiteral("a")}), 2);   // a missing text is empty
    ASSERT_TRUE(list.GetRowData(2));
    EXPECT_EQ(list.GetRowData(2)->texts, (QStringList{"9", "a", ""}));
    EXPECT_EQ(list.GetRowData(2)->pUserData, nullptr);
    // This is the row with 9, which the ascending sort moves from index 2 to index 1.
    list.topLevelItem(2)->setSelected(true);

    const auto click = [&](int column) { emit list.header()->sectionClicked(column); };
    click(0);
    EXPECT_EQ(ColumnTexts(list, 0), (QStringList{"2", "9", "10"}));
    EXPECT_TRUE(list.IsAscending());
    EXPECT_TRUE(list.topLevelItem(1)->isSelected()) << "the selection moves with its row";
    click(0);
    EXPECT_EQ(ColumnTexts(list, 0), (QStringList{"10", "9", "2"}));
    EXPECT_FALSE(list.IsAscending());
    click(0);
    EXPECT_EQ(ColumnTexts(list, 0), (QStringList{"2", "9", "10"}));
    click(1);
    EXPECT_EQ(list.GetSortColumn(), 1);
    EXPECT_EQ(ColumnTexts(list, 1), (QStringList{"a", "b", "c"}));

    // A row whose record was freed stays, and sorting it reads no freed record.
    list.DeleteRowData(0);
    EXPECT_EQ(list.GetRowData(0), nullptr);
    EXPECT_EQ(list.GetItemCount(), 3);
    click(1);
    EXPECT_EQ(list.GetItemCount(), 3);
    list.DeleteAllRows();
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(SortListCtrl, DigitAndDateColumnsSortAsGnuSort)
{
    VL_REQUIRE_TOOL(QStringLiteral("sort"));
    std::mt19937 rng(109);
    QStringList digits, dates;
    for (int i = 0; i < 5000; ++i) {
        QString d;
        // At most 999999999, which stays below the 2147483647 at which numbers saturate, so the
        // control's order and GNU sort's can agree.
        for (unsigned n = unsigned(rng()) % 10; n > 0; --n)   // 0 to 9 digits, leading zeros and empty cells too
            d += QChar(char16_t(u'0' + unsigned(rng()) % 10));
        digits << d;
        dates << QString::asprintf("%02u/%02u/%04u", 1 + unsigned(rng()) % 31, 1 + unsigned(rng()) % 12, 1900 + unsigned(rng()) % 200);
    }
    MCSortListCtrl list;
    list.SetColumns(QStringLiteral("Number,80;Date,80"));
    for (int i = 0; i < digits.size(); ++i)
        list.AddItem(digits[i], dates[i]);

    const QStringList byNumber = GnuSort(digits, {QStringLiteral("-n")});
    emit list.header()->sectionClicked(0);
    const QStringList ours = ColumnTexts(list, 0);
    // Numbers cannot tell 007 from 7, so the texts themselves are checked here for loss or
    // doubling.
    EXPECT_TRUE(std::is_permutation(ours.begin(), ours.end(), digits.begin(), digits.end()));
    EXPECT_EQ(Numbers(ours), Numbers(byNumber));   // equal numbers ("007", "7") may come in either order
    emit list.header()->sectionClicked(0);
    std::vector<long long> descending = Numbers(byNumber);
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(Numbers(ColumnTexts(list, 0)), descending);

    emit list.header()->sectionClicked(1);
    // The keys are year, month and day as numbers, split at the slashes. Equal dates are equal
    // texts here, so the two lists can be compared text by text. The column starts ascending
    // although the last click on column 0 left it descending.
    EXPECT_EQ(ColumnTexts(list, 1), GnuSort(dates, {"-t/", "-k3,3n", "-k2,2n", "-k1,1n"}));
}

TEST(SortListCtrl, Screenshot)
{
    MCSortListCtrl list;
    list.SetColumns(QStringLiteral("#,40;Modality,60;Series Number,100;Series Date,100;Series Time,100;Series Description,160;"));
    list.AddItem("3", "CT", "3", "02/03/2004", "101500", "Chest");
    list.AddItem("1", "MR", "12", "01/03/2004", "093000", "Head");
    list.AddItem("2", "US", "9", "31/12/1999", "120000", "Abdomen");
    emit list.header()->sectionClicked(2);
    list.resize(580, 120);
    list.show();
    vluitest::SaveScreenshot(&list, QStringLiteral("sortlistctrl"));
    // As text the order would be 12, 3, 9.
    EXPECT_EQ(ColumnTexts(list, 2), (QStringList{"3", "9", "12"}));
}
