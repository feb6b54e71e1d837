// Decoding a 200-frame 512 x 512 16-bit series in JPEG lossless, RLE and
// JPEG 2000, beside dcmdjpeg, dcmdrle and gdcmconv --raw on the same files in
// the same run; and its 8-bit JPEG baseline form beside dcmdjpeg and beside
// TurboJPEG's tjDecompress2 of the same streams in this process (frame 100
// checked equal to ours first). The files are made once under /tmp: pydicom
// writes a CT-like source, dcmcjpeg +e1 and +eb, dcmcrle and gdcmconv --j2k
// compress it. Ours reads the file and decodes every frame; so does the
// tjDecompress2 figure; the tools also write their output file.
// Ours twice: frames one after another on the calling thread (JPEG 2000 then
// with OpenJPEG's own threads inside each frame), and frames side by side on
// the frame pool, as a multi-frame file opens. The core count is printed first.
#include "dicom/dicomfile.h"
#include "pixeldata/framecodecs.h"
#include "pixeldata/framelimits.h"
#include "pixeldata/parallelframes.h"
#include "pixeldata/rlejpegj2k.h"
#include "platform/memory.h"
#include "support/testsupport.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_pixeldata_codecs");

const char* const kMakeSource = R"(
import os, sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
root = sys.argv[1]
os.makedirs(root, exist_ok=True)
frames, rows, cols = 200, 512, 512
y, x = np.mgrid[0:rows, 0:cols]
r = np.hypot(x - cols / 2, y - rows / 2)
rng = np.random.RandomState(1)
stack = np.empty((frames, rows, cols), dtype=np.uint16)
for f in range(frames):
    body = np.where(r < 200 + 20 * np.sin(f / 15.0), 1040.0, 24.0)
    organ = np.where(np.hypot(x - 200 - f % 40, y - 260) < 60, 120.0, 0.0)
    bone = np.where(np.abs(r - 180) < 8, 900.0, 0.0)
    img = body + organ + bone + rng.normal(0, 12, (rows, cols))
    stack[f] = np.clip(img, 0, 4095).astype(np.uint16)
ds = Dataset()
ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7.3"
ds.SOPInstanceUID = "1.2.826.0.1.3680043.8.498.9.1"
ds.StudyInstanceUID = "1.2.826.0.1.3680043.8.498.9.2"; ds.SeriesInstanceUID = "1.2.826.0.1.3680043.8.498.9.3"
ds.Modality = "OT"; ds.PatientName = "Bench^Codecs"; ds.PatientID = "BC1"
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME2"; ds.NumberOfFrames = frames
ds.Rows = rows; ds.Columns = cols
ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 0
ds.PixelData = stack.tobytes()
meta = FileMetaDataset(); meta.MediaStorageSOPClassUID = ds.SOPClassUID
meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID; meta.TransferSyntaxUID = "1.2.840.10008.1.2.1"
ds.file_meta = meta
ds.is_implicit_VR = False; ds.is_little_endian = True
ds.save_as(os.path.join(root, "source.dcm"), write_like_original=False)
)";

QString Path(const char* name) { return kRoot + '/' + name; }

bool Make(const char* name, const QString& program, const QStringList& args)
{
    if (QFileInfo::exists(Path(name)))
        return true;
    const vltest::ToolResult r = vltest::RunTool(program, QStringList(args) << Path("source.dcm") << Path(name),
                                                 1200000);
    if (r.exitCode != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), r.err.constData());
    return r.exitCode == 0;
}

bool PrepareFiles()
{
    if (!QFileInfo::exists(Path("source.dcm"))) {
        const vltest::ToolResult r = vltest::RunPython(QString::fromLatin1(kMakeSource), {kRoot}, 600000);
        if (r.exitCode != 0) {
            std::fprintf(stderr, "could not make the benchmark source: %s\n", r.err.constData());
            return false;
        }
    }
    return Make("jpegls1.dcm", "dcmcjpeg", {"+e1"}) && Make("jpegb8.dcm", "dcmcjpeg", {"+eb"})
        && Make("rle.dcm", "dcmcrle", {})
        && Make("j2k.dcm", "gdcmconv", {"--j2k"});
}

