// Cubic B-spline kernel.
#include "imaging/resample.h"

static inline double PositiveCube(double t) { return t > 0.0 ? t * t * t : 0.0; }

// At x = 0 this gives (8 - 4) / 6 = 2/3, at x = 1 or -1 it gives 1/6.
double CubicBSplineWeight(double x)
{
    return (PositiveCube(x + 2.0) - 4.0 * PositiveCube(x + 1.0) + 6.0 * PositiveCube(x) -
            4.0 * PositiveCube(x - 1.0)) /
           6.0;
}
