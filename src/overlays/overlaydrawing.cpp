/*
 * Paints the overlays on top of the image tiles: kept selections, ultrasound region frames,
 * annotations with their selection handles, and the moving dashed outline of the current
 * selection. RegisterOverlayPainters puts the drawers into the view's hooks. A drawer takes a
 * tile, finds its zoom and frame, turns image coordinates into client coordinates and paints with
 * the caller's painter. Visibility switches and the current tool come from the application shell.
 * Drawing leaves the annotations unchanged, but the outline drawer keeps a zoomed copy of the
 * selection in the frame between calls.
 */
#include "overlays/overlaydrawing.h"

#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "frame/region.h"
#include "pixeldata/usregion.h"
#include "pixeldata/usregionnames.h"
#include "view/varlodicomview.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int kToolMeasureDistance = 14;
constexpr int kToolMeasureAngle = 15;
constexpr int kToolAnnotationText = 17;
constexpr int kToolAnnotationArrow = 18;
constexpr double kRadiansPerDegree = 0.017453277777777776;   // pi taken as 3.14159
const QColor kMarkColor(255, 255, 0);
const QColor kCurrentRegionColor(0, 192, 0);
const QColor kOtherRegionColor(255, 0, 0);

// Real coordinates become integers by adding 0.5 and truncating toward zero.
int Rnd(double v) { return static_cast<int>(v + 0.5); }

// Annotation colours keep red in bits 16 to 23; region colours in bits 0 to 7.
QColor AnnotationColor(uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }
// The same number means different colours in the two layouts: 0x0000FF is red here and blue in
// AnnotationColor, so the converters must not be swapped.
QColor RegionColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The kept selections and the animated outline are left out while one of these drags runs; the
// annotation drawers don't ask.
bool AnyDrag(const CVarloDICOMView& v)
{
    return v.m_bPanning || v.m_bZoomWindowDrag || v.m_bDynamicZoomDrag || v.m_bLevelWindowDrag;
}

// A 1-pixel frame inside the rectangle: right and bottom are not covered.
void FrameRect(QPainter& p, int l, int t, int r, int b, const QColor& c)
{
    // Empty or inverted rectangles draw nothing. With l = 10 and r = 14 the frame covers columns
    // 10 to 13.
    if (r <= l || b <= t) return;
    p.fillRect(QRect(l, t, r - l, 1), c);
    p.fillRect(QRect(l, b - 1, r - l, 1), c);
    p.fillRect(QRect(l, t, 1, b - t), c);
    p.fillRect(QRect(r - 1, t, 1, b - t), c);
}

// The square is 2 * half pixels wide: half = 3 around x = 10 covers columns 7 to 12.
void Mark(QPainter& p, QPoint c, int half, const QColor& color)
{
    FrameRect(p, c.x() - half, c.y() - half, c.x() + half, c.y() + half, color);
}

// The point moved d pixels along the direction theta (degrees, y up).
QPoint Along(QPoint from, double d, double theta)
{
    // Screen y grows downward, hence the minus on the sine: 10 pixels at 90 degrees from (50, 50)
    // lead to (50, 40).
    const double a = theta * kRadiansPerDegree;
    return QPoint(Rnd(from.x() + d * std::cos(a)), Rnd(from.y() - d * std::sin(a)));
}

