/*
 * Edits the top-level elements of a DICOMDIR data set that the caller passes in and that is only
 * pointed to here. MCDicomDirTagRows holds a text copy of the elements and decides colours and
 * what may be edited or deleted; MCDlgEditDICOMDIR mirrors those rows in a tree widget. An edit
 * goes into the data set at once, then the text rows are refreshed, then the widget, in that
 * order. Save first has AlignDirectoryRecordOffsets fit the record links to the layout the
 * write-back produces, and ends the dialog with IDOK only if that succeeds.
 */
#include "tagedit/dlgeditdicomdir.h"

#include <QColor>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <set>

#include "app/base/dicomdirwriteback.h"
#include "dicom/dicomfile.h"
#include "dicom/headertopics.h"
#include "platform/memory.h"
#include "tagedit/dialogparts.h"
#include "tagedit/tagdialogfactory.h"
#include "tagedit/tagdispatch.h"
#include "tagedit/taglist.h"
#include "ui/dialogids.h"
#include "ui/taglist.h"
#include "ui/uishell.h"

namespace {

constexpr uint16_t kDirGroup = 0x0004;
constexpr uint16_t kFirstRoot = 0x1200, kLastRoot = 0x1202, kRecords = 0x1220;
// The links inside a record. Like the root offsets they count bytes from the start of the file,
// and 0 means there is no such record.
constexpr uint16_t kNextRecord = 0x1400, kLowerLevel = 0x1420;
constexpr uint32_t kItemHeader = 8;   // (FFFE,E000) and its length

bool IsTag(uint16_t group, uint16_t element, uint16_t g, uint16_t e) { return group == g && element == e; }

// Reads the four bytes as little-endian: 78 01 00 00 is 0x178, or 376. A missing element, or one
// of another length, gives 0 and so counts as no link.
uint32_t OffsetValue(const CDicomTag* pointer)
{
    const uint8_t* data = pointer ? pointer->GetData() : nullptr;
    if (!data || pointer->GetLength() != 4)
        return 0;
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

// Stores the value in the byte order OffsetValue reads. If the allocation fails, the element keeps
// its old value.
void SetOffsetValue(CDicomTag* pointer, uint32_t value)
{
    auto* block = static_cast<uint8_t*>(VLAlloc(4));
    if (!block)
        return;
    for (int i = 0; i < 4; ++i)
        block[i] = uint8_t(value >> (8 * i));
    pointer->SetRawValue(0, 4, block);
}

// The offset elements of the data set: the two root offsets and every record's two links.
std::vector<CDicomTag*> OffsetElements(CDicomHeader& dataSet, CDicomTag* sequence)
{
    // The result points into the data set, so it is good only while no element is added or
    // removed. The root offsets come first, then the links record by record.
    std::vector<CDicomTag*> pointers;
    for (uint16_t element : {kFirstRoot, kLastRoot})
        if (CDicomTag* p = dataSet.FindTag(kDirGroup, element))
            pointers.push_back(p);
    for (CDicomTag* item : sequence->m_Items)
        for (CDicomTag* child : item ? item->m_Items : CDicomTagList())
            if (child && child->GetGroup() == kDirGroup
                && (child->GetElement() == kNextRecord || child->GetElement() == kLowerLevel))
                pointers.push_back(child);
    return pointers;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
QString DicomDirLengthText(const CDicomTag& element)
{
    // The undefined length marks a value closed by a delimiter instead of a count. In decimal it
    // would read 4294967295 and look like a real size.
    const uint32_t length = element.GetLength();
    return length == CTagData::kUndefinedLength ? QStringLiteral("0xFFFFFFFF") : QString::number(length);
}

// Takes a text copy of the data set; later changes show only after another Fill or RefreshTagRow.
// Without a data set there are no rows.
void MCDicomDirTagRows::Fill()
{
    m_rows.clear();
    if (!m_pDataSet)
        return;
    const QString charset = m_pDataSet->GetSpecificCharacterSet();
    for (const CDicomTag* element : *m_pDataSet) {
        // A skipped null element makes row numbers differ from positions in the data set, which is
        // why rows are matched by tag.
        if (!element)
            continue;
        QStringList cells = HeaderListRowTexts(*element, charset);
        cells[kTagColLength] = DicomDirLengthText(*element);
        m_rows.push_back(cells);
    }
}

QStringList MCDicomDirTagRows::RowTexts(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)] : QStringList();
}

// Parses the tag back from the hexadecimal cells, so "0004" and "1220" give (0004,1220). On
// failure the outputs are not written.
bool MCDicomDirTagRows::RowTag(int row, uint16_t* group, uint16_t* element) const
{
    if (row < 0 || row >= RowCount())
        return false;
    bool okGroup = false, okElement = false;
    const uint32_t g = m_rows[size_t(row)][kTagColGroup].toUInt(&okGroup, 16);
    const uint32_t e = m_rows[size_t(row)][kTagColElement].toUInt(&okElement, 16);
    if (!okGroup || !okElement || g > 0xFFFF || e > 0xFFFF)
        return false;
    *group = uint16_t(g);
    *element = uint16_t(e);
    return true;
}

// Looks the element up by tag on every call instead of keeping a pointer, so a row stays usable
// after its element has been replaced.
CDicomTag* MCDicomDirTagRows::RowElement(int row) const
{
    uint16_t group = 0, element = 0;
    return m_pDataSet && RowTag(row, &group, &element) ? m_pDataSet->FindTag(group, element) : nullptr;
}

int MCDicomDirTagRows::FindRow(uint16_t group, uint16_t element) const
{
    for (int row = 0; row < RowCount(); ++row) {
        uint16_t g = 0, e = 0;
        if (RowTag(row, &g, &e) && g == group && e == element)
            return row;
    }
    return -1;
}

void MCDicomDirTagRows::RefreshTagRow(const CDicomTag* element)
{
    if (!element)
        return;
    const int row = FindRow(element->GetGroup(), element->GetElement());
    // An unlisted tag needs a new row, which moves those below it, so all rows are rebuilt. The
    // caller then has to rebuild the widget as well.
    if (row < 0) {
        Fill();
        return;
    }
    // The data set cannot be null here, since a row is found only after a Fill that had one. Only
    // the length and value cells are rewritten.
    const QStringList cells = HeaderListRowTexts(*element, m_pDataSet->GetSpecificCharacterSet());
    m_rows[size_t(row)][kTagColLength] = DicomDirLengthText(*element);
    m_rows[size_t(row)][kTagColValue] = cells[kTagColValue];
}

// Adds the transfer syntax and the two root offsets to the locked tags; the offsets have to follow
// the file layout and are settled on Save. The :: calls the general rule, where a plain call would
// recurse.
bool MCDicomDirTagRows::CanEditTag(uint16_t group, uint16_t element)
{
    if (IsTag(group, element, 0x0002, 0x0010) || IsTag(group, element, kDirGroup, kFirstRoot)
        || IsTag(group, element, kDirGroup, kLastRoot))
        return false;
    return ::CanEditTag(group, element);
}

// Only the root offsets are added here; the transfer syntax is left to the general rule.
bool MCDicomDirTagRows::CanDeleteTag(uint16_t group, uint16_t element)
{
    if (IsTag(group, element, kDirGroup, kFirstRoot) || IsTag(group, element, kDirGroup, kLastRoot))
        return false;
    return ::CanDeleteTag(group, element);
}

bool MCDicomDirTagRows::CanEditRow(int row) const
{
    uint16_t group = 0, element = 0;
    return RowTag(row, &group, &element) && CanEditTag(group, element);
}

bool MCDicomDirTagRows::CanDeleteRow(int row) const
{
    uint16_t group = 0, element = 0;
    return RowTag(row, &group, &element) && CanDeleteTag(group, element);
}

// The first rule that fits wins: locked, then not deletable, then missing VR. An invalid QColor
// tells the caller to use the widget's own colour.
void MCDicomDirTagRows::CellColours(int row, int column, QColor* text, QColor* background) const
{
    TagCellColours colours;
    uint16_t group = 0, element = 0;
    if (RowTag(row, &group, &element)) {
        const CDicomTag* held = RowElement(row);
        if (!CanEditTag(group, element))
            colours = LockedCellColours();
        else if (!CanDeleteTag(group, element))
            colours = ProtectedCellColours();
        else if (held && held->GetVR().isEmpty())
            colours = MissingVRCellColours(column);
    }
    *text = colours.useDefault ? QColor() : colours.text;
    *background = colours.useDefault ? QColor() : colours.background;
}

// ---------------------------------------------------------------------------------------------
bool AlignDirectoryRecordOffsets(CDicomHeader& dataSet)
{
    // Computes the offsets, then checks them against a trial file that is written and read back.
    // When false is returned, the offsets are the computed ones, not those from before the call.
    if (!dataSet.UpdateDirectoryRecordOffsets())
        return true;   // nothing linked that could be computed: nothing to move
    CDicomTag* sequence = dataSet.FindTag(kDirGroup, kRecords);
    if (!sequence || sequence->m_Items.empty())
        return true;
    const std::vector<CDicomTag*> pointers = OffsetElements(dataSet, sequence);
    // Runs parallel to pointers, index by index. It serves both as the base for the shift and as
    // the values to restore if the shift does not help.
    std::vector<uint32_t> computed;
    for (const CDicomTag* p : pointers)
        computed.push_back(OffsetValue(p));
    // The smallest link that is not 0 is taken as the place computed for the first record. If
    // every link is 0 there is nothing to move.
    uint32_t smallest = 0;
    for (uint32_t v : computed)
        if (v && (!smallest || v < smallest))
            smallest = v;
    if (!smallest)
        return true;

    // Where the records stand in what the write-back writes, read back by our own reader.
    QTemporaryDir scratch;
    // The folder and the trial file in it are removed when scratch goes out of scope.
    if (!scratch.isValid())
        return false;
    const QString probe = scratch.filePath(QStringLiteral("DICOMDIR"));
    CDicomFile written;
    if (WriteBackDicomDir(dataSet, probe) != MCWriteBackResult::Written || !written.ReadWholeFile(probe))
        return false;
    const CDicomTag* writtenSequence = written.FindTag(kDirGroup, kRecords);
    // With a different number of records the positions found would not belong to this data set's
    // records.
    if (!writtenSequence || writtenSequence->m_Items.size() != sequence->m_Items.size())
        return false;
    std::set<uint32_t> positions;
    uint32_t firstPosition = 0;
    for (size_t i = 0; i < writtenSequence->m_Items.size(); ++i) {
        // A link names the start of a record's item header, while the reader gives the start of
        // the value, 8 bytes further on: a value at 384 means a record at 376. The test also keeps
        // the result within the 32 bits of an offset element.
        const uint64_t value = writtenSequence->m_Items[i]->GetValueOffset();
        if (value < kItemHeader || value - kItemHeader > 0xFFFFFFFFull)
            return false;
        positions.insert(uint32_t(value - kItemHeader));
        if (i == 0)
            firstPosition = uint32_t(value - kItemHeader);
    }
    // Holds when each link that is set names the start of a record in the trial file. A link of 0
    // passes, as it names none.
    auto allMatch = [&] {
        return std::all_of(pointers.begin(), pointers.end(),
                           [&](const CDicomTag* p) { return !OffsetValue(p) || positions.count(OffsetValue(p)); });
    };
    if (allMatch())
        return true;
    // The records' sizes agree; only the lead-in before the first record was counted otherwise.
    const int64_t shift = int64_t(firstPosition) - int64_t(smallest);
    // With the first record found at 376 and computed at 368 the shift is 8, so a link of 500
    // becomes 508. Links of 0 stay 0, or they would begin to point somewhere. The sum is signed
    // because the shift can be negative.
    for (size_t i = 0; i < pointers.size(); ++i)
        if (computed[i])
            SetOffsetValue(pointers[i], uint32_t(int64_t(computed[i]) + shift));
    if (allMatch())
        return true;
    // Undoes the shift, so that a failure does not leave moved offsets behind.
    for (size_t i = 0; i < pointers.size(); ++i)
        SetOffsetValue(pointers[i], computed[i]);
    return false;
}

// ---------------------------------------------------------------------------------------------
MCDlgEditDICOMDIR::MCDlgEditDICOMDIR(CDicomHeader* dataSet, QWidget* parent, MCTagDialogFactory* factory)
    : QDialog(parent ? parent : UiShell().MainWindow()), m_pDataSet(dataSet), m_rows(dataSet)
{
    if (!factory) {
        m_pOwnFactory = std::make_unique<MCQtTagDialogFactory>();
        factory = m_pOwnFactory.get();
    }
    m_pFactory = factory;
    setObjectName(QString::number(kResource));
    setWindowTitle(QStringLiteral("Edit DICOMDIR"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_list = VLNamedControl(new MCTagList(this), IDC_LIST);
    for (int i = 0; i < kTagListColumnCount; ++i)
        m_list->InsertColumn(i, QString::fromLatin1(kFileEditorTagColumns[size_t(i)].title),
                             kFileEditorTagColumns[size_t(i)].width);
    // Row numbers in the widget must equal those in m_rows; SelectedRows and MirrorRow rely on it,
    // and sorting would break it.
    m_list->setSortingEnabled(false);
    // Several rows can be marked for deletion, though editing takes one.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->SetGridLines();

    auto* rowFrame = VLEtchedFrame(this);
    auto* rowButtons = new QHBoxLayout(rowFrame);
    rowButtons->setContentsMargins(4, 3, 4, 3);
    m_btnEditTag = VLNamedControl(new QPushButton(QStringLiteral("Edit Tag..."), rowFrame), IDC_EDIT_TAG);
    m_btnDeleteTag = VLNamedControl(new QPushButton(QStringLiteral("Delete Tag"), rowFrame), IDC_DELETE_TAG);
    m_btnInsertTag = VLNamedControl(new QPushButton(QStringLiteral("Insert Tag..."), rowFrame), IDC_INSERT_TAG);
    for (QPushButton* b : {m_btnEditTag, m_btnDeleteTag, m_btnInsertTag})
        rowButtons->addWidget(b);
    rowButtons->addStretch(1);

    m_btnSave = VLNamedControl(new QPushButton(QStringLiteral("Save"), this), IDOK);
    m_btnCancel = VLNamedControl(new QPushButton(QStringLiteral("Cancel"), this), IDCANCEL);
    m_btnExport = VLNamedControl(new QPushButton(QStringLiteral("Export to text file..."), this), IDC_EXPORT);
    m_btnHelp = VLNamedControl(new QPushButton(QStringLiteral("Help..."), this), IDC_HELP);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QPushButton* b : {m_btnSave, m_btnCancel, m_btnExport, m_btnHelp})
        bottom->addWidget(b);
    // Keeps Enter from pressing the button that has the focus; it must follow the creation of all
    // buttons.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    m_btnSave->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_list, 1);
    layout->addWidget(rowFrame);
    layout->addLayout(bottom);

    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { UpdateRowButtons(); });
    // A double click on a locked row opens nothing, because OnEditTag asks CanEditRow itself.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
        if (m_pDataSet)
            OnEditTag();
    });
    connect(m_btnEditTag, &QPushButton::clicked, this, &MCDlgEditDICOMDIR::OnEditTag);
    connect(m_btnDeleteTag, &QPushButton::clicked, this, &MCDlgEditDICOMDIR::OnDeleteTag);
    connect(m_btnInsertTag, &QPushButton::clicked, this, &MCDlgEditDICOMDIR::OnInsertTag);
    connect(m_btnSave, &QPushButton::clicked, this, &MCDlgEditDICOMDIR::OnSave);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnExport, &QPushButton::clicked, this, &MCDlgEditDICOMDIR::OnExportToText);
    connect(m_btnHelp, &QPushButton::clicked, this, &MCDlgEditDICOMDIR::OnHelp);

    resize(800, 600);
    FillTagList();
    m_btnEditTag->setEnabled(false);
    m_btnDeleteTag->setEnabled(false);
}

