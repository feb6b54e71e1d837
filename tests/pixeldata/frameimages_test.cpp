// Frame images of native files against what pydicom decodes from the same
// files, and the three decoding modes.
#include "dicom/dicomfile.h"
#include "fixtures.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"
#include "support/testsupport.h"
#include <QFile>
#include <cstring>
#include <fstream>
#include <string>

using pixeltest::MakeWithPydicom;
using pixeltest::NativeFixtureDir;
using pixeltest::PydicomPreamble;

namespace {

// The second and third modes both go through OpenOnDemand and differ in its second argument, which
// says whether the pixel data is kept or read again from the file.
enum class Mode { DecodeAll, OnDemandKeep, OnDemandReread };

const char* ModeName(Mode m)
{
    return m == Mode::DecodeAll ? "decode all" : m == Mode::OnDemandKeep ? "on demand, kept" : "on demand, re-read";
}

// The true passed to OpenAndDecode asks for the frame images at once. With false, as the
// truncated-frame test below shows, the file opens with m_ppFrameImages still null.
bool Open(CDicomFile& f, const QString& path, Mode m)
{
    return m == Mode::DecodeAll ? f.OpenAndDecode(path, true) : f.OpenOnDemand(path, m == Mode::OnDemandKeep);
}

// Copies as many bytes as the block's own header states, so a wrong pixelBytes makes the
// comparison with the expected bytes fail on length. The copy stays valid after the image is
// released.
QByteArray Pixels(const MCImage* image)
{
    const MCImageBlock* b = image->GetBlock();
    const MCImageHeader h = MCImageHeader::Read(b);
    return QByteArray(reinterpret_cast<const char*>(GetImageBlockPixels(b)), int(h.pixelBytes));
}

// Every pixel through the image's own palette, as R, G, B.
QByteArray PaletteRgb(const MCImage* image)
{
    const MCImageBlock* b = image->GetBlock();
    const MCImageHeader h = MCImageHeader::Read(b);
    const unsigned char* pal = GetImageBlockPalette(b);
    const unsigned char* px = GetImageBlockPixels(b);
    // Pixels are walked as one run of width times height, with no padding between rows.
    const uint32_t n = h.width * h.height;
    // An 8-bit image is taken to have a full 256-entry palette whatever its header says; for
    // 16-bit indices the count comes from paletteEntries.
    const uint32_t entries = h.bitsPerPixel == 8 ? 256 : h.paletteEntries;
    QByteArray rgb;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = px[k];
        // A 16-bit index is stored low byte first: the bytes 0x34 0x12 give 0x1234.
        if (h.bitsPerPixel == 16)
            i = uint32_t(px[2 * k] | px[2 * k + 1] << 8);
        // A missing palette or an index past its end returns a text in place of colours. The
        // caller's comparison then fails, and nothing is read beyond the table.
        if (!pal || i >= entries)
            return "index outside the palette";
        // Entries are four bytes apart, so index 3 starts at byte 12. The fourth byte of an entry
        // is not compared.
        rgb.append(char(pal[4 * i])).append(char(pal[4 * i + 1])).append(char(pal[4 * i + 2]));
    }
    return rgb;
}

// Returns the process-wide rchar counter, which Linux raises by the size of every read call, even
// when the data comes from the page cache. It grows over the life of the process, so callers take
// a reading before and after and use the difference.
uint64_t BytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    // Each line is a name with its colon and a number, split at white space, which is why the key
    // compared below includes the colon.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

}  // namespace

