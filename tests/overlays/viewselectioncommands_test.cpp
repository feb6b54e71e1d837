// The view's Selection menu, annotation popups and measurement units, run through the view's
// command map as the menus run them, on files written by pydicom.
#include <QColorDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QSlider>
#include <gtest/gtest.h>
#include <memory>

#include "document/dlgselectionparams.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "overlays/dlgaddannotation.h"
#include "overlays/dlgstatsinfo.h"
#include "overlays/overlays.h"
#include "overlays/viewselectioncommands.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "view/viewtest.h"

using namespace vltest;

namespace {

// ct.dcm: CT 32 x 32, slope 1, intercept -1024; rows 0 to 15 HU 100 + (y * 32 + x) mod 201 (so
// 100 to 300), the rows below a ramp from -1000 to 2000. flat.dcm: CT 16 x 16, every pixel HU 37.
// five.dcm: five frames 40 x 40. us.dcm: ultrasound with one region; usbare.dcm without.
const char* kFiles = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root = sys.argv[1]
def base(modality, sop, w, h, bits, frames=1):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = sop
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = sop; ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.PatientName = 'Menu^Test'; ds.PatientID = 'M1'
    ds.StudyInstanceUID = generate_uid(); ds.SeriesInstanceUID = generate_uid(); ds.SeriesNumber = 1
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = h, w
    ds.BitsAllocated = ds.BitsStored = bits; ds.HighBit = bits - 1; ds.PixelRepresentation = 0
    if frames > 1: ds.NumberOfFrames = frames
    return ds
def ct(name, hu):
    h, w = hu.shape
    ds = base('CT', '1.2.840.10008.5.1.4.1.1.2', w, h, 16)
    ds.RescaleSlope = '1'; ds.RescaleIntercept = '-1024'; ds.PixelSpacing = ['0.5', '0.5']
    ds.PixelData = (hu + 1024).astype(np.uint16).tobytes()
    ds.save_as(os.path.join(root, name), write_like_original=False)
hu = 100 + np.arange(32 * 32).reshape(32, 32) % 201
hu[16:, :] = np.linspace(-1000, 2000, 16 * 32).reshape(16, 32).astype(int)
ct('ct.dcm', hu)
ct('flat.dcm', np.full((16, 16), 37))
five = base('OT', '1.2.840.10008.5.1.4.1.1.7', 40, 40, 16, 5)
five.PixelData = np.zeros(5 * 1600, np.uint16).tobytes()
five.save_as(os.path.join(root, 'five.dcm'), write_like_original=False)
def us(name, regions, frames=1):
    ds = base('US', '1.2.840.10008.5.1.4.1.1.6.1', 64, 64, 8, frames)
    if regions:
        it = Dataset()
        it.RegionSpatialFormat = 1; it.RegionDataType = 1; it.RegionFlags = 0
        it.RegionLocationMinX0 = it.RegionLocationMinY0 = 0
        it.RegionLocationMaxX1 = it.RegionLocationMaxY1 = 63
        it.PhysicalUnitsXDirection = it.PhysicalUnitsYDirection = 3
        it.PhysicalDeltaX = it.PhysicalDeltaY = 0.02
        ds.SequenceOfUltrasoundRegions = [it]
    ds.PixelData = np.full(frames * 64 * 64, 50, np.uint8).tobytes()
    ds.save_as(os.path.join(root, name), write_like_original=False)
us('us.dcm', True); us('usbare.dcm', False); us('us4.dcm', True, 4)
)PY";

// The update handler's verdict, as a menu shows it.
MCCmdUI State(CVarloDICOMView& view, int id)
{
    // Expects a handler to exist for the id, so a disabled command and an unknown one are told
    // apart. The whole MCCmdUI is returned because some tests read the check mark as well as the
    // enabled state.
    MCCmdUI ui(id);
    EXPECT_TRUE(view.Commands().OnUpdateCommand(ui)) << id;
    return ui;
}
bool Enabled(CVarloDICOMView& view, int id) { return State(view, id).m_bEnabled; }

