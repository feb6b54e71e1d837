// What a reset brings the view to (zoom policies, measurement units), the three-pane tiles,
// and the crop rectangle's handles.
#include <gtest/gtest.h>

#include "app/mainframe.h"
#include "app/varlodicomapp.h"
#include "view/viewtest.h"

using namespace viewtest;

namespace {

MCImage* Square(uint32_t n)
{
    return MakeGrey8(n, n, [](uint32_t x, uint32_t y) { return uint8_t((x ^ y) & 0xFF); });
}

TEST(ViewReset, ZoomPolicyDecidesTheZoomOfEveryReset)
{
    CMainFrame main;   // the policies apply only with a main window
    main.m_dKeptZoom = 2.5;
    const int saved = theApp.m_nZoomPolicy;
    struct Case {
        uint32_t size;
        int policy;
        double zoom;
    };
    // A 208 x 208 view holds one 200 x 200 tile: a 64-pixel image fits at 3.062, a 512-pixel one at
    // 0.382 (the reset's own fit, never enlarging, gives 1.0 and 0.392).
    for (const Case c : {Case{64, 0, 1.0}, Case{64, 1, 2.5}, Case{64, 2, 3.062}, Case{64, 3, 3.062}, Case{64, 4, 1.0},
                         Case{64, 9, 1.0}, Case{512, 0, 1.0}, Case{512, 2, 0.382}, Case{512, 3, 0.392},
                         Case{512, 4, 0.382}}) {
        theApp.m_nZoomPolicy = c.policy;
        DocView dv(Square(c.size), 208, 208);
        EXPECT_DOUBLE_EQ(dv.view->GetZoom(), c.zoom) << c.size << " policy " << c.policy;
        dv.view->SetZoom(5.0, false);
        dv.view->ResetView(true);
        EXPECT_DOUBLE_EQ(dv.view->GetZoom(), c.zoom) << "again: " << c.size << " policy " << c.policy;
    }
    theApp.m_nZoomPolicy = saved;
}

TEST(ViewReset, RegionUnitsFallBackOnOtherDocuments)
{
    DocView dv(Square(32), 100, 100);
    struct Case {
        int before, after;
    };
    for (const Case c : {Case{3, 0}, Case{2, 2}, Case{1, 1}, Case{0, 0}}) {
        dv.view->m_nMeasurementUnits = c.before;
        dv.view->ResetView(false);
        EXPECT_EQ(dv.view->m_nMeasurementUnits, c.after) << c.before;
    }
}

// argv: path, with regions (1/0). A 100 x 80 8-bit US image, one region (10, 10) to (50, 40).
const char* kMakeUltrasound = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.6.1'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'US'; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = 80; ds.Columns = 100; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
if sys.argv[2] == '1':
    r = Dataset()
    r.RegionSpatialFormat = 1; r.RegionDataType = 1; r.RegionFlags = 0
    r.RegionLocationMinX0 = 10; r.RegionLocationMinY0 = 10; r.RegionLocationMaxX1 = 50; r.RegionLocationMaxY1 = 40
    r.PhysicalUnitsXDirection = 3; r.PhysicalUnitsYDirection = 3
    r.PhysicalDeltaX = 0.01; r.PhysicalDeltaY = 0.01
    ds.SequenceOfUltrasoundRegions = Sequence([r])
ds.PixelData = np.zeros(8000, dtype=np.uint8).tobytes()
ds.save_as(sys.argv[1], write_like_original=False)
)PY";

