// Reading files of every encoding in all six read modes, checked against
// dcmdump's element list and pydicom's pixels.
#include "dicom/dicomfile.h"
#include "dicomfixtures.h"
#include "platform/memory.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

using namespace vlfix;

namespace {

// What a test file is expected to look like once read. The name is relative to the scratch folder.
// explicitVR is checked against the header and is also handed to OurRows and DcmdumpRows, so both
// lists are built under the same rule.
struct Fixture {
    const char* name;
    bool explicitVR;
    bool littleEndian;
    bool hasMeta;
    // True for the three files converted with +g, which writes group length elements.
    bool keepGroupLengths;
    bool native;            // pixel data held as one fragment per frame
    bool trailing = false;  // garbage follows the pixel data
};

// The names must match the files SetUpTestSuite writes. Entry 0 is also used by index as the file
// that other tests copy. deflate.dcm counts as explicit little endian and native, because its data
// set is plain once inflated. rle, jpeg and j2k hold encapsulated pixel data, so they are not
// native.
const Fixture kFixtures[] = {
    {"le.dcm", true, true, true, false, true},
    {"le_undef.dcm", true, true, true, false, true},
    {"le_def_g.dcm", true, true, true, true, true},
    {"il.dcm", false, true, true, false, true},
    {"il_g_def.dcm", false, true, true, true, true},
    {"be.dcm", true, false, true, false, true},
    {"be_g_def.dcm", true, false, true, true, true},
    {"bare_il.dcm", false, true, false, false, true},
    {"bare_el.dcm", true, true, false, false, true},
    {"deflate.dcm", true, true, true, false, true},
    {"rle.dcm", true, true, true, false, false},
    {"jpeg.dcm", true, true, true, false, false},
    {"j2k.dcm", true, true, true, false, false},
    {"spacets.dcm", false, true, true, false, true},
    {"trailing.dcm", true, true, true, false, true, true},
};

// The files are made once and shared by the tests. Some tests add files to the same folder, so a
// new one needs a name not yet in use: QFile::copy refuses to overwrite.
class ReaderFiles : public ::testing::Test {
protected:
    // Makes no assertions: a missing tool or failed conversion only leaves s_ready false, and
    // SetUp reports it for the test about to run. The && chains skip the remaining conversions
    // after the first failure.
    static void SetUpTestSuite()
    {
        s_dir = new vltest::ScratchDir;
        s_ready = false;
        if (!vltest::HaveTool("dcmdump") || !vltest::HaveTool("dcmconv") || !vltest::HaveTool("gdcmconv")
            || vltest::RunPython("import pydicom, numpy").exitCode != 0)
            return;
        auto f = [](const char* n) { return s_dir->file(QLatin1String(n)); };
        const QString le = f("le.dcm");
        // le.dcm comes first because the conversions below start from it. In spacets.dcm the
        // 17-character transfer syntax UID is padded to 18 with a space instead of the usual NUL,
        // and the reader must still take it as implicit little endian.
        bool ok = MakeFixture(le) && MakeFixture(f("spacets.dcm"), {"--ts", "1.2.840.10008.1.2 "});
        // Bytes after the pixel data: dcmdump refuses them, so it reads le.dcm instead.
        ok = ok && vltest::WriteFileBytes(f("trailing.dcm"),
                                          vltest::ReadFileBytes(le) + QByteArray::fromHex("0011223344556677889a"));
        // dcmconv options: +te, +ti, +tb and +td choose explicit little, implicit little, explicit
        // big and deflated encoding; -e and +e write undefined or explicit sequence lengths; +g
        // adds group lengths; -F leaves out the preamble and meta header, which gives the bare
        // files.
        const struct { const char* out; QStringList args; } conversions[] = {
            {"le_undef.dcm", {"+te", "-e"}},       {"le_def_g.dcm", {"+te", "+e", "+g"}},
            {"il.dcm", {"+ti"}},                   {"il_g_def.dcm", {"+ti", "+g", "+e"}},
            {"be.dcm", {"+tb"}},                   {"be_g_def.dcm", {"+tb", "+g", "+e"}},
            {"bare_il.dcm", {"+ti", "-F"}},        {"bare_el.dcm", {"+te", "-F"}},
            {"deflate.dcm", {"+td"}},
        };
        for (const auto& c : conversions)
            ok = ok && RunOk("dcmconv", c.args + QStringList{le, f(c.out)});
        ok = ok && RunOk("dcmcrle", {le, f("rle.dcm")}) && RunOk("dcmcjpeg", {le, f("jpeg.dcm")})
          && RunOk("gdcmconv", {"--j2k", le, f("j2k.dcm")});
        // The frames as pydicom decodes them, little endian.
        const vltest::ToolResult px = vltest::RunPython(
            "import sys, pydicom\nd = pydicom.dcmread(sys.argv[1])\n"
            "open(sys.argv[2], 'wb').write(d.pixel_array.astype('<u2').tobytes())\n",
            {le, f("frames.raw")});
        ok = ok && px.exitCode == 0;
        s_frames = vltest::ReadFileBytes(f("frames.raw"));
        // 3 frames of 16 rows by 12 columns at 2 bytes make 1152 bytes. The size check also
        // catches an empty or short frames.raw, which would otherwise spoil the pixel comparisons.
        s_ready = ok && s_frames.size() == 3 * 16 * 12 * 2;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        // The tool checks come before FAIL, so that FAIL speaks for a conversion that went wrong
        // with the tools in place. A fatal failure in SetUp keeps the test body from running on
        // missing files.
        if (!s_ready) {
            for (const char* tool : {"dcmdump", "dcmconv", "dcmcrle", "dcmcjpeg", "gdcmconv"}) VL_REQUIRE_TOOL(tool);
            VL_REQUIRE_PYDICOM();
            FAIL() << "the fixtures could not be made";
        }
    }
    static QString Path(const Fixture& fx) { return s_dir->file(QLatin1String(fx.name)); }
    // The file dcmdump reads for the fixture.
    static QString DumpPath(const Fixture& fx) { return fx.trailing ? s_dir->file("le.dcm") : Path(fx); }

