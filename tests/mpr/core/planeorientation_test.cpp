// Which way the planes face the patient: a pydicom series stored head to feet and the same
// slices stored feet to head give the same head-up planes (against numpy), the stack's
// directions read from the headers, the edge letters by the slices' rule, and the rows of
// the planes mapped to display positions both ways.
#include "mpr/core/planeorientation.h"
#include "mpr/core/reslice.h"
#include "resliceseries.h"
#include "support/testsupport.h"
#include <gtest/gtest.h>

using mprtest::LazySeries;
using mprtest::PixelBytes;
using mprtest::Planes;

namespace {

constexpr int kSlices = 6;

const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/mpr/core/reslice_fixtures.py");
    return f;
}

#define REQUIRE_FIXTURES()                   \
    do {                                     \
        if (!Fixtures().made()) {            \
            VL_REQUIRE_PYDICOM();            \
            FAIL() << "no reslice fixtures"; \
        }                                    \
    } while (0)

// The files in instance order, as the image set shows them.
QStringList InstancePaths(const char* folder)
{
    QStringList paths;
    for (int i = 0; i < kSlices; ++i)
        paths << QStringLiteral("%1/%2/s%3.dcm").arg(Fixtures().path(), QLatin1String(folder)).arg(i, 2, 10, QLatin1Char('0'));
    return paths;
}

QByteArray NumpyPlane(int plane, int x, int y)
{
    return vltest::ReadFileBytes(Fixtures().path() + QStringLiteral("/plane%1_%2_%3.raw").arg(plane).arg(x).arg(y));
}

const MCImage* PlaneImage(MCEditableFrame* plane) { return plane && plane->m_pLayer ? plane->m_pLayer->PeekImage() : nullptr; }

QString Letters(const MCOrientationMarkers& m)
{
    return m.left + '|' + m.right + '|' + m.top + '|' + m.bottom;
}

TEST(ResliceSeriesHeadUp, FeetToHeadAndHeadToFeetStorageGiveTheSameHeadUpPlanes)
{
    REQUIRE_FIXTURES();
    for (const bool raw : {true, false}) {
        for (const QPoint at : {QPoint(10, 20), QPoint(31, 5)}) {
            LazySeries down, up;
            ASSERT_TRUE(down.Open(InstancePaths("series")));
            ASSERT_TRUE(up.Open(InstancePaths("upward")));
            OrientResliceStack(down.stack);
            OrientResliceStack(up.stack);
            EXPECT_FALSE(down.stack.reversed);
            EXPECT_TRUE(up.stack.reversed);
            // vol[2] is instance 3 stored downwards and instance 4 stored upwards.
            down.stack.current = 2;
            up.stack.current = 3;
            down.stack.ratio = up.stack.ratio = raw ? 1.0 : 4.0;
            MCCutLineList downLines, upLines;
            MCReslicePoints downPoints, upPoints;
            Planes downPlanes, upPlanes;
            ASSERT_EQ(ResliceStack(down.stack, at.x(), at.y(), raw, downLines, downPoints, downPlanes.frames),
                      MCResliceResult::Resliced);
            ASSERT_EQ(ResliceStack(up.stack, at.x(), at.y(), raw, upLines, upPoints, upPlanes.frames),
                      MCResliceResult::Resliced);
            // The current slice lies on the same plane row in both.
            EXPECT_EQ(downPoints.firstCentre, upPoints.firstCentre);
            EXPECT_EQ(downPoints.secondCentre, upPoints.secondCentre);
            EXPECT_FALSE(downPoints.reversed);
            EXPECT_TRUE(upPoints.reversed);
            for (int p = 0; p < 2; ++p) {
                const MCImage* a = PlaneImage(downPlanes.frames[p]);
                const MCImage* b = PlaneImage(upPlanes.frames[p]);
                ASSERT_TRUE(a && b);
                EXPECT_EQ(PixelBytes(a), PixelBytes(b)) << "plane " << p << " raw " << raw;
                // Head first: numpy's rows of vol[0], the highest slice, at the top.
                if (raw) EXPECT_EQ(PixelBytes(b), NumpyPlane(p, at.x(), at.y())) << "plane " << p;
            }
        }
    }
}

