// The overlays as the grabbed view shows them: marching ants by phase, kept selections, arrow
// heads, distance lines and labels, angle arcs and ultrasound region frames; and the distance
// labels against what pydicom computes from the fixtures.
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <vector>

#include "app/base/appshell.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "overlays/overlaydrawing.h"
#include "view/viewtest.h"

using namespace viewtest;

namespace {

// The script runs on the first call and its output is shared by all later ones. Tests that draw
// only generated pictures never call this, so they do not depend on Python.
const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_overlay_fixtures.py");
    return f;
}

// name -> (main, second) from expected.txt.
std::pair<QString, QString> Expected(const QString& name)
{
    // A missing file or an unknown name gives two empty strings, which is why callers assert that
    // the main text is not empty before comparing.
    QFile f(Fixtures().file("expected.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        const QStringList parts = line.split('\t');
        // The parts are not trimmed, because the labels begin and end with a space that belongs to
        // the comparison. value(2) is empty when the line has no second label.
        if (parts.size() >= 2 && parts[0] == name) return {parts[1], parts.value(2)};
    }
    return {};
}

// The application shell is global state, so the tool and the four display switches are set anew
// before each test. A test may therefore switch something off without restoring it.
class Overlays : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterOverlayPainters();
        AppShell().m_nCurrentTool = 1;
        AppShell().m_bShowSelections = AppShell().m_bShowROIs = true;
        AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = true;
    }
    void TearDown() override { AppShell().m_nCurrentTool = 1; }

    // A flat grey 100 x 50 picture in a 400 x 300 view: at zoom 1 image (0, 0) is client (150, 125).
    static MCImage* Flat() { return MakeGrey8(100, 50, [](uint32_t, uint32_t) { return uint8_t(100); }); }
    // Converting to RGB32 gives every grab the same format, so pixels compare directly with qRgb
    // values and whole images with each other.
    static QImage Grab(DocView& dv) { return dv.view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Pins down what would otherwise depend on defaults, so that pixels can be predicted. The
    // colour is 0xRRGGBB here: 0xFF0000 is expected to draw red. The object is returned so that
    // calls can be nested.
    static MCAnnotationObject* Styled(MCAnnotationObject* o, uint32_t color)
    {
        o->m_nColor = color;
        o->m_nFontSize = 12;
        o->m_nLineWidth = 1;
        if (o->m_pFont) o->m_pFont->m_strFaceName = QStringLiteral("DejaVu Sans");
        return o;
    }
    // ImageToClient overwrites x and y in place. The result depends on the current zoom, so it
    // must be asked for again after each SetZoom.
    static QPoint Client(DocView& dv, QPoint image)
    {
        int x = image.x(), y = image.y();
        dv.view->ImageToClient(0, x, y);
        return {x, y};
    }
};

TEST_F(Overlays, AntsFollowThePhaseSixWhiteSixBlack)
{
    DocView dv(Flat(), 400, 300);
    MCEditableFrame* f = dv.doc->GetCurrentFrame();
    MCRegionRect r{10, 10, 60, 30};
    // Sets the region directly on the frame, so the view is then told by hand to look again at
    // whether it should animate.
    f->m_Selection.SetRectangle(r);
    dv.view->UpdateSelectionAnimation();
    ASSERT_TRUE(dv.view->m_bSelectionAnimated);
    const int row = 125 + 10;   // the top edge
    std::map<int, QImage> shots;
    for (int phase : {0, 1, 6, 7}) {
        // The phase is set directly, which keeps the shots independent of the timer.
        dv.view->m_nDashPhase = phase;
        shots[phase] = Grab(dv);
    }
    // Outline pixels on the top edge whose X + Y is a multiple of 12: black, white, white, black.
    const std::map<int, QRgb> expected = {{0, qRgb(0, 0, 0)}, {1, qRgb(255, 255, 255)},
                                          {6, qRgb(255, 255, 255)}, {7, qRgb(0, 0, 0)}};
    int checked = 0;
    for (int x = 150 + 12; x < 150 + 58; ++x) {
        // With row = 135 this keeps x = 165, 177, 189 and 201, since 165 + 135 = 300 = 25 * 12.
        if ((x + row) % 12) continue;
        for (const auto& [phase, colour] : expected) EXPECT_EQ(shots[phase].pixel(x, row), colour) << phase << " " << x;
        ++checked;
    }
    // Makes sure that the loop really compared something and did not skip every column.
    EXPECT_GE(checked, 3);
    // Runs of six along the edge, one pixel further per phase.
    for (int x = 150 + 20; x < 150 + 50; ++x) {
        // One phase further moves the pattern one pixel to the right, six phases move it by six,
        // and pixels six apart always differ: together that is a period of 12, half white and half
        // black.
        EXPECT_EQ(shots[1].pixel(x, row), shots[0].pixel(x - 1, row)) << x;
        EXPECT_EQ(shots[7].pixel(x, row), shots[1].pixel(x - 6, row)) << x;
        EXPECT_NE(shots[0].pixel(x, row), shots[0].pixel(x + 6, row)) << x;
    }
    // Inside the selection the image stays.
    EXPECT_EQ(shots[0].pixel(150 + 30, 125 + 20), dv.Bitmap(0).pixel(30, 20));
}

