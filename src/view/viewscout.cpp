// Scout lines of the localizer views: the outline of the current slice on each scout.
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "mpr/core/scoutcalc.h"
#include "view/varlodicomview.h"

namespace {

// The element's value as text, trimmed at both ends; false when the element is missing.
bool ElementText(const CDicomHeader* header, uint16_t group, uint16_t element, QString& text)
{
    const CDicomTag* tag = header ? header->FindTag(group, element) : nullptr;
    if (!tag) return false;
    text = tag->GetValueText().trimmed();
    return true;
}

struct PlaneTexts {
    QString position, orientation, spacing;
    int rows = 0, columns = 0;
};

bool ReadPlaneTexts(const CDicomHeader* header, PlaneTexts& out)
{
    if (!ElementText(header, 0x0020, 0x0032, out.position) || !ElementText(header, 0x0020, 0x0037, out.orientation)
        || !ElementText(header, 0x0028, 0x0030, out.spacing))
        return false;
    // Sizes beyond a 32-bit int are no image the outline could be drawn on.
    if (header->m_nRows > 0x7fffffffu || header->m_nColumns > 0x7fffffffu) return false;
    out.rows = static_cast<int>(header->m_nRows);
    out.columns = static_cast<int>(header->m_nColumns);
    return true;
}

}  // namespace

void CVarloDICOMView::DrawScoutLines(QPainter& p, int tile)
{
    if (m_nViewMode != kModeLocalizer1 && m_nViewMode != kModeLocalizer3) return;
    CVarloDICOMDoc* doc = GetDocument();
    const MCTile* shown = GetTile(GetCurrentLayoutIndex(), tile);
    if (!doc || !shown || shown->m_rcTile.IsEmpty()) return;   // zero-size tiles show nothing
    MCImageSet& set = doc->m_ImageSet;
    const CDicomHeader* scout = nullptr;
    if (m_nViewMode == kModeLocalizer1)
        scout = set.m_pScout;
    else if (tile >= 0 && tile < 3)
        scout = set.m_pScouts[tile];
    PlaneTexts scoutPlane;
    if (!scout || !ReadPlaneTexts(scout, scoutPlane)) return;

    const int position = doc->GetCurrentFrameIndex();
    const CDicomHeader* slice = set.GetHeaderOfFrame(static_cast<uint32_t>(std::max(0, position)));
    PlaneTexts slicePlane;
    if (!slice || !ReadPlaneTexts(slice, slicePlane)) return;

    CScoutCalc calc;
    if (!calc.Compute(scoutPlane.position, scoutPlane.orientation, scoutPlane.spacing, scoutPlane.rows,
                      scoutPlane.columns, slicePlane.position, slicePlane.orientation, slicePlane.spacing,
                      slicePlane.rows, slicePlane.columns))
        return;

    // Corners whose client position no pixel coordinate could hold are not drawn.
    const double zoom = GetTileZoom(GetCurrentLayoutIndex(), tile);
    for (int k = 0; k < 4; ++k)
        if (std::abs(double(calc.GetCornerX(k))) * zoom > 1.0e9 || std::abs(double(calc.GetCornerY(k))) * zoom > 1.0e9)
            return;
    QPoint corners[4];
    for (int k = 0; k < 4; ++k) {
        int x = calc.GetCornerX(k);
        int y = calc.GetCornerY(k);
        ImageToClient(tile, x, y);
        corners[k] = QPoint(x, y);
    }
    // Top-left, top-right, bottom-right, bottom-left: the projected plane without crossing edges.
    const QPoint outline[5] = {corners[0], corners[1], corners[3], corners[2], corners[0]};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(255, 255, 0), 1, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(outline, 5);
    p.restore();
}
