// Opening a 2,000-file series of 512 x 512 16-bit CT images through the
// document's series route (a new document of the template filled by
// CVarloDICOMDoc::LoadSeries): the time to its first image, from a model and
// from the folder, and the memory held after stepping through every frame
// with the document's own frame navigation. The bound beside it: header-only
// reads of the same files with our reader (what sorting and placing the files
// needs at least), itself beside gdcmscanner reading the same folder's headers.
// The files are made once under /tmp by pydicom.
#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomheader.h"
#include "document/imageset.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "media/dicomdir.h"
#include "support/testsupport.h"
#include "view/varlodicomview.h"
#include "besidepeer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <chrono>
#include <cstdio>

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_document_series");
const QString kFolder = kRoot + QStringLiteral("/files");
constexpr int kFiles = 2000;

const char* const kMakeSeries = R"(
import os, sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
root, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(folder, exist_ok=True)
rows = cols = 512
y, x = np.mgrid[0:rows, 0:cols]
base = ((x * 7 + y * 3) % 2048).astype(np.uint16)
study = "1.2.826.0.1.3680043.8.498.77.1"
series = study + ".1"
for i in range(count):
    ds = Dataset()
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    meta.MediaStorageSOPInstanceUID = "%s.%d" % (series, i + 1)
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.file_meta = meta
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.StudyInstanceUID = study; ds.SeriesInstanceUID = series
    ds.FrameOfReferenceUID = study + ".9"
    ds.Modality = "CT"; ds.PatientName = "Bench^Series"; ds.PatientID = "BS1"
    ds.StudyDate = "20240101"; ds.StudyTime = "120000"; ds.StudyID = "1"; ds.AccessionNumber = "A1"
    ds.SeriesNumber = 1; ds.InstanceNumber = i + 1; ds.SeriesDescription = "Axial"
    ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
    ds.SliceLocation = str(0.5 * i); ds.ImagePositionPatient = [0, 0, 0.5 * i]
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.PixelSpacing = [0.7, 0.7]; ds.SliceThickness = "0.5"
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = rows; ds.Columns = cols
    ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0
    ds.WindowCenter = "40"; ds.WindowWidth = "400"; ds.RescaleIntercept = "-1024"; ds.RescaleSlope = "1"
    ds.PixelData = (base + (i % 2048)).astype(np.uint16).tobytes()
    ds.is_implicit_VR = False; ds.is_little_endian = True
    ds.save_as(os.path.join(folder, "CT%05d" % (i + 1)), write_like_original=False)
open(os.path.join(root, "done"), "w").write(str(count))
)";

bool PrepareSeries()
{
    QFile done(kRoot + QStringLiteral("/done"));
    if (done.open(QIODevice::ReadOnly) && done.readAll().trimmed() == QByteArray::number(kFiles))
        return true;
    const vltest::ToolResult r =
        vltest::RunPython(QString::fromLatin1(kMakeSeries), {kRoot, kFolder, QString::number(kFiles)}, 600000);
    if (r.exitCode != 0) {
        std::fprintf(stderr, "could not make the benchmark series: %s\n", r.err.constData());
        return false;
    }
    return true;
}

// Resident and peak memory of the process in MB (/proc/self/status).
double StatusMB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).simplified().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Frames whose decoded image the document holds.
uint32_t HeldImages(CVarloDICOMDoc* doc)
{
    uint32_t held = 0;
    for (MCEditableFrame* f : doc->m_ImageSet.m_Frames)
        if (f && f->m_pLayer && f->m_pLayer->PeekImage())
            ++held;
    return held;
}

CVarloDICOMDoc* NewDocument()
{
    return qobject_cast<CVarloDICOMDoc*>(theApp.m_pDocTemplate->OpenDocumentFile(QString(), true));
}

void CloseAll(CMainFrame& main)
{
    for (CChildFrame* f : main.ChildFrames())
        f->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CMainFrame* g_pMain = nullptr;

// The folder's files read into a model (the media layer's part of opening a folder).
void BM_ScanFolder(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomDir dir;
        dir.ScanFolder(kFolder, false, QString(), false);
        if (dir.CountImages() != size_t(kFiles)) {
            state.SkipWithError("scan did not find every file");
            return;
        }
    }
}

// From a model to the first image shown: the document's part.
void BM_ModelToFirstImage(benchmark::State& state)
{
    CDicomDir dir;
    dir.ScanFolder(kFolder, false, QString(), false);
    for (auto _ : state) {
        CVarloDICOMDoc* doc = NewDocument();
        if (!doc || !doc->LoadSeries(dir, 0, 0, 0, nullptr, true) || !doc->m_ImageSet.GetDisplayBitmap(0)) {
            state.SkipWithError("series did not open");
            break;
        }
        state.PauseTiming();
        state.counters["frames"] = doc->GetFrameCount();
        state.counters["on_demand"] = doc->IsLargeDataset();
        state.counters["held_images"] = HeldImages(doc);
        state.counters["rss_MB"] = StatusMB("VmRSS:");
        CloseAll(*g_pMain);
        state.ResumeTiming();
    }
}

// The image set's part alone: every file read, frames made (no document finishing).
void BM_ImageSetLoad(benchmark::State& state)
{
    CDicomDir dir;
    dir.ScanFolder(kFolder, false, QString(), false);
    for (auto _ : state) {
        MCImageSet set;
        if (!set.LoadFromDicomDir(dir, 0, 0, 0, true)) {
            state.SkipWithError("series did not open");
            break;
        }
    }
}

