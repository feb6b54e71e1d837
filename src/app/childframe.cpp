/*
 * Ties a document's view, its information bar and its rulers together in an MDI child. The frame
 * remembers which rulers the user wants and copies that into the ruler frame, so tile mode can
 * hide them and edit mode bring them back. Activation takes the mode from the main frame, lays
 * out, then resets the view, in that order. m_pDocument is refreshed from the view on activation
 * and may differ from the document the frame was built with. Closing asks the document first and
 * puts off deletion while a command or a pumping loop is still running.
 */
#include "app/childframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>

#include "app/base/infobar.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/base/tileslayoutsettings.h"
#include "app/varlodicomapp.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"

namespace {
constexpr int kHelpLevelWindowTool = 0x10000 + vlshell::kCmdToolLevelWindow;   // 98489

// Upper limit for stored rows and columns, so a user-defined grid has at most 32 x 32 = 1024
// tiles.
constexpr int kMaxGrid = 32;
}  // namespace

CChildFrame::CChildFrame(MCDocument* document, MCRulerFrame* rulerFrame, MCView* view, QWidget* parent)
    : MCChildFrameBase(parent), m_pDocument(document), m_pOwnedDocument(document)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_pClient = new QWidget;
    auto* layout = new QVBoxLayout(m_pClient);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pInfoBar = new MCInfoBar(m_pClient);
    m_pInfoBar->SetCommandHost(this);
    m_pInfoBar->hide();   // shown by the first edit or tile mode
    layout->addWidget(m_pInfoBar);
    m_pRulerFrame = rulerFrame ? rulerFrame : new MCRulerFrame;
    m_pRulerFrame->setParent(m_pClient);
    layout->addWidget(m_pRulerFrame, 1);
    setWidget(m_pClient);
    if (document) {
        // As a QObject child the document is destroyed with the frame. m_pDocument is a QPointer
        // and turns null if the document goes earlier; m_pOwnedDocument is a plain pointer and
        // does not.
        document->setParent(this);
        document->SetFrame(this);
        setWindowTitle(document->GetTitle());
        connect(document, &MCDocument::titleChanged, this, &QWidget::setWindowTitle);
    }
    if (view) {
        view->SetDocument(document);
        if (document) document->SetView(view);
        m_pRulerFrame->SetView(view);
    }
    BuildCommandMap();
}

CChildFrame::~CChildFrame() = default;

MCView* CChildFrame::GetActiveView() const
{
    return m_pRulerFrame ? m_pRulerFrame->GetView() : nullptr;
}

std::vector<IVLCommandTarget*> CChildFrame::CommandRoute()
{
    std::vector<IVLCommandTarget*> route;
    // The view's document is preferred to m_pDocument, which may lag behind it between
    // activations. m_pDocument serves only when there is no view or the view has no document.
    MCView* v = GetActiveView();
    if (v) route.push_back(&v->Commands());
    // Commands act on the document shown.
    MCDocument* d = v && v->GetDocument() ? v->GetDocument() : m_pDocument.data();
    if (d) route.push_back(&d->Commands());
    route.push_back(this);
    return route;
}

void CChildFrame::BuildCommandMap()
{
    using namespace vlshell;
    for (int id : {kCmdHorizontalRuler, kCmdVerticalRuler, kCmdRulers, kCmdGrid}) {
        // The id is captured by value because the loop variable is gone by the time the command
        // runs. The update handler needs no id of its own; it reads ui.m_nID.
        m_commands.On(id, [this, id] { RulerCommand(id); });
        m_commands.OnUpdate(id, [this](MCCmdUI& ui) { UpdateRulerCommand(ui); });
    }
    m_commands.On(kCmdPaletteGrayscalePopup, [this] {
        if (CMainFrame* main = VLMainFrame()) main->SendCommand(kCmdPaletteGrayscale);
    });
    m_commands.On(kCmdHelpLevelWindow, [] { UiShell().ShowHelp(kHelpLevelWindowTool); });
    m_commands.On(kCmdFileClose, [this] { close(); });
}

void CChildFrame::RelayoutRulerFrame()
{
    if (m_pRulerFrame) m_pRulerFrame->RecalcLayout();
}