// A stored width of 0 is raised to 1, so a line has at least one pixel.
QPen SolidPen(const QColor& c, uint32_t width)
{
    QPen pen(c, width > 1 ? static_cast<int>(width) : 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// The item's font at the tile zoom; false when its height truncates to 0, so that nothing
// unreadable (or of a default size) is drawn.
bool MakeFont(const MCAnnotationObject& o, double zoom, QFont& font)
{
    // The size follows the zoom and is cut, not rounded: size 12 at zoom 0.05 gives 0.6, hence 0,
    // and no text is drawn. QFont also needs a pixel size above 0.
    const int height = static_cast<int>(o.m_nFontSize * zoom);
    if (height <= 0) return false;
    const MCAnnotationFont* f = o.m_pFont;
    font = QFont();
    if (f && !f->m_strFaceName.isEmpty()) font.setFamily(f->m_strFaceName);
    font.setPixelSize(height);
    if (f) {
        // Qt 6 accepts weights from 1 to 1000 only, so a stored 0 becomes 1.
        font.setWeight(static_cast<QFont::Weight>(std::clamp(f->m_nWeight, 1, 1000)));
        font.setItalic(f->m_bItalic != 0);
        font.setUnderline(f->m_bUnderline != 0);
    }
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::NoAntialias);
    return true;
}

// Text with its cell's top-left corner at the origin, turned counter-clockwise by tenths of degrees.
void TextOut(QPainter& p, QPoint origin, const QString& text, const QFont& font, double tenths, const QColor& c)
{
    p.save();
    p.setFont(font);
    p.setPen(c);
    // Moving the origin before turning makes the text rotate about its own top-left corner.
    // QPainter turns clockwise for positive angles, hence the negated value in the next step: 900
    // tenths stand the text upright, reading upward.
    p.translate(origin);
    if (tenths != 0.0) p.rotate(-tenths / 10.0);
    // drawText takes the baseline, so the ascent is added to bring the top of the cell to the
    // origin.
    p.drawText(QPoint(0, QFontMetrics(font).ascent()), text);
    p.restore();
}

double Escapement(const MCAnnotationObject& o) { return o.m_pFont ? o.m_pFont->m_dEscapement : 0.0; }

// What a per-tile annotation drawer needs; false when nothing is to be drawn.
struct TileScope {
    CVarloDICOMDoc* doc = nullptr;
    MCEditableFrame* frame = nullptr;
    double zoom = 1.0;
    bool currentTile = false;
};

bool OpenTile(CVarloDICOMView& view, int position, int tile, bool toggle, TileScope& s)
{
    s.doc = view.GetDocument();
    if (!s.doc || !toggle) return false;
    const int layout = view.GetCurrentLayoutIndex();
    const MCTile* t = view.GetTile(layout, tile);
    if (!t) return false;
    s.zoom = t->GetZoom();
    // A null frame isn't a failure: the annotation being edited can still be drawn, and
    // ForEachOfKind checks the frame before it reads the list.
    s.frame = view.GetFrameAt(position);
    s.currentTile = tile == view.GetCurrentTileOf(layout);
    return true;
}

// The tool annotation first (tile of the current frame only), then the frame's of that kind.
template <typename Draw>
void ForEachOfKind(CVarloDICOMView& view, const TileScope& s, int kind, Draw draw)
{
    // The edited annotation is held by the view, not by a frame, so without the tile test it would
    // appear in every tile of the layout.
    if (s.currentTile && view.m_pEditAnnotation && view.m_pEditAnnotation->m_nType == kind)
        draw(*view.m_pEditAnnotation);
    if (!s.frame) return;
    const MCAnnotationList& list = s.frame->m_Annotations;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (const MCAnnotationObject* o = list.GetAt(i); o && o->m_nType == kind) draw(*o);
}

// ImageToClient changes its arguments in place, so copies are passed and the annotation's own
// point stays as it is.
QPoint ToClient(CVarloDICOMView& view, int tile, QPoint image)
{
    int x = image.x(), y = image.y();
    view.ImageToClient(tile, x, y);
    return QPoint(x, y);
}

// A point that an unfinished annotation doesn't have yet reads as (0, 0) instead of past the end
// of the array.
QPoint PointOf(const MCAnnotationObject& o, int i)
{
    return i < o.GetPointCount() ? o.m_Points[static_cast<size_t>(i)] : QPoint(0, 0);
}

// Handles show only while the tool of the annotation's own kind is active; being selected isn't
// enough.
bool Marked(const MCAnnotationObject& o, int tool) { return o.m_bSelected && AppShell().m_nCurrentTool == tool; }

// Client origin of a tile's image: where image pixel (0, 0) lands at the tile zoom.
QPoint TileOrigin(const MCTile& t, double z)
{
    // Example: a source starting at column 20, shown from client column 100 at zoom 2, gives 100 -
    // 40 = 60. Image column 20 then lands at 60 + 40 = 100, the tile's left edge.
    return QPoint(t.m_rcDest.left - static_cast<int>(t.m_rcSource.left * z),
                  t.m_rcDest.top - static_cast<int>(t.m_rcSource.top * z));
}

// Tile t shows the display position m_nFirstFrame + t. The position may have no frame, so the
// callbacks must cope with a null one.
template <typename F>
void ForEachTile(CVarloDICOMView& view, F f)
{
    MCTileLayout* layout = view.GetCurrentLayout();
    if (!layout) return;
    for (int t = 0; t < layout->GetTileCount(); ++t) f(layout->m_nFirstFrame + t, t);
}

}  // namespace

