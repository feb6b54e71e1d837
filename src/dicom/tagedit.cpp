// Editing a data set so that the list stays sorted, group lengths stay right
// and a change of (0008,0005) re-encodes the text values; the data set copy.
#include "dicom/charset.h"
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include "platform/memory.h"
#include <cstring>
#include <set>

namespace {

// Edits the element list of a data set and copies whole data sets. An insert notes the character
// set, changes the list, re-encodes the texts if (0008,0005) now names another set, and then
// recomputes the length of the group it touched; the order matters because re-encoding can change
// value sizes. A deletion only recomputes the group length. Lengths are worked out from the
// inside, the items of sequences before the sum of the group. Editing a group length element
// itself starts no recomputation.
bool IsCharsetTag(const CDicomTag* t) { return t->m_nGroup == 0x0008 && t->m_nElement == 0x0005; }

// The VRs whose values are re-encoded when the character set changes.
bool IsCodedTextVR(const QString& vr)
{
    return vr == QLatin1String("SH") || vr == QLatin1String("LO") || vr == QLatin1String("ST")
        || vr == QLatin1String("LT") || vr == QLatin1String("PN") || vr == QLatin1String("UT");
}

// An absent and an empty (0008,0005) count alike. With an empty fallback the result tells whether
// the item names a set of its own, which is how ReencodeItemTexts uses it.
QString ItemCharset(const CDicomTag* item, const QString& fallback)
{
    const CDicomTag* cs = item->FindChild(0x0008, 0x0005);
    if (!cs)
        return fallback;
    const QString text = cs->GetValueText(QString());
    return text.isEmpty() ? fallback : text;
}

}  // namespace

// ---------------------------------------------------------------------------

CDicomHeader::CDicomHeader(const CDicomHeader& source)
    : CTagArray()
{
    m_dRescaleSlope = 1.0;
    m_strFileName = source.m_strFileName;
    m_strFolder = source.m_strFolder;
    m_strFilePath = source.m_strFilePath;
    if (source.m_pTrailingBytes && source.m_nTrailingLength) {
        // If the allocation fails, the copy goes without trailing bytes; it does not share the
        // block of source.
        auto* block = static_cast<uint8_t*>(VLAlloc(source.m_nTrailingLength));
        if (block) {
            std::memcpy(block, source.m_pTrailingBytes, source.m_nTrailingLength);
            SetTrailingBytes(block, source.m_nTrailingLength);
        }
    }
    std::memcpy(m_Preamble, source.m_Preamble, sizeof m_Preamble);
    std::memcpy(m_szPrefix, source.m_szPrefix, sizeof m_szPrefix);
    m_bHeaderOnly = source.m_bHeaderOnly;
    m_bFirstFrameOnly = source.m_bFirstFrameOnly;
    m_bHasMeta = source.m_bHasMeta;
    m_bExplicitVR = source.m_bExplicitVR;
    m_bLittleEndian = source.m_bLittleEndian;
    m_bKeepGroupLengths = source.m_bKeepGroupLengths;
    m_bWindowPresent = source.m_bWindowPresent;
    m_Window = source.m_Window;
    m_bRescalePresent = source.m_bRescalePresent;
    m_dRescaleIntercept = source.m_dRescaleIntercept;
    m_dRescaleSlope = source.m_dRescaleSlope;
    m_nRescaleType = source.m_nRescaleType;
    m_nCompressionQuality = source.m_nCompressionQuality;
    m_nDecodedSizeEstimate = source.m_nDecodedSizeEstimate;

    // Pixel data is copied as a plain element: its value and items, no frames.
    reserve(source.size());
    // Each element is cloned, so neither data set holds pointers to the other's elements. Empty
    // slots are dropped, which can make the copy shorter than source.
    for (const CDicomTag* tag : source)
        if (tag)
            push_back(new CDicomTag(*tag));
    ForgetTagOrder();

    // This and the steps below work on the new object, not on source, so the cloned elements must
    // be in place first.
    ReadPixelModule(*this);
    if (IsPaletteColor())
        ReadPalette(*this);
    if (GetModality().compare(QLatin1String("US"), Qt::CaseInsensitive) == 0)
        m_USRegions.Load(this);
}

// ---------------------------------------------------------------------------

bool CDicomHeader::InsertTag(const CDicomTag* element)
{
    if (!element)
        return false;
    // Read before the insert, which may replace the very element that names the set.
    const QString oldCharset = GetSpecificCharacterSet();
    // Keep what we need of element: it may be the element being replaced.
    const uint16_t group = element->m_nGroup;
    const uint16_t number = element->m_nElement;
    if (!InsertTagRaw(element))
        return false;
    // A group length handed in by the caller is not recomputed here. For other elements the update
    // comes last, after re-encoding may have resized texts of the same group.
    if (number != 0x0000) {
        if (group == 0x0008 && number == 0x0005) {
            const QString newCharset = GetSpecificCharacterSet();
            if (newCharset != oldCharset)
                ReencodeTexts(oldCharset, newCharset);
        }
        UpdateGroupLength(group);
    }
    return true;
}