// Each fixture is opened in each mode and compared frame by frame. The .expected and .rgb files
// hold the frames back to back at equal size, so frame n is found by offset alone.
TEST(FrameImages, NativeFixturesMatchPydicom)
{
    VL_REQUIRE_PYDICOM();
    const QString dir = NativeFixtureDir();
    ASSERT_FALSE(dir.isEmpty());
    // The bits field is the depth of the frame image, not of the stored samples: the packed
    // fixture, for one, must come out at 16. The palette flag adds a second comparison, of the
    // colours reached through the palette.
    struct Case { const char* name; int bits; bool palette; bool monochrome1; };
    const Case cases[] = {
        {"mono2_8", 8, false, false},          {"mono1_8", 8, false, true},
        {"mono2_12packed", 16, false, false},  {"mono2_16u", 16, false, false},
        {"mono2_16s", 16, false, false},       {"mono2_16s_implicit", 16, false, false},
        {"mono2_16u_bigendian", 16, false, false},
        {"rgb_planar0", 24, false, false},     {"rgb_planar1", 24, false, false},
        {"ybr_full_planar0", 24, false, false}, {"ybr_full_planar1", 24, false, false},
        {"ybr_full_422", 24, false, false},
        {"argb_planar0", 32, false, false},    {"argb_planar1", 32, false, false},
        {"cmyk_planar0", 32, false, false},    {"cmyk_planar1", 32, false, false},
        {"palette8_lut8", 8, true, false},     {"palette8_lut16", 8, true, false},
        {"palette16_lut8", 16, true, false},   {"palette16_lut16", 16, true, false},
    };
    for (const Case& c : cases) {
        const QString path = dir + '/' + c.name + ".dcm";
        const QByteArray expected = vltest::ReadFileBytes(dir + '/' + c.name + ".expected");
        const QByteArray expectedRgb = c.palette ? vltest::ReadFileBytes(dir + '/' + c.name + ".rgb") : QByteArray();
        for (Mode mode : {Mode::DecodeAll, Mode::OnDemandKeep, Mode::OnDemandReread}) {
            SCOPED_TRACE(std::string(c.name) + ", " + ModeName(mode));
            // A new object for each mode, so that no frame decoded in one mode can satisfy the
            // checks of the next.
            CDicomFile f;
            ASSERT_TRUE(Open(f, path, mode));
            const uint32_t frames = f.m_nFrames;
            // More than one frame is needed for two reasons: frame offsets other than 0 get
            // tested, and a single-frame file opened for re-reading would not keep its pixel data
            // element, which the last check of this loop expects. It also rules out a division by
            // zero just below.
            ASSERT_GT(frames, 1u);
            ASSERT_EQ(expected.size() % frames, 0);
            const int frameBytes = int(expected.size() / frames);
            for (uint32_t n = 0; n < frames; ++n) {
                SCOPED_TRACE(n);
                const MCImage* image = f.GetDecodedFrame(n);
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->GetBitsPerPixel(), c.bits);
                EXPECT_EQ(GetBlockField<uint8_t>(image->GetBlock(), MCBlockOffset::Monochrome1), c.monochrome1 ? 1 : 0);
                // Fails on a difference in length as well as in content, since Pixels returns the
                // length the image claims.
                EXPECT_TRUE(Pixels(image) == expected.mid(n * frameBytes, frameBytes));
                if (c.palette) {
                    const int rgbBytes = int(expectedRgb.size() / frames);
                    EXPECT_TRUE(PaletteRgb(image) == expectedRgb.mid(n * rgbBytes, rgbBytes));
                    // Only 8-bit palette images must report index -1. For 16-bit ones both sides
                    // become 0, so nothing is asked of them.
                    EXPECT_EQ(c.bits == 8 ? image->GetPaletteIndex() : 0, c.bits == 8 ? -1 : 0);
                }
            }
            // Decoded at once, the frame images are the only copy of the pixels.
            EXPECT_EQ(f.FindTag(0x7FE0, 0x0010) == nullptr, mode == Mode::DecodeAll);
        }
    }
}

// Opening from a memory buffer decodes at once: the entries of m_ppFrameImages are read directly,
// without a GetDecodedFrame call that could fill them on demand.
TEST(FrameImages, DecodeFromMemoryBlock)
{
    VL_REQUIRE_PYDICOM();
    const QString dir = NativeFixtureDir();
    ASSERT_FALSE(dir.isEmpty());
    const QByteArray bytes = vltest::ReadFileBytes(dir + "/mono2_16s.dcm");
    const QByteArray expected = vltest::ReadFileBytes(dir + "/mono2_16s.expected");
    CDicomFile f(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()));
    ASSERT_EQ(f.m_nFrames, 2u);
    ASSERT_NE(f.m_ppFrameImages, nullptr);
    ASSERT_NE(f.m_ppFrameImages[1], nullptr);
    // With two frames, the second starts at half of the expected bytes.
    EXPECT_TRUE(Pixels(f.m_ppFrameImages[1]) == expected.mid(expected.size() / 2));
}

