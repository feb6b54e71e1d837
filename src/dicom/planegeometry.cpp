// The plane geometry of a data set after a change of its pixel grid. The patient position of
// pixel (x, y) is P + x dc r + y dr c (r, c the row and column directions, dc the spacing of the
// columns, dr that of the rows); the new grid's position, axes and spacings are that function
// taken through the map back to the old grid.
#include "dicom/planegeometry.h"

#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr uint16_t kPosition[2] = {0x0020, 0x0032};
constexpr uint16_t kOrientation[2] = {0x0020, 0x0037};
constexpr uint16_t kAspect[2] = {0x0028, 0x0034};
// Row spacing \ column spacing pairs.
constexpr uint16_t kSpacings[][2] = {{0x0028, 0x0030}, {0x0018, 0x1164}, {0x0018, 0x2010}};

bool ReadNumbers(const CDicomHeader& h, const uint16_t tag[2], double* out, int n)
{
    const CDicomTag* t = h.FindTag(tag[0], tag[1]);
    if (!t || t->GetLength() == 0)
        return false;
    const QStringList parts = t->GetValueText(QString()).trimmed().split(QLatin1Char('\\'));
    if (parts.size() != n)
        return false;
    for (int i = 0; i < n; ++i) {
        QByteArray text = parts[i].trimmed().toLatin1();
        if (text.isEmpty())
            return false;
        out[i] = ParseDecimalString(text.data());
        if (!std::isfinite(out[i]))
            return false;
    }
    return true;
}

// The most precise decimal text of at most 16 characters (the DS limit).
std::string Decimal(double v)
{
    if (std::fabs(v) < 5e-13)
        v = 0;   // no "-0" and no tiny exponents for the zeros of a turn
    char buffer[64];
    for (int precision = 15; precision > 0; --precision) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, precision);
        if (r.ec == std::errc() && r.ptr - buffer <= 16)
            return std::string(buffer, r.ptr);
    }
    return "0";
}

void Store(CDicomHeader& h, const uint16_t tag[2], const std::string& values, const char* vr)
{
    std::string text = values;
    if (text.size() % 2)
        text += ' ';
    CDicomTag element(tag[0], tag[1]);
    if (element.GetVR().isEmpty())
        element.SetVR(QString::fromLatin1(vr));
    element.SetValue(uint32_t(text.size()), text.data());
    if (element.GetData())
        h.InsertTag(&element);
    else
        h.DeleteTag(tag[0], tag[1]);   // out of memory: better no value than the old, wrong one
}

void StoreDecimals(CDicomHeader& h, const uint16_t tag[2], const double* v, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i ? "\\" : "") + Decimal(v[i]);
    Store(h, tag, text, "DS");
}

void Drop(CDicomHeader& h, const uint16_t tag[2])
{
    if (h.FindTag(tag[0], tag[1]))
        h.DeleteTag(tag[0], tag[1]);
}

// The new (row, column) spacing of a pair under the map, the old axes at right angles.
void NewPair(const MCGridOrigin& o, double rowSpacing, double columnSpacing, double& newRow, double& newColumn)
{
    newColumn = std::hypot(o.xx * columnSpacing, o.yx * rowSpacing);
    newRow = std::hypot(o.xy * columnSpacing, o.yy * rowSpacing);
}

// Whether the new axes stay at right angles for any spacing: each new axis runs along one old one.
bool AxisAligned(const MCGridOrigin& o)
{
    return (o.xy == 0 && o.yx == 0) || (o.xx == 0 && o.yy == 0);
}

void FollowAspect(CDicomHeader& h, const CDicomHeader& from, const MCGridOrigin& o, bool exact)
{
    double pair[2];
    if (!ReadNumbers(from, kAspect, pair, 2) || pair[0] <= 0 || pair[1] <= 0)
        return;
    double v = 0, hz = 0;
    NewPair(o, pair[0], pair[1], v, hz);
    const double was = pair[0] / pair[1];
    if (!exact || !AxisAligned(o) || hz <= 0) {
        if (pair[0] != pair[1])
            Drop(h, kAspect);
        return;
    }
    const double ratio = v / hz;
    if (std::fabs(ratio - was) <= 1e-9 * was) {
        const CDicomTag* t = &from != &h ? from.FindTag(kAspect[0], kAspect[1]) : nullptr;
        if (t)
            h.InsertTag(t);
        return;
    }
    // Integer strings: the smallest denominator that gives the ratio.
    for (int d = 1; d <= 1000; ++d) {
        const double n = std::round(ratio * d);
        if (n >= 1 && std::fabs(n / d - ratio) <= 1e-6 * ratio) {
            Store(h, kAspect, std::to_string(int64_t(n)) + "\\" + std::to_string(d), "IS");
            return;
        }
    }
    Drop(h, kAspect);
}

}  // namespace

