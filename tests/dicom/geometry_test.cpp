// Pixel spacing, slice thickness, direction cosines, edge letters and their
// setters, also under a German locale (decimal comma).
#include "dicom/dicomheader.h"
#include "dicom/geometry.h"
#include "support/testsupport.h"
#include <iterator>

namespace {

// Builds the tag as a local, so the tests rely on the header keeping nothing that points at it
// after the call. They also rely on a second Put to the same tag replacing the value:
// SliceThickness goes from empty to 2.5 to 20000 on one header.
void Put(CDicomHeader& h, uint16_t g, uint16_t e, const char* value)
{
    CDicomTag t(g, e, value);
    h.InsertTag(&t);
}

// Returns the stored bytes with their padding, so comparisons also cover the trailing blank. The
// marker text keeps a missing element apart from one that is present but empty.
QByteArray Bytes(const CDicomHeader& h, uint16_t g, uint16_t e)
{
    const CDicomTag* t = h.FindTag(g, e);
    return t ? t->GetValueByteArray() : QByteArray("<absent>");
}

struct Letters { const char* left; const char* right; const char* top; const char* bottom; };

// The ASSERT inside returns from this helper only; the calling test carries on with its next row.
void ExpectMarkers(const CDicomHeader& h, const Letters& want, const char* what)
{
    MCOrientationMarkers m;
    ASSERT_TRUE(h.GetOrientationMarkers(m)) << what;
    EXPECT_EQ(m.left, QLatin1String(want.left)) << what;
    EXPECT_EQ(m.right, QLatin1String(want.right)) << what;
    EXPECT_EQ(m.top, QLatin1String(want.top)) << what;
    EXPECT_EQ(m.bottom, QLatin1String(want.bottom)) << what;
}

}  // namespace

// CR, DX and MG take no spacing from (0028,0030) and need (0018,1164); for MR it is the other way
// round. The rows "dx" and "MG " show that case and a trailing blank in the modality make no
// difference, and an empty modality reads (0028,0030).
TEST(Geometry, PixelSpacingSourceFollowsTheModality)
{
    struct Row { const char* modality; bool pixel; bool imager; bool expected; };
    const Row rows[] = {
        {"CR", true, false, false}, {"dx", true, false, false}, {"MG ", true, false, false},
        {"MR", false, true, false}, {"CR", false, true, true},  {"", true, false, true},
        {"CT", true, true, true},
    };
    for (const Row& r : rows) {
        CDicomHeader h;
        Put(h, 0x0008, 0x0060, r.modality);
        if (r.pixel) Put(h, 0x0028, 0x0030, "0.5");
        if (r.imager) Put(h, 0x0018, 0x1164, "0.5");
        double row = -1, column = -1;
        EXPECT_EQ(h.GetPixelSpacing(row, column), r.expected) << r.modality;
        if (r.expected) {
            EXPECT_EQ(row, 0.5);
            EXPECT_EQ(column, 0.5);
        }
    }
}

// A single number serves for both directions. A number outside 0.00001 to 10000, bounds included,
// is returned as 0 and makes the result false, while the other number is still delivered:
// "20000\1" gives row 0 and column 1. The outputs are therefore written on failure too.
TEST(Geometry, PixelSpacingValuesAndRange)
{
    struct Row { const char* value; double row; double column; bool ok; };
    const Row rows[] = {
        {"0.5", 0.5, 0.5, true},          {"0.3\\0.000001", 0.3, 0.0, false},
        {"20000\\1", 0.0, 1.0, false},    {" 0.25\\0.5", 0.25, 0.5, true},
        {"abc", 0.0, 0.0, false},         {"1\\2\\3", 1.0, 2.0, true},   // "2\3" reads as 2
        {"-1\\1", 0.0, 1.0, false},       {"10000\\0.00001", 10000.0, 0.00001, true},
    };
    for (const Row& r : rows) {
        CDicomHeader h;
        Put(h, 0x0028, 0x0030, r.value);
        double row = -1, column = -1;
        EXPECT_EQ(h.GetPixelSpacing(row, column), r.ok) << r.value;
        EXPECT_DOUBLE_EQ(row, r.row) << r.value;
        EXPECT_DOUBLE_EQ(column, r.column) << r.value;
    }
    // Without the element nothing is written, unlike the failing rows above, so the caller's 7 and
    // 8 survive.
    CDicomHeader none;
    double row = 7, column = 8;
    EXPECT_FALSE(none.GetPixelSpacing(row, column));
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 8);
}

