/*
 * Lets the user reorder a copy of the 4D window's series list. Row i of the list shows
 * m_series[i], and the other methods index the vector with the selected row, so both must keep the
 * same order. A move rotates the vector first, then rewrites the rows from it and selects the
 * moved entry again. OK and Cancel only end the dialog with their code; the caller reads the new
 * order from m_series.
 */
#include "mpr/dlgsortseries.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/base/movetoolbar.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "media/ui/dlgseriespickers.h"
#include "mpr/frame4d.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"

namespace {
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
// The move column: 25 x 159 dialog units of an 8-point dialog font.
constexpr int kMoveFrameWidth = 38;
// With base units of 6 x 13 pixels: 25 x 6 / 4 = 37.5 and 159 x 13 / 8 = 258.4.
constexpr int kMoveFrameHeight = 258;
}  // namespace

// Row 2 of 5 goes to 0, 1, 3 or 4 for First, Up, Down and Last. Row 0 with Up gives -1 by the
// range test, with First by the test for an unchanged row. A row of -1 is accepted, so the result
// of GetSelectedRow() can be passed straight in.
int VLSortSeriesTarget(int row, int count, int command)
{
    if (row < 0 || row >= count) return -1;
    int to = row;
    switch (command) {
    case vlshell::kCmdMoveFirst: to = 0; break;
    case vlshell::kCmdMoveUp: to = row - 1; break;
    case vlshell::kCmdMoveDown: to = row + 1; break;
    case vlshell::kCmdMoveLast: to = count - 1; break;
    default: return -1;
    }
    return to < 0 || to >= count || to == row ? -1 : to;
}

MCDlgSortSeries::MCDlgSortSeries(QWidget* parent) : QDialog(parent, kDialogFlags)
{
    setObjectName(QString::number(kResource));
    setWindowTitle(QStringLiteral("Sort series"));
    // With any other parent the list stays empty. The entries are QPointers, which turn null when
    // a document is deleted while the dialog holds them.
    if (auto* frame = qobject_cast<MCFrame4D*>(parent))
        for (CVarloDICOMDoc* doc : frame->GetSeriesList()) m_series.emplace_back(doc);

    m_list = new MCListCtrl(this);
    m_list->setObjectName(QString::number(kList));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row numbers index m_series, so the rows must not be sorted by a click on a column header.
    m_list->header()->setSectionsClickable(false);
    m_frameMove = new QFrame(this);
    m_frameMove->setObjectName(QString::number(kMoveFrame));
    m_frameMove->setFixedSize(kMoveFrameWidth, kMoveFrameHeight);
    m_btnPreview = VLMakeDialogButton(this, kPreview, QStringLiteral("Preview..."));
    QPushButton* ok = VLMakeDialogButton(this, IDOK, QStringLiteral("OK"));
    QPushButton* cancel = VLMakeDialogButton(this, IDCANCEL, QStringLiteral("Cancel"));
    ok->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addWidget(m_frameMove, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnPreview);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(m_btnPreview, &QPushButton::clicked, this, &MCDlgSortSeries::OnPreview);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCDlgSortSeries::OnSelectionChanged);
    resize(760, 330);
}

int MCDlgSortSeries::DoModal() { return exec(); }

// The contents are set up before the modal loop starts, so the dialog first appears filled.
int MCDlgSortSeries::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void MCDlgSortSeries::OnInitDialog()
{
    // A second exec() would otherwise add another toolbar; it finds the list and the order as they
    // were left.
    if (m_bInitialised) return;
    m_bInitialised = true;
    m_pToolbar = VLCreateMoveToolbar(m_frameMove, [this](int id) { OnMove(id); });
    m_pToolbar->setObjectName(QString::number(0xE800));
    SetupColumns();
    FillList();
    m_btnPreview->setEnabled(false);
}

void MCDlgSortSeries::SetupColumns()
{
    m_list->SetGridLines();
    const int total = VLSeriesListColumns(m_list);
    // Every column shows without scrolling.
    resize(std::max(width(), total + kMoveFrameWidth + 48), height());
}

// Rows are inserted only into an empty list. Later calls overwrite them in place, which works
// because a move never changes the number of series. Column 0 is numbered by position, so the
// numbers stay 1, 2, 3 while the series move past them.
void MCDlgSortSeries::FillList()
{
    const QSignalBlocker block(m_list);   // refilling is no change of the selection
    const bool insert = m_list->GetItemCount() == 0;
    for (int i = 0; static_cast<std::size_t>(i) < m_series.size(); ++i) {
        if (insert) m_list->InsertItem(i, QString());
        m_list->SetItemText(i, 0, QString::number(i + 1));
        CVarloDICOMDoc* doc = m_series[static_cast<std::size_t>(i)];
        // Rows are reused after a move, so the item data is written in both cases: the empty
        // QVariant removes the pointer of a document shown here before.
        const bool dicom = VLSeriesListRow(m_list, i, doc);
        // The row's item data is its document, for DICOM rows only.
        m_list->topLevelItem(i)->setData(0, Qt::UserRole,
                                         dicom ? QVariant::fromValue(static_cast<void*>(doc)) : QVariant());
    }
}

int MCDlgSortSeries::GetSelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void MCDlgSortSeries::OnSelectionChanged()
{
    const int row = GetSelectedRow();
    const bool dicom = row >= 0 && static_cast<std::size_t>(row) < m_series.size()
                    && MCDlgDocumentPicker::IsDicomData(m_series[static_cast<std::size_t>(row)]);
    m_btnPreview->setEnabled(dicom);
}

void MCDlgSortSeries::OnPreview()
{
    const int row = GetSelectedRow();
    // The pointer is null without a selected row, and also when the document has been deleted
    // since the list was filled.
    CVarloDICOMDoc* doc = row >= 0 && static_cast<std::size_t>(row) < m_series.size()
                              ? m_series[static_cast<std::size_t>(row)].data()
                              : nullptr;
    VLPreviewSeries(doc, this);
    m_list->setFocus();
}

void MCDlgSortSeries::SelectRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item) return;
    m_list->clearSelection();
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
}

void MCDlgSortSeries::OnMove(int command)
{
    const int row = GetSelectedRow();
    const int to = VLSortSeriesTarget(row, static_cast<int>(m_series.size()), command);
    // Must come before the iterators: without a selection row is -1, and begin() - 1 is not a
    // valid iterator.
    if (to < 0) return;
    const auto from = m_series.begin() + row;
    const auto target = m_series.begin() + to;
    // First and Last shift the entries between; Up and Down swap neighbours, the same move.
    if (to < row)
        std::rotate(target, from, from + 1);
    else
        std::rotate(from, from + 1, target + 1);
    // FillList() changes texts but not the selection, which would stay on the old row and so on
    // another series. SelectRow() moves it, and its selection signal updates the Preview button.
    FillList();
    SelectRow(to);
    m_list->setFocus();
}
