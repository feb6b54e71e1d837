/*
 * Serves one incoming connection of the storage responder. OnReceive appends what arrives to
 * m_buffer, ProcessBuffer cuts it into PDUs, and HandlePData joins their fragments into a command
 * and, if one follows, its data set; RequestComplete then answers. m_nAssociationState,
 * m_bCommandOpen, m_bAwaitingData and m_bReleased decide what the peer may send next, and a breach
 * of that order aborts the connection. The PDU handlers return false once the connection has
 * ended, and callers must then stop using the buffer. One timer covers each phase of waiting, and
 * End runs its work once and gives the object back to the listener.
 */
#include "net/socketscp.h"

#include "dicom/dicomfile.h"
#include "dicom/largevalues.h"
#include "dicom/predicates.h"
#include "net/netcallbacks.h"
#include "net/netdimse.h"
#include "net/netpdu.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace {

constexpr uint64_t kMaxAssociateRq = 64 * 1024;   // whole PDU
constexpr uint32_t kMaxPDataLength = 16384;       // PDU length field, as our AC announces
constexpr int kMaxCommandBytes = 64 * 1024;
constexpr int64_t kReadChunk = 16384;

// The first answers a service that has a name but is not served here, the second a command field
// without a name, the third an object whose content cannot be read.
constexpr uint16_t kStatusSopClassNotSupported = 0x0122;
constexpr uint16_t kStatusUnrecognizedOperation = 0x0211;
constexpr uint16_t kStatusCannotUnderstand = 0xC000;

// PDU and PDV lengths are big-endian, unlike the little-endian command sets: bytes 00 00 40 00
// give 16384. The casts keep a first byte of 0x80 or more from overflowing a signed int.
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// An absent field gives an empty string, so callers need no null test.
QString UidValue(const MCNetField* f) { return f ? f->GetUidText() : QString(); }

// Verification and the storage SOP classes (the 1.2.840.10008.5.1.4.1.1 family).
bool IsServedAbstractSyntax(const QString& uid)
{
    return uid == QLatin1String("1.2.840.10008.1.1") || uid.startsWith(QLatin1String("1.2.840.10008.5.1.4.1.1."));
}

// The transfer syntaxes our reader parses: the known-syntax table.
bool IsReadableTransferSyntax(const QString& uid)
{
    for (const TransferSyntaxRow& row : g_TransferSyntaxTable)
        if (uid == QLatin1String(row.szUID))
            return true;
    return false;
}

// A reason has a meaning only together with its source: reason 2 stands for three different causes
// under sources 1, 2 and 3.
QString RejectText(uint8_t source, uint8_t reason)
{
    if (source == 1 && reason == 2) return QStringLiteral("application context name not supported");
    if (source == 1 && reason == 3) return QStringLiteral("calling AE title not recognized");
    if (source == 1 && reason == 7) return QStringLiteral("called AE title not recognized");
    if (source == 2 && reason == 2) return QStringLiteral("protocol version not supported");
    if (source == 3 && reason == 2) return QStringLiteral("local limit exceeded");
    return QStringLiteral("no reason given");
}

// The service name of a DIMSE command field; empty for a field that names none.
QString ServiceOf(uint16_t command)
{
    switch (command) {
    case 0x0001: return QStringLiteral("C-STORE");
    case 0x0010: return QStringLiteral("C-GET");
    case 0x0020: return QStringLiteral("C-FIND");
    case 0x0021: return QStringLiteral("C-MOVE");
    case 0x0030: return QStringLiteral("C-ECHO");
    case 0x0FFF: return QStringLiteral("C-CANCEL");
    case 0x0100: return QStringLiteral("N-EVENT-REPORT");
    case 0x0110: return QStringLiteral("N-GET");
    case 0x0120: return QStringLiteral("N-SET");
    case 0x0130: return QStringLiteral("N-ACTION");
    case 0x0140: return QStringLiteral("N-CREATE");
    case 0x0150: return QStringLiteral("N-DELETE");
    default: return QString();
    }
}

MCNetField NumberField(uint16_t element, uint16_t value)
{
    // Low byte first, as command sets are encoded: 0x0122 becomes 22 01.
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    MCNetField f;
    f.Set(0x0000, element, 2, bytes, 0);
    return f;
}

