// DIMSE command sets, identifiers and the response parsers.
#include "net/netdimse.h"

#include <gtest/gtest.h>

namespace {

// Taken before any test runs: the counter as the process starts.
const uint16_t g_firstMessageId = NetMessageIdCounter.load();

// The copy outlives the MCNetData, which callers pass as a dereferenced temporary.
std::vector<uint8_t> Bytes(const MCNetData& d) { return {d.m_pBuffer.get(), d.m_pBuffer.get() + d.m_nLength}; }

// A failed decode is recorded but does not stop the test, because ASSERT macros cannot be used in
// a function that returns a value.
MCNetFieldArray Decoded(const MCNetData& d, uint8_t mode = kNetImplicitLE)
{
    MCNetFieldArray list(mode);
    EXPECT_TRUE(list.Decode(d.m_pBuffer.get(), d.m_nLength));
    return list;
}

// An odd value gets one pad character: "STUDY" becomes the six bytes "STUDY ". UIDs must be passed
// with pad 0, as they are filled up with NUL and not with a space.
MCNetField Field(uint16_t g, uint16_t e, const std::string& value, char pad = ' ')
{
    MCNetField f;
    f.Set(g, e, uint32_t(value.size()), value.data(), pad);
    return f;
}

// The value is stored low byte first, so 0x8020 becomes 20 80. The braces build the string from
// two characters, which keeps zero bytes: the value 0 still has length 2.
MCNetField U16(uint16_t e, uint16_t v) { return Field(0, e, std::string{char(v & 0xFF), char(v >> 8)}); }

// The messages of the PDUs, decoded in `mode` (commands implicit).
std::vector<MCNetFieldArray> Messages(const std::vector<uint8_t>& pdus, uint8_t mode)
{
    std::vector<MCNetPdvMessage> messages;
    uint64_t consumed = 0, stop = 0;
    EXPECT_EQ(WalkPDataPdus(pdus.data(), pdus.size(), messages, consumed, stop), NetPduWalk::Done);
    // The walk must use up the input to its last byte, so stray bytes after the last PDU fail
    // here.
    EXPECT_EQ(consumed, pdus.size());
    std::vector<MCNetFieldArray> lists;
    for (const MCNetPdvMessage& m : messages) {
        // `mode` reaches only the identifiers; a command decoded with it would be misread whenever
        // the identifier is explicit.
        lists.emplace_back(m.m_bCommand ? uint8_t(kNetImplicitLE) : mode);
        EXPECT_TRUE(lists.back().Decode(m.m_value.data(), m.m_value.size()));
    }
    return lists;
}

// The tags come out in list order, so comparing them checks the order of the elements as well as
// their presence: (0010,0020) becomes 0x00100020.
std::vector<uint32_t> Tags(const MCNetFieldArray& list)
{
    std::vector<uint32_t> tags;
    for (const auto& f : list.m_fields)
        tags.push_back((uint32_t(f->m_nGroup) << 16) | f->m_nElement);
    return tags;
}

// The result of FindNumber is not checked, so v starts at -1, which no 16-bit value can equal. A
// start of 0 would look like a success status.
int32_t Number(const MCNetFieldArray& list, uint16_t e)
{
    int32_t v = -1;
    list.FindNumber(0, e, v);
    return v;
}

// A response command (and its identifier) as a peer sends it, each in its own PDU.
std::vector<uint8_t> Response(uint16_t answered, uint16_t status, const std::string& patient = {})
{
    // No group length (0000,0000) is appended, and Encode adds none, so the parsers get a command
    // without it.
    MCNetFieldArray command;
    command.Append(Field(0, 0x0002, "1.2.840.10008.5.1.4.1.2.2.1", 0));
    // 0x8020 marks a C-FIND response: the request's 0x0020 with the top bit set.
    command.Append(U16(0x0100, 0x8020));
    command.Append(U16(0x0120, answered));
    // 0x0101 says that no data set follows; another value announces one. The field must agree with
    // whether the identifier PDU is added below.
    command.Append(U16(0x0800, patient.empty() ? 0x0101 : 0x0000));
    command.Append(U16(0x0900, status));
    std::vector<uint8_t> c, out;
    command.Encode(c);
    out = BuildPDataTf(1, true, true, c.data(), c.size());
    if (!patient.empty()) {
        MCNetFieldArray identifier(kNetExplicitLE);
        identifier.Append(Field(0x0010, 0x0010, patient));
        std::vector<uint8_t> d;
        identifier.Encode(d);
        const std::vector<uint8_t> pdu = BuildPDataTf(1, false, true, d.data(), d.size());
        out.insert(out.end(), pdu.begin(), pdu.end());
    }
    return out;
}

}  // namespace

