// The statistics dialogs driven with the mouse: ROI Info renumbers after Remove, hands a kept
// selection back as the selection, recolours it and lists its pixels under the proposed name;
// Selection Info lists the frames with a selection and exports "Selections.txt"; the ultrasound
// twins measure areas with the chosen region's deltas; the calculator box follows a stand-in
// calculator the test starts and ends. With VL_SCREENSHOT_DIR set each dialog is saved there.
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

#include "app/base/calculatorlauncher.h"
#include "document/dlgpixelspacing.h"
#include "document/dlgselectionparams.h"
#include "frame/editableframe.h"
#include "overlays/dlgstatsinfo.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "ui/colordialog.h"
#include "ui/listctrl.h"
#include "ui/uishell.h"
#include "view/viewtest.h"

using namespace vltest;

namespace {

// image.dcm and a.b.dcm: CT 64 x 48, 0.5\0.5 mm, 2 mm, stored y * 64 + x. five.dcm: five frames
// of 40 x 40, frame k all 10 (k + 1). us.dcm: three ultrasound frames of 128 x 128, frame k all
// 50 + k, one region (Tissue) with deltas 0.02; us1/us2.dcm: a series of two such files.
const char* kFiles = R"PY(
import sys, os, shutil, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root = sys.argv[1]
def base(modality, sop, w, h, bits, frames=1):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = sop
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = sop; ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.PatientName = 'Dialog^Test'; ds.PatientID = 'D1'
    ds.StudyInstanceUID = '1.2.3.34'; ds.SeriesInstanceUID = '1.2.3.34.1'; ds.SeriesNumber = 1
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = h, w
    ds.BitsAllocated = ds.BitsStored = bits; ds.HighBit = bits - 1; ds.PixelRepresentation = 0
    if frames > 1: ds.NumberOfFrames = frames
    return ds
ct = base('CT', '1.2.840.10008.5.1.4.1.1.2', 64, 48, 16)
ct.PixelSpacing = ['0.5', '0.5']; ct.SliceThickness = '2'
ct.PixelData = np.arange(64 * 48, dtype=np.uint16).tobytes()
ct.save_as(os.path.join(root, 'image.dcm'), write_like_original=False)
shutil.copy(os.path.join(root, 'image.dcm'), os.path.join(root, 'a.b.dcm'))
five = base('OT', '1.2.840.10008.5.1.4.1.1.7', 40, 40, 16, 5)
five.PixelSpacing = ['0.5', '0.5']; five.SliceThickness = '2'
five.PixelData = np.concatenate([np.full(1600, 10 * (k + 1), np.uint16) for k in range(5)]).tobytes()
five.save_as(os.path.join(root, 'five.dcm'), write_like_original=False)
def us(frames, name, instance=1):
    ds = base('US', '1.2.840.10008.5.1.4.1.1.6.1', 128, 128, 8, frames)
    ds.InstanceNumber = instance
    it = Dataset()
    it.RegionSpatialFormat = 1; it.RegionDataType = 1; it.RegionFlags = 0
    it.RegionLocationMinX0 = it.RegionLocationMinY0 = 0
    it.RegionLocationMaxX1 = it.RegionLocationMaxY1 = 127
    it.PhysicalUnitsXDirection = it.PhysicalUnitsYDirection = 3
    it.PhysicalDeltaX = it.PhysicalDeltaY = 0.02
    ds.SequenceOfUltrasoundRegions = [it]
    ds.PixelData = np.concatenate([np.full(128 * 128, 50 + k, np.uint8) for k in range(frames)]).tobytes()
    ds.save_as(os.path.join(root, name), write_like_original=False)
us(3, 'us.dcm')
os.mkdir(os.path.join(root, 'usseries'))
us(1, 'usseries/us1.dcm', 1); us(1, 'usseries/us2.dcm', 2)
)PY";

// Stands in as the UI shell during each test and keeps the requested help contexts in call order,
// so a test can compare the whole vector and notice an extra or repeated call.
class RecordingShell : public MCUiShell {
public:
    void ShowHelp(int context) override { help.push_back(context); }
    std::vector<int> help;
};

