// The VTK volume: every frame's bytes in one file read back by VTK's own raw reader, the
// replace / append / cancel question, the typed extension, and writes that fail leaving the
// old file as it was.
#include "export/vtkexport.h"

#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "export/exportcommands.h"
#include "platform/pathparts.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Unsigned 16-bit frames of distinct random samples, no rescale.
const char* kWriteVolume = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n, w, h = sys.argv[1], *map(int, sys.argv[2:5])
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'Vtk^Test'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = h; ds.Columns = w; ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15
ds.PixelRepresentation = 0; ds.NumberOfFrames = n
rng = np.random.default_rng(5)
ds.PixelData = rng.integers(0, 65536, size=(n, h, w)).astype('<u2').tobytes()
ds.save_as(path, write_like_original=False)
)PY";

class VtkExport : public testing::Test {
protected:
    // Gives the shell a profile inside the scratch directory, so the export folder that the
    // command remembers goes into the test's own file.
    void SetUp() override { AppShell().UseProfile(std::make_unique<MCProfile>(m_dir.file("profile.ini"))); }
    QString WriteVolume(const QString& name, int frames, int w, int h)
    {
        const QString path = m_dir.file(name);
        const vltest::ToolResult r = vltest::RunPython(
            kWriteVolume, {path, QString::number(frames), QString::number(w), QString::number(h)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return path;
    }
    // Returns a handler that the modal driver calls once the dialog is open. The path is captured
    // by value because callers pass temporaries that are gone by then.
    static std::function<void(QWidget*)> SaveAs(const QString& path)
    {
        return [path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog);
            vltest::TypeIntoFileDialog(dialog, path);
            // accept is protected in QFileDialog but public in QDialog, so the call goes through
            // the base class; being virtual, it still runs the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();
        };
    }
    // Returns a handler that stores the box's text and clicks the given button. text is written
    // when the box appears, so the string has to outlive the run.
    static std::function<void(QWidget*)> Answer(QMessageBox::StandardButton button, QString* text)
    {
        return [button, text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            *text = box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            box->button(button)->click();
        };
    }
    vltest::ScratchDir m_dir;
};

// 20 frames of 512 x 512: 10,485,760 bytes that vtkImageReader2, told the extent, 16 bits and
// little endian, reads into the scalars of pydicom's frames.
TEST_F(VtkExport, VolumeReadByVtkEqualsPydicomFrames)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "vtk");
    const QString dcm = WriteVolume("vol.dcm", 20, 512, 512);
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dcm));
    const QString out = m_dir.file("vol.bin");
    ASSERT_TRUE(WriteVolumeFile(doc, out, false));
    // 20 x 512 x 512 samples of two bytes, so the file holds nothing besides the samples.
    EXPECT_EQ(QFile(out).size(), 10485760);
    // Extents are inclusive, hence 511 and 19. FileLowerLeftOn makes VTK take the first row in the
    // file as y = 0; without it the reader flips each slice and the comparison with pydicom's rows
    // fails.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom, vtk
from vtk.util.numpy_support import vtk_to_numpy
want = pydicom.dcmread(sys.argv[1]).pixel_array
reader = vtk.vtkImageReader2()
reader.SetFileName(sys.argv[2])
reader.SetFileDimensionality(3)
reader.SetDataExtent(0, 511, 0, 511, 0, 19)
reader.SetDataScalarTypeToUnsignedShort()
reader.SetDataByteOrderToLittleEndian()
reader.SetNumberOfScalarComponents(1)
reader.FileLowerLeftOn()
reader.Update()
got = vtk_to_numpy(reader.GetOutput().GetPointData().GetScalars()).reshape(20, 512, 512)
assert got.dtype == np.uint16, got.dtype
assert (got == want).all()
print('same')
)PY",
                                                   {dcm, out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "same");
}

