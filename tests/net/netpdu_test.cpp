// Upper-layer PDUs: golden bytes of what we build, and the parsers over
// whole, cut and malformed PDUs.
#include "net/netdimse.h"
#include "net/netpdu.h"

#include <gtest/gtest.h>

namespace {

const QStringList kEchoSyntaxes = {"1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2"};

// Copies the bytes out, so the result outlives the temporary message that callers dereference in
// the same expression. A zero length gives an empty vector.
std::vector<uint8_t> Bytes(const MCNetData& d) { return {d.m_pBuffer.get(), d.m_pBuffer.get() + d.m_nLength}; }
// Returns 32 bits rather than 16, so that Be32 can shift the high half left by 16 without losing
// it. Neither helper checks bounds, so the offset must lie inside the vector.
uint32_t Be16(const std::vector<uint8_t>& b, size_t at) { return (uint32_t(b[at]) << 8) | b[at + 1]; }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }

std::vector<uint8_t> EchoRq()
{
    MCNetAAssociate a;
    return Bytes(*BuildAssociateRq(a, "VIEWER", "ARCHIVE", "1.2.840.10008.1.1", kEchoSyntaxes));
}

// An AC as a peer sends it: the requested context accepted (or refused with
// `result`) with `ts`, the peer's maximum length 32768.
std::vector<uint8_t> PeerAc(const QString& ts, uint8_t result = 0)
{
    MCNetAssociationData data;
    data.m_presentationContexts.push_back({1, "1.2.840.10008.1.1", {ts}});
    MCNetAAssociate a;
    // This is the maximum length the built AC announces, and ResponseOutcomes expects to read it
    // back from the parsed reply.
    a.m_nMaxPduLength = 32768;
    std::vector<uint8_t> ac = Bytes(*BuildAssociateAc(a, data));
    // The context item starts at 74 + 4 + 21 = 99. Its type, reserved byte, two length bytes,
    // context id and another reserved byte come before the result, which is therefore byte 105.
    ac[74 + 4 + 21 + 6] = result;  // after the application context item: the context's result byte
    return ac;
}

}  // namespace

TEST(NetPdu, AssociateRqLayoutAndItemLengths)
{
    const std::vector<uint8_t> rq = EchoRq();
    ASSERT_GE(rq.size(), 74u);
    EXPECT_EQ(rq[0], 0x01);
    // The length field leaves out the six bytes of type, reserved byte and length itself.
    EXPECT_EQ(Be32(rq, 2), rq.size() - 6);
    EXPECT_EQ(Be16(rq, 6), 1u);
    // The called title comes first on the wire although the builder takes the calling one first.
    // Both are padded with spaces to 16 characters.
    EXPECT_EQ(std::string(rq.begin() + 10, rq.begin() + 26), "ARCHIVE         ");
    EXPECT_EQ(std::string(rq.begin() + 26, rq.begin() + 42), "VIEWER          ");
    size_t at = 74;
    EXPECT_EQ(rq[at], 0x10);
    EXPECT_EQ(Be16(rq, at + 2), 21u);
    at += 4 + 21;
    EXPECT_EQ(rq[at], 0x20);
    // 92 is 4 bytes of context id and reserved bytes, 4 + 17 for the abstract syntax, then 4 + 17,
    // 4 + 19 and 4 + 19 for the three transfer syntaxes.
    EXPECT_EQ(Be16(rq, at + 2), 92u);
    EXPECT_EQ(rq[at + 4], 1);
    at += 4 + 92;
    EXPECT_EQ(rq[at], 0x50);
    EXPECT_EQ(Be16(rq, at + 2), 51u);
    EXPECT_EQ(rq[at + 4], 0x51);
    EXPECT_EQ(Be32(rq, at + 8), 16384u);
    // The user information item must be the last one: 195 + 4 + 51 = 250 bytes. The test that
    // appends sub-items relies on this.
    EXPECT_EQ(at + 4 + 51, rq.size());
}

TEST(NetPdu, AETitlesOutsideTheRulesAreRefusedBeforeSending)
{
    MCNetAAssociate a;
    // In order: 17 characters, empty, only spaces, a non-ASCII letter and a control character.
    // Each is tried as called and as calling title, and a refusal shows as a message of length 0.
    for (const QString& bad : {QString("ABCDEFGHIJKLMNOPQ"), QString(), QString("    "), QString("A\u00e9"),
                               QString("A\tB")}) {
        EXPECT_EQ(BuildAssociateRq(a, "VIEWER", bad, "1.2.840.10008.1.1", kEchoSyntaxes)->m_nLength, 0u)
            << bad.toStdString();
        EXPECT_EQ(BuildAssociateRq(a, bad, "ARCHIVE", "1.2.840.10008.1.1", kEchoSyntaxes)->m_nLength, 0u);
    }
    // Sixteen characters is the longest title allowed, one less than the first refused one.
    EXPECT_TRUE(IsValidAETitle("ABCDEFGHIJKLMNOP"));
}

