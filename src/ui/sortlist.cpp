/*
 * Orders list rows by the text of one column. SortRows runs the merge sort with CompareRowTexts,
 * which fetches the two cells and hands them to CompareSortTexts, where the text of the first row
 * decides between number, date and locale order.
 */
#include "ui/sortlist.h"
#include "platform/numbertext.h"

#include "ui/smallcontrols.h"

namespace {
bool IsDigit(QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }

bool IsAllDigits(const QString& text) { return std::all_of(text.begin(), text.end(), IsDigit); }

int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int ReadField(const QString& text, qsizetype position, qsizetype length)
{
    // The start is clamped to the text's length, so a text too short for a date yields an empty
    // part instead of a read past its end.
    return ReadDecimalInt(QStringView(text).mid(std::min(position, text.size()), length));
}
}  // namespace

bool IsDateText(const QString& text)
{
    if (text.size() != 10)
        return false;
    for (int i = 0; i < 10; ++i) {
        const bool ok = (i == 2 || i == 5) ? text[i] == QLatin1Char('/') : IsDigit(text[i]);
        if (!ok)
            return false;
    }
    return true;
}

int CompareDateTexts(const QString& p, const QString& q)
{
    const qsizetype fields[3][2] = {{6, 4}, {3, 2}, {0, 2}};
    for (const auto& field : fields) {
        // Widening to long long keeps the difference of two ints from overflowing. 31/12/2023
        // comes before 01/01/2024, because the years already differ and the loop stops there.
        const int r = Sign(static_cast<long long>(ReadField(p, field[0], field[1])) - ReadField(q, field[0], field[1]));
        if (r)
            return r;
    }
    return 0;
}

int CompareSortTexts(const QString& a, const QString& b, bool ascending)
{
    // Descending order exchanges the operands, but the kind is still chosen from a, not from
    // first.
    const QString& first = ascending ? a : b;
    const QString& second = ascending ? b : a;
    if (IsAllDigits(a))
        return Sign(static_cast<long long>(ReadDecimalInt(first)) - ReadDecimalInt(second));
    if (IsDateText(a))
        return CompareDateTexts(first, second);
    return Sign(QString::localeAwareCompare(first, second));
}

int CompareRowTexts(const MCSortListRow* rowA, const MCSortListRow* rowB, int column, bool ascending)
{
    const auto cell = [column](const MCSortListRow* row) {
        return row && column >= 0 && column < row->texts.size() ? row->texts[column] : QString();
    };
    return CompareSortTexts(cell(rowA), cell(rowB), ascending);
}

void SortRows(std::vector<const MCSortListRow*>& rows, int column, bool ascending)
{
    BoundedMergeSort(rows, [column, ascending](const MCSortListRow* a, const MCSortListRow* b) {
        return CompareRowTexts(a, b, column, ascending);
    });
}