// Reads one column from top to bottom as the list shows it, so a single comparison checks the row
// count, the order and the formatting together.
QStringList Column(MCListCtrl* list, int column)
{
    QStringList cells;
    for (int r = 0; r < list->GetItemCount(); ++r) cells << list->GetItemText(r, column);
    return cells;
}

// Shows a dialog modelessly with its layout done, as the user first sees it.
void Show(QWidget& dlg)
{
    dlg.show();
    dlg.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
}

// The rectangle from visualItemRect is in viewport coordinates, so the click goes to the viewport
// and not to the list itself. The row has to exist and be scrolled into view; x = 20 falls in the
// leftmost part of the row.
void ClickRow(MCListCtrl* list, int row)
{
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, rect.center().y()));
}

// Qt drops a click on a disabled button without a word, so both the button and its enabled state
// are checked first. The ASSERTs leave only this helper: the calling test carries on after a
// failure.
void Click(MCDlgStatsInfo& dlg, int id)
{
    auto* b = qobject_cast<QPushButton*>(dlg.Control(id));
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->isEnabled()) << id;
    QTest::mouseClick(b, Qt::LeftButton);
}

// A control that does not exist counts as disabled, so an EXPECT_FALSE on this also passes for an
// id the dialog lacks.
bool IsEnabled(MCDlgStatsInfo& dlg, int id) { return dlg.Control(id) && dlg.Control(id)->isEnabled(); }

void Screenshot(QWidget& w, const char* name)
{
    const QString dir = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

// Answers the save dialog: reports the proposed name and saves to path.
std::function<void(QWidget*)> SaveAs(QString& proposed, const QString& path)
{
    // The proposed name is captured by reference and must outlive the handler; the path is
    // captured by value, so a temporary may be passed for it.
    return [&proposed, path](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        // The name has to be read before the path is typed over it.
        if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) proposed = edit->text();
        TypeIntoFileDialog(fd, path);
        // QFileDialog declares accept() protected while QDialog has it public, hence the cast. The
        // call is virtual and still runs the file dialog's own accept().
        static_cast<QDialog*>(fd)->accept();
    };
}

// Clicks Export and saves to a fresh file: the proposed name and the bytes written.
std::pair<QString, QByteArray> Export(MCDlgStatsInfo& dlg)
{
    // The directory lasts until the function returns, and the bytes are read while the return
    // value is built, so the file is still there at that point.
    ScratchDir out;
    const QString path = out.file(QStringLiteral("export.txt"));
    QString shown;
    {
        // The driver has to exist before the click, because its handler answers the save dialog
        // that the click brings up. Done() then tells whether that handler was used.
        ModalDriver driver({SaveAs(shown, path)});
        Click(dlg, 1381);
        EXPECT_TRUE(driver.Done());
    }
    return {shown, ReadFileBytes(path)};
}

// Shared fixture: the base class takes the Python text from Script(), and the tests open the
// resulting files through s_dir. Each test gets its own shell, so the help contexts start out
// empty.
class StatsDialogs : public PythonFixtureSuite<StatsDialogs> {
public:
    static const char* Script() { return kFiles; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        SetUiShell(&shell);
    }
    // The shell is a member of the fixture and is destroyed with it, so the global pointer to it
    // is cleared first.
    void TearDown() override { SetUiShell(nullptr); }
    // A function that returns a value cannot use ASSERT, so a failed load is recorded as a failure
    // and the document is handed back all the same.
    std::unique_ptr<viewtest::DocView> Open(const char* name)
    {
        auto dv = std::make_unique<viewtest::DocView>(s_dir->file(QString::fromLatin1(name)), 300, 300);
        EXPECT_TRUE(dv->Loaded()) << name;
        return dv;
    }
    RecordingShell shell;
};