MCDlgEditDICOMDIR::~MCDlgEditDICOMDIR() = default;

int MCDlgEditDICOMDIR::DoModal()
{
    // Without a data set the dialog is not shown, and -1 tells this apart from IDOK and IDCANCEL.
    if (!m_pDataSet)
        return -1;
    m_list->setFocus();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Rebuilds the text rows first and the widget from them, so both have the same rows in the same
// order. The selection is lost with the old items.
void MCDlgEditDICOMDIR::FillTagList()
{
    m_rows.Fill();
    QSignalBlocker blocker(m_list);
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    for (int row = 0; row < m_rows.RowCount(); ++row)
        items.append(new QTreeWidgetItem(m_rows.RowTexts(row)));
    m_list->addTopLevelItems(items);
    // Runs after the items are in the widget, since MirrorRow finds them there by row number.
    for (int row = 0; row < m_rows.RowCount(); ++row)
        MirrorRow(row);
}

void MCDlgEditDICOMDIR::MirrorRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // Also covers the -1 that FindRow gives for a tag not listed.
    if (!item)
        return;
    const QStringList texts = m_rows.RowTexts(row);
    for (int column = 0; column < kTagListColumnCount; ++column) {
        item->setText(column, texts.value(column));
        QColor text, background;
        m_rows.CellColours(row, column, &text, &background);
        // An empty QVariant clears the colour a row had before, so a row that is no longer special
        // returns to the widget's own colours.
        item->setData(column, Qt::ForegroundRole, text.isValid() ? QVariant(text) : QVariant());
        item->setData(column, Qt::BackgroundRole, background.isValid() ? QVariant(background) : QVariant());
    }
}

