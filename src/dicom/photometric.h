#pragma once
// The photometric interpretations (0028,0004) is told apart by.

enum class MCPhotometric {
    Missing,        // no (0028,0004)
    Monochrome1,
    Monochrome2,
    PaletteColor,
    RGB,
    ARGB,
    RGBA,
    CMYK,
    HSV,
    YBRFull,
    YBRFull422,
    YBRPartial422,
    YBRICT,
    YBRRCT,
    Other,
};
