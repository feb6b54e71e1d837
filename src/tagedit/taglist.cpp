/*
 * Turns the elements of a data set or of one sequence item into rows of six texts, and decides
 * which rows may be edited or deleted and how their cells are coloured. SetDataSet or SetItem
 * picks the source, and Fill then builds the rows. Rows hold no link to their elements: queries
 * parse the tag back out of the cells and look the element up where they need it.
 * CommitReplacement changes the data set first and then refreshes the affected rows, and the two
 * callbacks tell the view.
 */
#include "tagedit/taglist.h"

#include "dicom/dicomheader.h"
#include "dicom/tagdump.h"
#include "tagedit/tagdialogfactory.h"

#include <algorithm>

const std::array<TagListColumnSpec, kTagListColumnCount> kFileEditorTagColumns = {{
    {"Group", 60}, {"Element", 60}, {"Tag Description", 230}, {"VR", 40}, {"Length", 80}, {"Value", 250}}};
const std::array<TagListColumnSpec, kTagListColumnCount> kSequenceEditorTagColumns = {{
    {"Group", 60}, {"Element", 60}, {"Tag Description", 130}, {"VR", 30}, {"Length", 50}, {"Value", 150}}};

namespace {

constexpr uint32_t Key(uint16_t group, uint16_t element) { return (uint32_t(group) << 16) | element; }

// The pixel module's layout: the File Editor leaves these to the file's own encoder.
bool IsPixelLayoutTag(uint32_t key)
{
    switch (key) {
    case 0x00020010: case 0x00280002: case 0x00280004: case 0x00280006: case 0x00280010:
    case 0x00280011: case 0x00280100: case 0x00280101: case 0x00280102: case 0x00280103:
        return true;
    default:
        return false;
    }
}

// Deleting one half of a palette without the other would leave a palette that cannot be read.
bool IsPaletteTag(uint32_t key)
{
    return (key >= 0x00281101 && key <= 0x00281103) || (key >= 0x00281201 && key <= 0x00281203);
}

// A tag counts as known when an element built from its two numbers alone comes out with a VR.
bool InDictionary(uint16_t group, uint16_t element) { return !CDicomTag(group, element).GetVR().isEmpty(); }

// Six empty cells rather than an empty list, so the cell indexing in RowTag and UpdateTagRow stays
// in range; RowTag then fails to parse the empty text, and the row tests return false.
const QStringList kBlankRow(kTagListColumnCount);

}  // namespace

bool FileEditorCanEditTag(uint16_t group, uint16_t element)
{
    return !IsPixelLayoutTag(Key(group, element)) && CanEditTag(group, element);
}

bool FileEditorCanDeleteTag(uint16_t group, uint16_t element)
{
    return !IsPaletteTag(Key(group, element)) && CanDeleteTag(group, element);
}

bool ItemCanDeleteTag(uint16_t group, uint16_t element) { return element == 0 || CanDeleteTag(group, element); }

TagCellColours LockedCellColours() { return {false, QColor(196, 0, 0), QColor(223, 223, 223)}; }
TagCellColours ProtectedCellColours() { return {false, QColor(0, 0, 196), QColor(255, 255, 255)}; }
TagCellColours MissingVRCellColours(int column)
{
    return {false, column == kTagColVR ? QColor(196, 0, 0) : QColor(0, 0, 0), QColor(255, 255, 255)};
}

MCTagListModel::MCTagListModel(TagListRules rules) : m_rules(rules) {}

void MCTagListModel::SetDataSet(CDicomHeader* dataSet)
{
    m_pDataSet = dataSet;
    // Dropping the item matters because Charset prefers the item's character set whenever an item
    // is set.
    m_pItem = nullptr;
    m_strItemCharset.clear();
}

void MCTagListModel::SetItem(CDicomHeader* owner, CDicomTag* item, const QString& charset)
{
    m_pDataSet = owner;
    m_pItem = item;
    m_strItemCharset = charset;
}

QString MCTagListModel::Charset() const
{
    if (m_pItem || m_rules != TagListRules::FileEditor)
        return m_strItemCharset;
    return m_pDataSet ? m_pDataSet->GetSpecificCharacterSet() : QString();
}

const CDicomTagList* MCTagListModel::Elements() const
{
    // The rules, not the presence of an item, choose the source, so an item list without an item
    // lists nothing instead of falling back to the data set.
    if (m_rules != TagListRules::FileEditor)
        return m_pItem ? &m_pItem->m_Items : nullptr;
    return m_pDataSet ? &m_pDataSet->GetTagList() : nullptr;
}