std::vector<int> MCDlgEditDICOMDIR::SelectedRows() const
{
    std::vector<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        rows.push_back(m_list->indexOfTopLevelItem(item));
    // Qt does not promise selected items in row order. Sorted, front() is the topmost row, which
    // the button states, editing and deletion all build on.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MCDlgEditDICOMDIR::UpdateRowButtons()
{
    const std::vector<int> rows = SelectedRows();
    m_btnEditTag->setEnabled(rows.size() == 1 && m_rows.CanEditRow(rows.front()));
    // Judged by the topmost row only; OnDeleteTag tests each row again as it reaches it.
    m_btnDeleteTag->setEnabled(!rows.empty() && m_rows.CanDeleteRow(rows.front()));
}

void MCDlgEditDICOMDIR::EditTagByVR(CDicomTag* element)
{
    if (!element || !m_pDataSet)
        return;
    const uint16_t group = element->GetGroup();
    // A group length is not typed in but inserted directly, without an editor. If the group has
    // one already, nothing happens.
    if (element->GetElement() == 0x0000) {
        if (m_pDataSet->FindTag(group, 0x0000))
            return;
        // A group length asked for is kept from now on, and holds its group's length at once.
        m_pDataSet->m_bKeepGroupLengths = true;
        m_pDataSet->InsertTag(element);
        for (const CDicomTag* other : *m_pDataSet)
            if (other && other->GetGroup() == group && other->GetElement() != 0x0000) {
                // Puts one element of the group in again, as a copy because the insert may replace
                // the original. The loop has to stop right there, since the insert can change the
                // list it is walking.
                CDicomTag copy(*other);
                m_pDataSet->InsertTag(&copy);
                break;
            }
        FillTagList();
        return;
    }
    TagEditContext context;
    context.factory = m_pFactory;
    context.parent = this;
    context.dataSet = m_pDataSet;
    context.charset = m_pDataSet->GetSpecificCharacterSet();
    context.rules = TagEditRules::FileEditor;
    // Called by the value editor with the finished element, so cancelling an editor leaves the
    // data set as it was. The changes below are made on a local copy.
    context.store = [this](const CDicomTag& replacement) {
        CDicomTag stored(replacement);
        // The dictionary's VR, which an element of a tag it does not know cannot take: that
        // one keeps the VR it had.
        const QString known = CDicomTag(stored.GetGroup(), stored.GetElement()).GetVR();
        if (!known.isEmpty() && stored.GetVR() != QLatin1String("SQ"))
            stored.SetVR(known);
        // DICOM values have an even length, and the pad byte depends on the VR, so this comes
        // after the VR is set.
        stored.PadValue();
        m_pDataSet->InsertTagCopy(&stored);
        // Has to be asked before the refresh: RefreshTagRow adds the row of a new tag, after which
        // it would always be found.
        const bool listed = m_rows.FindRow(stored.GetGroup(), stored.GetElement()) >= 0;
        m_rows.RefreshTagRow(m_pDataSet->FindTag(stored.GetGroup(), stored.GetElement()));
        if (!listed) {
            FillTagList();
            return;
        }
        MirrorRow(m_rows.FindRow(stored.GetGroup(), stored.GetElement()));
        // A changed value can change the size of its group, so the row of the group length, if
        // there is one, is renewed too.
        if (const CDicomTag* length = m_pDataSet->FindTag(stored.GetGroup(), 0x0000)) {
            m_rows.RefreshTagRow(length);
            MirrorRow(m_rows.FindRow(stored.GetGroup(), 0x0000));
        }
    };
    ::EditTagByVR(context, element);
}

void MCDlgEditDICOMDIR::OnEditTag()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || !m_rows.CanEditRow(rows.front()))
        return;
    uint16_t group = 0, number = 0;
    // The tag is remembered because the edit may rebuild the list and move the row; it is looked
    // up again afterwards for scrolling.
    m_rows.RowTag(rows.front(), &group, &number);
    EditTagByVR(m_rows.RowElement(rows.front()));
    const int row = m_rows.FindRow(group, number);
    if (row >= 0)
        m_list->scrollToItem(m_list->topLevelItem(row));
    m_list->setFocus();
}

