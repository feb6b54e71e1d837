/*
 * Turns the header texts of a scout and a slice into two planes and projects the slice's four
 * corners onto the scout. Compute() reads the scout, then the slice, through ReadPlane(), which
 * stops at the first text that does not parse; ProjectCorners() then works only on the two stored
 * planes. The corners are replaced only after a complete success, so a failed call leaves the
 * previous ones in place and its return value has to be checked.
 */
#include "mpr/core/scoutcalc.h"

#include <QByteArray>
#include <QList>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsNumberCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || u == ' ' || u == '+' || u == '-' || u == '.' || u == 'E' || u == 'e'
        || u == '\\';
}

bool HasOnlyNumberCharacters(const QString& text)
{
    for (QChar c : text)
        if (!IsNumberCharacter(c)) return false;
    return true;
}

// One decimal value, locale-independent; blanks around it allowed, a leading '+' too.
bool ParseFloat(QByteArray field, float& value)
{
    field = field.trimmed();
    const char* first = field.constData();
    const char* last = first + field.size();
    // std::from_chars takes a '-' but no '+', so the plus is skipped here; without the second test
    // "+-5" would pass as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-')) return false;
    }
    if (first == last) return false;
    float v = 0;
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // The whole field must be used up, so "1 2" or "1-2" fails. The finite test turns away "inf"
    // and "nan", which from_chars accepts and which a spacing text can contain, as it gets no
    // character check.
    if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The first count values of a backslash-separated text; values after them are ignored.
bool ReadFloats(const QString& text, float* values, int count)
{
    const QList<QByteArray> fields = text.toLatin1().split('\\');
    if (fields.size() < count) return false;
    for (int i = 0; i < count; ++i)
        if (!ParseFloat(fields[i], values[i])) return false;
    return true;
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Integer part toward zero of value + 0.5; false when that does not fit a pixel coordinate.
bool RoundCoordinate(float value, int32_t& out)
{
    const float v = value + 0.5f;
    constexpr float kLimit = 1.0e6f;   // far beyond any scout
    // Converting a float outside the range of int32_t is undefined, so the limit comes before the
    // cast. 12.4 becomes 12.9 and gives 12; 12.5 becomes 13.0 and gives 13.
    if (!std::isfinite(v) || v > kLimit || v < -kLimit) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

CScoutCalc::~CScoutCalc() = default;

bool CScoutCalc::IsPositionText(const QString& text)
{
    const qsizetype first = text.indexOf(QLatin1Char('\\'));
    if (first < 0 || text.indexOf(QLatin1Char('\\'), first + 1) < 0) return false;
    return HasOnlyNumberCharacters(text);
}

bool CScoutCalc::IsOrientationText(const QString& text)
{
    return text.count(QLatin1Char('\\')) >= 5 && HasOnlyNumberCharacters(text);
}

bool CScoutCalc::ReadPosition(Plane& plane, const QString& text)
{
    float s[3];
    if (!IsPositionText(text) || !ReadFloats(text, s, 3)) {
        plane = Plane{};
        return false;
    }
    for (int i = 0; i < 3; ++i) plane.position[i] = s[i];
    plane.bValid = true;
    return true;
}

bool CScoutCalc::ReadOrientation(Plane& plane, const QString& text)
{
    float c[6];
    // The values go through a local array, so a text that fails halfway leaves the plane's cosines
    // as they were.
    if (!IsOrientationText(text) || !ReadFloats(text, c, 6)) return false;
    // Taken as read: no check that the cosines are unit vectors.
    for (int i = 0; i < 3; ++i) {
        plane.rowCosines[i] = c[i];
        plane.columnCosines[i] = c[i + 3];
    }
    return true;
}

bool CScoutCalc::ReadPlane(Plane& plane, const QString& position, const QString& orientation,
                           const QString& spacing, int rows, int columns)
{
    plane = Plane{};
    if (position.isEmpty() || orientation.isEmpty() || spacing.isEmpty() || rows <= 0 || columns <= 0)
        return false;
    if (!ReadPosition(plane, position) || !ReadOrientation(plane, orientation)) return false;
    float sp[2];
    if (!ReadFloats(spacing, sp, 2) || sp[0] == 0.0f || sp[1] == 0.0f) return false;
    // The first spacing value is the distance between rows (vertical), the second between columns;
    // swapping them distorts images whose pixels are not square.
    plane.rowSpacing = sp[0];
    plane.columnSpacing = sp[1];
    plane.nRows = rows;
    plane.nColumns = columns;
    return true;
}

bool CScoutCalc::Compute(const QString& scoutPosition, const QString& scoutOrientation, const QString& scoutSpacing,
                         int scoutRows, int scoutColumns, const QString& slicePosition,
                         const QString& sliceOrientation, const QString& sliceSpacing, int sliceRows,
                         int sliceColumns)
{
    if (!ReadPlane(m_Scout, scoutPosition, scoutOrientation, scoutSpacing, scoutRows, scoutColumns)) return false;
    if (!ReadPlane(m_Slice, slicePosition, sliceOrientation, sliceSpacing, sliceRows, sliceColumns)) return false;
    return ProjectCorners();
}

bool CScoutCalc::ProjectCorners()
{
    const Plane& sc = m_Scout;
    const Plane& sl = m_Slice;
    // ProjectCorners() can be called after the single-text readers, which set no spacing, so the
    // divisors are tested again.
    if (sc.columnSpacing == 0.0f || sc.rowSpacing == 0.0f) return false;
    const float w = static_cast<float>(sl.nColumns) * sl.columnSpacing;
    const float h = static_cast<float>(sl.nRows) * sl.rowSpacing;
    // Offsets in millimetres along the slice's rows and columns, in the corner order that
    // GetCornerX() and GetCornerY() promise; 512 columns of 0.5 mm give w = 256.
    const float steps[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    int32_t corners[4][2];
    for (int k = 0; k < 4; ++k) {
        float d[3];
        for (int i = 0; i < 3; ++i)
            d[i] = sl.position[i] + steps[k][0] * sl.rowCosines[i] + steps[k][1] * sl.columnCosines[i]
                 - sc.position[i];
        // The dot products drop the distance from the scout's plane. Scout at (0, -250, 200), rows
        // along (0, 1, 0), columns along (0, 0, -1), spacing 1; an axial slice at (-128, -128,
        // 50): d = (-128, 122, -150) gives x = 122, y = 150. Its top-right corner lands on the
        // same pixel, so a perpendicular slice shows as a line.
        const float x = Dot(sc.rowCosines, d) / sc.columnSpacing;
        const float y = Dot(sc.columnCosines, d) / sc.rowSpacing;
        if (!RoundCoordinate(x, corners[k][0]) || !RoundCoordinate(y, corners[k][1])) return false;
    }
    for (int k = 0; k < 4; ++k) {
        m_nCorners[k][0] = corners[k][0];
        m_nCorners[k][1] = corners[k][1];
    }
    return true;
}
