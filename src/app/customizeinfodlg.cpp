/*
 * Edits the thirteen information lines of a modality, each made of a prefix, a tag group and
 * element, and a suffix, and keeps them in one profile section per modality. The lines are loaded
 * into an array and shown in a list; the user edits the list, and its cells are read back into the
 * array when saving. Saving happens on OK, or on a change of modality if the user agrees. A
 * changed flag decides whether that question is asked. Set-up runs once, from DoModal or from the
 * first show.
 */
#include "app/customizeinfodlg.h"

#include "app/base/appmessages.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/movetoolbar.h"
#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "ui/dialogids.h"
#include "ui/dlgtagdictionary.h"
#include "ui/uishell.h"
#include "valueedit/detailslist.h"
#include "valueedit/editvalue.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>

namespace {
// The text is also the first half of the section name, so "MR" leads to "MRDetails"; a different
// spelling here would point to another section. The position in this table is the modality index
// the dialog works with.
const char* const kModalities[] = {"CT", "MR", "US", "NM", "CR", "DX", "MG", "OT", "RF", "DR", "SC", "XA"};
}  // namespace

MCDlgCustomizeInfo::MCDlgCustomizeInfo(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Customize Information"));
    auto* grid = new QGridLayout(this);
    m_label = new QLabel(m_strLabel, this);
    m_comboModality = new QComboBox(this);
    for (const char* m : kModalities) m_comboModality->addItem(QString::fromLatin1(m));
    m_list = new MCDetailsList(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionsClickable(false);
    m_list->setAllColumnsShowFocus(true);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("1173"));
    // The bar's buttons report a command id, which OnMove passes on to the list.
    m_toolbar = VLCreateMoveToolbar(frame, [this](int id) { OnMove(id); });
    m_btnTagList = new QPushButton(QStringLiteral("Tag List..."), this);
    m_btnClear = new QPushButton(QStringLiteral("Clear"), this);
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    const std::pair<QWidget*, int> ids[] = {{m_label, IDC_LABEL},        {m_comboModality, IDC_MODALITY},
                                            {m_list, IDC_LIST},          {m_btnTagList, IDC_TAG_LIST},
                                            {m_btnClear, IDC_CLEAR},     {help, 1367}};
    // Each listed control is named by its dialog id in decimal, so it can be found by number.
    for (const auto& [w, id] : ids) w->setObjectName(QString::number(id));

    auto* top = new QHBoxLayout;
    top->addWidget(m_label);
    top->addWidget(m_comboModality);
    top->addStretch(1);
    grid->addLayout(top, 0, 0, 1, 2);
    grid->addWidget(m_list, 1, 0);
    grid->addWidget(frame, 1, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_btnTagList);
    row->addWidget(m_btnClear);
    row->addWidget(help);
    row->addStretch(1);
    row->addWidget(buttons);
    grid->addLayout(row, 2, 0, 1, 2);
    resize(440, 400);

    connect(buttons, &QDialogButtonBox::accepted, this, &MCDlgCustomizeInfo::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(448)); });
    connect(m_btnTagList, &QPushButton::clicked, this, &MCDlgCustomizeInfo::OnTagList);
    connect(m_btnClear, &QPushButton::clicked, this, &MCDlgCustomizeInfo::OnClear);
    connect(m_list, &QTreeWidget::itemClicked, this, &MCDlgCustomizeInfo::OnClickList);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &MCDlgCustomizeInfo::OnDoubleClickList);
}

