#include "mpr/secondaryframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "app/base/childframebase.h"
#include "app/base/frameshell.h"
#include "app/base/panehooks.h"
#include "app/base/shellcommands.h"
#include "app/base/toolpropertiespane.h"
#include "app/base/appshell.h"
#include "app/base/windowplacement.h"
#include "app/base/zoompresets.h"

using namespace vlshell;

namespace vlsecwin {
const std::vector<int>& MouseToolButtons()
{
    static const std::vector<int> ids{32952, 32953, 32976, 32977, 32978, 32959, 32960, 32961, 32962, 33001,
                                      32963, 32965, 32973, 32964, 32970, 32971, 32967, 32968, 32955, 32969};
    return ids;
}
const std::vector<int>& ZoomButtons()
{
    static const std::vector<int> ids{kCmdZoomActualSize, kCmdZoomFitOnScreen, kCmdZoomFitWidth, kCmdZoomFitHeight};
    return ids;
}
}  // namespace vlsecwin

namespace {
constexpr int kZoomComboWidth = 80;
constexpr int kPaneWidth = 210;
constexpr int kPaneHeight = 130;
constexpr int kRefreshMs = 300;

QString PresetText(double zoom) { return QString::asprintf("%.2f %%", zoom * 100.0); }

QString PaneTitle(int id)
{
    switch (id) {
    case kPaneToolProperties: return QStringLiteral("Tool Properties");
    case kPaneLevelWindow: return QStringLiteral("Level-Window");
    case kPaneAnnotations: return QStringLiteral("Annotations");
    case kPaneColors: return QStringLiteral("Colors");
    default: return QString();
    }
}
}  // namespace

MCSecondaryFrame::MCSecondaryFrame(Kind kind, QWidget* parent) : QMainWindow(parent, Qt::Window), m_kind(kind)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_pRegistry = new MCCommandRegistry(this);
    m_pRegistry->SetRoute([this] { return CommandRoute(); });
    connect(m_pRegistry, &MCCommandRegistry::commandExecuted, this, [this] { m_pRegistry->RequestUpdate(); });
    // Documents change under the window (the main window, the panes): the bars follow a few
    // times a second while it shows.
    auto* refresh = new QTimer(this);
    connect(refresh, &QTimer::timeout, this, [this] {
        if (isVisible()) m_pRegistry->UpdateAllActions();
    });
    refresh->start(kRefreshMs);
    // A placement record made by the window itself is what showing falls back to.
    m_placement = MCWindowPlacement();
}

MCSecondaryFrame::~MCSecondaryFrame() = default;

bool MCSecondaryFrame::CreateFrame(QWidget* parent, const QRect& rect)
{
    setParent(parent, Qt::Window);
    if (rect.isValid()) VLPlaceWindowInside(this, rect);
    hide();
    return true;
}

std::vector<IVLCommandTarget*> MCSecondaryFrame::CommandRoute()
{
    std::vector<IVLCommandTarget*> leading;
    if (MCDocument* doc = ActiveDocument()) leading.push_back(&doc->Commands());
    if (MCView* view = ActiveView()) leading.push_back(&view->Commands());
    return RouteThrough(std::move(leading));
}

std::vector<IVLCommandTarget*> MCSecondaryFrame::RouteThrough(std::vector<IVLCommandTarget*> route)
{
    route.push_back(&m_commands);
    if (IVLFrameShell* main = VLFrameShell()) route.push_back(main->CommandTarget());
    route.push_back(&VLAppCommandTarget());
    return route;
}

std::vector<MCView*> MCSecondaryFrame::GetViews()
{
    if (!m_pView) return {};
    return {m_pView.data()};
}

void MCSecondaryFrame::SetView(MCView* view) { m_pView = view; }

void MCSecondaryFrame::SetDocument(MCDocument* document)
{
    m_pDocument = document;
    RefreshPanes(document);
}

