// The hue/saturation/value and brightness/contrast dialogs driven offscreen over one-picture
// documents: Auto previews on every step, Manual only on Preview or OK, the range ends and
// the histogram box of the brightness/contrast dialog.
#include "imgcmd/dlgbrightnesscontrast.h"
#include "imgcmd/dlghsv.h"

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "support/testsupport.h"
#include "dialogtest.h"
#include "ui/smallcontrols.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

using namespace vltest;
using namespace dialogtest;

namespace {

// Operates the two adjustment dialogs through their child controls, found by number, and checks
// what the document shows afterwards. A test puts one synthetic picture into a document, connects
// the dialog and then clicks spins, moves sliders and presses buttons. Expected pictures come from
// running MCImageProcessor directly on the starting image with the total settings, so previews
// that built on each other would fail. Pointer comparisons of the current image show that nothing
// was recomputed or that Cancel restored the very same object. The picture must be in the document
// before the dialog is set up.
MCImage* Colour24()
{
    std::vector<uint8_t> px(size_t(12) * 10 * 3);
    // The 120 pixels run 20 to 139, 200 down to 81 and 0 to 238, so no channel wraps and no two
    // pixels are alike.
    for (size_t i = 0; i < px.size() / 3; ++i) {
        px[3 * i] = uint8_t(20 + i);
        px[3 * i + 1] = uint8_t(200 - i);
        px[3 * i + 2] = uint8_t(i * 2);
    }
    return new MCImage(px.data(), 12, 10, 24, false, 128, 256);
}

// A black background with a few brighter values.
MCImage* DarkGrey8()
{
    std::vector<uint8_t> px(size_t(40) * 40, 0);
    // These 200 pixels hold 100 to 149, four of each; the other 1400 stay 0 and form the tall
    // black bin that the histogram test relies on.
    for (size_t i = 0; i < 200; ++i)
        px[i] = uint8_t(100 + i % 50);
    MCImage* image = new MCImage(px.data(), 40, 40, 8, false, 128, 256);
    UpdateImageBlockRange(image->GetBlock());
    return image;
}

// A colour picture with the dialog set up as its command does and shown.
struct HSVDoc {
    HSVDoc()
    {
        // The document needs its picture first, because GetCurrentImage on the next line supplies
        // the dialog's starting image.
        doc.m_ImageSet.SetSingleImage(Colour24());
        start = doc.GetCurrentImage();
        dialog.SetDocument(&doc);
        dialog.SetStartingImage(start);
        dialog.ResetValues();
        dialog.show();
    }
    // Declared before the dialog, which is given a pointer to it: members are destroyed in reverse
    // order, so the document outlives the dialog.
    CVarloDICOMDoc doc;
    // Kept as a bare pointer so that a test can check for the same object after Cancel, not merely
    // for equal pixels.
    MCImage* start = nullptr;
    MCDlgHSV dialog;
};

}  // namespace

TEST(HSVDialog, AutoPreviewsEveryStepManualOnlyOnPreviewOrOk)
{
    HSVDoc h;
    CVarloDICOMDoc& doc = h.doc;
    MCImage* start = h.start;
    MCDlgHSV& dialog = h.dialog;
    // 1148 is Auto, 1149 Manual and 1228 Preview, which is enabled only in Manual. 1151 to 1153
    // are the slider, edit and spin for hue; 1154 and 1156 are the slider and spin for saturation,
    // 1157 to 1159 the three controls for value.
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "1148")->isChecked());
    EXPECT_FALSE(Child<QPushButton>(&dialog, "1228")->isEnabled());
    // Recomputes from the starting image with all three settings at once. The parameter h hides
    // the HSVDoc of the same name inside the lambda.
    auto expect = [&](int h, int s, int v) {
        std::unique_ptr<MCImage> e(MCImageProcessor(start).HueSaturationValue(h, s, v));
        return SamePixels(doc.GetCurrentImage(), e.get());
    };
    // Auto: each spin step shows its result at once.
    ClickSpin(&dialog, "1153", true);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1152")->text(), QStringLiteral("1"));
    EXPECT_EQ(Child<QSlider>(&dialog, "1151")->value(), 1);
    EXPECT_TRUE(expect(1, 0, 0));
    // Two steps down. The hue of 1 from the earlier click must still be part of the result.
    ClickSpin(&dialog, "1156", false, 2);
    EXPECT_TRUE(expect(1, -2, 0));
    Child<QSlider>(&dialog, "1157")->setValue(30);   // a slider move previews too
    EXPECT_TRUE(expect(1, -2, 30));
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1158")->text(), QStringLiteral("30"));
    dialog.grab().save(QStringLiteral("/tmp/x/hsv.png"));
    EXPECT_TRUE(dialog.grab().save(ScratchDir().file(QStringLiteral("hsv.png"))));

    // Manual: the frame keeps the last preview until Preview.
    Press(&dialog, "1149");
    EXPECT_TRUE(Child<QPushButton>(&dialog, "1228")->isEnabled());
    MCImage* shown = doc.GetCurrentImage();
    ClickSpin(&dialog, "1159", true, 5);
    Child<QSlider>(&dialog, "1151")->setValue(-90);
    EXPECT_EQ(doc.GetCurrentImage(), shown);
    Press(&dialog, "1228");
    // One press takes in both pending edits, value 30 + 5 and hue -90, while the saturation of -2
    // carries over from Auto mode.
    EXPECT_TRUE(expect(-90, -2, 35));
    Press(&dialog, "1148");
    EXPECT_FALSE(Child<QPushButton>(&dialog, "1228")->isEnabled());
    // Cancel puts the starting image back.
    Press(&dialog, "2");
    EXPECT_EQ(doc.GetCurrentImage(), start);
}

