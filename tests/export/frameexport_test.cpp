// Frames as picture and JPEG 2000 files: the names they take, PNG/BMP pixels against PIL and
// numpy windowing pydicom's pixels, JPEG quantization against PIL's own encoder, JPEG 2000
// round trips against opj_decompress and opj_dump, readers' refusals, Save As Image by
// extension, and a write stopped by a file-size limit.
#include "export/frameexport.h"

#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "pixeldata/jpeg2000file.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The overlay switches belong to the application, not to a document. They are off during each test
// because the exported pixels are compared with the plain windowed image, and on again afterwards
// for other tests in the same process.
class FrameExport : public testing::Test {
protected:
    void SetUp() override { ShowToggles(false); }
    void TearDown() override { ShowToggles(true); }
    // TearDown sets the switches to on, not to the values they had before SetUp.
    static void ShowToggles(bool on)
    {
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = on;
        AppShell().m_bShowROIs = on;
    }
    // Returns at most n bytes, fewer if the file is shorter and none if it cannot be opened, so a
    // missing file shows up as a failed comparison.
    QByteArray Head(const QString& path, int n) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
    }
    // A CT file of frames 64 x 48 with a rescale and a window: stored values 0 to 2000.
    QString WriteCt(int frames)
    {
        const QString path = m_dir.file(QStringLiteral("ct%1.dcm").arg(frames));
        // The fixed seed gives the same pixels on every run, and the upper bound 2001 is
        // exclusive. The rescale turns 0 to 2000 into -1024 to 976, while the window 40/400 spans
        // about -160 to 239, so samples fall below, inside and above it.
        const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n = sys.argv[1], int(sys.argv[2])
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'CT'; ds.PatientName = 'Export^Test'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = 48; ds.Columns = 64; ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15
ds.PixelRepresentation = 0
ds.RescaleIntercept = '-1024'; ds.RescaleSlope = '1'
ds.WindowCenter = '40'; ds.WindowWidth = '400'
if n > 1: ds.NumberOfFrames = n
rng = np.random.default_rng(7)
ds.PixelData = rng.integers(0, 2001, size=(n, 48, 64)).astype(np.uint16).tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                       {path, QString::number(frames)});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a QString.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return path;
    }
    vltest::ScratchDir m_dir;
};

