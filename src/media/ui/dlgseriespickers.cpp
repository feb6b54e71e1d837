/*
 * Lets the user pick one or more series, either from the documents open in the main window or from
 * a DICOMDIR tree. The document pickers take a snapshot of the child frames on the first exec,
 * filter and order it, and then write one row per frame, so row i and m_frames[i] must stay paired
 * until the dialog is gone. A derived constructor adds its buttons, the preview button among them,
 * and then calls FinishLayout; the shared code uses m_btnPreview without a null test. Selection
 * changes drive the button states, and the action methods turn the selected row back into a
 * document through GetRowDocument. The DICOMDIR picker stands apart and leaves three indices for
 * its caller.
 */
#include "media/ui/dlgseriespickers.h"

#include "app/base/childframebase.h"
#include "app/base/frameshell.h"
#include "app/base/mdidocument.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "media/dicomdir.h"
#include "media/seriesorder.h"
#include "media/ui/dlgstudypreview.h"
#include "media/ui/treedicomdir.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// 462 x 287 dialog units of an 8-point dialog font.
constexpr int kPickerWidth = 693;
// In both sizes a dialog unit is 6 / 4 pixel wide and 13 / 8 pixel high: 462 * 6 / 4 = 693 and 287
// * 13 / 8 = 466.4, cut to 466.
constexpr int kPickerHeight = 466;

}  // namespace

// ---- series lists ----------------------------------------------------------------------------

int VLSeriesListColumns(MCListCtrl* list)
{
    // Column 0 holds the row number, which FillList writes. The other six must keep the order of
    // the cells array in VLSeriesListRow, since texts are matched to headings by position alone.
    const struct {
        const char* heading;
        int width;
    } columns[] = {{"#", 30},           {"Patient Name", 140},       {"Study Description", 110},
                   {"Study Date", 80},  {"Series Description", 110}, {"Acquisition Date", 90},
                   {"Acquisition Time", 100}};
    // The widths are those of an 8-point dialog font; a larger font widens a column to its heading.
    int total = 0;
    for (const auto& c : columns) {
        const QString heading = QString::fromLatin1(c.heading);
        // The 16 pixels are room beside the text: a "Study Date" that measures 100 pixels in a
        // large font gets 116 instead of 80, while one of 50 keeps the 80.
        const int width = std::max(c.width, list->header()->fontMetrics().horizontalAdvance(heading) + 16);
        // The column count before the insertion is the next free index, so the columns are
        // appended in table order.
        list->InsertColumn(list->columnCount(), heading, width);
        total += width;
    }
    return total;
}

bool VLSeriesListRow(MCListCtrl* list, int row, MCDocument* document)
{
    // A null document is fine here: the cast in IsDicomData yields null and the row gets the
    // placeholder text. The same happens when the document has DICOM data but returns no series
    // header.
    const CDicomHeader* header =
        MCDlgDocumentPicker::IsDicomData(document) ? document->GetSeriesHeader() : nullptr;
    if (!header) {
        list->SetItemText(row, 1, QStringLiteral("(is not a dicom file)"));
        // The remaining cells are blanked so that a row written before does not keep the texts of
        // its former document.
        for (int c = 2; c < list->columnCount(); ++c) list->SetItemText(row, c, QString());
        return false;
    }
    const QString cells[] = {header->GetPatientName(),     header->GetStudyDescription(),
                             header->GetStudyDate(),       header->GetSeriesDescription(),
                             header->GetAcquisitionDate(), header->GetAcquisitionTime()};
    // Cell c goes to column c + 1, because column 0 belongs to the row number.
    for (int c = 0; c < 6; ++c) list->SetItemText(row, c + 1, cells[c]);
    return true;
}

void VLPreviewSeries(MCDocument* document, QWidget* parent)
{
    auto* doc = qobject_cast<CVarloDICOMDoc*>(document);
    if (!doc || !MCDlgDocumentPicker::IsDicomData(doc)) return;
    // A series document with nothing selected in its DICOMDIR gives null here and falls through to
    // the current data set below.
    CDicomDirSeries* series = doc->m_ImageSet.m_bSeries ? doc->m_ImageSet.m_DicomDir.GetSelectedSeries() : nullptr;
    if (series) {
        MCDlgStudyPreview preview(series, parent);
        preview.DoModal();
    } else if (CDicomFile* header = doc->GetCurrentHeader()) {
        MCDlgStudyPreview preview(header, parent);
        preview.DoModal();
    }
}

QPushButton* VLMakeDialogButton(QWidget* parent, int id, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // whichever has the focus. A caller can still name one default button with setDefault.
    button->setAutoDefault(false);
    button->setMinimumWidth(std::max(button->sizeHint().width(), 88));
    return button;
}

