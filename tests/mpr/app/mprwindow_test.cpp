// The orthogonal MPR window over the real main window: the document it opens on, centre drags
// in the three tiles, the wheel, hidden lines, Reset MPR, the plane lines as painted, and the
// planes saved as DICOM (read back by pydicom and dcmtk), exported as pictures (read by PIL)
// and copied to the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/base/useroptions.h"
#include "dicom/dicomfile.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "mpr/core/cutline.h"
#include "mpr/mprplanes.h"
#include "mpr/mprsavefile.h"
#include "mpr/mprwindow.h"
#include "mpr/viewmpr.h"
#include "secwintest.h"
#include "ui/dialogids.h"

namespace {
using namespace vlshell;

// A multi-frame series of frames x rows x columns 16-bit samples, each distinct:
// vol[k, y, x] = 1000 + k * rows * columns + y * columns + x. spacing and thickness "-" leave
// the elements out. kind "palette" writes 8-bit PALETTE COLOR frames of (x + y + k) % 256, kind
// "us" an ultrasound series with one region of 0.1 cm pixels.
bool WriteSeries(const QString& path, int frames, int rows, int columns, const char* spacing = "-",
                 const char* thickness = "-", const char* kind = "mono")
{
    // The distinct samples let array comparisons catch a wrong row, column or frame. They must fit
    // 16 bits: seven frames of 48 x 64 end at 1000 + 21503 = 22503, and 21 such frames still fit,
    // but with 22 the values would wrap and repeat. The arguments arrive as text in the order the
    // script unpacks them, and a spacing gives the row distance first.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n, rows, cols, sp, th, kind = sys.argv[1:8]
n, rows, cols = int(n), int(rows), int(cols)
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.StudyInstanceUID = generate_uid(); ds.SeriesInstanceUID = generate_uid()
ds.Modality = 'OT'; ds.PatientName = 'Mpr^Test'; ds.ImageType = ['ORIGINAL', 'PRIMARY']
ds.ImagePositionPatient = [0, 0, 0]; ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
if kind == 'us':
    ds.Modality = 'US'; r = Dataset()
    r.RegionSpatialFormat = 1; r.RegionDataType = 1; r.RegionFlags = 0
    r.RegionLocationMinX0 = 0; r.RegionLocationMinY0 = 0
    r.RegionLocationMaxX1 = cols - 1; r.RegionLocationMaxY1 = rows - 1
    r.PhysicalUnitsXDirection = 3; r.PhysicalUnitsYDirection = 3
    r.PhysicalDeltaX = 0.1; r.PhysicalDeltaY = 0.1
    ds.SequenceOfUltrasoundRegions = [r]
if sp != '-': ds.PixelSpacing = [float(v) for v in sp.split('\\')]
if th != '-': ds.SliceThickness = th
ds.Rows = rows; ds.Columns = cols; ds.NumberOfFrames = n; ds.SamplesPerPixel = 1
k, y, x = np.mgrid[0:n, 0:rows, 0:cols]
if kind == 'palette':
    ds.PhotometricInterpretation = 'PALETTE COLOR'
    ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    lut = np.arange(256, dtype=np.uint16) * 257
    for c, data in (('Red', lut), ('Green', lut[::-1].copy()), ('Blue', (lut // 2).astype(np.uint16))):
        setattr(ds, c + 'PaletteColorLookupTableDescriptor', [256, 0, 16])
        setattr(ds, c + 'PaletteColorLookupTableData', data.tobytes())
    ds.PixelData = ((x + y + k) % 256).astype(np.uint8).tobytes()
else:
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 0
    ds.WindowCenter = str(1000 + n * rows * cols // 2); ds.WindowWidth = str(n * rows * cols)
    ds.PixelData = (1000 + k * rows * cols + y * cols + x).astype(np.uint16).tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                   {path, QString::number(frames), QString::number(rows),
                                                    QString::number(columns), QString::fromLatin1(spacing),
                                                    QString::fromLatin1(thickness), QString::fromLatin1(kind)});
    // The script's error output goes into the test log here, since callers see no more than false.
    if (r.exitCode != 0) ADD_FAILURE() << r.err.constData();
    return r.exitCode == 0;
}

// Picks a radio of the plane dialog and presses OK.
std::function<void(QWidget*)> ChoosePlane(int choice)
{
    // Choice 0 is the first plane and 2 is "Left and Right". A failed ASSERT inside the lambda
    // leaves the lambda but not the test, so the tests also check that the answers were used up.
    return [choice](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgMPROperations*>(w);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->Radio(1)->isVisibleTo(dialog));   // "Right MPR Image" is hidden
        dialog->Radio(choice)->click();
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(box);
        box->button(QDialogButtonBox::Ok)->click();
    };
}

std::function<void(QWidget*)> SaveTo(const QString& path)
{
    // The path is captured by value because the lambda runs later, when the dialog is up.
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog);
        vltest::TypeIntoFileDialog(dialog, path);
        // QFileDialog makes accept() protected while QDialog has it public. The cast reaches it,
        // and being virtual it still runs the file dialog's own version with its checks, including
        // the replace question.
        static_cast<QDialog*>(dialog)->accept();
    };
}

// Yes to the file dialog's question whether to replace the file.
std::function<void(QWidget*)> ReplaceYes()
{
    return [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        box->button(QMessageBox::Yes)->click();
    };
}

// The fixture drives the view with mouse and wheel events at client positions worked out from
// image points. Tile 0 holds the slice, tile 1 the first plane and tile 2 the second. OpenInMPR
// has to succeed before View, Client or the event helpers are used, since they go through m_mpr.
class MPRWindow : public secwintest::WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        // Tool 1 pans. theApp outlives a single test and some tests pick another tool, so the
        // start value is set again for each one.
        theApp.m_nCurrentTool = 1;
    }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT still has its window. It lets go of the document
        // and is destroyed before the base teardown, because it was built on m_frame.
        if (m_mpr) {
            m_mpr->SetDocument(nullptr);
            m_mpr.reset();
        }
        WindowsFixture::TearDown();
    }
    // The series opened in the main window and shown in a new MPR window.
    CVarloDICOMDoc* OpenInMPR(const QString& path)
    {
        // The window gets its size and is shown before it gets the document, so the tiles are laid
        // out in a window of known size. If the file does not open, m_mpr stays as it was. A test
        // that opens a second series first detaches the document and resets the old window.
        CVarloDICOMDoc* doc = Open(path);
        if (!doc) return nullptr;
        m_mpr = std::make_unique<MCFrameMPR>(m_frame.get());
        m_mpr->resize(1000, 800);
        m_mpr->show();
        QApplication::processEvents();
        m_mpr->SetDocument(doc);
        QApplication::processEvents();
        return doc;
    }
    MCViewMPR& View() { return *m_mpr->MPRView(); }
    MCImageSet& Set(CVarloDICOMDoc* doc) { return doc->m_ImageSet; }
    // An image point of a tile in client pixels.
    QPoint Client(int tile, QPoint image)
    {
        // ImageToClient overwrites x and y. The result depends on the current zoom and layout, so
        // a position worked out earlier is stale after either changes.
        int x = image.x(), y = image.y();
        View().ImageToClient(tile, x, y);
        return {x, y};
    }
    void Press(const QPoint& p)
    {
        // m_bHeld tells later Move calls that the button is down. A press sent through QTest
        // directly, as in the measurement test, does not set it.
        QTest::mousePress(&View(), Qt::LeftButton, {}, p);
        m_bHeld = true;
    }
    // Sent as it is: the offscreen platform delivers no move of the cursor without a button.
    void Move(const QPoint& p)
    {
        // A move event carries NoButton as its own button and the held ones in the button set.
        // During a drag the left button must be in that set, or the view would see a plain hover.
        const Qt::MouseButtons buttons = m_bHeld ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent e(QEvent::MouseMove, QPointF(p), View().mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&View(), &e);
    }
    void Release(const QPoint& p)
    {
        QTest::mouseRelease(&View(), Qt::LeftButton, {}, p);
        m_bHeld = false;
    }
    bool m_bHeld = false;
    void Wheel(int delta)
    {
        // An angle delta of 120 is one notch of a usual wheel. A positive delta steps towards the
        // first slice: from position 3, Wheel(120) gives 2.
        const QPointF at(View().width() / 2.0, View().height() / 4.0);
        QWheelEvent e(at, View().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&View(), &e);
    }
    QString Series(int frames, const char* spacing = "-", const char* thickness = "-", const char* kind = "mono")
    {
        // The name depends on the frame count alone, so a second call with the same count
        // overwrites the first file. Images are 48 rows by 64 columns, which puts the centre at
        // (32, 24). EXPECT is used because ASSERT cannot stand in a function that returns a value.
        const QString path = m_dir.file(QStringLiteral("series%1.dcm").arg(frames));
        EXPECT_TRUE(WriteSeries(path, frames, 48, 64, spacing, thickness, kind));
        return path;
    }
    std::unique_ptr<MCFrameMPR> m_mpr;
    // This member hides the directory of the same name in the base fixture, so the series and
    // saved planes of these tests go here.
    vltest::ScratchDir m_dir;
};