// ---- kept selections and ultrasound regions -------------------------------------------------

void DrawKeptSelections(CVarloDICOMView& view, QPainter& p, int position, int tile)
{
    if (!AppShell().m_bShowROIs || AnyDrag(view)) return;
    const MCTile* t = view.GetTile(view.GetCurrentLayoutIndex(), tile);
    MCEditableFrame* frame = t ? view.GetFrameAt(position) : nullptr;
    if (!frame) return;
    const double z = t->GetZoom();
    const QPoint origin = TileOrigin(*t, z);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < frame->GetKeptSelectionCount(); ++i) {
        const MCRegion* kept = frame->GetKeptSelection(i);
        MCRegion* copy = nullptr;
        // ScaledCopy hands back a new region that this loop owns and deletes after drawing; the
        // kept selection itself stays in image scale.
        if (!kept || !kept->ScaledCopy(copy, z)) continue;
        QPolygon pts(copy->pointCount);
        // The points are already scaled, so only the tile origin is added. They are drawn as
        // single pixels, with no lines between them.
        for (int32_t k = 0; k < copy->pointCount; ++k) pts[k] = copy->points[k] + origin;
        p.setPen(QPen(RegionColor(copy->outlineColor), 1));
        p.drawPoints(pts);
        delete copy;
    }
    p.restore();
}

void DrawUltrasoundRegions(CVarloDICOMView& view, QPainter& p, int tile)
{
    CVarloDICOMDoc* doc = view.GetDocument();
    // The frames appear only with the distance tool and only for ultrasound documents.
    if (!doc || AppShell().m_nCurrentTool != kToolMeasureDistance || !doc->IsUltrasound()) return;
    const CDicomHeader* header = doc->GetCurrentHeader();
    if (!header || !view.GetTile(view.GetCurrentLayoutIndex(), tile)) return;
    const MCUSRegionList& list = header->m_USRegions;
    for (size_t i = 0; i < list.GetCount(); ++i) {
        const MCUSRegion* r = list.GetAt(i);
        // Regions without width or height are skipped. Widening before the subtraction keeps a
        // reversed pair negative: 5 - 10 gives -5 rather than a huge unsigned number.
        if (int64_t(r->nRegionMaxX1) - r->nRegionMinX0 <= 0 || int64_t(r->nRegionMaxY1) - r->nRegionMinY0 <= 0)
            continue;
        MCRect rc{static_cast<int32_t>(r->nRegionMinX0), static_cast<int32_t>(r->nRegionMinY0),
                  static_cast<int32_t>(r->nRegionMaxX1), static_cast<int32_t>(r->nRegionMaxY1)};
        view.ImageRectToClient(tile, rc);
        // m_nCurrent is the index that the region details dialog writes, so a pick there moves the
        // green frame at the next repaint.
        FrameRect(p, rc.left, rc.top, rc.right, rc.bottom, i == list.m_nCurrent ? kCurrentRegionColor : kOtherRegionColor);
    }
}

// ---- annotations ----------------------------------------------------------------------------

