/*
 * Turns association parameters and message values into PDU bytes and reads received ones back. The
 * association builders append items to a byte vector whose length field stays zero until Finish
 * patches it, and return an empty MCNetData on failure. The association parsers wait for the whole
 * PDU, then pass its items to WalkItems, which checks each length before a visitor sees the value.
 * Data goes out in fragments through BuildPDataTf and is joined again by WalkPDataPdus. No state
 * is kept between calls: the caller holds the unread bytes and the MCNetAAssociate outcome.
 */
#include "net/netpdu.h"

#include "net/netdimse.h"

#include <algorithm>
#include <cstring>

namespace {

// Upper bound on the data bytes of one fragment, however large a PDU the peer accepts.
constexpr uint32_t kMaxPdvData = 4096;

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

// Overwrites four bytes that already exist, highest first (shifts 24, 16, 8, 0); the vector must
// hold at least at + 4 bytes.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (24 - 8 * i));
}

uint32_t Get16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Get32(const uint8_t* p) { return (Get16(p) << 16) | Get16(p + 2); }

// An item or sub-item of type, 0 and a 16-bit length; false when too long.
bool PutItem(std::vector<uint8_t>& out, uint8_t type, const QByteArray& value)
{
    // Tested before the first push, so a refused value leaves out as it was.
    if (value.size() > 0xFFFF)
        return false;
    out.push_back(type);
    out.push_back(0);
    Put16(out, uint32_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return true;
}

QString Latin1(const uint8_t* p, uint64_t n) { return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n)); }

// A UID as received, without the trailing NUL or space some peers pad with.
QString UidText(const uint8_t* p, uint64_t n)
{
    // Testing n first ends the loop at zero for an empty or all-padding value, before p[n - 1]
    // could be read.
    while (n && (p[n - 1] == 0 || p[n - 1] == ' '))
        --n;
    return Latin1(p, n);
}

// The (sub-)items of [at, end): each with its 4-byte header whole and its
// length within end. Calls visit(type, value, length); false when malformed
// or when visit says so.
template <typename Visit>
bool WalkItems(const uint8_t* bytes, uint64_t at, uint64_t end, Visit visit)
{
    while (at < end) {
        // The remaining room is found by subtraction: at is below end here, so it cannot wrap.
        if (end - at < 4)
            return false;
        const uint8_t type = bytes[at];
        const uint64_t length = Get16(bytes + at + 2);
        // With 10 bytes left the value may take at most 6; a larger length would carry the visitor
        // past end.
        if (length > end - at - 4)
            return false;
        if (!visit(type, bytes + at + 4, length))
            return false;
        // The step is at most end - at, so at lands on end or before it, and the loop finishes
        // exactly at end. Even an empty item advances by its 4 header bytes.
        at += 4 + length;
    }
    return true;
}

// User information sub-items: the maximum length; every other sub-item is
// stepped over by its length.
bool WalkUserInformation(const uint8_t* value, uint64_t length, std::vector<uint32_t>& maxLengths)
{
    return WalkItems(value, 0, length, [&](uint8_t type, const uint8_t* v, uint64_t n) {
        if (type == 0x51) {
            // Get32 reads four bytes, so a maximum length item of another size fails the whole
            // walk.
            if (n != 4)
                return false;
            maxLengths.push_back(Get32(v));
        }
        return true;
    });
}

void SetOutcome(MCNetAAssociate& a, uint8_t needMore, uint8_t associationPdu)
{
    a.m_bNeedMore = needMore;
    a.m_bAssociationPdu = associationPdu;
}

}  // namespace

MCNetAAssociate::MCNetAAssociate()
{
    std::memset(m_szApplicationContext, 0, sizeof m_szApplicationContext);
    std::memset(m_szImplementationClassUID, 0, sizeof m_szImplementationClassUID);
    std::memset(m_szImplementationVersionName, 0, sizeof m_szImplementationVersionName);
    std::strcpy(m_szApplicationContext, "1.2.840.10008.3.1.1.1");
    std::strcpy(m_szImplementationClassUID, "1.2.276.0.7230010.3");
    std::strcpy(m_szImplementationVersionName, "HALVENRUD/1.0.00");
}

