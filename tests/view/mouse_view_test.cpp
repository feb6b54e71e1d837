// Mouse tools on a view showing a small document, driven by QTest mouse and key events:
// level-window drags and their history, pan at high zoom, the zoom tools, the right and middle
// button tools, the cancel command, clicks in other tiles, probe mode, the handler table and
// the cursor of every tool and modifier.
#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "dicom/dicomfile.h"
#include "frame/annotation.h"
#include "view/toolcursors.h"
#include "viewtest.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>
#include <vector>

using viewtest::DocView;

namespace {

// Selects a tool for one test and puts the previous one back.
class ToolScope {
public:
    // The member initialisers read the old tool and zoom mode before the body overwrites them,
    // which is what lets the destructor restore both. The assignment goes straight to the shell's
    // fields and tells no view, so a test that changes the tool after its view exists sends the
    // cancel command to have the cursor worked out again.
    explicit ToolScope(int tool, int zoomMode = 0)
        : m_tool(AppShell().m_nCurrentTool), m_zoom(AppShell().m_nZoomMode)
    {
        AppShell().m_nCurrentTool = tool;
        AppShell().m_nZoomMode = zoomMode;
    }
    ~ToolScope()
    {
        AppShell().m_nCurrentTool = m_tool;
        AppShell().m_nZoomMode = m_zoom;
    }

private:
    int m_tool, m_zoom;
};

// User options from a scratch profile, installed as the program's for one test.
class OptionsScope {
public:
    // The members are built in the order they are declared, not in the order of this list: the
    // directory, the profile file inside it, the options that read the profile, then the saved
    // pointer. The global is switched in the body, once the options object is complete.
    OptionsScope() : m_profile(m_dir.file("options.ini")), m_options(m_profile), m_saved(g_pUserOptions)
    {
        g_pUserOptions = &m_options;
    }
    // The old pointer goes back before the members are destroyed, so the global does not point at
    // a dead options object at any moment.
    ~OptionsScope() { g_pUserOptions = m_saved; }
    MCUserOptions& operator*() { return m_options; }
    MCUserOptions* operator->() { return &m_options; }

private:
    // The declaration order matters: each of the next two members is constructed from the one
    // before it, and destruction runs backwards, so the options go before the profile and the
    // profile before its directory.
    vltest::ScratchDir m_dir;
    MCProfile m_profile;
    MCUserOptions m_options;
    MCUserOptions* m_saved;
};

// Puts the handler table back as it was.
class HandlersScope {
public:
    // Keeps a full copy of the table, because tests write to the table itself through the
    // reference that RegisteredTools() returns. Their handlers capture locals by reference and
    // must not stay registered once the test has ended.
    HandlersScope() : m_saved(CVarloDICOMView::RegisteredTools()) {}
    ~HandlersScope() { CVarloDICOMView::RegisteredTools() = m_saved; }

private:
    CVarloDICOMView::ToolHandlers m_saved;
};

// A picture of w x h in a view of vw x vh at the given zoom; flat grey when asked.
std::unique_ptr<DocView> PictureView(uint32_t w, uint32_t h, int vw, int vh, double zoom = 1.0, bool flat = false)
{
    auto dv = std::make_unique<DocView>(viewtest::MakeGrey8(w, h, [flat](uint32_t x, uint32_t y) {
                                            // The pattern gives neighbouring pixels different
                                            // greys, wrapped to a byte: pixel (40, 10) is 280 + 30
                                            // = 310, stored as 54. The flat variant has one value
                                            // everywhere, for tests that look for drawn pixels on
                                            // top of the picture.
                                            return static_cast<uint8_t>(flat ? 128 : (x * 7 + y * 3) & 0xff);
                                        }),
                                        vw, vh);
    dv->view->show();
    dv->view->SetTileZoom(dv->view->GetCurrentLayoutIndex(), 0, zoom, true);
    return dv;
}

// Plays one complete gesture. The modifiers go with the press and the release only, since
// QTest::mouseMove takes none. The release lands on the last point of the path, or on the start
// point when the path is empty.
void Drag(QWidget* w, Qt::MouseButton button, QPoint from, const std::vector<QPoint>& path,
          Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(w, button, mods, from);
    for (const QPoint& p : path) QTest::mouseMove(w, p);
    QTest::mouseRelease(w, button, mods, path.empty() ? from : path.back());
}

MCTile* CurrentTile(CVarloDICOMView* v) { return v->GetTile(v->GetCurrentLayoutIndex(), v->GetCurrentTile()); }

// What the view shows as its cursor, as an id of toolcursors.h.
bool ShowsCursor(const CVarloDICOMView* v, int id)
{
    // A window that unsets its cursor falls back to the arrow (a child: to its parent's).
    if (id == kCursorWindowDefault)
        return !v->testAttribute(Qt::WA_SetCursor) || (v->isWindow() && v->cursor().shape() == Qt::ArrowCursor);
    // Every bitmap cursor reports the same shape, so for those the pixmaps are compared by cache
    // key. Keys are equal only when both pixmaps share the same data, so this relies on
    // VLToolCursor giving out the same pixmap for an id each time.
    const QCursor c = v->cursor();
    const QCursor want = VLToolCursor(id);
    if (want.shape() != Qt::BitmapCursor) return c.shape() == want.shape();
    return c.shape() == Qt::BitmapCursor && c.pixmap().cacheKey() == want.pixmap().cacheKey();
}

// Builds the event by hand because QTest's key functions cannot set a native key code; nativeKey
// becomes the event's nativeVirtualKey(). sendEvent delivers it before returning and does not take
// ownership, so the event can live on the stack.
void SendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 nativeKey = 0)
{
    QKeyEvent e(type, key, mods, 0, nativeKey, 0);
    QApplication::sendEvent(w, &e);
}

class MouseViewTest : public testing::Test {
protected:
    // The multi-frame file is written once and shared by every test of the fixture, which open it
    // by name. A failure is only noted in s_ok here and is reported by SetUp for each test.
    static void SetUpTestSuite()
    {
        s_dir = new vltest::ScratchDir;
        s_file = s_dir->file("mf.dcm");
        s_ok = viewtest::WriteMultiFrame(s_file, 4, 64, 48);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        // The pydicom check comes first, so FAIL is reached only when that check lets the test go
        // on, meaning that the write itself went wrong. After a fatal failure in SetUp googletest
        // does not run the test body.
        if (!s_ok) {
            VL_REQUIRE_PYDICOM();
            FAIL() << "pydicom could not write the fixture";
        }
    }
    static inline vltest::ScratchDir* s_dir = nullptr;
    static inline QString s_file;
    static inline bool s_ok = false;
};