void CChildFrame::RulerCommand(int id)
{
    MCView* view = GetActiveView();
    switch (id) {
    case vlshell::kCmdHorizontalRuler:
        m_bHorizontalRuler = !m_bHorizontalRuler;
        m_pRulerFrame->m_bHorizontalRuler = m_bHorizontalRuler;
        break;
    case vlshell::kCmdVerticalRuler:
        m_bVerticalRuler = !m_bVerticalRuler;
        m_pRulerFrame->m_bVerticalRuler = m_bVerticalRuler;
        break;
    case vlshell::kCmdRulers: {
        // Mixed states go to both on first: with only the horizontal ruler shown, the first
        // command shows both and the next hides both.
        const bool on = !(m_bHorizontalRuler && m_bVerticalRuler);
        m_bHorizontalRuler = m_bVerticalRuler = on;
        m_pRulerFrame->m_bHorizontalRuler = m_pRulerFrame->m_bVerticalRuler = on;
        break;
    }
    // The grid takes no room in the layout, so a repaint is enough and the relayout below is
    // skipped.
    case vlshell::kCmdGrid:
        m_bGridShown = !m_bGridShown;
        if (view) view->update();
        return;
    default:
        return;
    }
    RelayoutRulerFrame();
    if (view) view->RecalcLayout(0);
}

void CChildFrame::UpdateRulerCommand(MCCmdUI& ui)
{
    MCView* view = GetActiveView();
    const bool enabled = view && view->m_nMode != 1;
    ui.Enable(enabled);
    bool checked = false;
    switch (ui.m_nID) {
    case vlshell::kCmdHorizontalRuler: checked = m_bHorizontalRuler; break;
    case vlshell::kCmdVerticalRuler: checked = m_bVerticalRuler; break;
    case vlshell::kCmdRulers: checked = m_bHorizontalRuler && m_bVerticalRuler; break;
    case vlshell::kCmdGrid: checked = m_bGridShown; break;
    default: break;
    }
    // In tile mode the flags still hold the user's choice although the rulers are hidden, so a
    // disabled command is shown unchecked.
    ui.SetCheck(enabled && checked);
}

void CChildFrame::ActivateFrame()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Children are always maximised, whatever the caller asked.
    showMaximized();
    if (mdiArea()) mdiArea()->setActiveSubWindow(this);
    CMainFrame* main = VLMainFrame();
    if (main) {
        // Display modes other than 0 and 1 leave the frame's mode as it is.
        if (main->m_nDisplayMode == 0)
            SetEditMode();
        else if (main->m_nDisplayMode == 1)
            SetTileMode();
    }
    // The fit zooms of the reset need the view's final size: lay the maximised frame out first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (MCView* view = GetActiveView()) {
        view->ResetView(true);
        m_pDocument = view->GetDocument();
        m_pInfoBar->SetDocument(m_pDocument);
    }
    QApplication::restoreOverrideCursor();
    if (main) main->ReloadMenu();
}

void CChildFrame::OnMDIActivate(bool bActivate)
{
    // Only activation has work to do. Without a view, m_pDocument keeps its last value and is
    // still passed to the main frame, so it may be null there.
    if (!bActivate) return;
    MCView* view = GetActiveView();
    if (view) {
        m_pDocument = view->GetDocument();
        m_pInfoBar->SetDocument(m_pDocument);
    }
    if (CMainFrame* main = VLMainFrame()) {
        main->SetActiveDocument(m_pDocument);
        main->RefreshColorsPanes();
    }
    // Sent straight to the view's own commands, not along the command route.
    if (view) view->Commands().OnCommand(vlshell::kCmdCancelTool);
}

void CChildFrame::SetViewMode(int mode)
{
    // Stored before the view is looked up, so GetMode() reports the new mode even for a frame
    // without a view.
    m_nMode = mode;
    MCView* view = GetActiveView();
    if (!view) return;
    view->m_nMode = mode;
    view->Redraw(false);
    if (CMainFrame* main = VLMainFrame()) main->ShowZoom(view->GetZoom());
    if (MCDocument* doc = view->GetDocument()) doc->SyncPaneTiles();
}

void CChildFrame::SetEditMode()
{
    SetViewMode(0);
    // Undoes the hiding done by SetTileMode, which leaves the user's choice in the frame's two
    // flags.
    m_pRulerFrame->m_bHorizontalRuler = m_bHorizontalRuler;
    m_pRulerFrame->m_bVerticalRuler = m_bVerticalRuler;
    m_pInfoBar->show();
    RelayoutRulerFrame();
}

