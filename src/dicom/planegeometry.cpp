// The plane geometry of a data set after a change of its pixel grid. The patient position of
// pixel (x, y) is P + x dc r + y dr c (r, c the row and column directions, dc the spacing of the
// columns, dr that of the rows); the new grid's position, axes and spacings are that function
// taken through the map back to the old grid.
#include "dicom/planegeometry.h"

#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"

#include <QStringList>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr uint16_t kPosition[2] = {0x0020, 0x0032};
constexpr uint16_t kOrientation[2] = {0x0020, 0x0037};
constexpr uint16_t kAspect[2] = {0x0028, 0x0034};
// Row spacing \ column spacing pairs.
constexpr uint16_t kSpacings[][2] = {{0x0028, 0x0030}, {0x0018, 0x1164}, {0x0018, 0x2010}};

bool ReadNumbersOf(const CDicomTag* t, double* out, int n)
{
    if (!t || t->GetLength() == 0 || t->GetLength() == CTagData::kUndefinedLength)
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

bool ReadNumbers(const CDicomHeader& h, const uint16_t tag[2], double* out, int n)
{
    return ReadNumbersOf(h.FindTag(tag[0], tag[1]), out, n);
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

std::string DecimalsText(const double* v, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i ? "\\" : "") + Decimal(v[i]);
    return text;
}

void StoreDecimals(CDicomHeader& h, const uint16_t tag[2], const double* v, int n)
{
    Store(h, tag, DecimalsText(v, n), "DS");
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

// A plane's position, orientation and (row, column) spacing, as read and as they become.
struct Plane {
    bool position = false, orientation = false, spacing = false;
    double p[3] = {}, o[6] = {}, s[2] = {};
};

// The plane after the map; a member without its flag is removed (when it was there).
Plane Follow(const Plane& in, const MCGridOrigin& o, bool exact)
{
    Plane out;
    if (!exact || !AxisAligned(o)) {
        // A turn by an angle keeps square pixels square, and only those.
        out.spacing = in.spacing && in.s[0] == in.s[1];
        out.s[0] = in.s[0], out.s[1] = in.s[1];
        return out;
    }
    if (in.spacing) {
        NewPair(o, in.s[0], in.s[1], out.s[0], out.s[1]);
        out.spacing = out.s[0] > 0 && out.s[1] > 0;
    }
    if (in.orientation) {
        const double* r = in.o;
        const double* c = in.o + 3;
        // Without a spacing the directions still follow (each new axis is an old one, signed);
        // the position then cannot move.
        const double dr = in.spacing ? in.s[0] : 1.0, dc = in.spacing ? in.s[1] : 1.0;
        double nr[3], nc[3];
        for (int k = 0; k < 3; ++k) {
            nr[k] = o.xx * dc * r[k] + o.yx * dr * c[k];
            nc[k] = o.xy * dc * r[k] + o.yy * dr * c[k];
        }
        const double lr = std::sqrt(nr[0] * nr[0] + nr[1] * nr[1] + nr[2] * nr[2]);
        const double lc = std::sqrt(nc[0] * nc[0] + nc[1] * nc[1] + nc[2] * nc[2]);
        out.orientation = lr > 0 && lc > 0;
        for (int k = 0; out.orientation && k < 3; ++k)
            out.o[k] = nr[k] / lr, out.o[3 + k] = nc[k] / lc;
        if (in.position && (in.spacing || (o.x0 == 0 && o.y0 == 0))) {
            out.position = true;
            for (int k = 0; k < 3; ++k)
                out.p[k] = in.p[k] + o.x0 * dc * r[k] + o.y0 * dr * c[k];
        }
    } else if (in.position && o.x0 == 0 && o.y0 == 0) {
        out.position = true;   // without directions it can only stay where it is
        std::copy(in.p, in.p + 3, out.p);
    }
    return out;
}

// ---- the functional groups of a multi-frame object ------------------------------------------

constexpr uint16_t kShared[2] = {0x5200, 0x9229};
constexpr uint16_t kPerFrame[2] = {0x5200, 0x9230};
constexpr uint16_t kPlanePosition[2] = {0x0020, 0x9113};
constexpr uint16_t kPlaneOrientation[2] = {0x0020, 0x9116};
constexpr uint16_t kPixelMeasures[2] = {0x0028, 0x9110};

CDicomTag* Child(const CDicomTag* container, const uint16_t tag[2])
{
    if (container)
        for (CDicomTag* t : container->m_Items)
            if (t && t->m_nGroup == tag[0] && t->m_nElement == tag[1])
                return t;
    return nullptr;
}

// The macro sequence of a functional group item, when it has an item.
CDicomTag* Macro(const CDicomTag* groupItem, const uint16_t tag[2])
{
    CDicomTag* sequence = Child(groupItem, tag);
    return sequence && sequence->GetItemCount() > 0 ? sequence : nullptr;
}

const CDicomTag* MacroValue(const CDicomTag* macro, const uint16_t tag[2])
{
    return macro ? Child(macro->GetItem(0), tag) : nullptr;
}

// Writes (or, without value, removes) an element of a macro's item, lengths kept.
void StoreInMacro(CDicomHeader& h, CDicomTag* macro, const uint16_t tag[2], bool keep, const double* v, int n)
{
    if (!macro)
        return;
    const QString charset = h.GetSpecificCharacterSet();
    if (!keep) {
        if (MacroValue(macro, tag))
            h.DeleteTagInItem(macro, 0, tag[0], tag[1], charset);
        return;
    }
    std::string text = DecimalsText(v, n);
    if (text.size() % 2)
        text += ' ';
    CDicomTag element(tag[0], tag[1]);
    if (element.GetVR().isEmpty())
        element.SetVR(QStringLiteral("DS"));
    element.SetValue(uint32_t(text.size()), text.data());
    if (element.GetData())
        h.InsertTagCopyInItem(macro, 0, &element, charset);
    else
        h.DeleteTagInItem(macro, 0, tag[0], tag[1], charset);
}

// Each frame's plane of the functional groups, read from `from` (the same structure as h) and
// written into h: the per-frame position, and the orientation and spacing where each is held.
void FollowFunctionalGroups(CDicomHeader& h, const CDicomHeader& from, const MCGridOrigin& o, bool exact)
{
    const CDicomTag* sharedFrom = from.FindTag(kShared[0], kShared[1]);
    const CDicomTag* framesFrom = from.FindTag(kPerFrame[0], kPerFrame[1]);
    CDicomTag* sharedTo = h.FindTag(kShared[0], kShared[1]);
    CDicomTag* framesTo = h.FindTag(kPerFrame[0], kPerFrame[1]);
    if (!framesFrom || !framesTo || framesFrom->GetItemCount() != framesTo->GetItemCount())
        return;
    const CDicomTag* sharedItemFrom = sharedFrom ? sharedFrom->GetItem(0) : nullptr;
    CDicomTag* sharedItemTo = sharedTo ? sharedTo->GetItem(0) : nullptr;
    bool sharedDone = false;
    for (size_t k = 0; k < framesFrom->GetItemCount(); ++k) {
        const CDicomTag* frameFrom = framesFrom->GetItem(k);
        CDicomTag* frameTo = framesTo->GetItem(k);
        Plane in;
        const CDicomTag* orientation = Macro(frameFrom, kPlaneOrientation);
        const bool ownOrientation = orientation != nullptr;
        if (!orientation)
            orientation = Macro(sharedItemFrom, kPlaneOrientation);
        const CDicomTag* measures = Macro(frameFrom, kPixelMeasures);
        const bool ownMeasures = measures != nullptr;
        if (!measures)
            measures = Macro(sharedItemFrom, kPixelMeasures);
        in.position = ReadNumbersOf(MacroValue(Macro(frameFrom, kPlanePosition), kPosition), in.p, 3);
        in.orientation = ReadNumbersOf(MacroValue(orientation, kOrientation), in.o, 6);
        in.spacing = ReadNumbersOf(MacroValue(measures, kSpacings[0]), in.s, 2) && in.s[0] > 0 && in.s[1] > 0;
        const Plane out = Follow(in, o, exact);
        if (in.position || MacroValue(Macro(frameTo, kPlanePosition), kPosition))
            StoreInMacro(h, Macro(frameTo, kPlanePosition), kPosition, out.position, out.p, 3);
        const bool writeShared = !sharedDone;
        if (in.orientation && (ownOrientation || writeShared))
            StoreInMacro(h, Macro(ownOrientation ? frameTo : sharedItemTo, kPlaneOrientation), kOrientation,
                         out.orientation, out.o, 6);
        if (in.spacing && (ownMeasures || writeShared))
            StoreInMacro(h, Macro(ownMeasures ? frameTo : sharedItemTo, kPixelMeasures), kSpacings[0],
                         out.spacing, out.s, 2);
        sharedDone = true;
    }
}

}  // namespace

void FollowPixelGrid(CDicomHeader& h, const CDicomHeader& from, const MCGridOrigin& o, bool exact)
{
    Plane in;
    in.spacing = ReadNumbers(from, kSpacings[0], in.s, 2) && in.s[0] > 0 && in.s[1] > 0;
    in.orientation = ReadNumbers(from, kOrientation, in.o, 6);
    in.position = ReadNumbers(from, kPosition, in.p, 3);
    const Plane out = Follow(in, o, exact);
    if (out.orientation)
        StoreDecimals(h, kOrientation, out.o, 6);
    else if (in.orientation || !exact)
        Drop(h, kOrientation);
    if (out.position)
        StoreDecimals(h, kPosition, out.p, 3);
    else if (in.position || !exact)
        Drop(h, kPosition);

    const bool moved = exact && AxisAligned(o);
    for (const auto& tag : kSpacings) {
        double pair[2];
        if (!ReadNumbers(from, tag, pair, 2))
            continue;
        double row = pair[0], column = pair[1];
        if (moved)
            NewPair(o, pair[0], pair[1], row, column);
        if (row == pair[0] && column == pair[1] && (moved || row == column)) {
            const CDicomTag* t = &from != &h ? from.FindTag(tag[0], tag[1]) : nullptr;
            if (t)
                h.InsertTag(t);   // the text as it was
            continue;
        }
        const double values[2] = {row, column};
        if (moved && row > 0 && column > 0)
            StoreDecimals(h, tag, values, 2);
        else
            Drop(h, tag);
    }
    FollowAspect(h, from, o, moved);
    FollowFunctionalGroups(h, from, o, exact);
}

bool IsPlaneGeometryElement(uint16_t group, uint16_t element)
{
    auto is = [&](const uint16_t tag[2]) { return tag[0] == group && tag[1] == element; };
    if (is(kPosition) || is(kOrientation) || is(kAspect) || is(kShared) || is(kPerFrame))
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
    copy(kShared);
    copy(kPerFrame);
    for (const auto& tag : kSpacings)
        copy(tag);
}
