/*
 * Turns the elements of one ultrasound region item into a plain record and frees the records a
 * region list owns. Reading starts from a default record, takes the group 0018 elements in the
 * order the item holds them, and finally adapts the vertical values to the height scaling of the
 * frame images. The lookup tables depend on that order, since each is checked against a count read
 * earlier in the same pass. A record keeps a bare pointer to its source item, so that pointer is
 * good only while the item exists.
 */
#include "pixeldata/usregion.h"
#include "dicom/dicomtag.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

template <typename T>
bool CopyTable(std::vector<T>& table, const CDicomTag* tag, uint32_t count)
{
    // Clearing first means that a rejected table ends up empty instead of keeping older values.
    // The byte length must match exactly: 10 entries need 40 bytes as uint32_t and 80 as double.
    table.clear();
    if (count == 0 || !tag->GetData() || uint64_t(tag->GetLength()) != uint64_t(count) * sizeof(T))
        return false;
    table.resize(count);
    // Copying by memcpy makes no demand on the alignment of the element's data; the values are
    // taken in the byte order in which they are held.
    std::memcpy(table.data(), tag->GetData(), size_t(count) * sizeof(T));
    return true;
}

// trunc(value x r + 0.5), held to the field's range (a ratio above 1 can
// carry a hostile value past it).
template <typename T>
T Scaled(T value, double r)
{
    // 75 at a ratio of 1.25 is 93.75, plus 0.5 is 94.25, which gives 94.
    const double v = std::trunc(double(value) * r + 0.5);
    // Clamping has to come before the cast, because converting a double outside the target type's
    // range is undefined behaviour.
    return static_cast<T>(std::clamp(v, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max())));
}

}  // namespace

MCUSRegion* ReadUSRegion(MCUSRegion* region, const CDicomTag* item, double aspectRatio)
{
    if (!region)
        return nullptr;
    *region = MCUSRegion();
    // Set before the null check, so a record made from a null item is all defaults with a null
    // pItem.
    region->pItem = item;
    if (!item)
        return region;
    MCUSRegion& r = *region;
    for (const CDicomTag* tag : item->m_Items) {
        if (!tag || tag->m_nGroup != 0x0018)
            continue;
        // Read for every element of the group, but the cases for floating-point values and tables
        // ignore it. If an element occurs twice, the later one wins.
        const int iv = tag->GetIntValue();
        switch (tag->m_nElement) {
        case 0x6018: r.nRegionMinX0 = static_cast<uint32_t>(iv); break;
        case 0x601A: r.nRegionMinY0 = static_cast<uint32_t>(iv); break;
        case 0x601C: r.nRegionMaxX1 = static_cast<uint32_t>(iv); break;
        case 0x601E: r.nRegionMaxY1 = static_cast<uint32_t>(iv); break;
        case 0x6020: r.nReferencePixelX0 = iv; break;
        case 0x6022: r.nReferencePixelY0 = iv; break;
        case 0x6024: r.nPhysicalUnitsX = static_cast<uint16_t>(iv); break;
        case 0x6026: r.nPhysicalUnitsY = static_cast<uint16_t>(iv); break;
        case 0x602C: r.dPhysicalDeltaX = tag->GetFloatValue(); break;
        case 0x602E: r.dPhysicalDeltaY = tag->GetFloatValue(); break;
        case 0x6028: r.dReferencePhysicalValueX = tag->GetFloatValue(); break;
        case 0x602A: r.dReferencePhysicalValueY = tag->GetFloatValue(); break;
        case 0x6012: r.nRegionSpatialFormat = static_cast<uint16_t>(iv); break;
        case 0x6014: r.nRegionDataType = static_cast<uint16_t>(iv); break;
        case 0x6016: r.nRegionFlags = static_cast<uint32_t>(iv); break;
        case 0x6030: r.nTransducerFrequency = static_cast<uint32_t>(iv); break;
        case 0x6032: r.nPulseRepetitionFrequency = static_cast<uint32_t>(iv); break;
        case 0x6034: r.dDopplerCorrectionAngle = tag->GetFloatValue(); break;
        case 0x6036: r.dSteeringAngle = tag->GetFloatValue(); break;
        case 0x6039: r.nDopplerSampleVolumeX = iv; break;
        case 0x603B: r.nDopplerSampleVolumeY = iv; break;
        case 0x603D: r.nTMLinePositionX0 = iv; break;
        case 0x603F: r.nTMLinePositionY0 = iv; break;
        case 0x6041: r.nTMLinePositionX1 = iv; break;
        case 0x6043: r.nTMLinePositionY1 = iv; break;
        case 0x6044: r.nPixelComponentOrganization = static_cast<uint16_t>(iv); break;
        case 0x6046: r.nPixelComponentMask = static_cast<uint32_t>(iv); break;
        case 0x6048: r.nPixelComponentRangeStart = static_cast<uint32_t>(iv); break;
        case 0x604A: r.nPixelComponentRangeStop = static_cast<uint32_t>(iv); break;
        case 0x604C: r.nPixelComponentPhysicalUnits = static_cast<uint16_t>(iv); break;
        case 0x604E: r.nPixelComponentDataType = static_cast<uint16_t>(iv); break;
        // Counts size the tables: read unsigned.
        case 0x6050: r.nTableBreakPoints = tag->GetUnsignedValue(); break;
        case 0x6056: r.nTableEntries = tag->GetUnsignedValue(); break;
        // The result is not looked at: a table of the wrong length stays empty while its count
        // keeps the value read. Go by the vector's size, not the count, when indexing.
        case 0x6052: CopyTable(r.XBreakPoints, tag, r.nTableBreakPoints); break;
        case 0x6054: CopyTable(r.YBreakPoints, tag, r.nTableBreakPoints); break;
        case 0x6058: CopyTable(r.PixelValues, tag, r.nTableEntries); break;
        case 0x605A: CopyTable(r.ParameterValues, tag, r.nTableEntries); break;
        default: break;
        }
    }
    // The frame images are scaled in height by the ratio (vertical over horizontal
    // pixel size), above and below 1 alike: the Y values follow them.
    const double ratio = aspectRatio;
    // A ratio of 0, a negative one or NaN fails the first test and changes nothing.
    if (ratio > 0.0 && ratio != 1.0) {
        // The spacing is divided where the coordinates are multiplied, so physical heights stay
        // the same: 200 rows of 0.1 become 250 rows of 0.08 at a ratio of 1.25, both 20.
        r.dPhysicalDeltaY /= ratio;
        r.nRegionMinY0 = Scaled(r.nRegionMinY0, ratio);
        r.nRegionMaxY1 = Scaled(r.nRegionMaxY1, ratio);
        r.nTMLinePositionY0 = Scaled(r.nTMLinePositionY0, ratio);
        r.nTMLinePositionY1 = Scaled(r.nTMLinePositionY1, ratio);
    }
    return region;
}

void MCUSRegionList::Clear()
{
    // The list holds raw owning pointers, so pointers obtained from GetAt or GetCurrent dangle
    // after this. m_nCurrent is not reset; GetCurrent returns null until the list is long enough
    // again.
    for (MCUSRegion* region : m_Regions)
        delete region;
    m_Regions.clear();
    m_Regions.shrink_to_fit();
}
