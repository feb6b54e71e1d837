/*
 * Runs the main window: it builds the MDI area, toolbars, menus and command handlers and keeps
 * them in step with the active document. Commands go through the registry, whose route starts at
 * the active child frame and ends at the application. SetActiveDocument and OnDocumentClosed hand
 * the current document, or null, to the panes, combos and secondary windows. One timer serves the
 * views' animation and, less often, the command states. LoadFrame has to succeed before child
 * frames are added, because it creates the MDI area they live in.
 */
#include "app/mainframe.h"
#include "app/mainframeshell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "app/childframe.h"
#include "app/base/controllevelwindow.h"
#include "app/customwindowsdlg.h"
#include "app/dlgnavigation.h"
#include "app/base/infobar.h"
#include "app/mainframehosting.h"
#include "app/base/mdidocument.h"
#include "app/base/dicomdirpane.h"
#include "app/helpcommands.h"
#include "app/base/palettepanes.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/toolcommands.h"
#include "app/base/toolpropertiespane.h"
#include "app/varlodicomapp.h"
#include "app/base/zoompresets.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "media/ui/dlgstudypreview.h"
#include "ui/dlgtagdictionary.h"
#include "ui/pumpmessages.h"
#include "valueedit/dlguidgenerator.h"

Q_LOGGING_CATEGORY(lcFrame, "vl.app.mainframe", QtWarningMsg)

using namespace vlshell;

namespace {
constexpr int kTimerPeriodMs = 75;
constexpr int kIdleEveryTicks = 4;   // the command states follow about three times a second

QString ZoomText(double factor)
{
    // A factor of 1.5 gives "150.00 %"; the doubled percent sign prints as one.
    return QString::asprintf("%.2f %%", factor * 100.0);
}

// The toolbars: resource id, title, buttons (0 a separator), new row or right of the previous.
struct ToolbarSpec {
    int id;
    // Also becomes the bar's object name in AddToolbar.
    const char* title;
    bool newRow;
    std::vector<int> buttons;
};
// The order of the entries is the layout: CreateToolbars places each bar next to, or in a row
// below, the one listed before it. OnCreate walks the same table to give the window the shortcuts
// of these commands, so an id added here gets both a button and a working shortcut.
const std::vector<ToolbarSpec>& ToolbarSpecs()
{
    static const std::vector<ToolbarSpec> specs = {
        {128, "Main", true, {57601, 33265, 33061, 33388, 33646, 33554, 33636, 33552, 57607, 57609, 57602, 57664, 0,
                             33458, 33459, 33460, 0, 57643, 57644, 57634, 33350, 33315, 32808}},
        {147, "Zoom", false, {33576, 32987, 32806, 32832, 33070, 33071}},
        {570, "Rotate", false, {32855, 32856, 32859, 32860}},
        {579, "DICOMDIR", true, {33484, 0, 33485, 33486, 33487, 33488, 0, 33489, 33490, 33491, 33492, 0, 33493,
                                 33494, 33495, 33496}},
        {744, "Documents", false, {33864, 33865, 33866, 33867}},
        {238, "Frames", false, {32848, 32846, 33026, 32847, 32849}},
        {230, "Cine", false, {32835, 32836, 32837, 32838, 32839, 33690, 32809}},
        {326, "View", false, {32800, 33738, 32801, 32802, 32803, 33499}},
        {294, "Tools", true, {32952, 32953, 32976, 32977, 32978, 32959, 32960, 32961, 32962, 33001, 32963, 32965,
                              32973, 32964, 32970, 32971, 32967, 32968, 32955, 32969}},
        {663, "Panes", false, {659, 651, 697, 1014, 1013, 652, 657, 653, 650, 654, 658, 649, 656}},
        {668, "Full Screen", true, {33460, 0, 32952, 32953, 0, 32848, 32846, 33577, 32847, 32849, 0, 33576, 32806,
                                    32832, 33070, 33071}},
    };
    return specs;
}
}  // namespace

namespace {
// The live main frame when the application has none of its own (tests, embedded frames).
CMainFrame* g_pLatestFrame = nullptr;
}  // namespace

CMainFrame* VLMainFrame()
{
    // The application's own frame wins. Otherwise this is the frame constructed last, and null
    // once that frame is destroyed, so callers must be ready for null.
    if (auto* frame = dynamic_cast<CMainFrame*>(theApp.GetMainFrame())) return frame;
    return g_pLatestFrame;
}

// ---------------------------------------------------------------------------------------------
MCBgrWnd::MCBgrWnd(QWidget* parent) : QMdiArea(parent)
{
    setObjectName(QStringLiteral("MdiClient"));
    setBackground(m_clrBackground);
}

void MCBgrWnd::SetBackgroundColor(const QColor& color)
{
    // Updates are held back around the change so that the area repaints once, with the new colour
    // in place.
    setUpdatesEnabled(false);
    m_clrBackground = color;
    setBackground(color);
    setUpdatesEnabled(true);
}

void MCBgrWnd::LoadTileBitmap()
{
    // The bitmap mode stays off: the area is always painted in the plain colour.
    m_bBitmapMode = false;
}

// ---------------------------------------------------------------------------------------------
CMainFrame::CMainFrame()
{
    // The resources are registered first because the window icon below is read from them.
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(app);
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Varlo DICOM Viewer"));
    setWindowIcon(QIcon(QStringLiteral(":/app/vlviewer.svg")));
    g_pLatestFrame = this;
    VLAddMainFrameShell(this);
    m_pRegistry = new MCCommandRegistry(this);
    // The registry gets a function and not a finished list, so the route can follow whichever
    // child is active. Registry and command map are set up here because OnCreate already asks the
    // registry for the toolbars' actions.
    m_pRegistry->SetRoute([this] { return CommandRoute(); });
    BuildCommandMap();
    LoadNetTransferList();
}

CMainFrame::~CMainFrame()
{
    SaveNetTransferList();
    if (m_nTimerId) killTimer(m_nTimerId);
    DestroyDockingPanes();
    // The children go first, while the frame's members still exist, and without fan-out.
    if (m_pMdiClient) {
        // Deleting the area would otherwise send subWindowActivated, and the children's destroyed
        // signals, into OnChildActivated and OnDocumentClosed while the window is being taken
        // apart.
        disconnect(m_pMdiClient, nullptr, this, nullptr);
        // Closed frames whose destruction waits for a command's end included.
        for (CChildFrame* child : m_pMdiClient->findChildren<CChildFrame*>()) disconnect(child, nullptr, this, nullptr);
        delete m_pMdiClient;
        m_pMdiClient = nullptr;
    }
    m_childFrames.clear();
    if (g_pLatestFrame == this) g_pLatestFrame = nullptr;
    VLRemoveMainFrameShell(this);
}

bool CMainFrame::LoadFrame()
{
    return OnCreate();
}

