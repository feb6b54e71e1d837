// The main frame's layouts in config01.xml (read back with Python's ElementTree), full screen,
// the placement record (decoded with Python's struct) and closing with running network jobs.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <deque>
#include <memory>

#include "app/layoutfile.h"
#include "app/mainframe.h"
#include "app/netjobs.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "app/base/windowplacement.h"
#include "support/shellfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/uitest.h"

namespace {
using vltest::ModalDriver;
using vltest::ReadFileBytes;
using vltest::RunPython;
using vltest::WriteFileBytes;

// Drives a real main frame through opening, rearranging, closing and opening again, and checks
// what survives in config01.xml. LayoutTest::MakeFrame loads that file and close() writes it, so
// two MakeFrame calls with a close between them act as a restart. The BadConfig cases replace the
// file with damaged bytes in between and expect the default arrangement back. The placement tests
// store a window rectangle as a 44-byte profile record, decode it outside the program and feed
// broken records back. The last tests close the frame while FakeJobs reports running jobs, with
// ModalDriver answering the message boxes that close() opens.
constexpr int kFullScreenBar = 668;

// Holds one frame at a time. The scratch directory outlives the frame, so a second MakeFrame in
// the same test finds the config01.xml that the first frame wrote.
class LayoutTest : public apptest::ShellFixture {
protected:
    void TearDown() override
    {
        // Without this the member would be destroyed in the fixture's destructor, after
        // ShellFixture::TearDown has already run.
        m_frame.reset();
        ShellFixture::TearDown();
    }
    // A main frame with three panes of the test's own beside the frame's, made before its
    // layouts load, as the program makes its panes.
    CMainFrame* MakeFrame()
    {
        // Resetting first keeps two frames from existing together: the assignment below would
        // otherwise build the new frame before destroying the old one.
        m_frame.reset();
        m_frame = std::make_unique<CMainFrame>();
        CMainFrame* f = m_frame.get();
        QDockWidget* left = Dock(f, "TestPaneA");
        QDockWidget* right = Dock(f, "TestPaneB");
        QDockWidget* tab = Dock(f, "TestPaneC");
        f->addDockWidget(Qt::LeftDockWidgetArea, left);
        f->addDockWidget(Qt::RightDockWidgetArea, right);
        f->tabifyDockWidget(right, tab);
        // QMainWindow::restoreState places just the docks that exist when it is called, so the
        // panes have to be added before the layouts load.
        EXPECT_TRUE(f->LoadFrame());
        // saveState records sizes as well as positions. Giving the frames the same size makes
        // their states comparable byte for byte.
        f->resize(1200, 800);
        f->show();
        QApplication::processEvents();
        return f;
    }
    static QDockWidget* Dock(CMainFrame* f, const char* name)
    {
        // The frame is the parent and owns the dock, so pointers to it die with the frame.
        auto* dock = new QDockWidget(QString::fromLatin1(name), f);
        // saveState and restoreState identify a dock by its object name; without one the pane
        // could not be found again.
        dock->setObjectName(QString::fromLatin1(name));
        dock->setWidget(new QLabel(QString::fromLatin1(name), dock));
        return dock;
    }
    // Look the dock up again after each MakeFrame, since a pointer from the previous frame is
    // dangling by then.
    QDockWidget* FindDock(const char* name) { return m_frame->findChild<QDockWidget*>(QString::fromLatin1(name)); }
    QStringList ShownBars()
    {
        // isHidden asks whether the bar itself was hidden, so the answer does not depend on the
        // frame being on screen. Names come in the order of Toolbars().
        QStringList shown;
        for (QToolBar* bar : m_frame->Toolbars())
            if (!bar->isHidden()) shown << bar->objectName();
        return shown;
    }
    QStringList ShownDocks()
    {
        // The prefix leaves out the frame's own docks. Sorting makes the result independent of the
        // child order, which docking operations may change.
        QStringList shown;
        for (QDockWidget* d : m_frame->findChildren<QDockWidget*>())
            if (!d->isHidden() && d->objectName().startsWith("TestPane")) shown << d->objectName();
        shown.sort();
        return shown;
    }
    QString ConfigPath() const { return m_dir.file("config01.xml"); }

