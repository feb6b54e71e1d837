#include "dicom/dictionary.h"

#include "dicom/dicomtag.h"

#include "support/testsupport.h"

#include <QFile>
#include <cstring>

namespace {

struct TagCase {
    uint16_t group;
    uint16_t element;
    const char16_t* name;
    const char* vr;
};

// The global dictionary holds the built-in rows again whatever a test merged.
class DictionaryTest : public ::testing::Test {
protected:
    void TearDown() override { theDicomDictionary.Load(); }
};

TEST_F(DictionaryTest, FoldedLookups)
{
    const TagCase cases[] = {
        {0x6002, 0x3000, u"Overlay Data", "OW"},
        {0x60FE, 0x0010, u"Overlay Rows", "US"},
        {0x6000, 0x3000, u"Overlay Data", "OW"},
        {0x5402, 0x0100, u"Waveform Sequence", "SQ"},
        {0x54FE, 0x0100, u"Waveform Sequence", "SQ"},
        {0x5002, 0x3000, u"", ""},                 // curves outside group 5000 are not folded
        {0x5000, 0x3000, u"Curve Data", "OW"},
        {0x6001, 0x0010, u"", ""},                 // odd groups are private, never folded
        {0x6003, 0x3000, u"", ""},
        {0x5401, 0x0100, u"", ""},
        {0x7FE0, 0x0010, u"Frame Data", "OB"},
        {0xFFFE, 0xE000, u"", ""},
        {0xFFFE, 0xE0DD, u"", ""},
        {0x0000, 0x0100, u"", ""},                 // no command group rows
        {0x0010, 0x0010, u"Patient's Name", "PN"},
        {0x0008, 0x0000, u"Group Length", "UL"},
        {0x0012, 0x0000, u"", ""},                 // no group length row for 0012
        {0x0020, 0x3401, u"Modifying Device", "ID"},
        {0x0028, 0x0104, u"Smallest Valid Pixel Value", "SS"},
        {0x0028, 0x0400, u"Transform Label", "LO"},  // the first of a repeated key
        {0x0028, 0x0402, u"Number of Transform Steps", "US"},
        {0x0018, 0x101B, u"Hardcopy Device Manfuacturer's Model Name", "LO"},
        {0x0010, 0x2203, u"Patient\u2019s Sex Neutered", "CS"},
        {0x0018, 0x8151, u"X-Ray Tube Current in \u00b5A", "DS"},
        {0x6000, 0x1200, u"Overlays \u2013 Gray", "US"},
        {0x6010, 0x1200, u"Overlays \u2013 Gray", "US"},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(QString::asprintf("(%04X,%04X)", c.group, c.element).toStdString());
        EXPECT_EQ(GetDictionaryName(c.group, c.element), QString::fromUtf16(c.name));
        EXPECT_EQ(GetDictionaryVR(c.group, c.element), QString::fromLatin1(c.vr));
    }
    // The exact-key lookups do not fold.
    EXPECT_EQ(theDicomDictionary.GetName(0x6002, 0x3000), QString());
    EXPECT_EQ(FoldRepeatingGroup(0x6FFE), 0x6000);
    EXPECT_EQ(FoldRepeatingGroup(0x6FFF), 0x6FFF);
    EXPECT_EQ(FoldRepeatingGroup(0x7000), 0x7000);
}

TEST_F(DictionaryTest, BuiltinTable)
{
    const DictionaryEntry* rows = theDicomDictionary.GetBuiltinTable();
    const int count = theDicomDictionary.GetBuiltinCount();
    ASSERT_EQ(rows, g_BuiltinDictionary);
    ASSERT_EQ(count, g_BuiltinDictionaryCount);
    // Repeated keys: the map holds fewer entries than the table has rows, and
    // the dialog's list keeps the second coefficient rows.
    EXPECT_LT(theDicomDictionary.GetEntryCount(), count);
    int coefficientRows = 0;
    for (int i = 0; i < count; ++i) {
        const DictionaryEntry& row = rows[i];
        EXPECT_NE(row.group, 0x0000);
        EXPECT_NE(row.group, 0xFFFE);
        EXPECT_EQ(row.group & 1, 0) << "no private rows";
        EXPECT_EQ(std::memchr(row.reserved, 1, 4), nullptr);
        EXPECT_LE(std::strlen(row.vr), 2u);
        if (row.group == 0x0028 && row.element == 0x0402 && std::strcmp(row.name, "CoefficientCoding") == 0)
            ++coefficientRows;
    }
    EXPECT_EQ(coefficientRows, 1);
    // The typographic characters are single Windows-1252 bytes.
    const DictionaryEntry* sexNeutered = theDicomDictionary.Find(0x0010, 0x2203);
    ASSERT_NE(sexNeutered, nullptr);
    EXPECT_STREQ(sexNeutered->name, "Patient\x92s Sex Neutered");
    const DictionaryEntry* frameData = theDicomDictionary.Find(0x7FE0, 0x0010);
    ASSERT_NE(frameData, nullptr);
    EXPECT_STREQ(frameData->vr2, "OW");  // kept, but no lookup returns it
}

TEST_F(DictionaryTest, UserFileMergeAndReload)
{
    vltest::ScratchDir dir;
    const QString path = dir.file("user.dic");
    // Windows-1252 bytes, CRLF and LF lines, 0x prefixes, a tab, a too-long VR
    // word, a short line, a name far over the field size.
    QByteArray text;
    text += "0009 0010 LO My Private Creator\r\n";
    text += "0010 0010 PN Name Of Patient\n";
    text += "0x0011 0x1001\tDS  Caf\xE9 \x96 Dose  \r\n";
    text += "0013 0010 ABC Not A VR\n";
    text += "0015 0010 LO\n";
    text += "10000 0010 LO Too Big\n";
    text += "0017 0010 LO " + QByteArray(300, 'n') + "\n";
    text += "0019 0010 LO 0 Zero First\n";
    text += "\n";
    text += "0021 0010 LO After The Blank Line\n";
    ASSERT_TRUE(vltest::WriteFileBytes(path, text));

    ASSERT_TRUE(theDicomDictionary.Load(path));
    EXPECT_EQ(theDicomDictionary.GetName(0x0009, 0x0010), "My Private Creator");
    EXPECT_EQ(theDicomDictionary.GetVR(0x0009, 0x0010), "LO");
    EXPECT_EQ(GetDictionaryName(0x0010, 0x0010), "Name Of Patient");
    EXPECT_EQ(GetDictionaryVR(0x0010, 0x0010), "PN");
    EXPECT_EQ(theDicomDictionary.GetName(0x0011, 0x1001), QString::fromUtf16(u"Caf\u00e9 \u2013 Dose  "));
    EXPECT_EQ(theDicomDictionary.GetVR(0x0011, 0x1001), "DS");
    EXPECT_EQ(theDicomDictionary.Find(0x0013, 0x0010), nullptr);
    EXPECT_EQ(theDicomDictionary.Find(0x0015, 0x0010), nullptr);
    EXPECT_EQ(theDicomDictionary.Find(0x0000, 0x0010), nullptr);
    EXPECT_EQ(theDicomDictionary.GetName(0x0017, 0x0010), QString(127, 'n'));
    EXPECT_EQ(theDicomDictionary.GetName(0x0019, 0x0010), "0 Zero First");
    EXPECT_EQ(theDicomDictionary.Find(0x0021, 0x0010), nullptr) << "a blank line ends the file";
    const DictionaryEntry* merged = theDicomDictionary.Find(0x0009, 0x0010);
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(merged->vr2, "");

    // Reloading starts from the built-in rows again.
    const int builtinEntries = [] {
        CDicomDictionary fresh;
        return fresh.GetEntryCount();
    }();
    EXPECT_FALSE(theDicomDictionary.Load(dir.file("missing.dic")));
    EXPECT_EQ(theDicomDictionary.GetEntryCount(), builtinEntries);
    EXPECT_EQ(theDicomDictionary.Find(0x0009, 0x0010), nullptr);
    EXPECT_EQ(GetDictionaryName(0x0010, 0x0010), "Patient's Name");

    EXPECT_TRUE(theDicomDictionary.Load(path));
    EXPECT_FALSE(theDicomDictionary.Load(QString()));
    EXPECT_EQ(theDicomDictionary.GetEntryCount(), builtinEntries);
    EXPECT_FALSE(theDicomDictionary.Load(dir.path()));  // a folder is not a file
    EXPECT_EQ(theDicomDictionary.GetEntryCount(), builtinEntries);

    EXPECT_TRUE(theDicomDictionary.Load(path));
    EXPECT_TRUE(theDicomDictionary.Load());
    EXPECT_EQ(theDicomDictionary.GetEntryCount(), builtinEntries);
}

// Elements keep no name of their own: an element shows the name of the
// dictionary in force when it is shown, while its VR stays the one it got
// when it was built.
TEST_F(DictionaryTest, ElementsShowTheNamesOfTheDictionaryInForce)
{
    vltest::ScratchDir dir;
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("user.dic"), "0009 1010 DS My Private Value\n0010 0010 PN Name Of Patient\n"));
    const CDicomTag name(0x0010, 0x0010);
    const CDicomTag value(0x0009, 0x1010);
    const CDicomTag length(0x0009, 0x0000);
    EXPECT_EQ(name.GetName(), "Patient's Name");
    EXPECT_EQ(value.GetName(), QString());
    EXPECT_EQ(length.GetName(), QString());   // no dictionary row for group 0009
    EXPECT_EQ(length.GetVR(), "UL");

    ASSERT_TRUE(theDicomDictionary.Load(dir.file("user.dic")));
    EXPECT_EQ(name.GetName(), "Name Of Patient");
    EXPECT_EQ(value.GetName(), "My Private Value");
    EXPECT_EQ(value.GetVR(), QString());
    EXPECT_EQ(CDicomTag(0x0009, 0x1010).GetVR(), "DS");

    ASSERT_TRUE(theDicomDictionary.Load());
    EXPECT_EQ(name.GetName(), "Patient's Name");
    EXPECT_EQ(value.GetName(), QString());
}

