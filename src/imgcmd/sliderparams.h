#pragma once
// The values of the four slider dialogs (radius, threshold, amount), their limits taken from the
// starting image and the clamps of their spins, without widgets.
#include <cstdint>

class MCImage;

enum class MCSliderValue { Radius, Threshold, Amount };

struct MCSliderParams {
    // Half the shorter side less one, held to 1 .. 12; 0 without an image.
    static int32_t MaximumRadius(const MCImage* image);
    // The largest less the smallest value of the image's block header; 0 without an image.
    static int32_t MaximumThreshold(const MCImage* image);
    void SetLimits(const MCImage* image);

    int32_t& Value(MCSliderValue which);
    int32_t SliderMinimum(MCSliderValue which) const { return which == MCSliderValue::Radius ? 1 : 0; }
    int32_t SliderMaximum(MCSliderValue which) const;
    // A spin step: the value less the notification's delta (up adds one), then clamped. The
    // unbounded amount is held only from below.
    void Spin(MCSliderValue which, int delta);
    void Clamp(MCSliderValue which);

    int32_t radius = 1;
    int32_t threshold = 0;
    int32_t amount = 100;
    int32_t maxRadius = 0;
    int32_t maxThreshold = 0;
    int32_t amountSliderMaximum = 500;
    bool amountUnbounded = true;
};