TEST(ResliceSeriesHeadUp, TheHeadersOfBothStoragesGiveTheLettersOfTheSlicesRule)
{
    REQUIRE_FIXTURES();
    for (const char* folder : {"series", "upward"}) {
        LazySeries series;
        ASSERT_TRUE(series.Open(InstancePaths(folder)));
        OrientResliceStack(series.stack);
        const MCStackDirections d = StackDirectionsOf(series.stack.positions, 2);
        ASSERT_TRUE(d.hasCosines && d.hasStack) << folder;
        EXPECT_EQ(Letters(PlaneOrientationMarkers(d, 0, series.stack.reversed)), QStringLiteral("R|L|H|F")) << folder;
        EXPECT_EQ(Letters(PlaneOrientationMarkers(d, 1, series.stack.reversed)), QStringLiteral("A|P|H|F")) << folder;
    }
    // The frames of one file share one place: no direction, no letters at top and bottom.
    LazySeries one;
    ASSERT_TRUE(one.Open({InstancePaths("series").front()}));
    const MCStackDirections single = StackDirectionsOf(one.stack.positions, 0);
    EXPECT_FALSE(single.hasStack);
    EXPECT_FALSE(PlaneRowsRunHeadLast(single));
    EXPECT_EQ(Letters(PlaneOrientationMarkers(single, 0, false)), QStringLiteral("R|L||"));
    const MCStackDirections none = StackDirectionsOf({}, 0);
    EXPECT_FALSE(none.hasCosines || none.hasStack);
    EXPECT_EQ(Letters(PlaneOrientationMarkers(none, 1, false)), QStringLiteral("|||"));
}

struct DirectionCase {
    const char* name;
    double row[3], column[3];
    bool hasStack;
    double stack[3];
    int plane;
    bool headLast;   // expected PlaneRowsRunHeadLast
    const char* letters;
};

class PlaneLetters : public testing::TestWithParam<DirectionCase> {};

TEST_P(PlaneLetters, FollowTheStackAndTheLineDirections)
{
    const DirectionCase& c = GetParam();
    MCStackDirections d;
    d.hasCosines = true;
    std::copy(c.row, c.row + 3, d.row);
    std::copy(c.column, c.column + 3, d.column);
    d.hasStack = c.hasStack;
    std::copy(c.stack, c.stack + 3, d.stack);
    const bool reversed = PlaneRowsRunHeadLast(d);
    EXPECT_EQ(reversed, c.headLast);
    EXPECT_EQ(Letters(PlaneOrientationMarkers(d, c.plane, reversed)), QString::fromLatin1(c.letters));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneLetters,
    testing::Values(
        DirectionCase{"axial_down_coronal", {1, 0, 0}, {0, 1, 0}, true, {0, 0, -1}, 0, false, "R|L|H|F"},
        DirectionCase{"axial_down_sagittal", {1, 0, 0}, {0, 1, 0}, true, {0, 0, -1}, 1, false, "A|P|H|F"},
        DirectionCase{"axial_up_coronal", {1, 0, 0}, {0, 1, 0}, true, {0, 0, 1}, 0, true, "R|L|H|F"},
        DirectionCase{"axial_up_sagittal", {1, 0, 0}, {0, 1, 0}, true, {0, 0, 1}, 1, true, "A|P|H|F"},
        // A coronal stack: its planes run anterior to posterior downwards, left as stored.
        DirectionCase{"coronal_stack", {1, 0, 0}, {0, 0, -1}, true, {0, 1, 0}, 1, false, "H|F|A|P"},
        // Mostly sideways with a little rise: not along the body axis, kept as stored (down the
        // plane runs to the left and up, so its top is towards the right and the feet).
        DirectionCase{"sideways", {0, 1, 0}, {0, 0, -1}, true, {0.894, 0, 0.447}, 0, false, "A|P|RF|LH"},
        DirectionCase{"no_stack", {1, 0, 0}, {0, 1, 0}, false, {0, 0, 0}, 0, false, "R|L||"}),
    vltest::CaseName());

TEST(PlaneRows, MapDisplayPositionsBothWaysReversedOrNot)
{
    const struct {
        bool reversed;
        int32_t position, row;
    } cases[] = {{false, 0, 0}, {false, 2, 8}, {false, 5, 20}, {true, 0, 20}, {true, 2, 12}, {true, 5, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PlaneRowOfPosition(6, 4.0, c.reversed, c.position), c.row) << c.reversed << " " << c.position;
        EXPECT_EQ(PositionOfPlaneRow(6, 4.0, c.reversed, c.row), c.position) << c.reversed << " " << c.row;
    }
    // Rows between slices take the nearest; rows off the plane the end positions.
    EXPECT_EQ(PositionOfPlaneRow(6, 4.0, false, 9), 2);
    EXPECT_EQ(PositionOfPlaneRow(6, 4.0, false, 11), 3);
    EXPECT_EQ(PositionOfPlaneRow(6, 4.0, false, 500), 5);
    EXPECT_EQ(PositionOfPlaneRow(6, 4.0, true, 500), 0);
    EXPECT_EQ(PositionOfPlaneRow(6, 4.0, false, -7), 0);
    EXPECT_EQ(PositionOfPlaneRow(6, 4.0, true, -7), 5);
    EXPECT_EQ(PositionOfPlaneRow(0, 4.0, true, 3), 0);
    EXPECT_EQ(PositionOfPlaneRow(6, 0.0, false, 3), 3);   // no usable ratio counts as 1
}

}  // namespace
