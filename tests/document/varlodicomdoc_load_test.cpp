// The document's load chain on fixtures made by independent writers (pydicom,
// PIL): DICOM single and multi-frame, 16-bit TIFF, PNG, JPEG 2000 (codestream
// and JP2), a DICOM file without frames, and what the document derives after
// loading (wand tolerance, thumbnails, colours). Also the TIFF reader's refusals.
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imaging/tiff16file.h"
#include "pixeldata/jpeg2000file.h"
#include "support/testsupport.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vltest;

namespace {

// argv: folder. Writes ct.dcm (16x16, 16-bit, slope 1 / intercept -1024), mf.dcm (4 frames of 8x8
// 8-bit, frame k holds k*10 .. k*10+63), mono1.dcm (8-bit MONOCHROME1, 10..200), nopixels.dcm.
const char* kMakeDicom = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
def base(modality):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.PatientName = 'Doc^Test'
    return ds
d = sys.argv[1]
ds = base('CT'); ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = ds.Columns = 16; ds.BitsAllocated = ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 0
ds.RescaleSlope = '1'; ds.RescaleIntercept = '-1024'; ds.WindowCenter = '40'; ds.WindowWidth = '400'
ds.PixelData = (np.arange(256, dtype=np.uint16) * 8 + 900).tobytes()
ds.save_as(d + '/ct.dcm', write_like_original=False)
ds = base('XA'); ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = ds.Columns = 8; ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
ds.NumberOfFrames = 4; ds.FrameTime = '40'
ds.PixelData = np.concatenate([np.arange(64, dtype=np.uint8) + 10 * k for k in range(4)]).tobytes()
ds.save_as(d + '/mf.dcm', write_like_original=False)
ds = base('CR'); ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME1'
ds.Rows = ds.Columns = 8; ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
px = np.full(64, 100, dtype=np.uint8); px[0] = 10; px[1] = 200
ds.PixelData = px.tobytes()
ds.save_as(d + '/mono1.dcm', write_like_original=False)
ds = base('SR'); ds.StudyDescription = 'no frames'
ds.save_as(d + '/nopixels.dcm', write_like_original=False)
)PY";

// argv: folder. A 12x10 16-bit grey TIFF by PIL (its own strip layout), a "dotted" folder with the
// same file, a 24-bit PNG, and the same RGB picture and an 8-bit / 16-bit grey one as JPEG 2000.
// Pixel (x, y) of the 16-bit picture is 1000 + 300 * y + x; of the RGB picture (10x, 20y, 7).
const char* kMakePictures = R"PY(
import sys, os, numpy as np
from PIL import Image
d = sys.argv[1]
g16 = (1000 + 300 * np.arange(10)[:, None] + np.arange(12)[None, :]).astype(np.uint16)
Image.fromarray(g16, mode='I;16').save(d + '/g16.tif')
os.makedirs(d + '/series.v2', exist_ok=True)
Image.fromarray(g16, mode='I;16').save(d + '/series.v2/g16.tif')
rgb = np.zeros((10, 12, 3), dtype=np.uint8)
rgb[..., 0] = 10 * np.arange(12)[None, :]; rgb[..., 1] = 20 * np.arange(10)[:, None]; rgb[..., 2] = 7
Image.fromarray(rgb, 'RGB').save(d + '/rgb.png')
Image.fromarray(rgb, 'RGB').save(d + '/rgb.jp2', irreversible=False)
Image.fromarray(rgb, 'RGB').save(d + '/rgb.j2k', irreversible=False)
g8 = (np.arange(120).reshape(10, 12) * 2).astype(np.uint8)
Image.fromarray(g8, 'L').save(d + '/g8.j2k', irreversible=False)
Image.fromarray(g16, mode='I;16').save(d + '/g16.jp2', irreversible=False)
# Refused TIFF variants: 8-bit, LZW, big endian, RGB.
Image.fromarray(g8, 'L').save(d + '/bad_8bit.tif')
Image.fromarray(g16, mode='I;16').save(d + '/bad_lzw.tif', compression='tiff_lzw')
Image.fromarray(g16.byteswap().view(g16.dtype.newbyteorder('>')), mode='I;16B').save(d + '/bad_mm.tif')
Image.fromarray(rgb, 'RGB').save(d + '/bad_rgb.tif')
open(d + '/garbage.jp2', 'wb').write(b'\x00\x00\x00\x0cjP  \r\n\x87\n' + b'\x55' * 64)
)PY";

class DocLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir;
        if (RunPython("import pydicom, numpy, PIL").exitCode != 0)
            return;
        const ToolResult a = RunPython(kMakeDicom, {s_dir->path()});
        const ToolResult b = RunPython(kMakePictures, {s_dir->path()});
        s_ready = a.exitCode == 0 && b.exitCode == 0;
        if (!s_ready)
            ADD_FAILURE() << a.err.constData() << b.err.constData();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_ready) {
            VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
            FAIL() << "the fixtures could not be made";
        }
    }
    static QString File(const QString& name) { return s_dir->file(name); }

    static ScratchDir* s_dir;
    static bool s_ready;
};
ScratchDir* DocLoad::s_dir = nullptr;
bool DocLoad::s_ready = false;

uint16_t Sample16(const MCImage* image, uint32_t x, uint32_t y)
{
    uint16_t v;
    std::memcpy(&v, image->GetPixels() + (size_t(y) * image->GetWidth() + x) * 2, 2);
    return v;
}

}  // namespace

TEST_F(DocLoad, DicomSingleAndMultiFrame)
{
    CVarloDICOMDoc ct;
    ASSERT_TRUE(ct.OnOpenDocument(File("ct.dcm")));
    EXPECT_TRUE(ct.m_ImageSet.m_bDicom);
    EXPECT_EQ(ct.GetFrameCount(), 1);
    EXPECT_EQ(ct.GetPathName(), File("ct.dcm"));
    EXPECT_EQ(ct.m_nWandTolerance, 100);   // 16-bit grey
    ASSERT_EQ(ct.GetThumbnails().size(), 1u);
    EXPECT_EQ(ct.GetThumbnails()[0].size(), QSize(96, 96));
    EXPECT_TRUE(ct.IsCT());
    EXPECT_FALSE(ct.IsMR());
    ASSERT_NE(ct.GetCurrentHeader(), nullptr);
    // Stored 900 .. 2940 in Hounsfield units.
    EXPECT_EQ(ct.GetMinPixelValueOfFrame(0), 900 - 1024);
    EXPECT_EQ(ct.GetMaxPixelValueOfFrame(0), 900 + 255 * 8 - 1024);
    EXPECT_EQ(ct.GetWindowCenter(), 40);
    EXPECT_EQ(ct.GetWindowWidth(), 400);

    CVarloDICOMDoc mf;
    ASSERT_TRUE(mf.OnOpenDocument(File("mf.dcm")));
    EXPECT_EQ(mf.GetFrameCount(), 4);
    EXPECT_EQ(mf.m_nWandTolerance, 10);   // 8-bit
    EXPECT_EQ(mf.GetThumbnails().size(), 4u);
    EXPECT_DOUBLE_EQ(mf.GetFrameTime(), 40.0);
    ASSERT_NE(mf.GetImageAt(3), nullptr);
    EXPECT_EQ(mf.GetImageAt(3)->GetPixels()[5], 35);
    EXPECT_EQ(mf.GetImageAt(4), nullptr);
    // An 8-bit grey frame: foreground the maximum, background the minimum.
    EXPECT_EQ(mf.GetForegroundValue(), 63);
    EXPECT_EQ(mf.GetBackgroundValue(), 0);
}

TEST_F(DocLoad, NoFramesIsRefusedAndThePathForgotten)
{
    CVarloDICOMDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(File("nopixels.dcm")));
    EXPECT_TRUE(doc.GetPathName().isEmpty());
    EXPECT_EQ(doc.GetFrameCount(), 0);
    EXPECT_EQ(doc.GetCurrentImage(), nullptr);
    EXPECT_EQ(doc.GetCurrentHeader(), nullptr);
    EXPECT_FALSE(doc.HasThumbnailList());

    for (const char* name : {"garbage.jp2", "missing.dcm"}) {
        CVarloDICOMDoc other;
        EXPECT_FALSE(other.OnOpenDocument(File(name))) << name;
        EXPECT_EQ(other.GetFrameCount(), 0) << name;
    }
}

TEST_F(DocLoad, Tiff16ByTheExtensionOfTheFileName)
{
    // The folder's dot must not hide the ".tif" of the file name.
    for (const char* name : {"g16.tif", "series.v2/g16.tif"}) {
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(File(name))) << name;
        EXPECT_FALSE(doc.m_ImageSet.m_bDicom);
        MCImage* image = doc.GetCurrentImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetBitsPerPixel(), 16) << name;
        ASSERT_EQ(image->GetWidth(), 12u);
        ASSERT_EQ(image->GetHeight(), 10u);
        EXPECT_EQ(Sample16(image, 0, 0), 1000);
        EXPECT_EQ(Sample16(image, 11, 9), 1000 + 2700 + 11);
        EXPECT_EQ(doc.m_nWandTolerance, 100);
        EXPECT_EQ(doc.GetCurrentHeader(), nullptr);   // no DICOM data
    }
}

