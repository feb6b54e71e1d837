// Files other toolkits write, or damage, in ways our own writer never does: a
// meta group without a transfer syntax, a label that names the wrong VR mode,
// a DICOMDIR whose last record runs past the end of the file, and native
// pixel data whose frame count disagrees with its length. Each is read in the
// encoding it really has, as dcmdump and pydicom read it, and saved without
// losing a byte.
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include "dicomfixtures.h"

using namespace vlfix;

namespace {

// Every value pydicom reads from the data set (sequence items walked, pixel
// data as one line), in file order: "path tag hex".
const char* const kPydicomValues = R"PY(
import sys, warnings, pydicom
from pydicom.dataelem import RawDataElement
from pydicom.filebase import DicomBytesIO
from pydicom.filewriter import write_data_element
warnings.simplefilter('ignore')
ds = pydicom.dcmread(sys.argv[1], force=True)
def walk(d, path):
    for tag, raw in list(d._dict.items()):
        if tag == 0x7FE00010:
            print('pixels %s' % d.PixelData.hex())
            continue
        elem = d[tag]
        if elem.VR == 'SQ':
            for i, item in enumerate(elem.value):
                walk(item, '%s%08x.%d/' % (path, tag, i))
            continue
        if isinstance(raw, RawDataElement):
            value = raw.value or b''
        else:
            # decoded as pydicom read it (the character set, DICOMDIR records): encoded again
            fp = DicomBytesIO()
            fp.is_little_endian = True
            fp.is_implicit_VR = True
            write_data_element(fp, elem)
            value = fp.getvalue()[8:]
        print('%s%08x %s' % (path, tag, value.hex()))
walk(ds, '')
)PY";

void AddValueLines(const CDicomTag* t, const QString& path, QStringList& lines)
{
    const QString key = QString::asprintf("%04x%04x", t->m_nGroup, t->m_nElement);
    if (t->GetVR() == QLatin1String("SQ") || (!t->m_Items.empty() && !(t->m_nGroup == 0x7FE0 && t->m_nElement == 0x0010))) {
        for (size_t i = 0; i < t->m_Items.size(); ++i)
            for (const CDicomTag* inner : t->m_Items[i]->m_Items)
                AddValueLines(inner, path + key + '.' + QString::number(i) + '/', lines);
        return;
    }
    if (const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(t); pixels && pixels->HasNativeValue()) {
        QByteArray all;
        for (size_t i = 0; i < pixels->GetFragmentCount(); ++i)
            all += QByteArray(reinterpret_cast<const char*>(pixels->GetFragment(i)), pixels->GetFragmentLength(i));
        all += QByteArray(reinterpret_cast<const char*>(pixels->GetExcess()), pixels->GetExcessLength());
        lines << "pixels " + QString::fromLatin1(all.toHex());
        return;
    }
    lines << path + key + ' ' + QString::fromLatin1(t->GetValueByteArray().toHex());
}

QStringList OurValues(const CDicomHeader& h)
{
    QStringList lines;
    for (const CDicomTag* t : h)
        if (t->m_nGroup != 0x0002)
            AddValueLines(t, QString(), lines);
    return lines;
}

QStringList PydicomValues(const QString& path)
{
    const vltest::ToolResult r = vltest::RunPython(kPydicomValues, {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines;
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.isEmpty())
            lines << QString::fromLatin1(line);
    return lines;
}

// The element list without the transfer syntax row, which the read may add or rewrite.
std::vector<Row> WithoutLabel(std::vector<Row> rows)
{
    std::erase_if(rows, [](const Row& r) { return r.depth == 0 && r.group == 0x0002 && r.element == 0x0010; });
    return rows;
}

std::vector<Row> DatasetOnly(std::vector<Row> rows)
{
    std::erase_if(rows, [](const Row& r) { return r.depth == 0 && r.group == 0x0002; });
    return rows;
}

// Fixture makers over the base file (argv[1]) writing argv[2] in the way argv[3] names.
const char* const kImageVariant = R"PY(
import sys, pydicom
src, out, mode = sys.argv[1:4]
d = pydicom.dcmread(src)
implicit = False
if mode.startswith('no-syntax'):
    del d.file_meta.TransferSyntaxUID
    implicit = mode == 'no-syntax-implicit'
elif mode == 'implicit-under-explicit':
    d.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.1'
    implicit = True
elif mode == 'explicit-under-implicit':
    d.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2'
elif mode.startswith('frames-'):
    d.NumberOfFrames = int(mode[7:])
elif mode == 'two-and-a-half-frames':
    d.PixelData = d.PixelData[:len(d.PixelData) * 5 // 6]
d.is_implicit_VR = implicit
d.is_little_endian = True
d.save_as(out, write_like_original=True)
)PY";
// The DICOMDIR cut 40 bytes before its end, inside its last record, or its
// last record given a length 100 bytes past the file.
const char* const kDicomdirVariant = R"PY(
import sys, struct, pydicom
src, out, mode = sys.argv[1:4]
data = bytearray(open(src, 'rb').read())
if mode == 'cut':
    data = data[:len(data) - 40]
else:
    last = pydicom.dcmread(src).DirectoryRecordSequence[-1].seq_item_tell
    length = struct.unpack('<I', data[last + 4:last + 8])[0]
    data[last + 4:last + 8] = struct.pack('<I', length + 100)
open(out, 'wb').write(data)
)PY";

