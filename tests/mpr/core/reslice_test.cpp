// The reslicing on a pydicom series decoded on demand, checked against numpy's slices of
// the same volume; the slice ratio, the mended limits, and frames that differ from
// position 0 in memory. Runs under AddressSanitizer and, the series tests, ThreadSanitizer.
#include "mpr/core/reslice.h"
#include "resliceseries.h"
#include "support/testsupport.h"
#include <gtest/gtest.h>
#include <QFile>
#include <algorithm>
#include <cstring>

using mprtest::LazySeries;
using mprtest::PixelBytes;
using mprtest::PlaneBytes;
using mprtest::Planes;

namespace {

// These must agree with the volume the fixture script writes, since the expected plane sizes and
// file names are built from them.
constexpr int kSlices = 6, kRows = 48, kColumns = 64;

// The static local is constructed on the first call and then shared by the tests in this file, so
// a test must not change the files in its folder.
const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/mpr/core/reslice_fixtures.py");
    return f;
}

// The number is padded to two digits, so i = 3 gives s03.dcm. The list order becomes the order of
// the slices, and the comparison with numpy's planes depends on it.
QStringList SeriesPaths(const QString& folder)
{
    QStringList paths;
    for (int i = 0; i < kSlices; ++i)
        paths << QStringLiteral("%1/s%2.dcm").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
    return paths;
}

// pydicom is asked for only when the fixtures are missing: the ask costs a Python start.
#define REQUIRE_FIXTURES()                  \
    do {                                    \
        if (!Fixtures().made()) {           \
            VL_REQUIRE_PYDICOM();           \
            FAIL() << "no reslice fixtures"; \
        }                                   \
    } while (0)

// Plane 0 is the cut along the image row y and plane 1 the cut along the column x. The file for
// plane 0 at (10, 20) is plane0_10_20.raw.
QByteArray NumpyPlane(int plane, int x, int y)
{
    return vltest::ReadFileBytes(Fixtures().path() + QStringLiteral("/plane%1_%2_%3.raw").arg(plane).arg(x).arg(y));
}

// Returns null for a missing frame or layer, so a plane that was not built fails an assertion
// instead of crashing the test. The image stays with its layer, and callers here must not delete
// it.
MCImage* PlaneImage(MCEditableFrame* plane) { return plane && plane->m_pLayer ? plane->m_pLayer->PeekImage() : nullptr; }

// ---- against numpy ----------------------------------------------------------------------------

struct PointCase {
    const char* name;
    int x, y;
};

class ResliceSeriesPoint : public testing::TestWithParam<PointCase> {};

