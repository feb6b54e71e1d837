// Value buffer padding and VR predicates.
#include "dicom/dicomvr.h"
#include "dicom/tagdata.h"
#include "platform/memory.h"
#include "support/testsupport.h"
#include <QStringList>
#include <cstring>
#include <string>

namespace {

// A value held with the short (or long) length, as the element stores it.
void Fill(CTagData& v, const std::string& bytes, bool longLength = false)
{
    // The block is never freed here: it goes to the element through Adopt, so it must come from
    // VLAlloc and not from new or a local array.
    uint8_t* block = static_cast<uint8_t*>(VLAlloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    // One of the two lengths gets the size and the other stays 0. The short branch narrows to 16
    // bits, so a caller may pass at most 65,535 bytes with longLength false.
    if (longLength)
        v.Adopt(0, static_cast<uint32_t>(bytes.size()), block);
    else
        v.Adopt(static_cast<uint16_t>(bytes.size()), 0, block);
}

// Builds the string from pointer and length, so NUL bytes inside or at the end of the value
// survive the comparison. An element without data reads as an empty string.
std::string Bytes(const CTagData& v)
{
    return v.GetData() ? std::string(reinterpret_cast<const char*>(v.GetData()), v.GetLength()) : std::string();
}

enum class Op { PadSpace, PadNull, PadLongNull, FixDate, CleanUID };

// One row of the padding table: the input and the length field it starts in, the operation to run,
// then the bytes and both length fields expected afterwards. The two expected lengths are kept
// apart because a value may move from one field to the other.
struct PadCase {
    const char* what;
    Op op;
    std::string in;
    bool inLong;
    std::string out;
    uint16_t shortLength;
    uint32_t longLength;
};

}  // namespace

TEST(TagData, PaddingRules)
{
    using namespace std::string_literals;
    // Expected values that end in NUL carry the s suffix. A plain literal would stop at the NUL,
    // so "ABC\0" would become 3 bytes instead of the 4 that padding must give. The date rows show
    // the rule for lengths: 8 and 10 stay, 4 grows to 8, 9 grows to 10, and the 17 bytes of a
    // range are cut to their first 10.
    const PadCase cases[] = {
        {"odd text gets a space", Op::PadSpace, "ABCDE", false, "ABCDE ", 6, 0},
        {"even text unchanged", Op::PadSpace, "ABCD", false, "ABCD", 4, 0},
        {"odd AT gets NUL", Op::PadNull, "ABC", false, "ABC\0"s, 4, 0},
        {"odd long value grows its long length", Op::PadSpace, "ABC", true, "ABC ", 0, 4},
        {"OB moves to long length", Op::PadLongNull, "\x01\x02\x03", false, "\x01\x02\x03\0"s, 0, 4},
        {"even OB moves to long length", Op::PadLongNull, "\x01\x02", false, "\x01\x02", 0, 2},
        {"date of 8 kept", Op::FixDate, "20040102", false, "20040102", 8, 0},
        {"date of 10 kept", Op::FixDate, "2004.01.02", false, "2004.01.02", 10, 0},
        {"date of 4 grows to 8", Op::FixDate, "2004", false, "2004    ", 8, 0},
        {"date of 9 grows to 10", Op::FixDate, "200401021", false, "200401021 ", 10, 0},
        {"date range cut to 10", Op::FixDate, "20040102-20040105", false, "20040102-2", 10, 0},
        {"UID padded with NUL", Op::CleanUID, "1.2.3", false, "1.2.3\0"s, 6, 0},
        {"UID letter becomes 0", Op::CleanUID, "1.2.3a", false, "1.2.30", 6, 0},
        {"UID keeps space, + and -", Op::CleanUID, "1 +-.2", false, "1 +-.2", 6, 0},
    };
    for (const PadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTagData v;
        Fill(v, c.in, c.inLong);
        switch (c.op) {
        case Op::PadSpace: v.PadOddWithSpace(); break;
        case Op::PadNull: v.PadOddWithNull(); break;
        case Op::PadLongNull: v.PadOddLongWithNull(); break;
        case Op::FixDate: v.FixDateLength(); break;
        // Cleaning and padding happen in one call: "1.2.3a" is already 6 bytes, so its letter is
        // replaced and nothing is appended, while "1.2.3" gains a NUL.
        case Op::CleanUID: v.PadAndCleanUID(0); break;
        }
        EXPECT_EQ(Bytes(v), c.out);
        // GetLength alone would not tell which field holds the size, so both are checked. The OB
        // rows start with a short length of 3 or 2 and must end with 0 there and 4 or 2 in the
        // long one.
        EXPECT_EQ(v.m_nShortLength, c.shortLength);
        EXPECT_EQ(v.m_nLongLength, c.longLength);
    }
}

// Every byte value at every place of a long UID (the first 16 bytes, the middle, the tail):
// only the bytes outside digits, NUL, space, '+', '-' and '.' become '0'.
TEST(TagData, UidCleaningTakesEveryByteAnywhere)
{
    // The length is even on purpose: no pad byte is added, so the result can be compared with a
    // string of the same 64 bytes in which one place differs.
    const std::string clean = "1.2.840.10008.5.1.4.1.1.2.0123456789 +-.1234567890.1.2.3.4.5.6.7";   // 64 bytes
    ASSERT_EQ(clean.size(), 64u);
    // Takes an int from 0 to 255, not a char, so bytes from 0x80 up do not turn negative where
    // char is signed.
    auto kept = [](int c) {
        return (c >= '0' && c <= '9') || c == 0 || c == ' ' || c == '+' || c == '-' || c == '.';
    };
    // The positions lie on both sides of the 16-byte boundaries at 16 and 48, and on the first and
    // last byte. Code that works in blocks with a separate tail would show a mistake at these
    // seams.
    for (size_t at : {size_t(0), size_t(15), size_t(16), size_t(31), size_t(47), size_t(48), size_t(63)}) {
        for (int c = 0; c < 256; ++c) {
            std::string value = clean;
            value[at] = char(c);
            CTagData v;
            auto* block = static_cast<uint8_t*>(VLAlloc(value.size()));
            std::memcpy(block, value.data(), value.size());
            v.Adopt(static_cast<uint16_t>(value.size()), 0, block);
            v.PadAndCleanUID(0);
            std::string expected = clean;
            // For c = 'a' (97) the expected text has '0' at this place; for c = 0 it keeps an
            // embedded NUL, which is why the result below is read with its length.
            expected[at] = kept(c) ? char(c) : '0';
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(v.GetData()), v.GetLength()), expected)
                << "byte " << c << " at " << at;
        }
    }
}

