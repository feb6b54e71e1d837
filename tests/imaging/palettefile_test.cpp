// The custom palette file against files written by hand (python3) and an independent reader of
// ours, and the folder reading of the start-up.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstring>

#include "imaging/palettefile.h"
#include "support/testsupport.h"

using namespace vltest;

namespace {

// Reads, writes and collects custom palettes, checking the text format from both sides. Palette
// text is a name line followed by red, green and blue numbers; the helpers below parse such text
// and generate regular lines of it. One test feeds hand-made text to the parser, another has a
// Python script check the bytes that were saved, and a third loads a folder into the shared list
// of custom palettes. That list outlives a test, so the folder test clears it before and after
// use.
MCCustomPalette Parse(const QByteArray& text, bool* ok = nullptr)
{
    MCCustomPalette p;
    const bool parsed = ParsePaletteText(text, p);
    if (ok) *ok = parsed;
    return p;
}

// Entry i is (i, 255 - i, i / 2), so each channel can be told apart: entry 99 reads 99, 156, 49.
// Above i = 255 the green value turns negative, which matters only to callers that ask for more
// lines than a palette has entries.
QByteArray Lines(int count, const char* separator, const char* lineEnd)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray::number(i) + separator + QByteArray::number(255 - i) + separator + QByteArray::number(i / 2)
            + lineEnd;
    return out;
}

}  // namespace

