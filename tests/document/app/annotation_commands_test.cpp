// The document's annotation layer and commands on a ten-frame image pydicom writes: adds on
// the current frame or every frame, the selection rule across frames, the reselection of the
// first annotation of a kind, bold/italic/underline in place, undo and redo per frame, the
// apply-to-all toggle with its dropped redo states, the colour command by tool, and the Add
// Annotation dialog.
#include "app/childframe.h"
#include "app/base/commandregistry.h"
#include "app/dlgfont.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/shelldialogs.h"
#include "app/toolcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "frame/frameoptions.h"
#include "overlays/dlgaddannotation.h"
#include "support/openfixture.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "support/testprofile.h"
#include "ui/colordialog.h"
#include "ui/fontcombo.h"
#include "view/varlodicomview.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QDockWidget>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <map>
#include <memory>
#include <optional>
#include <set>

using namespace vltest;

namespace {

// argv: folder. frames10.dcm: ten 64 x 64 16-bit frames.
const char* kTenFrames = R"PY(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'Anno^Test'; ds.PatientID = 'A1'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = ds.Columns = 64; ds.NumberOfFrames = 10
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
ds.PixelData = (np.arange(10 * 64 * 64, dtype=np.uint16) % 4096).tobytes()
ds.save_as(sys.argv[1] + '/frames10.dcm', write_like_original=False)
)PY";

// Must match NumberOfFrames in the script above. Reopen asserts it, and the tests use it as the
// bound when they walk the frame positions 0 to 9.
constexpr int kFrames = 10;

// Each test gets a document freshly opened from the ten-frame file, the application's styles and
// tool at known values, and a profile of its own. The helpers address a frame by its zero-based
// position and an annotation by its index in that frame's list or by the id its copies share.
class AnnotationDoc : public PythonFixtureSuite<AnnotationDoc> {
public:
    static const char* Script() { return kTenFrames; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        // Returning here leaves doc null, so nothing below it may be relied on when the fixture
        // file could not be written. TearDown still runs and copes with the null pointer.
        if (FixturesMissing()) return;
        vltest::UseTestProfile(m_profile);
        MCColorDialog::ResetCustomColors();
        // Tool and styles are globals of the application object, so a test that changes them would
        // leak into the next one. The tool numbers used here are 1 for pan, 14 for distance, 15
        // for angle, 17 for text and 18 for arrow.
        theApp.m_nCurrentTool = 1;
        ResetStyles();
        Reopen();
    }
    // Style colours are Windows values with red in the low byte, so 0x0000C0 is a dark red for
    // text and arrows, 0x00C000 a green for distances and 0xC00000 a blue for angles. The colour
    // test compares against these exact numbers and calls this again after its adds.
    static void ResetStyles()
    {
        theApp.m_annotationStyle = MCAnnotationStyle{QStringLiteral("DejaVu Sans"), 12, 0x0000C0, false, false, false};
        theApp.m_measurementStyle =
            MCMeasurementStyle{QStringLiteral("DejaVu Sans"), 10, 0x00C000, 0xC00000, false, false, false};
    }
    void TearDown() override
    {
        // The document goes first, while the test profile is still in force, so that nothing its
        // destructor does can reach another profile.
        doc.reset();
        vltest::DropTestProfile();
        theApp.m_nCurrentTool = 1;
    }
    // Gives a document without annotations, which table-driven tests call once per case. The new
    // document is constructed before the assignment destroys the old one, and pointers into the
    // old lists are dangling afterwards. The switch m_bAnnotationsToAll belongs to the document,
    // so set it after this call. A failed ASSERT leaves only this function, not the calling test.
    void Reopen()
    {
        doc = std::make_unique<CVarloDICOMDoc>();
        ASSERT_TRUE(doc->OnOpenDocument(s_dir->file("frames10.dcm")));
        ASSERT_EQ(doc->GetFrameCount(), kFrames);
    }

    MCAnnotationList& List(int position) { return doc->GetFrameAt(uint32_t(position))->m_Annotations; }
    // The pointer refers to the object held in the list. Undo, redo and recolouring may exchange
    // objects, so the tests fetch it again after such a command.
    MCAnnotationObject* At(int position, int index) { return List(position).GetAt(index); }
    // The first annotation of a position with that id.
    MCAnnotationObject* ById(int position, int32_t id)
    {
        for (int i = 0; i < List(position).GetCount(); ++i)
            if (At(position, i)->m_nId == id) return At(position, i);
        return nullptr;
    }
    // Per position, the ids of its selected annotations.
    std::map<int, std::set<int32_t>> Selected()
    {
        // A position gets a key only when something on it is selected. So size() counts the frames
        // with a selection, and an expected map must leave out the frames without one instead of
        // giving them an empty set.
        std::map<int, std::set<int32_t>> out;
        for (int p = 0; p < kFrames; ++p)
            for (int i = 0; i < List(p).GetCount(); ++i)
                if (At(p, i)->m_bSelected) out[p].insert(At(p, i)->m_nId);
        return out;
    }
    // Asks the document how a command should look now. Each call starts from a fresh MCCmdUI, so a
    // flag such as m_bCheckSet can only come from this update.
    MCCmdUI State(int id)
    {
        MCCmdUI ui(id);
        EXPECT_TRUE(doc->Commands().OnUpdateCommand(ui)) << id;
        return ui;
    }
    // Sends the command straight to the document without asking for its enabled state first; the
    // undo test relies on this to run a redo that is shown as disabled.
    void Run(int id) { ASSERT_TRUE(doc->Commands().OnCommand(id)) << id; }
    void Current(int position) { doc->SetCurrentFrameIndex(uint32_t(position)); }