// Horizontal movement changes the width and vertical movement the centre. Each case works out the
// expected window by the formula below, drags, releases and then undoes. A new view is made for
// each case, so every drag starts from the file's own window and an undo list without steps.
TEST_F(MouseViewTest, LevelWindowDragFollowsSensitivityAndAddsOneHistoryEntry)
{
    struct Case {
        int sensitivity, dx, dy;
    };
    // The first three cases vary the sensitivity and the last three run into the limits. At
    // sensitivity 50 a drag of 512 pixels is worth the whole width range, so 512 right ends at the
    // maximum width, 2000 left ends at 1 and 5000 down ends at the maximum centre.
    const Case cases[] = {{50, 40, 30}, {100, -25, 10}, {1, 300, -200}, {50, 512, 0}, {50, -2000, 0}, {50, 0, 5000}};
    for (const Case& c : cases) {
        // The scratch options are installed before the view is created and are dropped at the end
        // of each pass, so one case's sensitivity does not reach the next.
        OptionsScope options;
        options->m_nMouseSensitivity = c.sensitivity;
        ToolScope tool(2);
        DocView dv(s_file, 256, 192);
        ASSERT_TRUE(dv.Loaded());
        dv.view->show();
        CVarloDICOMDoc* doc = dv.doc;
        const int32_t c0 = doc->GetWindowCenter(), w0 = doc->GetWindowWidth();
        const int32_t W = doc->GetWindowWidthMax(), cmin = doc->GetWindowCenterMin(), cmax = doc->GetWindowCenterMax();
        // Window units per pixel. If W were 256, sensitivity 50 would give 256 / (2 * 256) = 0.5,
        // so 40 pixels right add 20 to the width and 30 down add 15 to the centre; sensitivity 100
        // would give 1 unit per pixel.
        const double step = W / ((100.0 / c.sensitivity) * 256);
        // The offset is cut towards zero before the old width is added, and the sum is then held
        // between 1 and W. A different order of rounding and adding could move the expected value
        // by one.
        const int32_t width = std::max(1, std::min(W, static_cast<int32_t>(c.dx * step) + w0));
        const int32_t centre = std::min(cmax, std::max(cmin, static_cast<int32_t>(c.dy * step) + c0));
        MCEditableFrame* f0 = doc->GetFrameAt(0);
        const int32_t h0 = f0->GetWindowLevelHistoryCount();

        const QPoint start(128, 96);
        QTest::mousePress(dv.view, Qt::LeftButton, {}, start);
        EXPECT_TRUE(dv.view->m_bLevelWindowDrag);
        // The first move goes half way and the second to the end. The expected window is computed
        // from the total offset since the press, so the second move must not add its full offset
        // on top of what the first one did.
        QTest::mouseMove(dv.view, start + QPoint(c.dx / 2, c.dy / 2));
        QTest::mouseMove(dv.view, start + QPoint(c.dx, c.dy));
        // During the drag only the current frame changes, with no undo step.
        EXPECT_EQ(doc->GetWindowWidth(), width) << c.sensitivity << " " << c.dx;
        EXPECT_EQ(doc->GetWindowCenter(), centre) << c.sensitivity << " " << c.dy;
        EXPECT_FALSE(doc->CanUndoWindowLevel());
        // Frame 3 is not the one on show, so its width tells whether the drag has already reached
        // the other frames. It must still have the old value here and the new one after the
        // release.
        EXPECT_EQ(doc->GetFrameWindowWidth(3), w0);
        // Taken while the button is still down. The check after the release adds one to the larger
        // of this count and the count before the press, so it holds whether or not the drag itself
        // touched the frame's history.
        const int32_t hDrag = f0->GetWindowLevelHistoryCount();
        QTest::mouseRelease(dv.view, Qt::LeftButton, {}, start + QPoint(c.dx, c.dy));
        EXPECT_FALSE(dv.view->m_bLevelWindowDrag);
        EXPECT_EQ(doc->GetWindowWidth(), width);
        EXPECT_EQ(doc->GetWindowCenter(), centre);
        EXPECT_GE(doc->GetWindowWidth(), 1);
        // The release applies to every frame (window apply-to-all) and makes one history entry:
        // one undo goes back to the window of the press.
        EXPECT_EQ(f0->GetWindowLevelHistoryCount(), std::max(hDrag, h0) + 1);
        EXPECT_EQ(doc->GetFrameWindowWidth(3), width);
        ASSERT_TRUE(doc->CanUndoWindowLevel());
        EXPECT_TRUE(doc->UndoWindowLevel());
        EXPECT_EQ(doc->GetWindowWidth(), w0);
        EXPECT_EQ(doc->GetWindowCenter(), c0);
        EXPECT_FALSE(doc->CanUndoWindowLevel());
    }
}

// The counterpart of the release that applies to every frame: with Ctrl held, the frame on show
// keeps its new window while frame 2 stays at the old width. The drag is purely horizontal, so the
// width is the value to look at.
TEST_F(MouseViewTest, LevelWindowWithCtrlAtReleaseKeepsOtherFrames)
{
    ToolScope tool(2);
    DocView dv(s_file, 256, 192);
    ASSERT_TRUE(dv.Loaded());
    dv.view->show();
    const int32_t w0 = dv.doc->GetWindowWidth();
    Drag(dv.view, Qt::LeftButton, {100, 100}, {{150, 100}}, Qt::ControlModifier);
    EXPECT_NE(dv.doc->GetWindowWidth(), w0);
    EXPECT_EQ(dv.doc->GetFrameWindowWidth(2), w0);
}

// A one-pixel move at zoom 8 is worth an eighth of an image pixel. If each move were rounded on
// its own, the picture would not move at all, so the view has to carry the remainder from one move
// to the next.
TEST(MouseView, PanAtZoomEightMovesWithSlowDrags)
{
    ToolScope tool(1);
    auto dv = PictureView(100, 100, 200, 200, 8.0);
    MCTile* tile = CurrentTile(dv->view);
    ASSERT_NE(tile, nullptr);
    // A copy, not a reference, because the pan changes the tile's rectangle in place and the
    // checks below need the starting values.
    const MCRect before = tile->m_rcSource;
    // Sixteen one-pixel moves right and eight down: two image columns and one row.
    QPoint p(100, 100);
    QTest::mousePress(dv->view, Qt::LeftButton, {}, p);
    EXPECT_TRUE(dv->view->m_bPanning);
    for (int i = 0; i < 16; ++i) {
        p += QPoint(1, i < 8 ? 1 : 0);
        QTest::mouseMove(dv->view, p);
    }
    EXPECT_EQ(dv->view->m_nCursorId, kCursorOpenHand);
    QTest::mouseRelease(dv->view, Qt::LeftButton, {}, p);
    EXPECT_FALSE(dv->view->m_bPanning);
    // The picture follows the mouse, so a drag to the right brings in columns further left and the
    // source rectangle moves down in x: 16 / 8 = 2 columns. The eight downward pixels give 8 / 8 =
    // 1 row. The width must not change, as a pan does not zoom.
    EXPECT_EQ(tile->m_rcSource.left, before.left - 2);
    EXPECT_EQ(tile->m_rcSource.top, before.top - 1);
    EXPECT_EQ(tile->m_rcSource.Width(), before.Width());

    // At zoom 1 each pixel moves one image pixel, against the mouse when dragging left.
    dv->view->SetTileZoom(dv->view->GetCurrentLayoutIndex(), 0, 4.0, true);
    const MCRect mid = tile->m_rcSource;
    // Two moves of four pixels at zoom 4 are worth one image column each. Dragging left uncovers
    // columns on the right, so the source's left edge grows by 2.
    Drag(dv->view, Qt::LeftButton, {100, 100}, {{96, 100}, {92, 100}});
    EXPECT_EQ(tile->m_rcSource.left, mid.left + 2);
}

