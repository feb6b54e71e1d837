/*
 * Takes one element, chooses the editor that suits its tag and VR, and turns the answer into a
 * replacement element. EditTagByVR is the centre: special pickers come first, then the sequence
 * editor, the hex editor and the per-VR value dialogs. The replacement normally passes through
 * Store, which restores the VR and padding and calls the host's store callback, so a cancelled
 * edit stores nothing. The row functions at the end connect this to a tag list: they check the
 * selection, build a context whose callback commits to the list, and start the edit.
 */
#include "tagedit/tagdispatch.h"

#include "dicom/dicomheader.h"
#include "dicom/modality.h"
#include "dicom/predicates.h"
#include "platform/memory.h"
#include "tagedit/tagdialogfactory.h"
#include "tagedit/taglist.h"
#include "ui/dialogids.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using TagPtr = std::unique_ptr<CDicomTag>;

bool Is(const CDicomTag& element, uint16_t group, uint16_t number)
{
    return element.GetGroup() == group && element.GetElement() == number;
}

// The value bytes as the replacement's own block (none when empty).
void SetValueBytes(CDicomTag& tag, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // The bytes are copied into a block from VLAlloc because the QByteArray keeps its own buffer;
    // the tag is handed the block and nothing here frees it.
    auto* block = static_cast<uint8_t*>(VLAlloc(size_t(bytes.size())));
    if (!block)
        return;
    std::memcpy(block, bytes.constData(), size_t(bytes.size()));
    tag.SetRawValue(0, uint32_t(bytes.size()), block);
}

// Pixel data held as frames or fragments: the element's own value bytes are not the image.
bool HoldsFrames(const CDicomTag& element)
{
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(&element);
    return pixels && (pixels->GetFragmentCount() != 0 || pixels->GetExcessLength() != 0);
}

// Frames, fragments or the items of an undefined length: what the value bytes do not hold.
bool HeldElsewhere(const CDicomTag& element)
{
    return HoldsFrames(element) || element.GetLength() == CTagData::kUndefinedLength || element.GetItemCount() != 0;
}

// Fragments are joined in index order, null ones skipped, and the excess bytes come last. The
// borders between fragments are lost, so the result serves for display and cannot be written back.
// An element that is not a CDicomTag7FE0 gives its plain value bytes.
QByteArray HeldBytes(const CDicomTag& element)
{
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(&element);
    if (!pixels)
        return element.GetValueByteArray();
    QByteArray bytes;
    for (size_t i = 0; i < pixels->GetFragmentCount(); ++i)
        if (const uint8_t* fragment = pixels->GetFragment(i))
            bytes.append(reinterpret_cast<const char*>(fragment), qsizetype(pixels->GetFragmentLength(i)));
    if (pixels->GetExcess())
        bytes.append(reinterpret_cast<const char*>(pixels->GetExcess()), qsizetype(pixels->GetExcessLength()));
    return bytes;
}

// A one-value dialog changed the first value of a multi-valued text: the others stay.
QByteArray WithFirstTextValue(const QByteArray& old, QByteArray first)
{
    // With old "12\34\56" and a new first value "7", rest is 2, the tail "\34\56" is appended and
    // the result is "7\34\56". Without a backslash the new value replaces everything.
    const qsizetype rest = old.indexOf('\\');
    if (rest >= 0)
        first += old.mid(rest);
    // The tail brings the old padding along: "5\6 " with a new "9" would give "9\6 ". It is
    // trimmed to "9\6" here, and Store pads afresh for the new length.
    while (first.endsWith(' ') || first.endsWith('\0'))
        first.chop(1);
    return first;
}

// The old element's VR and its padding, then the host stores it.
void Store(const TagEditContext& context, CDicomTag& replacement, const QString& vr, TagEditResult* result)
{
    // The VR must be set before padding, because DICOM pads by VR: a UI value with a null byte,
    // text with a space.
    replacement.SetVR(vr);
    replacement.PadValue();
    if (context.store)
        context.store(replacement);
    if (result)
        ++result->stored;
}

// Null means there is nothing to store, and the edit then ends like a cancel. IS gives a single
// integer, so it is merged with the remaining values of the old text; the list dialogs hand over a
// complete element, which is copied; the other dialogs' text is encoded with the charset.
TagPtr ReplacementFromAnswer(TagValueDialog kind, const CDicomTag& element, TagValueAnswer& answer,
                             const QString& charset)
{
    const uint16_t group = element.GetGroup(), number = element.GetElement();
    switch (kind) {
    case TagValueDialog::IS: {
        const QByteArray value =
            WithFirstTextValue(element.GetValueByteArray(), QByteArray::number(answer.integer));
        return std::make_unique<CDicomTag>(group, number, uint32_t(value.size()), value.constData());
    }
    case TagValueDialog::AT:
    case TagValueDialog::Number:
        return answer.element ? std::make_unique<CDicomTag>(*answer.element) : nullptr;
    default:
        return std::make_unique<CDicomTag>(group, number, answer.text, charset);
    }
}

