#pragma once
// The one pair of conversions between a data set's stored Columns x Rows and the display
// size its frames decode to under a pixel aspect ratio r (vertical over horizontal pixel
// size, 0 or 1 for square pixels): the decoder's aspect correction uses the first, every
// edit that writes Rows and Columns back from a frame size uses the second.
#include <cstdint>

struct MCAspectSize {
    uint32_t columns = 0;   // or width
    uint32_t rows = 0;      // or height
};

// Whether r asks for a resize at all.
bool AspectResizes(double r);
// The decoded size: the height times r, rounded half up (0 when it does not fit 32 bits).
MCAspectSize AspectDisplaySize(uint32_t columns, uint32_t rows, double r);
// The stored size of a display size: Columns = width, Rows = round(height / r), held to
// 16 bits. The current Rows are kept when they decode to that height, so an edit that keeps
// the display size writes back what the file had.
MCAspectSize AspectStoredSize(uint32_t width, uint32_t height, double r, uint32_t currentRows);