// The 75 ms tick repaints only the outline's rectangle, over the cached picture, and leaves
// the same pixels as a full repaint at the new phase.
TEST_F(Overlays, TickRepaintsOnlyTheOutlineRectangleAsAFullRepaintWould)
{
    // Notes the region of each paint event and passes the event on, so the view still paints as
    // usual.
    struct PaintRegions : QObject {
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(e)->region());
            return QObject::eventFilter(o, e);
        }
        std::vector<QRegion> regions;
    } paints;
    DocView dv(Flat(), 400, 300);
    dv.view->show();
    MCRegionRect r{10, 10, 60, 30};
    dv.doc->GetCurrentFrame()->m_Selection.SetRectangle(r);
    dv.view->UpdateSelectionAnimation();
    // Lets the paints caused by show() finish before the filter goes in, as they would be counted
    // as the tick's.
    QApplication::processEvents();
    const QImage phase0 = Grab(dv);

    dv.view->installEventFilter(&paints);
    // Calls the timer handler directly instead of waiting 75 ms. The filter is in place only
    // around this tick, because grabbing the view sends paint events too.
    dv.view->OnTimer(vlshell::kTimerSelectionAnimation);
    QApplication::processEvents();
    dv.view->removeEventFilter(&paints);
    ASSERT_EQ(paints.regions.size(), 1u);
    const QImage phase1 = Grab(dv);
    // Every changed pixel is inside the repainted rectangle, which is the outline's bounds and a pen width.
    QRect changed;
    // Collects the bounding box of all pixels that differ between the two phases.
    for (int y = 0; y < phase0.height(); ++y)
        for (int x = 0; x < phase0.width(); ++x)
            if (phase0.pixel(x, y) != phase1.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty());
    const QRegion& region = paints.regions[0];
    EXPECT_EQ(region.rectCount(), 1);
    // The region is bounded from both sides: it must cover every changed pixel and may reach at
    // most two pixels beyond them, so repainting the whole view would fail.
    EXPECT_TRUE(region.boundingRect().contains(changed));
    EXPECT_TRUE(changed.adjusted(-2, -2, 2, 2).contains(region.boundingRect()));

    // The tick's paint over the picture of phase 0 gives the full repaint of phase 1.
    dv.view->m_nDashPhase = 0;
    QImage ticked = Grab(dv);
    // Confirms that setting the phase back gives exactly the first picture, so that the paint
    // below starts from a known state.
    ASSERT_EQ(ticked, phase0);
    dv.view->OnTimer(vlshell::kTimerSelectionAnimation);
    // Checked before rendering, so that the comparison is known to go through the tick's paint and
    // not an ordinary full one.
    ASSERT_TRUE(dv.view->m_bOutlineTick);
    // The target offset equals the region's top left corner, so the pixels land where they belong.
    // Everything outside the region remains from phase 0, and equality with phase 1 therefore
    // shows that nothing out there needed repainting.
    dv.view->render(&ticked, region.boundingRect().topLeft(), region);
    EXPECT_EQ(ticked, phase1);
}

