// The thresholding dialog driven offscreen over one-picture documents: channels, limits,
// the histogram box's bars and limit lines, and the preview protocol.
#include "imgcmd/dlgthresholding.h"

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "support/testsupport.h"
#include "dialogtest.h"
#include "ui/smallcontrols.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace vltest;
using namespace dialogtest;

namespace {

// Works the thresholding dialog on small made-up pictures whose histograms are known exactly, so
// limits, bins and even pixel columns can be stated as numbers. A helper struct ties document,
// starting image and shown dialog together, and the tests move spins, sliders, the channel list
// and the mode buttons. The histogram box is grabbed as an image and searched for the red limit
// lines and the bars. Previews are compared with the engine's own result on the starting image.
MCImage* Ramp8()
{
    std::vector<uint8_t> px(256);
    for (int i = 0; i < 256; ++i)
        px[size_t(i)] = uint8_t(i);
    MCImage* image = new MCImage(px.data(), 16, 16, 8, false, 128, 256);
    UpdateImageBlockRange(image->GetBlock());
    return image;
}

MCImage* Colour24()
{
    std::vector<uint8_t> px(size_t(16) * 16 * 3);
    // The three bytes run differently, so the channels get different histograms: the first rises,
    // the second falls and the third passes through 0 to 127 with each value twice. Pixel 100 is
    // 100, 155, 50.
    for (size_t i = 0; i < 256; ++i) {
        px[3 * i] = uint8_t(i);
        px[3 * i + 1] = uint8_t(255 - i);
        px[3 * i + 2] = uint8_t(i / 2);
    }
    return new MCImage(px.data(), 16, 16, 24, false, 128, 256);
}

// The columns of the box's grab in which the limit red stands from row 1 to the base row.
std::vector<int> RedColumns(const QImage& shot)
{
    std::vector<int> xs;
    for (int x = 0; x < shot.width(); ++x) {
        bool all = true;
        // The scan of a column ends at the first pixel that is not pure red, so only an unbroken
        // line counts. Two limits that fall on the same column are reported once.
        for (int y = 1; y <= 115 && all; ++y)
            all = shot.pixelColor(x, y) == QColor(255, 0, 0);
        if (all)
            xs.push_back(x);
    }
    return xs;
}

// Builds the usual starting state. The dialog is the last member, so it is destroyed before the
// document it points to.
struct ThresholdDoc {
    explicit ThresholdDoc(MCImage* image)
    {
        doc.m_ImageSet.SetSingleImage(image);
        start = doc.GetCurrentImage();
        dialog.SetDocument(&doc);
        dialog.SetStartingImage(start);
        dialog.show();
    }
    QWidget* Box() { return Child<QWidget>(&dialog, "1002"); }
    CVarloDICOMDoc doc;
    MCImage* start = nullptr;
    MCDlgThresholding dialog;
};

}  // namespace