// A frame that cannot be decoded leaves its entry null; the file falls back to
// on-demand decoding and keeps every byte of its pixel data.
TEST(FrameImages, UndecodableFramesFallBackKeepingPixelData)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // An RGBA frame takes 4 * 6 * 4 = 96 bytes. The 16-bit file counts its pixels upwards from 0
    // across three frames of 24, so a pixel's value tells both its frame and its position.
    const QString script = PydicomPreamble() + QStringLiteral(R"(
out = sys.argv[1]
ds = make(4, 6, frames=2, pi="RGBA", spp=4, bits=8)
save(ds, out + "/rgba.dcm", bytes(range(4 * 6 * 4 * 2)), "OB")
ds = make(4, 6, frames=3)
save(ds, out + "/mono16.dcm", np.arange(4 * 6 * 3, dtype="<u2").tobytes())
)");
    ASSERT_TRUE(MakeWithPydicom(script, {dir.path()}));

    {
        SCOPED_TRACE("RGBA has no frame image");
        CDicomFile f;
        // The open itself succeeds; that no image could be made shows in the flags and in the null
        // frames checked below.
        ASSERT_TRUE(f.OpenAndDecode(dir.file("rgba.dcm"), true));
        EXPECT_TRUE(f.m_bOnDemand);
        EXPECT_TRUE(f.m_bKeepPixelData);
        // The request to drop the pixel data must be withdrawn, because no frame image holds a
        // copy of it.
        EXPECT_FALSE(f.m_bDropPixelData);
        auto* pixels = dynamic_cast<CDicomTag7FE0*>(f.FindTag(0x7FE0, 0x0010));
        ASSERT_NE(pixels, nullptr);
        // Uncompressed data is held as one fragment per frame, here two.
        EXPECT_EQ(pixels->GetFragmentCount(), 2u);
        EXPECT_EQ(f.GetDecodedFrame(0), nullptr);
        EXPECT_EQ(f.GetDecodedFrame(1), nullptr);
    }
    {
        SCOPED_TRACE("a truncated last frame");
        CDicomFile f;
        // Opened without decoding, so that a fragment can be replaced before DecodeAllFrames runs.
        ASSERT_TRUE(f.OpenAndDecode(dir.file("mono16.dcm"), false));
        EXPECT_EQ(f.m_ppFrameImages, nullptr);
        auto* pixels = dynamic_cast<CDicomTag7FE0*>(f.FindTag(0x7FE0, 0x0010));
        ASSERT_NE(pixels, nullptr);
        // A whole frame needs 4 * 6 * 2 = 48 bytes, so 10 cannot fill it.
        void* shortFrame = VLAllocZero(10);
        pixels->SetFragment(2, shortFrame, 10);
        // Asks for the pixel data to be dropped after decoding. The failing third frame has to
        // override this, or frames 0 and 1 could not be decoded again below.
        f.m_bDropPixelData = true;
        // Returns true even though one frame fails. The failure is reported through m_bOnDemand
        // instead.
        ASSERT_TRUE(f.DecodeAllFrames());
        EXPECT_TRUE(f.m_bOnDemand);
        ASSERT_NE(f.FindTag(0x7FE0, 0x0010), nullptr);
        EXPECT_EQ(f.m_ppFrameImages[0], nullptr);   // released by the fall-back
        const MCImage* first = f.GetDecodedFrame(0);
        ASSERT_NE(first, nullptr);
        // Frame 0 was released by the fall-back, so this value comes from a new decoding of the
        // kept element. Its pixels count from 0, so pixel 5 holds 5.
        EXPECT_EQ(reinterpret_cast<const uint16_t*>(first->GetPixels())[5], 5);
        ASSERT_NE(f.GetDecodedFrame(1), nullptr);
        EXPECT_EQ(f.GetDecodedFrame(2), nullptr);
    }
}

