// The curves and gamma dialogs offscreen over one-picture documents: channels offered, the
// curve control driven with the mouse, previews equal to the engine's result, Cancel restoring
// the starting image, the gamma sliders and spins with and without sync, and screenshots.
#include "imgcmd/dlgcurves.h"
#include "imgcmd/dlggamma.h"
#include "imgcmd/curvetables.h"
#include "imgcmd/imgcmd.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "frame/editableframe.h"
#include "imgcmdfixtures.h"
#include "support/qtapptest.h"

#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "dialogtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace dialogtest;
using namespace vlimgcmd;

namespace {

// The 768 pixels step by 7 modulo 256. Since 7 and 256 share no factor, each grey value occurs
// exactly three times, so the picture spans the whole range 0 to 255.
MCImage* Grey8()
{
    std::vector<uint8_t> px(size_t(32) * 24);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(i * 7 % 256);
    MCImage* image = new MCImage(px.data(), 32, 24, 8, false, 128, 256);
    UpdateImageBlockRange(image->GetBlock());
    return image;
}

// The 120 pixels change in each channel without wrapping: the first byte runs from 20 to 139, the
// second from 200 down to 81 and the third from 0 to 238. Channels that differ this way make a
// swapped table or gamma show up in the pixel comparison.
MCImage* Colour24()
{
    std::vector<uint8_t> px(size_t(12) * 10 * 3);
    for (size_t i = 0; i < px.size() / 3; ++i) {
        px[3 * i] = uint8_t(20 + i);
        px[3 * i + 1] = uint8_t(200 - i);
        px[3 * i + 2] = uint8_t(i * 2);
    }
    return new MCImage(px.data(), 12, 10, 24, false, 128, 256);
}

// A linear ramp over 1024 pixels that ends exactly on both limits. With 100 and 1123 the step is
// 1, so each of the 1024 values occurs once; equal limits give a flat picture. The high limit must
// not be below the low one, because the product with i is computed unsigned and would wrap.
MCImage* Grey16(uint16_t low, uint16_t high)
{
    std::vector<uint16_t> px(size_t(32) * 32);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint16_t(low + (high - low) * i / (px.size() - 1));
    MCImage* image = new MCImage(reinterpret_cast<uint8_t*>(px.data()), 32, 32, 16, false, 600, 1200);
    UpdateImageBlockRange(image->GetBlock());
    return image;
}

// One document, its starting image and a shown dialog. The member order matters: members are
// destroyed in reverse, so the dialog goes before the document it was given a pointer to.
template <typename Dialog>
struct Opened {
    explicit Opened(MCImage* image)
    {
        // The document has to hold the image before the dialog is wired up, since the starting
        // image handed to the dialog is read back from the document.
        doc.m_ImageSet.SetSingleImage(image);
        start = doc.GetCurrentImage();
        dialog.SetDocument(&doc);
        dialog.SetStartingImage(start);
        dialog.show();
    }
    CVarloDICOMDoc doc;
    MCImage* start = nullptr;
    Dialog dialog;
};

// The curve control takes the simulated mouse events directly, so positions passed to it are in
// its own client coordinates, the same ones GraphRect uses.
QWidget* Control(QWidget* dialog) { return Child<QWidget>(dialog, "1059"); }

// The client position of an inner control point, inside its 8-pixel hit box.
QPoint PointAt(MCDlgCurves& d, int index)
{
    // Curve points are fractions from 0 to 1, with y counted upwards from the bottom edge. In a
    // rectangle from (10, 20) to (265, 275) the point (0.5, 0.5) lies at (138, 147), and the 3
    // added pixels make the click (141, 150). The index must name an existing point of the channel
    // being edited.
    const MCGraphRect& g = d.Editor().GraphRect();
    const MCCurvePoints& p = d.Editor().Points(d.Editor().Channel());
    return {g.left + int(std::trunc(p.x[size_t(index)] * (g.right - g.left) + 0.5)) + 3,
            g.bottom - int(std::trunc(p.y[size_t(index)] * (g.bottom - g.top) + 0.5)) + 3};
}

// The start must lie in a point's hit box, or the press picks up nothing. The point moves by the
// difference between the two positions, so the 3-pixel offset from PointAt cancels out.
void Drag(QWidget* control, QPoint from, QPoint to)
{
    QTest::mousePress(control, Qt::LeftButton, {}, from);
    QTest::mouseMove(control, to);
    QTest::mouseRelease(control, Qt::LeftButton, {}, to);
}

// The result of the save is not checked, so a folder that can't be written to doesn't fail the
// test.
void SaveShot(QWidget* w, const char* name)
{
    w->grab().toImage().save(QStringLiteral("/tmp/vl_%1.png").arg(QString::fromLatin1(name)));
}

}  // namespace