void MCSecondaryFrame::OnToolChanged()
{
    if (auto* pane = dynamic_cast<IVLToolPropertiesPane*>(GetPaneWindow(kPaneToolProperties))) pane->ShowToolPage();
    for (MCView* view : GetViews())
        if (view) view->Commands().OnCommand(vlsecwin::kCmdCancelTool);
}

// ---- toolbars, combos, status bar ------------------------------------------------------------

QComboBox* MCSecondaryFrame::CreateCombo(int resourceId, int id)
{
    (void)resourceId;
    if (id != kCmdZoomCombo) return nullptr;
    auto* combo = new QComboBox(this);
    combo->setFixedWidth(kZoomComboWidth);
    for (double z : ZoomPresets) combo->addItem(PresetText(z));
    combo->setCurrentIndex(3);
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) { OnZoomSelected(index); });
    return combo;
}

QToolBar* MCSecondaryFrame::AddToolbar(int resourceId, const QString& title, const std::vector<int>& buttons,
                                       Qt::ToolBarArea area)
{
    auto* bar = new QToolBar(title, this);
    bar->setObjectName(QStringLiteral("%1%2").arg(title).arg(resourceId));
    bar->setIconSize(QSize(16, 16));
    bar->setProperty("vlToolbarId", resourceId);
    if (area == Qt::LeftToolBarArea) bar->setOrientation(Qt::Vertical);
    for (int id : buttons) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        if (QComboBox* combo = CreateCombo(resourceId, id)) {
            QAction* a = bar->addWidget(combo);
            a->setData(id);
            m_combos[resourceId].insert(id, combo);
            continue;
        }
        bar->addAction(m_pRegistry->Action(id));
    }
    addToolBar(area, bar);
    m_toolbars.insert(resourceId, bar);
    return bar;
}

QComboBox* MCSecondaryFrame::GetCombo(int resourceId, int id) const
{
    return m_combos.value(resourceId).value(id, nullptr);
}

QComboBox* MCSecondaryFrame::ZoomCombo() const
{
    for (auto it = m_combos.cbegin(); it != m_combos.cend(); ++it)
        if (QComboBox* combo = it.value().value(kCmdZoomCombo, nullptr)) return combo;
    return nullptr;
}

void MCSecondaryFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QString::number(0xE801));
    for (const char* text : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(text), bar);
        label->setObjectName(QString::fromLatin1(text));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        bar->addPermanentWidget(label);
    }
    bar->showMessage(QStringLiteral("Ready"));
}

void MCSecondaryFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (MCView* view = ActiveView()) UpdateZoomCombo(view->GetZoom());
}

void MCSecondaryFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous()) return;
    // A hidden window's views were sized for no room; they fit once the window has its size.
    QTimer::singleShot(0, this, [this] {
        // The window system may only now tell the frame's size: the title bar stays on the screen.
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
            const QRect placed = VLRectInsideScreen(this, geometry());
            if (placed != geometry()) setGeometry(placed);
        }
        for (MCView* view : GetViews())
            if (view && view->GetDocument()) view->OnFitOnScreen();
        if (MCView* view = ActiveView()) UpdateZoomCombo(view->GetZoom());
    });
}

// ---- zoom combo ------------------------------------------------------------------------------

void MCSecondaryFrame::UpdateZoomCombo(double zoom)
{
    QComboBox* combo = ZoomCombo();
    if (!combo) return;
    const int presets = static_cast<int>(ZoomPresets.size());
    const QSignalBlocker block(combo);   // showing a zoom is no choice of one
    while (combo->count() > presets) combo->removeItem(presets);
    for (int i = 0; i < presets; ++i)
        if (ZoomPresets[static_cast<std::size_t>(i)] == zoom) {
            combo->setCurrentIndex(i);
            return;
        }
    combo->addItem(PresetText(zoom));
    combo->setCurrentIndex(presets);
}

void MCSecondaryFrame::OnZoomSelected(int index)
{
    if (index < 0 || index >= static_cast<int>(ZoomPresets.size())) return;
    MCView* view = ActiveView();
    if (!view || !ActiveDocument()) return;
    const double preset = ZoomPresets[static_cast<std::size_t>(index)];
    if (preset != view->GetZoom()) view->SetZoom(preset, true);
}