// The failure response to a request: the response command field, the request's SOP class and
// instance as the affected ones, no data set.
std::unique_ptr<MCNetData> FailureResponse(const MCNetFieldArray& request, uint8_t contextId, uint16_t command,
                                           uint16_t status)
{
    // DICOM encodes command sets in Implicit VR Little Endian, whatever transfer syntax the
    // context has.
    MCNetFieldArray list(kNetImplicitLE);
    const auto copyAs = [&](uint16_t from, uint16_t to) {
        const MCNetField* f = request.Find(0x0000, from);
        // The first copy into a target element wins, so the order of the calls below matters:
        // 0x0002 is preferred to 0x0003, and 0x1000 to 0x1001.
        if (!f || list.Find(0x0000, to))
            return;
        MCNetField copy(*f);
        copy.m_nElement = to;
        LookupNetVR(copy);
        list.InsertSorted(copy);
    };
    copyAs(0x0002, 0x0002);
    copyAs(0x0003, 0x0002);
    // The request's Message ID returns as the ID responded to, by which the peer pairs the answer
    // with its request.
    copyAs(0x0110, 0x0120);
    copyAs(0x1000, 0x1000);
    copyAs(0x1001, 0x1000);
    // The high bit turns a request field into its response: 0x0020 becomes 0x8020.
    list.InsertSorted(NumberField(0x0100, uint16_t(command | 0x8000)));
    list.InsertSorted(NumberField(0x0800, 0x0101));
    list.InsertSorted(NumberField(0x0900, status));
    // The group length counts the bytes that follow its own element, so it is summed before that
    // element is inserted.
    uint32_t groupLength = 0;
    for (const auto& f : list.m_fields)
        groupLength += f->GetEncodedSize(false);
    const uint8_t length[4] = {uint8_t(groupLength), uint8_t(groupLength >> 8), uint8_t(groupLength >> 16),
                               uint8_t(groupLength >> 24)};
    MCNetField lengthField;
    lengthField.Set(0x0000, 0x0000, 4, length, 0);
    list.InsertSorted(lengthField);
    std::vector<uint8_t> bytes;
    // An empty PDU marks the failure; SendBytes refuses it and the caller logs that nothing was
    // sent.
    if (!list.Encode(bytes))
        return std::make_unique<MCNetData>();
    return std::make_unique<MCNetData>(BuildPDataTf(contextId, true, true, bytes.data(), bytes.size()));
}

}  // namespace

MCSocketSCP::MCSocketSCP(MCSocketListener* listener) : m_pListener(listener)
{
    m_strRole = QStringLiteral("SCP");
    if (listener) {
        m_strLocalAETitle = listener->m_strLocalAETitle;
        // This copy is kept for the life of the connection, so its limits do not change in the
        // middle of an association.
        m_settings = listener->Settings();
    }
    AppendLog(QStringLiteral("SCP connection log\r\n") + QString(79, QLatin1Char('-')) + QStringLiteral("\r\n"));
    StatusChanged();
}

MCSocketSCP::~MCSocketSCP() = default;

// Taken from the steady clock, so that setting the system time neither shortens nor stretches the
// grace time the listener works out from it.
int64_t MCSocketSCP::MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool MCSocketSCP::Accept(QTcpSocket* socket)
{
    return AdoptSocket(socket);
}

void MCSocketSCP::Log(const QString& text)
{
    AppendLog(text);
}

void MCSocketSCP::StatusChanged()
{
    NetStatusCallback.load()(this);
}

void MCSocketSCP::OnAccepted()
{
    m_receivedInstances.clear();
    m_bConnected = 1;
    const QString address = PeerAddressText();
    m_strPeerAddress = address;
    AppendLog(address.isEmpty() ? QStringLiteral("    - Connected \r\n\r\n")
                                : QStringLiteral("# Connected with peer %1\r\n\r\n").arg(address));
    HandOverLog();
    SetStateText(QStringLiteral("Connected"));
    StatusChanged();
    // The peer has this long to send its whole A-ASSOCIATE-RQ; OnReceive does not extend it when
    // single bytes arrive.
    ArmTimer(m_settings.m_nAssociateTimeout);
}

// One single-shot timer serves all phases, and arming it again replaces the running limit. What a
// time-out means is decided when it fires, from the state at that moment. m_bReleased is tested
// first, because the association state is still non-zero after a release.
void MCSocketSCP::ArmTimer(int seconds)
{
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
            if (m_bReleased) {
                Log(QStringLiteral("    - The peer did not close after the release: the connection is closed\r\n\r\n"));
                End();
            } else if (m_nAssociationState == 0) {
                Abort(QStringLiteral("no A-ASSOCIATE-RQ in time"));
            } else if (!m_bSentData) {
                Abort(QStringLiteral("no P-DATA-TF in time"));
            } else {
                Abort(QStringLiteral("the association was idle too long"));
            }
        });
    }
    // A setting of 0 or less would fire at once, so at least 1000 ms are allowed.
    m_timer->start(std::max(1, seconds) * 1000);
}

