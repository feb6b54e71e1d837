// The main frame's hosting of the localizer, extra, comparison, 4D and MPR windows, with fake
// windows registered through the factories.
#include <QApplication>
#include <QMenu>
#include <memory>

#include "app/mainframe.h"
#include "app/mainframehosting.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "support/openfixture.h"
#include "support/shellfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/uitest.h"

namespace {
using vltest::RunPython;

// A document that records what the main frame does to it. It starts on frame 2 of 3, so a move to
// the first frame shows up as a change of current to 0, and the counters tell how often each step
// ran.
class HostedDoc : public MCDocument {
public:
    bool IsDicomDocument() const override { return true; }
    int GetFrameCount() const override { return frames; }
    int GetCurrentFrameIndex() override { return current; }
    void SetCurrentPosition(int p) override { current = p; }
    void UpdateFileIndex() override { ++fileIndexUpdates; }
    void OnCurrentFrameChanged() override { ++frameChanges; }
    bool IsLargeDataset() const override { return large; }
    void BuildAllDisplayBitmaps() override { ++builds; }
    int frames = 3;
    int current = 2;
    bool large = false;
    int fileIndexUpdates = 0;
    int frameChanges = 0;
    int builds = 0;
};

// Counts redraws and keeps the erase flag of the last one. The flag starts as true, so a view that
// was never redrawn cannot pass for one redrawn without erasing.
class HostedView : public MCView {
public:
    void Redraw(bool bErase) override
    {
        ++redraws;
        erased = bErase;
    }
    int redraws = 0;
    bool erased = true;
};

// A popup window with one view, made where the main frame says.
class FakeHostedFrame : public IVLHostedFrame {
public:
    explicit FakeHostedFrame(int index) : m_nIndex(index) {}
    // The window is a child of the main window and may be deleted by it first. The QPointer is
    // then null and the delete does nothing. The view goes with the window that is its parent.
    ~FakeHostedFrame() override { delete m_pWindow; }
    bool CreateFrame(QWidget* parent, const QRect& rect) override
    {
        // Failing before anything is allocated leaves both the window and the view pointer null.
        if (m_bFail) return false;
        // Qt::Window keeps this a top-level window although it has a parent, so the rectangle is
        // in desktop coordinates. A new widget stays hidden until it is shown, which the tests for
        // closed windows depend on.
        m_pWindow = new QWidget(parent, Qt::Window);
        m_pWindow->setGeometry(rect);
        m_view = new HostedView;
        m_view->setParent(m_pWindow);
        return true;
    }
    QWidget* GetWindow() override { return m_pWindow; }
    std::vector<MCView*> GetViews() override { return {m_view}; }
    // Every call is recorded, so a test can tell a mode that was never set from one set once or
    // twice.
    void SelectMode(int mode) override
    {
        m_modes.push_back(mode);
        // Mode 0 gives display kind 2, mode 1 gives 3 and mode 2 gives 4. A window that was never
        // put into a mode, such as the localizer, keeps kind 0.
        m_nKind = mode + 2;
    }
    int GetDisplayKind() const override { return m_nKind; }