bool CMainFrame::OnCreate()
{
    // A second call changes nothing. The flag is set only at the very end, so a failed attempt
    // does not count as created.
    if (m_bCreated) return true;
    // The MDI client and its background.
    m_pMdiClient = new MCBgrWnd(this);
    m_clrClientBackground = palette().color(QPalette::Dark);
    m_pMdiClient->SetBackgroundColor(m_clrClientBackground);
    m_pMdiClient->LoadTileBitmap();
    m_pMdiClient->setViewMode(QMdiArea::SubWindowView);
    m_pMdiClient->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(m_pMdiClient);
    connect(m_pMdiClient, &QMdiArea::subWindowActivated, this, &CMainFrame::OnChildActivated);

    CreateStatusBar();
    menuBar()->setObjectName(QStringLiteral("Menu Bar"));
    // On failure the method ends before the timer is started and before m_bCreated is set.
    if (!CreateToolbars()) return false;
    CreateDockingPanes();

    // Shortcuts work whether or not their command stands on the menu shown.
    for (const ToolbarSpec& spec : ToolbarSpecs())
        for (int id : spec.buttons)
            if (id > 0) addAction(m_pRegistry->Action(id));
    // QWidget::addAction moves an action the window already holds instead of doubling it, so an id
    // may stand both here and in the toolbar table.
    for (int id : {kCmdRulers, kCmdGrid, kCmdPaletteGrayscale, kCmdHelpFinder, kCmdFileOpen, kCmdEditWindow,
                   kCmdTileWindow})
        addAction(m_pRegistry->Action(id));

    m_strConfigPath = theApp.GetDataFolder() + QStringLiteral("config01.xml");
    LoadLayouts();
    // The custom palettes have to be loaded before ReloadMenu, which builds their menu.
    LoadCustomPalettes();
    ReloadMenu();
    ApplyTheme();
    // Started last, because OnTimer refreshes the command states and serves the views, and so
    // expects the bars, panes and menus to be in place.
    m_nTimerId = startTimer(kTimerPeriodMs);
    m_bCreated = true;
    UpdateCommandUI();
    return true;
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QString::number(kStatusBarId));
    for (const char* text : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(text), bar);
        label->setObjectName(QString::fromLatin1(text));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // Permanent widgets sit at the right end of the bar, where the text of showMessage does
        // not cover them.
        bar->addPermanentWidget(label);
        m_indicators.push_back(label);
    }
    bar->showMessage(QStringLiteral("Ready"));
}

// Builds one bar from its id list: 0 is a separator, an id for which OnCreateControl returns a
// widget becomes that control, and every other id becomes the registry's action. The bar is
// recorded here but not yet docked; CreateToolbars does that.
QToolBar* CMainFrame::AddToolbar(int resourceId, const QString& title, const std::vector<int>& buttons)
{
    auto* bar = new QToolBar(title, this);
    bar->setObjectName(title);
    bar->setIconSize(QSize(16, 16));
    bar->setProperty("vlToolbarId", resourceId);
    for (int id : buttons) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        if (QWidget* control = OnCreateControl(id, resourceId)) {
            QAction* a = bar->addWidget(control);
            // The action returned by addWidget stands for the widget, not for the command, so the
            // command id is kept in its data.
            a->setData(id);
            continue;
        }
        bar->addAction(m_pRegistry->Action(id));
    }
    m_toolbars.insert(resourceId, bar);
    // Keeps the order of creation, which DockRightOf and Toolbars walk.
    m_toolbarOrder.push_back(resourceId);
    return bar;
}

bool CMainFrame::CreateToolbars()
{
    QToolBar* previous = nullptr;
    for (const ToolbarSpec& spec : ToolbarSpecs()) {
        QToolBar* bar = AddToolbar(spec.id, QString::fromUtf8(spec.title), spec.buttons);
        if (!bar) {
            // Only the Full Screen bar may be missing.
            if (spec.id != 668) return false;
            break;
        }
        // A break has to be added before the bar that starts the new row, and the very first bar
        // needs none. By the table, Main opens the first row, Zoom and Rotate go to its right, and
        // DICOMDIR starts the second row.
        if (spec.newRow || !previous) {
            if (previous) addToolBarBreak(Qt::TopToolBarArea);
            addToolBar(Qt::TopToolBarArea, bar);
        } else {
            DockRightOf(bar, previous);
        }
        previous = bar;
    }
    if (QToolBar* full = GetToolbar(668)) full->hide();   // shown only in full screen
    return true;
}

void CMainFrame::DockRightOf(QToolBar* bar, QToolBar* reference)
{
    // Without a reference the top area is used.
    const Qt::ToolBarArea area = reference ? toolBarArea(reference) : Qt::TopToolBarArea;
    // The bar that follows the reference in its area, if any, gets the new bar before it.
    QToolBar* next = nullptr;
    bool seen = false;
    for (int id : std::as_const(m_toolbarOrder)) {
        QToolBar* t = m_toolbars.value(id);
        // AddToolbar has already put the new bar into the order list, so it must be passed over
        // here or it could be taken for its own neighbour.
        if (!t || t == bar) continue;
        if (seen && toolBarArea(t) == area) {
            next = t;
            break;
        }
        if (t == reference) seen = true;
    }
    // A neighbour that starts a row cannot serve as the anchor: inserting before it would put the
    // bar into that next row and not beside the reference. The bar then goes to the end of the
    // area, as it also does when nothing follows the reference, which is the normal case while the
    // bars are first being created.
    if (next && !toolBarBreak(next))
        insertToolBar(next, bar);
    else
        addToolBar(area, bar);
}

// Chooses by command and toolbar together, so the same id can be a combo on one bar and a plain
// button on another. A null result tells AddToolbar to use the ordinary action. The file open and
// level/window commands get their split button on whichever bar they stand.
QWidget* CMainFrame::OnCreateControl(int id, int toolbarId)
{
    if (id == kCmdZoomCombo && toolbarId == 147) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("ZoomCombo"));
        combo->setEditable(false);
        combo->setFixedWidth(80);
        for (double f : ZoomPresets) combo->addItem(ZoomText(f));
        // Just a starting value; ShowZoom moves the combo to the real factor once a document is
        // shown.
        combo->setCurrentIndex(3);
        combo->setToolTip(QStringLiteral("Zoom Combo Box"));
        // QComboBox sends activated only for a choice made by the user. The setCurrentIndex calls
        // in ShowZoom therefore do not come back here as a zoom change; currentIndexChanged would
        // cause that loop.
        connect(combo, &QComboBox::activated, this, &CMainFrame::OnZoomComboSelection);
        m_pZoomCombo = combo;
        return combo;
    }
    if ((id == kCmdFrameCombo && toolbarId == 238) || (id == kCmdFullScreenFrameCombo && toolbarId == 668)) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(id == kCmdFrameCombo ? QStringLiteral("FrameCombo") : QStringLiteral("FullScreenFrameCombo"));
        combo->setEditable(false);
        combo->setFixedWidth(60);
        combo->setToolTip(QStringLiteral("Frame Combo Box"));
        // Both frame combos share one handler, and activated again keeps the index changes made in
        // RefreshFrameToolbars and RebuildFrameCombos from being taken for a user's choice.
        connect(combo, &QComboBox::activated, this, &CMainFrame::OnFrameComboSelection);
        (id == kCmdFrameCombo ? m_pFrameCombo : m_pFullScreenFrameCombo) = combo;
        return combo;
    }
    if (id == kCmdFileOpen || id == kCmdLevelWindowPresets) {
        // Split button: the button runs the command, the arrow opens its menu.
        auto* button = new QToolButton(this);
        button->setDefaultAction(m_pRegistry->Action(id));
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setAutoRaise(true);
        auto* menu = new QMenu(button);
        if (id == kCmdFileOpen) {
            m_pRecentFileMenu = menu;
            // Filled each time it opens, so the menu shows the recent files as they are at that
            // moment.
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillRecentFileMenu(menu); });
        }
        else
            new CControlLevelWindow(menu, [this](int preset) { SendCommand(preset); });
        button->setMenu(menu);
        return button;
    }
    return nullptr;
}

