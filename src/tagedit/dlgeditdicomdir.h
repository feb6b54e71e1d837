#pragma once
// "Edit DICOMDIR": the top-level elements of a DICOMDIR read whole, edited in place; its
// directory records are the blocks of the Directory Record Sequence, edited in the sequence
// item editor. On "Save" the record offsets are computed for the bytes the DICOMDIR Editor
// command then writes (WriteBackDicomDir).
#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CDicomHeader;
class CDicomTag;
class MCTagDialogFactory;
class QColor;
class MCTagList;
class QPushButton;

// The rows of the dialog's list: every top-level element in data set order, no filter.
class MCDicomDirTagRows {
public:
    explicit MCDicomDirTagRows(CDicomHeader* dataSet = nullptr) : m_pDataSet(dataSet) {}
    void Fill();
    int RowCount() const { return int(m_rows.size()); }
    // Group, element, name, VR, length ("0xFFFFFFFF" when undefined), value.
    QStringList RowTexts(int row) const;
    bool RowTag(int row, uint16_t* group, uint16_t* element) const;
    CDicomTag* RowElement(int row) const;
    int FindRow(uint16_t group, uint16_t element) const;
    // Rewrites the Length and Value cells of the element's row; refills when none shows it.
    void RefreshTagRow(const CDicomTag* element);

    // (0002,0010) and the two root offsets are never edited, the offsets never deleted.
    static bool CanEditTag(uint16_t group, uint16_t element);
    static bool CanDeleteTag(uint16_t group, uint16_t element);
    bool CanEditRow(int row) const;
    bool CanDeleteRow(int row) const;
    // Text and background of a cell; invalid colours: the list's own.
    void CellColours(int row, int column, QColor* text, QColor* background) const;

private:
    CDicomHeader* m_pDataSet;
    std::vector<QStringList> m_rows;
};

// The Length cell of the DICOMDIR list.
QString DicomDirLengthText(const CDicomTag& element);

// Recomputes the directory record offsets (CDicomHeader::UpdateDirectoryRecordOffsets) and
// moves them onto the positions the records take in the bytes WriteBackDicomDir writes of this
// data set (the two may count the lead-in differently). False when the written records could
// not be matched; the data set then holds the computed offsets.
bool AlignDirectoryRecordOffsets(CDicomHeader& dataSet);

class MCDlgEditDICOMDIR : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 462;
    enum : int {
        IDC_LIST = 1010,
        IDC_EDIT_TAG = 1361,
        IDC_DELETE_TAG = 1385,
        IDC_INSERT_TAG = 1384,
        IDC_EXPORT = 1165,
        IDC_HELP = 1367,
    };

    // The data set stays the caller's and is changed in place. Every dialog it opens goes
    // through factory (the real dialogs when none is given).
    explicit MCDlgEditDICOMDIR(CDicomHeader* dataSet, QWidget* parent = nullptr, MCTagDialogFactory* factory = nullptr);
    ~MCDlgEditDICOMDIR() override;
    // IDOK after "Save", IDCANCEL after Cancel; -1 at once without a data set.
    int DoModal();

    MCTagList* List() const { return m_list; }
    MCDicomDirTagRows& Rows() { return m_rows; }

    // Handlers (public so that tests reach them).
    void OnEditTag();
    void OnDeleteTag();
    void OnInsertTag();
    void OnSave();
    void OnExportToText();
    void OnHelp();
    // Edits one element (the special pickers, group lengths, sequences, value dialogs).
    void EditTagByVR(CDicomTag* element);

private:
    void FillTagList();
    void MirrorRow(int row);
    void UpdateRowButtons();
    std::vector<int> SelectedRows() const;

    std::unique_ptr<MCTagDialogFactory> m_pOwnFactory;
    MCTagDialogFactory* m_pFactory;
    CDicomHeader* m_pDataSet;
    MCDicomDirTagRows m_rows;
    MCTagList* m_list;
    QPushButton* m_btnEditTag;
    QPushButton* m_btnDeleteTag;
    QPushButton* m_btnInsertTag;
    QPushButton* m_btnSave;
    QPushButton* m_btnCancel;
    QPushButton* m_btnExport;
    QPushButton* m_btnHelp;
};