TEST_F(Overlays, KeptSelectionsInTheirColoursNoneForTheWholeImage)
{
    DocView dv(Flat(), 400, 300);
    MCEditableFrame* f = dv.doc->GetCurrentFrame();
    // Each rectangle is made the selection first and then copied into the kept list; the third
    // covers the full 100 x 50 picture.
    for (MCRegionRect r : {MCRegionRect{10, 10, 30, 30}, MCRegionRect{50, 10, 70, 30}, MCRegionRect{0, 0, 99, 49}}) {
        f->m_Selection.SetRectangle(r);
        f->AddKeptSelection(new MCRegion(&f->m_Selection));
    }
    // Without this the last rectangle would still be the active selection, and its own outline
    // would run along the border checked below.
    f->m_Selection.Deselect();
    const QImage shot = dv.Paint();
    const auto colour = [](int i) {
        return qRgb(KeptSelectionColors[i].r, KeptSelectionColors[i].g, KeptSelectionColors[i].b);
    };
    // (20, 10) lies on the top edge of the first rectangle and (60, 30) on the bottom edge of the
    // second. Each takes the colour at its index in the table.
    EXPECT_EQ(shot.pixel(150 + 20, 125 + 10), colour(0));
    EXPECT_EQ(shot.pixel(150 + 60, 125 + 30), colour(1));
    // The picture is one flat grey, so one sample serves for every position.
    const QRgb image = dv.Bitmap(0).pixel(0, 0);
    EXPECT_EQ(shot.pixel(150 + 20, 125 + 20), image);
    // The whole-image one draws nothing along the image's border.
    for (int x : {150, 175, 249}) EXPECT_EQ(shot.pixel(x, 125), image) << x;
    AppShell().m_bShowROIs = false;
    EXPECT_EQ(dv.Paint().pixel(150 + 20, 125 + 10), image);
}

TEST_F(Overlays, ArrowHeadIsFifteenPixelsAtZoomOneAndSevenAtHalf)
{
    DocView dv(MakeGrey8(200, 100, [](uint32_t, uint32_t) { return uint8_t(100); }), 400, 300);
    Styled(dv.doc->GetCurrentFrame()->m_Annotations.AddArrow({40, 50}, {160, 50}), 0x00FF00);
    const QRgb green = qRgb(0, 255, 0);
    // An offset in client pixels from the arrow's tip, and whether the head covers it at that
    // zoom.
    struct Probe {
        double zoom;
        int dx, dy;
        bool inside;
    };
    // At zoom 1 the head covers (14, 7), but not (17, 5) beyond its length or (14, 9) beside it.
    // At 0.5 it covers (6, 3), but not (9, 3) or (6, 5): 15 halved is 7.5, drawn as 7.
    for (Probe c : {Probe{1.0, 14, 7, true}, Probe{1.0, 9, 5, true}, Probe{1.0, 17, 5, false}, Probe{1.0, 14, 9, false},
                    Probe{0.5, 6, 3, true}, Probe{0.5, 9, 3, false}, Probe{0.5, 6, 5, false}}) {
        dv.view->SetZoom(c.zoom, true);
        const QImage shot = dv.Paint();
        const QPoint tip = Client(dv, {40, 50});
        // The shaft runs level from the tip, so the head must look the same above and below it.
        for (int sign : {-1, 1})
            EXPECT_EQ(shot.pixel(tip.x() + c.dx, tip.y() + sign * c.dy) == green, c.inside)
                << c.zoom << " " << c.dx << "," << sign * c.dy;
    }
}

