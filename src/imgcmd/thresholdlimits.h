#pragma once
// The rules of the thresholding dialog without its widgets: the two limits within the
// starting image's minimum and maximum, the automatic zoom of the histogram, where the limit
// lines go and the picture of one channel's histogram.
#include "imgcmd/histogrampicture.h"

#include <cstdint>

namespace vlimgcmd {

// After every event min <= lower <= upper <= max; the lower slider spans min..upper and the
// upper slider lower..max. The texts are what the limit edits show: a spin starts from its
// text (a number typed there), the sliders from the limits.
class MCThresholdLimits {
public:
    // Limits at a third and two thirds of the range (integer division).
    void Reset(int32_t minimum, int32_t maximum);

    void SpinLower(int delta);
    void SpinUpper(int delta);
    void SlideLower(int64_t position);
    void SlideUpper(int64_t position);

    int32_t Minimum() const { return m_nMin; }
    int32_t Maximum() const { return m_nMax; }
    int32_t Lower() const { return m_nLower; }
    int32_t Upper() const { return m_nUpper; }
    int64_t m_nLowerText = 0;
    int64_t m_nUpperText = 0;

    // x of a limit line: trunc((limit - min) * 256 / (max - min) + 0.5), the factor in single
    // precision. An image whose minimum equals its maximum has no finite factor: its lines
    // stand at the left edge.
    int LineX(int32_t limit) const;

private:
    // The lower limit taken, the upper text raised to it when below; the upper limit follows.
    void SetLower(int64_t lower);
    void SetUpper(int64_t upper);

    int32_t m_nMin = 0;
    int32_t m_nMax = 0;
    int32_t m_nLower = 0;
    int32_t m_nUpper = 0;
};

// The zoom slider's position for the luminosity bins: the largest count c and, with the three
// largest cleared, the largest left f give trunc(c / (c + f) * 100) within 1..99. enabled is
// false when the histogram holds no count at all (position 1 then).
int AutomaticZoom(const MCHistogramBins& luminosity, bool& enabled);

// The picture of one channel's bins at a zoom, with the red limit lines of both limits.
QImage DrawThresholdHistogram(const MCHistogramBins& bins, QColor colour, int zoom, const MCThresholdLimits& limits);

}  // namespace vlimgcmd
