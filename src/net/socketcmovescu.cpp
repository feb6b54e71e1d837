/*
 * Asks a remote node to send objects to this program's own AE title and waits until the move is
 * over. Retrieve resets the counts, associates, calls SendMoveRQ, logs a block if files did not
 * come, and releases. SendMoveRQ passes through several waits, all made by WaitFor, with a limit
 * that depends on whether the listener is still receiving. Meanwhile HandleResponse records each
 * response from m_receiveBuffer in the counters and moves m_nPhase from 2 to 4 at the final one,
 * which is what the waits look for.
 */
#include "net/socketcmovescu.h"

#include "net/netdimse.h"
#include "net/socketlistener.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

// The default does nothing, so HandleResponse can call it without a null test; a replacement must
// therefore not be null either.
std::atomic<CMoveProgressFunction> CMoveProgressCallback{[](MCSocketCMoveSCU*) {}};

namespace {

// The seconds without a C-MOVE-RSP that the waits allow: before the first, while our responder
// still receives the move's objects, and otherwise.
constexpr int32_t kFirstResponseLimit = 60;
constexpr int32_t kTransferLimit = 60;
constexpr int32_t kMoveLimit = 120;
// After the move's objects have all arrived, the final response normally follows at once.
constexpr int32_t kFinalResponseLimit = 5;

}  // namespace

MCSocketCMoveSCU::MCSocketCMoveSCU(const QString& localAETitle, const QString& peerAETitle,
                                   MCSocketListener* listener)
    : MCSocketSCU(localAETitle, peerAETitle), m_pListener(listener)
{
    m_nServiceKind = 3;
    m_strService = QStringLiteral("C-MOVE");
    AppendLog(QStringLiteral("C-MOVE SCU connection log\r\n") + QString(79, QLatin1Char('-')) + QStringLiteral("\r\n"));
    StatusChanged();
}

bool MCSocketCMoveSCU::Retrieve(const QStringList& transferSyntaxes, MCNetFieldArray* identifier)
{
    // Takes ownership of the identifier: it is let go at the end of this call, also when the
    // association fails, so the caller must not delete it.
    m_pIdentifier.reset(identifier);
    m_strAbstractSyntax = QStringLiteral("1.2.840.10008.5.1.4.1.2.2.2");
    m_nTransferred = 0;
    m_nRemaining = 0;
    m_nCompleted = 0;
    m_nResponses = 0;
    m_nFailed = 0;
    OnSocketThreadDo([this] { m_receiveBuffer.clear(); });
    m_nWaitStart = -1;
    m_bResult = 0;
    m_proposedTransferSyntaxes = transferSyntaxes;
    bool released = false;
    if (Associate(QStringLiteral("C-MOVE"), m_strAbstractSyntax, transferSyntaxes)) {
        m_nRemaining = 0;
        m_nCompleted = 0;
        m_nFailed = 0;
        m_bRemainingSeen = 0;
        m_nFinalStatus = 0xFFFF;
        SendMoveRQ();
        const uint16_t final = m_nFinalStatus;
        // 0xFFFF means that no final response came, so it must not be judged as a status. A move
        // that ends that way is reported below only through the failed count or a complete lack of
        // responses.
        const bool refused = final != 0xFFFF && MCNetCMoveSCU::IsFailureStatus(final);
        if (m_nFailed != 0 || m_nResponses == 0 || refused) {
            QString block = QStringLiteral("\r\n") + QString(42, QLatin1Char('=')) +
                            QStringLiteral("\r\n### Files were NOT received\r\n");
            if (refused) block += QStringLiteral("Status: %1\r\n").arg(MCNetCMoveSCU::StatusText(final));
            if (m_nFailed != 0) block += QStringLiteral("Failed operations: %1\r\n").arg(uint32_t(m_nFailed.load()));
            block += QString(42, QLatin1Char('=')) + QStringLiteral("\r\n\r\n");
            LogStep(block);
        }
        released = Release(QStringLiteral("C-MOVE"));
    }
    m_pIdentifier.reset();
    return released;
}

