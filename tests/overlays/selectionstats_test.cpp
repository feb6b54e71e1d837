// Probes and region statistics in modality units against numpy on files pydicom writes: for
// rectangles, circles and kept selections the counts, extremes, means and deviations equal numpy's
// over exactly the pixels the exported listing names, whose values are pydicom's pixel_array.
// Areas, volumes, ultrasound areas and the "Selections.txt" table byte for byte.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "overlays/selectionlisting.h"
#include "overlays/selectionstats.h"
#include "support/pythonsuite.h"
#include "view/viewtest.h"

using namespace vltest;

namespace {

// ct: signed CT, slope 1, intercept -1024, spacing 0.5\0.4, thickness 2.5, stored 1000 in row 0
//     and 1001 in row 1 of x 0..1; half: slope 0.5, intercept -100; mg: unsigned MG up to 41000 with slope 1 and
//     intercept 1 (a stored 40000 at (7, 5)), no thickness; neg: slope -2, intercept 10; s1..s3: a series whose
//     slopes are 1, 2 and 0.5; five: five constant frames 10, 20, .. 50 with spacing 0.5\0.5
//     and thickness 2.
const char* kFixtures = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root = sys.argv[1]
rng = np.random.default_rng(33)
def base(modality, w, h, frames=1):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2' if modality == 'CT' else '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.PatientName = 'Stats^Test'; ds.PatientID = 'ST1'
    ds.StudyInstanceUID = '1.2.3.33'; ds.SeriesInstanceUID = generate_uid(); ds.SeriesNumber = 1
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = h, w
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, 16, 15
    if frames > 1: ds.NumberOfFrames = frames
    return ds
def save(ds, px, name, slope=None, intercept=None):
    if slope is not None:
        ds.RescaleSlope, ds.RescaleIntercept = str(slope), str(intercept)
    ds.PixelRepresentation = 1 if px.dtype == np.int16 else 0
    ds.WindowCenter, ds.WindowWidth = '500', '2000'
    ds.PixelData = px.tobytes()
    ds.save_as(os.path.join(root, name), write_like_original=False)

ct = base('CT', 64, 48); ct.PixelSpacing = ['0.5', '0.4']; ct.SliceThickness = '2.5'
px = rng.integers(-500, 3000, (48, 64)).astype(np.int16); px[0:2, 0:2] = [[1000, 1000], [1001, 1001]]
save(ct, px, 'ct.dcm', 1, -1024)
save(base('CT', 64, 48), rng.integers(0, 4000, (48, 64)).astype(np.uint16), 'half.dcm', 0.5, -100)
mg = base('MG', 64, 48); mg.ImagerPixelSpacing = ['0.1', '0.1']
px = rng.integers(30000, 41000, (48, 64)).astype(np.uint16); px[5, 7] = 40000
save(mg, px, 'mg.dcm', 1, 1)
save(base('CT', 64, 48), rng.integers(0, 4000, (48, 64)).astype(np.uint16), 'neg.dcm', -2, 10)
os.mkdir(os.path.join(root, 'series'))
series = generate_uid()
for n, (m, b) in enumerate(((1, -1024), (2, -500), (0.5, 0))):
    ds = base('CT', 32, 32); ds.SeriesInstanceUID = series; ds.InstanceNumber = n + 1
    ds.ImagePositionPatient = [0, 0, 3 * n]
    save(ds, rng.integers(0, 3000, (32, 32)).astype(np.uint16), 'series/s%d.dcm' % (n + 1), m, b)
five = base('OT', 40, 40, 5); five.PixelSpacing = ['0.5', '0.5']; five.SliceThickness = '2'
save(five, np.concatenate([np.full((40, 40), 10 * (k + 1), np.uint16) for k in range(5)]), 'five.dcm')
)PY";

// argv: file, frame, listing. Checks every listed value against pixel_array and prints what
// numpy finds over the listed pixels in modality units.
const char* kNumpyStats = R"PY(
import sys, json, numpy as np, pydicom
ds = pydicom.dcmread(sys.argv[1]); frame = int(sys.argv[2])
arr = ds.pixel_array
if arr.ndim == 3: arr = arr[frame]
lines = open(sys.argv[3], 'rb').read().split(b'\r\n')
assert lines[0] == b'XPos\tYPos\tLuminance' and lines[-1] == b'', lines[:1]
xyv = np.array([[int(f) for f in l.split(b'\t')] for l in lines[1:-1]])
xs, ys, vs = xyv[:, 0], xyv[:, 1], xyv[:, 2]
mismatch = int((arr[ys, xs].astype(np.int64) != vs).sum())
m = float(ds.get('RescaleSlope', 1)); b = float(ds.get('RescaleIntercept', 0))
v = arr[ys, xs].astype(np.float64) * m + b
print(json.dumps({'count': int(len(vs)), 'mismatch': mismatch, 'min': int(np.trunc(v).min()),
                  'max': int(np.trunc(v).max()), 'mean': float(v.mean()), 'std': float(v.std())}))
)PY";

