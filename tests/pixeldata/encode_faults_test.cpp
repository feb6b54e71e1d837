// Writing frames back: PackBits rows, setters and comparison, and the faults
// of a rebuild or a one-frame store that must fail without changing the data
// set; editing one frame of a long JPEG file on demand; a save that hits a
// full disk.
#include "codecfixtures.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "pixeldata/pixelencode.h"
#include "platform/memory.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace {

// Writes four native files: odd8 has nine pixel bytes and a pad byte, ybr422 two blank frames of
// odd width (3 rows x 5 columns x 2 bytes = 30 each), mono8x2 two 4 x 4 frames counting from 0 to
// 31, and long16 fifty frames of noise below 4096. The fixed seed makes the noise the same on each
// run.
const char* kSmall = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
out = sys.argv[1]
def make(name, rows, cols, spp, pi, alloc, frames, data):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.StudyInstanceUID = generate_uid(); ds.SeriesInstanceUID = generate_uid()
    ds.Modality = 'OT'; ds.PatientName = 'Enc^Fault'
    ds.Rows, ds.Columns, ds.SamplesPerPixel = rows, cols, spp
    ds.PhotometricInterpretation = pi
    if spp > 1: ds.PlanarConfiguration = 0
    ds.BitsAllocated = alloc; ds.BitsStored = alloc; ds.HighBit = alloc - 1
    ds.PixelRepresentation = 0
    if frames > 1: ds.NumberOfFrames = frames
    ds.PixelData = data
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(f'{out}/{name}.dcm', write_like_original=False)
make('odd8', 3, 3, 1, 'MONOCHROME2', 8, 1, bytes(range(9)) + b'\0')
make('ybr422', 3, 5, 3, 'YBR_FULL_422', 8, 2, bytes(60))
make('mono8x2', 4, 4, 1, 'MONOCHROME2', 8, 2, bytes(range(32)))
rng = np.random.RandomState(3)
a = rng.randint(0, 4096, (50, 64, 64)).astype('<u2')
make('long16', 64, 64, 1, 'MONOCHROME2', 16, 50, a.tobytes())
)PY";

// The files are made on first use and shared by the tests of this process, so tests must only read
// them or work on copies. The flag is set before the script runs, so a failing script is reported
// once and not run again.
const vltest::ScratchDir& Small()
{
    static vltest::ScratchDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        const vltest::ToolResult r = vltest::RunPython(kSmall, {dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    }
    return dir;
}

// The length leaves out the terminating zero, and PadValue then brings an odd length to an even
// one, as DICOM values need.
void SetText(CDicomFile& f, uint16_t g, uint16_t e, const char* text)
{
    CDicomTag t(g, e);
    t.SetValue(uint32_t(strlen(text)), text);
    t.PadValue();
    f.InsertTag(&t);
}

// The padding is kept, so expected values must include it, as in "RGB ". A missing element and an
// empty one both give an empty array.
QByteArray Text(const CDicomFile& f, uint16_t g, uint16_t e)
{
    const CDicomTag* t = f.FindTag(g, e);
    return t ? t->GetValueByteArray() : QByteArray();
}

// A missing element gives -1, which no unsigned 16-bit value can equal, so comparisons with real
// values fail.
int US(const CDicomFile& f, uint16_t e) { return f.FindTag(0x0028, e) ? f.FindTag(0x0028, e)->GetIntValue() : -1; }

// Taking ints lets callers write values such as 0xFF, which a braced list of signed char would
// refuse as narrowing.
QByteArray Bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

// In PackBits a control byte n up to 127 is followed by n + 1 literal bytes, and one above 128
// repeats the next byte 257 - n times. The expected bytes also fix how the encoder splits a row,
// not just that the row can be decoded.
TEST(RLEEncode, RowsFollowPackBits)
{
    struct Case { QByteArray row; QByteArray coded; };
    QByteArray differ129;
    // Neighbours always differ, so the row holds no run and must be coded as literals alone.
    for (int i = 0; i < 129; ++i)
        differ129.append(char(i & 1 ? 0x10 : 0x20));
    const QByteArray differ128 = differ129.left(128);
    // Two hundred equal bytes exceed the longest run: 0x81 gives 257 - 129 = 128 copies and 0xB9
    // gives 257 - 185 = 72. A literal block holds at most 128 bytes (0x7F), and 129 differing
    // bytes are split 127 + 2, not 128 + 1.
    const Case cases[] = {
        {Bytes({1, 2, 3, 3, 4}), Bytes({0x01, 1, 2, 0xFF, 3, 0x00, 4})},
        {QByteArray(200, 'x'), Bytes({0x81, 'x', 0xB9, 'x'})},
        {Bytes({9}), Bytes({0, 9})},
        {differ128, Bytes({0x7F}) + differ128},
        {differ129, Bytes({0x7E}) + differ129.left(127) + Bytes({0x01}) + differ129.mid(127)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        RLEEncodeRow(reinterpret_cast<const uint8_t*>(c.row.constData()), size_t(c.row.size()), out);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size())), c.coded);
    }
}

