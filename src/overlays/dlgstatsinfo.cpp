/*
 * Shows pixel statistics of selections in a table, with calibration fields, a text export and a
 * calculator button. One class serves four dialogs: its Kind chooses kept or current selections,
 * and ultrasound deltas or pixel spacing. The constructor builds only the controls that kind
 * needs, and the first show fills them. The rows are a snapshot computed from the document and the
 * calibration members, so code that changes either calls FillList again. In the kept kinds a list
 * row number doubles as the index of the kept selection, so list and document must keep the same
 * order.
 */
#include "overlays/dlgstatsinfo.h"

#include "app/base/appmessages.h"
#include "app/base/calculatorlauncher.h"
#include "app/base/frameshell.h"
#include "dicom/dicomfile.h"
#include "document/dlgpixelspacing.h"
#include "document/dlgselectionparams.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "overlays/selectionlisting.h"
#include "overlays/selectionstats.h"
#include "pixeldata/usregionnames.h"
#include "platform/replacefile.h"
#include "ui/colordialog.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/listctrl.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"
#include "valueedit/dataexchange.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each id, written in decimal, becomes the object name of its control, and Control finds widgets
// by that name, so the ids must stay unique within a dialog.
enum ControlId {
    kList = 1255,
    kRemove = 1003,
    kRemoveAll = 1337,
    kExport = 1381,
    kSetAsSelection = 1341,
    kChangeColor = 1004,
    kSwatch = 1050,
    kEditX = 1257,
    kEditY = 1258,
    kEditThickness = 1260,
    kSetCalibration = 1256,
    kCalculator = 1338,
    kHelp = 1367,
    kRegion = 1574,
};

// Label and pattern are separated by a bar and a double bar ends the list, as in MFC file filters.
const char* const kTextFilter = "Text Files (*.txt)|*.txt||";

QPushButton* Button(QWidget* parent, const QString& text, int id)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    // Keeps a focused button from becoming the default, so that Enter stays with Close.
    b->setAutoDefault(false);
    return b;
}

MCEditDisabled* ReadOnlyEdit(QWidget* parent, int id)
{
    auto* e = new MCEditDisabled(parent);
    e->setObjectName(QString::number(id));
    // The values change only through the region combo or the calibration dialogs, not by typing.
    e->setReadOnly(true);
    e->setFixedWidth(90);
    return e;
}

}  // namespace