bool CDicomHeader::InsertTagCopy(const CDicomTag* element)
{
    if (!element)
        return false;
    return AdoptTag(new CDicomTag(*element));
}

// Takes over a heap element: the object itself goes into the list, either in the slot of the first
// element with the same tag, which is deleted, or at its sorted place. The caller must not delete
// it afterwards.
bool CDicomHeader::AdoptTag(CDicomTag* element)
{
    if (!element)
        return false;
    const QString oldCharset = GetSpecificCharacterSet();
    const uint16_t group = element->m_nGroup;
    const uint16_t number = element->m_nElement;
    element->m_pParent = nullptr;
    bool placed = false;
    for (size_t i = 0; i < size(); ++i) {
        CDicomTag* held = (*this)[i];
        if (held && held->m_nGroup == group && held->m_nElement == number) {
            // Adopting the element that is already held must not delete it.
            if (held != element) {
                (*this)[i] = element;
                delete held;
            }
            placed = true;
            break;
        }
    }
    if (!placed) {
        // Asked before the insert changes the list. An element placed at its sorted position keeps
        // a sorted list sorted, so the earlier answer is handed on.
        const bool wasInOrder = InTagOrder();
        insert(begin() + static_cast<std::ptrdiff_t>(SortedPosition(group, number)), element);
        KeepTagOrder(wasInOrder);
    }
    if (number != 0x0000) {
        if (IsCharsetTag(element)) {
            const QString newCharset = GetSpecificCharacterSet();
            if (newCharset != oldCharset)
                ReencodeTexts(oldCharset, newCharset);
        }
        UpdateGroupLength(group);
    }
    return true;
}

bool CDicomHeader::DeleteTagAt(size_t index)
{
    if (index >= size())
        return false;
    CDicomTag* tag = (*this)[index];
    const bool wasInOrder = KnownInTagOrder();
    erase(begin() + static_cast<std::ptrdiff_t>(index));
    KeepTagOrder(wasInOrder);
    // Copied before the delete. An empty slot yields element number 0 and so skips the length
    // update.
    const uint16_t group = tag ? tag->m_nGroup : 0;
    const uint16_t number = tag ? tag->m_nElement : 0;
    delete tag;
    // Deleting a group length must not trigger the update, which could put it straight back when
    // m_bKeepGroupLengths is set.
    if (number != 0x0000)
        UpdateGroupLength(group);
    return true;
}

bool CDicomHeader::DeleteTag(uint16_t group, uint16_t element)
{
    if (InTagOrder()) {
        // In a sorted list one lookup is enough, but it gives the place where the tag would stand,
        // so whatever is found there still has to be compared.
        const size_t at = SortedPosition(group, element);
        const CDicomTag* tag = GetTagAt(at);
        return tag && tag->m_nGroup == group && tag->m_nElement == element && DeleteTagAt(at);
    }
    for (size_t i = 0; i < size(); ++i) {
        const CDicomTag* tag = (*this)[i];
        if (tag && tag->m_nGroup == group && tag->m_nElement == element)
            return DeleteTagAt(i);
    }
    return false;
}

// ---------------------------------------------------------------------------

void CDicomHeader::UpdateGroupLength(uint16_t group)
{
    if (group == 0xFFFE)
        return;
    // Top-level sequences of every group are visited, since their items may hold elements of this
    // one. It happens before the sum so that the items are measured in their updated state.
    for (CDicomTag* tag : *this)
        if (tag && tag->GetVR() == QLatin1String("SQ"))
            UpdateItemGroupLengths(tag, group);
    uint64_t sum = 0;
    for (CDicomTag* tag : *this)
        if (tag && tag->m_nGroup == group && tag->m_nElement != 0x0000)
            sum += MeasureElement(tag);
    // A group with nothing to measure loses its length element; without m_bKeepGroupLengths so
    // does each group but 0002.
    if (sum == 0 || (!m_bKeepGroupLengths && group != 0x0002)) {
        DeleteGroupLength(group);
        return;
    }
    // The meta group length is refreshed but never created then.
    if (!m_bKeepGroupLengths && !FindTag(0x0002, 0x0000))
        return;
    CDicomTag length(group, 0x0000);
    length.m_VR.SetUL();
    // Capped before the cast: 0x100000010 would otherwise wrap to 0x10, and all ones is reserved
    // for the undefined length.
    const uint32_t value = static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFEull));
    SetGroupLengthValue(&length, value);
    // Implicit VR has a 4-byte length field for every element, so the short length is moved over.
    // The meta group is explicit VR whatever the data set uses, hence the exception.
    if (length.GetData() && !(m_bExplicitVR || (m_bHasMeta && group == 0x0002)))
        length.m_Value.MoveToLongLength();
    length.PadValue();
    InsertTagRaw(&length);
}