TEST(ExportNames, BaseNamesAndPerFrameNames)
{
    const struct {
        const char* path;
        const char* base;
    } cases[] = {{"C:\\a\\CT1.dcm", "CT1"},          {"/a/CT1.dcm", "CT1"},        {"IM.001", "IM.001"},
                 {"IM.000", "IM"},                   {"study.v2.dcm", "study.v2.dcm"}, {"a.b.c", "a.b"},
                 {"series.dicom", "series.dicom"}, {"I100", "I100"},             {"x.ab", "x.ab"},
                 {"averyveryverylongnamewithoutdot", "averyveryverylongnamewithoutdot"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetExportBaseName(QString::fromLatin1(c.path)), QString::fromLatin1(c.base)) << c.path;

    const QString out = QStringLiteral("/out/");
    // The last two arguments are the frame count and the frame's index from 0. A single frame
    // takes no number; index 2 of 3 becomes _0003.
    EXPECT_EQ(FrameExportFileName(out, ExportStem("/out/img.bmp"), "bmp", 1, 0), "/out/img.bmp");
    EXPECT_EQ(FrameExportFileName(out, ExportStem("/out/img.bmp"), "bmp", 3, 2), "/out/img_0003.bmp");
    // Dots inside the stem become underscores, so the one before the extension is the only dot
    // left in the name.
    EXPECT_EQ(FrameExportFileName(out, ExportStem("/out/a.b.jpg"), "jpg", 2, 0), "/out/a_b_0001.jpg");
    EXPECT_EQ(FrameExportFileName(out, ExportStem("/out/a.b.jpg"), "jpg", 1, 0), "/out/a_b.jpg");
    // Four digits are the least, not the most: index 10499 gives 10500 uncut.
    EXPECT_EQ(FrameExportFileName(out, "x", "png", 12000, 10499), "/out/x_10500.png");
}

// Single-frame and three-frame documents through the BMP and PNG formats: the named files,
// and pixels equal to the CT window applied by numpy to pydicom's pixels.
TEST_F(FrameExport, PngAndBmpEqualTheWindowOfPydicomPixels)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
    // One frame keeps the chosen name and several get numbered names, so both ways are run.
    for (const int frames : {1, 3}) {
        CVarloDICOMDoc doc;
        const QString ct = WriteCt(frames);
        ASSERT_TRUE(doc.OnOpenDocument(ct));
        // The last frame is made current so that the check after the export shows the position
        // restored. With three frames it has to be 2 again, wherever the export loop went in
        // between.
        doc.m_ImageSet.m_nCurrentPosition = frames - 1;
        for (const int command : {32787, 33316}) {
            const MCPictureExportFormat* format = PictureExportFormat(command);
            ASSERT_TRUE(format);
            const QString ext = QLatin1String(format->extension);
            const QString chosen = m_dir.file(QStringLiteral("img%1.%2").arg(frames).arg(ext));
            EXPECT_EQ(ExportFramesAsPictures(doc, chosen, *format, 75), frames);
            EXPECT_EQ(doc.m_ImageSet.m_nCurrentPosition, frames - 1);
            QStringList files;
            // The expected names are built here on their own, img3_0001 to img3_0003 for three
            // frames, and not with the function that the export uses.
            for (int i = 0; i < frames; ++i)
                files << (frames == 1 ? chosen : m_dir.file(QStringLiteral("img%1_%2.%3").arg(frames).arg(i + 1, 4, 10, QLatin1Char('0')).arg(ext)));
            // The script computes the expected levels from the file itself. Stored 1064 is 40
            // after the rescale: ((40 - 39.5) / 399 + 0.5) * 255 = 127.8, which rounds to 128.
            // Values up to -160 give 0 and those above 239 give 255. The files come in frame
            // order, so file k is compared with frame k, in each of the three colour channels.
            const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from PIL import Image
ds = pydicom.dcmread(sys.argv[1])
px = ds.pixel_array.reshape(-1, ds.Rows, ds.Columns).astype(np.int64)
v = px * int(ds.RescaleSlope) + int(ds.RescaleIntercept)
c, w = float(ds.WindowCenter), float(ds.WindowWidth)
# The linear VOI function of DICOM, rounded to the nearest level.
y = np.floor(((v - (c - 0.5)) / (w - 1) + 0.5) * 255 + 0.5)
y = np.where(v <= c - 0.5 - (w - 1) / 2, 0, np.where(v > c - 0.5 + (w - 1) / 2, 255, y))
want = np.clip(y, 0, 255).astype(np.uint8)
for k, f in enumerate(sys.argv[2:]):
    im = Image.open(f)
    got = np.asarray(im.convert('RGB'))
    assert im.size == (ds.Columns, ds.Rows), im.size
    for ch in range(3):
        bad = np.count_nonzero(got[:, :, ch] != want[k])
        assert bad == 0, (f, ch, bad)
print('same')
)PY",
                                                           QStringList{ct} + files);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            // The word is printed after the last comparison, so it shows that the script got to
            // its end.
            EXPECT_EQ(r.out.trimmed(), "same");
        }
    }
}

TEST_F(FrameExport, JpegAtQualityHasTheQuantizationOfPilAtThatQuality)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteCt(1)));
    // The export below is given q.jpeg, but the file is looked for as q.jpg: the extension comes
    // from the format, not from the chosen name.
    const QString jpeg = m_dir.file("q.jpg");
    EXPECT_EQ(ExportFramesAsPictures(doc, m_dir.file("q.jpeg"), *PictureExportFormat(32785), 75), 1);
    // Save As Image takes the document's quality through any case of the extension.
    const QString upper = m_dir.file("X.JPEG");
    EXPECT_TRUE(SaveCurrentFrameAsImage(doc, upper, doc.m_nJpegQuality));
    // PIL encodes the same picture again at the expected quality, and the first quantization
    // tables are compared. They depend on the quality and not on the pixels, so decoding
    // differences do not matter. The second file is held against 96, the quality expected from a
    // document nobody has changed.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, io
