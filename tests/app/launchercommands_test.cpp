// The launcher commands, the query dialogs, Empty Clipboard, the calculator, mail and web, and
// the wheel redirect, driven through the main frame's command route.
#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QRadioButton>
#include <QTimer>
#include <QWheelEvent>
#include <csignal>
#include <memory>

#include "app/base/calculatorlauncher.h"
#include "app/base/commandregistry.h"
#include "app/contactaddresses.h"
#include "app/launchercommands.h"
#include "app/mainframe.h"
#include "app/base/printers.h"
#include "app/base/profile.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/base/shellinterfaces.h"
#include "app/varlodicomapp.h"
#include "valueedit/dlghexeditor.h"
#include "valueedit/dlghexviewer.h"
#include "support/openfixture.h"
#include "support/shellfixture.h"
#include "support/qtapptest.h"

namespace {

// Drives launcher commands through a real main frame: a test puts dialog factories, server entries
// or settings in place, asks the command route for a command's state or executes it, and checks
// what came out. The fixture registers the commands, blanks the server table and then creates the
// frame; tear-down runs the other way, since the factory map, command map and server table are
// shared by the whole program. Outside effects are caught by local substitutes: a shell script on
// a private PATH, a URL receiver, and a compare window whose cells count wheel events.
class LauncherTest : public apptest::ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        VLRegisterLauncherCommands(VLAppCommands());
        // Copied after the registration, so anything that adds to the map is in the copy. TearDown
        // assigns the whole map back, which undoes insertions and removals alike.
        m_savedFactories = VLLauncherFactories();
        for (MCRemoteServer& s : theApp.RemoteServerTable) s = {};
        m_frame = std::make_unique<CMainFrame>();
        // A fatal failure here skips the test body, but TearDown still runs and cleans the shared
        // maps.
        ASSERT_TRUE(apptest::LoadShown(*m_frame, QSize(1200, 800)));
    }
    void TearDown() override
    {
        // The frame goes first, while the handlers and factories it may still ask for are in
        // place.
        m_frame.reset();
        // Tests store lambdas that capture their locals by reference. Those locals are gone by
        // now, so the map has to be replaced before anything can call such a factory again.
        VLLauncherFactories() = m_savedFactories;
        // The application's command map outlives the test: other tests expect these unhandled.
        for (const MCLauncher& l : VLModalLaunchers()) VLAppCommands().Remove(l.id);
        for (int id : {vlshell::kCmdQueryLocalStore, vlshell::kCmdQueryCStoreScp, vlshell::kCmdEmptyClipboard,
                       vlshell::kCmdCalculator, vlshell::kCmdContactByMail, vlshell::kCmdOpenWebPage,
                       vlshell::kCmdFilePrintSetup})
            VLAppCommands().Remove(id);
        for (MCRemoteServer& s : theApp.RemoteServerTable) s = {};
        ShellFixture::TearDown();
    }
    // Asks the route without running anything; the result carries the enabled and checked flags.
    MCCmdUI State(int id) { return m_frame->Commands().QueryState(id); }
    bool Run(int id) { return m_frame->Commands().Execute(id); }

    std::unique_ptr<CMainFrame> m_frame;
    QHash<int, MCDialogFactory> m_savedFactories;
};

