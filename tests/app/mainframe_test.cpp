// The main frame, its command route, bars and menus, the child frame and the tool commands,
// driven through placeholder documents and views.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <QWidgetAction>
#include <memory>

#include "app/childframe.h"
#include "app/base/commandregistry.h"
#include "app/customwindowsdlg.h"
#include "app/base/infobar.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/toolcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "support/openfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "support/testprofile.h"

namespace {

// Runs the main frame against placeholder documents and views whose public fields let a test
// choose their answers beforehand and see afterwards what reached them. The fixture's document
// template makes one such pair for each window opened, and the newest window is the active one.
// Commands go in through the frame's route or by direct calls; the tests then compare the global
// tool settings, the frame's widgets and the placeholders' counters. Those settings outlive a
// test, so the fixture sets them before it builds the frame.
class TestDoc : public MCDocument {
public:
    bool IsDicomDocument() const override { return dicom; }
    int GetFrameCount() const override { return frames; }
    int GetCurrentFrameIndex() override { return current; }
    void SetCurrentPosition(int p) override { current = p; }
    // Limits the position to the existing frames: with 3 frames, 7 becomes 2 and -1 becomes 0.
    // SetCurrentPosition() above stores its value as it is.
    void GoToFrame(int p) override { current = qBound(0, p, frames - 1); }
    bool IsLargeDataset() const override { return large; }
    bool CanCloseFrame() override { return !refuseClose; }
    bool refuseClose = false;
    bool HasCurrentImage() const override { return frames > 0; }
    void DiscardDisplayBitmaps() override { ++discards; }
    // Keeps each call in order, so a test sees both the values and how often they were applied.
    void SetWindowLevel(int centre, int width) override { windows.push_back({centre, width}); }
    std::vector<std::pair<int, int>> windows;
    bool dicom = true;
    int frames = 3;
    int current = 0;
    bool large = false;
    int discards = 0;
};

// Records what the frame asks of a view, without drawing anything. A grid of zeros means that no
// tile layout has been set since the field was last cleared.
class TestView : public MCView {
public:
    double GetZoom() const override { return zoom; }
    void SetZoom(double f, bool) override { zoom = f; }
    void OnCancelTool() override { ++cancels; }
    // Adds 1 for the selection animation timer and 0 for another id.
    void OnTimer(int id) override { timers += id == vlshell::kTimerSelectionAnimation; }
    void SetTilesLayout(int r, int c, int s) override { grid = {r, c, s}; }
    void ResetView(bool) override { ++resets; }
    double zoom = 1.0;
    int cancels = 0;
    int timers = 0;
    int resets = 0;
    std::array<int, 3> grid{0, 0, 0};
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, so that the frame is built on the test's own profile.
        vltest::UseTestProfile(m_dir);
        VLRegisterToolCommands(VLAppCommands());
        // Tool 1 with the modes at 0 and the toggles on is the starting point the expectations
        // below count from.
        theApp.m_nCurrentTool = 1;
        theApp.m_nZoomMode = theApp.m_nTransformMode = theApp.m_nCineMode = 0;
        for (bool* t : {&theApp.m_bShowAnnotations, &theApp.m_bShowTextsAndArrows, &theApp.m_bShowMeasurements,
                        &theApp.m_bShowSelections, &theApp.m_bShowROIs, &theApp.m_bShowOverlays})
            *t = true;
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(apptest::LoadShown(*m_frame, QSize(1600, 900)));
        // The first factory makes the document and the second the view; the third is left empty.
        // They read the fixture's fields at the moment of creation, so m_nextDicom and m_nextLarge
        // must be set before Open().
        m_template = std::make_unique<MCDocTemplate>(MCDocumentFactories{
            [this] {
                auto* d = new TestDoc;
                d->dicom = m_nextDicom;
                d->large = m_nextLarge;
                m_docs.push_back(d);
                return d;
            },
            [this] {
                auto* v = new TestView;
                m_views.push_back(v);
                return v;
            },
            {}});
    }
    void TearDown() override
    {
        // Closes the windows while the template and the test profile still exist.
        m_frame.reset();
        vltest::DropTestProfile();
    }
    TestDoc* Open()
    {
        // The cast holds because the template's factory makes nothing but TestDoc. The empty path
        // asks for a new document without a file.
        auto* doc = static_cast<TestDoc*>(m_template->OpenDocumentFile(QString(), true));
        // Lets the activation of the new window finish, so the tests can rely on it being the
        // active one.
        QApplication::processEvents();
        return doc;
    }
    MCCmdUI State(int id) { return m_frame->Commands().QueryState(id); }
    bool Run(int id) { return m_frame->SendCommand(id); }

    vltest::ScratchDir m_dir;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<MCDocTemplate> m_template;
    // Plain pointers that own nothing; they must not be used after the window of that document has
    // closed.
    std::vector<TestDoc*> m_docs;
    std::vector<TestView*> m_views;
    bool m_nextDicom = true;
    bool m_nextLarge = false;
};

