// A field search ("Search for files": patient's name, patient ID, study ID and a study date
// range) over 5,000 files in 50 folders, beside `gdcmscanner -r -d DIR -t 0010,0010 -t 0020,0010
// -t 0008,0020`, which walks the same folder and reads the same elements (goal: no slower).
// Both run warm: each walks the folder once before it is timed.
#include <QProcess>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

#include "media/filesearch.h"
#include "besidepeer.h"
#include "support/testsupport.h"

namespace {

// Times one search over a generated folder tree against a scanner run over the same tree. The
// fixtures have to be made first, as both sides walk Files(). RunOurSearch works in this process
// and returns a row count, which the benchmark checks against the known answer; RunGdcmScanner
// starts a process and only reports success. The reporter handed to the library supplies the
// figures for the closing line, and the exit code does not depend on their ratio.
const QString kRoot = QStringLiteral("/tmp/vl_bench_search_fields");
// Has to match range(5000) in the script: RunOurSearch treats another number of examined files as
// a failure.
constexpr int kFiles = 5000;

const char* const kMake = R"(
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
root = sys.argv[1]
names = ['SMITH^JOHN', 'DOE^JANE', 'MILLER^ANNA', 'JONES^PAUL', 'BROWN^EVA']
pixels = (np.arange(128 * 128, dtype=np.uint16) % 4096).tobytes()
for i in range(5000):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.%d' % (i + 1)
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.SpecificCharacterSet = 'ISO_IR 100'
    ds.ImageType = ['ORIGINAL', 'PRIMARY', 'AXIAL']
    ds.StudyDate = '2024%02d%02d' % (i % 12 + 1, i % 28 + 1)
    ds.StudyTime = '101010'
    ds.AccessionNumber = 'A%d' % (i // 100)
    ds.Modality = 'CT'
    ds.Manufacturer = 'VARLO'
    ds.InstitutionName = 'GENERAL HOSPITAL'
    ds.ReferringPhysicianName = 'HOUSE^GREG'
    ds.StudyDescription = 'HEAD'
    ds.SeriesDescription = 'AXIAL 5MM'
    ds.PatientName = names[(i // 100) % 5]
    ds.PatientID = 'P%03d' % (i // 100)
    ds.PatientBirthDate = '19700101'
    ds.PatientSex = 'M'
    ds.SliceThickness = '5'
    ds.KVP = '120'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.1.%d' % (i // 100)
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.2.%d' % (i // 100)
    ds.StudyID = str(i // 100)
    ds.SeriesNumber = '1'
    ds.InstanceNumber = str(i % 100 + 1)
    ds.ImagePositionPatient = [0, 0, i % 100]
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = 128
    ds.Columns = 128
    ds.PixelSpacing = [0.5, 0.5]
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    ds.WindowCenter = '40'
    ds.WindowWidth = '400'
    ds.RescaleIntercept = '-1024'
    ds.RescaleSlope = '1'
    ds.PixelData = pixels
    folder = os.path.join(root, 'files', 'series%02d' % (i // 100))
    os.makedirs(folder, exist_ok=True)
    ds.save_as(os.path.join(folder, 'IM%05d.dcm' % i), write_like_original=False)
open(os.path.join(root, 'done'), 'w').close()
)";

QString Files() { return kRoot + QStringLiteral("/files/"); }

int RunOurSearch()
{
    MCFileSearch search;
    MCSearchCriteria& c = search.m_criteria;
    c.bFields = true;
    c.strPatientName = QStringLiteral("SMITH*");
    // The question mark stands for one character. Patients run from P000 to P049 with 100 files
    // each, so this leaves P000, P010, P020, P030 and P040; patient 10 takes names[10 % 5], the
    // first name, as do the other four.
    c.strPatientID = QStringLiteral("P0?0");
    c.strStudyID = QStringLiteral("*");
    // The script dates every file in 2024: file 4999 gets month 4999 % 12 + 1 = 8 and day 4999 %
    // 28 + 1 = 16, so 20240816. The range and the * above therefore turn no file away.
    c.strDateFrom = QStringLiteral("20240101");
    c.strDateTo = QStringLiteral("20241231");
    int rows = 0;
    search.onRow = [&rows](MCFileListRow&) { ++rows; };
    search.Run(Files(), true);
    // -1 cannot be a row count, so a walk that missed files fails the later check for 500 even if
    // the rows happened to agree.
    return search.m_nExamined == kFiles ? rows : -1;
}

bool RunGdcmScanner()
{
    QProcess scanner;
    // The listing for 5000 files is thrown away, so neither a terminal nor a pipe to this process
    // slows the peer.
    scanner.setStandardOutputFile(QProcess::nullDevice());
    scanner.start(QStringLiteral("gdcmscanner"), {"-r", "-d", Files(), "-t", "0010,0010", "-t", "0020,0010", "-t", "0008,0020"});
    // Waits up to ten minutes. A scanner that never started or is still running gives false, and
    // the exit code is looked at only after a normal exit, since it means nothing after a crash.
    return scanner.waitForFinished(600000) && scanner.exitStatus() == QProcess::NormalExit && scanner.exitCode() == 0;
}

void BM_FieldSearch_Ours(benchmark::State& state)
{
    // Untimed, to bring the files into the system's cache. Its count is overwritten by the timed
    // runs, the last of which is checked below.
    int rows = RunOurSearch();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rows = RunOurSearch();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // SMITH^JOHN holds patients P000, P005, ... of which P000, P010, ..., P040 meet P0?0: 5 x 100 files.
    if (rows != 500) state.SkipWithError("the search found the wrong files");
    state.counters["rows"] = rows;
}

void BM_FieldSearch_GdcmScanner(benchmark::State& state)
{
    if (!RunGdcmScanner()) {
        state.SkipWithError("gdcmscanner failed (Debian package libgdcm-tools)");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = RunGdcmScanner();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("gdcmscanner failed");
            return;
        }
    }
}


}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, kMake)) return 1;
    if (!vltest::HaveTool(QStringLiteral("gdcmscanner"))) {
        std::fprintf(stderr, "%s\n", vltest::MissingTool(QStringLiteral("gdcmscanner")).c_str());
        return 1;
    }
    BENCHMARK(BM_FieldSearch_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    BENCHMARK(BM_FieldSearch_GdcmScanner)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    BesidePeerReporter reporter;
    // The reporter receives its results during this call, so the summary has to come after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("field search over %d files: ours %.1f ms, gdcmscanner %.1f ms, ratio %.2f (goal <= 1)\n", kFiles,
                reporter.oursMs, reporter.peerMs, reporter.Ratio());
    return 0;
}
