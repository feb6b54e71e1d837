#include "overlays/overlays.h"

#include "document/varlodicomdoc.h"
#include "overlays/overlaydrawing.h"
#include "overlays/selectionexport.h"
#include "overlays/usregioncommands.h"
#include "overlays/viewtexttool.h"

void VLRegisterOverlays()
{
    RegisterOverlayPainters();
    RegisterTextAnnotationTool();
    static bool registered = false;
    if (registered) return;
    registered = true;
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildUSRegionCommands);
    CVarloDICOMDoc::CommandBuilders().push_back(&BuildSelectionExportCommands);
}
