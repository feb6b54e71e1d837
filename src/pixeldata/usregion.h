#pragma once
// One ultrasound region from an item of the Sequence of Ultrasound Regions
// (0018,6011), with coordinates scaled for the pixel aspect ratio like the
// frame images, and the list of them a data set keeps.
#include <cstddef>
#include <cstdint>
#include <vector>

class CDicomTag;
class CDicomHeader;

struct MCUSRegion {
    const CDicomTag* pItem = nullptr;       // the (FFFE,E000) item it was read from; not owned
    uint32_t nRegionMinX0 = 0;              // (0018,6018)
    uint32_t nRegionMinY0 = 0;              // (0018,601A)
    uint32_t nRegionMaxX1 = 0;              // (0018,601C)
    uint32_t nRegionMaxY1 = 0;              // (0018,601E)
    int32_t nReferencePixelX0 = 0;          // (0018,6020)
    int32_t nReferencePixelY0 = 0;          // (0018,6022)
    uint16_t nPhysicalUnitsX = 0;           // (0018,6024)
    uint16_t nPhysicalUnitsY = 0;           // (0018,6026)
    double dPhysicalDeltaX = 0.0;           // (0018,602C)
    double dPhysicalDeltaY = 0.0;           // (0018,602E)
    double dReferencePhysicalValueX = 0.0;  // (0018,6028)
    double dReferencePhysicalValueY = 0.0;  // (0018,602A)
    uint16_t nRegionSpatialFormat = 0;      // (0018,6012)
    uint16_t nRegionDataType = 0;           // (0018,6014)
    uint32_t nRegionFlags = 0;              // (0018,6016)
    uint32_t nTransducerFrequency = 0;      // (0018,6030)
    uint32_t nPulseRepetitionFrequency = 0; // (0018,6032)
    double dDopplerCorrectionAngle = 0.0;   // (0018,6034)
    double dSteeringAngle = 0.0;            // (0018,6036)
    int32_t nDopplerSampleVolumeX = 0;      // (0018,6039)
    int32_t nDopplerSampleVolumeY = 0;      // (0018,603B)
    int32_t nTMLinePositionX0 = 0;          // (0018,603D)
    int32_t nTMLinePositionY0 = 0;          // (0018,603F)
    int32_t nTMLinePositionX1 = 0;          // (0018,6041)
    int32_t nTMLinePositionY1 = 0;          // (0018,6043)
    uint16_t nPixelComponentOrganization = 0;  // (0018,6044)
    uint32_t nPixelComponentMask = 0;          // (0018,6046)
    uint32_t nPixelComponentRangeStart = 0;    // (0018,6048)
    uint32_t nPixelComponentRangeStop = 0;     // (0018,604A)
    uint16_t nPixelComponentPhysicalUnits = 0; // (0018,604C)
    uint16_t nPixelComponentDataType = 0;      // (0018,604E)
    uint32_t nTableBreakPoints = 0;            // (0018,6050)
    std::vector<uint32_t> XBreakPoints;        // (0018,6052); empty when absent
    std::vector<double> YBreakPoints;          // (0018,6054)
    uint32_t nTableEntries = 0;                // (0018,6056)
    std::vector<uint32_t> PixelValues;         // (0018,6058)
    std::vector<float> ParameterValues;        // (0018,605A)
};

// Fills the record from the item (zeroed first; a null item leaves it so) and
// returns it. Coordinates are scaled for the pixel aspect ratio along the Y axis,
// as the frame images are in height; 0 and 1 leave them alone.
MCUSRegion* ReadUSRegion(MCUSRegion* region, const CDicomTag* item, double aspectRatio);

// The ultrasound regions of a data set, in item order, with the current one.
class MCUSRegionList {
public:
    MCUSRegionList() = default;
    MCUSRegionList(const MCUSRegionList&) = delete;
    MCUSRegionList& operator=(const MCUSRegionList&) = delete;
    ~MCUSRegionList() { Clear(); }

    // Deletes every record and releases the storage.
    void Clear();
    // Rebuilt from the data set's (0018,6011) when its modality is US
    // (empty otherwise); the current index stays (dicom/usregionlist.cpp).
    void Load(const CDicomHeader* header);
    // Appends a record (ownership passes).
    void Add(MCUSRegion* region) { if (region) m_Regions.push_back(region); }
    size_t GetCount() const { return m_Regions.size(); }
    MCUSRegion* GetAt(size_t index) const { return index < m_Regions.size() ? m_Regions[index] : nullptr; }
    MCUSRegion* GetCurrent() const { return GetAt(m_nCurrent); }

    std::vector<MCUSRegion*> m_Regions;   // owned
    uint64_t m_nCurrent = 0;              // moved only by the region commands
};
