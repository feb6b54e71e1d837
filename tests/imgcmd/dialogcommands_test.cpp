// The processing commands with parameter dialogs on three-frame files pydicom writes: the
// current frame keeps the previewed result, the other frames follow by the switch, one entry
// each, also when the current position is hidden; Cancel changes nothing. And the discoloration
// factors with their stored texts.
#include "imgcmd/curvetables.h"
#include "imgcmd/dlgbrightnesscontrast.h"
#include "imgcmd/dlgcurves.h"
#include "imgcmd/dlggamma.h"
#include "imgcmd/dlgdiscoloration.h"
#include "imgcmd/dlghsv.h"
#include "imgcmd/dlgsliders.h"
#include "imgcmd/dlgsubtraction.h"
#include "imgcmd/dlgthresholding.h"
#include "imgcmd/processingroad.h"
#include "imgcmd/imgcmd.h"

#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "dialogtest.h"
#include "imgcmdfixtures.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <clocale>
#include <functional>
#include <memory>
#include <vector>

using namespace vltest;
using namespace vlshell;

namespace {

// Shared by the command tests below: setup registers the image commands once the fixture files are
// known to exist, and Open gives each run its own document, so a processed frame or a changed
// switch cannot carry over into the next case.
class DialogCommandFixtures : public ImgCmdFixtureSuite<DialogCommandFixtures> {
protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        // A return here ends only SetUp, so each test body asks FixturesMissing() again before it
        // opens a file.
        if (FixturesMissing())
            return;
        VLRegisterImageCommands();
    }
    std::unique_ptr<CVarloDICOMDoc> Open(const char* name)
    {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        // A failed load is a non-fatal expectation: the document is handed back all the same, and
        // the caller owns it.
        EXPECT_TRUE(doc->OnOpenDocument(File(name))) << name;
        return doc;
    }
};

using dialogtest::Child;
using dialogtest::SamePixels;
using dialogtest::ClickSpin;
using dialogtest::Press;

// One slider filter command together with what is needed to work out its result a second time,
// apart from the command itself.
struct Row {
    int id;
    // A factory and not a dialog, because the table is static: no widget exists until a run asks
    // for one, and each run gets a fresh twin.
    std::function<std::unique_ptr<MCDlgSliders>()> make;   // a twin of the command's dialog
    // Tells apart the filters that share a dialog class. MCDlgRadius serves four commands, and
    // only this number separates them.
    int operation;
};

// The operation numbers do not follow the order of the rows: for MCDlgRadius the median is 3 and
// the maximum is 2, so a new row needs the number its command really uses.
const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {kCmdFilterSmoothing, [] { return std::make_unique<MCDlgRadius>(0); }, 0},
        {kCmdFilterMinMask, [] { return std::make_unique<MCDlgRadius>(0); }, 1},
        {kCmdFilterMedianMask, [] { return std::make_unique<MCDlgRadius>(0); }, 3},
        {kCmdFilterMaxMask, [] { return std::make_unique<MCDlgRadius>(0); }, 2},
        {kCmdFilterLocalAveraging, [] { return std::make_unique<MCDlgRadiusThreshold>(0); }, 0},
        {kCmdFilterDustAndScratches, [] { return std::make_unique<MCDlgRadiusThreshold>(0); }, 1},
        {kCmdFilterUnsharpMask, [] { return std::make_unique<MCDlgRadiusAmountThreshold>(); }, 0},
        {kCmdFilterEdgeEnhancement, [] { return std::make_unique<MCDlgAmount>(); }, 0},
    };
    return rows;
}

// State of all frames at one moment, indexed by position. The image pointers are borrowed. Tests
// compare them to see whether a frame still holds the very same object, and also read pixels
// through them after a command, so a replaced image has to stay alive until the comparison is
// done.
struct Before {
    std::vector<MCImage*> images;
    std::vector<int16_t> entries;
};

Before Snapshot(CVarloDICOMDoc& doc)
{
    Before b;
    for (uint32_t p = 0; p < doc.m_ImageSet.m_nFrameCount; ++p) {
        b.images.push_back(doc.GetFrameAt(p)->GetImage());
        b.entries.push_back(doc.GetFrameAt(p)->GetHistoryCount());
    }
    return b;
}

}  // namespace

