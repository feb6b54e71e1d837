#pragma once
// What the MPR window reads and runs of the image set's reslicing: the six cut lines, the reslice
// point and the two plane centres, the slice ratio, the reslicing itself and the resampling along
// one line for saving. The view, the save and the frame go through these alone.
#include <QPoint>

#include "dicom/geometry.h"

class MCCutLine;
class MCImage;
class MCImageSet;

namespace vlmpr {
// Cut line i (0 to 5) of the last reslicing, or null.
MCCutLine* CutLine(MCImageSet& set, int index);
int CutLineCount(MCImageSet& set);
QPoint ReslicePoint(MCImageSet& set);
// plane 0: the first-plane centre (K, o); plane 1: the second-plane centre (P, o).
QPoint PlaneCentre(MCImageSet& set, int plane);
double SliceRatio(MCImageSet& set);
// Rebuilds both planes through the point; false when memory for a plane image was missing
// (the image set has told the user then, from the user-interface thread after the join).
bool Reslice(MCImageSet& set, const QPoint& point, bool raw);
bool ResetReslice(MCImageSet& set);
// A new image sampled along cut line `index` at its display size, owned by the caller; null
// when there is none to take.
MCImage* ResliceAlongLine(MCImageSet& set, int index);
// The display position a row of the planes shows (rows run head up, whatever the file order),
// and the row of a display position.
int PositionOfPlaneRow(MCImageSet& set, int row);
int PlaneRowOfPosition(MCImageSet& set, int position);
// The letters of the edges of plane 0 or 1, as the slices are labelled.
MCOrientationMarkers PlaneMarkers(MCImageSet& set, int plane);
}  // namespace vlmpr
