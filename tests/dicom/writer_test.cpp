// The writer against dcmdump and pydicom: files read and written back give the
// same elements, a changed transfer syntax gives the same values, and a failed
// write leaves the original file as it was.
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include "bytebuilder.h"
#include "dicomfixtures.h"
#include "platform/memory.h"
#include "support/testsupport.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <initializer_list>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using vltest::ReadFileBytes;
using vltest::RunTool;
using vltest::ScratchDir;

namespace {

// dcmdump's text; trailing bytes after the pixel data make dcmdump complain,
// which the caller then allows.
QString Dump(const QString& path, bool mayFail = false)
{
    const vltest::ToolResult r = RunTool("dcmdump", {"-q", "+L", path});
    if (!mayFail) {
        EXPECT_EQ(r.exitCode, 0) << path.toStdString() << ": " << r.err.toStdString();
    }
    return QString::fromLatin1(r.out);
}

// Writes the bytes to path and reads them into h.
void WriteAndRead(const QString& path, const QByteArray& bytes, CDicomHeader& h)
{
    ASSERT_TRUE(vltest::WriteFileBytes(path, bytes));
    ASSERT_TRUE(h.Read(path));
}

// Writes h to path and reads the file back into back.
void WriteAndReadBack(CDicomHeader& h, const QString& path, CDicomHeader& back)
{
    ASSERT_TRUE(h.Write(path));
    ASSERT_TRUE(back.Read(path));
}

// Every element of h but those of the groups skipped is in back with the same value.
void ExpectValuesAgain(const CDicomHeader& h, const CDicomHeader& back, std::initializer_list<uint16_t> skipped = {})
{
    for (const CDicomTag* tag : h) {
        if (std::find(skipped.begin(), skipped.end(), tag->m_nGroup) != skipped.end())
            continue;
        const CDicomTag* again = back.FindTag(tag->m_nGroup, tag->m_nElement);
        ASSERT_NE(again, nullptr) << tag->m_nGroup << "," << tag->m_nElement;
        EXPECT_EQ(again->GetValueByteArray(), tag->GetValueByteArray()) << tag->m_nGroup << "," << tag->m_nElement;
    }
}

// dcmdump lines of the values that survive a change of encoding: the meta
// group and private elements (whose VR implicit VR does not carry) left out.
QStringList ValueLines(const QString& dump)
{
    static const QRegularExpression tag(R"(^\s*\(([0-9a-f]{4}),([0-9a-f]{4})\))");
    QStringList out;
    for (const QString& line : dump.split('\n')) {
        const QRegularExpressionMatch m = tag.match(line);
        if (!m.hasMatch())
            continue;
        const uint16_t group = m.captured(1).toUShort(nullptr, 16);
        if (group == 0x0002 || (group & 1))
            continue;
        // Sequence and item lengths follow the encoding; the values do not.
        out << line.section('#', 0, 0).trimmed();
    }
    return out;
}

// pydicom's view of every non-private element outside the meta group, and
// the decoded pixels.
QString PydicomValues(const QString& path)
{
    const vltest::ToolResult r = vltest::RunPython(
        "import sys, hashlib, pydicom\n"
        "ds = pydicom.dcmread(sys.argv[1], force=True)\n"
        "if 'TransferSyntaxUID' not in ds.file_meta:\n"
        "    ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2' if ds.is_implicit_VR else '1.2.840.10008.1.2.1'\n"
        "for e in ds.iterall():\n"
        "    if e.tag.group % 2 or e.tag.group == 2 or e.tag.element == 0 or e.tag == 0x7FE00010: continue\n"
        "    print(e.tag, repr(e.value) if e.VR != 'SQ' else len(e.value))\n"
        "try:\n"
        "    print('pixels', hashlib.sha1(ds.pixel_array.astype('<u2').tobytes()).hexdigest())\n"
        "except Exception:\n"
        "    print('stored pixels', hashlib.sha1(ds.PixelData).hexdigest())\n",
        {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

bool ReadWrite(const QString& source, const QString& target)
{
    CDicomHeader h;
    // A bare data set is read by the raw mode.
    if (!h.Read(source) && !h.ReadRawDataset(source)) {
        ADD_FAILURE() << "our reader refused " << source.toStdString();
        return false;
    }
    return h.Write(target);
}

QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs body in a child process; true when it exited with 0.
template <typename F>
bool InChild(F body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void AddText(CDicomHeader& h, uint16_t g, uint16_t e, const char* text)
{
    CDicomTag t(g, e, text);
    h.InsertTag(&t);
}

// A small image data set built in memory: 8-bit frames of rows x cols.
void BuildImage(CDicomHeader& h, int rows, int cols, int frames, uint8_t seed = 1)
{
    AddText(h, 0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7");
    AddText(h, 0x0008, 0x0018, "1.2.826.0.1.3680043.8.498.77");
    AddText(h, 0x0008, 0x0060, "OT");
    AddText(h, 0x0010, 0x0010, "Doe^John");
    const uint16_t one = 1, eight = 8, seven = 7, zero = 0;
    const uint16_t r = uint16_t(rows), c = uint16_t(cols);
    const struct { uint16_t e; uint16_t v; } us[] = {{0x0002, one}, {0x0010, r}, {0x0011, c}, {0x0100, eight},
                                                     {0x0101, eight}, {0x0102, seven}, {0x0103, zero}};
    for (const auto& u : us) {
        CDicomTag t(0x0028, u.e, 2, &u.v);
        h.InsertTag(&t);
    }
    AddText(h, 0x0028, 0x0004, "MONOCHROME2");
    const QByteArray count = QByteArray::number(frames);
    AddText(h, 0x0028, 0x0008, count.constData());
    auto* pixels = new CDicomTag7FE0();
    pixels->SetVR(QStringLiteral("OB"));
    for (int f = 0; f < frames; ++f) {
        const uint32_t n = uint32_t(rows * cols);
        auto* block = static_cast<uint8_t*>(VLAlloc(n));
        for (uint32_t i = 0; i < n; ++i)
            block[i] = uint8_t(seed + f * 31 + i * 7);
        pixels->AddFragment(block, n);
    }
    h.AdoptTag(pixels);
    h.ReadPixelModule(h.GetTagList());
}

// A text value of the given VR, padded to even length.
void AddTyped(CDicomHeader& h, uint16_t g, uint16_t e, const char* text, const char* vr)
{
    CDicomTag t(g, e, text);
    t.SetVR(QLatin1String(vr));
    t.PadValue();
    h.InsertTag(&t);
}

void SetTransferSyntax(CDicomHeader& h, const char* uid) { AddTyped(h, 0x0002, 0x0010, uid, "UI"); }

}  // namespace

// Files of every uncompressed encoding (and deflate) read and written back
// give dcmdump's element list and values unchanged.
TEST(WriterRoundTrip, FixturesOfEveryEncodingComeBackUnchanged)
{
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_TOOL("dcmconv");
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QString base = dir.file("base.dcm");
    ASSERT_TRUE(vlfix::MakeFixture(base));

    struct Case { const char* name; QStringList fixtureArgs; QStringList convert; QString program = "dcmconv"; };
    const Case cases[] = {
        {"pydicom explicit LE", {}, {}},
        {"pydicom implicit LE", {"--ts", "1.2.840.10008.1.2"}, {}},
        {"pydicom explicit BE", {"--ts", "1.2.840.10008.1.2.2"}, {}},
        {"pydicom trailing bytes", {"--trailing", "0102030405060708"}, {}},
        {"pydicom blank-padded implicit syntax", {"--ts", "1.2.840.10008.1.2 "}, {}},
        {"dcmconv +te +g", {}, {"+te", "+g"}},
        {"dcmconv +ti +g +e", {}, {"+ti", "+g", "+e"}},
        {"dcmconv +tb -g -e", {}, {"+tb", "-g", "-e"}},
        {"dcmconv +tb +g +e", {}, {"+tb", "+g", "+e"}},
        {"dcmconv +ti -e", {}, {"+ti", "-e"}},
        {"dcmconv +te +e", {}, {"+te", "+e"}},
        {"dcmconv +td", {}, {"+td"}},
        {"dcmconv +td +g +e", {}, {"+td", "+g", "+e"}},
        {"dcmconv +te -F", {}, {"+te", "-F"}},
        {"dcmconv +ti -F +g", {}, {"+ti", "-F", "+g"}},
        {"dcmcrle", {}, {"--fragment-per-frame"}, "dcmcrle"},
        {"dcmcjpeg lossless", {}, {"+e1"}, "dcmcjpeg"},
        {"gdcmconv --j2k", {}, {"--j2k"}, "gdcmconv"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.file(QString("src%1.dcm").arg(n));
        const QString written = dir.file(QString("out%1.dcm").arg(n));
        ++n;
        if (c.convert.isEmpty()) {
            ASSERT_TRUE(vlfix::MakeFixture(source, c.fixtureArgs));
        } else {
            if (!vltest::HaveTool(c.program)) {
                ADD_FAILURE() << "tool not installed: " << c.program.toStdString();
                continue;
            }
            ASSERT_TRUE(vlfix::RunOk(c.program, c.convert + QStringList{base, source}));
        }
        ASSERT_TRUE(ReadWrite(source, written));
        const bool trailing = c.fixtureArgs.contains("--trailing");
        EXPECT_EQ(Dump(written, trailing).toStdString(), Dump(source, trailing).toStdString());
        if (trailing) {
            EXPECT_TRUE(ReadFileBytes(written).endsWith(QByteArray::fromHex("0102030405060708")));
        }
        EXPECT_EQ(PydicomValues(written).toStdString(), PydicomValues(source).toStdString());
        if (c.convert.contains("+td")) {
            // Really deflated: the patient name is not in the file as text.
            EXPECT_FALSE(ReadFileBytes(written).contains("Doe^Jane"));
        }
    }
}

// The transfer syntax changed among the three uncompressed ones: dcmdump and
// pydicom read the same values from every result.
TEST(WriterRoundTrip, SwitchingTheTransferSyntaxKeepsEveryValue)
{
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_TOOL("dcmconv");
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QString base = dir.file("base.dcm");
    ASSERT_TRUE(vlfix::MakeFixture(base));
    const QStringList expectedDump = ValueLines(Dump(base));
    const QString expectedValues = PydicomValues(base);
    ASSERT_FALSE(expectedDump.isEmpty());

    const char* syntaxes[] = {kExplicitVRLittleEndian, kImplicitVRLittleEndian, kExplicitVRBigEndian};
    const char* flags[] = {"+te", "+ti", "+tb"};
    for (int from = 0; from < 3; ++from) {
        const QString source = dir.file(QString("from%1.dcm").arg(from));
        ASSERT_TRUE(vlfix::RunOk("dcmconv", {flags[from], "+e", base, source}));
        for (int to = 0; to < 3; ++to) {
            SCOPED_TRACE(std::string(flags[from]) + " -> " + syntaxes[to]);
            CDicomHeader h;
            ASSERT_TRUE(h.Read(source));
            SetTransferSyntax(h, syntaxes[to]);
            const QString written = dir.file(QString("to%1%2.dcm").arg(from).arg(to));
            ASSERT_TRUE(h.Write(written));
            EXPECT_EQ(h.m_bExplicitVR, to != 1);
            EXPECT_EQ(h.m_bLittleEndian, to != 2);
            const QString dump = Dump(written);
            EXPECT_TRUE(dump.contains(to == 0 ? "Little Endian Explicit" : to == 1 ? "Little Endian Implicit"
                                                                                   : "Big Endian Explicit"));
            EXPECT_EQ(ValueLines(dump).join('\n').toStdString(), expectedDump.join('\n').toStdString());
            EXPECT_EQ(PydicomValues(written).toStdString(), expectedValues.toStdString());
            // And back from what we wrote.
            CDicomHeader again;
            ASSERT_TRUE(again.Read(written));
            const QString rewritten = dir.file(QString("re%1%2.dcm").arg(from).arg(to));
            ASSERT_TRUE(again.Write(rewritten));
            EXPECT_EQ(ReadFileBytes(rewritten), ReadFileBytes(written));
        }
    }
}

// A sequence read in implicit VR whose VR is none (a private one) or no
// sequence's (a dictionary VR other than SQ) becomes, written in explicit VR,
// a UN sequence of undefined length whose items stay implicit VR.
TEST(WriterRoundTrip, ImplicitSequenceWithoutSQBecomesUNInExplicitVR)
{
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_PYDICOM();
    struct Case {
        uint32_t tag;
        const char* dictionaryVR;
    };
    for (const Case c : {Case{0x00091001, ""}, Case{0x00101000, "LO"}}) {
        SCOPED_TRACE(c.dictionaryVR);
        const uint16_t group = uint16_t(c.tag >> 16), element = uint16_t(c.tag);
        ScratchDir dir;
        const QString source = dir.file("implicit.dcm");
        const vltest::ToolResult made = vltest::RunPython(
            "import sys, pydicom\n"
            "from pydicom.dataset import Dataset, FileMetaDataset\n"
            "from pydicom.sequence import Sequence\n"
            "tag = int(sys.argv[2], 16)\n"
            "ds = Dataset(); ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'; ds.SOPInstanceUID = '1.2.3.4'\n"
            "ds.add_new(0x00090010, 'LO', 'HALVENRUD_PRIV')\n"
            "inner = Dataset(); inner.PatientID = 'X1'; inner.add_new(0x00091002, 'LO', 'inner text')\n"
            "ds.add_new(tag, 'SQ', Sequence([inner, Dataset()]))\n"
            "ds[tag].is_undefined_length = True\n"
            "for item in ds[tag].value: item.is_undefined_length_sequence_item = True\n"
            "ds.PatientName = 'After^Sequence'\n"
            "ds.file_meta = FileMetaDataset(); ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2'\n"
            "ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID; ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID\n"
            "ds.is_little_endian = True; ds.is_implicit_VR = True\n"
            "ds.save_as(sys.argv[1], write_like_original=False)\n",
            {source, QString::number(c.tag, 16)});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        CDicomHeader h;
        ASSERT_TRUE(h.Read(source));
        CDicomTag* sequence = h.FindTag(group, element);
        ASSERT_NE(sequence, nullptr);
        ASSERT_EQ(sequence->GetVR(), c.dictionaryVR);
        SetTransferSyntax(h, kExplicitVRLittleEndian);
        const QString written = dir.file("explicit.dcm");
        ASSERT_TRUE(h.Write(written));
        EXPECT_EQ(sequence->GetVR(), "UN");
        QByteArray header;
        header += char(group & 0xFF);
        header += char(group >> 8);
        header += char(element & 0xFF);
        header += char(element >> 8);
        header += QByteArray("UN\x00\x00\xFF\xFF\xFF\xFF", 8);
        EXPECT_TRUE(ReadFileBytes(written).contains(header));
        const QString dump = Dump(written);
        EXPECT_TRUE(dump.contains("Little Endian Explicit")) << dump.toStdString();
        EXPECT_TRUE(dump.contains("(0010,0020) LO [X1]")) << dump.toStdString();
        EXPECT_TRUE(dump.contains("(0010,0010) PN [After^Sequence]")) << dump.toStdString();
        const vltest::ToolResult r = vltest::RunPython(
            "import sys, pydicom\n"
            "ds = pydicom.dcmread(sys.argv[1])\n"
            "print(ds.PatientName, ds.file_meta.TransferSyntaxUID)\n", {written});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromLatin1(r.out).trimmed().toStdString(), "After^Sequence 1.2.840.10008.1.2.1");
        // And read back by us as a sequence again.
        CDicomHeader back;
        ASSERT_TRUE(back.Read(written));
        ASSERT_NE(back.FindTag(group, element), nullptr);
        EXPECT_EQ(back.FindTag(group, element)->GetItemCount(), 2u);
    }
}

// Byte forms of the mended cases, read back by dcmdump.
TEST(WriterBytes, EmptyVRAndOversizedValuesGoOutAsUN)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    CDicomHeader h;
    h.m_bHasMeta = false;
    h.m_bExplicitVR = true;
    h.m_bKeepGroupLengths = false;
    CDicomTag unknown(0x0011, 0x1001, 4, "abcd");   // not in the dictionary: no VR
    ASSERT_TRUE(unknown.GetVR().isEmpty());
    h.InsertTag(&unknown);
    const QByteArray big(70000, 'x');
    CDicomTag description(0x0008, 0x1030, uint32_t(big.size()), big.constData());
    ASSERT_EQ(description.GetVR(), "LO");
    h.InsertTag(&description);
    // A first element of small numbers, by which a data set without meta group is found
    // again, and three more make the six a file needs (16 bytes, then 10 bytes each).
    CDicomTag date(0x0008, 0x0020, "20261217");
    h.InsertTag(&date);
    for (uint16_t e : {0x0011, 0x0012, 0x0013}) {
        CDicomTag number(0x0020, e, "1 ");
        h.InsertTag(&number);
    }
    const QString path = dir.file("un.dcm");
    ASSERT_TRUE(h.Write(path));
    const QByteArray bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 16 + 12 + 70000 + 12 + 4 + 3 * 10);
    EXPECT_EQ(bytes.left(16), QByteArray("\x08\x00\x20\x00" "DA\x08\x00" "20261217", 16));
    EXPECT_EQ(bytes.mid(16, 12), QByteArray("\x08\x00\x30\x10UN\x00\x00\x70\x11\x01\x00", 12));
    EXPECT_EQ(bytes.mid(16 + 12 + 70000, 16), QByteArray("\x11\x00\x01\x10UN\x00\x00\x04\x00\x00\x00" "abcd", 16));
    const QString dump = Dump(path);
    EXPECT_TRUE(dump.contains("(0011,1001) UN 61\\62\\63\\64")) << dump.toStdString();
    EXPECT_EQ(h.FindTag(0x0008, 0x1030)->GetLength(), 70000u);   // not cut to 16 bits
}

TEST(WriterBytes, BigEndianSwapsNumbersAndATInUnitsWithoutTouchingMemory)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    CDicomHeader h;
    h.m_bHasMeta = true;
    SetTransferSyntax(h, "1.2.840.10008.1.2.2 ");   // blank-padded: still big endian
    const uint8_t at[4] = {0x18, 0x00, 0x63, 0x10};  // (0018,1063)
    CDicomTag pointer(0x0028, 0x0009, 4, at);
    h.InsertTag(&pointer);
    const uint8_t ul[4] = {0x01, 0x02, 0x03, 0x04};
    CDicomTag number(0x0018, 0x9219, 4, ul);
    number.SetVR(QStringLiteral("UL"));
    h.InsertTag(&number);
    const QString path = dir.file("be.dcm");
    ASSERT_TRUE(h.Write(path));
    EXPECT_FALSE(h.m_bLittleEndian);
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_TRUE(bytes.contains(QByteArray("\x00\x28\x00\x09" "AT\x00\x04\x00\x18\x10\x63", 12)));
    EXPECT_TRUE(bytes.contains(QByteArray("\x00\x18\x92\x19" "UL\x00\x04\x04\x03\x02\x01", 12)));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(h.FindTag(0x0028, 0x0009)->GetData()), 4),
              QByteArray(reinterpret_cast<const char*>(at), 4));
    const QString dump = Dump(path);
    EXPECT_TRUE(dump.contains("(0028,0009) AT (0018,1063)")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("Big Endian Explicit"));
}