TEST(PaletteFile, ParsesNameAndEntriesAsALineReaderAndScanfWould)
{
    bool ok = false;
    MCCustomPalette p = Parse("Bone\r\n10 20\r\n30\r\n", &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(p.name, "Bone");
    EXPECT_EQ(p.red[0], 10);
    EXPECT_EQ(p.green[0], 20);
    // Line ends count as plain white space between numbers, so the 30 on the next line completes
    // the first entry.
    EXPECT_EQ(p.blue[0], 30);
    EXPECT_EQ(p.red[1], 0);

    // 100 lines: entries 100 to 255 stay black; spaces, tabs, CR LF or LF read the same.
    const MCCustomPalette tabs = Parse("Ramp\r\n" + Lines(100, "\t", "\r\n"));
    for (const QByteArray& other : {"Ramp\n" + Lines(100, " ", "\n"), "Ramp\r\n" + Lines(100, "  \t ", "\r\n")}) {
        const MCCustomPalette q = Parse(other);
        EXPECT_STREQ(q.name, "Ramp");
        // The comparison covers the whole struct, so the bytes behind the end of the name have to
        // agree too.
        EXPECT_EQ(std::memcmp(&q, &tabs, sizeof q), 0);
    }
    EXPECT_EQ(tabs.red[99], 99);
    EXPECT_EQ(tabs.green[99], 156);
    EXPECT_EQ(tabs.blue[99], 49);
    for (int i = 100; i < 256; ++i) EXPECT_EQ(tabs.red[i] | tabs.green[i] | tabs.blue[i], 0) << i;

    // Reading stops at the first number that cannot be read; more than 256 entries are ignored.
    p = Parse("Stop\n1 2 3\n4 x 6\n7 8 9\n");
    // Values are stored as they are read: the 4 stays, the x ends the reading, and the third line
    // is not reached.
    EXPECT_EQ(p.red[1], 4);
    EXPECT_EQ(p.green[1], 0);
    EXPECT_EQ(p.red[2], 0);
    p = Parse("Many\n" + Lines(300, "\t", "\n"));
    EXPECT_EQ(p.red[255], 255);
    p = Parse("Signs\n-5 +7 99999999999\n");
    // Entries are signed and not limited to 0..255 at this stage; a number too large for 32 bits
    // becomes the largest int32_t.
    EXPECT_EQ(p.red[0], -5);
    EXPECT_EQ(p.green[0], 7);
    EXPECT_EQ(p.blue[0], INT32_MAX);

    // An empty file has no first line; an empty first line is an empty name.
    Parse("", &ok);
    EXPECT_FALSE(ok);
    p = Parse("\r\n1 2 3\r\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(p.name, "");
    EXPECT_EQ(p.red[0], 1);
    // A first line longer than 254 bytes: 254 bytes of name, the rest is read as values.
    p = Parse(QByteArray(254, 'n') + "1 2 3\n");
    EXPECT_EQ(QByteArray(p.name), QByteArray(254, 'n'));
    // The reading goes on at the very next byte, so the 1 after the cut name is not lost.
    EXPECT_EQ(p.red[0], 1);
}

TEST(PaletteFile, IndependentReaderReadsWhatWeWrite)
{
    VL_REQUIRE_PYTHON("struct");
    ScratchDir dir;
    MCCustomPalette p{};
    std::strcpy(p.name, "Acme_Medical_Systems");
    // The three channels follow different rules, so a swapped pair shows: entry 100 is (100, 155,
    // 188).
    for (int i = 0; i < 256; ++i) {
        p.red[i] = i;
        p.green[i] = 255 - i;
        p.blue[i] = (i * 7) % 256;
    }
    const QString path = dir.file("acme.txt");
    ASSERT_TRUE(SavePaletteFile(path, p));
    // The script opens the file as bytes, since text mode would hide the line ends. Splitting at
    // CR LF must give 258 pieces: the name, 256 entries and an empty rest, so the last entry needs
    // its line end as well.
    const ToolResult r = RunPython(R"PY(
import sys
b = open(sys.argv[1], 'rb').read()
lines = b.split(b'\r\n')
assert lines[-1] == b'' and len(lines) == 258, len(lines)
assert b'\n' not in b.replace(b'\r\n', b'')
print(lines[0].decode('cp1252'))
for l in lines[1:257]:
    r, g, bl = (int(v) for v in l.split(b'\t'))
    assert l == b'%d\t%d\t%d' % (r, g, bl)
    print(r, g, bl)
)PY",
                                   {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> out = r.out.split('\n');
    EXPECT_EQ(out[0], "Acme_Medical_Systems");
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(out[1 + i], QByteArray::number(i) + ' ' + QByteArray::number(255 - i) + ' '
                                  + QByteArray::number(i * 7 % 256));

    // A name of 255 bytes or with a line break is written as it reads back.
    std::memset(p.name, 'z', 255);
    // The name fills 255 bytes with its terminator behind them, one byte more than the reader
    // takes. Were it written in full, the last z would be read as a value and stop the parser,
    // which the comparison of the reds would reveal.
    p.name[255] = 0;
    ASSERT_TRUE(SavePaletteFile(path, p));
    MCCustomPalette back;
    ASSERT_TRUE(ParsePaletteText(ReadFileBytes(path), back));
    EXPECT_EQ(QByteArray(back.name), QByteArray(254, 'z'));
    EXPECT_EQ(std::memcmp(back.red, p.red, sizeof p.red), 0);
    std::strcpy(p.name, "Two\nLines");
    ASSERT_TRUE(ParsePaletteText(PaletteFileText(p), back));
    EXPECT_STREQ(back.name, "Two");
    // The last entry can match only if the text after the line break was dropped; otherwise
    // "Lines" would stand where the first number belongs.
    EXPECT_EQ(back.blue[255], p.blue[255]);
}

TEST(PaletteFile, FolderIsReadInNameOrderByAbsolutePath)
{
    ScratchDir dir, elsewhere;
    const QString folder = dir.file("Palettes");
    ASSERT_TRUE(QDir().mkpath(folder + "/sub.txt"));   // a folder named like a palette
    // Brain is written before Bone, so the order found later cannot be the order of creation.
    WriteFileBytes(folder + "/Brain.txt", "Brain\r\n1 1 1\r\n");
    WriteFileBytes(folder + "/Bone.txt", "Bone\r\n2 2 2\r\n");
    WriteFileBytes(folder + "/empty.txt", "");
    WriteFileBytes(folder + "/notes.dat", "Notes\n3 3 3\n");
    const QString before = QDir::currentPath();
    // Moving the working directory elsewhere makes a file opened by its bare name fail, and shows
    // whether loading changes the directory.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    ClearCustomPalettes();
    // Two of the five entries count: the directory, the empty file and the file with another
    // suffix are passed over.
    EXPECT_EQ(LoadPaletteFolder(folder), 2);
    EXPECT_EQ(QDir::currentPath(), QDir(elsewhere.path()).canonicalPath());
    // Restored before the next ASSERT, which would leave the test early and pass the changed
    // directory on to later tests.
    QDir::setCurrent(before);
    ASSERT_EQ(GetCustomPaletteCount(), 2);
    MCCustomPalette p;
    ASSERT_TRUE(GetCustomPalette(0, p));
    EXPECT_STREQ(p.name, "Bone");
    ASSERT_TRUE(GetCustomPalette(1, p));
    EXPECT_STREQ(p.name, "Brain");
    EXPECT_EQ(LoadPaletteFolder(dir.file("missing")), 0);
    ClearCustomPalettes();
}

TEST(PaletteFile, ProposedFileNamesStayInTheirFolder)
{
    // Separators, control characters and leading dots each become an underscore, while later dots
    // stay. In "../../etc/passwd" the first two dots and the slash give three underscores, and the
    // second pair of dots is kept.
    struct Case {
        const char* name;
        const char* want;
    } const cases[] = {
        {"Acme_Medical_Systems", "Acme_Medical_Systems"},
        {"../../etc/passwd", "___.._etc_passwd"},
        {"a\\b\tc\x7f", "a_b_c_"},
        {"..hidden.name", "__hidden.name"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SafePaletteFileName(QString::fromLatin1(c.name)), QString::fromLatin1(c.want)) << c.name;
}