TEST_F(MPRWindow, OpensOnTheMiddlePosition)
{
    VL_REQUIRE_PYDICOM();
    const struct {
        int frames, position;
    } cases[] = {{7, 3}, {2, 1}, {1, 0}};
    // The start position is the frame count halved without remainder: 7 gives 3, 2 gives 1, and a
    // single frame gives 0. Even that single frame must yield two planes, one row high.
    for (const auto& c : cases) {
        CVarloDICOMDoc* doc = OpenInMPR(Series(c.frames));
        ASSERT_TRUE(doc);
        EXPECT_EQ(Set(doc).m_nCurrentPosition, c.position) << c.frames << " frames";
        // The planes go through the centre of the image.
        EXPECT_EQ(vlmpr::ReslicePoint(Set(doc)), QPoint(32, 24));
        ASSERT_TRUE(Set(doc).m_pReslicedFrames[0] && Set(doc).m_pReslicedFrames[1]);
        EXPECT_EQ(Set(doc).m_pReslicedFrames[0]->GetImage()->GetHeight(), uint32_t(c.frames));
        // The document is detached while the window still exists, so that the command state of an
        // empty window can be checked before the next pass builds a new one.
        m_mpr->SetDocument(nullptr);
        // Closed, the window shows no series and its view's commands are off.
        EXPECT_FALSE(m_mpr->Registry().QueryState(vlmpr::kCmdSaveMPR).m_bEnabled);
        m_mpr.reset();
    }
}

// A row of the first plane belongs to the slice whose centre row is nearest. The test drags to
// rows between and on slice centres and past the last one, and checks the position during the move
// and the document's frame after the release.
TEST_F(MPRWindow, DraggingTheFirstPlaneCentreSelectsTheSliceUnderThePointer)
{
    VL_REQUIRE_PYDICOM();
    // Row spacing 0.5 and thickness 1: two plane rows per slice.
    CVarloDICOMDoc* doc = OpenInMPR(Series(7, "0.5\\0.5", "1"));
    ASSERT_TRUE(doc);
    const double r = vlmpr::SliceRatio(Set(doc));
    ASSERT_DOUBLE_EQ(r, 2.0);
    const QPoint centre = vlmpr::PlaneCentre(Set(doc), 0);
    // Slice 3 at two rows per slice gives row int(3 * 2 + 0.5) = 6.
    EXPECT_EQ(centre, QPoint(32, int(3 * r + 0.5)));
    int notified = 0;
    QObject::connect(doc, &MCDocument::destroyed, [] {});
    for (int row : {1, 5, 9, 12}) {
        // The row is divided by the ratio and rounded half up: row 1 gives 0.5 + 0.5 = slice 1,
        // row 5 gives slice 3, row 9 slice 5 and row 12 slice 6. The minimum keeps the result on
        // the last of the seven slices.
        const int slice = std::min(6, int(std::trunc(row / r + 0.5)));
        Press(Client(1, centre));
        // The index of m_bDragCentre is the tile the press fell in, here the first plane's tile.
        ASSERT_TRUE(View().m_bDragCentre[1]);
        Move(Client(1, QPoint(centre.x(), row)));
        EXPECT_EQ(Set(doc).m_nCurrentPosition, slice) << "row " << row;
        Release(Client(1, QPoint(centre.x(), row)));
        EXPECT_FALSE(View().IsCentreDragging());
        EXPECT_EQ(doc->GetCurrentFrameIndex(), slice) << "row " << row;
        // The planes cross the new slice now.
        EXPECT_EQ(vlmpr::PlaneCentre(Set(doc), 0).y(), int(slice * r + 0.5));
        ++notified;
    }
    EXPECT_EQ(notified, 4);
}

// The reslice point is held to the image's pixels. A pointer at (200, 300) ends on (63, 47), the
// last column and row of a 64 x 48 image, so that both planes still have samples to read.
TEST_F(MPRWindow, DraggingTheCentreInTheSliceKeepsThePointOnTheImage)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    Press(Client(0, QPoint(32, 24)));
    ASSERT_TRUE(View().m_bDragCentre[0]);
    Move(Client(0, QPoint(10, 5)));
    QApplication::processEvents();
    Move(Client(0, QPoint(200, 300)));   // beyond the image
    Release(Client(0, QPoint(200, 300)));
    EXPECT_EQ(vlmpr::ReslicePoint(Set(doc)), QPoint(63, 47));
    EXPECT_EQ(Set(doc).m_nCurrentPosition, 3);   // a drag in the slice keeps the slice
    // Reset MPR: back to the centre, every tile fitted.
    ASSERT_TRUE(m_mpr->Registry().Execute(vlmpr::kCmdResetMPR));
    EXPECT_EQ(vlmpr::ReslicePoint(Set(doc)), QPoint(32, 24));
    for (int t = 0; t < 3; ++t) EXPECT_DOUBLE_EQ(View().GetTileZoom(1, t), View().GetFitZoom(1, t)) << t;
}