TEST(WriterBytes, OddNativePixelDataGetsOnePadByte)
{
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    CDicomHeader h;
    h.m_bHasMeta = true;
    SetTransferSyntax(h, kExplicitVRLittleEndian);
    BuildImage(h, 3, 3, 1);
    const QString path = dir.file("odd.dcm");
    ASSERT_TRUE(h.Write(path));
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.size() % 2, 0);
    EXPECT_TRUE(bytes.right(22).startsWith(QByteArray("\xE0\x7F\x10\x00OB\x00\x00\x0A\x00\x00\x00", 12)));
    EXPECT_EQ(bytes.at(bytes.size() - 1), '\0');
    const vltest::ToolResult r = vltest::RunPython(
        "import sys, pydicom\n"
        "ds = pydicom.dcmread(sys.argv[1])\n"
        "print(list(ds.pixel_array.flatten()))\n", {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList expected;
    for (int i = 0; i < 9; ++i)
        expected << QString::number(uint8_t(1 + i * 7));
    EXPECT_EQ(QString::fromLatin1(r.out).trimmed().toStdString(), ("[" + expected.join(", ") + "]").toStdString());
}

TEST(WriterBytes, GroupLengthOfOddPixelDataCountsThePadByte)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    CDicomHeader h;
    h.m_bHasMeta = true;
    SetTransferSyntax(h, kExplicitVRLittleEndian);
    BuildImage(h, 3, 3, 1);
    h.AddGroupLengths(false);
    const QString path = dir.file("oddgl.dcm");
    ASSERT_TRUE(h.Write(path));
    // 12 header bytes + 9 pixel bytes + 1 pad byte, as dcmdump reads it back.
    const vltest::ToolResult r = vltest::RunTool("dcmdump", {"-q", "+P", "7fe0,0000", path});
    EXPECT_TRUE(QString::fromLatin1(r.out).contains("(7fe0,0000) UL 22")) << r.out.toStdString();
}