// A compression that yields no frame images must still open, name its compression and keep its
// compressed data, so that the file loses nothing.
TEST(FrameImages, JpegLsOpensWithoutImagesAndKeepsItsData)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("gdcmconv");
    const QString dir = NativeFixtureDir();
    ASSERT_FALSE(dir.isEmpty());
    vltest::ScratchDir scratch;
    const QString path = scratch.file("jls.dcm");
    const vltest::ToolResult r = vltest::RunTool("gdcmconv", {"--jpegls", dir + "/mono2_16u.dcm", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    CDicomFile f;
    ASSERT_TRUE(f.OpenAndDecode(path, true));
    EXPECT_TRUE(f.IsCompressionName("JPEG-LS Lossless"));
    EXPECT_TRUE(f.m_bOnDemand);
    EXPECT_TRUE(f.m_bKeepPixelData);
    EXPECT_NE(f.FindTag(0x7FE0, 0x0010), nullptr);
    for (uint32_t n = 0; n < f.m_nFrames; ++n)
        EXPECT_EQ(f.GetDecodedFrame(n), nullptr);
}

TEST(FrameImages, NoFramesKeepsThePixelData)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // The 32 bytes would make one 4 x 4 frame of 16 bits, but without Rows there is no frame size
    // and the frame count becomes 0.
    const QString script = PydicomPreamble() + QStringLiteral(R"(
ds = make(4, 4)
del ds.Rows
save(ds, sys.argv[1] + "/norows.dcm", bytes(32))
)");
    ASSERT_TRUE(MakeWithPydicom(script, {dir.path()}));
    CDicomFile f;
    ASSERT_TRUE(f.OpenAndDecode(dir.file("norows.dcm"), true));
    EXPECT_EQ(f.m_nFrames, 0u);
    EXPECT_EQ(f.m_ppFrameImages, nullptr);
    // With a frame count of 0 even index 0 is out of range, which gives null and not an access
    // through the null image array.
    EXPECT_EQ(f.GetDecodedFrame(0), nullptr);
    // No frame image holds these bytes: dropping them would lose them on save.
    EXPECT_NE(f.FindTag(0x7FE0, 0x0010), nullptr);
}

// A value holding a whole frame more than (0028,0008) says: decoding every
// frame must not drop the element, or a save would lose that frame's bytes.
// A single pad byte is no such loss.
TEST(FrameImages, BytesBeyondTheClaimedFramesKeepThePixelData)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // The first file claims two frames of 4 * 4 * 2 = 32 bytes but holds 96, one frame too many.
    // The second has 9 bytes of pixels, which DICOM's rule of even value lengths pads to 10.
    const QString script = PydicomPreamble() + QStringLiteral(R"(
ds = make(4, 4, frames=2)
save(ds, sys.argv[1] + "/extra.dcm", bytes(range(96)))
ds = make(3, 3, bits=8)
save(ds, sys.argv[1] + "/padded.dcm", bytes(range(9)), vr="OB")
)");
    ASSERT_TRUE(MakeWithPydicom(script, {dir.path()}));
    CDicomFile extra;
    ASSERT_TRUE(extra.OpenAndDecode(dir.file("extra.dcm"), true));
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(extra.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    // 96 bytes held less 2 * 32 claimed leaves 32.
    EXPECT_EQ(pixels->GetExcessLength(), 32u);
    EXPECT_TRUE(extra.m_bOnDemand);
    for (uint32_t n = 0; n < 2; ++n) {
        const MCImage* image = extra.GetDecodedFrame(n);
        ASSERT_NE(image, nullptr) << n;
        const unsigned char* p = image->GetPixels();
        ASSERT_NE(p, nullptr);
        // Byte k of the file's pixel data has the value k, and frame n starts at byte 32n. For
        // frame 1 the first pixel is 32 | 33 << 8 = 0x2120, which equals 0x0100 + 0x0202 * 16.
        EXPECT_EQ(p[0] | p[1] << 8, 0x0100 + 0x0202 * (16 * int(n))) << n;
    }
    CDicomFile padded;
    ASSERT_TRUE(padded.OpenAndDecode(dir.file("padded.dcm"), true));
    EXPECT_EQ(padded.FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_FALSE(padded.m_bOnDemand);
}

TEST(FrameImages, OnDemandReadsAndReleasesFrames)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // Pixel k of the single frame holds 100k. The four frames of the other file count on from 0 to
    // 139, 35 pixels each.
    const QString script = PydicomPreamble() + QStringLiteral(R"(
out = sys.argv[1]
save(make(5, 7), out + "/single.dcm", (np.arange(35, dtype="<u2") * 100).tobytes())
save(make(5, 7, frames=4), out + "/multi.dcm", np.arange(140, dtype="<u2").tobytes())
)");
    ASSERT_TRUE(MakeWithPydicom(script, {dir.path()}));
    {
        SCOPED_TRACE("a single frame is read again from the file");
        CDicomFile f;
        ASSERT_TRUE(f.OpenOnDemand(dir.file("single.dcm"), false));
        // With one frame and no keeping, the element is left out entirely. The image array exists,
        // but its entry stays null until the frame is asked for.
        EXPECT_EQ(f.FindTag(0x7FE0, 0x0010), nullptr);
        EXPECT_FALSE(f.m_bDropPixelData);
        ASSERT_NE(f.m_ppFrameImages, nullptr);
        EXPECT_EQ(f.m_ppFrameImages[0], nullptr);
        // The second round shows that a released frame can be fetched again. Each fetch must also
        // leave the element absent, not bring it back into the data set.
        for (int round = 0; round < 2; ++round) {
            const MCImage* image = f.GetDecodedFrame(0);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(reinterpret_cast<const uint16_t*>(image->GetPixels())[34], 3400);
            EXPECT_EQ(f.FindTag(0x7FE0, 0x0010), nullptr);
            f.ReleaseFrameImage(0);
            EXPECT_EQ(f.m_ppFrameImages[0], nullptr);
        }
        EXPECT_EQ(f.GetDecodedFrame(1), nullptr);
    }
    {
        SCOPED_TRACE("several frames keep their element");
        CDicomFile f;
        ASSERT_TRUE(f.OpenOnDemand(dir.file("multi.dcm"), false));
        EXPECT_NE(f.FindTag(0x7FE0, 0x0010), nullptr);
        const MCImage* image = f.GetDecodedFrame(3);
        ASSERT_NE(image, nullptr);
        // Frame 3 starts after 3 * 35 = 105 pixels, and the values count from 0.
        EXPECT_EQ(reinterpret_cast<const uint16_t*>(image->GetPixels())[0], 105);
        // Asking for frame 3 must not decode the ones before it.
        EXPECT_EQ(f.m_ppFrameImages[0], nullptr);
    }
    {
        SCOPED_TRACE("a fully decoded file releases nothing");
        CDicomFile f;
        ASSERT_TRUE(f.OpenAndDecode(dir.file("multi.dcm"), true));
        EXPECT_EQ(f.FindTag(0x7FE0, 0x0010), nullptr);
        // With the element dropped, the images are the only copy of the pixels, so releasing one
        // has to do nothing.
        f.ReleaseFrameImage(2);
        EXPECT_NE(f.GetDecodedFrame(2), nullptr);
    }
}