    int m_nIndex;
    bool m_bFail = false;
    int m_nKind = 0;
    std::vector<int> m_modes;
    QPointer<QWidget> m_pWindow;
    HostedView* m_view = nullptr;
};

class HostingTest : public apptest::ShellFixture {
protected:
    // Index 0 stands for the localizer and 1 to 4 for the extra windows throughout the fixture.
    // The document factory reads m_nextFrames and m_nextLarge when a document is opened, so a test
    // must set them before it calls Open.
    void SetUp() override
    {
        ShellFixture::SetUp();
        MCSecondaryWindowFactories& f = VLSecondaryWindowFactories();
        f.createLocalizer = [this] { return Make(0); };
        f.createExtra = [this](int i) { return Make(i); };
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(apptest::LoadShown(*m_frame, QSize(1000, 700)));
        m_template = std::make_unique<MCDocTemplate>(MCDocumentFactories{
            [this] {
                auto* d = new HostedDoc;
                d->frames = m_nextFrames;
                d->large = m_nextLarge;
                return d;
            },
            [] { return new HostedView; },
            {}});
    }
    // The factories are global and their lambdas hold this fixture's pointer, so they are emptied
    // before the fixture goes away. The frame is destroyed first, along with the hosted windows it
    // owns.
    void TearDown() override
    {
        m_frame.reset();
        VLSecondaryWindowFactories() = MCSecondaryWindowFactories();
        ShellFixture::TearDown();
    }
    std::unique_ptr<IVLHostedFrame> Make(int index)
    {
        auto frame = std::make_unique<FakeHostedFrame>(index);
        // The frame object is returned even for the failing index. The failure comes later, from
        // CreateFrame. The default of -1 matches no window.
        frame->m_bFail = index == m_nFailAt;
        m_made[static_cast<std::size_t>(index)] = frame.get();
        return frame;
    }
    // The cast holds because Make is the only source of hosted frames here. A window that was not
    // made gives null, which the tests compare against.
    FakeHostedFrame* Hosted(int index) { return static_cast<FakeHostedFrame*>(m_frame->GetHostedFrame(index)); }
    MCCmdUI State(int id) { return m_frame->Commands().QueryState(id); }
    HostedDoc* Open()
    {
        auto* doc = static_cast<HostedDoc*>(m_template->OpenDocumentFile(QString(), true));
        // Events posted while opening are handled here, so tests see the settled state.
        QApplication::processEvents();
        return doc;
    }

    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<MCDocTemplate> m_template;
    std::array<FakeHostedFrame*, 5> m_made{};
    int m_nFailAt = -1;
    int m_nextFrames = 3;
    bool m_nextLarge = false;
};

const QRect kDesktop(0, 0, 1920, 1080);

TEST_F(HostingTest, On1920x1080TheWindowsTakeTheTopHalfOfTheRightQuarterEachTwentyPixelsLower)
{
    // Each window is 479 wide and 536 high. Only the top and bottom change, by 20 per index:
    // window 4 has top 4 + 4 * 20 = 84 and bottom 540 + 80 = 620.
    ASSERT_TRUE(m_frame->SetExtraWindowModes(kDesktop));
    // left, top, right and bottom exclusive, as the desktop's own rectangle counts them
    const int expected[5][4] = {{1437, 4, 1916, 540}, {1437, 24, 1916, 560}, {1437, 44, 1916, 580},
                                {1437, 64, 1916, 600}, {1437, 84, 1916, 620}};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(Hosted(i), nullptr) << i;
        const QRect g = Hosted(i)->GetWindow()->geometry();
        // QRect::right() is left + width - 1, which would give 1915 here. Adding the width gives
        // the exclusive edge, 1437 + 479 = 1916.
        EXPECT_EQ((std::array<int, 4>{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}),
                  (std::array<int, 4>{expected[i][0], expected[i][1], expected[i][2], expected[i][3]}))
            << i;
        EXPECT_FALSE(Hosted(i)->GetWindow()->isVisible()) << i;
    }
    // Made once: a second call makes nothing new.
    FakeHostedFrame* first = Hosted(1);
    ASSERT_TRUE(m_frame->SetExtraWindowModes(kDesktop));
    EXPECT_EQ(Hosted(1), first);
}

struct ModeCase {
    const char* name;
    int type;
    std::vector<int> modes;   // what the window was put into
};

class ExtraMode : public HostingTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ExtraMode, OptionValuesZeroToTwoAreAppliedOthersIgnored)
{
    // The modes are applied while the windows are set up, so the options have to be written before
    // that call.
    for (int& t : g_pUserOptions->m_nExtraWinType) t = GetParam().type;
    ASSERT_TRUE(m_frame->SetExtraWindowModes(kDesktop));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Hosted(i)->m_modes, GetParam().modes) << i;
    // The localizer has no mode option and is never put into one, even when the extra windows are.
    EXPECT_TRUE(Hosted(0)->m_modes.empty());
}

INSTANTIATE_TEST_SUITE_P(Hosting, ExtraMode,
                         ::testing::Values(ModeCase{"DocumentContents", 0, {0}}, ModeCase{"Extended", 1, {1}},
                                           ModeCase{"Clone", 2, {2}}, ModeCase{"three", 3, {}},
                                           ModeCase{"negative", -1, {}}),
                         vltest::CaseName());

