// Our read, decode and display figures beside dcmtk, gdcm and libjpeg-turbo in one process, on the
// same files, with a physical bound where there is one: headers and whole reads of 1,000 CT files
// and of a 100 MB multi-frame file; 200 frames of 512 x 512 decoded from JPEG lossless, JPEG
// baseline 8-bit (grey and colour), RLE and JPEG 2000; the display bitmap of one frame. The files
// are made at run time (dcmtk writes and compresses them, gdcm makes the JPEG 2000 one). Before a
// codec is timed, frame 100 as each peer decodes it is compared with ours; a mismatch ends the run
// with exit status 1. Goals that are not met are printed, not failed.
//
//   bench_peers [--runs N] [--fixtures DIR] [--only reads|decodes|lossless|bitmap]
// --fixtures keeps the files in DIR and reuses those already there; without it they go to a
// temporary folder removed at the end.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcrlerp.h>
#include <dcmtk/dcmimage/diregist.h>   // colour images for the lossy JPEG encoder
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/oflog/oflog.h>

#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageReader.h>
#include <gdcmImageWriter.h>
#include <gdcmReader.h>
#include <gdcmTrace.h>
#include <gdcmVersion.h>

#include <turbojpeg.h>

#include "dicom/dicomfile.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "pixeldata/framecodecs.h"
#include "platform/memory.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// File i shows slice i % kFrames with noise of its own.
constexpr int kCTFiles = 1000;
// With 512 x 512 pixels of two bytes the 16-bit multi-frame file holds 200 x 524,288 = 104,857,600
// bytes of pixel data.
constexpr int kFrames = 200;
constexpr uint32_t kSide = 512;
// Has to stay below kFrames. Several messages spell out "frame 100", so they change with it.
constexpr uint32_t kCheckFrame = 100;
constexpr size_t kSlicePixels = size_t(kSide) * kSide;

int g_runs = 5;
std::unique_ptr<QTemporaryDir> g_temp;   // removed at exit, also after a failure
// Folder of the fixtures, without a trailing slash. main sets it before anything calls Path.
std::string g_dir;

// Ends through std::exit rather than abort, so that objects of static storage are destroyed and
// g_temp removes its folder. It may be called from inside a timed run.
[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_peers: %s\n", what.c_str());
    std::fflush(stdout);
    std::exit(1);
}

std::string Path(const std::string& name) { return g_dir + '/' + name; }
bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Keeps the optimiser from dropping work whose result nothing reads.
template <typename T>
void Keep(const T& value)
{
    // The empty assembler statement takes the value's address and claims to touch memory, so the
    // compiler has to have the value and earlier writes in place. No instruction is added.
    asm volatile("" : : "g"(&value) : "memory");
}

// ---- timing -----------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// ---- printing and goals -----------------------------------------------------------------

struct Figure {
    // More than a label: Fastest leaves out the rows whose name is "bound".
    std::string who;     // "ours", "dcmtk", "gdcm", "turbo", "bound"
    std::string what;
    std::function<bool()> run;   // none: ms is given
    double ms = 0;
};

// The median wall time of one call of each row's run, in ms. Each is called once untimed first;
// then the rows take turns, one sample each, so that a change of load on the machine falls on
// all of them alike. A call under 20 ms is repeated within a sample so that the clock's grain
// does not show; a row whose call takes over a second counts its first call as a sample and
// takes three at most.
void Time(std::vector<Figure>& rows)
{
    // How often a row is called within one sample, how many samples the turns below still owe it,
    // and the time per call of each sample so far.
    struct Plan {
        int repeat = 1;
        int samples = 0;
        std::vector<double> times;
    };
    std::vector<Plan> plans(rows.size());
    // A run that returns false ends the program, so a failed read or decode cannot show up as a
    // fast one.
    auto call = [&](size_t i) {
        if (!rows[i].run())
            Fail(rows[i].who + " " + rows[i].what + " failed");
    };
    int most = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].run)
            continue;
        const auto start = Clock::now();
        call(i);
        const double first = Ms(start, Clock::now());
        Plan& p = plans[i];
        // With the default of 5 runs the first call counts and two more follow, three samples in
        // all. With --runs 1 no more are taken.
        if (first >= 1000.0) {
            p.times.push_back(first);
            p.samples = std::min(g_runs, 3) - 1;
        } else {
            // A first call of 3 ms gives ceil(20 / 3) = 7 calls per sample, and such a row gets at
            // least nine samples. The floor of 0.001 ms avoids a division by zero, and the cap
            // keeps a sample to 1000 calls.
            p.repeat = first >= 20.0 ? 1 : int(std::min(1000.0, std::ceil(20.0 / std::max(first, 1e-3))));
            p.samples = first >= 20.0 ? g_runs : std::max(g_runs, 9);
        }
        most = std::max(most, p.samples);
    }
    // The outer loop runs for the row with the most samples; rows that have all of theirs are
    // passed over. A sample is divided by its repeat count, so times stay per call.
    for (int s = 0; s < most; ++s) {
        for (size_t i = 0; i < rows.size(); ++i) {
            Plan& p = plans[i];
            if (!rows[i].run || s >= p.samples)
                continue;
            const auto start = Clock::now();
            for (int r = 0; r < p.repeat; ++r)
                call(i);
            p.times.push_back(Ms(start, Clock::now()) / p.repeat);
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<double>& t = plans[i].times;
        // A row without a run has no samples and keeps the ms it was given.
        if (t.empty())
            continue;
        std::sort(t.begin(), t.end());
        // The middle of the sorted times; for an even number it is the upper of the two middle
        // ones, so index 2 of four.
        rows[i].ms = t[t.size() / 2];
    }
}

struct Goal {
    std::string text;
    double ratio;   // our time over the other's
    double most;    // the goal holds while ratio <= most
};
// Filled by AddGoal in the order of the measurements and listed again by main at the end.
std::vector<Goal> g_goals;

std::string Duration(double ms)
{
    char b[32];
    if (ms < 1.0)
        std::snprintf(b, sizeof b, "%9.1f us", ms * 1000.0);
    else
        std::snprintf(b, sizeof b, "%9.1f ms", ms);
    return b;
}

// The rows of one measurement: ours first, then the peers and the bound with our time over theirs.
void PrintGroup(const std::string& title, std::vector<Figure>& rows)
{
    // Writes the medians into the caller's rows, which is why the goals on rows[i].ms are added
    // after this function and not before.
    Time(rows);
    std::printf("\n%s\n", title.c_str());
    for (const Figure& f : rows) {
        // The row's address tells the first one apart. The others also get its time over theirs:
        // ours 50 ms against 100 ms prints 0.50.
        if (&f == &rows.front())
            std::printf("  %-6s %-58s %s\n", f.who.c_str(), f.what.c_str(), Duration(f.ms).c_str());
        else
            std::printf("  %-6s %-58s %s  %6.2f\n", f.who.c_str(), f.what.c_str(), Duration(f.ms).c_str(),
                        rows.front().ms / f.ms);
    }
    std::fflush(stdout);
}

