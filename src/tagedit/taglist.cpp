#include "tagedit/taglist.h"

#include "dicom/dicomheader.h"
#include "tagedit/tagdialogfactory.h"

const std::array<TagListColumnSpec, kTagListColumnCount> kFileEditorTagColumns = {{
    {"Group", 60}, {"Element", 60}, {"Tag Description", 230}, {"VR", 40}, {"Length", 80}, {"Value", 250}}};
const std::array<TagListColumnSpec, kTagListColumnCount> kSequenceEditorTagColumns = {{
    {"Group", 60}, {"Element", 60}, {"Tag Description", 130}, {"VR", 30}, {"Length", 50}, {"Value", 150}}};

bool FileEditorCanEditTag(uint16_t group, uint16_t element) { return CanEditTag(group, element); }
bool FileEditorCanDeleteTag(uint16_t group, uint16_t element) { return CanDeleteTag(group, element); }
bool ItemCanDeleteTag(uint16_t group, uint16_t element) { return element == 0 || CanDeleteTag(group, element); }

TagCellColours LockedCellColours() { return {false, QColor(196, 0, 0), QColor(223, 223, 223)}; }
TagCellColours ProtectedCellColours() { return {false, QColor(0, 0, 196), QColor(255, 255, 255)}; }
TagCellColours MissingVRCellColours(int column)
{
    return {false, column == kTagColVR ? QColor(196, 0, 0) : QColor(0, 0, 0), QColor(255, 255, 255)};
}

MCTagListModel::MCTagListModel(TagListRules rules) : m_rules(rules) {}
void MCTagListModel::SetDataSet(CDicomHeader* dataSet) { m_pDataSet = dataSet; m_pItem = nullptr; }
void MCTagListModel::SetItem(CDicomHeader* owner, CDicomTag* item, const QString& charset)
{
    m_pDataSet = owner;
    m_pItem = item;
    m_strItemCharset = charset;
}
QString MCTagListModel::Charset() const { return m_strItemCharset; }
void MCTagListModel::Fill() { m_rows.clear(); }
QStringList MCTagListModel::RowTexts(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)] : QStringList();
}
bool MCTagListModel::RowTag(int, uint16_t*, uint16_t*) const { return false; }
CDicomTag* MCTagListModel::RowElement(int) const { return nullptr; }
int MCTagListModel::FindRow(uint16_t, uint16_t) const { return -1; }
void MCTagListModel::UpdateTagRow(int, const CDicomTag&) {}
void MCTagListModel::RefreshTagRow(const CDicomTag*) {}
void MCTagListModel::RefreshAfterEdit(uint16_t, uint16_t) {}
bool MCTagListModel::CanEditRow(int) const { return false; }
bool MCTagListModel::CanDeleteRow(int) const { return false; }
bool MCTagListModel::RowHasEmptyVR(int) const { return false; }
TagCellColours MCTagListModel::CellColours(int, int) const { return {}; }
TagButtonStates MCTagListModel::ButtonStates(std::vector<int>) const { return {}; }
void MCTagListModel::CommitReplacement(const CDicomTag&) {}
const CDicomTagList* MCTagListModel::Elements() const { return nullptr; }
CDicomTag* MCTagListModel::FindElement(uint16_t, uint16_t) const { return nullptr; }

QString ProposedExportName(const QString& fileName, const QString& format)
{
    QString text = format;
    return text.replace(QStringLiteral("%s"), fileName);
}

bool ExportTagListText(const CDicomHeader*, MCTagDialogFactory&, QWidget*, const QString&) { return false; }