TEST(FrameImages, FirstFrameOnlyReadsOneFrame)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // Pixel k of frame f is (7f + k) modulo 65536, so neighbouring frames differ. A frame takes
    // 128 * 128 * 2 = 32768 bytes, about 9.8 million for the 300.
    const QString script = PydicomPreamble() + QStringLiteral(R"(
frames = 300
a = (np.arange(frames, dtype=np.uint32)[:, None, None] * 7 + np.arange(128 * 128, dtype=np.uint32).reshape(1, 128, 128)) % 65536
save(make(128, 128, frames=frames), sys.argv[1] + "/long.dcm", a.astype("<u2").tobytes())
)");
    ASSERT_TRUE(MakeWithPydicom(script, {dir.path()}));
    const QString path = dir.file("long.dcm");
    const uint64_t fileSize = uint64_t(QFile(path).size());
    ASSERT_GT(fileSize, 300u * 32768u);

    CDicomFile f;
    // Taken right before the open, since the counter covers the whole process and would include
    // the reading done while the fixture was made.
    const uint64_t before = BytesReadByProcess();
    ASSERT_TRUE(f.OpenFirstFrame(path));
    const uint64_t read = BytesReadByProcess() - before;
    // A twentieth of the file is about 15 frames' worth: room for the header and read-ahead, but
    // far from a read of the whole value.
    EXPECT_LT(read, fileSize / 20) << "bytes read: " << read;
    EXPECT_TRUE(f.m_bFirstFrameOnly);
    // The frame count stays as the header claims, while the element below holds a single fragment.
    // Code that walks the frames must therefore expect null for those not read.
    EXPECT_EQ(f.m_nFrames, 300u);
    auto* pixels = dynamic_cast<CDicomTag7FE0*>(f.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->GetFragmentCount(), 1u);
    // Frame 1 is missing, so decode-all fell back to on demand and freed frame 0 ...
    EXPECT_TRUE(f.m_bOnDemand);
    EXPECT_TRUE(f.m_bKeepPixelData);
    ASSERT_NE(f.m_ppFrameImages, nullptr);
    EXPECT_EQ(f.m_ppFrameImages[0], nullptr);
    // ... which decodes again from the kept first frame, without the file.
    const uint64_t beforeFrame = BytesReadByProcess();
    const MCImage* first = f.GetDecodedFrame(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(first->GetPixels())[300], 300);
    EXPECT_EQ(f.GetDecodedFrame(1), nullptr);
    EXPECT_EQ(f.GetDecodedFrame(299), nullptr);
    // The limit equals two frames. It cannot be zero, because reading /proc/self/io itself adds to
    // the counter.
    EXPECT_LT(BytesReadByProcess() - beforeFrame, 65536u);
}

