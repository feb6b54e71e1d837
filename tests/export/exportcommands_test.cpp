// The export commands as the user runs them: the save dialog's compression group, spin and
// favourites, Save As Image's quality, the picture exports' names and remembered folder,
// the 16-bit JPEG 2000 export with its rescale question, and the clipboard copies.
#include "export/exportcommands.h"

#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "export/frameexport.h"
#include "export/savedialog.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "pixeldata/jpeg2000file.h"
#include "platform/pathparts.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/dlgquestion.h"
#include "app/base/favorites.h"
#include "view/viewtest.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <memory>

namespace {

// Fixture for the tests that need settings or files. Each test gets its own scratch folder and a
// profile inside it, so favourites and remembered folders start empty and do not pass from one
// test to the next.
class ExportCommands : public testing::Test {
protected:
    void SetUp() override
    {
        AppShell().UseProfile(std::make_unique<MCProfile>(m_dir.file("profile.ini")));
        VLRegisterExportCommands();
        // These flags belong to the application shell, which all tests share. ClipboardCopies
        // turns one off and doesn't restore it, so they are set again before each test.
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = true;
        AppShell().m_bShowROIs = true;
    }
    // Runs the command with the dialogs answered in turn; true when every answer was used.
    static bool Run(CVarloDICOMDoc& doc, int id, std::deque<std::function<void(QWidget*)>> answers)
    {
        vltest::ModalDriver driver(std::move(answers));
        EXPECT_TRUE(doc.Commands().OnCommand(id));
        return driver.Done();
    }
    // Types the path and presses Save; quality, when given, receives the slider's first value
    // and setQuality (1 to 100) moves it.
    static std::function<void(QWidget*)> SaveAs(const QString& path, int* quality = nullptr, int setQuality = 0)
    {
        return [path, quality, setQuality](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog);
            // File dialogs without the compression group are accepted too; for them quality keeps
            // the value the caller gave it.
            if (auto* save = qobject_cast<MCSaveDialog*>(w)) {
                if (quality)
                    *quality = save->Slider()->value();
                if (setQuality)
                    save->Slider()->setValue(setQuality);
            }
            vltest::TypeIntoFileDialog(dialog, path);
            // QFileDialog makes accept protected, so it is called through QDialog, where it is
            // public; being virtual, it still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        };
    }
    // The file name is fixed, so a second call in the same test replaces the first file. The
    // frames are 40 wide and 30 high, the size the clipboard tests count on.
    QString WriteFrames(int frames)
    {
        const QString path = m_dir.file("frames.dcm");
        EXPECT_TRUE(viewtest::WriteMultiFrame(path, frames, 40, 30));
        return path;
    }
    vltest::ScratchDir m_dir;
};

TEST_F(ExportCommands, CompressionGroupFollowsTheFileTypeAndTheSpinClamps)
{
    MCSaveDialog dialog(QStringLiteral("jpg"), QString(), MCFileDialogBase::kOverwritePrompt,
                        QStringLiteral("JPEG File(s) (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp|"
                                       "HTML Files (*.htm)|*.htm|jpeg lower case (*.jpe)|*.jpe||"));
    // The value starts at the upper limit, so the first stepUp further down already tests the
    // clamp.
    dialog.m_nCompression = 100;
    dialog.Prepare();
    dialog.show();
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(types);
    // In filter order: *.jpg on, *.bmp off, *.htm on, *.jpe off. The last one shows that the word
    // jpeg in a label does not turn the group on.
    const bool expected[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        types->setCurrentIndex(i);
        EXPECT_EQ(dialog.Slider()->isEnabled(), expected[i]) << i;
        EXPECT_EQ(dialog.Group()->isEnabled(), expected[i]) << i;
    }
    // The loop ended on *.jpe, which turned the slider off. The flag overrides the file type, but
    // setting the member alone refreshes nothing, hence the call to UpdateCompressionState.
    dialog.m_bCompressionAlways = 1;
    dialog.UpdateCompressionState();
    EXPECT_TRUE(dialog.Slider()->isEnabled());
    types->setCurrentIndex(0);

    // Up at 100 keeps 100, down at 1 keeps 1; slider, value box and member agree.
    dialog.Spin()->stepUp();
    EXPECT_EQ(dialog.m_nCompression, 100);
    // From 2 the two steps down give 1 and again 1. The stepUp that follows must then give 2; a
    // spin that had secretly counted on to 0 would give 1.
    dialog.Slider()->setValue(2);
    dialog.Spin()->stepDown();
    dialog.Spin()->stepDown();
    EXPECT_EQ(dialog.m_nCompression, 1);
    EXPECT_EQ(dialog.Slider()->value(), 1);
    EXPECT_EQ(dialog.ValueBox()->text(), QStringLiteral("1"));
    dialog.Spin()->stepUp();
    EXPECT_EQ(dialog.Slider()->value(), 2);

    dialog.resize(720, 480);
    QDir(QDir::currentPath()).mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(dialog.grab().save(QDir::current().filePath(QStringLiteral("screenshots/save_dialog.png"))));
}

// A, B and C stored; Remove Favorite from B moves C to "0002" and leaves "0003" as it was.
TEST_F(ExportCommands, RemoveFavoriteOfTheDialogsFolder)
{
    QStringList folders;
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QLatin1String(name)));
        // The slash at the end matters, because the stored entries are compared with these strings
        // as they are.
        folders << m_dir.file(QLatin1String(name)) + '/';
        ASSERT_TRUE(AddFavoriteDirectory(folders.back()));
    }
    MCSaveDialog dialog(QStringLiteral("jpg"), QString(), 0, QStringLiteral("JPEG File(s) (*.jpg)|*.jpg||"));
    dialog.Prepare();
    // The favourite to remove is picked by the folder the dialog shows, not by a selection in a
    // list. With B shown, the count goes from 3 to 2 and A keeps its place.
    dialog.setDirectory(folders[1]);
    dialog.OnRemoveFavorite();
    MCProfile& p = AppShell().GetProfile();
    EXPECT_EQ(p.GetProfileInt("Favorite Directories", "Number", 0), 2);
    EXPECT_EQ(p.GetProfileString("Favorite Directories", "0001"), folders[0]);
    EXPECT_EQ(p.GetProfileString("Favorite Directories", "0002"), folders[2]);
}