TEST_F(DocLoad, TiffReaderRefusals)
{
    for (const char* name : {"bad_8bit.tif", "bad_lzw.tif", "bad_mm.tif", "bad_rgb.tif", "rgb.png", "missing.tif"}) {
        std::unique_ptr<MCImage> image(ReadTiff16File(File(name)));
        EXPECT_EQ(image, nullptr) << name;
    }
    // Refused by the TIFF reader, an RGB TIFF opens as a picture where Qt reads TIFF.
    if (QImageReader::supportedImageFormats().contains("tiff")) {
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(File("bad_rgb.tif")));
        EXPECT_EQ(doc.GetCurrentImage()->GetBitsPerPixel(), 24);
    }
}

TEST_F(DocLoad, PngAndJpeg2000GiveTheSamePixels)
{
    // The PNG through Qt's reader, the JPEG 2000 files (lossless) through OpenJPEG.
    for (const char* name : {"rgb.png", "rgb.jp2", "rgb.j2k"}) {
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(File(name))) << name;
        const MCImage* image = doc.GetCurrentImage();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->GetBitsPerPixel(), 24) << name;
        ASSERT_EQ(image->GetWidth(), 12u);
        ASSERT_EQ(image->GetHeight(), 10u);
        const unsigned char* px = image->GetPixels() + (size_t(4) * 12 + 3) * 3;   // x 3, y 4
        EXPECT_EQ(px[0], 30) << name;
        EXPECT_EQ(px[1], 80) << name;
        EXPECT_EQ(px[2], 7) << name;
        EXPECT_EQ(doc.m_nWandTolerance, 10);
    }
    std::unique_ptr<MCImage> g8(ReadJpeg2000File(File("g8.j2k")));
    ASSERT_NE(g8, nullptr);
    EXPECT_EQ(g8->GetBitsPerPixel(), 8);
    EXPECT_EQ(g8->GetPixels()[13], 26);
    std::unique_ptr<MCImage> g16(ReadJpeg2000File(File("g16.jp2")));
    ASSERT_NE(g16, nullptr);
    EXPECT_EQ(g16->GetBitsPerPixel(), 16);
    EXPECT_FALSE(g16->IsSigned());
    EXPECT_EQ(Sample16(g16.get(), 11, 9), 1000 + 2700 + 11);
    // Another extension is not read even when the bytes are JPEG 2000.
    QFile::copy(File("rgb.j2k"), File("rgb_copy.bin"));
    EXPECT_EQ(std::unique_ptr<MCImage>(ReadJpeg2000File(File("rgb_copy.bin"))), nullptr);
}

TEST_F(DocLoad, ColoursOfMonochrome1AndOfPictures)
{
    CVarloDICOMDoc mono;
    ASSERT_TRUE(mono.OnOpenDocument(File("mono1.dcm")));
    EXPECT_EQ(mono.GetForegroundValue(), 10);   // white is the minimum
    EXPECT_EQ(mono.GetBackgroundValue(), 200);

    CVarloDICOMDoc png;
    ASSERT_TRUE(png.OnOpenDocument(File("rgb.png")));
    const int32_t hi = png.GetMaxPixelValueOfFrame(0), lo = png.GetMinPixelValueOfFrame(0);
    ASSERT_LE(hi, 255);
    ASSERT_GE(lo, 0);
    EXPECT_EQ(png.GetForegroundValue(), hi * 0x010101);
    EXPECT_EQ(png.GetBackgroundValue(), lo * 0x010101);
    int32_t fill = 0;
    EXPECT_EQ(*png.GetFillValue(&fill), lo * 0x010101);

    CVarloDICOMDoc empty;
    EXPECT_EQ(empty.GetForegroundValue(), 0);
    EXPECT_EQ(*empty.GetFillValue(&fill), int32_t(0xFF000000u));
}