// Each of the eight rows runs twice, with position 1 visible and then hidden. The expected pixels
// come from the twin dialog run on the images as they were before, so the check does not lean on
// the command's own path.
TEST_F(DialogCommandFixtures, EachSliderCommandKeepsThePreviewAndProcessesTheOtherFramesOnce)
{
    if (FixturesMissing())
        return;
    for (const Row& row : Rows()) {
        for (const bool hidden : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.id << (hidden ? " hidden current" : ""));
            auto doc = Open("grey3.dcm");
            ASSERT_EQ(doc->m_ImageSet.m_nFrameCount, 3u);
            doc->m_bProcessingToAll = true;
            doc->m_ImageSet.m_nCurrentPosition = 1;
            // Only the order entry is marked. The current position still points at 1, so the
            // command has to preview and process a frame that is not visible.
            if (hidden)
                doc->m_ImageSet.m_FrameOrder[1].bVisible = 0;
            const Before before = Snapshot(*doc);
            MCSliderParams chosen;
            QString title;
            int help = -1;
            MCImage* previewed = nullptr;
            // The driver has to exist before OnCommand, which does not return until the modal
            // dialog is closed. Its callback fills the variables above while the dialog is open,
            // and the checks read them afterwards.
            ModalDriver driver({[&](QWidget* w) {
                auto* dlg = qobject_cast<MCDlgSliders*>(w);
                ASSERT_TRUE(dlg);
                title = dlg->windowTitle();
                help = dlg->m_nHelpContext;
                // A step of the first value, Preview, then OK: the shown preview is kept.
                const MCSliderValue first =
                    dlg->Slider(MCSliderValue::Radius) ? MCSliderValue::Radius : MCSliderValue::Amount;
                // Dialogs without a Radius slider are stepped on Amount instead. The step takes
                // the value away from where the dialog opened, so the twin must be given the
                // chosen values to match.
                QTest::mouseClick(dlg->Spin(first)->UpButton(), Qt::LeftButton);
                Press(dlg, "1228");
                // Read between Preview and OK, while the frame shows the preview. The pointer
                // comparison at the end then proves that OK kept this object and did not compute a
                // second one.
                previewed = doc->GetCurrentImage();
                chosen = dlg->m_Values;
                Press(dlg, "1");
            }});
            ASSERT_TRUE(doc->Commands().OnCommand(row.id));
            EXPECT_TRUE(driver.Done());
            // The expected help context is derived from the command id: an id of 100 would give
            // 65536 + 100 = 65636.
            EXPECT_EQ(help, 0x10000 + row.id);
            EXPECT_FALSE(title.isEmpty());
            // The twin is never shown. It only takes over the operation and the chosen values, and
            // its Run turns them into the matching engine call.
            std::unique_ptr<MCDlgSliders> twin = row.make();
            twin->m_nOperation = row.operation;
            twin->m_Values = chosen;
            // Position 1 is included, so the kept preview is held to the same pixels as the frames
            // processed after OK.
            for (uint32_t p = 0; p < 3; ++p) {
                MCEditableFrame* frame = doc->GetFrameAt(p);
                // The source is the image from before the command. Using the frame's present image
                // would apply the filter twice.
                MCImageProcessor engine(before.images[p], &frame->m_Selection);
                std::unique_ptr<MCImage> expected(twin->Run(engine));
                EXPECT_TRUE(SamePixels(frame->GetImage(), expected.get())) << "position " << p;
                // Exactly one new entry per frame, also for the current one, where Preview and OK
                // together may count only once.
                EXPECT_EQ(frame->GetHistoryCount(), before.entries[p] + 1) << "position " << p;
            }
            EXPECT_EQ(doc->GetFrameAt(1)->GetImage(), previewed);
        }
    }
}

TEST_F(DialogCommandFixtures, CancelAfterPreviewChangesNoFrameAndNoHistory)
{
    if (FixturesMissing())
        return;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.id);
        auto doc = Open("grey3.dcm");
        doc->m_bProcessingToAll = true;
        // The current frame is the last one here, where the test above uses the middle one.
        doc->m_ImageSet.m_nCurrentPosition = 2;
        const Before before = Snapshot(*doc);
        ModalDriver driver({[&](QWidget* w) {
            Press(w, "1228");
            // Makes sure the preview really replaced the image. Without this the comparison after
            // Cancel would also pass if Preview had done nothing.
            EXPECT_NE(doc->GetCurrentImage(), before.images[2]);
            Press(w, "2");
        }});
        ASSERT_TRUE(doc->Commands().OnCommand(row.id));
        EXPECT_TRUE(driver.Done());
        const Before after = Snapshot(*doc);
        // The vectors hold pointers, so Cancel must bring back the original image objects; copies
        // with equal pixels would fail.
        EXPECT_EQ(after.images, before.images);
        EXPECT_EQ(after.entries, before.entries);
    }
}

