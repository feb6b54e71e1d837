// Batch conversion of 200 CT files (512 x 512, 16-bit) to PNG pictures beside their sources,
// beside dcmtk's `dcm2pnm +on +Wi 1` (the file's window, as ours) over copies of the same files
// in the same run, one process per file as a user runs it, followed by an fsync of each picture (dcm2pnm does not flush; our
// atomic replace does). Goal: at least as fast.
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "batch/batchconvert.h"
#include "besidepeer.h"
#include "support/testsupport.h"

namespace {

// Times two ways of turning the same CT slices into PNG pictures and prints one ratio line. main
// has the fixtures made, one copy under ours and one under peer, then registers a benchmark for
// each side. Both measure with TimeMs and hand the result over through SetIterationTime, so they
// depend on UseManualTime. A side that fails calls SkipWithError and yields no figure, and
// RunBesidePeer then reports the pair as not run.
const QString kRoot = QStringLiteral("/tmp/vl_bench_batchconvert");
// Must equal the range(200) in kScript: the check on our results and the peer's file names both
// count on it.
constexpr int kFiles = 200;

// With the intercept of -1024 the background is -1000, the ring 40 to 239 and the inner disc 700.
// The window 40/400 covers about -160 to 240, so black, greys and white all occur. The disc's
// radius and the ring's pattern change with n. The done file is written last, so an interrupted
// run leaves no marker.
const char* const kScript = R"(
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root = sys.argv[1]
for side in ('ours', 'peer'):
    os.makedirs(os.path.join(root, side), exist_ok=True)
CT = '1.2.840.10008.5.1.4.1.1.2'
study, series = generate_uid(), generate_uid()
y, x = np.mgrid[0:512, 0:512]
for n in range(200):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = CT
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID, ds.SOPInstanceUID = CT, ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'CT'
    ds.PatientName, ds.PatientID = 'Bench^Convert', 'P1'
    ds.StudyInstanceUID, ds.SeriesInstanceUID = study, series
    ds.SeriesNumber, ds.InstanceNumber = 1, n + 1
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
    ds.Rows = ds.Columns = 512
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.RescaleIntercept, ds.RescaleSlope = -1024, 1
    ds.WindowCenter, ds.WindowWidth = 40, 400
    r = np.hypot(x - 256, y - 256)
    body = np.where(r < 200, 1024 + 40 + ((x * 3 + y * 5 + n) % 200), 24)
    ds.PixelData = np.where(r < 60 + n % 20, 1024 + 700, body).astype(np.uint16).tobytes()
    for side in ('ours', 'peer'):
        ds.save_as(os.path.join(root, side, 'CT%04d.dcm' % n), write_like_original=False)
open(os.path.join(root, 'done'), 'w').close()
)";

QString Source(const char* side, int n)
{
    return kRoot + QStringLiteral("/%1/CT%2.dcm").arg(QLatin1String(side)).arg(n, 4, 10, QLatin1Char('0'));
}

void BM_BatchToPng_Ours(benchmark::State& state)
{
    MCBatchConvertSettings settings;
    settings.exportType = kBatchExportPng;
    // The later iterations meet the pictures the first one wrote, and nobody is there to answer a
    // prompt.
    settings.overwritePrompt = false;
    for (auto _ : state) {
        // Converter, host and result are made anew for each iteration but outside the timed call.
        MCBatchConverter converter(settings);
        MCBatchJobHost host;
        MCBatchJobResult result;
        const double ms = TimeMs(
            [&] { result = RunBatchJob(converter.JobOptions(kRoot + "/ours/", false), converter.FileOp(), host); });
        if (result.processed.size() != kFiles) {
            state.SkipWithError("files were not converted");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_Dcm2pnmPngFsync(benchmark::State& state)
{
    for (auto _ : state) {
        bool ok = true;
        const double ms = TimeMs([&] {
            // The first failure ends the loop, as a partial run gives no usable time.
            for (int n = 0; n < kFiles && ok; ++n) {
                // CT0007.dcm becomes CT0007_dcm.png.
                const QString out = kRoot + QStringLiteral("/peer/CT%1_dcm.png").arg(n, 4, 10, QLatin1Char('0'));
                ok = RunPeerQuietly(QStringLiteral("dcm2pnm"),
                                    {QStringLiteral("+on"), QStringLiteral("+Wi"), QStringLiteral("1"),
                                     Source("peer", n), out},
                                    60000)
                  && FsyncPath(out);
            }
        });
        if (!ok) {
            state.SkipWithError("dcm2pnm failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, kScript) || !vltest::HaveTool(QStringLiteral("dcm2pnm")))
        return 1;
    // A profile under kRoot keeps the user's own settings out of the run, so it must be in place
    // before the benchmarks start.
    theApp.UseProfile(std::make_unique<MCProfile>(kRoot + QStringLiteral("/profile.ini")));
    BENCHMARK(BM_Dcm2pnmPngFsync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    // BesidePeerReporter tells the sides apart by the "_Ours" in this name.
    BENCHMARK(BM_BatchToPng_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    RunBesidePeer(QStringLiteral("%1 CT files to PNG").arg(kFiles).toUtf8().constData(), "dcm2pnm +on + fsync");
    return 0;
}
