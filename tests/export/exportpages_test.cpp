// The export sheets driven as a user drives them, offscreen: the type switch and its folders,
// the frame choice buttons, the size page's constrained percent, the movie page's rates, and
// the frames sheet's values after OK. Screenshots of every page go to the scratch folder
// named by VL_SHEET_SHOTS when it is set.
#include "export/exportpages.h"

#include "app/base/appshell.h"
#include "app/base/profile.h"
#include "document/varlodicomdoc.h"
#include "export/dicomcopies.h"
#include "export/selectedframes.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Answers the Browse button with a preset folder, so that no folder dialog opens and waits for a
// user.
class FolderHost : public MCDicomCopyHost {
public:
    QString ChooseFolder() override { return folder; }
    // Set it before the click on Browse. The tests give it without a closing slash and expect the
    // pages to store it with one.
    QString folder;
};

// Each test gets its own scratch folder and a freshly opened document of five frames, 512 columns
// by 256 rows. The profile and the copy host are reached through global calls, so SetUp writes the
// profile values again and TearDown takes the host away.
class ExportSheets : public testing::Test {
protected:
    void SetUp() override
    {
        // This stands first because the document below is written by a pydicom script.
        VL_REQUIRE_PYDICOM();
        MCProfile& p = AppShell().GetProfile();
        // The frames test turns the header option off and changes folders in this profile, so the
        // starting values are written anew for each test. The expected 75 and the ticked header
        // box come from here.
        p.WriteProfileInt("Settings", "jpeg Export Quality", 75);
        p.WriteProfileInt("Settings", "HTML Export Header", 1);
        p.WriteProfileInt("Settings", "HTML Export Anonymized Header", 0);
        // Each type gets a folder named after its number, such as type5/ for PNG, so the folder
        // text alone tells which type's setting a page has read.
        for (int t = 0; t < vlexport::kExportTypeCount; ++t)
            p.WriteProfileString("Settings", ExportTypeFolderKey(t), m_dir.file(QStringLiteral("type%1/").arg(t)));
        SetDicomCopyHost(&m_host);
        const QString path = m_dir.file("knee.dcm");
        // Frame k is one ramp raised by 40 * k and wrapped at 256, so the five frames start at 0,
        // 40, 80, 120 and 160 and can be told apart on screenshots. The file holds no frame time,
        // which is why the movie tests set one by hand.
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
ds.Modality = 'OT'; ds.PatientName = 'Sheet^Test'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = 256; ds.Columns = 512; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7
ds.PixelRepresentation = 0; ds.NumberOfFrames = 5
ramp = (np.arange(512)[None, :] // 2 + np.arange(256)[:, None] // 4) % 256
ds.PixelData = np.stack([(ramp + 40 * k) % 256 for k in range(5)]).astype(np.uint8).tobytes()
ds.save_as(sys.argv[1], write_like_original=False)
)PY",
                                                       {path});
        // A fatal failure here ends SetUp and keeps the test body from running on a document that
        // was not opened. The script's error output goes into the message.
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_TRUE(m_doc.OnOpenDocument(path));
        // The tests expect "knee", this path's name without its suffix, as the proposed file name.
        m_doc.SetPathName(path);
    }
    // The host is a member of the fixture, so the global pointer has to be cleared before the
    // fixture is destroyed.
    void TearDown() override { SetDicomCopyHost(nullptr); }
    // With the variable unset or empty nothing is saved. The folder has to exist, as saving a
    // picture does not create it, and the result is not checked, so screenshots do not decide a
    // test.
    void Shot(QWidget* w, const char* name)
    {
        const QByteArray folder = qgetenv("VL_SHEET_SHOTS");
        if (!folder.isEmpty())
            w->grab().save(QString::fromLocal8Bit(folder) + '/' + name + ".png");
    }
    template <class T> static T* Find(QWidget* page, int id) { return page->findChild<T*>(QString::number(id)); }

    // Members are destroyed in reverse order, so the document goes first, then the host, and the
    // folder that holds the document's file last.
    vltest::ScratchDir m_dir;
    FolderHost m_host;
    CVarloDICOMDoc m_doc;
};

