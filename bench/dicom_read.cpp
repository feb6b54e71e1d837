// Reading DICOM files: the headers of a folder of 1,000 generated CT files and
// a 100 MB multi-frame file, header only and whole, beside dcmdump on the same
// files in the same run. The files are made once under /tmp by pydicom.
#include "dicom/dicomheader.h"
#include "support/testsupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Compares CDicomHeader with dcmdump on three tasks: the headers of many small files, the header
// of one large file, and that large file whole. PrepareFiles fills the two path globals before any
// benchmark runs, and the benchmarks then just read them. Our side runs in this process under the
// library's own clock, while TimeDcmdump starts a shell command and reports its wall time by hand.
// No ratio is computed; the paired rows are read beside each other.
const QString kRoot = QStringLiteral("/tmp/vl_bench_dicom_read");
QStringList g_ctFiles;
QString g_multiFrame;

// The multi-frame file holds 200 x 512 x 512 samples of 2 bytes, 104,857,600 bytes of pixels. The
// ramp is counted in 32 bits because its 52,428,800 indices do not fit in 16, then wrapped to the
// 12 stored bits. The seed makes each instance UID distinct.
const char* const kMakeFiles = R"(
import os, sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
root = sys.argv[1]
def make(path, frames, rows, cols, seed):
    ds = Dataset()
    ds.SpecificCharacterSet = "ISO_IR 100"
    ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    ds.SOPInstanceUID = "1.2.826.0.1.3680043.8.498.7.%d" % seed
    ds.StudyDate = "20240131"; ds.StudyTime = "101010"; ds.Modality = "CT"
    ds.Manufacturer = "Halvenrud Bench"; ds.PatientName = "Bench^%d" % seed; ds.PatientID = "B%05d" % seed
    ds.StudyInstanceUID = "1.2.826.0.1.3680043.8.498.7.1"; ds.SeriesInstanceUID = "1.2.826.0.1.3680043.8.498.7.2"
    ds.InstanceNumber = str(seed); ds.SliceThickness = "1.0"; ds.KVP = "120"
    ds.ImagePositionPatient = ["-250", "-250", str(seed)]; ds.ImageOrientationPatient = ["1", "0", "0", "0", "1", "0"]
    ref = Dataset(); ref.ReferencedSOPClassUID = ds.SOPClassUID; ref.ReferencedSOPInstanceUID = "1.2.3.%d" % seed
    ds.ReferencedImageSequence = [ref]
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME2"
    if frames > 1: ds.NumberOfFrames = frames
    ds.Rows = rows; ds.Columns = cols; ds.PixelSpacing = ["0.5", "0.5"]
    ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0
    ds.WindowCenter = "40"; ds.WindowWidth = "400"; ds.RescaleIntercept = "-1024"; ds.RescaleSlope = "1"
    ds.PixelData = (np.arange(frames * rows * cols, dtype=np.uint32) % 4096).astype(np.uint16).tobytes()
    meta = FileMetaDataset(); meta.MediaStorageSOPClassUID = ds.SOPClassUID
    meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID; meta.TransferSyntaxUID = "1.2.840.10008.1.2.1"
    ds.file_meta = meta
    ds.is_implicit_VR = False; ds.is_little_endian = True
    ds.save_as(path, write_like_original=False)
os.makedirs(os.path.join(root, "ct"), exist_ok=True)
for i in range(1000):
    make(os.path.join(root, "ct", "ct%04d.dcm" % i), 1, 512, 512, i)
make(os.path.join(root, "multiframe.dcm"), 200, 512, 512, 5000)
open(os.path.join(root, "done"), "w").write("ok")
)";

bool PrepareFiles()
{
    if (!vltest::MakeFixturesOnce(kRoot, kMakeFiles))
        return false;
    const QDir ct(kRoot + "/ct");
    for (const QString& name : ct.entryList({"*.dcm"}, QDir::Files, QDir::Name))
        g_ctFiles << ct.filePath(name);
    g_multiFrame = kRoot + "/multiframe.dcm";
    // The count must match the script's range(1000), so a folder with files missing or added stops
    // the program before anything is timed.
    return g_ctFiles.size() == 1000 && QFileInfo::exists(g_multiFrame);
}