void MCSocketSCP::OnReceive(int)
{
    // A handler that runs the event loop must not bring us back into the buffer we work on.
    if (m_bEnded || m_nBusy)
        return;
    // The counter falls again on whichever path leaves the function. The listener reads it too: it
    // neither aborts nor deletes a connection while this is above 0.
    struct Busy {
        int& n;
        explicit Busy(int& count) : n(count) { ++n; }
        ~Busy() { --n; }
    } busy(m_nBusy);
    const QByteArray chunk = Receive(kReadChunk);
    if (chunk.isEmpty())
        return;
    m_buffer += chunk;
    // Until its first P-DATA-TF an association keeps the short time-out, whatever trickles in.
    if (m_nAssociationState != 0 && !m_bReleased && m_bSentData)
        ArmTimer(m_settings.m_nIdleTimeout);
    ProcessBuffer();
}

// Handles as many whole PDUs as the buffer holds. True means the connection lives on, perhaps with
// part of a PDU left for the next call; false means it has ended.
bool MCSocketSCP::ProcessBuffer()
{
    while (!m_bEnded && m_buffer.size() >= 6) {
        // Fetched anew in each round, because the removal at the end of the loop changes the
        // buffer.
        const auto* b = reinterpret_cast<const uint8_t*>(m_buffer.constData());
        const uint8_t type = b[0];
        // Computed in 64 bits: a length field of 0xFFFFFFFF gives 4294967301 instead of wrapping
        // round to 5.
        const uint64_t size = 6 + uint64_t(Be32(b + 2));
        // Type, length and order are judged from the header, before the body is waited for.
        if (type < 0x01 || type > 0x07)
            return Abort(QStringLiteral("unknown PDU type 0x%1").arg(type, 2, 16, QLatin1Char('0')), 2, 1);
        // An abort is valid in every state and gets no answer, so it is taken before the order
        // check and without waiting for its body.
        if (type == 0x07) {
            Log(QStringLiteral("    - A-ABORT was received from AE Title \"%1\"\r\n\r\n").arg(m_strCallingAETitle));
            m_nRequestKind = 1;
            End();
            return false;
        }
        // Nothing more may follow a release, only an A-ASSOCIATE-RQ may open the connection, and
        // afterwards only P-DATA-TF and A-RELEASE-RQ are allowed.
        const bool expected = m_bReleased ? false : m_nAssociationState == 0 ? type == 0x01 : (type == 0x04 || type == 0x05);
        if (!expected)
            return Abort(QStringLiteral("unexpected PDU type 0x%1").arg(type, 2, 16, QLatin1Char('0')), 2, 2);
        // The 74 bytes are the 6-byte header and the 68 bytes of fixed A-ASSOCIATE-RQ fields; a
        // release request is the header and 4 bytes. Refusing a bad length here also keeps the
        // buffer from growing towards it.
        if ((type == 0x01 && (size > kMaxAssociateRq || size < 74)) || (type == 0x04 && size - 6 > kMaxPDataLength)
            || (type == 0x05 && size != 10))
            return Abort(QStringLiteral("PDU length %1 out of bounds").arg(size - 6), 2, 6);
        // Returning true keeps the partial PDU: with a length field of 100 and 50 bytes buffered,
        // 106 are needed and the next receive goes on from there.
        if (uint64_t(m_buffer.size()) < size)
            return true;
        bool alive = true;
        if (type == 0x01)
            alive = HandleAssociateRq(b, size);
        else if (type == 0x04)
            alive = HandlePData(b, size);
        else
            alive = HandleRelease();
        if (!alive)
            return false;
        // Removed only after the handler returned, because b points into this buffer.
        m_buffer.remove(0, qsizetype(size));
    }
    return !m_bEnded;
}

