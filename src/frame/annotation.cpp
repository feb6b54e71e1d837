/*
 * Keeps the geometry of arrows, distance lines, angles and text labels on an image. An object has
 * its points and a separate offset; SetPoint stores a point and then refreshes what follows from
 * it, such as the label's slant, the hit quad or the angle text. Offset shifts an object within
 * the image, HitTest applies the same offset to find it, and FollowPixels carries it to a changed
 * pixel grid. A distance needs its text and font size before SetPoint, which measures the label.
 * Angles count upward as positive, though y grows downward.
 */
#include "frame/annotation.h"
#include "frame/frameoptions.h"
#include "frame/pixelmap.h"
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>

// Ids start at 1 and grow by one with each object built from a type; the copy constructor keeps
// the source's id.
int32_t AnnotationIdCounter = 0;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kPi = 3.14159265358979323846;

// Direction of the ray a -> b in radians, vertical rays as exact quarter turns.
double RayAngle(QPoint a, QPoint b)
{
    if (a.x() == b.x()) {
        if (a.y() == b.y())
            return 0.0;
        return b.y() < a.y() ? kPi / 2 : -kPi / 2;
    }
    return std::atan2(double(a.y() - b.y()), double(b.x() - a.x()));
}

// The quad width of a two-point arrow or distance labelled with text of height h.
int32_t LabelQuadWidth(int32_t h) { return static_cast<int32_t>(1.2 * h); }

}  // namespace

double PointDistanceXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    // Rounded to whole pixels: (0,0) to (1,1) is 1.41 and gives 1. The differences are taken in
    // double, so far-apart coordinates cannot overflow an int.
    return std::floor(std::sqrt(dx * dx + dy * dy) + 0.5);
}

double PointDistance(QPoint a, QPoint b) { return PointDistanceXY(a.x(), a.y(), b.x(), b.y()); }

double PhysicalDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double columnSpacing,
                        double rowSpacing)
{
    const double dx = (double(x2) - x1) * columnSpacing;
    const double dy = (double(y1) - y2) * rowSpacing;
    return std::sqrt(dx * dx + dy * dy);
}

// The result is in degrees, above -180 and up to 180: (0,0) to (10,-10) rises on screen and gives
// 45.
double LineAngle(QPoint p1, QPoint p2)
{
    if (p1.x() == p2.x()) {
        if (p1.y() == p2.y())
            return 0.0;
        return p2.y() < p1.y() ? 90.0 : -90.0;
    }
    return std::atan2(double(p1.y() - p2.y()), double(p2.x() - p1.x())) * kDegreesPerRadian;
}

// Turns the plane so that the ray from v to p1 lies on the positive axis; r is then p2's share
// along that ray and s its share across it. The sign is dropped, so the result lies between 0 and
// 180. With v (0,0), p1 (10,0) and p2 (0,-10), r is 0 and s is 10, which gives 90.
double VertexAngle(QPoint v, QPoint p1, QPoint p2)
{
    if (p1 == v)
        return 0.0;
    const double e = RayAngle(v, p1);
    const double r = (double(p2.x()) - v.x()) * std::cos(e) - (double(p2.y()) - v.y()) * std::sin(e);
    const double s = (double(v.x()) - p2.x()) * std::sin(e) + (double(v.y()) - p2.y()) * std::cos(e);
    double a = 0.0;
    if (r != 0.0)
        a = std::atan2(s, r);
    else if (s > 0)
        a = kPi / 2;
    else if (s < 0)
        a = -kPi / 2;
    return std::fabs(a) * kDegreesPerRadian;
}

// Adds up the angles under which p sees the four sides: inside a convex quad they make a full
// turn, such as 4 x 90 degrees at the centre of a square, and outside they make less. Corners are
// tested first because VertexAngle returns 0 there, and an angle of 180 means that p lies on that
// side.
bool PointInQuad(QPoint p, const MCAnnotationQuad& c)
{
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const QPoint a = c[i], b = c[(i + 1) % 4];
        if (p == a || p == b)
            return true;
        const double angle = VertexAngle(p, a, b) * kRadiansPerDegree;
        if (std::fabs(angle - kPi) < 0.001)
            return true;
        sum += angle;
    }
    return std::fabs(sum - 2 * kPi) < 0.001;
}