// ---- panes -----------------------------------------------------------------------------------

void MCSecondaryFrame::AddPanes(const std::vector<int>& paneIds, bool bStartClosed)
{
    QDockWidget* previous = nullptr;
    for (int id : paneIds) {
        if (!VLPaneFactories().value(id).create) continue;   // its dialog is not part of the program
        auto* dock = new QDockWidget(PaneTitle(id), this);
        dock->setObjectName(QStringLiteral("Pane%1").arg(id));
        dock->resize(kPaneWidth, kPaneHeight);
        addDockWidget(Qt::RightDockWidgetArea, dock);
        if (previous) splitDockWidget(previous, dock, Qt::Vertical);
        previous = dock;
        m_panes.insert(id, dock);
        connect(dock, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
            if (visible) AttachPane(id);
        });
        if (bStartClosed) dock->hide();
        m_commands.On(id, [dock] { dock->setVisible(!dock->isVisible()); });
        m_commands.OnUpdate(id, [dock](MCCmdUI& ui) { ui.SetCheck(dock->isVisible()); });
    }
    QList<QDockWidget*> docks = m_panes.values();
    resizeDocks(docks, QList<int>(docks.size(), kPaneWidth), Qt::Horizontal);
}

void MCSecondaryFrame::AttachPane(int paneId)
{
    QDockWidget* dock = m_panes.value(paneId);
    if (!dock || dock->widget()) return;   // a pane shown again keeps its dialog
    const MCPaneFactory factory = VLPaneFactories().value(paneId);
    if (!factory.create) return;
    // Made without a parent: a pane half built must not be found by the fan-outs it triggers.
    QWidget* window = factory.create(VLFrameShell() ? VLFrameShell()->MainFrame() : nullptr, nullptr);
    if (!window) return;
    if (factory.setDocument) factory.setDocument(window, ActiveDocument());
    dock->setWidget(window);
    dock->setWindowTitle(PaneTitle(paneId));
    resizeDocks({dock}, {kPaneWidth}, Qt::Horizontal);
}

IVLToolPropertiesPane* MCSecondaryFrame::GetToolPropertiesPane()
{
    return dynamic_cast<IVLToolPropertiesPane*>(GetPaneWindow(kPaneToolProperties));
}

QWidget* MCSecondaryFrame::GetPaneWindow(int paneId) const
{
    QDockWidget* dock = m_panes.value(paneId);
    return dock ? dock->widget() : nullptr;
}

void MCSecondaryFrame::RefreshPanes(MCDocument* document)
{
    for (auto it = m_panes.cbegin(); it != m_panes.cend(); ++it) {
        QWidget* window = it.value()->widget();
        const MCPaneFactory factory = VLPaneFactories().value(it.key());
        if (window && factory.setDocument) factory.setDocument(window, document);
    }
}

// ---- focus, closing, placement ---------------------------------------------------------------

int MCSecondaryFrame::FocusTool(Kind kind, int tool, bool hasView)
{
    switch (kind) {
    case Kind::Localizer: return hasView && (tool == 1 || tool == 2 || tool == 21) ? tool : 1;
    case Kind::Extra:
    case Kind::Compare: return tool == 23 || tool == 24 ? 1 : tool;
    case Kind::MPR: return (tool >= 3 && tool <= 13) || (tool >= 22 && tool <= 24) ? 1 : tool;
    case Kind::MultiSeries: return tool;
    }
    return tool;
}

void MCSecondaryFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    const int tool = FocusTool(m_kind, AppShell().m_nCurrentTool, m_pView != nullptr);
    if (tool == AppShell().m_nCurrentTool) return;
    AppShell().m_nCurrentTool = tool;
    if (IVLFrameShell* main = VLFrameShell()) {
        main->ApplyCurrentTool();
        activateWindow();   // applying the tool gives the main window the focus
    }
}

