// Coordinates, zoom commands, fits, scrolling, the wheel and the frame scroll bar of the view.
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "view/viewtest.h"
#include "support/testprofile.h"

using namespace viewtest;

namespace {

// A diagonal ramp: the grey level is x + y modulo 256, so neighbouring pixels in a row or column
// differ.
MCImage* Flat(uint32_t w, uint32_t h)
{
    return MakeGrey8(w, h, [](uint32_t x, uint32_t y) { return uint8_t((x + y) & 0xFF); });
}

// The first caller writes the file of six 32 x 24 frames and later callers share it, which is why
// the directory is static and lives as long as the program. If writing fails, the path stays empty
// and the next call tries again, so callers check for an empty result.
const QString& SixFrames()
{
    static vltest::ScratchDir dir;
    static QString path;
    if (path.isEmpty() && WriteMultiFrame(dir.file("six.dcm"), 6, 32, 24)) path = dir.file("six.dcm");
    return path;
}

// Sends one wheel event at the middle of the widget. A notch is 120 units, and a negative delta
// turns the wheel towards the user. sendEvent returns after the event is handled, so the result
// can be checked at once.
void Wheel(QWidget* w, int delta)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent ev(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

TEST(ViewCoordinates, ConversionsRoundTripThroughTheTile)
{
    DocView dv(Flat(120, 90), 408, 308);   // one 400 x 300 tile at (4, 4)
    // From zoom 1 upwards each image pixel has a client position of its own, so going from image
    // to client and back must return the same pixel.
    for (double z : {1.0, 1.5, 2.0, 4.0, 8.0}) {
        dv.view->SetZoom(z, false);
        const MCTile* t = dv.view->GetTile(0, 0);
        // Samples only the visible part, since at zoom 8 a 400-pixel tile shows just 50 of the 120
        // columns. The minimum keeps the samples inside the image.
        for (int x = t->m_rcSource.left; x < std::min<int>(t->m_rcSource.right, 120); x += 7)
            for (int y = t->m_rcSource.top; y < std::min<int>(t->m_rcSource.bottom, 90); y += 5) {
                int cx = x, cy = y;
                dv.view->ImageToClient(0, cx, cy);
                QPoint back(cx, cy);
                dv.view->ClientToImage(0, back);
                ASSERT_EQ(back, QPoint(x, y)) << "zoom " << z;
            }
    }
    // Below zoom 1 several image pixels share a client pixel, four in each direction at 0.25, so
    // the trip is exact only when it starts from the client side.
    for (double z : {0.25, 0.5, 1.0}) {
        dv.view->SetZoom(z, false);
        const MCTile* t = dv.view->GetTile(0, 0);
        for (int cx = t->m_rcDest.left; cx < t->m_rcDest.right; cx += 3) {
            QPoint p(cx, t->m_rcDest.top);
            dv.view->ClientToImage(0, p);
            int x = p.x(), y = p.y();
            dv.view->ImageToClient(0, x, y);
            ASSERT_EQ(x, cx) << "zoom " << z;
            ASSERT_EQ(y, t->m_rcDest.top) << "zoom " << z;
        }
    }
    // Clamped conversions stop at the image's first and last pixel.
    dv.view->SetZoom(1.0, false);
    QPoint a(-50, -50), b(5000, 5000);
    EXPECT_TRUE(dv.view->ClientToImageClamped(0, a));
    EXPECT_TRUE(dv.view->ClientToImageClamped(0, b));
    EXPECT_EQ(a, QPoint(0, 0));
    // The last pixel of a 120 x 90 image, one less than its size in each direction.
    EXPECT_EQ(b, QPoint(119, 89));
    // The view has the single tile 0, so tile 7 is refused by the return value.
    QPoint none(10, 10);
    EXPECT_FALSE(dv.view->ClientToImageClamped(7, none));
    // Left is greater than right and top greater than bottom, as when a rectangle is dragged up
    // and to the left.
    MCRect r{300, 200, 100, 50};   // normalised first
    EXPECT_TRUE(dv.view->ClientRectToImage(0, r));
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
}

TEST(ViewCoordinates, LinesAreClippedToTheImageBorder)
{
    DocView dv(Flat(100, 100), 200, 200);
    struct Case {
        QPoint start, end, clipped;
    };
    // The first line moves one row down for each column to the left, so from (10, 10) it meets
    // column 0 at row 20. The second stops at 99, the last column. The fourth lies inside and
    // keeps its end, and the answer is true for it as well.
    for (const Case c : {Case{{10, 10}, {-10, 30}, {0, 20}}, Case{{50, 50}, {150, 50}, {99, 50}},
                         Case{{50, 50}, {50, -20}, {50, 0}}, Case{{20, 20}, {40, 40}, {40, 40}}}) {
        // ClipLineToImage changes its arguments, so it works on copies and the expected point
        // stays apart.
        QPoint s = c.start, e = c.end;
        EXPECT_TRUE(dv.view->ClipLineToImage(s, e));
        EXPECT_EQ(e, c.clipped) << c.end.x() << "," << c.end.y();
    }
}

TEST(ViewZoom, CommandsStepAndStopAtTheLimits)
{
    DocView dv(Flat(100, 100), 408, 308);
    struct Case {
        double from;
        int command;
        double to;
    };
    // 32830 steps up and ends at 8.0. 32831 steps down by no fixed amount: 0.3 loses 0.1, while
    // 1.0 loses 0.2. 32806 goes back to 1.0 from wherever the zoom is.
    for (const Case c : {Case{7.9, 32830, 8.0}, Case{8.0, 32830, 8.0}, Case{0.3, 32831, 0.2}, Case{1.0, 32831, 0.8},
                         Case{3.0, 32806, 1.0}}) {
        dv.view->SetZoom(c.from, false);
        ASSERT_TRUE(dv.view->Commands().OnCommand(c.command));
        EXPECT_NEAR(dv.view->GetZoom(), c.to, 1e-9) << c.from << " cmd " << c.command;
    }
}

TEST(ViewZoom, FitZoomsAreTruncatedToThreeDecimals)
{
    DocView dv(Flat(512, 512), 528, 528);   // one 520 x 520 tile
    ASSERT_EQ(dv.view->GetTile(0, 0)->m_rcTile, (MCRect{4, 4, 524, 524}));
    EXPECT_DOUBLE_EQ(dv.view->GetZoom(), 1.0);   // the reset fits but does not enlarge
    // 516 / 512 is 1.0078, cut to 1.007, so the fit leaves 4 of the tile's 520 pixels free. The
    // width fit is larger: 521 / 512 is 1.0175, cut to 1.017.
    EXPECT_DOUBLE_EQ(dv.view->GetFitZoom(0, 0), 1.007);
    EXPECT_DOUBLE_EQ(dv.view->GetFitWidthZoom(0, 0), 1.017);
    dv.view->OnFitOnScreen();
    EXPECT_DOUBLE_EQ(dv.view->GetZoom(), 1.007);
    dv.view->SetZoom(1.0, false);
    // At 1.0 the image already fits, and shrinking never raises the zoom. EnlargeToFit then takes
    // the same image up to 1.007.
    dv.view->ShrinkToFit();
    EXPECT_DOUBLE_EQ(dv.view->GetZoom(), 1.0);
    dv.view->EnlargeToFit();
    EXPECT_DOUBLE_EQ(dv.view->GetZoom(), 1.007);
    // The view stands at 1.007 now, so the 1.0 is a default for a missing tile and not the zoom of
    // tile 0.
    EXPECT_DOUBLE_EQ(dv.view->GetTileZoom(0, 5), 1.0);   // no such tile
}

TEST(ViewZoom, RubberBandZoomRoundsDownToTwoDecimals)
{
    DocView dv(Flat(100, 100), 408, 308);   // tile 400 x 300 at zoom 1
    struct Case {
        MCRect band;
        double zoom;
    };
    // The 100 x 50 band would allow 400 / 100 = 4 across and 300 / 50 = 6 down, and the smaller
    // one wins. A band as large as the tile ends just under 1. The 10 x 10 band would ask for 30
    // and is held at the limit of 8.
    for (const Case c : {Case{{100, 100, 200, 150}, 4.0}, Case{{4, 4, 404, 304}, 0.99}, Case{{0, 0, 10, 10}, 8.0}}) {
        // The band is given in client pixels, so the image area it covers depends on the zoom at
        // that moment; each case starts again from 1.
        dv.view->SetZoom(1.0, false);
        dv.view->m_rcRubberBand = c.band;
        dv.view->ZoomToRubberBand();
        EXPECT_NEAR(dv.view->GetZoom(), c.zoom, 1e-6);
    }
    dv.view->SetZoom(2.0, false);
    dv.view->m_rcRubberBand = {50, 50, 50, 90};   // no width: nothing
    dv.view->ZoomToRubberBand();
    EXPECT_DOUBLE_EQ(dv.view->GetZoom(), 2.0);
}

TEST(ViewScroll, ScrollStopsAtTheImageEdges)
{
    DocView dv(Flat(100, 100), 308, 308);   // 300 x 300 tile
    // At zoom 4 the tile shows 300 / 4 = 75 of the 100 image pixels, so the source can start
    // anywhere from 0 to 25. Centred, it starts at 12.
    dv.view->SetZoom(4.0, false);
    // The pointer is kept across the zoom changes below, so the test relies on the view updating
    // this tile in place.
    MCTile* t = dv.view->GetTile(0, 0);
    // A positive amount moves the picture to the right and brings its left part into view; a
    // negative one does the opposite.
    dv.view->ScrollCurrentTile(1000, 0);
    EXPECT_EQ(t->m_rcSource.left, 0);
    dv.view->ScrollCurrentTile(-1000, 0);
    EXPECT_EQ(t->m_rcSource.right, 100);
    EXPECT_EQ(t->m_rcSource.left, 25);
    QPoint pos;
    dv.view->GetTileScrollPos(0, 0, pos);
    // Only the horizontal position was scrolled, so the vertical one still has its centred start
    // of 12.
    EXPECT_EQ(pos, QPoint(25, 12));
    dv.view->ScrollCurrentTile(1000, 1000);
    EXPECT_EQ(t->m_rcSource.left, 0);
    EXPECT_EQ(t->m_rcSource.top, 0);
    // An image that fits both ways does not move.
    dv.view->SetZoom(1.0, false);
    const MCRect before = t->m_rcSource;
    dv.view->ScrollCurrentTile(-20, -20);
    EXPECT_EQ(t->m_rcSource, before);
    // Centring brings an image point to the middle of the tile.
    dv.view->SetZoom(4.0, false);
    // The changes of zoom have centred the image again; the sums below start from this 12.
    ASSERT_EQ(t->m_rcSource.left, 12);
    dv.view->CenterOnImagePoint(QPoint(45, 60));   // shifts by (50 - 45, 50 - 60) image pixels
    // The results, 7 and 22, lie within 0 to 25, so the edge limits do not interfere with the
    // centring.
    EXPECT_EQ(t->m_rcSource.left, 12 - 5);
    EXPECT_EQ(t->m_rcSource.top, 12 + 10);
}

TEST(ViewFrames, WheelAndScrollBarStepFrames)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_FALSE(SixFrames().isEmpty());
    // With a main frame the document pages the view as the current frame changes.
    CMainFrame main;
    const int policy = theApp.m_nZoomPolicy;
    // Policy 0 opens the view at zoom 1, which the pixel comparison below needs. The old policy is
    // put back right after the view is made, before an ASSERT can leave the test.
    theApp.m_nZoomPolicy = 0;
    DocView dv(SixFrames(), 300, 200);
    theApp.m_nZoomPolicy = policy;
    ASSERT_TRUE(dv.Loaded());
    ASSERT_EQ(dv.doc->GetFrameCount(), 6);
    // Single image set: no frame scroll bar.
    EXPECT_TRUE(dv.view->FrameScrollBar()->isHidden());
    Wheel(dv.view, -120);   // towards the user: next frame
    EXPECT_EQ(dv.doc->GetCurrentFrameIndex(), 1);
    Wheel(dv.view, -120);
    EXPECT_EQ(dv.doc->GetCurrentFrameIndex(), 2);
    Wheel(dv.view, 120);
    EXPECT_EQ(dv.doc->GetCurrentFrameIndex(), 1);
    // The frame shown follows (corner texts off, so the whole image can be compared).
    const bool texts = theApp.m_bShowAnnotations;
    theApp.m_bShowAnnotations = false;
    const QImage shot = dv.Paint();
    theApp.m_bShowAnnotations = texts;
    EXPECT_EQ(dv.view->GetFirstFrame(), 1);
    const MCTile* t = dv.view->GetTile(0, 0);
    const QImage frame1 = dv.Bitmap(1);
    // If the two frames looked alike, the comparison below would pass with the wrong frame on
    // screen.
    ASSERT_NE(frame1, dv.Bitmap(0));
    // At zoom 1 the 32 x 24 image fills the same number of client pixels. The bitmap takes the
    // format of the shot, since QImage counts images of different formats as unequal.
    EXPECT_EQ(shot.copy(t->m_rcDest.left, t->m_rcDest.top, 32, 24), frame1.convertToFormat(shot.format()));

    dv.TileMode(1);
    QScrollBar* bar = dv.view->FrameScrollBar();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->minimum(), 0);
    // Six frames give the positions 0 to 5, so the bar's value is the frame index itself.
    EXPECT_EQ(bar->maximum(), 5);
    dv.doc->GoToFrame(5);
    dv.view->OnVScroll(3, 0);   // page down on the last position stays there
    EXPECT_EQ(dv.doc->GetCurrentFrameIndex(), 5);
    dv.doc->GoToFrame(2);
    dv.view->OnVScroll(2, 0);   // page up from 2 goes to 0
    EXPECT_EQ(dv.doc->GetCurrentFrameIndex(), 0);
    // The second argument is the position of the thumb, so 4 leads to frame 4.
    dv.view->OnVScroll(5, 4);   // thumb track
    EXPECT_EQ(dv.doc->GetCurrentFrameIndex(), 4);
    EXPECT_EQ(bar->value(), 4);
    dv.view->OnVScroll(0, 0);   // line up: Previous Frame through the document's command
    EXPECT_EQ(dv.doc->GetCurrentFrameIndex(), 3);
}

