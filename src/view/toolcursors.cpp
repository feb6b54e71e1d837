/*
 * Draws the program's mouse cursors in code as 32 x 32 images, chosen by numeric id, and pairs
 * each with its hot spot. VLToolCursor checks the id against a sorted table, has Draw compose the
 * picture from small shape functions, and caches the finished cursor. The shapes go through Pen,
 * which paints white rims at once and holds back the black parts until Finish. Shape coordinates
 * and the hot spot table depend on each other, so moving a shape means checking its hot spot as
 * well. Building a cursor goes through QPixmap and therefore needs a running QGuiApplication.
 */
#include "view/toolcursors.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kSize = 32;

enum class Sign { None, Add, Subtract, Intersect };

// Every picture is black lines with a white rim, so it shows on dark and light images alike.
class Pen {
public:
    // The painter stays active on the image until Finish, so the image has to outlive this object.
    // Without antialiasing no half-transparent edge pixels appear.
    explicit Pen(QImage& img) : m_p(&img) { m_p.setRenderHint(QPainter::Antialiasing, false); }

    void Stroke(const QPainterPath& path, int width = 1)
    {
        m_p.setBrush(Qt::NoBrush);
        // Two extra pixels of width leave a one-pixel rim on both sides of the black line, and the
        // square cap carries the rim past the line's ends.
        m_p.setPen(QPen(Qt::white, width + 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        m_p.drawPath(path);
        m_pending.push_back({path, width, false});
    }
    void Fill(const QPainterPath& path)
    {
        m_p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        m_p.setBrush(Qt::white);
        m_p.drawPath(path);
        m_pending.push_back({path, 1, true});
    }
    // Black goes on after every white rim, so rims never cut across the lines.
    void Finish()
    {
        // Replays the shapes in the order they were added, this time in black and at their own
        // width.
        for (const Item& it : m_pending) {
            m_p.setPen(QPen(Qt::black, it.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            m_p.setBrush(it.fill ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
            m_p.drawPath(it.path);
        }
        m_pending.clear();
        // Qt allows one active painter per image, so this one must end before StopLetters opens
        // another.
        m_p.end();
    }

private:
    struct Item {
        QPainterPath path;
        int width;
        bool fill;
    };
    QPainter m_p;
    std::vector<Item> m_pending;
};

QPainterPath Line(double x0, double y0, double x1, double y1)
{
    QPainterPath p;
    p.moveTo(x0, y0);
    p.lineTo(x1, y1);
    return p;
}

QPainterPath Poly(std::initializer_list<QPointF> pts, bool close)
{
    QPainterPath p;
    bool first = true;
    for (const QPointF& q : pts) {
        // A path that begins with lineTo would start from (0, 0), so the first point has to be a
        // move.
        if (first) p.moveTo(q);
        else p.lineTo(q);
        first = false;
    }
    if (close) p.closeSubpath();
    return p;
}

// The mode sign in a 9 x 9 box whose top-left corner is (x, y).
void DrawSign(Pen& pen, Sign sign, int x, int y)
{
    switch (sign) {
    case Sign::None: break;
    case Sign::Add:
        pen.Stroke(Line(x, y + 4, x + 8, y + 4));
        pen.Stroke(Line(x + 4, y, x + 4, y + 8));
        break;
    case Sign::Subtract: pen.Stroke(Line(x, y + 4, x + 8, y + 4)); break;
    case Sign::Intersect: {
        QPainterPath p;
        p.moveTo(x, y + 8);
        p.lineTo(x, y + 4);
        // Qt counts angles counterclockwise from three o'clock. Starting at 180 and sweeping -180
        // runs from the left side over the top to the right, which gives an arch open at the
        // bottom.
        p.arcTo(x, y, 8, 8, 180, -180);
        p.lineTo(x + 8, y + 8);
        pen.Stroke(p);
        break;
    }
    }
}

// The arms stop at 12 and resume at 18, leaving the pixels around the hot spot (15, 15) uncovered.
void CrossHair(Pen& pen)
{
    pen.Stroke(Line(15, 4, 15, 12));
    pen.Stroke(Line(15, 18, 15, 26));
    pen.Stroke(Line(4, 15, 12, 15));
    pen.Stroke(Line(18, 15, 26, 15));
}

// The lens is centred on (12, 12), which is also the hot spot. Plus and minus are drawn inside it
// instead of through DrawSign; Sign::Intersect would add nothing.
void Magnifier(Pen& pen, Sign sign)
{
    QPainterPath lens;
    lens.addEllipse(QRectF(3, 3, 18, 18));
    pen.Stroke(lens);
    pen.Stroke(Line(19, 19, 28, 28), 3);
    if (sign == Sign::Add) {
        pen.Stroke(Line(8, 12, 16, 12));
        pen.Stroke(Line(12, 8, 12, 16));
    } else if (sign == Sign::Subtract) {
        pen.Stroke(Line(8, 12, 16, 12));
    }
}

// The points a and b must differ, since the direction is divided by their distance.
void DoubleArrow(Pen& pen, QPointF a, QPointF b)
{
    pen.Stroke(Line(a.x(), a.y(), b.x(), b.y()));
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len;
    const double head = 5.0;
    auto arrowHead = [&](QPointF tip, double dirx, double diry) {
        // Each barb lies 5 pixels back along the shaft and 5 to the side. For the tip (15, 2) with
        // direction (0, 1) they are (10, 7) and (20, 7).
        const QPointF l(tip.x() + head * (dirx - diry), tip.y() + head * (diry + dirx));
        const QPointF r(tip.x() + head * (dirx + diry), tip.y() + head * (diry - dirx));
        pen.Fill(Poly({l, tip, r}, true));
    };
    arrowHead(a, ux, uy);
    // The direction passed in leads from the tip into the shaft, so it is reversed for the second
    // end.
    arrowHead(b, -ux, -uy);
}

void Lasso(Pen& pen, Sign sign)
{
    // The first corner, (2, 2), is the hot spot. The outline leaves the lower right free for the
    // sign.
    pen.Stroke(Poly({{2, 2}, {16, 4}, {22, 12}, {12, 20}, {4, 14}}, true));
    DrawSign(pen, sign, 21, 21);
}

void FreeHand(Pen& pen, Sign sign)
{
    QPainterPath p;
    p.addEllipse(QRectF(6, 2, 18, 11));
    // Starts a separate subpath, so no line joins the ellipse to the tail. The tail ends at (2,
    // 26), the hot spot.
    p.moveTo(9, 12);
    p.cubicTo(6, 16, 10, 18, 6, 22);
    p.lineTo(2, 26);
    pen.Stroke(p);
    DrawSign(pen, sign, 21, 21);
}

void Wand(Pen& pen, Sign sign)
{
    pen.Stroke(Line(8, 8, 22, 22), 3);
    // sparkle around the hot spot
    pen.Stroke(Line(4, 0, 4, 8));
    // The two long sparkle lines cross at (4, 4), the hot spot. The sign goes to the upper right
    // because the stick runs down to (22, 22).
    pen.Stroke(Line(0, 4, 8, 4));
    pen.Stroke(Line(1, 1, 2, 2));
    pen.Stroke(Line(7, 1, 6, 2));
    DrawSign(pen, sign, 22, 2);
}

void Eyedropper(Pen& pen, Sign sign)
{
    // tip at the bottom left, bulb at the top right
    pen.Stroke(Poly({{1, 30}, {3, 24}, {16, 11}, {20, 15}, {7, 28}}, true));
    pen.Fill(Poly({{17, 6}, {21, 2}, {29, 10}, {25, 14}}, true));
    pen.Stroke(Line(14, 9, 22, 17), 1);
    DrawSign(pen, sign, 21, 21);
}

void Eraser(Pen& pen, bool filled)
{
    const QPainterPath body = Poly({{2, 24}, {16, 10}, {26, 20}, {12, 30}}, true);
    if (filled) pen.Fill(body);
    else pen.Stroke(body);
    // Left open because both ends lie on corners of the body, whose edge already closes the shape.
    pen.Stroke(Poly({{16, 10}, {22, 4}, {30, 12}, {26, 20}}, false));
}

void Sun(Pen& pen)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(9, 9, 12, 12));
    pen.Stroke(disc);
    QPainterPath half;
    half.moveTo(15, 9);
    // Sweeps 180 degrees counterclockwise from the top, and closing the path adds the vertical
    // diameter, so the left half of the disc turns black.
    half.arcTo(QRectF(9, 9, 12, 12), 90, 180);
    half.closeSubpath();
    pen.Fill(half);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4.0;
        // Eight rays, 45 degrees apart, run from radius 9 to 13 around (15, 15), clear of the disc
        // of radius 6. The first goes from (24, 15) to (28, 15).
        pen.Stroke(Line(15 + 9 * std::cos(a), 15 + 9 * std::sin(a), 15 + 13 * std::cos(a),
                        15 + 13 * std::sin(a)));
    }
}

// An octagonal plate; the word goes on as strokes, so the picture needs no font.
void StopWord(Pen& pen)
{
    pen.Fill(Poly({{9, 1}, {22, 1}, {30, 9}, {30, 22}, {22, 30}, {9, 30}, {1, 22}, {1, 9}}, true));
}

// White letters over the black plate, drawn once the plate is finished.

void StopLetters(QImage& img)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::white, 1));
    const int y0 = 12, y1 = 19;
    // S
    p.drawPolyline(QPolygon({{9, y0}, {4, y0}, {4, 15}, {9, 15}, {9, y1}, {4, y1}}));
    // T
    p.drawLine(11, y0, 15, y0);
    p.drawLine(13, y0, 13, y1);
    // O
    p.drawRect(17, y0, 4, y1 - y0);
    // P
    p.drawLine(23, y0, 23, y1);
    p.drawPolyline(QPolygon({{23, y0}, {27, y0}, {27, 15}, {23, 15}}));
}