void MCDlgEditDICOMDIR::OnDeleteTag()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || !m_pDataSet)
        return;
    if (!m_pFactory->AskYesNo(this, QStringLiteral("Are you sure?    ")))
        return;
    // m_rows is not refilled until after the loop, so the row numbers still name the right tags
    // while elements vanish: rows 2, 3 and 5 stay 2, 3 and 5. The first row that may not be
    // deleted ends the loop, and those before it stay deleted.
    for (int row : rows) {
        if (!m_rows.CanDeleteRow(row))
            break;
        uint16_t group = 0, number = 0;
        if (m_rows.RowTag(row, &group, &number))
            m_pDataSet->DeleteTag(group, number);
    }
    FillTagList();
    m_list->setFocus();
}

void MCDlgEditDICOMDIR::OnInsertTag()
{
    if (!m_pDataSet)
        return;
    uint16_t group = 0, number = 0;
    QString vr;
    if (m_pFactory->RunInsertTag(this, &group, &number, &vr)) {
        // A tag entered by hand does not pass through CanEditRow, so the transfer syntax is
        // refused here.
        if (IsTag(group, number, 0x0002, 0x0010)) {
            m_pFactory->ShowError(this, QStringLiteral("This field is not editable    "));
        } else if (CDicomTag* held = m_pDataSet->FindTag(group, number)) {
            // A tag already present is edited in place of adding a second one. The VR chosen in
            // the dialog only fills in a missing one.
            if (held->GetVR().isEmpty())
                held->SetVR(vr);
            EditTagByVR(held);
        } else {
            int size = 0;
            // A sequence also needs its kind of size, and cancelling that question inserts
            // nothing. Answer 1 gives it the undefined length.
            if (vr != QLatin1String("SQ") || m_pFactory->RunSQSize(this, &size)) {
                CDicomTag fresh(group, number);
                if (size == 1)
                    fresh.m_Value.m_nLongLength = CTagData::kUndefinedLength;
                // The VR found for the tag on construction goes first; the chosen one serves only
                // tags that have none.
                if (fresh.GetVR().isEmpty())
                    fresh.SetVR(vr);
                EditTagByVR(&fresh);
            }
        }
    }
    m_list->setFocus();
}

// On failure the dialog stays open with the edits still in the data set, so the user can go on or
// cancel.
void MCDlgEditDICOMDIR::OnSave()
{
    // Offsets that do not name the records would make the written DICOMDIR unreadable.
    if (m_pDataSet && !AlignDirectoryRecordOffsets(*m_pDataSet)) {
        m_pFactory->ShowError(this, QStringLiteral("The directory record offsets cannot be computed.    "));
        return;
    }
    accept();
}

void MCDlgEditDICOMDIR::OnExportToText()
{
    // Exports the data set as it stands now, including edits made since the dialog opened.
    if (m_pDataSet)
        ExportTagListText(m_pDataSet, *m_pFactory, this, QStringLiteral("%s-Text.txt"));
}

void MCDlgEditDICOMDIR::OnHelp()
{
    UiShell().ShowHelp(HelpContextOfDialog(kResource));
    // Gives the focus back to the list, so the keyboard acts on the rows again.
    m_list->setFocus();
}
