// Customize (35001): the record of placed controls, keys and options and its place in
// config01.xml (read back with Python's ElementTree); the sheet's drag road onto the menus and
// toolbars, its keyboard page, a restart that reads the layout back, and reset; and the commands
// that stand on no menu of their own reached from their menu places.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <memory>

#include "app/customizebars.h"
#include "app/customizerecord.h"
#include "app/customizesheet.h"
#include "app/launchercommands.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "batch/batchjobcommands.h"
#include "batch/dlgbatchanonwithtemplate.h"
#include "imgcmd/imgcmd.h"
#include "support/openfixture.h"
#include "support/shellfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "tagedit/multieditcommands.h"
#include "ui/uitest.h"

using namespace vlshell;

namespace {

// Builds a record entry for a plain command. The kind is left at its default, which the layout
// file shows as 0. before is the id of the command to stand in front of, and 0 names no neighbour.
MCCustomControl Command(const QString& container, int id, int before = 0)
{
    MCCustomControl c;
    c.m_strContainer = container;
    c.m_nCommand = id;
    c.m_nBefore = before;
    return c;
}

// Builds an entry for a built-in menu. The path is the chain of menu titles joined with "|", with
// the ampersands kept, as in "&File|&Batch"; the command and neighbour stay at 0.
MCCustomControl Menu(const QString& container, const QString& path)
{
    MCCustomControl c;
    c.m_strContainer = container;
    c.m_nKind = MCCustomControl::BuiltInMenu;
    c.m_strMenu = path;
    return c;
}

// The File menu as a container. The layout file spells this name "Menu:&File".
const QString kFile = MCCustomization::MenuContainer({"&File"});

// Place answers whether the record took the control. Six entries are refused here and five are
// accepted, and the count near the end shows that a refusal leaves nothing behind.
TEST(CustomizationRecord, PlacesEachControlOnceWhereItMayStand)
{
    MCCustomization r;
    EXPECT_TRUE(r.Place(Command(kFile, kCmdEditManyDicomFiles)));
    EXPECT_FALSE(r.Place(Command(kFile, kCmdEditManyDicomFiles)));                               // twice
    EXPECT_TRUE(r.Place(Command(MCCustomization::ToolbarContainer(128), kCmdEditManyDicomFiles)));  // elsewhere
    EXPECT_FALSE(r.Place(Command(MCCustomization::MenuBarContainer(), kCmdEditManyDicomFiles)));    // bare on the bar
    EXPECT_FALSE(r.Place(Command(kFile, 99999)));                                                  // no such command
    EXPECT_FALSE(r.Place(Command(MCCustomization::NewMenuContainer(1), kCmdBatchSaveFrames)));     // not made yet
    // The returned number is part of the container's name: with 1 given out, NewMenu:1 exists, and
    // the command refused on the line above is accepted on the line below.
    EXPECT_EQ(r.PlaceNewMenu(MCCustomization::MenuBarContainer()), 1);
    EXPECT_TRUE(r.Place(Command(MCCustomization::NewMenuContainer(1), kCmdBatchSaveFrames)));
    EXPECT_FALSE(r.Place(Menu(MCCustomization::MenuContainer({"&File", "&Batch"}), "&File|&Batch")));   // into itself
    EXPECT_FALSE(r.Place(Menu(MCCustomization::MenuContainer({"&File", "&Batch"}), "&File")));          // its parent
    EXPECT_TRUE(r.Place(Menu(MCCustomization::ToolbarContainer(128), "&File|&Batch")));
    // The five are the command on File, the same command on toolbar 128, the new menu, the command
    // inside it, and the Batch menu on the toolbar.
    EXPECT_EQ(r.Controls().size(), 5u);
    // The entry was placed without a title; the record took the last part of "&File|&Batch".
    EXPECT_EQ(r.Controls().back().m_strTitle, "&Batch");
    r.ResetControls();
    EXPECT_TRUE(r.Controls().empty());
}

// A key belongs to one command at a time, so giving it to another takes it from its holder. Both
// commands then count as changed.
TEST(CustomizationRecord, AssignedKeysLeaveTheCommandThatHadThem)
{
    MCCustomization r;
    // The rest of the test depends on Open holding Ctrl+O by default, so it stops here if that is
    // not so.
    ASSERT_EQ(r.Shortcuts(kCmdFileOpen), QStringList{"Ctrl+O"});
    // The lookup takes the key in lower case as well.
    EXPECT_EQ(r.CommandOfShortcut("ctrl+o"), kCmdFileOpen);
    // The result names both commands whose keys changed, the one that gained Ctrl+O and the one
    // that lost it, so a caller can bring both up to date.
    EXPECT_EQ(r.AssignShortcut(kCmdEditManyDicomFiles, "Ctrl+O"), (std::vector<int>{kCmdEditManyDicomFiles, kCmdFileOpen}));
    EXPECT_TRUE(r.Shortcuts(kCmdFileOpen).isEmpty());
    EXPECT_EQ(r.Shortcuts(kCmdEditManyDicomFiles), QStringList{"Ctrl+O"});
    EXPECT_EQ(r.CommandOfShortcut("Ctrl+O"), kCmdEditManyDicomFiles);
    EXPECT_EQ(r.ChangedShortcuts(), (std::vector<int>{kCmdEditManyDicomFiles, kCmdFileOpen}));
    r.ResetShortcuts();
    EXPECT_EQ(r.CommandOfShortcut("Ctrl+O"), kCmdFileOpen);
    EXPECT_TRUE(r.ChangedShortcuts().empty());
}

// What config01.xml holds of a customization, as ElementTree reads it.
const char* kReadCustomization = R"(
import sys, xml.etree.ElementTree as ET
node = ET.parse(sys.argv[1]).getroot().find('NormalLayout')
for c in node.find('CommandBars').findall('Customized'):
    print('control', c.get('Container'), c.get('Kind'), c.get('Command'), c.get('Menu'), c.get('NewMenu'), c.get('Title'), c.get('Before'))
for s in node.find('Shortcuts'):
    print('keys', s.get('Id'), repr(s.get('Keys')))
o = node.find('Options')
print('options', o.get('IconSize'), o.get('ScreenTips'), o.get('ShortcutsInTips'))
)";

