// Data elements: tags, VR and name from the dictionary, stored values and
// their padding, numbers, items and the pixel data element.
#include "dicom/dicomtag.h"
#include "dicom/dictionary.h"
#include "platform/memory.h"
#include "support/testsupport.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies by explicit length, so embedded NULs and a trailing NUL pad byte stay in the string and
// can be compared. A null data pointer gives an empty string, so an element without a value
// compares equal to "".
std::string Bytes(const CDicomTag& t)
{
    return t.GetData() ? std::string(reinterpret_cast<const char*>(t.GetData()), t.GetLength()) : std::string();
}

// Builds a sequence item (FFFE,E000) from heap elements, added in the order given. Callers pass
// fresh pointers and never delete them: the item owns its elements, and the sequence it is added
// to owns the item.
CDicomTag* Item(std::initializer_list<CDicomTag*> elements)
{
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    for (CDicomTag* e : elements)
        item->AddItem(e);
    return item;
}

}  // namespace

TEST(DicomTag, GroupLengthElement)
{
    // No value is passed, yet the element must already hold a four-byte zero, counted in the short
    // length field.
    CDicomTag t(0x0010, 0x0000);
    EXPECT_EQ(t.GetVR(), QStringLiteral("UL"));
    EXPECT_EQ(t.GetName(), QStringLiteral("Group Length"));
    // The count constructor is needed here: a literal of NULs converted from const char* would end
    // at the first one and give an empty string.
    EXPECT_EQ(Bytes(t), std::string(4, '\0'));
    EXPECT_EQ(t.m_Value.m_nShortLength, 4);
    EXPECT_EQ(t.m_Value.m_nLongLength, 0u);
}

TEST(DicomTag, DictionaryLookupsWithRepeatingGroups)
{
    struct Row { uint16_t g, e; const char* vr; const char* name; };
    const Row rows[] = {
        {0x0010, 0x0010, "PN", "Patient's Name"},
        {0x6002, 0x3000, "*", "Overlay Data"},   // even overlay groups fold to 6000
        {0x60FE, 0x0010, "*", "Overlay Rows"},
        {0x5402, 0x0100, "*", "Waveform Sequence"},   // 54xx folds to 5400
        {0x5002, 0x3000, "", ""},                 // curves are not folded
        {0x6001, 0x0010, "", ""},                 // odd groups are private
        {0x60FF, 0x3000, "", ""},
        {0x5401, 0x0100, "", ""},
        {0xFFFE, 0xE000, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("(%1,%2)").arg(r.g, 4, 16).arg(r.e, 4, 16).toStdString());
        CDicomTag t(r.g, r.e);
        // "*": the VR of the folded group's row.
        const QString vr = *r.vr == '*' ? theDicomDictionary.GetVR(FoldRepeatingGroup(r.g), r.e) : QLatin1String(r.vr);
        // Without this check a fold that leads to no row would make both sides empty, and the
        // comparison below would pass without proving anything. For (6002,3000) the expected VR is
        // the one stored under (6000,3000).
        if (*r.vr == '*') {
            EXPECT_FALSE(vr.isEmpty());
        }
        EXPECT_EQ(t.GetVR(), vr);
        EXPECT_EQ(t.GetName(), QLatin1String(r.name));
    }
    // The pixel data element takes the first VR of its row.
    EXPECT_EQ(CDicomTag(0x7FE0, 0x0010).GetVR(), QStringLiteral("OB"));
}

