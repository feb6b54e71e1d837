// Scout outline geometry: the projection table, text checks and one oblique case against
// an independent computation in Python.
#include "mpr/core/scoutcalc.h"

#include <QStringList>
#include <cctype>
#include <string>
#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace {

// One image plane as the backslash-separated text that Compute takes: three position values in
// millimetres, six direction values (the row's direction, then the column's), and two spacings
// with the one between rows first. The counts follow the same order, rows before columns.
struct PlaneText {
    const char* position;
    const char* orientation;
    const char* spacing;
    int rows;
    int columns;
};

// Corners are {x, y} in scout pixels and are compared only where ok is true, so the refused cases
// leave them as {}. A corner lies at the full column or row count, not at the last pixel: 256
// columns of 2 mm end at x = 512 on a 1 mm scout.
struct ScoutCase {
    const char* name;
    PlaneText scout;
    PlaneText slice;
    bool ok;
    int corners[4][2];   // top-left, top-right, bottom-left, bottom-right
};

// With 1 mm pixels and an origin of -250, a scout pixel is simply the patient coordinate plus 250,
// which lets the expected corners be worked out by hand.
constexpr PlaneText kAxialScout{"-250\\-250\\0", "1\\0\\0\\0\\1\\0", "1\\1", 512, 512};
// A valid partner for the cases with a bad scout, so that a refusal there can come only from the
// scout's own values.
constexpr PlaneText kAxialSlice{"-250\\-250\\0", "1\\0\\0\\0\\1\\0", "1\\1", 10, 10};

// The perpendicular case, traced: x = -200 + 250 = 50, and y = (50 - 250) * -1 = 200 because the
// scout's columns run down the z axis. Ten or a hundred slice rows change only the patient's y,
// which neither scout axis sees, so the bottom corners fall on the top ones.
const ScoutCase kCases[] = {
    {"same plane, coarser slice pixels", kAxialScout, {"-250\\-250\\0", "1\\0\\0\\0\\1\\0", "2\\2", 256, 256}, true,
     {{0, 0}, {512, 0}, {0, 512}, {512, 512}}},
    // Rows 0.5 mm apart: 100 mm down the columns is 200 rows; 100 mm along the rows is 100 columns.
    {"non-square scout pixels", {"-250\\-250\\0", "1\\0\\0\\0\\1\\0", "0.5\\1.0", 512, 512},
     {"-150\\-150\\0", "1\\0\\0\\0\\1\\0", "1\\1", 10, 10}, true, {{100, 200}, {110, 200}, {100, 220}, {110, 220}}},
    {"512 rows by 256 columns", kAxialScout, {"-250\\-250\\0", "1\\0\\0\\0\\1\\0", "1\\1", 512, 256}, true,
     {{0, 0}, {256, 0}, {0, 512}, {256, 512}}},
    // A parallel slice far along the normal projects to its own rectangle.
    {"parallel, 80 mm above", kAxialScout, {"-250\\-250\\80", "1\\0\\0\\0\\1\\0", "1\\1", 10, 10}, true,
     {{0, 0}, {10, 0}, {0, 10}, {10, 10}}},
    // Axial slice on a coronal scout: a line (column direction of the slice is the scout's normal).
    {"perpendicular slice", {"-250\\0\\250", "1\\0\\0\\0\\0\\-1", "1\\1", 512, 512},
     {"-200\\-100\\50", "1\\0\\0\\0\\1\\0", "1\\1", 100, 100}, true, {{50, 200}, {150, 200}, {50, 200}, {150, 200}}},
    {"exponents, signs and blanks", {"-1.5E+02\\3e1\\ 4", "1\\0\\0\\0\\1\\0", "1\\1", 512, 512},
     {"-150\\30\\4", "+1\\0\\0\\0\\1\\-0", " 1 \\ 1", 10, 10}, true, {{0, 0}, {10, 0}, {0, 10}, {10, 10}}},
    // -2.7 + 0.5 = -2.2 is stored as -2; 2.5 + 0.5 as 3.
    {"rounding toward zero after adding a half", kAxialScout, {"-252.7\\-247.5\\0", "1\\0\\0\\0\\1\\0", "1\\1", 1, 1},
     true, {{-2, 3}, {-1, 3}, {-2, 4}, {-1, 4}}},
    {"position with one backslash", {"10\\20", "1\\0\\0\\0\\1\\0", "1\\1", 512, 512}, kAxialSlice, false, {}},
    {"position with a letter", {"10\\2x\\0", "1\\0\\0\\0\\1\\0", "1\\1", 512, 512}, kAxialSlice, false, {}},
    {"orientation with a letter", {"0\\0\\0", "1\\0\\0\\0\\1\\a", "1\\1", 512, 512}, kAxialSlice, false, {}},
    {"orientation with four backslashes", {"0\\0\\0", "1\\0\\0\\0\\1", "1\\1", 512, 512}, kAxialSlice, false, {}},
    {"empty scout position", {"", "1\\0\\0\\0\\1\\0", "1\\1", 512, 512}, kAxialSlice, false, {}},
    {"empty slice orientation", kAxialScout, {"0\\0\\0", "", "1\\1", 10, 10}, false, {}},
    {"empty slice spacing", kAxialScout, {"0\\0\\0", "1\\0\\0\\0\\1\\0", "", 10, 10}, false, {}},
    {"zero scout rows", {"0\\0\\0", "1\\0\\0\\0\\1\\0", "1\\1", 0, 512}, kAxialSlice, false, {}},
    {"zero slice columns", kAxialScout, {"0\\0\\0", "1\\0\\0\\0\\1\\0", "1\\1", 10, 0}, false, {}},
    {"zero scout row spacing", {"0\\0\\0", "1\\0\\0\\0\\1\\0", "0\\1", 512, 512}, kAxialSlice, false, {}},
    {"zero slice column spacing", kAxialScout, {"0\\0\\0", "1\\0\\0\\0\\1\\0", "1\\0.0", 10, 10}, false, {}},
    // Malformed numbers that pass the character check are refused, not read as zero.
    {"missing third position value", {"1\\2\\", "1\\0\\0\\0\\1\\0", "1\\1", 512, 512}, kAxialSlice, false, {}},
    {"lone exponent sign", {"1\\2\\E", "1\\0\\0\\0\\1\\0", "1\\1", 512, 512}, kAxialSlice, false, {}},
    {"one spacing value", kAxialScout, {"0\\0\\0", "1\\0\\0\\0\\1\\0", "1", 10, 10}, false, {}},
    {"value beyond float range", {"1e39\\0\\0", "1\\0\\0\\0\\1\\0", "1\\1", 512, 512}, kAxialSlice, false, {}},
    // Corners that no pixel coordinate can hold.
    {"vanishing scout spacing", {"0\\0\\0", "1\\0\\0\\0\\1\\0", "1e-30\\1e-30", 512, 512},
     {"100\\100\\0", "1\\0\\0\\0\\1\\0", "1\\1", 10, 10}, false, {}},
};

