// Selected frames in every type: names and numbering, sizes after resizing read by PIL,
// bilinear equal to bicubic, raw byte counts, JPEG 2000 codestreams decoded by OpenJPEG's
// tools, and pixels left alone when no resizing is asked.
#include "export/selectedframes.h"

#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "export/exportpagerules.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <memory>

namespace {

// Fixture for the export tests. Each test writes its own DICOM file into m_dir, opens it, and
// exports into a subfolder of the same scratch directory. The overlay switches are off while a
// test runs, so the exported pictures can be compared with the plain pixels.
class SelectedFrames : public testing::Test {
protected:
    void SetUp() override { ShowToggles(false); }
    void TearDown() override { ShowToggles(true); }
    // Sets all four switches to one value without saving what they held. They belong to the shared
    // shell and outlive the test, so TearDown has to turn them on again or later tests in the same
    // process would render without overlays.
    static void ShowToggles(bool on)
    {
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = on;
        AppShell().m_bShowROIs = on;
    }
    // Unsigned 8-bit grey frames without rescale.
    QString WriteFrames(int frames, int width, int height)
    {
        // The name carries the frame count and width but not the height, so two calls in one test
        // that differ in height alone would overwrite the same file.
        const QString path = m_dir.file(QStringLiteral("f%1_%2.dcm").arg(frames).arg(width));
        // The generator's seed is fixed, so the same sizes give the same pixels on each run. Noise
        // also makes a resampling difference visible, which a flat or smooth image could hide.
        // Samples are laid out frame by frame, then row by row.
        const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'Frames^Test'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = h; ds.Columns = w; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7
ds.PixelRepresentation = 0
ds.NumberOfFrames = n
rng = np.random.default_rng(3)
ds.PixelData = rng.integers(0, 256, size=(n, h, w)).astype(np.uint8).tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                       {path, QString::number(frames), QString::number(width),
                                                        QString::number(height)});
        // ASSERT would not compile in a function that returns a value. A failed script is
        // therefore only recorded here, and the caller's ASSERT on OnOpenDocument is what stops
        // the test.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return path;
    }
    // Builds a job from what the tests vary most. include holds one flag per frame, indexed by
    // position from 0. Resampling, quality, continual numbering and the HTML header keep the job's
    // own defaults, and a test that needs other values sets them on the returned job.
    MCSelectedFramesJob Job(int type, std::vector<uint8_t> include, int w, int h, const QString& out)
    {
        MCSelectedFramesJob job;
        job.exportType = type;
        job.folder = out;  // no trailing slash: the export adds it
        job.fileName = QStringLiteral("a");
        job.include = std::move(include);
        job.width = w;
        job.height = h;
        return job;
    }
    QStringList Files(const QString& folder) const
    {
        // Sorted by name, so the result can be compared with a literal list whatever order the
        // file system returns. Subfolders and hidden files are not listed.
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    vltest::ScratchDir m_dir;
};

TEST(SelectedFrameNames, NumbersAndNames)
{
    // position counts from 0 over all frames, running counts from 1 over the exported ones.
    // Without continual numbering the result is position + 1, so {false, 2, 2} gives 3; with it
    // the running count is used, so {true, 2, 2} gives 2.
    const struct {
        bool continual;
        uint32_t running, position, number;
    } rows[] = {{false, 1, 0, 1}, {false, 2, 2, 3}, {false, 3, 3, 4}, {true, 2, 2, 2}, {true, 3, 3, 3},
                {false, 1, 999, 1000}};
    for (const auto& r : rows)
        EXPECT_EQ(SelectedFrameNumber(r.continual, r.running, r.position), r.number);
    // The number is padded with zeros to three digits, and a longer one is kept whole: 3 becomes
    // 003, while 1000 stays 1000.
    EXPECT_EQ(SelectedFrameFileName("/out/", "knee", 3, ".jpg"), QStringLiteral("/out/knee003.jpg"));
    EXPECT_EQ(SelectedFrameFileName("/out/", "a", 1000, ".png"), QStringLiteral("/out/a1000.png"));
}

// Positions 0, 2 and 3 of five, as JPEG: a001/a003/a004, continual a001..a003.
TEST_F(SelectedFrames, NumberingWithAndWithoutContinualNumeration)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames(5, 64, 48)));
    for (const bool continual : {false, true}) {
        const QString out = m_dir.file(continual ? "cont" : "plain");
        // The folder is made before the export. The last check of RawAtHalfSize shows that a
        // missing folder yields no files.
        QDir().mkpath(out);
        // 64 x 48 is the frames' own size, so no resizing takes part and only the choice and
        // numbering of frames is tested.
        MCSelectedFramesJob job = Job(vlexport::kJpeg, {1, 0, 1, 1, 0}, 64, 48, out);
        job.continualNumeration = continual;
        EXPECT_EQ(ExportSelectedFrames(doc, job), 3);
        // The frame at position 2 is the second one exported, so it is a003 by position but a002
        // by running count.
        const QStringList want = continual ? QStringList{"a001.jpg", "a002.jpg", "a003.jpg"}
                                           : QStringList{"a001.jpg", "a003.jpg", "a004.jpg"};
        EXPECT_EQ(Files(out), want);
    }
    // No frame included: nothing.
    const QString none = m_dir.file("none");
    QDir().mkpath(none);
    EXPECT_EQ(ExportSelectedFrames(doc, Job(vlexport::kPng, {0, 0, 0, 0, 0}, 64, 48, none)), 0);
    EXPECT_TRUE(Files(none).isEmpty());
}