TEST(ViewFrames, WheelZoomsAtTheCursorOrIsLeftAlone)
{
    vltest::ScratchDir dir;
    vltest::UseTestProfile(dir);
    const int tool = theApp.m_nCurrentTool;
    // The current tool decides which wheel option applies, so it is set before the first wheel
    // event and put back at the end.
    theApp.m_nCurrentTool = 1;   // Pan Hand: "MiddleScroll1"
    {
        // The inner block ends the view's life before the test profile is dropped.
        DocView dv(Flat(100, 100), 308, 308);
        g_pUserOptions->m_nMiddleScroll1 = 1;
        Wheel(dv.view, 120);   // away from the user: out
        EXPECT_NEAR(dv.view->GetZoom(), 0.8, 1e-9);
        // Far more notches than the way from 0.8 to 8 needs, so the zoom must have stopped at its
        // limit.
        for (int i = 0; i < 50; ++i) Wheel(dv.view, -120);   // towards: in, up to 8
        EXPECT_NEAR(dv.view->GetZoom(), 8.0, 1e-9);
        g_pUserOptions->m_nMiddleScroll1 = 0;   // left to the surrounding windows
        // Turned outwards on purpose: an inward notch at the limit of 8 would change nothing even
        // if the view still zoomed.
        Wheel(dv.view, 120);
        EXPECT_NEAR(dv.view->GetZoom(), 8.0, 1e-9);
    }
    theApp.m_nCurrentTool = tool;
    vltest::DropTestProfile();
}