TEST_F(StatsDialogs, ROIInfoRemoveRenumbersAndSetAsSelectionHandsTheRegionBack)
{
    if (FixturesMissing()) return;
    auto dv = Open("image.dcm");
    CVarloDICOMDoc& doc = *dv->doc;
    MCEditableFrame& frame = *doc.GetCurrentFrame();
    // Both corners belong to the rectangle: 0 to 9 is ten pixels each way, which makes 100. The
    // four regions differ in place or size so that the rows can be told apart after removals.
    doc.SelectRectangle(0, 0, 9, 9);   // 100
    doc.KeepSelection();
    doc.SelectRectangle(10, 10, 29, 19);   // 200
    doc.KeepSelection();
    doc.SelectRectangle(40, 30, 49, 39);   // 100, values 30 * 64 + 40 .. 39 * 64 + 49
    doc.KeepSelection();
    doc.SelectRectangle(60, 40, 61, 41);   // 4 pixels
    doc.KeepSelection();
    ASSERT_EQ(frame.GetKeptSelectionCount(), 4);

    // The dialog is declared after dv and is therefore destroyed before the view and the document
    // it was given.
    MCDlgROIInfo dlg(dv->view, &doc);
    Show(dlg);
    MCListCtrl* list = dlg.GetList();
    EXPECT_EQ(Column(list, 0), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(list, 1), (QStringList{"100", "200", "100", "4"}));
    // Columns 2 and 3 are minimum and maximum. Stored values grow along rows and columns, so they
    // come from the corners: 30 * 64 + 40 = 1960 and 39 * 64 + 49 = 2545.
    EXPECT_EQ(list->GetItemText(2, 2), QStringLiteral("1960.00"));
    EXPECT_EQ(list->GetItemText(2, 3), QStringLiteral("2545.00"));
    EXPECT_EQ(list->GetItemText(0, 6), QStringLiteral("0.25"));   // 100 x 0.5 x 0.5 / 100
    EXPECT_EQ(list->GetItemText(0, 7), QStringLiteral("0.05"));   // and x 2 / 1000
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    Screenshot(dlg, "roiinfo.png");

    // Takes out the 200 pixel region from the middle, so the two rows below it have to move up and
    // be numbered 2 and 3.
    ClickRow(list, 1);
    Click(dlg, 1003);   // Remove
    EXPECT_EQ(Column(list, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Column(list, 1), (QStringList{"100", "100", "4"}));
    // The button states are brought up to date by hand here instead of waiting for the dialog to
    // do it.
    dlg.UpdateControls();
    EXPECT_FALSE(IsEnabled(dlg, 1003));   // no row selected now
    EXPECT_TRUE(IsEnabled(dlg, 1337));

    // After the removal row 1 is the region that started as the third, at (40, 30) to (49, 39).
    // That is why the new selection must contain (40, 30) and not (0, 0).
    ClickRow(list, 1);
    EXPECT_TRUE(IsEnabled(dlg, 1341));
    Click(dlg, 1341);   // Set as selection
    EXPECT_EQ(frame.m_Selection.pixelCount, 100);
    EXPECT_TRUE(frame.m_Selection.Contains(40, 30));
    EXPECT_FALSE(frame.m_Selection.Contains(0, 0));
    // The region has become the selection and is no longer kept, so its row is gone as well.
    EXPECT_EQ(Column(list, 1), (QStringList{"100", "4"}));

    // Four pixels or fewer: the frame is left without a selection, the kept one still goes.
    ClickRow(list, 1);
    Click(dlg, 1341);
    EXPECT_EQ(frame.m_Selection.pointCount, 0);
    EXPECT_EQ(frame.GetKeptSelectionCount(), 1);

    // The one region left is the first, (0, 0) to (9, 9).
    ClickRow(list, 0);
    ModalDriver colour({[](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->setCurrentColor(QColor(10, 20, 30));
        d->accept();
    }});
    Click(dlg, 1004);   // Change Color...
    // Red 10 is 0x0A, green 20 is 0x14 and blue 30 is 0x1E; with blue in the third byte this gives
    // 0x1E140A.
    EXPECT_EQ(frame.GetKeptSelection(0)->outlineColor, 0x1E140Au);   // red in the low byte

    Click(dlg, 1367);
    EXPECT_EQ(shell.help, std::vector<int>{0x2013F});
    Click(dlg, 1337);   // Remove All
    EXPECT_EQ(frame.GetKeptSelectionCount(), 0);
    EXPECT_EQ(list->GetItemCount(), 0);
    dlg.UpdateControls();
    EXPECT_FALSE(IsEnabled(dlg, 1337));
}

// The proposed name is the file name without its last extension, then "-Selection" and the row
// number counted from 1. "a.b.dcm" shows that only the last suffix is cut off, and clicking row 1
// gives the 2.
TEST_F(StatsDialogs, ROIInfoExportsTheRowsPixelsUnderTheProposedName)
{
    if (FixturesMissing()) return;
    for (const auto& [file, proposed] : {std::pair{"image.dcm", "image-Selection2.txt"},
                                         std::pair{"a.b.dcm", "a.b-Selection2.txt"}}) {
        auto dv = Open(file);
        dv->doc->SelectRectangle(0, 0, 9, 9);
        dv->doc->KeepSelection();
        // Two columns by three rows, six pixels, listed row by row. The first is 2 * 64 + 3 = 131
        // and the last 4 * 64 + 4 = 260, so a swap of X and Y would show in the values.
        dv->doc->SelectRectangle(3, 2, 4, 4);   // (3, 2) .. (4, 4): values y * 64 + x
        dv->doc->KeepSelection();
        MCDlgROIInfo dlg(dv->view, dv->doc);
        Show(dlg);
        ClickRow(dlg.GetList(), 1);
        const auto [shown, bytes] = Export(dlg);
        EXPECT_EQ(shown, QString::fromLatin1(proposed));
        EXPECT_EQ(bytes, QByteArray("XPos\tYPos\tLuminance\r\n3\t2\t131\r\n4\t2\t132\r\n"
                                    "3\t3\t195\r\n4\t3\t196\r\n3\t4\t259\r\n4\t4\t260\r\n"));
    }
}

TEST_F(StatsDialogs, SelectionInfoListsFramesWithASelectionAndExportsTheTable)
{
    if (FixturesMissing()) return;
    auto dv = Open("five.dcm");
    CVarloDICOMDoc& doc = *dv->doc;
    // GoToFrame counts from 0 and the list from 1: frames 1 and 4 appear as "2" and "5", with the
    // constant values 20 and 50. The three frames without a selection get no row.
    doc.GoToFrame(1);
    doc.SelectRectangle(0, 0, 19, 19);
    doc.GoToFrame(4);
    doc.SelectRectangle(10, 10, 19, 19);
    MCDlgSelectionInfo dlg(dv->view, &doc);
    Show(dlg);
    EXPECT_EQ(Column(dlg.GetList(), 0), (QStringList{"2", "5"}));
    EXPECT_EQ(Column(dlg.GetList(), 2), (QStringList{"20.00", "50.00"}));
    // 400 pixels of 0.25 square mm are 100 square mm, shown as an area of 1.00; times 2 mm and
    // divided by 1000 that is 0.20. The 100 pixels of frame 5 give 0.05 in the same way.
    EXPECT_EQ(Column(dlg.GetList(), 7), (QStringList{"0.20", "0.05"}));
    EXPECT_TRUE(IsEnabled(dlg, 1381));
    Screenshot(dlg, "selectioninfo.png");

    const auto [shown, bytes] = Export(dlg);
    EXPECT_EQ(shown, QStringLiteral("Selections.txt"));
    // The file differs from the list in its formatting: the frame number is padded to four digits,
    // and minimum and maximum are written without decimals. Lines end in CR LF.
    EXPECT_EQ(bytes, QByteArray("Frame\tVoxels\tMin\tMax\tMean\tStdD\tArea\tVolume\r\n"
                                "0002\t400\t20\t20\t20.00\t0.00\t1.00\t0.20\r\n"
                                "0005\t100\t50\t50\t50.00\t0.00\t0.25\t0.05\r\n"));

    // A thickness of 0 typed in the spacing dialog: rows end with the area and a tab.
    ScratchDir out;
    QString proposed;
    {
        // Two dialogs are answered in turn: the spacing dialog opened by button 1256, then the
        // save dialog opened by button 1381. The handlers must stay in the order of the clicks.
        ModalDriver driver({[](QWidget* w) {
                                auto* d = qobject_cast<MCDlgPSpacingSThickness*>(w);
                                ASSERT_NE(d, nullptr);
                                // The edit starts with the thickness stored in the file, so the 0
                                // typed next is a real change.
                                EXPECT_EQ(d->GetThicknessEdit()->text(), QStringLiteral("2"));
                                d->GetThicknessEdit()->setText(QStringLiteral("0"));
                                // The button is looked up by its object name, "1"; clicking it
                                // closes the dialog and applies the values.
                                d->findChild<QPushButton*>(QStringLiteral("1"))->click();
                            },
                            SaveAs(proposed, out.file(QStringLiteral("b.txt")))});
        Click(dlg, 1256);
        EXPECT_EQ(Column(dlg.GetList(), 7), (QStringList{"", ""}));
        // A selected row does not narrow this export: row 0 is clicked, yet the file holds both
        // frames.
        ClickRow(dlg.GetList(), 0);
        Click(dlg, 1381);
    }
    EXPECT_EQ(ReadFileBytes(out.file(QStringLiteral("b.txt"))),
              QByteArray("Frame\tVoxels\tMin\tMax\tMean\tStdD\tArea\tVolume\r\n"
                         "0002\t400\t20\t20\t20.00\t0.00\t1.00\t\r\n"
                         "0005\t100\t50\t50\t50.00\t0.00\t0.25\t\r\n"));
    Click(dlg, 1367);
    EXPECT_EQ(shell.help, std::vector<int>{0x201A3});
}

TEST_F(StatsDialogs, UltrasoundDialogsMeasureWithTheRegionDeltas)
{
    if (FixturesMissing()) return;
    auto dv = Open("us.dcm");
    CVarloDICOMDoc& doc = *dv->doc;
    ASSERT_TRUE(doc.IsUltrasound());
    doc.GoToFrame(0);
    // 100 x 100 pixels; with deltas of 0.02 the area is 10000 x 0.02 x 0.02 = 4.00.
    doc.SelectRectangle(0, 0, 99, 99);   // 10000 pixels
    doc.GoToFrame(2);
    doc.SelectRectangle(10, 20, 11, 22);   // 6 pixels of frame 3
    // Goes back to the first frame, so that the later export of frame 3 has to read a frame that
    // is not the current one.
    doc.GoToFrame(0);
    {
        // The inner scope destroys this dialog, with the deltas typed into it, before the ROI
        // dialog is made.
        MCDlgUSSelectionInfo dlg(dv->view, &doc);
        Show(dlg);
        auto* combo = qobject_cast<QComboBox*>(dlg.Control(1574));
        ASSERT_NE(combo, nullptr);
        // Entry 0 is "None" and entry 1 the file's single region, which is preselected.
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(1), QStringLiteral("1: Tissue"));
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_EQ(Column(dlg.GetList(), 0), (QStringList{"1", "3"}));
        EXPECT_EQ(dlg.GetList()->GetItemText(0, 6), QStringLiteral("4.00"));
        EXPECT_EQ(dlg.GetList()->columnCount(), 7);   // no volume
        Screenshot(dlg, "usselectioninfo.png");

        // Frame 3's own pixels, whichever frame is current.
        ClickRow(dlg.GetList(), 1);
        // Unlike the CT dialog, this one exports the pixels of the clicked row. Frame index 2 is
        // filled with 50 + 2 = 52, so any other value would mean the wrong frame was read.
        const auto [shown, bytes] = Export(dlg);
        EXPECT_EQ(shown, QStringLiteral("us-Selection.txt"));
        EXPECT_EQ(bytes, QByteArray("XPos\tYPos\tLuminance\r\n10\t20\t52\r\n11\t20\t52\r\n10\t21\t52\r\n"
                                    "11\t21\t52\r\n10\t22\t52\r\n11\t22\t52\r\n"));

        // Setting the index from code does not emit activated(), which Qt sends only for a choice
        // made by the user, so the test emits it itself.
        combo->setCurrentIndex(0);
        emit combo->activated(0);   // "None"
        EXPECT_EQ(dlg.m_dPhysicalDeltaX, 0.0);
        // With a delta of 0 there is nothing to measure with, and the area cell is left blank
        // instead of showing 0.00.
        EXPECT_EQ(dlg.GetList()->GetItemText(0, 6), QString());
        ModalDriver delta({[](QWidget* w) {
            auto* d = qobject_cast<MCDlgPhysicalDelta*>(w);
            ASSERT_NE(d, nullptr);
            // The two deltas differ so that both edits have to be used: 10000 x 0.1 x 0.05 =
            // 50.00.
            d->GetEditX()->setText(QStringLiteral("0.1"));
            d->GetEditY()->setText(QStringLiteral("0.05"));
            d->findChild<QPushButton*>(QStringLiteral("1"))->click();
        }});
        Click(dlg, 1256);
        EXPECT_EQ(dlg.GetList()->GetItemText(0, 6), QStringLiteral("50.00"));
        Click(dlg, 1367);
        EXPECT_EQ(shell.help, std::vector<int>{0x201A3});
    }
    doc.KeepSelection();   // frame 1's 10000 pixels
    MCDlgUSROIInfo roi(dv->view, &doc);
    Show(roi);
    EXPECT_EQ(Column(roi.GetList(), 1), QStringList{"10000"});
    // Back to 4.00: this dialog measures with the region's own deltas of 0.02, not with the 0.1
    // and 0.05 typed into the dialog before.
    EXPECT_EQ(roi.GetList()->GetItemText(0, 6), QStringLiteral("4.00"));
    EXPECT_TRUE(IsEnabled(roi, 1003));
    Screenshot(roi, "usroiinfo.png");
    Click(roi, 1367);
    // Only the last entry is compared, because the vector still holds the context from the first
    // dialog.
    EXPECT_EQ(shell.help.back(), 0x2013F);
}