TEST_F(Overlays, DistanceLabelSitsInTheGapOfItsLine)
{
    DocView dv(MakeGrey8(200, 100, [](uint32_t, uint32_t) { return uint8_t(100); }), 400, 300);
    // Unit 2 labels in pixels, so the text is known without any spacing: the line is 100 pixels
    // long.
    dv.view->m_nMeasurementUnits = 2;
    MCAnnotationObject* o = Styled(dv.doc->GetCurrentFrame()->m_Annotations.AddDistance({50, 50}, {150, 50}), 0xFF0000);
    const QImage shot = dv.Paint();
    const QPoint q1 = Client(dv, {50, 50}), q2 = Client(dv, {150, 50});
    const QRgb red = qRgb(255, 0, 0);
    // The label in the same font, its cell centred on the line in the gap.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    // Without antialiasing each glyph pixel is pure white in the reference and can be matched
    // exactly against pure red in the view.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics fm(font);
    const QString text = QStringLiteral(" 100px ");
    // The gap is as wide as the text with its spaces, and what is left of the 100 pixels is split
    // evenly: gap is the length of line on each side.
    const int W = fm.horizontalAdvance(text), gap = (100 - W) / 2;
    QImage ref(shot.size(), QImage::Format_RGB32);
    ref.fill(Qt::black);
    {
        QPainter p(&ref);
        p.setFont(font);
        p.setPen(Qt::white);
        // drawText takes the baseline. The top of the cell is half the font height above the line,
        // rounded up, and the ascent leads from there to the baseline; a height of 15 would put
        // the top 8 pixels above the line.
        p.drawText(QPoint(q1.x() + gap, q1.y() - (fm.height() + 1) / 2 + fm.ascent()), text);
    }
    int glyph = 0;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x)
            if (ref.pixel(x, y) == qRgb(255, 255, 255)) {
                ++glyph;
                // Only the glyph pixels are compared, so the background may be anything. ASSERT
                // stops at the first mismatch instead of reporting every pixel.
                ASSERT_EQ(shot.pixel(x, y), red) << x << "," << y;
            }
    // Guards against an empty reference, with which the loop above would pass without comparing
    // anything.
    EXPECT_GT(glyph, 20);
    // The line runs to both ends, with end marks, and leaves the gap.
    EXPECT_EQ(shot.pixel(q1.x() + 2, q1.y()), red);
    EXPECT_EQ(shot.pixel(q2.x() - 2, q2.y()), red);
    // Three pixels up and to the left of the end point, off the line itself, so only the end mark
    // can have coloured it.
    EXPECT_EQ(shot.pixel(q1.x() - 3, q1.y() - 3), red);
    EXPECT_NE(shot.pixel(q1.x() + gap + 1, q1.y()), red);   // the label's leading space
    // A font size that truncates to 0 at the tile zoom draws no label, but the line is kept.
    o->m_nFontSize = 1;
    dv.view->SetZoom(0.5, true);
    const QImage small = dv.Paint();
    const QPoint s1 = Client(dv, {50, 50}), s2 = Client(dv, {150, 50});
    int marked = 0;
    for (int x = s1.x(); x <= s2.x(); ++x) marked += small.pixel(x, s1.y()) == red;
    // Both ends count, hence the + 1.
    EXPECT_EQ(marked, s2.x() - s1.x() + 1);   // unbroken: no label, no gap
    // Looks for traces of a label above and below the middle of the line, leaving out the three
    // rows on each side next to the line itself.
    for (int y = s1.y() - 8; y <= s1.y() + 8; ++y)
        if (y < s1.y() - 3 || y > s1.y() + 3) {
            EXPECT_NE(small.pixel((s1.x() + s2.x()) / 2, y), red) << y;
        }
}

TEST_F(Overlays, AngleArcOnlyBetweenRaysOfDifferentDirections)
{
    DocView dv(MakeGrey8(200, 100, [](uint32_t, uint32_t) { return uint8_t(100); }), 400, 300);
    MCEditableFrame* f = dv.doc->GetCurrentFrame();
    // The first point is the vertex and the other two are the ray ends. Both rays point right
    // here, so there is no angle to draw an arc for.
    MCAnnotationObject* o = Styled(f->m_Annotations.AddAngle({100, 50}, {150, 50}, {180, 50}), 0x0000FF);
    const QRgb blue = qRgb(0, 0, 255);
    // Counts blue pixels in a window from 5 to 32 pixels above the vertex. Starting 5 above keeps
    // level rays out, and the columns within 2 of the vertex are left out for the upward ray.
    const auto arcPixels = [&](const QImage& shot) {
        const QPoint v = Client(dv, {100, 50});
        int n = 0;
        for (int y = v.y() - 32; y <= v.y() - 5; ++y)
            for (int x = v.x() - 32; x <= v.x() + 32; ++x)
                if (std::abs(x - v.x()) > 2) n += shot.pixel(x, y) == blue;   // not the upward ray
        return n;
    };
    EXPECT_EQ(arcPixels(dv.Paint()), 0);
    o->m_Points[2] = QPoint(50, 50);   // the second ray the other way: a half circle above or below
    const int above = arcPixels(dv.Paint());
    o->m_Points[2] = QPoint(100, 10);  // straight up: the quarter from right to up
    const int quarter = arcPixels(dv.Paint());
    EXPECT_GT(quarter, 20);
    // Only the area above the vertex is counted, so a half circle drawn underneath would give 0
    // here and fail.
    EXPECT_GT(above, quarter);   // counter-clockwise from the right ray: over the top
}

