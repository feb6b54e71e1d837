// Commands as a user runs them from the menu bar: the menus and windows a command started from
// outlive it, and after a series opens by any road the frame on top, its view, its title and
// the document that commands reach are one.
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/base/infobar.h"
#include "app/base/shellcommands.h"
#include "media/ui/dlgopendicomdir.h"
#include "media/ui/dlgopendicomdirnew.h"
#include "media/ui/dlgopenseries.h"
#include "media/ui/treedicomdir.h"
#include "support/openfixture.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "ui/pumpmessages.h"

using namespace apptest;
using namespace vlshell;
using vltest::ModalDriver;

namespace {

class CommandLifecycleTest : public OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        if (HasFatalFailure()) return;
        VL_REQUIRE_PYDICOM();
        VL_REQUIRE_TOOL("dcmmkdir");
        m_dicomdir = WriteMedia(m_dir.path(), "cd");
        ASSERT_FALSE(m_dicomdir.isEmpty());
        m_root = m_dir.path() + "/cd";
    }

    QMenu* TopMenu(const QString& title) const { return m_frame->FindMenu({title}); }

    // Opens the menu bar's menu path[0] with a click, each sub-menu with the Right key, and runs
    // the item of id with Return, as a user does. The menus met are kept in m_menus.
    void RunFromMenuBar(const QStringList& path, int id)
    {
        m_menus.clear();
        QMenuBar* bar = m_frame->menuBar();
        QMenu* menu = TopMenu(path.front());
        ASSERT_NE(menu, nullptr) << path.front().toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        m_menus << menu;
        for (qsizetype i = 1; i < path.size(); ++i) {
            QAction* sub = nullptr;
            for (QAction* a : menu->actions())
                if (a->menu() && a->menu()->objectName() == path[i]) sub = a;
            ASSERT_NE(sub, nullptr) << path[i].toStdString();
            menu->setActiveAction(sub);
            QTest::keyClick(menu, Qt::Key_Right);
            menu = sub->menu();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << path[i].toStdString();
            m_menus << menu;
        }
        QAction* item = m_frame->Commands().Action(id);
        ASSERT_TRUE(menu->actions().contains(item)) << id;
        m_item = item;
        menu->setActiveAction(item);
        // The command runs from the key until the route reports it done.
        m_bInCommand = true;
        QObject::connect(&m_frame->Commands(), &MCCommandRegistry::commandExecuted, &m_context,
                         [this, id](int done) {
                             if (done == id) m_bInCommand = false;
                         });
        for (const QPointer<QMenu>& m : std::as_const(m_menus))
            QObject::connect(m, &QObject::destroyed, &m_context, [this] {
                if (m_bInCommand) ++m_nDestroyedInCommand;
            });
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_FALSE(m_bInCommand) << "the command ran and returned";
        m_bInCommand = false;
        QObject::disconnect(&m_frame->Commands(), nullptr, &m_context, nullptr);
    }

    // The frame on top, the active frame, its view and title, and the document commands reach
    // name one document; every frame shows its own.
    void ExpectOneDocumentShown(const CVarloDICOMDoc* expected, const char* road)
    {
        SCOPED_TRACE(road);
        QApplication::processEvents();
        CChildFrame* active = m_frame->ActiveChildFrame();
        ASSERT_NE(active, nullptr);
        const QList<QMdiSubWindow*> stack = m_frame->MdiClient()->subWindowList(QMdiArea::StackingOrder);
        ASSERT_FALSE(stack.isEmpty());
        EXPECT_EQ(stack.back(), active) << "the active frame is the one on top";
        EXPECT_EQ(m_frame->MdiClient()->activeSubWindow(), active);
        ASSERT_NE(active->GetActiveView(), nullptr);
        MCDocument* shown = active->GetActiveView()->GetDocument();
        EXPECT_EQ(shown, expected) << "the series opened last is shown";
        EXPECT_EQ(active->GetDocument(), shown);
        EXPECT_EQ(active->windowTitle(), shown ? shown->GetTitle() : QString());
        EXPECT_EQ(active->GetInfoBar()->GetDocument(), shown);
        EXPECT_EQ(m_frame->ActiveViewDocument(), shown);
        const std::vector<IVLCommandTarget*> route = m_frame->CommandRoute();
        ASSERT_GE(route.size(), 2u);
        EXPECT_EQ(route[1], &shown->Commands()) << "commands reach the document shown";
        for (CChildFrame* f : m_frame->ChildFrames()) {
            ASSERT_NE(f->GetActiveView(), nullptr);
            EXPECT_EQ(f->GetDocument(), f->GetActiveView()->GetDocument()) << f->windowTitle().toStdString();
            EXPECT_EQ(f->GetDocument()->GetFrame(), f);
        }
    }

    QString m_dicomdir, m_root;
    QList<QPointer<QMenu>> m_menus;
    QPointer<QAction> m_item;
    bool m_bInCommand = false;
    int m_nDestroyedInCommand = 0;
    QObject m_context;
};

}  // namespace