void DrawTextAnnotations(CVarloDICOMView& view, QPainter& p, int position, int tile)
{
    TileScope s;
    if (!OpenTile(view, position, tile, AppShell().m_bShowTextsAndArrows, s)) return;
    ForEachOfKind(view, s, kAnnotationText, [&](const MCAnnotationObject& o) {
        // Only a null string ends here; an annotation whose text is empty but not null still gets
        // its handles.
        if (o.m_strText.isNull()) return;
        const QPoint lt = ToClient(view, tile, QPoint(o.m_nOffsetX, o.m_nOffsetY));
        const int L = lt.x(), T = lt.y();
        // The offset alone places the box. m_rcText gives just its size, which is scaled by the
        // zoom.
        const int R = L + static_cast<int>((o.m_rcText.right - o.m_rcText.left) * s.zoom);
        const int B = T + static_cast<int>((o.m_rcText.bottom - o.m_rcText.top) * s.zoom);
        if (Marked(o, kToolAnnotationText)) {
            // The six handles sit on the corners and on the middles of the top and bottom edges; L
            // = 10 and R = 50 put the middle ones at 30.
            const int M = L + (R - L) / 2;
            for (QPoint c : {QPoint(L, T), QPoint(M, T), QPoint(R, T), QPoint(R, B), QPoint(M, B), QPoint(L, B)})
                Mark(p, c, 2, kMarkColor);
        }
        QFont font;
        // This test comes after the handles, so selected text too small to be drawn can still be
        // seen and found by them.
        if (!MakeFont(o, s.zoom, font)) return;
        p.save();
        p.setFont(font);
        p.setPen(AnnotationColor(o.m_nColor));
        p.translate(L, T);
        // The value is rounded to whole tenths of a degree: 450 turns the text by 45 degrees about
        // the box's top-left corner, and 0 skips the rotation.
        if (const int tenths = static_cast<int>(Escapement(o) + 0.5)) p.rotate(-tenths / 10.0);
        p.drawText(QRect(0, 0, R - L, B - T), Qt::AlignLeft | Qt::AlignTop, o.m_strText);
        p.restore();
    });
}