TEST_F(Overlays, TextsAndSlantedLabelsDrawInTheirColours)
{
    DocView dv(MakeGrey8(200, 100, [](uint32_t, uint32_t) { return uint8_t(100); }), 400, 300);
    MCAnnotationList& list = dv.doc->GetCurrentFrame()->m_Annotations;
    MCAnnotationObject* text = Styled(list.AddText(QStringLiteral("Left kidney")), 0xFFFF00);
    // Has to come after Styled, which sets the size to 12.
    text->m_nFontSize = 14;
    text->m_rcText = {0, 0, 90, 18};   // the extent the annotation commands measure
    text->m_nOffsetX = 10;
    text->m_nOffsetY = 8;
    Styled(list.AddDistance({30, 90}, {130, 40}), 0xFF00FF);
    MCAnnotationObject* angle = Styled(list.AddAngle({150, 80}, {190, 80}, {170, 40}), 0x00FFFF);
    // Puts the angle's label at image (160, 84), inside the area counted for its colour below.
    angle->m_nOffsetX = 160;
    angle->m_nOffsetY = 84;
    Styled(list.AddArrow({60, 30}, {20, 60}), 0x00FF00);
    dv.view->m_nMeasurementUnits = 2;
    const QImage shot = Grab(dv);
    // Counts pixels of exactly one colour in a client rectangle, edges included. Each object has a
    // colour of its own, so overlapping areas do not disturb each other.
    const auto count = [&](QRgb c, QRect area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += shot.pixel(x, y) == c;
        return n;
    };
    const QPoint t = Client(dv, {10, 8});
    // The limits are well below a full drawing: they show that each object appears in its place
    // and colour, without fixing the exact glyph shapes.
    EXPECT_GT(count(qRgb(255, 255, 0), QRect(t, QSize(60, 16))), 20);      // the text's glyphs
    EXPECT_GT(count(qRgb(255, 0, 255), QRect(Client(dv, {30, 40}), Client(dv, {130, 90}))), 100);
    EXPECT_GT(count(qRgb(0, 255, 255), QRect(Client(dv, {140, 30}), Client(dv, {199, 99}))), 60);
    const QString shots = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) shot.save(QDir(shots).filePath(QStringLiteral("overlays.png")));
}

TEST_F(Overlays, DistanceLabelsByUnit)
{
    DocView dv(MakeGrey8(200, 100, [](uint32_t, uint32_t) { return uint8_t(100); }), 400, 300);
    dv.doc->m_dPixelSpacingRow = dv.doc->m_dPixelSpacingColumn = 0.5;
    MCAnnotationObject* o = dv.doc->GetCurrentFrame()->m_Annotations.AddDistance({20, 30}, {120, 30});
    // 100 pixels x 0.5 mm are 50 mm or 5 cm. Unit 3, which the ultrasound test uses for its region
    // labels, falls back to pixels in this document without regions.
    const char* expected[] = {" 50.00mm ", " 5.00cm ", " 100px ", " 100px "};
    for (int units = 0; units < 4; ++units)
        EXPECT_EQ(DistanceLabelText(*dv.doc, units, *o).main, QString::fromLatin1(expected[units])) << units;
}