MCDlgStatsInfo::MCDlgStatsInfo(QWidget* parentView, CVarloDICOMDoc* doc, const Kind& kind)
    : QDialog(parentView, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pDoc(doc), m_kind(kind)
{
    setWindowTitle(QString::fromLatin1(kind.caption));
    setObjectName(QString::number(kind.resource));
    BuildControls();
    // The message filter of the original runs before every message; a short timer keeps the
    // buttons and the calculator box in step between the explicit calls.
    m_filterTimer.setInterval(200);
    // Only connected here: showEvent starts the timer after OnInitDialog, so the first tick finds
    // a filled dialog.
    connect(&m_filterTimer, &QTimer::timeout, this, &MCDlgStatsInfo::UpdateControls);
}

void MCDlgStatsInfo::BuildControls()
{
    m_list = new MCListCtrl(this);
    m_list->setObjectName(QString::number(kList));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setDefaultAlignment(Qt::AlignCenter);
    m_list->setMinimumHeight(180);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCDlgStatsInfo::OnListNotify);
    // Clicking the row that is already selected changes no selection, so the click is connected
    // too. A click on another row runs OnListNotify twice, which merely sets the same state again.
    connect(m_list, &QTreeWidget::itemClicked, this, &MCDlgStatsInfo::OnListNotify);
    // Columns, centred.
    const bool us = m_kind.ultrasound;
    m_list->InsertColumn(0, m_kind.kept ? QStringLiteral("ROI") : QStringLiteral("Frame"),
                         us || !m_kind.kept ? 50 : 40);
    QStringList names = {QStringLiteral("Voxels"),     QStringLiteral("Min Value"),     QStringLiteral("Max Value"),
                         QStringLiteral("Mean Value"), QStringLiteral("Std Deviation")};
    // The names must match, in number and order, the cells FillList builds after the first: the
    // statistics, then the area, and the volume except for ultrasound.
    names << (us ? QStringList{QStringLiteral("Area")}
                 : QStringList{QStringLiteral("Area (cm\u00B2)"), QStringLiteral("Volume (cm\u00B3)")});
    // Column 0 is already in place, so name c goes to column c + 1. Index 4 is "Std Deviation",
    // which is wider only in the ultrasound table of current selections.
    for (int c = 0; c < names.size(); ++c) {
        const bool wideDeviation = us && !m_kind.kept && c == 4;
        m_list->InsertColumn(c + 1, names[c], us ? (wideDeviation ? 100 : 90) : 80);
    }
    // Makes the list wide enough for its columns without horizontal scrolling. The widths asked
    // for in the plain ROI table add up to 40 + 7 * 80 = 600, to which both frame edges and 2
    // spare pixels are added.
    int width = 0;
    for (int c = 0; c < m_list->columnCount(); ++c) width += m_list->columnWidth(c);
    m_list->setMinimumWidth(width + 2 * m_list->frameWidth() + 2);

    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    if (m_kind.kept) {
        m_btnRemove = Button(this, QStringLiteral("Remove"), kRemove);
        m_btnRemoveAll = Button(this, QStringLiteral("Remove All"), kRemoveAll);
    }
    m_btnExport = Button(this, QStringLiteral("Export to text file..."), kExport);
    // The two remove buttons are made only for kept selections; the loop skips those that are
    // null.
    for (QPushButton* b : {m_btnRemove, m_btnRemoveAll, m_btnExport})
        if (b) side->addWidget(b);
    if (m_kind.kept) {
        m_btnSetSelection = Button(this, QStringLiteral("Set as selection"), kSetAsSelection);
        m_btnChangeColor = Button(this, QStringLiteral("Change Color..."), kChangeColor);
        m_swatch = new MCColorButton(this);
        m_swatch->setObjectName(QString::number(kSwatch));
        m_swatch->setFixedHeight(24);
        side->addWidget(m_btnSetSelection);
        side->addWidget(m_btnChangeColor);
        side->addWidget(m_swatch);
        connect(m_btnRemove, &QPushButton::clicked, this, &MCDlgStatsInfo::OnRemove);
        connect(m_btnRemoveAll, &QPushButton::clicked, this, &MCDlgStatsInfo::OnRemoveAll);
        connect(m_btnSetSelection, &QPushButton::clicked, this, &MCDlgStatsInfo::OnSetAsSelection);
        connect(m_btnChangeColor, &QPushButton::clicked, this, &MCDlgStatsInfo::OnChangeColor);
        connect(m_swatch, &QPushButton::clicked, this, &MCDlgStatsInfo::OnChangeColor);
    }
    side->addStretch();
    top->addLayout(side);
    connect(m_btnExport, &QPushButton::clicked, this, &MCDlgStatsInfo::OnExport);

    // The calibration: spacing and thickness, or a region's physical deltas.
    auto* values = new QGridLayout;
    int row = 0;
    if (m_kind.ultrasound) {
        m_cmbRegion = new QComboBox(this);
        m_cmbRegion->setObjectName(QString::number(kRegion));
        m_cmbRegion->setMinimumWidth(200);
        values->addWidget(new QLabel(QStringLiteral("Region:"), this), row, 0);
        values->addWidget(m_cmbRegion, row++, 1, 1, 2);
        // The activated signal comes only from a choice by the user. The setCurrentIndex calls in
        // UpdateData and OnInitDialog do not emit it, so they cannot lead back into
        // OnRegionChange.
        connect(m_cmbRegion, &QComboBox::activated, this, [this] { OnRegionChange(); });
    }
    m_editX = ReadOnlyEdit(this, kEditX);
    m_editY = ReadOnlyEdit(this, kEditY);
    values->addWidget(new QLabel(us ? QStringLiteral("Physical Delta X:") : QStringLiteral("Pixel Spacing X:"), this),
                      row, 0);
    values->addWidget(m_editX, row++, 1);
    values->addWidget(new QLabel(us ? QStringLiteral("Physical Delta Y:") : QStringLiteral("Pixel Spacing Y:"), this),
                      row, 0);
    values->addWidget(m_editY, row++, 1);
    if (!us) {
        m_editThickness = ReadOnlyEdit(this, kEditThickness);
        values->addWidget(new QLabel(QStringLiteral("Slice Thickness:"), this), row, 0);
        values->addWidget(m_editThickness, row++, 1);
    }
    QPushButton* calibrate = Button(this,
                                    us ? QStringLiteral("Set Physical Delta X and Y...")
                                       : QStringLiteral("Set Pixel Spacing and Slice Thickness..."),
                                    kSetCalibration);
    values->addWidget(calibrate, row, 0, 1, 3);
    values->setColumnStretch(2, 1);
    connect(calibrate, &QPushButton::clicked, this, &MCDlgStatsInfo::OnSetCalibration);

    QPushButton* close = Button(this, QStringLiteral("Close"), IDOK);
    m_btnCalculator = Button(this, QStringLiteral("Calculator..."), kCalculator);
    m_btnCalculator->setCheckable(true);
    QPushButton* help = Button(this, QStringLiteral("Help..."), kHelp);
    close->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {close, m_btnCalculator, help}) buttons->addWidget(b);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCalculator, &QPushButton::clicked, this, &MCDlgStatsInfo::OnCalculator);
    // Help goes by helpResource and not by resource, so the ultrasound dialogs 547 and 546 share
    // the help contexts of 319 and 419.
    connect(help, &QPushButton::clicked, this,
            [this] { UiShell().ShowHelp(HelpContextOfDialog(m_kind.helpResource)); });

    auto* bottom = new QHBoxLayout;
    bottom->addLayout(values, 1);
    bottom->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addLayout(bottom);
}

