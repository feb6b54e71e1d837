/*
 * Samples a natural cubic spline in three stages: it checks the knots, solves a tridiagonal system
 * for the second derivative M at each knot, then evaluates one cubic per interval. M stays 0 at
 * both ends, which makes the spline natural. With two knots there is no system to solve and the
 * result is a straight line.
 */
#include "imgcmd/curvespline.h"

#include <cmath>
#include <new>
#include <vector>

using namespace vlimgcmd;

namespace {
constexpr double kMinKnotStep = 1e-4;
constexpr double kMinDiagonal = 1e-4;
}  // namespace

int ResampleCubicSpline(int n, const double* x, const double* y, int N, double* sx, double* sy)
{
    if (n < 2 || N < n || !x || !y || !sx || !sy)
        return kSplineRefused;
    // The negated comparison also refuses a NaN position.
    for (int i = 1; i < n; ++i)
        if (!(x[i] - x[i - 1] >= kMinKnotStep))
            return kSplineRefused;
    try {
        const size_t un = size_t(n);
        std::vector<double> h(un - 1), M(un, 0.0);
        for (size_t i = 0; i + 1 < un; ++i)
            h[i] = x[i + 1] - x[i];
        // Tridiagonal rows of the interior knots 1 .. n - 2: sub, diagonal, super, right side.
        const size_t m = un - 2;
        std::vector<double> a(m), b(m), c(m), r(m);
        for (size_t k = 0; k < m; ++k) {
            const size_t i = k + 1;
            a[k] = h[i - 1];
            b[k] = 2 * (h[i - 1] + h[i]);
            c[k] = h[i];
            r[k] = 6 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
            if (std::fabs(b[k]) < kMinDiagonal)
                return kSplineRefused;
        }
        // Forward elimination clears the sub-diagonal; the loop after it solves from the last row
        // back. Row k belongs to knot k + 1.
        for (size_t k = 1; k < m; ++k) {
            const double f = a[k] / b[k - 1];
            b[k] -= f * c[k - 1];
            r[k] -= f * r[k - 1];
        }
        for (size_t k = m; k-- > 0;)
            M[k + 1] = (r[k] - (k + 1 < m ? c[k] * M[k + 2] : 0.0)) / b[k];

        // N >= n >= 2 holds here, so the divisor is at least 1.
        const double step = (x[n - 1] - x[0]) / double(N - 1);
        size_t j = 0;
        for (int i = 0; i < N; ++i) {
            const double s = x[0] + double(i) * step;
            // Samples ascend, so j only moves forward. It stops at the last interval, even if
            // rounding puts the final sample just past x[n - 1].
            while (j + 2 < un && s > x[j + 1])
                ++j;
            const double hj = h[j];
            const double a3 = (M[j + 1] - M[j]) / (6 * hj);
            const double a2 = M[j] / 2;
            const double a1 = (y[j + 1] - y[j]) / hj - (2 * M[j] + M[j + 1]) * hj / 6;
            const double t = s - x[j];
            sx[i] = s;
            sy[i] = ((a3 * t + a2) * t + a1) * t + y[j];
        }
    } catch (const std::bad_alloc&) {
        return kSplineNoMemory;
    }
    return kSplineOk;
}
