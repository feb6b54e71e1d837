// A multi-frame file opened with its first frame and the others decoded
// behind it, against the same file decoded whole: the same frames, the same
// file afterwards and the same bytes saved, whichever way the frames are taken.
#include "dicom/dicomfile.h"
#include "fixtures.h"
#include "imaging/mcimage.h"
#include "pixeldata/backgroundframes.h"
#include "pixeldata/parallelframes.h"
#include "support/testsupport.h"
#include <QDir>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using pixeltest::MakeWithPydicom;
using pixeltest::NativeFixtureDir;
using pixeltest::PydicomPreamble;

namespace {

// What an image is: its description and every byte of pixels and palette.
std::string Describe(const MCImage* image)
{
    // A missing image and one without a block both read "none", so two frames that failed to
    // decode compare as equal.
    if (!image || !image->GetBlock())
        return "none";
    const MCImageBlock* b = image->GetBlock();
    const MCImageHeader h = MCImageHeader::Read(b);
    std::string s = std::to_string(h.width) + "x" + std::to_string(h.height) + "x" + std::to_string(h.bitsPerPixel)
                  + " m" + std::to_string(h.monochrome1) + " s" + std::to_string(h.isSigned) + " k"
                  + std::to_string(h.kind) + " p" + std::to_string(h.planar) + " w" + std::to_string(h.windowCenter)
                  + "/" + std::to_string(h.windowWidth) + " r" + std::to_string(h.minimum) + ".."
                  + std::to_string(h.maximum) + " e" + std::to_string(h.paletteEntries) + " a"
                  + std::to_string(h.aspectRatio) + " ";
    // Built with an explicit length, so zero bytes among the pixels do not end the string early.
    std::string bytes(reinterpret_cast<const char*>(GetImageBlockPixels(b)), h.pixelBytes);
    // An 8-bit image adds a full table of 256 entries, 1024 bytes, whatever paletteEntries says;
    // other depths add only the entries counted there.
    if (const unsigned char* pal = GetImageBlockPalette(b))
        bytes.append(reinterpret_cast<const char*>(pal), 4 * (h.bitsPerPixel == 8 ? 256 : h.paletteEntries));
    // std::hash need not give the same value in another run of the program, so these texts may be
    // compared with each other but not stored as expected values. The size stands beside the hash
    // so a difference in length shows in the failure message.
    return s + "bytes " + std::to_string(bytes.size()) + " hash " + std::to_string(std::hash<std::string>()(bytes));
}

// The file's state a decoding leaves.
std::string State(const CDicomFile& f)
{
    const MCPixelWindow& w = f.m_Window;
    // Everything goes into one string, so a single EXPECT_EQ prints both states whole. The three
    // flags add their word only when set, and the tag count catches an element gained or lost
    // elsewhere in the file.
    return "window " + std::to_string(w.nCenter) + " " + std::to_string(w.nWidth) + " " + std::to_string(w.nDefaultCenter)
         + " " + std::to_string(w.nDefaultWidth) + " " + std::to_string(w.nLowestCenter) + " "
         + std::to_string(w.nHighestCenter) + " " + std::to_string(w.nLowestWidth) + " "
         + std::to_string(w.nHighestWidth) + " range " + std::to_string(f.m_nDecodedMin) + ".."
         + std::to_string(f.m_nDecodedMax) + " pixel data " + (f.FindTag(0x7FE0, 0x0010) ? "kept" : "dropped")
         + " slots " + std::to_string(f.m_nFrameCount) + " kind " + std::to_string(f.m_nContentKind)
         + (f.m_bOnDemand ? " on demand" : "") + (f.m_bDropPixelData ? " drop" : "")
         + (f.m_bKeepPixelData ? " keep" : "") + " tags " + std::to_string(f.GetTagCount());
}

// The orders in which the frames are asked for. LastFirst starts at the end, AfterCancel cancels
// before the first frame is taken, and FinishOnly takes none and leaves every frame to Finish.
enum class Take { InOrder, LastFirst, AfterCancel, FinishOnly };

// Opens path both ways and compares; false when the road did not take the file.
bool CompareWithWholeDecode(const QString& path, Take take, const QString& saveDir)
{
    // The reference: the same path decoded whole by one call. Every later check compares against
    // it.
    CDicomFile whole;
    EXPECT_TRUE(whole.OpenAndDecode(path, true));
    CDicomFile file;
    std::unique_ptr<MCBackgroundFrames> frames = MCBackgroundFrames::Open(file, path);
    // A refused file must come back with no tags at all, not half read. The caller learns of the
    // refusal from the false returned here, and none of the comparisons below run for it.
    if (!frames) {
        EXPECT_EQ(file.GetTagCount(), 0u);
        return false;
    }
    const uint32_t count = frames->FrameCount();
    EXPECT_EQ(count, whole.m_nFrames);
    // Read straight from the file's slot, before any TakeFrame: frame 0 has to be there as soon as
    // Open returns.
    EXPECT_EQ(Describe(file.m_ppFrameImages[0]), Describe(whole.GetDecodedFrame(0))) << "frame 0 before the rest";
    // Cancelling does not end the object's use. The loop and the Finish below still run and must
    // deliver every frame.
    if (take == Take::AfterCancel) {
        frames->Cancel();
        EXPECT_TRUE(frames->IsCancelled());
    }
    // With FinishOnly the condition fails at once and no frame is taken here.
    for (uint32_t i = 0; i < count && take != Take::FinishOnly; ++i) {
        // With 5 frames, LastFirst turns i = 0, 1, 2, 3, 4 into n = 4, 3, 2, 1, 0.
        const uint32_t n = take == Take::LastFirst ? count - 1 - i : i;
        EXPECT_EQ(Describe(frames->TakeFrame(n)), Describe(whole.GetDecodedFrame(n))) << "frame " << n;
    }
    uint32_t lastReport = 0;
    bool ordered = true;
    // The callback gets the number of frames done and returns true to go on. The reports may
    // repeat a number but not fall back or pass count, and the last one must equal count, also
    // when every frame was taken beforehand.
    EXPECT_TRUE(frames->Finish([&](uint32_t done) {
        ordered = ordered && done >= lastReport && done <= count;
        lastReport = done;
        return true;
    }));
    EXPECT_TRUE(ordered);
    EXPECT_EQ(lastReport, count);
    EXPECT_EQ(frames->FramesDone(), count);
    // The slots are read again after Finish, which checks that the frames now belong to the file
    // itself, in their right places, whichever way they were taken.
    for (uint32_t n = 0; n < count; ++n)
        EXPECT_EQ(Describe(file.m_ppFrameImages[n]), Describe(whole.GetDecodedFrame(n))) << "frame " << n << " after";
    // Compared only now, once Finish has returned and all frames are in.
    EXPECT_EQ(State(file), State(whole));
    // The frames object goes before the saves, so the file has to hold all it needs without it.
    frames.reset();
    // Both saved: the same bytes.
    const QString a = saveDir + "/whole.dcm", b = saveDir + "/behind.dcm";
    EXPECT_TRUE(whole.SaveAs(a));
    EXPECT_TRUE(file.SaveAs(b));
    EXPECT_TRUE(vltest::ReadFileBytes(a) == vltest::ReadFileBytes(b)) << "saved bytes differ";
    return true;
}

// Multi-frame files made here: native in each layout the road reads from disk,
// and the same run through the codecs.
QString MultiFrameFixtures(vltest::ScratchDir& dir)
{
    // Each array's shape is frames, rows, columns, matching the make call before it. Three frames
    // of 10 x 12 samples at 2 bytes need 720 bytes: short.dcm gets 680 of them and extra.dcm gets
    // 724, so both disagree with their own header.
    const QString script = PydicomPreamble() + QStringLiteral(R"(
out = sys.argv[1]
rng = np.random.default_rng(11)
ds = make(48, 40, frames=40)
save(ds, out + "/grey16.dcm", rng.integers(0, 4096, (40, 48, 40), dtype=np.uint16).tobytes())
ds = make(33, 31, frames=7, signed=1)
ds.RescaleIntercept = -1024
ds.RescaleSlope = 1
save(ds, out + "/signed16_oddsize.dcm", rng.integers(-2000, 3000, (7, 33, 31), dtype=np.int16).tobytes())
ds = make(20, 30, frames=5, bits=8)
save(ds, out + "/grey8.dcm", rng.integers(0, 256, (5, 20, 30), dtype=np.uint8).tobytes(), "OB")
ds = make(16, 24, frames=6, pi="RGB", spp=3, bits=8)
save(ds, out + "/rgb.dcm", rng.integers(0, 256, (6, 16, 24, 3), dtype=np.uint8).tobytes(), "OB")
ds = make(16, 24, frames=4, pi="MONOCHROME1")
ds.PixelAspectRatio = [2, 1]
save(ds, out + "/mono1_aspect.dcm", rng.integers(0, 65536, (4, 16, 24), dtype=np.uint16).tobytes())
ds = make(10, 12, frames=3)
ds.is_implicit_VR = True
ds.file_meta.TransferSyntaxUID = "1.2.840.10008.1.2"
save(ds, out + "/implicit.dcm", rng.integers(0, 1000, (3, 10, 12), dtype=np.uint16).tobytes())
ds = make(10, 12, frames=3)
save(ds, out + "/short.dcm", rng.integers(0, 1000, (3, 10, 12), dtype=np.uint16).tobytes()[:-40])
ds = make(10, 12, frames=3)
save(ds, out + "/extra.dcm", rng.integers(0, 1000, (3, 10, 12), dtype=np.uint16).tobytes() + b"\1\2\3\4")
)");
    // The empty path tells the test that no fixtures were made; it stops there.
    if (!MakeWithPydicom(script, {dir.path()}))
        return {};
    // Three of the native files are also coded as RLE and as lossless JPEG, so grey16.dcm gives
    // grey16_rle.dcm and grey16_jpegll.dcm. Lossless coding keeps the samples of the source.
    for (const char* name : {"grey16", "grey8", "rgb"}) {
        const QString from = dir.file(QString::fromLatin1(name) + ".dcm");
        EXPECT_EQ(vltest::RunTool("dcmcrle", {from, dir.file(QString::fromLatin1(name) + "_rle.dcm")}).exitCode, 0);
        EXPECT_EQ(vltest::RunTool("dcmcjpeg", {"+e1", from, dir.file(QString::fromLatin1(name) + "_jpegll.dcm")}).exitCode, 0);
    }
    return dir.path();
}

}  // namespace

