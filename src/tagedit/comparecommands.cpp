/*
 * Gives the shell's empty slot for the compare command a factory that builds a new dialog per
 * call.
 */
#include "tagedit/comparecommands.h"

#include "app/base/launcherfactories.h"
#include "app/base/shellcommands.h"
#include "tagedit/dlgcomparefiles.h"

void VLRegisterCompareCommands()
{
    MCDialogFactory& factory = VLLauncherFactories()[vlshell::kCmdCompareFiles];
    if (!factory) factory = [](QWidget* owner) { return std::make_unique<MCDlgCompareFiles>(owner); };
}
