#include "media/ui/mediadialogs.h"

#include "app/mainframe.h"
#include "app/mainframepanes.h"
#include "app/shelldialogs.h"
#include "media/ui/dlgstudypreview.h"

void VLRegisterMediaDialogs()
{
    if (!VLPaneHooks().showSeriesPreview)
        VLPaneHooks().showSeriesPreview = [](CMainFrame* host, CDicomDirSeries& series) {
            MCDlgStudyPreview dialog(&series, host);
            dialog.DoModal();
        };
}