TEST_F(HostingTest, TypesZeroWithoutStartUpFlagsShowNothingAndEveryItemIsEnabledAndUnchecked)
{
    for (int& t : g_pUserOptions->m_nExtraWinType) t = 0;
    // This call also makes the windows, so no separate call to SetExtraWindowModes is needed
    // before Hosted is used.
    m_frame->SetUpExtraWindows();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(Hosted(i)->GetWindow()->isVisible()) << i;
        // The four commands are consecutive: window 1 has the base id and window 4 the base id
        // plus 3.
        const MCCmdUI ui = State(vlshell::kCmdViewExtraWindow1 + i - 1);
        EXPECT_TRUE(ui.m_bEnabled) << i;
        EXPECT_FALSE(ui.m_bChecked) << i;
    }
    EXPECT_TRUE(State(vlshell::kCmdViewLocalizer).m_bEnabled);
    QMenu* extra = m_frame->FindMenu({"&View", "Extra &Windows"});
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->actions().size(), 4);
}

TEST_F(HostingTest, AStartUpFlagShowsThatWindowWithItsStoredPlacement)
{
    // The option array counts from 0 while windows and profile names count from 1. Element 1
    // therefore belongs to ExtraWindow2, Hosted(2) and the second command.
    g_pUserOptions->m_bShowExtraWindow[1] = true;
    MCWindowPlacement stored;
    stored.m_nShowCmd = MCWindowPlacement::kShowMaximized;
    stored.m_rcNormalPosition = QRect(300, 200, 400, 300);
    theApp.GetProfile().WriteProfileBinary("Settings", "ExtraWindow2", stored.ToBytes());
    m_frame->SetUpExtraWindows();
    QApplication::processEvents();
    for (int i : {1, 3, 4}) EXPECT_FALSE(Hosted(i)->GetWindow()->isVisible()) << i;
    QWidget* second = Hosted(2)->GetWindow();
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->isMaximized());
    // A maximized window fills the screen, so the stored rectangle can only be seen in its normal
    // geometry.
    EXPECT_EQ(second->normalGeometry(), QRect(300, 200, 400, 300));
    EXPECT_TRUE(State(vlshell::kCmdViewExtraWindow1 + 1).m_bChecked);
}

TEST_F(HostingTest, WithoutFactoriesNoWindowIsMadeAndEveryHostingCommandIsDisabled)
{
    // The frame already exists at this point, so the test also shows that factories are looked up
    // when they are needed and not kept from construction.
    VLSecondaryWindowFactories() = MCSecondaryWindowFactories();
    // A missing factory counts as success, unlike a window whose creation fails.
    EXPECT_TRUE(m_frame->SetExtraWindowModes(kDesktop));
    // The document has three frames, enough to enable the 4D and MPR commands, so only the missing
    // factories can keep them disabled.
    Open();
    for (int id : {vlshell::kCmdViewLocalizer, 33503, 33504, 33505, 33506, vlshell::kCmdComparisonWindow,
                   vlshell::kCmdMultiSeriesViewer, vlshell::kCmdOrthoMPRWindow})
        EXPECT_FALSE(State(id).m_bEnabled) << id;
    EXPECT_TRUE(m_frame->SendCommand(vlshell::kCmdViewLocalizer));   // handled, does nothing
}

TEST_F(HostingTest, AWindowThatCannotBeMadeStopsTheSetUpAndKeepsTheOnesBefore)
{
    m_nFailAt = 2;
    // Windows are made in index order and the first failure ends the loop. Windows 0 and 1 stay, 2
    // is dropped, and 3 and 4 are not tried.
    EXPECT_FALSE(m_frame->SetExtraWindowModes(kDesktop));
    EXPECT_NE(Hosted(0), nullptr);
    EXPECT_NE(Hosted(1), nullptr);
    for (int i : {2, 3, 4}) EXPECT_EQ(Hosted(i), nullptr) << i;
    EXPECT_TRUE(State(33503).m_bEnabled);
    for (int id : {33504, 33505, 33506}) EXPECT_FALSE(State(id).m_bEnabled) << id;

    // At start-up the windows made before still show as their options say.
    g_pUserOptions->m_bShowExtraWindow[0] = true;
    // This flag belongs to window 3, which does not exist. Start-up has to pass over it without a
    // crash.
    g_pUserOptions->m_bShowExtraWindow[2] = true;
    // Window 2 still fails here, so the set-up fails again, yet window 1 must be shown.
    m_frame->SetUpExtraWindows();
    EXPECT_TRUE(Hosted(1)->GetWindow()->isVisible());
    EXPECT_EQ(Hosted(3), nullptr);
}

struct ToggleCase {
    const char* name;
    int index;      // 0 localizer, 1..4 extra
    int type;       // the extra windows' mode option
    int builds;     // display bitmaps built on showing
};

class Toggle : public HostingTest, public ::testing::WithParamInterface<ToggleCase> {};

