/*
 * Runs the comparison window: two cells, each with its own document, of which one is active.
 * Commands, combos, panes and the information bar work on the active cell. After a frame step
 * there, Follow brings the other document to the same position while synchronised. SetActiveView
 * is the central switch between cells, and SetCellDocument goes through it whenever a document is
 * loaded or removed. An application-wide event filter sends wheel turns to the active cell; it
 * finds the window through the frame shell, where the constructor registers it and closeEvent or
 * the destructor removes it.
 */
#include "mpr/comparewindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/base/infobar.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"

using namespace vlshell;

namespace {
constexpr int kFrameComboWidth = 60;
constexpr int kTilesComboWidth = 140;
// Rows and columns, in the order of the layout combo's entries: index 1 is {1, 2}, shown as "Rows:
// 1, Columns: 2". The combo's handler uses its index directly here.
constexpr int kGrids[4][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};

bool IsFrameStep(int id)
{
    return id == kCmdPreviousFrame || id == kCmdNextFrame || id == kCmdFirstFrame || id == kCmdLastFrame;
}

// What the wheel does with the current tool: 2 steps frames.
int WheelAction()
{
    // Without user options the wheel steps frames.
    if (!g_pUserOptions) return 2;
    switch (AppShell().m_nCurrentTool) {
    case 1: return g_pUserOptions->m_nMiddleScroll1;
    case 2: return g_pUserOptions->m_nMiddleScroll2;
    case 21: return g_pUserOptions->m_nMiddleScroll3;
    default: return g_pUserOptions->m_nMiddleScroll;
    }
}

// The follower goes to the leader's position, or its own last one when it is shorter.
void GoToPositionOf(MCDocument* follower, MCDocument* leader)
{
    // Positions are zero-based. With the leader at index 30 and a follower of 20 frames, min(30,
    // 19) sends the follower to 19. An empty follower is left out, as its limit would be -1.
    if (!follower || !leader || follower->GetFrameCount() == 0) return;
    follower->GoToFrame(std::min(leader->GetCurrentFrameIndex(), follower->GetFrameCount() - 1));
}

}  // namespace

// ---- the cells -------------------------------------------------------------------------------

MCCompareView::MCCompareView(MCCompareFrame* frame, QWidget* parent) : MCViewExtra(parent), m_pFrame(frame)
{
    m_nViewMode = kModeCompare;
}

void MCCompareView::paintEvent(QPaintEvent* event)
{
    // The base class paints first so that the border lies on top of the image.
    MCViewExtra::paintEvent(event);
    QPainter p(this);
    const QColor c = m_bActive ? kActiveBorder : kInactiveBorder;
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    // Two nested one-pixel frames along the edge.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // A one-pixel pen draws an outline one pixel wider and higher than the rectangle, hence the
    // -1: in a cell 100 pixels wide the outer frame covers columns 0 to 99, the inner one 1 to 98.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void MCCompareView::mousePressEvent(QMouseEvent* event)
{
    MCViewExtra::mousePressEvent(event);
    if (m_pFrame) m_pFrame->SetActiveView(this);
}

void MCCompareView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Goes to QWidget and not to MCViewExtra, so the base view's own double-click handling is
    // bypassed. Qt's default passes the event on to mousePressEvent, which means the second click
    // acts as another press.
    QWidget::mouseDoubleClickEvent(event);
    if (m_pFrame) m_pFrame->SetActiveView(this);
}

void MCCompareView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal turn has a vertical delta of 0; ignoring it lets Qt offer the event to
    // the parent.
    if (!GetDocument() || delta == 0) {
        event->ignore();
        return;
    }
    if (WheelAction() != 2) {
        MCViewExtra::wheelEvent(event);
        return;
    }
    // A positive delta, the wheel turned away from the user, steps back. One event makes one step,
    // however large the delta is.
    if (m_pFrame) m_pFrame->SendFrameCommand(delta > 0 ? kCmdPreviousFrame : kCmdNextFrame);
    event->accept();
}

// ---- routing ---------------------------------------------------------------------------------