// The Modality pick's SOP class: (0002,0002) and (0008,0016), where the data set has them.
void StoreSopClass(const TagEditContext& context, const QString& code, TagEditResult* result)
{
    QByteArray uid;
    for (const auto& row : theModalityTable)
        if (code == QLatin1String(row.code)) {
            uid = QByteArray(row.sopClassUID);
            break;
        }
    // A code that is not in the table, or a row with no UID, leaves both SOP class elements
    // untouched.
    if (uid.isEmpty() || !context.dataSet)
        return;
    static const uint16_t tags[2][2] = {{0x0002, 0x0002}, {0x0008, 0x0016}};
    for (const auto& tag : tags) {
        const CDicomTag* held = context.dataSet->FindTag(tag[0], tag[1]);
        // An element the data set lacks is not added; only an existing one is replaced, keeping
        // its VR.
        if (!held)
            continue;
        CDicomTag replacement(tag[0], tag[1], uint32_t(uid.size()), uid.constData());
        Store(context, replacement, held->GetVR(), result);
    }
}

}  // namespace

bool IsSequenceLike(const CDicomHeader* dataSet, const CDicomTag& element)
{
    const QString vr = element.GetVR();
    const bool undefined = element.GetLength() == CTagData::kUndefinedLength;
    // UN with undefined length is how DICOM carries a sequence whose VR the writer did not know.
    // Implicit VR files store no VR at all, so there the undefined length alone marks a sequence.
    // Without a data set that last test is skipped.
    return vr == QLatin1String("SQ") || (vr == QLatin1String("UN") && undefined) ||
           (dataSet && !dataSet->m_bExplicitVR && undefined);
}

std::optional<TagValueDialog> ValueDialogForVR(const CDicomTag& element, const QString& charset, TagEditRules rules)
{
    static const struct {
        const char* vr;
        TagValueDialog kind;
    } table[] = {
        {"AE", TagValueDialog::AE}, {"AS", TagValueDialog::AS},     {"AT", TagValueDialog::AT},
        {"CS", TagValueDialog::CS}, {"DA", TagValueDialog::DA},     {"DS", TagValueDialog::DS},
        {"DT", TagValueDialog::DT}, {"FD", TagValueDialog::Number}, {"FL", TagValueDialog::Number},
        {"IS", TagValueDialog::IS}, {"LO", TagValueDialog::LO},     {"LT", TagValueDialog::LT},
        {"PN", TagValueDialog::PN}, {"SH", TagValueDialog::SH},     {"SL", TagValueDialog::Number},
        {"UL", TagValueDialog::Number}, {"SS", TagValueDialog::Number}, {"US", TagValueDialog::Number},
        {"ST", TagValueDialog::ST}, {"TM", TagValueDialog::TM},     {"UI", TagValueDialog::UI},
        {"UT", TagValueDialog::UT},     {"UR", TagValueDialog::UR},     {"SV", TagValueDialog::Number},
        {"UV", TagValueDialog::Number},
    };
    const QString vr = element.GetVR();
    for (const auto& row : table) {
        if (vr != QLatin1String(row.vr))
            continue;
        if (row.kind != TagValueDialog::PN)
            return row.kind;
        if (rules == TagEditRules::SequenceItem)
            return TagValueDialog::PNSmall;
        // A name of one component group gets its five fields; ideographic or phonetic groups one line.
        const QString text = element.GetValueText(charset);
        // "A^B" opens the five-field dialog, while "A^B=C^D" has a second component group that the
        // fields could not show and opens the one-line dialog. An empty name gets the one line
        // too.
        return text.isEmpty() || text.contains(u'=') ? TagValueDialog::PNSmall : TagValueDialog::PN;
    }
    // Not every VR has a value dialog; EditTagByVR then leaves the element as it is.
    return std::nullopt;
}

