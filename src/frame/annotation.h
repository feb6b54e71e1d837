#pragma once
// One annotation or measurement over a frame: a text, an arrow, a distance or
// an angle, with its geometry in image pixels, its style and its hit area; and
// the plane geometry shared by the annotation code and the measurement tools.
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

struct MCPixelMap;

enum MCAnnotationType : int32_t {
    kAnnotationText = 1,
    kAnnotationArrow = 2,
    kAnnotationDistance = 3,
    kAnnotationAngle = 4,
};

// The 23 sizes an image-relative annotation font size is rounded up to.
inline constexpr std::array<int32_t, 23> AnnotationFontSizes = {
    1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 64, 72, 96};

// Program-wide id counter: each new object takes the counter plus one.
extern int32_t AnnotationIdCounter;

struct MCAnnotationRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

using MCAnnotationQuad = std::array<QPoint, 4>;

struct MCAnnotationFont {
    static constexpr int kMaxFaceLength = 255;
    QString m_strFaceName;        // at most 255 characters
    uint8_t m_bItalic = 0;
    uint8_t m_bUnderline = 0;
    double m_dEscapement = 0.0;   // degrees, counter-clockwise
    int32_t m_nWeight = 400;
};

class MCAnnotationObject {
public:
    // Defaults by type from the frame display options; takes the next id.
    explicit MCAnnotationObject(int32_t type);
    // Deep copy, id and ultrasound region included; null gives an empty object.
    explicit MCAnnotationObject(const MCAnnotationObject* other);
    MCAnnotationObject(const MCAnnotationObject& other) : MCAnnotationObject(&other) {}
    MCAnnotationObject& operator=(const MCAnnotationObject&) = delete;
    ~MCAnnotationObject();

    // Everything but id and ultrasound region, duplicated.
    void Assign(const MCAnnotationObject& other);
    // Frees font, points and text; zeroes every field but id and ultrasound region.
    void Clear();

    void SetFont(const QString& face, double escapement, uint32_t color);
    bool SetText(const QString& text);   // false for a null text
    void SetPoint(int32_t index, QPoint point);
    bool Offset(int32_t dx, int32_t dy);
    void UpdateFontSize();
    QSize GetTextExtent() const;
    bool HitTest(QPoint p) const;
    // Moves the object to where a geometry change takes the pixels under it, on the new grid
    // (the label moved by its centre and kept inside); false when a point falls outside it.
    bool FollowPixels(const MCPixelMap& map);

    static bool ComputeLineQuad(QPoint p1, QPoint p2, int32_t width, MCAnnotationQuad& quad);

    int32_t m_nType = 0;
    int32_t m_nImageWidth = 0;
    int32_t m_nImageHeight = 0;
    MCAnnotationRect m_rcText;
    MCAnnotationQuad m_HitQuad{};
    int32_t m_nOffsetX = 0;
    int32_t m_nOffsetY = 0;
    bool m_bSelected = false;
    int32_t m_nFontSize = 0;
    uint32_t m_nColor = 0;                  // red in bits 16 to 23
    MCAnnotationFont* m_pFont = nullptr;    // owned; null for arrows
    std::vector<QPoint> m_Points;
    QString m_strText;                      // null when there is none
    uint32_t m_nLineWidth = 0;
    int32_t m_nId = 0;
    uint64_t m_nUSRegion = 0;               // 1-based ultrasound region, 0 none

    int32_t GetPointCount() const { return static_cast<int32_t>(m_Points.size()); }

private:
    void CopyFields(const MCAnnotationObject& other);
};

// Euclidean distance rounded to the nearest integer (0.5 up).
double PointDistance(QPoint a, QPoint b);
double PointDistanceXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
double PhysicalDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double columnSpacing,
                        double rowSpacing);
// Direction of p1 -> p2 in degrees, counter-clockwise on the screen, (-180, 180].
double LineAngle(QPoint p1, QPoint p2);
// Angle at the vertex between the rays to p1 and p2, 0 to 180 degrees.
double VertexAngle(QPoint vertex, QPoint p1, QPoint p2);
bool PointInQuad(QPoint p, const MCAnnotationQuad& corners);
