// Ruler frame: tick positions and kinds read back from rendered pixels, guarded scales,
// layout of view, rulers and scroll bars, and the grid lines.
#include "support/testsupport.h"
#include "view/folderframe.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QScrollBar>
#include <QStyle>
#include <cctype>
#include <cmath>
#include <string>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// The probes compare pixels exactly and treat every colour other than this one as ink, so
// DrawHorizontal fills the image with the same colour it passes as the ruler's background.
const QColor kBackground(0xEE, 0xEE, 0xEE);
const QColor kPositive(0, 0, 0);
const QColor kNegative(255, 0, 0);
const QColor kShadow(0x80, 0x80, 0x80);

struct Ruler {
    QImage image;
    QRect rect;
};

// A horizontal ruler 1000 x 18 drawn alone into an image.
Ruler DrawHorizontal(int origin, double zoom, double spacing, int units = 2, int negativeLimit = 0)
{
    // Format_RGB32 keeps opaque 8-bit channels, so a pixel read back compares equal to the QColor
    // it was painted with.
    Ruler r{QImage(1000, 18, QImage::Format_RGB32), QRect(0, 0, 1000, 18)};
    r.image.fill(kBackground);
    QPainter p(&r.image);
    MCFolderFrame::DrawRulerTicks(p, r.rect, false, origin, negativeLimit, zoom, spacing, units, kPositive,
                                  kNegative, kShadow, kBackground);
    return r;
}

// Columns where a tick stands: row B - 2 carries every tick and no label.
std::vector<int> TickColumns(const Ruler& r)
{
    std::vector<int> xs;
    // QRect::bottom() is the last row inside the rectangle, 17 for a height of 18, so the row read
    // here is 16.
    const int y = r.rect.bottom() - 1;
    for (int x = r.rect.left(); x <= r.rect.right(); ++x)
        if (r.image.pixelColor(x, y) != kBackground) xs.push_back(x);
    return xs;
}

// 0 long, 1 middle, 2 short, by the rows the tick reaches.
int TickKind(const Ruler& r, int x)
{
    // B is one past the last row. With T = 0 and B = 18, a middle tick starts at row 18 - 9 - 1 =
    // 8 and a short one at 18 - 4 - 1 = 13.
    const int T = r.rect.top(), B = r.rect.bottom() + 1;
    const int middleFrom = B - (B - T) / 2 - 1;
    const int shortFrom = B - (B - T) / 4 - 1;
    auto on = [&](int y) { return r.image.pixelColor(x, y) != kBackground; };
    // A long tick is recognised by row T + 2. The two shorter kinds must also have a blank pixel
    // just above their first row, so a label standing over a tick can turn the answer into -1.
    if (on(T + 2) && on(middleFrom)) return 0;
    if (on(middleFrom) && !on(middleFrom - 1)) return 1;
    if (on(shortFrom) && !on(shortFrom - 1)) return 2;
    return -1;
}

bool AllBackground(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != kBackground) return false;
    return true;
}

struct TickCase {
    const char* name;
    double zoom;
    double spacing;
    int units;
    // Written by hand as step times screen pixels per unit, independent of the drawing code: a
    // step of 30 at zoom 0.3 gives 9. A fractional value such as 10 / 0.7 = 14.29 gives gaps of
    // both 14 and 15 pixels.
    double tickPixels;   // screen pixels between ticks
};

// The rows cover the rounding of units per screen pixel: a result of 0 falls back to a step of 5,
// any other result is multiplied by 10. Units 0, 1 and 2 are millimetres, centimetres and pixels.
const TickCase kTickCases[] = {
    {"zoom 1 pixels", 1.0, 1.0, 2, 10.0},
    {"zoom 2 mm spacing 0.5", 2.0, 0.5, 0, 20.0},   // 4 px per mm, step 5 mm
    {"zoom 0.25", 0.25, 1.0, 2, 10.0},               // step 40
    {"zoom 3", 3.0, 1.0, 2, 15.0},                   // round(1/3) = 0: step 5
    {"zoom 1.5", 1.5, 1.0, 2, 15.0},                 // round(0.67) = 1: step 10
    {"zoom 0.3", 0.3, 1.0, 2, 9.0},                  // round(3.33) = 3: step 30
    {"zoom 1 cm spacing 0.7", 1.0, 0.7, 1, 10.0 / 0.7},   // fractional distance, rounded per tick
};