// True means a picker took charge of the element, even if the user cancelled it, so that the
// ordinary value dialog does not open right after. With Ctrl held it returns false, and the
// element is edited as plain text by its VR.
bool EditSpecialTag(const TagEditContext& context, CDicomTag* element, TagEditResult* result)
{
    if (!element || !context.factory || context.factory->ControlKeyDown())
        return false;
    MCTagDialogFactory& factory = *context.factory;
    const bool item = context.rules == TagEditRules::SequenceItem;
    const QString vr = element->GetVR();
    if (Is(*element, 0x0010, 0x0040)) {
        const uint8_t* data = element->GetData();
        // The first byte is read only when there is a value with a real length. "M " gives 'M' and
        // preselects 1; an empty or unknown value preselects 0.
        const char first = data && element->GetLength() && element->GetLength() != CTagData::kUndefinedLength
                               ? char(data[0])
                               : '\0';
        int choice = first == 'M' ? 1 : first == 'F' ? 2 : first == 'O' ? 3 : 0;
        // Choice 0 differs by rules: a sequence item stores an empty value, while the File Editor
        // stores nothing and keeps the old one.
        if (factory.PickSex(context.parent, &choice) && (item || (choice >= 1 && choice <= 3))) {
            static const char* const values[] = {"", "M ", "F ", "O "};
            const char* value = choice >= 1 && choice <= 3 ? values[choice] : "";
            CDicomTag replacement(0x0010, 0x0040, uint32_t(std::strlen(value)), value);
            Store(context, replacement, vr, result);
        }
    } else if (Is(*element, 0x0008, 0x0060)) {
        const QString text = element->GetValueText(QString());
        int number = 0;
        if (!text.isEmpty())
            number = CDicomModality::FindNumber(text.section(u' ', 0, 0));
        if (factory.PickModality(context.parent, &number)) {
            const char* found = CDicomModality::FindCode(number);
            const QString code = QString::fromLatin1(found ? found : "");
            CDicomTag replacement(0x0008, 0x0060, code, QString());
            Store(context, replacement, vr, result);
            // The SOP class follows the modality only at the top level; inside a sequence item the
            // data set's own SOP class must not change.
            if (!item)
                StoreSopClass(context, code, result);
        }
    } else if (item && Is(*element, 0x0002, 0x0010)) {
        // Only sequence items get this picker. In the File Editor the tag falls through, and
        // EditTagByVR refuses it with a message.
        const QString uid = element->GetValueText(QString()).section(u' ', 0, 0);
        int row = -1;
        // An empty UID stops the loop at once and leaves row at -1, so nothing is preselected.
        for (int i = 0; i < kTransferSyntaxCount && !uid.isEmpty(); ++i)
            if (uid == QLatin1String(g_TransferSyntaxTable[i].szUID)) {
                row = i;
                break;
            }
        QString chosen;
        if (factory.PickTransferSyntax(context.parent, &row, &chosen)) {
            // Stored as built: the text constructor already made it even with the dictionary VR.
            CDicomTag replacement(0x0002, 0x0010, chosen, QString());
            if (context.store)
                context.store(replacement);
            if (result)
                ++result->stored;
        }
    } else {
        return false;
    }
    if (result)
        result->special = true;
    return true;
}

// The order of the tests matters. A UN element of undefined length meets both the sequence test
// and the hex test, and it has to reach the sequence editor. The returned count of stored elements
// can exceed one, since a modality pick may also replace the SOP class elements.
TagEditResult EditTagByVR(const TagEditContext& context, CDicomTag* element)
{
    TagEditResult result;
    if (!element || !context.factory)
        return result;
    if (EditSpecialTag(context, element, &result))
        return result;
    MCTagDialogFactory& factory = *context.factory;
    const bool item = context.rules == TagEditRules::SequenceItem;
    // Group lengths inside a sequence item are not edited by hand.
    if (item && element->GetElement() == 0x0000)
        return result;
    // Kept as a copy from before any dialog runs, because the replacement is given this VR at the
    // end.
    const QString vr = element->GetVR();
    const QString& charset = context.charset;
    TagPtr replacement;
    if (IsSequenceLike(context.dataSet, *element)) {
        // The item editor changes its sequence in place, so it works on a copy; a cancel simply
        // drops the copy.
        auto copy = std::make_unique<CDicomTag>(*element);
        if (factory.RunSequenceEditor(context.dataSet, copy.get(), charset, context.parent, true) == IDOK)
            replacement = std::move(copy);
    } else if (vr.isEmpty() || vr == QLatin1String("OB") || vr == QLatin1String("OW") || vr == QLatin1String("UN")) {
        if (HeldElsewhere(*element)) {
            // Its OK would put the few bytes the element holds in place of every frame or item: shown only.
            QByteArray bytes = HeldBytes(*element);
            factory.RunHexEditor(context.parent, element->GetName(), false, &bytes);
            return result;
        }
        QByteArray bytes = element->GetValueByteArray();
        if (factory.RunHexEditor(context.parent, element->GetName(), true, &bytes)) {
            // A new element with the same tag takes the edited bytes. If the user removed them
            // all, it is stored with no value.
            replacement = std::make_unique<CDicomTag>(element->GetGroup(), element->GetElement());
            SetValueBytes(*replacement, bytes);
        }
    } else if (const auto kind = ValueDialogForVR(*element, charset, context.rules)) {
        // The UID states how the rest of the file is encoded, so changing the text alone would
        // make the file unreadable. This check also catches the edit made with Ctrl held.
        if (!item && Is(*element, 0x0002, 0x0010)) {
            factory.ShowError(context.parent,
                              QStringLiteral("Transfer Syntax UID cannot be changed from this dialog box.\nPlease "
                                             "open the file from program's main menu."));
            return result;
        }
        TagValueAnswer answer = factory.RunValueDialog(*kind, element, charset, context.parent);
        if (answer.accepted)
            replacement = ReplacementFromAnswer(*kind, *element, answer, charset);
    }
    if (replacement)
        Store(context, *replacement, vr, &result);
    return result;
}