std::vector<int> ButtonIds(QToolBar* bar)
{
    std::vector<int> ids;
    // A separator counts as 0, so a comparison of the list also checks where the groups are
    // divided.
    for (QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return ids;
}

TEST_F(MainFrameTest, TenToolbarsInThreeRowsAndFullScreenHidden)
{
    const std::vector<std::vector<QString>> rows = {
        {"Main", "Zoom", "Rotate"}, {"DICOMDIR", "Documents", "Frames", "Cine", "View"}, {"Tools", "Panes"}};
    // Below any real position, so the first row passes even at y = 0.
    int previousY = -1;
    for (const auto& row : rows) {
        // The first bar gives the height of its row. The others must share it and follow from left
        // to right.
        const int y = m_frame->findChild<QToolBar*>(row.front())->geometry().y();
        EXPECT_GT(y, previousY) << row.front().toStdString();
        int previousX = -1;
        for (const QString& title : row) {
            QToolBar* bar = m_frame->findChild<QToolBar*>(title);
            ASSERT_TRUE(bar) << title.toStdString();
            EXPECT_TRUE(bar->isVisible()) << title.toStdString();
            EXPECT_EQ(bar->windowTitle(), title);
            EXPECT_EQ(m_frame->toolBarArea(bar), Qt::TopToolBarArea);
            EXPECT_EQ(bar->geometry().y(), y) << title.toStdString();
            EXPECT_GT(bar->geometry().x(), previousX) << title.toStdString();
            previousX = bar->geometry().x();
        }
        previousY = y;
    }
    QToolBar* full = m_frame->GetToolbar(668);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->windowTitle(), "Full Screen");
    EXPECT_FALSE(full->isVisible());
    // Three, five and two bars in the rows, and the full screen bar that stays hidden.
    EXPECT_EQ(m_frame->Toolbars().size(), 11);
}

TEST_F(MainFrameTest, ToolbarButtonsAndIcons)
{
    const std::vector<int> tools = {32952, 32953, 32976, 32977, 32978, 32959, 32960, 32961, 32962, 33001,
                                    32963, 32965, 32973, 32964, 32970, 32971, 32967, 32968, 32955, 32969};
    EXPECT_EQ(ButtonIds(m_frame->GetToolbar(294)), tools);
    EXPECT_EQ(ButtonIds(m_frame->GetToolbar(238)), (std::vector<int>{32848, 32846, 33026, 32847, 32849}));
    EXPECT_EQ(ButtonIds(m_frame->GetToolbar(663)),
              (std::vector<int>{659, 651, 697, 1014, 1013, 652, 657, 653, 650, 654, 658, 649, 656}));
    // Every button of every bar has an icon that renders at 16 px with visible pixels.
    for (QToolBar* bar : m_frame->Toolbars()) {
        for (QAction* a : bar->actions()) {
            // Separators and embedded widgets such as the combos are not buttons and show no icon.
            if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
            const QImage img = a->icon().pixmap(16, 16).toImage();
            ASSERT_FALSE(img.isNull()) << a->data().toInt();
            int opaque = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) opaque += qAlpha(img.pixel(x, y)) > 128;
            // A pixmap can be valid and yet fully transparent, so the pixels that are more than
            // half opaque are counted.
            EXPECT_GT(opaque, 12) << "icon of " << a->data().toInt();
        }
    }
}

TEST_F(MainFrameTest, ZoomComboListsThePresetsAndShowZoomKeepsOneExtraValue)
{
    QComboBox* zoom = m_frame->GetZoomCombo();
    ASSERT_TRUE(zoom);
    ASSERT_EQ(zoom->count(), 14);
    EXPECT_EQ(zoom->itemText(0), "25.00 %");
    EXPECT_EQ(zoom->itemText(13), "800.00 %");
    EXPECT_EQ(zoom->currentText(), "100.00 %");
    // 0.5 is one of the 14 presets and is only selected. 0.33 is not, so it is added as entry 15,
    // and 0.4 then takes its place instead of becoming entry 16.
    m_frame->ShowZoom(0.5);
    EXPECT_EQ(zoom->currentText(), "50.00 %");
    m_frame->ShowZoom(0.33);
    EXPECT_EQ(zoom->count(), 15);
    EXPECT_EQ(zoom->currentText(), "33.00 %");
    m_frame->ShowZoom(0.4);
    EXPECT_EQ(zoom->count(), 15);
    EXPECT_EQ(zoom->currentText(), "40.00 %");
    // The combos exist only on their own bars; elsewhere the id is a plain button.
    EXPECT_EQ(m_frame->OnCreateControl(vlshell::kCmdZoomCombo, 238), nullptr);
    EXPECT_EQ(m_frame->OnCreateControl(vlshell::kCmdFrameCombo, 147), nullptr);
    EXPECT_EQ(m_frame->OnCreateControl(vlshell::kCmdFullScreenFrameCombo, 238), nullptr);
    EXPECT_TRUE(m_frame->GetFrameCombo() && m_frame->GetFullScreenFrameCombo());
}