// Showing and hiding each send the document to frame 0, with one frame change per toggle. Display
// bitmaps are built only on showing, and among these cases only for an extra window in mode 0.
TEST_P(Toggle, ShowingAndHidingMoveTheDocumentToItsFirstFrame)
{
    for (int& t : g_pUserOptions->m_nExtraWinType) t = GetParam().type;
    m_frame->SetUpExtraWindows();
    FakeHostedFrame* f = Hosted(GetParam().index);
    HostedDoc doc;
    f->m_view->SetDocument(&doc);
    // Index 1 maps to command 33503 and index 4 to 33506.
    const int id = GetParam().index == 0 ? vlshell::kCmdViewLocalizer : 33502 + GetParam().index;

    ASSERT_TRUE(m_frame->SendCommand(id));
    EXPECT_TRUE(f->GetWindow()->isVisible());
    EXPECT_TRUE(State(id).m_bChecked);
    EXPECT_EQ(doc.current, 0);
    EXPECT_EQ(doc.frameChanges, 1);
    EXPECT_EQ(doc.fileIndexUpdates, 1);
    EXPECT_EQ(doc.builds, GetParam().builds);

    // Moved away from the first frame again, so that the reset on hiding can be seen separately
    // from the one on showing.
    doc.current = 2;
    ASSERT_TRUE(m_frame->SendCommand(id));
    EXPECT_FALSE(f->GetWindow()->isVisible());
    EXPECT_FALSE(State(id).m_bChecked);
    EXPECT_EQ(doc.current, 0);
    EXPECT_EQ(doc.frameChanges, 2);
    EXPECT_EQ(doc.builds, GetParam().builds);   // hiding builds nothing
    // The document is a local and ends with this test body, while the view lives until TearDown,
    // so the view must let go of it first.
    f->m_view->SetDocument(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Hosting, Toggle,
                         ::testing::Values(ToggleCase{"Localizer", 0, 0, 0},
                                           ToggleCase{"DocumentContents", 1, 0, 1},
                                           ToggleCase{"Extended", 3, 1, 0},
                                           ToggleCase{"Clone", 4, 2, 0}),
                         vltest::CaseName());

TEST_F(HostingTest, AToggledLocalizerOpensAtItsStoredPlacement)
{
    m_frame->SetUpExtraWindows();
    MCWindowPlacement stored;
    stored.m_nShowCmd = MCWindowPlacement::kShowNormal;
    stored.m_rcNormalPosition = QRect(20, 30, 320, 240);
    // Written after the windows were made and still honoured, because the placement is read when
    // the window is shown.
    theApp.GetProfile().WriteProfileBinary("Settings", "Localizer", stored.ToBytes());
    ASSERT_TRUE(m_frame->SendCommand(vlshell::kCmdViewLocalizer));
    QApplication::processEvents();
    EXPECT_TRUE(Hosted(0)->GetWindow()->isVisible());
    EXPECT_EQ(Hosted(0)->GetWindow()->geometry(), QRect(20, 30, 320, 240));
}

struct ModalCase {
    const char* name;
    int frames;
    bool large;
    bool multiSeries;   // 4D enabled
    bool mpr;           // MPR enabled
};

class ModalCommands : public HostingTest, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ModalCommands, AreEnabledByTheActiveDocument)
{
    int runs[3] = {0, 0, 0};
    MCSecondaryWindowFactories& f = VLSecondaryWindowFactories();
    // Set after the frame was made. The next query already finds the comparison command enabled,
    // and it needs no document.
    f.runComparison = [&](QWidget&) { ++runs[0]; };
    f.runMultiSeries = [&](QWidget&) {
        EXPECT_EQ(theApp.m_nCurrentTool, 1);   // pan before the window runs
        ++runs[1];
    };
    f.runOrthoMPR = [&](QWidget&) { ++runs[2]; };
    EXPECT_TRUE(State(vlshell::kCmdComparisonWindow).m_bEnabled);
    EXPECT_FALSE(State(vlshell::kCmdMultiSeriesViewer).m_bEnabled);   // no document
    EXPECT_FALSE(State(vlshell::kCmdOrthoMPRWindow).m_bEnabled);

    m_nextFrames = GetParam().frames;
    m_nextLarge = GetParam().large;
    HostedDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(State(vlshell::kCmdMultiSeriesViewer).m_bEnabled, GetParam().multiSeries);
    EXPECT_EQ(State(vlshell::kCmdOrthoMPRWindow).m_bEnabled, GetParam().mpr);