    std::unique_ptr<CMainFrame> m_frame;
};

// The layout written at close, as Python's ElementTree reads it: one line per layout with its
// sections, then the bars shown in each.
const char* kReadLayouts = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.tag)
for node in root:
    print(node.tag, ' '.join(child.tag for child in node))
    shown = [bar.get('Id') for bar in node.find('CommandBars') if bar.get('Visible') == '1']
    print(node.tag, 'shown', ' '.join(shown))
    print(node.tag, 'controls', len(node.find('CommandBars').findall('Bar/Control')))
    print(node.tag, 'F4', [s.get('Id') for s in node.find('Shortcuts') if s.get('Keys') == 'F4'])
)";

// Closing from full screen has to store two layouts: the normal one as it was before F4 and the
// full-screen one.
TEST_F(LayoutTest, CloseInFullScreenWritesTheNormalAndFullScreenLayoutsElementTreeReads)
{
    CMainFrame* f = MakeFrame();
    ASSERT_TRUE(f->SendCommand(vlshell::kCmdFullScreen));
    ASSERT_TRUE(f->m_bFullScreen);
    ASSERT_TRUE(f->close());
    EXPECT_FALSE(f->m_bFullScreen);   // closing went back to normal mode first

    const vltest::ToolResult r = RunPython(kReadLayouts, {ConfigPath()});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The expected count comes from the live bars, which still exist because close() hides the
    // frame and m_frame keeps owning it. One Control element is expected per action.
    int controls = 0;
    for (QToolBar* bar : f->Toolbars()) controls += static_cast<int>(bar->actions().size());
    // The ids are listed in file order. These ten are the same default set that the other tests
    // count with ShownBars().
    const QString normalBars = "128 147 570 579 744 238 230 326 294 663";
    // The whole output is compared, so the order of the layouts and of their sections is checked
    // too. The full-screen layout stores no controls but does carry the F4 shortcut.
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), QStringList({"Settings",
                                                               "NormalLayout CommandBars Shortcuts Options DockingPane",
                                                               "NormalLayout shown " + normalBars,
                                                               QString("NormalLayout controls %1").arg(controls),
                                                               "NormalLayout F4 ['33460']",
                                                               "FullScreenLayout CommandBars Shortcuts Options DockingPane",
                                                               "FullScreenLayout shown 668",
                                                               "FullScreenLayout controls 0",
                                                               "FullScreenLayout F4 ['33460']"})
                                                      .join('\n'));
    // Written through a temporary file that is gone once renamed.
    EXPECT_EQ(QDir(m_dir.path()).entryList({"config01*"}, QDir::Files), QStringList{"config01.xml"});
}

TEST_F(LayoutTest, ARestartRestoresAMovedAndAClosedPane)
{
    CMainFrame* f = MakeFrame();
    // Adding a dock that already sits in another area moves it; there is no second copy.
    f->addDockWidget(Qt::RightDockWidgetArea, FindDock("TestPaneA"));
    // TestPaneC is tabbed with this pane and has to stay shown when its neighbour closes.
    FindDock("TestPaneB")->hide();
    QApplication::processEvents();
    ASSERT_TRUE(f->close());

    // MakeFrame docks A on the left and shows B, so finding A on the right and B hidden can come
    // from the stored file alone.
    f = MakeFrame();
    EXPECT_EQ(f->dockWidgetArea(FindDock("TestPaneA")), Qt::RightDockWidgetArea);
    EXPECT_EQ(ShownDocks(), (QStringList{"TestPaneA", "TestPaneC"}));
    EXPECT_EQ(ShownBars().size(), 10);
}

