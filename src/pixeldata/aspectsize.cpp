/*
 * Converts image heights between stored rows and display rows under an aspect ratio, in both
 * directions, while widths are only capped when stored.
 */
#include "pixeldata/aspectsize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

bool AspectResizes(double r) { return r != 0.0 && r != 1.0 && r > 0.0 && std::isfinite(r); }

MCAspectSize AspectDisplaySize(uint32_t columns, uint32_t rows, double r)
{
    if (!AspectResizes(r))
        return {columns, rows};
    const double scaled = std::trunc(double(rows) * r + 0.5);
    return {columns, scaled > double(INT32_MAX) ? 0u : uint32_t(scaled)};
}

MCAspectSize AspectStoredSize(uint32_t width, uint32_t height, double r, uint32_t currentRows)
{
    const uint32_t columns = width > 0xFFFF ? 0xFFFFu : width;
    if (!AspectResizes(r) || height == 0)
        return {columns, height > 0xFFFF ? 0xFFFFu : height};
    // With r = 0.5, 101 rows display as 51; dividing back gives 102, so the current 101 are kept
    // instead.
    if (currentRows > 0 && AspectDisplaySize(width, currentRows, r).rows == height)
        return {columns, currentRows};
    const double rows = std::trunc(double(height) / r + 0.5);
    return {columns, rows > 65535.0 ? 0xFFFFu : uint32_t(std::max(rows, 1.0))};
}
