// Peak resident memory of decoding one large JPEG 2000 frame (9000 x 9000 RGB, 243 MB decoded;
// another side with --side N): ours (CDicomFile::DecodeJ2KFrame in a child process) beside
// gdcmconv --raw on the same file in the same run, each its own process's VmHWM over its
// resident size before the decode. The goal: ours within 2.5 times the decoded frame. The
// file is made once under /tmp: numpy writes a smooth colour image as PPM, opj_compress codes
// it lossless, pydicom wraps the codestream.
#include "dicom/dicomfile.h"
#include "pixeldata/framecodecs.h"
#include "platform/memory.h"
#include "support/peakmemory.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Measures how much memory one decode adds and sets it beside the whole footprint of a peer tool.
// main makes the file if it is absent, then OursInChild forks a child that opens, decodes and
// sends three numbers back through a pipe, and ToolPeakKiB runs the tool and takes its peak from
// the kernel's accounting. Separate processes keep the two peaks from mixing. The exit code rests
// on our ratio alone: 0 when the goal is met, 2 when it is missed, 1 when the file or our decode
// fails.
const char* const kMake = R"(
import os, subprocess, sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
root, side = sys.argv[1], int(sys.argv[2])
os.makedirs(root, exist_ok=True)
y, x = np.mgrid[0:side, 0:side].astype(np.float32)
rgb = np.empty((side, side, 3), dtype=np.uint8)
rgb[..., 0] = (128 + 100 * np.sin(x / 300.0)).astype(np.uint8)
rgb[..., 1] = (128 + 100 * np.cos(y / 250.0)).astype(np.uint8)
rgb[..., 2] = ((x + y) / (2 * side) * 255).astype(np.uint8)
ppm = os.path.join(root, 'frame.ppm')
with open(ppm, 'wb') as f:
    f.write(b'P6\n%d %d\n255\n' % (side, side)); f.write(rgb.tobytes())
j2k = os.path.join(root, 'frame.j2k')
subprocess.run(['opj_compress', '-i', ppm, '-o', j2k], check=True, stdout=subprocess.DEVNULL)
ds = Dataset()
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'; ds.SOPInstanceUID = '1.2.826.0.1.3680043.8.498.74.1'
ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.74.2'; ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.74.3'
ds.Modality = 'OT'; ds.PatientName = 'Bench^J2K'; ds.PatientID = 'BJ1'
ds.SamplesPerPixel = 3; ds.PhotometricInterpretation = 'RGB'; ds.PlanarConfiguration = 0
ds.Rows = side; ds.Columns = side; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7
ds.PixelRepresentation = 0
ds.PixelData = encapsulate([open(j2k, 'rb').read()])
ds['PixelData'].VR = 'OB'
meta = FileMetaDataset(); meta.MediaStorageSOPClassUID = ds.SOPClassUID
meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID; meta.TransferSyntaxUID = '1.2.840.10008.1.2.4.90'
ds.file_meta = meta
ds.is_little_endian = True; ds.is_implicit_VR = False
ds.save_as(os.path.join(root, 'large-j2k.dcm'), write_like_original=False)
os.remove(ppm)
)";