TEST(NetDimse, MessageIdsStartAt100AndFollowEachOther)
{
    EXPECT_EQ(g_firstMessageId, 100);
    const uint16_t a = TakeNetMessageId();
    // a + 1 is computed as int, so the cast brings the expected value back to 16 bits.
    EXPECT_EQ(TakeNetMessageId(), uint16_t(a + 1));
}

TEST(NetDimse, EchoRequestGroupLength56)
{
    const MCNetFieldArray rq = Decoded(*MCNetCEchoSCU::BuildCEchoRq(100));
    EXPECT_EQ(Tags(rq), (std::vector<uint32_t>{0x0000, 0x0002, 0x0100, 0x0110, 0x0800}));
    // The group length counts what follows its own element. Each implicit element has an 8-byte
    // header: 8 + 18 for the UID and 8 + 2 for each of the three numbers make 26 + 30 = 56.
    EXPECT_EQ(Number(rq, 0x0000), 56);
    EXPECT_EQ(rq.Find(0, 0x0002)->Length(), 18u);
    // The UID has 17 characters, so index 17 holds the NUL that makes the length even.
    EXPECT_EQ(rq.Find(0, 0x0002)->m_pData[17], 0);
    EXPECT_EQ(Number(rq, 0x0100), 0x30);
    EXPECT_EQ(Number(rq, 0x0110), 100);
}

TEST(NetDimse, ResponsesOfTheResponder)
{
    MCNetFieldArray rq = Decoded(*MCNetCEchoSCU::BuildCEchoRq(7));
    std::vector<MCNetFieldArray> rsp = Messages(Bytes(*MCNetCEchoSCP::BuildCEchoRsp(rq, 3)), 0);
    ASSERT_EQ(rsp.size(), 1u);
    EXPECT_EQ(Number(rsp[0], 0x0120), 7);
    EXPECT_EQ(rsp[0].Find(0, 0x0110), nullptr);
    EXPECT_EQ(Number(rsp[0], 0x0100), 0x8030);
    EXPECT_EQ(Number(rsp[0], 0x0900), 0);
    // 26 bytes for the UID element and 10 for each of (0000,0100), (0000,0120), (0000,0800) and
    // (0000,0900) make 66.
    EXPECT_EQ(Number(rsp[0], 0x0000), 66);  // recomputed: (0000,0120) and (0000,0900) in, (0000,0110) out

    MCNetFieldArray store = Decoded(*MCNetCStoreSCU::BuildCStoreRq("1.2.840.10008.5.1.4.1.1.2", "1.2.3.4", 9));
    // Elements a storage request carries when a C-MOVE caused it. They belong to the request
    // alone, and the tag list below checks that the response drops them.
    store.InsertSorted(Field(0, 0x1030, "MOVER"));
    store.InsertSorted(U16(0x1031, 4));
    rsp = Messages(Bytes(*MCNetCStoreSCU::BuildCStoreRsp(store, 1, 0xA700)), 0);
    ASSERT_EQ(rsp.size(), 1u);
    EXPECT_EQ(Tags(rsp[0]), (std::vector<uint32_t>{0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900, 0x1000}));
    // 0xA700 must read as 42752; taken as a signed 16-bit number it would be -22784.
    EXPECT_EQ(Number(rsp[0], 0x0900), 0xA700);
}