// Reads the file and decodes each of its frames with one codec.
void DecodeSeries(benchmark::State& state, const char* name, bool (CDicomFile::*decode)(uint32_t, MCDecodedFrame&) const)
{
    for (auto _ : state) {
        CDicomFile file;
        if (!file.Read(Path(name))) {
            state.SkipWithError("read failed");
            return;
        }
        for (uint32_t n = 0; n < file.m_nFrames; ++n) {
            MCDecodedFrame frame;
            if (!(file.*decode)(n, frame)) {
                state.SkipWithError("a frame did not decode");
                return;
            }
            benchmark::DoNotOptimize(frame.data);
            VLFree(frame.data);
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}

// TurboJPEG's own decoder on each frame's stream of an 8-bit grey file, into
// out (one frame); false when the file or a frame fails.
bool TurboDecodeFrame(tjhandle tj, const CDicomFile& file, uint32_t n, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> scratch;
    const uint8_t* stream = nullptr;
    uint64_t length = 0;
    out.resize(size_t(file.m_nColumns) * file.m_nRows);
    return GetEncapsulatedFrame(file, n, IsJPEGStreamStart, scratch, stream, length)
        && tjDecompress2(tj, stream, static_cast<unsigned long>(length), out.data(), int(file.m_nColumns), 0,
                         int(file.m_nRows), TJPF_GRAY, 0) == 0;
}

void BM_JPEGBaseline8_TjDecompress2(benchmark::State& state)
{
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        CDicomFile file;
        if (!file.Read(Path("jpegb8.dcm"))) {
            state.SkipWithError("read failed");
            break;
        }
        for (uint32_t n = 0; n < file.m_nFrames; ++n) {
            if (!TurboDecodeFrame(tj, file, n, out)) {
                state.SkipWithError("a frame did not decode");
                break;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    tjDestroy(tj);
    state.SetItemsProcessed(state.iterations() * 200);
}

// The peer's frame 100 against ours, before anything is timed.
bool BaselineFramesAgree()
{
    CDicomFile file;
    MCDecodedFrame ours;
    std::vector<uint8_t> peer;
    tjhandle tj = tjInitDecompress();
    const bool decoded = file.Read(Path("jpegb8.dcm")) && file.m_nFrames > 100 && file.DecodeJPEGFrame(100, ours)
                      && TurboDecodeFrame(tj, file, 100, peer);
    tjDestroy(tj);
    const bool same = decoded && ours.length == peer.size() && std::memcmp(ours.data, peer.data(), peer.size()) == 0;
    VLFree(ours.data);
    if (!same)
        std::fprintf(stderr, "frame 100 of jpegb8.dcm: tjDecompress2 and ours differ\n");
    return same;
}

// The same frames on the frame pool.
void DecodeSeriesParallel(benchmark::State& state, const char* name,
                          bool (CDicomFile::*decode)(uint32_t, MCDecodedFrame&) const)
{
    for (auto _ : state) {
        CDicomFile file;
        if (!file.Read(Path(name))) {
            state.SkipWithError("read failed");
            return;
        }
        std::vector<MCDecodedFrame> frames(file.m_nFrames);
        const CDicomFile& source = file;
        RunFramesInParallel(file.m_nFrames, FrameDecodeBytes(source),
                            [&](uint32_t n) { (source.*decode)(n, frames[n]); });
        bool all = true;
        for (MCDecodedFrame& frame : frames) {
            all = all && frame.data;
            benchmark::DoNotOptimize(frame.data);
            VLFree(frame.data);
        }
        if (!all) {
            state.SkipWithError("a frame did not decode");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}

// One tool process decoding the file into a scratch file; wall time.
void TimeTool(benchmark::State& state, const QString& program, const QStringList& args, const char* name)
{
    QString command = program;
    for (const QString& a : args)
        command += ' ' + a;
    command += ' ' + Path(name) + ' ' + Path("tool_out.dcm") + QStringLiteral(" > /dev/null 2>&1");
    const QByteArray line = command.toLocal8Bit();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(line.constData());
        const auto end = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError("tool failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * 200);
}

void BM_JPEGLossless_Ours(benchmark::State& s) { DecodeSeries(s, "jpegls1.dcm", &CDicomFile::DecodeJPEGFrame); }
void BM_JPEGLossless_OursParallel(benchmark::State& s)
{
    DecodeSeriesParallel(s, "jpegls1.dcm", &CDicomFile::DecodeJPEGFrame);
}
void BM_JPEGLossless_Dcmdjpeg(benchmark::State& s) { TimeTool(s, "dcmdjpeg", {}, "jpegls1.dcm"); }
void BM_JPEGBaseline8_Ours(benchmark::State& s) { DecodeSeries(s, "jpegb8.dcm", &CDicomFile::DecodeJPEGFrame); }
void BM_JPEGBaseline8_Dcmdjpeg(benchmark::State& s) { TimeTool(s, "dcmdjpeg", {}, "jpegb8.dcm"); }
void BM_RLE_Ours(benchmark::State& s) { DecodeSeries(s, "rle.dcm", &CDicomFile::DecodeRLEFrame); }
void BM_RLE_OursParallel(benchmark::State& s) { DecodeSeriesParallel(s, "rle.dcm", &CDicomFile::DecodeRLEFrame); }
void BM_RLE_Dcmdrle(benchmark::State& s) { TimeTool(s, "dcmdrle", {}, "rle.dcm"); }
void BM_J2K_Ours(benchmark::State& s) { DecodeSeries(s, "j2k.dcm", &CDicomFile::DecodeJ2KFrame); }
void BM_J2K_OursParallel(benchmark::State& s) { DecodeSeriesParallel(s, "j2k.dcm", &CDicomFile::DecodeJ2KFrame); }
void BM_J2K_GdcmconvRaw(benchmark::State& s) { TimeTool(s, "gdcmconv", {"--raw"}, "j2k.dcm"); }

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Frame blocks come from the heap, as the program's series load sets it.
    VLKeepFrameBlocksInHeap();
    if (!vltest::HaveTool("dcmdjpeg") || !vltest::HaveTool("dcmdrle") || !vltest::HaveTool("gdcmconv")
        || !PrepareFiles() || !BaselineFramesAgree())
        return 1;
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    BENCHMARK(BM_JPEGLossless_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_JPEGLossless_OursParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_JPEGLossless_Dcmdjpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_JPEGBaseline8_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_JPEGBaseline8_TjDecompress2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_JPEGBaseline8_Dcmdjpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_RLE_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_RLE_OursParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_RLE_Dcmdrle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_J2K_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_J2K_OursParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_J2K_GdcmconvRaw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
