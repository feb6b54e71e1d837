// JPEG 2000 frames: files made by gdcmconv decode to their source pixels
// (lossless) or to what gdcmconv --raw makes of them (lossy); damaged and
// mismatched codestreams give no frame.
#include "codecfixtures.h"
#include "pixeldata/j2kcodec.h"
#include <tuple>
#include <vector>

using namespace codecfix;

namespace {

// A codestream made with OpenJPEG itself: width x height, components with
// their subsampling, 8-bit samples of a ramp.
QByteArray EncodeCodestream(uint32_t width, uint32_t height, const std::vector<int>& subsampling)
{
    return OpenJPEGEncode(width, height, subsampling,
                          [](size_t c, uint32_t k) { return int((k * 3 + c * 50) & 0xFF); });
}

// A data set of one 8-bit frame whose fragment is the given codestream.
std::unique_ptr<CDicomFile> FileWithCodestream(const QString& like, const QByteArray& codestream)
{
    auto file = ReadFile(like);
    CDicomTag* pixels = file->FindTag(0x7FE0, 0x0010);
    while (pixels->GetItemCount() > 2) {
        delete pixels->m_Items.back();
        pixels->m_Items.pop_back();
    }
    pixels->GetItem(1)->SetData(codestream.constData(), uint32_t(codestream.size()));
    file->m_nFrames = 1;
    return file;
}

}  // namespace

struct J2KPeerCase {
    const char* source;
    QStringList args;
    bool lossless;
};

class J2KPeer : public ::testing::TestWithParam<J2KPeerCase> {};

TEST_P(J2KPeer, DecodesLikeTheSourceOrGdcmconv)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("gdcmconv");
    const J2KPeerCase& c = GetParam();
    const QString source = Source(c.source);
    const QString coded = source + "." + QString::number(qHash(c.args.join(' '))) + ".j2k.dcm";
    ASSERT_TRUE(RunPeer("gdcmconv", QStringList(c.args) << source << coded));
    QByteArray expected;
    if (c.lossless) {
        expected = RawFrames(source);
    } else {
        const QString back = coded + ".raw.dcm";
        ASSERT_TRUE(RunPeer("gdcmconv", {"--raw", coded, back}));
        expected = RawFrames(back);
    }
    ASSERT_FALSE(expected.isEmpty());
    auto file = ReadFile(coded);
    ASSERT_TRUE(c.lossless ? file->IsJPEG2000Lossless() : file->IsJPEG2000Lossy());
    const QByteArray decoded = DecodeAll(*file, &CDicomFile::DecodeJ2KFrame);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_EQ(MaxDifference(decoded, expected, file->m_nBitsAllocated / 8), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Gdcmconv, J2KPeer,
    ::testing::Values(J2KPeerCase{"grey8", {"--j2k"}, true}, J2KPeerCase{"grey12", {"--j2k"}, true},
                      J2KPeerCase{"grey16", {"--j2k"}, true}, J2KPeerCase{"signed16", {"--j2k"}, true},
                      J2KPeerCase{"signed12", {"--j2k"}, true},
                      J2KPeerCase{"rgb8", {"--j2k"}, true}, J2KPeerCase{"noisy16", {"--j2k"}, true},
                      J2KPeerCase{"grey8", {"--j2k", "--lossy", "-r", "20"}, false},
                      J2KPeerCase{"noisy16", {"--j2k", "--lossy", "-q", "30"}, false},
                      J2KPeerCase{"signed16", {"--j2k", "--lossy", "-r", "10"}, false},
                      J2KPeerCase{"noisyrgb", {"--j2k", "--lossy", "-r", "15"}, false}));

TEST(J2KFrames, SignedSamplesKeepTheirBits)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("gdcmconv");
    const QString coded = Source("signed16") + ".bits.j2k.dcm";
    ASSERT_TRUE(RunPeer("gdcmconv", {"--j2k", Source("signed16"), coded}));
    auto file = ReadFile(coded);
    MCDecodedFrame frame;
    ASSERT_TRUE(file->DecodeJ2KFrame(0, frame));
    // The fixture's first sample is the most negative of its ramp.
    const QByteArray expected = RawFrames(Source("signed16")).left(2);
    EXPECT_EQ(int8_t(frame.data[1]) < 0, int8_t(expected[1]) < 0);
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(frame.data), 2) == expected);
    VLFree(frame.data);
}

