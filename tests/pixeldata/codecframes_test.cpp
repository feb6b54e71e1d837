// Frame images of RLE, lossless JPEG and JPEG 2000 files made by dcmtk and
// gdcm from the native fixtures: the same pixels as pydicom gives for the
// native files, in every decoding mode, whatever layout the codec delivers.
#include "dicom/dicomfile.h"
#include "fixtures.h"
#include "imaging/mcimage.h"
#include "support/testsupport.h"
#include <string>

using pixeltest::NativeFixtureDir;

// Each case codes a native fixture with a peer tool, then opens the result twice, once decoding
// everything and once on demand. Each frame must match its slice of the fixture's .expected file
// byte for byte; the codings are lossless, so there is no tolerance.
TEST(CodecFrameImages, EncapsulatedFilesMatchTheirNativeSource)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcrle");
    VL_REQUIRE_TOOL("dcmcjpeg");
    VL_REQUIRE_TOOL("gdcmconv");
    const QString dir = NativeFixtureDir();
    ASSERT_FALSE(dir.isEmpty());
    vltest::ScratchDir scratch;
    // planarHeader: the header then claims planes, which the codec's
    // interleaved output must not follow.
    struct Case { const char* fixture; const char* program; QStringList args; const char* compression; bool planarHeader = false; };
    const Case cases[] = {
        {"mono2_8", "dcmcrle", {}, "RLE"},
        {"mono2_16s", "dcmcrle", {}, "RLE"},
        {"rgb_planar0", "dcmcrle", {}, "RLE"},
        {"rgb_planar1", "dcmcrle", {}, "RLE"},
        {"ybr_full_planar0", "dcmcrle", {}, "RLE"},
        {"palette8_lut16", "dcmcrle", {}, "RLE"},
        {"mono2_8", "dcmcjpeg", {"+e1"}, "JPEG Lossless"},
        {"mono2_16u", "dcmcjpeg", {"+e1"}, "JPEG Lossless"},
        {"rgb_planar0", "dcmcjpeg", {"+e1"}, "JPEG Lossless"},
        {"rgb_planar0", "dcmcjpeg", {"+e1"}, "JPEG Lossless", true},
        {"mono2_8", "gdcmconv", {"--j2k"}, "JPEG2000 Lossless"},
        {"mono2_16u", "gdcmconv", {"--j2k"}, "JPEG2000 Lossless"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " through " + c.program);
        // The two rgb_planar0 cases through dcmcjpeg share this name. The second codes the file
        // afresh before its header is edited, so neither sees the other's header.
        const QString coded = scratch.file(QString::fromLatin1(c.fixture) + '_' + c.program + ".dcm");
        const vltest::ToolResult r = vltest::RunTool(
            c.program, QStringList(c.args) << dir + '/' + c.fixture + ".dcm" << coded);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        if (c.planarHeader) {
            VL_REQUIRE_TOOL("dcmodify");
            // -nb edits the file in place without a backup. Only Planar Configuration changes; the
            // coded frames stay as they were.
            const vltest::ToolResult m = vltest::RunTool("dcmodify", {"-nb", "-m", "(0028,0006)=1", coded});
            ASSERT_EQ(m.exitCode, 0) << m.err.constData();
        }
        const QByteArray expected = vltest::ReadFileBytes(dir + '/' + c.fixture + ".expected");
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(mode == 0 ? "decode all" : "on demand");
            CDicomFile f;
            ASSERT_TRUE(mode == 0 ? f.OpenAndDecode(coded, true) : f.OpenOnDemand(coded, false));
            EXPECT_TRUE(f.IsCompressionName(c.compression));
            EXPECT_EQ(f.m_nPlanarConfiguration, c.planarHeader ? 1 : f.m_nPlanarConfiguration);
            const uint32_t frames = f.m_nFrames;
            ASSERT_GT(frames, 1u);
            // The expected file holds the frames back to back, so the frame size is its length
            // divided by the count, which the assertion above keeps from being zero.
            const int frameBytes = int(expected.size() / frames);
            for (uint32_t n = 0; n < frames; ++n) {
                const MCImage* image = f.GetDecodedFrame(n);
                ASSERT_NE(image, nullptr) << "frame " << n;
                // The bytes are taken in one run from the start of the image, which holds only
                // while its rows lie packed without padding.
                const QByteArray pixels(reinterpret_cast<const char*>(image->GetPixels()), frameBytes);
                EXPECT_TRUE(pixels == expected.mid(n * frameBytes, frameBytes)) << "frame " << n;
            }
            // Decoding everything drops the pixel data element, since the images then hold the
            // pixels. On demand it must stay, because later frames are still decoded from it.
            EXPECT_EQ(f.FindTag(0x7FE0, 0x0010) == nullptr, mode == 0);
        }
    }
}
