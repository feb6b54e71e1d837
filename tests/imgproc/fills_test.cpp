// Fills, the four threshold modes and the subtraction: the worked vectors, the mended
// faults, and every format against the numpy reference.
#include "adjusttest.h"
#include "imgref.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace adjusttest;

namespace {

// Each 8-bit value of `in` through Threshold(low, high, mode).
std::vector<int32_t> Threshold8(std::vector<uint8_t> in, int32_t low, int32_t high, int32_t mode)
{
    // The input becomes a single row, so entry i of the result belongs to entry i of `in`, and the
    // expected lists below can be read pairwise.
    MCImage image = Grey8(in, uint32_t(in.size()), 1);
    // Threshold hands back a raw pointer that the caller owns. Values copies the numbers out
    // before `r` frees the image, and turns a null pointer into an empty vector.
    Owned r(MCImageProcessor(&image).Threshold(low, high, mode));
    return Values(r.get());
}

}  // namespace

TEST(Thresholds, EightBitModes)
{
    struct Case {
        int32_t low, high, mode;
        std::vector<uint8_t> in;
        std::vector<int32_t> out;
    };
    // In mode 1 the limits map to 0 and 255: 100 in 50..150 gives (100 - 50) / 100 * 255 = 127.5,
    // stored as 128. Equal limits are a case of their own: only the value 100 itself becomes 255,
    // and 101 gives 0 although it lies above the window. Mode 3 goes the other way and squeezes
    // 0..255 into the limits: 128 gives 50 + 128 * 100 / 255 = 100.2, stored as 100.
    const Case cases[] = {
        {50, 200, 0, {49, 50, 200, 201}, {0, 50, 200, 255}},      // keep values
        {50, 150, 1, {50, 100, 150, 10, 250}, {0, 128, 255, 0, 255}},   // apply window
        {100, 100, 1, {100, 99, 101}, {255, 0, 0}},
        {50, 150, 2, {49, 50, 150, 151}, {0, 255, 255, 0}},       // black and white
        {50, 150, 3, {0, 255, 128}, {50, 150, 100}},              // stretch
    };
    for (const Case& c : cases)
        EXPECT_EQ(Threshold8(c.in, c.low, c.high, c.mode), c.out) << "mode " << c.mode << " " << c.low << ".." << c.high;
    // Modes run from 0 to 3. Mode 4 yields no image, which arrives here as an empty vector.
    EXPECT_TRUE(Threshold8({1}, 0, 1, 4).empty());
}

TEST(Thresholds, SixteenBitModes)
{
    // The values lie one below, inside and one above 1000..2000. White is the header's maximum of
    // 4095, not the largest value a 16-bit word can hold.
    MCImage image = Grey16({999, 1500, 2001}, 3, 1, false, 0, 4095);
    Owned bw(MCImageProcessor(&image).Threshold(1000, 2000, 2));
    EXPECT_EQ(Values(bw.get()), (std::vector<int32_t>{0, 4095, 0}));

    // The window's table steps in single precision: 17265 maps to 41188 (41187 in double).
    MCImage full = Grey16({17265, 0, 27471, 65535}, 4, 1, false, 0, 65535);
    // The exact quotient 17265 * 65535 / 27471 is about 41187.4986, so close to the half that the
    // rounding errors of single precision decide the result. Moving the calculation to double
    // would change this pixel.
    Owned win(MCImageProcessor(&full).Threshold(0, 27471, 1));
    EXPECT_EQ(Values(win.get()), (std::vector<int32_t>{41188, 0, 65535, 65535}));

    // A value above the header's maximum reads the last entry of the table modes.
    MCImage over = Grey16({5000, 0}, 2, 1, false, 0, 4095);
    // Mode 3 spreads the header's 0..4095 over 100..200, so the first table entry is 100 and the
    // last is 200. The pixel of 5000 must be held to that last entry, or the lookup would run past
    // the table.
    Owned st(MCImageProcessor(&over).Threshold(100, 200, 3));
    EXPECT_EQ(Values(st.get()), (std::vector<int32_t>{200, 100}));
}