// Answers the request with an accept, a reject or an abort. The checks run from the protocol to
// the caller's identity and then to free places; the first one that fails decides which reason the
// peer gets.
bool MCSocketSCP::HandleAssociateRq(const uint8_t* pdu, uint64_t size)
{
    MCNetAAssociate assoc;
    const bool parsed = ParseAssociateRq(assoc, pdu, size, m_associationData);
    if (!parsed) {
        // Bit 0 of the version field stands for protocol version 1. A request without it is
        // rejected with that reason, while other parse failures abort.
        if (assoc.m_bAssociationPdu && size >= 8 && !(m_associationData.m_nProtocolVersion & 1))
            return Reject(1, 2, 2);
        return Abort(QStringLiteral("malformed A-ASSOCIATE-RQ"), 2, 6);
    }
    SetActivityText(QStringLiteral("A-ASSOCIATE-RQ is received"));
    StatusChanged();
    m_strCallingAETitle = m_associationData.m_strCallingAETitle;
    Log(QStringLiteral("# A-ASSOCIATE-RQ was received from AE Title \"%1\"\r\n\r\n").arg(m_strCallingAETitle));
    if (m_associationData.m_strApplicationContext != QLatin1String("1.2.840.10008.3.1.1.1"))
        return Reject(1, 1, 2);
    if (m_associationData.m_strCalledAETitle != m_strLocalAETitle)
        return Reject(1, 1, 7);
    // Our own title is accepted even when it is not in the list of known nodes.
    if (m_settings.m_bAcceptKnownNodesOnly && m_strCallingAETitle != m_strLocalAETitle
        && !m_settings.m_knownAETitles.contains(m_strCallingAETitle))
        return Reject(1, 1, 3);
    if (m_pListener) {
        // Runs after the title checks, so a caller rejected by them cannot push out anyone else's
        // association. The count comes second, when silent associations have had to make way.
        m_pListener->MakeRoomFor(this);
        if (m_pListener->AssociationsBesides(this) >= m_settings.m_nMaxAssociations)
            return Reject(2, 3, 2);
    }

    std::vector<MCNetContextAnswer> answers;
    m_contexts.clear();
    // Each proposed context gets its own answer, and one refused context does not end the
    // association. Result 0 accepts, 3 refuses the abstract syntax and 4 the transfer syntaxes.
    for (const MCNetPresentationContext& pc : m_associationData.m_presentationContexts) {
        MCNetContextAnswer answer;
        answer.m_nID = pc.m_nID;
        Context context;
        context.id = pc.m_nID;
        context.abstractSyntax = pc.m_strAbstractSyntax;
        if (!IsServedAbstractSyntax(pc.m_strAbstractSyntax)) {
            answer.m_nResult = 3;
        } else {
            answer.m_nResult = 4;
            // The caller's order decides: the first syntax our reader knows is taken, so of an
            // unknown one followed by Explicit VR Little Endian the second is chosen.
            for (const QString& ts : pc.m_transferSyntaxes) {
                if (IsReadableTransferSyntax(ts)) {
                    answer.m_nResult = 0;
                    answer.m_strTransferSyntax = context.transferSyntax = ts;
                    break;
                }
            }
        }
        // A refused context still names a syntax in its answer, but context.transferSyntax stays
        // empty. HandlePData relies on that to tell refused contexts from accepted ones.
        if (answer.m_strTransferSyntax.isEmpty() && !pc.m_transferSyntaxes.isEmpty())
            answer.m_strTransferSyntax = pc.m_transferSyntaxes.front();
        answers.push_back(answer);
        m_contexts.push_back(context);
    }
    Log(QStringLiteral("# Send A-ASSOCIATE-AC...\r\n"));
    const std::unique_ptr<MCNetData> ac = BuildAssociateAc(MCNetAAssociate(), answers);
    if (!SendBytes(ac.get())) {
        Log(QStringLiteral("    - A-ASSOCIATE-AC was NOT sent\r\n\r\n"));
        End();
        return false;
    }
    // Set only after the accept was sent, since ProcessBuffer allows P-DATA-TF from here on and
    // the listener begins to see this connection as associated.
    m_nAssociationState = 1;
    m_nAssociatedAtMs = MonotonicMs();
    Log(QStringLiteral("    - A-ASSOCIATE-AC was sent\r\n\r\n"));
    SetActivityText(QStringLiteral("Associated with AE Title \"%1\"\r\n\r\n").arg(m_strCallingAETitle));
    StatusChanged();
    // The shorter limit applies until data comes: with the default 10 and 120 seconds, a peer that
    // sends nothing is aborted after 10.
    ArmTimer(std::min(m_settings.m_nFirstDataTimeout, m_settings.m_nIdleTimeout));
    return true;
}

bool MCSocketSCP::Reject(uint8_t result, uint8_t source, uint8_t reason)
{
    Log(QStringLiteral("# Send A-ASSOCIATE-RJ...\r\n"));
    const std::unique_ptr<MCNetData> rj = BuildAssociateRj(result, source, reason);
    Log(SendBytes(rj.get()) ? QStringLiteral("    - A-ASSOCIATE-RJ was sent (%1)\r\n\r\n").arg(RejectText(source, reason))
                            : QStringLiteral("    - A-ASSOCIATE-RJ was NOT sent\r\n\r\n"));
    // Flushed before End closes the socket, so that the peer can learn why it was turned away.
    FlushSend();
    End();
    return false;
}

// The return value is false in every case, so handlers can pass it straight on as their own. A
// negative abortSource ends the connection without sending an A-ABORT.
bool MCSocketSCP::Abort(const QString& why, int abortSource, uint8_t reason)
{
    if (m_bEnded)
        return false;
    Log(QStringLiteral("    - The connection is aborted (%1)\r\n\r\n").arg(why));
    if (abortSource >= 0) {
        const std::unique_ptr<MCNetData> abort = BuildAbort(uint8_t(abortSource), reason);
        SendBytes(abort.get());
        FlushSend();
    }
    End();
    return false;
}

