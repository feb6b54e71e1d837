// The planes of the image set as the MPR window reads them, over a pydicom series stored head
// to feet and the same slices stored feet to head: the same head-up planes (against numpy), the
// same rows for the slices, and the edge letters of the slices' rule.
#include <gtest/gtest.h>

#include "document/imageset.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "mpr/mprplanes.h"
#include "support/testsupport.h"

namespace {

constexpr int kSlices = 6;

const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/mpr/core/reslice_fixtures.py");
    return f;
}

#define REQUIRE_FIXTURES()                   \
    do {                                     \
        if (!Fixtures().made()) {            \
            VL_REQUIRE_PYDICOM();            \
            FAIL() << "no reslice fixtures"; \
        }                                    \
    } while (0)

QStringList Paths(const char* folder)
{
    QStringList paths;
    for (int i = 0; i < kSlices; ++i)
        paths << QStringLiteral("%1/%2/s%3.dcm").arg(Fixtures().path(), QLatin1String(folder)).arg(i, 2, 10, QLatin1Char('0'));
    return paths;
}

QByteArray Bytes(const MCImageSet& set, int plane)
{
    const MCEditableFrame* f = set.m_pReslicedFrames[plane];
    const MCImage* image = f && f->m_pLayer ? f->m_pLayer->PeekImage() : nullptr;
    return image ? QByteArray(reinterpret_cast<const char*>(image->GetPixels()),
                              qsizetype(image->GetWidth()) * image->GetHeight() * (image->GetBitsPerPixel() / 8))
                 : QByteArray();
}

QByteArray NumpyPlane(int plane, int x, int y)
{
    return vltest::ReadFileBytes(Fixtures().path() + QStringLiteral("/plane%1_%2_%3.raw").arg(plane).arg(x).arg(y));
}

TEST(MPRPlanes, ASeriesStoredFeetToHeadIsShownHeadUpAsOneStoredHeadToFeet)
{
    REQUIRE_FIXTURES();
    MCImageSet down, up;
    ASSERT_TRUE(down.LoadSeriesFiles(Paths("series")));
    ASSERT_TRUE(up.LoadSeriesFiles(Paths("upward")));
    ASSERT_EQ(down.GetFrameCount(), uint32_t(kSlices));
    ASSERT_EQ(up.GetFrameCount(), uint32_t(kSlices));
    // The same slice, vol[2], current in both: position 2 downwards, 3 upwards.
    down.m_nCurrentPosition = 2;
    up.m_nCurrentPosition = 3;
    for (const bool raw : {true, false}) {
        ASSERT_EQ(down.Reslice(10, 20, raw), MCResliceResult::Resliced);
        ASSERT_EQ(up.Reslice(10, 20, raw), MCResliceResult::Resliced);
        for (int p = 0; p < 2; ++p) {
            EXPECT_FALSE(Bytes(up, p).isEmpty());
            EXPECT_EQ(Bytes(up, p), Bytes(down, p)) << "plane " << p << " raw " << raw;
            if (raw) EXPECT_EQ(Bytes(up, p), NumpyPlane(p, 10, 20)) << "plane " << p;   // head first
        }
        EXPECT_EQ(up.m_ReslicePoints.firstCentre, down.m_ReslicePoints.firstCentre);
        EXPECT_EQ(up.m_ReslicePoints.secondCentre, down.m_ReslicePoints.secondCentre);
    }
    // A plane row gives back the slice shown there: vol[2] on row 8 (4 rows a slice).
    EXPECT_EQ(down.m_ReslicePoints.firstCentre.y(), 8);
    EXPECT_EQ(vlmpr::PositionOfPlaneRow(down, 8), 2);
    EXPECT_EQ(vlmpr::PositionOfPlaneRow(up, 8), 3);
    EXPECT_EQ(vlmpr::PositionOfPlaneRow(up, 0), 5);
}

TEST(MPRPlanes, BothStoragesAreLabelledHeadToFeetDownwards)
{
    REQUIRE_FIXTURES();
    for (const char* folder : {"series", "upward"}) {
        MCImageSet set;
        ASSERT_TRUE(set.LoadSeriesFiles(Paths(folder)));
        ASSERT_EQ(set.ResetReslice(), MCResliceResult::Resliced);
        const MCOrientationMarkers coronal = vlmpr::PlaneMarkers(set, 0), sagittal = vlmpr::PlaneMarkers(set, 1);
        EXPECT_EQ(coronal.left + coronal.right + coronal.top + coronal.bottom, QStringLiteral("RLHF")) << folder;
        EXPECT_EQ(sagittal.left + sagittal.right + sagittal.top + sagittal.bottom, QStringLiteral("APHF")) << folder;
    }
}

}  // namespace
