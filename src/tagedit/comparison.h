#pragma once
// The comparison of two element lists (two files, or one item of two sequences) without
// widgets: the merged rows, the cell texts and colours, and the HTML report of two files.
#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

#include "dicom/dicomtag.h"

class CDicomFile;

// One row: the element of each side with the row's tag; at least one is given.
struct MCCompareRow {
    CDicomTag* left = nullptr;
    CDicomTag* right = nullptr;
    const CDicomTag* Any() const { return left ? left : right; }
};

// Both lists (each sorted by tag, either may be null) walked together: one row per tag of
// either list, tags of both sides sharing a row, in tag order until both are exhausted.
std::vector<MCCompareRow> MergeTagLists(const CDicomTagList* left, const CDicomTagList* right);

// The key of a list row, "%04X, %04X".
QString CompareTagText(uint16_t group, uint16_t element);
// The effective value length; "FFFFFFFF" for the undefined length, else decimal.
QString CompareLengthText(const CDicomTag& element);
// A list cell's value text: a text longer than 8191 characters cut to 8188 and "...".
QString CompareListValueText(const QString& text);

enum class MCCompareState {
    kUnpaired,    // not both sides loaded: every cell white
    kEqual,
    kDiffer,
    kLeftOnly,
    kRightOnly,
};
// The state of a row whose elements were looked up on both loaded sides; equal is the
// comparison's verdict on a row with both elements.
MCCompareState CompareRowState(bool bothLoaded, const CDicomTag* left, const CDicomTag* right, bool equal);
// Background of a cell: column 0 the tag, 1 and 2 the left side, 3 and 4 the right side.
QColor CompareCellColor(MCCompareState state, int column);

// The report of two loaded files, CR LF line ends, UTF-8 outside the character references.
QByteArray ComparisonHtml(const QString& leftPath, const QString& rightPath, CDicomFile& left, CDicomFile& right);
// The report written over reportPath atomically; false when a side is not loaded or the
// file cannot be written (the old file then stays).
bool WriteComparisonHtml(const QString& reportPath, const QString& leftPath, const QString& rightPath,
                         CDicomFile* left, CDicomFile* right);

// Text as one decimal character reference per code point ("&#128512;"), "&nbsp;" when empty.
QByteArray HtmlCharacterReferences(const QString& text);
// &, <, > and " as entities, the rest as UTF-8.
QByteArray HtmlEscaped(const QString& text);