TEST_P(ResliceSeriesPoint, RawPlanesAreTheVolumeRowsAndColumnsThroughThePoint)
{
    REQUIRE_FIXTURES();
    const PointCase& c = GetParam();
    LazySeries series;
    ASSERT_TRUE(series.Open(SeriesPaths(Fixtures().path() + "/series")));
    // Only the plane centres below depend on this choice. The raw samples do not: the JPEG test
    // uses slice 4 and expects the same plane files.
    series.stack.current = 2;
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    // The fourth argument asks for raw planes, which have one row per slice whatever the ratio is.
    // With false the planes are stretched to the slice ratio.
    ASSERT_EQ(ResliceStack(series.stack, c.x, c.y, true, lines, points, planes.frames), MCResliceResult::Resliced);

    ASSERT_EQ(lines.GetCount(), 6);
    EXPECT_EQ(lines.GetAt(0)->GetStart(), QPoint(0, c.y));
    EXPECT_EQ(lines.GetAt(0)->GetEnd(), QPoint(kColumns - 1, c.y));
    EXPECT_EQ(lines.GetAt(1)->GetStart(), QPoint(c.x, 0));
    EXPECT_EQ(lines.GetAt(1)->GetEnd(), QPoint(c.x, kRows - 1));
    EXPECT_EQ(points.point, QPoint(c.x, c.y));
    // Inside the frame the plane centres are the point itself, on the current slice's row.
    EXPECT_EQ(points.firstCentre, QPoint(c.x, 2));
    // The second plane is a cut along an image column, so its horizontal axis is the slice's y and
    // its width is the number of rows, 48.
    EXPECT_EQ(points.secondCentre, QPoint(c.y, 2));

    const MCImage* first = PlaneImage(planes.frames[0]);
    const MCImage* second = PlaneImage(planes.frames[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetWidth(), uint32_t(kColumns));
    EXPECT_EQ(first->GetHeight(), uint32_t(kSlices));
    EXPECT_EQ(second->GetWidth(), uint32_t(kRows));
    EXPECT_EQ(second->GetHeight(), uint32_t(kSlices));
    EXPECT_EQ(PixelBytes(first), NumpyPlane(0, c.x, c.y));
    EXPECT_EQ(PixelBytes(second), NumpyPlane(1, c.x, c.y));
    // Both come with their display bitmaps for the view.
    EXPECT_NE(planes.frames[0]->m_pLayer->GetDisplayBitmap(), nullptr);
    EXPECT_NE(planes.frames[1]->m_pLayer->GetDisplayBitmap(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Points, ResliceSeriesPoint,
                         testing::Values(PointCase{"inside", 10, 20}, PointCase{"top left", 0, 0},
                                         PointCase{"bottom right", 63, 47}, PointCase{"near top", 31, 5}),
                         vltest::CaseName());

TEST(ResliceSeries, JpegLosslessSeriesDecodedOnDemandGivesTheSamePlanes)
{
    REQUIRE_FIXTURES();
    // The tool is asked for after the fixtures, because its input is the uncompressed series.
    VL_REQUIRE_TOOL("dcmcjpeg");
    vltest::ScratchDir dir;
    QStringList compressed;
    for (const QString& path : SeriesPaths(Fixtures().path() + "/series")) {
        compressed << dir.file(path.section('/', -1));
        // The +e1 option selects lossless JPEG, so the decoded samples equal the originals and
        // numpy's planes of the uncompressed series still serve as the expected result. A lossy
        // mode would break the comparison.
        const vltest::ToolResult r = vltest::RunTool("dcmcjpeg", {"+e1", path, compressed.back()});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    }
    LazySeries series;
    ASSERT_TRUE(series.Open(compressed));
    // Without this check the test could pass with frames that were decoded when the file was
    // opened, and the decoding during the reslicing would go untested.
    ASSERT_TRUE(series.files[0]->m_bOnDemand);
    series.stack.current = 4;
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(series.stack, 10, 20, true, lines, points, planes.frames), MCResliceResult::Resliced);
    EXPECT_EQ(PlaneBytes(planes.frames[0]), NumpyPlane(0, 10, 20));
    EXPECT_EQ(PlaneBytes(planes.frames[1]), NumpyPlane(1, 10, 20));
}

TEST(ResliceSeries, RowSpacingHalfAndSliceSpacingTwoGivePlanesFourTimesTheSlicesHigh)
{
    REQUIRE_FIXTURES();
    LazySeries series;
    ASSERT_TRUE(series.Open(SeriesPaths(Fixtures().path() + "/series")));
    const double spacing = 2.0;
    // The ratio is slice spacing over row spacing, 2.0 / 0.5 = 4. The spacing goes in through a
    // pointer; the thickness tests pass null there and the expected ratio then follows the file.
    series.stack.ratio = UsableSliceRatio(MPRSliceRatio(series.files[0].get(), &spacing));
    ASSERT_DOUBLE_EQ(series.stack.ratio, 4.0);
    series.stack.current = 2;
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(series.stack, 10, 20, false, lines, points, planes.frames), MCResliceResult::Resliced);
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetWidth(), uint32_t(kColumns));
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetHeight(), uint32_t(4 * kSlices));
    EXPECT_EQ(PlaneImage(planes.frames[1])->GetWidth(), uint32_t(kRows));
    EXPECT_EQ(PlaneImage(planes.frames[1])->GetHeight(), uint32_t(4 * kSlices));
    // The current slice lies on row trunc(2 x 4 + 0.5) of planes 24 rows high.
    EXPECT_EQ(points.firstCentre, QPoint(10, 8));
    EXPECT_EQ(lines.GetAt(2)->GetStart(), QPoint(0, 8));
    EXPECT_EQ(lines.GetAt(2)->GetEnd(), QPoint(kColumns - 1, 8));
    EXPECT_EQ(lines.GetAt(3)->GetEnd(), QPoint(10, 4 * kSlices - 1));
    EXPECT_EQ(lines.GetAt(5)->GetStart(), QPoint(20, 0));

    // Same outputs as before, now with raw planes. They have only 6 rows, while the lines still
    // report the stretched height of 24, so the display size has to be taken from the lines and
    // not from the image.
    ASSERT_EQ(ResliceStack(series.stack, 10, 20, true, lines, points, planes.frames), MCResliceResult::Resliced);
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetHeight(), uint32_t(kSlices));
    EXPECT_EQ(lines.GetAt(0)->m_nDisplayHeight, 4 * kSlices);
    EXPECT_EQ(lines.GetAt(0)->m_nDisplayWidth, kColumns);
    EXPECT_EQ(lines.GetAt(1)->m_nDisplayWidth, kRows);
}