// Three switches in a row: into full screen, back to normal, and in again, to show that the two
// modes keep separate layouts.
TEST_F(LayoutTest, FirstF4LeavesMenuAndFullScreenBarSecondRestoresTheStateByteForByte)
{
    CMainFrame* f = MakeFrame();
    // saveState covers toolbars and docks but not the status bar, window flags or geometry, so
    // those are checked separately below.
    const QByteArray before = f->saveState();
    const QRect geometry = f->geometry();
    ASSERT_EQ(ShownDocks().size(), 3);
    vluitest::SaveScreenshot(f, "mainframe_normal_layout");

    ASSERT_TRUE(f->SendCommand(vlshell::kCmdFullScreen));
    QApplication::processEvents();
    EXPECT_EQ(ShownBars(), QStringList{"Full Screen"});
    EXPECT_TRUE(ShownDocks().isEmpty());
    EXPECT_FALSE(f->menuBar()->isHidden());
    EXPECT_TRUE(f->statusBar()->isHidden());
    EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
    // The window reaches one pixel past the screen on each side: a 1920 x 1080 screen at 0,0 gives
    // a window at -1,-1 of 1922 x 1082.
    EXPECT_EQ(f->geometry(), f->screen()->geometry().adjusted(-1, -1, 1, 1));
    EXPECT_EQ(theApp.m_nCurrentTool, 2);   // the level-window tool
    vluitest::SaveScreenshot(f, "mainframe_full_screen");
    // The command's check mark has to follow the mode, as a menu item or button would show it.
    EXPECT_TRUE(f->Commands().QueryState(vlshell::kCmdFullScreen).m_bChecked);

    // A change made in full screen survives the next switch into it.
    FindDock("TestPaneC")->show();
    // The second switch leaves full screen; the pane shown above must not alter the normal layout.
    ASSERT_TRUE(f->SendCommand(vlshell::kCmdFullScreen));
    QApplication::processEvents();
    // Equal bytes mean that bars, docks, tabs and sizes are back as they were, not merely visible
    // again.
    EXPECT_EQ(f->saveState(), before);
    EXPECT_EQ(f->geometry(), geometry);
    EXPECT_FALSE(f->statusBar()->isHidden());
    EXPECT_FALSE(f->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(f->Commands().QueryState(vlshell::kCmdFullScreen).m_bChecked);

    ASSERT_TRUE(f->SendCommand(vlshell::kCmdFullScreen));
    QApplication::processEvents();
    EXPECT_EQ(ShownBars(), QStringList{"Full Screen"});
    // The first switch showed no panes, so TestPaneC here proves that the changed full-screen
    // layout was kept while the frame was in normal mode.
    EXPECT_EQ(ShownDocks(), QStringList{"TestPaneC"});
}

TEST_F(LayoutTest, AStoredFullScreenLayoutIsUsedByTheFirstF4AfterARestart)
{
    CMainFrame* f = MakeFrame();
    ASSERT_TRUE(f->SendCommand(vlshell::kCmdFullScreen));
    // Both changes are made in full screen, so they belong to that layout and not to the normal
    // one.
    FindDock("TestPaneA")->show();
    f->GetToolbar(128)->show();
    ASSERT_TRUE(f->close());

    f = MakeFrame();
    // The restart begins in the normal layout with its three panes, untouched by what was shown in
    // full screen.
    EXPECT_EQ(ShownDocks().size(), 3);
    ASSERT_TRUE(f->SendCommand(vlshell::kCmdFullScreen));
    QApplication::processEvents();
    // Main is listed first because ShownBars follows the order of Toolbars(), not the order of
    // showing.
    EXPECT_EQ(ShownBars(), (QStringList{"Main", "Full Screen"}));
    EXPECT_EQ(ShownDocks(), QStringList{"TestPaneA"});
}

// What a damaged or foreign config01.xml holds; each leaves the default arrangement.
struct BadConfigCase {
    const char* name;
    std::function<QByteArray(const QByteArray& good)> make;
};

// Replaces each occurrence, so "Settings>" changes both the opening and the closing root tag. The
// check on the searched text keeps a case from passing on an undamaged file when the written
// format changes.
QByteArray Replace(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    EXPECT_TRUE(text.contains(from)) << from.constData();
    return text.replace(from, to);
}

// A dock state that restoreState refuses, in an otherwise well-formed layout hiding the Main bar.
QByteArray RefusedState(const QByteArray& good, const QByteArray& state, const char* version)
{
    MCLayoutDocument doc;
    EXPECT_TRUE(doc.Parse(good));
    // A copy is edited and put alone into a new document, so the result has no full-screen layout.
    MCLayoutNode node = *doc.Find("NormalLayout");
    node.m_dockState = state;
    node.m_nDockVersion = QByteArray(version).toInt();
    // Just bar 668 stays visible. If the bars were applied although the dock state is refused, the
    // later count of ten shown bars would fail.
    for (MCBarLayout& bar : node.m_bars) bar.m_bVisible = bar.m_nId == kFullScreenBar;
    MCLayoutDocument out;
    out.Append(node);
    return out.Serialize();
}

// Runs the same restart for each damaged file; the case's function turns the good bytes into the
// bad ones.
class BadConfig : public LayoutTest, public ::testing::WithParamInterface<BadConfigCase> {};

TEST_P(BadConfig, KeepsTheDefaultArrangement)
{
    // The reference is taken before a configuration file has been written, so it is the built-in
    // arrangement.
    const QByteArray defaultState = MakeFrame()->saveState();
    // A good file that moves a pane and hides a bar, the source of every damaged one.
    CMainFrame* f = m_frame.get();
    // The good file must differ from the default, or a damaged file that was wrongly accepted
    // would go unnoticed.
    f->addDockWidget(Qt::RightDockWidgetArea, FindDock("TestPaneA"));
    f->GetToolbar(128)->hide();
    ASSERT_TRUE(f->close());
    const QByteArray good = ReadFileBytes(ConfigPath());
    ASSERT_FALSE(good.isEmpty());

    f = MakeFrame();   // intact, the file does move the pane and hide the bar
    ASSERT_EQ(f->dockWidgetArea(FindDock("TestPaneA")), Qt::RightDockWidgetArea);
    // Nine is the default ten less the Main bar hidden above.
    ASSERT_EQ(ShownBars().size(), 9);
    // The frame is destroyed before the file is swapped, so nothing it does on its way out can
    // touch the damaged one.
    m_frame.reset();

    const QByteArray bad = GetParam().make(good);
    QFile::remove(ConfigPath());
    // A null array means no file at all, while QByteArray("") is empty but not null and writes a
    // file of zero length.
    if (!bad.isNull()) {
        ASSERT_TRUE(WriteFileBytes(ConfigPath(), bad));
    }
    f = MakeFrame();
    // Nothing from the file may be applied in part: the state has to match the default byte for
    // byte.
    EXPECT_EQ(f->saveState(), defaultState);
    EXPECT_EQ(ShownBars().size(), 10);
    EXPECT_EQ(f->dockWidgetArea(FindDock("TestPaneA")), Qt::LeftDockWidgetArea);
    // With no stored full-screen layout the first F4 builds the default one.
    ASSERT_TRUE(f->SendCommand(vlshell::kCmdFullScreen));
    EXPECT_EQ(ShownBars(), QStringList{"Full Screen"});
    EXPECT_TRUE(ShownDocks().isEmpty());
}

// Several cases isolate a single cause. Cutting just before the closing root tag leaves the
// layouts inside complete. The oversized case adds 5 MiB of spaces after the root, which is still
// well-formed XML, so size alone must lead to its refusal.
INSTANTIATE_TEST_SUITE_P(
    Layout, BadConfig,
    ::testing::Values(
        BadConfigCase{"missing", [](const QByteArray&) { return QByteArray(); }},
        BadConfigCase{"empty", [](const QByteArray&) { return QByteArray(""); }},
        BadConfigCase{"truncated", [](const QByteArray& good) { return good.left(good.size() / 2); }},
        BadConfigCase{"truncated just before the root ends",
                      [](const QByteArray& good) { return good.left(good.lastIndexOf("</Settings>")); }},
        BadConfigCase{"foreign root",
                      [](const QByteArray& good) { return Replace(good, "Settings>", "Preferences>"); }},
        BadConfigCase{"oversized", [](const QByteArray& good) { return good + QByteArray(5 * 1024 * 1024, ' '); }},
        BadConfigCase{"not XML", [](const QByteArray&) { return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); }},
        BadConfigCase{"damaged base64",
                      [](const QByteArray& good) { return Replace(good, "<DockingPane Version=\"1\">", "<DockingPane Version=\"1\">*#"); }},
        BadConfigCase{"bad number",
                      [](const QByteArray& good) { return Replace(good, "<Bar Id=\"128\"", "<Bar Id=\"x128\""); }},
        BadConfigCase{"dock state refused",
                      [](const QByteArray& good) { return RefusedState(good, QByteArray(64, '\x7f'), "1"); }},
        BadConfigCase{"dock state of another version",
                      [](const QByteArray& good) {
                          MCLayoutDocument doc;
                          doc.Parse(good);
                          // The dock bytes are the good ones and the version number alone differs;
                          // restoreState refuses a state whose version does not match.
                          return RefusedState(good, doc.Find("NormalLayout")->m_dockState, "2");
                      }}),
    vltest::CaseName());