// Waits until done() holds or ms pass, serving events.
template <typename F>
bool WaitFor(F done, int ms)
{
    // done() is tested before the clock, so a condition that already holds returns true at once. A
    // predicate that is always false turns this into a plain wait that keeps serving events.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        // Returns as soon as nothing is pending, so the loop polls; the 20 ms only bounds one
        // round when many events are queued.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Takes each command through the same steps: without a factory it is disabled, with one it is
// enabled, and running it shows the dialog modally with the expected parent and destroys it
// afterwards.
TEST_F(LauncherTest, EveryLauncherRunsItsDialogModallyWithItsOwnerAndIsDisabledWithoutOne)
{
    // Command id and whether the main window owns its dialog (false: no owner).
    const std::pair<int, bool> launchers[] = {
        {32997, true}, {33302, true}, {32789, true}, {33413, true}, {32790, true},
        {33731, true}, {33311, true}, {33400, true}, {33032, true}, {33262, true},
        {33309, true}, {33372, false}, {33370, false}, {33373, false}, {32982, false},
    };
    for (const auto& [id, bMainOwner] : launchers) {
        SCOPED_TRACE(id);
        // The map is consulted at the time of the query, so removing and adding the entry changes
        // the state without registering the command again.
        VLLauncherFactories().remove(id);
        EXPECT_FALSE(State(id).m_bEnabled);

        // A marker that is neither null nor the frame and is never dereferenced. Starting from
        // nullptr, the four launchers without an owner would pass even if the factory were never
        // called.
        QWidget* owner = reinterpret_cast<QWidget*>(1);
        bool bRanModally = false;
        QPointer<QDialog> made;
        // The captured variables live for one loop round only, while the factory stays in the map
        // until TearDown; nothing may run this id after its round.
        VLLauncherFactories()[id] = [&](QWidget* o) {
            owner = o;
            auto dialog = std::make_unique<QDialog>(o);
            made = dialog.get();
            // A zero timer fires only when an event loop runs, here the dialog's own, so the check
            // sees the dialog while it is modal. accept() ends that loop; without it Run() would
            // not return.
            QTimer::singleShot(0, dialog.get(), [&] {
                bRanModally = made && QApplication::activeModalWidget() == made.data();
                made->accept();
            });
            return dialog;
        };
        EXPECT_TRUE(State(id).m_bEnabled);
        EXPECT_TRUE(Run(id));
        EXPECT_TRUE(bRanModally);
        EXPECT_EQ(owner, bMainOwner ? static_cast<QWidget*>(m_frame.get()) : nullptr);
        EXPECT_TRUE(made.isNull());   // destroyed when it ended
    }
}

TEST_F(LauncherTest, FileHexEditorIsTheHexEditorInFileMode)
{
    // Removed first, so that a factory found below can only come from VLRegisterStartupParts().
    VLLauncherFactories().remove(vlshell::kCmdFileHexEditor);
    VLRegisterStartupParts(theApp.Parts());
    // The parts are global, so they are put back to an empty set. The factory itself stays in the
    // launcher map, as the enabled state on the next line shows.
    theApp.Parts() = MCStartupParts{};
    EXPECT_TRUE(State(vlshell::kCmdFileHexEditor).m_bEnabled);
    const MCDialogFactory factory = VLLauncherFactories().value(vlshell::kCmdFileHexEditor);
    ASSERT_TRUE(factory);
    // The factory is called directly because Run() would block in the modal loop. Here the dialog
    // is only built, and it is destroyed at the end of the test, before its parent frame.
    std::unique_ptr<QDialog> dialog = factory(m_frame.get());
    // Gives null for a dialog of another class, and the assertion then stops the test before the
    // pointer is used.
    auto* hex = dynamic_cast<MCDlgHexEditor*>(dialog.get());
    ASSERT_NE(hex, nullptr);
    EXPECT_FALSE(hex->m_bTagMode);
    EXPECT_TRUE(hex->m_bEditable);
    EXPECT_EQ(hex->parentWidget(), m_frame.get());
}

TEST_F(LauncherTest, DicomHexViewerHasNoOwner)
{
    VLLauncherFactories().remove(vlshell::kCmdDicomHexViewer);
    VLRegisterStartupParts(theApp.Parts());
    theApp.Parts() = MCStartupParts{};
    EXPECT_TRUE(State(vlshell::kCmdDicomHexViewer).m_bEnabled);
    const MCDialogFactory factory = VLLauncherFactories().value(vlshell::kCmdDicomHexViewer);
    ASSERT_TRUE(factory);
    // Run() passes null for this command too; the factory must not put a parent of its own in its
    // place.
    std::unique_ptr<QDialog> dialog = factory(nullptr);
    auto* viewer = dynamic_cast<MCDlgHexViewer*>(dialog.get());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("DICOM Hexadecimal Viewer"));
}

