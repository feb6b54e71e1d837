// What the popup windows share: the zoom combo protocol, the tool each accepts with the focus,
// and showing at a stored placement (never at a zeroed or off-screen one).
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "support/shellfixture.h"
#include "app/base/windowplacement.h"
#include "app/base/zoompresets.h"
#include "mpr/secondaryframe.h"
#include "support/qtapptest.h"

namespace {

class ZoomView : public MCView {
public:
    double GetZoom() const override { return zoom; }
    void SetZoom(double factor, bool) override
    {
        zoom = factor;
        ++sets;
    }
    double zoom = 1.0;
    int sets = 0;
};

class BareFrame : public MCSecondaryFrame {
public:
    BareFrame() : MCSecondaryFrame(Kind::Extra)
    {
        // The toolbar has to carry the zoom command, because the zoom test fetches its combo
        // through ZoomCombo() and stops if there is none.
        AddToolbar(1, QStringLiteral("Main"), {vlshell::kCmdZoomCombo}, Qt::TopToolBarArea);
        view = new ZoomView;
        // From here the main window owns the view as its central widget, so the raw `view` pointer
        // is only for looking and must not be deleted.
        setCentralWidget(view);
        SetView(view);
    }
    ZoomView* view;
};

TEST(SecondaryFrameZoom, PresetsExtraEntryAndChoices)
{
    BareFrame frame;
    MCDocument doc;
    frame.SetDocument(&doc);
    QComboBox* combo = frame.ZoomCombo();
    ASSERT_NE(combo, nullptr);
    // The presets take indices 0 to 13. The view starts at zoom 1.0, which is the preset at index
    // 3.
    ASSERT_EQ(combo->count(), 14);
    EXPECT_EQ(combo->itemText(0), "25.00 %");
    EXPECT_EQ(combo->itemText(13), "800.00 %");
    EXPECT_EQ(combo->currentIndex(), 3);

    // 1.37 equals no preset, so it goes behind them as index 14 and becomes the current entry. The
    // next odd zoom replaces that entry instead of adding a sixteenth.
    frame.UpdateZoomCombo(1.37);
    ASSERT_EQ(combo->count(), 15);
    EXPECT_EQ(combo->itemText(14), "137.00 %");
    EXPECT_EQ(combo->currentIndex(), 14);
    frame.UpdateZoomCombo(1.42);   // still one extra entry at most
    ASSERT_EQ(combo->count(), 15);
    EXPECT_EQ(combo->itemText(14), "142.00 %");
    frame.OnZoomSelected(14);   // the extra entry is no choice
    EXPECT_EQ(frame.view->sets, 0);

    // 2.0 is the preset at index 5, so the extra entry is dropped and the count falls back to 14.
    frame.UpdateZoomCombo(2.0);
    EXPECT_EQ(combo->count(), 14);
    EXPECT_EQ(combo->currentIndex(), 5);
    EXPECT_EQ(frame.view->sets, 0);   // showing a zoom sets none

    // Written straight to the field so that `sets` stays 0; the frame then finds the view already
    // at the factor behind index 5 and has nothing to apply.
    frame.view->zoom = 2.0;
    frame.OnZoomSelected(5);   // the current zoom again
    EXPECT_EQ(frame.view->sets, 0);
    // Goes through the combo's own change signal, unlike the direct OnZoomSelected calls, so it
    // also checks that combo and frame are connected. The index must really change, here 5 to 6,
    // or Qt emits nothing.
    combo->setCurrentIndex(6);   // a user's choice
    EXPECT_EQ(frame.view->sets, 1);
    EXPECT_EQ(frame.view->zoom, 2.5);
    // -1 is Qt's index for no selection and must not reach the view.
    frame.OnZoomSelected(-1);
    EXPECT_EQ(frame.view->sets, 1);
}

// One row of the focus rule: `tool` is what the window is offered, `kept` what it ends up with. A
// refused tool turns into 1.
struct FocusCase {
    MCSecondaryFrame::Kind kind;
    bool hasView;
    int tool;
    int kept;
};

TEST(SecondaryFrameFocus, ToolKeptOrPanByWindow)
{
    using K = MCSecondaryFrame::Kind;
    // The answer depends on kind and view together. A Localizer with a view keeps 2 and 21 but
    // turns 3 into 1; without a view 2 and 21 become 1 as well. An Extra window keeps 3, and keeps
    // 22 even without a view, while 23 gives 1.
    const FocusCase cases[] = {
        {K::Localizer, true, 1, 1},   {K::Localizer, true, 2, 2},   {K::Localizer, true, 21, 21},
        {K::Localizer, true, 3, 1},   {K::Localizer, true, 14, 1},  {K::Localizer, true, 23, 1},
        {K::Localizer, false, 2, 1},  {K::Localizer, false, 21, 1}, {K::Extra, true, 3, 3},
        {K::Extra, true, 14, 14},     {K::Extra, true, 23, 1},      {K::Extra, true, 24, 1},
        {K::Extra, false, 22, 22},    {K::Compare, true, 2, 2},     {K::Compare, true, 23, 1},
        {K::Compare, true, 24, 1},    {K::Compare, true, 10, 10},
    };
    for (const FocusCase& c : cases)
        EXPECT_EQ(MCSecondaryFrame::FocusTool(c.kind, c.tool, c.hasView), c.kept)
            << "kind " << int(c.kind) << " tool " << c.tool << " view " << c.hasView;
}

class Placements : public apptest::ShellFixture {
protected:
    // A frame made where the main window makes its hosted windows.
    std::unique_ptr<BareFrame> Made()
    {
        auto frame = std::make_unique<BareFrame>();
        frame->CreateFrame(nullptr, kMadeAt);
        return frame;
    }
    // Puts raw bytes under the same key the tests pass to ShowFrame, so damaged records can be
    // planted that no real window would have written.
    void Store(const QByteArray& record)
    {
        theApp.GetProfile().WriteProfileBinary(QStringLiteral("Settings"), QStringLiteral("ExtraWindow2"), record);
    }
    // Doubles as the expected result wherever a record is missing or refused, so it has to lie on
    // a screen.
    static inline const QRect kMadeAt{40, 50, 300, 240};
};

TEST_F(Placements, SurviveHideShowAndANewProgramRun)
{
    // Differs from kMadeAt in position and in both sizes, so a restored frame can't be mistaken
    // for one left where it was made.
    const QRect moved(120, 90, 330, 260);
    {
        auto frame = Made();
        frame->ShowFrame(true, QStringLiteral("ExtraWindow2"));   // nothing stored yet
        EXPECT_EQ(frame->geometry(), kMadeAt);
        frame->setGeometry(moved);
        // Stored before hiding, while the frame still has the moved geometry.
        VLStoreWindowPlacement(frame.get(), QStringLiteral("ExtraWindow2"), frame->m_placement);
        frame->ShowFrame(false, QStringLiteral("ExtraWindow2"));
        EXPECT_FALSE(frame->isVisible());
        frame->ShowFrame(true, QStringLiteral("ExtraWindow2"));
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->geometry(), moved);
    }
    // The first frame is destroyed at the end of its block, so the stored record is all that can
    // bring `moved` to this one.
    auto next = Made();   // as the next run makes it
    next->ShowFrame(true, QStringLiteral("ExtraWindow2"));
    EXPECT_EQ(next->geometry(), moved);
}