// Runs every fixture, the ones made above and the shared native ones, through all four ways of
// taking frames. Afterwards it checks by name which files were accepted, since a refused file
// would otherwise pass without any frame having been compared.
TEST(BackgroundFrames, FramesFileAndSavedBytesMatchTheWholeDecoding)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcrle");
    VL_REQUIRE_TOOL("dcmcjpeg");
    // The saved copies go to a directory of their own, apart from the inputs that are listed
    // below.
    vltest::ScratchDir made, saves;
    const QString mine = MultiFrameFixtures(made);
    ASSERT_FALSE(mine.isEmpty());
    const QString native = NativeFixtureDir();
    ASSERT_FALSE(native.isEmpty());
    QStringList paths;
    for (const QString& dir : {mine, native})
        for (const QString& name : QDir(dir).entryList({"*.dcm"}, QDir::Files, QDir::Name))
            paths << dir + '/' + name;
    QStringList taken;
    for (const QString& path : paths) {
        for (Take take : {Take::InOrder, Take::LastFirst, Take::AfterCancel, Take::FinishOnly}) {
            SCOPED_TRACE((path + " way " + QString::number(int(take))).toStdString());
            // The comparison stands first in the condition so that it runs for all four ways. With
            // the operands swapped, && would skip it for every way but InOrder. The name is noted
            // once per file.
            if (CompareWithWholeDecode(path, take, saves.path()) && take == Take::InOrder)
                taken << QFileInfo(path).fileName();
        }
    }
    // The road takes every layout it reads, and leaves the files a whole read keeps apart.
    for (const char* name : {"grey16.dcm", "signed16_oddsize.dcm", "grey8.dcm", "rgb.dcm", "mono1_aspect.dcm",
                             "implicit.dcm", "grey16_rle.dcm", "grey8_rle.dcm", "rgb_rle.dcm", "grey16_jpegll.dcm",
                             "grey8_jpegll.dcm", "rgb_jpegll.dcm"})
        EXPECT_TRUE(taken.contains(QString::fromLatin1(name))) << name;
    // The pixel data of these two is 40 bytes under and 4 bytes over what their frames need, and
    // Open must refuse both.
    for (const char* name : {"short.dcm", "extra.dcm"})
        EXPECT_FALSE(taken.contains(QString::fromLatin1(name))) << name;
}

