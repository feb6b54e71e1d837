/*
 * Checks the geometry and the object behaviour behind image annotations: angles, distances, hit
 * areas, defaults by type, copying, moving and font sizes. Coordinates are pixels with y growing
 * downwards, while angles count upwards as positive. SetPoint drives an object: it recomputes the
 * hit area, the slope of a distance label and the text of an angle, and the tests read those
 * results afterwards. Defaults come from shared display options and ids from a shared counter, so
 * the options are written and the counter is noted before objects are constructed.
 */
#include "frame/annotation.h"
#include "frametest.h"
#include <gtest/gtest.h>
#include <cmath>

using frametest::EnsureGuiApp;
using frametest::OptionsGuard;

// Straight left comes out as 180, not -180, and down-left as -135. A line without length gives 0,
// as it has no direction to measure.
TEST(AnnotationGeometry, LineAngles)
{
    struct Case {
        QPoint p1, p2;
        double degrees;
    };
    const Case cases[] = {
        {{0, 0}, {10, -10}, 45.0},  {{0, 0}, {0, -5}, 90.0},  {{0, 0}, {0, 5}, -90.0},
        {{0, 0}, {-10, 0}, 180.0},  {{0, 0}, {10, 0}, 0.0},   {{3, 3}, {3, 3}, 0.0},
        {{0, 0}, {-10, 10}, -135.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LineAngle(c.p1, c.p2), c.degrees, 1e-9) << c.p2.x() << "," << c.p2.y();
}

TEST(AnnotationGeometry, VertexAngles)
{
    struct Case {
        QPoint v, p1, p2;
        double degrees;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {-10, 0}, 180.0},   // a straight line through the vertex
        {{0, 0}, {10, 0}, {20, 0}, 0.0},      // two rays in one direction
        {{0, 0}, {10, 0}, {0, -10}, 90.0},    // right angle, counter-clockwise
        {{0, 0}, {10, 0}, {0, 10}, 90.0},     // and clockwise
        {{5, 5}, {5, 0}, {10, 5}, 90.0},      // vertical first ray
        {{0, 0}, {0, 0}, {10, 10}, 0.0},      // first point on the vertex
        {{0, 0}, {10, 0}, {10, -10}, 45.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(VertexAngle(c.v, c.p1, c.p2), c.degrees, 1e-9);
}

TEST(AnnotationGeometry, QuadsAndDistances)
{
    MCAnnotationQuad q{};
    // Half the width goes to each side. The corners run start, end, end, start, beginning on the
    // left of the direction of travel: for a line going right that is above it, at y = -10.
    ASSERT_TRUE(MCAnnotationObject::ComputeLineQuad({0, 0}, {60, 0}, 20, q));
    EXPECT_EQ(q[0], QPoint(0, -10));
    EXPECT_EQ(q[1], QPoint(60, -10));
    EXPECT_EQ(q[2], QPoint(60, 10));
    EXPECT_EQ(q[3], QPoint(0, 10));
    // A vertical line: the width goes sideways.
    ASSERT_TRUE(MCAnnotationObject::ComputeLineQuad({0, 0}, {0, -40}, 20, q));
    EXPECT_EQ(q[0], QPoint(-10, 0));
    EXPECT_EQ(q[2], QPoint(10, -40));
    // A zero-length line leaves the quad as it was.
    const MCAnnotationQuad before = q;
    EXPECT_FALSE(MCAnnotationObject::ComputeLineQuad({4, 4}, {4, 4}, 20, q));
    EXPECT_EQ(q, before);

    const MCAnnotationQuad box = {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(0, 10)};
    EXPECT_TRUE(PointInQuad({5, 5}, box));
    EXPECT_TRUE(PointInQuad({5, 0}, box));     // on an edge
    EXPECT_TRUE(PointInQuad({10, 10}, box));   // a corner
    EXPECT_FALSE(PointInQuad({11, 5}, box));
    EXPECT_FALSE(PointInQuad({-1, -1}, box));

    EXPECT_EQ(PointDistance({0, 0}, {3, 4}), 5.0);
    EXPECT_EQ(PointDistanceXY(0, 0, 1, 1), 1.0);       // 1.414 rounds down
    EXPECT_EQ(PointDistanceXY(0, 0, 5, 5), 7.0);       // 7.07
    EXPECT_EQ(PointDistanceXY(0, 0, 1, 2), 2.0);       // 2.236
    // Each axis is scaled by its own spacing before the root is taken: 3 x 0.5 = 1.5 and 4 x 2.0 =
    // 8, about 8.14 in all.
    EXPECT_NEAR(PhysicalDistance(0, 0, 3, 4, 0.5, 2.0), std::sqrt(1.5 * 1.5 + 8.0 * 8.0), 1e-12);
}

TEST(AnnotationObject, DefaultsByType)
{
    OptionsGuard guard;
    // The options hold red in the low byte and the objects hold it in bits 16 to 23, so red and
    // blue trade places on construction: 0xFF0000 becomes 0x0000FF. Green sits in the middle byte
    // and stays.
    FrameDisplayOptions().crAnnoColor = 0x0000FF;    // red as COLORREF
    FrameDisplayOptions().crDistColor = 0xFF0000;    // blue
    FrameDisplayOptions().crAngleColor = 0x00FF00;
    FrameDisplayOptions().nLineWidth = 2;
    FrameDisplayOptions().strMeasCharFont = "MeasFace";
    FrameDisplayOptions().strAnnoCharFont = "AnnoFace";

    // The counter is global and may already have advanced, so ids are compared with this starting
    // value: the constructors take before + 1 to before + 4 in the order of declaration.
    const int32_t before = AnnotationIdCounter;
    MCAnnotationObject text(kAnnotationText), arrow(kAnnotationArrow), dist(kAnnotationDistance),
        angle(kAnnotationAngle);
    EXPECT_EQ(text.m_nId, before + 1);
    EXPECT_EQ(angle.m_nId, before + 4);
    EXPECT_EQ(AnnotationIdCounter, before + 4);

    EXPECT_EQ(text.GetPointCount(), 0);
    ASSERT_NE(text.m_pFont, nullptr);
    EXPECT_EQ(text.m_pFont->m_strFaceName, "AnnoFace");
    EXPECT_EQ(text.m_nColor, 0xFF0000u);   // red in bits 16 to 23
    EXPECT_EQ(text.m_nFontSize, 10);
    EXPECT_EQ(text.m_nLineWidth, 0u);

    EXPECT_EQ(arrow.GetPointCount(), 2);
    EXPECT_EQ(arrow.m_pFont, nullptr);
    // An arrow takes 3 although the option is 2; the option shows in the distance object below.
    EXPECT_EQ(arrow.m_nLineWidth, 3u);
    EXPECT_EQ(arrow.m_nColor, 0xFF0000u);

    EXPECT_EQ(dist.GetPointCount(), 2);
    EXPECT_EQ(dist.m_pFont->m_strFaceName, "MeasFace");
    EXPECT_EQ(dist.m_nColor, 0x0000FFu);
    EXPECT_EQ(dist.m_nLineWidth, 2u);
    EXPECT_EQ(angle.GetPointCount(), 3);
    EXPECT_EQ(angle.m_nColor, 0x00FF00u);

    // Copies keep the id and do not advance the counter; Assign keeps the target's.
    MCAnnotationObject copy(&dist);
    EXPECT_EQ(copy.m_nId, dist.m_nId);
    EXPECT_EQ(AnnotationIdCounter, before + 4);
    // The copy has a font of its own. With a shared pointer, a new face on one object would show
    // on the other.
    ASSERT_NE(copy.m_pFont, dist.m_pFont);
    copy.m_nUSRegion = 3;
    copy.Assign(text);
    EXPECT_EQ(copy.m_nId, dist.m_nId);
    EXPECT_EQ(copy.m_nUSRegion, 3u);
    EXPECT_EQ(copy.m_nType, kAnnotationText);
    EXPECT_EQ(copy.m_pFont->m_strFaceName, "AnnoFace");
    MCAnnotationObject empty(static_cast<const MCAnnotationObject*>(nullptr));
    EXPECT_EQ(empty.m_nType, 0);
    EXPECT_FALSE(empty.SetText(QString()));
    EXPECT_TRUE(empty.m_strText.isNull());
}

TEST(AnnotationObject, ReversedDistanceKeepsItsLabelUpright)
{
    EnsureGuiApp();
    MCAnnotationObject d(kAnnotationDistance);
    d.SetText("57.00");
    d.SetPoint(0, {100, 50});
    d.SetPoint(1, {0, 50});   // right to left: 180 degrees
    EXPECT_NEAR(d.m_pFont->m_dEscapement, 0.0, 1e-9);
    d.SetPoint(1, {90, 60});   // down-left: -174 degrees reversed to 5.7
    // The expected value is the angle with the ends swapped: from (90, 60) to (100, 50) is 45
    // degrees, so the text reads from left to right.
    EXPECT_NEAR(d.m_pFont->m_dEscapement, LineAngle({90, 60}, {100, 50}), 1e-9);
    // The hit area is 1.2 x the label's height wide around the line.
    const int h = d.GetTextExtent().height();
    ASSERT_GT(h, 0);
    d.SetPoint(1, {0, 50});
    // Truncated before halving, as the stored corners are integers. A height of 15 gives w = 18
    // and corners at 59 and 41; corner 0 is the lower one because the line runs leftwards.
    const int w = int(1.2 * h);
    EXPECT_EQ(d.m_HitQuad[0].y(), int(50 + w / 2.0));   // cos 180 = -1
    EXPECT_EQ(d.m_HitQuad[3].y(), int(50 - w / 2.0));
    // An index outside the points stores nothing but still recomputes.
    d.SetPoint(5, {7, 7});
    EXPECT_EQ(d.m_Points[0], QPoint(100, 50));
}

TEST(AnnotationObject, AngleTextAndOffsetLimits)
{
    EnsureGuiApp();
    MCAnnotationObject a(kAnnotationAngle);
    // Point 0 is the vertex: its rays to (30, 10) and (10, 40) stand at right angles.
    a.SetPoint(0, {10, 10});
    a.SetPoint(1, {30, 10});
    a.SetPoint(2, {10, 40});
    EXPECT_EQ(a.m_strText, QString("90.00") + QChar(0x00B0));
    EXPECT_EQ(a.m_rcText.right, a.GetTextExtent().width());

    MCAnnotationObject t(kAnnotationText);
    t.m_nImageWidth = 100;
    t.m_nImageHeight = 100;
    t.m_rcText = {0, 0, 30, 12};
    EXPECT_FALSE(t.Offset(0, 0));
    // The right edge must stay below the image width: 30 + 70 = 100 is refused, 30 + 69 = 99 is
    // accepted. Moves add up, so one more pixel is then refused, and -70 would put the left edge
    // at -1.
    EXPECT_FALSE(t.Offset(70, 0));
    EXPECT_TRUE(t.Offset(69, 0));
    EXPECT_EQ(t.m_nOffsetX, 69);
    EXPECT_FALSE(t.Offset(1, 0));
    EXPECT_FALSE(t.Offset(-70, 0));

    MCAnnotationObject arrow(kAnnotationArrow);
    arrow.m_nImageWidth = 50;
    arrow.m_nImageHeight = 50;
    arrow.SetPoint(0, {10, 10});
    arrow.SetPoint(1, {40, 10});
    EXPECT_TRUE(arrow.Offset(9, 0));
    EXPECT_FALSE(arrow.Offset(1, 0));   // the far end would reach x = 50
    // The refused move left the offset as it was.
    EXPECT_EQ(arrow.m_nOffsetX, 9);
}

TEST(AnnotationObject, HitTests)
{
    MCAnnotationObject arrow(kAnnotationArrow);
    arrow.SetPoint(0, {0, 50});
    arrow.SetPoint(1, {60, 50});   // the arrow's hit area follows its ends: 20 wide
    EXPECT_TRUE(arrow.HitTest({30, 59}));
    EXPECT_FALSE(arrow.HitTest({30, 62}));
    EXPECT_TRUE(arrow.HitTest({-3, 53}));   // within 3 pixels of an end
    // The tested point is taken relative to the offset: (130, 50) now meets the line where (30,
    // 50) did.
    arrow.m_nOffsetX = 100;
    EXPECT_TRUE(arrow.HitTest({130, 50}));
    EXPECT_FALSE(arrow.HitTest({30, 50}));

    MCAnnotationObject angle(kAnnotationAngle);
    // Stored directly, without SetPoint, so no label is computed and the rectangle given below
    // stands.
    angle.m_Points = {{10, 10}, {40, 10}, {10, 40}};
    angle.m_nOffsetX = 200;
    angle.m_rcText = {0, 0, 20, 10};
    EXPECT_TRUE(angle.HitTest({13, 13}));    // points are not moved by the offset
    EXPECT_TRUE(angle.HitTest({220, 10}));   // label edges included
    EXPECT_FALSE(angle.HitTest({221, 10}));
}

TEST(AnnotationObject, ImageRelativeFontSize)
{
    OptionsGuard guard;
    struct Case {
        int32_t type, factor, width, anno, expected;
    };
    // With type 1 the size is the image width over the factor, taken up to the next listed size:
    // 512 / 40 = 12.8 gives 14, 4096 / 40 = 102.4 is capped, and 20 / 40 = 0.5 changes nothing. A
    // factor of 0 falls back to the fixed height, as nothing can be divided by it.
    const Case cases[] = {
        {1, 40, 512, 12, 14},    // 12.8 rounds up to 14
        {1, 40, 4096, 12, 96},   // above 96 held at 96
        {1, 40, 400, 12, 10},    // exactly a listed size
        {1, 40, 20, 12, 5},      // below 1: left as it was (5)
        {0, 40, 512, 17, 17},    // fixed size
        {1, 0, 512, 13, 13},
    };
    for (const Case& c : cases) {
        FrameDisplayOptions().nFontSizeType = c.type;
        FrameDisplayOptions().nFontSizeFactor = c.factor;
        FrameDisplayOptions().nAnnoHeight = c.anno;
        MCAnnotationObject o(kAnnotationText);
        o.m_nImageWidth = c.width;
        o.m_nFontSize = 5;
        o.UpdateFontSize();
        EXPECT_EQ(o.m_nFontSize, c.expected) << c.width;
    }
}