    // A prepared annotation as a tool hands it over; its colour is in the annotation form.
    static MCAnnotationObject Make(int type, uint32_t color = 0x102030)
    {
        MCAnnotationObject o(type);
        // Same size as the 64 x 64 frames of the fixture file.
        o.m_nImageWidth = o.m_nImageHeight = 64;
        o.m_nColor = color;
        if (type == kAnnotationText) o.SetText(QStringLiteral("note"));
        if (type == kAnnotationDistance) o.SetText(QStringLiteral(" 20.00mm "));
        // Points 0 and 1 span a horizontal line from (10,10) to (30,10), whose middle (20,10)
        // serves as the hit point for arrows and distances. Point 2 gives the angle its second
        // leg.
        o.SetPoint(0, QPoint(10, 10));
        o.SetPoint(1, QPoint(30, 10));
        o.SetPoint(2, QPoint(10, 30));
        return o;
    }
    // Adds through the operation of its kind; returns the shared id.
    int32_t Add(int type, uint32_t color = 0x102030, bool textToAll = false)
    {
        const MCAnnotationObject o = Make(type, color);
        switch (type) {
        case kAnnotationText: doc->AddTextAnnotation(o, textToAll); break;
        case kAnnotationArrow: doc->AddArrowAnnotation(o); break;
        case kAnnotationDistance: doc->AddDistanceMeasurement(o); break;
        default: doc->AddAngleMeasurement(o); break;
        }
        return o.m_nId;
    }

    ScratchDir m_profile;
    // Null when the fixtures are missing.
    std::unique_ptr<CVarloDICOMDoc> doc;
};

}  // namespace