from PIL import Image
for path, q in ((sys.argv[1], 75), (sys.argv[2], 96)):
    im = Image.open(path)
    assert im.format == 'JPEG', im.format
    ref = io.BytesIO(); im.convert('RGB').save(ref, 'JPEG', quality=q); ref.seek(0)
    assert Image.open(ref).quantization[0] == im.quantization[0], path
print('same')
)PY",
                                                   {jpeg, upper});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "same");
}

// x.gif writes nothing; x.j2k a codestream; x.jp2 a JP2 file; a folder with dots changes nothing.
TEST_F(FrameExport, SaveAsImageByTheNamesExtension)
{
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteCt(1)));
    // An extension that is not supported has to be refused before a file is created, which the
    // next line checks.
    EXPECT_FALSE(SaveCurrentFrameAsImage(doc, m_dir.file("x.gif"), 96));
    EXPECT_FALSE(QFile::exists(m_dir.file("x.gif")));
    EXPECT_TRUE(SaveCurrentFrameAsImage(doc, m_dir.file("x.j2k"), 96));
    EXPECT_EQ(Head(m_dir.file("x.j2k"), 4), QByteArray("\xFF\x4F\xFF\x51", 4));
    EXPECT_TRUE(SaveCurrentFrameAsImage(doc, m_dir.file("x.jp2"), 96));
    // The length is given because the literal starts with zero bytes; without it the array would
    // end at the first one and be empty.
    EXPECT_EQ(Head(m_dir.file("x.jp2"), 12), QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12));
    // The dot in the folder's name must not be taken for the start of an extension. The file noext
    // below has none of its own and is refused.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("my.files"));
    const QString png = m_dir.file("my.files/x.png");
    EXPECT_TRUE(SaveCurrentFrameAsImage(doc, png, 96));
    EXPECT_EQ(Head(png, 4), QByteArray("\x89PNG", 4));
    EXPECT_FALSE(SaveCurrentFrameAsImage(doc, m_dir.file("my.files/noext"), 96));
}