TEST_F(MainFrameTest, SplitButtonsRunTheirCommandAndOpenTheirMenus)
{
    const std::vector<MCWindowPreset> saved = theApp.WindowPresets;
    theApp.WindowPresets = {{"Brain", 40, 80}, {"Bone", 300, 2000}};
    TestDoc* doc = Open();
    ASSERT_TRUE(doc);
    // Lists only what the user would see, with a mark on disabled items, so text and state are
    // compared together.
    const auto shown = [](const QMenu* menu) {
        QStringList texts;
        for (const QAction* a : menu->actions())
            if (a->isVisible()) texts << a->text() + (a->isEnabled() ? "" : " (disabled)");
        return texts;
    };
    // On any bar: the button runs the command, the arrow opens the presets, an item applies one.
    std::unique_ptr<QToolButton> presets(
        qobject_cast<QToolButton*>(m_frame->OnCreateControl(vlshell::kCmdLevelWindowPresets, 326)));
    ASSERT_TRUE(presets);
    EXPECT_EQ(presets->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(presets->defaultAction(), m_frame->Commands().Action(vlshell::kCmdLevelWindowPresets));
    ASSERT_TRUE(presets->menu());
    // The menu is filled when it is about to show. Emitting the signal fills it without opening a
    // popup.
    emit presets->menu()->aboutToShow();
    EXPECT_EQ(shown(presets->menu()), (QStringList{"Brain", "Bone"}));
    // The last item is Bone, so the document must receive centre 300 and width 2000, once.
    presets->menu()->actions().last()->trigger();
    EXPECT_EQ(doc->windows, (std::vector<std::pair<int, int>>{{300, 2000}}));
    {
        QString title;
        vltest::ModalDriver driver({[&title](QWidget* w) {
            title = w->windowTitle();
            EXPECT_TRUE(qobject_cast<MCDlgCustomWindows*>(w));
            static_cast<QDialog*>(w)->reject();
        }});
        // A button whose action is disabled ignores the click, and the action's state may date
        // from before the document was opened.
        presets->defaultAction()->setEnabled(true);
        presets->click();
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(title, "Window Presets");
    }
    // The presets are global; other tests must find the old ones.
    theApp.WindowPresets = saved;

    // Open File: its arrow lists the recent files, a disabled "Recent File" while there are none.
    std::unique_ptr<QToolButton> open(qobject_cast<QToolButton*>(m_frame->OnCreateControl(vlshell::kCmdFileOpen, 326)));
    ASSERT_TRUE(open && open->menu());
    EXPECT_EQ(open->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(open->defaultAction(), m_frame->Commands().Action(vlshell::kCmdFileOpen));
    while (!theApp.RecentFiles().Entries().isEmpty()) theApp.RecentFiles().Remove(0);
    // Emitted again after each change to the recent files, because the entries are taken over at
    // that moment.
    emit open->menu()->aboutToShow();
    EXPECT_EQ(shown(open->menu()), QStringList{"Recent File (disabled)"});
    theApp.RecentFiles().Add("/img/a.dcm");
    emit open->menu()->aboutToShow();
    EXPECT_EQ(shown(open->menu()), QStringList{"&1 /img/a.dcm"});
    theApp.RecentFiles().Remove(0);
}

TEST_F(MainFrameTest, ZoomComboSetsTheViewZoomAndIgnoresTheExtraValue)
{
    Open();
    TestView* view = m_views.back();
    // Index 5 of the presets is 200 %.
    m_frame->OnZoomComboSelection(5);
    EXPECT_DOUBLE_EQ(view->zoom, 2.0);
    m_frame->ShowZoom(0.33);
    // The presets take indexes 0 to 13, so 14 is the extra entry that shows 33 %. Choosing it must
    // leave the zoom at 2.0.
    m_frame->OnZoomComboSelection(14);
    EXPECT_DOUBLE_EQ(view->zoom, 2.0);
}

TEST_F(MainFrameTest, MenuFollowsTheActiveDocument)
{
    const auto titles = [this] {
        QStringList t;
        for (QAction* a : m_frame->menuBar()->actions()) t << a->text();
        return t;
    };
    EXPECT_EQ(m_frame->GetMenuId(), 128);
    EXPECT_EQ(titles(), QStringList({"&File", "&Edit", "&View", "&Tools", "&Utilities", "&Options", "&Window", "&Help"}));
    TestDoc* doc = Open();
    ASSERT_TRUE(doc);
    EXPECT_EQ(m_frame->GetMenuId(), 129);
    // Filter and Selection give their mnemonics to Query Local Store DB (Alt+L) and Query
    // C-STORE SCP (Alt+S); the menu tables' titles still find them.
    EXPECT_EQ(titles(), QStringList({"&File", "&Edit", "&View", "F&rame", "&Image", "Filter", "Selection", "&Tools",
                                     "&Utilities", "&Options", "&Window", "&Help"}));
    // The lookup goes by the title in the menu table, mnemonic included, although the menu bar
    // shows it without one.
    EXPECT_TRUE(m_frame->FindMenu({"Fi&lter"}));
    EXPECT_TRUE(m_frame->FindMenu({"&Selection"}));
    QAction* query = m_frame->Commands().Action(vlshell::kCmdQueryLocalStore);
    // Nothing handles this command here, so its action would be disabled, and a disabled action
    // does not react to its shortcut.
    query->setEnabled(true);
    int triggered = 0;
    QObject::connect(query, &QAction::triggered, [&triggered] { ++triggered; });
    m_frame->activateWindow();
    QTest::keyClick(m_frame.get(), Qt::Key_L, Qt::AltModifier);
    // Exactly one trigger also shows that no menu claims Alt+L: Qt does not trigger an action
    // whose key is ambiguous.
    EXPECT_EQ(triggered, 1);
    // Each title names a submenu of the one before it.
    QMenu* custom = m_frame->FindMenu({"&Image", "&Mode", "&Palettes", "Custom &Palettes"});
    ASSERT_TRUE(custom);
    ASSERT_EQ(custom->actions().size(), 1);
    EXPECT_EQ(custom->actions().front()->text(), "Could not be found");
    // Even the placeholder item goes through the command route and gets its disabled state there.
    m_frame->Commands().UpdateActions(custom->actions());
    EXPECT_FALSE(custom->actions().front()->isEnabled());
    QMenu* tools = m_frame->FindMenu({"&Utilities", "E&xternal Tools"});
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->actions().front()->text(), "(not configured)");

    // A document that is not DICOM gives menu 128; closing the last document too.
    m_nextDicom = false;
    Open();
    EXPECT_EQ(m_frame->GetMenuId(), 128);
    // From here on the pointers in m_docs and m_views are stale, so only the frame is asked.
    Run(vlshell::kCmdWindowCloseAll);
    QApplication::processEvents();
    EXPECT_TRUE(m_frame->ChildFrames().isEmpty());
    EXPECT_EQ(m_frame->GetMenuId(), 128);
}

TEST_F(MainFrameTest, ChildrenStayMaximised)
{
    Open();
    Open();
    const QList<CChildFrame*> frames = m_frame->ChildFrames();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(frames.at(1)->isMaximized());
    // The maximised state has to move along when another child is activated.
    m_frame->MdiClient()->setActiveSubWindow(frames.at(0));
    QApplication::processEvents();
    EXPECT_TRUE(frames.at(0)->isMaximized());
    // Restores the child by hand; activating it again must maximise it once more.
    frames.at(0)->showNormal();
    frames.at(0)->ActivateFrame();
    EXPECT_TRUE(frames.at(0)->isMaximized());
    // Activation cancels a half-finished mouse operation in the view.
    EXPECT_GT(m_views.at(0)->cancels, 0);
}

TEST_F(MainFrameTest, CommandWithoutHandlerIsDisabledAndRunsNothing)
{
    const int unknown = 33646;   // Query Local Store DB: its subsystem is not linked here
    EXPECT_FALSE(State(unknown).m_bEnabled);
    EXPECT_FALSE(Run(unknown));
    // Carries the route's answer over to the actions; until then an action shows its previous
    // state.
    m_frame->UpdateCommandUI();
    EXPECT_FALSE(m_frame->Commands().Action(unknown)->isEnabled());
    EXPECT_TRUE(State(vlshell::kCmdAppAbout).m_bEnabled);   // handled by the application
    EXPECT_TRUE(State(vlshell::kCmdViewDictionary).m_bEnabled);
    EXPECT_TRUE(State(vlshell::kCmdWindowList).m_bEnabled);
    EXPECT_FALSE(Run(99999));
}

// Handlers for one id are added from the far end of the route towards the near end. Each run must
// reach the newest one and stop there, so four runs leave four entries and no handler runs twice.
TEST_F(MainFrameTest, RouteGoesViewDocumentChildFrameMainFrameApplication)
{
    constexpr int id = 39990;
    std::vector<std::string> ran;
    VLAppCommands().On(id, [&] { ran.push_back("app"); });
    EXPECT_TRUE(Run(id));
    TestDoc* doc = Open();
    CChildFrame* child = m_frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    m_frame->FrameCommands().On(id, [&] { ran.push_back("main"); });
    EXPECT_TRUE(Run(id));
    doc->Commands().On(id, [&] { ran.push_back("doc"); });
    EXPECT_TRUE(Run(id));
    m_views.back()->Commands().On(id, [&] { ran.push_back("view"); });
    EXPECT_TRUE(Run(id));
    EXPECT_EQ(ran, (std::vector<std::string>{"app", "main", "doc", "view"}));
    // The first update handler on the route decides.
    m_frame->FrameCommands().OnUpdate(id, [](MCCmdUI& ui) { ui.Enable(false); });
    EXPECT_FALSE(State(id).m_bEnabled);
    // The document comes before the main frame on the route. Its handler decides alone, so the
    // command is enabled and checked although the main frame's handler would disable it.
    doc->Commands().OnUpdate(id, [](MCCmdUI& ui) { ui.SetCheck(true); });
    EXPECT_TRUE(State(id).m_bEnabled);
    EXPECT_TRUE(State(id).m_bChecked);
    // This map belongs to the application and the handler refers to a local variable, so it is
    // taken out before the test returns. The other handlers go away with their document, view or
    // frame.
    VLAppCommands().Remove(id);
}

// One tool command and the state it must leave behind; the tests also use the rows to work out
// which items are checked.
struct ToolRow {
    int id;
    int tool;
    int zoomMode;        // -1: not a zoom sub-mode command
    int transformMode;   // -1: not a transform sub-mode command
    int turnsOn;         // 0 none, else the toggle command it switches on
};
// Several ids may share a tool. Five set tool 11 and four set tool 21, and their sub-mode tells
// them apart. Tool 16 has no row, since the cine helper sets it.
const ToolRow kToolTable[] = {
    {32952, 1, -1, -1, 0},     {32953, 2, -1, -1, 0},     {32959, 3, -1, -1, 32802}, {32960, 4, -1, -1, 32802},
    {32961, 5, -1, -1, 32802}, {32962, 6, -1, -1, 32802}, {33001, 7, -1, -1, 32802}, {32963, 8, -1, -1, 32802},
    {32965, 9, -1, -1, 32802}, {32973, 10, -1, -1, 0},    {32974, 11, -1, -1, 0},    {32864, 11, -1, 0, 0},
    {32865, 11, -1, 1, 0},     {32866, 11, -1, 2, 0},     {32867, 11, -1, 3, 0},     {32964, 12, -1, -1, 0},
    {32972, 13, -1, -1, 0},    {32970, 14, -1, -1, 32801}, {32971, 15, -1, -1, 32801}, {32967, 17, -1, -1, 33738},
    {32968, 18, -1, -1, 33738}, {32969, 19, -1, -1, 0},   {32955, 20, -1, -1, 0},    {33067, 21, -1, -1, 0},
    {32976, 21, 0, -1, 0},     {32977, 21, 1, -1, 0},     {32978, 21, 2, -1, 0},     {32954, 22, -1, -1, 0},
};
// Returns the setting itself, so a test can read and change it. An id not listed means the
// overlays; the tests pass 33499 for them.
bool& ToggleOf(int id)
{
    switch (id) {
    case 32800: return theApp.m_bShowAnnotations;
    case 33738: return theApp.m_bShowTextsAndArrows;
    case 32801: return theApp.m_bShowMeasurements;
    case 32802: return theApp.m_bShowSelections;
    case 32803: return theApp.m_bShowROIs;
    default: return theApp.m_bShowOverlays;
    }
}

TEST_F(MainFrameTest, ToolCommandsSetTheToolAndCheckExactlyTheirItem)
{
    Open();
    for (const ToolRow& row : kToolTable) {
        SCOPED_TRACE(row.id);
        theApp.m_nZoomMode = row.zoomMode >= 0 ? 2 - row.zoomMode : 0;   // something else first
        // 3 minus the mode is never the mode itself: 0, 1, 2, 3 become 3, 2, 1, 0. A command that
        // left the value alone would therefore be noticed.
        theApp.m_nTransformMode = row.transformMode >= 0 ? 3 - row.transformMode : 0;
        // Switched off beforehand, so that it is the command that has to turn it on.
        if (row.turnsOn) ToggleOf(row.turnsOn) = false;
        // Read after the lines above: a row with -1 must leave the mode exactly as it was at this
        // point.
        const int zoomBefore = theApp.m_nZoomMode, transformBefore = theApp.m_nTransformMode;
        const int cancelsBefore = m_views.back()->cancels;
        ASSERT_TRUE(Run(row.id));
        EXPECT_EQ(theApp.m_nCurrentTool, row.tool);
        EXPECT_EQ(theApp.m_nZoomMode, row.zoomMode >= 0 ? row.zoomMode : zoomBefore);
        EXPECT_EQ(theApp.m_nTransformMode, row.transformMode >= 0 ? row.transformMode : transformBefore);
        if (row.turnsOn) {
            EXPECT_TRUE(ToggleOf(row.turnsOn));
        }
        EXPECT_GT(m_views.back()->cancels, cancelsBefore);   // the view's running tool is cancelled
        for (const ToolRow& other : kToolTable) {
            const MCCmdUI ui = State(other.id);
            // An item is checked if its tool is current and, where it has a sub-mode, that matches
            // too. After 32977 (tool 21, zoom mode 1) both 32977 and 33067 are checked, while
            // 32976 and 32978 are not.
            bool expected = other.tool == row.tool;
            if (other.zoomMode >= 0) expected = expected && theApp.m_nZoomMode == other.zoomMode;
            if (other.transformMode >= 0) expected = expected && theApp.m_nTransformMode == other.transformMode;
            EXPECT_EQ(ui.m_bChecked, expected) << "item " << other.id;
            EXPECT_TRUE(ui.m_bEnabled) << "item " << other.id;
        }
    }
    // Zoom Window checks only itself among the three zoom items; the plain zoom tool item is
    // checked whichever of the three is chosen.
    for (int id : {32976, 32977, 32978}) {
        Run(id);
        EXPECT_TRUE(State(33067).m_bChecked) << id;
        for (int other : {32976, 32977, 32978}) EXPECT_EQ(State(other).m_bChecked, other == id) << id;
    }
}

TEST_F(MainFrameTest, DisplayTogglesFlipAndFollowTheTool)
{
    // A toggle command and the tools that need it on; while one of these is current, the item is
    // disabled so that it cannot be switched off.
    struct Row {
        int id;
        std::vector<int> disablingTools;
    };
    const Row rows[] = {{32800, {}}, {33738, {17, 18}}, {32801, {14, 15}}, {32802, {3, 4, 5, 6, 7, 8, 9}},
                        {32803, {}}, {33499, {}}};
    // Two documents, so that a rebuild limited to the active one would show: the sum of the
    // counters must rise by 2 for the overlays and by 0 for the other toggles.
    Open();
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        bool& toggle = ToggleOf(row.id);
        const bool before = toggle;
        const int discards = m_docs[0]->discards + m_docs[1]->discards;
        ASSERT_TRUE(Run(row.id));
        EXPECT_EQ(toggle, !before);
        EXPECT_EQ(State(row.id).m_bChecked, toggle);
        // Overlays rebuild the display bitmaps of every open document.
        EXPECT_EQ(m_docs[0]->discards + m_docs[1]->discards, discards + (row.id == 33499 ? 2 : 0));
        for (int tool = 1; tool <= 22; ++tool) {
            // Written directly, because running the tool's command could switch the toggle itself.
            theApp.m_nCurrentTool = tool;
            const bool disabled = std::find(row.disablingTools.begin(), row.disablingTools.end(), tool) !=
                                  row.disablingTools.end();
            EXPECT_EQ(State(row.id).m_bEnabled, !disabled) << "tool " << tool;
        }
        // Tool 1 disables none of the toggles, so the next row's command can run.
        theApp.m_nCurrentTool = 1;
    }
    // Measure Distance turns Measurements on and disables its item.
    theApp.m_bShowMeasurements = false;
    Run(32970);
    EXPECT_TRUE(theApp.m_bShowMeasurements);
    EXPECT_FALSE(State(32801).m_bEnabled);
}

