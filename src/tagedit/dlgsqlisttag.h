#pragma once
// The sequence item editor "SQ Tag List": the items ("blocks") of one sequence element, one at a
// time in a tag list. MCSQItemEditor is its headless state and operations; MCDlgSQListTag is the
// dialog over it. In editing mode it changes the sequence element it is given in place: an
// opener that wants Cancel to leave its data alone hands it a deep copy and keeps that copy only
// after IDOK (nested sequences are edited that way, one modal level each).
#include "tagedit/taglist.h"
#include "tagedit/tagdispatch.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class CDicomHeader;
class CDicomTag;
class MCTagDialogFactory;
class MCTagListControl;
class QCheckBox;
class QComboBox;
class QPushButton;

class MCSQItemEditor {
public:
    // owner: the data set that holds the sequence (its VR mode sizes headers and decides what
    // counts as a sequence); charset: the opener's character set.
    MCSQItemEditor(CDicomHeader* owner, const QString& charset, bool editable);

    void SetSequence(CDicomTag* sequence) { m_pSequence = sequence; }
    CDicomTag* Sequence() const { return m_pSequence; }
    CDicomHeader* Owner() const { return m_pOwner; }
    bool Editable() const { return m_bEditable; }
    int ItemCount() const;
    int SelectedItem() const { return m_nSelectedItem; }
    // The item shown, or none when the index is not below the count.
    CDicomTag* ShownItem() const;
    QString CurrentCharset() const { return m_strCurrentCharset; }
    QString CallerCharset() const { return m_strCallerCharset; }

    // The rows of the item shown (rules ItemEditing or ItemViewing). The dialog's list control
    // supplies its own model so that the view mirrors it; headless users keep the built-in one.
    void SetModel(MCTagListModel* model) { m_pModel = model; }
    MCTagListModel& List() { return *m_pModel; }
    const MCTagListModel& List() const { return *m_pModel; }

    // FillItemList: the character set in force (the item's own (0008,0005), else the
    // caller's), then the item's rows (none without a sequence or past the last item).
    void SelectItem(int index);
    void ListItem();

    TagButtonStates ButtonStates(const std::vector<int>& selectedRows) const;
    // "Insert Tag..." and "Delete Block" are usable only while the sequence has an item.
    bool HasItems() const { return ItemCount() > 0; }

    // The dispatch context of this level: item rules, this level's character set, storing
    // into the shown item.
    TagEditContext Context(MCTagDialogFactory& factory, QWidget* parent);
    // StoreItemTag: a copy goes into the shown item (lengths recomputed up to the top-level
    // element), the rows of the element and of the item's group length are rewritten.
    void StoreItemTag(const CDicomTag& element);
    // EditItemTag on an element of the shown item (or a new one from Insert Tag): a group
    // length is never edited; after every editor but the special pickers the item is listed
    // again.
    void EditItemTag(MCTagDialogFactory& factory, QWidget* parent, CDicomTag* element);
    // "Edit Tag...": the first selected row, when its element may be edited. The row edited,
    // or -1.
    int EditRow(MCTagDialogFactory& factory, QWidget* parent, const std::vector<int>& selectedRows);
    // "Insert Tag...".
    void InsertTag(MCTagDialogFactory& factory, QWidget* parent);
    // "Delete Tag": "Are you sure?    ", then the selected rows in order up to the first that
    // may not be deleted; the first item is shown again. False on No or no selection.
    bool DeleteRows(MCTagDialogFactory& factory, QWidget* parent, const std::vector<int>& selectedRows);
    // "Delete Block": "Are you sure?    ", then the shown item goes; a defined sequence length
    // follows. The first item is shown again. False on No.
    bool DeleteBlock(MCTagDialogFactory& factory, QWidget* parent);
    // "Insert Block...": appends an empty item of the first item's length kind (asked with
    // SQ Size when there is none) and shows it. False when abandoned.
    bool InsertBlock(MCTagDialogFactory& factory, QWidget* parent);
    // Viewing mode, a double click: nested sequences open read-only ("The sequence is empty    "
    // when they have no item), binary values in the read-only hex editor, numbers in the
    // number list.
    void ViewRow(MCTagDialogFactory& factory, QWidget* parent, int row);

private:
    // The element of the first selected row inside the shown item, or none.
    CDicomTag* RowElement(int row) const;
    // A defined sequence length becomes its encoded size less its own header.
    void UpdateSequenceLength();
    uint32_t SequenceHeaderSize() const;

    CDicomHeader* m_pOwner;
    CDicomTag* m_pSequence = nullptr;
    bool m_bEditable;
    int m_nSelectedItem = 0;
    QString m_strCallerCharset;
    QString m_strCurrentCharset;
    MCTagListModel m_ownModel;
    MCTagListModel* m_pModel;
};

class MCDlgSQListTag : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 34436;
    enum : int {
        IDC_BLOCK = 33063,
        IDC_DELETE_BLOCK = 33086,
        IDC_INSERT_BLOCK = 33087,
        IDC_LIST = 33042,
        IDC_HIDE_ZERO = 33203,
        IDC_HIDE_PRIVATE = 33204,
        IDC_EDIT_TAG = 33072,
        IDC_DELETE_TAG = 33084,
        IDC_INSERT_TAG = 33085,
    };

    // The owner data set, the opener's character set, the parent, the mode; every dialog it
    // opens goes through factory.
    MCDlgSQListTag(CDicomHeader* owner, const QString& charset, QWidget* parent, bool editable,
                   MCTagDialogFactory& factory);
    ~MCDlgSQListTag() override;

    // Set by the opener before the dialog is shown.
    void SetSequence(CDicomTag* sequence) { m_editor.SetSequence(sequence); }
    int DoModal();

    // RefreshBlocks: "1" .. "n" in the combo, the first item shown.
    void RefreshBlocks();

    MCSQItemEditor& Editor() { return m_editor; }
    MCTagListControl* List() const { return m_list; }
    QComboBox* BlockCombo() const { return m_comboBlock; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnBlockSelChange(int index);
    void OnHideSwitch();
    void OnListClick();
    void OnListDblClk();
    void OnEditTag();
    void OnDeleteTag();
    void OnInsertTag();
    void OnDeleteBlock();
    void OnInsertBlock();
    void UpdateRowButtons();
    void UpdateBlockButtons();
    // Selects the item in the combo without listing it twice.
    void ShowItemInCombo(int index);

    MCTagDialogFactory& m_factory;
    MCSQItemEditor m_editor;
    bool m_bInitialised = false;
    bool m_bFillingCombo = false;
    MCTagListControl* m_list;
    QComboBox* m_comboBlock;
    QCheckBox* m_chkHideZero;
    QCheckBox* m_chkHidePrivate;
    QPushButton* m_btnOK;
    QPushButton* m_btnCancel;
    QPushButton* m_btnEditTag;
    QPushButton* m_btnDeleteTag;
    QPushButton* m_btnInsertTag;
    QPushButton* m_btnDeleteBlock;
    QPushButton* m_btnInsertBlock;
};