// True only when the socket took the whole PDU. An empty one, which a builder returns on failure,
// counts as not sent.
bool MCSocketSCP::SendBytes(const MCNetData* pdu)
{
    if (!pdu || !pdu->m_nLength)
        return false;
    // This wraps the PDU's memory without copying it, so pdu must stay alive during the call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pdu->m_pBuffer.get()),
                                                     qsizetype(pdu->m_nLength));
    return Send(bytes) == bytes.size();
}

bool MCSocketSCP::HandleRelease()
{
    // A release is valid only between requests; inside one, the object would be left incomplete.
    if (m_bAwaitingData || m_bCommandOpen)
        return Abort(QStringLiteral("A-RELEASE-RQ inside a request"), 2, 2);
    m_nRequestKind = 2;
    Log(QStringLiteral("# A-RELEASE-RQ was received from AE Title \"%1\"\r\n\r\n").arg(m_strCallingAETitle));
    Log(QStringLiteral("# Send A-RELEASE-AC...\r\n"));
    const std::unique_ptr<MCNetData> rp = BuildReleaseRp();
    if (SendBytes(rp.get())) {
        m_nAssociationState = 2;
        Log(QStringLiteral("    - A-RELEASE-AC was sent\r\n\r\n"));
    } else {
        Log(QStringLiteral("    - A-RELEASE-AC was NOT sent\r\n\r\n"));
    }
    // Set even if the answer could not be sent. ProcessBuffer then refuses everything but an
    // abort, and the timer closes the connection if the peer does not.
    m_bReleased = true;
    ArmTimer(m_settings.m_nReleasedTimeout);
    return true;
}

// Walks through the PDVs of one P-DATA-TF. Each has a 4-byte length, a context ID, a control byte
// and its fragment; bit 0 of the control byte marks a command, bit 1 the last fragment. Commands
// and data sets may span several PDUs, so their state is kept in members between calls.
bool MCSocketSCP::HandlePData(const uint8_t* pdu, uint64_t size)
{
    // The first data moves the association from the short first-data limit to the idle limit.
    if (!m_bSentData) {
        m_bSentData = true;
        ArmTimer(m_settings.m_nIdleTimeout);
    }
    uint64_t pos = 6;
    bool sawData = false;
    while (pos < size) {
        if (size - pos < 6)
            return Abort(QStringLiteral("truncated PDV"), 2, 6);
        const uint64_t length = Be32(pdu + pos);
        // The length includes the context ID and the control byte, so it is at least 2. The
        // subtraction cannot wrap, because 6 bytes are known to be left. A length of 4098 means
        // 4096 bytes of fragment and moves pos on by 4102.
        if (length < 2 || length > size - pos - 4)
            return Abort(QStringLiteral("PDV length %1 out of bounds").arg(length), 2, 6);
        const uint8_t id = pdu[pos + 4];
        const uint8_t control = pdu[pos + 5];
        const uint8_t* value = pdu + pos + 6;
        const uint64_t count = length - 2;
        pos += 4 + length;
        const auto context = std::find_if(m_contexts.begin(), m_contexts.end(), [id](const Context& c) {
            return c.id == id && !c.transferSyntax.isEmpty();
        });
        if (context == m_contexts.end())
            return Abort(QStringLiteral("PDV on presentation context %1, which was not accepted").arg(id), 2, 6);
        if (control & 0x01) {
            // A new command may not start while a data set is due, and one command may not change
            // its context halfway.
            if (m_bAwaitingData || (m_bCommandOpen && id != m_nCommandContext))
                return Abort(QStringLiteral("command fragment out of order"), 2, 2);
            if (!m_bCommandOpen) {
                m_bCommandOpen = true;
                m_nCommandContext = id;
                m_command.clear();
                m_nRequestBytes = 0;
            }
            // The command is collected in memory, so its total over all fragments is bounded, not
            // just the single PDU.
            if (m_command.size() + qsizetype(count) > kMaxCommandBytes)
                return Abort(QStringLiteral("command set larger than %1 bytes").arg(kMaxCommandBytes), 2, 6);
            m_command.append(reinterpret_cast<const char*>(value), qsizetype(count));
            // After a complete command the loop goes on, because the same PDU may already carry
            // the first data fragment.
            if ((control & 0x02) && !CommandComplete())
                return false;
            continue;
        }
        if (!m_bAwaitingData || id != m_nRequestContext)
            return Abort(QStringLiteral("data fragment without its command"), 2, 2);
        sawData = true;
        // A failed write does not stop the transfer: the reason is kept, the object dropped and
        // the remaining fragments read and discarded, so that the peer still gets a proper
        // response.
        if (m_pObject && !m_pObject->Append(value, count)) {
            m_strRefusal = m_pObject->Error();
            m_pObject.reset();
        }
        if (control & 0x02) {
            // The request is answered and its state reset from here, so the last data fragment
            // must also end the PDU.
            if (pos != size)
                return Abort(QStringLiteral("PDVs after the last data fragment"), 2, 2);
            m_bAwaitingData = false;
            CountReceived(size);
            return RequestComplete();
        }
    }
    // The request goes on in a later PDU. Data refreshes the progress text, while a PDU with
    // command fragments alone is just added to the total.
    if (m_bCommandOpen || m_bAwaitingData) {
        if (sawData)
            CountReceived(size);
        else
            m_nRequestBytes += size;
    }
    return true;
}