TEST(NetPdu, RequestParsesBackAndTheAcceptanceChoosesTheSyntax)
{
    const std::vector<uint8_t> rq = EchoRq();
    MCNetAAssociate a;
    MCNetAssociationData data;
    ASSERT_TRUE(ParseAssociateRq(a, rq.data(), rq.size(), data));
    EXPECT_EQ(data.m_strCalledAETitle, "ARCHIVE");
    EXPECT_EQ(data.m_strCallingAETitle, "VIEWER");
    EXPECT_EQ(data.m_strApplicationContext, "1.2.840.10008.3.1.1.1");
    ASSERT_EQ(data.m_presentationContexts.size(), 1u);
    EXPECT_EQ(data.m_presentationContexts[0].m_transferSyntaxes, kEchoSyntaxes);
    EXPECT_EQ(data.m_maxPduLengths, std::vector<uint32_t>{16384});

    // The position in the proposal does not decide the choice. Explicit little endian wins over
    // implicit when listed second, implicit wins over big endian, and a lone compressed syntax is
    // taken as it is.
    struct Case { QStringList proposed; QString chosen; };
    for (const Case& c : {Case{{"1.2.840.10008.1.2.4.50"}, "1.2.840.10008.1.2.4.50"},
                          Case{{"1.2.840.10008.1.2", "1.2.840.10008.1.2.1"}, "1.2.840.10008.1.2.1"},
                          Case{{"1.2.840.10008.1.2.2", "1.2.840.10008.1.2"}, "1.2.840.10008.1.2"}}) {
        MCNetAssociationData d;
        d.m_presentationContexts.push_back({3, "1.2.840.10008.5.1.4.1.1.2", c.proposed});
        const std::vector<uint8_t> ac = Bytes(*BuildAssociateAc(MCNetAAssociate(), d));
        MCNetAAssociate parsed;
        QString negotiated = "none";
        ASSERT_TRUE(ParseAssociateResponse(parsed, c.proposed, ac.data(), ac.size(), negotiated));
        EXPECT_EQ(negotiated, c.chosen);
    }
}

TEST(NetPdu, RequestWithUnknownUserInformationSubItemsParses)
{
    std::vector<uint8_t> rq = EchoRq();
    // A user identity (0x58) and an extended negotiation (0x56) sub-item.
    const std::vector<uint8_t> extra = {0x58, 0, 0, 8, 1, 0, 0, 2, 'a', 'b', 0, 0,
                                        0x56, 0, 0, 3, 'x', 'y', 'z'};
    // The user information item takes 4 + 51 = 55 bytes at the end of the request. Its offset is
    // taken before the insertion and stays right because bytes are only added behind it.
    const size_t user = rq.size() - 55;
    ASSERT_EQ(rq[user], 0x50);
    rq.insert(rq.end(), extra.begin(), extra.end());
    // Both enclosing lengths must grow with the 19 added bytes, or the new sub-items would fall
    // outside the item or the PDU. Here the item goes from 51 to 70.
    const uint32_t userLength = Be16(rq, user + 2) + uint32_t(extra.size());
    rq[user + 2] = uint8_t(userLength >> 8);
    rq[user + 3] = uint8_t(userLength);
    // The request is now 269 bytes, so the length is 263, written high byte first as 0, 0, 1, 7.
    const uint32_t pdu = uint32_t(rq.size() - 6);
    for (int i = 0; i < 4; ++i)
        rq[2 + i] = uint8_t(pdu >> (24 - 8 * i));
    MCNetAAssociate a;
    MCNetAssociationData data;
    EXPECT_TRUE(ParseAssociateRq(a, rq.data(), rq.size(), data));
    EXPECT_EQ(data.m_maxPduLengths.size(), 1u);
}

