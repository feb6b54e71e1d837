// The ultrasound region list of a data set, rebuilt from (0018,6011).
#include "dicom/dicomheader.h"
#include "pixeldata/usregion.h"
#include <new>

void MCUSRegionList::Load(const CDicomHeader* header)
{
    Clear();
    if (!header)
        return;
    if (header->GetModality().compare(QLatin1String("US"), Qt::CaseInsensitive) != 0)
        return;
    const CDicomTag* sequence = header->FindTag(0x0018, 0x6011);
    if (!sequence)
        return;
    for (const CDicomTag* item : sequence->m_Items) {
        if (!item || item->m_Items.empty())
            continue;
        auto* region = new (std::nothrow) MCUSRegion;
        if (!region)
            continue;
        ReadUSRegion(region, item, header->m_dPixelAspectRatio);
        Add(region);
    }
}
