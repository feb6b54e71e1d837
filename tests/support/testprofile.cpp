/*
 * Installs a profile.ini in the test's folder as the shell's profile and replaces the global
 * options record, so a second UseTestProfile needs DropTestProfile first.
 */
#include "support/testprofile.h"

#include <memory>

#include "app/base/appshell.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"

namespace vltest {

void UseTestProfile(const ScratchDir& folder)
{
    AppShell().UseProfile(std::make_unique<MCProfile>(folder.file(QStringLiteral("profile.ini"))));
    g_pUserOptions = new MCUserOptions(AppShell().GetProfile());
    g_pUserOptions->DiscardOnDestruction();
}

void DropTestProfile()
{
    delete g_pUserOptions;
    g_pUserOptions = nullptr;
}

}  // namespace vltest