TEST(RLEEncode, SixteenBitFrameHasTwoSegments)
{
    // RLE stores the high bytes of all pixels in one segment and the low bytes in the next. Each
    // row here is a pair of equal pixels, so each segment takes two bytes per row: 64 header bytes
    // + 4 + 4 = 72.
    const uint16_t px[4] = {0x0102, 0x0102, 0x0304, 0x0304};
    MCImage image(px, 2, 2, 16, false, 0, 0);
    uint32_t length = 0;
    uint8_t* coded = RLEEncodeImage(image, 1, length);
    ASSERT_NE(coded, nullptr);
    ASSERT_EQ(length, 72u);
    EXPECT_EQ(coded[0], 2);
    // The offsets are 32-bit little-endian values counted from the start of the header. Both fit
    // in their lowest byte, the only one checked.
    EXPECT_EQ(coded[4], 64);
    EXPECT_EQ(coded[8], 68);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(coded + 64), 8), Bytes({0xFF, 1, 0xFF, 3, 0xFF, 2, 0xFF, 4}));
    // The coded buffer belongs to the caller and is released with VLFree.
    VLFree(coded);
}

TEST(PixelSetters, ValuesAndComparison)
{
    CDicomFile f;
    f.SetInstanceNumber(7);
    // A single digit gets a trailing space to make the length even; "12" below needs none.
    EXPECT_EQ(Text(f, 0x0020, 0x0013), QByteArray("7 "));
    f.SetInstanceNumber(12);
    EXPECT_EQ(Text(f, 0x0020, 0x0013), QByteArray("12"));
    // The arguments are width, then height: 640 must land in Columns (0028,0011) and 480 in Rows
    // (0028,0010). The data set's own m_nColumns must follow the element.
    f.SetImageSize(640, 480);
    EXPECT_EQ(US(f, 0x0011), 640);
    EXPECT_EQ(US(f, 0x0010), 480);
    EXPECT_EQ(f.m_nColumns, 640u);
    f.SetSingleFrame();
    EXPECT_EQ(Text(f, 0x0028, 0x0008), QByteArray("1 "));
    f.SetRGBPixelModule();
    EXPECT_EQ(Text(f, 0x0028, 0x0004), QByteArray("RGB "));
    EXPECT_EQ(f.m_nSamplesPerPixel, 3);

    CDicomFile g;
    CDicomTag a(0x0010, 0x0010), b(0x0010, 0x0010);
    a.SetValue(4, "AB^C");
    b.SetValue(4, "AB^C");
    EXPECT_TRUE(CDicomFile::CompareTags(&f, &a, &g, &b));
    // Only the VR changes here, so equal bytes are not enough for two elements to compare equal.
    b.SetVR("LO");
    EXPECT_FALSE(CDicomFile::CompareTags(&f, &a, &g, &b));
    // Both sequences hold the same two references, but in opposite order. They must compare
    // unequal, because the order of items counts.
    CDicomTag s1(0x0008, 0x1140), s2(0x0008, 0x1140);
    for (const char* uid : {"1.2", "1.3"}) {
        auto* i1 = new CDicomTag(0xFFFE, 0xE000);
        const CDicomTag ref(0x0008, 0x1155, uid);
        i1->InsertChildCopy(&ref);
        s1.AddItem(i1);
    }
    for (const char* uid : {"1.3", "1.2"}) {
        auto* i2 = new CDicomTag(0xFFFE, 0xE000);
        const CDicomTag ref(0x0008, 0x1155, uid);
        i2->InsertChildCopy(&ref);
        s2.AddItem(i2);
    }
    EXPECT_FALSE(CDicomFile::CompareTags(&f, &s1, &g, &s2));
    EXPECT_FALSE(CDicomFile::CompareTags(nullptr, &s1, &g, &s2));
}