// ---------------------------------------------------------------------------------------------
// The placement record, decoded by Python's struct in the Win32 layout.
struct PlacementCase {
    const char* name;
    // The state to bring the window into before storing; WindowNoState leaves it as shown.
    Qt::WindowStates state;
    const char* expected;   // length flags show min max rect, after storing
};

class Placement : public LayoutTest, public ::testing::WithParamInterface<PlacementCase> {};

// Stores a window's placement, decodes the record independently, then shows a second window from
// the stored value.
TEST_P(Placement, StoredRecordIsTheWin32LayoutWithMaximisedKeptAndOthersNormal)
{
    QWidget window;
    // The record holds edges, not sizes: x 130 plus width 300 gives right 430, and y 140 plus
    // height 200 gives bottom 340.
    window.setGeometry(130, 140, 300, 200);
    window.show();
    QApplication::processEvents();
    if (GetParam().state & Qt::WindowMinimized) window.showMinimized();
    if (GetParam().state & Qt::WindowMaximized) window.showMaximized();
    // The state change has to be processed before the placement is read from the window.
    QApplication::processEvents();
    MCWindowPlacement buffer;
    VLStoreWindowPlacement(&window, "ExtraWindow1", buffer);
    QByteArray stored;
    ASSERT_TRUE(theApp.GetProfile().GetProfileBinary("Settings", "ExtraWindow1", stored));
    // Eleven fields of four bytes: three unsigned, then two points and a rectangle of signed
    // values.
    ASSERT_EQ(stored.size(), 44);
    const vltest::ToolResult r =
        RunPython("import sys, struct\nprint(*struct.unpack('<3I8i', bytes.fromhex(sys.argv[1])))", {stored.toHex()});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), GetParam().expected);

    // Read back and shown: at the stored rectangle, minimised windows in their normal state.
    QWidget again;
    // A fresh record, so that what it shows must come from the profile and not from the buffer
    // filled above.
    MCWindowPlacement loaded;
    VLShowFrame(&again, true, "ExtraWindow1", loaded);
    QApplication::processEvents();
    EXPECT_EQ(again.isMaximized(), buffer.m_nShowCmd == 3);
    EXPECT_FALSE(again.isMinimized());
    // A maximised window's geometry() is the enlarged one, so normalGeometry() is compared where
    // it is valid and geometry() otherwise.
    EXPECT_EQ(again.normalGeometry().isValid() ? again.normalGeometry() : again.geometry(), QRect(130, 140, 300, 200));
}