// Null for a control that this kind does not create, such as kRegion without ultrasound or kRemove
// without kept selections.
QWidget* MCDlgStatsInfo::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

int MCDlgStatsInfo::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void MCDlgStatsInfo::showEvent(QShowEvent* event)
{
    // Qt sends a show event each time the dialog appears again. Without the flag, a second show
    // would append the regions to the combo once more and reset the calibration.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
        m_filterTimer.start();
    }
    QDialog::showEvent(event);
}

void MCDlgStatsInfo::OnInitDialog()
{
    if (m_kind.ultrasound) {
        m_dPhysicalDeltaX = m_dPhysicalDeltaY = 0.0;
        FillList();
        // "None" takes index 0, so the combo index equals the region number shown, counted from 1.
        // The second region reads "2: ..." at index 2 and is fetched with GetAt(1).
        m_cmbRegion->addItem(QStringLiteral("None"));
        if (const CDicomFile* h = m_pDoc ? m_pDoc->GetCurrentHeader() : nullptr)
            for (size_t k = 0; k < h->m_USRegions.GetCount(); ++k)
                m_cmbRegion->addItem(QStringLiteral("%1: %2").arg(k + 1).arg(
                    USRegionDataTypeName(h->m_USRegions.GetAt(k)->nRegionDataType)));
        UpdateData(false);
        if (m_cmbRegion->count() > 1) {
            // Selecting by code does not emit activated, so OnRegionChange is called directly; it
            // loads the deltas of the first region and rebuilds the list with them.
            m_cmbRegion->setCurrentIndex(1);
            OnRegionChange();
        }
    } else {
        // The calibration has to be in the members before FillList, which computes the area and
        // volume cells from them.
        if (m_pDoc) {
            const MCStatsCalibration c = InitialStatsCalibration(*m_pDoc);
            m_dPixelSpacingX = c.x;
            m_dPixelSpacingY = c.y;
            m_dSliceThickness = c.t;
        }
        FillList();
    }
    SelectFirstRow();
    const bool rows = m_list->GetItemCount() > 0;
    for (QPushButton* b : {m_btnRemove, m_btnExport, m_btnChangeColor, m_btnSetSelection})
        if (b) b->setEnabled(rows);
    UpdateData(false);
    UpdateControls();
}

