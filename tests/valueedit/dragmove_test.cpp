// The row move at the end of a drag, on plain row numbers.
#include "valueedit/dragmove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

std::vector<int> Rows(int count)
{
    std::vector<int> rows(static_cast<size_t>(count));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

std::vector<int> Moved(int count, std::vector<uint32_t> dragged, int drop)
{
    std::vector<int> rows = Rows(count);
    DragDropMoveRows(rows, dragged, drop);
    return rows;
}

}  // namespace

TEST(DragDropMoveRows, MovesTheDraggedRowsAsABlockAfterTheDropRow)
{
    using V = std::vector<int>;
    const struct {
        std::vector<uint32_t> dragged;
        int drop;
        V expected;
    } cases[] = {
        {{4, 5}, 1, V{0, 1, 4, 5, 2, 3}},
        {{2, 3}, 1, V{0, 1, 2, 3, 4, 5}},   // already after the drop row
        {{2, 3}, 3, V{0, 1, 2, 3, 4, 5}},   // onto a dragged row
        {{1, 3}, 3, V{0, 2, 1, 3, 4, 5}},
        {{1, 2}, 5, V{0, 3, 4, 5, 1, 2}},   // onto the last row: to the end
        {{1, 2}, 9, V{0, 3, 4, 5, 1, 2}},
        {{3, 4}, -1, V{3, 4, 0, 1, 2, 5}},  // no drop row: to the top
        {{0, 5}, 2, V{1, 2, 0, 5, 3, 4}},
        {{5}, 0, V{0, 5, 1, 2, 3, 4}},
        {{2, 7}, 4, V{0, 1, 3, 4, 2, 5}},   // an index past the rows is skipped
        {{}, 2, V{0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Moved(6, c.dragged, c.drop), c.expected) << "drop " << c.drop;
}

// Against a model of the result: the rows not dragged keep their order, and the
// dragged ones, in order, go before the first of them that came after the drop row.
TEST(DragDropMoveRows, MatchesTheBlockModelOnRandomDrags)
{
    std::mt19937 rng(110);
    for (int trial = 0; trial < 2000; ++trial) {
        const int count = 1 + static_cast<int>(rng() % 12);
        std::vector<uint32_t> dragged;
        for (int r = 0; r < count; ++r)
            if (rng() % 3 == 0)
                dragged.push_back(static_cast<uint32_t>(r));
        const int drop = static_cast<int>(rng() % static_cast<unsigned>(count + 1)) - 1;

        std::vector<int> expected;
        auto isDragged = [&](int r) { return std::find(dragged.begin(), dragged.end(), r) != dragged.end(); };
        bool placed = false;
        for (int r = 0; r < count; ++r) {
            if (isDragged(r))
                continue;
            if (!placed && r > drop) {
                expected.insert(expected.end(), dragged.begin(), dragged.end());
                placed = true;
            }
            expected.push_back(r);
        }
        if (!placed)
            expected.insert(expected.end(), dragged.begin(), dragged.end());
        EXPECT_EQ(Moved(count, dragged, drop), expected) << "count " << count << " drop " << drop;
    }
}