// Three frames through the bitmap export: numbered files, the folder remembered, the
// program's current folder as before; Save As Image starts at the document's quality.
TEST_F(ExportCommands, PictureExportAndSaveAsImageThroughTheirDialogs)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames(3)));
    MCCmdUI ui(vlshell::kCmdFramesToBitmap);
    // The return value says that the command is known here, m_bEnabled whether it can be used now.
    // The two are checked apart, as a known command may be disabled.
    ASSERT_TRUE(doc.Commands().OnUpdateCommand(ui));
    EXPECT_TRUE(ui.m_bEnabled);
    // Taken before any dialog opens, and compared after each of the two commands, since a file
    // dialog can move the program's current folder.
    const QString before = GetCurrentFolderPath();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("out"));
    EXPECT_TRUE(Run(doc, vlshell::kCmdFramesToBitmap, {SaveAs(m_dir.file("out/img.bmp"))}));
    // The typed name is only a pattern: img.bmp becomes img_0001.bmp and so on, and no plain
    // img.bmp is written. The list must match exactly, so this check comes before Save As Image
    // puts X.JPEG into the same folder.
    EXPECT_EQ(QDir(m_dir.file("out")).entryList(QDir::Files),
              QStringList({"img_0001.bmp", "img_0002.bmp", "img_0003.bmp"}));
    EXPECT_EQ(AppShell().GetProfile().GetProfileString("Settings", "BMP Export Directory"), m_dir.file("out/"));
    EXPECT_EQ(GetCurrentFolderPath(), before);

    // 0 lies outside the slider's range, so the check for 96 can't pass unless the save dialog
    // really opened and was read.
    int quality = 0;
    EXPECT_TRUE(Run(doc, vlshell::kCmdSaveAsImage, {SaveAs(m_dir.file("out/X.JPEG"), &quality)}));
    EXPECT_EQ(quality, 96);
    // The typed name is kept as it is, with the extension in capitals and no second one added.
    EXPECT_TRUE(QFile::exists(m_dir.file("out/X.JPEG")));
    EXPECT_EQ(GetCurrentFolderPath(), before);
}