// The active cell's document, then the cell; a frame step the document took moves the other
// document along while synchronised.
class MCCompareFrame::Route : public IVLCommandTarget {
public:
    explicit Route(MCCompareFrame& frame) : m_frame(frame) {}
    bool OnCommand(int id) override { return m_frame.RouteCommand(id); }
    bool OnUpdateCommand(MCCmdUI& ui) override
    {
        const int i = m_frame.ActiveCell();
        MCCompareView* cell = m_frame.Cell(i);
        // Asks in the same order as RouteCommand, so a command's state comes from the target that
        // would run it.
        if (MCDocument* doc = m_frame.CellDocument(i))
            if (doc->Commands().OnUpdateCommand(ui)) return true;
        return cell && cell->MCView::GetDocument() && cell->Commands().OnUpdateCommand(ui);
    }
    bool HasCommandHandler(int id) const override
    {
        const int i = m_frame.ActiveCell();
        MCCompareView* cell = m_frame.Cell(i);
        MCDocument* doc = m_frame.CellDocument(i);
        // The cell's handlers count only while it has a document, matching the condition in
        // RouteCommand.
        return (doc && doc->Commands().HasCommandHandler(id)) || (cell && doc && cell->Commands().HasCommandHandler(id));
    }

private:
    MCCompareFrame& m_frame;
};

// Returns true when the active cell's document or view took the command. The document is asked
// first, and only its commands can move the other cell along or change the frame combo; a command
// taken by the view just redraws that cell.
bool MCCompareFrame::RouteCommand(int id)
{
    const int i = ActiveCell();
    MCCompareView* cell = m_cells[i];
    if (!cell) return false;
    if (MCDocument* doc = m_documents[i]; doc && doc->Commands().OnCommand(id)) {
        if (IsFrameStep(id)) Follow(i);
        cell->Redraw(false);
        UpdateFrameCombo();
        return true;
    }
    if (m_documents[i] && cell->Commands().OnCommand(id)) {
        cell->Redraw(false);
        return true;
    }
    return false;
}

// Copies a position instead of repeating the step, so calling it twice for one step does no harm.
// After Last Frame on a leader of 20 frames, a follower of 50 goes to index 19 and not to its own
// end.
void MCCompareFrame::Follow(int i)
{
    if (m_bSynchronized) GoToPositionOf(m_documents[1 - i], m_documents[i]);
}

std::vector<IVLCommandTarget*> MCCompareFrame::CommandRoute()
{
    return RouteThrough({m_pRoute.get()});
}

// ---- the frame -------------------------------------------------------------------------------

MCCompareFrame::MCCompareFrame(QWidget* parent) : MCSecondaryFrame(Kind::Compare, parent)
{
    m_bHides = false;
    m_pRoute = std::make_unique<Route>(*this);
    setWindowIcon(QIcon(QStringLiteral(":/app/vlviewer.svg")));
    setWindowTitle(QStringLiteral("Comparison Window"));
    CreateStatusBar();
    std::vector<int> main{vlsecwin::kCmdCompareOpenDocument, vlsecwin::kCmdCompareCloseDocument, 0,
                          vlsecwin::kCmdTilesLayoutCombo, 0, kCmdZoomApplyToAll, kCmdZoomCombo};
    for (int id : vlsecwin::ZoomButtons()) main.push_back(id);
    main.insert(main.end(), {0, vlsecwin::kCmdSynchronizedView, kCmdFirstFrame, kCmdPreviousFrame, kCmdFrameCombo,
                             kCmdNextFrame, kCmdLastFrame, 0, kCmdShowAnnotations, 32801, 32802, 32803,
                             kCmdShowOverlays});
    AddToolbar(kMainToolbar, QStringLiteral("Main"), main, Qt::TopToolBarArea);
    std::vector<int> tools = vlsecwin::MouseToolButtons();
    tools.insert(tools.end(), {0, kPaneLevelWindow, kPaneToolProperties, kPaneAnnotations, kPaneColors});
    AddToolbar(kToolColumn, QStringLiteral("Toolbar"), tools, Qt::LeftToolBarArea);
    AddPanes({kPaneLevelWindow, kPaneToolProperties, kPaneAnnotations, kPaneColors}, false);

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pInfoBar = new MCInfoBar(client);
    layout->addWidget(m_pInfoBar);
    m_pSplitter = new QSplitter(Qt::Horizontal, client);
    m_pSplitter->setChildrenCollapsible(false);
    layout->addWidget(m_pSplitter, 1);
    for (int i = 0; i < 2; ++i) {
        auto* cell = new MCCompareView(this, m_pSplitter);
        cell->setMinimumSize(10, 10);
        cell->m_nLayoutSet = 1;
        cell->m_nLayoutIndex = 1;
        VLSetUserGrid(*cell, 1, 1);
        cell->ResetView(true);
        m_pSplitter->addWidget(cell);
        m_cells[i] = cell;
        // Both cells report their zoom, but the combo shows the active one's.
        connect(cell, &CVarloDICOMView::zoomShown, this, [this, cell](double zoom) {
            if (cell->m_bActive) UpdateZoomCombo(zoom);
        });
    }
    setCentralWidget(client);
    // Set directly, since there is no document yet to activate or to show in the panes; the
    // toolbar's state is settled by UpdateCombos below, which disables the zoom and frame combos.
    m_cells[0]->m_bActive = true;
    SetView(m_cells[0]);

    MCCommandMap& m = m_commands;
    m.On(vlsecwin::kCmdCompareOpenDocument, [this] {
        MCDlgLoadIntoComparison dialog(this);
        dialog.exec();
    });
    m.On(vlsecwin::kCmdCompareCloseDocument, [this] { SetCellDocument(ActiveCell(), nullptr); });
    m.OnUpdate(vlsecwin::kCmdCompareCloseDocument,
               [this](MCCmdUI& ui) { ui.Enable(m_documents[ActiveCell()] != nullptr); });
    // The information bar's slider moved the active document: the other one follows.
    m_pInfoBar->SetCommandHost(&m_commands);
    m.On(kCmdInfoBarSliderMoved, [this] {
        Follow(ActiveCell());
        for (MCCompareView* c : m_cells) c->Redraw(false);
        UpdateFrameCombo();
    });
    m.On(vlsecwin::kCmdSynchronizedView, [this] { OnSynchronizedView(); });
    m.OnUpdate(vlsecwin::kCmdSynchronizedView, [this](MCCmdUI& ui) { ui.SetCheck(m_bSynchronized); });
    UpdateCombos();
    // Last, when cells and commands exist: from here on the wheel filter can find this window and
    // ask for its views.
    if (IVLFrameShell* host = VLFrameShell()) host->SetCompareFrame(this);
}