// Holds no state; each case builds its own calculator, so no result carries over from one to the
// next.
class ScoutCalcTable : public testing::TestWithParam<ScoutCase> {};

TEST_P(ScoutCalcTable, Corners)
{
    const ScoutCase& c = GetParam();
    CScoutCalc calc;
    // The scout's five values come first, then the slice's five. Both groups have the same types,
    // so swapping them would compile and project the wrong way round.
    const bool ok = calc.Compute(QString::fromLatin1(c.scout.position), QString::fromLatin1(c.scout.orientation),
                                 QString::fromLatin1(c.scout.spacing), c.scout.rows, c.scout.columns,
                                 QString::fromLatin1(c.slice.position), QString::fromLatin1(c.slice.orientation),
                                 QString::fromLatin1(c.slice.spacing), c.slice.rows, c.slice.columns);
    ASSERT_EQ(ok, c.ok);
    // A refused case ends here, which leaves the corner values after a failed Compute unspecified
    // by this table.
    if (!ok) return;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(calc.GetCornerX(k), c.corners[k][0]) << "corner " << k;
        EXPECT_EQ(calc.GetCornerY(k), c.corners[k][1]) << "corner " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScoutCalcTable, testing::ValuesIn(kCases),
                         vltest::CaseName());

TEST(ScoutCalc, ReadsSignedExponentPosition)
{
    CScoutCalc calc;
    // One text covers a signed exponent, an exponent without a sign and a leading blank: -1.5E+02
    // is -150, 3e1 is 30 and " 4" is 4.
    ASSERT_TRUE(calc.ReadScoutPosition(QStringLiteral("-1.5E+02\\3e1\\ 4")));
    EXPECT_TRUE(calc.GetScout().bValid);
    EXPECT_FLOAT_EQ(calc.GetScout().position[0], -150.f);
    EXPECT_FLOAT_EQ(calc.GetScout().position[1], 30.f);
    EXPECT_FLOAT_EQ(calc.GetScout().position[2], 4.f);
    // A failed check leaves the plane zeroed and invalid.
    EXPECT_FALSE(calc.ReadScoutPosition(QStringLiteral("1\\2")));
    EXPECT_FALSE(calc.GetScout().bValid);
    // The same object held -150 from the first reading, so a zero here shows that the failed
    // reading cleared it instead of keeping the old value.
    EXPECT_EQ(calc.GetScout().position[0], 0.f);
}

TEST(ScoutCalc, TextChecks)
{
    EXPECT_TRUE(CScoutCalc::IsPositionText(QStringLiteral("1\\2\\3")));
    // Two separators without a single digit pass, since this check looks only at the characters
    // and the separator count. Whether each part is a number is decided later, which is why
    // Compute still refuses "1\2\" in the table.
    EXPECT_TRUE(CScoutCalc::IsPositionText(QStringLiteral("\\\\")));
    EXPECT_FALSE(CScoutCalc::IsPositionText(QStringLiteral("1\\2")));
    // The separator count is right here, so it is the comma alone that fails the text.
    EXPECT_FALSE(CScoutCalc::IsPositionText(QStringLiteral("1\\2\\3,5")));
    EXPECT_TRUE(CScoutCalc::IsOrientationText(QStringLiteral("1\\0\\0\\0\\1\\0")));
    EXPECT_FALSE(CScoutCalc::IsOrientationText(QStringLiteral("1\\0\\0\\0\\1")));
    // Five separators, as required; the trailing tab is what fails it.
    EXPECT_FALSE(CScoutCalc::IsOrientationText(QStringLiteral("1\\0\\0\\0\\1\\0\t")));
}