TEST(WriterBytes, ThreeFramesOneHeaderThenTheFramesBackToBack)
{
    CDicomHeader h;
    h.m_bHasMeta = false;
    BuildImage(h, 2, 2, 3);
    ScratchDir dir;
    const QString path = dir.file("frames.dcm");
    ASSERT_TRUE(h.Write(path));
    const QByteArray bytes = ReadFileBytes(path);
    const QByteArray header("\xE0\x7F\x10\x00OB\x00\x00\x0C\x00\x00\x00", 12);
    EXPECT_EQ(bytes.right(24).left(12), header);
    auto* pixels = dynamic_cast<CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    QByteArray frames;
    for (size_t i = 0; i < 3; ++i)
        frames += QByteArray(reinterpret_cast<const char*>(pixels->GetFragment(i)), 4);
    EXPECT_EQ(bytes.right(12), frames);
    EXPECT_EQ(pixels->m_Value.m_nLongLength, 0u);   // the frames stay the holders of the data
    EXPECT_FALSE(bytes.startsWith(QByteArray(128, '\0')));   // bare: no preamble
}

// A data set without meta group keeps the group 0002 elements it holds, in its
// own encoding: written ahead of implicit VR elements as explicit VR, the file
// did not read back.
TEST(WriterBytes, GroupTwoElementsOfABareDataSetKeepItsEncoding)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    CDicomHeader h;
    ASSERT_FALSE(h.m_bHasMeta);
    h.m_bExplicitVR = false;
    AddTyped(h, 0x0002, 0x0128, "X", "LO");
    for (uint16_t e : {0x0010, 0x0020, 0x0021, 0x0030, 0x0032, 0x0040})
        AddText(h, 0x0010, e, "PATIENT");
    const QString path = dir.file("bare.dcm");
    CDicomHeader back;
    ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, path, back));
    EXPECT_FALSE(back.m_bExplicitVR);
    for (const CDicomTag* tag : h)
        ASSERT_NE(back.FindTag(tag->m_nGroup, tag->m_nElement), nullptr) << tag->m_nGroup << "," << tag->m_nElement;
    const QString dump = Dump(path, true);
    EXPECT_TRUE(dump.contains("(0010,0010) PN [PATIENT]")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("(0010,0040) CS [PATIENT]")) << dump.toStdString();
}

