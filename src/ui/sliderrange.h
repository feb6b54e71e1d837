#pragma once
// The number rules of the slider button and its popup, apart from the widgets.
#include <QStringView>

constexpr int kSliderTrackLength = 100;   // thumb positions 0 to 100 along the track

// What the slider button's text is: 0 a number within minimum to maximum, 1 a
// number outside it, 2 no number followed only by white space (also the empty
// text), 3 exactly "+" or "-". The whole text is read, of any length, without
// the locale; numbers beyond the 32-bit range saturate.
int CheckSliderText(QStringView text, int minimum, int maximum);
// value held within minimum to maximum (for a reversed range, one of the ends).
int ClampSliderValue(int value, int minimum, int maximum);
// The thumb position of a value: (value - minimum) * 100 / |maximum - minimum|
// in 64 bits, 0 for an empty range, held within 0 to 100.
int SliderThumbPosition(int value, int minimum, int maximum);
// The value at a thumb position: minimum + |maximum - minimum| * position / 100,
// truncated toward zero.
int SliderValueAtPosition(int position, int minimum, int maximum);