TEST(DicomTag, StoredValuesArePaddedPerVR)
{
    using namespace std::string_literals;
    // In each row exactly one of the two length fields is non-zero, and it counts the pad byte.
    // "1.2.840.10008.1.2" has 17 characters, so it is stored as 18 bytes with shortLength 18 and
    // longLength 0. Expected values that end in NUL need the s suffix, or the pad would be lost
    // from the string.
    struct Row {
        const char* what;
        uint16_t g, e;
        const char* vr;    // set before storing when not empty (else the dictionary's)
        std::string in, out;
        uint16_t shortLength;
        uint32_t longLength;
    };
    const Row rows[] = {
        {"PN odd gets space", 0x0010, 0x0010, "", "DOE^J", "DOE^J ", 6, 0},
        {"date kept as stored", 0x0008, 0x0020, "", "2004", "2004", 4, 0},
        {"multi-valued date survives", 0x0008, 0x0020, "", "20040101\\20050202", "20040101\\20050202 ", 18, 0},
        {"dotted date kept", 0x0008, 0x0020, "", "2004.01.02", "2004.01.02", 10, 0},
        {"UID padded with NUL", 0x0002, 0x0010, "", "1.2.840.10008.1.2", "1.2.840.10008.1.2\0"s, 18, 0},
        {"UID letter cleaned", 0x0008, 0x0018, "", "1.2.3a", "1.2.30", 6, 0},
        {"OB to long length, NUL pad", 0x7FE0, 0x0010, "", "\x01\x02\x03", "\x01\x02\x03\0"s, 0, 4},
        {"UN long length, no pad", 0x0009, 0x1001, "UN", "abc", "abc", 0, 3},
        {"AT pads NUL", 0x0020, 0x5000, "AT", "abc", "abc\0"s, 4, 0},
        {"unknown VR not padded", 0x0009, 0x1001, "", "abc", "abc", 3, 0},
        {"US not padded", 0x0028, 0x0010, "", "\x01\x02", "\x01\x02", 2, 0},
        {"UC long length, space pad", 0x0009, 0x1001, "UC", "abc", "abc ", 0, 4},
        {"UR long length, space pad", 0x0009, 0x1001, "UR", "abc", "abc ", 0, 4},
        {"OF long length", 0x0009, 0x1001, "OF", "abcd", "abcd", 0, 4},
        {"OD long length", 0x0009, 0x1001, "OD", "abcdefgh", "abcdefgh", 0, 8},
        {"OL long length", 0x0009, 0x1001, "OL", "abcd", "abcd", 0, 4},
        {"OV long length", 0x0009, 0x1001, "OV", "abcdefgh", "abcdefgh", 0, 8},
        {"SV long length", 0x0009, 0x1001, "SV", "abcdefgh", "abcdefgh", 0, 8},
        {"UV long length", 0x0009, 0x1001, "UV", "abcdefgh", "abcdefgh", 0, 8},
        {"item long length", 0xFFFE, 0xE000, "", "ab", "ab", 0, 2},
    };
    // Each row runs twice, once through SetValue, which is handed the caller's bytes, and once
    // through AdoptValue, which takes over a block. Both ways must end in the same bytes and the
    // same length field.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Through SetValue (VR set first) ...
        CDicomTag t(r.g, r.e);
        // The VR has to be in place before the value is stored, because it decides both the pad
        // byte and which length field is used. An empty vr keeps whatever the dictionary gave the
        // element.
        if (*r.vr)
            t.SetVR(QLatin1String(r.vr));
        t.SetValue(static_cast<uint32_t>(r.in.size()), r.in.data());
        EXPECT_EQ(Bytes(t), r.out);
        EXPECT_EQ(t.m_Value.m_nShortLength, r.shortLength);
        EXPECT_EQ(t.m_Value.m_nLongLength, r.longLength);
        // ... and through a value read from a file.
        CDicomTag f(r.g, r.e);
        if (*r.vr)
            f.SetVR(QLatin1String(r.vr));
        // The block is requested at the exact size of the value, with no room for a pad, so an odd
        // value makes AdoptValue provide the extra byte itself. The element owns the block from
        // then on, which is why the test does not free it.
        uint8_t* block = static_cast<uint8_t*>(VLAlloc(r.in.size()));
        std::memcpy(block, r.in.data(), r.in.size());
        f.AdoptValue(static_cast<uint32_t>(r.in.size()), block);
        EXPECT_EQ(Bytes(f), r.out);
        EXPECT_EQ(f.m_Value.m_nShortLength, r.shortLength);
        EXPECT_EQ(f.m_Value.m_nLongLength, r.longLength);
    }
}

TEST(DicomTag, UserTypedDatesGetFixedLength)
{
    CDicomTag t(0x0008, 0x0020, "2004");
    // Storing "2004" leaves it at four bytes, as the padding test above shows. Only this explicit
    // call widens it to the eight bytes of a YYYYMMDD date.
    t.FixDateLength();
    EXPECT_EQ(t.GetLength(), 8u);
    // The dotted form is already ten bytes long and must be neither cut nor changed.
    CDicomTag d(0x0008, 0x0020, "2004.01.02");
    d.FixDateLength();
    EXPECT_EQ(Bytes(d), "2004.01.02");
    // "DOE" becomes four bytes through ordinary padding when it is stored. The call must not
    // stretch it to eight, since the element is no date.
    CDicomTag notDate(0x0010, 0x0010, "DOE");
    notDate.FixDateLength();
    EXPECT_EQ(notDate.GetLength(), 4u);
}