// A bare data set whose label stands behind other groups is read in the encoding its bytes
// show (the label says nothing of the bytes before it). The writer puts group 0002 first,
// where the next read takes the label: the file is written in the label's encoding, and
// dcmdump and our reader find every value again.
TEST(WriterBytes, ALabelBehindOtherGroupsIsTheOneTheNextReadTakes)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    vlbytes::Bytes d;
    vlbytes::ImageStart(d).el(0x0002, 0x0010, "UI", QByteArray("1.2.840.10008.1.2\0", 18))
        .el(0x0020, 0x0013, "IS", "7 ").el(0x0028, 0x0101, "US", QByteArray("\x08\x00", 2));
    CDicomHeader h;
    ASSERT_NO_FATAL_FAILURE(WriteAndRead(dir.file("in.dcm"), d.b, h));
    ASSERT_FALSE(h.m_bHasMeta);
    ASSERT_TRUE(h.m_bExplicitVR);
    const QString out = dir.file("out.dcm");
    CDicomHeader back;
    ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, out, back));
    EXPECT_FALSE(back.m_bExplicitVR);
    ExpectValuesAgain(h, back);
    const QString dump = Dump(out);
    EXPECT_TRUE(dump.contains("(0010,0010) PN [Doe^J]")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("(0020,0013) IS [7]")) << dump.toStdString();
}

// A big-endian data set whose first group is 0200 starts with the bytes 02 00 00 00, which read
// as (0002,0000) in little endian: under a big-endian label the meta group ends where its
// length says, as dcmdump ends it (pydicom 2.3 and gdcm read on by the group number and take
// the data set for meta values); before, that element was taken into the meta group and the
// file did not read. The file here starts with group 0005, which no file holds: written, the
// data set starts with group 0200.
TEST(WriterBytes, ABigEndianDataSetWhoseFirstGroupIs0200ReadsBack)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    vlbytes::Bytes group;
    group.little = false;
    group.el(0x0200, 0x0010, "LO", "FIRST GROUP ").el(0x0200, 0x1000, "UN", QByteArray());
    vlbytes::Bytes d;
    d.little = false;
    d.el(0x0005, 0x0010, "LO", "GONE").el(0x0200, 0x0000, "UL", vlbytes::Bytes{true, false}.u32(uint32_t(group.b.size())).b);
    d.raw(group.b).el(0x0400, 0x0010, "LO", "LATER ").el(0x0400, 0x0011, "US", vlbytes::Bytes{true, false}.u16(513).b);
    CDicomHeader h;
    ASSERT_NO_FATAL_FAILURE(WriteAndRead(dir.file("in.dcm"), vlbytes::Part10(d.b, kExplicitVRBigEndian), h));
    ASSERT_FALSE(h.m_bLittleEndian);
    const QString out = dir.file("out.dcm");
    CDicomHeader back;
    ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, out, back));
    EXPECT_FALSE(back.m_bLittleEndian);
    EXPECT_EQ(back.FindTag(0x0005, 0x0010), nullptr);
    ExpectValuesAgain(h, back, {0x0005});
    // The written data set starts with group 0200, and dcmdump reads it as we do.
    const QByteArray bytes = ReadFileBytes(out);
    const uint32_t metaLength = uint8_t(bytes[140]) | uint8_t(bytes[141]) << 8 | uint8_t(bytes[142]) << 16;
    EXPECT_EQ(bytes.mid(144 + int(metaLength), 4), QByteArray("\x02\x00\x00\x00", 4));
    const QString dump = Dump(out);
    EXPECT_TRUE(dump.contains("(0200,0010) LO [FIRST GROUP]")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("(0400,0011) US 513")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("(0200,1000) UN (no value available)")) << dump.toStdString();
}