// Fills a record with one control of each kind, two key changes and two options, sends it through
// a layout node and document into a file, and checks the file twice: as Python reads it and as a
// second record loads it.
TEST(CustomizationRecord, TravelsThroughTheLayoutFileAndComesBackTheSame)
{
    MCCustomization r;
    ASSERT_TRUE(r.Place(Command(kFile, kCmdEditManyDicomFiles, kCmdAppExit)));
    ASSERT_EQ(r.PlaceNewMenu(MCCustomization::ToolbarContainer(128)), 1);
    // This container exists only because the line above made new menu 1, so the two steps can't
    // change places.
    ASSERT_TRUE(r.Place(Command(MCCustomization::NewMenuContainer(1), kCmdRotateCustom)));
    ASSERT_TRUE(r.Place(Menu(MCCustomization::MenuBarContainer(), "&Image|&Rotate")));
    r.AssignShortcut(kCmdEditManyDicomFiles, "Ctrl+Shift+F9");
    // Open is left with no key at all. That has to be stored as a fact of its own, or a load could
    // not tell it from an untouched default.
    r.RemoveShortcut(kCmdFileOpen, "Ctrl+O");
    r.m_bLargeIcons = true;
    r.m_bShortcutsInTips = true;

    MCLayoutNode node(QStringLiteral("NormalLayout"));
    // Marks the node as carrying the three parts the script looks up: CommandBars, Shortcuts and
    // Options.
    node.m_bHasCommandBars = node.m_bHasShortcuts = node.m_bHasOptions = true;
    node.m_shortcuts = {{kCmdEditManyDicomFiles, "Ctrl+Shift+F9"}};   // the frame writes the keys in use
    // The node's key list above names one command, yet the file is expected to hold 57601 with
    // empty keys too. That entry comes from the record, which knows that Open lost its key.
    r.Store(node, true);
    MCLayoutDocument doc;
    doc.Append(node);
    vltest::ScratchDir dir;
    ASSERT_TRUE(doc.Save(dir.file("config01.xml")));
    // A foreign reader checks the file, so a mistake that Save and Load share can't cancel itself
    // out.
    const vltest::ToolResult py = vltest::RunPython(kReadCustomization, {dir.file("config01.xml")});
    ASSERT_EQ(py.exitCode, 0) << py.err.constData();
    EXPECT_EQ(QString::fromUtf8(py.out).trimmed().split('\n'),
              (QStringList{"control Menu:&File 0 33728  0  57665", "control Toolbar:128 2 0  1 New Menu 0",
                           "control NewMenu:1 0 32858  0  0", "control MenuBar 1 0 &Image|&Rotate 0 &Rotate 0",
                           "keys 33728 'Ctrl+Shift+F9'", "keys 57601 ''", "options 24 1 1"}));

    MCLayoutDocument back;
    ASSERT_TRUE(back.Load(dir.file("config01.xml")));
    MCCustomization loaded;
    loaded.Load(*back.Find("NormalLayout"), true);
    // The lists are compared in order, so the sequence in which the controls were placed has to
    // survive too.
    EXPECT_EQ(loaded.Controls(), r.Controls());
    EXPECT_EQ(loaded.ChangedShortcuts(), r.ChangedShortcuts());
    EXPECT_TRUE(loaded.Shortcuts(kCmdFileOpen).isEmpty());
    EXPECT_EQ(loaded.Shortcuts(kCmdEditManyDicomFiles), QStringList{"Ctrl+Shift+F9"});
    EXPECT_TRUE(loaded.m_bLargeIcons);
    EXPECT_TRUE(loaded.m_bShortcutsInTips);
}