TEST(Geometry, SliceThickness)
{
    CDicomHeader h;
    double t = 9;
    EXPECT_FALSE(h.GetSliceThickness(t));
    EXPECT_EQ(t, 9);
    // The element exists but has no value. That counts as success with thickness 0, whereas a
    // missing element fails and leaves the output alone.
    CDicomTag empty(0x0018, 0x0050);
    h.InsertTag(&empty);
    EXPECT_TRUE(h.GetSliceThickness(t));
    EXPECT_EQ(t, 0.0);
    Put(h, 0x0018, 0x0050, "2.5");
    EXPECT_TRUE(h.GetSliceThickness(t));
    EXPECT_EQ(t, 2.5);
    Put(h, 0x0018, 0x0050, "20000");   // no range check
    EXPECT_TRUE(h.GetSliceThickness(t));
    EXPECT_EQ(t, 20000.0);
}

// Success needs exactly six pieces, but the outputs are filled along the way. After a false result
// they can hold a mix of new and old numbers.
TEST(Geometry, ImageOrientationCountsPieces)
{
    struct Row { const char* value; bool ok; double expected[6]; };
    const Row rows[] = {
        {"1\\0\\0\\0\\1\\0", true, {1, 0, 0, 0, 1, 0}},
        {" 0.5\\-0.5\\0\\0\\0\\-1 ", true, {0.5, -0.5, 0, 0, 0, -1}},
        {"1\\0\\0\\0\\1\\0\\", true, {1, 0, 0, 0, 1, 0}},     // nothing after the last backslash
        {"1\\\\0\\0\\1\\0", true, {1, 0, 0, 0, 1, 0}},        // an empty piece counts as 0
        {"1\\0\\0\\0\\1", false, {1, 0, 0, 0, 1, 9}},         // five: the sixth output is untouched
        {"1\\0\\0\\0\\1\\0\\7", false, {1, 0, 0, 0, 1, 0}},   // seven
    };
    for (const Row& r : rows) {
        CDicomHeader h;
        Put(h, 0x0020, 0x0037, r.value);
        // No row contains a 9, so a 9 left over marks an output that was not written.
        double v[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(h.GetImageOrientation(v[0], v[1], v[2], v[3], v[4], v[5]), r.ok) << r.value;
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(v[i], r.expected[i]) << r.value << " #" << i;
    }
}

// The first three cosines point to the right edge and the last three to the bottom; left and top
// get the opposite letters. For 1\0\0 the right edge is L and the left R. (0020,0020) is consulted
// only if (0020,0037) does not give six values. Its first part names the right edge and its second
// the bottom, split at a backslash or slash: "A/FR" gives right A, left P, bottom FR, top HL.
TEST(Geometry, EdgeLetters)
{
    struct Row { const char* orientation; const char* patient; Letters want; };
    const Row rows[] = {
        {"1\\0\\0\\0\\1\\0", nullptr, {"R", "L", "A", "P"}},
        {"0\\1\\0\\0\\0\\-1", nullptr, {"A", "P", "H", "F"}},
        {"0.7071\\0.7071\\0\\0\\0\\-1", nullptr, {"RA", "LP", "H", "F"}},
        {"1\\0.0015\\0\\0\\1\\0", nullptr, {"R", "L", "A", "P"}},          // 0.0015 adds no letter
        {"1\\0.002\\0\\0\\1\\0", nullptr, {"RA", "LP", "A", "P"}},
        {"-1\\0\\0\\0\\-1\\0", nullptr, {"L", "R", "P", "A"}},
        {"0\\0\\0\\0\\0\\0", "L\\P", {"", "", "", ""}},                   // six zeros still win
        {"1\\0\\0\\0\\1", "L\\P", {"R", "L", "A", "P"}},                   // five values: fallback
        {"1\\0\\0\\0\\1\\0\\0", "A/FR", {"P", "A", "HL", "FR"}},           // seven values: fallback
        {nullptr, "A/FR", {"P", "A", "HL", "FR"}},
        {nullptr, "la\\ P", {"", "", "A", "P"}},                           // lower case is skipped
        {nullptr, "HF", {"FH", "HF", "", ""}},                             // no separator
    };
    for (const Row& r : rows) {
        CDicomHeader h;
        // A null pointer leaves the element out altogether, which is how the rows reach the
        // fallback.
        if (r.orientation) Put(h, 0x0020, 0x0037, r.orientation);
        if (r.patient) Put(h, 0x0020, 0x0020, r.patient);
        ExpectMarkers(h, r.want, r.orientation ? r.orientation : r.patient);
    }
    CDicomHeader none;
    MCOrientationMarkers kept{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // With neither element present the call fails and the caller's letters stay as they were.
    EXPECT_FALSE(none.GetOrientationMarkers(kept));
    EXPECT_EQ(kept.left, QLatin1String("a"));
    EXPECT_EQ(kept.bottom, QLatin1String("d"));
}

// The old value picks the notation: an "e" in it gives %e, an "E" gives %E, anything else or no
// element gives %f. The joined text is padded to an even length: 0.250000 twice plus the backslash
// is 17 characters, so one blank follows.
TEST(Geometry, SpacingAndThicknessSetters)
{
    struct Row { const char* old; double row; double column; const char* expected; };
    const Row rows[] = {
        {nullptr, 0.25, 0.25, "0.250000\\0.250000 "},
        {"1.5e-1\\1.5e-1", 0.25, 0.25, "2.500000e-01\\2.500000e-01 "},
        {"1.5E-1\\1.5E-1", 0.25, 4000, "2.500000E-01\\4.000000E+03 "},
        {"0.5\\0.5", 1.0 / 3, 2, "0.333333\\2.000000 "},
        {nullptr, 0.000001, 20000, "0.000001\\20000.000000 "},   // stored unchecked
        // A DS value holds 16 characters: longer "%f" forms take the most precise form that fits.
        {nullptr, 123456789012.5, 1e20, "123456789012.5\\1e+20"},
        {nullptr, -123456789.0625, 0.5, "-123456789.0625\\0.500000"},
    };
    for (const Row& r : rows) {
        CDicomHeader h;
        if (r.old) Put(h, 0x0028, 0x0030, r.old);
        h.SetPixelSpacing(r.row, r.column);
        EXPECT_EQ(Bytes(h, 0x0028, 0x0030), QByteArray(r.expected)) << (r.old ? r.old : "none");
        EXPECT_EQ(h.FindTag(0x0028, 0x0030)->GetVR(), QLatin1String("DS"));
    }
    CDicomHeader h;
    h.SetSliceThickness(1.25);
    EXPECT_EQ(Bytes(h, 0x0018, 0x0050), QByteArray("1.250000"));
    // An old value with an exponent switches this setter to %e as well; the 12 characters of the
    // result need no blank.
    Put(h, 0x0018, 0x0050, "5e0");
    h.SetSliceThickness(3);
    EXPECT_EQ(Bytes(h, 0x0018, 0x0050), QByteArray("3.000000e+00"));
    // Group lengths are kept up.
    ASSERT_NE(h.FindTag(0x0018, 0x0000), nullptr);
    // The only other element in the group takes 8 bytes for its header and 12 for "3.000000e+00".
    // The group length element does not count itself.
    EXPECT_EQ(h.FindTag(0x0018, 0x0000)->GetIntValue(), 8 + 12);
}

TEST(Geometry, SetterTextsMatchPythonFormatting)
{
    // Python's printf-style formatting is an independent reference for %f/%e/%E.
    VL_REQUIRE_PYDICOM();
    // The longest %f text here is 98765.432100 with 12 characters, so the 16 character limit never
    // forces another form and plain printf output is the right reference.
    const double values[] = {0.25, 1.0 / 3, 123.456789, 1e-7, 98765.4321, 0.0};
    QStringList args;
    // 17 significant digits bring a double back unchanged, so Python formats the same number as
    // the setter.
    for (double v : values) args << QString::number(v, 'g', 17);
    const vltest::ToolResult py = vltest::RunPython(
        QStringLiteral("import sys\n"
                       "for a in sys.argv[1:]:\n"
                       "    v = float(a)\n"
                       "    print('%f\\\\%f|%e\\\\%e|%E\\\\%E' % (v, v, v, v, v, v))\n"),
        args);
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    const QList<QByteArray> lines = py.out.trimmed().split('\n');
    // The loop below indexes the lines by value, so a missing line has to stop the test here.
    ASSERT_EQ(lines.size(), qsizetype(std::size(values)));
    // The order must match the %f, %e and %E columns printed by the script, since one index picks
    // both.
    const char* olds[3] = {"1", "1e0", "1E0"};
    for (size_t i = 0; i < std::size(values); ++i) {
        const QList<QByteArray> forms = lines[qsizetype(i)].split('|');
        for (int f = 0; f < 3; ++f) {
            CDicomHeader h;
            Put(h, 0x0028, 0x0030, olds[f]);
            h.SetPixelSpacing(values[i], values[i]);
            QByteArray expected = forms[f];
            // Python does not pad. Two equal texts and a backslash always have an odd length, so a
            // blank is due.
            if (expected.size() % 2) expected += ' ';
            EXPECT_EQ(Bytes(h, 0x0028, 0x0030), expected) << values[i];
        }
    }
}

// Parsing that followed the locale would stop at the point and read 0.3 as 0, and printing would
// give 0,250000. DICOM text needs the point whatever the locale is.
TEST(Geometry, SpacingThicknessAndMarkersUnderAGermanLocale)
{
    vltest::GermanLocale german;
    if (!german.active()) VL_SKIP_OR_FAIL(vltest::GermanLocale::kMissing);
    CDicomHeader h;
    Put(h, 0x0028, 0x0030, "0.3\\0.5");
    double row = 0, column = 0;
    EXPECT_TRUE(h.GetPixelSpacing(row, column));
    EXPECT_EQ(row, 0.3);
    EXPECT_EQ(column, 0.5);
    Put(h, 0x0018, 0x0050, "2.5");
    double thickness = 0;
    EXPECT_TRUE(h.GetSliceThickness(thickness));
    EXPECT_EQ(thickness, 2.5);
    Put(h, 0x0020, 0x0037, "0.7071\\0.7071\\0\\0\\0\\-1");
    ExpectMarkers(h, {"RA", "LP", "H", "F"}, "oblique");

    // Covers both notations, as %f and %e would each pick up the decimal comma.
    CDicomHeader s;
    s.SetPixelSpacing(0.25, 0.25);
    EXPECT_EQ(Bytes(s, 0x0028, 0x0030), QByteArray("0.250000\\0.250000 "));
    Put(s, 0x0028, 0x0030, "1.5e-1\\1.5e-1");
    s.SetPixelSpacing(0.25, 0.25);
    EXPECT_EQ(Bytes(s, 0x0028, 0x0030), QByteArray("2.500000e-01\\2.500000e-01 "));
    s.SetSliceThickness(1.5);
    EXPECT_EQ(Bytes(s, 0x0018, 0x0050), QByteArray("1.500000"));
}

// Only 0 and 1 are accepted. The element and m_nPlanarConfiguration have to change together, and a
// refused value must leave both as they were.
TEST(Geometry, PlanarConfiguration)
{
    CDicomHeader h;
    EXPECT_TRUE(h.SetPlanarConfiguration(1));
    // The explicit length matters: without it the array would end before the zero byte. The low
    // byte comes first.
    EXPECT_EQ(Bytes(h, 0x0028, 0x0006), QByteArray("\x01\x00", 2));
    EXPECT_EQ(h.FindTag(0x0028, 0x0006)->GetVR(), QLatin1String("US"));
    EXPECT_EQ(h.m_nPlanarConfiguration, 1);
    EXPECT_FALSE(h.SetPlanarConfiguration(2));
    EXPECT_FALSE(h.SetPlanarConfiguration(-1));
    EXPECT_EQ(Bytes(h, 0x0028, 0x0006), QByteArray("\x01\x00", 2));
    EXPECT_EQ(h.m_nPlanarConfiguration, 1);
    EXPECT_TRUE(h.SetPlanarConfiguration(0));
    EXPECT_EQ(Bytes(h, 0x0028, 0x0006), QByteArray("\x00\x00", 2));
    EXPECT_EQ(h.m_nPlanarConfiguration, 0);
    // Repeated and refused calls add no further elements; the second one counted is the group
    // length.
    EXPECT_EQ(h.GetTagCount(), 2u);   // (0028,0000) and (0028,0006)
}
