// Frames decoded side by side: the same images and the same file state as one
// frame after another, a damaged frame alone left out, and a stop that stops.
#include "codecfixtures.h"
#include "imaging/mcimage.h"
#include "pixeldata/framelimits.h"
#include "pixeldata/parallelframes.h"
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

struct Coded {
    const char* source;
    const char* program;
    QStringList args;
};

// The multi-frame sources through dcmtk's and gdcm's encoders.
const Coded kCoded[] = {
    {"frames16", "dcmcjpeg", {"+e1"}},  {"frames16", "dcmcrle", {}},  {"frames16", "gdcmconv", {"--j2k"}},
    {"framesrgb", "dcmcjpeg", {"+e1"}}, {"framesrgb", "dcmcrle", {}}, {"framesrgb", "gdcmconv", {"--j2k"}},
};

QString Encode(const vltest::ScratchDir& scratch, const Coded& c)
{
    const QString out = scratch.file(QString::fromLatin1(c.source) + '_' + c.program + ".dcm");
    if (!QFile::exists(out))
        codecfix::RunPeer(c.program, QStringList(c.args) << codecfix::Source(c.source) << out);
    return out;
}

QByteArray Block(const MCImage* image)
{
    return image && image->GetBlock()
        ? QByteArray(reinterpret_cast<const char*>(image->GetBlock()), int(image->GetBlockSize()))
        : QByteArray();
}

bool DecodeFramesOf(CDicomFile& f)
{
    return f.IsCompressionName("RLE") ? f.DecodeRLEFrames()
         : f.IsCompressionName("JPEG Lossless") ? f.DecodeJPEGFrames()
                                                 : f.DecodeJ2KFrames();
}

QByteArray JoinedBuffers(const CDicomFile& f)
{
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(f.FindTag(0x7FE0, 0x0010));
    QByteArray joined;
    for (size_t n = 0; pixels && n < pixels->GetFragmentCount(); ++n)
        joined.append(reinterpret_cast<const char*>(pixels->GetFragment(n)), int(pixels->GetFragmentLength(n)));
    return joined;
}

// Frame n's stream cut to a few bytes: no decoder takes it.
void Damage(CDicomFile& f, uint32_t n)
{
    CDicomTag* item = f.FindTag(0x7FE0, 0x0010)->GetItem(n + 1);
    ASSERT_NE(item, nullptr);
    const QByteArray bytes = item->GetValueByteArray();
    item->SetData(bytes.constData(), 6);
}

}  // namespace

TEST(ParallelFrames, DecodeAllGivesTheImagesAndWindowOfOneFrameAfterAnother)
{
    VL_REQUIRE_PYDICOM();
    for (const char* tool : {"dcmcjpeg", "dcmcrle", "gdcmconv"})
        VL_REQUIRE_TOOL(tool);
    vltest::ScratchDir scratch;
    for (const Coded& c : kCoded) {
        SCOPED_TRACE(std::string(c.source) + " through " + c.program);
        const QString path = Encode(scratch, c);
        CDicomFile parallel, serial;
        ASSERT_TRUE(parallel.OpenAndDecode(path, true));
        ASSERT_TRUE(serial.OpenOnDemand(path, true));
        ASSERT_GT(parallel.m_nFrames, 8u);
        ASSERT_EQ(parallel.m_nFrames, serial.m_nFrames);
        if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(ParallelFrameWorkers(parallel.m_nFrames, FrameDecodeBytes(parallel)), 1u);
        }
        // pydicom's decoding of the lossless coding's source.
        const QByteArray reference = codecfix::RawFrames(codecfix::Source(c.source));
        const bool grey = parallel.GetSamplesPerPixel() == 1;
        const int frameBytes = int(reference.size() / int(parallel.m_nFrames));
        for (uint32_t n = 0; n < serial.m_nFrames; ++n) {
            ASSERT_TRUE(serial.DecodeFrame(n)) << "frame " << n;
            const MCImage* image = parallel.m_ppFrameImages[n];
            ASSERT_NE(image, nullptr) << "frame " << n;
            EXPECT_TRUE(Block(image) == Block(serial.m_ppFrameImages[n])) << "frame " << n;
            // Grey images hold the samples as stored.
            if (grey) {
                EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(image->GetPixels()), frameBytes)
                            == reference.mid(int(n) * frameBytes, frameBytes)) << "frame " << n;
            }
        }
        // The file keeps the range and window of its last frame either way.
        EXPECT_EQ(parallel.m_nDecodedMin, serial.m_nDecodedMin);
        EXPECT_EQ(parallel.m_nDecodedMax, serial.m_nDecodedMax);
        EXPECT_EQ(std::memcmp(&parallel.m_Window, &serial.m_Window, sizeof parallel.m_Window), 0);

        // The frame buffers of the element, decoded side by side, hold the source's samples.
        const std::unique_ptr<CDicomFile> buffers = codecfix::ReadFile(path);
        ASSERT_TRUE(DecodeFramesOf(*buffers));
        EXPECT_TRUE(JoinedBuffers(*buffers) == reference);
    }
}