// Defined here because unique_ptr needs the complete Route class to delete it. The comparison with
// this keeps the registration of another comparison window intact, and the removal also covers a
// window destroyed without a closeEvent.
MCCompareFrame::~MCCompareFrame()
{
    if (IVLFrameShell* main = VLFrameShell(); main && main->CompareFrame() == this) main->SetCompareFrame(nullptr);
}

QComboBox* MCCompareFrame::CreateCombo(int resourceId, int id)
{
    if (id == vlsecwin::kCmdTilesLayoutCombo) {
        auto* combo = new QComboBox(this);
        combo->setMinimumWidth(kTilesComboWidth);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const auto& g : kGrids) combo->addItem(QStringLiteral("Rows: %1, Columns: %2").arg(g[0]).arg(g[1]));
        combo->setCurrentIndex(0);
        // Connected after the entries and the first choice are set, so that filling the combo does
        // not call SetTilesLayout.
        connect(combo, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (i >= 0 && i < 4) SetTilesLayout(kGrids[i][0], kGrids[i][1]);
        });
        return combo;
    }
    if (id == kCmdFrameCombo) {
        auto* combo = new QComboBox(this);
        combo->setFixedWidth(kFrameComboWidth);
        connect(combo, &QComboBox::currentIndexChanged, this, [this](int i) {
            // Qt reports index -1 for an emptied combo; that is no frame.
            if (i >= 0) OnFrameSelected(i);
        });
        return combo;
    }
    return MCSecondaryFrame::CreateCombo(resourceId, id);
}

std::vector<MCView*> MCCompareFrame::GetViews() { return {m_cells[0], m_cells[1]}; }

bool MCCompareFrame::IsActiveCell(const MCView* view) const
{
    // The pointer is compared with both cells before the cast, so a view of another class gives
    // false without being read as a cell.
    return view && (view == m_cells[0] || view == m_cells[1]) && static_cast<const MCCompareView*>(view)->m_bActive;
}

MCDocument* MCCompareFrame::ActiveDocument() const { return m_documents[ActiveCell()]; }
MCView* MCCompareFrame::ActiveView() const { return m_cells[ActiveCell()]; }

// Puts a document into a cell, or empties the cell when it is null, and makes that cell active.
// Loading the second cell therefore moves the focus of commands and panes there.
void MCCompareFrame::SetCellDocument(int i, MCDocument* document)
{
    MCCompareView* cell = m_cells[i];
    if (cell) {
        m_documents[i] = document;
        // Must be read before SetDocument, after which the two would be equal.
        const bool changed = cell->MCView::GetDocument() != document;
        cell->SetDocument(document);
        cell->ResetView(changed);
        UpdateZoomCombo(cell->GetZoom());
        RefreshPanes(document);
        SetActiveView(cell);
        FillFrameCombo();
    }
    // Starts the new document at its first frame; while synchronised the other document goes there
    // as well. With a null document SendFrameCommand returns at once.
    SendFrameCommand(kCmdFirstFrame);
}