// The minimised case stores show command 1, the same as the normal one, so such a window does not
// come back minimised.
INSTANTIATE_TEST_SUITE_P(Layout, Placement,
                         ::testing::Values(PlacementCase{"normal", Qt::WindowNoState, "44 0 1 -1 -1 -1 -1 130 140 430 340"},
                                           PlacementCase{"minimised", Qt::WindowMinimized, "44 0 1 -1 -1 -1 -1 130 140 430 340"},
                                           PlacementCase{"maximised", Qt::WindowMaximized, "44 0 3 -1 -1 -1 -1 130 140 430 340"}),
                         vltest::CaseName());

struct BadPlacementCase {
    const char* name;
    QByteArray bytes;
};

// Builds a record and then overwrites its length and rectangle directly, which permits values a
// real window would not produce. A positive extra appends that many zero bytes, a negative one
// cuts bytes off the end.
QByteArray PlacementBytes(std::uint32_t length, std::int32_t left, std::int32_t top, std::int32_t right,
                          std::int32_t bottom, int extra = 0)
{
    MCWindowPlacement p;
    // Show command 3 is maximised, so a bad record that was used after all would be caught by the
    // isMaximized check.
    p.m_nShowCmd = 3;
    p.m_rcNormalPosition = QRect(10, 10, 10, 10);
    QByteArray b = p.ToBytes();
    const std::uint32_t fields[] = {length, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                                    static_cast<std::uint32_t>(right), static_cast<std::uint32_t>(bottom)};
    // The rectangle starts at 28, after three 4-byte fields and two 8-byte points.
    const int at[] = {0, 28, 32, 36, 40};
    // Bytes are written lowest first on whatever machine runs the test: 300 is 0x12C and becomes
    // 2C 01 00 00.
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k) b[at[i] + k] = static_cast<char>((fields[i] >> (8 * k)) & 0xFF);
    if (extra > 0) b.append(QByteArray(extra, '\0'));
    if (extra < 0) b.chop(-extra);
    return b;
}

