#pragma once
// The histogram pictures of the thresholding and brightness/contrast dialogs: the counts they
// show, sampled to 256 display bins, and the bars and limit lines drawn on the 260 x 144
// background picture. Headless: everything draws into a QImage.
#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

class MCImage;
class MCRegion;

namespace vlimgcmd {

using MCHistogramBins = std::array<uint32_t, 256>;

constexpr int kHistogramPictureWidth = 260;
constexpr int kHistogramPictureHeight = 144;
// Bars stand on this row and grow upwards; the ruler and the ramp lie below it.
constexpr int kHistogramBaseRow = 115;

// The luminosity counts of an image inside the region (null: every pixel): one per value from
// the block's minimum to its maximum for 16 bits, else 256. Empty when the image has no
// block, or a 16-bit range that is upside down or wider than any 16-bit word can hold.
std::vector<uint32_t> LuminosityCounts(const MCImage& image, const MCRegion* region);
// The display bins of n counts: bin k is the count at trunc(n / 256 * k + 0.5), or the last
// one past the end. The bins pick counts, they do not sum them.
MCHistogramBins SampleBins(const std::vector<uint32_t>& counts);
// 256 counts as they are; anything else sampled.
MCHistogramBins DisplayBins(const std::vector<uint32_t>& counts);

// A copy of the background picture: a grey field, a tick ruler and a black-to-white ramp.
QImage HistogramBackground();

// One bar of bin i, length pixels tall, from the base row up (the base row included).
void DrawHistogramBar(QImage& picture, int bin, int length, QColor colour);
// A vertical line at x from the base row up to row 1, as the red limit lines are drawn.
void DrawLimitLine(QImage& picture, int x, QColor colour = QColor(255, 0, 0));

// Brightness/contrast: twice the first tallest bin takes the value of its right neighbour
// (the left one for the last bin); the result's largest value after the second pass is the
// scale, so a dominant background does not squash the rest.
struct MCFlattenedBins {
    MCHistogramBins bins{};
    uint32_t scale = 1;
};
MCFlattenedBins FlattenTallestBins(MCHistogramBins bins);
// The bar length of a count against a scale (0 taken as 1): 100 for the scale, at least 1
// for any count, at most the height above the ruler.
int HistogramBarLength(uint32_t count, uint32_t scale);
// The brightness/contrast picture of the counts.
QImage DrawFlattenedHistogram(const std::vector<uint32_t>& counts);

}  // namespace vlimgcmd