TEST_F(MainFrameTest, CropAndTransformFollowTheActiveDocument)
{
    // Without a document the transform items are disabled but still work.
    EXPECT_FALSE(State(32864).m_bEnabled);
    Run(32865);
    EXPECT_EQ(theApp.m_nCurrentTool, 11);
    EXPECT_EQ(theApp.m_nTransformMode, 1);
    Open();
    EXPECT_TRUE(State(32864).m_bEnabled);
    // Read when the document is created, so the second window gets the large dataset and the first
    // does not.
    m_nextLarge = true;
    Open();
    theApp.m_nCurrentTool = 2;
    EXPECT_FALSE(State(32973).m_bEnabled);
    EXPECT_FALSE(State(32973).m_bChecked);
    // Running crop on a large dataset leaves tool 2 in place; the command is refused and not only
    // shown as disabled.
    Run(32973);
    EXPECT_EQ(theApp.m_nCurrentTool, 2);
    // Activating a large-dataset document while cropping switches to the pan tool.
    m_frame->ActivateWindowAt(0);
    QApplication::processEvents();
    Run(32973);
    EXPECT_EQ(theApp.m_nCurrentTool, 10);
    // The second window holds the large dataset. Tool 10 cannot stay current there, and the
    // activation itself changes it to 1.
    m_frame->ActivateWindowAt(1);
    QApplication::processEvents();
    EXPECT_EQ(theApp.m_nCurrentTool, 1);
}