// Quality 100 keeps every sample: RGB and signed 16-bit read back by our reader and by
// opj_decompress; opj_dump reports one signed 16-bit component.
TEST_F(FrameExport, Jpeg2000LosslessRoundTrips)
{
    VL_REQUIRE_TOOL("opj_decompress");
    VL_REQUIRE_TOOL("opj_dump");
    // Odd sizes make a colour row 21 * 3 = 63 bytes, not a multiple of four, so padding added or
    // expected at the end of a row would show as shifted samples.
    const uint32_t w = 21, h = 13;
    std::vector<uint8_t> rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t((i * 37) ^ (i >> 3));
    std::vector<int16_t> grey(w * h);
    // The samples run from -32768 at i = 0 to 32607 at i = 125 and wrap around, so nearly the
    // whole signed range is covered and a lost sign or offset is noticed.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = int16_t(int(i * 523 % 65536) - 32768);
    const MCImage colour(rgb.data(), w, h, 24, false, 0, 0);
    const MCImage signed16(grey.data(), w, h, 16, true, 0, 0);

    // The same image goes through both kinds of file, and the upper-case J2K checks that the case
    // of the extension does not matter.
    for (const char* name : {"c.J2K", "c.jp2"}) {
        const QString path = m_dir.file(QLatin1String(name));
        ASSERT_TRUE(WriteJpeg2000FromImage(path, colour, 100)) << name;
        // The reader returns a plain pointer that the caller has to delete, or null when there is
        // no image.
        std::unique_ptr<MCImage> back(ReadJpeg2000File(path));
        ASSERT_TRUE(back) << name;
        // Fatal on a mismatch, because the comparison below reads rgb.size() bytes and relies on
        // three bytes per pixel.
        ASSERT_EQ(back->GetBitsPerPixel(), 24);
        EXPECT_EQ(0, memcmp(back->GetPixels(), rgb.data(), rgb.size())) << name;
    }
    EXPECT_EQ(Head(m_dir.file("c.J2K"), 4), QByteArray("\xFF\x4F\xFF\x51", 4));
    EXPECT_EQ(Head(m_dir.file("c.jp2"), 12), QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12));

    for (const char* name : {"g.j2k", "g.jp2"}) {
        const QString path = m_dir.file(QLatin1String(name));
        ASSERT_TRUE(WriteJpeg2000Gray16(path, signed16, 100)) << name;
        std::unique_ptr<MCImage> back(ReadJpeg2000File(path));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->GetBitsPerPixel(), 16);
        EXPECT_TRUE(back->IsSigned());
        EXPECT_EQ(0, memcmp(back->GetPixels(), grey.data(), grey.size() * 2)) << name;
        // Our reader could undo a mistake of our writer, so another program's view of the header
        // is checked as well.
        const vltest::ToolResult dump = vltest::RunTool("opj_dump", {"-i", path});
        EXPECT_EQ(dump.exitCode, 0) << name;
        EXPECT_TRUE(dump.out.contains("numcomps=1")) << dump.out.toStdString();
        EXPECT_TRUE(dump.out.contains("prec=16")) << dump.out.toStdString();
        EXPECT_TRUE(dump.out.contains("sgnd=1")) << dump.out.toStdString();
        // The peer's samples: raw little-endian, signed.
        const QString raw = path + ".rawl";
        const vltest::ToolResult dec = vltest::RunTool("opj_decompress", {"-i", path, "-o", raw});
        ASSERT_EQ(dec.exitCode, 0) << dec.err.toStdString();
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray samples = f.readAll();
        // The size is checked first so that memcmp does not read past the end of a short file. The
        // direct comparison relies on a little-endian host, matching the raw file's byte order.
        ASSERT_EQ(samples.size(), qsizetype(grey.size() * 2));
        EXPECT_EQ(0, memcmp(samples.constData(), grey.data(), grey.size() * 2)) << name;
    }
    // The peer's RGB samples of the codestream: planar raw, one plane per component.
    const vltest::ToolResult dec = vltest::RunTool("opj_decompress", {"-i", m_dir.file("c.J2K"), "-o", m_dir.file("c.rawl")});
    ASSERT_EQ(dec.exitCode, 0) << dec.err.toStdString();
    QFile f(m_dir.file("c.rawl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray planes = f.readAll();
    ASSERT_EQ(planes.size(), qsizetype(rgb.size()));
    // Planes on one side, interleaved pixels on the other. With 273 pixels per plane, green of
    // pixel 1 is byte 273 + 1 = 274 of the planes and byte 4 of rgb.
    for (size_t i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(uint8_t(planes[qsizetype(c * w * h + i)]), rgb[3 * i + c]) << i;

    // The same two images were written under other names above, so the refusal comes from the
    // extension. No file may be left behind.
    for (const char* name : {"x.jpg", "x.j2"}) {
        EXPECT_FALSE(WriteJpeg2000FromImage(m_dir.file(QLatin1String(name)), colour, 100));
        EXPECT_FALSE(WriteJpeg2000Gray16(m_dir.file(QLatin1String(name)), signed16, 100));
        EXPECT_FALSE(WriteJpeg2000FromBitmap(m_dir.file(QLatin1String(name)), nullptr, 100));
        EXPECT_FALSE(QFile::exists(m_dir.file(QLatin1String(name))));
    }
    // The copied bytes are those that were read back as c.J2K, so the null result is due to the
    // name alone.
    ASSERT_TRUE(QFile::copy(m_dir.file("c.J2K"), m_dir.file("c.jpg")));
    EXPECT_EQ(ReadJpeg2000File(m_dir.file("c.jpg")), nullptr);
    EXPECT_FALSE(WriteJpeg2000Gray16(m_dir.file("c8.j2k"), colour, 100));   // not 16 bits
}

// Files of opj_compress: 12-bit grey reads as 16-bit up to 4095; two components and
// subsampled chroma give no image.
TEST_F(FrameExport, Jpeg2000ReaderTakesOnlyLayoutsItCanShow)
{
    VL_REQUIRE_TOOL("opj_compress");
    const int w = 32, h = 16;
    // Writes the raw samples, has opj_compress encode them and returns the path of the result. The
    // layout gives width, height, component count, bits, u for unsigned and, after the @, the
    // subsampling of each component.
    const auto compress = [&](const QString& name, const QByteArray& raw, const QString& layout) {
        const QString in = m_dir.file(name + ".rawl"), out = m_dir.file(name + ".j2k");
        QFile f(in);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(raw) == raw.size());
        // Closing writes out what is still buffered; the tool could otherwise read a short file.
        f.close();
        const vltest::ToolResult r = vltest::RunTool("opj_compress", {"-i", in, "-o", out, "-n", "2", "-F", layout});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
        return out;
    };
    QByteArray twelve;
    for (int i = 0; i < w * h; ++i) {
        // The first sample is the 12-bit maximum, so the comparison shows that values are kept as
        // they are and 4095 is not stretched to the 16-bit range.
        const uint16_t v = uint16_t(i == 0 ? 4095 : i * 31 % 4096);
        // Low byte first, the order that the .rawl file has.
        twelve.append(char(v & 0xFF)).append(char(v >> 8));
    }
    std::unique_ptr<MCImage> deep(ReadJpeg2000File(compress("twelve", twelve, QStringLiteral("%1,%2,1,12,u").arg(w).arg(h))));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->GetBitsPerPixel(), 16);
    EXPECT_FALSE(deep->IsSigned());
    EXPECT_EQ(0, memcmp(deep->GetPixels(), twelve.constData(), size_t(twelve.size())));

    const QByteArray two(w * h * 2, '\x40');
    EXPECT_EQ(ReadJpeg2000File(compress("two", two, QStringLiteral("%1,%2,2,8,u").arg(w).arg(h))), nullptr);
    // One full plane of 512 bytes and two of 16 x 8 = 128 make 768 bytes, the amount that the 2x2
    // layout below asks for.
    const QByteArray sub(w * h + 2 * (w / 2) * (h / 2), '\x50');
    EXPECT_EQ(ReadJpeg2000File(compress("sub", sub, QStringLiteral("%1,%2,3,8,u@1x1:2x2:2x2").arg(w).arg(h))),
              nullptr);
}