TEST(ViewReset, UltrasoundUnitsAndRegions)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    ASSERT_EQ(vltest::RunPython(kMakeUltrasound, {dir.file("us.dcm"), "1"}).exitCode, 0);
    ASSERT_EQ(vltest::RunPython(kMakeUltrasound, {dir.file("plain.dcm"), "0"}).exitCode, 0);
    {
        DocView dv(dir.file("us.dcm"), 408, 308);   // tile 400 x 300: image at (154, 114)
        ASSERT_TRUE(dv.Loaded());
        EXPECT_EQ(dv.view->m_nMeasurementUnits, 3);   // millimetres become region units
        EXPECT_TRUE(dv.view->IsInUSRegion(QPoint(10, 10)));
        EXPECT_TRUE(dv.view->IsInUSRegion(QPoint(50, 40)));   // bounds included
        EXPECT_FALSE(dv.view->IsInUSRegion(QPoint(51, 20)));
        const MCTile* t = dv.view->GetTile(0, 0);
        QPoint in(t->m_rcDest.left + 20, t->m_rcDest.top + 30);
        EXPECT_TRUE(dv.view->ClientToUSRegion(0, in));
        EXPECT_EQ(in, QPoint(20, 30));
        QPoint out(t->m_rcDest.left + 70, t->m_rcDest.top + 5);
        EXPECT_FALSE(dv.view->ClientToUSRegion(0, out));
        EXPECT_EQ(out, QPoint(50, 10));   // clamped into the region
    }
    {
        DocView dv(dir.file("plain.dcm"), 200, 200);
        ASSERT_TRUE(dv.Loaded());
        EXPECT_EQ(dv.view->m_nMeasurementUnits, 2);   // no regions: pixels
        dv.view->m_nMeasurementUnits = 3;
        dv.view->ResetView(false);
        EXPECT_EQ(dv.view->m_nMeasurementUnits, 2);
        EXPECT_FALSE(dv.view->IsInUSRegion(QPoint(20, 20)));
    }
}

TEST(ViewLayouts, ThreePaneModeMakesThreeTiles)
{
    DocView dv(Square(32), 400, 300);
    dv.view->SetTilesMode(1);
    const MCTileLayout* l = dv.view->LayoutSet(1).GetLayout(1);
    ASSERT_EQ(l->GetTileCount(), 3);
    EXPECT_EQ(l->GetTile(0)->m_rcTile, (MCRect{4, 4, 196, 146}));
    EXPECT_EQ(l->GetTile(2)->m_rcTile, (MCRect{4, 150, 396, 296}));
    dv.view->SetTilesMode(0);   // back to a grid without rows: no tiles
    EXPECT_EQ(dv.view->LayoutSet(1).GetLayout(1)->GetTileCount(), 0);
    dv.Paint();
}

TEST(ViewHitTests, CropRectangleHandles)
{
    // 100 x 100 at zoom 1 in a 400 x 300 tile: image pixel (x, y) is client (154 + x, 104 + y).
    DocView dv(Square(100), 408, 308);
    ASSERT_EQ(dv.view->GetTile(0, 0)->m_rcDest.left, 154);
    ASSERT_EQ(dv.view->GetTile(0, 0)->m_rcDest.top, 104);
    auto at = [&](int x, int y) { return dv.view->HitTestCropRect(QPoint(154 + x, 104 + y)); };
    dv.view->m_rcCrop = {10, 10, 60, 40};
    EXPECT_EQ(at(30, 20), 0);   // no crop rectangle shown
    dv.view->m_bCropShown = true;
    struct Case {
        int x, y, answer;
    };
    for (const Case c : {Case{12, 12, 2}, Case{35, 12, 3}, Case{58, 12, 4}, Case{12, 25, 5}, Case{58, 25, 6},
                         Case{12, 38, 7}, Case{35, 38, 8}, Case{58, 38, 9}, Case{30, 20, 1}, Case{70, 20, 0},
                         Case{30, 45, 0}})
        EXPECT_EQ(at(c.x, c.y), c.answer) << c.x << "," << c.y;
    // A narrow rectangle: the corner wins over the middle band it also lies in.
    dv.view->m_rcCrop = {10, 10, 16, 40};
    EXPECT_EQ(at(12, 12), 2);
    EXPECT_EQ(dv.view->HitTestCropRect(QPoint(2, 2)), 0);   // over no tile
}

}  // namespace