TEST(Thresholds, ChannelModesDecideByLuminanceAndWriteOneChannel)
{
    // The red value of 200 lies outside 0..100, so a decision by red would write 0. The expected
    // 255 shows that the luminance of 67 decides, while green and blue keep their 10.
    MCImage image = Colour({200, 10, 10}, 1, 1);
    Owned a(MCImageProcessor(&image).ThresholdRed(0, 100, 2));   // luminance 67
    EXPECT_EQ(Values(a.get()), (std::vector<int32_t>{255, 10, 10}));
    // With the upper limit lowered to 60, the same luminance of 67 falls outside and red becomes
    // 0.
    Owned b(MCImageProcessor(&image).ThresholdRed(0, 60, 2));
    EXPECT_EQ(Values(b.get()), (std::vector<int32_t>{0, 10, 10}));

    // A grey image has no channel to write, so the channel operation returns null. A palette image
    // given to the plain Threshold is converted instead, and its result has 24 bits per pixel.
    MCImage grey = Grey8({1, 2}, 2, 1);
    EXPECT_EQ(MCImageProcessor(&grey).ThresholdGreen(0, 1, 0), nullptr);
    MCImage palette = imgref::MakeImage(imgref::Format::Palette8, 3, 3, 1);
    Owned conv(MCImageProcessor(&palette).Threshold(10, 20, 1));
    ASSERT_TRUE(conv);
    EXPECT_EQ(conv->GetBitsPerPixel(), 24);
}

TEST(Fills, ValuesAreLimitedByFormat)
{
    // Each temporary Owned lives until the end of its full expression, so the pointer from get()
    // stays valid while Values reads it.
    MCImage g8 = Grey8({1}, 1, 1);
    EXPECT_EQ(Values(Owned(MCImageProcessor(&g8).FillSelectionValue(-5)).get())[0], 0);
    EXPECT_EQ(Values(Owned(MCImageProcessor(&g8).FillSelectionValue(300)).get())[0], 255);
    // The upper limit for 16-bit grey comes from the header: 5000 is lowered to 4095.
    MCImage g16 = Grey16({1}, 1, 1, false, 0, 4095);
    EXPECT_EQ(Values(Owned(MCImageProcessor(&g16).FillSelectionValue(5000)).get())[0], 4095);
    // On a grey image the fill takes the low byte of the red argument: 0x1234 becomes 0x34.
    // Limiting the whole number 4660 to the header's maximum would give 4095 instead, and the two
    // nines play no part.
    EXPECT_EQ(Values(Owned(MCImageProcessor(&g16).FillSelectionRGB(0x1234, 9, 9)).get())[0], 0x34);

    std::vector<uint16_t> idx{3};
    std::vector<uint8_t> ramp(40);
    for (int i = 0; i < 40; ++i)
        ramp[i] = uint8_t(i * 6);
    // The pixel is an index into a palette of 40 entries, so a fill value of 100 is limited to 39,
    // the last index that has a colour.
    MCImage pal16(idx.data(), 1, 1, 40, ramp.data(), ramp.data(), ramp.data());
    EXPECT_EQ(Values(Owned(MCImageProcessor(&pal16).FillSelectionValue(100)).get())[0], 39);
}

TEST(Subtract, ScaledDifferencesAndOffsets)
{
    // Largest difference 50: +50 -> 228, -50 -> 25, 0 -> 127; the flag swaps the signs.
    MCImage a = Grey8({150, 50, 100}, 3, 1);
    // The differences are scaled by the largest absolute one, so the results depend on the whole
    // image and not on a pixel pair alone.
    MCImage b = Grey8({100, 100, 100}, 3, 1);
    EXPECT_EQ(Values(Owned(MCImageProcessor(&a).Subtract(&b, 0, 0, false)).get()), (std::vector<int32_t>{228, 25, 127}));
    EXPECT_EQ(Values(Owned(MCImageProcessor(&a).Subtract(&b, 0, 0, true)).get()), (std::vector<int32_t>{25, 228, 127}));

    // The largest difference here is 2000. It lands at 3686 and 409, about 90 and 10 percent of
    // the header's maximum of 4095, and equal pixels land in the middle at 2048.
    MCImage c = Grey16({4000, 0, 2000}, 3, 1, false, 0, 4095);
    MCImage d = Grey16({2000, 2000, 2000}, 3, 1, false, 0, 4095);
    EXPECT_EQ(Values(Owned(MCImageProcessor(&c).Subtract(&d, 0, 0, false)).get()), (std::vector<int32_t>{3686, 409, 2048}));

    // Offset (3, 0): the three leftmost columns have no partner.
    std::vector<uint8_t> row(8);
    // A ramp with steps of 30 makes every shifted difference the same: three columns apart is
    // always 90, whichever pixel is looked at.
    for (int i = 0; i < 8; ++i)
        row[i] = uint8_t(i * 30);
    MCImage e = Grey8(row, 8, 1);
    // Column x is compared with column x - 3, so from column 3 on the difference is +90 and gives
    // 228. Columns without a partner take the middle value 127, as if the difference were 0.
    const auto v = Values(Owned(MCImageProcessor(&e).Subtract(&e, 3, 0, false)).get());
    EXPECT_EQ(v, (std::vector<int32_t>{127, 127, 127, 228, 228, 228, 228, 228}));
    // With -3 the partner is column x + 3: the first five columns have a difference of -90 and
    // give 25, and the last three have no partner.
    const auto w = Values(Owned(MCImageProcessor(&e).Subtract(&e, -3, 0, false)).get());
    EXPECT_EQ(w, (std::vector<int32_t>{25, 25, 25, 25, 25, 127, 127, 127}));
}

