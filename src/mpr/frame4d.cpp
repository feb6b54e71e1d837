/*
 * Runs a window that steps several open series together: commands, combos and the slider change a
 * frame position or a series index, and the view is redrawn from it. Commands reach the document
 * and the view through Route, which also refuses series-changing commands during a run. A frame
 * choice passes through the frame combo, whose handler moves every series; a series choice sets
 * m_nCurrentSeries. Import and Sort call ClearSeries, refill m_series and end with FinishSeries,
 * which brings document, combos and view into line with the list. Closing during a run is put off
 * until SetPlayingOrExporting(false).
 */
#include "mpr/frame4d.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/appmessages.h"
#include "app/base/infobar.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "media/ui/dlgseriespickers.h"
#include "mpr/dlgsortseries.h"
#include "mpr/view4d.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "view/varlodicomview.h"

using namespace vlshell;

namespace {
constexpr int kFrameComboWidth = 60;
constexpr int kSeriesComboWidth = 50;

// The commands that rebuild what a running playback or export walks.
bool BlockedWhileRunning(int id)
{
    return id == vl4d::kCmdImportSeries || id == vl4d::kCmdSortSeries || id == vl4d::kCmdCloseSeries
        || id == vl4d::kCmdTilesMode;
}

// The tool commands after which the view is redrawn.
bool IsToolCommand(int id)
{
    return id == kCmdToolPan || id == kCmdToolLevelWindow || id == kCmdToolDistance || id == kCmdToolZoomInOut
        || id == kCmdToolZoomWindow || id == kCmdToolDynamicZoom || id == 33591;
}

}  // namespace

// ---- routing ---------------------------------------------------------------------------------

// The current document first, then the view; a command either took is followed by a redraw.
// While playback or an export runs, the commands that rebuild the series are refused here,
// before the view (Tiles Mode is the view's) or the frame can take them.
class MCFrame4D::Route : public IVLCommandTarget {
public:
    explicit Route(MCFrame4D& frame) : m_frame(frame) {}
    bool OnCommand(int id) override { return m_frame.RouteCommand(id); }
    bool OnUpdateCommand(MCCmdUI& ui) override
    {
        // The answer is given here, before document or view are asked, so that neither can enable
        // the button again during a run.
        if (m_frame.m_bRunning && BlockedWhileRunning(ui.m_nID)) {
            ui.Enable(false);
            return true;
        }
        if (MCDocument* doc = m_frame.m_pDocument)
            if (doc->Commands().OnUpdateCommand(ui)) return true;
        MCView* view = m_frame.m_pView;
        // Without a view the result is false, which leaves the command to the targets that come
        // after this one.
        return view && view->Commands().OnUpdateCommand(ui);
    }
    bool HasCommandHandler(int id) const override
    {
        // Claims a blocked command even when neither document nor view handles it; RouteCommand
        // then swallows it.
        if (m_frame.m_bRunning && BlockedWhileRunning(id)) return true;
        MCDocument* doc = m_frame.m_pDocument;
        MCView* view = m_frame.m_pView;
        return (doc && doc->Commands().HasCommandHandler(id)) || (view && view->Commands().HasCommandHandler(id));
    }

private:
    MCFrame4D& m_frame;
};

bool MCFrame4D::RouteCommand(int id)
{
    // Sent past a disabled button: taken and dropped.
    if (m_bRunning && BlockedWhileRunning(id)) return true;
    bool handled = false;
    // The view is asked only if the document declined, so one command is never carried out twice.
    if (MCDocument* doc = m_pDocument; doc && doc->Commands().OnCommand(id)) handled = true;
    if (!handled)
        if (MCView* view = m_pView; view && view->Commands().OnCommand(id)) handled = true;
    // m_pView is read anew because the command may have replaced or removed the view.
    if (handled && m_pView) m_pView->Redraw(false);
    return handled;
}

std::vector<IVLCommandTarget*> MCFrame4D::CommandRoute() { return RouteThrough({m_pRoute.get()}); }

// ---- the frame -------------------------------------------------------------------------------