TEST_F(DialogCommandFixtures, WithTheSwitchOffOnlyTheCurrentFrameChanges)
{
    if (FixturesMissing())
        return;
    auto doc = Open("grey3.dcm");
    doc->m_bProcessingToAll = false;
    doc->m_ImageSet.m_nCurrentPosition = 0;
    const Before before = Snapshot(*doc);
    // OK without a Preview press before it: the new image expected on frame 0 shows that
    // confirming is enough to get a result.
    ModalDriver driver({[&](QWidget* w) { Press(w, "1"); }});
    ASSERT_TRUE(doc->Commands().OnCommand(kCmdFilterSmoothing));
    const Before after = Snapshot(*doc);
    EXPECT_NE(after.images[0], before.images[0]);
    EXPECT_EQ(after.entries[0], before.entries[0] + 1);
    for (uint32_t p = 1; p < 3; ++p) {
        EXPECT_EQ(after.images[p], before.images[p]);
        EXPECT_EQ(after.entries[p], before.entries[p]);
    }
}

TEST_F(DialogCommandFixtures, DialogCommandsFollowTheirRulesAndTheUnbuiltOnesStayDisabled)
{
    if (FixturesMissing())
        return;
    auto grey = Open("grey3.dcm");
    auto rgb = Open("rgb3.dcm");
    // OnUpdateCommand returning true says that the command is known. Whether it may run is the
    // separate m_bEnabled flag, so a disabled command still passes the expectation inside.
    auto enabled = [](CVarloDICOMDoc& d, int id) {
        MCCmdUI ui(id);
        EXPECT_TRUE(d.Commands().OnUpdateCommand(ui)) << id;
        return ui.m_bEnabled;
    };
    for (const Row& row : Rows()) {
        EXPECT_TRUE(enabled(*grey, row.id)) << row.id;
        EXPECT_TRUE(enabled(*rgb, row.id)) << row.id;
    }
    // Discoloration depends on the pixels: it is refused for the grey series and offered for the
    // RGB one, while the other commands checked here accept both.
    EXPECT_FALSE(enabled(*grey, kCmdModeDiscoloration));
    EXPECT_TRUE(enabled(*rgb, kCmdModeDiscoloration));
    for (int id : {kCmdGammaCorrection, kCmdCurves, kCmdFilterSimpleMask, kCmdFilterCustomMask}) {
        EXPECT_TRUE(enabled(*grey, id)) << id;
        EXPECT_TRUE(enabled(*rgb, id)) << id;
    }
    // The flag is set by hand on the same small file, so the change from enabled to disabled comes
    // from the flag alone.
    grey->m_ImageSet.m_bLargeDataset = true;
    EXPECT_FALSE(enabled(*grey, kCmdFilterSmoothing));
    const Before before = Snapshot(*grey);
    // A disabled command still reports itself as handled. No driver is installed here, so a dialog
    // that did open would have nobody to close it.
    ASSERT_TRUE(grey->Commands().OnCommand(kCmdFilterSmoothing));   // no dialog: nothing happens
    EXPECT_EQ(Snapshot(*grey).entries, before.entries);
    grey->m_ImageSet.m_bLargeDataset = false;
}

