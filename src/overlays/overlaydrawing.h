#pragma once
// What the image view draws over each tile after its image: kept selections, the frames of
// the ultrasound regions, texts, arrows, distances with their length labels and angles; and
// the animated outline of the current selections. Nothing here changes the document, except
// the zoomed copy of each frame's selection that the outline drawing keeps in the frame.
#include <QRect>
#include <QString>

class CVarloDICOMView;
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

// Puts the drawers into the view's painter slots.
void RegisterOverlayPainters();