MCFrame4D::MCFrame4D(QWidget* parent) : MCSecondaryFrame(Kind::MultiSeries, parent)
{
    m_bHides = false;
    // Made before the toolbars are built, because CommandRoute hands out this pointer.
    m_pRoute = std::make_unique<Route>(*this);
    setWindowIcon(QIcon(QStringLiteral(":/app/vlviewer.svg")));
    setWindowTitle(QStringLiteral("Multi-series (4D) Viewer"));
    CreateStatusBar();
    std::vector<int> main{vl4d::kCmdImportSeries, vl4d::kCmdSortSeries, 0, vl4d::kCmdTilesMode,
                          kCmdShowAnnotations, vl4d::kCmdCloseSeries, 0, vl4d::kCmdExportAvi, vl4d::kCmdPlay,
                          vl4d::kCmdPlayReverse, vl4d::kCmdPlayLoop, vl4d::kCmdPlaySweep, vl4d::kCmdPlayFastForward,
                          vl4d::kCmdCineOptions, 0, kCmdZoomCombo};
    for (int id : vlsecwin::ZoomButtons()) main.push_back(id);
    main.insert(main.end(), {0, vl4d::kCmdFirstSeries, vl4d::kCmdPreviousSeries, vl4d::kCmdSeriesCombo,
                             vl4d::kCmdNextSeries, vl4d::kCmdLastSeries, 0, vl4d::kCmdFirstFrame,
                             vl4d::kCmdPreviousFrame, kCmdFrameCombo, vl4d::kCmdNextFrame, vl4d::kCmdLastFrame, 0,
                             vl4d::kCmdHelp});
    AddToolbar(kMainToolbar, QStringLiteral("Main"), main, Qt::TopToolBarArea);
    AddToolbar(kToolColumn, QStringLiteral("Toolbar"),
               {kCmdToolPan, kCmdToolLevelWindow, kCmdToolZoomInOut, kCmdToolZoomWindow, kCmdToolDynamicZoom},
               Qt::LeftToolBarArea);

    m_pClient = new QWidget(this);
    auto* layout = new QVBoxLayout(m_pClient);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pInfoBar = new MCInfoBar(m_pClient);
    m_pInfoBar->setObjectName(QString::number(0xE805));
    layout->addWidget(m_pInfoBar);
    layout->addStretch(1);   // the view's place until it registers
    setCentralWidget(m_pClient);
    // The slider's kCmdInfoBarSliderMoved arrives through this map and ends in OnSliderMoved,
    // bound below.
    m_pInfoBar->SetCommandHost(&m_commands);

    MCCommandMap& m = m_commands;
    m.On(vl4d::kCmdImportSeries, [this] { OnImportSeries(); });
    m.OnUpdate(vl4d::kCmdImportSeries, [](MCCmdUI& ui) { ui.Enable(true); });
    m.On(vl4d::kCmdSortSeries, [this] { OnSortSeries(); });
    m.OnUpdate(vl4d::kCmdSortSeries, [this](MCCmdUI& ui) { ui.Enable(!m_series.empty()); });
    m.On(vl4d::kCmdCloseSeries, [this] { OnCloseSeries(); });
    m.OnUpdate(vl4d::kCmdCloseSeries, [this](MCCmdUI& ui) { ui.Enable(!m_series.empty()); });
    // The loop relies on the four series step ids being consecutive, 33669 to 33672, and the frame
    // loop below on 33673 to 33676. An id inserted between them would get a step handler too. Each
    // lambda captures its id by value, as one handler serves all four.
    for (int id = vl4d::kCmdFirstSeries; id <= vl4d::kCmdLastSeries; ++id) {
        m.On(id, [this, id] { OnSeriesStep(id); });
        m.OnUpdate(id, [this, id](MCCmdUI& ui) { ui.Enable(SeriesStepEnabled(id)); });
    }
    for (int id = vl4d::kCmdFirstFrame; id <= vl4d::kCmdLastFrame; ++id) {
        m.On(id, [this, id] { OnFrameStep(id); });
        m.OnUpdate(id, [this, id](MCCmdUI& ui) { ui.Enable(FrameStepEnabled(id)); });
    }
    m.On(vl4d::kCmdHelp, [] { UiShell().ShowHelp(0x10000 + kCmdMultiSeriesViewer); });
    m.OnUpdate(vl4d::kCmdHelp, [](MCCmdUI& ui) { ui.Enable(true); });
    m.On(kCmdInfoBarSliderMoved, [this] { OnSliderMoved(); });

    // Covers tool commands wherever they are handled; RouteCommand redraws only after a command
    // that the document or the view took.
    connect(m_pRegistry, &MCCommandRegistry::commandExecuted, this, [this](int id) {
        if (IsToolCommand(id) && m_pView) m_pView->Redraw(false);
    });
    UpdateZoomCombo(1.0);
    // With the list still empty, both fills leave their combo empty and disabled.
    FillFrameCombo();
    FillSeriesCombo();
    SetView4D(new MCView4D(this, m_pClient));
}

