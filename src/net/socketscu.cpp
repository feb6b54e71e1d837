/*
 * Requests a DICOM association over a TCP connection, releases it again, and turns the socket's
 * asynchronous events into blocking calls that return success or failure. The calls go in the
 * order Connect, then Associate, AssociateSingle or AssociateContexts, then Release. Each step
 * sets m_nPhase to the answer it expects (1 association, 3 release), sends its PDU and sits in
 * Wait, while OnReceive gathers bytes and ProcessReceived judges them. Phase 4 means the answer
 * has been dealt with, for good or ill, and m_bResult says which. m_nConnectState is -1 while
 * connecting, 1 when connected and 0 when closed, and reaching 0 ends a wait as well.
 */
#include "net/socketscu.h"

#include "net/netcallbacks.h"
#include "net/netpdu.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace {

// Both callers pass only nonzero results, because 0 means the context was accepted.
QString ContextResultText(int result)
{
    switch (result) {
    case 1: return QStringLiteral("user rejection");
    case 2: return QStringLiteral("no reason");
    case 3: return QStringLiteral("abstract syntax not supported");
    case 4: return QStringLiteral("transfer syntaxes not supported");
    default: return QStringLiteral("unknown result");
    }
}

// A reason has a meaning only together with its source: reason 1 is "no reason given" from source
// 1 or 2 but "temporary congestion" from source 3. Pairs not listed fall through to the last
// return.
QString RejectReasonText(int source, int reason)
{
    if (source == 1) {
        switch (reason) {
        case 1: return QStringLiteral("no reason given");
        case 2: return QStringLiteral("application context name not supported");
        case 3: return QStringLiteral("calling AE title not recognized");
        case 7: return QStringLiteral("called AE title not recognized");
        }
    } else if (source == 2) {
        if (reason == 1) return QStringLiteral("no reason given");
        if (reason == 2) return QStringLiteral("protocol version not supported");
    } else if (source == 3) {
        if (reason == 1) return QStringLiteral("temporary congestion");
        if (reason == 2) return QStringLiteral("local limit exceeded");
    }
    return QStringLiteral("unknown reason");
}

// One turn of a wait: the socket's thread runs its events (woken at least every 10 ms so that
// the clock is read again); any other thread sleeps until that thread reports a change.
class WaitPump {
public:
    WaitPump(bool onSocketThread, std::function<void()> sleep) : m_pump(onSocketThread), m_sleep(std::move(sleep))
    {
        if (m_pump) m_wake.start(10);
    }
    // Processing events can run OnReceive, OnConnect or OnClose inside this call, so callers must
    // read their condition again after each turn.
    void Turn()
    {
        if (m_pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            m_sleep();
    }

private:
    // Decided once at construction, so a pump has to be used on the thread that created it.
    bool m_pump;
    std::function<void()> m_sleep;
    QTimer m_wake;
};

}  // namespace

MCSocketSCU::MCSocketSCU(const QString& localAETitle, const QString& peerAETitle)
{
    m_strRole = QStringLiteral("SCU");
    m_strLocalAETitle = localAETitle;
    m_strPeerAETitle = peerAETitle;
    m_nPhase = 1;
    // Seconds of silence allowed, not the total length of a wait: OnReceive restarts the clock
    // with each chunk.
    m_nTimeout = 5;
    StatusChanged();
}

void MCSocketSCU::LogStep(const QString& text)
{
    AppendLog(text);
    HandOverLog();
}

// Returns a copy made under the lock, since the socket's thread may note a failure while another
// thread reads the text.
QString MCSocketSCU::FailureText() const
{
    QMutexLocker lock(&m_textLock);
    return m_strFailureText;
}

// The first failure wins, as later ones tend to be its consequences. After a peer's abort, for
// example, Release would note "no association to release", but the abort text stays. Connect
// empties the text for the next attempt.
void MCSocketSCU::NoteFailure(const QString& text)
{
    QMutexLocker lock(&m_textLock);
    if (m_strFailureText.isEmpty()) m_strFailureText = text;
}

// Called when a wait ended without phase 4 or a request could not go out. The connect state
// separates a closed connection from a silent peer; a reason noted earlier, such as a failed send,
// is kept.
void MCSocketSCU::NoteNoAnswer(const QString& label)
{
    if (m_nConnectState != 1)
        NoteFailure(QStringLiteral("the connection was closed before %1 answered").arg(m_strPeerAETitle));
    else
        NoteFailure(QStringLiteral("%1 request time out").arg(label));
}