QByteArray NetTextBytes(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(c.unicode() >= 0x20 && c.unicode() < 0x7F ? char(c.unicode()) : '?');
    return out;
}

bool IsValidAETitle(const QString& title)
{
    // The 16-character limit also keeps the copies in FillAssociateRqHeader inside their 16-byte
    // fields.
    if (title.isEmpty() || title.size() > 16)
        return false;
    bool blank = true;
    for (QChar c : title) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F || c == '\\')
            return false;
        blank = blank && c == ' ';
    }
    return !blank;
}

std::vector<uint8_t> FillAssociateRqHeader(const QString& callingAETitle, const QString& calledAETitle)
{
    if (!IsValidAETitle(callingAETitle) || !IsValidAETitle(calledAETitle))
        return {};
    // 74 bytes is the fixed part: type, reserved byte, length (2 to 5), version (6 and 7), two
    // reserved bytes, the titles, and 32 reserved bytes from 42 on. Items start at 74, which is
    // where both parsers begin their walk.
    std::vector<uint8_t> out(74, 0);
    out[0] = 0x01;
    out[7] = 0x01;
    // Pads both title fields in one run, called at 10 to 25 and calling at 26 to 41; a shorter
    // title copied over it keeps its trailing spaces.
    std::fill(out.begin() + 10, out.begin() + 42, uint8_t(' '));
    const QByteArray called = NetTextBytes(calledAETitle);
    const QByteArray calling = NetTextBytes(callingAETitle);
    std::copy(called.begin(), called.end(), out.begin() + 10);
    std::copy(calling.begin(), calling.end(), out.begin() + 26);
    return out;
}

namespace {

// Application context and user information items, shared by RQ and AC.
void PutApplicationContext(std::vector<uint8_t>& out, const MCNetAAssociate& a)
{
    PutItem(out, 0x10, QByteArray(a.m_szApplicationContext));
}

bool PutUserInformation(std::vector<uint8_t>& out, const MCNetAAssociate& a)
{
    std::vector<uint8_t> value;
    // The maximum length sub-item is written by hand: type, reserved byte, length 4, then the
    // number itself.
    value.insert(value.end(), {0x51, 0, 0, 4});
    Put32(value, a.m_nMaxPduLength);
    if (!PutItem(value, 0x52, QByteArray(a.m_szImplementationClassUID))
        || !PutItem(value, 0x55, QByteArray(a.m_szImplementationVersionName)))
        return false;
    return PutItem(out, 0x50, QByteArray(reinterpret_cast<const char*>(value.data()), qsizetype(value.size())));
}

std::unique_ptr<MCNetData> Finish(std::vector<uint8_t>& out)
{
    // The length field leaves out the 6 bytes of type, reserved byte and length, so a PDU of 200
    // bytes states 194. It must be set last, after every item has been appended.
    Set32(out, 2, uint32_t(out.size() - 6));
    return std::make_unique<MCNetData>(out);
}

}  // namespace

std::unique_ptr<MCNetData> BuildAssociateRq(const MCNetAAssociate& assoc, const QString& callingAETitle,
                                            const QString& calledAETitle, const QString& abstractSyntax,
                                            const QStringList& transferSyntaxes)
{
    std::vector<uint8_t> out = FillAssociateRqHeader(callingAETitle, calledAETitle);
    if (out.empty() || transferSyntaxes.isEmpty())
        return std::make_unique<MCNetData>();
    PutApplicationContext(out, assoc);
    // The single context has ID 1, the same ID that BuildPDataPdus sends on.
    std::vector<uint8_t> context = {1, 0, 0, 0};
    bool ok = PutItem(context, 0x30, NetTextBytes(abstractSyntax));
    // Once one item fails, the && skips the remaining ones and the request is dropped as a whole.
    for (const QString& ts : transferSyntaxes)
        ok = ok && PutItem(context, 0x40, NetTextBytes(ts));
    ok = ok && PutItem(out, 0x20, QByteArray(reinterpret_cast<const char*>(context.data()), qsizetype(context.size())));
    if (!ok || !PutUserInformation(out, assoc))
        return std::make_unique<MCNetData>();
    return Finish(out);
}

