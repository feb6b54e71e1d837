// Deflate and element bombs: a deflated data set of a few megabytes that
// inflates to gigabytes, and data sets of millions of empty elements, are
// refused cleanly, never ask for a huge block and leave the file as it was; a
// real deflated file of an all-zero image still reads.
#include "bytebuilder.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "dicom/encoding.h"
#include "dicom/parsesource.h"
#include "platform/memory.h"
#include "support/peakmemory.h"
#include "support/testsupport.h"
#include <QCryptographicHash>
#include <malloc.h>

namespace {

// Writes the hostile files with struct and zlib. A deflate stream of a
// repeated 1 MB block, flushed fully after each copy, repeats byte for byte,
// so a stream inflating to gigabytes is made without deflating them.
// usage: OUT zeros|elements MEGABYTES deflate|plain
const char* const kBombWriter = R"PY(
import struct, sys, zlib
out, kind, megabytes, form = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def el(g, e, vr, value):
    if len(value) % 2:
        value += b'\0' if vr == b'UI' else b' '
    return struct.pack('<HH2sH', g, e, vr, len(value)) + value

syntax = b'1.2.840.10008.1.2.1.99' if form == 'deflate' else b'1.2.840.10008.1.2.1'
meta = (struct.pack('<HH2sHI', 2, 1, b'OB', 0, 2) + b'\0\1'
        + el(2, 2, b'UI', b'1.2.840.10008.5.1.4.1.1.7') + el(2, 3, b'UI', b'1.2.826.0.1.3680043.8.498.5')
        + el(2, 0x10, b'UI', syntax))
head = b'\0' * 128 + b'DICM' + el(2, 0, b'UL', struct.pack('<I', len(meta))) + meta

start = (el(8, 0x16, b'UI', b'1.2.840.10008.5.1.4.1.1.7') + el(8, 0x18, b'UI', b'1.2.826.0.1.3680043.8.498.5')
         + el(8, 0x60, b'CS', b'OT') + el(0x10, 0x10, b'PN', b'Bomb^Test'))
if kind == 'zeros':
    # A private OB value claiming almost 4 GB, the zeros following it.
    start += struct.pack('<HH2sHI', 0x0009, 0x1010, b'OB', 0, 0xFFFFFFF0)
    block = bytes(1 << 20)
else:
    block = struct.pack('<HH2sH', 0x0019, 0x1000, b'LO', 0) * (1 << 17)

if form == 'plain':
    body = start + block * megabytes
else:
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = c.compress(start) + c.flush(zlib.Z_FULL_FLUSH)
    copy = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    assert copy == c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    # As many copies as make the stream `megabytes` long (zeros), or the
    # inflated elements `megabytes` long.
    copies = (megabytes << 20) // len(copy) if kind == 'zeros' else megabytes
    body += copy * copies + c.flush()
    # zlib itself takes the stream's start for the data set written.
    assert zlib.decompressobj(-15).decompress(body, len(start) + 8) == start + block[:8]
    print(copies * len(block) + len(start))
with open(out, 'wb') as f:
    f.write(head + body)
)PY";

struct BombCase {
    const char* name;
    const char* kind;
    int megabytes;
    const char* form;
};

// The zero streams are 1 and 3 MB long and inflate 1,000-fold; the element
// streams inflate to 128 MB (16 million elements) and to 8 MB (a million
// elements, inside what a small stream may inflate to, so the element bound
// decides); a plain file of a million elements is bounded the same way.
constexpr BombCase kBombs[] = {
    {"zeros 1 MB deflated", "zeros", 1, "deflate"},
    {"zeros 3 MB deflated", "zeros", 3, "deflate"},
    {"16 million empty elements deflated", "elements", 128, "deflate"},
    {"a million empty elements deflated", "elements", 8, "deflate"},
    {"a million empty elements plain", "elements", 8, "plain"},
};

constexpr size_t kLargestAllowedRequest = size_t(256) << 20;

class DeflateBomb : public testing::TestWithParam<BombCase> {};

QByteArray Sha1(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }

}  // namespace