// Marks one cell active and the other inactive, and moves the panes, the zoom combo and the main
// window's active child to its document.
void MCCompareFrame::SetActiveView(MCCompareView* active)
{
    for (MCCompareView* cell : m_cells) {
        if (!cell) continue;
        if (cell == active) {
            cell->m_bActive = true;
            cell->Redraw(false);
            SetView(cell);
            UpdateZoomCombo(cell->GetZoom());
            RefreshPanes(cell->MCView::GetDocument());
            VLActivateChildOf(cell->MCView::GetDocument());
        } else {
            cell->m_bActive = false;
            cell->Redraw(false);
        }
    }
    // These read ActiveCell(), which prefers cell 1 while both are marked. On a change from cell 1
    // to cell 0 that is settled only after the loop has cleared cell 1's flag.
    FillFrameCombo();
    UpdateCombos();
    m_pRegistry->UpdateAllActions();
}

void MCCompareFrame::RefreshPanes(MCDocument* document)
{
    MCSecondaryFrame::RefreshPanes(document);
    if (m_pInfoBar) m_pInfoBar->SetDocument(document);
}

void MCCompareFrame::UpdateCombos()
{
    MCDocument* doc = ActiveDocument();
    if (QComboBox* zoom = ZoomCombo()) zoom->setEnabled(doc != nullptr);
    // With fewer than two frames there is nothing to choose.
    if (QComboBox* frames = GetCombo(kMainToolbar, kCmdFrameCombo)) frames->setEnabled(doc && doc->GetFrameCount() >= 2);
}

void MCCompareFrame::FillFrameCombo()
{
    QComboBox* combo = GetCombo(kMainToolbar, kCmdFrameCombo);
    if (!combo) return;
    MCDocument* doc = ActiveDocument();
    const QSignalBlocker block(combo);   // refilling is no choice of a frame
    combo->clear();
    if (doc) {
        const int n = doc->GetFrameCount();
        for (int k = 1; k <= n; ++k) combo->addItem(QString::number(k));
        // Entries are labelled from 1 but indexed from 0: frame index 4 selects the entry "5".
        // Adding the first entry already selects index 0, so the call is needed for other
        // positions.
        if (n >= 2 && combo->currentIndex() != doc->GetCurrentFrameIndex())
            combo->setCurrentIndex(doc->GetCurrentFrameIndex());
    }
    UpdateCombos();
}

// Brings the combo and the information bar to the document's position after a step made elsewhere.
// Both are left alone when the combo already shows that position.
void MCCompareFrame::UpdateFrameCombo()
{
    QComboBox* combo = GetCombo(kMainToolbar, kCmdFrameCombo);
    MCDocument* doc = ActiveDocument();
    if (!combo || !doc || doc->GetFrameCount() < 2) return;
    const int at = doc->GetCurrentFrameIndex();
    if (combo->currentIndex() != at && at < combo->count()) {
        // Otherwise the change would come back through OnFrameSelected as if the user had picked a
        // frame.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(at);
        if (m_pInfoBar) m_pInfoBar->SetDocument(doc);
    }
}

void MCCompareFrame::OnToolChanged()
{
    MCSecondaryFrame::OnToolChanged();
}

// Steps the active document and refreshes everything that shows a position. Nothing happens for a
// cell without a document or when the command is not taken.
void MCCompareFrame::SendFrameCommand(int id)
{
    const int i = ActiveCell();
    MCCompareView* cell = m_cells[i];
    MCDocument* doc = m_documents[i];
    if (!cell || !doc) return;
    if (!cell->SendCommandToParent(id)) return;
    // The other document has to move before the redraw below, which paints both cells.
    Follow(i);
    RefreshPanes(doc);
    for (MCCompareView* c : m_cells) c->Redraw(false);
    UpdateFrameCombo();
}

void MCCompareFrame::OnFrameSelected(int index)
{
    const int i = ActiveCell();
    MCDocument* doc = m_documents[i];
    if (!doc) return;
    const int n = doc->GetFrameCount();
    if (n == 0) return;
    // The limit matters if the document has lost frames since the combo was filled: index 12 with
    // 10 frames left goes to 9.
    doc->GoToFrame(std::min(index, n - 1));
    Follow(i);
    if (m_pInfoBar) m_pInfoBar->SetDocument(doc);
}