// Runs each kind of add from frame 3 of a new document and checks where the copies land, that they
// keep the id, type and colour, and which of them end up selected.
TEST_F(AnnotationDoc, AddsReachTheCurrentFrameOrEveryFrameAsCopiesOfOneId)
{
    struct Case {
        const char* name;
        int type;
        bool switchOn;
        bool textToAll;   // AddTextAnnotation's own argument
        // The expected reach: equal to switchOn for arrows, distances and angles, but equal to
        // textToAll for text, whatever the switch says.
        bool everyFrame;
    };
    const Case cases[] = {
        {"arrow, switch off", kAnnotationArrow, false, false, false},
        {"arrow, switch on", kAnnotationArrow, true, false, true},
        {"distance, switch on", kAnnotationDistance, true, false, true},
        {"angle, switch off", kAnnotationAngle, false, false, false},
        {"text to all frames, switch off", kAnnotationText, false, true, true},
        {"text to the current frame, switch on", kAnnotationText, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reopen();
        doc->m_bAnnotationsToAll = c.switchOn;
        Current(3);
        // Const, so the add must work on copies of its own; the selection mark belongs to those
        // copies and may not show up here.
        const MCAnnotationObject given = Make(c.type, 0x112233);
        if (c.type == kAnnotationText) doc->AddTextAnnotation(given, c.textToAll);
        else if (c.type == kAnnotationArrow) doc->AddArrowAnnotation(given);
        else if (c.type == kAnnotationDistance) doc->AddDistanceMeasurement(given);
        else doc->AddAngleMeasurement(given);
        EXPECT_FALSE(given.m_bSelected) << "the caller's object is its own";
        int copies = 0;
        for (int p = 0; p < kFrames; ++p) {
            const bool expected = c.everyFrame || p == 3;
            ASSERT_EQ(List(p).GetCount(), expected ? 1 : 0) << "position " << p;
            if (!expected) continue;
            ++copies;
            const MCAnnotationObject* o = At(p, 0);
            // The shared id is what later lets a selection or a command find the same annotation
            // on the other frames.
            EXPECT_EQ(o->m_nId, given.m_nId);
            EXPECT_EQ(o->m_nType, c.type);
            EXPECT_EQ(o->m_nColor, 0x112233u);
            // The index is zero-based and stands at -1 with nothing applied, so 0 is the state
            // after the first add.
            EXPECT_EQ(List(p).GetStateIndex(), 0) << "one history state per add";
            if (c.type == kAnnotationArrow || c.type == kAnnotationDistance)
                EXPECT_EQ(List(p).HitTest(QPoint(20, 10)), o) << "the hit area lies along the line";
            else
                EXPECT_GT(o->m_rcText.right, 0) << "the text box is measured";
        }
        EXPECT_EQ(copies, c.everyFrame ? kFrames : 1);
        // With the switch on every copy is selected; off, only the copy added last.
        const auto selected = Selected();
        // Reach and selection differ for text added to all frames with the switch off: ten copies
        // exist, but one frame has a selection. With the switch on and text for the current frame
        // alone, it is one copy and one selection.
        const size_t selectedFrames = c.switchOn && c.everyFrame ? size_t(kFrames) : 1u;
        EXPECT_EQ(selected.size(), selectedFrames);
        EXPECT_EQ(doc->m_CurrentAnnotation.id, given.m_nId);
        EXPECT_EQ(doc->m_CurrentAnnotation.type, c.type);
    }
}

TEST_F(AnnotationDoc, SelectingFollowsTheSwitchOnEveryFrameAndHandsOverTheStyle)
{
    // With the switch on, both adds reach all ten frames and the distance, added last, starts out
    // selected on each.
    doc->m_bAnnotationsToAll = true;
    const int32_t arrow = Add(kAnnotationArrow);
    const int32_t distance = Add(kAnnotationDistance, 0x0A0B0C);
    // The order matters: the first pass must shrink the selection from ten frames to frame 3, the
    // second must widen it from one frame back to ten.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        doc->m_bAnnotationsToAll = on;
        // Cleared so that each pass proves a new write by SelectAnnotation. The annotation's
        // 0x0A0B0C has red 0A in the high byte; as a Windows value that becomes 0x0C0B0A.
        theApp.m_measurementStyle.m_crDistanceColor = 0;
        doc->SelectAnnotation(doc->GetFrameAt(3), ById(3, distance));
        std::map<int, std::set<int32_t>> expected;
        for (int p = 0; p < kFrames; ++p)
            if (on || p == 3) expected[p] = {distance};
        EXPECT_EQ(Selected(), expected);
        EXPECT_EQ(theApp.m_measurementStyle.m_crDistanceColor, 0x0C0B0Au) << "red and blue swap";
        EXPECT_EQ(doc->m_CurrentAnnotation.id, distance);
    }
    // Selecting the distance changes marks only; the arrow is still in the list.
    EXPECT_NE(ById(0, arrow), nullptr);
    // A null annotation clears the selection, and id 0 means that there is no current annotation.
    doc->SelectAnnotation(doc->GetFrameAt(3), nullptr);
    EXPECT_EQ(Selected().count(3), 0u);
    EXPECT_EQ(doc->m_CurrentAnnotation.id, 0);
}

