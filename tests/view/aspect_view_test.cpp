// Pixel Aspect Ratio on screen: a disc drawn by pydicom + numpy on a stored grid
// of non-square pixels (2\1: 200 x 100, pixels twice as tall as wide; 1\2:
// 100 x 200) is round in the grabbed view at zoom 1.
#include <QImage>
#include <QPoint>
#include <gtest/gtest.h>
#include <vector>

#include "viewtest.h"

using namespace viewtest;

namespace {

// argv: path, ratio ("2\1"), columns, rows. Pixel (x, y) is 255 when its centre,
// shown on square pixels (y scaled by the ratio), lies within 40 of the centre.
const char* kMakeDisc = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, ratio, cols, rows = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
v, h = (float(t) for t in ratio.split("\\"))
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'Disc^Aspect'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = rows; ds.Columns = cols; ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7
ds.PixelRepresentation = 0; ds.PixelAspectRatio = ratio.split("\\")
ds.WindowCenter = '128'; ds.WindowWidth = '256'
y, x = np.mgrid[0:rows, 0:cols]
sx, sy = (x + 0.5), (y + 0.5) * (v / h)
cx, cy = cols / 2.0, rows * (v / h) / 2.0
ds.PixelData = np.where((sx - cx) ** 2 + (sy - cy) ** 2 <= 40.0 ** 2, 255, 0).astype(np.uint8).tobytes()
ds.save_as(path, write_like_original=False)
)PY";

// The ratio is vertical\horizontal, and the columns stay unscaled while the rows are stretched by
// it: 2\1 shows 200 x 100 as 200 x 200, 1\2 shows 100 x 200 as 100 x 100. The disc of radius 40
// fits both.
struct DiscCase {
    const char* name;
    const char* ratio;
    int columns, rows;
};

class AspectView : public ::testing::TestWithParam<DiscCase> {};

// Width and height of the bright region connected to the point.
QSize BrightExtent(const QImage& image, QPoint seed)
{
    // Half of 255 is the threshold, so a smoothed edge pixel counts only when it is mostly disc.
    // The point must lie inside the image, which both callers check first.
    auto bright = [&](QPoint p) { return qGray(image.pixel(p)) > 128; };
    // The empty result is an invalid QSize of -1 x -1, so a dark or outside seed fails the width
    // check in the test.
    if (!image.rect().contains(seed) || !bright(seed))
        return {};
    std::vector<bool> seen(size_t(image.width()) * image.height());
    std::vector<QPoint> todo{seed};
    // A pixel is marked when it is queued, not when it is taken out, so none enters the list twice
    // and the loop ends.
    seen[size_t(seed.y()) * image.width() + seed.x()] = true;
    int left = seed.x(), right = seed.x(), top = seed.y(), bottom = seed.y();
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
        // Four neighbours only: regions that touch just at a corner stay separate.
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint q = p + d;
            // The bounds test has to come first, because the index into seen and the pixel read
            // are valid only inside the image.
            if (!image.rect().contains(q) || seen[size_t(q.y()) * image.width() + q.x()] || !bright(q))
                continue;
            seen[size_t(q.y()) * image.width() + q.x()] = true;
            todo.push_back(q);
        }
    }
    // Both ends are part of the region, hence the 1: columns 100 to 179 give a width of 80.
    return {right - left + 1, bottom - top + 1};
}

TEST_P(AspectView, DiscIsRoundAtZoomOne)
{
    VL_REQUIRE_PYDICOM();
    const DiscCase& c = GetParam();
    vltest::ScratchDir dir;
    const QString path = dir.file("disc.dcm");
    // The arguments follow the order in which the script reads sys.argv from index 1.
    const vltest::ToolResult r = vltest::RunPython(
        kMakeDisc, {path, c.ratio, QString::number(c.columns), QString::number(c.rows)});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();

    DocView dv(path, 408, 308);
    ASSERT_TRUE(dv.Loaded());
    dv.view->SetZoom(1.0, false);
    const MCTile* tile = dv.view->GetTile(0, 0);
    ASSERT_NE(tile, nullptr);
    const QImage shown = dv.Paint();
    // Any point inside the disc would do as the seed, so rounding the centre down by half a pixel
    // does not matter.
    const QPoint centre((tile->m_rcDest.left + tile->m_rcDest.right) / 2, (tile->m_rcDest.top + tile->m_rcDest.bottom) / 2);
    const QSize disc = BrightExtent(shown, centre);
    EXPECT_NEAR(disc.width(), 80, 2);
    // Height is held against the measured width, more tightly than the width against 80. With the
    // ratio ignored the disc would be 80 x 40 for 2\1 and 80 x 160 for 1\2.
    EXPECT_NEAR(disc.height(), disc.width(), 1) << "disc " << disc.width() << " x " << disc.height();
}

INSTANTIATE_TEST_SUITE_P(Ratios, AspectView,
                         ::testing::Values(DiscCase{"tall_pixels", "2\\1", 200, 100},
                                           DiscCase{"wide_pixels", "1\\2", 100, 200}),
                         vltest::CaseName());

}  // namespace
