// Headerless frame files: 16-bit TIFF against tiffinfo and PIL, RAW against numpy windowing
// pydicom's pixels, binary files against pydicom's pixel bytes, their names, the commands'
// dialogs and remembered folders, and writes that fail leaving no partial file.
#include "export/rawfiles.h"

#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "export/exportcommands.h"
#include "imaging/mcimage.h"
#include "imaging/tiff16file.h"
#include "platform/pathparts.h"
#include "support/qtapptest.h"
#include "support/recordingshell.h"
#include "support/testsupport.h"
#include "ui/uishell.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Unsigned frames without rescale (so the frame's samples are pydicom's pixel values):
// argv path, frames, columns, rows, bits (8 or 16), window center, window width.
const char* kWriteFrames = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n, w, h, bits, c, ww = sys.argv[1], *map(int, sys.argv[2:8])
signed = len(sys.argv) > 8 and sys.argv[8] == 'signed'

ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'Raw^Test'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = h; ds.Columns = w; ds.BitsAllocated = bits; ds.BitsStored = bits; ds.HighBit = bits - 1
ds.PixelRepresentation = 1 if signed else 0
ds.WindowCenter = str(c); ds.WindowWidth = str(ww)
if n > 1: ds.NumberOfFrames = n
rng = np.random.default_rng(11)
top = 255 if bits == 8 else 4000
if signed:
    # Air, the most negative and the highest samples appear in every frame.
    px = rng.integers(-1024, 3001, size=(n, h, w)).astype('<i2')
    px[:, 0, :3] = [-1024, -32768, 32767]
    ds.PixelData = px.tobytes()
else:
    ds.PixelData = rng.integers(0, top + 1, size=(n, h, w)).astype(np.uint8 if bits == 8 else '<u2').tobytes()
ds.save_as(path, write_like_original=False)
)PY";

