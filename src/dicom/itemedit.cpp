// Finding, inserting and deleting elements inside sequence items, with the
// lengths up the chain of parents kept right and the item's texts re-encoded
// when its own (0008,0005) comes or goes.
#include "dicom/charset.h"
#include "dicom/encoding.h"
#include "dicom/dicomheader.h"
#include "platform/memory.h"
#include <cstring>
#include <vector>

namespace {

// The one element whose arrival or removal changes how the other texts of its item are decoded.
bool IsCharsetTag(const CDicomTag* t) { return t->m_nGroup == 0x0008 && t->m_nElement == 0x0005; }

bool IsCodedTextVR(const QString& vr)
{
    return vr == QLatin1String("SH") || vr == QLatin1String("LO") || vr == QLatin1String("ST")
        || vr == QLatin1String("LT") || vr == QLatin1String("PN") || vr == QLatin1String("UT");
}

// Texts whose leading blanks carry meaning.
bool KeepsLeadingBlanks(const QString& vr)
{
    return vr == QLatin1String("LT") || vr == QLatin1String("ST") || vr == QLatin1String("UT");
}

// The set an item's texts are under: its own (0008,0005) when that has a
// text, else the enclosing one (as readers of the item take it).
QString EffectiveSet(const CDicomTag* charsetElement, const QString& enclosing)
{
    if (!charsetElement)
        return enclosing;
    const QString own = TrimWhiteSpace(charsetElement->GetValueText(QString()));
    return own.isEmpty() ? enclosing : own;
}

// Must treat a blank (0008,0005) as absent, just as EffectiveSet does; otherwise ReencodeItem
// would skip nested items that still depend on the enclosing set.
bool HasOwnCharset(const CDicomTag* item)
{
    const CDicomTag* cs = item->FindChild(0x0008, 0x0005);
    return cs && !TrimWhiteSpace(cs->GetValueText(QString())).isEmpty();
}

}  // namespace

CDicomTag* FindTagInItem(const CDicomTag* sequence, size_t item, uint16_t group, uint16_t element)
{
    if (!sequence || item >= sequence->m_Items.size())
        return nullptr;
    CDicomTag* child = sequence->m_Items[item];
    if (!child)
        return nullptr;
    // An entry without children may be an element placed straight in the sequence, so it is
    // compared itself instead of being searched.
    if (child->m_Items.empty())
        return child->m_nGroup == group && child->m_nElement == element ? child : nullptr;
    return child->FindChild(group, element);
}

// Decodes the value under the old set and encodes it under the new one, keeping the VR. False
// means the element still has its old bytes, so the caller has no lengths to update.
bool CDicomHeader::ReencodeTextValue(CDicomTag* element, const QString& oldCharset, const QString& newCharset)
{
    if (!element)
        return false;
    const QString vr = element->GetVR();
    const uint32_t length = element->GetLength();
    if (!IsCodedTextVR(vr) || !element->GetData() || length == 0 || length == CTagData::kUndefinedLength)
        return false;
    char* bytes = element->GetValueBytes();
    if (!bytes)
        return false;
    const QString text = DecodeText(bytes, oldCharset);
    VLFree(bytes);
    QString value;
    if (KeepsLeadingBlanks(vr)) {
        // Only trailing blanks go, since they may be padding; SetValue is given the text without
        // them.
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == QLatin1Char(' '))
            --end;
        value = text.left(end);
    } else {
        value = TrimWhiteSpace(text);
    }
    if (value.isEmpty())
        value = text;   // a value of blanks only stays as it is
    char* encoded = EncodeText(element->m_nGroup, element->m_nElement, value, newCharset);
    if (!encoded)
        return false;
    // Padded under the element's own VR (a private element has none in the dictionary).
    CDicomTag coded(element->m_nGroup, element->m_nElement);
    coded.SetVR(vr);
    const uint32_t codedLength = static_cast<uint32_t>(std::strlen(encoded));
    coded.SetValue(codedLength, encoded);
    VLFree(encoded);
    if (codedLength && !coded.GetData())
        return false;   // out of memory: keep the old value rather than lose it
    // The new block moves to the element without another copy. Its lengths and pointer are read
    // before Forget, which makes coded let go of the block so that it is not freed when coded
    // leaves scope.
    const uint16_t shortLength = coded.m_Value.m_nShortLength;
    const uint32_t longLength = coded.m_Value.m_nLongLength;
    uint8_t* block = coded.m_Value.m_pData;
    coded.m_Value.Forget();
    element->SetRawValue(shortLength, longLength, block);
    return true;
}

// Converts the texts of an item and, through its sequences, those of nested items that inherit the
// set. A nested item with a set of its own is left alone, because its bytes do not depend on the
// enclosing one.
void CDicomHeader::ReencodeItem(CDicomTag* item, const QString& oldCharset, const QString& newCharset)
{
    if (!item)
        return;
    CDicomTag* sequence = item->m_pParent;
    // The loop runs over a copy of the pointers, so it does not rely on the item's list staying
    // unchanged while lengths are updated.
    const std::vector<CDicomTag*> elements(item->m_Items.begin(), item->m_Items.end());
    for (CDicomTag* el : elements) {
        if (!el)
            continue;
        if (IsCodedTextVR(el->GetVR())) {
            if (ReencodeTextValue(el, oldCharset, newCharset) && sequence)
                UpdateItemGroupLengths(sequence, el->m_nGroup);
        } else if (InSequenceForm(el, m_bExplicitVR)) {
            for (CDicomTag* nested : el->m_Items)
                if (nested && !HasOwnCharset(nested))
                    ReencodeItem(nested, oldCharset, newCharset);
        }
    }
    UpdateItemLengths(item);
}

