// The annotation and measurement tools of the image view: texts, arrows, distances (also in
// the units of an ultrasound region) and angles drawn over the view and handed to the document,
// the move tool for whole annotations and for their single points, and the eraser.
#include "view/varlodicomview.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "app/base/toolstate.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "frame/frameoptions.h"
#include "imaging/mcimage.h"
#include "pixeldata/usregion.h"

namespace {

// Turns mouse presses, moves and releases into annotation objects or changes to them. Drawing
// tools count clicks in m_nClickCount: the first press makes a temporary object in
// m_pEditAnnotation, moves reshape it, and the last press passes it to the document and deletes
// it. Moving tools point m_pEditAnnotation at an object that already exists, change it as a
// preview, then give the result to the document and put the old values back. The two uses share
// this pointer but differ in ownership, so each needs its own ending. In every tool phase 0 is the
// press; phase 1 is the move and phase 2 the release where handled.
constexpr int kToolArrow = 18;
constexpr int kToolMove = 19;
// The label placement takes pi as 3.14159.
constexpr double kPi5 = 3.14159;
constexpr double kRadiansPerDegree5 = kPi5 / 180;

int Rnd(double v) { return static_cast<int>(v + 0.5); }

// The tolerance is a square, not a circle: up to 3 pixels on each axis, both limits included. The
// callers pass image positions, so the size of the grab area on the screen changes with the zoom.
bool Near(QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 3 && std::abs(a.y() - b.y()) <= 3; }

// The whole view painted at once (over any drag buffer shown so far).
void RepaintNow(CVarloDICOMView& view)
{
    // The flag has to be cleared first, because repaint() paints before it returns, whereas
    // update() would only queue the painting.
    view.m_bPresentWork = false;
    view.repaint();
}

// A new object of a kind made on the frame's image; null without one or without memory.
MCAnnotationObject* NewOnFrame(MCEditableFrame* frame, int32_t type)
{
    // The image size goes into the object before the callers set any point. The caller owns the
    // result and must test for null.
    MCImage* image = frame ? frame->GetImage() : nullptr;
    if (!image) return nullptr;
    auto* o = new (std::nothrow) MCAnnotationObject(type);
    if (!o) return nullptr;
    o->m_nImageWidth = static_cast<int32_t>(image->GetWidth());
    o->m_nImageHeight = static_cast<int32_t>(image->GetHeight());
    return o;
}

// Distances and angles start with the frame list's font size, else the image-relative one.
void TakeListFontSize(MCAnnotationObject& o, const MCEditableFrame& frame)
{
    o.m_nFontSize = static_cast<int32_t>(frame.m_Annotations.m_nFontSize);
    if (o.m_nFontSize == 0) o.UpdateFontSize();
}

// New distances and angles take the measurement style; its colours keep red in the low byte.
void ApplyMeasurementStyle(MCAnnotationObject& o, uint32_t styleColor)
{
    const MCMeasurementStyle& s = AppShell().m_measurementStyle;
    // The font is made only when the object has none yet. The font size set here replaces the one
    // that TakeListFontSize chose when the object was made.
    if (!o.m_pFont) o.m_pFont = new MCAnnotationFont;
    o.m_pFont->m_strFaceName = GetMeasurementFontFace().left(MCAnnotationFont::kMaxFaceLength);
    o.m_pFont->m_nWeight = s.m_bBold ? 800 : 400;
    o.m_pFont->m_bItalic = s.m_bItalic ? 1 : 0;
    o.m_pFont->m_bUnderline = s.m_bUnderline ? 1 : 0;
    o.m_nFontSize = s.m_nHeight;
    o.m_nColor = ColorRefToRGB(styleColor);
}

// The end moved along the line from start onto the rectangle (edges included) when outside it.
QPoint ClipEndToRect(QPoint start, QPoint end, const MCRect& r)
{
    const double x0 = start.x(), y0 = start.y();
    double x1 = end.x(), y1 = end.y();
    // The other coordinate is worked out before x1 changes, since the slope needs the old end.
    // With start (10,10), end (110,60) and a right edge of 60, y becomes 10 + 50 * 50 / 100 = 35
    // and the end (60,35). A vertical line skips the division by zero and keeps its y.
    const auto alongX = [&](double x) {
        if (x1 != x0) y1 = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        x1 = x;
    };
    const auto alongY = [&](double y) {
        if (y1 != y0) x1 = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
        y1 = y;
    };
    // Each test works on the end as the tests before left it. With the start inside the rectangle,
    // each step only pulls the end towards the start, so a later cut in y cannot push x out again.
    if (x1 < r.left) alongX(r.left);
    if (x1 > r.right) alongX(r.right);
    if (y1 < r.top) alongY(r.top);
    if (y1 > r.bottom) alongY(r.bottom);
    return QPoint(static_cast<int>(x1), static_cast<int>(y1));
}

// The angle's label beside the vertex v, on the side away from both arms: the arms' directions
// turned half a circle, at the reach of the longer of the rounded first arm and the second arm.
void PlaceAngleLabel(MCAnnotationObject& o, QPoint v)
{
    const QPoint b = o.m_Points[2];
    // LineAngle gives degrees, while the cosine and sine below need radians. The sine terms are
    // subtracted because y grows downwards in the image.
    const double t1 = LineAngle(v, o.m_Points[1]) * kRadiansPerDegree5;
    const double t2 = LineAngle(v, b) * kRadiansPerDegree5;
    const QPoint p1(Rnd(v.x() + 30 * std::cos(t1)), Rnd(v.y() - 30 * std::sin(t1)));
    // The first arm counts with a fixed length of about 30 pixels, whatever its real length, and
    // the second with its true one. The reach is therefore about 30 at least, even for a very
    // short second arm.
    const double q = std::max(PointDistanceXY(v.x(), v.y(), p1.x(), p1.y()), PointDistanceXY(v.x(), v.y(), b.x(), b.y()));
    const auto opposite = [&](double t) {
        return QPoint(Rnd(v.x() + q * std::cos(t + kPi5)), Rnd(v.y() - q * std::sin(t + kPi5)));
    };
    const QPoint o1 = opposite(t1), o2 = opposite(t2);
    // The midpoint only decides the side. For a vertex at (100,100), arms at 0 and 90 degrees and
    // a second arm 50 long, the opposite points are (50,100) and (100,150). Their midpoint
    // (75,125) puts the label to the left of the vertex and below it.
    const QPoint t((o1.x() + o2.x()) / 2, (o1.y() + o2.y()) / 2);
    const QSize extent = o.GetTextExtent();
    // For an angle the offset is the label's own position in the image, not a shift of the points
    // as it is for arrows and distances. The text must be set before this, because its extent
    // decides where a label on the left or above begins.
    o.m_nOffsetX = t.x() >= v.x() ? v.x() + 3 : v.x() - extent.width() - 3;
    o.m_nOffsetY = t.y() >= v.y() ? v.y() + 3 : v.y() - extent.height() - 3;
}

}  // namespace