TEST(HSVDialog, SpinsStopAtTheRangeEndsAndManualOkAppliesOnce)
{
    HSVDoc h;
    CVarloDICOMDoc& doc = h.doc;
    MCImage* start = h.start;
    MCDlgHSV& dialog = h.dialog;
    Press(&dialog, "1149");
    // The slider goes straight to the end of the range, so the single click up that follows has to
    // be ignored.
    Child<QSlider>(&dialog, "1151")->setValue(180);
    ClickSpin(&dialog, "1153", true);
    EXPECT_EQ(dialog.GetHue(), 180);
    Child<QSlider>(&dialog, "1154")->setValue(-100);
    ClickSpin(&dialog, "1156", false);
    EXPECT_EQ(dialog.GetSaturation(), -100);
    // From 0, a hundred clicks reach the end and the last one must change nothing.
    ClickSpin(&dialog, "1159", true, 101);
    EXPECT_EQ(dialog.GetValue(), 100);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1158")->text(), QStringLiteral("100"));
    EXPECT_EQ(doc.GetCurrentImage(), start);   // Manual: nothing shown yet
    Press(&dialog, "1");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // All the Manual edits together cost no computation; the only one is made by OK.
    EXPECT_EQ(dialog.PreviewState().ComputeCount(), 1);
    std::unique_ptr<MCImage> e(MCImageProcessor(start).HueSaturationValue(180, -100, 100));
    EXPECT_TRUE(SamePixels(doc.GetCurrentImage(), e.get()));
    doc.GetCurrentFrame()->PushHistory(doc.GetCurrentImage(), nullptr);
    // Reset while the window exists shows the zeros.
    dialog.ResetValues();
    EXPECT_EQ(Child<QSlider>(&dialog, "1151")->value(), 0);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1152")->text(), QStringLiteral("0"));
}