// The callback is called without a null test, so it must already hold a callable when an object is
// constructed.
void MCSocketSCU::StatusChanged()
{
    NetStatusCallback.load()(this);
}

// Starts the attempt and blocks until OnConnect replaces -1 with 1 or 0. A close during the
// attempt ends the wait too, because EndConnection also stores 0.
bool MCSocketSCU::Connect(const QString& host, int port)
{
    SetStateText(QStringLiteral("Disconnected"));
    StatusChanged();
    LogStep(QStringLiteral("# Try to connect with peer %1 port %2...\r\n").arg(host).arg(port));
    SetActivityText(QStringLiteral("# Try to connect..."));
    StatusChanged();
    {
        QMutexLocker lock(&m_textLock);
        m_strFailureText.clear();
    }
    // Set before the attempt starts, so that a verdict arriving early is not overwritten and then
    // waited for without end.
    m_nConnectState = -1;
    if (!MCSocket::Connect(host, port)) {
        // With the state back at 0, a later Close finds nothing to end and logs no closing of a
        // connection that was never open.
        m_nConnectState = 0;
        NoteFailure(WinsockErrorText(LastError()));
        LogStep(QStringLiteral("    - Connection could not be established (%1)\r\n\r\n").arg(WinsockErrorText(LastError())));
        SetResultText(QStringLiteral("Failed"));
        SetActivityText(QString());
        StatusChanged();
        return false;
    }
    // No limit of its own: the system's verdict on the attempt ends it.
    WaitPump pump(OnSocketThread(), [this] { WaitForWake(10, [this] { return m_nConnectState != -1; }); });
    while (m_nConnectState == -1) pump.Turn();
    return m_nConnectState == 1;
}

void MCSocketSCU::OnConnect(int error)
{
    m_nConnectState = error == 0 ? 1 : 0;
    if (error != 0) {
        // A failed attempt that left no system error code is reported as a time-out.
        const int code = LastError();
        const QString text = code == 0 ? QStringLiteral("Connection time-out") : WinsockErrorText(code);
        NoteFailure(text);
        LogStep(QStringLiteral("    - Connection could not be established (%1)\r\n\r\n").arg(text));
        SetActivityText(QString());
        SetResultText(QStringLiteral("Failed"));
    } else {
        LogStep(QStringLiteral("    - Connected\r\n\r\n"));
        SetStateText(QStringLiteral("Connected"));
        SetActivityText(QString());
        StartSendPump();
    }
    StatusChanged();
    // Releases a worker thread that sleeps in Connect.
    WakeWaiters();
}

// The lambda works on this function's locals by reference, so it relies on OnSocketThreadDo
// returning only after the lambda has run. A null or empty PDU counts as not sent.
bool MCSocketSCU::SendPdu(const MCNetData* pdu, const QString& name, const std::function<void()>& onSent)
{
    bool sent = false;
    // What a sent request changes is done in the same turn of the socket's thread, so that no answer
    // is handled before it (a worker thread's send would race its answer otherwise).
    OnSocketThreadDo([&] {
        QString error;
        if (pdu && pdu->m_nLength > 0) {
            // The byte array borrows the PDU's memory without copying it; callers keep the PDU in
            // a unique_ptr across the call.
            const QByteArray bytes =
                QByteArray::fromRawData(reinterpret_cast<const char*>(pdu->m_pBuffer.get()), pdu->m_nLength);
            const int64_t taken = Send(bytes);
            // A partial send is a failure as well. If 150 of 200 bytes are taken, sent stays false
            // and the message carries no system error, since only a negative count adds one.
            sent = taken == bytes.size();
            if (taken < 0) error = QStringLiteral(" (%1)").arg(WinsockErrorText(LastError()));
        }
        if (sent) {
            onSent();
        } else {
            NoteFailure(QStringLiteral("%1 was not sent%2").arg(name, error));
            LogStep(QStringLiteral("    - %1 was NOT sent%2\r\n\r\n").arg(name, error));
        }
    });
    return sent;
}