TEST(NetDimse, FindIdentifierKeysByLevel)
{
    MCNetFieldArray values;
    // The name is given before the character set, against tag order, while the identifier must
    // come out ascending.
    values.Append(Field(0x0010, 0x0010, "Doe^J*"));
    values.Append(Field(0x0008, 0x0005, "ISO_IR 100"));
    MCNetFieldArray study = Decoded(*MCNetCFindSCU::BuildCFindIdentifier(kNetExplicitLE, "STUDY", values), kNetExplicitLE);
    // Keys without a given value are present too, since they ask the peer to return those
    // attributes. Only the name, the character set and the level are checked for content.
    EXPECT_EQ(Tags(study), (std::vector<uint32_t>{0x00080005, 0x00080020, 0x00080030, 0x00080050, 0x00080052, 0x00080061,
                                                  0x00081030, 0x00100010, 0x00100020, 0x00100030, 0x00100040,
                                                  0x0020000D, 0x00200010}));
    EXPECT_EQ(study.Find(0x0010, 0x0010)->GetValueText(), "Doe^J*");
    EXPECT_EQ(study.Find(0x0008, 0x0052)->GetValueText(), "STUDY ");
    EXPECT_EQ(study.Find(0x0008, 0x0005)->GetValueText(), "ISO_IR 100");
    MCNetFieldArray series = Decoded(*MCNetCFindSCU::BuildCFindIdentifier(kNetImplicitLE, "SERIES", values));
    // The accession number and the study ID are keys of the STUDY level above and must not appear
    // in a SERIES query.
    EXPECT_EQ(series.Find(0x0008, 0x0050), nullptr);
    EXPECT_EQ(series.Find(0x0020, 0x0010), nullptr);
    EXPECT_EQ(series.Find(0x0008, 0x0005)->GetValueText(), "ISO_IR 100");

    // PATIENT: an identifier PDU with an empty value.
    const std::vector<uint8_t> message = Bytes(*MCNetCFindSCU::BuildCFindMessage("PATIENT", "1.2.3", 0, values, 3));
    const std::vector<MCNetFieldArray> lists = Messages(message, 0);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[1].m_fields.empty());
    // With an empty value the message ends in its control header byte. Bit 0 would mark a command
    // and bit 1 marks the last fragment, so 0x02 is the last fragment of a data set.
    EXPECT_EQ(message[message.size() - 1], 0x02);
}

TEST(NetDimse, MoveIdentifierHoldsTheLevelAndUniqueKeys)
{
    MCNetFieldArray values;
    values.Append(Field(0x0010, 0x0010, "Doe^Jane"));
    values.Append(Field(0x0020, 0x000D, "1.2.3", 0));
    // BuildCMoveIdentifier empties the list it is given, as checked below, so each call gets a
    // fresh copy of the values.
    MCNetFieldArray copy = values;
    std::vector<MCNetFieldArray> lists =
        Messages(Bytes(*MCNetCMoveSCU::BuildCMoveIdentifier("DEST", "1.2.840.10008.5.1.4.1.2.2.2", 1, copy, 5)), 1);
    EXPECT_TRUE(copy.m_fields.empty());
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].Find(0, 0x0600)->GetValueText(), "DEST");
    // The patient name is dropped, and the level follows from the keys present: a study UID alone
    // gives STUDY, a series UID added to it gives SERIES.
    EXPECT_EQ(Tags(lists[1]), (std::vector<uint32_t>{0x00080052, 0x0020000D}));
    EXPECT_EQ(lists[1].Find(0x0008, 0x0052)->GetValueText(), "STUDY ");

    // A series UID present but empty: the SERIES level needs it, so nothing is sent.
    copy = values;
    copy.Append(Field(0x0020, 0x000E, ""));
    // Refusal is shown by a result of length 0, not by a null pointer, so dereferencing it is
    // valid here.
    EXPECT_EQ(MCNetCMoveSCU::BuildCMoveIdentifier("DEST", "1.2", 1, copy, 5)->m_nLength, 0u);
    copy = values;
    copy.Append(Field(0x0020, 0x000E, "1.2.3.4", 0));
    lists = Messages(Bytes(*MCNetCMoveSCU::BuildCMoveIdentifier("DEST", "1.2", 0, copy, 5)), 0);
    EXPECT_EQ(lists[1].Find(0x0008, 0x0052)->GetValueText(), "SERIES");
    EXPECT_EQ(Tags(lists[1]), (std::vector<uint32_t>{0x00080052, 0x0020000D, 0x0020000E}));
    copy = values;
    EXPECT_EQ(MCNetCMoveSCU::BuildCMoveIdentifier("", "1.2", 0, copy, 5)->m_nLength, 0u);
}