TEST(J2KFrames, DamagedOrMismatchedCodestreamsGiveNoFrame)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("gdcmconv");
    for (const char* name : {"noisy8", "noisy16", "noisyrgb"}) {
        SCOPED_TRACE(name);
        const QString coded = Source(name) + ".damage.j2k.dcm";
        ASSERT_TRUE(RunPeer("gdcmconv", {"--j2k", Source(name), coded}));
        for (int kind = 0; kind < 4; ++kind) {
            auto file = ReadFile(coded);
            if (kind == 0)
                Truncate(*file, 0.5);
            else if (kind == 1)
                Truncate(*file, 0.98);
            else
                Scramble(*file, kind == 2 ? 0.5 : 0.05, 64, 21u + kind);
            MCDecodedFrame frame;
            const bool decoded = file->DecodeJ2KFrame(0, frame);
            // Cut codestreams always fail. Noise in code-block data carries no
            // check the library could test, so it may decode to wrong
            // samples: the frame is then whole and nothing is overrun.
            if (kind < 2) {
                EXPECT_FALSE(decoded) << "damage " << kind;
                EXPECT_EQ(frame.data, nullptr);
            } else if (decoded) {
                EXPECT_EQ(frame.length, EncapsulatedFrameSize(*file));
            }
            VLFree(frame.data);
            EXPECT_TRUE(file->DecodeJ2KFrame(1, frame));
            VLFree(frame.data);
        }
    }

    // A JP2 signature over a bare codestream (no file type or header box: no
    // JP2 file), and components that do not line up.
    const QByteArray jp2("\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A", 12);
    struct Case {
        const char* what;
        QByteArray codestream;
        const char* like;
    };
    const Case cases[] = {
        {"JP2 signature without the file's boxes", jp2 + EncodeCodestream(160, 120, {1}), "noisy8"},
        {"subsampled chroma", EncodeCodestream(160, 120, {1, 2, 2}), "noisyrgb"},
        {"too few components for colour", EncodeCodestream(160, 120, {1}), "noisyrgb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString coded = Source(c.like) + ".like.j2k.dcm";
        ASSERT_TRUE(RunPeer("gdcmconv", {"--j2k", Source(c.like), coded}));
        auto file = FileWithCodestream(coded, c.codestream);
        MCDecodedFrame frame;
        EXPECT_FALSE(file->DecodeJ2KFrame(0, frame));
        EXPECT_EQ(frame.data, nullptr);
        EXPECT_FALSE(file->DecodeJ2KFrames());
    }

    // The adapter refuses an image area past the caller's limit before decoding.
    const QByteArray large = EncodeCodestream(400, 300, {1});
    const auto* bytes = reinterpret_cast<const uint8_t*>(large.constData());
    EXPECT_EQ(J2KDecodeCodestream(bytes, uint64_t(large.size()), 400 * 300 - 1), nullptr);
    opj_image_t* whole = J2KDecodeCodestream(bytes, uint64_t(large.size()), 400 * 300);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->comps[0].w, 400u);
    opj_image_destroy(whole);

    // A codestream of another size than the data set's frame, larger or
    // smaller, is refused before it is decoded; one of the same size decodes.
    for (const auto& [width, height, decodes] : {std::tuple{400u, 300u, false}, std::tuple{160u, 119u, false},
                                                 std::tuple{160u, 120u, true}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        auto file = FileWithCodestream(Source("noisy8") + ".damage.j2k.dcm", EncodeCodestream(width, height, {1}));
        MCDecodedFrame frame;
        EXPECT_EQ(file->DecodeJ2KFrame(0, frame), decodes);
        EXPECT_EQ(frame.length, decodes ? 160u * 120u : 0u);
        VLFree(frame.data);
    }
}
