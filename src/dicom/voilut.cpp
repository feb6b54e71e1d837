// The value-of-interest lookup tables of the VOI LUT Sequence (0028,3010).
#include "dicom/dicomheader.h"
#include <cstring>

namespace {

const CDicomTag* Child(const CDicomTag* item, uint16_t element)
{
    return item ? item->FindChild(0x0028, element) : nullptr;
}

uint32_t ValueLength(const CDicomTag* tag)
{
    const uint32_t length = tag->GetLength();
    return length == CTagData::kUndefinedLength ? 0 : length;
}

uint16_t Word(const CDicomTag* tag, uint32_t index)
{
    uint16_t w = 0;
    std::memcpy(&w, tag->GetData() + 2 * index, 2);
    return w;
}

}  // namespace

bool CDicomHeader::HasVOILUT() const
{
    const CDicomTag* sequence = FindTag(0x0028, 0x3010);
    if (!sequence || sequence->m_Items.empty())
        return false;
    const CDicomTag* item = sequence->m_Items.front();
    const CDicomTag* descriptor = Child(item, 0x3002);
    if (!descriptor || ValueLength(descriptor) != 6 || !descriptor->GetData())
        return false;
    const QString dvr = descriptor->GetVR();
    if (dvr != QLatin1String("US") && dvr != QLatin1String("SS"))
        return false;
    const CDicomTag* data = Child(item, 0x3006);
    if (!data)
        return false;
    const QString vr = data->GetVR();
    return vr == QLatin1String("US") || vr == QLatin1String("SS") || vr == QLatin1String("OW");
}

size_t CDicomHeader::GetVOILUTCount() const
{
    return HasVOILUT() ? FindTag(0x0028, 0x3010)->m_Items.size() : 0;
}

bool CDicomHeader::GetVOILUT(uint64_t index, std::vector<int32_t>& entries, int32_t& firstMapped) const
{
    if (!HasVOILUT())
        return false;
    entries.clear();
    const CDicomTag* sequence = FindTag(0x0028, 0x3010);
    if (index >= sequence->m_Items.size())
        return false;
    const CDicomTag* item = sequence->m_Items[static_cast<size_t>(index)];
    const CDicomTag* descriptor = Child(item, 0x3002);
    if (!descriptor || ValueLength(descriptor) != 6 || !descriptor->GetData())
        return false;
    const QString dvr = descriptor->GetVR();
    const uint16_t first = Word(descriptor, 1);
    if (dvr == QLatin1String("US") || dvr == QLatin1String("OW"))
        firstMapped = first;
    else if (dvr == QLatin1String("SS"))
        firstMapped = static_cast<int16_t>(first);
    else
        return false;
    const CDicomTag* data = Child(item, 0x3006);
    if (!data)
        return false;
    const QString vr = data->GetVR();
    const bool isSigned = vr == QLatin1String("SS");
    if (!isSigned && vr != QLatin1String("US") && vr != QLatin1String("OW"))
        return false;
    const uint32_t count = data->GetData() ? ValueLength(data) / 2 : 0;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t w = Word(data, i);
        entries.push_back(isSigned ? int32_t(static_cast<int16_t>(w)) : int32_t(w));
    }
    return true;
}
