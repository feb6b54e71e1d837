#pragma once
// A frame as the user sees it, for every export: its display bitmap at the image's own pixel
// size with the corner texts, kept-selection outlines, texts, arrows, distances and angles
// drawn over it, 1:1 (no zoom, pan or rotation of the view). The document's members
// RenderAnnotatedFrame, DrawSelectionsOnBitmap, DrawAnnotationTexts and DrawAnnotationArrows
// (declared with the document) and the functions below are the one place where this happens;
// the burn-in of annotations into the pixels draws with the same operations.
#include <QString>
#include <cstdint>

class CVarloDICOMDoc;
class MCAnnotationObject;
class MCBitmap;
class MCEditableFrame;
class QPainter;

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

// RenderAnnotatedFrame of position n as a new packed 24-bit DIB (the caller's), or null when
// nothing was rendered or the DIB came out empty.
MCBitmap* RenderAnnotatedFrameDib(CVarloDICOMDoc& doc, uint32_t n);

// The distance measurements of the current frame with their length labels in the units of the
// document's view (Measurements shown).
void DrawMeasurementsGdiplus(CVarloDICOMDoc& doc, QPainter* graphics);
// The same for any frame of the document, labelled by labelOf in the given units.
void DrawMeasurementsGdiplus(CVarloDICOMDoc& doc, QPainter* graphics, const MCEditableFrame* frame, int units,
                             MCDistanceLabelRule labelOf);
// The angle measurements of the current frame, or of the given one, with their arcs and labels
// (Measurements shown).
void DrawAnglesGdiplus(CVarloDICOMDoc& doc, QPainter* graphics);
void DrawAnglesGdiplus(QPainter* graphics, const MCEditableFrame* frame);
