// The annotation and measurement tools under QTest on a shown view, over files pydicom writes:
// a three-frame picture with Pixel Spacing 0.5\0.5 and an M-mode ultrasound image whose region
// measures seconds across and centimetres down. Distances (zero length, right to left, in mm,
// level or upright with Ctrl on the region), the text tool's dialog, the angle's value and label, moving ends and whole
// annotations, undo, erasing every copy, Escape, and the colours drawn.
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>

#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "frame/annotation.h"
#include "overlays/dlgaddannotation.h"
#include "overlays/overlaydrawing.h"
#include "overlays/viewtexttool.h"
#include "support/pythonsuite.h"
#include "viewtest.h"

using viewtest::DocView;

namespace {

// spacing.dcm: 3 frames of 200 x 150, 8-bit grey 20, Pixel Spacing 0.5\0.5.
// mmode.dcm: 200 x 150 ultrasound, grey 30; region 0 (M-mode) seconds by centimetres,
// region 1 (2D) centimetres both ways; both over 10..189, 10..139.
const char* kFixtures = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root = sys.argv[1]
def base(sop, modality, value, frames):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = sop
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = sop; ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.PatientName = 'Tools^Test'
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = 150, 200
    ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    ds.WindowCenter, ds.WindowWidth = '128', '256'
    if frames > 1: ds.NumberOfFrames = frames
    ds.PixelData = np.full((frames, 150, 200), value, np.uint8).tobytes()
    return ds
ct = base('1.2.840.10008.5.1.4.1.1.7.2', 'OT', 20, 3)
ct.PixelSpacing = ['0.5', '0.5']
ct.save_as(os.path.join(root, 'spacing.dcm'), write_like_original=False)
us = base('1.2.840.10008.5.1.4.1.1.6.1', 'US', 30, 1)
items = []
for fmt, ux, uy in ((3, 4, 3), (1, 3, 3)):
    it = Dataset()
    it.RegionSpatialFormat = fmt; it.RegionDataType = 1; it.RegionFlags = 0
    it.RegionLocationMinX0, it.RegionLocationMinY0 = 10, 10
    it.RegionLocationMaxX1, it.RegionLocationMaxY1 = 189, 139
    it.PhysicalUnitsXDirection, it.PhysicalUnitsYDirection = ux, uy
    it.PhysicalDeltaX, it.PhysicalDeltaY = 0.01, 0.1
    items.append(it)
us.SequenceOfUltrasoundRegions = items
us.save_as(os.path.join(root, 'mmode.dcm'), write_like_original=False)
)PY";

// A mouse move as the window system gives it, with the keys held (QTest moves carry none).
void Move(QWidget* w, QPoint p, Qt::KeyboardModifiers keys = {})
{
    // The event names no button and no held buttons, so the view sees a hover and not a drag.
    // sendEvent delivers it before returning, which lets the event live on the stack.
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, keys);
    QApplication::sendEvent(w, &e);
}

// The move comes first so that the view has tracked the pointer to the point before the press
// arrives there, as with a real mouse. The same keys go with both events, since a Ctrl held for
// only one of them would be a different gesture.
void MoveAndClick(QWidget* w, QPoint p, Qt::KeyboardModifiers keys = {})
{
    Move(w, p, keys);
    QTest::mouseClick(w, Qt::LeftButton, keys, p);
}