bool MCSocketCMoveSCU::SendMoveRQ()
{
    m_bResult = 0;
    const uint8_t mode = NetEncodingOfTransferSyntax(m_strTransferSyntax);
    m_nMessageId = TakeNetMessageId();
    MCNetFieldArray values;
    if (m_pIdentifier) values = *m_pIdentifier;
    // The destination is our own AE title: the objects come to our own listener.
    const std::unique_ptr<MCNetData> message = MCNetCMoveSCU::BuildCMoveIdentifier(
        m_strLocalAETitle, m_strAbstractSyntax, mode, values, m_nMessageId, m_nPeerMaxPduLength);
    // Cleared before sending, so that a response handled while SendPdu is still running keeps its
    // flag.
    m_bResponseArrived = 0;
    const bool sent = SendPdu(message.get(), QStringLiteral("C-MOVE-RQ"), [this] {
        m_bResult = 1;
        AppendLog(QStringLiteral("    - C-MOVE-RQ was sent\r\n\r\n# Wait for C-MOVE-RSP...\r\n"));
        m_nPhase = 2;
    });
    if (!sent) {
        m_nPhase = 4;
        return false;
    }
    const auto ended = [this] { return m_nPhase == 4; };
    // The waits of MCSocket read m_nTimeout, so it is set along with the limit of each stage.
    m_nTimeout = kFirstResponseLimit;
    if (WaitFor([this] { return m_bResponseArrived || m_nPhase == 4; }, kFirstResponseLimit, false)
        == WaitEnd::TimedOut) {
        m_nPhase = 4;
        AppendLog(QStringLiteral("    - C-MOVE-RSP was NOT received\r\n"));
        return false;
    }
    for (;;) {
        if (ended() || m_nConnectState == 0) break;
        if (!TransferActive()) {
            m_nTimeout = kMoveLimit;
            if (WaitFor(ended, kMoveLimit, false) != WaitEnd::TimedOut) break;
            m_nPhase = 4;
            AppendLog(QStringLiteral("    - C-MOVE Time-out\r\n"));
            return false;
        }
        m_nTimeout = kTransferLimit;
        const WaitEnd end = WaitFor(ended, kTransferLimit, true);
        if (end == WaitEnd::TimedOut) {
            m_nPhase = 4;
            AppendLog(QStringLiteral("    - C-MOVE Time-out\r\n"));
            return false;
        }
        // Done and Closed leave the loop; only the end of the transfer goes on to the short wait
        // below.
        if (end != WaitEnd::TransferEnded) break;
        // Our responder has what was sent so far: the final response normally follows at once.
        // A further response means more is coming (a node may send each object on an
        // association of its own); silence ends the move as complete.
        const int32_t responses = m_nResponses;
        // With 3 responses counted so far, a fourth sends the loop round again, where
        // TransferActive picks the limit anew; if the count stays at 3 past the short limit, the
        // move ends.
        const auto further = [&] { return ended() || m_nResponses != responses; };
        if (WaitFor(further, kFinalResponseLimit, false) == WaitEnd::TimedOut) break;
    }
    // Each break above comes here, also the one for a closed connection, so true does not mean
    // that all objects arrived. Retrieve ignores the result and looks at the counts and the final
    // status.
    m_nPhase = 4;
    return true;
}

bool MCSocketCMoveSCU::TransferActive() const
{
    // Without a listener this is false, so once a first response is in, the move is bounded by
    // kMoveLimit alone.
    return m_pListener && m_pListener->IsTransferActive(m_nMessageId);
}