bool CDicomHeader::DeleteGroupLength(uint16_t group)
{
    for (size_t i = 0; i < size(); ++i) {
        CDicomTag* tag = (*this)[i];
        if (tag && tag->m_nGroup == group && tag->m_nElement == 0x0000) {
            const bool wasInOrder = KnownInTagOrder();
            erase(begin() + static_cast<std::ptrdiff_t>(i));
            KeepTagOrder(wasInOrder);
            delete tag;
            return true;
        }
    }
    return false;
}

// Refreshes the group lengths that items already have and adds none. If an item holds several for
// the group, the first is set; none of them counts towards the sum.
void CDicomHeader::UpdateItemGroupLengths(CDicomTag* sequence, uint16_t group)
{
    if (!sequence)
        return;
    for (CDicomTag* item : sequence->m_Items) {
        if (!item)
            continue;
        CDicomTag* groupLength = nullptr;
        uint64_t sum = 0;
        for (CDicomTag* el : item->m_Items) {
            if (!el || el->m_nGroup != group)
                continue;
            // Inner sequences go first, as they are part of what is measured below.
            if (el->GetVR() == QLatin1String("SQ"))
                UpdateItemGroupLengths(el, group);
            if (el->m_nElement == 0x0000) {
                if (!groupLength)
                    groupLength = el;
            } else {
                sum += MeasureElement(el);
            }
        }
        if (groupLength)
            SetGroupLengthValue(groupLength, static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFEull)));
    }
}

void CDicomHeader::AddItemGroupLengths(CDicomTag* sequence)
{
    if (!sequence)
        return;
    for (CDicomTag* item : sequence->m_Items) {
        if (!item)
            continue;
        // The groups are collected up front because InsertChildCopy changes the item's list. A
        // nested sequence belongs to one group, so the loop over the groups enters it once, before
        // it is measured.
        std::vector<uint16_t> groups;
        for (const CDicomTag* el : item->m_Items)
            if (el && el->m_nGroup != 0xFFFE && std::find(groups.begin(), groups.end(), el->m_nGroup) == groups.end())
                groups.push_back(el->m_nGroup);
        for (uint16_t group : groups) {
            CDicomTag* groupLength = nullptr;
            uint64_t sum = 0;
            for (CDicomTag* el : item->m_Items) {
                if (!el || el->m_nGroup != group)
                    continue;
                if (el->GetVR() == QLatin1String("SQ"))
                    AddItemGroupLengths(el);
                if (el->m_nElement == 0x0000) {
                    if (!groupLength)
                        groupLength = el;
                } else {
                    sum += MeasureElement(el);
                }
            }
            const uint32_t value = static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFEull));
            if (groupLength) {
                SetGroupLengthValue(groupLength, value);
            } else {
                // The value is laid out as little-endian bytes: 300 becomes 2C 01 00 00. The walk
                // over the item's elements has ended here, so the insert cannot disturb it.
                uint8_t le[4];
                for (int i = 0; i < 4; ++i)
                    le[i] = static_cast<uint8_t>(value >> (8 * i));
                CDicomTag built(group, 0x0000, 4, le);
                item->InsertChildCopy(&built);
            }
        }
    }
}

// ---------------------------------------------------------------------------

void CDicomHeader::ReencodeTexts(const QString& oldCharset, const QString& newCharset)
{
    // Length upkeep below a sequence may add or remove group length elements
    // of the list: walk a snapshot of the elements that get re-encoded (group
    // lengths are never among them).
    std::vector<std::pair<CDicomTag*, bool>> work;
    for (CDicomTag* tag : *this) {
        if (!tag)
            continue;
        const QString vr = tag->GetVR();
        if (IsCodedTextVR(vr))
            work.emplace_back(tag, false);
        else if (vr == QLatin1String("SQ"))
            work.emplace_back(tag, true);
    }
    for (const auto& [tag, sequence] : work) {
        if (sequence)
            ReencodeItemTexts(tag, oldCharset, newCharset);
        else
            ReencodeTextValue(tag, oldCharset, newCharset);
    }
    // Collected before the updates, because UpdateGroupLength may insert or delete elements of
    // this list. Groups without a length element are not given one here.
    std::vector<uint16_t> groups;
    for (const CDicomTag* tag : *this)
        if (tag && tag->m_nElement == 0x0000)
            groups.push_back(tag->m_nGroup);
    for (uint16_t group : groups)
        UpdateGroupLength(group);
}

void CDicomHeader::ReencodeItemTexts(CDicomTag* sequence, const QString& oldCharset, const QString& newCharset)
{
    if (!sequence || IsNotSequenceVR(sequence->m_VR.Get()))
        return;
    for (CDicomTag* item : sequence->m_Items) {
        // An item with its own character set keeps its bytes and its label in agreement.
        if (item && ItemCharset(item, QString()).trimmed().isEmpty())
            ReencodeItem(item, oldCharset, newCharset);
    }
    // Runs after the last item, because re-encoding may have changed the sizes of their values.
    UpdateItemLengths(sequence);
}
