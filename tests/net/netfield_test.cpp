// Element lists: VR look-ups, ordering, the three encodings and the log dump.
#include "net/netfield.h"

#include <gtest/gtest.h>

namespace {

// The pad defaults to NUL here, so texts of odd length carry a trailing zero unless a test passes
// a space.
MCNetField Field(uint16_t g, uint16_t e, const std::string& value, char pad = 0)
{
    MCNetField f;
    f.Set(g, e, uint32_t(value.size()), value.data(), pad);
    return f;
}

MCNetField U16(uint16_t g, uint16_t e, uint16_t v) { return Field(g, e, std::string{char(v & 0xFF), char(v >> 8)}); }

// The single element is the whole output, so the golden bytes below also show that Encode adds no
// group length.
std::vector<uint8_t> Encoded(const MCNetField& f, uint8_t mode)
{
    MCNetFieldArray list(mode);
    list.Append(f);
    std::vector<uint8_t> out;
    EXPECT_TRUE(list.Encode(out));
    return out;
}

// Taking int lets character literals and numbers stand in one list; each is narrowed to a byte
// when copied.
std::vector<uint8_t> B(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

}  // namespace

TEST(NetField, SetPadsOddValues)
{
    const MCNetField zero = Field(0x0000, 0x0002, "1.2.840.10008.1.1", 0);
    EXPECT_EQ(zero.Length(), 18u);
    // In explicit encoding UI has a 16-bit length field and OB a 32-bit one, so the two lengths
    // are checked in different members.
    EXPECT_EQ(zero.m_nLength16, 18);
    EXPECT_EQ(zero.m_pData[17], 0);
    const MCNetField space = Field(0x0000, 0x0002, "1.2.840.10008.1.1", ' ');
    EXPECT_EQ(space.m_pData[17], ' ');
    EXPECT_EQ(Field(0x7FE0, 0x0010, "abcd").m_nLength32, 4u);
}

TEST(NetField, VRLookups)
{
    struct Case { uint16_t g, e; const char* vr; bool found; };
    // Element 0000 is a group length, UL, even in a private group whose other elements are
    // unknown. Groups 6002 and 5402 stand for repeating groups, which must resolve although their
    // number is not the base one. An unknown element gives false and an empty VR.
    for (const Case& c : {Case{0x0008, 0x0052, "CS", true}, Case{0x0000, 0x0100, "US", true},
                          Case{0x0011, 0x0000, "UL", true}, Case{0x0011, 0x0010, "", false},
                          Case{0x6002, 0x3000, "OW", true}, Case{0x5402, 0x0100, "SQ", true},
                          Case{0x5002, 0x0005, "", false}, Case{0x7FE0, 0x0010, "OB", true},
                          Case{0x0020, 0x000E, "UI", true}, Case{0x0010, 0x0010, "PN", true}}) {
        MCNetField f;
        f.m_nGroup = c.g;
        f.m_nElement = c.e;
        EXPECT_EQ(LookupNetVR(f), c.found) << std::hex << c.g << "," << c.e;
        EXPECT_STREQ(f.m_szVR, c.vr) << std::hex << c.g << "," << c.e;
    }
}

TEST(NetField, InsertSortedReplacesAppendKeepsDuplicates)
{
    MCNetFieldArray list;
    list.InsertSorted(U16(0x0000, 0x0000, 1));
    list.InsertSorted(Field(0x0000, 0x0002, "1.2"));
    list.InsertSorted(U16(0x0000, 0x0110, 5));
    list.InsertSorted(U16(0x0000, 0x0100, 0x30));
    ASSERT_EQ(list.m_fields.size(), 4u);
    // 0x0100 was inserted after 0x0110 but belongs before it, at index 2.
    EXPECT_EQ(list.m_fields[2]->m_nElement, 0x0100);
    list.InsertSorted(U16(0x0000, 0x0110, 6));
    ASSERT_EQ(list.m_fields.size(), 4u);
    EXPECT_EQ(list.m_fields[3]->GetValueNumber(), 6);

    MCNetFieldArray names;
    names.Append(Field(0x0010, 0x0010, "A^B"));
    names.Append(Field(0x0010, 0x0020, "ID"));
    names.Append(Field(0x0010, 0x0010, "C^D"));
    ASSERT_EQ(names.m_fields.size(), 3u);
    // Append sorts by tag too, but puts an equal tag behind the one already there: the order is
    // A^B, C^D, ID. The NUL pad stays in the text, and it is added as a QChar because a literal
    // would end at it.
    EXPECT_EQ(names.m_fields[1]->GetValueText(), QString("C^D") + QChar(0));
}

TEST(NetField, GoldenEncodings)
{
    // OB takes the long explicit header: tag, VR, two reserved bytes and a four-byte length.
    EXPECT_EQ(Encoded(Field(0x7FE0, 0x0010, "\x01\x02\x03\x04"), kNetExplicitLE),
              B({0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 4, 0, 0, 0, 1, 2, 3, 4}));
    const MCNetField command = U16(0x0000, 0x0100, 0x0001);
    // Implicit encoding writes no VR and uses a four-byte length; the short explicit form below
    // fits the VR and a two-byte length into the same space.
    EXPECT_EQ(Encoded(command, kNetImplicitLE), B({0, 0, 0, 1, 2, 0, 0, 0, 1, 0}));
    EXPECT_EQ(Encoded(command, kNetExplicitLE), B({0, 0, 0, 1, 'U', 'S', 2, 0, 1, 0}));
    // Big endian turns round the tag, the length and the number itself, so 1 is written as 0, 1.
    EXPECT_EQ(Encoded(command, kNetExplicitBE), B({0, 0, 1, 0, 'U', 'S', 0, 2, 0, 1}));
    // The long-length VRs beyond OB/OW/SQ/UN/UT, and a VR we do not know as UN.
    EXPECT_EQ(Encoded(Field(0x0008, 0x0120, "ab"), kNetExplicitLE),
              B({0x08, 0, 0x20, 0x01, 'U', 'R', 0, 0, 2, 0, 0, 0, 'a', 'b'}));
    EXPECT_EQ(Encoded(Field(0x0011, 0x0010, "ab"), kNetExplicitLE),
              B({0x11, 0, 0x10, 0, 'U', 'N', 0, 0, 2, 0, 0, 0, 'a', 'b'}));
}

TEST(NetField, DecodeRoundTripsAndRefusesShortInput)
{
    MCNetFieldArray list;
    list.Append(Field(0x0008, 0x0052, "STUDY", ' '));
    list.Append(Field(0x0010, 0x0010, "Doe^Jane"));
    list.Append(U16(0x0028, 0x0010, 512));
    list.Append(Field(0x0018, 0x9517, "\x01\x02\x03\x04\x05\x06\x07\x08"));  // FD
    // 70000 is above 65535, so this length fits only the 32-bit field.
    list.Append(Field(0x7FE0, 0x0010, std::string(70000, 'x')));
    for (uint8_t mode : {kNetImplicitLE, kNetExplicitLE, kNetExplicitBE}) {
        // One list is encoded in all three modes, so Encode must leave the stored values alone:
        // bytes swapped in place for big endian would differ from the decoded ones below.
        list.m_nEncoding = mode;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(list.Encode(bytes));
        MCNetFieldArray back(mode);
        ASSERT_TRUE(back.Decode(bytes.data(), bytes.size())) << int(mode);
        ASSERT_EQ(back.m_fields.size(), list.m_fields.size());
        for (size_t i = 0; i < list.m_fields.size(); ++i) {
            EXPECT_EQ(back.m_fields[i]->Length(), list.m_fields[i]->Length());
            EXPECT_EQ(back.m_fields[i]->GetValueText(), list.m_fields[i]->GetValueText()) << int(mode) << " " << i;
        }
        // 7 cuts the first element's 8-byte header, 11 cuts its value, which fills bytes 8 to 13,
        // and the last cut takes one byte off the pixel data.
        for (size_t cut : {size_t(7), size_t(11), bytes.size() - 1}) {
            MCNetFieldArray part(mode);
            EXPECT_FALSE(part.Decode(bytes.data(), cut)) << int(mode) << " " << cut;
        }
    }
    // The undefined length never fits.
    const std::vector<uint8_t> undefined = {0x08, 0, 0x15, 0x11, 0xFF, 0xFF, 0xFF, 0xFF};
    MCNetFieldArray seq;
    EXPECT_FALSE(seq.Decode(undefined.data(), undefined.size()));
    // No input is a valid empty list, not an error.
    EXPECT_TRUE(seq.Decode(nullptr, 0));
}

TEST(NetField, DumpLines)
{
    MCNetFieldArray list;
    list.Append(Field(0x0000, 0x0002, "1.2.840.10008.1.1"));
    // Numbers are dumped in decimal, so 0x0101 shows as 257.
    list.Append(U16(0x0000, 0x0800, 0x0101));
    // OB values are not printed: the line gives the size and ends after the tab.
    list.Append(Field(0x7FE0, 0x0010, "abcdef"));
    // The UID's pad is no part of the text.
    const QString expected = QStringLiteral("    - Message Contents:\r\n      Group\t Element\t VR\t Size\t Data\r\n"
                                            "      0000\t 0002\t UI\t 18\t 1.2.840.10008.1.1\r\n"
                                            "      0000\t 0800\t US\t 2\t 257\r\n"
                                            "      7fe0\t 0010\t OB\t 6\t\r\n");
    EXPECT_EQ(list.Dump(), expected);
    // An empty list dumps nothing, not even the heading lines.
    EXPECT_EQ(MCNetFieldArray().Dump(), QString());
}

// The look-up searches the data table by halves: it must stay in strict tag order.
TEST(NetField, DataTableIsInStrictTagOrder)
{
    for (int i = 1; i < g_NetDataElementCount; ++i) {
        const auto key = [](const MCNetElementRow& r) { return (uint32_t(r.group) << 16) | r.element; };
        // Strictly less also refuses a tag listed twice, for which a search by halves could return
        // either row.
        ASSERT_LT(key(g_NetDataElementTable[i - 1]), key(g_NetDataElementTable[i])) << i;
    }
}
