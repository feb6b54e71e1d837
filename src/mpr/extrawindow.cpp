/*
 * A secondary window whose one view works in three modes: 0 Document Contents, 1 Extended, 2
 * Clone. Mode 0 shows layout 2 of layout set 1; the other two share layout 1, the grid chosen in
 * the tiles combo. There is a main toolbar for mode 0 and one for the grid modes, each with its
 * own mode and zoom combo that must be kept in step. Mode changes end in SetMode(), documents
 * arrive through SetDocument(), and both rebuild the view with ResetView(). m_pDocument keeps a
 * document even while the view shows none.
 */
#include "mpr/extrawindow.h"

#include <QComboBox>
#include <algorithm>
#include <QToolBar>

#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"

using namespace vlshell;

namespace {
constexpr int kComboWidth = 140;
// Rows and columns in the order of the tiles combo, whose index selects the entry. Entry 3 (2 x 2)
// is the initial choice, and ApplyLayoutCombo() relies on there being seven.
constexpr int kGrids[7][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}};
// Indexed by the mode number, for both the combo entries and the window title.
const char* const kModeTexts[3] = {"Document Contents", "Extended", "Clone"};

std::vector<int> MainButtons(bool grid)
{
    std::vector<int> ids{vlsecwin::kCmdExtraModeCombo, 0};
    if (grid) ids.insert(ids.end(), {vlsecwin::kCmdTilesLayoutCombo, 0});
    ids.insert(ids.end(), {kCmdZoomApplyToAll, kCmdZoomCombo});
    for (int id : vlsecwin::ZoomButtons()) ids.push_back(id);
    ids.insert(ids.end(), {0, kCmdFirstFrame, kCmdPreviousFrame, kCmdNextFrame, kCmdLastFrame});
    return ids;
}
}  // namespace

// Counts below 1 become 1, and the first tile can be no larger than the shorter side: 2 rows, 3
// columns and a first tile of 5 give 2. The fields are set before CreateTiles(), which is called
// last so that the tiles follow them.
void VLSetUserGrid(CVarloDICOMView& view, int rows, int columns, int firstTileSize)
{
    MCTileLayout* grid = view.LayoutSet(1).GetLayout(1);
    if (!grid) return;
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    grid->m_nRows = static_cast<uint32_t>(rows);
    grid->m_nColumns = static_cast<uint32_t>(columns);
    grid->m_nFirstTileSize = static_cast<uint32_t>(std::max(1, std::min({rows, columns, firstTileSize})));
    grid->m_nThreePane = 0;
    grid->CreateTiles();
}

MCViewExtra::MCViewExtra(QWidget* parent) : CVarloDICOMView(parent)
{
    // Without a mode the view pages like Document Contents and tells the main window nothing.
    m_nViewMode = kModeExtraContents;
    // The same layout that SetMode() selects for mode 0.
    m_nLayoutSet = 1;
    m_nLayoutIndex = 2;
}

// Lets go of the document while the MCViewExtra part still exists; the base class destructors run
// after this.
MCViewExtra::~MCViewExtra() { SetDocument(nullptr); }

// Lays the view out again for its current document and layout. fit only chooses the kind of
// recalculation; callers pass true when the document or the mode has changed. Without a document
// just the selection animation is reset and the view redrawn.
void MCViewExtra::ResetView(bool fit)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) {
        m_bSelectionAnimated = false;
        m_nDashPhase = 0;
        Redraw(false);
        return;
    }
    SetupOverviewLayout();
    if (fit)
        RecalcLayoutFit(true);
    else
        RecalcLayout(true);
    const int frames = static_cast<int>(doc->m_ImageSet.GetFrameCount());
    // Every layout of every set gets the frame count, not just the visible one.
    for (auto& set : m_layoutSets)
        for (int i = 0; i < set.GetCount(); ++i) set.GetLayout(i)->m_nFrameCount = frames;
    OnFitOnScreen();
    OnCancelTool();
    UpdateSelectionAnimation();
}

