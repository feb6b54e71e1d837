// The pair of stored and display sizes under a pixel aspect ratio: the inverse gives back
// the stored size of every decoded one, and keeps the file's rows when the height stays.
#include "pixeldata/aspectsize.h"

#include <gtest/gtest.h>

TEST(AspectSize, StoredSizeInvertsTheDisplaySize)
{
    const struct {
        double r;
        uint32_t width, height, currentRows, columns, rows;
    } cases[] = {
        {2.0, 512, 1024, 0, 512, 512},   // the height grew by 2 at decoding
        {0.5, 1024, 512, 0, 1024, 1024},
        {0.5, 40, 51, 101, 40, 101},     // 101 rows decode to 51, as 102 would: the file's stay
        {0.5, 40, 51, 0, 40, 102},
        {1.0, 300, 200, 7, 300, 200},
        {0.0, 300, 200, 7, 300, 200},
        {2.0, 70000, 200000, 0, 65535, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        const MCAspectSize s = AspectStoredSize(c.width, c.height, c.r, c.currentRows);
        EXPECT_EQ(s.columns, c.columns);
        EXPECT_EQ(s.rows, c.rows);
    }
    for (double r : {0.3, 0.5, 1.5, 2.0, 3.7})
        for (uint32_t rows = 1; rows < 300; ++rows) {
            const MCAspectSize shown = AspectDisplaySize(64, rows, r);
            if (shown.rows == 0)
                continue;   // too short to show: the decoder leaves such a frame as it is
            const MCAspectSize back = AspectStoredSize(shown.columns, shown.rows, r, rows);
            ASSERT_EQ(back.rows, rows) << r;
            ASSERT_EQ(back.columns, 64u);
        }
}