// The handlers share one signature, so tools without a result of their own report true. Only the
// ultrasound distance uses the keyboard modifiers.
void CVarloDICOMView::RegisterAnnotationTools(ToolHandlers& h)
{
    using Keys = Qt::KeyboardModifiers;
    h.arrowAnnotation = [](CVarloDICOMView& v, int phase, Keys, const QPoint& point) {
        return v.ArrowAnnotationTool(phase, point);
    };
    h.measureDistance = [](CVarloDICOMView& v, int phase, Keys, const QPoint& point) {
        return v.MeasureDistanceTool(phase, point);
    };
    h.measureDistanceUs = [](CVarloDICOMView& v, int phase, Keys keys, const QPoint& point) {
        return v.MeasureDistanceUsTool(phase, keys, point);
    };
    h.measureAngle = [](CVarloDICOMView& v, int phase, Keys, const QPoint& point) {
        v.MeasureAngleTool(phase, point);
        return true;
    };
    h.moveArrowPoint = [](CVarloDICOMView& v, int phase, Keys, const QPoint& point) {
        return v.MoveArrowPointTool(phase, point);
    };
    h.moveDistancePoint = [](CVarloDICOMView& v, int phase, Keys, const QPoint& point) {
        return v.MoveDistancePointTool(phase, point);
    };
    h.moveAnglePoint = [](CVarloDICOMView& v, int phase, Keys, const QPoint& point) {
        return v.MoveAnglePointTool(phase, point);
    };
    h.moveAnnotation = [](CVarloDICOMView& v, int phase, Keys, const QPoint& point) {
        v.MoveAnnotationTool(phase, point);
        return true;
    };
    h.eraseAnnotation = [](CVarloDICOMView& v, int phase, Keys, const QPoint& point) {
        v.EraseAnnotationTool(phase, point);
        return true;
    };
}

