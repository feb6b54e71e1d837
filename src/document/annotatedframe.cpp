/*
 * Turns frame n into a new picture with its overlays burnt in, and offers the same drawing steps
 * to callers that bring their own painter and frame. The render makes n the document's current
 * frame, because the overloads without a frame argument find their annotations through
 * GetCurrentFrame, and puts the earlier position back afterwards. Texts, arrows, distances and
 * angles share one walk over the frame's annotation list, filtered by kind, and take colour, font
 * and points from the helpers at the top. Distance labels come from an exchangeable rule, so the
 * code that draws the lines knows nothing about units.
 */
#include "document/annotatedframe.h"

#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/cornertext.h"
#include "frame/editableframe.h"
#include "frame/region.h"
#include "imaging/mcbitmap.h"
#include "pixeldata/usregion.h"
#include "pixeldata/usregionnames.h"
#include "view/varlodicomview.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

// Degrees to radians as the burnt-in measurements have always been drawn: pi taken as 3.14159.
constexpr double kRadiansPerDegree = 3.14159 / 180.0;

// Coordinates are rounded by adding 0.5 and truncating toward zero.
int Rnd(double v) { return static_cast<int>(v + 0.5); }

// Annotation colours keep red in bits 16 to 23.
QColor AnnotationColor(uint32_t c) { return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)); }

// A missing point reads as the picture's top-left corner, so an annotation with too few points
// still draws instead of indexing past those it has.
QPoint PointOf(const MCAnnotationObject& o, int i)
{
    return i < o.GetPointCount() ? o.m_Points[static_cast<size_t>(i)] : QPoint(0, 0);
}

// Runs draw on the matching annotations in list order, so later ones paint over earlier ones. A
// null frame or a null entry is passed over, which lets callers hand in GetCurrentFrame()
// unchecked.
template <typename Draw>
void ForEachOfKind(const MCEditableFrame* frame, int kind, Draw draw)
{
    if (!frame)
        return;
    const int32_t n = MCEditableFrame::GetAnnotationCount(frame);
    for (int32_t i = 0; i < n; ++i)
        if (const MCAnnotationObject* o = frame->m_Annotations.GetAt(i); o && o->m_nType == kind)
            draw(*o);
}

// The font of the annotation's record with its em height in bitmap pixels; false when no font
// of that size can be made. A painter drawing without text antialiasing gets plain glyphs, so
// that only the annotation's colour reaches the picture.
bool MakeFont(const MCAnnotationObject& o, const QPainter* g, QFont& font)
{
    if (o.m_nFontSize <= 0)
        return false;
    font = QFont();
    font.setStyleHint(QFont::SansSerif);   // the family when the face is missing
    const MCAnnotationFont* f = o.m_pFont;
    if (f && !f->m_strFaceName.isEmpty())
        font.setFamily(f->m_strFaceName);
    // A pixel size, unlike a point size, does not depend on the picture's dots per inch: 20 gives
    // an em of 20 pixels.
    font.setPixelSize(o.m_nFontSize);
    // Weight 400 is regular and other values, such as 700, are bold. Without a font record the
    // text is regular, upright and not underlined.
    font.setBold(f && f->m_nWeight != 400);
    font.setItalic(f && f->m_bItalic != 0);
    font.setUnderline(f && f->m_bUnderline != 0);
    if (!g->testRenderHint(QPainter::TextAntialiasing))
        font.setStyleStrategy(QFont::NoAntialias);
    return true;
}

