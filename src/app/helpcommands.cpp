#include "app/helpcommands.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "ui/helptopics.h"
#include "ui/uishell.h"

namespace {
// The framework's help commands beside Help Topics: context help, help on what is active,
// and the default help.
constexpr int kCmdContextHelp = 57669;
constexpr int kCmdHelp = 57670;
constexpr int kCmdDefaultHelp = 57671;
}  // namespace

void VLSetUpHelp(MCCommandMap& m)
{
    for (int id : {vlshell::kCmdHelpFinder, kCmdContextHelp, kCmdDefaultHelp})
        m.On(id, [] { UiShell().ShowHelp(vlhelp::kIndexContext); });
    m.On(kCmdHelp, [] { vlhelp::ShowContextHelp(); });
    // The same topic the child frame gives, also when no image window is open.
    m.On(vlshell::kCmdHelpLevelWindow, [] { UiShell().ShowHelp(0x10000 + vlshell::kCmdToolLevelWindow); });
    vlhelp::InstallHelpKey();
}