// Mouse moves merely note the newest point, and the paint does the reslicing. That keeps a fast
// drag from rebuilding the planes for points that are never shown.
TEST_F(MPRWindow, MovesBetweenTwoPaintsResliceOnce)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    Press(Client(0, QPoint(32, 24)));
    // The count is taken after the press, so a reslicing done by the press itself does not matter.
    const int afterPress = View().ResliceCount();
    // Move sends its events directly, and no event loop runs between these ten calls, so no paint
    // can slip in. repaint() then paints at once instead of queuing an update.
    for (int x = 20; x < 30; ++x) Move(Client(0, QPoint(x, 20)));
    EXPECT_EQ(View().ResliceCount(), afterPress);   // nothing resliced until the next paint
    View().repaint();
    EXPECT_EQ(View().ResliceCount(), afterPress + 1);
    EXPECT_EQ(vlmpr::ReslicePoint(Set(doc)), QPoint(29, 20));   // the last move counts
    // With no move since the last paint, painting again leaves the planes as they are.
    View().repaint();
    EXPECT_EQ(View().ResliceCount(), afterPress + 1);
    Release(Client(0, QPoint(29, 20)));
    // The release reslices once more, without waiting for a paint.
    EXPECT_EQ(View().ResliceCount(), afterPress + 2);
}

// The series opens on slice 3. One step back gives 2 and two forward give 4. Six steps back from 4
// would reach -2 and stop at 0; nine forward from 0 would reach 9 and stop at 6.
TEST_F(MPRWindow, TheWheelStepsAndStopsAtTheEnds)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    Wheel(120);
    EXPECT_EQ(doc->GetCurrentFrameIndex(), 2);
    Wheel(-120);
    Wheel(-120);
    EXPECT_EQ(doc->GetCurrentFrameIndex(), 4);
    for (int i = 0; i < 6; ++i) Wheel(120);
    EXPECT_EQ(doc->GetCurrentFrameIndex(), 0);
    for (int i = 0; i < 9; ++i) Wheel(-120);
    EXPECT_EQ(doc->GetCurrentFrameIndex(), 6);
}

// The zone around the centre stays reserved while the lines are hidden: a press there starts
// neither a drag nor the pan of tool 1. Without this a user could move planes by lines that are
// not on the screen.
TEST_F(MPRWindow, HiddenLinesStartNoDragAndNoTool)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(m_mpr->Registry().Execute(vlmpr::kCmdToggleLines));
    EXPECT_FALSE(View().m_bShowLines);
    EXPECT_FALSE(m_mpr->Registry().QueryState(vlmpr::kCmdToggleLines).m_bChecked);
    // An unchanged count at the end shows that the whole press, move and release caused no
    // reslicing, not just that the point came out the same.
    const int before = View().ResliceCount();
    Press(Client(0, QPoint(30, 22)));   // within 10 pixels of the centre
    EXPECT_FALSE(View().IsCentreDragging());
    EXPECT_FALSE(View().m_bPanning);
    Move(Client(0, QPoint(10, 10)));
    Release(Client(0, QPoint(10, 10)));
    EXPECT_EQ(View().ResliceCount(), before);
    EXPECT_EQ(vlmpr::ReslicePoint(Set(doc)), QPoint(32, 24));
    // Away from the centre the tool runs.
    Press(Client(0, QPoint(5, 5)));
    EXPECT_TRUE(View().m_bPanning);
    Release(Client(0, QPoint(5, 5)));
}

TEST_F(MPRWindow, AToolChangeInTheMainWindowCancelsTheRunningTool)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    // The main window keeps a pointer to the open MPR window, and this is how ApplyCurrentTool can
    // reach its view.
    EXPECT_EQ(m_frame->m_pMPRFrame, m_mpr.get());
    Press(Client(0, QPoint(5, 5)));   // away from the centre: the pan runs
    ASSERT_TRUE(View().m_bPanning);
    m_frame->ApplyCurrentTool();
    EXPECT_FALSE(View().m_bPanning);
    // The button comes up after the tool was cancelled. The view has to accept this release with
    // no tool running, and m_bHeld is cleared as well.
    Release(Client(0, QPoint(5, 5)));
    m_mpr->close();
    // close() must clear the main window's pointer, although m_mpr still holds the window object
    // until the teardown.
    EXPECT_EQ(m_frame->m_pMPRFrame, nullptr);
}

// The colours are read from a grabbed picture at points worked out from image coordinates. The
// probes on the lines lie far from the centre, because the lines break off around it.
TEST_F(MPRWindow, TheLinesArePaintedInTheirColoursWithGaps)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    QApplication::processEvents();
    const QImage shot = View().grab().toImage();
    Keep(m_mpr->grab().toImage(), QStringLiteral("mpr_window.png"));
    const QPoint c = Client(0, QPoint(32, 24));
    const auto colour = [&](QPoint p) { return QColor(shot.pixel(p)); };
    // Line 0 runs left to right through the reslice point, line 1 top to bottom.
    EXPECT_EQ(colour(Client(0, QPoint(5, 24))), MCViewMPR::kFirstPlaneColor);
    EXPECT_EQ(colour(Client(0, QPoint(32, 5))), MCViewMPR::kSecondPlaneColor);
    // Ten client pixels each side of the centre are left open.
    for (int d : {-5, 5}) {
        // Five pixels is well inside the gap, so the image has to show there. Both directions are
        // tried, since a gap could be left on one side alone.
        EXPECT_NE(colour(c + QPoint(d, 0)), MCViewMPR::kFirstPlaneColor) << d;
        EXPECT_NE(colour(c + QPoint(0, d)), MCViewMPR::kSecondPlaneColor) << d;
    }
    // Tile 1 shows line 3 (second plane's colour), tile 2 line 5 (first plane's colour).
    const QPoint k = vlmpr::PlaneCentre(Set(doc), 0), p = vlmpr::PlaneCentre(Set(doc), 1);
    // The first plane's centre is on row 3, so row 0 at the same column is on the vertical line
    // but away from its gap.
    EXPECT_EQ(colour(Client(1, QPoint(k.x(), 0)) + QPoint(0, 0)), MCViewMPR::kSecondPlaneColor);
    EXPECT_EQ(colour(Client(2, QPoint(p.x(), 0))), MCViewMPR::kFirstPlaneColor);
    // Hidden lines leave the pixels to the images.
    ASSERT_TRUE(m_mpr->Registry().Execute(vlmpr::kCmdToggleLines));
    const QImage hidden = View().grab().toImage();
    EXPECT_NE(QColor(hidden.pixel(Client(0, QPoint(5, 24)))), MCViewMPR::kFirstPlaneColor);
}