TEST(CurvesDialog, GreyImageOffersLuminosityAndTheStraightTable)
{
    Opened<MCDlgCurves> o(Grey8());
    QComboBox* channel = Child<QComboBox>(&o.dialog, "1191");
    // This stops the test before itemText is read from an unexpected list; a grey image has no
    // red, green or blue entries.
    ASSERT_EQ(channel->count(), 1);
    EXPECT_EQ(channel->itemText(0), QStringLiteral("Luminosity"));
    ASSERT_EQ(o.dialog.Luminosity().size(), 256u);
    // Entry i should be i / 255, so entry 128 is about 0.502. The small tolerance leaves room for
    // rounding in the spline the table is sampled from.
    for (size_t i = 0; i < 256; ++i)
        EXPECT_NEAR(o.dialog.Luminosity()[i], double(i) / 255, 1e-12);
    EXPECT_FALSE(o.dialog.Editor().GraphRect().IsEmpty());
    EXPECT_TRUE(o.dialog.UpdateCurves(true));
}

TEST(CurvesDialog, MouseDragsInsertsAndRemovesOnTheCurveControl)
{
    Opened<MCDlgCurves> o(Grey8());
    MCDlgCurves& d = o.dialog;
    QWidget* control = Control(&d);
    const MCGraphRect g = d.Editor().GraphRect();
    // Integer division gives whole pixels, so the expected rise is dy over the height and not
    // exactly 0.1. A height of 255 gives dy = 25 and a new y of 0.5 + 25 / 255, about 0.598.
    const int dy = (g.bottom - g.top) / 10;
    QPoint p = PointAt(d, 1);
    Drag(control, p, p + QPoint(0, -dy));
    EXPECT_NEAR(d.Editor().Points(0).y[1], 0.5 + double(dy) / (g.bottom - g.top), 1e-12);
    // Entry 128 sits almost under the moved point, so it should be near 0.6; the looser bound only
    // proves that the table was rebuilt during the drag.
    EXPECT_GT(d.Luminosity()[128], 0.55);
    const std::vector<double> kept = d.Luminosity();
    // Far above the top: the curve would pass 1, so the drag is undone.
    p = PointAt(d, 1);
    // A full height upwards would put the point near 1.6. Both the point and the table must be as
    // they were, the table to the last bit.
    Drag(control, p, p + QPoint(0, -(g.bottom - g.top)));
    EXPECT_NEAR(d.Editor().Points(0).y[1], 0.5 + double(dy) / (g.bottom - g.top), 1e-12);
    EXPECT_EQ(d.Luminosity(), kept);

    // Right click on the only inner point removes nothing.
    QTest::mousePress(control, Qt::RightButton, {}, PointAt(d, 1));
    // Three points are the minimum: the two ends and one inner point.
    EXPECT_EQ(d.Editor().Points(0).Count(), 3);
    // Double click on the curve a quarter along: a new point; on a point: nothing.
    const int k = 64;
    // This is the pixel of table entry 64. Its height comes from the table because the earlier
    // drag has bent the curve away from the diagonal.
    QPoint on(g.left + int(std::trunc(double(g.right - g.left) / 255 * k + 0.5)),
              g.bottom - int(std::trunc((g.bottom - g.top) * d.Luminosity()[k] + 0.5)));
    QPoint snapped;
    // The hit test reports in snapped the position it settled on, which can differ from the click.
    // The new point's expected coordinates are worked out from that position.
    ASSERT_TRUE(d.HitTestCurve(on + QPoint(2, 2), snapped));
    // Over the curve the control shows its own cursor, elsewhere the default one.
    QTest::mouseMove(control, on + QPoint(2, 2));
    // Qt sets this attribute in setCursor and clears it in unsetCursor, so it tells an own cursor
    // from an inherited one.
    EXPECT_TRUE(control->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(control->cursor().shape(), Qt::BitmapCursor);
    // The curve ends at the top right, so the bottom right corner is well away from it.
    QTest::mouseMove(control, QPoint(g.right - 5, g.bottom - 5));
    EXPECT_FALSE(control->testAttribute(Qt::WA_SetCursor));
    QTest::mouseDClick(control, Qt::LeftButton, {}, on + QPoint(2, 2));
    // The new point goes in by x order, at about a quarter, and takes index 1. The old middle
    // point moves to index 2, which is why the next clicks aim there.
    ASSERT_EQ(d.Editor().Points(0).Count(), 4);
    // An inserted point lies 4 pixels right of and 4 above the snapped position. In a graph 255
    // pixels wide, a snap 60 pixels from the left edge gives x = 64 / 255.
    EXPECT_NEAR(d.Editor().Points(0).x[1], double(snapped.x() - g.left + 4) / (g.right - g.left), 1e-12);
    EXPECT_NEAR(d.Editor().Points(0).y[1], double(g.bottom - snapped.y() + 4) / (g.bottom - g.top), 1e-12);
    QTest::mouseDClick(control, Qt::LeftButton, {}, PointAt(d, 2));
    EXPECT_EQ(d.Editor().Points(0).Count(), 4);
    // Four points: a right click takes the clicked one.
    QTest::mousePress(control, Qt::RightButton, {}, PointAt(d, 2));
    EXPECT_EQ(d.Editor().Points(0).Count(), 3);
    // The graph shows the black curve and its points on the pale work area.
    const QImage picture = static_cast<MCCurveGraphBox*>(control)->Picture();
    EXPECT_EQ(picture.size(), control->size() - QSize(10, 10));
    EXPECT_EQ(picture.pixelColor(1, picture.height() - 1), QColor(255, 255, 220));
    // PointAt aims 3 pixels inside the hit box, so those are taken off again to reach the pixel of
    // the point itself.
    const QPoint c = PointAt(d, 1) - QPoint(3, 3);
    EXPECT_EQ(picture.pixelColor(c), QColor(0, 0, 0));
    SaveShot(&d, "curves_367");
}

TEST(CurvesDialog, OkWithoutPreviewAppliesOnceCancelAfterPreviewRestores)
{
    {
        Opened<MCDlgCurves> o(Grey8());
        // Writing to the points directly bypasses the mouse handling, so UpdateCurves has to
        // follow to rebuild the table.
        o.dialog.Editor().Points(0).y[1] = 0.6;
        ASSERT_TRUE(o.dialog.UpdateCurves(true));
        o.dialog.accept();
        // OK without an earlier preview has to compute the result itself, and must do so exactly
        // once.
        EXPECT_EQ(o.dialog.PreviewState().ComputeCount(), 1);
        // The engine returns a new image that the caller owns. It works from the starting image,
        // which therefore has to survive accept().
        std::unique_ptr<MCImage> expected(MCImageProcessor(o.start).Curves(o.dialog.Luminosity().data()));
        EXPECT_TRUE(SamePixels(o.doc.GetCurrentImage(), expected.get()));
    }
    Opened<MCDlgCurves> o(Grey8());
    o.dialog.Editor().Points(0).y[1] = 0.6;
    ASSERT_TRUE(o.dialog.UpdateCurves(true));
    Press(&o.dialog, "1228");
    EXPECT_NE(o.doc.GetCurrentImage(), o.start);
    o.dialog.reject();
    // The pointers are compared, not the pixels: Cancel must put back the very same image object.
    EXPECT_EQ(o.doc.GetCurrentImage(), o.start);
}

TEST(CurvesDialog, ColourImageOpensOnRedAndItsLuminosityIsDerived)
{
    Opened<MCDlgCurves> o(Colour24());
    MCDlgCurves& d = o.dialog;
    QComboBox* channel = Child<QComboBox>(&d, "1191");
    // Index 0 is the luminosity, followed by red, green and blue, in the same order as the
    // editor's channel numbers.
    ASSERT_EQ(channel->count(), 4);
    EXPECT_EQ(channel->currentText(), QStringLiteral("Red"));
    EXPECT_EQ(d.Editor().Channel(), 1);
    QPoint p = PointAt(d, 1);
    Drag(Control(&d), p, p + QPoint(0, -20));
    EXPECT_GT(d.Red()[128], 0.52);
    Press(&d, "1228");
    // Green and blue were not touched, so their tables are still straight lines and only red
    // changes the picture.
    std::unique_ptr<MCImage> expected(MCImageProcessor(o.start).CurvesRGB(d.Red().data(), d.Green().data(), d.Blue().data()));
    EXPECT_TRUE(SamePixels(o.doc.GetCurrentImage(), expected.get()));
    SaveShot(&d, "curves_367_red");

    channel->setCurrentIndex(0);
    // QComboBox emits activated only when a user picks an entry, so after setCurrentIndex the
    // signal is sent by hand.
    emit channel->activated(0);
    EXPECT_EQ(d.Editor().Channel(), 0);
    // The weights add up to 1, so equal channels give an unchanged grey. With red at 0.6 and the
    // others at 0.5 the luminosity is about 0.53.
    EXPECT_DOUBLE_EQ(d.Luminosity()[128], 0.299 * d.Red()[128] + 0.587 * d.Green()[128] + 0.114 * d.Blue()[128]);
    // No points, no dragging, no cursor change over the derived curve.
    const MCGraphRect& g = d.Editor().GraphRect();
    QPoint onCurve(g.left + (g.right - g.left) / 2,
                   g.bottom - int(std::trunc((g.bottom - g.top) * d.Luminosity()[128] + 0.5)));
    QPoint snapped;
    EXPECT_FALSE(d.HitTestCurve(onCurve + QPoint(1, 1), snapped));
    // A result of 0 means no inner point was hit, even at the place where the luminosity's own
    // middle point would be.
    EXPECT_EQ(d.Editor().HitTestPoint(PointAt(d, 1).x(), PointAt(d, 1).y()), 0);
    QTest::mouseMove(Control(&d), onCurve + QPoint(1, 1));
    EXPECT_FALSE(Control(&d)->testAttribute(Qt::WA_SetCursor));
    o.dialog.reject();
}

TEST(CurvesDialog, FlatSixteenBitImageKeepsFiniteTablesAndDraws)
{
    // One grey value means a table with one entry, too few for the three points of a fresh curve.
    // The spline refuses, and the table keeps its single 0.0.
    Opened<MCDlgCurves> o(Grey16(900, 900));
    ASSERT_EQ(o.dialog.Luminosity().size(), 1u);
    EXPECT_EQ(o.dialog.Luminosity()[0], 0.0);
    EXPECT_FALSE(static_cast<MCCurveGraphBox*>(Control(&o.dialog))->Picture().isNull());
    // The preview has to run with the one-entry table too, rather than being turned down.
    Press(&o.dialog, "1228");
    EXPECT_TRUE(o.dialog.PreviewState().HasPreview());
    o.dialog.reject();
}

TEST(GammaMono, TableFollowsTheValueRangeSliderAndSpins)
{
    // Values from 100 to 1123 make 1123 - 100 + 1 = 1024 table entries, indexed by the distance
    // from the lowest value.
    Opened<MCDlgGammaMono> o(Grey16(100, 1123));
    MCDlgGammaMono& d = o.dialog;
    d.UpdateCurve();
    ASSERT_EQ(d.Curve().size(), 1024u);
    for (size_t i : {0u, 100u, 511u, 1023u})
        EXPECT_DOUBLE_EQ(d.Curve()[i], double(i) / 1023);
    QSlider* slider = Child<QSlider>(&d, "1136");
    // The slider counts tenths of gamma: 2 to 50 stands for 0.2 to 5.0, and the starting 10 for
    // 1.0.
    EXPECT_EQ(slider->minimum(), 2);
    EXPECT_EQ(slider->maximum(), 50);
    EXPECT_EQ(slider->value(), 10);
    slider->setValue(22);
    EXPECT_DOUBLE_EQ(d.GetGamma(), 2.2);
    EXPECT_EQ(Child<QLineEdit>(&d, "1137")->text(), QStringLiteral("2.2"));
    // The exponent is 1 / gamma, so a gamma above 1 brightens: entry 511 rises from about 0.50 to
    // about 0.73.
    EXPECT_NEAR(d.Curve()[511], std::pow(511.0 / 1023, 1 / 2.2), 1e-15);
    // Spins hold the ends.
    ClickSpin(&d, "1138", false, 30);
    // From 2.2 it takes 20 steps of 0.1 to reach 0.2; the other 10 clicks must have no effect.
    EXPECT_DOUBLE_EQ(d.GetGamma(), 0.2);
    EXPECT_EQ(slider->value(), 2);
    ClickSpin(&d, "1138", true, 60);
    EXPECT_DOUBLE_EQ(d.GetGamma(), 5.0);
    ClickSpin(&d, "1138", false, 3);
    // The surplus clicks at the top are not stored up: three steps down from 5.0 give 4.7 at once.
    EXPECT_DOUBLE_EQ(d.GetGamma(), 4.7);
    EXPECT_EQ(slider->value(), 47);
    Press(&d, "1228");
    std::unique_ptr<MCImage> expected(MCImageProcessor(o.start).GammaCorrection(4.7));
    EXPECT_TRUE(SamePixels(o.doc.GetCurrentImage(), expected.get()));
    SaveShot(&d, "gamma_357");
    d.reject();
    EXPECT_EQ(o.doc.GetCurrentImage(), o.start);
}

// With a single entry the plain formula i / (size - 1) would be 0 / 0, so the table needs its own
// handling to stay finite.
TEST(GammaMono, FlatImageGivesAFiniteTable)
{
    Opened<MCDlgGammaMono> o(Grey16(300, 300));
    o.dialog.UpdateCurve();
    ASSERT_EQ(o.dialog.Curve().size(), 1u);
    EXPECT_TRUE(std::isfinite(o.dialog.Curve()[0]));
    o.dialog.reject();
}

TEST(GammaColor, SyncedSlidersMoveTogetherOrNotAtAll)
{
    Opened<MCDlgGammaColor> o(Colour24());
    MCDlgGammaColor& d = o.dialog;
    QSlider* red = Child<QSlider>(&d, "1145");
    QSlider* green = Child<QSlider>(&d, "1139");
    QSlider* blue = Child<QSlider>(&d, "1142");
    // Both helpers read the dialog afresh on each call. The lists are compared exactly, so the
    // gammas must be the same doubles as the written tenths.
    auto gammas = [&] { return std::vector<double>{d.GetGammaRed(), d.GetGammaGreen(), d.GetGammaBlue()}; };
    auto sliders = [&] { return std::vector<int>{red->value(), green->value(), blue->value()}; };
    // Without sync each slider moves its own channel.
    green->setValue(20);
    blue->setValue(48);
    EXPECT_EQ(gammas(), (std::vector<double>{1.0, 2.0, 4.8}));
    QTest::mouseClick(Child<QCheckBox>(&d, "1378"), Qt::LeftButton);
    red->setValue(13);
    // Red asks for +0.3, which would take blue from 4.8 to 5.1, above the limit of 5.0. The whole
    // step is refused, and the red slider itself goes back to 10.
    EXPECT_EQ(gammas(), (std::vector<double>{1.0, 2.0, 4.8}));
    EXPECT_EQ(sliders(), (std::vector<int>{10, 20, 48}));
    red->setValue(12);
    // With +0.2 blue lands exactly on 5.0, which is still allowed, so all three move.
    EXPECT_EQ(gammas(), (std::vector<double>{1.2, 2.2, 5.0}));
    EXPECT_EQ(sliders(), (std::vector<int>{12, 22, 50}));
    // A synced spin that would pass 5 changes nothing.
    ClickSpin(&d, "1141", true);
    EXPECT_EQ(gammas(), (std::vector<double>{1.2, 2.2, 5.0}));
    ClickSpin(&d, "1141", false, 2);
    EXPECT_EQ(gammas(), (std::vector<double>{1.0, 2.0, 4.8}));
    EXPECT_EQ(sliders(), (std::vector<int>{10, 20, 48}));
    Press(&d, "1228");
    std::unique_ptr<MCImage> expected(MCImageProcessor(o.start).GammaCorrectionRGB(1.0, 2.0, 4.8));
    EXPECT_TRUE(SamePixels(o.doc.GetCurrentImage(), expected.get()));
    // Here index 3 is the luminosity and 0 to 2 are the colour channels, unlike the curves dialog,
    // where the luminosity comes first.
    EXPECT_NEAR(d.Curve(3)[100], 0.299 * d.Curve(0)[100] + 0.587 * d.Curve(1)[100] + 0.114 * d.Curve(2)[100], 1e-15);
    SaveShot(&d, "gamma_358");
    d.reject();
}

TEST(GammaColor, SecondSyncCase)
{
    Opened<MCDlgGammaColor> o(Colour24());
    MCDlgGammaColor& d = o.dialog;
    Child<QSlider>(&d, "1145")->setValue(46);
    QTest::mouseClick(Child<QCheckBox>(&d, "1378"), Qt::LeftButton);
    // If the click missed the box, green and blue would stay at 1.0 and the checks below would
    // fail for the wrong reason.
    ASSERT_TRUE(Child<QCheckBox>(&d, "1378")->isChecked());
    // Red goes from 4.6 to 4.9, and the same +0.3 takes the other two from 1.0 to 1.3. Only the
    // difference is shared, not the value.
    Child<QSlider>(&d, "1145")->setValue(49);
    EXPECT_DOUBLE_EQ(d.GetGammaRed(), 4.9);
    EXPECT_DOUBLE_EQ(d.GetGammaGreen(), 1.3);
    EXPECT_DOUBLE_EQ(d.GetGammaBlue(), 1.3);
    d.reject();
}

namespace {

class MixedFrames : public ImgCmdFixtureSuite<MixedFrames> {
protected:
    // Returning early does not keep the test body from running, so the body has to check for
    // missing fixtures again. The commands must be registered before a document is asked to run
    // one.
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        VLRegisterImageCommands();
    }
    // rgb3.dcm with a grey picture put on top of the first frame's history.
    std::unique_ptr<CVarloDICOMDoc> Open()
    {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        // EXPECT is used because the ASSERT macros return without a value and don't compile in a
        // function that returns a pointer.
        EXPECT_TRUE(doc->OnOpenDocument(File("rgb3.dcm")));
        std::vector<uint8_t> px(size_t(30) * 28);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t(i * 5 % 256);
        auto* grey = new MCImage(px.data(), 30, 28, 8, false, 128, 256);
        UpdateImageBlockRange(grey->GetBlock());
        EXPECT_TRUE(doc->GetFrameAt(0)->SetImage(grey));
        doc->GetFrameAt(0)->PushHistory(grey, nullptr);
        // With this flag a command handles all frames. Position 1 makes a colour frame current, so
        // the dialogs open in their colour form although frame 0 is grey.
        doc->m_bProcessingToAll = true;
        doc->m_ImageSet.m_nCurrentPosition = 1;
        return doc;
    }
};

}  // namespace

