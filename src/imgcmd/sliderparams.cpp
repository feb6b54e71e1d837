/*
 * Holds the three dialog values to limits read from the starting image. SetLimits must run first.
 * It leaves the values alone, so each one keeps to its limit only after Clamp or Spin.
 */
#include "imgcmd/sliderparams.h"

#include "imaging/mcimage.h"

#include <algorithm>
#include <climits>

int32_t MCSliderParams::MaximumRadius(const MCImage* image)
{
    if (!image || !image->GetBlock())
        return 0;
    // A 20 x 30 image gives 20 / 2 - 1 = 9; a side of 3 gives 0, raised to 1.
    const int64_t shorter = std::min<int64_t>(image->GetWidth(), image->GetHeight());
    return int32_t(std::clamp<int64_t>(shorter / 2 - 1, 1, 12));
}

int32_t MCSliderParams::MaximumThreshold(const MCImage* image)
{
    if (!image || !image->GetBlock())
        return 0;
    const MCImageHeader h = MCImageHeader::Read(image->GetBlock());
    // Subtracted in 64 bits, as the span of two int32 values can exceed int32; an upside-down
    // header gives 0.
    return int32_t(std::clamp<int64_t>(int64_t(h.maximum) - h.minimum, 0, INT32_MAX));
}

void MCSliderParams::SetLimits(const MCImage* image)
{
    maxRadius = MaximumRadius(image);
    maxThreshold = MaximumThreshold(image);
}

int32_t& MCSliderParams::Value(MCSliderValue which)
{
    switch (which) {
    case MCSliderValue::Radius: return radius;
    case MCSliderValue::Threshold: return threshold;
    case MCSliderValue::Amount: break;
    }
    return amount;
}

int32_t MCSliderParams::SliderMaximum(MCSliderValue which) const
{
    switch (which) {
    case MCSliderValue::Radius: return maxRadius;
    case MCSliderValue::Threshold: return maxThreshold;
    case MCSliderValue::Amount: break;
    }
    return amountSliderMaximum;
}

void MCSliderParams::Clamp(MCSliderValue which)
{
    int32_t& v = Value(which);
    switch (which) {
    // Not std::clamp: before SetLimits maxRadius is 0, below the minimum of 1, and the radius
    // becomes 1.
    case MCSliderValue::Radius: v = std::max(1, std::min(v, maxRadius)); break;
    case MCSliderValue::Threshold: v = std::max(0, std::min(v, maxThreshold)); break;
    case MCSliderValue::Amount: v = amountUnbounded ? std::max(0, v) : std::clamp(v, 0, amountSliderMaximum); break;
    }
}

void MCSliderParams::Spin(MCSliderValue which, int delta)
{
    int32_t& v = Value(which);
    v = int32_t(std::clamp<int64_t>(int64_t(v) - delta, INT32_MIN, INT32_MAX));
    Clamp(which);
}