// The instantiated suite is registered as Cases/RulerTicks, so the plain TEST under the name
// RulerTicks further down forms a suite of its own and does not clash.
class RulerTicks : public testing::TestWithParam<TickCase> {};

TEST_P(RulerTicks, PositionsKindsAndSides)
{
    const TickCase& c = GetParam();
    const int origin = 300;
    const Ruler r = DrawHorizontal(origin, c.zoom, c.spacing, c.units);
    std::vector<int> expected;
    // Ticks before the origin stop at the ruler's start; after it, at its end.
    for (int k = 1;; ++k) {
        // Adding 0.5 and taking the floor rounds halves upwards on both sides of zero. Each
        // position is computed from k afresh, so rounding errors do not add up: for 10 / 0.7 the
        // first tick before 300 is floor(286.21) = 286.
        const int x = static_cast<int>(std::floor(origin - k * c.tickPixels + 0.5));
        // Column 0 is left out on this side: at 10 pixels per tick, k = 30 lands on 0 and the
        // first expected tick is 10.
        if (x <= 0) break;
        // Inserting at the front keeps the list ascending, the order in which TickColumns scans.
        expected.insert(expected.begin(), x);
    }
    // Starting at 0 adds the origin's own tick, which the loop above leaves out.
    for (int k = 0;; ++k) {
        const int x = static_cast<int>(std::floor(origin + k * c.tickPixels + 0.5));
        if (x > 999) break;
        expected.push_back(x);
    }
    // A wrong position ends the test here, because the kinds and colours below are read at the
    // computed columns.
    ASSERT_EQ(TickColumns(r), expected);
    for (int k = -20; k <= 40; ++k) {
        const int x = static_cast<int>(std::floor(origin + k * c.tickPixels + 0.5));
        if (x <= 0 || x > 999) continue;
        // The C++ remainder keeps the sign of k, so -3 % 10 is -3; adding 10 makes it 7. The
        // ten-tick pattern then runs unbroken across the origin.
        const int m = ((k % 10) + 10) % 10;
        // The two ticks after a long one may stand under its label.
        if (m == 1 || m == 2) continue;
        EXPECT_EQ(TickKind(r, x), m == 0 ? 0 : m == 5 ? 1 : 2) << "tick " << k << " at x " << x;
        EXPECT_EQ(r.image.pixelColor(x, r.rect.bottom() - 1), k < 0 ? kNegative : kPositive) << "tick " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RulerTicks, testing::ValuesIn(kTickCases),
                         vltest::CaseName());

// Labels: the long ticks after the origin, 0 included, are labelled in the positive colour;
// before it in red, from the second long tick on (the origin's own label is the positive 0).
TEST(RulerLabels, SidesAndOriginLabel)
{
    const Ruler r = DrawHorizontal(300, 1.0, 1.0);
    // Counts pixels in exactly the given colour right of a tick. Columns tickX + 2 to tickX + 8
    // miss both the tick itself and the next one 10 pixels on, and the rows stop at 13.
    auto labelPixels = [&](int tickX, const QColor& color) {
        int n = 0;
        for (int x = tickX + 2; x < tickX + 9; ++x)
            for (int y = 0; y < r.rect.bottom() - 3; ++y)
                if (r.image.pixelColor(x, y) == color) ++n;
        return n;
    };
    EXPECT_GT(labelPixels(300, kPositive), 0);   // "0"
    EXPECT_GT(labelPixels(400, kPositive), 0);   // "100"
    EXPECT_GT(labelPixels(200, kNegative), 0);   // "100" before the origin
    EXPECT_EQ(labelPixels(200, kPositive), 0);
    EXPECT_EQ(labelPixels(300, kNegative), 0);
    // Short ticks carry no label.
    EXPECT_EQ(labelPixels(330, kPositive), 0);
}

struct GuardCase {
    const char* name;
    double zoom;
    double spacing;
};

// The last row is positive and finite, so a check for sign and NaN alone would let it through, yet
// its reciprocal of 1e300 fits no integer step.
const GuardCase kGuardCases[] = {
    {"zero spacing", 1.0, 0.0},
    {"negative spacing", 1.0, -0.5},
    {"NaN spacing", 1.0, std::numeric_limits<double>::quiet_NaN()},
    {"infinite spacing", 1.0, std::numeric_limits<double>::infinity()},
    {"zero zoom", 0.0, 1.0},
    {"negative zoom", -2.0, 1.0},
    {"NaN zoom", std::numeric_limits<double>::quiet_NaN(), 1.0},
    {"infinite zoom", std::numeric_limits<double>::infinity(), 1.0},
    {"vanishing scale", 1.0e-300, 1.0},
};

class RulerGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(RulerGuard, DrawsNothing)
{
    const GuardCase& c = GetParam();
    const Ruler r = DrawHorizontal(300, c.zoom, c.spacing);
    EXPECT_TRUE(AllBackground(r.image));
    // The grid must obey the same guard in both directions. The origins 150 and 125 lie inside the
    // image, so a line drawn at the origin would show.
    QImage grid(400, 300, QImage::Format_RGB32);
    grid.fill(kBackground);
    QPainter p(&grid);
    MCFolderFrame::DrawGridLines(p, grid.rect(), 150, false, c.zoom, c.spacing);
    MCFolderFrame::DrawGridLines(p, grid.rect(), 125, true, c.zoom, c.spacing);
    p.end();
    EXPECT_TRUE(AllBackground(grid));
}

INSTANTIATE_TEST_SUITE_P(Cases, RulerGuard, testing::ValuesIn(kGuardCases),
                         vltest::CaseName());

// An origin far outside the ruler neither hangs nor loses the tick phase.
TEST(RulerTicks, FarOrigins)
{
    // The tick 100000001 steps of 10 after the origin falls on -1000000003 + 1000000010 = 7, the
    // first one inside the ruler. Being after the origin, it has the positive colour.
    const Ruler left = DrawHorizontal(-1000000003, 1.0, 1.0);
    const std::vector<int> xs = TickColumns(left);
    ASSERT_FALSE(xs.empty());
    EXPECT_EQ(xs.front(), 7);
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_EQ(xs[i] - xs[i - 1], 10);
    EXPECT_EQ(left.image.pixelColor(7, 16), kPositive);
    // Here the whole ruler lies before the origin: 2000000005 - 200000000 * 10 = 5, in the
    // negative colour.
    const Ruler right = DrawHorizontal(2000000005, 1.0, 1.0);
    const std::vector<int> rs = TickColumns(right);
    ASSERT_FALSE(rs.empty());
    EXPECT_EQ(rs.front(), 5);
    EXPECT_EQ(right.image.pixelColor(5, 16), kNegative);
    // The extremes of the origin's range.
    EXPECT_FALSE(TickColumns(DrawHorizontal(std::numeric_limits<int>::min(), 1.0, 1.0)).empty());
    // At these extremes plain int arithmetic overflows: column 0 is 2147483648 away from the
    // smallest int, and one step to the right of the largest leaves the range.
    EXPECT_FALSE(TickColumns(DrawHorizontal(std::numeric_limits<int>::max(), 1.0, 1.0)).empty());
    QImage grid(400, 300, QImage::Format_RGB32);
    grid.fill(kBackground);
    QPainter p(&grid);
    MCFolderFrame::DrawGridLines(p, grid.rect(), std::numeric_limits<int>::min(), false, 1.0, 1.0);
    MCFolderFrame::DrawGridLines(p, grid.rect(), std::numeric_limits<int>::max(), true, 1.0, 1.0);
    p.end();
    EXPECT_FALSE(AllBackground(grid));
}

TEST(GridLines, EveryFifthTickInTwoGreys)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    MCFolderFrame::DrawGridLines(p, image.rect(), 150, false, 1.0, 1.0);   // vertical lines
    MCFolderFrame::DrawGridLines(p, image.rect(), 125, true, 3.0, 1.0);    // horizontal lines, step 5
    p.end();
    std::vector<int> xs, ys;
    // Row 3 and column 3 lie clear of the lines running the other way, the first of which stand at
    // 50, so each scan sees one direction only.
    for (int x = 0; x < 400; ++x)
        if (image.pixelColor(x, 3) != Qt::white) xs.push_back(x);
    for (int y = 0; y < 300; ++y)
        if (image.pixelColor(3, y) != Qt::white) ys.push_back(y);
    EXPECT_EQ(xs, (std::vector<int>{50, 100, 150, 200, 250, 300, 350}));
    // zoom 3: round(1/3) = 0, so ticks 5 units = 15 px apart and lines every 75 px.
    EXPECT_EQ(ys, (std::vector<int>{50, 125, 200, 275}));
    const QColor longGrey(0xA0, 0xA0, 0xA0), middleGrey(0xC0, 0xC0, 0xC0);
    // Lines on long ticks, every tenth from the origin, are darker than those on middle ticks: 50,
    // 150 and 250 against 100 and 200. Across, ten ticks of 15 pixels put the dark ones at 125 and
    // 275.
    EXPECT_EQ(image.pixelColor(150, 3), longGrey);
    EXPECT_EQ(image.pixelColor(250, 3), longGrey);
    EXPECT_EQ(image.pixelColor(50, 3), longGrey);
    EXPECT_EQ(image.pixelColor(200, 3), middleGrey);
    EXPECT_EQ(image.pixelColor(100, 3), middleGrey);
    EXPECT_EQ(image.pixelColor(3, 125), longGrey);
    EXPECT_EQ(image.pixelColor(3, 200), middleGrey);
    EXPECT_EQ(image.pixelColor(3, 275), longGrey);
    EXPECT_EQ(image.pixelColor(3, 50), middleGrey);
}

