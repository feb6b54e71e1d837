/*
 * Handles associations that propose several presentation contexts, on top of the builders and the
 * parser for one. A request is made by building the single-context form, cutting out its context
 * item and putting the full list in its place. An acceptance is parsed item by item into one
 * result per context. C-STORE data is built the ordinary way and then gets the chosen context's ID
 * stamped into its PDUs.
 */
#include "net/netpdu.h"

namespace {

uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }

void AppendBe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The presentation context item of one proposal; false when a part does not fit its length.
bool ContextItem(const MCNetPresentationContext& pc, std::vector<uint8_t>& item)
{
    // The ID and three reserved bytes come before the sub-items. An abstract syntax and one
    // transfer syntax of 17 bytes each add 21 apiece, so the body has 46 bytes and the item 50.
    std::vector<uint8_t> body = {pc.m_nID, 0, 0, 0};
    const auto sub = [&body](uint8_t type, const QByteArray& value) {
        // An empty value fails too, so a context without an abstract syntax fails the whole
        // request.
        if (value.isEmpty() || value.size() > 0xFFFF) return false;
        body.push_back(type);
        body.push_back(0);
        AppendBe16(body, uint32_t(value.size()));
        body.insert(body.end(), value.begin(), value.end());
        return true;
    };
    if (!sub(0x30, NetTextBytes(pc.m_strAbstractSyntax))) return false;
    for (const QString& ts : pc.m_transferSyntaxes)
        if (!sub(0x40, NetTextBytes(ts))) return false;
    if (body.size() > 0xFFFF) return false;
    item = {0x20, 0};
    AppendBe16(item, uint32_t(body.size()));
    item.insert(item.end(), body.begin(), body.end());
    return true;
}

// A UID as received, without the trailing NUL or space some peers pad with.
QString TrimmedUid(const uint8_t* p, uint64_t n)
{
    while (n && (p[n - 1] == 0 || p[n - 1] == ' ')) --n;
    return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
}

}  // namespace

// An empty MCNetData means failure. One context that cannot be encoded gives up the whole request;
// it is not silently left out.
std::unique_ptr<MCNetData> BuildAssociateRqContexts(const MCNetAAssociate& assoc, const QString& callingAETitle,
                                                    const QString& calledAETitle,
                                                    const std::vector<MCNetPresentationContext>& contexts)
{
    if (contexts.empty()) return std::make_unique<MCNetData>();
    for (const MCNetPresentationContext& pc : contexts)
        if (pc.m_transferSyntaxes.isEmpty()) return std::make_unique<MCNetData>();
    // The one-context request gives header, application context and user information; its
    // context item is replaced by the list of them.
    const std::unique_ptr<MCNetData> single =
        BuildAssociateRq(assoc, callingAETitle, calledAETitle, contexts.front().m_strAbstractSyntax,
                         contexts.front().m_transferSyntaxes);
    if (single->m_nLength < 78) return std::make_unique<MCNetData>();
    const uint8_t* p = single->m_pBuffer.get();
    // The application context item sits at 74 with its length at 76. If its name has 21 bytes, the
    // context item starts at 74 + 4 + 21 = 99, and the user information follows that item in the
    // same way.
    const uint64_t contextAt = 74 + 4 + Be16(p + 76);
    const uint64_t userAt = contextAt + 4 + Be16(p + contextAt + 2);
    std::vector<uint8_t> out(p, p + contextAt);
    for (const MCNetPresentationContext& pc : contexts) {
        std::vector<uint8_t> item;
        if (!ContextItem(pc, item)) return std::make_unique<MCNetData>();
        out.insert(out.end(), item.begin(), item.end());
    }
    out.insert(out.end(), p + userAt, p + single->m_nLength);
    // The copied header still holds the single-context length, which must count the bytes after
    // the first 6. An output of 272 bytes gives 266, written as 00 00 01 0A.
    const uint32_t length = uint32_t(out.size() - 6);
    for (int i = 0; i < 4; ++i) out[2 + i] = uint8_t(length >> (24 - 8 * i));
    return std::make_unique<MCNetData>(out);
}

