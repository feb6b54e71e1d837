// The crop tool under QTest: rectangles dragged either way with their inverted rubber band,
// the fixed size cut at the border, handles that stop 10 pixels short, a move against the
// border, the yellow outline and handles by pixel, and a click inside that crops a file
// pydicom wrote and reads back, while a whole-image rectangle or an on-demand document
// does not crop.
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/imageset.h"
#include "support/pythonsuite.h"
#include "viewtest.h"

#include <QDir>
#include <QTest>
#include <memory>

using viewtest::Client;
using viewtest::DocView;

namespace {

// Selects tool 10 in the shared shell for the length of a scope. Declare it before the view, so
// that the view is destroyed while the tool is still set.
class CropToolState {
public:
    CropToolState() { AppShell().m_nCurrentTool = 10; }
    ~CropToolState()
    {
        // Fixed values are put back, not the ones found at construction, so nested or overlapping
        // instances would not restore each other's state. The fixed-size fields are reset too,
        // since a test may have set them.
        AppShell().m_nCurrentTool = 1;
        AppShell().m_bCropFixed = false;
        AppShell().m_rcCrop = FixedSizeRect(0, 0);
    }
};

// A 200 x 150 picture of grey 20 shown at a zoom.
std::unique_ptr<DocView> Picture(double zoom)
{
    return viewtest::ShownPicture(viewtest::MakeGrey8(200, 150, [](uint32_t, uint32_t) { return uint8_t(20); }), zoom);
}

// The path is in client pixels and must not be empty. The last point gets a move as well as the
// release, and a path of one point is a plain click.
void Drag(QWidget* w, Qt::MouseButton button, const std::vector<QPoint>& path)
{
    QTest::mousePress(w, button, {}, path.front());
    for (size_t i = 1; i < path.size(); ++i) QTest::mouseMove(w, path[i]);
    QTest::mouseRelease(w, button, {}, path.back());
}

// A crop rectangle dragged out over image pixels (l, t) to (r, b).
void DragOut(CVarloDICOMView* v, int l, int t, int r, int b)
{
    // Client converts with the view's current zoom and position, so set the zoom before calling
    // this.
    Drag(v, Qt::LeftButton, {Client(v, l, t), Client(v, r, b)});
}

// The match is exact, so a blended or smoothed line would not count. The coordinates must lie
// inside the image.
bool IsYellow(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(255, 255, 0); }

}  // namespace