TEST_F(Overlays, DistanceInMillimetresTakesTheRowSpacingForRows)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(Fixtures().made());
    DocView dv(Fixtures().file("spacing.dcm"), 400, 300);
    ASSERT_TRUE(dv.Loaded());
    // The line spans 30 columns and 40 rows. As the two differ, swapping the row and column
    // spacing changes the length whenever the spacings are unequal.
    MCAnnotationObject* o = dv.doc->GetCurrentFrame()->m_Annotations.AddDistance({10, 10}, {40, 50});
    const auto [main, second] = Expected(QStringLiteral("spacing_mm"));
    ASSERT_FALSE(main.isEmpty());
    EXPECT_EQ(DistanceLabelText(*dv.doc, 0, *o).main, main);
}

TEST_F(Overlays, UltrasoundLabelsAndRegionFrames)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(Fixtures().made());
    DocView dv(Fixtures().file("us3.dcm"), 400, 300);
    ASSERT_TRUE(dv.Loaded());
    ASSERT_TRUE(dv.doc->IsUltrasound());
    CDicomHeader* h = dv.doc->GetCurrentHeader();
    ASSERT_EQ(h->m_USRegions.GetCount(), 3u);
    MCAnnotationList& list = dv.doc->GetCurrentFrame()->m_Annotations;
    // Region numbers count from 1 here, as in m_nUSRegion; dx and dy are the line's extent in
    // pixels and also form the name looked up in expected.txt.
    struct Case {
        int region, dx, dy;
    };
    for (Case c : {Case{1, 30, 40}, Case{2, 20, 0}, Case{2, 20, 10}, Case{3, 0, 10}, Case{3, 30, 20}}) {
        MCAnnotationObject* o = list.AddDistance({5, 5}, {5 + c.dx, 5 + c.dy});
        o->m_nUSRegion = static_cast<uint64_t>(c.region);
        const auto [main, second] = Expected(QStringLiteral("us_%1_%2_%3").arg(c.region).arg(c.dx).arg(c.dy));
        ASSERT_FALSE(main.isEmpty());
        const MCDistanceLabel label = DistanceLabelText(*dv.doc, 3, *o);
        EXPECT_EQ(label.main, main) << c.region << " " << c.dx << "," << c.dy;
        EXPECT_EQ(label.second, second) << c.region << " " << c.dx << "," << c.dy;
    }
    MCAnnotationObject* gone = list.AddDistance({0, 0}, {30, 40});
    // With three regions neither 0 nor 4 names one, so the label falls back to the plain pixel
    // length: 30 and 40 give 50.00.
    for (uint64_t region : {0u, 4u}) {
        gone->m_nUSRegion = region;
        EXPECT_EQ(DistanceLabelText(*dv.doc, 3, *gone).main, QStringLiteral(" 50.00px ")) << region;
    }

    // Frames only with the distance tool: the current region green, the others red.
    const QPoint r1 = Client(dv, {0, 0}), r2 = Client(dv, {64, 0}), r3 = Client(dv, {0, 48});
    const QRgb image = dv.Bitmap(0).pixel(0, 0);
    // Tool 1 is still selected, so the place where the second region's top edge would run shows
    // the bare image.
    EXPECT_EQ(dv.Paint().pixel(r2.x() + 10, r2.y()), image);
    AppShell().m_nCurrentTool = 14;
    // This index counts from 0, unlike m_nUSRegion: 1 is the second region, the one starting at
    // (64, 0), and it is the one expected in green.
    h->m_USRegions.m_nCurrent = 1;
    const QImage shot = dv.Paint();
    EXPECT_EQ(QColor(shot.pixel(r1.x() + 10, r1.y())), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(r2.x() + 10, r2.y())), QColor(0, 192, 0));
    EXPECT_EQ(QColor(shot.pixel(r3.x(), r3.y() + 10)), QColor(255, 0, 0));
    // A region of no width is not framed.
    h->m_USRegions.GetAt(0)->nRegionMaxX1 = 0;
    // Probes the left edge, which did not move when the right one was set to 0, so it would still
    // be coloured if the frame were drawn.
    EXPECT_EQ(dv.Paint().pixel(r1.x(), r1.y() + 30), image);
}

}  // namespace
