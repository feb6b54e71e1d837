#include "media/ui/mediadialogs.h"

#include "app/launchercommands.h"
#include "app/shellcommands.h"
#include "app/shelldialogs.h"
#include "media/ui/dlgsearch.h"

void VLRegisterMediaDialogs()
{
    // Search > Search For Files... and Search For Tag...: modal over the main window.
    MCDialogFactory& searchFiles = VLLauncherFactories()[vlshell::kCmdSearchForFiles];
    if (!searchFiles)
        searchFiles = [](QWidget* owner) { return std::make_unique<MCDlgSearch>(owner); };
    MCDialogFactory& searchTag = VLLauncherFactories()[vlshell::kCmdSearchForTag];
    if (!searchTag)
        searchTag = [](QWidget* owner) { return std::make_unique<MCDlgSearchForTag>(owner); };
}