// Papyrus 3's implicit VR little endian label over a data set whose bytes are explicit VR is
// made to name what was read, as the standard implicit label is: a save kept the label and
// wrote the data set in implicit VR, and the VRs of its private elements were lost.
TEST(WriterBytes, APapyrusImplicitLabelOverExplicitDataIsMadeToNameIt)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    vlbytes::Bytes d;
    vlbytes::ImageStart(d).el(0x0009, 0x0010, "LO", "ACME").el(0x0009, 0x1001, "DS", "1.5 ");
    CDicomHeader h;
    ASSERT_NO_FATAL_FAILURE(WriteAndRead(dir.file("in.dcm"), vlbytes::Part10(d.b, "1.2.840.10008.1.20"), h));
    EXPECT_TRUE(h.m_bExplicitVR);
    EXPECT_EQ(TransferSyntaxOf(h.FindTag(0x0002, 0x0010)), QByteArray("1.2.840.10008.1.2.1"));
    const QString out = dir.file("out.dcm");
    CDicomHeader back;
    ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, out, back));
    EXPECT_TRUE(back.m_bExplicitVR);
    const CDicomTag* privateValue = back.FindTag(0x0009, 0x1001);
    ASSERT_NE(privateValue, nullptr);
    EXPECT_EQ(privateValue->GetVR(), QStringLiteral("DS"));
    ExpectValuesAgain(h, back);
    const QString dump = Dump(out);
    EXPECT_TRUE(dump.contains("(0009,1001) DS [1.5]")) << dump.toStdString();
}

// An element whose VR bytes are no VR code (a damaged file's, read with a 16-bit length as
// dcmdump reads it) is written as UN, with its value. Written with its own two bytes, it left
// its length field to a guess; first in a bare data set, it made the next read take implicit
// VR, and the file did not read back.
TEST(WriterBytes, AnElementWithoutAVRCodeIsWrittenAsUN)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    vlbytes::Bytes d;
    vlbytes::ImageStart(d).el(0x0002, 0x0016, "\x02", "gdcmconv").el(0x0020, 0x0013, "IS", "7 ");
    CDicomHeader h;
    ASSERT_NO_FATAL_FAILURE(WriteAndRead(dir.file("in.dcm"), d.b, h));
    ASSERT_FALSE(h.m_bHasMeta);
    ASSERT_TRUE(h.m_bExplicitVR);
    const CDicomTag* odd = h.FindTag(0x0002, 0x0016);
    ASSERT_NE(odd, nullptr);
    ASSERT_EQ(odd->GetValueByteArray(), QByteArray("gdcmconv"));
    const QString out = dir.file("out.dcm");
    CDicomHeader back;
    ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, out, back));
    EXPECT_TRUE(back.m_bExplicitVR);
    ExpectValuesAgain(h, back);
    const CDicomTag* again = back.FindTag(0x0002, 0x0016);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetVR(), QStringLiteral("UN"));
    const vltest::ToolResult r = RunTool("dcmdump", {"+L", out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("E:")) << r.err.toStdString();
    const QString dump = QString::fromLatin1(r.out);
    EXPECT_TRUE(dump.contains(QRegularExpression(R"(\(0002,0016\) UN 67\\64\\63)"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QLatin1String("(0020,0013) IS [7]"))) << dump.toStdString();
}

// Inside an item of defined length, a delimiter the read kept as an element and pixel data
// whose VR has a 16-bit length field are written so that the item's length is the bytes it
// holds: dcmdump reads the written file without complaint and finds the element after the
// delimiter in the item, and so does our reader.
TEST(WriterBytes, AnItemsLengthIsTheBytesWrittenForStrayDelimitersAndShortPixelData)
{
    VL_REQUIRE_TOOL("dcmdump");
    struct Case {
        const char* name;
        vlbytes::Bytes inner;
    };
    Case cases[2] = {{"delimiter", {}}, {"pixel data of VR LO", {}}};
    cases[0].inner.el(0x0008, 0x0100, "SH", "121320").itemEnd().el(0x0008, 0x0104, "LO", "After the end");
    cases[1].inner.el(0x0008, 0x0100, "SH", "121320").el(0x7FE0, 0x0010, "LO", "ABCD").el(0x7FE1, 0x0010, "LO", "After pixels");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        vlbytes::Bytes d;
        vlbytes::ImageStart(d).head(0x0008, 0x1115, "SQ", 0xFFFFFFFF).item(uint32_t(c.inner.b.size()));
        d.raw(c.inner.b).seqEnd().el(0x0020, 0x0013, "IS", "7 ");
        const QString in = dir.file("in.dcm");
        ASSERT_TRUE(vltest::WriteFileBytes(in, vlbytes::Part10(d.b, "1.2.840.10008.1.2.1")));
        CDicomHeader h;
        ASSERT_TRUE(h.Read(in));
        const QString out = dir.file("out.dcm");
        CDicomHeader back;
        ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, out, back));
        const CDicomTag* sequence = back.FindTag(0x0008, 0x1115);
        ASSERT_NE(sequence, nullptr);
        ASSERT_EQ(sequence->GetItemCount(), 1u);
        const CDicomTag* last = sequence->GetItem(0)->m_Items.back();
        EXPECT_TRUE((last->m_nGroup == 0x0008 && last->m_nElement == 0x0104) || (last->m_nGroup == 0x7FE1 && last->m_nElement == 0x0010))
            << last->m_nGroup << "," << last->m_nElement;
        ASSERT_NE(back.FindTag(0x0020, 0x0013), nullptr);
        const vltest::ToolResult r = RunTool("dcmdump", {"+L", out});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("E:")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("item length")) << r.err.toStdString();
        const QString dump = QString::fromLatin1(r.out);
        EXPECT_TRUE(dump.contains(QRegularExpression(R"(\n    \((0008,0104|7fe1,0010)\) LO \[After)"))) << dump.toStdString();
        EXPECT_TRUE(dump.contains(QRegularExpression(R"(\n\(0020,0013\) IS \[7\])"))) << dump.toStdString();
    }
}