namespace {

using vlimgcmd::MCFrameOperation;


// A command whose dialog comes from the threshold, subtraction and adjustment dialogs: drive
// changes values, previews and returns the operation the other frames should get.
struct JoinedRow {
    const char* name;
    int id;
    const char* file;
    // When false, the expected image is computed with no selection at all, although every frame
    // has one, because the command must work on the whole image.
    bool useSelection;
    // Leaves the dialog open after the preview, so the caller decides between OK and Cancel. The
    // returned operation runs after the dialog has closed and therefore must hold copies of the
    // values. The snapshot is passed in because the subtraction needs its mask image from it.
    std::function<MCFrameOperation(QWidget* dialog, const Before& before)> drive;
};

// Curves: the middle point of the shown channel dragged up with the mouse, then Preview; the
// other frames get the curve in their own form.
MCFrameOperation DriveCurves(QWidget* w, bool colour)
{
    auto* dlg = qobject_cast<MCDlgCurves*>(w);
    EXPECT_TRUE(dlg);
    // The empty operation is caught by ASSERT_TRUE(operation) in the test that goes on to use it.
    if (!dlg)
        return {};
    EXPECT_EQ(dlg->IsColour(), colour);
    QWidget* control = Child<QWidget>(w, "1059");
    const vlimgcmd::MCGraphRect& g = dlg->Editor().GraphRect();
    // Grabs the middle point 3 pixels off in both directions, so the hit test needs some
    // tolerance. With left 10 and right 266, x is 10 + 128 + 3 = 141; y is counted up from the
    // bottom edge because widget coordinates grow downwards.
    const QPoint start(g.left + (g.right - g.left) / 2 + 3, g.bottom - (g.bottom - g.top) / 2 + 3);
    QTest::mousePress(control, Qt::LeftButton, {}, start);
    // Upwards means a smaller y. On a graph 200 pixels high, 30 pixels are 0.15 of the range, and
    // even if the 3 pixels of offset are lost, 27 / 200 = 0.135 lifts the middle from 0.5 well
    // past the 0.55 asked for below.
    QTest::mouseMove(control, start + QPoint(0, -30));
    QTest::mouseRelease(control, Qt::LeftButton, {}, start + QPoint(0, -30));
    // The colour dialog is checked on channel 1, the first of the three tables handed to
    // CurvesRGB; the grey one uses channel 0.
    const int channel = colour ? 1 : 0;
    EXPECT_GT(dlg->Editor().Points(channel).y[1], 0.55);
    Press(w, "1228");
    // A copy of the editor, captured by value below, so the curve outlives the dialog.
    const vlimgcmd::MCCurveEditor editor = dlg->Editor();
    return [editor](MCImageProcessor& e) -> MCImage* {
        // The form is chosen from the image being processed: colour gets the three channel tables,
        // anything else a single table whose size is taken from that image.
        const MCImage* image = e.GetSource();
        if (MCImage::IsColor(image->GetBlock()))
            return e.CurvesRGB(editor.Table(1).data(), editor.Table(2).data(), editor.Table(3).data());
        return e.Curves(editor.TableFor(0, vlimgcmd::ToneTableSize(*image)).data());
    };
}

const std::vector<JoinedRow>& JoinedRows()
{
    static const std::vector<JoinedRow> rows = {
        {"threshold green", kCmdThreshold, "rgb3.dcm", true,
         [](QWidget* w, const Before&) -> MCFrameOperation {
             auto* dlg = qobject_cast<MCDlgThresholding*>(w);
             EXPECT_TRUE(dlg);
             QComboBox* channel = Child<QComboBox>(w, "1008");
             // In Qt, setCurrentIndex does not emit activated, which is kept for a choice by the
             // user. The signal is sent by hand so that slots listening to it run as they would
             // after a click.
             channel->setCurrentIndex(2);
             emit channel->activated(2);
             QTest::mouseClick(Child<QRadioButton>(w, "1302"), Qt::LeftButton);
             Press(w, "1228");
             EXPECT_EQ(dlg->GetChannel(), 2);
             // The limits are read back from the dialog and not fixed here, so the row holds for
             // whatever range the dialog sets for this image.
             const int32_t low = dlg->GetLowerLimit(), high = dlg->GetUpperLimit(), mode = dlg->GetMode();
             return [=](MCImageProcessor& e) { return e.ThresholdGreen(low, high, mode); };
         }},
        {"threshold luminosity", kCmdThreshold, "grey3.dcm", true,
         [](QWidget* w, const Before&) -> MCFrameOperation {
             auto* dlg = qobject_cast<MCDlgThresholding*>(w);
             EXPECT_TRUE(dlg);
             QTest::mouseClick(Child<QRadioButton>(w, "1302"), Qt::LeftButton);
             Press(w, "1228");
             const int32_t low = dlg->GetLowerLimit(), high = dlg->GetUpperLimit(), mode = dlg->GetMode();
             return [=](MCImageProcessor& e) { return e.Threshold(low, high, mode); };
         }},
        {"curves grey", kCmdCurves, "grey3.dcm", true,
         [](QWidget* w, const Before&) { return DriveCurves(w, false); }},
        {"curves colour", kCmdCurves, "rgb3.dcm", true,
         [](QWidget* w, const Before&) { return DriveCurves(w, true); }},
        {"gamma grey", kCmdGammaCorrection, "grey3.dcm", true,
         [](QWidget* w, const Before&) -> MCFrameOperation {
             auto* dlg = qobject_cast<MCDlgGammaMono*>(w);
             EXPECT_TRUE(dlg);
             // Seven steps of 0.1 up from 1.0 give the 1.7 expected below.
             ClickSpin(w, "1138", true, 7);
             Press(w, "1228");
             const double g = dlg ? dlg->GetGamma() : 0;
             EXPECT_DOUBLE_EQ(g, 1.7);
             return [=](MCImageProcessor& e) { return e.GammaCorrection(g); };
         }},
        {"gamma colour", kCmdGammaCorrection, "rgb3.dcm", true,
         [](QWidget* w, const Before&) -> MCFrameOperation {
             auto* dlg = qobject_cast<MCDlgGammaColor*>(w);
             EXPECT_TRUE(dlg);
             // Red goes up four steps to 1.4 and blue down three to 0.7, while green stays where
             // it was. Three different values make swapped channels show in the pixels.
             ClickSpin(w, "1147", true, 4);
             ClickSpin(w, "1144", false, 3);
             Press(w, "1228");
             const double r = dlg ? dlg->GetGammaRed() : 0, g = dlg ? dlg->GetGammaGreen() : 0,
                          b = dlg ? dlg->GetGammaBlue() : 0;
             EXPECT_DOUBLE_EQ(r, 1.4);
             EXPECT_DOUBLE_EQ(b, 0.7);
             return [=](MCImageProcessor& e) { return e.GammaCorrectionRGB(r, g, b); };
         }},
        {"subtraction", kCmdFilterSubtraction, "grey3.dcm", false,
         [](QWidget* w, const Before& before) -> MCFrameOperation {
             auto* dlg = qobject_cast<MCDlgSubtraction*>(w);
             EXPECT_TRUE(dlg);
             ClickSpin(w, "1612", true, 2);
             ClickSpin(w, "1613", false, 1);
             Press(w, "1228");
             // The mask comes from the snapshot and not from the document, since the frame at the
             // mask position is processed too and no longer holds its old pixels afterwards.
             const MCImage* mask = before.images.at(dlg->GetMaskPosition());
             // Index 1 is the current position in both tests that use these rows, so the dialog
             // has to offer another frame as the mask.
             EXPECT_NE(mask, before.images[1]);
             const int32_t dx = dlg->GetOffsetX(), dy = dlg->GetOffsetY();
             const bool invert = dlg->GetInvert();
             return [=](MCImageProcessor& e) { return e.Subtract(mask, dx, dy, invert); };
         }},
        {"hue/saturation/value", kCmdHueSaturationValue, "rgb3.dcm", true,
         [](QWidget* w, const Before&) -> MCFrameOperation {
             auto* dlg = qobject_cast<MCDlgHSV*>(w);
             EXPECT_TRUE(dlg);
             ClickSpin(w, "1153", true, 30);
             ClickSpin(w, "1156", false, 20);
             Press(w, "1228");
             const int32_t h = dlg->GetHue(), s = dlg->GetSaturation(), v = dlg->GetValue();
             // Guards the row itself: clicks that never reached the control would leave the hue at
             // 0, and the comparison would say little about it. The brightness in the next row is
             // checked for the same reason.
             EXPECT_NE(h, 0);
             return [=](MCImageProcessor& e) { return e.HueSaturationValue(h, s, v); };
         }},
        {"brightness/contrast", kCmdBrightnessContrast, "grey3.dcm", true,
         [](QWidget* w, const Before&) -> MCFrameOperation {
             auto* dlg = qobject_cast<MCDlgBrightnessContrast*>(w);
             EXPECT_TRUE(dlg);
             ClickSpin(w, "1292", true, 15);
             ClickSpin(w, "1294", true, 25);
             Press(w, "1228");
             const int16_t b = int16_t(dlg->GetBrightness()), c = int16_t(dlg->GetContrast());
             EXPECT_NE(b, 0);
             return [=](MCImageProcessor& e) { return e.BrightnessContrast(b, c, nullptr); };
         }},
    };
    return rows;
}

// A rectangle selected on every frame, so a selection that should limit (or not limit) the
// operation shows in the result.
void SelectOnEveryFrame(CVarloDICOMDoc& doc)
{
    // SelectRectangle works on the current frame, so the current position is moved over all frames
    // and put back at the end; otherwise the command would start on the last one.
    const int32_t current = doc.m_ImageSet.m_nCurrentPosition;
    for (uint32_t p = 0; p < doc.m_ImageSet.m_nFrameCount; ++p) {
        doc.m_ImageSet.m_nCurrentPosition = int32_t(p);
        doc.SelectRectangle(3, 4, 17, 19);
    }
    doc.m_ImageSet.m_nCurrentPosition = current;
}

}  // namespace

