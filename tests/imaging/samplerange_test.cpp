// The sample range scan: vector body and scalar tail against a plain scan,
// with the extremes at every position class.
#include "imaging/samplerange.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <vector>

TEST(SampleRange, MatchesAPlainScanForEveryLengthAndExtremePosition)
{
    QRandomGenerator rng{7};
    for (const size_t n : {size_t(0), size_t(1), size_t(15), size_t(31), size_t(32), size_t(33), size_t(47),
                           size_t(1000), size_t(512 * 512)}) {
        for (const bool isSigned : {false, true}) {
            // Extremes nowhere, first, last and in the middle.
            for (int place = 0; place < 4; ++place) {
                std::vector<uint16_t> s(n);
                for (uint16_t& v : s)
                    v = uint16_t(1000 + rng.bounded(3000));
                if (n > 0 && place > 0) {
                    const size_t at = place == 1 ? 0 : place == 2 ? n - 1 : n / 2;
                    s[at] = isSigned ? uint16_t(0x8000) : 0xFFFF;   // the smallest signed, the largest unsigned
                    s[(at + n / 3) % n] = isSigned ? uint16_t(0x7FFF) : 0;
                }
                int32_t lo = 70000, hi = -70000;
                for (uint16_t u : s) {
                    const int32_t v = isSigned ? int32_t(int16_t(u)) : int32_t(u);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                int32_t gotLo = 70000, gotHi = -70000;
                NarrowToSampleRange16(s.data(), n, isSigned, gotLo, gotHi);
                EXPECT_EQ(gotLo, lo) << n << " " << isSigned << " " << place;
                EXPECT_EQ(gotHi, hi) << n << " " << isSigned << " " << place;
            }
        }
    }
}
