#pragma once
// The row move at the end of a drag in a drag-and-drop list, over any row type.
#include <cstddef>
#include <cstdint>
#include <vector>

// Moves the dragged rows (indices into rows, in array order) as a block to just
// after the drop row: row by row, each copied to the insertion point and its
// source removed, the remaining indices following the shifts. With no drop row
// (-1) the rows go to the top; after the last row, or beyond it, they are
// appended. Indices outside the rows are skipped. The indices in dragged are
// renumbered as the rows move.
template <class Row>
void DragDropMoveRows(std::vector<Row>& rows, std::vector<uint32_t>& dragged, int dropPosition)
{
    const int64_t count = static_cast<int64_t>(rows.size());
    int64_t insertAt = static_cast<int64_t>(dropPosition) + 1;
    if (insertAt < 0 || insertAt > count - 1)
        insertAt = count;
    for (std::size_t k = 0; k < dragged.size(); ++k) {
        const int64_t source = dragged[k];
        if (source >= count)
            continue;
        Row copy = rows[static_cast<std::size_t>(source)];
        rows.insert(rows.begin() + insertAt, std::move(copy));
        const int64_t shiftedSource = insertAt <= source ? source + 1 : source;
        rows.erase(rows.begin() + shiftedSource);
        for (std::size_t m = k + 1; m < dragged.size(); ++m) {
            const int64_t c = dragged[m];
            if (source < c && c < insertAt)
                dragged[m] = static_cast<uint32_t>(c - 1);
            else if (insertAt <= c && c < source)
                dragged[m] = static_cast<uint32_t>(c + 1);
        }
        if (insertAt <= source)
            ++insertAt;
    }
}