// A sequence a foreign data set holds in group 0002 goes into the meta group with its items,
// in the meta group's explicit VR whatever the data set's encoding: dcmdump reads it there,
// the meta group's length counts it, and our reader takes it back with the data set after it.
TEST(WriterBytes, AGroup0002SequenceIsWrittenInTheMetaGroupWithItsItems)
{
    VL_REQUIRE_TOOL("dcmdump");
    for (const bool explicitVR : {true, false}) {
        SCOPED_TRACE(explicitVR ? "explicit VR" : "implicit VR");
        ScratchDir dir;
        vlbytes::Bytes d;
        d.explicitVR = explicitVR;
        vlbytes::ImageStart(d).head(0x0002, 0x9215, "SQ", 0xFFFFFFFF).item();
        d.el(0x0008, 0x0104, "LO", "Lossy Compression ").itemEnd().seqEnd().el(0x0020, 0x0013, "IS", "7 ");
        const QString in = dir.file("in.dcm");
        ASSERT_TRUE(vltest::WriteFileBytes(in, vlbytes::Part10(d.b, explicitVR ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2")));
        CDicomHeader h;
        ASSERT_TRUE(h.Read(in));
        ASSERT_NE(h.FindTag(0x0002, 0x9215), nullptr);
        const QString out = dir.file("out.dcm");
        CDicomHeader back;
        ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, out, back));
        const CDicomTag* sequence = back.FindTag(0x0002, 0x9215);
        ASSERT_NE(sequence, nullptr);
        ASSERT_EQ(sequence->GetItemCount(), 1u);
        ASSERT_EQ(sequence->GetItem(0)->m_Items.size(), 1u);
        EXPECT_EQ(sequence->GetItem(0)->m_Items[0]->GetValueByteArray(), QByteArray("Lossy Compression "));
        ExpectValuesAgain(h, back, {0x0002});
        const vltest::ToolResult r = RunTool("dcmdump", {"+L", out});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("E:")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Group Length")) << r.err.toStdString();
        const QString dump = QString::fromLatin1(r.out);
        const qsizetype data = dump.indexOf(QLatin1String("# Dicom-Data-Set"));
        const qsizetype item = dump.indexOf(QLatin1String("(0008,0104) LO [Lossy Compression]"));
        EXPECT_TRUE(item > 0 && item < data) << dump.toStdString();
        EXPECT_TRUE(dump.contains(QRegularExpression(R"(\n\(0020,0013\) IS \[7\])"))) << dump.toStdString();
    }
}

// A bare data set's label is its first (0002,0010) with a value. When that names no DICOM
// transfer syntax, a later label that does changes nothing: the data set is read in the
// encoding it shows, and the file written from it (group 0002 first, then the rest in the
// same encoding) reads back, in dcmdump too.
TEST(WriterBytes, ALaterLabelChangesNothingWhileTheFirstNamesNoTransferSyntax)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    vlbytes::Bytes d;
    d.el(0x0002, 0x0010, "UI", QByteArray("1.2.840.100\0", 12))
        .el(0x0002, 0x0010, "UI", QByteArray("1.2.840.10008.1.2\0", 18));
    vlbytes::ImageStart(d).el(0x0020, 0x0013, "IS", "7 ");
    CDicomHeader h;
    ASSERT_NO_FATAL_FAILURE(WriteAndRead(dir.file("in.dcm"), d.b, h));
    ASSERT_FALSE(h.m_bHasMeta);
    EXPECT_TRUE(h.m_bExplicitVR);
    const CDicomTag* number = h.FindTag(0x0020, 0x0013);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetValueByteArray(), QByteArray("7 "));
    const QString out = dir.file("out.dcm");
    CDicomHeader back;
    ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, out, back));
    EXPECT_TRUE(back.m_bExplicitVR);
    ExpectValuesAgain(h, back, {0x0002});
    const QString dump = Dump(out);
    EXPECT_TRUE(dump.contains("(0010,0010) PN [Doe^J]")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("(0020,0013) IS [7]")) << dump.toStdString();
}

// Under a label that names no DICOM transfer syntax the data set keeps the encoding read. When
// the first element written shows no VR (the element before it, of an illegal group, is left
// out), the next read still finds that encoding by trying the other VR mode.
TEST(WriterBytes, AnUnnamedEncodingIsFoundAgainWhenTheFirstElementShowsNoVR)
{
    ScratchDir dir;
    vlbytes::Bytes d;
    d.el(0x0007, 0x0012, "UI", QByteArray("1.2.3\0", 6))
        .el(0x0008, 0x0016, "\xAB\xBA", QByteArray("1.2.840.10008.5.1.4.1.1.7\0", 26));
    vlbytes::ImageStart(d);
    CDicomHeader h;
    ASSERT_NO_FATAL_FAILURE(WriteAndRead(dir.file("in.dcm"), vlbytes::Part10(d.b, "1.2.3.4"), h));
    ASSERT_TRUE(h.m_bExplicitVR);
    CDicomHeader back;
    ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, dir.file("out.dcm"), back));
    EXPECT_TRUE(back.m_bExplicitVR);
    EXPECT_EQ(back.FindTag(0x0007, 0x0012), nullptr);
    ExpectValuesAgain(h, back, {0x0007, 0x0002});
}

// Pixel data of undefined length under an implicit VR label whose items hold no data sets is
// encapsulated, as dcmdump reads it: its fragments are kept, and the file written from it
// reads back.
TEST(WriterBytes, EncapsulatedPixelDataUnderAnImplicitLabelReadsBack)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    vlbytes::Bytes d;
    d.explicitVR = false;
    vlbytes::ImageStart(d).head(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).item(0).item(4).raw("\x01\x02\x03\x04").seqEnd();
    const QString in = dir.file("in.dcm");
    ASSERT_TRUE(vltest::WriteFileBytes(in, vlbytes::Part10(d.b, "1.2.840.10008.1.2")));
    EXPECT_TRUE(Dump(in).contains("PixelSequence #=2"));
    CDicomHeader h;
    ASSERT_TRUE(h.Read(in));
    const CDicomTag* pixels = h.FindTag(0x7FE0, 0x0010);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->GetItemCount(), 2u);
    EXPECT_EQ(pixels->GetItem(1)->GetValueByteArray(), QByteArray("\x01\x02\x03\x04", 4));
    const QString out = dir.file("out.dcm");
    CDicomHeader back;
    ASSERT_NO_FATAL_FAILURE(WriteAndReadBack(h, out, back));
    const CDicomTag* again = back.FindTag(0x7FE0, 0x0010);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetItemCount(), 2u);
    EXPECT_EQ(again->GetItem(1)->GetValueByteArray(), QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_TRUE(Dump(out).contains("PixelSequence #=2"));
}