TEST_F(DictionaryTest, EmptyUserFileAndLongLine)
{
    vltest::ScratchDir dir;
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("empty.txt"), QByteArray()));
    EXPECT_TRUE(theDicomDictionary.Load(dir.file("empty.txt")));

    // A line longer than the reader's piece size is read as several lines;
    // the first piece still gives the element its (cut) name.
    QByteArray line = "0009 1000 LT " + QByteArray(3000, 'x') + "\n0009 1001 LO Next\n";
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("long.txt"), line));
    EXPECT_TRUE(theDicomDictionary.Load(dir.file("long.txt")));
    EXPECT_EQ(theDicomDictionary.GetName(0x0009, 0x1000), QString(127, 'x'));
    EXPECT_EQ(theDicomDictionary.GetName(0x0009, 0x1001), "Next");
}

TEST_F(DictionaryTest, HostileUserFile)
{
    vltest::ScratchDir dir;
    QByteArray bytes;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 24);
    }
    // Embedded NULs, huge numbers, a name with a NUL in it: nothing is read past a line.
    static const char head[] = "0009 0011 LO Na\0me\n0x 0x LO x\nFFFFFFFFFFFFFFFFFFFF 0 LO x\n";
    bytes.prepend(QByteArray(head, sizeof head - 1));
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("garbage.dic"), bytes));
    EXPECT_TRUE(theDicomDictionary.Load(dir.file("garbage.dic")));
    EXPECT_EQ(theDicomDictionary.GetName(0x0009, 0x0011), "Na");
    EXPECT_EQ(GetDictionaryName(0x0010, 0x0010), "Patient's Name");
}

// The generated table matches what the generator makes from the installed
// registry, so nobody edits it by hand.
TEST(DictionaryGenerator, OutputIsUpToDate)
{
    VL_REQUIRE_PYDICOM();
    const QString root = vltest::SourceDir();
    const vltest::ToolResult r = vltest::RunTool("/usr/bin/python3", {root + "/tools/gen_dictionary.py"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out == vltest::ReadFileBytes(root + "/src/dicom/dictionary_builtin.cpp"))
        << "regenerate src/dicom/dictionary_builtin.cpp with tools/gen_dictionary.py";
}

}  // namespace
