// Batch conversion over files written by pydicom: output names of every export type opened by
// PIL, windowed pictures against dcm2pnm's, resize and canvas sizes and borders, raw bytes against PIL's reading of the PNG,
// MONOCHROME1, the window of width 0, the 16-bit palette past its end, the ultrasound texts,
// an anonymized HTML page and its pictures against pydicom's blanked copy, the overwrite
// answers across frames and files, Cancel, sources never overwritten, and the dialog.
#include "batch/batchconvert.h"
#include "batch/dlgbatchconvert.h"

#include "anontest.h"
#include "app/base/useroptions.h"
#include "batch/anoncommands.h"
#include "frame/frameoptions.h"
#include "imaging/mcimage.h"
#include "support/dialogcontrols.h"
#include "support/pythonsuite.h"
#include "ui/dlgwait.h"
#include "ui/smallcontrols.h"
#include "ui/uitest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <memory>

namespace {

// argv: folder. IM.0001.dcm: CT 512 x 512 16-bit with (0,0) its minimum and (0,1) its maximum;
// m1.dcm: the same as MONOCHROME1; scan.dcm: 3 frames 8-bit 64 x 48; raw.dcm: 256 x 256 8-bit;
// rgb.dcm: 64 x 64 RGB; us.dcm: an ultrasound 512 x 512 8-bit with a patient; report.dcm: 2
// frames 256 x 192 with identifying values, blanked.dcm: the same with the selected ones blank.
const char* kFixtures = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
folder = sys.argv[1]
SELECTED = ['PatientName', 'PatientID', 'PatientBirthDate', 'StudyID', 'StudyDescription',
            'InstitutionName', 'ReferringPhysicianName', 'SeriesDescription']
def make(name, pixels, photo='MONOCHROME2', modality='OT', window=None, extra=None):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    uid = generate_uid()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = uid
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = uid
    ds.Modality = modality; ds.PatientName = 'Doe^Jane'; ds.PatientID = 'P7734'
    ds.StudyDate = '20240102'; ds.StudyID = 'S77'
    rgb = pixels.ndim == 3 and pixels.shape[-1] == 3
    frames = pixels.shape[0] if (pixels.ndim == 3 and not rgb) or pixels.ndim == 4 else 1
    ds.SamplesPerPixel = 3 if rgb else 1; ds.PhotometricInterpretation = 'RGB' if rgb else photo
    if rgb: ds.PlanarConfiguration = 0
    bits = 16 if pixels.dtype == np.uint16 else 8
    ds.BitsAllocated = bits; ds.BitsStored = bits; ds.HighBit = bits - 1; ds.PixelRepresentation = 0
    shape = pixels.shape[1:] if frames > 1 else pixels.shape
    ds.Rows, ds.Columns = shape[0], shape[1]
    if frames > 1: ds.NumberOfFrames = frames
    if window: ds.WindowCenter, ds.WindowWidth = window
    for k, v in (extra or {}).items(): setattr(ds, k, v)
    ds.PixelData = pixels.tobytes()
    ds.save_as(os.path.join(folder, name), write_like_original=False)
    return ds
y, x = np.mgrid[0:512, 0:512]
ct = ((x * 7 + y * 3) % 3000 + 500).astype(np.uint16); ct[0, 0] = 100; ct[0, 1] = 3900
make('IM.0001.dcm', ct, modality='CT', window=(2000, 3000))
make('m1.dcm', ct, photo='MONOCHROME1', modality='CT', window=(2000, 3000))
make('scan.dcm', np.stack([((np.mgrid[0:48, 0:64][1] * 3 + 50 * k) % 250).astype(np.uint8) for k in range(3)]))
make('raw.dcm', ((x[:256, :256] + y[:256, :256]) % 256).astype(np.uint8))
make('rgb.dcm', np.stack([x[:64, :64] * 4 % 256, y[:64, :64] * 4 % 256, np.full((64, 64), 128)], -1).astype(np.uint8))
make('us.dcm', ((x // 2) % 200 + 30).astype(np.uint8), modality='US')
def report(name, blank):
    y, x = np.mgrid[0:192, 0:256]
    extra = dict(PatientBirthDate='19700101', StudyDescription='Knee', InstitutionName='Halvenrud Klinik',
                 ReferringPhysicianName='Who^Doc', SeriesDescription='Axial T1')
    ds = make(name, np.stack([((x // 2 + 40 * k) % 200).astype(np.uint8) for k in range(2)]), extra=extra)
    if blank:
        for kw in SELECTED: setattr(ds, kw, '')
        ds.save_as(os.path.join(folder, name), write_like_original=False)
report('report.dcm', False)
report('blanked.dcm', True)
)PY";

// argv: files. Prints "WxH mode" of each as PIL reads it, one per line.
const char* kSizes = R"PY(
import sys
from PIL import Image
for f in sys.argv[1:]:
    im = Image.open(f); im.load(); print('%dx%d %s' % (im.size[0], im.size[1], im.mode))
)PY";

// argv: a, b. Prints the mean and the largest absolute difference of their RGB pixels.
const char* kDiff = R"PY(
import sys, numpy as np
from PIL import Image
a, b = (np.asarray(Image.open(f).convert('RGB'), dtype=np.int16) for f in sys.argv[1:3])
assert a.shape == b.shape, (a.shape, b.shape)
d = np.abs(a - b); print('%.3f %d' % (d.mean(), d.max()))
)PY";

// Each file-based test copies what it needs out of s_dir into a folder under m_scope.dir and
// converts there. Outputs land beside their sources, so converting inside s_dir would leave
// pictures among the shared fixtures and upset the tests that count files.
class BatchConvert : public vltest::PythonFixtureSuite<BatchConvert> {
public:
    static const char* Script() { return kFixtures; }

protected:
    void SetUp() override
    {
        vltest::PythonFixtureSuite<BatchConvert>::SetUp();
        // A plain return here does not keep googletest from running the test body, which is why
        // the file-based tests repeat this check before they touch s_dir.
        if (FixturesMissing())
            return;
        VLRegisterAnonymizeCommands();
        // The option is global, not part of MCBatchConvertSettings. Clearing it before each test
        // keeps the texts off even when an earlier test switched them on and ended early.
        FrameDisplayOptions().bShowAnnotationsInUS = false;
    }
    // A folder of its own holding copies of the fixtures.
    QString Folder(const QStringList& names, const QString& sub = QStringLiteral("run"))
    {
        // The path returned ends in a slash, so callers build file names by plain concatenation,
        // as in folder + "scan.dcm".
        const QString folder = m_scope.dir.file(sub) + QLatin1Char('/');
        // QFile::copy neither creates the target folder nor replaces an existing file. Asking
        // twice within a test for the same name under the same sub therefore fails the expectation
        // below; tests needing several copies of a fixture pass a different sub each time.
        QDir().mkpath(folder);
        for (const QString& n : names)
            EXPECT_TRUE(QFile::copy(s_dir->file(n), folder + n)) << n.toStdString();
        return folder;
    }
    // Does a whole conversion without the dialog: the converter supplies both the job options and
    // the per-file operation, and RunBatchJob drives them. The result lists the sources that were
    // processed.
    static MCBatchJobResult Run(const QString& folder, const MCBatchConvertSettings& s,
                                MCBatchJobHost* host = nullptr)
    {
        MCBatchConverter converter(s);
        MCBatchJobOptions o = converter.JobOptions(folder, true);
        // A question about overwriting counts as a test failure here, and answering No lets the
        // job go on to its end. Tests that write the same names twice must set overwritePrompt to
        // false, and the test of the answers calls RunBatchJob itself.
        o.asker = [](const QString&, MCOverwritePrompt& a) {
            ADD_FAILURE() << "unexpected question";
            a.m_bNo = 1;
        };
        MCBatchJobHost plain;
        return RunBatchJob(o, converter.FileOp(), host ? *host : plain);
    }
    // Gives one entry per file in the order of the arguments, such as "512x512 RGB". If PIL cannot
    // open one of them the script stops there and the list comes back short, so check its size
    // before indexing into it.
    static QStringList Sizes(const QStringList& files)
    {
        const vltest::ToolResult r = vltest::RunPython(kSizes, files);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromLatin1(r.out).split('\n', Qt::SkipEmptyParts);
    }
    // Returns the mean and the largest difference. Pictures of unequal size trip the script's
    // assertion and give a nonzero exit code. The -1 returned for unreadable output would satisfy
    // an upper bound such as EXPECT_LE(second, 1), so in that case it is the exit code check that
    // fails the test.
    static std::pair<double, int> Diff(const QString& a, const QString& b)
    {
        const vltest::ToolResult r = vltest::RunPython(kDiff, {a, b});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList d = QString::fromLatin1(r.out).split(' ');
        return d.size() == 2 ? std::pair{d[0].toDouble(), d[1].toInt()} : std::pair{-1.0, -1};
    }
    anontest::Scope m_scope;
};

TEST_F(BatchConvert, EveryTypeNamesItsOutputsBesideTheSourceAndPilReadsThem)
{
    VL_REQUIRE_PYTHON("PIL", "numpy");
    if (FixturesMissing())
        return;
    struct Case {
        int type;
        const char* ext;
    };
    for (const Case c : {Case{kBatchExportTiff, "tif"}, Case{kBatchExportJpeg, "jpg"}, Case{kBatchExportJpeg2000, "jp2"},
                         Case{kBatchExportBmp, "bmp"}, Case{kBatchExportPng, "png"}}) {
        SCOPED_TRACE(c.ext);
        // A folder for each type keeps the file count at the end of the loop exact: with a shared
        // one, the second type would find the pictures of the first.
        const QString folder = Folder({"IM.0001.dcm", "scan.dcm"}, QString::fromLatin1(c.ext));
        MCBatchConvertSettings s;
        s.exportType = c.type;
        const MCBatchJobResult r = Run(folder, s);
        EXPECT_EQ(r.processed, QStringList({folder + "IM.0001.dcm", folder + "scan.dcm"}));
        const QString e = QString::fromLatin1(c.ext);
        // Dots in the source name become underscores and the old extension stays as part of the
        // name, so IM.0001.dcm gives IM_0001_dcm.tif. A source with several frames gets a 1-based
        // number of four digits for each frame, while a single frame gets none.
        const QStringList outputs = {folder + "IM_0001_dcm." + e, folder + "scan_dcm_0001." + e,
                                     folder + "scan_dcm_0002." + e, folder + "scan_dcm_0003." + e};
        const QStringList sizes = Sizes(outputs);
        // Must be an ASSERT, since the lines below index sizes[0] to sizes[3].
        ASSERT_EQ(sizes.size(), 4);
        // The space ends the height, so 512x5120 would not match, and the colour mode after it is
        // left open because it may differ between formats.
        EXPECT_TRUE(sizes[0].startsWith("512x512 ")) << sizes[0].toStdString();
        for (int k = 1; k < 4; ++k)
            EXPECT_TRUE(sizes[k].startsWith("64x48 ")) << sizes[k].toStdString();
        EXPECT_EQ(vltest::FilesBelow(folder).size(), 6);   // the two sources, the four outputs
    }

    // HTML: one page per source, its pictures in "<name>_files", linked relatively.
    const QString folder = Folder({"IM.0001.dcm", "scan.dcm"}, "html");
    MCBatchConvertSettings s;
    s.exportType = kBatchExportHtml;
    EXPECT_EQ(Run(folder, s).processed.size(), 2);
    // Here the dots of the source name are kept, unlike in the picture exports: scan.dcm gives
    // scan.dcm.html and scan.dcm_0001.jpg. Comparing the whole set also shows that nothing else
    // was left behind, such as a temporary file.
    EXPECT_EQ(vltest::FilesBelow(folder),
              QSet<QString>({"IM.0001.dcm", "scan.dcm", "IM.0001.dcm.html", "IM.0001.dcm_files/IM.0001.dcm.jpg",
                             "scan.dcm.html", "scan.dcm_files/scan.dcm_0001.jpg", "scan.dcm_files/scan.dcm_0002.jpg",
                             "scan.dcm_files/scan.dcm_0003.jpg"}));
    const QString page = QString::fromUtf8(vltest::ReadFileBytes(folder + "scan.dcm.html"));
    EXPECT_TRUE(page.contains("Frame : 0001")) << page.toStdString();
    EXPECT_TRUE(page.contains("<IMG SRC=\"scan.dcm_files/scan.dcm_0001.jpg\">"));
    EXPECT_TRUE(page.contains("cellpadding=\"3\""));
    // libxml2's HTML parser reads both pages without a complaint.
    VL_REQUIRE_TOOL("xmllint");
    for (const char* name : {"scan.dcm.html", "IM.0001.dcm.html"}) {
        // xmllint writes its parse complaints to the error stream, so that text has to be empty as
        // well as the exit code zero.
        const vltest::ToolResult lint = vltest::RunTool("xmllint", {"--html", "--noout", folder + name});
        EXPECT_EQ(lint.exitCode, 0) << name;
        EXPECT_EQ(lint.err.toStdString(), "") << name;
    }
    EXPECT_EQ(Sizes({folder + "scan.dcm_files/scan.dcm_0003.jpg", folder + "IM.0001.dcm_files/IM.0001.dcm.jpg"}),
              QStringList({"64x48 RGB", "512x512 RGB"}));
}

TEST_F(BatchConvert, ResizeAndCanvasSizesAndBorders)
{
    VL_REQUIRE_PYTHON("PIL", "numpy");
    if (FixturesMissing())
        return;
    const QString folder = Folder({"IM.0001.dcm", "m1.dcm", "rgb.dcm"});
    MCBatchConvertSettings s;
    s.exportType = kBatchExportPng;
    // The second run below writes the same PNG names again. With the question on, Run's asker
    // would fail the test and answer No, and the resized pictures of the first run would be the
    // ones measured.
    s.overwritePrompt = false;
    s.enableResize = true;
    // A percentage of each side: 512 x 50 / 100 = 256 and 64 x 50 / 100 = 32.
    s.resize = 50;
    Run(folder, s);
    EXPECT_EQ(Sizes({folder + "IM_0001_dcm.png", folder + "rgb_dcm.png"}), QStringList({"256x256 RGB", "32x32 RGB"}));

    // Resize goes off so that the canvas is measured against the full picture.
    s.enableResize = false;
    s.enableCanvas = true;
    // Also a percentage of each side, with the picture centred: 512 becomes 768, leaving (768 -
    // 512) / 2 = 128 pixels of border on every side, and 64 becomes 96 with 16 pixels. The probes
    // at x = 100 and x = 700 lie in the left and right borders, as the picture covers 128 to 639.
    // For the colour image the border is expected to be black.
    s.canvas = 150;
    Run(folder, s);
    // The border has the colour of the image's minimum (its maximum for MONOCHROME1): source
    // (0,0) holds the minimum and (1,0) the maximum, drawn at (128,128) and (129,128).
    const char* kBorder = R"PY(
import sys
from PIL import Image
for f, x in ((sys.argv[1], 128), (sys.argv[2], 129)):
    im = Image.open(f).convert('RGB'); assert im.size == (768, 768), im.size
    border = {im.getpixel(p) for p in ((0, 0), (767, 0), (0, 767), (767, 767), (100, 384), (700, 384))}
    assert border == {im.getpixel((x, 128))}, (f, border, im.getpixel((x, 128)))
im = Image.open(sys.argv[3]).convert('RGB'); assert im.size == (96, 96), im.size
assert {im.getpixel(p) for p in ((0, 0), (95, 95), (5, 50))} == {(0, 0, 0)}
print('ok')
)PY";
    const vltest::ToolResult r =
        vltest::RunPython(kBorder, {folder + "IM_0001_dcm.png", folder + "m1_dcm.png", folder + "rgb_dcm.png"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(BatchConvert, RawFrameIsItsRgbRowsAsPilReadsThePng)
{
    VL_REQUIRE_PYTHON("PIL", "numpy");
    if (FixturesMissing())
        return;
    const QString folder = Folder({"raw.dcm"});
    MCBatchConvertSettings s;
    s.exportType = kBatchExportRaw;
    EXPECT_EQ(Run(folder, s).processed.size(), 1);
    // 256 x 256 pixels x 3 bytes = 196608: the 8-bit grey is widened to RGB, with no header and no
    // padding at the row ends.
    EXPECT_EQ(QFileInfo(folder + "raw_dcm.raw").size(), 196608);
    s.exportType = kBatchExportPng;
    // The extension differs from that of the raw file, so this second run into the same folder has
    // nothing to ask about. Comparing with the PNG also pins the row order and the channel order
    // of the raw bytes.
    Run(folder, s);
    const vltest::ToolResult r = vltest::RunPython(
        "import sys\nfrom PIL import Image\n"
        "assert Image.open(sys.argv[1]).convert('RGB').tobytes() == open(sys.argv[2], 'rb').read()\n",
        {folder + "raw_dcm.png", folder + "raw_dcm.raw"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(BatchConvert, Monochrome1SixteenBitIsWrittenInverted)
{
    VL_REQUIRE_PYTHON("PIL", "numpy");
    if (FixturesMissing())
        return;
    const QString folder = Folder({"IM.0001.dcm", "m1.dcm"});
    MCBatchConvertSettings s;
    s.exportType = kBatchExportBmp;
    Run(folder, s);
    // Both sources hold the same pixel values, so each pair of output pixels must add up to 255.
    // The sum is taken in int16 because 8-bit values would wrap, 200 + 100 giving 44. The spread
    // of more than 40 rules out a flat black picture beside a flat white one, which would add up
    // to 255 too.
    const vltest::ToolResult r = vltest::RunPython(
        "import sys, numpy as np\nfrom PIL import Image\n"
        "a, b = (np.asarray(Image.open(f).convert('RGB'), dtype=np.int16) for f in sys.argv[1:3])\n"
        "assert a.std() > 40 and (a + b == 255).all(), (a[0, :4], b[0, :4])\n",
        {folder + "IM_0001_dcm.bmp", folder + "m1_dcm.bmp"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(BatchConvert, WindowedPicturesAgreeWithDcm2pnm)
{
    VL_REQUIRE_PYTHON("PIL", "numpy");
    VL_REQUIRE_TOOL("dcm2pnm");
    if (FixturesMissing())
        return;
    const QString folder = Folder({"IM.0001.dcm", "m1.dcm"});
    MCBatchConvertSettings s;
    s.exportType = kBatchExportPng;
    Run(folder, s);
    for (const char* name : {"IM.0001", "m1"}) {
        const QString peer = folder + QLatin1String(name) + "_peer.png";
        // "+Wi 1" applies the first window stored in the file, centre 2000 and width 3000, which
        // is the one our export should have used as well. "+on" selects PNG output.
        const vltest::ToolResult r =
            vltest::RunTool("dcm2pnm", {"+on", "+Wi", "1", folder + QLatin1String(name) + ".dcm", peer});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString ours = folder + QString::fromLatin1(name).replace('.', '_') + "_dcm.png";
        // One grey level is allowed for differences in rounding between the two programs.
        EXPECT_LE(Diff(ours, peer).second, 1) << name;
    }
}

TEST_F(BatchConvert, ColourFramesKeepTheirPixels)
{
    VL_REQUIRE_PYTHON("PIL", "numpy", "pydicom");
    if (FixturesMissing())
        return;
    const QString folder = Folder({"rgb.dcm"});
    MCBatchConvertSettings s;
    s.exportType = kBatchExportPng;
    Run(folder, s);
    // The reference is the pixel array itself, with no window applied, so a window wrongly applied
    // to colour would show up as differences above 1.
    const vltest::ToolResult r = vltest::RunPython(
        "import sys, numpy as np, pydicom\nfrom PIL import Image\n"
        "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=int)\n"
        "b = pydicom.dcmread(sys.argv[2]).pixel_array.astype(int)\n"
        "assert np.abs(a - b).max() <= 1, np.abs(a - b).max()\n",
        {folder + "rgb_dcm.png", folder + "rgb.dcm"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// In-memory frames: what the window and the palettes give.
TEST(ImageToGdiplusBitmap, EightBitIsNeverInvertedAndAZeroWidthWindowStillSplits)
{
    const uint8_t bytes[4] = {0, 90, 180, 255};
    // One row of four pixels. The last two arguments are the window's centre and width.
    MCImage eight(bytes, 4, 1, 8, false, 128, 256);
    const QImage plain = ImageToGdiplusBitmap(&eight, false);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.format(), QImage::Format_RGB888);
    // The second argument asks for inversion. 8-bit images ignore it, so the two pictures must be
    // equal; the 16-bit image below does follow it.
    EXPECT_EQ(ImageToGdiplusBitmap(&eight, true), plain);

    // Width 0 at centre 1000: below and at the centre black, above it white.
    const uint16_t words[4] = {999, 1000, 1001, 3000};
    // Scaling by the window width would divide by zero here, so the window has to act as a
    // threshold: 999 and 1000 give 0, while 1001 and 3000 give 255.
    MCImage sixteen(words, 4, 1, 16, false, 1000, 0);
    const QImage w0 = ImageToGdiplusBitmap(&sixteen, false);
    ASSERT_FALSE(w0.isNull());
    EXPECT_EQ(qRed(w0.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(w0.pixel(1, 0)), 0);
    EXPECT_EQ(qRed(w0.pixel(2, 0)), 255);
    EXPECT_EQ(qRed(w0.pixel(3, 0)), 255);
    // With inversion on, the value 999, black above, turns white.
    EXPECT_EQ(qRed(ImageToGdiplusBitmap(&sixteen, true).pixel(0, 0)), 255);
}

TEST(ImageToGdiplusBitmap, SixteenBitPaletteValuesPastTheEndTakeTheLastEntry)
{
    const uint8_t red[3] = {10, 20, 200}, green[3] = {30, 40, 100}, blue[3] = {50, 60, 0};
    // The palette has three entries, 0 to 2. Word 0 takes the first and word 2 the last, while 3
    // and 60000 lie past the end and must be held at entry 2 instead of reading beyond the arrays.
    const uint16_t words[4] = {0, 2, 3, 60000};
    MCImage image(words, 4, 1, 3, red, green, blue);
    // The window is written straight into the image's block, since this constructor takes none. It
    // has to be in place before ImageToGdiplusBitmap reads it.
    MCImageBlock* block = image.GetBlock();
    ASSERT_TRUE(block);
    // The window 0..255 (centre 127, width 256) leaves the palette's components as they are.
    SetBlockField<int32_t>(block, MCBlockOffset::WindowCenter, 127);
    SetBlockField<int32_t>(block, MCBlockOffset::WindowWidth, 256);
    SetBlockField<int32_t>(block, MCBlockOffset::Minimum, 0);
    SetBlockField<int32_t>(block, MCBlockOffset::Maximum, 255);
    const QImage out = ImageToGdiplusBitmap(&image, false);
    ASSERT_FALSE(out.isNull());
    // Entry 0 takes one component from each array: red 10, green 30, blue 50. The remaining pixels
    // all show entry 2, which is 200, 100, 0.
    EXPECT_EQ(out.pixel(0, 0), qRgb(10, 30, 50));
    for (int x = 1; x < 4; ++x)
        EXPECT_EQ(out.pixel(x, 0), qRgb(200, 100, 0)) << x;
}

TEST_F(BatchConvert, UltrasoundTextsOnlyWithShowAnnotationsInUS)
{
    VL_REQUIRE_PYTHON("PIL", "numpy");
    if (FixturesMissing())
        return;
    MCBatchConvertSettings s;
    s.exportType = kBatchExportPng;
    // The three runs give the same output name, so each has its own folder and the pictures can be
    // compared afterwards.
    const QString bare = Folder({"us.dcm"}, "bare");
    Run(bare, s);
    // From here on burnIn stays set, and only the global option differs between the "off" and "on"
    // runs.
    s.burnIn = true;
    const QString off = Folder({"us.dcm"}, "off");
    Run(off, s);
    FrameDisplayOptions().bShowAnnotationsInUS = true;
    const QString on = Folder({"us.dcm"}, "on");
    Run(on, s);
    FrameDisplayOptions().bShowAnnotationsInUS = false;
    // With the option off, burnIn alone must not alter a single pixel of an ultrasound picture.
    // With it on, the drawn text must move at least one channel by more than 60 levels.
    EXPECT_EQ(Diff(bare + "us_dcm.png", off + "us_dcm.png").second, 0);
    EXPECT_GT(Diff(bare + "us_dcm.png", on + "us_dcm.png").second, 60);
}

TEST_F(BatchConvert, AnonymizedPageAndPicturesHoldNoSelectedValue)
{
    VL_REQUIRE_PYTHON("PIL", "numpy");
    if (FixturesMissing())
        return;
    MCBatchConvertSettings s;
    s.exportType = kBatchExportHtml;
    s.burnIn = true;
    s.anonymize = true;
    // Three exports are compared: the anonymized one, the same source left as it is, and a source
    // whose selected values were already blank. The first should look like the third and differ
    // from the second.
    const QString anon = Folder({"report.dcm"}, "anon");
    Run(anon, s);
    s.anonymize = false;
    const QString plain = Folder({"report.dcm"}, "plain");
    Run(plain, s);
    const QString blanked = Folder({"blanked.dcm"}, "blanked");
    Run(blanked, s);

    const QString page = QString::fromUtf8(vltest::ReadFileBytes(anon + "report.dcm.html"));
    ASSERT_FALSE(page.isEmpty());
    // The page spells values as decimal character references, so S77 has to be sought as
    // "&#83;&#55;&#55;". Searching for the readable text would find nothing even in a page that
    // still holds it. Parts of longer values are enough, since the references follow each other
    // without a gap.
    for (const char* value : {"Doe^Jane", "P7734", "19700101", "Halvenrud", "Who^Doc", "Axial", "S77", "Knee"}) {
        QString refs;
        for (const QChar c : QString::fromUtf8(value))
            refs += QStringLiteral("&#%1;").arg(c.unicode());
        EXPECT_FALSE(page.contains(refs)) << value;
        // Finding the same references in the plain page proves that the search would notice the
        // value, so its absence above means something.
        EXPECT_TRUE(QString::fromUtf8(vltest::ReadFileBytes(plain + "report.dcm.html")).contains(refs)) << value;
    }
    for (const char* frame : {"_0001.jpg", "_0002.jpg"}) {
        const QString a = anon + "report.dcm_files/report.dcm" + frame;
        // The mean judges the whole picture and tolerates slight differences. Against the plain
        // export the largest difference is taken instead, because text covers too few pixels to
        // move the mean much.
        EXPECT_LT(Diff(a, blanked + "blanked.dcm_files/blanked.dcm" + frame).first, 1.0) << frame;
        EXPECT_GT(Diff(a, plain + "report.dcm_files/report.dcm" + frame).second, 60) << frame;
    }
}

TEST_F(BatchConvert, OverwriteAnswersCarryAcrossFramesAndFiles)
{
    if (FixturesMissing())
        return;
    const QString folder = Folder({"IM.0001.dcm", "scan.dcm"});
    // The second frame of scan.dcm is deliberately left out, so a run answered No to all still has
    // one output it may write.
    for (const char* name : {"IM_0001_dcm.png", "scan_dcm_0001.png", "scan_dcm_0003.png"}) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    MCBatchConvertSettings s;
    s.exportType = kBatchExportPng;
    // "No" for the first existing output, "No to all" for the second: the third is not asked.
    MCBatchConverter converter(s);
    // RunBatchJob is called directly, because the asker inside Run treats any question as a
    // failure.
    MCBatchJobOptions o = converter.JobOptions(folder, false);
    QStringList asked;
    o.asker = [&asked](const QString& message, MCOverwritePrompt& a) {
        asked << message;
        a.m_bYes = a.m_bYesToAll = 0;
        a.m_bNo = 1;
        // Becomes 1 only at the second question. The run goes: IM_0001_dcm.png asked and kept,
        // scan_dcm_0001.png asked and answered No to all, scan_dcm_0002.png written because it
        // does not exist, scan_dcm_0003.png kept without a question.
        a.m_bNoToAll = asked.size() == 2;
    };
    MCBatchJobHost host;
    const MCBatchJobResult noToAll = RunBatchJob(o, converter.FileOp(), host);
    EXPECT_EQ(noToAll.answerNoToAll, 1);
    EXPECT_EQ(asked, QStringList({"File " + folder + "IM_0001_dcm.png exists! \nOverwrite existing file?",
                                  "File " + folder + "scan_dcm_0001.png exists! \nOverwrite existing file?"}));
    for (const char* name : {"IM_0001_dcm.png", "scan_dcm_0001.png", "scan_dcm_0003.png"})
        EXPECT_EQ(vltest::ReadFileBytes(folder + name), QByteArray("old")) << name;
    // No to all protects existing files only; a new output is still written. A PNG file starts
    // with byte 0x89 followed by "PNG".
    EXPECT_TRUE(vltest::ReadFileBytes(folder + "scan_dcm_0002.png").startsWith("\x89PNG"));

    // "Yes to all" at the first: asked once, everything written.
    asked.clear();
    // The No to all of the first run must not carry over into this one. If it did, nothing would
    // be asked and the old bytes would remain.
    MCBatchConverter again(s);
    o.asker = [&asked](const QString& message, MCOverwritePrompt& a) {
        asked << message;
        a.m_bYes = a.m_bYesToAll = 1;
        a.m_bNo = a.m_bNoToAll = 0;
    };
    RunBatchJob(o, again.FileOp(), host);
    EXPECT_EQ(asked.size(), 1);
    for (const char* name : {"IM_0001_dcm.png", "scan_dcm_0001.png", "scan_dcm_0003.png"})
        EXPECT_TRUE(vltest::ReadFileBytes(folder + name).startsWith("\x89PNG")) << name;
}

// Cancel pressed while the second of five files is converted.
class CancelAfter : public MCBatchJobHost {
public:
    // The comma counts the line first and then returns true, so the line itself never stops the
    // job.
    bool AddListLine(const QString&) override { return ++listed, true; }
    // Turns true as soon as the second file is listed, before its frames are all written. The job
    // must still finish that file, so cancelling takes effect between files and not between
    // frames.
    bool Cancelled() override { return listed >= 2; }
    int listed = 0;
};

TEST_F(BatchConvert, CancelAfterTheSecondFileLeavesOnlyCompleteOutputsOfTheFirstTwo)
{
    VL_REQUIRE_PYTHON("PIL", "numpy");
    if (FixturesMissing())
        return;
    const QString folder = m_scope.dir.file("five") + '/';
    QDir().mkpath(folder);
    for (int k = 1; k <= 5; ++k)
        ASSERT_TRUE(QFile::copy(s_dir->file("scan.dcm"), folder + QStringLiteral("f%1.dcm").arg(k)));
    MCBatchConvertSettings s;
    s.exportType = kBatchExportPng;
    CancelAfter host;
    const MCBatchJobResult r = Run(folder, s, &host);
    EXPECT_TRUE(r.cancelled);
    // The file in hand when Cancel came counts as processed, as all of its frames were written.
    EXPECT_EQ(r.processed, QStringList({folder + "f1.dcm", folder + "f2.dcm"}));
    QSet<QString> expected;
    for (int k = 1; k <= 5; ++k)
        expected << QStringLiteral("f%1.dcm").arg(k);
    QStringList outputs;
    for (int k = 1; k <= 2; ++k)
        for (int f = 1; f <= 3; ++f) {
            // The frame number is padded to four digits, giving for instance f2_dcm_0003.png. In
            // all, 5 sources and 2 x 3 pictures are expected, 11 files.
            const QString name = QStringLiteral("f%1_dcm_%2.png").arg(k).arg(f, 4, 10, QLatin1Char('0'));
            expected << name;
            outputs << folder + name;
        }
    EXPECT_EQ(vltest::FilesBelow(folder), expected);   // no temporary file, nothing of files 3 to 5
    EXPECT_EQ(Sizes(outputs), QStringList(6, "64x48 RGB"));
}

// The bar stands at a file's own position (1-based) while it is converted.
class RecordingBar : public MCBatchJobHost {
public:
    void SetProgress(int position) override { bar = position; }
    // Puts the bar's current position in front of the line, so the order of the two calls can be
    // checked: a file listed before the bar moved would carry the previous position, or -1 for the
    // first file.
    bool AddListLine(const QString& line) override { return lines << QStringLiteral("%1 %2").arg(bar).arg(line), true; }
    QStringList lines;
    int bar = -1;
};

TEST_F(BatchConvert, TheBarShowsAFileWhileItIsConverted)
{
    if (FixturesMissing())
        return;
    const QString folder = Folder({"raw.dcm", "scan.dcm"});
    MCBatchConvertSettings s;
    s.exportType = kBatchExportRaw;
    RecordingBar host;
    Run(folder, s, &host);
    EXPECT_EQ(host.lines, QStringList({"1 " + folder + "raw.dcm", "2 " + folder + "scan.dcm"}));
}

TEST_F(BatchConvert, AnOutputNamingASourceIsNeverWrittenAndOthersAreNotListed)
{
    if (FixturesMissing())
        return;
    const QString folder = Folder({"IM.0001.dcm"});
    // A DICOM file under the name IM.0001.dcm's picture would take, a DICOMDIR by name and a text.
    ASSERT_TRUE(QFile::copy(s_dir->file("scan.dcm"), folder + "IM_0001_dcm.tif"));
    // A readable DICOM image by content, so only its name can be the reason for leaving it out.
    // The text file is the opposite case, rejected for its content.
    ASSERT_TRUE(QFile::copy(s_dir->file("raw.dcm"), folder + "DICOMDIR"));
    QFile text(folder + "notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not DICOM");
    text.close();
    const QByteArray before = vltest::ReadFileBytes(folder + "IM_0001_dcm.tif");
    MCBatchConvertSettings s;
    s.exportType = kBatchExportTiff;
    // Without the question an existing output would simply be replaced, so what keeps the source
    // intact here has to be a rule of its own, independent of the overwrite answers.
    s.overwritePrompt = false;
    const MCBatchJobResult r = Run(folder, s);
    EXPECT_EQ(vltest::ReadFileBytes(folder + "IM_0001_dcm.tif"), before);
    // The scan under the .tif name is itself a source. Its three frames go to
    // IM_0001_dcm_tif_0001.tif and onwards, which collide with nothing.
    EXPECT_EQ(r.processed, QStringList({folder + "IM_0001_dcm.tif"}));   // IM.0001.dcm had nothing to write
    EXPECT_TRUE(QFileInfo::exists(folder + "IM_0001_dcm_tif_0001.tif"));
    EXPECT_FALSE(QFileInfo::exists(folder + "DICOMDIR.tif"));
}

// ---- the dialog ------------------------------------------------------------------------------

using vltest::Click;
using vltest::Find;

// Points the global options at a local object and restores the old pointer on every way out of the
// test, a failed ASSERT included. Declare it before the dialog, so that the dialog is destroyed
// while the options still exist.
struct UserOptionsScope {
    UserOptionsScope() : previous(g_pUserOptions) { g_pUserOptions = &options; }
    ~UserOptionsScope() { g_pUserOptions = previous; }
    MCUserOptions options;
    MCUserOptions* previous;
};

TEST_F(BatchConvert, DialogStartsFromAFreshProfileAndStoresItsSettingsAtCloseOnly)
{
    if (FixturesMissing())
        return;
    UserOptionsScope user;
    user.options.m_nAnonExports = 1;
    MCDlgBatchConvert dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Batch Convert"));
    EXPECT_EQ(Find<QComboBox>(dialog, 1306)->currentText(), QStringLiteral("TIFF"));
    EXPECT_TRUE(Find<QCheckBox>(dialog, 1103)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog, 1331)->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog, 1586)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog, 1484)->isChecked());   // from "AnonExports"
    EXPECT_EQ(Find<QSlider>(dialog, 1196)->value(), 75);
    EXPECT_TRUE(Find<QLineEdit>(dialog, 1168)->text().isEmpty());
    // These controls depend on the export type: disabled for TIFF, the initial choice, and enabled
    // once HTML is selected below.
    EXPECT_FALSE(Find<QWidget>(dialog, 1196)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(dialog, 1484)->isEnabled());
    EXPECT_EQ(dialog.m_strFolder, QDir::homePath());

    // The export constants serve directly as combo box indexes, so the order of the entries must
    // follow the constants.
    Find<QComboBox>(dialog, 1306)->setCurrentIndex(kBatchExportHtml);
    EXPECT_TRUE(Find<QWidget>(dialog, 1196)->isEnabled());
    EXPECT_TRUE(Find<QWidget>(dialog, 1485)->isEnabled());
    Find<QComboBox>(dialog, 1306)->setCurrentIndex(kBatchExportPng);
    EXPECT_FALSE(Find<QWidget>(dialog, 1208)->isEnabled());

    Click(dialog, 1758);
    Find<QSlider>(dialog, 1763)->setValue(400);
    EXPECT_EQ(Find<QLineEdit>(dialog, 1168)->text(), QStringLiteral("400%"));
    // One step of the spin control takes 400% to 200%, and the text must follow it just as it
    // follows the slider.
    Find<MCUpDown>(dialog, 1759)->deltaPos(1);
    EXPECT_EQ(Find<QLineEdit>(dialog, 1168)->text(), QStringLiteral("200%"));
    // This 50% is used twice below: the run turns 512 x 512 into 256 x 256, and closing the dialog
    // stores 50 under "Resize".
    Find<QSlider>(dialog, 1763)->setValue(50);
    vluitest::SaveScreenshot(&dialog, QStringLiteral("batch_convert"));

    // A run over a folder: the files listed, nothing stored.
    const QString folder = Folder({"IM.0001.dcm", "scan.dcm"});
    Find<QLineEdit>(dialog, 1100)->setText(folder);
    // Stands in for the overwrite question, so an unforeseen one could not halt the test waiting
    // for a user.
    dialog.m_asker = [](const QString&, MCOverwritePrompt& a) { a.m_bNo = 1; };
    // Button 1 runs the conversion and leaves the dialog open; button 2, further down, closes it.
    // Only the second may write the profile, hence the reads of "Export Type" that still expect -1
    // after the run.
    Click(dialog, 1);
    EXPECT_EQ(Find<QPlainTextEdit>(dialog, 1167)->toPlainText(), folder + "IM.0001.dcm\n" + folder + "scan.dcm");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);   // the wait cursor ends with the run
    EXPECT_EQ(Sizes({folder + "IM_0001_dcm.png"}), QStringList({"256x256 RGB"}));
    EXPECT_EQ(m_scope.Get("Export Type"), -1);
    EXPECT_EQ(AppShell().GetProfile().GetProfileInt("Batch Anonymize Settings", "Export Type", -1), -1);

    Click(dialog, 2);
    MCProfile& p = AppShell().GetProfile();
    EXPECT_EQ(p.GetProfileInt("Batch Anonymize Settings", "Export Type", -1), kBatchExportPng);
    EXPECT_EQ(p.GetProfileInt("Batch Anonymize Settings", "Enable Resize", -1), 1);
    EXPECT_EQ(p.GetProfileInt("Batch Anonymize Settings", "Resize", -1), 50);
    EXPECT_EQ(p.GetProfileString("Settings", "Batch Folder"), folder);

    // An invalid folder says so.
    MCDlgBatchConvert again;
    Find<QLineEdit>(again, 1100)->setText(m_scope.dir.file("missing"));
    Click(again, 1);
    // The trailing spaces belong to the message, and the comparison is exact.
    EXPECT_EQ(m_scope.prompt.shown.back(), QStringLiteral("Information:Invalid Directory      "));
    Find<QLineEdit>(again, 1100)->setText(m_scope.dir.file("empty"));
    // The folder is created after its path is entered but before the click, so an existing folder
    // without files is what the run meets, giving a different message from a missing one.
    QDir().mkpath(m_scope.dir.file("empty"));
    Click(again, 1);
    EXPECT_EQ(m_scope.prompt.shown.back(), QStringLiteral("Information:Nothing to do      "));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BatchConvert, DialogCancelButtonStopsAfterTheFileInHand)
{
    if (FixturesMissing())
        return;
    const QString folder = m_scope.dir.file("dlgfive") + '/';
    QDir().mkpath(folder);
    for (int k = 1; k <= 5; ++k)
        ASSERT_TRUE(QFile::copy(s_dir->file("raw.dcm"), folder + QStringLiteral("f%1.dcm").arg(k)));
    MCDlgBatchConvert dialog;
    dialog.show();
    Find<QComboBox>(dialog, 1306)->setCurrentIndex(kBatchExportRaw);
    Find<QLineEdit>(dialog, 1100)->setText(folder);
    int listed = 0;
    // Called during the run for each file listed. Clicking the progress window's own button at the
    // second file tests the path from that button to the job, where CancelAfter only tests the
    // job's side.
    dialog.m_listed = [&](const QString&) {
        if (++listed == 2 && dialog.Progress())
            dialog.Progress()->GetCancelButton()->click();
    };
    Click(dialog, 1);
    EXPECT_EQ(listed, 2);
    // Five sources and the raw outputs of the first two files: the second is finished although
    // Cancel was pressed while it was in hand, and the third is not begun.
    EXPECT_EQ(vltest::FilesBelow(folder).size(), 7);
    EXPECT_TRUE(QFileInfo::exists(folder + "f2_dcm.raw"));
    EXPECT_FALSE(QFileInfo::exists(folder + "f3_dcm.raw"));
}

}  // namespace