CDicomTag* MCTagListModel::FindElement(uint16_t group, uint16_t element) const
{
    if (m_rules != TagListRules::FileEditor)
        return m_pItem ? m_pItem->FindChild(group, element) : nullptr;
    return m_pDataSet ? m_pDataSet->FindTag(group, element) : nullptr;
}

void MCTagListModel::Fill()
{
    m_rows.clear();
    if (const CDicomTagList* elements = Elements()) {
        // The blank row is for an item with no elements at all; an item whose elements are all
        // filtered out, or an empty data set, gives no rows.
        if (elements->empty() && m_pItem) {
            m_rows.push_back(kBlankRow);
        } else {
            // Items have no tabs: only the switches filter them.
            MCHeaderListFilter filter = m_filter;
            if (m_rules != TagListRules::FileEditor)
                filter.topic = kTopicAll;
            const QString charset = Charset();
            for (const CDicomTag* element : *elements)
                if (element && filter.Shows(*element))
                    m_rows.push_back(HeaderListRowTexts(*element, charset));
        }
    }
    if (onReset)
        onReset();
}

QStringList MCTagListModel::RowTexts(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)] : QStringList();
}

bool MCTagListModel::RowTag(int row, uint16_t* group, uint16_t* element) const
{
    if (row < 0 || row >= RowCount())
        return false;
    const QStringList& cells = m_rows[size_t(row)];
    // Both cells are read as hexadecimal, so "0028" gives 0x0028. The outputs are written only
    // after both have parsed and fit 16 bits, so callers keep their own values on failure.
    bool okGroup = false, okElement = false;
    const uint32_t g = cells[kTagColGroup].toUInt(&okGroup, 16);
    const uint32_t e = cells[kTagColElement].toUInt(&okElement, 16);
    if (!okGroup || !okElement || g > 0xFFFF || e > 0xFFFF)
        return false;
    *group = uint16_t(g);
    *element = uint16_t(e);
    return true;
}

CDicomTag* MCTagListModel::RowElement(int row) const
{
    uint16_t group = 0, element = 0;
    return RowTag(row, &group, &element) ? FindElement(group, element) : nullptr;
}

int MCTagListModel::FindRow(uint16_t group, uint16_t element) const
{
    for (int row = 0; row < RowCount(); ++row) {
        uint16_t g = 0, e = 0;
        if (RowTag(row, &g, &e) && g == group && e == element)
            return row;
    }
    return -1;
}

void MCTagListModel::UpdateTagRow(int row, const CDicomTag& element)
{
    if (row < 0 || row >= RowCount())
        return;
    // All six texts are built, but only length and value are taken over. The row keeps its place
    // and is not tested against the filter again until the next Fill.
    const QStringList cells = HeaderListRowTexts(element, Charset());
    QStringList& held = m_rows[size_t(row)];
    held[kTagColLength] = cells[kTagColLength];
    held[kTagColValue] = cells[kTagColValue];
    if (onRowChanged)
        onRowChanged(row);
}

void MCTagListModel::RefreshTagRow(const CDicomTag* element)
{
    if (!element)
        return;
    // A missing row means the element is new or filtered out; a refill places it in list order or
    // leaves it out, as the filter says.
    const int row = FindRow(element->GetGroup(), element->GetElement());
    if (row >= 0)
        UpdateTagRow(row, *element);
    else
        Fill();
}

void MCTagListModel::RefreshAfterEdit(uint16_t group, uint16_t element)
{
    RefreshTagRow(FindElement(group, element));
    // After an edit of (0028,1050) this also refreshes (0028,0000), whose value depends on the
    // size of the group. A group without that element yields null, which RefreshTagRow ignores,
    // and a group length that was itself edited is not refreshed twice.
    if (element != 0)
        RefreshTagRow(FindElement(group, 0x0000));
}

bool MCTagListModel::CanEditRow(int row) const
{
    uint16_t group = 0, element = 0;
    if (!RowTag(row, &group, &element))
        return false;
    switch (m_rules) {
    case TagListRules::FileEditor:
        return FileEditorCanEditTag(group, element);
    case TagListRules::ItemEditing:
        return CanEditTag(group, element);
    case TagListRules::ItemViewing:
        return false;
    }
    return false;
}

