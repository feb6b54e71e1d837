/*
 * Hooks the overlay painters, the text tool and three command builders into the view and document
 * classes.
 */
#include "overlays/overlays.h"

#include "document/varlodicomdoc.h"
#include "overlays/overlaydrawing.h"
#include "overlays/selectionexport.h"
#include "overlays/usregioncommands.h"
#include "overlays/viewselectioncommands.h"
#include "overlays/viewtexttool.h"
#include "view/varlodicomview.h"

void VLRegisterOverlays()
{
    RegisterOverlayPainters();
    RegisterTextAnnotationTool();
    // A second call would push each builder again; only the painters and the tool above are
    // registered every time.
    static bool registered = false;
    if (registered) return;
    registered = true;
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildUSRegionCommands);
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildSelectionExportCommands);
    CVarloDICOMView::CommandBuilders().push_back(&BuildViewSelectionCommands);
}