TEST(DicomTag, LongValuesKeepEveryByteWhateverTheVR)
{
    // 70000 does not fit in 16 bits: a short length would wrap to 70000 - 65536 = 4464 and lose
    // most of the value. The long field must therefore be used even for VRs that normally have a
    // short length.
    const std::string big(70000, 'z');
    // A private element without VR, a US-typed lookup table, a text VR.
    struct Row { uint16_t g, e; const char* vr; };
    const Row rows[] = {{0x0009, 0x1001, ""}, {0x0028, 0x3006, "US"}, {0x0008, 0x1030, "LO"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.vr);
        CDicomTag t(r.g, r.e);
        if (*r.vr)
            t.SetVR(QLatin1String(r.vr));
        EXPECT_TRUE(t.SetData(big.data(), static_cast<uint32_t>(big.size())));
        EXPECT_EQ(t.GetLength(), 70000u);
        EXPECT_EQ(t.m_Value.m_nShortLength, 0);
        EXPECT_EQ(t.m_Value.m_nLongLength, 70000u);
        EXPECT_EQ(Bytes(t), big);
        // The copy constructor has to take its size from the long length too, as the short one is
        // 0 here.
        CDicomTag copy(t);
        EXPECT_EQ(Bytes(copy), big);
    }
    // 65,534 bytes still fit the short length; 65,535 do not once padded.
    CDicomTag fits(0x0008, 0x1030);
    // 65534 is the largest even number a 16-bit length can hold, so it is the last size that stays
    // in the short field.
    fits.SetData(big.data(), 65534);
    EXPECT_EQ(fits.m_Value.m_nShortLength, 65534);
    CDicomTag odd(0x0008, 0x1030);
    // The odd 65535 would fit as given, but the pad makes it 65536, which would wrap to 0 in 16
    // bits. The length field therefore has to be chosen from the padded size.
    odd.SetData(big.data(), 65535);
    EXPECT_EQ(odd.m_Value.m_nLongLength, 65536u);
    EXPECT_EQ(odd.m_Value.m_nShortLength, 0);
}

TEST(DicomTag, SettersAndConstructors)
{
    CDicomTag t(0x0010, 0x0020, "ID1");
    EXPECT_EQ(Bytes(t), "ID1 ");
    EXPECT_EQ(t.GetName(), QStringLiteral("Patient ID"));

    t.SetValue(0, "x");          // ignored
    t.SetValue(2, nullptr);      // ignored
    EXPECT_EQ(Bytes(t), "ID1 ");
    // SetData refuses the same input as SetValue but says so in its result. In both cases the old
    // value stays in place.
    EXPECT_FALSE(t.SetData(nullptr, 3));
    EXPECT_FALSE(t.SetData("x", 0));
    EXPECT_EQ(Bytes(t), "ID1 ");
    EXPECT_TRUE(t.SetData("AB", 2));
    EXPECT_EQ(Bytes(t), "AB");

    // SetRawValue takes over this block, so the test does not free it. Its arguments are the short
    // length, the long length and the block, stored as they are, which leaves an odd length of 3.
    uint8_t* raw = static_cast<uint8_t*>(VLAlloc(3));
    std::memcpy(raw, "xyz", 3);
    t.SetRawValue(3, 0, raw);   // no padding
    EXPECT_EQ(Bytes(t), "xyz");

    // A length without data must give an empty element, not one that claims five bytes it does not
    // have.
    CDicomTag noData(0x0010, 0x0020, 5, nullptr);
    EXPECT_EQ(noData.GetLength(), 0u);

    // The result is a separate block that the caller releases with VLFree. It ends in a NUL
    // although the three stored bytes do not, which is what lets it be compared as a C string.
    char* bytes = t.GetValueBytes();
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(bytes, "xyz");
    VLFree(bytes);

    CDicomTag undefined(0x0040, 0x0275);
    // The undefined length is a marker and not a byte count, so GetValueBytes must not try to copy
    // that many bytes. It still returns a block, holding an empty string, that has to be freed.
    undefined.SetRawValue(0, CTagData::kUndefinedLength, nullptr);
    bytes = undefined.GetValueBytes();
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(bytes, "");
    VLFree(bytes);
}