// ---------------------------------------------------------------------------------------------
QAction* ActionIn(const QList<QAction*>& actions, int id)
{
    // An action that opens a submenu is passed over whatever its data holds. An action without
    // data reads as 0, so an id of 0 could match a separator; callers pass real command ids.
    for (QAction* a : actions)
        if (!a->menu() && a->data().toInt() == id) return a;
    return nullptr;
}

// Runs the tests on a real main frame that can be closed and started again within one test.
// Restart destroys the frame, so sheets, menus, toolbars and actions taken from it before are
// gone, and a test has to ask the new frame for them again.
class CustomizeFrame : public apptest::ShellFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the command registration, then the frame, so the
        // frame is built with these commands already known.
        ShellFixture::SetUp();
        VLRegisterMultiEditCommands();
        MakeFrame();
    }
    void TearDown() override
    {
        // The frame is destroyed while the base fixture's set-up still stands; the order is the
        // reverse of SetUp.
        m_frame.reset();
        ShellFixture::TearDown();
    }
    void MakeFrame()
    {
        // The old frame has to go first. Assigning the new one directly would construct it while
        // the old one still lives, and two main frames would exist at once.
        m_frame.reset();
        m_frame = std::make_unique<CMainFrame>();
        // A failed ASSERT leaves only this function. After SetUp, GoogleTest then skips the test
        // body, but a test that came here through Restart carries on with the next line.
        ASSERT_TRUE(apptest::LoadShown(*m_frame, QSize(1200, 800)));
    }
    // Closes the frame as the user does (the layouts are written) and starts a new one.
    void Restart()
    {
        // If the frame refuses to close, the function ends here and the old frame stays in place.
        ASSERT_TRUE(m_frame->close());
        MakeFrame();
    }
    // Opens the sheet the way a user does, through View > Toolbars, and returns the one the frame
    // holds. The result is null when the menu or its item is missing, so callers assert on it.
    MCCustomizeSheet* OpenSheet()
    {
        QMenu* toolbars = m_frame->FindMenu({"&View", "Tool&bars"});
        // ASSERT can't be used in a function that returns a value, so the null cases are reported
        // with EXPECT and then handled by hand.
        EXPECT_NE(toolbars, nullptr);
        QAction* customize = toolbars ? ActionIn(toolbars->actions(), kCmdCustomize) : nullptr;
        EXPECT_NE(customize, nullptr);
        if (!customize) return nullptr;
        // A disabled action ignores trigger(), so its state is brought up to date first.
        m_frame->Commands().UpdateActions({customize});
        EXPECT_TRUE(customize->isEnabled());
        customize->trigger();
        QApplication::processEvents();
        return m_frame->CustomBars().Sheet();
    }
    // The point of the action with the command id inside menu (laid out as it shows).
    static QPoint PointOf(QMenu* menu, int id)
    {
        // The menu may never have been shown. Its size is set first, so that the item rectangles
        // exist when they are read.
        menu->adjustSize();
        QAction* a = ActionIn(menu->actions(), id);
        // A missing item gives (0, 0), which can't be told from a real point in the top left
        // corner.
        return a ? menu->actionGeometry(a).center() : QPoint();
    }
    static QPoint PointOf(QToolBar* bar, int id)
    {
        QAction* a = ActionIn(bar->actions(), id);
        // The button's geometry is relative to the toolbar, which is the coordinate system the
        // drops use. A missing action gives (0, 0) here too.
        QWidget* w = a ? bar->widgetForAction(a) : nullptr;
        return w ? w->geometry().center() : QPoint();
    }
    // Runs trigger and gives the title of the modal dialog it opened (closed again), or "".
    static QString DialogOpenedBy(const std::function<void()>& trigger)
    {
        QString title;
        // A modal dialog holds up trigger() until it is closed, so the driver has to be in place
        // beforehand. It reads the title and rejects the dialog from inside, so the command's work
        // is never confirmed.
        vltest::ModalDriver driver({[&title](QWidget* w) {
            title = w->windowTitle();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }});
        trigger();
        // A command that was queued rather than run at once gets its turn here, while the driver
        // still exists to close its dialog.
        QApplication::processEvents();
        return title;
    }
    QString Activate()
    {
        // Qt fires a window's shortcuts only while that window is active, so this call goes before
        // each key press sent to the frame.
        m_frame->activateWindow();
        (void)QTest::qWaitForWindowActive(m_frame.get());   // offscreen windows may never report active
        return QString();
    }

    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(CustomizeFrame, OpensFromTheToolbarsMenuAndTheBarsContextMenuWithTheCategoriesOfTheDocumentMenu)
{
    // Qt hands the popup menu over to the caller, so the test has to delete it.
    std::unique_ptr<QMenu> context(m_frame->createPopupMenu());
    EXPECT_NE(ActionIn(context->actions(), kCmdCustomize), nullptr);

    MCCustomizeSheet* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowTitle(), "Customize");
    QStringList categories;
    // The names are collected in list order and compared whole, so an extra, missing or moved
    // category fails as well.
    for (int i = 0; i < sheet->m_categories->count(); ++i) categories << sheet->m_categories->item(i)->text();
    EXPECT_EQ(categories, (QStringList{"File", "Edit", "View", "Frame", "Image", "Filter", "Selection", "Tools",
                                       "Utilities", "Options", "Window", "Help", "All Commands", "Built-in Menus",
                                       "New Menu"}));
    sheet->SelectCategory("All Commands");
    EXPECT_NE(sheet->CommandItem(kCmdUidGenerator), nullptr);   // on no menu, reachable here
    sheet->SelectCategory("Image");
    EXPECT_NE(sheet->CommandItem(kCmdRotateCustom), nullptr);

    // A second Customize brings the same sheet forward.
    EXPECT_EQ(OpenSheet(), sheet);
    vluitest::SaveScreenshot(sheet, "customize");
    sheet->close();
    QApplication::processEvents();
    // Closing the sheet also has to end the customizing state of the bars, not just hide the
    // window.
    EXPECT_FALSE(m_frame->CustomBars().IsCustomizing());
}

