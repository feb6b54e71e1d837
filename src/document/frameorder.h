#pragma once
// The display-order edits of the Frame menu over the image set's order map, apart from
// their dialogs: the row text that names a frame, reversal, the visible flags from
// "Visible"/"Invisible" values and the frame indices from the rows of a sorted list.
// Only the frame index and the visible flag are written; the file index stays with
// its display position.
#include "document/imageset.h"

#include <QString>
#include <QStringList>
#include <vector>

// "Frame: %04d" of frame index + 1 (more digits above 9999).
QString FrameRowText(uint32_t frameIndex);
// The number n of a "Frame: n" row text; 0 when the text is not one.
uint32_t ParseFrameRowNumber(const QString& text);

// Exchanges the frame indices of positions i and count - 1 - i; the middle entry of an odd
// count stays. False (nothing changed) below two positions.
bool InvertFrameOrder(std::vector<MCFrameOrderEntry>& order);

// One value per position: visible unless the value is exactly "Invisible". False and
// nothing written when the counts differ or every value is "Invisible".
bool ApplyVisibleFlags(std::vector<MCFrameOrderEntry>& order, const QStringList& values);

// One row text per position: the frame index of position i becomes n - 1 of row i. False
// and nothing written when the counts differ or a row does not name a frame of the map.
bool ApplyFrameRows(std::vector<MCFrameOrderEntry>& order, const QStringList& rows);

// Frame index i at every position i.
void ResetFrameOrder(std::vector<MCFrameOrderEntry>& order);

// The first position showing frame index n - 1, held to the last position; -1 for an
// empty map. A number that names no frame gives the last position.
int PositionOfFrameNumber(const std::vector<MCFrameOrderEntry>& order, uint32_t n);
