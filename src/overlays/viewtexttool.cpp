// The Annotation Text tool (17): at a press on a tile the Add Annotation dialog opens, and its
// text goes at the press point onto the current frame or every frame.
#include "overlays/viewtexttool.h"

#include "app/base/frameshell.h"
#include "document/varlodicomdoc.h"
#include "overlays/dlgaddannotation.h"
#include "view/varlodicomview.h"

void CVarloDICOMView::TextAnnotationTool(const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || HitTestTile(point) == 0) return;
    QWidget* main = VLFrameWindow();
    MCDlgAddAnnotation dlg(main ? main : window(), doc);
    if (dlg.exec() == QDialog::Accepted) {
        QPoint p = point;
        if (const int tile = HitTestTile(point) - 1; tile >= 0) ClientToImageClamped(tile, p);
        dlg.m_annotation.m_nOffsetX = p.x();
        dlg.m_annotation.m_nOffsetY = p.y();
        if (m_nViewMode == kModeMPR && GetCurrentTile() > 0) {
            // A text on an MPR plane stays on that plane.
            doc->AddTextAnnotationToFrame(GetCurrentFrame(), dlg.m_annotation);
        } else {
            doc->m_bAnnotationsToAll = dlg.m_bApplyToAllFrames;
            doc->AddTextAnnotation(dlg.m_annotation, dlg.m_bApplyToAllFrames);
        }
    }
    // The dialog took the button's release.
    if (QWidget::mouseGrabber() == this) releaseMouse();
    m_bLButtonDown = false;
}

void RegisterTextAnnotationTool()
{
    CVarloDICOMView::RegisteredTools().textAnnotation = [](CVarloDICOMView& v, int phase, Qt::KeyboardModifiers,
                                                           const QPoint& point) {
        if (phase == 0) v.TextAnnotationTool(point);
        return true;
    };
}