// Records the messages instead of showing them.
class RawFiles : public testing::Test {
protected:
    // The profile goes to a scratch file, since the commands store their folders in it. Overlays
    // are switched off because the RAW files are compared with the window of the bare pixels, and
    // the shell is replaced so that errors can be read as a list.
    void SetUp() override
    {
        AppShell().UseProfile(std::make_unique<MCProfile>(m_dir.file("profile.ini")));
        ShowToggles(false);
        SetUiShell(&m_shell);
    }
    void TearDown() override
    {
        // m_shell is destroyed with the fixture, so the global shell must be cleared first.
        SetUiShell(nullptr);
        ShowToggles(true);
    }
    static void ShowToggles(bool on)
    {
        // The switches belong to the application and outlast the test. TearDown turns all four on,
        // whatever they were before.
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = on;
        AppShell().m_bShowROIs = on;
    }
    // The default window of 2000/4000 suits the 16-bit samples, which run from 0 to 4000. Signed
    // frames need bits at 16, because the script writes them as 16-bit values whatever it is
    // given.
    QString WriteFrames(const QString& name, int frames, int w, int h, int bits, int center = 2000,
                        int width = 4000, bool isSigned = false)
    {
        const QString path = m_dir.file(name);
        const vltest::ToolResult r = vltest::RunPython(
            kWriteFrames, {path, QString::number(frames), QString::number(w), QString::number(h), QString::number(bits),
                           QString::number(center), QString::number(width), isSigned ? "signed" : "unsigned"});
        // Not fatal, so the path comes back even when the script failed; the test then stops where
        // it opens the document.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return path;
    }
    // Sorted by name and complete for ordinary files, so comparing it with a list also shows a
    // temporary file that was left behind.
    QStringList FilesIn(const QString& folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    QString MakeFolder(const char* name) const
    {
        EXPECT_TRUE(QDir(m_dir.path()).mkpath(QLatin1String(name)));
        // The trailing slash lets callers append a file name directly, and it is also the form in
        // which the remembered folders are compared.
        return m_dir.file(QLatin1String(name)) + '/';
    }
    vltest::ScratchDir m_dir;
    vltest::RecordingShell m_shell;
};

// The byte table of a 256 x 256 file: header, ten entries, no further directory.
QByteArray ExpectedTiffHead(uint32_t w, uint32_t h)
{
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end.
    QByteArray b("II*\0\x08\0\0\0\x0A\0", 10);
    const struct {
        uint16_t tag, type;
        // 273 is the offset of the pixel data: 10 bytes up to the first entry, ten entries of 12
        // bytes and 4 closing bytes make 134. 279 is the byte count, two bytes for each pixel.
        uint32_t value;
    } entries[] = {{254, 4, 0}, {256, 3, w}, {257, 3, h},   {258, 3, 16},    {259, 3, 1},
                   {262, 3, 1}, {273, 3, 134}, {277, 3, 1}, {278, 3, h}, {279, 4, w * h * 2}};
    for (const auto& e : entries) {
        // Each entry is three little-endian words: tag with type above it, a count of 1, and the
        // value. For tag 256 of type 3 the first word is 0x00030100, written as 00 01 03 00.
        const uint32_t words[] = {e.tag | (uint32_t(e.type) << 16), 1, e.value};
        for (const uint32_t v : words)
            for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    }
    b.append(QByteArray(4, '\0'));
    return b;
}

TEST_F(RawFiles, Tiff16OfA256SquareFrameAgainstTiffinfoAndPil)
{
    VL_REQUIRE_TOOL("tiffinfo");
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
    const QString dcm = WriteFrames("sq.dcm", 1, 256, 256, 16);
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dcm));
    const QString out = m_dir.file("sq.tif");
    // The result is the number of files written. A single frame keeps the name as given, without a
    // number.
    EXPECT_EQ(ExportFramesAsTiff16(doc, m_dir.file("sq.tif")), 1);
    const QByteArray bytes = vltest::ReadFileBytes(out);
    // 134 bytes of head and 256 x 256 x 2 = 131072 bytes of samples.
    ASSERT_EQ(bytes.size(), 131206);
    // Compared as hex so that a failure prints bytes that can be read.
    EXPECT_EQ(bytes.left(134).toHex(' '), ExpectedTiffHead(256, 256).toHex(' '));

    // -s lists the strip's offset and byte count too: with them, every one of the ten tags.
    const vltest::ToolResult info = vltest::RunTool("tiffinfo", {"-s", out});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    const QString text = QString::fromLatin1(info.out);
    for (const char* line : {"Subfile Type: (0 = 0x0)", "Image Width: 256 Image Length: 256", "Bits/Sample: 16",
                             "Compression Scheme: None", "Photometric Interpretation: min-is-black",
                             "Samples/Pixel: 1", "Rows/Strip: 256", "1 Strips:", "0: [     134,   131072]"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    // tiffinfo writes its warnings to stderr, so an empty stream means that it had nothing to
    // object to.
    EXPECT_TRUE(info.err.isEmpty()) << info.err.toStdString();
    const vltest::ToolResult pil = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from PIL import Image
im = Image.open(sys.argv[2])
assert im.mode == 'I;16', im.mode
assert len(im.tag_v2) == 10, sorted(im.tag_v2)
got = np.asarray(im).astype(np.uint16)
want = pydicom.dcmread(sys.argv[1]).pixel_array
assert got.shape == want.shape and (got == want).all()
print('same')
)PY",
                                                     {dcm, out});
    EXPECT_EQ(pil.exitCode, 0) << pil.err.toStdString();
    EXPECT_EQ(pil.out.trimmed(), "same");

    // Round trip through the program's own reader, whose result the caller owns. It must give back
    // the same bytes as the frame.
    std::unique_ptr<MCImage> back(ReadTiff16File(out));
    ASSERT_TRUE(back);
    const MCImage* frame = doc.m_ImageSet.GetFrameImageAt(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(FramePixelBytes(*back).toByteArray(), FramePixelBytes(*frame).toByteArray());
}

