// A multi-frame file opens with its first frame and decodes the others behind
// it: the document's frames, stepped to through its commands before or after
// they are decoded, cancelled or waited for, are those of the file decoded
// whole; a frame that does not decode says so when it is reached; closing the
// document while it decodes stops the workers.
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "document/messagehost.h"
#include "support/mainframesuite.h"
#include "support/testsupport.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

using namespace vltest;

namespace {

// argv: folder. many.dcm: 160 frames of 96 x 80 16-bit noise; rle.dcm: 6 frames of RLE
// whose frame 4 does not decode (made from source.dcm by dcmcrle, then damaged).
const char* kMake = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
def make(path, frames, rows, cols):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'OT'; ds.PatientName = 'Behind^Frames'
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = rows; ds.Columns = cols; ds.BitsAllocated = ds.BitsStored = 16; ds.HighBit = 15
    ds.PixelRepresentation = 0; ds.NumberOfFrames = frames
    ds.PixelData = np.random.default_rng(frames).integers(0, 4096, (frames, rows, cols), dtype=np.uint16).tobytes()
    ds.save_as(path, write_like_original=False)
make(sys.argv[1] + '/many.dcm', 160, 96, 80)
make(sys.argv[1] + '/source.dcm', 6, 32, 32)
)PY";

// An RLE frame begins with a four-byte count of its segments, which DICOM limits to 15. Writing 99
// there spoils frame 4 alone; the other five keep their bytes and are encapsulated again with it.
const char* kDamage = R"PY(
import sys, pydicom
from pydicom.encaps import generate_pixel_data_frame, encapsulate
ds = pydicom.dcmread(sys.argv[1])
frames = [bytearray(f) for f in generate_pixel_data_frame(ds.PixelData, 6)]
frames[4][0:4] = (99).to_bytes(4, 'little')
ds.PixelData = encapsulate([bytes(f) for f in frames])
ds.save_as(sys.argv[2])
)PY";

// Describes an image as text: size, window, the first 32 pixel bytes in hex and a hash over all of
// them. Two frames compare equal only if all of these agree, and a failed comparison shows
// readable values. An image that is null or has no block gives "none", the value expected for a
// frame that does not decode.
QByteArray Pixels(const MCImage* image)
{
    if (!image || !image->GetBlock())
        return "none";
    const MCImageHeader h = MCImageHeader::Read(image->GetBlock());
    return QByteArray::number(h.width) + "x" + QByteArray::number(h.height) + " w"
         + QByteArray::number(h.windowCenter) + "/" + QByteArray::number(h.windowWidth) + " "
         + QByteArray(reinterpret_cast<const char*>(image->GetPixels()), int(h.pixelBytes)).toHex().left(64)
         + QByteArray::number(qHash(QByteArray(reinterpret_cast<const char*>(image->GetPixels()), int(h.pixelBytes))));
}

// Compares frames decoded behind the open document with Whole(), which decodes the same file in
// one go. The size limit for decoding behind is a static shared by the whole process, so the suite
// lowers it for each test and puts it back.
class FramesBehind : public MainFrameSuite<FramesBehind> {
public:
    static bool MakeFiles(const ScratchDir& dir, std::string& error)
    {
        ToolResult r = RunPython(kMake, {dir.path()});
        bool made = r.exitCode == 0;
        error = r.err.toStdString();
        if (made) {
            r = RunTool("dcmcrle", {dir.file("source.dcm"), dir.file("coded.dcm")});
            // rle.dcm comes about in two steps: dcmcrle codes source.dcm, then the Python script
            // damages the result. The second step is not tried when the first fails.
            made = r.exitCode == 0 && RunPython(kDamage, {dir.file("coded.dcm"), dir.file("rle.dcm")}).exitCode == 0;
            error += r.err.toStdString();
        }
        return made;
    }
    static void RequireTools()
    {
        VL_REQUIRE_PYDICOM();
        VL_REQUIRE_TOOL("dcmcrle");
    }

protected:
    void SetUp() override
    {
        MainFrameSuite::SetUp();
        // After a skip or a failure in the base class the limit is left as it is.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The fixtures are small: every multi-frame file takes the road.
        MCImageSet::s_nDecodeBehindBytes = 0;
    }
    void TearDown() override
    {
        // Restored before the base class takes down its window, so later suites find the usual
        // limit.
        MCImageSet::s_nDecodeBehindBytes = m_nBehindBytes;
        MainFrameSuite::TearDown();
    }
    // Every frame of path as the file decoded whole gives it.
    static std::vector<QByteArray> Whole(const QString& path)
    {
        CDicomFile f;
        // Succeeds for rle.dcm too, although one of its frames does not decode; the test of that
        // file skips the comparison for that frame.
        EXPECT_TRUE(f.OpenAndDecode(path, true));
        std::vector<QByteArray> frames;
        for (uint32_t n = 0; n < f.m_nFrames; ++n)
            frames.push_back(Pixels(f.GetDecodedFrame(n)));
        return frames;
    }
    // Initialised when the test object is built, before SetUp sets the static to 0, and so keeps
    // the usual limit.
    const uint64_t m_nBehindBytes = MCImageSet::s_nDecodeBehindBytes;
};

}  // namespace