TEST(DicomTag, NumericGetters)
{
    // Builds a heap element from raw bytes, given in little-endian order. An empty vr leaves the
    // private element (0009,1001) without one, so that the getters have only the length to go by.
    auto bin = [](const char* vr, std::initializer_list<uint8_t> b) {
        auto* t = new CDicomTag(0x0009, 0x1001);
        if (*vr)
            t->SetVR(QLatin1String(vr));
        std::string s(b.begin(), b.end());
        t->SetValue(static_cast<uint32_t>(s.size()), s.data());
        return t;
    };
    auto text = [](const char* vr, const char* value) {
        auto* t = new CDicomTag(0x0009, 0x1001);
        t->SetVR(QLatin1String(vr));
        t->SetValue(static_cast<uint32_t>(std::strlen(value)), value);
        return t;
    };
    // Texts longer than a short value (number lists, a value padded with blanks) parse alike.
    const std::string longDS = "-7.5\\" + std::string(150, '1');
    const std::string longIS = "42" + std::string(200, ' ');
    // The expected results are for GetIntValue, GetUnsignedValue and ParseIntValue in that order.
    // ParseIntValue reads text only, so it gives 0 for the binary rows.
    struct Row { const char* what; CDicomTag* tag; int intValue; uint32_t unsignedValue; int parsed; };
    // The bytes 40 9C are 0x9C40 = 40000 unsigned, and 40000 - 65536 = -25536 as a signed 16-bit
    // number. Binary -1 keeps its bits as 0xFFFFFFFF when read unsigned, but a negative text gives
    // 0. Text is cut toward zero, so "-2.9" gives -2, and reading stops at the first character
    // that does not belong to the number, as in "12A".
    const Row rows[] = {
        {"US 40000", bin("US", {0x40, 0x9C}), -25536, 40000, 0},
        {"SL -1", bin("SL", {0xFF, 0xFF, 0xFF, 0xFF}), -1, 0xFFFFFFFFu, 0},
        {"UL 70000", bin("UL", {0x70, 0x11, 0x01, 0x00}), 70000, 70000, 0},
        {"no VR, 1 byte", bin("", {0x80}), -128, 128, 0},
        {"US of 3 bytes", bin("US", {1, 2, 3, 0}), 0x00030201, 0x00030201, 0},   // padded? US is not
        {"IS 12 with leading space", text("IS", " 12"), 12, 12, 12},
        {"IS 3.7", text("IS", "3.7"), 3, 3, 3},
        {"IS 12A", text("IS", "12A"), 12, 12, 12},
        {"IS -5", text("IS", "-5"), -5, 0, -5},
        {"IS +7", text("IS", "+7"), 7, 7, 7},
        {"IS 1E2", text("IS", "1E2"), 100, 100, 100},
        {"IS multi", text("IS", "4\\5"), 4, 4, 4},
        {"IS blank", text("IS", "  "), 0, 0, 0},
        {"IS 70000", text("IS", "70000"), 70000, 70000, 70000},
        {"DS -2.9", text("DS", "-2.9"), -2, 0, -2},
        {"DS 1.5\\2", text("DS", "1.5\\2"), 1, 1, 1},
        {"DS of 155 bytes", text("DS", longDS.c_str()), -7, 0, -7},
        {"IS of 202 bytes", text("IS", longIS.c_str()), 42, 42, 42},
        {"is, typed lower-case", text("is", "9"), 9, 9, 9},
        {"LO", text("LO", "12"), 0, 0, 0},
        {"OB", bin("OB", {1, 0}), 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.tag->GetIntValue(), r.intValue);
        EXPECT_EQ(r.tag->GetUnsignedValue(), r.unsignedValue);
        EXPECT_EQ(r.tag->ParseIntValue(), r.parsed);
        // The rows hold plain pointers, so each element is freed once its checks are done. The
        // checks are EXPECT and not ASSERT, so a failing row cannot leave the loop before this
        // line.
        delete r.tag;
    }
}

TEST(DicomTag, FloatAndDecimalGetters)
{
    float two[2] = {1.5f, 2.5f};
    CDicomTag fl(0x0009, 0x1001);
    fl.SetVR(QStringLiteral("FL"));
    fl.SetValue(4, two);
    EXPECT_DOUBLE_EQ(fl.GetFloatValue(), 1.5);
    fl.SetValue(8, two);   // two floats read as one double, by length
    double asDouble;
    // The expected double is made from the same eight bytes. On a little-endian machine it is a
    // finite number just above 8, so an exact comparison works, which it would not for a NaN.
    std::memcpy(&asDouble, two, 8);
    EXPECT_EQ(fl.GetFloatValue(), asDouble);
    // Two bytes are neither a float nor a double, so the getter falls back to 0.
    fl.SetValue(2, two);
    EXPECT_EQ(fl.GetFloatValue(), 0.0);

    const double d = -0.125;
    CDicomTag fd(0x0009, 0x1001);
    fd.SetVR(QStringLiteral("FD"));
    fd.SetValue(8, &d);
    EXPECT_EQ(fd.GetFloatValue(), -0.125);
    // The two getters do not stand in for each other: GetDSValue gives 0 for a binary FD, and
    // GetFloatValue gives 0 for the decimal strings below.
    EXPECT_EQ(fd.GetDSValue(), 0.0);

    struct Row { const char* value; double expected; };
    // Blanks around the number, a leading plus and a missing digit on one side of the point are
    // accepted, and of several values the first counts. Text without any digits gives 0.
    const Row rows[] = {{"1.5", 1.5}, {" -2.25 ", -2.25}, {"1e3", 1000.0}, {"+.5", 0.5}, {"3\\4", 3.0},
                        {"abc", 0.0}, {"", 0.0}, {"-", 0.0}, {"7.", 7.0}};
    for (const Row& r : rows) {
        CDicomTag ds(0x0028, 0x1052, r.value);
        EXPECT_DOUBLE_EQ(ds.GetDSValue(), r.expected) << r.value;
        EXPECT_EQ(ds.GetFloatValue(), 0.0);
    }
    // A list of 305 bytes, to show that the length of the whole value does not disturb the reading
    // of the first number.
    const std::string list = "0.25\\" + std::string(300, '9');
    EXPECT_DOUBLE_EQ(CDicomTag(0x0028, 0x1052, list.c_str()).GetDSValue(), 0.25);
}

