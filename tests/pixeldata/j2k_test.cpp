// JPEG 2000 frames: files made by gdcmconv decode to their source pixels
// (lossless) or to what gdcmconv --raw makes of them (lossy); damaged and
// mismatched codestreams give no frame.
#include "codecfixtures.h"
#include "pixeldata/j2kcodec.h"
#include "support/peakmemory.h"
#include <malloc.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

// The sanitizers' shadow memory and quarantine rise with every allocation: resident figures of a
// sanitized child say nothing of the decoder's own memory, so the bounds hold in plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VL_RESIDENT_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VL_RESIDENT_UNDER_SANITIZER 1
#endif
#endif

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

namespace {

// The peak resident memory a child process adds while it decodes frame 0, in KiB; decoded
// tells whether the frame came out of expectedLength bytes.
uint64_t PeakOfDecodeInChild(const CDicomFile& file, uint64_t expectedLength, bool& decoded)
{
    decoded = false;
    int fds[2];
    if (::pipe(fds) != 0)
        return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::malloc_trim(0);
        // From here the peak is this process's resident size, not the parent's.
        ResetPeak();
        const uint64_t before = uint64_t(StatusKiB(0, "VmRSS"));
        MCDecodedFrame frame;
        uint64_t out[2] = {0, 0};
        out[1] = file.DecodeJ2KFrame(0, frame) && frame.length == expectedLength;
        out[0] = uint64_t(StatusKiB(0, "VmHWM")) - before;
        VLFree(frame.data);
        (void)!::write(fds[1], out, sizeof out);
        ::_exit(0);
    }
    ::close(fds[1]);
    uint64_t in[2] = {0, 0};
    if (pid < 0 || ::read(fds[0], in, sizeof in) != ssize_t(sizeof in))
        in[0] = in[1] = 0;
    ::close(fds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    decoded = in[1] != 0;
    return in[0];
}

}  // namespace

// A large frame is decoded into its own buffer band by band: the library's 4-byte samples of
// the whole frame (four times an 8-bit frame, which a decode held beside the frame: five frames
// in all) are never all held, so the decode adds less than four and a half frames (the frame and
// the library's structures for a band, 3.3 to 4.1 frames as the machine's cores and the
// allocator's arenas fall; bench_pixeldata_j2k_memory gives the figure for 9000 x 9000).
// The decoded samples are the source's.
TEST(J2KFrames, LargeFrameDecodesInBandsWithoutTheLibrarysWholeFrameSamples)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("gdcmconv");
    constexpr uint32_t kSide = 2048;
    auto sample = [](size_t c, uint32_t k) { return int(((k % kSide) / 8 + (k / kSide) / 8 * 3 + c * 50) & 0xFF); };
    const QByteArray codestream = OpenJPEGEncode(kSide, kSide, {1, 1, 1}, sample);
    const QString coded = Source("noisyrgb") + ".large.j2k.dcm";
    ASSERT_TRUE(RunPeer("gdcmconv", {"--j2k", Source("noisyrgb"), coded}));
    auto file = FileWithCodestream(coded, codestream);
    file->m_nRows = kSide;
    file->m_nColumns = kSide;
    const uint64_t size = uint64_t(kSide) * kSide * 3;
    ASSERT_EQ(EncapsulatedFrameSize(*file), size);
    // Measured first: blocks a decode here freed would be resident in the child already.
    bool decoded = false;
    const uint64_t added = PeakOfDecodeInChild(*file, size, decoded);
    ASSERT_TRUE(decoded);
#ifndef VL_RESIDENT_UNDER_SANITIZER
    EXPECT_LT(added * 1024, size * 9 / 2) << added << " KiB added for a frame of " << size / 1024 << " KiB, codestream " << codestream.size();
#else
    (void)added;
#endif
    MCDecodedFrame frame;
    ASSERT_TRUE(file->DecodeJ2KFrame(0, frame));
    ASSERT_EQ(frame.length, size);
    uint64_t wrong = 0;
    for (uint32_t k = 0; k < kSide * kSide; ++k)
        for (size_t c = 0; c < 3; ++c)
            wrong += frame.data[k * 3 + c] != uint8_t(sample(c, k));
    EXPECT_EQ(wrong, 0u);
    VLFree(frame.data);
}

// A header naming 65,535 tiles in a few hundred bytes is refused before the library makes its
// tables for them (some kilobytes a tile): the decode adds next to nothing to the process.
TEST(J2KFrames, TilesTheDataCannotHoldAreRefusedBeforeTheLibrarySizesThem)
{
    const QString path = vltest::SourceDir() + QStringLiteral("/tests/fuzz/regressions/decode/j2k-header-naming-65535-tiles.dcm");
    CDicomFile file;
    ASSERT_TRUE(file.OpenOnDemand(path, true));
    const uint64_t size = EncapsulatedFrameSize(file);
    ASSERT_EQ(size, 255u * 257u);
    bool decoded = true;
    const uint64_t added = PeakOfDecodeInChild(file, size, decoded);
    EXPECT_FALSE(decoded);
#ifndef VL_RESIDENT_UNDER_SANITIZER
    EXPECT_LT(added, 16u * 1024u) << added << " KiB";
#else
    (void)added;
#endif
    // The adapter alone refuses the same codestream.
    const CDicomTag* pixels = file.FindTag(0x7FE0, 0x0010);
    ASSERT_TRUE(pixels && pixels->GetItemCount() == 2);
    const CDicomTag* fragment = pixels->GetItem(1);
    MCJ2KStreamInfo info;
    ASSERT_TRUE(ReadJ2KStreamInfo(fragment->GetData(), fragment->GetLength(), info));
    EXPECT_EQ(info.tiles, 65535u);
    EXPECT_FALSE(J2KTilesFit(info, fragment->GetLength()));
    EXPECT_EQ(J2KDecodeCodestream(fragment->GetData(), fragment->GetLength()), nullptr);
}