// Signed samples carry SampleFormat 2 as the eleventh entry: tiffinfo names it, PIL reads the
// stored values signed and the program's reader gives a signed image of the same samples.
TEST_F(RawFiles, Tiff16OfSignedSamplesSaysSoToTiffinfoPilAndItsOwnReader)
{
    VL_REQUIRE_TOOL("tiffinfo");
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
    const QString dcm = WriteFrames("ct.dcm", 1, 40, 30, 16, 40, 400, true);
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dcm));
    const MCImage* frame = doc.m_ImageSet.GetFrameImageAt(0);
    // Without a signed frame the rest would only repeat the unsigned case.
    ASSERT_TRUE(frame && frame->IsSigned());
    const QString out = m_dir.file("ct.tif");
    EXPECT_EQ(ExportFramesAsTiff16(doc, out), 1);
    const QByteArray bytes = vltest::ReadFileBytes(out);
    // The extra entry adds 12 bytes to the head, 134 + 12 = 146, and so moves the samples along;
    // tiffinfo must show the same offset.
    ASSERT_EQ(bytes.size(), 146 + 40 * 30 * 2);

    const vltest::ToolResult info = vltest::RunTool("tiffinfo", {"-s", out});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    const QString text = QString::fromLatin1(info.out);
    for (const char* line : {"Image Width: 40 Image Length: 30", "Bits/Sample: 16", "Sample Format: signed integer",
                             "0: [     146,     2400]"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(info.err.isEmpty()) << info.err.toStdString();
    // The frame holds -1024, -32768 and 32767 in its first row. Read as unsigned they would come
    // out as 64512, 32768 and 32767, so a wrong sample format shows at once.
    const vltest::ToolResult pil = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from PIL import Image
im = Image.open(sys.argv[2])
# Signed 16-bit samples open as I;16S, or widened to 32-bit I by this PIL; never as unsigned I;16.
assert im.mode in ('I;16S', 'I'), im.mode
assert im.tag_v2[339] in (2, (2,)), im.tag_v2.get(339)
got = np.asarray(im)
want = pydicom.dcmread(sys.argv[1]).pixel_array
assert want.dtype == np.int16 and want.min() == -32768 and (want == -1024).any()
assert got.shape == want.shape and (got.astype(np.int32) == want.astype(np.int32)).all(), (got[0, :3], want[0, :3])
print('same')
)PY",
                                                     {dcm, out});
    EXPECT_EQ(pil.exitCode, 0) << pil.err.toStdString();
    EXPECT_EQ(pil.out.trimmed(), "same");

    std::unique_ptr<MCImage> back(ReadTiff16File(out));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsSigned());
    EXPECT_EQ(FramePixelBytes(*back).toByteArray(), FramePixelBytes(*frame).toByteArray());
}

// Sides past the SHORT entries, other depths and no image give no file; an older file stays.
TEST_F(RawFiles, Tiff16WritesNothingItCannotDescribe)
{
    // One buffer serves the three 16-bit images, as each has at most 70000 pixels in a single row
    // or column.
    const std::vector<uint16_t> samples(70000, 7);
    const MCImage wide(samples.data(), 70000, 1, 16, false, 0, 0), tall(samples.data(), 1, 70000, 16, false, 0, 0);
    // 65535 is the largest number a 16-bit SHORT holds, so this side is the last that fits; 70000
    // does not.
    const MCImage edge(samples.data(), 65535, 1, 16, false, 0, 0);
    const std::vector<uint8_t> grey(16, 1);
    const MCImage eight(grey.data(), 4, 4, 8, false, 128, 256);
    const QString path = m_dir.file("old.tif");
    ASSERT_TRUE(vltest::WriteFileBytes(path, "older"));
    // The cast gives all entries of the list one type; a bare nullptr would not compile here.
    for (const MCImage* image : {&wide, &tall, &eight, static_cast<const MCImage*>(nullptr)}) {
        EXPECT_TRUE(Tiff16FileBytes(image).isEmpty());
        EXPECT_FALSE(WriteTiff16File(path, image));
        // The refusal has to come before the target is touched.
        EXPECT_EQ(vltest::ReadFileBytes(path), QByteArray("older"));
    }
    // The edge case shows that the limit is not drawn too tight: 134 + 131070 bytes.
    EXPECT_EQ(Tiff16FileBytes(&edge).size(), 134 + 65535 * 2);
    EXPECT_EQ(FilesIn(m_dir.path()), QStringList{"old.tif"});
}