// The contexts count only when this returns true, since a refusal midway can leave some of them in
// the list.
bool ParseAssociateAcContexts(MCNetAAssociate& assoc, const uint8_t* bytes, uint64_t count,
                              std::vector<MCNetContextResult>& contexts)
{
    contexts.clear();
    // Everything but a whole A-ASSOCIATE-AC (a reject, another PDU, too few bytes) gets the
    // one-context parser's outcome.
    QString unused;
    if (count < 6 || bytes[0] != 0x02 || count < 6 + uint64_t(Be32(bytes + 2))) {
        ParseAssociateResponse(assoc, {}, bytes, count, unused);
        return false;
    }
    assoc.m_bRejected = 0;
    assoc.m_nRejectResult = assoc.m_nRejectSource = assoc.m_nRejectReason = assoc.m_nContextResult = 0;
    assoc.m_nPduSize = 0;
    const uint64_t end = 6 + uint64_t(Be32(bytes + 2));
    // The whole PDU is here: from now on it is well-formed or refused.
    assoc.m_bNeedMore = 0;
    // Becomes 1 only after the last check, so a malformed PDU ends with both flags at 0 and is not
    // taken for one still arriving.
    assoc.m_bAssociationPdu = 0;
    if (end < 78 || bytes[74] != 0x10) return false;
    bool haveUserInformation = false;
    uint32_t maxLength = 0;
    bool haveMax = false;
    for (uint64_t at = 74; at < end;) {
        if (end - at < 4) return false;
        const uint8_t type = bytes[at];
        const uint64_t length = Be16(bytes + at + 2);
        // Comparing with what is left, after the test for 4 header bytes, keeps the subtraction
        // from wrapping. The nested loops keep the same rule within their item.
        if (length > end - at - 4) return false;
        const uint8_t* v = bytes + at + 4;
        if (type == 0x21) {
            if (length < 4) return false;
            MCNetContextResult pc;
            pc.m_nID = v[0];
            // The value starts with ID, reserved, result, reserved; sub-items follow from byte 4.
            // Without a transfer syntax sub-item that text stays empty.
            pc.m_nResult = v[2];
            for (uint64_t s = 4; s < length;) {
                if (length - s < 4) return false;
                const uint64_t n = Be16(v + s + 2);
                if (n > length - s - 4) return false;
                if (v[s] == 0x40) pc.m_strTransferSyntax = TrimmedUid(v + s + 4, n);
                s += 4 + n;
            }
            contexts.push_back(pc);
        } else if (type == 0x50) {
            haveUserInformation = true;
            for (uint64_t s = 0; s < length;) {
                if (length - s < 4) return false;
                const uint64_t n = Be16(v + s + 2);
                if (n > length - s - 4) return false;
                if (v[s] == 0x51) {
                    if (n != 4) return false;
                    // The first maximum length wins; a later one is only checked for its size.
                    if (!haveMax) maxLength = Be32(v + s + 4);
                    haveMax = true;
                }
                s += 4 + n;
            }
        }
        at += 4 + length;
    }
    if (contexts.empty() || !haveUserInformation) return false;
    assoc.m_bAssociationPdu = 1;
    if (haveMax) assoc.m_nMaxPduLength = maxLength;
    // Covers this PDU alone, though count may reach further into the buffer.
    assoc.m_nPduSize = uint32_t(end);
    return true;
}

std::unique_ptr<MCNetData> BuildCStorePdus(uint8_t contextId, const QString& sopClassUID,
                                           const QString& sopInstanceUID, const uint8_t* data, uint32_t length,
                                           bool withCommand, bool last, uint16_t messageId,
                                           uint32_t peerMaxPduLength)
{
    std::unique_ptr<MCNetData> pdus = BuildPDataPdus(sopClassUID, sopInstanceUID, data, length, withCommand, last,
                                                     messageId, peerMaxPduLength);
    // One PDV per PDU: its context ID is byte 10 of each.
    uint8_t* p = pdus->m_pBuffer.get();
    // A PDU length of 256 puts the next PDU 262 bytes on, as the 6 header bytes are not counted in
    // it. An empty result fails the first test, so its buffer is not touched.
    for (uint64_t at = 0; at + 12 <= pdus->m_nLength; at += 6 + uint64_t(Be32(p + at + 2))) p[at + 10] = contextId;
    return pdus;
}
