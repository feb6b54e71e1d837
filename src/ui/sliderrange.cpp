/*
 * Converts between text, value and thumb position without any widget state. Both directions drop
 * fractions, so a round trip may not return the same value.
 */
#include "ui/sliderrange.h"
#include "platform/numbertext.h"

#include "ui/smallcontrols.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {
bool IsSpace(QChar ch) { return ch == QLatin1Char(' ') || (ch >= QLatin1Char('\t') && ch <= QLatin1Char('\r')); }

// Widened before subtracting, because a range from INT_MIN to INT_MAX is wider than an int can
// hold.
long long RangeWidth(int minimum, int maximum) { return std::llabs(static_cast<long long>(maximum) - minimum); }
}  // namespace

int CheckSliderText(QStringView text, int minimum, int maximum)
{
    // Tested first, as the number checks below have no result for a sign still waiting for its
    // digits.
    if (text == u"+" || text == u"-")
        return 3;
    qsizetype end = 0;
    const int value = ReadDecimalInt(text, &end);
    if (end == 0)
        return 2;
    while (end < text.size() && IsSpace(text[end]))
        ++end;
    if (end < text.size())
        return 2;
    return value >= minimum && value <= maximum ? 0 : 1;
}

int ClampSliderValue(int value, int minimum, int maximum)
{
    if (value < minimum)
        return minimum;
    return value > maximum ? maximum : value;
}

int SliderThumbPosition(int value, int minimum, int maximum)
{
    const long long width = RangeWidth(minimum, maximum);
    if (width == 0)
        return 0;
    const long long offset = static_cast<long long>(ClampSliderValue(value, minimum, maximum)) - minimum;
    // In a range of 0 to 255, 128 gives 12800 / 255 = 50, and position 50 leads back to 127.
    return static_cast<int>(std::clamp<long long>(offset * kSliderTrackLength / width, 0, kSliderTrackLength));
}

int SliderValueAtPosition(int position, int minimum, int maximum)
{
    // The sum is truncated, not the offset: from -5 to 5, position 47 gives -0.3 and so 0.
    const double v = std::trunc(minimum + static_cast<double>(RangeWidth(minimum, maximum)) * position / kSliderTrackLength);
    // Only a reversed range can leave the 32-bit range; the conversion must not overflow.
    return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}
