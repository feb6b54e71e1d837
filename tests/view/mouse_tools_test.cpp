// The pieces of the mouse tools that need no document: the level-window step, the pan
// carry, the zoom limits, the button mapping from the options, the cursor pictures and the
// dashed zoom-window band.
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "support/testsupport.h"
#include "view/toolcursors.h"
#include "view/varlodicomview.h"

#include <QPainter>
#include <QPixmap>
#include <limits>
#include <set>
#include <string>

namespace {

TEST(MouseToolMath, LevelWindowStepFollowsSensitivity)
{
    struct Case {
        int32_t maxWidth, sensitivity;
        double step;
    };
    const Case cases[] = {
        {512, 50, 1.0},      // default: one pixel is W / 512
        {512, 100, 2.0},     // W / 256
        {25600, 1, 1.0},     // W / 25600
        {4096, 50, 8.0},
        {512, 0, 512.0 / 25600},    // out of range: taken as 1
        {512, 500, 2.0},            // out of range: taken as 100
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CVarloDICOMView::LevelWindowStep(c.maxWidth, c.sensitivity), c.step)
            << c.maxWidth << " / " << c.sensitivity;
}

TEST(MouseToolMath, PanCarriesSubPixelMovement)
{
    // At zoom 8 eight one-pixel moves make one image pixel: nothing is dropped.
    double rest = 0.0;
    int moved = 0;
    for (int i = 0; i < 16; ++i) moved += CVarloDICOMView::PanStep(1, 8.0, rest);
    EXPECT_EQ(moved, 2);
    EXPECT_NEAR(rest, 0.0, 1e-9);

    // Back the other way: the carry counts against the new direction.
    rest = 0.0;
    EXPECT_EQ(CVarloDICOMView::PanStep(5, 8.0, rest), 0);
    EXPECT_EQ(CVarloDICOMView::PanStep(-6, 8.0, rest), 0);
    EXPECT_NEAR(rest, -1.0, 1e-9);
    EXPECT_EQ(CVarloDICOMView::PanStep(-7, 8.0, rest), -1);

    struct Case {
        int delta;
        double zoom;
        int steps;
    };
    const Case cases[] = {{1, 0.5, 2}, {3, 1.0, 3}, {-3, 1.0, -3}, {6, 1.2, 5}, {3, 1.5, 2}, {7, 0.0, 700}};
    for (const Case& c : cases) {
        double r = 0.0;
        EXPECT_EQ(CVarloDICOMView::PanStep(c.delta, c.zoom, r), c.steps) << c.delta << " at " << c.zoom;
    }
}

TEST(MouseToolMath, ToolZoomLimits)
{
    EXPECT_DOUBLE_EQ(CVarloDICOMView::ClampToolZoom(0.0), 0.2);
    EXPECT_DOUBLE_EQ(CVarloDICOMView::ClampToolZoom(-3.0), 0.2);
    EXPECT_DOUBLE_EQ(CVarloDICOMView::ClampToolZoom(8.1), 8.0);
    EXPECT_DOUBLE_EQ(CVarloDICOMView::ClampToolZoom(1.4), 1.4);
    EXPECT_DOUBLE_EQ(CVarloDICOMView::ClampToolZoom(std::numeric_limits<double>::quiet_NaN()), 0.2);
    EXPECT_DOUBLE_EQ(CVarloDICOMView::ClampToolZoom(std::numeric_limits<double>::infinity()), 8.0);
}

TEST(MouseButtons, MappingFromTheOptions)
{
    struct Case {
        int tool, button;   // button 1 right, 2 middle
        bool mapped;
        int mappedTool, subMode;
    };
    // Defaults: Pan: right dynamic zoom, middle level-window; Level-Window: right dynamic zoom,
    // middle pan; Zoom: right pan, middle level-window; no other tool has a mapping.
    const Case defaults[] = {
        {1, 1, true, 21, 2}, {1, 2, true, 2, 0}, {2, 1, true, 21, 2}, {2, 2, true, 1, 0},
        {21, 1, true, 1, 0}, {21, 2, true, 2, 0}, {3, 1, false, 0, 0}, {12, 2, false, 0, 0},
    };
    MCUserOptions* saved = g_pUserOptions;
    vltest::ScratchDir dir;
    MCProfile profile(dir.file("options.ini"));
    MCUserOptions options(profile);
    g_pUserOptions = &options;
    for (const Case& c : defaults) {
        int tool = -7, sub = -7;
        EXPECT_EQ(CVarloDICOMView::MapButtonTool(c.tool, c.button, tool, sub), c.mapped) << c.tool << "/" << c.button;
        if (c.mapped) {
            EXPECT_EQ(tool, c.mappedTool) << c.tool << "/" << c.button;
            EXPECT_EQ(sub, c.subMode) << c.tool << "/" << c.button;
        }
    }
    // Every option value: 0 pan, 1 level-window, 2..4 the zoom sub-modes, negative none.
    const int values[][3] = {{0, 1, 0}, {1, 2, 0}, {2, 21, 0}, {3, 21, 1}, {4, 21, 2}, {-1, 0, -1}, {9, 0, -1}};
    for (const auto& v : values) {
        options.m_nRightTool2 = v[0];
        int tool = 0, sub = 0;
        const bool mapped = CVarloDICOMView::MapButtonTool(2, 1, tool, sub);
        EXPECT_EQ(mapped, v[2] >= 0) << v[0];
        if (mapped) {
            EXPECT_EQ(tool, v[1]) << v[0];
            EXPECT_EQ(sub, v[2]) << v[0];
        }
    }
    g_pUserOptions = saved;
}

TEST(ToolCursors, EveryPictureIsItsOwnAndStable)
{
    int count = 0;
    const int* ids = VLToolCursorIds(&count);
    ASSERT_EQ(count, 37);
    std::set<QByteArray> pictures;
    for (int i = 0; i < count; ++i) {
        const int id = ids[i];
        const QImage img = VLToolCursorImage(id);
        ASSERT_EQ(img.size(), QSize(32, 32)) << id;
        // Two colours over transparency, like the monochrome originals.
        int black = 0, white = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb px = img.pixel(x, y);
                if (qAlpha(px) == 0) continue;
                ASSERT_EQ(qAlpha(px), 255) << id;
                if (qGray(px) == 0) ++black;
                else if (qGray(px) == 255) ++white;
                else ADD_FAILURE() << "grey pixel in cursor " << id;
            }
        EXPECT_GT(black, 20) << id;
        EXPECT_GT(white, 20) << id;
        const QPoint hot = VLToolCursorHotSpot(id);
        EXPECT_TRUE(QRect(0, 0, 32, 32).contains(hot)) << id;
        pictures.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));

        const QCursor a = VLToolCursor(id), b = VLToolCursor(id);
        EXPECT_EQ(a.shape(), Qt::BitmapCursor) << id;
        EXPECT_EQ(a.pixmap().cacheKey(), b.pixmap().cacheKey()) << id;
        EXPECT_EQ(a.hotSpot(), hot) << id;
    }
    EXPECT_EQ(static_cast<int>(pictures.size()), count);   // no two cursors look alike
    EXPECT_EQ(VLToolCursor(kCursorSystemCross).shape(), Qt::CrossCursor);
    EXPECT_EQ(VLToolCursor(kCursorSystemArrow).shape(), Qt::ArrowCursor);
    EXPECT_TRUE(VLToolCursorImage(kCursorSystemCross).isNull());
    EXPECT_TRUE(VLToolCursorImage(174).isNull());
}