// Counts whole PDUs, headers included: one with the largest length field of 16384 is 16390 bytes
// and shows as 16.01 KBytes. Only C-STORE updates the display.
void MCSocketSCP::CountReceived(uint64_t pduSize)
{
    m_nRequestBytes += pduSize;
    if (m_nCommandField != 0x0001)
        return;
    SetActivityText(QStringLiteral("%1 KBytes was received").arg(double(m_nRequestBytes) / 1024.0, 0, 'f', 2));
    StatusChanged();
}

// Decodes the collected command and decides what comes next: an immediate answer when no data set
// follows, otherwise the wait for data. False means the connection was aborted or ended while
// answering.
bool MCSocketSCP::CommandComplete()
{
    m_bCommandOpen = false;
    m_request = MCNetFieldArray(kNetImplicitLE);
    int32_t command = 0, dataSetType = 0;
    if (!m_request.Decode(reinterpret_cast<const uint8_t*>(m_command.constData()), uint64_t(m_command.size()))
        || !m_request.FindNumber(0x0000, 0x0100, command) || !m_request.FindNumber(0x0000, 0x0800, dataSetType))
        return Abort(QStringLiteral("a command set that does not decode"), 2, 6);
    m_command.clear();
    m_nCommandField = uint16_t(command);
    m_nRequestContext = m_nCommandContext;
    switch (m_nCommandField) {
    case 0x0001: m_nRequestKind = 7; break;
    case 0x0020: m_nRequestKind = 5; break;
    case 0x0021: m_nRequestKind = 6; break;
    case 0x0030: m_nRequestKind = 4; break;
    case 0x0FFF: m_nRequestKind = 3; break;
    default: m_nRequestKind = 0; break;
    }
    const QString service = ServiceOf(m_nCommandField);
    // Kind 0 covers the commands not listed above; for them the service name shown so far is kept.
    if (m_nRequestKind != 0)
        m_strService = service;
    StatusChanged();
    // The value 0x0101 says that no data set follows, so waiting for one would stall the request.
    if (dataSetType == 0x0101)
        return RequestComplete();
    // This is set for all commands with a data set. Without a C-STORE there is no object, so the
    // fragments are read and thrown away before the refusal goes out.
    m_bAwaitingData = true;
    m_strRefusal.clear();
    m_pObject.reset();
    if (m_nCommandField == 0x0001) {
        // The search cannot fail, as HandlePData lets in only fragments whose context ID is in
        // m_contexts; context is therefore used without an end check.
        const auto context = std::find_if(m_contexts.begin(), m_contexts.end(),
                                          [this](const Context& c) { return c.id == m_nRequestContext; });
        m_pObject = std::make_unique<MCNetReceivedObject>();
        QString error;
        if (!m_pObject->Begin(m_settings.m_strIncomingFolder, UidValue(m_request.Find(0x0000, 0x0002)),
                              UidValue(m_request.Find(0x0000, 0x1000)), context->transferSyntax, m_strCallingAETitle,
                              m_settings.m_nMaxObjectBytes, m_settings.m_nFreeSpaceReserve, error)) {
            // A failure to start, such as a missing incoming folder, is kept for the response; the
            // data set is still received in full so that the association stays in step.
            m_strRefusal = error;
            m_pObject.reset();
        }
    }
    return true;
}

// Called after each answered request and from End, so a new command never meets an object, an
// error text or a byte count left by an earlier one.
void MCSocketSCP::ResetRequest()
{
    m_bAwaitingData = false;
    m_bCommandOpen = false;
    m_command.clear();
    m_pObject.reset();
    m_strRefusal.clear();
    m_nRequestBytes = 0;
}

