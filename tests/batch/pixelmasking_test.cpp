// Masking rectangles over files made by pydicom and dcmcjpeg; the saved pixels are read back
// by pydicom (after dcmdjpeg for JPEG) and compared with the rule applied by numpy.
#include "batch/pixelmasking.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/batch/make_masking_fixtures.py");
    return f;
}

#define REQUIRE_MASKING_FIXTURES()                 \
    do {                                           \
        VL_REQUIRE_PYDICOM();                      \
        VL_REQUIRE_TOOL("dcmcjpeg");               \
        VL_REQUIRE_TOOL("dcmdjpeg");               \
        ASSERT_TRUE(Fixtures().made());            \
    } while (0)

// The rectangles of a set as the checker takes them: "x1,y1,x2,y2;...".
QString RectangleArgument(const MCMaskRectangles& r, int first)
{
    QString text;
    for (int k = first; k < first + MCMaskRectangles::kPerSet; ++k)
        if (r.rect[k].IsSet())
            text += QStringLiteral("%1,%2,%3,%4;")
                        .arg(r.rect[k].left).arg(r.rect[k].top).arg(r.rect[k].right).arg(r.rect[k].bottom);
    return text;
}

// pydicom's verdict on output against source under the rectangles ("OK" when equal).
std::string CheckAgainstSource(const QString& source, const QString& output, const QString& rects)
{
    const vltest::ToolResult r =
        vltest::RunTool(QStringLiteral("/usr/bin/python3"),
                        {vltest::SourceDir() + QStringLiteral("/tests/batch/check_masking.py"), source, output, rects});
    return (r.out + r.err).trimmed().toStdString();
}

// The four rectangles of one set: the reversed corners of (10,20,5,30); one whose top-left
// corner lies inside the first, so it takes the first one's fill; one reaching past the right
// and bottom edges; one wholly right of the image.
MCMaskRectangles EdgeCaseSet(int first)
{
    MCMaskRectangles r;
    r.rect[first + 0] = {10, 20, 5, 30};
    r.rect[first + 1] = {7, 25, 14, 35};
    r.rect[first + 2] = {60, 40, 100, 100};
    r.rect[first + 3] = {70, 0, 80, 10};
    return r;
}

struct MaskCase {
    const char* name;
    const char* file;      // fixture
    bool jpeg;             // decode the output with dcmdjpeg before pydicom reads it
    int bits;              // depth of the decoded image
};

class MaskPixelRegionsByDepth : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskPixelRegionsByDepth, FillsEachRectangleWithItsTopLeftPixelAndNothingElse)
{
    REQUIRE_MASKING_FIXTURES();
    const MaskCase& c = GetParam();
    vltest::ScratchDir dir;
    const QString source = Fixtures().file(c.file);
    const MCMaskRectangles rects = EdgeCaseSet(0);
    CDicomFile file;
    ASSERT_TRUE(file.OpenOnDemand(source, true));
    ASSERT_EQ(file.m_nFrames, 1u);
    ASSERT_TRUE(MaskPixelRegions(file, rects));
    // Stored back and released: one decoded frame at a time.
    EXPECT_EQ(file.m_ppFrameImages[0], nullptr);
    MCImage* decoded = file.GetDecodedFrame(0);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->GetBitsPerPixel(), c.bits);
    const QString saved = dir.file(QStringLiteral("saved.dcm"));
    ASSERT_TRUE(file.SaveAs(saved));
    QString readable = saved;
    if (c.jpeg) {
        readable = dir.file(QStringLiteral("plain.dcm"));
        const vltest::ToolResult r = vltest::RunTool(QStringLiteral("dcmdjpeg"), {saved, readable});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // The source as dcmdjpeg decodes it, so both sides come from the same decoder.
        const QString plainSource = dir.file(QStringLiteral("source.dcm"));
        ASSERT_EQ(vltest::RunTool(QStringLiteral("dcmdjpeg"), {source, plainSource}).exitCode, 0);
        EXPECT_EQ(CheckAgainstSource(plainSource, readable, RectangleArgument(rects, 0)), "OK");
        return;
    }
    EXPECT_EQ(CheckAgainstSource(source, readable, RectangleArgument(rects, 0)), "OK");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MaskPixelRegionsByDepth,
                         testing::Values(MaskCase{"u8", "u8.dcm", false, 8},
                                         MaskCase{"signed16", "s16.dcm", false, 16},
                                         MaskCase{"rgb24", "rgb24.dcm", false, 24},
                                         MaskCase{"argb32", "argb32.dcm", false, 32},
                                         MaskCase{"u8_jpeg_lossless", "u8jl.dcm", true, 8},
                                         MaskCase{"signed16_jpeg_lossless", "s16jl.dcm", true, 16}),
                         vltest::CaseName());