// The first series opened by Quick Open replaces menu 128 by 129: the File and Open menus the
// command ran from live until it returned, and the new bar is there after it.
TEST_F(CommandLifecycleTest, QuickOpenFromTheMenuBarKeepsItsMenusUntilItReturns)
{
    ASSERT_EQ(m_frame->GetMenuId(), kMenuNoDocument);
    {
        ModalDriver driver({Choose(m_root, "DICOMDIR")});
        RunFromMenuBar({"&File", "&Open"}, kCmdQuickOpenDicomDir);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(m_nDestroyedInCommand, 0) << "a menu was destroyed under its own command";
    for (const QPointer<QMenu>& m : std::as_const(m_menus)) EXPECT_FALSE(m.isNull());
    EXPECT_FALSE(m_item.isNull());
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Documents().size(), 8);
    EXPECT_EQ(m_frame->GetMenuId(), kMenuDicomDocument);
    EXPECT_NE(TopMenu("&File"), m_menus.value(0).data()) << "the bar was rebuilt once the command returned";
    EXPECT_TRUE(m_frame->FindMenu({"&Image"}));

    // Window > Close All from the menu of that bar: the last frame takes menu 128 back, still
    // not under the command.
    RunFromMenuBar({"&Window"}, kCmdWindowCloseAll);
    EXPECT_EQ(m_nDestroyedInCommand, 0) << "a menu was destroyed under its own command";
    QApplication::processEvents();
    EXPECT_TRUE(Documents().isEmpty());
    EXPECT_EQ(m_frame->GetMenuId(), kMenuNoDocument);

    // File > Exit: the frame closes with no document.
    RunFromMenuBar({"&File"}, kCmdAppExit);
    EXPECT_FALSE(m_frame->isVisible());
}

namespace {

// The browsers of the media subsystem as the program installs them.
class ShownDocumentTest : public CommandLifecycleTest {
protected:
    void SetUp() override
    {
        CommandLifecycleTest::SetUp();
        m_savedBrowser = theApp.Parts().showOpenDicomDirDialog;
        theApp.Parts().showOpenDicomDirDialog = [](const QString& path, bool bNewStyle) {
            if (bNewStyle)
                ShowOpenDicomDirNewDialog(path);
            else
                ShowOpenDicomDirBrowser(path);
        };
        VLShellDialogs().openSeries = [](const QString& folder, QWidget*) {
            MCDlgOpenSeries dialog(folder);
            dialog.DoModal();
        };
    }
    void TearDown() override
    {
        theApp.Parts().showOpenDicomDirDialog = m_savedBrowser;
        CommandLifecycleTest::TearDown();
    }
    std::function<void(const QString&, bool)> m_savedBrowser;
};

// The browser's tree item of patient p, study s, series r.
QTreeWidgetItem* SeriesItem(QTreeWidget* tree, int p, int s, int r)
{
    QTreeWidgetItem* root = tree->topLevelItem(0);
    return root ? root->child(p)->child(s)->child(r) : nullptr;
}

}  // namespace

