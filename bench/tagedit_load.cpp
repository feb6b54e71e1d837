// The DICOM Editor loading files of 10,000, 30,000 and 100,000 top-level elements (the read,
// the rows and the shown list with its cell colours, what Load of the editor runs) beside
// `dcmdump` of the same file (its whole text dump, discarded) in the same run. Goal: 100,000
// elements within 3 times dcmdump's time; ours growing no faster than the element count.
#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "besidepeer.h"
#include "support/testsupport.h"
#include "tagedit/dlgdicomedit.h"
#include "tagedit/tagdialogfactory.h"
#include "tagedit/taglistcontrol.h"

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_tagedit_load");
const std::vector<int> kCounts = {10000, 30000, 100000};

// Explicit VR little endian, a few patient and study elements, then private-group text
// elements (LO, SH, DS, US in turn) up to the count.
const char* const kScript = R"(
import os, sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root = sys.argv[1]
os.makedirs(root, exist_ok=True)
SC = '1.2.840.10008.5.1.4.1.1.7'
for count in (10000, 30000, 100000):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = SC
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID, ds.SOPInstanceUID = SC, ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality, ds.PatientName, ds.PatientID = 'OT', 'Bench^Elements', 'E%d' % count
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    vrs = (('LO', lambda n: 'Value %d' % n), ('SH', lambda n: 'S%d' % n), ('DS', lambda n: '%d.5' % n),
           ('US', lambda n: n % 65536))
    n, group = len(ds), 0x0009
    while n < count:
        for element in range(0x1000, 0x10000):
            if n >= count:
                break
            vr, value = vrs[n % 4]
            ds.add_new((group << 16) | element, vr, value(n))
            n += 1
        group += 2
    ds.save_as(os.path.join(root, 'e%d.dcm' % count), write_like_original=False)
open(os.path.join(root, 'done'), 'w').close()
)";

QString FileOf(int count) { return kRoot + QStringLiteral("/e%1.dcm").arg(count); }

void Ours(benchmark::State& state, int count)
{
    MCQtTagDialogFactory factory;
    MCTagListControl list;
    list.resize(800, 600);
    list.show();
    MCDicomFileEditor editor(factory);
    editor.SetModel(&list.Model());
    for (auto _ : state) {
        DicomEditLoad outcome = DicomEditLoad::NotFound;
        const double ms = TimeMs([&] {
            outcome = editor.Load(FileOf(count), &list);
            QApplication::processEvents();   // the shown list's layout and first paint
        });
        if (outcome != DicomEditLoad::Loaded || list.topLevelItemCount() < count - 10) {
            state.SkipWithError("the file did not load");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void Dcmdump(benchmark::State& state, int count)
{
    for (auto _ : state) {
        bool ok = false;
        const double ms = TimeMs([&] { ok = RunPeerQuietly(QStringLiteral("dcmdump"), {FileOf(count)}, 600000); });
        if (!ok) {
            state.SkipWithError("dcmdump failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

std::string NameOf(const char* side, int count) { return "load_" + std::to_string(count) + side; }

}  // namespace

int main(int argc, char** argv)
{
    // Load files the recent-file list: keep it out of the user's own profile.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(kRoot + QStringLiteral("/config")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, kScript) || !vltest::HaveTool(QStringLiteral("dcmdump")))
        return 1;
    for (const int count : kCounts) {
        RunPeerQuietly(QStringLiteral("dcmdump"), {FileOf(count)}, 600000);   // warm the page cache
        benchmark::RegisterBenchmark(NameOf("_Dcmdump", count).c_str(), Dcmdump, count)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
        benchmark::RegisterBenchmark(NameOf("_Ours", count).c_str(), Ours, count)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(count >= 100000 ? 1 : 3);
    }
    MedianCollector reporter;   // medians of the repetitions of each side
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double first = -1;
    int firstCount = 0;
    for (const int count : kCounts) {
        const double ours = reporter.MedianOfNameWith(NameOf("_Ours/", count));
        const double peer = reporter.MedianOfNameWith(NameOf("_Dcmdump/", count));
        const double ratio = ours > 0 && peer > 0 ? ours / peer : -1.0;
        std::printf("%d elements: ours %.1f ms, dcmdump %.1f ms (ratio %.2f", count, ours, peer, ratio);
        if (count == kCounts.back())
            std::printf(", goal <= 3: %s", ratio < 0 ? "not run" : ratio <= 3.0 ? "met" : "NOT MET");
        std::printf(")\n");
        if (ours > 0 && first < 0) {
            first = ours;
            firstCount = count;
        } else if (ours > 0 && first > 0) {
            const double growth = ours / first, linear = double(count) / firstCount;
            std::printf("  %d over %d elements: ours %.1fx for %.0fx the elements (goal <= %.1fx, linear "
                        "with 1.5x for noise: %s)\n",
                        count, firstCount, growth, linear, 1.5 * linear, growth <= 1.5 * linear ? "met" : "NOT MET");
        }
    }
    return 0;
}