void CMainFrame::FillRecentFileMenu(QMenu* menu)
{
    // QMenu::clear deletes only actions the menu itself owns. The disabled placeholder goes, while
    // the registry's recent file actions survive and are given new texts below.
    menu->clear();
    const QStringList& files = theApp.RecentFiles().Entries();
    if (files.isEmpty()) {
        QAction* none = menu->addAction(QStringLiteral("Recent File"));
        none->setEnabled(false);
        return;
    }
    for (int i = 0; i < files.size() && i < kRecentFileCount; ++i) {
        QAction* a = m_pRegistry->Action(kCmdRecentFile1 + i);
        // The first entry, say /data/a.dcm, reads "&1 /data/a.dcm", so the key 1 picks it. The
        // path is filled in last, so a "%1" inside a file name is not mistaken for a placeholder.
        a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(files.at(i)));
        menu->addAction(a);
    }
    // The actions were only just put on the menu, so their states are brought up to date before it
    // is drawn.
    m_pRegistry->UpdateActions(menu->actions());
}

void CMainFrame::ApplyTheme()
{
    // One consistent style for bars and client: the platform's own.
    update();
    for (QToolBar* bar : Toolbars()) bar->update();
    if (m_pMdiClient) m_pMdiClient->viewport()->update();
}

QList<QToolBar*> CMainFrame::Toolbars() const
{
    QList<QToolBar*> bars;
    for (int id : m_toolbarOrder)
        if (QToolBar* t = m_toolbars.value(id)) bars.push_back(t);
    return bars;
}

namespace {

void CollectShortcuts(const QMenu* menu, QList<QKeySequence>& keys)
{
    // An entry that has a submenu counts only through the entries inside it, to any depth.
    for (const QAction* a : menu->actions()) {
        if (a->menu())
            CollectShortcuts(a->menu(), keys);
        else
            keys += a->shortcuts();
    }
}

// The title without its mnemonic mark ("&&" stays a literal ampersand).
QString WithoutMnemonic(const QString& title)
{
    // "&File" comes out as "File". An ampersand that ends the title has nothing to mark and is
    // kept.
    QString out;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == QLatin1Char('&') && i + 1 < title.size()) {
            if (title[i + 1] == QLatin1Char('&'))
                out += title[++i];
            continue;
        }
        out += title[i];
    }
    return out;
}

// A menu title whose mnemonic a command's shortcut also uses gives way to the command, as
// accelerators come before menu mnemonics; Qt would take the two as ambiguous and run neither.
void DropMnemonicsOfShortcuts(QMenuBar* bar)
{
    // Two passes are needed, because a shortcut deep in one menu can clash with the title of
    // another. If some command uses Alt+T, the title "&Tools" becomes "Tools" and the key is left
    // to the command. Only shortcuts of commands on the bar's menus are collected.
    QList<QKeySequence> keys;
    for (QAction* a : bar->actions())
        if (a->menu()) CollectShortcuts(a->menu(), keys);
    for (QAction* a : bar->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
        if (a->menu() && !mnemonic.isEmpty() && keys.contains(mnemonic)) a->setText(WithoutMnemonic(a->text()));
    }
}

}  // namespace

void CMainFrame::ReloadMenu(bool bForce)
{
    // The old menus go with the bar; a command started from one of them, and any pump under
    // way, must return first.
    if (VLUiBusy()) {
        // Requests made during one busy spell are merged into a single later call, and one forced
        // request makes that call forced: false, then true, then false ends in ReloadMenu(true).
        m_bMenuReloadForced = m_bMenuReloadForced || bForce;
        if (m_bMenuReloadPending) return;
        m_bMenuReloadPending = true;
        VLAfterUiBusy(this, [this] {
            const bool forced = m_bMenuReloadForced;
            // Both flags are cleared before the call, so that ReloadMenu can queue itself again if
            // it finds the interface busy once more.
            m_bMenuReloadPending = m_bMenuReloadForced = false;
            ReloadMenu(forced);
        });
        return;
    }
    const MCDocument* doc = ActiveViewDocument();
    const int menuId = doc && doc->IsDicomDocument() ? kMenuDicomDocument : kMenuNoDocument;
    // Switching between two DICOM documents needs the same menu, so nothing is rebuilt. An empty
    // bar is filled even when the ids agree, and callers pass bForce when the menu's contents
    // changed but its id did not.
    if (!bForce && menuId == m_nMenuId && !menuBar()->actions().isEmpty()) return;
    QMenu* root = BuildMenu(menuId);
    BuildCustomPalettesMenu(root);
    BuildExternalToolsMenu(root);
    QMenuBar* bar = menuBar();
    // The menus of the previous bar go with it; the actions belong to the registry.
    const QList<QAction*> old = bar->actions();
    bar->clear();
    for (QAction* a : old)
        if (QMenu* m = a->menu()) m->deleteLater();
    for (QAction* a : root->actions()) {
        QMenu* m = a->menu();
        if (!m) continue;
        // The menu must leave root, which is deleted below together with its children. The window
        // flags are passed along because setParent without them would turn the popup into an
        // ordinary child widget.
        m->setParent(bar, m->windowFlags());
        bar->addMenu(m);
    }
    // Runs only now because it compares the titles and shortcuts of the menus as they stand on the
    // bar.
    DropMnemonicsOfShortcuts(bar);
    // The search goes down into submenus. It can also meet menus of the previous bar, which remain
    // children of the bar until their deferred deletion; the second property marks those already
    // connected, so no menu is filled twice for one opening.
    for (QMenu* m : bar->findChildren<QMenu*>())
        if (m->property("vlRecentFiles").toBool() && !m->property("vlRecentConnected").toBool()) {
            m->setProperty("vlRecentConnected", true);
            connect(m, &QMenu::aboutToShow, this, [this, m] { FillRecentFileMenu(m); });
        }
    root->deleteLater();
    m_nMenuId = menuId;
}

