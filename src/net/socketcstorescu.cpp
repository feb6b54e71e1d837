/*
 * Takes one object at a time through its request: command and data PDUs are gathered into batches
 * and handed to the socket, then SendFile waits until HandleResponse reports the answer through
 * atomics. m_nPhase ties the two together: 2 marks the last batch as going out, 4 means the
 * request is settled, and an answer found in phase 3 comes too late. The association must be in
 * place before SendFile, which looks up an accepted context first. Stored objects are counted per
 * series, and Close lets the closed callback see those counts before it clears them.
 */
#include "net/socketcstorescu.h"

#include "dicom/dicomfile.h"
#include "net/netcallbacks.h"
#include "net/netdimse.h"
#include "net/netpdu.h"

#include <utility>

namespace {

// Bytes a sender may have queued ahead of what the system took before it waits.
constexpr int64_t kSendWindow = 4 * 1024 * 1024;
// PDUs gathered before they are handed to the socket together.
constexpr qsizetype kSendBatch = 256 * 1024;

// The code is padded to four digits, so status 0x122 reads "0x0122". A response that carries no
// status is worded as not sent.
QString StatusWords(const MCNetCStoreSCU::Response& r)
{
    if (!r.m_bHasStatus) return QStringLiteral("was NOT sent successfully (no status)");
    if (r.m_nStatus == 0) return QStringLiteral("was sent successfully");
    const QString code = QStringLiteral("0x") + QString::number(r.m_nStatus, 16).toUpper().rightJustified(4, '0');
    if (MCNetCStoreSCU::IsStoredStatus(r.m_nStatus))
        return QStringLiteral("was sent successfully (warning status %1)").arg(code);
    return QStringLiteral("was NOT sent successfully (status %1)").arg(code);
}

}  // namespace

MCSocketCStoreSCU::MCSocketCStoreSCU(const QString& localAETitle, const QString& peerAETitle)
    : MCSocketSCU(localAETitle, peerAETitle)
{
    m_nServiceKind = 5;
    m_strService = QStringLiteral("C-STORE");
    AppendLog(QStringLiteral("C-STORE SCU connection log\r\n") + QString(79, QLatin1Char('-')) +
              QStringLiteral("\r\n"));
    StatusChanged();
}

MCSocketCStoreSCU::~MCSocketCStoreSCU() = default;

bool MCSocketCStoreSCU::SendFile(int n, int count, const QString& sopClassUID, const QString& sopInstanceUID,
                                 const uint8_t* bytes, uint64_t length, const QString& seriesUID,
                                 const CDicomHeader* firstDataSet)
{
    // Both results are cleared first, so the answer to the previous object cannot be taken for
    // this one's.
    m_bResult = 0;
    m_nResponseStatus = -1;
    m_nMessageId = TakeNetMessageId();
    // HandleResponse matches incoming responses against this ID, so it is set before the first
    // byte of the request leaves.
    m_nAwaitedMessageId = m_nMessageId;
    LogStep(QStringLiteral("# Try to send SOP-Class-UID:%1  SOP-Instance-UID:%2 to AE Title \"%3\"...\r\n")
                .arg(sopClassUID, sopInstanceUID, m_strPeerAETitle));
    const auto notSent = [this](const QString& why) {
        m_bObjectFailed = true;
        LogStep(QStringLiteral("    - The object was NOT sent (%1)\r\n\r\n").arg(why));
        return false;
    };
    const MCNetPresentationContext context = AcceptedContext(sopClassUID);
    // Valid presentation context IDs are odd numbers, so 0 is free to mean that none was accepted.
    if (context.m_nID == 0) return notSent(QStringLiteral("its SOP class has no accepted presentation context"));
    if (!bytes || length == 0) return notSent(QStringLiteral("it has no data"));
    const uint32_t pieceMax = NetMaxPdvData(m_nPeerMaxPduLength);
    const std::unique_ptr<MCNetData> command = BuildCStorePdus(context.m_nID, sopClassUID, sopInstanceUID, nullptr, 0,
                                                               true, false, m_nMessageId, m_nPeerMaxPduLength);
    if (!command->m_nLength) return notSent(QStringLiteral("its C-STORE-RQ could not be built"));
    // The PDUs go to the socket a batch at a time: one hand-over (and one system write) per
    // piece cost more than the bytes. Each batch is written in place and handed over whole.
    const qsizetype batchRoom = kSendBatch + qsizetype(pieceMax) + 12 + qsizetype(command->m_nLength);
    QByteArray batch;
    batch.reserve(batchRoom);
    // The command shares the first batch with the leading data pieces, so a small object goes out
    // in a single hand-over.
    batch.append(reinterpret_cast<const char*>(command->m_pBuffer.get()), qsizetype(command->m_nLength));
    for (uint64_t offset = 0; offset < length;) {
        // With length 10000 and pieceMax 4096 the pieces are 4096, 4096 and 1808 bytes; the third
        // makes offset + piece equal to length and is flagged as last.
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(pieceMax, length - offset));
        const bool last = offset + piece == length;
        AppendDataPdu(batch, context.m_nID, last, bytes + offset, piece);
        offset += piece;
        // The row still counts every piece.
        SetActivityText(QString::asprintf("Sending File %d from %d (%.2f%%)", n, count,
                                          double(offset) * 100.0 / double(length)));
        StatusChanged();
        if (!last && batch.size() < kSendBatch) continue;
        // Set before the hand-over, because the node may answer as soon as the last bytes reach
        // it, while this thread is still waiting for the backlog.
        if (last) m_nPhase = 2;
        const int32_t start = NetSeconds();
        // Read beforehand, since std::exchange leaves batch empty.
        const qsizetype size = batch.size();
        // A hand-over that was not taken whole, or a failed wait for the backlog, ends the object
        // here; no response is waited for.
        if (SendTaken(std::exchange(batch, QByteArray())) != size || !WaitForSendBacklog(kSendWindow, start)) {
            m_bObjectFailed = true;
            return false;
        }
        // The exchange gave the reserved memory away too, so the next batch needs its own.
        if (!last) batch.reserve(batchRoom);
    }
    // The response can only follow the request: nothing received before it is waited for.
    Wait(false);
    if (m_nPhase != 4) LogStep(QStringLiteral("    - C-STORE request time out\r\n\r\n"));
    // -1 stands for no status and is ruled out before the cast, which would turn it into 0xFFFF.
    const int32_t status = m_nResponseStatus;
    if (m_bResult && status >= 0 && MCNetCStoreSCU::IsStoredStatus(static_cast<uint16_t>(status)))
        CountInSeries(seriesUID, firstDataSet);
    else
        m_bObjectFailed = true;
    if (n == count) {
        SetActivityText(QStringLiteral("Finished"));
        StatusChanged();
    }
    return m_bResult != 0;
}