// Covers the two states without data: a fresh element with length 0, and one whose long length is
// the undefined marker. Each must come out of the padding calls with a null pointer and its length
// unchanged.
TEST(TagData, EmptyAndUndefinedValuesAreNeverPadded)
{
    CTagData empty;
    empty.PadOddWithSpace();
    empty.PadOddLongWithNull();
    empty.FixDateLength();
    empty.PadAndCleanUID(0);
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_EQ(empty.GetData(), nullptr);

    CTagData undefined;
    // The marker is 0xFFFFFFFF, which is an odd number. A bare parity check would try to pad it,
    // and adding one in 32 bits would wrap the length to 0.
    undefined.m_nLongLength = CTagData::kUndefinedLength;
    undefined.PadOddLong(0);
    undefined.PadOddLongWithNull();
    undefined.PadOdd(' ');
    EXPECT_EQ(undefined.m_nLongLength, CTagData::kUndefinedLength);
    EXPECT_EQ(undefined.GetData(), nullptr);
}

TEST(TagData, OddValueOfFullShortLengthMovesToLongLength)
{
    // 65,535 bytes padded do not fit the 16-bit field: nothing may be lost.
    CTagData v;
    Fill(v, std::string(65535, 'x'));
    v.PadOddWithSpace();
    // 65,535 is odd, so one space makes 65,536, which would wrap to 0 in 16 bits. The short field
    // must be 0 because the size now stands in the long one.
    EXPECT_EQ(v.m_nShortLength, 0);
    EXPECT_EQ(v.m_nLongLength, 65536u);
    EXPECT_EQ(v.GetData()[65535], ' ');
}

TEST(TagData, AssignIsDeepAndKeepsUndefinedLength)
{
    CTagData a;
    Fill(a, "HELLO!");
    CTagData b;
    b.Assign(a);
    // Different pointers with equal bytes prove a copy. With a shared block, padding or blanking
    // one element would change the other.
    EXPECT_NE(b.GetData(), a.GetData());
    EXPECT_EQ(Bytes(b), "HELLO!");
    EXPECT_EQ(b.m_nShortLength, 6);

    CTagData u;
    u.m_nLongLength = CTagData::kUndefinedLength;
    CTagData c;
    // The target starts with two bytes of its own, so the assignment has to drop an old value as
    // well as take over the marker: afterwards the short length is 0 and the pointer null.
    Fill(c, "xx");
    c.Assign(u);
    EXPECT_EQ(c.m_nLongLength, CTagData::kUndefinedLength);
    EXPECT_EQ(c.m_nShortLength, 0);
    EXPECT_EQ(c.GetData(), nullptr);

    CTagData d(a);   // copy construction is deep too
    EXPECT_NE(d.GetData(), a.GetData());
    EXPECT_EQ(Bytes(d), "HELLO!");
}

TEST(DicomVR, HolderCodes)
{
    CDicomVR vr;
    vr.Set(QStringLiteral("ob"));
    EXPECT_EQ(vr.Get(), QStringLiteral("OB"));
    EXPECT_TRUE(vr.Equals(QStringLiteral("ob")));
    EXPECT_FALSE(vr.Equals(QStringLiteral("OW")));

    CDicomVR alt;
    // The first code is left unset here, so Get falls back on the alternative one. After SetUL
    // below, the first code is present and wins over it.
    alt.m_strAltCode = QStringLiteral("OW");
    EXPECT_EQ(alt.Get(), QStringLiteral("OW"));
    EXPECT_FALSE(alt.Equals(QStringLiteral("OW")));   // only the first code counts
    alt.SetUL();
    EXPECT_EQ(alt.Get(), QStringLiteral("UL"));
}