// Elements freed on one thread are made again on another: each keeps its own value.
TEST(DicomTag, ElementsChangeThreads)
{
    constexpr int kCount = 5000;
    // Every element gets a different number as its text, so one that kept a value from an earlier
    // life would show up as a wrong number.
    auto make = [](int from, std::vector<CDicomTag*>& out) {
        for (int i = 0; i < kCount; ++i)
            out.push_back(new CDicomTag(0x0020, 0x0013, std::to_string(from + i).c_str()));
    };
    std::vector<CDicomTag*> first, second;
    make(0, first);
    // Freed elsewhere, then made there and here at once.
    std::thread worker([&] {
        for (CDicomTag* t : first)
            delete t;
        first.clear();
        make(kCount, first);
    });
    worker.join();
    make(2 * kCount, second);
    std::thread other([&] {
        for (CDicomTag* t : second)
            delete t;
        second.clear();
    });
    other.join();
    // These elements are made after the other thread freed the batch from 10000 to 14999, and they
    // must read 15000 to 19999.
    make(3 * kCount, second);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(first[size_t(i)]->ParseIntValue(), kCount + i);
        EXPECT_EQ(second[size_t(i)]->ParseIntValue(), 3 * kCount + i);
    }
    for (CDicomTag* t : first)
        delete t;
    for (CDicomTag* t : second)
        delete t;
}

// Elements made after others were freed hold a block of at least the length asked, whatever
// the freed ones held (larger, smaller, none), and a pixel data element freed among them
// leaves no block behind for a plain one.
TEST(DicomTag, NewElementsGetBlocksOfTheirOwnLength)
{
    // The two lists mix sizes so that a new element may need a larger block than a freed one had,
    // a smaller one, or none at all.
    const uint32_t before[] = {2, 64, 130, 0, 10, 4000, 1};
    const uint32_t after[] = {2, 8, 200, 16, 0, 12, 136};
    std::vector<CDicomTag*> tags;
    for (uint32_t length : before) {
        const std::string text(length, 'x');
        tags.push_back(new CDicomTag(0x0010, 0x0010, static_cast<uint32_t>(text.size()), text.data()));
    }
    tags.push_back(new CDicomTag7FE0());
    for (auto it = tags.rbegin(); it != tags.rend(); ++it)
        delete *it;
    tags.clear();
    // The second round starts after the first has freed its own elements. It writes 'b' where the
    // first wrote 'a', so bytes left from the earlier round would be noticed.
    for (int round = 0; round < 2; ++round) {
        for (uint32_t length : after) {
            // The block is ready but the length is still 0: the caller fills the block and then
            // sets the length itself, as done below. A length of 0 gives an element without a
            // block.
            CDicomTag* tag = CDicomTag::NewWithValueBlock(length);
            ASSERT_NE(tag, nullptr);
            EXPECT_EQ(tag->GetLength(), 0u);
            EXPECT_EQ(tag->GetItemCount(), 0u);
            if (length == 0) {
                EXPECT_EQ(tag->GetData(), nullptr);
            } else {
                ASSERT_NE(tag->m_Value.m_pData, nullptr);
                // The block may be larger than asked for, so only the lower bound is checked.
                EXPECT_GE(VLBlockSize(tag->m_Value.m_pData), length);
                std::memset(tag->m_Value.m_pData, 'a' + round, length);
                tag->m_Value.m_nLongLength = length;
            }
            tags.push_back(tag);
        }
        for (size_t i = 0; i < tags.size(); ++i)
            for (uint32_t b = 0; b < tags[i]->GetLength(); ++b)
                ASSERT_EQ(tags[i]->GetData()[b], uint8_t('a' + round)) << i;
        for (auto it = tags.rbegin(); it != tags.rend(); ++it)
            delete *it;
        tags.clear();
    }
}

