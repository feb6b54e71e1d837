/*
 * Shows the built-in DICOM tag table as a list that can be limited to one group, searched by
 * description and used to pick a tag. The first show fills the group combo and then the list, and
 * a change of filter makes FillList build the rows anew. Clicks, keyboard moves and searches all
 * act on the list's selection, which OK depends on. OK turns the hexadecimal text of the selected
 * row back into numbers, so the cells themselves carry the result.
 */
#include "ui/dlgtagdictionary.h"

#include "dicom/dictionary.h"
#include "platform/codepage.h"
#include "ui/dialogids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstring>
#include <vector>

namespace {

// Descriptions are compared over at most this many characters.
constexpr int kMaxCompareText = 511;

// Pads to four uppercase digits, so 16 becomes "0010". The combo and the list share this form, and
// ParseHex16 reverses it.
QString Hex4(unsigned value)
{
    return QString::asprintf("%04X", value);
}

// The name is a fixed-size field, and strnlen stops at its end even if no terminating zero is
// found there.
QString RowName(const DictionaryEntry& row)
{
    return BytesToText(kAnsiCodePage, QByteArrayView(row.name, static_cast<qsizetype>(strnlen(row.name, sizeof row.name))));
}

// A hexadecimal text of a list cell or the combo as a 16-bit number; 0 when
// it holds none, as a C scanner leaves an untouched zero.
uint16_t ParseHex16(const QString& text)
{
    bool ok = false;
    // "7FE0" gives 32736. The conversion needs the whole trimmed text to be a number, so text with
    // other characters in it ends up as 0.
    const unsigned v = text.trimmed().left(kMaxCompareText).toUInt(&ok, 16);
    return ok ? static_cast<uint16_t>(v) : 0;
}

// Returns the widget with its own type, so that creating, naming and assigning it fit in one
// expression. The object name is the id in decimal.
template <class T>
T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace

// The mode is only stored here; OnInitDialog adapts the buttons to it.
MCDlgTagDictionary::MCDlgTagDictionary(QWidget* parent, int mode) : QDialog(parent), m_nMode(mode)
{
    setWindowTitle(QStringLiteral("DICOM Tag Dictionary"));

    auto* top = new QFrame(this);
    top->setFrameShape(QFrame::StyledPanel);
    top->setFrameShadow(QFrame::Sunken);
    m_chkShowOnlyGroup = Named(new QCheckBox(QStringLiteral("Show only the group : "), top), IDC_SHOW_ONLY_GROUP);
    m_cmbGroup = Named(new QComboBox(top), IDC_GROUP);
    m_cmbGroup->setEditable(false);
    m_cmbGroup->setMaxVisibleItems(12);
    m_cmbGroup->setMinimumContentsLength(6);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 3, 6, 3);
    topLayout->addWidget(m_chkShowOnlyGroup);
    topLayout->addWidget(m_cmbGroup);
    topLayout->addStretch(1);

    m_list = Named(new QTableWidget(0, 4, this), IDC_LIST);
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("Group"), QStringLiteral("Element"), QStringLiteral("Tag Description"), QStringLiteral("VR")});
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setWordWrap(false);
    // FillList places cells by row number. With sorting on, the table could move a row while its
    // cells are still being set.
    m_list->setSortingEnabled(false);
    m_list->verticalHeader()->setVisible(false);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->setColumnWidth(0, 60);
    m_list->setColumnWidth(1, 60);
    m_list->setColumnWidth(2, 290);
    m_list->setColumnWidth(3, 40);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setMinimumSize(470, 360);
    // Mouse events of a table go to its viewport, so the filter has to be installed there and not
    // on the table.
    m_list->viewport()->installEventFilter(this);

    auto* search = new QGroupBox(QStringLiteral(" Search for description "), this);
    m_editSearch = Named(new QLineEdit(search), IDC_SEARCH);
    m_btnFindNext = Named(new QPushButton(QStringLiteral("Find Next"), search), IDC_FIND_NEXT);
    m_btnFindPrevious = Named(new QPushButton(QStringLiteral("Find Previous"), search), IDC_FIND_PREVIOUS);
    // Keeps the search buttons from becoming the default button in place of OK when they gain
    // focus.
    m_btnFindNext->setAutoDefault(false);
    m_btnFindPrevious->setAutoDefault(false);
    m_frmNotFound = Named(new QFrame(search), IDC_NOT_FOUND_FRAME);
    m_frmNotFound->setFrameShape(QFrame::Box);
    m_txtNotFound = Named(new QLabel(QStringLiteral("not found!"), m_frmNotFound), IDC_NOT_FOUND);
    m_txtNotFound->setAlignment(Qt::AlignCenter);
    auto* notFoundLayout = new QHBoxLayout(m_frmNotFound);
    notFoundLayout->setContentsMargins(6, 1, 6, 1);
    notFoundLayout->addWidget(m_txtNotFound);
    m_frmNotFound->setMinimumWidth(m_txtNotFound->sizeHint().width() + 16);
    // The message comes and goes without moving the buttons.
    QSizePolicy keep = m_frmNotFound->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_frmNotFound->setSizePolicy(keep);
    auto* searchLayout = new QHBoxLayout(search);
    searchLayout->addWidget(m_editSearch, 1);
    searchLayout->addWidget(m_btnFindNext);
    searchLayout->addWidget(m_btnFindPrevious);
    searchLayout->addWidget(m_frmNotFound);

    m_btnOK = Named(new QPushButton(QStringLiteral("OK"), this), IDOK);
    m_btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), IDCANCEL);
    m_btnOK->setDefault(true);
    m_btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(search);
    layout->addLayout(buttons);

    // clicked comes from the user and not from setChecked, so setting the box in OnInitDialog does
    // not run the handler.
    connect(m_chkShowOnlyGroup, &QCheckBox::clicked, this, &MCDlgTagDictionary::OnShowOnlyGroup);
    // This signal also fires when code changes the index, which is why the places that refill or
    // reset the combo block it.
    connect(m_cmbGroup, &QComboBox::currentIndexChanged, this, [this] { FillList(); });
    connect(m_editSearch, &QLineEdit::textChanged, this, &MCDlgTagDictionary::OnSearchChanged);
    connect(m_btnFindNext, &QPushButton::clicked, this, [this] { Find(true); });
    connect(m_btnFindPrevious, &QPushButton::clicked, this, [this] { Find(false); });
    connect(m_btnOK, &QPushButton::clicked, this, &MCDlgTagDictionary::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Keyboard moves keep OK in step with the selection.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &MCDlgTagDictionary::UpdateOK);
}