// The frame itself, without a view: zoom 1 in pixel units puts a long tick every 100 pixels
// from the origin on both rulers, red before it.
TEST(FolderFrame, ZoomOneTicksEveryHundredPixels)
{
    MCFolderFrame frame;
    frame.resize(600, 400);
    // With no view attached, the origin counts from the frame's own corner, so the long ticks
    // stand at 150 and 125 plus or minus hundreds.
    frame.SetRulerOrigin(150, 125, 1.0);
    const QImage image = frame.RenderRulers();
    const QColor bg = frame.m_clrBackground;
    const QRect h = frame.GetHorzRulerRect();
    const QRect v = frame.GetVertRulerRect();
    ASSERT_FALSE(h.isEmpty());
    ASSERT_FALSE(v.isEmpty());
    EXPECT_EQ(h.left(), v.width());
    EXPECT_EQ(v.top(), h.height());
    EXPECT_EQ(h.height(), frame.RulerThickness());
    // A long tick is a column coloured all the way from the top + 2 to the bottom - 2.
    auto solid = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (image.pixelColor(x, y) == bg) return false;
        return true;
    };
    const int yTick = h.bottom() - 1;
    std::vector<int> longs;
    // The first marks, 50 here and 25 on the vertical ruler, can be found only while the ruler
    // thickness stays below 25, since both rulers start past the corner square.
    for (int x = h.left() + 1; x <= h.right(); ++x)
        if (solid(x, h.top() + 2, x, yTick)) longs.push_back(x);
    EXPECT_EQ(longs, (std::vector<int>{50, 150, 250, 350, 450, 550}));
    EXPECT_EQ(image.pixelColor(50, yTick), frame.m_clrNegative);
    EXPECT_EQ(image.pixelColor(150, yTick), frame.m_clrPositive);
    const int xTick = v.right() - 1;
    std::vector<int> vlongs;
    for (int y = v.top() + 1; y <= v.bottom(); ++y)
        if (solid(v.left() + 2, y, xTick, y)) vlongs.push_back(y);
    EXPECT_EQ(vlongs, (std::vector<int>{25, 125, 225, 325}));
    // The corner square holds nothing but the button face.
    EXPECT_EQ(image.pixelColor(2, 2), frame.palette().color(QPalette::Button));
}