// Follows one command through its life: dropped on a menu and two toolbars, given a key, run by
// each road, found again after a restart, then reset and still gone after another restart.
TEST_F(CustomizeFrame, ACommandDraggedOntoAMenuAndToolbarsRunsFromThereKeepsItsKeyAfterARestartUntilReset)
{
    MCCustomizeSheet* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->SelectCategory("All Commands");
    QListWidgetItem* item = sheet->CommandItem(kCmdEditManyDicomFiles);
    ASSERT_NE(item, nullptr);
    // The list builds the same data a real drag would carry. This one object serves all four drops
    // below and stays owned by the test, since Qt's drop events don't take it over.
    std::unique_ptr<QMimeData> mime(sheet->m_commands->CreateMimeData(item));

    // Onto File, before Exit, and onto the Main toolbar before About: the drop events' road.
    QMenu* file = m_frame->FindMenu({"&File"});
    ASSERT_NE(file, nullptr);
    // The drop aims at the middle of Exit, and the command is expected to land directly before the
    // item it was dropped on.
    ASSERT_TRUE(m_frame->CustomBars().Drop(file, PointOf(file, kCmdAppExit), mime.get()));
    QApplication::processEvents();
    // The same command a second time in the same menu is refused, as the record allows it once per
    // container.
    EXPECT_FALSE(m_frame->CustomBars().Drop(m_frame->FindMenu({"&File"}), PointOf(file, kCmdAppExit), mime.get()));
    QToolBar* main = m_frame->GetToolbar(128);
    ASSERT_TRUE(m_frame->CustomBars().Drop(main, PointOf(main, kCmdAppAbout), mime.get()));

    // Onto the Rotate toolbar as the windowing system delivers a drop.
    QToolBar* rotate = m_frame->GetToolbar(570);
    const QPoint at = PointOf(rotate, kCmdFlipVertical);
    // Enter, move and drop are sent in the order Qt delivers them. In a real drag a refused enter
    // or move would mean that no drop arrives, but sendEvent delivers regardless, so each event's
    // acceptance is checked on its own.
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rotate, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rotate, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rotate, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QApplication::processEvents();

    // Takes the menu and toolbars afresh from the current frame, so the same check works before
    // and after a restart. placed says whether the command must stand in all three places or in
    // none.
    auto check = [this](bool placed) {
        QMenu* menu = m_frame->FindMenu({"&File"});
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> items = menu->actions();
        QAction* a = ActionIn(items, kCmdEditManyDicomFiles);
        EXPECT_EQ(a != nullptr, placed);
        if (a) {
            // With Exit at index 9 the command has to be at 8. If Exit were missing, indexOf would
            // give -1, which can't equal the left side, so that fails too.
            EXPECT_EQ(items.indexOf(a) + 1, items.indexOf(ActionIn(items, kCmdAppExit)));
        }
        const QList<QAction*> bar = m_frame->GetToolbar(128)->actions();
        QAction* b = ActionIn(bar, kCmdEditManyDicomFiles);
        EXPECT_EQ(b != nullptr, placed);
        if (b) {
            EXPECT_EQ(bar.indexOf(b) + 1, bar.indexOf(ActionIn(bar, kCmdAppAbout)));
        }
        // On this toolbar only presence is checked, not the position.
        EXPECT_EQ(ActionIn(m_frame->GetToolbar(570)->actions(), kCmdEditManyDicomFiles) != nullptr, placed);
    };
    check(true);

    // The keyboard page gives it Ctrl+Shift+F9.
    sheet->m_tabs->setCurrentIndex(1);
    sheet->SelectKeyCommand(kCmdEditManyDicomFiles);
    sheet->m_newKey->setKeySequence(QKeySequence("Ctrl+Shift+F9"));
    // The label names the present holder of the typed key. Nobody has this one, so pressing Assign
    // takes it from no other command.
    EXPECT_EQ(sheet->m_assignedTo->text(), "Currently assigned to: [unassigned]");
    QTest::mouseClick(sheet->m_btnAssign, Qt::LeftButton);
    // The command had no key before, so exactly one entry is expected now.
    ASSERT_EQ(sheet->m_currentKeys->count(), 1);
    sheet->close();
    QApplication::processEvents();

    // Runs the command from the menu, from the toolbar button and by its key; each has to open the
    // same dialog. The menu and toolbar are looked up again, so it can be called after a restart.
    auto run = [this] {
        QAction* fromMenu = ActionIn(m_frame->FindMenu({"&File"})->actions(), kCmdEditManyDicomFiles);
        ASSERT_NE(fromMenu, nullptr);
        EXPECT_EQ(DialogOpenedBy([fromMenu] { fromMenu->trigger(); }), "DICOM Multi-File Editor");
        QToolBar* bar = m_frame->GetToolbar(128);
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(ActionIn(bar->actions(), kCmdEditManyDicomFiles)));
        ASSERT_NE(button, nullptr);
        // A disabled button swallows the click, so the states are refreshed before it.
        m_frame->Commands().UpdateAllActions();
        EXPECT_EQ(DialogOpenedBy([button] { QTest::mouseClick(button, Qt::LeftButton); }), "DICOM Multi-File Editor");
        Activate();
        EXPECT_EQ(DialogOpenedBy([this] { QTest::keyClick(m_frame.get(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier); }),
                  "DICOM Multi-File Editor");
    };
    run();

    Restart();
    check(true);
    EXPECT_EQ(m_frame->Commands().Action(kCmdEditManyDicomFiles)->shortcut(), QKeySequence("Ctrl+Shift+F9"));
    run();

    // The earlier sheet went with the old frame; this one belongs to the new frame.
    sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    // Controls and keys are reset by separate buttons, so both are needed to get back to the
    // start.
    QTest::mouseClick(sheet->m_btnResetBars, Qt::LeftButton);
    QTest::mouseClick(sheet->m_btnResetKeys, Qt::LeftButton);
    QApplication::processEvents();
    check(false);
    EXPECT_TRUE(m_frame->Commands().Action(kCmdEditManyDicomFiles)->shortcut().isEmpty());
    sheet->close();
    // The reset has shown at once; the restart proves that it was also written and the old layout
    // doesn't return from the file.
    Restart();
    check(false);
    EXPECT_TRUE(m_frame->Commands().Action(kCmdEditManyDicomFiles)->shortcut().isEmpty());
    Activate();
    // An empty title means that no dialog opened, so the old key is really free and not merely
    // missing from the action.
    EXPECT_EQ(DialogOpenedBy([this] { QTest::keyClick(m_frame.get(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier); }),
              "");
}

// Menus are containers as well as controls: a command goes into a freshly made menu, a built-in
// menu goes onto a toolbar, and both must come back filled after a restart.
TEST_F(CustomizeFrame, ANewMenuAndABuiltInMenuOnTheBarsHoldWhatIsDroppedIntoThem)
{
    MCCustomizeSheet* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->SelectCategory("New Menu");
    ASSERT_EQ(sheet->m_commands->count(), 1);
    std::unique_ptr<QMimeData> newMenu(sheet->m_commands->CreateMimeData(sheet->m_commands->item(0)));
    // The point (-1, -1) lies over no item of the bar, so the drop has no neighbour to stand
    // before.
    ASSERT_TRUE(m_frame->CustomBars().Drop(m_frame->menuBar(), QPoint(-1, -1), newMenu.get()));
    QApplication::processEvents();
    // A new menu is found by its container name with the number, not by its title "New Menu",
    // which a second new menu could share.
    QMenu* made = m_frame->FindMenu({"NewMenu:1"});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->title(), "New Menu");
    sheet->SelectCategory("All Commands");
    std::unique_ptr<QMimeData> frames(sheet->m_commands->CreateMimeData(sheet->CommandItem(kCmdBatchSaveFrames)));
    ASSERT_TRUE(m_frame->CustomBars().Drop(made, QPoint(1, 1), frames.get()));
    QApplication::processEvents();
    sheet->SelectCategory("Built-in Menus");
    // value(0) gives null when nothing was found, where indexing an empty list would be an error;
    // the next line catches it.
    QListWidgetItem* batch = sheet->m_commands->findItems("File > Batch", Qt::MatchExactly).value(0);
    ASSERT_NE(batch, nullptr);
    std::unique_ptr<QMimeData> batchMenu(sheet->m_commands->CreateMimeData(batch));
    ASSERT_TRUE(m_frame->CustomBars().Drop(m_frame->GetToolbar(570), QPoint(-1, -1), batchMenu.get()));
    sheet->close();

    Restart();
    // The pointer from before the restart is dead, so the menu is looked up again under the same
    // name; its number has to be stable across the restart.
    made = m_frame->FindMenu({"NewMenu:1"});
    ASSERT_NE(made, nullptr);
    EXPECT_NE(ActionIn(made->actions(), kCmdBatchSaveFrames), nullptr);
    QToolButton* batchButton = nullptr;
    // ActionIn passes over actions that open a menu, so the button is recognised by its text and
    // by having a menu.
    for (QToolButton* b : m_frame->GetToolbar(570)->findChildren<QToolButton*>())
        if (b->text() == "&Batch" && b->menu()) batchButton = b;
    ASSERT_NE(batchButton, nullptr);
    // The button has to open the real content of File > Batch, not just an empty menu with that
    // title.
    EXPECT_NE(ActionIn(batchButton->menu()->actions(), kCmdBatchAnonymizeWithTemplate), nullptr);
}

