// Gamma, brightness and contrast, curves and hue: the worked vectors, the mended 0 / 0
// cases, the preview's counts, and every format against the numpy reference.
#include "adjusttest.h"
#include "imgref.h"

#include <gtest/gtest.h>

using namespace adjusttest;

namespace {

// Runs one operation over a row of 8-bit grey values and gives the resulting values, so a tone
// curve can be checked as a plain list of inputs and outputs.
std::vector<int32_t> Through(const std::vector<uint8_t>& in, const std::function<MCImage*(MCImageProcessor&)>& op)
{
    // One pixel per value, in a single row: the output list has the same length and order as the
    // input.
    MCImage image = Grey8(in, uint32_t(in.size()), 1);
    MCImageProcessor p(&image);
    // The Owned temporary lives until the end of the full expression, so the values are copied out
    // before the result image is freed.
    return Values(Owned(op(p)).get());
}

// The test curve the reference builds too: ((i * mult) mod n) / (n - 1).
std::vector<double> TestCurve(int64_t n, int64_t mult)
{
    // Needs n of at least 2, since the divisor is n - 1. The multiplier makes the curve jump up
    // and down instead of rising: with n = 256 and mult = 37, entry 6 is 222 / 255 and entry 7 is
    // 259 mod 256 = 3, so 3 / 255. An entry read one place off therefore shows up as a large
    // difference.
    std::vector<double> c(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        c[std::size_t(i)] = double((i * mult) % n) / double(n - 1);
    return c;
}

}  // namespace

TEST(ToneCurves, Gamma)
{
    // Eight bits round to nearest: 255 * (64 / 255)^(1/2) = 127.75 gives 128, and 128 gives
    // 180.67, so 181. At gamma 0.5 the exponent is 2: 64 * 64 / 255 = 16.06 gives 16.
    EXPECT_EQ(Through({1, 64, 128}, [](MCImageProcessor& p) { return p.GammaCorrection(2); }),
              (std::vector<int32_t>{16, 128, 181}));
    EXPECT_EQ(Through({64, 128}, [](MCImageProcessor& p) { return p.GammaCorrection(0.5); }),
              (std::vector<int32_t>{16, 64}));
    // Out of 0.2..5 the gamma is clamped.
    EXPECT_EQ(Through({64}, [](MCImageProcessor& p) { return p.GammaCorrection(0.1); }),
              Through({64}, [](MCImageProcessor& p) { return p.GammaCorrection(0.2); }));
    EXPECT_EQ(Through({64}, [](MCImageProcessor& p) { return p.GammaCorrection(8); }),
              Through({64}, [](MCImageProcessor& p) { return p.GammaCorrection(5); }));

    // Sixteen bits truncate where eight bits round: 4095 * (1 / 4095)^(1/2) = 63.99 gives 63, and
    // 1024 gives 2047.75, so 2047. Sharing one rounding rule between the two paths would break one
    // of these vectors.
    MCImage u12 = Grey16({1, 1024}, 2, 1, false, 0, 4095);
    EXPECT_EQ(Values(Owned(MCImageProcessor(&u12).GammaCorrection(2)).get()), (std::vector<int32_t>{63, 2047}));
    // A one-value range stays at min at every gamma and contrast (no 0 / 0).
    MCImage flat = Grey16({500, 500}, 2, 1, false, 500, 500);
    for (double g : {0.2, 1.0, 5.0})
        EXPECT_EQ(Values(Owned(MCImageProcessor(&flat).GammaCorrection(g)).get()), (std::vector<int32_t>{500, 500}));
    // Contrast is tried at both ends, at zero and in between, because the range that the stretch
    // divides by is zero here whatever the contrast.
    for (int16_t c : {-100, 0, 50, 100})
        EXPECT_EQ(Values(Owned(MCImageProcessor(&flat).BrightnessContrast(0, c)).get()), (std::vector<int32_t>{500, 500}));
}

TEST(ToneCurves, BrightnessAndContrastOnEightBits)
{
    // Brightness and contrast with a row of inputs and the outputs they must give.
    struct Case {
        int16_t b, c;
        std::vector<uint8_t> in;
        std::vector<int32_t> out;
    };
    // Brightness is a percentage of 255: 20 adds 51, so 0 gives 51 and 204 gives 255; -20 takes 51
    // from 100 and leaves 49. At contrast 50 a brightness of 10 lifts the result for 100 from 71
    // to 123, about twice the 25.5 it adds alone, so the contrast stretches the shift too.
    // Contrast 100 splits the values between 127 and 128, and -100 draws them together at the
    // middle, where the lower half ends on 128 and the upper on 127.
    const Case cases[] = {
        {20, 0, {0, 204}, {51, 255}},
        {-20, 0, {100}, {49}},
        {0, 50, {64, 100, 127, 128, 200}, {2, 71, 128, 128, 255}},
        {10, 50, {100}, {123}},
        {0, 100, {0, 127, 128, 255}, {0, 0, 255, 255}},
        {0, -100, {0, 127, 128, 255}, {128, 128, 127, 127}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Through(k.in, [&](MCImageProcessor& p) { return p.BrightnessContrast(k.b, k.c); }), k.out)
            << "brightness " << k.b << " contrast " << k.c;

    // MONOCHROME1 shows low values bright: a positive brightness lowers them.
    MCImage mono = Grey8({100}, 1, 1);
    // The flag is written straight into the block before the processor runs. Brightness 20 then
    // takes 51 away instead of adding it: 100 - 51 = 49, the result that -20 gives on an ordinary
    // image.
    SetBlockField<uint8_t>(mono.GetBlock(), MCBlockOffset::Monochrome1, 1);
    EXPECT_EQ(Values(Owned(MCImageProcessor(&mono).BrightnessContrast(20, 0)).get())[0], 49);
}

TEST(ToneCurves, SixteenBitContrastThatDrawsTheRangeToOneValueKeepsIt)
{
    // -1000..1000 at contrast 100: the first step draws the range to 0 (nlo = nhi).
    MCImage image = Grey16({-1000, 0, 1000}, 3, 1, true, -1000, 1000);
    // Contrast 100 differs by format: 8 bits split into 0 and 255, while this 16-bit range ends on
    // its midpoint, 0.
    Owned r(MCImageProcessor(&image).BrightnessContrast(0, 100));
    ASSERT_TRUE(r);
    EXPECT_EQ(Values(r.get()), (std::vector<int32_t>{0, 0, 0}));
}

TEST(ToneCurves, BrightnessContrastCountsTheResultsSelectedPixels)
{
    // Counts: final value (8 bits), luminance of the final colour, final value - min (16 bits).
    const auto sel = Rect(3, 2, {0, 0, 1, 1});
    MCImage g8 = Grey8({10, 20, 30, 40, 50, 60}, 3, 2);
    MCImage c24 = Colour({10, 200, 30, 40, 50, 60, 1, 2, 3, 250, 0, 9, 90, 90, 90, 7, 7, 7}, 3, 2);
    // The first pixel lies below the range's minimum of 0 and inside the selection, to show that
    // such a pixel is passed over.
    MCImage g16 = Grey16({-5, 100, 200, 300, 400, 500}, 3, 2, true, 0, 999);
    for (MCImage* image : {&g8, &c24, &g16}) {
        // Contrast 0 and a contrast other than 0, since the counts must agree with the final
        // pixels whether or not the range is stretched.
        for (int16_t contrast : {0, 30}) {
            // Filled with -1 so that an entry the call fails to write is seen, even one whose
            // count should be 0. The 1000 entries are what the 16-bit range 0..999 needs.
            std::vector<int32_t> counts(1000, -1);
            Owned r(MCImageProcessor(image, sel.get()).BrightnessContrast(15, contrast, counts.data()));
            ASSERT_TRUE(r);
            const auto v = Values(r.get());
            // The expected counts are built from the result image itself, so this checks that
            // counts and pixels agree and not the tone values, which other tests cover.
            std::vector<int32_t> want(image->GetBitsPerPixel() == 16 ? 1000 : 256, 0);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    // Row-major pixel number; the colour branch multiplies it by 3 because its
                    // values lie three to a pixel.
                    const int i = y * 3 + x;
                    if (image->GetBitsPerPixel() == 8)
                        ++want[std::size_t(v[std::size_t(i)])];
                    else if (image->GetBitsPerPixel() == 24)
                        ++want[Luminance(unsigned(v[3 * i]), unsigned(v[3 * i + 1]), unsigned(v[3 * i + 2]))];
                    else if (Values(image)[std::size_t(i)] >= 0)   // below min: neither changed nor counted
                        ++want[std::size_t(v[std::size_t(i)])];
                }
            // Drops the tail, which is not compared: the 8-bit and 24-bit images use 256 entries
            // of the 1000.
            counts.resize(want.size());
            EXPECT_EQ(counts, want) << image->GetBitsPerPixel() << " bits, contrast " << contrast;
            // The pixel below the minimum keeps its value although it is selected.
            if (image == &g16) {
                EXPECT_EQ(v[0], -5);
            }
        }
    }
}

TEST(ToneCurves, CurvesAndHue)
{
    // The curve holds outputs in 0..1, one entry per input value, so i / 255 maps a value to
    // itself.
    std::vector<double> straight(256);
    for (int i = 0; i < 256; ++i)
        straight[std::size_t(i)] = i / 255.0;
    // 0.999 * 255 = 254.7 must give 254: curve results are truncated, and rounding would give 255
    // here.
    straight[200] = 0.999;
    const auto v = Through({0, 77, 200, 255}, [&](MCImageProcessor& p) { return p.Curves(straight.data()); });
    EXPECT_EQ(v, (std::vector<int32_t>{0, 77, 254, 255}));
    MCImage g = Grey8({1}, 1, 1);
    // A null curve is refused with a null result, not answered with a copy.
    EXPECT_EQ(MCImageProcessor(&g).Curves(nullptr), nullptr);

    // One colour pixel under a hue shift in degrees and saturation and value changes in percent.
    struct Case {
        int32_t h, s, v;
        std::vector<uint8_t> in;
        std::vector<int32_t> out;
    };
    // Draining the saturation leaves the largest channel, 200, in all three. Half a turn takes red
    // to cyan. Magenta has hue 300, and 60 more makes 360, which must wrap to 0 and come out red.
    const Case cases[] = {
        {0, -100, 0, {200, 100, 50}, {200, 200, 200}},
        {180, 0, 0, {255, 0, 0}, {0, 255, 255}},
        {60, 0, 0, {255, 0, 255}, {255, 0, 0}},
    };
    for (const Case& k : cases) {
        MCImage image = Colour(k.in, 1, 1);
        EXPECT_EQ(Values(Owned(MCImageProcessor(&image).HueSaturationValue(k.h, k.s, k.v)).get()), k.out);
    }
    // Grey pixels have no hue to change, so the values come back as they were, in a new image.
    MCImage g16 = Grey16({7, 9}, 2, 1, false, 0, 4095);
    EXPECT_EQ(Values(Owned(MCImageProcessor(&g16).HueSaturationValue(30, 50, 50)).get()), (std::vector<int32_t>{7, 9}));
}

TEST(ToneCurves, EveryFormatMatchesTheReference)
{
    VL_REQUIRE_IMGREF();
    std::vector<imgref::SweepOp> ops = {
        {"Gamma 2", "GammaCorrection", R"({"gamma": 2.0})", [](MCImageProcessor& p) { return p.GammaCorrection(2.0); }},
        {"Gamma 0.3", "GammaCorrection", R"({"gamma": 0.3})", [](MCImageProcessor& p) { return p.GammaCorrection(0.3); }},
        {"GammaRGB", "GammaCorrectionRGB", R"({"red": 1.7, "green": 0.4, "blue": 9.0})",
         [](MCImageProcessor& p) { return p.GammaCorrectionRGB(1.7, 0.4, 9.0); }},
        {"Curves", "Curves", R"({"mult": 37})",
         [](MCImageProcessor& p) {
             // The curve's length depends on the source, so it is built inside the operation: 256
             // entries, or one for each value from minimum to maximum at 16 bits. A range of
             // -1024..3071 needs 4096. The 64-bit cast comes before the subtraction so that a wide
             // range can't overflow.
             const MCImageHeader h = MCImageHeader::Read(p.GetSource()->GetBlock());
             const int64_t n = h.bitsPerPixel == 16 ? int64_t(h.maximum) - h.minimum + 1 : 256;
             const std::vector<double> c = TestCurve(n, 37);
             return p.Curves(c.data());
         }},
        {"CurvesRGB", "CurvesRGB", R"({"mults": [37, 101, 7]})",
         [](MCImageProcessor& p) {
             // The three multipliers must stay in the order of the JSON list. They differ so that
             // a mixed-up channel can't go unnoticed.
             const std::vector<double> r = TestCurve(256, 37), g = TestCurve(256, 101), b = TestCurve(256, 7);
             return p.CurvesRGB(r.data(), g.data(), b.data());
         }},
        {"HSV", "HueSaturationValue", R"({"hue": 75, "saturation": 30, "value": -20})",
         [](MCImageProcessor& p) { return p.HueSaturationValue(75, 30, -20); }},
        {"HSV2", "HueSaturationValue", R"({"hue": -170, "saturation": -60, "value": 45})",
         [](MCImageProcessor& p) { return p.HueSaturationValue(-170, -60, 45); }},
    };
    // Covers no change, brightness alone in both directions, contrast alone, both together, the
    // extreme contrast 100 and a negative contrast.
    const int16_t pairs[][2] = {{0, 0}, {25, 0}, {-40, 0}, {0, 50}, {10, 50}, {0, 100}, {-15, -60}, {30, 85}};
    for (const auto& bc : pairs) {
        // Copied into locals that the lambda takes by value, because it runs in the sweep, after
        // this loop has ended.
        const int16_t b = bc[0], c = bc[1];
        // Label, JSON and call come from the same two numbers, so these rows can't drift apart as
        // typed ones can.
        ops.push_back({"BrightnessContrast " + std::to_string(b) + " " + std::to_string(c), "BrightnessContrast",
                       "{\"brightness\": " + std::to_string(b) + ", \"contrast\": " + std::to_string(c) + "}",
                       [=](MCImageProcessor& p) { return p.BrightnessContrast(b, c); }});
    }
    EXPECT_TRUE(imgref::Sweep(ops));
}

TEST(ToneCurves, HueSaturationValueOfEveryColourEqualsThePixelByPixelConversion)
{
    // Every 24-bit colour once, and the 32-bit layout's fourth byte, against RGBToHSV, the
    // change and HSVToRGB pixel by pixel, for shifts that wrap the hue both ways, drain or
    // saturate the colour and reach past a whole turn.
    const uint32_t side = 4096;
    std::vector<uint8_t> rgb(std::size_t(side) * side * 3);
    // The pixel number is the colour: 66051 is 0x010203 and becomes 1, 2, 3. A failing pixel's
    // index thus tells its colour.
    for (uint32_t i = 0; i < side * side; ++i) {
        rgb[3 * std::size_t(i)] = uint8_t(i >> 16);
        rgb[3 * std::size_t(i) + 1] = uint8_t(i >> 8);
        rgb[3 * std::size_t(i) + 2] = uint8_t(i);
    }
    MCImage image(rgb.data(), side, side, 24, false, 0, 0);
    struct Change {
        int32_t h, s, v;
    } const changes[] = {{40, 20, -10}, {-170, -100, 45}, {300, 100, 100}, {725, -37, -100}, {0, 0, 0}};
    for (const Change& c : changes) {
        SCOPED_TRACE(std::to_string(c.h) + " " + std::to_string(c.s) + " " + std::to_string(c.v));
        std::unique_ptr<MCImage> out(MCImageProcessor(&image).HueSaturationValue(c.h, c.s, c.v));
        ASSERT_TRUE(out);
        const unsigned char* got = out->GetPixels();
        // Stops after five differences; a broken rule could otherwise report millions.
        int wrong = 0;
        for (std::size_t i = 0; i < std::size_t(side) * side && wrong < 5; ++i) {
            const uint8_t* p = &rgb[3 * i];
            double h, sat, val;
            RGBToHSV(p[0], p[1], p[2], h, sat, val);
            // The shift is followed by at most one turn's correction. Hue 10 with -170 gives -160,
            // then 200. Hue 10 with 725 gives 735, then 375, still above a turn, and goes to
            // HSVToRGB like that; the processor's result must match it.
            h += c.h;
            if (h < 0)
                h += 360;
            else if (h >= 360)
                h -= 360;
            // Changes are relative to the pixel's own value: saturation 0.5 with 20 gives 0.6, not
            // 0.7. A saturation of 0 therefore stays 0, and greys stay grey at any setting. The
            // clamp holds full colours at 1.
            sat = std::clamp(sat + sat * c.s / 100.0, 0.0, 1.0);
            val = std::clamp(val + val * c.v / 100.0, 0.0, 1.0);
            uint8_t want[3];
            // Without saturation the hue has no meaning, so the three channels take the truncated
            // value directly.
            if (sat == 0)
                want[0] = want[1] = want[2] = uint8_t(std::trunc(val * 255.0));
            else
                HSVToRGB(h, sat, val, want[0], want[1], want[2]);
            // The && counts only real differences, since ++wrong runs only after memcmp finds one.
            // The pixel offset assumes rows that follow each other without padding; 4096 * 3 bytes
            // is already a multiple of 4.
            if (std::memcmp(want, got + 3 * i, 3) != 0 && ++wrong)
                ADD_FAILURE() << "colour " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ": "
                              << int(got[3 * i]) << "," << int(got[3 * i + 1]) << "," << int(got[3 * i + 2])
                              << ", expected " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
        }
    }
    // 32 bits: the same colours through the same rule, the fourth byte kept.
    std::vector<uint8_t> rgba(std::size_t(61) * 4 * 47);
    // i * 37 alone repeats every 256 bytes; the slowly growing i / 3 breaks that up and gives more
    // varied colours.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 37 + i / 3);
    MCImage wide(rgba.data(), 61, 47, 32, false, 0, 0);
    std::unique_ptr<MCImage> out(MCImageProcessor(&wide).HueSaturationValue(-75, 30, 20));
    ASSERT_TRUE(out);
    // The expected value comes from the 24-bit path, one pixel at a time, so the two layouts are
    // tied to each other here and the 24-bit rule to the conversion functions above.
    for (std::size_t i = 0; i < std::size_t(61) * 47; ++i) {
        const uint8_t* p = &rgba[4 * i];
        std::vector<uint8_t> one = {p[0], p[1], p[2]};
        MCImage single(one.data(), 1, 1, 24, false, 0, 0);
        std::unique_ptr<MCImage> o(MCImageProcessor(&single).HueSaturationValue(-75, 30, 20));
        ASSERT_EQ(std::memcmp(o->GetPixels(), out->GetPixels() + 4 * i, 3), 0) << "pixel " << i;
        ASSERT_EQ(out->GetPixels()[4 * i + 3], p[3]) << "pixel " << i;
    }
}
