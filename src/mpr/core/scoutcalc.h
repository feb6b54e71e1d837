#pragma once
// Where the outline of one slice falls on a scout (localizer) image: the slice's four
// corners in patient coordinates, projected onto the scout's plane and expressed in scout
// pixels (x = column, y = row). Pure geometry over the header texts of both images.
#include <QString>
#include <cstdint>

class CScoutCalc {
public:
    // The plane of one image, as read from its header texts.
    struct Plane {
        bool bValid = false;           // position and orientation were read
        float position[3] = {};        // S, millimetres
        float rowCosines[3] = {};      // direction of increasing column index
        float columnCosines[3] = {};   // direction of increasing row index
        float rowSpacing = 0;          // distance between adjacent rows
        float columnSpacing = 0;       // distance between adjacent columns
        int32_t nRows = 0;
        int32_t nColumns = 0;
    };

    CScoutCalc() = default;
    virtual ~CScoutCalc();

    // Texts are element values with surrounding blanks removed by the caller. True when
    // both planes were read and the four corners computed.
    bool Compute(const QString& scoutPosition, const QString& scoutOrientation, const QString& scoutSpacing,
                 int scoutRows, int scoutColumns, const QString& slicePosition, const QString& sliceOrientation,
                 const QString& sliceSpacing, int sliceRows, int sliceColumns);

    // At least two backslashes, one after the other, and only number characters.
    static bool IsPositionText(const QString& text);
    // At least five backslashes, and only number characters.
    static bool IsOrientationText(const QString& text);

    bool ReadScoutPosition(const QString& text) { return ReadPosition(m_Scout, text); }
    bool ReadScoutOrientation(const QString& text) { return ReadOrientation(m_Scout, text); }
    bool ReadSlicePosition(const QString& text) { return ReadPosition(m_Slice, text); }
    bool ReadSliceOrientation(const QString& text) { return ReadOrientation(m_Slice, text); }
    // Fills the corners from the two planes; false when a corner falls outside the
    // range of pixel coordinates (degenerate spacing or cosines).
    bool ProjectCorners();

    const Plane& GetScout() const { return m_Scout; }
    const Plane& GetSlice() const { return m_Slice; }
    // Corners 0 top-left (the slice position), 1 top-right, 2 bottom-left, 3 bottom-right.
    int32_t GetCornerX(int corner) const { return m_nCorners[corner & 3][0]; }
    int32_t GetCornerY(int corner) const { return m_nCorners[corner & 3][1]; }

private:
    static bool ReadPosition(Plane& plane, const QString& text);
    static bool ReadOrientation(Plane& plane, const QString& text);
    static bool ReadPlane(Plane& plane, const QString& position, const QString& orientation,
                          const QString& spacing, int rows, int columns);

    Plane m_Scout;
    Plane m_Slice;
    int32_t m_nCorners[4][2] = {};   // top-left, top-right, bottom-left, bottom-right; x, y
};