MCSocketCMoveSCU::WaitEnd MCSocketCMoveSCU::WaitFor(const std::function<bool()>& done, int32_t limitSeconds,
                                                    bool watchTransfer)
{
    m_nWaitStart = NetSeconds();
    // The socket's thread runs its events, woken at least every 10 ms to read the clock again;
    // a worker thread only sleeps while that thread receives.
    const bool pump = OnSocketThread();
    QTimer wake;
    if (pump) wake.start(10);
    // The condition is tested before the connection state, so a final response followed at once by
    // a close still counts as Done.
    while (!done()) {
        if (m_nConnectState == 0) return WaitEnd::Closed;
        if (watchTransfer && !TransferActive()) return WaitEnd::TransferEnded;
        // Whole seconds and a strict comparison: a wait begun at second 100 with a limit of 60
        // still runs at 160 and ends at 161.
        if (NetSeconds() - m_nWaitStart > limitSeconds) return WaitEnd::TimedOut;
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            QThread::msleep(10);
    }
    return WaitEnd::Done;
}

QString MCSocketCMoveSCU::AbortLine() const
{
    return QStringLiteral("    - C-MOVE request is aborted by server\r\n\r\n");
}

QString MCSocketCMoveSCU::AssociatedLine() const
{
    return QStringLiteral("# Try to send C-MOVE-RQ to AE Title \"%1\"...\r\n").arg(m_strPeerAETitle);
}

void MCSocketCMoveSCU::HandleResponse()
{
    std::vector<MCNetCMoveSCU::Response> responses;
    uint64_t consumed = 0;
    const bool wellFormed = MCNetCMoveSCU::ParseCMoveResponses(
        reinterpret_cast<const uint8_t*>(m_receiveBuffer.constData()), static_cast<uint64_t>(m_receiveBuffer.size()),
        NetEncodingOfTransferSyntax(m_strTransferSyntax), m_nMessageId, responses, consumed);
    if (!wellFormed) {
        // Nothing after a malformed PDU can be read: the move ends as unanswered from here.
        m_receiveBuffer.clear();
        LogStep(QStringLiteral("    - C-MOVE-RSP could not be read (malformed P-DATA-TF)\r\n\r\n"));
        if (m_nPhase == 2) m_nPhase = 4;
        return;
    }
    // Only what was parsed is dropped; an unfinished remainder stays at the front of the buffer
    // for the next call.
    m_receiveBuffer.remove(0, static_cast<qsizetype>(consumed));
    for (const MCNetCMoveSCU::Response& r : responses) {
        m_bResponseArrived = 1;
        m_bResult = 1;
        QString text = QStringLiteral("    - C-MOVE-RSP was received from AE Title \"%1\"\r\n").arg(m_strPeerAETitle) +
                       r.m_command.Dump();
        if (r.m_pDataSet) text += r.m_pDataSet->Dump();
        text += QStringLiteral("\r\n");
        const bool final = !r.IsPending();
        if (final && r.m_nStatus == 0xB000)
            text += QStringLiteral("    - C-MOVE completed with warning %1\r\n\r\n").arg(MCNetCMoveSCU::StatusText(r.m_nStatus));
        else if (final && MCNetCMoveSCU::IsFailureStatus(r.m_nStatus))
            text += QStringLiteral("    - C-MOVE failed with status %1\r\n\r\n").arg(MCNetCMoveSCU::StatusText(r.m_nStatus));
        LogStep(text);
        if (r.m_bHasRemaining) {
            m_nRemaining = r.m_nRemaining;
            if (r.m_nRemaining != 0) m_bRemainingSeen = 1;
        }
        if (r.m_bHasCompleted) m_nCompleted = r.m_nCompleted;
        if (r.m_bHasFailed) m_nFailed = r.m_nFailed;
        // Counts one per response unless the node reports completed operations. Without such a
        // count the third response gives 3; once 7 was reported the value is 7, and a later
        // response lacking the count raises it to 8 and then back to 7.
        m_nTransferred = m_nTransferred + 1;
        if (m_nCompleted != 0) m_nTransferred = m_nCompleted.load();
        CMoveProgressCallback.load()(this);
        m_nResponses = m_nResponses + 1;
        // Any status but pending is the move's last response (a late one during the release
        // leaves the release's wait alone).
        if (final) {
            // The status is stored before the phase changes, since SendMoveRQ may return as soon
            // as it sees 4 and Retrieve then reads the status.
            m_nFinalStatus = r.m_nStatus;
            if (m_nPhase == 2) m_nPhase = 4;
        }
    }
}