struct ThicknessCase {
    const char* name;
    const char* file;
    // The ratio expected after the limits are applied, so a thickness that cannot be used is
    // listed with 1.0.
    double ratio;
};

class ResliceSeriesThickness : public testing::TestWithParam<ThicknessCase> {};

TEST_P(ResliceSeriesThickness, GivesTheRatioOnlyWhenItIsUsable)
{
    REQUIRE_FIXTURES();
    const ThicknessCase& c = GetParam();
    LazySeries series;
    ASSERT_TRUE(series.Open({Fixtures().path() + '/' + c.file}));
    // A single file fills all six positions here, so its frames play the part that separate files
    // play in the other series tests.
    ASSERT_EQ(series.stack.positions.size(), size_t(kSlices));
    series.stack.ratio = UsableSliceRatio(MPRSliceRatio(series.files[0].get(), nullptr));
    EXPECT_DOUBLE_EQ(series.stack.ratio, c.ratio);
    // The last slice, to show that the end position also works: at ratio 2 it falls on row 10 of
    // 12.
    series.stack.current = 5;
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(series.stack, 3, 4, false, lines, points, planes.frames), MCResliceResult::Resliced);
    // All six lines, numbered as always, and planes of trunc(6 r + 0.5) rows.
    ASSERT_EQ(lines.GetCount(), 6);
    const uint32_t rows = uint32_t(kSlices * c.ratio + 0.5);
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetHeight(), rows);
    EXPECT_EQ(PlaneImage(planes.frames[1])->GetHeight(), rows);
    EXPECT_EQ(lines.GetAt(3)->GetPathCount(), rows);
    EXPECT_EQ(lines.GetAt(5)->GetPathCount(), rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResliceSeriesThickness,
                         testing::Values(ThicknessCase{"zero", "thick_0.dcm", 1.0},
                                         ThicknessCase{"negative", "thick_-2.dcm", 1.0},
                                         ThicknessCase{"huge", "thick_1e9.dcm", 1.0},
                                         ThicknessCase{"absent", "thick_none.dcm", 1.0},
                                         ThicknessCase{"two", "thick_2.dcm", 2.0}),
                         vltest::CaseName());

