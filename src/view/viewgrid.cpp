// Ruler frame hand-over and grid of the image view.
#include "view/varlodicomview.h"

void CVarloDICOMView::ApplyRulerState(const MCRulerState& state)
{
    (void)state;
}

void CVarloDICOMView::DrawGrid(QPainter& p, int tile)
{
    (void)p;
    (void)tile;
}