// Ours in a child: the file opened, then its frame decoded; KiB the decode added at its peak.
bool OursInChild(const QString& path, uint64_t& addedKiB, uint64_t& frameBytes, double& seconds)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Peak added in KiB, decoded bytes, microseconds. They stay zero when the open or the
        // decode fails, and the parent takes a zero peak as failure.
        uint64_t out[3] = {0, 0, 0};
        CDicomFile file;
        if (file.OpenOnDemand(path, true)) {
            ::malloc_trim(0);
            // The peak is a high-water mark, so it is reset after the open; otherwise a higher
            // peak from opening would be charged to the decode.
            ResetPeak();
            const long long before = StatusKiB(0, "VmRSS");
            const auto t0 = std::chrono::steady_clock::now();
            MCDecodedFrame frame;
            const bool decoded = file.DecodeJ2KFrame(0, frame);
            const auto t1 = std::chrono::steady_clock::now();
            if (decoded && frame.data) {
                // Clamped before the cast, as a negative difference would turn into a huge
                // unsigned number.
                out[0] = uint64_t(std::max(0LL, StatusKiB(0, "VmHWM") - before));
                out[1] = frame.length;
                // Whole microseconds let the time travel as an integer: 2.5 s is sent as 2500000
                // and divided by 1e6 in the parent.
                out[2] = uint64_t(std::chrono::duration<double, std::micro>(t1 - t0).count());
            }
        }
        (void)!::write(fds[1], out, sizeof out);
        ::_exit(0);
    }
    ::close(fds[1]);
    uint64_t in[3] = {0, 0, 0};
    // The parent's write end is closed by now, so a child that dies before writing yields end of
    // file here, not an endless wait.
    const bool got = pid > 0 && ::read(fds[0], in, sizeof in) == ssize_t(sizeof in);
    ::close(fds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    addedKiB = in[0];
    frameBytes = in[1];
    seconds = double(in[2]) / 1e6;
    return got && in[0] != 0;
}

// A tool's peak resident size (its whole process: it reads the file too), in KiB.
uint64_t ToolPeakKiB(const char* program, const QStringList& args)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<QByteArray> bytes{QByteArray(program)};
        for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        // argv only borrows the characters held in bytes, so the pointers are taken once bytes has
        // its last element.
        for (QByteArray& b : bytes) argv.push_back(b.data());
        argv.push_back(nullptr);
        if (std::freopen("/dev/null", "w", stdout)) {}
        ::execvp(program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage use {};
    // wait4 reports the usage of this one child, apart from the earlier decode child. A tool that
    // cannot be started leaves with 127, which gives 0 here.
    if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    // Linux gives ru_maxrss in KiB, the same unit as VmHWM.
    return uint64_t(use.ru_maxrss);
}

}  // namespace

int main(int argc, char** argv)
{
    int side = 9000;
    // Stops one short of the end so that argv[i + 1] exists; a --side without a value is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--side") == 0)
            side = std::atoi(argv[i + 1]);
    const QString root = QStringLiteral("/tmp/vl_bench_pixeldata_j2k_memory/%1").arg(side);
    const QString path = root + QStringLiteral("/large-j2k.dcm");
    if (!QFileInfo::exists(path)) {
        const vltest::ToolResult made = vltest::RunPython(QString::fromLatin1(kMake), {root, QString::number(side)}, 600000);
        if (made.exitCode != 0) {
            std::fprintf(stderr, "making the fixture failed: %s\n", made.err.constData());
            return 1;
        }
    }
    uint64_t added = 0, frame = 0;
    double seconds = 0;
    if (!OursInChild(path, added, frame, seconds)) {
        std::fprintf(stderr, "our decode failed\n");
        return 1;
    }
    const uint64_t peer = ToolPeakKiB("gdcmconv", {QStringLiteral("--raw"), path, root + QStringLiteral("/raw.dcm")});
    // KiB turned into bytes, over bytes. At side 9000 the frame is 9000 x 9000 x 3 = 243,000,000
    // bytes, so the 2.5 limit lies at 607,500,000 bytes, about 593,262 KiB added.
    const double ratio = double(added) * 1024.0 / double(frame);
    std::printf("frame %d x %d RGB, %.1f MB decoded, codestream file %.1f MB\n", side, side, frame / 1e6,
                QFileInfo(path).size() / 1e6);
    std::printf("ours: peak +%.1f MB over the opened file (%.2f x the frame) in %.2f s\n", added / 1024.0, ratio, seconds);
    std::printf("gdcmconv --raw: peak %.1f MB for the whole process (%.2f x the frame)\n", peer / 1024.0,
                double(peer) * 1024.0 / double(frame));
    std::printf("goal (ours within 2.5 x the frame): %s\n", ratio <= 2.5 ? "met" : "NOT MET");
    return ratio <= 2.5 ? 0 : 2;
}