// With values 0 to 255 the thirds are 85 and 170. Each slider is bounded by the other limit, which
// keeps the lower one from passing the upper.
TEST(ThresholdDialog, GreyImageStartsAtThirdsWithTheLinesWhereTheyAreComputed)
{
    ThresholdDoc t(Ramp8());
    QComboBox* channel = Child<QComboBox>(&t.dialog, "1008");
    ASSERT_EQ(channel->count(), 1);
    EXPECT_EQ(channel->itemText(0), QStringLiteral("Luminosity"));
    EXPECT_EQ(Child<QLineEdit>(&t.dialog, "1286")->text(), QStringLiteral("85"));
    EXPECT_EQ(Child<QLineEdit>(&t.dialog, "1289")->text(), QStringLiteral("170"));
    EXPECT_EQ(Child<QSlider>(&t.dialog, "1287")->maximum(), 170);
    EXPECT_EQ(Child<QSlider>(&t.dialog, "1288")->minimum(), 85);
    EXPECT_TRUE(Child<QRadioButton>(&t.dialog, "1300")->isChecked());
    EXPECT_EQ(t.Box()->width(), 260);
    // Every value once: c and f are both 1, so the zoom is 50.
    EXPECT_EQ(Child<QSlider>(&t.dialog, "1262")->value(), 50);
    EXPECT_TRUE(Child<QSlider>(&t.dialog, "1262")->isEnabled());
    const QImage shot = t.Box()->grab().toImage();
    // The box is 260 wide for 256 levels, so a line's column is not simply its level: 85 stands at
    // 85, but 170 stands at 171.
    EXPECT_EQ(RedColumns(shot), (std::vector<int>{85, 171}));
    // The bars: every bin holds one count, at zoom 50 the scale is 1, so each reaches 100.
    EXPECT_EQ(shot.pixelColor(2 + 40, 115), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(2 + 40, 16), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(2 + 40, 15), QColor(Qt::black));
    EXPECT_TRUE(t.dialog.grab().save(ScratchDir().file(QStringLiteral("threshold.png"))));
    t.dialog.grab().save(QStringLiteral("/tmp/x/threshold.png"));

    // The upper spin up once, the lower slider past it: both follow.
    QTest::mouseClick(Child<MCUpDown>(&t.dialog, "1108")->UpButton(), Qt::LeftButton);
    EXPECT_EQ(t.dialog.GetUpperLimit(), 171);
    // The lower slider could go no further than 170 before. It reaches 171 only because the upper
    // spin has already raised its maximum, otherwise setValue would be cut short.
    Child<QSlider>(&t.dialog, "1287")->setValue(171);
    EXPECT_EQ(t.dialog.GetLowerLimit(), 171);
    EXPECT_EQ(Child<QLineEdit>(&t.dialog, "1286")->text(), QStringLiteral("171"));
    EXPECT_EQ(Child<QSlider>(&t.dialog, "1288")->minimum(), 171);
    QTest::mouseClick(Child<MCUpDown>(&t.dialog, "1107")->UpButton(), Qt::LeftButton);
    EXPECT_EQ(t.dialog.GetLowerLimit(), 172);
    // Unlike the slider, the lower spin pushes the upper limit along: from 171 and 171 one click
    // makes both 172.
    EXPECT_EQ(t.dialog.GetUpperLimit(), 172);
    // Both limits are equal, so the two lines fall on one column.
    EXPECT_EQ(RedColumns(t.Box()->grab().toImage()), (std::vector<int>{173}));
    QTest::mouseClick(Child<QPushButton>(&t.dialog, "2"), Qt::LeftButton);
}