// Prints the goal at once under its group and keeps it for the closing list. Both times must
// already be measured, since a Figure's ms is 0 until then.
void AddGoal(const std::string& text, double ours, double other, double most)
{
    g_goals.push_back({text, ours / other, most});
    const Goal& g = g_goals.back();
    std::printf("  goal   %-58s %s (%.2f, at most %.2f)\n", text.c_str(), g.ratio <= g.most ? "met" : "NOT MET",
                g.ratio, g.most);
}

// The smallest median among the peers from index from on; callers pass 1 to leave out our own row.
// The physical bound is no peer and does not count.
double Fastest(const std::vector<Figure>& rows, size_t from)
{
    double best = 1e300;
    for (size_t i = from; i < rows.size(); ++i)
        if (rows[i].who != "bound")
            best = std::min(best, rows[i].ms);
    return best;
}

// ---- fixtures -----------------------------------------------------------------------------

// A CT-like slice in 12 bits: body outline, an organ that moves with the slice, a bone ring and
// noise (a sum of four uniform draws), so that the codecs see realistic entropy.
void MakeSlice(int slice, uint32_t seed, std::vector<uint16_t>& out)
{
    out.resize(kSlicePixels);
    // The state of a xorshift generator must not be 0, or it would give zeros for good; the + 1
    // prevents that for seed 0, which the first CT file uses. Equal seeds give equal noise.
    uint32_t s = seed * 2654435761u + 1;
    auto uniform = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return double(s & 0xFFFF) / 65535.0;
    };
    const double c = kSide / 2.0;
    // The body's radius swings between 180 and 220 pixels from slice to slice.
    const double outline = 200 + 20 * std::sin(slice / 15.0);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const double r = std::hypot(x - c, y - c);
            // With the rescale intercept of -1024 written in the header, 1040 is 16 HU inside the
            // body and 24 is -1000 HU around it.
            double v = r < outline ? 1040.0 : 24.0;
            // A disc of radius 60 that moves right by one pixel per slice and jumps back after 40
            // slices.
            if (std::hypot(double(x) - 200 - slice % 40, double(y) - 260) < 60)
                v += 120;
            // The ring covers radii between 172 and 188, so where the body is at its smallest part
            // of it lies outside the outline.
            if (std::fabs(r - 180) < 8)
                v += 900;
            // Four draws from 0 to 1 less 2 lie within -2 and 2, so the noise is at most 40 either
            // way. Outside the body 24 - 40 would be negative, hence the clamp before the cast to
            // unsigned.
            v += (uniform() + uniform() + uniform() + uniform() - 2.0) * 20.0;
            out[size_t(y) * kSide + x] = uint16_t(std::clamp(v, 0.0, 4095.0));
        }
    }
}

// Takes each value as text, and dcmtk converts it to the binary form of the VR, so "512" works for
// US and "0.6" for FD. The item owns the element once it is inserted, and an element already there
// with the same tag is replaced.
void Put(DcmItem& item, uint16_t g, uint16_t e, const char* vr, const std::string& value)
{
    DcmElement* el = nullptr;
    if (DcmItem::newDicomElementWithVR(el, DcmTag(g, e, DcmVR(vr))).bad() || el->putString(value.c_str()).bad()
        || item.insert(el, true).bad())
        Fail("could not make element " + std::to_string(g) + "," + std::to_string(e));
}