// head.vtk gives head.bin; on an existing file No appends after the old bytes, Cancel leaves
// it, Yes replaces it; the folder is remembered and the current folder kept.
TEST_F(VtkExport, CommandAsksToReplaceAppendOrCancel)
{
    VL_REQUIRE_PYDICOM();
    VLRegisterExportCommands();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteVolume("small.dcm", 3, 8, 4)));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("out"));
    // The trailing slash matters: the profile entry checked below is compared with this string,
    // slash included.
    const QString folder = m_dir.file("out") + '/', bin = folder + "head.bin", before = GetCurrentFolderPath();
    // Runs the command once with a queue of answers, one for each dialog in order. The driver has
    // to exist before OnCommand, because the command blocks in its dialogs. Done shows that the
    // expected dialogs all came up, and the command reports true even when the user cancels.
    const auto run = [&](std::deque<std::function<void(QWidget*)>> answers) {
        vltest::ModalDriver driver(std::move(answers));

        EXPECT_TRUE(doc.Commands().OnCommand(vlshell::kCmdVolumeForVtk));
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(GetCurrentFolderPath(), before);
    };
    run({SaveAs(folder + "head.vtk")});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"head.bin"});
    const QByteArray volume = vltest::ReadFileBytes(bin);
    // 3 frames of 8 x 4 at two bytes per sample: 192 bytes.
    EXPECT_EQ(volume.size(), 3 * 8 * 4 * 2);
    EXPECT_EQ(AppShell().GetProfile().GetProfileString("Settings", "VTK Export Directory"), folder);

    QString question;
    // head.vtk itself never exists, so the question shows that the check is made on the final
    // name, head.bin.
    run({SaveAs(folder + "head.vtk"), Answer(QMessageBox::No, &question)});
    EXPECT_EQ(question, "This file already exists. Do you want to replace the existing file?\n\n"
                        "Press YES to replace the file\nPress NO to append data to this file\n"
                        "Press CANCEL to stop the export");
    // Each run builds on the file left by the one before: 384 bytes after No, still 384 after
    // Cancel, and 192 again after Yes.
    EXPECT_EQ(vltest::ReadFileBytes(bin), volume + volume);

    run({SaveAs(folder + "head.vtk"), Answer(QMessageBox::Cancel, &question)});
    EXPECT_EQ(vltest::ReadFileBytes(bin), volume + volume);
    run({SaveAs(folder + "head.vtk"), Answer(QMessageBox::Yes, &question)});
    EXPECT_EQ(vltest::ReadFileBytes(bin), volume);
    // Hidden files are listed as well, so a temporary left behind by the replacement would show.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"head.bin"});
}

// A write stopped by the file-size limit: an append is cut back to the old length, a
// replacement leaves the old file and no temporary, a new file is not made.
TEST_F(VtkExport, FileSizeLimitLeavesTheOldFile)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteVolume("lim.dcm", 4, 64, 64)));   // 32,768 bytes
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(doc.m_ImageSet.GetFrameImageAt(i));   // decoded before the child starts
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("lim"));
    const QString folder = m_dir.file("lim") + '/';
    // With 1,000 bytes already there, the append would need 33,768 bytes and passes the 20,000
    // limit partway through. The volume alone is 32,768 bytes, so the replacement and the new file
    // hit the limit too.
    const QByteArray old(1000, 'o');
    ASSERT_TRUE(vltest::WriteFileBytes(folder + "append.bin", old));
    ASSERT_TRUE(vltest::WriteFileBytes(folder + "replace.bin", old));
    // The limited writes run in a child process, so the limit cannot disturb this test's later
    // writes or other tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The || goes on to the next write only while the previous one has failed. An unexpected
        // success stops the chain and turns into exit status 1.
        const bool any = vltest::UnderFileSizeLimit(20000, [&] {
            return WriteVolumeFile(doc, folder + "append.bin", true) ||
                   WriteVolumeFile(doc, folder + "replace.bin", false) ||
                   WriteVolumeFile(doc, folder + "new.bin", false);
        });
        // _exit leaves at once, without running the exit handlers and static destructors that the
        // child inherited from the test program.
        _exit(any ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells an ordinary exit from death by signal. Exceeding the file-size limit raises SIGXFSZ,
    // which ends the process by default, so a write has to fail with an error rather than kill the
    // program.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(vltest::ReadFileBytes(folder + "append.bin"), old);
    EXPECT_EQ(vltest::ReadFileBytes(folder + "replace.bin"), old);
    // new.bin must be absent, and listing hidden files also rules out a hidden temporary.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"append.bin", "replace.bin"}));
    // Without the limit the append lands after the old bytes.
    ASSERT_TRUE(WriteVolumeFile(doc, folder + "append.bin", true));
    EXPECT_EQ(QFile(folder + "append.bin").size(), 1000 + 32768);
    EXPECT_EQ(vltest::ReadFileBytes(folder + "append.bin").left(1000), old);
}

TEST(VtkExportNames, TheFileAlwaysEndsInBin)
{
    EXPECT_EQ(VolumeFileName("/a/head.vtk"), "/a/head.bin");
    EXPECT_EQ(VolumeFileName("/a/a.b.c"), "/a/a_b.bin");
    EXPECT_EQ(VolumeFileName("/a/plain"), "/a/plain.bin");
}

}  // namespace
