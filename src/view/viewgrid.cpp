// Ruler frame hand-over and grid of the image view.
#include <QPainter>

#include "app/base/childframebase.h"
#include "view/folderframe.h"
#include "view/varlodicomview.h"

void CVarloDICOMView::ApplyRulerState(const MCRulerState& state)
{
    auto* frame = qobject_cast<MCFolderFrame*>(parentWidget());
    if (!frame) return;
    frame->SetScrollRanges(state.nHorzRange, state.nVertRange);
    // Page sizes are handed over only when at least one axis has a range. With both ranges 0 no
    // page call is made, while positions and origin still go to the frame.
    if (state.nHorzRange != 0 || state.nVertRange != 0) frame->SetScrollPages(state.nPageWidth, state.nPageHeight);
    frame->SetScrollPositions(state.nHorzPos, state.nVertPos);
    frame->SetRulerOrigin(state.nOriginX, state.nOriginY, state.dZoom);
}

void CVarloDICOMView::DrawGrid(QPainter& p, int tile)
{
    // One grid over the whole view, drawn with the first tile.
    if (tile != 0 || m_nLayoutSet == 1 || m_nViewMode != kModeDocument) return;
    auto* frame = qobject_cast<MCFolderFrame*>(parentWidget());
    if (!frame) return;
    MCChildFrameBase* child = frame->GetChildFrame();
    if (!child || !child->IsGridShown()) return;
    const MCTile* first = GetTile(GetCurrentLayoutIndex(), 0);
    if (!first || first->m_rcTile.IsEmpty()) return;
    const double zoom = first->GetZoom();
    const QRect area = rect();
    // The ruler origin back in the view's coordinates.
    const QPoint offset = geometry().topLeft();
    // The frame's origin is in the frame's coordinates, so the view's own offset comes off: an
    // origin of 30 with the view at x = 20 gives ox = 10.
    const int ox = frame->m_nOriginX - offset.x();
    const int oy = frame->m_nOriginY - offset.y();
    double sx = 1, sy = 1;
    frame->GetGridSpacing(sx, sy);
    // The flag goes with the axis: true takes the y origin and y spacing, false the x pair.
    MCFolderFrame::DrawGridLines(p, area, oy, true, zoom, sy);
    MCFolderFrame::DrawGridLines(p, area, ox, false, zoom, sx);
}
