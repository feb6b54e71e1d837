// The annotated frame as every export renders it: arrow heads, distance labels in a hole of
// their line or beside it, angle arcs between the legs, kept-selection outlines, and the
// rendering of a frame other than the current one on a file pydicom wrote.
#include "document/annotatedframe.h"

#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "view/viewtest.h"

#include <QDir>
#include <QImage>
#include <cmath>
#include <memory>
#include <numbers>

VL_WIDGET_TEST_APPLICATION("test_export");

namespace {

constexpr uint32_t kRed = 0xFF0000;     // annotation colours keep red in bits 16 to 23
constexpr uint32_t kGreen = 0x00FF00;

class AnnotatedFrame : public testing::Test {
protected:
    void SetUp() override
    {
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = true;
        AppShell().m_bShowROIs = true;
    }
    void TearDown() override { SetUp(); }
    vltest::ScratchDir m_dir;

    // The flat picture's grey as its display bitmap shows it.
    static QRgb Grey(CVarloDICOMDoc& doc) { return doc.m_ImageSet.GetDisplayBitmap(0)->pixel(0, 0); }
    // A flat grey 160 x 120 picture: no DICOM, so no corner texts, and a spacing of 1 mm.
    static std::unique_ptr<CVarloDICOMDoc> FlatDocument()
    {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        doc->m_ImageSet.SetSingleImage(viewtest::MakeGrey8(160, 120, [](uint32_t, uint32_t) { return uint8_t(100); }));
        return doc;
    }
    static MCAnnotationObject* Styled(MCAnnotationObject* o, uint32_t color)
    {
        o->m_nColor = color;
        o->m_nFontSize = 12;
        if (o->m_pFont) o->m_pFont->m_strFaceName = QStringLiteral("DejaVu Sans");
        return o;
    }
    // A multi-frame 16-bit file of pydicom opened into the document.
    void OpenMultiFrame(CVarloDICOMDoc& doc, int frames, int w, int h)
    {
        VL_REQUIRE_PYDICOM();
        const QString path = m_dir.file("frames.dcm");
        ASSERT_TRUE(viewtest::WriteMultiFrame(path, frames, w, h));
        ASSERT_TRUE(doc.OnOpenDocument(path));
    }
    static QImage Render(CVarloDICOMDoc& doc, uint32_t n = 0)
    {
        std::unique_ptr<QImage> out(doc.RenderAnnotatedFrame(n));
        return out ? *out : QImage();
    }
    // Whether any pixel within d of (x, y) has the colour.
    static bool Near(const QImage& img, int x, int y, QRgb c, int d = 1)
    {
        for (int j = y - d; j <= y + d; ++j)
            for (int i = x - d; i <= x + d; ++i)
                if (img.valid(i, j) && img.pixel(i, j) == c) return true;
        return false;
    }
};

TEST_F(AnnotatedFrame, ArrowHeadPointsAtTheFirstPointFourteenLongSixteenWide)
{
    auto doc = FlatDocument();
    Styled(doc->GetCurrentFrame()->m_Annotations.AddArrow(QPoint(20, 40), QPoint(120, 40)), kRed);
    const QImage img = Render(*doc);
    const QRgb kGrey = Grey(*doc);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.format(), QImage::Format_RGB888);
    const QRgb red = qRgb(255, 0, 0);
    // Near its base (13 pixels from the tip) the head spans about 16 pixels across the line.
    EXPECT_EQ(img.pixel(33, 40 - 7), red);
    EXPECT_EQ(img.pixel(33, 40 + 7), red);
    EXPECT_EQ(img.pixel(33, 40 - 10), kGrey);
    EXPECT_EQ(img.pixel(33, 40 + 10), kGrey);
    // Near the tip it is narrow, and past the head only the 4-pixel shaft remains.
    EXPECT_EQ(img.pixel(21, 40), red);
    EXPECT_EQ(img.pixel(22, 40 - 4), kGrey);
    EXPECT_EQ(img.pixel(80, 40), red);
    EXPECT_EQ(img.pixel(80, 40 - 4), kGrey);
    EXPECT_EQ(img.pixel(80, 40 + 4), kGrey);
    // The second point has no head.
    EXPECT_EQ(img.pixel(118, 40 - 5), kGrey);
}

