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

int ValueSwapUnit(const QString& vr)
{
    if (vr.size() != 2)
        return 0;
    static const struct { const char* code; int unit; } kUnits[] = {
        {"AT", 2}, {"OW", 2}, {"SS", 2}, {"US", 2},
        {"FL", 4}, {"OF", 4}, {"OL", 4}, {"SL", 4}, {"UL", 4},
        {"FD", 8}, {"OD", 8}, {"SV", 8}, {"UV", 8},
    };
    for (const auto& u : kUnits)
        if (vr.at(0) == QLatin1Char(u.code[0]) && vr.at(1) == QLatin1Char(u.code[1]))
            return u.unit;
    return 0;
}

void SwapValueUnits(uint8_t* data, uint64_t length, int unit)
{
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

QByteArray TransferSyntaxOf(const CDicomTag* element)
{
    if (!element)
        return {};
    QByteArray bytes = element->GetValueByteArray();
    qsizetype end = bytes.size();
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
        --end;
    qsizetype begin = 0;
    while (begin < end && bytes[begin] == ' ')
        ++begin;
    return bytes.mid(begin, end - begin);
}

void SetGroupLengthValue(CDicomTag* element, uint32_t value)
{
    if (!element)
        return;
    uint8_t* block = static_cast<uint8_t*>(VLAlloc(4));
    if (!block) {
        element->SetRawValue(0, 0, nullptr);
        return;
    }
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<uint8_t>(value >> (8 * i));
    element->SetRawValue(4, 0, block);
}

bool IsItemTag(const CDicomTag* t) { return t->m_nGroup == 0xFFFE && t->m_nElement == 0xE000; }

bool IsPixelDataTag(const CDicomTag* t) { return t->m_nGroup == 0x7FE0 && t->m_nElement == 0x0010; }

bool InSequenceForm(const CDicomTag* t, bool explicitVR)
{
    const bool undefined = t->m_Value.IsUndefinedLength();
    const QString vr = t->GetVR();
    return vr == QLatin1String("SQ") || (!explicitVR && undefined) || (vr == QLatin1String("UN") && undefined);
}

ExplicitVRScope::ExplicitVRScope(CDicomHeader& h, bool explicitVR) : m_h(h), m_saved(h.m_bExplicitVR)
{
    h.m_bExplicitVR = explicitVR;
}

ExplicitVRScope::~ExplicitVRScope() { m_h.m_bExplicitVR = m_saved; }
