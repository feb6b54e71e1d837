#pragma once
// Where a geometry change of a frame's pixels takes each pixel: an affine map of pixel indexes
// from the old grid to the new one, built to match what the image services do to the pixels, so
// that the points drawn over the image (annotations, measurements) can follow them.
#include <QPoint>
#include <QPointF>
#include <cstdint>

struct MCPixelMap {
    // x' = xx x + xy y + x0, y' = yx x + yy y + y0, in pixel indexes.
    double xx = 1, xy = 0, x0 = 0;
    double yx = 0, yy = 1, y0 = 0;
    int32_t fromWidth = 0, fromHeight = 0;   // the grid before
    int32_t width = 0, height = 0;           // the grid after

    // The nearest pixel index of a position (far positions kept in range, still outside any grid).
    static int32_t Nearest(double v);
    // The pixel the old pixel p becomes (nearest index).
    QPoint Map(QPoint p) const;
    QPointF Map(QPointF p) const;
    bool Inside(QPoint p) const { return p.x() >= 0 && p.y() >= 0 && p.x() < width && p.y() < height; }
    // The way back; a map that loses the grid (zero scale) gives the identity on the old size.
    MCPixelMap Inverse() const;
    // This map, then next.
    MCPixelMap Then(const MCPixelMap& next) const;

    static MCPixelMap Identity(int32_t width, int32_t height);
    // As the block services turn and mirror: clockwise (x, y) -> (H - 1 - y, x).
    static MCPixelMap Rotate90(int32_t width, int32_t height, bool clockwise);
    static MCPixelMap Rotate180(int32_t width, int32_t height);
    static MCPixelMap FlipHorizontal(int32_t width, int32_t height);
    static MCPixelMap FlipVertical(int32_t width, int32_t height);
    // A crop or a new canvas: the old pixel (x, y) lands at (x + dx, y + dy) of the new grid.
    static MCPixelMap Shift(int32_t width, int32_t height, int32_t dx, int32_t dy, int32_t newWidth,
                            int32_t newHeight);
    // The canvas service's placement of the old image for anchor 0..8 (reading order).
    static MCPixelMap Canvas(int32_t width, int32_t height, int32_t newWidth, int32_t newHeight, int32_t anchor);
    // A resampling to a new size, pixel centres on pixel centres.
    static MCPixelMap Scale(int32_t width, int32_t height, int32_t newWidth, int32_t newHeight);
    // The rotation by an angle of the image services (direction 0 clockwise, 1 counter-clockwise,
    // the canvas grown to hold the turned image); newWidth and newHeight are the result's size.
    static MCPixelMap RotateByAngle(int32_t width, int32_t height, double angle, int32_t direction,
                                    int32_t newWidth, int32_t newHeight);
};