// Ties three things together for one region: the row the statistics code computed, the listing of
// the same region, and numpy's figures over the coordinates in that listing. A row passes only if
// it measured exactly the listed pixels.
class SelectionStats : public PythonFixtureSuite<SelectionStats> {
public:
    static const char* Script() { return kFixtures; }

protected:
    std::unique_ptr<viewtest::DocView> Open(const QString& name)
    {
        auto dv = std::make_unique<viewtest::DocView>(s_dir->file(name), 300, 300);
        // An ASSERT cannot be used in a function that returns a value, so a failed load is
        // reported here and the caller still gets the view.
        EXPECT_TRUE(dv->Loaded()) << name.toStdString();
        return dv;
    }
    // numpy's view of a row: the listing of the region is written, checked and measured.
    void ExpectNumpyAgrees(const QString& file, uint32_t position, int frameInFile, const MCRegion* region,
                           const MCSelectionStatsRow& row, CVarloDICOMDoc& doc, const std::string& what)
    {
        // Each call overwrites the same listing, so it must be measured before the next call.
        const QString listing = s_dir->file(QStringLiteral("listing.txt"));
        // position counts frames in the document, frameInFile those inside the file passed to
        // Python. They differ for a series, where position 2 is frame 0 of the third file. A
        // failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(WriteSelectionListing(listing, doc.GetImageAt(position), region)) << what;
        const ToolResult r = RunPython(kNumpyStats, {file, QString::number(frameInFile), listing});
        ASSERT_EQ(r.exitCode, 0) << what << r.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        // numpy takes its values from the file at the listed coordinates; this check shows that
        // the listing's own stored values are the same ones.
        EXPECT_EQ(o["mismatch"].toInt(), 0) << what;
        // Keeps an empty or tiny region from agreeing by accident.
        EXPECT_GT(o["count"].toInt(), 4) << what;
        EXPECT_EQ(row.voxels, o["count"].toInt()) << what;
        // Extremes are whole numbers cut toward zero after the rescale. With slope 0.5 and
        // intercept -100 a stored 101 is -49.5 and counts as -49, not -50.
        EXPECT_EQ(row.minimum, o["min"].toInt()) << what;
        EXPECT_EQ(row.maximum, o["max"].toInt()) << what;
        // The tolerance grows with the size of the value but never falls below 1e-9, so means near
        // zero do not demand an exact match.
        EXPECT_NEAR(row.mean, o["mean"].toDouble(), 1e-9 * std::max(1.0, std::fabs(row.mean))) << what;
        // numpy's std divides by the number of pixels, not by one less, and the row must do the
        // same.
        EXPECT_NEAR(row.stdDev, o["std"].toDouble(), 1e-9 * std::max(1.0, row.stdDev)) << what;
        EXPECT_GE(row.stdDev, 0.0) << what;
    }
};

TEST_F(SelectionStats, RectangleCircleAndKeptRowsMatchNumpy)
{
    if (FixturesMissing()) return;
    // The four files cover a signed image with a negative intercept, a fractional slope, stored
    // values above 32767, and a negative slope. In the last one the order turns round: stored 0 is
    // 10 and stored 3000 is -5990, so the largest stored value gives the minimum.
    for (const char* name : {"ct.dcm", "half.dcm", "mg.dcm", "neg.dcm"}) {
        auto dv = Open(QString::fromLatin1(name));
        CVarloDICOMDoc& doc = *dv->doc;
        MCEditableFrame& frame = *doc.GetFrameAt(0);
        const QString file = s_dir->file(QString::fromLatin1(name));

        // Both corners belong to the rectangle: 36 columns by 24 rows, 864 pixels.
        doc.SelectRectangle(5, 7, 40, 30);
        auto rows = CurrentSelectionRows(doc);
        ASSERT_EQ(rows.size(), 1u) << name;
        ExpectNumpyAgrees(file, 0, 0, &frame.m_Selection, rows[0], doc, std::string(name) + " rectangle");
        // Keeping the rectangle before the circle is drawn makes it kept selection 1; the circle
        // then replaces it as the current selection and becomes number 2.
        doc.KeepSelection();

        doc.SelectCircle(30, 24, 15);
        rows = CurrentSelectionRows(doc);
        ASSERT_EQ(rows.size(), 1u) << name;
        ExpectNumpyAgrees(file, 0, 0, &frame.m_Selection, rows[0], doc, std::string(name) + " circle");
        doc.KeepSelection();

        const auto kept = KeptSelectionRows(doc);
        ASSERT_EQ(kept.size(), 2u) << name;
        // GetKeptSelection counts from 0 while the row's number counts from 1, and the rows come
        // in the order of keeping.
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(kept[size_t(k)].number, k + 1);
            ExpectNumpyAgrees(file, 0, 0, frame.GetKeptSelection(k), kept[size_t(k)], doc,
                              std::string(name) + " kept " + std::to_string(k + 1));
        }
    }
}

