// The extra windows over the real main window: the three modes, a mode set from code that the
// combo re-enters, the Extended windows continuing the main view, Clone following the current
// frame, and no large dataset in Document Contents.
#include <QComboBox>
#include <QDockWidget>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/base/shellcommands.h"
#include "secwintest.h"

namespace {

class ExtraWindows : public secwintest::WindowsFixture {
protected:
    // A document of n frames in the main view, which shows a 2 x 2 grid of them.
    CVarloDICOMDoc* OpenFrames(int n)
    {
        if (!secwintest::WriteFrames(m_dir.file("frames.dcm"), n)) return nullptr;
        CVarloDICOMDoc* doc = Open(m_dir.file("frames.dcm"));
        if (!doc) return nullptr;
        CVarloDICOMView* main = doc->GetDicomView();
        main->m_nLayoutSet = 1;
        main->m_nLayoutIndex = 1;
        main->SetTilesLayout(2, 2, 1);
        return doc;
    }
    MCFrameExtra* Shown(int i)
    {
        MCFrameExtra* f = Extra(i);
        if (f && !f->isVisible()) m_frame->Commands().Execute(vlshell::kCmdViewExtraWindow1 + i - 1);
        if (f) f->resize(520, 440);
        QApplication::processEvents();
        return f;
    }
};

TEST_F(ExtraWindows, ModesGiveTitlesToolbarsAndViewModes)
{
    MCFrameExtra* f = Extra(4);
    ASSERT_NE(f, nullptr);
    struct Case {
        int mode;
        const char* title;
        int toolbar;
        int viewMode;
        int layout;
    };
    const Case cases[] = {{1, "Extended", 596, CVarloDICOMView::kModeExtraExtended, 1},
                          {0, "Document Contents", 604, CVarloDICOMView::kModeExtraContents, 2},
                          {2, "Clone", 596, CVarloDICOMView::kModeExtraClone, 1}};
    for (const Case& c : cases) {
        f->SetMode(c.mode);
        EXPECT_EQ(f->GetMode(), c.mode);
        EXPECT_EQ(f->windowTitle(), c.title);
        EXPECT_EQ(f->GetCurrentToolbar(), c.toolbar);
        EXPECT_EQ(f->GetToolbar(604)->isVisibleTo(f), c.toolbar == 604) << c.title;
        EXPECT_EQ(f->GetToolbar(596)->isVisibleTo(f), c.toolbar == 596) << c.title;
        EXPECT_TRUE(f->GetToolbar(486)->isVisibleTo(f));
        EXPECT_EQ(f->ExtraView()->m_nViewMode, c.viewMode);
        EXPECT_EQ(f->ExtraView()->m_nLayoutIndex, c.layout);
        for (int bar : {604, 596}) EXPECT_EQ(f->GetCombo(bar, vlsecwin::kCmdExtraModeCombo)->currentIndex(), c.mode);
    }
    EXPECT_EQ(f->GetDisplayKind(), 4);
}

TEST_F(ExtraWindows, AModeSetFromCodeRunsOnceThoughTheComboReentersIt)
{
    MCFrameExtra f(1);   // a start-up mode outside 0 to 2 left it without one
    EXPECT_EQ(f.GetMode(), -1);
    EXPECT_TRUE(f.GetToolbar(604)->isVisibleTo(&f));
    EXPECT_TRUE(f.GetToolbar(596)->isVisibleTo(&f));
    f.SetMode(1);
    EXPECT_EQ(f.m_nModeSwitches, 1);
    f.SetMode(2);   // the combo of 596 changes and calls back into SetMode
    EXPECT_EQ(f.m_nModeSwitches, 2);
    EXPECT_EQ(f.GetMode(), 2);
    f.SetMode(2);
    EXPECT_EQ(f.m_nModeSwitches, 2);
    EXPECT_EQ(f.windowTitle(), "Clone");
    f.GetCombo(596, vlsecwin::kCmdExtraModeCombo)->setCurrentIndex(0);   // the user's choice
    EXPECT_EQ(f.m_nModeSwitches, 3);
    EXPECT_EQ(f.GetMode(), 0);
    EXPECT_EQ(f.GetCombo(604, vlsecwin::kCmdExtraModeCombo)->currentIndex(), 0);
    EXPECT_FALSE(f.ZoomCombo()->isEnabled());   // no document
}

TEST_F(ExtraWindows, ExtendedNineTilesContinueAfterTheMainViewsLastTile)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenFrames(30);
    ASSERT_NE(doc, nullptr);
    MCFrameExtra* first = Shown(1);
    MCFrameExtra* second = Shown(2);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->GetMode(), 1);   // the default start-up modes
    ASSERT_EQ(second->GetMode(), 1);
    // Shown by their command, each takes the run after the one before.
    EXPECT_EQ(first->ExtraView()->GetFirstFrame(), 4);
    EXPECT_EQ(second->ExtraView()->GetFirstFrame(), 8);
    first->GetCombo(596, vlsecwin::kCmdTilesLayoutCombo)->setCurrentIndex(6);
    EXPECT_EQ(first->ExtraView()->GetCurrentTileCount(), 9);
    EXPECT_EQ(doc->GetDicomView()->GetCurrentTileCount(), 4);
    EXPECT_EQ(first->ExtraView()->GetFirstFrame(), 4);
    EXPECT_EQ(second->ExtraView()->GetFirstFrame(), 13);
    doc->GoToFrame(20);   // past the second window: the run moves on
    EXPECT_LE(second->ExtraView()->GetFirstFrame(), 20);
    EXPECT_GT(second->ExtraView()->GetFirstFrame() + second->ExtraView()->GetCurrentTileCount(), 20);
    EXPECT_EQ(first->ExtraView()->GetFirstFrame(), doc->GetDicomView()->GetFirstFrame() + 4);
    Keep(first->grab().toImage(), "extra-extended.png");
}