// ---- new objects ---------------------------------------------------------------------------

MCAnnotationObject* CVarloDICOMView::NewArrowAnnotation(const QPoint& first, const QPoint& second)
{
    MCAnnotationObject* o = NewOnFrame(GetCurrentFrame(), kAnnotationArrow);
    if (!o) return nullptr;
    o->SetPoint(0, first);
    o->SetPoint(1, second);
    if (o->m_nFontSize == 0) o->UpdateFontSize();
    return o;
}

// Both ends may be the same point, as they are on the first press. The font size is settled before
// the text, and the text before the points.
MCAnnotationObject* CVarloDICOMView::NewDistanceMeasurement(const QPoint& first, const QPoint& second, int64_t region)
{
    MCEditableFrame* frame = GetCurrentFrame();
    MCAnnotationObject* o = NewOnFrame(frame, kAnnotationDistance);
    if (!o) return nullptr;
    TakeListFontSize(*o, *frame);
    // The text first: the hit area's width follows its height.
    o->SetText(QString::number(PointDistance(first, second), 'f', 2));
    o->SetPoint(0, first);
    o->SetPoint(1, second);
    // Zero stands for no ultrasound region, and negative values end up there too. Real regions are
    // therefore counted from one: the ultrasound tool passes its current index plus 1, so index 0
    // is stored as 1.
    o->m_nUSRegion = static_cast<uint64_t>(std::max<int64_t>(region, 0));
    return o;
}

// The vertex must be point 0 and the arm ends points 1 and 2; the label placement and the drawing
// tool rely on this order.
MCAnnotationObject* CVarloDICOMView::NewAngleMeasurement(const QPoint& vertex, const QPoint& second,
                                                         const QPoint& third)
{
    MCEditableFrame* frame = GetCurrentFrame();
    MCAnnotationObject* o = NewOnFrame(frame, kAnnotationAngle);
    if (!o) return nullptr;
    TakeListFontSize(*o, *frame);
    o->SetPoint(0, vertex);
    o->SetPoint(1, second);
    o->SetPoint(2, third);
    return o;
}

// Tile i shows frame m_nFirstFrame + i, so with a first frame of 4, tile 2 draws the annotations
// of frame 6. Tiles past the last frame or without area are skipped. The save and restore around
// the hook keep one tile's clipping from reaching the next.
void CVarloDICOMView::DrawAnnotationsInto(QPainter& p)
{
    CVarloDICOMDoc* doc = GetDocument();
    const Hooks& hooks = RegisteredHooks();
    MCTileLayout* layout = GetCurrentLayout();
    if (!doc || !hooks.annotations || !layout) return;
    const int frames = static_cast<int>(doc->m_ImageSet.GetFrameCount());
    for (int i = 0; i < layout->GetTileCount(); ++i) {
        const MCTile* tile = layout->GetTile(i);
        const int position = layout->m_nFirstFrame + i;
        if (position < 0 || position >= frames || tile->m_rcTile.IsEmpty()) continue;
        p.save();
        p.setClipRect(QRect(tile->m_rcTile.left, tile->m_rcTile.top, tile->m_rcTile.Width(), tile->m_rcTile.Height()));
        hooks.annotations(*this, p, position, i);
        p.restore();
    }
}

