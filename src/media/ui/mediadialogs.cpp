#include "media/ui/mediadialogs.h"

#include "app/shelldialogs.h"
#include "media/ui/treedicomdirpane.h"

void VLRegisterMediaDialogs()
{
    VLRegisterDicomDirPane();
}