TEST(ResliceSeries, TwoWorkersMatchOneThreadByteForByte)
{
    REQUIRE_FIXTURES();
    for (const bool raw : {true, false}) {
        // Each run decodes its own frames, so the two workers decode side by side.
        LazySeries one, two;
        ASSERT_TRUE(one.Open(SeriesPaths(Fixtures().path() + "/series")));
        ASSERT_TRUE(two.Open(SeriesPaths(Fixtures().path() + "/series")));
        one.stack.current = two.stack.current = 3;
        // A ratio that is not whole makes the stretched planes trunc(6 x 2.5 + 0.5) = 15 rows
        // high, so the slices cannot all take the same number of rows. The raw pass ignores it and
        // gives 6 rows.
        one.stack.ratio = two.stack.ratio = 2.5;
        MCCutLineList linesOne, linesTwo;
        MCReslicePoints pointsOne, pointsTwo;
        Planes planesOne, planesTwo;
        // The last argument is the number of workers, the one setting in which the two calls
        // differ.
        ASSERT_EQ(ResliceStack(one.stack, 17, 33, raw, linesOne, pointsOne, planesOne.frames, 1),
                  MCResliceResult::Resliced);
        ASSERT_EQ(ResliceStack(two.stack, 17, 33, raw, linesTwo, pointsTwo, planesTwo.frames, 2),
                  MCResliceResult::Resliced);
        EXPECT_EQ(pointsOne.point, pointsTwo.point);
        EXPECT_EQ(pointsOne.firstCentre, pointsTwo.firstCentre);
        EXPECT_EQ(pointsOne.secondCentre, pointsTwo.secondCentre);
        ASSERT_EQ(linesOne.GetCount(), linesTwo.GetCount());
        for (int k = 0; k < linesOne.GetCount(); ++k) {
            EXPECT_EQ(linesOne.GetAt(k)->GetPath(), linesTwo.GetAt(k)->GetPath()) << k;
            EXPECT_EQ(linesOne.GetAt(k)->m_nDisplayWidth, linesTwo.GetAt(k)->m_nDisplayWidth) << k;
            EXPECT_EQ(linesOne.GetAt(k)->m_nDisplayHeight, linesTwo.GetAt(k)->m_nDisplayHeight) << k;
        }
        for (int p = 0; p < 2; ++p) {
            const MCImage* a = PlaneImage(planesOne.frames[p]);
            const MCImage* b = PlaneImage(planesTwo.frames[p]);
            ASSERT_TRUE(a && b);
            // Equal sizes must be established first, because the memcmp below reads the length of
            // the first block from both.
            ASSERT_EQ(a->GetBlockSize(), b->GetBlockSize());
            // The block holds the image header as well as the pixels, so the window and the stored
            // minimum and maximum must also come out the same with either number of workers.
            EXPECT_EQ(std::memcmp(a->GetBlock(), b->GetBlock(), a->GetBlockSize()), 0) << "plane " << p;
            const QImage* da = planesOne.frames[p]->m_pLayer->GetDisplayBitmap();
            const QImage* db = planesTwo.frames[p]->m_pLayer->GetDisplayBitmap();
            ASSERT_TRUE(da && db);
            // Comparing the QImage objects, not the pointers, compares their contents.
            EXPECT_EQ(*da, *db) << "plane " << p;
        }
    }
}

// ---- frames in memory -------------------------------------------------------------------------

// A frame of a non-DICOM image whose pixels hold value + index.
MCEditableFrame* MakeFrame(uint32_t width, uint32_t height, int bits, uint32_t value)
{
    const size_t bytes = size_t(bits) / 8, count = size_t(width) * height;
    std::vector<unsigned char> pixels(count * bytes);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = value + uint32_t(i);
        // Copies the low bytes of the value on a little-endian machine, so samples wrap at their
        // depth: in an 8-bit frame the value 301 is stored as 45.
        std::memcpy(&pixels[i * bytes], &v, bytes);
    }
    return new MCEditableFrame(new MCImage(pixels.data(), width, height, bits, false, 128, 256));
}

// Deletes frames through owned and never through stack.positions. A test may therefore repeat a
// pointer in the positions or set one to null without a double delete or a leak. An instance must
// not be copied, since both copies would delete the same frames.
struct MemoryStack {
    ~MemoryStack()
    {
        for (MCEditableFrame* f : owned)
            delete f;
    }
    // Takes ownership of the frame and gives it the next position in the stack.
    void Add(MCEditableFrame* f)
    {
        owned.push_back(f);
        stack.positions.push_back(f);
    }
    std::vector<MCEditableFrame*> owned;
    MCResliceStack stack;
};

// Rows are packed without padding, so sample (3, 2) of an image 64 wide starts at byte (2 x 64 +
// 3) x 2 = 262. The result is the bare 16 bits, also for signed images, and the position is not
// checked against the image size.
uint16_t At16(const MCImage* image, uint32_t x, uint32_t y)
{
    uint16_t v;
    std::memcpy(&v, image->GetPixels() + (size_t(y) * image->GetWidth() + x) * 2, 2);
    return v;
}

// Tests the bytes and not the samples, so it works for each whole-byte depth used here. The row
// must lie inside the image.
bool RowIsZero(const MCImage* image, uint32_t row)
{
    const size_t bytes = size_t(image->GetWidth()) * (image->GetBitsPerPixel() / 8);
    const unsigned char* p = image->GetPixels() + row * bytes;
    return std::all_of(p, p + bytes, [](unsigned char b) { return b == 0; });
}

