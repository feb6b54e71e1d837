#pragma once
// A frame as the user sees it, for every export: its display bitmap at the image's own pixel
// size with the corner texts, kept-selection outlines, texts, arrows, distances and angles
// drawn over it, 1:1 (no zoom, pan or rotation of the view). The document's members
// RenderAnnotatedFrame, DrawSelectionsOnBitmap, DrawAnnotationTexts and DrawAnnotationArrows
// (declared with the document) and the functions below are the one place where this happens;
// the burn-in of annotations into the pixels draws with the same operations.
#include <cstdint>

class CVarloDICOMDoc;
class MCBitmap;
class QPainter;

// RenderAnnotatedFrame of position n as a new packed 24-bit DIB (the caller's), or null when
// nothing was rendered or the DIB came out empty.
MCBitmap* RenderAnnotatedFrameDib(CVarloDICOMDoc& doc, uint32_t n);

// The distance measurements of the current frame with their length labels (Measurements shown).
void DrawMeasurementsGdiplus(CVarloDICOMDoc& doc, QPainter* graphics);
// The angle measurements of the current frame with their arcs and labels (Measurements shown).
void DrawAnglesGdiplus(CVarloDICOMDoc& doc, QPainter* graphics);