QMenu* CMainFrame::FindMenu(const QStringList& path) const
{
    // Goes down one level for each title: the first is looked up on the bar, the second in the
    // menu just found, and so on. An empty path gives null, and so does a title missing at any
    // level.
    QList<QAction*> actions = menuBar()->actions();
    QMenu* found = nullptr;
    for (const QString& text : path) {
        found = nullptr;
        // By the title as the menu tables give it (the menu's object name): a title may have
        // lost its mnemonic to a shortcut.
        for (QAction* a : actions)
            if (a->menu() && (a->menu()->objectName() == text || a->text() == text)) {
                found = a->menu();
                break;
            }
        if (!found) return nullptr;
        actions = found->actions();
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
std::vector<IVLCommandTarget*> CMainFrame::CommandRoute()
{
    // The active child's own targets stand first, followed by this frame and the application. With
    // no active child only the last two remain, so a command that needs a view or document finds
    // no handler among the child's targets.
    std::vector<IVLCommandTarget*> route;
    if (CChildFrame* child = ActiveChildFrame()) route = child->CommandRoute();
    route.push_back(this);
    route.push_back(&VLAppCommandTarget());
    return route;
}

void CMainFrame::UpdateCommandUI()
{
    m_pRegistry->UpdateAllActions();
    // The combos are widgets and not registry actions, so their state is set by hand. Zoom needs
    // an active DICOM document, and the frame combos need one with at least two frames.
    if (m_pZoomCombo) {
        const MCDocument* doc = ActiveViewDocument();
        m_pZoomCombo->setEnabled(doc && doc->IsDicomDocument());
    }
    for (QComboBox* combo : {m_pFrameCombo, m_pFullScreenFrameCombo}) {
        if (!combo) continue;
        MCDocument* doc = GetActiveDicomDocument();
        combo->setEnabled(doc && doc->GetFrameCount() > 1);
    }
}

bool CMainFrame::SendCommand(int id)
{
    const bool handled = m_pRegistry->Execute(id);
    if (handled)
        qCInfo(lcFrame) << "command" << id << "handled";
    else
        qCInfo(lcFrame) << "command" << id << "has no handler in this build";
    return handled;
}

void CMainFrame::PostCommand(int id)
{
    // The zero timer runs the command once control is back in the event loop, so the caller can
    // finish first and gets no result. If the frame is destroyed before that, the command is
    // dropped.
    QPointer<CMainFrame> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (self) self->SendCommand(id);
    });
}

void CMainFrame::BuildCommandMap()
{
    // The handlers capture the frame and look up the active child or document when they run, so
    // nothing about the current document may be stored while the map is being built.
    MCCommandMap& m = m_commands;
    m.On(kCmdRefreshFrameToolbars, [this] {
        RefreshFrameToolbars();
        RefreshFontPanes();
    });
    m.On(kCmdFileOpenFromRunningCopy, [this] {
        // The name comes with the hand-over itself: the user's clipboard is neither read nor
        // emptied, so whatever text it holds is never taken for a file to open.
        const QString name = m_strHandedOverFile;
        // Cleared before the file is opened, so each hand-over is used once. The command sent
        // again without a new name finds an empty string and does nothing.
        m_strHandedOverFile.clear();
        // A folder or DICOMDIR opens as it does when named on the command line.
        if (!name.isEmpty() && !theApp.OpenFolderOrDicomDir(name, this) && !theApp.OpenDocumentFile(name))
            qCInfo(lcFrame) << "handed-over file could not be opened:" << name;
    });
    m.On(kCmdEditWindow, [this] { OnEditWindow(); });
    m.OnUpdate(kCmdEditWindow, [this](MCCmdUI& ui) { ui.SetCheck(m_nDisplayMode == 0); });
    m.On(kCmdTileWindow, [this] { OnTileWindow(); });
    m.OnUpdate(kCmdTileWindow, [this](MCCmdUI& ui) { ui.SetCheck(m_nDisplayMode == 1); });

    for (int id = kCmdFirstWindow; id <= kCmdLastWindow; ++id) {
        const int offset = id - kCmdFirstWindow;   // first, previous, next, last
        // Gives the index to activate, or -1 when there is nowhere to go; the handler and the
        // state update share it, so the command is enabled exactly when it would move. With four
        // frames and index 1 active the results are 0, 0, 2 and 3. At index 3, next and last both
        // give -1.
        const auto target = [this, offset]() -> int {
            const QList<CChildFrame*> frames = ChildFrames();
            CChildFrame* active = ActiveChildFrame();
            if (frames.size() < 2 || !active) return -1;
            const int at = static_cast<int>(frames.indexOf(active));
            switch (offset) {
            case 0: return at != 0 ? 0 : -1;
            case 1: return at > 0 ? at - 1 : -1;
            case 2: return at >= 0 && at < frames.size() - 1 ? at + 1 : -1;
            default: return at != frames.size() - 1 ? static_cast<int>(frames.size()) - 1 : -1;
            }
        };
        m.On(id, [this, target] {
            const int to = target();
            if (to >= 0) ActivateWindowAt(to);
        });
        m.OnUpdate(id, [target](MCCmdUI& ui) { ui.Enable(target() >= 0); });
    }
    // Undo, Redo and Copy Image act on the active document's frame: without a document (or a
    // document that does not take them) there is nothing to undo or copy.
    for (int id : {kCmdEditUndo, kCmdEditRedo, kCmdEditCopy})
        m.OnUpdate(id, [this, id](MCCmdUI& ui) {
            // Only the child's own route is asked. Asking the full route of CommandRoute would let
            // a handler in the frame or the application enable these commands with no document
            // open.
            bool handled = false;
            if (CChildFrame* child = ActiveChildFrame())
                for (IVLCommandTarget* t : child->CommandRoute()) handled = handled || (t && t->HasCommandHandler(id));
            ui.Enable(handled);
        });
    m.On(kCmdWindowCloseAll, [this] { OnCloseAll(); });
    m.On(kCmdCloseAllOtherWindows, [this] { OnCloseAllOtherWindows(); });
    m.OnUpdate(kCmdCloseAllOtherWindows, [this](MCCmdUI& ui) {
        const MCDocument* doc = ActiveViewDocument();
        ui.Enable(doc && doc->IsDicomDocument());
    });
    m.On(kCmdWindowList, [this] {
        MCDlgWindowList dlg(this, this);
        dlg.DoModal();
    });
    // The toolkit's own window list is the same list here.
    m.On(kCmdMoreWindows, [this] {
        MCDlgWindowList dlg(this, this);
        dlg.DoModal();
    });
    m.On(kCmdViewDictionary, [this] {
        MCDlgTagDictionary dlg(this);
        dlg.DoModal();
    });
    m.On(kCmdWindowCascade, [this] { m_pMdiClient->cascadeSubWindows(); });
    // QMdiArea has a single tiling arrangement, so these three commands share it.
    m.On(kCmdWindowTileHorz, [this] { m_pMdiClient->tileSubWindows(); });
    m.On(kCmdWindowTileVert, [this] { m_pMdiClient->tileSubWindows(); });
    m.On(kCmdWindowArrange, [this] { m_pMdiClient->tileSubWindows(); });
    m.On(kCmdApplyPalettesToAll, [this] { OnApplyPalettesToAll(); });
    BuildRuntimeMenuCommands();
    m.On(kCmdGeneralOptions, [this] { OnGeneralOptions(); });
    RegisterCdrExport(m);
    m.OnUpdate(kCmdApplyPalettesToAll,
               [](MCCmdUI& ui) { ui.SetCheck(g_pUserOptions && g_pUserOptions->m_bApplyPalettesToAll); });
    m.On(kCmdLevelWindowPresets, [this] {
        MCDlgCustomWindows dlg(this);
        dlg.DoModal();
    });
    m.OnRange(kCmdLevelWindowPresetFirst, kCmdLevelWindowPresetLast, [this](int id) {
        // The id's distance from the first preset command is the index into WindowPresets: the
        // first id plus 2 applies the third preset. The id range can be longer than the list, and
        // an id past its end does nothing.
        const std::size_t k = static_cast<std::size_t>(id - kCmdLevelWindowPresetFirst);
        MCDocument* doc = GetActiveDicomDocument();
        if (doc && k < theApp.WindowPresets.size())
            doc->SetWindowLevel(theApp.WindowPresets[k].m_nCenter, theApp.WindowPresets[k].m_nWidth);
    });
    m.OnUpdateRange(kCmdLevelWindowPresetFirst, kCmdLevelWindowPresetLast, [this](MCCmdUI& ui) {
        const MCDocument* doc = GetActiveDicomDocument();
        ui.Enable(doc && doc->HasCurrentImage());
    });
    m.OnRange(kCmdRecentFile1, kCmdRecentFile1 + kRecentFileCount - 1, [](int id) {
        // Held as a copy, so the name passed on stays valid even if opening the file changes the
        // recent list.
        const QStringList files = theApp.RecentFiles().Entries();
        const int k = id - kCmdRecentFile1;
        if (k < files.size()) theApp.OpenDocumentFile(files.at(k));
    });
    // Always grayed placeholders of the run-time menus.
    for (int id : {kCmdCustomPaletteNotFound, kCmdExternalToolsNotConfigured})
        m.OnUpdate(id, [](MCCmdUI& ui) { ui.Enable(false); });
    m.On(kCmdAppExit, [this] {
        // The window may be hidden (an embedded run), so end the loop explicitly.
        if (close()) QCoreApplication::quit();
    });
    m.On(kCmdUidGenerator, [] {
        MCDlgUIDGenerator dialog(nullptr);
        dialog.DoModal();
    });
    BuildLayoutCommands();
    BuildHostingCommands();
    VLSetUpHelp(m);
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::ShowMaximizedAtStartUp()
{
    showMaximized();
    // repaint draws at once, without waiting for the event loop, so the window has its content
    // while start-up continues.
    repaint();
}

void CMainFrame::BringToFront()
{
    // A minimised window is restored first, since raise and activateWindow alone would not bring
    // it back to its normal size.
    if (isMinimized()) showNormal();
    if (!isVisible()) show();
    raise();
    activateWindow();
}

void CMainFrame::OpenHandedOverFile(const QString& path)
{
    BringToFront();
    // Must be set before the command is sent, because the handler takes the name from this member.
    m_strHandedOverFile = path;
    SendCommand(kCmdFileOpenFromRunningCopy);
}

void CMainFrame::EnableFileDrop()
{
    setAcceptDrops(true);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    // dragEnterEvent accepts any drag that carries URLs, so the sorting out happens here: each
    // local file is opened by itself, and other URLs are passed over without a message.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) theApp.OpenDocumentFile(url.toLocalFile());
    event->acceptProposedAction();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!OnClose(event)) return;
    // Every document gets its say before the window goes.
    for (CChildFrame* child : ChildFrames()) {
        if (!child->close()) {
            event->ignore();
            return;
        }
    }
    // Stopped only when every child has agreed, so that a refused close leaves a window whose
    // command states still update. The id is set to 0 so that the destructor does not kill the
    // timer again.
    if (m_nTimerId) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
    }
    m_bCloseDone = true;
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::AddChildFrame(CChildFrame* frame)
{
    // Needs the MDI area from OnCreate; the area takes the child over as one of its subwindows.
    m_pMdiClient->addSubWindow(frame);
    m_childFrames.push_back(frame);
    connect(frame, &CChildFrame::frameClosing, this, &CMainFrame::OnChildClosing);
    // When destroyed is sent, Qt has already cleared the guarded pointers to the object. The dead
    // entry is therefore found by comparing with an empty QPointer, and only then does
    // OnDocumentClosed look at which children remain.
    connect(frame, &QObject::destroyed, this, [this] {
        m_childFrames.removeAll(QPointer<CChildFrame>());
        OnDocumentClosed();
    });
}