TEST_F(Placements, ZeroedDamagedOrOffScreenRecordsOpenOnScreen)
{
    MCWindowPlacement far;
    far.m_nShowCmd = MCWindowPlacement::kShowNormal;
    far.m_rcNormalPosition = QRect(20000, 15000, 300, 200);   // a monitor no longer attached
    MCWindowPlacement empty;
    empty.m_rcNormalPosition = QRect();
    // Four unusable records: nothing but zero bytes, a sound rectangle that meets no screen, a
    // null rectangle, and filler that ToBytes never made. Each must leave the frame at kMadeAt.
    const QByteArray records[] = {QByteArray(44, '\0'), far.ToBytes(), empty.ToBytes(), QByteArray(43, '\x2c')};
    for (const QByteArray& record : records) {
        Store(record);
        // A new frame for each record, so no placement carries over from the one before.
        auto frame = Made();
        frame->ShowFrame(true, QStringLiteral("ExtraWindow2"));
        EXPECT_EQ(frame->geometry(), kMadeAt) << record.toHex().toStdString();
        bool onScreen = false;
        for (const QScreen* s : QGuiApplication::screens()) onScreen |= s->geometry().intersects(frame->geometry());
        EXPECT_TRUE(onScreen);
    }
}

// A record of a window dragged up past the screen's top (or of a larger screen) opens with its
// title bar, the whole frame, on the screen: moved, and cut down only where it is larger.
TEST_F(Placements, ARecordAboveOrBeyondTheScreenOpensInsideItsAvailableArea)
{
    // The cases are built from the real available area, which leaves out taskbars and the like, so
    // they hold for whatever screen runs the test.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The stored rectangles are without the window frame. That is why "at the top edge" is a case:
    // its title bar would stand above the area. "left and below" starts 100 above the last row and
    // is 240 high, so it runs 139 rows past the bottom.
    const struct {
        const char* name;
        QRect stored;
    } cases[] = {
        {"above", QRect(area.left() + 60, area.top() - 80, 300, 240)},
        {"left and below", QRect(area.left() - 100, area.bottom() - 100, 300, 240)},
        {"at the top edge", QRect(area.left() + 60, area.top(), 300, 240)},
        {"larger", QRect(area.left() + 10, area.top() - 10, area.width() + 200, area.height() + 200)},
    };
    for (const auto& c : cases) {
        MCWindowPlacement record;
        record.m_nShowCmd = MCWindowPlacement::kShowNormal;
        record.m_rcNormalPosition = c.stored;
        Store(record.ToBytes());
        auto frame = Made();
        frame->ShowFrame(true, QStringLiteral("ExtraWindow2"));
        // Lets the window system put its frame around the window before frameGeometry is read.
        QApplication::processEvents();
        const QRect outer = frame->frameGeometry();
        EXPECT_TRUE(area.contains(outer)) << c.name << ": " << outer.x() << "," << outer.y() << " " << outer.width()
                                          << "x" << outer.height();
        // Without a title bar or border the containment check above would say nothing about them,
        // so the outer height must exceed the inner one.
        EXPECT_GT(outer.height(), frame->geometry().height()) << c.name << ": the frame counts";
        // Skips the "larger" case, the one whose size has to shrink.
        if (c.stored.width() < area.width()) EXPECT_EQ(frame->geometry().size(), c.stored.size()) << c.name;
    }
}