// Every picture type resized to 40 x 30, as PIL reads it; JPEG 2000 as opj_dump and
// opj_decompress read it.
TEST_F(SelectedFrames, EveryTypeAtThePageSize)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
    VL_REQUIRE_TOOL("opj_decompress");
    VL_REQUIRE_TOOL("opj_dump");
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames(3, 64, 48)));
    const struct {
        int type;
        const char* ext;
        const char* format;
    } types[] = {{vlexport::kTiff, ".tif", "TIFF"}, {vlexport::kJpeg, ".jpg", "JPEG"}, {vlexport::kBmp, ".bmp", "BMP"},
                 {vlexport::kPng, ".png", "PNG"}};
    for (const auto& t : types) {
        // One folder per type, so the listing below sees the files of a single export.
        const QString out = m_dir.file(QStringLiteral("t%1").arg(t.type));
        QDir().mkpath(out);
        EXPECT_EQ(ExportSelectedFrames(doc, Job(t.type, {1, 1, 0}, 40, 30, out)), 2) << t.ext;
        // The inner parentheses keep the commas inside the braces from being taken as separators
        // between macro arguments.
        EXPECT_EQ(Files(out), (QStringList{QStringLiteral("a001") + t.ext, QStringLiteral("a002") + t.ext}));
        // PIL recognises the format from the file's content, so this catches a picture written in
        // one format under another's extension. The second file is read, which also shows that the
        // resize is not limited to the first frame.
        const vltest::ToolResult r = vltest::RunPython(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nprint(im.format, im.size[0], im.size[1], im.mode)",
            {out + "/a002" + t.ext});
        // The mode is RGB although the source is single-channel grey: the export writes colour
        // pictures in each of these four types.
        EXPECT_EQ(r.out.trimmed(), QByteArray(t.format) + " 40 30 RGB") << r.err.toStdString();
    }
    const QString j2k = m_dir.file("j2k");
    QDir().mkpath(j2k);
    // Skipping position 0 makes the names start at a002, so numbering by position is covered for
    // this type as well.
    MCSelectedFramesJob job = Job(vlexport::kJpeg2000, {0, 1, 1}, 40, 30, j2k);
    job.quality = 60;
    EXPECT_EQ(ExportSelectedFrames(doc, job), 2);
    EXPECT_EQ(Files(j2k), (QStringList{"a002.j2k", "a003.j2k"}));
    for (const char* name : {"a002.j2k", "a003.j2k"}) {
        const QString path = j2k + "/" + name;
        // A bare codestream: SOC then SIZ.
        EXPECT_EQ(vltest::ReadFileBytes(path).left(4).toHex(), QByteArray("ff4fff51"));
        const vltest::ToolResult dump = vltest::RunTool("opj_dump", {"-i", path});
        EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        // x1 and y1 are the right and lower edges of the image area, which equal the width and
        // height when its origin is 0,0.
        EXPECT_TRUE(dump.out.contains("x1=40, y1=30")) << dump.out.toStdString();
        // opj_decompress chooses its output format from the extension, so the name has to end in
        // .png for QImage to read the result as PNG.
        const QString png = path + ".png";
        const vltest::ToolResult dec = vltest::RunTool("opj_decompress", {"-i", path, "-o", png});
        EXPECT_EQ(dec.exitCode, 0) << dec.err.toStdString();
        const QImage decoded(png);
        EXPECT_EQ(decoded.size(), QSize(40, 30));
    }
}

// Bilinear gives bicubic's pixels; nearest differs; the page's own size leaves the frame as
// rendered.
TEST_F(SelectedFrames, ResamplingRule)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames(2, 64, 48)));
    QImage results[3];
    // The index is the job's resample value: 0 is nearest, 1 bilinear, 2 bicubic.
    for (int resample = 0; resample < 3; ++resample) {
        const QString out = m_dir.file(QStringLiteral("r%1").arg(resample));
        QDir().mkpath(out);
        // 37 x 23 is no whole fraction of 64 x 48 (64 / 37 is about 1.73), so most target pixels
        // fall between source pixels and interpolation gives values that nearest cannot. PNG is
        // lossless, so the comparisons below see the resampling alone.
        MCSelectedFramesJob job = Job(vlexport::kPng, {1, 0}, 37, 23, out);
        job.resample = resample;
        ASSERT_EQ(ExportSelectedFrames(doc, job), 1);
        // QImage's comparison also takes the pixel format into account, so the results are brought
        // to one format first.
        results[resample] = QImage(out + "/a001.png").convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(results[resample].size(), QSize(37, 23));
    }
    EXPECT_EQ(results[1], results[2]);
    EXPECT_NE(results[0], results[2]);

    const QString same = m_dir.file("same");
    QDir().mkpath(same);
    // The flag is at position 1, hence the file a002 and the frame index 1 passed to
    // RenderAnnotatedFrame below.
    ASSERT_EQ(ExportSelectedFrames(doc, Job(vlexport::kPng, {0, 1}, 64, 48, same)), 1);
    // The returned image belongs to the caller, so the unique_ptr frees it.
    std::unique_ptr<QImage> rendered(doc.RenderAnnotatedFrame(1));
    ASSERT_TRUE(rendered);
    EXPECT_EQ(QImage(same + "/a002.png").convertToFormat(QImage::Format_RGB888),
              rendered->convertToFormat(QImage::Format_RGB888));
}