// Destroys the frames object at three different points while most of the 300 frames may still be
// undecoded, then the file. Each frame takes 128 x 128 x 2 = 32768 bytes.
TEST(BackgroundFrames, ClosedWhileDecodingStopsCleanly)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    const QString script = PydicomPreamble() + QStringLiteral(R"(
ds = make(128, 128, frames=300)
save(ds, sys.argv[1], np.random.default_rng(3).integers(0, 4096, (300, 128, 128), dtype=np.uint16).tobytes())
)");
    const QString path = dir.file("many.dcm");
    ASSERT_TRUE(MakeWithPydicom(script, {path}));
    CDicomFile whole;
    ASSERT_TRUE(whole.OpenAndDecode(path, true));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Held by pointer so the order of destruction is explicit: the frames object was opened on
        // this file and goes first, the file last.
        auto file = std::make_unique<CDicomFile>();
        std::unique_ptr<MCBackgroundFrames> frames = MCBackgroundFrames::Open(*file, path);
        ASSERT_NE(frames, nullptr);
        // At once; after a frame far ahead was waited for; after a cancelled wait for all.
        if (round == 1)
            EXPECT_EQ(Describe(frames->TakeFrame(250)), Describe(whole.GetDecodedFrame(250)));
        // The callback answers false at the first report of 20 or more, and Finish must then
        // return false instead of waiting for the rest.
        if (round == 2)
            EXPECT_FALSE(frames->Finish([](uint32_t done) { return done < 20; }));
        frames.reset();
        // The frames taken stay the file's; the others were never handed over.
        EXPECT_NE(file->m_ppFrameImages[0], nullptr);
        // Frame 299 is the last, and no round asks for it: round 1 takes only frame 250 and round
        // 2 gives up early.
        EXPECT_EQ(file->m_ppFrameImages[299], nullptr);
        file.reset();
    }
}