// Colour of the band at a pixel: 'w', 'b' or '.' (untouched).
char BandAt(const QImage& img, int x, int y)
{
    const QRgb px = img.pixel(x, y);
    if (px == qRgb(255, 255, 255)) return 'w';
    if (px == qRgb(0, 0, 0)) return 'b';
    return '.';
}

TEST(ZoomWindowBand, DashesMarchWithThePhase)
{
    CVarloDICOMView view;
    const MCRect band{10, 20, 50, 45};   // right edge on column 49, bottom edge on row 44
    struct Case {
        int phase;
        const char* top;   // the first 14 pixels of the top edge from the corner
    };
    // Pattern of 12: a dash of one colour (at most 5), a gap, a dash of the other, a gap.
    // Phases up to 5 start with black of that length, 6 and more with white of phase - 6.
    const Case cases[] = {
        {0, ".wwwww.bbbbb.w"},
        {1, "b.wwwww.bbbbb."},
        {5, "bbbbb.wwwww.bb"},
        {6, ".bbbbb.wwwww.b"},
        {7, "w.bbbbb.wwwww."},
        {11, "wwwww.bbbbb.ww"},
        {12, ".wwwww.bbbbb.w"},   // wraps
    };
    for (const Case& c : cases) {
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(qRgb(128, 128, 128));
        {
            QPainter p(&img);
            view.DrawRubberBand(p, band, c.phase);
        }
        std::string top, left;
        for (int i = 0; i < 14; ++i) {
            top += BandAt(img, band.left + i, band.top);
            left += BandAt(img, band.left, band.top + i);
        }
        EXPECT_EQ(top, c.top) << "phase " << c.phase;
        EXPECT_EQ(left, c.top) << "phase " << c.phase;   // both runs start at the corner

        // The run goes on down the right edge and along the bottom edge; nothing past them.
        int drawnRight = 0, drawnBottom = 0;
        for (int y = band.top + 1; y < band.bottom; ++y) drawnRight += BandAt(img, band.right - 1, y) != '.';
        for (int x = band.left + 1; x < band.right; ++x) drawnBottom += BandAt(img, x, band.bottom - 1) != '.';
        EXPECT_GT(drawnRight, 15);
        EXPECT_GT(drawnBottom, 25);
        for (int y = 0; y < 64; ++y) EXPECT_EQ(BandAt(img, band.right, y), '.');
        for (int x = 0; x < 64; ++x) EXPECT_EQ(BandAt(img, x, band.bottom), '.');
        // Inside stays untouched.
        EXPECT_EQ(BandAt(img, 30, 30), '.');
    }
    // An empty band draws nothing.
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(qRgb(128, 128, 128));
    {
        QPainter p(&img);
        view.DrawRubberBand(p, MCRect{10, 10, 10, 40}, 3);
    }
    for (int y = 0; y < 64; ++y) EXPECT_EQ(BandAt(img, 10, y), '.');
}

}  // namespace