TEST(BrightnessContrastDialog, AutoPreviewsWithTheHistogramFollowingAndManualWaits)
{
    CVarloDICOMDoc doc;
    doc.m_ImageSet.SetSingleImage(DarkGrey8());
    MCImage* start = doc.GetCurrentImage();
    MCDlgBrightnessContrast dialog;
    dialog.SetDocument(&doc);
    // SetDocument alone picks up the starting image here, whereas the hue dialog's tests also call
    // SetStartingImage.
    ASSERT_EQ(dialog.PreviewState().GetStartingImage(), start);
    ASSERT_EQ(dialog.Histogram().size(), 256u);
    EXPECT_EQ(dialog.Histogram()[0], 1400u);
    dialog.show();
    EXPECT_EQ(Child<QWidget>(&dialog, "1002")->width(), 260);
    // The black background and the next tallest bin are flattened: the other bins fill the box.
    const QImage box = Child<QWidget>(&dialog, "1002")->grab().toImage();
    EXPECT_NE(box.pixelColor(2, 115), QColor(Qt::black));
    // Bin n is drawn at column 2 + n. Bin 120 holds only 4 pixels, yet its bar must reach 99 rows
    // above row 115, which it can do only if the 1400 of bin 0 does not set the scale.
    EXPECT_EQ(box.pixelColor(2 + 120, 115 - 99), QColor(Qt::black));
    dialog.grab().save(QStringLiteral("/tmp/x/brightnesscontrast.png"));
    EXPECT_TRUE(dialog.grab().save(ScratchDir().file(QStringLiteral("brightnesscontrast.png"))));

    ClickSpin(&dialog, "1292", true, 10);   // brightness +10, previewed at every step
    EXPECT_EQ(dialog.GetBrightness(), 10);
    std::unique_ptr<MCImage> e(MCImageProcessor(start).BrightnessContrast(10, 0));
    EXPECT_TRUE(SamePixels(doc.GetCurrentImage(), e.get()));
    // The histogram follows the preview: black moved up by 25.
    EXPECT_EQ(dialog.Histogram()[0], 0u);
    EXPECT_EQ(dialog.Histogram()[25], 1400u);

    Press(&dialog, "1149");
    MCImage* shown = doc.GetCurrentImage();
    // Three kinds of edit wait together: contrast three steps down, brightness by slider to 100,
    // then a click up that must stop at the range end.
    ClickSpin(&dialog, "1294", false, 3);
    Child<QSlider>(&dialog, "1290")->setValue(100);
    ClickSpin(&dialog, "1292", true);
    EXPECT_EQ(dialog.GetBrightness(), 100);
    EXPECT_EQ(dialog.GetContrast(), -3);
    EXPECT_EQ(doc.GetCurrentImage(), shown);
    Press(&dialog, "1228");
    std::unique_ptr<MCImage> e2(MCImageProcessor(start).BrightnessContrast(100, -3));
    EXPECT_TRUE(SamePixels(doc.GetCurrentImage(), e2.get()));
    Press(&dialog, "2");
    EXPECT_EQ(doc.GetCurrentImage(), start);
}

TEST(BrightnessContrastDialog, SixteenBitHistogramSpansTheRangeAndTheSelection)
{
    std::vector<uint16_t> px(size_t(20) * 10);
    // 200 distinct values, 1000 to 2990 in steps of 10, so a histogram bin identifies one pixel:
    // bin = value - 1000.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint16_t(1000 + i * 10);
    auto* image = new MCImage(px.data(), 20, 10, 16, false, 2000, 2000);
    UpdateImageBlockRange(image->GetBlock());
    CVarloDICOMDoc doc;
    doc.m_ImageSet.SetSingleImage(image);
    MCImage* start = doc.GetCurrentImage();
    // Only the left half of the top five rows is selected and counted.
    MCRegion& sel = doc.GetCurrentFrame()->m_Selection;
    sel.Reset(20, 10);
    // Both corners are included: columns 0 to 9 and rows 0 to 4 give the 50 pixels expected below.
    MCRegionRect r{0, 0, 9, 4};
    sel.SetRectangle(r);
    sel.CountPixels();
    MCDlgBrightnessContrast dialog;
    dialog.SetDocument(&doc);
    // One bin for each value from 1000 to 2990. The span comes from the whole picture, although
    // only selected pixels are counted.
    ASSERT_EQ(dialog.Histogram().size(), size_t(1990 + 1));
    uint32_t total = 0;
    for (uint32_t n : dialog.Histogram())
        total += n;
    EXPECT_EQ(total, 50u);
    // Pixel 9 holds 1090 and lies in bin 90; its right neighbour, 1100, is outside the selection
    // and leaves bin 100 empty.
    EXPECT_EQ(dialog.Histogram()[9 * 10], 1u);    // x 9, y 0
    EXPECT_EQ(dialog.Histogram()[10 * 10], 0u);   // x 10, y 0
    // The picture's maximum, 2990 at (19, 9), has a bin but is not selected.
    EXPECT_EQ(dialog.Histogram()[1990], 0u);
    dialog.show();
    ClickSpin(&dialog, "1294", true, 20);   // contrast up in Auto mode
    // The expected picture needs the same selection, because the preview changes pixels only as
    // the region allows. The snapshot is owned here and must outlive the processor call.
    std::unique_ptr<MCRegion> copy(doc.GetCurrentFrame()->m_Selection.Snapshot());
    std::unique_ptr<MCImage> e(MCImageProcessor(start, copy.get()).BrightnessContrast(0, 20));
    EXPECT_TRUE(SamePixels(doc.GetCurrentImage(), e.get()));
    total = 0;
    for (uint32_t n : dialog.Histogram())
        total += n;
    // Contrast moves values between bins, but each selected pixel must still be counted once.
    EXPECT_EQ(total, 50u);
    Press(&dialog, "2");
}