TEST_F(DialogCommandFixtures, EachJoinedDialogCommandKeepsThePreviewAndProcessesTheOtherFramesOnce)
{
    if (FixturesMissing())
        return;
    for (const JoinedRow& row : JoinedRows()) {
        for (const bool hidden : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.name << (hidden ? " hidden current" : ""));
            auto doc = Open(row.file);
            ASSERT_EQ(doc->m_ImageSet.m_nFrameCount, 3u);
            doc->m_bProcessingToAll = true;
            doc->m_ImageSet.m_nCurrentPosition = 1;
            SelectOnEveryFrame(*doc);
            // With a full or empty selection, the runs with and without it could give the same
            // pixels, and the useSelection column would prove nothing.
            ASSERT_TRUE(vlimgcmd::HasPartialSelection(*doc->GetFrameAt(0)));
            if (hidden)
                doc->m_ImageSet.m_FrameOrder[1].bVisible = 0;
            // Taken after selecting, so whatever the selection does to a frame or its history
            // belongs to the starting state.
            const Before before = Snapshot(*doc);
            MCFrameOperation operation;
            MCImage* previewed = nullptr;
            ModalDriver driver({[&](QWidget* w) {
                operation = row.drive(w, before);
                previewed = doc->GetCurrentImage();
                Press(w, "1");
            }});
            ASSERT_TRUE(doc->Commands().OnCommand(row.id));
            // Fatal, unlike in the slider test, because operation is filled only by the driver,
            // and calling an empty std::function throws.
            ASSERT_TRUE(driver.Done());
            ASSERT_TRUE(operation);
            EXPECT_NE(previewed, before.images[1]);
            EXPECT_EQ(doc->GetFrameAt(1)->GetImage(), previewed);
            for (uint32_t p = 0; p < 3; ++p) {
                MCEditableFrame* frame = doc->GetFrameAt(p);
                // A null selection makes the engine cover the whole image, which is what the
                // subtraction row expects.
                MCImageProcessor engine(before.images[p], row.useSelection ? &frame->m_Selection : nullptr);
                std::unique_ptr<MCImage> expected(operation(engine));
                EXPECT_TRUE(SamePixels(frame->GetImage(), expected.get())) << "position " << p;
                EXPECT_EQ(frame->GetHistoryCount(), before.entries[p] + 1) << "position " << p;
            }
            if (!row.useSelection) {
                // The subtraction reaches outside the selection too: the top row lies outside it.
                const auto* after = static_cast<const uint8_t*>(doc->GetFrameAt(0)->GetImage()->GetPixels());
                const auto* start = static_cast<const uint8_t*>(before.images[0]->GetPixels());
                // At least one of the first 30 bytes must differ. A subtraction kept inside the
                // rectangle would leave them all equal.
                EXPECT_FALSE(std::equal(after, after + 30, start));
            }
        }
    }
}

