/*
 * Lists the frames that a host reports and lets the user activate, preview or copy the selected
 * one. The first show event asks the host for its entries, keeps them in m_frames and writes one
 * table row for each. From then on the row number is the index into m_frames, which the button
 * states and the handlers rely on. The handlers look up the selected entry and pass its frame to
 * the host, which does the actual work.
 */
#include "ui/dlgwindowlist.h"

#include "ui/dialogids.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

MCDlgWindowList::MCDlgWindowList(MCWindowListHost* host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_host(host)
{
    setWindowTitle(QStringLiteral("Window List"));
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("1609"));
    m_list->setMinimumHeight(380);

    m_btnActivate = new QPushButton(QStringLiteral("Activate"), this);
    m_btnPreview = new QPushButton(QStringLiteral("Preview..."), this);
    m_btnCopy = new QPushButton(QStringLiteral("Copy to folder..."), this);
    m_btnDone = new QPushButton(QStringLiteral("Done"), this);
    // The object names are the same numbers that GetButton() accepts as ids.
    m_btnActivate->setObjectName(QStringLiteral("1"));
    m_btnPreview->setObjectName(QStringLiteral("1228"));
    m_btnCopy->setObjectName(QStringLiteral("1702"));
    m_btnDone->setObjectName(QStringLiteral("2"));
    m_btnActivate->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_btnActivate, m_btnPreview, m_btnCopy, m_btnDone}) {
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_list, 1);
    outer->addLayout(buttons);

    // Connected after all buttons exist, because UpdateButtons() uses their pointers as soon as
    // the selection changes.
    connect(m_btnActivate, &QPushButton::clicked, this, &MCDlgWindowList::OnActivate);
    connect(m_btnPreview, &QPushButton::clicked, this, &MCDlgWindowList::OnPreview);
    connect(m_btnCopy, &QPushButton::clicked, this, &MCDlgWindowList::OnCopyToFolder);
    connect(m_btnDone, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &MCDlgWindowList::UpdateButtons);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnActivate(); });
}

// Done and Escape go through reject() and so give IDCANCEL; OnActivate() does not end the dialog
// itself.
int MCDlgWindowList::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

QPushButton* MCDlgWindowList::GetButton(int id) const
{
    switch (id) {
    case 1: return m_btnActivate;
    case 1228: return m_btnPreview;
    case 1702: return m_btnCopy;
    case 2: return m_btnDone;
    default: return nullptr;
    }
}

void MCDlgWindowList::showEvent(QShowEvent* event)
{
    // Fills the table on the first show only. Hiding and showing the dialog again keeps the old
    // rows, selection and entries.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void MCDlgWindowList::OnInitDialog()
{
    // Columns must come before rows: without them setItem() would store nothing and the item()
    // calls in FillList() would return null.
    InitColumns();
    m_frames.clear();
    if (m_host)
        m_frames = m_host->CollectFrames();
    FillList();
    if (m_list->rowCount() > 0) {
        m_list->selectRow(0);
        m_list->setCurrentCell(0, 0);
        m_list->setFocus();
    }
    // Needed for an empty list, where no selection signal arrives; it then disables everything but
    // Done.
    UpdateButtons();
}

void MCDlgWindowList::InitColumns()
{
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    // Sorting would move rows away from their m_frames index, so a handler would act on the wrong
    // frame. The headers are not clickable for the same reason.
    m_list->setSortingEnabled(false);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    static const struct {
        const char* heading;
        int width;
    } columns[] = {{"#", 30},           {"Patient Name", 140},      {"Patient ID", 80},
                   {"Accession", 80},   {"Study Description", 110}, {"Study Date", 80},
                   {"Series Description", 110}, {"Acquisition Date", 80}, {"Acquisition Time", 80}};
    // Must match the number of entries in columns, as must the loops over 9 here and in
    // FillList().
    m_list->setColumnCount(9);
    // The widths fit the headings in the font in use, so none is cut off.
    const QFontMetrics fm(m_list->horizontalHeader()->font());
    int total = 0;
    for (int c = 0; c < 9; ++c) {
        const QString heading = QString::fromLatin1(columns[c].heading);
        m_list->setHorizontalHeaderItem(c, new QTableWidgetItem(heading));
        // The listed width is a minimum: a heading 70 pixels wide needs 70 + 14 = 84, so a listed
        // 80 grows to 84.
        const int width = std::max(columns[c].width, fm.horizontalAdvance(heading) + 14);
        m_list->setColumnWidth(c, width);
        total += width;
    }
    // The listed widths add up to 790, so the table asks for at least 794 plus its frame, but
    // never for more than 1000.
    m_list->setMinimumWidth(std::min(total + 4 + m_list->frameWidth() * 2, 1000));
}

void MCDlgWindowList::FillList()
{
    m_list->setRowCount(0);
    m_list->setRowCount(static_cast<int>(m_frames.size()));
    for (int n = 0; n < static_cast<int>(m_frames.size()); ++n) {
        const MCWindowListEntry& e = m_frames[n];
        m_list->setItem(n, 0, new QTableWidgetItem(QString::number(n + 1)));
        // Each cell gets an empty item first, so item() below cannot return null.
        for (int c = 1; c < 9; ++c)
            m_list->setItem(n, c, new QTableWidgetItem);
        // A frame without a document keeps its row with just the number, since skipping it would
        // shift the later rows against m_frames.
        if (!e.hasDocument)
            continue;
        if (e.hasDicom) {
            // Column 0 holds the row number, so columns 1 to 8 take fields 0 to 7.
            for (int c = 1; c < 9; ++c)
                m_list->item(n, c)->setText(e.fields[c - 1]);
        } else {
            m_list->item(n, 1)->setText(e.title);
        }
    }
}

// Returns -1 for no selection or for a row outside m_frames, so callers may index m_frames with
// any result from 0 up. Single selection makes the first range the only one.
int MCDlgWindowList::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_list->selectedRanges();
    if (ranges.isEmpty())
        return -1;
    const int row = ranges.first().topRow();
    return row >= 0 && row < static_cast<int>(m_frames.size()) ? row : -1;
}

void MCDlgWindowList::UpdateButtons()
{
    const int row = SelectedRow();
    const bool dicom = row >= 0 && m_frames[row].hasDocument && m_frames[row].hasDicom;
    m_btnActivate->setEnabled(row >= 0);
    m_btnPreview->setEnabled(dicom);
    m_btnCopy->setEnabled(dicom);
}

// A double click comes here without passing the button, so its enabled state is no guarantee and
// the row is checked again.
void MCDlgWindowList::OnActivate()
{
    const int row = SelectedRow();
    if (row < 0 || !m_host || !m_frames[row].frame)
        return;
    m_host->ActivateFrame(m_frames[row].frame);
}

void MCDlgWindowList::OnPreview()
{
    const int row = SelectedRow();
    if (row < 0 || !m_host || !m_frames[row].frame || !m_frames[row].hasDicom)
        return;
    m_host->PreviewFrame(m_frames[row].frame, this);
    // The click moved the focus to the button; giving it back lets the arrow keys go on through
    // the list.
    m_list->setFocus();
}

void MCDlgWindowList::OnCopyToFolder()
{
    const int row = SelectedRow();
    // Copying needs a view in the entry, besides the frame and DICOM data that a preview requires.
    if (row < 0 || !m_host || !m_frames[row].frame || !m_frames[row].hasDicom || !m_frames[row].hasView)
        return;
    m_host->CopyFrameToFolder(m_frames[row].frame);
}