void CVarloDICOMView::EndDrawnAnnotation()
{
    // Only for objects made by the drawing tools, which the view owns. An object grabbed for
    // moving belongs to the frame and must go through EndPointMove instead, or it would be deleted
    // while still in use there. Deleting null is harmless, so failed starts may call this too.
    delete m_pEditAnnotation;
    m_pEditAnnotation = nullptr;
    m_bDrawingArrow = m_bMeasuringDistance = m_bMeasuringAngle = false;
    m_nClickCount = 0;
}

// ---- arrow --------------------------------------------------------------------------

bool CVarloDICOMView::ArrowAnnotationTool(int phase, const QPoint& point)
{
    // Two presses make an arrow: the first fixes the start, moves carry the tip, and the second
    // hands it over. The start stays in m_ptSaved[0] in image pixels.
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return false;
    // The current tool is checked only when an arrow is started; one already begun can still be
    // finished.
    if (phase == 0 && m_nClickCount == 0 && AppShell().m_nCurrentTool == kToolArrow) {
        QPoint p;
        m_bDrawingArrow = ClientToTileImage(point, p);
        if (!m_bDrawingArrow) return false;
        m_pEditAnnotation = NewArrowAnnotation(p, p);
        if (!m_pEditAnnotation) {
            m_bDrawingArrow = false;
            return false;
        }
        m_nClickCount = 1;
        m_pEditAnnotation->m_nColor = ColorRefToRGB(AppShell().m_annotationStyle.m_crColor);
        m_ptSaved[0] = p;
    } else if (phase == 0 && m_nClickCount == 1 && m_bDrawingArrow) {
        // In an MPR view an arrow on a plane stays on that plane.
        if (m_pEditAnnotation && m_nViewMode == kModeMPR && GetCurrentTile() > 0)
            doc->AddArrowAnnotationToFrame(GetCurrentFrame(), *m_pEditAnnotation);
        else if (m_pEditAnnotation)
            doc->AddArrowAnnotation(*m_pEditAnnotation);
        EndDrawnAnnotation();
        Redraw(false);
    } else if (phase == 1 && m_bDrawingArrow && m_pEditAnnotation && m_pEditAnnotation->m_nType == kAnnotationArrow) {
        // The clipping gets a copy of the start, as it takes both ends and could otherwise change
        // the saved one.
        QPoint start = m_ptSaved[0], end = point;
        ClientToImage(GetCurrentTile(), end);
        ClipLineToImage(start, end);
        m_pEditAnnotation->SetPoint(1, end);
        RepaintNow(*this);
    }
    // True only while an arrow is in progress. The finishing press returns false, because
    // EndDrawnAnnotation has cleared the flag by then.
    return m_bDrawingArrow;
}

// ---- distances -------------------------------------------------------------------------------

void CVarloDICOMView::FinishDistanceMeasurement()
{
    CVarloDICOMDoc* doc = GetDocument();
    const MCAnnotationObject* o = m_pEditAnnotation;
    // The length is tested because a second press on the same spot would otherwise leave a
    // measurement of zero length.
    if (doc && o && o->GetPointCount() == 2 && PointDistance(o->m_Points[0], o->m_Points[1]) > 0) {
        // An MPR view measures on the frame of its current tile only.
        if (m_nViewMode == kModeMPR)
            doc->AddDistanceMeasurementToFrame(GetCurrentFrame(), *o);
        else
            doc->AddDistanceMeasurement(*o);
    } else if (doc) {
        doc->SelectAnnotation(GetCurrentFrame(), nullptr);   // a zero length only deselects
    }
    // This comes after the hand-over, which still reads the object, and before the redraw, so the
    // temporary line is not painted beside the stored one.
    EndDrawnAnnotation();
    Redraw(false);
}