void TextBeam(Pen& pen)
{
    pen.Stroke(Line(15, 5, 15, 25));
    pen.Stroke(Line(11, 4, 14, 4));
    pen.Stroke(Line(16, 4, 19, 4));
    pen.Stroke(Line(11, 26, 14, 26));
    pen.Stroke(Line(16, 26, 19, 26));
    pen.Stroke(Line(12, 15, 18, 15));
}

// The ring has radius 8 around (15, 15). The four lines cross it and stop short of the centre, so
// the target point stays visible.
void Target(Pen& pen)
{
    QPainterPath ring;
    ring.addEllipse(QRectF(7, 7, 16, 16));
    pen.Stroke(ring);
    pen.Stroke(Line(15, 1, 15, 12));
    pen.Stroke(Line(15, 18, 15, 29));
    pen.Stroke(Line(1, 15, 12, 15));
    pen.Stroke(Line(18, 15, 29, 15));
}

// The two angles cross at (7, 7) and (23, 23); the upper left crossing is the hot spot.
void CropFrame(Pen& pen)
{
    pen.Stroke(Poly({{7, 1}, {7, 23}, {29, 23}}, false), 2);
    pen.Stroke(Poly({{1, 7}, {23, 7}, {23, 29}}, false), 2);
}

void PointingHand(Pen& pen)
{
    // index finger up, hot spot at its tip
    pen.Fill(Poly({{10, 1}, {13, 1}, {13, 12}, {16, 11}, {19, 12}, {22, 13}, {25, 14}, {26, 17},
                   {26, 24}, {23, 30}, {12, 30}, {6, 22}, {3, 17}, {5, 15}, {10, 19}},
                  true));
}

