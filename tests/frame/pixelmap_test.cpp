// The pixel maps against the image services they describe, on images whose every pixel holds its
// own value (x + 100 y): the pixel a map names holds the value of the pixel it came from; and the
// frame's annotations over a geometry change, its undo and redo.
#include "frame/editableframe.h"
#include "frame/pixelmap.h"
#include "frametest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Runs geometry operations on an image and asks a separately built MCPixelMap where each pixel
// went. Since every source pixel holds x + 100 * y, reading the result at the mapped point tells
// which pixel really landed there. Exact operations must agree pixel for pixel and also backwards
// through the inverse, while free angles and rescaling may be off by one. The last test carries
// annotations through such maps inside MCEditableFrame.
MCImage* Numbered(int32_t w, int32_t h)
{
    std::vector<uint16_t> px(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            px[size_t(y) * size_t(w) + size_t(x)] = uint16_t(x + 100 * y);
    auto* image = new MCImage(px.data(), uint32_t(w), uint32_t(h), 16, false, 500, 1000);
    frametest::SetRange(*image, 0, 5000);
    return image;
}

int32_t ValueAt(const MCImage& image, QPoint p)
{
    // No numbered pixel holds -1, so a read that leaves v untouched fails the comparisons.
    int32_t v = -1;
    uint8_t r, g, b;
    MCImage::GetPixelValue(image.GetBlock(), p.x(), p.y(), v, r, g, b);
    return v;
}

// The map is built after the run, because it takes the size the operation really produced.
struct Change {
    const char* name;
    std::function<bool(MCImage&)> run;
    std::function<MCPixelMap(int32_t w, int32_t h, int32_t newW, int32_t newH)> map;
};

}  // namespace

TEST(PixelMap, ExactChangesNameThePixelTheServiceMovedAndGoBackExactly)
{
    // Crop takes its right and bottom corner as included: (2, 1, 5, 3) keeps columns 2 to 5 and
    // rows 1 to 3, a 4 x 3 result, and the shift by (-2, -1) brings pixel (2, 1) to (0, 0).
    std::vector<Change> cases = {
        {"90 right", [](MCImage& i) { return i.Rotate90(1); },
         [](int32_t w, int32_t h, int32_t, int32_t) { return MCPixelMap::Rotate90(w, h, true); }},
        {"90 left", [](MCImage& i) { return i.Rotate90(0); },
         [](int32_t w, int32_t h, int32_t, int32_t) { return MCPixelMap::Rotate90(w, h, false); }},
        {"180", [](MCImage& i) { return i.Rotate180(); },
         [](int32_t w, int32_t h, int32_t, int32_t) { return MCPixelMap::Rotate180(w, h); }},
        {"flip horizontal", [](MCImage& i) { return i.FlipHorizontal(); },
         [](int32_t w, int32_t h, int32_t, int32_t) { return MCPixelMap::FlipHorizontal(w, h); }},
        {"flip vertical", [](MCImage& i) { return i.FlipVertical(); },
         [](int32_t w, int32_t h, int32_t, int32_t) { return MCPixelMap::FlipVertical(w, h); }},
        {"crop", [](MCImage& i) { return i.Crop(2, 1, 5, 3); },
         [](int32_t w, int32_t h, int32_t nw, int32_t nh) { return MCPixelMap::Shift(w, h, -2, -1, nw, nh); }},
        {"custom 90 right", [](MCImage& i) { return i.RotateByAngle(90, 0, 1, 0); },
         [](int32_t w, int32_t h, int32_t nw, int32_t nh) { return MCPixelMap::RotateByAngle(w, h, 90, 0, nw, nh); }},
        {"custom 180 left", [](MCImage& i) { return i.RotateByAngle(180, 1, 1, 0); },
         [](int32_t w, int32_t h, int32_t nw, int32_t nh) { return MCPixelMap::RotateByAngle(w, h, 180, 1, nw, nh); }},
    };
    // Every anchor, on a canvas wider and lower than the image (odd differences for the centre).
    for (int32_t anchor = 0; anchor < 9; ++anchor)
        cases.push_back({"canvas", [anchor](MCImage& i) { return i.ResizeCanvas(12, 3, anchor, 0); },
                         [anchor](int32_t w, int32_t h, int32_t nw, int32_t nh) {
                             // From 7 x 5 to 12 x 3 the width grows by 5 and the height shrinks by
                             // 2, so one case has both empty margins and pixels pushed off.
                             return MCPixelMap::Canvas(w, h, nw, nh, anchor);
                         }});
    for (const Change& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t w = 7, h = 5;
        std::unique_ptr<MCImage> image(Numbered(w, h));
        ASSERT_TRUE(c.run(*image));
        const MCPixelMap map = c.map(w, h, int32_t(image->GetWidth()), int32_t(image->GetHeight()));
        ASSERT_EQ(map.width, int32_t(image->GetWidth()));
        ASSERT_EQ(map.height, int32_t(image->GetHeight()));
        int32_t landed = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const QPoint to = map.Map(QPoint(x, y));
                // Checked before the Inside test, so pixels that fall off the result must map back
                // as well.
                EXPECT_EQ(map.Inverse().Map(to), QPoint(x, y));
                if (!map.Inside(to))
                    continue;
                ++landed;
                EXPECT_EQ(ValueAt(*image, to), x + 100 * y) << x << "," << y;
            }
        }
        // Every pixel of the result that came from the image was found.
        int32_t kept = 0;
        // Counts from the other side: result pixels whose inverse lies in the source. In the crop
        // both counts are 12, while an empty canvas margin maps outside 7 x 5 and adds nothing.
        for (int32_t y = 0; y < map.height; ++y)
            for (int32_t x = 0; x < map.width; ++x)
                kept += map.Inverse().Map(QPoint(x, y)).x() >= 0 && map.Inverse().Map(QPoint(x, y)).x() < w &&
                        map.Inverse().Map(QPoint(x, y)).y() >= 0 && map.Inverse().Map(QPoint(x, y)).y() < h;
        EXPECT_EQ(landed, kept);
    }
}