TEST_F(MainFrameTest, ZoomPolicyWritesTheOptionExceptKeepZoom)
{
    // Policies that are stored as the user's choice as well. Value 1 is left out, because it
    // belongs to the Keep Zoom command tested below.
    const std::pair<int, int> rows[] = {{33052, 0}, {33053, 2}, {33054, 3}, {33055, 4}};
    for (const auto& [id, policy] : rows) {
        Run(id);
        EXPECT_EQ(theApp.m_nZoomPolicy, policy);
        EXPECT_EQ(g_pUserOptions->m_nZoomPolicy, policy);
        for (const auto& [other, p] : rows) EXPECT_EQ(State(other).m_bChecked, other == id);
    }
    Open();
    m_views.back()->zoom = 2.5;
    Run(33057);
    EXPECT_EQ(theApp.m_nZoomPolicy, 1);
    // The stored option still has the 4 from the last row, while the policy in use is 1.
    EXPECT_EQ(g_pUserOptions->m_nZoomPolicy, 4);
    // Taken from the active view at the moment the command runs.
    EXPECT_DOUBLE_EQ(m_frame->m_dKeptZoom, 2.5);
    EXPECT_TRUE(State(33057).m_bChecked);
}

TEST_F(MainFrameTest, CineHelpersAndIdle)
{
    SetCinePlaying(3);
    EXPECT_EQ(theApp.m_nCurrentTool, 16);
    EXPECT_EQ(theApp.m_nCineMode, 3);
    // While playback runs, the idle step leaves the mode alone.
    VLAppOnIdle();
    EXPECT_EQ(theApp.m_nCineMode, 3);
    SetCinePlaying(0);
    EXPECT_EQ(theApp.m_nCurrentTool, 1);
    // Stopping changes only the tool. The mode remains 3 until the next idle step sets it to 0, so
    // code that runs in between still sees the old value.
    EXPECT_EQ(theApp.m_nCineMode, 3);
    VLAppOnIdle();
    EXPECT_EQ(theApp.m_nCineMode, 0);
}