int MCDlgCustomizeInfo::DoModal()
{
    // The list is filled before the event loop starts; the show event that follows finds this done
    // and changes nothing.
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgCustomizeInfo::showEvent(QShowEvent* event)
{
    // Covers a dialog shown without DoModal.
    OnInitDialog();
    QDialog::showEvent(event);
}

void MCDlgCustomizeInfo::OnInitDialog()
{
    // A second run would insert the columns again, connect the combo box twice and overwrite edits
    // with the stored lines.
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    LoadDetails(QStringLiteral("CTDetails"));
    m_list->InsertColumn(0, QStringLiteral("#"), 25);
    m_list->InsertColumn(1, QStringLiteral("Prefix"), 80);
    m_list->InsertColumn(2, QStringLiteral("Group"), 60);
    m_list->InsertColumn(3, QStringLiteral("Element"), 60);
    m_list->InsertColumn(4, QStringLiteral("Suffix"), 120);
    m_list->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    for (int c = 0; c < 5; ++c) m_list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    m_comboModality->setCurrentIndex(m_nModality);
    FillList();
    // Nothing is selected after a fill, and both buttons work on the selected row.
    m_btnTagList->setEnabled(false);
    m_btnClear->setEnabled(false);
    // Connected after the first fill, so that start-up asks nothing.
    connect(m_comboModality, &QComboBox::currentIndexChanged, this, &MCDlgCustomizeInfo::OnModalityChanged);
    m_list->setFocus();
}

QString MCDlgCustomizeInfo::SectionOf(int modalityIndex) const
{
    return m_comboModality->itemText(modalityIndex) + QStringLiteral("Details");
}

int MCDlgCustomizeInfo::SelectedRow() const
{
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    // -1 means no selection; callers test for it before using the row as an index.
    return items.isEmpty() ? -1 : m_list->indexOfTopLevelItem(items.first());
}

void MCDlgCustomizeInfo::ReadDetails(const QString& section)
{
    ReadDetailLines(section, m_lines);
}

void MCDlgCustomizeInfo::LoadDetails(const QString& section)
{
    LoadDetailLines(section, m_lines);
}

void MCDlgCustomizeInfo::SaveDetails(const QString& section)
{
    MCProfile& profile = theApp.GetProfile();
    // Writing is handed over as a function, so SaveDetailLines itself needs no knowledge of the
    // program's profile.
    SaveDetailLines(section, m_lines, [&profile](const QString& s, const QString& key, const QString& value) {
        return profile.WriteProfileString(s, key, value);
    });
}

void MCDlgCustomizeInfo::StoreListIntoLines(const QString& section)
{
    for (int row = 0; row < 13; ++row) {
        MCDetailLine& line = m_lines[size_t(row)];
        // Cleared first, so a row that is missing, has no group or element, or holds a number out
        // of range ends up as an empty line and does not keep its former contents.
        line = MCDetailLine();
        if (row >= m_list->GetItemCount())
            continue;
        // Cell text is cut to 255 characters.
        const auto cell = [this, row](int c) { return m_list->GetItemText(row, c).left(255); };
        const QString groupText = cell(MCDetailsList::kGroup), elementText = cell(MCDetailsList::kElement);
        if (groupText.isEmpty() || elementText.isEmpty())
            continue;
        const int group = ParseTagNumber(groupText), element = ParseTagNumber(elementText);
        // Both numbers must fit 16 bits before the casts below: 65536 is refused here, where the
        // cast would turn it into 0. A negative result is refused as well.
        if (group < 0 || group > 0xFFFF || element < 0 || element > 0xFFFF)
            continue;
        // Only the prefix loses its '|' characters; the suffix is stored as typed.
        line.strPrefix = QString(cell(MCDetailsList::kPrefix)).remove(QChar('|'));
        line.nGroup = uint16_t(group);
        line.nElement = uint16_t(element);
        line.strSuffix = cell(MCDetailsList::kSuffix);
        if (line.IsEmpty())
            line = MCDetailLine();
    }
    // The whole array is written, empty lines included, so cleared rows reach the profile too.
    SaveDetails(section);
}

void MCDlgCustomizeInfo::FillList()
{
    m_list->DeleteAllItems();
    for (int n = 0; n < 13; ++n) {
        // The first column shows 1 to 13 while rows and array run from 0 to 12. Empty lines still
        // get their row, which keeps row and array index the same.
        m_list->InsertItem(n, QString::number(n + 1));
        const MCDetailLine& l = m_lines[size_t(n)];
        if (!l.IsEmpty()) {
            m_list->SetItemText(n, 1, l.strPrefix);
            // Four hexadecimal digits with leading zeros, so the value 16 appears as "0010".
            m_list->SetItemText(n, 2, QString::asprintf("%04X", unsigned(l.nGroup)));
            m_list->SetItemText(n, 3, QString::asprintf("%04X", unsigned(l.nElement)));
            m_list->SetItemText(n, 4, l.strSuffix);
        }
        for (int c = 0; c < 5; ++c) m_list->topLevelItem(n)->setTextAlignment(c, Qt::AlignCenter);
    }
}

void MCDlgCustomizeInfo::OnModalityChanged()
{
    // The combo box already shows the new modality while m_nModality still holds the old one. That
    // is why edits go to the right section: on a change from CT to MR they are saved to
    // "CTDetails", and only then is "MRDetails" loaded.
    const int next = m_comboModality->currentIndex();
    if (m_bChanged && VLAskYesNo(QStringLiteral("Do you wish to save the changes?   ")))
        StoreListIntoLines(SectionOf(m_nModality));
    // Edits are either saved or given up by now; loading replaces the array in both cases.
    m_bChanged = false;
    m_nModality = next;
    LoadDetails(SectionOf(next));
    FillList();
    // Refilling the list removed the selection.
    m_btnTagList->setEnabled(false);
    m_btnClear->setEnabled(false);
    m_list->setFocus();
}

void MCDlgCustomizeInfo::OnMove(int command)
{
    // An open cell editor is closed first, so that it does not stay over a cell whose row moves
    // away.
    m_list->CloseCellEdit();
    // A move that did not happen, signalled by false, does not count as a change.
    if (VLMoveSelectedRow(m_list, command))
        m_bChanged = true;
}

void MCDlgCustomizeInfo::OnClear()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    m_lines[size_t(row)] = MCDetailLine();
    // Column 0 is left out because the row keeps its number.
    for (int c = 1; c < 5; ++c) m_list->SetItemText(row, c, QString());
    m_bChanged = true;
    m_list->setFocus();
}