// Pushes both ends sideways by half the width. (0,0) to (100,0) with width 20 gives l = 0 and o =
// 10, so the corners are (0,-10), (100,-10), (100,10) and (0,10). Equal points have no direction,
// and quad then keeps its old value.
bool MCAnnotationObject::ComputeLineQuad(QPoint p1, QPoint p2, int32_t width, MCAnnotationQuad& quad)
{
    if (p1 == p2)
        return false;
    const double f = LineAngle(p1, p2) * kRadiansPerDegree;
    const double l = std::sin(f) * width / 2;
    const double o = std::cos(f) * width / 2;
    auto pt = [](double x, double y) { return QPoint(static_cast<int>(x), static_cast<int>(y)); };
    quad[0] = pt(p1.x() - l, p1.y() - o);
    quad[1] = pt(p2.x() - l, p2.y() - o);
    quad[2] = pt(p2.x() + l, p2.y() + o);
    quad[3] = pt(p1.x() + l, p1.y() + o);
    return true;
}

// ---- construction --------------------------------------------------------------------

MCAnnotationObject::MCAnnotationObject(int32_t type)
{
    const MCFrameDisplayOptions& o = FrameDisplayOptions();
    m_nId = ++AnnotationIdCounter;
    m_nType = type;
    // The number of points set here steers SetPoint later: two make a line, three an angle whose
    // vertex is point 0.
    switch (type) {
    case kAnnotationArrow:
        m_Points.assign(2, QPoint(0, 0));
        m_nColor = ColorRefToRGB(o.crAnnoColor);
        m_nLineWidth = 3;
        break;
    case kAnnotationDistance:
        m_Points.assign(2, QPoint(0, 0));
        SetFont(o.strMeasCharFont, 0.0, ColorRefToRGB(o.crDistColor));
        m_nLineWidth = static_cast<uint32_t>(o.nLineWidth);
        break;
    case kAnnotationAngle:
        m_Points.assign(3, QPoint(0, 0));
        SetFont(o.strMeasCharFont, 0.0, ColorRefToRGB(o.crAngleColor));
        m_nLineWidth = static_cast<uint32_t>(o.nLineWidth);
        break;
    default:
        SetFont(o.strAnnoCharFont, 0.0, ColorRefToRGB(o.crAnnoColor));
        m_nLineWidth = 0;
        break;
    }
}

MCAnnotationObject::MCAnnotationObject(const MCAnnotationObject* other)
{
    if (!other)
        return;
    CopyFields(*other);
    m_nId = other->m_nId;
    m_nUSRegion = other->m_nUSRegion;
}

MCAnnotationObject::~MCAnnotationObject() { Clear(); }

void MCAnnotationObject::CopyFields(const MCAnnotationObject& o)
{
    m_nType = o.m_nType;
    m_nImageWidth = o.m_nImageWidth;
    m_nImageHeight = o.m_nImageHeight;
    m_rcText = o.m_rcText;
    m_HitQuad = o.m_HitQuad;
    m_nOffsetX = o.m_nOffsetX;
    m_nOffsetY = o.m_nOffsetY;
    m_bSelected = o.m_bSelected;
    m_nFontSize = o.m_nFontSize;
    m_nColor = o.m_nColor;
    // The font is owned, so a copy gets its own. Freeing ours first means that o must not be this
    // object; Assign checks for that.
    delete m_pFont;
    m_pFont = o.m_pFont ? new MCAnnotationFont(*o.m_pFont) : nullptr;
    m_Points = o.m_Points;
    m_strText = o.m_strText;
    m_nLineWidth = o.m_nLineWidth;
}

// This object's own id and m_nUSRegion stay as they are, since neither Clear nor CopyFields
// touches them.
void MCAnnotationObject::Assign(const MCAnnotationObject& other)
{
    if (&other == this)
        return;
    Clear();
    CopyFields(other);
}

void MCAnnotationObject::Clear()
{
    delete m_pFont;
    m_pFont = nullptr;
    m_Points.clear();
    m_Points.shrink_to_fit();
    m_strText = QString();
    m_nType = 0;
    m_nImageWidth = m_nImageHeight = 0;
    m_rcText = {};
    m_HitQuad = {};
    m_nOffsetX = m_nOffsetY = 0;
    m_bSelected = false;
    m_nFontSize = 0;
    m_nColor = 0;
    m_nLineWidth = 0;
}

// ---- content -------------------------------------------------------------------------

