/*
 * Keeps the two limits ordered, and turns them and the bins into a picture. Reset must come first,
 * since every later move is held to its range. Spins and slides both end in SetLower or SetUpper,
 * which rewrite limits and texts together.
 */
#include "imgcmd/thresholdlimits.h"

#include <algorithm>
#include <cmath>

namespace vlimgcmd {

void MCThresholdLimits::Reset(int32_t minimum, int32_t maximum)
{
    m_nMin = minimum;
    m_nMax = std::max(minimum, maximum);
    const int64_t range = int64_t(m_nMax) - m_nMin;
    // For 0..4095 the limits are 1365 and 2730.
    m_nLower = int32_t(m_nMin + range / 3);
    m_nUpper = int32_t(m_nMin + 2 * range / 3);
    m_nLowerText = m_nLower;
    m_nUpperText = m_nUpper;
}

void MCThresholdLimits::SetLower(int64_t lower)
{
    m_nLower = int32_t(std::clamp<int64_t>(lower, m_nMin, m_nMax));
    m_nLowerText = m_nLower;
    // The upper limit is rebuilt from its text, so a typed number takes effect here: with 0..300
    // and upper text 200, a lower of 250 pushes both to 250.
    m_nUpperText = std::clamp<int64_t>(m_nUpperText, m_nLower, m_nMax);
    m_nUpper = int32_t(m_nUpperText);
}

void MCThresholdLimits::SetUpper(int64_t upper)
{
    // Unlike SetLower this pushes nothing: the lower text, put in range, stops the upper limit.
    const int64_t lower = std::clamp<int64_t>(m_nLowerText, m_nMin, m_nMax);
    m_nUpper = int32_t(std::clamp<int64_t>(upper, lower, m_nMax));
    m_nUpperText = m_nUpper;
    m_nLowerText = std::min<int64_t>(lower, m_nUpper);
    m_nLower = int32_t(m_nLowerText);
}

// A spin's delta is the change of its reversed position: the up arrow sends -1.
void MCThresholdLimits::SpinLower(int delta) { SetLower(m_nLowerText - delta); }
void MCThresholdLimits::SpinUpper(int delta) { SetUpper(m_nUpperText - delta); }

void MCThresholdLimits::SlideLower(int64_t position) { SetLower(position); }
void MCThresholdLimits::SlideUpper(int64_t position) { SetUpper(position); }

int MCThresholdLimits::LineX(int32_t limit) const
{
    if (m_nMax <= m_nMin)
        return 0;
    const float factor = 256.0f / float(int64_t(m_nMax) - m_nMin);
    // In 0..4095 the limit 1365 gives 85.83, so x = 85.
    return int(std::trunc(double(int64_t(limit) - m_nMin) * double(factor) + 0.5));
}

int AutomaticZoom(const MCHistogramBins& luminosity, bool& enabled)
{
    MCHistogramBins bins = luminosity;
    uint32_t c = 0;
    // After three passes the fourth largest count is left: 300, 200, 150, 100 give c = 300, f =
    // 100 and zoom 75. With fewer than four filled bins f is 0 and 100 is cut to 99.
    for (int i = 0; i < 3; ++i) {
        const auto top = std::max_element(bins.begin(), bins.end());
        if (i == 0)
            c = *top;
        *top = 0;
    }
    const uint32_t f = *std::max_element(bins.begin(), bins.end());
    const uint64_t sum = uint64_t(c) + f;
    enabled = sum != 0;
    if (sum == 0)
        return 1;
    const float share = float(c) / float(sum) * 100.0f;
    return std::clamp(int(std::trunc(share)), 1, 99);
}

QImage DrawThresholdHistogram(const MCHistogramBins& bins, QColor colour, int zoom, const MCThresholdLimits& limits)
{
    QImage picture = HistogramBackground();
    const uint32_t largest = *std::max_element(bins.begin(), bins.end());
    const double scaled = std::trunc(double(100 - zoom) / 100.0 * double(largest));
    // Zoom 75 with a largest count of 1000 gives 250; the floor of 1 keeps the scale from being
    // zero.
    const uint32_t scale = scaled < 1 ? 1u : uint32_t(scaled);
    for (int i = 0; i < 256; ++i)
        DrawHistogramBar(picture, i, HistogramBarLength(bins[size_t(i)], scale), colour);
    // Drawn after the bars so that the lines stay on top.
    DrawLimitLine(picture, limits.LineX(limits.Lower()));
    DrawLimitLine(picture, limits.LineX(limits.Upper()));
    return picture;
}

}  // namespace vlimgcmd