// Along the line's row between the end squares: a run of background as wide as a label's
// leading blank shows a hole; a short distance is drawn whole with its label below it.
TEST_F(AnnotatedFrame, DistanceLabelSitsInAHoleOrBelowAShortLine)
{
    struct Case {
        QPoint p0, p1;
        bool hole;
    };
    for (const Case& c : {Case{{10, 60}, {150, 60}, true}, Case{{150, 60}, {10, 60}, true},
                          Case{{60, 60}, {90, 60}, false}}) {
        auto doc = FlatDocument();
        Styled(doc->GetCurrentFrame()->m_Annotations.AddDistance(c.p0, c.p1), kGreen);
        const QImage img = Render(*doc);
        const QRgb kGrey = Grey(*doc);
        ASSERT_FALSE(img.isNull());
        const QRgb green = qRgb(0, 255, 0);
        const int x0 = std::min(c.p0.x(), c.p1.x()), x1 = std::max(c.p0.x(), c.p1.x());
        int longestGap = 0, gap = 0;
        for (int x = x0 + 5; x <= x1 - 5; ++x) {
            gap = img.pixel(x, 60) == green ? 0 : gap + 1;
            longestGap = std::max(longestGap, gap);
        }
        int above = 0, below = 0;   // label pixels (smoothed glyphs too) off the line, within its span
        for (int y = 40; y < 80; ++y)
            for (int x = x0 + 5; x <= x1 - 5; ++x)
                if (img.pixel(x, y) != kGrey && std::abs(y - 60) > 1) (y < 60 ? above : below)++;
        if (c.hole) {
            EXPECT_GE(longestGap, 2) << c.p0.x();
            // The label is centred on the line: glyphs on both sides of it.
            EXPECT_GT(above, 20) << c.p0.x();
            EXPECT_GT(below, 5) << c.p0.x();
            EXPECT_EQ(img.pixel(x0 + 5, 60), green);
            EXPECT_EQ(img.pixel(x1 - 5, 60), green);
        } else {
            EXPECT_EQ(longestGap, 0);
            EXPECT_EQ(above, 0);
            EXPECT_GT(below, 20);
        }
        // The end squares: a 7 x 7 outline from three pixels up and left, whose pen, as GDI+'s,
        // covers one pixel more to the right and below.
        EXPECT_EQ(img.pixel(c.p0.x() - 3, 60 - 3), green);
        EXPECT_EQ(img.pixel(c.p0.x() + 4, 60 + 4), green);
        EXPECT_EQ(img.pixel(c.p0.x() + 5, 60 + 5), kGrey);
        EXPECT_EQ(img.pixel(c.p0.x(), 60 - 2), kGrey);
    }
}

TEST_F(AnnotatedFrame, AngleArcIsTheSmallerAngleBetweenTheLegs)
{
    struct Case {
        double leg1, leg2;   // leg directions, degrees counter-clockwise
        double on, off;      // a direction inside the arc, one outside
    };
    const QPoint v(80, 60);
    const auto at = [&](double deg, double r) {
        const double a = deg * std::numbers::pi / 180;
        return QPoint(int(std::lround(v.x() + r * std::cos(a))), int(std::lround(v.y() - r * std::sin(a))));
    };
    for (const Case& c : {Case{0, 90, 45, 225}, Case{90, 0, 45, 225}, Case{0, 200, -80, 100},
                          Case{170, 10, 90, 270}}) {
        auto doc = FlatDocument();
        Styled(doc->GetCurrentFrame()->m_Annotations.AddAngle(v, at(c.leg1, 50), at(c.leg2, 50)), kRed);
        const QImage img = Render(*doc);
        ASSERT_FALSE(img.isNull());
        const QPoint on = at(c.on, 30), off = at(c.off, 30);
        EXPECT_TRUE(Near(img, on.x(), on.y(), qRgb(255, 0, 0))) << c.leg1 << " " << c.leg2;
        EXPECT_FALSE(Near(img, off.x(), off.y(), qRgb(255, 0, 0), 2)) << c.leg1 << " " << c.leg2;
    }
    // Legs pointing the same way: no arc.
    auto doc = FlatDocument();
    Styled(doc->GetCurrentFrame()->m_Annotations.AddAngle(v, at(30, 50), at(30, 60)), kRed);
    const QImage img = Render(*doc);
    const QPoint side = at(50, 30);
    EXPECT_FALSE(Near(img, side.x(), side.y(), qRgb(255, 0, 0), 2));
}

