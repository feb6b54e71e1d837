// Value ranges, the default window in stored units and modality units.
#include "dicom/dicomfile.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A file object with the elements a test needs, in tag order.
struct File : CDicomFile {
    // Nothing here sorts the elements, so calls go in ascending order. No VR is set in this
    // helper, while Value sets one because the same bytes read differently as SS and US.
    void Text(uint16_t g, uint16_t e, const char* value) { AppendTag(new CDicomTag(g, e, value)); }
    void Value(uint16_t g, uint16_t e, const char* vr, std::string bytes)
    {
        auto* t = new CDicomTag(g, e);
        t->SetVR(QLatin1String(vr));
        // An empty string leaves the element present with a VR but without a value, which is the
        // case the row "padding without value" needs.
        if (!bytes.empty())
            t->SetValue(uint32_t(bytes.size()), bytes.data());
        AppendTag(t);
    }
    // Takes over what has been appended so far, so elements come first, then Read, then the
    // window, range and modality calls that depend on the pixel module.
    void Read() { ReadPixelModule(*this); }
};

// Low byte first. The braces build a string of exactly two characters, so U16(0) is two NUL bytes
// and not an empty string, which Value would treat as no value.
std::string U16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

}  // namespace

TEST(Window, CtWindowInStoredUnits)
{
    File f;
    f.Text(0x0028, 0x1050, "40");
    f.Text(0x0028, 0x1051, "400");
    f.Text(0x0028, 0x1052, "-1024");
    f.Text(0x0028, 0x1053, "1");
    f.Read();
    ASSERT_TRUE(f.m_bRescalePresent);
    // The arguments are the highest and then the lowest stored value. The window elements are in
    // modality units, so the centre becomes (40 - -1024) / 1 = 1064, while the width is only
    // divided by the slope and stays 400.
    f.SetDefaultWindow(4095, 0);
    EXPECT_EQ(f.m_Window.nCenter, 1064);
    EXPECT_EQ(f.m_Window.nWidth, 400);
    EXPECT_EQ(f.m_Window.nDefaultCenter, 1064);
    EXPECT_EQ(f.m_Window.nDefaultWidth, 400);
    EXPECT_EQ(f.m_Window.nLowestCenter, 0);
    // The limits reach to twice the range: 2 * 4095 = 8190 for the centre and 2 * 4096 = 8192 for
    // the width, as 0..4095 holds 4096 values.
    EXPECT_EQ(f.m_Window.nHighestCenter, 8190);
    EXPECT_EQ(f.m_Window.nLowestWidth, 0);
    EXPECT_EQ(f.m_Window.nHighestWidth, 8192);
    EXPECT_EQ(f.ToModalityValue(1064), 40);
    // Rounded to nearest also below zero: stored 0 is -1024, not -1023.
    EXPECT_EQ(f.ToModalityValue(0), -1024);
    EXPECT_EQ(f.ToModalityValue(1), -1023);
}

TEST(Window, RoundingOfRescaledValuesAndWidths)
{
    // A value is stored * slope + intercept, but a width is scaled by the size of the slope alone.
    // With slope 0.5 and intercept -1024, stored -1 gives -1024.5 and so -1025, and width 1 gives
    // 0.5 and so 1. With slope -1 the width 400 stays positive.
    struct Row { const char* slope; const char* intercept; int stored; int modality; int width; int modalityWidth; };
    const Row rows[] = {
        {"2", "0", 200, 400, 200, 400},
        {"-1", "0", 5, -5, 400, 400},
        {"0.5", "-1024", 1, -1024, 3, 2},      // -1023.5 and 1.5 round away from zero
        {"0.5", "-1024", -1, -1025, 1, 1},
        {"0", "-10", 3, -7, 7, 7},             // a slope of 0 counts as 1
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.slope) + " / " + r.intercept);
        File f;
        f.Text(0x0028, 0x1052, r.intercept);
        f.Text(0x0028, 0x1053, r.slope);
        f.Read();
        EXPECT_EQ(f.ToModalityValue(r.stored), r.modality);
        EXPECT_EQ(f.ToModalityWidth(r.width), r.modalityWidth);
    }
    // Without rescale elements both conversions return their argument unchanged.
    File plain;
    plain.Read();
    EXPECT_EQ(plain.ToModalityValue(-7), -7);
    EXPECT_EQ(plain.ToModalityWidth(9), 9);
}