// Opens the files of kFiles and runs commands on them by id. Tests start with FixturesMissing()
// and return when it is true, because SetUp itself does not stop them and the files would not be
// there to open.
class ViewSelectionCommands : public PythonFixtureSuite<ViewSelectionCommands> {
public:
    static const char* Script() { return kFiles; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        VLRegisterOverlays();
    }
    // Returns a view even when loading failed: the EXPECT records the failure with the file name,
    // but does not end the calling test.
    std::unique_ptr<viewtest::DocView> Open(const char* name)
    {
        auto dv = std::make_unique<viewtest::DocView>(s_dir->file(QString::fromLatin1(name)), 300, 300);
        EXPECT_TRUE(dv->Loaded()) << name;
        return dv;
    }
    // The result is that of the command map. Tests that send a disabled command drop it and check
    // that the state did not change.
    static bool Run(viewtest::DocView& dv, int id) { return dv.view->Commands().OnCommand(id); }
};

TEST(WindowFromSelectionLevels, CentreTruncatesTowardZeroAndWidthScales)
{
    // The width counts both ends and is then scaled and cut: 100 to 300 holds 201 levels, and 201
    // x 1.5 = 301.5 gives 301. The centre does not depend on the factor. It is min plus half the
    // distance in whole numbers, so -1024 to -1 gives -1024 + 511 = -513, and 0 to 9 gives 4.
    struct Case {
        int32_t min, max;
        double factor;
        int32_t centre, width;
    } cases[] = {
        {100, 300, 1.0, 200, 201}, {100, 300, 1.5, 200, 301}, {100, 300, 2.0, 200, 402},
        {37, 37, 1.0, 37, 1},      {-1024, -1, 1.0, -513, 1024}, {-3, 0, 1.0, -2, 4},
        {0, 9, 0.5, 4, 5},
    };
    for (const Case& c : cases) {
        int32_t centre = 0, width = 0;
        WindowFromSelectionLevels(c.min, c.max, c.factor, centre, width);
        EXPECT_EQ(centre, c.centre) << c.min << ".." << c.max << " x" << c.factor;
        EXPECT_EQ(width, c.width) << c.min << ".." << c.max << " x" << c.factor;
    }
}