MCFrameExtra::MCFrameExtra(int index, QWidget* parent) : MCSecondaryFrame(Kind::Extra, parent), m_nIndex(index)
{
    setWindowIcon(QIcon(QStringLiteral(":/app/vlviewer.svg")));
    CreateStatusBar();
    AddToolbar(kContentsToolbar, QStringLiteral("Main"), MainButtons(false), Qt::TopToolBarArea);
    AddToolbar(kGridToolbar, QStringLiteral("Main"), MainButtons(true), Qt::TopToolBarArea);
    std::vector<int> tools = vlsecwin::MouseToolButtons();
    tools.insert(tools.end(), {0, kPaneLevelWindow, kPaneToolProperties, kPaneAnnotations, kPaneColors});
    AddToolbar(kToolColumn, QStringLiteral("Toolbar"), tools, Qt::LeftToolBarArea);
    AddPanes({kPaneLevelWindow, kPaneToolProperties, kPaneAnnotations, kPaneColors}, true);
    auto* view = new MCViewExtra(this);
    setCentralWidget(view);
    SetView(view);
    connect(view, &CVarloDICOMView::zoomShown, this, [this](double zoom) { UpdateZoomCombo(zoom); });
    // There is no document yet; SetDocument() and SetMode() enable the zoom combos once the view
    // shows one.
    for (int bar : {kContentsToolbar, kGridToolbar})
        if (QComboBox* zoom = GetCombo(bar, kCmdZoomCombo)) zoom->setEnabled(false);
    resize(480, 420);
}

// The cast is unchecked and holds because the constructor hands an MCViewExtra to SetView(); a
// view of another type must not be set on this window.
MCViewExtra* MCFrameExtra::ExtraView() const { return static_cast<MCViewExtra*>(GetView()); }

QComboBox* MCFrameExtra::CreateCombo(int resourceId, int id)
{
    if (id == vlsecwin::kCmdExtraModeCombo || id == vlsecwin::kCmdTilesLayoutCombo) {
        auto* combo = new QComboBox(this);
        combo->setMinimumWidth(kComboWidth);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);   // the texts are wider in some fonts
        if (id == vlsecwin::kCmdExtraModeCombo) {
            for (const char* text : kModeTexts) combo->addItem(QString::fromLatin1(text));
            // The initial index is set before the signal is connected, here and for the tiles
            // combo, so building the toolbars triggers no mode or layout change.
            combo->setCurrentIndex(0);
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { OnModeSelected(); });
        } else {
            for (const auto& g : kGrids) combo->addItem(QStringLiteral("Rows: %1, Columns: %2").arg(g[0]).arg(g[1]));
            combo->setCurrentIndex(3);
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { ApplyLayoutCombo(); });
        }
        return combo;
    }
    return MCSecondaryFrame::CreateCombo(resourceId, id);
}

// Null until one of the two main toolbars is current, so callers have to test it.
QComboBox* MCFrameExtra::ZoomCombo() const
{
    if (m_nCurrentToolbar != kContentsToolbar && m_nCurrentToolbar != kGridToolbar) return nullptr;
    return GetCombo(m_nCurrentToolbar, kCmdZoomCombo);
}

void MCFrameExtra::ApplyLayoutCombo()
{
    QComboBox* combo = GetCombo(kGridToolbar, vlsecwin::kCmdTilesLayoutCombo);
    MCViewExtra* view = ExtraView();
    if (!combo || !view) return;
    const int i = combo->currentIndex();
    // The index is -1 when the combo has no selection.
    if (i < 0 || i > 6) return;
    view->SetTilesLayout(kGrids[i][0], kGrids[i][1], 1);
    view->OnFitOnScreen();
}

void MCFrameExtra::OnModeSelected()
{
    QComboBox* current = GetCombo(m_nCurrentToolbar, vlsecwin::kCmdExtraModeCombo);
    if (!current) {
        // Before a mode is set both bars show: the combo the user chose in is the one that changed.
        current = qobject_cast<QComboBox*>(sender());
    }
    if (!current) return;
    const int selection = current->currentIndex();
    if (selection < 0) return;
    // Setting the other combo calls this method again. In that nested call both combos already
    // agree, so it goes on to SetMode(), and the outer SetMode() then finds the mode unchanged.
    // The comparison is what ends the recursion.
    for (int bar : {kContentsToolbar, kGridToolbar})
        if (QComboBox* combo = GetCombo(bar, vlsecwin::kCmdExtraModeCombo); combo && combo->currentIndex() != selection)
            combo->setCurrentIndex(selection);
    SetMode(selection);
}