TEST_P(DeflateBomb, IsRefusedWithoutAHugeBlock)
{
    VL_REQUIRE_PYTHON("zlib");
    const BombCase& c = GetParam();
    vltest::ScratchDir dir;
    const QString path = dir.file("bomb.dcm");
    const vltest::ToolResult made =
        vltest::RunPython(kBombWriter, {path, c.kind, QString::number(c.megabytes), c.form});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    if (QByteArray(c.form) == "deflate") {
        // What the stream inflates to, by zlib's count: far past the bounds.
        EXPECT_GE(made.out.trimmed().toULongLong(), uint64_t(8) << 20);
    }
    const QByteArray bytes = vltest::ReadFileBytes(path);
    ASSERT_FALSE(bytes.isEmpty());
    const QByteArray digest = Sha1(bytes);

    const struct {
        const char* mode;
        bool (*read)(CDicomHeader&, const QString&, const QByteArray&);
    } modes[] = {
        {"Read", [](CDicomHeader& h, const QString& p, const QByteArray&) { return h.Read(p); }},
        {"ReadHeaderOnly", [](CDicomHeader& h, const QString& p, const QByteArray&) { return h.ReadHeaderOnly(p); }},
        {"ReadWholeFile", [](CDicomHeader& h, const QString& p, const QByteArray&) { return h.ReadWholeFile(p); }},
        {"ReadFromMemory",
         [](CDicomHeader& h, const QString&, const QByteArray& b) {
             return h.ReadFromMemory(reinterpret_cast<const uint8_t*>(b.constData()), uint64_t(b.size()));
         }},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        CDicomHeader h;
        VLResetLargestRequest();
        EXPECT_FALSE(m.read(h, path, bytes));
        EXPECT_LE(VLLargestRequest(), kLargestAllowedRequest);
        EXPECT_EQ(h.GetTagCount(), 0u);   // nothing half-read is kept
        EXPECT_EQ(h.m_pReadBuffer, nullptr);
    }
    EXPECT_EQ(Sha1(bytes), digest);
    EXPECT_EQ(Sha1(vltest::ReadFileBytes(path)), digest);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeflateBomb, ::testing::ValuesIn(kBombs), vltest::CaseName{});

// An all-zero 512 x 512 16-bit image deflated by dcmconv inflates several
// hundred fold, more than any real image, and still reads.
TEST(DeflatedFile, RealAllZeroImageReads)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmconv");
    vltest::ScratchDir dir;
    const QString plain = dir.file("zero.dcm");
    const QString deflated = dir.file("zero-deflated.dcm");
    const vltest::ToolResult made = vltest::RunPython(
        "import sys, numpy as np\n"
        "from pydicom.dataset import Dataset, FileMetaDataset\n"
        "from pydicom.uid import ExplicitVRLittleEndian\n"
        "ds = Dataset()\n"
        "ds.file_meta = FileMetaDataset()\n"
        "ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian\n"
        "ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'\n"
        "ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = '1.2.826.0.1.3680043.8.498.9'\n"
        "ds.Modality = 'OT'\n"
        "ds.PatientName = 'Zero^Image'\n"
        "ds.Rows = ds.Columns = 512\n"
        "ds.BitsAllocated = ds.BitsStored = 16\n"
        "ds.HighBit = 15\n"
        "ds.SamplesPerPixel = 1\n"
        "ds.PhotometricInterpretation = 'MONOCHROME2'\n"
        "ds.PixelRepresentation = 0\n"
        "ds.PixelData = np.zeros((512, 512), np.uint16).tobytes()\n"
        "ds.is_little_endian, ds.is_implicit_VR = True, False\n"
        "ds.save_as(sys.argv[1], write_like_original=False)\n",
        {plain});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const vltest::ToolResult conv = vltest::RunTool("dcmconv", {"+td", plain, deflated});
    ASSERT_EQ(conv.exitCode, 0) << conv.err.toStdString();
    // zlib's ratio of the data set behind the meta group.
    const vltest::ToolResult ratio = vltest::RunPython(
        "import sys, struct, zlib\n"
        "b = open(sys.argv[1], 'rb').read()\n"
        "start = 144 + struct.unpack('<I', b[140:144])[0]\n"
        "print(len(zlib.decompress(b[start:], -15)) / (len(b) - start))\n",
        {deflated});
    ASSERT_EQ(ratio.exitCode, 0) << ratio.err.toStdString();
    EXPECT_GT(ratio.out.trimmed().toDouble(), 200.0);

    CDicomHeader h;
    ASSERT_TRUE(h.Read(deflated));
    EXPECT_EQ(h.GetPatientName(), "Zero^Image");
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->GetFragmentCount(), 1u);
    ASSERT_EQ(pixels->GetFragmentLength(0), 512u * 512u * 2u);
    const uint8_t* frame = pixels->GetFragment(0);
    EXPECT_TRUE(std::all_of(frame, frame + 512 * 512 * 2, [](uint8_t b) { return b == 0; }));
    CDicomHeader header;
    EXPECT_TRUE(header.ReadHeaderOnly(deflated));
}