// Both points are in view pixels, not image pixels. The whole way is covered by a single move, and
// the release falls on the point already reached, so it adds no distance of its own.
void Drag(QWidget* w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

// Tests open a view with Open, turn image pixels into view pixels with Client, send mouse events,
// and then read the annotation list of a frame and the view's state members. The current tool and
// the styles live in AppShell() and outlast a test, so they are set in SetUp or Open and put back
// in TearDown.
class AnnotationTools : public vltest::PythonFixtureSuite<AnnotationTools> {
public:
    static const char* Script() { return kFixtures; }

protected:
    // Without the fixture files nothing is registered or changed. The styles are copied before the
    // font is pinned, because a later copy would make TearDown restore the test's own values.
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing()) return;
        RegisterOverlayPainters();
        RegisterTextAnnotationTool();
        m_savedAnnotation = AppShell().m_annotationStyle;
        m_savedMeasurement = AppShell().m_measurementStyle;
        AppShell().m_measurementStyle.m_strFaceName = QStringLiteral("DejaVu Sans");
        AppShell().m_measurementStyle.m_nHeight = 12;
        AppShell().m_bShowMeasurements = AppShell().m_bShowTextsAndArrows = true;
    }
    void TearDown() override
    {
        AppShell().m_nCurrentTool = 1;
        AppShell().m_annotationStyle = m_savedAnnotation;
        AppShell().m_measurementStyle = m_savedMeasurement;
    }

    // A fixture shown at a zoom in a 500 x 400 view with a tool current.
    std::unique_ptr<DocView> Open(const char* name, double zoom, int tool)
    {
        auto dv = std::make_unique<DocView>(s_dir->file(QString::fromUtf8(name)), 500, 400);
        EXPECT_TRUE(dv->Loaded()) << name;
        dv->view->show();
        // The zoom goes to tile 0 of the current layout. It is set before the test calls Client,
        // whose results hold only for the zoom at the time of the call.
        dv->view->SetTileZoom(dv->view->GetCurrentLayoutIndex(), 0, zoom, true);
        UseTool(*dv, tool);
        return dv;
    }
    // The tool number is global while a half-finished gesture belongs to the view, so a switch
    // needs both steps. The tests use 14 for distances, 15 for angles, 17 for text, 18 for arrows,
    // 19 to move and 20 to erase.
    static void UseTool(DocView& dv, int tool)
    {
        AppShell().m_nCurrentTool = tool;
        dv.view->OnCancelTool();
    }
    // ImageToClient overwrites x and y in place, so the returned point is in view pixels. At zoom
    // 2, two neighbouring image pixels come out two view pixels apart.
    static QPoint Client(DocView& dv, int x, int y)
    {
        dv.view->ImageToClient(dv.view->GetCurrentTile(), x, y);
        return {x, y};
    }
    // Returns the live list of the frame, not a copy, so a reference kept across a click sees the
    // change. The default position is the first frame, whichever one is current.
    static const MCAnnotationList& List(DocView& dv, uint32_t position = 0)
    {
        return dv.doc->m_ImageSet.GetFrameAt(position)->m_Annotations;
    }
    // Reads the current frame, unlike List with its default. The index is the count less one, so
    // something must have been added before the result means anything.
    static MCAnnotationObject* Last(DocView& dv)
    {
        const MCAnnotationList& l = List(dv, uint32_t(dv.doc->GetCurrentFrameIndex()));
        return l.GetAt(l.GetCount() - 1);
    }
    // Each flag adds 0 or 1. Only the first frame is counted.
    static int SelectedCount(DocView& dv)
    {
        int n = 0;
        const MCAnnotationList& l = List(dv);
        for (int i = 0; i < l.GetCount(); ++i) n += l.GetAt(i)->m_bSelected;
        return n;
    }
    // Two clicks in image pixels with tool 14 or 18 (a move before each).
    static void TwoClicks(DocView& dv, QPoint a, QPoint b, Qt::KeyboardModifiers keys = {})
    {
        MoveAndClick(dv.view, Client(dv, a.x(), a.y()), keys);
        MoveAndClick(dv.view, Client(dv, b.x(), b.y()), keys);
    }
    // The first click is the vertex and the next two are the ends of the arms, the order in which
    // m_Points holds them.
    static void Angle(DocView& dv, QPoint v, QPoint a, QPoint b)
    {
        for (QPoint p : {v, a, b}) MoveAndClick(dv.view, Client(dv, p.x(), p.y()));
    }

    MCAnnotationStyle m_savedAnnotation;
    MCMeasurementStyle m_savedMeasurement;
};

// The first distance is there to be deselected: the zero-length second one must leave the count at
// 1, clear that selection and leave no measurement under way.
TEST_F(AnnotationTools, TwoClicksOnOnePixelAddNothingAndDeselect)
{
    auto dv = Open("spacing.dcm", 1.0, 14);
    TwoClicks(*dv, {20, 20}, {60, 20});
    ASSERT_EQ(List(*dv).GetCount(), 1);
    EXPECT_EQ(SelectedCount(*dv), 1);   // an added measurement is selected
    TwoClicks(*dv, {90, 90}, {90, 90});
    EXPECT_EQ(List(*dv).GetCount(), 1);
    EXPECT_EQ(SelectedCount(*dv), 0);
    EXPECT_EQ(dv->view->m_pEditAnnotation, nullptr);
    EXPECT_FALSE(dv->view->m_bMeasuringDistance);
}

