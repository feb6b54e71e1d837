// A 1,000-frame 512 x 512 16-bit file opened in the document until its first
// frame's display bitmap is built, and until every frame is decoded, beside
// dcm2pnm writing frame 1 of the same file, in the same run with a warm page
// cache. Each road runs in a child process of its own so that its peak
// resident memory (VmHWM, reset through /proc/self/clear_refs before the open)
// is its alone; dcm2pnm's is its whole process's (ru_maxrss). Goals: the first
// frame within 5 times dcm2pnm's time; the peak rise within 1.2 times the
// decoded frames. The whole decoding the document did before is timed beside.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "document/varlodicomdoc.h"
#include "support/peakmemory.h"
#include "support/testsupport.h"

namespace {

const QString kPath = QStringLiteral("/tmp/vl_bench_document_firstframe/frames1000.dcm");
// kFrames is passed to the fixture script, but 512 is written out inside it, so a new kSide must
// be changed there too. A file already at kPath is reused whatever its frame count, so it has to
// be deleted by hand after such a change.
constexpr int kFrames = 1000, kSide = 512, kRuns = 5;

// A pixel of frame k is (7x + 3y + 11k) mod 4096, so neighbouring frames differ. The pixel data is
// uncompressed: 1000 x 512 x 512 x 2 = 524,288,000 bytes.
const char* const kMake = R"(
import os, sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.dirname(path), exist_ok=True)
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7.3'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'Bench^Frames'; ds.PatientID = '76'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = ds.Columns = 512; ds.BitsAllocated = ds.BitsStored = 16; ds.HighBit = 15
ds.PixelRepresentation = 0; ds.NumberOfFrames = n
y, x = np.mgrid[0:512, 0:512]
frames = [((x * 7 + y * 3 + k * 11) % 4096).astype(np.uint16).tobytes() for k in range(n)]
ds.PixelData = b''.join(frames)
ds.save_as(path, write_like_original=False)
)";

struct Figures {
    // -1 stands for not measured: Ours returns a default Figures when a run fails, and main tests
    // firstMs for it.
    double firstMs = -1, allMs = -1;
    long peakRiseKb = -1, peakKb = -1;
};

// In the child: the document's open, first bitmap and every frame.
int Child(bool behind)
{
    // QApplication keeps references to argc and argv, so these locals are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "bench_document_firstframe";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The limit is static, so it has to be set before the open, and the change ends with this
    // child process.
    if (!behind)
        MCImageSet::s_nDecodeBehindBytes = UINT64_MAX;
    // Qt is already up here, so its memory belongs to the baseline and not to the rise. If the
    // reset fails, VmHWM may still hold an earlier peak, so the test below ends the child with
    // status 2.
    const bool reset = ResetPeak();
    const long before = long(StatusKiB(0, "VmRSS"));
    QElapsedTimer t;
    t.start();
    CVarloDICOMDoc doc;
    if (!doc.OnOpenDocument(kPath) || !doc.m_ImageSet.GetDisplayBitmap(0) || !reset)
        return 2;
    const double first = double(t.nsecsElapsed()) / 1e6;
    // Both times count from the same start, so this one includes the first frame. The count check
    // keeps a file of another length from giving figures.
    if (!doc.m_ImageSet.WaitForAllFrames() || doc.m_ImageSet.GetFrameCount() != uint32_t(kFrames))
        return 3;
    const double all = double(t.nsecsElapsed()) / 1e6;
    const long peak = long(StatusKiB(0, "VmHWM"));
    // Ours reads these four numbers back with sscanf, so their order must match there, and nothing
    // else may reach stdout before them. The third is the peak less the resident memory before the
    // open.
    std::printf("%f %f %ld %ld\n", first, all, peak - before, peak);
    return 0;
}