TEST(FolderFrame, MouseLineAcrossBothRulers)
{
    MCFolderFrame frame;
    frame.resize(600, 400);
    frame.SetRulerOrigin(0, 0, 1.0);
    // The point is in frame coordinates and is set directly, without an event. Neither 333 nor 222
    // is a multiple of 10, so no tick from origin 0 stands there.
    frame.m_ptMouse = QPoint(333, 222);
    const QImage image = frame.RenderRulers();
    const QColor blue(0, 0, 255);
    EXPECT_EQ(image.pixelColor(333, frame.GetHorzRulerRect().top() + 3), blue);
    EXPECT_EQ(image.pixelColor(frame.GetVertRulerRect().left() + 3, 222), blue);
    // A position outside the frame means no line. The image is a snapshot, so the rulers have to
    // be rendered again.
    frame.m_ptMouse = QPoint(-1, -1);
    const QImage none = frame.RenderRulers();
    EXPECT_NE(none.pixelColor(333, frame.GetHorzRulerRect().top() + 3), blue);
}

TEST(FolderFrame, HiddenRulersHaveEmptyRectangles)
{
    MCFolderFrame frame;
    frame.resize(600, 400);
    // The rectangles follow the flags at once, with no layout call in between. The remaining ruler
    // also takes over the corner and spans the full side.
    frame.m_bVerticalRuler = false;
    EXPECT_TRUE(frame.GetVertRulerRect().isEmpty());
    EXPECT_EQ(frame.GetHorzRulerRect().left(), 0);
    EXPECT_EQ(frame.GetHorzRulerRect().width(), 600);
    frame.m_bHorizontalRuler = false;
    frame.m_bVerticalRuler = true;
    EXPECT_TRUE(frame.GetHorzRulerRect().isEmpty());
    EXPECT_EQ(frame.GetVertRulerRect().top(), 0);
    EXPECT_EQ(frame.GetVertRulerRect().height(), 400);
}