// A data set flagged to carry file meta information but holding none gets
// one, with our implementation identity.
TEST(WriterBytes, MissingFileMetaGroupIsBuilt)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    CDicomHeader h;
    h.m_bHasMeta = true;
    h.m_bExplicitVR = false;
    BuildImage(h, 2, 2, 1);
    const QString path = dir.file("meta.dcm");
    ASSERT_TRUE(h.Write(path));
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.mid(128, 4), QByteArray("DICM"));
    const QString dump = Dump(path);
    EXPECT_TRUE(dump.contains("(0002,0010) UI =LittleEndianImplicit")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("(0002,0002) UI =SecondaryCaptureImageStorage"));
    EXPECT_TRUE(dump.contains("(0002,0003) UI [1.2.826.0.1.3680043.8.498.77]"));
    EXPECT_TRUE(dump.contains("(0002,0012) UI [1.2.276.0.7230010.3.0.3.5.4]"));
    EXPECT_TRUE(dump.contains("(0002,0013) SH [HALVENRUD_200803]"));
    EXPECT_TRUE(dump.contains(QRegularExpression(R"(\(0002,0016\) AE \[HALVENRUD\] +#  10,)"))) << dump.toStdString();
    // dcmdump checks (0002,0000) against the group it measures.
    EXPECT_FALSE(dump.contains("W:")) << dump.toStdString();

    // A data set without the flag stays bare.
    CDicomHeader bare;
    BuildImage(bare, 2, 2, 1);
    ASSERT_TRUE(bare.Write(dir.file("bare.dcm")));
    EXPECT_EQ(bare.FindTag(0x0002, 0x0010), nullptr);
    EXPECT_NE(ReadFileBytes(dir.file("bare.dcm")).mid(128, 4), QByteArray("DICM"));
}

TEST(WriterBytes, DeflatedDataSetReadsInPydicom)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    CDicomHeader h;
    h.m_bHasMeta = true;
    SetTransferSyntax(h, kDeflatedExplicitVRLittleEndian);
    BuildImage(h, 64, 64, 2);
    const QString path = dir.file("deflated.dcm");
    ASSERT_TRUE(h.Write(path));
    EXPECT_LT(ReadFileBytes(path).size(), 64 * 64 * 2);
    const vltest::ToolResult r = vltest::RunPython(
        "import sys, pydicom\n"
        "ds = pydicom.dcmread(sys.argv[1])\n"
        "print(ds.file_meta.TransferSyntaxUID, ds.PatientName, ds.Rows, int(ds.pixel_array.sum()))\n", {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    uint64_t sum = 0;
    for (int f = 0; f < 2; ++f)
        for (uint32_t i = 0; i < 64 * 64; ++i)
            sum += uint8_t(1 + f * 31 + i * 7);
    EXPECT_EQ(QString::fromLatin1(r.out).trimmed().toStdString(),
              "1.2.840.10008.1.2.1.99 Doe^John 64 " + std::to_string(sum));
    CDicomHeader back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(back.GetPatientName(), "Doe^John");
}

// ---- failed writes ------------------------------------------------------------------

TEST(WriterSafety, FailedWritesLeaveTheOriginalAsItWas)
{
    ScratchDir dir;
    CDicomHeader h;
    h.m_bHasMeta = true;
    SetTransferSyntax(h, kExplicitVRLittleEndian);
    BuildImage(h, 256, 256, 4);   // 256 KB of pixels
    const QString target = dir.file("target.dcm");
    const QByteArray original("the original file, not DICOM at all\n");
    ASSERT_TRUE(vltest::WriteFileBytes(target, original));

    // A read-only target.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    EXPECT_FALSE(h.Write(target));
    EXPECT_EQ(ReadFileBytes(target), original);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0666), 0);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"target.dcm"});

    // A folder that does not exist.
    EXPECT_FALSE(h.Write(dir.file("missing/target.dcm")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing")));

    // The file system refuses the bytes part way (a file-size limit).
    EXPECT_TRUE(InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {65536, 65536};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        return !h.Write(target);
    }));
    EXPECT_EQ(ReadFileBytes(target), original);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"target.dcm"});

    // A folder we may not write into (as another user when we are root).
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    const bool refused = InChild([&] {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            return false;
        return !h.Write(target);
    });
    ::chmod(folder.constData(), 0755);
    EXPECT_TRUE(refused);
    EXPECT_EQ(ReadFileBytes(target), original);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"target.dcm"});

    // The data set is still whole, and a good write replaces the file and keeps its mode.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(h.Write(target));
    EXPECT_EQ(ReadFileBytes(target).mid(128, 4), QByteArray("DICM"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"target.dcm"});
}

TEST(WriterSafety, WritingThroughALinkReplacesTheFileItNames)
{
    ScratchDir dir;
    CDicomHeader h;
    BuildImage(h, 2, 2, 1);
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("real.dcm"), "old"));
    ASSERT_EQ(::symlink("real.dcm", QFile::encodeName(dir.file("link.dcm")).constData()), 0);
    ASSERT_TRUE(h.Write(dir.file("link.dcm")));
    EXPECT_TRUE(QFileInfo(dir.file("link.dcm")).isSymLink());
    EXPECT_NE(ReadFileBytes(dir.file("real.dcm")), QByteArray("old"));
}

TEST(WriterSafety, AFailedDeflatedWriteLeavesTheOriginal)
{
    ScratchDir dir;
    CDicomHeader h;
    h.m_bHasMeta = true;
    SetTransferSyntax(h, kDeflatedExplicitVRLittleEndian);
    BuildImage(h, 256, 256, 2);
    // Noise, so that the deflated stream stays large.
    auto* pixels = dynamic_cast<CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    uint32_t x = 12345;
    for (size_t f = 0; f < pixels->GetFragmentCount(); ++f)
        for (uint32_t i = 0; i < pixels->GetFragmentLength(f); ++i) {
            x = x * 1103515245u + 12345u;
            pixels->GetFragment(f)[i] = uint8_t(x >> 24);
        }
    const QString target = dir.file("target.dcm");
    const QByteArray original("original\n");
    ASSERT_TRUE(vltest::WriteFileBytes(target, original));
    EXPECT_TRUE(InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {32768, 32768};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        return !h.Write(target);
    }));
    EXPECT_EQ(ReadFileBytes(target), original);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"target.dcm"});

    ASSERT_TRUE(h.Write(target));
    CDicomHeader back;
    ASSERT_TRUE(back.Read(target));
    auto* read = dynamic_cast<CDicomTag7FE0*>(back.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetFragmentCount(), 2u);
    for (size_t f = 0; f < 2; ++f)
        EXPECT_EQ(std::memcmp(read->GetFragment(f), pixels->GetFragment(f), 256 * 256), 0);
}

