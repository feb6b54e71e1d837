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