void MCCompareFrame::OnSynchronizedView()
{
    m_bSynchronized = !m_bSynchronized;
    // Switching on sends both documents to the first frame so that they start level, provided both
    // cells are filled. Switching off leaves each where it is.
    if (m_bSynchronized && m_documents[0] && m_documents[1])
        for (MCDocument* doc : {m_documents[0].data(), m_documents[1].data()})
            if (doc->GetFrameCount() > 0) doc->GoToFrame(0);
    RefreshPanes(ActiveDocument());
    UpdateFrameCombo();
    m_pRegistry->UpdateAllActions();
}

void MCCompareFrame::SetTilesLayout(int rows, int columns)
{
    // Applies to both cells, unlike the commands that go to the active one.
    for (MCCompareView* cell : m_cells)
        if (cell) cell->SetTilesLayout(rows, columns, 1);
}

void MCCompareFrame::resizeEvent(QResizeEvent* event)
{
    MCSecondaryFrame::resizeEvent(event);
    // A resize may arrive before the constructor has made the splitter and cells.
    if (!m_pSplitter || !m_cells[0] || !m_cells[1]) return;
    // Each resize restores equal halves, even after the user has dragged the divider. The lower
    // limit of 10 equals the cells' minimum width.
    const int half = std::max(10, m_pSplitter->width() / 2);
    m_pSplitter->setSizes({half, half});
}

void MCCompareFrame::closeEvent(QCloseEvent* event)
{
    IVLFrameShell* main = VLFrameShell();
    // Taken off the shell first, so the wheel filter no longer finds the window while its cells
    // are emptied.
    if (main && main->CompareFrame() == this) main->SetCompareFrame(nullptr);
    MCDocument* active = ActiveDocument();
    // Remembered before the cells are cleared, because each clearing makes its cell active with a
    // null document. The main window can then return to the document that was active here; the
    // QPointer turns null if that document is destroyed meanwhile.
    QPointer<MCDocument> keep = active;
    SetFirstDocument(nullptr);
    SetSecondDocument(nullptr);
    VLActivateChildOf(keep);
    event->accept();
    emit finished();
}

// ---- the starter -----------------------------------------------------------------------------

int MCDlgComparisonStarter::DoModal(QWidget& host)
{
    // While the window runs, the wheel anywhere in the program steps its active cell.
    VLInstallWheelRedirect();
    auto* frame = new MCCompareFrame(&host);
    // Stored before the loop starts so that Frame() works inside it. As a QPointer it becomes null
    // when the window is destroyed.
    m_pFrame = frame;
    VLRunHostedFrame<MCCompareFrame>(frame, host, m_onShown);
    return 1;
}

namespace {
// Sends wheel events to the comparison window's active cell; a copy sent there passes unchanged.
class MCWheelRedirect : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets an event take its normal way. m_bBusy marks the filter's own copy.
        if (event->type() != QEvent::Wheel || m_bBusy || !watched->isWidgetType()) return false;
        IVLFrameShell* main = VLFrameShell();
        IVLSecondaryFrame* compare = main ? main->CompareFrame() : nullptr;
        if (!compare) return false;
        QWidget* target = nullptr;
        for (MCView* view : compare->GetViews()) {
            if (view && compare->IsActiveCell(view) && view->isVisible()) {
                target = view;
                break;
            }
        }
        auto* receiver = static_cast<QWidget*>(watched);
        // A wheel turn already over the active cell or one of its children needs no redirection.
        if (!target || receiver == target || target->isAncestorOf(receiver)) return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // The local position is computed anew from the global one, as the original was relative to
        // another widget.
        QWheelEvent copy(target->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                         wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                         wheel->phase(), wheel->inverted(), wheel->source());
        // An ignored copy travels up to the target's parents, through this filter again.
        m_bBusy = true;
        QCoreApplication::sendEvent(target, &copy);
        m_bBusy = false;
        // The original is swallowed; otherwise the widget under the pointer would scroll too.
        return true;
    }

private:
    bool m_bBusy = false;
};
}  // namespace

void VLInstallWheelRedirect()
{
    static QPointer<MCWheelRedirect> filter;
    // Repeated calls install nothing more. The filter is a child of the application, so the
    // pointer turns null with it and a later application object gets a new filter.
    if (filter || !qApp) return;
    filter = new MCWheelRedirect(qApp);
    qApp->installEventFilter(filter);
}