// About 80 elements as a CT scanner writes them: identification, patient, study, series,
// acquisition and reconstruction values, a sequence, a private block and the pixel module.
void PutCTHeader(DcmDataset& ds, int index, const std::string& sopClass, int frames, int bits, int samples)
{
    // Study and series UIDs are the same for each index, so the CT files form one series; the
    // instance UID ends in index + 1.
    const std::string root = "1.2.826.0.1.3680043.8.498.4711";
    const std::string n = std::to_string(index + 1);
    const std::string study = root + ".1", series = root + ".2";
    Put(ds, 0x0008, 0x0005, "CS", "ISO_IR 100");
    Put(ds, 0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL");
    Put(ds, 0x0008, 0x0012, "DA", "20240131");
    Put(ds, 0x0008, 0x0013, "TM", "101530.250000");
    Put(ds, 0x0008, 0x0016, "UI", sopClass);
    Put(ds, 0x0008, 0x0018, "UI", root + ".3." + n);
    for (uint16_t e : {0x0020, 0x0021, 0x0022, 0x0023})
        Put(ds, 0x0008, e, "DA", "20240131");
    for (uint16_t e : {0x0030, 0x0031, 0x0032, 0x0033})
        Put(ds, 0x0008, e, "TM", "101010.000000");
    Put(ds, 0x0008, 0x0050, "SH", "A2024013101");
    Put(ds, 0x0008, 0x0060, "CS", "CT");
    Put(ds, 0x0008, 0x0070, "LO", "Halvenrud Medical");
    Put(ds, 0x0008, 0x0080, "LO", "Varlo General Hospital");
    Put(ds, 0x0008, 0x0081, "ST", "1 Harbour Road, Varlo");
    Put(ds, 0x0008, 0x0090, "PN", "Referrer^Rita^^Dr.");
    Put(ds, 0x0008, 0x1010, "SH", "CTSTATION01");
    Put(ds, 0x0008, 0x1030, "LO", "CT Thorax Abdomen");
    Put(ds, 0x0008, 0x103E, "LO", "Axial 1.0 B30f");
    Put(ds, 0x0008, 0x1040, "LO", "Radiology");
    Put(ds, 0x0008, 0x1090, "LO", "Halvenrud CT 128");
    DcmItem* ref = nullptr;
    // Item number -2 makes dcmtk append a new item, and create the sequence if it is absent.
    if (ds.findOrCreateSequenceItem(DCM_ReferencedImageSequence, ref, -2).bad() || !ref)
        Fail("could not make a sequence item");
    Put(*ref, 0x0008, 0x1150, "UI", "1.2.840.10008.5.1.4.1.1.2");
    Put(*ref, 0x0008, 0x1155, "UI", root + ".9." + n);
    // The private creator in element 0010 reserves elements 1000 to 10FF of the group; the two
    // private values below belong to it.
    Put(ds, 0x0009, 0x0010, "LO", "HALVENRUD CT");
    Put(ds, 0x0009, 0x1001, "LO", "RECON 7");
    Put(ds, 0x0009, 0x1002, "SH", "FAST");
    Put(ds, 0x0010, 0x0010, "PN", "Bench^Peers");
    Put(ds, 0x0010, 0x0020, "LO", "P0004711");
    Put(ds, 0x0010, 0x0030, "DA", "19600214");
    Put(ds, 0x0010, 0x0040, "CS", "F");
    Put(ds, 0x0010, 0x1010, "AS", "063Y");
    Put(ds, 0x0010, 0x1020, "DS", "1.68");
    Put(ds, 0x0010, 0x1030, "DS", "64.5");
    Put(ds, 0x0018, 0x0015, "CS", "CHEST");
    Put(ds, 0x0018, 0x0022, "CS", "HELICAL MODE");
    Put(ds, 0x0018, 0x0050, "DS", "1.0");
    Put(ds, 0x0018, 0x0060, "DS", "120");
    Put(ds, 0x0018, 0x0090, "DS", "500");
    Put(ds, 0x0018, 0x1000, "LO", "SN20417");
    Put(ds, 0x0018, 0x1020, "LO", "VB42A");
    Put(ds, 0x0018, 0x1030, "LO", "ThoraxAbdomen_1.0");
    Put(ds, 0x0018, 0x1100, "DS", "380");
    Put(ds, 0x0018, 0x1110, "DS", "1085.6");
    Put(ds, 0x0018, 0x1111, "DS", "595");
    Put(ds, 0x0018, 0x1120, "DS", "0");
    Put(ds, 0x0018, 0x1130, "DS", "152");
    Put(ds, 0x0018, 0x1140, "CS", "CW");
    Put(ds, 0x0018, 0x1150, "IS", "500");
    Put(ds, 0x0018, 0x1151, "IS", "220");
    Put(ds, 0x0018, 0x1152, "IS", "110");
    Put(ds, 0x0018, 0x1160, "SH", "FLAT");
    Put(ds, 0x0018, 0x1170, "IS", "26");
    Put(ds, 0x0018, 0x1190, "DS", "1.2");
    Put(ds, 0x0018, 0x1210, "SH", "B30f");
    Put(ds, 0x0018, 0x5100, "CS", "FFS");
    Put(ds, 0x0018, 0x9306, "FD", "0.6");
    Put(ds, 0x0018, 0x9307, "FD", "38.4");
    Put(ds, 0x0018, 0x9310, "FD", "46.08");
    Put(ds, 0x0018, 0x9311, "FD", "1.2");
    Put(ds, 0x0020, 0x000D, "UI", study);
    Put(ds, 0x0020, 0x000E, "UI", series);
    Put(ds, 0x0020, 0x0010, "SH", "4711");
    Put(ds, 0x0020, 0x0011, "IS", "2");
    Put(ds, 0x0020, 0x0012, "IS", "1");
    Put(ds, 0x0020, 0x0013, "IS", n);
    // Slices lie 1 mm apart, going down with the index: index 5 is at z = -5. The slice location
    // below carries the same value.
    Put(ds, 0x0020, 0x0032, "DS", "-190.5\\-190.5\\" + std::to_string(-index));
    Put(ds, 0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    Put(ds, 0x0020, 0x0052, "UI", root + ".5");
    Put(ds, 0x0020, 0x1040, "LO", "XY");
    Put(ds, 0x0020, 0x1041, "DS", std::to_string(-index));
    Put(ds, 0x0020, 0x4000, "LT", "Contrast: portal venous phase");
    Put(ds, 0x0028, 0x0002, "US", std::to_string(samples));
    Put(ds, 0x0028, 0x0004, "CS", samples == 3 ? "RGB" : "MONOCHROME2");
    // The planar configuration applies only to several samples per pixel; 0 states that they are
    // stored pixel by pixel, as MakeMultiFrames lays them out.
    if (samples == 3)
        Put(ds, 0x0028, 0x0006, "US", "0");
    if (frames > 1)
        Put(ds, 0x0028, 0x0008, "IS", std::to_string(frames));
    Put(ds, 0x0028, 0x0010, "US", std::to_string(kSide));
    Put(ds, 0x0028, 0x0011, "US", std::to_string(kSide));
    Put(ds, 0x0028, 0x0030, "DS", "0.744\\0.744");
    // For 12 bits this writes 16 allocated, 12 stored and high bit 11; for 8 bits it writes 8, 8
    // and 7.
    Put(ds, 0x0028, 0x0100, "US", std::to_string(bits == 8 ? 8 : 16));
    Put(ds, 0x0028, 0x0101, "US", std::to_string(bits));
    Put(ds, 0x0028, 0x0102, "US", std::to_string(bits - 1));
    Put(ds, 0x0028, 0x0103, "US", "0");
    // Window and rescale values are written for the CT values only; the 8-bit grey and colour
    // copies are no longer in that scale.
    if (bits > 8) {
        Put(ds, 0x0028, 0x1050, "DS", "1064\\1024");
        Put(ds, 0x0028, 0x1051, "DS", "400\\1500");
        Put(ds, 0x0028, 0x1052, "DS", "-1024");
        Put(ds, 0x0028, 0x1053, "DS", "1");
        Put(ds, 0x0028, 0x1054, "LO", "HU");
    }
}

void Save(DcmFileFormat& ff, const std::string& path, E_TransferSyntax xfer)
{
    // Written under another name and renamed when complete, so that a run cut short leaves no half
    // file that a later run with --fixtures would take for a finished one.
    const std::string part = path + ".part";
    const OFCondition c = ff.saveFile(part.c_str(), xfer);
    if (c.bad() || std::rename(part.c_str(), path.c_str()) != 0)
        Fail("could not write " + path + ": " + c.text());
}

// Paths in index order, filled by MakeCTFiles, also for files that were already there.
std::vector<std::string> g_ctFiles;
const std::string kMultiFrame = "multiframe16.dcm";   // 200 frames, 16 bits allocated, 12 stored
const std::string kGrey8 = "multiframe8.dcm";
const std::string kColour = "multiframe_rgb.dcm";

void MakeCTFiles()
{
    QDir().mkpath(Q(Path("ct")));
    std::vector<uint16_t> px;
    for (int i = 0; i < kCTFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ct/ct%04d.dcm", i);
        // Added before the check for an existing file, because MeasureReads needs the path either
        // way.
        g_ctFiles.push_back(Path(name));
        if (Exists(g_ctFiles.back()))
            continue;
        // The picture repeats after 200 files, but the seed is the file's own index, so the noise
        // and with it the pixel data differ.
        MakeSlice(i % kFrames, uint32_t(i), px);
        DcmFileFormat ff;
        PutCTHeader(*ff.getDataset(), i, "1.2.840.10008.5.1.4.1.1.2", 1, 12, 1);
        ff.getDataset()->putAndInsertUint16Array(DCM_PixelData, px.data(), unsigned(px.size()));
        Save(ff, g_ctFiles.back(), EXS_LittleEndianExplicit);
    }
}

// The native multi-frame sources: 16-bit CT frames, the same frames as 8-bit grey, and 8-bit
// colour (three differently shifted looks of a frame, as in a colour-coded view).
void MakeMultiFrames()
{
    // The three files are made from the same frames in one pass, so if one is missing all three
    // are written again.
    if (Exists(Path(kMultiFrame)) && Exists(Path(kGrey8)) && Exists(Path(kColour)))
        return;
    // About 105 MB, 52 MB and 157 MB, held at the same time: the files are written whole, after
    // the last frame is made.
    std::vector<uint16_t> all(kSlicePixels * kFrames), px;
    std::vector<uint8_t> grey(kSlicePixels * kFrames), rgb(kSlicePixels * kFrames * 3);
    for (int f = 0; f < kFrames; ++f) {
        MakeSlice(f, uint32_t(5000 + f), px);
        std::copy(px.begin(), px.end(), all.begin() + ptrdiff_t(f * kSlicePixels));
        for (size_t i = 0; i < kSlicePixels; ++i) {
            // Division by 5 maps the body's 1040 to 208. Bone comes to about 1940 / 5 = 388 and is
            // held at 255.
            const uint8_t g = uint8_t(std::min(255, px[i] / 5));
            grey[f * kSlicePixels + i] = g;
            uint8_t* p = &rgb[(f * kSlicePixels + i) * 3];
            // For g = 208 in column 0 this gives 208, 156 and 151. The middle sample also gains up
            // to 63 from left to right, so the colour changes across the frame.
            p[0] = g;
            p[1] = uint8_t(std::min(255, int(g) * 3 / 4 + int(i % kSide) / 8));
            p[2] = uint8_t(255 - g / 2);
        }
    }
    {
        // Each file object has a scope of its own, so dcmtk's copy of the pixels is released
        // before the next one is built.
        DcmFileFormat ff;
        PutCTHeader(*ff.getDataset(), 5000, "1.2.840.10008.5.1.4.1.1.7.3", kFrames, 12, 1);
        ff.getDataset()->putAndInsertUint16Array(DCM_PixelData, all.data(), unsigned(all.size()));
        Save(ff, Path(kMultiFrame), EXS_LittleEndianExplicit);
    }
    {
        DcmFileFormat ff;
        PutCTHeader(*ff.getDataset(), 5001, "1.2.840.10008.5.1.4.1.1.7.2", kFrames, 8, 1);
        ff.getDataset()->putAndInsertUint8Array(DCM_PixelData, grey.data(), unsigned(grey.size()));
        Save(ff, Path(kGrey8), EXS_LittleEndianExplicit);
    }
    {
        DcmFileFormat ff;
        PutCTHeader(*ff.getDataset(), 5002, "1.2.840.10008.5.1.4.1.1.7.4", kFrames, 8, 3);
        ff.getDataset()->putAndInsertUint8Array(DCM_PixelData, rgb.data(), unsigned(rgb.size()));
        Save(ff, Path(kColour), EXS_LittleEndianExplicit);
    }
}

void DcmtkCompress(const std::string& source, const std::string& target, E_TransferSyntax xfer,
                   const DcmRepresentationParameter* param)
{
    // An existing target is taken as it is. After a change to a source or to the parameters, the
    // files in a --fixtures folder have to be deleted to be made again.
    if (Exists(Path(target)))
        return;
    DcmFileFormat ff;
    if (ff.loadFile(Path(source).c_str()).bad())
        Fail("dcmtk could not read " + source);
    DcmDataset* ds = ff.getDataset();
    // Compresses all frames in memory, which works only after main has registered the encoders.
    // canWriteXfer then confirms that the dataset can be written in that syntax.
    if (ds->chooseRepresentation(xfer, param).bad() || !ds->canWriteXfer(xfer))
        Fail("dcmtk could not compress " + source + " to " + target);
    Save(ff, Path(target), xfer);
}

void GdcmJ2K(const std::string& source, const std::string& target)
{
    if (Exists(Path(target)))
        return;
    gdcm::ImageReader reader;
    reader.SetFileName(Path(source).c_str());
    if (!reader.Read())
        Fail("gdcm could not read " + source);
    gdcm::ImageChangeTransferSyntax change;
    change.SetTransferSyntax(gdcm::TransferSyntax::JPEG2000Lossless);
    change.SetInput(reader.GetImage());
    if (!change.Change())
        Fail("gdcm could not compress " + source + " to JPEG 2000");
    gdcm::ImageWriter writer;
    // The reader's file supplies the other elements of the header, the converted image supplies
    // the pixels and the new transfer syntax.
    writer.SetFile(reader.GetFile());
    writer.SetImage(change.GetOutput());
    // The same write-then-rename as in Save, which cannot be used here because it takes a dcmtk
    // object.
    const std::string part = Path(target) + ".part";
    writer.SetFileName(part.c_str());
    if (!writer.Write() || std::rename(part.c_str(), Path(target).c_str()) != 0)
        Fail("gdcm could not write " + target);
}

struct Codec {
    // Selects what is run for a codec: Baseline adds TurboJPEG, J2K leaves out dcmtk, and Lossless
    // adds the one-thread comparison with the peers.
    enum Kind { Lossless, Baseline, RLE, J2K };
    const char* title;
    std::string file;
    Kind kind;
    int samples;
    int bytesPerSample;
    int tolerance;   // largest difference of a sample between decoders; lossy colour upsamples its own way
};

std::vector<Codec> MakeFixtures()
{
    // The source files come first, as the compressed ones are made from them. MakeCTFiles also
    // fills g_ctFiles, which the read measurement needs even when all files exist.
    MakeCTFiles();
    MakeMultiFrames();
    // Predictor 1 without a point transform: the transfer syntax used below allows no other
    // predictor, and no bits are dropped.
    const DJ_RPLossless lossless(1, 0);
    const DJ_RPLossy lossy(90);
    const DcmRLERepresentationParameter rle;
    DcmtkCompress(kMultiFrame, "jpeg_lossless.dcm", EXS_JPEGProcess14SV1, &lossless);
    DcmtkCompress(kGrey8, "jpeg_baseline_grey.dcm", EXS_JPEGProcess1, &lossy);
    DcmtkCompress(kColour, "jpeg_baseline_rgb.dcm", EXS_JPEGProcess1, &lossy);
    DcmtkCompress(kMultiFrame, "rle.dcm", EXS_RLELossless, &rle);
    GdcmJ2K(kMultiFrame, "j2k_lossless.dcm");
    // The lossless entry has to stay first, because main runs codecs.front() for --only lossless.
    return {
        {"JPEG lossless (process 14 SV1), 16-bit", "jpeg_lossless.dcm", Codec::Lossless, 1, 2, 0},
        {"JPEG baseline 8-bit grey", "jpeg_baseline_grey.dcm", Codec::Baseline, 1, 1, 0},
        {"JPEG baseline 8-bit colour (YBR_FULL_422)", "jpeg_baseline_rgb.dcm", Codec::Baseline, 3, 1, 1},
        {"RLE, 16-bit", "rle.dcm", Codec::RLE, 1, 2, 0},
        {"JPEG 2000 lossless, 16-bit", "j2k_lossless.dcm", Codec::J2K, 1, 2, 0},
    };
}

// ---- frames in one layout for the comparison --------------------------------------------------

// Interleaved samples; planar input (one plane per sample) is interleaved.
std::vector<uint8_t> Interleaved(const uint8_t* data, size_t bytes, int samples, bool planar)
{
    // Starts as a copy, which is already the answer for grey or interleaved input. Planar bytes R0
    // R1 G0 G1 B0 B1 come out as R0 G0 B0 R1 G1 B1. Samples are taken as single bytes in that
    // case.
    std::vector<uint8_t> out(data, data + bytes);
    if (samples == 3 && planar) {
        const size_t plane = bytes / 3;
        for (size_t i = 0; i < plane; ++i)
            for (int s = 0; s < 3; ++s)
                out[i * 3 + size_t(s)] = data[size_t(s) * plane + i];
    }
    return out;
}

// Full-range YCbCr to RGB (the JPEG/DICOM YBR_FULL equations), rounded and clamped.
void YBRFullToRGB(std::vector<uint8_t>& px)
{
    auto clamp = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    for (size_t i = 0; i + 2 < px.size(); i += 3) {
        // Both colour values are centred on 128, so 128, 128 leaves grey. Y 100, Cb 128, Cr 228
        // gives R 240, G 29 and B 100.
        const double y = px[i], cb = px[i + 1] - 128.0, cr = px[i + 2] - 128.0;
        px[i] = clamp(y + 1.402 * cr);
        px[i + 1] = clamp(y - 0.344136 * cb - 0.714136 * cr);
        px[i + 2] = clamp(y + 1.772 * cb);
    }
}

// 524,288 bytes for a 16-bit grey frame, 262,144 for an 8-bit one and 786,432 for colour.
size_t FrameBytes(const Codec& c) { return kSlicePixels * size_t(c.samples) * size_t(c.bytesPerSample); }

std::vector<uint8_t> OursFrame(const Codec& c)
{
    CDicomFile file;
    if (!file.Read(Q(Path(c.file))))
        Fail("ours could not read " + c.file);
    MCDecodedFrame d;
    if (!DecodeEncapsulatedFrame(file, kCheckFrame, d) || d.length < FrameBytes(c))
        Fail("ours could not decode frame 100 of " + c.file);
    // Only a note: the frame is still compared, and samples left in another colour space would
    // then show as a mismatch.
    if (c.samples == 3 && !d.colourConverted)
        std::printf("  (ours delivers frame 100 of %s as coded, not as RGB)\n", c.file.c_str());
    // The samples are copied out first, because the decoded block belongs to the caller and is
    // released with VLFree.
    std::vector<uint8_t> out = Interleaved(d.data, FrameBytes(c), c.samples, d.planar == 1);
    VLFree(d.data);
    return out;
}

// dcmtk's decoded pixel data, frame 100, with the photometric interpretation it reports.
std::vector<uint8_t> DcmtkFrame(const Codec& c)
{
    DcmFileFormat ff;
    DcmDataset* ds = ff.getDataset();
    // Decodes all frames of the file, not just the one compared; the frame is cut out of the whole
    // below.
    if (ff.loadFile(Path(c.file).c_str()).bad() || ds->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        Fail("dcmtk could not decode " + c.file);
    DcmElement* el = nullptr;
    Uint8* bytes = nullptr;
    if (ds->findAndGetElement(DCM_PixelData, el).bad() || el->getUint8Array(bytes).bad() || !bytes
        || el->getLength() < FrameBytes(c) * kFrames)
        Fail("dcmtk gave no pixel data for " + c.file);
    Uint16 planar = 0;
    // Read after the decoding, since dcmtk may change the layout and colour model along with the
    // pixels. If the element is absent, planar stays 0.
    ds->findAndGetUint16(DCM_PlanarConfiguration, planar);
    OFString photometric;
    ds->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    if (c.samples == 3 && photometric != "RGB")
        std::printf("  (dcmtk reports %s for %s)\n", photometric.c_str(), c.file.c_str());
    return Interleaved(bytes + FrameBytes(c) * kCheckFrame, FrameBytes(c), c.samples, planar == 1);
}

std::vector<uint8_t> GdcmFrame(const Codec& c)
{
    gdcm::ImageReader reader;
    reader.SetFileName(Path(c.file).c_str());
    if (!reader.Read())
        Fail("gdcm could not read " + c.file);
    const gdcm::Image& image = reader.GetImage();
    std::vector<char> buffer(image.GetBufferLength());
    // The buffer must hold all 200 frames before frame 100 is taken from it at its offset.
    if (buffer.size() < FrameBytes(c) * kFrames || !image.GetBuffer(buffer.data()))
        Fail("gdcm could not decode " + c.file);
    std::vector<uint8_t> frame =
        Interleaved(reinterpret_cast<const uint8_t*>(buffer.data()) + FrameBytes(c) * kCheckFrame, FrameBytes(c),
                    c.samples, image.GetPlanarConfiguration() == 1);
    const gdcm::PhotometricInterpretation pi = image.GetPhotometricInterpretation();
    // gdcm may hand over the coded colour model. The two YBR forms are converted for the
    // comparison, RGB passes, and anything else ends the run rather than being compared in the
    // wrong colours.
    if (c.samples == 3 && (pi == gdcm::PhotometricInterpretation::YBR_FULL
                           || pi == gdcm::PhotometricInterpretation::YBR_FULL_422)) {
        std::printf("  (gdcm delivers %s: converted to RGB here for the check)\n", pi.GetString());
        YBRFullToRGB(frame);
    } else if (c.samples == 3 && pi != gdcm::PhotometricInterpretation::RGB) {
        Fail(std::string("gdcm delivers ") + pi.GetString() + " for " + c.file);
    }
    return frame;
}

// The compressed stream of every frame as dcmtk finds them (one fragment per frame).
std::vector<std::vector<uint8_t>> FrameStreams(const Codec& c)
{
    DcmFileFormat ff;
    if (ff.loadFile(Path(c.file).c_str()).bad())
        Fail("dcmtk could not read " + c.file);
    DcmDataset* ds = ff.getDataset();
    DcmElement* el = nullptr;
    DcmPixelSequence* seq = nullptr;
    // The first item of an encapsulated pixel sequence is the offset table, so one fragment per
    // frame makes 201 items. With any other count, streams[n] would not be frame n.
    if (ds->findAndGetElement(DCM_PixelData, el).bad()
        || static_cast<DcmPixelData*>(el)->getEncapsulatedRepresentation(ds->getOriginalXfer(), nullptr, seq).bad()
        || !seq || seq->card() != unsigned(kFrames) + 1)
        Fail("no one-fragment-per-frame pixel data in " + c.file);
    std::vector<std::vector<uint8_t>> streams;
    for (unsigned long i = 1; i < seq->card(); ++i) {
        DcmPixelItem* item = nullptr;
        Uint8* p = nullptr;
        if (seq->getItem(item, i).bad() || item->getUint8Array(p).bad() || !p)
            Fail("unreadable fragment in " + c.file);
        // Copied, because the fragments belong to the DcmFileFormat, which is gone when the
        // function returns.
        streams.emplace_back(p, p + item->getLength());
    }
    return streams;
}

bool TurboDecode(tjhandle h, const std::vector<uint8_t>& stream, int samples, uint8_t* out)
{
    // A pitch of 0 means rows without padding, so out needs FrameBytes of room. The frame size is
    // passed as fixed, not read from the stream.
    const int rc = tjDecompress2(h, stream.data(), static_cast<unsigned long>(stream.size()), out, int(kSide), 0,
                                 int(kSide), samples == 3 ? TJPF_RGB : TJPF_GRAY, 0);
    // After a warning TurboJPEG has still delivered an image, so only a real error counts as a
    // failure.
    return rc == 0 || tjGetErrorCode(h) == TJERR_WARNING;
}

// Exact, or within `tolerance` per sample; prints where the first difference is.
void Compare(const Codec& c, const char* peer, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs,
             int tolerance)
{
    if (ours.size() != theirs.size())
        Fail(std::string("MISMATCH: frame 100 of ") + c.title + ", " + peer + " gives another size than ours");
    int worst = 0;
    // The full size stands for "no difference found"; no valid offset can equal it.
    size_t first = ours.size();
    for (size_t i = 0; i < ours.size(); i += size_t(c.bytesPerSample)) {
        // Joins two bytes with the low one first: 34 12 in hexadecimal becomes 1234. The shift
        // binds more tightly than the |.
        const int a = c.bytesPerSample == 2 ? ours[i] | ours[i + 1] << 8 : ours[i];
        const int b = c.bytesPerSample == 2 ? theirs[i] | theirs[i + 1] << 8 : theirs[i];
        // Only a difference above the tolerance sets the position, while worst takes in the
        // smaller ones too, for the "within" message.
        if (std::abs(a - b) > tolerance && first == ours.size())
            first = i;
        worst = std::max(worst, std::abs(a - b));
    }
    if (first != ours.size()) {
        std::printf("MISMATCH: frame 100 of %s, %s differs from ours (largest difference %d, allowed %d; first at "
                    "sample %zu)\n",
                    c.title, peer, worst, tolerance, first / size_t(c.bytesPerSample));
        std::fflush(stdout);
        Fail("peer mismatch");
    }
    if (worst == 0)
        std::printf("  check  frame 100: %s equal to ours\n", peer);
    else
        std::printf("  check  frame 100: %s within %d of ours\n", peer, worst);
}

// ---- the measurements --------------------------------------------------------------------

// Bytes before the pixel data element of a native file made here (its value is the last one).
size_t HeaderBytes(const std::string& path, size_t pixelBytes)
{
    const auto size = size_t(QFileInfo(Q(path)).size());
    // In explicit VR little endian the header of an OW element takes 12 bytes: tag 4, VR 2,
    // reserved 2, length 4. A file of 526,000 bytes with 524,288 bytes of pixels gives 1,700.
    const size_t at = size - pixelBytes - 12;
    const int fd = ::open(path.c_str(), O_RDONLY);
    uint8_t tag[6] = {};
    // Checks the calculation by looking for the tag 7FE0,0010 and the VR OW at that place; an
    // element after the pixel data, for instance, would shift it.
    const bool ok = fd >= 0 && ::pread(fd, tag, sizeof tag, off_t(at)) == ssize_t(sizeof tag)
                 && std::memcmp(tag, "\xE0\x7F\x10\x00OW", 6) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        Fail("no pixel data element where expected in " + path);
    return at;
}

// The first bytes of a file read into dst with read(2): the bound of any reader.
bool ReadInto(const std::string& path, char* dst, size_t bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    size_t got = 0;
    // read may return fewer bytes than asked for, so it is called until all are there. End of file
    // and an error both stop the loop, and the short count then gives false.
    while (got < bytes) {
        const ssize_t n = ::read(fd, dst + got, bytes - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    return got == bytes;
}

bool PlainRead(const std::string& path, size_t bytes, std::vector<char>& buffer)
{
    // The buffer only grows, so after the untimed first call the timed ones do not allocate.
    buffer.resize(std::max(buffer.size(), bytes));
    return ReadInto(path, buffer.data(), bytes);
}

bool DcmtkUntilPixels(const std::string& path)
{
    DcmFileFormat ff;
    return ff.loadFileUntilTag(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_autoDetect,
                               DCM_PixelData)
        .good();
}

bool DcmtkWhole(const std::string& path)
{
    DcmFileFormat ff;
    // loadFile may leave long values in the file until they are used; the second call brings them
    // into memory, as a whole read requires.
    return ff.loadFile(path.c_str()).good() && ff.loadAllDataIntoMemory().good();
}

// ReadUpToTag reads the stop tag's value too unless it is among the skipped ones.
bool GdcmUpToPixels(const std::string& path)
{
    const gdcm::Tag pixels(0x7FE0, 0x0010);
    gdcm::Reader r;
    r.SetFileName(path.c_str());
    return r.ReadUpToTag(pixels, {pixels});
}

bool GdcmWhole(const std::string& path)
{
    gdcm::Reader r;
    r.SetFileName(path.c_str());
    return r.Read();
}

bool OursHeaderOnly(const QString& path)
{
    CDicomHeader h;
    // The count guards against a read that reports success without having parsed an element. The
    // header object is local, so freeing it is part of the measured time.
    return h.ReadHeaderOnly(path) && h.GetTagCount() > 0;
}

bool OursWhole(const QString& path)
{
    CDicomHeader h;
    return h.Read(path) && h.GetTagCount() > 0;
}

// The files of one read measurement, with the bytes before their pixel data and their size.
struct ReadSet {
    std::vector<std::string> paths;
    QStringList qpaths;
    std::vector<size_t> header;
    size_t size = 0;   // all of one size

    // Looks at each file once before any timing, and through HeaderBytes ends the run if a file
    // does not have the expected layout. The list must not be empty, as front() is used below.
    ReadSet(std::vector<std::string> files, size_t pixelBytes) : paths(std::move(files))
    {
        for (const std::string& p : paths) {
            qpaths << Q(p);
            header.push_back(HeaderBytes(p, pixelBytes));
        }
        // Calculated from the first file. The plain read asks for this many bytes of each path, so
        // it fails if a file is shorter.
        size = header.front() + 12 + pixelBytes;
    }
    // Stops at the first file that fails and returns false, which ends the run in Time.
    bool All(const std::function<bool(const std::string&)>& f) const
    {
        return std::all_of(paths.begin(), paths.end(), f);
    }
    // Uses the paths converted in the constructor, so that the conversion to QString is not
    // charged to our readers.
    bool AllOurs(bool (*f)(const QString&)) const { return std::all_of(qpaths.begin(), qpaths.end(), f); }
};

// Header-only reads: ours, the peers, a plain read of the header bytes.
std::vector<Figure> HeaderRows(const ReadSet& set, std::vector<char>& buffer)
{
    // The order ours, dcmtk, gdcm, bound is relied on by MeasureReads, which picks rows by index.
    // The functions refer to set and buffer, so both have to outlive the rows.
    return {
        {"ours", "CDicomHeader::ReadHeaderOnly", [&] { return set.AllOurs(OursHeaderOnly); }},
        {"dcmtk", "DcmFileFormat::loadFileUntilTag(PixelData)", [&] { return set.All(DcmtkUntilPixels); }},
        {"gdcm", "gdcm::Reader::ReadUpToTag(7FE0,0010), pixels skipped", [&] { return set.All(GdcmUpToPixels); }},
        {"bound", "plain read of the header bytes", [&] {
             for (size_t i = 0; i < set.paths.size(); ++i)
                 if (!PlainRead(set.paths[i], set.header[i], buffer))
                     return false;
             return true;
         }},
    };
}

// Whole reads, pixel data in memory: ours, the peers, a plain read of every byte. The bound
// reuses its buffer: what a reader spends on fresh memory beyond that shows in the ratio.
std::vector<Figure> WholeRows(const ReadSet& set, std::vector<char>& buffer)
{
    return {
        {"ours", "CDicomHeader::Read", [&] { return set.AllOurs(OursWhole); }},
        {"dcmtk", "DcmFileFormat::loadFile + loadAllDataIntoMemory", [&] { return set.All(DcmtkWhole); }},
        {"gdcm", "gdcm::Reader::Read", [&] { return set.All(GdcmWhole); }},
        {"bound", "plain read of the files", [&] {
             return set.All([&](const std::string& p) { return PlainRead(p, set.size, buffer); });
         }},
    };
}

void MeasureReads()
{
    std::vector<char> buffer;
    // Two bytes per pixel, one frame per file; HeaderBytes subtracts this from each file's size.
    const ReadSet ct(g_ctFiles, kSlicePixels * 2);
    std::vector<Figure> rows = HeaderRows(ct, buffer);
    PrintGroup("Headers of 1,000 CT files (512 x 512, 16-bit, " + std::to_string(ct.header[0]) + " header bytes)",
               rows);
    // Row 2 is gdcm and row 3 the plain read, in the order set by HeaderRows and WholeRows.
    AddGoal("headers: no slower than gdcm ReadUpToTag", rows[0].ms, rows[2].ms, 1.0);
    AddGoal("headers: within 3x of the plain read", rows[0].ms, rows[3].ms, 3.0);
    rows = WholeRows(ct, buffer);
    PrintGroup("Whole reads of the 1,000 CT files", rows);
    AddGoal("whole small files: no slower than gdcm Reader::Read", rows[0].ms, rows[2].ms, 1.0);

    const ReadSet multi({Path(kMultiFrame)}, kSlicePixels * 2 * kFrames);
    rows = HeaderRows(multi, buffer);
    char title[160];
    std::snprintf(title, sizeof title, "Header of the multi-frame file (%d frames, %.1f MB)", kFrames,
                  double(multi.size) / 1e6);
    PrintGroup(title, rows);
    rows = WholeRows(multi, buffer);
    PrintGroup("Whole read of the multi-frame file", rows);
}

// The factor by which our decoding of every frame must beat the fastest peer: 1 on one core,
// rising evenly to the goal at eight cores and more.
double DecodeGoal(double atEight, unsigned cores)
{
    // For a goal of 2 at eight cores: one core gives 1, four cores give 1 + 3/7 = 1.43, and
    // sixteen give 2, as the share stops at 1.
    const double share = std::min(7.0, double(cores) - 1.0) / 7.0;
    return 1.0 + (atEight - 1.0) * share;
}

void MeasureDecodes(const std::vector<Codec>& codecs, unsigned cores)
{
    for (const Codec& c : codecs) {
        std::printf("\n%s: %d frames of %u x %u, %.1f MB\n", c.title, kFrames, kSide, kSide,
                    double(QFileInfo(Q(Path(c.file))).size()) / 1e6);
        const bool baseline = c.kind == Codec::Baseline;
        const bool j2k = c.kind == Codec::J2K;   // dcmtk in Debian has no JPEG 2000 codec
        const int tolerance = c.tolerance;
        // The comparisons come before any timing, so a codec that gives wrong pixels never gets a
        // figure.
        const std::vector<uint8_t> ours = OursFrame(c);
        if (!j2k)
            Compare(c, "dcmtk", ours, DcmtkFrame(c), tolerance);
        Compare(c, "gdcm", ours, GdcmFrame(c), tolerance);
        std::vector<std::vector<uint8_t>> streams;
        tjhandle tj = nullptr;
        std::vector<uint8_t> out(FrameBytes(c));
        if (baseline) {
            // The streams are taken out of the file beforehand, so TurboJPEG's times hold neither
            // reading nor parsing.
            streams = FrameStreams(c);
            tj = tjInitDecompress();
            if (!tj || !TurboDecode(tj, streams[kCheckFrame], c.samples, out.data()))
                Fail("tjDecompress2 failed on frame 100");
            Compare(c, "tjDecompress2", ours, out, tolerance);
        }
        const std::string path = Path(c.file);
        const QString pathQ = Q(path);
        std::vector<Figure> rows{{"ours", "CDicomFile::OpenAndDecode, every frame", [&] {
                                      CDicomFile f;
                                      // Success needs all 200 frames present: each image pointer
                                      // is checked, so an undecoded frame cannot shorten our time
                                      // unnoticed.
                                      if (!f.OpenAndDecode(pathQ, true) || f.m_nFrameCount != uint32_t(kFrames))
                                          return false;
                                      for (uint32_t n = 0; n < f.m_nFrameCount; ++n)
                                          if (!f.m_ppFrameImages[n])
                                              return false;
                                      return true;
                                  }}};
        if (!j2k)
            rows.push_back({"dcmtk", "loadFile + chooseRepresentation(explicit LE)", [&] {
                                DcmFileFormat ff;
                                return ff.loadFile(path.c_str()).good()
                                    && ff.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good();
                            }});
        rows.push_back({"gdcm", "gdcm::ImageReader::Read + Image::GetBuffer", [&] {
                            gdcm::ImageReader r;
                            r.SetFileName(path.c_str());
                            if (!r.Read())
                                return false;
                            // A new buffer on each call, so the cost of fresh memory for the
                            // output is part of gdcm's time.
                            std::vector<char> buffer(r.GetImage().GetBufferLength());
                            return r.GetImage().GetBuffer(buffer.data());
                        }});
        if (baseline)
            rows.push_back({"turbo", "tjDecompress2 of each frame's stream in memory", [&] {
                                for (const auto& s : streams)
                                    if (!TurboDecode(tj, s, c.samples, out.data()))
                                        return false;
                                return true;
                            }});
        // Row 0 is ours, and the goals and the one-thread group below take the peers by position.
        // For the baseline codecs the TurboJPEG row must stay last, as it is fetched with
        // rows.back().
        PrintGroup("  every frame, from the file", rows);
        const double need = DecodeGoal(j2k ? 1.8 : 2.0, cores);
        char goal[120];
        std::snprintf(goal, sizeof goal, "%s: %.2fx faster than the fastest peer", c.title, need);
        // The factor is turned into a limit on our share of the time: 1.43x faster means a ratio
        // of at most 0.70. For baseline the fastest peer may be TurboJPEG, although it does not
        // read the file.
        AddGoal(goal, rows[0].ms, Fastest(rows, 1), 1.0 / need);

        // One thread, frame by frame, from a file already read: the codec alone.
        CDicomFile file;
        // Read once, outside the timing, and used by the function below, so file must live until
        // the group has been timed.
        if (!file.Read(pathQ))
            Fail("ours could not read " + c.file);
        std::vector<Figure> single{{"ours", "DecodeEncapsulatedFrame, one thread", [&] {
                                        for (uint32_t n = 0; n < uint32_t(kFrames); ++n) {
                                            MCDecodedFrame d;
                                            if (!DecodeEncapsulatedFrame(file, n, d))
                                                return false;
                                            // Each frame is released before the next one is
                                            // decoded, so no more than one is held, and the
                                            // release is part of the time.
                                            VLFree(d.data);
                                        }
                                        return true;
                                    }}};
        if (baseline) {
            // Timed again beside ours, in turns, so that both see the same load.
            single.push_back({"turbo", "tjDecompress2 of each frame's stream in memory", rows.back().run});
            PrintGroup("  frame by frame on one thread, from memory", single);
            AddGoal(std::string(c.title) + ": per frame within 1.2x of tjDecompress2", single[0].ms, single[1].ms, 1.2);
            // Not before this point: the functions in rows and single use the handle through a
            // reference, and PrintGroup above calls one of them.
            tjDestroy(tj);
        } else if (c.kind == Codec::Lossless) {
            // dcmtk and gdcm decode on one thread: ours on one thread is held against them, timed
            // again in turns beside it.
            single.push_back({"dcmtk", rows[1].what, rows[1].run});
            // Indexes 1 and 2 are dcmtk and gdcm here because the lossless codec has both rows.
            // Their times include reading the file, ours do not.
            single.push_back({"gdcm", rows[2].what, rows[2].run});
            PrintGroup("  one thread: ours frame by frame from memory, the peers from the file", single);
            AddGoal(std::string(c.title) + ": one thread within 0.5x of the fastest peer", single[0].ms,
                    Fastest(single, 1), 0.5);
        } else {
            PrintGroup("  frame by frame on one thread, from memory", single);
        }
    }
}

void MeasureBitmap()
{
    CDicomFile file;
    if (!file.OpenOnDemand(Q(Path(kMultiFrame)), true))
        Fail("ours could not open the multi-frame file");
    // Decoded before the timing starts. The image stays with file, which is why file is kept for
    // the whole function.
    const MCImage* image = file.GetDecodedFrame(kCheckFrame);
    // The memcpy below reads 512 x 512 x 2 bytes from the image, so another width is refused.
    if (!image || image->GetWidth() != kSide)
        Fail("ours could not decode frame 100 of the multi-frame file");
    const size_t bytes = kSlicePixels * 2;
    std::vector<unsigned char> copy(bytes);
    std::vector<Figure> rows{
        {"ours", "MCBitmap of the frame (window, 8-bit)", [&] {
             // A new bitmap for each call, so its memory and its release count as well as the
             // conversion of the pixels.
             MCBitmap bmp(image, false);
             Keep(bmp.GetDib());
             return bmp.GetDib() != nullptr;
         }},
        {"bound", "memcpy of the frame (512 KB)", [&] {
             std::memcpy(copy.data(), image->GetPixels(), bytes);
             Keep(copy.data());
             return true;
         }},
    };
    PrintGroup("Display bitmap of frame 100 (512 x 512, 16-bit)", rows);
    AddGoal("display bitmap: within 1.5x of memcpy", rows[0].ms, rows[1].ms, 1.5);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string fixtures, only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A count that is not a number becomes 0 in atoi and is raised to 1, so there is at least
        // one run.
        if (a == "--runs" && i + 1 < argc)
            g_runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--fixtures" && i + 1 < argc)
            fixtures = argv[++i];
        else if (a == "--only" && i + 1 < argc
                 && (std::strcmp(argv[i + 1], "reads") == 0 || std::strcmp(argv[i + 1], "decodes") == 0
                     || std::strcmp(argv[i + 1], "bitmap") == 0 || std::strcmp(argv[i + 1], "lossless") == 0))
            only = argv[++i];
        else {
            // Also reached when an option lacks its value or --only names an unknown part.
            std::fprintf(stderr, "usage: %s [--runs N] [--fixtures DIR] [--only reads|decodes|lossless|bitmap]\n",
                         argv[0]);
            return 2;
        }
    }
    // The allocator as the program sets it once it holds frames, for every contender alike.
    VLKeepFrameBlocksInHeap();
    // Messages from the libraries would cost time inside the measured calls and break up the
    // tables.
    OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
    gdcm::Trace::WarningOff();
    gdcm::Trace::DebugOff();
    // dcmtk finds its codecs in a global register. The encoders are needed by MakeFixtures and the
    // decoders by the checks and timings, so all four come before both.
    DJEncoderRegistration::registerCodecs();
    DJDecoderRegistration::registerCodecs();
    DcmRLEEncoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();

    if (fixtures.empty()) {
        g_temp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vl_bench_peers_XXXXXX"));
        if (!g_temp->isValid())
            Fail("no temporary folder");
        g_dir = g_temp->path().toStdString();
    } else {
        if (!QDir().mkpath(Q(fixtures)))
            Fail("cannot make " + fixtures);
        // Made absolute, as the paths built from it go to three libraries and to open(2).
        g_dir = QDir(Q(fixtures)).absolutePath().toStdString();
    }
    // hardware_concurrency may return 0 when the number is unknown; that counts as one core, which
    // gives the lowest goal.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("VLViewer beside dcmtk %s, gdcm %s and libjpeg-turbo's TurboJPEG, in one process\n",
                OFFIS_DCMTK_VERSION_STRING, gdcm::Version::GetVersion());
    std::printf("cores: %u; medians of %d runs; last column: our time over that row's (below 1: ours is "
                "faster)\n",
                cores, g_runs);
    std::printf("decode goals on %u cores: %.2fx faster than the fastest peer (JPEG 2000 %.2fx); 2x and 1.8x at "
                "8 cores\n",
                cores, DecodeGoal(2.0, cores), DecodeGoal(1.8, cores));
    const auto made = Clock::now();
    // Needed for each choice of --only, so even a run for the bitmap alone first makes the files
    // that are missing.
    const std::vector<Codec> codecs = MakeFixtures();
    std::printf("fixtures in %s (%.1f s)\n", g_dir.c_str(), Ms(made, Clock::now()) / 1000.0);
    std::fflush(stdout);

    if (only.empty() || only == "reads")
        MeasureReads();
    if (only.empty() || only == "decodes")
        MeasureDecodes(codecs, cores);
    if (only == "lossless")
        MeasureDecodes({codecs.front()}, cores);
    if (only.empty() || only == "bitmap")
        MeasureBitmap();

    // Counts the goals whose ratio is above the limit, for the summary line only; the exit status
    // stays 0.
    int missed = 0;
    std::printf("\nGoals\n");
    for (const Goal& g : g_goals) {
        std::printf("  %-7s %s (%.2f, at most %.2f)\n", g.ratio <= g.most ? "met" : "NOT MET", g.text.c_str(), g.ratio,
                    g.most);
        missed += g.ratio > g.most;
    }
    std::printf("  %d of %zu met; a 2,000-file series to its first image: bench_document_series "
                "(BM_FolderToFirstImage)\n",
                int(g_goals.size()) - missed, g_goals.size());
    // The registers are emptied only after the last decoding, since chooseRepresentation depends
    // on them.
    DcmRLEDecoderRegistration::cleanup();
    DcmRLEEncoderRegistration::cleanup();
    DJDecoderRegistration::cleanup();
    DJEncoderRegistration::cleanup();
    return 0;
}