TEST_F(SelectionStats, ProbesReportModalityValuesIn32Bits)
{
    if (FixturesMissing()) return;
    auto ct = Open(QStringLiteral("ct.dcm"));
    int32_t v = 0;
    uint8_t r = 0, g = 0, b = 0;
    // The return value tells colour from grey, not success from failure: this probe returns false
    // and still delivers the value -24.
    EXPECT_FALSE(ct->doc->ProbePixel(0, 0, 0, v, r, g, b));   // grey: no colour components
    EXPECT_EQ(v, 1000 - 1024);
    // In modality units the four pixels are -24, -24, -23 and -23. The mean is -23.5 and every
    // pixel lies 0.5 from it, so the deviation is 0.5; dividing by three instead of four would
    // give about 0.577.
    ct->doc->SelectRectangle(0, 0, 1, 1);   // stored 1000, 1000, 1001, 1001
    const MCRegion* two = &ct->doc->GetFrameAt(0)->m_Selection;
    ASSERT_EQ(two->pixelCount, 4);
    EXPECT_DOUBLE_EQ(ct->doc->GetRegionMean(0, two), -23.5);
    EXPECT_DOUBLE_EQ(ct->doc->GetRegionStdDev(0, two), 0.5);

    auto mg = Open(QStringLiteral("mg.dcm"));
    // Without the rescale the probes below would give the stored 40000 instead of 40001.
    ASSERT_TRUE(mg->doc->GetCurrentHeader()->m_bRescalePresent);
    mg->doc->ProbePixel(0, 7, 5, v, r, g, b);
    EXPECT_EQ(v, 40001);   // not the 16-bit wrap -25535
    mg->doc->ProbePixelRGB(0, 7, 5, 0, 0, v, r, g, b);
    EXPECT_EQ(v, 40001);
    // The stored 40000 at (7, 5) guarantees a maximum of at least 40001; the other pixels are
    // random and may be higher.
    EXPECT_GT(mg->doc->GetMaxPixelValueOfFrame(0), 40000);
    // v still holds 40001 from the probe before, so the 0 checked next shows that a missing
    // position resets the output.
    EXPECT_FALSE(mg->doc->ProbePixel(5, 0, 0, v, r, g, b));   // no such position
    EXPECT_EQ(v, 0);

    // The colour picker takes a grey value through the view's probe slot, in modality units.
    const int tool = AppShell().m_nCurrentTool;
    AppShell().m_nCurrentTool = 12;
    ct->view->show();
    int x = 1, y = 1;
    // x and y go in as image coordinates and come back as widget coordinates, so the click lands
    // on image pixel (1, 1). Its stored 1001 makes the picked value -23.
    ct->view->ImageToClient(0, x, y);
    QTest::mouseClick(ct->view, Qt::LeftButton, {}, {x, y});
    AppShell().m_nCurrentTool = tool;
    EXPECT_EQ(ct->doc->m_nBackgroundValue, 1001 - 1024);
}