std::unique_ptr<MCNetData> BuildAssociateAc(const MCNetAAssociate& assoc, const MCNetAssociationData& data)
{
    std::vector<uint8_t> out(74, 0);
    out[0] = 0x02;
    out[7] = 0x01;
    PutApplicationContext(out, assoc);
    for (const MCNetPresentationContext& pc : data.m_presentationContexts) {
        // Guards front() below, which needs a non-empty list.
        if (pc.m_transferSyntaxes.isEmpty())
            return std::make_unique<MCNetData>();
        // Explicit VR little endian is preferred, then implicit VR little endian, wherever they
        // stand in the proposal; otherwise the peer's first proposal is taken.
        QString chosen = pc.m_transferSyntaxes.front();
        if (pc.m_transferSyntaxes.contains(QStringLiteral("1.2.840.10008.1.2.1")))
            chosen = QStringLiteral("1.2.840.10008.1.2.1");
        else if (pc.m_transferSyntaxes.contains(QStringLiteral("1.2.840.10008.1.2")))
            chosen = QStringLiteral("1.2.840.10008.1.2");
        // The third byte is the result, 0 for acceptance, at the place where
        // ParseAssociateResponse reads it as v[2].
        std::vector<uint8_t> item = {pc.m_nID, 0, 0, 0};
        if (!PutItem(item, 0x40, NetTextBytes(chosen))
            || !PutItem(out, 0x21, QByteArray(reinterpret_cast<const char*>(item.data()), qsizetype(item.size()))))
            return std::make_unique<MCNetData>();
    }
    if (!PutUserInformation(out, assoc))
        return std::make_unique<MCNetData>();
    return Finish(out);
}

// False has several meanings, told apart by the outcome bytes: m_bNeedMore 1 asks for another call
// with more bytes, m_bRejected 1 is a refusal by the peer, and both 0 means another PDU type or a
// malformed response. The earlier outcome is cleared first, so one object can be parsed into
// repeatedly.
bool ParseAssociateResponse(MCNetAAssociate& assoc, const QStringList& proposed, const uint8_t* bytes,
                            uint64_t count, QString& negotiatedTransferSyntax)
{
    assoc.m_bRejected = 0;
    assoc.m_nRejectResult = assoc.m_nRejectSource = assoc.m_nRejectReason = assoc.m_nContextResult = 0;
    assoc.m_nPduSize = 0;
    SetOutcome(assoc, 1, 1);
    if (count == 0)
        return false;
    if (bytes[0] == 0x03) {
        // A rejection is read from its first ten bytes; its length field is not consulted.
        if (count < 10)
            return false;
        SetOutcome(assoc, 0, 1);
        assoc.m_bRejected = 1;
        assoc.m_nRejectResult = bytes[7];
        assoc.m_nRejectSource = bytes[8];
        assoc.m_nRejectReason = bytes[9];
        return false;
    }
    if (bytes[0] != 0x02) {
        SetOutcome(assoc, 0, 0);
        return false;
    }
    if (count < 6)
        return false;
    // The sum is made in 64 bits: a stated length of 0xFFFFFFFF would wrap to 5 in 32 bits and
    // pass the size check below.
    const uint64_t end = 6 + uint64_t(Get32(bytes + 2));
    if (count < end)
        return false;
    SetOutcome(assoc, 0, 0);  // the whole PDU is here: from now on well-formed or refused
    // At least one byte past the fixed part must exist, because bytes[74] is read after the walk.
    if (end < 75)
        return false;
    bool haveContext = false, haveUserInformation = false;
    uint8_t result = 0;
    QString accepted;
    std::vector<uint32_t> maxLengths;
    const bool ok = WalkItems(bytes, 74, end, [&](uint8_t type, const uint8_t* v, uint64_t n) {
        // The first context item decides; a later one fails this test and is stepped over.
        if (type == 0x21 && !haveContext) {
            // ID, reserved byte, result and reserved byte come before the sub-items, so v[2] and
            // the walk from 4 need four bytes.
            if (n < 4)
                return false;
            haveContext = true;
            result = v[2];
            return WalkItems(v, 4, n, [&](uint8_t sub, const uint8_t* s, uint64_t sn) {
                if (sub == 0x40)
                    accepted = UidText(s, sn);
                return true;
            });
        }
        if (type == 0x50) {
            haveUserInformation = true;
            return WalkUserInformation(v, n, maxLengths);
        }
        return true;
    });
    // The application context must be the first item, while the context and user information may
    // come in either order.
    if (!ok || bytes[74] != 0x10 || !haveContext || !haveUserInformation)
        return false;
    // Set again only now, so a malformed response is reported with m_bAssociationPdu 0 but a
    // well-formed refusal with 1.
    assoc.m_bAssociationPdu = 1;
    if (result != 0) {
        assoc.m_bRejected = 1;
        assoc.m_nContextResult = result;
        return false;
    }
    // When the accepted syntax was not among the proposed, the caller's variable keeps its value
    // and the parse still returns true.
    if (!accepted.isEmpty() && proposed.contains(accepted))
        negotiatedTransferSyntax = accepted;
    // The first maximum wins if several came; with none, the value already in assoc stays.
    if (!maxLengths.empty())
        assoc.m_nMaxPduLength = maxLengths.front();
    assoc.m_nPduSize = uint32_t(end);
    return true;
}