void MCDlgCustomizeInfo::OnClickList()
{
    const bool selected = SelectedRow() >= 0;
    m_btnTagList->setEnabled(selected);
    m_btnClear->setEnabled(selected);
}

void MCDlgCustomizeInfo::OnDoubleClickList()
{
    m_list->EditItemUnderCursor();
    // Set when the editor is asked for, not when its text is committed, so a double click alone is
    // enough for the question on a modality change.
    m_bChanged = true;
}

void MCDlgCustomizeInfo::OnTagList()
{
    const int row = SelectedRow();
    MCDlgTagDictionary dlg(this, 1);
    if (row >= 0) {
        // The dictionary opens at the row's tag only if both cells can be read as numbers;
        // otherwise it keeps its own starting values.
        const int group = ParseTagNumber(m_list->GetItemText(row, MCDetailsList::kGroup));
        const int element = ParseTagNumber(m_list->GetItemText(row, MCDetailsList::kElement));
        if (group >= 0 && element >= 0) {
            dlg.m_nGroup = uint16_t(group);
            dlg.m_nElement = uint16_t(element);
        }
    }
    // Without a selected row the dictionary can still be browsed, but its choice is not used. The
    // tag goes into the cells, not the array; StoreListIntoLines picks it up from there.
    if (dlg.DoModal() == IDOK && row >= 0) {
        m_list->SetItemText(row, MCDetailsList::kGroup, QString::asprintf("%04X", unsigned(dlg.m_nGroup)));
        m_list->SetItemText(row, MCDetailsList::kElement, QString::asprintf("%04X", unsigned(dlg.m_nElement)));
        m_bChanged = true;   // like every other edit, so a modality change asks before dropping it
    }
    m_list->setFocus();
}

void MCDlgCustomizeInfo::accept()
{
    m_list->setFocus();
    if (m_list->Editor())
        m_list->OnCellEditDone();   // the loss of focus commits it; offscreen it may not come
    m_nModality = m_comboModality->currentIndex();
    // OK saves without asking and regardless of the changed flag. Only the modality now shown is
    // written; others were dealt with when the user left them.
    StoreListIntoLines(SectionOf(m_nModality));
    MCView* view = nullptr;
    // There may be no frame or no active view, and then nothing is repainted. The repaint is
    // requested after the save, so the new lines are already in the profile.
    if (CMainFrame* frame = VLMainFrame())
        view = frame->ActiveView();
    if (view)
        view->update();
    QDialog::accept();
}
