// Square pixels for Pixel Aspect Ratio (vertical \ horizontal): decode-all frames
// and the ultrasound regions of the same file are scaled in height alike. The
// fixtures are written by pydicom, which also reads back the stored rows that the
// scaled frames must repeat.
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "pixeldata/usregion.h"
#include "support/testsupport.h"
#include "fixtures.h"

#include <QFile>
#include <cstring>

using namespace pixeltest;

namespace {

// argv: folder, name, ratio ("2\1"), bits. Two frames of 10 rows x 6 columns whose
// pixel depends on the column only (so a height scaling repeats the stored row
// exactly), with one ultrasound region; NAME.row holds pydicom's reading of row 0
// of every frame.
const char* kMakeAspect = R"PY(
from pydicom.sequence import Sequence
out, name, ratio, bits = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
ds = make(10, 6, frames=2, bits=bits)
ds.Modality = "US"
ds.PixelAspectRatio = ratio.split("\\")
region = Dataset()
region.RegionSpatialFormat = 1; region.RegionDataType = 1; region.RegionFlags = 0
region.RegionLocationMinX0 = 10; region.RegionLocationMinY0 = 100
region.RegionLocationMaxX1 = 200; region.RegionLocationMaxY1 = 301
region.PhysicalUnitsXDirection = 3; region.PhysicalUnitsYDirection = 3
region.PhysicalDeltaX = 0.05; region.PhysicalDeltaY = 0.1
region.TMLinePositionX0 = 3; region.TMLinePositionY0 = 40
region.TMLinePositionX1 = 5; region.TMLinePositionY1 = 61
ds.SequenceOfUltrasoundRegions = Sequence([region])
dtype = np.uint8 if bits == 8 else np.uint16
frames = np.stack([np.tile((np.arange(6) * 20 + 7 * k).astype(dtype), (10, 1)) for k in range(2)])
save(ds, out + "/" + name + ".dcm", frames.tobytes(), "OB" if bits == 8 else "OW")
back = pydicom.dcmread(out + "/" + name + ".dcm").pixel_array
open(out + "/" + name + ".row", "wb").write(np.ascontiguousarray(back[:, 0, :]).astype("<u2").tobytes())
)PY";

struct AspectCase {
    const char* name;
    const char* ratio;
    int bits;
    uint32_t width, height;                 // of every decoded frame
    uint32_t minY0, maxY1;                  // region bounds after scaling
    int32_t tmY0, tmY1;
    double deltaY;
};

class AspectFrames : public ::testing::TestWithParam<AspectCase> {};

uint16_t Sample(const MCImage* image, uint32_t x, uint32_t y)
{
    const uint8_t* px = image->GetPixels();
    if (image->GetBitsPerPixel() == 8)
        return px[size_t(y) * image->GetWidth() + x];
    uint16_t v;
    std::memcpy(&v, px + (size_t(y) * image->GetWidth() + x) * 2, 2);
    return v;
}

TEST_P(AspectFrames, HeightScaledInFramesAndRegionsWidthKept)
{
    VL_REQUIRE_PYDICOM();
    const AspectCase& c = GetParam();
    vltest::ScratchDir dir;
    ASSERT_TRUE(MakeWithPydicom(PydicomPreamble() + kMakeAspect,
                                {dir.path(), c.name, c.ratio, QString::number(c.bits)}));
    QFile rows(dir.file(QString(c.name) + ".row"));
    ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
    const QByteArray stored = rows.readAll();
    ASSERT_EQ(stored.size(), 2 * 6 * 2);

    CDicomFile file;
    ASSERT_TRUE(file.OpenAndDecode(dir.file(QString(c.name) + ".dcm"), true));
    ASSERT_FALSE(file.m_bOnDemand) << "every frame decoded";
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const MCImage* image = file.GetDecodedFrame(k);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        // Only the height changed: every row is pydicom's stored row.
        for (uint32_t y = 0; y < image->GetHeight(); ++y)
            for (uint32_t x = 0; x < image->GetWidth(); ++x) {
                uint16_t expected;
                std::memcpy(&expected, stored.constData() + (k * 6 + x) * 2, 2);
                ASSERT_EQ(Sample(image, x, y), expected) << "x " << x << " y " << y;
            }
    }

    ASSERT_EQ(file.m_USRegions.GetCount(), 1u);
    const MCUSRegion* r = file.m_USRegions.GetAt(0);
    EXPECT_EQ(r->nRegionMinY0, c.minY0);
    EXPECT_EQ(r->nRegionMaxY1, c.maxY1);
    EXPECT_EQ(r->nTMLinePositionY0, c.tmY0);
    EXPECT_EQ(r->nTMLinePositionY1, c.tmY1);
    EXPECT_DOUBLE_EQ(r->dPhysicalDeltaY, c.deltaY);
    // The X axis is the one the frames keep.
    EXPECT_EQ(r->nRegionMinX0, 10u);
    EXPECT_EQ(r->nRegionMaxX1, 200u);
    EXPECT_EQ(r->nTMLinePositionX0, 3);
    EXPECT_EQ(r->nTMLinePositionX1, 5);
    EXPECT_DOUBLE_EQ(r->dPhysicalDeltaX, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, AspectFrames,
    ::testing::Values(AspectCase{"tall8", "2\\1", 8, 6, 20, 200, 602, 80, 122, 0.05},
                      AspectCase{"tall16", "2\\1", 16, 6, 20, 200, 602, 80, 122, 0.05},
                      AspectCase{"wide8", "1\\2", 8, 6, 5, 50, 151, 20, 31, 0.2},
                      AspectCase{"wide16", "1\\2", 16, 6, 5, 50, 151, 20, 31, 0.2}),
    vltest::CaseName());

// A hostile region bound far beyond any image stays within its field when a
// ratio above 1 scales it up.
TEST(AspectRegion, ScaledBoundsStayInTheirRange)
{
    MCUSRegion region;
    CDicomTag item(0xFFFE, 0xE000);
    const uint32_t huge = 0xFFFFFFF0u;
    auto* maxY = new CDicomTag(0x0018, 0x601E);
    maxY->SetVR(QStringLiteral("UL"));
    maxY->SetValue(4, &huge);
    item.AddItem(maxY);
    ReadUSRegion(&region, &item, 2.0);
    EXPECT_EQ(region.nRegionMaxY1, 0xFFFFFFFFu);
}

}  // namespace