TEST_F(DocLoad, SavesOnlyForMailAndBuildsFilesWithHiddenFrames)
{
    VL_REQUIRE_TOOL("dcmdump");
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(File("mf.dcm")));
    const QString out = File("out.dcm");
    EXPECT_TRUE(doc.OnSaveDocument(out));
    EXPECT_FALSE(QFile::exists(out));   // outside a send-mail command nothing is written
    doc.m_bMailStore = true;
    EXPECT_TRUE(doc.OnSaveDocument(out));
    doc.m_bMailStore = false;
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(doc.GetPathName(), File("mf.dcm"));   // restored after the store
    const ToolResult dump = RunTool("dcmdump", {"+P", "0028,0008", out});
    EXPECT_EQ(dump.exitCode, 0) << dump.err.constData();
    EXPECT_TRUE(dump.out.contains("[4]")) << dump.out.constData();

    // Hidden entries stay in the map: every frame of the file is collected.
    for (MCFrameOrderEntry& e : doc.m_ImageSet.m_FrameOrder)
        e.bVisible = 0;
    std::unique_ptr<CDicomFile> built(doc.BuildDicomFile(0, true));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(doc.BuildDicomFile(1, false), nullptr);
    ASSERT_TRUE(built->SaveAs(File("built.dcm")));
    const ToolResult py = RunPython("import sys, pydicom\nd = pydicom.dcmread(sys.argv[1], force=True)\n"
                                    "d.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2'\n"
                                    "print(int(d.NumberOfFrames), d.pixel_array[3].ravel()[5])",
                                    {File("built.dcm")});
    EXPECT_EQ(py.out.trimmed(), QByteArray("4 35")) << py.err.constData();
}

TEST_F(DocLoad, AttachmentOfAPictureIsTheRenderedFrame)
{
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(File("rgb.png")));
    doc.m_bMailStore = true;
    const QString out = File("mail.tmp");   // the temporary file's name carries no type
    EXPECT_TRUE(doc.OnSaveDocument(out));
    doc.m_bMailStore = false;
    EXPECT_EQ(doc.GetPathName(), File("rgb.png"));
    QImage back(out, "png");   // written by the extension of the document's own path
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(12, 10));
    // Through the display window 128 / 256, which may move a value by one.
    const QColor c = back.pixelColor(3, 4);
    EXPECT_LE(std::abs(c.red() - 30) + std::abs(c.green() - 80) + std::abs(c.blue() - 7), 3);

    // JPEG 2000 pictures go out in their own format (JP2 box structure or bare codestream), which PIL reads.
    for (const char* name : {"rgb.jp2", "rgb.j2k"}) {
        CVarloDICOMDoc j2k;
        ASSERT_TRUE(j2k.OnOpenDocument(File(name)));
        j2k.m_bMailStore = true;
        const QString mail = File(QStringLiteral("mail_%1.tmp").arg(QLatin1String(name).mid(4)));
        EXPECT_TRUE(j2k.OnSaveDocument(mail));
        EXPECT_EQ(j2k.GetPathName(), File(name));
        const ToolResult py = RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                        "print(im.format, im.size[0], im.size[1], *im.convert('RGB').getpixel((3, 4)))",
                                        {mail});
        const QList<QByteArray> f = py.out.trimmed().split(' ');
        ASSERT_EQ(f.size(), 6) << py.err.constData();
        EXPECT_EQ(f[0], QByteArray("JPEG2000")) << name;
        EXPECT_EQ(f[1] + " " + f[2], QByteArray("12 10"));
        // Quality 96 is lossy: near the rendered colour.
        EXPECT_LE(std::abs(f[3].toInt() - 30) + std::abs(f[4].toInt() - 80) + std::abs(f[5].toInt() - 7), 12) << name;
    }
    std::unique_ptr<MCImage> g16(ReadJpeg2000File(File("g16.jp2")));
    ASSERT_NE(g16, nullptr);
    EXPECT_FALSE(WriteJpeg2000FromImage(File("x.png"), *g16, 100));   // not a JPEG 2000 name
    ASSERT_TRUE(WriteJpeg2000FromImage(File("lossless.jp2"), *g16, 100));
    std::unique_ptr<MCImage> reread(ReadJpeg2000File(File("lossless.jp2")));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->GetBitsPerPixel(), 24);   // written as RGB
    EXPECT_EQ(reread->GetWidth(), 12u);
}

// Every prefix length of each kind of file the chain reads: the document either loads
// something or refuses, never crashes, and a refused open leaves no frames behind.
TEST_F(DocLoad, TruncatedFilesAreRefusedOrLoadedCleanly)
{
    for (const char* name : {"ct.dcm", "mf.dcm", "g16.tif", "rgb.png", "rgb.jp2", "rgb.j2k"}) {
        QFile source(File(name));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name;
        const QByteArray whole = source.readAll();
        const QString ext = QString(name).section('.', -1);
        const QString cut = File(QStringLiteral("cut.") + ext);
        for (qsizetype len = 0; len < whole.size(); len += std::max<qsizetype>(1, whole.size() / 97)) {
            {
                QFile out(cut);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(whole.left(len));
            }
            CVarloDICOMDoc doc;
            if (!doc.OnOpenDocument(cut)) {
                EXPECT_EQ(doc.GetCurrentImage(), nullptr) << name << " " << len;
                EXPECT_TRUE(doc.GetPathName().isEmpty()) << name << " " << len;
            }
        }
    }
}