constexpr uint32_t kFrameBytes = 16 * 12 * 2;   // the base file's frames

struct Case {
    const char* name;
    const char* mode;         // of the fixture maker
    bool fromDicomdir;        // made from the dcmmkdir DICOMDIR, not from the image
    QStringList dumpArgs;     // what dcmdump needs to read the file
    bool explicitVR;          // the encoding the file is read in
    const char* label;        // (0002,0010) after the read
    int frames;               // native frame buffers, -1 when there is no pixel data
    uint32_t excess;          // bytes past the last whole frame
    bool save;                // saved again and compared with the source
};

const Case kCases[] = {
    {"meta without transfer syntax, explicit data", "no-syntax-explicit", false, {}, true, kExplicitVRLittleEndian, 3, 0, true},
    {"meta without transfer syntax, implicit data", "no-syntax-implicit", false, {}, false, kImplicitVRLittleEndian, 3, 0, true},
    {"implicit data under an explicit label", "implicit-under-explicit", false, {"-td"}, false, kImplicitVRLittleEndian, 3, 0, true},
    {"explicit data under an implicit label", "explicit-under-implicit", false, {"-td"}, true, kExplicitVRLittleEndian, 3, 0, true},
    {"DICOMDIR cut inside its last record", "cut", true, {"+E"}, true, kExplicitVRLittleEndian, -1, 0, false},
    {"DICOMDIR whose last record runs past the file", "raise", true, {"+E"}, true, kExplicitVRLittleEndian, -1, 0, false},
    {"two frames claimed for three frames of bytes", "frames-2", false, {}, true, kExplicitVRLittleEndian, 2, kFrameBytes, true},
    {"five frames claimed for three frames of bytes", "frames-5", false, {}, true, kExplicitVRLittleEndian, 3, 0, true},
    {"two and a half frames of bytes for three frames", "two-and-a-half-frames", false, {}, true, kExplicitVRLittleEndian, 2, kFrameBytes / 2, true},
};

class ForeignFiles : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new vltest::ScratchDir;
        s_ready = false;
        if (!vltest::HaveTool("dcmdump") || !vltest::HaveTool("dcmmkdir")
            || vltest::RunPython("import pydicom, numpy").exitCode != 0)
            return;
        const QString fileSet = s_dir->file("fileset");
        bool ok = MakeFixture(s_dir->file("base.dcm"))
               && vltest::RunTool("/usr/bin/python3", {vltest::SourceDir() + "/tests/data/make_fileset.py", fileSet})
                          .exitCode == 0
               && RunOk("dcmmkdir", {"+r", "+id", fileSet, "+D", fileSet + "/DICOMDIR"});
        s_ready = ok;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "dcmtk or pydicom missing";
    }
    static vltest::ScratchDir* s_dir;
    static bool s_ready;
};

vltest::ScratchDir* ForeignFiles::s_dir = nullptr;
bool ForeignFiles::s_ready = false;

}  // namespace

