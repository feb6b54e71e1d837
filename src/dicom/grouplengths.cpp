// Lengths made to agree with the encoding a data set is about to be written
// in: which length field holds each value, sequence and item lengths, and
// every group length element. The byte counts come from the encoded-length
// rules (encodedlength.cpp).
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kUndefined = CTagData::kUndefinedLength;


// Moves a length into the field the encoding reads it from. A value too long
// for the 16-bit field stays in the 32-bit one (it is written as UN).
void NormaliseLength(const CDicomHeader& h, CDicomTag* e, bool explicitVR)
{
    if (e->m_nGroup == 0xFFFE)
        return;
    CTagData& v = e->m_Value;
    if (CDicomVR::HasLongLength(e->GetVR())) {
        if (v.m_nLongLength == 0 && v.m_nShortLength != 0)
            v.MoveToLongLength();
        return;
    }
    const bool shortForm = explicitVR || (e->m_nGroup == 0x0002 && !e->m_pParent && h.m_bHasMeta);
    if (shortForm) {
        if (v.m_nShortLength == 0 && v.m_nLongLength != 0 && v.m_nLongLength != kUndefined
            && v.m_nLongLength <= CTagData::kMaxShortLength) {
            v.m_nShortLength = static_cast<uint16_t>(v.m_nLongLength);
            v.m_nLongLength = 0;
        }
    } else if (v.m_nLongLength == 0 && v.m_nShortLength != 0) {
        v.MoveToLongLength();
    }
}

// Group lengths inside one item: the sum of the other elements of the group.
void RefreshItemGroupLengths(CDicomHeader& h, CDicomTag* item)
{
    for (CDicomTag* gl : item->m_Items) {
        if (!gl || gl->m_nElement != 0x0000 || gl->m_nGroup == 0xFFFE)
            continue;
        uint64_t sum = 0;
        for (CDicomTag* other : item->m_Items)
            if (other && other != gl && other->m_nGroup == gl->m_nGroup && other->m_nElement != 0x0000)
                sum += h.MeasureElement(other);
        SetGroupLengthValue(gl, static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFEull)));
    }
}

void Recompute(CDicomHeader& h, CDicomTagList& list, bool explicitVR)
{
    for (CDicomTag* e : list) {
        if (!e)
            continue;
        // A sequence a data set held in group 0002 is written in the meta group, in its
        // explicit VR: one read in implicit VR has no VR and becomes SQ.
        const bool meta = h.IsMetaElement(e);
        if (meta && !e->m_Items.empty() && !explicitVR) {
            if (e->GetVR().isEmpty())
                e->SetVR(QStringLiteral("SQ"));
            ExplicitVRScope scope(h, true);
            CDicomTagList one{e};
            Recompute(h, one, true);
            continue;
        }
        // A VR that is no VR code (a damaged file's, read with a 16-bit length) is written
        // as UN: its own two bytes left the length field to a guess, and first in a bare
        // data set they made the next read take implicit VR.
        if ((explicitVR || meta) && e->m_nGroup != 0xFFFE) {
            const QString code = e->GetVR();
            if (!code.isEmpty() && !CDicomVR::IsStandardCode(code))
                e->SetVR(QStringLiteral("UN"));
        }
        // An element without VR that holds items (a private sequence read in
        // implicit VR), or one of undefined length whose VR is no sequence's
        // (implicit VR reads any undefined length as items), is written in
        // explicit VR as a UN sequence, whose items stay implicit VR.
        const QString vr = e->GetVR();
        const bool undefined = e->m_Value.IsUndefinedLength();
        if (explicitVR && e->m_nGroup != 0xFFFE && !IsPixelDataTag(e)
            && ((vr.isEmpty() && (!e->m_Items.empty() || undefined))
                || (undefined && vr != QLatin1String("SQ") && vr != QLatin1String("UN")))) {
            e->SetVR(QStringLiteral("UN"));
            e->m_Value.m_nShortLength = 0;
            e->m_Value.m_nLongLength = kUndefined;
        }
        NormaliseLength(h, e, explicitVR);
        if (e->m_Items.empty()) {
            // A sequence without items (one the data ended in, or one emptied) holds nothing:
            // a length kept from the file would claim bytes the writer does not write.
            if (!IsItemTag(e) && InSequenceForm(e, explicitVR) && !e->m_Value.IsUndefinedLength() && !e->GetData()) {
                e->m_Value.m_nShortLength = 0;
                e->m_Value.m_nLongLength = 0;
            }
            continue;
        }
        const bool sequence = !IsItemTag(e) && InSequenceForm(e, explicitVR);
        const bool childrenExplicit = explicitVR && !(sequence && e->GetVR() == QLatin1String("UN"));
        Recompute(h, e->m_Items, childrenExplicit);
        if (IsItemTag(e)) {
            ExplicitVRScope scope(h, explicitVR);
            RefreshItemGroupLengths(h, e);
            continue;
        }
        if (!sequence)
            continue;
        // Every item of defined length gets the byte count of its elements,
        // also inside sequences of undefined length.
        ExplicitVRScope scope(h, explicitVR);
        const uint32_t total = h.GetEncodedLength(e);
        if (e->GetVR() == QLatin1String("SQ") && !e->m_Value.IsUndefinedLength()) {
            const uint32_t header = explicitVR ? 12 : 8;
            e->m_Value.m_nShortLength = 0;
            e->m_Value.m_nLongLength = total >= header ? total - header : 0;
        }
    }
}

void ComputeAll(CDicomHeader& h, CDicomTagList& list, bool explicitVR)
{
    {
        ExplicitVRScope scope(h, explicitVR);
        Recompute(h, list, explicitVR);
    }
    // The data set's group-length upkeep, once per distinct group of the list.
    bool first = true;
    uint16_t previous = 0;
    std::vector<uint16_t> groups;
    for (const CDicomTag* e : list) {
        if (!e)
            continue;
        if (first || e->m_nGroup != previous)
            groups.push_back(e->m_nGroup);
        first = false;
        previous = e->m_nGroup;
    }
    for (uint16_t g : groups)
        h.UpdateGroupLength(g);
}

}  // namespace

void CDicomHeader::ComputeGroupLengthsExplicit(CDicomTagList& list) { ComputeAll(*this, list, true); }
void CDicomHeader::ComputeGroupLengthsImplicit(CDicomTagList& list) { ComputeAll(*this, list, false); }

void CDicomHeader::AddGroupLengths(bool alreadyKept)
{
    if (alreadyKept)
        return;
    for (CDicomTag* e : *this)
        if (e && e->m_VR.Equals(QStringLiteral("SQ")))
            AddItemGroupLengths(e);
    std::vector<uint16_t> groups;
    for (size_t i = 0; i < size(); ++i) {
        const CDicomTag* e = (*this)[i];
        if (e && (groups.empty() || groups.back() != e->m_nGroup))
            groups.push_back(e->m_nGroup);
    }
    for (uint16_t g : groups) {
        if (g == 0xFFFE || FindTag(g, 0x0000))
            continue;
        CDicomTag length(g, 0x0000);
        length.SetVR(QStringLiteral("UL"));
        InsertTagRaw(&length);
        UpdateGroupLength(g);
    }
}