TEST(Subtract, NoImageUnlessTheMaskHasTheSourcesShape)
{
    // Each mask below differs from this 4 x 1 unsigned image in one respect, apart from the empty
    // one. `taller` also holds four pixels, so comparing pixel counts would not be enough to
    // refuse it.
    MCImage a = Grey16({1, 2, 3, 4}, 4, 1, false, 0, 4095);
    const MCImage wider = Grey16({1, 2, 3, 4, 5}, 5, 1, false, 0, 4095);
    const MCImage taller = Grey16({1, 2, 3, 4}, 2, 2, false, 0, 4095);
    const MCImage deeper = Grey8({1, 2, 3, 4}, 4, 1);
    const MCImage signedMask = Grey16({1, 2, 3, 4}, 4, 1, true, 0, 4095);
    const MCImage empty;
    for (const MCImage* m : {&wider, &taller, &deeper, &signedMask, &empty})
        EXPECT_EQ(MCImageProcessor(&a).Subtract(m, 0, 0, false), nullptr);
    EXPECT_EQ(MCImageProcessor(&a).Subtract(nullptr, 0, 0, false), nullptr);
}

TEST(Fills, EveryFormatMatchesTheReference)
{
    VL_REQUIRE_IMGREF();
    // The numbers of each operation stand twice, once in the JSON text and once in the lambda.
    // Change both together, or the two sides compute different things.
    std::vector<imgref::SweepOp> ops = {
        {"FillRGB", "FillSelectionRGB", R"({"red": 300, "green": 7, "blue": -2})",
         [](MCImageProcessor& p) { return p.FillSelectionRGB(300, 7, -2); }},
        {"FillValue", "FillSelectionValue", R"({"value": 2000})", [](MCImageProcessor& p) { return p.FillSelectionValue(2000); }},
        {"FillNegative", "FillSelectionValue", R"({"value": -40000})",
         [](MCImageProcessor& p) { return p.FillSelectionValue(-40000); }},
        {"Subtract", "Subtract", R"({"dx": 3, "dy": -1, "invert": false, "mask": "fliplr"})",
         [](MCImageProcessor& p) {
             // The mask is made from the source at hand, so it has the shape Subtract demands in
             // every format of the sweep. It is a local of the lambda and outlives the call that
             // reads it.
             MCImage mask(FlipImageBlockHorizontal(p.GetSource()->GetBlock()));
             return p.Subtract(&mask, 3, -1, false);
         },
         imgref::kFourthByteKept | imgref::kHeaderKept},
        {"SubtractInverted", "Subtract", R"({"dx": -2, "dy": 0, "invert": true, "mask": "self"})",
         [](MCImageProcessor& p) { return p.Subtract(p.GetSource(), -2, 0, true); },
         imgref::kFourthByteKept | imgref::kHeaderKept},
    };
    // Limits inside and across each format's range, and both limits equal; the channel
    // operations in every mode with one pair of limits.
    const int32_t limits[][2] = {{60, 180}, {-500, 1000}, {1000, 1000}, {200, 40000}};
    // Four modes with four pairs of limits give 16 Threshold entries. ThresholdRed joins only for
    // the first pair, 60..180, once per mode.
    for (int mode = 0; mode < 4; ++mode)
        for (std::size_t k = 0; k < 4; ++k) {
            // The lambdas run later, inside Sweep, when these locals and the loop counters are
            // gone. They must therefore capture by value, as [=] does.
            const int32_t lo = limits[k][0], hi = limits[k][1];
            const std::string args = "{\"low\": " + std::to_string(lo) + ", \"high\": " + std::to_string(hi) +
                                     ", \"mode\": " + std::to_string(mode) + "}";
            // The tag keeps the labels apart, for example "Threshold m1 60..180".
            const std::string tag = " m" + std::to_string(mode) + " " + std::to_string(lo) + ".." + std::to_string(hi);
            ops.push_back({"Threshold" + tag, "Threshold", args,
                           [=](MCImageProcessor& p) { return p.Threshold(lo, hi, mode); }});
            if (k == 0)
                ops.push_back({"ThresholdRed" + tag, "ThresholdRed", args,
                               [=](MCImageProcessor& p) { return p.ThresholdRed(lo, hi, mode); }});
        }
    ops.push_back({"ThresholdGreen", "ThresholdGreen", R"({"low": 30, "high": 90, "mode": 3})",
                   [](MCImageProcessor& p) { return p.ThresholdGreen(30, 90, 3); }});
    ops.push_back({"ThresholdBlue", "ThresholdBlue", R"({"low": 30, "high": 90, "mode": 0})",
                   [](MCImageProcessor& p) { return p.ThresholdBlue(30, 90, 0); }});
    EXPECT_TRUE(imgref::Sweep(ops));
}

