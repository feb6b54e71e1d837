// Native frame decoding: a 200-frame 512 x 512 16-bit file opened with every
// frame decoded, on demand frame by frame, and first frame only, beside
// dcmdump and gdcmconv --raw over the same file in the same run. The file is
// made once under /tmp by pydicom.
#include "dicom/dicomfile.h"
#include "imaging/mcimage.h"
#include "support/testsupport.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>

namespace {

// Compares three ways of opening the same uncompressed file with two tools that read it whole.
// PrepareFile sets g_file and g_fileBytes before main registers a benchmark, and the functions
// after it only read them. Each of our iterations builds its own CDicomFile, so opening, decoding
// and destruction are all timed and no decoded frame carries over to the next. Where a byte rate
// is given it uses the size of the file, not of the decoded images, so ours and the tools' can be
// compared.
const QString kRoot = QStringLiteral("/tmp/vl_bench_pixeldata_native");
QString g_file;
int64_t g_fileBytes = 0;

const char* const kMakeFile = R"(
import os, sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
root = sys.argv[1]
os.makedirs(root, exist_ok=True)
frames, rows, cols = 200, 512, 512
ds = Dataset()
ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7.3"
ds.SOPInstanceUID = "1.2.826.0.1.3680043.8.498.9.1"
ds.Modality = "CT"; ds.PatientName = "Bench^Native"; ds.PatientID = "BN1"
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME2"
ds.NumberOfFrames = frames; ds.Rows = rows; ds.Columns = cols
ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0
ds.WindowCenter = "40"; ds.WindowWidth = "400"; ds.RescaleIntercept = "-1024"; ds.RescaleSlope = "1"
rng = np.random.default_rng(7)
ds.PixelData = rng.integers(0, 4096, frames * rows * cols, dtype=np.uint16).tobytes()
meta = FileMetaDataset(); meta.MediaStorageSOPClassUID = ds.SOPClassUID
meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID; meta.TransferSyntaxUID = "1.2.840.10008.1.2.1"
ds.file_meta = meta
ds.is_implicit_VR = False; ds.is_little_endian = True
ds.save_as(os.path.join(root, "native16.dcm"), write_like_original=False)
open(os.path.join(root, "done"), "w").write("ok")
)";

bool PrepareFile()
{
    if (!vltest::MakeFixturesOnce(kRoot, kMakeFile))
        return false;
    g_file = kRoot + "/native16.dcm";
    g_fileBytes = QFileInfo(g_file).size();
    // The pixels alone are 200 x 512 x 512 x 2 = 104,857,600 bytes, which still fits an int. The
    // header makes a whole file larger, so an equal or smaller size means it is incomplete or
    // absent.
    return g_fileBytes > 200 * 512 * 512 * 2;
}

void BM_DecodeAll_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomFile f;
        // Frame numbers start at 0, so 199 is the last of the 200; asking for it checks that
        // decoding got to the end.
        if (!f.OpenAndDecode(g_file, true) || !f.GetDecodedFrame(199)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(f.m_ppFrameImages);
    }
    state.SetBytesProcessed(state.iterations() * g_fileBytes);
    state.SetItemsProcessed(state.iterations() * 200);
}

// Every frame decoded and released again, as a cine loop over a large file does.
void BM_OnDemandEveryFrame_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomFile f;
        if (!f.OpenOnDemand(g_file, true)) {
            state.SkipWithError("open failed");
            return;
        }
        for (uint32_t n = 0; n < f.m_nFrames; ++n) {
            benchmark::DoNotOptimize(f.GetDecodedFrame(n));
            // Releasing inside the loop keeps memory from growing with the frame count.
            f.ReleaseFrameImage(n);
        }
    }
    state.SetBytesProcessed(state.iterations() * g_fileBytes);
    state.SetItemsProcessed(state.iterations() * 200);
}

void BM_FirstFrame_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomFile f;
        if (!f.OpenFirstFrame(g_file) || !f.GetDecodedFrame(0)) {
            state.SkipWithError("first frame failed");
            return;
        }
    }
    // One item an iteration and no byte rate: the whole file's size over the time of one frame
    // would overstate the speed.
    state.SetItemsProcessed(state.iterations());
}

// One run of a peer tool per iteration; wall time.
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
        // Used because main registers the tools with UseManualTime; the start and exit of the
        // process are within the time.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(state.iterations() * g_fileBytes);
}

void BM_WholeFile_Dcmdump(benchmark::State& state)
{
    // +M loads every value, pixel data included.
    TimeTool(state, QStringLiteral("dcmdump"), {"-q", "+M", g_file});
}

void BM_Raw_Gdcmconv(benchmark::State& state)
{
    const QString out = kRoot + "/gdcmconv_raw.dcm";
    TimeTool(state, QStringLiteral("gdcmconv"), {"--raw", g_file, out});
    // Done after the timed runs, so deleting the large output is not part of the figure.
    QFile::remove(out);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!PrepareFile() || !vltest::HaveTool("dcmdump") || !vltest::HaveTool("gdcmconv"))
        return 1;
    // MinTime lets the library repeat until two seconds are covered, while the tools get a fixed
    // five runs. UseRealTime counts wall time, so work done on other threads is included.
    BENCHMARK(BM_DecodeAll_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    BENCHMARK(BM_OnDemandEveryFrame_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    BENCHMARK(BM_FirstFrame_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
    BENCHMARK(BM_WholeFile_Dcmdump)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    BENCHMARK(BM_Raw_Gdcmconv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