TEST(ResliceFrames, FramesOfAnotherSizeOrDepthGiveRowZero)
{
    MemoryStack m;
    m.Add(MakeFrame(64, 48, 16, 1000));
    m.Add(MakeFrame(32, 24, 16, 9000));    // smaller: read with position 0's rows it would overrun
    m.Add(MakeFrame(64, 48, 8, 1));        // other depth
    m.Add(MakeFrame(64, 48, 16, 20000));
    m.Add(MakeFrame(64, 48, 24, 5));       // other depth, more bytes
    m.Add(MakeFrame(16, 96, 16, 40000));   // as many pixels, other shape
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(m.stack, 40, 30, true, lines, points, planes.frames), MCResliceResult::Resliced);
    const MCImage* first = PlaneImage(planes.frames[0]);
    const MCImage* second = PlaneImage(planes.frames[1]);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->GetHeight(), 6u);
    // With raw planes and the stack not reversed, row r belongs to position r. A frame that does
    // not match position 0 costs only its own row; rows 0 and 3 are still read.
    for (uint32_t row : {1u, 2u, 4u, 5u}) {
        EXPECT_TRUE(RowIsZero(first, row)) << row;
        EXPECT_TRUE(RowIsZero(second, row)) << row;
    }
    for (uint32_t x = 0; x < 64; ++x) {
        // MakeFrame stores value + index, so image row 30 starts at 1000 + 30 x 64 = 2920 in the
        // frame at position 0 and at 21920 in the one at position 3.
        EXPECT_EQ(At16(first, x, 0), uint16_t(1000 + 30 * 64 + x));
        EXPECT_EQ(At16(first, x, 3), uint16_t(20000 + 30 * 64 + x));
    }
    for (uint32_t y = 0; y < 48; ++y)
        EXPECT_EQ(At16(second, y, 3), uint16_t(20000 + y * 64 + 40));
}

TEST(ResliceFrames, PointsOutsidePositionZeroAreNotRead)
{
    // The lines run over the current frame, here twice as large as the frame at position 0.
    MemoryStack m;
    m.Add(MakeFrame(64, 48, 16, 100));
    m.Add(MakeFrame(128, 96, 16, 7));
    // Makes the larger frame the current one, which sets the plane widths to 128 and 96, while
    // position 0 still decides which frames can be read.
    m.stack.current = 1;
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(m.stack, 20, 40, true, lines, points, planes.frames), MCResliceResult::Resliced);
    const MCImage* first = PlaneImage(planes.frames[0]);
    const MCImage* second = PlaneImage(planes.frames[1]);
    ASSERT_EQ(first->GetWidth(), 128u);
    ASSERT_EQ(second->GetWidth(), 96u);
    // Past column 63 the line leaves the frame at position 0, and those samples must be zero and
    // not the start of the next image row. Inside it, x = 0 holds 100 + 40 x 64 = 2660.
    for (uint32_t x = 0; x < 128; ++x)
        EXPECT_EQ(At16(first, x, 0), x < 64 ? uint16_t(100 + 40 * 64 + x) : 0) << x;
    for (uint32_t y = 0; y < 96; ++y)
        EXPECT_EQ(At16(second, y, 0), y < 48 ? uint16_t(100 + y * 64 + 20) : 0) << y;
    // Position 1 differs in size from position 0, so its row stays zero even though it is the
    // current frame.
    EXPECT_TRUE(RowIsZero(first, 1));
    EXPECT_TRUE(RowIsZero(second, 1));
}

// A column plane long enough to be sampled in many chunks shared by the workers, in either
// order of the stack, with frames of another shape at chunk edges and at the end, checked
// sample by sample against the frames themselves, and its range against a scan of the whole
// plane. The planes of an earlier reslicing are freed first, so that a row left unwritten
// would show their samples instead of zero.
struct ManyChunksCase {
    const char* name;
    bool reversed;
    int workers;
    bool isSigned;
};

// A frame of 128 x 512 has 65536 samples, so the values wrap past 65535 and cover the whole 16-bit
// range. Read as signed, those from 32768 up are negative, which changes the expected minimum and
// maximum but not the stored bits.
MCEditableFrame* MakeFrame16(uint32_t width, uint32_t height, uint32_t value, bool isSigned)
{
    std::vector<uint16_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(value + i);
    return new MCEditableFrame(new MCImage(pixels.data(), width, height, 16, isSigned, 128, 256));
}