TEST(Fills, HostileHeaderRangesSizeNoTable)
{
    // A header claiming the whole 32-bit range: tables stay within what a word can hold,
    // and every operation gives an image within its limits.
    MCImage image = Grey16({-3, 0, 7, 32767}, 2, 2, true, INT32_MIN, INT32_MAX);
    // The header spans 2^32 values, so a table with one entry for each would need over four
    // billion entries. The list holds operations that work from the header's range, among them the
    // threshold's two table modes, 1 and 3.
    const std::function<MCImage*(MCImageProcessor&)> ops[] = {
        [](auto& p) { return p.AutoLevels(); },
        [](auto& p) { return p.Equalize(); },
        [](auto& p) { return p.Invert(); },
        [](auto& p) { return p.GammaCorrection(2.0); },
        [](auto& p) { return p.BrightnessContrast(50, 100); },
        [](auto& p) { return p.Threshold(-5, 5, 1); },
        [](auto& p) { return p.Threshold(-5, 5, 3); },
        [](auto& p) { return p.FillSelectionValue(12); },
        [&image](auto& p) { return p.Subtract(&image, 1, 0, false); },
    };
    for (const auto& op : ops) {
        // Each operation gets a fresh processor over the same source image.
        MCImageProcessor p(&image);
        Owned r(op(p));
        EXPECT_TRUE(r);
    }
}

// A large image's lines are read through a table of the header's span (or a computed
// reading proved against it): every value, those beyond the span included, must map as it
// does in a small image, whose lines are computed pixel by pixel.
TEST(Thresholds, LargeImagesMapEveryValueAsSmallOnesDo)
{
    // `lo` and `hi` are the range written to the header, `low` and `high` the limits given to
    // Threshold. The last case has its limits reversed, 1000 down to -1000.
    struct Case {
        bool isSigned;
        int32_t lo, hi, low, high, mode;
    };
    const Case cases[] = {
        {false, 0, 4095, 500, 3000, 1},     {false, 0, 4095, 500, 3000, 3},   {false, 0, 4095, 1, 4094, 1},
        {false, 0, 4095, 0, 2674, 1},   // a few values round apart from a product for the quotient
        {false, 0, 65535, 0, 27471, 1},     {false, 100, 60000, 7, 59999, 3}, {true, -1000, 1000, -999, 333, 1},
        {true, -32768, 32767, -5, 12345, 3}, {true, -1000, 1000, 1000, -1000, 1},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> distinct;
        const int32_t dmin = c.isSigned ? -32768 : 0, dmax = c.isSigned ? 32767 : 65535;
        for (int32_t v = c.lo; v <= c.hi; ++v) distinct.push_back(v);
        // Values just outside and far outside the header's range are added where a 16-bit word can
        // hold them. For 0..4095 these are 4096, 4595, 0 and 65535, which makes 4100 columns. The
        // repeated 0 does no harm, since results are compared by position.
        for (int32_t v : {c.lo - 1, c.lo - 500, c.hi + 1, c.hi + 500, dmin, dmax})
            if (v >= dmin && v <= dmax)
                distinct.push_back(v);
        const auto width = uint32_t(distinct.size());
        MCImage small = Grey16(distinct, width, 1, c.isSigned, c.lo, c.hi);
        Owned one(MCImageProcessor(&small).Threshold(c.low, c.high, c.mode));
        const std::vector<int32_t> expected = Values(one.get());
        ASSERT_EQ(expected.size(), distinct.size());

        // Each row the values shifted by a row-dependent amount, so that lanes see them all.
        constexpr uint32_t rows = 17;
        std::vector<int32_t> many, want;
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // Row y starts 37 * y places further on and wraps round, so each row still holds
                // every entry once, but in another column. `want` is filled through the same index
                // and stays aligned with `many`.
                const std::size_t k = (x + y * 37) % width;
                many.push_back(distinct[k]);
                want.push_back(expected[k]);
            }
        MCImage large = Grey16(many, width, rows, c.isSigned, c.lo, c.hi);
        Owned all(MCImageProcessor(&large).Threshold(c.low, c.high, c.mode));
        const std::vector<int32_t> got = Values(all.get());
        ASSERT_EQ(got.size(), want.size());
        std::size_t wrong = 0;
        // `wrong` is raised only on a mismatch, because && skips the increment otherwise. The
        // first three mismatches are printed, while the count goes on to the end.
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i] && wrong++ < 3)
                ADD_FAILURE() << "value " << many[i] << " gives " << got[i] << ", alone " << want[i] << " (mode "
                              << c.mode << " " << c.low << ".." << c.high << ")";
        EXPECT_EQ(wrong, 0u);
    }
}