TEST(FrameImages, AspectRatioScalesTheHeightBelowAndAboveOne)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // The ratio is vertical to horizontal pixel size, so the height is multiplied by it and the
    // width stays: 10 * 4 / 5 = 8 rows and 10 * 2 / 1 = 20. The lookup tables are identity ramps
    // of 256 entries starting at index 0, 8 bits each.
    const QString script = PydicomPreamble() + QStringLiteral(R"(
out = sys.argv[1]
for name, ratio in (("four_fifths", "4\\5"), ("double", "2\\1")):
    ds = make(10, 6, frames=2, bits=8)
    ds.PixelAspectRatio = ratio.split("\\")
    save(ds, out + "/" + name + ".dcm", bytes(range(120)), "OB")
ds = make(10, 6, pi="PALETTE COLOR", bits=8)
ds.PixelAspectRatio = ["4", "5"]
for d, t in ((0x00281101, 0x00281201), (0x00281102, 0x00281202), (0x00281103, 0x00281203)):
    ds.add_new(d, "US", [256, 0, 8])
    ds.add_new(t, "OW", bytes(range(256)))
save(ds, out + "/palette.dcm", bytes(range(60)), "OB")
)");
    ASSERT_TRUE(MakeWithPydicom(script, {dir.path()}));
    struct Case { const char* file; uint32_t width; uint32_t height; };
    for (const Case& c : {Case{"four_fifths.dcm", 6, 8}, Case{"double.dcm", 6, 20}, Case{"palette.dcm", 6, 8}}) {
        SCOPED_TRACE(c.file);
        CDicomFile all;
        ASSERT_TRUE(all.OpenAndDecode(dir.file(c.file), true));
        const MCImage* image = all.GetDecodedFrame(0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        CDicomFile lazy;
        ASSERT_TRUE(lazy.OpenOnDemand(dir.file(c.file), true));
        ASSERT_NE(lazy.GetDecodedFrame(0), nullptr);
        // Frames decoded on demand keep the stored height of 10. The scaling belongs to decoding
        // the whole file, so the two modes differ in image size for the same file.
        EXPECT_EQ(lazy.GetDecodedFrame(0)->GetHeight(), 10u);
    }
    // Nearest neighbour keeps palette indices among the stored ones.
    CDicomFile palette;
    ASSERT_TRUE(palette.OpenAndDecode(dir.file("palette.dcm"), true));
    const MCImage* image = palette.GetDecodedFrame(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPaletteIndex(), -1);
    // The scaled image has 6 * 8 = 48 pixels. Stored index 6r + c leaves c modulo 6, so copying
    // whole rows keeps each pixel's remainder equal to its column. Averaging rows 0 and 1 would
    // give 3 in column 0 and fail.
    for (uint32_t k = 0; k < 48; ++k)
        EXPECT_EQ(image->GetPixels()[k] % 6, k % 6);
}

TEST(FrameImages, FailedOpenLeavesTheFileCleared)
{
    vltest::ScratchDir dir;
    // 300 bytes reach past the 128-byte preamble, and where a DICOM file has its DICM mark there
    // are just x characters.
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("junk.dcm"), QByteArray(300, 'x')));
    CDicomFile f;
    EXPECT_FALSE(f.OpenAndDecode(dir.file("junk.dcm"), true));
    EXPECT_EQ(f.GetTagCount(), 0u);
    // The same object is used for three failing opens in a row, so each must leave it empty and
    // ready for the next.
    EXPECT_FALSE(f.OpenOnDemand(dir.file("missing.dcm"), false));
    EXPECT_EQ(f.GetTagCount(), 0u);
    EXPECT_FALSE(f.OpenFirstFrame(dir.file("missing.dcm")));
    EXPECT_EQ(f.GetDecodedFrame(0), nullptr);
}

