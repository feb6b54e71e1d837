// The ruler frame around a real image view: ticks aligned with the image's first column,
// the document's spacing and units, and the grid toggled by the child frame.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "app/childframe.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "view/folderframe.h"
#include "view/viewtest.h"

namespace {

// A 100 x 50 picture in a view of 400 x 300 inside a ruler frame (itself inside a child
// frame), at zoom 1. The view is handed back to the fixture before the frames go.
class RulerView : public testing::Test {
protected:
    void SetUp() override
    {
        dv = std::make_unique<viewtest::DocView>(viewtest::MakeGrey8(100, 50, [](uint32_t, uint32_t) { return 200; }),
                                                 400, 300);
        frame = new MCFolderFrame;
        child = std::make_unique<CChildFrame>(nullptr, frame, nullptr);
        ASSERT_TRUE(frame->CreateFrame(child.get(), dv->view));
        const int thick = frame->RulerThickness();
        const int bar = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        frame->resize(400 + thick + 1 + bar, 300 + thick + 1 + bar);
        frame->RecalcLayout();
        ASSERT_EQ(dv->view->size(), QSize(400, 300));
        dv->view->SetZoom(1.0, false);
        dv->view->RecalcLayout(0);
        dv->view->UpdateRulers();
    }
    void TearDown() override
    {
        dv->view->setParent(nullptr);
        child.reset();
        dv.reset();
    }
    // Frame x of every long tick on the horizontal ruler: columns coloured from top + 2 to
    // bottom - 2.
    std::vector<int> LongTicks()
    {
        const QImage image = frame->RenderRulers();
        const QRect h = frame->GetHorzRulerRect();
        const QColor bg = frame->m_clrBackground;
        std::vector<int> xs;
        for (int x = h.left() + 1; x <= h.right(); ++x) {
            bool solid = true;
            for (int y = h.top() + 2; y <= h.bottom() - 1 && solid; ++y) solid = image.pixelColor(x, y) != bg;
            if (solid) xs.push_back(x);
        }
        return xs;
    }
    std::vector<int> Expected(int first, int every)
    {
        std::vector<int> xs;
        const QRect h = frame->GetHorzRulerRect();
        for (int x = first; x <= h.right(); x += every)
            if (x > h.left()) xs.push_back(x);
        return xs;
    }

    std::unique_ptr<viewtest::DocView> dv;
    MCFolderFrame* frame = nullptr;   // owned by the child frame
    std::unique_ptr<CChildFrame> child;
};

TEST_F(RulerView, ZoomOneTicksEveryHundredPixelsFromTheImage)
{
    const int vx = dv->view->x();
    // The image's first column is at view x 150: the origin's long tick stands above it.
    const QImage shown = dv->Paint();
    EXPECT_NE(shown.pixelColor(150, 150), viewtest::kBackground);
    EXPECT_EQ(shown.pixelColor(149, 150), viewtest::kBackground);
    EXPECT_EQ(frame->m_nOriginX, vx + 150);
    EXPECT_EQ(frame->m_nOriginY, dv->view->y() + 125);
    EXPECT_EQ(LongTicks(), Expected(vx + 50, 100));
}

TEST_F(RulerView, ZoomTwoInPixels)
{
    dv->view->SetZoom(2.0, false);
    dv->view->UpdateRulers();
    // 200 x 100 on screen, from view x 100; round(1 / 2) = 1, step 10, 20 px a tick.
    EXPECT_EQ(frame->m_nOriginX, dv->view->x() + 100);
    EXPECT_EQ(LongTicks(), Expected(dv->view->x() + 100, 200));
}

struct SpacingCase {
    const char* name;
    int units;
    double spacing;
    int longEvery;   // screen pixels at zoom 1
};

const SpacingCase kSpacingCases[] = {
    {"millimetres at 0.5 mm", 0, 0.5, 200},   // 2 px/mm, step 10 mm
    {"centimetres at 0.5 mm", 1, 0.5, 200},
    {"millimetres at 0.4 mm", 0, 0.4, 125},   // 2.5 px/mm: round(0.4) = 0, step 5 mm = 12.5 px
    {"pixels ignore the spacing", 2, 0.5, 100},
    {"zero spacing counts as 1", 0, 0.0, 100},
    {"negative spacing falls back to 1", 0, -2.0, 100},
    {"NaN spacing falls back to 1", 0, std::numeric_limits<double>::quiet_NaN(), 100},
    {"infinite spacing falls back to 1", 0, std::numeric_limits<double>::infinity(), 100},
};

class RulerViewSpacing : public RulerView, public testing::WithParamInterface<SpacingCase> {};

TEST_P(RulerViewSpacing, LongTicks)
{
    const SpacingCase& c = GetParam();
    dv->doc->m_dPixelSpacingRow = c.spacing;
    dv->doc->m_dPixelSpacingColumn = c.spacing;
    dv->view->m_nMeasurementUnits = c.units;
    const int origin = dv->view->x() + 150;
    const int every = c.longEvery;
    int first = origin;
    while (first - every > frame->GetHorzRulerRect().left()) first -= every;
    EXPECT_EQ(LongTicks(), Expected(first, every));
}

INSTANTIATE_TEST_SUITE_P(Cases, RulerViewSpacing, testing::ValuesIn(kSpacingCases),
                         vltest::CaseName());

// A DICOM document: without Pixel Spacing the millimetre rulers count pixels; with 0.5 mm
// pixels a long tick (10 mm) falls every 20 screen pixels x 10.
TEST(RulerViewDicom, PixelSpacingOfTheHeader)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    const QString path = dir.file("frames.dcm");
    ASSERT_TRUE(viewtest::WriteMultiFrame(path, 1, 100, 50));
    viewtest::DocView dv(path, 400, 300);
    ASSERT_TRUE(dv.Loaded());
    auto* frame = new MCFolderFrame;
    CChildFrame child(nullptr, frame, nullptr);
    ASSERT_TRUE(frame->CreateFrame(&child, dv.view));
    const int thick = frame->RulerThickness();
    const int bar = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    frame->resize(400 + thick + 1 + bar, 300 + thick + 1 + bar);
    frame->RecalcLayout();
    dv.view->SetZoom(1.0, false);
    dv.view->m_nMeasurementUnits = 0;
    dv.view->UpdateRulers();
    auto longTicks = [&] {
        const QImage image = frame->RenderRulers();
        const QRect h = frame->GetHorzRulerRect();
        std::vector<int> xs;
        for (int x = h.left() + 1; x <= h.right(); ++x) {
            bool solid = true;
            for (int y = h.top() + 2; y <= h.bottom() - 1 && solid; ++y)
                solid = image.pixelColor(x, y) != frame->m_clrBackground;
            if (solid) xs.push_back(x - dv.view->x());
        }
        return xs;
    };
    EXPECT_EQ(longTicks(), (std::vector<int>{50, 150, 250, 350}));
    CDicomFile* header = dv.doc->m_ImageSet.GetHeaderOfFrame(0);
    ASSERT_NE(header, nullptr);
    header->SetPixelSpacing(0.5, 0.5);
    if (dv.doc->m_ImageSet.m_pCommonHeader) dv.doc->m_ImageSet.m_pCommonHeader->SetPixelSpacing(0.5, 0.5);
    EXPECT_EQ(longTicks(), (std::vector<int>{150, 350}));
    dv.view->setParent(nullptr);
}

