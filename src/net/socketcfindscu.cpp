/*
 * Sends one C-FIND request over an association and gathers the identifiers of the answer. Query
 * stores its arguments in members, associates, lets SendFindRQ send and wait, then releases;
 * HandleResponse parses the received bytes and ends the wait by setting m_nPhase to 4. m_bPending
 * links the two: while it is set, a wait that runs out is started again instead of counting as a
 * time-out.
 */
#include "net/socketcfindscu.h"

#include "net/netdimse.h"

MCSocketCFindSCU::MCSocketCFindSCU(const QString& localAETitle, const QString& peerAETitle)
    : MCSocketSCU(localAETitle, peerAETitle)
{
    m_nServiceKind = 2;
    m_strService = QStringLiteral("C-FIND");
    AppendLog(QStringLiteral("C-FIND SCU connection log\r\n") + QString(79, QLatin1Char('-')) + QStringLiteral("\r\n"));
    StatusChanged();
}

bool MCSocketCFindSCU::Query(const QString& queryLevel, const QString& sopClassUID,
                             const QStringList& transferSyntaxes, MCNetFieldArray* identifier,
                             std::vector<std::unique_ptr<MCNetFieldArray>>* results)
{
    OnSocketThreadDo([this] { m_receiveBuffer.clear(); });
    m_nWaitStart = -1;
    m_bResult = 0;
    m_bPending = 0;
    m_nFinalStatus = 0xFFFF;
    m_strQueryLevel = queryLevel;
    m_strAbstractSyntax = sopClassUID;
    // Both pointers are borrowed: the list and the identifier must outlive the call, since
    // HandleResponse writes the one and SendFindRQ reads the other.
    m_pResults = results;
    m_pIdentifier = identifier;
    m_proposedTransferSyntaxes = transferSyntaxes;
    if (!Associate(QStringLiteral("C-FIND"), sopClassUID, transferSyntaxes)) return false;
    SendFindRQ();
    return Release(QStringLiteral("C-FIND"));
}

bool MCSocketCFindSCU::SendFindRQ()
{
    m_bResult = 0;
    // HandleResponse derives its mode from the same member, so m_strTransferSyntax must not change
    // between the request and its answer.
    const uint8_t mode = NetEncodingOfTransferSyntax(m_strTransferSyntax);
    m_nMessageId = TakeNetMessageId();
    const MCNetFieldArray none;
    const std::unique_ptr<MCNetData> message = MCNetCFindSCU::BuildCFindMessage(
        m_strQueryLevel, m_strAbstractSyntax, mode, m_pIdentifier ? *m_pIdentifier : none, m_nMessageId,
        m_nPeerMaxPduLength);
    const bool sent = SendPdu(message.get(), QStringLiteral("C-FIND-RQ"), [this] {
        m_bResult = 1;
        AppendLog(QStringLiteral("    - C-FIND-RQ was sent\r\n\r\n# Wait for C-FIND-RSP...\r\n"));
        m_nPhase = 2;
    });
    if (!sent) m_nPhase = 4;
    // Pending answers keep the wait going without a limit: each turn that times out while one
    // is pending starts the count again.
    do {
        Wait();
    } while (m_nPhase != 4 && m_nConnectState != 0 && m_bPending);
    if (m_nPhase != 4) {
        m_bResult = 0;
        LogStep(QStringLiteral("    - C-FIND request time out\r\n\r\n"));
    }
    return m_bResult != 0;
}

QString MCSocketCFindSCU::AbortLine() const
{
    return QStringLiteral("    - C-FIND request is aborted by server\r\n\r\n");
}

QString MCSocketCFindSCU::AssociatedLine() const
{
    return QStringLiteral("# Try to send C-FIND-RQ Query Level %1 to AE Title \"%2\"...\r\n")
        .arg(m_strQueryLevel, m_strPeerAETitle);
}

void MCSocketCFindSCU::HandleResponse()
{
    // The caller's list changes only when the whole answer is here, and only while it is awaited.
    MCNetCFindSCU parser;
    uint16_t status = 0xFFFF;
    // Each call parses the buffer from its start, as an incomplete answer stays in it; this list
    // is local, so identifiers from a partial parse are dropped and do not show up twice.
    std::vector<std::unique_ptr<MCNetFieldArray>> found;
    const bool complete = parser.ParseCFindResponses(reinterpret_cast<const uint8_t*>(m_receiveBuffer.constData()),
                                                     static_cast<uint64_t>(m_receiveBuffer.size()),
                                                     NetEncodingOfTransferSyntax(m_strTransferSyntax), found, status,
                                                     m_nMessageId);
    if (m_nPhase != 2 || !m_pResults) {
        if (complete) m_receiveBuffer.clear();
        return;
    }
    // The final response clears the flag even if pending ones came before it in the same bytes.
    // Acting only on a change keeps the status row from being refreshed for each further pending
    // chunk.
    const bool pending = parser.m_bPending != 0 && !complete;
    if (pending != (m_bPending != 0)) {
        m_bPending = pending ? 1 : 0;
        if (pending) {
            SetActivityText(QStringLiteral("Pending"));
            StatusChanged();
        }
    }
    if (!complete) return;
    m_bResult = 1;
    m_nFinalStatus = status;
    m_receiveBuffer.clear();
    *m_pResults = std::move(found);
    QString text = QStringLiteral("    - C-FIND-RSP was received from AE Title \"%1\"\r\n").arg(m_strPeerAETitle);
    for (const auto& identifier : *m_pResults) text += identifier->Dump();
    text += QStringLiteral("\r\n");
    if (status != 0x0000) text += QString::asprintf("    - C-FIND ended with status 0x%04X\r\n\r\n", status);
    LogStep(text);
    // Set last, because it ends the loop in SendFindRQ: by then the list, the status and the log
    // are in place.
    m_nPhase = 4;
}