TEST(MaskPixelRegions, ReversedCornersFillColumnsFiveToTenRowsTwentyToThirtyWithPixelFiveTwenty)
{
    std::vector<uint8_t> pixels(512 * 512);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 512);
    MCImage image(pixels.data(), 512, 512, 8, false, 128, 256);
    const uint8_t fill = pixels[20 * 512 + 5];
    FillMaskRectangle(image, {10, 20, 5, 30});
    const uint8_t* p = image.GetPixels();
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const bool inside = x >= 5 && x <= 10 && y >= 20 && y <= 30;
            ASSERT_EQ(p[y * 512 + x], inside ? fill : pixels[y * 512 + x]) << x << "," << y;
        }
}

TEST(MaskPixelRegions, ASecondRectangleStartingInsideTheFirstTakesItsFillAndAlphaStays)
{
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13 + 5);
    MCImage image(pixels.data(), 16, 16, 32, false, 128, 256);
    FillMaskRectangle(image, {2, 2, 8, 8});
    FillMaskRectangle(image, {5, 5, 12, 12});
    const uint8_t* p = image.GetPixels();
    const uint8_t* fill = &pixels[(2 * 16 + 2) * 4];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = (x >= 2 && x <= 8 && y >= 2 && y <= 8) || (x >= 5 && x <= 12 && y >= 5 && y <= 12);
            const size_t at = size_t(y * 16 + x) * 4;
            for (int b = 0; b < 3; ++b)
                ASSERT_EQ(p[at + b], inside ? fill[b] : pixels[at + b]) << x << "," << y << " byte " << b;
            ASSERT_EQ(p[at + 3], pixels[at + 3]) << x << "," << y;
        }
}

TEST(MaskPixelRegions, NegativeCornersStartAtZeroAndAnOffImageRectangleChangesNothing)
{
    std::vector<uint16_t> pixels(8 * 6);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(1000 + i);
    MCImage image(pixels.data(), 8, 6, 16, false, 0, 0);
    FillMaskRectangle(image, {-5, 10, 2, -3});   // columns 0-2, rows 0-5 (bottom cut)
    FillMaskRectangle(image, {3, 6, 7, 9});      // starts below the last row
    FillMaskRectangle(image, {8, 0, 9, 5});      // starts right of the last column
    const auto* p = reinterpret_cast<const uint16_t*>(image.GetPixels());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(p[y * 8 + x], x <= 2 ? pixels[0] : pixels[y * 8 + x]) << x << "," << y;
}

TEST(MaskPixelRegions, OnlyTheOtherSetDecodesNothing)
{
    REQUIRE_MASKING_FIXTURES();
    // The frames of bad.dcm cannot be decoded: any attempt would fail the call.
    struct Case {
        const char* file;
        int rectangle;
    };
    for (const Case c : {Case{"u8.dcm", 4}, Case{"mf8.dcm", 0}, Case{"bad.dcm", 0}}) {
        CDicomFile file;
        ASSERT_TRUE(file.OpenOnDemand(Fixtures().file(c.file), true)) << c.file;
        const QByteArray before = file.FindTag(0x7FE0, 0x0010)->GetValueByteArray();
        MCMaskRectangles rects;
        rects.rect[c.rectangle] = {0, 0, 10, 10};
        EXPECT_TRUE(MaskPixelRegions(file, rects)) << c.file;
        for (uint32_t n = 0; n < file.m_nFrameCount; ++n)
            EXPECT_EQ(file.m_ppFrameImages[n], nullptr) << c.file << " frame " << n;
        EXPECT_EQ(file.FindTag(0x7FE0, 0x0010)->GetValueByteArray(), before) << c.file;
    }
}

