// One rendering rule for every exported picture: RGB, 8-bit MR and 16-bit CT frames exported
// as PNG through the document's picture export and through Batch Convert, read by PIL, equal
// the linear VOI function of DICOM computed in numpy (within one level; RGB as stored), and
// those two roads and Copy Image give the same pixels.
#include "batch/batchconvert.h"

#include "anontest.h"
#include "app/base/appshell.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "export/exportcommands.h"
#include "export/frameexport.h"
#include "frame/frameoptions.h"
#include "support/pythonsuite.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

namespace {

// argv: folder. rgb.dcm: every channel value 0..255; mr8.dcm: 8-bit 0..255 at window 128/256;
// ct16.dcm, ct16b.dcm: 12-bit CT with intercept -1024 at 40/400 and at -600/1501 (odd width).
const char* kFixtures = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
folder = sys.argv[1]
def make(name, pixels, modality, window=None, rgb=False, intercept=None):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    uid = generate_uid()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = uid
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = uid
    ds.Modality = modality; ds.PatientName = 'Level^Test'; ds.PatientID = 'L1'
    ds.SamplesPerPixel = 3 if rgb else 1; ds.PhotometricInterpretation = 'RGB' if rgb else 'MONOCHROME2'
    if rgb: ds.PlanarConfiguration = 0
    bits = 16 if pixels.dtype == np.uint16 else 8
    ds.BitsAllocated = bits; ds.BitsStored = 12 if bits == 16 else 8; ds.HighBit = ds.BitsStored - 1
    ds.PixelRepresentation = 0
    ds.Rows, ds.Columns = pixels.shape[0], pixels.shape[1]
    if window: ds.WindowCenter, ds.WindowWidth = window
    if intercept is not None: ds.RescaleIntercept = intercept; ds.RescaleSlope = 1
    ds.PixelData = pixels.tobytes()
    ds.save_as(os.path.join(folder, name), write_like_original=False)
y, x = np.mgrid[0:64, 0:64]
v = (y * 64 + x)
make('rgb.dcm', np.stack([v % 256, (v * 7 + 3) % 256, 255 - v % 256], -1).astype(np.uint8), 'XC', rgb=True)
make('mr8.dcm', (v % 256).astype(np.uint8), 'MR', window=(128, 256))
ct = (v % 4096).astype(np.uint16)
make('ct16.dcm', ct, 'CT', window=(40, 400), intercept=-1024)
make('ct16b.dcm', ct, 'CT', window=(-600, 1501), intercept=-1024)
)PY";

// argv: picture of the document's export, picture of the batch's, of the clipboard, source.
// Exits non-zero with what differs.
const char* kCheck = R"PY(
import sys, numpy as np, pydicom
from PIL import Image
doc, batch, copy, src = sys.argv[1:5]
a = np.asarray(Image.open(doc).convert('RGB'), dtype=np.int64)
b = np.asarray(Image.open(batch).convert('RGB'), dtype=np.int64)
k = np.asarray(Image.open(copy).convert('RGB'), dtype=np.int64)
assert (a == b).all(), ('batch differs', int(np.abs(a - b).max()))
assert (a == k).all(), ('the copy differs', int(np.abs(a - k).max()))
ds = pydicom.dcmread(src)
px = ds.pixel_array.astype(np.float64)
if ds.PhotometricInterpretation == 'RGB':
    d = np.abs(a - px); assert d.max() == 0, ('colour changed', int(d.max()), np.argwhere(d > 0)[:3].tolist())
    sys.exit(0)
x = px * float(getattr(ds, 'RescaleSlope', 1)) + float(getattr(ds, 'RescaleIntercept', 0))
c, w = float(ds.WindowCenter), float(ds.WindowWidth)
y = ((x - (c - 0.5)) / (w - 1) + 0.5) * 255
y = np.where(x <= c - 0.5 - (w - 1) / 2, 0, np.where(x > c - 0.5 + (w - 1) / 2, 255, y))
for k in range(3):
    d = np.abs(a[..., k] - y)
    assert d.max() <= 1, ('off the VOI function', float(d.max()), float(x.flat[d.argmax()]), int(a[..., k].flat[d.argmax()]), float(y.flat[d.argmax()]))
)PY";