// The points stay in click order, but the label must not hang upside down. From the left end the
// line runs 100 across and 40 down, so the text is turned by -21.8 degrees and not by the angle of
// the leftward stroke.
TEST_F(AnnotationTools, DistanceRightToLeftIsUprightAndMeasuresInMillimetres)
{
    auto dv = Open("spacing.dcm", 1.0, 14);
    TwoClicks(*dv, {150, 100}, {50, 60});
    const MCAnnotationObject* d = Last(*dv);
    ASSERT_TRUE(d && d->m_pFont);
    EXPECT_EQ(d->m_Points[0], QPoint(150, 100));
    EXPECT_EQ(d->m_Points[1], QPoint(50, 60));
    EXPECT_NEAR(d->m_pFont->m_dEscapement, -std::atan2(40.0, 100.0) * 180 / M_PI, 1e-9);

    TwoClicks(*dv, {20, 120}, {120, 120});   // 100 pixels of 0.5 mm
    // The spaces around the value are part of the label and are compared too.
    EXPECT_EQ(DistanceLabelText(*dv->doc, dv->view->m_nMeasurementUnits, *Last(*dv)).main, QStringLiteral(" 50.00mm "));
}

// Seconds and centimetres cannot be combined into one slanted length, so with Ctrl the line keeps
// the larger of its two extents. From (150, 80) to (60, 95) is 90 across and 15 down: the second
// point takes y 80, and the ends are then swapped to put the left one first. The swap happens
// without Ctrl as well, unlike on the picture with plain Pixel Spacing.
TEST_F(AnnotationTools, CtrlOnAnMModeRegionKeepsTheLineLevelOrUpright)
{
    struct Case {
        uint64_t region;
        bool ctrl;
        QPoint from, to;
        QPoint first, second;   // the measured points, the left one first
    };
    const Case cases[] = {
        {0, true, {150, 80}, {60, 95}, {60, 80}, {150, 80}},     // mostly across: level, swapped
        {0, true, {100, 40}, {106, 120}, {100, 40}, {100, 120}},  // mostly down: upright
        {0, false, {150, 80}, {60, 95}, {60, 95}, {150, 80}},
        {1, true, {150, 80}, {60, 95}, {60, 95}, {150, 80}},      // equal units: no snap
    };
    for (const Case& c : cases) {
        auto dv = Open("mmode.dcm", 1.0, 14);
        // Both regions cover the same rectangle, so the position of a click cannot tell them
        // apart. The current region is therefore chosen by index before the first click.
        dv->doc->GetCurrentHeader()->m_USRegions.m_nCurrent = c.region;
        const Qt::KeyboardModifiers keys = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
        TwoClicks(*dv, c.from, c.to, keys);
        const MCAnnotationObject* d = Last(*dv);
        ASSERT_NE(d, nullptr) << c.region << c.ctrl;
        EXPECT_EQ(d->m_Points[0], c.first) << c.region << c.ctrl;
        EXPECT_EQ(d->m_Points[1], c.second) << c.region << c.ctrl;
        // The annotation stores the region's index plus one: region 0 gives 1 and region 1 gives
        // 2.
        EXPECT_EQ(d->m_nUSRegion, c.region + 1);
        EXPECT_TRUE(dv->view->m_bmpSaved.isNull());   // the drag buffers went with the second click
    }
}