TEST(ParallelFrames, ADamagedFrameInTheMiddleIsNullWhileTheOthersDecode)
{
    VL_REQUIRE_PYDICOM();
    for (const char* tool : {"dcmcjpeg", "dcmcrle", "gdcmconv"})
        VL_REQUIRE_TOOL(tool);
    vltest::ScratchDir scratch;
    for (const Coded& c : kCoded) {
        SCOPED_TRACE(std::string(c.source) + " through " + c.program);
        const QString path = Encode(scratch, c);
        CDicomFile intact;
        ASSERT_TRUE(intact.OpenAndDecode(path, true));
        const uint32_t bad = intact.m_nFrames / 2;

        // Images: the file keeps its pixel data and the damaged frame's slot stays empty.
        const std::unique_ptr<CDicomFile> damaged = codecfix::ReadFile(path);
        Damage(*damaged, bad);
        damaged->m_bDropPixelData = false;
        ASSERT_TRUE(damaged->DecodeAllFrames());
        ASSERT_EQ(damaged->m_nFrameCount, intact.m_nFrames);
        for (uint32_t n = 0; n < intact.m_nFrames; ++n) {
            if (n == bad)
                EXPECT_EQ(damaged->m_ppFrameImages[n], nullptr);
            else
                EXPECT_TRUE(Block(damaged->m_ppFrameImages[n]) == Block(intact.m_ppFrameImages[n])) << "frame " << n;
        }
        EXPECT_NE(damaged->FindTag(0x7FE0, 0x0010), nullptr);

        // Frame buffers: an empty one in its place, the others those of the intact file.
        const std::unique_ptr<CDicomFile> buffers = codecfix::ReadFile(path);
        Damage(*buffers, bad);
        EXPECT_FALSE(DecodeFramesOf(*buffers));
        const QByteArray reference = codecfix::RawFrames(codecfix::Source(c.source));
        const int frameBytes = int(reference.size() / int(intact.m_nFrames));
        EXPECT_TRUE(JoinedBuffers(*buffers)
                    == reference.left(int(bad) * frameBytes) + reference.mid(int(bad + 1) * frameBytes));
    }
}

TEST(ParallelFrames, AStopHandsOutNoMoreFramesAndWaitsForThoseUnderWay)
{
    constexpr uint32_t kFrames = 400;
    std::atomic<uint32_t> started{0}, finished{0};
    std::atomic<bool> offCaller{true};
    const std::thread::id caller = std::this_thread::get_id();
    const bool all = RunFramesInParallel(
        kFrames, 0,
        [&](uint32_t) {
            ++started;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++finished;
        },
        [&](uint32_t done) {
            offCaller = offCaller && std::this_thread::get_id() == caller;
            return done < 20;
        });
    EXPECT_FALSE(all);
    EXPECT_TRUE(offCaller);
    const uint32_t after = started;
    EXPECT_EQ(finished.load(), after);   // nothing still running once the call returns
    EXPECT_GE(after, 20u);
    // How many the workers take before the caller's report sees the stop depends on the
    // scheduler (under ThreadSanitizer on a loaded machine half the frames went): what matters is
    // that they stop short of the end and take none after the call returns.
    EXPECT_LT(after, kFrames);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started.load(), after);

    // Each count reported once, in order, the last with every frame done.
    std::vector<uint32_t> counts;
    EXPECT_TRUE(RunFramesInParallel(50, 0, [](uint32_t) {}, [&](uint32_t done) {
        if (counts.empty() || counts.back() != done)
            counts.push_back(done);
        return true;
    }));
    ASSERT_EQ(counts.size(), 51u);
    for (uint32_t k = 0; k < counts.size(); ++k)
        EXPECT_EQ(counts[k], k);

    // One worker (one frame): the caller's thread does it, and a stop before it does nothing.
    uint32_t ran = 0;
    EXPECT_FALSE(RunFramesInParallel(1, 0, [&](uint32_t) { ++ran; }, [](uint32_t) { return false; }));
    EXPECT_EQ(ran, 0u);
}

TEST(ParallelFrames, AFrameThatThrowsIsLeftUndoneAndTheOthersRun)
{
    std::vector<std::atomic<int>> runs(64);
    EXPECT_TRUE(RunFramesInParallel(64, 0, [&](uint32_t n) {
        if (n == 17)
            throw std::runtime_error("damaged");
        ++runs[n];
    }));
    for (uint32_t n = 0; n < runs.size(); ++n)
        EXPECT_EQ(runs[n].load(), n == 17 ? 0 : 1) << "frame " << n;
}

TEST(ParallelFrames, WorkersFollowTheCoresFramesAndBudget)
{
    const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(ParallelFrameWorkers(0, 0), 0u);
    EXPECT_EQ(ParallelFrameWorkers(1, 0), 1u);
    EXPECT_EQ(ParallelFrameWorkers(1000, 0), cores);
    EXPECT_EQ(ParallelFrameWorkers(2, 0), std::min(2u, cores));
    // Frames the budget holds only one of at a time go one after another.
    EXPECT_EQ(ParallelFrameWorkers(1000, DecodeBudgetBytes()), 1u);
    EXPECT_EQ(ParallelFrameWorkers(1000, UINT64_MAX), 1u);
    // The budget is read anew each time: a margin for what changes between the reads.
    EXPECT_EQ(ParallelFrameWorkers(1000, DecodeBudgetBytes() / 5 * 2), std::min(2u, cores));
    // A worker's own frames stay on it: pools do not nest.
    std::atomic<bool> nested{false};
    RunFramesInParallel(8, 0, [&](uint32_t) { nested = nested || ParallelFrameWorkers(1000, 0) != 1; });
    EXPECT_FALSE(nested);
}