// The base takes this class as its template argument and gets the fixture script from Script().
// The files it makes are read through s_dir.
class ExportRendering : public vltest::PythonFixtureSuite<ExportRendering> {
public:
    static const char* Script() { return kFixtures; }

protected:
    void SetUp() override
    {
        // A skip or failure inside the base SetUp returns only to this point, so the missing
        // fixtures are checked again before going on.
        vltest::PythonFixtureSuite<ExportRendering>::SetUp();
        if (FixturesMissing())
            return;
        // Anything drawn over the picture would change pixels and break the comparison with the
        // computed values.
        ShowToggles(false);
        VLRegisterExportCommands();
    }
    // The flags live in the shared AppShell and outlast the test. They are set to on, not to a
    // remembered earlier state.
    void TearDown() override { ShowToggles(true); }
    static void ShowToggles(bool on)
    {
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = on;
        AppShell().m_bShowROIs = on;
    }
    anontest::Scope m_scope;
};

// Each source goes down three roads: the document's export, Copy through the clipboard, and a
// batch job. The Python check wants all three pictures identical and then measures the first
// against the source, which covers the other two.
TEST_F(ExportRendering, DocumentExportAndBatchConvertGiveTheVoiFunctionAndColoursAsStored)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
    if (FixturesMissing())
        return;
    const MCPictureExportFormat* png = PictureExportFormat(33316);
    // Stops the test before a null format would be dereferenced below.
    ASSERT_TRUE(png);
    // mr8's window 128/256 maps each value to itself. For ct16 (40/400) values up to -160 are
    // black and those above 239 white. For ct16b (-600/1501) black would end at -1350.5, below the
    // lowest value of -1024, so its darkest pixel is about 55.5 and a picture stretched to full
    // range would fail.
    for (const char* name : {"rgb", "mr8", "ct16", "ct16b"}) {
        SCOPED_TRACE(name);
        const QString source = s_dir->file(QLatin1String(name) + ".dcm");
        // The trailing slash is needed, as file names are appended to the folder directly.
        const QString docFolder = m_scope.dir.file(QLatin1String(name) + "_doc") + '/';
        const QString batchFolder = m_scope.dir.file(QLatin1String(name) + "_batch") + '/';
        ASSERT_TRUE(QDir().mkpath(docFolder) && QDir().mkpath(batchFolder));
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(source));
        ASSERT_EQ(ExportFramesAsPictures(doc, docFolder + "out.png", *png, -1), 1);
        ASSERT_TRUE(doc.Commands().OnCommand(vlshell::kCmdEditCopy));
        // PNG is lossless, so the saved clipboard image can be compared pixel by pixel.
        ASSERT_TRUE(QGuiApplication::clipboard()->image().save(docFolder + "copy.png"));

        // The job writes beside its source, so it gets a copy in a folder of its own: in.dcm gives
        // in_dcm.png. The shared fixture folder stays as it was for the next reader.
        ASSERT_TRUE(QFile::copy(source, batchFolder + "in.dcm"));
        MCBatchConvertSettings s;
        s.exportType = kBatchExportPng;
        MCBatchConverter converter(s);
        MCBatchJobOptions o = converter.JobOptions(batchFolder, true);
        // The folder holds nothing but the copy, so there is nothing to overwrite and any question
        // is a failure. No is answered so that the job can still end.
        o.asker = [](const QString&, MCOverwritePrompt& a) {
            ADD_FAILURE() << "unexpected question";
            a.m_bNo = 1;
        };
        MCBatchJobHost host;
        // A count of one shows that the job handled the copy; without it a missing picture would
        // turn up only as a Python error.
        EXPECT_EQ(RunBatchJob(o, converter.FileOp(), host).processed.size(), 1);

        // The order must match the script's argv: document, batch, clipboard, source. RGB must
        // match exactly, while grey levels may be off by 1 because the computed value is not
        // rounded: in ct16 a value of 40 gives about 127.8.
        const vltest::ToolResult r =
            vltest::RunPython(kCheck, {docFolder + "out.png", batchFolder + "in_dcm.png", docFolder + "copy.png", source});
        // The script's failed assertion carries the largest difference, and its error output is
        // added to the test's message.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
}

}  // namespace
