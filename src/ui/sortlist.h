#pragma once
// The rows of the sortable list and their order, apart from the widget so that
// the order can be checked without a display.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// One row's own copy of its cell texts, and a pointer the owner may hang its
// own object on (never read or freed by the list).
struct MCSortListRow {
    QStringList texts;
    void* pUserData = nullptr;
};

// dd/mm/yyyy: ten characters, digits but at positions 2 and 5, which are '/'.
bool IsDateText(const QString& text);
// Years (4 characters from 6), then months (2 from 3), then days (2 from 0) of
// both texts, each part read as a number; -1, 0 or 1. q is cut at the same
// places whether or not it is a date.
int CompareDateTexts(const QString& p, const QString& q);
// The comparison of two cells of the sort column; its kind comes from a alone:
// numeric when a is all digits (or empty), a date when a is a date text, else
// locale-aware text. -1, 0 or 1; descending exchanges the sides.
int CompareSortTexts(const QString& a, const QString& b, bool ascending);
// The cells of two rows in column; a row without a record or without that
// column counts as an empty cell.
int CompareRowTexts(const MCSortListRow* rowA, const MCSortListRow* rowB, int column, bool ascending);

// A stable bottom-up merge sort that only ever reads inside the range, whatever
// the comparison answers: the list's comparison is no consistent order (its
// kind is chosen from one side), so std::sort and its kin may not be used on it.
// compare(a, b) > 0 puts b before a.
template <typename T, typename Compare>
void BoundedMergeSort(std::vector<T>& items, Compare compare)
{
    const std::size_t n = items.size();
    if (n < 2)
        return;
    std::vector<T> buffer(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                (*to)[k++] = compare((*from)[i], (*from)[j]) > 0 ? (*from)[j++] : (*from)[i++];
            while (i < mid)
                (*to)[k++] = (*from)[i++];
            while (j < hi)
                (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    if (from != &items)
        items.swap(buffer);
}

// Sorts rows by their texts in column, as a click on that column header does.
void SortRows(std::vector<const MCSortListRow*>& rows, int column, bool ascending);