void OpenHand(Pen& pen)
{
    QPainterPath p;
    p.moveTo(8, 30);
    p.lineTo(3, 18);
    p.lineTo(5, 16);
    p.lineTo(9, 20);
    p.lineTo(9, 6);
    p.lineTo(12, 6);
    p.lineTo(12, 15);
    p.lineTo(13, 3);
    p.lineTo(16, 3);
    p.lineTo(16, 15);
    p.lineTo(18, 4);
    p.lineTo(21, 4);
    p.lineTo(21, 16);
    p.lineTo(23, 7);
    p.lineTo(26, 7);
    p.lineTo(26, 22);
    p.lineTo(22, 30);
    p.closeSubpath();
    // Only the outline is stroked, so the palm stays transparent and the image shows through.
    pen.Stroke(p);
}

struct CursorDef {
    int id;
    QPoint hot;
};

// Must stay in ascending order for the binary search. A new id needs an entry here and a case in
// Draw, without which its picture is blank, and also one in VLToolCursorHotSpot unless (15, 15)
// suits it.
constexpr int kIds[] = {138, 143, 144, 168, 169, 170, 171, 172, 173, 175, 176, 177, 178,
                        180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 191, 192, 193,
                        194, 195, 198, 200, 201, 202, 203, 205, 218, 379, 380};

bool IsProgramCursor(int id)
{
    return std::binary_search(std::begin(kIds), std::end(kIds), id);
}