// ---- the shared document picker --------------------------------------------------------------

MCDlgDocumentPicker::MCDlgDocumentPicker(int resource, const QString& caption, bool bMultiple, bool bStopAtOther,
                                         QWidget* parent)
    : QDialog(parent, kDialogFlags), m_list(new MCListCtrl(this)), m_bStopAtOther(bStopAtOther)
{
    setObjectName(QString::number(resource));
    setWindowTitle(caption);
    m_list->setObjectName(QString::number(kList));
    m_list->setSelectionMode(bMultiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Rows are looked up in m_frames by index, so nothing may reorder the list after it is filled;
    // header clicks are therefore switched off.
    m_list->header()->setSectionsClickable(false);
    m_list->SetGridLines();
    const int total = VLSeriesListColumns(m_list);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCDlgDocumentPicker::OnItemChanged);
    // With the base widths the columns add up to 660, so 660 + 40 = 700 already wins over 693.
    // Larger fonts widen the dialog further.
    resize(std::max(kPickerWidth, total + 40), kPickerHeight);
}

// Registers the button twice: in m_buttons for its place in the bottom row, and by role for its
// enabling. Preview and Cancel are passed as kOther, since OnItemChanged has a separate rule for
// Preview and Cancel stays usable.
QPushButton* MCDlgDocumentPicker::AddButton(int id, const QString& text, ButtonRole role)
{
    QPushButton* button = VLMakeDialogButton(this, id, text);
    m_buttons.push_back(button);
    if (role == kPrimary)
        m_primary.push_back(button);
    else if (role == kNeedsRows)
        m_needRows.push_back(button);
    if (id == kPreview) {
        m_btnPreview = button;
        connect(button, &QPushButton::clicked, this, &MCDlgDocumentPicker::OnPreview);
    } else if (id == IDCANCEL) {
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
    }
    return button;
}

// Call it once, after the last AddButton: it walks m_buttons a single time, so a button added
// later would not enter the layout.
void MCDlgDocumentPicker::FinishLayout()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : m_buttons)
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
}

void MCDlgDocumentPicker::FocusList()
{
    m_list->setFocus(Qt::OtherFocusReason);
}

bool MCDlgDocumentPicker::IsDicomData(const MCDocument* document)
{
    const auto* dicom = qobject_cast<const CVarloDICOMDoc*>(document);
    return dicom && (dicom->m_ImageSet.m_bDicom || dicom->m_ImageSet.m_bSeries);
}

// By default each child frame gets a row, even one without DICOM data; VLSeriesListRow marks such
// a row.
bool MCDlgDocumentPicker::IsListed(MCChildFrameBase* frame) const
{
    (void)frame;
    return true;
}

void MCDlgDocumentPicker::CollectFrames()
{
    // Without a main window or MDI area the snapshot stays empty, and the dialog opens with an
    // empty list.
    m_frames.clear();
    IVLFrameShell* main = VLFrameShell();
    if (!main || !main->MdiArea())
        return;
    // The stacking order ends with the window in front: the active child.
    const QList<QMdiSubWindow*> stack = main->MdiArea()->subWindowList(QMdiArea::StackingOrder);
    const QList<MCChildFrameBase*> open = main->ChildFrameList();   // closing frames have left it
    // Walking backwards puts the active child in row 0.
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        auto* child = qobject_cast<MCChildFrameBase*>(*it);
        if (!child) {
            // With the windows A, other, B from front to back, stopping lists only A, while
            // passing over lists A and B.
            if (m_bStopAtOther)
                break;
            continue;
        }
        if (open.contains(child) && IsListed(child))
            m_frames.emplace_back(child);
    }
}

