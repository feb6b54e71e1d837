/*
 * Decides how an element is encoded: its header size, the VR written, the byte-swap unit, whether
 * its content is held as items, and which transfer syntax UID it names. Most functions work from
 * their arguments alone, but SwapValueUnits and SetGroupLengthValue change the data passed in, and
 * ExplicitVRScope changes the data set's own flag until it is destroyed. UsesLongHeader and
 * WrittenVR test the same two conditions, so a change to one needs the same change in the other.
 */
#include "dicom/encoding.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "platform/memory.h"
#include <algorithm>

const char* UncompressedSyntax(bool explicitVR, bool littleEndian)
{
    if (!explicitVR)
        return littleEndian ? kImplicitVRLittleEndian : nullptr;
    return littleEndian ? kExplicitVRLittleEndian : kExplicitVRBigEndian;
}

int ValueSwapUnit(const QString& vr) { return ValueSwapUnit(CDicomVR::KeyOfText(vr)); }

int ValueSwapUnit(uint16_t vrKey)
{
    switch (vrKey) {
    case CDicomVR::KeyOf("AT"): case CDicomVR::KeyOf("OW"): case CDicomVR::KeyOf("SS"): case CDicomVR::KeyOf("US"):
        return 2;
    case CDicomVR::KeyOf("FL"): case CDicomVR::KeyOf("OF"): case CDicomVR::KeyOf("OL"): case CDicomVR::KeyOf("SL"):
    case CDicomVR::KeyOf("UL"):
        return 4;
    case CDicomVR::KeyOf("FD"): case CDicomVR::KeyOf("OD"): case CDicomVR::KeyOf("SV"): case CDicomVR::KeyOf("UV"):
        return 8;
    default:
        return 0;
    }
}

void SwapValueUnits(uint8_t* data, uint64_t length, int unit)
{
    // A unit of 0, which ValueSwapUnit gives for the VRs it does not list, leaves the bytes
    // untouched. With length 10 and unit 4 there are 2 units: bytes 0 to 7 are reversed in fours,
    // 8 and 9 stay.
    if (!data || unit < 2)
        return;
    const uint64_t units = length / static_cast<uint64_t>(unit);
    for (uint64_t i = 0; i < units; ++i)
        std::reverse(data + i * unit, data + (i + 1) * unit);
}

bool UsesLongHeader(const QString& vr, uint32_t length)
{
    if (vr.isEmpty() || CDicomVR::HasLongLength(vr))
        return true;
    return length > CTagData::kMaxShortLength;
}

QString WrittenVR(const QString& vr, uint32_t length)
{
    if (vr.isEmpty())
        return QStringLiteral("UN");
    if (!CDicomVR::HasLongLength(vr) && length > CTagData::kMaxShortLength)
        return QStringLiteral("UN");
    return vr;
}

std::string_view TransferSyntaxView(const CDicomTag* element)
{
    const uint8_t* data = element ? element->GetData() : nullptr;
    const uint32_t length = data ? element->GetLength() : 0;
    if (length == 0 || length == CTagData::kUndefinedLength)
        return {};
    // The view points into the element's own buffer, so it must not be used once the element or
    // its value is gone; TransferSyntaxOf makes a copy.
    std::string_view bytes(reinterpret_cast<const char*>(data), length);
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0'))
        bytes.remove_suffix(1);
    while (!bytes.empty() && bytes.front() == ' ')
        bytes.remove_prefix(1);
    return bytes;
}

QByteArray TransferSyntaxOf(const CDicomTag* element)
{
    const std::string_view uid = TransferSyntaxView(element);
    return QByteArray(uid.data(), static_cast<qsizetype>(uid.size()));
}

const CDicomTag* FirstTransferSyntaxLabel(const CDicomTagList& elements)
{
    // A label of blanks alone is passed over, so a later (0002,0010) with a real value still
    // counts.
    for (const CDicomTag* tag : elements)
        if (tag && tag->m_nGroup == 0x0002 && tag->m_nElement == 0x0010 && !TransferSyntaxView(tag).empty())
            return tag;
    return nullptr;
}

void SetGroupLengthValue(CDicomTag* element, uint32_t value)
{
    // An element 0000 that is a sequence (some writer put one there, with items or
    // empty) is no group length: a 4-byte value beside it made the written sequence
    // claim 4 bytes it does not hold, and the file unreadable. It keeps what it holds.
    if (!element || !element->m_Items.empty() || InSequenceForm(element, false))
        return;
    uint8_t* block = static_cast<uint8_t*>(VLAlloc(4));
    if (!block) {
        element->SetRawValue(0, 0, nullptr);
        return;
    }
    // Shifting gives low byte first on any host: 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<uint8_t>(value >> (8 * i));
    element->SetRawValue(4, 0, block);
}

bool IsItemTag(const CDicomTag* t) { return t->m_nGroup == 0xFFFE && t->m_nElement == 0xE000; }
bool IsDelimiterTag(const CDicomTag* t)
{
    return t->m_nGroup == 0xFFFE && (t->m_nElement == 0xE00D || t->m_nElement == 0xE0DD);
}

bool IsPixelDataTag(const CDicomTag* t) { return t->m_nGroup == 0x7FE0 && t->m_nElement == 0x0010; }

bool InSequenceForm(const CDicomTag* t, bool explicitVR)
{
    const bool undefined = t->m_Value.IsUndefinedLength();
    const uint16_t vr = t->GetVRKey();
    // Encapsulated pixel data in explicit VR (OB, undefined length) is therefore no sequence,
    // while the same undefined length in implicit VR is.
    return vr == CDicomVR::KeyOf("SQ") || (!explicitVR && undefined) || (vr == CDicomVR::KeyOf("UN") && undefined);
}

ExplicitVRScope::ExplicitVRScope(CDicomHeader& h, bool explicitVR) : m_h(h), m_saved(h.m_bExplicitVR)
{
    h.m_bExplicitVR = explicitVR;
}

ExplicitVRScope::~ExplicitVRScope() { m_h.m_bExplicitVR = m_saved; }
