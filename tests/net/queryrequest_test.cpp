// What the query dialog sends and lists: the Study Date ranges of its buttons under a given day,
// the study query's values as ISO 8859-1 (refused when they cannot be), the STUDY identifier the
// values become, listed values decoded by the answer's character set, the study merged into its
// series, and which series rows can be retrieved.
#include "net/netdimse.h"
#include "net/queryrequest.h"

#include <gtest/gtest.h>

using namespace vlquery;

namespace {

// Makes one field the way an answer or a row would carry it. The length is the byte count, not the
// character count, and the last argument is the pad: a value of odd length gets a space, so tests
// with odd values expect one more character.
MCNetField Text(uint16_t group, uint16_t element, const QByteArray& value)
{
    MCNetField f;
    f.Set(group, element, uint32_t(value.size()), value.constData(), ' ');
    return f;
}

// An absent field gives a marker text instead of an empty one, so a comparison tells a missing
// field from one that is present without a value, and a failed lookup never dereferences null.
QString Value(const MCNetFieldArray& list, uint16_t group, uint16_t element)
{
    const MCNetField* f = list.Find(group, element);
    return f ? f->GetValueText() : QStringLiteral("<missing>");
}

struct DateCase {
    const char* name;
    DateButton button;
    // The day is handed in rather than read from the clock, so the expected texts hold whenever
    // the test runs.
    QDate today;
    // Filled as from flag, to flag, from date, to date. The Search cases set it; the other buttons
    // leave it at its defaults.
    DateFilter filter;
    const char* expected;
};

class DateRanges : public testing::TestWithParam<DateCase> {};

}  // namespace

TEST_P(DateRanges, FollowTheCalendar)
{
    const DateCase& c = GetParam();
    EXPECT_EQ(DateRangeText(c.button, c.filter, c.today), QString::fromLatin1(c.expected));
}