// With rescale values the question comes first: Cancel writes nothing and shows no file
// dialog; "Use rescale" writes the modality values, signed when any is negative.
TEST_F(ExportCommands, Jpeg2000SixteenBitWithRescale)
{
    VL_REQUIRE_PYDICOM();
    const QString ct = m_dir.file("ct.dcm");
    // The 80 stored values run from 0 to 1975 in steps of 25 and are unsigned. With slope 1.5 and
    // intercept -1024 they become -1024 up to 1938.5, so the export has to switch to signed
    // samples.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'CT'; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = 8; ds.Columns = 10; ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15
ds.PixelRepresentation = 0; ds.RescaleIntercept = '-1024'; ds.RescaleSlope = '1.5'
ds.PixelData = (np.arange(80, dtype=np.uint16) * 25).tobytes()
ds.save_as(sys.argv[1], write_like_original=False)
)PY",
                                                   {ct});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(ct));
    const QString out = m_dir.file("g.j2k");
    EXPECT_TRUE(Run(doc, vlshell::kCmdFramesToJpeg2000Gray16, {[](QWidget* w) {
                        ASSERT_TRUE(qobject_cast<MCDlgUseRescale*>(w));
                        static_cast<QDialog*>(w)->reject();
                    }}));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(Run(doc, vlshell::kCmdFramesToJpeg2000Gray16,
                    {[](QWidget* w) {
                         auto* ask = qobject_cast<MCDlgUseRescale*>(w);
                         ASSERT_TRUE(ask);
                         // Radio 1 is the "Use rescale" choice. Accepting the question opens the
                         // save dialog, which takes the second answer.
                         ask->GetRadio(1)->setChecked(true);
                         static_cast<QDialog*>(ask)->accept();
                     },
                     SaveAs(out, nullptr, 100)}));
    // The caller owns the image that was read, so the smart pointer frees it.
    std::unique_ptr<MCImage> back(ReadJpeg2000File(out));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsSigned());
    const auto* px = reinterpret_cast<const int16_t*>(back->GetPixels());
    // Halves round away from zero: pixel 1 is 25 * 1.5 - 1024 = -986.5 and must read -987, pixel
    // 79 is 1938.5 and must read 1939. The loop runs straight through 8 rows of 10, so it relies
    // on rows without padding.
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(px[i], int16_t(std::lround(i * 25 * 1.5 - 1024))) << i;
}