TagEditContext FileEditorContext(MCTagListModel& list, MCTagDialogFactory& factory, QWidget* parent)
{
    TagEditContext context;
    context.factory = &factory;
    context.parent = parent;
    context.dataSet = list.DataSet();
    context.charset = list.DataSet() ? list.DataSet()->GetSpecificCharacterSet() : QString();
    context.rules = TagEditRules::FileEditor;
    // The callback holds the list by reference, so the context must not outlive the list. The data
    // set and charset are read once, when the context is built.
    context.store = [&list](const CDicomTag& replacement) { list.CommitReplacement(replacement); };
    return context;
}

bool EditTagRow(MCTagListModel& list, MCTagDialogFactory& factory, QWidget* parent,
                const std::vector<int>& selectedRows)
{
    if (selectedRows.empty())
        return false;
    // Of several selected rows only the topmost is edited: rows 7, 3 and 5 open row 3.
    const int row = *std::min_element(selectedRows.begin(), selectedRows.end());
    if (!list.CanEditRow(row))
        return false;
    CDicomTag* element = list.RowElement(row);
    if (!element)
        return false;
    EditTagByVR(FileEditorContext(list, factory, parent), element);
    // True says that the row could be edited, not that a value changed; a cancelled dialog gives
    // true as well.
    return true;
}

void InsertTagByDialog(MCTagListModel& list, MCTagDialogFactory& factory, QWidget* parent)
{
    CDicomHeader* dataSet = list.DataSet();
    if (!dataSet)
        return;
    uint16_t group = 0, number = 0;
    QString vr;
    if (!factory.RunInsertTag(parent, &group, &number, &vr))
        return;
    const TagEditContext context = FileEditorContext(list, factory, parent);
    // Inserting a tag that is already there becomes an edit of the existing element, so no
    // duplicate arises. The VR typed by the user is used only if that element has none.
    if (CDicomTag* held = dataSet->FindTag(group, number)) {
        if (held->GetVR().isEmpty())
            held->SetVR(vr);
        EditTagByVR(context, held);
        return;
    }
    int size = 0;
    if (vr == QLatin1String("SQ") && !factory.RunSQSize(parent, &size))
        return;
    // A local element that reaches the data set only through the context's store callback.
    // Cancelling the editor therefore inserts nothing.
    CDicomTag fresh(group, number);
    if (size == 1)
        fresh.m_Value.m_nLongLength = CTagData::kUndefinedLength;
    // A VR the new element already has wins over the one typed in the dialog.
    if (fresh.GetVR().isEmpty())
        fresh.SetVR(vr);
    EditTagByVR(context, &fresh);
}

bool DeleteTagRows(MCTagListModel& list, MCTagDialogFactory& factory, QWidget* parent, std::vector<int> selectedRows)
{
    if (selectedRows.empty())
        return false;
    if (!factory.AskYesNo(parent, QStringLiteral("Are you sure?    ")))
        return false;
    // Sorted so that the loop works from the top: rows 9, 4 and 6 are visited as 4, 6, 9. If row 6
    // may not be deleted, the loop ends there, with row 4 gone and row 9 kept.
    std::sort(selectedRows.begin(), selectedRows.end());
    if (CDicomHeader* dataSet = list.DataSet()) {
        for (int row : selectedRows) {
            if (!list.CanDeleteRow(row))
                break;
            uint16_t group = 0, number = 0;
            if (list.RowTag(row, &group, &number))
                dataSet->DeleteTag(group, number);
        }
    }
    list.SetChanged(true);
    // Refilled once after the loop, so that during it the row numbers still mean the rows the user
    // selected.
    list.Fill();
    return true;
}

void OpenUIDGenerator(MCTagDialogFactory& factory, QWidget* parent) { factory.RunUIDGenerator(parent); }