bool CVarloDICOMView::MeasureDistanceTool(int phase, const QPoint& point)
{
    if (!GetDocument()) return false;
    if (phase == 0 && m_nClickCount == 0) {
        QPoint p;
        m_bMeasuringDistance = ClientToTileImage(point, p);
        if (!m_bMeasuringDistance) return false;
        m_pEditAnnotation = NewDistanceMeasurement(p, p, 0);
        if (!m_pEditAnnotation) {
            m_bMeasuringDistance = false;
            return false;
        }
        m_nClickCount = 1;
        m_ptSaved[0] = p;
        ApplyMeasurementStyle(*m_pEditAnnotation, AppShell().m_measurementStyle.m_crDistanceColor);
    } else if (phase == 0 && m_nClickCount == 1) {
        FinishDistanceMeasurement();
    } else if (phase == 1 && m_bMeasuringDistance && m_pEditAnnotation &&
               m_pEditAnnotation->m_nType == kAnnotationDistance) {
        QPoint start = m_ptSaved[0], end = point;
        ClientToImage(GetCurrentTile(), end);
        ClipLineToImage(start, end);
        // SetPoint keeps the length text upright (escapement within -90 to 90).
        m_pEditAnnotation->SetPoint(0, m_ptSaved[0]);
        m_pEditAnnotation->SetPoint(1, end);
        RepaintNow(*this);
    }
    return m_bMeasuringDistance;
}

// Follows the same two presses as the plain distance, but keeps the start in client pixels and
// paints over a saved picture instead of repainting the view. The first press must hit an
// ultrasound region and needs a file header, which supplies the region number.
bool CVarloDICOMView::MeasureDistanceUsTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return false;
    if (phase == 0 && m_nClickCount == 0) {
        QPoint p;
        m_bMeasuringDistance = ClientToTileImage(point, p) && IsInUSRegion(p);
        const CDicomFile* header = doc->GetCurrentHeader();
        if (!m_bMeasuringDistance || !header) {
            m_bMeasuringDistance = false;
            return false;
        }
        CreateDragBuffers();   // the picture before the new measurement exists
        m_nClickCount = 1;
        m_ptDragStart = point;
        m_pEditAnnotation = NewDistanceMeasurement(p, p, static_cast<int64_t>(header->m_USRegions.m_nCurrent) + 1);
        if (!m_pEditAnnotation) {
            // A failed start undoes everything done so far: the click count goes back to 0 and the
            // buffers made above are released.
            EndDrawnAnnotation();
            DeleteDragBuffers();
            return false;
        }
        ApplyMeasurementStyle(*m_pEditAnnotation, AppShell().m_measurementStyle.m_crDistanceColor);
    } else if (phase == 0 && m_nClickCount == 1) {
        FinishDistanceMeasurement();
        DeleteDragBuffers();
    } else if (phase == 1 && m_bMeasuringDistance && m_pEditAnnotation && !m_bmpSaved.isNull() &&
               m_pEditAnnotation->m_nType == kAnnotationDistance) {
        const int tile = GetCurrentTile();
        const MCTile* t = GetTile(GetCurrentLayoutIndex(), tile);
        const MCUSRegion* region = CurrentUSRegion();
        if (!t || !region) return m_bMeasuringDistance;
        const QPoint s = m_ptDragStart;
        // The clipping is done in client pixels against the area where the tile's image is drawn,
        // before either end is converted to region coordinates.
        QPoint c = ClipEndToRect(s, point, t->m_rcDest);
        // Where the two axes measure different quantities only a level or upright line means anything.
        if (keys.testFlag(Qt::ControlModifier) && region->nPhysicalUnitsX != region->nPhysicalUnitsY) {
            // The longer direction wins, and a tie gives an upright line. From (100,100) to
            // (180,130) the horizontal part, 80, exceeds 30, so the end becomes (180,100).
            if (std::abs(c.x() - s.x()) > std::abs(c.y() - s.y()))
                c.setY(s.y());
            else
                c.setX(s.x());
        }
        QPoint a = s, b = c;
        ClientToUSRegion(tile, a);
        ClientToUSRegion(tile, b);
        const double angle = LineAngle(a, b);
        if (angle > 90 || angle < -90) std::swap(a, b);   // the first point is the left one
        m_pEditAnnotation->SetPoint(0, a);
        m_pEditAnnotation->SetPoint(1, b);
        {
            // Starting from the saved picture removes the line of the previous move. The inner
            // block ends the painter before the buffer is presented.
            QPainter p(&m_bmpWork);
            p.drawImage(0, 0, m_bmpSaved);
            DrawAnnotationsInto(p);
        }
        PresentWorkBuffer();
    }
    return m_bMeasuringDistance;
}