// One damaged frame among six: it must come back as null without harming its neighbours, and both
// ways of decoding must then keep the Pixel Data element they would otherwise drop.
TEST(BackgroundFrames, FrameThatDoesNotDecodeFailsWhenReachedAndKeepsThePixelData)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcrle");
    vltest::ScratchDir dir;
    const QString script = PydicomPreamble() + QStringLiteral(R"(
ds = make(32, 32, frames=6)
save(ds, sys.argv[1], np.random.default_rng(5).integers(0, 4096, (6, 32, 32), dtype=np.uint16).tobytes())
)");
    // Each file is made from the one before: native, then RLE, then RLE with one frame's header
    // damaged.
    const QString source = dir.file("source.dcm"), coded = dir.file("rle.dcm"), broken = dir.file("broken.dcm");
    ASSERT_TRUE(MakeWithPydicom(script, {source}));
    ASSERT_EQ(vltest::RunTool("dcmcrle", {source, coded}).exitCode, 0);
    // Frame 4's RLE header claims more segments than an RLE frame can hold.
    ASSERT_TRUE(MakeWithPydicom(QStringLiteral(R"(
import sys, pydicom
from pydicom.encaps import generate_pixel_data_frame, encapsulate
ds = pydicom.dcmread(sys.argv[1])
frames = [bytearray(f) for f in generate_pixel_data_frame(ds.PixelData, 6)]
frames[4][0:4] = (99).to_bytes(4, "little")
ds.PixelData = encapsulate([bytes(f) for f in frames])
ds.save_as(sys.argv[2])
)"), {coded, broken}));
    CDicomFile whole;
    // Opening succeeds despite the damaged frame, which shows up only as a null image.
    ASSERT_TRUE(whole.OpenAndDecode(broken, true));
    CDicomFile file;
    std::unique_ptr<MCBackgroundFrames> frames = MCBackgroundFrames::Open(file, broken);
    ASSERT_NE(frames, nullptr);
    for (uint32_t n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        MCImage* image = frames->TakeFrame(n);
        // Null for frame 4 and only for it. The next line then compares "none" with "none" there,
        // and real pixels for the other five.
        EXPECT_EQ(image == nullptr, n == 4);
        EXPECT_EQ(Describe(image), Describe(whole.GetDecodedFrame(n)));
    }
    // A frame that does not decode is no reason for Finish to return false, unlike a callback that
    // asks to stop.
    EXPECT_TRUE(frames->Finish());
    // As the whole decoding: the element stays, so a save loses none of it.
    EXPECT_NE(file.FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_NE(whole.FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_EQ(file.GetDecodedFrame(4), nullptr);
    frames.reset();
    // Asked again once the frames object is gone: closing it must not fill the failed slot either.
    EXPECT_EQ(file.GetDecodedFrame(4), nullptr);
}

namespace {

// Single-frame files whose pixel data ends them, sizes, ranges and windows differing, each
// line: path, the pixel value's offset and length, columns, rows, the lowest and highest
// sample, and the window (or "-").
const char* kSeriesWriter = R"PY(
import os
out, count = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(17)
for i in range(count):
    rows, cols = 24 + i, 40 - i
    ds = make(rows, cols, bits=16)
    ds.BitsStored, ds.HighBit = 12, 11
    px = rng.integers(30 * i, 600 + 200 * i, (rows, cols), dtype=np.uint16)
    window = "- -"
    if i % 3 == 1:
        ds.WindowCenter, ds.WindowWidth = 500 + i, 700 + 10 * i
        window = "%d %d" % (500 + i, 700 + 10 * i)
    path = os.path.join(out, "F%02d.dcm" % i)
    data = px.tobytes()
    save(ds, path, data)
    print(path, os.path.getsize(path) - len(data), len(data), cols, rows, int(px.min()), int(px.max()), window)
)PY";

// One line of the writer's output: where the pixel value lies in the file, and what the facts
// learnt from it must say. The center and width mean something only when window is true. File 1,
// for example, has 25 rows, 39 columns, 1950 bytes of pixels and the window 501/710.
struct Written {
    MCBackgroundFileFacts::Source source;
    uint32_t columns = 0, rows = 0;
    int32_t lowest = 0, highest = 0;
    bool window = false;
    int32_t center = 0, width = 0;
};

// Runs the writer and turns each printed line into a record, in the order the files were made. A
// failing script is only noted here; the caller must check the number of records.
std::vector<Written> WriteSeries(const QString& dir, int count)
{
    const vltest::ToolResult made = vltest::RunPython(PydicomPreamble() + QString::fromLatin1(kSeriesWriter),
                                                      {dir, QString::number(count)});
    EXPECT_EQ(made.exitCode, 0) << made.err.constData();
    std::vector<Written> files;
    for (const QString& line : QString::fromUtf8(made.out).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ');
        // A line has nine fields because the window always prints two words, "- -" when there is
        // none. A space in the directory's path would give more fields, and then the whole list
        // comes back empty.
        if (f.size() != 9)
            return {};
        Written w;
        // The offset was printed as the file's size less the data's length, which holds because
        // the pixel data ends the file.
        w.source = {f[0], f[1].toULongLong(), f[2].toULongLong()};
        w.columns = f[3].toUInt();
        w.rows = f[4].toUInt();
        w.lowest = f[5].toInt();
        w.highest = f[6].toInt();
        w.window = f[7] != "-";
        // For "-" toInt gives 0, so both window values stay 0 when the file has none.
        w.center = f[7].toInt();
        w.width = f[8].toInt();
        files.push_back(w);
    }
    return files;
}

// The built flag comes first, as "1" or "0", and the test below reads the first character of this
// text to tell a failure. Keep it in front.
std::string DescribeFacts(const MCBackgroundFileFacts::Facts& f)
{
    return std::to_string(f.built) + " " + std::to_string(f.width) + "x" + std::to_string(f.height) + " block "
         + std::to_string(f.block.windowCenter) + "/" + std::to_string(f.block.windowWidth) + " "
         + std::to_string(f.block.minimum) + ".." + std::to_string(f.block.maximum) + " range "
         + std::to_string(f.file.range) + " " + std::to_string(f.file.lowest) + ".." + std::to_string(f.file.highest)
         + " window " + std::to_string(f.file.window) + " " + std::to_string(f.file.value.nCenter) + "/"
         + std::to_string(f.file.value.nWidth);
}

}  // namespace

// The facts of many files' frames learnt by several workers at once, taken in any order or
// after a Cancel, are those pydicom reads in the files and those built on the taker's thread;
// a file that is gone or has no pixel value is learnt as one that does not decode.
TEST(BackgroundFileFacts, WorkersLearnWhatPydicomReadsInEveryFile)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    constexpr int kCount = 16;
    const std::vector<Written> files = WriteSeries(dir.path(), kCount);
    ASSERT_EQ(files.size(), size_t(kCount));
    std::vector<MCBackgroundFileFacts::Source> sources;
    for (const Written& w : files)
        sources.push_back(w.source);
    // Two sources that cannot decode follow the sixteen good ones: a path that does not exist at
    // index 16, and a real file with a value length of 0 at index 17.
    sources.push_back({dir.file("gone.dcm"), files[0].source.valueOffset, files[0].source.valueLength});
    sources.push_back({files[1].source.path, files[1].source.valueOffset, 0});
    const uint32_t count = uint32_t(sources.size());
    // The first file holds 24 x 40 x 2 = 1920 bytes, so 3840 is passed for 18 frames and more than
    // one worker must be the answer. The check is skipped on a single hardware thread, and also
    // where the number is unknown and reported as 0.
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(ParallelFrameWorkers(count, 2 * sources[0].valueLength), 1u);
    }

    // Built on this thread alone: no worker runs before Begin.
    std::vector<std::string> here;
    {
        std::unique_ptr<MCBackgroundFileFacts> alone = MCBackgroundFileFacts::Create(sources);
        ASSERT_NE(alone, nullptr);
        // These texts become the reference for every way tried below, the two failing sources
        // included.
        for (uint32_t n = 0; n < count; ++n)
            here.push_back(DescribeFacts(alone->Take(n)));
        // The sources that failed count as done too.
        EXPECT_EQ(alone->Done(), count);
    }
    for (uint32_t n = 0; n < uint32_t(kCount); ++n) {
        SCOPED_TRACE(n);
        const Written& w = files[n];
        // Each good file also goes alone through an object of its own, so its facts can be checked
        // against the numbers the writer printed and not only against other results of the same
        // code.
        std::unique_ptr<MCBackgroundFileFacts> one = MCBackgroundFileFacts::Create({w.source});
        const MCBackgroundFileFacts::Facts f = one->Take(0);
        EXPECT_TRUE(f.built);
        EXPECT_EQ(f.width, w.columns);
        EXPECT_EQ(f.height, w.rows);
        EXPECT_TRUE(f.file.range);
        EXPECT_EQ(f.file.lowest, w.lowest);
        EXPECT_EQ(f.file.highest, w.highest);
        EXPECT_EQ(f.block.minimum, w.lowest);
        EXPECT_EQ(f.block.maximum, w.highest);
        // Every third file from file 1 on carries a window; file 4 has 504/740. For the others the
        // window's values are not checked.
        if (w.window) {
            EXPECT_EQ(f.file.value.nCenter, w.center);
            EXPECT_EQ(f.file.value.nWidth, w.width);
        }
    }
    EXPECT_EQ(here[kCount].substr(0, 1), "0");
    EXPECT_EQ(here[kCount + 1].substr(0, 1), "0");

    // AllBuiltFirst takes nothing until the workers have done everything, so each Take finds its
    // facts ready. CancelledAtOnce cancels right after Begin, and each Take must still answer.
    enum class Way { InOrder, LastFirst, AllBuiltFirst, CancelledAtOnce };
    for (Way way : {Way::InOrder, Way::LastFirst, Way::AllBuiltFirst, Way::CancelledAtOnce}) {
        SCOPED_TRACE(int(way));
        std::unique_ptr<MCBackgroundFileFacts> facts = MCBackgroundFileFacts::Create(sources);
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->Count(), count);
        facts->Begin();
        if (way == Way::CancelledAtOnce) {
            facts->Cancel();
            EXPECT_TRUE(facts->IsCancelled());
        }
        // Waits for the workers alone, without a single Take. The loop ends only because the
        // missing file and the empty value are counted as done as well.
        if (way == Way::AllBuiltFirst)
            while (facts->Done() < count)
                std::this_thread::yield();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = way == Way::LastFirst ? count - 1 - i : i;
            // Whoever learnt the facts, a worker or this thread, the text must equal the one built
            // on this thread alone.
            EXPECT_EQ(DescribeFacts(facts->Take(n)), here[n]) << "file " << n;
            EXPECT_TRUE(facts->IsDone(n));
        }
        // The total is exactly count, so no file may be counted twice.
        EXPECT_EQ(facts->Done(), count);
    }
}
