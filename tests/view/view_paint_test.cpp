// What the view paints, read back pixel by pixel from its paint routine: where an image lands
// at zoom 1 and zoom 4, tiles and their borders, and tiles left empty.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

#include "viewtest.h"

using namespace viewtest;

namespace {

QColor At(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

// A 4-frame file of 64 x 48 pixels, written once for the tests of this file.
const QString& FourFrames()
{
    static vltest::ScratchDir dir;
    static QString path;
    if (path.isEmpty() && WriteMultiFrame(dir.file("four.dcm"), 4, 64, 48)) path = dir.file("four.dcm");
    return path;
}

TEST(ViewPaint, ZoomOneShowsEveryImagePixelOnce)
{
    DocView dv(MakeGrey8(100, 50, [](uint32_t x, uint32_t y) { return uint8_t(x * 2 + (y & 1)); }), 400, 300);
    ASSERT_DOUBLE_EQ(dv.view->GetZoom(), 1.0);
    const QImage shot = dv.Paint();
    const QImage bmp = dv.Bitmap(0);
    ASSERT_EQ(bmp.size(), QSize(100, 50));
    ASSERT_NE(bmp.pixel(98, 0), bmp.pixel(99, 0));   // neighbouring columns tell apart
    for (int y = 125; y < 175; ++y)
        for (int x = 150; x < 250; ++x)
            ASSERT_EQ(shot.pixel(x, y), bmp.pixel(x - 150, y - 125)) << x << "," << y;
    for (int y : {125, 150, 174}) {
        EXPECT_EQ(At(shot, 149, y), kBackground);
        EXPECT_EQ(At(shot, 250, y), kBackground);
    }
    for (int x : {150, 200, 249}) {
        EXPECT_EQ(At(shot, x, 124), kBackground);
        EXPECT_EQ(At(shot, x, 175), kBackground);
    }
    // The screen agrees with the conversion: the last column is at x 249.
    QPoint p(249, 174);
    dv.view->ClientToImage(0, p);
    EXPECT_EQ(p, QPoint(99, 49));
    // One tile: no border.
    EXPECT_EQ(At(shot, 2, 2), kBackground);
    EXPECT_EQ(At(shot, 3, 150), kBackground);
}

TEST(ViewPaint, ZoomFourShowsTheMiddleColumnsFourPixelsWide)
{
    // A 308 x 308 view holds one 300 x 300 tile at (4, 4).
    DocView dv(MakeGrey8(100, 100, [](uint32_t x, uint32_t y) { return uint8_t(x * 2 + (y & 1)); }), 308, 308);
    dv.view->SetZoom(4.0, true);
    const MCTile* tile = dv.view->GetTile(0, 0);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->m_rcSource, (MCRect{12, 12, 87, 87}));
    const QImage shot = dv.Paint();
    const QImage bmp = dv.Bitmap(0);
    for (int k = 0; k < 75; ++k)
        for (int j = 0; j < 4; ++j)
            ASSERT_EQ(shot.pixel(4 + 4 * k + j, 4 + 4 * 3 + 1), bmp.pixel(12 + k, 12 + 3)) << k << "," << j;
    EXPECT_EQ(At(shot, 3, 100), kBackground);
    EXPECT_EQ(At(shot, 304, 100), kBackground);
}

TEST(ViewPaint, TwoByTwoGridDrawsTilesAndBordersAroundThem)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_FALSE(FourFrames().isEmpty());
    DocView dv(FourFrames(), 400, 300);
    ASSERT_TRUE(dv.Loaded());
    ASSERT_EQ(dv.doc->GetFrameCount(), 4);
    dv.TileMode(1);
    ASSERT_EQ(dv.view->GetCurrentTileCount(), 4);
    const QRect client = QRect(QPoint(0, 0), dv.view->size());
    // The frame scroll bar takes the left edge in tile mode; the tiles divide what is left.
    const int bar = dv.view->FrameScrollBar()->isHidden() ? 0 : dv.view->FrameScrollBar()->sizeHint().width();
    ASSERT_EQ(client.width(), 400);
    const MCTile* t0 = dv.view->GetTile(1, 0);
    const MCTile* t1 = dv.view->GetTile(1, 1);
    const MCTile* t3 = dv.view->GetTile(1, 3);
    const int colW = (400 - bar) / 2;
    EXPECT_EQ(t0->m_rcTile, (MCRect{bar + 4, 4, bar + colW, 150}));
    EXPECT_EQ(t1->m_rcTile, (MCRect{bar + colW + 4, 4, 396, 150}));
    EXPECT_EQ(t3->m_rcTile, (MCRect{bar + colW + 4, 154, 396, 296}));

    const QImage shot = dv.Paint();
    const QColor grey(160, 160, 160);
    const int y = 60;
    // Tile 0 shows the current frame: red two pixels left and right of it.
    for (int x : {t0->m_rcTile.left - 2, t0->m_rcTile.left - 1, t0->m_rcTile.right, t0->m_rcTile.right + 1})
        EXPECT_EQ(At(shot, x, y), kCurrentBorder) << x;
    for (int x : {t1->m_rcTile.left - 2, t1->m_rcTile.left - 1, t1->m_rcTile.right, t1->m_rcTile.right + 1})
        EXPECT_EQ(At(shot, x, y), grey) << x;
    EXPECT_EQ(At(shot, t1->m_rcTile.right + 2, y), kBackground);
    EXPECT_EQ(At(shot, t0->m_rcTile.left + 1, y), kBackground);   // inside the tile, beside the image
    // Each tile shows its own frame, centred at zoom 1.
    for (int i = 0; i < 4; ++i) {
        const MCTile* t = dv.view->GetTile(1, i);
        ASSERT_DOUBLE_EQ(t->GetZoom(), 1.0);
        const QImage bmp = dv.Bitmap(uint32_t(i));
        EXPECT_EQ(shot.pixel(t->m_rcDest.left + 5, t->m_rcDest.top + 7), bmp.pixel(5, 7)) << i;
        EXPECT_EQ(shot.pixel(t->m_rcDest.right - 1, t->m_rcDest.bottom - 1), bmp.pixel(63, 47)) << i;
    }