TEST(DicomTag, NumbersIgnoreTheLocale)
{
    // The results are kept outside the inner scope, so they are compared only after the
    // GermanLocale object is gone.
    double slope = 0;
    int number = 0;
    {
        vltest::GermanLocale german;
        if (!german.active()) VL_SKIP_OR_FAIL(vltest::GermanLocale::kMissing);
        char decimal[] = "2.5";
        // The German decimal separator is a comma, so strtod stops at the point and returns 2. If
        // it returned 2.5, the locale would not be in effect and the test would prove nothing.
        EXPECT_NE(std::strtod(decimal, nullptr), 2.5);   // the locale does bite the C library
        CDicomTag ds(0x0028, 0x1053, "2.5");
        slope = ds.GetDSValue();
        CDicomTag is(0x0020, 0x0013, "3.7");
        number = is.GetIntValue();
    }
    EXPECT_EQ(slope, 2.5);
    EXPECT_EQ(number, 3);
}

TEST(DicomTag, ParseStringsAgainstPython)
{
    // Python's float() on the part our rule keeps: an independent decimal reader.
    VL_REQUIRE_PYDICOM();
    const char* values[] = {"0.1", "-1024", "1.0000001", "3.14159265358979", "6.02E23", "-0.0005e-3",
                            "123456.789", "  42  "};
    // repr prints enough digits to get the same double back, so the results can be compared
    // exactly, without a tolerance.
    QString script = QStringLiteral("import sys\nfor v in sys.argv[1:]: print(repr(float(v)))\n");
    QStringList args;
    for (const char* v : values)
        args << QLatin1String(v);
    const auto r = vltest::RunPython(script, args);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Trimming removes the last newline, which would otherwise add an empty line and upset the
    // count.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(values)));
    for (size_t i = 0; i < std::size(values); ++i) {
        // ParseDecimalString is given a writable buffer, so each value is copied first and the
        // literal itself is never passed.
        std::string copy = values[i];
        EXPECT_EQ(ParseDecimalString(copy.data()), lines[static_cast<qsizetype>(i)].toDouble()) << values[i];
    }
}

TEST(DicomTag, AssignCopiesDeeplyWithParentLinks)
{
    CDicomTag seq(0x0008, 0x1140);   // SQ
    ASSERT_EQ(seq.GetVR(), QStringLiteral("SQ"));
    // The tree is seq, its first item, this nested sequence, and an item with two elements. That
    // is deep enough to show that copying recurses. The second item of seq is empty and must be
    // copied as well.
    auto* inner = new CDicomTag(0x0008, 0x1199);
    inner->AddItem(Item({new CDicomTag(0x0008, 0x1150, "1.2"), new CDicomTag(0x0008, 0x1155, "1.3")}));
    seq.AddItem(Item({new CDicomTag(0x0008, 0x1150, "1.2.3"), inner}));
    seq.AddItem(Item({}));
    seq.m_strText2 = QStringLiteral("second");
    seq.SetValueOffset(1234);
    seq.SetFileValueLength(99);

    CDicomTag copy(seq);
    EXPECT_EQ(copy.m_strText2, QStringLiteral("second"));
    EXPECT_EQ(copy.GetValueOffset(), 1234u);
    EXPECT_EQ(copy.GetFileValueLength(), 99u);
    ASSERT_EQ(copy.GetItemCount(), 2u);
    EXPECT_TRUE(TagsEqual(&seq, &copy));
    CDicomTag* item0 = copy.GetItem(0);
    EXPECT_NE(item0, seq.GetItem(0));
    // Each level of the copy must point to its parent in the copy. A link left pointing into seq
    // would dangle once seq is destroyed.
    EXPECT_EQ(item0->m_pParent, &copy);
    ASSERT_EQ(item0->GetItemCount(), 2u);
    EXPECT_EQ(item0->GetItem(1)->m_pParent, item0);
    EXPECT_EQ(item0->GetItem(1)->GetItem(0)->m_pParent, item0->GetItem(1));
    EXPECT_EQ(item0->GetItem(1)->GetItem(0)->GetItem(1)->m_pParent, item0->GetItem(1)->GetItem(0));

    // Assigning an element from inside its own subtree is safe.
    CDicomTag* nested = copy.GetItem(0)->GetItem(1);
    copy.Assign(*nested);
    EXPECT_EQ(copy.m_nElement, 0x1199);
    ASSERT_EQ(copy.GetItemCount(), 1u);
    EXPECT_EQ(copy.GetItem(0)->GetItemCount(), 2u);
}