// With true the controls are read into the members, with false the members are written to the
// controls. The result is false when the exchange of a value failed.
bool MCDlgStatsInfo::UpdateData(bool bSaveAndValidate)
{
    MCDataExchange dx(this, bSaveAndValidate);
    if (m_kind.ultrasound) {
        dx.Double(m_editX, m_dPhysicalDeltaX);
        dx.Double(m_editY, m_dPhysicalDeltaY);
        if (bSaveAndValidate)
            m_nRegion = m_cmbRegion->currentIndex();
        else
            m_cmbRegion->setCurrentIndex(m_nRegion);
    } else {
        dx.Double(m_editX, m_dPixelSpacingX);
        dx.Double(m_editY, m_dPixelSpacingY);
        dx.Double(m_editThickness, m_dSliceThickness);
    }
    if (bSaveAndValidate)
        m_nCalculator = m_btnCalculator->isChecked() ? 1 : 0;
    else
        m_btnCalculator->setChecked(m_nCalculator != 0);
    return !dx.Failed();
}

void MCDlgStatsInfo::FillList()
{
    MCWaitCursor wait;
    // The list is emptied before the document is tested, so a dialog without a document shows no
    // rows instead of old ones.
    m_list->DeleteAllItems();
    if (!m_pDoc)
        return;
    // The ultrasound current-selection rows of a series of files: the current frame only.
    const bool currentOnly = m_kind.ultrasound && m_pDoc->m_ImageSet.GetFileCount() >= 2;
    // The rows are collected afresh on each call, so the table also picks up selections changed
    // since the last fill.
    const std::vector<MCSelectionStatsRow> rows =
        m_kind.kept ? KeptSelectionRows(*m_pDoc) : CurrentSelectionRows(*m_pDoc, currentOnly);
    const MCStatsCalibration c{m_dPixelSpacingX, m_dPixelSpacingY, m_dSliceThickness};
    for (const MCSelectionStatsRow& r : rows) {
        QStringList cells = StatsCells(r);
        if (m_kind.ultrasound)
            cells << UltrasoundAreaCell(r.voxels, m_dPhysicalDeltaX, m_dPhysicalDeltaY);
        else
            cells << AreaCell(r.voxels, c) << VolumeCell(r.voxels, c);
        // Each row is appended, so list order follows the order of the collected rows, on which
        // the row-based calls for kept selections depend.
        const int at = m_list->InsertItem(m_list->GetItemCount(), cells[0]);
        for (int col = 1; col < cells.size(); ++col)
            m_list->SetItemText(at, col, cells[col]);
        for (int col = 0; col < cells.size(); ++col)
            m_list->topLevelItem(at)->setTextAlignment(col, Qt::AlignCenter);
    }
}

// The list allows a single selection, so the first selected item is the only one; -1 means that
// none is selected.
int MCDlgStatsInfo::SelectedRow() const
{
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? -1 : m_list->indexOfTopLevelItem(items.front());
}

void MCDlgStatsInfo::SelectFirstRow()
{
    // An empty list has no item 0, and then neither the selection nor the focus changes.
    if (QTreeWidgetItem* first = m_list->topLevelItem(0)) {
        m_list->setCurrentItem(first);
        first->setSelected(true);
        m_list->setFocus();
    }
}

const MCRegion* MCDlgStatsInfo::SelectedKeptRegion() const
{
    // The region is looked up in the current frame by list row. Callers must test for null, which
    // is also the result without a document or a frame.
    MCEditableFrame* frame = m_pDoc ? m_pDoc->GetCurrentFrame() : nullptr;
    return frame ? frame->GetKeptSelection(SelectedRow()) : nullptr;
}