    // Static because GoogleTest builds a new fixture object for each test, while these must last
    // for the whole suite.
    static vltest::ScratchDir* s_dir;
    static bool s_ready;
    static QByteArray s_frames;
};

vltest::ScratchDir* ReaderFiles::s_dir = nullptr;
bool ReaderFiles::s_ready = false;
QByteArray ReaderFiles::s_frames;

// Returns a copy of fragment i, or an empty array when there is no pixel data element or i is out
// of range. Two absent fragments therefore compare equal, so callers check the count first.
QByteArray Fragment(const CDicomHeader& h, size_t i)
{
    const auto* p = dynamic_cast<const CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
    if (!p || i >= p->GetFragmentCount())
        return {};
    return QByteArray(reinterpret_cast<const char*>(p->GetFragment(i)), p->GetFragmentLength(i));
}

// Gives 0 for a missing pixel data element and also for encapsulated data, whose fragments are
// held as items of the element. Those are counted with GetItemCount instead.
size_t FragmentCount(const CDicomHeader& h)
{
    const auto* p = dynamic_cast<const CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
    return p ? p->GetFragmentCount() : 0;
}

}  // namespace

TEST_F(ReaderFiles, FullReadMatchesDcmdumpAndPixels)
{
    for (const Fixture& fx : kFixtures) {
        SCOPED_TRACE(fx.name);
        CDicomHeader h;
        ASSERT_TRUE(h.Read(Path(fx)));
        EXPECT_EQ(h.m_bExplicitVR, fx.explicitVR);
        EXPECT_EQ(h.m_bLittleEndian, fx.littleEndian);
        EXPECT_EQ(h.m_bHasMeta, fx.hasMeta);
        EXPECT_EQ(h.m_bKeepGroupLengths, fx.keepGroupLengths);
        EXPECT_EQ(h.GetFileName(), QLatin1String(fx.name));
        // A bare data set has no preamble, so its prefix stays an empty string.
        EXPECT_EQ(QByteArray(h.m_szPrefix), fx.hasMeta ? QByteArray("DICM") : QByteArray());
        // For trailing.dcm this lists le.dcm, which has the same elements without the extra bytes.
        std::vector<Row> theirs = DcmdumpRows(DumpPath(fx), fx.explicitVR);
        std::vector<Row> ours = OurRows(h, fx.explicitVR);
        EXPECT_EQ(ToString(ours), ToString(theirs));
        if (fx.native) {
            ASSERT_EQ(FragmentCount(h), 3u);
            // 1152 / 3 = 384 bytes a frame, so frame 1 is bytes 384 to 767. The expected pixels
            // are little endian for every fixture, so the big endian files pass only if their
            // samples were swapped on reading.
            const qsizetype frame = s_frames.size() / 3;
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(Fragment(h, i), s_frames.mid(qsizetype(i) * frame, frame)) << "frame " << i;
        } else {
            EXPECT_EQ(FragmentCount(h), 0u);
            EXPECT_GE(h.FindTag(0x7FE0, 0x0010)->GetItemCount(), 2u);   // offset table and fragments
        }
        EXPECT_EQ(h.m_nFrames, 3u);
        EXPECT_EQ(h.m_nRows, 16u);
        // The read buffer must not outlive the read.
        EXPECT_EQ(h.m_pReadBuffer, nullptr);
        if (fx.trailing) {
            // The 10 bytes SetUpTestSuite appended to le.dcm. This is an ASSERT because the next
            // line reads 10 bytes through the pointer.
            ASSERT_EQ(h.m_nTrailingLength, 10u);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(h.m_pTrailingBytes), 10),
                      QByteArray::fromHex("0011223344556677889a"));
        } else {
            EXPECT_EQ(h.m_nTrailingLength, 0u);
        }
    }
}