// A plain click adds 0.2 to the zoom and a Ctrl click takes 0.2 away, with the result held between
// 0.2 and 8.
TEST(MouseView, ZoomClickStepsAndClamps)
{
    struct Case {
        double start;
        bool ctrl;
        double expected;
    };
    // 0.3 with Ctrl would give 0.1 and is raised to 0.2, and 7.9 would give 8.1 and is cut to 8.
    // The last case starts below the lower limit, which SetTileZoom accepts; the click adds its
    // step to 0.1 as it stands and gives 0.3.
    const Case cases[] = {{1.0, false, 1.2}, {1.0, true, 0.8}, {0.2, true, 0.2}, {0.3, true, 0.2},
                          {7.9, false, 8.0}, {8.0, false, 8.0}, {0.1, false, 0.3}};
    ToolScope tool(21, 0);
    for (const Case& c : cases) {
        auto dv = PictureView(100, 100, 200, 200, c.start);
        QTest::mouseClick(dv->view, Qt::LeftButton, c.ctrl ? Qt::ControlModifier : Qt::KeyboardModifiers(), {100, 100});
        EXPECT_NEAR(dv->view->GetZoom(), c.expected, 1e-9) << c.start << (c.ctrl ? " ctrl" : "");
    }
    // The clicked image point comes to the middle of the tile.
    auto dv = PictureView(400, 400, 200, 200, 1.0);
    QPoint clicked(130, 80);
    // ClientToImageClamped overwrites the point it is given. The image position has to be taken
    // before the click, because the click changes both zoom and source rectangle, and the same
    // client point then maps to another pixel.
    QPoint imagePos = clicked;
    ASSERT_TRUE(dv->view->ClientToImageClamped(0, imagePos));
    QTest::mouseClick(dv->view, Qt::LeftButton, {}, clicked);
    MCTile* tile = CurrentTile(dv->view);
    // The tile's middle is converted with the new mapping and compared with the point remembered
    // from before the click. One pixel of difference is allowed for rounding between screen and
    // image positions.
    QPoint centre((tile->m_rcTile.left + tile->m_rcTile.right) / 2, (tile->m_rcTile.top + tile->m_rcTile.bottom) / 2);
    dv->view->ClientToImageClamped(0, centre);
    EXPECT_LE(std::abs(centre.x() - imagePos.x()), 1);
    EXPECT_LE(std::abs(centre.y() - imagePos.y()), 1);
}

TEST(MouseView, ZoomWindowBandFollowsThePointerInsideTheImage)
{
    ToolScope tool(21, 1);
    auto dv = PictureView(100, 100, 200, 200, 1.0, true);
    CVarloDICOMView* v = dv->view;
    const MCRect dest = CurrentTile(v)->m_rcDest;   // the image on screen
    // The numbers below depend on this placement: a picture of 100 centred in a view of 200 starts
    // at (200 - 100) / 2 = 50. The test stops here if the layout ever differs.
    ASSERT_EQ(dest.left, 50);
    ASSERT_EQ(dest.top, 50);

    // The press fixes one corner of the band at (60, 60). Each move sets the opposite corner,
    // clipped to the picture and sorted so that left and top are the smaller values: (40, 110)
    // becomes (50, 110) and gives 50, 60, 60, 110.
    QTest::mousePress(v, Qt::LeftButton, {}, {60, 60});
    EXPECT_TRUE(v->m_bZoomWindowDrag);
    EXPECT_FALSE(v->m_bmpSaved.isNull());
    QTest::mouseMove(v, {40, 110});   // left of the image: clipped to it
    EXPECT_EQ(v->m_rcRubberBand, (MCRect{50, 60, 60, 110}));
    QTest::mouseMove(v, {90, 95});
    EXPECT_EQ(v->m_rcRubberBand, (MCRect{60, 60, 90, 95}));
    QTest::mouseMove(v, {55, 52});    // back across the start point
    EXPECT_EQ(v->m_rcRubberBand, (MCRect{55, 52, 60, 60}));
    EXPECT_EQ(v->m_nCursorId, kCursorSystemCross);
    // The band's dashes march on the view's timer, drawn over the picture saved at the press.
    QTest::qWait(180);
    EXPECT_GT(v->m_nDashPhase, 0);
    const QImage shown = v->grab().toImage();
    int white = 0, black = 0;
    // The band is now 55, 52 to 60, 60, so these loops read its top edge in row 52 and its left
    // edge in column 55. Both pure white and pure black must turn up, as the dashes alternate
    // between them; the flat picture offers no pattern that could be mistaken for dashes.
    for (int x = 55; x < 60; ++x) {
        const QRgb px = shown.pixel(x, 52);
        white += px == qRgb(255, 255, 255);
        black += px == qRgb(0, 0, 0);
    }
    for (int y = 52; y < 60; ++y) {
        const QRgb px = shown.pixel(55, y);
        white += px == qRgb(255, 255, 255);
        black += px == qRgb(0, 0, 0);
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);
    QTest::mouseMove(v, {110, 100});
    // From (60, 60) to (110, 100) the band is 50 wide and 40 high. With a tile of about 200 x 200
    // the ratios are about 4 and 5, and the smaller one is used so that the whole band stays
    // visible. Cutting to two decimals loses less than 0.01, which the tolerance covers.
    QTest::mouseRelease(v, Qt::LeftButton, {}, {110, 100});
    EXPECT_FALSE(v->m_bZoomWindowDrag);
    EXPECT_EQ(v->m_nDashPhase, 0);
    EXPECT_TRUE(v->m_bmpSaved.isNull());
    EXPECT_TRUE(v->m_bmpWork.isNull());
    // A 50 x 40 band fills the tile: the smaller of the two ratios, cut to two decimals.
    const MCRect t = CurrentTile(v)->m_rcTile;
    EXPECT_NEAR(v->GetZoom(), std::min(t.Width() / 50.0, t.Height() / 40.0), 0.011);
    EXPECT_GT(v->GetZoom(), 3.0);
    QTest::qWait(120);
    EXPECT_EQ(v->m_nDashPhase, 0);   // the timer has stopped
}

// Each pixel of vertical movement is worth 0.02 of zoom. From 120 up to 70 gives 1.0 + 50 * 0.02 =
// 2.0, and going back down to 95 gives 2.0 - 25 * 0.02 = 1.5. The two far moves run into the
// limits 8 and 0.2.
TEST(MouseView, DynamicZoomFollowsVerticalMovement)
{
    ToolScope tool(21, 2);
    auto dv = PictureView(100, 100, 200, 200, 1.0);
    CVarloDICOMView* v = dv->view;
    QTest::mousePress(v, Qt::LeftButton, {}, {100, 120});
    EXPECT_TRUE(v->m_bDynamicZoomDrag);
    QTest::mouseMove(v, {100, 70});   // 50 pixels up: + 1.0
    EXPECT_NEAR(v->GetZoom(), 2.0, 1e-9);
    EXPECT_EQ(v->m_nCursorId, kCursorDynamicZoom);
    QTest::mouseMove(v, {100, 95});   // 25 down
    EXPECT_NEAR(v->GetZoom(), 1.5, 1e-9);
    QTest::mouseMove(v, {100, -2000});
    EXPECT_DOUBLE_EQ(v->GetZoom(), 8.0);
    QTest::mouseMove(v, {100, 3000});
    EXPECT_DOUBLE_EQ(v->GetZoom(), 0.2);
    QTest::mouseRelease(v, Qt::LeftButton, {}, {100, 3000});
    EXPECT_FALSE(v->m_bDynamicZoomDrag);
    // Outside the picture nothing starts.
    v->SetTileZoom(v->GetCurrentLayoutIndex(), 0, 1.0, true);
    QTest::mousePress(v, Qt::LeftButton, {}, {2, 2});
    EXPECT_FALSE(v->m_bDynamicZoomDrag);
    QTest::mouseRelease(v, Qt::LeftButton, {}, {2, 2});
}