void CMainFrame::OnChildClosing(CChildFrame* frame)
{
    // The child leaves the list as soon as it starts closing, though it is destroyed later. From
    // here on ActiveChildFrame, ChildFrames and the window list no longer count it, even while the
    // MDI area still holds it.
    m_childFrames.removeAll(QPointer<CChildFrame>(frame));
    m_childFrames.removeAll(QPointer<CChildFrame>());
}

CChildFrame* CMainFrame::ActiveChildFrame() const
{
    if (!m_pMdiClient) return nullptr;
    auto* child = qobject_cast<CChildFrame*>(m_pMdiClient->activeSubWindow());
    if (child && !m_childFrames.contains(QPointer<CChildFrame>(child))) return nullptr;   // closing
    return child;
}

QList<CChildFrame*> CMainFrame::ChildFrames() const
{
    QList<CChildFrame*> frames;
    for (const QPointer<CChildFrame>& f : m_childFrames)
        if (f) frames.push_back(f);
    return frames;
}

MCView* CMainFrame::ActiveView() const
{
    CChildFrame* child = ActiveChildFrame();
    return child ? child->GetActiveView() : nullptr;
}

MCDocument* CMainFrame::ActiveViewDocument() const
{
    // A hidden main window counts as having no active document: ReloadMenu then picks the menu
    // without a document, and the zoom and frame combos are disabled.
    if (!isVisible()) return nullptr;
    MCView* view = ActiveView();
    return view ? view->GetDocument() : nullptr;
}

MCDocument* CMainFrame::GetActiveDicomDocument() const
{
    MCDocument* doc = ActiveViewDocument();
    return doc && doc->IsDicomDocument() ? doc : nullptr;
}

void CMainFrame::OnChildActivated(QMdiSubWindow* window)
{
    auto* child = qobject_cast<CChildFrame*>(window);
    // The former child is told that it lost the activation before the new one is told that it
    // gained it. Qt also sends this signal with a null window when no child is active; then only
    // the first half applies, and the last active child becomes null.
    if (m_pLastActive && m_pLastActive != child) m_pLastActive->OnMDIActivate(false);
    m_pLastActive = child;
    if (child) {
        // Children are always maximised.
        if (!child->isMaximized()) child->showMaximized();
        child->OnMDIActivate(true);
    }
    // The new child may hold another kind of document, or there may be none, so the menu is
    // checked again; it stays as it is when the kind has not changed.
    ReloadMenu();
    m_pRegistry->RequestUpdate();
}

void CMainFrame::ActivateWindowAt(int index)
{
    // The index counts the open children in the order they were added, not in stacking order; the
    // commands for the first, previous, next and last window count in the same way.
    const QList<CChildFrame*> frames = ChildFrames();
    if (index < 0 || index >= frames.size()) return;
    m_pMdiClient->setActiveSubWindow(frames.at(index));
}