void FollowPixelGrid(CDicomHeader& h, const CDicomHeader& from, const MCGridOrigin& o, bool exact)
{
    const bool aligned = AxisAligned(o);
    double spacing[2] = {};
    const bool hasSpacing = ReadNumbers(from, kSpacings[0], spacing, 2) && spacing[0] > 0 && spacing[1] > 0;
    double cosines[6] = {};
    const bool hasOrientation = ReadNumbers(from, kOrientation, cosines, 6);
    double position[3] = {};
    const bool hasPosition = ReadNumbers(from, kPosition, position, 3);

    if (!exact || !aligned) {
        Drop(h, kPosition);
        Drop(h, kOrientation);
        // A turn by an angle keeps square pixels square, and only those.
        for (const auto& tag : kSpacings) {
            double pair[2];
            if (ReadNumbers(from, tag, pair, 2) && pair[0] != pair[1])
                Drop(h, tag);
        }
        FollowAspect(h, from, o, false);
        return;
    }

    if (hasOrientation) {
        const double r[3] = {cosines[0], cosines[1], cosines[2]};
        const double c[3] = {cosines[3], cosines[4], cosines[5]};
        // Without a spacing the directions still follow (each new axis is an old one, signed);
        // the position then cannot move.
        const double dr = hasSpacing ? spacing[0] : 1.0, dc = hasSpacing ? spacing[1] : 1.0;
        double nr[3], nc[3];
        for (int k = 0; k < 3; ++k) {
            nr[k] = o.xx * dc * r[k] + o.yx * dr * c[k];
            nc[k] = o.xy * dc * r[k] + o.yy * dr * c[k];
        }
        const double lr = std::sqrt(nr[0] * nr[0] + nr[1] * nr[1] + nr[2] * nr[2]);
        const double lc = std::sqrt(nc[0] * nc[0] + nc[1] * nc[1] + nc[2] * nc[2]);
        if (lr > 0 && lc > 0) {
            double v[6];
            for (int k = 0; k < 3; ++k)
                v[k] = nr[k] / lr, v[3 + k] = nc[k] / lc;
            StoreDecimals(h, kOrientation, v, 6);
        } else {
            Drop(h, kOrientation);
        }
        if (hasPosition) {
            if (hasSpacing) {
                double p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = position[k] + o.x0 * dc * r[k] + o.y0 * dr * c[k];
                StoreDecimals(h, kPosition, p, 3);
            } else if (o.x0 != 0 || o.y0 != 0) {
                Drop(h, kPosition);
            }
        }
    } else if (hasPosition && (o.x0 != 0 || o.y0 != 0)) {
        Drop(h, kPosition);   // no directions to move it along
    }

    for (const auto& tag : kSpacings) {
        double pair[2];
        if (!ReadNumbers(from, tag, pair, 2))
            continue;
        double row = 0, column = 0;
        NewPair(o, pair[0], pair[1], row, column);
        if (row == pair[0] && column == pair[1]) {
            const CDicomTag* t = &from != &h ? from.FindTag(tag[0], tag[1]) : nullptr;
            if (t)
                h.InsertTag(t);   // the text as it was
            continue;
        }
        const double values[2] = {row, column};
        if (row > 0 && column > 0)
            StoreDecimals(h, tag, values, 2);
        else
            Drop(h, tag);
    }
    FollowAspect(h, from, o, true);
}

bool IsPlaneGeometryElement(uint16_t group, uint16_t element)
{
    auto is = [&](const uint16_t tag[2]) { return tag[0] == group && tag[1] == element; };
    if (is(kPosition) || is(kOrientation) || is(kAspect))
        return true;
    for (const auto& tag : kSpacings)
        if (is(tag))
            return true;
    return false;
}

void RecordPlaneGeometry(const CDicomHeader& header, CDicomHeader& record)
{
    auto copy = [&](const uint16_t tag[2]) {
        if (const CDicomTag* t = header.FindTag(tag[0], tag[1])) {
            record.InsertTagRaw(t);
        } else {
            const CDicomTag none(tag[0], tag[1]);
            record.InsertTagRaw(&none);
        }
    };
    copy(kPosition);
    copy(kOrientation);
    copy(kAspect);
    for (const auto& tag : kSpacings)
        copy(tag);
}