bool MCTagListModel::CanDeleteRow(int row) const
{
    uint16_t group = 0, element = 0;
    if (!RowTag(row, &group, &element))
        return false;
    switch (m_rules) {
    case TagListRules::FileEditor:
        return FileEditorCanDeleteTag(group, element);
    case TagListRules::ItemEditing:
        return ItemCanDeleteTag(group, element);
    case TagListRules::ItemViewing:
        return false;
    }
    return false;
}

bool MCTagListModel::RowHasEmptyVR(int row) const
{
    uint16_t group = 0, element = 0;
    if (!RowTag(row, &group, &element))
        return false;
    // Item rows are judged by the dictionary, so an element that carries a VR of its own still
    // counts when its tag is unknown; File Editor rows are judged by the VR the element holds.
    if (m_rules != TagListRules::FileEditor)
        return !InDictionary(group, element);
    const CDicomTag* held = FindElement(group, element);
    return held && held->GetVR().isEmpty();
}

TagCellColours MCTagListModel::CellColours(int row, int column) const
{
    uint16_t group = 0, element = 0;
    if (!RowTag(row, &group, &element))
        return {};
    // The first matching rule wins: in the File Editor (0028,0010) fails the edit test and is
    // drawn locked whatever the delete test says, while (0028,1101) is drawn protected if it may
    // be edited. Rows that match no rule go on to the missing-VR colours.
    switch (m_rules) {
    case TagListRules::FileEditor:
        if (!CanEditRow(row))
            return LockedCellColours();
        if (!CanDeleteRow(row))
            return ProtectedCellColours();
        break;
    case TagListRules::ItemEditing:
        if (!CanEditTag(group, element))
            return LockedCellColours();
        if (!ItemCanDeleteTag(group, element))
            return ProtectedCellColours();
        break;
    case TagListRules::ItemViewing:
        // CanEditRow is false for every row when viewing, so using it here would lock the whole
        // list.
        if (element == 0x0000)
            return LockedCellColours();
        break;
    }
    if (RowHasEmptyVR(row))
        return MissingVRCellColours(column);
    return {};
}

TagButtonStates MCTagListModel::ButtonStates(std::vector<int> selectedRows) const
{
    if (selectedRows.empty() || m_rules == TagListRules::ItemViewing)
        return {};
    // Rows {7, 3, 5} give 3: editing is off because three rows are selected, and deletion depends
    // on row 3 alone, since deleting runs upward from the lowest row and stops at the first one
    // refused.
    const int first = *std::min_element(selectedRows.begin(), selectedRows.end());
    return {selectedRows.size() == 1 && CanEditRow(first), CanDeleteRow(first)};
}

void MCTagListModel::CommitReplacement(const CDicomTag& replacement)
{
    // Items store through their own path (lengths up to the top-level element).
    if (!m_pDataSet || m_rules != TagListRules::FileEditor)
        return;
    const uint16_t group = replacement.GetGroup();
    const uint16_t element = replacement.GetElement();
    m_pDataSet->InsertTag(&replacement);
    m_bChanged = true;
    RefreshAfterEdit(group, element);
}

QString ProposedExportName(const QString& fileName, const QString& format)
{
    // With the default format "scan.01.dcm" gives "scan.01-Header.txt"; ".dcm" has its dot at
    // position 0 and is kept whole, giving ".dcm-Header.txt".
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    QString text = format;
    return text.replace(QStringLiteral("%s"), base);
}

bool ExportTagListText(const CDicomHeader* dataSet, MCTagDialogFactory& factory, QWidget* parent,
                       const QString& format)
{
    if (!dataSet)
        return false;
    TagFileDialogRequest request;
    request.open = false;
    request.simple = true;
    request.fileName = ProposedExportName(dataSet->GetFileName(), format);
    request.folder = dataSet->GetFolder();
    request.flags = 0x0002 | 0x0004;   // overwrite prompt, read-only box hidden
    request.filter = QStringLiteral("Text Files (*.txt)|*.txt||");
    QString path;
    if (!factory.RunFileDialog(parent, request, &path) || path.isEmpty())
        return false;
    // Written beside the target and renamed over it: a failed export keeps the old file.
    if (!DumpHeaderToTextFile(*dataSet, path)) {
        factory.ShowError(parent, QStringLiteral("I cannot create file!    "));
        return false;
    }
    return true;
}