// Runs argv, its output read; wall time and peak resident kB of the child.
bool RunChild(const std::vector<std::string>& args, std::string& out, double& ms, long& maxKb)
{
    int fd[2];
    if (pipe(fd) != 0) return false;
    // The clock covers fork, exec, the run and the exit. This is the figure used for dcm2pnm; the
    // document's times are taken inside the child instead, from the open on.
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        close(fd[0]);
        close(fd[1]);
        // execvp takes a null-terminated array of mutable char pointers. They point into args,
        // which stays alive until exec replaces the process.
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, and 127 makes RunChild return false.
        _exit(127);
    }
    // While the parent held its own write end open, the read loop would never see the end of the
    // output.
    close(fd[1]);
    char buffer[4096];
    // The output is drained before the wait: a child that filled the pipe would block in its write
    // and never exit.
    ssize_t n;
    while ((n = read(fd[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    close(fd[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, so no earlier run's peak gets in; Linux gives
    // ru_maxrss in kB.
    wait4(pid, &status, 0, &usage);
    ms = double(t.nsecsElapsed()) / 1e6;
    maxKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // With the five runs used here this is v[2], the third smallest; an even count gives the upper
    // of the two middle values.
    return v.empty() ? -1 : v[v.size() / 2];
}

Figures Ours(const std::string& self, bool behind)
{
    std::vector<double> first, all;
    // Memory is kept as the worst of the runs, while the times are medians.
    long rise = 0, peak = 0;
    for (int r = 0; r < kRuns; ++r) {
        std::string out;
        double ms = 0;
        long maxKb = 0;
        if (!RunChild({self, behind ? "--child-behind" : "--child-whole"}, out, ms, maxKb)) {
            std::fprintf(stderr, "the document road failed\n");
            return {};
        }
        double f = 0, a = 0;
        long ri = 0, pk = 0;
        if (std::sscanf(out.c_str(), "%lf %lf %ld %ld", &f, &a, &ri, &pk) != 4) return {};
        first.push_back(f);
        all.push_back(a);
        rise = std::max(rise, ri);
        peak = std::max(peak, pk);
    }
    return {Median(first), Median(all), rise, peak};
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The child roads branch off before the fixture and cache steps, so those run only in the
    // parent.
    if (argc > 1 && std::strcmp(argv[1], "--child-behind") == 0) return Child(true);
    if (argc > 1 && std::strcmp(argv[1], "--child-whole") == 0) return Child(false);
    if (!QFileInfo::exists(kPath)) {
        const vltest::ToolResult r = vltest::RunPython(kMake, {kPath, QString::number(kFrames)}, 600000);
        if (r.exitCode != 0) {
            std::fprintf(stderr, "fixture: %s\n", r.err.constData());
            return 1;
        }
    }
    // The page cache warm for every road.
    {
        QFile f(kPath);
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 24).isEmpty()) {}
    }
    // The resolved path starts this same program again without depending on PATH.
    const std::string self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
    std::vector<double> peerMs;
    long peerKb = 0;
    const std::string pgm = "/tmp/vl_bench_document_firstframe/frame1.pgm";
    for (int r = 0; r < kRuns; ++r) {
        std::string out;
        double ms = 0;
        long maxKb = 0;
        // dcm2pnm counts frames from 1, so this is the frame that Child asks for as index 0.
        if (!RunChild({"dcm2pnm", "--frame", "1", kPath.toStdString(), pgm}, out, ms, maxKb)) {
            std::fprintf(stderr, "dcm2pnm failed (dcmtk from scripts/deps.sh)\n");
            return 1;
        }
        peerMs.push_back(ms);
        peerKb = std::max(peerKb, maxKb);
    }
    const Figures behind = Ours(self, true);
    const Figures whole = Ours(self, false);
    if (behind.firstMs < 0 || whole.firstMs < 0) return 1;
    const double peer = Median(peerMs);
    // 1000 x 512 x 512 x 2 / 1024 = 512,000 kB, printed as 500 MB; the memory goal is thus a rise
    // of at most 614,400 kB.
    const double framesKb = double(kFrames) * kSide * kSide * 2 / 1024.0;
    std::printf("%d frames of %d x %d 16-bit (%.0f MB decoded), medians of %d runs, warm page cache\n", kFrames, kSide,
                kSide, framesKb / 1024.0, kRuns);
    std::printf("dcm2pnm --frame 1:            %8.1f ms, peak %7.1f MB\n", peer, peerKb / 1024.0);
    std::printf("first frame shown:            %8.1f ms (%.2fx dcm2pnm)\n", behind.firstMs, behind.firstMs / peer);
    std::printf("every frame decoded behind:   %8.1f ms, peak rise %7.1f MB (%.2fx the frames), peak %7.1f MB\n",
                behind.allMs, behind.peakRiseKb / 1024.0, behind.peakRiseKb / framesKb, behind.peakKb / 1024.0);
    std::printf("decoded whole before showing: %8.1f ms first frame, %8.1f ms all, peak rise %7.1f MB (%.2fx the frames)\n",
                whole.firstMs, whole.allMs, whole.peakRiseKb / 1024.0, whole.peakRiseKb / framesKb);
    // The goals are only printed: a missed one still exits with 0, and 1 is kept for roads that
    // could not run.
    const bool firstMet = behind.firstMs <= 5 * peer;
    const bool memoryMet = behind.peakRiseKb <= 1.2 * framesKb;
    std::printf("goal first frame within 5x dcm2pnm: %.2fx %s\n", behind.firstMs / peer, firstMet ? "met" : "NOT MET");
    std::printf("goal peak rise within 1.2x the decoded frames: %.2fx %s\n", behind.peakRiseKb / framesKb,
                memoryMet ? "met" : "NOT MET");
    return 0;
}
