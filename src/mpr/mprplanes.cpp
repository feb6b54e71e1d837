/*
 * Thin access functions over the image set: they read its stored reslice state or start a
 * reslicing, and keep no state of their own.
 */
#include "mpr/mprplanes.h"

#include "document/imageset.h"
#include "mpr/core/cutline.h"
#include "mpr/core/planeorientation.h"

namespace vlmpr {
MCCutLine* CutLine(MCImageSet& set, int index) { return set.m_CutLines.GetAt(index); }

int CutLineCount(MCImageSet& set) { return set.m_CutLines.GetCount(); }

QPoint ReslicePoint(MCImageSet& set) { return set.m_ReslicePoints.point; }

QPoint PlaneCentre(MCImageSet& set, int plane)
{
    return plane == 0 ? set.m_ReslicePoints.firstCentre : set.m_ReslicePoints.secondCentre;
}

double SliceRatio(MCImageSet& set) { return set.GetSliceRatio(); }

bool Reslice(MCImageSet& set, const QPoint& point, bool raw)
{
    // Only OutOfMemory counts as failure; true does not tell the other results apart.
    return set.Reslice(point.x(), point.y(), raw) != MCResliceResult::OutOfMemory;
}

bool ResetReslice(MCImageSet& set) { return set.ResetReslice() != MCResliceResult::OutOfMemory; }

MCImage* ResliceAlongLine(MCImageSet& set, int index)
{
    MCCutLine* line = set.m_CutLines.GetAt(index);
    // A missing cut line gives null without calling the image set.
    return line ? set.ResliceAlongLine(line) : nullptr;
}

int PositionOfPlaneRow(MCImageSet& set, int row)
{
    // The leading :: picks the global function of the same name; without it the lookup would stop
    // at this namespace's two-argument version and not compile.
    return ::PositionOfPlaneRow(set.GetFrameCount(), SliceRatio(set), set.m_ReslicePoints.reversed, row);
}

int PlaneRowOfPosition(MCImageSet& set, int position)
{
    return ::PlaneRowOfPosition(set.GetFrameCount(), SliceRatio(set), set.m_ReslicePoints.reversed, position);
}

MCOrientationMarkers PlaneMarkers(MCImageSet& set, int plane)
{
    // One copy of the stack supplies both the positions and the current index.
    const MCResliceStack stack = set.GetResliceStack();
    return PlaneOrientationMarkers(StackDirectionsOf(stack.positions, stack.current), plane,
                                   set.m_ReslicePoints.reversed);
}
}  // namespace vlmpr