namespace {

// A data set of count elements in all (the meta group's, sequences, items and fragments
// included), as the reader counts them, nearly all empty (0019,1000) LO, or empty fragments.
enum class Bomb { Plain, InAnItem, ImplicitBare, Fragments };

QByteArray ElementBomb(Bomb kind, uint64_t count)
{
    vlbytes::Bytes d;
    d.explicitVR = kind != Bomb::ImplicitBare;
    d.el(0x0008, 0x0016, "UI", QByteArray("1.2.840.10008.5.1.4.1.1.7\0", 26)).el(0x0008, 0x0060, "CS", "OT");
    uint64_t made = kind == Bomb::ImplicitBare ? 2 : 5 + 2;   // the meta group's five
    if (kind == Bomb::InAnItem) {
        d.head(0x0008, 0x1115, "SQ", 0xFFFFFFFF).item();
        made += 2;
    } else if (kind == Bomb::Fragments) {
        d.head(0x7FE0, 0x0010, "OB", 0xFFFFFFFF);
        ++made;
    }
    vlbytes::Bytes element;
    element.explicitVR = d.explicitVR;
    const QByteArray one = kind == Bomb::Fragments ? element.item(0).b : element.head(0x0019, 0x1000, "LO", 0).b;
    d.b.reserve(qsizetype(d.b.size() + one.size() * (count - made) + 64));
    for (; made < count; ++made)
        d.raw(one);
    if (kind == Bomb::InAnItem)
        d.itemEnd().seqEnd();
    else if (kind == Bomb::Fragments)
        d.seqEnd();
    return kind == Bomb::ImplicitBare ? d.b : vlbytes::Part10(d.b, kExplicitVRLittleEndian);
}

// The peak of this process's resident memory starts again at its present size.
void RestartPeak()
{
    malloc_trim(0);   // memory freed earlier goes back, so that new elements need new pages
    ASSERT_TRUE(ResetPeak());
}

struct ElementBombCase {
    const char* name;
    Bomb kind;
};

constexpr ElementBombCase kElementBombs[] = {
    {"top level", Bomb::Plain},
    {"inside an item", Bomb::InAnItem},
    {"implicit VR without meta group", Bomb::ImplicitBare},
    {"encapsulated fragments", Bomb::Fragments},
};

class ElementBound : public testing::TestWithParam<ElementBombCase> {};

}  // namespace

// One element past the bound is refused before any is made: the peak resident memory grows by
// the file's bytes and the read window, not by a million elements (each well over 100 bytes).
TEST_P(ElementBound, OnePastTheBoundIsRefusedBeforeAnElementIsMade)
{
    const QByteArray bytes = ElementBomb(GetParam().kind, vlparse::kMaxElementsRead + 1);
    vltest::ScratchDir dir;
    const QString path = dir.file("elements.dcm");
    ASSERT_TRUE(vltest::WriteFileBytes(path, bytes));
    for (const bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory ? "ReadFromMemory" : "Read");
        CDicomHeader h;
        ASSERT_NO_FATAL_FAILURE(RestartPeak());
        const qint64 before = StatusKiB(0, "VmRSS");
        const bool read = fromMemory ? h.ReadFromMemory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                        uint64_t(bytes.size()))
                                     : h.Read(path);
        const qint64 peak = StatusKiB(0, "VmHWM");
        EXPECT_FALSE(read);
        EXPECT_EQ(h.GetTagCount(), 0u);
        ASSERT_GT(before, 0);
        EXPECT_LT(peak - before, 16 * 1024) << "kB";
    }
}

// At the bound itself the data set reads whole: the walk that refuses counts no element the
// parse would not make.
TEST_P(ElementBound, TheBoundItselfReads)
{
    const QByteArray bytes = ElementBomb(GetParam().kind, vlparse::kMaxElementsRead);
    CDicomHeader h;
    ASSERT_TRUE(h.ReadFromMemory(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size())));
    if (GetParam().kind == Bomb::Fragments)
        return;   // the fragments are kept apart from the elements
    size_t count = 0;
    const auto add = [&](const auto& self, const std::vector<CDicomTag*>& list) -> void {
        for (const CDicomTag* tag : list) {
            ++count;
            self(self, tag->m_Items);
        }
    };
    add(add, h.GetTagList());
    EXPECT_EQ(count, vlparse::kMaxElementsRead);
}

INSTANTIATE_TEST_SUITE_P(Cases, ElementBound, ::testing::ValuesIn(kElementBombs), vltest::CaseName{});