// Answers the request by its command field, then clears the request state on every branch.
// m_bEnded is tested at the end because a callback run on the way may have closed the connection.
bool MCSocketSCP::RequestComplete()
{
    const QString& ae = m_strCallingAETitle;
    bool alive = true;
    switch (m_nCommandField) {
    case 0x0001:
        alive = StoreComplete();
        break;
    case 0x0030: {
        Log(QStringLiteral("# C-ECHO-RQ was received from AE Title \"%1\"\r\n\r\n").arg(ae));
        Log(QStringLiteral("# Send C-ECHO-RSP...\r\n"));
        const std::unique_ptr<MCNetData> rsp = MCNetCEchoSCP::BuildCEchoRsp(m_request, m_nRequestContext);
        if (SendBytes(rsp.get())) {
            m_nAssociationState = 2;
            Log(QStringLiteral("    - C-ECHO-RSP was sent\r\n\r\n"));
            m_bResult = 1;
        } else {
            Log(QStringLiteral("    - C-ECHO-RSP was NOT sent\r\n\r\n"));
            m_bResult = 0;
        }
        StatusChanged();
        break;
    }
    case 0x0FFF:
        // Nothing of ours runs long enough to be cancelled.
        Log(QStringLiteral("    - C-CANCEL-RQ was received from AE Title \"%1\"\r\n\r\n").arg(ae));
        break;
    default: {
        const QString service = ServiceOf(m_nCommandField);
        // The high bit marks a response. Nothing was asked of this peer, so it is logged and gets
        // no answer.
        if (m_nCommandField & 0x8000) {
            Log(QStringLiteral("    - An unexpected response (0x%1) was received from AE Title \"%2\"\r\n\r\n")
                    .arg(m_nCommandField, 4, 16, QLatin1Char('0'))
                    .arg(ae));
            break;
        }
        // A C-FIND (0x0020) has a name and gets 0x0122; a field such as 0x0999 has none and gets
        // 0x0211.
        alive = Refuse(service.isEmpty() ? QStringLiteral("0x%1").arg(m_nCommandField, 4, 16, QLatin1Char('0')) : service,
                       service.isEmpty() ? kStatusUnrecognizedOperation : kStatusSopClassNotSupported);
        break;
    }
    }
    ResetRequest();
    return alive && !m_bEnded;
}

bool MCSocketSCP::Refuse(const QString& name, uint16_t status)
{
    Log(QStringLiteral("    - %1-RQ was received from AE Title \"%2\"\r\n\r\n").arg(name, m_strCallingAETitle));
    StatusChanged();
    Log(QStringLiteral("# Send %1-RSP...\r\n").arg(name));
    const std::unique_ptr<MCNetData> rsp = FailureResponse(m_request, m_nRequestContext, m_nCommandField, status);
    Log(SendBytes(rsp.get())
            ? QStringLiteral("    - %1-RSP was sent (status 0x%2)\r\n\r\n").arg(name).arg(status, 4, 16, QLatin1Char('0'))
            : QStringLiteral("    - %1-RSP was NOT sent\r\n\r\n").arg(name));
    // True even when the response was not sent: a refused request does not end the association.
    return true;
}

