#pragma once
// The six-column element list of the tag-list dialogs, without widgets: which elements become
// rows and with which texts (tabs and hide switches of dicom/headertopics.h), the row tests, the
// cell colours, the button states, the in-place row updates after an edit, and the header text
// export. The dialogs embed MCTagListControl (taglistcontrol.h), which mirrors this model.
#include "dicom/dicomtag.h"
#include "dicom/headertopics.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CDicomHeader;
class MCTagDialogFactory;
class QWidget;

enum TagListColumn : int {
    kTagColGroup = 0,
    kTagColElement = 1,
    kTagColDescription = 2,
    kTagColVR = 3,
    kTagColLength = 4,
    kTagColValue = 5,
};
constexpr int kTagListColumnCount = 6;

struct TagListColumnSpec {
    const char* title;
    int width;   // pixels
};
// "Group" 60, "Element" 60, "Tag Description" 230, "VR" 40, "Length" 80, "Value" 250.
extern const std::array<TagListColumnSpec, kTagListColumnCount> kFileEditorTagColumns;
// The sequence item editor's narrower list: 60, 60, 130, 30, 50, 150.
extern const std::array<TagListColumnSpec, kTagListColumnCount> kSequenceEditorTagColumns;

// Which row tests and colours the list applies.
enum class TagListRules {
    FileEditor,    // the File Editor's own exclusions on top of CanEditTag / CanDeleteTag
    ItemEditing,   // sequence item editor, editing: the plain rules, group lengths deletable
    ItemViewing,   // sequence item editor, viewing: group lengths greyed
};

// The File Editor's row tests by tag.
bool FileEditorCanEditTag(uint16_t group, uint16_t element);
bool FileEditorCanDeleteTag(uint16_t group, uint16_t element);
// The sequence item editor's: a group length may always be deleted, others by CanDeleteTag.
bool ItemCanDeleteTag(uint16_t group, uint16_t element);

// Colours of one cell; useDefault means the list's own colours.
struct TagCellColours {
    bool useDefault = true;
    QColor text;
    QColor background;
    bool operator==(const TagCellColours&) const = default;
};
// The fixed colours of the rules.
TagCellColours LockedCellColours();      // red 196,0,0 on grey 223,223,223
TagCellColours ProtectedCellColours();   // blue 0,0,196 on white
TagCellColours MissingVRCellColours(int column);   // VR cell red, others black, on white

struct TagButtonStates {
    bool edit = false;     // "Edit Tag..."
    bool remove = false;   // "Delete Tag"
    bool operator==(const TagButtonStates&) const = default;
};

class MCTagListModel {
public:
    explicit MCTagListModel(TagListRules rules = TagListRules::FileEditor);

    TagListRules Rules() const { return m_rules; }
    // The data set whose top-level elements are the rows (not owned), or none; its specific
    // character set decodes the values. Does not refill.
    void SetDataSet(CDicomHeader* dataSet);
    CDicomHeader* DataSet() const { return m_pDataSet; }
    // Rows from an item's elements instead (sequence item editor); owner stays the data set
    // (VR mode), charset decodes the values; an item without elements shows one blank row.
    // A null item lists nothing. Does not refill.
    void SetItem(CDicomHeader* owner, CDicomTag* item, const QString& charset);
    CDicomTag* Item() const { return m_pItem; }
    // The character set the value texts are decoded with.
    QString Charset() const;

    // Tab and hide switches; none refills by itself.
    void SetTab(int tab) { m_filter.topic = tab; }
    int Tab() const { return m_filter.topic; }
    void SetHideZeroLength(bool on) { m_filter.hideZeroLength = on; }
    bool HideZeroLength() const { return m_filter.hideZeroLength; }
    void SetHidePrivate(bool on) { m_filter.hidePrivate = on; }
    bool HidePrivate() const { return m_filter.hidePrivate; }

    // The changed flag of the data set: set by every accepted edit, insertion, deletion.
    bool Changed() const { return m_bChanged; }
    void SetChanged(bool changed) { m_bChanged = changed; }

    // FillTagList: one row per element that passes the tab and the switches, in list order.
    void Fill();
    int RowCount() const { return int(m_rows.size()); }
    // The six cell texts of a row (empty list out of range).
    QStringList RowTexts(int row) const;
    // Group and element read back from cells 0 and 1 ("%04X"); false for the blank row or
    // texts that do not parse.
    bool RowTag(int row, uint16_t* group, uint16_t* element) const;
    // The element a row shows, looked up again by its tag; none when it is gone.
    CDicomTag* RowElement(int row) const;
    // The first row showing that tag, -1 when none.
    int FindRow(uint16_t group, uint16_t element) const;

    // Rewrites cells 4 and 5 of a row from the element.
    void UpdateTagRow(int row, const CDicomTag& element);
    // Updates the row that shows the element's tag, or refills when no row shows it.
    // Nothing for none.
    void RefreshTagRow(const CDicomTag* element);
    // After an edit of (group, element): that row, then the group's group length row.
    void RefreshAfterEdit(uint16_t group, uint16_t element);

    // Row tests; each false for a negative or out-of-range row.
    bool CanEditRow(int row) const;
    bool CanDeleteRow(int row) const;
    bool RowHasEmptyVR(int row) const;

    TagCellColours CellColours(int row, int column) const;
    // Button states for the selected rows (any order).
    TagButtonStates ButtonStates(std::vector<int> selectedRows) const;

    // Puts a copy of the finished replacement into the data set (InsertTag), sets the changed
    // flag and updates the rows of the element and of its group length. FileEditor rules only.
    void CommitReplacement(const CDicomTag& replacement);

    // Told after a refill and after a row update, for a view that mirrors the model.
    std::function<void()> onReset;
    std::function<void(int row)> onRowChanged;

private:
    const CDicomTagList* Elements() const;
    CDicomTag* FindElement(uint16_t group, uint16_t element) const;

    TagListRules m_rules;
    CDicomHeader* m_pDataSet = nullptr;
    CDicomTag* m_pItem = nullptr;
    QString m_strItemCharset;
    MCHeaderListFilter m_filter;
    bool m_bChanged = false;
    std::vector<QStringList> m_rows;
};

// "%s-Header.txt" (or another format) from a file name: the text before the last "." unless
// that "." is the first character or there is none.
QString ProposedExportName(const QString& fileName, const QString& format = QStringLiteral("%s-Header.txt"));
// Export to a text file: proposes the name in the data set's folder, asks with a simple save
// dialog ("Text Files (*.txt)|*.txt||", overwrite prompt), writes the header text file
// atomically (UTF-16LE, BOM, CR LF; every top-level element whatever the tab and switches).
// "I cannot create file!    " when it cannot be written. False when nothing was written.
bool ExportTagListText(const CDicomHeader* dataSet, MCTagDialogFactory& factory, QWidget* parent,
                       const QString& format = QStringLiteral("%s-Header.txt"));
