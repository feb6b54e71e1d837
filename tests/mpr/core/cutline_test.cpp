/*
 * Checks how a cut line turns two scaled end points into a list of pixels, and how lists and
 * groups hold such lines. The constructor scales the ends and fills the path, so the tests build a
 * line and read its path straight back; after a direct change to an end, Rasterize has to run
 * before the path is read. An end coordinate of -1 marks the line as unset and leaves its path
 * empty, and AddLine refuses such a line. Separate cases cover the angle between two screen points
 * and the horizontal and vertical cuts through a point clamped into the image.
 */
#include "mpr/core/cutline.h"
#include "support/testsupport.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

struct PathCase {
    const char* name;
    QPoint start, end;
    // Listed in walking order from start to end, since comparing the vectors checks order as well
    // as content.
    std::vector<QPoint> path;
};

class CutLinePath : public testing::TestWithParam<PathCase> {};

// A span of n pixels on the longer axis gives n + 1 points when n is 0 or at least 2: (5, 5) to
// (7, 5) gives three. A span of exactly 1 keeps only the start, so ends that touch give one point.
TEST_P(CutLinePath, FollowsTheLongerAxisFromStartToEnd)
{
    const PathCase& c = GetParam();
    MCCutLine line(c.start, c.end, 1.0, 1.0);
    EXPECT_EQ(line.GetPath(), c.path);
    EXPECT_EQ(line.GetPathCount(), c.path.size());
    // A new line has no display size of its own; after a reslicing its lines do carry one, which
    // the reslice tests check.
    EXPECT_EQ(line.m_nDisplayWidth, 0);
    EXPECT_EQ(line.m_nDisplayHeight, 0);
    EXPECT_EQ(line.m_dScale, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutLinePath,
    testing::Values(
        PathCase{"horizontal", {0, 7}, {4, 7}, {{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}}},
        PathCase{"vertical", {3, 0}, {3, 3}, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
        PathCase{"right to left", {4, 2}, {0, 2}, {{4, 2}, {3, 2}, {2, 2}, {1, 2}, {0, 2}}},
        PathCase{"one point", {5, 5}, {5, 5}, {{5, 5}}},
        PathCase{"touching across", {5, 5}, {6, 5}, {{5, 5}}},
        PathCase{"touching diagonally", {5, 5}, {6, 6}, {{5, 5}}},
        PathCase{"touching below", {5, 5}, {5, 6}, {{5, 5}}},
        PathCase{"two apart", {5, 5}, {7, 5}, {{5, 5}, {6, 5}, {7, 5}}},
        // Equal spans walk along y.
        PathCase{"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        PathCase{"diagonal up", {0, 3}, {3, 0}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        // x-major: t = 1/4, 2/4, 3/4 of dy = 1 -> 0.25, 0.5, 0.75 -> 0, 1, 1.
        PathCase{"shallow", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        PathCase{"shallow falling", {0, 1}, {4, 0}, {{0, 1}, {1, 1}, {2, 0}, {3, 0}, {4, 0}}},
        // y-major, leftwards: v = trunc(t * 2 + 0.5) = 1, 1, 2 and x = x1 - v.
        PathCase{"steep leftwards", {2, 0}, {0, 4}, {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}},
        // -1 scales to 0 (-0.5 truncates toward zero), so the line is set.
        PathCase{"minus one is zero", {-1, -1}, {2, -1}, {{0, 0}, {1, 0}, {2, 0}}},
        PathCase{"unset end", {-1, 0}, {-1, 5}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}}),
    vltest::CaseName());

TEST(CutLine, LongHorizontalAndVerticalLinesHaveOnePointPerPixel)
{
    MCCutLine row(QPoint(0, 9), QPoint(511, 9), 1.0, 1.0);
    // Has to stop the test on failure, because the loop below indexes the path up to 511.
    ASSERT_EQ(row.GetPathCount(), 512u);
    for (uint32_t i = 0; i < 512; ++i)
        EXPECT_EQ(row.GetPath()[i], QPoint(int(i), 9));
    MCCutLine column(QPoint(4, 0), QPoint(4, 299), 1.0, 1.0);
    ASSERT_EQ(column.GetPathCount(), 300u);
    for (uint32_t i = 0; i < 300; ++i)
        EXPECT_EQ(column.GetPath()[i], QPoint(4, int(i)));
}

TEST(CutLine, ScalesEachEndByItsFactor)
{
    MCCutLine line(QPoint(1, 2), QPoint(3, 9), 2.0, 0.5);
    EXPECT_EQ(line.GetStart(), QPoint(2, 1));   // 2 * 0.5 + 0.5 = 1.5 -> 1
    EXPECT_EQ(line.GetEnd(), QPoint(6, 5));     // 9 * 0.5 + 0.5 = 5
    // Counted on the scaled ends: (2, 1) to (6, 5) spans 4 both ways, so 5 points. The unscaled y
    // span of 7 would give 8.
    EXPECT_EQ(line.GetPathCount(), 5u);
}

TEST(CutLine, TheDefaultLineIsUnsetAndEmpty)
{
    const MCCutLine line;
    EXPECT_EQ(line.GetStart(), QPoint(-1, -1));
    EXPECT_EQ(line.GetEnd(), QPoint(-1, -1));
    EXPECT_EQ(line.GetPathCount(), 0u);
}

TEST(CutLine, AnyEndOfMinusOneGivesAnEmptyPath)
{
    MCCutLine line(QPoint(0, 0), QPoint(5, 0), 1.0, 1.0);
    // Writing the field does not touch the path, which still holds six points until Rasterize
    // runs. One coordinate of -1 out of the four is enough to empty it.
    line.m_nEndY = -1;
    line.Rasterize();
    EXPECT_EQ(line.GetPathCount(), 0u);
}

TEST(CutLine, ClearResetsEndsPathSizeAndAnnotations)
{
    MCCutLine line(QPoint(0, 0), QPoint(5, 0), 1.0, 1.0);
    // Set to non-zero values first, because a new line already has a display size of zero and the
    // checks after Clear would prove nothing.
    line.m_nDisplayWidth = 6;
    line.m_nDisplayHeight = 4;
    ASSERT_TRUE(line.m_Annotations.AddText(QStringLiteral("x")));
    line.Clear();
    EXPECT_EQ(line.GetPathCount(), 0u);
    EXPECT_EQ(line.GetStart(), QPoint(-1, -1));
    EXPECT_EQ(line.GetEnd(), QPoint(-1, -1));
    EXPECT_EQ(line.m_nDisplayWidth, 0);
    EXPECT_EQ(line.m_nDisplayHeight, 0);
    EXPECT_EQ(line.m_Annotations.GetCount(), 0);
}

TEST(CutLineList, AddLineKeepsLinesInOrderAndTheLastAsCurrent)
{
    MCCutLineList list;
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    ASSERT_TRUE(list.AddLine(QPoint(0, 1), QPoint(9, 1), 1.0, 1.0));
    ASSERT_TRUE(list.AddLine(QPoint(2, 0), QPoint(2, 4), 1.0, 1.0));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(list.GetAt(0)->GetPathCount(), 10u);
    EXPECT_EQ(list.GetAt(1)->GetPathCount(), 5u);
    // An index equal to the count and a negative one both give null. An empty list has -1 as its
    // current index, so callers must expect null when they look up the current line.
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(CutLineList, ALineThatStaysUnsetIsNotAddedAndChangesNothing)
{
    MCCutLineList list;
    ASSERT_TRUE(list.AddLine(QPoint(0, 0), QPoint(3, 0), 1.0, 1.0));
    // -3 * 0.5 + 0.5 = -1: still unset after scaling.
    EXPECT_FALSE(list.AddLine(QPoint(-3, 0), QPoint(4, 0), 0.5, 1.0));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetCurrentIndex(), 0);
}

TEST(CutLineList, ClearEmptiesAndForgetsTheCurrentLine)
{
    MCCutLineList list;
    ASSERT_TRUE(list.AddLine(QPoint(0, 0), QPoint(3, 0), 1.0, 1.0));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurrentIndex(), -1);
}

TEST(CutLineGroups, StartEmptyAndClearWhatTheyHold)
{
    MCCutLineGroupList groups;
    EXPECT_EQ(groups.GetCount(), 0);
    EXPECT_EQ(groups.GetCurrentIndex(), -1);
    // The test has no delete of its own for the group or the line pushed into it, so releasing
    // them is left to the containers.
    auto* group = new MCCutLineGroup;
    group->m_Lines.push_back(new MCCutLine(QPoint(0, 0), QPoint(2, 2), 1.0, 1.0));
    ASSERT_TRUE(group->m_LineList.AddLine(QPoint(0, 0), QPoint(4, 0), 1.0, 1.0));
    group->Clear();
    EXPECT_EQ(group->GetCount(), 0);
    EXPECT_EQ(group->m_LineList.GetCount(), 0);
    groups.m_Groups.push_back(group);
    groups.Clear();
    EXPECT_EQ(groups.GetCount(), 0);
    EXPECT_EQ(groups.GetCurrentIndex(), -1);
}

struct AngleCase {
    const char* name;
    int32_t x1, y1, x2, y2;
    double degrees;
};

class LineAngle : public testing::TestWithParam<AngleCase> {};

// Screen y grows downwards, so going from (0, 10) to (0, 0) is +90 and not -90. Straight left
// gives +180, and two equal points give 0.
TEST_P(LineAngle, IsCounterClockwiseOnTheScreen)
{
    const AngleCase& c = GetParam();
    EXPECT_NEAR(LineAngleDegrees(c.x1, c.y1, c.x2, c.y2), c.degrees, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineAngle,
                         testing::Values(AngleCase{"right", 0, 0, 10, 0, 0.0}, AngleCase{"up", 0, 10, 0, 0, 90.0},
                                         AngleCase{"down", 0, 0, 0, 10, -90.0},
                                         AngleCase{"same point", 3, 3, 3, 3, 0.0},
                                         AngleCase{"left", 10, 0, 0, 0, 180.0},
                                         AngleCase{"up right", 0, 5, 5, 0, 45.0},
                                         AngleCase{"down left", 5, 0, 0, 5, -135.0}),
                         vltest::CaseName());

TEST(ComputeCutLine, ClampsThePointIntoTheImage)
{
    const MCCutSegments in = ComputeCutLine(64, 48, 10, 20);
    EXPECT_EQ(in.a1, QPoint(0, 20));
    EXPECT_EQ(in.a2, QPoint(63, 20));
    EXPECT_EQ(in.b1, QPoint(10, 0));
    EXPECT_EQ(in.b2, QPoint(10, 47));
    // Each coordinate is clamped by itself before the cuts are made: x = -5 becomes 0 and y = 100
    // becomes 47, the last row of 48.
    const MCCutSegments out = ComputeCutLine(64, 48, -5, 100);
    EXPECT_EQ(out.a1, QPoint(0, 47));
    EXPECT_EQ(out.b1, QPoint(0, 0));
    EXPECT_EQ(out.b2, QPoint(0, 47));
}

}  // namespace