// HU 100 to 300 in the selection (through the rescale, not the stored 1124 to 1324).
TEST_F(ViewSelectionCommands, WindowFromSelectionSetsTheLevelsOfTheSelectedHU)
{
    if (FixturesMissing()) return;
    auto dv = Open("ct.dcm");
    // Both corners belong to the selection, so this is 16 full rows or 512 pixels, enough to run
    // through the 201-step pattern and reach both 100 and 300. One row more would take in the ramp
    // that starts at -1000 and change the levels.
    dv->doc->SelectRectangle(0, 0, 31, 15);
    // The three commands differ only in their factor, 1, 1.5 and 2. The selection keeps its 201
    // levels throughout, so each width is worked out from the pixels and not from the window the
    // command before it has set.
    for (auto [id, width] : {std::pair{32948, 201}, std::pair{32949, 301}, std::pair{32950, 402}}) {
        ASSERT_TRUE(Run(*dv, id));
        EXPECT_EQ(dv->doc->GetWindowCenter(), 200) << id;
        EXPECT_EQ(dv->doc->GetWindowWidth(), width) << id;
    }
    // Custom: the Factor dialog at 0.5; Cancel changes nothing.
    {
        // The driver must exist before the command runs, because Run does not return until the
        // modal dialog is closed. Done() afterwards tells whether the dialog came up at all;
        // without it a command that opened nothing could go unnoticed.
        ModalDriver driver({[](QWidget* w) {
            auto* dlg = qobject_cast<MCDlgFactor*>(w);
            ASSERT_NE(dlg, nullptr);
            QSlider* slider = dlg->GetSlider();
            // Acts out a drag: press, move, release. Moving a slider that is held down sends the
            // signals a user's drag would send, which a plain setValue does not do in full. The
            // minimum position stands for the factor 0.5.
            slider->setSliderDown(true);
            slider->setSliderPosition(slider->minimum());
            slider->setSliderDown(false);
            static_cast<QDialog*>(dlg)->accept();
        }});
        Run(*dv, 32951);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(dv->doc->GetWindowCenter(), 200);
    EXPECT_EQ(dv->doc->GetWindowWidth(), 100);   // trunc(201 x 0.5)
    {
        // The width is still 100 from the accepted run, so a cancelled dialog that applied a
        // factor anyway would show up here.
        ModalDriver driver({[](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        Run(*dv, 32951);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(dv->doc->GetWindowWidth(), 100);

    auto flat = Open("flat.dcm");
    // Selects the whole image. With 37 as both lowest and highest value the width is 37 - 37 + 1 =
    // 1, so a uniform area does not lead to a window of width zero.
    Run(*flat, 32934);
    Run(*flat, 32948);
    EXPECT_EQ(flat->doc->GetWindowCenter(), 37);
    EXPECT_EQ(flat->doc->GetWindowWidth(), 1);
}

TEST_F(ViewSelectionCommands, SelectionMenuFollowsItsEnableRules)
{
    if (FixturesMissing()) return;
    auto dv = Open("ct.dcm");
    CVarloDICOMView& v = *dv->view;
    // These commands depend on nothing but a selection in the current frame. The ids in the loop
    // after them need something further, such as an earlier selection to return to or a kept one,
    // and are checked one by one below.
    const int needSelection[] = {32935, 32937, 32944, 33447, 32945, 33446, 32946, 32947,
                                 33426, 33600, 33448, 32948, 32949, 32950, 32951};
    EXPECT_TRUE(Enabled(v, 32934));
    for (int id : needSelection) EXPECT_FALSE(Enabled(v, id)) << id;
    for (int id : {32936, 32938, 32939, 32943, 33277}) EXPECT_FALSE(Enabled(v, id)) << id;

    // Both corners count, so this selects 8 x 8 = 64 pixels. It is also the first step in the
    // selection history: there is now something to go back to with 32938, but nothing to go
    // forward to with 32939.
    dv->doc->SelectRectangle(2, 2, 9, 9);
    for (int id : needSelection) EXPECT_TRUE(Enabled(v, id)) << id;
    EXPECT_TRUE(Enabled(v, 32936));   // a part of the image can be inverted
    EXPECT_TRUE(Enabled(v, 33277));
    EXPECT_TRUE(Enabled(v, 32938));
    EXPECT_FALSE(Enabled(v, 32939));
    EXPECT_FALSE(Enabled(v, 32943));   // nothing kept yet

    Run(*dv, 32934);
    EXPECT_FALSE(Enabled(v, 32936));   // the whole image: inverting would change nothing
    Run(*dv, 32938);                   // Previous Selection
    EXPECT_TRUE(Enabled(v, 32939));
    // 64 pixels again and not 32 x 32 = 1024: the step back restored the rectangle, which is also
    // why going forward has just become possible.
    EXPECT_EQ(dv->doc->GetCurrentFrame()->m_Selection.pixelCount, 64);

    dv->doc->KeepSelection();   // keeps, then deselects through the view's Deselect
    EXPECT_EQ(dv->doc->GetCurrentFrame()->m_Selection.pointCount, 0);
    EXPECT_TRUE(Enabled(v, 32943));
    // The two statistics commands look at different things: 32943 at the kept selections, 33277 at
    // the live one, which KeepSelection has just cleared.
    EXPECT_FALSE(Enabled(v, 33277));
}

// Each statistics command opens its dialog, the ultrasound twin on an ultrasound document.
TEST_F(ViewSelectionCommands, StatisticsCommandsChooseTheDialogOfTheDocument)
{
    if (FixturesMissing()) return;
    struct Case {
        const char* file;
        int id;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // tests for the exact dialog class with qobject_cast, which gives null for a dialog of
        // another kind.
        bool (*is)(QWidget*);
    } cases[] = {
        {"ct.dcm", 32943, [](QWidget* w) { return qobject_cast<MCDlgROIInfo*>(w) != nullptr; }},
        {"ct.dcm", 33277, [](QWidget* w) { return qobject_cast<MCDlgSelectionInfo*>(w) != nullptr; }},
        {"us.dcm", 32943, [](QWidget* w) { return qobject_cast<MCDlgUSROIInfo*>(w) != nullptr; }},
        {"us.dcm", 33277, [](QWidget* w) { return qobject_cast<MCDlgUSSelectionInfo*>(w) != nullptr; }},
    };
    for (const Case& c : cases) {
        auto dv = Open(c.file);
        dv->doc->SelectRectangle(0, 0, 9, 9);
        // 32943 is enabled only once a selection has been kept, while 33277 needs the selection to
        // be still there. Keeping it in both cases would deselect it and disable the second
        // command.
        if (c.id == 32943) dv->doc->KeepSelection();
        bool right = false;
        ModalDriver driver({[&](QWidget* w) {
            // The class is only noted here and judged after Run. The dialog is rejected whatever
            // its kind, so a wrong one fails the case without leaving the command waiting.
            right = c.is(w);
            static_cast<QDialog*>(w)->reject();
        }});
        Run(*dv, c.id);
        EXPECT_TRUE(driver.Done()) << c.file << " " << c.id;
        EXPECT_TRUE(right) << c.file << " " << c.id;
    }
}

// One view shows one document after another, as the child frame does on each opening.
TEST_F(ViewSelectionCommands, UnitsFollowTheOpeningOfUltrasoundAndOtherDocuments)
{
    if (FixturesMissing()) return;
    auto dv = Open("ct.dcm");
    CVarloDICOMView& v = *dv->view;
    // Owns the documents opened one after another. Earlier ones are kept until the test ends, so
    // the view does not hold a pointer to a deleted document while it is being switched to the
    // next.
    std::vector<std::unique_ptr<CVarloDICOMDoc>> docs;
    // Links view and document in both directions and then resets the view. The units are compared
    // only after all three calls, so a change to this sequence can alter every result below.
    const auto show = [&](const char* name) {
        docs.push_back(std::make_unique<CVarloDICOMDoc>());
        EXPECT_TRUE(docs.back()->OnOpenDocument(s_dir->file(QString::fromLatin1(name)))) << name;
        v.SetDocument(docs.back().get());
        docs.back()->SetView(&v);
        v.ResetView(true);
    };
    // The unit codes as the checks below use them: 0 millimetres, 1 centimetres, 2 pixels, 3
    // region units. Millimetres and centimetres are offered outside ultrasound, region units only
    // on ultrasound with regions.
    EXPECT_EQ(v.m_nMeasurementUnits, 0);
    EXPECT_TRUE(Enabled(v, 33355));
    EXPECT_FALSE(Enabled(v, 33689));
    Run(*dv, 33347);
    EXPECT_EQ(v.m_nMeasurementUnits, 1);
    EXPECT_TRUE(State(v, 33347).m_bChecked);
    EXPECT_FALSE(State(v, 33355).m_bChecked);
    Run(*dv, 33689);   // not ultrasound: ignored
    EXPECT_EQ(v.m_nMeasurementUnits, 1);

    show("us.dcm");   // centimetres on an ultrasound image with regions: region units
    EXPECT_EQ(v.m_nMeasurementUnits, 3);
    for (int id : {33355, 33347}) EXPECT_FALSE(Enabled(v, id)) << id;
    EXPECT_TRUE(Enabled(v, 33348));
    EXPECT_TRUE(Enabled(v, 33689));
    EXPECT_TRUE(State(v, 33689).m_bChecked);
    v.Commands().OnCommand(33355);   // ignored on ultrasound
    EXPECT_EQ(v.m_nMeasurementUnits, 3);
    v.Commands().OnCommand(33348);
    EXPECT_EQ(v.m_nMeasurementUnits, 2);
    v.Commands().OnCommand(33689);
    EXPECT_EQ(v.m_nMeasurementUnits, 3);

    show("usbare.dcm");   // region units without regions: pixels
    EXPECT_EQ(v.m_nMeasurementUnits, 2);
    EXPECT_FALSE(Enabled(v, 33689));
    v.Commands().OnCommand(33689);
    EXPECT_EQ(v.m_nMeasurementUnits, 2);

    show("us.dcm");   // pixels stay pixels
    EXPECT_EQ(v.m_nMeasurementUnits, 2);
    // Puts the view back on region units, 2 to 3, so that the next document starts from a unit it
    // cannot offer.
    v.Commands().OnCommand(33689);
    show("flat.dcm");   // region units on another document: millimetres
    EXPECT_EQ(v.m_nMeasurementUnits, 0);
    show("usbare.dcm");   // millimetres on ultrasound without regions: pixels
    EXPECT_EQ(v.m_nMeasurementUnits, 2);
    // The view goes back to its own document before the test ends. docs is declared after dv and
    // therefore destroyed first, which would leave the view pointing at a deleted document while
    // dv is taken down.
    v.SetDocument(dv->doc);
    dv->doc->SetView(&v);
}

// The region-units state is asked on every command-state pass: it keeps a visible current
// frame and moves a hidden one to the first visible.
TEST_F(ViewSelectionCommands, RegionUnitsStateKeepsAVisibleCurrentFrame)
{
    if (FixturesMissing()) return;
    auto dv = Open("us4.dcm");
    CVarloDICOMDoc& doc = *dv->doc;
    // The positions 0 to 3 are used as indices below, so the order must hold four frames before
    // the test goes on.
    ASSERT_EQ(doc.m_ImageSet.m_FrameOrder.size(), 4u);
    doc.SetCurrentFrameIndex(2);
    EXPECT_TRUE(Enabled(*dv->view, 33689));
    EXPECT_EQ(doc.GetCurrentFrameIndex(), 2);
    // Hides the first frame and the current one. The first visible position is now 1, which
    // differs both from plain position 0 and from 3, the next frame after the current one.
    doc.m_ImageSet.m_FrameOrder[0].bVisible = false;
    doc.m_ImageSet.m_FrameOrder[2].bVisible = false;
    // Only the state is asked and no command is run, yet the current position changes: the update
    // handler itself does the moving.
    EXPECT_TRUE(Enabled(*dv->view, 33689));
    EXPECT_EQ(doc.m_ImageSet.m_nCurrentPosition, 1);
}

// Window from Selection works on the frame in view: a visible current frame stays current.
TEST_F(ViewSelectionCommands, WindowFromSelectionKeepsAVisibleCurrentFrame)
{
    if (FixturesMissing()) return;
    auto dv = Open("five.dcm");
    // Frame 3 is neither the first nor the last of the five, so a jump to either end would be seen
    // in the index.
    dv->doc->SetCurrentFrameIndex(3);
    dv->doc->SelectRectangle(0, 0, 7, 7);
    ASSERT_TRUE(Run(*dv, 32948));
    EXPECT_EQ(dv->doc->GetCurrentFrameIndex(), 3);
}

// Works on five.dcm, whose five frames let a change on one frame be told from a change on all. doc
// is borrowed from dv. Both stay null when the fixtures are missing, so each test has to ask
// FixturesMissing() before it touches them.
class AnnotationPopups : public ViewSelectionCommands {
protected:
    void SetUp() override
    {
        ViewSelectionCommands::SetUp();
        if (FixturesMissing()) return;
        dv = Open("five.dcm");
        doc = dv->doc;
    }
    // A copy on every frame of an object of the kind, selected on every frame.
    int32_t AddEverywhere(MCAnnotationObject& o)
    {
        // The switch is left on afterwards. A test that wants a command to act on the current
        // frame alone must turn it off after this call, not before.
        doc->m_bAnnotationsToAll = true;
        doc->AddTextAnnotation(o, true);
        // Selects the object that the document finds under the id, not the caller's o, which only
        // served as the pattern.
        doc->SelectAnnotation(doc->GetCurrentFrame(), doc->FindAnnotation(o.m_nId));
        return o.m_nId;
    }
    // Counts by id, since the copies of one annotation share it across the frames. The result is 5
    // when it is on every frame and 4 once a single frame has lost it. The loop relies on the five
    // frames of five.dcm.
    int Copies(int32_t id)
    {
        int n = 0;
        for (uint32_t p = 0; p < 5; ++p) {
            const MCAnnotationList& list = doc->GetFrameAt(p)->m_Annotations;
            for (int32_t i = 0; i < list.GetCount(); ++i) n += list.GetAt(i)->m_nId == id;
        }
        return n;
    }
    std::unique_ptr<viewtest::DocView> dv;
    CVarloDICOMDoc* doc = nullptr;
};

TEST_F(AnnotationPopups, TextDeleteFollowsTheSwitchArrowAndMeasurementDeleteTheCurrentFrameOnly)
{
    if (FixturesMissing()) return;
    MCAnnotationObject text(kAnnotationText);
    text.SetText(QStringLiteral("note"));
    const int32_t textId = AddEverywhere(text);
    // The kind of the selected annotation decides which popup commands apply. Running the arrow's
    // delete anyway must leave all five copies of the text.
    EXPECT_FALSE(Enabled(*dv->view, 33236));   // an arrow command on a text
    Run(*dv, 33236);
    EXPECT_EQ(Copies(textId), 5);
    EXPECT_TRUE(Enabled(*dv->view, 33233));
    Run(*dv, 33233);
    EXPECT_EQ(Copies(textId), 0);

    MCAnnotationObject text2(kAnnotationText);
    text2.SetText(QStringLiteral("again"));
    const int32_t text2Id = AddEverywhere(text2);
    // With the switch off the same command removes the copy of the current frame only: 5 - 1 = 4.
    doc->m_bAnnotationsToAll = false;
    Run(*dv, 33233);
    EXPECT_EQ(Copies(text2Id), 4);

    MCAnnotationObject arrow(kAnnotationArrow);
    arrow.SetPoint(0, QPoint(2, 2));
    arrow.SetPoint(1, QPoint(20, 20));
    // This turns the switch on again, which is the point of the check: the arrow's delete still
    // takes one copy and leaves 4, unlike the text's delete under the same setting.
    const int32_t arrowId = AddEverywhere(arrow);
    Run(*dv, 33236);
    EXPECT_EQ(Copies(arrowId), 4);
    // FindAnnotation looks at the current frame, so it finds nothing although four copies remain
    // on the others.
    EXPECT_EQ(doc->FindAnnotation(arrowId), nullptr);

    MCAnnotationObject angle(kAnnotationAngle);
    angle.SetPoint(0, QPoint(10, 10));
    angle.SetPoint(1, QPoint(30, 10));
    angle.SetPoint(2, QPoint(10, 30));
    const int32_t angleId = AddEverywhere(angle);
    Run(*dv, 33240);
    EXPECT_EQ(Copies(angleId), 4);
}

TEST_F(AnnotationPopups, AddToAllFramesCopiesOntoEveryOtherFrame)
{
    if (FixturesMissing()) return;
    MCEditableFrame* current = doc->GetCurrentFrame();
    // Added straight to the list of the current frame, past the document and its switch, so there
    // is one copy until the command runs.
    MCAnnotationObject* distance = current->m_Annotations.AddDistance(QPoint(1, 1), QPoint(30, 1));
    ASSERT_NE(distance, nullptr);
    doc->SelectAnnotation(current, distance);
    const int32_t id = distance->m_nId;
    EXPECT_TRUE(Enabled(*dv->view, 33241));
    EXPECT_FALSE(Enabled(*dv->view, 33237));
    Run(*dv, 33241);
    EXPECT_EQ(Copies(id), 5);
    // Starts at 1 because frame 0 is the current one and holds the original. The other frames were
    // empty, so the copy is at index 0, and its points must match those of the original.
    for (uint32_t p = 1; p < 5; ++p) {
        const MCAnnotationObject* copy = doc->GetFrameAt(p)->m_Annotations.GetAt(0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_Points, distance->m_Points);
    }

    auto single = Open("flat.dcm");
    MCEditableFrame* f = single->doc->GetCurrentFrame();
    single->doc->SelectAnnotation(f, f->m_Annotations.AddArrow(QPoint(1, 1), QPoint(9, 9)));
    EXPECT_TRUE(Enabled(*single->view, 33236));
    EXPECT_FALSE(Enabled(*single->view, 33237));   // one frame only
}

TEST_F(AnnotationPopups, EditColorAndFontChangeTheSelectedAnnotation)
{
    if (FixturesMissing()) return;
    MCEditableFrame* current = doc->GetCurrentFrame();
    MCAnnotationObject text(kAnnotationText);
    text.SetText(QStringLiteral("before"));
    const int32_t textId = AddEverywhere(text);
    // The text is on all five frames by now. Turning the switch off confines the edit to the
    // current one, which the untouched "before" on frame 1 proves further down.
    doc->m_bAnnotationsToAll = false;
    QString title;
    {
        ModalDriver driver({[&title](QWidget* w) {
            auto* dlg = qobject_cast<MCDlgAddAnnotation*>(w);
            ASSERT_NE(dlg, nullptr);
            title = dlg->windowTitle();
            EXPECT_EQ(dlg->m_edtText->text(), QStringLiteral("before"));
            dlg->m_edtText->setText(QStringLiteral("after"));
            dlg->accept();
        }});
        Run(*dv, 33232);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(title, QStringLiteral("Edit Annotation"));
    // Looked up again by id instead of through a pointer held across the command, so the check
    // does not depend on whether the edit changes the object or replaces it.
    const MCAnnotationObject* edited = doc->FindAnnotation(textId);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->m_strText, QStringLiteral("after"));
    EXPECT_TRUE(edited->m_bSelected);
    EXPECT_EQ(doc->GetFrameAt(1)->m_Annotations.GetAt(0)->m_strText, QStringLiteral("before"));

    MCAnnotationObject* distance = current->m_Annotations.AddDistance(QPoint(1, 1), QPoint(30, 1));
    doc->SelectAnnotation(current, distance);
    const int32_t id = distance->m_nId;
    {
        ModalDriver driver({[](QWidget* w) {
            auto* dlg = qobject_cast<QColorDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            dlg->setCurrentColor(QColor(10, 20, 30));
            dlg->accept();
        }});
        Run(*dv, 33238);
        EXPECT_TRUE(driver.Done());
    }
    // 10, 20 and 30 are 0A, 14 and 1E in hexadecimal, which puts green in bits 8 to 15 and blue in
    // bits 0 to 7.
    EXPECT_EQ(doc->FindAnnotation(id)->m_nColor, 0x0A141Eu);   // red in bits 16 to 23
    // Declared outside the block because the dialog is gone by the time the annotation is compared
    // with it.
    QFont chosen;
    {
        ModalDriver driver({[&chosen](QWidget* w) {
            auto* dlg = qobject_cast<QFontDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            QFont f = dlg->currentFont();
            f.setPointSize(20);
            f.setWeight(QFont::Bold);
            f.setItalic(true);
            dlg->setCurrentFont(f);
            // Read back from the dialog after setting it, since the font it settles on can differ
            // from f when the family lacks a bold or italic style.
            chosen = dlg->currentFont();
            dlg->accept();
        }});
        Run(*dv, 33239);
        EXPECT_TRUE(driver.Done());
    }
    const MCAnnotationObject* styled = doc->FindAnnotation(id);
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->m_nFontSize, 20);
    // Must hold before the lines below follow the pointer; the size is checked on the annotation
    // itself, the weight, slant and family on its font object.
    ASSERT_NE(styled->m_pFont, nullptr);
    // The dialog offers the styles the family has: the annotation takes the one it shows.
    EXPECT_EQ(styled->m_pFont->m_nWeight, int(chosen.weight()));
    EXPECT_EQ(styled->m_pFont->m_bItalic, chosen.italic() ? 1 : 0);
    EXPECT_EQ(styled->m_pFont->m_strFaceName, chosen.family());
    EXPECT_TRUE(styled->m_bSelected);
    {   // Cancel leaves the colour alone
        ModalDriver driver({[](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        Run(*dv, 33238);
        EXPECT_TRUE(driver.Done());
    }
    // Still the colour accepted earlier: neither the font change nor the cancelled colour dialog
    // has touched it.
    EXPECT_EQ(doc->FindAnnotation(id)->m_nColor, 0x0A141Eu);
}

}  // namespace