void CMainFrame::SetSecondaryFrame(int index, IVLSecondaryFrame* frame)
{
    // Slot 0 is the localizer and slots 1 to 4 are the extra views, as the getters below read
    // them. Null empties a slot, and an index out of range is ignored.
    if (index >= 0 && index < static_cast<int>(m_secondary.size())) m_secondary[static_cast<std::size_t>(index)] = frame;
}

std::vector<IVLSecondaryFrame*> CMainFrame::SecondaryFrames() const
{
    std::vector<IVLSecondaryFrame*> frames;
    for (IVLSecondaryFrame* f : m_secondary)
        if (f) frames.push_back(f);
    // The compare and MPR frames have members of their own and come last. Code that hands out the
    // active document has to leave them out by comparing with these members.
    if (m_pCompareFrame) frames.push_back(m_pCompareFrame);
    if (m_pMPRFrame) frames.push_back(m_pMPRFrame);
    return frames;
}

// ---------------------------------------------------------------------------------------------
// Fan-out operations. Panes and secondary windows that do not exist yet are skipped.
void CMainFrame::SetActiveDocument(MCDocument* document)
{
    // The document of another child frame (a series that finished loading after an older frame
    // took the activation back) brings its frame to the top, whose activation shows it
    // everywhere; a frame never takes another frame's document.
    CChildFrame* own = document ? document->GetFrame() : nullptr;
    // A frame that is already closing has left m_childFrames and must not be activated again; its
    // document is then treated as one without a frame.
    if (own && !m_childFrames.contains(QPointer<CChildFrame>(own))) own = nullptr;
    if (own && own != ActiveChildFrame()) {
        m_pMdiClient->setActiveSubWindow(own);
        // Shown by the activation, or kept behind the frame that stays active.
        if (ActiveChildFrame()) return;
    }
    SetSmallPanesDocument(document);
    // A null document also empties the active child. Any other document reaches the child only if
    // it is that child's own, which keeps one frame from showing another's document.
    if (CChildFrame* child = ActiveChildFrame(); child && (!document || own == child)) {
        child->SetDocument(document);
        if (MCInfoBar* bar = child->GetInfoBar()) bar->SetDocument(document);
    }
    if (IVLLevelWindowPane* pane = GetLevelWindowPane()) pane->SetDocument(document);
    if (IVLColorSchemePane* pane = GetColorSchemePane()) pane->SetDocument(document);
    if (IVLToolPropertiesPane* pane = GetToolPropertiesPane()) pane->SetDocument(document);
    SelectPaletteInPane(document ? document->GetCurrentPaletteIndex() : 0);
    RebuildThumbnailList(document);
    if (!m_bListActivation) RebuildDocumentLists();
    if (auto* pane = dynamic_cast<IVLDicomDirPane*>(GetPaneWindow(kPaneDicomDir))) pane->SetDocument(document);
    // The compare and MPR frames are passed over, so a change of the active document does not
    // replace what they show.
    for (IVLSecondaryFrame* f : SecondaryFrames())
        if (f != m_pCompareFrame && f != m_pMPRFrame) f->SetDocument(document);
    if (document) {
        MCView* view = document->GetView();
        // A document that has no view yet is shown as 100 %.
        ShowZoom(view ? view->GetZoom() : 1.0);
        const int tool = theApp.m_nCurrentTool;
        // Tools 10, 23 and 24 do not stay selected for a large dataset; the choice falls back to
        // tool 1. ApplyCurrentTool must follow, because setting the number alone would leave the
        // command states and the secondary frames on the old tool.
        if (document->IsLargeDataset() && (tool == 10 || tool == 23 || tool == 24)) {
            theApp.m_nCurrentTool = 1;
            ApplyCurrentTool();
        }
    }
    RebuildFrameCombos();
}

void CMainFrame::OnDocumentLoaded(MCDocument* document)
{
    // Done before the activation, because SetActiveDocument can return early, or skip the lists
    // while m_bListActivation is set, and the new document would then be missing from them.
    RebuildDocumentLists();
    SetActiveDocument(document);
}

void CMainFrame::OnDocumentClosed()
{
    // Another child is still active, so the panes stay as they are and only the lists lose an
    // entry. The full reset below is for the case that no child is active any more.
    if (ActiveChildFrame()) {
        RebuildDocumentLists();
        return;
    }
    RebuildFrameCombos();
    SetSmallPanesDocument(nullptr);
    if (IVLLevelWindowPane* pane = GetLevelWindowPane()) pane->SetDocument(nullptr);
    if (IVLColorSchemePane* pane = GetColorSchemePane()) {
        pane->SetDocument(nullptr);
        pane->OnGrayscale();
    }
    if (IVLToolPropertiesPane* pane = GetToolPropertiesPane()) pane->ResetPages();
    SelectPaletteInPane(0);
    RebuildThumbnailList(nullptr);
    RebuildDocumentLists();
    if (auto* pane = dynamic_cast<IVLDicomDirPane*>(GetPaneWindow(kPaneDicomDir))) pane->SetDocument(nullptr);
    for (IVLSecondaryFrame* f : SecondaryFrames())
        if (f != m_pCompareFrame && f != m_pMPRFrame) f->SetDocument(nullptr);
    // With no active document this changes the bar to the menu for no document.
    ReloadMenu();
}

void CMainFrame::ShowZoom(double factor)
{
    if (MCDlgNavigation* nav = GetNavigationPane()) nav->ShowZoom(factor);
    QComboBox* combo = m_pZoomCombo;
    if (!combo) return;
    // A value outside the presets is kept as a fifteenth item.
    while (combo->count() > static_cast<int>(ZoomPresets.size())) combo->removeItem(static_cast<int>(ZoomPresets.size()));
    // The comparison is exact. If no preset equals 0.3333, an extra item "33.33 %" is appended and
    // selected; the next call removes it before it looks for its own factor.
    for (std::size_t i = 0; i < ZoomPresets.size(); ++i) {
        if (ZoomPresets[i] == factor) {
            combo->setCurrentIndex(static_cast<int>(i));
            return;
        }
    }
    combo->addItem(ZoomText(factor));
    combo->setCurrentIndex(combo->count() - 1);
}

void CMainFrame::ApplyCurrentTool()
{
    UpdateCommandUI();
    // theApp.m_nCurrentTool has to be set before the call, as the method only spreads the choice.
    // Tools 3 to 10 bring up the tool properties pane with their page; 14, 15, 17 and 18 refresh
    // the font panes.
    const int tool = theApp.m_nCurrentTool;
    if (tool == 14 || tool == 15 || tool == 17 || tool == 18) RefreshFontPanes();
    if (tool >= 3 && tool <= 10) {
        ShowPane(kPaneToolProperties);
        if (IVLToolPropertiesPane* pane = GetToolPropertiesPane()) pane->ShowToolPage();
    }
    if (CChildFrame* child = ActiveChildFrame())
        if (MCView* view = child->GetActiveView()) view->Commands().OnCommand(kCmdCancelTool);
    for (IVLSecondaryFrame* f : SecondaryFrames()) f->OnToolChanged();
    // A pane shown above may have taken the keyboard focus, so it is brought back to the frame.
    setFocus();
}