QImage Draw(int id)
{
    QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the background must be cleared before drawing.
    img.fill(Qt::transparent);
    Pen pen(img);
    switch (id) {
    case 138: StopWord(pen); break;
    case 143: DoubleArrow(pen, {4, 4}, {26, 26}); break;
    case 200: DoubleArrow(pen, {26, 4}, {4, 26}); break;
    case 201: DoubleArrow(pen, {15, 2}, {15, 28}); break;
    case 202: DoubleArrow(pen, {2, 15}, {28, 15}); break;
    case 144: Eraser(pen, false); break;
    case 205: Eraser(pen, true); break;
    case 168:
        Magnifier(pen, Sign::None);
        // The arrow stands to the right of the lens, which ends at x = 21.
        DoubleArrow(pen, {28, 2}, {28, 14});
        break;
    case 169: CrossHair(pen); DrawSign(pen, Sign::Intersect, 20, 20); break;
    case 170: CrossHair(pen); DrawSign(pen, Sign::Add, 20, 20); break;
    case 171: CrossHair(pen); DrawSign(pen, Sign::Subtract, 20, 20); break;
    case 172: Magnifier(pen, Sign::Add); break;
    case 173: Magnifier(pen, Sign::Subtract); break;
    case 379: Magnifier(pen, Sign::None); break;
    case 380:
        DoubleArrow(pen, {15, 2}, {15, 28});
        DoubleArrow(pen, {2, 15}, {28, 15});
        break;
    case 175: Sun(pen); break;
    case 176: Lasso(pen, Sign::Subtract); break;
    case 177: Lasso(pen, Sign::Intersect); break;
    case 178: Lasso(pen, Sign::Add); break;
    case 180: Lasso(pen, Sign::None); break;
    case 181: FreeHand(pen, Sign::Intersect); break;
    case 182: FreeHand(pen, Sign::Add); break;
    case 183: FreeHand(pen, Sign::Subtract); break;
    case 184: FreeHand(pen, Sign::None); break;
    case 185: Wand(pen, Sign::Intersect); break;
    case 186: Wand(pen, Sign::Add); break;
    case 187: Wand(pen, Sign::Subtract); break;
    case 188: Wand(pen, Sign::None); break;
    case 189: TextBeam(pen); break;
    case 191: Target(pen); break;
    case 192: Eyedropper(pen, Sign::None); break;
    case 193: Eyedropper(pen, Sign::Add); break;
    case 194: Eyedropper(pen, Sign::Subtract); break;
    case 195: Eyedropper(pen, Sign::Intersect); break;
    case 198: CropFrame(pen); break;
    case 203: PointingHand(pen); break;
    case 218: OpenHand(pen); break;
    default: break;
    }
    // Until this call the image holds only the white parts, and the painter is still attached to
    // it.
    pen.Finish();
    if (id == 138) StopLetters(img);
    return img;
}

}  // namespace

QImage VLToolCursorImage(int id)
{
    // An unknown id gives a null image. Known ones are drawn afresh on every call, outside the
    // cursor cache.
    if (!IsProgramCursor(id)) return {};
    return Draw(id);
}

// The id is not checked: one without a case gets (15, 15), the point around which the crosshair,
// target, sun and large double arrows are built.
QPoint VLToolCursorHotSpot(int id)
{
    switch (id) {
    case 144:
    case 205: return {2, 24};
    case 176:
    case 177:
    case 178:
    case 180: return {2, 2};
    case 181:
    case 182:
    case 183:
    case 184: return {2, 26};
    case 185:
    case 186:
    case 187:
    case 188: return {4, 4};
    case 192:
    case 193:
    case 194:
    case 195: return {1, 30};
    case 198: return {7, 7};
    case 203: return {11, 1};
    case 168:
    case 172:
    case 173:
    case 379: return {12, 12};
    default: return {15, 15};
    }
}

QCursor VLToolCursor(int id)
{
    // Tested before the table lookup, because this id stands for a system shape and not for a
    // drawn picture.
    if (id == kCursorSystemCross) return QCursor(Qt::CrossCursor);
    if (!IsProgramCursor(id)) return QCursor(Qt::ArrowCursor);
    // Built once per id: the cursor keeps its pixmap, so equal ids compare by cache key.
    static QHash<int, QCursor> cache;
    auto it = cache.find(id);
    if (it == cache.end()) {
        const QPoint hot = VLToolCursorHotSpot(id);
        it = cache.insert(id, QCursor(QPixmap::fromImage(Draw(id)), hot.x(), hot.y()));
    }
    return *it;
}

// Returns the static table itself, which the caller must not free. It has no end marker, so the
// count is needed to walk it; count may be null.
const int* VLToolCursorIds(int* count)
{
    if (count) *count = static_cast<int>(std::size(kIds));
    return kIds;
}
