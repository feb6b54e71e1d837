// Hostile files of tests/data/make_hostile_frames.py through the document's
// loader: a frame too large to decode gives the loader's refusal and no frames,
// whole-decode and on-demand alike; a frame count claimed far beyond the data
// gives a set of the frames held.
#include "document/imageset.h"
#include "document/messagehost.h"
#include "imaging/mcimage.h"
#include "support/testsupport.h"

using namespace vltest;

namespace {

using Host = doctest::MessageHost;
using doctest::HostScope;

// The fixture files are made once for the suite and shared by its tests, so no test may alter
// them. SetUp stops a test at once when they could not be made, before it opens a path with no
// file behind it.
class HostileFramesDocument : public ::testing::Test {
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
ScriptFixtures* HostileFramesDocument::s_fixtures = nullptr;

}  // namespace

TEST_F(HostileFramesDocument, FramesTooLargeGiveTheRefusalAndNoFrames)
{
    const QString refusal =
        QStringLiteral("The pixel data of this file cannot be shown: its first frame cannot be decoded.    ");
    for (const char* name : {"rle-65535.dcm", "jpeg-65535.dcm", "j2k-16384c.dcm"}) {
        for (const bool onDemand : {false, true}) {
            SCOPED_TRACE(std::string(name) + (onDemand ? " on demand" : " whole"));
            const QByteArray original = ReadFileBytes(File(name));
            Host host;
            // The memory the host reports chooses the path through the loader: none left forces
            // frames to be decoded on demand, 1.0e9 MB lets the whole file be decoded at load. It
            // is set before the load, which is when the choice is made.
            host.memoryMB = onDemand ? 0.0 : 1.0e9;
            HostScope scope(&host);
            MCImageSet set;
            EXPECT_FALSE(set.LoadDicomFile(File(name)));
            // Comparing the whole list also fails on a second message, so the refusal has to come
            // exactly once.
            EXPECT_EQ(host.messages, QStringList{refusal});
            EXPECT_EQ(set.GetFrameCount(), 0u);
            EXPECT_EQ(set.GetFileCount(), 0u);
            // A refused load must leave the file on disk byte for byte as it was.
            EXPECT_EQ(ReadFileBytes(File(name)), original);
        }
    }
}

TEST_F(HostileFramesDocument, ClaimedFrameCountsGiveTheFramesHeld)
{
    for (const char* name : {"rle-2147483647.dcm", "rle-4294967295.dcm", "rle-100000000.dcm"}) {
        for (const bool onDemand : {false, true}) {
            SCOPED_TRACE(std::string(name) + (onDemand ? " on demand" : " whole"));
            Host host;
            host.memoryMB = onDemand ? 0.0 : 1.0e9;
            HostScope scope(&host);
            MCImageSet set;
            ASSERT_TRUE(set.LoadDicomFile(File(name)));
            EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
            ASSERT_EQ(set.GetFrameCount(), 2u);
            for (uint32_t n = 0; n < 2; ++n) {
                const MCImage* image = set.GetFrameImageAt(n);
                ASSERT_NE(image, nullptr);
                // The expected value carries the frame number: 5 in frame 0 and 105 in frame 1, so
                // a swapped or repeated frame would show.
                EXPECT_EQ(image->GetPixels()[5], uint8_t(n * 100 + 5));
            }
            // Position 2 is the first past the frames held; it gives null although the file claims
            // far more.
            EXPECT_EQ(set.GetFrameImageAt(2), nullptr);
            // Every position belongs to the one file.
            EXPECT_EQ(set.GetHeaderOfFrame(1), set.GetHeaderOfFrame(0));
        }
    }
}