TEST(MaskPixelRegions, MultiFrameFilesTakeRectanglesFiveToEightOnEveryFrame)
{
    REQUIRE_MASKING_FIXTURES();
    vltest::ScratchDir dir;
    const QString source = Fixtures().file("mf8.dcm");
    MCMaskRectangles rects = EdgeCaseSet(4);
    rects.rect[0] = {0, 0, 63, 47};   // single-frame set: must not reach these frames
    CDicomFile file;
    ASSERT_TRUE(file.OpenOnDemand(source, true));
    ASSERT_EQ(file.m_nFrames, 3u);
    ASSERT_TRUE(MaskPixelRegions(file, rects));
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(file.m_ppFrameImages[n], nullptr) << n;
    const QString saved = dir.file(QStringLiteral("saved.dcm"));
    ASSERT_TRUE(file.SaveAs(saved));
    EXPECT_EQ(CheckAgainstSource(source, saved, RectangleArgument(rects, 4)), "OK");
}

TEST(MaskPixelRegions, AFrameThatCannotBeDecodedFailsTheFile)
{
    REQUIRE_MASKING_FIXTURES();
    MCMaskRectangles rects;
    rects.rect[4] = {0, 0, 10, 10};
    for (MCMaskMode mode : {MCMaskMode::FrameByFrame, MCMaskMode::AllFramesAtOnce}) {
        CDicomFile file;
        ASSERT_TRUE(file.OpenOnDemand(Fixtures().file("bad.dcm"), true));
        ASSERT_EQ(file.m_nFrames, 2u);
        EXPECT_FALSE(MaskPixelRegions(file, rects, mode));
    }
}

TEST(MaskPixelRegions, AFrameThatCannotBeStoredBackFailsTheFile)
{
    REQUIRE_MASKING_FIXTURES();
    CDicomFile file;
    ASSERT_TRUE(file.OpenOnDemand(Fixtures().file("u8jl.dcm"), true));
    ASSERT_NE(file.GetDecodedFrame(0), nullptr);
    // JPEG-LS is known by name only: nothing can be encoded into it.
    const CDicomTag syntax(0x0002, 0x0010, "1.2.840.10008.1.2.4.80");
    ASSERT_TRUE(file.InsertTag(&syntax));
    MCMaskRectangles rects;
    rects.rect[0] = {0, 0, 10, 10};
    EXPECT_FALSE(MaskPixelRegions(file, rects));
}

TEST(MaskPixelRegions, AllAtOnceGatesOnAnyOfTheEightAndRebuildsThePixelData)
{
    REQUIRE_MASKING_FIXTURES();
    vltest::ScratchDir dir;
    const QString source = Fixtures().file("u8jl.dcm");
    const QString plainSource = dir.file(QStringLiteral("source.dcm"));
    ASSERT_EQ(vltest::RunTool(QStringLiteral("dcmdjpeg"), {source, plainSource}).exitCode, 0);
    struct Case {
        int rectangle;
        bool masks;   // whether the single-frame file's pixels change
    };
    for (const Case c : {Case{4, false}, Case{0, true}}) {
        MCMaskRectangles rects;
        rects.rect[c.rectangle] = {10, 20, 5, 30};
        CDicomFile file;
        ASSERT_TRUE(file.OpenAndDecode(source, true));
        ASSERT_TRUE(MaskPixelRegions(file, rects, MCMaskMode::AllFramesAtOnce));
        const QString saved = dir.file(QStringLiteral("saved%1.dcm").arg(c.rectangle));
        const QString plain = dir.file(QStringLiteral("plain%1.dcm").arg(c.rectangle));
        ASSERT_TRUE(file.SaveAs(saved));
        ASSERT_EQ(vltest::RunTool(QStringLiteral("dcmdjpeg"), {saved, plain}).exitCode, 0);
        EXPECT_EQ(CheckAgainstSource(plainSource, plain, c.masks ? RectangleArgument(rects, 0) : QString()), "OK")
            << c.rectangle;
    }
    // No rectangle at all: the decoded frames stay as they were and nothing is rebuilt.
    CDicomFile file;
    ASSERT_TRUE(file.OpenAndDecode(source, false));
    EXPECT_TRUE(MaskPixelRegions(file, MCMaskRectangles{}, MCMaskMode::AllFramesAtOnce));
    EXPECT_TRUE(!file.m_ppFrameImages || !file.m_ppFrameImages[0]);
}

}  // namespace