// The plane's minimum and maximum beside those a scan of all its samples gives.
void ExpectRangeOfAllSamples(const MCImage* plane)
{
    using namespace MCBlockOffset;
    // The scan works on a copy, so the range the reslicing stored in the plane stays unchanged and
    // the two can be compared.
    MCImage scanned(CopyImageBlock(plane->GetBlock()));
    UpdateImageBlockRange(scanned.GetBlock());
    EXPECT_EQ(GetBlockField<int32_t>(plane->GetBlock(), Minimum), GetBlockField<int32_t>(scanned.GetBlock(), Minimum));
    EXPECT_EQ(GetBlockField<int32_t>(plane->GetBlock(), Maximum), GetBlockField<int32_t>(scanned.GetBlock(), Maximum));
}

class ResliceManyChunks : public testing::TestWithParam<ManyChunksCase> {};

TEST_P(ResliceManyChunks, ColumnPlaneMatchesTheFramesSampleBySample)
{
    const ManyChunksCase& c = GetParam();
    constexpr uint32_t kWidth = 128, kHeight = 512, kPositions = 130;
    // Position 0 must not be listed here: it sets the shape the other frames are compared with.
    // Neighbours such as 63 and 64 put two unread rows next to each other, and the last entry
    // covers the final row.
    const std::vector<uint32_t> odd = {1, 2, 63, 64, kPositions - 1};
    MemoryStack full, mixed;
    for (uint32_t i = 0; i < kPositions; ++i) {
        full.Add(MakeFrame16(kWidth, kHeight, 7 * i + 1, c.isSigned));
        const bool other = std::find(odd.begin(), odd.end(), i) != odd.end();
        // Swapping width and height keeps the number of pixels at 65536, so a check on the amount
        // of data alone would accept these frames. They have to be refused by shape.
        mixed.Add(MakeFrame16(other ? kHeight : kWidth, other ? kWidth : kHeight, other ? 3 : 7 * i + 1, c.isSigned));
    }
    full.stack.reversed = mixed.stack.reversed = c.reversed;
    full.stack.current = mixed.stack.current = 0;
    const int x = 77, y = 300;
    MCCutLineList lines;
    MCReslicePoints points;
    {
        // The full stack has no frame of another shape, so its planes are the same size as the
        // later ones and have samples in every row. They must go out of scope before the second
        // call.
        Planes earlier;
        ASSERT_EQ(ResliceStack(full.stack, x, y, true, lines, points, earlier.frames, c.workers),
                  MCResliceResult::Resliced);
    }
    Planes planes;
    ASSERT_EQ(ResliceStack(mixed.stack, x, y, true, lines, points, planes.frames, c.workers), MCResliceResult::Resliced);
    const MCImage* row = PlaneImage(planes.frames[0]);
    const MCImage* column = PlaneImage(planes.frames[1]);
    ASSERT_TRUE(row && column);
    ASSERT_EQ(column->GetWidth(), kHeight);
    ASSERT_EQ(column->GetHeight(), kPositions);
    ASSERT_EQ(row->GetWidth(), kWidth);
    for (uint32_t r = 0; r < kPositions; ++r) {
        // In a reversed stack the last position comes first: row 0 shows position 129 and row 129
        // shows position 0.
        const uint32_t position = c.reversed ? kPositions - 1 - r : r;
        const MCImage* frame = mixed.stack.positions[position]->GetImage();
        // The width alone tells the two shapes apart here, since all the frames are 16-bit and
        // differ only by the swap.
        const bool read = frame->GetWidth() == kWidth;
        for (uint32_t j = 0; j < kHeight; ++j)
            ASSERT_EQ(At16(column, j, r), read ? At16(frame, x, j) : 0) << "row " << r << " sample " << j;
        for (uint32_t j = 0; j < kWidth; ++j)
            ASSERT_EQ(At16(row, j, r), read ? At16(frame, j, y) : 0) << "row " << r << " sample " << j;
    }
    // The scan includes the rows left at zero, so the stored range must count those zeros too and
    // not only the samples read from frames.
    ExpectRangeOfAllSamples(row);
    ExpectRangeOfAllSamples(column);
}

INSTANTIATE_TEST_SUITE_P(Orders, ResliceManyChunks,
                         testing::Values(ManyChunksCase{"forward two workers", false, 2, false},
                                         ManyChunksCase{"reversed two workers", true, 2, false},
                                         ManyChunksCase{"signed two workers", false, 2, true},
                                         ManyChunksCase{"forward one thread", false, 1, false}),
                         vltest::CaseName());