TEST(DicomTag, TagsEqualCompares)
{
    CDicomTag a(0x0010, 0x0010, "DOE^JOHN");
    CDicomTag b(a);
    // The second text and the file offset are not part of the comparison, so elements that differ
    // only in these still count as equal.
    b.m_strText2 = QStringLiteral("Other text");
    b.SetValueOffset(5);
    EXPECT_TRUE(TagsEqual(&a, &b));
    // The new name has the same eight bytes of length as the old one, so only a comparison of the
    // bytes can tell them apart.
    b.SetValue(8, "DOE^JANE");
    EXPECT_FALSE(TagsEqual(&a, &b));
    EXPECT_FALSE(TagsEqual(&a, nullptr));
    // Two null pointers are not equal either: without an element there is nothing to match.
    EXPECT_FALSE(TagsEqual(nullptr, nullptr));
    CDicomTag otherVR(a);
    otherVR.SetVR(QStringLiteral("LO"));
    EXPECT_FALSE(TagsEqual(&a, &otherVR));

    CDicomTag two(0x0008, 0x1140);
    two.AddItem(Item({new CDicomTag(0x0008, 0x1150, "1.2")}));
    two.AddItem(Item({new CDicomTag(0x0008, 0x1150, "1.3")}));
    CDicomTag one(0x0008, 0x1140);
    one.AddItem(Item({new CDicomTag(0x0008, 0x1150, "1.2")}));
    // The first items are the same, so the difference lies only in the number of items.
    EXPECT_FALSE(TagsEqual(&two, &one));
    CDicomTag twoCopy(two);
    EXPECT_TRUE(TagsEqual(&two, &twoCopy));
    // The change sits two levels down and keeps the length, so the comparison has to go through
    // items and elements down to their bytes.
    twoCopy.GetItem(1)->GetItem(0)->SetValue(3, "1.4");
    EXPECT_FALSE(TagsEqual(&two, &twoCopy));
}

TEST(DicomTag, InsertChildCopyKeepsOrderAndParent)
{
    CDicomTag seq(0x0008, 0x1140);
    CDicomTag* item = Item({new CDicomTag(0x0008, 0x1150, "1.2"), new CDicomTag(0x0020, 0x0013, "5")});
    seq.AddItem(item);
    EXPECT_FALSE(item->InsertChildCopy(nullptr));

    CDicomTag stranger(0x0010, 0x0010, "X^Y");
    CDicomTag elsewhere(0x0040, 0x0275);
    stranger.m_pParent = &elsewhere;   // the argument's parent must not leak into the item
    EXPECT_TRUE(item->InsertChildCopy(&stranger));
    CDicomTag before(0x0008, 0x0005, "ISO_IR 100");
    EXPECT_TRUE(item->InsertChildCopy(&before));
    CDicomTag sameGroup(0x0008, 0x1155, "1.9");
    EXPECT_TRUE(item->InsertChildCopy(&sameGroup));
    // This key is already in the item, so the copy takes the place of the old element. Two
    // elements at the start plus four inserts therefore give five and not six.
    CDicomTag replace(0x0020, 0x0013, "7");
    EXPECT_TRUE(item->InsertChildCopy(&replace));

    // The keys hold the group in the upper 16 bits and the element in the lower, so ascending keys
    // mean ascending tag order, whatever the order of insertion.
    const uint32_t expected[] = {0x00080005, 0x00081150, 0x00081155, 0x00100010, 0x00200013};
    ASSERT_EQ(item->GetItemCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(item->GetItem(i)->GetTagKey(), expected[i]) << i;
        EXPECT_EQ(item->GetItem(i)->m_pParent, item) << i;
    }
    EXPECT_EQ(item->GetItem(4)->GetIntValue(), 7);
    // The item must hold its own copy: stranger lives on the stack and must not be owned, or later
    // deleted, by the item.
    EXPECT_NE(item->GetItem(3), &stranger);
}