TEST_F(AnnotationTools, TheTextToolAddsTheDialogsTextAtThePress)
{
    struct Case {
        bool ok, allFrames;
        // Totals per frame after the case, not additions. One document serves all the cases, so
        // the last one adds one to each frame and turns 1, 0, 0 into 2, 1, 1.
        int counts[3];
    };
    // Cancel adds nothing; OK adds to the current frame or, with the box checked, to every frame.
    const Case cases[] = {{false, false, {0, 0, 0}}, {true, false, {1, 0, 0}}, {true, true, {2, 1, 1}}};
    auto dv = Open("spacing.dcm", 1.0, 17);
    for (const Case& c : cases) {
        // The click that opens the dialog does not return until the dialog closes, so the answer
        // has to come from a timer running inside the dialog's own event loop.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<MCDlgAddAnnotation*>(QApplication::activeModalWidget());
            // The dialog may not be up yet at this tick; the timer keeps running and tries again
            // 10 ms later.
            if (!dlg) return;
            // Stopped before the button is clicked, so no further tick can answer a second time.
            answer.stop();
            dlg->m_edtText->setText(QStringLiteral("Lesion"));
            dlg->m_chkApplyToAll->setChecked(c.allFrames);
            (c.ok ? dlg->m_btnOk : dlg->m_btnCancel)->click();
        });
        answer.start(10);
        QTest::mouseClick(dv->view, Qt::LeftButton, {}, Client(*dv, 30, 40));
        for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(List(*dv, p).GetCount(), c.counts[p]) << c.ok << c.allFrames;
        // The dialog opens in the middle of a mouse gesture; a button still counted as down would
        // turn the next move into a drag.
        EXPECT_FALSE(dv->view->m_bLButtonDown);
        EXPECT_EQ(dv->doc->m_bAnnotationsToAll, c.allFrames);
    }
    const MCAnnotationObject* t = Last(*dv);
    EXPECT_EQ(t->m_strText, QStringLiteral("Lesion"));
    EXPECT_EQ(QPoint(t->m_nOffsetX, t->m_nOffsetY), QPoint(30, 40));
}

// The label goes into the quarter opposite the arms. With arms to the right and up from (100, 100)
// its right edge ends at x 97 and its top is at y 103. In the last case the arms differ by 18 down
// 100, and atan(0.18) is 10.20 degrees.
TEST_F(AnnotationTools, TheAngleReadsItsArmsAndSitsAwayFromThem)
{
    struct Case {
        QPoint v, a, b;
        const char* text;
        bool left, below;
    };
    const Case cases[] = {
        {{100, 100}, {150, 100}, {100, 50}, "90.00\u00B0", true, true},    // right and up: lower left
        {{100, 100}, {40, 100}, {100, 140}, "90.00\u00B0", false, false},  // left and down: upper right
        {{50, 100}, {150, 100}, {150, 82}, "10.20\u00B0", true, true},    // not the 9.46 of rounded arc points
    };
    for (const Case& c : cases) {
        auto dv = Open("spacing.dcm", 1.0, 15);
        Angle(*dv, c.v, c.a, c.b);
        const MCAnnotationObject* o = Last(*dv);
        ASSERT_TRUE(o && o->m_nType == kAnnotationAngle);
        EXPECT_EQ(o->m_Points[0], c.v);
        EXPECT_EQ(o->m_Points[2], c.b);
        EXPECT_EQ(o->m_strText, QString::fromUtf8(c.text));
        // The size is asked of the annotation itself, so the expected place holds for whatever
        // font the machine supplies. A zero width would mean that no text had been measured.
        const QSize s = o->GetTextExtent();
        ASSERT_GT(s.width(), 0);
        EXPECT_EQ(o->m_nOffsetX, c.left ? c.v.x() - s.width() - 3 : c.v.x() + 3) << c.text;
        EXPECT_EQ(o->m_nOffsetY, c.below ? c.v.y() + 3 : c.v.y() - s.height() - 3) << c.text;
    }
}