TEST(ResliceFrames, APlaneWithoutMemoryIsReportedAndTheOtherIsBuilt)
{
    // 65536 columns by 40000 positions is more than an image block can hold.
    MemoryStack m;
    // At 16 bits the first plane would need 65536 x 40000 x 2 bytes, over 5 billion. The second is
    // one sample wide, because the image has one row, and needs only 80000.
    m.Add(MakeFrame(65536, 1, 16, 3));
    // Fills the other 39999 positions with the same frame. It stands in owned once and is deleted
    // once.
    m.stack.positions.resize(40000, m.owned[0]);
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    // The result reports the failure although one plane exists, so a caller must check each frame
    // for null and cannot tell from the result which one is missing.
    EXPECT_EQ(ResliceStack(m.stack, 5, 0, true, lines, points, planes.frames), MCResliceResult::OutOfMemory);
    EXPECT_EQ(planes.frames[0], nullptr);
    ASSERT_NE(planes.frames[1], nullptr);
    EXPECT_EQ(PlaneImage(planes.frames[1])->GetHeight(), 40000u);
    EXPECT_EQ(lines.GetCount(), 6);
}

TEST(ResliceFrames, StopsWithoutACurrentImageAndKeepsTheLines)
{
    MemoryStack m;
    m.Add(MakeFrame(8, 8, 16, 0));
    m.Add(MakeFrame(8, 8, 16, 0));
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(m.stack, 2, 3, false, lines, points, planes.frames), MCResliceResult::Resliced);
    // One past the last position. Both frame pointers come back null, so the planes of the
    // successful call are no longer offered as a result.
    m.stack.current = 2;
    EXPECT_EQ(ResliceStack(m.stack, 4, 4, false, lines, points, planes.frames), MCResliceResult::NotResliced);
    EXPECT_EQ(planes.frames[0], nullptr);
    EXPECT_EQ(planes.frames[1], nullptr);
    ASSERT_EQ(lines.GetCount(), 6);
    // Still the line from the first call at (2, 3). If the failed call at (4, 4) had rebuilt the
    // lines, y would be 4.
    EXPECT_EQ(lines.GetAt(0)->GetStart(), QPoint(0, 3));
    m.stack.current = 1;
    // Now the index is valid but the position holds no frame, which must stop the reslicing in the
    // same way. The frame itself is still deleted through owned.
    m.stack.positions[1] = nullptr;
    EXPECT_EQ(ResliceStack(m.stack, 4, 4, false, lines, points, planes.frames), MCResliceResult::NotResliced);
    MCResliceStack empty;
    EXPECT_EQ(ResliceStack(empty, 0, 0, false, lines, points, planes.frames), MCResliceResult::NotResliced);
    EXPECT_EQ(lines.GetCount(), 6);
}

TEST(ResliceFrames, ASinglePositionHasOneSampledRowShownAtTheRatio)
{
    MemoryStack m;
    m.Add(MakeFrame(64, 48, 16, 0));
    m.stack.ratio = 4.0;
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(m.stack, 1, 1, true, lines, points, planes.frames), MCResliceResult::Resliced);
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetHeight(), 1u);
    // A single slice at ratio 4 is shown trunc(1 x 4 + 0.5) = 4 rows high, although only one row
    // was sampled.
    EXPECT_EQ(lines.GetAt(0)->m_nDisplayHeight, 4);
    ASSERT_EQ(ResliceStack(m.stack, 1, 1, false, lines, points, planes.frames), MCResliceResult::Resliced);
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetHeight(), 4u);
}

TEST(ResliceFrames, PlanesAreAtLeastOneRowHigh)
{
    // Here 1 x 0.01 + 0.5 truncates to 0 and is raised to 1. For 150 positions 1.5 + 0.5 gives 2,
    // so the minimum no longer matters.
    EXPECT_EQ(PlaneRowsOf(1, 0.01), 1);
    EXPECT_EQ(PlaneRowsOf(3, 0.01), 1);
    EXPECT_EQ(PlaneRowsOf(100, 0.01), 1);
    EXPECT_EQ(PlaneRowsOf(150, 0.01), 2);
    MemoryStack m;
    m.Add(MakeFrame(16, 16, 16, 0));
    m.stack.ratio = 0.01;
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(m.stack, 8, 8, false, lines, points, planes.frames), MCResliceResult::Resliced);
    ASSERT_EQ(lines.GetCount(), 6);
    // On a plane one row high the vertical line starts and ends on the same pixel, which gives a
    // path of one point and not an empty one.
    EXPECT_EQ(lines.GetAt(3)->GetPathCount(), 1u);
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetHeight(), 1u);
}