// Sends a request only on an open connection without an association. The builder runs after the
// title check, so it is not asked to encode a title that failed it.
bool MCSocketSCU::SendAssociatePdu(const std::function<std::unique_ptr<MCNetData>()>& build)
{
    if (m_nConnectState != 1 || m_bAssociated) return false;
    LogStep(QStringLiteral("# Try to send A-ASSOCIATE-RQ to AE Title \"%1\"...\r\n").arg(m_strPeerAETitle));
    // A title no peer could match (empty, all spaces, too long, not ASCII) is refused here.
    for (const QString* title : {&m_strLocalAETitle, &m_strPeerAETitle}) {
        if (!IsValidAETitle(*title)) {
            NoteFailure(QStringLiteral("AE Title \"%1\" is not 1 to 16 printable ASCII characters").arg(*title));
            LogStep(QStringLiteral("    - A-ASSOCIATE-RQ was NOT sent (AE Title \"%1\" is not 1 to 16 printable "
                                   "ASCII characters)\r\n\r\n")
                        .arg(*title));
            return false;
        }
    }
    const std::unique_ptr<MCNetData> pdu = build();
    return SendPdu(pdu.get(), QStringLiteral("A-ASSOCIATE-RQ"), [this] {
        LogStep(QStringLiteral("    - A-ASSOCIATE-RQ was sent\r\n\r\n# Wait for A-ASSOCIATE-AC...\r\n"));
    });
}

bool MCSocketSCU::SendAssociateRQ(const QString& abstractSyntax, const QStringList& transferSyntaxes)
{
    return SendAssociatePdu([&] {
        return BuildAssociateRq(MCNetAAssociate(), m_strLocalAETitle, m_strPeerAETitle, abstractSyntax,
                                transferSyntaxes);
    });
}

// Proposes a single abstract syntax and waits for the answer. All state is reset before sending,
// because the answer may be handled as soon as the request is out.
bool MCSocketSCU::Associate(const QString& label, const QString& abstractSyntax, const QStringList& transferSyntaxes)
{
    m_bResult = 0;
    m_nPhase = 1;
    m_nWaitStart = -1;
    // The answer's transfer syntax is looked up among what this request proposed.
    m_proposedTransferSyntaxes = transferSyntaxes;
    m_bContextList = false;
    // Recorded under ID 1, the same ID HandleAssociateResponse gives the context when it is
    // accepted.
    m_proposedContexts = {MCNetPresentationContext{1, abstractSyntax, transferSyntaxes}};
    m_acceptedContexts.clear();
    if (SendAssociateRQ(abstractSyntax, transferSyntaxes)) Wait();
    // A request that was not sent skips the wait and arrives here with phase 1; the reason noted
    // by the send is kept. A rejection or an abort sets phase 4 and so is not reported as a
    // time-out.
    if (m_nPhase != 4) {
        NoteNoAnswer(label);
        LogStep(QStringLiteral("    - %1 request time out\r\n\r\n").arg(label));
    }
    return m_bResult != 0;
}

bool MCSocketSCU::AssociateSingle(const QString& label, const QString& abstractSyntax, const QString& transferSyntax)
{
    // Associate does not set this before the answer is parsed, so the sole proposal is stored
    // first.
    m_strTransferSyntax = transferSyntax;
    return Associate(label, abstractSyntax, QStringList{transferSyntax});
}

// Proposes one context per distinct abstract syntax, each with the whole transfer syntax list.
// True means that at least one context was accepted, so callers must ask AcceptedContext about
// each syntax they want to use.
bool MCSocketSCU::AssociateContexts(const QString& label, const QStringList& abstractSyntaxes,
                                    const QStringList& transferSyntaxes)
{
    m_bResult = 0;
    m_nPhase = 1;
    m_nWaitStart = -1;
    m_proposedTransferSyntaxes = transferSyntaxes;
    m_bContextList = true;
    m_proposedContexts.clear();
    m_acceptedContexts.clear();
    QStringList seen;
    for (const QString& abstractSyntax : abstractSyntaxes) {
        if (abstractSyntax.isEmpty() || seen.contains(abstractSyntax)) continue;
        // Context IDs are the odd numbers 1 to 255.
        if (seen.size() == 128) break;
        // The ID follows the count of syntaxes kept, not the position in the input: A, A, B give A
        // the ID 1 and B the ID 3. The 128th gets 255; one more would be 257, which wraps to 1 in
        // a uint8_t.
        m_proposedContexts.push_back({uint8_t(1 + 2 * seen.size()), abstractSyntax, transferSyntaxes});
        seen.append(abstractSyntax);
    }
    // With nothing left to propose no request is sent, and the call ends in the failure branch
    // below.
    const bool sent = !m_proposedContexts.empty() && SendAssociatePdu([this] {
        return BuildAssociateRqContexts(MCNetAAssociate(), m_strLocalAETitle, m_strPeerAETitle, m_proposedContexts);
    });
    if (sent) Wait();
    if (m_nPhase != 4) {
        NoteNoAnswer(label);
        LogStep(QStringLiteral("    - %1 request time out\r\n\r\n").arg(label));
    }
    return m_bResult != 0;
}