TEST(CropTool, DragsEitherWayGiveTheSameRectangle)
{
    struct Case {
        std::vector<QPoint> path;   // image pixels: press, moves, release
        // Right and bottom name the last pixels inside, so a rectangle from 10 to 29 is 20 pixels
        // wide.
        MCRect want;
    };
    const Case cases[] = {
        {{{30, 40}, {50, 50}, {70, 60}}, {30, 40, 70, 60}},
        {{{70, 60}, {50, 50}, {30, 40}}, {30, 40, 70, 60}},
        {{{70, 40}, {30, 60}}, {30, 40, 70, 60}},
        // Dragged back across the press point, the rectangle shrinks to the other side.
        {{{50, 50}, {80, 80}, {40, 45}}, {40, 45, 50, 50}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh tool state and view, so no rectangle is left over for the next
        // press to grab.
        CropToolState tool;
        auto dv = Picture(2.0);
        CVarloDICOMView* v = dv->view;
        std::vector<QPoint> client;
        for (const QPoint& p : c.path) client.push_back(Client(v, p.x(), p.y()));
        Drag(v, Qt::LeftButton, client);
        EXPECT_TRUE(v->m_bCropShown);
        EXPECT_FALSE(v->m_bCropDrawing);
        EXPECT_EQ(v->m_rcCrop, c.want);
        EXPECT_EQ(v->m_nCropTile, 0);
        // The saved picture exists only while a band is being drawn; the release has to drop it.
        EXPECT_TRUE(v->m_bmpSaved.isNull());
    }
}

TEST(CropTool, TheRubberBandIsInvertedAndLeavesNoTrace)
{
    CropToolState tool;
    auto dv = Picture(1.0);
    CVarloDICOMView* v = dv->view;
    const QPoint a = Client(v, 10, 10), b = Client(v, 60, 50), c = Client(v, 40, 30);
    QTest::mousePress(v, Qt::LeftButton, {}, a);
    QTest::mouseMove(v, b);
    // A copy is taken because the view's own picture goes away on release. Later pixels are
    // compared with this one.
    const QImage saved = v->m_bmpSaved;
    ASSERT_FALSE(saved.isNull());
    // The probe sits on the right edge, 5 pixels below the top and clear of the corners. The
    // complement also flips alpha, so it is set back to opaque: 0xFF141414 becomes 0xFFEBEBEB.
    EXPECT_EQ(v->m_bmpWork.pixel(b.x(), a.y() + 5), ~saved.pixel(b.x(), a.y() + 5) | 0xFF000000u);
    QTest::mouseMove(v, c);
    // The first outline's right edge is gone, the new one's is drawn.
    EXPECT_EQ(v->m_bmpWork.pixel(b.x(), a.y() + 5), saved.pixel(b.x(), a.y() + 5));
    // The band has shrunk from column 60 to column 40, so the new edge lies where the first band
    // had only its interior.
    EXPECT_EQ(v->m_bmpWork.pixel(c.x(), a.y() + 5), ~saved.pixel(c.x(), a.y() + 5) | 0xFF000000u);
    QTest::mouseRelease(v, Qt::LeftButton, {}, c);
    // Only the press and the last position count; the wider point passed on the way leaves nothing
    // in the rectangle.
    EXPECT_EQ(v->m_rcCrop, (MCRect{10, 10, 40, 30}));
}

TEST(CropTool, AFixedSizeGivesTenPixelsAtLeastCutAtTheBorder)
{
    struct Case {
        QSize fixed;
        QPoint click;
        MCRect want;
    };
    // A side of 5 is raised to 10, so 30 ends at 30 + 10 - 1 = 39. The border wins over that
    // minimum: from 195 only 195 to 199 remain. Likewise 180 + 50 - 1 = 229 is cut to 199.
    const Case cases[] = {{{5, 5}, {30, 40}, {30, 40, 39, 49}},
                          {{5, 5}, {195, 145}, {195, 145, 199, 149}},
                          {{50, 20}, {30, 40}, {30, 40, 79, 59}},
                          {{50, 20}, {180, 10}, {180, 10, 199, 29}}};
    for (const Case& c : cases) {
        CropToolState tool;
        // The size is read from the shell, so it must be in place before the click; the destructor
        // of the tool state clears it again.
        AppShell().m_bCropFixed = true;
        AppShell().m_rcCrop = FixedSizeRect(c.fixed.width(), c.fixed.height());
        auto dv = Picture(2.0);
        CVarloDICOMView* v = dv->view;
        QTest::mouseClick(v, Qt::LeftButton, {}, Client(v, c.click.x(), c.click.y()));
        EXPECT_TRUE(v->m_bCropShown);
        EXPECT_EQ(v->m_rcCrop, c.want);
    }
}

TEST(CropTool, HandlesStopTenPixelsShortAndInsideTheImage)
{
    struct Case {
        QPoint grab, to;   // image pixels
        int handle;
        MCRect want;
    };
    // An edge moves by the distance the pointer travels and keeps the grab offset: from 69 to 189
    // is 120, so the right edge goes from 70 to 190. A corner pulled past its opposite stops 10
    // away from it, here at 70 - 10 = 60 and 60 - 10 = 50.
    const Case cases[] = {
        {{31, 41}, {120, 120}, 2, {60, 50, 70, 60}},    // top-left beyond the bottom-right corner
        {{69, 59}, {0, 0}, 9, {30, 40, 40, 50}},        // bottom-right beyond the top-left corner
        {{69, 50}, {189, 50}, 6, {30, 40, 190, 60}},    // right edge middle
        {{50, 41}, {50, 11}, 3, {30, 10, 70, 60}},      // top edge middle
    };
    for (const Case& c : cases) {
        CropToolState tool;
        auto dv = Picture(2.0);
        CVarloDICOMView* v = dv->view;
        DragOut(v, 30, 40, 70, 60);
        const QPoint grab = Client(v, c.grab.x(), c.grab.y());
        // Checked before the drag, because a press that misses the handle would not resize and the
        // final rectangle would be wrong for another reason.
        EXPECT_EQ(v->HitTestCropRect(grab), c.handle);
        Drag(v, Qt::LeftButton, {grab, Client(v, c.to.x(), c.to.y())});
        EXPECT_FALSE(v->m_bCropResizing);
        EXPECT_TRUE(v->m_bCropShown);
        EXPECT_EQ(v->m_rcCrop, c.want) << c.handle;
    }
    // Dragged far past the border, an edge stops at the image's last pixel.
    CropToolState tool;
    auto dv = Picture(1.0);
    CVarloDICOMView* v = dv->view;
    DragOut(v, 30, 40, 70, 60);
    // The 400 is added in client pixels, which equal image pixels at zoom 1. The edge would reach
    // 470 and stops at 199.
    Drag(v, Qt::LeftButton, {Client(v, 69, 50), Client(v, 69, 50) + QPoint(400, 0)});
    EXPECT_EQ(v->m_rcCrop, (MCRect{30, 40, 199, 60}));
}

TEST(CropTool, MovingAgainstABorderKeepsTheSize)
{
    struct Case {
        int toX;
        MCRect want;
    };
    // The pointer starts at 50. Moving to 10 would put the left edge at 30 - 40 = -10, so the
    // rectangle stops at 0 to 40; moving to 180 would give 160 to 200, so it stops at 159 to 199.
    // The difference of 40 between the edges stays.
    const Case cases[] = {{10, {0, 40, 40, 60}}, {180, {159, 40, 199, 60}}};
    for (const Case& c : cases) {
        CropToolState tool;
        auto dv = Picture(2.0);
        CVarloDICOMView* v = dv->view;
        DragOut(v, 30, 40, 70, 60);
        // Steps of 10 image pixels keep the pointer inside the moving rectangle.
        std::vector<QPoint> path;
        // The loop ends only on an exact hit, so toX must differ from 50 by a multiple of 10. The
        // target itself is added after the loop.
        for (int x = 50; x != c.toX; x += c.toX > 50 ? 10 : -10) path.push_back(Client(v, x, 50));
        path.push_back(Client(v, c.toX, 50));
        // The press, moves and release are written out instead of using Drag, so that the moving
        // flag and the rectangle can be checked while the button is still down.
        QTest::mousePress(v, Qt::RightButton, {}, path.front());
        EXPECT_TRUE(v->m_bCropMoving);
        for (size_t i = 1; i < path.size(); ++i) QTest::mouseMove(v, path[i]);
        EXPECT_EQ(v->m_rcCrop, c.want) << c.toX;
        QTest::mouseRelease(v, Qt::RightButton, {}, path.back());
        EXPECT_FALSE(v->m_bCropMoving);
        EXPECT_TRUE(v->m_bCropShown);
        EXPECT_TRUE(v->m_bmpSaved.isNull());
    }
}

TEST(CropTool, TheYellowOutlineAndEightHandlesLieWhereTheyBelong)
{
    CropToolState tool;
    auto dv = Picture(1.0);
    CVarloDICOMView* v = dv->view;
    DragOut(v, 20, 20, 80, 60);
    const QImage shot = dv->Paint();
    // A copy, because the conversion to client pixels changes its argument in place and the view's
    // own rectangle must stay in image pixels.
    MCRect c = v->m_rcCrop;
    v->ImageRectToClient(0, c);
    const int l = c.left, t = c.top, r = c.right, b = c.bottom;
    for (int x = l; x <= r; ++x) {
        EXPECT_TRUE(IsYellow(shot, x, t) && IsYellow(shot, x, b)) << x;
        // The row just outside must not be yellow, which together with the inside check below
        // holds the line to one pixel.
        EXPECT_FALSE(IsYellow(shot, x, t - 1) || IsYellow(shot, x, b + 1)) << x;
    }
    for (int y = t; y <= b; ++y) {
        EXPECT_TRUE(IsYellow(shot, l, y) && IsYellow(shot, r, y)) << y;
        EXPECT_FALSE(IsYellow(shot, l - 1, y) || IsYellow(shot, r + 1, y)) << y;
    }
    // Right and bottom exclusive: 5 x 5 at the corners, 6 along the edge at the middles.
    const int mx = l + (r - l) / 2 - 3, my = t + (b - t) / 2 - 3;
    // A QRect made from two points includes both, so l + 1 to l + 5 is 5 wide and mx to mx + 5 is
    // 6. With edges 60 apart, mx is l + 27 and the square covers l + 27 to l + 32.
    const QRect squares[] = {
        {QPoint(l + 1, t + 1), QPoint(l + 5, t + 5)},  {QPoint(r - 5, t + 1), QPoint(r - 1, t + 5)},
        {QPoint(l + 1, b - 5), QPoint(l + 5, b - 1)},  {QPoint(r - 5, b - 5), QPoint(r - 1, b - 1)},
        {QPoint(mx, t + 1), QPoint(mx + 5, t + 5)},    {QPoint(mx, b - 5), QPoint(mx + 5, b - 1)},
        {QPoint(l + 1, my), QPoint(l + 5, my + 5)},    {QPoint(r - 5, my), QPoint(r - 1, my + 5)},
    };
    int inside = 0, expected = 0;
    // Adding the areas is right only because the squares do not overlap, which needs a rectangle
    // as large as this one.
    for (const QRect& s : squares) expected += s.width() * s.height();
    for (int y = t + 1; y < b; ++y)
        for (int x = l + 1; x < r; ++x) {
            const bool yellow = IsYellow(shot, x, y);
            inside += yellow;
            bool inSquare = false;
            for (const QRect& s : squares) inSquare = inSquare || s.contains(x, y);
            // Works both ways: a missing handle pixel fails as much as a stray yellow one.
            EXPECT_EQ(yellow, inSquare) << x << "," << y;
        }
    EXPECT_EQ(inside, expected);
    // Guards the table of squares itself: four corners of 25 and four middles of 30 make 220.
    EXPECT_EQ(expected, 4 * 25 + 4 * 30);
}

TEST(CropTool, AWholeImageRectangleOrAClickOutsideDropsWithoutCropping)
{
    struct Case {
        MCRect drag;   // image pixels, beyond the image where negative or past it
        QPoint click;
    };
    // The first drag is cut to the whole image and clicked inside, where there is nothing to
    // remove; the second is an ordinary rectangle clicked outside it.
    const Case cases[] = {{{-20, -20, 230, 180}, {100, 75}}, {{30, 40, 70, 60}, {100, 100}}};
    for (const Case& c : cases) {
        CropToolState tool;
        auto dv = Picture(1.0);
        CVarloDICOMView* v = dv->view;
        DragOut(v, c.drag.left, c.drag.top, c.drag.right, c.drag.bottom);
        ASSERT_TRUE(v->m_bCropShown);
        QTest::mouseClick(v, Qt::LeftButton, {}, Client(v, c.click.x(), c.click.y()));
        EXPECT_FALSE(v->m_bCropShown);
        EXPECT_EQ(v->m_nCropTile, -1);
        EXPECT_EQ(dv->doc->GetCurrentImage()->GetWidth(), 200u);
        // A count of 1 shows that no undo step was added, which the unchanged width alone would
        // not prove.
        EXPECT_EQ(dv->doc->GetCurrentFrame()->GetHistoryCount(), 1);
        const QImage shot = dv->Paint();
        // In the second case this is the top-left corner of the dropped outline, so yellow here
        // would mean it was still painted.
        const QPoint corner = Client(v, 30, 40);
        EXPECT_FALSE(IsYellow(shot, corner.x(), corner.y()));
    }
}

namespace {

// Nothing fits in memory: documents open for decoding on demand.
class NoMemoryHost : public MCImageSetHost {
public:
    double AvailableMemoryMB() override { return 0.0; }
};

// The tests share the suite's directory, so the crop result is saved under another name and
// one.dcm stays as the script wrote it.
class CropToolFile : public vltest::PythonFixtureSuite<CropToolFile> {
public:
    // one.dcm: 40 x 30, pixel (x, y) = x + 100 y, with an overlay plane (see the script).
    static const char* Script()
    {
        // Static, because the returned pointer refers to the array's own bytes and must stay valid
        // after the call.
        static const QByteArray script =
            vltest::ReadFileBytes(vltest::SourceDir() + "/tests/data/make_crop_fixtures.py");
        return script.constData();
    }

protected:
    static QString File(const char* name) { return s_dir->file(QString::fromLatin1(name)); }
    // As a fixture member it is set up anew for each test and outlives the views, which are local
    // to the test bodies.
    CropToolState m_tool;
};

}  // namespace

TEST_F(CropToolFile, AClickInsideCropsAndTheSavedFileHoldsTheRectangle)
{
    DocView dv(File("one.dcm"), 500, 400);
    ASSERT_TRUE(dv.Loaded());
    dv.view->show();
    CVarloDICOMView* v = dv.view;
    // At zoom 8 the 40 x 30 image takes 320 x 240 client pixels, which leaves room for the whole
    // drag in the view.
    v->SetTileZoom(v->GetCurrentLayoutIndex(), 0, 8.0, true);
    DragOut(v, 10, 5, 29, 24);
    ASSERT_EQ(v->m_rcCrop, (MCRect{10, 5, 29, 24}));
    const QString shots = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    // Taken before the click, while the rectangle is still on screen; without the variable no file
    // is written.
    if (!shots.isEmpty()) v->grab().save(QDir(shots).filePath(QStringLiteral("crop_rectangle.png")));
    QTest::mouseClick(v, Qt::LeftButton, {}, Client(v, 20, 15));
    EXPECT_FALSE(v->m_bCropShown);
    MCImage* image = dv.doc->GetCurrentImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 20u);
    EXPECT_EQ(image->GetHeight(), 20u);

    std::unique_ptr<CDicomFile> built(dv.doc->BuildDicomFile(0, false));
    ASSERT_NE(built, nullptr);
    const QString out = File("cropped.dcm");
    ASSERT_TRUE(built->SaveAs(out));
    // The Python ranges exclude their ends, so 5:25 and 10:30 match rows 5 to 24 and columns 10 to
    // 29. The first saved pixel must be 10 + 100 * 5 = 510, which shows the position as well as
    // the size.
    const vltest::ToolResult py = vltest::RunPython(
        "import sys, numpy as np, pydicom\n"
        "d = pydicom.dcmread(sys.argv[1])\n"
        "y, x = np.mgrid[5:25, 10:30]\n"
        "print(d.Rows, d.Columns, bool((d.pixel_array == x + 100 * y).all()))\n",
        {out});
    EXPECT_EQ(py.out.trimmed(), QByteArray("20 20 True")) << py.err.constData();

    // Undo comes after the file is built, since the file has to hold the cropped image.
    dv.doc->GetCurrentFrame()->Undo();
    EXPECT_EQ(dv.doc->GetCurrentImage()->GetWidth(), 40u);
    EXPECT_EQ(dv.doc->GetCurrentImage()->GetHeight(), 30u);
}

TEST_F(CropToolFile, AnOnDemandDocumentDoesNotCrop)
{
    NoMemoryHost host;
    SetImageSetHost(&host);
    DocView dv(File("one.dcm"), 500, 400);
    // The host is a local object, so it is taken out before the first ASSERT can leave the test
    // and keep a pointer to it installed. It is needed only while the document opens.
    SetImageSetHost(nullptr);
    ASSERT_TRUE(dv.Loaded());
    // Without this the test could pass on a document held in memory and say nothing about decoding
    // on demand.
    ASSERT_TRUE(dv.doc->IsLargeDataset());
    dv.view->show();
    CVarloDICOMView* v = dv.view;
    DragOut(v, 10, 5, 29, 24);
    // The rectangle can still be drawn here; it is the click inside that drops it and leaves the
    // image at 40 x 30.
    ASSERT_TRUE(v->m_bCropShown);
    QTest::mouseClick(v, Qt::LeftButton, {}, Client(v, 20, 15));
    EXPECT_FALSE(v->m_bCropShown);
    EXPECT_EQ(dv.doc->GetCurrentImage()->GetWidth(), 40u);
    EXPECT_EQ(dv.doc->GetCurrentImage()->GetHeight(), 30u);
}