TEST(ResliceFrames, AnImageTwoPixelsWideIsSampledOnePixelWideAndShownTwo)
{
    MemoryStack m;
    for (int i = 0; i < 3; ++i)
        m.Add(MakeFrame(2, 5, 16, 10 * i));
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(m.stack, 1, 2, true, lines, points, planes.frames), MCResliceResult::Resliced);
    // The line runs from x = 0 to x = 1, and ends that touch keep only the start point, so the raw
    // plane gets one sample per row.
    EXPECT_EQ(lines.GetAt(0)->GetPathCount(), 1u);
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetWidth(), 1u);
    EXPECT_EQ(lines.GetAt(0)->m_nDisplayWidth, 2);
    // Without raw the plane is built at the display size, so it is 2 wide again. The ratio was
    // left at its default, and three slices give three rows.
    ASSERT_EQ(ResliceStack(m.stack, 1, 2, false, lines, points, planes.frames), MCResliceResult::Resliced);
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetWidth(), 2u);
    EXPECT_EQ(PlaneImage(planes.frames[0])->GetHeight(), 3u);
}

TEST(ResliceFrames, PlanesTakeTheCurrentWindowAndTheSignOfPositionZero)
{
    MemoryStack m;
    std::vector<int16_t> pixels(16 * 16, -300);
    for (int i = 0; i < 2; ++i)
        m.Add(new MCEditableFrame(new MCImage(pixels.data(), 16, 16, 16, true, 0, 100)));
    // Differs from the 0 and 100 both images were built with, and is set on position 1 only, so
    // the planes can have it from no other place than the current frame.
    m.owned[1]->m_WindowLevel.nCenter = -50;
    m.owned[1]->m_WindowLevel.nWidth = 700;
    m.stack.current = 1;
    MCCutLineList lines;
    MCReslicePoints points;
    Planes planes;
    ASSERT_EQ(ResliceStack(m.stack, 3, 3, true, lines, points, planes.frames), MCResliceResult::Resliced);
    const MCImageHeader h = MCImageHeader::Read(PlaneImage(planes.frames[0])->GetBlock());
    EXPECT_EQ(h.isSigned, 1);
    EXPECT_EQ(h.windowCenter, -50);
    EXPECT_EQ(h.windowWidth, 700);
    // Read as unsigned, the bits of -300 would be 65236, so this also shows that the range was
    // taken with the sign applied.
    EXPECT_EQ(h.minimum, -300);
    EXPECT_EQ(h.maximum, -300);
}

struct RatioCase {
    const char* name;
    double in, used;
};

class SliceRatioLimits : public testing::TestWithParam<RatioCase> {};

// A ratio outside the limits falls back to 1 and is not clamped to the nearest limit: 100.5 gives
// 1 and not 100. The limits 0.01 and 100 themselves are accepted.
TEST_P(SliceRatioLimits, AreUsedOnlyWhenFiniteAndWithinAHundredfold)
{
    EXPECT_DOUBLE_EQ(UsableSliceRatio(GetParam().in), GetParam().used);
}

INSTANTIATE_TEST_SUITE_P(Cases, SliceRatioLimits,
                         testing::Values(RatioCase{"one", 1.0, 1.0}, RatioCase{"four", 4.0, 4.0},
                                         RatioCase{"lowest", 0.01, 0.01}, RatioCase{"highest", 100.0, 100.0},
                                         RatioCase{"below", 0.0099, 1.0}, RatioCase{"above", 100.5, 1.0},
                                         RatioCase{"zero", 0.0, 1.0}, RatioCase{"negative", -4.0, 1.0},
                                         RatioCase{"infinite", HUGE_VAL, 1.0}, RatioCase{"nan", NAN, 1.0}),
                         vltest::CaseName());

}  // namespace
