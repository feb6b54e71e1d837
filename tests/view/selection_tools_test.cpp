// The selection tools under QTest: the mode of the keys held at the press, rectangles in
// both drag directions, the fixed rectangle, the circle radius at zoom 2, a polygon of two
// clicks, a circle centred in the tile margin and the wand's seed.
#include "app/base/appshell.h"
#include "viewtest.h"

#include <QTest>
#include <memory>

using viewtest::Client;
using viewtest::DocView;

namespace {

// Sets the tool in the shared AppShell for one scope. The destructor runs even when an ASSERT
// leaves the test early; it puts back fixed values, tool 1 and both size flags off, not what was
// there before.
class ToolState {
public:
    explicit ToolState(int tool) { AppShell().m_nCurrentTool = tool; }
    ~ToolState()
    {
        AppShell().m_nCurrentTool = 1;
        AppShell().m_bRectangleFixed = AppShell().m_bCircleFixed = false;
    }
};

// A 200 x 150 picture (a bright 40 x 40 square at 80..119, 50..89) shown at a zoom.
std::unique_ptr<DocView> Picture(double zoom, int vw = 500, int vh = 400)
{
    const auto square = [](uint32_t x, uint32_t y) {
        return uint8_t(x >= 80 && x < 120 && y >= 50 && y < 90 ? 200 : 20);
    };
    return viewtest::ShownPicture(viewtest::MakeGrey8(200, 150, square), zoom, vw, vh);
}

const MCRegion& Selection(DocView& dv) { return dv.doc->GetCurrentFrame()->m_Selection; }

// Asks for each pixel of the region's grid, so the total does not rest on the region's own
// pointCount. An empty region gives 0 without a call to Contains.
int Selected(const MCRegion& r)
{
    int n = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) n += r.pointCount > 0 && r.Contains(x, y);
    return n;
}

// Takes client points, not image pixels. The release carries no modifiers, so the mode a test
// finds afterwards was fixed at the press.
void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers pressKeys)
{
    QTest::mousePress(w, Qt::LeftButton, pressKeys, from);
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);   // keys let go during the drag change nothing
}

}  // namespace

TEST(SelectionTools, TheKeysAtThePressChooseTheMode)
{
    struct Case {
        Qt::KeyboardModifiers keys;
        int mode, pixels;
    };
    // Existing 20 x 20 at 10..29, dragged 20 x 20 at 20..39: they share 10 x 10.
    const Case cases[] = {{{}, 0, 400},
                          {Qt::ShiftModifier, 1, 700},
                          {Qt::ShiftModifier | Qt::ControlModifier, 2, 100},
                          {Qt::ControlModifier, -1, 300}};
    // Tool, picture and first selection are made anew for each case, so no result feeds the next.
    // The counts are 400 for a replacement, 400 + 400 - 100 = 700 for the union, 100 for the
    // overlap and 400 - 100 = 300 for the subtraction.
    for (const Case& c : cases) {
        ToolState tool(3);
        auto dv = Picture(1.0);
        dv->doc->SelectRectangle(10, 10, 29, 29);
        Drag(dv->view, Client(dv->view, 20, 20), Client(dv->view, 39, 39), c.keys);
        EXPECT_EQ(dv->view->m_nSelectionMode, c.mode);
        EXPECT_EQ(Selected(Selection(*dv)), c.pixels) << c.mode;
        EXPECT_FALSE(dv->view->m_bRectSelecting);
    }
}

TEST(SelectionTools, ReversedDragsSelectTheSamePixels)
{
    ToolState tool(3);
    std::vector<uint8_t> masks[2];
    for (int reversed = 0; reversed < 2; ++reversed) {
        auto dv = Picture(2.0);
        QPoint a = Client(dv->view, 30, 40), b = Client(dv->view, 70, 60);
        if (reversed) std::swap(a, b);
        Drag(dv->view, a, b, {});
        const MCRegion& r = Selection(*dv);
        ASSERT_NE(r.mask, nullptr);
        // The mask is copied because the document that holds it goes with dv at the end of the
        // round.
        masks[reversed].assign(r.mask, r.mask + r.GridBytes());
        // Both end pixels belong to the selection: columns 30..70 are 41 and rows 40..60 are 21.
        EXPECT_EQ(Selected(r), 41 * 21);
    }
    EXPECT_EQ(masks[0], masks[1]);
}

TEST(SelectionTools, AFixedRectangleIsItsSizeAtAnyZoom)
{
    ToolState tool(3);
    AppShell().m_bRectangleFixed = true;
    AppShell().m_rcRectangle = FixedSizeRect(100, 50);
    auto dv = Picture(2.0);
    QTest::mouseClick(dv->view, Qt::LeftButton, {}, Client(dv->view, 30, 40));
    const MCRegion& r = Selection(*dv);
    // The click is the top-left corner and the size counts image pixels, so zoom 2 does not halve
    // it: columns 30..129, rows 40..89.
    EXPECT_EQ(Selected(r), 100 * 50);
    EXPECT_TRUE(r.Contains(30, 40));
    EXPECT_TRUE(r.Contains(129, 89));
    EXPECT_FALSE(r.Contains(29, 40));
    EXPECT_FALSE(r.Contains(130, 89));

    // The ellipse takes the same size: the click is its centre, the half axes 50 and 25.
    AppShell().m_nCurrentTool = 6;
    QTest::mouseClick(dv->view, Qt::LeftButton, {}, Client(dv->view, 100, 75));
    EXPECT_TRUE(Selection(*dv).Contains(100, 75));
    EXPECT_TRUE(Selection(*dv).Contains(52, 75));
    // Row 48 is 27 above the centre, past the half axis of 25. It also lay in the earlier
    // rectangle, so this shows that the plain click replaced that selection.
    EXPECT_FALSE(Selection(*dv).Contains(100, 75 - 27));
}