// Raw 512 x 512 frames written at 256 x 256: 196,608 bytes of R, G, B equal (numpy) to the
// PNG of the same resize as PIL reads it.
TEST_F(SelectedFrames, RawAtHalfSize)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames(2, 512, 512)));
    const QString out = m_dir.file("raw");
    QDir().mkpath(out);
    ASSERT_EQ(ExportSelectedFrames(doc, Job(vlexport::kRaw, {1, 1}, 256, 256, out)), 2);
    // This listing must come before the PNG export below, which puts a001.png into the same
    // folder.
    EXPECT_EQ(Files(out), (QStringList{"a001.raw", "a002.raw"}));
    EXPECT_EQ(QFileInfo(out + "/a001.raw").size(), 196608);
    ASSERT_EQ(ExportSelectedFrames(doc, Job(vlexport::kPng, {1, 0}, 256, 256, out)), 1);
    // reshape fails unless the file holds exactly 256 x 256 x 3 bytes, so the raw data has to be
    // interleaved R, G, B in rows from the top, with no header.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np
from PIL import Image
raw = np.fromfile(sys.argv[1] + '/a001.raw', dtype=np.uint8).reshape(256, 256, 3)
png = np.asarray(Image.open(sys.argv[1] + '/a001.png').convert('RGB'))
print('equal' if np.array_equal(raw, png) else 'differ')
)PY",
                                                   {out});
    EXPECT_EQ(r.out.trimmed(), QByteArray("equal")) << r.err.toStdString();
    // A folder that cannot take files: no file, no crash.
    EXPECT_EQ(ExportSelectedFrames(doc, Job(vlexport::kTiff, {1, 1}, 256, 256, m_dir.file("missing/deeper"))), 0);
}

}  // namespace

namespace {

// The HTML type: positions 0 and 2 as frames 0001 and 0003 at the page's size, read by PIL
// through the page's own references (parsed by html.parser); with the header the patient
// lines and the element table, without it the frame tables alone.
TEST_F(SelectedFrames, HtmlReportWithAndWithoutHeader)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames(3, 64, 48)));
    for (const int header : {1, 0}) {
        const QString out = m_dir.file(header ? "html1" : "html0");
        QDir().mkpath(out);
        // The flags at positions 0 and 2 give the picture numbers 0001 and 0003. The HTML type
        // pads to four digits, where the picture types use three.
        MCSelectedFramesJob job = Job(vlexport::kHtml, {1, 0, 1}, 32, 24, out);
        job.exportHeader = header;
        // The return value is 0 for HTML even though a page and its pictures are written, so
        // success is judged from the files by the script below.
        EXPECT_EQ(ExportSelectedFrames(doc, job), 0);
        // Each src is joined to the export folder and opened, so a reference that does not resolve
        // relative to the page makes the script fail. More than four table rows is taken as the
        // sign of the element table; the frame tables alone must stay at four or fewer.
        const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, os
from html.parser import HTMLParser
from PIL import Image
folder = sys.argv[1]
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.imgs = []; self.rows = 0; self.text = ''
    def handle_starttag(self, tag, attrs):
        if tag == 'img': self.imgs.append(dict(attrs)['src'])
        if tag == 'tr': self.rows += 1
    def handle_data(self, data): self.text += data
p = P(); p.feed(open(os.path.join(folder, 'a.html'), encoding='utf-8').read())
sizes = [Image.open(os.path.join(folder, s)).size for s in p.imgs]
print(p.imgs, sizes, 'Patient Name' in p.text, 'Frames^Test' in p.text, p.rows > 4)
)PY",
                                                       {out});
        // The fields are the image references, their sizes, then whether the label, the patient's
        // name and the element table were found. The lists are in Python's own print form, so
        // quotes and spaces have to match exactly.
        const QByteArray want = header ? "['a_files/a_0001.jpg', 'a_files/a_0003.jpg'] [(32, 24), (32, 24)] True True True"
                                       : "['a_files/a_0001.jpg', 'a_files/a_0003.jpg'] [(32, 24), (32, 24)] False False False";
        EXPECT_EQ(r.out.trimmed(), want) << r.err.toStdString();
    }
}

}  // namespace