void MCAnnotationObject::SetFont(const QString& face, double escapement, uint32_t color)
{
    delete m_pFont;
    m_pFont = new MCAnnotationFont;
    m_pFont->m_strFaceName = face.left(MCAnnotationFont::kMaxFaceLength);
    m_pFont->m_dEscapement = escapement;
    m_pFont->m_nWeight = 400;
    m_nFontSize = 10;
    m_nColor = color;
}

bool MCAnnotationObject::SetText(const QString& text)
{
    if (text.isNull())
        return false;
    m_strText = text;
    return true;
}

// An index out of range stores nothing, but the derived values are still refreshed.
void MCAnnotationObject::SetPoint(int32_t index, QPoint point)
{
    if (index >= 0 && index < GetPointCount())
        m_Points[static_cast<size_t>(index)] = point;
    if (GetPointCount() == 2) {
        const QPoint p0 = m_Points[0], p1 = m_Points[1];
        if (m_pFont) {
            // From (0,0) to (-10,-10) the angle is 135, so the line is read from its other end,
            // which gives -45.
            double a = LineAngle(p0, p1);
            if (a > 90 || a < -90)
                a = LineAngle(p1, p0);   // keeps the label upright
            m_pFont->m_dEscapement = a;
        }
        // An arrow has no font but still needs its hit area to follow its ends.
        if (m_nType == kAnnotationArrow)
            ComputeLineQuad(p0, p1, 20, m_HitQuad);
        else if (m_pFont && m_nType == kAnnotationDistance)
            ComputeLineQuad(p0, p1, LabelQuadWidth(GetTextExtent().height()), m_HitQuad);
    } else if (GetPointCount() == 3) {
        const double a = VertexAngle(m_Points[0], m_Points[1], m_Points[2]);
        m_strText = QString::number(a, 'f', 2) + QChar(0x00B0);
        const QSize s = GetTextExtent();
        m_rcText = {0, 0, s.width(), s.height()};
    }
}

bool MCAnnotationObject::Offset(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return false;
    // The sums are checked in 64 bits and stored once they fit, so a refused move changes nothing.
    const int64_t ox = int64_t(m_nOffsetX) + dx, oy = int64_t(m_nOffsetY) + dy;
    if (m_nType == kAnnotationArrow || m_nType == kAnnotationDistance) {
        for (const QPoint& p : m_Points) {
            const int64_t x = p.x() + ox, y = p.y() + oy;
            if (x < 0 || x >= m_nImageWidth || y < 0 || y >= m_nImageHeight)
                return false;
        }
    } else {
        // The label alone is checked, as an angle's points do not move with the offset. In an
        // image 512 wide a right edge of 511 passes and 512 is refused.
        if (m_rcText.left + ox < 0 || m_rcText.right + ox >= m_nImageWidth || m_rcText.top + oy < 0
            || m_rcText.bottom + oy >= m_nImageHeight)
            return false;
    }
    m_nOffsetX = static_cast<int32_t>(ox);
    m_nOffsetY = static_cast<int32_t>(oy);
    return true;
}

bool MCAnnotationObject::FollowPixels(const MCPixelMap& map)
{
    const bool shifted = m_nType == kAnnotationArrow || m_nType == kAnnotationDistance;
    std::vector<QPoint> points;
    points.reserve(m_Points.size());
    for (const QPoint& p : m_Points) {
        // The offset is folded into the points here and set to 0 further down. Members are first
        // changed after the last check, so a false result leaves the object as it was.
        const QPoint q = map.Map(shifted ? p + QPoint(m_nOffsetX, m_nOffsetY) : p);
        if (!map.Inside(q))
            return false;
        points.push_back(q);
    }
    QPoint label;
    if (!shifted) {
        // The label turns about its centre and stays upright, inside the new grid. The rectangle
        // spans whole pixels: its centre lies half a pixel before the middle in pixel indexes.
        const double w = double(m_rcText.right) - m_rcText.left, h = double(m_rcText.bottom) - m_rcText.top;
        const QPointF centre(m_nOffsetX + m_rcText.left + w / 2 - 0.5, m_nOffsetY + m_rcText.top + h / 2 - 0.5);
        const QPointF moved = map.Map(centre);
        // An angle's label is not refused when its centre falls outside; the clamp below brings it
        // back in.
        if (m_nType == kAnnotationText &&
            !map.Inside(QPoint(MCPixelMap::Nearest(moved.x()), MCPixelMap::Nearest(moved.y()))))
            return false;
        // A label 10 wide in a grid 100 wide starts at 89 at most, so its right edge of 99 meets
        // the limit in Offset. One larger than the grid starts at 0.
        const auto place = [](double at, double size, int32_t room) {
            const int64_t v = MCPixelMap::Nearest(at + 0.5 - size / 2);
            return int32_t(std::clamp<int64_t>(v, 0, std::max<int64_t>(0, int64_t(room) - 1 - int64_t(size))));
        };
        label = QPoint(place(moved.x(), w, map.width) - m_rcText.left, place(moved.y(), h, map.height) - m_rcText.top);
    }
    // Set before the font size, which may be derived from the width.
    m_nImageWidth = map.width;
    m_nImageHeight = map.height;
    if (m_nFontSize == 0)
        UpdateFontSize();
    m_nOffsetX = shifted ? 0 : label.x();
    m_nOffsetY = shifted ? 0 : label.y();
    // A resampled grid changes the pixel length the label gives.
    if (m_nType == kAnnotationDistance && points.size() == 2)
        SetText(QString::number(PointDistance(points[0], points[1]), 'f', 2));
    // Goes last, because SetPoint measures the new text for a distance's hit area.
    for (size_t i = 0; i < points.size(); ++i)
        SetPoint(int32_t(i), points[i]);
    return true;
}