    // Any tool other than 1 will do, so that the check inside runMultiSeries proves the frame
    // changed it.
    theApp.m_nCurrentTool = 2;
    auto* view = static_cast<HostedView*>(doc->GetView());
    // Opening the document may already have redrawn the view, so only the difference is checked.
    const int redraws = view->redraws;
    // All three commands are sent in every case. A disabled one must not reach its factory, so its
    // count stays 0.
    m_frame->SendCommand(vlshell::kCmdComparisonWindow);
    m_frame->SendCommand(vlshell::kCmdMultiSeriesViewer);
    m_frame->SendCommand(vlshell::kCmdOrthoMPRWindow);
    EXPECT_EQ(runs[0], 1);
    EXPECT_EQ(runs[1], GetParam().multiSeries ? 1 : 0);
    EXPECT_EQ(runs[2], GetParam().mpr ? 1 : 0);
    // After the MPR window the document's view is redrawn without erasing.
    EXPECT_EQ(view->redraws - redraws, GetParam().mpr ? 1 : 0);
    if (GetParam().mpr) {
        EXPECT_FALSE(view->erased);
    }
}

// One frame is too few for either window. A large dataset loses MPR but keeps 4D, and that case
// also shows that the comparison and 4D windows cause no redraw.
INSTANTIATE_TEST_SUITE_P(Hosting, ModalCommands,
                         ::testing::Values(ModalCase{"single frame", 1, false, false, false},
                                           ModalCase{"three frames", 3, false, true, true},
                                           ModalCase{"large dataset", 3, true, true, false}),
                         vltest::CaseName());

// Python's struct reads each stored placement in the Win32 layout.
const char* kDecodePlacements = R"(
import sys, struct
for value in sys.argv[1:]:
    data = bytes.fromhex(value)
    print(len(data), *struct.unpack('<3I8i', data))
)";

TEST_F(HostingTest, CloseStoresSixPlacementsWithAMinimisedWindowAsNormal)
{
    m_frame->SetUpExtraWindows();
    for (int i = 0; i < 5; ++i) {
        QWidget* w = Hosted(i)->GetWindow();
        // Each window gets its own rectangle, so a placement stored under the wrong name would be
        // noticed.
        w->setGeometry(100 + 10 * i, 50 + 10 * i, 300, 200);
        w->show();
    }
    QApplication::processEvents();
    // The windows are minimized and maximized only after being shown normally, so each has a
    // normal rectangle to be stored.
    Hosted(3)->GetWindow()->showMinimized();
    Hosted(4)->GetWindow()->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(m_frame->close());

    QStringList hex;
    for (const char* name : {"Localizer", "ExtraWindow1", "ExtraWindow2", "ExtraWindow3", "ExtraWindow4", "MainWindow"}) {
        QByteArray value;
        ASSERT_TRUE(theApp.GetProfile().GetProfileBinary("Settings", name, value)) << name;
        hex << QString::fromLatin1(value.toHex());
    }
    const vltest::ToolResult r = RunPython(kDecodePlacements, hex);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList lines = QString::fromUtf8(r.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 6);
    for (int i = 0; i < 5; ++i) {
        const int x = 100 + 10 * i, y = 50 + 10 * i;
        // The fields are the data size, the length field, the flags, the show command, two unset
        // points of -1, -1 and the normal rectangle with exclusive edges. Three unsigned and eight
        // signed 32-bit values make 44 bytes. Window 4 is maximized, so its show command is 3 and
        // its rectangle is still 140, 90, 440, 290. Window 3 was minimized but is stored with 1.
        EXPECT_EQ(lines[i], QString("44 44 0 %1 -1 -1 -1 -1 %2 %3 %4 %5").arg(i == 4 ? 3 : 1).arg(x).arg(y).arg(x + 300).arg(y + 200))
            << i;
    }
    const QRect g = m_frame->geometry();
    EXPECT_EQ(lines[5], QString("44 44 0 1 -1 -1 -1 -1 %1 %2 %3 %4").arg(g.left()).arg(g.top()).arg(g.left() + g.width()).arg(g.top() + g.height()));

    // The minimised window reopens in its normal state.
    Hosted(3)->ShowFrame(true, "ExtraWindow3");
    QApplication::processEvents();
    EXPECT_FALSE(Hosted(3)->GetWindow()->isMinimized());
    EXPECT_TRUE(Hosted(3)->GetWindow()->isVisible());
}
}  // namespace