// A sagittal-ish oblique scout and a double-oblique slice: the corners must agree with the
// pixel-location rule of the image plane, evaluated in Python by a 2x2 least-squares solve
// (no dot-product shortcut), rounded the same way.
TEST(ScoutCalc, ObliqueAgreesWithPython)
{
    // The top-left corner by hand: the slice origin lies (-108.8, 59.45, -104.8) from the scout's.
    // Along the scout row that is 103.89 mm, or 115.43 columns at 0.9 mm, giving 115. Down the
    // column it is -61.03 mm, or -87.19 rows at 0.7 mm; adding a half and cutting toward zero
    // gives -86.
    const QString scoutPos = QStringLiteral("12.5\\-180.25\\140");
    const QString scoutOri = QStringLiteral("0.0\\0.866025\\-0.5\\0.0\\0.5\\0.866025");
    // Row and column spacing differ, as they do for the slice, so exchanging the two would shift
    // the corners.
    const QString scoutSp = QStringLiteral("0.7\\0.9");
    const QString slicePos = QStringLiteral("-96.3\\-120.8\\35.2");
    const QString sliceOri = QStringLiteral("0.984808\\0.173648\\0.0\\0.0\\0.258819\\-0.965926");
    const QString sliceSp = QStringLiteral("0.48\\0.52");
    const int scoutRows = 400, scoutCols = 380, sliceRows = 320, sliceCols = 384;

    CScoutCalc calc;
    ASSERT_TRUE(calc.Compute(scoutPos, scoutOri, scoutSp, scoutRows, scoutCols, slicePos, sliceOri, sliceSp,
                             sliceRows, sliceCols));

    // A raw literal, so Python receives both backslashes of the split argument and reads them as
    // one. The solve drops whatever part of the offset lies along the scout's normal, and int()
    // cuts toward zero, as the rounding case in the table expects.
    const char* script = R"PY(
import sys
def vals(t): return [float(v) for v in t.split('\\')]
S = vals(sys.argv[1]); O = vals(sys.argv[2]); dr, dc = vals(sys.argv[3])
P = vals(sys.argv[4]); o = vals(sys.argv[5]); sdr, sdc = vals(sys.argv[6])
rows, cols = int(sys.argv[7]), int(sys.argv[8])
Rs, Cs = O[:3], O[3:]; R, C = o[:3], o[3:]
def loc(i, j):   # pixel (column i, row j) of the slice in patient space
    return [P[k] + i * sdc * R[k] + j * sdr * C[k] for k in range(3)]
# scout axes in millimetres per pixel step
a = [dc * Rs[k] for k in range(3)]; b = [dr * Cs[k] for k in range(3)]
def dot(u, v): return sum(x * y for x, y in zip(u, v))
def solve(q):    # least squares S + x a + y b ~ q
    d = [q[k] - S[k] for k in range(3)]
    aa, ab, bb = dot(a, a), dot(a, b), dot(b, b)
    da, db = dot(d, a), dot(d, b)
    det = aa * bb - ab * ab
    return ((da * bb - db * ab) / det, (db * aa - da * ab) / det)
out = []
for q in (loc(0, 0), loc(cols, 0), loc(0, rows), loc(cols, rows)):
    x, y = solve(q)
    out += [int(x + 0.5), int(y + 0.5)]
print(' '.join(str(v) for v in out))
)PY";
    // The order must match sys.argv[1] to sys.argv[8] in the script. The scout's size is not
    // passed, because the projection there needs only its position, directions and spacing.
    const vltest::ToolResult r = vltest::RunPython(
        QString::fromLatin1(script), {scoutPos, scoutOri, scoutSp, slicePos, sliceOri, sliceSp,
                                      QString::number(sliceRows), QString::number(sliceCols)});
    // Checked before the output is parsed, so a script error is reported with Python's own message
    // rather than as wrong corners.
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList parts = QString::fromLatin1(r.out).simplified().split(QLatin1Char(' '));
    // Four x, y pairs; the loop below indexes up to parts[7] and relies on this count.
    ASSERT_EQ(parts.size(), 8) << r.out.constData();
    for (int k = 0; k < 4; ++k) {
        // The script prints its corners in the calculator's order, so corner 2, the bottom-left,
        // is parts[4] and parts[5].
        EXPECT_EQ(calc.GetCornerX(k), parts[2 * k].toInt()) << "corner " << k;
        EXPECT_EQ(calc.GetCornerY(k), parts[2 * k + 1].toInt()) << "corner " << k;
    }
    (void)scoutRows;
    (void)scoutCols;
}

}  // namespace