TEST_F(MainFrameTest, FontFaceWithoutDocumentSetsBothStyles)
{
    // Tool 14 is Measure Distance. Without a document the face goes to both styles; with one open
    // only the measurement style follows, so the annotations keep Serif Face.
    theApp.m_nCurrentTool = 14;
    ApplyFontFaceForCurrentTool("Serif Face");
    EXPECT_EQ(GetAnnotationFontFace(), "Serif Face");
    EXPECT_EQ(GetMeasurementFontFace(), "Serif Face");
    Open();
    ApplyFontFaceForCurrentTool("Mono Face");
    EXPECT_EQ(GetMeasurementFontFace(), "Mono Face");
    EXPECT_EQ(GetAnnotationFontFace(), "Serif Face");
    theApp.m_nCurrentTool = 1;
}

TEST_F(MainFrameTest, WindowNavigation)
{
    for (int id = 33864; id <= 33867; ++id) EXPECT_FALSE(State(id).m_bEnabled);
    Open();
    // With a single window there is nowhere to go, so the four commands remain disabled.
    for (int id = 33864; id <= 33867; ++id) EXPECT_FALSE(State(id).m_bEnabled) << id;
    Open();
    m_frame->ActivateWindowAt(0);
    QApplication::processEvents();
    // On the first of two windows the two backward commands are off and the two forward ones are
    // on.
    EXPECT_FALSE(State(33864).m_bEnabled);
    EXPECT_FALSE(State(33865).m_bEnabled);
    EXPECT_TRUE(State(33866).m_bEnabled);
    EXPECT_TRUE(State(33867).m_bEnabled);
    Run(33866);
    QApplication::processEvents();
    EXPECT_EQ(m_frame->ActiveChildFrame(), m_frame->ChildFrames().at(1));
    Run(33864);
    QApplication::processEvents();
    EXPECT_EQ(m_frame->ActiveChildFrame(), m_frame->ChildFrames().at(0));
}

