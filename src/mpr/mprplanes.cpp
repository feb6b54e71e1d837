#include "mpr/mprplanes.h"

#include "document/imageset.h"
#include "mpr/core/cutline.h"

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
    return set.Reslice(point.x(), point.y(), raw) != MCResliceResult::OutOfMemory;
}

bool ResetReslice(MCImageSet& set) { return set.ResetReslice() != MCResliceResult::OutOfMemory; }

MCImage* ResliceAlongLine(MCImageSet& set, int index)
{
    MCCutLine* line = set.m_CutLines.GetAt(index);
    return line ? set.ResliceAlongLine(line) : nullptr;
}
}  // namespace vlmpr