TEST_F(StatsDialogs, UltrasoundSeriesShowsTheCurrentFrameOnly)
{
    if (FixturesMissing()) return;
    // The document starts with a small generated picture, and the two ultrasound files are then
    // loaded into it as a series.
    viewtest::DocView dv(viewtest::MakeGrey8(4, 4, [](uint32_t, uint32_t) { return uint8_t(0); }), 300, 300);
    ASSERT_TRUE(dv.doc->m_ImageSet.LoadSeriesFiles({s_dir->file("usseries/us1.dcm"), s_dir->file("usseries/us2.dcm")}));
    // The flag has to be set before the rectangle is selected to have a bearing on it. The list
    // must still hold nothing but row 2, the frame the document is moved to before the dialog
    // opens.
    dv.doc->m_bSelectionToAll = true;
    dv.doc->SelectRectangle(0, 0, 9, 9);
    dv.doc->GoToFrame(1);
    MCDlgUSSelectionInfo dlg(dv.view, dv.doc);
    Show(dlg);
    EXPECT_EQ(Column(dlg.GetList(), 0), QStringList{"2"});
}

TEST_F(StatsDialogs, CalculatorBoxFollowsTheCalculatorProgram)
{
    if (FixturesMissing()) return;
    ScratchDir bin;
    {
        QFile f(bin.file(QStringLiteral("kcalc")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // exec replaces the shell with sleep, so the process id stays the same and the signal sent
        // below ends the program itself without leaving a child behind. The 60 seconds limit how
        // long it can linger if the test stops early.
        f.write("#!/bin/sh\nexec /bin/sleep 60\n");
        // Closing writes the script out and drops the write handle; Linux refuses to execute a
        // file that is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray savedPath = qgetenv("PATH");
    // PATH holds nothing but the scratch directory, so an installed calculator cannot be found in
    // its place. The script names /bin/sleep in full and does not need PATH.
    qputenv("PATH", bin.path().toLocal8Bit());
    auto dv = Open("image.dcm");
    MCDlgSelectionInfo dlg(dv->view, dv->doc);
    Show(dlg);
    auto* box = qobject_cast<QPushButton*>(dlg.Control(1338));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isCheckable());
    EXPECT_FALSE(box->isChecked());
    // PATH is put back right after this click, so the search for the program has to take place
    // within the click, not later in the event loop.
    QTest::mouseClick(box, Qt::LeftButton);
    qputenv("PATH", savedPath);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->isChecked(); }, 10000));
    const qint64 pid = VLCalculator().ProcessId();
    // This must stay an ASSERT: kill() with 0 would signal the test's whole process group, and
    // with -1 every process it may signal.
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // The dialog's own check unticks the box once the program is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box->isChecked(); }, 10000));
    EXPECT_EQ(dlg.m_nCalculator, 0);
}

}  // namespace
