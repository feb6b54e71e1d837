#include "media/ui/mediadialogs.h"

#include "app/opendocuments.h"
#include "app/shelldialogs.h"
#include "app/shellinterfaces.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "media/ui/dlgopendicomdir.h"
#include "media/ui/dlgviewdicomdir.h"
#include "media/ui/treedicomdirpane.h"

void VLRegisterMediaDialogs()
{
    VLRegisterDicomDirPane();
    static bool commandsAdded = false;
    if (!commandsAdded) {
        commandsAdded = true;
        CVarloDICOMDoc::CommandBuilders().push_back(&BuildViewDicomDirCommand);
    }
    // The series-list variant (bNewStyle) is not built yet: that road keeps opening every series.
    MCStartupParts& parts = theApp.Parts();
    if (!parts.showOpenDicomDirDialog)
        parts.showOpenDicomDirDialog = [](const QString& path, bool bNewStyle) {
            if (bNewStyle)
                OpenDicomDirWithoutBrowser(path);
            else
                ShowOpenDicomDirBrowser(path);
        };
}