TEST(PixelMap, ATurnByAnAngleOrANewSizeNamesThePixelOrItsNeighbour)
{
    std::vector<Change> cases;
    // The lambdas capture by copy since they run after these loop variables are gone.
    for (double angle : {7.0, 30.0, 45.0, 71.0, 135.0, 200.0, 289.0, -40.0})
        for (int32_t direction : {0, 1})
            cases.push_back({"angle", [=](MCImage& i) { return i.RotateByAngle(angle, direction, 0, 0); },
                             [=](int32_t w, int32_t h, int32_t nw, int32_t nh) {
                                 return MCPixelMap::RotateByAngle(w, h, angle, direction, nw, nh);
                             }});
    for (QSize to : {QSize(41, 9), QSize(10, 30), QSize(20, 13)})
        cases.push_back({"size", [=](MCImage& i) { return i.Resize(to.width(), to.height(), 0); },
                         [](int32_t w, int32_t h, int32_t nw, int32_t nh) { return MCPixelMap::Scale(w, h, nw, nh); }});
    for (const Change& c : cases) {
        const int32_t w = 20, h = 13;
        std::unique_ptr<MCImage> image(Numbered(w, h));
        ASSERT_TRUE(c.run(*image));
        const MCPixelMap map = c.map(w, h, int32_t(image->GetWidth()), int32_t(image->GetHeight()));
        // The outermost ring is left out, so x runs from 1 to 18 and y from 1 to 11; each of these
        // pixels must land inside.
        for (int32_t y = 1; y + 1 < h; ++y) {
            for (int32_t x = 1; x + 1 < w; ++x) {
                const QPoint to = map.Map(QPoint(x, y));
                ASSERT_TRUE(map.Inside(to)) << c.name << " " << x << "," << y;
                const int32_t v = ValueAt(*image, to);
                // The width of 20 keeps x below 100, so the value splits cleanly: 305 is column 5,
                // row 3. A read of -1 gives column -1, at least 2 away from any x tested here.
                EXPECT_LE(std::abs(v % 100 - x), 1) << c.name << " " << x << "," << y << " " << v;
                EXPECT_LE(std::abs(v / 100 - y), 1) << c.name << " " << x << "," << y << " " << v;
            }
        }
    }
}

