// The image set's reslicing over series and multi-frame files that pydicom wrote: the
// slice ratio from the series' spacing or the file's thickness, the planes against
// numpy, the lines and points kept, and the memory message after the workers' join.
#include "document/imageset.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "messagehost.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace vltest;

namespace {

// The size of the series and of the thickness files. Rows and columns differ so that a plane cut
// along the wrong axis has the wrong width: 64 for the first plane, 48 for the second.
constexpr int kSlices = 6, kRows = 48, kColumns = 64;

const ScriptFixtures& Fixtures()
{
    // Built at the first call and kept for the rest of the run, so the tests share one set of
    // files.
    static ScriptFixtures f("tests/mpr/core/reslice_fixtures.py");
    return f;
}

// A macro because FAIL() returns only from the function it stands in; inside a helper function the
// test would carry on without its files.
#define REQUIRE_FIXTURES()                    \
    do {                                      \
        if (!Fixtures().made()) {             \
            VL_REQUIRE_PYDICOM();             \
            FAIL() << "no reslice fixtures";  \
        }                                     \
    } while (0)

QStringList SeriesPaths()
{
    QStringList paths;
    for (int i = kSlices - 1; i >= 0; --i)   // any order: the set sorts by instance number
        paths << Fixtures().path() + QStringLiteral("/series/s%1.dcm").arg(i, 2, 10, QLatin1Char('0'));
    return paths;
}

// Null when the plane has no frame or the frame no layer, so a test can check for a missing plane
// before reading it. k is 0 or 1 and is not checked.
const MCImage* Plane(const MCImageSet& set, int k)
{
    const MCEditableFrame* f = set.m_pReslicedFrames[k];
    return f && f->m_pLayer ? f->m_pLayer->PeekImage() : nullptr;
}

// Takes the rows as lying back to back, as in numpy's raw files. The width is widened first so
// that the product is formed in qsizetype; a null image gives an empty array.
QByteArray Bytes(const MCImage* image)
{
    return image ? QByteArray(reinterpret_cast<const char*>(image->GetPixels()),
                              qsizetype(image->GetWidth()) * image->GetHeight() * (image->GetBitsPerPixel() / 8))
                 : QByteArray();
}

// x and y are the point passed to Reslice: plane 0 through (10, 20) is plane0_10_20.raw.
QByteArray NumpyPlane(int plane, int x, int y)
{
    return ReadFileBytes(Fixtures().path() + QStringLiteral("/plane%1_%2_%3.raw").arg(plane).arg(x).arg(y));
}

TEST(ImageSetReslice, ASeriesOfHalfRowSpacingWithSlicesTwoApartGivesPlanesFourTimesItsSlices)
{
    REQUIRE_FIXTURES();
    doctest::MessageHost host;
    doctest::HostScope scope(&host);
    MCImageSet set;
    ASSERT_TRUE(set.LoadSeriesFiles(SeriesPaths()));
    ASSERT_EQ(set.GetFrameCount(), uint32_t(kSlices));
    // Slices 2 apart over a row spacing of 0.5 give 2 / 0.5 = 4 plane rows for each slice, hence
    // planes 4 * 6 = 24 rows high.
    EXPECT_DOUBLE_EQ(set.GetSliceRatio(), 4.0);

    // Set before the reset, because the centres checked below depend on it: slice 2 at ratio 4
    // falls on plane row 2 * 4 = 8.
    set.m_nCurrentPosition = 2;
    EXPECT_EQ(set.ResetReslice(), MCResliceResult::Resliced);
    ASSERT_TRUE(Plane(set, 0) && Plane(set, 1));
    EXPECT_EQ(Plane(set, 0)->GetWidth(), uint32_t(kColumns));
    EXPECT_EQ(Plane(set, 0)->GetHeight(), uint32_t(4 * kSlices));
    EXPECT_EQ(Plane(set, 1)->GetWidth(), uint32_t(kRows));
    EXPECT_EQ(Plane(set, 1)->GetHeight(), uint32_t(4 * kSlices));
    // The centre of the image at position 0, on the current slice's row 8 of the planes.
    EXPECT_EQ(set.m_ReslicePoints.point, QPoint(32, 24));
    // Across the first plane runs the column, 64 / 2 = 32; across the second runs the row, 48 / 2
    // = 24.
    EXPECT_EQ(set.m_ReslicePoints.firstCentre, QPoint(32, 8));
    EXPECT_EQ(set.m_ReslicePoints.secondCentre, QPoint(24, 8));
    ASSERT_EQ(set.m_CutLines.GetCount(), 6);

    // A point off the centre with x and y unequal, so that exchanged coordinates would not match
    // numpy's planes.
    EXPECT_EQ(set.Reslice(10, 20, true), MCResliceResult::Resliced);
    EXPECT_EQ(Bytes(Plane(set, 0)), NumpyPlane(0, 10, 20));
    EXPECT_EQ(Bytes(Plane(set, 1)), NumpyPlane(1, 10, 20));
    EXPECT_EQ(set.m_CutLines.GetAt(0)->m_nDisplayHeight, 4 * kSlices);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST(ImageSetReslice, ResamplingALineOfTheSetGivesTheCallerAnImage)
{
    REQUIRE_FIXTURES();
    doctest::MessageHost host;
    doctest::HostScope scope(&host);
    MCImageSet set;
    ASSERT_TRUE(set.LoadSeriesFiles(SeriesPaths()));
    ASSERT_EQ(set.Reslice(10, 20, true), MCResliceResult::Resliced);

    std::unique_ptr<MCImage> raw(set.ResampleCutLine(1, true));
    ASSERT_TRUE(raw);
    EXPECT_EQ(Bytes(raw.get()), NumpyPlane(1, 10, 20));
    // For the save: always at the line's display size.
    std::unique_ptr<MCImage> saved(set.ResliceAlongLine(set.m_CutLines.GetAt(0)));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetWidth(), uint32_t(kColumns));
    EXPECT_EQ(saved->GetHeight(), uint32_t(4 * kSlices));
    // Index 6 is one past the last of the six lines. Like a null line it gives null, and without a
    // message to the user.
    EXPECT_EQ(set.ResampleCutLine(6, false), nullptr);
    EXPECT_EQ(set.ResliceAlongLine(nullptr), nullptr);
    EXPECT_TRUE(host.messages.isEmpty());

    // Clearing drops the lines and both planes, so pointers got from Plane() must not be used
    // after it.
    set.Clear();
    EXPECT_EQ(set.m_CutLines.GetCount(), 0);
    EXPECT_EQ(set.m_pReslicedFrames[0], nullptr);
    EXPECT_EQ(set.m_pReslicedFrames[1], nullptr);
}

class ImageSetResliceThickness : public testing::TestWithParam<const char*> {};

TEST_P(ImageSetResliceThickness, AThicknessOfNoUseGivesOneRowPerFrame)
{
    REQUIRE_FIXTURES();
    doctest::MessageHost host;
    doctest::HostScope scope(&host);
    MCImageSet set;
    ASSERT_TRUE(set.LoadDicomFile(Fixtures().path() + QStringLiteral("/thick_%1.dcm").arg(GetParam())));
    ASSERT_EQ(set.GetFrameCount(), uint32_t(kSlices));
    // With zero, negative, huge or absent thickness the ratio falls back to 1, so the six frames
    // give planes of six rows.
    EXPECT_DOUBLE_EQ(set.GetSliceRatio(), 1.0);
    EXPECT_EQ(set.ResetReslice(), MCResliceResult::Resliced);
    ASSERT_TRUE(Plane(set, 0) && Plane(set, 1));
    EXPECT_EQ(Plane(set, 0)->GetHeight(), uint32_t(kSlices));
    EXPECT_EQ(Plane(set, 1)->GetHeight(), uint32_t(kSlices));
    EXPECT_EQ(set.m_CutLines.GetCount(), 6);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageSetResliceThickness, testing::Values("0", "-2", "1e9", "none"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the minus sign of "-2" has to be spelled out.
                             return std::string(info.param[0] == '-' ? "minus2" : info.param);
                         });

// Records the thread each message comes from.
class ThreadHost : public doctest::MessageHost {
public:
    void ShowError(const QString& text) override
    {
        // Noted before the base class records the text, so there is one thread id for each error
        // shown.
        threads.push_back(std::this_thread::get_id());
        MessageHost::ShowError(text);
    }
    std::vector<std::thread::id> threads;
};

TEST(ImageSetReslice, TheMemoryMessageComesOnceFromTheWaitingThreadAfterTheJoin)
{
    ThreadHost host;
    doctest::HostScope scope(&host);
    MCImageSet set;
    // One 65536 x 1 frame shown at 40000 positions: the first plane would need more than
    // an image block holds, the second is one column.
    std::vector<uint16_t> pixels(65536, 7);
    ASSERT_TRUE(set.SetSingleImage(new MCImage(pixels.data(), 65536, 1, 16, false, 128, 256)));
    // Repeats the one frame's entry, so 40000 positions cost no further pixel memory. The frame
    // count is kept separately and must be raised with it. The first plane would take 65536 *
    // 40000 * 2 = 5,242,880,000 bytes, more than 32 bits can count.
    set.m_FrameOrder.resize(40000, set.m_FrameOrder[0]);
    set.m_nFrameCount = 40000;

    EXPECT_EQ(set.Reslice(5, 0, true), MCResliceResult::OutOfMemory);
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("There is not enough memory!    ")});
    ASSERT_EQ(host.threads.size(), 1u);
    // The message must come from the thread that called Reslice, not from a worker.
    EXPECT_EQ(host.threads[0], std::this_thread::get_id());
    EXPECT_EQ(set.m_pReslicedFrames[0], nullptr);
    // The failure of one plane does not discard the other: the second, 1 x 40000, is kept although
    // the call reports OutOfMemory.
    ASSERT_NE(Plane(set, 1), nullptr);
    EXPECT_EQ(Plane(set, 1)->GetHeight(), 40000u);
}

}  // namespace