void MCDlgStatsInfo::UpdateControls()
{
    const bool selected = SelectedRow() >= 0;
    // The other kinds have only Export among these buttons, and OnListNotify sets it there;
    // running this loop for them would touch buttons that were not created.
    if (m_kind.kept) {
        for (QPushButton* b : {m_btnRemove, m_btnExport, m_btnChangeColor, m_btnSetSelection})
            b->setEnabled(selected);
        m_btnRemoveAll->setEnabled(m_list->GetItemCount() > 0);
    }
    // The button shows whether the calculator runs, not whether it was clicked: when the user
    // closes the calculator, the next timer tick, due within about 200 ms, releases the button.
    const bool running = VLCalculator().IsRunning();
    if (m_btnCalculator->isChecked() != running)
        m_btnCalculator->setChecked(running);
    m_nCalculator = running ? 1 : 0;
}

void MCDlgStatsInfo::OnListNotify()
{
    if (m_kind.kept) {
        const MCRegion* kept = SelectedKeptRegion();
        // Without a kept region the swatch takes the dialog's button colour, so that it shows no
        // outline colour of an earlier row.
        m_swatch->SetColor(kept ? kept->outlineColor : MCColorDialog::FromQColor(palette().button().color()));
        UpdateControls();
    } else {
        m_btnExport->setEnabled(SelectedRow() >= 0);
    }
}

void MCDlgStatsInfo::RepaintActiveView()
{
    // There may be no main frame or no active view, and nothing is repainted while the main window
    // is hidden.
    IVLFrameShell* main = VLFrameShell();
    if (main && main->GetWindow()->isVisible())
        if (MCView* view = main->ActiveView()) view->update();
}

void MCDlgStatsInfo::OnRegionChange()
{
    // This reads the chosen index, but it also reads the two delta fields back into the members.
    // The members must therefore be cleared after it; cleared before, they would get the previous
    // region's values again.
    UpdateData(true);
    m_dPhysicalDeltaX = m_dPhysicalDeltaY = 0.0;
    const CDicomFile* h = m_pDoc ? m_pDoc->GetCurrentHeader() : nullptr;
    // Index 0 is "None" and leaves both deltas at 0, while index 2 fetches region 1, counted from
    // 0.
    if (const MCUSRegion* r = h && m_nRegion >= 1 ? h->m_USRegions.GetAt(size_t(m_nRegion - 1)) : nullptr) {
        m_dPhysicalDeltaX = r->dPhysicalDeltaX;
        m_dPhysicalDeltaY = r->dPhysicalDeltaY;
    }
    UpdateData(false);
    FillList();
    // Export is first set for the rebuilt list as it stands; selecting the first row then updates
    // it again through OnListNotify.
    m_btnExport->setEnabled(SelectedRow() >= 0);
    SelectFirstRow();
}

void MCDlgStatsInfo::OnSetCalibration()
{
    if (m_kind.ultrasound) {
        MCDlgPhysicalDelta dlg(this);
        dlg.m_dPhysicalDeltaX = m_dPhysicalDeltaX;
        dlg.m_dPhysicalDeltaY = m_dPhysicalDeltaY;
        if (dlg.DoModal() == IDOK) {
            // The new deltas live only in this dialog's members: choosing a region in the combo
            // replaces them.
            m_dPhysicalDeltaX = dlg.m_dPhysicalDeltaX;
            m_dPhysicalDeltaY = dlg.m_dPhysicalDeltaY;
        }
        UpdateData(false);
        FillList();
        m_btnExport->setEnabled(SelectedRow() >= 0);
        m_list->setFocus();
        return;
    }
    MCDlgPSpacingSThickness dlg(this);
    dlg.m_dHorizontalSpacing = m_dPixelSpacingX;
    dlg.m_dVerticalSpacing = m_dPixelSpacingY;
    dlg.m_dSliceThickness = m_dSliceThickness;
    if (m_pDoc) {
        // The header's values go along beside the current ones, since the current ones may already
        // have been changed in this dialog.
        const MCStatsCalibration header = HeaderStatsCalibration(*m_pDoc);
        dlg.m_dHeaderHorizontalSpacing = header.x;
        dlg.m_dHeaderVerticalSpacing = header.y;
        dlg.m_dHeaderSliceThickness = header.t;
    }
    // Cancel leaves all three values and the table as they were.
    if (dlg.DoModal() != IDOK)
        return;
    m_dPixelSpacingX = dlg.m_dHorizontalSpacing;
    m_dPixelSpacingY = dlg.m_dVerticalSpacing;
    m_dSliceThickness = dlg.m_dSliceThickness;
    UpdateData(false);
    FillList();
}