// ---- files that must read back -------------------------------------------------------

namespace {

struct PlacementCase {
    const char* name;
    const char* syntax;
};

constexpr PlacementCase kPlacementCases[] = {
    {"explicit little endian", kExplicitVRLittleEndian},
    {"implicit little endian", kImplicitVRLittleEndian},
    {"explicit big endian", kExplicitVRBigEndian},
    {"deflated", kDeflatedExplicitVRLittleEndian},
};

class WriterPlacement : public testing::TestWithParam<PlacementCase> {};

}  // namespace

// Elements of the command group and of the groups no data set may hold, and
// a meta element a foreign file left among the data set elements: the meta
// group comes first and whole, the other groups stay out, and dcmdump and we
// read the file.
TEST_P(WriterPlacement, MetaGroupFirstAndIllegalGroupsLeftOut)
{
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir dir;
    CDicomHeader h;
    h.m_bHasMeta = true;
    SetTransferSyntax(h, GetParam().syntax);
    BuildImage(h, 4, 4, 1);
    const uint16_t command = 0x0001;
    CDicomTag field(0x0000, 0x0100, 2, &command);
    field.SetVR(QStringLiteral("US"));
    h.InsertTag(&field);
    AddText(h, 0x0000, 0x0002, "1.2.840.10008.5.1.4.1.1.7");
    for (uint16_t g : {0x0001, 0x0003, 0x0005, 0x0007})
        AddTyped(h, g, 0x0010, "ILLEGAL", "LO");
    // As a foreign file's order leaves it: after the data set elements.
    auto* late = new CDicomTag(0x0002, 0x0013, "LATE_META");
    late->SetVR(QStringLiteral("SH"));
    late->PadValue();
    h.AppendTag(late);
    h.UpdateGroupLength(0x0002);

    const QString path = dir.file("placed.dcm");
    ASSERT_TRUE(h.Write(path));
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.mid(128, 4), QByteArray("DICM"));
    EXPECT_EQ(bytes.mid(132, 6), QByteArray("\x02\x00\x00\x00UL", 6));

    const vltest::ToolResult r = RunTool("dcmdump", {"-q", "+L", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QString dump = QString::fromLatin1(r.out);
    const QString meta = dump.section("# Dicom-Data-Set", 0, 0);
    EXPECT_TRUE(meta.contains("(0002,0013) SH [LATE_META]")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("(0010,0010) PN [Doe^John]")) << dump.toStdString();
    static const QRegularExpression leftOut(R"(^\s*\((0000|0001|0003|0005|0007),)", QRegularExpression::MultilineOption);
    EXPECT_FALSE(dump.contains(leftOut)) << dump.toStdString();

    CDicomHeader back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(back.GetPatientName(), "Doe^John");
    EXPECT_NE(back.FindTag(0x0002, 0x0013), nullptr);
    for (uint16_t g : {0x0000, 0x0001, 0x0003, 0x0005, 0x0007})
        for (const CDicomTag* t : back.GetTagList())
            EXPECT_NE(t->m_nGroup, g);
}

INSTANTIATE_TEST_SUITE_P(Encodings, WriterPlacement, ::testing::ValuesIn(kPlacementCases), vltest::CaseName{});

// Data sets that would give a file no read takes back are not written, and
// the file at the target stays as it was.
TEST(WriterSafety, DataSetsThatWouldNotReadBackAreRefused)
{
    const struct {
        const char* name;
        void (*build)(CDicomHeader&);
    } cases[] = {
        {"a meta group alone",
         [](CDicomHeader& h) {
             h.m_bHasMeta = true;
             SetTransferSyntax(h, kExplicitVRLittleEndian);
             AddText(h, 0x0002, 0x0003, "1.2.3.4");
         }},
        {"a lone meta group length",
         [](CDicomHeader& h) {
             h.m_bHasMeta = true;
             CDicomTag length(0x0002, 0x0000);
             length.SetVR(QStringLiteral("UL"));
             SetGroupLengthValue(&length, 8);
             h.InsertTagRaw(&length);
         }},
        {"group lengths alone",
         [](CDicomHeader& h) {
             h.m_bKeepGroupLengths = true;
             CDicomTag length(0x0008, 0x0000);
             length.SetVR(QStringLiteral("UL"));
             SetGroupLengthValue(&length, 8);
             h.InsertTagRaw(&length);
         }},
        {"only groups left out of files",
         [](CDicomHeader& h) {
             h.m_bHasMeta = true;
             SetTransferSyntax(h, kExplicitVRLittleEndian);
             AddText(h, 0x0002, 0x0003, "1.2.3.4");
             for (uint16_t g : {0x0001, 0x0003, 0x0005, 0x0007})
                 AddTyped(h, g, 0x0010, "ILLEGAL", "LO");
         }},
        {"fewer than six elements",
         [](CDicomHeader& h) {
             AddText(h, 0x0008, 0x0060, "OT");
             AddText(h, 0x0010, 0x0010, "Doe^John");
         }},
        {"a meta group and an item tag at the top level",
         [](CDicomHeader& h) {
             h.m_bHasMeta = true;
             SetTransferSyntax(h, kExplicitVRLittleEndian);
             AddText(h, 0x0002, 0x0003, "1.2.3.4");
             for (uint16_t e : {0xE000, 0xE00D, 0xE0DD})
                 AddTyped(h, 0xFFFE, e, "", "UN");
         }},
        // Without a meta group the reader knows a data set by its first element's small numbers.
        {"no meta group and a first element past group 0028",
         [](CDicomHeader& h) {
             AddTyped(h, 0x0000, 0x0025, "COMMAND", "LO");
             for (uint16_t e : {0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015})
                 AddTyped(h, 0x4401, e, "PRIVATE", "LO");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const QString target = dir.file("target.dcm");
        const QByteArray original("the original file\n");
        ASSERT_TRUE(vltest::WriteFileBytes(target, original));
        CDicomHeader h;
        c.build(h);
        EXPECT_FALSE(h.Write(target));
        EXPECT_EQ(ReadFileBytes(target), original);
        EXPECT_EQ(FolderEntries(dir.path()), QStringList{"target.dcm"});
    }
}