TEST_F(AnnotatedFrame, KeptSelectionOutlinesInTheirColourButNotOfTheWholeImage)
{
    auto doc = FlatDocument();
    MCEditableFrame* frame = doc->GetCurrentFrame();
    MCRegionRect r{30, 20, 90, 70};
    frame->m_Selection.SetRectangle(r);
    frame->AddKeptSelection(frame->m_Selection.Snapshot());
    MCRegionRect all{0, 0, 159, 119};
    frame->m_Selection.SetRectangle(all);
    frame->AddKeptSelection(frame->m_Selection.Snapshot());
    const MCKeptColor k = KeptSelectionColors[0];
    const QImage img = Render(*doc);
    const QRgb kGrey = Grey(*doc);
    EXPECT_EQ(img.pixel(60, 20), qRgb(k.r, k.g, k.b));
    EXPECT_EQ(img.pixel(30, 45), qRgb(k.r, k.g, k.b));
    EXPECT_EQ(img.pixel(60, 45), kGrey);
    EXPECT_EQ(img.pixel(0, 60), kGrey);   // the whole-image selection has no outline drawn
    AppShell().m_bShowROIs = false;
    EXPECT_EQ(Render(*doc).pixel(60, 20), kGrey);
}

// Position 2 of a three-frame file while position 1 is current: the current position stays;
// with every toggle off the picture is the display bitmap itself, as 24-bit RGB and as a DIB.
TEST_F(AnnotatedFrame, OtherPositionRendersAndLeavesTheCurrentOne)
{
    CVarloDICOMDoc doc;
    OpenMultiFrame(doc, 3, 64, 48);
    if (HasFatalFailure() || IsSkipped()) return;
    doc.m_ImageSet.m_nCurrentPosition = 1;
    Styled(doc.GetFrameAt(2)->m_Annotations.AddArrow(QPoint(5, 5), QPoint(40, 40)), kRed);
    const QImage bitmap = *doc.m_ImageSet.GetDisplayBitmap(2);

    const QImage texts = Render(doc, 2);
    EXPECT_EQ(doc.m_ImageSet.m_nCurrentPosition, 1);
    EXPECT_EQ(texts.size(), bitmap.size());
    EXPECT_NE(texts, bitmap.convertToFormat(QImage::Format_RGB888));

    AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = false;
    const QImage plain = Render(doc, 2);
    EXPECT_EQ(plain, bitmap.convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(doc.m_ImageSet.m_nCurrentPosition, 1);

    std::unique_ptr<MCBitmap> dib(RenderAnnotatedFrameDib(doc, 2));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->GetSize(), 40u + 64u * 3u * 48u);   // 192-byte rows need no padding
    EXPECT_EQ(Render(doc, 3), QImage());               // past the last position
    EXPECT_EQ(RenderAnnotatedFrameDib(doc, 3), nullptr);
}

// Every kind over a pydicom frame with its corner texts, kept as screenshots/annotated_frame.png.
TEST_F(AnnotatedFrame, Screenshot)
{
    CVarloDICOMDoc doc;
    OpenMultiFrame(doc, 1, 320, 240);
    if (HasFatalFailure() || IsSkipped()) return;
    MCEditableFrame* frame = doc.GetCurrentFrame();
    MCAnnotationList& list = frame->m_Annotations;
    MCAnnotationObject* text = Styled(list.AddText(QStringLiteral("Lesion")), 0xFFFF00);
    text->m_nOffsetX = 200;
    text->m_nOffsetY = 60;
    Styled(list.AddArrow(QPoint(190, 70), QPoint(250, 110)), 0xFFFF00);
    Styled(list.AddDistance(QPoint(40, 200), QPoint(200, 150)), kGreen);
    Styled(list.AddDistance(QPoint(250, 140), QPoint(280, 200)), kGreen);
    MCAnnotationObject* angle = Styled(list.AddAngle(QPoint(90, 120), QPoint(150, 100), QPoint(60, 70)), 0x00FFFF);
    angle->SetText(QStringLiteral("71.6\u00B0"));
    angle->m_nOffsetX = 100;
    angle->m_nOffsetY = 90;
    MCRegionRect r{150, 20, 300, 90};
    frame->m_Selection.SetRectangle(r);
    frame->AddKeptSelection(frame->m_Selection.Snapshot());
    const QImage img = Render(doc);
    ASSERT_FALSE(img.isNull());
    QDir(QDir::currentPath()).mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(img.save(QDir::current().filePath(QStringLiteral("screenshots/annotated_frame.png"))));
}

}  // namespace