// A rebuild that cannot finish leaves the data set as it was.
TEST(EncodeFaults, FailedRebuildKeepsPixelDataAndHeader)
{
    VL_REQUIRE_PYDICOM();
    CDicomFile f;
    ASSERT_TRUE(f.Read(Small().file("ybr422.dcm")));
    // The pointer is kept, not just the content: after each refused call the very same element
    // must still be in the data set.
    CDicomTag* before = f.FindTag(0x7FE0, 0x0010);
    ASSERT_NE(before, nullptr);
    MCImage one(nullptr, 5, 3, 24, false, 0, 0);
    // The first frame fits the file's 5 x 3 size and the second is missing, so the rebuild fails
    // although it was given one usable frame.
    MCImage* frames[2] = {&one, nullptr};
    EXPECT_FALSE(f.EncodeFramesToPixelData(frames, 2));
    EXPECT_EQ(f.FindTag(0x7FE0, 0x0010), before);
    EXPECT_EQ(Text(f, 0x0028, 0x0004), QByteArray("YBR_FULL_422"));

    // Syntaxes without an encoder are refused, never written as native bytes.
    MCImage two(one);
    MCImage* both[2] = {&one, &two};
    // The first two are the JPEG-LS syntaxes, the third is no DICOM syntax at all. Both frames are
    // valid by now, so a refusal comes from the syntax and not from the images.
    for (const char* ts : {"1.2.840.10008.1.2.4.80", "1.2.840.10008.1.2.4.81", "1.2.3.4.5"}) {
        SetText(f, 0x0002, 0x0010, ts);
        EXPECT_FALSE(f.EncodeFramesToPixelData(both, 2)) << ts;
        EXPECT_EQ(f.FindTag(0x7FE0, 0x0010), before);
        EXPECT_FALSE(f.StoreFrameInPixelData(0, &one)) << ts;
    }
    // A native rebuild of the same data set succeeds and labels it RGB.
    SetText(f, 0x0002, 0x0010, "1.2.840.10008.1.2.1");
    EXPECT_TRUE(f.EncodeFramesToPixelData(both, 2));
    EXPECT_EQ(Text(f, 0x0028, 0x0004), QByteArray("RGB "));
}

TEST(EncodeFaults, OddWidth422StoreAndOddNativeTotal)
{
    VL_REQUIRE_PYDICOM();
    CDicomFile f;
    ASSERT_TRUE(f.Read(Small().file("ybr422.dcm")));
    // The image is twice the size of the file's 5 x 3 frames, so storing it has to scale it down,
    // and that happens in the caller's object.
    MCImage image(nullptr, 10, 6, 24, false, 0, 0);
    ASSERT_TRUE(f.StoreFrameInPixelData(1, &image));
    auto* pixels = dynamic_cast<CDicomTag7FE0*>(f.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->GetFragmentLength(1), 31u);
    EXPECT_EQ(image.GetWidth(), 5u);   // the caller's image was fitted

    // 3 x 3 8-bit: nine bytes and one pad byte in the file, read back by pydicom.
    CDicomFile odd;
    ASSERT_TRUE(odd.OpenAndDecode(Small().file("odd8.dcm"), true));
    ASSERT_TRUE(odd.EncodeFramesToPixelData(odd.m_ppFrameImages, odd.m_nFrameCount));
    vltest::ScratchDir dir;
    ASSERT_TRUE(odd.SaveAs(dir.file("odd.dcm")));
    // The script prints the stored length and the decoded values: ten bytes, of which the last is
    // padding and must not show up as a pixel.
    const vltest::ToolResult r = vltest::RunPython(
        "import sys, pydicom; d = pydicom.dcmread(sys.argv[1]); print(len(d.PixelData), list(d.pixel_array.ravel()))",
        {dir.file("odd.dcm")});
    EXPECT_EQ(r.out.trimmed(), QByteArray("10 [0, 1, 2, 3, 4, 5, 6, 7, 8]")) << r.err.constData();
}