TEST(DicomVR, Predicates)
{
    // IsText compares as given: lower-case "ob" is an unknown code, so text.
    EXPECT_TRUE(CDicomVR::IsText(QStringLiteral("ob")));
    EXPECT_FALSE(CDicomVR::IsText(QStringLiteral("OB")));
    EXPECT_TRUE(CDicomVR::IsText(QStringLiteral("ID")));
    // A null string is no known binary code, so like "ID" it counts as text.
    EXPECT_TRUE(CDicomVR::IsText(QString()));
    for (const char* t : {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM", "UI",
                          "UN", "UT", "UC", "UR"})
        EXPECT_TRUE(CDicomVR::IsText(QLatin1String(t))) << t;

    // Pairs a predicate with the codes it must accept. A lower-case entry such as "ds" does not
    // occur in the upper-case list below, so it is reached by the second loop alone.
    struct Row { bool (*pred)(const QString&); QStringList yes; };
    const Row rows[] = {
        {CDicomVR::IsDS, {"DS", "ds"}},
        {CDicomVR::IsIS, {"IS", "is"}},
        {CDicomVR::IsFloat, {"FL", "FD", "fd"}},
        {CDicomVR::IsFL, {"FL"}},
        {CDicomVR::IsFD, {"FD"}},
        {CDicomVR::IsBinaryInteger, {"SS", "US", "SL", "UL", "ul"}},
        {CDicomVR::Is16BitInteger, {"SS", "US"}},
        {CDicomVR::Is32BitInteger, {"SL", "UL"}},
        {CDicomVR::Is64BitInteger, {"SV", "UV"}},
        {CDicomVR::IsAT, {"AT", "at"}},
        {CDicomVR::IsDA, {"DA"}},
        {CDicomVR::IsTM, {"TM"}},
        {CDicomVR::IsPN, {"PN", "pn"}},
    };
    const QStringList all = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT", "OB",
                             "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM",
                             "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
    for (const Row& row : rows) {
        // Compares in both directions: a code in the row must be accepted and each other code
        // refused, so a predicate that is too wide fails as well.
        for (const QString& vr : all)
            EXPECT_EQ(row.pred(vr), row.yes.contains(vr)) << qPrintable(vr);
        for (const QString& vr : row.yes)
            EXPECT_TRUE(row.pred(vr)) << qPrintable(vr);
        EXPECT_FALSE(row.pred(QString()));
    }
}

// The VR set and its length-field classes, checked against pydicom's tables.
TEST(DicomVR, KnowsTheVRSetOfPydicom)
{
    VL_REQUIRE_PYDICOM();
    // The script prints three lines: the standard codes, those with a 32-bit length field, and the
    // binary ones. UN, IS and DS are taken out of the third because IsText counts them as text.
    const auto r = vltest::RunPython(
        "import pydicom.valuerep as v\n"
        "print(' '.join(sorted(str(x.value) for x in v.STANDARD_VR)))\n"
        "print(' '.join(sorted(str(x.value) for x in v.EXPLICIT_VR_LENGTH_32)))\n"
        "print(' '.join(sorted(str(x.value) for x in (set(v.BYTES_VR) | set(v.FLOAT_VR) | set(v.INT_VR)) - {v.VR.UN, v.VR.IS, v.VR.DS})))\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const QList<QByteArray> standard = lines[0].trimmed().split(' ');
    const QList<QByteArray> longLength = lines[1].trimmed().split(' ');
    const QList<QByteArray> binary = lines[2].trimmed().split(' ');
    // With a short list the loop below would pass while checking little, so at least the 34 codes
    // used in the predicate test are demanded.
    ASSERT_GE(standard.size(), 34);
    for (const QByteArray& vr : standard) {
        const QString code = QString::fromLatin1(vr);
        EXPECT_TRUE(CDicomVR::IsStandardCode(code)) << vr.constData();
        EXPECT_TRUE(CDicomVR::IsStandardCode(vr[0], vr[1])) << vr.constData();
        // Lower-case codes count as standard too, unlike in IsText, which compares them as given.
        EXPECT_TRUE(CDicomVR::IsStandardCode(QString::fromLatin1(vr.toLower()))) << vr.constData();
        EXPECT_EQ(CDicomVR::HasLongLength(code), longLength.contains(vr)) << vr.constData();
        EXPECT_EQ(CDicomVR::HasLongLength(vr[0], vr[1]), longLength.contains(vr)) << vr.constData();
        // Binary numbers and byte blocks are not text; AT and SQ neither.
        const bool text = !binary.contains(vr) && vr != "AT" && vr != "SQ";
        EXPECT_EQ(CDicomVR::IsText(code), text) << vr.constData();
    }
    // "ID" is text for IsText but no standard code, so the two questions cannot replace each
    // other.
    EXPECT_FALSE(CDicomVR::IsStandardCode(QStringLiteral("ID")));
    EXPECT_FALSE(CDicomVR::IsStandardCode('\0', '\0'));
}
