/*
 * Switches the application-wide current tool and has the main frame, if there is one, apply it.
 * The number is stored first because ApplyCurrentTool takes no argument.
 */
#include "app/base/toolstate.h"

#include "app/base/appshell.h"
#include "app/base/frameshell.h"

void SelectPanTool()
{
    AppShell().m_nCurrentTool = 1;
    if (IVLFrameShell* main = VLFrameShell()) main->ApplyCurrentTool();
}

void SetCinePlaying(int mode)
{
    if (mode != 0) {
        AppShell().m_nCurrentTool = 16;
        AppShell().m_nCineMode = mode;
    } else {
        // The cine mode keeps its last value here.
        AppShell().m_nCurrentTool = 1;
    }
    if (IVLFrameShell* main = VLFrameShell()) main->ApplyCurrentTool();
}

QString GetAnnotationFontFace()
{
    return AppShell().m_annotationStyle.m_strFaceName;
}

QString GetMeasurementFontFace()
{
    return AppShell().m_measurementStyle.m_strFaceName;
}