TEST(Window, DefaultWindowRules)
{
    {
        SCOPED_TRACE("slope 2: width 400 is 200 stored");
        File f;
        f.Text(0x0028, 0x1050, "100");
        f.Text(0x0028, 0x1051, "400");
        f.Text(0x0028, 0x1053, "2");
        f.Read();
        f.SetDefaultWindow(1000, 0);
        EXPECT_EQ(f.m_Window.nWidth, 200);
        // 100 / 2 = 50. With no intercept element the centre is only divided by the slope.
        EXPECT_EQ(f.m_Window.nCenter, 50);
        EXPECT_EQ(f.ToModalityWidth(200), 400);
    }
    {
        SCOPED_TRACE("slope -1 rounds the width to nearest");
        File f;
        f.Text(0x0028, 0x1050, "-300");
        f.Text(0x0028, 0x1051, "401");
        f.Text(0x0028, 0x1053, "-1");
        f.Read();
        f.SetDefaultWindow(1000, 0);
        // -300 / -1 = 300. The sign of the slope turns the centre round but must not reach the
        // width, which stays 401.
        EXPECT_EQ(f.m_Window.nCenter, 300);
        EXPECT_EQ(f.m_Window.nWidth, 401);
    }
    {
        SCOPED_TRACE("without window elements: the middle and the range");
        File f;
        f.Read();
        f.SetDefaultWindow(200, 0);
        // An unsigned range that ends at 200 is widened to 0..255, hence centre 127 and width 256
        // and not 100 and 201.
        EXPECT_EQ(f.m_Window.nCenter, 127);
        EXPECT_EQ(f.m_Window.nWidth, 256);
        f.SetDefaultWindow(999, -1000);
        // The middle is the lowest value plus half the span: -1000 + 1999 / 2 = -1000 + 999 = -1.
        // Halving the sum 999 - 1000 in integers would give 0 instead.
        EXPECT_EQ(f.m_Window.nCenter, -1);
        EXPECT_EQ(f.m_Window.nWidth, 2000);
    }
    {
        SCOPED_TRACE("a centre far outside and a width too wide are replaced");
        File f;
        f.Text(0x0028, 0x1050, "5000");
        f.Text(0x0028, 0x1051, "3000");
        f.Read();
        f.SetDefaultWindow(999, 0);
        // The range 0..999 is 1000 wide, so a centre may lie up to 500 beyond it and a width may
        // reach 2000. 5000 and 3000 break these limits and become the middle 499 and the full
        // width 1000; the second file stays just inside both.
        EXPECT_EQ(f.m_Window.nCenter, 499);
        EXPECT_EQ(f.m_Window.nWidth, 1000);
        File g;
        g.Text(0x0028, 0x1050, "1400");
        g.Text(0x0028, 0x1051, "2000");
        g.Read();
        g.SetDefaultWindow(999, 0);
        EXPECT_EQ(g.m_Window.nCenter, 1400);   // within half the range width
        EXPECT_EQ(g.m_Window.nWidth, 2000);    // not above twice the range width
    }
}