TEST_F(ReaderFiles, ValuesAreHeldLittleEndianWhateverTheEncoding)
{
    CDicomHeader reference;
    ASSERT_TRUE(reference.Read(s_dir->file("le.dcm")));
    for (const char* name : {"il.dcm", "be.dcm", "be_g_def.dcm", "bare_il.dcm", "deflate.dcm", "spacets.dcm"}) {
        SCOPED_TRACE(name);
        CDicomHeader h;
        ASSERT_TRUE(h.Read(s_dir->file(QLatin1String(name))));
        for (const CDicomTag* t : reference) {
            // These differ by encoding or are checked elsewhere: the meta group names the transfer
            // syntax, group lengths depend on how the file was written, pixel data has its own
            // test, and a sequence's content is in its items.
            if (t->m_nGroup == 0x0002 || t->m_nElement == 0x0000 || t->m_nGroup == 0x7FE0 || !t->m_Items.empty())
                continue;
            const CDicomTag* other = h.FindTag(t->m_nGroup, t->m_nElement);
            ASSERT_NE(other, nullptr) << std::hex << t->GetTagKey();
            EXPECT_EQ(other->GetValueByteArray().toHex(), t->GetValueByteArray().toHex()) << std::hex << t->GetTagKey();
        }
        // The AT value (0010,0010)\(0028,0010) as two 16-bit pairs.
        EXPECT_EQ(h.FindTag(0x0020, 0x9165)->GetValueByteArray().toHex(), QByteArray("1000100028001000"));
    }
}