MCNetPresentationContext MCSocketSCU::AcceptedContext(const QString& abstractSyntax) const
{
    for (const MCNetPresentationContext& pc : m_acceptedContexts)
        if (pc.m_strAbstractSyntax == abstractSyntax) return pc;
    // ID 0 marks a syntax that was not accepted. It cannot be mistaken for a real context, since
    // proposed IDs are odd.
    return MCNetPresentationContext{0, abstractSyntax, {}};
}

bool MCSocketSCU::SendReleaseRQ()
{
    if (m_nConnectState != 1 || !m_bAssociated) return false;
    LogStep(QStringLiteral("# Try to send A-RELEASE-RQ to AE Title \"%1\"...\r\n").arg(m_strPeerAETitle));
    const std::unique_ptr<MCNetData> pdu = BuildReleaseRq();
    return SendPdu(pdu.get(), QStringLiteral("A-RELEASE-RQ"), [this] {
        LogStep(QStringLiteral("    - A-RELEASE-RQ was sent\r\n\r\n# Wait for A-RELEASE-AC...\r\n"));
    });
}

// Gives up the association whatever the outcome, so a second Release fails without sending.
// ProcessReceived closes the connection when an answer arrives; a time-out leaves it open.
bool MCSocketSCU::Release(const QString& label)
{
    m_bResult = 0;
    // Set before sending, so that ProcessReceived takes the next answer as the reply to the
    // release.
    m_nPhase = 3;
    m_nWaitStart = -1;
    if (!SendReleaseRQ()) {
        if (m_nConnectState != 1)
            NoteNoAnswer(label);
        else
            NoteFailure(QStringLiteral("no association to release"));
        m_bAssociated = 0;
        return false;
    }
    Wait();
    if (m_nPhase != 4) {
        NoteNoAnswer(label);
        LogStep(QStringLiteral("    - %1 request time out\r\n\r\n").arg(label));
    }
    m_bAssociated = 0;
    return m_bResult != 0;
}

// Returns on an answer, a closed connection or a time-out without saying which; callers tell them
// apart by m_nPhase and m_nConnectState.
void MCSocketSCU::Wait(bool checkLeftover)
{
    m_nWaitStart = NetSeconds();
    // Bytes that came with the previous answer may already hold this one.
    if (checkLeftover)
        OnSocketThreadDo([this] {
            if (!m_receiveBuffer.isEmpty()) ProcessReceived();
        });
    // The sleep's condition matches the loop's exits, so a change made just before a worker falls
    // asleep is still noticed.
    WaitPump pump(OnSocketThread(),
                  [this] { WaitForWake(10, [this] { return m_nConnectState == 0 || m_nPhase == 4; }); });
    while (m_nConnectState != 0) {
        if (m_nPhase == 4) break;
        // The comparison is strict: with a start of 100 and a time-out of 5, a reading of 105
        // still waits and 106 gives up.
        if (NetSeconds() - m_nWaitStart > static_cast<int32_t>(m_nTimeout)) break;
        pump.Turn();
    }
}

void MCSocketSCU::OnReceive(int)
{
    const QByteArray chunk = Receive(16384);
    if (!chunk.isEmpty()) {
        m_receiveBuffer += chunk;
        m_nWaitStart = NetSeconds();
    } else if (m_receiveBuffer.isEmpty()) {
        // An empty read matters only if earlier bytes are still buffered; those are judged again
        // below.
        return;
    }
    ProcessReceived();
    WakeWaiters();
}

