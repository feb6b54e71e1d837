// Burning an annotation overlay into the pixels.
#include "imagetest.h"

#include "imaging/mcimage.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace imgtest;

namespace {

// The fill is needed because a QImage built from a size and format starts with undefined pixels.
// Black is the colour that burns nothing, so this is an overlay with nothing drawn on it.
QImage Black(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

}  // namespace

TEST(BurnIn, OverlayPixelByDepth)
{
    // One pixel of each of three colours; (1, 0) is red 1, which has luminance 0.
    QImage ov = Black(3, 1);
    ov.setPixel(0, 0, qRgb(255, 255, 255));
    ov.setPixel(1, 0, qRgb(1, 0, 0));
    ov.setPixel(2, 0, qRgb(255, 0, 0));

    MCImage g8(std::vector<uint8_t>{10, 20, 30}.data(), 3, 1, 8, false, 0, 0);
    ASSERT_TRUE(g8.BurnIn(ov));
    // An 8-bit image takes the overlay's luminance as its new value: white writes 255 and pure red
    // writes 76, while luminance 0 leaves the 20 in place.
    EXPECT_EQ(Pixels(g8, 3), (std::vector<uint8_t>{255, 20, 76}));

    MCImage g16 = Gray16(3, 1, {100, 200, 3000}, false);
    ASSERT_TRUE(g16.BurnIn(ov));
    // In 16 bits white is written as the image's largest value, so pixel 0 goes from 100 to 3000
    // and not to 255.
    EXPECT_EQ(Word(g16, 0), 3000);
    EXPECT_EQ(Word(g16, 1), 200);
    EXPECT_EQ(Word(g16, 2), 3000);

    // MONOCHROME1: white is written as the minimum.
    MCImage m1 = Gray16(3, 1, {-100, 200, 3000}, true);
    SetBlockField<uint8_t>(m1.GetBlock(), MCBlockOffset::Monochrome1, 1);
    ASSERT_TRUE(m1.BurnIn(ov));
    // The words hold signed values, so -100 is stored as 65436 and has to be cast back before
    // comparing.
    EXPECT_EQ(int16_t(Word(m1, 0)), -100);
    EXPECT_EQ(int16_t(Word(m1, 1)), 200);

    MCImage c24 = Rgb24(3, 1, std::vector<uint8_t>(9, 7));
    ASSERT_TRUE(c24.BurnIn(ov));
    // Colour images test the colour itself and not its luminance, so red 1 is written here
    // although the grey images skipped it.
    EXPECT_EQ(Pixels(c24, 9), (std::vector<uint8_t>{255, 255, 255, 1, 0, 0, 255, 0, 0}));

    MCImage c32 = Rgb32(3, 1, std::vector<uint8_t>(12, 9));
    ASSERT_TRUE(c32.BurnIn(ov));
    // Only the three colour bytes are replaced; the fourth byte of each pixel keeps its 9.
    EXPECT_EQ(Pixels(c32, 12), (std::vector<uint8_t>{255, 255, 255, 9, 1, 0, 0, 9, 255, 0, 0, 9}));
}

TEST(BurnIn, DrawnTextLandsAndBlackLeavesPixels)
{
    MCImage img = Rgb24(40, 20, std::vector<uint8_t>(40 * 20 * 3, 50));
    const std::vector<uint8_t> before = Pixels(img, 40 * 20 * 3);
    ASSERT_TRUE(img.BurnIn(Black(40, 20)));
    EXPECT_EQ(Pixels(img, 40 * 20 * 3), before);

    QImage ov = Black(40, 20);
    {
        // The inner scope destroys the painter, which ends the painting before the overlay is
        // read.
        QPainter p(&ov);
        p.setPen(QPen(QColor(0, 255, 0), 3));
        p.drawLine(0, 10, 39, 10);
    }
    ASSERT_TRUE(img.BurnIn(ov));
    // Byte 3 * (10 * 40 + 20) + 1 = 1261 is the green of pixel (20, 10), on the line. Row 0 is
    // well clear of the 3-pixel pen and keeps 50.
    EXPECT_EQ(Pixels(img, 40 * 20 * 3)[3 * (10 * 40 + 20) + 1], 255);
    EXPECT_EQ(Pixels(img, 40 * 20 * 3)[3 * (0 * 40 + 20) + 1], 50);
}

TEST(BurnIn, FailureKeepsPixels)
{
    MCImage img(std::vector<uint8_t>(12, 5).data(), 4, 3, 8, false, 0, 0);
    const MCImageBlock* block = img.GetBlock();
    // One overlay is too narrow, one too short and one null. The unchanged block pointer shows
    // that a refusal does not even reallocate.
    for (const QImage& ov : {Black(3, 3), Black(4, 2), QImage()}) {
        EXPECT_FALSE(img.BurnIn(ov));
        EXPECT_EQ(img.GetBlock(), block);
        EXPECT_EQ(Pixels(img, 12), std::vector<uint8_t>(12, 5));
    }
    MCImage empty;
    EXPECT_FALSE(empty.BurnIn(Black(1, 1)));
}