// The planes are built with the window of the current frame, so a changed window shows in them
// only after a reslicing. A drag therefore costs one at the paint and one more at the release.
TEST_F(MPRWindow, TheLevelWindowToolReslicesSoThatThePlanesTakeTheWindow)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    theApp.m_nCurrentTool = 2;
    const int32_t width = doc->GetWindowWidth();
    const int before = View().ResliceCount();
    Press(Client(0, QPoint(5, 5)));
    EXPECT_TRUE(View().m_bLevelWindowDrag);
    // Sixty pixels to the left must narrow the window. The check below asks for a smaller width
    // and not for a number, so the drag's scale may change without breaking it.
    Move(Client(0, QPoint(5, 5)) + QPoint(-60, 40));
    View().repaint();
    EXPECT_EQ(View().ResliceCount(), before + 1);
    Release(Client(0, QPoint(5, 5)) + QPoint(-60, 40));
    EXPECT_FALSE(View().m_bLevelWindowDrag);
    EXPECT_LT(doc->GetWindowWidth(), width);
    EXPECT_EQ(View().ResliceCount(), before + 2);
    const MCEditableFrame* current = doc->GetCurrentFrame();
    // Width and centre are both compared, in both planes, because a plane keeping an old window
    // would differ in brightness from the slice beside it.
    for (int k = 0; k < 2; ++k) {
        const MCEditableFrame* plane = Set(doc).m_pReslicedFrames[k];
        ASSERT_TRUE(plane);
        EXPECT_EQ(plane->m_WindowLevel.nWidth, current->m_WindowLevel.nWidth) << k;
        EXPECT_EQ(plane->m_WindowLevel.nCenter, current->m_WindowLevel.nCenter) << k;
    }
}

// Tool 14 measures by two clicks with a free move between them. The result must land in the plane
// of tile 1 and not in the slice's frame, though the slice is the document's current frame.
TEST_F(MPRWindow, AMeasurementGoesToTheFrameOfItsTile)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    theApp.m_nCurrentTool = 14;
    const QPoint a = Client(1, QPoint(5, 1)), b = Client(1, QPoint(50, 5));
    Press(a);
    Release(a);
    // Release has cleared m_bHeld, so this move goes out with no button down, as between two
    // clicks.
    Move(b);
    // Later than a double click's second press, which runs no tool.
    QTest::mousePress(&View(), Qt::LeftButton, {}, b, QApplication::doubleClickInterval() + 10);
    Release(b);
    EXPECT_EQ(View().GetCurrentTileOf(1), 1);
    EXPECT_EQ(Set(doc).m_pReslicedFrames[0]->m_Annotations.GetCount(), 1);
    EXPECT_EQ(doc->GetCurrentFrame()->m_Annotations.GetCount(), 0);
    // The plane is rebuilt by the next reslicing, and the measurement goes with it.
    ASSERT_TRUE(m_mpr->Registry().Execute(vlmpr::kCmdResetMPR));
    EXPECT_EQ(Set(doc).m_pReslicedFrames[0]->m_Annotations.GetCount(), 0);
}

// ---- save, export, copy ----------------------------------------------------------------------

class MPRSave : public MPRWindow {
protected:
    // Runs a view command with the dialogs answered in turn.
    bool RunCommand(int id, std::deque<std::function<void(QWidget*)>> answers)
    {
        // The answers are set up before the command starts, because Execute does not return until
        // its dialogs are closed. They are used in the order of the list, and the result is false
        // when a dialog expected by the test did not come up.
        secwintest::ModalAnswers answering(std::move(answers));
        EXPECT_TRUE(m_mpr->Registry().Execute(id));
        return answering.AllUsed();
    }
    // pydicom compares the saved plane with the volume of the source file.
    vltest::ToolResult Check(const QString& saved, const QString& source, const QString& script)
    {
        // The test's lines are added to this opening, so they can use saved, src and vol, the last
        // indexed as frame, row, column. A failed assert in Python ends in a nonzero exit code,
        // and its message is in the error output.
        return vltest::RunPython(QStringLiteral(R"PY(
import sys, numpy as np, pydicom
saved = pydicom.dcmread(sys.argv[1]); src = pydicom.dcmread(sys.argv[2])
vol = src.pixel_array
)PY") + script,
                                 {saved, source});
    }
};

TEST_F(MPRSave, TheFirstPlaneIsANewDerivedObjectWithTheVolumesRow)
{
    VL_REQUIRE_PYDICOM();
    const QString source = Series(7);
    CVarloDICOMDoc* doc = OpenInMPR(source);
    ASSERT_TRUE(doc);
    const QString saved = m_dir.file("MPR1.dcm");
    ASSERT_TRUE(RunCommand(vlmpr::kCmdSaveMPR, {ChoosePlane(0), SaveTo(saved)}));
    // Row 24 of each of the seven frames, stacked, gives 7 rows of 64 columns. The object gets its
    // own instance and series identifiers, the one in the file header matching the data set, and
    // drops the position and orientation of the slices, which do not hold for a plane across them.
    const vltest::ToolResult r = Check(saved, source, QStringLiteral(R"PY(
assert saved.Rows == 7 and saved.Columns == 64, (saved.Rows, saved.Columns)
assert np.array_equal(saved.pixel_array, vol[:, 24, :])
assert saved.SOPInstanceUID != src.SOPInstanceUID
assert saved.file_meta.MediaStorageSOPInstanceUID == saved.SOPInstanceUID
assert saved.SeriesInstanceUID != src.SeriesInstanceUID
assert saved.ImageType[0] == 'DERIVED'
for kw in ('ImagePositionPatient', 'ImageOrientationPatient', 'SliceThickness'):
    assert kw not in saved, kw
assert int(saved.get('NumberOfFrames', 1)) == 1
)PY"));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}

// Saving must leave the old file untouched until the new one is complete. The plane has 7 * 64 * 2
// = 896 bytes of pixels alone, so the limit of 600 bytes stops the write whatever the size of the
// header.
TEST_F(MPRSave, AFailedSaveKeepsTheFileItWouldReplace)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    const QString saved = m_dir.file("MPR1.dcm");
    const QByteArray before = QByteArray(300, 'x');
    ASSERT_TRUE(vltest::WriteFileBytes(saved, before));
    // The disk fills half-way through the plane's file.
    const bool answered = vltest::UnderFileSizeLimit(
        600, [&] { return RunCommand(vlmpr::kCmdSaveMPR, {ChoosePlane(0), SaveTo(saved), ReplaceYes()}); });
    // The dialogs still run to the end, replace question included, so the failure comes from the
    // writing and not from a cancelled command.
    EXPECT_TRUE(answered);
    EXPECT_EQ(vltest::ReadFileBytes(saved), before);
    // The message is compared as a whole, with its trailing blanks.
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("I cannot create the image    ")});
    // One file with MPR in its name means that no half-written temporary file is left beside the
    // old one.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("MPR")).size(), 1);
}