TEST(NetPdu, ResponseOutcomes)
{
    const std::vector<uint8_t> ac = PeerAc("1.2.840.10008.1.2.1");
    MCNetAAssociate a;
    QString ts = "before";
    // Forty bytes end inside the fixed part of the AC. The parser returns false, and only
    // m_bNeedMore tells this apart from a refusal.
    EXPECT_FALSE(ParseAssociateResponse(a, kEchoSyntaxes, ac.data(), 40, ts));
    EXPECT_EQ(a.m_bNeedMore, 1);
    ASSERT_TRUE(ParseAssociateResponse(a, kEchoSyntaxes, ac.data(), ac.size(), ts));
    EXPECT_EQ(ts, "1.2.840.10008.1.2.1");
    EXPECT_EQ(a.m_nMaxPduLength, 32768u);
    // The size counts the whole PDU with its six-byte header, so it is the number of bytes a
    // caller can drop from its buffer.
    EXPECT_EQ(a.m_nPduSize, ac.size());

    // An AC followed by the start of a P-DATA-TF: the AC is read, the rest stays.
    std::vector<uint8_t> more = ac;
    more.insert(more.end(), {0x04, 0, 0, 0});
    EXPECT_TRUE(ParseAssociateResponse(a, kEchoSyntaxes, more.data(), more.size(), ts));
    EXPECT_EQ(a.m_nPduSize, ac.size());

    // A syntax we did not propose: accepted, the negotiated one unchanged.
    const std::vector<uint8_t> other = PeerAc("1.2.840.10008.1.2.4.50");
    ts = "before";
    EXPECT_TRUE(ParseAssociateResponse(a, kEchoSyntaxes, other.data(), other.size(), ts));
    EXPECT_EQ(ts, "before");

    // A refused context is a refusal with its reason.
    const std::vector<uint8_t> refused = PeerAc("1.2.840.10008.1.2", 3);
    // The syntax is one we proposed, so the result byte alone causes the refusal.
    EXPECT_FALSE(ParseAssociateResponse(a, kEchoSyntaxes, refused.data(), refused.size(), ts));
    EXPECT_EQ(a.m_bRejected, 1);
    EXPECT_EQ(a.m_bNeedMore, 0);
    EXPECT_EQ(a.m_nContextResult, 3);

    // A whole A-ASSOCIATE-RJ: type 3, length 4, a reserved byte, then result 1, source 2 and
    // reason 7.
    const uint8_t rj[10] = {0x03, 0, 0, 0, 0, 4, 0, 1, 2, 7};
    EXPECT_FALSE(ParseAssociateResponse(a, kEchoSyntaxes, rj, 10, ts));
    EXPECT_EQ(a.m_bRejected, 1);
    EXPECT_EQ(a.m_bNeedMore, 0);
    EXPECT_EQ(a.m_nRejectResult, 1);
    EXPECT_EQ(a.m_nRejectSource, 2);
    EXPECT_EQ(a.m_nRejectReason, 7);
}

// Every valid PDU cut at every byte is need-more (or, for a cut that cannot
// be a start, a refusal): never a success and never a read past the cut.
TEST(NetPdu, EveryCutOfAValidPduNeedsMore)
{
    const std::vector<uint8_t> rq = EchoRq();
    const std::vector<uint8_t> ac = PeerAc("1.2.840.10008.1.2");
    for (size_t n = 0; n < rq.size(); ++n) {
        // The copy holds exactly n bytes, so a memory checker can notice a read beyond the cut.
        // The first round passes an empty buffer.
        const std::vector<uint8_t> cut(rq.begin(), rq.begin() + n);
        MCNetAAssociate a;
        MCNetAssociationData data;
        EXPECT_FALSE(ParseAssociateRq(a, cut.data(), cut.size(), data));
        EXPECT_EQ(a.m_bNeedMore, 1) << n;
    }
    for (size_t n = 0; n < ac.size(); ++n) {
        const std::vector<uint8_t> cut(ac.begin(), ac.begin() + n);
        MCNetAAssociate a;
        QString ts;
        EXPECT_FALSE(ParseAssociateResponse(a, kEchoSyntaxes, cut.data(), cut.size(), ts));
        EXPECT_EQ(a.m_bNeedMore, 1) << n;
    }
    const std::vector<uint8_t> echo = Bytes(*MCNetCEchoSCU::BuildCEchoMessage(5));
    for (size_t n = 0; n < echo.size(); ++n) {
        std::vector<MCNetFieldArray> lists;
        std::vector<uint8_t> leftover;
        // Unlike the associate parsers, the splitter returns true for an incomplete message. Empty
        // lists and a leftover holding all n bytes mean that more is needed.
        EXPECT_TRUE(SplitPDataPdvs(echo.data(), n, lists, leftover));
        EXPECT_TRUE(lists.empty());
        EXPECT_EQ(leftover.size(), n);
    }
}