TEST_F(SelectionStats, DisplayColourFollowsTheWindowInModalityUnits)
{
    if (FixturesMissing()) return;
    // Every file carries the window 500 / 2000 in modality units: -500 shows black, 500 mid grey,
    // 1500 white, whatever the slope's size or sign.
    for (const char* name : {"ct.dcm", "half.dcm", "neg.dcm"}) {
        auto dv = Open(QString::fromLatin1(name));
        // The low byte is enough, since a grey has equal colour components.
        const auto grey = [&](int32_t v) { return int(dv->doc->GetDisplayColorInFrame(0, v) & 0xFF); };
        EXPECT_LE(grey(-500), 1) << name;
        // The centre of the window falls at 127.5, between two grey levels, hence the tolerance of
        // one. The value 500 is stored as 1524 in ct and 1200 in half; in neg it would be -245,
        // which no unsigned pixel can hold, yet it must still show mid grey.
        EXPECT_NEAR(grey(500), 128, 1) << name;
        EXPECT_GE(grey(1500), 254) << name;
        EXPECT_EQ(dv->doc->GetDisplayColor(500), dv->doc->GetDisplayColorInFrame(0, 500)) << name;
    }
}

TEST_F(SelectionStats, SeriesFramesConvertWithTheirOwnFilesRescale)
{
    if (FixturesMissing()) return;
    const QStringList files = {s_dir->file("series/s1.dcm"), s_dir->file("series/s2.dcm"),
                               s_dir->file("series/s3.dcm")};
    // The small grey picture only brings up a document and a view; loading the series then gives
    // the document its three frames.
    viewtest::DocView dv(viewtest::MakeGrey8(4, 4, [](uint32_t, uint32_t) { return uint8_t(0); }), 300, 300);
    CVarloDICOMDoc& doc = *dv.doc;
    ASSERT_TRUE(doc.m_ImageSet.LoadSeriesFiles(files));
    ASSERT_EQ(doc.GetFrameCount(), 3);
    // Must be set before the ellipse is drawn, so that the one call selects on all three frames
    // and each yields a row.
    doc.m_bSelectionToAll = true;
    doc.SelectEllipse(15, 16, 12, 9);
    // The same stored 1000 means -24 in the first file, 1500 in the second and 500 in the third,
    // so a rescale taken from the wrong file shows up at once.
    doc.GoToFrame(1);   // the current frame's file must not decide the others' units
    const auto rows = CurrentSelectionRows(doc);
    ASSERT_EQ(rows.size(), 3u);
    for (uint32_t p = 0; p < 3; ++p)
        ExpectNumpyAgrees(files[int(p)], p, 0, &doc.GetFrameAt(p)->m_Selection, rows[p], doc,
                          "series position " + std::to_string(p));
}

TEST(SelectionStatsCells, AreaAndVolumeFromSpacingAndThickness)
{
    struct Case {
        const char* name;
        int32_t voxels;
        MCStatsCalibration c;
        const char* area;
        const char* volume;
    };
    // Spacing and thickness are in mm, the cells in square and cubic cm. 1000 x 0.4 x 0.5 = 200
    // square mm, or 2.00; times 2.5 that is 500 cubic mm, or 0.50. A zero spacing blanks both
    // cells, a zero thickness only the volume.
    const Case cases[] = {
        {"1000 px at 0.5 x 0.4 and 2.5 mm", 1000, {0.4, 0.5, 2.5}, "2.00", "0.50"},
        {"400 px at 0.5 mm and 2 mm", 400, {0.5, 0.5, 2.0}, "1.00", "0.20"},
        {"zero spacing", 1000, {0.0, 0.5, 2.5}, "", ""},
        {"zero thickness", 1000, {0.4, 0.5, 0.0}, "2.00", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AreaCell(c.voxels, c.c), QString::fromLatin1(c.area)) << c.name;
        EXPECT_EQ(VolumeCell(c.voxels, c.c), QString::fromLatin1(c.volume)) << c.name;
    }
    // No division by 100 here: 10000 x 0.02 x 0.02 is 4.00 as it stands. The sign of a spacing is
    // ignored, and a zero one gives an empty cell.
    EXPECT_EQ(UltrasoundAreaCell(10000, 0.02, 0.02), QStringLiteral("4.00"));
    EXPECT_EQ(UltrasoundAreaCell(10000, -0.02, 0.02), QStringLiteral("4.00"));
    EXPECT_EQ(UltrasoundAreaCell(10000, 0.0, 0.02), QString());
}

