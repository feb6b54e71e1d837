#pragma once
// The cut lines of the orthogonal MPR: a segment in the pixel grid of one
// image with the pixels it passes through, the list of the six lines of one
// reslicing, and the two group containers the image set and the view keep.
#include "frame/annotationlist.h"
#include <QPoint>
#include <cstdint>
#include <vector>

class MCCutLine {
public:
    // Each x is scaled by factorX and each y by factorY, rounded half up by
    // truncation toward zero (so -1 becomes 0), then the path is built.
    MCCutLine(QPoint start, QPoint end, double factorX, double factorY);
    // All four ends -1, an empty path (the view's own line).
    MCCutLine() = default;
    MCCutLine(const MCCutLine&) = delete;
    MCCutLine& operator=(const MCCutLine&) = delete;

    // Rebuilds the path from the ends; empty when an end is -1 (or memory is short).
    void Rasterize();
    // Empties the path and the annotations, sets the ends to -1 and the display size to 0.
    void Clear();

    uint32_t GetPathCount() const { return static_cast<uint32_t>(m_Path.size()); }
    const std::vector<QPoint>& GetPath() const { return m_Path; }
    QPoint GetStart() const { return {m_nStartX, m_nStartY}; }
    QPoint GetEnd() const { return {m_nEndX, m_nEndY}; }

    int32_t m_nStartX = -1;
    int32_t m_nStartY = -1;
    int32_t m_nEndX = -1;
    int32_t m_nEndY = -1;
    // Size of the image a resampler last built along the line (0 until then).
    int32_t m_nDisplayWidth = 0;
    int32_t m_nDisplayHeight = 0;
    double m_dScale = 1.0;
    MCAnnotationList m_Annotations;

private:
    std::vector<QPoint> m_Path;
};

class MCCutLineList {
public:
    MCCutLineList() = default;
    ~MCCutLineList();
    MCCutLineList(const MCCutLineList&) = delete;
    MCCutLineList& operator=(const MCCutLineList&) = delete;

    // A line whose path comes out empty is not added: false, list unchanged.
    bool AddLine(QPoint start, QPoint end, double factorX, double factorY);
    void Clear();

    int32_t GetCount() const { return static_cast<int32_t>(m_Lines.size()); }
    MCCutLine* GetAt(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? m_Lines[static_cast<size_t>(index)] : nullptr;
    }
    int32_t GetCurrentIndex() const { return m_nCurrent; }

private:
    std::vector<MCCutLine*> m_Lines;
    int32_t m_nCurrent = -1;
};

// Kept beside the line list and only ever emptied: nothing adds to it.
class MCCutLineGroup {
public:
    MCCutLineGroup() = default;
    ~MCCutLineGroup();
    MCCutLineGroup(const MCCutLineGroup&) = delete;
    MCCutLineGroup& operator=(const MCCutLineGroup&) = delete;

    void Clear();
    int32_t GetCount() const { return static_cast<int32_t>(m_Lines.size()); }

    std::vector<MCCutLine*> m_Lines;
    MCCutLineList m_LineList;
    MCAnnotationList m_Annotations;
};

class MCCutLineGroupList {
public:
    MCCutLineGroupList() = default;
    ~MCCutLineGroupList();
    MCCutLineGroupList(const MCCutLineGroupList&) = delete;
    MCCutLineGroupList& operator=(const MCCutLineGroupList&) = delete;

    void Clear();
    int32_t GetCount() const { return static_cast<int32_t>(m_Groups.size()); }
    int32_t GetCurrentIndex() const { return m_nCurrent; }

    std::vector<MCCutLineGroup*> m_Groups;

private:
    int32_t m_nCurrent = -1;
};

// Direction from (x1, y1) to (x2, y2) in degrees, counter-clockwise on the
// screen, where image rows grow downwards.
double LineAngleDegrees(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The horizontal segment A through y and the vertical segment B through x of a
// width x height image, x and y clamped into it.
struct MCCutSegments {
    QPoint a1, a2, b1, b2;
};
MCCutSegments ComputeCutLine(int32_t width, int32_t height, int32_t x, int32_t y);