// ---- angles ----------------------------------------------------------------------------------

void CVarloDICOMView::MeasureAngleTool(int phase, const QPoint& point)
{
    // Three presses make an angle: the vertex, the end of the first arm and the end of the second.
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    if (phase == 0) {
        if (m_nClickCount == 0) {
            QPoint v;
            m_bMeasuringAngle = ClientToTileImage(point, v);
            if (!m_bMeasuringAngle) return;
            m_ptDragStart = point;
            m_pEditAnnotation = NewAngleMeasurement(v, v, v);
            if (!m_pEditAnnotation) {
                m_bMeasuringAngle = false;
                return;
            }
            m_nClickCount = 1;
            ApplyMeasurementStyle(*m_pEditAnnotation, AppShell().m_measurementStyle.m_crAngleColor);
        } else if (m_nClickCount == 1 && m_bMeasuringAngle) {
            // Kept in client pixels, unlike the start of an arrow or plain distance; armEnd
            // converts it again on each move.
            m_ptSaved[0] = point;
            m_nClickCount = 2;
        } else if (m_nClickCount == 2 && m_bMeasuringAngle) {
            // An MPR view measures on the frame of its current tile only.
            if (m_pEditAnnotation && m_nViewMode == kModeMPR)
                doc->AddAngleMeasurementToFrame(GetCurrentFrame(), *m_pEditAnnotation);
            else if (m_pEditAnnotation)
                doc->AddAngleMeasurement(*m_pEditAnnotation);
            EndDrawnAnnotation();
            Redraw(false);
        }
        return;
    }
    if (phase != 1 || !m_bMeasuringAngle || !m_pEditAnnotation || m_pEditAnnotation->m_nType != kAnnotationAngle ||
        m_pEditAnnotation->GetPointCount() != 3)
        return;
    const int tile = GetCurrentTile();
    QPoint v = m_ptDragStart;
    ClientToImage(tile, v);
    // Each arm is clipped with its own copy of the vertex, so clipping one arm cannot shift the
    // vertex for the other.
    const auto armEnd = [&](QPoint c) {
        QPoint start = v;
        ClientToImage(tile, c);
        ClipLineToImage(start, c);
        return c;
    };
    MCAnnotationObject& o = *m_pEditAnnotation;
    const QPoint a = armEnd(m_nClickCount == 1 ? point : m_ptSaved[0]);
    o.SetPoint(1, a);
    // SetPoint gives the text the angle between the arms themselves.
    if (m_nClickCount == 1) {
        // Until the first arm is fixed, the second lies on top of it.
        o.SetPoint(2, a);
    } else {
        o.SetPoint(2, armEnd(point));
        PlaceAngleLabel(o, v);
    }
    RepaintNow(*this);
}

// ---- moving ----------------------------------------------------------------------------------

MCAnnotationObject* CVarloDICOMView::PointUnderPress(int type, const QPoint& client, QPoint& imagePos)
{
    const bool onPoint = type == kAnnotationArrow      ? HitTestArrowPoint(client)
                         : type == kAnnotationDistance ? HitTestDistancePoint(client)
                                                       : HitTestAnglePoint(client);
    if (!onPoint || !ClientToTileImage(client, imagePos)) return nullptr;
    MCAnnotationObject* o = AnnotationAt(imagePos);
    const int points = type == kAnnotationAngle ? 3 : 2;
    // The type and point count are checked here so that the callers can index the points without
    // further tests.
    return o && o->m_nType == type && o->GetPointCount() == points ? o : nullptr;
}

// The moving flag is passed by reference because each point tool has its own, while the index,
// object and press position are shared.
void CVarloDICOMView::StartPointMove(MCAnnotationObject* o, int index, const QPoint& client, bool& moving)
{
    m_nMovingPoint = index;
    m_pEditAnnotation = o;
    m_ptDragStart = client;
    moving = true;
    // The release changes the selected annotations: the grabbed one only.
    if (CVarloDICOMDoc* doc = GetDocument()) doc->SelectAnnotation(GetCurrentFrame(), o);
}