// A frame whose bytes outgrow the process's file-size limit leaves no file, and an older
// file of the name as it was.
TEST_F(FrameExport, FileSizeLimitLeavesNoPartialFile)
{
    // A busy pattern at quality 100 compresses badly, which keeps the file well above the 16384
    // bytes allowed below.
    QImage big(800, 800, QImage::Format_RGB888);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) ^ x, x + y));
    const QString fresh = m_dir.file("fresh.jpg"), old = m_dir.file("old.jpg");
    {
        // The block closes the file, so the old content is on disk before the child process
        // starts.
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older");
    }
    for (const QString& path : {fresh, old}) {
        // The limit is set in a child process because it holds for the whole process, and a
        // lowered hard limit cannot be raised again without privileges. The parent keeps writing
        // freely.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);   // a write past the limit then fails instead of killing
            const rlimit limit{16384, 16384};
            setrlimit(RLIMIT_FSIZE, &limit);
            // _exit leaves without running exit handlers or destructors, so the child does not
            // clean up the parent's scratch folder or go on with its tests. Code 3 means that the
            // save reported failure.
            _exit(SavePictureFile(big, path, "jpeg", 100) ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Tells a normal end from a death by signal, for which the exit code would mean nothing.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
    }
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(Head(old, 100), QByteArray("older"));
    // The listing would also show a partial file left under some other, not hidden name, which the
    // two checks above do not look for.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"old.jpg"});
    // Without the limit the same picture is written.
    EXPECT_TRUE(SavePictureFile(big, fresh, "jpeg", 100));
    // Shows that the picture really is larger than the limit, so the failures above came from the
    // limit.
    EXPECT_GT(QFile(fresh).size(), 16384);
}

}  // namespace