TEST(Window, PixelValueElements)
{
    // The VR decides the sign for SS and US. Under OB the element decides: the same bytes FF FF
    // are -1 as smallest value and 65535 as largest. Four bytes are read as one signed
    // little-endian number, and six bytes count as no value.
    struct Row { const char* what; uint16_t element; const char* vr; std::string bytes; bool present; int value; };
    const Row rows[] = {
        {"padding SS", 0x0120, "SS", U16(0x8000), true, -32768},
        {"padding US", 0x0120, "US", U16(0x8000), true, 32768},
        {"padding without value", 0x0120, "US", "", false, 0},
        {"padding 4 bytes", 0x0120, "OB", std::string("\xFE\xFF\xFF\xFF", 4), true, -2},
        {"padding 6 bytes", 0x0120, "OB", std::string("\1\2\3\4\5\6", 6), false, 0},
        {"smallest OB", 0x0106, "OB", U16(0xFFFF), true, -1},
        {"largest OB", 0x0107, "OB", U16(0xFFFF), true, 65535},
        {"smallest valid", 0x0104, "US", U16(12), true, 12},
        {"largest valid", 0x0105, "US", U16(4000), true, 4000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        File f;
        // Read is not called: these getters work from the appended element itself.
        f.Value(0x0028, r.element, r.vr, r.bytes);
        int32_t value = 0;
        const bool present = r.element == 0x0120 ? f.GetPixelPaddingValue(value)
                           : (r.element == 0x0106 || r.element == 0x0104) ? f.GetSmallestPixelValue(value)
                           : f.GetLargestPixelValue(value);
        EXPECT_EQ(present, r.present);
        // The number is compared only where a value is expected, so the test does not fix what an
        // absent one leaves in the variable.
        if (r.present) {
            EXPECT_EQ(value, r.value);
        }
    }
}

TEST(Window, PixelRangeLeavesTheSamplesAlone)
{
    File f;
    f.Value(0x0028, 0x0106, "US", U16(0));
    f.Value(0x0028, 0x0107, "US", U16(1000));
    f.Read();
    std::vector<uint16_t> samples = {5, 4095, 200, 1000, 1001};
    const std::vector<uint16_t> stored = samples;
    int32_t highest = 0, lowest = 0;
    // Starts as the opposite of the expected result, so the call has to write it.
    bool isSigned = true;
    // The length is in bytes, two for each sample. 4095 and 1001 lie above the largest value 1000
    // given by the file and are passed over, so the highest is 1000, which is also returned.
    EXPECT_EQ(f.FindPixelRange(samples.data(), uint32_t(samples.size() * 2), highest, lowest, isSigned), 1000);
    EXPECT_EQ(highest, 1000);
    EXPECT_EQ(lowest, 5);
    EXPECT_FALSE(isSigned);
    EXPECT_EQ(samples, stored);   // a later save keeps every stored value
    EXPECT_EQ(f.m_nDecodedMax, 1000);
    EXPECT_EQ(f.m_nDecodedMin, 5);
}

TEST(Window, PixelRangeRules)
{
    {
        SCOPED_TRACE("signed data: padding samples take no part");
        File f;
        f.Value(0x0028, 0x0103, "US", U16(1));
        // Element 0x0103 with value 1 makes the samples signed. The padding -2000 would otherwise
        // be the lowest value and stretch the range far below -1000.
        f.Value(0x0028, 0x0120, "SS", U16(uint16_t(-2000)));
        f.Read();
        std::vector<uint16_t> s = {uint16_t(-2000), uint16_t(-1000), 300, uint16_t(-2000)};
        int32_t hi = 0, lo = 0;
        bool isSigned = false;
        f.FindPixelRange(s.data(), uint32_t(s.size() * 2), hi, lo, isSigned);
        EXPECT_TRUE(isSigned);
        EXPECT_EQ(lo, -1000);
        EXPECT_EQ(hi, 300);
    }
    {
        SCOPED_TRACE("unsigned data up to 200 counts as 0..255");
        File f;
        f.Read();
        std::vector<uint16_t> s = {17, 200};
        int32_t hi = 0, lo = 0;
        bool isSigned = false;
        f.FindPixelRange(s.data(), 4, hi, lo, isSigned);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 255);
        f.SetDefaultWindow(hi, lo);
        EXPECT_EQ(f.m_Window.nCenter, 127);
        EXPECT_EQ(f.m_Window.nWidth, 256);
    }
    {
        SCOPED_TRACE("every sample padding");
        File f;
        f.Value(0x0028, 0x0103, "US", U16(1));
        f.Value(0x0028, 0x0120, "SS", U16(7));
        f.Read();
        std::vector<uint16_t> s = {7, 7};
        int32_t hi = 0, lo = 0;
        bool isSigned = false;
        // No sample is left to form a range. The results are not checked directly, only through
        // the window limits: 510 is 2 * 255, so the outcome is the same as for 0..255.
        f.FindPixelRange(s.data(), 4, hi, lo, isSigned);
        f.SetDefaultWindow(hi, lo);
        EXPECT_EQ(f.m_Window.nLowestCenter, 0);
        EXPECT_EQ(f.m_Window.nHighestCenter, 510);
    }
}