void MCSocketCStoreSCU::CountInSeries(const QString& seriesUID, const CDicomHeader* firstDataSet)
{
    for (MCNetSeriesRecord& record : m_seriesRecords) {
        if (record.m_strSeriesUID != seriesUID) continue;
        ++record.m_nCount;
        // The header is copied once per record; a later object's header is used only if no earlier
        // one came with a header.
        if (!record.m_pFirstDataSet && firstDataSet) record.SetFirstDataSet(*firstDataSet);
        return;
    }
    MCNetSeriesRecord record;
    record.m_strSeriesUID = seriesUID;
    record.m_nCount = 1;
    if (firstDataSet) record.SetFirstDataSet(*firstDataSet);
    m_seriesRecords.push_back(std::move(record));
}

void MCSocketCStoreSCU::Close()
{
    // Closing again reports nothing more.
    if (m_nConnectState != 0 || !m_seriesRecords.empty()) NetClosedCallback.load()(this);
    // The closed callback reads the records, so they are cleared only after it has returned.
    m_seriesRecords.clear();
    MCSocketSCU::Close();
}

// One failed object outweighs later successes. With three objects answered 0x0000, 0xA700 and
// 0x0000, m_bResult ends as 1, but m_bObjectFailed is still set and the result is false.
bool MCSocketCStoreSCU::ConnectionSucceeded() const
{
    return m_bResult != 0 && !m_bObjectFailed;
}

QString MCSocketCStoreSCU::AbortLine() const
{
    return QStringLiteral("    - C-STORE request is aborted by server\r\n\r\n");
}

QString MCSocketCStoreSCU::AssociatedLine() const
{
    return QString();
}

void MCSocketCStoreSCU::HandleResponse()
{
    if (m_receiveBuffer.isEmpty()) return;
    if (static_cast<uint8_t>(m_receiveBuffer[0]) != 0x04) {
        // Only a command answering the request counts as its response.
        m_receiveBuffer.clear();
        LogStep(QStringLiteral("    - C-STORE-RSP was expected, unknown response was received\r\n\r\n"));
        m_bResult = 0;
        m_nPhase = 4;
        return;
    }
    MCNetCStoreSCU::Response response;
    uint64_t consumed = 0;
    std::vector<int32_t> otherIds;
    const auto outcome = MCNetCStoreSCU::ParseCStoreResponse(
        reinterpret_cast<const uint8_t*>(m_receiveBuffer.constData()), static_cast<uint64_t>(m_receiveBuffer.size()),
        static_cast<uint16_t>(m_nAwaitedMessageId.load()), response, consumed, otherIds);
    if (outcome == MCNetCStoreSCU::ResponseParse::Refused) {
        m_receiveBuffer.clear();
        LogStep(QStringLiteral("    - C-STORE-RSP could not be read (malformed P-DATA-TF PDU)\r\n\r\n"));
        // Outside phase 2 no fully sent request is waiting, so the malformed bytes are dropped
        // without settling anything.
        if (m_nPhase == 2) {
            m_bResult = 0;
            m_nPhase = 4;
        }
        return;
    }
    for (const int32_t id : otherIds)
        LogStep(QStringLiteral("    - A response to another request (Message ID %1) was ignored\r\n\r\n")
                    .arg(id < 0 ? QStringLiteral("none") : QString::number(id)));
    // Only the consumed bytes go. The rest stays for the next call, and without an answer the
    // phase is untouched, so SendFile keeps waiting.
    m_receiveBuffer.remove(0, static_cast<qsizetype>(consumed));
    if (outcome != MCNetCStoreSCU::ResponseParse::Answered) return;
    if (m_nPhase == 3) {
        LogStep(QStringLiteral("    - A late C-STORE-RSP was ignored\r\n\r\n"));
        return;
    }
    m_nResponseStatus = response.m_bHasStatus ? int32_t(response.m_nStatus) : -1;
    // This says that a response came, not that the object was stored; SendFile judges the status
    // separately.
    m_bResult = 1;
    LogStep(QStringLiteral("    - C-STORE-RSP was received from AE Title \"%1\"\r\n").arg(m_strPeerAETitle) +
            response.m_strDump + QStringLiteral("\r\n"));
    LogStep(QStringLiteral("# SOP-Class-UID:%1  SOP-Instance-UID:%2 %3\r\n\r\n")
                .arg(response.m_strSOPClassUID, response.m_strSOPInstanceUID, StatusWords(response)));
    // The phase is written last: once it is 4, SendFile reads m_nResponseStatus and m_bResult,
    // which must already belong to this response.
    m_nPhase = 4;
}