// Sorts the buffer by its first byte, the PDU type: 0x07 is an A-ABORT, 0x04 a P-DATA-TF and 0x06
// an A-RELEASE-RP. An abort is tested first because it can come in any phase.
void MCSocketSCU::ProcessReceived()
{
    if (m_receiveBuffer.isEmpty()) return;
    if (static_cast<uint8_t>(m_receiveBuffer[0]) == 0x07) {
        m_receiveBuffer.clear();
        m_bResult = 0;
        // An aborted association is gone: nothing may be released over it any more.
        m_bAssociated = 0;
        NoteFailure(QStringLiteral("%1 aborted the association").arg(m_strPeerAETitle));
        LogStep(AbortLine());
        // An abort counts as an answer, so the wait ends at once, with m_bResult at 0.
        m_nPhase = 4;
        return;
    }
    if (m_nPhase == 1) {
        HandleAssociateResponse();
        return;
    }
    // Data may still arrive ahead of the release reply, so it is handled in phase 3 too.
    // HandleResponse can change both the phase and the buffer, which is why they are tested again
    // afterwards.
    if (m_nPhase == 2 || static_cast<uint8_t>(m_receiveBuffer[0]) == 0x04) HandleResponse();
    if (m_nPhase != 3 || m_receiveBuffer.isEmpty()) return;
    if (static_cast<uint8_t>(m_receiveBuffer[0]) == 0x06) {
        // The reply may come in pieces: it is judged once its 10 bytes are here.
        if (m_receiveBuffer.size() < 10) return;
        m_receiveBuffer.clear();
        LogStep(QStringLiteral("    - A-RELEASE-AC was received from AE Title \"%1\"\r\n\r\n").arg(m_strPeerAETitle));
        // Result and phase must be set before Close: EndConnection derives the shown result from
        // m_bResult, and Release would report a missing answer if it woke without phase 4.
        m_bResult = 1;
        m_bAssociated = 0;
        m_nPhase = 4;
        Close();
        return;
    }
    m_receiveBuffer.clear();
    NoteFailure(QStringLiteral("an unknown answer came instead of A-RELEASE-RP"));
    LogStep(QStringLiteral("    - A-RELEASE-AC was expected, unknown response was received\r\n\r\n"));
    m_nPhase = 4;
    Close();
}

// Matches the answered contexts to the proposed ones by ID. False means either that the PDU could
// not be parsed, with the reason in assoc, or that no context was accepted.
bool MCSocketSCU::ParseContextsAnswer(MCNetAAssociate& assoc, QString& refusedLines)
{
    std::vector<MCNetContextResult> results;
    if (!ParseAssociateAcContexts(assoc, reinterpret_cast<const uint8_t*>(m_receiveBuffer.constData()),
                                  static_cast<uint64_t>(m_receiveBuffer.size()), results))
        return false;
    std::vector<MCNetPresentationContext> accepted;
    uint8_t firstRefusal = 0;
    for (const MCNetPresentationContext& pc : m_proposedContexts) {
        const MCNetContextResult* answer = nullptr;
        // The search does not stop at a match, so the last answer with this ID counts.
        for (const MCNetContextResult& r : results)
            if (r.m_nID == pc.m_nID) answer = &r;
        QString why;
        // Stands for a refusal without a code of its own: no answer, or a transfer syntax that was
        // not proposed.
        uint8_t result = 4;
        if (!answer) {
            why = QStringLiteral("no answer");
        } else if (answer->m_nResult != 0) {
            result = answer->m_nResult;
            why = ContextResultText(result);
        } else if (!pc.m_transferSyntaxes.contains(answer->m_strTransferSyntax)) {
            why = QStringLiteral("transfer syntax %1 was not proposed").arg(answer->m_strTransferSyntax);
        } else {
            accepted.push_back({pc.m_nID, pc.m_strAbstractSyntax, {answer->m_strTransferSyntax}});
            continue;
        }
        // Refusal codes are nonzero here, so 0 can mean "none yet". If the first context is
        // refused with 3 and the second gets no answer, 3 is kept.
        if (!firstRefusal) firstRefusal = result;
        refusedLines += QStringLiteral("    - Presentation context %1 (%2) was not accepted (%3)\r\n\r\n")
                            .arg(pc.m_nID)
                            .arg(pc.m_strAbstractSyntax, why);
    }
    if (accepted.empty()) {
        // Sends HandleAssociateResponse into its rejection branch, where the nonzero context
        // result selects the wording.
        assoc.m_bRejected = 1;
        assoc.m_nContextResult = firstRefusal;
        return false;
    }
    m_acceptedContexts = accepted;
    // Holds the syntax of the first accepted context in proposal order; the others may differ and
    // are found through AcceptedContext.
    m_strTransferSyntax = accepted.front().m_transferSyntaxes.front();
    return true;
}