void CVarloDICOMView::EndPointMove(bool& moving)
{
    // The pointer is only dropped, since the object belongs to the frame. The index -1 makes later
    // moves fail the range check.
    m_pEditAnnotation = nullptr;
    m_nMovingPoint = -1;
    moving = false;
    Redraw(false);
}

bool CVarloDICOMView::MoveLinePointTool(int type, bool& moving, int phase, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || AppShell().m_nCurrentTool != kToolMove) return false;
    if (phase == 0) {
        QPoint p;
        MCAnnotationObject* o = PointUnderPress(type, point, p);
        if (!o) return false;
        // The stored points lack the offset, so it is added wherever they are compared with the
        // pointer or clipped, and taken off again before a point is stored.
        const QPoint off(o->m_nOffsetX, o->m_nOffsetY);
        int index;
        if (Near(p, o->m_Points[0] + off))
            index = 0;
        else if (Near(p, o->m_Points[1] + off))
            index = 1;
        else
            return false;
        // Slot 0 holds the end that stays and slot 1 the grabbed one, whichever index they have in
        // the object.
        m_ptSaved[0] = o->m_Points[static_cast<size_t>(1 - index)];
        m_ptSaved[1] = o->m_Points[static_cast<size_t>(index)];
        StartPointMove(o, index, point, moving);
        return true;
    }
    if (!moving || !m_pEditAnnotation || m_nMovingPoint < 0 || m_nMovingPoint > 1) return false;
    MCAnnotationObject& o = *m_pEditAnnotation;
    if (phase == 1) {
        const MCTile* t = GetTile(GetCurrentLayoutIndex(), GetCurrentTile());
        const double z = SanitizeTileZoom(t ? t->GetZoom() : 1.0);
        const QPoint off(o.m_nOffsetX, o.m_nOffsetY);
        // The shift is measured from the press and added to the saved point, so rounding does not
        // build up over many moves. At zoom 2, a drag of 9 client pixels gives 4.5 + 0.5 = 5 image
        // pixels.
        QPoint moved = m_ptSaved[1] + off + QPoint(static_cast<int>((point.x() - m_ptDragStart.x()) / z + 0.5),
                                                   static_cast<int>((point.y() - m_ptDragStart.y()) / z + 0.5));
        QPoint other = m_ptSaved[0] + off;
        ClipLineToImage(other, moved);
        o.SetPoint(m_nMovingPoint, moved - off);
        RepaintNow(*this);
        return true;
    }
    if (phase == 2) {
        // The new ends must be read before the next step puts the old point back.
        doc->SetSelectedAnnotationEnds(o.m_Points[0], o.m_Points[1]);
        // The dragged object stays in the history as it was.
        o.SetPoint(m_nMovingPoint, m_ptSaved[1]);
        EndPointMove(moving);
        return true;
    }
    return false;
}

bool CVarloDICOMView::MoveArrowPointTool(int phase, const QPoint& point)
{
    return MoveLinePointTool(kAnnotationArrow, m_bMovingArrowPoint, phase, point);
}

bool CVarloDICOMView::MoveDistancePointTool(int phase, const QPoint& point)
{
    return MoveLinePointTool(kAnnotationDistance, m_bMovingDistancePoint, phase, point);
}