void MCAnnotationObject::UpdateFontSize()
{
    const MCFrameDisplayOptions& o = FrameDisplayOptions();
    if (o.nFontSizeType != 0 && o.nFontSizeFactor != 0) {
        double x = double(m_nImageWidth) / o.nFontSizeFactor;
        if (x > 96)
            x = 96;
        // Needs the sizes in ascending order and takes the upper end of the first pair that
        // encloses x. 1024 pixels with a factor of 64 give x = 16; an entry of 16 is then chosen
        // itself, unless it is the first.
        for (size_t i = 0; i + 1 < AnnotationFontSizes.size(); ++i) {
            if (AnnotationFontSizes[i] <= x && x <= AnnotationFontSizes[i + 1]) {
                m_nFontSize = std::max<int32_t>(1, AnnotationFontSizes[i + 1]);
                return;
            }
        }
        return;   // below the smallest size: left as it was
    }
    m_nFontSize = o.nAnnoHeight;
}

QSize MCAnnotationObject::GetTextExtent() const
{
    if (m_strText.isEmpty() || m_nType == kAnnotationArrow)
        return QSize(0, 0);
    const int pixels = std::max(1, m_nFontSize);
    // By the estimate, five characters at 10 pixels measure 30 by 12.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // No font system without a GUI application: a plain estimate.
        return QSize(static_cast<int>(m_strText.size() * pixels * 0.6 + 0.5), pixels + pixels / 5);
    }
    QFont font(m_pFont ? m_pFont->m_strFaceName : QString());
    font.setPixelSize(pixels);
    if (m_pFont) {
        font.setWeight(static_cast<QFont::Weight>(std::clamp(m_pFont->m_nWeight, 1, 1000)));
        font.setItalic(m_pFont->m_bItalic != 0);
        font.setUnderline(m_pFont->m_bUnderline != 0);
    }
    const QFontMetrics fm(font);
    return QSize(fm.horizontalAdvance(m_strText), fm.height());
}

bool MCAnnotationObject::HitTest(QPoint p) const
{
    auto near = [&](QPoint q) { return std::abs(p.x() - q.x()) <= 3 && std::abs(p.y() - q.y()) <= 3; };
    const QPoint off(m_nOffsetX, m_nOffsetY);
    auto inText = [&] {
        return p.x() >= m_rcText.left + off.x() && p.x() <= m_rcText.right + off.x()
            && p.y() >= m_rcText.top + off.y() && p.y() <= m_rcText.bottom + off.y();
    };
    switch (m_nType) {
    case kAnnotationArrow:
    case kAnnotationDistance: {
        for (const QPoint& q : m_Points)
            if (near(q + off))
                return true;
        // The quad is stored without the offset, so a moved copy is tested.
        MCAnnotationQuad moved = m_HitQuad;
        for (QPoint& q : moved)
            q += off;
        return PointInQuad(p, moved);
    }
    case kAnnotationAngle:
        // The points are compared as stored, since the offset of an angle moves its label alone.
        for (const QPoint& q : m_Points)
            if (near(q))
                return true;
        return inText();
    default:
        return inText();
    }
}
