/*
 * Runs one C-ECHO exchange over an association: Echo associates, sends the request and releases,
 * while HandleResponse takes the answer from m_receiveBuffer. The two sides meet in m_nPhase and
 * m_bResult: the sent request sets phase 2, the parsed answer sets phase 4, and SendEchoRQ reads
 * both once its wait is over.
 */
#include "net/socketcechoscu.h"

#include "net/netdimse.h"

MCSocketCEchoSCU::MCSocketCEchoSCU(const QString& localAETitle, const QString& peerAETitle)
    : MCSocketSCU(localAETitle, peerAETitle)
{
    m_nServiceKind = 1;
    m_strService = QStringLiteral("C-ECHO");
    AppendLog(QStringLiteral("C-ECHO SCU connection log\r\n") + QString(79, QLatin1Char('-')) + QStringLiteral("\r\n"));
    StatusChanged();
}

bool MCSocketCEchoSCU::Echo(const QStringList& transferSyntaxes)
{
    const QString abstractSyntax = QStringLiteral("1.2.840.10008.1.1");
    OnSocketThreadDo([this] { m_receiveBuffer.clear(); });
    m_proposedTransferSyntaxes = transferSyntaxes;
    if (!Associate(QStringLiteral("C-ECHO"), abstractSyntax, transferSyntaxes)) return false;
    // The result is not used here: the association is released whether or not the echo was
    // answered, and the release alone decides what is returned.
    SendEchoRQ();
    return Release(QStringLiteral("C-ECHO"));
}

bool MCSocketCEchoSCU::SendEchoRQ()
{
    m_bResult = 0;
    m_nMessageId = TakeNetMessageId();
    const std::unique_ptr<MCNetData> message = MCNetCEchoSCU::BuildCEchoMessage(m_nMessageId);
    const bool sent = SendPdu(message.get(), QStringLiteral("C-ECHO-RQ"), [this] {
        m_bResult = 1;
        LogStep(QStringLiteral("    - C-ECHO-RQ was sent\r\n\r\n Wait for C-ECHO-RSP...\r\n"));
        m_nPhase = 2;
    });
    // Phase 4 keeps an unsent request from being logged as a time-out below; m_bResult is still 0.
    if (!sent) m_nPhase = 4;
    Wait();
    if (m_nPhase != 4) {
        m_bResult = 0;
        LogStep(QStringLiteral("    - C-ECHO request time out\r\n\r\n"));
    }
    return m_bResult != 0;
}

QString MCSocketCEchoSCU::AbortLine() const
{
    return QStringLiteral("    - C-ECHO request is aborted by server\r\n\r\n");
}

QString MCSocketCEchoSCU::AssociatedLine() const
{
    return QStringLiteral("# Try to send C-ECHO-RQ to AE Title \"%1\"...\r\n").arg(m_strPeerAETitle);
}

void MCSocketCEchoSCU::HandleResponse()
{
    MCNetCEchoSCU parser;
    QString dump;
    // An answer that does not parse leaves the buffer untouched, so the next call sees it together
    // with what has arrived since.
    if (!parser.ParseCEchoResponse(reinterpret_cast<const uint8_t*>(m_receiveBuffer.constData()),
                                   static_cast<uint64_t>(m_receiveBuffer.size()), dump))
        return;
    m_bResult = 1;
    m_receiveBuffer.clear();
    LogStep(QStringLiteral("    - C-ECHO-RSP was received from AE Title \"%1\"\r\n").arg(m_strPeerAETitle) + dump +
            QStringLiteral("\r\n"));
    m_nPhase = 4;
    SetResultText(QStringLiteral("Succeeded"));
}