bool CVarloDICOMView::MoveAnglePointTool(int phase, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || AppShell().m_nCurrentTool != kToolMove) return false;
    if (phase == 0) {
        QPoint p;
        MCAnnotationObject* o = PointUnderPress(kAnnotationAngle, point, p);
        if (!o) return false;
        int index = 0;
        while (index < 3 && !Near(p, o->m_Points[static_cast<size_t>(index)])) ++index;
        if (index == 3) return false;
        // All three points are saved, not just the grabbed one, because each move sets all three
        // and the release restores them all.
        for (int i = 0; i < 3; ++i) m_ptSaved[i] = o->m_Points[static_cast<size_t>(i)];
        StartPointMove(o, index, point, m_bMovingAnglePoint);
        return true;
    }
    if (!m_bMovingAnglePoint || !m_pEditAnnotation || m_nMovingPoint < 0 || m_nMovingPoint > 2) return false;
    MCAnnotationObject& o = *m_pEditAnnotation;
    if (phase == 1) {
        QPoint p;
        // When the pointer has no image position in the tile, the point stays where it was last
        // and the drag goes on.
        if (ClientToTileImage(point, p)) {
            QPoint points[3] = {o.m_Points[0], o.m_Points[1], o.m_Points[2]};
            points[m_nMovingPoint] = p;
            for (int i = 0; i < 3; ++i) o.SetPoint(i, points[i]);
            RepaintNow(*this);
        }
        return true;
    }
    if (phase == 2) {
        doc->SetSelectedAngleVertices(o.m_Points[0], o.m_Points[1], o.m_Points[2]);
        for (int i = 0; i < 3; ++i) o.SetPoint(i, m_ptSaved[i]);
        EndPointMove(m_bMovingAnglePoint);
        return true;
    }
    return false;
}

void CVarloDICOMView::MoveAnnotationTool(int phase, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    if (phase == 0) {
        QPoint p;
        if (!AnnotationUnderPoint(point) || !ClientToTileImage(point, p)) {
            doc->SelectAnnotation(GetCurrentFrame(), nullptr);
            Redraw(false);
            return;
        }
        m_ptDragStart = p;
        m_pEditAnnotation = AnnotationAt(p);
        m_bMovingAnnotation = m_pEditAnnotation != nullptr;
        if (!m_bMovingAnnotation) return;
        // Remembered because the moves change the object itself; the release needs the old offset
        // to restore it.
        m_ptEditOffset = QPoint(m_pEditAnnotation->m_nOffsetX, m_pEditAnnotation->m_nOffsetY);
        // The release moves the selected annotations: the grabbed one only.
        doc->SelectAnnotation(GetCurrentFrame(), m_pEditAnnotation);
        CreateAnnotationDragBuffers();
        return;
    }
    if (!m_bMovingAnnotation || !m_pEditAnnotation) return;
    if (phase == 1) {
        if (m_bmpSaved.isNull()) return;
        QPoint p = point;
        ClientToImageClamped(GetCurrentTile(), p);
        // Offset refuses a step that would carry a point or the text off the image.
        m_pEditAnnotation->Offset(p.x() - m_ptDragStart.x(), p.y() - m_ptDragStart.y());
        // Each move is a step from the previous pointer position, not from the press: x going from
        // 10 to 14 to 15 gives steps of 4 and 1.
        m_ptDragStart = p;
        if (m_bmpWork.size() != m_bmpSaved.size()) m_bmpWork = m_bmpSaved.copy();
        {
            QPainter painter(&m_bmpWork);
            painter.drawImage(0, 0, m_bmpSaved);
            DrawAnnotationsInto(painter);
        }
        PresentWorkBuffer();
    } else if (phase == 2) {
        // A whole move is handed over as an offset alone; the points are not passed on.
        doc->SetSelectedAnnotationOffset(m_pEditAnnotation->m_nOffsetX, m_pEditAnnotation->m_nOffsetY);
        // The dragged object stays in the history as it was.
        m_pEditAnnotation->m_nOffsetX = m_ptEditOffset.x();
        m_pEditAnnotation->m_nOffsetY = m_ptEditOffset.y();
    }
}

// ---- erasing ---------------------------------------------------------------------------------

void CVarloDICOMView::EraseAnnotationTool(int phase, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    if (phase == 2) {
        m_bErasing = false;
        return;
    }
    if (phase != 0) return;
    m_bErasing = true;
    if (!AnnotationUnderPoint(point)) return;
    // The object is deleted through its id, and the pointer is not used afterwards.
    if (MCAnnotationObject* o = AnnotationAtCursor()) doc->DeleteAnnotation(o->m_nId);
    // The press ends here rather than at the release, and the mouse is let go only if this view
    // holds it.
    if (QWidget::mouseGrabber() == this) releaseMouse();
    m_bLButtonDown = false;
    Redraw(false);
}