TEST_F(DialogCommandFixtures, CancelInAJoinedDialogChangesNothing)
{
    if (FixturesMissing())
        return;
    for (const JoinedRow& row : JoinedRows()) {
        SCOPED_TRACE(row.name);
        auto doc = Open(row.file);
        doc->m_bProcessingToAll = true;
        doc->m_ImageSet.m_nCurrentPosition = 1;
        const Before before = Snapshot(*doc);
        ModalDriver driver({[&](QWidget* w) {
            // The returned operation is dropped. What counts is that drive has already previewed,
            // so Cancel has a changed frame to restore.
            row.drive(w, before);
            Press(w, "2");
        }});
        ASSERT_TRUE(doc->Commands().OnCommand(row.id));
        EXPECT_TRUE(driver.Done());
        const Before after = Snapshot(*doc);
        EXPECT_EQ(after.images, before.images);
        EXPECT_EQ(after.entries, before.entries);
    }
}

TEST_F(DialogCommandFixtures, AFrameWithoutAResultKeepsItsImageAndHistory)
{
    if (FixturesMissing())
        return;
    // As a subtraction whose mask has another size: the engine gives no image anywhere.
    auto doc = Open("grey3.dcm");
    doc->m_bProcessingToAll = true;
    doc->m_ImageSet.m_nCurrentPosition = 1;
    const Before before = Snapshot(*doc);
    // Calls the shared routine directly: the first callable takes the place of a dialog and
    // confirms at once, the second supplies an operation that yields null. The command still
    // counts as handled, and with the switch on all three frames, the current one included, must
    // stay as they were.
    EXPECT_TRUE(vlimgcmd::RunPreviewedCommand(
        *doc, [](MCImage*) { return IDOK; },
        [] { return MCFrameOperation([](MCImageProcessor&) -> MCImage* { return nullptr; }); }, false));
    const Before after = Snapshot(*doc);
    EXPECT_EQ(after.images, before.images);
    EXPECT_EQ(after.entries, before.entries);
}