// Opens the same file once for each way of treating the frames behind, then steps through all 160.
// Whatever happened before, each frame must equal that of the whole decoding.
TEST_F(FramesBehind, FramesSteppedToAreThoseOfTheWholeDecoding)
{
    const QString path = s_dir->file("many.dcm");
    const std::vector<QByteArray> whole = Whole(path);
    ASSERT_EQ(whole.size(), 160u);
    struct Way {
        const char* name;
        std::function<void(CVarloDICOMDoc&)> before;
    };
    const Way ways[] = {
        {"as they come", [](CVarloDICOMDoc&) {}},
        {"the last first", [](CVarloDICOMDoc& d) { d.OnLastFrame(); }},
        {"after Cancel", [](CVarloDICOMDoc& d) { d.m_ImageSet.StopDecodingFrames(); }},
        {"all waited for", [](CVarloDICOMDoc& d) { EXPECT_TRUE(d.m_ImageSet.WaitForAllFrames()); }},
        {"handed over on the timer", [](CVarloDICOMDoc& d) {
             QElapsedTimer t;
             t.start();
             // qWait() runs the event loop, which the timer needs to hand frames over; a plain
             // sleep would wait in vain. The 20 seconds bound the loop if the decoding never ends.
             while (d.m_ImageSet.IsDecodingFrames() && t.elapsed() < 20000)
                 QTest::qWait(10);
             EXPECT_FALSE(d.m_ImageSet.IsDecodingFrames());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_EQ(doc.m_ImageSet.GetFrameCount(), 160u);
        EXPECT_FALSE(doc.IsLargeDataset());
        // Shown with the others not yet handed over: they come on this thread only.
        EXPECT_TRUE(doc.m_ImageSet.IsDecodingFrames());
        EXPECT_EQ(Pixels(doc.GetCurrentImage()), whole[0]);
        // Does not depend on how fast the workers are: no events have been processed since the
        // file was opened, so the last frame cannot have been handed over yet.
        EXPECT_TRUE(doc.m_ImageSet.IsFramePending(159));
        way.before(doc);
        // Needed for the way that went to the last frame first; the comparison has to begin at
        // frame 0.
        doc.OnFirstFrame();
        for (uint32_t n = 0; n < 160; ++n) {
            EXPECT_EQ(Pixels(doc.GetCurrentImage()), whole[n]) << "frame " << n;
            doc.OnNextFrame();
        }
        // Every frame reached: the decoding is over and the file as a whole decoding leaves it.
        EXPECT_FALSE(doc.m_ImageSet.IsDecodingFrames());
        // Once all frames are decoded, the header no longer holds the Pixel Data element.
        EXPECT_EQ(doc.m_ImageSet.m_FileHeaders[0]->FindTag(0x7FE0, 0x0010), nullptr);
        EXPECT_EQ(doc.GetThumbnails().size(), 160u);
    }
    // Below the size that takes the road, the file is decoded whole at once.
    MCImageSet::s_nDecodeBehindBytes = m_nBehindBytes;
    // many.dcm has 160 x 96 x 80 x 2 = 2457600 bytes of pixels, which is under the restored limit.
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_FALSE(doc.m_ImageSet.IsDecodingFrames());
}

// Saves right after opening, while frames are still being decoded, and then compares the pixel
// data of the file before and after.
TEST_F(FramesBehind, SaveWaitsForEveryFrameAndWritesThePixelsUnchanged)
{
    const QString path = m_dir.file("copy.dcm");
    // The save writes to the path that was opened, so it works on a copy and leaves the fixture
    // for the other tests.
    ASSERT_TRUE(QFile::copy(s_dir->file("many.dcm"), path));
    CDicomFile before;
    ASSERT_TRUE(before.Read(path));
    {
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        ASSERT_TRUE(doc.DoFileSave());
        EXPECT_FALSE(doc.m_ImageSet.IsDecodingFrames());
    }
    CDicomFile after;
    ASSERT_TRUE(after.Read(path));
    // Null if the element is missing or is of another class; both cases are caught by the
    // assertion below.
    const auto* a = dynamic_cast<const CDicomTag7FE0*>(before.FindTag(0x7FE0, 0x0010));
    const auto* b = dynamic_cast<const CDicomTag7FE0*>(after.FindTag(0x7FE0, 0x0010));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->GetFragmentCount(), 160u);
    ASSERT_EQ(b->GetFragmentCount(), 160u);
    // The lengths are compared first, so memcmp never reads past the shorter fragment.
    for (size_t n = 0; n < 160; ++n)
        ASSERT_TRUE(a->GetFragmentLength(n) == b->GetFragmentLength(n)
                    && std::memcmp(a->GetFragment(n), b->GetFragment(n), a->GetFragmentLength(n)) == 0)
            << "frame " << n;
}

// Destroys the document at four moments: right after opening, after a jump to the last frame,
// after the decoding was stopped, and after up to 20 ms of events. Nothing is checked afterwards;
// the test passes if each destruction returns without a crash or a hang.
TEST_F(FramesBehind, ClosingWhileDecodingStopsTheWorkers)
{
    for (int round = 0; round < 4; ++round) {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        ASSERT_TRUE(doc->OnOpenDocument(s_dir->file("many.dcm")));
        if (round == 1)
            doc->OnLastFrame();
        if (round == 2)
            doc->m_ImageSet.StopDecodingFrames();
        if (round == 3)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        doc.reset();
    }
}

TEST_F(FramesBehind, FrameThatDoesNotDecodeSaysSoWhenReached)
{
    doctest::MessageHost host;
    doctest::HostScope scope(&host);
    // Runs with the message host already in place. The count must still be 0 at frame 0, so this
    // decoding must not report anything itself.
    const std::vector<QByteArray> whole = Whole(s_dir->file("rle.dcm"));
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(s_dir->file("rle.dcm")));
    EXPECT_FALSE(doc.IsLargeDataset());
    doc.OnFirstFrame();
    for (uint32_t n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        // The count is taken before and after the image is fetched. The message must come from
        // stepping onto frame 4, not from asking for its image, and frame 5 must not add another.
        EXPECT_EQ(host.messages.size(), n < 4 ? 0 : 1);
        EXPECT_EQ(Pixels(doc.GetCurrentImage()), n == 4 ? QByteArray("none") : whole[n]);
        EXPECT_EQ(host.messages.size(), n < 4 ? 0 : 1) << host.messages.join('|').toStdString();
        doc.OnNextFrame();
    }
    ASSERT_EQ(host.messages.size(), 1);
    // The message counts from 1, so index 4 is reported as frame 5.
    EXPECT_TRUE(host.messages[0].contains("frame 5 cannot be decoded")) << host.messages[0].toStdString();
}

// Cancels through the button the user sees. The frames are then visited from last to first, so
// that each is asked for before those in front of it.
TEST_F(FramesBehind, TheProgressWindowsCancelStopsTheDecodingAndFramesStillCome)
{
    const QString path = s_dir->file("many.dcm");
    const std::vector<QByteArray> whole = Whole(path);
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_TRUE(doc.m_ImageSet.IsDecodingFrames());
    auto* progress = m_main->GetWindow()->findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    // The window must not block the main frame, since frames can be viewed while the rest are
    // decoded.
    EXPECT_FALSE(progress->isModal());
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // Deletes at once what was left to deleteLater(), so the search below finds no closed window
    // still waiting to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_main->GetWindow()->findChild<QProgressDialog*>(), nullptr);
    // Counts down to frame 0 with an unsigned number: after 0, n wraps to its largest value, n + 1
    // becomes 0 and the loop ends. A test for n >= 0 would always hold.
    for (uint32_t n = 159; n + 1 > 0; --n) {
        doc.GoToFrame(int(n));
        EXPECT_EQ(Pixels(doc.GetCurrentImage()), whole[n]) << "frame " << n;
    }
    EXPECT_FALSE(doc.m_ImageSet.IsDecodingFrames());
}