// One frame gives x.raw, three give x_0001.raw..x_0003.raw and a.b.raw gives a_b_0001.raw;
// each file is the frame's window over pydicom's pixels as R, G, B.
TEST_F(RawFiles, RawFilesAreTheFramesWindowAsRgb)
{
    VL_REQUIRE_PYDICOM();
    const QString one = MakeFolder("one"), three = MakeFolder("three");
    // Window 2000/3000 runs from 500 to 3499 over samples from 0 to 4000, so black, white and the
    // slope between them all occur. The second window, 1500/2500, runs from 250 to 2749.
    const QString dcm1 = WriteFrames("r1.dcm", 1, 512, 400, 16, 2000, 3000);
    const QString dcm3 = WriteFrames("r3.dcm", 3, 64, 40, 16, 1500, 2500);
    CVarloDICOMDoc doc1, doc3;
    ASSERT_TRUE(doc1.OnOpenDocument(dcm1));
    ASSERT_TRUE(doc3.OnOpenDocument(dcm3));
    EXPECT_EQ(ExportFramesAsRaw(doc1, one + "x.raw"), 1);
    EXPECT_EQ(ExportFramesAsRaw(doc3, three + "x.raw"), 3);
    EXPECT_EQ(ExportFramesAsRaw(doc3, three + "a.b.raw"), 3);
    EXPECT_EQ(FilesIn(one), QStringList{"x.raw"});
    EXPECT_EQ(FilesIn(three), QStringList({"a_b_0001.raw", "a_b_0002.raw", "a_b_0003.raw", "x_0001.raw",
                                           "x_0002.raw", "x_0003.raw"}));
    // 512 x 400 pixels at three bytes each.
    EXPECT_EQ(QFile(one + "x.raw").size(), 614400);
    EXPECT_TRUE(m_shell.errors.isEmpty());

    // Takes the data set and then the files in frame order, and checks size and all three
    // channels. With window 2000/3000 a sample of 2000 gives 0.5 / 2999 + 0.5, times 255, plus
    // 0.5, which rounds down to 128.
    const char* compare = R"PY(
import sys, numpy as np, pydicom
ds = pydicom.dcmread(sys.argv[1])
px = ds.pixel_array.reshape(-1, ds.Rows, ds.Columns).astype(np.int64)
c, w = float(ds.WindowCenter), float(ds.WindowWidth)
# The linear VOI function of DICOM, rounded to the nearest level.
y = np.floor(((px - (c - 0.5)) / (w - 1) + 0.5) * 255 + 0.5)
y = np.where(px <= c - 0.5 - (w - 1) / 2, 0, np.where(px > c - 0.5 + (w - 1) / 2, 255, y))
want = np.clip(y, 0, 255).astype(np.uint8)
for k, f in enumerate(sys.argv[2:]):
    got = np.fromfile(f, dtype=np.uint8)
    assert got.size == ds.Rows * ds.Columns * 3, (f, got.size)
    got = got.reshape(ds.Rows, ds.Columns, 3)
    for ch in range(3):
        bad = np.count_nonzero(got[:, :, ch] != want[k])
        assert bad == 0, (f, ch, bad)
print('same')
)PY";
    vltest::ToolResult r = vltest::RunPython(compare, {dcm1, one + "x.raw"});
    // The word is printed only after every assertion has held; otherwise stderr names the file,
    // the channel and the number of wrong pixels.
    EXPECT_EQ(r.out.trimmed(), "same") << r.err.toStdString();
    r = vltest::RunPython(compare, {dcm3, three + "x_0001.raw", three + "x_0002.raw", three + "x_0003.raw"});
    EXPECT_EQ(r.out.trimmed(), "same") << r.err.toStdString();
}