namespace {

// Collects warnings in a list in place of showing them, so a test can count them and no message
// box waits for a click.
class CapturingShell : public MCUiShell {
public:
    void ShowWarning(QWidget*, const QString& text) override { warnings << text; }
    QStringList warnings;
};

const QString kSettings = QStringLiteral("Settings");
// Red, green, blue: StoredFactors and Shown both return their texts in this order, so either list
// can be compared with the same literal.
const char* const kKeys[] = {"Red Factor", "Green Factor", "Blue Factor"};

// The factors live in the application's profile, which all tests share. Each test clears them at
// its start and end, since a leftover value would replace the defaults the next dialog is expected
// to show.
void ClearFactors()
{
    for (const char* key : kKeys)
        AppShell().GetProfile().DeleteProfileKey(kSettings, QString::fromLatin1(key));
}
QStringList StoredFactors()
{
    QStringList out;
    // The dash marks a key that does not exist, which keeps it apart from a stored empty text.
    for (const char* key : kKeys)
        out << AppShell().GetProfile().GetProfileString(kSettings, QString::fromLatin1(key), QStringLiteral("-"));
    return out;
}
QStringList Shown(MCDlgDiscolorationFactors& d)
{
    return {d.RedEdit()->text(), d.GreenEdit()->text(), d.BlueEdit()->text()};
}
void Type(QLineEdit* edit, const QString& text)
{
    // Cleared first because typed keys are inserted into the text already there. Key clicks,
    // unlike setText, take the way of real input.
    edit->clear();
    QTest::keyClicks(edit, text);
}

}  // namespace

TEST(DiscolorationFactors, DefaultsFirstThenTheStoredTextsAndCancelStoresNothing)
{
    ClearFactors();
    {
        // The dialog lives in its own scope, so the second one below can know the texts only from
        // the profile.
        MCDlgDiscolorationFactors dlg;
        dlg.show();
        EXPECT_EQ(Shown(dlg), (QStringList{"0.299", "0.587", "0.114"}));
        // The red field opens with its whole text selected, so typing replaces it.
        EXPECT_EQ(dlg.RedEdit()->selectedText(), QStringLiteral("0.299"));
        EXPECT_EQ(StoredFactors(), (QStringList{"-", "-", "-"}));
        Type(dlg.RedEdit(), QStringLiteral("1"));
        Type(dlg.GreenEdit(), QStringLiteral("2.5"));
        Type(dlg.BlueEdit(), QStringLiteral("abc"));   // kept as typed, read as 0
        // Accepted although blue is not a number: the sum is 1 + 2.5 + 0 = 3.5, which is positive.
        Press(&dlg, "1");
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(StoredFactors(), (QStringList{"1", "2.5", "abc"}));
        EXPECT_EQ(MCDiscolorationFactors::Factor(dlg.m_strBlue), 0.0);
    }
    {
        MCDlgDiscolorationFactors dlg;
        dlg.show();
        EXPECT_EQ(Shown(dlg), (QStringList{"1", "2.5", "abc"}));
        // This button puts the defaults into the fields only. The Cancel that follows must leave
        // the earlier texts in the profile.
        Press(&dlg, "1352");
        EXPECT_EQ(Shown(dlg), (QStringList{"0.299", "0.587", "0.114"}));
        Press(&dlg, "2");
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(StoredFactors(), (QStringList{"1", "2.5", "abc"}));
    }
    ClearFactors();
}

TEST(DiscolorationFactors, ASumThatIsNotPositiveIsRefusedWithAMessage)
{
    ClearFactors();
    CapturingShell shell;
    // The shell is a local object, so the global pointer to it is reset at the end of the test,
    // before the object goes away.
    SetUiShell(&shell);
    struct Case {
        const char *r, *g, *b;
        bool refused;
    };
    // Texts that are not numbers count as 0, so the second case sums to 0. In the fourth, 1e308 +
    // 1e308 exceeds the range of a double and becomes infinite, which is refused although it is
    // positive. The last shows that a single negative factor is allowed: -1 + 0 + 2 = 1.
    for (const Case& c : {Case{"0", "0", "0", true}, Case{"x", "", " ", true}, Case{"1", "-1", "0", true},
                          Case{"1e308", "1e308", "0", true}, Case{"-1", "0", "2", false}}) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        shell.warnings.clear();
        MCDlgDiscolorationFactors dlg;
        dlg.show();
        Type(dlg.RedEdit(), QString::fromLatin1(c.r));
        Type(dlg.GreenEdit(), QString::fromLatin1(c.g));
        Type(dlg.BlueEdit(), QString::fromLatin1(c.b));
        Press(&dlg, "1");
        // A refused OK keeps the dialog open for correction, with one warning and nothing stored;
        // an accepted one closes it silently.
        EXPECT_EQ(dlg.isVisible(), c.refused);
        EXPECT_EQ(shell.warnings.size(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(StoredFactors(), (QStringList{"-", "-", "-"}));
            dlg.reject();
        }
        ClearFactors();
    }
    SetUiShell(nullptr);
}