// From the folder to the first image shown: scan, then the document.
void BM_FolderToFirstImage(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomDir dir;
        dir.ScanFolder(kFolder, false, QString(), false);
        CVarloDICOMDoc* doc = NewDocument();
        if (!doc || !doc->LoadSeries(dir, 0, 0, 0, nullptr, true) || !doc->m_ImageSet.GetDisplayBitmap(0)) {
            state.SkipWithError("series did not open");
            break;
        }
        state.PauseTiming();
        CloseAll(*g_pMain);
        state.ResumeTiming();
    }
}

QStringList SeriesFiles()
{
    QStringList paths;
    for (const QString& name : QDir(kFolder).entryList(QDir::Files, QDir::Name))
        paths << kFolder + QLatin1Char('/') + name;
    return paths;
}

// The bound: every file's header read (pixel data left on disk) with our reader, one after another.
void BM_HeaderOnlyReads(benchmark::State& state)
{
    const QStringList paths = SeriesFiles();
    for (auto _ : state) {
        for (const QString& path : paths) {
            CDicomHeader header;
            if (!header.ReadHeaderOnly(path)) {
                state.SkipWithError("a header did not read");
                return;
            }
        }
    }
    state.counters["files"] = double(paths.size());
}

// The independent peer of the bound: gdcmscanner reading the instance numbers of the folder's files.
void BM_HeaderOnlyReadsGdcmScanner(benchmark::State& state)
{
    const QStringList args{"-d", kFolder, "-t", "0020,0013"};
    for (auto _ : state) {
        if (!RunPeerQuietly(QStringLiteral("gdcmscanner"), args, 600000)) {
            state.SkipWithError("gdcmscanner failed (Debian package libgdcm-tools)");
            return;
        }
    }
}

// Every frame made current in turn and painted, as scrolling does.
void BM_ScrollThrough(benchmark::State& state)
{
    CDicomDir dir;
    dir.ScanFolder(kFolder, false, QString(), false);
    for (auto _ : state) {
        state.PauseTiming();
        CVarloDICOMDoc* doc = NewDocument();
        if (!doc || !doc->LoadSeries(dir, 0, 0, 0, nullptr, true)) {
            state.SkipWithError("series did not open");
            break;
        }
        const double before = StatusMB("VmRSS:");
        state.ResumeTiming();
        uint32_t most = 0;
        for (int p = 0; p < doc->GetFrameCount(); ++p) {
            doc->GoToFrame(p);
            benchmark::DoNotOptimize(doc->m_ImageSet.GetDisplayBitmap(uint32_t(p)));
            most = std::max(most, HeldImages(doc));
        }
        state.PauseTiming();
        state.counters["frames"] = doc->GetFrameCount();
        state.counters["most_held_images"] = most;
        state.counters["held_images_after"] = HeldImages(doc);
        state.counters["rss_MB_opened"] = before;
        state.counters["rss_MB_after"] = StatusMB("VmRSS:");
        CloseAll(*g_pMain);
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!PrepareSeries())
        return 1;
    if (!vltest::HaveTool(QStringLiteral("gdcmscanner"))) {
        std::fprintf(stderr, "%s\n", vltest::MissingTool(QStringLiteral("gdcmscanner")).c_str());
        return 1;
    }
    // The shell around the documents: a profile of its own, the main frame, the template.
    vltest::ScratchDir profile;
    theApp.UseProfile(std::make_unique<MCProfile>(profile.file("profile.ini")));
    g_pUserOptions = new MCUserOptions(theApp.GetProfile());
    g_pUserOptions->DiscardOnDestruction();
    auto main = std::make_unique<CMainFrame>();
    if (!main->LoadFrame())
        return 1;
    main->resize(1280, 1024);
    main->show();
    g_pMain = main.get();
    theApp.m_pDocTemplate = std::make_unique<MCDocTemplate>(
        MCDocumentFactories{[] { return CVarloDICOMDoc::CreateObject(); }, [] { return new CVarloDICOMView; }, {}});
    QApplication::processEvents();

    BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_ModelToFirstImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    BENCHMARK(BM_ImageSetLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    BENCHMARK(BM_FolderToFirstImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    BENCHMARK(BM_ScrollThrough)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    BENCHMARK(BM_HeaderOnlyReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    BENCHMARK(BM_HeaderOnlyReadsGdcmScanner)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    MedianCollector medians;
    benchmark::RunSpecifiedBenchmarks(&medians);
    benchmark::Shutdown();
    const double headers = medians.MedianOfNameWith("BM_HeaderOnlyReads/");
    PrintRatioLine("series model to first image beside header-only reads of its files",
                   medians.MedianOfNameWith("BM_ModelToFirstImage"), "header-only reads", headers, 1.5);
    PrintRatioLine("header-only reads of the series beside gdcmscanner", headers, "gdcmscanner",
                   medians.MedianOfNameWith("BM_HeaderOnlyReadsGdcmScanner"), 1.0);
    theApp.m_pDocTemplate.reset();
    CloseAll(*main);
    main.reset();
    delete g_pUserOptions;
    g_pUserOptions = nullptr;
    return 0;
}