// Copy Image without annotations, Copy Annotated Image with them, both at the image's size;
// the patient data as text.
TEST_F(ExportCommands, ClipboardCopies)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames(1)));
    // Annotations are switched off in the view, yet the annotated copy below must still draw the
    // arrow.
    AppShell().m_bShowAnnotations = false;
    // The arrow lies flat along row 15, so pixel (20, 15) is in the middle of its shaft, while
    // (20, 2) is well clear of it and must be the same in both copies.
    MCAnnotationObject* arrow = doc.GetCurrentFrame()->m_Annotations.AddArrow(QPoint(5, 15), QPoint(35, 15));
    arrow->m_nColor = 0xFF0000;
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(doc.Commands().OnCommand(vlshell::kCmdEditCopy));
    const QImage plain = clipboard->image();
    ASSERT_EQ(plain.size(), QSize(40, 30));
    EXPECT_NE(plain.pixel(20, 15), qRgb(255, 0, 0));
    ASSERT_TRUE(doc.Commands().OnCommand(vlshell::kCmdCopyAnnotatedImage));
    const QImage annotated = clipboard->image();
    ASSERT_EQ(annotated.size(), QSize(40, 30));
    EXPECT_EQ(annotated.pixel(20, 15), qRgb(255, 0, 0));
    EXPECT_EQ(annotated.pixel(20, 2), plain.pixel(20, 2));

    MCCmdUI ui(vlshell::kCmdCopyPatientData);
    ASSERT_TRUE(doc.Commands().OnUpdateCommand(ui));
    EXPECT_TRUE(ui.m_bEnabled);
    ASSERT_TRUE(doc.Commands().OnCommand(vlshell::kCmdCopyPatientData));
    // Label and value are parted by a tab and lines end in CR LF. Empty values keep their line,
    // but there is no Description line here.
    EXPECT_EQ(clipboard->text(), QStringLiteral("Patient's name:\tView Test\r\nPatient ID:\t\r\nBirth Date:\t\r\n"
                                                "Study Date:\t\r\n"));

    // The annotated copy is of the frame in view: a visible current frame stays current.
    CVarloDICOMDoc three;
    ASSERT_TRUE(three.OnOpenDocument(WriteFrames(3)));
    // The arrow is added to the last of the three frames only, so a red pixel in the copy proves
    // that this frame was drawn and not the first.
    three.SetCurrentFrameIndex(2);
    three.GetCurrentFrame()->m_Annotations.AddArrow(QPoint(5, 15), QPoint(35, 15))->m_nColor = 0xFF0000;
    ASSERT_TRUE(three.Commands().OnCommand(vlshell::kCmdCopyAnnotatedImage));
    EXPECT_EQ(three.GetCurrentFrameIndex(), 2);
    EXPECT_EQ(clipboard->image().pixel(20, 15), qRgb(255, 0, 0));

    // A picture that is not DICOM has no patient data to copy.
    CVarloDICOMDoc flat;
    // The picture goes straight into the image set, without a file being opened. The command is
    // still known to the document, so OnUpdateCommand returns true and only m_bEnabled is off.
    flat.m_ImageSet.SetSingleImage(viewtest::MakeGrey8(8, 8, [](uint32_t, uint32_t) { return uint8_t(1); }));
    MCCmdUI off(vlshell::kCmdCopyPatientData);
    ASSERT_TRUE(flat.Commands().OnUpdateCommand(off));
    EXPECT_FALSE(off.m_bEnabled);
}

// LAST^FIRST with a space, a dotted birth date unchanged, an empty study date still a line,
// the series description last without a line break.
TEST_F(ExportCommands, PatientDataLines)
{
    VL_REQUIRE_PYDICOM();
    const QString path = m_dir.file("p.dcm");
    // The study and series descriptions differ on purpose: the expected text has Chest and not
    // Study, which shows the field the Description line is taken from.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.PatientName = 'LAST^FIRST'; ds.PatientID = 'ID7'; ds.PatientBirthDate = '1970.01.02'
ds.StudyDate = ''; ds.StudyDescription = 'Study'; ds.SeriesDescription = 'Chest'
ds.Modality = 'OT'; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = 4; ds.Columns = 4; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7
ds.PixelRepresentation = 0; ds.PixelData = bytes(range(16))
ds.save_as(sys.argv[1], write_like_original=False)
)PY",
                                                   {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_TRUE(doc.Commands().OnCommand(vlshell::kCmdCopyPatientData));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Patient's name:\tLAST FIRST\r\nPatient ID:\tID7\r\nBirth Date:\t1970.01.02\r\n"
                             "Study Date:\t\r\nDescription:\tChest"));
}

// No fixture is needed, as the function works on its argument alone. Eight digits get a dot after
// the year and after the month; text that already has dots, or is empty, comes back unchanged.
TEST(PatientData, LinesAndDates)
{
    EXPECT_EQ(FormatPatientDataDate("20240131"), "2024.01.31");
    EXPECT_EQ(FormatPatientDataDate("2024.01.31"), "2024.01.31");
    EXPECT_EQ(FormatPatientDataDate(""), "");
}

}  // namespace