// Defined here and not in the header, because destroying unique_ptr<Route> needs the full Route
// class, which the header only declares.
MCFrame4D::~MCFrame4D() = default;

QComboBox* MCFrame4D::CreateCombo(int resourceId, int id)
{
    // The two combos of this window are made here; other ids go to the base class.
    if (id == kCmdFrameCombo || id == vl4d::kCmdSeriesCombo) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::number(id));
        combo->setFixedWidth(id == kCmdFrameCombo ? kFrameComboWidth : kSeriesComboWidth);
        // currentIndexChanged also fires for changes made by code. SelectFrameEntry and
        // SelectSeriesEntry depend on this: they set the index and leave the work to the handler.
        // Setting the index a combo already has emits nothing, so callers handle that case
        // themselves.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, id](int i) {
            // An index of -1 means the combo has no selection, not that an entry was chosen.
            if (i < 0) return;
            if (id == kCmdFrameCombo)
                OnFrameSelected(i);
            else
                OnSeriesSelected(i);
        });
        return combo;
    }
    return MCSecondaryFrame::CreateCombo(resourceId, id);
}

QComboBox* MCFrame4D::FrameCombo() const { return GetCombo(kMainToolbar, kCmdFrameCombo); }
QComboBox* MCFrame4D::SeriesCombo() const { return GetCombo(kMainToolbar, vl4d::kCmdSeriesCombo); }

// ---- the series list -------------------------------------------------------------------------

CVarloDICOMDoc* MCFrame4D::GetSeries(std::size_t i) const { return i < m_series.size() ? m_series[i].data() : nullptr; }

std::vector<CVarloDICOMDoc*> MCFrame4D::GetSeriesList() const
{
    std::vector<CVarloDICOMDoc*> list;
    list.reserve(m_series.size());
    // Entries of closed documents stay in the list as null, so positions still match the series
    // numbers; callers must test each pointer.
    for (const QPointer<CVarloDICOMDoc>& d : m_series) list.push_back(d.data());
    return list;
}

void MCFrame4D::SetCurrentSeriesIndex(std::size_t index)
{
    if (index < m_series.size()) m_nCurrentSeries = index;
}

CVarloDICOMDoc* MCFrame4D::GetCurrentDocument() const { return qobject_cast<CVarloDICOMDoc*>(m_pDocument.data()); }

// ---- the view --------------------------------------------------------------------------------

void MCFrame4D::SetView4D(MCView* view)
{
    MCView* old = m_pView;
    // Without this return, a view set a second time would be taken for its own predecessor and
    // deleted.
    if (old == view) return;
    // The cast holds because the constructor gives m_pClient a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_pClient->layout());
    if (old) {
        layout->removeWidget(old);
        old->hide();
        // Deletion waits for the event loop, so a view replaced from inside one of its own calls
        // lives until that call has returned.
        old->deleteLater();
    }
    SetView(view);
    if (!view) {
        // The information bar alone gives a count of 1, so the stretch is added to hold it at the
        // top; a count of 2 means the stretch is already there.
        if (layout->count() < 2) layout->addStretch(1);
        return;
    }
    // The stretch held the view's place.
    for (int i = layout->count() - 1; i >= 0; --i)
        if (layout->itemAt(i)->spacerItem()) delete layout->takeAt(i);
    if (view->parentWidget() != m_pClient) view->setParent(m_pClient);
    view->setMinimumSize(10, 10);
    layout->addWidget(view, 1);
    view->show();
    if (auto* dicomView = qobject_cast<CVarloDICOMView*>(view))
        connect(dicomView, &CVarloDICOMView::zoomShown, this, [this, dicomView](double zoom) {
            // A replaced view lives on until its deferred deletion; its late signals must not
            // change the zoom shown for the new one.
            if (m_pView == dicomView) UpdateZoomCombo(zoom);
        });
}