TEST(EncodeFaults, PaletteImageIntoGreyGoesThroughItsColours)
{
    VL_REQUIRE_PYDICOM();
    CDicomFile f;
    ASSERT_TRUE(f.OpenAndDecode(Small().file("mono8x2.dcm"), true));
    // Pure red and pure blue, held as palette indices.
    MCImage red(nullptr, 4, 4, 24, false, 0, 0);
    // The first eight pixels get (255, 0, 0) and the last eight (255, 0, 255). Green is not
    // written, and the expected values below take it as zero.
    for (uint32_t i = 0; i < 16; ++i)
        red.GetPixels()[3 * i] = 255, red.GetPixels()[3 * i + 2] = i < 8 ? 0 : 255;
    ASSERT_TRUE(red.ConvertToPaletteColor());
    ASSERT_TRUE(red.HasColorPalette());
    MCImage* frames[2] = {&red, &red};
    ASSERT_TRUE(f.EncodeFramesToPixelData(frames, 2));
    auto* pixels = dynamic_cast<CDicomTag7FE0*>(f.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    BuildLuminanceTable();
    // The expected greys come from Luminance itself, so this checks that the palette colours were
    // converted, not which weights are used. Storing the bare indices would fail. Elements 0 and
    // 15 are the first and last pixel of the 4 x 4 frame, one from each colour.
    EXPECT_EQ(pixels->GetFragment(0)[0], Luminance(255, 0, 0));
    EXPECT_EQ(pixels->GetFragment(0)[15], Luminance(255, 0, 255));
}

TEST(EncodeFaults, HeaderAgreesWithWhatIsCoded)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmdjpeg");
    struct Case { const char* ts; int stored; int high; const char* pi; };
    // Bits Stored after coding depends on the syntax: lossless JPEG and JPEG 2000 give 16 and
    // extended JPEG gives 12, while RLE keeps the source's 10. High Bit must be one less each
    // time.
    const Case cases[] = {
        {"1.2.840.10008.1.2.4.70", 16, 15, nullptr},   // 10 bits stored, lossless
        {"1.2.840.10008.1.2.4.51", 12, 11, nullptr},   // 10 bits stored, lossy
        {"1.2.840.10008.1.2.5", 10, 9, nullptr},
        {"1.2.840.10008.1.2.4.90", 16, 15, nullptr},
    };
    for (const Case& c : cases) {
        CDicomFile f;
        ASSERT_TRUE(f.OpenAndDecode(codecfix::Source("grey10"), true));
        // The encoder is chosen by the data set's transfer syntax element, so it has to be set
        // before the rebuild.
        SetText(f, 0x0002, 0x0010, c.ts);
        ASSERT_TRUE(f.EncodeFramesToPixelData(f.m_ppFrameImages, f.m_nFrameCount)) << c.ts;
        EXPECT_EQ(US(f, 0x0101), c.stored) << c.ts;
        EXPECT_EQ(US(f, 0x0102), c.high) << c.ts;
        EXPECT_EQ(f.m_nBitsStored, c.stored);
        // Item 0 of encapsulated pixel data is the offset table, with four bytes for each frame.
        // It is left empty for RLE.
        const CDicomTag* table = f.FindTag(0x7FE0, 0x0010)->GetItem(0);
        EXPECT_EQ(table->GetLength(), QByteArray(c.ts) == "1.2.840.10008.1.2.5" ? 0u : 4u) << c.ts;
    }
    // Colour under JPEG 2000: the label names the transform that was used.
    for (const auto& [ts, pi] : {std::pair{"1.2.840.10008.1.2.4.90", "YBR_RCT "},
                                 std::pair{"1.2.840.10008.1.2.4.91", "YBR_ICT "}}) {
        CDicomFile f;
        ASSERT_TRUE(f.OpenAndDecode(codecfix::Source("rgb8"), true));
        SetText(f, 0x0002, 0x0010, ts);
        ASSERT_TRUE(f.EncodeFramesToPixelData(f.m_ppFrameImages, f.m_nFrameCount));
        EXPECT_EQ(Text(f, 0x0028, 0x0004), QByteArray(pi));
        EXPECT_EQ(f.FindTag(0x7FE0, 0x0010)->GetItem(0)->GetLength(), 8u);   // two frames
        // Item 1 is the first fragment after the offset table. FF 4F is the marker that opens a
        // bare JPEG 2000 codestream, so the frame is not wrapped in a JP2 file.
        const uint8_t* cs = f.FindTag(0x7FE0, 0x0010)->GetItem(1)->GetData();
        EXPECT_EQ(cs[0], 0xFF);
        EXPECT_EQ(cs[1], 0x4F);
    }
}