void MCDlgStatsInfo::OnCalculator()
{
    // Stand-in for raising or starting the system calculator: ours, found on PATH.
    VLCalculator().Start();
    // The click has already toggled the checkable button; this sets it back to the calculator's
    // real state, for instance when the start failed.
    UpdateControls();
}

void MCDlgStatsInfo::OnChangeColor()
{
    const int row = SelectedRow();
    const MCRegion* kept = SelectedKeptRegion();
    // A region that is not null also proves that m_pDoc is set, so the document is used below
    // without another test.
    if (!kept)
        return;
    uint32_t colour = kept->outlineColor;
    if (MCColorDialog::PickColor(this, colour)) {
        m_pDoc->SetKeptSelectionColor(row, colour);
        RepaintActiveView();
    }
    // Runs even when no colour was picked, and brings the swatch in line with the region's present
    // colour.
    OnListNotify();
}

void MCDlgStatsInfo::OnRemove()
{
    const int row = SelectedRow();
    if (row < 0 || !m_pDoc)
        return;
    m_pDoc->RemoveKeptSelection(row);
    // The removal can change the index of later selections, so the list is rebuilt at once to make
    // rows and indices agree again.
    FillList();
    RepaintActiveView();
    // Called directly to update swatch and buttons after the rebuild, without relying on a
    // selection signal from the list.
    OnListNotify();
}

void MCDlgStatsInfo::OnRemoveAll()
{
    if (!m_pDoc)
        return;
    m_pDoc->ClearKeptSelections();
    FillList();
    RepaintActiveView();
    OnListNotify();
}

void MCDlgStatsInfo::OnSetAsSelection()
{
    const int row = SelectedRow();
    MCEditableFrame* frame = m_pDoc ? m_pDoc->GetCurrentFrame() : nullptr;
    MCRegion* kept = frame ? frame->GetKeptSelection(row) : nullptr;
    if (!kept)
        return;
    frame->DropZoomedSelection();
    frame->m_Selection.SetFromRegion(kept);   // a copy of more than 4 pixels, else no selection
    // The copy above has to come first: kept points to the region removed here and must not be
    // used from this line on.
    m_pDoc->RemoveKeptSelection(row);
    m_pDoc->RefreshMainFrameViews();
    FillList();
    OnListNotify();
}

QString MCDlgStatsInfo::ProposedName(const QString& suffix)
{
    // Needs a document: OnExport, which leads here through ExportListing, returns early when there
    // is none.
    const CDicomFile* h = m_pDoc->GetHeaderOfFrame(uint32_t(m_pDoc->GetCurrentFrameIndex()));
    // A picture has no header: its document's own file names the listing.
    return SelectionListingBaseName(h ? h->GetFilePath() : m_pDoc->GetPathName()) + suffix;
}

QString MCDlgStatsInfo::AskSavePath(const QString& proposed)
{
    // The main window owns the file dialog if there is one, otherwise this dialog does. An empty
    // result tells the caller that the user cancelled.
    QWidget* owner = UiShell().MainWindow();
    MCFileDialogSimple dialog(false, QString(), proposed, MCFileDialog::kHideReadOnly | MCFileDialog::kOverwritePrompt,
                        QString::fromLatin1(kTextFilter), owner ? owner : this);
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : QString();
}