// A first series on screen, then a second opened by each road that opens series from a dialog:
// the second is on top, shown in its own frame with its own title, and is what commands reach.
TEST_F(ShownDocumentTest, TheSeriesOpenedLastIsShownAndIsTheCommandTarget)
{
    const QString first = m_root + "/PD/ST1/SE1/I1";
    struct Road {
        const char* name;
        QStringList menus;
        int id;
        std::function<void(QWidget*)> dialog;
    };
    const std::vector<Road> roads = {
        {"Open DICOMDIR > Open Series", {"&File", "&Open"}, kCmdOpenDicomDir,
         [](QWidget* w) {
             auto* browser = qobject_cast<MCDlgOpenDicomdir*>(w);
             ASSERT_NE(browser, nullptr) << w->metaObject()->className();
             browser->Tree()->setCurrentItem(SeriesItem(browser->Tree(), 1, 1, 1));
             QApplication::processEvents();
             browser->Button(1478)->click();
             browser->done(QDialog::Rejected);
         }},
        {"Open Many Series", {"&File", "&Open"}, kCmdOpenManySeries,
         [](QWidget* w) {
             auto* browser = qobject_cast<MCDlgOpenDicomdirNew*>(w);
             ASSERT_NE(browser, nullptr) << w->metaObject()->className();
             browser->m_pTree->setCurrentItem(browser->m_pTree->topLevelItem(0)->child(1)->child(1));
             QApplication::processEvents();
             MCListCtrl* list = browser->m_pList;
             ASSERT_GE(list->topLevelItemCount(), 2);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                               list->visualItemRect(list->topLevelItem(1)).center());
             browser->m_pOpenSeries->click();
             browser->done(QDialog::Rejected);
         }},
        {"Search Folder For Series", {"&File", "Searc&h"}, kCmdSearchFolderForSeries,
         [](QWidget* w) {
             auto* dialog = qobject_cast<MCDlgOpenSeries*>(w);
             ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
             ASSERT_EQ(dialog->m_list->topLevelItemCount(), 1);
             dialog->m_list->topLevelItem(0)->setSelected(true);
             dialog->Button(IDOK)->click();
             dialog->Button(IDCANCEL)->click();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(Run(kCmdWindowCloseAll) || Documents().isEmpty());
        QApplication::processEvents();
        ASSERT_TRUE(Documents().isEmpty());
        ASSERT_TRUE(theApp.OpenDocumentFile(first));
        ASSERT_EQ(Documents().size(), 1);
        CVarloDICOMDoc* shownFirst = Documents().front();
        ExpectOneDocumentShown(shownFirst, "first series");

        std::function<void(QWidget*)> choose = road.id == kCmdSearchFolderForSeries
            ? std::function<void(QWidget*)>([this](QWidget* w) {
                  auto* fd = qobject_cast<QFileDialog*>(w);
                  ASSERT_NE(fd, nullptr);
                  fd->setDirectory(m_root + "/PR/ST2/SE2");
                  vltest::TypeIntoFileDialog(fd, m_root + "/PR/ST2/SE2");
                  static_cast<QDialog*>(fd)->accept();
              })
            : Choose(m_root, "DICOMDIR");
        // While the second series loads (once it has its title), the first frame is activated
        // again, as a window manager's late focus-in gives the first view the focus back.
        QPointer<CChildFrame> firstFrame = shownFirst->GetFrame();
        bool refocused = false;
        QObject::connect(m_frame->MdiClient(), &QMdiArea::subWindowActivated, &m_context, [&](QMdiSubWindow* w) {
            auto* frame = qobject_cast<CChildFrame*>(w);
            if (!frame || frame == firstFrame || !frame->GetDocument() || refocused) return;
            QObject::connect(frame->GetDocument(), &MCDocument::titleChanged, &m_context, [&] {
                if (refocused || !firstFrame) return;
                refocused = true;
                m_frame->MdiClient()->setActiveSubWindow(firstFrame);
            });
        });
        {
            ModalDriver driver({choose, road.dialog});
            RunFromMenuBar(road.menus, road.id);
            EXPECT_TRUE(driver.Done());
        }
        QObject::disconnect(m_frame->MdiClient(), nullptr, &m_context, nullptr);
        EXPECT_TRUE(refocused);
        const QList<CVarloDICOMDoc*> docs = Documents();
        ASSERT_EQ(docs.size(), 2);
        CVarloDICOMDoc* second = docs.front() == shownFirst ? docs.back() : docs.front();
        EXPECT_EQ(second->GetFrameCount(), 2);
        ExpectOneDocumentShown(second, "second series");
    }
}

// A command that pumps while it holds the document on screen, and a loop that pumps outside any
// command (as a modeless window's Open does); File > Close let in by the pump (a click queued
// meanwhile): the frame leaves at once, but frame and document live until the command or the
// pump has returned, whatever the loop pumps after.
TEST_F(CommandLifecycleTest, AFrameClosedUnderARunningCommandOrPumpGoesAfterIt)
{
    constexpr int kHoldingCommand = 1;   // no command of the program has this id
    for (bool inCommand : {true, false}) {
        SCOPED_TRACE(inCommand ? "command" : "loop");
        ASSERT_TRUE(theApp.OpenDocumentFile(m_root + "/PD/ST1/SE2/I1"));
        ASSERT_EQ(Documents().size(), 1);
        QPointer<CVarloDICOMDoc> held;
        QPointer<CChildFrame> frame;
        bool aliveAfterPumps = false, leftTheArea = false;
        const auto holdAndPump = [&] {
            held = qobject_cast<CVarloDICOMDoc*>(m_frame->ActiveViewDocument());
            frame = held ? held->GetFrame() : nullptr;
            QTimer::singleShot(0, m_frame.get(), [this] { m_frame->Commands().Action(kCmdFileClose)->trigger(); });
            for (int i = 0; i < 3; ++i) PumpMessages();
            if (inCommand) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveAfterPumps = held && frame && held->GetFrameCount() == 1;
            leftTheArea = m_frame->ChildFrames().isEmpty() && !m_frame->MdiClient()->subWindowList().contains(frame);
        };
        if (inCommand) {
            VLAppCommands().On(kHoldingCommand, holdAndPump);
            m_frame->Commands().Action(kHoldingCommand)->trigger();
            VLAppCommands().Remove(kHoldingCommand);
        } else {
            holdAndPump();
        }
        EXPECT_TRUE(aliveAfterPumps) << "the document went under the code that held it";
        EXPECT_TRUE(leftTheArea);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(held.isNull());
        EXPECT_TRUE(frame.isNull());
        EXPECT_TRUE(Documents().isEmpty());
        EXPECT_EQ(m_frame->GetMenuId(), kMenuNoDocument);
    }
}