// 8-bit frames give W x H bytes, 16-bit frames 2 x W x H, each equal to pydicom's pixel bytes.
TEST_F(RawFiles, BinaryFilesAreThePixelBytes)
{
    VL_REQUIRE_PYDICOM();
    for (const int bits : {8, 16}) {
        const QString folder = MakeFolder(bits == 8 ? "b8" : "b16");
        // The window 128/256 must leave no trace in the files: 16-bit samples reach 4000, so bytes
        // that had been windowed would differ from the stored ones.
        const QString dcm = WriteFrames(QStringLiteral("b%1.dcm").arg(bits), 3, 30, 20, bits, 128, 256);
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(dcm));
        EXPECT_EQ(ExportFramesAsBinary(doc, folder + "s.bin"), 3);
        EXPECT_EQ(FilesIn(folder), QStringList({"s_0001.bin", "s_0002.bin", "s_0003.bin"}));
        // The sizes are 30 x 20 = 600 bytes for 8 bits and 1200 for 16. Samples are compared in
        // little-endian order whatever the machine.
        const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
ds = pydicom.dcmread(sys.argv[1])
px = ds.pixel_array.reshape(-1, ds.Rows, ds.Columns).astype('<u2' if ds.BitsAllocated == 16 else np.uint8)
for k, f in enumerate(sys.argv[2:]):
    got = open(f, 'rb').read()
    assert len(got) == ds.Rows * ds.Columns * ds.BitsAllocated // 8, (f, len(got))
    assert got == px[k].tobytes(), f
print('same')
)PY",
                                                       {dcm, folder + "s_0001.bin", folder + "s_0002.bin",
                                                        folder + "s_0003.bin"});
        EXPECT_EQ(r.out.trimmed(), "same") << bits << r.err.toStdString();
    }
}

// A missing folder: RAW says "I cannot create file" for every frame and goes on; binary says
// "File creation error" once and ends; neither leaves a file.
TEST_F(RawFiles, FilesThatCannotBeCreated)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames("f.dcm", 3, 16, 8, 16)));
    const QString missing = m_dir.file("nowhere/x.raw");
    EXPECT_EQ(ExportFramesAsRaw(doc, missing), 0);
    // Three frames, three messages: one failure does not stop the loop over the frames.
    EXPECT_EQ(m_shell.errors, QStringList(3, "I cannot create file"));
    // Cleared so that the binary export's single message can be compared alone.
    m_shell.errors.clear();
    EXPECT_EQ(ExportFramesAsBinary(doc, m_dir.file("nowhere/x.bin")), 0);
    EXPECT_EQ(m_shell.errors, QStringList{"File creation error"});
    // The exports do not create the folder for the user either.
    EXPECT_FALSE(QDir(m_dir.file("nowhere")).exists());
}

// A write stopped by the file-size limit leaves an older file of the name as it was and no
// temporary beside it.
TEST_F(RawFiles, FileSizeLimitLeavesTheOlderFiles)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    // 200 x 100 frames give 40134 bytes of TIFF, 60000 of RAW and 40000 of binary, all far above
    // the limit of 4096, so each write has to stop part way.
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames("big.dcm", 1, 200, 100, 16)));
    const QString folder = MakeFolder("lim");
    for (const char* name : {"t.tif", "t.raw", "t.bin"})
        ASSERT_TRUE(vltest::WriteFileBytes(folder + name, "older"));
    // The limit applies to a whole process, so the exports run in a child and the test's own
    // process keeps writing freely.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool any = vltest::UnderFileSizeLimit(4096, [&] {
            // The counts of written files are added, so the result is true as soon as one export
            // claims a success.
            return ExportFramesAsTiff16(doc, folder + "t.tif") + ExportFramesAsRaw(doc, folder + "t.raw") +
                       ExportFramesAsBinary(doc, folder + "t.bin") >
                   0;
        });
        // _exit leaves without running destructors or exit handlers on the child's copy of the
        // fixture and the test framework. Status 0 means that no export reported a file.
        _exit(any ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Fails if a signal ended the child, such as SIGXFSZ, which by default kills a process that
    // writes past its file-size limit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Three names and no more: no temporary file has stayed beside them.
    EXPECT_EQ(FilesIn(folder), QStringList({"t.bin", "t.raw", "t.tif"}));
    for (const char* name : {"t.tif", "t.raw", "t.bin"})
        EXPECT_EQ(vltest::ReadFileBytes(folder + name), QByteArray("older")) << name;
}

