#pragma once
// Spatial calibration of a data set: the letters that label the four image
// edges (the getters and setters are members of CDicomHeader, geometry.cpp).
#include <QString>

struct MCOrientationMarkers {
    QString left;
    QString right;
    QString top;
    QString bottom;
};

// The letters of the edges of an image whose rows run along `row` and whose columns run along
// `column` (patient directions, LPS): each axis with a component gives its letter, x before y
// before z.
MCOrientationMarkers OrientationMarkersOf(const double row[3], const double column[3]);