TEST(ScreenArea, ClampMovesARectangleInsideAndCutsItOnlyWhereItIsLarger)
{
    // Covers x from 0 up to 800 and y from 20 up to 600. For "left and below", 500 + 200 passes
    // 600, so y becomes 400, and x goes from -40 to 0. The wider one is cut from 1000 to 800 but
    // keeps its height of 300.
    const QRect area(0, 20, 800, 580);
    const struct {
        QRect outer, expected;
    } cases[] = {
        {QRect(100, 50, 300, 200), QRect(100, 50, 300, 200)},    // inside: kept
        {QRect(100, -50, 300, 200), QRect(100, 20, 300, 200)},   // above
        {QRect(-40, 500, 300, 200), QRect(0, 400, 300, 200)},    // left and below
        {QRect(700, 100, 300, 200), QRect(500, 100, 300, 200)},  // right
        {QRect(-10, 0, 1000, 300), QRect(0, 20, 800, 300)},      // wider
        {QRect(50, -100, 200, 900), QRect(50, 20, 200, 580)},    // taller
    };
    for (const auto& c : cases) EXPECT_EQ(VLClampToArea(c.outer, area), c.expected);
    // An empty area gives nothing to clamp to, so the rectangle comes back unchanged.
    EXPECT_EQ(VLClampToArea(QRect(-5, -5, 10, 10), QRect()), QRect(-5, -5, 10, 10));
}

// Counts the ZOrderChange events Qt sends a widget when it is raised. Returning false lets each
// event go on to the widget.
class RaiseWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        raises += e->type() == QEvent::ZOrderChange;
        return false;
    }
    int raises = 0;
};

// The modal window comes to the top whenever it gets the focus, and comes back, focused, when the
// window it blocks is activated.
TEST(ModalRaiser, TheModalWindowComesToTheTopWithTheFocusAndOverTheBlockedWindow)
{
    QWidget blocked, modal;
    blocked.setGeometry(50, 50, 300, 200);
    modal.setGeometry(100, 100, 200, 150);
    blocked.show();
    modal.show();
    auto* raiser = new MCModalRaiser(&blocked, &modal);
    RaiseWatch watch;
    modal.installEventFilter(&watch);
    // Activation arrives through the event loop, so this pumps up to 20 rounds and stops early
    // once the condition holds. It reports no failure itself; the checks after it do.
    const auto settle = [](const std::function<bool()>& done) {
        for (int i = 0; i < 20 && !done(); ++i) QApplication::processEvents();
    };
    modal.activateWindow();
    settle([&] { return QApplication::activeWindow() == &modal; });
    ASSERT_EQ(QApplication::activeWindow(), &modal);
    EXPECT_GT(watch.raises, 0);
    // Cleared so that the last count shows a raise caused by activating the blocked window, not
    // the earlier one.
    watch.raises = 0;
    blocked.activateWindow();
    // Waits for the blocked window first, because the modal one is still active at this point and
    // the next wait would otherwise end at once.
    settle([&] { return QApplication::activeWindow() == &blocked; });
    settle([&] { return QApplication::activeWindow() == &modal; });
    EXPECT_EQ(QApplication::activeWindow(), &modal);
    EXPECT_GT(watch.raises, 0);
    // Gone with the modal window: the blocked one is left alone.
    delete raiser;
    blocked.activateWindow();
    settle([&] { return QApplication::activeWindow() == &blocked; });
    // A condition that never holds uses up all 20 rounds, giving a late jump back to the modal
    // window time to show before the final check.
    settle([] { return false; });
    EXPECT_EQ(QApplication::activeWindow(), &blocked);
}

}  // namespace