TEST(ViewLayouts, HitTestsCurrentTileAndOverview)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_FALSE(SixFrames().isEmpty());
    DocView dv(SixFrames(), 400, 300);
    ASSERT_TRUE(dv.Loaded());
    dv.TileMode(1);   // 2 x 2
    const MCTile* t0 = dv.view->GetTile(1, 0);
    const MCTile* t1 = dv.view->GetTile(1, 1);
    // HitTestTile answers with the tile's number counted from 1, and 0 for no tile, while
    // TileFromPoint counts from 0 and answers -1. The right and bottom edges of the image still
    // belong to the tile.
    EXPECT_EQ(dv.view->HitTestTile(QPoint(t0->m_rcDest.left, t0->m_rcDest.top)), 1);
    EXPECT_EQ(dv.view->HitTestTile(QPoint(t1->m_rcDest.right, t1->m_rcDest.bottom)), 2);
    EXPECT_EQ(dv.view->HitTestTile(QPoint((t0->m_rcTile.right + t1->m_rcTile.left) / 2, 60)), 0);   // the gap
    EXPECT_EQ(dv.view->TileFromPoint(QPoint(t0->m_rcTile.left, 60)), -1);   // on the border line
    EXPECT_EQ(dv.view->TileFromPoint(QPoint(t0->m_rcTile.left + 1, 60)), 0);
    EXPECT_EQ(dv.view->GetCurrentTile(), 0);
    // The document is still at frame 0, which lies before the first frame shown, so no tile holds
    // the current frame.
    dv.view->SetFirstFrame(2);   // beyond the current position
    EXPECT_EQ(dv.view->GetCurrentTile(), -1);

    // The overview layout of six frames is 3 rows of 2; SetTilesLayout keeps the first tile inside the grid.
    const MCTileLayout* overview = dv.view->LayoutSet(1).GetLayout(2);
    EXPECT_EQ(overview->m_nRows, 3u);
    EXPECT_EQ(overview->m_nColumns, 2u);
    // The first tile asks for 5 but has only 2 rows, so it becomes 2 x 2. It covers four of the
    // six cells, and the two left over make three tiles in all.
    dv.view->SetTilesLayout(2, 3, 5);
    EXPECT_EQ(dv.view->LayoutSet(1).GetLayout(1)->m_nFirstTileSize, 2u);
    EXPECT_EQ(dv.view->LayoutSet(1).GetLayout(1)->GetTileCount(), 3);
}

}  // namespace