TEST_F(CustomizeFrame, OptionsPageSetsLargeIconsAndShortcutKeysInTipsAndTheyStay)
{
    MCCustomizeSheet* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    // Page 2 is the options page; the keyboard page is 1.
    sheet->m_tabs->setCurrentIndex(2);
    sheet->m_chkLargeIcons->setChecked(true);
    sheet->m_chkShortcutsInTips->setChecked(true);
    // The options apply while the sheet is still open, without an OK.
    EXPECT_EQ(m_frame->GetToolbar(128)->iconSize(), QSize(24, 24));
    QAction* open = m_frame->Commands().Action(kCmdFileOpen);
    EXPECT_TRUE(open->toolTip().endsWith(" (Ctrl+O)")) << qPrintable(open->toolTip());
    sheet->close();
    Restart();
    // A different toolbar from the one above is measured, which shows that the size isn't tied to
    // toolbar 128.
    EXPECT_EQ(m_frame->GetToolbar(294)->iconSize(), QSize(24, 24));
    EXPECT_TRUE(m_frame->Commands().Action(kCmdFileOpen)->toolTip().endsWith(" (Ctrl+O)"));
}

// The full-screen layout kept aside holds keys too: a switch after an assignment brings back
// neither the old keys nor, after a restart, those of the file.
TEST_F(CustomizeFrame, AnAssignedKeyOutlivesFullScreenSwitchesAndARestart)
{
    // Going to full screen and back leaves a second layout set aside. After the restart the frame
    // must hold it again, as otherwise the switches below would not test the stale keys.
    ASSERT_TRUE(m_frame->SendCommand(kCmdFullScreen));
    ASSERT_TRUE(m_frame->SendCommand(kCmdFullScreen));
    Restart();
    ASSERT_NE(m_frame->m_pOtherLayout, nullptr);
    MCCustomizeSheet* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->SelectKeyCommand(kCmdEditManyDicomFiles);
    sheet->m_newKey->setKeySequence(QKeySequence("Ctrl+O"));
    // Unlike a free key, this one names its holder. Assigning it changes two commands, and both
    // have to survive the layout switches.
    EXPECT_EQ(sheet->m_assignedTo->text(), "Currently assigned to: Open File...");
    QTest::mouseClick(sheet->m_btnAssign, Qt::LeftButton);
    sheet->close();
    // Looks at both ends of the move: the new holder has the key and Open has none. Either layout
    // could bring back just one half.
    auto check = [this] {
        EXPECT_EQ(m_frame->Commands().Action(kCmdEditManyDicomFiles)->shortcut(), QKeySequence("Ctrl+O"));
        EXPECT_TRUE(m_frame->Commands().Action(kCmdFileOpen)->shortcut().isEmpty());
    };
    check();
    ASSERT_TRUE(m_frame->SendCommand(kCmdFullScreen));
    check();
    ASSERT_TRUE(m_frame->SendCommand(kCmdFullScreen));
    check();
    Restart();
    check();
    // After the restart the full-screen layout comes from the file, so its stored keys are tested
    // here for the first time.
    ASSERT_TRUE(m_frame->SendCommand(kCmdFullScreen));
    check();
}

