/*
 * Turns an image's luminosity counts into a bar picture: the counts are reduced to 256 bins,
 * scaled to bar lengths and painted one pixel column per bin on a fresh background.
 * DrawFlattenedHistogram runs the steps from given counts to the finished picture, while the
 * single steps serve callers that draw their own bars and limit lines.
 */
#include "imgcmd/histogrampicture.h"

#include "imaging/mcimage.h"
#include "imgcmd/curvetables.h"

#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <cmath>

// The resource initialiser is declared where it is called, so outside the namespace.
static void InitHistogramPicture() { Q_INIT_RESOURCE(icons); }

namespace vlimgcmd {

std::vector<uint32_t> LuminosityCounts(const MCImage& image, const MCRegion* region)
{
    const MCImageBlock* block = image.GetBlock();
    const size_t n = ToneTableSize(image);
    if (n == 0)
        return {};
    // The histogram call gets a bare pointer, so the buffer must have its full size beforehand.
    std::vector<uint32_t> counts(n, 0);
    image.LuminosityHistogram(block, region, counts.data());
    return counts;
}

MCHistogramBins SampleBins(const std::vector<uint32_t>& counts)
{
    MCHistogramBins bins{};
    const size_t n = counts.size();
    if (n == 0)
        return bins;
    for (size_t k = 0; k < bins.size(); ++k) {
        // With 1000 counts bin 1 reads index 4 (3.906 + 0.5, cut). With 100 counts bin 255 works
        // out at 100, one past the end, and is held at 99.
        const double at = std::trunc(double(n) / 256.0 * double(k) + 0.5);
        bins[k] = counts[std::min(size_t(at), n - 1)];
    }
    return bins;
}

MCHistogramBins DisplayBins(const std::vector<uint32_t>& counts)
{
    if (counts.size() != 256)
        return SampleBins(counts);
    MCHistogramBins bins{};
    std::copy(counts.begin(), counts.end(), bins.begin());
    return bins;
}

QImage HistogramBackground()
{
    InitHistogramPicture();
    QImage picture(kHistogramPictureWidth, kHistogramPictureHeight, QImage::Format_RGB32);
    picture.fill(QColor(192, 192, 192));
    QPainter painter(&picture);
    QIcon(QStringLiteral(":/icons/histogram_background.svg")).paint(&painter, picture.rect());
    return picture;
}

void DrawHistogramBar(QImage& picture, int bin, int length, QColor colour)
{
    if (length <= 0)
        return;
    QPainter painter(&picture);
    // Bin 0 lands in column 2 and bin 255 in column 257, leaving two free columns on either side.
    // A length of 1 fills just the base row.
    painter.fillRect(bin + 2, kHistogramBaseRow - length + 1, 1, length, colour);
}

void DrawLimitLine(QImage& picture, int x, QColor colour)
{
    QPainter painter(&picture);
    painter.fillRect(x, 1, 1, kHistogramBaseRow, colour);
}

int HistogramBarLength(uint32_t count, uint32_t scale)
{
    // A count of 50 against a scale of 200 gives 25. A count of 1 against 1000 rounds to 0 and is
    // raised to 1 below, so that it stays visible.
    const double h = std::trunc(double(count) / double(std::max(scale, 1u)) * 100.0 + 0.5);
    if (h > kHistogramBaseRow)
        return kHistogramBaseRow;
    if (h == 0 && count != 0)
        return 1;
    return int(h);
}

MCFlattenedBins FlattenTallestBins(MCHistogramBins bins)
{
    MCFlattenedBins out;
    uint32_t largest = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const auto top = std::max_element(bins.begin(), bins.end());   // the first of the tallest
        // For bins 900, 50, 40 and lower ones, the first pass finds 900 and overwrites it with 50;
        // the second finds that 50, which becomes the scale, and overwrites it with its right
        // neighbour, again 50.
        largest = *top;
        *top = top + 1 != bins.end() ? *(top + 1) : *(top - 1);
    }
    out.bins = bins;
    out.scale = largest == 0 ? 1 : largest;
    return out;
}

QImage DrawFlattenedHistogram(const std::vector<uint32_t>& counts)
{
    QImage picture = HistogramBackground();
    const MCFlattenedBins flat = FlattenTallestBins(SampleBins(counts));
    for (int k = 0; k < 256; ++k)
        DrawHistogramBar(picture, k, HistogramBarLength(flat.bins[size_t(k)], flat.scale), Qt::black);
    return picture;
}

}  // namespace vlimgcmd
