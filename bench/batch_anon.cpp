// The batch anonymizer over 1,000 small CT files (64 x 64, 16-bit) in place, beside dcmtk in the
// same run: `dcmodify -nb -imt` emptying the same elements in copies of the files, followed by an
// fsync of each (dcmodify does not flush; our atomic replace does: each file before its rename,
// the folder once at the end). Goal: at least as fast.
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "batch/batchanon.h"
#include "batch/batchwalk.h"
#include "besidepeer.h"
#include "platform/replacebatch.h"
#include "support/testsupport.h"

namespace {

// No "_anon" in the path: files under such a path are written only when a byte changes.
const QString kRoot = QStringLiteral("/tmp/vl_bench_batchblank");
constexpr int kFiles = 1000;

// The elements filled in every file and emptied by both sides.
const char* const kTags[] = {"0010,0010", "0010,0020", "0010,0030", "0010,0040", "0010,1010", "0008,0080",
                             "0008,0081", "0008,0090", "0008,1010", "0008,1030", "0008,103E", "0008,0050",
                             "0020,0010", "0008,1070", "0010,1030"};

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
pixels = (np.arange(64 * 64) % 4096).astype(np.uint16).tobytes()
for n in range(1000):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = CT
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = CT, ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'CT'
    ds.PatientName, ds.PatientID, ds.PatientBirthDate, ds.PatientSex = 'Bench^Anon', 'P1', '19700101', 'O'
    ds.PatientAge, ds.PatientWeight = '050Y', '70'
    ds.InstitutionName, ds.InstitutionAddress, ds.ReferringPhysicianName = 'Hospital', '1 Road', 'Ref^Doc'
    ds.StationName, ds.StudyDescription, ds.SeriesDescription = 'ST1', 'Study', 'Series'
    ds.AccessionNumber, ds.StudyID, ds.OperatorsName = 'ACC1', 'S1', 'Op^One'
    ds.StudyInstanceUID, ds.SeriesInstanceUID = study, series
    ds.SeriesNumber, ds.InstanceNumber = 1, n + 1
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
    ds.Rows = ds.Columns = 64
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = pixels
    for side in ('ours', 'peer'):
        ds.save_as(os.path.join(root, side, 'CT%04d' % n), write_like_original=False)
open(os.path.join(root, 'done'), 'w').close()
)";

QStringList Paths(const char* side)
{
    QStringList paths;
    for (int n = 0; n < kFiles; ++n)
        paths << kRoot + QStringLiteral("/%1/CT%2").arg(QLatin1String(side)).arg(n, 4, 10, QLatin1Char('0'));
    return paths;
}

void BM_AnonymizeInPlace_Ours(benchmark::State& state)
{
    const QStringList files = Paths("ours");
    // A run reads the switches once, as the batch dialogs do.
    MCBatchAnonParams params;
    params.switches = MCAnonSwitches::Read(theApp.GetProfile());
    for (auto _ : state) {
        int written = 0;
        const double ms = TimeMs([&] {
            // As a run does: the renames finish beside the loop, and the folder is forced to
            // disk once at the end, so every file is on disk under its name when the time stops.
            MCReplaceBatch batch;
            {
                MCReplaceBatch::Scope scope(batch);
                for (const QString& f : files)
                    written += AnonymizeBatchFile(f, f, params).Written();
            }
            written -= int(batch.Flush().size());
        });
        if (written != kFiles) {
            state.SkipWithError("files were not written");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_DcmodifyFsync(benchmark::State& state)
{
    QStringList args{QStringLiteral("-nb"), QStringLiteral("-imt")};
    for (const char* tag : kTags)
        args << QStringLiteral("-m") << QStringLiteral("(%1)=").arg(QLatin1String(tag));
    args += Paths("peer");
    for (auto _ : state) {
        bool ok = false;
        const double ms = TimeMs([&] {
            ok = RunPeerQuietly(QStringLiteral("dcmodify"), args, 300000);
            for (const QString& path : Paths("peer")) {
                ok = ok && FsyncPath(path);
            }
        });
        if (!ok) {
            state.SkipWithError("dcmodify failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, kScript) || !vltest::HaveTool(QStringLiteral("dcmodify")))
        return 1;
    // Every switch on (the default of a fresh profile).
    theApp.UseProfile(std::make_unique<MCProfile>(kRoot + QStringLiteral("/profile.ini")));
    BENCHMARK(BM_DcmodifyFsync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_AnonymizeInPlace_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    RunBesidePeer(QStringLiteral("%1 files in place").arg(kFiles).toUtf8().constData(), "dcmodify + fsync");
    return 0;
}