int MCDlgTagDictionary::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Fills the dialog once; the preset tag, the search text and the filter count as they stand at the
// first show.
void MCDlgTagDictionary::showEvent(QShowEvent* event)
{
    if (!m_bInitialized) {
        m_bInitialized = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void MCDlgTagDictionary::OnInitDialog()
{
    // OK starts disabled and FillList enables it again if it finds the preset tag, so this has to
    // come before that call.
    m_btnOK->setEnabled(false);
    m_list->setFocus();
    m_chkShowOnlyGroup->setChecked(m_bShowOnlyGroup != 0);
    m_editSearch->setText(m_strSearch);

    const DictionaryEntry* rows = theDicomDictionary.GetBuiltinTable();
    const int count = theDicomDictionary.GetBuiltinCount();
    {
        // Adding the first item to an empty combo selects it, which would run FillList in the
        // middle of the loop. The list is filled once, after the block.
        const QSignalBlocker block(m_cmbGroup);
        m_cmbGroup->clear();
        int lastGroup = -1;
        for (int i = 0; i < count; ++i) {
            // Each group is one contiguous run of the table.
            if (rows[i].group == lastGroup) continue;
            lastGroup = rows[i].group;
            // The lookup keeps a group from being listed twice if it should turn up again later in
            // the table.
            if (m_cmbGroup->findText(Hex4(lastGroup)) < 0) m_cmbGroup->addItem(Hex4(lastGroup));
        }
        // With the filter on, the first group is chosen; index -1 shows the combo blank while all
        // groups are listed.
        m_cmbGroup->setCurrentIndex(m_bShowOnlyGroup && m_cmbGroup->count() > 0 ? 0 : -1);
    }
    m_cmbGroup->setEnabled(m_bShowOnlyGroup && count > 0);
    FillList();

    ShowNotFound(false);
    m_btnFindNext->setEnabled(false);
    m_btnFindPrevious->setEnabled(false);
    // Mode 0 is for looking only: there is no OK button, and Cancel serves as Close.
    if (m_nMode == 0) {
        m_btnOK->hide();
        m_btnCancel->setText(QStringLiteral("Close"));
    }
}

// Rebuilds the list from the table under the current filter, so any selection is lost. Only the
// unfiltered list selects the preset tag again.
void MCDlgTagDictionary::FillList()
{
    m_list->setRowCount(0);
    const DictionaryEntry* rows = theDicomDictionary.GetBuiltinTable();
    const int count = theDicomDictionary.GetBuiltinCount();
    const bool onlyGroup = m_bShowOnlyGroup != 0;
    // With no group chosen the filtered list stays empty.
    const bool haveGroup = !onlyGroup || m_cmbGroup->currentIndex() >= 0;
    const uint16_t group = onlyGroup ? ParseHex16(m_cmbGroup->currentText()) : 0;

    // Table indexes are collected first, so the row count is known and set once. If entries 40 to
    // 42 match, they become list rows 0 to 2.
    std::vector<int> shown;
    shown.reserve(static_cast<size_t>(count));
    for (int i = 0; haveGroup && i < count; ++i)
        if (!onlyGroup || rows[i].group == group) shown.push_back(i);

    // Holds back repainting while the cells are set, since the whole table may be listed.
    m_list->setUpdatesEnabled(false);
    m_list->setRowCount(static_cast<int>(shown.size()));
    // Holds the list row of the tag in m_nGroup and m_nElement, or -1 if it is not among the rows
    // shown.
    int preset = -1;
    for (int r = 0; r < static_cast<int>(shown.size()); ++r) {
        const DictionaryEntry& row = rows[shown[static_cast<size_t>(r)]];
        m_list->setItem(r, 0, new QTableWidgetItem(Hex4(row.group)));
        m_list->setItem(r, 1, new QTableWidgetItem(Hex4(row.element)));
        m_list->setItem(r, 2, new QTableWidgetItem(RowName(row)));
        m_list->setItem(r, 3, new QTableWidgetItem(QString::fromLatin1(row.vr, static_cast<qsizetype>(strnlen(row.vr, sizeof row.vr)))));
        if (row.group == m_nGroup && row.element == m_nElement) preset = r;
    }
    m_list->setUpdatesEnabled(true);

    if (!onlyGroup && preset >= 0) {
        SelectRow(preset);
        m_btnOK->setEnabled(true);
    }
}

// Selection is by single whole rows, so the first selected cell is enough to tell the row; -1
// means none.
int MCDlgTagDictionary::SelectedRow() const
{
    const QList<QTableWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

// Needs a valid row. The flags select the whole row and drop the former selection, and the list
// scrolls only if the row is out of view.
void MCDlgTagDictionary::SelectRow(int row)
{
    m_list->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollToItem(m_list->item(row, 0), QAbstractItemView::EnsureVisible);
}

void MCDlgTagDictionary::UpdateOK()
{
    m_btnOK->setEnabled(SelectedRow() >= 0);
}

bool MCDlgTagDictionary::eventFilter(QObject* watched, QEvent* event)
{
    // The selection already changed when the button was pressed, so OnClickList sees the new one
    // on release. The event is passed on and the table still handles it.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease)
        OnClickList();
    return QDialog::eventFilter(watched, event);
}

// A click starts over: the search text is cleared, and if no row is selected the stored tag is
// reset to FFFF,FFFF.
void MCDlgTagDictionary::OnClickList()
{
    if (SelectedRow() < 0) {
        m_btnOK->setEnabled(false);
        m_nGroup = 0xFFFF;
        m_nElement = 0xFFFF;
    } else {
        m_btnOK->setEnabled(true);
    }
    m_strSearch.clear();
    m_editSearch->setText(m_strSearch);
    // Called directly because setText emits no change when the edit was already empty.
    OnSearchChanged();
}

// Turning the filter on starts with the first group, turning it off blanks the combo. The signal
// is blocked so that the list is built once, by the call at the end.
void MCDlgTagDictionary::OnShowOnlyGroup()
{
    m_bShowOnlyGroup = m_chkShowOnlyGroup->isChecked() ? 1 : 0;
    const bool any = theDicomDictionary.GetBuiltinCount() > 0;
    m_cmbGroup->setEnabled(m_bShowOnlyGroup && any);
    {
        const QSignalBlocker block(m_cmbGroup);
        m_cmbGroup->setCurrentIndex(m_bShowOnlyGroup && m_cmbGroup->count() > 0 ? 0 : -1);
    }
    FillList();
}

// New text makes the last search result out of date, so the message goes away. An empty text
// disables both buttons, as it would match every row.
void MCDlgTagDictionary::OnSearchChanged()
{
    m_strSearch = m_editSearch->text();
    ShowNotFound(false);
    m_btnFindNext->setEnabled(!m_strSearch.isEmpty());
    m_btnFindPrevious->setEnabled(!m_strSearch.isEmpty());
}

// The frame keeps its space while hidden, so the row of buttons does not shift.
void MCDlgTagDictionary::ShowNotFound(bool show)
{
    m_frmNotFound->setVisible(show);
    m_txtNotFound->setVisible(show);
}

// Searches the descriptions of the listed rows, ignoring case by raising both sides to upper case.
// It starts beside the selected row and does not wrap: with row 4 of 10 selected, down looks at 5
// to 9 and up at 3 to 0. Without a selection, down starts at row 0 and up finds nothing.
void MCDlgTagDictionary::Find(bool down)
{
    const QString needle = m_strSearch.toUpper();
    const int rows = m_list->rowCount();
    const int selected = SelectedRow();
    int found = -1;
    if (down) {
        for (int r = selected + 1; r < rows && found < 0; ++r)
            if (m_list->item(r, 2)->text().left(kMaxCompareText).toUpper().contains(needle)) found = r;
    } else if (selected >= 0) {
        for (int r = selected - 1; r >= 0 && found < 0; --r)
            if (m_list->item(r, 2)->text().left(kMaxCompareText).toUpper().contains(needle)) found = r;
    }
    // A failed search leaves the selection where it was, so the opposite direction can be tried
    // from the same row.
    if (found < 0) {
        ShowNotFound(true);
        return;
    }
    ShowNotFound(false);
    // The match becomes the selection, so the next search in the same direction continues past it.
    SelectRow(found);
    m_list->setFocus();
    UpdateOK();
}

// Stores the tag and closes; without a selected row it does nothing and the dialog stays open. A
// row showing 0028 and 0010 yields group 40 and element 16.
void MCDlgTagDictionary::OnOK()
{
    const int row = SelectedRow();
    if (row < 0) return;
    m_nGroup = ParseHex16(m_list->item(row, 0)->text());
    m_nElement = ParseHex16(m_list->item(row, 1)->text());
    accept();
}