TEST_P(ForeignFiles, ReadAsTheyAreAndSavedWhole)
{
    const Case& c = GetParam();
    const QString base = c.fromDicomdir ? s_dir->file("fileset/DICOMDIR") : s_dir->file("base.dcm");
    const QString path = s_dir->file(QString(vltest::CaseName{}(testing::TestParamInfo<Case>(c, 0)).c_str()));
    const vltest::ToolResult made =
        vltest::RunPython(c.fromDicomdir ? kDicomdirVariant : kImageVariant, {base, path, QLatin1String(c.mode)});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    CDicomHeader h;
    ASSERT_TRUE(c.fromDicomdir ? h.ReadWholeFile(path) : h.Read(path));
    EXPECT_TRUE(h.m_bHasMeta);
    EXPECT_EQ(h.m_bExplicitVR, c.explicitVR);
    EXPECT_TRUE(h.m_bLittleEndian);
    EXPECT_EQ(TransferSyntaxOf(h.FindTag(0x0002, 0x0010)), QByteArray(c.label));
    bool dumped = false;
    const std::vector<Row> theirs = DcmdumpRows(path, c.explicitVR, &dumped, c.dumpArgs);
    ASSERT_GT(theirs.size(), 10u);
    EXPECT_EQ(ToString(WithoutLabel(OurRows(h, c.explicitVR))), ToString(WithoutLabel(theirs)));
    const QStringList values = PydicomValues(path);
    EXPECT_EQ(OurValues(h).join('\n').toStdString(), values.join('\n').toStdString());

    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
    if (c.frames < 0) {
        EXPECT_EQ(pixels, nullptr);
    } else {
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->GetFragmentCount(), size_t(c.frames));
        for (size_t i = 0; i < pixels->GetFragmentCount(); ++i)
            EXPECT_EQ(pixels->GetFragmentLength(i), kFrameBytes);
        EXPECT_EQ(pixels->GetExcessLength(), c.excess);
    }
    if (!c.save)
        return;

    // Saved, the file's label names its bytes: dcmdump needs no detection,
    // and every value, the pixel data's bytes included, is the source's.
    const QString saved = path + "-saved.dcm";
    ASSERT_TRUE(h.Write(saved));
    const std::vector<Row> again = DcmdumpRows(saved, c.explicitVR, &dumped);
    EXPECT_TRUE(dumped);
    EXPECT_EQ(ToString(DatasetOnly(again)), ToString(DatasetOnly(theirs)));
    EXPECT_EQ(PydicomValues(saved).join('\n').toStdString(), values.join('\n').toStdString());
    const vltest::ToolResult label = vltest::RunPython(
        "import sys, pydicom\nprint(pydicom.dcmread(sys.argv[1]).file_meta.TransferSyntaxUID)\n", {saved});
    EXPECT_EQ(label.out.trimmed(), QByteArray(c.label));
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignFiles, ::testing::ValuesIn(kCases), vltest::CaseName{});

namespace {

struct Conversion {
    const char* name;
    QStringList fixtureArgs;
};

const Conversion kConversions[] = {
    {"16-bit pixels", {}},
    {"8-bit pixels", {"--bits", "8"}},
};

class ImplicitToExplicit : public ::testing::TestWithParam<Conversion> {};

}  // namespace

// Read in implicit VR and saved in explicit VR, private creators are LO and
// pixel data OW, as the standard fixes them for implicit VR; dciodvfy finds
// nothing the source did not have.
TEST_P(ImplicitToExplicit, PrivateCreatorsAreLOAndPixelDataOW)
{
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_TOOL("dcmconv");
    VL_REQUIRE_TOOL("dciodvfy");
    VL_REQUIRE_PYDICOM();
    const Conversion& c = GetParam();
    vltest::ScratchDir dir;
    const QString made = dir.file("made.dcm"), source = dir.file("implicit.dcm"), saved = dir.file("explicit.dcm");
    ASSERT_TRUE(MakeFixture(made, c.fixtureArgs));
    ASSERT_TRUE(RunOk("dcmconv", {"+ti", made, source}));

    CDicomHeader h;
    ASSERT_TRUE(h.Read(source));
    ASSERT_FALSE(h.m_bExplicitVR);
    EXPECT_EQ(h.FindTag(0x0043, 0x0010)->GetVR(), QLatin1String("LO"));
    EXPECT_EQ(h.FindTag(0x7FE0, 0x0010)->GetVR(), QLatin1String("OW"));
    CDicomTag label(0x0002, 0x0010, kExplicitVRLittleEndian);
    label.SetVR(QStringLiteral("UI"));
    label.PadValue();
    h.InsertTag(&label);
    ASSERT_TRUE(h.Write(saved));

    bool dumped = false;
    const std::vector<Row> rows = DcmdumpRows(saved, true, &dumped);
    EXPECT_TRUE(dumped);
    auto vrOf = [&](uint16_t group, uint16_t element) {
        for (const Row& r : rows)
            if (r.depth == 0 && r.group == group && r.element == element)
                return r.vr;
        return QString();
    };
    EXPECT_EQ(vrOf(0x0043, 0x0010), QLatin1String("LO"));
    EXPECT_EQ(vrOf(0x7FE0, 0x0010), QLatin1String("OW"));
    // The same element list as the source (sequence and item lengths follow
    // the encoding), and the same values and pixel bytes.
    auto shape = [](std::vector<Row> list) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].group == 0xFFFE || (i + 1 < list.size() && list[i + 1].depth > list[i].depth))
                list[i].length = QStringLiteral("container");
        return DatasetOnly(list);
    };
    EXPECT_EQ(ToString(shape(DcmdumpRows(saved, false))), ToString(shape(DcmdumpRows(source, false))));
    EXPECT_EQ(PydicomValues(saved).join('\n').toStdString(), PydicomValues(source).join('\n').toStdString());

    const QStringList added = vltest::NewDciodvfyErrors(saved, source);
    EXPECT_TRUE(added.isEmpty()) << added.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ImplicitToExplicit, ::testing::ValuesIn(kConversions), vltest::CaseName{});