struct LayoutCase {
    const char* name;
    bool horizontal;
    bool vertical;
    bool tiles;
};

class FolderFrameLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(FolderFrameLayout, PlacesViewBarsAndBox)
{
    const LayoutCase& c = GetParam();
    MCFolderFrame frame;
    frame.resize(600, 400);
    auto* view = new MCView;
    view->m_nMode = c.tiles ? 1 : 0;
    frame.m_bHorizontalRuler = c.horizontal;
    frame.m_bVerticalRuler = c.vertical;
    ASSERT_TRUE(frame.CreateFrame(nullptr, view));
    // isVisible() is true only when the parent is shown as well, so the visibility checks below
    // need the frame on screen.
    frame.show();
    frame.RecalcLayout();
    // The extent comes from the style because it differs between platforms. In tile mode it counts
    // as 0 and the view reaches the right and bottom edges.
    const int bar = c.tiles ? 0 : frame.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int thick = frame.RulerThickness();
    // One pixel separates ruler and view. With a thickness of 18 and bars of 16, for example, both
    // rulers give the view the rectangle 19, 19, 565 x 365.
    const int left = c.vertical ? thick + 1 : 0;
    const int top = c.horizontal ? thick + 1 : 0;
    EXPECT_EQ(view->geometry(), QRect(left, top, 600 - bar - left, 400 - bar - top));
    EXPECT_EQ(frame.VertScrollBar()->isVisible(), !c.tiles);
    EXPECT_EQ(frame.HorzScrollBar()->isVisible(), !c.tiles);
    EXPECT_EQ(frame.SizeBox()->isVisible(), !c.tiles);
    if (!c.tiles) {
        // The bars start at the frame's edge, beside the rulers as well as the view, and leave
        // only the bottom right square to the size box.
        EXPECT_EQ(frame.VertScrollBar()->geometry(), QRect(600 - bar, 0, bar, 400 - bar));
        EXPECT_EQ(frame.HorzScrollBar()->geometry(), QRect(0, 400 - bar, 600 - bar, bar));
        EXPECT_EQ(frame.SizeBox()->geometry(), QRect(600 - bar, 400 - bar, bar, bar));
    }
    // The origin follows the view's place in the frame.
    frame.SetRulerOrigin(10, 20, 1.0);
    EXPECT_EQ(frame.m_nOriginX, left + 10);
    EXPECT_EQ(frame.m_nOriginY, top + 20);
}

