// Frames decoded on demand from two worker threads at once, as the reslicing
// does: every layer ends with exactly one image, equal to a plain decode.
#include "frame/frameimage.h"
#include "frametest.h"
#include "support/testsupport.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Checks that frames pulled on demand from one file by two threads match the same file decoded in
// one go. A Python script writes the multi-frame input, which the JPEG test first passes through
// dcmcjpeg; DecodeConcurrently then opens the result twice, once as the reference and once for the
// threads. The pixels are compared only after both threads have joined.
bool MakeMultiFrame(const QString& path, int frames)
{
    // The fixed seed 7 gives the same pixels on each run, and the values stay below 4096, the
    // limit of 12 stored bits.
    const QString script = R"(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
meta = FileMetaDataset(); meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
meta.MediaStorageSOPInstanceUID = generate_uid(); meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset(); ds.file_meta = meta; ds.is_little_endian = True; ds.is_implicit_VR = False
ds.SOPClassUID = meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.Modality = "OT"; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME2"
n = int(sys.argv[2])
ds.NumberOfFrames = n; ds.Rows = 64; ds.Columns = 64; ds.BitsAllocated = 16; ds.BitsStored = 12
ds.HighBit = 11; ds.PixelRepresentation = 0
rng = np.random.default_rng(7)
a = rng.integers(0, 4096, size=(n, 64, 64), dtype=np.uint16)
ds.PixelData = a.tobytes(); ds.save_as(sys.argv[1], write_like_original=False)
)";
    return vltest::RunPython(script, {path, QString::number(frames)}).exitCode == 0;
}

// Returns void because the ASSERT macros leave the function with a bare return; the calling test
// goes on after such a failure.
void DecodeConcurrently(const QString& path, int frames)
{
    CDicomFile reference;
    ASSERT_TRUE(reference.OpenAndDecode(path, true));
    ASSERT_EQ(reference.m_nFrameCount, uint32_t(frames));

    CDicomFile file;
    ASSERT_TRUE(file.OpenOnDemand(path, true));
    // Declared after the file, so the layers are destroyed first and their pointer to it stays
    // valid to the end.
    std::vector<std::unique_ptr<MCFrameImage>> layers;
    for (int i = 0; i < frames; ++i)
        layers.push_back(std::make_unique<MCFrameImage>(&file, uint32_t(i)));

    // Holds both threads back until both exist; otherwise the first could finish its walk before
    // the second starts.
    std::atomic<bool> go{false};
    // One list per thread, so push_back needs no lock.
    std::vector<MCImage*> seen[2];
    auto worker = [&](int t) {
        while (!go.load())
            std::this_thread::yield();
        // Both threads walk every layer, from opposite ends, so they meet on the same frames.
        for (int k = 0; k < frames; ++k) {
            const int i = t == 0 ? k : frames - 1 - k;
            seen[t].push_back(layers[size_t(i)]->GetFrameImage());
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    go = true;
    a.join();
    b.join();

    for (int i = 0; i < frames; ++i) {
        MCImage* img = layers[size_t(i)]->PeekImage();
        ASSERT_NE(img, nullptr) << i;
        EXPECT_EQ(seen[0][size_t(i)], img);
        // Thread 1 walked backwards: of 24 frames, frame 0 is its entry 23.
        EXPECT_EQ(seen[1][size_t(frames - 1 - i)], img);
        const MCImage* ref = reference.m_ppFrameImages[i];
        ASSERT_NE(ref, nullptr);
        ASSERT_EQ(img->GetWidth(), ref->GetWidth());
        EXPECT_EQ(std::memcmp(img->GetPixels(), ref->GetPixels(), size_t(64) * 64 * 2), 0) << "frame " << i;
    }
}

}  // namespace

TEST(FrameThreads, NativeFramesDecodeOnDemandFromTwoThreads)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    ASSERT_TRUE(MakeMultiFrame(dir.file("native.dcm"), 24));
    DecodeConcurrently(dir.file("native.dcm"), 24);
}

TEST(FrameThreads, JpegFramesDecodeOnDemandFromTwoThreads)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcjpeg");
    vltest::ScratchDir dir;
    ASSERT_TRUE(MakeMultiFrame(dir.file("native.dcm"), 24));
    const vltest::ToolResult r = vltest::RunTool("dcmcjpeg", {"+e1", dir.file("native.dcm"), dir.file("jpeg.dcm")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    DecodeConcurrently(dir.file("jpeg.dcm"), 24);
}
