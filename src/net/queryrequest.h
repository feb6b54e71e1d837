#pragma once
// What the query/retrieve dialog sends and shows, without widgets: the Study Date ranges of its
// search buttons, the caller's values of a study query, the values listed from the answers, the
// series rows merged with their study, and whether a series row can be retrieved.
#include "net/netfield.h"

#include <QDate>
#include <QString>

namespace vlquery {

enum class DateButton { Search, Today, Yesterday, LastSevenDays };

// "From" / "To" of the filter group; the dates count only when their box is ticked.
struct DateFilter {
    bool bFrom = false;
    bool bTo = false;
    QDate from;
    QDate to;
};

// yyyymmdd ("%d%02d%02d").
QString DateText(const QDate& date);
// The Study Date key of a search button under `today` (the caller's current local date); empty
// for "Search" with neither box ticked. Days are counted on the calendar, so the day before
// 1 March is the last day of February of that very year.
QString DateRangeText(DateButton button, const DateFilter& filter, const QDate& today);

// The filter fields of a study query.
struct StudyFilter {
    QString patientName;
    QString patientID;
    QString accessionNumber;
    bool bBirthDate = false;
    QDate birthDate;
    QString dateRange;
    QString modalities;
};

// The character set the queries declare and their values go out in.
inline const QString kQueryCharacterSet = QStringLiteral("ISO_IR 100");

// The first character of text that ISO 8859-1 cannot hold, or a null QChar.
QChar FirstNonLatin1(const QString& text);
// The caller's values of a study query: (0008,0005) always, the others when not empty, each as
// ISO 8859-1 cut to 255 bytes. False, with a message for the user, when a value holds a character
// ISO 8859-1 cannot carry: such a value is never sent (a replacement '?' would be a wildcard).
bool BuildStudyValues(const StudyFilter& filter, MCNetFieldArray& values, QString& error);
// The caller's values of a series query on a study row: the row's elements, declared as the
// queries' own character set (the keys of the series level other than the character set are
// texts without letters beyond ASCII: UIDs, dates, times and the level).
MCNetFieldArray SeriesValues(const MCNetFieldArray& studyRow);

// Sets the element (space padded): over one of the same tag, or appended.
void SetValue(MCNetFieldArray& values, uint16_t group, uint16_t element, const QByteArray& value);

// A listed cell: the element's bytes as received (pad included, at most 511), decoded by the
// Specific Character Set the identifier declares; empty when the element is missing.
QString ListedValue(const MCNetFieldArray& identifier, uint16_t group, uint16_t element);

// Gives the series every element of the study that has a value: over an empty one of the same
// tag, or added in tag order; the series' own values stay.
void MergeStudyIntoSeries(const MCNetFieldArray& study, MCNetFieldArray& series);

// A series row can be retrieved when it holds a Study and a Series Instance UID with values; the
// name of what it lacks otherwise.
bool IsRetrievableSeries(const MCNetFieldArray& identifier, QString& missing);

}  // namespace vlquery