void CMainFrame::UpdateSelectionAnimationInAllViews()
{
    if (MCView* v = ActiveView()) v->UpdateSelectionAnimation();
    for (IVLSecondaryFrame* f : SecondaryFrames())
        for (MCView* v : f->GetViews())
            if (v) v->UpdateSelectionAnimation();
    RefreshFrameToolbars();
    RefreshFontPanes();
}

void CMainFrame::RefreshFrameToolbars()
{
    MCDocument* doc = GetActiveDicomDocument();
    if (!doc || doc->GetFrameCount() <= 1) return;
    // Items are labelled from 1 but share the document's zero-based index: frame index 4 is the
    // item "5". A combo with too few items is left alone until RebuildFrameCombos fills it, since
    // setting an index past its end would clear the selection.
    const int at = doc->GetCurrentFrameIndex();
    for (QComboBox* combo : {m_pFrameCombo, m_pFullScreenFrameCombo})
        if (combo && combo->currentIndex() != at && at < combo->count()) combo->setCurrentIndex(at);
}

void CMainFrame::RebuildFrameCombos()
{
    MCDocument* doc = GetActiveDicomDocument();
    const int n = doc ? doc->GetFrameCount() : 0;
    if (QComboBox* combo = m_pFrameCombo) {
        combo->clear();
        for (int i = 1; i <= n; ++i) combo->addItem(QString::number(i));
        // An emptied QComboBox selects its first item when it is filled again, so an index needs
        // setting only when the document stands on another frame.
        if (n > 1 && combo->currentIndex() != doc->GetCurrentFrameIndex())
            combo->setCurrentIndex(doc->GetCurrentFrameIndex());
    }
    if (QComboBox* combo = m_pFullScreenFrameCombo) {
        combo->clear();
        if (n == 0) return;
        for (int i = 1; i <= n; ++i) combo->addItem(QString::number(i));
        if (n >= 2) {
            // Moves the document itself: if its current frame is hidden, the first visible one
            // becomes current. The index is therefore read again below and must not be kept from
            // before.
            if (!doc->IsFrameVisible(doc->GetCurrentFrameIndex())) doc->SelectFirstVisibleFrame();
            if (combo->currentIndex() != doc->GetCurrentFrameIndex()) combo->setCurrentIndex(doc->GetCurrentFrameIndex());
        }
    }
}

void CMainFrame::DiscardAllDisplayBitmaps()
{
    // Override cursors are stacked, so this call needs exactly one restoreOverrideCursor, and no
    // return may be placed between the two.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (CChildFrame* child : ChildFrames())
        if (MCView* view = child->GetActiveView())
            if (MCDocument* doc = view->GetDocument()) doc->DiscardDisplayBitmaps();
    QApplication::restoreOverrideCursor();
}

void CMainFrame::ApplyTileGridToAllViews(int rows, int columns, int firstTileSize)
{
    // Outside tile mode the call just switches to it. OnTileWindow takes its layout from the
    // profile, so the arguments are not used on this path.
    if (m_nDisplayMode != 1) {
        OnTileWindow();
        return;
    }
    for (CChildFrame* child : ChildFrames()) {
        MCView* view = child->GetActiveView();
        if (!view) continue;
        // The layout is selected only when the view is not already in it, and before the grid is
        // set, so that the grid applies to layout 1.
        if (!(view->m_nMode == 1 && view->m_nCurrentLayout == 1)) view->SelectLayout(1);
        view->SetTilesLayout(rows, columns, firstTileSize);
        view->OnFitOnScreen();
    }
}

void CMainFrame::SelectLayout2InAllViews()
{
    if (m_nDisplayMode != 1) {
        OnTileWindow();
        return;
    }
    for (CChildFrame* child : ChildFrames())
        if (MCView* view = child->GetActiveView())
            if (!(view->m_nMode == 1 && view->m_nCurrentLayout == 2)) view->SelectLayout(2);
}

void CMainFrame::RememberActiveZoom()
{
    // The fallback is 100 %, kept when there is no active DICOM document or it has no view.
    m_dKeptZoom = 1.0;
    if (MCDocument* doc = GetActiveDicomDocument())
        if (MCView* view = doc->GetView()) m_dKeptZoom = view->GetZoom();
}

MCView* CMainFrame::GetVisibleLocalizerView() const
{
    IVLSecondaryFrame* f = m_secondary[0];
    if (!f || !f->GetWindow() || !f->GetWindow()->isVisible()) return nullptr;
    const std::vector<MCView*> views = f->GetViews();
    return views.empty() ? nullptr : views.front();
}

MCView* CMainFrame::GetVisibleExtraView(int index) const
{
    // Index 0 to 3 stands for slots 1 to 4, as slot 0 belongs to the localizer: index 2 reads slot
    // 3. An empty slot, a missing window and a hidden window all give null.
    if (index < 0 || index > 3) return nullptr;
    IVLSecondaryFrame* f = m_secondary[static_cast<std::size_t>(index) + 1];
    if (!f || !f->GetWindow() || !f->GetWindow()->isVisible()) return nullptr;
    const std::vector<MCView*> views = f->GetViews();
    return views.empty() ? nullptr : views.front();
}

