// The comparison window over the real main window: two documents stepped together, the
// synchronisation switch, the wheel routed to the active cell, activation by a click, Close
// Document, and the window running modal to the main window.
#include <QComboBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/childframe.h"
#include "app/base/infobar.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "secwintest.h"

namespace {
using namespace vlshell;

// Mouse presses that reach widgets of one window.
class PressCounter : public QObject {
public:
    // A filter on the application object sees events before their receivers do. The window is
    // merely compared with, not owned.
    explicit PressCounter(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    // The type check comes before the cast because the filter also sees objects that are not
    // widgets, such as QWindow. A press that a child ignores is passed on to its parent and
    // counted again, so the total is good for telling none from some, not for counting clicks.
    // Returning false lets the event go on.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress && o->isWidgetType() && static_cast<QWidget*>(o)->window() == m_window)
            ++presses;
        return false;
    }

private:
    QWidget* m_window;
};

class CompareWindow : public secwintest::WindowsFixture {
protected:
    // The two files are written once for the suite.
    static void SetUpTestSuite()
    {
        // Without the Python modules files stays null, which SetUp() takes as the sign to open
        // nothing.
        if (vltest::RunPython("import pydicom, numpy").exitCode != 0) return;
        files = new vltest::ScratchDir;
        written = secwintest::WriteFrames(files->file("twenty.dcm"), 20)
               && secwintest::WriteFrames(files->file("ten.dcm"), 10, 64, 48);
    }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }
    void SetUp() override
    {
        WindowsFixture::SetUp();
        if (!files) return;   // each test says why
        // Python is present at this point, so a failed write is a real failure and not a reason to
        // skip.
        ASSERT_TRUE(written);
        a = Open(files->file("twenty.dcm"));
        b = Open(files->file("ten.dcm"));
        ASSERT_TRUE(a && b);
    }
    static inline vltest::ScratchDir* files = nullptr;
    static inline bool written = false;
    // A comparison window made by hand (not modal) with both documents, the left cell active.
    std::unique_ptr<MCCompareFrame> Loaded()
    {
        auto frame = std::make_unique<MCCompareFrame>(m_frame.get());
        frame->resize(1000, 560);
        frame->show();
        frame->SetFirstDocument(a);
        frame->SetSecondDocument(b);
        frame->SetActiveView(frame->Cell(0));
        QApplication::processEvents();
        return frame;
    }
    static int At(MCDocument* d) { return d->GetCurrentFrameIndex(); }
    // Sends one wheel event to the centre of the target and returns when it has been handled. 120
    // is one notch; a negative delta turns towards the user and moves to the next frame.
    void Wheel(QWidget* target, int delta)
    {
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent e(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }
    // The fixture does not delete these; the tests check through Documents() that both stay open
    // after a comparison ends.
    CVarloDICOMDoc* a = nullptr;
    CVarloDICOMDoc* b = nullptr;
};

// The active cell leads, and the other one takes the same frame index, limited to its own last
// frame.
TEST_F(CompareWindow, DocumentsOfTwentyAndTenFramesStepTogether)
{
    VL_REQUIRE_PYDICOM();
    auto frame = Loaded();
    EXPECT_EQ(At(a), 0);
    EXPECT_EQ(At(b), 0);
    for (int i = 0; i < 15; ++i) frame->Registry().Execute(kCmdNextFrame);
    EXPECT_EQ(At(a), 15);
    EXPECT_EQ(At(b), 9);   // the shorter one stays on its last frame
    EXPECT_EQ(frame->Cell(1)->GetFirstFrame(), 9);
    frame->Registry().Execute(kCmdPreviousFrame);
    EXPECT_EQ(At(a), 14);
    // Both are set by index, not moved by one step: frame 14 is still beyond the end of ten
    // frames, so b stays at 9 and does not go back to 8.
    EXPECT_EQ(At(b), 9);
    frame->GetCombo(MCCompareFrame::kMainToolbar, kCmdFrameCombo)->setCurrentIndex(3);
    EXPECT_EQ(At(a), 3);
    EXPECT_EQ(At(b), 3);
    frame->SetActiveView(frame->Cell(1));   // the right one leads now
    EXPECT_EQ(frame->GetCombo(MCCompareFrame::kMainToolbar, kCmdFrameCombo)->count(), 10);
    // The last frame of the leading document is 9, and a follows to that index, not to its own
    // last frame, 19.
    frame->Registry().Execute(kCmdLastFrame);
    EXPECT_EQ(At(b), 9);
    EXPECT_EQ(At(a), 9);
    EXPECT_EQ(frame->Cell(0)->GetFirstFrame(), 9);
}

TEST_F(CompareWindow, SynchronisationOffAndOnPutsBothOnTheirFirstFrame)
{
    VL_REQUIRE_PYDICOM();
    auto frame = Loaded();
    for (int i = 0; i < 5; ++i) frame->Registry().Execute(kCmdNextFrame);
    frame->Registry().Execute(vlsecwin::kCmdSynchronizedView);
    EXPECT_FALSE(frame->IsSynchronized());
    EXPECT_FALSE(frame->Registry().QueryState(vlsecwin::kCmdSynchronizedView).m_bChecked);
    frame->Registry().Execute(kCmdNextFrame);
    EXPECT_EQ(At(a), 6);
    EXPECT_EQ(At(b), 5);   // no longer follows
    // Switching on again does not bring b up to a. It starts both over at 0, though they stood at
    // 6 and 5.
    frame->Registry().Execute(vlsecwin::kCmdSynchronizedView);
    EXPECT_TRUE(frame->Registry().QueryState(vlsecwin::kCmdSynchronizedView).m_bChecked);
    EXPECT_EQ(At(a), 0);
    EXPECT_EQ(At(b), 0);
}

TEST_F(CompareWindow, WithWheelActionTwoTheWheelStepsTheActiveCellWhereverThePointerIs)
{
    VL_REQUIRE_PYDICOM();
    // Tool and wheel action are application-wide settings, so they are set before the window runs
    // and reads the wheel.
    theApp.m_nCurrentTool = 1;
    g_pUserOptions->m_nMiddleScroll1 = 2;
    MCDlgComparisonStarter starter;   // running the window routes the wheel
    // Called while DoModal() is still running, so the checks happen inside it and the callback has
    // to close the window for the call to return.
    starter.m_onShown = [&](MCCompareFrame& frame) {
        frame.SetFirstDocument(a);
        frame.SetSecondDocument(b);
        frame.SetActiveView(frame.Cell(0));
        Wheel(frame.Cell(1), -120);   // over the inactive cell
        EXPECT_EQ(At(a), 1);
        EXPECT_EQ(At(b), 1);
        Wheel(frame.statusBar(), -120);
        Wheel(m_frame->statusBar(), -120);   // even over the main window
        // One notch over the other cell and two over the status bars make three, so none was lost
        // or handled twice.
        EXPECT_EQ(At(a), 3);
        Wheel(frame.Cell(0), 120);   // away from the user: the previous frame
        EXPECT_EQ(At(a), 2);
        EXPECT_EQ(frame.ActiveCell(), 0);
        frame.close();
    };
    starter.DoModal(*m_frame);
}

TEST_F(CompareWindow, AClickActivatesTheOtherCellItsBorderAndItsDocumentsChild)
{
    VL_REQUIRE_PYDICOM();
    auto frame = Loaded();
    ASSERT_EQ(m_frame->ActiveChildFrame()->GetDocument(), a);
    // The click has effects in both windows: the active cell and information bar here, and the
    // active child in the main window.
    QTest::mouseClick(frame->Cell(1), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(frame->ActiveCell(), 1);
    EXPECT_EQ(m_frame->ActiveChildFrame()->GetDocument(), b);
    EXPECT_EQ(frame->InfoBar()->GetDocument(), b);
    const QImage left = frame->Cell(0)->grab().toImage(), right = frame->Cell(1)->grab().toImage();
    // The points lie on the outer two pixels at the corner and the right edge. The inactive cell
    // has the dark green border, the active one the bright green.
    for (const QPoint& p : {QPoint(0, 0), QPoint(1, 1), QPoint(left.width() - 1, left.height() / 2)})
        EXPECT_EQ(left.pixelColor(p), QColor(0, 128, 0)) << p.x() << "," << p.y();
    for (const QPoint& p : {QPoint(0, 0), QPoint(1, 1), QPoint(right.width() / 2, right.height() - 2)})
        EXPECT_EQ(right.pixelColor(p), QColor(0, 255, 0)) << p.x() << "," << p.y();
    // x 2 is the third pixel from the left, the first one inside the border.
    EXPECT_NE(right.pixelColor(2, right.height() / 2), QColor(0, 255, 0));   // two pixels wide only
    Keep(frame->grab().toImage(), "compare.png");
}

TEST_F(CompareWindow, CloseDocumentIsDisabledForAnEmptyCell)
{
    VL_REQUIRE_PYDICOM();
    MCCompareFrame frame(m_frame.get());
    EXPECT_FALSE(frame.Registry().QueryState(vlsecwin::kCmdCompareCloseDocument).m_bEnabled);
    EXPECT_FALSE(frame.ZoomCombo()->isEnabled());
    // Enables the commands without a call to SetActiveView(), so a new frame starts with its left
    // cell active.
    frame.SetFirstDocument(a);
    EXPECT_TRUE(frame.Registry().QueryState(vlsecwin::kCmdCompareCloseDocument).m_bEnabled);
    EXPECT_TRUE(frame.ZoomCombo()->isEnabled());
    // The state follows the active cell, not the window: the left document is still loaded, but
    // the right cell is empty.
    frame.SetActiveView(frame.Cell(1));
    EXPECT_FALSE(frame.Registry().QueryState(vlsecwin::kCmdCompareCloseDocument).m_bEnabled);
    frame.SetActiveView(frame.Cell(0));
    frame.Registry().Execute(vlsecwin::kCmdCompareCloseDocument);
    EXPECT_EQ(frame.CellDocument(0), nullptr);
    // Both places that know the document have to forget it: the frame's record of the cell and the
    // view's own pointer.
    EXPECT_EQ(frame.Cell(0)->MCView::GetDocument(), nullptr);
    EXPECT_EQ(Documents().size(), 2);   // the document itself stays open
}

TEST_F(CompareWindow, RunsModalToTheMainWindowAndHandsBackItsActiveDocument)
{
    VL_REQUIRE_PYDICOM();
    PressCounter counter(m_frame.get());
    const QPoint inMain(m_frame->width() / 2, m_frame->height() / 2);
    bool ran = false;
    MCDlgComparisonStarter starter;
    starter.m_onShown = [&](MCCompareFrame& frame) {
        ran = true;
        EXPECT_EQ(QApplication::activeModalWidget(), &frame);
        EXPECT_EQ(m_frame->m_pCompareFrame, &frame);
        // Aimed at the native window rather than a widget, so the click passes through Qt's check
        // for modal blocking; an event sent straight to a widget would get round it.
        QTest::mouseClick(m_frame->windowHandle(), Qt::LeftButton, {}, inMain);
        EXPECT_EQ(counter.presses, 0) << "the main window took a click";
        frame.SetSecondDocument(b);
        frame.SetFirstDocument(a);   // the left cell is active
        // Moves the main window to its second child, so that finding a active after the run proves
        // that closing handed it back.
        m_frame->ActivateWindowAt(1);
        frame.close();
    };
    EXPECT_EQ(starter.DoModal(*m_frame), 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(starter.Frame(), nullptr);
    EXPECT_EQ(m_frame->m_pCompareFrame, nullptr);
    EXPECT_EQ(m_frame->ActiveChildFrame()->GetDocument(), a);
    EXPECT_EQ(Documents().size(), 2);
    // The same click at the same point now arrives, which shows that the zero above came from the
    // modal window and not from a badly aimed click.
    QTest::mouseClick(m_frame->windowHandle(), Qt::LeftButton, {}, inMain);
    EXPECT_GT(counter.presses, 0);

    // The main window's command runs the same window until it closes.
    ASSERT_TRUE(m_frame->Commands().QueryState(kCmdComparisonWindow).m_bEnabled);
    // A QPointer turns null when its object is destroyed, so it can be read after the window is
    // gone.
    QPointer<QWidget> seen;
    bool comparison = false;
    // Queued before the command runs, because Execute() does not return until the window closes.
    QTimer::singleShot(0, [&seen, &comparison] {
        seen = QApplication::activeModalWidget();
        comparison = qobject_cast<MCCompareFrame*>(seen.data()) != nullptr;
        if (seen) seen->close();
    });
    m_frame->Commands().Execute(kCmdComparisonWindow);
    EXPECT_TRUE(comparison);
    EXPECT_EQ(seen.data(), nullptr);   // destroyed when the command ended
    EXPECT_EQ(m_frame->m_pCompareFrame, nullptr);
}

// Needs no documents in the cells and so does not ask for pydicom.
TEST_F(CompareWindow, StaysAboveTheMainWindowItBlocks)
{
    MCDlgComparisonStarter starter;
    secwintest::ExpectStartedWindowStaysAbove<MCCompareFrame>(starter, *m_frame);
}

}  // namespace