// Closes the received object, checks its structure, reads its header and lets the store callback
// file it, then sends the one response. Each failure on the way leaves stored false and sets the
// text and status sent to the peer. The return value is always true, since a refused object must
// not stop the ones after it.
bool MCSocketSCP::StoreComplete()
{
    const QString& ae = m_strCallingAETitle;
    SetActivityText(QStringLiteral("Parse DICOM file..."));
    StatusChanged();
    Log(QStringLiteral("# C-STORE-RQ was received from AE Title \"%1\"\r\n\r\n").arg(ae));
    Log(m_request.Dump());
    Log(QStringLiteral("\r\n# Send C-STORE-RSP...\r\n"));
    int32_t moveId = 0;
    // The listener's IsTransferActive finds the connection of a running C-MOVE by this ID. A
    // command without the element keeps the earlier value.
    if (m_request.FindNumber(0x0000, 0x1031, moveId))
        m_nMoveOriginatorMessageId = uint32_t(moveId) & 0xFFFF;
    const QString uid = UidValue(m_request.Find(0x0000, 0x1000));
    SetActivityText(QStringLiteral("Getting SOP Instance UID: %1").arg(uid));
    StatusChanged();
    m_bResult = 0;

    // Starts with the reason kept by CommandComplete or HandlePData; in that case m_pObject is
    // already gone and the steps below are skipped.
    QString errorText = m_strRefusal;
    bool stored = false;
    uint16_t refusalStatus = 0xA700;
    if (m_pObject && !m_pObject->Finish())
        errorText = m_pObject->Error();
    // An object whose elements claim more than arrived is refused before anyone files it.
    const QString broken = m_pObject && !m_pObject->Failed() ? m_pObject->StructureError() : QString();
    if (!broken.isEmpty()) {
        errorText = broken;
        refusalStatus = kStatusCannotUnderstand;
    } else if (m_pObject && !m_pObject->Failed()) {
        // The header only, up to the pixel data, in the context's transfer syntax; a large value
        // (an encapsulated document, a private blob) stays in the file as pixel data does.
        auto dataSet = std::make_unique<CDicomFile>();
        // The previous object's header is released first, so a failed read leaves null here and
        // not stale data. The store callback still runs then, with a null header and the refusal
        // status already set.
        m_pReceivedDataSet.reset();
        if (ReadHeaderLeavingLargeValues(*dataSet, m_pObject->Path()))
            m_pReceivedDataSet = std::move(dataSet);
        else
            m_pObject->m_nRefusalStatus = kStatusCannotUnderstand;
        CDicomFile* parsed = m_pReceivedDataSet.get();
        MCNetSeriesRecord* record = nullptr;
        int number = 0;
        if (parsed) {
            const QString series = parsed->GetSeriesInstanceUID();
            for (MCNetSeriesRecord& r : m_seriesRecords)
                if (r.m_strSeriesUID == series) {
                    record = &r;
                    break;
                }
            // The pointer is taken after the insertion, which may move the records to new memory.
            if (!record) {
                m_seriesRecords.emplace_back();
                record = &m_seriesRecords.back();
                record->m_strSeriesUID = series;
            }
            // Raised before the callback, which receives it as the object's number within its
            // series, starting from 1.
            ++record->m_nCount;
            if (!record->m_pFirstDataSet)
                record->SetFirstDataSet(*parsed);
            number = record->m_nCount;
        }
        MCNetTransfer transfer;
        stored = NetStoreCallback.load()(this, uint16_t(m_nMoveOriginatorMessageId.load()), parsed, uid, number,
                                         *m_pObject, errorText, transfer);
        // A failed filing keeps the series' last good record.
        if (stored && record)
            record->m_transfer = transfer;
        // Read after the callback, which gets the object itself and so can set a more exact status
        // than the default 0xA700.
        refusalStatus = m_pObject->m_nRefusalStatus;
    } else if (errorText.isEmpty()) {
        errorText = QStringLiteral("The data were not received correctly");
    }
    // Dropped before the response goes out; from here on only the copied status and text are used.
    m_pObject.reset();
    if (!stored) {
        Log(QStringLiteral("\r\n==========================================\r\n"));
        Log(QStringLiteral("    A transferred file could not be written to disk\r\n"));
        if (!errorText.isEmpty())
            Log(QStringLiteral("(%1)\r\n").arg(errorText));
        Log(QStringLiteral("==========================================\r\n\r\n"));
    }
    m_bResult = stored ? 1 : 0;
    m_receivedInstances.append(uid);
    // A refusal for the object's content names its cause; out of resources says no more.
    const uint16_t status = stored ? 0x0000 : refusalStatus;
    // Only the first line is sent: "Bad element\r\nDetails" becomes "Bad element".
    const QString comment =
        status == 0x0000 || status == 0xA700 ? QString() : errorText.section(QLatin1Char('\r'), 0, 0).trimmed();
    const std::unique_ptr<MCNetData> rsp =
        MCNetCStoreSCU::BuildCStoreRsp(m_request, m_nRequestContext, status, comment);
    if (SendBytes(rsp.get())) {
        Log(QStringLiteral("    - C-STORE-RSP was sent\r\n\r\n"));
    } else {
        Log(QStringLiteral("    - C-STORE-RSP was NOT sent\r\n\r\n"));
        // An object that was filed still counts as failed if the peer could not be told, because
        // the peer has no confirmation of it.
        m_bResult = 0;
    }
    StatusChanged();
    return true;
}

void MCSocketSCP::OnClose(int)
{
    End();
}

// The single way out for aborts, releases, time-outs and a closed socket. The order matters: the
// request is dropped, the socket closed, the log and status brought up to date, and only then are
// the closed callback and the listener told.
void MCSocketSCP::End()
{
    if (m_bEnded)
        return;
    // Set before anything else, because the steps below can lead back here, for example through
    // OnClose; the second call then returns at once.
    m_bEnded = true;
    // Stopped so that a time-out cannot fire for a connection that is only waiting to be deleted.
    if (m_timer)
        m_timer->stop();
    // An object cut off here leaves no file behind.
    ResetRequest();
    // Bytes left unread would turn the close into a reset, which can overtake our last PDU; what
    // arrived already is read (a bounded amount: a peer may be sending still).
    for (int n = 0; n < 64 && BytesWaiting() > 0 && !Receive(kReadChunk).isEmpty(); ++n) {
    }
    Close();
    m_bConnected = 0;
    Log(QStringLiteral("# Connection is closed \r\n"));
    HandOverLog();
    SetActivityText(QString());
    SetResultText(m_bResult ? QStringLiteral("Succeeded") : QStringLiteral("Failed"));
    SetStateText(QStringLiteral("Disconnected"));
    StatusChanged();
    NetClosedCallback.load()(this);
    // Comes last: from here on the listener may delete this object as soon as control is back in
    // the event loop and m_nBusy is 0. The closed callback above still sees a connection the
    // listener owns.
    if (m_pListener)
        m_pListener->RemoveConnection(this);
}