void CChildFrame::SetTileMode()
{
    // A frame already in tile mode keeps the rulers it had in edit mode.
    const bool wasTiles = m_nMode == 1;
    SetViewMode(1);
    // The view is already in mode 1 here, so GetViewLayout() returns its current layout; before
    // SetViewMode it could have returned 0.
    if (MCView* view = GetActiveView()) view->SelectLayout(GetViewLayout());
    ApplyTilesLayoutSettings();
    if (!wasTiles) {
        m_bHorizontalRuler = m_pRulerFrame->m_bHorizontalRuler;
        m_bVerticalRuler = m_pRulerFrame->m_bVerticalRuler;
    }
    m_pRulerFrame->m_bHorizontalRuler = false;
    m_pRulerFrame->m_bVerticalRuler = false;
    m_pInfoBar->show();
    RelayoutRulerFrame();
}

void CChildFrame::SelectViewLayout(int n)
{
    if (MCView* view = GetActiveView()) view->SelectLayout(n);
}

int CChildFrame::GetViewLayout() const
{
    MCView* view = GetActiveView();
    if (!view) return -1;
    return view->m_nMode == 1 ? view->m_nCurrentLayout : 0;
}

void CChildFrame::SetViewTilesLayout(int rows, int columns, int firstTileSize)
{
    MCView* view = GetActiveView();
    if (!view) return;
    view->SetTilesLayout(rows, columns, firstTileSize);
    view->OnFitOnScreen();
}

void CChildFrame::ApplyTilesLayoutSettings()
{
    const MCTilesLayoutSettings stored = MCTilesLayoutSettings::Read(theApp.GetProfile());
    MCTileGrid grid{};
    if (stored.layout >= 0 && stored.layout < kTilesPresetAllImages) {
        grid = kTilesPresets[stored.layout];
    } else if (stored.layout == kTilesPresetUserDefined) {
        // The stored grid is outside input: keep it to sizes a view can lay out.
        const int r = qBound(1, stored.rows, kMaxGrid);
        const int c = qBound(1, stored.columns, kMaxGrid);
        // The first tile's size is limited by the smaller side of the grid: stored rows 40,
        // columns 3 and size 5 become 32, 3 and 3.
        grid = {r, c, qBound(1, stored.size, qMin(r, c))};
    } else if (stored.layout == kTilesPresetAllImages) {
        // This choice has its own view layout and needs no grid.
        SelectViewLayout(2);
        return;
    } else {
        // An unknown stored value leaves the view's layout unchanged.
        return;
    }
    // The grid belongs to layout 1, so that layout is selected before the grid is set, and only if
    // it is not current already.
    if (GetViewLayout() != 1) SelectViewLayout(1);
    SetViewTilesLayout(grid.rows, grid.columns, grid.size);
}

void CChildFrame::SyncFrameSlider()
{
    // Works on the bar's document, which SetInfoBarDocument can set apart from m_pDocument. If the
    // current frame is hidden, the first visible one is selected before the bar is given the
    // document again.
    MCDocument* doc = m_pInfoBar->GetDocument();
    if (!doc) return;
    if (!doc->IsFrameVisible(doc->GetCurrentFrameIndex())) doc->SelectFirstVisibleFrame();
    m_pInfoBar->SetDocument(doc);
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (m_pDocument && !m_pDocument->CanCloseFrame()) {
        event->ignore();
        return;
    }
    // Emitted once the document has agreed, but before the base class handles the close, which may
    // still refuse it.
    emit frameClosing(this);
    QMdiSubWindow::closeEvent(event);
    // A running command (the one that closes it, or one whose pump let a close in) or a loop
    // that pumps may still hold the frame or its document: the frame leaves the MDI area now
    // and goes once the outermost of them has returned.
    if (event->isAccepted() && testAttribute(Qt::WA_DeleteOnClose) && VLUiBusy()) {
        // Clearing the attribute leaves deletion to the callback below. It also makes the test
        // above fail on a further close, so deletion is not scheduled twice.
        setAttribute(Qt::WA_DeleteOnClose, false);
        VLAfterUiBusy(this, [this] { deleteLater(); });
        // The panes let the document go now, as at the frame's destruction.
        if (CMainFrame* main = VLMainFrame()) main->OnDocumentClosed();
    }
}

void CChildFrame::changeEvent(QEvent* event)
{
    QMdiSubWindow::changeEvent(event);
}

void CChildFrame::SetInfoBarDocument(MCDocument* document)
{
    if (m_pInfoBar) m_pInfoBar->SetDocument(document);
}
