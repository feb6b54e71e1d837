// The localizer window over the real main window: the outline of the current CT slice on its
// scout where the scout geometry puts it, three MR scouts in a 2 x 2 grid, and emptying when
// the document closes.
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include "app/childframe.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "mpr/core/scoutcalc.h"
#include "secwintest.h"

namespace {
using secwintest::Plane;

// Pixels are compared with these exact values. In the MR test a pixel of neither colour counts as
// picture, so a change of outline colour or view background in the program must be made here too.
const QColor kYellow(255, 255, 0);
const QColor kBackground(80, 80, 80);
// A coronal scout of 128 x 128 pixels of 2 mm and an axial slice cutting it at z = -40.
constexpr Plane kScout{"CT", "-128\\0\\100", "1\\0\\0\\0\\0\\-1", "2\\2", 128, 128};
// The slice meets the coronal scout edge-on. The scout's rows run down from z = 100 in steps of 2,
// so z = -40 falls on row (100 + 40) / 2 = 70, and x = -100 falls on column (-100 + 128) / 2 = 14.
// The four corners collapse onto one line there, while the axial scout shows an open rectangle.
constexpr Plane kSlice{"CT", "-100\\-100\\-40", "1\\0\\0\\0\\1\\0", "1\\1", 64, 100};
// An axial scout parallel to the slice: the outline is a rectangle.
constexpr Plane kAxialScout{"CT", "-128\\-128\\0", "1\\0\\0\\0\\1\\0", "2\\2", 128, 128};

class LocalizerWindow : public secwintest::WindowsFixture {
protected:
    // Writes the plane to the test's directory and loads it. The new object passes to the caller,
    // which hands it straight to the image set; a failed write or load gives null, and a file that
    // did not load is deleted here.
    CDicomFile* Scout(const Plane& plane, const QString& name)
    {
        const QString path = m_dir.file(name);
        if (!secwintest::WritePlane(path, plane)) return nullptr;
        auto* file = new CDicomFile;
        if (!file->OpenAndDecode(path, true)) {
            delete file;
            return nullptr;
        }
        return file;
    }
    // Shows the localizer through its View command, as the user does.
    MCFrameLocalizer* Shown()
    {
        // The command runs while the window is still hidden and is skipped once it is visible. The
        // fixed size and the event pass come before the tests read positions or grab the view, so
        // both refer to the same layout.
        MCFrameLocalizer* loc = Localizer();
        if (loc && !loc->isVisible()) m_frame->Commands().Execute(vlshell::kCmdViewLocalizer);
        if (loc) loc->resize(420, 460);
        QApplication::processEvents();
        return loc;
    }
    QPoint Client(MCViewLocalizer* view, int tile, int x, int y)
    {
        // ImageToClient changes its arguments in place, so the by-value x and y turn from scout
        // pixels into client pixels here.
        view->ImageToClient(tile, x, y);
        return {x, y};
    }
};

TEST_F(LocalizerWindow, OutlineOfTheCtSliceAtTheCornersTheScoutGeometryGives)
{
    VL_REQUIRE_PYDICOM();
    // Each pass writes slice.dcm again and opens it as a new document, so the pass has to end by
    // closing its child frame.
    for (const Plane* scoutPlane : {&kScout, &kAxialScout}) {
        ASSERT_TRUE(secwintest::WritePlane(m_dir.file("slice.dcm"), kSlice));
        CVarloDICOMDoc* doc = Open(m_dir.file("slice.dcm"));
        ASSERT_NE(doc, nullptr);
        // The scout goes into the image set before the localizer gets the document, because the
        // mode and tile count are checked right after SetDocument.
        doc->m_ImageSet.SetScout(Scout(*scoutPlane, "scout.dcm"));
        MCFrameLocalizer* loc = Shown();
        ASSERT_NE(loc, nullptr);
        loc->SetDocument(doc);
        MCViewLocalizer* view = loc->LocalizerView();
        EXPECT_EQ(view->m_nViewMode, CVarloDICOMView::kModeLocalizer1);
        EXPECT_EQ(view->GetCurrentTileCount(), 1);
        EXPECT_EQ(loc->windowTitle(), "Scout Image/Localizer");
        EXPECT_TRUE(loc->ZoomCombo()->isEnabled());

        // The expected corners come from the same plane strings that were written to the files.
        // They are in scout pixels, so they still need Client before they can be compared with the
        // grabbed picture.
        CScoutCalc calc;
        ASSERT_TRUE(calc.Compute(scoutPlane->position, scoutPlane->orientation, scoutPlane->spacing, scoutPlane->rows,
                                 scoutPlane->columns, kSlice.position, kSlice.orientation, kSlice.spacing, kSlice.rows,
                                 kSlice.columns));
        const QImage shot = view->grab().toImage();
        Keep(loc->grab().toImage(), scoutPlane == &kScout ? "localizer-coronal.png" : "localizer-axial.png");
        // Each corner and the middle of each edge is yellow.
        const int order[5] = {0, 1, 3, 2, 0};
        // The corner numbers do not follow the perimeter: the walk is 0-1, 1-3, 3-2, 2-0. Going 0,
        // 1, 2, 3 would take a diagonal as an edge, and its middle lies inside the rectangle where
        // no yellow is drawn.
        for (int k = 0; k < 4; ++k) {
            const QPoint a = Client(view, 0, calc.GetCornerX(order[k]), calc.GetCornerY(order[k]));
            const QPoint b = Client(view, 0, calc.GetCornerX(order[k + 1]), calc.GetCornerY(order[k + 1]));
            EXPECT_EQ(shot.pixelColor(a), kYellow) << "corner " << order[k] << " at " << a.x() << "," << a.y();
            const QPoint mid = (a + b) / 2;
            EXPECT_EQ(shot.pixelColor(mid), kYellow) << "edge " << k << " at " << mid.x() << "," << mid.y();
        }
        m_frame->ActiveChildFrame()->close();
        QApplication::processEvents();
    }
}

TEST_F(LocalizerWindow, ThreeMrScoutsFillThreeTilesOfTwoByTwo)
{
    VL_REQUIRE_PYDICOM();
    // The constants cannot be changed, so the modality is set on copies. The geometry stays that
    // of the CT case.
    Plane slice = kSlice;
    slice.modality = "MR";
    ASSERT_TRUE(secwintest::WritePlane(m_dir.file("mr.dcm"), slice));
    CVarloDICOMDoc* doc = Open(m_dir.file("mr.dcm"));
    ASSERT_NE(doc, nullptr);
    Plane scout = kScout;
    scout.modality = "MR";
    // All three scouts share one geometry but have their own file and their own object, at
    // positions 0 to 2 of the image set.
    for (int i = 0; i < 3; ++i)
        doc->m_ImageSet.SetScoutAt(Scout(scout, QStringLiteral("scout%1.dcm").arg(i)), static_cast<uint32_t>(i));
    MCFrameLocalizer* loc = Shown();
    ASSERT_NE(loc, nullptr);
    loc->SetDocument(doc);
    MCViewLocalizer* view = loc->LocalizerView();
    EXPECT_EQ(view->m_nViewMode, CVarloDICOMView::kModeLocalizer3);
    ASSERT_EQ(view->GetCurrentTileCount(), 4);
    const QImage shot = view->grab().toImage();
    Keep(loc->grab().toImage(), "localizer-mr.png");
    for (int t = 0; t < 4; ++t) {
        const MCRect& r = view->GetTile(view->GetCurrentLayoutIndex(), t)->m_rcDest;
        int picture = 0, yellow = 0;
        // Three pixels are left out along each side so that whatever is drawn at a tile's edge is
        // not counted as picture.
        for (int y = r.top + 3; y < r.bottom - 3; ++y)
            for (int x = r.left + 3; x < r.right - 3; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // A comparison adds 0 or 1. Picture and outline are counted apart, so a tile
                // showing the scout without its line fails on yellow alone.
                picture += c != kBackground && c != kYellow;
                yellow += c == kYellow;
            }
        if (t < 3) {
            // More than half the tile must be picture, which a tile with a few stray pixels or
            // texts would not reach.
            EXPECT_GT(picture, r.Width() * r.Height() / 2) << "tile " << t;
            EXPECT_GT(yellow, 0) << "tile " << t;
        } else {
            EXPECT_EQ(picture + yellow, 0) << "the fourth tile stays empty";
        }
    }
}

TEST_F(LocalizerWindow, ClosingTheDocumentEmptiesTheLocalizerAndAnExtraWindow)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(secwintest::WritePlane(m_dir.file("slice.dcm"), kSlice));
    CVarloDICOMDoc* doc = Open(m_dir.file("slice.dcm"));
    ASSERT_NE(doc, nullptr);
    doc->m_ImageSet.SetScout(Scout(kScout, "scout.dcm"));
    MCFrameLocalizer* loc = Shown();
    MCFrameExtra* extra = Extra(1);
    ASSERT_TRUE(loc && extra);
    m_frame->Commands().Execute(vlshell::kCmdViewExtraWindow1);
    QApplication::processEvents();
    ASSERT_EQ(loc->LocalizerView()->MCView::GetDocument(), doc);
    ASSERT_EQ(extra->ExtraView()->MCView::GetDocument(), doc);
    extra->close();   // closing only hides
    EXPECT_FALSE(extra->isVisible());
    EXPECT_FALSE(m_frame->Commands().QueryState(vlshell::kCmdViewExtraWindow1).m_bChecked);
    // The same window object comes back, so the extra pointer taken at the start stays usable
    // after close().
    m_frame->Commands().Execute(vlshell::kCmdViewExtraWindow1);
    EXPECT_TRUE(extra->isVisible());

    m_frame->ActiveChildFrame()->close();
    QApplication::processEvents();
    // processEvents alone may leave objects passed to deleteLater waiting, so their deletion is
    // forced before the windows are asked for their document.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(loc->LocalizerView()->MCView::GetDocument(), nullptr);
    EXPECT_EQ(loc->GetDocument(), nullptr);
    EXPECT_EQ(extra->ExtraView()->MCView::GetDocument(), nullptr);
    EXPECT_EQ(extra->GetDocument(), nullptr);
    EXPECT_FALSE(loc->ZoomCombo()->isEnabled());
    // Both still paint, and commands find no document to run on.
    const QImage a = loc->grab().toImage(), b = extra->grab().toImage();
    EXPECT_FALSE(a.isNull() || b.isNull());
    // The results are not checked: the point is that both commands return with no document behind
    // them.
    extra->Registry().Execute(vlshell::kCmdNextFrame);
    loc->Registry().Execute(vlshell::kCmdZoomFitOnScreen);
}

}  // namespace