class BadPlacement : public LayoutTest, public ::testing::WithParamInterface<BadPlacementCase> {};

// A refused record must leave both the window's geometry and its normal state alone.
TEST_P(BadPlacement, IsNotUsedAndTheWindowShowsWhereItIs)
{
    ASSERT_TRUE(theApp.GetProfile().WriteProfileBinary("Settings", "Localizer", GetParam().bytes));
    MCWindowPlacement buffer;
    EXPECT_FALSE(VLLoadWindowPlacement("Localizer", buffer));
    // The refused record's show command, 3 in those PlacementBytes made, must not reach the
    // buffer.
    EXPECT_EQ(buffer.m_nShowCmd, 5u);
    QWidget window;
    window.setGeometry(50, 60, 200, 100);
    VLShowFrame(&window, true, "Localizer", buffer);
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.geometry(), QRect(50, 60, 200, 100));
}

// The sizes miss 44 by one on either side, and the length-field case has the right size but a
// wrong first field. The empty rectangle has left and right both at 100; the upside-down one has
// top 300 below bottom 100.
INSTANTIATE_TEST_SUITE_P(
    Layout, BadPlacement,
    ::testing::Values(BadPlacementCase{"43 bytes", PlacementBytes(44, 0, 0, 100, 100, -1)},
                      BadPlacementCase{"45 bytes", PlacementBytes(44, 0, 0, 100, 100, 1)},
                      BadPlacementCase{"length field 40", PlacementBytes(40, 0, 0, 100, 100)},
                      BadPlacementCase{"empty rectangle", PlacementBytes(44, 100, 100, 100, 300)},
                      BadPlacementCase{"upside down", PlacementBytes(44, 0, 300, 100, 100)},
                      BadPlacementCase{"beyond any desktop", PlacementBytes(44, 0, 0, 0x7fffffff, 100)},
                      BadPlacementCase{"empty", QByteArray()}),
    vltest::CaseName());

// ---------------------------------------------------------------------------------------------
// A job list whose jobs end a while after their connections close, or never.
class FakeJobs : public IVLNetJobs {
public:
    bool IsEmpty() const override { return m_nRunning == 0; }
    // Returns at once while the jobs still count as running. The timer fires from the event loop,
    // so close() has to process events while it waits. The object must outlive the 50 ms.
    void CloseAll() override
    {
        ++m_nCloseAll;
        if (m_bEndAfterClose)
            QTimer::singleShot(50, [this] {
                // Called before the count drops to zero, so the callback sees the frame still
                // waiting.
                if (onEnding) onEnding();
                m_nRunning = 0;
            });
    }
    int m_nRunning = 2;
    int m_nCloseAll = 0;
    bool m_bEndAfterClose = true;
    std::function<void()> onEnding;
};

