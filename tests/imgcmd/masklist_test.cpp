// The mask grid rules, the mask list and its ".cml" files, headless.
#include "imgcmd/maskgrid.h"
#include "imgcmd/masklistfile.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vlimgcmd;

namespace {

// The enabled block is square: first and last bound its rows and its columns alike, both
// inclusive, in the 7 x 7 grid.
struct SizeCase {
    int size;
    int first, last, focusId;
};

TEST(MaskGrid, EachSizeEnablesItsBlockAndFocusesItsCorner)
{
    // Size index 1 enables rows and columns 2 to 4, so its corner is cell 2 * 7 + 2 = 16 and has
    // id 1178 + 16 = 1194. Index 2 starts at cell 8, id 1186, and index 3 at cell 0.
    const SizeCase cases[] = {{0, 2, 3, 1194}, {1, 2, 4, 1194}, {2, 1, 5, 1186}, {3, 0, 6, 1178}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(kMaskFirstCellId + MaskSizeBlock(c.size).FocusCell(), c.focusId);
        int enabled = 0;
        for (int cell = 0; cell < kMaskGridCells; ++cell) {
            const int r = cell / 7, col = cell % 7;
            const bool inside = r >= c.first && r <= c.last && col >= c.first && col <= c.last;
            EXPECT_EQ(MaskCellEnabled(c.size, cell), inside) << cell;
            enabled += inside;
        }
        // The count comes from the block's side: index 0 spans 2 to 3 and so enables 2 x 2 = 4
        // cells.
        EXPECT_EQ(enabled, (c.last - c.first + 1) * (c.last - c.first + 1));
    }
}

TEST(MaskGrid, AutomaticDivisorCountsEnabledCellsOnly)
{
    // The two enabled weights sum to 3 - 7 = -4, and the divisor is the magnitude, 4. Once index 3
    // enables the whole grid the corner counts too: 100 + 3 - 7 = 96.
    MCMaskGrid g;
    g.weights[2 * 7 + 2] = 3;
    g.weights[3 * 7 + 3] = -7;
    g.weights[0] = 100;  // disabled for 3 x 3
    EXPECT_EQ(g.AutomaticDivisor(), 4);
    g.sizeIndex = 3;
    EXPECT_EQ(g.AutomaticDivisor(), 96);
    // A zero sum gives 1, which keeps the divisor usable.
    ApplyMaskPreset(g = MCMaskGrid(), 5);  // Laplacian sums to 0
    EXPECT_EQ(g.AutomaticDivisor(), 1);
}

TEST(MaskGrid, CellTextsAndTheLoneMinus)
{
    // A lone minus leaves the old value standing, so that a negative number can be typed sign
    // first. Empty or non-numeric text gives 0, a leading space is skipped, and digits count up to
    // the first other character.
    struct Case {
        const char* text;
        int32_t before, after;
    } cases[] = {{"-", 5, 5}, {"-4", 5, -4}, {"", 5, 0}, {"abc", 5, 0}, {"12x", 5, 12}, {" 7", 0, 7}};
    for (const Case& c : cases) {
        int32_t v = c.before;
        ExchangeMaskValue(QString::fromLatin1(c.text), v);
        EXPECT_EQ(v, c.after) << c.text;
    }
    // Read by itself the lone minus is 0; keeping the 5 above is therefore the work of
    // ExchangeMaskValue.
    EXPECT_EQ(MaskCellValue(QStringLiteral("-")), 0);
    EXPECT_EQ(MCMaskGrid::ShownDivisor(0), 1);
    EXPECT_EQ(MCMaskGrid::ShownDivisor(-3), -3);
}

TEST(MaskGrid, ResetKeepsTheOffset)
{
    MCMaskGrid g;
    g.weights.fill(2);
    g.divisor = 9;
    g.offset = 17;
    g.Reset();
    EXPECT_EQ(g.divisor, 1);
    EXPECT_EQ(g.offset, 17);
    for (int32_t w : g.weights)
        EXPECT_EQ(w, 0);
}

TEST(MaskGrid, PresetsTheirDivisorsAndOnlyOnThreeByThree)
{
    // Expected automatic divisors, one per preset in index order. The stray 5 in the corner cell
    // has to vanish, which shows that a preset clears the grid outside its 3 x 3 block too.
    const int32_t divisors[kMaskPresetCount] = {1, 16, 12, 10, 9, 1, 1, 1, 1};
    for (int p = 0; p < kMaskPresetCount; ++p) {
        MCMaskGrid g;
        g.weights[0] = 5;
        ApplyMaskPreset(g, p);
        EXPECT_EQ(g.weights[0], 0);
        EXPECT_EQ(g.AutomaticDivisor(), divisors[p]) << MaskPresetText(p);
    }
    MCMaskGrid g;
    ApplyMaskPreset(g, 1);
    EXPECT_EQ(g.weights[3 * 7 + 3], 8);
    // The 5 x 5 block contains the 3 x 3 one, so weights left from the first call would still give
    // 16. A divisor of 1 shows that applying a preset at this size does not keep them.
    g.sizeIndex = 2;
    ApplyMaskPreset(g, 1);
    EXPECT_EQ(g.AutomaticDivisor(), 1);
}

// Weights run from base to base + 48, with base as divisor and -base as offset, so a value found
// later tells which mask and cell it came from.
MCMaskGrid Numbered(int base)
{
    MCMaskGrid g;
    for (int i = 0; i < kMaskGridCells; ++i)
        g.weights[size_t(i)] = base + i;
    g.divisor = base;
    g.offset = -base;
    return g;
}

TEST(MaskList, RemovingTheSecondOfThreeMovesTheThirdUp)
{
    MCMaskList list;
    for (int b : {10, 20, 30})
        list.Append(Numbered(b));
    list.Remove(1);
    ASSERT_EQ(list.Count(), 2);
    // Two masks of 49 weights remain in one flat array. The former third mask now answers to index
    // 1, and its last weight is 30 + 48 = 78.
    EXPECT_EQ(list.weights.size(), 98u);
    EXPECT_EQ(list.Mask(1).divisor, 30);
    EXPECT_EQ(list.Mask(1).weights[48], 78);
    list.Remove(0);
    list.Remove(0);
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(list.weights.empty());
    // An emptied list hands the engine a null weight pointer, not the address of an empty array.
    EXPECT_EQ(list.Set().weights, nullptr);
}

// The bases 10, -246 (0xFFFFFF0A) and 0x0A0A0A0A all contain the byte 0x0A, a newline, so a writer
// that translated line ends would spoil the file.
MCMaskList ThreeMasks()
{
    MCMaskList list;
    list.sizeIndex = 2;
    list.Append(Numbered(10));
    MCMaskGrid odd = Numbered(-246);
    odd.sizeIndex = 2;
    list.Append(odd);
    list.Append(Numbered(0x0A0A0A0A));
    // Set again after the appends, so that the list ends at index 2 whatever size the appended
    // grids carry.
    list.sizeIndex = 2;
    list.mode = 5;
    list.thresholdCode = 2;
    list.percent = 37;
    return list;
}

// The vectors are compared whole, so a differing number of masks fails as well.
void ExpectSameList(const MCMaskList& a, const MCMaskList& b)
{
    EXPECT_EQ(a.sizeIndex, b.sizeIndex);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.thresholdCode, b.thresholdCode);
    EXPECT_EQ(a.percent, b.percent);
    EXPECT_EQ(a.weights, b.weights);
    EXPECT_EQ(a.divisors, b.divisors);
    EXPECT_EQ(a.offsets, b.offsets);
}