TEST(EditableFrame, GeometryImagesCarryTheAnnotationHistoryBackAndForth)
{
    frametest::EnsureGuiApp();
    MCEditableFrame frame(Numbered(8, 6));
    frame.m_Annotations.AddArrow(QPoint(1, 1), QPoint(6, 4));
    frame.m_Annotations.AddDistance(QPoint(7, 0), QPoint(2, 5));
    const int32_t arrowId = frame.m_Annotations.GetAt(0)->m_nId;

    // A crop cuts the distance away; a flip after it; both undone, the distance is back as it was.
    MCImage* cut = new MCImage(*frame.GetImage());
    // Columns 0 to 6 and rows 0 to 4 remain. The distance from (7, 0) to (2, 5) has both ends
    // outside, while the arrow fits, hence the 1 returned below.
    ASSERT_TRUE(cut->Crop(0, 0, 6, 4));
    EXPECT_EQ(frame.SetGeometryImage(cut, MCPixelMap::Shift(8, 6, 0, 0, 7, 5), nullptr), 1);
    ASSERT_EQ(frame.m_Annotations.GetCount(), 1);
    MCImage* flipped = new MCImage(*cut);
    ASSERT_TRUE(flipped->FlipHorizontal());
    EXPECT_EQ(frame.SetGeometryImage(flipped, MCPixelMap::FlipHorizontal(7, 5), nullptr), 0);
    // On a width of 7 the flip sends x to 6 - x, so (1, 1) becomes (5, 1).
    EXPECT_EQ(frame.m_Annotations.GetAt(0)->m_Points[0], QPoint(5, 1));
    EXPECT_EQ(frame.m_Annotations.GetAt(0)->m_nImageWidth, 7);
    // The earlier snapshot (the arrow alone) lies on the new grid as well.
    frame.m_Annotations.UndoState();
    ASSERT_EQ(frame.m_Annotations.GetCount(), 1);
    EXPECT_EQ(frame.m_Annotations.GetAt(0)->m_Points[1], QPoint(0, 4));
    frame.m_Annotations.RedoState();
    frame.Undo();
    frame.Undo();
    ASSERT_EQ(frame.m_Annotations.GetCount(), 2);
    EXPECT_EQ(frame.m_Annotations.GetAt(0)->m_nId, arrowId);
    EXPECT_EQ(frame.m_Annotations.GetAt(1)->m_Points[0], QPoint(7, 0));
    EXPECT_EQ(frame.m_Annotations.GetAt(1)->m_nImageWidth, 8);

    // Redo, an object added on the flipped grid, then undo: it goes back by the inverse map.
    frame.Redo();
    frame.Redo();
    ASSERT_EQ(frame.m_Annotations.GetCount(), 1);
    frame.m_Annotations.AddArrow(QPoint(6, 0), QPoint(0, 4));
    frame.Undo();
    ASSERT_EQ(frame.m_Annotations.GetCount(), 2);
    // Added at (6, 0) and (0, 4) after the flip; 6 - x gives (0, 0) and (6, 4).
    EXPECT_EQ(frame.m_Annotations.GetAt(1)->m_Points[0], QPoint(0, 0));
    EXPECT_EQ(frame.m_Annotations.GetAt(1)->m_Points[1], QPoint(6, 4));
    // Compares pointers: undo must bring back the same image object, not an equal copy.
    EXPECT_EQ(frame.GetImage(), cut);
}