// The slices are 1.5 apart and the rows 0.5, so each slice fills three plane rows: 7 * 3 = 21. The
// columns stay at 64, as the plane runs along the image rows.
TEST_F(MPRSave, RowsFollowTheSliceRatio)
{
    VL_REQUIRE_PYDICOM();
    const QString source = Series(7, "0.5\\0.5", "1.5");   // r = 3
    CVarloDICOMDoc* doc = OpenInMPR(source);
    ASSERT_TRUE(doc);
    const QString saved = m_dir.file("MPR1.dcm");
    ASSERT_TRUE(RunCommand(vlmpr::kCmdSaveMPR, {ChoosePlane(0), SaveTo(saved)}));
    const vltest::ToolResult r = Check(saved, source, QStringLiteral("assert (saved.Rows, saved.Columns) == (21, 64), (saved.Rows, saved.Columns)\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}

// One choice brings up two file dialogs, the first plane's and then the second's. The second plane
// follows column 32, so it is vol[:, :, 32] with 48 columns; swapped planes would differ in both
// shape and values.
TEST_F(MPRSave, LeftAndRightSavesEachPlaneAlongItsOwnLine)
{
    VL_REQUIRE_PYDICOM();
    const QString source = Series(7);
    CVarloDICOMDoc* doc = OpenInMPR(source);
    ASSERT_TRUE(doc);
    const QString first = m_dir.file("MPR1.dcm"), second = m_dir.file("MPR2.dcm");
    ASSERT_TRUE(RunCommand(vlmpr::kCmdSaveMPR, {ChoosePlane(2), SaveTo(first), SaveTo(second)}));
    vltest::ToolResult r = Check(first, source, QStringLiteral("assert np.array_equal(saved.pixel_array, vol[:, 24, :])\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    r = Check(second, source, QStringLiteral("assert np.array_equal(saved.pixel_array, vol[:, :, 32])\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}

TEST_F(MPRSave, CompressedAndPaletteSeriesSaveAsTheyCan)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcjpeg");
    VL_REQUIRE_TOOL("dcmdjpeg");
    const QString plain = Series(7);
    // JPEG lossless: the saved file is JPEG lossless too and decodes to the volume's row.
    const QString jpeg = m_dir.file("jpeg.dcm");
    ASSERT_EQ(vltest::RunTool("dcmcjpeg", {"+e1", plain, jpeg}).exitCode, 0);
    ASSERT_TRUE(OpenInMPR(jpeg));
    const QString savedJpeg = m_dir.file("MPR1.dcm");
    ASSERT_TRUE(RunCommand(vlmpr::kCmdSaveMPR, {ChoosePlane(0), SaveTo(savedJpeg)}));
    const QString decoded = m_dir.file("decoded.dcm");
    ASSERT_EQ(vltest::RunTool("dcmdjpeg", {savedJpeg, decoded}).exitCode, 0);
    // The decoded file is compared with the uncompressed source, so a loss at either compression
    // would show.
    vltest::ToolResult r = Check(decoded, plain, QStringLiteral("assert np.array_equal(saved.pixel_array, vol[:, 24, :])\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    m_mpr->SetDocument(nullptr);
    m_mpr.reset();

    // PALETTE COLOR: an 8-bit RGB plane through the palette.
    const QString palette = m_dir.file("palette.dcm");
    ASSERT_TRUE(WriteSeries(palette, 5, 48, 64, "-", "-", "palette"));
    ASSERT_TRUE(OpenInMPR(palette));
    // MPR1.dcm already exists in the main directory from the JPEG part. Saving there would raise
    // the replace question, for which the list has no answer, hence the separate folder.
    const QString savedPal = m_dir.file("pal/MPR1.dcm");
    QDir().mkpath(m_dir.file("pal"));
    ASSERT_TRUE(RunCommand(vlmpr::kCmdSaveMPR, {ChoosePlane(0), SaveTo(savedPal)}));
    // Table entries are 16 bits wide and the saved samples 8, so the expected value is the high
    // byte. Index 100 has red 100 * 257 = 25700, and 25700 >> 8 = 100; its blue entry 12850 gives
    // 50. The palette itself must be gone, since the samples are now colours and no longer
    // indexes.
    r = Check(savedPal, palette, QStringLiteral(R"PY(
from pydicom.pixel_data_handlers.util import apply_color_lut
assert saved.PhotometricInterpretation == 'RGB' and saved.SamplesPerPixel == 3
assert saved.BitsAllocated == 8 and saved.BitsStored == 8 and saved.HighBit == 7
assert 'RedPaletteColorLookupTableData' not in saved
rgb = apply_color_lut(vol[:, 24, :], src)
assert saved.pixel_array.shape == (5, 64, 3), saved.pixel_array.shape
assert np.array_equal(saved.pixel_array, (rgb >> 8).astype(np.uint8))
)PY"));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}

TEST_F(MPRSave, ExportsOpenInPILAtThePlanesSize)
{
    VL_REQUIRE_PYTHON("PIL");
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    const MCImage* plane = Set(doc).m_pReslicedFrames[0]->GetImage();
    // The picture format follows the file's extension, in upper case too. The size read back must
    // be that of the plane, 64 x 7, and not the size at which the window shows it.
    for (const char* name : {"p.png", "p.jpg", "p.TIF", "p.bmp", "p.jp2"}) {
        const QString path = m_dir.file(QString::fromLatin1(name));
        ASSERT_TRUE(RunCommand(vlmpr::kCmdExportMPR, {ChoosePlane(0), SaveTo(path)})) << name;
        const vltest::ToolResult r = vltest::RunPython(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.load()\nprint(im.size[0], im.size[1])\n",
            {path});
        EXPECT_EQ(r.exitCode, 0) << name << r.err.constData();
        EXPECT_EQ(r.out.trimmed(), QByteArray::number(plane->GetWidth()) + ' ' + QByteArray::number(plane->GetHeight()))
            << name;
    }
    // An extension without a writer ends with no file and, as the last check shows, with no
    // message either.
    const QString gif = m_dir.file("p.gif");
    ASSERT_TRUE(RunCommand(vlmpr::kCmdExportMPR, {ChoosePlane(0), SaveTo(gif)}));
    EXPECT_FALSE(QFile::exists(gif));
    // "Left and Right" writes no picture.
    const QString both = m_dir.file("both.png");
    ASSERT_TRUE(RunCommand(vlmpr::kCmdExportMPR, {ChoosePlane(2), SaveTo(both)}));
    EXPECT_FALSE(QFile::exists(both));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
}

// A ratio of 2 / 0.25 = 8 makes the plane 10 * 8 = 80 rows high, enough to keep text, line and
// label apart. The test compares the copy with the bare picture in small areas: three must have
// changed and one must not.
TEST_F(MPRSave, TheAnnotatedCopyCarriesThePlanesTextAndMeasurement)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(10, "0.25\\0.25", "2"));   // planes 80 rows high
    ASSERT_TRUE(doc);
    theApp.m_bShowTextsAndArrows = theApp.m_bShowMeasurements = true;
    MCEditableFrame* plane = Set(doc).m_pReslicedFrames[0];
    ASSERT_TRUE(plane && plane->GetDisplayBitmap());
    // The bare picture is taken before the annotations are added. Both pictures are brought to the
    // same format so that their pixels can be compared directly.
    const QImage plain = plane->GetDisplayBitmap()->convertToFormat(QImage::Format_RGB888);
    ASSERT_GE(plain.height(), 80);
    // Each addition copies the list's objects: an object is set up before the next one is added.
    MCAnnotationObject* text = plane->m_Annotations.AddText(QStringLiteral("WW"));
    ASSERT_TRUE(text);
    text->m_nOffsetX = 2;
    text->m_nOffsetY = 50;
    MCAnnotationObject* distance = plane->m_Annotations.AddDistance(QPoint(2, 10), QPoint(62, 10));
    ASSERT_TRUE(distance);
    ASSERT_EQ(plane->m_Annotations.GetCount(), 2);
    // Both objects are looked up again by index, because the text pointer from before the second
    // addition no longer points to the list's object.
    for (int32_t i = 0; i < 2; ++i) {
        plane->m_Annotations.GetAt(i)->m_nFontSize = 12;
        plane->m_Annotations.GetAt(i)->m_nColor = 0xFFFF00;
    }
    // An emptied clipboard rules out that a picture from an earlier copy passes the checks.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(RunCommand(vlmpr::kCmdCopyAnnotatedMPR, {ChoosePlane(0)}));
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(copied.size(), plain.size());
    Keep(copied, QStringLiteral("mpr_annotated_copy.png"));
    const auto changed = [&](const QRect& r) {
        int n = 0;
        // QRect's right() and bottom() are the last pixel inside, so the loops include them. The
        // areas must lie within the 64 x 80 picture: the lowest one ends at row 73.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (copied.pixel(x, y) != plain.pixel(x, y)) ++n;
        return n;
    };
    EXPECT_GT(changed(QRect(2, 50, 20, 14)), 0) << "the text";
    EXPECT_GT(changed(QRect(0, 7, 6, 7)), 0) << "the measurement's end";
    EXPECT_GT(changed(QRect(10, 0, 44, 32)), 0) << "the measurement's label";
    EXPECT_EQ(changed(QRect(36, 50, 24, 24)), 0) << "nothing is drawn away from the annotations";
}

TEST_F(MPRWindow, PlaneDistancesAreLabelledWithTheSpacingOrInPixels)
{
    VL_REQUIRE_PYDICOM();
    const QString spaced = m_dir.file(QStringLiteral("spaced.dcm")), bare = m_dir.file(QStringLiteral("bare.dcm")),
                  us = m_dir.file(QStringLiteral("us.dcm"));
    ASSERT_TRUE(WriteSeries(spaced, 3, 48, 64, "0.5\\0.25"));   // rows 0.5 mm apart, columns 0.25 mm
    ASSERT_TRUE(WriteSeries(bare, 3, 48, 64));
    ASSERT_TRUE(WriteSeries(us, 3, 48, 64, "-", "-", "us"));
    CVarloDICOMDoc* docs[3] = {Open(spaced), Open(bare), Open(us)};
    for (CVarloDICOMDoc* d : docs) ASSERT_TRUE(d);
    // The same object is labelled against each document, so differences come from the spacing
    // alone. Rows and columns have unequal spacing on purpose: 30 * 0.25 = 7.5 and 41 * 0.5 = 20.5
    // give 21.83 mm, while swapped values would give 18.17.
    MCAnnotationObject o(kAnnotationDistance);
    o.m_Points = {QPoint(5, 4), QPoint(35, 45)};   // 30 across, 41 down: 50.80 pixels
    o.m_nUSRegion = 1;
    // The ultrasound document's own views label in its region's centimetres; a plane never does.
    ASSERT_NE(DistanceLabelText(*docs[2], 3, o).main, QStringLiteral(" 51px "));
    const struct {
        int doc;   // 0 spaced, 1 without spacing, 2 ultrasound, 3 the spaced one as a non-DICOM image
        int units;
        const char* label;
    } cases[] = {
        {0, 0, " 21.83mm "}, {0, 1, " 2.18cm "}, {0, 2, " 51px "}, {0, 3, " 51px "},
        {1, 0, " 50.80mm "}, {1, 1, " 5.08cm "}, {1, 2, " 51px "}, {1, 3, " 51px "},
        {2, 0, " 50.80mm "}, {2, 2, " 51px "}, {2, 3, " 51px "},
        {3, 0, " 17.46mm "}, {3, 1, " 1.75cm "}, {3, 3, " 51px "},
    };
    // Units 0 and 1 are millimetres and centimetres, 2 and 3 whole pixels. Without a spacing one
    // pixel counts as 1 mm, so 50.80 pixels read 50.80mm or 5.08cm. The non-DICOM case has 30 *
    // 0.2 = 6 and 41 * 0.4 = 16.4, which give 17.46 mm.
    for (const auto& c : cases) {
        CVarloDICOMDoc& d = *docs[c.doc == 3 ? 0 : c.doc];
        // Case 3 borrows the first document, so the flag is saved here and put back as soon as the
        // label has been made.
        const bool dicom = d.m_ImageSet.m_bDicom;
        if (c.doc == 3) {   // the document's own spacing, columns 0.2 and rows 0.4
            d.m_ImageSet.m_bDicom = false;
            d.m_dPixelSpacingColumn = 0.2;
            d.m_dPixelSpacingRow = 0.4;
        }
        const MCDistanceLabel label = PlaneDistanceLabelText(d, c.units, o);
        d.m_ImageSet.m_bDicom = dicom;
        EXPECT_EQ(label.main, QString::fromLatin1(c.label)) << c.doc << " units " << c.units;
        EXPECT_TRUE(label.second.isEmpty());
    }
}

TEST_F(MPRSave, TheClipboardHoldsThePlane)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    const MCImage* plane = Set(doc).m_pReslicedFrames[0]->GetImage();
    // The clipboard is cleared before each of the two copies, so the size read afterwards belongs
    // to the copy just made.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(RunCommand(vlmpr::kCmdCopyMPR, {ChoosePlane(0)}));
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(int(plane->GetWidth()), int(plane->GetHeight())));
    QApplication::clipboard()->clear();
    ASSERT_TRUE(RunCommand(vlmpr::kCmdCopyAnnotatedMPR, {ChoosePlane(0)}));
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(int(plane->GetWidth()), int(plane->GetHeight())));
    ASSERT_TRUE(RunCommand(vlmpr::kCmdCopyMPR, {ChoosePlane(2)}));
    // Two planes cannot go to the clipboard together, so choice 2 reports an error. The list holds
    // this one message, which shows that the two single copies raised none.
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Clipboard error")});
}

TEST_F(MPRWindow, TheMainWindowsCommandRunsTheWindow)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = Open(Series(7));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(Enabled(kCmdOrthoMPRWindow));
    bool shown = false;
    // Run does not come back while the window is open, so the checks are put on a timer that fires
    // inside the window's own event loop. The lambda also closes the window, which lets Run
    // return; the captured locals are still alive then.
    QTimer::singleShot(200, [&] {
        auto* frame = qobject_cast<MCFrameMPR*>(QApplication::activeModalWidget()
                                                    ? QApplication::activeModalWidget()
                                                    : nullptr);
        // The search through the top-level windows finds the MPR window even when it is not the
        // active modal widget.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<MCFrameMPR*>(w); f && f->isVisible()) frame = f;
        ASSERT_TRUE(frame);
        shown = true;
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Orthogonal MPR Window"));
        // Import Series brings the document in.
        frame->SetDocument(doc);
        QApplication::processEvents();
        Keep(frame->grab().toImage(), QStringLiteral("mpr_from_command.png"));
        frame->close();
    });
    EXPECT_TRUE(Run(kCmdOrthoMPRWindow));
    // Without this flag the test would pass if the timer's checks had never run to that point.
    EXPECT_TRUE(shown);
}

TEST_F(MPRWindow, StaysAboveTheMainWindowItBlocks)
{
    MCDlgMPRStarter starter;
    secwintest::ExpectStartedWindowStaysAbove<MCFrameMPR>(starter, *m_frame);
}

// A series folder opened as the user opens it, stored feet to head and head to feet: the planes
// the window shows are the same, head up, and labelled head to feet downwards.
TEST_F(MPRWindow, ASeriesStoredFeetToHeadIsShownHeadUpWithItsLetters)
{
    // The script's files are made once and kept for the rest of the process. If they are missing,
    // a lack of pydicom is dealt with first, and another cause counts as a failure.
    static const vltest::ScriptFixtures fixtures("tests/mpr/core/reslice_fixtures.py");
    if (!fixtures.made()) {
        VL_REQUIRE_PYDICOM();
        FAIL() << "no reslice fixtures";
    }
    QByteArray planes[2][2];
    for (int order = 0; order < 2; ++order) {
        const QString folder = fixtures.path() + (order == 0 ? "/series" : "/upward");
        auto* doc = dynamic_cast<CVarloDICOMDoc*>(theApp.OpenDocumentFile(folder));
        ASSERT_TRUE(doc) << folder.toStdString();
        ASSERT_EQ(doc->GetFrameCount(), 6);
        m_mpr = std::make_unique<MCFrameMPR>(m_frame.get());
        m_mpr->resize(1000, 800);
        m_mpr->show();
        QApplication::processEvents();
        m_mpr->SetDocument(doc);   // opens on position 3: vol[3] downwards, vol[2] upwards
        QApplication::processEvents();
        // With six slices, position i of one order is position 5 - i of the other, so 2 and 3 are
        // the same slice. Both passes then reslice through the same point, (10, 20), which makes
        // the planes comparable byte for byte.
        doc->GoToFrame(order == 0 ? 2 : 3);   // the same slice, vol[2]
        ASSERT_TRUE(vlmpr::Reslice(Set(doc), QPoint(10, 20), false));
        View().Redraw(false);
        QApplication::processEvents();
        Keep(m_mpr->grab().toImage(), order == 0 ? QStringLiteral("mpr_head_to_feet.png")
                                                 : QStringLiteral("mpr_feet_to_head.png"));
        for (int p = 0; p < 2; ++p) {
            const MCEditableFrame* f = Set(doc).m_pReslicedFrames[p];
            const MCImage* image = f && f->m_pLayer ? f->m_pLayer->PeekImage() : nullptr;
            ASSERT_TRUE(image);
            // The bytes are copied, two per sample, because the plane goes away with its document
            // before the other order is opened.
            planes[order][p] = QByteArray(reinterpret_cast<const char*>(image->GetPixels()),
                                          qsizetype(image->GetWidth()) * image->GetHeight() * 2);
            const MCOrientationMarkers m = vlmpr::PlaneMarkers(Set(doc), p);
            // H at the top and F at the bottom are expected in both orders, so the letters must
            // follow the turned picture and not the order of the files.
            EXPECT_EQ(m.top + m.bottom, QStringLiteral("HF")) << "order " << order << " plane " << p;
        }
        // Dragging the first plane's centre to its top row makes the highest slice current.
        const QPoint k = vlmpr::PlaneCentre(Set(doc), 0);
        Press(Client(1, k));
        Move(Client(1, QPoint(k.x(), 0)));
        Release(Client(1, QPoint(k.x(), 0)));
        // The top row is the slice nearest the head. It is stored first in one series and last in
        // the other, so a drag to the same place gives position 0 or 5.
        EXPECT_EQ(Set(doc).m_nCurrentPosition, order == 0 ? 0 : 5) << "order " << order;
        m_mpr->SetDocument(nullptr);
        m_mpr.reset();
    }
    EXPECT_EQ(planes[0][0], planes[1][0]);
    EXPECT_EQ(planes[0][1], planes[1][1]);
}

// Tile 1 and 2 show the row of tile 0's slice in its own colour, and the letters of their
// edges as the slice's are drawn (a single file has no stack direction: left and right only).
TEST_F(MPRWindow, ThePlanesShowTheCurrentSliceRowAndTheirEdgeLetters)
{
    VL_REQUIRE_PYDICOM();
    theApp.m_bShowAnnotations = true;
    CVarloDICOMDoc* doc = OpenInMPR(Series(7));
    ASSERT_TRUE(doc);
    QApplication::processEvents();
    EXPECT_EQ(doc->m_ImageSet.m_nCurrentPosition, 3);
    const QImage shot = View().grab().toImage();
    Keep(m_mpr->grab().toImage(), QStringLiteral("mpr_plane_labels.png"));
    const QPoint k = vlmpr::PlaneCentre(Set(doc), 0), p = vlmpr::PlaneCentre(Set(doc), 1);
    ASSERT_EQ(k.y(), 3);
    const auto colour = [&](int tile, QPoint image) { return QColor(shot.pixel(Client(tile, image))); };
    // Half the centre's column is away from the crossing with the other plane's line, so the
    // colour found is that of the slice's row.
    EXPECT_EQ(colour(1, QPoint(k.x() / 2, k.y())), MCViewMPR::kCurrentSliceColor);
    EXPECT_EQ(colour(2, QPoint(p.x() / 2, p.y())), MCViewMPR::kCurrentSliceColor);
    // The other plane's line stays whole where it crosses the slice's row.
    EXPECT_EQ(colour(1, QPoint(k.x(), 0)), MCViewMPR::kSecondPlaneColor);
    // The row follows the slice the wheel shows, without a reslicing.
    Wheel(-120);
    ASSERT_EQ(doc->m_ImageSet.m_nCurrentPosition, 4);
    const QImage next = View().grab().toImage();
    // Without a spacing each slice has one plane row, so slice 4 is row 4. Row 3 must have lost
    // the colour, or the old mark would remain beside the new one.
    EXPECT_EQ(QColor(next.pixel(Client(1, QPoint(k.x() / 2, 4)))), MCViewMPR::kCurrentSliceColor);
    EXPECT_NE(QColor(next.pixel(Client(1, QPoint(k.x() / 2, 3)))), MCViewMPR::kCurrentSliceColor);
    EXPECT_EQ(QColor(next.pixel(Client(2, QPoint(p.x() / 2, 4)))), MCViewMPR::kCurrentSliceColor);
    Wheel(120);

    const MCOrientationMarkers first = vlmpr::PlaneMarkers(Set(doc), 0), second = vlmpr::PlaneMarkers(Set(doc), 1);
    // The image rows run along x, which in DICOM goes from the patient's right to left, and the
    // columns along y, from front to back. Hence R and L for the first plane, A and P for the
    // second, and nothing at top and bottom.
    EXPECT_EQ(first.left + first.right + '|' + first.top + first.bottom, QStringLiteral("RL|"));
    EXPECT_EQ(second.left + second.right + '|' + second.top + second.bottom, QStringLiteral("AP|"));
    // Drawn at the middle of the left and right edges, gone with the texts.
    theApp.m_bShowAnnotations = false;
    View().Redraw(false);
    QApplication::processEvents();
    // The same view without texts serves as the reference, so a pixel that differs in the edge
    // areas belongs to a letter. The flag is set back at once, before a failing check could
    // matter.
    const QImage bare = View().grab().toImage();
    theApp.m_bShowAnnotations = true;
    for (int tile : {1, 2}) {
        // The first argument is the layout and the second the tile. The two areas are 5 x 13
        // pixels, at mid-height and inside the left and right edges.
        const MCRect& r = View().GetTile(1, tile)->m_rcDest;
        for (const int x : {r.left + 2, r.right - 6}) {
            int changed = 0;
            for (int dx = 0; dx < 5; ++dx)
                for (int dy = -6; dy <= 6; ++dy) {
                    const QPoint at(x + dx, (r.top + r.bottom) / 2 + dy);
                    changed += shot.pixel(at) != bare.pixel(at);
                }
            EXPECT_GT(changed, 0) << "tile " << tile << " x " << x;
        }
    }
}

}  // namespace

namespace {
TEST(MPRFocusTool, SelectionAndOtherToolsFallBackToPanHand)
{
    const struct {
        int tool, kept;
    } cases[] = {{1, 1}, {2, 2}, {3, 1}, {8, 1}, {13, 1}, {14, 14}, {15, 15}, {17, 17},
                 {20, 20}, {21, 21}, {22, 1}, {24, 1}};
    // Tools 1, 2, 14, 15, 17, 20 and 21 are kept in an MPR window; the others in the table become
    // 1, the pan. A tool newly supported there needs its row changed here.
    for (const auto& c : cases)
        EXPECT_EQ(MCSecondaryFrame::FocusTool(MCSecondaryFrame::Kind::MPR, c.tool, true), c.kept) << c.tool;
}
}  // namespace

namespace {
// A JPEG-LS series opens without images here, and a plane of one has no encoder either: the
// plane goes out as Explicit VR Little Endian.
TEST(MPRSaveFile, ASyntaxWithoutEncoderIsSavedAsExplicitLittleEndian)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcjpls");
    vltest::ScratchDir dir;
    const QString plain = dir.file("plain.dcm"), jpegls = dir.file("jpegls.dcm"), saved = dir.file("MPR1.dcm");
    ASSERT_TRUE(WriteSeries(plain, 3, 8, 10));
    ASSERT_EQ(vltest::RunTool("dcmcjpls", {plain, jpegls}).exitCode, 0);
    // This file supplies the header, and the pixels come from a separate image. The syntax is
    // checked first, because with another one the fallback would not be tested.
    CDicomFile header;
    ASSERT_TRUE(header.OpenAndDecode(jpegls, true));
    ASSERT_TRUE(header.IsJPEGLSLossless());
    // The image is 10 columns wide and 3 rows high, one row for each frame of the series, with
    // 16-bit samples.
    std::unique_ptr<MCImage> plane(NewMCImage(10, 3, 16, 0));
    ASSERT_TRUE(plane);
    auto* samples = reinterpret_cast<uint16_t*>(plane->GetPixels());
    for (int i = 0; i < 30; ++i) samples[i] = uint16_t(500 + 7 * i);
    // The samples were written straight into the buffer, so the image's value range is brought up
    // to date before the plane is saved.
    UpdateImageBlockRange(plane->GetBlock());
    ASSERT_TRUE(SaveMPRPlaneAsDicom(header, *plane, saved));
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
ds = pydicom.dcmread(sys.argv[1])
assert ds.file_meta.TransferSyntaxUID == '1.2.840.10008.1.2.1', ds.file_meta.TransferSyntaxUID
assert (ds.Rows, ds.Columns) == (3, 10)
assert np.array_equal(ds.pixel_array.ravel(), 500 + 7 * np.arange(30))
)PY",
                                                   {saved});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}
}  // namespace