// View > Grid draws grey lines every fifth tick from the image origin; tile mode draws none.
TEST_F(RulerView, GridFollowsTheChildFrameFlag)
{
    const QImage off = dv->Paint();
    ASSERT_FALSE(child->IsGridShown());
    ASSERT_TRUE(child->OnCommand(vlshell::kCmdGrid));
    ASSERT_TRUE(child->IsGridShown());
    const QImage on = dv->Paint();
    const QColor longGrey(0xA0, 0xA0, 0xA0), middleGrey(0xC0, 0xC0, 0xC0);
    // Vertical lines at 150 +- 50 k, horizontal ones at 125 +- 50 k.
    EXPECT_EQ(on.pixelColor(150, 10), longGrey);
    EXPECT_EQ(on.pixelColor(200, 10), middleGrey);
    EXPECT_EQ(on.pixelColor(100, 10), middleGrey);
    EXPECT_EQ(on.pixelColor(50, 10), longGrey);
    EXPECT_EQ(on.pixelColor(250, 10), longGrey);
    EXPECT_EQ(on.pixelColor(10, 125), longGrey);
    EXPECT_EQ(on.pixelColor(10, 175), middleGrey);
    EXPECT_EQ(on.pixelColor(10, 25), longGrey);
    EXPECT_EQ(on.pixelColor(120, 10), viewtest::kBackground);
    EXPECT_EQ(on.pixelColor(160, 140), off.pixelColor(160, 140));   // inside the image, off the lines
    EXPECT_NE(on.pixelColor(160, 140), viewtest::kBackground);

    // A spacing the grid cannot use draws no grid rather than hanging.
    dv->view->m_nMeasurementUnits = 0;
    dv->doc->m_dPixelSpacingRow = dv->doc->m_dPixelSpacingColumn = -1.0;
    EXPECT_EQ(dv->Paint(), off);
    dv->doc->m_dPixelSpacingRow = dv->doc->m_dPixelSpacingColumn = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(dv->Paint(), off);
    dv->view->m_nMeasurementUnits = 2;

    child->SetViewMode(1);
    dv->view->ResetView(true);
    ASSERT_EQ(dv->view->m_nLayoutSet, 1);
    const QImage tilesOn = dv->Paint();
    child->OnCommand(vlshell::kCmdGrid);
    EXPECT_EQ(dv->Paint(), tilesOn);
}

// The horizontal bar scrolls the current tile: a zoomed image gets a range, line and page
// steps move it by 1 and 20 image pixels.
TEST_F(RulerView, ScrollBarMovesTheTile)
{
    dv->view->SetZoom(8.0, false);
    dv->view->UpdateRulers();
    QScrollBar* bar = frame->HorzScrollBar();
    ASSERT_TRUE(bar->isEnabled());
    QPoint before;
    dv->view->GetTileScrollPos(dv->view->GetCurrentLayoutIndex(), 0, before);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QPoint after;
    dv->view->GetTileScrollPos(dv->view->GetCurrentLayoutIndex(), 0, after);
    EXPECT_EQ(after.x() - before.x(), 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    dv->view->GetTileScrollPos(dv->view->GetCurrentLayoutIndex(), 0, before);
    EXPECT_EQ(after.x() - before.x(), std::min(20, after.x()));
    // Dragging the thumb scrolls to its position.
    bar->setSliderPosition(30);
    dv->view->GetTileScrollPos(dv->view->GetCurrentLayoutIndex(), 0, after);
    EXPECT_EQ(after.x(), 30);
    dv->view->UpdateRulers();
    EXPECT_EQ(bar->value(), 30);
}

}  // namespace