// The commands through their dialogs: offered by the current image's kind, numbered names,
// the folders remembered (the binary export keeps none), the current folder as before.
TEST_F(RawFiles, CommandsThroughTheirDialogs)
{
    VL_REQUIRE_PYDICOM();
    VLRegisterExportCommands();
    CVarloDICOMDoc doc16, doc8;
    ASSERT_TRUE(doc16.OnOpenDocument(WriteFrames("c16.dcm", 2, 20, 10, 16)));
    ASSERT_TRUE(doc8.OnOpenDocument(WriteFrames("c8.dcm", 1, 20, 10, 8, 128, 256)));
    // Expects first that the document handles the command at all, then reports whether it would be
    // offered.
    const auto enabled = [](CVarloDICOMDoc& doc, int id) {
        MCCmdUI ui(id);
        EXPECT_TRUE(doc.Commands().OnUpdateCommand(ui)) << id;
        return ui.m_bEnabled;
    };
    EXPECT_TRUE(enabled(doc16, vlshell::kCmdFramesToTiff16));
    // The 8-bit document is refused the 16-bit TIFF and the volume command, but RAW and binary are
    // open to it.
    EXPECT_FALSE(enabled(doc8, vlshell::kCmdFramesToTiff16));
    for (const int id : {vlshell::kCmdFramesToRaw, vlshell::kCmdFramesToBinary})
        EXPECT_TRUE(enabled(doc8, id));
    EXPECT_TRUE(enabled(doc16, vlshell::kCmdVolumeForVtk));
    EXPECT_FALSE(enabled(doc8, vlshell::kCmdVolumeForVtk));

    // Read before any dialog runs, to be compared after each command.
    const QString out = MakeFolder("cmd"), before = GetCurrentFolderPath();
    // Makes a driver step that types a path into the file dialog and confirms it. The path is
    // captured by value because the step runs later, from inside the dialog's loop.
    const auto saveAs = [](const QString& path) {
        return [path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog);
            vltest::TypeIntoFileDialog(dialog, path);
            static_cast<QDialog*>(dialog)->accept();
        };
    };
    const struct {
        int id;
        const char* typed;
        // Null where the command keeps no folder; the profile is then not looked at.
        const char* key;
    } cases[] = {{vlshell::kCmdFramesToTiff16, "p.q.tif", "TIFF Export Directory"},
                 {vlshell::kCmdFramesToRaw, "p.q.raw", "RAW Export Directory"},
                 {vlshell::kCmdFramesToBinary, "p.q.bin", nullptr}};
    for (const auto& c : cases) {
        // Set up before the command, which returns only after its dialog has closed.
        vltest::ModalDriver driver({saveAs(out + c.typed)});
        EXPECT_TRUE(doc16.Commands().OnCommand(c.id));
        EXPECT_TRUE(driver.Done()) << c.id;
        if (c.key) {
            // The stored folder ends in a slash, just as MakeFolder returns it.
            EXPECT_EQ(AppShell().GetProfile().GetProfileString("Settings", c.key), out) << c.key;
        }
        EXPECT_EQ(GetCurrentFolderPath(), before);
    }
    // Two frames and three commands give six files. The inner dot of the typed p.q becomes an
    // underscore before the frame number.
    EXPECT_EQ(FilesIn(out), QStringList({"p_q_0001.bin", "p_q_0001.raw", "p_q_0001.tif", "p_q_0002.bin",
                                         "p_q_0002.raw", "p_q_0002.tif"}));
    // Cancel writes nothing.
    vltest::ModalDriver cancel({[](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
    // True although the user cancels: the result says that the command was handled, not that a
    // file was written.
    EXPECT_TRUE(doc8.Commands().OnCommand(vlshell::kCmdFramesToRaw));
    EXPECT_TRUE(cancel.Done());
    EXPECT_EQ(FilesIn(out).size(), 6);
}

}  // namespace