// Headers that promise what the pixel data cannot hold give no images, keep
// the pixel data and cost no loop over a million missing frames.
TEST(FrameImages, ImpossibleLayoutsGiveNoImages)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // Each file breaks one rule: no bits per sample under a claim of a million frames, no columns,
    // RGB at 16 bits, and 4:2:2 colour with an odd width, where two neighbouring pixels share
    // their colour samples. The last two hold as many bytes as their headers call for, so length
    // alone does not reject them.
    const QString script = PydicomPreamble() + QStringLiteral(R"(
out = sys.argv[1]
ds = make(4, 4, frames=1000000, bits=8)
ds.BitsAllocated = 0
save(ds, out + "/nobits.dcm", bytes(16), "OB")
ds = make(4, 4, bits=8)
ds.Columns = 0
save(ds, out + "/nocolumns.dcm", bytes(16), "OB")
ds = make(4, 4, pi="RGB", spp=3, bits=16)
save(ds, out + "/rgb16.dcm", bytes(4 * 4 * 3 * 2))
ds = make(4, 4, pi="YBR_FULL_422", spp=3, bits=8)
ds.Columns = 3
save(ds, out + "/ybr422odd.dcm", bytes(4 * 3 * 2), "OB")
)");
    ASSERT_TRUE(MakeWithPydicom(script, {dir.path()}));
    for (const char* name : {"nobits.dcm", "nocolumns.dcm", "rgb16.dcm", "ybr422odd.dcm"}) {
        SCOPED_TRACE(name);
        CDicomFile f;
        // Opening still succeeds: the data set is usable, and the impossible layout shows only in
        // the missing images.
        ASSERT_TRUE(f.OpenAndDecode(dir.file(name), true));
        EXPECT_TRUE(f.m_bOnDemand);
        EXPECT_NE(f.FindTag(0x7FE0, 0x0010), nullptr);
        EXPECT_EQ(f.GetDecodedFrame(0), nullptr);
    }
}

// The frame images carry the default window in stored units; the file's
// window record and range follow the last frame decoded.
TEST(FrameImages, FramesCarryTheDefaultWindow)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // The pixels are multiples of 32. Frame 0 runs from 0 to 2016 and frame 1 from 64 * 32 = 2048
    // to 127 * 32 = 4064, so the recorded range tells which frame was decoded last.
    const QString script = PydicomPreamble() + QStringLiteral(R"(
ds = make(8, 8, frames=2)
ds.Modality = "CT"
ds.WindowCenter = "40"
ds.WindowWidth = "400"
ds.RescaleIntercept = "-1024"
ds.RescaleSlope = "1"
a = np.arange(128, dtype=np.uint32) * 32
save(ds, sys.argv[1] + "/ct.dcm", a.astype("<u2").tobytes())
)");
    ASSERT_TRUE(MakeWithPydicom(script, {dir.path()}));
    CDicomFile f;
    ASSERT_TRUE(f.OpenAndDecode(dir.file("ct.dcm"), true));
    const MCImage* second = f.GetDecodedFrame(1);
    ASSERT_NE(second, nullptr);
    const MCImageHeader h = MCImageHeader::Read(second->GetBlock());
    // The header's centre of 40 is a modality value. In stored units it is (40 + 1024) / 1 = 1064,
    // while the width is divided by the slope alone and stays 400.
    EXPECT_EQ(h.windowCenter, 1064);
    EXPECT_EQ(h.windowWidth, 400);
    // The centre's limits come from frame 1's range: its minimum, 2048, and twice its maximum,
    // 8128.
    EXPECT_EQ(f.m_Window.nLowestCenter, 2048);
    EXPECT_EQ(f.m_Window.nHighestCenter, 2 * 4064);
    EXPECT_EQ(f.m_nDecodedMin, 2048);
    EXPECT_EQ(f.m_nDecodedMax, 4064);
    // The way back: 1064 * 1 - 1024 = 40, and a stored 0 gives the intercept itself.
    EXPECT_EQ(f.ToModalityValue(h.windowCenter), 40);
    EXPECT_EQ(f.ToModalityValue(0), -1024);
}