void MCDlgStatsInfo::ExportListing(const QString& suffix, const MCRegion* region, uint32_t position)
{
    const QString path = AskSavePath(ProposedName(suffix));
    if (path.isEmpty())
        return;
    // Created only after the file dialog has closed, so the wait cursor does not cover the time
    // the user spends choosing a name.
    MCWaitCursor wait;
    // The image is taken by position and the region comes separately, so callers must pass a
    // region and the position of the frame it belongs to.
    WriteSelectionListing(path, m_pDoc->GetImageAt(position), region);
}

// Exports by kind: the selected kept region as a listing, the selection of the chosen row's frame
// for ultrasound, and otherwise one table of all current selections, whichever row is selected.
void MCDlgStatsInfo::OnExport()
{
    const int row = SelectedRow();
    if (!m_pDoc)
        return;
    if (m_kind.kept) {
        // The name counts from 1, so row 0 proposes a name ending in "-Selection1.txt".
        if (const MCRegion* kept = SelectedKeptRegion())
            ExportListing(QStringLiteral("-Selection%1.txt").arg(row + 1), kept,
                          uint32_t(m_pDoc->GetCurrentFrameIndex()));
        return;
    }
    if (m_kind.ultrasound) {
        if (row < 0)
            return;
        // The row's own frame, whichever is current.
        const int position = m_list->GetItemText(row, 0).toInt() - 1;
        // Column 0 holds the frame number counted from 1, so "5" gives position 4. Text that is no
        // number converts to 0, gives -1 and ends the export.
        MCEditableFrame* frame = position >= 0 ? m_pDoc->GetFrameAt(uint32_t(position)) : nullptr;
        if (!frame)
            return;
        ExportListing(QStringLiteral("-Selection.txt"), &frame->m_Selection, uint32_t(position));
        return;
    }
    // The table can cover several frames, so the proposed name is fixed and not derived from one
    // frame's file.
    const QString path = AskSavePath(QStringLiteral("Selections.txt"));
    if (path.isEmpty())
        return;
    MCWaitCursor wait;
    // Uses the calibration shown in the dialog, changed or not, so that the file is computed from
    // the same values as the list.
    const MCStatsCalibration c{m_dPixelSpacingX, m_dPixelSpacingY, m_dSliceThickness};
    if (!WriteFileReplacing(path, SelectionsTableText(CurrentSelectionRows(*m_pDoc), c)))
        VLShowMessage(QStringLiteral("I cannot create file!    "), MCMessageIcon::Error);
}

// ---- the four dialogs ----------------------------------------------------------------------

MCDlgROIInfo::MCDlgROIInfo(QWidget* parentView, CVarloDICOMDoc* doc)
    : MCDlgStatsInfo(parentView, doc, {319, "ROI Info", true, false, 319})
{
}

// The two flags are kept and ultrasound, in that order; with both false the dialog lists current
// selections by pixel spacing and slice thickness.
MCDlgSelectionInfo::MCDlgSelectionInfo(QWidget* parentView, CVarloDICOMDoc* doc)
    : MCDlgStatsInfo(parentView, doc, {419, "Selection Info", false, false, 419})
{
}

// With both flags set, the dialog has the remove and colour buttons as well as the region combo,
// and no slice thickness.
MCDlgUSROIInfo::MCDlgUSROIInfo(QWidget* parentView, CVarloDICOMDoc* doc)
    : MCDlgStatsInfo(parentView, doc, {547, "ROI Info", true, true, 319})
{
}

// With ultrasound but not kept, FillList restricts the rows to the current frame once the series
// has two or more files.
MCDlgUSSelectionInfo::MCDlgUSSelectionInfo(QWidget* parentView, CVarloDICOMDoc* doc)
    : MCDlgStatsInfo(parentView, doc, {546, "Selection Info", false, true, 419})
{
}