// data is replaced only once the whole PDU has arrived, so a call that asks for more bytes leaves
// it alone. After a later false it may be partly filled and should not be used.
bool ParseAssociateRq(MCNetAAssociate& assoc, const uint8_t* bytes, uint64_t count, MCNetAssociationData& data)
{
    assoc.m_nPduSize = 0;
    SetOutcome(assoc, 1, 0);
    if (count == 0)
        return false;
    if (bytes[0] != 0x01) {
        SetOutcome(assoc, 0, 0);
        return false;
    }
    assoc.m_bAssociationPdu = 1;
    if (count < 6)
        return false;
    const uint64_t end = 6 + uint64_t(Get32(bytes + 2));
    if (count < end)
        return false;
    assoc.m_bNeedMore = 0;
    if (end < 74)
        return false;
    data = MCNetAssociationData();
    data.m_strCalledAETitle = Latin1(bytes + 10, 16).trimmed();
    data.m_strCallingAETitle = Latin1(bytes + 26, 16).trimmed();
    data.m_nProtocolVersion = uint16_t(Get16(bytes + 6));
    // Version is a bit field, so any value with bit 0 set passes, 3 as well as 1. The 78 leaves
    // room for one whole item header at 74.
    if (!(data.m_nProtocolVersion & 1) || end < 78 || bytes[74] != 0x10)
        return false;
    const bool ok = WalkItems(bytes, 74, end, [&](uint8_t type, const uint8_t* v, uint64_t n) {
        if (type == 0x10) {
            data.m_strApplicationContext = UidText(v, n);
        } else if (type == 0x20) {
            // v[0] and the four bytes skipped by the inner walk must exist.
            if (n < 4)
                return false;
            MCNetPresentationContext pc;
            pc.m_nID = v[0];
            const bool subOk = WalkItems(v, 4, n, [&](uint8_t sub, const uint8_t* s, uint64_t sn) {
                if (sub == 0x30)
                    pc.m_strAbstractSyntax = UidText(s, sn);
                else if (sub == 0x40)
                    pc.m_transferSyntaxes.append(Latin1(s, sn).trimmed());
                return true;
            });
            data.m_presentationContexts.push_back(pc);
            return subOk;
        } else if (type == 0x50) {
            return WalkUserInformation(v, n, data.m_maxPduLengths);
        }
        return true;
    });
    if (!ok)
        return false;
    assoc.m_nPduSize = uint32_t(end);
    return true;
}