TEST_F(ReaderFiles, ValuesEqualPydicomsRawBytes)
{
    // pydicom's undecoded value bytes of every top-level element but the pixel data.
    const vltest::ToolResult r = vltest::RunPython(
        "import sys, pydicom\n"
        "d = pydicom.dcmread(sys.argv[1])\n"
        "for e in list(d.file_meta.values()) + list(d._dict.values()):\n"
        "    if not isinstance(e, pydicom.dataelem.RawDataElement) or e.tag == 0x7FE00010 or e.VR == 'SQ':\n"
        "        continue\n"
        "    print('%08x %s' % (e.tag, e.value.hex()))\n",
        {s_dir->file("le.dcm")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    CDicomHeader h;
    ASSERT_TRUE(h.Read(s_dir->file("le.dcm")));
    int compared = 0;
    for (const QByteArray& line : r.out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A printed element splits into key and hex value. The empty piece after the last newline
        // gives a single part and is skipped.
        if (parts.size() != 2)
            continue;
        const uint32_t key = parts[0].toUInt(nullptr, 16);
        // The key is group and element in one number: 00280010 splits into 0x0028 from the high
        // half and 0x0010 from the low half.
        const CDicomTag* t = h.FindTag(uint16_t(key >> 16), uint16_t(key));
        ASSERT_NE(t, nullptr) << parts[0].toStdString();
        EXPECT_EQ(t->GetValueByteArray().toHex(), parts[1]) << parts[0].toStdString();
        ++compared;
    }
    // Guards against a pass with little or nothing compared, as when the script's output no longer
    // splits as expected.
    EXPECT_GT(compared, 40);
}

TEST_F(ReaderFiles, PrivateSequenceWithoutDictionaryVR)
{
    // In implicit VR a private sequence is known only by its undefined length;
    // dcmtk writes it back in explicit VR as SQ with UN elements inside.
    const QString made = s_dir->file("priv.dcm"), implicitVR = s_dir->file("privi.dcm"),
                  explicitVR = s_dir->file("prive.dcm");
    ASSERT_TRUE(MakeFixture(made, {"--private-sequence"}));
    // -e keeps the sequence's length undefined; with a defined length, the implicit file would
    // have nothing to mark the element as a sequence.
    ASSERT_TRUE(RunOk("dcmconv", {"-e", "+ti", made, implicitVR}));
    ASSERT_TRUE(RunOk("dcmconv", {"-e", "+te", implicitVR, explicitVR}));
    for (const QString& path : {implicitVR, explicitVR}) {
        SCOPED_TRACE(path.toStdString());
        // An implicit file stores no VRs, so they are kept in the comparison for the explicit file
        // only.
        const bool keepVR = path == explicitVR;
        CDicomHeader h;
        ASSERT_TRUE(h.Read(path));
        const CDicomTag* sq = h.FindTag(0x0043, 0x1041);
        ASSERT_NE(sq, nullptr);
        ASSERT_EQ(sq->GetItemCount(), 2u);
        // First element of the first item. The space is the padding to an even length, which
        // GetValueByteArray leaves in place.
        EXPECT_EQ(sq->GetItem(0)->GetItem(0)->GetValueByteArray(), QByteArray("inner "));
        EXPECT_EQ(ToString(OurRows(h, keepVR)), ToString(DcmdumpRows(path, keepVR)));
    }
}

TEST_F(ReaderFiles, HeaderOnlyAndWholeFileStopAtPixelData)
{
    for (const Fixture& fx : kFixtures) {
        SCOPED_TRACE(fx.name);
        // These reads stop before the pixel data, so dcmdump's list is cut at the same place.
        const std::vector<Row> theirs = BeforePixelData(DcmdumpRows(DumpPath(fx), fx.explicitVR));
        CDicomHeader h;
        ASSERT_TRUE(h.ReadHeaderOnly(Path(fx)));
        EXPECT_TRUE(h.m_bHeaderOnly);
        EXPECT_EQ(h.FindTag(0x7FE0, 0x0010), nullptr);
        EXPECT_EQ(h.m_nTrailingLength, 0u);
        EXPECT_EQ(h.m_nContentKind, kContentImage);
        EXPECT_EQ(h.m_nFrames, 3u);
        EXPECT_EQ(ToString(OurRows(h, fx.explicitVR)), ToString(theirs));

        CDicomHeader w;
        ASSERT_TRUE(w.ReadWholeFile(Path(fx)));
        // Unlike the header-only read above, the whole-file read leaves the content kind
        // undetermined, although both give the same elements.
        EXPECT_EQ(w.m_nContentKind, kContentUnknown);
        EXPECT_EQ(ToString(OurRows(w, fx.explicitVR)), ToString(theirs));
    }
    // The kind follows the file's name too: an image saved as DICOMDIR is a directory to every walk.
    const QString named = s_dir->file("sub/DICOMDIR");
    // QFile::copy does not create folders.
    QDir().mkpath(QFileInfo(named).absolutePath());
    ASSERT_TRUE(QFile::copy(Path(kFixtures[0]), named));
    CDicomHeader d;
    ASSERT_TRUE(d.ReadHeaderOnly(named));
    EXPECT_EQ(d.m_nContentKind, kContentDicomDir);
}

// Paths past the plain ASCII case (letters outside ASCII, a path longer than 512 characters)
// open the same file.
TEST_F(ReaderFiles, PathsOfEveryKindOpenTheFile)
{
    QString deep = s_dir->path();
    // Each pass adds 41 characters, so from a shorter start the path ends at 600 to 640, well past
    // 512, while each folder name stays short enough for the file system.
    while (deep.size() < 600)
        deep += QStringLiteral("/") + QString(40, QLatin1Char('d'));
    // The first path tests letters outside ASCII, the second length alone, and the third both
    // together.
    const QString paths[] = {s_dir->file(QStringLiteral("Bild \u00e4\u00f6\u00fc \u00f1 \u4e2d.dcm")),
                             deep + QStringLiteral("/image.dcm"),
                             deep + QStringLiteral("/\u00e9.dcm")};
    CDicomHeader reference;
    ASSERT_TRUE(reference.ReadHeaderOnly(Path(kFixtures[0])));
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(QFile::copy(Path(kFixtures[0]), path));
        CDicomHeader h;
        ASSERT_TRUE(h.ReadHeaderOnly(path));
        EXPECT_EQ(h.GetTagCount(), reference.GetTagCount());
        EXPECT_EQ(h.m_strFilePath, path);
    }
}

TEST_F(ReaderFiles, FoldersEmptyAndMissingFilesAreRefusedByEveryRead)
{
    const QString folder = s_dir->file(QStringLiteral("a folder.dcm"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString empty = s_dir->file(QStringLiteral("empty.dcm"));
    // Opening for writing and closing at once leaves a file of zero bytes.
    QFile file(empty);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString& path : {folder, empty, s_dir->file(QStringLiteral("missing.dcm")), QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        // One header goes through all five refused reads, so the count at the end also shows that
        // none of them left elements behind.
        CDicomHeader h;
        EXPECT_FALSE(h.ReadHeaderOnly(path));
        EXPECT_FALSE(h.Read(path));
        EXPECT_FALSE(h.ReadFirstFrame(path));
        EXPECT_FALSE(h.ReadWholeFile(path));
        EXPECT_FALSE(h.ReadRawDataset(path));
        EXPECT_EQ(h.GetTagCount(), 0u);
    }
}

TEST_F(ReaderFiles, FirstFrameTakesOneNativeFrameAndEveryFragment)
{
    for (const Fixture& fx : kFixtures) {
        SCOPED_TRACE(fx.name);
        CDicomHeader full, first;
        ASSERT_TRUE(full.Read(Path(fx)));
        ASSERT_TRUE(first.ReadFirstFrame(Path(fx)));
        EXPECT_TRUE(first.m_bFirstFrameOnly);
        if (fx.native) {
            // The full read holds three fragments for these files, one per frame; this read must
            // hold just the first.
            ASSERT_EQ(FragmentCount(first), 1u);
            EXPECT_EQ(Fragment(first, 0), Fragment(full, 0));
        } else {
            EXPECT_EQ(first.FindTag(0x7FE0, 0x0010)->GetItemCount(), full.FindTag(0x7FE0, 0x0010)->GetItemCount());
        }
        // Trailing bytes are still found although the later frames are not kept: 10 for
        // trailing.dcm in both reads.
        EXPECT_EQ(first.m_nTrailingLength, full.m_nTrailingLength);
    }
}

TEST_F(ReaderFiles, MemoryReadEqualsFileRead)
{
    for (const Fixture& fx : kFixtures) {
        SCOPED_TRACE(fx.name);
        const QByteArray bytes = vltest::ReadFileBytes(Path(fx));
        CDicomHeader file, memory;
        ASSERT_TRUE(file.Read(Path(fx)));
        ASSERT_TRUE(memory.ReadFromMemory(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size())));
        EXPECT_EQ(memory.m_pReadBuffer, nullptr);
        EXPECT_TRUE(memory.GetFilePath().isEmpty());
        // VRs are kept here even for implicit files, since both lists come from this reader and
        // must agree on them too.
        EXPECT_EQ(ToString(OurRows(memory, true)), ToString(OurRows(file, true)));
        ASSERT_EQ(FragmentCount(memory), FragmentCount(file));
        for (size_t i = 0; i < FragmentCount(file); ++i)
            EXPECT_EQ(Fragment(memory, i), Fragment(file, i));
        EXPECT_EQ(memory.m_nTrailingLength, file.m_nTrailingLength);
    }
}

TEST_F(ReaderFiles, RawDatasetReadsABareImplicitSet)
{
    const QString path = s_dir->file("bare_il.dcm");
    CDicomHeader h;
    ASSERT_TRUE(h.ReadRawDataset(path));
    EXPECT_EQ(h.m_nContentKind, kContentBareDataset);
    EXPECT_FALSE(h.m_bExplicitVR);
    EXPECT_FALSE(h.m_bHasMeta);
    EXPECT_EQ(h.m_nRows, 16u);
    // The raw read also stops at the pixel data, so the list is compared up to there.
    EXPECT_EQ(ToString(OurRows(h, false)), ToString(BeforePixelData(DcmdumpRows(path, false))));
}

TEST_F(ReaderFiles, MissingFileFailsAndKeepsNoPath)
{
    CDicomHeader h;
    EXPECT_FALSE(h.Read(s_dir->file("absent.dcm")));
    EXPECT_TRUE(h.GetFilePath().isEmpty());
    EXPECT_EQ(h.GetTagCount(), 0u);
    // A null pointer is refused even when the given length is not zero.
    EXPECT_FALSE(h.ReadFromMemory(nullptr, 10));
}

TEST_F(ReaderFiles, FileObjectHeaderCopyLeavesPixelDataOut)
{
    CDicomFile source;
    // This file has group lengths, so the copy has two pixel data elements to leave out: the group
    // length and the data itself.
    ASSERT_TRUE(source.Read(s_dir->file("le_def_g.dcm")));
    // Changed after the read, so the copy can only get 1234 from the source object and not from
    // the file's elements.
    source.m_Window.nCenter = 1234;
    source.m_bWindowPresent = true;
    CDicomFile copy(&source);
    EXPECT_EQ(copy.FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_EQ(copy.FindTag(0x7FE0, 0x0000), nullptr);
    EXPECT_NE(copy.FindTag(0x0043, 0x1028), nullptr);
    EXPECT_EQ(copy.GetTagCount() + 2, source.GetTagCount());   // (7FE0,0000) and (7FE0,0010)
    EXPECT_EQ(copy.m_nRows, 16u);
    EXPECT_EQ(copy.m_nFrames, 3u);
    EXPECT_EQ(copy.m_Window.nCenter, 1234);
    EXPECT_DOUBLE_EQ(copy.m_dRescaleIntercept, -1024.0);
    EXPECT_TRUE(copy.m_bExplicitVR);
    EXPECT_TRUE(copy.GetFilePath().isEmpty());
}

TEST_F(ReaderFiles, FileObjectFromMemoryWithoutDecoderIsEmpty)
{
    const QByteArray bytes = vltest::ReadFileBytes(s_dir->file("le.dcm"));
    // The hook is shared by the whole program, so it is saved here and put back at the end. The
    // checks in between are EXPECT, which do not return early; an ASSERT that failed would skip
    // the restore and affect later tests.
    const DecodeAllFramesHook saved = GetDecodeAllFramesHook();
    SetDecodeAllFramesHook(nullptr);
    // With no decoder to call, the constructor leaves an object without elements or frames, even
    // though the bytes are a readable file.
    CDicomFile none(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()));
    EXPECT_EQ(none.GetTagCount(), 0u);
    EXPECT_EQ(none.m_nFrameCount, 0u);
    // With a decoder installed the object keeps its elements.
    SetDecodeAllFramesHook([](CDicomFile&) { return true; });
    CDicomFile decoded(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()));
    EXPECT_GT(decoded.GetTagCount(), 6u);
    EXPECT_EQ(decoded.m_nContentKind, kContentImage);
    SetDecodeAllFramesHook(saved);
}
