/*
 * Fills and compares the records the user interface keeps of connections and received series, and
 * copies series records deeply, so that each one owns its own first data set.
 */
#include "net/netrecords.h"

#include "dicom/dicomfile.h"
#include "net/socket.h"

void MCSocketData::Refresh(const MCSocket& socket)
{
    m_nConnection = socket.m_nConnection;
    m_strService = socket.m_strService;
    m_strRole = socket.m_strRole;
    m_strPeerAETitle = socket.GetPeerAETitle();
    m_strStateText = socket.GetStateText();
    m_strActivityText = socket.GetActivityText();
    m_strResultText = socket.GetResultText();
}

const QString& MCSocketData::Text(int column) const
{
    // A static empty text lets an unknown column return a reference that stays valid.
    static const QString none;
    switch (column) {
    case 0: return m_strService;
    case 1: return m_strRole;
    case 2: return m_strPeerAETitle;
    case 3: return m_strStateText;
    case 4: return m_strActivityText;
    case 5: return m_strResultText;
    default: return none;
    }
}

bool MCNetTransfer::operator==(const MCNetTransfer& other) const
{
    // Leaving the date out makes a series that was filed again equal to its earlier entry, which
    // LoadNetTransferList uses to drop the older one.
    for (int i = 0; i < kFieldCount; ++i)
        if (i != TransferDate && m_fields[std::size_t(i)] != other.m_fields[std::size_t(i)])
            return false;
    return true;
}

namespace {

std::unique_ptr<CDicomFile> CopyWithoutPixels(const CDicomHeader* source)
{
    return source ? std::make_unique<CDicomFile>(source) : nullptr;
}

}  // namespace

// Defaulted here because the header only forward-declares CDicomFile, and unique_ptr needs the
// complete type to delete it.
MCNetSeriesRecord::MCNetSeriesRecord() = default;
MCNetSeriesRecord::~MCNetSeriesRecord() = default;
MCNetSeriesRecord::MCNetSeriesRecord(MCNetSeriesRecord&&) noexcept = default;
MCNetSeriesRecord& MCNetSeriesRecord::operator=(MCNetSeriesRecord&&) noexcept = default;

MCNetSeriesRecord::MCNetSeriesRecord(const MCNetSeriesRecord& other)
    : m_strSeriesUID(other.m_strSeriesUID),
      m_nCount(other.m_nCount),
      m_transfer(other.m_transfer),
      m_pFirstDataSet(CopyWithoutPixels(other.m_pFirstDataSet.get()))
{
}

MCNetSeriesRecord& MCNetSeriesRecord::operator=(const MCNetSeriesRecord& other)
{
    if (this != &other) {
        m_strSeriesUID = other.m_strSeriesUID;
        m_nCount = other.m_nCount;
        m_transfer = other.m_transfer;
        m_pFirstDataSet = CopyWithoutPixels(other.m_pFirstDataSet.get());
    }
    return *this;
}

void MCNetSeriesRecord::SetFirstDataSet(const CDicomHeader& dataSet)
{
    // The copy is made before the old data set is freed, so the record's own data set may be
    // passed in.
    m_pFirstDataSet = CopyWithoutPixels(&dataSet);
}