// The QPointer turns null when its frame is deleted, but the entry stays, so later rows keep their
// numbers. The range test also accepts the -1 of GetFirstSelectedRow, which lets callers pass that
// result on unchecked.
MCDocument* MCDlgDocumentPicker::GetRowDocument(int row) const
{
    if (row < 0 || size_t(row) >= m_frames.size() || !m_frames[size_t(row)])
        return nullptr;
    MCView* view = m_frames[size_t(row)]->GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

void MCDlgDocumentPicker::FillList()
{
    m_list->DeleteAllItems();
    for (int i = 0; size_t(i) < m_frames.size(); ++i) {
        // The row is inserted before the document is looked up. A frame without a document thus
        // keeps a row with just its number, and list and m_frames stay aligned.
        m_list->InsertItem(i, QString::number(i + 1));
        MCDocument* doc = GetRowDocument(i);
        if (!doc)
            continue;
        VLSeriesListRow(m_list, i, doc);
    }
}

// Has to run from exec and not from the constructor, where IsListed and OrderFrames would still
// resolve to the base versions. A second exec shows the same snapshot again.
void MCDlgDocumentPicker::OnInitDialog()
{
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    CollectFrames();
    // Ordering comes before filling, because the rows are numbered from the final order.
    OrderFrames();
    {
        // Selection signals are held back while rows are built; the initial button states are set
        // explicitly below.
        QSignalBlocker block(m_list);
        FillList();
    }
    for (QPushButton* b : m_primary)
        b->setEnabled(false);
    m_btnPreview->setEnabled(false);
    // With nothing listed only Cancel or Close stays usable.
    for (QPushButton* b : m_needRows)
        b->setEnabled(!m_frames.empty());
}

int MCDlgDocumentPicker::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

int MCDlgDocumentPicker::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Gives the lowest selected row, not the one clicked first: with rows 3 and 1 selected it returns
// 1.
int MCDlgDocumentPicker::GetFirstSelectedRow() const
{
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

void MCDlgDocumentPicker::OnItemChanged()
{
    const int row = GetFirstSelectedRow();
    // A primary button needs just a selected row, whereas Preview also needs DICOM data in it. In
    // a multiple selection the first selected row alone decides about Preview.
    for (QPushButton* b : m_primary)
        b->setEnabled(row >= 0);
    m_btnPreview->setEnabled(row >= 0 && IsDicomData(GetRowDocument(row)));
}

void MCDlgDocumentPicker::OnPreview()
{
    VLPreviewSeries(GetRowDocument(GetFirstSelectedRow()), this);
    FocusList();
}

// ---- Select series ---------------------------------------------------------------------------

MCDlgImportSeries::MCDlgImportSeries(QWidget* parent)
    : MCDlgDocumentPicker(kResource, QStringLiteral("Select series"), true, true, parent)
{
    QPushButton* done = AddButton(kDone, QStringLiteral("Done"), kPrimary);
    done->setDefault(true);
    // Needs listed rows rather than a selection, since it creates the selection itself.
    QPushButton* all = AddButton(kSelectAll, QStringLiteral("Select All"), kNeedsRows);
    AddButton(kPreview, QStringLiteral("Preview..."), kOther);
    AddButton(IDCANCEL, QStringLiteral("Cancel"), kOther);
    FinishLayout();
    connect(done, &QPushButton::clicked, this, &MCDlgImportSeries::OnDone);
    connect(all, &QPushButton::clicked, this, &MCDlgImportSeries::OnSelectAll);
}

bool MCDlgImportSeries::IsListed(MCChildFrameBase* frame) const
{
    MCView* view = frame->GetActiveView();
    return view && IsDicomData(view->GetDocument());
}

void MCDlgImportSeries::OrderFrames()
{
    // keys[i] belongs to m_frames[i]. A frame without a DICOM document or current header still
    // gets an empty key, so that the positions match.
    std::vector<std::optional<double>> keys;
    keys.reserve(m_frames.size());
    for (int i = 0; size_t(i) < m_frames.size(); ++i) {
        auto* doc = qobject_cast<CVarloDICOMDoc*>(GetRowDocument(i));
        const CDicomFile* header = doc ? doc->GetCurrentHeader() : nullptr;
        keys.push_back(header ? AcquisitionTimeKey(header->GetAcquisitionTime()) : std::nullopt);
    }
    // The returned indices refer to the old positions, so the pointers are copied into a second
    // vector; writing them back in place would overwrite entries still to be read.
    std::vector<QPointer<MCChildFrameBase>> ordered;
    ordered.reserve(m_frames.size());
    for (size_t i : AcquisitionTimeOrder(keys))
        ordered.push_back(m_frames[i]);
    m_frames.swap(ordered);
}

void MCDlgImportSeries::OnSelectAll()
{
    // OnItemChanged scans the list, so one call at the end replaces one per row.
    QSignalBlocker block(m_list);
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        m_list->topLevelItem(i)->setSelected(true);
    // NoUpdate moves the keyboard position to the first row without touching the selection; a
    // plain setCurrentItem would leave only that row selected.
    if (m_list->GetItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    block.unblock();
    OnItemChanged();
    FocusList();
}

void MCDlgImportSeries::OnDone()
{
    // Cleared first, as the dialog may be run more than once. With rows 0 and 2 selected the
    // result is {0, 2}, to be resolved with GetRowDocument, which can still give null for a closed
    // frame.
    m_selection.clear();
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected() && size_t(i) < m_frames.size())
            m_selection.push_back(i);
    accept();
}

// ---- Open series in comparison window ---------------------------------------------------------

MCDlgLoadIntoComparison::MCDlgLoadIntoComparison(IVLComparisonOwner* owner)
    : MCDlgDocumentPicker(kResource, QStringLiteral("Open series in comparison window"), false, false,
                          owner ? owner->GetWindow() : nullptr),
      m_pOwner(owner)
{
    QPushButton* left = AddButton(kLeft, QStringLiteral("Open in left pane"), kPrimary);
    QPushButton* right = AddButton(kRight, QStringLiteral("Open in right pane"), kPrimary);
    AddButton(kPreview, QStringLiteral("Preview..."), kOther);
    AddButton(IDCANCEL, QStringLiteral("Close"), kOther);
    FinishLayout();
    connect(left, &QPushButton::clicked, this, [this] { OnOpenInPane(true); });
    connect(right, &QPushButton::clicked, this, [this] { OnOpenInPane(false); });
}

// Does not end the dialog, so both panes can be filled in one run. A row whose frame has been
// closed changes nothing.
void MCDlgLoadIntoComparison::OnOpenInPane(bool bLeft)
{
    MCDocument* doc = GetRowDocument(GetFirstSelectedRow());
    if (doc && m_pOwner) {
        if (bLeft)
            m_pOwner->SetFirstDocument(doc);
        else
            m_pOwner->SetSecondDocument(doc);
    }
    FocusList();
}

// ---- Import series in MPR window --------------------------------------------------------------

MCDlgLoadIntoMPR::MCDlgLoadIntoMPR(IVLMPROwner* owner)
    : MCDlgDocumentPicker(kResource, QStringLiteral("Import series in MPR window"), false, false,
                          owner ? owner->GetWindow() : nullptr),
      m_pOwner(owner)
{
    QPushButton* import = AddButton(kImport, QStringLiteral("Import"), kPrimary);
    import->setDefault(true);
    AddButton(kPreview, QStringLiteral("Preview..."), kOther);
    AddButton(IDCANCEL, QStringLiteral("Cancel"), kOther);
    FinishLayout();
    connect(import, &QPushButton::clicked, this, &MCDlgLoadIntoMPR::OnImport);
}

void MCDlgLoadIntoMPR::OnImport()
{
    const int row = GetFirstSelectedRow();
    // Without a selected row the dialog stays open and the list gets the focus back.
    if (row < 0 || size_t(row) >= m_frames.size()) {
        FocusList();
        return;
    }
    // The owner receives the document before accept, so its loading runs while the picker is still
    // open.
    if (MCDocument* doc = GetRowDocument(row); doc && m_pOwner)
        m_pOwner->SetDocument(doc);
    accept();
}

// ---- Select Series From DICOMDIR -------------------------------------------------------------

MCDlgSelectSeries::MCDlgSelectSeries(CDicomDir* dicomDir, QWidget* parent)
    : QDialog(parent, kDialogFlags), m_pDicomDir(dicomDir), m_tree(new MCTreeDicomDir(this))
{
    setObjectName(QString::number(kResource));
    setWindowTitle(QStringLiteral("Select Series From DICOMDIR"));
    m_tree->setObjectName(QString::number(kTree));
    m_btnOpen = VLMakeDialogButton(this, kOpen, QStringLiteral("Open"));
    m_btnOpen->setDefault(true);
    QPushButton* cancel = VLMakeDialogButton(this, IDCANCEL, QStringLiteral("Cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOpen);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    resize(480, 440);

    connect(m_btnOpen, &QPushButton::clicked, this, &MCDlgSelectSeries::OnOpen);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnSelChanged(current); });
    // A double click bypasses the enabled state of the Open button, which is why OnOpen tests the
    // level itself.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &MCDlgSelectSeries::OnOpen);
}

void MCDlgSelectSeries::OnInitDialog()
{
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_tree->SetDicomDir(m_pDicomDir, true, false);
    // Comes after the tree is filled, because a current item set during filling would reach
    // OnSelChanged and could enable the button.
    m_btnOpen->setEnabled(false);
}

int MCDlgSelectSeries::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

int MCDlgSelectSeries::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgSelectSeries::OnSelChanged(QTreeWidgetItem* item)
{
    const MCTreeDicomDirItem* record = m_tree->GetItemData(item);
    // Level 3 is the series level; patients and studies above it can be selected but not opened.
    m_btnOpen->setEnabled(record && record->pNode && record->nLevel == 3);
}

void MCDlgSelectSeries::OnOpen()
{
    const MCTreeDicomDirItem* record = m_tree->GetSelectedItemData();
    // On another level the dialog stays open and the three indices keep their values, -1 until a
    // series has been accepted.
    if (!record || record->nLevel != 3)
        return;
    m_nPatient = record->nPatient;
    m_nStudy = record->nStudy;
    m_nSeries = record->nSeries;
    accept();
}