// Query dialogs are modeless and kept: the first run creates one, Cancel only hides it, and the
// next run shows the same object again. Each of the two commands has its own.
TEST_F(LauncherTest, QueryDialogIsOneInstanceOwnedByTheMainFrame)
{
    // Counts creations for both commands. When it is compared, only the C-STORE command has run,
    // twice, so 1 means that the second run built nothing.
    int made = 0;
    for (int id : {vlshell::kCmdQueryLocalStore, vlshell::kCmdQueryCStoreScp}) {
        VLLauncherFactories()[id] = [&made](QWidget* owner) {
            ++made;
            auto dialog = std::make_unique<QDialog>(owner);
            // Holds a text across hide and show. A rebuilt dialog would come up with an empty
            // field.
            new QLineEdit(dialog.get());
            return dialog;
        };
    }
    // Query C-STORE SCP is enabled only while entry 0 is complete, and SetUp has blanked the
    // table.
    theApp.RemoteServerTable[0] = {QStringLiteral("PACS"), QStringLiteral("pacs.local"), 104};

    ASSERT_TRUE(Run(vlshell::kCmdQueryCStoreScp));
    // A QPointer turns null when its object is destroyed, which the checks after the frame's end
    // rely on.
    QPointer<QDialog> first = VLFindQueryDialog(vlshell::kCmdQueryCStoreScp);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    first->findChild<QLineEdit*>()->setText(QStringLiteral("kept"));
    first->reject();   // Cancel hides it
    EXPECT_FALSE(first->isVisible());

    ASSERT_TRUE(Run(vlshell::kCmdQueryCStoreScp));
    EXPECT_EQ(VLFindQueryDialog(vlshell::kCmdQueryCStoreScp), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->findChild<QLineEdit*>()->text(), QStringLiteral("kept"));
    EXPECT_EQ(made, 1);

    ASSERT_TRUE(Run(vlshell::kCmdQueryLocalStore));
    QPointer<QDialog> local = VLFindQueryDialog(vlshell::kCmdQueryLocalStore);
    ASSERT_TRUE(local);
    EXPECT_NE(local.data(), first.data());

    // Closing the main frame with both open takes them along.
    m_frame.reset();
    // The dialogs are children of the frame, so Qt deletes them with it. The reset in TearDown
    // then finds an empty pointer and does nothing.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(local.isNull());
}

TEST_F(LauncherTest, QueryCStoreScpNeedsACompleteFirstServerEntry)
{
    // With a factory in place, the server table alone decides the state.
    VLLauncherFactories()[vlshell::kCmdQueryCStoreScp] = [](QWidget* o) { return std::make_unique<QDialog>(o); };
    // Fills entries 1 to 7 with complete data, for example AE3, host, 104 in entry 3. The command
    // stays disabled, since only entry 0 counts.
    for (int i = 1; i < 8; ++i) theApp.RemoteServerTable[i] = {QStringLiteral("AE%1").arg(i), QStringLiteral("host"), 104};
    EXPECT_FALSE(State(vlshell::kCmdQueryCStoreScp).m_bEnabled);
    // Each row lacks exactly one of the three values; an empty string or a port of 0 counts as
    // missing.
    const MCRemoteServer incomplete[] = {{QString(), QStringLiteral("host"), 104},
                                         {QStringLiteral("AE"), QString(), 104},
                                         {QStringLiteral("AE"), QStringLiteral("host"), 0}};
    for (const MCRemoteServer& s : incomplete) {
        theApp.RemoteServerTable[0] = s;
        EXPECT_FALSE(State(vlshell::kCmdQueryCStoreScp).m_bEnabled);
    }
    theApp.RemoteServerTable[0] = {QStringLiteral("AE"), QStringLiteral("host"), 104};
    EXPECT_TRUE(State(vlshell::kCmdQueryCStoreScp).m_bEnabled);
}