// Text whose layout box starts at the origin: no wrapping, no clipping, lines as the text has them.
void DrawString(QPainter* g, const QString& text, const QFont& font, const QColor& c, QPointF origin)
{
    g->save();
    g->setFont(font);
    g->setPen(c);
    // The rectangle has no size and serves only to fix the top-left corner, so without
    // TextDontClip the text would be clipped to nothing.
    g->drawText(QRectF(origin, QSizeF(0, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    g->restore();
}

// A label whose baseline runs along the line at t degrees (counter-clockwise on the picture).
void DrawRotatedString(QPainter* g, const QString& text, const QFont& font, const QColor& c, QPoint origin,
                       double t)
{
    g->save();
    // Moving before turning makes the origin the pivot; in the reverse order the origin itself
    // would swing around the picture's corner. QPainter turns clockwise for positive angles, hence
    // the minus sign below.
    g->translate(origin);
    g->rotate(-t);
    DrawString(g, text, font, c, QPointF(0, 0));
    g->restore();
}

// A 7 x 7 frame with its top-left corner three pixels up and left of the point.
void EndSquare(QPainter* g, QPoint p) { g->drawRect(QRectF(p.x() - 3, p.y() - 3, 7, 7)); }

QPen ThinPen(const QColor& c) { return QPen(c, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin); }

// A measurement's pen and its two end squares; the caller restores the painter.
void BeginMeasurement(QPainter* g, const QColor& c, QPoint a, QPoint b)
{
    g->save();
    g->setPen(ThinPen(c));
    g->setBrush(Qt::NoBrush);
    EndSquare(g, a);
    EndSquare(g, b);
}

}  // namespace

// ---- the whole frame ----------------------------------------------------------------------

QImage* CVarloDICOMDoc::RenderAnnotatedFrame(uint32_t n) { return RenderAnnotatedFrame(n, GetHeaderOfFrame(n)); }

// The caller owns the returned picture. Null means that there was no display bitmap or not enough
// memory; a null cornerHeader merely leaves out the corner texts.
QImage* CVarloDICOMDoc::RenderAnnotatedFrame(uint32_t n, const CDicomHeader* cornerHeader)
{
    const QImage* bitmap = m_ImageSet.GetDisplayBitmap(n);
    if (!bitmap || bitmap->isNull())
        return nullptr;
    const int w = bitmap->width(), h = bitmap->height();
    auto* out = new (std::nothrow) QImage(bitmap->convertToFormat(QImage::Format_RGB888));
    // Two failures are caught here: nothrow covers the QImage object, while pixels that could not
    // be allocated show up as a null image inside a valid object.
    if (!out || out->isNull()) {
        delete out;
        return nullptr;
    }
    // Exporting a long on-demand series must not keep every frame decoded.
    if (m_ImageSet.m_bLargeDataset && int(n) != GetCurrentFrameIndex())
        if (MCEditableFrame* f = m_ImageSet.GetFrameAt(n)) {
            // The converted picture and its size were taken above, so bitmap must not be read from
            // here on. The frame that is current on entry keeps its data.
            f->DropDisplayBitmap();
            f->ReleaseDecodedImage();
        }
    // From here to the restoring call, GetCurrentFrame and the window values refer to frame n. A
    // return added in between would leave the document on the exported frame.
    const uint32_t previous = VisibleCurrent();
    SetCurrentFrameIndex(n);
    {
        QPainter g(out);
        if (m_ImageSet.m_bDicom && AppShell().m_bShowAnnotations)
            if (cornerHeader)
                DrawOverlayTexts(&g, int32_t(n), cornerHeader, GetWindowCenter(), GetWindowWidth(), 0, 0, w, h, 1.0);
    }
    // The outlines go pixel by pixel into the picture, with no painter open on it.
    DrawSelectionsOnBitmap(out);
    {
        QPainter g(out);
        DrawAnnotationTexts(&g);
        DrawAnnotationArrows(&g);
        DrawMeasurementsGdiplus(*this, &g);
        DrawAnglesGdiplus(*this, &g);
    }
    SetCurrentFrameIndex(previous);
    return out;
}

MCBitmap* RenderAnnotatedFrameDib(CVarloDICOMDoc& doc, uint32_t n)
{
    QImage* picture = doc.RenderAnnotatedFrame(n);
    if (!picture)
        return nullptr;
    // The picture is an intermediate step and is deleted whether or not the DIB could be
    // allocated.
    auto* dib = new (std::nothrow) MCBitmap(*picture);
    delete picture;
    if (dib && (!dib->GetDib() || dib->GetSize() == 0)) {
        delete dib;
        dib = nullptr;
    }
    return dib;
}

// ---- the five drawing operations ---------------------------------------------------------------

void CVarloDICOMDoc::DrawSelectionsOnBitmap(QImage* bitmap)
{
    if (!bitmap || bitmap->isNull() || !AppShell().m_bShowROIs)
        return;
    const MCEditableFrame* frame = GetCurrentFrame();
    if (!frame)
        return;
    for (int32_t i = 0; i < frame->GetKeptSelectionCount(); ++i) {
        const MCRegion* kept = frame->GetKeptSelection(i);
        // A selection of the whole image gets no outline, nor does one without points.
        if (!kept || kept->pointCount == 0 || kept->HasWholeImage())
            continue;
        // The scale is changed on a copy, so the kept selection stays at the scale it had. At 1.0
        // the outline points can serve directly as pixel positions.
        MCRegion copy(kept);
        copy.SetScale(1.0);
        // The byte order is the reverse of AnnotationColor's: 0x0000FF is red here but blue there,
        // so the two conversions cannot be exchanged.
        const uint32_t c = copy.outlineColor;   // red in the first byte
        const QRgb colour = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        // Outline points may lie beyond the picture's edge; those are skipped one by one and the
        // rest of the outline is still drawn.
        for (int32_t k = 0; k < copy.pointCount; ++k)
            if (bitmap->valid(copy.points[k]))
                bitmap->setPixel(copy.points[k], colour);
    }
}

void CVarloDICOMDoc::DrawAnnotationTexts(QPainter* g) { DrawAnnotationTexts(g, GetCurrentFrame()); }

// For a text the offset is the position itself, the top-left corner of its layout box; the point
// list is not consulted.
void CVarloDICOMDoc::DrawAnnotationTexts(QPainter* g, const MCEditableFrame* frame)
{
    if (!g || !AppShell().m_bShowTextsAndArrows)
        return;
    ForEachOfKind(frame, kAnnotationText, [&](const MCAnnotationObject& o) {
        QFont font;
        if (!o.m_strText.isEmpty() && MakeFont(o, g, font))
            DrawString(g, o.m_strText, font, AnnotationColor(o.m_nColor), QPointF(o.m_nOffsetX, o.m_nOffsetY));
    });
}

void CVarloDICOMDoc::DrawAnnotationArrows(QPainter* g) { DrawAnnotationArrows(g, GetCurrentFrame()); }

void CVarloDICOMDoc::DrawAnnotationArrows(QPainter* g, const MCEditableFrame* frame)
{
    if (!g || !AppShell().m_bShowTextsAndArrows)
        return;
    ForEachOfKind(frame, kAnnotationArrow, [&](const MCAnnotationObject& o) {
        const QPoint off(o.m_nOffsetX, o.m_nOffsetY);
        // The offset moves both ends alike, so it shifts the arrow without changing its direction
        // or length.
        const QPoint p0 = PointOf(o, 0) + off, p1 = PointOf(o, 1) + off;
        const QColor c = AnnotationColor(o.m_nColor);
        g->save();
        g->setPen(QPen(c, 4.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        g->drawLine(p0, p1);
        // The head points at the first point: 14 pixels long, 16 wide at its base.
        const double a = LineAngle(p0, p1) * kRadiansPerDegree, sn = std::sin(a), cs = std::cos(a);
        // The base centre b lies 14 pixels from the tip towards the second point; y is subtracted
        // because it grows downwards. With p0 (10, 10) and p1 (50, 10) the angle is 0, b is (24,
        // 10) and the base corners are (24, 2) and (24, 18).
        const QPoint b(Rnd(p0.x() + 14 * cs), Rnd(p0.y() - 14 * sn));
        const QPoint head[3] = {p0, QPoint(Rnd(b.x() - 8 * sn), Rnd(b.y() - 8 * cs)),
                                QPoint(Rnd(b.x() + 8 * sn), Rnd(b.y() + 8 * cs))};
        g->setPen(ThinPen(c));
        g->setBrush(c);
        g->drawPolygon(head, 3, Qt::OddEvenFill);
        g->restore();
    });
}

// Measures the stored points without the annotation's offset, which would cancel out anyway. Units
// 3 on a document that is not ultrasound falls through to the whole-pixel label at the end, and an
// ultrasound document without a current header gives an empty label.
MCDistanceLabel DistanceLabelText(CVarloDICOMDoc& doc, int units, const MCAnnotationObject& o)
{
    MCDistanceLabel label;
    const int dx = PointOf(o, 1).x() - PointOf(o, 0).x(), dy = PointOf(o, 1).y() - PointOf(o, 0).y();
    const double pixels = std::sqrt(double(dx) * dx + double(dy) * dy);
    if (units == 3 && doc.IsUltrasound()) {
        const CDicomHeader* header = doc.GetCurrentHeader();
        if (!header) return label;
        // Region numbers in the annotation start at 1, list positions at 0. Without a matching
        // region the length is given in pixels with two decimals.
        const MCUSRegion* r = header->m_USRegions.GetAt(static_cast<size_t>(o.m_nUSRegion - 1));
        if (!r) {
            label.main = QString::asprintf(" %.2fpx ", pixels);
            return label;
        }
        // A delta of zero counts as 1.0, so that axis contributes its pixel count instead of
        // vanishing from the length.
        const double ddx = r->dPhysicalDeltaX == 0.0 ? 1.0 : r->dPhysicalDeltaX;
        const double ddy = r->dPhysicalDeltaY == 0.0 ? 1.0 : r->dPhysicalDeltaY;
        const auto fmt = [](double v, uint32_t unit) {
            return QStringLiteral(" %1%2 ").arg(QString::asprintf("%.4f", v), USPhysicalUnitName(unit));
        };
        // One length can be formed only when both axes have the same unit. Otherwise the
        // horizontal and vertical parts stay separate.
        if (r->nPhysicalUnitsX == r->nPhysicalUnitsY) {
            label.main = fmt(std::hypot(dx * ddx, dy * ddy), r->nPhysicalUnitsX);
        } else {
            // A part with no extent is left out. The horizontal one goes first, and for a vertical
            // line the vertical one moves up into main, so second is never filled while main is
            // empty.
            const QString H = dx ? fmt(std::abs(dx) * ddx, r->nPhysicalUnitsX) : QString();
            const QString V = dy ? fmt(std::abs(dy) * ddy, r->nPhysicalUnitsY) : QString();
            if (!H.isEmpty()) {
                label.main = H;
                label.second = V;
            } else {
                label.main = V;
            }
        }
        return label;
    }
    if (units == 0 || units == 1) {
        double sx = 1.0, sy = 1.0;
        if (!doc.m_ImageSet.m_bDicom) {
            sx = doc.m_dPixelSpacingColumn;
            sy = doc.m_dPixelSpacingRow;
            // One zero spacing resets both, so a real spacing is never combined with a substitute
            // on the other axis.
            if (sx == 0.0 || sy == 0.0) sx = sy = 1.0;
        } else {
            doc.m_ImageSet.GetPixelSpacing(sy, sx);   // row spacing first; zero or missing gives 1.0
        }
        // Each axis is scaled before the length is taken, as pixels need not be square. For dx 3,
        // dy 4 and a spacing of 0.5 both ways this is 2.5, giving " 2.50mm " or " 0.25cm ".
        const double mm = std::hypot(dx * sx, dy * sy);
        label.main = units == 1 ? QString::asprintf(" %.2fcm ", mm / 10.0) : QString::asprintf(" %.2fmm ", mm);
        return label;
    }
    label.main = QString::asprintf(" %dpx ", static_cast<int>(pixels + 0.5));
    return label;
}

// Units 3 is changed to 2 before the call, so the region branch is not entered even when the
// document is ultrasound.
MCDistanceLabel PlaneDistanceLabelText(CVarloDICOMDoc& doc, int units, const MCAnnotationObject& o)
{
    return DistanceLabelText(doc, units == 3 ? 2 : units, o);
}

void DrawMeasurementsGdiplus(CVarloDICOMDoc& doc, QPainter* g)
{
    const CVarloDICOMView* view = doc.GetDicomView();
    const int units = view ? view->m_nMeasurementUnits : 0;   // no view: millimetres
    DrawMeasurementsGdiplus(doc, g, doc.GetCurrentFrame(), units, DistanceLabelText);
}

void DrawMeasurementsGdiplus(CVarloDICOMDoc& doc, QPainter* g, const MCEditableFrame* frame, int units,
                             MCDistanceLabelRule labelOf)
{
    if (!g || !AppShell().m_bShowMeasurements || !labelOf)
        return;
    ForEachOfKind(frame, kAnnotationDistance, [&](const MCAnnotationObject& o) {
        const QPoint off(o.m_nOffsetX, o.m_nOffsetY);
        QPoint p0 = PointOf(o, 0) + off, p1 = PointOf(o, 1) + off;
        const QColor c = AnnotationColor(o.m_nColor);
        BeginMeasurement(g, c, p0, p1);
        // The label reads from left to right: t within -90 to 90.
        double t = LineAngle(p0, p1);
        // Exchanging the ends turns the direction by half a circle: a line drawn from right to
        // left has angle 180 and becomes 0. The end squares are already drawn and look the same
        // either way.
        if (t < -90 || t > 90) {
            std::swap(p0, p1);
            t = LineAngle(p0, p1);
        }
        const double r = t * kRadiansPerDegree, sn = std::sin(r), cs = std::cos(r);
        // Steps d pixels from a point along the line towards p1; a negative d steps back.
        const auto along = [&](QPoint from, double d) { return QPoint(Rnd(from.x() + d * cs), Rnd(from.y() - d * sn)); };
        QFont font;
        // Without a usable font the label sizes below become 0 and no text is drawn, but the line
        // and its end squares still appear.
        const bool hasFont = MakeFont(o, g, font);
        const double dx = p1.x() - p0.x(), dy = p1.y() - p0.y();
        const int len = Rnd(std::sqrt(dx * dx + dy * dy));
        const MCDistanceLabel label = labelOf(doc, units, o);
        const QFontMetricsF fm(font);
        const auto width = [&](const QString& s) { return hasFont && !s.isEmpty() ? fm.horizontalAdvance(s) : 0.0; };
        const auto height = [&](const QString& s) { return hasFont && !s.isEmpty() ? fm.height() : 0.0; };
        const double W1 = width(label.main), W2 = width(label.second), H2 = height(label.second);
        const int W = Rnd(std::max(W1, W2)), H = Rnd(std::max(height(label.main), H2));
        if (label.second.isEmpty()) {
            QPoint origin;
            if (len > W + 4) {
                // A hole of the label's width in the middle of the line, the label centred in it.
                const int gap = static_cast<int>((len - W) * 0.5);
                const QPoint A = along(p0, gap), B = along(p1, -gap);
                g->drawLine(p0, A);
                g->drawLine(B, p1);
                origin = QPoint(A.x() - Rnd(sn * H / 2.0), A.y() - Rnd(cs * H / 2.0));
            } else {
                g->drawLine(p0, p1);
                // The line is too short for a hole, so it is drawn whole and the label starts half
                // its height below it. When the label is wider than the line, the distance is
                // negative and the label overhangs both ends equally.
                const QPoint P = along(p0, (len - W) * 0.5);
                origin = QPoint(P.x() + Rnd(sn * H / 2.0), P.y() + Rnd(cs * H / 2.0));
            }
            if (hasFont)
                DrawRotatedString(g, label.main, font, c, origin, t);
        } else {
            // Two units: the main label 2 pixels below the line, the second 2 pixels above.
            g->drawLine(p0, p1);
            if (hasFont) {
                // Each label is centred by its own width. Text hangs down from its origin, so the
                // upper one has to be raised by its full height plus the 2 pixels.
                const QPoint P1 = along(p0, (len - W1) * 0.5), P2 = along(p0, (len - W2) * 0.5);
                DrawRotatedString(g, label.main, font, c, QPoint(P1.x() + Rnd(2 * sn), P1.y() + Rnd(2 * cs)), t);
                DrawRotatedString(g, label.second, font, c,
                                  QPoint(P2.x() - Rnd((H2 + 2) * sn), P2.y() - Rnd((H2 + 2) * cs)), t);
            }
        }
        g->restore();
    });
}

void DrawAnglesGdiplus(CVarloDICOMDoc& doc, QPainter* g) { DrawAnglesGdiplus(g, doc.GetCurrentFrame()); }

void DrawAnglesGdiplus(QPainter* g, const MCEditableFrame* frame)
{
    if (!g || !AppShell().m_bShowMeasurements)
        return;
    ForEachOfKind(frame, kAnnotationAngle, [&](const MCAnnotationObject& o) {
        // The legs stay where they were drawn; only the label follows the offset.
        const QPoint v = PointOf(o, 0), q1 = PointOf(o, 1), q2 = PointOf(o, 2);
        const QColor c = AnnotationColor(o.m_nColor);
        // The squares mark the outer ends of the legs; the vertex gets none.
        BeginMeasurement(g, c, q1, q2);
        double a1 = LineAngle(v, q1), a2 = LineAngle(v, q2);
        g->drawLine(v, q1);
        g->drawLine(v, q2);
        const auto at30 = [&](double a) {
            return QPoint(Rnd(v.x() + 30 * std::cos(a * kRadiansPerDegree)), Rnd(v.y() - 30 * std::sin(a * kRadiansPerDegree)));
        };
        // Legs that reach the same pixel 30 pixels from the vertex are too close together to show
        // an arc, so it is left out.
        if (at30(a1) != at30(a2)) {
            // Clockwise angles from the x axis; the arc is the smaller angle between the legs.
            if (a1 < 0)
                a1 += 360;
            if (a2 < 0)
                a2 += 360;
            // Legs at 30 and 90 degrees give L = 330 and M = 270. L lies outside 0 to 180 and L -
            // M is 60, so the arc starts at M and sweeps 60 degrees clockwise to L.
            const double L = 360 - a1, M = 360 - a2;
            const bool fromL = (L >= 0 && L < 180) ? (M - L >= 0 && M - L <= 180) : !(L - M >= 0 && L - M <= 180);
            const float start = float(fromL ? L : M);
            float sweep = float(fromL ? M - L : L - M);
            // The sweep is negative when the arc crosses the x axis. Legs at 20 and 340 degrees
            // give L = 340 and M = 20; starting from L, the difference of -320 becomes 40.
            if (sweep < 0)
                sweep += 360;
            // Qt counts angles counter-clockwise in sixteenths of a degree.
            g->drawArc(QRectF(v.x() - 30, v.y() - 30, 60, 60), qRound(-start * 16.0), qRound(-sweep * 16.0));
        }
        QFont font;
        // The text is the one stored with the annotation; no angle value is computed here. As with
        // plain texts, the offset is its absolute position.
        if (!o.m_strText.isEmpty() && MakeFont(o, g, font))
            DrawString(g, o.m_strText, font, c, QPointF(o.m_nOffsetX, o.m_nOffsetY));
        g->restore();
    });
}