void DrawArrowAnnotations(CVarloDICOMView& view, QPainter& p, int position, int tile)
{
    TileScope s;
    if (!OpenTile(view, position, tile, AppShell().m_bShowTextsAndArrows, s)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    ForEachOfKind(view, s, kAnnotationArrow, [&](const MCAnnotationObject& o) {
        const QPoint off(o.m_nOffsetX, o.m_nOffsetY);
        // The offset is added in image coordinates, before the mapping, so that moving an
        // annotation by one image pixel moves it by one zoomed pixel.
        const QPoint P1 = ToClient(view, tile, PointOf(o, 0) + off), P2 = ToClient(view, tile, PointOf(o, 1) + off);
        const QColor c = AnnotationColor(o.m_nColor);
        p.setPen(SolidPen(c, 4));
        p.setBrush(c);
        p.drawLine(P1, P2);
        // The head length follows the zoom: 14 becomes 15 at zoom 1, while zoom 0.5 gives 7, which
        // is odd already.
        int L = static_cast<int>(14 * s.zoom + 0.5);
        if (L % 2 == 0) ++L;   // the head is always odd
        // The first point is the tip. C is the middle of the head's base, L pixels from the tip
        // toward P2, and the other two corners lie h to either side of it, at right angles to the
        // line. For a tip at (100, 100), a line to the right and L = 15, C is (115, 100), h is 8.5
        // and the corners are (115, 92) and (115, 109).
        const double a = LineAngle(P1, P2) * kRadiansPerDegree, sn = std::sin(a), cs = std::cos(a);
        const QPoint C(Rnd(P1.x() + L * cs), Rnd(P1.y() - L * sn));
        const double h = L * 0.5 + 1;
        const QPoint head[3] = {P1, QPoint(Rnd(C.x() - h * sn), Rnd(C.y() - h * cs)),
                                QPoint(Rnd(C.x() + h * sn), Rnd(C.y() + h * cs))};
        // The outline goes back to one pixel; the shaft's pen of 4 would make the head thicker
        // than computed.
        p.setPen(SolidPen(c, 1));
        p.drawPolygon(head, 3);
        if (Marked(o, kToolAnnotationArrow)) {
            Mark(p, P1, 4, kMarkColor);
            Mark(p, P2, 4, kMarkColor);
        }
    });
    p.restore();
}

void DrawDistanceMeasurements(CVarloDICOMView& view, QPainter& p, int position, int tile)
{
    TileScope s;
    if (!OpenTile(view, position, tile, AppShell().m_bShowMeasurements, s)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    ForEachOfKind(view, s, kAnnotationDistance, [&](const MCAnnotationObject& o) {
        const QPoint off(o.m_nOffsetX, o.m_nOffsetY);
        const QPoint Q1 = ToClient(view, tile, PointOf(o, 0) + off), Q2 = ToClient(view, tile, PointOf(o, 1) + off);
        const QColor c = AnnotationColor(o.m_nColor);
        Mark(p, Q1, 3, c);
        Mark(p, Q2, 3, c);
        const double theta = LineAngle(Q1, Q2);
        const double w = PointDistance(Q1, Q2);
        const double tenths = static_cast<int>(Escapement(o) + 0.5) * 10.0;
        const MCDistanceLabel label = DistanceLabelText(*s.doc, view.m_nMeasurementUnits, o);
        QFont font;
        const bool text = MakeFont(o, s.zoom, font);
        const QFontMetrics fm(font);
        // When the font is too small to draw, the widths and heights are forced to 0, so no room
        // is kept for text that won't appear.
        const int wM = text ? fm.horizontalAdvance(label.main) : 0;
        const int wS = text && !label.second.isEmpty() ? fm.horizontalAdvance(label.second) : 0;
        const int hM = text ? fm.height() : 0;
        const int hS = text && !label.second.isEmpty() ? fm.height() : 0;
        const int W = std::max(wM, wS), Hm = std::max(hM, hS);
        p.setPen(SolidPen(c, o.m_nLineWidth));
        const bool single = label.second.isEmpty();
        // The line is broken only for a single label with at least a little line left beside it.
        // Two labels lie on either side of the line, which then stays whole.
        const bool gap = single && w > W + 4;
        QPoint A, B;
        if (gap) {
            // Both stubs get half of what the label leaves: w = 100 and W = 40 give stubs of 30
            // pixels around a gap of 40. With no drawable text W is 0, the stubs are 50 each and
            // meet, so the line looks whole.
            const int N = static_cast<int>((w - W) * 0.5);
            A = Along(Q1, N, theta);
            B = Along(Q2, N, theta + 180.0);
            p.drawLine(Q1, A);
            p.drawLine(B, Q2);
        } else {
            p.drawLine(Q1, Q2);
        }
        if (text) {
            const double a = theta * kRadiansPerDegree, sn = std::sin(a), cs = std::cos(a);
            // The line runs leftward on the screen. The label then starts from the Q2 end and the
            // offsets change sign, so that the text still begins at the left.
            const bool flipped = theta > 90 || theta < -90;
            // Half a text height at right angles to the line. For a level line and a height of 16
            // this is (0, 8); subtracting it from A centres the label vertically in the gap.
            const QPoint half(Rnd(sn * Hm / 2), Rnd(cs * Hm / 2));
            if (gap) {
                TextOut(p, flipped ? B + half : A - half, label.main, font, tenths, c);
            } else if (single) {
                // The label is too wide for a gap, so it's set below the line. d may be negative:
                // w = 20 and W = 40 give -10, and the text starts 10 pixels before the end point
                // and stays centred.
                const double d = (w - W) * 0.5;
                const QPoint at = flipped ? Along(Q2, d, theta + 180.0) - half : Along(Q1, d, theta) + half;
                TextOut(p, at, label.main, font, tenths, c);
            } else {
                // Each label is centred by its own width. The main one starts 2 pixels below the
                // line, the second one is raised by its height plus 2, so that its lower edge ends
                // 2 pixels above it.
                const double dM = (w - wM) * 0.5, dS = (w - wS) * 0.5;
                const QPoint two(Rnd(2 * sn), Rnd(2 * cs)), beside(Rnd(sn * (hS + 2)), Rnd(cs * (hS + 2)));
                if (!flipped) {
                    TextOut(p, Along(Q1, dM, theta) + two, label.main, font, tenths, c);
                    TextOut(p, Along(Q1, dS, theta) - beside, label.second, font, tenths, c);
                } else {
                    TextOut(p, Along(Q2, dM, theta + 180.0) - two, label.main, font, tenths, c);
                    TextOut(p, Along(Q2, dS, theta + 180.0) + beside, label.second, font, tenths, c);
                }
            }
        }
        if (Marked(o, kToolMeasureDistance)) {
            Mark(p, Q1, 4, kMarkColor);
            Mark(p, Q2, 4, kMarkColor);
        }
    });
    p.restore();
}

void DrawAngleMeasurements(CVarloDICOMView& view, QPainter& p, int position, int tile)
{
    TileScope s;
    if (!OpenTile(view, position, tile, AppShell().m_bShowMeasurements, s)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    ForEachOfKind(view, s, kAnnotationAngle, [&](const MCAnnotationObject& o) {
        // Point 0 is the vertex and points 1 and 2 end the arms. Here the offset isn't added to
        // the points; it only places the text.
        const QPoint V = ToClient(view, tile, PointOf(o, 0)), P1 = ToClient(view, tile, PointOf(o, 1)),
                     P2 = ToClient(view, tile, PointOf(o, 2));
        const QColor c = AnnotationColor(o.m_nColor);
        Mark(p, P1, 3, c);
        Mark(p, P2, 3, c);
        p.setPen(SolidPen(c, o.m_nLineWidth));
        p.setBrush(Qt::NoBrush);
        double t1 = LineAngle(V, P1), t2 = LineAngle(V, P2);
        p.drawLine(V, P1);
        p.drawLine(V, P2);
        // The arc has a radius of 30 client pixels at any zoom. If both arms reach the same pixel
        // there, no arc is drawn.
        const QPoint A1 = Along(V, 30, t1), A2 = Along(V, 30, t2);
        if (A1 != A2) {
            // Angles in 0 to 360 let the comparisons below find the arm from which the
            // counter-clockwise way to the other is at most 180 degrees. For t1 = 350 and t2 = 20
            // the difference is 330, so the arc starts at A1 and runs 30 degrees across zero.
            if (t1 < 0) t1 += 360;
            if (t2 < 0) t2 += 360;
            bool fromA1;
            if (t1 < 180)
                fromA1 = t2 - t1 >= 0 && t2 - t1 <= 180;
            else
                fromA1 = !(t1 - t2 >= 0 && t1 - t2 <= 180);
            const QPoint start = fromA1 ? A1 : A2, end = fromA1 ? A2 : A1;
            // Counter-clockwise on the screen from the start point's direction to the end point's.
            const auto dir = [&](QPoint q) { return std::atan2(double(V.y() - q.y()), double(q.x() - V.x())) / kRadiansPerDegree; };
            // atan2 jumps at 180 degrees, so a difference can come out negative: from 170 to -170
            // it is -340, and adding 360 gives the real span of 20.
            double span = dir(end) - dir(start);
            while (span <= 0) span += 360;
            // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock, so
            // 90 degrees are passed as 1440.
            p.drawArc(QRect(V.x() - 30, V.y() - 30, 60, 60), qRound(dir(start) * 16), qRound(span * 16));
        }
        QFont font;
        if (!o.m_strText.isEmpty() && MakeFont(o, s.zoom, font))
            TextOut(p, ToClient(view, tile, QPoint(o.m_nOffsetX, o.m_nOffsetY)), o.m_strText, font,
                    static_cast<int>(Escapement(o) + 0.5), c);
        if (Marked(o, kToolMeasureAngle))
            for (QPoint q : {V, P1, P2}) Mark(p, q, 4, kMarkColor);
    });
    p.restore();
}

// This and the next three functions paint one kind of annotation over all tiles of the current
// layout; with no layout they do nothing.
void DrawAllTextAnnotations(CVarloDICOMView& view, QPainter& p)
{
    ForEachTile(view, [&](int position, int t) { DrawTextAnnotations(view, p, position, t); });
}

void DrawAllArrowAnnotations(CVarloDICOMView& view, QPainter& p)
{
    ForEachTile(view, [&](int position, int t) { DrawArrowAnnotations(view, p, position, t); });
}

void DrawAllDistanceMeasurements(CVarloDICOMView& view, QPainter& p)
{
    ForEachTile(view, [&](int position, int t) { DrawDistanceMeasurements(view, p, position, t); });
}

void DrawAllAngleMeasurements(CVarloDICOMView& view, QPainter& p)
{
    ForEachTile(view, [&](int position, int t) { DrawAngleMeasurements(view, p, position, t); });
}

// ---- the animated outline -------------------------------------------------------------------

QRect DrawSelectionOutlines(CVarloDICOMView& view, QPainter& p, int phase)
{
    if (AnyDrag(view) || !view.GetDocument()) return {};
    constexpr int kPen = 1;
    QRect covered;
    const int layout = view.GetCurrentLayoutIndex();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon white, black;
    ForEachTile(view, [&](int position, int t) {
        const MCTile* tile = view.GetTile(layout, t);
        MCEditableFrame* frame = tile ? view.GetFrameAt(position) : nullptr;
        if (!frame || frame->m_Selection.pointCount == 0) return;
        const double z = tile->GetZoom();
        // The zoomed copy is reused from one animation step to the next and rebuilt when the zoom
        // differs. Only the scale is compared, so code that changes m_Selection has to drop the
        // copy itself, or the old outline goes on being drawn.
        if (frame->m_pZoomedSelection && frame->m_pZoomedSelection->scale != z) frame->DropZoomedSelection();
        if (!frame->m_pZoomedSelection) {
            frame->m_pZoomedSelection = frame->m_Selection.Snapshot();
            if (!frame->m_pZoomedSelection) return;
            frame->m_pZoomedSelection->SetScale(z);
        }
        const MCRegion& zoomed = *frame->m_pZoomedSelection;
        const QPoint origin = TileOrigin(*tile, z);
        // Both polygons are shared by all tiles; without clearing, the points of earlier tiles
        // would be drawn again.
        white.clear();
        black.clear();
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
        for (int32_t k = 0; k < zoomed.pointCount; ++k) {
            const QPoint q = zoomed.points[k] + origin;
            x0 = std::min(x0, q.x());
            y0 = std::min(y0, q.y());
            x1 = std::max(x1, q.x());
            y1 = std::max(y1, q.y());
            // Bands of 6 white and 6 black pixels follow x + y. At phase 0 sums 6 to 11 are white
            // and 0 to 5 black; each higher phase shifts the bands one pixel toward larger sums,
            // and after 12 steps the pattern repeats. Negative remainders count as black.
            const int r = (q.x() + q.y() + 6 - phase) % 12;   // C remainder: a negative sum stays negative
            (r >= 0 && r <= 5 ? white : black).append(q);
        }
        // Kept inside the tile, so that a zoomed image's outline never crosses into its neighbours.
        const QRect tileRect(tile->m_rcTile.left, tile->m_rcTile.top, tile->m_rcTile.Width(), tile->m_rcTile.Height());
        // Each call replaces the clip of the previous tile, and the final restore brings back the
        // caller's.
        p.setClipRect(tileRect);
        p.setPen(QPen(Qt::white, kPen));
        p.drawPoints(white);
        p.setPen(QPen(Qt::black, kPen));
        p.drawPoints(black);
        // The bounds still hold their INT_MAX and INT_MIN start values when scaling left no
        // points, so they are used only after this test. The union over the tiles, one pixel
        // larger for the pen, tells the caller which area was painted.
        if (zoomed.pointCount > 0)
            covered |= QRect(QPoint(x0, y0), QPoint(x1, y1)).adjusted(-kPen, -kPen, kPen, kPen) & tileRect;
    });
    p.restore();
    return covered;
}

// Has to run before a view paints for the overlays to appear. Within a hook, later calls lie on
// top: region frames over kept selections, and angles over distances, arrows and texts.
void RegisterOverlayPainters()
{
    CVarloDICOMView::Hooks& h = CVarloDICOMView::RegisteredHooks();
    h.keptSelections = [](CVarloDICOMView& view, QPainter& p, int position, int tile) {
        DrawKeptSelections(view, p, position, tile);
        DrawUltrasoundRegions(view, p, tile);
    };
    h.annotations = [](CVarloDICOMView& view, QPainter& p, int position, int tile) {
        DrawTextAnnotations(view, p, position, tile);
        DrawArrowAnnotations(view, p, position, tile);
        DrawDistanceMeasurements(view, p, position, tile);
        DrawAngleMeasurements(view, p, position, tile);
    };
    h.selectionOutlines = [](CVarloDICOMView& view, QPainter& p, int phase) {
        return DrawSelectionOutlines(view, p, phase);
    };
}
