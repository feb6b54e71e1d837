#pragma once
// The natural cubic spline of the curves dialog, sampled at evenly spaced positions.
#include <cstddef>

namespace vlimgcmd {

// A curve keeps at most this many control points, the first and last included.
constexpr int kMaxCurvePoints = 102;

enum MCSplineResult { kSplineOk = 0, kSplineNoMemory = 1, kSplineRefused = 2 };

}  // namespace vlimgcmd

// The natural spline through the n knots (x increasing by at least 1e-4 each), sampled at N
// evenly spaced positions from x[0] to x[n - 1]: positions into sx, values into sy. Refuses
// (kSplineRefused) n < 2, N < n, knots too close or out of order, and a degenerate system.
// Its working storage belongs to the call, so it is reentrant.
int ResampleCubicSpline(int n, const double* x, const double* y, int N, double* sx, double* sy);
