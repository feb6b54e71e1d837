/*
 * Edits or views the elements inside the items of one sequence, one item at a time. MCSQItemEditor
 * holds the sequence, the selected item and the character set and makes the changes, while
 * MCDlgSQListTag supplies the widgets and forwards commands with the selected rows. The two share
 * the list's model, so what the editor lists is what the dialog displays. Elements are stored and
 * deleted through the owner header, and adding or removing an item is followed by recalculating
 * the sequence length. When an operation moves the selection, the dialog has to bring its block
 * combo and buttons back in line.
 */
#include "tagedit/dlgsqlisttag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "tagedit/dialogparts.h"
#include "tagedit/tagdialogfactory.h"
#include "tagedit/taglistcontrol.h"
#include "ui/dialogids.h"

namespace {

constexpr uint32_t kUndefined = CTagData::kUndefinedLength;
const char* const kAreYouSure = "Are you sure?    ";
const char* const kSequenceEmpty = "The sequence is empty    ";

// An element with an empty VR is viewed as bytes, since nothing says how else to read it.
bool IsHexVR(const QString& vr)
{
    return vr.isEmpty() || vr == QLatin1String("OB") || vr == QLatin1String("OW") || vr == QLatin1String("UN");
}

bool IsBinaryNumberVR(const QString& vr)
{
    static const char* const kVRs[] = {"SS", "US", "SL", "UL", "FL", "FD"};
    return std::any_of(std::begin(kVRs), std::end(kVRs), [&](const char* v) { return vr == QLatin1String(v); });
}

// The set an item's texts are under: its own (0008,0005) when that names one.
QString ItemCharset(const CDicomTag* item, const QString& caller)
{
    const CDicomTag* own = item ? item->FindChild(0x0008, 0x0005) : nullptr;
    if (!own) return caller;
    const QString text = own->GetValueText(QString());
    // A value of blanks names no set, so the caller's applies just as when the element is absent.
    return text.trimmed().isEmpty() ? caller : text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
MCSQItemEditor::MCSQItemEditor(CDicomHeader* owner, const QString& charset, bool editable)
    : m_pOwner(owner),
      m_bEditable(editable),
      m_strCallerCharset(charset),
      m_strCurrentCharset(charset),
      m_ownModel(editable ? TagListRules::ItemEditing : TagListRules::ItemViewing),
      m_pModel(&m_ownModel)
{
}

int MCSQItemEditor::ItemCount() const { return m_pSequence ? int(m_pSequence->GetItemCount()) : 0; }

// The range test guards the selected index: with an empty sequence or after a removal it can
// answer null, which the methods that need an item take as nothing to work on.
CDicomTag* MCSQItemEditor::ShownItem() const
{
    if (!m_pSequence || m_nSelectedItem < 0 || m_nSelectedItem >= ItemCount()) return nullptr;
    return m_pSequence->GetItem(size_t(m_nSelectedItem));
}

void MCSQItemEditor::SelectItem(int index)
{
    // The index is taken unchecked because ShownItem tests it, so SelectItem(0) on an empty
    // sequence simply lists no item.
    m_nSelectedItem = index;
    ListItem();
}

void MCSQItemEditor::ListItem()
{
    CDicomTag* item = ShownItem();
    // Worked out anew at each listing, because one item may name a character set of its own and
    // the next may not.
    m_strCurrentCharset = item ? ItemCharset(item, m_strCallerCharset) : m_strCallerCharset;
    List().SetItem(m_pOwner, item, m_strCurrentCharset);
    List().Fill();
}

TagButtonStates MCSQItemEditor::ButtonStates(const std::vector<int>& selectedRows) const
{
    if (!m_bEditable) return {};
    return List().ButtonStates(selectedRows);
}

CDicomTag* MCSQItemEditor::RowElement(int row) const
{
    uint16_t group = 0, element = 0;
    if (!ShownItem() || !List().RowTag(row, &group, &element)) return nullptr;
    // The row is resolved through its tag. The list can hide elements, so a row number is no
    // position in the item.
    CDicomTag* found = FindTagInItem(m_pSequence, size_t(m_nSelectedItem), group, element);
    // An item without elements answers for its own tag; that is no row's element.
    return found == ShownItem() ? nullptr : found;
}

// Explicit VR takes 4 bytes of tag, 2 of VR, 2 reserved and 4 of length; implicit VR takes 4 of
// tag and 4 of length. Without an owner explicit VR is assumed.
uint32_t MCSQItemEditor::SequenceHeaderSize() const { return m_pOwner && !m_pOwner->m_bExplicitVR ? 8 : 12; }

void MCSQItemEditor::UpdateSequenceLength()
{
    // A sequence of undefined length is closed by a delimiter and carries no size to correct.
    if (!m_pSequence || !m_pOwner || m_pSequence->m_Value.IsUndefinedLength()) return;
    // The encoded length takes in the sequence's own header, which is subtracted again: 112 bytes
    // in explicit VR leave 100 as the value length. This has to run after the items have changed.
    const uint32_t encoded = m_pOwner->GetEncodedLength(m_pSequence);
    m_pSequence->m_Value.m_nShortLength = 0;
    m_pSequence->m_Value.m_nLongLength = encoded - SequenceHeaderSize();
}

TagEditContext MCSQItemEditor::Context(MCTagDialogFactory& factory, QWidget* parent)
{
    TagEditContext context;
    context.factory = &factory;
    context.parent = parent;
    context.dataSet = m_pOwner;
    context.charset = m_strCurrentCharset;
    context.rules = TagEditRules::SequenceItem;
    // The callback captures this editor, so a context must not outlive it. The item to store into
    // is looked up when the callback runs, not here.
    context.store = [this](const CDicomTag& element) { StoreItemTag(element); };
    return context;
}

// Receives the element from a value editor. The item gets a copy, so the element passed in may be
// a local one, as in InsertTag.
void MCSQItemEditor::StoreItemTag(const CDicomTag& element)
{
    CDicomTag* item = ShownItem();
    if (!m_pOwner || !item) return;
    // Read before the insertion, so that nothing below depends on the passed reference afterwards.
    const uint16_t group = element.m_nGroup;
    const uint16_t number = element.m_nElement;
    m_pOwner->InsertTagCopyInItem(m_pSequence, size_t(m_nSelectedItem), &element, m_strCurrentCharset);
    // A changed (0008,0005) alters how the item's other texts read, so the set is worked out again
    // and given to the model before the rows are refreshed.
    if (group == 0x0008 && number == 0x0005) {
        m_strCurrentCharset = ItemCharset(item, m_strCallerCharset);
        List().SetItem(m_pOwner, item, m_strCurrentCharset);
    }
    // Storing an element can change the length of its group, so that row is refreshed too when the
    // item holds one.
    if (const CDicomTag* groupLength = item->FindChild(group, 0x0000)) List().RefreshTagRow(groupLength);
    List().RefreshTagRow(item->FindChild(group, number));
}

void MCSQItemEditor::EditItemTag(MCTagDialogFactory& factory, QWidget* parent, CDicomTag* element)
{
    if (!m_bEditable || !element || !ShownItem()) return;
    const TagEditResult result = EditTagByVR(Context(factory, parent), element);
    // A store can add an element that has no row yet, so the item is listed again; a result marked
    // special skips this.
    if (!result.special) ListItem();
}

// Of several selected rows the lowest-numbered is edited: 7, 3 and 5 give 3. That row is returned
// for the dialog to scroll to, whatever came of the edit; -1 means that no editor was started.
int MCSQItemEditor::EditRow(MCTagDialogFactory& factory, QWidget* parent, const std::vector<int>& selectedRows)
{
    if (!m_bEditable || selectedRows.empty()) return -1;
    const int row = *std::min_element(selectedRows.begin(), selectedRows.end());
    CDicomTag* element = RowElement(row);
    if (!element || !CanEditTag(element->m_nGroup, element->m_nElement)) return -1;
    EditItemTag(factory, parent, element);
    return row;
}

void MCSQItemEditor::InsertTag(MCTagDialogFactory& factory, QWidget* parent)
{
    CDicomTag* item = ShownItem();
    if (!m_bEditable || !m_pOwner || !item) return;
    uint16_t group = 0, number = 0;
    QString vr;
    if (!factory.RunInsertTag(parent, &group, &number, &vr)) return;
    // A tag the item already holds is edited instead of being added twice; the chosen VR only
    // fills in an empty one.
    if (CDicomTag* held = item->FindChild(group, number)) {
        if (held->GetVR().isEmpty()) held->SetVR(vr);
        EditItemTag(factory, parent, held);
        return;
    }
    // The size stays 0 for other VRs, so only a sequence can get the undefined length below.
    int size = 0;
    if (vr == QLatin1String("SQ") && !factory.RunSQSize(parent, &size)) return;
    // Lives on the stack and enters the item only as a copy, so the item holds no new element
    // until the editor stores one.
    CDicomTag fresh(group, number);
    if (size == 1) {
        fresh.m_Value.m_nShortLength = 0;
        fresh.m_Value.m_nLongLength = kUndefined;
    }
    if (fresh.GetVR().isEmpty()) fresh.SetVR(vr);
    // A group length skips the value editor and goes straight in. The heap copy is handed to the
    // owner and not freed here.
    if (number == 0x0000) {
        m_pOwner->InsertTagInItem(m_pSequence, size_t(m_nSelectedItem), new CDicomTag(fresh), m_strCurrentCharset);
        ListItem();
        return;
    }
    EditItemTag(factory, parent, &fresh);
}

// Returns true once the user has confirmed, however many rows were removed, because the selection
// has then moved to the first item and the dialog has to follow.
bool MCSQItemEditor::DeleteRows(MCTagDialogFactory& factory, QWidget* parent, const std::vector<int>& selectedRows)
{
    if (!m_bEditable || selectedRows.empty() || !m_pOwner) return false;
    if (!factory.AskYesNo(parent, QString::fromLatin1(kAreYouSure))) return false;
    std::vector<int> rows = selectedRows;
    std::sort(rows.begin(), rows.end());
    // The tags first: deleting rewrites rows.
    std::vector<std::pair<uint16_t, uint16_t>> tags;
    // Collecting ends at the first row that cannot be deleted: with rows 2, 5 and 7 selected and 5
    // locked, only 2 is removed.
    for (int row : rows) {
        uint16_t group = 0, number = 0;
        if (!List().RowTag(row, &group, &number) || !ItemCanDeleteTag(group, number)) break;
        tags.emplace_back(group, number);
    }
    for (const auto& [group, number] : tags) {
        m_pOwner->DeleteTagInItem(m_pSequence, size_t(m_nSelectedItem), group, number, m_strCallerCharset);
        if (group == 0x0008 && number == 0x0005) m_strCurrentCharset = m_strCallerCharset;
    }
    SelectItem(0);
    return true;
}

bool MCSQItemEditor::DeleteBlock(MCTagDialogFactory& factory, QWidget* parent)
{
    if (!m_bEditable || !m_pSequence) return false;
    if (!factory.AskYesNo(parent, QString::fromLatin1(kAreYouSure))) return false;
    if (m_nSelectedItem >= 0 && m_nSelectedItem < ItemCount()) {
        // The sequence holds its items through raw pointers, so the item is deleted before its
        // slot is erased; erasing alone would leak it.
        delete m_pSequence->m_Items[size_t(m_nSelectedItem)];
        m_pSequence->m_Items.erase(m_pSequence->m_Items.begin() + m_nSelectedItem);
    }
    // Has to follow the removal, since the length is computed from the items that remain.
    // Selecting item 0 then lists the first of them or, with none left, nothing.
    UpdateSequenceLength();
    SelectItem(0);
    return true;
}

bool MCSQItemEditor::InsertBlock(MCTagDialogFactory& factory, QWidget* parent)
{
    if (!m_bEditable || !m_pSequence) return false;
    bool undefined = false;
    if (ItemCount() > 0) {
        // A new item follows the length form of the first one, so the user is asked only when the
        // sequence is empty.
        undefined = m_pSequence->GetItem(0)->m_Value.IsUndefinedLength();
    } else {
        int size = 0;
        if (!factory.RunSQSize(parent, &size)) return false;
        undefined = size == 1;
    }
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    if (undefined) item->m_Value.m_nLongLength = kUndefined;
    m_pSequence->AddItem(item);
    UpdateSequenceLength();
    // Items are appended, so the new one is the last: the third block has index 2.
    SelectItem(ItemCount() - 1);
    return true;
}

void MCSQItemEditor::ViewRow(MCTagDialogFactory& factory, QWidget* parent, int row)
{
    CDicomTag* element = RowElement(row);
    if (!element) return;
    const QString vr = element->GetVR();
    // Tested ahead of the hex branch, so a sequence-like element whose VR is empty or UN opens as
    // a sequence. The nested viewer starts from this item's character set.
    if (IsSequenceLike(m_pOwner, *element)) {
        if (element->GetItemCount() == 0)
            factory.ShowMessage(parent, QString::fromLatin1(kSequenceEmpty));
        else
            factory.RunSequenceEditor(m_pOwner, element, m_strCurrentCharset, parent, false);
    } else if (IsHexVR(vr)) {
        QByteArray bytes = element->GetValueByteArray();
        factory.RunHexEditor(parent, element->GetName(), false, &bytes);
    } else if (IsBinaryNumberVR(vr)) {
        factory.RunNumberViewer(element, parent);
    }
}

// ---------------------------------------------------------------------------------------------
MCDlgSQListTag::MCDlgSQListTag(CDicomHeader* owner, const QString& charset, QWidget* parent, bool editable,
                               MCTagDialogFactory& factory)
    : QDialog(parent), m_factory(factory), m_editor(owner, charset, editable)
{
    setObjectName(QString::number(kResource));
    setWindowTitle(QStringLiteral("SQ Tag List"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_comboBlock = VLNamedControl(new QComboBox(this), IDC_BLOCK);
    m_comboBlock->setMinimumWidth(60);
    m_btnDeleteBlock = VLNamedControl(new QPushButton(QStringLiteral("Delete Block"), this), IDC_DELETE_BLOCK);
    m_btnInsertBlock = VLNamedControl(new QPushButton(QStringLiteral("Insert Block..."), this), IDC_INSERT_BLOCK);
    auto* blockFrame = VLEtchedFrame(this);
    auto* blockRow = new QHBoxLayout(blockFrame);
    blockRow->setContentsMargins(8, 4, 8, 4);
    auto* blockLabel = new QLabel(QStringLiteral("Block:"), blockFrame);
    blockLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    blockRow->addWidget(blockLabel);
    blockRow->addWidget(m_comboBlock);
    blockRow->addSpacing(8);
    blockRow->addWidget(m_btnDeleteBlock);
    blockRow->addWidget(m_btnInsertBlock);
    blockRow->addStretch(1);

    m_list = VLNamedControl(new MCTagListControl(editable ? TagListRules::ItemEditing : TagListRules::ItemViewing,
                                        kSequenceEditorTagColumns, this),
                   IDC_LIST);
    // Until this call the editor points at a model of its own that no widget displays; from here
    // on it fills the list's.
    m_editor.SetModel(&m_list->Model());

    auto* switchFrame = VLEtchedFrame(this);
    auto* switchRow = new QHBoxLayout(switchFrame);
    switchRow->setContentsMargins(8, 2, 8, 2);
    m_chkHideZero = VLNamedControl(m_list->HideZeroLengthBox(switchFrame), IDC_HIDE_ZERO);
    m_chkHidePrivate = VLNamedControl(m_list->HidePrivateBox(switchFrame), IDC_HIDE_PRIVATE);
    switchRow->addWidget(m_chkHideZero);
    switchRow->addWidget(VLEtchedLine(switchFrame));
    switchRow->addWidget(m_chkHidePrivate);
    switchRow->addStretch(1);

    m_btnOK = VLNamedControl(new QPushButton(QStringLiteral("Close"), this), IDOK);
    m_btnOK->setDefault(true);
    m_btnCancel = VLNamedControl(new QPushButton(QStringLiteral("Cancel"), this), IDCANCEL);
    m_btnEditTag = VLNamedControl(new QPushButton(QStringLiteral("Edit Tag..."), this), IDC_EDIT_TAG);
    m_btnDeleteTag = VLNamedControl(new QPushButton(QStringLiteral("Delete Tag"), this), IDC_DELETE_TAG);
    m_btnInsertTag = VLNamedControl(new QPushButton(QStringLiteral("Insert Tag..."), this), IDC_INSERT_TAG);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {m_btnOK, m_btnCancel, m_btnEditTag, m_btnDeleteTag, m_btnInsertTag}) {
        // Keeps Enter with the OK button even while another button has the focus.
        if (b != m_btnOK) b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    m_btnDeleteBlock->setAutoDefault(false);
    m_btnInsertBlock->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(blockFrame);
    layout->addWidget(m_list, 1);
    layout->addWidget(switchFrame);
    layout->addLayout(buttons);

    // Hidden at first and shown by OnInitDialog in editing mode, so a viewing dialog keeps just
    // its Close button.
    for (QPushButton* b : {m_btnCancel, m_btnEditTag, m_btnDeleteTag, m_btnInsertTag, m_btnDeleteBlock, m_btnInsertBlock})
        b->hide();

    connect(m_comboBlock, &QComboBox::currentIndexChanged, this, &MCDlgSQListTag::OnBlockSelChange);
    connect(m_list, &MCTagListControl::tagSelectionChanged, this, &MCDlgSQListTag::OnListClick);
    connect(m_list, &MCTagListControl::tagRowActivated, this, [this](int) { OnListDblClk(); });
    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnEditTag, &QPushButton::clicked, this, &MCDlgSQListTag::OnEditTag);
    connect(m_btnDeleteTag, &QPushButton::clicked, this, &MCDlgSQListTag::OnDeleteTag);
    connect(m_btnInsertTag, &QPushButton::clicked, this, &MCDlgSQListTag::OnInsertTag);
    connect(m_btnDeleteBlock, &QPushButton::clicked, this, &MCDlgSQListTag::OnDeleteBlock);
    connect(m_btnInsertBlock, &QPushButton::clicked, this, &MCDlgSQListTag::OnInsertBlock);

    resize(540, 470);
}

MCDlgSQListTag::~MCDlgSQListTag() = default;

int MCDlgSQListTag::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void MCDlgSQListTag::showEvent(QShowEvent* event)
{
    // A show event can come more than once, for example when the window is shown again, so the
    // setup is tied to the first. The flag is set before OnInitDialog because RefreshBlocks
    // returns at once while it is false.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void MCDlgSQListTag::OnInitDialog()
{
    if (m_editor.Sequence()) RefreshBlocks();
    if (m_editor.Editable()) {
        m_btnOK->setText(QStringLiteral("OK"));
        for (QPushButton* b :
             {m_btnCancel, m_btnEditTag, m_btnDeleteTag, m_btnInsertTag, m_btnDeleteBlock, m_btnInsertBlock})
            b->show();
        m_btnEditTag->setEnabled(false);
        m_btnDeleteTag->setEnabled(false);
        // Needed here as well: without a sequence RefreshBlocks is not called above, and Insert
        // Tag and Delete Block would stay enabled.
        UpdateBlockButtons();
    }
    // Viewing: "Close" stands alone at the bottom right, where "Insert Tag..." would be.
}

void MCDlgSQListTag::ShowItemInCombo(int index)
{
    // Clearing and refilling the combo emits currentIndexChanged. The flag makes OnBlockSelChange
    // ignore it; otherwise the first added entry would select item 0 in the editor.
    m_bFillingCombo = true;
    m_comboBlock->clear();
    // Blocks are numbered from 1 while items count from 0, so item 2 reads "3".
    for (int i = 0; i < m_editor.ItemCount(); ++i) m_comboBlock->addItem(QString::number(i + 1));
    if (index >= 0 && index < m_comboBlock->count()) m_comboBlock->setCurrentIndex(index);
    m_bFillingCombo = false;
}

// Puts the combo and the editor on the first block together. The combo changes silently, so the
// editor has to be told separately.
void MCDlgSQListTag::RefreshBlocks()
{
    if (!m_bInitialised) return;
    ShowItemInCombo(0);
    m_editor.SelectItem(0);
    UpdateBlockButtons();
}

void MCDlgSQListTag::OnBlockSelChange(int index)
{
    // A combo without a current entry reports -1, which names no item.
    if (m_bFillingCombo || index < 0) return;
    m_editor.SelectItem(index);
    // The rows now belong to another item, so the button states are asked for again.
    UpdateRowButtons();
}

void MCDlgSQListTag::UpdateRowButtons()
{
    if (!m_editor.Editable()) return;
    const TagButtonStates states = m_editor.ButtonStates(m_list->SelectedRows());
    m_btnEditTag->setEnabled(states.edit);
    m_btnDeleteTag->setEnabled(states.remove);
}

// Insert Tag and Delete Block need an item to work on. Insert Block stays enabled, as it is the
// way to give an empty sequence its first item.
void MCDlgSQListTag::UpdateBlockButtons()
{
    if (!m_editor.Editable()) return;
    m_btnInsertTag->setEnabled(m_editor.HasItems());
    m_btnDeleteBlock->setEnabled(m_editor.HasItems());
    m_btnInsertBlock->setEnabled(true);
}

void MCDlgSQListTag::OnListClick() { UpdateRowButtons(); }

void MCDlgSQListTag::OnListDblClk()
{
    if (m_editor.Editable()) {
        OnEditTag();
        return;
    }
    const std::vector<int> rows = m_list->SelectedRows();
    if (!rows.empty()) m_editor.ViewRow(m_factory, this, rows.front());
}

void MCDlgSQListTag::OnEditTag()
{
    const int row = m_editor.EditRow(m_factory, this, m_list->SelectedRows());
    // The list may have been refilled by the edit, so the row is checked against the present count
    // before its item is used.
    if (row >= 0 && row < m_list->GetItemCount()) m_list->scrollToItem(m_list->topLevelItem(row));
    m_list->setFocus();
    UpdateRowButtons();
}

void MCDlgSQListTag::OnDeleteTag()
{
    // DeleteRows has moved the editor to the first item, so the combo must return to block 1 as
    // well. When the question is declined both stay where they are.
    if (m_editor.DeleteRows(m_factory, this, m_list->SelectedRows())) RefreshBlocks();
    UpdateRowButtons();
    m_list->setFocus();
}

void MCDlgSQListTag::OnInsertTag()
{
    // Adding an element leaves the number of items and the selected one unchanged, so the combo
    // needs no refresh.
    m_editor.InsertTag(m_factory, this);
    UpdateRowButtons();
    m_list->setFocus();
}

void MCDlgSQListTag::OnDeleteBlock()
{
    if (m_editor.DeleteBlock(m_factory, this)) RefreshBlocks();
    UpdateBlockButtons();
    UpdateRowButtons();
}

void MCDlgSQListTag::OnInsertBlock()
{
    // InsertBlock has already selected and listed the new item, so only the combo has to follow.
    // RefreshBlocks would jump back to the first block.
    if (m_editor.InsertBlock(m_factory, this)) ShowItemInCombo(m_editor.SelectedItem());
    UpdateBlockButtons();
    UpdateRowButtons();
}

// Edits go straight into the given sequence while the dialog is open, and IDCANCEL only tells how
// it was closed. A caller that wants to be able to drop them has to pass a copy.
int RunSequenceItemEditor(MCTagDialogFactory& factory, CDicomHeader* owner, CDicomTag* sequence,
                          const QString& charset, QWidget* parent, bool editable)
{
    MCDlgSQListTag dialog(owner, charset, parent, editable, factory);
    dialog.SetSequence(sequence);
    return dialog.DoModal();
}