// Walks through the three pages in tab order and then accepts, so later steps build on earlier
// ones: the type, the excluded frames and the size set on the way are the values checked after OK.
TEST_F(ExportSheets, FramesSheetPages)
{
    // The pages are declared outside the block of the sheet, so they outlive it and its parent
    // links have to be undone before it goes.
    MCPPExportFrames frames(&m_doc);
    // The second argument picks the page's form: 0 for the frames sheet, with the choice buttons
    // and the numeration box, and 1 for the movie sheet, which hides them.
    MCPPSelectFrames select(&m_doc, 0);
    MCPPFrameSize size(&m_doc);
    {
        MCPropertySheet sheet(QStringLiteral("Export frames"));
        sheet.AddPage(&frames);
        sheet.AddPage(&select);
        sheet.AddPage(&size);
        sheet.resize(520, 420);
        sheet.show();
        // The clicks and visibility checks below need a window that is really shown, so the test
        // stops if it is not.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Export frames"));
        EXPECT_EQ(sheet.Tabs()->tabText(0), QStringLiteral("Export type and folder        "));
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);

        // TIFF: quality 0 and disabled; JPEG shows the stored 75; HTML offers the header.
        EXPECT_EQ(frames.m_pFileName->text(), QStringLiteral("knee"));
        EXPECT_EQ(frames.m_pQualityText->text(), QStringLiteral("0"));
        EXPECT_FALSE(frames.m_pSlider->isEnabled());
        EXPECT_EQ(frames.m_pFolder->text(), m_dir.file("type0/"));
        // Qt reports an index changed from code as it does a user's choice, so the page's own
        // handler does the switch.
        frames.m_pType->setCurrentIndex(vlexport::kJpeg);
        EXPECT_EQ(frames.m_pQualityText->text(), QStringLiteral("75"));
        EXPECT_TRUE(frames.m_pSlider->isEnabled());
        EXPECT_FALSE(frames.m_pExportHeader->isEnabled());
        EXPECT_EQ(frames.m_pFolder->text(), m_dir.file("type1/"));
        QTest::mouseClick(frames.m_pSpinUp, Qt::LeftButton);
        EXPECT_EQ(frames.m_pQualityText->text(), QStringLiteral("76"));
        // Text and slider show the same number, so a step of the spin button has to move both.
        EXPECT_EQ(frames.m_pSlider->value(), 76);
        frames.m_pType->setCurrentIndex(vlexport::kHtml);
        EXPECT_TRUE(frames.m_pExportHeader->isEnabled());
        EXPECT_TRUE(frames.m_pExportHeader->isChecked());
        // The anonymized option was stored as 0, yet its box can be used: being enabled depends on
        // the header box, not on its own value.
        EXPECT_TRUE(frames.m_pAnonymized->isEnabled());
        QTest::mouseClick(frames.m_pExportHeader, Qt::LeftButton);
        EXPECT_FALSE(frames.m_pAnonymized->isEnabled());
        // The click is stored at once, before OK. The default passed here is 1, so reading 0
        // proves that the value was written.
        EXPECT_EQ(AppShell().GetProfile().GetProfileInt("Settings", "HTML Export Header", 1), 0);
        // A folder chosen while PNG is selected: stored under PNG, shown for every type.
        frames.m_pType->setCurrentIndex(vlexport::kPng);
        m_host.folder = m_dir.file("chosen");
        QTest::mouseClick(frames.m_pBrowse, Qt::LeftButton);
        EXPECT_EQ(AppShell().GetProfile().GetProfileString("Settings", "PNG Export Directory"), m_dir.file("chosen/"));
        EXPECT_EQ(AppShell().GetProfile().GetProfileString("Settings", "TIFF Export Directory"), m_dir.file("type0/"));
        frames.m_pType->setCurrentIndex(vlexport::kTiff);
        EXPECT_EQ(frames.m_pFolder->text(), m_dir.file("chosen/"));
        // JPEG is left selected because the check after OK expects this type.
        frames.m_pType->setCurrentIndex(vlexport::kJpeg);
        Shot(&sheet, "frames_type");

        // Frames 1-3 included, 4-5 excluded: no continual numeration; excluding frame 1 offers it.
        sheet.Tabs()->setCurrentIndex(1);
        // The list stays disabled until the third choice, which works on selected frames, is
        // taken.
        EXPECT_FALSE(select.m_pList->isEnabled());
        // On its indicator: a radio answers clicks on its box and text only.
        QTest::mouseClick(select.m_pChoice[2], Qt::LeftButton, {}, QPoint(8, select.m_pChoice[2]->height() / 2));
        EXPECT_TRUE(select.m_pList->isEnabled());
        EXPECT_TRUE(select.m_pChoice[2]->isChecked());
        // Rows count from 0, so this is frame 4. The next call adds row 4 with the Select flag; a
        // second selectRow would replace the first selection.
        select.m_pList->selectRow(3);
        select.m_pList->selectionModel()->select(select.m_pList->model()->index(4, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Both selected frames are still included, so there is something to exclude and nothing to
        // include.
        EXPECT_TRUE(select.m_pExclude1193->isEnabled());
        EXPECT_FALSE(select.m_pInclude1165->isEnabled());
        EXPECT_TRUE(select.m_pExclude1193->isVisible());
        EXPECT_EQ(select.m_pList->SelectedRows(), (std::vector<int>{3, 4}));
        QTest::mouseClick(select.m_pExclude1193, Qt::LeftButton);
        EXPECT_EQ(select.m_pInclude, (std::vector<uint8_t>{1, 1, 1, 0, 0}));
        EXPECT_EQ(select.m_pList->item(3, 1)->text(), QStringLiteral("No"));
        EXPECT_EQ(select.m_pList->item(0, 0)->text(), QStringLiteral("0001"));
        EXPECT_FALSE(select.m_pContinual->isEnabled());
        EXPECT_EQ(m_doc.GetCurrentFrameIndex(), 4);  // the row selected last became the current frame
        // selectRow replaces the old selection, so the next click excludes frame 1 alone and
        // leaves 0,1,1,0,0. The included frames no longer start at 1, and numbering them
        // continually makes a difference.
        select.m_pList->selectRow(0);
        QTest::mouseClick(select.m_pExclude1193, Qt::LeftButton);
        EXPECT_TRUE(select.m_pContinual->isEnabled());
        select.m_pContinual->setChecked(true);
        Shot(&sheet, "frames_select");

        // 512 x 256 at 50 % constrained: 256 x 128.
        sheet.Tabs()->setCurrentIndex(2);
        // Index 2 is the user mode, the one in which the sizes can be typed; index 0 is the actual
        // size.
        EXPECT_EQ(size.m_pSizeMode->currentIndex(), 2);
        // The boxes are width, width percent, height and height percent, in this order.
        EXPECT_EQ(size.m_pEdits[0]->value(), 512);
        // Selecting the old text makes the typed digits replace it. No Enter or change of focus
        // follows, so the other three boxes have to follow while the user types.
        size.m_pEdits[1]->selectAll();
        QTest::keyClicks(size.m_pEdits[1], "50");
        EXPECT_EQ(size.m_pEdits[0]->value(), 256);
        EXPECT_EQ(size.m_pEdits[2]->value(), 128);
        EXPECT_EQ(size.m_pEdits[3]->value(), 50);
        size.m_pResample->setCurrentIndex(1);
        // The actual size shows 512 again, but the user's 256 is kept apart and must return with
        // mode 2 below.
        size.m_pSizeMode->setCurrentIndex(0);
        EXPECT_FALSE(size.m_pEdits[0]->isEnabled());
        EXPECT_FALSE(size.m_pResample->isEnabled());
        EXPECT_EQ(size.m_pEdits[0]->value(), 512);
        size.m_pSizeMode->setCurrentIndex(2);
        EXPECT_EQ(size.m_pEdits[0]->value(), 256);
        Shot(&sheet, "frames_size");
        // OK moves the values from the controls into the pages' members, which are read from here
        // on.
        sheet.accept();
        EXPECT_EQ(frames.m_nExportType, vlexport::kJpeg);
        EXPECT_EQ(size.m_nWidth, 256);
        EXPECT_EQ(size.m_nHeight, 128);
        EXPECT_EQ(select.m_bContinualNumeration, 1);
        // The sheet is the pages' Qt parent and would delete its children. These pages live on the
        // stack, so they are detached before the sheet is destroyed. The casts give the list one
        // element type.
        for (MCPropertyPage* page : {static_cast<MCPropertyPage*>(&frames), static_cast<MCPropertyPage*>(&select),
                                     static_cast<MCPropertyPage*>(&size)})
            page->setParent(nullptr);
    }
}

// Checks that the two rates follow each other, that the header's time can be brought back, and
// what remains after Cancel.
TEST_F(ExportSheets, MovieSheetPages)
{
    MCPPExportVideo video(&m_doc);
    MCPPSelectFrames select(&m_doc, 1);
    MCPPFrameSize size(&m_doc);
    // Header and current time start equal, so there is nothing to restore and the From Header
    // button is disabled. 40 gives 1000 / 40 = 25 frames per second.
    video.m_dHeaderFrameTime = video.m_dFrameTime = 40;
    AppShell().GetProfile().WriteProfileString("Settings", "AVI Export Directory", m_dir.file("avi/"));
    {
        MCPropertySheet sheet(QStringLiteral("Export movie"));
        sheet.m_nHelpContext = 0x18010;
        sheet.AddPage(&video);
        sheet.AddPage(&select);
        sheet.AddPage(&size);
        sheet.resize(520, 420);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        EXPECT_EQ(video.m_pFrameTime->text(), QStringLiteral("40.00"));
        EXPECT_EQ(video.m_pFramesPerSecond->text(), QStringLiteral("25.00"));
        EXPECT_FALSE(video.m_pFromHeader->isEnabled());
        EXPECT_FALSE(video.m_pFramesPerSecond->isEnabled());
        // The time mode decides which of the two boxes can be typed in; the other one shows the
        // calculated value.
        video.m_pTimeMode->setCurrentIndex(1);
        EXPECT_TRUE(video.m_pFramesPerSecond->isEnabled());
        EXPECT_FALSE(video.m_pFrameTime->isEnabled());
        // Typing 30 gives 1000 / 30 = 33.33, which differs from the header's 40 and so enables the
        // button.
        video.m_pFramesPerSecond->selectAll();
        QTest::keyClicks(video.m_pFramesPerSecond, "30");
        EXPECT_EQ(video.m_pFrameTime->text(), QStringLiteral("33.33"));
        EXPECT_TRUE(video.m_pFromHeader->isEnabled());
        EXPECT_EQ(video.m_pFolder->text(), m_dir.file("avi/"));
        // Set here without a suffix, for the path check at the end that expects clip.avi.
        video.m_pFileName->setText(QStringLiteral("clip"));
        Shot(&sheet, "movie_video");
        QTest::mouseClick(video.m_pFromHeader, Qt::LeftButton);
        EXPECT_EQ(video.m_pFrameTime->text(), QStringLiteral("40.00"));
        EXPECT_FALSE(video.m_pFromHeader->isEnabled());

        sheet.Tabs()->setCurrentIndex(1);
        // isHidden reports a control that was hidden itself, whichever tab is in front.
        EXPECT_TRUE(select.m_pChoice[0]->isHidden());
        EXPECT_TRUE(select.m_pContinual->isHidden());
        EXPECT_EQ(select.m_pInclude1165->text(), QStringLiteral("Include"));
        EXPECT_EQ(select.m_pList->horizontalHeaderItem(1)->text(), QStringLiteral("Include to movie"));
        Shot(&sheet, "movie_select");
        m_host.folder = m_dir.file("movies");
        QTest::mouseClick(video.m_pBrowse, Qt::LeftButton);
        sheet.reject();
        // The folder is kept even after Cancel.
        EXPECT_EQ(AppShell().GetProfile().GetProfileString("Settings", "AVI Export Directory"), m_dir.file("movies/"));
        EXPECT_EQ(video.GetFilePath(), m_dir.file("movies/clip.avi"));
        // The pages are stack objects here too and must leave the sheet before it is destroyed.
        for (MCPropertyPage* page : {static_cast<MCPropertyPage*>(&video), static_cast<MCPropertyPage*>(&select),
                                     static_cast<MCPropertyPage*>(&size)})
            page->setParent(nullptr);
    }
}

// The rate boxes take numbers only: letters and a typed folder path are refused as they are
// typed or pasted, and OK with a box left without a number says so and keeps the sheet open.
TEST_F(ExportSheets, MovieRateBoxesTakeNumbersOnly)
{
    // Collects the warnings in a list in place of a message box, which would wait for an answer
    // and block the test.
    struct WarningShell : MCUiShell {
        void ShowWarning(QWidget*, const QString& text) override { warnings << text; }
        QStringList warnings;
    } shell;
    // The shell is a local object, so the global pointer is reset at the end of the test, before
    // the object is gone.
    SetUiShell(&shell);
    MCPPExportVideo video(&m_doc);
    video.m_dHeaderFrameTime = video.m_dFrameTime = 40;
    MCPropertySheet sheet(QStringLiteral("Export movie"));
    sheet.AddPage(&video);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    struct Case {
        const char* typed;
        const char* frameTime;
        const char* framesPerSecond;
    };
    // Refused characters are skipped one by one and the rest is kept: 1,5e3 leaves 153, and 1000 /
    // 153 = 6.54. The last row leaves 2.50 in the box, which the paste check below starts from.
    const Case cases[] = {
        {"abc", "", "25.00"},   // nothing typed reaches the box; the rate stays
        {"/home/user/movies", "", "25.00"},
        {"12.5x", "12.5", "80.00"},
        {"1,5e3", "153", "6.54"},
        {"-20", "20", "50.00"},
        {"2.5.0", "2.50", "400.00"},
    };
    for (const Case& c : cases) {
        video.m_pFrameTime->clear();
        QTest::keyClicks(video.m_pFrameTime, QString::fromLatin1(c.typed));
        EXPECT_EQ(video.m_pFrameTime->text(), c.frameTime) << c.typed;
        // The rate is compared when a number was left in the box; an empty box has none to
        // calculate from.
        if (*c.frameTime)
            EXPECT_EQ(video.m_pFramesPerSecond->text(), c.framesPerSecond) << c.typed;
    }
    // A paste is refused the same way.
    video.m_pFrameTime->selectAll();
    // insert replaces the selected text if the result is accepted, so a refused paste must leave
    // the old 2.50.
    video.m_pFrameTime->insert(QStringLiteral("/tmp/x"));
    EXPECT_EQ(video.m_pFrameTime->text(), "2.50");

    video.m_pFrameTime->clear();
    sheet.accept();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(shell.warnings, QStringList{"Please enter a number."});
    // The focus goes to the box that lacks a number, so the keys typed next land there.
    EXPECT_TRUE(video.m_pFrameTime->hasFocus());
    QTest::keyClicks(video.m_pFrameTime, "50");
    sheet.accept();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(video.m_dFrameTime, 50.0);
    // Still one warning: the second OK found a number and had nothing to say.
    EXPECT_EQ(shell.warnings.size(), 1);
    video.setParent(nullptr);
    SetUiShell(nullptr);
}

// The command's sheet, answered with OK on its PNG type, hands its values to the job.
TEST_F(ExportSheets, FramesSheetHandsOverAfterOk)
{
    // The sheet runs modally inside the call below and does not return until it is answered, so
    // the driver has to be set up before it.
    vltest::ModalDriver driver({[](QWidget* w) {
        // The controls carry their numeric id as object name, which lets the test find the type
        // box without access to the page.
        auto* type = w->findChild<QComboBox*>(QStringLiteral("1069"));
        ASSERT_TRUE(type);
        type->setCurrentIndex(vlexport::kPng);
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }});
    MCSelectedFramesJob job;
    ASSERT_TRUE(RunExportFramesSheet(m_doc, job));
    EXPECT_EQ(job.exportType, vlexport::kPng);
    EXPECT_EQ(job.folder, m_dir.file("type5/"));
    EXPECT_EQ(job.fileName, QStringLiteral("knee"));
    // The frames page was not touched, so all five frames are included, and the size below is the
    // image's own.
    EXPECT_EQ(job.include, (std::vector<uint8_t>(5, 1)));
    EXPECT_EQ(job.width, 512);
    EXPECT_EQ(job.height, 256);
    vltest::ModalDriver cancel({[](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
    // Cancel has to come back as false, which tells the caller not to run the job.
    EXPECT_FALSE(RunExportFramesSheet(m_doc, job));
}

}  // namespace