// Asks for the tip before the option is switched off, after it, and after a restart. The first
// answer, "About", proves that the later empty ones aren't caused by the way the test asks.
TEST_F(CustomizeFrame, ScreenTipsOffShowsNoTooltipOverAToolbarButton)
{
    QToolBar* bar = m_frame->GetToolbar(128);
    QWidget* button = bar->widgetForAction(ActionIn(bar->actions(), kCmdAppAbout));
    ASSERT_NE(button, nullptr);
    // button is captured by reference because it is pointed at the new frame's button after the
    // restart.
    auto tip = [&button] {
        // An earlier tip is hidden first; QToolTip::text() would otherwise return its text and
        // hide the fact that no new tip came.
        QToolTip::hideText();
        // The help event is sent directly, which spares the wait that a hovering mouse would need.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    EXPECT_EQ(tip(), "About");
    MCCustomizeSheet* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->m_chkScreenTips->setChecked(false);
    // Keys in tips have no meaning without tips, so that box is disabled along with them.
    EXPECT_FALSE(sheet->m_chkShortcutsInTips->isEnabled());
    sheet->close();
    EXPECT_EQ(tip(), "");
    Restart();
    bar = m_frame->GetToolbar(128);
    button = bar->widgetForAction(ActionIn(bar->actions(), kCmdAppAbout));
    EXPECT_EQ(tip(), "");
}

// ---------------------------------------------------------------------------------------------
// The commands the toolbars and menus of their own leave out, each from its menu place with a
// DICOM document open.
struct Reachable {
    int id;
    // The titles from the menu bar down, in the form FindMenu takes, ampersands included.
    QStringList menu;
    const char* dialog;
};
// GoogleTest finds this by its name and prints the command id for a failing parameter; without it
// the struct would appear as raw bytes.
void PrintTo(const Reachable& r, std::ostream* os) { *os << r.id; }

// Runs the test below once for each Reachable. SetUp registers several command groups, since the
// parameters draw on different ones.
class CommandPlaces : public apptest::OpenFixture, public ::testing::WithParamInterface<Reachable> {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        VLRegisterLauncherCommands(VLAppCommands());
        VLRegisterMultiEditCommands();
        VLRegisterBatchAnonWithTemplate();
        VLRegisterBatchJobCommands();
        VLRegisterImageCommands();
    }
};

