// How many bytes elements, items and sequences occupy in the data set's
// current encoding, headers included. The writer emits exactly these counts.
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include "platform/memory.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kMaxCount = 0xFFFFFFFEull;   // all ones would read as undefined

uint32_t Clamp32(uint64_t n) { return static_cast<uint32_t>(std::min(n, kMaxCount)); }


void SetLongLength(CDicomTag* t, uint32_t length)
{
    t->m_Value.m_nShortLength = 0;
    t->m_Value.m_nLongLength = length;
}

uint64_t ElementLength(CDicomHeader& h, CDicomTag* e, bool store);

uint64_t ItemLength(CDicomHeader& h, CDicomTag* item, bool store)
{
    if (!item)
        return 0;
    const bool undefined = item->m_Value.IsUndefinedLength();
    uint64_t sum = 8;
    if (!item->m_Items.empty()) {
        for (CDicomTag* child : item->m_Items)
            if (child && !IsDelimiterTag(child))
                sum += ElementLength(h, child, store);
    } else if (!undefined && item->GetData()) {
        sum += item->GetLength();   // a fragment of encapsulated pixel data
    }
    if (undefined)
        return sum + 8;
    if (store && !item->GetData())
        SetLongLength(item, Clamp32(sum - 8));
    return sum;
}

uint64_t ElementLength(CDicomHeader& h, CDicomTag* e, bool store)
{
    if (!e)
        return 0;
    // The meta group is explicit VR whatever the data set's encoding, its sequences too.
    if (!h.m_bExplicitVR && h.IsMetaElement(e)) {
        ExplicitVRScope scope(h, true);
        return ElementLength(h, e, store);
    }
    const uint64_t header = h.m_bExplicitVR ? 12 : 8;
    const bool undefined = e->m_Value.IsUndefinedLength();
    const bool pixelData = e->m_nGroup == 0x7FE0 && e->m_nElement == 0x0010;

    if (InSequenceForm(e, h.m_bExplicitVR) && !IsItemTag(e)) {
        const bool saved = h.m_bExplicitVR;
        if (e->GetVR() == QLatin1String("UN"))
            h.m_bExplicitVR = false;   // the items of a UN sequence are implicit VR
        uint64_t sum = header;
        for (CDicomTag* child : e->m_Items) {
            if (!child || IsDelimiterTag(child))
                continue;
            if (IsItemTag(child) || child->m_Value.IsUndefinedLength())
                sum += ItemLength(h, child, store);
            else
                sum += ElementLength(h, child, store);
        }
        h.m_bExplicitVR = saved;
        return undefined ? sum + 8 : sum;
    }
    if (IsItemTag(e))
        return ItemLength(h, e, store);
    if (pixelData && undefined) {
        uint64_t sum = header;
        for (const CDicomTag* child : e->m_Items)
            if (child)
                sum += uint64_t(child->m_Value.m_nLongLength == CTagData::kUndefinedLength ? 0
                                                                                        : child->GetLength()) + 8;
        return sum + 8;
    }
    if (pixelData && !e->m_pParent && h.IsNativeTransferSyntax()) {
        // Native frames are held as fragments; the element's own value is empty.
        auto* pixels = dynamic_cast<CDicomTag7FE0*>(e);
        if (pixels && pixels->HasNativeValue() && !pixels->GetData()) {
            const uint64_t total = pixels->GetNativeLength();
            // Written with one pad byte when odd, so count it as the writer emits it.
            SetLongLength(pixels, Clamp32(total + (total & 1)));
        }
    }
    // Pixel data of defined length has the header its VR gives it, as any element (one read
    // with another VR than OB or OW was counted with the long header and written with the
    // short one, and its item's length then claimed 4 bytes more than it held).
    const uint32_t length = e->GetLength();
    if (h.m_bExplicitVR || (e->m_nGroup == 0x0002 && !e->m_pParent))
        return uint64_t(length) + (UsesLongHeader(e->GetVR(), length) ? 12 : 8);
    return uint64_t(length) + 8;
}

}  // namespace

uint32_t CDicomHeader::GetEncodedLength(CDicomTag* element) { return Clamp32(ElementLength(*this, element, true)); }
uint32_t CDicomHeader::MeasureElement(CDicomTag* element) { return Clamp32(ElementLength(*this, element, false)); }
uint32_t CDicomHeader::GetItemLength(CDicomTag* item) { return Clamp32(ItemLength(*this, item, true)); }
uint32_t CDicomHeader::MeasureItem(CDicomTag* item) { return Clamp32(ItemLength(*this, item, false)); }

uint32_t CDicomHeader::GetItemsLength(CDicomTag* sequence)
{
    if (!sequence)
        return 0;
    uint64_t sum = 0;
    for (CDicomTag* item : sequence->m_Items)
        sum += ItemLength(*this, item, true);
    return Clamp32(sum);
}


void CDicomHeader::UpdateItemLengths(CDicomTag* element)
{
    CDicomTag* e = element;
    while (e) {
        // Only containers get their length from their children: a plain
        // element keeps its value length.
        const bool container = IsItemTag(e) || InSequenceForm(e, m_bExplicitVR) || !e->m_Items.empty();
        if (container && !e->m_Value.IsUndefinedLength()) {
            uint64_t total = 0;
            for (CDicomTag* child : e->m_Items)
                total += ElementLength(*this, child, false);
            CDicomTag* groupLength = nullptr;
            uint64_t groupSum = 0;
            for (CDicomTag* child : e->m_Items) {
                if (!child || child->m_nGroup != e->m_nGroup)
                    continue;
                if (child->m_nElement == 0x0000) {
                    if (!groupLength)
                        groupLength = child;
                } else {
                    groupSum += ElementLength(*this, child, false);
                }
            }
            if (groupLength)
                SetGroupLengthValue(groupLength, Clamp32(groupSum));
            if (!e->GetData())
                SetLongLength(e, Clamp32(total));
        }
        if (!e->m_pParent) {
            UpdateGroupLength(e->m_nGroup);
            break;
        }
        e = e->m_pParent;
    }
}