void MCFrameExtra::SetMode(int m)
{
    MCDocument* doc = m_pDocument;
    MCViewExtra* view = ExtraView();
    if (doc) {
        // This part runs on each call, even when the mode stays the same. For a large dataset the
        // view gets the document in modes 1 and 2 and null in mode 0; m_pDocument keeps it for the
        // next switch.
        if (doc->IsLargeDataset() && view) {
            // A large dataset has no room in Document Contents.
            MCDocument* shown = m == 0 ? nullptr : doc;
            const bool changed = view->MCView::GetDocument() != shown;
            view->SetDocument(shown);
            view->ResetView(changed);
        } else if (!doc->IsLargeDataset() && m == 0) {
            doc->BuildAllDisplayBitmaps();
        }
    }
    // Selecting the entry re-enters through OnModeSelected, which sets the mode first.
    if (m >= 0 && m <= 2)
        if (QComboBox* combo = GetCombo(m_nCurrentToolbar, vlsecwin::kCmdExtraModeCombo)) combo->setCurrentIndex(m);
    if (m < 0 || m > 2) return;
    setWindowTitle(QString::fromLatin1(kModeTexts[m]));
    // Going from 0 to 1 by a direct call, the combo change above runs a nested SetMode(1) that
    // does the whole switch. The outer call then stops here, so the view is not rebuilt twice and
    // m_nModeSwitches rises by one.
    if (m_nMode == m) return;
    m_nMode = m;
    // Set before ZoomCombo() is used below, which looks in the current toolbar.
    m_nCurrentToolbar = m == 0 ? kContentsToolbar : kGridToolbar;
    GetToolbar(kContentsToolbar)->setVisible(m == 0);
    GetToolbar(kGridToolbar)->setVisible(m != 0);
    GetToolbar(kToolColumn)->setVisible(true);
    // Both mode combos show the mode, however it was set.
    for (int bar : {kContentsToolbar, kGridToolbar})
        if (QComboBox* combo = GetCombo(bar, vlsecwin::kCmdExtraModeCombo)) {
            // Unblocked, a changed index would enter OnModeSelected() in the middle of the switch.
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(m);
        }
    if (view) {
        if (m == 0) {
            view->m_nViewMode = CVarloDICOMView::kModeExtraContents;
            view->m_nLayoutSet = 1;
            view->m_nLayoutIndex = 2;
            view->ResetView(true);
        } else {
            view->m_nViewMode = m == 1 ? CVarloDICOMView::kModeExtraExtended : CVarloDICOMView::kModeExtraClone;
            view->m_nLayoutSet = 1;
            view->m_nLayoutIndex = 1;
            // A starting grid for the ResetView() below. ApplyLayoutCombo() then puts the combo's
            // choice in its place, so a user who had picked 3 x 3 gets it back on returning from
            // Document Contents.
            VLSetUserGrid(*view, 2, 2);
            view->ResetView(true);
        }
    }
    if (m != 0) ApplyLayoutCombo();
    if (QComboBox* zoom = ZoomCombo()) zoom->setEnabled(view && view->MCView::GetDocument());
    ++m_nModeSwitches;
    // The cast gives null for no document and for other document types, which have no first frame
    // to go to here.
    if (auto* dicom = dynamic_cast<CVarloDICOMDoc*>(doc)) dicom->GoToFirstFrame();
}

// Keeps the document even if the view may not show it: a large dataset in mode 0 leaves the view
// empty and the zoom combos disabled, until SetMode() hands it over for another mode. The panes
// get the document itself in either case.
void MCFrameExtra::SetDocument(MCDocument* document)
{
    m_pDocument = document;
    if (MCViewExtra* view = ExtraView()) {
        MCDocument* shown = m_nMode == 0 && document && document->IsLargeDataset() ? nullptr : document;
        const bool changed = view->MCView::GetDocument() != shown;
        view->SetDocument(shown);
        view->ResetView(changed);
        view->OnFitOnScreen();
        // Read after OnFitOnScreen(), so that the combo shows the fitted zoom.
        UpdateZoomCombo(view->GetZoom());
        for (int bar : {kContentsToolbar, kGridToolbar})
            if (QComboBox* zoom = GetCombo(bar, kCmdZoomCombo)) zoom->setEnabled(shown != nullptr);
    }
    RefreshPanes(document);
}