void MCSecondaryFrame::closeEvent(QCloseEvent* event)
{
    if (!m_bHides) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    hide();
    // The remaining views page again without this one.
    if (MCDocument* doc = m_pDocument) doc->OnCurrentFrameChanged();
}

void MCSecondaryFrame::ShowFrame(bool bShow, const QString& name)
{
    if (!bShow) {
        hide();
        return;
    }
    MCWindowPlacement stored = m_placement;
    if (VLLoadWindowPlacement(name, stored)) {
        // A record from a monitor no longer attached would open the window out of reach.
        bool onScreen = false;
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen->availableGeometry().intersects(stored.m_rcNormalPosition)) onScreen = true;
        if (onScreen) m_placement = stored;
    }
    if (m_placement.m_rcNormalPosition.isValid()) {
        // A record of a screen now smaller, or of a window dragged up past the screen's top,
        // would open with the title bar out of reach.
        MCWindowPlacement shown = m_placement;
        shown.m_rcNormalPosition = VLRectInsideScreen(this, shown.m_rcNormalPosition);
        shown.ShowWindow(this);
    } else {
        VLPlaceWindowInside(this, geometry());   // never stored: the rectangle the window was made with
        show();
    }
    raise();
    // The document paged its windows while this one was hidden: an Extended or Clone window
    // takes its run of frames now.
    if (MCDocument* doc = m_pDocument) doc->SyncPaneTiles();
}

// ---- hosted windows --------------------------------------------------------------------------

void VLActivateChildOf(MCDocument* document)
{
    IVLFrameShell* main = VLFrameShell();
    if (!main || !document) return;
    for (MCChildFrameBase* child : main->ChildFrameList()) {
        MCView* view = child->GetActiveView();
        if (view && view->GetDocument() == document) {
            const QMdiArea* area = main->MdiArea();
            if ((!area || area->activeSubWindow() != child) && child->mdiArea()) child->mdiArea()->setActiveSubWindow(child);
            return;
        }
    }
}

void VLPlaceHostedFrame(QWidget& frame, QWidget& host)
{
    frame.setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    frame.setWindowModality(Qt::WindowModal);
    const QScreen* screen = host.screen() ? host.screen() : QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int w = static_cast<int>(desk.width() / 1.5), h = static_cast<int>(desk.height() / 1.5);
    VLPlaceWindowInside(&frame, QRect(desk.left() + (desk.width() - w) / 2, desk.top() + (desk.height() - h) / 2, w, h));
    // Stacked over the main window by the window manager, whatever the order of creation.
    frame.winId();
    if (QWindow* handle = frame.windowHandle()) handle->setTransientParent(host.windowHandle());
}

MCModalRaiser::MCModalRaiser(QWidget* blocked, QWidget* modal) : QObject(modal), m_pBlocked(blocked), m_pModal(modal)
{
    if (blocked) blocked->installEventFilter(this);
    if (modal) modal->installEventFilter(this);
}

MCModalRaiser::~MCModalRaiser()
{
    if (m_pBlocked) m_pBlocked->removeEventFilter(this);
}

bool MCModalRaiser::eventFilter(QObject* watched, QEvent* event)
{
    // The window system may hand the focus on to the modal window without raising it (X11 relays
    // a blocked window's focus so): a modal window that gets the focus comes to the top.
    if (watched == m_pModal && event->type() == QEvent::WindowActivate) m_pModal->raise();
    if (watched == m_pBlocked && event->type() == QEvent::WindowActivate && m_pModal && m_pModal->isVisible()) {
        // A click on the blocked window brought it up and took nothing: the window it waits
        // for (or a dialog of that window) comes back over it, from the event loop, so that
        // the activation under way ends first.
        QTimer::singleShot(0, m_pModal, [modal = m_pModal] {
            if (!modal || !modal->isVisible()) return;
            QWidget* top = QApplication::activeModalWidget();
            if (!top || !top->isVisible()) top = modal;
            top->raise();
            top->activateWindow();
        });
    }
    return false;
}