TEST(DiscolorationFactors, TextsAreReadTheSameUnderAGermanLocale)
{
    vltest::GermanLocale german;
    if (!german.active())
        VL_SKIP_OR_FAIL(vltest::GermanLocale::kMissing);
    // A German locale has the comma as its decimal sign, so a conversion that follows the locale
    // would stop at the point and return 0.
    EXPECT_DOUBLE_EQ(MCDiscolorationFactors::Factor(QStringLiteral("0.299")), 0.299);
    // Leading blanks are skipped and reading ends at the first character that does not fit, so
    // -2.5e-1 is taken and xyz ignored. By the same rule the comma in the next line ends the
    // number after its 0.
    EXPECT_DOUBLE_EQ(MCDiscolorationFactors::Factor(QStringLiteral(" -2.5e-1xyz")), -0.25);
    EXPECT_DOUBLE_EQ(MCDiscolorationFactors::Factor(QStringLiteral("0,5")), 0.0);
    EXPECT_TRUE(MCDiscolorationFactors::UsableSum("0.299", "0.587", "0.114"));
}

TEST_F(DialogCommandFixtures, DiscolorationConvertsEveryFrameWithTheConfirmedFactors)
{
    if (FixturesMissing())
        return;
    ClearFactors();
    // The locale is in force for the whole path here, from the default texts in the dialog through
    // the conversion to the stored values.
    vltest::GermanLocale german;
    if (!german.active())
        VL_SKIP_OR_FAIL(vltest::GermanLocale::kMissing);
    // Cancel comes first and stores nothing, so the OK run still opens with the default factors.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "ok");
        auto doc = Open("rgb3.dcm");
        doc->m_bProcessingToAll = true;
        const Before before = Snapshot(*doc);
        ModalDriver driver({[&](QWidget* w) { Press(w, cancel ? "2" : "1"); }});
        ASSERT_TRUE(doc->Commands().OnCommand(kCmdModeDiscoloration));
        EXPECT_TRUE(driver.Done());
        for (uint32_t p = 0; p < 3; ++p) {
            MCImage* image = doc->GetFrameAt(p)->GetImage();
            if (cancel) {
                EXPECT_EQ(image, before.images[p]);
                continue;
            }
            // The processor gets no selection, so the whole frame is expected to be converted,
            // with the factors the untouched dialog shows.
            std::unique_ptr<MCImage> expected(MCImageProcessor(before.images[p]).Discoloration(0.299, 0.587, 0.114));
            EXPECT_TRUE(SamePixels(image, expected.get())) << p;
            EXPECT_EQ(image->GetBitsPerPixel(), 8);
        }
    }
    // OK stores the texts even when nobody changed them, and with a decimal point despite the
    // locale.
    EXPECT_EQ(StoredFactors(), (QStringList{"0.299", "0.587", "0.114"}));
    ClearFactors();
}

TEST_F(DialogCommandFixtures, DiscolorationOfAPaletteSeriesConvertsEveryFrameWithTheSwitchOff)
{
    if (FixturesMissing())
        return;
    ClearFactors();
    auto doc = Open("pal.dcm");
    // With the switch off, other commands would change the current frame only. For a palette
    // series the conversion must reach both frames regardless.
    doc->m_bProcessingToAll = false;
    const Before before = Snapshot(*doc);
    ASSERT_EQ(before.images.size(), 2u);
    ModalDriver driver({[&](QWidget* w) { Press(w, "1"); }});
    ASSERT_TRUE(doc->Commands().OnCommand(kCmdModeDiscoloration));
    EXPECT_TRUE(driver.Done());
    for (uint32_t p = 0; p < 2; ++p) {
        EXPECT_NE(doc->GetFrameAt(p)->GetImage(), before.images[p]) << p;
        EXPECT_FALSE(doc->GetFrameAt(p)->GetImage()->HasColorPalette()) << p;
    }
    // Converting all frames must not be done by leaving the user's switch turned on.
    EXPECT_FALSE(doc->m_bProcessingToAll);
    ClearFactors();
}

TEST(DiscolorationFactors, LooksLikeADialog)
{
    ClearFactors();
    MCDlgDiscolorationFactors dlg;
    dlg.show();
    const QImage shot = dlg.grab().toImage();
    shot.save(QStringLiteral("/tmp/vl_discoloration_334.png"));
    // Bounds, not an exact size, leave room for fonts and styles that differ between machines.
    EXPECT_GE(shot.width(), 200);
    EXPECT_LE(shot.height(), 240);
    dlg.reject();
}
