#pragma once
// The value rules of the subtraction and the hue/saturation/value and brightness/contrast
// dialogs without their widgets. A spin's delta is the change of its reversed position, so
// the up arrow sends -1 and adds one.
#include <cstdint>

namespace vlimgcmd {

// One integer value held within its range: spins step it, slider positions are taken in.
struct MCRangedValue {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t value = 0;

    void Spin(int delta) { Set(int64_t(value) - delta); }
    void Set(int64_t v) { value = int32_t(v < minimum ? minimum : v > maximum ? maximum : v); }
};

// The subtraction dialog's mask frame and offsets.
struct MCSubtractionValues {
    // The display position of the mask frame; stepping down from 0 wraps to the end, and
    // any position beyond the last becomes the last.
    uint32_t maskPosition = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    bool invert = false;

    void SpinMask(int delta, uint32_t frameCount)
    {
        maskPosition = uint32_t(maskPosition - uint32_t(delta));
        KeepMaskIn(frameCount);
    }
    void KeepMaskIn(uint32_t frameCount)
    {
        const uint32_t last = frameCount == 0 ? 0 : frameCount - 1;
        if (maskPosition > last)
            maskPosition = last;
    }
    // The offsets have no limits of their own; they stop only where an int does.
    void SpinOffsetX(int delta) { offsetX = Step(offsetX, delta); }
    void SpinOffsetY(int delta) { offsetY = Step(offsetY, delta); }

private:
    static int32_t Step(int32_t v, int delta)
    {
        const int64_t s = int64_t(v) - delta;
        return int32_t(s < INT32_MIN ? INT32_MIN : s > INT32_MAX ? INT32_MAX : s);
    }
};

}  // namespace vlimgcmd
