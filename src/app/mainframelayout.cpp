// The main frame's bar and pane layouts kept in config01.xml, full screen, the placements stored
// at close and the close itself with its wait for running network jobs.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>

#include "app/customizebars.h"
#include "app/mainframe.h"
#include "app/mainframehosting.h"
#include "app/netjobs.h"
#include "app/base/shellcommands.h"
#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"

// Moves the window's arrangement of bars, docks, shortcuts and options between the screen and
// MCLayoutNode objects, with ExchangeLayout working in both directions. One arrangement is on
// screen while the other waits in m_pOtherLayout; OnFullScreen swaps the two, and LoadLayouts and
// SaveLayouts carry both between memory and the file. OnClose runs the end of the session: it asks
// about running network jobs, waits for them, then stores the layouts and after them the
// placements.
Q_LOGGING_CATEGORY(lcLayout, "vl.app.layout", QtWarningMsg)

using namespace vlshell;

namespace {
// These names are the keys in the stored file. With a changed name, LoadLayouts no longer finds a
// layout saved earlier.
const QString kNormalLayout = QStringLiteral("NormalLayout");
const QString kFullScreenLayout = QStringLiteral("FullScreenLayout");
// The version of the dock state inside "DockingPane"; a state of another version is refused.
constexpr int kDockStateVersion = 1;
// The one toolbar OnFullScreen leaves visible when it has no usable stored layout.
constexpr int kFullScreenBar = 668;
// One border width of the system (SM_CXBORDER / SM_CYBORDER).
constexpr int kBorder = 1;
constexpr int kMaxIconSize = 64;

// The main frame's own docks; the secondary windows' docks are theirs.
QList<QDockWidget*> OwnDocks(const QMainWindow* window)
{
    return window->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// Checks the numbers of a node before they are cast to Qt enums. One bad value rejects the whole
// group: an icon size of 7 or 65 fails, and so does a dock option bit outside the six listed.
bool ValidOptions(const MCLayoutNode& node)
{
    const int allDockOptions = QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                               QMainWindow::AllowTabbedDocks | QMainWindow::ForceTabbedDocks |
                               QMainWindow::VerticalTabs | QMainWindow::GroupedDragging;
    return node.m_nIconSize >= 8 && node.m_nIconSize <= kMaxIconSize && node.m_nToolButtonStyle >= 0 &&
           node.m_nToolButtonStyle <= Qt::ToolButtonFollowStyle && (node.m_nDockOptions & ~allDockOptions) == 0;
}
}  // namespace

// node.m_bLoading picks the direction: false fills node from the window, true applies node to it.
// bWithControls is true for the file and false for the full screen switch, which leaves the
// buttons of the bars out of the record. It returns false only when the dock state is refused.
bool CMainFrame::ExchangeLayout(MCLayoutNode& node, bool bWithControls)
{
    if (!node.m_bLoading) {
        node.m_bHasCommandBars = true;
        // isHidden reads the state of the bar itself; isVisible would also be false whenever the
        // main window is not shown.
        node.m_bMenuBarVisible = !menuBar()->isHidden();
        node.m_bars.clear();
        for (int id : std::as_const(m_toolbarOrder)) {
            QToolBar* bar = m_toolbars.value(id);
            if (!bar) continue;
            MCBarLayout b;
            b.m_nId = id;
            b.m_strName = bar->objectName();
            b.m_bVisible = !bar->isHidden();
            b.m_bHasControls = bWithControls;
            // The buttons are kept as command ids with 0 for a separator, so the buttons 57601 and
            // 57634 with a separator between them become 57601, 0, 57634.
            if (bWithControls)
                for (QAction* a : bar->actions()) b.m_controls.push_back(a->isSeparator() ? 0 : a->data().toInt());
            node.m_bars.push_back(std::move(b));
        }
        node.m_bHasShortcuts = true;
        node.m_shortcuts.clear();
        // An action with two key sequences gives two entries under the same id. PortableText keeps
        // the key names independent of the platform and the language.
        for (QAction* a : m_pRegistry->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
            for (const QKeySequence& keys : a->shortcuts())
                node.m_shortcuts.emplace_back(a->data().toInt(), keys.toString(QKeySequence::PortableText));
        std::sort(node.m_shortcuts.begin(), node.m_shortcuts.end());
        node.m_bHasOptions = true;
        // The first bar speaks for all of them; without one, 16 and 0 are recorded.
        const QToolBar* first = m_toolbars.value(m_toolbarOrder.value(0));
        node.m_nIconSize = first ? first->iconSize().height() : 16;
        node.m_nToolButtonStyle = first ? static_cast<int>(first->toolButtonStyle()) : 0;
        node.m_nDockOptions = static_cast<int>(dockOptions());
        node.m_bHasDockingPane = true;
        node.m_nDockVersion = kDockStateVersion;
        node.m_dockState = saveState(kDockStateVersion);
        CustomBars().Store(node, bWithControls);
        return true;
    }

    // The dock state goes first: a state it refuses leaves everything as it was.
    if (node.m_bHasDockingPane) {
        if (node.m_nDockVersion != kDockStateVersion || !restoreState(node.m_dockState, kDockStateVersion)) {
            qCInfo(lcLayout) << "stored dock state refused; the arrangement stays";
            return false;
        }
    }
    // This runs after restoreState, which sets the visibility of the toolbars too, so the flags
    // recorded for each bar have the last word.
    if (node.m_bHasCommandBars) {
        menuBar()->setVisible(node.m_bMenuBarVisible);
        // The bars' own buttons are the program's; the stored controls of the bars are only a
        // record, what Customize placed comes back through the customization below.
        for (const MCBarLayout& b : node.m_bars)
            if (QToolBar* bar = m_toolbars.value(b.m_nId)) bar->setVisible(b.m_bVisible);
    }
    const bool options = node.m_bHasOptions && ValidOptions(node);
    if (options) {
        setDockOptions(QMainWindow::DockOptions(node.m_nDockOptions));
        for (QToolBar* bar : Toolbars())
            bar->setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(node.m_nToolButtonStyle));
    }
    // Placed controls, shortcut keys and the icon size and tooltips.
    MCLayoutNode custom;
    custom.m_bHasCommandBars = node.m_bHasCommandBars;
    custom.m_customControls = node.m_customControls;
    custom.m_bHasShortcuts = node.m_bHasShortcuts;
    custom.m_shortcuts = node.m_shortcuts;
    // The checked result is passed on, not the node's own flag: with bad options the placed
    // controls and shortcuts still reach the customization.
    custom.m_bHasOptions = options;
    custom.m_nIconSize = node.m_nIconSize;
    custom.m_bScreenTips = node.m_bScreenTips;
    custom.m_bShortcutsInTips = node.m_bShortcutsInTips;
    CustomBars().Load(custom, bWithControls);
    return true;
}

void CMainFrame::LoadLayouts()
{
    // Left null by each early return below, which makes OnFullScreen use its built-in arrangement.
    m_pOtherLayout.reset();
    // Without a data folder there is nowhere to keep the file.
    if (!QDir::isAbsolutePath(m_strConfigPath)) return;
    MCLayoutDocument document;
    if (!document.Load(m_strConfigPath)) {
        qCInfo(lcLayout) << "no usable" << m_strConfigPath << "- the default arrangement stays";
        return;
    }
    const MCLayoutNode* normal = document.Find(kNormalLayout);
    if (normal) {
        MCLayoutNode node = *normal;
        node.m_bLoading = true;
        // When the normal layout is refused, the full screen layout of the same file is not taken
        // either.
        if (!ExchangeLayout(node, true)) return;
    }
    const MCLayoutNode* full = document.Find(kFullScreenLayout);
    m_pOtherLayout = std::make_unique<MCLayoutNode>(full ? *full : MCLayoutNode(kFullScreenLayout));
}

void CMainFrame::OnFullScreen()
{
    m_bFullScreen = !m_bFullScreen;
    auto current = std::make_unique<MCLayoutNode>(kFullScreenLayout);
    // Recorded before the window changes at all. Both directions use the full screen name here;
    // SaveLayouts leaves full screen first, so the node it writes under that name really is the
    // full screen one.
    ExchangeLayout(*current, false);

    // The window takes its new geometry before the other layout is applied: dock sizes
    // restored into the old geometry would be laid out again and differ from those saved.
    const bool visible = isVisible();
    if (m_bFullScreen) {
        // For a maximised window geometry() is the maximised rectangle, while normalGeometry() is
        // the one it returns to when restored. Both are needed on the way back.
        m_rcNormal = geometry();
        m_rcRestore = normalGeometry();
        m_normalState = windowState();
        QScreen* monitor = screen() ? screen() : QGuiApplication::primaryScreen();
        // Changing a window flag hides the window in Qt, which is why its visibility was read
        // beforehand and show() is called again below.
        setWindowFlag(Qt::FramelessWindowHint, true);
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        // One pixel larger on each side: a 1920 x 1080 monitor at 0,0 gives a window at -1,-1 of
        // 1922 x 1082.
        if (monitor) setGeometry(monitor->geometry().adjusted(-kBorder, -kBorder, kBorder, kBorder));
        if (visible) show();
        statusBar()->hide();
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        const bool maximised = (m_normalState & Qt::WindowMaximized) != 0;
        // A maximised window first gets its restore rectangle and is then maximised, so that
        // un-maximising it later leads back to that size.
        setGeometry(maximised && m_rcRestore.isValid() ? m_rcRestore : m_rcNormal);
        if (visible) {
            if (maximised)
                showMaximized();
            else
                show();
        }
        statusBar()->show();
    }
    // Carries out the pending layout now, so the dock state below is restored into the final size.
    if (QLayout* l = layout()) l->activate();

    bool loaded = false;
    if (m_pOtherLayout && m_pOtherLayout->m_bHasCommandBars) {
        m_pOtherLayout->m_bLoading = true;
        loaded = ExchangeLayout(*m_pOtherLayout, false);
    }
    // Reached when no other layout is held, when it has no bars, or when its dock state was
    // refused. The menu bar is shown so that the commands stay within reach.
    if (!loaded) {
        for (QToolBar* bar : Toolbars()) bar->setVisible(bar == GetToolbar(kFullScreenBar));
        menuBar()->show();
        for (QDockWidget* dock : OwnDocks(this)) dock->hide();
    }
    // Only now may the old node go, as ExchangeLayout was reading it above.
    m_pOtherLayout = std::move(current);
    if (QLayout* l = layout()) l->activate();
    if (m_bFullScreen) SendCommand(kCmdToolLevelWindow);
}

void CMainFrame::SaveLayouts()
{
    if (!QDir::isAbsolutePath(m_strConfigPath)) return;
    // Brings the normal arrangement back on screen and moves the full screen one into
    // m_pOtherLayout. Without this step the full screen arrangement would be saved as the normal
    // one.
    if (m_bFullScreen) OnFullScreen();
    MCLayoutDocument document;
    MCLayoutNode normal(kNormalLayout);
    ExchangeLayout(normal, true);
    document.Append(normal);
    if (m_pOtherLayout) {
        MCLayoutNode other = *m_pOtherLayout;
        other.m_strName = kFullScreenLayout;
        document.Append(other);
    }
    if (!document.Save(m_strConfigPath)) qCWarning(lcLayout) << "could not write" << m_strConfigPath;
}

void CMainFrame::StorePlacements()
{
    for (int i = 0; i < static_cast<int>(m_hostedFrames.size()); ++i) {
        IVLHostedFrame* f = m_hostedFrames[static_cast<std::size_t>(i)].get();
        if (f && f->GetWindow()) VLStoreWindowPlacement(f->GetWindow(), VLHostedWindowName(i), f->m_placement);
    }
    VLStoreWindowPlacement(this, QStringLiteral("MainWindow"), m_wndPlacement);
}

// Tells the jobs to close, then keeps handling messages until the list is empty or m_nJobWaitMs
// has passed. Status rows that job threads queue to this window can thus still be delivered.
void CMainFrame::WaitForNetJobs()
{
    MCDlgWait wait;
    wait.Create(this);
    wait.SetWindowText(QStringLiteral("Terminating network transfer jobs..."));
    // Disabled, the window takes no second Close while the jobs wind down; the wait box stays live.
    setEnabled(false);
    if (QDialog* box = wait.GetWindow()) box->setEnabled(true);
    m_pJobs->CloseAll();
    QElapsedTimer clock;
    clock.start();
    while (!m_pJobs->IsEmpty()) {
        PumpMessages();
        // Handling messages may have emptied the list; testing again avoids a needless sleep or a
        // false time-out warning.
        if (m_pJobs->IsEmpty()) break;
        if (clock.hasExpired(m_nJobWaitMs)) {
            qCWarning(lcLayout) << "network jobs still running at close are left behind";
            break;
        }
        QThread::msleep(10);
    }
    wait.DestroyWindow();
    setEnabled(true);
}

// Returns true only when this call has done the closing work, and then leaves the event neither
// accepted nor ignored for the caller. False means the event is already answered.
bool CMainFrame::OnClose(QCloseEvent* event)
{
    if (m_bCloseDone) {
        event->accept();
        return false;
    }
    // The question box and the job wait both handle events, so another close can arrive while the
    // first is still in progress.
    if (m_bClosing) {
        event->ignore();
        return false;
    }
    m_bClosing = true;
    if (m_pJobs && !m_pJobs->IsEmpty()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("Varlo DICOM Viewer"),
            QStringLiteral("There are jobs in network transfer queue!\nClosing the program will terminate these "
                           "jobs.\n\nDo you wish to close the program?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            m_bClosing = false;
            event->ignore();
            return false;
        }
        WaitForNetJobs();
    }
    // The layouts come before the placements: SaveLayouts may leave full screen, and the main
    // window's placement must be taken after that.
    SaveLayouts();
    StorePlacements();
    m_bClosing = false;
    return true;
}

void CMainFrame::BuildLayoutCommands()
{
    m_commands.On(kCmdFullScreen, [this] { OnFullScreen(); });
    m_commands.OnUpdate(kCmdFullScreen, [this](MCCmdUI& ui) { ui.SetCheck(m_bFullScreen); });
    m_commands.On(kCmdCustomize, [this] { CustomBars().OpenSheet(); });
}