TEST_F(LauncherTest, EmptyClipboardClearsAndThenIsDisabled)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("some text"));
    EXPECT_TRUE(State(vlshell::kCmdEmptyClipboard).m_bEnabled);
    ASSERT_TRUE(Run(vlshell::kCmdEmptyClipboard));
    // Depending on the platform, a cleared clipboard gives either no data object or one without
    // formats; both count as empty.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!data || data->formats().isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_FALSE(State(vlshell::kCmdEmptyClipboard).m_bEnabled);
}

// A stand-in calculator: notes each start in marker, then sleeps as the running calculator.
void WriteStandIn(const QString& path, const QString& marker)
{
    QFile f(path);
    // In a helper this assertion returns from the helper only. The calling test goes on and fails
    // later, when it looks for the script or its marker.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho started >> '%1'\nexec /bin/sleep 60\n").arg(marker).toUtf8());
    f.close();
    // Without the execute bit the file could not be started as a program.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Counts complete lines. A file that cannot be opened gives 0, so "never started" needs no special
// case.
int Lines(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count('\n')) : 0;
}

// Narrows PATH for one scope and restores both PATH and the current folder in the destructor, so a
// test that leaves early through a failed assertion does not disturb the next one.
class PathGuard {
public:
    explicit PathGuard(const QString& path) : m_saved(qgetenv("PATH")), m_cwd(QDir::currentPath())
    {
        qputenv("PATH", path.toLocal8Bit());
    }
    ~PathGuard()
    {
        qputenv("PATH", m_saved);
        QDir::setCurrent(m_cwd);
    }

private:
    QByteArray m_saved;
    QString m_cwd;
};

TEST_F(LauncherTest, CalculatorStartsOnceFromPathAndItsCheckFollowsTheProcess)
{
    const QString bin = m_dir.path() + "/bin";
    const QString marker = m_dir.path() + "/started.txt";
    ASSERT_TRUE(QDir().mkpath(bin));
    // The second candidate: the first one on PATH is taken, whichever it is.
    WriteStandIn(bin + "/kcalc", marker);
    PathGuard path(bin);
    EXPECT_EQ(MCCalculatorLauncher::FindCalculator(bin), bin + "/kcalc");

    EXPECT_FALSE(State(vlshell::kCmdCalculator).m_bChecked);
    ASSERT_TRUE(Run(vlshell::kCmdCalculator));
    // The process starts on its own time, so the marker is awaited. Its first line proves that the
    // script really ran and not merely that a start was asked for.
    ASSERT_TRUE(WaitFor([&] { return Lines(marker) == 1; }, 10000));
    EXPECT_TRUE(State(vlshell::kCmdCalculator).m_bChecked);
    ASSERT_TRUE(Run(vlshell::kCmdCalculator));
    QApplication::processEvents();
    // Gives a wrongly started second process 300 ms to write its line. The result is always false
    // and is not looked at.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Lines(marker), 1);

    const qint64 pid = VLCalculator().ProcessId();
    // Must hold before the signal is sent: kill() with 0 or a negative id addresses a whole group
    // of processes instead of one.
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // The exit is noticed while events are served; the check mark goes with it.
    EXPECT_TRUE(WaitFor([] { return !VLCalculator().IsRunning(); }, 10000));
    EXPECT_FALSE(State(vlshell::kCmdCalculator).m_bChecked);
}

TEST_F(LauncherTest, CalculatorInTheCurrentFolderNeverRuns)
{
    const QString folder = m_dir.path() + "/images";
    const QString marker = m_dir.path() + "/planted.txt";
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    // Both scripts carry calculator names and would write to the marker if the search accepted
    // their folder.
    WriteStandIn(folder + "/gnome-calculator", marker);
    WriteStandIn(folder + "/sub/xcalc", marker);
    // Empty, "." and relative entries all name the current folder or one below it.
    PathGuard path(QStringLiteral(":.:sub:./sub"));
    // Done after the guard has stored the old folder, so its destructor can go back there.
    ASSERT_TRUE(QDir::setCurrent(folder));
    EXPECT_TRUE(MCCalculatorLauncher::FindCalculator(qEnvironmentVariable("PATH")).isEmpty());
    // Succeeds although there is nothing to start: the result says that the command was handled,
    // not that a calculator runs.
    ASSERT_TRUE(Run(vlshell::kCmdCalculator));
    // Half a second for a wrong start to leave a trace, so that the zero below means something.
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(Lines(marker), 0);
    EXPECT_FALSE(VLCalculator().IsRunning());
}