TEST_F(MixedFrames, CurvesPickTheirFormPerFrameGammaOnceFromTheCurrentFrame)
{
    if (FixturesMissing())
        return;
    {
        auto doc = Open();
        // The images from before the command are the input for the expected results, so these
        // pointers are still read after the frames have been given new images.
        std::vector<MCImage*> before;
        for (uint32_t p = 0; p < 3; ++p)
            before.push_back(doc->GetFrameAt(p)->GetImage());
        ASSERT_FALSE(MCImage::IsColor(before[0]->GetBlock()));
        MCCurveEditor editor;
        // The command blocks inside its modal dialog, so the steps to carry out there must be
        // queued beforehand. The editor is copied out before OK is pressed because its tables are
        // needed once the dialog is gone.
        vltest::ModalDriver driver({[&](QWidget* w) {
            auto* dlg = qobject_cast<MCDlgCurves*>(w);
            ASSERT_TRUE(dlg);
            EXPECT_TRUE(dlg->IsColour());
            dlg->Editor().Points(2).y[1] = 0.7;
            ASSERT_TRUE(dlg->UpdateCurves(true));
            editor = dlg->Editor();
            Press(w, "1");
        }});
        ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdCurves));
        ASSERT_TRUE(driver.Done());
        // The grey frame gets the grey form with the derived luminosity table.
        std::unique_ptr<MCImage> grey(MCImageProcessor(before[0]).Curves(editor.Table(0).data()));
        // Only green was raised, to 0.7 in the middle, so the derived table there is about 0.587 *
        // 0.7 + 0.413 * 0.5 = 0.62.
        EXPECT_TRUE(SamePixels(doc->GetFrameAt(0)->GetImage(), grey.get()));
        for (uint32_t p : {1u, 2u}) {
            std::unique_ptr<MCImage> colour(
                MCImageProcessor(before[p]).CurvesRGB(editor.Table(1).data(), editor.Table(2).data(), editor.Table(3).data()));
            EXPECT_TRUE(SamePixels(doc->GetFrameAt(p)->GetImage(), colour.get())) << p;
        }
    }
    // Gamma: the colour dialog of the current frame decides for all three.
    auto doc = Open();
    MCImage* grey = doc->GetFrameAt(0)->GetImage();
    vltest::ModalDriver driver({[&](QWidget* w) {
        EXPECT_TRUE(qobject_cast<MCDlgGammaColor*>(w));
        // Five steps of 0.1 take red from 1.0 to 1.5, the first argument of the expected call
        // below.
        ClickSpin(w, "1147", true, 5);
        Press(w, "1");
    }});
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdGammaCorrection));
    ASSERT_TRUE(driver.Done());
    // Unlike the curves, the grey frame gets the three-channel form here too, with the same three
    // gammas as the others.
    std::unique_ptr<MCImage> expected(MCImageProcessor(grey).GammaCorrectionRGB(1.5, 1.0, 1.0));
    EXPECT_TRUE(SamePixels(doc->GetFrameAt(0)->GetImage(), expected.get()));
}