TEST(NetPdu, MalformedLengthsAreRefused)
{
    std::vector<uint8_t> rq = EchoRq();
    // The item length goes from 21 to 255, so it would end at 78 + 255 = 333 in a 250-byte
    // request. The PDU is already complete by its own length, so waiting for more bytes could not
    // help.
    rq[74 + 3] = 0xFF;  // the application context item runs past the PDU
    MCNetAAssociate a;
    MCNetAssociationData data;
    EXPECT_FALSE(ParseAssociateRq(a, rq.data(), rq.size(), data));
    EXPECT_EQ(a.m_bNeedMore, 0);

    // A whole request of a protocol version without bit 0 is refused, not waited on.
    rq = EchoRq();
    rq[7] = 0x02;
    EXPECT_FALSE(ParseAssociateRq(a, rq.data(), rq.size(), data));
    EXPECT_EQ(a.m_bNeedMore, 0);

    // PDV lengths 0, 1 and one past the PDU.
    for (uint32_t pdv : {0u, 1u, 7u}) {
        // The PDU length 6 covers the four-byte PDV length and two bytes after it, context id and
        // control header. A PDV length counts those two, so 0 and 1 are too small and 7 exceeds
        // what is there.
        const std::vector<uint8_t> p = {0x04, 0, 0, 0, 0, 6, 0, 0, 0, uint8_t(pdv), 1, 3};
        std::vector<MCNetFieldArray> lists;
        std::vector<uint8_t> leftover;
        EXPECT_FALSE(SplitPDataPdvs(p.data(), p.size(), lists, leftover)) << pdv;
    }
}

TEST(NetPdu, PDataFragmentsAndLimits)
{
    std::vector<uint8_t> data(4096, 0xAB);
    std::vector<uint8_t> b = Bytes(*BuildPDataPdus("1.2.3", "1.2.3.4", data.data(), 4096, true, true, 9));
    ASSERT_GT(b.size(), 12u);
    EXPECT_EQ(b[0], 0x04);
    // Bit 0 of the control header marks a command and bit 1 the last fragment. The command PDU
    // comes first with 3, and the data PDU follows with 2.
    EXPECT_EQ(b[11], 0x03);
    const size_t second = 6 + Be32(b, 2);
    // 4096 data bytes plus 2 for context id and control header give the PDV length 4098. Its own
    // four-byte length field makes the PDU length 4102, and the PDU header brings the total to
    // 4108.
    EXPECT_EQ(Be32(b, second + 2), 4102u);
    EXPECT_EQ(Be32(b, second + 6), 4098u);
    EXPECT_EQ(b[second + 11], 0x02);
    EXPECT_EQ(b.size(), second + 4108);

    b = Bytes(*BuildPDataPdus("1.2.3", "1.2.3.4", data.data(), 1000, false, false, 9));
    ASSERT_EQ(b.size(), 1012u);
    EXPECT_EQ(b[11], 0x00);

    // More than one piece: the last bit only on the final one, each within
    // the peer's maximum.
    b = Bytes(*BuildPDataPdus("1.2.3", "1.2.3.4", data.data(), 2500, false, true, 9, 1006));
    // A maximum of 1006 leaves 1000 data bytes after 6 bytes of PDV overhead. The pieces are 1000,
    // 1000 and 500, each with 12 bytes of headers, starting at 0, 1012 and 2024.
    ASSERT_EQ(b.size(), 2500u + 3 * 12);
    EXPECT_EQ(Be32(b, 2), 1006u);
    EXPECT_EQ(b[11], 0x00);
    EXPECT_EQ(b[1012 + 11], 0x00);
    EXPECT_EQ(b[2024 + 11], 0x02);
    EXPECT_EQ(Be32(b, 2024 + 2), 500u + 6);
}

TEST(NetPdu, SplitJoinsFragmentsAndKeepsAnUnfinishedMessage)
{
    const std::vector<uint8_t> command = Bytes(*MCNetCEchoSCU::BuildCEchoRq(77));
    // The command in three PDUs of at most 30 data bytes, then one A-RELEASE-RQ.
    std::vector<uint8_t> pdus = BuildPDataTf(1, true, true, command.data(), command.size(), 36);
    ASSERT_EQ(pdus.size(), command.size() + 12 * 3);
    const std::vector<uint8_t> release = Bytes(*BuildReleaseRq());
    std::vector<uint8_t> all = pdus;
    all.insert(all.end(), release.begin(), release.end());
    std::vector<MCNetFieldArray> lists;
    std::vector<uint8_t> leftover;
    ASSERT_TRUE(SplitPDataPdvs(all.data(), all.size(), lists, leftover));
    // The three fragments come back as one data set. Splitting stops at the release request, which
    // is not P-DATA and is left whole for the caller.
    ASSERT_EQ(lists.size(), 1u);
    int32_t id = 0;
    EXPECT_TRUE(lists[0].FindNumber(0x0000, 0x0110, id));
    EXPECT_EQ(id, 77);
    EXPECT_EQ(leftover, release);

    // Without the final fragment nothing is taken: all bytes stay.
    const size_t cut = pdus.size() - (command.size() - 60) - 12;
    lists.clear();
    ASSERT_TRUE(SplitPDataPdvs(pdus.data(), cut, lists, leftover));
    EXPECT_TRUE(lists.empty());
    // The leftover vector still held the release request before this call, so the exact size also
    // shows that its content is replaced, not appended to.
    EXPECT_EQ(leftover.size(), cut);
}