// Returns false only while the PDU is incomplete; every other outcome sets phase 4 and ends the
// wait.
bool MCSocketSCU::HandleAssociateResponse()
{
    MCNetAAssociate assoc;
    QString refusedLines;
    const bool accepted =
        m_bContextList ? ParseContextsAnswer(assoc, refusedLines)
                       : ParseAssociateResponse(assoc, m_proposedTransferSyntaxes,
                                                reinterpret_cast<const uint8_t*>(m_receiveBuffer.constData()),
                                                static_cast<uint64_t>(m_receiveBuffer.size()), m_strTransferSyntax);
    if (accepted) {
        m_bResult = 1;
        // Whatever follows the AC in the same chunk belongs to the next answer.
        m_receiveBuffer.remove(0, static_cast<qsizetype>(assoc.m_nPduSize));
        m_nPeerMaxPduLength = assoc.m_nMaxPduLength;
        // Fills the list for a single proposal as well, so that AcceptedContext works after either
        // kind of request.
        if (!m_bContextList && !m_proposedContexts.empty())
            m_acceptedContexts = {MCNetPresentationContext{1, m_proposedContexts.front().m_strAbstractSyntax,
                                                           {m_strTransferSyntax}}};
        LogStep(QStringLiteral("    - A-ASSOCIATE-AC was received from AE Title \"%1\"\r\n\r\n").arg(m_strPeerAETitle) +
                refusedLines + AssociatedLine());
        m_nPhase = 4;
        m_bAssociated = 1;
        return true;
    }
    if (assoc.m_bRejected) {
        m_receiveBuffer.clear();
        // Only appended here; the LogStep below hands these lines over together with the
        // rejection.
        AppendLog(refusedLines);
        const QString why =
            assoc.m_nContextResult != 0
                ? QStringLiteral("presentation context result %1: %2")
                      .arg(assoc.m_nContextResult)
                      .arg(ContextResultText(assoc.m_nContextResult))
                : QStringLiteral("result %1, source %2, reason %3: %4")
                      .arg(assoc.m_nRejectResult)
                      .arg(assoc.m_nRejectSource)
                      .arg(assoc.m_nRejectReason)
                      .arg(RejectReasonText(assoc.m_nRejectSource, assoc.m_nRejectReason));
        NoteFailure(QStringLiteral("Association is rejected by server (%1)").arg(why));
        LogStep(QStringLiteral("    - Association is rejected by server (%1)\r\n\r\n").arg(why));
        m_nPhase = 4;
        return true;
    }
    if (!assoc.m_bAssociationPdu) {
        m_receiveBuffer.clear();
        NoteFailure(QStringLiteral("an unknown answer came instead of A-ASSOCIATE-AC"));
        LogStep(QStringLiteral("    - A-ASSOCIATE-AC was expected, unknown response was received\r\n\r\n"));
        m_nPhase = 4;
        return true;
    }
    // The buffer and phase 1 are kept, so the next chunk is added and the whole answer is parsed
    // again from its start.
    if (assoc.m_bNeedMore) return false;
    m_receiveBuffer.clear();
    NoteFailure(QStringLiteral("I cannot associate (unknown error)"));
    LogStep(QStringLiteral("    - I cannot associate (unknown error)\r\n\r\n"));
    m_nPhase = 4;
    return true;
}

// Ends the connection from this side; if OnClose runs for the same close, EndConnection does its
// work only once.
void MCSocketSCU::Close()
{
    MCSocket::Close();
    EndConnection();
}

void MCSocketSCU::OnClose(int)
{
    EndConnection();
}

void MCSocketSCU::EndConnection()
{
    // The exchange lets only the first caller past, so the closing is logged and shown once per
    // connection.
    if (m_nConnectState.exchange(0) == 0) return;
    LogStep(QStringLiteral("# Connection is closed\r\n"));
    SetActivityText(QString());
    SetResultText(ConnectionSucceeded() ? QStringLiteral("Succeeded") : QStringLiteral("Failed"));
    SetStateText(QStringLiteral("Disconnected"));
    StatusChanged();
    WakeWaiters();
}

// Judges by the latest step, because associating and releasing each clear m_bResult when they
// start.
bool MCSocketSCU::ConnectionSucceeded() const
{
    return m_bResult != 0;
}