const LayoutCase kLayoutCases[] = {
    {"both rulers", true, true, false},
    {"horizontal only", true, false, false},
    {"vertical only", false, true, false},
    {"no rulers", false, false, false},
    {"tile mode", false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, FolderFrameLayout, testing::ValuesIn(kLayoutCases),
                         vltest::CaseName());

TEST(FolderFrame, ScrollRangesPagesAndPositions)
{
    MCFolderFrame frame;
    QScrollBar* h = frame.HorzScrollBar();
    QScrollBar* v = frame.VertScrollBar();
    EXPECT_FALSE(h->isEnabled());
    EXPECT_FALSE(v->isEnabled());
    // An upper limit of 0 leaves nothing to scroll and the bar disabled. 511 stands for 512 rows,
    // from 0 to 511.
    frame.SetScrollRanges(0, 511);
    EXPECT_FALSE(h->isEnabled());
    EXPECT_TRUE(v->isEnabled());
    frame.SetScrollPages(0, 200);
    // A page of 200 rows leaves the last position at 511 - 200 + 1.
    EXPECT_EQ(v->maximum(), 312);
    EXPECT_EQ(v->pageStep(), 200);
    frame.SetScrollPositions(40, 100);
    EXPECT_EQ(v->value(), 100);
    EXPECT_EQ(h->value(), 0);   // disabled bars keep their position
    frame.SetScrollRanges(0, 0);
    EXPECT_FALSE(v->isEnabled());
}

// Moves over the view move the line on the rulers; a right click on a ruler opens the units
// menu, one on the view does not.
TEST(FolderFrame, MouseOverViewAndRightClicks)
{
    MCFolderFrame frame;
    frame.resize(600, 400);
    auto* view = new MCView;
    ASSERT_TRUE(frame.CreateFrame(nullptr, view));
    frame.show();
    // The layout has to be settled before view->pos() is used below to convert the mouse position.
    frame.RecalcLayout();
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), QPointF(30, 40), view->mapToGlobal(QPointF(30, 40)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    EXPECT_EQ(frame.m_ptMouse, view->pos() + QPoint(30, 40));
    // Checked separately because the event above is sent directly: without tracking, Qt delivers
    // real moves only while a button is held down.
    EXPECT_TRUE(view->hasMouseTracking());

    // A popup menu is a window of its own, so it is looked up among the top-level widgets. The
    // visibility test skips a menu that was closed but still exists.
    auto unitsMenu = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->objectName() == QLatin1String("Menu327") && m->isVisible())
                return m;
        // The cast gives both return statements the type QMenu*, which the deduced return type of
        // the lambda requires.
        return static_cast<QMenu*>(nullptr);
    };
    // The view is clicked first, while no units menu is open, so a null result shows that this
    // click opened none.
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(unitsMenu(), nullptr);
    // Row 4 lies in the horizontal ruler. The menu must open without blocking, since a nested
    // event loop would keep mouseClick from returning.
    QTest::mouseClick(&frame, Qt::RightButton, Qt::NoModifier, QPoint(200, 4));
    QMenu* menu = unitsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 4);
    menu->close();
}

TEST(FolderFrame, UnitsMenuItems)
{
    MCFolderFrame frame;
    QMenu* menu = frame.CreateUnitsMenu(&frame);
    const QList<QAction*> actions = menu->actions();
    // The size is asserted because the lines below index the list. The first three entries follow
    // the unit numbers 0, 1 and 2 used in kTickCases.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&Millimeters"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("&Centimeters"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("&Pixels"));
    EXPECT_EQ(actions[3]->text(), QStringLiteral("&US Region's Units"));
    // Deleting a child first is fine in Qt: the menu takes itself off its parent's list, so the
    // frame does not delete it again.
    delete menu;
}

}  // namespace