// One dcmdump process over the arguments, output thrown away; wall time.
void TimeDcmdump(benchmark::State& state, const QStringList& args)
{
    // The arguments are joined with blanks and not quoted for the shell, so none may hold a blank
    // or a shell character; the paths under kRoot have none.
    QString command = QStringLiteral("dcmdump -q");
    for (const QString& a : args)
        command += ' ' + a;
    command += QStringLiteral(" > /dev/null 2>&1");
    const QByteArray line = command.toLocal8Bit();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The time includes starting the shell and the process, a cost our side does not have. It
        // weighs most on the header-only run of a single file.
        const int rc = std::system(line.constData());
        const auto end = std::chrono::steady_clock::now();
        // Nonzero covers both a failed dcmdump and a shell that could not start it.
        if (rc != 0) {
            state.SkipWithError("dcmdump failed");
            break;
        }
        // Counts only for benchmarks registered with UseManualTime, as every caller of this
        // function is. The value is in seconds.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_HeadersOf1000Files_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        size_t elements = 0;
        for (const QString& path : g_ctFiles) {
            // A new header per file, so building and freeing its elements is part of the measured
            // time.
            CDicomHeader h;
            if (!h.ReadHeaderOnly(path)) {
                state.SkipWithError("read failed");
                // Leaves both loops, so a failed read gives no files-per-second figure.
                return;
            }
            elements += h.GetTagCount();
        }
        benchmark::DoNotOptimize(elements);
    }
    // One iteration reads the whole list, so the rate printed is files per second, not folders.
    state.SetItemsProcessed(state.iterations() * g_ctFiles.size());
}

void BM_HeadersOf1000Files_Dcmdump(benchmark::State& state)
{
    // -M leaves the pixel data unread, as a header-only read does.
    TimeDcmdump(state, QStringList{"-M", "+sd", kRoot + "/ct"});
    state.SetItemsProcessed(state.iterations() * g_ctFiles.size());
}

void BM_MultiFrameHeaderOnly_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomHeader h;
        if (!h.ReadHeaderOnly(g_multiFrame))
            state.SkipWithError("read failed");
    }
}

// No byte rate is set here: one taken from the file size would count pixel data that -M does not
// load.
void BM_MultiFrameHeaderOnly_Dcmdump(benchmark::State& state) { TimeDcmdump(state, {"-M", g_multiFrame}); }

void BM_MultiFrameWhole_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomHeader h;
        if (!h.Read(g_multiFrame))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(h.GetTagCount());
    }
    // The rate is taken over the file's size on disk, the same base as the dcmdump run, so the two
    // rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(QFileInfo(g_multiFrame).size()));
}

void BM_MultiFrameWhole_Dcmdump(benchmark::State& state)
{
    // +M loads every value, pixel data included.
    TimeDcmdump(state, {"+M", g_multiFrame});
    state.SetBytesProcessed(state.iterations() * int64_t(QFileInfo(g_multiFrame).size()));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!PrepareFiles() || !vltest::HaveTool("dcmdump"))
        return 1;
    // MinTime lets the library repeat the run until it has gathered about a second; the dcmdump
    // runs have fixed counts instead. Compare the wall times: the CPU column of a dcmdump row
    // leaves out the work of the child process.
    BENCHMARK(BM_HeadersOf1000Files_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    BENCHMARK(BM_HeadersOf1000Files_Dcmdump)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    BENCHMARK(BM_MultiFrameHeaderOnly_Ours)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_MultiFrameHeaderOnly_Dcmdump)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    BENCHMARK(BM_MultiFrameWhole_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    BENCHMARK(BM_MultiFrameWhole_Dcmdump)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