// Takes ownership of the element: on success it belongs to the item, and when there is no such
// item it is deleted, so the caller must not use it after false. A text element goes in with its
// bytes as they are; only a (0008,0005) causes re-encoding.
bool CDicomHeader::InsertTagInItem(CDicomTag* sequence, size_t index, CDicomTag* element, const QString& enclosingSet)
{
    const QString charset = TrimWhiteSpace(enclosingSet);
    if (!element)
        return false;
    CDicomTag* item = sequence && index < sequence->m_Items.size() ? sequence->m_Items[index] : nullptr;
    if (!item) {
        delete element;
        return false;
    }
    const bool isCharset = IsCharsetTag(element);
    QString oldSet, newSet;
    if (isCharset) {
        newSet = EffectiveSet(element, charset);
        // The old set has to be read now, because the insertion below may delete the element that
        // names it.
        oldSet = EffectiveSet(FindTagInItem(sequence, index, 0x0008, 0x0005), charset);
    }
    const uint16_t group = element->m_nGroup;
    const uint16_t number = element->m_nElement;

    CDicomTagList& list = item->m_Items;
    size_t at = 0;
    // Finds the place in tag order, first by group and then by element. With (0008,0005),
    // (0008,0060) and (0010,0010) in the item, (0008,0018) stops at 0 in the first loop and at 1
    // in the second, and goes in before (0008,0060).
    while (at < list.size() && (!list[at] || list[at]->m_nGroup < group))
        ++at;
    while (at < list.size() && list[at] && list[at]->m_nGroup == group && list[at]->m_nElement < number)
        ++at;
    if (at < list.size() && list[at] && list[at]->m_nGroup == group && list[at]->m_nElement == number) {
        // The element may already be the one in the list; deleting it then would free what is
        // being inserted.
        if (list[at] != element) {
            delete list[at];
            list[at] = element;
        }
    } else {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), element);
    }
    // The parent links are set before the re-encoding and length updates, which work on the item
    // as part of its chain of parents.
    element->m_pParent = item;
    CDicomTag::SetParentLinks(element->m_Items, element);

    if (isCharset && oldSet != newSet)
        ReencodeItem(item, oldSet, newSet);
    UpdateItemLengths(item);
    UpdateItemGroupLengths(sequence, group);
    return true;
}

bool CDicomHeader::InsertTagCopyInItem(CDicomTag* sequence, size_t index, const CDicomTag* element,
                                       const QString& charset)
{
    if (!element)
        return false;
    // The caller keeps its own element; the copy is owned by the item, or deleted by
    // InsertTagInItem on failure.
    return InsertTagInItem(sequence, index, new CDicomTag(*element), charset);
}

// Returns whether an element was removed. With a valid index the lengths are refreshed even when
// nothing matched.
bool CDicomHeader::DeleteTagInItem(CDicomTag* sequence, size_t index, uint16_t group, uint16_t element,
                                   const QString& enclosingSet)
{
    const QString charset = TrimWhiteSpace(enclosingSet);
    if (!sequence || index >= sequence->m_Items.size() || !sequence->m_Items[index])
        return false;
    CDicomTag* item = sequence->m_Items[index];
    CDicomTag* container = nullptr;
    CDicomTag* removed = nullptr;
    if (item->m_Items.empty()) {
        if (item->m_nGroup == group && item->m_nElement == element) {
            container = sequence;
            removed = item;
            // Here the entry itself is the element going away, so item is cleared and the length
            // update below starts from the sequence instead of from freed memory.
            item = nullptr;
            sequence->m_Items.erase(sequence->m_Items.begin() + static_cast<std::ptrdiff_t>(index));
        }
    } else {
        for (size_t i = 0; i < item->m_Items.size(); ++i) {
            CDicomTag* el = item->m_Items[i];
            if (el && el->m_nGroup == group && el->m_nElement == element) {
                container = item;
                removed = el;
                item->m_Items.erase(item->m_Items.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    // The element is already out of the list but not yet deleted: its text still tells which set
    // the remaining values are in, while the re-encoding no longer meets it.
    if (removed && IsCharsetTag(removed)) {
        // The remaining texts were under the removed set; now they are under
        // the enclosing one.
        const QString removedSet = EffectiveSet(removed, charset);
        if (removedSet != charset) {
            if (container == item) {
                ReencodeItem(item, removedSet, charset);
            } else {
                // An element placed straight in the sequence has no item around it, so the texts
                // beside it are converted one by one.
                for (CDicomTag* el : container->m_Items)
                    if (el && IsCodedTextVR(el->GetVR()))
                        ReencodeTextValue(el, removedSet, charset);
            }
        }
    }
    delete removed;
    UpdateItemLengths(item ? item : sequence);
    UpdateItemGroupLengths(sequence, group);
    return removed != nullptr;
}