TEST_F(ExtraWindows, CloneKeepsARunThatHoldsTheCurrentFrame)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenFrames(20);
    ASSERT_NE(doc, nullptr);
    MCFrameExtra* clone = Shown(3);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetMode(), 2);
    CVarloDICOMView* view = clone->ExtraView();
    ASSERT_EQ(view->GetCurrentTileCount(), 4);
    for (int p : {0, 6, 19, 2, 11, 12}) {
        doc->GoToFrame(p);
        EXPECT_LE(view->GetFirstFrame(), p) << p;
        EXPECT_GT(view->GetFirstFrame() + 4, p) << p;
    }
    Keep(clone->grab().toImage(), "extra-clone.png");
}

TEST_F(ExtraWindows, ALargeDatasetIsNotShownInDocumentContents)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenFrames(6);
    ASSERT_NE(doc, nullptr);
    MCFrameExtra* contents = Shown(4);
    ASSERT_EQ(contents->GetMode(), 0);
    EXPECT_EQ(contents->ExtraView()->MCView::GetDocument(), doc);
    EXPECT_EQ(contents->ExtraView()->GetCurrentTileCount(), 6);   // 3 x 2: room for every frame
    // Reset while hidden, fitted once shown at its size.
    CVarloDICOMView* v = contents->ExtraView();
    EXPECT_DOUBLE_EQ(v->GetZoom(), v->GetFitZoom(v->GetCurrentLayoutIndex(), 0));
    EXPECT_GT(v->GetZoom(), 1.0);
    Keep(contents->grab().toImage(), "extra-contents.png");
    doc->m_ImageSet.m_bLargeDataset = true;
    contents->SetDocument(doc);
    EXPECT_EQ(contents->ExtraView()->MCView::GetDocument(), nullptr);
    contents->SetMode(1);
    EXPECT_EQ(contents->ExtraView()->MCView::GetDocument(), doc);
    contents->SetMode(0);
    EXPECT_EQ(contents->ExtraView()->MCView::GetDocument(), nullptr);
    EXPECT_EQ(contents->GetDocument(), doc);   // the window still follows it
    doc->m_ImageSet.m_bLargeDataset = false;
}

}  // namespace

namespace {

TEST_F(ExtraWindows, APaneOpensFromItsCommandWithTheDocumentAndKeepsItsDialog)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenFrames(4);
    ASSERT_NE(doc, nullptr);
    MCFrameExtra* f = Shown(1);
    QDockWidget* dock = f->GetPaneDock(vlshell::kPaneLevelWindow);
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isVisible());   // closed until asked for
    EXPECT_EQ(f->GetPaneWindow(vlshell::kPaneLevelWindow), nullptr);
    f->Registry().Execute(vlshell::kPaneLevelWindow);
    QApplication::processEvents();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(f->Registry().QueryState(vlshell::kPaneLevelWindow).m_bChecked);
    auto* pane = dynamic_cast<MCDlgLevelWindow*>(f->GetPaneWindow(vlshell::kPaneLevelWindow));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(dock->windowTitle(), "Level-Window");
    m_frame->ShowWindowLevel(150, 200);   // the main window's fan-out reaches it
    EXPECT_EQ(pane->m_nCenter, 150);
    EXPECT_EQ(pane->m_nWidth, 200);
    for (int id : {vlshell::kPaneToolProperties, vlshell::kPaneAnnotations, vlshell::kPaneColors})
        f->Registry().Execute(id);
    QApplication::processEvents();
    Keep(f->grab().toImage(), "extra-panes.png");
    f->Registry().Execute(vlshell::kPaneLevelWindow);
    f->Registry().Execute(vlshell::kPaneLevelWindow);
    QApplication::processEvents();
    EXPECT_EQ(f->GetPaneWindow(vlshell::kPaneLevelWindow), pane);   // shown again, the same dialog
}

}  // namespace
