// Hand-made hostile files (tests/data/make_hostile_frames.py): frame counts far
// beyond the data, and frame sizes far beyond what the compressed data can
// code or memory can hold. Each opens to no more frames than its data holds,
// gives a null frame for what it cannot decode, never asks the allocator for a
// large block, and leaves the file as it was.
#include "dicom/dicomfile.h"
#include "imaging/mcimage.h"
#include "pixeldata/framecodecs.h"
#include "pixeldata/framelimits.h"
#include "platform/memory.h"
#include "support/testsupport.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

using namespace vltest;

// ---- the largest single request of the test, past every library ---------------------

// The sanitizers bring allocators of their own, which a replaced malloc would bypass.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VL_NO_MALLOC_RECORD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VL_NO_MALLOC_RECORD 1
#endif
#endif

namespace {
std::atomic<bool> g_recording{false};
std::atomic<size_t> g_largest{0};

[[maybe_unused]] void Note(size_t size)
{
    if (!g_recording.load(std::memory_order_relaxed))
        return;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

// Records from construction to destruction; the size is that of the largest
// malloc, calloc, realloc or aligned request in between, failed ones included.
class LargestRequest {
public:
    LargestRequest()
    {
        g_largest = 0;
        g_recording = true;
    }
    ~LargestRequest() { g_recording = false; }
    size_t Size() const { return g_largest.load(); }
    static bool Recorded()
    {
#ifdef VL_NO_MALLOC_RECORD
        return false;
#else
        return true;
#endif
    }
};
}  // namespace

#ifndef VL_NO_MALLOC_RECORD
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) noexcept
{
    Note(size);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept
{
    size_t total = 0;
    Note(__builtin_mul_overflow(count, size, &total) ? SIZE_MAX : total);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept
{
    Note(size);
    return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
void* memalign(size_t alignment, size_t size) noexcept
{
    Note(size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    Note(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    Note(size);
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}
}
#endif

namespace {

constexpr size_t kMB = size_t(1) << 20;
constexpr size_t kLargeBlock = 256 * kMB;

class HostileFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_fixtures = new ScriptFixtures("tests/data/make_hostile_frames.py"); }
    static void TearDownTestSuite()
    {
        delete s_fixtures;
        s_fixtures = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_fixtures->made()); }
    static QString File(const char* name) { return s_fixtures->file(name); }

    static ScriptFixtures* s_fixtures;
};
ScriptFixtures* HostileFrames::s_fixtures = nullptr;

// The two frames every frame-count fixture holds: ramps from 0 and from 100.
bool IsRamp(const MCImage* image, int frame)
{
    if (!image || image->GetWidth() != 4 || image->GetHeight() != 4)
        return false;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            if (image->GetPixels()[y * image->GetRowBytes() + x] != uint8_t(frame * 100 + y * 4 + x))
                return false;
    return true;
}

enum class Open { DecodeAll, OnDemand, FirstFrame };

const char* OpenName(Open o)
{
    return o == Open::DecodeAll ? "decode all" : o == Open::OnDemand ? "on demand" : "first frame";
}

struct Case {
    const char* name;
    const char* file;
    uint32_t held;        // frames the data holds: the frame slots of a whole read
    bool decodes;         // the frames held decode (to the two ramps)
    bool readMayFail;     // the reader may refuse a value shorter than the frames claimed
    size_t largestBlock;  // no single request may reach this
};

class HostileFrameFiles : public HostileFrames, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(HostileFrameFiles, OpenToTheFramesHeldWithoutLargeBlocks)
{
    const Case& c = GetParam();
    const QString path = File(c.file);
    const QByteArray original = ReadFileBytes(path);
    ASSERT_FALSE(original.isEmpty());
    for (const Open how : {Open::DecodeAll, Open::OnDemand, Open::FirstFrame}) {
        SCOPED_TRACE(OpenName(how));
        CDicomFile file;
        VLResetLargestRequest();
        LargestRequest largest;
        const bool opened = how == Open::DecodeAll  ? file.OpenAndDecode(path, true)
                          : how == Open::OnDemand   ? file.OpenOnDemand(path, true)
                                                    : file.OpenFirstFrame(path);
        if (!opened) {
            EXPECT_TRUE(c.readMayFail);
            continue;
        }
        if (how == Open::FirstFrame)
            EXPECT_LE(file.m_nFrameCount, c.held);
        else
            EXPECT_EQ(file.m_nFrameCount, c.held);
        for (uint32_t n = 0; n < file.m_nFrameCount; ++n) {
            const MCImage* image = file.GetDecodedFrame(n);
            if (c.decodes)
                EXPECT_TRUE(IsRamp(image, int(n))) << "frame " << n;
            else
                EXPECT_EQ(image, nullptr) << "frame " << n;
        }
        // A frame that is not held is none, and asking costs nothing.
        EXPECT_EQ(file.GetDecodedFrame(file.m_nFrameCount), nullptr);
        if (file.m_nFrames > file.m_nFrameCount) {
            EXPECT_EQ(file.GetDecodedFrame(file.m_nFrames - 1), nullptr);
        }
        // The allocator pair's own record holds under the sanitizers too; the
        // malloc hook also sees what the codec libraries allocate.
        EXPECT_LT(VLLargestRequest(), c.largestBlock);
        if (LargestRequest::Recorded()) {
            EXPECT_LT(largest.Size(), c.largestBlock);
        }
    }
    // A header read alone, without the pixel data, still bounds the count by the file.
    CDicomHeader header;
    ASSERT_TRUE(header.ReadHeaderOnly(path));
    EXPECT_LE(FramesPresent(header), uint32_t(original.size() / 8));
    EXPECT_EQ(ReadFileBytes(path), original);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFrameFiles,
    ::testing::Values(
        // Frame counts claimed in a file of two 4 x 4 frames.
        Case{"native 2147483647 frames", "native-2147483647.dcm", 2, true, false, kLargeBlock},
        Case{"native 4294967295 frames", "native-4294967295.dcm", 2, true, false, kLargeBlock},
        Case{"native 100000000 frames", "native-100000000.dcm", 2, true, false, kLargeBlock},
        Case{"RLE 2147483647 frames", "rle-2147483647.dcm", 2, true, false, kLargeBlock},
        Case{"RLE 4294967295 frames", "rle-4294967295.dcm", 2, true, false, kLargeBlock},
        Case{"RLE 100000000 frames", "rle-100000000.dcm", 2, true, false, kLargeBlock},
        // Frame sizes past memory, past what the data codes, or past the data set's.
        Case{"RLE 65535 x 65535", "rle-65535.dcm", 1, false, false, kLargeBlock},
        Case{"RLE 8192 x 8192 from 300 bytes", "rle-8192.dcm", 1, false, false, 16 * kMB},
        Case{"JPEG 65535 x 65535", "jpeg-65535.dcm", 1, false, false, kLargeBlock},
        Case{"JPEG 8192 x 8192 from 200 bytes", "jpeg-8192.dcm", 1, false, false, 16 * kMB},
        Case{"JPEG SOF of another size", "jpeg-size.dcm", 1, false, false, kMB},
        Case{"JPEG SOF of 255 components", "jpeg-255c.dcm", 1, false, false, kMB},
        Case{"JPEG SOF of 3 components for grey", "jpeg-3c.dcm", 1, false, false, kMB},
        Case{"J2K 23170 x 23170", "j2k-23170.dcm", 1, false, false, kLargeBlock},
        Case{"J2K SIZ of another size", "j2k-size.dcm", 1, false, false, kMB},
        Case{"J2K SIZ of 16384 components", "j2k-16384c.dcm", 1, false, false, kMB}),
    CaseName());

// Independent of what the reader keeps of a value shorter than its claim: a
// data set holding two frames under a claim of billions builds two slots,
// keeps its pixel data (the claimed frames are missing, not decoded) and
// decodes both frames from it.
TEST_F(HostileFrames, ClaimedFramesBeyondTheBuffersBuildNoMoreSlots)
{
    for (const uint32_t claim : {2147483647u, 4294967295u, 100000000u}) {
        SCOPED_TRACE(claim);
        CDicomFile file;
        ASSERT_TRUE(file.OpenAndDecode(File("native-2.dcm"), false));
        file.m_nFrames = claim;
        file.m_bDropPixelData = true;   // as in a whole decoding
        LargestRequest largest;
        EXPECT_EQ(FramesPresent(file), 2u);
        EXPECT_TRUE(file.DecodeAllFrames());
        EXPECT_EQ(file.m_nFrameCount, 2u);
        EXPECT_TRUE(file.m_bOnDemand);
        EXPECT_NE(file.FindTag(0x7FE0, 0x0010), nullptr);
        EXPECT_TRUE(IsRamp(file.GetDecodedFrame(0), 0));
        EXPECT_TRUE(IsRamp(file.GetDecodedFrame(1), 1));
        EXPECT_EQ(file.GetDecodedFrame(2), nullptr);
        if (LargestRequest::Recorded()) {
            EXPECT_LT(largest.Size(), kMB);
        }
    }
    // Claiming what it holds, the file decodes whole and drops its pixel data.
    CDicomFile file;
    ASSERT_TRUE(file.OpenAndDecode(File("native-2.dcm"), true));
    EXPECT_EQ(file.m_nFrameCount, 2u);
    EXPECT_FALSE(file.m_bOnDemand);
    EXPECT_EQ(file.FindTag(0x7FE0, 0x0010), nullptr);
}

// The all-frames codec loop appends a buffer per fragment held, not per frame
// claimed, and reports the claimed frames it could not find.
TEST_F(HostileFrames, AllFramesOfACodecStopAtTheFragments)
{
    CDicomFile file;
    ASSERT_TRUE(file.OpenAndDecode(File("rle-2147483647.dcm"), false));
    LargestRequest largest;
    EXPECT_FALSE(file.DecodeRLEFrames());
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(file.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->GetFragmentCount(), 2u);
    for (size_t n = 0; n < 2; ++n) {
        ASSERT_EQ(pixels->GetFragmentLength(n), 16u);
        for (size_t k = 0; k < 16; ++k)
            EXPECT_EQ(pixels->GetFragment(n)[k], uint8_t(n * 100 + k));
    }
    if (LargestRequest::Recorded()) {
        EXPECT_LT(largest.Size(), kMB);
    }
}

// The record sees the allocators the codecs use. Under the sanitizers they own
// the allocator and the hook is not built.
#ifndef VL_NO_MALLOC_RECORD
TEST(LargestRequestRecord, SeesEveryAllocator)
{
    void* volatile blocks[3] = {};
    LargestRequest largest;
    blocks[0] = std::malloc(3 * kMB);
    EXPECT_EQ(largest.Size(), 3 * kMB);
    blocks[1] = std::calloc(4, kMB);
    EXPECT_EQ(largest.Size(), 4 * kMB);
    void* aligned = nullptr;
    EXPECT_EQ(posix_memalign(&aligned, 64, 5 * kMB), 0);
    blocks[2] = aligned;
    EXPECT_EQ(largest.Size(), 5 * kMB);
    for (void* b : blocks)
        std::free(b);
}
#endif