namespace {
// A plane's rows run across the slices: it keeps none of the slices' placement or spacings,
// which would put its pixels at the wrong places and sizes.
TEST(MPRSaveFile, APlaneKeepsNoSliceGeometry)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    const QString series = dir.file("series.dcm"), saved = dir.file("MPR1.dcm");
    // Spacing and thickness are given so that the source has all four elements looked for below; a
    // series without them would pass even if the header were copied whole.
    ASSERT_TRUE(WriteSeries(series, 4, 8, 10, "0.5\\0.7", "3"));
    CDicomFile header;
    ASSERT_TRUE(header.OpenAndDecode(series, true));
    std::unique_ptr<MCImage> plane(NewMCImage(10, 4, 16, 0));
    ASSERT_TRUE(plane);
    UpdateImageBlockRange(plane->GetBlock());
    ASSERT_TRUE(SaveMPRPlaneAsDicom(header, *plane, saved));
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, pydicom
d = pydicom.dcmread(sys.argv[1])
print(' '.join(k for k in ('ImagePositionPatient', 'ImageOrientationPatient', 'PixelSpacing', 'SliceThickness') if k in d))
)PY",
                                                   {saved});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The script prints the names it still finds, so an empty output means that none was kept, and
    // a failure names the element.
    EXPECT_EQ(r.out.trimmed(), QByteArray());
}
}  // namespace