// Answers the jobs question; other modal windows (the wait box) are passed over.
std::function<void(QWidget*)> Answer(QMessageBox::StandardButton button, int* asked)
{
    // The counter is held by pointer and must outlive the driver that runs this function.
    return [button, asked](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Not counted, so the asked totals cover message boxes alone.
        if (!box) return;
        ++*asked;
        EXPECT_TRUE(box->text().startsWith("There are jobs in network transfer queue!\n"));
        box->button(button)->click();
    };
}
// Answers to questions that must not come, enough to pass over the wait box too.
std::deque<std::function<void(QWidget*)>> YesThenNever(int* asked, int* askedAgain)
{
    // An unexpected second question would be answered with No and counted in askedAgain, so the
    // test fails with a number instead of hanging on an open box.
    return {Answer(QMessageBox::Yes, asked), Answer(QMessageBox::No, askedAgain), Answer(QMessageBox::No, askedAgain),
            Answer(QMessageBox::No, askedAgain)};
}

TEST_F(LayoutTest, CloseWithJobsAnsweredNoKeepsTheProgramAndTheJobsRunning)
{
    CMainFrame* f = MakeFrame();
    FakeJobs jobs;
    f->SetNetJobs(&jobs);
    int asked = 0;
    {
        ModalDriver driver({Answer(QMessageBox::No, &asked)});
        EXPECT_FALSE(f->close());
    }
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(jobs.m_nCloseAll, 0);
    EXPECT_FALSE(jobs.IsEmpty());
    // A refused close stores no layout either.
    EXPECT_FALSE(QFile::exists(ConfigPath()));
}

TEST_F(LayoutTest, CloseWithJobsAnsweredYesWaitsWithTheWindowDisabledAndTakesNoSecondClose)
{
    CMainFrame* f = MakeFrame();
    FakeJobs jobs;
    bool enabledDuringWait = true;
    bool visibleAfterSecondClose = false;
    // Runs from the timer inside the outer close(), which is how the test looks at the frame in
    // the middle of its wait.
    jobs.onEnding = [&] {
        enabledDuringWait = f->isEnabled();
        // A nested close while the first one waits; it must neither ask again nor hide the window.
        f->close();
        visibleAfterSecondClose = f->isVisible();
    };
    f->SetNetJobs(&jobs);
    int asked = 0, askedAgain = 0;
    {
        ModalDriver driver(YesThenNever(&asked, &askedAgain));
        EXPECT_TRUE(f->close());
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedAgain, 0);
    EXPECT_EQ(jobs.m_nCloseAll, 1);
    EXPECT_TRUE(jobs.IsEmpty());
    EXPECT_FALSE(enabledDuringWait);
    EXPECT_TRUE(visibleAfterSecondClose);
    // The disabling lasts for the wait alone and is undone before close() returns.
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(QFile::exists(ConfigPath()));
}

TEST_F(LayoutTest, JobsThatDoNotEndAreLeftBehindAfterTheBoundAndASecondCloseDoesNothing)
{
    CMainFrame* f = MakeFrame();
    // Shortens the bound so the test gives up after 200 ms.
    f->m_nJobWaitMs = 200;
    FakeJobs jobs;
    jobs.m_bEndAfterClose = false;
    f->SetNetJobs(&jobs);
    int asked = 0, askedAgain = 0;
    {
        ModalDriver driver(YesThenNever(&asked, &askedAgain));
        // The close succeeds although the jobs still run: once the bound has passed they no longer
        // hold the program open.
        EXPECT_TRUE(f->close());
        EXPECT_FALSE(f->isVisible());
        // With the file removed, a second write would show as a new file.
        QFile::remove(ConfigPath());
        EXPECT_TRUE(f->close());
        QApplication::processEvents();
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedAgain, 0);
    EXPECT_EQ(jobs.m_nCloseAll, 1);
    EXPECT_FALSE(jobs.IsEmpty());
    EXPECT_FALSE(QFile::exists(ConfigPath()));   // nothing stored a second time
}
}  // namespace