// The seven days include today: from 2023-03-03 back to 2023-02-25 are four days of February and
// three of March. A from date alone runs to today, a to date alone starts at 19700101. In NoDates
// a from date is filled in but its flag is off, so it has no effect.
INSTANTIATE_TEST_SUITE_P(
    Buttons, DateRanges,
    testing::Values(
        DateCase{"YesterdayOnNewYear", DateButton::Yesterday, QDate(2025, 1, 1), {}, "20241231"},
        DateCase{"YesterdayInALeapYear", DateButton::Yesterday, QDate(2024, 3, 1), {}, "20240229"},
        // 2100 is no leap year.
        DateCase{"YesterdayIn2100", DateButton::Yesterday, QDate(2100, 3, 1), {}, "21000228"},
        DateCase{"YesterdayMidMonth", DateButton::Yesterday, QDate(2024, 7, 16), {}, "20240715"},
        DateCase{"LastWeekOverFebruary", DateButton::LastSevenDays, QDate(2023, 3, 3), {}, "20230225-20230303"},
        DateCase{"LastWeekInMay", DateButton::LastSevenDays, QDate(2024, 5, 10), {}, "20240504-20240510"},
        DateCase{"LastWeekOverNewYear", DateButton::LastSevenDays, QDate(2025, 1, 2), {}, "20241227-20250102"},
        DateCase{"Today", DateButton::Today, QDate(2024, 3, 5), {}, "20240305"},
        DateCase{"FromAlone", DateButton::Search, QDate(2024, 3, 5), {true, false, QDate(2024, 3, 1), QDate()},
                 "20240301-20240305"},
        DateCase{"ToAlone", DateButton::Search, QDate(2024, 3, 5), {false, true, QDate(), QDate(2024, 1, 2)},
                 "19700101-20240102"},
        DateCase{"FromAndTo", DateButton::Search, QDate(2024, 3, 5),
                 {true, true, QDate(2023, 12, 1), QDate(2024, 1, 2)}, "20231201-20240102"},
        DateCase{"NoDates", DateButton::Search, QDate(2024, 3, 5), {false, false, QDate(2023, 12, 1), QDate()}, ""}),
    [](const testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

TEST(StudyQueryValues, GoOutAsLatin1WithTheirCharacterSetAtTheStudyLevel)
{
    StudyFilter filter;
    filter.patientName = QStringLiteral("M\u00fcller*");
    // Longer than the query sends: the 300 digits are cut to 255, and the odd length is then
    // padded to 256.
    filter.patientID = QString(300, QLatin1Char('7'));
    filter.bBirthDate = true;
    filter.birthDate = QDate(1970, 1, 2);
    filter.dateRange = QStringLiteral("20240301-20240305");
    MCNetFieldArray values;
    QString error;
    ASSERT_TRUE(BuildStudyValues(filter, values, error)) << error.toStdString();
    EXPECT_EQ(Value(values, 0x0010, 0x0010), QStringLiteral("M\u00fcller* "));
    // Seven Latin-1 bytes and a pad. UTF-8 would also make eight bytes, with two for the umlaut
    // and no pad, so the length alone proves nothing; the text before and the raw bytes further
    // down settle the encoding.
    EXPECT_EQ(values.Find(0x0010, 0x0010)->Length(), 8u);
    EXPECT_EQ(values.Find(0x0010, 0x0020)->Length(), 256u) << "255 bytes and a pad";
    // The accession number was left unset, and an unset filter adds no field at all.
    EXPECT_EQ(values.Find(0x0008, 0x0050), nullptr);

    // The STUDY identifier keeps the character set and the values.
    const std::unique_ptr<MCNetData> encoded = MCNetCFindSCU::BuildCFindIdentifier(kNetImplicitLE, "STUDY", values);
    // Decoded from the encoded bytes, so the checks below see what a peer would receive. The date
    // range has 17 characters and comes back with a pad; the birth date has 8 and does not.
    MCNetFieldArray identifier;
    ASSERT_TRUE(identifier.Decode(encoded->m_pBuffer.get(), encoded->m_nLength));
    EXPECT_EQ(Value(identifier, 0x0008, 0x0005), QStringLiteral("ISO_IR 100"));
    EXPECT_EQ(Value(identifier, 0x0010, 0x0030), QStringLiteral("19700102"));
    EXPECT_EQ(Value(identifier, 0x0008, 0x0020), QStringLiteral("20240301-20240305 "));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(identifier.Find(0x0010, 0x0010)->m_pData.get()), 8),
              QByteArray("M\xfcller* "));

    // No filter: the character set alone.
    ASSERT_TRUE(BuildStudyValues(StudyFilter(), values, error));
    // The list still held the fields of the first call, so a size of one also shows that building
    // replaces earlier contents.
    ASSERT_EQ(values.m_fields.size(), 1u);
    EXPECT_EQ(Value(values, 0x0008, 0x0005), QStringLiteral("ISO_IR 100"));

    // The series level declares the same set whatever the study row said.
    MCNetFieldArray row;
    // A study row from a UTF-8 answer; its character set must not be carried into the series
    // query, whose values go out as Latin-1.
    row.Append(Text(0x0008, 0x0005, "ISO_IR 192"));
    row.Append(Text(0x0020, 0x000D, "1.2.3"));
    EXPECT_EQ(Value(SeriesValues(row), 0x0008, 0x0005), QStringLiteral("ISO_IR 100"));
}