void MCFrame4D::ResetView()
{
    MCView* view = m_pView;
    if (!view) return;
    // The 4D view's own SetDocument also resets its layouts and movie size.
    if (auto* view4d = qobject_cast<MCView4D*>(view))
        view4d->SetDocument(nullptr);
    else
        view->SetDocument(nullptr);
    view->Redraw(false);
}

void MCFrame4D::ResetInfoBar()
{
    if (m_pInfoBar) m_pInfoBar->SetDocument(nullptr);
}

// ---- playback and export ---------------------------------------------------------------------

void MCFrame4D::SetPlayingOrExporting(bool running)
{
    // The flag is set before the actions are updated, since Route reads it to decide which
    // commands are disabled.
    m_bRunning = running;
    m_pRegistry->UpdateAllActions();
    if (!running && m_bClosePending) {
        // Cleared before the close is queued, so one request leads to one close. By then
        // m_bRunning is false and closeEvent takes its normal path.
        m_bClosePending = false;
        // After the loop that reported its end has returned.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// ---- bars ------------------------------------------------------------------------------------

bool MCFrame4D::FirstPosition(int& p, int& n) const
{
    // p and n are written only on success; callers must not use them after false.
    CVarloDICOMDoc* first = GetSeries(0);
    if (!first) return false;
    p = first->GetCurrentFrameIndex();
    n = first->GetFrameCount();
    return true;
}

void MCFrame4D::FillFrameCombo()
{
    QComboBox* combo = FrameCombo();
    if (!combo) return;
    CVarloDICOMDoc* first = GetSeries(0);
    {
        // Refilling is no choice of a frame; an emptied combo has no selection.
        const QSignalBlocker block(combo);
        combo->clear();
        if (first)
            for (int k = 1; k <= first->GetFrameCount(); ++k) combo->addItem(QString::number(k));
        // Qt selects the first item added to an empty combo. Going back to -1 makes a later choice
        // of entry 0 a real change, which emits the signal.
        combo->setCurrentIndex(-1);
    }
    // The blocker is gone here, so this selection runs OnFrameSelected and aligns all series with
    // the first. With 10 frames and position 4, entry 4 (shown as "5") is selected and every
    // series goes to position 4. With a single frame the combo stays at -1.
    if (first && first->GetFrameCount() >= 2) {
        const int p = first->GetCurrentFrameIndex();
        if (combo->currentIndex() != p) combo->setCurrentIndex(p);
    }
    const bool on = first != nullptr;
    combo->setEnabled(on);
    if (QComboBox* zoom = ZoomCombo()) zoom->setEnabled(on);
}

void MCFrame4D::FillSeriesCombo()
{
    QComboBox* combo = SeriesCombo();
    if (!combo) return;
    {
        const QSignalBlocker block(combo);
        combo->clear();
        for (std::size_t k = 1; k <= m_series.size(); ++k) combo->addItem(QString::number(k));
        combo->setCurrentIndex(-1);
    }
    // Runs OnSeriesSelected(0) now that signals pass again, so a refill of a filled list also
    // makes series 0 current.
    if (!m_series.empty()) combo->setCurrentIndex(0);
    combo->setEnabled(GetSeries(0) != nullptr);
}

void MCFrame4D::SelectFrameEntry(int n)
{
    QComboBox* combo = FrameCombo();
    // Entries count from 0 while their texts count from 1: n = 4 selects "5".
    if (combo && combo->currentIndex() != n) combo->setCurrentIndex(n);
}

void MCFrame4D::SelectSeriesEntry(int n)
{
    QComboBox* combo = SeriesCombo();
    if (combo && combo->currentIndex() != n) combo->setCurrentIndex(n);
}

void MCFrame4D::OnFrameSelected(int index)
{
    CVarloDICOMDoc* first = GetSeries(0);
    if (!first || index < 0) return;
    for (const QPointer<CVarloDICOMDoc>& entry : m_series) {
        CVarloDICOMDoc* doc = entry.data();
        // Series closed meanwhile are skipped, and so are empty ones, for which the limit below
        // would be -1 and wrap to a huge unsigned value.
        if (!doc || doc->GetFrameCount() == 0) continue;
        if (doc->GetCurrentFrameIndex() == index) continue;
        // Index 9 in a series of 8 frames gives min(9, 7) = 7, its last frame.
        doc->SetCurrentFrameIndex(static_cast<uint32_t>(std::min(index, doc->GetFrameCount() - 1)));
        doc->OnCurrentFrameChanged();
    }
    if (m_pInfoBar) m_pInfoBar->SetDocument(first);
    if (m_pView) m_pView->Redraw(false);
    m_pRegistry->RequestUpdate();
}

void MCFrame4D::OnSeriesSelected(int index)
{
    // The sign is tested first, because a negative index cast to size_t would become a huge
    // number.
    if (index < 0 || static_cast<std::size_t>(index) >= m_series.size()) return;
    m_nCurrentSeries = static_cast<std::size_t>(index);
    if (m_pInfoBar) m_pInfoBar->SetDocument(GetCurrentSeriesDocument());
    if (m_pView) m_pView->Redraw(false);
    m_pRegistry->RequestUpdate();
}

void MCFrame4D::OnSliderMoved()
{
    // The slider moved its own document, which may be any series: every series follows it.
    MCDocument* moved = m_pInfoBar ? m_pInfoBar->GetDocument() : nullptr;
    int p = 0, n = 0;
    if (!moved || !FirstPosition(p, n)) return;
    const int at = moved->GetCurrentFrameIndex();
    // The slider's document may have more frames than the first series, whose count fills the
    // combo: with n = 10, position 12 has no entry and is ignored.
    if (at < 0 || at >= n) return;
    QComboBox* combo = FrameCombo();
    if (combo && combo->currentIndex() != at)
        SelectFrameEntry(at);
    else
        OnFrameSelected(at);   // the combo shows it already; the other series still follow
}

// ---- commands --------------------------------------------------------------------------------

bool MCFrame4D::SeriesStepEnabled(int id) const
{
    const std::size_t n = m_series.size(), i = m_nCurrentSeries;
    // Past this line n is at least 1, so the comparisons below always concern an existing series.
    if (n == 0) return false;
    switch (id) {
    case vl4d::kCmdFirstSeries:
    case vl4d::kCmdPreviousSeries: return i != 0;
    case vl4d::kCmdNextSeries:
    // Written as i + 1 < n and not as i < n - 1, which would wrap for an unsigned n of 0.
    case vl4d::kCmdLastSeries: return i + 1 < n;
    default: return false;
    }
}

bool MCFrame4D::FrameStepEnabled(int id) const
{
    int p = 0, n = 0;
    if (!FirstPosition(p, n)) return false;
    switch (id) {
    case vl4d::kCmdFirstFrame:
    case vl4d::kCmdPreviousFrame: return p != 0;
    case vl4d::kCmdNextFrame:
    // For 10 frames, position 9 gives 10 != 10, so Next and Last are disabled on the last frame.
    case vl4d::kCmdLastFrame: return p + 1 != n;
    default: return false;
    }
}

void MCFrame4D::ShowCurrentSeries()
{
    // Bar and view are updated directly because the combo may already show this entry and then
    // emits nothing. Playback can move the index from 0 to 3 while the combo stays at 0; First
    // Series then changes the index but not the combo.
    if (m_pInfoBar) m_pInfoBar->SetDocument(GetCurrentSeriesDocument());
    SelectSeriesEntry(static_cast<int>(m_nCurrentSeries));
    if (m_pView) m_pView->Redraw(false);
}

void MCFrame4D::OnSeriesStep(int id)
{
    // This test also guards the arithmetic below: the unsigned index is not decremented at 0 nor
    // incremented past the last series.
    if (!SeriesStepEnabled(id)) return;
    switch (id) {
    case vl4d::kCmdFirstSeries: m_nCurrentSeries = 0; break;
    case vl4d::kCmdPreviousSeries: --m_nCurrentSeries; break;
    case vl4d::kCmdNextSeries: ++m_nCurrentSeries; break;
    case vl4d::kCmdLastSeries: m_nCurrentSeries = m_series.size() - 1; break;
    default: return;
    }
    ShowCurrentSeries();
}

void MCFrame4D::OnFrameStep(int id)
{
    int p = 0, n = 0;
    if (!FrameStepEnabled(id) || !FirstPosition(p, n)) return;
    int to = p;
    switch (id) {
    case vl4d::kCmdFirstFrame: to = 0; break;
    case vl4d::kCmdPreviousFrame: to = p - 1; break;
    case vl4d::kCmdNextFrame: to = p + 1; break;
    case vl4d::kCmdLastFrame: to = n - 1; break;
    default: return;
    }
    // A further range check on the target: with n = 0, Last Frame would give -1 and is dropped.
    if (to < 0 || to >= n) return;
    QComboBox* combo = FrameCombo();
    // Moving through the combo keeps its display in step and runs OnFrameSelected once; when it
    // already shows the target, the handler is called directly.
    if (combo && combo->currentIndex() != to)
        SelectFrameEntry(to);
    else
        OnFrameSelected(to);
}

void MCFrame4D::ClearSeries()
{
    // List, document and index are emptied before the bar and the view are reset, so a redraw
    // finds no old series. The frame and series combos keep their entries until FinishSeries
    // refills them.
    m_series.clear();
    m_pDocument = nullptr;
    m_nCurrentSeries = 0;
    ResetInfoBar();
    ResetView();
    UpdateZoomCombo(1.0);
}

bool MCFrame4D::ValidateSeries()
{
    // Clears the whole list, not just the failing entry. Each caller returns at once, which the
    // loop below needs, because clear() invalidates its iterator and entry.
    const auto fail = [this](const char* text) {
        m_series.clear();
        VLShowMessage(QString::fromLatin1(text), MCMessageIcon::Error);
        return false;
    };
    CVarloDICOMDoc* first = GetSeries(0);
    MCImage* firstImage = first ? first->GetCurrentImage() : nullptr;
    if (!firstImage) return fail("The first document is empty    ");
    // The first series sets the measure for all others. If it has 20 frames of 512 x 512, a series
    // with 19 frames or with a current image of 256 x 256 fails.
    const int frames = first->GetFrameCount();
    const int width = static_cast<int>(firstImage->GetWidth()), height = static_cast<int>(firstImage->GetHeight());
    for (const QPointer<CVarloDICOMDoc>& entry : m_series) {
        CVarloDICOMDoc* doc = entry.data();
        if (!doc) return fail("One of the documents is empty    ");
        if (doc->GetFrameCount() != frames) return fail("Documents must have the same number of images    ");
        // Sizes are compared on the current image of each series, not on every frame.
        MCImage* image = doc->GetCurrentImage();
        if (!image) return fail("One of the documents is empty    ");
        if (static_cast<int>(image->GetWidth()) != width || static_cast<int>(image->GetHeight()) != height)
            return fail("Images must have the same size    ");
    }
    return true;
}

void MCFrame4D::FinishSeries()
{
    // Both callers went through ClearSeries, so the index is 0 and the document is the first
    // series, or null after a cancelled or rejected import.
    m_pDocument = m_series.empty() ? nullptr : GetSeries(m_nCurrentSeries);
    FillFrameCombo();
    FillSeriesCombo();
    if (m_pView && !m_series.empty()) {
        MCView* view = m_pView;
        if (auto* view4d = qobject_cast<MCView4D*>(view))
            view4d->SetDocument(m_pDocument);
        else
            view->SetDocument(m_pDocument);
        view->Redraw(false);
    } else {
        ResetView();
    }
    // Puts all series on their first frame. If the first series stood at position 5,
    // FillFrameCombo selected entry 5, and this change to 0 runs OnFrameSelected(0). With
    // single-frame series the combo is at -1 and gets its first selection here.
    if (QComboBox* combo = FrameCombo(); combo && combo->count() > 0 && combo->currentIndex() != 0)
        combo->setCurrentIndex(0);
    m_pRegistry->UpdateAllActions();
}

void MCFrame4D::OnImportSeries()
{
    if (m_bRunning) return;
    MCDlgImportSeries dialog(this);
    // The list is emptied before the dialog runs, so Cancel also leaves the window without series;
    // FinishSeries then disables the combos and resets the view.
    ClearSeries();
    if (dialog.DoModal() == IDOK) {
        // Series are appended in the order of the dialog's selection, which becomes their order in
        // the window. Rows without a CVarloDICOMDoc are passed over.
        for (int row : dialog.m_selection)
            if (auto* doc = qobject_cast<CVarloDICOMDoc*>(dialog.GetRowDocument(row))) m_series.emplace_back(doc);
        // An empty choice is not validated, as it would bring up the message about an empty first
        // document.
        if (!m_series.empty()) ValidateSeries();
    }
    FinishSeries();
    if (m_pView) m_pView->setFocus();
}

void MCFrame4D::OnSortSeries()
{
    if (m_bRunning || m_series.empty()) return;
    MCDlgSortSeries dialog(this);
    // Unlike Import, the list is cleared only after OK, so Cancel keeps series, frame and view as
    // they are.
    if (dialog.DoModal() != IDOK) return;
    ClearSeries();
    // The new order comes from the dialog's own list, which ClearSeries does not touch.
    for (const QPointer<CVarloDICOMDoc>& doc : dialog.m_series) m_series.push_back(doc);
    FinishSeries();
}

void MCFrame4D::OnCloseSeries()
{
    if (m_bRunning) return;
    // The list must be empty before the combos are filled, since both take their entries and
    // enabled state from it.
    m_series.clear();
    m_nCurrentSeries = 0;
    m_pDocument = nullptr;
    ResetInfoBar();
    FillFrameCombo();
    FillSeriesCombo();
    ResetView();
    UpdateZoomCombo(1.0);
    m_pRegistry->UpdateAllActions();
}

void MCFrame4D::closeEvent(QCloseEvent* event)
{
    if (m_bRunning) {
        // The loop walks the series and the view: it ends first, then the window closes.
        event->ignore();
        m_bStopRequested = true;
        // Both flags are set before StopPlayback: if the run ends within that call,
        // SetPlayingOrExporting(false) must already find m_bClosePending, or the window would stay
        // open.
        m_bClosePending = true;
        if (AppShell().m_nCurrentTool == 16) {
            AppShell().m_nCurrentTool = 1;
            if (IVLFrameShell* main = VLFrameShell()) main->ApplyCurrentTool();
        }
        // Playback ends here and now; an export at its next frame.
        if (auto* view = qobject_cast<MCView4D*>(m_pView.data())) view->StopPlayback();
        return;
    }
    ResetInfoBar();
    // Remembers the document before m_pDocument is cleared, so its window can be activated once
    // this one has let go of all series. The QPointer turns null if the document is destroyed
    // meanwhile.
    QPointer<MCDocument> keep = m_pDocument.data();
    m_series.clear();
    m_pDocument = nullptr;
    ResetView();
    VLActivateChildOf(keep);
    event->accept();
    // Emitted last, because it ends the starter's loop, after which the window is destroyed.
    emit finished();
}

// ---- the starter -----------------------------------------------------------------------------

int MCDlg4DStarter::DoModal(QWidget& host)
{
    auto* frame = new MCFrame4D(&host);
    // Stored before the loop starts, so Frame() works while the window runs; as a QPointer it
    // turns null when the window is destroyed.
    m_pFrame = frame;
    VLRunHostedFrame<MCFrame4D>(frame, host, m_onShown);
    return IDOK;
}