TEST_F(AnnotationTools, AnEndMovesAloneNearItElseTheWholeArrowAndUndoBringsItBack)
{
    auto dv = Open("spacing.dcm", 2.0, 18);
    TwoClicks(*dv, {40, 40}, {120, 80});
    UseTool(*dv, 19);
    // 2 image pixels off the end; 20 client pixels at zoom 2 are 10 image pixels.
    Drag(dv->view, Client(*dv, 122, 81), Client(*dv, 122, 81) + QPoint(20, 10));
    const MCAnnotationObject* a = Last(*dv);
    EXPECT_EQ(a->m_Points[0], QPoint(40, 40));
    // The end moves by the pointer's travel and does not jump to it: (120, 80) plus (10, 5) is
    // (130, 85), whereas the pointer stops at (132, 86).
    EXPECT_EQ(a->m_Points[1], QPoint(130, 85));
    EXPECT_EQ(QPoint(a->m_nOffsetX, a->m_nOffsetY), QPoint(0, 0));

    Drag(dv->view, Client(*dv, 80, 60), Client(*dv, 90, 65));   // the middle moves the whole arrow
    a = Last(*dv);
    EXPECT_EQ(a->m_Points[1], QPoint(130, 85));
    // A move of the whole arrow is kept in the offset and leaves m_Points as they were, so the two
    // kinds of move can be told apart here and in the undo steps.
    EXPECT_EQ(QPoint(a->m_nOffsetX, a->m_nOffsetY), QPoint(10, 5));
    EXPECT_FALSE(dv->view->m_bMovingAnnotation);
    EXPECT_TRUE(dv->view->m_bmpSaved.isNull());

    // Each drag is one undo step. The first undo takes back the offset and keeps the moved end;
    // the second brings the end back to (120, 80).
    MCAnnotationList& list = dv->doc->GetCurrentFrame()->m_Annotations;
    list.UndoState();
    EXPECT_EQ(QPoint(Last(*dv)->m_nOffsetX, Last(*dv)->m_nOffsetY), QPoint(0, 0));
    EXPECT_EQ(Last(*dv)->m_Points[1], QPoint(130, 85));
    list.UndoState();
    EXPECT_EQ(Last(*dv)->m_Points[1], QPoint(120, 80));
}

// The second annotation is the newest and so the selected one. The grab on a point of the first
// must go by position and not by selection.
TEST_F(AnnotationTools, MovingAPointOfTheFirstLeavesTheSecondAlone)
{
    struct Case {
        int tool;
        QPoint grab;   // a point of the first annotation
    };
    const Case cases[] = {{18, {120, 40}}, {14, {120, 40}}, {15, {120, 40}}};
    for (const Case& c : cases) {
        auto dv = Open("spacing.dcm", 1.0, c.tool);
        if (c.tool == 15) {
            Angle(*dv, {40, 40}, {120, 40}, {40, 100});
            Angle(*dv, {60, 120}, {140, 120}, {60, 140});
        } else {
            TwoClicks(*dv, {40, 40}, {120, 40});
            TwoClicks(*dv, {60, 120}, {140, 130});
        }
        ASSERT_EQ(List(*dv).GetCount(), 2);
        // A copy, because a reference would follow the very change the test looks for.
        const std::vector<QPoint> second = List(*dv).GetAt(1)->m_Points;
        ASSERT_TRUE(List(*dv).GetAt(1)->m_bSelected);
        UseTool(*dv, 19);
        Drag(dv->view, Client(*dv, c.grab.x(), c.grab.y()), Client(*dv, c.grab.x() + 15, c.grab.y() + 20));
        EXPECT_EQ(List(*dv).GetAt(0)->m_Points[1], c.grab + QPoint(15, 20)) << c.tool;
        EXPECT_EQ(List(*dv).GetAt(0)->m_Points[0], QPoint(40, 40)) << c.tool;
        EXPECT_EQ(List(*dv).GetAt(1)->m_Points, second) << c.tool;
        EXPECT_FALSE(dv->view->m_bMovingArrowPoint || dv->view->m_bMovingDistancePoint || dv->view->m_bMovingAnglePoint);
    }
}

// Columns run from 0 to 199. The first step of 15 would put the end at 205 and is dropped, yet the
// pointer position still advances. The next step therefore counts from (195, 55) and gives (-5,
// 2), not the (10, 2) measured from the press.
TEST_F(AnnotationTools, AMoveThatWouldLeaveTheImageIsIgnored)
{
    auto dv = Open("spacing.dcm", 1.0, 18);
    TwoClicks(*dv, {170, 50}, {190, 60});
    UseTool(*dv, 19);
    QTest::mousePress(dv->view, Qt::LeftButton, {}, Client(*dv, 180, 55));
    QTest::mouseMove(dv->view, Client(*dv, 195, 55));   // the end would reach x 205
    QTest::mouseMove(dv->view, Client(*dv, 190, 57));   // this step from there fits
    QTest::mouseRelease(dv->view, Qt::LeftButton, {}, Client(*dv, 190, 57));
    EXPECT_EQ(QPoint(Last(*dv)->m_nOffsetX, Last(*dv)->m_nOffsetY), QPoint(-5, 2));
}

