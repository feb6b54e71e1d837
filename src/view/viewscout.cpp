// Scout lines of the localizer views.
#include "view/varlodicomview.h"

void CVarloDICOMView::DrawScoutLines(QPainter& p, int tile)
{
    (void)p;
    (void)tile;
}