// Goes through the three colour channels and then back to 0, so the return to the combined
// histogram is tested as well.
TEST(ThresholdDialog, ColourImageOffersFourChannelsDrawnInTheirColours)
{
    ThresholdDoc t(Colour24());
    QComboBox* channel = Child<QComboBox>(&t.dialog, "1008");
    ASSERT_EQ(channel->count(), 4);
    EXPECT_EQ(channel->itemText(3), QStringLiteral("Blue Channel"));
    struct Case {
        int index;
        QColor pen;
    };
    for (const Case& c : {Case{1, QColor(192, 0, 0)}, Case{2, QColor(0, 128, 0)}, Case{3, QColor(0, 0, 192)},
                          Case{0, QColor(0, 0, 0)}}) {
        channel->setCurrentIndex(c.index);
        // Changing the index in code does not send activated(), so the signal is emitted by hand
        // as if the user had chosen the entry.
        emit channel->activated(c.index);
        EXPECT_EQ(t.dialog.GetChannel(), c.index);
        const QImage shot = t.Box()->grab().toImage();
        int pens = 0;
        // Counts the pixels on the base row that have exactly this channel's colour. Well over 40
        // bins are filled in each, so enough must show even where the limit lines cover some.
        for (int x = 0; x < 260; ++x)
            pens += shot.pixelColor(x, 115) == c.pen;
        EXPECT_GT(pens, 40) << c.index;
    }
    t.dialog.grab().save(QStringLiteral("/tmp/x/threshold_colour.png"));
    // Red channel, black and white: the preview is the engine's on the starting image.
    channel->setCurrentIndex(1);
    emit channel->activated(1);
    QTest::mouseClick(Child<QRadioButton>(&t.dialog, "1302"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(&t.dialog, "1228"), Qt::LeftButton);
    // The limits are still 85 and 170 after all the channel changes, and mode 2 is the button just
    // clicked.
    std::unique_ptr<MCImage> expected(MCImageProcessor(t.start).ThresholdRed(85, 170, 2));
    EXPECT_TRUE(SamePixels(t.doc.GetCurrentImage(), expected.get()));
    // Guards against a preview that did nothing, which the pixel comparison alone would not name
    // as the cause.
    EXPECT_NE(t.doc.GetCurrentImage(), t.start);
    EXPECT_EQ(t.dialog.GetMode(), 2);
    // Cancel: the starting image is back and the frame has no new entry.
    const int16_t entries = t.doc.GetCurrentFrame()->GetHistoryCount();
    QTest::mouseClick(Child<QPushButton>(&t.dialog, "2"), Qt::LeftButton);
    EXPECT_EQ(t.doc.GetCurrentImage(), t.start);
    EXPECT_EQ(t.doc.GetCurrentFrame()->GetHistoryCount(), entries);
}

// The histogram is that of the shown result, while the limits still refer to the starting image,
// so the bars change and the lines must not move.
TEST(ThresholdDialog, PreviewRedrawsTheHistogramOfTheResultWithTheLinesKept)
{
    ThresholdDoc t(Ramp8());
    QTest::mouseClick(Child<QRadioButton>(&t.dialog, "1302"), Qt::LeftButton);   // black and white
    QTest::mouseClick(Child<QPushButton>(&t.dialog, "1228"), Qt::LeftButton);
    std::unique_ptr<MCImage> expected(MCImageProcessor(t.start).Threshold(85, 170, 2));
    ASSERT_TRUE(SamePixels(t.doc.GetCurrentImage(), expected.get()));
    // Two values left: the bins follow the result, the lines stay at 85 and 171.
    const vlimgcmd::MCHistogramBins& bins = t.dialog.Bins(0);
    int filled = 0;
    // Adds 1 for each bin that is not empty. A ramp fills all 256, the black and white result just
    // two.
    for (uint32_t n : bins)
        filled += n != 0;
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(RedColumns(t.Box()->grab().toImage()), (std::vector<int>{85, 171}));
    // OK keeps exactly the preview shown.
    MCImage* shown = t.doc.GetCurrentImage();
    QTest::mouseClick(Child<QPushButton>(&t.dialog, "1"), Qt::LeftButton);
    EXPECT_EQ(t.dialog.result(), QDialog::Accepted);
    // The same image object, so OK neither computes again nor copies.
    EXPECT_EQ(t.doc.GetCurrentImage(), shown);
    t.doc.GetCurrentFrame()->PushHistory(shown, nullptr);
}

// Every pixel is 500, so the range is zero and a column cannot be found by dividing by it. Both
// lines are expected at column 0, and the spin has no room to move.
TEST(ThresholdDialog, AFlatImageDrawsBothLinesAtTheLeftEdge)
{
    std::vector<uint16_t> px(64, 500);
    auto* flat = new MCImage(px.data(), 8, 8, 16, false, 500, 1);
    UpdateImageBlockRange(flat->GetBlock());
    ThresholdDoc t(flat);
    EXPECT_EQ(t.dialog.GetLowerLimit(), 500);
    EXPECT_EQ(t.dialog.GetUpperLimit(), 500);
    EXPECT_EQ(RedColumns(t.Box()->grab().toImage()), (std::vector<int>{0}));
    QTest::mouseClick(Child<MCUpDown>(&t.dialog, "1107")->UpButton(), Qt::LeftButton);
    EXPECT_EQ(t.dialog.GetLowerLimit(), 500);
    QTest::mouseClick(Child<QPushButton>(&t.dialog, "2"), Qt::LeftButton);
}

// The 4096 levels share 256 bins, 16 to a bin, and the limits are 4095 / 3 = 1365 and 2730.
TEST(ThresholdDialog, SixteenBitBinsAndNoStartingImage)
{
    // 0..4095 once each, and a last row with 16 k for k < 64 once more.
    std::vector<uint16_t> px(64 * 65);
    for (int i = 0; i < 4096; ++i)
        px[size_t(i)] = uint16_t(i);
    // These 64 extra pixels raise the count of level 16 * k to two. The expected 2 and 1 show that
    // a bin is not the sum of its 16 levels, which would give 17 and 16.
    for (int k = 0; k < 64; ++k)
        px[size_t(4096 + k)] = uint16_t(16 * k);
    auto* image = new MCImage(px.data(), 64, 65, 16, false, 2048, 4096);
    UpdateImageBlockRange(image->GetBlock());
    ThresholdDoc t(image);
    EXPECT_EQ(t.dialog.GetLowerLimit(), 1365);
    EXPECT_EQ(t.dialog.GetUpperLimit(), 2730);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(t.dialog.Bins(0)[size_t(k)], k < 64 ? 2u : 1u) << k;
    QTest::mouseClick(Child<QPushButton>(&t.dialog, "2"), Qt::LeftButton);

    MCDlgThresholding none;
    // With no starting image exec returns -1 instead of waiting in a modal loop, which would hang
    // the test here.
    EXPECT_EQ(none.exec(), -1);
}
