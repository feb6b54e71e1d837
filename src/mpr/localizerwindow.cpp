/*
 * Shows a document's scout images in a tile grid inside a window of its own. The frame builds the
 * toolbars and the view, then passes each document it gets to the view. The view picks its mode
 * and grid from the document's modality, recalculates the layout and fits the images. The zoom
 * combo follows the view through its zoomShown signal and can be used only while a document is
 * set.
 */
#include "mpr/localizerwindow.h"

#include <QComboBox>
#include <QToolBar>

#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "mpr/extrawindow.h"

using namespace vlshell;

MCViewLocalizer::MCViewLocalizer(QWidget* parent) : CVarloDICOMView(parent)
{
    m_nViewMode = kModeLocalizer1;
    m_nLayoutSet = 1;
    m_nLayoutIndex = 2;
}

// Detaches the document while this class's part of the view still exists.
MCViewLocalizer::~MCViewLocalizer() { SetDocument(nullptr); }

void MCViewLocalizer::ResetView(bool fit)
{
    CVarloDICOMDoc* doc = GetDocument();
    // Without a document the mode and the grid stay as they were.
    if (!doc) {
        Redraw(false);
        return;
    }
    if (doc->IsCT()) {
        m_nViewMode = kModeLocalizer1;
        m_nLayoutSet = 1;
        m_nLayoutIndex = 0;
        SetTilesLayout(1, 1, 1);
    } else if (doc->IsMR()) {
        m_nViewMode = kModeLocalizer3;
        m_nLayoutSet = 1;
        m_nLayoutIndex = 1;
        SetTilesLayout(2, 2, 1);
    }
    // Runs after the modality branches, because they set the mode and the tiles it starts from.
    SetupOverviewLayout();
    if (fit)
        RecalcLayoutFit(true);
    else
        RecalcLayout(true);
    OnFitOnScreen();
    OnCancelTool();
    UpdateSelectionAnimation();
}

void MCViewLocalizer::SetTilesLayout(int rows, int columns, int firstTileSize)
{
    VLSetUserGrid(*this, rows, columns, firstTileSize);
    RecalcLayout(true);
    Redraw(false);
}

MCFrameLocalizer::MCFrameLocalizer(QWidget* parent) : MCSecondaryFrame(Kind::Localizer, parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/app/vlviewer.svg")));
    CreateStatusBar();
    AddToolbar(kMainToolbar, QStringLiteral("Main"),
               {vlsecwin::kCmdOpenScoutFile, 0, kCmdZoomCombo, kCmdZoomActualSize, kCmdZoomFitOnScreen,
                kCmdZoomFitWidth, kCmdZoomFitHeight},
               Qt::TopToolBarArea);
    AddToolbar(kToolColumn, QStringLiteral("Toolbar"),
               {kCmdToolPan, kCmdToolLevelWindow, kCmdToolZoomInOut, kCmdToolZoomWindow, kCmdToolDynamicZoom, 0,
                kPaneLevelWindow},
               Qt::LeftToolBarArea);
    AddPanes({kPaneLevelWindow}, true);
    auto* view = new MCViewLocalizer(this);
    setCentralWidget(view);
    SetView(view);
    connect(view, &CVarloDICOMView::zoomShown, this, [this](double zoom) { UpdateZoomCombo(zoom); });
    if (QComboBox* zoom = ZoomCombo()) zoom->setEnabled(false);
    resize(420, 420);
}

MCViewLocalizer* MCFrameLocalizer::LocalizerView() const { return static_cast<MCViewLocalizer*>(GetView()); }

bool MCFrameLocalizer::CreateFrame(QWidget* parent, const QRect& rect)
{
    if (!MCSecondaryFrame::CreateFrame(parent, rect)) return false;
    setWindowTitle(QStringLiteral("Scout Image/Localizer"));
    for (int id : {kMainToolbar, kToolColumn})
        if (QToolBar* bar = GetToolbar(id)) bar->setVisible(true);
    return true;
}

void MCFrameLocalizer::SetDocument(MCDocument* document)
{
    m_pDocument = document;
    if (MCViewLocalizer* view = LocalizerView()) {
        // Compared before SetDocument, since afterwards the two would be equal. Only a different
        // document asks ResetView for the fitting layout; setting the same one again takes the
        // plain recalculation.
        const bool changed = view->MCView::GetDocument() != document;
        view->SetDocument(document);
        view->ResetView(changed);
        view->OnFitOnScreen();
        // Read after the fit, so the combo shows the final zoom.
        UpdateZoomCombo(view->GetZoom());
    }
    if (QComboBox* zoom = ZoomCombo()) zoom->setEnabled(document != nullptr);
    RefreshPanes(document);
}