TEST(MouseView, CancelClearsEveryToolFlag)
{
    // Pointers to members let one loop raise the flags and another check them, and the index in
    // the failure message names the entry. A new tool flag is covered only once it is added to
    // this table.
    bool CVarloDICOMView::*const flags[] = {
        &CVarloDICOMView::m_bLButtonDown,        &CVarloDICOMView::m_bMButtonDown,
        &CVarloDICOMView::m_bRButtonDown,        &CVarloDICOMView::m_bCropDrawing,
        &CVarloDICOMView::m_bCropMoving,         &CVarloDICOMView::m_bCropResizing,
        &CVarloDICOMView::m_bCropShown,          &CVarloDICOMView::m_bPanning,
        &CVarloDICOMView::m_bZoomWindowDrag,     &CVarloDICOMView::m_bDynamicZoomDrag,
        &CVarloDICOMView::m_bRectSelecting,      &CVarloDICOMView::m_bPolygonSelecting,
        &CVarloDICOMView::m_bCircleSelecting,    &CVarloDICOMView::m_bEllipseSelecting,
        &CVarloDICOMView::m_bFreeHandSelecting,  &CVarloDICOMView::m_bLevelWindowDrag,
        &CVarloDICOMView::m_bMovingAnnotation,   &CVarloDICOMView::m_bDrawingArrow,
        &CVarloDICOMView::m_bMeasuringDistance,  &CVarloDICOMView::m_bMeasuringAngle,
        &CVarloDICOMView::m_bPickingBackground,  &CVarloDICOMView::m_bPickingForeground,
        &CVarloDICOMView::m_bErasing,            &CVarloDICOMView::m_bProbe,
        &CVarloDICOMView::m_bMovingArrowPoint,   &CVarloDICOMView::m_bMovingDistancePoint,
        &CVarloDICOMView::m_bMovingAnglePoint,
    };
    ToolScope tool(21, 1);
    auto dv = PictureView(100, 100, 200, 200, 1.0);
    CVarloDICOMView* v = dv->view;
    // A zoom-window drag is running, with its buffers and timer.
    QTest::mousePress(v, Qt::LeftButton, {}, {60, 60});
    QTest::mouseMove(v, {90, 90});
    ASSERT_TRUE(v->m_bZoomWindowDrag);
    for (auto f : flags) v->*f = true;
    // Each of these fields gets a value other than its idle one, so the checks after the command
    // cannot pass by accident. Idle is -1 for the moving point, the crop tile and the sides of
    // m_rcXor, and 0 for the others.
    v->m_nMovingPoint = 2;
    v->m_nSelectionMode = -1;
    v->m_nDashPhase = 7;
    v->m_rcXor.Set(1, 2, 3, 4);
    v->m_nClickCount = 2;
    v->m_nCropHandle = 5;
    v->m_nCropTile = 0;
    // With the move flags set the object belongs to a list: the cancel lets go of it, no more.
    auto moved = std::make_unique<MCAnnotationObject>(3);
    v->m_pEditAnnotation = moved.get();

    v->Commands().OnCommand(vlshell::kCmdCancelTool);
    for (size_t i = 0; i < std::size(flags); ++i) EXPECT_FALSE(v->*flags[i]) << "flag " << i;
    EXPECT_EQ(v->m_nMovingPoint, -1);
    EXPECT_EQ(v->m_nSelectionMode, 0);
    EXPECT_EQ(v->m_nDashPhase, 0);
    EXPECT_EQ(v->m_rcXor, (MCRect{-1, -1, -1, -1}));
    EXPECT_EQ(v->m_nClickCount, 0);
    EXPECT_EQ(v->m_nCropHandle, 0);
    EXPECT_EQ(v->m_nCropTile, -1);
    EXPECT_EQ(v->m_pEditAnnotation, nullptr);
    EXPECT_TRUE(v->m_bmpSaved.isNull());
    QTest::qWait(120);
    EXPECT_EQ(v->m_nDashPhase, 0);   // no band timer left running
    // The rest of the gesture does nothing.
    const double zoom = v->GetZoom();
    // The zoom-window tool is still selected, so the cleared state alone must keep this move and
    // release from zooming to the old band.
    QTest::mouseMove(v, {120, 120});
    QTest::mouseRelease(v, Qt::LeftButton, {}, {120, 120});
    EXPECT_DOUBLE_EQ(v->GetZoom(), zoom);
}

TEST(MouseView, ClickWhileCinePlaysStopsIt)
{
    auto dv = PictureView(100, 100, 200, 200);
    CVarloDICOMView* v = dv->view;
    // Tool 16 is what makes the view behave as if cine were playing; no playback is started here.
    // The tool is set after the view was made, so the cancel command below is needed to bring the
    // cursor up to date.
    ToolScope tool(16);
    v->Commands().OnCommand(vlshell::kCmdCancelTool);
    EXPECT_EQ(v->m_nCursorId, kCursorStop);
    EXPECT_TRUE(ShowsCursor(v, kCursorStop));
    QTest::mousePress(v, Qt::LeftButton, {}, {100, 100});
    // The press itself changes the shell's current tool, before the button is released. ToolScope
    // still puts back the tool from before the test, as it saved that value at the start.
    EXPECT_EQ(AppShell().m_nCurrentTool, 1);   // back to Pan Hand
    QTest::mouseRelease(v, Qt::LeftButton, {}, {100, 100});
    v->Commands().OnCommand(vlshell::kCmdCancelTool);
    // mouseGrabber() is static and names the widget that holds the mouse for the whole
    // application. A grab left behind here would take the mouse events of other windows.
    EXPECT_NE(QWidget::mouseGrabber(), v);
}

TEST_F(MouseViewTest, RightAndMiddleButtonsRunTheToolsOfTheOptions)
{
    struct Case {
        int tool, zoomMode;
        Qt::MouseButton button;
        bool CVarloDICOMView::*flag;   // null: no tool runs
    };
    // What a button runs depends on the current tool. With tool 2, whose own drag is level-window,
    // the middle button pans, while with tools 1 and 21 it or the right button takes over other
    // drags. The selection, crop and picker tools listed with a null flag run none of them.
    const Case cases[] = {
        {1, 0, Qt::RightButton, &CVarloDICOMView::m_bDynamicZoomDrag},
        {1, 0, Qt::MiddleButton, &CVarloDICOMView::m_bLevelWindowDrag},
        {2, 0, Qt::RightButton, &CVarloDICOMView::m_bDynamicZoomDrag},
        {2, 0, Qt::MiddleButton, &CVarloDICOMView::m_bPanning},
        {21, 0, Qt::RightButton, &CVarloDICOMView::m_bPanning},
        {21, 1, Qt::MiddleButton, &CVarloDICOMView::m_bLevelWindowDrag},
        {3, 0, Qt::RightButton, nullptr},
        {3, 0, Qt::MiddleButton, nullptr},
        {12, 0, Qt::MiddleButton, nullptr},
    };
    for (const Case& c : cases) {
        ToolScope tool(c.tool, c.zoomMode);
        DocView dv(s_file, 256, 192);
        ASSERT_TRUE(dv.Loaded());
        dv.view->show();
        const int32_t w0 = dv.doc->GetWindowWidth();
        QTest::mousePress(dv.view, c.button, {}, {128, 96});
        if (c.flag) {
            EXPECT_TRUE(dv.view->*c.flag) << c.tool << " button " << c.button;
        } else {
            // With no tool expected, the four drag flags these buttons could raise are tested
            // together.
            EXPECT_FALSE(dv.view->m_bPanning || dv.view->m_bLevelWindowDrag || dv.view->m_bDynamicZoomDrag ||
                         dv.view->m_bZoomWindowDrag)
                << c.tool << " button " << c.button;
        }
        QTest::mouseMove(dv.view, {150, 80});
        QTest::mouseRelease(dv.view, c.button, {}, {150, 80});
        if (c.flag) {
            EXPECT_FALSE(dv.view->*c.flag) << c.tool << " button " << c.button;
        }
        // Of the tools in the table only level-window changes the document, so both the undo step
        // and the changed width must appear exactly in its cases. The drag moves 22 pixels
        // sideways to make sure that the width has reason to change.
        const bool levelWindow = c.flag == &CVarloDICOMView::m_bLevelWindowDrag;
        EXPECT_EQ(dv.doc->CanUndoWindowLevel(), levelWindow) << c.tool << " button " << c.button;
        EXPECT_EQ(dv.doc->GetWindowWidth() != w0, levelWindow) << c.tool << " button " << c.button;
    }
    // An option of -1 leaves the right button to the tool's own actions.
    OptionsScope options;
    options->m_nRightTool1 = -1;
    ToolScope tool(1);
    DocView dv(s_file, 256, 192);
    dv.view->show();
    QTest::mousePress(dv.view, Qt::RightButton, {}, {128, 96});
    EXPECT_FALSE(dv.view->m_bDynamicZoomDrag);
    QTest::mouseRelease(dv.view, Qt::RightButton, {}, {128, 96});
}