    // A grid that starts at the last frame paints one image and three empty tiles without borders.
    dv.view->SetFirstFrame(3);
    dv.doc->GoToFrame(3);
    dv.view->SetFirstFrame(3);
    const QImage last = dv.Paint();
    EXPECT_EQ(At(last, t0->m_rcTile.left - 1, y), kCurrentBorder);
    EXPECT_EQ(At(last, t1->m_rcTile.left - 1, y), kBackground);
    EXPECT_EQ(At(last, t1->m_rcDest.left + 5, t1->m_rcDest.top + 7), kBackground);
    EXPECT_EQ(last.pixel(t0->m_rcDest.left + 5, t0->m_rcDest.top + 7), dv.Bitmap(3).pixel(5, 7));
}

TEST(ViewPaint, OverlayPaintersRunForEveryShownTile)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_FALSE(FourFrames().isEmpty());
    DocView dv(FourFrames(), 400, 300);
    ASSERT_TRUE(dv.Loaded());
    dv.TileMode(1);
    dv.view->SetFirstFrame(1);   // tiles 0 to 2 show positions 1 to 3, tile 3 nothing
    std::vector<std::pair<int, int>> kept, notes;
    CVarloDICOMView::Hooks& hooks = CVarloDICOMView::RegisteredHooks();
    const CVarloDICOMView::Hooks saved = hooks;
    hooks.keptSelections = [&](CVarloDICOMView&, QPainter&, int position, int tile) { kept.emplace_back(position, tile); };
    hooks.annotations = [&](CVarloDICOMView&, QPainter&, int position, int tile) { notes.emplace_back(position, tile); };
    dv.Paint();
    const std::vector<std::pair<int, int>> shown{{1, 0}, {2, 1}, {3, 2}};
    EXPECT_EQ(kept, shown);
    EXPECT_EQ(notes, shown);
    // While an annotation is dragged its drag paints the annotations.
    kept.clear();
    notes.clear();
    dv.view->m_bMovingAnnotation = true;
    dv.Paint();
    dv.view->m_bMovingAnnotation = false;
    EXPECT_EQ(kept, shown);
    EXPECT_TRUE(notes.empty());
    hooks = saved;
}

TEST(ViewPaint, DragBuffersKeepThePaintedViewAndShowTheWorkCopy)
{
    DocView dv(MakeGrey8(60, 40, [](uint32_t x, uint32_t y) { return uint8_t(x * 3 + y); }), 200, 150);
    dv.view->show();
    dv.view->CreateDragBuffers();
    const QImage painted = dv.Paint();
    EXPECT_EQ(dv.view->m_bmpSaved, painted);
    EXPECT_EQ(dv.view->m_bmpWork, painted);

    dv.view->m_bmpWork.fill(QColor(0, 200, 0));
    dv.view->PresentWorkBuffer();
    EXPECT_EQ(dv.view->grab().toImage().pixelColor(100, 75), QColor(0, 200, 0));
    dv.view->Redraw(false);   // a redraw shows the tiles again
    EXPECT_EQ(dv.view->grab().toImage().convertToFormat(painted.format()), painted);

    // The band's timer: the saved picture back in the work buffer, the band over it, the phase on.
    dv.view->m_rcRubberBand = {20, 20, 120, 100};
    dv.view->m_nDashPhase = 11;
    dv.view->OnTimer(CVarloDICOMView::kTimerRubberBand);
    EXPECT_EQ(dv.view->m_nDashPhase, 0);
    const QImage band = dv.view->m_bmpWork;
    EXPECT_EQ(band.pixel(60, 60), painted.pixel(60, 60));   // inside the band: untouched
    int changed = 0;
    for (int x = 20; x < 120; ++x) changed += band.pixel(x, 20) != painted.pixel(x, 20);
    EXPECT_GT(changed, 50);   // the top edge is dashed over the picture
    dv.view->DeleteDragBuffers();
    dv.view->OnTimer(CVarloDICOMView::kTimerRubberBand);   // without a work buffer: nothing
    EXPECT_EQ(dv.view->m_nDashPhase, 0);
    EXPECT_TRUE(dv.view->m_bmpWork.isNull());
}

TEST(ViewPaint, NothingButBackgroundWithoutDocumentOrInTinyTiles)
{
    CVarloDICOMView view;
    view.resize(50, 40);
    const QImage empty = view.RenderToImage();
    EXPECT_EQ(At(empty, 25, 20), kBackground);

    DocView dv(MakeGrey8(20, 20, [](uint32_t x, uint32_t) { return uint8_t(x * 10); }), 6, 6);
    dv.view->SetTilesLayout(3, 3, 1);
    dv.TileMode(1);
    const QImage tiny = dv.Paint();   // cells too small for a tile: nothing drawn, nothing broken
    EXPECT_EQ(tiny.size(), QSize(6, 6));
    dv.view->SetZoom(0.0, true);      // floored, not a division by zero
    EXPECT_GT(dv.view->GetZoom(), 0.0);
    dv.Paint();
}

}  // namespace