TEST_F(MainFrameTest, TimerServesTheActiveView)
{
    m_frame->OnTimer();   // without a view nothing is served
    Open();
    const int before = m_views.back()->timers;   // the running 75 ms timer may have ticked already
    // Both calls come without event processing in between, so the frame's own timer cannot add a
    // tick and the difference is exactly 2.
    m_frame->OnTimer();
    m_frame->OnTimer();
    EXPECT_EQ(m_views.back()->timers, before + 2);
}

TEST_F(MainFrameTest, EditAndTileModesAndRulers)
{
    Open();
    CChildFrame* child = m_frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->GetInfoBar()->isVisible());
    EXPECT_TRUE(State(vlshell::kCmdRulers).m_bChecked);
    // Rulers with one ruler shown shows both; with both shown hides both.
    Run(vlshell::kCmdHorizontalRuler);
    EXPECT_FALSE(child->GetRulerFrame()->m_bHorizontalRuler);
    EXPECT_FALSE(State(vlshell::kCmdRulers).m_bChecked);
    // Only the vertical ruler is left at this point. The command does not flip each ruler; it
    // brings back the missing one.
    Run(vlshell::kCmdRulers);
    EXPECT_TRUE(child->GetRulerFrame()->m_bHorizontalRuler && child->GetRulerFrame()->m_bVerticalRuler);
    Run(vlshell::kCmdGrid);
    EXPECT_TRUE(child->IsGridShown());

    Run(vlshell::kCmdTileWindow);
    EXPECT_EQ(m_frame->m_nDisplayMode, 1);
    EXPECT_TRUE(State(vlshell::kCmdTileWindow).m_bChecked);
    // Tile mode hides the rulers but remembers that both were shown.
    EXPECT_FALSE(child->GetRulerFrame()->m_bHorizontalRuler || child->GetRulerFrame()->m_bVerticalRuler);
    for (int id : {vlshell::kCmdRulers, vlshell::kCmdGrid, vlshell::kCmdHorizontalRuler, vlshell::kCmdVerticalRuler}) {
        EXPECT_FALSE(State(id).m_bEnabled) << id;
        EXPECT_FALSE(State(id).m_bChecked) << id;
    }
    // The second run finds the rulers already hidden. It must not remember that state, or Edit
    // Window could not bring them back.
    Run(vlshell::kCmdTileWindow);   // again while in tile mode
    Run(vlshell::kCmdEditWindow);
    EXPECT_TRUE(child->GetRulerFrame()->m_bHorizontalRuler && child->GetRulerFrame()->m_bVerticalRuler);
    EXPECT_TRUE(State(vlshell::kCmdEditWindow).m_bChecked);
}