TEST_P(CommandPlaces, IsEnabledOnItsMenuAndOpensItsDialog)
{
    const Reachable& c = GetParam();
    vltest::ScratchDir scratch;
    ASSERT_TRUE(apptest::WriteImages(scratch.file("s"), {"a1 Doe^Jane 1 1 1"}));
    ASSERT_NE(theApp.OpenDocumentFile(scratch.file("s")), nullptr);
    // The frame may change its menu bar through queued events, so these run before the menu id is
    // checked; the item is looked for in the DICOM document menu only.
    QApplication::processEvents();
    ASSERT_EQ(m_frame->GetMenuId(), kMenuDicomDocument);
    QMenu* menu = m_frame->FindMenu(c.menu);
    ASSERT_NE(menu, nullptr) << qPrintable(c.menu.join('>'));
    // The menu is never popped up, so the signal is sent by hand to let its listeners update the
    // items before their state is read.
    emit menu->aboutToShow();
    QAction* a = ActionIn(menu->actions(), c.id);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isEnabled());
    QString title;
    {
        // The driver has to exist before trigger(), which doesn't return while a modal dialog is
        // open. The block ends its life before the title is compared.
        vltest::ModalDriver driver({[&title](QWidget* w) {
            title = w->windowTitle();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }});
        a->trigger();
        QApplication::processEvents();
    }
    EXPECT_EQ(title, QString::fromUtf8(c.dialog));
}

// The last argument names each case after its command id. GoogleTest accepts only unique names
// made of letters, digits and underscores, so two entries can't share a command id.
INSTANTIATE_TEST_SUITE_P(
    Customize, CommandPlaces,
    ::testing::Values(Reachable{kCmdEditManyDicomFiles, {"&Utilities"}, "DICOM Multi-File Editor"},
                      Reachable{kCmdBatchAnonymizeWithTemplate, {"&File", "&Batch"}, "Batch anonymize from template"},
                      Reachable{kCmdBatchSaveFrames, {"&File", "&Batch"}, "Save frames to individual DICOM files"},
                      Reachable{kCmdFilterCustomMask, {"Fi&lter"}, "Custom Mask"},
                      Reachable{kCmdRemoveCustomMasks, {"Fi&lter"}, "Remove custom mask(s)"},
                      Reachable{kCmdRotateCustom, {"&Image", "&Rotate"}, "Custom Rotate"}),
    [](const ::testing::TestParamInfo<Reachable>& info) { return std::to_string(info.param.id); });

}  // namespace
