/*
 * Works out from DICOM headers how a stack of frames lies in the patient, and from that the row
 * order and edge letters of its resliced planes. The directions are read first, the reversal is
 * decided from them, and the markers and the row conversions then take that flag as an argument.
 * They agree with the sampled image only if they get the same flag it was sampled with.
 */
#include "mpr/core/planeorientation.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"
#include "frame/editableframe.h"
#include "mpr/core/reslice.h"
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Positions closer than this (mm) are one place: the frames of one file, or a damaged series.
constexpr double kSamePlace = 1e-6;

// The frame's own header takes precedence over the file's; the result may be null.
const CDicomHeader* HeaderOf(const MCEditableFrame* frame)
{
    if (!frame)
        return nullptr;
    return frame->m_pOwnHeader ? frame->m_pOwnHeader : frame->m_pFileHeader;
}

// On false, out may already hold some of the values, so it counts only after true.
bool ReadPosition(const CDicomHeader* header, double out[3])
{
    const CDicomTag* tag = header ? header->FindTag(0x0020, 0x0032) : nullptr;
    if (!tag)
        return false;
    const QStringList values = tag->GetValueText().split(QLatin1Char('\\'));
    if (values.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        out[i] = values[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(out[i]))
            return false;
    }
    return true;
}

// The first (or last) position whose header holds a readable place.
bool EndPosition(const std::vector<MCEditableFrame*>& positions, bool last, double out[3])
{
    const size_t n = positions.size();
    for (size_t k = 0; k < n; ++k)
        if (ReadPosition(HeaderOf(positions[last ? n - 1 - k : k]), out))
            return true;
    return false;
}

}  // namespace

MCStackDirections StackDirectionsOf(const std::vector<MCEditableFrame*>& positions, int32_t current)
{
    MCStackDirections d;
    if (positions.empty())
        return d;
    // An index outside the stack falls back to the first position, as does a current frame without
    // a header.
    const size_t c = current >= 0 && size_t(current) < positions.size() ? size_t(current) : 0;
    const CDicomHeader* header = HeaderOf(positions[c]);
    if (!header)
        header = HeaderOf(positions[0]);
    double r[3], k[3];
    if (header && header->GetImageOrientation(r[0], r[1], r[2], k[0], k[1], k[2])) {
        bool finite = true;
        for (int i = 0; i < 3; ++i)
            finite = finite && std::isfinite(r[i]) && std::isfinite(k[i]);
        if (finite) {
            d.hasCosines = true;
            std::copy(r, r + 3, d.row);
            std::copy(k, k + 3, d.column);
        }
    }
    double first[3], last[3];
    // The two searches run inwards from opposite ends. If a single frame has a readable position
    // both find it, the length is 0 and no stack direction is set.
    if (positions.size() > 1 && EndPosition(positions, false, first) && EndPosition(positions, true, last)) {
        const double v[3] = {last[0] - first[0], last[1] - first[1], last[2] - first[2]};
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The finite test also rejects a length whose squares overflowed, which would divide the
        // direction down to nothing.
        if (length > kSamePlace && std::isfinite(length)) {
            d.hasStack = true;
            for (int i = 0; i < 3; ++i)
                d.stack[i] = v[i] / length;
        }
    }
    return d;
}

bool PlaneRowsRunHeadLast(const MCStackDirections& d)
{
    if (!d.hasStack)
        return false;
    const double x = std::fabs(d.stack[0]), y = std::fabs(d.stack[1]), z = d.stack[2];
    // In LPS +z points to the head. The z part must be at least as large as the others: (0.6, 0,
    // 0.8) counts, (0.8, 0, 0.6) does not.
    return z > 0 && z >= x && z >= y;
}

void OrientResliceStack(MCResliceStack& stack)
{
    stack.reversed = PlaneRowsRunHeadLast(StackDirectionsOf(stack.positions, stack.current));
}

MCOrientationMarkers PlaneOrientationMarkers(const MCStackDirections& d, int plane, bool reversed)
{
    const double none[3] = {0, 0, 0};
    const double* across = !d.hasCosines ? none : plane == 0 ? d.row : d.column;
    double down[3] = {0, 0, 0};
    if (d.hasStack)
        for (int i = 0; i < 3; ++i)
            down[i] = reversed ? -d.stack[i] : d.stack[i];
    return OrientationMarkersOf(across, down);
}

int32_t PlaneRowOfPosition(uint32_t positions, double ratio, bool reversed, int32_t position)
{
    // With 10 positions, ratio 2.5 and reversed rows, position 2 is counted as 7 and lands on row
    // 18.
    const int64_t row = reversed && positions > 0 ? int64_t(positions) - 1 - position : position;
    const double v = std::trunc(double(row) * ratio + 0.5);
    return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

int32_t PositionOfPlaneRow(uint32_t positions, double ratio, bool reversed, int32_t row)
{
    // Written as a negation so that NaN is caught along with zero and negative ratios.
    if (!(ratio > 0))
        ratio = 1.0;
    const int32_t last = positions > 0 ? static_cast<int32_t>(std::min<uint32_t>(positions - 1, INT32_MAX)) : 0;
    const double v = std::trunc(row / ratio + 0.5);
    // Limited before it is turned round, so a row beyond the plane still gives an end position.
    // Row 18 of the example above gives 7, then 9 - 7 = 2 again.
    const int32_t k = static_cast<int32_t>(std::clamp(v, 0.0, double(last)));
    return reversed ? last - k : k;
}
