// Encoding a 200-frame 256 x 256 12-bit series back into pixel data: JPEG
// lossless and JPEG 2000 lossless rebuilds of every frame (and a save), beside
// dcmcjpeg and gdcmconv --j2k over the same native file in the same run. The
// file is made once under /tmp by pydicom.
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "support/testsupport.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Times our own re-encoding against two command-line encoders fed the same file. PrepareFile has
// to run first, since it fills g_file, which the benchmarks read when they run. Our side goes
// through Rebuild, which decodes before the timed loop and encodes and saves inside it; the peers
// go through TimeTool, which times a whole process. Both count 200 frames an iteration, so their
// item rates can be compared.
const QString kRoot = QStringLiteral("/tmp/vl_bench_pixeldata_encode");
QString g_file;
// Has to equal frames in the script below: Rebuild rejects a file with another count, and the item
// rates multiply by it.
constexpr int kFrames = 200;

const char* const kMakeFile = R"(
import os, sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
root = sys.argv[1]
os.makedirs(root, exist_ok=True)
frames, rows, cols = 200, 256, 256
ds = Dataset()
ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7.3"
ds.SOPInstanceUID = "1.2.826.0.1.3680043.8.498.9.2"
ds.Modality = "OT"; ds.PatientName = "Bench^Encode"; ds.PatientID = "BE1"
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME2"
ds.NumberOfFrames = frames; ds.Rows = rows; ds.Columns = cols
ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0
y, x = np.mgrid[0:rows, 0:cols]
rng = np.random.default_rng(5)
a = np.empty((frames, rows, cols), dtype=np.uint16)
for f in range(frames):
    a[f] = (2048 + 1500 * np.sin((x + f) / 17.0) * np.cos(y / 23.0) + rng.integers(0, 64, (rows, cols))).astype(np.uint16)
ds.PixelData = a.tobytes()
meta = FileMetaDataset(); meta.MediaStorageSOPClassUID = ds.SOPClassUID
meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID; meta.TransferSyntaxUID = "1.2.840.10008.1.2.1"
ds.file_meta = meta
ds.is_implicit_VR = False; ds.is_little_endian = True
ds.save_as(os.path.join(root, "series16.dcm"), write_like_original=False)
open(os.path.join(root, "done"), "w").write("ok")
)";

bool PrepareFile()
{
    if (!vltest::MakeFixturesOnce(kRoot, kMakeFile))
        return false;
    g_file = kRoot + "/series16.dcm";
    // The pixels alone take 200 x 256 x 256 x 2 = 26,214,400 bytes and the header comes on top, so
    // a complete file is strictly larger.
    return QFileInfo(g_file).size() > int64_t(kFrames) * 256 * 256 * 2;
}

// Sets the Transfer Syntax UID (0002,0010) of the open file. DICOM values have even length, hence
// the padding; both UIDs passed here already have 22 characters.
void SetSyntax(CDicomFile& f, const char* uid)
{
    CDicomTag t(0x0002, 0x0010);
    t.SetValue(uint32_t(std::strlen(uid)), uid);
    t.PadValue();
    f.InsertTag(&t);
}

// Decoded once; each iteration rebuilds every frame in the named syntax and saves.
void Rebuild(benchmark::State& state, const char* uid)
{
    CDicomFile f;
    if (!f.OpenAndDecode(g_file, true) || f.m_nFrameCount != uint32_t(kFrames)) {
        state.SkipWithError("decode failed");
        return;
    }
    // EncodeFramesToPixelData is given no syntax of its own, so the target has to be set before
    // the loop starts.
    SetSyntax(f, uid);
    const QString out = kRoot + "/ours.dcm";
    for (auto _ : state) {
        // The input is the decoded images, not the pixel data an earlier iteration wrote. The save
        // is part of the measured time.
        if (!f.EncodeFramesToPixelData(f.m_ppFrameImages, f.m_nFrameCount) || !f.SaveAs(out)) {
            state.SkipWithError("encode failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    QFile::remove(out);
}

void BM_JPEGLossless_Ours(benchmark::State& state) { Rebuild(state, "1.2.840.10008.1.2.4.70"); }
void BM_J2KLossless_Ours(benchmark::State& state) { Rebuild(state, "1.2.840.10008.1.2.4.90"); }

void TimeTool(benchmark::State& state, const QString& program, const QStringList& args)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const vltest::ToolResult r = vltest::RunTool(program, args, 600000);
        const auto end = std::chrono::steady_clock::now();
        if (r.exitCode != 0) {
            state.SkipWithError("peer tool failed");
            return;
        }
        // Process start, reading the input and writing the output all count. The value is used
        // because main registers the tools with UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_JPEGLossless_Dcmcjpeg(benchmark::State& state)
{
    // +e1 selects lossless with first-order prediction, the same transfer syntax as the UID ending
    // in .70 above.
    TimeTool(state, QStringLiteral("dcmcjpeg"), {"+e1", g_file, kRoot + "/dcmcjpeg.dcm"});
}

void BM_J2KLossless_Gdcmconv(benchmark::State& state)
{
    TimeTool(state, QStringLiteral("gdcmconv"), {"--j2k", g_file, kRoot + "/gdcmconv.dcm"});
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!PrepareFile() || !vltest::HaveTool("dcmcjpeg") || !vltest::HaveTool("gdcmconv"))
        return 1;
    BENCHMARK(BM_JPEGLossless_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    BENCHMARK(BM_JPEGLossless_Dcmcjpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    BENCHMARK(BM_J2KLossless_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    BENCHMARK(BM_J2KLossless_Gdcmconv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