TEST_F(MouseViewTest, PressInAnotherTileOnlyMakesItsFrameCurrent)
{
    ToolScope tool(2);
    DocView dv(s_file, 400, 300);
    ASSERT_TRUE(dv.Loaded());
    dv.TileMode(1);
    dv.view->SetTilesLayout(2, 2, 1);
    dv.view->show();
    ASSERT_EQ(dv.view->GetCurrentTileCount(), 4);
    ASSERT_EQ(dv.doc->GetCurrentFrameIndex(), 0);
    // Tile 1 is not current at the start, because the document is on frame 0. Its middle is used
    // so that the press is well inside the tile.
    const MCRect r = dv.view->GetTile(dv.view->GetCurrentLayoutIndex(), 1)->m_rcTile;
    const QPoint inTile1((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QTest::mousePress(dv.view, Qt::LeftButton, {}, inTile1);
    EXPECT_EQ(dv.doc->GetCurrentFrameIndex(), 1);
    // The first press is used up by the change of frame. Starting the drag as well would alter the
    // window of a frame the user had only just picked.
    EXPECT_FALSE(dv.view->m_bLevelWindowDrag);
    QTest::mouseRelease(dv.view, Qt::LeftButton, {}, inTile1);
    // The second press in the same tile starts the tool.
    QTest::mousePress(dv.view, Qt::LeftButton, {}, inTile1);
    EXPECT_TRUE(dv.view->m_bLevelWindowDrag);
    QTest::mouseRelease(dv.view, Qt::LeftButton, {}, inTile1);
    EXPECT_FALSE(dv.view->m_bLevelWindowDrag);
}

TEST(MouseView, SpaceShowsTheProbeUntilMoveReleaseOrKeyUp)
{
    ToolScope tool(2);
    auto dv = PictureView(100, 100, 200, 200);
    CVarloDICOMView* v = dv->view;
    // Puts the pointer over the picture before the key is pressed, since the key event carries no
    // position of its own.
    QTest::mouseMove(v, {100, 100});
    QTest::keyPress(v, Qt::Key_Space);
    EXPECT_TRUE(v->m_bProbe);
    EXPECT_EQ(v->m_nCursorId, kCursorSystemCross);
    QTest::mouseMove(v, {101, 100});   // a move without the left button ends it
    EXPECT_FALSE(v->m_bProbe);
    EXPECT_EQ(v->m_nCursorId, kCursorLevelWindow);

    // Space, then a press: the probe stays through the drag, the tool does not run.
    QTest::keyPress(v, Qt::Key_Space);
    // With the probe on, the press is not passed to the level-window tool. The left button is now
    // down, so the move that follows keeps the probe, unlike the buttonless move above, and the
    // release ends it.
    QTest::mousePress(v, Qt::LeftButton, {}, {100, 100});
    EXPECT_FALSE(v->m_bLevelWindowDrag);
    QTest::mouseMove(v, {120, 100});
    EXPECT_TRUE(v->m_bProbe);
    QTest::mouseRelease(v, Qt::LeftButton, {}, {120, 100});
    EXPECT_FALSE(v->m_bProbe);

    // Space during a drag does nothing; a key-up ends the probe.
    QTest::mousePress(v, Qt::LeftButton, {}, {100, 100});
    QTest::keyPress(v, Qt::Key_Space);
    EXPECT_FALSE(v->m_bProbe);
    QTest::mouseRelease(v, Qt::LeftButton, {}, {100, 100});
    QTest::keyPress(v, Qt::Key_Space);
    ASSERT_TRUE(v->m_bProbe);
    QTest::keyRelease(v, Qt::Key_Space);
    EXPECT_FALSE(v->m_bProbe);
}

TEST(MouseView, EscapeDropsAnUnfinishedMeasurement)
{
    ToolScope tool(14);
    auto dv = PictureView(100, 100, 200, 200);
    CVarloDICOMView* v = dv->view;
    // The state of a distance measurement after its first click is set up by hand, together with
    // an open polygon and a visible crop frame, so that one key press has to clear several
    // unfinished actions.
    v->m_bMeasuringDistance = true;
    v->m_nClickCount = 1;
    // The test keeps no pointer to this object and does not delete it, since an unfinished
    // measurement is in no list and is the view's to drop. This differs from the cancel test,
    // where the move flags mark the object as someone else's.
    v->m_pEditAnnotation = new MCAnnotationObject(3);
    v->m_bPolygonSelecting = true;
    v->m_bCropShown = true;
    QTest::keyPress(v, Qt::Key_Escape);
    EXPECT_FALSE(v->m_bMeasuringDistance);
    EXPECT_EQ(v->m_pEditAnnotation, nullptr);
    EXPECT_EQ(v->m_nClickCount, 0);
    EXPECT_FALSE(v->m_bPolygonSelecting);
    EXPECT_FALSE(v->m_bCropShown);
    // A rectangle being dragged is not abandoned by Escape.
    v->m_bRectSelecting = true;
    QTest::keyPress(v, Qt::Key_Escape);
    EXPECT_TRUE(v->m_bRectSelecting);
    // Escape has left the flag set, so it is cleared by hand before the view goes away.
    v->m_bRectSelecting = false;
}

TEST(MouseView, RegisteredHandlersGetTheirPhases)
{
    HandlersScope restore;
    std::vector<int> rect, arrowPoint, distancePoint, anglePoint;
    // A reference to the shared table, so the assignments below take effect for the view at once.
    // Handlers are called with phase 0 at the press, 1 for each move and 2 at the release.
    CVarloDICOMView::ToolHandlers& h = CVarloDICOMView::RegisteredTools();
    h.rectangleSelect = [&](CVarloDICOMView& view, int phase, Qt::KeyboardModifiers, const QPoint&) {
        rect.push_back(phase);
        // The handler keeps the selection flag itself: set during phases 0 and 1 and cleared in
        // phase 2, so the view is idle again after the release.
        view.m_bRectSelecting = phase != 2;
        return true;
    };
    h.moveArrowPoint = [&](CVarloDICOMView&, int phase, Qt::KeyboardModifiers, const QPoint&) {
        arrowPoint.push_back(phase);
        // False means that the press was not taken, so the view goes on to the next mover. The
        // distance handler returns true, which is why the angle handler must not be asked.
        return false;
    };
    h.moveDistancePoint = [&](CVarloDICOMView&, int phase, Qt::KeyboardModifiers, const QPoint&) {
        distancePoint.push_back(phase);
        return true;
    };
    h.moveAnglePoint = [&](CVarloDICOMView&, int phase, Qt::KeyboardModifiers, const QPoint&) {
        anglePoint.push_back(phase);
        return true;
    };
    auto dv = PictureView(100, 100, 200, 200);
    {
        ToolScope tool(3);
        // One press, two moves and a release give the phases 0, 1, 1, 2. The arrow mover stays
        // unused because tool 3 does not offer it the press.
        Drag(dv->view, Qt::LeftButton, {80, 80}, {{90, 90}, {100, 100}});
        EXPECT_EQ(rect, (std::vector<int>{0, 1, 1, 2}));
        EXPECT_TRUE(arrowPoint.empty());
    }
    {
        // Tool 19 offers the press to the point movers in turn; the first that takes it ends it.
        ToolScope tool(19);
        arrowPoint.clear();
        QTest::mousePress(dv->view, Qt::LeftButton, {}, {100, 100});
        EXPECT_EQ(arrowPoint, (std::vector<int>{0}));
        EXPECT_EQ(distancePoint, (std::vector<int>{0}));
        EXPECT_TRUE(anglePoint.empty());
        QTest::mouseRelease(dv->view, Qt::LeftButton, {}, {100, 100});
    }
    {
        // A tool without a handler does nothing.
        ToolScope tool(7);
        // Empties every entry, so the view has to cope with a tool that has nothing registered.
        // HandlersScope brings the original table back at the end of the test.
        h = CVarloDICOMView::ToolHandlers{};
        Drag(dv->view, Qt::LeftButton, {80, 80}, {{90, 90}});
        EXPECT_FALSE(dv->view->m_bFreeHandSelecting);
    }
}

TEST(MouseView, CursorByToolAndModifier)
{
    struct Case {
        int tool, zoomMode;
        Qt::KeyboardModifiers mods;
        int cursor;
    };
    // A default-built QFlags has no bits set, so none stands for no modifier at all.
    const Qt::KeyboardModifiers none, shift(Qt::ShiftModifier), ctrl(Qt::ControlModifier),
        both(Qt::ShiftModifier | Qt::ControlModifier);
    // For the selection tools Shift picks the adding cursor, Ctrl the subtracting one and both
    // together the intersecting one. Tools 3, 5 and 6 use the cross family. Tool 21 reacts to Ctrl
    // in mode 0 by showing zoom-out, and its modes 1 and 2 have cursors of their own.
    const Case cases[] = {
        {1, 0, none, kCursorSystemCross},      {2, 0, none, kCursorLevelWindow},
        {3, 0, none, kCursorSystemCross},      {3, 0, shift, kCursorCrossAdd},
        {5, 0, ctrl, kCursorCrossSubtract},    {6, 0, both, kCursorCrossIntersect},
        {4, 0, none, kCursorPolygon},          {4, 0, shift, kCursorPolygonAdd},
        {4, 0, ctrl, kCursorPolygonSubtract},  {4, 0, both, kCursorPolygonIntersect},
        {7, 0, none, kCursorFreeHand},         {7, 0, shift, kCursorFreeHandAdd},
        {7, 0, ctrl, kCursorFreeHandSubtract}, {7, 0, both, kCursorFreeHandIntersect},
        {8, 0, none, kCursorWand},             {8, 0, shift, kCursorWandAdd},
        {8, 0, ctrl, kCursorWandSubtract},     {8, 0, both, kCursorWandIntersect},
        {9, 0, none, kCursorEyedropper},       {9, 0, shift, kCursorEyedropperAdd},
        {9, 0, ctrl, kCursorEyedropperSubtract}, {9, 0, both, kCursorEyedropperIntersect},
        {10, 0, none, kCursorCrop},            {12, 0, none, kCursorColorPicker},
        {14, 0, none, kCursorSystemCross},     {15, 0, none, kCursorSystemCross},
        {17, 0, none, kCursorText},            {18, 0, none, kCursorSystemCross},
        {19, 0, none, kCursorSystemCross},     {20, 0, none, kCursorEraserFilled},
        {21, 0, none, kCursorZoomIn},          {21, 0, ctrl, kCursorZoomOut},
        {21, 1, none, kCursorSystemCross},     {21, 2, none, kCursorDynamicZoom},
        {11, 0, none, kCursorWindowDefault},   {13, 0, none, kCursorWindowDefault},
        {22, 0, none, kCursorWindowDefault},
    };
    auto dv = PictureView(100, 100, 200, 200);
    CVarloDICOMView* v = dv->view;
    // No key held from an earlier test: a drag released with Ctrl leaves the application's
    // modifiers at Ctrl until a key or button event says otherwise.
    QTest::keyRelease(v, Qt::Key_Control);
    QTest::keyRelease(v, Qt::Key_Shift);
    for (const Case& c : cases) {
        ToolScope tool(c.tool, c.zoomMode);
        QTest::mouseMove(v, {100, 100});
        v->Commands().OnCommand(vlshell::kCmdCancelTool);   // a tool change
        // Keys go down one at a time, Shift first, and each event carries the modifiers that hold
        // after it. For both keys that means Shift alone, then Shift with Ctrl; the releases below
        // run in reverse, so the next case starts with nothing held.
        if (c.mods.testFlag(Qt::ShiftModifier)) SendKey(v, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        if (c.mods.testFlag(Qt::ControlModifier)) SendKey(v, QEvent::KeyPress, Qt::Key_Control, c.mods);
        EXPECT_EQ(v->m_nCursorId, c.cursor) << "tool " << c.tool << "/" << c.zoomMode << " mods " << c.mods;
        EXPECT_TRUE(ShowsCursor(v, c.cursor)) << "tool " << c.tool << "/" << c.zoomMode;
        if (c.mods.testFlag(Qt::ControlModifier))
            SendKey(v, QEvent::KeyRelease, Qt::Key_Control, c.mods & ~Qt::KeyboardModifiers(Qt::ControlModifier));
        if (c.mods.testFlag(Qt::ShiftModifier)) SendKey(v, QEvent::KeyRelease, Qt::Key_Shift, {});
    }

    // Over the grey border around the picture: the tools that test for a tile show the arrow,
    // the shape selections do not test.
    const struct {
        int tool;
        int cursor;
    } border[] = {{2, kCursorSystemArrow}, {12, kCursorSystemArrow}, {3, kCursorSystemCross}, {4, kCursorPolygon}};
    for (const auto& b : border) {
        ToolScope tool(b.tool);
        // The picture starts at (50, 50), so (10, 10) is on the border. The move comes before the
        // command because the cursor is worked out from the place where the pointer is.
        QTest::mouseMove(v, {10, 10});
        v->Commands().OnCommand(vlshell::kCmdCancelTool);
        EXPECT_EQ(v->m_nCursorId, b.cursor) << "tool " << b.tool;
    }

    // The zoom limits: the plain magnifier at 8 (in) and 0.2 (out with the left Ctrl key).
    ToolScope tool(21, 0);
    QTest::mouseMove(v, {101, 100});
    v->SetTileZoom(v->GetCurrentLayoutIndex(), 0, 8.0, true);   // the cursor follows the zoom
    EXPECT_EQ(v->m_nCursorId, kCursorZoomLimit);
    // At the lower limit a plain click can still zoom in, so the magnifier stays normal. With Ctrl
    // the click would zoom out, which is no longer possible, and the limit cursor appears.
    v->SetTileZoom(v->GetCurrentLayoutIndex(), 0, 0.2, true);
    EXPECT_EQ(v->m_nCursorId, kCursorZoomIn);
    SendKey(v, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(v->m_nCursorId, kCursorZoomLimit);
    SendKey(v, QEvent::KeyRelease, Qt::Key_Control, {});
    // The right Ctrl key alone shows no minus sign.
    v->SetTileZoom(v->GetCurrentLayoutIndex(), 0, 1.0, true);
    // Key and modifier are the same as in the press above that counted as Ctrl; only the native
    // code differs. The view must therefore look at the native code to tell the two keys apart.
    SendKey(v, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 0xffe4);
    EXPECT_EQ(v->m_nCursorId, kCursorZoomIn);
    SendKey(v, QEvent::KeyRelease, Qt::Key_Control, {}, 0xffe4);
}

TEST(MouseView, CursorWithoutDocumentIsTheWindows)
{
    // With a document, tool 2 would show the level-window cursor over the picture, so the window
    // default below comes from the missing document and not from the choice of tool.
    ToolScope tool(2);
    CVarloDICOMView v;
    v.resize(100, 100);
    v.show();
    QTest::mouseMove(&v, {50, 50});
    EXPECT_EQ(v.m_nCursorId, kCursorWindowDefault);
    EXPECT_TRUE(ShowsCursor(&v, kCursorWindowDefault));
    // Presses without a document do nothing.
    QTest::mousePress(&v, Qt::LeftButton, {}, {50, 50});
    EXPECT_FALSE(v.m_bLevelWindowDrag);
    QTest::mouseRelease(&v, Qt::LeftButton, {}, {50, 50});
}

}  // namespace

namespace {

TEST(MouseView, AnnotationLookUps)
{
    auto dv = PictureView(100, 100, 200, 200);
    CVarloDICOMView* v = dv->view;
    MCEditableFrame* frame = dv->doc->GetCurrentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(v->AnnotationAt({20, 20}), nullptr);
    EXPECT_EQ(v->GetSelectedAnnotation(), nullptr);
    // Annotation positions are image pixels, not screen pixels. The arrow lies along row 20 from x
    // = 20 to 60 and the distance line along column 20 from y = 70 to 90, far enough apart for
    // each look-up to have one answer.
    MCAnnotationObject* arrow = frame->m_Annotations.AddArrow({20, 20}, {60, 20});
    MCAnnotationObject* distance = frame->m_Annotations.AddDistance({20, 70}, {20, 90});
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(distance, nullptr);
    // The objects of the list's current state (adding copied the earlier ones).
    arrow = frame->m_Annotations.GetAt(0);
    distance = frame->m_Annotations.GetAt(1);
    // One pixel to the side and one row above the line still counts as a hit, while (80, 50) is
    // far from both objects.
    EXPECT_EQ(v->AnnotationAt({21, 19}), arrow);
    EXPECT_EQ(v->AnnotationAt({20, 88}), distance);
    EXPECT_EQ(v->AnnotationAt({80, 50}), nullptr);

    int x = 20, y = 80;
    // Rewrites x and y in place from image to client positions. With the picture starting at (50,
    // 50) and zoom 1, image point (20, 80) becomes (70, 130), which is where the pointer has to
    // go.
    v->ImageToClient(0, x, y);
    QTest::mouseMove(v, {x, y});
    EXPECT_EQ(v->AnnotationAtCursor(), distance);
    QTest::mouseMove(v, {2, 2});   // over no tile
    EXPECT_EQ(v->AnnotationAtCursor(), nullptr);

    distance->m_bSelected = true;
    EXPECT_EQ(v->GetSelectedAnnotation(), distance);
    arrow->m_bSelected = true;
    // With both objects selected the arrow is returned, as it comes first in the list, although
    // the distance was selected earlier.
    EXPECT_EQ(v->GetSelectedAnnotation(), arrow);
}

}  // namespace

namespace {

TEST(MouseView, ContextMenusOfTheAnnotationTools)
{
    auto dv = PictureView(100, 100, 200, 200);
    CVarloDICOMView* v = dv->view;
    MCEditableFrame* frame = dv->doc->GetCurrentFrame();
    frame->m_Annotations.AddArrow({20, 20}, {60, 20});
    frame->m_Annotations.AddDistance({20, 70}, {20, 90});
    // Both pointers are fetched after the last addition, because adding an object copies the ones
    // already there.
    MCAnnotationObject* arrow = frame->m_Annotations.GetAt(0);
    MCAnnotationObject* distance = frame->m_Annotations.GetAt(1);
    // The coordinates are taken by value, so ImageToClient can overwrite them without touching the
    // caller's numbers.
    const auto client = [v](int x, int y) {
        v->ImageToClient(0, x, y);
        return QPoint(x, y);
    };
    struct Case {
        int tool;
        QPoint point;
        int menu;
    };
    // The object under the pointer decides the menu, not the tool: tool 14 gives 146 on the
    // distance line and 206 on the arrow. Zero means no menu, either because nothing is hit or
    // because the tool, such as 3, offers none.
    const Case cases[] = {
        {14, client(20, 80), 146}, {15, client(20, 80), 146}, {14, client(40, 20), 206}, {17, client(40, 20), 206},
        {18, client(20, 80), 146}, {20, client(40, 20), 206}, {14, client(80, 50), 0},   {3, client(40, 20), 0},
        {19, {2, 2}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(v->ContextMenuAt(c.tool, c.point), c.menu) << c.tool;

    // A right click with the distance tool on the arrow selects it alone and opens its popup.
    ToolScope tool(14);
    // The other object starts out selected, so the checks at the end can show that the click
    // removes an old selection as well as making a new one.
    distance->m_bSelected = true;
    QString shown;
    // The click below does not return while the popup is open, so the timer has to be started
    // first. It fires inside the popup's own event loop, notes the menu's name and closes it. If
    // no popup appears the name stays empty and the comparison fails.
    QTimer::singleShot(50, [&shown] {
        if (QWidget* w = QApplication::activePopupWidget()) {
            shown = w->objectName();
            w->close();
        }
    });
    QTest::mouseClick(v, Qt::RightButton, {}, client(40, 20));
    EXPECT_EQ(shown, QStringLiteral("Menu206"));
    // The popup ran between the press and the end of the click, and the button must not be
    // remembered as held after it.
    EXPECT_FALSE(v->m_bRButtonDown);
    EXPECT_TRUE(arrow->m_bSelected);
    EXPECT_FALSE(distance->m_bSelected);
}

// The popup's items take their state from their commands' update rules, as menus do: a rule
// that disables, a handler without a rule (enabled) and a command nothing handles (grey).
TEST(MouseView, ContextMenuItemsFollowTheirUpdateRules)
{
    auto dv = PictureView(100, 100, 200, 200);
    CVarloDICOMView* v = dv->view;
    dv->doc->GetCurrentFrame()->m_Annotations.AddArrow({20, 20}, {60, 20});
    // The rules are set on the document's command map before the menu opens. Remove makes sure
    // that nothing handles 33237, whatever the document had registered for it.
    MCCommandMap& map = dv->doc->Commands();
    map.On(33235, [] {});
    map.On(33236, [] {});
    map.OnUpdate(33236, [](MCCmdUI& ui) { ui.Enable(false); });
    map.Remove(33237);
    int x = 40, y = 20;
    v->ImageToClient(0, x, y);
    ToolScope tool(14);
    QHash<int, bool> enabled;
    QTimer::singleShot(50, [&enabled] {
        if (QWidget* w = QApplication::activePopupWidget()) {
            // The states are read while the menu is still open, because the update rules are
            // applied for its display. Each action carries its command number as data, which
            // serves as the key here.
            for (const QAction* a : w->actions()) enabled.insert(a->data().toInt(), a->isEnabled());
            w->close();
        }
    });
    QTest::mouseClick(v, Qt::RightButton, {}, {x, y});
    // QHash::value returns false for a key it does not have, so a missing item would look like a
    // disabled one. Checking the number of items first guards the two negative checks.
    ASSERT_EQ(enabled.size(), 3);
    EXPECT_TRUE(enabled.value(33235));
    EXPECT_FALSE(enabled.value(33236));
    EXPECT_FALSE(enabled.value(33237));
}

TEST(MouseView, CursorOverAnnotations)
{
    auto dv = PictureView(100, 100, 200, 200);
    CVarloDICOMView* v = dv->view;
    dv->doc->GetCurrentFrame()->m_Annotations.AddArrow({20, 20}, {60, 20});
    // (40, 20) is the middle of the arrow and (80, 60) is empty picture. Both are turned into
    // client positions once, as the zoom does not change during the test.
    int x = 40, y = 20, fx = 80, fy = 60;
    v->ImageToClient(0, x, y);
    v->ImageToClient(0, fx, fy);
    const struct {
        int tool;
        QPoint at;
        int cursor;
    } cases[] = {
        {19, {x, y}, kCursorPointingHand}, {19, {fx, fy}, kCursorSystemCross},
        {20, {x, y}, kCursorEraser},       {20, {fx, fy}, kCursorEraserFilled},
    };
    for (const auto& c : cases) {
        ToolScope tool(c.tool);
        QTest::mouseMove(v, c.at);
        v->Commands().OnCommand(vlshell::kCmdCancelTool);
        EXPECT_EQ(v->m_nCursorId, c.cursor) << c.tool;
    }
}

}  // namespace

namespace {

TEST(MouseView, ColorPickerStoresValueOrPackedColour)
{
    HandlersScope restore;
    QPoint probedAt(-1, -1);
    // The handler supplies both a value and a colour on every call, so the kind of picture alone
    // decides which of them ends up in the document. It also records the position it was asked
    // for.
    CVarloDICOMView::RegisteredTools().probePixelRGB = [&](CVarloDICOMDoc&, int position, int x, int y, int size,
                                                           int, int32_t& value, uint8_t& r, uint8_t& g, uint8_t& b) {
        EXPECT_EQ(position, 0);
        EXPECT_EQ(size, 0);
        probedAt = QPoint(x, y);
        value = -1000;   // e.g. Hounsfield units
        r = 1;
        g = 2;
        b = 3;
        return true;
    };
    ToolScope tool(12);
    {
        // Grey picture: the value itself; left button background, right button foreground.
        auto dv = PictureView(100, 100, 200, 200);
        // Both fields start at 7, a value the handler does not supply, so an untouched field can
        // be told from a sampled one.
        dv->doc->m_nBackgroundValue = dv->doc->m_nForegroundValue = 7;
        int x = 30, y = 40;
        dv->view->ImageToClient(0, x, y);
        QTest::mousePress(dv->view, Qt::LeftButton, {}, {x, y});
        EXPECT_TRUE(dv->view->m_bPickingBackground);
        EXPECT_EQ(dv->doc->m_nBackgroundValue, 7);   // nothing sampled at the press
        QTest::mouseRelease(dv->view, Qt::LeftButton, {}, {x, y});
        EXPECT_FALSE(dv->view->m_bPickingBackground);
        EXPECT_EQ(dv->doc->m_nBackgroundValue, -1000);
        // The handler is given image coordinates: the click was made at the client position of
        // (30, 40) and must arrive converted back.
        EXPECT_EQ(probedAt, QPoint(30, 40));
        EXPECT_EQ(dv->doc->m_nForegroundValue, 7);
        QTest::mouseClick(dv->view, Qt::RightButton, {}, {x, y});
        EXPECT_EQ(dv->doc->m_nForegroundValue, -1000);
        // A release off the picture samples nothing and still ends the pick.
        dv->doc->m_nBackgroundValue = 7;
        QTest::mousePress(dv->view, Qt::LeftButton, {}, {x, y});
        // The pick starts on the picture and ends on the border, so it is the place of the release
        // that counts. The background value is set back to 7 beforehand to show that no sample was
        // stored.
        QTest::mouseMove(dv->view, {2, 2});
        QTest::mouseRelease(dv->view, Qt::LeftButton, {}, {2, 2});
        EXPECT_FALSE(dv->view->m_bPickingBackground);
        EXPECT_EQ(dv->doc->m_nBackgroundValue, 7);
    }
    {
        // Colour picture: red * 65536 + green * 256 + blue.
        QImage rgb(100, 100, QImage::Format_RGB888);
        rgb.fill(QColor(1, 2, 3));
        // The image is handed over to the DocView, and the test does not delete it.
        DocView dv(new MCImage(rgb), 200, 200);
        dv.view->show();
        QTest::mouseClick(dv.view, Qt::LeftButton, {}, {100, 100});
        // The packed result is 65536 + 512 + 3 = 66051. The handler again offers -1000 as the
        // value, which a colour picture must ignore.
        EXPECT_EQ(dv.doc->m_nBackgroundValue, 1 * 65536 + 2 * 256 + 3);
    }
}

}  // namespace

namespace {

TEST_F(MouseViewTest, LevelWindowOnThreeScoutsPausesOffTheScoutTiles)
{
    ToolScope tool(2);
    DocView dv(s_file, 400, 300);
    ASSERT_TRUE(dv.Loaded());
    // The same file serves for all three scouts, each decoded into an object of its own. The
    // pointers are handed to the image set and are not deleted here; the check on m_pScoutFrames
    // makes sure that the frame read further down exists.
    for (uint32_t i = 0; i < 3; ++i) {
        auto* scout = new CDicomFile;
        ASSERT_TRUE(scout->OpenAndDecode(s_file, true));
        dv.doc->m_ImageSet.SetScoutAt(scout, i);
        ASSERT_NE(dv.doc->m_ImageSet.m_pScoutFrames[i], nullptr);
    }
    CVarloDICOMView* v = dv.view;
    // The view mode is set before the tiles are laid out, since the three-tile arrangement checked
    // below depends on it.
    v->m_nViewMode = CVarloDICOMView::kModeLocalizer3;
    dv.TileMode(1);
    v->SetTilesMode(1);
    v->show();
    ASSERT_EQ(v->GetCurrentTileCount(), 3);
    const auto centreOf = [v](int n) {
        const MCRect r = v->GetTile(v->GetCurrentLayoutIndex(), n)->m_rcTile;
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    const MCRect t0 = v->GetTile(v->GetCurrentLayoutIndex(), 0)->m_rcTile;
    const QPoint gap(t0.right + 1, (t0.top + t0.bottom) / 2);   // between the tiles
    // The point one pixel past tile 0 is proved to belong to no tile; otherwise the pause tested
    // below would prove nothing.
    ASSERT_LT(v->TileFromPoint(gap), 0);
    // The width is read from the scout's own frame, while frameWidth belongs to the document's
    // current frame. Keeping both shows which of them the drag changes.
    const int32_t w0 = dv.doc->m_ImageSet.m_pScoutFrames[0]->m_WindowLevel.nWidth;
    const int32_t frameWidth = dv.doc->GetWindowWidth();

    const QPoint start = centreOf(0);
    QTest::mousePress(v, Qt::LeftButton, {}, start);
    ASSERT_TRUE(v->m_bLevelWindowDrag);
    // Twenty pixels to the right stay within tile 0 and widen the window, which gives the
    // reference value for the checks that follow.
    QTest::mouseMove(v, start + QPoint(20, 0));
    const int32_t w1 = dv.doc->m_ImageSet.m_pScoutFrames[0]->m_WindowLevel.nWidth;
    EXPECT_GT(w1, w0);
    QTest::mouseMove(v, gap);   // off the scouts: nothing changes
    EXPECT_EQ(dv.doc->m_ImageSet.m_pScoutFrames[0]->m_WindowLevel.nWidth, w1);
    // A release there still ends the drag.
    QTest::mouseRelease(v, Qt::LeftButton, {}, gap);
    EXPECT_FALSE(v->m_bLevelWindowDrag);
    // The pointer is back over a scout, where a running drag would widen the window further. An
    // unchanged width shows that the release in the gap really ended it.
    QTest::mouseMove(v, start + QPoint(60, 0));
    EXPECT_EQ(dv.doc->m_ImageSet.m_pScoutFrames[0]->m_WindowLevel.nWidth, w1);
    EXPECT_EQ(dv.doc->GetWindowWidth(), frameWidth);   // the document's frames are untouched
}

}  // namespace