// With the switch on, one gesture puts a copy on each of the three frames under a shared m_nId,
// which is how a click on one copy can find the others. The distance drawn with the switch off
// must survive the erasing.
TEST_F(AnnotationTools, EraseWithTheSwitchOnRemovesEveryCopy)
{
    auto dv = Open("spacing.dcm", 1.0, 14);
    dv->doc->m_bAnnotationsToAll = true;
    TwoClicks(*dv, {40, 40}, {120, 40});
    dv->doc->m_bAnnotationsToAll = false;
    TwoClicks(*dv, {40, 100}, {120, 100});   // on the current frame only
    for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(List(*dv, p).GetCount(), p == 0 ? 2 : 1);
    EXPECT_EQ(List(*dv, 1).GetAt(0)->m_nId, List(*dv, 0).GetAt(0)->m_nId);

    UseTool(*dv, 20);
    dv->doc->m_bAnnotationsToAll = true;
    QTest::mouseClick(dv->view, Qt::LeftButton, {}, Client(*dv, 80, 40));
    for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(List(*dv, p).GetCount(), p == 0 ? 1 : 0) << p;
    EXPECT_FALSE(dv->view->m_bErasing);
}

// The angle is abandoned both after its vertex and after its first arm, since each leaves a
// different number of points behind.
TEST_F(AnnotationTools, EscapeAbandonsAnArrowOrAnAngle)
{
    struct Case {
        int tool, clicks;
    };
    for (const Case c : {Case{18, 1}, Case{15, 1}, Case{15, 2}}) {
        auto dv = Open("spacing.dcm", 1.0, c.tool);
        for (int i = 0; i < c.clicks; ++i) MoveAndClick(dv->view, Client(*dv, 40 + 30 * i, 40 + 10 * i));
        Move(dv->view, Client(*dv, 120, 90));
        ASSERT_NE(dv->view->m_pEditAnnotation, nullptr);
        QTest::keyClick(dv->view, Qt::Key_Escape);
        EXPECT_EQ(dv->view->m_pEditAnnotation, nullptr);
        EXPECT_EQ(dv->view->m_nClickCount, 0);
        // The next click starts anew and nothing was added.
        MoveAndClick(dv->view, Client(*dv, 60, 60));
        // A count of 1 shows that this click was taken as a first point; a leftover from before
        // Escape would have made it a later one.
        EXPECT_EQ(dv->view->m_nClickCount, 1) << c.tool;
        EXPECT_EQ(List(*dv).GetCount(), 0) << c.tool;
    }
}

TEST_F(AnnotationTools, RedStyleColoursDrawRed)
{
    // Style colours keep red in the low byte.
    AppShell().m_measurementStyle.m_crDistanceColor = 0x0000FF;
    AppShell().m_annotationStyle.m_crColor = 0x0000FF;
    // Distances take their colour from the measurement style and arrows from the annotation style,
    // so both paths are drawn.
    for (int tool : {14, 18}) {
        auto dv = Open("spacing.dcm", 1.0, tool);
        TwoClicks(*dv, {20, 130}, {180, 130});
        const QImage shot = dv->view->grab().toImage();
        int red = 0, blue = 0;
        // The scan covers columns 40 to 159 of a line from 20 to 180, which keeps it clear of the
        // ends and the arrow head.
        for (int x = Client(*dv, 40, 0).x(); x < Client(*dv, 160, 0).x(); ++x) {
            const QColor c = shot.pixelColor(x, Client(*dv, 0, 130).y());
            red += c == QColor(255, 0, 0);
            // Pure blue is what 0x0000FF would give if the low byte were read as blue.
            blue += c == QColor(0, 0, 255);
        }
        // The limit is well below the 120 pixels scanned, so the line need not be pure red all the
        // way.
        EXPECT_GT(red, 20) << tool;
        EXPECT_EQ(blue, 0) << tool;
    }
}

}  // namespace
