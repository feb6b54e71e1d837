/*
 * Builds affine maps of pixel indexes for turns, flips, shifts and resizes, and applies, inverts
 * and chains them. The factories end in Affine, which stores the coefficients with the old and new
 * grid sizes. Coefficients stay in double precision through a chain, and rounding to a pixel
 * happens only when an integer point is mapped.
 */
#include "frame/pixelmap.h"

#include <cmath>
#include <numbers>

namespace {

MCPixelMap Affine(double xx, double xy, double x0, double yx, double yy, double y0, int32_t w, int32_t h,
                  int32_t newW, int32_t newH)
{
    MCPixelMap m;
    m.xx = xx, m.xy = xy, m.x0 = x0;
    m.yx = yx, m.yy = yy, m.y0 = y0;
    m.fromWidth = w, m.fromHeight = h;
    m.width = newW, m.height = newH;
    return m;
}

// The canvas service's offset on one axis for position 0 (start), 1 (centre), 2 (end).
int32_t CanvasShift(int32_t position, int32_t newSize, int32_t size)
{
    const int64_t d = int64_t(newSize) - size;
    // Centring rounds toward zero: from size 5 to 8 the shift is 1, from 8 to 5 it is -1.
    if (position == 1)
        return int32_t(d >= 0 ? d / 2 : -((-d) / 2));
    if (position == 2)
        return int32_t(d);
    return 0;
}

}  // namespace

int32_t MCPixelMap::Nearest(double v)
{
    // Halves round up, so 2.5 gives 3 and -0.5 gives 0.
    const double r = std::floor(v + 0.5);
    // The negated test also catches NaN, whose conversion to an integer is undefined.
    if (!(r > -1e9))
        return -1000000000;
    if (r > 1e9)
        return 1000000000;
    return int32_t(r);
}

QPointF MCPixelMap::Map(QPointF p) const
{
    return {xx * p.x() + xy * p.y() + x0, yx * p.x() + yy * p.y() + y0};
}

QPoint MCPixelMap::Map(QPoint p) const
{
    const QPointF q = Map(QPointF(p));
    return {Nearest(q.x()), Nearest(q.y())};
}

MCPixelMap MCPixelMap::Inverse() const
{
    const double det = xx * yy - xy * yx;
    if (!std::isfinite(det) || det == 0.0)
        return Identity(fromWidth, fromHeight);
    const double ixx = yy / det, ixy = -xy / det, iyx = -yx / det, iyy = xx / det;
    // The inverse offset is the old one sent through the inverse matrix and negated; the two grids
    // change places.
    return Affine(ixx, ixy, -(ixx * x0 + ixy * y0), iyx, iyy, -(iyx * x0 + iyy * y0), width, height, fromWidth,
                  fromHeight);
}

MCPixelMap MCPixelMap::Then(const MCPixelMap& n) const
{
    // The matrix product has n on the left because n acts on this map's result; swapping the two
    // gives another map.
    return Affine(n.xx * xx + n.xy * yx, n.xx * xy + n.xy * yy, n.xx * x0 + n.xy * y0 + n.x0,
                  n.yx * xx + n.yy * yx, n.yx * xy + n.yy * yy, n.yx * x0 + n.yy * y0 + n.y0, fromWidth,
                  fromHeight, n.width, n.height);
}

MCPixelMap MCPixelMap::Identity(int32_t w, int32_t h) { return Affine(1, 0, 0, 0, 1, 0, w, h, w, h); }

MCPixelMap MCPixelMap::Rotate90(int32_t w, int32_t h, bool clockwise)
{
    // For a 4 by 3 image turned clockwise, pixel (0, 0) goes to (2, 0) in a grid 3 wide and 4
    // high.
    if (clockwise)
        return Affine(0, -1, h - 1, 1, 0, 0, w, h, h, w);
    return Affine(0, 1, 0, -1, 0, w - 1, w, h, h, w);
}

MCPixelMap MCPixelMap::Rotate180(int32_t w, int32_t h) { return Affine(-1, 0, w - 1, 0, -1, h - 1, w, h, w, h); }

MCPixelMap MCPixelMap::FlipHorizontal(int32_t w, int32_t h) { return Affine(-1, 0, w - 1, 0, 1, 0, w, h, w, h); }

MCPixelMap MCPixelMap::FlipVertical(int32_t w, int32_t h) { return Affine(1, 0, 0, 0, -1, h - 1, w, h, w, h); }

MCPixelMap MCPixelMap::Shift(int32_t w, int32_t h, int32_t dx, int32_t dy, int32_t newW, int32_t newH)
{
    return Affine(1, 0, dx, 0, 1, dy, w, h, newW, newH);
}

MCPixelMap MCPixelMap::Canvas(int32_t w, int32_t h, int32_t newW, int32_t newH, int32_t anchor)
{
    if (anchor < 0 || anchor > 8)
        return Identity(w, h);
    // Anchor 5 is column 2, row 1: the old image sits at the right edge, centred vertically.
    return Shift(w, h, CanvasShift(anchor % 3, newW, w), CanvasShift(anchor / 3, newH, h), newW, newH);
}

MCPixelMap MCPixelMap::Scale(int32_t w, int32_t h, int32_t newW, int32_t newH)
{
    if (w <= 0 || h <= 0)
        return Identity(newW, newH);
    // The half-pixel terms keep centres aligned: at twice the size, pixel 3 lands at 6.5, between
    // its copies 6 and 7.
    const double sx = double(newW) / w, sy = double(newH) / h;
    return Affine(sx, 0, 0.5 * sx - 0.5, 0, sy, 0.5 * sy - 0.5, w, h, newW, newH);
}

MCPixelMap MCPixelMap::RotateByAngle(int32_t w, int32_t h, double angle, int32_t direction, int32_t newW,
                                     int32_t newH)
{
    if (!std::isfinite(angle))
        return Identity(w, h);
    bool clockwise = direction == 0;
    if (angle < 0) {
        angle = -angle;
        clockwise = !clockwise;
    }
    angle = std::fmod(angle, 360.0);
    if (angle == 0.0)
        return Identity(w, h);
    // Whole quarter turns first, exactly, as the service turns them; the rest by the angle.
    const int quarters = int(angle / 90.0);
    const double rest = angle - 90.0 * quarters;
    MCPixelMap turn = Identity(w, h);
    // Three quarter turns one way are one the other way, so 270 degrees clockwise becomes a single
    // counter-clockwise turn.
    if (quarters == 2)
        turn = Rotate180(w, h);
    else if (quarters > 0)
        turn = Rotate90(w, h, clockwise == (quarters == 1));
    if (rest == 0.0) {
        turn.width = newW, turn.height = newH;
        return turn;
    }
    // The service samples destination (j, i) at the source position it turns back to, in single
    // precision; these are that turn solved for the destination.
    const float theta = float(rest / 180.0 * std::numbers::pi);
    const double s = double(std::sin(theta)), c = double(std::cos(theta));
    const int32_t tw = turn.width, th = turn.height;
    // With the rest below 90 degrees, these offsets bring the corner that turns past the left edge
    // (clockwise) or top edge (counter-clockwise) back to 0.
    const double hs = double(float(th) * float(s)), ws = double(float(tw) * float(s));
    const MCPixelMap by = clockwise ? Affine(c, -s, hs, s, c, 0, tw, th, newW, newH)
                                    : Affine(c, s, 0, -s, c, ws, tw, th, newW, newH);
    return turn.Then(by);
}