TEST(SelectionTools, CircleRadiusIsClientPixelsOverZoom)
{
    ToolState tool(5);
    auto dv = Picture(2.0);
    const QPoint c = Client(dv->view, 100, 75);
    Drag(dv->view, c, c + QPoint(50, 0), {});
    // 50 client pixels at zoom 2 make 25 image pixels. The checks at 24 and 27 leave the rim
    // itself open to rounding.
    EXPECT_EQ(dv->view->m_nShapeRadiusX, 25);
    EXPECT_TRUE(Selection(*dv).Contains(100 + 24, 75));
    EXPECT_FALSE(Selection(*dv).Contains(100 + 27, 75));
    EXPECT_TRUE(dv->view->m_bmpSaved.isNull());   // the drag buffers are gone
}

TEST(SelectionTools, APolygonNeedsThreeVertices)
{
    ToolState tool(4);
    auto dv = Picture(1.0);
    CVarloDICOMView* v = dv->view;
    QTest::mouseClick(v, Qt::LeftButton, {}, Client(v, 10, 10));
    QTest::mouseMove(v, Client(v, 50, 20));
    QTest::mouseClick(v, Qt::LeftButton, {}, Client(v, 60, 10));
    EXPECT_TRUE(v->m_bPolygonSelecting);
    // The right click ends the polygon; with only two vertices it also drops the outline and
    // selects nothing.
    QTest::mouseClick(v, Qt::RightButton, {}, Client(v, 60, 10));
    EXPECT_FALSE(v->m_bPolygonSelecting);
    EXPECT_EQ(v->m_rgnOutline.pointCount, 0);
    EXPECT_EQ(Selection(*dv).pointCount, 0);

    for (const QPoint& p : {QPoint(10, 10), QPoint(60, 10), QPoint(10, 60)})
        QTest::mouseClick(v, Qt::LeftButton, {}, Client(v, p.x(), p.y()));
    QTest::mouseClick(v, Qt::RightButton, {}, Client(v, 10, 60));
    const MCRegion& r = Selection(*dv);
    EXPECT_TRUE(r.Contains(20, 20));
    EXPECT_FALSE(r.Contains(50, 50));
    // Half the square is 1300. The triangle has 1326 pixels with its whole diagonal and 1275
    // without it, so the tolerance of 60 covers either treatment of the edge.
    EXPECT_NEAR(Selected(r), 51 * 51 / 2, 60);
}

TEST(SelectionTools, ACircleCentredInTheMarginSelectsItsClippedPart)
{
    ToolState tool(5);
    auto dv = Picture(1.0, 600, 300);
    CVarloDICOMView* v = dv->view;
    const QPoint left = Client(v, 0, 75);
    ASSERT_GT(left.x(), 40);   // the picture is narrower than the tile
    const QPoint c = left - QPoint(30, 0);
    // The centre is at image column -30 and the radius is 50, so on row 75 the circle reaches
    // column 20; the checks at 19 and 21 stand on either side of it.
    Drag(v, c, c + QPoint(0, 50), {});
    const MCRegion& r = Selection(*dv);
    EXPECT_TRUE(r.Contains(0, 75));
    EXPECT_TRUE(r.Contains(19, 75));
    EXPECT_FALSE(r.Contains(21, 75));
    EXPECT_GT(Selected(r), 0);
}

TEST(SelectionTools, TheWandRemembersOnlyAPlainClick)
{
    ToolState tool(8);
    auto dv = Picture(1.0);
    dv->doc->m_nWandTolerance = 10;
    QTest::mouseClick(dv->view, Qt::LeftButton, Qt::ShiftModifier, Client(dv->view, 100, 70));
    EXPECT_FALSE(dv->doc->m_bSeedValid);
    // 200 and 20 differ by more than the tolerance of 10, so the wand stops at the square's edge.
    // Shift adds the square to an empty selection but leaves no seed.
    EXPECT_EQ(Selected(Selection(*dv)), 40 * 40);
    QTest::mouseClick(dv->view, Qt::LeftButton, {}, Client(dv->view, 5, 5));
    EXPECT_TRUE(dv->doc->m_bSeedValid);
    EXPECT_EQ(dv->doc->m_ptSeed, QPoint(5, 5));
    // The plain click replaces the square with the background, 30000 - 1600 = 28400; a union would
    // have given all 30000.
    EXPECT_EQ(Selected(Selection(*dv)), 200 * 150 - 40 * 40);
    // The eyedropper subtracts with Ctrl.
    AppShell().m_nCurrentTool = 9;
    dv->doc->SelectRectangle(70, 40, 129, 99);
    QTest::mouseClick(dv->view, Qt::LeftButton, Qt::ControlModifier, Client(dv->view, 100, 70));
    // The rectangle encloses the whole square, so 3600 - 1600 = 2000 pixels remain.
    EXPECT_EQ(Selected(Selection(*dv)), 60 * 60 - 40 * 40);
}