TEST(StudyQueryValues, ACharacterLatin1CannotHoldIsRefusedNotSentAsAWildcard)
{
    StudyFilter filter;
    filter.patientName = QStringLiteral("Doe");
    // The euro sign, U+20AC, is outside ISO 8859-1. A plain conversion would put a question mark
    // there, which a DICOM query reads as "any one character" and would match other numbers.
    filter.accessionNumber = QStringLiteral("A\u20ac1");
    MCNetFieldArray values;
    values.Append(Text(0x0010, 0x0010, "OLD"));
    QString error;
    EXPECT_FALSE(BuildStudyValues(filter, values, error));
    // The name before it converts well, so the message has to point to the field at fault and show
    // the character itself.
    EXPECT_TRUE(error.contains(QStringLiteral("Accession Number"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("\u20ac"))) << error.toStdString();
    // U+00FF is the last character of Latin-1 and U+0100 the first beyond it, so this pair tests
    // the exact border. A null QChar means that everything fits.
    EXPECT_EQ(FirstNonLatin1(QStringLiteral("\u00ff\u0100")), QChar(0x0100));
    EXPECT_TRUE(FirstNonLatin1(QStringLiteral("\u00e9\u00ff")).isNull());
}

TEST(ListedValues, AreDecodedByTheAnswersCharacterSetAndKeepTheirPad)
{
    struct Case {
        QByteArray charset, bytes;
        QString shown;
    };
    const Case cases[] = {
        // Odd lengths: the pad space shows.
        {"ISO_IR 100", "M\xfcllers", QStringLiteral("M\u00fcllers ")},
        {"ISO_IR 192", "M\xc3\xbcller", QStringLiteral("M\u00fcller ")},
        {"ISO_IR 144", "\xbf\xd5\xe2\xe0", QStringLiteral("\u041f\u0435\u0442\u0440")},
    };
    // The pad is decided by bytes before decoding: the UTF-8 name has six characters but seven
    // bytes, so it is shown with a space. The Cyrillic one has four bytes for four letters and
    // gets none.
    for (const Case& c : cases) {
        MCNetFieldArray answer;
        answer.Append(Text(0x0008, 0x0005, c.charset));
        answer.Append(Text(0x0010, 0x0010, c.bytes));
        EXPECT_EQ(ListedValue(answer, 0x0010, 0x0010), c.shown) << c.charset.constData();
    }
    MCNetFieldArray answer;
    answer.Append(Text(0x0008, 0x1030, QByteArray(600, 'x')));
    // Long values are cut to 511 characters for the list; a field the answer does not have is
    // listed as an empty text.
    EXPECT_EQ(ListedValue(answer, 0x0008, 0x1030).size(), 511);
    EXPECT_EQ(ListedValue(answer, 0x0010, 0x0010), QString());
}

// The merge changes the series in place and covers three cases: a value the series has stays (MR,
// not CT), one it has but empty is filled in, and one it lacks is added. The added Study Instance
// UID is what makes the row retrievable.
TEST(SeriesRows, TakeTheStudysValuesAndNeedBothUidsToBeRetrieved)
{
    MCNetFieldArray study;
    study.Append(Text(0x0010, 0x0010, "DOE^JANE"));
    study.Append(Text(0x0020, 0x000D, "2.25.1"));
    study.Append(Text(0x0008, 0x0060, "CT"));
    MCNetFieldArray series;
    series.Append(Text(0x0008, 0x0060, "MR"));
    series.Append(Text(0x0010, 0x0010, ""));
    series.Append(Text(0x0020, 0x000E, "2.25.1.1"));
    MergeStudyIntoSeries(study, series);
    EXPECT_EQ(Value(series, 0x0008, 0x0060), QStringLiteral("MR"));
    EXPECT_EQ(Value(series, 0x0010, 0x0010), QStringLiteral("DOE^JANE"));
    EXPECT_EQ(Value(series, 0x0020, 0x000D), QStringLiteral("2.25.1"));
    QString missing;
    EXPECT_TRUE(IsRetrievableSeries(series, missing));

    MCNetFieldArray noStudy;
    noStudy.Append(Text(0x0020, 0x000E, "2.25.1.1"));
    // The same text variable serves both refusals, so the second check also shows that the name of
    // the missing UID is written anew.
    EXPECT_FALSE(IsRetrievableSeries(noStudy, missing));
    EXPECT_EQ(missing, QStringLiteral("Study Instance UID"));
    MCNetFieldArray noSeries;
    noSeries.Append(Text(0x0020, 0x000D, "2.25.1"));
    // Being present is not enough: a UID field without a value counts as missing.
    noSeries.Append(Text(0x0020, 0x000E, ""));
    EXPECT_FALSE(IsRetrievableSeries(noSeries, missing));
    EXPECT_EQ(missing, QStringLiteral("Series Instance UID"));
}
