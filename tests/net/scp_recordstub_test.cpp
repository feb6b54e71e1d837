// Stand-in definitions of the series record, weak so that the network library's own win once it
// has them: the responder's tests link before the records land.
#include "dicom/dicomfile.h"
#include "net/netrecords.h"

#define VL_WEAK __attribute__((weak))

VL_WEAK MCNetSeriesRecord::MCNetSeriesRecord() = default;
VL_WEAK MCNetSeriesRecord::~MCNetSeriesRecord() = default;
VL_WEAK MCNetSeriesRecord::MCNetSeriesRecord(MCNetSeriesRecord&&) noexcept = default;
VL_WEAK MCNetSeriesRecord& MCNetSeriesRecord::operator=(MCNetSeriesRecord&&) noexcept = default;

VL_WEAK MCNetSeriesRecord::MCNetSeriesRecord(const MCNetSeriesRecord& other)
    : m_strSeriesUID(other.m_strSeriesUID), m_nCount(other.m_nCount), m_transfer(other.m_transfer)
{
    if (other.m_pFirstDataSet)
        m_pFirstDataSet = std::make_unique<CDicomFile>(other.m_pFirstDataSet.get());
}

VL_WEAK MCNetSeriesRecord& MCNetSeriesRecord::operator=(const MCNetSeriesRecord& other)
{
    if (this != &other) {
        m_strSeriesUID = other.m_strSeriesUID;
        m_nCount = other.m_nCount;
        m_transfer = other.m_transfer;
        m_pFirstDataSet.reset(other.m_pFirstDataSet ? new CDicomFile(other.m_pFirstDataSet.get()) : nullptr);
    }
    return *this;
}

VL_WEAK void MCNetSeriesRecord::SetFirstDataSet(const CDicomHeader& dataSet)
{
    m_pFirstDataSet = std::make_unique<CDicomFile>(&dataSet);
}
