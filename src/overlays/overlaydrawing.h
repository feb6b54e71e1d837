#pragma once
// What the image view draws over each tile after its image: kept selections, the frames of
// the ultrasound regions, texts, arrows, distances with their length labels and angles; and
// the animated outline of the current selections. Nothing here changes the document, except
// the zoomed copy of each frame's selection that the outline drawing keeps in the frame.
#include <QRect>
#include <QString>

class CVarloDICOMDoc;
class CVarloDICOMView;
class MCAnnotationObject;
class QPainter;

void DrawKeptSelections(CVarloDICOMView& view, QPainter& p, int position, int tile);
void DrawUltrasoundRegions(CVarloDICOMView& view, QPainter& p, int tile);
void DrawTextAnnotations(CVarloDICOMView& view, QPainter& p, int position, int tile);
void DrawArrowAnnotations(CVarloDICOMView& view, QPainter& p, int position, int tile);
void DrawDistanceMeasurements(CVarloDICOMView& view, QPainter& p, int position, int tile);
void DrawAngleMeasurements(CVarloDICOMView& view, QPainter& p, int position, int tile);
// The same over every tile of the current layout, unclipped.
void DrawAllTextAnnotations(CVarloDICOMView& view, QPainter& p);
void DrawAllArrowAnnotations(CVarloDICOMView& view, QPainter& p);
void DrawAllDistanceMeasurements(CVarloDICOMView& view, QPainter& p);
void DrawAllAngleMeasurements(CVarloDICOMView& view, QPainter& p);
// The dashed outline of each tile's selection at a phase 0..11 (6 white, 6 black pixels along
// each diagonal, one pixel further per phase). Returns the widget rectangle drawn over, a pen
// width wider on each side, inside the tiles.
QRect DrawSelectionOutlines(CVarloDICOMView& view, QPainter& p, int phase);

// The label of a distance in the view's units (0 mm, 1 cm, 2 pixels, 3 ultrasound region units):
// the main line and, for a region with different X and Y units, a second line.
struct MCDistanceLabel {
    QString main;
    QString second;
};
MCDistanceLabel DistanceLabelText(CVarloDICOMDoc& doc, int units, const MCAnnotationObject& distance);
// The label of a distance drawn onto a resliced plane: millimetres or centimetres with the
// document's pixel spacing, and the rounded pixel length for the pixel and the ultrasound units
// alike, since a plane has no ultrasound regions.
MCDistanceLabel PlaneDistanceLabelText(CVarloDICOMDoc& doc, int units, const MCAnnotationObject& distance);
using MCDistanceLabelRule = MCDistanceLabel (*)(CVarloDICOMDoc& doc, int units, const MCAnnotationObject& distance);

// Puts the drawers into the view's painter slots.
void RegisterOverlayPainters();