std::vector<MCView*> CMainFrame::VisibleViews() const
{
    // The active view comes first, then the localizer, the extra views, and last the compare and
    // MPR frames. Null views are left out, so callers can use the entries without a test.
    std::vector<MCView*> views;
    if (MCView* v = ActiveView()) views.push_back(v);
    if (MCView* v = GetVisibleLocalizerView()) views.push_back(v);
    for (int i = 0; i < 4; ++i)
        if (MCView* v = GetVisibleExtraView(i)) views.push_back(v);
    for (IVLSecondaryFrame* f : {m_pCompareFrame, m_pMPRFrame})
        if (f)
            for (MCView* v : f->GetViews())
                if (v) views.push_back(v);
    return views;
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::timerEvent(QTimerEvent* event)
{
    // Only the frame's own timer is served here; others belong to the base class. After closeEvent
    // has set the id to 0, no event matches it any more.
    if (event->timerId() != m_nTimerId) {
        QMainWindow::timerEvent(event);
        return;
    }
    OnTimer();
}

void CMainFrame::OnTimer()
{
    ++m_nTimerTicks;
    // Without an active view none of the views is served.
    if (ActiveView()) {
        for (MCView* v : VisibleViews()) v->OnTimer(kTimerSelectionAnimation);
    }
    // True on ticks 4, 8, 12 and so on, which at 75 ms a tick is every 300 ms. It stands outside
    // the test for an active view, so idle work and command states go on when no document is open.
    if (m_nTimerTicks % kIdleEveryTicks == 0) {
        VLAppOnIdle();
        UpdateCommandUI();
    }
}

void CMainFrame::OnEditWindow()
{
    // Mode 0 is editing and 1 is tiling; the check marks of the two commands read this value.
    m_nDisplayMode = 0;
    for (CChildFrame* child : ChildFrames()) child->SetEditMode();
}

void CMainFrame::OnTileWindow()
{
    m_nDisplayMode = 1;
    // A missing entry reads as 9. Only 15 selects layout 2, and every other number gives layout 1.
    const int n = theApp.GetProfile().GetProfileInt(QStringLiteral("Tiles Layout"), QStringLiteral("Layout"), 9);
    const int layout = n == 15 ? 2 : 1;
    for (CChildFrame* child : ChildFrames()) {
        child->SetTileMode();
        if (MCView* view = child->GetActiveView())
            if (!(view->m_nMode == 1 && view->m_nCurrentLayout == layout)) view->SelectLayout(layout);
    }
}

void CMainFrame::OnCloseAll()
{
    // The active child is asked for anew in each round, because the MDI area picks another one
    // after a close. The loop ends when none is left or when the same child is still active.
    while (CChildFrame* child = ActiveChildFrame()) {
        // A closed frame leaves the MDI area at once (its destruction waits for the command's
        // end), so nothing deferred is forced through under the command.
        child->close();
        if (ActiveChildFrame() == child) break;   // its document refused to close
    }
}

void CMainFrame::OnCloseAllOtherWindows()
{
    // Remembered before the loop, so that the choice does not depend on activation changes while
    // other windows close. A child that refuses simply stays, and the loop goes on with the next.
    CChildFrame* active = ActiveChildFrame();
    if (!active) return;
    for (CChildFrame* child : ChildFrames())
        if (child != active) child->close();
}

void CMainFrame::OnZoomComboSelection(int index)
{
    // The extra item that ShowZoom appends lies past the presets. Choosing it does nothing, as it
    // already names the current factor.
    if (index < 0 || index >= static_cast<int>(ZoomPresets.size())) return;
    MCDocument* doc = GetActiveDicomDocument();
    MCView* view = doc ? doc->GetView() : nullptr;
    if (!view) return;
    const double preset = ZoomPresets[static_cast<std::size_t>(index)];
    if (preset != view->GetZoom()) view->SetZoom(preset, true);
}

void CMainFrame::OnFrameComboSelection(int index)
{
    MCDocument* doc = GetActiveDicomDocument();
    // The item index is the frame index, so "3" goes to index 2. Choosing the frame already shown
    // causes no work.
    if (index >= 0 && doc && doc->GetCurrentFrameIndex() != index) doc->GoToFrame(index);
}

void CMainFrame::OnApplyPalettesToAll()
{
    if (!g_pUserOptions) return;
    g_pUserOptions->m_bApplyPalettesToAll = !g_pUserOptions->m_bApplyPalettesToAll;
    if (IVLColorSchemePane* pane = GetColorSchemePane()) {
        pane->SetApplyToAll(g_pUserOptions->m_bApplyPalettesToAll);
        pane->OnPaletteSelChange();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each document is given its own current palette again, not that of the active one, so that it
    // passes through SetPalette under the changed option. Documents without a current image are
    // left out.
    for (CChildFrame* child : ChildFrames())
        if (MCView* view = child->GetActiveView())
            if (MCDocument* doc = view->GetDocument())
                if (doc->HasCurrentImage()) doc->SetPalette(doc->GetCurrentPaletteIndex());
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------------
std::vector<MCWindowListEntry> CMainFrame::CollectFrames()
{
    std::vector<MCWindowListEntry> entries;
    CChildFrame* active = ActiveChildFrame();
    if (!active) return entries;
    // From the active child down the stacking order; closing children have left ChildFrames.
    const QList<CChildFrame*> open = ChildFrames();
    const QList<QMdiSubWindow*> stack = m_pMdiClient->subWindowList(QMdiArea::StackingOrder);
    // The active child heads the list wherever it stands in the stack. Qt lists the topmost window
    // last, so the stack is walked backwards: A, B, C with C active gives C, B, A.
    QList<CChildFrame*> frames{active};
    for (auto it = stack.crbegin(); it != stack.crend(); ++it)
        if (auto* f = qobject_cast<CChildFrame*>(*it); f && f != active && open.contains(f)) frames.push_back(f);
    for (CChildFrame* f : frames) {
        MCWindowListEntry e;
        e.frame = f;
        MCView* view = f->GetActiveView();
        // The view's document comes first; the frame's own is used when the child has no view or
        // the view has no document. Both may be null, and the entry is then still listed, without
        // a title.
        MCDocument* doc = view && view->GetDocument() ? view->GetDocument() : f->GetDocument();
        auto* dicom = qobject_cast<CVarloDICOMDoc*>(doc);
        const MCImageSet* set = dicom ? &dicom->m_ImageSet : nullptr;
        e.hasDocument = doc != nullptr;
        e.hasDicom = set && (set->m_bDicom || set->m_bSeries);
        e.hasView = view != nullptr;
        if (doc) e.title = doc->GetTitle();
        // The image set's copy of the first loaded file's data set.
        const CDicomHeader* h = !e.hasDicom ? nullptr
                                : set->m_pCommonHeaderCopy ? set->m_pCommonHeaderCopy
                                : set->m_FileHeaders.empty() ? nullptr
                                                             : set->m_FileHeaders.front();
        // With no header to read, the fields keep their initial state. The values are set by
        // position, so a change of order here must be matched wherever the entries are read.
        if (h)
            e.fields = {h->GetPatientName(),      h->GetPatientID(),         h->GetAccessionNumber(),
                        h->GetStudyDescription(), h->GetStudyDate(),         h->GetSeriesDescription(),
                        h->GetAcquisitionDate(),  h->GetAcquisitionTime()};
        entries.push_back(e);
    }
    return entries;
}

void CMainFrame::ActivateFrame(QWidget* frame)
{
    if (auto* child = qobject_cast<CChildFrame*>(frame)) m_pMdiClient->setActiveSubWindow(child);
}

void CMainFrame::PreviewFrame(QWidget* frame, QWidget* parent)
{
    auto* child = qobject_cast<CChildFrame*>(frame);
    auto* document = child ? dynamic_cast<CVarloDICOMDoc*>(child->GetDocument()) : nullptr;
    // Only a CVarloDICOMDoc can be previewed; a null frame or another kind of document ends here
    // without a message.
    if (!document) return;
    MCDlgStudyPreview dialog(document, parent);
    dialog.DoModal();
}

void CMainFrame::CopyFrameToFolder(QWidget* frame)
{
    // Send To Folder sent to the frame's view, which passes it to its document.
    auto* child = qobject_cast<CChildFrame*>(frame);
    MCView* view = child ? child->GetActiveView() : nullptr;
    MCDocument* doc = view ? view->GetDocument() : nullptr;
    // The document was reached through the view, so past this test the view is known to be set as
    // well.
    if (!doc) return;
    // The document is asked only when the view's OnCommand returns false, so the copy is not
    // started twice.
    if (!view->Commands().OnCommand(kCmdSendToFolder)) doc->Commands().OnCommand(kCmdSendToFolder);
}