// The 6 bytes taken off are the fragment's own header: 4 of length, context ID and control byte. A
// peer maximum of 1024 gives 1018, and 16384 gives the cap of 4096. Up to 7 the answer is 1, which
// avoids wrapping below zero and keeps the loop in BuildPDataTf moving.
uint32_t NetMaxPdvData(uint32_t peerMaxPduLength)
{
    if (peerMaxPduLength == 0)
        return kMaxPdvData;
    if (peerMaxPduLength <= 7)
        return 1;
    return std::min(kMaxPdvData, peerMaxPduLength - 6);
}

std::vector<uint8_t> BuildPDataTf(uint8_t contextId, bool command, bool last, const uint8_t* value,
                                  uint64_t length, uint32_t peerMaxPduLength)
{
    const uint64_t chunk = NetMaxPdvData(peerMaxPduLength);
    std::vector<uint8_t> out;
    uint64_t at = 0;
    // The body runs at least once so that an empty value still yields a PDU. With no peer limit,
    // 5000 bytes become fragments of 4096 and 904.
    do {
        const uint64_t n = std::min(chunk, length - at);
        const bool final = at + n == length;
        out.insert(out.end(), {0x04, 0});
        // The PDU length covers the 4-byte PDV length as well, the PDV length only the ID, control
        // byte and data: 4102 and 4098 for a 4096-byte fragment.
        Put32(out, uint32_t(n + 6));
        Put32(out, uint32_t(n + 2));
        out.push_back(contextId);
        // Bit 0 marks a command, bit 1 the last fragment. If the caller passes last as false, even
        // the final fragment goes out without bit 1, and the message continues in the next call.
        out.push_back(uint8_t((command ? 0x01 : 0x00) | (last && final ? 0x02 : 0x00)));
        if (n)
            out.insert(out.end(), value + at, value + at + n);
        at += n;
    } while (at < length);
    return out;
}

// Does not split: n becomes one fragment as it stands, and the command bit is never set.
void AppendDataPdu(QByteArray& out, uint8_t contextId, bool last, const uint8_t* value, uint32_t n)
{
    const uint32_t pdu = n + 6, item = n + 2;
    const char head[12] = {0x04,
                           0,
                           char(pdu >> 24),
                           char(pdu >> 16),
                           char(pdu >> 8),
                           char(pdu),
                           char(item >> 24),
                           char(item >> 16),
                           char(item >> 8),
                           char(item),
                           char(contextId),
                           char(last ? 0x02 : 0x00)};
    out.append(head, sizeof head);
    if (n) out.append(reinterpret_cast<const char*>(value), qsizetype(n));
}

std::unique_ptr<MCNetData> BuildPDataPdus(const QString& sopClassUID, const QString& sopInstanceUID,
                                          const uint8_t* data, uint32_t length, bool withCommand, bool last,
                                          uint16_t messageId, uint32_t peerMaxPduLength)
{
    std::vector<uint8_t> out;
    if (withCommand) {
        const std::unique_ptr<MCNetData> command = MCNetCStoreSCU::BuildCStoreRq(sopClassUID, sopInstanceUID, messageId);
        if (!command->m_nLength)
            return std::make_unique<MCNetData>();
        // The command is closed with its own last bit whatever `last` says, since that flag
        // concerns the data alone.
        out = BuildPDataTf(1, true, true, command->m_pBuffer.get(), command->m_nLength, peerMaxPduLength);
    }
    // A command step without data sends no data PDU. A data step with length 0 still sends an
    // empty PDV, which lets the caller deliver the last bit by itself.
    if (length || !withCommand) {
        const std::vector<uint8_t> pdus = BuildPDataTf(1, false, last, data, length, peerMaxPduLength);
        out.insert(out.end(), pdus.begin(), pdus.end());
    }
    return std::make_unique<MCNetData>(out);
}

std::unique_ptr<MCNetData> BuildReleaseRq()
{
    // Type, reserved byte, a length of 4 and four reserved zero bytes.
    return std::make_unique<MCNetData>(std::vector<uint8_t>{0x05, 0, 0, 0, 0, 4, 0, 0, 0, 0});
}