// Two arrows lie on each frame, with a1 first, while frames 2 and 5 hold one distance each under
// different ids. That separates the first of a kind from the last one added, and copies of one id
// from mere neighbours of the same kind.
TEST_F(AnnotationDoc, SelectFirstAnnotationOfTypeOnEveryFrame)
{
    doc->m_bAnnotationsToAll = true;
    const int32_t a1 = Add(kAnnotationArrow);
    Add(kAnnotationArrow);
    doc->m_bAnnotationsToAll = false;
    Current(2);
    const int32_t d2 = Add(kAnnotationDistance);
    Current(5);
    const int32_t d5 = Add(kAnnotationDistance);

    struct Case {
        const char* name;
        int type;
        int current;
        bool switchOn;
        std::map<int, std::set<int32_t>> expected;
        // The id expected in m_CurrentAnnotation, 0 when the current frame has no annotation of
        // the kind.
        int32_t currentId;
    };
    std::map<int, std::set<int32_t>> everyA1;
    for (int p = 0; p < kFrames; ++p) everyA1[p] = {a1};
    // The cases share one document, so each starts from the selection the last one left. In the
    // third, only d5 on frame 5 is selected beforehand, yet d2 on frame 2 is expected as well: the
    // call marks the first match on each frame, and it takes a match on the current frame to
    // narrow that down by the selection rule.
    const Case cases[] = {
        {"distance found on the current frame, switch off", kAnnotationDistance, 2, false, {{2, {d2}}}, d2},
        {"distance found, switch on: other ids stay off", kAnnotationDistance, 5, true, {{5, {d5}}}, d5},
        {"none on the current frame: the others keep theirs", kAnnotationDistance, 4, false, {{2, {d2}}, {5, {d5}}}, 0},
        {"first arrow, switch off", kAnnotationArrow, 4, false, {{4, {a1}}}, a1},
        {"first arrow, switch on", kAnnotationArrow, 4, true, everyA1, a1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->m_bAnnotationsToAll = c.switchOn;
        Current(c.current);
        doc->SelectFirstAnnotationOfType(c.type);
        EXPECT_EQ(Selected(), c.expected);
        EXPECT_EQ(doc->m_CurrentAnnotation.id, c.currentId);
    }
}

// The scope is the selected copy on the current frame, or the copies on all frames when the switch
// is on. Each case starts with a selected text on all ten frames and then sets the switch under
// test.
TEST_F(AnnotationDoc, BoldItalicUnderlineChangeInPlaceOnTheScope)
{
    struct Case {
        const char* name;
        int command;
        int weight;
        bool switchOn;
        // Bold turns a weight above 400 into 400 and others into 800, so 700 gives 400 and 400
        // gives 800. Italic and underline leave the weight as it was.
        int expectWeight;
        bool expectItalic, expectUnderline;
    };
    using namespace vlshell;
    const Case cases[] = {
        {"bold on 700 gives 400", kCmdAnnotationBold, 700, false, 400, false, false},
        {"bold on 400 gives 800", kCmdAnnotationBold, 400, true, 800, false, false},
        {"italic", kCmdAnnotationItalic, 400, true, 400, true, false},
        {"underline", kCmdAnnotationUnderline, 400, false, 400, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reopen();
        // On during the add so that all ten copies are selected. Otherwise a case with the switch
        // on would start with one selected copy and not test the wider scope.
        doc->m_bAnnotationsToAll = true;
        MCAnnotationObject text = Make(kAnnotationText);
        // Set before the add, which is why this test does not go through the Add helper.
        text.m_pFont->m_nWeight = c.weight;
        doc->AddTextAnnotation(text, true);
        doc->m_bAnnotationsToAll = c.switchOn;
        Current(6);
        Run(c.command);
        // Frame 6 is the current one and frame 1 stands for the rest. For the first case, with the
        // switch off, frame 6 must read 400 and frame 1 still 700.
        for (int p : {6, 1}) {
            const MCAnnotationFont& f = *At(p, 0)->m_pFont;
            const bool inScope = c.switchOn || p == 6;
            EXPECT_EQ(f.m_nWeight, inScope ? c.expectWeight : c.weight) << p;
            EXPECT_EQ(f.m_bItalic != 0, inScope && c.expectItalic) << p;
            EXPECT_EQ(f.m_bUnderline != 0, inScope && c.expectUnderline) << p;
            // The one state is that of the add, so undo cannot take back a bold, italic or
            // underline by itself.
            EXPECT_EQ(List(p).GetStateCount(), 1) << "no history state";
        }
        const MCCmdUI ui = State(c.command);
        EXPECT_TRUE(ui.m_bCheckSet);
        // The button shows the result of the toggle: after 700 to 400 bold is unchecked, after 400
        // to 800 it is checked.
        EXPECT_EQ(ui.m_bChecked, c.command == kCmdAnnotationBold ? c.expectWeight > 400 : true);
    }
    // Nothing selected: the current tool's style decides, other tools leave the button.
    doc->SelectAnnotation(doc->GetCurrentFrame(), nullptr);
    // Italic goes on in the measurement style only, so the angle tool must show it and the text
    // tool, which reads the annotation style, must not.
    theApp.m_measurementStyle.m_bItalic = true;
    theApp.m_nCurrentTool = 15;
    EXPECT_TRUE(State(kCmdAnnotationItalic).m_bChecked);
    theApp.m_nCurrentTool = 17;
    EXPECT_FALSE(State(kCmdAnnotationItalic).m_bChecked);
    theApp.m_nCurrentTool = 1;
    // With the pan tool the update handler sets no check state at all, which is different from
    // setting it to unchecked.
    EXPECT_FALSE(State(kCmdAnnotationItalic).m_bCheckSet);
}

// Frame 4 gets three states, arrow, distance and angle; the other frames get the arrow alone. The
// different depths show how undo and redo treat each frame's history by itself.
TEST_F(AnnotationDoc, UndoEmptiesTheListStepByStepAndRedoLeavesNewestFramesAlone)
{
    using namespace vlshell;
    doc->m_bAnnotationsToAll = true;
    const int32_t arrow = Add(kAnnotationArrow);
    doc->m_bAnnotationsToAll = false;
    Current(4);
    Add(kAnnotationDistance);
    Add(kAnnotationAngle);
    // Counts after each undo, starting from three annotations. The fourth run finds nothing left
    // to undo, is still handled and leaves the list empty.
    for (int expected : {2, 1, 0, 0}) {
        Run(kCmdAnnotationUndo);
        EXPECT_EQ(List(4).GetCount(), expected);
    }
    // The index stands before the first state. The states themselves remain, which is why redo is
    // enabled.
    EXPECT_EQ(List(4).GetStateIndex(), -1);
    EXPECT_FALSE(State(kCmdAnnotationUndo).m_bEnabled);
    EXPECT_TRUE(State(kCmdAnnotationRedo).m_bEnabled);
    EXPECT_EQ(List(7).GetCount(), 1) << "the other frames are left alone";

    // Switch on: frame 4 has three states to redo, the others none; the current frame alone
    // decides whether the commands are enabled.
    doc->m_bAnnotationsToAll = true;
    // Frame 7 stands at its newest state, so redo shows as disabled although frame 4 could redo.
    // Run sends it anyway, and with the switch on it reaches frame 4.
    Current(7);
    EXPECT_FALSE(State(kCmdAnnotationRedo).m_bEnabled);
    EXPECT_TRUE(State(kCmdAnnotationUndo).m_bEnabled);
    // Kept as a pointer on purpose: equal ids would not reveal a list that had been rebuilt with
    // new copies.
    const MCAnnotationObject* kept = At(7, 0);
    Run(kCmdAnnotationRedo);
    // One redo is one step, so frame 4 goes from index -1 to 0 and gets the arrow back; two more
    // states remain to redo.
    EXPECT_EQ(List(4).GetCount(), 1);
    EXPECT_EQ(At(4, 0)->m_nId, arrow);
    EXPECT_EQ(List(7).GetStateIndex(), 0);
    EXPECT_EQ(At(7, 0), kept) << "a frame at its newest state keeps its items";
    Current(4);
    EXPECT_TRUE(State(kCmdAnnotationRedo).m_bEnabled);
}

// Toggles the switch off and on again. Off must drop what could be redone on all frames, and with
// it a current annotation that exists only there; on must extend the selection to the copies.
TEST_F(AnnotationDoc, ToggleWritesTheOptionReselectsAndDropsEveryRedoState)
{
    doc->m_bAnnotationsToAll = true;
    const int32_t first = Add(kAnnotationArrow);
    Add(kAnnotationArrow);   // the current annotation
    Current(2);
    // The switch is still on, so this undo takes the second arrow off all ten frames, not just
    // frame 2.
    Run(vlshell::kCmdAnnotationUndo);   // which now lives in the redo states only
    EXPECT_TRUE(State(vlshell::kCmdAnnotationRedo).m_bEnabled);

    EXPECT_TRUE(State(vlshell::kCmdAnnotationsApplyToAll).m_bChecked);
    Run(vlshell::kCmdAnnotationsApplyToAll);
    EXPECT_FALSE(doc->m_bAnnotationsToAll);
    // The toggle stores its value in the user options as well as in the document.
    EXPECT_FALSE(g_pUserOptions->m_bApplyAnnotationsToAll);
    for (int p = 0; p < kFrames; ++p) {
        // Two adds made two states per frame; with the undone one dropped, one state and one arrow
        // remain.
        EXPECT_EQ(List(p).GetStateCount(), 1) << p;
        EXPECT_EQ(List(p).GetCount(), 1) << p;
    }
    EXPECT_FALSE(State(vlshell::kCmdAnnotationRedo).m_bEnabled);
    EXPECT_EQ(doc->m_CurrentAnnotation.id, 0) << "its object went with the redo states";

    // Back on: the current annotation's copies on the other frames are selected again.
    doc->SelectAnnotation(doc->GetFrameAt(2), ById(2, first));
    EXPECT_EQ(Selected().size(), 1u);
    Run(vlshell::kCmdAnnotationsApplyToAll);
    EXPECT_TRUE(g_pUserOptions->m_bApplyAnnotationsToAll);
    EXPECT_EQ(Selected().size(), size_t(kFrames));
    EXPECT_TRUE(State(vlshell::kCmdAnnotationsApplyToAll).m_bEnabled);
}

// The dialog starts from the selected annotation's colour if its kind suits the tool, otherwise
// from the tool's style. OK then changes that annotation on the current frame and the tool's
// style; Cancel changes neither.
TEST_F(AnnotationDoc, ColorCommandStartsFromTheToolAndRecoloursTheCurrentFrameOnly)
{
    struct Case {
        const char* name;
        int tool;
        int selectedType;
        bool accept;
        uint32_t expectInitial;   // a Windows colour value
        // Points at the measurement colour that must take the choice; null means that both must
        // stay as they were.
        uint32_t MCMeasurementStyle::*measurement;
        // True when the annotation style's colour must take the choice, as for the text and arrow
        // tools.
        bool annotationStyle;
    };
    // Annotation colours (red in bits 16 to 23), one per kind; styles as set in SetUp.
    const std::map<int, uint32_t> colours = {{kAnnotationText, 0x010203}, {kAnnotationArrow, 0x040506},
                                             {kAnnotationDistance, 0x070809}, {kAnnotationAngle, 0x0A0B0C}};
    // The text tool also counts an arrow as its own kind, so 0x040506 comes back as 0x060504. The
    // arrow tool does not accept a distance and starts from the style's 0x0000C0. The pan tool has
    // no style, so it starts black, but still recolours the annotation.
    const Case cases[] = {
        {"distance tool on a distance", 14, kAnnotationDistance, true, 0x090807, &MCMeasurementStyle::m_crDistanceColor, false},
        {"distance tool on a text", 14, kAnnotationText, true, 0x00C000, &MCMeasurementStyle::m_crDistanceColor, false},
        {"angle tool on an angle", 15, kAnnotationAngle, true, 0x0C0B0A, &MCMeasurementStyle::m_crAngleColor, false},
        {"text tool on an arrow", 17, kAnnotationArrow, true, 0x060504, nullptr, true},
        {"arrow tool on a distance", 18, kAnnotationDistance, true, 0x0000C0, nullptr, true},
        {"pan tool: black, no style", 1, kAnnotationDistance, true, 0x000000, nullptr, false},
        {"cancelled", 14, kAnnotationDistance, false, 0x090807, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reopen();
        doc->m_bAnnotationsToAll = true;
        std::map<int, int32_t> ids;
        // Puts all four kinds on all frames: the switch covers three of them, the last argument
        // covers text.
        for (const auto& [type, colour] : colours) ids[type] = Add(type, colour, true);
        Current(5);
        doc->SelectAnnotation(doc->GetFrameAt(5), ById(5, ids[c.selectedType]));
        ResetStyles();   // the adds and the selection handed their colours over
        theApp.m_nCurrentTool = c.tool;
        const MCMeasurementStyle measurementBefore = theApp.m_measurementStyle;
        const MCAnnotationStyle annotationBefore = theApp.m_annotationStyle;
        const int16_t states = List(5).GetStateCount();
        // Stays empty if no dialog appears, which the check after the block tells apart from a
        // dialog that started with black.
        std::optional<QColor> initial;
        {
            // Must exist before the command runs, because the modal dialog keeps Run from
            // returning until this handler closes it.
            ModalDriver driver({[&](QWidget* w) {
                auto* dlg = qobject_cast<QColorDialog*>(w);
                ASSERT_NE(dlg, nullptr);
                initial = dlg->currentColor();
                dlg->setCurrentColor(QColor(10, 20, 30));
                c.accept ? dlg->accept() : dlg->reject();
            }});
            Run(vlshell::kCmdAnnotationColor);
        }
        ASSERT_TRUE(initial.has_value()) << "no colour dialog";
        EXPECT_EQ(MCColorDialog::FromQColor(*initial), c.expectInitial);
        // 10, 20, 30 is 0A, 14, 1E in hex; with red in the low byte that is 0x1E140A, and
        // ColorRefToRGB turns it into the annotation form 0x0A141E.
        const uint32_t chosen = 0x1E140A;   // QColor(10, 20, 30) as a Windows colour
        const uint32_t before = colours.at(c.selectedType);
        ASSERT_NE(ById(5, ids[c.selectedType]), nullptr);
        ASSERT_NE(ById(6, ids[c.selectedType]), nullptr);
        EXPECT_EQ(ById(5, ids[c.selectedType])->m_nColor, c.accept ? ColorRefToRGB(chosen) : before);
        // The switch is on and the copy on frame 6 is selected too, so this shows that the colour
        // command, unlike bold, ignores the switch.
        EXPECT_EQ(ById(6, ids[c.selectedType])->m_nColor, before) << "other frames keep theirs";
        // Unlike the font toggles, a recolouring can be undone: it adds one state, while Cancel
        // adds none.
        EXPECT_EQ(List(5).GetStateCount(), states + (c.accept ? 1 : 0));
        // Checks both measurement colours each time, so a choice written to the wrong one is
        // noticed as well.
        for (auto member : {&MCMeasurementStyle::m_crDistanceColor, &MCMeasurementStyle::m_crAngleColor})
            EXPECT_EQ(theApp.m_measurementStyle.*member,
                      member == c.measurement ? chosen : measurementBefore.*member);
        EXPECT_EQ(theApp.m_annotationStyle.m_crColor, c.annotationStyle ? chosen : annotationBefore.m_crColor);
        if (c.accept) {
            EXPECT_EQ(doc->m_CurrentAnnotation.color, ColorRefToRGB(chosen));
        }
    }
}

TEST_F(AnnotationDoc, ColorCommandWithoutFramesOnlyChangesTheStyleOfAnAnnotationTool)
{
    // Created but never given a file, so it has no current frame and no annotation; the tool's
    // style is all the command can work on.
    CVarloDICOMDoc empty;
    theApp.m_nCurrentTool = 15;
    bool seen = false;
    {
        ModalDriver driver({[&](QWidget* w) {
            auto* dlg = qobject_cast<QColorDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            seen = true;
            // The angle colour from ResetStyles. The choice 1, 2, 3 is then stored as 0x030201.
            EXPECT_EQ(MCColorDialog::FromQColor(dlg->currentColor()), 0xC00000u);
            dlg->setCurrentColor(QColor(1, 2, 3));
            dlg->accept();
        }});
        ASSERT_TRUE(empty.Commands().OnCommand(vlshell::kCmdAnnotationColor));
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(theApp.m_measurementStyle.m_crAngleColor, 0x030201u);
    theApp.m_nCurrentTool = 1;
    seen = false;
    {
        ModalDriver driver({[&](QWidget* w) {
            seen = true;
            static_cast<QDialog*>(w)->reject();
        }});
        empty.Commands().OnCommand(vlshell::kCmdAnnotationColor);
        // Runs the event loop a little longer so that a dialog opening late would still reach the
        // driver.
        QTest::qWait(60);
    }
    EXPECT_FALSE(seen) << "no dialog for the pan tool";
}

TEST_F(AnnotationDoc, AddAnnotationDialogTakesTheStyleAndRefusesA65thCharacter)
{
    // Without a document the dialog refuses to run, and -1 is distinct from both Accepted and
    // Rejected.
    EXPECT_EQ(MCDlgAddAnnotation(nullptr, nullptr).exec(), -1);

    // Set before the dialog is constructed, since the constructor already copies the style: the
    // checks below come before exec.
    theApp.m_annotationStyle = MCAnnotationStyle{QStringLiteral("DejaVu Serif"), 18, 0x0000FF, true, true, false};
    doc->m_bAnnotationsToAll = true;
    MCDlgAddAnnotation dlg(nullptr, doc.get());
    // A reference into the dialog, so the checks after exec see what the user's steps left there.
    const MCAnnotationObject& a = dlg.m_annotation;
    EXPECT_EQ(a.m_nType, kAnnotationText);
    EXPECT_EQ(a.m_nColor, 0xFF0000u) << "red in bits 16 to 23";
    EXPECT_EQ(a.m_nFontSize, 18);
    EXPECT_EQ(a.m_pFont->m_nWeight, 800);
    EXPECT_EQ(a.m_pFont->m_strFaceName, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(a.m_nImageWidth, 64);

    int result = 0;
    bool fontStart = false;
    {
        ModalDriver driver({[&](QWidget* w) {
            auto* d = qobject_cast<MCDlgAddAnnotation*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Add Annotation"));
            EXPECT_TRUE(d->m_chkApplyToAll->isEnabled());
            EXPECT_TRUE(d->m_chkApplyToAll->isChecked()) << "starts from the switch";
            // The next test installs a pickFromHeader hook and finds this button enabled.
            EXPECT_FALSE(d->m_btnFromHeader->isEnabled());
            d->m_edtText->setText(QStringLiteral("Lesion 1"));
            const QString shots = qEnvironmentVariable("VL_SCREENSHOT_DIR");
            if (!shots.isEmpty()) d->grab().save(QDir(shots).filePath(QStringLiteral("addannotation.png")));
            // Emptied first, or the sample text would use up part of the 64 characters. The 65
            // keys are then typed one by one and the last has no effect.
            d->m_edtText->clear();
            QTest::keyClicks(d->m_edtText, QString(65, QLatin1Char('x')));
            EXPECT_EQ(d->m_edtText->text().size(), 64);
            // The box started checked, so one click clears it and m_bApplyToAllFrames must come
            // out false.
            QTest::mouseClick(d->m_chkApplyToAll, Qt::LeftButton);
            // Font...: the dialog opens at the annotation's size and hands the choice back.
            ModalDriver fonts({[&](QWidget* f) {
                auto* fd = qobject_cast<QFontDialog*>(f);
                ASSERT_NE(fd, nullptr);
                // Kept in a flag and checked after exec, outside the two nested dialogs. The
                // second driver is needed because OnFont blocks in its own modal dialog while this
                // handler is still running.
                fontStart = fd->currentFont().pointSize() == 18;
                for (QCheckBox* box : fd->findChildren<QCheckBox*>()) EXPECT_FALSE(box->isVisible());
                QFont chosen(QStringLiteral("DejaVu Sans"));
                chosen.setPointSize(24);
                chosen.setWeight(QFont::Normal);
                fd->setCurrentFont(chosen);
                fd->accept();
            }});
            d->OnFont();
            QTest::mouseClick(d->m_btnOk, Qt::LeftButton);
        }});
        result = dlg.exec();
    }
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(fontStart) << "the font dialog starts at the annotation's size";
    EXPECT_EQ(a.m_strText, QString(64, QLatin1Char('x')));
    EXPECT_FALSE(dlg.m_bApplyToAllFrames);
    EXPECT_EQ(a.m_nFontSize, 24);
    EXPECT_EQ(a.m_pFont->m_nWeight, 400);
    EXPECT_EQ(a.m_pFont->m_strFaceName, QStringLiteral("DejaVu Sans"));
    // The font chosen above is upright, yet the italic taken from the style stays: the choice
    // hands back face, size and weight.
    EXPECT_TRUE(a.m_pFont->m_bItalic);
}

// "From Header..." picks the text from the series header's File Header view: OK with a value
// takes it, Cancel leaves the text as it was.
TEST_F(AnnotationDoc, FromHeaderTakesTheTextOfThePickedElement)
{
    // The hooks are global, and the one installed below refers to local variables, so the old set
    // has to be back before this test ends.
    const MCShellDialogs saved = VLShellDialogs();
    const CDicomHeader* offered = nullptr;
    QString caption;
    bool ok = true;
    // Fills in the value even when it reports Cancel, so the first click proves that the dialog
    // goes by the return value. It reads ok by reference, which lets the test switch from Cancel
    // to OK without a new hook.
    VLShellDialogs().pickFromHeader = [&](const CDicomHeader& header, const QString& c, bool, QWidget*, int& group,
                                          int& element, QString& value) {
        offered = &header;
        caption = c;
        // Group 0010, element 0010 is Patient's Name in DICOM.
        group = 0x0010;
        element = 0x0010;
        value = QStringLiteral("Doe^Jane");
        return ok;
    };
    MCDlgAddAnnotation dlg(nullptr, doc.get());
    // Called by hand because this dialog is never run with exec; the controls are used directly
    // afterwards.
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_TRUE(dlg.m_btnFromHeader->isEnabled());
    dlg.m_edtText->setText(QStringLiteral("before"));
    ok = false;
    QTest::mouseClick(dlg.m_btnFromHeader, Qt::LeftButton);
    EXPECT_EQ(dlg.m_edtText->text(), QStringLiteral("before"));
    ok = true;
    QTest::mouseClick(dlg.m_btnFromHeader, Qt::LeftButton);
    // Compares addresses: the picker must get the document's own series header, not a copy.
    EXPECT_EQ(offered, doc->GetSeriesHeader());
    EXPECT_EQ(caption, doc->GetPathName());
    EXPECT_EQ(dlg.m_edtText->text(), QStringLiteral("Doe^Jane"));
    // The picked text reaches the annotation at once, without OK being pressed.
    EXPECT_EQ(dlg.m_annotation.m_strText, QStringLiteral("Doe^Jane"));
    VLShellDialogs() = saved;
}

// The main frame's Annotations pane reaches the active document: face, size, bold and the
// undo button of its toolbar change the selected text annotation.
TEST_F(AnnotationDoc, AnnotationsPaneDrivesTheActiveDocument)
{
    VLRegisterToolCommands(VLAppCommands());
    auto main = apptest::ShowMainFrame(QSize(1000, 700));
    ASSERT_TRUE(main);
    auto* dock = new QDockWidget(main.get());
    dock->setObjectName(QStringLiteral("Pane%1").arg(vlshell::kPaneAnnotations));
    auto* pane = new MCDlgFont(main.get(), dock);
    dock->setWidget(pane);
    main->addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->show();
    // Opened through the application so that it becomes the main frame's active document. The
    // fixture's own doc is not attached to that frame, and the pane would not act on it.
    auto* opened = qobject_cast<CVarloDICOMDoc*>(theApp.OpenDocumentFile(s_dir->file("frames10.dcm")));
    QApplication::processEvents();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(main->ActiveViewDocument(), opened);

    theApp.m_nCurrentTool = 17;
    opened->AddTextAnnotation(Make(kAnnotationText), false);
    const MCAnnotationList& list = opened->GetCurrentFrame()->m_Annotations;
    ASSERT_GE(pane->FaceCombo()->count(), 2);
    // Picks an entry other than DejaVu Sans, the face the styles were reset to, so that the change
    // can be seen.
    const int face = pane->FaceCombo()->itemText(0) == QStringLiteral("DejaVu Sans") ? 1 : 0;
    pane->OnFaceChosen(face);
    EXPECT_EQ(list.GetAt(0)->m_pFont->m_strFaceName, pane->FaceCombo()->itemText(face));
    const int32_t sizeBefore = list.GetAt(0)->m_nFontSize;
    pane->OnSizeChosen(pane->SizeCombo()->findText(QStringLiteral("36")));
    EXPECT_EQ(list.GetAt(0)->m_nFontSize, 36);
    // Taken after the size change, so the comparison below covers the bold step alone.
    const int16_t states = list.GetStateCount();
    // setChecked does not emit clicked, so the handler is called by hand on the next line.
    pane->BoldButton()->setChecked(true);
    pane->OnBold();
    EXPECT_EQ(list.GetAt(0)->m_pFont->m_nWeight, 800);
    EXPECT_EQ(list.GetStateCount(), states) << "bold adds no history state";
    QAction* undo = pane->Commands().Action(vlshell::kCmdAnnotationUndo);
    ASSERT_TRUE(pane->ToolBar()->actions().contains(undo));
    // Bold left no state, so the newest one is the size change and a single undo takes 36 back to
    // the earlier size.
    undo->trigger();
    EXPECT_EQ(list.GetAt(0)->m_nFontSize, sizeBefore) << "the size change is undone";

    // Closes the frame while the test profile is still in place; TearDown drops it afterwards.
    apptest::CloseMainFrame(main);
}
