#pragma once
// Shared resampling kernel of every bicubic resize and rotation.

// Cubic B-spline weight: with P(t) = t^3 for t > 0, else 0,
// (P(x + 2) - 4 P(x + 1) + 6 P(x) - 4 P(x - 1)) / 6. Callers pass -2..2.
double CubicBSplineWeight(double x);
