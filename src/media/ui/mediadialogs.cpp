#include "media/ui/mediadialogs.h"

#include "app/commandregistry.h"
#include "app/shellcommands.h"
#include "app/shelldialogs.h"
#include "app/varlodicomapp.h"

void VLRegisterMediaDialogs()
{
    VLAppCommands().On(vlshell::kCmdNewDicomDir, [] { theApp.OnCreateDicomdir(); });
}
