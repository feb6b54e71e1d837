/*
 * Turns pairs of end points into the pixels between them and owns the lines made that way. A line
 * scales and rounds its ends, then walks its longer axis pixel by pixel; a list keeps it only if
 * that walk gave a path. The list and group containers hold raw pointers, which Clear deletes and
 * the destructors release through it. Two free functions give a segment's angle and the horizontal
 * and vertical segments through a point.
 */
#include "mpr/core/cutline.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
int32_t ScaleEnd(int32_t v, double factor) { return static_cast<int32_t>(v * factor + 0.5); }

// Offset along the shorter axis at step |along| of the longer: single-precision
// t and product, the half added in double, as the lines have always been drawn.
int32_t StepOffset(int32_t along, int32_t longSpan, int32_t shortSpan)
{
    // longSpan must not be 0: Rasterize gets here only past its early return, when the longer span
    // is at least 2.
    const float t = static_cast<float>(along) / static_cast<float>(longSpan);
    const float product = t * static_cast<float>(shortSpan);
    return static_cast<int32_t>(static_cast<double>(product) + 0.5);
}

// The ends may come in either order, while std::clamp needs its lower bound first.
int32_t ClampBetween(int32_t v, int32_t a, int32_t b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }
}  // namespace

// ---- MCCutLine ------------------------------------------------------------------------------

MCCutLine::MCCutLine(QPoint start, QPoint end, double factorX, double factorY)
    : m_nStartX(ScaleEnd(start.x(), factorX)), m_nStartY(ScaleEnd(start.y(), factorY)),
      m_nEndX(ScaleEnd(end.x(), factorX)), m_nEndY(ScaleEnd(end.y(), factorY))
{
    Rasterize();
}

void MCCutLine::Rasterize()
{
    m_Path.clear();
    m_Path.shrink_to_fit();
    const int32_t x1 = m_nStartX, y1 = m_nStartY, x2 = m_nEndX, y2 = m_nEndY;
    if (x1 == -1 || y1 == -1 || x2 == -1 || y2 == -1)
        return;
    const int32_t dx = std::abs(x1 - x2), dy = std::abs(y1 - y2);
    try {
        m_Path.reserve(static_cast<size_t>(std::max(dx, dy)) + 1);
        m_Path.emplace_back(x1, y1);
        if (dx <= 1 && dy < 2)
            return;   // ends that touch or coincide: the start alone
        // From (0,0) to (4,2) x is walked, and the offsets 1, 1, 2 give (1,1), (2,1), (3,2)
        // between the ends. Equal spans take the other branch and walk y.
        if (dy < dx) {
            const int32_t step = x1 < x2 ? 1 : -1;
            // The start is already stored and the end is added after the walk, so rounding cannot
            // move either.
            for (int32_t x = x1 + step; x != x2; x += step) {
                const int32_t v = StepOffset(std::abs(x - x1), dx, dy);
                m_Path.emplace_back(x, ClampBetween(y1 < y2 ? y1 + v : y1 - v, y1, y2));
            }
        } else {
            const int32_t step = y1 < y2 ? 1 : -1;
            for (int32_t y = y1 + step; y != y2; y += step) {
                const int32_t v = StepOffset(std::abs(y - y1), dy, dx);
                m_Path.emplace_back(ClampBetween(x1 < x2 ? x1 + v : x1 - v, x1, x2), y);
            }
        }
        m_Path.emplace_back(x2, y2);
    } catch (const std::bad_alloc&) {
        // Without memory for the whole path the line has none: it is not added to a list.
        m_Path.clear();
        m_Path.shrink_to_fit();
    }
}

void MCCutLine::Clear()
{
    m_Path.clear();
    m_Path.shrink_to_fit();
    m_nStartX = m_nStartY = m_nEndX = m_nEndY = -1;
    m_nDisplayWidth = m_nDisplayHeight = 0;
    m_Annotations.ClearHistory();
}

// ---- MCCutLineList --------------------------------------------------------------------------

MCCutLineList::~MCCutLineList() { Clear(); }

bool MCCutLineList::AddLine(QPoint start, QPoint end, double factorX, double factorY)
{
    // nothrow covers the object alone; a path that ran out of memory was emptied by Rasterize and
    // shows as a count of 0.
    auto* line = new (std::nothrow) MCCutLine(start, end, factorX, factorY);
    if (!line)
        return false;
    if (line->GetPathCount() == 0) {
        delete line;
        return false;
    }
    try {
        m_Lines.push_back(line);
    } catch (const std::bad_alloc&) {
        delete line;
        return false;
    }
    m_nCurrent = GetCount() - 1;
    return true;
}

void MCCutLineList::Clear()
{
    for (MCCutLine* line : m_Lines)
        delete line;
    m_Lines.clear();
    m_Lines.shrink_to_fit();
    m_nCurrent = -1;
}

// ---- groups ---------------------------------------------------------------------------------

MCCutLineGroup::~MCCutLineGroup() { Clear(); }

void MCCutLineGroup::Clear()
{
    // These lines are owned apart from those of m_LineList: one held in both would be deleted
    // twice.
    for (MCCutLine* line : m_Lines)
        delete line;
    m_Lines.clear();
    m_LineList.Clear();
}

MCCutLineGroupList::~MCCutLineGroupList() { Clear(); }

void MCCutLineGroupList::Clear()
{
    for (MCCutLineGroup* group : m_Groups)
        delete group;
    m_Groups.clear();
    m_nCurrent = -1;
}

// ---- geometry -------------------------------------------------------------------------------

double LineAngleDegrees(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 == x2) {
        if (y1 == y2)
            return 0.0;
        return y2 < y1 ? 90.0 : -90.0;
    }
    // The y difference is reversed because rows grow downwards: (0,0) to (3,-3) gives atan2(3, 3),
    // 45 degrees.
    return std::atan2(static_cast<double>(y1 - y2), static_cast<double>(x2 - x1)) * 57.29577951308232;
}

MCCutSegments ComputeCutLine(int32_t width, int32_t height, int32_t x, int32_t y)
{
    // An image without width or height gets 0 as its last index, which keeps the clamp bounds in
    // order.
    const int32_t right = std::max(0, width - 1), bottom = std::max(0, height - 1);
    x = std::clamp(x, 0, right);
    y = std::clamp(y, 0, bottom);
    return {QPoint(0, y), QPoint(right, y), QPoint(x, 0), QPoint(x, bottom)};
}