TEST(DicomTag, PixelDataFragments)
{
    CDicomTag7FE0 px;
    EXPECT_EQ(px.GetVR(), QStringLiteral("OB"));
    // Makes a block of n bytes that all hold v, so a fragment can be recognised by any of its
    // bytes. The pixel element takes ownership of the block.
    auto block = [](uint8_t v, uint32_t n) {
        uint8_t* b = static_cast<uint8_t*>(VLAlloc(n));
        std::memset(b, v, n);
        return b;
    };
    px.AddFragment(block(1, 4), 4);
    px.SetFragment(1, block(2, 6), 6);   // index == count appends
    EXPECT_EQ(px.GetFragmentCount(), 2u);
    px.SetFragment(0, block(3, 2), 2);   // replaces
    EXPECT_EQ(px.GetFragmentLength(0), 2u);
    EXPECT_EQ(px.GetFragment(0)[0], 3);
    EXPECT_EQ(px.GetFragmentLength(1), 6u);
    // Reading past the last fragment is allowed and gives a length of 0 and a null pointer.
    EXPECT_EQ(px.GetFragmentLength(2), 0u);
    EXPECT_EQ(px.GetFragment(7), nullptr);
    px.SetFragment(9, block(4, 8), 8);   // past the end appends
    EXPECT_EQ(px.GetFragmentCount(), 3u);

    CDicomTag7FE0 copy;
    // The target already has a fragment, and CopyFrom must drop it: the count is 3 afterwards, not
    // 4.
    copy.AddFragment(block(9, 1), 1);
    copy.CopyFrom(px);
    ASSERT_EQ(copy.GetFragmentCount(), 3u);
    EXPECT_NE(copy.GetFragment(1), px.GetFragment(1));
    EXPECT_EQ(copy.GetFragmentLength(2), 8u);
    EXPECT_EQ(copy.GetFragment(2)[7], 4);

    // As an item's element it is copied without fragments; deleting through
    // the base pointer frees them (checked under the sanitizers).
    CDicomTag* base = new CDicomTag7FE0;
    static_cast<CDicomTag7FE0*>(base)->AddFragment(block(5, 16), 16);
    CDicomTag plain(*base);
    EXPECT_EQ(plain.GetItemCount(), 0u);
    delete base;
}

TEST(DicomTag, TextEditable)
{
    struct Row { uint16_t g, e; bool editable; };
    // The VR alone does not decide: (0002,0010) and (0008,0016) both hold UIDs, but only the
    // second may be edited. Numbers stored in binary, group lengths, sequences, pixel data and
    // private elements without a dictionary row are refused.
    const Row rows[] = {{0x0028, 0x0010, false}, {0x0010, 0x0000, false}, {0x0002, 0x0010, false},
                        {0x7FE0, 0x0010, false}, {0x0009, 0x1001, false}, {0x0008, 0x1140, false},
                        {0x0010, 0x0010, true},  {0x0008, 0x0016, true},  {0x0020, 0x0013, true}};
    for (const Row& r : rows)
        EXPECT_EQ(IsTagTextEditable(r.g, r.e), r.editable) << std::hex << r.g << "," << r.e;
}

// The pad byte of odd values, checked against what pydicom writes for the
// VRs it pads (it leaves odd OW/OF/UN values alone; those follow our own rule).
TEST(DicomTag, PadBytesAgreeWithPydicom)
{
    VL_REQUIRE_PYDICOM();
    // With explicit VR the header takes 8 bytes: tag 4, VR 2, length 2. For VRs with a long length
    // it takes 12: tag 4, VR 2, reserved 2, length 4. Cutting it off leaves the value with its
    // pad, printed as hex after the VR.
    const auto r = vltest::RunPython(
        "import pydicom.config as c\n"
        "c.settings.writing_validation_mode = c.IGNORE\n"
        "from pydicom.dataelem import DataElement\n"
        "from pydicom.filebase import DicomBytesIO\n"
        "from pydicom.filewriter import write_data_element\n"
        "long = {'OB','UT','UC','UR'}\n"
        "for vr in ['AE','AS','CS','DA','DS','DT','IS','LO','LT','PN','SH','ST','TM','UT','UC','UR','UI','OB']:\n"
        "    fp = DicomBytesIO(); fp.is_little_endian = True; fp.is_implicit_VR = False\n"
        "    write_data_element(fp, DataElement(0x00091001, vr, b'123' if vr == 'OB' else '123'))\n"
        "    b = fp.getvalue()\n"
        "    print(vr, (b[12:] if vr in long else b[8:]).hex())\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 18);
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        ASSERT_EQ(parts.size(), 2);
        CDicomTag t(0x0009, 0x1001);
        t.SetVR(QString::fromLatin1(parts[0]));
        // Three characters are odd for every VR, so each line must show four bytes. A UI value,
        // for example, gives 31323300, and a space-padded one 31323320.
        t.SetValue(3, "123");
        EXPECT_EQ(t.GetValueByteArray().toHex(), parts[1]) << parts[0].constData();
        EXPECT_EQ(t.UsesLongLength(), CDicomVR::HasLongLength(QString::fromLatin1(parts[0])));
    }
}