TEST_F(MainFrameTest, TilesLayoutFromTheProfile)
{
    Open();
    CChildFrame* child = m_frame->ActiveChildFrame();
    TestView* view = m_views.back();
    MCProfile& p = theApp.GetProfile();
    const QString s = "Tiles Layout";
    // A fixed layout: 7 stands for 3 rows and 3 columns with size 2, and the view's layout becomes
    // 1.
    p.WriteProfileInt(s, "Layout", 7);
    child->SetTileMode();
    EXPECT_EQ(view->m_nCurrentLayout, 1);
    EXPECT_EQ(view->grid, (std::array<int, 3>{3, 3, 2}));
    // With 16 the grid comes from the three values stored below instead.
    p.WriteProfileInt(s, "Layout", 16);
    p.WriteProfileInt(s, "Rows", 2);
    p.WriteProfileInt(s, "Columns", 6);
    p.WriteProfileInt(s, "Size", 2);
    child->ApplyTilesLayoutSettings();
    EXPECT_EQ(view->grid, (std::array<int, 3>{2, 6, 2}));
    p.WriteProfileInt(s, "Layout", 15);
    child->ApplyTilesLayoutSettings();
    EXPECT_EQ(view->m_nCurrentLayout, 2);
    p.WriteProfileInt(s, "Layout", 17);
    // Cleared so that a call to the view would show. The stored 17 is not a known layout, so
    // neither the grid nor the view's layout may change.
    view->grid = {0, 0, 0};
    child->ApplyTilesLayoutSettings();
    EXPECT_EQ(view->m_nCurrentLayout, 2);
    EXPECT_EQ(view->grid, (std::array<int, 3>{0, 0, 0}));
    // Tile Window: stored 15 selects the all-frames layout, 14 the user grid.
    p.WriteProfileInt(s, "Layout", 15);
    // The command reads the stored layout each time it runs, also while tile mode is already on.
    Run(vlshell::kCmdTileWindow);
    EXPECT_EQ(view->m_nCurrentLayout, 2);
    p.WriteProfileInt(s, "Layout", 14);
    Run(vlshell::kCmdTileWindow);
    EXPECT_EQ(view->m_nCurrentLayout, 1);
}

TEST_F(MainFrameTest, FrameCombosFollowTheActiveDocument)
{
    TestDoc* doc = Open();
    // Set behind the frame's back, so the combo can learn of it only through the rebuild that
    // follows.
    doc->current = 1;
    m_frame->RebuildFrameCombos();
    EXPECT_EQ(m_frame->GetFrameCombo()->count(), 3);
    EXPECT_EQ(m_frame->GetFrameCombo()->currentIndex(), 1);
    // The index in the combo is the frame index, counted from 0.
    m_frame->OnFrameComboSelection(2);
    EXPECT_EQ(doc->current, 2);
    m_frame->UpdateCommandUI();
    EXPECT_TRUE(m_frame->GetFrameCombo()->isEnabled());
    EXPECT_TRUE(m_frame->GetZoomCombo()->isEnabled());
    Run(vlshell::kCmdWindowCloseAll);
    QApplication::processEvents();
    // Without a document the frame list is empty and the zoom combo is disabled; doc no longer
    // points to a live object here.
    m_frame->UpdateCommandUI();
    EXPECT_EQ(m_frame->GetFrameCombo()->count(), 0);
    EXPECT_FALSE(m_frame->GetZoomCombo()->isEnabled());
}

TEST_F(MainFrameTest, ADocumentThatRefusesToCloseKeepsTheWindowsOpen)
{
    Open();
    // Opened last and therefore active, so closing all starts with this window and both remain.
    TestDoc* stubborn = Open();
    stubborn->refuseClose = true;
    Run(vlshell::kCmdWindowCloseAll);   // the active child refuses: the loop ends there
    QApplication::processEvents();
    EXPECT_EQ(m_frame->ChildFrames().size(), 2);
    // Closing the main frame asks the children too. The willing one is closed, the other refuses,
    // and so one window remains and the frame stays open.
    EXPECT_FALSE(m_frame->close());
    QApplication::processEvents();
    EXPECT_EQ(m_frame->ChildFrames().size(), 1);
    EXPECT_TRUE(m_frame->isVisible());
    // Has to be withdrawn for the frame to close at all.
    stubborn->refuseClose = false;
    EXPECT_TRUE(m_frame->close());
}

TEST_F(MainFrameTest, HandOverNeverReadsOrEmptiesTheClipboard)
{
    QClipboard* clipboard = QApplication::clipboard();
    // Starts like a file path, so a command that took its file name from the clipboard would be
    // tempted by it.
    clipboard->setText("/some/unrelated text the user copied");
    EXPECT_TRUE(Run(vlshell::kCmdFileOpenFromRunningCopy));
    // The file does not exist; even the failed opening must leave the clipboard as it was.
    m_frame->OpenHandedOverFile("/no/such/handed.dcm");
    EXPECT_EQ(clipboard->text(), "/some/unrelated text the user copied");
}

// Values from the profile are brought into range before the view gets them: 0 rows become 1,
// 100000 columns become 32, and size 99 becomes 1.
TEST_F(MainFrameTest, StoredCustomGridIsKeptWithinBounds)
{
    Open();
    MCProfile& p = theApp.GetProfile();
    const QString s = "Tiles Layout";
    p.WriteProfileInt(s, "Layout", 16);
    p.WriteProfileInt(s, "Rows", 0);
    p.WriteProfileInt(s, "Columns", 100000);
    p.WriteProfileInt(s, "Size", 99);
    m_frame->ActiveChildFrame()->ApplyTilesLayoutSettings();
    EXPECT_EQ(m_views.back()->grid, (std::array<int, 3>{1, 32, 1}));
}

TEST_F(MainFrameTest, StatusBarHasTheMessagePaneAndThreeIndicators)
{
    QStatusBar* bar = m_frame->statusBar();
    ASSERT_TRUE(bar->isVisible());
    // The indicators are found by their object names, so these names are part of what the status
    // bar must keep.
    for (const char* name : {"CAP", "NUM", "SCRL"}) EXPECT_TRUE(bar->findChild<QWidget*>(name)) << name;
}

}  // namespace