// QDesktopServices calls the receiver's slot by its name, so this class needs Q_OBJECT, and the
// moc output is included at the end of the file.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls.push_back(url); }
};

TEST(LauncherUrls, MailAndWebHandWellFormedUrlsToTheDesktop)
{
    UrlCatcher catcher;
    // With these handlers the URLs come here and no mail program or browser opens. The receiver is
    // a local object, so the handlers have to be unset before it goes out of scope.
    for (const char* scheme : {"mailto", "https"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "handle");
    EXPECT_TRUE(VLOpenContactMail(QStringLiteral("support@example.org")));
    EXPECT_TRUE(VLOpenWebPage(QStringLiteral("https://www.example.org/viewer/")));
    // An empty address is refused before anything is handed over: of four calls only two URLs
    // arrive.
    EXPECT_FALSE(VLOpenContactMail(QString()));
    EXPECT_FALSE(VLOpenWebPage(QString()));
    for (const char* scheme : {"mailto", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toString(QUrl::FullyEncoded), QStringLiteral("mailto:support@example.org"));
    EXPECT_EQ(catcher.urls[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(catcher.urls[0].path(), QStringLiteral("support@example.org"));
    EXPECT_EQ(catcher.urls[1].toString(QUrl::FullyEncoded), QStringLiteral("https://www.example.org/viewer/"));
}

// File > Print Setup... is the page setup of the program's printer, with or without a print
// system: its choice is the one every print job and the preview then use.
TEST_F(LauncherTest, PrintSetupFromTheFileMenuSetsUpTheProgramsPrinter)
{
    // This printer is shared by the whole program. It starts as portrait so that landscape proves
    // a change, and goes back to portrait at the end.
    QPrinter& printer = VLAppPrinter();
    printer.setPageOrientation(QPageLayout::Portrait);
    QAction* item = nullptr;
    // Menu actions carry their command id as data, so the item is found without relying on its
    // text.
    for (QAction* a : m_frame->FindMenu({"&File"})->actions())
        if (a->data().toInt() == vlshell::kCmdFilePrintSetup) item = a;
    ASSERT_NE(item, nullptr);
    // Brings the item up to date with the command route; trigger() does nothing on a disabled
    // action.
    m_frame->Commands().UpdateActions({item});
    EXPECT_TRUE(item->isEnabled());
    QWidget* owner = nullptr;
    // Prepared before the trigger, which returns only after the modal dialog has ended.
    vltest::ModalDriver driver({[&](QWidget* w) {
        owner = w->parentWidget();
        auto* landscape = w->findChild<QRadioButton*>("landscape");
        ASSERT_NE(landscape, nullptr);
        landscape->click();
        static_cast<QDialog*>(w)->accept();
    }});
    item->trigger();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(owner, m_frame.get());
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    printer.setPageOrientation(QPageLayout::Portrait);
}

// The addresses are the program's settings: a command whose address is empty is not on the
// Help menu; set, it is there, enabled, and hands its address to the desktop.
TEST_F(LauncherTest, ContactCommandsAreShownOnlyWithTheirAddressSet)
{
    // Collects the texts anew on each call. Deferred deletions are delivered explicitly, since
    // processEvents() alone may leave them queued and items of the replaced menu could still be
    // listed.
    const auto helpTexts = [this] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList texts;
        for (const QAction* a : m_frame->FindMenu({"&Help"})->actions())
            if (!a->isSeparator()) texts << a->text();
        return texts;
    };
    const QString contact = m_frame->Commands().Action(vlshell::kCmdContactByMail)->text();
    const QString web = m_frame->Commands().Action(vlshell::kCmdOpenWebPage)->text();
    MCProfile& profile = theApp.GetProfile();
    profile.WriteProfileString("Settings", "Support Mail Address", "");
    profile.WriteProfileString("Settings", "Product Web Page", "");
    // The menu is built from the settings, so it is reloaded after each change to them.
    m_frame->ReloadMenu(true);
    EXPECT_FALSE(helpTexts().contains(contact));
    EXPECT_FALSE(helpTexts().contains(web));

    profile.WriteProfileString("Settings", "Support Mail Address", "support@example.org");
    profile.WriteProfileString("Settings", "Product Web Page", "https://www.example.org/viewer/");
    m_frame->ReloadMenu(true);
    EXPECT_TRUE(helpTexts().contains(contact)) << qPrintable(helpTexts().join('|'));
    EXPECT_TRUE(helpTexts().contains(web));
    EXPECT_TRUE(State(vlshell::kCmdContactByMail).m_bEnabled);
    EXPECT_TRUE(State(vlshell::kCmdOpenWebPage).m_bEnabled);

    UrlCatcher catcher;
    for (const char* scheme : {"mailto", "https"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "handle");
    EXPECT_TRUE(Run(vlshell::kCmdContactByMail));
    EXPECT_TRUE(Run(vlshell::kCmdOpenWebPage));
    for (const char* scheme : {"mailto", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].path(), QStringLiteral("support@example.org"));
    EXPECT_EQ(catcher.urls[1].toString(), QStringLiteral("https://www.example.org/viewer/"));
    profile.WriteProfileString("Settings", "Support Mail Address", "");
    profile.WriteProfileString("Settings", "Product Web Page", "");
}

class WheelView : public MCView {
public:
    using MCView::MCView;
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->ignore();   // travels up to the window: must not come back a second time
    }
};

// Two cells side by side in a 400 by 200 window. The window is their parent and deletes them, and
// it is shown because a hidden cell is not a target for the wheel. The test picks the active cell
// through the pointer.
class FakeCompareFrame : public IVLSecondaryFrame {
public:
    FakeCompareFrame()
    {
        window.resize(400, 200);
        first = new WheelView(&window);
        second = new WheelView(&window);
        first->setGeometry(0, 0, 200, 200);
        second->setGeometry(200, 0, 200, 200);
        window.show();
    }
    QWidget* GetWindow() override { return &window; }
    std::vector<MCView*> GetViews() override { return {first, second}; }
    bool IsActiveCell(const MCView* view) const override { return view == active; }

    QWidget window;
    WheelView* first;
    WheelView* second;
    MCView* active = nullptr;
};

void TurnWheel(QWidget* over)
{
    const QPointF local(10, 10);
    // One wheel notch, an angle of 120, at a point inside the widget, with the matching global
    // position. sendEvent() delivers it before returning, so the counters can be read right away.
    QWheelEvent event(local, over->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &event);
}

TEST_F(LauncherTest, WheelOverTheMainFrameReachesTheActiveCellOnce)
{
    FakeCompareFrame compare;
    // The frame keeps using this local object, so it has to be unset before the test ends; the
    // frame lives until TearDown.
    m_frame->SetCompareFrame(&compare);
    compare.active = compare.second;
    TurnWheel(m_frame->MdiClient());
    EXPECT_EQ(compare.second->wheels, 1);
    EXPECT_EQ(compare.first->wheels, 0);
    TurnWheel(compare.second);   // already the target
    EXPECT_EQ(compare.second->wheels, 2);

    compare.active = compare.first;
    // Turned over the second cell while the first is active: the first goes from 0 to 1 and the
    // second stays at 2.
    TurnWheel(compare.second);
    EXPECT_EQ(compare.first->wheels, 1);
    EXPECT_EQ(compare.second->wheels, 2);

    // A hidden active cell takes nothing; the wheel stays where it was turned.
    compare.first->hide();
    TurnWheel(compare.second);
    EXPECT_EQ(compare.first->wheels, 1);
    EXPECT_EQ(compare.second->wheels, 3);
    m_frame->SetCompareFrame(nullptr);
}

}  // namespace

#include "launchercommands_test.moc"