// Inverts frame 17 of 50 in a compressed file opened on demand, saves it and lets dcmdjpeg decode
// the result. Because the coding is lossless, any other frame that differs from the source was
// damaged by the store or the save.
TEST(EncodeStore, OneFrameOfLongJPEGLosslessFileChangesAlone)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcjpeg");
    VL_REQUIRE_TOOL("dcmdjpeg");
    vltest::ScratchDir dir;
    const QString jpeg = dir.file("long.dcm");
    ASSERT_TRUE(codecfix::RunPeer("dcmcjpeg", {"+e1", Small().file("long16.dcm"), jpeg}));
    CDicomFile f;
    ASSERT_TRUE(f.OpenOnDemand(jpeg, true));
    ASSERT_EQ(f.m_nFrames, 50u);
    MCImage* frame = f.GetDecodedFrame(17);
    ASSERT_NE(frame, nullptr);
    // The edit is made on a copy, so the image that GetDecodedFrame handed out does not change and
    // the new pixels can only arrive through SetFrameImage.
    MCImage edited(*frame);
    auto* px = reinterpret_cast<uint16_t*>(edited.GetPixels());
    // Source values lie below 4096, so 4095 - v stays in that range, for example 1000 becomes
    // 3095. No integer equals its own inverse here, so every pixel changes.
    for (int i = 0; i < 64 * 64; ++i)
        px[i] = uint16_t(4095 - px[i]);
    ASSERT_TRUE(f.SetFrameImage(17, &edited));
    // The frame decodes again from the stored stream, not from a stale cache.
    MCImage* again = f.GetDecodedFrame(17);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::memcmp(again->GetPixels(), edited.GetPixels(), 64 * 64 * 2), 0);
    ASSERT_TRUE(f.SaveAs(dir.file("saved.dcm")));
    ASSERT_TRUE(codecfix::RunPeer("dcmdjpeg", {dir.file("saved.dcm"), dir.file("plain.dcm")}));
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
a = pydicom.dcmread(sys.argv[1]).pixel_array.astype(int)
b = pydicom.dcmread(sys.argv[2]).pixel_array.astype(int)
print(' '.join(str(k) for k in range(a.shape[0]) if not np.array_equal(a[k], b[k])),
      int((b[17] == 4095 - a[17]).all()))
)PY", {Small().file("long16.dcm"), dir.file("plain.dcm")});
    // The script lists the frames that differ, then 1 if frame 17 is the exact inverse. "17 1"
    // thus means that this frame changed as intended and no other did.
    EXPECT_EQ(r.out.trimmed(), QByteArray("17 1")) << r.err.constData();
}

// A limit on file size stands in for the full disk: the write fails partway, SaveAs must report
// it, and the target must keep its old bytes.
TEST(EncodeStore, FullDiskLeavesTheOriginal)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    const QString path = dir.file("target.dcm");
    ASSERT_TRUE(QFile::copy(Small().file("long16.dcm"), path));
    const QByteArray original = vltest::ReadFileBytes(path);
    // The limit and the ignored signal apply to a whole process, so they are confined to a child
    // and the other tests keep normal conditions.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default, passing the limit raises SIGXFSZ and kills the process. With the signal
        // ignored the write returns an error instead, which is what SaveAs has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        CDicomFile f;
        if (!f.OpenAndDecode(path, true))
            _exit(3);
        if (!f.EncodeFramesToPixelData(f.m_ppFrameImages, f.m_nFrameCount))
            _exit(4);
        // The limit comes after decoding and encoding, so only the save can meet it. The pixels
        // alone take 50 x 64 x 64 x 2 = 409600 bytes, well over the 65536 allowed.
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Exit code 0 means that the save failed as it should, 1 that it claimed success; 3 and 4
        // mark failures before it. _exit skips the exit handlers and static destructors inherited
        // from the parent.
        _exit(f.SaveAs(path) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);   // the save reported its failure
    EXPECT_EQ(vltest::ReadFileBytes(path), original);
    // Only target.dcm may remain: a failed save must not leave a partial or temporary file beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

}  // namespace

namespace {

// Puts a palette descriptor into a greyscale data set. SaveAs must leave it out of the file, yet
// the data set in memory must still hold it afterwards.
TEST(EncodeStore, SaveKeepsPaletteTablesOutOfGreyFiles)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmdump");
    CDicomFile f;
    ASSERT_TRUE(f.Read(Small().file("mono8x2.dcm")));
    const uint8_t descriptor[6] = {0, 1, 0, 0, 16, 0};
    CDicomTag t(0x0028, 0x1101);
    t.SetValue(6, descriptor);
    ASSERT_TRUE(f.InsertTag(&t));
    vltest::ScratchDir dir;
    ASSERT_TRUE(f.SaveAs(dir.file("grey.dcm")));
    EXPECT_NE(f.FindTag(0x0028, 0x1101), nullptr);   // back in the data set
    const vltest::ToolResult r = vltest::RunTool("dcmdump", {"-q", dir.file("grey.dcm")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.out.contains("(0028,1101)")) << r.out.constData();
    // Finding the pixel data in the dump shows that the listing got past group 0028, so the
    // missing descriptor is not due to a dump that broke off early.
    EXPECT_TRUE(r.out.contains("(7fe0,0010)")) << r.out.constData();
}

}  // namespace