TEST(MaskListFile, RoundTripKeepsEveryFieldAndPythonStructReadsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.cml");
    const MCMaskList list = ThreeMasks();
    ASSERT_TRUE(WriteMaskListFile(path, list));
    // The header is 2 magic bytes and six 4-byte integers, 26 in all. Each record is 51 integers,
    // the 49 weights, the divisor and the offset: 204 bytes.
    EXPECT_EQ(QFileInfo(path).size(), 26 + 204 * 3);
    MCMaskList back;
    ASSERT_EQ(ReadMaskListFile(path, back), MCMaskListRead::Loaded);
    ExpectSameList(back, list);

    // Python's struct reads the file without the C++ reader, so an error shared by writer and
    // reader would still show. The "<" format means little-endian without padding, which puts the
    // version at byte 2.
    const vltest::ToolResult r = vltest::RunPython(QStringLiteral(R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
magic, ver, size, mode, n, thr, pct = struct.unpack_from('<2s6i', d, 0)
assert magic == b'VV' and ver == 1 and len(d) == 26 + 204 * n, (magic, ver, len(d))
out = [size, mode, n, thr, pct]
for k in range(n):
    rec = struct.unpack_from('<51i', d, 26 + 204 * k)
    out += [rec[0], rec[48], rec[49], rec[50]]
print(' '.join(map(str, out)))
)"),
                                                     {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Five header values come first, then four per mask: first weight, last weight, divisor and
    // offset. The first mask gives 10, 10 + 48 = 58, 10 and -10.
    EXPECT_EQ(r.out.trimmed(),
              QByteArray("2 5 3 2 37 10 58 10 -10 -246 -198 -246 246 168430090 168430138 168430090 -168430090"));
}

TEST(MaskListFile, LowerCaseMagicLoads)
{
    QByteArray bytes = EncodeMaskList(ThreeMasks());
    bytes[0] = 'v';
    bytes[1] = 'v';
    MCMaskList back;
    EXPECT_EQ(DecodeMaskList(bytes, back), MCMaskListRead::Loaded);
    ExpectSameList(back, ThreeMasks());
}

// Stores the value little-endian on any host. The unsigned cast makes the shifts work on the bit
// pattern, so -1 becomes four 0xFF bytes.
void SetInt(QByteArray& b, int at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
}

TEST(MaskListFile, HostileFilesLeaveTheListWholeOrEmpty)
{
    const QByteArray good = EncodeMaskList(ThreeMasks());
    // Field offsets are 2 version, 6 size index, 10 mode, 14 mask count, 18 threshold and 22
    // percent. A cut inside the last record empties the list, while a count that asks for a whole
    // record more than the file has leaves the list untouched.
    struct Case {
        const char* name;
        int at;  // field offset to overwrite, or -1
        int32_t value;
        int keep;  // bytes kept, -1 all
        MCMaskListRead expected;
    } cases[] = {
        {"version 2", 2, 2, -1, MCMaskListRead::Ignored},
        {"magic", -1, 0, -1, MCMaskListRead::Ignored},
        {"empty file", -1, 0, 0, MCMaskListRead::Ignored},
        {"cut in the magic", -1, 0, 1, MCMaskListRead::Ignored},
        {"cut in the header", -1, 0, 17, MCMaskListRead::Ignored},
        {"header only", -1, 0, 26, MCMaskListRead::Ignored},
        {"size index -1", 6, -1, -1, MCMaskListRead::Ignored},
        {"size index 9", 6, 9, -1, MCMaskListRead::Ignored},
        {"mode 8", 10, 8, -1, MCMaskListRead::Ignored},
        {"mode 12", 10, 12, -1, MCMaskListRead::Ignored},
        {"N 0", 14, 0, -1, MCMaskListRead::Ignored},
        {"N -1", 14, -1, -1, MCMaskListRead::Ignored},
        {"N 0x7FFFFFFF", 14, 0x7FFFFFFF, -1, MCMaskListRead::Ignored},
        {"N 4 of 3", 14, 4, -1, MCMaskListRead::Ignored},
        {"threshold 3", 18, 3, -1, MCMaskListRead::Ignored},
        {"threshold -1", 18, -1, -1, MCMaskListRead::Ignored},
        {"percent 101", 22, 101, -1, MCMaskListRead::Ignored},
        {"percent -1", 22, -1, -1, MCMaskListRead::Ignored},
        {"cut in the last record", -1, 0, 26 + 204 * 2 + 100, MCMaskListRead::Truncated},
        {"cut one byte short", -1, 0, 26 + 204 * 3 - 1, MCMaskListRead::Truncated},
        {"N 1 of 3 reads one", 14, 1, -1, MCMaskListRead::Loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = good;
        if (c.at >= 0)
            SetInt(bytes, c.at, c.value);
        // The magic is not an integer field, so this case is picked by name and one byte changed.
        if (std::string(c.name) == "magic")
            bytes[1] = 'X';
        if (c.keep >= 0)
            bytes.truncate(c.keep);
        MCMaskList list;
        // Two masks beforehand keep the outcomes apart: ignored leaves 2, truncated 0 and loaded
        // 1.
        list.Append(Numbered(5));
        list.Append(Numbered(6));
        const MCMaskList before = list;
        EXPECT_EQ(DecodeMaskList(bytes, list), c.expected);
        // Whatever the outcome, the arrays must agree with the count, or Mask(n) would index past
        // their end.
        EXPECT_EQ(list.weights.size(), size_t(list.Count()) * 49);
        EXPECT_EQ(list.offsets.size(), size_t(list.Count()));
        if (c.expected == MCMaskListRead::Ignored) {
            ExpectSameList(list, before);
        }
        if (c.expected == MCMaskListRead::Truncated) {
            EXPECT_TRUE(list.Empty());
        }
        if (c.expected == MCMaskListRead::Loaded) {
            EXPECT_EQ(list.Count(), 1);
        }
    }
}

TEST(MaskListFile, MissingFileCannotBeOpened)
{
    MCMaskList list;
    list.Append(Numbered(1));
    EXPECT_EQ(ReadMaskListFile(QStringLiteral("/nonexistent/x.cml"), list), MCMaskListRead::CannotOpen);
    EXPECT_EQ(list.Count(), 1);
}

TEST(MaskListFile, SaveReplacesAReadOnlyFileAndAFailedSaveKeepsTheOld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.cml");
    MCMaskList one;
    one.Append(Numbered(1));
    ASSERT_TRUE(WriteMaskListFile(path, one));
    // An ordinary user cannot write into a read-only file, so the next save has to put a new file
    // in its place.
    QFile::setPermissions(path, QFile::ReadOwner);
    ASSERT_TRUE(WriteMaskListFile(path, ThreeMasks()));
    MCMaskList back;
    ASSERT_EQ(ReadMaskListFile(path, back), MCMaskListRead::Loaded);
    EXPECT_EQ(back.Count(), 3);

    const QByteArray old = vltest::ReadFileBytes(path);
    // Twenty masks need 26 + 204 * 20 = 4106 bytes, well over the 1000 allowed, so the write fails
    // partway.
    MCMaskList many;
    for (int i = 0; i < 20; ++i)
        many.Append(Numbered(i));
    EXPECT_FALSE(vltest::UnderFileSizeLimit(1000, [&] { return WriteMaskListFile(path, many); }));
    EXPECT_EQ(vltest::ReadFileBytes(path), old);
    // The failed save must not leave a temporary file beside the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.cml"});
}

TEST(MaskListFile, FolderPartEndsAtTheLastSlash)
{
    EXPECT_EQ(MaskListFolderPart(QStringLiteral("/home/u/CustomMasks/a.cml")), QStringLiteral("/home/u/CustomMasks/"));
    EXPECT_EQ(MaskListFolderPart(QStringLiteral("a.cml")), QString());
    QTemporaryDir dir;
    // The temporary folder starts empty, so the call itself must have created CustomMasks.
    const QString folder = MaskListFolder(dir.path());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/CustomMasks")));
}

}  // namespace