TEST_F(SelectionStats, SelectionsTableIsByteExact)
{
    if (FixturesMissing()) return;
    auto dv = Open(QStringLiteral("five.dcm"));
    CVarloDICOMDoc& doc = *dv->doc;
    ASSERT_EQ(doc.GetFrameCount(), 5);
    // Positions count from 0 and the table from 1 with four digits, so position 1 is listed as
    // 0002.
    doc.GoToFrame(1);
    doc.SelectRectangle(0, 0, 19, 19);   // 400 pixels of 20
    doc.GoToFrame(4);
    doc.SelectRectangle(10, 10, 19, 19);   // 100 pixels of 50
    const auto rows = CurrentSelectionRows(doc);
    // The three frames without a selection add no row.
    ASSERT_EQ(rows.size(), 2u);
    const MCStatsCalibration c = InitialStatsCalibration(doc);
    EXPECT_EQ(c.x, 0.5);
    EXPECT_EQ(c.y, 0.5);
    EXPECT_EQ(c.t, 2.0);
    // 400 pixels of 0.25 square mm are 100 square mm, so the area is 1.00, and 2 mm of thickness
    // make the volume 0.20. The smaller square has a quarter of both.
    EXPECT_EQ(SelectionsTableText(rows, c), QByteArray("Frame\tVoxels\tMin\tMax\tMean\tStdD\tArea\tVolume\r\n"
                                                       "0002\t400\t20\t20\t20.00\t0.00\t1.00\t0.20\r\n"
                                                       "0005\t100\t50\t50\t50.00\t0.00\t0.25\t0.05\r\n"));
    // With no area the line ends right after the empty area cell, one tab short of the heading.
    // With an area but no thickness the volume cell is still there, only empty.
    EXPECT_EQ(SelectionsTableText(rows, {0.0, 0.5, 2.0}), QByteArray("Frame\tVoxels\tMin\tMax\tMean\tStdD\tArea\tVolume\r\n"
                                                                    "0002\t400\t20\t20\t20.00\t0.00\t\r\n"
                                                                    "0005\t100\t50\t50\t50.00\t0.00\t\r\n"));
    EXPECT_EQ(SelectionsTableText(rows, {0.5, 0.5, 0.0}), QByteArray("Frame\tVoxels\tMin\tMax\tMean\tStdD\tArea\tVolume\r\n"
                                                                    "0002\t400\t20\t20\t20.00\t0.00\t1.00\t\r\n"
                                                                    "0005\t100\t50\t50\t50.00\t0.00\t0.25\t\r\n"));
    // These cells differ from the table's: the frame number has no leading zeros, the extremes
    // carry two decimals, and area and volume are left out.
    EXPECT_EQ(StatsCells(rows[0]), (QStringList{"2", "400", "20.00", "20.00", "20.00", "0.00"}));
}

TEST_F(SelectionStats, CalibrationDefaults)
{
    if (FixturesMissing()) return;
    auto ct = Open(QStringLiteral("ct.dcm"));
    MCStatsCalibration c = InitialStatsCalibration(*ct->doc);
    // DICOM's PixelSpacing names the distance between rows first, so 0.5\0.4 gives y 0.5 and x
    // 0.4.
    EXPECT_EQ(c.x, 0.4);   // the column spacing, second value
    EXPECT_EQ(c.y, 0.5);
    EXPECT_EQ(c.t, 2.5);
    auto mg = Open(QStringLiteral("mg.dcm"));   // imager spacing, no thickness
    c = InitialStatsCalibration(*mg->doc);
    EXPECT_EQ(c.x, 0.1);
    // 0.5 is the thickness used when the file states none.
    EXPECT_EQ(c.t, 0.5);
    // A series measures its thickness by the distance of its slices.
    viewtest::DocView series(viewtest::MakeGrey8(4, 4, [](uint32_t, uint32_t) { return uint8_t(0); }), 100, 100);
    ASSERT_TRUE(series.doc->m_ImageSet.LoadSeriesFiles(
        {s_dir->file("series/s1.dcm"), s_dir->file("series/s2.dcm"), s_dir->file("series/s3.dcm")}));
    // The two functions differ for a series: the initial calibration stays at the default 0.5,
    // while the header calibration takes the 3 mm between the slice positions 0, 3 and 6.
    EXPECT_EQ(InitialStatsCalibration(*series.doc).t, 0.5);
    EXPECT_EQ(HeaderStatsCalibration(*series.doc).t, 3.0);
    // A picture has the document's own calibration.
    viewtest::DocView picture(viewtest::MakeGrey8(4, 4, [](uint32_t, uint32_t) { return uint8_t(0); }), 100, 100);
    // Only the column spacing is set, and it arrives as x; y and the thickness show the defaults
    // 1.0 and 0.5.
    picture.doc->m_dPixelSpacingColumn = 0.3;
    c = InitialStatsCalibration(*picture.doc);
    EXPECT_EQ(c.x, 0.3);
    EXPECT_EQ(c.y, 1.0);
    EXPECT_EQ(c.t, 0.5);
}

}  // namespace