std::unique_ptr<MCNetData> BuildReleaseRp()
{
    return std::make_unique<MCNetData>(std::vector<uint8_t>{0x06, 0, 0, 0, 0, 4, 0, 0, 0, 0});
}

NetPduWalk WalkPDataPdus(const uint8_t* bytes, uint64_t count, std::vector<MCNetPdvMessage>& messages,
                         uint64_t& consumed, uint64_t& stop)
{
    const size_t firstMessage = messages.size();
    size_t committed = firstMessage;
    consumed = 0;
    uint64_t at = 0;
    // Indexed by the command bit, so a command and a data set can be under assembly at once
    // without mixing their fragments.
    MCNetPdvMessage pending[2];  // data, command
    bool open[2] = {false, false};
    NetPduWalk outcome = NetPduWalk::Done;
    // at never passes count, so the subtraction cannot wrap. A partial header or another PDU type
    // ends the walk as Done.
    while (count - at >= 6 && bytes[at] == 0x04) {
        const uint64_t end = at + 6 + Get32(bytes + at + 2);
        if (end > count)
            break;
        uint64_t pos = at + 6;
        if (pos == end) {
            outcome = NetPduWalk::Refused;
            break;
        }
        while (pos < end) {
            if (end - pos < 4) {
                outcome = NetPduWalk::Refused;
                break;
            }
            const uint64_t length = Get32(bytes + pos);
            // Two bytes are the least, for the ID and control byte read next; the upper limit
            // keeps the PDV inside its PDU.
            if (length < 2 || length > end - pos - 4) {
                outcome = NetPduWalk::Refused;
                break;
            }
            const uint8_t id = bytes[pos + 4];
            const uint8_t control = bytes[pos + 5];
            const int kind = control & 1;
            MCNetPdvMessage& m = pending[kind];
            // A message may not change its context ID between fragments.
            if (open[kind] && m.m_nContextID != id) {
                outcome = NetPduWalk::Refused;
                break;
            }
            if (!open[kind]) {
                m = MCNetPdvMessage();
                m.m_nContextID = id;
                m.m_bCommand = kind == 1;
                open[kind] = true;
            }
            // Copies length - 2 bytes, from after the control byte to the end of the PDV; nothing
            // for a length of 2.
            m.m_value.insert(m.m_value.end(), bytes + pos + 6, bytes + pos + 4 + length);
            if (control & 2) {
                messages.push_back(std::move(m));
                // Closing it makes the next fragment of this kind start from a fresh message,
                // which matters because the value was just moved out.
                open[kind] = false;
            }
            pos += 4 + length;
        }
        if (outcome == NetPduWalk::Refused)
            break;
        at = end;
        // Only a point with nothing half-read may become the resume offset, as the pending
        // fragments are lost on return. If the first PDU ends a command and begins a data set, and
        // the second has not arrived, consumed stays 0, stop is the end of the first, and the
        // command is dropped until the next walk.
        if (!open[0] && !open[1]) {
            consumed = at;
            committed = messages.size();
        }
    }
    // Messages finished after the last clean point are read again with the rest.
    messages.resize(committed);
    stop = at;
    return outcome;
}

// On false, lists may already hold the messages decoded before the failure, while leftover is
// unchanged.
bool SplitPDataPdvs(const uint8_t* bytes, uint64_t count, std::vector<MCNetFieldArray>& lists,
                    std::vector<uint8_t>& leftover)
{
    std::vector<MCNetPdvMessage> messages;
    uint64_t consumed = 0, stop = 0;
    if (WalkPDataPdus(bytes, count, messages, consumed, stop) == NetPduWalk::Refused)
        return false;
    for (const MCNetPdvMessage& m : messages) {
        MCNetFieldArray list(kNetImplicitLE);
        if (!list.Decode(m.m_value.data(), m.m_value.size()))
            return false;
        lists.push_back(std::move(list));
    }
    // Starts at consumed, not stop, so that whole PDUs of an unfinished message are kept for the
    // next call. bytes must not point into leftover, which is overwritten here.
    leftover.assign(bytes + consumed, bytes + count);
    return true;
}