TEST(NetDimse, FindAnswerEndsAtTheFirstFinalResponseOfOurRequest)
{
    std::vector<uint8_t> buffer;
    for (const std::vector<uint8_t>& part : {Response(12, 0xFF00, "A^A"), Response(11, 0xFF00, "X^X"),
                                             Response(12, 0xFF01, "B^B")})
        buffer.insert(buffer.end(), part.begin(), part.end());
    MCNetCFindSCU find;
    std::vector<std::unique_ptr<MCNetFieldArray>> results;
    uint16_t status = 0;
    // Both 0xFF00 and 0xFF01 mean that more responses follow, so the answer is not complete yet.
    // The response to message 11 is passed over, which leaves two results from three.
    EXPECT_FALSE(find.ParseCFindResponses(buffer.data(), buffer.size(), 1, results, status, 12));
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(find.m_bPending, 1);
    const std::vector<uint8_t> final = Response(12, 0x0000);
    buffer.insert(buffer.end(), final.begin(), final.end());
    EXPECT_TRUE(find.ParseCFindResponses(buffer.data(), buffer.size(), 1, results, status, 12));
    // The second call parses the whole buffer again, so two results and not four show that the
    // list is filled afresh.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1]->Find(0x0010, 0x0010)->GetValueText(), "B^B ");
    EXPECT_EQ(status, 0);
    // The final response is the last thing in the buffer, so every shorter prefix, including none
    // at all, must count as incomplete.
    for (size_t n = 0; n < buffer.size(); ++n)
        EXPECT_FALSE(find.ParseCFindResponses(buffer.data(), n, 1, results, status, 12)) << n;
}

TEST(NetDimse, EchoResponseNeedsSuccess)
{
    for (uint16_t status : {0x0000, 0x0110}) {
        MCNetFieldArray rq = Decoded(*MCNetCEchoSCU::BuildCEchoRq(4));
        const std::vector<uint8_t> rsp = [&] {
            MCNetFieldArray r = Messages(Bytes(*MCNetCEchoSCP::BuildCEchoRsp(rq, 1)), 0)[0];
            // InsertSorted replaces the status already there. The new value also takes two bytes,
            // so the group length stays right.
            r.InsertSorted(U16(0x0900, status));
            std::vector<uint8_t> c;
            r.Encode(c);
            return BuildPDataTf(1, true, true, c.data(), c.size());
        }();
        MCNetCEchoSCU echo;
        QString dump;
        EXPECT_EQ(echo.ParseCEchoResponse(rsp.data(), rsp.size(), dump), status == 0);
        // The status is dumped in decimal, 0x0110 as 272, and the dump is filled even when the
        // result is a failure.
        EXPECT_TRUE(dump.contains("0900\t US\t 2\t " + QString::number(status)));
        // One missing byte is refused for the success status as well.
        EXPECT_FALSE(echo.ParseCEchoResponse(rsp.data(), rsp.size() - 1, dump));
    }
}
